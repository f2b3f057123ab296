// Clip objects: the rectangles of a clip region and their enumeration in
// batches and in the orders a driver asks for.
#include <algorithm>
#include <atomic>

#include "platform/gdi/internal.h"

namespace platform::gdi {
namespace {

Clip* AsClip(CLIPOBJ* pco) {
  return Live<Clip>(pco, kClipMagic);
}

}  // namespace

bool ClipRects(CLIPOBJ* pco, std::vector<RECTL>& out) {
  out.clear();
  if (!pco) return false;
  if (pco->iDComplexity == DC_TRIVIAL || pco->iDComplexity == DC_RECT) {
    out.push_back(pco->rclBounds);
    return true;
  }
  Clip* c = AsClip(pco);
  if (!c || pco->iDComplexity != DC_COMPLEX) return false;
  out = c->rects;
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace platform {

CLIPOBJ* CreateClipObj(const RECTL* rects, ULONG count, const RECTL* trivialBounds) {
  if (count && !rects) return nullptr;
  auto* c = new Clip;
  c->rects.reserve(count);
  for (ULONG i = 0; i < count; ++i)
    if (rects[i].left < rects[i].right && rects[i].top < rects[i].bottom) c->rects.push_back(rects[i]);
  static std::atomic<ULONG> uniq{0};
  c->co.iUniq = ++uniq;
  if (count == 0) {
    c->co.iDComplexity = DC_TRIVIAL;
    c->co.rclBounds = trivialBounds ? *trivialBounds : RECTL{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    c->rects.push_back(c->co.rclBounds);
  } else if (c->rects.size() <= 1) {
    c->co.iDComplexity = DC_RECT;
    c->co.iFComplexity = FC_RECT;
    c->co.rclBounds = c->rects.empty() ? RECTL{0, 0, 0, 0} : c->rects[0];
  } else {
    c->co.iDComplexity = DC_COMPLEX;
    c->co.iFComplexity = FC_COMPLEX;
    RECTL b = c->rects[0];
    for (const RECTL& r : c->rects) {
      b.left = std::min(b.left, r.left);
      b.top = std::min(b.top, r.top);
      b.right = std::max(b.right, r.right);
      b.bottom = std::max(b.bottom, r.bottom);
    }
    c->co.rclBounds = b;
  }
  c->co.iMode = TC_RECTANGLES;
  AddLive(c, kClipMagic);
  return &c->co;
}

void DeleteClipObj(CLIPOBJ* pco) {
  Clip* c = AsClip(pco);
  if (c && RemoveLive(c)) delete c;
}

}  // namespace platform

// Starts an enumeration. The count of rectangles is returned when it is
// known: for a trivial clip the region is the whole surface, which the clip
// object does not know, so the answer is 0xFFFFFFFF.
PLATFORM_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
  (void)bAll;
  Clip* c = AsClip(pco);
  if (!c || iType != CT_RECTANGLES || iDirection > CD_ANY) return 0xFFFFFFFF;
  c->order = c->rects;
  auto less = [iDirection](const RECTL& a, const RECTL& b) {
    bool down = iDirection == CD_RIGHTDOWN || iDirection == CD_LEFTDOWN;
    bool right = iDirection == CD_RIGHTDOWN || iDirection == CD_RIGHTUP;
    if (a.top != b.top) return down ? a.top < b.top : a.top > b.top;
    return right ? a.left < b.left : a.left > b.left;
  };
  if (iDirection != CD_ANY) std::stable_sort(c->order.begin(), c->order.end(), less);
  c->next = 0;
  c->limit = cLimit;
  c->started = true;
  return c->co.iDComplexity == DC_TRIVIAL ? 0xFFFFFFFF : static_cast<ULONG>(c->order.size());
}

// Hands out the next batch: as many rectangles as the buffer holds, at most
// the limit given at the start (0: no limit). TRUE while more follow.
PLATFORM_API BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  Clip* c = AsClip(pco);
  if (!pul || cj < sizeof(ULONG)) return FALSE;
  ENUMRECTS* er = reinterpret_cast<ENUMRECTS*>(pul);
  er->c = 0;
  if (!c || !c->started) return FALSE;
  size_t room = (cj - sizeof(ULONG)) / sizeof(RECTL);
  if (c->limit && room > c->limit) room = c->limit;
  size_t take = std::min(room, c->order.size() - c->next);
  RECTL* out = reinterpret_cast<RECTL*>(reinterpret_cast<BYTE*>(pul) + sizeof(ULONG));
  for (size_t i = 0; i < take; ++i) memcpy(out + i, &c->order[c->next + i], sizeof(RECTL));
  er->c = static_cast<ULONG>(take);
  c->next += take;
  return c->next < c->order.size() ? TRUE : FALSE;
}
