// The document and page entry points of the rendering plug-in: DrvStartDoc,
// DrvStartPage, DrvSendPage and DrvEndDoc, with their BandingMode side (the
// buffers and modules of a job, the page's end and the PJL trailer).
#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/band_road.h"
#include "render/brushes.h"
#include "render/color_modules.h"
#include "render/ddi_entries.h"
#include "render/page_layout.h"
#include "render/pjl.h"
#include "render/render_pdev.h"
#include "render/sheet_output.h"
#include "render/spool_buffer.h"
#include "render/spool_records.h"

namespace {

// A zero-terminated copy of a document name (GlobalAlloc); null without
// memory.
WCHAR* CopyDocumentName(const WCHAR* name) {
  SIZE_T chars = 0;
  while (name[chars]) ++chars;
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (chars + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  for (SIZE_T i = 0; i < chars; ++i) copy[i] = name[i];
  return copy;
}

void FreeDocumentName(RenderPdev* pdev) {
  if (pdev->DocumentName) GlobalFree(pdev->DocumentName);
  pdev->DocumentName = nullptr;
}

// The block buffers of the job: cyan, magenta and yellow for a colour job,
// then black, each (BlockLines + 1) lines, zero-filled. PlaneMode needs them
// only for raw output or two bits per pixel (all four, twice the size with
// two bits per pixel); JBIG output of one-bit planes sends the planes
// themselves.
bool AllocateBlockBuffers(RenderPdev* pdev) {
  const DWORD size = (pdev->BlockLines + 1) * pdev->BytesPerLine;
  if (IsBandingMode(pdev)) return AllocatePlaneBlockBuffers(pdev, IsColorJob(pdev) ? TRUE : FALSE, size) != FALSE;
  const bool twoBit = (pdev->RasterModeFlags & kRasterTwoBit) != 0;
  if (pdev->DrvComp != 0 && !twoBit) return true;
  return AllocatePlaneBlockBuffers(pdev, TRUE, twoBit ? size * 2 : size) != FALSE;
}

// Encoders that a failed or cancelled page left open are closed before
// their library goes; what they still deliver is not part of the job.
void CloseOpenEncoders(RenderPdev* pdev) {
  JbigState& jbig = pdev->Jbig;
  const DWORD flags = pdev->JobFlags;
  pdev->JobFlags |= kJobWriteError;
  for (DWORD plane = 0; plane < static_cast<DWORD>(kPlaneCount); ++plane) {
    if (!jbig.Encoders[plane]) continue;
    jbig.CurrentPlane = plane;
    if (jbig.EndEncode) jbig.EndEncode(jbig.Encoders[plane], 1);
    jbig.Encoders[plane] = nullptr;
  }
  pdev->JobFlags = flags;
}

// Everything a job holds: the document name, the buffers and the modules
// with their transforms. The brush colours converted with those transforms
// go with them, so that a next document never draws with the old colours.
void ReleaseJob(RenderPdev* pdev) {
  CloseOpenEncoders(pdev);
  FreeDocumentName(pdev);
  FreeSpoolBuffer(pdev);
  FreePlaneBlockBuffers(pdev);
  UnloadJbigLibrary(pdev);
  if (pdev->ColorModules.ColorModule) UnloadColorModule(pdev);
  DiscardBrushColors(pdev);
}

BOOL StartDocument(RenderPdev* pdev, LPWSTR docName) {
  pdev->JobFlags |= kJobDocumentStarted | kJobHeaderPending;
  bool ok = true;
  // A job taken over at a ResetDC keeps its counters and name; a new one
  // starts clean, its output free of the last job's write error.
  if (!(pdev->JobFlags & kJobTakenOver)) {
    pdev->PageCounter = 0;
    pdev->SheetPageCount = 0;
    pdev->JobFlags &= ~kJobWriteError;
    FreeDocumentName(pdev);
    if (docName) {
      pdev->DocumentName = CopyDocumentName(docName);
      ok = pdev->DocumentName != nullptr;
    }
  }
  if (ok) {
    FreeSpoolBuffer(pdev);
    ok = AllocateSpoolBuffer(pdev) != FALSE;
  }
  // 5, 6.
  ok = ok && AllocateBlockBuffers(pdev);
  ok = ok && LoadOutsideModules(pdev);
  if (ok) return TRUE;
  ReleaseJob(pdev);
  pdev->JobFlags &= ~(kJobDocumentStarted | kJobHeaderPending);
  return FALSE;
}

BOOL BandSendPage(RenderPdev* pdev) {
  const PrivateDevMode& p = pdev->DevMode.Private;
  // A sheet that is not full takes the next page first.
  if (pdev->NupFlags && pdev->SheetPageCount < static_cast<DWORD>(p.NupRows * p.NupColumns)) return TRUE;
  if (pdev->JobFlags & kJobWriteError) return FALSE;
  // The page's bands have all been converted once DrvNextBand ended the
  // page; only a page the engine left before its last band has a band to
  // end here, so that no page is ended twice.
  if (pdev->DevMode.Public.dmDuplex != DMDUP_SIMPLEX && pdev->DuplexSide == 0) SetSideAndTurn(pdev);
  SURFOBJ* band = pdev->LockedBandSurface;
  if (!band) return FALSE;
  if (!PageBandsDone(pdev)) EndBand(band);
  if (pdev->JobFlags & kJobWriteError) return FALSE;
  RECTL whole = {0, 0, band->sizlBitmap.cx, band->sizlBitmap.cy};
  BOOL white = pdev->NupFlags ? WhiteFillRect(band, &whole, 0xFFFFFF) : EngEraseSurface(band, &whole, 0xFFFFFF);
  if (!white) return FALSE;
  if (!FlushSpool(pdev)) {
    pdev->JobFlags |= kJobWriteError;
    return FALSE;
  }
  pdev->DevMode.Public.dmYResolution = pdev->Resolution;
  pdev->SheetPageCount = 0;
  return TRUE;
}

BOOL BandEndDoc(RenderPdev* pdev) {
  BOOL result = TRUE;
  // After a failed write nothing more is written; the job is released all
  // the same.
  if (pdev->JobFlags & kJobWriteError) result = FALSE;
  // A partial N-up sheet.
  if (result && pdev->SheetPageCount && pdev->NupFlags) {
    if (!pdev->LockedBandSurface || !ConvertBand(pdev->LockedBandSurface, TRUE)) result = FALSE;
    if (result && !FlushSpool(pdev)) {
      pdev->JobFlags |= kJobWriteError;
      result = FALSE;
    }
  }
  if (result && (pdev->JobFlags & kJobHeaderSent)) {
    WritePjlJobTrailer(pdev);
    if (!FlushSpool(pdev)) pdev->JobFlags |= kJobWriteError;
    if (pdev->JobFlags & kJobWriteError) result = FALSE;
  }
  ReleaseJob(pdev);
  pdev->JobFlags &= ~(kJobDocumentStarted | kJobHeaderSent | kJobTakenOver);
  return result;
}

// PlaneMode: the page's start, its place on the sheet; the drawing hooks
// then draw straight into the planes.
BOOL PlaneStartPage(RenderPdev* pdev) {
  if (pdev->JobFlags & kJobWriteError) return FALSE;
  if (pdev->PageCounter == 0) {
    if (!(pdev->JobFlags & kJobHeaderSent)) {
      if (pdev->NupFlags && pdev->DevMode.Public.dmOrientation == DMORIENT_LANDSCAPE)
        pdev->NupFlags |= kNupFirstLandscape;
      pdev->JobFlags |= kJobHeaderSent;
    }
    if (pdev->DevMode.Private.DuplexActive) SetSideAndTurn(pdev);
  }
  // The side of a page printed two-sided by the printer, before the page is
  // placed: the sheet's cell order is worked out from the turn the side
  // sets, as on the band road (left until the sheet went out, the first
  // sheet's pages took each other's cells).
  if (pdev->DevMode.Public.dmDuplex != DMDUP_SIMPLEX && pdev->DuplexSide == 0) SetSideAndTurn(pdev);
  PlacePageOnSheet(pdev);
  return TRUE;
}

// PlaneMode: a full sheet (or a page without N-up) goes out.
BOOL PlaneSendPage(RenderPdev* pdev, SURFOBJ* pso) {
  const PrivateDevMode& p = pdev->DevMode.Private;
  if (pdev->NupFlags) {
    if (pdev->SheetPageCount < static_cast<DWORD>(p.NupRows * p.NupColumns)) return TRUE;
    pdev->CellOriginX = pdev->PageOffsetX;
    pdev->CellOriginY = pdev->PageOffsetY;
  }
  if (pdev->JobFlags & kJobWriteError) return FALSE;
  if (pdev->DevMode.Public.dmDuplex != DMDUP_SIMPLEX && pdev->DuplexSide == 0) SetSideAndTurn(pdev);
  BOOL result;
  if (EngCheckAbort(pso)) {
    WriteAbortRecord(pdev);
    result = FALSE;
  } else {
    result = OutputPlanePage(pdev) ? TRUE : FALSE;
  }
  if (!FlushSpool(pdev)) {
    pdev->JobFlags |= kJobWriteError;
    return FALSE;
  }
  pdev->DevMode.Public.dmYResolution = pdev->Resolution;
  pdev->SheetPageCount = 0;
  pdev->RemoveCmyUnderK = 0;
  return result;
}

BOOL PlaneEndDoc(RenderPdev* pdev, SURFOBJ* pso) {
  BOOL result = TRUE;
  if (pdev->JobFlags & kJobWriteError) result = FALSE;
  // A partial N-up sheet.
  if (result && pdev->SheetPageCount && pdev->NupFlags) {
    if (EngCheckAbort(pso)) {
      WriteAbortRecord(pdev);
      result = FALSE;
    } else {
      result = OutputPlanePage(pdev) ? TRUE : FALSE;
      if (!FlushSpool(pdev)) {
        pdev->JobFlags |= kJobWriteError;
        result = FALSE;
      }
    }
    pdev->SheetPageCount = 0;
  }
  if (result && (pdev->JobFlags & kJobHeaderSent)) {
    WritePjlJobTrailer(pdev);
    if (!FlushSpool(pdev)) pdev->JobFlags |= kJobWriteError;
    if (pdev->JobFlags & kJobWriteError) result = FALSE;
  }
  ReleaseJob(pdev);
  pdev->JobFlags &= ~(kJobDocumentStarted | kJobHeaderSent | kJobTakenOver);
  return result;
}

}  // namespace

BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  RenderPdev* pdev = PdevOf(pso);
  if (!pdev) return FALSE;
  // The first job id of the device context is kept across ResetDC and later
  // documents.
  if (pdev->JobId == 0) pdev->JobId = dwJobId;
  return StartDocument(pdev, pwszDocName);
}

BOOL APIENTRY DrvStartPage(SURFOBJ* pso) {
  RenderPdev* pdev = PdevOf(pso);
  if (!pdev) return FALSE;
  if (!IsBandingMode(pdev)) return PlaneStartPage(pdev);
  // The page's start is the work of DrvStartBanding.
  return (pdev->JobFlags & kJobWriteError) ? FALSE : TRUE;
}

BOOL APIENTRY DrvSendPage(SURFOBJ* pso) {
  RenderPdev* pdev = PdevOf(pso);
  if (!pdev) return FALSE;
  return IsBandingMode(pdev) ? BandSendPage(pdev) : PlaneSendPage(pdev, pso);
}

BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG) {
  RenderPdev* pdev = PdevOf(pso);
  if (!pdev) return FALSE;
  return IsBandingMode(pdev) ? BandEndDoc(pdev) : PlaneEndDoc(pdev, pso);
}
