// The plug-in's own StrokePath of PlaneMode: every line of the path drawn one
// device pixel wide into the PlaneBuffers by the line rasterizer, with the
// cosmetic styles of the line attributes and, where the model asks for it,
// extra lines that thicken it (and at 600 dpi with doubled lines, the line
// that doubles it). The path's points are rounded from 28.4 fixed point to
// pixels and mapped into plane space; each segment is clipped to the clip
// rectangle, or to every rectangle of a complex clip.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/planes/line_raster.h"

struct RenderPdev;

// A 28.4 coordinate rounded to a pixel (halves up, also below 0).
inline LONG RoundFix(FIX v) { return ((v >> 3) + 1) >> 1; }

// Maps a drawing pixel into plane space in place: the pixel that the
// one-pixel rectangle at it covers after MapRectToDevice (page rotation,
// 180-degree turn, N-up cell origin, line doubling), negatives kept.
void PointToDevice(const RenderPdev* pdev, POINTL* point);

// Draws the segment from..to (plane space) clipped to `clip` (plane space,
// right and bottom exclusive) with its extra lines. TRUE when drawn or
// nothing to draw; FALSE when the brush cannot be realized.
BOOL StrokeSegment(RenderPdev* pdev, SURFOBJ* surface, BRUSHOBJ* brush, const RECTL* clip, POINTL from, POINTL to,
                   const LINEATTRS* attributes, LineStyleState* state, MIX mix);
// StrokeSegment once per rectangle of a complex clip (mapped to plane
// space); FALSE when any of them failed.
BOOL StrokeSegmentComplex(RenderPdev* pdev, SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL from,
                          POINTL to, const LINEATTRS* attributes, LineStyleState* state, MIX mix);

// DrvStrokePath in PlaneMode. FALSE without a brush, for a geometric line
// wider than one pixel or styled in its own units (the caller widens it
// into a fill), and when any segment failed; the brush object keeps its
// colour.
BOOL PlaneStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                     POINTL* brushOrigin, LINEATTRS* attributes, MIX mix);
