#include "render/planes/pattern_transforms.h"

#include <stdint.h>
#include <string.h>

#include "platform/base/memory.h"
#include "render/planes/bitmap_pixels.h"
#include "render/planes/bitmap_transforms.h"
#include "render/escapes.h"
#include "render/page_layout.h"
#include "render/render_pdev.h"
#include "render/planes/surface_copies.h"

using namespace bitmap_pixels;

namespace {

// Hatch brushes carry colour words 0 to 5 (the six hatch styles).
constexpr ULONG kFirstPatternColorWord = 6;

// Non-negative remainder.
LONGLONG Wrap(LONGLONG value, LONGLONG period) {
  const LONGLONG r = value % period;
  return r < 0 ? r + period : r;
}

// A surface to read pixels from: first scan line, stride, size, format.
struct Source {
  BYTE* scan0;
  LONG delta;
  LONG width;
  LONG height;
  ULONG format;
};

// The brush's pattern, or its mask copy, as a surface of the record, and
// the same turned into device orientation when the page asks for it. The
// rotated bits are freed by Release unless they are the ScratchBuffer.
struct PreparedSource {
  SURFOBJ surface;      // the brush's own bits
  Source rotated;       // what the result is read from
  BYTE* rotatedBits;    // NULL when the brush's own bits are read
};

void Prepare(RenderPdev* pdev, const SURFOBJ& surface, RotationKind kind, PreparedSource* out) {
  out->surface = surface;
  out->rotated = {static_cast<BYTE*>(surface.pvScan0), surface.lDelta, surface.sizlBitmap.cx, surface.sizlBitmap.cy,
                  surface.iBitmapFormat};
  out->rotatedBits = nullptr;
  if (kind == kRotationNone) return;
  RECTL whole = {0, 0, surface.sizlBitmap.cx, surface.sizlBitmap.cy};
  LONG stride = 0;
  BYTE* bits = RotateSurfaceForPage(pdev, &out->surface, &whole, &stride);
  if (!bits) return;  // drawn from the pattern as it is
  out->rotatedBits = bits;
  out->rotated.scan0 = bits;
  out->rotated.delta = stride;
  if (kind != kRotationTurned) {
    out->rotated.width = surface.sizlBitmap.cy;
    out->rotated.height = surface.sizlBitmap.cx;
  }
}

void Release(RenderPdev* pdev, PreparedSource* p) {
  if (p->rotatedBits && p->rotatedBits != pdev->ScratchBuffer) GlobalFree(p->rotatedBits);
  p->rotatedBits = nullptr;
}

// The phase of the result for a pattern of m x o pixels (after rotation)
// scaled by d and e: how far into the scaled pattern its first pixel lies.
void GetPhase(const RenderPdev* pdev, RotationKind kind, const POINTL* brushOrigin, LONGLONG m, LONGLONG o,
              LONGLONG d, LONGLONG e, LONGLONG* phaseX, LONGLONG* phaseY) {
  const LONGLONG U = m * d, V = o * e;
  LONGLONG px = 0, py = 0;
  if (brushOrigin) {
    LONGLONG ox = brushOrigin->x, oy = brushOrigin->y;
    if (kind == kRotationTurnedAcross || kind == kRotationAcross) {
      const LONGLONG t = ox;
      ox = oy;
      oy = t;
    }
    // The remainder keeps the dividend's sign: a negative origin gives a
    // phase beyond one period, which the kind's step brings back.
    const LONGLONG rx = ox % m, ry = oy % o;
    px = d * (rx == 0 ? 0 : m - rx);
    py = e * (ry == 0 ? 0 : o - ry);
  }
  switch (kind) {
    case kRotationNone:
      px = Wrap(px, U);
      py = Wrap(py, V);
      break;
    case kRotationTurnedAcross:
      px = Wrap(px + pdev->PageHeight, U);
      py = Wrap(py, V);
      break;
    case kRotationTurned:
      px = Wrap(px + pdev->PageWidth, U);
      if (px) px = U - px;
      py = Wrap(py + pdev->PageHeight, V);
      if (py) py = V - py;
      break;
    case kRotationAcross:
      px = Wrap(px, U);
      py = Wrap(py + pdev->PageWidth, V);
      if (py) py = V - py;
      break;
  }
  *phaseX = px;
  *phaseY = py;
}

// Result pixel (x, y) = source pixel (((x + px) / d) mod width,
// ((y + py) / e) mod height), over the first `cols` x `rows` pixels.
void Scale(const Source& s, SURFOBJ* result, LONGLONG cols, LONGLONG rows, LONGLONG d, LONGLONG e, LONGLONG px,
           LONGLONG py) {
  const ULONG bpp = FormatBitsPerPixel(s.format);
  for (LONGLONG y = 0; y < rows; ++y) {
    const BYTE* src = RowAt(s.scan0, s.delta, ((y + py) / e) % s.height);
    BYTE* dst = RowAt(result->pvScan0, result->lDelta, y);
    for (LONGLONG x = 0; x < cols; ++x) {
      const size_t sx = static_cast<size_t>(((x + px) / d) % s.width);
      if (bpp >= 8)
        memcpy(dst + static_cast<size_t>(x) * (bpp / 8), src + sx * (bpp / 8), bpp / 8);
      else
        PutPixel(dst, static_cast<size_t>(x), bpp, GetPixel(src, sx, bpp));
    }
  }
}

bool FitsLong(LONGLONG v) { return v > 0 && v <= 0x7FFFFFFF; }

// The brush's pattern as a SURFOBJ of the record.
SURFOBJ PatternSurface(RenderPdev* pdev, RealizedBrush* brush) {
  SURFOBJ s{};
  s.dhpdev = reinterpret_cast<DHPDEV>(pdev);
  s.sizlBitmap.cx = brush->PatternWidth;
  s.sizlBitmap.cy = brush->PatternHeight;
  s.lDelta = static_cast<LONG>(brush->PatternRowBytes);
  s.iBitmapFormat = brush->PatternFormat;
  s.fjBitmap = static_cast<USHORT>(brush->PatternFlags);
  s.pvBits = s.pvScan0 = BrushPatternBits(brush);
  s.cjBits = static_cast<ULONG>(static_cast<uint64_t>(brush->PatternRowBytes) *
                                static_cast<uint64_t>(brush->PatternHeight < 0 ? 0 : brush->PatternHeight));
  return s;
}

// A surface's pixels can be read within its stride.
bool Readable(const SURFOBJ& s) {
  const LONGLONG delta = s.lDelta < 0 ? -static_cast<LONGLONG>(s.lDelta) : s.lDelta;
  const ULONG bpp = FormatBitsPerPixel(s.iBitmapFormat);
  return s.pvScan0 && bpp != 0 && s.sizlBitmap.cx > 0 && s.sizlBitmap.cy > 0 &&
         static_cast<LONGLONG>(s.sizlBitmap.cx) * bpp <= delta * 8;
}

}  // namespace

SURFOBJ* TileBitmap(SURFOBJ* source, const SIZEL* counts) {
  const LONGLONG nx = counts ? counts->cx : 1, ny = counts ? counts->cy : 1;
  if (!source || nx < 1 || ny < 1 || !Readable(*source)) return nullptr;
  const ULONG bpp = FormatBitsPerPixel(source->iBitmapFormat);
  const LONGLONG w = source->sizlBitmap.cx, h = source->sizlBitmap.cy;
  if (!FitsLong(nx * w) || !FitsLong(ny * h)) return nullptr;
  SURFOBJ* copy = AllocSurfaceCopy(source);
  if (!copy) return nullptr;
  if (!AttachSurfaceBits(copy, static_cast<LONG>(nx * w), static_cast<LONG>(ny * h))) {
    FreeSurfaceCopy(copy);
    return nullptr;
  }
  auto* bits = static_cast<BYTE*>(copy->pvBits);
  const size_t stride = static_cast<size_t>(copy->lDelta);
  const bool wholeBytes = (static_cast<uint64_t>(w) * bpp) % 8 == 0;
  const size_t rowBytes = static_cast<size_t>(w) * bpp / 8;
  for (LONGLONG y = 0; y < h; ++y) {
    const BYTE* src = RowAt(source->pvScan0, source->lDelta, y);
    BYTE* dst = bits + static_cast<size_t>(y) * stride;
    for (LONGLONG k = 0; k < nx; ++k) {
      if (wholeBytes) {
        memcpy(dst + static_cast<size_t>(k) * rowBytes, src, rowBytes);
      } else {
        // 1 and 4 bpp rows that end inside a byte: the copies join pixel by
        // pixel, without gaps.
        const size_t base = static_cast<size_t>(k * w);
        for (LONGLONG x = 0; x < w; ++x)
          PutPixel(dst, base + static_cast<size_t>(x), bpp, GetPixel(src, static_cast<size_t>(x), bpp));
      }
    }
  }
  const size_t block = stride * static_cast<size_t>(h);
  for (LONGLONG q = 1; q < ny; ++q) memcpy(bits + block * static_cast<size_t>(q), bits, block);
  return copy;
}

SURFOBJ* PatternWindow(SURFOBJ* source, LONGLONG left, LONGLONG top, LONGLONG width, LONGLONG height) {
  if (!source || width < 1 || height < 1 || !Readable(*source)) return nullptr;
  const ULONG bpp = FormatBitsPerPixel(source->iBitmapFormat);
  const LONGLONG w = source->sizlBitmap.cx, h = source->sizlBitmap.cy;
  const LONGLONG cw = width < w ? width : w, ch = height < h ? height : h;
  SURFOBJ* copy = AllocSurfaceCopy(source);
  if (!copy) return nullptr;
  if (!AttachSurfaceBits(copy, static_cast<LONG>(cw), static_cast<LONG>(ch))) {
    FreeSurfaceCopy(copy);
    return nullptr;
  }
  auto mod = [](LONGLONG v, LONGLONG m) {
    const LONGLONG r = v % m;
    return r < 0 ? r + m : r;
  };
  auto* bits = static_cast<BYTE*>(copy->pvBits);
  const size_t stride = static_cast<size_t>(copy->lDelta);
  for (LONGLONG j = 0; j < ch; ++j) {
    const LONGLONG y = top + j;
    const BYTE* src = RowAt(source->pvScan0, source->lDelta, mod(y, h));
    BYTE* dst = bits + static_cast<size_t>(mod(y, ch)) * stride;
    for (LONGLONG i = 0; i < cw; ++i) {
      const LONGLONG x = left + i;
      PutPixel(dst, static_cast<size_t>(mod(x, cw)), bpp, GetPixel(src, static_cast<size_t>(mod(x, w)), bpp));
    }
  }
  return copy;
}

LONG GetPatternBaseScale(const RenderPdev* pdev, const RealizedBrush* brush) {
  LONG sx = 1;
  if (brush->ColorWord >= kFirstPatternColorWord) {
    const SHORT mode = pdev->DevMode.Private.HbrMode;
    sx = mode > 0 ? mode : 1;
    if (!(pdev->DevMode.Private.BrushFlags & BRUSH_PATTERN_UNSCALED) && pdev->Resolution > 300)
      sx *= pdev->Resolution / 300;
  }
  return sx;
}

void GetPatternScale(const RenderPdev* pdev, const RealizedBrush* brush, LONG* d, LONG* e) {
  LONG sx = GetPatternBaseScale(pdev, brush);
  LONG sy = sx;
  if (RasterLineMode(pdev) == LineMode::Doubled600)
    sy = 2 * sx;
  else if (RasterLineMode(pdev) == LineMode::Doubled300)
    sx = sy = 2 * sx;
  *d = sx;
  *e = sy;
}

namespace {

// A copy of `source` holding the prepared source scaled by d and e into a
// result of m x o pixels (after rotation) scaled likewise, in the phase of
// the brush origin; a source smaller than that covers only its own columns
// and rows, repeated with the result's period. Where the scaled result
// cannot be had, the copy borrows the source's own bits, unscaled and
// unrotated (the brush keeps them). Releases the prepared source.
SURFOBJ* ScaleIntoCopy(RenderPdev* pdev, const SURFOBJ& source, PreparedSource* src, RotationKind kind,
                       const POINTL* brushOrigin, LONG d, LONG e, LONGLONG m, LONGLONG o) {
  const LONGLONG U = m * d, V = o * e;
  SURFOBJ* result = AllocSurfaceCopy(&source);
  if (!result) {
    Release(pdev, src);
    return nullptr;
  }
  if (FitsLong(U) && FitsLong(V) && AttachSurfaceBits(result, static_cast<LONG>(U), static_cast<LONG>(V))) {
    LONGLONG px = 0, py = 0;
    GetPhase(pdev, kind, brushOrigin, m, o, d, e, &px, &py);
    const LONGLONG cols = src->rotated.width * d < U ? src->rotated.width * d : U;
    const LONGLONG rows = src->rotated.height * e < V ? src->rotated.height * e : V;
    Scale(src->rotated, result, cols, rows, d, e, px, py);
  } else {
    BorrowSurfaceBits(result, source.pvScan0, source.sizlBitmap.cx, source.sizlBitmap.cy, source.lDelta);
  }
  Release(pdev, src);
  return result;
}

}  // namespace

SURFOBJ* PreparePatternImage(RenderPdev* pdev, RealizedBrush* brush, const POINTL* brushOrigin) {
  if (!IsValidPdev(pdev) || !brush) return nullptr;
  const SURFOBJ pattern = PatternSurface(pdev, brush);
  if (!Readable(pattern)) return nullptr;
  LONG d = 1, e = 1;
  GetPatternScale(pdev, brush, &d, &e);
  const RotationKind kind = GetRotationKind(pdev);

  PreparedSource src;
  Prepare(pdev, pattern, kind, &src);
  return ScaleIntoCopy(pdev, pattern, &src, kind, brushOrigin, d, e, src.rotated.width, src.rotated.height);
}

SURFOBJ* PreparePatternMask(RenderPdev* pdev, RealizedBrush* brush, const POINTL* brushOrigin) {
  if (!IsValidPdev(pdev) || !brush || !brush->Mask) return nullptr;
  const SURFOBJ mask = *brush->Mask;
  if (mask.iBitmapFormat != BMF_1BPP || !Readable(mask)) return nullptr;
  LONG d = 1, e = 1;
  GetPatternScale(pdev, brush, &d, &e);
  const RotationKind kind = GetRotationKind(pdev);

  // The result has the pattern's size and phase (the mask's own when the
  // brush has no pattern).
  LONGLONG m = brush->PatternWidth > 0 ? brush->PatternWidth : mask.sizlBitmap.cx;
  LONGLONG o = brush->PatternHeight > 0 ? brush->PatternHeight : mask.sizlBitmap.cy;
  if (kind == kRotationTurnedAcross || kind == kRotationAcross) {
    const LONGLONG t = m;
    m = o;
    o = t;
  }
  PreparedSource src;
  Prepare(pdev, mask, kind, &src);
  return ScaleIntoCopy(pdev, mask, &src, kind, brushOrigin, d, e, m, o);
}
