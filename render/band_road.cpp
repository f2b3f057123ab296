// DrvStartBanding and DrvNextBand: the page start of BandingMode and the walk
// of the band over the page, in the direction the page's turn asks for, with
// the end of each band in between.
#include "render/band_road.h"

#include "platform/gdi/engine.h"
#include "render/ddi_entries.h"
#include "render/page_layout.h"
#include "render/render_pdev.h"
#include "render/spool_records.h"

namespace {

// PageTurn bits that choose the banding direction.
constexpr WORD kTurnBottomUp = 0x1;  // upright page: bands run from the bottom up
constexpr WORD kTurnLeftToRight = 0x2;  // page across the raster: bands run from x = 0

WORD PageTurnOf(const RenderPdev* pdev) { return pdev->DevMode.Private.PageTurn; }

// Steps of 8 pixels, by arithmetic shift: a negative length gives a
// negative step, which the unsigned field then keeps as it is.
DWORD StepOf(LONG pixels) { return static_cast<DWORD>(pixels >> 3); }

}  // namespace

LONG BandingExtent(const RenderPdev* pdev) { return pdev->PageRotated ? pdev->PageWidth : pdev->PageHeight; }

BOOL PageBandsDone(const RenderPdev* pdev) {
  const LONG extent = BandingExtent(pdev);
  return extent >= 0 && pdev->BandProgress >= static_cast<DWORD>(extent >> 3);
}

BOOL EndBand(SURFOBJ* band) {
  RenderPdev* pdev = PdevOf(band);
  if (!pdev) return FALSE;
  if (EngCheckAbort(band)) {
    WriteAbortRecord(pdev);
    return FALSE;
  }
  if (pdev->BandStep == 0) return TRUE;
  return ConvertBand(band, FALSE);
}

BOOL APIENTRY DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
  RenderPdev* pdev = PdevOf(pso);
  if (!pdev || !pptl || !IsBandingMode(pdev)) return FALSE;
  // A job whose output failed prints nothing more.
  if (pdev->JobFlags & kJobWriteError) return FALSE;
  const DEVMODEW& dm = pdev->DevMode.Public;

  // The job's first page makes the trailer due.
  if (pdev->PageCounter == 0 && !(pdev->JobFlags & kJobHeaderSent)) {
    if (pdev->NupFlags && dm.dmOrientation == DMORIENT_LANDSCAPE) pdev->NupFlags |= kNupFirstLandscape;
    pdev->JobFlags |= kJobHeaderSent;
  }
  // The side of a two-sided page.
  if (dm.dmDuplex != DMDUP_SIMPLEX && pdev->DuplexSide == 0) SetSideAndTurn(pdev);
  // 3 to 6.
  PlacePageOnSheet(pdev);

  // The first band.
  pdev->BandProgress = 0;
  pdev->BandOriginX = pdev->BandOriginY = 0;
  const WORD turn = PageTurnOf(pdev);
  if (pdev->PageRotated) {
    if (!(turn & kTurnLeftToRight)) {
      // From the right end of the page to the left; this first pass is
      // drawn but not converted.
      pdev->BandOriginX = pdev->PageWidth - pdev->BandBitmapWidth;
      pdev->BandStep = 0;
    } else {
      pdev->BandStep = StepOf(pdev->BandBitmapWidth);
    }
  } else if (turn & kTurnBottomUp) {
    // From the bottom of the page up; the first pass is not converted.
    pdev->BandOriginY = pdev->PageHeight - pdev->BandBitmapHeight;
    pdev->BandStep = 0;
  } else {
    pdev->BandStep = StepOf(pdev->BandBitmapHeight);
  }
  // A band larger than the page starts at the page's edge.
  if (pdev->BandOriginX < 0) pdev->BandOriginX = 0;
  if (pdev->BandOriginY < 0) pdev->BandOriginY = 0;

  pptl->x = pdev->BandOriginX;
  pptl->y = pdev->BandOriginY;
  const DWORD pageSteps = StepOf(BandingExtent(pdev));
  if (pdev->BandStep > pageSteps) pdev->BandStep = pageSteps;
  return TRUE;
}

BOOL APIENTRY DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
  RenderPdev* pdev = PdevOf(pso);
  if (!pdev || !pptl || !IsBandingMode(pdev)) return FALSE;
  if (pdev->JobFlags & kJobWriteError) return FALSE;

  if (!EndBand(pdev->LockedBandSurface)) return FALSE;
  if (pdev->JobFlags & kJobWriteError) return FALSE;

  pdev->BandProgress += pdev->BandStep;

  // The next band along the banding direction.
  const WORD turn = PageTurnOf(pdev);
  const LONG extent = BandingExtent(pdev);
  LONG next;
  if (pdev->PageRotated) {
    if (pdev->BandStep != 0) {
      if (turn & kTurnLeftToRight)
        pdev->BandOriginX += pdev->BandBitmapWidth;
      else
        pdev->BandOriginX -= pdev->BandBitmapWidth;
      next = pdev->BandBitmapWidth;
    } else {
      next = extent - pdev->BandOriginX;
    }
  } else {
    if (pdev->BandStep != 0) {
      if (turn & kTurnBottomUp)
        pdev->BandOriginY -= pdev->BandBitmapHeight;
      else
        pdev->BandOriginY += pdev->BandBitmapHeight;
      next = pdev->BandBitmapHeight;
    } else {
      next = extent - pdev->BandOriginY;
    }
  }
  pdev->BandStep = StepOf(next);
  if (pdev->BandOriginX < 0) pdev->BandOriginX = 0;
  if (pdev->BandOriginY < 0) pdev->BandOriginY = 0;

  const DWORD pageSteps = StepOf(extent);
  if (pdev->BandProgress >= pageSteps) {
    pptl->x = pptl->y = -1;
    pdev->DevMode.Public.dmYResolution = pdev->Resolution;
    if (!FlushSpool(pdev)) {
      pdev->JobFlags |= kJobWriteError;
      return FALSE;
    }
  } else {
    pptl->x = pdev->BandOriginX;
    pptl->y = pdev->BandOriginY;
    if (pdev->BandProgress + pdev->BandStep >= pageSteps) pdev->BandStep = pageSteps - pdev->BandProgress;
  }

  // The band bitmap starts white again.
  SURFOBJ* band = pdev->LockedBandSurface;
  if (!band) return FALSE;
  RECTL whole = {0, 0, band->sizlBitmap.cx, band->sizlBitmap.cy};
  return EngEraseSurface(band, &whole, 0xFFFFFF);
}
