// PlaneMode line drawing: one-pixel line segments with cosmetic styles
// written straight into the PlaneBuffers, and the clipping of a segment to
// a clip rectangle.
//
// A segment arrives in plane space, clipped, with its ends ordered along
// its major axis (x for an x-major segment, y otherwise). Its pixels take
// the realized brush's halftone cells, tiled over the page from the device
// origin; the write either replaces the plane bits (every mix but one) or
// adds the brush's ink to them (R2_MASKPEN, which darkens).
#pragma once

#include <stddef.h>

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/brushes.h"

struct RenderPdev;

// The style position of one stroke, carried from segment to segment.
struct LineStyleState {
  ULONG styleIndex;   // current element of the style array (even: dash, odd: gap; swapped by LA_STARTGAP)
  LONG unitsLeft;     // style units left in it, counting the unit in progress
  ULONG step;         // major-axis pixels per style unit; 0: not styled
  ULONG unitPercent;  // per cent of `step` the previous segments used of the current unit
};
static_assert(sizeof(LineStyleState) == 16);

// The mix that adds ink (R2_MASKPEN in both halves).
inline constexpr MIX kMixMaskPen = 0x0909;

// Where a segment is written: the planes (null: left alone), their row
// stride and size, and per plane the halftone cell (null: no ink) with its
// height and row bytes. Cells are tiled from (originX, originY).
struct LinePlaneTarget {
  BYTE* planes[4] = {nullptr, nullptr, nullptr, nullptr};
  size_t stride = 0;
  long long widthPixels = 0;
  long long rows = 0;
  const BYTE* cells[4] = {nullptr, nullptr, nullptr, nullptr};
  ULONGLONG cellRows[4] = {0, 0, 0, 0};
  ULONGLONG cellBytes[4] = {0, 0, 0, 0};
  long long originX = 0, originY = 0;
  bool twoBit = false;   // 2 bits per pixel, 8 pixels in a word stored high byte first
  bool maskPen = false;  // old | (cell & mask); else (cell & mask) | (old & ~mask)
};

// Draws the segment P1..P2 on the target: a horizontal run (both ends), a
// vertical run (P2 not drawn), or the walk along the line equation,
// styled when state->step is not 0. May move the start point (P1, or P2
// when reversed). TRUE always.
BOOL DrawSegmentOn(const LinePlaneTarget& target, POINTL* p1, POINTL* p2, BOOL xMajor, BOOL vertical,
                   BOOL horizontal, BOOL reverse, const LINEATTRS* attributes, LineStyleState* state);

// The target of the RenderPdev's variant (colour or black only, 1 or 2
// bits) for the brush.
LinePlaneTarget LineTargetOf(RenderPdev* pdev, RealizedBrush* brush, bool maskPen);

// Picks the member from the RenderPdev and the mix and draws the segment.
BOOL DispatchSegment(RenderPdev* pdev, POINTL* p1, POINTL* p2, RealizedBrush* brush, BOOL xMajor, BOOL vertical,
                     BOOL horizontal, BOOL reverse, const LINEATTRS* attributes, LineStyleState* state, MIX mix);

// Clips the segment to the rectangle, whose right and bottom edges are
// exclusive (the points end inside [left, right - 1] x [top, bottom - 1]).
// 1 when a visible segment of more than one point remains (the points are
// its clipped ends), 0 otherwise (the points may have been changed).
int ClipSegmentToRect(const RECTL* rect, POINTL* p1, POINTL* p2);

// The ROP3 of each binary raster code (R2_*), indexed by its low four bits.
extern const BYTE g_MixRopTable[16];
// The ROP4 of a mix: background ROP3 (the mix's high byte) in bits 8..15,
// foreground ROP3 (its low byte) in bits 0..7.
ROP4 Rop4OfMix(MIX mix);
// DrvPaint in PlaneMode: the clip's bounds (or the whole surface when
// there is no clip or its bounds are empty) blitted with the brush under
// the mix's ROP4, or pattern AND destination in AND mode.
BOOL PlanePaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
