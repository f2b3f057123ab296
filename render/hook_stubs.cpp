// The path-fill hooks. Only the PlaneMode surface hooks them, and they
// refuse every call (FALSE) on purpose: a refused fill makes the engine
// paint the path's region through the other hooks (DrvPaint, DrvBitBlt),
// which draw it into the planes, so path fills need no rasterizer of their
// own.
#include "render/ddi_entries.h"

BOOL APIENTRY DrvFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) { return FALSE; }
BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*,
                                   MIX, FLONG) {
  return FALSE;
}
