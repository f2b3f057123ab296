// 1-bit masks in device orientation for the masked drawing roles: the mask
// bits of a drawing rectangle brought into device orientation, and the same
// with every mask pixel widened to two bits for two-bit planes.
//
// The mask origin names the mask pixel of the drawing rectangle's top-left
// pixel; `deviceRect` is the drawing rectangle as MapRectToDevice gives it.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"

struct RenderPdev;

// The first row of the mask bits in device orientation:
//   kind 0: the mask's own first scan line and signed row stride, the
//     origin unchanged;
//   kinds 1 and 3: a new block of (height rounded up to 8) rows of
//     (right + 8) / 8 - left / 8 bytes, device pixel (X, Y) at row Y - top,
//     bit X - left + left % 8 from the most significant end; the origin
//     becomes (left % 8, 0);
//   kind 2: a new block holding the whole mask turned (rows in reverse
//     order, bytes reversed, bits mirrored; one spare byte), its absolute
//     row stride; the origin becomes (stride x 8 + left - right - x,
//     top + mask height - bottom - y).
// The caller frees a result that differs from the mask's first scan line.
// Mask pixels outside the mask read as 0. NULL for a mask that is not
// 1 bpp, a rectangle that is empty or begins left of or above 0 (kinds 1
// and 3), or without memory.
BYTE* PrepareMaskBits(RenderPdev* pdev, SURFOBJ* mask, LONG* outStride, POINTL* origin, const RECTL* deviceRect);

// As PrepareMaskBits with two equal bits a mask pixel, always a new block
// the caller frees:
//   kinds 1 and 3: rows as there of 2 x ((right + 4) / 4 - left / 4) bytes,
//     device pixel (X, Y) at row Y - top, pixel X - left + left % 4; origin
//     (left % 4, 0);
//   kind 2: the turned mask with every byte widened into two; the same
//     origin as PrepareMaskBits;
//   kind 0: a widened copy, top row first; origin unchanged.
// Rows of kinds 0 and 2 are twice the mask's absolute stride, with one
// spare byte at the end of the block.
BYTE* PrepareMaskBitsDoubled(RenderPdev* pdev, SURFOBJ* mask, LONG* outStride, POINTL* origin,
                             const RECTL* deviceRect);
