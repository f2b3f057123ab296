// Bitmaps brought into the form the drawing code needs: a rectangle of any
// engine surface as packed 24-bit rows (the colour module's input), a
// region of a surface rotated or turned into device orientation, and the
// colour module's 1- and 2-bit planes rotated or turned the same way.
//
// The orientations are those of RotationKind (page_layout.h): a drawing
// pixel (x, y) of a region (left, top, right, bottom) lands in the region's
// device image at
//   kind 1: row x - left,          column bottom - 1 - y
//   kind 2: row bottom - 1 - y,    column right - 1 - x
//   kind 3: row right - 1 - x,     column y - top
//   kind 0: where it is (no transform).
//
// Sizes and offsets are worked out in 64 bits, so that no row or column
// arithmetic overflows for the largest page at 1200 dpi in any format.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/page_layout.h"

struct RenderPdev;

// Row bytes of the packed 24-bit rows FetchSourceRgb24 writes:
// (3 x cx + 3) rounded down to a multiple of 4.
size_t Rgb24RowBytes(LONG cx);

// Fills cy rows of cx pixels, three bytes a pixel, Rgb24RowBytes(cx) bytes
// apart, from the rectangle of `source` at (x, y) read at `bitsPerPixel`
// (1, 4, 8, 16, 24 or 32; palettes and bit fields are the XLATEOBJ's
// business). With an XLATEOBJ every value is replaced by XLATEOBJ_iXlate
// of it; the value's three low bytes are stored, least significant first
// (so an index without one becomes (index, 0, 0)). The caller owns `out`
// (at least cy rows). FALSE, nothing written, for a rectangle outside the
// surface, an empty one or another bit count.
BOOL FetchSourceRgb24(SURFOBJ* source, BYTE* out, XLATEOBJ* xlo, LONG x, LONG y, ULONG bitsPerPixel, LONG cx,
                      LONG cy);

// The region of `source` in device orientation, in the source's format:
// for kinds 1 and 3, right - left rows of bottom - top pixels; for kind 2,
// bottom - top rows of right - left pixels; rows top-down, the format's
// DWORD-aligned row bytes of the row length (reported in *outStride). The
// bits are the record's ScratchBuffer when it holds stride x rows bytes
// (not cleared first: only the region's pixels are written), else a new
// zero-filled GlobalAlloc block; the caller frees them only when they are
// not the ScratchBuffer. NULL for kind 0, a format other than BMF_1BPP ..
// BMF_32BPP, a region that is empty or not inside the surface, or without
// memory.
BYTE* RotateSurfaceForPage(RenderPdev* pdev, SURFOBJ* source, const RECTL* region, LONG* outStride);

// The colour module's planes in device orientation. `planes` holds
// planeCount planes of `rows` packed rows of `width` pixels (ceil(width / 8)
// bytes a row at one bit, ceil(width / 4) at two), back to back, in one
// GlobalAlloc block; `deviceRect` is the region they will cover, as
// MapRectToDevice gives it. The block is taken over: kind 0 returns it as
// it is; the other kinds return a new zero-filled block and free it:
//   kinds 1 and 3: per plane, 8 x ceil(width / 8) rows of ceil(rows / 8)
//     bytes at one bit (ceil(width / 4) x 4 rows of ceil(rows / 4) bytes
//     at two);
//   kind 2: the input's shape, each row turned, beginning at the first
//     pixel of the byte (the padding bits beyond the rectangle's width are
//     dropped); only the rectangle's height of rows is turned when it is
//     lower than the planes.
// NULL (the input freed) for bad sizes or without memory.
BYTE* RotatePlaneRect1Bpp(RenderPdev* pdev, BYTE* planes, LONG width, LONG rows, const RECTL* deviceRect,
                          LONG planeCount);
BYTE* RotatePlaneRect2Bpp(RenderPdev* pdev, BYTE* planes, LONG width, LONG rows, const RECTL* deviceRect,
                          LONG planeCount);
