// BandingMode's pattern fills at PlaneMode's pattern scale. The engine draws
// a pattern brush one pattern pixel to one band pixel; PlaneMode scales the
// pattern for the resolution (a pattern looks on paper as on the 300-dpi
// device). So that both modes print a pattern at one size, the band road
// lays the scaled pattern out over the target itself and has the engine
// transfer it as a source under the same raster operation.
#include "render/band_pattern.h"

#include <string.h>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/brushes.h"
#include "render/planes/pattern_transforms.h"
#include "render/render_pdev.h"

namespace {

constexpr ULONG kNoColor = 0xFFFFFFFF;

// A raster operation byte that reads the pattern, and one that reads the
// source (its value changes with the operand's bit).
bool ReadsPattern(BYTE rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }
bool ReadsSource(BYTE rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }

// The operation with the pattern's part read from the source instead: the
// result for (P, S, D) is the old one for (P = S, D).
BYTE PatternAsSource(BYTE rop3) {
  BYTE out = 0;
  for (int i = 0; i < 8; ++i) {
    const int s = (i >> 1) & 1, d = i & 1;
    if ((rop3 >> ((s << 2) | d)) & 1) out = static_cast<BYTE>(out | (1 << i));
  }
  return out;
}

// The raster operation of a mix's binary operation (R2_ code 1 to 16: its
// truth table over pattern and destination is code - 1).
BYTE RopOfMix(ULONG r2) {
  const ULONG table = (r2 - 1) & 0xF;
  BYTE out = 0;
  for (int i = 0; i < 8; ++i) {
    const int p = (i >> 2) & 1, d = i & 1;
    if ((table >> ((p << 1) | d)) & 1) out = static_cast<BYTE>(out | (1 << i));
  }
  return out;
}

LONG Mod(LONGLONG v, LONGLONG m) {
  const LONGLONG r = v % m;
  return static_cast<LONG>(r < 0 ? r + m : r);
}

// The device colour of pattern pixel (x, y) of the brush: palette colours
// for 1, 4 and 8 bits, the kept colour for 24 bits; kNoColor for a pixel
// the brush cannot give.
ULONG PatternColor(RealizedBrush* rb, LONG x, LONG y) {
  const BYTE* row = BrushPatternBits(rb) + static_cast<size_t>(y) * rb->PatternRowBytes;
  ULONG index = 0;
  switch (rb->PatternFormat) {
    case BMF_1BPP: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    case BMF_4BPP: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF; break;
    case BMF_8BPP: index = row[x]; break;
    case BMF_24BPP: {
      const BYTE* p = row + 3 * static_cast<size_t>(x);
      return p[0] | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16;
    }
    default: return kNoColor;
  }
  if (index >= rb->PaletteCount) return kNoColor;
  ULONG color;
  memcpy(&color, BrushBytes(rb, rb->PaletteOffset) + 4 * static_cast<size_t>(index), 4);
  return color;
}

}  // namespace

BOOL DrawBandPattern(RenderPdev* pdev, SURFOBJ* band, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                     RECTL* prclTrg, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4, BOOL* result) {
  if (!pdev || !band || psoSrc || !prclTrg || !pbo || pbo->iSolidColor != kNoColor || band->iBitmapFormat != BMF_24BPP)
    return FALSE;
  const BYTE fore = static_cast<BYTE>(rop4), back = static_cast<BYTE>(rop4 >> 8);
  if (ReadsSource(fore) || ReadsSource(back) || !(ReadsPattern(fore) || ReadsPattern(back))) return FALSE;
  RealizedBrush* rb = static_cast<RealizedBrush*>(pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo));
  if (!rb || !rb->Pattern || (rb->ColorWord & kBrushDitherColor) || rb->PatternWidth <= 0 || rb->PatternHeight <= 0)
    return FALSE;
  const LONG scale = GetPatternBaseScale(pdev, rb);
  if (scale <= 1) return FALSE;

  // The part of the target the band and the clip show.
  RECTL area = *prclTrg;
  if (area.left < 0) area.left = 0;
  if (area.top < 0) area.top = 0;
  if (area.right > band->sizlBitmap.cx) area.right = band->sizlBitmap.cx;
  if (area.bottom > band->sizlBitmap.cy) area.bottom = band->sizlBitmap.cy;
  if (pco && pco->iDComplexity != DC_TRIVIAL) {
    if (area.left < pco->rclBounds.left) area.left = pco->rclBounds.left;
    if (area.top < pco->rclBounds.top) area.top = pco->rclBounds.top;
    if (area.right > pco->rclBounds.right) area.right = pco->rclBounds.right;
    if (area.bottom > pco->rclBounds.bottom) area.bottom = pco->rclBounds.bottom;
  }
  *result = TRUE;
  if (area.left >= area.right || area.top >= area.bottom) return TRUE;

  const LONG w = area.right - area.left, h = area.bottom - area.top;
  const LONG stride = (3 * w + 3) & ~3;
  HGLOBAL bits = GlobalAlloc(GPTR, static_cast<SIZE_T>(stride) * static_cast<SIZE_T>(h));
  if (!bits) return FALSE;
  // Pixel (x, y) of the target takes pattern pixel ((x - origin) / scale)
  // of the pattern repeated: the pattern's grid starts at the brush origin.
  const LONG ox = pptlBrush ? pptlBrush->x : 0, oy = pptlBrush ? pptlBrush->y : 0;
  const LONGLONG periodX = static_cast<LONGLONG>(rb->PatternWidth) * scale;
  const LONGLONG periodY = static_cast<LONGLONG>(rb->PatternHeight) * scale;
  bool readable = true;
  for (LONG j = 0; j < h && readable; ++j) {
    BYTE* row = static_cast<BYTE*>(bits) + static_cast<size_t>(j) * stride;
    const LONG py = Mod(static_cast<LONGLONG>(area.top) + j - oy, periodY) / scale;
    for (LONG i = 0; i < w; ++i) {
      const LONG px = Mod(static_cast<LONGLONG>(area.left) + i - ox, periodX) / scale;
      const ULONG c = PatternColor(rb, px, py);
      if (c == kNoColor) {
        readable = false;
        break;
      }
      row[3 * i] = static_cast<BYTE>(c);
      row[3 * i + 1] = static_cast<BYTE>(c >> 8);
      row[3 * i + 2] = static_cast<BYTE>(c >> 16);
    }
  }
  HBITMAP bitmap = readable ? EngCreateBitmap(SIZEL{w, h}, stride, BMF_24BPP, BMF_TOPDOWN, bits) : nullptr;
  SURFOBJ* source = bitmap ? EngLockSurface(reinterpret_cast<HSURF>(bitmap)) : nullptr;
  if (!source) {
    if (bitmap) EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    GlobalFree(bits);
    return FALSE;
  }
  POINTL origin{0, 0};
  POINTL mask = pptlMask ? POINTL{pptlMask->x + area.left - prclTrg->left, pptlMask->y + area.top - prclTrg->top}
                         : POINTL{0, 0};
  const ROP4 asSource = static_cast<ROP4>(PatternAsSource(fore) | (PatternAsSource(back) << 8));
  *result = EngBitBlt(band, source, psoMask, pco, nullptr, &area, &origin, psoMask ? &mask : nullptr, nullptr, nullptr,
                      asSource);
  EngUnlockSurface(source);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  GlobalFree(bits);
  return TRUE;
}

BOOL PaintBandPattern(RenderPdev* pdev, SURFOBJ* band, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrush, MIX mix,
                      BOOL* result) {
  if (!band) return FALSE;
  RECTL bounds{0, 0, band->sizlBitmap.cx, band->sizlBitmap.cy};
  if (pco && pco->iDComplexity != DC_TRIVIAL) bounds = pco->rclBounds;
  const ROP4 rop4 = static_cast<ROP4>(RopOfMix(mix & 0xFF) | (RopOfMix((mix >> 8) & 0xFF) << 8));
  return DrawBandPattern(pdev, band, nullptr, nullptr, pco, &bounds, nullptr, pbo, pptlBrush, rop4, result);
}
