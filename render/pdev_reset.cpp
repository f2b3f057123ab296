// DrvResetPDEV: a ResetDC in the middle of a job hands the job's state from
// the old device record to the new one.
#include <string.h>

#include "platform/base/memory.h"
#include "render/brushes.h"
#include "render/ddi_entries.h"
#include "render/halftone_screens.h"
#include "render/page_layout.h"
#include "render/pdev_lifecycle.h"
#include "render/render_pdev.h"
#include "render/sheet_output.h"
#include "render/spool_buffer.h"

namespace {

// Paper, source, duplex and media type of the two DEVMODEs.
bool SamePaperSettings(const RenderPdev* a, const RenderPdev* b, bool comparePaper) {
  const DEVMODEW& x = a->DevMode.Public;
  // A booklet passes comparePaper as false, which takes dmPaperSize out of the test; source,
  // duplex and media type must match in both cases.
  const DEVMODEW& y = b->DevMode.Public;
  return (!comparePaper || x.dmPaperSize == y.dmPaperSize) && x.dmDefaultSource == y.dmDefaultSource &&
         x.dmDuplex == y.dmDuplex && a->DevMode.Private.MediaType == b->DevMode.Private.MediaType;
}

// The running N-up sheet can go on in the new record: the same paper
// settings and grid, and planes of the same kind and size.
bool SheetContinues(const RenderPdev* oldPdev, const RenderPdev* newPdev) {
  const PrivateDevMode& a = oldPdev->DevMode.Private;
  const PrivateDevMode& b = newPdev->DevMode.Private;
  // The booklet exception means that a change from A4 (code 9) to A3 (code 8) alone does not end
  // the running sheet.
  const bool booklet = a.LayoutMode == LAYOUT_MODE_BOOKLET;
  // HandOverJob moves the plane buffers without converting them, so whatever fixes their layout
  // has to agree: line bytes, resolution, raster mode, colour and banding. With one difference the
  // new record would read the old bits in the wrong layout, so the sheet is output from the old
  // record instead.
  return SamePaperSettings(oldPdev, newPdev, !booklet) && a.NupRows == b.NupRows && a.NupColumns == b.NupColumns &&
         oldPdev->DevMode.Public.dmPrintQuality == newPdev->DevMode.Public.dmPrintQuality &&
         oldPdev->Resolution == newPdev->Resolution && oldPdev->RasterModeFlags == newPdev->RasterModeFlags &&
         a.ColorOn == b.ColorOn && IsBandingMode(oldPdev) == IsBandingMode(newPdev) &&
         oldPdev->BytesPerLine == newPdev->BytesPerLine;
}

// Moves a kept text into a new block of its length.
void MoveJobText(JobText& from, JobText& to) {
  // The target's own block is freed and the struct cleared first, so a failed copy leaves an empty
  // text instead of a stale pointer. The two arguments must be different objects, or the source
  // would be freed here before it is read.
  if (to.Text) GlobalFree(to.Text);
  to = JobText{};
  if (from.Text) {
    BYTE* copy = DuplicateBlock(from.Text, from.Length);
    if (copy) {
      to.Text = copy;
      to.Length = from.Length;
    }
    // The source goes even when the copy failed: the text is then lost, but the job continues and
    // neither record points to the freed block.
    GlobalFree(from.Text);
  }
  from = JobText{};
}

// Clears the source after the move, so that the two records do not both hold one handle or entry.
// A null source leaves the target's own value in place.
template <typename T>
void MoveEntry(T& from, T& to) {
  if (from) to = from;
  from = nullptr;
}

// The module, its entry points and its transforms belong together and leave the old record as one
// unit. The colour blobs are copied instead, and the old record keeps its own.
void MoveColorModules(RenderPdev* oldPdev, RenderPdev* newPdev) {
  ColorModuleBlock& a = oldPdev->ColorModules;
  ColorModuleBlock& b = newPdev->ColorModules;
  // Without a module in the old record nothing is moved, the density curve and blobs included, and
  // the new record keeps what it has.
  if (!a.ColorModule) return;
  MoveEntry(a.ColorModule, b.ColorModule);
  MoveEntry(a.CopyColorTransformMToH, b.CopyColorTransformMToH);
  MoveEntry(a.FreeColorTransform, b.FreeColorTransform);
  MoveEntry(a.TranslateColors, b.TranslateColors);
  MoveEntry(a.TranslateRGBBitmapToBinary, b.TranslateRGBBitmapToBinary);
  MoveEntry(a.TranslateRGBBitmapBits, b.TranslateRGBBitmapBits);
  MoveEntry(a.TranslateStretchRGBBitmapToBinary, b.TranslateStretchRGBBitmapToBinary);
  MoveEntry(a.TranslateStretchRGBBitmapToGrayBinary, b.TranslateStretchRGBBitmapToGrayBinary);
  MoveEntry(a.TranslateRGBBitmapBitsToCMYK, b.TranslateRGBBitmapBitsToCMYK);
  // Unlike the entries, the transforms are assigned even when they are null, so a transform of the
  // new record's own does not stay beside the module that was moved in.
  b.TransformA = a.TransformA;
  b.TransformB = a.TransformB;
  a.TransformA = nullptr;
  a.TransformB = nullptr;
  MoveEntry(a.SuperColorModule, b.SuperColorModule);
  MoveEntry(a.TranslateRGBBitmapToBinarySC, b.TranslateRGBBitmapToBinarySC);
  MoveEntry(a.TranslateRGBBitmapBitsSC, b.TranslateRGBBitmapBitsSC);
  MoveEntry(a.TranslateStretchRGBBitmapToBinarySC, b.TranslateStretchRGBBitmapToBinarySC);
  memcpy(b.DensityCurve, a.DensityCurve, sizeof b.DensityCurve);
  b.ColorDataMode = a.ColorDataMode;
  // A separate first pass empties the target slots, so a slot that is empty in the old record ends
  // up empty here too.
  for (int i = 0; i < kColorBlobCount; ++i) ReleaseColorBlob(b, i);
  for (int i = 0; i < kColorBlobCount; ++i) {
    if (!a.ColorBlobs[i]) continue;
    // Slots sharing a block in the old record share its copy.
    int shared = 0;
    while (shared < i && a.ColorBlobs[shared] != a.ColorBlobs[i]) ++shared;
    // When slots 0 and 2 hold one block, slot 2 stops at shared = 0 and takes the copy already
    // made for slot 0. Without an earlier match shared reaches i and the block is duplicated.
    b.ColorBlobs[i] = shared < i ? b.ColorBlobs[shared] : DuplicateBlock(a.ColorBlobs[i], a.ColorBlobSizes[i]);
    // A failed copy leaves the slot null, and the size is then not taken over.
    if (b.ColorBlobs[i]) b.ColorBlobSizes[i] = a.ColorBlobSizes[i];
  }
}

// Builds the new record's graphics and image sets of one kind from the old
// ones (a plain copy).
void CopyScreenSets(RenderPdev* oldPdev, RenderPdev* newPdev, int graphics, int image) {
  const bool twoBit = (newPdev->RasterModeFlags & kRasterTwoBit) != 0;
  for (int index : {graphics, image}) {
    HalftoneScreenSet* target = &newPdev->HalftoneScreenSet[index];
    const HalftoneScreenSet* source = &oldPdev->HalftoneScreenSet[index];
    // The target's old screens are released before the rebuild; the source belongs to the other
    // record and stays readable.
    FreeScreenSet(target);
    if (twoBit)
      BuildScreenSet2Bit(newPdev, source, target, nullptr, 0, 0, 0);
    else
      BuildScreenSet(target, source, nullptr, 0, 0, 0);
  }
}

void HandOverScreens(RenderPdev* oldPdev, RenderPdev* newPdev) {
  // Screens of one raster format only fit a record of the same format.
  const bool sameFormat =
      (oldPdev->RasterModeFlags & kRasterTwoBit) == (newPdev->RasterModeFlags & kRasterTwoBit);
  if (ScreenSetHasAllPlanes(&oldPdev->HalftoneScreenSet[kScreenSetColorGraphics])) {
    if (sameFormat) CopyScreenSets(oldPdev, newPdev, kScreenSetColorGraphics, kScreenSetColorImage);
    // The repeat is taken over even when the raster formats differ and the screens themselves are
    // not copied.
    newPdev->ColorScreenRepeat = oldPdev->ColorScreenRepeat;
  }
  // A monochrome set uses the black plane only: it counts as built when the
  // planes it has are built.
  if (ScreenSetIsBuilt(&oldPdev->HalftoneScreenSet[kScreenSetMonoGraphics])) {
    if (sameFormat) CopyScreenSets(oldPdev, newPdev, kScreenSetMonoGraphics, kScreenSetMonoImage);
    newPdev->MonoScreenRepeat = oldPdev->MonoScreenRepeat;
  }
}

// The library handle travels with the entry points that lead into it. The old record is left
// without the handle, so its release cannot unload code the new record still calls.
void MoveJbig(RenderPdev* oldPdev, RenderPdev* newPdev) {
  JbigState& a = oldPdev->Jbig;
  JbigState& b = newPdev->Jbig;
  MoveEntry(a.Library, b.Library);
  MoveEntry(a.InitEncode, b.InitEncode);
  MoveEntry(a.DoEncode, b.DoEncode);
  MoveEntry(a.EndEncode, b.EndEncode);
}

// The job of the old record moves to the new one. FALSE when the partial
// sheet or the flush of the output fails.
BOOL HandOverJob(RenderPdev* oldPdev, RenderPdev* newPdev) {
  PrivateDevMode& oldPriv = oldPdev->DevMode.Private;
  PrivateDevMode& newPriv = newPdev->DevMode.Private;
  // The pointers are compared first because both records may hold the same block, which must
  // survive as the job's name. Clearing the old pointer below leaves the block with one owner.
  if (newPdev->DocumentName && newPdev->DocumentName != oldPdev->DocumentName) GlobalFree(newPdev->DocumentName);
  newPdev->DocumentName = oldPdev->DocumentName;
  oldPdev->DocumentName = nullptr;
  // A page count together with N-up flags means that a sheet is partly filled. It either goes on
  // in the new record or is output now, before the old buffers are given up.
  if (oldPdev->SheetPageCount && oldPdev->NupFlags) {
    if (SheetContinues(oldPdev, newPdev)) {
      newPdev->SheetPageCount = oldPdev->SheetPageCount;
      // Both records are marked, so each side can tell that the planes changed hands.
      oldPdev->JobFlags |= kJobPlanesHandedOver;
      newPdev->JobFlags |= kJobPlanesHandedOver;
      for (int i = 0; i < kPlaneCount; ++i) {
        // The new record's own plane is freed unless it is the same block, and the old pointer is
        // cleared afterwards so that the two records do not both free it.
        if (newPdev->PlaneBuffers[i] && newPdev->PlaneBuffers[i] != oldPdev->PlaneBuffers[i])
          GlobalFree(newPdev->PlaneBuffers[i]);
        newPdev->PlaneBuffers[i] = oldPdev->PlaneBuffers[i];
        newPdev->PlaneInkedRows[i] = oldPdev->PlaneInkedRows[i];
        oldPdev->PlaneBuffers[i] = nullptr;
        oldPdev->PlaneInkedRows[i] = InkedRows{0, 0};
      }
      newPdev->SheetPixelsX = oldPdev->SheetPixelsX;
      newPdev->SheetPixelsY = oldPdev->SheetPixelsY;
      newPdev->CellOriginX = oldPdev->CellOriginX;
      newPdev->CellOriginY = oldPdev->CellOriginY;
      newPdev->PageOffsetX = oldPdev->PageOffsetX;
      newPdev->PageOffsetY = oldPdev->PageOffsetY;
      newPdev->RasterWidthDots = oldPdev->RasterWidthDots;
      newPdev->PageLines = oldPdev->PageLines;
      newPdev->InkFlags = oldPdev->InkFlags;
      newPdev->RemoveCmyUnderK = oldPdev->RemoveCmyUnderK;
    } else {
      // A banding record holds its picture in the locked band surface, the other kind in the plane
      // buffers, hence the two output calls. A failure ends the reset before the spool is flushed.
      BOOL emitted = IsBandingMode(oldPdev) ? ConvertBand(oldPdev->LockedBandSurface, TRUE)
                                            : (OutputPlanePage(oldPdev) != 0);
      if (!emitted) return FALSE;
    }
  }
  if (oldPdev->NupFlags) {
    newPriv.LandscapeRotate = oldPriv.LandscapeRotate;
    newPriv.PortDirect = oldPriv.PortDirect;
    newPriv.NupOrder = oldPriv.NupOrder;
    // Read after the output call above, so a count changed by that call is what the new record
    // receives.
    newPdev->SheetPageCount = oldPdev->SheetPageCount;
    newPdev->SheetBindingEdge = oldPdev->SheetBindingEdge;
    newPdev->SheetOrientation = oldPdev->SheetOrientation;
    newPdev->CellTurnCode = oldPdev->CellTurnCode;
    newPdev->NupOrderCode = oldPdev->NupOrderCode;
    newPdev->NupOrderCodeBack = oldPdev->NupOrderCodeBack;
    // Called last in this block, when the copied rotation, binding edge and sheet orientation are
    // in place.
    GetBindingMargin(newPdev);
  }
  // The new DEVMODE decides whether N-up is on, but the first page's orientation belongs to the
  // job: if the old record has kNupFirstLandscape and the new one does not, the new one gains it.
  // With N-up off no flag survives.
  if (!(newPdev->NupFlags & kNupOn))
    newPdev->NupFlags = 0;
  else
    newPdev->NupFlags = (newPdev->NupFlags & ~kNupFirstLandscape) | (oldPdev->NupFlags & kNupFirstLandscape);
  // The paper code counts here even for a booklet, so a booklet sheet can continue above and still
  // be marked as changed below.
  if (SamePaperSettings(oldPdev, newPdev, true)) {
    newPdev->DuplexSide = oldPdev->DuplexSide;
    newPriv.PageTurn = oldPriv.PageTurn;
  } else {
    // With other paper settings the next page cannot be the back of the last one, so both records
    // restart at side 0.
    oldPdev->JobFlags |= kJobPageSettingsChanged;
    newPdev->JobFlags |= kJobPageSettingsChanged;
    oldPdev->DuplexSide = 0;
    newPdev->DuplexSide = 0;
  }
  // The waiting bytes must leave before the buffer is freed. A failure returns with the buffer
  // still in the old record.
  if (!FlushSpool(oldPdev)) return FALSE;
  FreeSpoolBuffer(oldPdev);
  FreePlaneBlockBuffers(oldPdev);
  // WritePjlPageSettings sends the manual duplex lines at page count 0; carrying the counter over
  // keeps them from being sent again in the middle of the job.
  newPdev->PageCounter = oldPdev->PageCounter;
  newPdev->JobId = oldPdev->JobId;
  MoveColorModules(oldPdev, newPdev);
  HandOverScreens(oldPdev, newPdev);
  MoveJbig(oldPdev, newPdev);
  newPdev->TwoBitLevelCount = oldPdev->TwoBitLevelCount;
  for (int i = 0; i < kJobInfoTextCount; ++i) MoveJobText(oldPdev->JobInfoTexts[i], newPdev->JobInfoTexts[i]);
  MoveJobText(oldPdev->JobInfoCommand, newPdev->JobInfoCommand);
  newPdev->Division = oldPdev->Division;
  newPdev->PageEmpty = oldPdev->PageEmpty;
  newPdev->CellTurn = oldPdev->CellTurn;
  // From the old flags just the started and header-sent states cross here; the remaining old flags
  // stay behind.
  newPdev->JobFlags |= kJobTakenOver | (oldPdev->JobFlags & (kJobDocumentStarted | kJobHeaderSent));
  // The cache object is created when the new record has none, then the cells of both caches are
  // freed, so brushes are realised again under the new settings.
  if (!newPdev->BrushCellCache) newPdev->BrushCellCache = CreateBrushCellCache();
  FreeBrushCells(newPdev->BrushCellCache);
  FreeBrushCells(oldPdev->BrushCellCache);
  newPdev->CustomSizeUnit = oldPdev->CustomSizeUnit;
  return TRUE;
}

}  // namespace

// A null record fails, and a reset onto the same record succeeds without work, since a handover to
// itself would free and clear its own job state. Before the document has started there is no job
// to move, and just the brush flags may cross.
BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  RenderPdev* oldPdev = PdevOf(dhpdevOld);
  RenderPdev* newPdev = PdevOf(dhpdevNew);
  if (!oldPdev || !newPdev) return FALSE;
  if (oldPdev == newPdev) return TRUE;
  if ((oldPdev->JobFlags & kJobDocumentStarted) && !HandOverJob(oldPdev, newPdev)) return FALSE;
  PrivateDevMode& oldPriv = oldPdev->DevMode.Private;
  PrivateDevMode& newPriv = newPdev->DevMode.Private;
  // The new record keeps its own brush flags when they carry BRUSH_FLAG_KEEP; otherwise it
  // inherits the job's.
  if (!(newPriv.BrushFlags & BRUSH_FLAG_KEEP)) newPriv.BrushFlags = oldPriv.BrushFlags;
  if (oldPdev->JobFlags & kJobHeaderSent) {
    // The duplex state of the job: DEVMODE bytes 320 to 335, from
    // ManualDuplexPageCount to ManualDuplex.
    constexpr size_t kDuplexStateOffset = 320;
    constexpr size_t kDuplexStateBytes = 16;
    // A field added before ManualDuplexPageCount stops the build here. The assertion covers the
    // start, not the length, so the fields up to ManualDuplex must stay together in 16 bytes.
    static_assert(kPublicDevModeSize + offsetof(PrivateDevMode, ManualDuplexPageCount) == kDuplexStateOffset);
    memcpy(reinterpret_cast<BYTE*>(&newPdev->DevMode) + kDuplexStateOffset,
           reinterpret_cast<const BYTE*>(&oldPdev->DevMode) + kDuplexStateOffset, kDuplexStateBytes);
  }
  return TRUE;
}
