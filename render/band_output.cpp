/*
 * Supplies the steps by which a band becomes rows in the job's plane blocks. A caller takes the
 * line count from BandLines, gets readable pixels from PrepareBandSource, converts them through
 * the colour module, then advances the blocks and writes them out, and finally releases the
 * source. The state lies in RenderPdev, and IsColorJob alone picks the planes, the screen set and
 * the module's entry, so its answer must not change during a job.
 */
#include "render/band_output.h"

#include "platform/base/memory.h"
#include "render/band_road.h"
#include "render/planes/bitmap_transforms.h"
#include "render/halftone_screens.h"
#include "render/page_layout.h"
#include "render/render_pdev.h"
#include "render/spool_records.h"

// Loops run from this index up to kPlaneCount; black is the last plane and so belongs to both
// kinds of job.
int FirstJobPlane(const RenderPdev* pdev) { return IsColorJob(pdev) ? kPlaneCyan : kPlaneBlack; }

BOOL WriteJobBlocks(RenderPdev* pdev) { return WriteBlockPlanes(pdev, FirstJobPlane(pdev)); }

// WritePointer and ByteCount move by the same amount: 64 rows of 600 bytes add 38400 to both.
void AdvanceJobBlocks(RenderPdev* pdev, DWORD rows) {
  const DWORD bytes = rows * pdev->BytesPerLine;
  for (int plane = FirstJobPlane(pdev); plane < kPlaneCount; ++plane) {
    PlaneBlockBuffer& block = pdev->PlaneBlockBuffer[plane];
    if (!block.Base) continue;
    block.WritePointer += bytes;
    block.ByteCount += bytes;
  }
}

HalftoneScreenSet* BandScreenSet(RenderPdev* pdev) {
  return &pdev->HalftoneScreenSet[IsColorJob(pdev) ? kScreenSetColorGraphics : kScreenSetMonoGraphics];
}

void SetBandSourceHeader(BITMAPINFOHEADER* header, LONG width, LONG rows, LONG_PTR stride) {
  *header = BITMAPINFOHEADER{};
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  // A negative height marks the rows as top-down in a DIB header.
  header->biHeight = -rows;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = COLOR_SOURCE_SURFACE;
  // Widened before multiplying, so the product is not formed in 32 bits.
  header->biSizeImage = static_cast<DWORD>(static_cast<LONGLONG>(rows) * stride);
}

DWORD ConvertThroughColorModule(RenderPdev* pdev, const BYTE* bits, const BITMAPINFOHEADER* header,
                                const RECTL* source, const RECTL* destination, PlaneBandDescriptor* descriptor,
                                const RECTL* clip) {
  ColorModuleBlock& modules = pdev->ColorModules;
  // The cast relies on both screen set types having the same layout.
  const auto* screens = reinterpret_cast<const HALFTONE_SCREEN_SET*>(BandScreenSet(pdev));
  if (IsColorJob(pdev)) {
    // Needs both the module and its entry; otherwise the plain colour entry is used. A missing
    // entry gives 0, the same as a failed conversion.
    if (modules.SuperColorModule && modules.TranslateStretchRGBBitmapToBinarySC)
      return modules.TranslateStretchRGBBitmapToBinarySC(modules.TransformA, bits, header, source, destination,
                                                         descriptor, clip, screens, 0, modules.SuperColorModule);
    if (!modules.TranslateStretchRGBBitmapToBinary) return 0;
    return modules.TranslateStretchRGBBitmapToBinary(modules.TransformA, bits, header, source, destination,
                                                     descriptor, clip, screens, 0);
  }
  if (!modules.TranslateStretchRGBBitmapToGrayBinary) return 0;
  return modules.TranslateStretchRGBBitmapToGrayBinary(modules.TransformA, bits, header, source, destination,
                                                       descriptor, clip, screens, 0);
}

// Turned is set only on success, so after a false return there is nothing to release.
bool PrepareBandSource(RenderPdev* pdev, SURFOBJ* band, const RECTL& region, LONG lines, BandSource* source) {
  *source = BandSource{};
  source->Bits = static_cast<const BYTE*>(band->pvScan0);
  source->Stride = band->lDelta;
  source->Width = band->sizlBitmap.cx;
  source->Rows = band->sizlBitmap.cy > 0 ? band->sizlBitmap.cy : 0;
  // A bottom-up surface has a negative stride and is refused here.
  if (!source->Bits || source->Stride <= 0) return false;
  if (lines > 0 && GetRotationKind(pdev) != kRotationNone) {
    LONG stride = 0;
    BYTE* turned = RotateSurfaceForPage(pdev, band, &region, &stride);
    // A turned page whose band cannot be turned would print scrambled.
    if (!turned || stride <= 0) {
      // Freed here because source->Turned is not set yet, so ReleaseBandSource could not find this
      // copy.
      if (turned && turned != pdev->ScratchBuffer) GlobalFree(turned);
      return false;
    }
    source->Turned = turned;
    source->Bits = turned;
    source->Stride = stride;
    // Counts the whole pixels that fit in a row's bytes, padding included: a stride of 304 gives
    // 101.
    source->Width = stride / 3;
    source->Rows = lines;
  }
  return true;
}

void ReleaseBandSource(RenderPdev* pdev, BandSource* source) {
  if (source->Turned && source->Turned != pdev->ScratchBuffer) GlobalFree(source->Turned);
  // Cleared so that a second release does nothing.
  source->Turned = nullptr;
}

DWORD PlaneRows(const RenderPdev* pdev) {
  const DWORD lines = pdev->PageLines > 0 ? static_cast<DWORD>(pdev->PageLines) : 0;
  return RasterLineMode(pdev) == LineMode::AsDrawn ? lines : lines * 2;
}

// Progress counts in steps of 8 lines. An extent of 6605 has 825 steps; with BandStep 32, progress
// 768 gives 256 lines, while progress 800 ends the page with 6605 - 6400 = 205.
LONG BandLines(const RenderPdev* pdev, bool* endsPage) {
  const LONG extent = BandingExtent(pdev);
  const DWORD pageSteps = extent > 0 ? static_cast<DWORD>(extent >> 3) : 0;
  *endsPage = pdev->BandStep + pdev->BandProgress >= pageSteps;
  const LONG lines =
      *endsPage ? extent - static_cast<LONG>(pdev->BandProgress * 8) : static_cast<LONG>(pdev->BandStep * 8);
  // Progress already past the extent gives 0 lines, not a negative count.
  return lines < 0 ? 0 : lines;
}
