// PlaneMode StrokePath: the path walk, the mapping of its points into plane
// space, the segment clipping per clip rectangle, the extra lines of line
// doubling and thickening, the style step and the brush of a segment.
#include "render/planes/plane_stroke.h"

#include <cmath>

#include "platform/gdi/engine.h"
#include "render/band_surface.h"
#include "render/page_layout.h"
#include "render/planes/plane_clip.h"
#include "render/render_pdev.h"

namespace {

constexpr MIX kMixBlack = 0x0101;
constexpr MIX kMixWhite = 0x1010;
constexpr MIX kMixNop = 0x0B0B;

long long Abs64(long long v) { return v < 0 ? -v : v; }

// The smallest n not below max(|a|, |b|) with n * n >= a * a + b * b.
unsigned long long LengthCeil(long long a, long long b) {
  const unsigned long long ua = static_cast<unsigned long long>(Abs64(a)), ub = static_cast<unsigned long long>(Abs64(b));
  const unsigned long long sum = ua * ua + ub * ub;
  unsigned long long n = static_cast<unsigned long long>(std::sqrt(static_cast<long double>(sum)));
  while (n > 0 && (n - 1) * (n - 1) >= sum) --n;
  while (n * n < sum) ++n;
  const unsigned long long least = ua > ub ? ua : ub;
  return n < least ? least : n;
}

// The brush of a segment: the brush object's realization, GDI's for a
// pattern brush, else the record's one-entry solid brush of its colour.
RealizedBrush* SegmentBrush(RenderPdev* pdev, SURFOBJ* surface, BRUSHOBJ* brush) {
  RealizedBrush* rb = static_cast<RealizedBrush*>(brush->pvRbrush);
  if (rb) return rb;
  if (brush->iSolidColor == 0xFFFFFFFF) return static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
  const ULONG c = brush->iSolidColor;
  if (c != pdev->SolidBrushColor || !pdev->SolidBrush) {
    // The key names the brush only once the brush is there.
    if (BuildRealizedBrush(nullptr, surface, nullptr, nullptr, nullptr, c | kBrushDitherColor))
      pdev->SolidBrushColor = c;
  }
  return pdev->SolidBrush;
}

// One extra line: its ends and the rectangle it is clipped to.
struct ExtraLine {
  POINTL p1, p2;
  RECTL clip;
  bool onCallerState;  // runs on the caller's style state (else on a copy)
};

// The line moved dx, dy, with its rectangle's edges moved as given.
ExtraLine Moved(const POINTL& p1, const POINTL& p2, const RECTL& clip, LONG dx, LONG dy, bool onCallerState) {
  ExtraLine e{{p1.x + dx, p1.y + dy}, {p2.x + dx, p2.y + dy}, clip, onCallerState};
  return e;
}

}  // namespace

void PointToDevice(const RenderPdev* pdev, POINTL* point) {
  RECTL r = {point->x, point->y, point->x + 1, point->y + 1};
  MapRectToDeviceUnclamped(pdev, &r);
  point->x = r.left;
  point->y = r.top;
}

BOOL StrokeSegment(RenderPdev* pdev, SURFOBJ* surface, BRUSHOBJ* brush, const RECTL* clip, POINTL from, POINTL to,
                   const LINEATTRS* la, LineStyleState* state, MIX mix) {
  if (from.x == to.x && from.y == to.y) return TRUE;
  const LineMode mode = RasterLineMode(pdev);
  const bool doubled600 = mode == LineMode::Doubled600;
  const bool styled = la && (la->fl & LA_STYLED);
  // Major axis.
  const long long dx0 = static_cast<long long>(to.x) - from.x, dy0 = static_cast<long long>(to.y) - from.y;
  bool xMajor = false;
  if (dx0 != 0) {
    const long long q = dy0 / dx0;
    xMajor = doubled600 ? (q >= -1 && q <= 1) : q == 0;
  }
  // Ends ordered along the major axis.
  POINTL p1 = from, p2 = to;
  BOOL reverse = FALSE;
  if (xMajor ? to.x < from.x : to.y < from.y) {
    p1 = to, p2 = from;
    reverse = styled ? TRUE : FALSE;
  }
  if (!ClipSegmentToRect(clip, &p1, &p2)) return TRUE;
  BOOL horizontal = p1.y == p2.y, vertical = p1.x == p2.x;

  // Extra lines from the clipped ends.
  ExtraLine extra[3];
  int extras = 0;
  const bool thicken = (pdev->DevMode.Private.DetailFlags & DETAIL_ADJ_LINE) != 0;
  if (doubled600 && xMajor) {
    for (LONG k = 1; k <= 3; ++k) {
      if (k > 1 && !thicken) break;
      ExtraLine e;
      if (horizontal && p1.y < k) {
        e = Moved(p1, p2, *clip, 0, k, k < 3);
        e.clip.top += k, e.clip.bottom += k;
      } else {
        e = Moved(p1, p2, *clip, 0, -k, k < 3);
        if (e.clip.top >= k) e.clip.top -= k;
        if (e.clip.bottom >= k) e.clip.bottom -= k;
      }
      extra[extras++] = e;
    }
  } else if (thicken) {
    ExtraLine e;
    if (horizontal && p1.y == 0) {
      e = Moved(p1, p2, *clip, 0, 1, false);
      e.clip.top += 1, e.clip.bottom += 1;
    } else if (vertical && p1.x == 0) {
      e = Moved(p1, p2, *clip, 1, 0, false);
      e.clip.left += 1, e.clip.right += 1;
    } else if (xMajor) {
      e = Moved(p1, p2, *clip, 0, -1, false);
      if (e.clip.top > 0) e.clip.top -= 1;
      if (e.clip.bottom > 0) e.clip.bottom -= 1;
    } else {
      e = Moved(p1, p2, *clip, -1, 0, false);
      if (e.clip.left > 0) e.clip.left -= 1;
      if (e.clip.right > 0) e.clip.right -= 1;
    }
    extra[extras++] = e;
  }
  bool visible[3] = {false, false, false};
  for (int i = 0; i < extras; ++i) visible[i] = ClipSegmentToRect(&extra[i].clip, &extra[i].p1, &extra[i].p2) != 0;

  RealizedBrush* rb = SegmentBrush(pdev, surface, brush);
  if (!rb) return FALSE;
  pdev->InkFlags |= rb->InkBits;

  // The style step: pixels of the major axis per style unit, a unit being
  // about 1/25 inch along the line.
  if (styled && state) {
    const long long res = mode == LineMode::Doubled300 ? 600 : pdev->Resolution;
    const long long dyFull = static_cast<long long>(p2.y) - p1.y;
    const long long dy = doubled600 ? dyFull / 2 : dyFull;
    const long long dx = static_cast<long long>(p2.x) - p1.x;
    unsigned long long n = LengthCeil(dx, dy);
    if (n == 0) n = 1;  // one plane row at doubled lines: no division by zero
    const long long m = xMajor ? dx : dyFull;
    state->step = static_cast<ULONG>(Abs64(m * res / static_cast<long long>(n * 25)));
    horizontal = vertical = FALSE;
  }
  const LineStyleState saved = state ? *state : LineStyleState{};

  BOOL result = DispatchSegment(pdev, &p1, &p2, rb, xMajor, vertical, horizontal, reverse, la, state, mix);
  for (int i = 0; i < extras; ++i) {
    if (!visible[i]) continue;
    LineStyleState copy = saved;
    LineStyleState* run = &copy;
    if (state && extra[i].onCallerState) {
      *state = saved;
      run = state;
    }
    result = DispatchSegment(pdev, &extra[i].p1, &extra[i].p2, rb, xMajor, vertical, horizontal, reverse, la,
                             state ? run : nullptr, mix);
  }
  return result;
}

BOOL StrokeSegmentComplex(RenderPdev* pdev, SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL from,
                          POINTL to, const LINEATTRS* la, LineStyleState* state, MIX mix) {
  // A segment that fails in one clip rectangle is still drawn in the others.
  BOOL result = TRUE;
  EachClipRectInBound(clip, clip->rclBounds, [&](RECTL r) {
    MapRectToDevice(pdev, &r);
    if (!StrokeSegment(pdev, surface, brush, &r, from, to, la, state, mix)) result = FALSE;
    return true;
  });
  return result;
}

BOOL PlaneStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                     POINTL* brushOrigin, LINEATTRS* la, MIX mix) {
  if (!brush) return FALSE;
  if (mix == kMixNop) return TRUE;
  // Lines are drawn one pixel wide with cosmetic styles: a wider geometric
  // line, or one styled in its own (floating-point) lengths, is left to the
  // caller, which widens it into a fill.
  if (la && (la->fl & LA_GEOMETRIC) && (la->elWidth.e > 1.0f || ((la->fl & LA_STYLED) && la->cstyle)))
    return FALSE;
  const ULONG color = brush->iSolidColor;
  if (mix == kMixBlack) brush->iSolidColor = 0x000000;
  if (mix == kMixWhite) brush->iSolidColor = 0xFFFFFF;
  RenderPdev* pdev = DeviceSurfacePdev(surface);
  if (!pdev) {
    const BOOL drawn = EngStrokePath(surface, path, clip, xform, brush, brushOrigin, la, mix);
    brush->iSolidColor = color;
    return drawn;
  }
  if (!path) {
    brush->iSolidColor = color;
    return FALSE;
  }
  // The clip rectangle in plane space: the clip's bounds on the surface.
  RECTL bounds = {0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy};
  if (clip) {
    const RECTL& b = clip->rclBounds;
    if (b.left > bounds.left) bounds.left = b.left;
    if (b.top > bounds.top) bounds.top = b.top;
    if (b.right < bounds.right) bounds.right = b.right;
    if (b.bottom < bounds.bottom) bounds.bottom = b.bottom;
  }
  RECTL clipRect = bounds;
  MapRectToDevice(pdev, &clipRect);
  const bool complex = clip && clip->iDComplexity == DC_COMPLEX;
  LineStyleState state = {0, 0, 0, 0};
  if (la && (la->fl & LA_STYLED) && la->cstyle && la->pstyle) state.unitsLeft = la->pstyle[0].l;

  auto toPlane = [&](const POINTFIX& f) {
    POINTL p = {RoundFix(f.x), RoundFix(f.y)};
    PointToDevice(pdev, &p);
    return p;
  };
  BOOL result = TRUE;
  auto draw = [&](const POINTL& from, const POINTL& to) {
    const BOOL drawn = complex ? StrokeSegmentComplex(pdev, surface, clip, brush, from, to, la, &state, mix)
                               : StrokeSegment(pdev, surface, brush, &clipRect, from, to, la, &state, mix);
    if (!drawn) result = FALSE;
  };
  bool open = false;
  POINTL start = {0, 0}, current = {0, 0};
  PATHOBJ_vEnumStart(path);
  PATHDATA pd;
  BOOL more;
  do {
    pd = PATHDATA{0, 0, nullptr};
    more = PATHOBJ_bEnum(path, &pd);
    if (pd.count == 0 || !pd.pptfx) continue;
    const POINTL first = toPlane(pd.pptfx[0]);
    if (!open || (pd.flags & PD_BEGINSUBPATH)) {
      start = current = first;
      open = true;
    } else {
      draw(current, first);
      current = first;
    }
    for (ULONG i = 1; i < pd.count; ++i) {
      const POINTL p = toPlane(pd.pptfx[i]);
      draw(current, p);
      current = p;
    }
    if (pd.flags & PD_CLOSEFIGURE) draw(start, current);
    if (pd.flags & PD_ENDSUBPATH) open = false;
  } while (more);
  brush->iSolidColor = color;
  return result;
}
