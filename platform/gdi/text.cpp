// String objects and the engine's text drawing: the opaque rectangle, the
// glyphs through the string's positions and the extra rectangles, all with
// the call's brushes and clipped to the clip object and the surface.
#include <algorithm>

#include "platform/gdi/internal.h"

namespace platform::gdi {
namespace {

struct StrObj {
  STROBJ so{};
  uint32_t magic = kStrMagic;
  FONTOBJ* font = nullptr;
  std::vector<GLYPHPOS> pos;
  std::vector<GLYPHDEF> defs;
  std::vector<WCHAR> text;
  ULONG batch = 0xFFFFFFFF;
  size_t next = 0;
};

StrObj* AsStr(STROBJ* p) {
  return Live<StrObj>(p, kStrMagic);
}

// Paints the set bits of a glyph image at (x, y) as spans.
// x, y: the glyph's top left corner, which may lie far off the surface.
// Only the rows and columns on the surface are read, a whole byte at a
// time where its eight pixels are all clear or all set: a large glyph may
// reach far past the surface (or the band).
void PaintGlyph(const GLYPHBITS* gb, int64_t x, int64_t y, SpanPainter& sp) {
  LONG cx = gb->sizlBitmap.cx, cy = gb->sizlBitmap.cy;
  if (x + cx <= 0 || x >= sp.op.dst.width || y + cy <= 0 || y >= sp.op.dst.height) return;
  size_t rowBytes = (static_cast<size_t>(cx) + 7) / 8;
  const LONG r0 = static_cast<LONG>(std::max<int64_t>(0, -y));
  const LONG r1 = static_cast<LONG>(std::min<int64_t>(cy, sp.op.dst.height - y));
  const LONG c0 = static_cast<LONG>(std::max<int64_t>(0, -x));
  const LONG c1 = static_cast<LONG>(std::min<int64_t>(cx, sp.op.dst.width - x));
  for (LONG r = r0; r < r1; ++r) {
    const BYTE* row = gb->aj + rowBytes * r;
    auto set = [row](LONG c) { return (row[c >> 3] & (0x80 >> (c & 7))) != 0; };
    LONG c = c0;
    while (c < c1) {
      while (c < c1 && !set(c)) c = (c & 7) == 0 && c + 8 <= c1 && row[c >> 3] == 0 ? c + 8 : c + 1;
      LONG start = c;
      while (c < c1 && set(c)) c = (c & 7) == 0 && c + 8 <= c1 && row[c >> 3] == 0xFF ? c + 8 : c + 1;
      if (c > start) sp.Span(static_cast<LONG>(y + r), static_cast<LONG>(x + start), static_cast<LONG>(x + c));
    }
  }
}

// Only the rows of the surface are walked: a rectangle may reach far past it.
void PaintRect(const RECTL& r, SpanPainter& sp) {
  const LONG top = std::max<LONG>(r.top, 0), bottom = std::min<LONG>(r.bottom, sp.op.dst.height);
  for (LONG y = top; y < bottom; ++y) sp.Span(y, r.left, r.right);
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

namespace platform {

STROBJ* CreateStrObj(FONTOBJ* font, const WCHAR* text, ULONG count, POINTL origin, const LONG* dx, ULONG batch) {
  std::vector<HGLYPH> glyphs;
  std::vector<LONG> adv;
  if (!font || batch == 0 || !GlyphIndexes(font, text, count, glyphs, adv)) return nullptr;
  LONG ascent = 0, descent = 0;
  FontMetrics(font, ascent, descent);
  auto* s = new StrObj;
  s->font = font;
  s->text.assign(text, text + count);
  s->text.push_back(0);
  s->batch = batch;
  size_t n = glyphs.size();
  s->pos.resize(n);
  s->defs.resize(n);
  // Positions past the coordinate range stay at its edge.
  auto clampL = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  int64_t x = origin.x;
  for (size_t i = 0; i < n; ++i) {
    const GLYPHBITS* gb = GlyphBitsOf(font, glyphs[i]);
    s->defs[i].pgb = const_cast<GLYPHBITS*>(gb);
    s->pos[i].hg = glyphs[i];
    s->pos[i].pgdf = &s->defs[i];
    s->pos[i].ptl = POINTL{clampL(x), origin.y};
    x = std::clamp<int64_t>(x + (dx ? dx[i] : adv[i]), INT32_MIN, INT32_MAX);
  }
  s->so.cGlyphs = static_cast<ULONG>(n);
  s->so.flAccel = SO_HORIZONTAL | (dx ? 0 : SO_FLAG_DEFAULT_PLACEMENT);
  s->so.ulCharInc = 0;
  const LONG end = clampL(x);
  s->so.rclBkGround = RECTL{std::min(origin.x, end), clampL(int64_t{origin.y} - ascent), std::max(origin.x, end),
                            clampL(int64_t{origin.y} + descent)};
  s->so.pgp = batch >= n ? s->pos.data() : nullptr;
  s->so.pwszOrg = s->text.data();
  AddLive(s, kStrMagic);
  return &s->so;
}

void DeleteStrObj(STROBJ* pstro) {
  StrObj* s = AsStr(pstro);
  if (s && RemoveLive(s)) delete s;
}

}  // namespace platform

PLATFORM_API VOID STROBJ_vEnumStart(STROBJ* pstro) {
  if (StrObj* s = AsStr(pstro)) s->next = 0;
}

PLATFORM_API BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
  StrObj* s = AsStr(pstro);
  if (!s || !pc || !ppgpos) return DDI_ERROR;
  size_t take = std::min<size_t>(s->batch, s->pos.size() - s->next);
  *pc = static_cast<ULONG>(take);
  *ppgpos = take ? s->pos.data() + s->next : nullptr;
  s->next += take;
  return s->next < s->pos.size() ? TRUE : FALSE;
}

PLATFORM_API BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                             RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  uint8_t rop3;
  if (!pstro || !pboFore || (prclOpaque && !pboOpaque)) return FALSE;
  if (!MixToRop3(mix & 0xFF, rop3)) return FALSE;
  SpanPainter fore;
  if (!fore.Init(pso, pco, pboFore, pptlOrg, rop3)) return FALSE;
  if (prclOpaque) {
    if (prclOpaque->left > prclOpaque->right || prclOpaque->top > prclOpaque->bottom) return FALSE;
    SpanPainter back;
    if (!back.Init(pso, pco, pboOpaque, pptlOrg, 0xF0)) return FALSE;
    PaintRect(*prclOpaque, back);
  }
  // The glyphs: the string's array when it has one, else its batches.
  auto draw = [&](const GLYPHPOS* gp, ULONG c) -> bool {
    for (ULONG i = 0; i < c; ++i) {
      const GLYPHBITS* gb = nullptr;
      if (pfo) {
        HGLYPH hg = gp[i].hg;
        PVOID out = nullptr;
        if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &out) != 1 || !out) return false;
        gb = static_cast<GLYPHDATA*>(out)->gdf.pgb;
      } else if (gp[i].pgdf) {
        gb = gp[i].pgdf->pgb;
      }
      if (!gb) return false;
      PaintGlyph(gb, int64_t{gp[i].ptl.x} + gb->ptlOrigin.x, int64_t{gp[i].ptl.y} + gb->ptlOrigin.y, fore);
    }
    return true;
  };
  if (pstro->pgp) {
    if (!draw(pstro->pgp, pstro->cGlyphs)) return FALSE;
  } else {
    STROBJ_vEnumStart(pstro);
    for (;;) {
      ULONG c = 0;
      PGLYPHPOS gp = nullptr;
      BOOL more = STROBJ_bEnum(pstro, &c, &gp);
      if (more == static_cast<BOOL>(DDI_ERROR)) return FALSE;
      if (c && (!gp || !draw(gp, c))) return FALSE;
      if (!more) break;
    }
  }
  // Extra rectangles (underline, strike-out) end with an all-zero one.
  if (prclExtra)
    for (const RECTL* r = prclExtra; r->left || r->top || r->right || r->bottom; ++r) PaintRect(*r, fore);
  return TRUE;
}
