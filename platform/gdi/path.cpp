// Path objects and the engine's path drawing: fills by the winding or the
// alternate rule, cosmetic lines (solid, alternate, styled) and wide
// geometric lines, all as spans through the brush and mix.
#include <algorithm>
#include <cmath>

#include "platform/gdi/internal.h"

namespace platform::gdi {
namespace {

LONG FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<LONG>(q);
}
// First pixel whose centre (16 x + 8 in 28.4) is at or right of v.
LONG CeilPixel(int64_t v) { return FloorDiv(v - 8 + 15, 16); }
// First row whose centre (16 y + 8 in 28.4) is at or below v.
int64_t FirstRowFrom(int64_t v) { return -int64_t{FloorDiv(-(v - 8), 16)}; }
// The centre of a row in 28.4.
int64_t RowCentre(LONG row) { return 16 * static_cast<int64_t>(row) + 8; }
// Where the edge from (x0, y0) down to (x1, y1) crosses ys, rounded down
// (128 bits: both factors may span the whole 28.4 range).
int64_t CrossingAt(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t ys) {
  const __int128 num = static_cast<__int128>(ys - y0) * (x1 - x0), den = y1 - y0;
  __int128 q = num / den;
  if (num % den != 0 && ((num < 0) != (den < 0))) --q;
  return x0 + static_cast<int64_t>(q);
}
// Where the pixels a crossing at x starts lie on a surface `width` pixels
// wide: 0 at or left of its first, 2 at or right of its last, 1 between.
int SideOf(int64_t x, LONG width) {
  const LONG at = CeilPixel(x);
  return at <= 0 ? 0 : at < width ? 1 : 2;
}

using Poly = std::vector<POINTFIX>;

// The most dashes one styled stroke is cut into, and the most points a
// path is flattened into: work past them fails the call.
constexpr size_t kMaxDashes = size_t(1) << 18;
constexpr size_t kMaxFlatPoints = size_t(1) << 22;

// A point in pixels as 28.4, held inside the 28.4 range.
POINTFIX ClampedFix(double x, double y) {
  auto fix = [](double v) {
    const double f = std::round(v * 16);
    if (!(f == f)) return FIX{0};
    return static_cast<FIX>(std::clamp(f, -2147483000.0, 2147483000.0));
  };
  return POINTFIX{fix(x), fix(y)};
}

void FlattenBezier(POINTFIX p0, POINTFIX p1, POINTFIX p2, POINTFIX p3, Poly& out) {
  auto d = [](FIX a, FIX b) { return static_cast<double>(a) - b; };
  double len = std::hypot(d(p1.x, p0.x), d(p1.y, p0.y)) + std::hypot(d(p2.x, p1.x), d(p2.y, p1.y)) +
               std::hypot(d(p3.x, p2.x), d(p3.y, p2.y));
  int steps = static_cast<int>(std::clamp(len / 32.0, 4.0, 256.0));
  for (int i = 1; i <= steps; ++i) {
    double t = static_cast<double>(i) / steps, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back(POINTFIX{static_cast<FIX>(std::lround(a * p0.x + b * p1.x + c * p2.x + d * p3.x)),
                           static_cast<FIX>(std::lround(a * p0.y + b * p1.y + c * p2.y + d * p3.y))});
  }
}

// Fills polygons (each closed implicitly) by the winding or alternate rule.
void FillPolys(const std::vector<Poly>& polys, bool winding, SpanPainter& sp) {
  struct Edge {
    int64_t x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  int64_t ymin = INT64_MAX, ymax = INT64_MIN;
  for (const Poly& p : polys) {
    if (p.size() < 2) continue;
    for (size_t i = 0; i < p.size(); ++i) {
      POINTFIX a = p[i], b = p[(i + 1) % p.size()];
      if (a.y == b.y) continue;
      Edge e = a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1};
      edges.push_back(e);
      ymin = std::min(ymin, e.y0);
      ymax = std::max(ymax, e.y1);
    }
  }
  if (edges.empty()) return;
  const LONG rowTop = std::max<LONG>(CeilPixel(ymin), 0);
  const LONG rowEnd = std::min<LONG>(CeilPixel(ymax), sp.op.dst.height);
  if (rowTop >= rowEnd) return;
  const LONG width = sp.op.dst.width;
  // Where an edge crosses the centre of a row (ys in 28.4), and the pixel
  // that crossing starts: at or left of the surface's first pixel centre
  // the crossing only adds its winding; at or right of its last it only
  // ends a span the surface cuts at its right side anyway. Along an edge
  // the crossing moves one way only, so an edge's rows are those of one
  // side, then of the next.
  auto crossing = [](const Edge& e, int64_t ys) { return CrossingAt(e.x0, e.y0, e.x1, e.y1, ys); };
  auto centre = RowCentre;
  auto side = [&](const Edge& e, LONG row) { return SideOf(crossing(e, centre(row)), width); };
  // The rows of an edge on the left add its winding to the row's start,
  // counted per row up front; those on the right are left out. A wide
  // stroke far outside the page leaves thousands of such edges in every
  // row. Only the rows in between (and those of short edges) are crossed
  // row by row.
  std::vector<int> leftStarts(static_cast<size_t>(rowEnd - rowTop) + 1, 0);
  struct Piece {
    const Edge* edge;
    LONG from, to;
  };
  std::vector<Piece> middle;
  constexpr LONG kShort = 32;  // rows of an edge crossed row by row anyway
  for (const Edge& e : edges) {
    // The rows whose centre is in [y0, y1).
    const LONG from = static_cast<LONG>(std::clamp<int64_t>(FirstRowFrom(e.y0), rowTop, rowEnd));
    const LONG to = static_cast<LONG>(std::clamp<int64_t>(FirstRowFrom(e.y1), rowTop, rowEnd));
    if (from >= to) continue;
    if (to - from <= kShort) {
      middle.push_back(Piece{&e, from, to});
      continue;
    }
    auto count = [&](int s, LONG f, LONG t) {
      if (f >= t || s == 2) return;
      if (s == 1) {
        middle.push_back(Piece{&e, f, t});
        return;
      }
      const int step = winding ? e.dir : 1;
      leftStarts[static_cast<size_t>(f - rowTop)] += step;
      leftStarts[static_cast<size_t>(t - rowTop)] -= step;
    };
    const int first = side(e, from), last = side(e, to - 1);
    if (first == last) {
      count(first, from, to);
      continue;
    }
    // The rows [from, a) on the first side, [a, b) in between, [b, to) on
    // the last.
    const LONG a = FirstRowWhere(from, to, [&](LONG row) { return side(e, row) != first; });
    const LONG b = FirstRowWhere(a, to, [&](LONG row) { return side(e, row) == last; });
    count(first, from, a);
    count(1, a, b);
    count(last, b, to);
  }
  std::sort(middle.begin(), middle.end(), [](const Piece& p, const Piece& q) { return p.from < q.from; });
  std::vector<const Piece*> active;
  size_t next = 0;
  std::vector<std::pair<int64_t, int>> xs;
  int leftWind = 0;
  for (LONG row = rowTop; row < rowEnd; ++row) {
    const int64_t ys = centre(row);
    xs.clear();
    leftWind += leftStarts[static_cast<size_t>(row - rowTop)];
    int rowWind = leftWind;
    while (next < middle.size() && middle[next].from <= row) active.push_back(&middle[next++]);
    size_t keep = 0;
    for (size_t k = 0; k < active.size(); ++k) {
      const Piece* p = active[k];
      if (p->to <= row) continue;
      active[keep++] = p;
      const Edge& e = *p->edge;
      const int64_t x = crossing(e, ys);
      // Only the crossings between the surface's sides are sorted.
      const LONG at = CeilPixel(x);
      if (at <= 0) rowWind += winding ? e.dir : 1;
      else if (at < width) xs.emplace_back(x, e.dir);
    }
    active.resize(keep);
    std::sort(xs.begin(), xs.end());
    // From the surface's left side, inside as the edges on the left make
    // it, to its right side; the painter cuts spans to the surface.
    int wind = rowWind;
    LONG from = 0;
    for (const auto& [x, dir] : xs) {
      const LONG at = CeilPixel(x);
      if (winding ? wind != 0 : (wind & 1)) sp.Span(row, from, at);
      wind += winding ? dir : 1;
      from = std::max(from, at);
    }
    if (winding ? wind != 0 : (wind & 1)) sp.Span(row, from, sp.op.dst.width);
  }
}

// Bounds of a polygon's points, in 28.4.
struct Box {
  int64_t left, top, right, bottom;
};

// Fills the union of polygons that are each y-monotone and wind one way (the
// pieces of a wide stroke: segment quads, join and cap discs, corner
// triangles), as FillPolys by the winding rule would, without sorting every
// crossing of every piece in each row. A pixel FillPolys paints is one where
// the windings of the crossings at or left of its centre add up to other
// than 0. A y-monotone polygon crosses a row's centre once on its downward
// chain and once on its upward one; when the upward crossing lies at or
// left of the downward one in every row, its winding is 0 or -1 everywhere,
// so the sum over the pieces is other than 0 exactly where one of them is
// -1: on the union of each piece's pixels from its upward crossing to its
// downward one. Those runs are merged per row and each painted once. False,
// with nothing painted, when a piece is not such a polygon (rounding to 28.4
// may twist a thin one): the caller then fills them all with FillPolys.
bool FillStrokePieces(const std::vector<Poly>& polys, const std::vector<Box>& boxes, SpanPainter& sp) {
  const LONG width = sp.op.dst.width, height = sp.op.dst.height;
  if (width <= 0 || height <= 0) return true;
  // The rows of the surface any piece reaches: at most those whose centre
  // lies in [ymin, ymax).
  int64_t ymin = INT64_MAX, ymax = INT64_MIN;
  for (const Box& b : boxes) {
    ymin = std::min(ymin, b.top);
    ymax = std::max(ymax, b.bottom);
  }
  if (ymin > ymax) return true;
  const LONG rowTop = static_cast<LONG>(std::clamp<int64_t>(FirstRowFrom(ymin), 0, height));
  const LONG rowEnd = static_cast<LONG>(std::clamp<int64_t>(FirstRowFrom(ymax), 0, height));
  if (rowTop >= rowEnd) return true;
  const size_t rowCount = static_cast<size_t>(rowEnd - rowTop);
  auto centre = RowCentre;
  // Where the edge from u (above) to v crosses ys, as FillPolys has it.
  auto crossing = [](const POINTFIX& u, const POINTFIX& v, int64_t ys) { return CrossingAt(u.x, u.y, v.x, v.y, ys); };
  // Along an edge the crossing moves one way only.
  auto side = [&](const POINTFIX& u, const POINTFIX& v, LONG row) {
    return SideOf(crossing(u, v, centre(row)), width);
  };
  // First every piece's rows are sorted out a stretch at a time, in which
  // its downward edge d0 -> d1 and its upward edge u0 -> u1 stay the same:
  // where both crossings lie left of the surface or both right of it the
  // piece paints nothing, where the upward one lies left and the downward
  // one right it paints the whole row (counted up front: a stroke wider
  // than the surface covers most rows many times over), and the rows where
  // one crosses the surface are kept to be walked one by one once the rows
  // painted whole are known.
  std::vector<int> whole(rowCount + 1, 0);
  struct Stretch {
    POINTFIX d0, d1, u0, u1;
    LONG from, to;
  };
  std::vector<Stretch> partial;
  constexpr LONG kShort = 8;  // rows kept to be walked without sorting them out
  auto sortOut = [&](const POINTFIX& d0, const POINTFIX& d1, const POINTFIX& u0, const POINTFIX& u1, LONG from,
                     LONG to) {
    if (to - from <= kShort) {
      partial.push_back(Stretch{d0, d1, u0, u1, from, to});
      return true;
    }
    // Each edge's rows: [from, a) on its first side, [a, b) in between, [b,
    // to) on its last.
    struct Sides {
      int first, last;
      LONG a, b;
    };
    auto sidesOf = [&](const POINTFIX& u, const POINTFIX& v) {
      Sides s{side(u, v, from), side(u, v, to - 1), to, to};
      if (s.first != s.last) {
        s.a = FirstRowWhere(from, to, [&](LONG row) { return side(u, v, row) != s.first; });
        s.b = FirstRowWhere(s.a, to, [&](LONG row) { return side(u, v, row) == s.last; });
      }
      return s;
    };
    auto sideAt = [](const Sides& s, LONG row) { return row < s.a ? s.first : row < s.b ? 1 : s.last; };
    const Sides sd = sidesOf(d0, d1), su = sidesOf(u0, u1);
    const LONG cuts[] = {sd.a, sd.b, su.a, su.b, to};
    LONG row = from;
    while (row < to) {
      LONG next = to;
      for (LONG c : cuts)
        if (c > row) next = std::min(next, c);
      const int d = sideAt(sd, row), u = sideAt(su, row);
      if (d == 1 || u == 1) {
        partial.push_back(Stretch{d0, d1, u0, u1, row, next});
      } else if (u == 0 && d == 2) {
        ++whole[static_cast<size_t>(row - rowTop)];
        --whole[static_cast<size_t>(next - rowTop)];
      } else if (u == 2 && d == 0) {
        return false;  // the downward crossing left of the upward one
      }
      row = next;
    }
    return true;
  };
  const int64_t firstCentre = 8, lastCentre = 16 * (static_cast<int64_t>(width) - 1) + 8;
  Poly ring;  // a piece's points from its top on, and the top again
  for (size_t j = 0; j < polys.size(); ++j) {
    const Poly& p = polys[j];
    const size_t n = p.size();
    if (n < 2) continue;
    // Its crossings all lie at or left of the first pixel's centre, or
    // right of the last one's: none of its pixels is on the surface.
    if (boxes[j].right <= firstCentre || boxes[j].left > lastCentre) continue;
    size_t top = 0;
    for (size_t i = 1; i < n; ++i)
      if (p[i].y < p[top].y) top = i;
    ring.assign(p.begin() + static_cast<ptrdiff_t>(top), p.end());
    ring.insert(ring.end(), p.begin(), p.begin() + static_cast<ptrdiff_t>(top) + 1);
    auto at = [&](size_t k) -> const POINTFIX& { return ring[k]; };
    // Down from the top to the bottom, then up back to it.
    size_t k = 1;
    while (k < n && at(k).y >= at(k - 1).y) ++k;
    const size_t bottom = k - 1;
    while (k < n && at(k).y <= at(k - 1).y) ++k;
    if (k < n) return false;
    // The rows whose centre is in [top, bottom), a stretch at a time: the
    // downward edge is at(down) -> at(down + 1), the upward at(up) -> at(up - 1).
    LONG row = static_cast<LONG>(std::clamp<int64_t>(FirstRowFrom(at(0).y), rowTop, rowEnd));
    const LONG to = static_cast<LONG>(std::clamp<int64_t>(FirstRowFrom(at(bottom).y), rowTop, rowEnd));
    size_t down = 0, up = n;
    while (row < to) {
      const int64_t ys = centre(row);
      while (at(down + 1).y <= ys) ++down;
      while (at(up - 1).y <= ys) --up;
      const LONG next = static_cast<LONG>(
          std::min<int64_t>({to, FirstRowFrom(at(down + 1).y), FirstRowFrom(at(up - 1).y)}));
      if (!sortOut(at(down), at(down + 1), at(up), at(up - 1), row, next)) return false;
      row = next;
    }
  }
  // The rows painted whole, and for each row the first one at or below it
  // that is not.
  std::vector<LONG> open(rowCount + 1);
  std::vector<bool> covered(rowCount);
  int count = 0;
  for (size_t i = 0; i < rowCount; ++i) covered[i] = (count += whole[i]) > 0;
  open[rowCount] = rowEnd;
  for (size_t i = rowCount; i-- > 0;) open[i] = covered[i] ? open[i + 1] : rowTop + static_cast<LONG>(i);
  auto openFrom = [&](LONG row) { return open[static_cast<size_t>(row - rowTop)]; };
  // Then the stretches kept are walked. The downward crossing is at or right
  // of the upward one in each of their rows when it is so exactly at their
  // first and last rows (between them the two edges stay apart by a linear
  // amount, and the crossings are that exact place rounded down): only the
  // rows no piece paints whole are walked then. Otherwise every row is, to
  // see whether the piece twists in one.
  auto apart = [&](const Stretch& s, LONG row) {
    const int64_t ys = centre(row);
    // Each exact crossing times its edge's height: x0 dy + (ys - y0) dx.
    auto scaled = [ys](const POINTFIX& a, const POINTFIX& b) {
      return static_cast<__int128>(a.x) * (int64_t{b.y} - a.y) +
             static_cast<__int128>(ys - a.y) * (int64_t{b.x} - a.x);
    };
    const int64_t dd = int64_t{s.d1.y} - s.d0.y, du = int64_t{s.u1.y} - s.u0.y;
    return scaled(s.d0, s.d1) * du >= scaled(s.u0, s.u1) * dd;
  };
  using Run = std::pair<LONG, LONG>;
  std::vector<std::vector<Run>> rows(rowCount);
  // Adds [a, b) to a row's runs, kept sorted, apart and not touching.
  auto insert = [](std::vector<Run>& v, LONG a, LONG b) {
    if (v.empty() || v.back().second < a) {
      v.emplace_back(a, b);
      return;
    }
    auto it = std::lower_bound(v.begin(), v.end(), a, [](const Run& r, LONG x) { return r.second < x; });
    if (it->first > b) {
      v.insert(it, Run{a, b});
      return;
    }
    auto last = std::upper_bound(it, v.end(), b, [](LONG x, const Run& r) { return x < r.first; });
    it->first = std::min(it->first, a);
    it->second = std::max(b, (last - 1)->second);
    v.erase(it + 1, last);
  };
  for (const Stretch& s : partial) {
    const bool checked = apart(s, s.from) && apart(s, s.to - 1);
    for (LONG row = checked ? openFrom(s.from) : s.from; row < s.to; row = checked ? openFrom(row + 1) : row + 1) {
      const int64_t ys = centre(row), xd = crossing(s.d0, s.d1, ys), xu = crossing(s.u0, s.u1, ys);
      if (xd < xu) return false;
      const size_t i = static_cast<size_t>(row - rowTop);
      const LONG a = std::max<LONG>(CeilPixel(xu), 0), b = std::min<LONG>(CeilPixel(xd), width);
      if (a < b && !covered[i]) insert(rows[i], a, b);
    }
  }
  for (size_t i = 0; i < rowCount; ++i) {
    const LONG y = rowTop + static_cast<LONG>(i);
    if (covered[i]) {
      sp.Span(y, 0, width);
      continue;
    }
    for (const Run& r : rows[i]) sp.Span(y, r.first, r.second);
  }
  return true;
}

struct Pixel {
  LONG x, y;
};
LONG RoundFix(FIX v) { return ((v >> 3) + 1) >> 1; }

// Cosmetic line state: the style runs on across segments and figures.
struct Style {
  std::vector<LONG> dashes;  // style units (pixels), on/off alternately
  LONG total = 0;
  LONG pos = 0;  // within [0, total)
  bool startGap = false;
  void Advance(int64_t steps) {
    if (total > 0) pos = static_cast<LONG>((pos + steps % total) % total);
  }
  bool On() const {
    if (dashes.empty()) return true;
    LONG p = pos % total, i = 0;
    while (p >= dashes[i]) {
      p -= dashes[i];
      ++i;
    }
    return ((i & 1) == 0) != startGap;
  }
};

// The part [t0, t1] of the segment p0 -> p1 (0 and 1 its ends) inside the
// box; false when it misses the box.
bool ClipToBox(double x0, double y0, double x1, double y1, double bx0, double by0, double bx1, double by1,
               double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  const double d[2] = {x1 - x0, y1 - y0}, s[2] = {x0, y0}, lo[2] = {bx0, by0}, hi[2] = {bx1, by1};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (s[k] < lo[k] || s[k] > hi[k]) return false;
      continue;
    }
    double a = (lo[k] - s[k]) / d[k], b = (hi[k] - s[k]) / d[k];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}

void CosmeticSegment(Pixel a, Pixel b, Style& st, SpanPainter& sp) {
  const int64_t ddx = int64_t{b.x} - a.x, ddy = int64_t{b.y} - a.y;
  const int64_t n = std::max(std::abs(ddx), std::abs(ddy));  // pixels drawn: the last one is left out
  const LONG w = sp.op.dst.width, h = sp.op.dst.height;
  const int64_t reach = 2 * (int64_t{w} + h) + 64;
  auto far = [&](const Pixel& p) { return p.x < -reach || p.y < -reach || p.x > w + reach || p.y > h + reach; };
  if (far(a) || far(b)) {
    // A segment reaching far past the surface is walked only where it
    // meets it: pixel i lies at a + (b - a) i / n, the style runs on over
    // the pixels left out.
    double t0, t1;
    if (!ClipToBox(a.x, a.y, b.x, b.y, -2, -2, w + 2.0, h + 2.0, t0, t1)) {
      st.Advance(n);
      return;
    }
    const int64_t i0 = std::clamp<int64_t>(static_cast<int64_t>(std::floor(t0 * n)) - 1, 0, n);
    const int64_t i1 = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(t1 * n)) + 1, i0, n);
    st.Advance(i0);
    auto at = [n](int64_t from, int64_t d, int64_t i) {
      const int64_t num = 2 * d * i + n;  // rounded to the nearest pixel
      const int64_t q = num >= 0 ? num / (2 * n) : -((-num + 2 * n - 1) / (2 * n));
      return from + q;
    };
    for (int64_t i = i0; i < i1; ++i) {
      if (st.On()) {
        const int64_t x = at(a.x, ddx, i), y = at(a.y, ddy, i);
        if (x >= 0 && x < w && y >= 0 && y < h)
          sp.Span(static_cast<LONG>(y), static_cast<LONG>(x), static_cast<LONG>(x + 1));
      }
      st.Advance(1);
    }
    st.Advance(n - i1);
    return;
  }
  LONG dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  LONG sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  LONG x = a.x, y = a.y, err = (dx > dy ? dx : -dy) / 2;
  LONG runY = 0, runX0 = 0, runX1 = 0;
  bool run = false;
  auto flush = [&]() {
    if (run) sp.Span(runY, runX0, runX1);
    run = false;
  };
  for (LONG i = 0; i < n; ++i) {
    if (st.On()) {
      if (run && runY == y && x == runX1) runX1 = x + 1;
      else if (run && runY == y && x == runX0 - 1) runX0 = x;
      else {
        flush();
        run = true;
        runY = y;
        runX0 = x;
        runX1 = x + 1;
      }
    }
    st.Advance(1);
    LONG e2 = err;
    if (e2 > -dx) {
      err -= dy;
      x += sx;
    }
    if (e2 < dy) {
      err += dx;
      y += sy;
    }
  }
  flush();
}

// The polygons of circles of one radius `r` (pixels): the cosines and sines
// of their corners' angles, the same for every centre.
struct DiscShape {
  double r = 0;
  std::vector<std::pair<double, double>> unit;
};
DiscShape DiscOf(double r) {
  DiscShape s;
  s.r = r;
  int n = static_cast<int>(std::clamp(r * 2, 8.0, 64.0));
  for (int i = 0; i < n; ++i) {
    double a = 2 * M_PI * i / n;
    s.unit.emplace_back(std::cos(a), std::sin(a));
  }
  return s;
}
// A polygon of a circle around a point.
Poly Disc(double cx, double cy, const DiscShape& s) {
  Poly p;
  p.reserve(s.unit.size());
  for (const auto& [c, sn] : s.unit) p.push_back(ClampedFix(cx + s.r * c, cy + s.r * sn));
  return p;
}

// Makes every polygon wind the same way, so that the winding rule unites them.
void Orient(Poly& p) {
  double area = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const POINTFIX& a = p[i];
    const POINTFIX& b = p[(i + 1) % p.size()];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  if (area < 0) std::reverse(p.begin(), p.end());
}

// The pieces of a geometric stroke of the lines, each with its box: each
// segment's quadrilateral (lengthened by half the width at an open end with
// square caps), a disc at an open end with round caps (flat caps end at the
// end point) and, between segments, the join the pen asks for (a disc, the
// two bevel triangles or a miter). A piece `outside` says true for is left
// out.
template <typename Outside>
void StrokePiecesOf(const std::vector<Poly>& lines, const std::vector<bool>& closed, const LINEATTRS& la,
                    const Outside& outside, std::vector<Poly>& polys, std::vector<Box>& boxes) {
  double w = la.elWidth.e;
  if (!(w > 0)) w = 1;
  double h = w / 2;
  auto P = [](double x, double y) { return ClampedFix(x, y); };
  auto keep = [&](Poly&& p, const Box& b) {
    if (outside(b)) return;
    polys.push_back(std::move(p));
    boxes.push_back(b);
  };
  auto add = [&](Poly&& p) {
    if (p.empty()) return;
    Box b{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const POINTFIX& q : p) {
      b.left = std::min<int64_t>(b.left, q.x);
      b.top = std::min<int64_t>(b.top, q.y);
      b.right = std::max<int64_t>(b.right, q.x);
      b.bottom = std::max<int64_t>(b.bottom, q.y);
    }
    keep(std::move(p), b);
  };
  // Every cap and join disc of the stroke has the pen's half width as its
  // radius: its corners are turned once. A disc's points lie within that
  // radius of its centre.
  DiscShape disc;
  auto addDisc = [&](double cx, double cy) {
    const Box b{ClampedFix(cx - h, cy).x, ClampedFix(cx, cy - h).y, ClampedFix(cx + h, cy).x, ClampedFix(cx, cy + h).y};
    if (outside(b)) return;
    if (disc.unit.empty()) disc = DiscOf(h);
    keep(Disc(cx, cy, disc), b);
  };
  for (size_t f = 0; f < lines.size(); ++f) {
    const Poly& pts = lines[f];
    size_t n = pts.size();
    if (n == 0) continue;
    size_t segs = closed[f] ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
      double x0 = pts[i].x / 16.0, y0 = pts[i].y / 16.0;
      double x1 = pts[(i + 1) % n].x / 16.0, y1 = pts[(i + 1) % n].y / 16.0;
      double len = std::hypot(x1 - x0, y1 - y0);
      if (len == 0) continue;
      double ux = (x1 - x0) / len, uy = (y1 - y0) / len;
      double ex0 = 0, ex1 = 0;
      bool first = !closed[f] && i == 0, last = !closed[f] && i + 1 == segs;
      if (la.iEndCap == ENDCAP_SQUARE) {
        if (first) ex0 = h;
        if (last) ex1 = h;
      }
      double ax = x0 - ux * ex0, ay = y0 - uy * ex0, bx = x1 + ux * ex1, by = y1 + uy * ex1;
      double nx = -uy * h, ny = ux * h;
      add(Poly{P(ax + nx, ay + ny), P(bx + nx, by + ny), P(bx - nx, by - ny), P(ax - nx, ay - ny)});
    }
    // Round caps, and the joins between segments.
    for (size_t i = 0; i < n; ++i) {
      double vx = pts[i].x / 16.0, vy = pts[i].y / 16.0;
      bool end = !closed[f] && (i == 0 || i + 1 == n);
      if (end) {
        if (la.iEndCap == ENDCAP_ROUND) addDisc(vx, vy);
        continue;
      }
      // Bevel: the triangles between the two segments' corners on both
      // sides; miter: the outer corner pulled out to where the edges meet,
      // unless that is farther than the miter limit (then a bevel).
      const POINTFIX& a = pts[(i + n - 1) % n];
      const POINTFIX& c = pts[(i + 1) % n];
      double ax = vx - a.x / 16.0, ay = vy - a.y / 16.0, cx = c.x / 16.0 - vx, cy = c.y / 16.0 - vy;
      double la1 = std::hypot(ax, ay), la2 = std::hypot(cx, cy);
      if (la1 == 0 || la2 == 0) {
        if (la.iJoin == JOIN_ROUND) addDisc(vx, vy);  // a corner of a repeated point: no directions to turn between
        continue;
      }
      ax /= la1;
      ay /= la1;
      cx /= la2;
      cy /= la2;
      double n1x = -ay * h, n1y = ax * h, n2x = -cy * h, n2y = cx * h;
      if (la.iJoin == JOIN_ROUND) {
        // Round: on both sides the sector of the pen's circle between the
        // two segments' corners (the inner one lies inside the segments).
        // Unlike a whole disc it never reaches back past a segment's far
        // end, so a flat cap a short segment away stays where it is.
        const double a1 = std::atan2(n1y, n1x);
        double turn = std::atan2(n2y, n2x) - a1;
        while (turn > M_PI) turn -= 2 * M_PI;
        while (turn < -M_PI) turn += 2 * M_PI;
        const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(turn) * std::clamp(h * 2, 8.0, 64.0) / (2 * M_PI))));
        for (int side = -1; side <= 1; side += 2) {
          Poly sector{P(vx, vy)};
          for (int k = 0; k <= steps; ++k) {
            const double angle = a1 + turn * k / steps + (side < 0 ? M_PI : 0);
            sector.push_back(P(vx + h * std::cos(angle), vy + h * std::sin(angle)));
          }
          add(std::move(sector));
        }
        continue;
      }
      for (int side = -1; side <= 1; side += 2) {
        Poly t{P(vx, vy), P(vx + side * n1x, vy + side * n1y), P(vx + side * n2x, vy + side * n2y)};
        if (la.iJoin == JOIN_MITER) {
          double bx = side * (n1x + n2x), by = side * (n1y + n2y), bl = std::hypot(bx, by);
          double cosHalf = bl / (2 * h);
          double limit = la.eMiterLimit > 1 ? la.eMiterLimit : 1;
          if (cosHalf > 1e-6 && 1 / cosHalf <= limit) {
            double ml = h / cosHalf;
            t.insert(t.begin() + 2, P(vx + bx / bl * ml, vy + by / bl * ml));
          }
        }
        add(std::move(t));
      }
    }
  }
  for (Poly& p : polys) Orient(p);
}

void GeometricStroke(const std::vector<Poly>& lines, const std::vector<bool>& closed, const LINEATTRS& la,
                     SpanPainter& sp) {
  // A polygon wholly above the centre of the surface's first row, or wholly
  // below that of its last, crosses none of its rows: it is left out (a wide
  // stroke over a tall page leaves most of its pieces outside each band).
  // So is one wholly at or left of the centre of the first column, or right
  // of that of the last: in each row the windings of its crossings add up
  // to 0 before any pixel.
  const int64_t firstCentre = 8, lastRow = 16 * (static_cast<int64_t>(sp.op.dst.height) - 1) + 8,
                lastColumn = 16 * (static_cast<int64_t>(sp.op.dst.width) - 1) + 8;
  auto outside = [&](const Box& b) {
    return b.bottom <= firstCentre || b.top > lastRow || b.right <= firstCentre || b.left > lastColumn;
  };
  std::vector<Poly> polys;
  std::vector<Box> boxes;
  StrokePiecesOf(lines, closed, la, outside, polys, boxes);
  if (!FillStrokePieces(polys, boxes, sp)) FillPolys(polys, true, sp);
}

}  // namespace

std::vector<std::vector<POINTFIX>> GeometricStrokePieces(const std::vector<std::vector<POINTFIX>>& lines,
                                                         const std::vector<bool>& closed, const LINEATTRS& la) {
  std::vector<Poly> polys;
  std::vector<Box> boxes;
  StrokePiecesOf(lines, closed, la, [](const Box&) { return false; }, polys, boxes);
  return polys;
}

// Cuts the lines of a styled geometric stroke into their dashes: the style
// lengths (FLOATL, device pixels) run on across segments and figures; each
// dash becomes an open line of its own with the stroke's end caps. Only the
// dashes that can reach the surface (w x h, with a margin for the pen's
// width) are cut: the style runs on over the rest. False when the stroke
// would take more than kMaxDashes dashes.
bool CutIntoDashes(std::vector<Poly>& lines, std::vector<bool>& closed, const LINEATTRS& la, LONG w, LONG h) {
  std::vector<double> dashes;
  for (ULONG i = 0; i < la.cstyle; ++i) dashes.push_back(std::max(0.5, static_cast<double>(la.pstyle[i].e)));
  if (dashes.size() & 1) {
    std::vector<double> twice = dashes;
    twice.insert(twice.end(), dashes.begin(), dashes.end());
    dashes = twice;
  }
  double period = 0;
  for (double d : dashes) period += d;
  double width = la.elWidth.e;
  if (!(width > 0)) width = 1;
  const double margin = std::min(width, 1e9) / 2 + 2;
  size_t idx = 0;
  double left = dashes[0];
  bool on = (la.fl & LA_STARTGAP) == 0;
  std::vector<Poly> out;
  for (size_t f = 0; f < lines.size(); ++f) {
    const Poly& pts = lines[f];
    size_t n = pts.size();
    if (n < 2) continue;
    size_t segs = closed[f] ? n : n - 1;
    Poly cur;
    if (on) cur.push_back(pts[0]);
    for (size_t i = 0; i < segs; ++i) {
      double x0 = pts[i].x / 16.0, y0 = pts[i].y / 16.0;
      double x1 = pts[(i + 1) % n].x / 16.0, y1 = pts[(i + 1) % n].y / 16.0;
      double len = std::hypot(x1 - x0, y1 - y0), at = 0;
      auto pointAt = [&](double d) {
        const double t = len > 0 ? d / len : 0;
        return ClampedFix(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
      };
      // The style moved on to `to` along the segment without cutting: the
      // dash under way ends where the skipped part begins.
      auto skipTo = [&](double to) {
        if (to <= at) return;
        if (on) {
          cur.push_back(pointAt(at));
          if (cur.size() >= 2) out.push_back(std::move(cur));
          cur.clear();
        }
        double rest = to - at;
        if (rest > left) {
          rest -= left;
          idx = (idx + 1) % dashes.size();
          on = !on;
          left = dashes[idx];
          rest = std::fmod(rest, period);  // whole periods leave the style as it is
          while (rest > left) {
            rest -= left;
            idx = (idx + 1) % dashes.size();
            on = !on;
            left = dashes[idx];
          }
        }
        left -= rest;
        at = to;
        if (on) cur.push_back(pointAt(to));
      };
      double t0 = 0, t1 = 1;
      if (!ClipToBox(x0, y0, x1, y1, -margin, -margin, w + margin, h + margin, t0, t1)) t0 = t1 = 1;
      const double visibleEnd = t1 * len;
      skipTo(t0 * len);
      while (visibleEnd - at > left) {
        at += left;
        POINTFIX q = pointAt(at);
        if (on) {
          cur.push_back(q);
          out.push_back(std::move(cur));
          cur.clear();
          if (out.size() > kMaxDashes) return false;
        } else {
          cur.push_back(q);
        }
        on = !on;
        idx = (idx + 1) % dashes.size();
        left = dashes[idx];
      }
      if (visibleEnd < len) {
        // The dash under way runs on to the end of the visible part (past
        // the surface's edge): a dash that a band's edge cuts is drawn up to
        // that edge, as on a whole page.
        left -= visibleEnd - at;
        at = visibleEnd;
        skipTo(len);
      } else {
        left -= len - at;
        if (on) cur.push_back(pts[(i + 1) % n]);
      }
    }
    if (on && cur.size() >= 2) out.push_back(std::move(cur));
  }
  lines = std::move(out);
  closed.assign(lines.size(), false);
  return true;
}

namespace {

bool Rop3OfMix(MIX mix, uint8_t& rop3) { return MixToRop3(mix & 0xFF, rop3); }

}  // namespace

bool SpanPainter::Init(SURFOBJ* pso, CLIPOBJ* clipObj, BRUSHOBJ* pbo, POINTL* org, uint8_t rop3) {
  if (!GetBits(pso, op.dst)) return false;
  op.fore = op.back = rop3;
  if (RopUsesSource(rop3)) return false;
  if (RopUsesPattern(rop3)) {
    // Only the part of the pattern the surface (and the clip) shows.
    RECTL area{0, 0, op.dst.width, op.dst.height};
    if (clipObj && clipObj->iDComplexity != DC_TRIVIAL)
      area = RECTL{std::max(area.left, clipObj->rclBounds.left), std::max(area.top, clipObj->rclBounds.top),
                   std::min(area.right, clipObj->rclBounds.right), std::min(area.bottom, clipObj->rclBounds.bottom)};
    if (!pbo || !BrushPattern(pbo, org, op.dst.bpp, op.pat, &area)) return false;
    op.hasPat = true;
  }
  pco = clipObj;
  trivial = !pco || pco->iDComplexity == DC_TRIVIAL;
  if (!trivial && !ClipRects(pco, clip)) return false;
  return true;
}

void SpanPainter::Span(LONG y, LONG x0, LONG x1) {
  if (y < 0 || y >= op.dst.height) return;
  x0 = std::max<LONG>(x0, 0);
  x1 = std::min<LONG>(x1, op.dst.width);
  if (x0 >= x1) return;
  if (trivial) {
    BlitRect(op, RECTL{x0, y, x1, y + 1});
    return;
  }
  for (const RECTL& c : clip) {
    if (y < c.top || y >= c.bottom) continue;
    LONG a = std::max(x0, c.left), b = std::min(x1, c.right);
    if (a < b) BlitRect(op, RECTL{a, y, b, y + 1});
  }
}

Path* AsPath(PATHOBJ* ppo) {
  return Live<Path>(ppo, kPathMagic);
}

bool FlattenPath(const Path& path, std::vector<std::vector<POINTFIX>>& polys, std::vector<bool>& closed) {
  polys.clear();
  closed.clear();
  size_t total = 0;
  for (const Figure& f : path.figures) {
    Poly out;
    for (size_t i = 0; i < f.points.size();) {
      if (f.bezier[i] && i + 2 < f.points.size() && !out.empty()) {
        FlattenBezier(out.back(), f.points[i], f.points[i + 1], f.points[i + 2], out);
        i += 3;
      } else {
        out.push_back(f.points[i]);
        ++i;
      }
    }
    total += out.size();
    if (total > kMaxFlatPoints) return false;
    polys.push_back(std::move(out));
    closed.push_back(f.closed);
  }
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace platform {

PATHOBJ* CreatePathObj(const POINTFIX* points, const BYTE* types, ULONG count, ULONG batch) {
  if ((count && (!points || !types)) || batch == 0) return nullptr;
  auto* p = new Path;
  for (ULONG i = 0; i < count; ++i) {
    BYTE t = types[i] & ~PT_CLOSEFIGURE;
    if (t == PT_MOVETO) {
      p->figures.emplace_back();
      p->figures.back().points.push_back(points[i]);
      p->figures.back().bezier.push_back(0);
    } else if (t == PT_LINETO || t == PT_BEZIERTO) {
      if (p->figures.empty() || p->figures.back().closed) {
        delete p;
        return nullptr;
      }
      if (t == PT_BEZIERTO) {
        if (i + 2 >= count || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
            (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO || (types[i] & PT_CLOSEFIGURE) ||
            (types[i + 1] & PT_CLOSEFIGURE)) {
          delete p;
          return nullptr;
        }
        for (int k = 0; k < 3; ++k) {
          p->figures.back().points.push_back(points[i + k]);
          p->figures.back().bezier.push_back(1);
        }
        i += 2;
      } else {
        p->figures.back().points.push_back(points[i]);
        p->figures.back().bezier.push_back(0);
      }
    } else {
      delete p;
      return nullptr;
    }
    if (types[i] & PT_CLOSEFIGURE) p->figures.back().closed = true;
  }
  // The enumeration records: a run of line points or of Bezier points, at
  // most `batch` points (Bezier runs in whole curves).
  ULONG curves = 0;
  bool anyBezier = false;
  for (const Figure& f : p->figures) {
    size_t i = 0;
    bool firstRecord = true;
    while (i < f.points.size()) {
      bool bez = f.bezier[i] != 0;
      size_t cap = bez ? std::max<size_t>(3, batch / 3 * 3) : batch;
      size_t j = i;
      while (j < f.points.size() && (f.bezier[j] != 0) == bez && j - i < cap) ++j;
      FLONG fl = (firstRecord ? PD_BEGINSUBPATH : 0) | (bez ? PD_BEZIERS : 0);
      if (j == f.points.size()) fl |= PD_ENDSUBPATH | (f.closed ? PD_CLOSEFIGURE : 0);
      p->records.emplace_back(fl, std::vector<POINTFIX>(f.points.begin() + i, f.points.begin() + j));
      curves += bez ? static_cast<ULONG>((j - i) / 3) : static_cast<ULONG>(j - i);
      anyBezier |= bez;
      firstRecord = false;
      i = j;
    }
  }
  p->po.cCurves = curves;
  p->po.fl = anyBezier ? PO_BEZIERS : 0;
  AddLive(p, kPathMagic);
  return &p->po;
}

void DeletePathObj(PATHOBJ* ppo) {
  Path* p = AsPath(ppo);
  if (p && RemoveLive(p)) delete p;
}

}  // namespace platform

PLATFORM_API VOID PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  if (Path* p = AsPath(ppo)) p->next = 0;
}

PLATFORM_API BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  if (!ppd) return FALSE;
  ppd->flags = 0;
  ppd->count = 0;
  ppd->pptfx = nullptr;
  Path* p = AsPath(ppo);
  if (!p || p->next >= p->records.size()) return FALSE;
  auto& r = p->records[p->next++];
  ppd->flags = r.first;
  ppd->count = static_cast<ULONG>(r.second.size());
  ppd->pptfx = r.second.data();
  return p->next < p->records.size() ? TRUE : FALSE;
}

PLATFORM_API BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                              MIX mix, FLONG flOptions) {
  Path* path = AsPath(ppo);
  uint8_t rop3;
  if (!path || !pbo || !Rop3OfMix(mix, rop3)) return FALSE;
  if (flOptions != FP_ALTERNATEMODE && flOptions != FP_WINDINGMODE) return FALSE;
  SpanPainter sp;
  if (!sp.Init(pso, pco, pbo, pptlBrushOrg, rop3)) return FALSE;
  std::vector<std::vector<POINTFIX>> polys;
  std::vector<bool> closed;
  if (!FlattenPath(*path, polys, closed)) return FALSE;
  FillPolys(polys, flOptions == FP_WINDINGMODE, sp);
  return TRUE;
}

PLATFORM_API BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  (void)pxo;
  Path* path = AsPath(ppo);
  uint8_t rop3;
  if (!path || !pbo || !plineattrs || !Rop3OfMix(mix, rop3)) return FALSE;
  const LINEATTRS& la = *plineattrs;
  if ((la.fl & LA_STYLED) && la.cstyle && !la.pstyle) return FALSE;
  SpanPainter sp;
  if (!sp.Init(pso, pco, pbo, pptlBrushOrg, rop3)) return FALSE;
  std::vector<std::vector<POINTFIX>> polys;
  std::vector<bool> closed;
  if (!FlattenPath(*path, polys, closed)) return FALSE;
  if (la.fl & LA_GEOMETRIC) {
    if ((la.fl & LA_STYLED) && la.cstyle && !CutIntoDashes(polys, closed, la, sp.op.dst.width, sp.op.dst.height))
      return FALSE;
    GeometricStroke(polys, closed, la, sp);
    return TRUE;
  }
  Style st;
  if (la.fl & LA_ALTERNATE) {
    st.dashes = {1, 1};
  } else if ((la.fl & LA_STYLED) && la.cstyle) {
    for (ULONG i = 0; i < la.cstyle; ++i) st.dashes.push_back(std::max<LONG>(la.pstyle[i].l, 1));
    if (st.dashes.size() & 1) {  // an odd array runs twice, on and off exchanged
      std::vector<LONG> twice = st.dashes;
      twice.insert(twice.end(), st.dashes.begin(), st.dashes.end());
      st.dashes = twice;
    }
  }
  for (LONG d : st.dashes) st.total += d;
  st.startGap = (la.fl & LA_STARTGAP) != 0;
  st.pos = 0;
  st.Advance(st.dashes.empty() ? 0 : la.elStyleState.l);
  if (st.pos < 0) st.pos += st.total;
  for (size_t f = 0; f < polys.size(); ++f) {
    const auto& pts = polys[f];
    if (pts.empty()) continue;
    size_t n = pts.size();
    size_t segs = closed[f] ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
      Pixel a{RoundFix(pts[i].x), RoundFix(pts[i].y)};
      Pixel b{RoundFix(pts[(i + 1) % n].x), RoundFix(pts[(i + 1) % n].y)};
      CosmeticSegment(a, b, st, sp);
    }
  }
  return TRUE;
}

PLATFORM_API BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                       LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                       FLONG flOptions) {
  if (!pboStroke || !pboFill || !plineattrs) return FALSE;
  if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
  return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, R2_COPYPEN * 0x101);
}
