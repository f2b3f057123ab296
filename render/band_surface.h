// What the drawing hooks share: the record behind a hook's surface, and the
// band bitmap that BandingMode draws on in place of the device surface.
#pragma once

#include "platform/gdi/engine.h"
#include "platform/gdi/types.h"
#include "render/render_pdev.h"

// The record of a device surface of the plug-in (a surface of type
// STYPE_DEVICE with a valid record); null for any other surface.
inline RenderPdev* DeviceSurfacePdev(SURFOBJ* pso) {
  return pso && pso->iType == STYPE_DEVICE ? PdevOf(pso) : nullptr;
}

// TRUE when pso is a device surface of a record in BandingMode.
inline bool IsBandingDeviceSurface(SURFOBJ* pso) {
  RenderPdev* pdev = DeviceSurfacePdev(pso);
  return pdev && IsBandingMode(pdev);
}

// The band bitmap's width and height in BandingMode for a page cut into
// `bandCount` bands, with the page rotation as the record holds it while
// its surface exists: bands of whole 8-pixel steps along the banding
// direction, and the band that ends the page, with the page's last lines,
// never longer than the bitmap.
void BandBitmapSize(const RenderPdev* pdev, DWORD bandCount, DWORD* width, DWORD* height);

// Locks the record's band bitmap for one engine call and unlocks it when the
// call is done. band() is null when the bitmap cannot be locked.
class LockedBand {
 public:
  explicit LockedBand(const RenderPdev* pdev) : band_(pdev->SurfaceHandle ? EngLockSurface(pdev->SurfaceHandle) : nullptr) {}
  ~LockedBand() {
    if (band_) EngUnlockSurface(band_);
  }
  LockedBand(const LockedBand&) = delete;
  LockedBand& operator=(const LockedBand&) = delete;
  SURFOBJ* band() const { return band_; }

 private:
  SURFOBJ* band_;
};
