// The band road of BandingMode: the engine draws each page band by band into
// the band bitmap; every finished band is converted through the colour
// module into the planes' raster blocks.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/sheet_output.h"

struct RenderPdev;

// The extent of the page along the banding direction, device pixels:
// PageWidth when the page lies across the raster, else PageHeight.
LONG BandingExtent(const RenderPdev* pdev);

// TRUE once every band of the current page has been converted (the page has
// had its end): the band end has nothing more to convert then.
BOOL PageBandsDone(const RenderPdev* pdev);

// The end of the finished band (the locked band bitmap): a cancelled job gets
// the abort record and FALSE; the unconverted first pass of a bottom-up or
// right-to-left page gives TRUE; any other band is converted (ConvertBand
// without the sheet flush).
BOOL EndBand(SURFOBJ* band);

// The one-bit conversion of a band without N-up: the band's lines through
// the colour module into the block buffers, the blank lines above the page
// first, full blocks written as they fill, and the page ended when the band
// reaches its end.
BOOL ConvertOneBitBand(SURFOBJ* band);
