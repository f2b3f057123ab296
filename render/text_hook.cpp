// The text hook DrvTextOut: in BandingMode the engine draws the text on the
// locked band bitmap in place of the device surface, and on any other
// surface unchanged. In PlaneMode the plug-in draws the text on the device
// surface itself (PlaneTextOut); on any other surface nothing is drawn.
#include "platform/gdi/engine.h"
#include "render/band_surface.h"
#include "render/ddi_entries.h"
#include "render/planes/plane_text.h"

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  RenderPdev* pdev = DeviceSurfacePdev(pso);
  if (pdev) {
    if (!IsBandingMode(pdev))
      return PlaneTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
    LockedBand band(pdev);
    if (!band.band()) return FALSE;
    return EngTextOut(band.band(), pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  }
  RenderPdev* owner = pso ? PdevOf(pso) : nullptr;
  if (owner && !IsBandingMode(owner)) return TRUE;
  return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}
