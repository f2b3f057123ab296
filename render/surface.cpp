// DrvEnableSurface and DrvDisableSurface of both rendering modes: the band
// bitmap and banding device surface of BandingMode, the device surface
// without bits of PlaneMode, and the page planes.
#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/band_surface.h"
#include "render/ddi_entries.h"
#include "render/page_layout.h"
#include "render/render_pdev.h"

namespace {

constexpr FLONG kBandingHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH |
                                HOOK_COPYBITS | HOOK_STRETCHBLTROP;
constexpr FLONG kPlaneHooks = kBandingHooks | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH;
static_assert(kBandingHooks == 0x243B && kPlaneHooks == 0x24FB);

DWORD RoundUp(DWORD value, DWORD step) { return (value + step - 1) / step * step; }

void FreePlanes(RenderPdev* pdev) {
  for (BYTE*& plane : pdev->PlaneBuffers) {
    if (plane) GlobalFree(plane);
    plane = nullptr;
  }
  for (InkedRows& rows : pdev->PlaneInkedRows) rows = InkedRows{0, 0};
}

// The band bitmap's locked surface, the surface on its bits, the banding
// device surface and the bits themselves of BandingMode.
void ReleaseBandSurfaces(RenderPdev* pdev) {
  if (pdev->LockedBandSurface) EngUnlockSurface(pdev->LockedBandSurface);
  pdev->LockedBandSurface = nullptr;
  if (pdev->SurfaceHandle) EngDeleteSurface(pdev->SurfaceHandle);
  pdev->SurfaceHandle = nullptr;
  if (pdev->BandDeviceSurface) EngDeleteSurface(pdev->BandDeviceSurface);
  pdev->BandDeviceSurface = nullptr;
  if (pdev->BandBits) GlobalFree(pdev->BandBits);
  pdev->BandBits = nullptr;
}

// Allocates the planes of the job (kept when handed over by DrvResetPDEV):
// each of `bytes`; cyan, magenta and yellow only for a colour job. FALSE
// (all four freed) when one cannot be had.
bool AllocatePlanes(RenderPdev* pdev, SIZE_T bytes) {
  const bool handedOver = (pdev->JobFlags & kJobPlanesHandedOver) != 0;
  const bool color = IsColorJob(pdev);
  for (int i = 0; i < kPlaneCount; ++i) {
    if (i != kPlaneBlack && !color) continue;
    if (handedOver && pdev->PlaneBuffers[i]) continue;
    pdev->PlaneBuffers[i] = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
    pdev->PlaneInkedRows[i] = InkedRows{0, 0};
    if (!pdev->PlaneBuffers[i]) {
      FreePlanes(pdev);
      pdev->JobFlags &= ~kJobPlanesHandedOver;
      return false;
    }
  }
  pdev->JobFlags &= ~kJobPlanesHandedOver;
  return true;
}

// The N-up cell of the sheet (and the sheet size).
void SetCellSize(RenderPdev* pdev) {
  const PrivateDevMode& p = pdev->DevMode.Private;
  const DWORD rows = p.NupRows > 0 ? static_cast<DWORD>(p.NupRows) : 1;
  const DWORD cols = p.NupColumns > 0 ? static_cast<DWORD>(p.NupColumns) : 1;
  const DWORD length = static_cast<DWORD>(pdev->PrintLengthDots);
  const DWORD width = static_cast<DWORD>(pdev->PrintWidthDots);
  if (pdev->PageRotated) {
    pdev->SurfaceWidth = static_cast<LONG>(length / cols);
    pdev->SurfaceHeight = static_cast<LONG>(width / rows);
    pdev->SheetWidth = pdev->SurfaceWidth * static_cast<LONG>(cols);
    pdev->SheetHeight = pdev->SurfaceHeight * static_cast<LONG>(rows);
  } else {
    pdev->SurfaceWidth = static_cast<LONG>(width / rows);
    pdev->SurfaceHeight = static_cast<LONG>(length / cols);
    pdev->SheetWidth = pdev->SurfaceWidth * static_cast<LONG>(rows);
    pdev->SheetHeight = pdev->SurfaceHeight * static_cast<LONG>(cols);
  }
}

SIZE_T PageLinesOf(const RenderPdev* pdev) { return pdev->PageLines > 0 ? static_cast<SIZE_T>(pdev->PageLines) : 0; }

}  // namespace

void BandBitmapSize(const RenderPdev* pdev, DWORD bandCount, DWORD* width, DWORD* height) {
  const DWORD resX = pdev->PageResX > 0 ? static_cast<DWORD>(pdev->PageResX) : 0;
  const DWORD resY = pdev->PageResY > 0 ? static_cast<DWORD>(pdev->PageResY) : 0;
  if (bandCount == 0) bandCount = 1;
  DWORD w, h;
  if (pdev->PageRotated) {
    w = RoundUp(resX / bandCount, 8);
    h = RoundUp(resY, 32);
  } else {
    w = RoundUp(resX, 32);
    h = RoundUp(resY / bandCount, 8);
  }
  // The band that ends the page takes the rest of the page's 8-pixel steps
  // and the page's last (extent mod 8) lines. When the page is a whole
  // number of bands of steps, that band would be up to 7 lines longer than
  // the bitmap: the band grows by one step until the last band fits.
  const LONG extentPixels = pdev->PageRotated ? pdev->PageWidth : pdev->PageHeight;
  const DWORD extent = extentPixels > 0 ? static_cast<DWORD>(extentPixels) : 0;
  const DWORD steps = extent / 8;
  DWORD& along = pdev->PageRotated ? w : h;
  if (extent % 8 && steps > 0) {
    while (along >= 8 && steps >= along / 8 && steps % (along / 8) == 0) along += 8;
  }
  *width = RoundUp(w, 4);
  *height = h;
}

namespace {

HSURF EnableBandingSurface(RenderPdev* pdev) {
  if (pdev->CellTurn == 1) pdev->PageRotated ^= 1;
  if (pdev->NupFlags) {
    SetCellSize(pdev);
  } else {
    pdev->SurfaceWidth = pdev->SheetWidth = pdev->PageWidth;
    pdev->SurfaceHeight = pdev->SheetHeight = pdev->PageHeight;
  }
  const WORD flags = pdev->RasterModeFlags;
  const LineMode lineMode = RasterLineMode(pdev);
  SIZE_T factor = 1;
  if (lineMode == LineMode::Doubled600)
    factor = 2;
  else if (flags & kRasterTwoBit)
    factor = 4;
  else if (lineMode == LineMode::Doubled300)
    factor = 4;
  const DWORD surfaceHeight = pdev->SurfaceHeight > 0 ? static_cast<DWORD>(pdev->SurfaceHeight) : 0;
  pdev->BandCount = surfaceHeight / (2 * pdev->BlockLines) + 1;
  if (pdev->NupFlags && !AllocatePlanes(pdev, PageLinesOf(pdev) * pdev->BytesPerLine * factor)) {
    if (pdev->CellTurn == 1) pdev->PageRotated ^= 1;
    return nullptr;
  }
  // The band size: more, smaller bands until the bitmap fits in memory.
  for (;;) {
    pdev->BandCount += 1;
    DWORD width, height;
    BandBitmapSize(pdev, pdev->BandCount, &width, &height);
    pdev->BandBitmapWidth = static_cast<LONG>(width);
    pdev->BandBitmapHeight = static_cast<LONG>(height);
    if (pdev->BandBits) break;
    if (width && height)
      pdev->BandBits = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(width) * height * 3));
    if (pdev->BandBits || width <= 32 || height <= 8) break;
  }
  if (!pdev->BandBits) {
    if (pdev->NupFlags) FreePlanes(pdev);
    if (pdev->CellTurn == 1) pdev->PageRotated ^= 1;
    return nullptr;
  }
  SIZEL size = {pdev->BandBitmapWidth, pdev->BandBitmapHeight};
  HBITMAP bitmap = EngCreateBitmap(size, pdev->BandBitmapWidth * 3, BMF_24BPP, BMF_TOPDOWN, pdev->BandBits);
  pdev->SurfaceHandle = reinterpret_cast<HSURF>(bitmap);
  bool ok = bitmap && EngAssociateSurface(pdev->SurfaceHandle, pdev->EngineDevice, kBandingHooks);
  if (ok) {
    pdev->LockedBandSurface = EngLockSurface(pdev->SurfaceHandle);
    ok = pdev->LockedBandSurface != nullptr;
  }
  if (ok) {
    pdev->LockedBandSurface->dhpdev = reinterpret_cast<DHPDEV>(pdev);
    RECTL whole = {0, 0, pdev->BandBitmapWidth, pdev->BandBitmapHeight};
    WhiteFillRect(pdev->LockedBandSurface, &whole, 0xFFFFFF);
  }
  if (ok) ok = EngMarkBandingSurface(pdev->SurfaceHandle);
  if (ok) {
    pdev->BandDeviceSurface =
        EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP);
    ok = pdev->BandDeviceSurface && EngAssociateSurface(pdev->BandDeviceSurface, pdev->EngineDevice, kBandingHooks) &&
         EngMarkBandingSurface(pdev->BandDeviceSurface);
  }
  if (ok) return pdev->BandDeviceSurface;
  FreePlanes(pdev);
  ReleaseBandSurfaces(pdev);
  if (pdev->CellTurn == 1) pdev->PageRotated ^= 1;
  return nullptr;
}

HSURF EnablePlaneSurface(RenderPdev* pdev) {
  const LineMode lineMode = RasterLineMode(pdev);
  SIZE_T factor = 1;
  if (lineMode == LineMode::Doubled600)
    factor = 2;
  else if (lineMode == LineMode::Doubled300)
    factor = 4;
  if (pdev->CellTurn == 1) pdev->PageRotated ^= 1;
  // The surface is the page as the engine was told it (GDIINFO's ulHorzRes
  // x ulVertRes, the bound every drawing call is clipped to), also on a
  // paper fed turned: the toggled PageRotated turns the drawing into the
  // planes, as it turns the bands of BandingMode.
  if (pdev->NupFlags) {
    SetCellSize(pdev);
  } else {
    pdev->SurfaceWidth = pdev->PageWidth;
    pdev->SurfaceHeight = pdev->PageHeight;
  }
  if (!AllocatePlanes(pdev, (PageLinesOf(pdev) + 1) * pdev->BytesPerLine * factor)) {
    if (pdev->CellTurn == 1) pdev->PageRotated ^= 1;
    return nullptr;
  }
  SIZEL size = {pdev->SurfaceWidth, pdev->SurfaceHeight};
  pdev->SurfaceHandle = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP);
  if (!pdev->SurfaceHandle || !EngAssociateSurface(pdev->SurfaceHandle, pdev->EngineDevice, kPlaneHooks)) {
    if (pdev->SurfaceHandle) EngDeleteSurface(pdev->SurfaceHandle);
    pdev->SurfaceHandle = nullptr;
    FreePlanes(pdev);
    if (pdev->CellTurn == 1) pdev->PageRotated ^= 1;
    return nullptr;
  }
  return pdev->SurfaceHandle;
}

}  // namespace

HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
  RenderPdev* pdev = PdevOf(dhpdev);
  if (!pdev) return nullptr;
  return IsBandingMode(pdev) ? EnableBandingSurface(pdev) : EnablePlaneSurface(pdev);
}

VOID APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
  RenderPdev* pdev = PdevOf(dhpdev);
  if (!pdev) return;
  if (IsBandingMode(pdev)) {
    ReleaseBandSurfaces(pdev);
  } else {
    if (pdev->SurfaceHandle) EngDeleteSurface(pdev->SurfaceHandle);
    pdev->SurfaceHandle = nullptr;
  }
  if (!(pdev->JobFlags & kJobPlanesHandedOver)) FreePlanes(pdev);
  if (pdev->SolidBrush) GlobalFree(pdev->SolidBrush);
  pdev->SolidBrush = nullptr;
  pdev->SolidBrushColor = 0xFFFFFFFF;
  if (pdev->CellTurn) pdev->PageRotated ^= 1;
}
