// The bit-block hooks DrvBitBlt, DrvCopyBits, DrvStretchBlt and
// DrvStretchBltROP: the choice between the engine and the plug-in's own
// drawing. In BandingMode the engine draws every call on the locked band
// bitmap in place of the device surface (a pattern brush's transfer with
// the pattern scaled first, as PlaneMode scales it); a call on any other surface goes to
// the engine unchanged. In PlaneMode DrvBitBlt and DrvCopyBits onto the
// device surface are drawn by the plug-in into the PlaneBuffers, and the
// stretches go through the PlaneMode stretch front end (engine or own
// stretch, in tiles).
#include <string.h>

#include "platform/gdi/engine.h"
#include "render/band_pattern.h"
#include "render/band_surface.h"
#include "render/ddi_entries.h"
#include "render/planes/plane_raster.h"
#include "render/planes/plane_stretch.h"

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  RenderPdev* pdev = DeviceSurfacePdev(psoTrg);
  if (!pdev) return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  if (!IsBandingMode(pdev))
    return PlaneDrvBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  LockedBand band(pdev);
  if (!band.band()) return FALSE;
  BOOL drawn = FALSE;
  if (DrawBandPattern(pdev, band.band(), psoSrc, psoMask, pco, prclTrg, pptlMask, pbo, pptlBrush, rop4, &drawn))
    return drawn;
  return EngBitBlt(band.band(), psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
  // The mode is the source's when the source is a device surface, else the
  // destination's.
  RenderPdev* fromSource = DeviceSurfacePdev(psoSrc);
  RenderPdev* fromDest = DeviceSurfacePdev(psoDest);
  RenderPdev* pdev = fromSource ? fromSource : fromDest;
  if (!pdev) return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  if (!IsBandingMode(pdev)) {
    // A read-back from the planes: they are never read, the destination
    // becomes white.
    if (fromSource) {
      if (psoDest && psoDest->pvBits) memset(psoDest->pvBits, 0xFF, psoDest->cjBits);
      return TRUE;
    }
    return PlaneCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  }
  LockedBand band(pdev);
  if (!band.band()) return FALSE;
  // The band bitmap takes the place of the device surface on either side.
  return EngCopyBits(fromDest ? band.band() : psoDest, fromSource ? band.band() : psoSrc, pco, pxlo, prclDest,
                     pptlSrc);
}

BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode) {
  RenderPdev* pdev = DeviceSurfacePdev(psoDest);
  if (!pdev)
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
  if (!IsBandingMode(pdev))
    return PlaneStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
  LockedBand band(pdev);
  if (!band.band()) return FALSE;
  return EngStretchBlt(band.band(), psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  RenderPdev* pdev = DeviceSurfacePdev(psoDest);
  if (!pdev) {
    // Another surface: the engine draws it for a record in BandingMode;
    // otherwise nothing is drawn.
    RenderPdev* owner = psoDest ? PdevOf(psoDest) : nullptr;
    if (owner && IsBandingMode(owner))
      return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                              iMode, pbo, rop4);
    return TRUE;
  }
  if (!IsBandingMode(pdev))
    return PlaneStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                              pbo, rop4);
  LockedBand band(pdev);
  if (!band.band()) return FALSE;
  return EngStretchBltROP(band.band(), psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                          pbo, rop4);
}
