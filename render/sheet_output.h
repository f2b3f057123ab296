// Output of a partial N-up sheet, as DrvResetPDEV and DrvEndDoc need it.
#pragma once

#include "platform/gdi_types.h"
#include "platform/types.h"

struct RenderPdev;

// BandingMode: converts the locked band and, with flushSheet, sends the
// composed N-up sheet. FALSE on failure.
BOOL ConvertBand(SURFOBJ* band, BOOL flushSheet);
// PlaneMode: sends the page (or N-up sheet) in the PlaneBuffers. Non-zero on
// success.
INT OutputPlanePage(RenderPdev* pdev);
