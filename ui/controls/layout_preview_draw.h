// Drawing helpers the layout preview's pages-per-sheet, booklet and poster
// drawings share.
#pragma once

#include "platform/gdi/dc_draw.h"
#include "ui/controls/layout_preview.h"

namespace preview_draw {
// Loads bitmap id of library, stretches it from its full size onto
// (x, y, w, h) with COLORONCOLOR and rop, frees it. Nothing without the
// library, the picture or an area.
void StretchPicture(HDC dc, HMODULE library, WORD id, LONG x, LONG y, LONG w, LONG h, DWORD rop);
// The four-point triangle of the order arrow's head at p, reaching size
// pixels from it each way.
void ArrowHead(HDC dc, POINT p, NupArrow head, LONG size = 5);
}  // namespace preview_draw
