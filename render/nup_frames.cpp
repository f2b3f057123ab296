// The dashed frames around the cells of an N-up sheet and their line
// primitives. The dash lengths follow the resolution: horizontal lines count
// whole bytes of the line, vertical lines raster rows.
#include "render/page_layout.h"
#include "render/render_pdev.h"

namespace {

// The on and off lengths of a frame style; no segments is a solid line.
struct DashPattern {
  long long segments[6];
  int count;
  long long period;

  bool On(long long position) const {
    if (count == 0) return true;
    long long pos = position % period;
    if (pos < 0) pos += period;
    for (int n = 0; n < count; ++n) {
      if (pos < segments[n]) return (n & 1) == 0;
      pos -= segments[n];
    }
    return false;
  }
};

DashPattern PatternOf(SHORT style, long long gap, long long dash, long long dot) {
  DashPattern p{{0, 0, 0, 0, 0, 0}, 0, 0};
  switch (style) {
    case 2: p = {{dash, gap, 0, 0, 0, 0}, 2, 0}; break;
    case 3: p = {{dot, gap, 0, 0, 0, 0}, 2, 0}; break;
    case 4: p = {{dash, gap, dot, gap, 0, 0}, 4, 0}; break;
    case 5: p = {{dash, gap, dot, gap, dot, gap}, 6, 0}; break;
    default: return p;  // solid
  }
  for (int n = 0; n < p.count; ++n) p.period += p.segments[n];
  if (p.period <= 0) p.count = 0;  // no resolution: solid rather than a division by zero
  return p;
}

inline bool Doubled600(const RenderPdev* pdev) {
  return RasterLineMode(pdev) == LineMode::Doubled600;
}
inline bool Doubled300(const RenderPdev* pdev) {
  return RasterLineMode(pdev) == LineMode::Doubled300;
}
inline bool TwoBitBands(const RenderPdev* pdev) { return (pdev->RasterModeFlags & kRasterTwoBit) != 0; }

// Horizontal dash units in bytes of `pixelsPerByte` pixels.
DashPattern HorizontalPattern(const RenderPdev* pdev, long long pixelsPerByte) {
  const long long r = pdev->Resolution;
  return PatternOf(pdev->DevMode.Private.PageBorderCopy, (r / 10 + 4) / pixelsPerByte, (r / 6 + 4) / pixelsPerByte,
                   (r / 21 + 4) / pixelsPerByte);
}

// Vertical dash units in raster rows, rounded down to whole groups of 8.
DashPattern VerticalPattern(const RenderPdev* pdev, bool doubledRows) {
  const long long r = pdev->Resolution;
  const long long g = doubledRows ? 5 : 10, l = doubledRows ? 3 : 6, s = doubledRows ? 10 : 21;
  return PatternOf(pdev->DevMode.Private.PageBorderCopy, (r / g + 4) & ~7LL, (r / l + 4) & ~7LL, (r / s + 4) & ~7LL);
}

// Sets the masked bytes of a horizontal line whose pixels run from `first`
// to `last` (pixel positions from the line's first byte).
void HorizontalLine(BYTE* line, long long first, long long last, long long pixelsPerByte, const DashPattern& dash) {
  const int bitsPerPixel = static_cast<int>(8 / pixelsPerByte);
  const long long lastByte = last / pixelsPerByte;
  for (long long u = 0; u <= lastByte; ++u) {
    if (!dash.On(u)) continue;
    unsigned mask = 0xFF;
    if (u == 0) mask &= 0xFFu >> (bitsPerPixel * first);
    if (u == lastByte) mask &= (0xFFu << (bitsPerPixel * (pixelsPerByte - 1 - last % pixelsPerByte))) & 0xFFu;
    line[u] = static_cast<BYTE>(line[u] | mask);
  }
}

// What a frame may touch: rows of the plane and pixels of a row.
struct PlaneExtent {
  BYTE* plane;
  long long stride;
  long long rows;
  long long pixelsPerByte;
};

// A horizontal frame line at `row`, `length` pixels from pixel x, clipped
// to the plane.
void FrameRow(const RenderPdev* pdev, const PlaneExtent& e, long long row, long long x, long long length,
              bool twoBit) {
  if (row < 0 || row >= e.rows || x < 0 || length <= 0) return;
  const long long width = e.stride * e.pixelsPerByte;
  if (x >= width) return;
  if (length > width - x) length = width - x;
  BYTE* line = e.plane + row * e.stride + x / e.pixelsPerByte;
  const LONG first = static_cast<LONG>(x % e.pixelsPerByte);
  if (twoBit)
    DrawHorizontalDashes2Bit(pdev, line, static_cast<LONG>(length), first);
  else
    DrawHorizontalDashes(pdev, line, static_cast<LONG>(length), first);
}

// A vertical frame line at pixel x from `top` over `rows` rows (in the
// two-bit band layout each row is four raster lines, two of them set),
// clipped to the plane.
void FrameColumn(const RenderPdev* pdev, const PlaneExtent& e, long long top, long long x, long long rows,
                 LONG phase, bool twoBit, bool bandLayout) {
  if (top < 0 || top >= e.rows || x < 0 || x >= e.stride * e.pixelsPerByte || rows <= 0) return;
  const long long available = e.rows - top;
  const long long fit = bandLayout ? (available >= 2 ? (available + 2) / 4 : 0) : available;
  if (rows > fit) rows = fit;
  if (rows <= 0) return;
  BYTE* first = e.plane + top * e.stride + x / e.pixelsPerByte;
  if (twoBit)
    DrawVerticalDashes2Bit(pdev, first, static_cast<LONG>(rows), phase, static_cast<BYTE>(0xC0u >> (2 * (x % 4))));
  else
    DrawVerticalDashes(pdev, first, static_cast<LONG>(rows), phase, static_cast<BYTE>(0x80u >> (x % 8)));
}

inline long long Positive(LONG v) { return v > 0 ? v : 1; }

// Cell sizes across and down the raster.
inline long long AcrossOf(const RenderPdev* pdev) { return pdev->PageRotated ? pdev->PageHeight : pdev->PageWidth; }
inline long long DownOf(const RenderPdev* pdev) { return pdev->PageRotated ? pdev->PageWidth : pdev->PageHeight; }
inline long long LinesOf(const RenderPdev* pdev) { return pdev->PageLines > 0 ? pdev->PageLines : 0; }

}  // namespace

void DrawHorizontalDashes(const RenderPdev* pdev, BYTE* line, LONG length, LONG firstPixel) {
  if (!pdev || !line || length <= 0 || firstPixel < 0 || firstPixel > 7) return;
  HorizontalLine(line, firstPixel, static_cast<long long>(firstPixel) + length - 1, 8, HorizontalPattern(pdev, 8));
}

void DrawHorizontalDashes2Bit(const RenderPdev* pdev, BYTE* line, LONG length, LONG firstPixel) {
  if (!pdev || !line || length <= 0 || firstPixel < 0 || firstPixel > 3) return;
  HorizontalLine(line, firstPixel, static_cast<long long>(firstPixel) + length - 1, 4, HorizontalPattern(pdev, 4));
}

void DrawVerticalDashes(const RenderPdev* pdev, BYTE* first, LONG rows, LONG phase, BYTE mask) {
  if (!pdev || !first || rows <= 0) return;
  const DashPattern dash = VerticalPattern(pdev, Doubled600(pdev) || Doubled300(pdev));
  const long long stride = pdev->BytesPerLine;
  const bool bands = TwoBitBands(pdev);
  for (long long n = 0; n < rows; ++n) {
    if (!dash.On(static_cast<long long>(phase) + n)) continue;
    if (bands) {
      first[4 * n * stride] |= mask;
      first[(4 * n + 1) * stride] |= mask;
    } else {
      first[n * stride] |= mask;
    }
  }
}

void DrawVerticalDashes2Bit(const RenderPdev* pdev, BYTE* first, LONG rows, LONG phase, BYTE mask) {
  if (!pdev || !first || rows <= 0) return;
  const DashPattern dash = VerticalPattern(pdev, false);
  const long long stride = pdev->BytesPerLine;
  for (long long n = 0; n < rows; ++n)
    if (dash.On(static_cast<long long>(phase) + n)) first[n * stride] |= mask;
}

void FrameNupSheet(const RenderPdev* pdev, BYTE* plane, LONG phase) {
  if (!pdev || !plane) return;
  const PrivateDevMode& p = pdev->DevMode.Private;
  const bool bands = TwoBitBands(pdev);
  const long long k = bands ? 4 : (Doubled600(pdev) ? 2 : 1);
  const PlaneExtent e{plane, pdev->BytesPerLine, LinesOf(pdev) * k, 8};
  const long long a = AcrossOf(pdev), d = DownOf(pdev);
  const long long across = Positive(p.NupRows), down = Positive(p.NupColumns);
  const long long x0 = pdev->PageOffsetX, y0 = k * pdev->PageOffsetY;
  const long long length = across * a;
  FrameRow(pdev, e, y0, x0, length, false);
  if (k > 1) FrameRow(pdev, e, y0 + 1, x0, length, false);
  // The last line of each cell: its two raster rows when lines are
  // doubled; in the two-bit layout rows 0 and 1 of its four (the rows that
  // hold the level; rows 2 and 3 stay zero).
  for (long long j = 0; j < down; ++j) {
    const long long last = y0 + k * (d * (j + 1) - 1);
    FrameRow(pdev, e, last, x0, length, false);
    if (k > 1) FrameRow(pdev, e, last + 1, x0, length, false);
  }
  long long rows = down * k * d;
  if (bands) rows /= 4;
  FrameColumn(pdev, e, y0, x0, rows, phase, false, bands);
  for (long long i = 0; i < across; ++i) FrameColumn(pdev, e, y0, x0 + (i + 1) * a - 1, rows, phase, false, bands);
}

void FrameNupSheet2Bit(const RenderPdev* pdev, BYTE* plane, LONG phase) {
  if (!pdev || !plane) return;
  const PrivateDevMode& p = pdev->DevMode.Private;
  const long long k = Doubled600(pdev) ? 2 : 1;
  const PlaneExtent e{plane, pdev->BytesPerLine, LinesOf(pdev) * k, 4};
  const long long a = AcrossOf(pdev), d = DownOf(pdev);
  const long long across = Positive(p.NupRows), down = Positive(p.NupColumns);
  const long long x0 = pdev->PageOffsetX, y0 = k * pdev->PageOffsetY;
  const long long length = across * a;
  FrameRow(pdev, e, y0, x0, length, true);
  for (long long j = 0; j < down; ++j) FrameRow(pdev, e, y0 + k * d * (j + 1) - 1, x0, length, true);
  const long long rows = down * k * d;
  FrameColumn(pdev, e, y0, x0, rows, phase, true, false);
  for (long long i = 0; i < across; ++i) FrameColumn(pdev, e, y0, x0 + (i + 1) * a - 1, rows, phase, true, false);
}

void FrameNupSheetDoubled(const RenderPdev* pdev, BYTE* plane, LONG phase) {
  if (!pdev || !plane) return;
  const PrivateDevMode& p = pdev->DevMode.Private;
  const long long rowsLimit = LinesOf(pdev) * 2;
  // Horizontal lines go in as two-bit pixels: one per logical pixel, two
  // device pixels wide.
  const PlaneExtent wide{plane, pdev->BytesPerLine, rowsLimit, 4};
  const PlaneExtent narrow{plane, pdev->BytesPerLine, rowsLimit, 8};
  const long long a = AcrossOf(pdev), d = DownOf(pdev);
  const bool turned = pdev->CellTurn != 0;
  const long long across = Positive(turned ? p.NupColumns : p.NupRows);
  const long long down = Positive(turned ? p.NupRows : p.NupColumns);
  const long long x0 = pdev->PageOffsetX, y0 = 2LL * pdev->PageOffsetY;
  const long long length = across * a;
  FrameRow(pdev, wide, y0, x0, length, true);
  FrameRow(pdev, wide, y0 + 1, x0, length, true);
  for (long long j = 0; j < down; ++j) {
    const long long edge = 2 * d * (j + 1);
    FrameRow(pdev, wide, y0 + edge - 2, x0, length, true);
    FrameRow(pdev, wide, y0 + edge - 1, x0, length, true);
  }
  const long long rows = down * 2 * d;
  const long long left = 2 * x0;
  FrameColumn(pdev, narrow, y0, left, rows, phase, false, false);
  FrameColumn(pdev, narrow, y0, left + 1, rows, phase, false, false);
  for (long long i = 0; i < across; ++i) {
    const long long edge = left + 2 * (i + 1) * a;
    FrameColumn(pdev, narrow, y0, edge - 1, rows, phase, false, false);
    FrameColumn(pdev, narrow, y0, edge, rows, phase, false, false);
  }
}
