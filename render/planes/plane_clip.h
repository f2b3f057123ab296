// The walk of a complex clip shared by the PlaneMode hooks: the clip's
// rectangles fetched 50 a batch, each one clipped to a bound, and on a
// rotated page the runs of vertically adjacent rectangles merged per column.
#pragma once

#include "platform/base/memory.h"
#include "platform/base/types.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/types.h"

constexpr ULONG kPlaneClipBatch = 50;

struct PlaneClipBatch {
  ULONG c;
  RECTL arcl[kPlaneClipBatch];
};

// A clip rectangle wholly outside the bound is skipped (false); one that
// touches or crosses it is clipped to it (and may then be empty).
inline bool ClipToBound(const RECTL& bound, RECTL* r) {
  if (r->left > bound.right || r->top > bound.bottom || r->right < bound.left || r->bottom < bound.top) return false;
  if (r->left < bound.left) r->left = bound.left;
  if (r->top < bound.top) r->top = bound.top;
  if (r->right > bound.right) r->right = bound.right;
  if (r->bottom > bound.bottom) r->bottom = bound.bottom;
  return true;
}

// Calls draw(c) for each rectangle of a complex clip (in any order) that
// meets the bound, clipped to it; FALSE as soon as one draw fails.
template <class Draw>
BOOL EachClipRectInBound(CLIPOBJ* clip, const RECTL& bound, Draw draw) {
  PlaneClipBatch batch;
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, kPlaneClipBatch);
  BOOL more;
  do {
    batch.c = 0;
    more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch));
    for (ULONG i = 0; i < batch.c && i < kPlaneClipBatch; ++i) {
      RECTL c = batch.arcl[i];
      if (!ClipToBound(bound, &c)) continue;
      if (!draw(c)) return FALSE;
    }
  } while (more);
  return TRUE;
}

// On a rotated page a column of the drawing is a row of the planes: walks
// the clip top down and calls draw(x, top, bottom) once per run of
// vertically adjacent clip rectangles in each column x of [left, right),
// for the rectangles that meet rows [top, bottom]. FALSE as soon as one
// draw fails or when the run table cannot be had; an empty area is TRUE.
template <class Draw>
BOOL EachClipColumnRun(CLIPOBJ* clip, LONG left, LONG top, LONG right, LONG bottom, Draw draw) {
  if (left >= right || top >= bottom) return TRUE;
  struct Run {
    LONG top, bottom;
  };
  const size_t columns = static_cast<size_t>(static_cast<long long>(right) - left);
  Run* runs = static_cast<Run*>(GlobalAlloc(GPTR, columns * sizeof(Run)));
  if (!runs) return FALSE;
  bool ok = true;
  PlaneClipBatch batch;
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, kPlaneClipBatch);
  BOOL more;
  do {
    batch.c = 0;
    more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch));
    for (ULONG i = 0; ok && i < batch.c && i < kPlaneClipBatch; ++i) {
      const RECTL& c = batch.arcl[i];
      if (c.top > bottom || c.bottom < top) continue;
      const LONG x0 = c.left > left ? c.left : left;
      const LONG x1 = c.right < right ? c.right : right;
      for (LONG x = x0; ok && x < x1; ++x) {
        Run& run = runs[x - left];
        if (run.bottom == c.top) {
          run.bottom = c.bottom;
          continue;
        }
        if (run.bottom != 0) ok = draw(x, run.top, run.bottom);
        run.top = c.top;
        run.bottom = c.bottom;
      }
    }
  } while (ok && more);
  for (size_t i = 0; ok && i < columns; ++i)
    if (runs[i].bottom != 0) ok = draw(left + static_cast<LONG>(i), runs[i].top, runs[i].bottom);
  GlobalFree(runs);
  return ok ? TRUE : FALSE;
}
