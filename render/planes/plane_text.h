// PlaneMode text: the glyphs the engine supplies are collected into a 1-bit
// mask over the text's rectangle, then the blit front end paints the opaque
// rectangle with the background brush and the foreground brush through the
// mask (a transparent fill: the pixels between glyphs stay as they are).
#pragma once

#include <stddef.h>

#include "platform/base/types.h"
#include "platform/gdi/types.h"

// The glyph mask over a text rectangle: whole 32-pixel groups, pixel (0, 0)
// standing for device pixel (x0, top).
struct GlyphMaskLayout {
  LONG x0;          // the rectangle's left rounded down to a multiple of 32
  LONG width;       // pixels of a row, a multiple of 32
  LONG height;      // rows
  size_t rowBytes;  // width / 8
  size_t bytes;     // rowBytes x height
};
// The layout of the mask over `text` (ordered, not empty). false when the
// rectangle is empty or its mask's size does not fit in size_t or in the
// engine's bitmap sizes.
bool GlyphMaskLayoutOf(const RECTL& text, GlyphMaskLayout* layout);

// ORs the glyph's pixels inside `clipped` into the locked 1-bpp mask at the
// same places. Both rectangles are relative to the mask's pixel (0, 0);
// `clipped` lies inside `glyph` (the glyph bits' rectangle) and inside the
// mask. Mask bits outside `clipped` are not touched.
void OrGlyphBits(const GLYPHBITS* bits, const RECTL* clipped, SURFOBJ* mask, const RECTL* glyph);

// DrvTextOut on the device surface of a record in PlaneMode. TRUE when the
// text (and its opaque rectangle) is drawn; FALSE with nothing drawn when
// the string's glyphs cannot be had, the mask cannot be made or the clip
// object's bounds leave nothing of the text's rectangle.
BOOL PlaneTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extraRects,
                  RECTL* opaqueRect, BRUSHOBJ* foreBrush, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix);
