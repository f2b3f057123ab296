// Surfaces repeated across and down, and pattern brushes prepared for the
// plane rasterizers: the brush's image and mask scaled for the resolution,
// rotated with the page and phased to the brush origin.
//
// Each result is a SURFOBJ copy (surface_copies.h) freed with
// FreeSurfaceCopy, whichever bits it describes.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/brushes.h"

struct RenderPdev;

// A copy of `source` nx x width wide and ny x height high (counts NULL:
// 1 x 1) with its own bits: each source row repeated nx times side by side
// without gaps, the block of rows repeated ny times below. NULL for a
// format other than BMF_1BPP .. BMF_32BPP, counts below 1, a size the bits
// cannot have, or without memory.
SURFOBJ* TileBitmap(SURFOBJ* source, const SIZEL* counts);

// The part of a pattern repeated from the device origin that an area of
// width x height pixels at (left, top) shows, as a pattern of its own that
// repeats the same way: at most width x height pixels, pixel (x mod its
// width, y mod its height) being the source's (x mod width, y mod height)
// for every (x, y) of the area. NULL as for TileBitmap.
SURFOBJ* PatternWindow(SURFOBJ* source, LONGLONG left, LONGLONG top, LONGLONG width, LONGLONG height);

// The horizontal and vertical scale of a brush's pattern for the record:
// 1 for the hatch brushes (colour words 0 to 5); else HbrMode (1 when 0)
// times Resolution / 300 unless pattern brushes are unscaled (BrushFlags
// bit 8); the vertical scale is doubled at 600 dpi with every line doubled,
// and both are doubled at 300 dpi doubled to 600.
void GetPatternScale(const RenderPdev* pdev, const RealizedBrush* brush, LONG* d, LONG* e);
// The scale of a brush's pattern in both directions before the lines are
// doubled (the scale a band of the record is drawn at).
LONG GetPatternBaseScale(const RenderPdev* pdev, const RealizedBrush* brush);

// The brush's pattern image in device orientation, scaled and phased:
// result pixel (x, y) is rotated-pattern pixel (((x + px) / d) mod m,
// ((y + py) / e) mod o) with (px, py) the phase of the brush origin (NULL:
// 0, 0) and the page for the rotation kind. When the result's bits cannot
// be had, the copy describes the brush's own pattern bits, unscaled and
// unrotated (and does not own them). NULL without a pattern or when the
// copy itself cannot be had.
SURFOBJ* PreparePatternImage(RenderPdev* pdev, RealizedBrush* brush, const POINTL* brushOrigin);

// The brush's mask prepared the same way (1 bpp, the pattern's size, scale
// and phase); a mask smaller than the pattern is repeated with its own
// period over its own columns and rows only, the rest stays 0. When the
// result's bits cannot be had, a copy of the brush's mask SURFOBJ (its bits
// not owned). NULL when the brush has no mask or the copy cannot be had.
SURFOBJ* PreparePatternMask(RenderPdev* pdev, RealizedBrush* brush, const POINTL* brushOrigin);
