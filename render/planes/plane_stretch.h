// The PlaneMode front end of DrvStretchBlt and DrvStretchBltROP: each call
// goes either to the engine or to the plug-in's own stretch, which hands the
// source to the source blit (the ColorModule scales and halftones it).
// Large stretches are cut into tiles: for the engine so that no call covers
// more than `Division` pixels, for the own path so that the part of the
// source turned for the page fits the ScratchBuffer. On a page fed rotated
// or turned by 180 degrees the own path turns each tile's source into
// device orientation before it is drawn.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"

struct RenderPdev;

// Tiles along x (nx) and y (ny), each at least 1.
struct StretchTiles {
  ULONG nx = 1;
  ULONG ny = 1;
};

// The engine limit: the tiles that keep one engine call of a dw x dh
// destination within `division` pixels. The larger tile side is cut first,
// so tiles stay close to square. 64-bit area.
StretchTiles EngineStretchTiles(ULONGLONG dw, ULONGLONG dh, ULONGLONG division);

// Row bytes of a w-pixel row of a source of `bitsPerPixel` as the
// ScratchBuffer sizing counts them (rounded down to a multiple of 4).
ULONGLONG StretchRowBytes(ULONG bitsPerPixel, ULONGLONG w);
// Bytes of an sw x sh source turned for the page (twice the rows at 4 bpp).
ULONGLONG StretchScratchNeeded(ULONG bitsPerPixel, ULONGLONG sw, ULONGLONG sh);
// The tiles that bring the turned part of an sw x sh source within `size`
// bytes of ScratchBuffer.
StretchTiles ScratchStretchTiles(ULONG bitsPerPixel, ULONGLONG sw, ULONGLONG sh, ULONGLONG size);

// Boundary i (0 .. n) of one axis cut into n tiles: the target from tStart
// to tEnd, the source from sStart to sEnd (either may run backwards, neither
// is empty). The longer of the two extents is cut evenly, the other follows
// it proportionally, rounded to the nearest pixel. Boundary 0 is the start
// and boundary n the end of each.
void StretchAxisBoundary(LONG tStart, LONG tEnd, LONG sStart, LONG sEnd, ULONG n, ULONG i, LONG* t, LONG* s);

// Puts the rectangle's edges in order (left <= right, top <= bottom) and
// intersects it in place with `other`, whose edges may come in either
// order. TRUE when the result is not empty; an empty result is left as it
// is (not collapsed).
BOOL OrderAndClipRect(RECTL* rect, const RECTL* other);

// The PlaneMode halves of the hooks (the target is the device surface of a
// record in PlaneMode). A zero source or destination extent draws nothing
// (TRUE). A call cut into several tiles returns FALSE when any tile failed.
BOOL PlaneStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo,
                     COLORADJUSTMENT* ca, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                     POINTL* maskPoint, ULONG mode);
BOOL PlaneStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo,
                        COLORADJUSTMENT* ca, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                        POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, DWORD rop4);
// One tile of the own stretch: the validation pass, the source turned for
// the page, then the source blit of every clipped piece. A tile that lies
// wholly outside the page and the clip draws nothing and is TRUE. The
// colour adjustment, halftone origin and mode are not used.
BOOL PlaneStretchTile(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo,
                      COLORADJUSTMENT* ca, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                      POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, DWORD rop4, ULONG flags);
