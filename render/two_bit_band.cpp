// The two-bit band conversion of BandingMode without N-up: the colour module
// halftones the band into temporary two-bit planes; each of their lines is
// unpacked into the four raster rows of the two-bit layout in the block
// buffers, and every block goes out when its 256 rows are full, so that no
// block holds more rows than its record and the plane's image header allow.
#include <string.h>

#include "platform/base/memory.h"
#include "render/band_output.h"
#include "render/band_road.h"
#include "render/halftone_screens.h"
#include "render/render_pdev.h"
#include "render/sheet_output.h"
#include "render/spool_records.h"
#include "render/two_bit_raster.h"

namespace {

constexpr DWORD kRowsPerLine = 4;

}  // namespace

BOOL ConvertTwoBitBand(SURFOBJ* band) {
  RenderPdev* pdev = PdevOf(band);
  if (!pdev) return FALSE;
  // A page drawn before the colour transforms arrived is converted with the
  // colour module's own separation (a null transform), as the one-bit road
  // does.

  // The band's lines; the band that reaches the page's end has only the
  // lines up to it.
  bool endsPage = false;
  LONG lines = BandLines(pdev, &endsPage);

  const bool rotated = pdev->PageRotated != 0;
  const RECTL region = rotated ? RECTL{0, 0, lines, pdev->SheetHeight} : RECTL{0, 0, pdev->SheetWidth, lines};
  BandSource source;
  if (!PrepareBandSource(pdev, band, region, lines, &source)) return FALSE;
  if (lines > source.Rows) lines = source.Rows;
  const LONG across = rotated ? pdev->SheetHeight : pdev->SheetWidth;
  HalftoneScreenSet* set = BandScreenSet(pdev);
  const DWORD blockRows = pdev->BlockLines ? pdev->BlockLines : kBlockLines;
  const LONG offsetX = pdev->PageOffsetX > 0 ? pdev->PageOffsetX : 0;

  // The blank lines above the page on its first band: whole white blocks,
  // then the first block starts as many rows in as are left. The page's
  // screen phase starts with the page.
  if (pdev->BandProgress == 0) {
    pdev->TwoBitBandLines = 0;
    const DWORD offsetRows = pdev->PageOffsetY > 0 ? static_cast<DWORD>(pdev->PageOffsetY) * kRowsPerLine : 0;
    pdev->BlockFill = blockRows;
    for (DWORD blank = offsetRows; blank >= blockRows; blank -= blockRows) {
      if (!WriteJobBlocks(pdev)) {
        ReleaseBandSource(pdev, &source);
        return FALSE;
      }
    }
    pdev->BlockFill = offsetRows % blockRows;
    AdvanceJobBlocks(pdev, pdev->BlockFill);
  }
  SetScreenPhase(set, rotated ? pdev->BandOriginY : pdev->BandOriginX, static_cast<LONG>(pdev->TwoBitBandLines));

  // The conversion into temporary two-bit planes of the band.
  const bool color = IsColorJob(pdev);
  const DWORD rowBytes = (pdev->RasterWidth + 3) / 4;
  BYTE* temp[kPlaneCount] = {};
  DWORD result = COLOR_RESULT_OK;
  if (lines > 0) {
    const SIZE_T bytes = static_cast<SIZE_T>(rowBytes) * static_cast<SIZE_T>(lines);
    for (int plane = FirstJobPlane(pdev); plane < kPlaneCount; ++plane)
      temp[plane] = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
    PlaneBandDescriptor descriptor;
    SetPlaneBandDescriptor(&descriptor, pdev->RasterWidth, static_cast<ULONG>(lines), rowBytes,
                           color ? kBandPlanesColor : kBandPlanesBlack, true, temp);
    BITMAPINFOHEADER header;
    SetBandSourceHeader(&header, source.Width, lines, source.Stride);
    const RECTL sourceRect = {0, 0, across < source.Width ? across : source.Width, lines};
    const RECTL destination = {offsetX, 0, offsetX + across, lines};
    result = ConvertThroughColorModule(pdev, source.Bits, &header, &sourceRect, &destination, &descriptor,
                                       &destination);
  }
  const DWORD ink = result & (COLOR_INK_CYAN | COLOR_INK_MAGENTA | COLOR_INK_YELLOW | COLOR_INK_BLACK);
  pdev->InkFlags |= ink;

  // Each line into the four rows of its block; full blocks go.
  const DWORD bpl = pdev->BytesPerLine;
  const LONG rasterWidth = static_cast<LONG>(pdev->RasterWidth);
  bool writeFailed = false;
  for (LONG y = 0; y < lines; ++y) {
    for (int plane = FirstJobPlane(pdev); plane < kPlaneCount; ++plane) {
      PlaneBlockBuffer& block = pdev->PlaneBlockBuffer[plane];
      if (!block.Base || !temp[plane] || !(ink & (COLOR_INK_CYAN << plane))) continue;
      UnpackTwoBitRun(temp[plane] + static_cast<SIZE_T>(y) * rowBytes, offsetX, rasterWidth, block.WritePointer,
                      block.WritePointer + bpl);
    }
    AdvanceJobBlocks(pdev, kRowsPerLine);
    pdev->BlockFill += kRowsPerLine;
    if (pdev->BlockFill >= blockRows) {
      if (!WriteJobBlocks(pdev)) {
        writeFailed = true;
        break;
      }
      pdev->BlockFill = 0;
    }
  }
  pdev->TwoBitBandLines += static_cast<DWORD>(lines);

  for (BYTE* plane : temp)
    if (plane) GlobalFree(plane);
  ReleaseBandSource(pdev, &source);
  if (writeFailed || result == 0) return FALSE;
  if (endsPage) return EndPageOutput(pdev);
  return TRUE;
}
