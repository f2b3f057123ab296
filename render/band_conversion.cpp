// The conversion of a finished band in BandingMode: the PJL job header and
// the page start at their places, then the band's lines through the colour
// module into one-bit blocks of 256 lines per plane, with the halftone
// screens' phase carried on from band to band.
#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/band_output.h"
#include "render/band_road.h"
#include "render/planes/bitmap_transforms.h"
#include "render/halftone_screens.h"
#include "render/page_layout.h"
#include "render/pjl.h"
#include "render/planes/plane_band.h"
#include "render/render_pdev.h"
#include "render/sheet_output.h"
#include "render/spool_records.h"

static_assert(sizeof(HalftoneScreenSet) == sizeof(HALFTONE_SCREEN_SET));
static_assert(sizeof(PlaneScreen) == sizeof(PLANE_SCREEN));

namespace {

// The colour module's conversion of one chunk of source rows into the block
// buffers. 0 when the module failed.
DWORD ConvertChunk(RenderPdev* pdev, const BYTE* bits, const BITMAPINFOHEADER* header, const RECTL* source,
                   const RECTL* destination, DWORD rows, const HALFTONE_SCREEN_SET* screens) {
  ColorModuleBlock& modules = pdev->ColorModules;
  const bool color = IsColorJob(pdev);
  BYTE* planes[kPlaneCount];
  for (int i = 0; i < kPlaneCount; ++i) planes[i] = pdev->PlaneBlockBuffer[i].WritePointer;
  PlaneBandDescriptor descriptor;
  SetPlaneBandDescriptor(&descriptor, pdev->RasterWidth, rows, pdev->BytesPerLine,
                         color ? kBandPlanesColor : kBandPlanesBlack, false, planes);
  if (color) {
    if (modules.SuperColorModule && modules.TranslateStretchRGBBitmapToBinarySC)
      return modules.TranslateStretchRGBBitmapToBinarySC(modules.TransformA, bits, header, source, destination,
                                                         &descriptor, destination, screens, 0,
                                                         modules.SuperColorModule);
    if (!modules.TranslateStretchRGBBitmapToBinary) return 0;
    return modules.TranslateStretchRGBBitmapToBinary(modules.TransformA, bits, header, source, destination,
                                                     &descriptor, destination, screens, 0);
  }
  if (!modules.TranslateStretchRGBBitmapToGrayBinary) return 0;
  return modules.TranslateStretchRGBBitmapToGrayBinary(modules.TransformA, bits, header, source, destination,
                                                       &descriptor, destination, screens, 0);
}

}  // namespace

BOOL ConvertOneBitBand(SURFOBJ* band) {
  RenderPdev* pdev = PdevOf(band);
  if (!pdev) return FALSE;
  // A page drawn before the colour transforms arrived is converted with the
  // colour module's own separation (a null transform), so that every page
  // of the job is whole.

  // The band's lines; the band that reaches the page's end has only the
  // lines up to it.
  bool endsPage = false;
  LONG lines = BandLines(pdev, &endsPage);

  // The source: the band's lines turned into raster order for a turned
  // or rotated page, else the band's own bits, rows top-down. The source is
  // never read beyond its rows and columns.
  const BYTE* bits = static_cast<const BYTE*>(band->pvScan0);
  LONG_PTR stride = band->lDelta;
  LONG sourceWidth = band->sizlBitmap.cx;
  DWORD sourceRowsLeft = band->sizlBitmap.cy > 0 ? static_cast<DWORD>(band->sizlBitmap.cy) : 0;
  if (!bits || stride <= 0) return FALSE;
  BYTE* turned = nullptr;
  if (lines > 0 && GetRotationKind(pdev) != kRotationNone) {
    const RECTL region =
        pdev->PageRotated ? RECTL{0, 0, lines, pdev->SheetHeight} : RECTL{0, 0, pdev->SheetWidth, lines};
    LONG turnedStride = 0;
    turned = RotateSurfaceForPage(pdev, band, &region, &turnedStride);
    // A turned page whose band cannot be turned would print scrambled.
    if (!turned || turnedStride <= 0) return FALSE;
    bits = turned;
    stride = turnedStride;
    sourceWidth = turnedStride / 3;
    sourceRowsLeft = static_cast<DWORD>(lines);
  }

  // Width across the raster and the device scaling.
  LONG across = pdev->PageRotated ? pdev->SheetHeight : pdev->SheetWidth;
  LONG destWidth = across;
  LONG offsetX = pdev->PageOffsetX, offsetY = pdev->PageOffsetY;
  bool doubled = false;
  const LineMode lineMode = RasterLineMode(pdev);
  if (lineMode == LineMode::Doubled600) {
    lines *= 2;
    offsetY *= 2;
    doubled = true;
  } else if (lineMode == LineMode::Doubled300) {
    lines *= 2;
    offsetY *= 2;
    offsetX *= 2;
    destWidth *= 2;
    doubled = true;
  }
  if (offsetY < 0) offsetY = 0;

  HalftoneScreenSet* set = &pdev->HalftoneScreenSet[IsColorJob(pdev) ? kScreenSetColorGraphics : kScreenSetMonoGraphics];
  const auto* screens = reinterpret_cast<const HALFTONE_SCREEN_SET*>(set);
  const DWORD blockLines = pdev->BlockLines ? pdev->BlockLines : kBlockLines;

  // The blank lines above the page: whole white blocks, then the first
  // block starts as far in as the rest.
  if (pdev->BandProgress == 0) {
    pdev->BlockFill = blockLines;
    for (LONG blank = offsetY; blank >= static_cast<LONG>(blockLines); blank -= static_cast<LONG>(blockLines)) {
      if (!WriteJobBlocks(pdev)) {
        if (turned && turned != pdev->ScratchBuffer) GlobalFree(turned);
        return FALSE;
      }
    }
    pdev->BlockFill = static_cast<DWORD>(offsetY) % blockLines;
    AdvanceJobBlocks(pdev, pdev->BlockFill);
    SetScreenPhase(set, offsetX, offsetY);
  }

  // Chunks that fill the current block at most.
  BOOL result = TRUE;
  bool writeFailed = false;
  DWORD left = static_cast<DWORD>(lines);
  while (left > 0) {
    const DWORD chunk = blockLines - pdev->BlockFill < left ? blockLines - pdev->BlockFill : left;
    DWORD sourceRows = doubled ? chunk / 2 : chunk;
    if (sourceRows > sourceRowsLeft) sourceRows = sourceRowsLeft;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = sourceWidth;
    header.biHeight = -static_cast<LONG>(sourceRows);
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = COLOR_SOURCE_SURFACE;
    header.biSizeImage = static_cast<DWORD>(sourceRows * stride);
    RECTL source = {0, 0, across < sourceWidth ? across : sourceWidth, static_cast<LONG>(sourceRows)};
    RECTL destination = {offsetX, 0, offsetX + destWidth, static_cast<LONG>(chunk)};
    // A chunk that fails fails the band, whatever the later chunks answer.
    if (sourceRows > 0 && ConvertChunk(pdev, bits, &header, &source, &destination, chunk, screens) == 0)
      result = FALSE;
    sourceRowsLeft -= sourceRows;

    AdvanceScreenPhaseY(set, chunk);
    pdev->BlockFill += chunk;
    AdvanceJobBlocks(pdev, chunk);
    bits += sourceRows * stride;
    left -= chunk;
    if (pdev->BlockFill >= blockLines) {
      if (!WriteJobBlocks(pdev)) {
        writeFailed = true;
        break;
      }
      pdev->BlockFill = 0;
    }
  }

  // The turned copy, unless it is the record's scratch buffer.
  if (turned && turned != pdev->ScratchBuffer) GlobalFree(turned);
  if (writeFailed) return FALSE;

  if (endsPage) return EndPageOutput(pdev);
  return result;
}

BOOL ConvertBand(SURFOBJ* band, BOOL flushSheet) {
  RenderPdev* pdev = PdevOf(band);
  if (!pdev) return FALSE;
  if (pdev->JobFlags & kJobWriteError) return FALSE;

  // N-up pages are composed into the sheet before anything is sent; the
  // sheet goes out once the last band of its last page is composed, or when
  // a partial sheet is flushed.
  const bool twoBit = (pdev->RasterModeFlags & kRasterTwoBit) != 0;
  BOOL sheetDue = TRUE;
  if (pdev->NupFlags && !flushSheet) {
    sheetDue = FALSE;
    if (!ComposeNupBand(band, twoBit, &sheetDue)) return FALSE;
    if (!sheetDue) return TRUE;
  }

  // The job header before the first page's raster, the page start with
  // the page's first band.
  DWORD headerJustNow = 0;
  if (pdev->JobFlags & kJobHeaderPending) {
    if (pdev->PageCounter == 0) {
      if (!WritePjlJobHeader(pdev) || (pdev->JobFlags & kJobWriteError)) return FALSE;
      pdev->JobFlags |= kJobHeaderSent;
      headerJustNow = 1;
    }
    pdev->JobFlags &= ~kJobHeaderPending;
  }
  if ((pdev->BandProgress == 0 || pdev->NupFlags) && !StartPageOutput(pdev, headerJustNow)) return FALSE;

  if (pdev->NupFlags) return OutputNupSheet(pdev);
  if (twoBit) return ConvertTwoBitBand(band);
  return ConvertOneBitBand(band);
}
