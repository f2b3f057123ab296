// The N-up composition of BandingMode: each band of each logical page is
// drawn by the colour module into its cell of the page-sized PlaneBuffers,
// and the finished sheet is then sent as raster blocks.
#include <string.h>

#include "platform/base/memory.h"
#include "render/band_output.h"
#include "render/band_road.h"
#include "render/halftone_screens.h"
#include "render/page_layout.h"
#include "render/render_pdev.h"
#include "render/sheet_output.h"
#include "render/spool_records.h"
#include "render/two_bit_raster.h"

namespace {

LONG Clamp(LONG v, LONG lo, LONG hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Raster rows of the sheet in the PlaneBuffers: PlaneRows, four rows a line
// in the two-bit layout.
DWORD SheetRows(const RenderPdev* pdev) {
  return (pdev->RasterModeFlags & kRasterTwoBit) ? PlaneRows(pdev) * 4 : PlaneRows(pdev);
}

// The frames of the cells: a grid that is not 1 x 1, the border option on,
// neither booklet nor poster.
bool FramesDue(const RenderPdev* pdev) {
  const PrivateDevMode& p = pdev->DevMode.Private;
  return !(p.NupRows == 1 && p.NupColumns == 1) && p.PageBorderCopy != 0 && p.LayoutMode != LAYOUT_MODE_BOOKLET &&
         p.LayoutMode != LAYOUT_MODE_POSTER;
}

// Unpacks one line of a temporary two-bit plane (pixel 0 of the line at
// raster pixel `left`, `count` pixels) into rows 0 and 1 of its four rows
// in the sheet; pixels left of the raster or right of its width are not
// written.
void UnpackLineIntoSheet(const RenderPdev* pdev, const BYTE* line, LONG left, LONG count, BYTE* row0) {
  BYTE* row1 = row0 + pdev->BytesPerLine;
  const LONG width = static_cast<LONG>(pdev->BytesPerLine * 8);
  if (left + count > width) count = width - left;
  if (count <= 0) return;
  if (left >= 0) {
    UnpackTwoBitShifted(line, count, row0, row1, left);
    return;
  }
  // A cell that starts left of the raster: pixel by pixel from the first
  // pixel inside it.
  for (LONG x = -left; x < count; ++x) {
    const unsigned level = (line[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    const LONG at = left + x;
    const BYTE bit = static_cast<BYTE>(0x80 >> (at & 7));
    row0[at >> 3] = static_cast<BYTE>((level & 1) ? row0[at >> 3] | bit : row0[at >> 3] & ~bit);
    row1[at >> 3] = static_cast<BYTE>((level & 2) ? row1[at >> 3] | bit : row1[at >> 3] & ~bit);
  }
}

}  // namespace

namespace {

// Whitens what of the band lies outside the page (GDIINFO's ulHorzRes x
// ulVertRes, in the engine's coordinates the band's origin is given in).
void WhitenBeyondPage(RenderPdev* pdev, SURFOBJ* band) {
  const LONG width = band->sizlBitmap.cx, height = band->sizlBitmap.cy;
  const LONG right = pdev->PageResX - pdev->BandOriginX, bottom = pdev->PageResY - pdev->BandOriginY;
  const LONG left = -pdev->BandOriginX, top = -pdev->BandOriginY;
  const RECTL outside[4] = {{0, 0, width, top}, {0, bottom, width, height}, {0, 0, left, height},
                            {right, 0, width, height}};
  for (const RECTL& r : outside)
    if (r.left < r.right && r.top < r.bottom) WhiteFillRect(band, &r, 0xFFFFFF);
}

}  // namespace

BOOL ComposeNupBand(SURFOBJ* band, bool twoBit, BOOL* sheetComplete) {
  RenderPdev* pdev = PdevOf(band);
  if (!pdev || !sheetComplete) return FALSE;
  // A page drawn before the colour transforms arrived is converted with the
  // colour module's own separation (a null transform), as the one-bit road
  // does, so that every page of the sheet is whole.
  const PrivateDevMode& p = pdev->DevMode.Private;

  // The band's lines; the band that reaches the cell's end has the rest
  // of the cell, and with the sheet's last page that completes the sheet.
  const LONG extent = BandingExtent(pdev);
  const DWORD cellSteps = extent > 0 ? static_cast<DWORD>(extent >> 3) : 0;
  LONG lines = static_cast<LONG>(pdev->BandStep * 8);
  if (pdev->BandStep + pdev->BandProgress >= cellSteps) {
    lines = extent - static_cast<LONG>(pdev->BandProgress * 8);
    if (pdev->SheetPageCount >= static_cast<DWORD>(p.NupRows * p.NupColumns)) *sheetComplete = TRUE;
  }
  if (lines <= 0) return TRUE;

  // The band's part beyond the page (the cell reaches further than the
  // page the engine was told of) stays paper, as PlaneMode's drawing is
  // clipped to the page.
  WhitenBeyondPage(pdev, band);

  // The source.
  const bool rotated = pdev->PageRotated != 0;
  const RECTL region = rotated ? RECTL{0, 0, lines, pdev->PageResY} : RECTL{0, 0, pdev->PageResX, lines};
  BandSource source;
  if (!PrepareBandSource(pdev, band, region, lines, &source)) return FALSE;
  const LONG across = rotated ? pdev->PageResY : pdev->PageResX;
  LONG sourceRows = lines < source.Rows ? lines : source.Rows;
  if (sourceRows <= 0) {
    ReleaseBandSource(pdev, &source);
    return FALSE;
  }

  // The band's rectangle on the page, mapped into the sheet. The plane
  // rows are PageLines doubled as the raster's lines are, the width that of
  // the raster (doubled with 300 dpi doubled to 600).
  RECTL mapped = rotated ? RECTL{pdev->BandOriginX, pdev->BandOriginY, pdev->BandOriginX + lines,
                                 pdev->BandOriginY + pdev->PageResY}
                         : RECTL{pdev->BandOriginX, pdev->BandOriginY, pdev->BandOriginX + pdev->PageResX,
                                 pdev->BandOriginY + lines};
  MapRectToDevice(pdev, &mapped);
  const LONG planeRows = static_cast<LONG>(PlaneRows(pdev));
  LONG rasterWidth = pdev->RasterWidthDots;
  if (RasterLineMode(pdev) == LineMode::Doubled300) rasterWidth *= 2;
  HalftoneScreenSet* set = BandScreenSet(pdev);
  SetScreenPhase(set, mapped.left, mapped.top);

  // What lies inside the sheet; the destination keeps its size so that
  // the band is not squeezed when it reaches past the sheet.
  RECTL clip = {Clamp(mapped.left, 0, rasterWidth), Clamp(mapped.top, 0, planeRows),
                Clamp(mapped.right, 0, rasterWidth), Clamp(mapped.bottom, 0, planeRows)};
  if (clip.top >= clip.bottom || clip.left >= clip.right) {
    ReleaseBandSource(pdev, &source);
    return TRUE;
  }

  BITMAPINFOHEADER header;
  SetBandSourceHeader(&header, source.Width, sourceRows, source.Stride);
  const RECTL sourceRect = {0, 0, across < source.Width ? across : source.Width, sourceRows};
  const bool color = IsColorJob(pdev);
  DWORD result = 0;
  if (!twoBit) {
    // Straight into the sheet's planes.
    PlaneBandDescriptor descriptor;
    SetPlaneBandDescriptor(&descriptor, pdev->RasterWidth, static_cast<ULONG>(planeRows), pdev->BytesPerLine,
                           color ? kBandPlanesColor : kBandPlanesBlack, false, pdev->PlaneBuffers);
    result = ConvertThroughColorModule(pdev, source.Bits, &header, &sourceRect, &mapped, &descriptor, &clip);
    if (color) pdev->InkFlags |= result & (COLOR_INK_CYAN | COLOR_INK_MAGENTA | COLOR_INK_YELLOW | COLOR_INK_BLACK);
  } else {
    // Into temporary two-bit planes of the band, then unpacked into the
    // sheet's four-row layout at the mapped place.
    const LONG width = mapped.right - mapped.left;
    const LONG height = mapped.bottom - mapped.top;
    const LONG planeWidth = width > source.Width ? width : source.Width;
    const DWORD rowBytes = static_cast<DWORD>(planeWidth + 3) / 4;
    const SIZE_T bytes = static_cast<SIZE_T>(rowBytes) * static_cast<SIZE_T>(height);
    BYTE* temp[kPlaneCount] = {};
    for (int plane = FirstJobPlane(pdev); plane < kPlaneCount; ++plane)
      temp[plane] = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
    PlaneBandDescriptor descriptor;
    SetPlaneBandDescriptor(&descriptor, static_cast<ULONG>(planeWidth), static_cast<ULONG>(height), rowBytes,
                           color ? kBandPlanesColor : kBandPlanesBlack, true, temp);
    const RECTL at = {0, 0, width, height};
    result = ConvertThroughColorModule(pdev, source.Bits, &header, &sourceRect, &at, &descriptor, &at);
    const DWORD ink = result & (COLOR_INK_CYAN | COLOR_INK_MAGENTA | COLOR_INK_YELLOW | COLOR_INK_BLACK);
    pdev->InkFlags |= ink;
    if (result) {
      for (int plane = FirstJobPlane(pdev); plane < kPlaneCount; ++plane) {
        if (!temp[plane] || !pdev->PlaneBuffers[plane] || !(ink & (COLOR_INK_CYAN << plane))) continue;
        for (LONG y = 0; y < height; ++y) {
          const LONG sheetLine = mapped.top + y;
          if (sheetLine < 0) continue;
          if (sheetLine >= planeRows) break;
          BYTE* row0 = pdev->PlaneBuffers[plane] + static_cast<SIZE_T>(sheetLine) * 4 * pdev->BytesPerLine;
          UnpackLineIntoSheet(pdev, temp[plane] + static_cast<SIZE_T>(y) * rowBytes, mapped.left, width, row0);
        }
      }
    }
    for (BYTE* plane : temp)
      if (plane) GlobalFree(plane);
  }
  ReleaseBandSource(pdev, &source);
  return result != 0 ? TRUE : FALSE;
}

BOOL OutputNupSheet(RenderPdev* pdev) {
  if (!IsValidPdev(pdev)) return FALSE;
  const DWORD rows = SheetRows(pdev);
  const DWORD bpl = pdev->BytesPerLine;
  const bool twoBit = (pdev->RasterModeFlags & kRasterTwoBit) != 0;
  const int first = FirstJobPlane(pdev);
  for (int plane = first; plane < kPlaneCount; ++plane)
    if (!pdev->PlaneBuffers[plane]) return FALSE;

  // The frames of the cells, into the black plane.
  if (FramesDue(pdev)) {
    if (RasterLineMode(pdev) == LineMode::Doubled300)
      FrameNupSheetDoubled(pdev, pdev->PlaneBuffers[kPlaneBlack], pdev->RasterWidthDots);
    else
      FrameNupSheet(pdev, pdev->PlaneBuffers[kPlaneBlack], pdev->RasterWidthDots);
  }

  bool ok = true;
  if (pdev->DrvComp) {
    // Each plane whole as one block; a two-bit sheet whose rows are not
    // whole blocks gets a zero block up to PageLinesRounded right after its
    // plane, so that each plane's encoder sees the rows its header counts.
    const DWORD padRows = twoBit && pdev->PageLinesRounded > rows ? pdev->PageLinesRounded - rows : 0;
    BYTE* zero = nullptr;
    if (padRows) {
      zero = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(padRows) * bpl));
      ok = zero != nullptr;
    }
    for (int plane = first; ok && plane < kPlaneCount; ++plane) {
      pdev->BlockFill = rows;
      ok = WriteRasterBlock(pdev, static_cast<DWORD>(plane) << 24, nullptr, pdev->PlaneBuffers[plane], rows * bpl) !=
           FALSE;
      if (ok && padRows) {
        pdev->BlockFill = padRows;
        ok = WriteRasterBlock(pdev, static_cast<DWORD>(plane) << 24, nullptr, zero, padRows * bpl) != FALSE;
      }
    }
    if (zero) GlobalFree(zero);
  } else {
    // Raw blocks of 256 rows, the last padded with zero rows.
    const DWORD blockRows = pdev->BlockLines ? pdev->BlockLines : kBlockLines;
    pdev->BlockFill = blockRows;
    for (int plane = first; plane < kPlaneCount; ++plane)
      if (!pdev->PlaneBlockBuffer[plane].Base) ok = false;
    for (DWORD row = 0; ok && row < rows; row += blockRows) {
      const DWORD n = rows - row < blockRows ? rows - row : blockRows;
      for (int plane = first; plane < kPlaneCount; ++plane) {
        PlaneBlockBuffer& block = pdev->PlaneBlockBuffer[plane];
        memcpy(block.Base, pdev->PlaneBuffers[plane] + static_cast<SIZE_T>(row) * bpl, static_cast<SIZE_T>(n) * bpl);
        if (n < blockRows) memset(block.Base + static_cast<SIZE_T>(n) * bpl, 0, static_cast<SIZE_T>(blockRows - n) * bpl);
        block.ByteCount = blockRows * bpl;
        block.WritePointer = block.Base + block.ByteCount;
      }
      ok = WriteJobBlocks(pdev) != FALSE;
    }
  }

  pdev->RemoveCmyUnderK = 0;
  pdev->BlockFill = 0;
  for (int plane = first; plane < kPlaneCount; ++plane)
    memset(pdev->PlaneBuffers[plane], 0, static_cast<SIZE_T>(rows) * bpl);
  if (!ok) return FALSE;
  return EndPageOutput(pdev);
}
