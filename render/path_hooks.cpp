// The path and paint hooks DrvStrokePath and DrvPaint: in BandingMode the
// engine strokes or paints on the locked band bitmap in place of the device
// surface (a pattern brush's paint with the pattern scaled first, as
// PlaneMode scales it); a call on any other surface goes to the engine unchanged. In
// PlaneMode DrvPaint is a brush blit (PlanePaint) and DrvStrokePath the
// plug-in's own one-pixel stroke (PlaneStrokePath).
#include "platform/gdi/engine.h"
#include "render/band_pattern.h"
#include "render/band_surface.h"
#include "render/ddi_entries.h"
#include "render/planes/line_raster.h"
#include "render/planes/plane_stroke.h"

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  RenderPdev* pdev = DeviceSurfacePdev(pso);
  if (!pdev) return EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  if (!IsBandingMode(pdev)) return PlaneStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  LockedBand band(pdev);
  if (!band.band()) return FALSE;
  return EngStrokePath(band.band(), ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL APIENTRY DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  RenderPdev* pdev = DeviceSurfacePdev(pso);
  if (!pdev) return EngPaint(pso, pco, pbo, pptlBrushOrg, mix);
  if (!IsBandingMode(pdev)) return PlanePaint(pso, pco, pbo, pptlBrushOrg, mix);
  LockedBand band(pdev);
  if (!band.band()) return FALSE;
  BOOL drawn = FALSE;
  if (PaintBandPattern(pdev, band.band(), pco, pbo, pptlBrushOrg, mix, &drawn)) return drawn;
  return EngPaint(band.band(), pco, pbo, pptlBrushOrg, mix);
}
