// Lines, shapes and paths: each call builds its figures in device pixels
// and either adds them to the DC's open path or hands them to the DC as a
// stroke, a fill or both.
#include <algorithm>
#include <cmath>

#include "platform/gdi/dc_draw_internal.h"

using namespace platform::draw;
using platform::DcDrawState;
using platform::DeviceOp;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Figures under construction, device pixels.
struct Figures {
  // One type for each point, so the two lists must grow together.
  std::vector<DPoint> pts;
  std::vector<BYTE> types;
  // The first figure starts at the DC's current position and may continue
  // the open figure of a path.
  bool continues = false;

  void Move(DPoint p) {
    pts.push_back(p);
    types.push_back(PT_MOVETO);
  }
  void Line(DPoint p) {
    pts.push_back(p);
    types.push_back(PT_LINETO);
  }
  // Takes two control points and the end. The curve starts at the point added before, so a figure
  // needs its Move first.
  void Bezier(DPoint a, DPoint b, DPoint c) {
    for (DPoint p : {a, b, c}) {
      pts.push_back(p);
      types.push_back(PT_BEZIERTO);
    }
  }
  void Close() {
    // Closing adds no point; it only flags the last one. After a Bezier that is the curve's end
    // point.
    if (!types.empty()) types.back() |= PT_CLOSEFIGURE;
  }
};

// Where a shape of a logical box is drawn: unit coordinates (0..1 across the
// box) to device pixels. With an axis-aligned transform the box is placed
// in device pixels first, and in GM_COMPATIBLE it leaves out its right and
// bottom edges as the platform's shapes do.
struct BoxMap {
  Matrix m;  // unit -> device
  bool deviceAligned = false;

  static BoxMap Of(const DcAttrs& a, int l, int t, int r, int b) {
    Matrix l2d = LogicalToDevice(a);
    BoxMap bm;
    // Only without rotation or shear do the box's sides stay parallel to the pixel grid, so that
    // whole pixels can be taken off them.
    if (l2d.m12 == 0 && l2d.m21 == 0) {
      DPoint p0 = ToDevice(a, l, t), p1 = ToDevice(a, r, b);
      // Ordered on the device, so u grows to the right and v downwards even where the mapping
      // flips an axis.
      double x0 = std::min(p0.x, p1.x), x1 = std::max(p0.x, p1.x);
      double y0 = std::min(p0.y, p1.y), y1 = std::max(p0.y, p1.y);
      if (a.graphicsMode == GM_COMPATIBLE) {
        // A box from 10 to 20 spans 10 to 19 here. The lower limit keeps a box narrower than one
        // pixel at zero width instead of turning it inside out.
        x1 = std::max(x0, x1 - 1);
        y1 = std::max(y0, y1 - 1);
      }
      bm.m = Matrix{x1 - x0, 0, 0, y1 - y0, x0, y0};
      bm.deviceAligned = true;
    } else {
      // Ordered in logical space and then transformed, so the unit box can come out mirrored on
      // the device; ArcGrows allows for that.
      double lx = std::min(l, r), hx = std::max(l, r), ly = std::min(t, b), hy = std::max(t, b);
      Matrix unit{hx - lx, 0, 0, hy - ly, lx, ly};
      bm.m = unit.Then(l2d);
    }
    return bm;
  }
  DPoint At(double u, double v) const {
    DPoint p;
    m.Apply(u, v, p.x, p.y);
    return p;
  }
  // Unit coordinates of a logical point (for the radial points of arcs).
  bool Unit(const DcAttrs& a, int x, int y, double& u, double& v) const {
    DPoint d = ToDevice(a, x, y);
    Matrix inv;
    // A box without width or height on the device cannot be inverted, for example one a single
    // pixel wide after the edge is taken off.
    if (!m.Invert(inv)) return false;
    inv.Apply(d.x, d.y, u, v);
    return true;
  }
};

// An elliptic arc of the unit box's ellipse from angle a0 by sweep (radians,
// y down), as Bezier segments of at most a quarter turn.
void ArcSegments(const BoxMap& bm, double a0, double sweep, Figures& f) {
  // The small allowance keeps rounding from adding a segment: an exact quarter turn gives 1 and a
  // full turn 4. At least one segment is made, even for a sweep of zero.
  int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  double d = sweep / n;
  // The usual length of the control arms for a circular arc, about 0.5523 for a quarter turn. It
  // takes the sign of d, so sweeps in either direction work.
  double k = 4.0 / 3.0 * std::tan(d / 4);
  for (int i = 0; i < n; ++i) {
    double s = a0 + d * i, e = s + d;
    double cs = std::cos(s), ss = std::sin(s), ce = std::cos(e), se = std::sin(e);
    // The arms follow the tangent (-sin, cos), forward from the start and backward from the end.
    // The circle of radius 0.5 about (0.5, 0.5) becomes the ellipse through the box's transform.
    // Only the curves are added; the caller must already have placed the starting point.
    f.Bezier(bm.At(0.5 + 0.5 * (cs - k * ss), 0.5 + 0.5 * (ss + k * cs)),
             bm.At(0.5 + 0.5 * (ce + k * se), 0.5 + 0.5 * (se - k * ce)), bm.At(0.5 + 0.5 * ce, 0.5 + 0.5 * se));
  }
}

// Whether arcs run with growing angles in unit coordinates: the DC's arc
// direction is counterclockwise or clockwise as seen on the page (y down)
// under GM_COMPATIBLE, and in logical space under GM_ADVANCED.
bool ArcGrows(const DcAttrs& a, const BoxMap& bm) {
  bool clockwise = a.arcDirection == AD_CLOCKWISE;
  bool advanced = a.graphicsMode == GM_ADVANCED;
  // A negative determinant means the mapping mirrors, as with a y axis pointing up, and that turns
  // the sense of rotation around.
  double l2dDet = LogicalToDevice(a).Det();
  // The unit box lies on the device (deviceAligned) or in logical space.
  double det = bm.deviceAligned ? (advanced ? l2dDet : 1) : (advanced ? 1 : l2dDet);
  // With y down, growing angles turn clockwise.
  return det >= 0 ? clockwise : !clockwise;
}

// Brings the difference into (0, 2 pi] for growing angles and [-2 pi, 0) for falling ones. From 0
// to pi/2 this is pi/2 or -3 pi/2. Equal angles give a full turn, so two radial points in the same
// direction draw the whole ellipse; the 1e-12 lets nearly equal angles count as equal.
double SweepOf(double a0, double a1, bool grows) {
  double s = a1 - a0;
  if (grows) {
    while (s <= 1e-12) s += 2 * kPi;
    while (s > 2 * kPi + 1e-12) s -= 2 * kPi;
  } else {
    while (s >= -1e-12) s -= 2 * kPi;
    while (s < -2 * kPi - 1e-12) s += 2 * kPi;
  }
  return s;
}

// Control points are included, and a Bezier curve stays within the hull of its points, so the box
// covers curves without flattening them. The right and bottom edges are exclusive, hence the added
// 1: a point at 10 with no growth gives 10 to 11.
RECTL BoundsOf(const std::vector<DPoint>& pts, double grow) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const DPoint& p : pts) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  if (pts.empty()) return RECTL{0, 0, 0, 0};
  return RECTL{RoundL(std::floor(x0 - grow)), RoundL(std::floor(y0 - grow)), RoundL(std::ceil(x1 + grow)) + 1,
               RoundL(std::ceil(y1 + grow)) + 1};
}

platform::DcPath ToDcPath(const std::vector<DPoint>& pts, const std::vector<BYTE>& types) {
  platform::DcPath p;
  p.points.reserve(pts.size());
  // The fractions of a pixel are kept up to this conversion, so rounding happens once.
  for (const DPoint& d : pts) p.points.push_back(POINTFIX{ToFix(d.x), ToFix(d.y)});
  p.types = types;
  return p;
}

// Checks the figures: each starts with a move, Bezier points come in
// threes. Drops figures with nothing after their move.
void Tidy(std::vector<DPoint>& pts, std::vector<BYTE>& types) {
  std::vector<DPoint> op;
  std::vector<BYTE> ot;
  size_t i = 0;
  while (i < pts.size()) {
    size_t start = i++;
    while (i < pts.size() && (types[i] & ~PT_CLOSEFIGURE) != PT_MOVETO) ++i;
    // A lone move is common: PolyDraw puts a move to the current position first, and a list that
    // starts with its own PT_MOVETO leaves it with nothing after it.
    if (i - start < 2) continue;
    op.push_back(pts[start]);
    // The first point of the list is taken as a start whatever its type, so the result begins with
    // a move.
    ot.push_back(PT_MOVETO);
    for (size_t k = start + 1; k < i; ++k) {
      op.push_back(pts[k]);
      ot.push_back(types[k]);
    }
  }
  pts.swap(op);
  types.swap(ot);
}

// The last step of a drawing call and of the path functions. The lists come by value because
// tidying and closing change them. Nothing to draw, nothing visible, or a null pen and brush count
// as success.
BOOL Emit(HDC hdc, DcDrawState* s, std::vector<DPoint> pts, std::vector<BYTE> types, bool fill, bool stroke) {
  const DcAttrs& a = s->a;
  if (pts.size() > kMaxPathPoints) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  Tidy(pts, types);
  if (pts.empty()) return TRUE;
  DeviceOp op;
  op.clip = OpClip(*s);
  // A clip that is not whole and has no rectangles hides everything.
  if (!op.clip.whole && op.clip.rects.empty()) return TRUE;
  if (stroke) op.pen = MakePen(a);
  if (fill) op.brush = MakeBrush(a, a.brushObj);
  bool doStroke = stroke && op.pen.kind != platform::DcPen::Null;
  bool doFill = fill && op.brush.kind != platform::DcBrush::Null;
  if (!doStroke && !doFill) return TRUE;
  if (doFill) {
    // A fill closes every figure.
    for (size_t i = 0; i < types.size(); ++i)
      if (i + 1 == types.size() || (types[i + 1] & ~PT_CLOSEFIGURE) == PT_MOVETO) types[i] |= PT_CLOSEFIGURE;
  }
  // Room for the pen around the points: half its width, stretched by the miter limit for sharp
  // joins. A width of 4 with limit 10 gives 20 and one pixel more; a width of 0 gives 2.
  double grow = doStroke ? std::max(1.0, op.pen.width * std::max(1.0f, a.miterLimit) / 2.0) + 1 : 0;
  op.dest = BoundsOf(pts, grow);
  op.path = ToDcPath(pts, types);
  // Cut into lines, a path costs its points' edges in every fill and
  // stroke: one of more points than a page can hold is refused here, in
  // both modes alike, before the page keeps it.
  if (FlatPointCount(op.path) > platform::kMaxFlatPathPoints) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  op.fillMode = a.polyFillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  if (doStroke && doFill) {
    op.kind = DeviceOp::StrokeAndFill;
    op.mix = FillMix(a, op.brush);
  } else if (doFill) {
    op.kind = DeviceOp::FillPath;
    op.mix = FillMix(a, op.brush);
  } else {
    op.kind = DeviceOp::StrokePath;
    // A null brush may have been fetched when a fill was asked for; a plain stroke carries a
    // default one instead.
    op.brush = platform::DcBrush();
    // The drawing mode goes into both the foreground and the background byte, so R2_COPYPEN (13)
    // becomes 0x0D0D.
    op.mix = static_cast<MIX>(a.rop2) | (static_cast<MIX>(a.rop2) << 8);
  }
  return Submit(hdc, op);
}

// Draws the figures, or adds them to the open path.
BOOL Draw(HDC hdc, DcDrawState* s, Figures&& f, bool fill, bool stroke) {
  DcAttrs& a = s->a;
  // While a path is open, figures are only recorded: pen, brush and clip are looked at later, when
  // the path is drawn.
  if (a.pathState == PathState::Open) {
    // Tested before anything is added, so a refused call leaves the path as it was.
    if (a.pathPoints.size() + f.pts.size() > kMaxPathPoints) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    size_t from = 0;
    // The figure's first point is the current position, where the open figure already ends, so it
    // is left out. Two LineTo calls in a row record three points, not four, and stay one figure.
    if (f.continues && a.figureOpen && !f.types.empty()) from = 1;  // joins the open figure
    for (size_t i = from; i < f.pts.size(); ++i) {
      a.pathPoints.push_back(f.pts[i]);
      a.pathTypes.push_back(f.types[i]);
    }
    // Only calls that go on from the current position leave a figure that can be continued, and
    // only while it is not closed. After the others the next LineTo starts a figure of its own.
    a.figureOpen = f.continues && !f.types.empty() && !(f.types.back() & PT_CLOSEFIGURE);
    return TRUE;
  }
  return Emit(hdc, s, std::move(f.pts), std::move(f.types), fill, stroke);
}

DPoint Dev(const DcAttrs& a, const POINT& p) { return ToDevice(a, p.x, p.y); }
DPoint Dev(const DcAttrs& a, double x, double y) { return ToDevice(a, x, y); }

}  // namespace

// ------------------------------------------------------------------ lines
PLATFORM_API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  if (lppt) *lppt = s->a.cur;
  s->a.cur = POINT{x, y};
  // No point goes into an open path here. The next LineTo starts a new figure, since it can no
  // longer join the old one, and records the move itself.
  s->a.figureOpen = false;
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt) {
  DcDrawState* s = StateOf(hdc);
  if (!s || !lppt) return FALSE;
  *lppt = s->a.cur;
  return TRUE;
}

PLATFORM_API BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  DcAttrs& a = s->a;
  Figures f;
  f.continues = true;
  // The start must be taken before the current position changes two lines below.
  f.Move(Dev(a, a.cur));
  f.Line(Dev(a, x, y));
  a.cur = POINT{x, y};
  BOOL ok = Draw(hdc, s, std::move(f), false, true);
  return ok;
}

// Neither starts from the current position nor moves it, so it needs two points of its own.
PLATFORM_API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  if (!apt || cpt < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Figures f;
  f.Move(Dev(s->a, apt[0]));
  for (int i = 1; i < cpt; ++i) f.Line(Dev(s->a, apt[i]));
  s->a.figureOpen = false;
  return Draw(hdc, s, std::move(f), false, true);
}

PLATFORM_API BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  // One point is enough, because the line starts at the current position.
  if (!apt || cpt == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DcAttrs& a = s->a;
  Figures f;
  f.continues = true;
  f.Move(Dev(a, a.cur));
  for (DWORD i = 0; i < cpt; ++i) f.Line(Dev(a, apt[i]));
  a.cur = apt[cpt - 1];
  return Draw(hdc, s, std::move(f), false, true);
}

namespace {
// Several polylines, or polygons (closed and filled), drawn as one; every
// figure takes two points at least.
template <typename Count>
BOOL DrawPolyFigures(HDC hdc, const POINT* apt, const Count* asz, Count csz, bool polygons) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  if (!apt || !asz || csz <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Figures f;
  // Runs on through all figures: counts of 3 and 4 take points 0 to 2 and then 3 to 6.
  size_t k = 0;
  for (Count i = 0; i < csz; ++i) {
    // The figures are only collected here and drawn after the loop, so a bad count further on
    // leaves nothing half drawn.
    if (asz[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    f.Move(Dev(s->a, apt[k++]));
    for (Count j = 1; j < asz[i]; ++j) f.Line(Dev(s->a, apt[k++]));
    if (polygons) f.Close();
  }
  s->a.figureOpen = false;
  return Draw(hdc, s, std::move(f), polygons, true);
}
}  // namespace

PLATFORM_API BOOL WINAPI PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz) {
  return DrawPolyFigures(hdc, apt, asz, csz, false);
}

PLATFORM_API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
  if (cpt < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  INT n = cpt;
  // A polygon is the case of one figure; counts of 0 and 1 are refused there.
  return PolyPolygon(hdc, apt, &n, 1);
}

PLATFORM_API BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
  return DrawPolyFigures(hdc, apt, asz, csz, true);
}

PLATFORM_API BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  // One start and three points for each curve, so 4, 7, 10 and so on.
  if (!apt || cpt < 4 || (cpt - 1) % 3 != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Figures f;
  f.Move(Dev(s->a, apt[0]));
  for (DWORD i = 1; i + 2 < cpt; i += 3) f.Bezier(Dev(s->a, apt[i]), Dev(s->a, apt[i + 1]), Dev(s->a, apt[i + 2]));
  s->a.figureOpen = false;
  return Draw(hdc, s, std::move(f), false, true);
}

PLATFORM_API BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  // The current position is the start, so the count is a plain multiple of three.
  if (!apt || cpt == 0 || cpt % 3 != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DcAttrs& a = s->a;
  Figures f;
  f.continues = true;
  f.Move(Dev(a, a.cur));
  for (DWORD i = 0; i + 2 < cpt; i += 3) f.Bezier(Dev(a, apt[i]), Dev(a, apt[i + 1]), Dev(a, apt[i + 2]));
  a.cur = apt[cpt - 1];
  return Draw(hdc, s, std::move(f), false, true);
}

PLATFORM_API BOOL WINAPI PolyDraw(HDC hdc, const POINT* apt, const BYTE* aj, int cpt) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  if (!apt || !aj || cpt <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DcAttrs& a = s->a;
  // Checked first: nothing is drawn of a bad list.
  for (int i = 0; i < cpt; ++i) {
    BYTE t = aj[i] & ~PT_CLOSEFIGURE;
    if (t == PT_BEZIERTO) {
      // A curve takes three entries in a row, all marked PT_BEZIERTO. The first test keeps the two
      // after it within the list.
      if (i + 2 >= cpt || (aj[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO || (aj[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
        return FALSE;
      i += 2;
    } else if (t != PT_MOVETO && t != PT_LINETO) {
      return FALSE;
    }
  }
  Figures f;
  f.continues = true;
  DPoint start = Dev(a, a.cur);
  f.Move(start);
  // Followed in a local copy, since the current position is set once, after the whole list.
  POINT cur = a.cur;
  for (int i = 0; i < cpt; ++i) {
    BYTE t = aj[i] & ~PT_CLOSEFIGURE;
    if (t == PT_MOVETO) {
      // Remembered in device pixels for a later close, which leads back to this point.
      start = Dev(a, apt[i]);
      f.Move(start);
    } else if (t == PT_LINETO) {
      f.Line(Dev(a, apt[i]));
    } else {
      f.Bezier(Dev(a, apt[i]), Dev(a, apt[i + 1]), Dev(a, apt[i + 2]));
      // Now i is at the curve's end point, so the position and the close flag below are read from
      // the last of the three.
      i += 2;
    }
    cur = apt[i];
    if (aj[i] & PT_CLOSEFIGURE) {
      f.Close();
      // The current position goes back to the figure's start.
      Matrix inv;
      // Without an inverse the position stays at the last point of the list.
      if (LogicalToDevice(a).Invert(inv)) {
        double x, y;
        inv.Apply(start.x, start.y, x, y);
        cur = POINT{RoundL(x), RoundL(y)};
      }
    }
  }
  a.cur = cur;
  return Draw(hdc, s, std::move(f), false, true);
}

// ----------------------------------------------------------------- shapes
PLATFORM_API BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  const DcAttrs& a = s->a;
  // A box without width or height draws nothing and still succeeds.
  if (left == right || top == bottom) return TRUE;
  BoxMap bm = BoxMap::Of(a, left, top, right, bottom);
  Figures f;
  // The corners run in the DC's arc direction. This matters when figures are gathered in one path
  // and filled by WINDING, where opposite directions cancel out.
  if (ArcGrows(a, bm)) {
    f.Move(bm.At(0, 0));
    f.Line(bm.At(1, 0));
    f.Line(bm.At(1, 1));
    f.Line(bm.At(0, 1));
  } else {
    f.Move(bm.At(1, 0));
    f.Line(bm.At(0, 0));
    f.Line(bm.At(0, 1));
    f.Line(bm.At(1, 1));
  }
  f.Close();
  s->a.figureOpen = false;
  return Draw(hdc, s, std::move(f), true, true);
}

PLATFORM_API BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  const DcAttrs& a = s->a;
  if (left == right || top == bottom) return TRUE;
  double bw = std::fabs(static_cast<double>(right) - left), bh = std::fabs(static_cast<double>(bottom) - top);
  // The corner ellipse as a share of the box, at most all of it: a width of 20 on a box of 100
  // gives 0.2. Signs are ignored, and a corner as large as the box makes the whole shape an
  // ellipse.
  double ew = std::min(1.0, std::fabs(width) / bw), eh = std::min(1.0, std::fabs(height) / bh);
  // Without a corner width or height there is nothing to round.
  if (ew <= 0 || eh <= 0) return Rectangle(hdc, left, top, right, bottom);
  BoxMap bm = BoxMap::Of(a, left, top, right, bottom);
  // Corner arcs: quarter ellipses of the corner box, drawn clockwise on the
  // unit box from the top edge.
  const double k = 4.0 / 3.0 * std::tan(kPi / 8);
  // Width and height are those of the full corner ellipse, so a corner reaches half as far: 0.1 of
  // the box in the example of 0.2.
  double rx = ew / 2, ry = eh / 2;
  Figures f;
  f.Move(bm.At(rx, 0));
  f.Line(bm.At(1 - rx, 0));
  // From the top edge round to the right one. Each control point lies on the edge its end touches,
  // so the corner runs smoothly into the straight sides; the other three corners follow the same
  // pattern.
  f.Bezier(bm.At(1 - rx + k * rx, 0), bm.At(1, ry - k * ry), bm.At(1, ry));
  f.Line(bm.At(1, 1 - ry));
  f.Bezier(bm.At(1, 1 - ry + k * ry), bm.At(1 - rx + k * rx, 1), bm.At(1 - rx, 1));
  f.Line(bm.At(rx, 1));
  f.Bezier(bm.At(rx - k * rx, 1), bm.At(0, 1 - ry + k * ry), bm.At(0, 1 - ry));
  f.Line(bm.At(0, ry));
  f.Bezier(bm.At(0, ry - k * ry), bm.At(rx - k * rx, 0), bm.At(rx, 0));
  f.Close();
  s->a.figureOpen = false;
  return Draw(hdc, s, std::move(f), true, true);
}

PLATFORM_API BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  const DcAttrs& a = s->a;
  if (left == right || top == bottom) return TRUE;
  BoxMap bm = BoxMap::Of(a, left, top, right, bottom);
  bool grows = ArcGrows(a, bm);
  Figures f;
  // Angle 0 is the middle of the right side. The four quarter arcs come back to it, and the close
  // joins the ends.
  f.Move(bm.At(1, 0.5));
  ArcSegments(bm, 0, grows ? 2 * kPi : -2 * kPi, f);
  f.Close();
  s->a.figureOpen = false;
  return Draw(hdc, s, std::move(f), true, true);
}

namespace {

enum class ArcKind { Arc, ArcTo, Chord, Pie };

BOOL ArcShape(HDC hdc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  DcAttrs& a = s->a;
  if (l == r || t == b) return TRUE;
  BoxMap bm = BoxMap::Of(a, l, t, r, b);
  double us, vs, ue, ve;
  // In unit coordinates the ellipse is a circle, so plain angles fit. For a 200 by 100 box mapped
  // one to one in GM_ADVANCED, a radial point at its top right corner gives -45 degrees, and the
  // arc starts where the line from the centre to that corner meets the ellipse. A flat box draws
  // nothing.
  if (!bm.Unit(a, xs, ys, us, vs) || !bm.Unit(a, xe, ye, ue, ve)) return TRUE;
  double a0 = std::atan2(vs - 0.5, us - 0.5), a1 = std::atan2(ve - 0.5, ue - 0.5);
  double sweep = SweepOf(a0, a1, ArcGrows(a, bm));
  DPoint first = bm.At(0.5 + 0.5 * std::cos(a0), 0.5 + 0.5 * std::sin(a0));
  Figures f;
  if (kind == ArcKind::ArcTo) {
    f.continues = true;
    f.Move(Dev(a, a.cur));
    // A straight line leads from the current position to the start of the arc.
    f.Line(first);
  } else if (kind == ArcKind::Pie) {
    // The figure starts at the centre, so closing it draws the second radius.
    f.Move(bm.At(0.5, 0.5));
    f.Line(first);
  } else {
    f.Move(first);
  }
  ArcSegments(bm, a0, sweep, f);
  bool closed = kind == ArcKind::Chord || kind == ArcKind::Pie;
  if (closed) f.Close();
  if (kind == ArcKind::ArcTo) {
    Matrix inv;
    // Read before the figures are moved into Draw. Of the four kinds only ArcTo changes the
    // current position, and it lands on the arc's end taken back to logical units.
    DPoint end = f.pts.back();
    double x, y;
    if (LogicalToDevice(a).Invert(inv)) {
      inv.Apply(end.x, end.y, x, y);
      a.cur = POINT{RoundL(x), RoundL(y)};
    }
  } else {
    a.figureOpen = false;
  }
  return Draw(hdc, s, std::move(f), closed, true);
}

}  // namespace

PLATFORM_API BOOL WINAPI Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  return ArcShape(hdc, ArcKind::Arc, x1, y1, x2, y2, x3, y3, x4, y4);
}
PLATFORM_API BOOL WINAPI ArcTo(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2,
                               int yr2) {
  return ArcShape(hdc, ArcKind::ArcTo, left, top, right, bottom, xr1, yr1, xr2, yr2);
}
PLATFORM_API BOOL WINAPI Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  return ArcShape(hdc, ArcKind::Chord, x1, y1, x2, y2, x3, y3, x4, y4);
}
PLATFORM_API BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2) {
  return ArcShape(hdc, ArcKind::Pie, left, top, right, bottom, xr1, yr1, xr2, yr2);
}

PLATFORM_API BOOL WINAPI AngleArc(HDC hdc, int x, int y, DWORD r, FLOAT startAngle, FLOAT sweepAngle) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  if (r > 0x7FFFFFFF || !std::isfinite(startAngle) || !std::isfinite(sweepAngle)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DcAttrs& a = s->a;
  // Angles in degrees counterclockwise from the x axis, with logical y down:
  // the circle's points are (x + r cos, y - r sin).
  double rad = static_cast<double>(r);
  // The sweep is held to ten turns either way, which keeps the arc to about 40 segments however
  // large the angle is.
  double a0 = startAngle * kPi / 180, sw = std::max(-3600.0, std::min(3600.0, static_cast<double>(sweepAngle))) * kPi / 180;
  Matrix l2d = LogicalToDevice(a);
  // The circle's box is built in logical units without BoxMap::Of, so no edges are left out in
  // GM_COMPATIBLE.
  Matrix unit{2 * rad, 0, 0, 2 * rad, x - rad, y - rad};
  BoxMap bm;
  bm.m = unit.Then(l2d);
  Figures f;
  f.continues = true;
  f.Move(Dev(a, a.cur));
  // Unit angles run with y down: the logical angle turned over.
  f.Line(bm.At(0.5 + 0.5 * std::cos(-a0), 0.5 + 0.5 * std::sin(-a0)));
  // Without a sweep only the line to the starting point is drawn; ArcSegments would add a curve of
  // no length.
  if (sw != 0) ArcSegments(bm, -a0, -sw, f);
  // Worked out in logical units, with the limited sweep, so no inverse transform is needed.
  double ex = x + rad * std::cos(a0 + sw), ey = y - rad * std::sin(a0 + sw);
  a.cur = POINT{RoundL(ex), RoundL(ey)};
  return Draw(hdc, s, std::move(f), false, true);
}

// ------------------------------------------------------------------ paths
namespace {

void ClearPath(DcAttrs& a) {
  a.pathState = PathState::None;
  a.pathPoints.clear();
  a.pathTypes.clear();
  a.figureOpen = false;
}

// The closed path for a fill, stroke or clip; FALSE without one.
DcDrawState* ClosedPath(HDC hdc) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return nullptr;
  // A path still open fails just like no path at all; EndPath has to come first.
  if (s->a.pathState != PathState::Closed) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return nullptr;
  }
  return s;
}

// The path's figures with its Bezier curves as lines (device pixels).
// *tooMany: the lines would take more than kMaxPathPoints points (the
// figures are then left out).
std::vector<std::vector<DPoint>> Flattened(const std::vector<DPoint>& pts, const std::vector<BYTE>& types,
                                           bool* tooMany, std::vector<BYTE>* outTypes = nullptr,
                                           std::vector<DPoint>* outPts = nullptr) {
  std::vector<std::vector<DPoint>> polys;
  // Counts the points made so far, and the loop tests it before each further step. outPts and
  // outTypes go together: both are given or neither.
  size_t total = 0;
  *tooMany = false;
  for (size_t i = 0; i < pts.size(); ++i) {
    if (total > kMaxPathPoints) {
      *tooMany = true;
      polys.clear();
      if (outPts) outPts->clear(), outTypes->clear();
      return polys;
    }
    BYTE t = types[i] & ~PT_CLOSEFIGURE;
    if (t == PT_MOVETO || polys.empty()) {
      polys.emplace_back();
      polys.back().push_back(pts[i]);
      if (outPts) outPts->push_back(pts[i]), outTypes->push_back(PT_MOVETO);
    } else if (t == PT_BEZIERTO && i + 2 < pts.size()) {
      // The curve starts at the last point already put out, so neighbouring pieces share it.
      DPoint p0 = polys.back().back(), p1 = pts[i], p2 = pts[i + 1], p3 = pts[i + 2];
      double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                   std::hypot(p3.x - p2.x, p3.y - p2.y);
      // The length of the control lines is at least that of the curve. Taking twice its square
      // root makes long curves get more pieces, but fewer for each pixel: 100 pixels give 20
      // pieces.
      const double pieces = std::ceil(std::sqrt(len) * 2);
      // The limit is tested on the double, because converting a huge value or NaN to int is
      // undefined. Both end up as 1000 pieces.
      int n = pieces >= 1000 || !(pieces == pieces) ? 1000 : std::max(1, static_cast<int>(pieces));
      total += static_cast<size_t>(n);
      // Starts at 1, since the point for 0 is already there; the last step gives exactly the end
      // point.
      for (int k = 1; k <= n; ++k) {
        double u = static_cast<double>(k) / n, v = 1 - u;
        DPoint q{v * v * v * p0.x + 3 * v * v * u * p1.x + 3 * v * u * u * p2.x + u * u * u * p3.x,
                 v * v * v * p0.y + 3 * v * v * u * p1.y + 3 * v * u * u * p2.y + u * u * u * p3.y};
        polys.back().push_back(q);
        if (outPts) outPts->push_back(q), outTypes->push_back(PT_LINETO);
      }
      i += 2;
      // The close flag sits on the curve's third point and moves to the last line made from it.
      if (outTypes && (types[i] & PT_CLOSEFIGURE)) outTypes->back() |= PT_CLOSEFIGURE;
    } else {
      polys.back().push_back(pts[i]);
      if (outPts) outPts->push_back(pts[i]), outTypes->push_back(static_cast<BYTE>(PT_LINETO | (types[i] & PT_CLOSEFIGURE)));
    }
    ++total;
  }
  return polys;
}

}  // namespace

PLATFORM_API BOOL WINAPI BeginPath(HDC hdc) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  // An earlier path, open or closed, is thrown away.
  ClearPath(s->a);
  s->a.pathState = PathState::Open;
  return TRUE;
}

PLATFORM_API BOOL WINAPI EndPath(HDC hdc) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  if (s->a.pathState != PathState::Open) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  s->a.pathState = PathState::Closed;
  s->a.figureOpen = false;
  return TRUE;
}

PLATFORM_API BOOL WINAPI AbortPath(HDC hdc) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  ClearPath(s->a);
  return TRUE;
}

PLATFORM_API BOOL WINAPI CloseFigure(HDC hdc) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  DcAttrs& a = s->a;
  if (a.pathState != PathState::Open) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  if (!a.pathTypes.empty()) a.pathTypes.back() |= PT_CLOSEFIGURE;
  // The current position stays where it is; the next LineTo starts a new figure from there.
  a.figureOpen = false;
  return TRUE;
}

namespace {
BOOL DrawPath(HDC hdc, bool fill, bool stroke) {
  DcDrawState* s = ClosedPath(hdc);
  if (!s) return FALSE;
  // The path is used up before drawing, so it is gone even when Emit fails. Its points are already
  // in device pixels: a transform changed since does not move them, while the pen and brush are
  // those selected now.
  std::vector<DPoint> pts = std::move(s->a.pathPoints);
  std::vector<BYTE> types = std::move(s->a.pathTypes);
  ClearPath(s->a);
  return Emit(hdc, s, std::move(pts), std::move(types), fill, stroke);
}
}  // namespace

PLATFORM_API BOOL WINAPI FillPath(HDC hdc) { return DrawPath(hdc, true, false); }
PLATFORM_API BOOL WINAPI StrokePath(HDC hdc) { return DrawPath(hdc, false, true); }
PLATFORM_API BOOL WINAPI StrokeAndFillPath(HDC hdc) { return DrawPath(hdc, true, true); }

PLATFORM_API BOOL WINAPI SelectClipPath(HDC hdc, int mode) {
  DcDrawState* s = ClosedPath(hdc);
  if (!s) return FALSE;
  // A bad mode is refused before the path is used up.
  if (mode < RGN_MIN || mode > RGN_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DcAttrs& a = s->a;
  const RECTL device{0, 0, s->info.horzRes, s->info.vertRes};
  bool tooMany = false;
  std::vector<std::vector<DPoint>> polys = Flattened(a.pathPoints, a.pathTypes, &tooMany);
  if (tooMany) {
    ClearPath(a);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // Limited to the device, so the cost depends on its rows and not on the size of the path.
  // Figures left open are closed by FromPolygons.
  Region r = Region::FromPolygons(polys, a.polyFillMode, &device);
  ClearPath(a);
  if (mode == RGN_COPY) {
    a.clip = std::move(r);
  } else {
    Region cur = a.clip ? *a.clip : Region::FromRect(RECTL{0, 0, s->info.horzRes, s->info.vertRes});
    a.clip = Region::Combine(cur, r, mode);
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI FlattenPath(HDC hdc) {
  DcDrawState* s = ClosedPath(hdc);
  if (!s) return FALSE;
  DcAttrs& a = s->a;
  std::vector<DPoint> pts;
  std::vector<BYTE> types;
  bool tooMany = false;
  // Only the two flat lists are wanted; the figures returned are dropped. They are swapped in
  // after the test below, so on failure the path keeps its curves.
  Flattened(a.pathPoints, a.pathTypes, &tooMany, &types, &pts);
  if (tooMany) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  a.pathPoints.swap(pts);
  a.pathTypes.swap(types);
  return TRUE;
}

PLATFORM_API int WINAPI GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt) {
  DcDrawState* s = ClosedPath(hdc);
  if (!s) return -1;
  const DcAttrs& a = s->a;
  int n = static_cast<int>(a.pathPoints.size());
  // A count of 0 asks for the number of points and needs no buffers.
  if (cpt == 0) return n;
  if (!apt || !aj || cpt < n) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Matrix inv;
  // Uses the transform in force now, which may differ from the one the points were recorded with.
  if (!LogicalToDevice(a).Invert(inv)) return -1;
  for (int i = 0; i < n; ++i) {
    double x, y;
    inv.Apply(a.pathPoints[static_cast<size_t>(i)].x, a.pathPoints[static_cast<size_t>(i)].y, x, y);
    // Fractions are rounded away here, so the points can differ slightly from the stored ones. The
    // path itself stays in the DC.
    apt[i] = POINT{RoundL(x), RoundL(y)};
    aj[i] = a.pathTypes[static_cast<size_t>(i)];
  }
  return n;
}
