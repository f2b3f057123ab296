// The monochrome dither matrix and DrvDitherColor.
#include "render/dither.h"

#include <string.h>

#include "platform/base/memory.h"
#include "render/ddi_entries.h"
#include "render/render_pdev.h"

namespace {

constexpr LONGLONG kToneTop = 255 * 255;  // 65025: the tone scale of the remap

inline LONGLONG Divide(LONGLONG numerator, LONGLONG denominator) {
  return denominator != 0 ? numerator / denominator : 0;
}

// The tone value (0 .. 65025) of input x = 255 L on the curve through
// (0, 0), (g, m), (k, 255 a), (65025 - f, 255 a + g) and (65025, 65025).
// Signed throughout: no step may wrap.
LONGLONG ToneOf(LONGLONG a, LONGLONG b, LONGLONG x) {
  const LONGLONG g = (255 - a) * b;
  const LONGLONG m = (255 - b) * a;
  const LONGLONG k = 255 * (255 - a);
  const LONGLONG f = a * b;
  const LONGLONG l = (255 - a) * (255 - b);
  LONGLONG d;
  if (x < g)
    d = Divide(m * x, g);
  else if (x < k)
    d = b == 255 ? 0 : Divide(f * (x - g), l) + m;
  else if (x < kToneTop - f)
    d = b == 255 ? kToneTop : 255 * a + Divide(g * (x - k), m);
  else
    d = b == 0 ? 255 * a : Divide(l * (x - kToneTop + f), f) + 255 * (a + b) - f;
  if (d < 0) d = 0;
  if (d > kToneTop) d = kToneTop;
  return d;
}

// The curve's value at tone D, interpolated between its entries; mirrored
// reads it from the other end. Never below 0.
LONGLONG CurveAt(const BYTE* curve, LONGLONG d, bool mirrored) {
  const LONGLONG q = d / 255;
  const LONGLONG r = d % 255;
  LONGLONG e;
  if (q >= 255)
    e = curve[255];
  else if (!mirrored)
    e = curve[q] + (r * (LONGLONG(curve[q + 1]) - curve[q]) + 127) / 255;
  else
    e = LONGLONG(curve[255]) - curve[255 - q] - (r * (LONGLONG(curve[255 - q]) - curve[254 - q]) + 127) / 255;
  return e < 0 ? 0 : e;
}

}  // namespace

const MonoDitherTable* GetMonoDitherTable(bool doubledLines600) {
  return &g_MonoDitherTables[doubledLines600 ? kMonoDitherDoubled600 : kMonoDitherStandard];
}

BOOL RemapDitherThresholds(LONG a, LONG b, const BYTE* curve, DWORD sourceWidth, DWORD sourceHeight,
                           const BYTE* source, DWORD destinationWidth, DWORD destinationHeight, BYTE* destination,
                           BOOL mirrored, DWORD turn) {
  if (b < 0 || b > 255 || !curve || !source || !destination) return FALSE;
  const DWORD w = sourceWidth, h = sourceHeight;
  const bool turned = turn == kDitherTurnRotated;
  if (turned ? (w > destinationHeight || h > destinationWidth) : (w > destinationWidth || h > destinationHeight))
    return FALSE;
  memset(destination, 0, static_cast<size_t>(destinationWidth) * destinationHeight);
  // A cell takes the first level 1 .. 254 whose remapped tone reaches its
  // threshold, 255 when none does. That level depends on the threshold
  // alone: one table of the 256 thresholds, the levels' tones scanned once
  // as a running maximum (the first level whose tone reaches t is the first
  // whose running maximum does), then one look-up per cell.
  BYTE levelOf[256];
  LONGLONG reached = -1;  // the highest tone of the levels scanned so far
  LONG level = 0;
  for (int t = 0; t < 256; ++t) {
    while (reached < t && level < 254) {
      ++level;
      const LONGLONG e = CurveAt(curve, ToneOf(a, b, 255LL * level), mirrored != FALSE);
      if (e > reached) reached = e;
    }
    levelOf[t] = static_cast<BYTE>(reached >= t ? level : 255);
  }
  if (turned) {
    for (DWORD i = 0; i < h; ++i)
      for (DWORD k = 0; k < w; ++k)
        destination[static_cast<size_t>(w - 1 - k) * destinationWidth + (h - 1 - i)] =
            levelOf[source[static_cast<size_t>(i) * w + k]];
  } else {
    for (DWORD i = 0; i < h; ++i) {
      const BYTE* in = source + static_cast<size_t>(i) * w;
      BYTE* out = destination + static_cast<size_t>(i) * destinationWidth;
      for (DWORD k = 0; k < w; ++k) out[k] = levelOf[in[k]];
    }
  }
  return TRUE;
}

BOOL BuildMonoDitherMatrix(RenderPdev* pdev) {
  if (!pdev || !pdev->MonoDitherTableRef) return FALSE;
  const MonoDitherTable* table = pdev->MonoDitherTableRef;
  if (table->Width <= 0 || table->Height <= 0 || !table->Thresholds || !table->Curve) return FALSE;
  PrivateDevMode& p = pdev->DevMode.Private;
  const DWORD w = static_cast<DWORD>(table->Width);
  const DWORD h = static_cast<DWORD>(table->Height);
  const bool across = pdev->Resolution == 1200 && (pdev->RasterModeFlags & kRasterDoubledLines);
  const bool rotated = pdev->PageRotated != 0;
  const DWORD sourceWidth = across ? 2 * w : w;
  DWORD width = sourceWidth, height = h;
  if (across && rotated && w == h) {
    width = h;
    height = 2 * w;
  }
  if (pdev->MonoDitherMatrix.Thresholds && pdev->MonoDitherMatrix.Thresholds != table->Thresholds)
    GlobalFree(pdev->MonoDitherMatrix.Thresholds);
  pdev->MonoDitherMatrix = MonoDitherMatrix{};
  BYTE* matrix = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(width) * height));
  if (!matrix) return FALSE;
  pdev->MonoDitherMatrix.Width = width;
  pdev->MonoDitherMatrix.Height = height;
  pdev->MonoDitherMatrix.Thresholds = matrix;
  const BYTE* source = table->Thresholds;
  BYTE* doubled = nullptr;
  if (across) {
    doubled = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(sourceWidth) * h));
    if (!doubled) return TRUE;  // the matrix stays white, as after a refused remap
    for (DWORD y = 0; y < h; ++y)
      for (DWORD x = 0; x < sourceWidth; ++x) doubled[y * sourceWidth + x] = table->Thresholds[y * w + x / 2];
    source = doubled;
  }
  // The bit beside the application-colour bit (0x1), which stays as the
  // model data set it.
  if (p.ColorOptions & COLOR_OPTION_GREYS_BLACK) {
    p.MonoBrightness = 0;
    p.MonoContrast = 255;
  }
  const DWORD turn = rotated ? kDitherTurnRotated : kDitherTurnNone;
  const BOOL mirrored = (p.PageTurn & PAGE_TURN_MIRROR) ? TRUE : FALSE;
  if (p.MonoBrightness >= 0 && p.MonoBrightness <= 255)
    RemapDitherThresholds(p.MonoBrightness, p.MonoContrast, table->Curve, sourceWidth, h, source, width, height,
                          matrix, mirrored, turn);
  if (doubled) GlobalFree(doubled);
  return TRUE;
}

ULONG APIENTRY DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
  RenderPdev* pdev = PdevOf(dhpdev);
  if (!pdev || !pul) return DCR_SOLID;
  if (pdev->DevMode.Public.dmColor == DMCOLOR_COLOR || pdev->DevMode.Private.PrintMode == 0) return DCR_SOLID;
  const MonoDitherMatrix& matrix = pdev->MonoDitherMatrix;
  if (!matrix.Thresholds || matrix.Width == 0 || matrix.Height == 0) return DCR_SOLID;
  const DWORD red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
  const DWORD luminance = (77 * red + 151 * green + 28 * blue) / 256;
  const DWORD bits = iMode == DM_MONOCHROME ? 1 : 24;
  const DWORD rowBytes = (matrix.Width * bits + 31) / 32 * 4;
  BYTE* rows = reinterpret_cast<BYTE*>(pul);
  memset(rows, 0, static_cast<size_t>(rowBytes) * matrix.Height);
  for (DWORD i = 0; i < matrix.Height; ++i) {
    BYTE* row = rows + static_cast<size_t>(i) * rowBytes;
    const BYTE* thresholds = matrix.Thresholds + static_cast<size_t>(i) * matrix.Width;
    for (DWORD j = 0; j < matrix.Width; ++j)
      if (luminance < thresholds[j]) row[j / 8] = static_cast<BYTE>(row[j / 8] | (0x80 >> (j % 8)));
  }
  return DCR_DRIVER;
}
