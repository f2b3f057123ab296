// Regions (bands of spans in device pixels), the region functions and the
// DC's clip.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gdi/dc_draw_internal.h"

namespace platform::draw {
namespace {

using Spans = std::vector<std::pair<LONG, LONG>>;

// Rows a polygon region may cover: damaged input cannot make it loop for
// ever.
constexpr LONG kRowLimit = 1 << 18;

// Sweeps the x axis over intervals between neighbouring boundaries, each wholly inside or outside
// either list. With a = [0,10), b = [4,6) and RGN_DIFF the boundaries 0, 4, 6, 10 give [0,4) and
// [6,10). Both lists must be sorted and free of overlaps, because i and j only move forward.
Spans CombineSpans(const Spans& a, const Spans& b, int mode) {
  Spans out;
  size_t i = 0, j = 0;
  // Walk the x boundaries of both lists in order.
  std::vector<LONG> xs;
  xs.reserve(2 * (a.size() + b.size()));
  for (auto& s : a) xs.push_back(s.first), xs.push_back(s.second);
  for (auto& s : b) xs.push_back(s.first), xs.push_back(s.second);
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  for (size_t k = 0; k + 1 < xs.size(); ++k) {
    LONG x0 = xs[k], x1 = xs[k + 1];
    while (i < a.size() && a[i].second <= x0) ++i;
    while (j < b.size() && b[j].second <= x0) ++j;
    bool ina = i < a.size() && a[i].first <= x0;
    bool inb = j < b.size() && b[j].first <= x0;
    bool in = false;
    switch (mode) {
      case RGN_AND: in = ina && inb; break;
      case RGN_OR: in = ina || inb; break;
      case RGN_XOR: in = ina != inb; break;
      case RGN_DIFF: in = ina && !inb; break;
      // A mode outside the four set operations keeps a's spans as they are.
      default: in = ina; break;
    }
    if (!in) continue;
    // Touching results are joined, so XOR of [0,5) and [5,9) is the single span [0,9). AppendBand
    // compares span lists for equality and would miss equal rows if the same pixels could be cut
    // up in different ways.
    if (!out.empty() && out.back().second == x0)
      out.back().second = x1;
    else
      out.emplace_back(x0, x1);
  }
  return out;
}

// Callers append from top to bottom. Empty rows are dropped here, which keeps the rule that a band
// has spans; Bounds takes front() and back() of them without a test.
void AppendBand(Region& r, LONG top, LONG bottom, Spans&& spans) {
  if (spans.empty() || top >= bottom) return;
  if (!r.bands.empty()) {
    Region::Band& last = r.bands.back();
    // A band that continues the last one with the same spans only makes it taller. FromPolygons
    // adds one row at a time, and a rectangle 100 rows high still ends as one band.
    if (last.bottom == top && last.spans == spans) {
      last.bottom = bottom;
      return;
    }
  }
  r.bands.push_back(Region::Band{top, bottom, std::move(spans)});
}

}  // namespace

// A reversed rectangle gives an empty region, just as an empty one does; callers that accept
// corners in either order put them in order first.
Region Region::FromRect(const RECTL& r) {
  Region out;
  if (r.left < r.right && r.top < r.bottom) out.bands.push_back(Band{r.top, r.bottom, {{r.left, r.right}}});
  return out;
}

// Cuts the rows at every top and bottom, so each strip between two cuts has one list of spans.
// (0,0,10,10) and (5,5,15,15) give the cuts 0, 5, 10, 15 and the strips [0,10), [0,15) and [5,15).
// The rectangles may overlap and come in any order.
Region Region::FromRects(const RECTL* rects, size_t n) {
  Region out;
  std::vector<LONG> ys;
  for (size_t i = 0; i < n; ++i)
    if (rects[i].left < rects[i].right && rects[i].top < rects[i].bottom) {
      ys.push_back(rects[i].top);
      ys.push_back(rects[i].bottom);
    }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // No usable rectangle came in. Without this return the size less one below would wrap around for
  // an empty list.
  if (ys.size() < 2) return out;
  std::vector<Spans> rows(ys.size() - 1);
  for (size_t i = 0; i < n; ++i) {
    const RECTL& r = rects[i];
    // The same test as in the first loop: the edges of a skipped rectangle are not among the cuts,
    // so it must not be looked up.
    if (r.left >= r.right || r.top >= r.bottom) continue;
    // Both searches hit an exact match, since the top and bottom of each rectangle used here were
    // put into ys above.
    size_t k0 = static_cast<size_t>(std::lower_bound(ys.begin(), ys.end(), r.top) - ys.begin());
    size_t k1 = static_cast<size_t>(std::lower_bound(ys.begin(), ys.end(), r.bottom) - ys.begin());
    for (size_t k = k0; k < k1; ++k) rows[k].emplace_back(r.left, r.right);
  }
  for (size_t k = 0; k < rows.size(); ++k) {
    Spans& s = rows[k];
    std::sort(s.begin(), s.end());
    Spans merged;
    // Sorted by left edge, a span can only overlap or touch the last merged one. Touching spans
    // are joined too, as AppendBand and Complexity expect.
    for (auto& sp : s) {
      if (!merged.empty() && sp.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, sp.second);
      else
        merged.push_back(sp);
    }
    AppendBand(out, ys[k], ys[k + 1], std::move(merged));
  }
  return out;
}

RECTL Region::Bounds() const {
  if (bands.empty()) return RECTL{0, 0, 0, 0};
  RECTL b{bands.front().spans.front().first, bands.front().top, bands.front().spans.back().second,
          bands.back().bottom};
  // Top and bottom follow from the order of the bands, but left and right can be set by any band.
  // Within a band the first and last span are enough.
  for (const Band& band : bands) {
    b.left = std::min(b.left, band.spans.front().first);
    b.right = std::max(b.right, band.spans.back().second);
  }
  return b;
}

std::vector<RECTL> Region::Rects() const {
  std::vector<RECTL> out;
  for (const Band& band : bands)
    for (auto& s : band.spans) out.push_back(RECTL{s.first, band.top, s.second, band.bottom});
  return out;
}

int Region::Complexity() const {
  if (bands.empty()) return NULLREGION;
  // This relies on neighbours having been merged when the region was built: a rectangle pieced
  // together from smaller ones is one band with one span and counts as simple.
  return bands.size() == 1 && bands[0].spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

namespace {
// Coordinates moved past the 32-bit range stay at its edge.
LONG Moved(LONG v, LONG by) {
  // The sum is taken in 64 bits because a 32-bit one could overflow: 2147483647 moved by 10 stays
  // at 2147483647.
  int64_t r = static_cast<int64_t>(v) + by;
  return static_cast<LONG>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, r)));
}
}  // namespace

// Both ends of a span are clamped on their own, so a shift can shrink it: [2147483640, 2147483645)
// moved by 10 has both ends at 2147483647 and is dropped below.
void Region::Offset(LONG x, LONG y) {
  for (Band& band : bands) {
    band.top = Moved(band.top, y);
    band.bottom = Moved(band.bottom, y);
    for (auto& s : band.spans) {
      s.first = Moved(s.first, x);
      s.second = Moved(s.second, x);
    }
  }
  // Bands or spans squeezed to nothing at the edge are dropped.
  std::vector<Band> kept;
  for (Band& band : bands) {
    Spans spans;
    for (auto& s : band.spans)
      if (s.first < s.second) spans.push_back(s);
    // A band goes when its height or all of its spans are gone, so no band without spans is left
    // behind.
    if (band.top < band.bottom && !spans.empty()) kept.push_back(Band{band.top, band.bottom, std::move(spans)});
  }
  bands.swap(kept);
}

bool Region::Contains(LONG x, LONG y) const {
  for (const Band& band : bands) {
    // Bands run from top to bottom, so a row above this band lies in a gap or above the whole
    // region.
    if (y < band.top) return false;
    if (y >= band.bottom) continue;
    for (auto& s : band.spans)
      if (x >= s.first && x < s.second) return true;
    // Bands do not overlap, so no later band can hold this row.
    return false;
  }
  return false;
}

// Cuts both operands at all their band edges. Inside one strip each operand has either one band or
// none, and CombineSpans settles the strip. Rows 0 to 10 and rows 5 to 15 under RGN_AND give
// strips 0-5, 5-10 and 10-15, of which only the middle one keeps spans.
Region Region::Combine(const Region& a, const Region& b, int mode) {
  Region out;
  std::vector<LONG> ys;
  for (const Band& band : a.bands) ys.push_back(band.top), ys.push_back(band.bottom);
  for (const Band& band : b.bands) ys.push_back(band.top), ys.push_back(band.bottom);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  size_t i = 0, j = 0;
  // Stands for an operand without a band in the strip. As a named object it lets the references
  // below bind to either choice without copying a span list.
  static const Spans kNone;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    LONG y0 = ys[k], y1 = ys[k + 1];
    while (i < a.bands.size() && a.bands[i].bottom <= y0) ++i;
    while (j < b.bands.size() && b.bands[j].bottom <= y0) ++j;
    const Spans& sa = (i < a.bands.size() && a.bands[i].top <= y0) ? a.bands[i].spans : kNone;
    const Spans& sb = (j < b.bands.size() && b.bands[j].top <= y0) ? b.bands[j].spans : kNone;
    AppendBand(out, y0, y1, CombineSpans(sa, sb, mode));
  }
  return out;
}

// Scan conversion: for each row the edges that cross its centre line are sorted by x, and the
// stretches between crossings are filled by the fill rule. A polygon from (0,0) to (10,10) covers
// rows 0 to 9 and columns 0 to 9, so polygons that share an edge do not share pixels.
Region Region::FromPolygons(const std::vector<std::vector<DPoint>>& polys, int fillMode, const RECTL* within) {
  // Stored with y0 above y1; dir remembers whether the polygon ran down (1) or up (-1), which the
  // WINDING count needs.
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  double minY = 1e300, maxY = -1e300;
  for (const auto& poly : polys) {
    size_t n = poly.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      // The last point joins back to the first, so the polygons need not be closed by the caller.
      DPoint p = poly[i], q = poly[(i + 1) % n];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) continue;
      // A horizontal edge crosses no centre line, and the division by y1 - y0 below must not meet
      // zero.
      if (p.y == q.y) continue;
      Edge e = p.y < q.y ? Edge{p.x, p.y, q.x, q.y, 1} : Edge{q.x, q.y, p.x, p.y, -1};
      edges.push_back(e);
      minY = std::min(minY, e.y0);
      maxY = std::max(maxY, e.y1);
    }
  }
  Region out;
  if (edges.empty()) return out;
  // Rows whose centre line y + 0.5 lies in [minY, maxY).
  double first = std::ceil(minY - 0.5), last = std::ceil(maxY - 0.5);
  // Without a limiting rectangle the rows are held between -262144 and 262144, which bounds the
  // loop for far-off points.
  first = std::max(first, static_cast<double>(within ? within->top : -kRowLimit));
  last = std::min(last, static_cast<double>(within ? within->bottom : kRowLimit));
  // Ordered by upper end, the edges can be fed into the active list with one forward index. The
  // list holds pointers into edges, which must not change from here on.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  std::vector<const Edge*> active;
  size_t next = 0;
  std::vector<std::pair<double, int>> xs;
  for (double yRow = first; yRow < last; ++yRow) {
    double yc = yRow + 0.5;
    while (next < edges.size() && edges[next].y0 <= yc) active.push_back(&edges[next++]);
    // An edge counts from y0 up to but not including y1. A corner lying exactly on a centre line
    // then counts for one of its two edges when the outline passes through it, not for both.
    active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge* e) { return e->y1 <= yc; }),
                 active.end());
    xs.clear();
    for (const Edge* e : active)
      if (e->y0 <= yc && yc < e->y1) xs.emplace_back(e->x0 + (yc - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0), e->dir);
    std::sort(xs.begin(), xs.end());
    Spans spans;
    int wind = 0;
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
      // ALTERNATE counts crossings and fills after an odd number; WINDING sums directions and
      // fills while the sum is not zero. Two nested squares drawn the same way count 1, 2, 1, 0:
      // WINDING fills them whole, ALTERNATE leaves the inner one open.
      wind += fillMode == WINDING ? xs[k].second : 1;
      bool inside = fillMode == WINDING ? wind != 0 : (wind & 1) != 0;
      if (!inside) continue;
      // Pixels whose centres lie in [xa, xb).
      LONG x0 = RoundL(std::ceil(xs[k].first - 0.5)), x1 = RoundL(std::ceil(xs[k + 1].first - 0.5));
      if (within) {
        x0 = std::max(x0, within->left);
        x1 = std::min(x1, within->right);
      }
      // A stretch between two crossings that holds no pixel centre, or lies outside the limiting
      // rectangle, adds nothing.
      if (x0 >= x1) continue;
      if (!spans.empty() && spans.back().second >= x0)
        spans.back().second = std::max(spans.back().second, x1);
      else
        spans.emplace_back(x0, x1);
    }
    LONG y = static_cast<LONG>(yRow);
    AppendBand(out, y, y + 1, std::move(spans));
  }
  return out;
}

// All four corners are mapped and their extremes taken, so a mirroring transform still gives a
// well-formed rectangle: with m11 = -1 the span [2,5) becomes [-5,-2). Mapped rectangles can
// overlap or change order, hence the rebuild through FromRects.
Region Region::Transformed(const Matrix& m) const {
  std::vector<RECTL> rects;
  for (const RECTL& r : Rects()) {
    double xs[4], ys[4];
    m.Apply(r.left, r.top, xs[0], ys[0]);
    m.Apply(r.right, r.top, xs[1], ys[1]);
    m.Apply(r.left, r.bottom, xs[2], ys[2]);
    m.Apply(r.right, r.bottom, xs[3], ys[3]);
    RECTL t{RoundL(*std::min_element(xs, xs + 4)), RoundL(*std::min_element(ys, ys + 4)),
            RoundL(*std::max_element(xs, xs + 4)), RoundL(*std::max_element(ys, ys + 4))};
    rects.push_back(t);
  }
  return FromRects(rects.data(), rects.size());
}

}  // namespace platform::draw

using namespace platform::draw;
using platform::DcBitmap;
using platform::DcBrush;
using platform::DcDrawState;
using platform::DcPen;

namespace {

std::shared_ptr<GdiObject> RegionObject(HRGN h) { return FindObject(h, ObjKind::Region); }

// The caller gets the handle and with it the duty to delete the region.
HRGN NewRegion(Region r) {
  auto o = std::make_shared<GdiObject>();
  o->kind = ObjKind::Region;
  o->region = std::move(r);
  return reinterpret_cast<HRGN>(AddObject(std::move(o)));
}

// FromRect would make reversed corners an empty region; ordered first, (10,10,0,0) means the same
// as (0,0,10,10).
RECTL Normalized(LONG l, LONG t, LONG r, LONG b) {
  return RECTL{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

RECTL DeviceRect(const platform::DcDrawState& s) { return RECTL{0, 0, s.info.horzRes, s.info.vertRes}; }

// A logical rectangle in device pixels (the bounds of its corners).
RECTL LogicalRectToDevice(const DcAttrs& a, int l, int t, int r, int b) {
  // Four corners are needed because under a rotation the extremes can lie at any of them.
  Matrix m = LogicalToDevice(a);
  double xs[4], ys[4];
  m.Apply(l, t, xs[0], ys[0]);
  m.Apply(r, t, xs[1], ys[1]);
  m.Apply(l, b, xs[2], ys[2]);
  m.Apply(r, b, xs[3], ys[3]);
  return RECTL{RoundL(*std::min_element(xs, xs + 4)), RoundL(*std::min_element(ys, ys + 4)),
               RoundL(*std::max_element(xs, xs + 4)), RoundL(*std::max_element(ys, ys + 4))};
}

// No clip means the whole device, which is one rectangle.
int ClipResult(const DcAttrs& a) { return a.clip ? a.clip->Complexity() : SIMPLEREGION; }

// Combines the DC's clip with a device region.
int CombineClip(DcDrawState* s, const Region& r, int mode) {
  DcAttrs& a = s->a;
  if (mode == RGN_COPY) {
    // The clip is a copy, so later changes to the caller's region do not reach it. It may extend
    // past the device.
    a.clip = r;
  } else {
    // The other modes need something to start from; without a clip that is the device area. On an
    // 800 by 600 device RGN_DIFF with (0,0,100,600) leaves (100,0,800,600).
    Region cur = a.clip ? *a.clip : Region::FromRect(DeviceRect(*s));
    a.clip = Region::Combine(cur, r, mode);
  }
  return a.clip->Complexity();
}

// The region is in logical units, unlike the DC's clip. It is taken to device pixels and cut to
// the clip, and the resulting rectangles travel as the op's clip, so the op paints exactly the
// region's shape.
BOOL PaintRegion(HDC hdc, HRGN hrgn, const std::shared_ptr<GdiObject>& brush, bool invert) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  auto o = RegionObject(hrgn);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Region dev = o->region.Transformed(LogicalToDevice(s->a));
  if (s->a.clip) dev = Region::Combine(dev, *s->a.clip, RGN_AND);
  // Nothing visible counts as success.
  if (dev.Empty()) return TRUE;
  platform::DeviceOp op;
  op.kind = platform::DeviceOp::Paint;
  op.clip.whole = false;
  op.clip.rects = dev.Rects();
  op.dest = dev.Bounds();
  if (invert) {
    op.brush.kind = platform::DcBrush::Solid;
    // The low byte is the foreground mix and the next one the background mix; both invert what is
    // on the device, so the brush colour plays no part.
    op.mix = R2_NOT | (R2_NOT << 8);
  } else {
    op.brush = MakeBrush(s->a, brush);
    if (op.brush.kind == platform::DcBrush::Null) return TRUE;
    op.mix = FillMix(s->a, op.brush);
  }
  return Submit(hdc, op);
}

}  // namespace

PLATFORM_API HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
  return NewRegion(Region::FromRect(Normalized(x1, y1, x2, y2)));
}

PLATFORM_API HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect) {
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

PLATFORM_API HRGN WINAPI CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode) {
  if (!pptl || cPoint < 2 || (iMode != ALTERNATE && iMode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::vector<DPoint>> polys(1);
  for (int i = 0; i < cPoint; ++i) polys[0].push_back(DPoint{static_cast<double>(pptl[i].x), static_cast<double>(pptl[i].y)});
  // There is no limiting rectangle here, as the region belongs to no device; FromPolygons applies
  // its own row limit.
  return NewRegion(Region::FromPolygons(polys, iMode));
}

PLATFORM_API HRGN WINAPI ExtCreateRegion(const XFORM* lpx, DWORD nCount, const RGNDATA* lpData) {
  // The room for rectangles is what nCount leaves after the header: 64 bytes with a 32-byte header
  // hold two of 16 bytes. The unsigned subtraction wraps when dwSize exceeds nCount, and the last
  // test refuses that case, so it must stay.
  if (!lpData || nCount < sizeof(RGNDATAHEADER) || lpData->rdh.dwSize < sizeof(RGNDATAHEADER) ||
      lpData->rdh.iType != RDH_RECTANGLES || lpData->rdh.nCount > (nCount - lpData->rdh.dwSize) / sizeof(RECT) ||
      lpData->rdh.dwSize > nCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<RECTL> rects(lpData->rdh.nCount);
  if (!rects.empty())
    memcpy(rects.data(), reinterpret_cast<const BYTE*>(lpData) + lpData->rdh.dwSize, rects.size() * sizeof(RECTL));
  // FromRects skips reversed rectangles, so their corners are put in order first.
  for (RECTL& r : rects) r = Normalized(r.left, r.top, r.right, r.bottom);
  Region r = Region::FromRects(rects.data(), rects.size());
  if (lpx) {
    Matrix m = Matrix::From(*lpx);
    // Infinite or NaN factors must be stopped before Transformed rounds the mapped corners to
    // integers.
    if (!std::isfinite(m.m11) || !std::isfinite(m.m12) || !std::isfinite(m.m21) || !std::isfinite(m.m22) ||
        !std::isfinite(m.dx) || !std::isfinite(m.dy)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    r = r.Transformed(m);
  }
  return NewRegion(std::move(r));
}

PLATFORM_API DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData) {
  auto o = RegionObject(hrgn);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::vector<RECTL> rects = o->region.Rects();
  size_t need = sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECTL);
  // A null buffer asks for the size: 32 bytes of header and 16 for each rectangle, so 80 for
  // three.
  if (!lpRgnData) return static_cast<DWORD>(need);
  if (nCount < need) {
    SetLastError(ERROR_MORE_DATA);
    return 0;
  }
  lpRgnData->rdh.dwSize = sizeof(RGNDATAHEADER);
  lpRgnData->rdh.iType = RDH_RECTANGLES;
  lpRgnData->rdh.nCount = static_cast<DWORD>(rects.size());
  lpRgnData->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECTL));
  lpRgnData->rdh.rcBound = o->region.Bounds();
  if (!rects.empty())
    memcpy(reinterpret_cast<BYTE*>(lpRgnData) + sizeof(RGNDATAHEADER), rects.data(), rects.size() * sizeof(RECTL));
  // The size passed in is given back, even when the data took less.
  return nCount;
}

PLATFORM_API int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  auto dst = RegionObject(hrgnDst), a = RegionObject(hrgnSrc1);
  if (!dst || !a || iMode < RGN_MIN || iMode > RGN_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  if (iMode == RGN_COPY) {
    // The result is built apart and then moved in, so the destination may also be a source.
    // RGN_COPY does not look at the second source.
    Region copy = a->region;
    dst->region = std::move(copy);
  } else {
    auto b = RegionObject(hrgnSrc2);
    if (!b) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    Region r = Region::Combine(a->region, b->region, iMode);
    dst->region = std::move(r);
  }
  return dst->region.Complexity();
}

PLATFORM_API int WINAPI OffsetRgn(HRGN hrgn, int x, int y) {
  auto o = RegionObject(hrgn);
  if (!o) return ERROR;
  o->region.Offset(x, y);
  return o->region.Complexity();
}

PLATFORM_API int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
  auto o = RegionObject(hrgn);
  if (!o || !lprc) return ERROR;
  *lprc = o->region.Bounds();
  return o->region.Complexity();
}

PLATFORM_API BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y) {
  auto o = RegionObject(hrgn);
  return o && o->region.Contains(x, y) ? TRUE : FALSE;
}

PLATFORM_API BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
  auto o = RegionObject(hrgn);
  if (!o) return FALSE;
  o->region = Region::FromRect(Normalized(left, top, right, bottom));
  return TRUE;
}

PLATFORM_API int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) { return ExtSelectClipRgn(hdc, hrgn, RGN_COPY); }

PLATFORM_API int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return ERROR;
  if (mode < RGN_MIN || mode > RGN_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  if (!hrgn) {
    // A null region only has a meaning with RGN_COPY, where it removes the clip. That differs from
    // an empty region, which leaves nothing visible.
    if (mode != RGN_COPY) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    s->a.clip.reset();
    return SIMPLEREGION;
  }
  auto o = RegionObject(hrgn);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  // The region is taken as device pixels, with no transform applied.
  return CombineClip(s, o->region, mode);
}

PLATFORM_API int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return ERROR;
  return CombineClip(s, Region::FromRect(LogicalRectToDevice(s->a, left, top, right, bottom)), RGN_AND);
}

PLATFORM_API int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return ERROR;
  return CombineClip(s, Region::FromRect(LogicalRectToDevice(s->a, left, top, right, bottom)), RGN_DIFF);
}

PLATFORM_API int WINAPI OffsetClipRgn(HDC hdc, int x, int y) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return ERROR;
  DcAttrs& a = s->a;
  if (a.clip) {
    double dx, dy;
    // The shift is a distance, so the origin must stay out of it: with a scale of 2 and an origin
    // at 100, a shift of 10 moves the clip by 20, not 120.
    LogicalToDevice(a).ApplyVec(x, y, dx, dy);
    a.clip->Offset(RoundL(dx), RoundL(dy));
  }
  return ClipResult(a);
}

PLATFORM_API int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
  DcDrawState* s = StateOf(hdc);
  if (!s || !lprect) return ERROR;
  const DcAttrs& a = s->a;
  // The clip may reach past the device, so it is cut to the device first; a clip lying wholly
  // outside reports NULLREGION.
  Region visible = Region::FromRect(DeviceRect(*s));
  if (a.clip) visible = Region::Combine(visible, *a.clip, RGN_AND);
  RECTL b = visible.Bounds();
  Matrix inv;
  // The box goes back to logical units, which a transform without an inverse cannot do.
  if (!LogicalToDevice(a).Invert(inv)) return ERROR;
  double x0, y0, x1, y1;
  inv.Apply(b.left, b.top, x0, y0);
  inv.Apply(b.right, b.bottom, x1, y1);
  *lprect = Normalized(RoundL(x0), RoundL(y0), RoundL(x1), RoundL(y1));
  return visible.Complexity();
}

// Gives -1 for a bad handle, 0 without a clip (the caller's region is then left alone) and 1 when
// the clip was copied.
PLATFORM_API int WINAPI GetClipRgn(HDC hdc, HRGN hrgn) {
  DcDrawState* s = StateOf(hdc);
  auto o = RegionObject(hrgn);
  if (!s || !o) return -1;
  if (!s->a.clip) return 0;
  o->region = *s->a.clip;
  return 1;
}

PLATFORM_API BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  return PaintRegion(hdc, hrgn, s->a.brushObj, false);
}

PLATFORM_API BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
  auto brush = FindObject(hbr, ObjKind::Brush);
  if (!brush) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return PaintRegion(hdc, hrgn, brush, false);
}

// The null brush is fine, since PaintRegion does not read it when inverting.
PLATFORM_API BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn) { return PaintRegion(hdc, hrgn, nullptr, true); }

PLATFORM_API BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h) {
  auto o = RegionObject(hrgn);
  auto brush = FindObject(hbr, ObjKind::Brush);
  if (!o || !brush || w <= 0 || h <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The frame is the region less the region shrunk by w and h: what stays
  // inside under every shift up to the frame's width and height.
  w = std::min(w, 256);
  h = std::min(h, 256);
  // A pixel stays in inner only if every pixel up to w to its left and right and up to h above and
  // below is in the region too. For [0,10) and w = 2 inner is [2,8) and the frame [0,2) and
  // [8,10). All distances are tried because the largest alone would step over a narrow gap.
  Region inner = o->region;
  for (int d = 1; d <= w; ++d) {
    Region l = o->region, r = o->region;
    l.Offset(-d, 0);
    r.Offset(d, 0);
    inner = Region::Combine(Region::Combine(inner, l, RGN_AND), r, RGN_AND);
  }
  for (int d = 1; d <= h; ++d) {
    Region u = o->region, b = o->region;
    u.Offset(0, -d);
    b.Offset(0, d);
    inner = Region::Combine(Region::Combine(inner, u, RGN_AND), b, RGN_AND);
  }
  // w and h are in the region's own logical units; the frame is scaled along with it in
  // PaintRegion.
  HRGN frame = NewRegion(Region::Combine(o->region, inner, RGN_DIFF));
  BOOL ok = PaintRegion(hdc, frame, brush, false);
  // The temporary region was made only to be painted by handle and must be deleted whether or not
  // painting worked.
  DeleteObject(frame);
  return ok;
}
