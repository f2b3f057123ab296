// BandingMode's pattern fills: a pattern brush drawn on the band at the
// scale PlaneMode draws it at.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"

struct RenderPdev;

// Draws a bit-block transfer of a pattern brush onto the band with the
// pattern scaled for the resolution (each pattern pixel a square of the
// pattern scale, as PlaneMode's pattern fills have it): the scaled pattern,
// in the brush origin's phase, becomes the source of the engine's transfer,
// under the same raster operation with the pattern's part read from the
// source. FALSE (nothing drawn) when the call is not such a transfer (no
// pattern brush, a raster operation that reads a source, a pattern scale of
// 1, a pattern the plug-in cannot read) or no memory is left: the caller
// then hands it to the engine as it is. Otherwise TRUE with the engine's
// result in `result`.
BOOL DrawBandPattern(RenderPdev* pdev, SURFOBJ* band, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                     RECTL* prclTrg, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4, BOOL* result);

// The same for DrvPaint's fill of the clip region under a mix (its
// foreground and background binary operations).
BOOL PaintBandPattern(RenderPdev* pdev, SURFOBJ* band, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrush, MIX mix,
                      BOOL* result);
