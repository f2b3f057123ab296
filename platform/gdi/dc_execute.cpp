// The engine's side of one drawing operation: the engine objects built from
// a DeviceOp (clip, brushes realized through the device, colour
// translation, path, string and font), the driver's hook that takes it, and
// the engine's fallbacks when the surface does not hook the call or the
// driver refuses it (a fill as the path's region through DrvPaint or
// DrvBitBlt, a stroke widened into a region, a stretch done by the engine
// and handed over as a plain blit, the Eng* drawing on a surface with bits).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/internal.h"

namespace platform::dc {
namespace {

// ---------------------------------------------------------------- geometry
bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

RECTL Intersect(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

RECTL Union(const RECTL& a, const RECTL& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECTL{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

bool Contains(const RECTL& outer, const RECTL& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RECTL Normalized(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// a - b held inside the LONG range (coordinates far off the page stay far off).
LONG Minus(LONG a, LONG b) { return static_cast<LONG>(std::clamp<int64_t>(int64_t{a} - b, -INT32_MAX, INT32_MAX)); }

RECTL Shift(const RECTL& r, const POINTL& o) {
  return RECTL{Minus(r.left, o.x), Minus(r.top, o.y), Minus(r.right, o.x), Minus(r.bottom, o.y)};
}

LONG FixFloor(FIX v) { return v >> 4; }
LONG FixCeil(FIX v) { return (v + 15) >> 4; }

RECTL PathBounds(const DcPath& p) {
  if (p.points.empty()) return RECTL{0, 0, 0, 0};
  FIX l = p.points[0].x, t = p.points[0].y, r = l, b = t;
  for (const POINTFIX& q : p.points) {
    l = std::min(l, q.x);
    t = std::min(t, q.y);
    r = std::max(r, q.x);
    b = std::max(b, q.y);
  }
  return RECTL{FixFloor(l), FixFloor(t), FixCeil(r) + 1, FixCeil(b) + 1};
}

// The figures of a path as closed-or-open polygons in pixels, with Bezier
// curves cut into lines.
struct Poly {
  std::vector<std::pair<double, double>> pts;
  bool closed = false;
};

// The lines a Bezier curve from p0 is cut into: about one for each two
// pixels along its control points.
int BezierSteps(std::pair<double, double> p0, std::pair<double, double> p1, std::pair<double, double> p2,
                std::pair<double, double> p3) {
  double len = std::hypot(p1.first - p0.first, p1.second - p0.second) +
               std::hypot(p2.first - p1.first, p2.second - p1.second) +
               std::hypot(p3.first - p2.first, p3.second - p2.second);
  return std::clamp(static_cast<int>(len / 2), 4, 256);
}

void Flatten(const DcPath& path, std::vector<Poly>& out) {
  size_t n = std::min(path.points.size(), path.types.size());
  Poly cur;
  auto flush = [&]() {
    if (cur.pts.size() > 0) out.push_back(std::move(cur));
    cur = Poly{};
  };
  auto pt = [&](size_t i) {
    return std::make_pair(path.points[i].x / 16.0, path.points[i].y / 16.0);
  };
  for (size_t i = 0; i < n; ++i) {
    BYTE type = path.types[i] & ~PT_CLOSEFIGURE;
    if (type == PT_MOVETO) {
      flush();
      cur.pts.push_back(pt(i));
    } else if (type == PT_BEZIERTO && i + 2 < n && !cur.pts.empty()) {
      auto p0 = cur.pts.back();
      auto p1 = pt(i), p2 = pt(i + 1), p3 = pt(i + 2);
      const int steps = BezierSteps(p0, p1, p2, p3);
      for (int s = 1; s <= steps; ++s) {
        double u = static_cast<double>(s) / steps, v = 1 - u;
        double a = v * v * v, b = 3 * v * v * u, c = 3 * v * u * u, d = u * u * u;
        cur.pts.emplace_back(a * p0.first + b * p1.first + c * p2.first + d * p3.first,
                             a * p0.second + b * p1.second + c * p2.second + d * p3.second);
      }
      i += 2;
      if (path.types[i] & PT_CLOSEFIGURE) {
        cur.closed = true;
        flush();
      }
      continue;
    } else {
      cur.pts.push_back(pt(i));
    }
    if (path.types[i] & PT_CLOSEFIGURE) {
      cur.closed = true;
      flush();
    }
  }
  flush();
}

// The same path with its curves cut into lines (for a device without
// GCAPS_BEZIERS).
DcPath FlattenedPath(const DcPath& path) {
  std::vector<Poly> polys;
  Flatten(path, polys);
  DcPath out;
  for (const Poly& p : polys) {
    for (size_t i = 0; i < p.pts.size(); ++i) {
      out.points.push_back(POINTFIX{static_cast<FIX>(std::lround(p.pts[i].first * 16)),
                                    static_cast<FIX>(std::lround(p.pts[i].second * 16))});
      out.types.push_back(i == 0 ? PT_MOVETO : PT_LINETO);
    }
    if (p.closed && !out.types.empty()) out.types.back() |= PT_CLOSEFIGURE;
  }
  return out;
}

}  // namespace
}  // namespace platform::dc

namespace platform {

size_t FlatPointCount(const DcPath& path) {
  const size_t n = std::min(path.points.size(), path.types.size());
  auto pt = [&](size_t i) { return std::make_pair(path.points[i].x / 16.0, path.points[i].y / 16.0); };
  size_t count = 0;
  bool started = false;  // a figure is open: a curve has a point to start from
  for (size_t i = 0; i < n && count <= kMaxFlatPathPoints; ++i) {
    const BYTE type = path.types[i] & ~PT_CLOSEFIGURE;
    if (type == PT_BEZIERTO && i + 2 < n && started) {
      count += static_cast<size_t>(dc::BezierSteps(pt(i - 1), pt(i), pt(i + 1), pt(i + 2)));
      i += 2;
    } else {
      ++count;
    }
    started = type == PT_MOVETO || started;
    if (path.types[i] & PT_CLOSEFIGURE) started = false;
  }
  return count;
}

}  // namespace platform

namespace platform::dc {
namespace {

DcPath ShiftPath(const DcPath& path, const POINTL& o) {
  // Held inside the 28.4 range the drawing calls keep points in.
  auto shift = [](FIX v, LONG by) {
    return static_cast<FIX>(std::clamp<int64_t>(int64_t{v} - int64_t{by} * 16, -2147483000, 2147483000));
  };
  DcPath p = path;
  for (POINTFIX& q : p.points) {
    q.x = shift(q.x, o.x);
    q.y = shift(q.y, o.y);
  }
  return p;
}

// v held in [lo, hi] as a LONG (NaN: lo): a point far outside the bounds,
// as a huge transform leaves it, is no int.
LONG Within(double v, LONG lo, LONG hi) {
  if (!(v > lo)) return lo;
  if (v > hi) return hi;
  return static_cast<LONG>(v);
}

size_t pathsCutIntoEdges = 0;

void EdgesOf(const std::vector<Poly>& polys, std::vector<RegionEdge>& edges) {
  size_t count = 0;
  for (const Poly& p : polys) count += p.pts.size() < 2 ? 0 : p.pts.size();
  edges.reserve(count);
  for (const Poly& p : polys) {
    size_t n = p.pts.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      auto a = p.pts[i], b = p.pts[(i + 1) % n];
      if (a.second == b.second) continue;
      int dir = a.second < b.second ? 1 : -1;
      if (dir < 0) std::swap(a, b);
      edges.push_back(RegionEdge{a.first, a.second, b.first, b.second, dir});
    }
  }
}

// The area of the edges as rectangles within `bounds`, the edges moved by
// (-dx, -dy) first: the page's edges drawn into a band at (dx, dy). The
// coordinates are multiples of 1/16 well inside the range a double holds
// exactly, so the moved edges are exactly those of the moved path.
void EdgesToRegion(const std::vector<RegionEdge>& all, bool winding, const RECTL& bounds, std::vector<RECTL>& out,
                   double dx = 0, double dy = 0) {
  using Edge = RegionEdge;
  double minY = 1e18, maxY = -1e18;
  for (const Edge& e : all) {
    minY = std::min(minY, e.y0 - dy);
    maxY = std::max(maxY, e.y1 - dy);
  }
  if (all.empty()) return;
  auto edgeAt = [&](size_t k) {
    const Edge& e = all[k];
    return Edge{e.x0 - dx, e.y0 - dy, e.x1 - dx, e.y1 - dy, e.dir};
  };
  const LONG y0 = Within(std::floor(minY), bounds.top, bounds.bottom);
  const LONG y1 = Within(std::ceil(maxY) + 1, bounds.top, bounds.bottom);
  if (y0 >= y1) return;
  const double left = bounds.left, right = bounds.right;
  // Where an edge crosses row y (at the row's centre), and on which side of
  // the bounds: 0 at or left of the left side, 2 at or right of the right
  // side, 1 in between. Along an edge the crossing moves one way only (each
  // step of the sum is monotonic in the row), so the rows of an edge are
  // those of one side, then of the next.
  auto crossing = [](const Edge& e, LONG y) {
    const double yc = y + 0.5;
    return e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
  };
  auto side = [&](const Edge& e, LONG y) {
    const double x = crossing(e, y);
    return x <= left ? 0 : x >= right ? 2 : 1;
  };
  // The first row at or below v (v <= its centre), in [y0, y1].
  auto firstRowAtOrBelow = [&](double v) {
    LONG r = Within(std::ceil(v - 0.5), y0, y1);
    while (r > y0 && v <= r - 0.5) --r;
    while (r < y1 && !(v <= r + 0.5)) ++r;
    return r;
  };
  // The rows of an edge on the left only add its winding, those on the
  // right only matter by their winding and their count (see below): both
  // are counted per row up front. A wide stroke far outside the page
  // leaves thousands of such edges in every row. Only the rows in between
  // (and those of short edges) cross the edge row by row.
  struct Counts {
    int leftWind = 0, rightWind = 0, rightCount = 0, runs = 0;
  };
  std::vector<Counts> starts(static_cast<size_t>(y1 - y0) + 1);
  struct Piece {
    size_t edge;
    LONG from, to;
  };
  std::vector<Piece> middle, rightPieces;
  constexpr LONG kShort = 32;  // rows of an edge crossed row by row anyway
  auto pixelAt = [&](double x) { return Within(std::ceil(x - 0.5), bounds.left, bounds.right); };
  // A path of many edges has the long stretches of its edges that cross
  // the bounds cut into runs of rows in which the crossing starts at one
  // pixel: a polygon of thousands of edges that each cross thousands of
  // rows (a zigzag) moves each crossing by a pixel or so in all its rows.
  // A run adds its winding to its pixel's count at its first row and takes
  // it away after its last, and the rows are counted per pixel; so the work
  // grows with the runs and the pixels the rows cover, not with edges times
  // rows.
  constexpr size_t kRunEdges = 1024;
  const bool cutIntoRuns = all.size() >= kRunEdges;
  struct RunEvent {
    LONG row, pixel;
    int step;
  };
  std::vector<RunEvent> runEvents;
  // An edge is cut into runs when they are long: its crossing moves by at
  // most one pixel in this many rows on average (a steep edge; the pixels
  // of an edge that moves across many are crossed row by row).
  constexpr LONG kRowsPerRun = 16;
  auto fewRuns = [&](const Edge& e, LONG f, LONG t) {
    const int64_t moves = std::abs(int64_t{pixelAt(crossing(e, t - 1))} - pixelAt(crossing(e, f)));
    return (moves + 1) * kRowsPerRun <= t - f;
  };
  LONG runLo = bounds.right, runHi = bounds.left;  // the pixels runs start at
  auto addRuns = [&](const Edge& e, LONG f, LONG t) {
    const int step = winding ? e.dir : 1;
    auto pixel = [&](LONG y) { return pixelAt(crossing(e, y)); };
    LONG y = f;
    LONG at = pixel(y);
    while (y < t) {
      // The first row past y whose pixel differs, found by doubling the
      // stride and then halving it: along the edge the pixel moves one way.
      LONG same = y, stride = 1, probe = y + 1;
      while (probe < t && pixel(probe) == at) {
        same = probe;
        stride *= 2;
        probe = std::min<LONG>(t, same + stride);
      }
      const LONG end = gdi::FirstRowWhere(same + 1, std::min(probe, t), [&](LONG r) { return pixel(r) != at; });
      runEvents.push_back(RunEvent{y, at, step});
      runEvents.push_back(RunEvent{end, at, -step});
      ++starts[static_cast<size_t>(y - y0)].runs;
      --starts[static_cast<size_t>(end - y0)].runs;
      runLo = std::min(runLo, at);
      runHi = std::max(runHi, at);
      y = end;
      if (y < t) at = pixel(y);
    }
  };
  for (size_t k = 0; k < all.size(); ++k) {
    // An edge wholly above the first row's centre or below the last one's
    // crosses none of the rows.
    if (all[k].y1 - dy <= y0 + 0.5 || all[k].y0 - dy > y1 - 0.5) continue;
    const Edge e = edgeAt(k);
    const LONG from = firstRowAtOrBelow(e.y0), to = firstRowAtOrBelow(e.y1);
    if (from >= to) continue;
    if (to - from <= kShort) {
      middle.push_back(Piece{k, from, to});
      continue;
    }
    auto count = [&](int s, LONG f, LONG t) {
      if (f >= t) return;
      if (s == 1) {
        if (cutIntoRuns && t - f > kShort && fewRuns(e, f, t)) addRuns(e, f, t);
        else middle.push_back(Piece{k, f, t});
        return;
      }
      Counts& at = starts[static_cast<size_t>(f - y0)];
      Counts& end = starts[static_cast<size_t>(t - y0)];
      const int step = winding ? e.dir : 1;
      if (s == 0) {
        at.leftWind += step;
        end.leftWind -= step;
      } else {
        at.rightWind += step;
        end.rightWind -= step;
        ++at.rightCount;
        --end.rightCount;
        rightPieces.push_back(Piece{k, f, t});
      }
    };
    const int first = side(e, from), last = side(e, to - 1);
    if (first == last) {
      count(first, from, to);
      continue;
    }
    // The rows [from, a) on the first side, [a, b) in between, [b, to) on
    // the last.
    const LONG a = gdi::FirstRowWhere(from, to, [&](LONG y) { return side(e, y) != first; });
    const LONG b = gdi::FirstRowWhere(a, to, [&](LONG y) { return side(e, y) == last; });
    count(first, from, a);
    count(1, a, b);
    count(last, b, to);
  }
  std::sort(middle.begin(), middle.end(), [](const Piece& p, const Piece& q) { return p.from < q.from; });
  // The runs' events by row, and each pixel's count of the runs' windings
  // (the pixels of the bounds and the right side's own).
  std::vector<size_t> eventsFrom;
  if (!runEvents.empty()) {
    eventsFrom.assign(static_cast<size_t>(y1 - y0) + 2, 0);
    for (const RunEvent& ev : runEvents) ++eventsFrom[static_cast<size_t>(ev.row - y0) + 1];
    for (size_t i = 1; i < eventsFrom.size(); ++i) eventsFrom[i] += eventsFrom[i - 1];
    std::vector<RunEvent> byRow(runEvents.size());
    std::vector<size_t> fill(eventsFrom.begin(), eventsFrom.end() - 1);
    for (const RunEvent& ev : runEvents) byRow[fill[static_cast<size_t>(ev.row - y0)]++] = ev;
    runEvents = std::move(byRow);
  }
  std::vector<int> runWinds(runEvents.empty() ? 0 : static_cast<size_t>(bounds.right - bounds.left) + 1, 0);
  std::vector<std::pair<LONG, LONG>> prev, spans;
  LONG prevTop = 0;
  size_t nextPiece = 0;
  std::vector<size_t> active;
  std::vector<std::pair<double, int>> xs, rightXs;
  std::vector<int> perPixel;
  // A row of at least this many crossings on the surface, with at most
  // this many pixels between its first and last for each, is counted per
  // pixel.
  constexpr size_t kDenseCrossings = 64, kDensePixelsPerCrossing = 16;
  auto emit = [&](LONG bottom) {
    for (const auto& s : prev) out.push_back(RECTL{s.first, prevTop, s.second, bottom});
  };
  auto inside = [&](int w) { return winding ? w != 0 : (w & 1) != 0; };
  auto close = [&](double start, double end) {
    LONG a = Within(std::ceil(start - 0.5), bounds.left, bounds.right);
    LONG b = Within(std::ceil(end - 0.5), bounds.left, bounds.right);
    if (a < b) {
      if (!spans.empty() && spans.back().second >= a) spans.back().second = std::max(spans.back().second, b);
      else spans.emplace_back(a, b);
    }
  };
  Counts run;
  for (LONG y = y0; y < y1; ++y) {
    const Counts& c = starts[static_cast<size_t>(y - y0)];
    run.leftWind += c.leftWind;
    run.rightWind += c.rightWind;
    run.rightCount += c.rightCount;
    run.runs += c.runs;
    if (!runEvents.empty())
      for (size_t i = eventsFrom[static_cast<size_t>(y - y0)]; i < eventsFrom[static_cast<size_t>(y - y0) + 1]; ++i)
        runWinds[static_cast<size_t>(runEvents[i].pixel - bounds.left)] += runEvents[i].step;
    while (nextPiece < middle.size() && middle[nextPiece].from <= y) active.push_back(nextPiece++);
    xs.clear();
    rightXs.clear();
    // A crossing at or left of the bounds' left side starts or ends a span
    // there: the crossings on the left only add their winding. One at or
    // right of the right side ends a span there: those on the right only
    // matter by whether they end the span open after the rest. Only the
    // crossings in between are sorted.
    int leftWind = run.leftWind, rightWind = run.rightWind;
    double xMin = right, xMax = left;
    size_t keep = 0;
    for (size_t k = 0; k < active.size(); ++k) {
      const Piece& p = middle[active[k]];
      if (p.to <= y) continue;
      active[keep++] = active[k];
      const Edge e = edgeAt(p.edge);
      const double x = crossing(e, y);
      const int step = winding ? e.dir : 1;
      if (x <= left) {
        leftWind += step;
      } else if (x >= right) {
        rightWind += step;
        rightXs.emplace_back(x, e.dir);
      } else {
        xs.emplace_back(x, e.dir);
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
      }
    }
    active.resize(keep);
    spans.clear();
    int wind = leftWind;
    double start = left;
    const LONG lo = xs.empty() ? 0 : pixelAt(xMin), hi = xs.empty() ? 0 : pixelAt(xMax);
    if (run.runs > 0) {
      // Runs start in this row: its crossings are counted per pixel with
      // theirs, over the pixels either reaches.
      for (const auto& x : xs) runWinds[static_cast<size_t>(pixelAt(x.first) - bounds.left)] += winding ? x.second : 1;
      const LONG from0 = xs.empty() ? runLo : std::min(runLo, lo), to0 = xs.empty() ? runHi : std::max(runHi, hi);
      bool open = inside(wind);
      LONG from = bounds.left;
      for (LONG p = from0; p <= to0; ++p) {
        wind += runWinds[static_cast<size_t>(p - bounds.left)];
        const bool in = inside(wind);
        if (in && !open) from = p;
        else if (!in && open && from < p) spans.emplace_back(from, p);
        open = in;
      }
      if (open) start = from;
      for (const auto& x : xs) runWinds[static_cast<size_t>(pixelAt(x.first) - bounds.left)] -= winding ? x.second : 1;
    } else if (xs.size() >= kDenseCrossings && static_cast<size_t>(hi - lo) <= kDensePixelsPerCrossing * xs.size()) {
      // Many crossings over few pixels (a polygon of thousands of edges
      // that all cross the row): counted per pixel instead of sorted. A
      // pixel is inside by the windings of the crossings at or left of its
      // centre, which are those that start at or left of it: the spans are
      // those the sorted crossings give.
      perPixel.assign(static_cast<size_t>(hi - lo) + 1, 0);
      for (const auto& x : xs) perPixel[static_cast<size_t>(pixelAt(x.first) - lo)] += winding ? x.second : 1;
      bool open = inside(wind);
      LONG from = bounds.left;
      for (LONG p = lo; p <= hi; ++p) {
        wind += perPixel[static_cast<size_t>(p - lo)];
        const bool in = inside(wind);
        if (in && !open) from = p;
        else if (!in && open && from < p) spans.emplace_back(from, p);
        open = in;
      }
      if (open) start = from;  // a whole pixel: the span from there on starts at it
    } else {
      std::sort(xs.begin(), xs.end());
      for (const auto& x : xs) {
        bool was = inside(wind);
        wind += winding ? x.second : 1;
        bool in = inside(wind);
        if (in && !was) start = x.first;
        else if (!in && was) close(start, x.first);
      }
    }
    if (inside(wind) && (!rightXs.empty() || run.rightCount > 0)) {
      // Closed at the right side if any crossing there leaves the span:
      // surely when the row ends outside, as a closed figure's rows do.
      if (!inside(wind + rightWind)) {
        close(start, right);
      } else {
        for (const Piece& p : rightPieces)
          if (p.from <= y && y < p.to) rightXs.emplace_back(crossing(edgeAt(p.edge), y), all[p.edge].dir);
        std::sort(rightXs.begin(), rightXs.end());
        for (const auto& x : rightXs) {
          wind += winding ? x.second : 1;
          if (!inside(wind)) {
            close(start, right);
            break;
          }
        }
      }
    }
    if (spans != prev) {
      emit(y);
      prev = spans;
      prevTop = y;
    }
  }
  emit(y1);
}

void PolysToRegion(const std::vector<Poly>& polys, bool winding, const RECTL& bounds, std::vector<RECTL>& out) {
  std::vector<RegionEdge> edges;
  EdgesOf(polys, edges);
  EdgesToRegion(edges, winding, bounds, out);
}

// The outline of a stroke as quadrilaterals, one per segment, each
// lengthened by half the width at both ends so that they meet at joins. With
// flat caps the two ends of an open figure are not lengthened: a dash ends
// where its style says.
void StrokeOutline(const DcPath& path, double width, bool flatCaps, std::vector<Poly>& out) {
  std::vector<Poly> polys;
  Flatten(path, polys);
  double h = std::max(width, 1.0) / 2;
  for (const Poly& p : polys) {
    size_t n = p.pts.size();
    size_t segs = p.closed ? n : (n ? n - 1 : 0);
    if (n == 1) segs = 0;
    for (size_t i = 0; i < segs; ++i) {
      auto a = p.pts[i], b = p.pts[(i + 1) % n];
      double dx = b.first - a.first, dy = b.second - a.second, len = std::hypot(dx, dy);
      if (len == 0) {
        dx = 1;
        dy = 0;
        len = 1;
      }
      double ux = dx / len * h, uy = dy / len * h;  // along, half width
      double nx = -uy, ny = ux;                     // across
      const bool flatStart = flatCaps && !p.closed && i == 0;
      const bool flatEnd = flatCaps && !p.closed && i + 1 == segs;
      const double sx = flatStart ? 0 : ux, sy = flatStart ? 0 : uy;
      const double ex = flatEnd ? 0 : ux, ey = flatEnd ? 0 : uy;
      Poly q;
      q.closed = true;
      q.pts = {{a.first - sx + nx, a.second - sy + ny},
               {b.first + ex + nx, b.second + ey + ny},
               {b.first + ex - nx, b.second + ey - ny},
               {a.first - sx - nx, a.second - sy - ny}};
      // One orientation for all, so that the winding fill unites them.
      double area = 0;
      for (size_t k = 0; k < 4; ++k) {
        auto c = q.pts[k], d = q.pts[(k + 1) % 4];
        area += c.first * d.second - d.first * c.second;
      }
      if (area < 0) std::reverse(q.pts.begin(), q.pts.end());
      out.push_back(q);
    }
  }
}

// ------------------------------------------------------------ the objects
// Engine objects made for one call, freed when the call is over.
struct Objects {
  std::vector<BRUSHOBJ*> brushes;
  std::vector<HSURF> surfaces;
  std::vector<XLATEOBJ*> xlates;
  std::vector<CLIPOBJ*> clips;
  std::vector<PATHOBJ*> paths;
  ~Objects() {
    for (BRUSHOBJ* b : brushes) DeleteBrushObj(b);
    for (XLATEOBJ* x : xlates) DeleteXlateObj(x);
    for (HSURF s : surfaces) EngDeleteSurface(s);
    for (CLIPOBJ* c : clips) DeleteClipObj(c);
    for (PATHOBJ* p : paths) DeletePathObj(p);
  }
};

ULONG RgbOfPaletteEntry(ULONG v) { return v & 0x00FFFFFF; }

// The colour translation from a bitmap's colours to the device's.
XLATEOBJ* BitmapXlate(const Target& t, const DcBitmap& bm, Objects& objs, const DcBrush* mono = nullptr) {
  int bpp = gdi::FormatBits(bm.format);
  XLATEOBJ* x = nullptr;
  if (bpp <= 8) {
    size_t count = size_t(1) << bpp;
    std::vector<ULONG> table(count, DeviceColor(t.palette, 0));
    if (!bm.palette.empty()) {
      for (size_t i = 0; i < count && i < bm.palette.size(); ++i) {
        ULONG rgb = bm.palette[i];  // 0x00RRGGBB
        COLORREF c = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
        table[i] = DeviceColor(t.palette, c);
      }
    } else if (bpp == 1 && mono) {
      table[0] = DeviceColor(t.palette, mono->background);
      table[1] = DeviceColor(t.palette, mono->foreground);
    } else {
      for (size_t i = 0; i < count; ++i) {
        ULONG g = static_cast<ULONG>(count > 1 ? i * 255 / (count - 1) : 0);
        table[i] = DeviceColor(t.palette, g | (g << 8) | (g << 16));
      }
    }
    x = CreateXlateTable(table.data(), static_cast<ULONG>(table.size()));
  } else {
    HPALETTE src = nullptr;
    if (bm.redMask || bm.greenMask || bm.blueMask)
      src = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, bm.redMask, bm.greenMask, bm.blueMask);
    else if (bpp == 16)
      src = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F);
    else
      src = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    x = CreateXlateObj(src, t.palette);
    if (src) EngDeletePalette(src);
  }
  if (x) objs.xlates.push_back(x);
  return x;
}

// An engine bitmap over the bits of a DcBitmap (not copied).
SURFOBJ* BitmapSurface(const DcBitmap& bm, Objects& objs) {
  int bpp = gdi::FormatBits(bm.format);
  if (!bpp || bm.width <= 0 || bm.height <= 0 || bm.stride <= 0) return nullptr;
  if ((static_cast<int64_t>(bm.width) * bpp + 7) / 8 > bm.stride) return nullptr;
  if (static_cast<int64_t>(bm.stride) * bm.height > static_cast<int64_t>(bm.bits.size())) return nullptr;
  HBITMAP h = EngCreateBitmap(SIZEL{bm.width, bm.height}, bm.stride, bm.format, bm.topDown ? BMF_TOPDOWN : 0,
                              const_cast<BYTE*>(bm.bits.data()));
  if (!h) return nullptr;
  HSURF hs = reinterpret_cast<HSURF>(h);
  objs.surfaces.push_back(hs);
  gdi::Surface* s = gdi::FindSurface(hs);
  return s ? &s->so : nullptr;
}

// An 8 x 8 monochrome hatch: 1 where the hatch's lines are.
void HatchLines(ULONG hatch, BYTE rows[8]) {
  for (int y = 0; y < 8; ++y) {
    BYTE r = 0;
    for (int x = 0; x < 8; ++x) {
      bool on = false;
      switch (hatch) {
        case HS_HORIZONTAL: on = y == 7; break;
        case HS_VERTICAL: on = x == 7; break;
        case HS_FDIAGONAL: on = x == y; break;
        case HS_BDIAGONAL: on = x + y == 7; break;
        case HS_CROSS: on = y == 7 || x == 7; break;
        case HS_DIAGCROSS: on = x == y || x + y == 7; break;
        default: break;
      }
      if (on) r |= static_cast<BYTE>(0x80 >> x);
    }
    rows[y] = r;
  }
}

SURFOBJ* MonoSurface(const BYTE rows[8], Objects& objs) {
  HBITMAP h = EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
  if (!h) return nullptr;
  HSURF hs = reinterpret_cast<HSURF>(h);
  objs.surfaces.push_back(hs);
  SURFOBJ* so = &gdi::FindSurface(hs)->so;
  for (int y = 0; y < 8; ++y) static_cast<BYTE*>(so->pvScan0)[y * so->lDelta] = rows[y];
  return so;
}

// A solid colour as the engine hands it to the device: the device's value,
// or the driver's own dither when DrvDitherColor gives one.
BRUSHOBJ* SolidBrush(const Target& t, COLORREF color, Objects& objs) {
  color &= 0x00FFFFFF;
  auto dither = reinterpret_cast<PFN_DrvDitherColor>(EngineDeviceFunction(t.hdev, INDEX_DrvDitherColor));
  if (dither && (t.graphicsCaps & (GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER)) && t.cxDither > 0 && t.cyDither > 0 &&
      t.cxDither <= 256 && t.cyDither <= 256) {
    bool mono = t.monochrome;
    int bpp = mono ? 1 : gdi::FormatBits(t.ditherFormat ? t.ditherFormat : BMF_24BPP);
    if (!bpp) bpp = 24;
    LONG stride = ((t.cxDither * std::max(bpp, 24) + 31) / 32) * 4;  // room for the widest rows
    std::vector<ULONG> buf((static_cast<size_t>(stride) * t.cyDither + 3) / 4 + 1, 0);
    ULONG r = dither(t.dhpdev, mono ? DM_MONOCHROME : DM_DEFAULT, color, buf.data());
    if (r == DCR_DRIVER) {
      ULONG fmt = mono ? BMF_1BPP : (t.ditherFormat ? t.ditherFormat : BMF_24BPP);
      LONG rowBytes = ((t.cxDither * gdi::FormatBits(fmt) + 31) / 32) * 4;
      HBITMAP h = EngCreateBitmap(SIZEL{t.cxDither, t.cyDither}, rowBytes, fmt, BMF_TOPDOWN, nullptr);
      if (h) {
        HSURF hs = reinterpret_cast<HSURF>(h);
        objs.surfaces.push_back(hs);
        SURFOBJ* so = &gdi::FindSurface(hs)->so;
        memcpy(so->pvBits, buf.data(), static_cast<size_t>(rowBytes) * t.cyDither);
        XLATEOBJ* x = nullptr;
        if (mono) {
          // The driver's dither marks the dots to print: 1 is black.
          ULONG table[2] = {DeviceColor(t.palette, 0x00FFFFFF), DeviceColor(t.palette, 0)};
          x = CreateXlateTable(table, 2);
          if (x) objs.xlates.push_back(x);
        }
        BRUSHOBJ* b = CreatePatternBrushObj(so, x, t.pso, HS_DDI_MAX);
        if (b) {
          objs.brushes.push_back(b);
          return b;
        }
      }
    }
  }
  BRUSHOBJ* b = CreateSolidBrushObj(DeviceColor(t.palette, color), color);
  if (b) {
    SetBrushTarget(b, t.pso);
    objs.brushes.push_back(b);
  }
  return b;
}

BRUSHOBJ* MakeBrush(const Target& t, const DcBrush& br, Objects& objs) {
  switch (br.kind) {
    case DcBrush::Null:
      return nullptr;
    case DcBrush::Solid:
      return SolidBrush(t, br.color, objs);
    case DcBrush::Hatched: {
      BYTE lines[8];
      HatchLines(br.hatch, lines);
      BYTE inverted[8];
      for (int i = 0; i < 8; ++i) inverted[i] = static_cast<BYTE>(~lines[i]);
      // 0 bits are the hatch lines, 1 bits the background.
      SURFOBJ* pattern = MonoSurface(inverted, objs);
      SURFOBJ* mask = br.opaqueBackground ? nullptr : MonoSurface(lines, objs);
      if (!pattern) return nullptr;
      ULONG table[2] = {DeviceColor(t.palette, br.color), DeviceColor(t.palette, br.background)};
      XLATEOBJ* x = CreateXlateTable(table, 2);
      if (x) objs.xlates.push_back(x);
      BRUSHOBJ* b = CreatePatternBrushObj(pattern, x, t.pso, br.hatch < HS_DDI_MAX ? br.hatch : HS_DDI_MAX, mask);
      if (b) objs.brushes.push_back(b);
      return b;
    }
    case DcBrush::Pattern: {
      SURFOBJ* pattern = BitmapSurface(br.pattern, objs);
      if (!pattern) return nullptr;
      XLATEOBJ* x = BitmapXlate(t, br.pattern, objs, &br);
      BRUSHOBJ* b = CreatePatternBrushObj(pattern, x, t.pso, HS_DDI_MAX);
      if (b) objs.brushes.push_back(b);
      return b;
    }
  }
  return nullptr;
}

// The clip of a call on the surface: nothing visible (false), or a CLIPOBJ
// that is DC_TRIVIAL when the call's bounds lie inside one visible
// rectangle, DC_RECT or DC_COMPLEX otherwise.
bool MakeClip(const Target& t, const DcRegion& region, const RECTL& bounds, Objects& objs, CLIPOBJ*& pco,
              std::vector<RECTL>* visible = nullptr) {
  RECTL surface{0, 0, t.width, t.height};
  RECTL b = Intersect(bounds, surface);
  if (Empty(b)) return false;
  std::vector<RECTL> vis;
  if (region.whole) {
    vis.push_back(surface);
  } else {
    for (const RECTL& r : region.rects) {
      RECTL s = Intersect(Shift(r, t.offset), surface);
      if (!Empty(s)) vis.push_back(s);
    }
  }
  std::vector<RECTL> meet;
  for (const RECTL& r : vis)
    if (!Empty(Intersect(r, b))) meet.push_back(r);
  if (meet.empty()) return false;
  if (visible) *visible = meet;
  if (meet.size() == 1 && Contains(meet[0], Normalized(bounds))) {
    pco = CreateClipObj(nullptr, 0, &b);
  } else {
    pco = CreateClipObj(meet.data(), static_cast<ULONG>(meet.size()));
  }
  if (!pco) return false;
  objs.clips.push_back(pco);
  return true;
}

CLIPOBJ* RegionClip(const std::vector<RECTL>& rects, Objects& objs) {
  if (rects.empty()) return nullptr;
  CLIPOBJ* pco = CreateClipObj(rects.data(), static_cast<ULONG>(rects.size()));
  // A single rectangle is still a region: the driver clips to it.
  if (pco) objs.clips.push_back(pco);
  return pco;
}

PATHOBJ* MakePath(const Target& t, const DcPath& path, Objects& objs) {
  DcPath p = (t.graphicsCaps & GCAPS_BEZIERS) ? path : FlattenedPath(path);
  size_t n = std::min(p.points.size(), p.types.size());
  if (!n) return nullptr;
  PATHOBJ* ppo = CreatePathObj(p.points.data(), p.types.data(), static_cast<ULONG>(n));
  if (ppo) objs.paths.push_back(ppo);
  return ppo;
}

// The segments of the lines (page points, no curves) that come within
// `margin` pixels of the surface at `offset`, moved onto it: a closed
// figure's closing segment as a segment of its own, each run of kept
// segments a figure.
DcPath SegmentsNear(const DcPath& lines, const Target& t, LONG margin) {
  const int64_t left = (int64_t{t.offset.x} - margin) * 16, top = (int64_t{t.offset.y} - margin) * 16,
                right = (int64_t{t.offset.x} + t.width + margin) * 16,
                bottom = (int64_t{t.offset.y} + t.height + margin) * 16;
  auto near = [&](const POINTFIX& a, const POINTFIX& b) {
    return std::max(a.x, b.x) >= left && std::min(a.x, b.x) <= right && std::max(a.y, b.y) >= top &&
           std::min(a.y, b.y) <= bottom;
  };
  DcPath out;
  const size_t n = std::min(lines.points.size(), lines.types.size());
  size_t last = SIZE_MAX;  // the index of the point the kept segments reach
  auto keep = [&](size_t from, size_t to) {
    if (last != from) {
      out.points.push_back(lines.points[from]);
      out.types.push_back(PT_MOVETO);
    }
    out.points.push_back(lines.points[to]);
    out.types.push_back(PT_LINETO);
    last = to;
  };
  for (size_t s = 0; s < n;) {
    size_t e = s + 1;
    while (e < n && (lines.types[e] & ~PT_CLOSEFIGURE) != PT_MOVETO) ++e;
    for (size_t i = s + 1; i < e; ++i)
      if (near(lines.points[i - 1], lines.points[i])) keep(i - 1, i);
    if ((lines.types[e - 1] & PT_CLOSEFIGURE) && e - s > 1 && near(lines.points[e - 1], lines.points[s])) keep(e - 1, s);
    last = SIZE_MAX;
    s = e;
  }
  return ShiftPath(out, t.offset);
}

// The path object of the page path `path`, drawn as `shifted` on the
// surface: a large one played band by band has its curves cut into lines
// once for the page, and a stroke whose segments draw each on its own (a
// solid one-pixel pen) takes only the segments that reach the band.
PATHOBJ* MakePagePath(const Target& t, const DcPath& path, const DcPath& shifted, Objects& objs,
                      bool segmentsOnTheirOwn = false) {
  if (!t.edgeCache || (t.graphicsCaps & GCAPS_BEZIERS) || path.points.size() < kKeptEdgesPathPoints)
    return MakePath(t, shifted, objs);
  auto [at, added] = t.edgeCache->lines.try_emplace(&path);
  if (added) at->second = FlattenedPath(path);
  constexpr LONG kCosmeticMargin = 2;  // pixels a one-pixel segment's rounded ends may move
  const DcPath lines = segmentsOnTheirOwn ? SegmentsNear(at->second, t, kCosmeticMargin) : ShiftPath(at->second, t.offset);
  size_t n = std::min(lines.points.size(), lines.types.size());
  if (!n) return nullptr;
  PATHOBJ* ppo = CreatePathObj(lines.points.data(), lines.types.data(), static_cast<ULONG>(n));
  if (ppo) objs.paths.push_back(ppo);
  return ppo;
}

ULONG MixRop4(MIX mix) {
  uint8_t fore = 0xF0, back = 0xF0;
  if (!gdi::MixToRop3(mix & 0xFF, fore)) fore = 0xF0;
  ULONG b = (mix >> 8) & 0xFF;
  if (!b || !gdi::MixToRop3(b, back)) back = fore;
  return fore | (static_cast<ULONG>(back) << 8);
}

bool HasBits(const Target& t) { return t.pso && t.pso->pvBits; }

template <typename T>
T Hook(const Target& t, FLONG flag, ULONG index) {
  if (!(t.hooks & flag)) return nullptr;
  return reinterpret_cast<T>(EngineDeviceFunction(t.hdev, index));
}

// Fills the visible part of a region with a brush: DrvPaint, else DrvBitBlt
// with the mix's raster operation, else the engine on a surface with bits.
BOOL PaintRegion(const Target& t, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL org, MIX mix) {
  if (!pco || !pbo) return TRUE;
  if (auto paint = Hook<PFN_DrvPaint>(t, HOOK_PAINT, INDEX_DrvPaint))
    if (paint(t.pso, pco, pbo, &org, mix)) return TRUE;
  if (auto blt = Hook<PFN_DrvBitBlt>(t, HOOK_BITBLT, INDEX_DrvBitBlt)) {
    RECTL bounds = pco->rclBounds;
    if (blt(t.pso, nullptr, nullptr, pco, nullptr, &bounds, nullptr, nullptr, pbo, &org, MixRop4(mix))) return TRUE;
  }
  if (HasBits(t)) return EngPaint(t.pso, pco, pbo, &org, mix);
  return FALSE;
}

POINTL BrushOrigin(const Target& t, const DcBrush& b) {
  return POINTL{b.origin.x - t.offset.x, b.origin.y - t.offset.y};
}

// ------------------------------------------------------------ operations
BOOL DoBlit(const Target& t, const DeviceOp& op, Objects& objs) {
  RECTL dest = Shift(op.dest, t.offset);
  POINTL src = op.srcOrigin;
  if (dest.left > dest.right) {
    std::swap(dest.left, dest.right);
  }
  if (dest.top > dest.bottom) {
    std::swap(dest.top, dest.bottom);
  }
  CLIPOBJ* pco = nullptr;
  if (!MakeClip(t, op.clip, dest, objs, pco)) return TRUE;
  uint8_t fore = op.rop4 & 0xFF, back = (op.rop4 >> 8) & 0xFF;
  bool useSrc = gdi::RopUsesSource(fore) || gdi::RopUsesSource(back);
  bool usePat = gdi::RopUsesPattern(fore) || gdi::RopUsesPattern(back);
  SURFOBJ* psoSrc = nullptr;
  XLATEOBJ* pxlo = nullptr;
  if (useSrc) {
    if (!op.hasSource) return FALSE;
    psoSrc = BitmapSurface(op.source, objs);
    if (!psoSrc) return FALSE;
    pxlo = BitmapXlate(t, op.source, objs);
  }
  SURFOBJ* psoMask = op.hasMask && fore != back ? BitmapSurface(op.mask, objs) : nullptr;
  POINTL maskOrg = op.maskOrigin;
  BRUSHOBJ* pbo = usePat ? MakeBrush(t, op.brush, objs) : nullptr;
  if (usePat && !pbo) return TRUE;  // a null brush draws nothing
  POINTL org = BrushOrigin(t, op.brush);
  if (op.rop4 == 0xCCCC && !psoMask)
    if (auto copy = Hook<PFN_DrvCopyBits>(t, HOOK_COPYBITS, INDEX_DrvCopyBits))
      if (copy(t.pso, psoSrc, pco, pxlo, &dest, &src)) return TRUE;
  if (auto blt = Hook<PFN_DrvBitBlt>(t, HOOK_BITBLT, INDEX_DrvBitBlt))
    if (blt(t.pso, psoSrc, psoMask, pco, pxlo, &dest, psoSrc ? &src : nullptr, psoMask ? &maskOrg : nullptr, pbo,
            pbo ? &org : nullptr, op.rop4))
      return TRUE;
  if (HasBits(t))
    return EngBitBlt(t.pso, psoSrc, psoMask, pco, pxlo, &dest, psoSrc ? &src : nullptr, psoMask ? &maskOrg : nullptr,
                     pbo, pbo ? &org : nullptr, op.rop4);
  return FALSE;
}

BOOL DoStretch(const Target& t, const DeviceOp& op, Objects& objs) {
  RECTL sr = op.srcRect;
  // Extents in 64 bits: a destination may reach across most of the LONG range.
  const int64_t dw = int64_t{op.dest.right} - op.dest.left, dh = int64_t{op.dest.bottom} - op.dest.top;
  if (dw == int64_t{sr.right} - sr.left && dh == int64_t{sr.bottom} - sr.top && dw > 0 && dh > 0) {
    // No stretching: a plain blit.
    DeviceOp blit = op;
    blit.kind = DeviceOp::Blit;
    blit.srcOrigin = POINTL{sr.left, sr.top};
    return DoBlit(t, blit, objs);
  }
  RECTL dest = Shift(op.dest, t.offset);
  CLIPOBJ* pco = nullptr;
  if (!MakeClip(t, op.clip, Normalized(dest), objs, pco)) return TRUE;
  SURFOBJ* psoSrc = BitmapSurface(op.source, objs);
  if (!op.hasSource || !psoSrc) return FALSE;
  XLATEOBJ* pxlo = BitmapXlate(t, op.source, objs);
  SURFOBJ* psoMask = op.hasMask ? BitmapSurface(op.mask, objs) : nullptr;
  POINTL maskOrg = op.maskOrigin;
  POINTL htOrg{0, 0};
  ULONG mode = op.stretchMode ? op.stretchMode : COLORONCOLOR;
  uint8_t fore = op.rop4 & 0xFF, back = (op.rop4 >> 8) & 0xFF;
  bool usePat = gdi::RopUsesPattern(fore) || gdi::RopUsesPattern(back);
  BRUSHOBJ* pbo = usePat ? MakeBrush(t, op.brush, objs) : nullptr;
  if (op.rop4 == 0xCCCC)
    if (auto s = Hook<PFN_DrvStretchBlt>(t, HOOK_STRETCHBLT, INDEX_DrvStretchBlt))
      if (s(t.pso, psoSrc, psoMask, pco, pxlo, nullptr, &htOrg, &dest, &sr, psoMask ? &maskOrg : nullptr, mode))
        return TRUE;
  if (auto s = Hook<PFN_DrvStretchBltROP>(t, HOOK_STRETCHBLTROP, INDEX_DrvStretchBltROP))
    if (s(t.pso, psoSrc, psoMask, pco, pxlo, nullptr, &htOrg, &dest, &sr, psoMask ? &maskOrg : nullptr, mode, pbo,
          op.rop4))
      return TRUE;
  if (HasBits(t))
    return EngStretchBltROP(t.pso, psoSrc, psoMask, pco, pxlo, nullptr, &htOrg, &dest, &sr,
                            psoMask ? &maskOrg : nullptr, mode, pbo, op.rop4);
  // The engine stretches the source into bitmaps of the visible part of the
  // destination (the surface and the clip's bounds), a strip of rows at a
  // time, and hands each over as a blit: a destination far larger than the
  // page costs what the page shows of it.
  const RECTL nd = Normalized(dest);
  int64_t vl = std::max<int64_t>(nd.left, 0), vt = std::max<int64_t>(nd.top, 0);
  int64_t vr = std::min<int64_t>(nd.right, t.width), vb = std::min<int64_t>(nd.bottom, t.height);
  if (pco && pco->iDComplexity != DC_TRIVIAL) {
    vl = std::max<int64_t>(vl, pco->rclBounds.left), vt = std::max<int64_t>(vt, pco->rclBounds.top);
    vr = std::min<int64_t>(vr, pco->rclBounds.right), vb = std::min<int64_t>(vb, pco->rclBounds.bottom);
  }
  if (vl >= vr || vt >= vb) return TRUE;
  const LONG w = static_cast<LONG>(vr - vl);
  const LONG stripRows = static_cast<LONG>(std::max<int64_t>(1, (int64_t(1) << 22) / w));
  for (int64_t y0 = vt; y0 < vb; y0 += stripRows) {
    const LONG h = static_cast<LONG>(std::min<int64_t>(stripRows, vb - y0));
    DeviceOp blit = op;
    blit.kind = DeviceOp::Blit;
    // The strip in the operation's coordinates (the surface's moved back by its offset).
    blit.dest = RECTL{static_cast<LONG>(vl + t.offset.x), static_cast<LONG>(y0 + t.offset.y),
                      static_cast<LONG>(vr + t.offset.x), static_cast<LONG>(y0 + h + t.offset.y)};
    blit.srcOrigin = POINTL{0, 0};
    blit.hasMask = false;
    DcBitmap& tmp = blit.source;
    tmp.format = op.source.format;
    tmp.width = w;
    tmp.height = h;
    tmp.stride = static_cast<LONG>(((static_cast<int64_t>(w) * gdi::FormatBits(tmp.format) + 31) / 32) * 4);
    tmp.topDown = true;
    tmp.bits.assign(static_cast<size_t>(tmp.stride) * h, 0);
    Objects local;
    SURFOBJ* psoTmp = BitmapSurface(tmp, local);
    if (!psoTmp) return FALSE;
    // The whole destination in the strip's coordinates, mirrored as given:
    // the engine draws the part that falls on the strip.
    RECTL tr{Minus(dest.left, static_cast<LONG>(vl)), Minus(dest.top, static_cast<LONG>(y0)),
             Minus(dest.right, static_cast<LONG>(vl)), Minus(dest.bottom, static_cast<LONG>(y0))};
    if (!EngStretchBlt(psoTmp, psoSrc, nullptr, nullptr, nullptr, nullptr, nullptr, &tr, &sr, nullptr, mode))
      return FALSE;
    if (!DoBlit(t, blit, objs)) return FALSE;
  }
  return TRUE;
}

LINEATTRS MakeLineAttrs(const DcPen& pen, std::vector<FLOAT_LONG>& style) {
  LINEATTRS la{};
  ULONG s = pen.style & 0x0F;
  bool geometric = pen.kind == DcPen::Geometric;
  la.fl = geometric ? LA_GEOMETRIC : 0;
  la.eMiterLimit = 10.0f;
  if (geometric) {
    la.elWidth.e = pen.width;
    switch (pen.join & 0xF000) {
      case 0x1000: la.iJoin = JOIN_BEVEL; break;
      case 0x2000: la.iJoin = JOIN_MITER; break;
      default: la.iJoin = JOIN_ROUND; break;
    }
    switch (pen.endCap & 0x0F00) {
      case 0x0100: la.iEndCap = ENDCAP_SQUARE; break;
      case 0x0200: la.iEndCap = ENDCAP_BUTT; break;
      default: la.iEndCap = ENDCAP_ROUND; break;
    }
  } else {
    la.elWidth.l = 1;
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_ROUND;
  }
  std::vector<ULONG> lengths;
  switch (s) {
    case 1: lengths = {6, 2}; break;              // PS_DASH
    case 2: lengths = {1, 1}; break;              // PS_DOT
    case 3: lengths = {3, 1, 1, 1}; break;        // PS_DASHDOT
    case 4: lengths = {3, 1, 1, 1, 1, 1}; break;  // PS_DASHDOTDOT
    case 7: lengths = pen.userStyle; break;       // PS_USERSTYLE
    case 8:                                       // PS_ALTERNATE
      if (!geometric) la.fl |= LA_ALTERNATE;
      break;
    default: break;
  }
  if (!lengths.empty() && lengths.size() <= 16) {
    la.fl |= LA_STYLED;
    for (ULONG len : lengths) {
      FLOAT_LONG v;
      if (geometric) v.e = static_cast<FLOAT>(s == 7 ? len : len * std::max(1.0f, pen.width));
      else v.l = static_cast<LONG>(len);
      style.push_back(v);
    }
    la.cstyle = static_cast<ULONG>(style.size());
    la.pstyle = style.data();
  }
  return la;
}

RECTL StrokeBounds(const DcPath& path, const DcPen& pen) {
  RECTL b = PathBounds(path);
  // Joins, caps and miters; a pen wider than any page reaches past it all.
  const double width = std::min(std::max(1.0, static_cast<double>(pen.width)), 1e8);
  const LONG grow = static_cast<LONG>(std::ceil(width * 5)) + 2;
  return RECTL{Minus(b.left, grow), Minus(b.top, grow), Minus(b.right, -grow), Minus(b.bottom, -grow)};
}

RECTL StrokeBounds(const DeviceOp& op) { return StrokeBounds(op.path, op.pen); }

// The page path `path` (as `shifted` on the surface) filled as a region; a
// large one played band by band has its edges built in the first band and
// kept for the others.
BOOL FillRegionOf(const Target& t, const DcPath& path, const DcPath& shifted, bool winding,
                  const std::vector<Poly>* polys, const std::vector<RECTL>& visible, BRUSHOBJ* pbo, POINTL org,
                  MIX mix, Objects& objs) {
  RECTL surface{0, 0, t.width, t.height};
  std::vector<RECTL> area;
  if (polys) {
    PolysToRegion(*polys, true, surface, area);
  } else if (t.edgeCache && path.points.size() >= kKeptEdgesPathPoints) {
    auto [at, added] = t.edgeCache->edges.try_emplace(&path);
    if (added) at->second = PathEdges(path);
    EdgesToRegion(at->second, winding, surface, area, t.offset.x, t.offset.y);
  } else {
    PathToRegion(shifted, winding ? FP_WINDINGMODE : FP_ALTERNATEMODE, surface, area);
  }
  // Clipped in place to a visible rectangle (the usual case): a region of
  // millions of rectangles is not held twice.
  if (visible.size() == 1) {
    size_t keep = 0;
    for (const RECTL& r : area) {
      const RECTL c = Intersect(r, visible[0]);
      if (!Empty(c)) area[keep++] = c;
    }
    area.resize(keep);
  } else {
    area = IntersectRects(area, visible);
  }
  if (area.empty()) return TRUE;
  CLIPOBJ* pco = RegionClip(area, objs);
  std::vector<RECTL>().swap(area);
  return PaintRegion(t, pco, pbo, org, mix);
}

BOOL DoFill(const Target& t, const DeviceOp& op, Objects& objs) {
  BRUSHOBJ* pbo = MakeBrush(t, op.brush, objs);
  if (!pbo) return op.brush.kind == DcBrush::Null ? TRUE : FALSE;
  DcPath shifted = ShiftPath(op.path, t.offset);
  CLIPOBJ* pco = nullptr;
  std::vector<RECTL> visible;
  if (!MakeClip(t, op.clip, PathBounds(shifted), objs, pco, &visible)) return TRUE;
  POINTL org = BrushOrigin(t, op.brush);
  bool winding = op.fillMode == FP_WINDINGMODE;
  ULONG fillMode = winding ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  bool capable = (t.graphicsCaps & (winding ? GCAPS_WINDINGFILL : GCAPS_ALTERNATEFILL)) != 0;
  auto fill = Hook<PFN_DrvFillPath>(t, HOOK_FILLPATH, INDEX_DrvFillPath);
  if (fill && capable) {
    PATHOBJ* ppo = MakePath(t, shifted, objs);
    if (ppo && fill(t.pso, ppo, pco, pbo, &org, op.mix, fillMode)) return TRUE;
  } else if (!fill && HasBits(t)) {
    PATHOBJ* ppo = MakePath(t, shifted, objs);
    if (ppo && EngFillPath(t.pso, ppo, pco, pbo, &org, op.mix, fillMode)) return TRUE;
  }
  // The path's region, painted.
  return FillRegionOf(t, op.path, shifted, winding, nullptr, visible, pbo, org, op.mix, objs);
}

// The dashes of a styled geometric stroke of the path as open figures;
// `out` is left as it is when the path cannot be cut.
void DashedFigures(PATHOBJ* ppo, const LINEATTRS& la, const SURFOBJ* pso, DcPath& out) {
  const platform::gdi::Path* path = platform::gdi::AsPath(ppo);
  std::vector<std::vector<POINTFIX>> lines;
  std::vector<bool> closed;
  if (!path || !pso || !platform::gdi::FlattenPath(*path, lines, closed) ||
      !platform::gdi::CutIntoDashes(lines, closed, la, pso->sizlBitmap.cx, pso->sizlBitmap.cy))
    return;
  DcPath dashes;
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      dashes.points.push_back(line[i]);
      dashes.types.push_back(i == 0 ? PT_MOVETO : PT_LINETO);
    }
  }
  out = std::move(dashes);
}

// A geometric stroke's region as the engine's wide stroke makes it,
// painted (what the paint gave in `painted`); false (nothing painted) when
// the path cannot be flattened or cut into its dashes.
bool WidenAsEngine(const Target& t, const DcPath& shifted, PATHOBJ* ppo, const LINEATTRS& la,
                   const std::vector<RECTL>& visible, BRUSHOBJ* pbo, POINTL org, MIX mix, Objects& objs,
                   BOOL* painted) {
  const platform::gdi::Path* path = platform::gdi::AsPath(ppo);
  std::vector<std::vector<POINTFIX>> lines;
  std::vector<bool> closed;
  if (!path || !t.pso || !platform::gdi::FlattenPath(*path, lines, closed)) return false;
  if ((la.fl & LA_STYLED) && la.cstyle && la.pstyle &&
      !platform::gdi::CutIntoDashes(lines, closed, la, t.pso->sizlBitmap.cx, t.pso->sizlBitmap.cy))
    return false;
  std::vector<Poly> outline;
  for (const std::vector<POINTFIX>& piece : platform::gdi::GeometricStrokePieces(lines, closed, la)) {
    Poly q;
    q.closed = true;
    for (const POINTFIX& p : piece) q.pts.emplace_back(p.x / 16.0, p.y / 16.0);
    outline.push_back(std::move(q));
  }
  *painted = FillRegionOf(t, shifted, shifted, true, &outline, visible, pbo, org, mix, objs);
  return true;
}

BOOL DoStroke(const Target& t, const DeviceOp& op, Objects& objs) {
  if (op.pen.kind == DcPen::Null) return TRUE;
  DcPath shifted = ShiftPath(op.path, t.offset);
  CLIPOBJ* pco = nullptr;
  std::vector<RECTL> visible;
  if (!MakeClip(t, op.clip, StrokeBounds(shifted, op.pen), objs, pco, &visible)) return TRUE;
  BRUSHOBJ* pbo = SolidBrush(t, op.pen.color, objs);
  if (!pbo) return FALSE;
  POINTL org{0, 0};
  std::vector<FLOAT_LONG> style;
  LINEATTRS la = MakeLineAttrs(op.pen, style);
  XFORMOBJ xo{};
  auto stroke = Hook<PFN_DrvStrokePath>(t, HOOK_STROKEPATH, INDEX_DrvStrokePath);
  const bool onTheirOwn = !(la.fl & (LA_GEOMETRIC | LA_STYLED | LA_ALTERNATE));
  PATHOBJ* ppo = MakePagePath(t, op.path, shifted, objs, onTheirOwn);
  if (!ppo) return TRUE;
  if (stroke) {
    if (stroke(t.pso, ppo, pco, &xo, pbo, &org, &la, op.mix)) return TRUE;
  } else if (HasBits(t)) {
    if (EngStrokePath(t.pso, ppo, pco, &xo, pbo, &org, &la, op.mix)) return TRUE;
  }
  // The stroke widened into a region, painted. A geometric pen is widened
  // as the engine's own wide stroke widens it (cut into its dashes first
  // when it is styled; its caps and joins as it says), so that a device
  // that leaves wide lines to the caller prints them as a device that draws
  // them would.
  const bool geometric = op.pen.kind == DcPen::Geometric;
  BOOL painted = FALSE;
  if (geometric && WidenAsEngine(t, shifted, ppo, la, visible, pbo, org, op.mix, objs, &painted)) return painted;
  DcPath widened = std::move(shifted);
  if (geometric && (la.fl & LA_STYLED) && la.cstyle && la.pstyle) DashedFigures(ppo, la, t.pso, widened);
  std::vector<Poly> outline;
  StrokeOutline(widened, geometric ? op.pen.width : 1.0, geometric && la.iEndCap == ENDCAP_BUTT, outline);
  return FillRegionOf(t, widened, widened, true, &outline, visible, pbo, org, op.mix, objs);
}

BOOL DoStrokeAndFill(const Target& t, const DeviceOp& op, Objects& objs) {
  auto both = Hook<PFN_DrvStrokeAndFillPath>(t, HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath);
  bool winding = op.fillMode == FP_WINDINGMODE;
  bool capable = (t.graphicsCaps & (winding ? GCAPS_WINDINGFILL : GCAPS_ALTERNATEFILL)) != 0;
  if (both && capable && op.pen.kind != DcPen::Null && op.brush.kind != DcBrush::Null) {
    DcPath shifted = ShiftPath(op.path, t.offset);
    CLIPOBJ* pco = nullptr;
    if (!MakeClip(t, op.clip, StrokeBounds(shifted, op.pen), objs, pco)) return TRUE;
    BRUSHOBJ* stroke = SolidBrush(t, op.pen.color, objs);
    BRUSHOBJ* fill = MakeBrush(t, op.brush, objs);
    PATHOBJ* ppo = MakePath(t, shifted, objs);
    std::vector<FLOAT_LONG> style;
    LINEATTRS la = MakeLineAttrs(op.pen, style);
    XFORMOBJ xo{};
    POINTL org = BrushOrigin(t, op.brush);
    if (stroke && fill && ppo &&
        both(t.pso, ppo, pco, &xo, stroke, &la, fill, &org, op.mix, winding ? FP_WINDINGMODE : FP_ALTERNATEMODE))
      return TRUE;
  }
  // The fill, then the stroke over it (of the op itself: a large path
  // keeps its edges for the page's bands by its place in the page).
  BOOL a = DoFill(t, op, objs);
  BOOL b = DoStroke(t, op, objs);
  return a && b;
}

// The font object of a text op at em height h (capped at the engine's
// largest) and a turn.
FONTOBJ* TextFont(const DcFont& font, LONG h, LONG angle) {
  return CreateFontObj(font.face.file.empty() ? fonts::DefaultFace() : font.face, std::min<LONG>(h, 2000), angle);
}

// Where a glyph of em height h at p may put ink: a level glyph from h left
// to two h right and from two h above to h below its origin, a turned one
// two h all round.
RECTL GlyphReach(const POINTL& p, LONG h, LONG angle) {
  if (angle) return RECTL{Minus(p.x, 2 * h), Minus(p.y, 2 * h), Minus(p.x, -2 * h), Minus(p.y, -2 * h)};
  return RECTL{Minus(p.x, h), Minus(p.y, 2 * h), Minus(p.x, -2 * h), Minus(p.y, -h)};
}

// The background box of glyph i of a string at `pos`: its advance (to the
// next glyph, h for the last) along the base line and the font's ascent and
// descent across it, turned by the font's angle.
RECTL GlyphCell(const std::vector<POINTL>& pos, size_t i, size_t n, LONG h, LONG ascent, LONG descent, LONG angle) {
  const POINTL& p = pos[i];
  if (!angle) {
    LONG adv = i + 1 < n ? std::abs(Minus(pos[i + 1].x, p.x)) : h;
    return RECTL{p.x, Minus(p.y, ascent), Minus(p.x, -std::max<LONG>(adv, 1)), Minus(p.y, -descent)};
  }
  const double t = angle * M_PI / 1800.0, ax = std::cos(t), ay = -std::sin(t);  // along the base line
  double adv = h;
  if (i + 1 < n) adv = std::hypot(double(pos[i + 1].x) - p.x, double(pos[i + 1].y) - p.y);
  adv = std::max(adv, 1.0);
  double x0 = p.x, y0 = p.y, x1 = p.x, y1 = p.y;
  for (double along : {0.0, adv})
    for (double up : {double(-descent), double(ascent)}) {
      // Up is the base line turned a quarter counter-clockwise: (ay, -ax).
      double x = p.x + ax * along + ay * up, y = p.y + ay * along - ax * up;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  auto clampL = [](double v) { return static_cast<LONG>(std::clamp(v, -2147483647.0, 2147483647.0)); };
  return RECTL{clampL(std::floor(x0)), clampL(std::floor(y0)), clampL(std::ceil(x1)), clampL(std::ceil(y1))};
}

BOOL DoText(const Target& t, const DeviceOp& op, Objects& objs) {
  size_t n = op.text.size();
  if (!n && !op.opaque) return TRUE;
  std::vector<POINTL> pos(n);
  for (size_t i = 0; i < n; ++i) {
    POINTL p = i < op.positions.size() ? op.positions[i] : (i ? pos[i - 1] : POINTL{op.dest.left, op.dest.bottom});
    pos[i] = i < op.positions.size() ? POINTL{Minus(p.x, t.offset.x), Minus(p.y, t.offset.y)} : p;
  }
  RECTL bounds = Shift(op.dest, t.offset);
  if (op.opaque) bounds = Union(bounds, Shift(op.opaqueRect, t.offset));
  std::vector<RECTL> extras;
  for (const RECTL& r : op.extraRects) {
    extras.push_back(Shift(r, t.offset));
    bounds = Union(bounds, extras.back());
  }
  LONG h = std::abs(op.font.pixelHeight);
  if (h <= 0) h = 12;
  h = std::min<LONG>(h, 1 << 24);
  for (const POINTL& p : pos) bounds = Union(bounds, GlyphReach(p, h, op.font.angle));
  FONTOBJ* pfo = n ? TextFont(op.font, h, op.font.angle) : nullptr;
  if (n && !pfo) return FALSE;
  struct FontGuard {
    FONTOBJ* f;
    STROBJ* s = nullptr;
    ~FontGuard() {
      if (s) DeleteStrObj(s);
      if (f) DeleteFontObj(f);
    }
  } guard{pfo};
  // What the text can draw: its glyphs' background boxes (once they are
  // known), the opaque rectangle and the underlines. A text none of which
  // meets the clip has nothing to draw, and the driver is not asked (its
  // text hook answers FALSE for a string wholly outside its clip).
  RECTL drawn = bounds;
  STROBJ* pstro = nullptr;
  if (n) {
    std::vector<LONG> dx(n, 0);
    for (size_t i = 0; i + 1 < n; ++i) dx[i] = Minus(pos[i + 1].x, pos[i].x);
    pstro = CreateStrObj(pfo, op.text.data(), static_cast<ULONG>(n), pos[0], dx.data());
    if (!pstro) return FALSE;
    guard.s = pstro;
    // The glyphs stand where the layout put them (vertical steps included),
    // and glyph-index text names its glyphs directly.
    if (pstro->pgp) {
      size_t m = std::min<size_t>(pstro->cGlyphs, n);
      LONG ascent = 0, descent = 0;
      FontMetrics(pfo, ascent, descent);
      RECTL bk{0, 0, 0, 0};
      for (size_t i = 0; i < m; ++i) {
        pstro->pgp[i].ptl = pos[i];
        if (op.glyphIndexes) {
          pstro->pgp[i].hg = op.text[i];
          if (pstro->pgp[i].pgdf) pstro->pgp[i].pgdf->pgb = const_cast<GLYPHBITS*>(gdi::GlyphBitsOf(pfo, op.text[i]));
        }
        bk = Union(bk, GlyphCell(pos, i, m, h, ascent, descent, op.font.angle));
      }
      pstro->rclBkGround = bk;
      bounds = Union(bounds, bk);
      drawn = bk;
      if (op.opaque) drawn = Union(drawn, Shift(op.opaqueRect, t.offset));
      for (const RECTL& r : extras) drawn = Union(drawn, r);
      if (op.glyphIndexes) pstro->flAccel |= SO_GLYPHINDEX_TEXTOUT;
      bool vertical = op.font.angle != 0;
      for (size_t i = 1; i < m; ++i) vertical |= pos[i].y != pos[0].y;
      if (vertical) pstro->flAccel = (pstro->flAccel & ~SO_HORIZONTAL) | SO_DXDY;
    }
  }
  CLIPOBJ* pco = nullptr;
  if (!MakeClip(t, op.clip, drawn, objs, pco)) return TRUE;
  BRUSHOBJ* fore = SolidBrush(t, op.textColor, objs);
  BRUSHOBJ* back = op.opaque ? SolidBrush(t, op.backColor, objs) : nullptr;
  RECTL opaque = Shift(op.opaqueRect, t.offset);
  std::vector<RECTL> extraList = extras;
  if (!extraList.empty()) extraList.push_back(RECTL{0, 0, 0, 0});
  POINTL org{0, 0};
  if (auto text = Hook<PFN_DrvTextOut>(t, HOOK_TEXTOUT, INDEX_DrvTextOut)) {
    if (pstro) STROBJ_vEnumStart(pstro);
    if (pstro && text(t.pso, pstro, pfo, pco, extraList.empty() ? nullptr : extraList.data(),
                      op.opaque ? &opaque : nullptr, fore, back, &org, op.mix))
      return TRUE;
  }
  if (HasBits(t) && pstro)
    return EngTextOut(t.pso, pstro, pfo, pco, extraList.empty() ? nullptr : extraList.data(),
                      op.opaque ? &opaque : nullptr, fore, back, &org, op.mix);
  if (!pstro && op.opaque) {
    // Only the opaque rectangle: a paint of it.
    std::vector<RECTL> vis;
    CLIPOBJ* c2 = nullptr;
    if (!MakeClip(t, op.clip, opaque, objs, c2, &vis)) return TRUE;
    std::vector<RECTL> area = IntersectRects(std::vector<RECTL>{opaque}, vis);
    return area.empty() ? TRUE : PaintRegion(t, RegionClip(area, objs), back, org, 0x0D0D);
  }
  return FALSE;
}

BOOL DoPaint(const Target& t, const DeviceOp& op, Objects& objs) {
  BRUSHOBJ* pbo = MakeBrush(t, op.brush, objs);
  if (!pbo) return op.brush.kind == DcBrush::Null ? TRUE : FALSE;
  // The clip is the area painted: trivial only when it is the whole page.
  RECTL surface{0, 0, t.width, t.height};
  CLIPOBJ* pco = nullptr;
  if (op.clip.whole) {
    pco = CreateClipObj(nullptr, 0, &surface);
    if (pco) objs.clips.push_back(pco);
  } else {
    std::vector<RECTL> vis;
    for (const RECTL& r : op.clip.rects) {
      RECTL s = Intersect(Shift(r, t.offset), surface);
      if (!Empty(s)) vis.push_back(s);
    }
    if (vis.empty()) return TRUE;
    pco = RegionClip(vis, objs);
  }
  if (!pco) return FALSE;
  return PaintRegion(t, pco, pbo, BrushOrigin(t, op.brush), op.mix);
}

}  // namespace

ULONG DeviceColor(HPALETTE palette, COLORREF rgb) {
  rgb &= 0x00FFFFFF;
  gdi::Palette* p = palette ? gdi::FindPalette(palette) : nullptr;
  if (!p) return rgb;
  ULONG r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  switch (p->mode) {
    case PAL_RGB: return rgb;
    case PAL_BGR: return b | (g << 8) | (r << 16);
    case PAL_INDEXED: {
      ULONG best = 0;
      long bestD = -1;
      for (size_t i = 0; i < p->colors.size(); ++i) {
        ULONG c = RgbOfPaletteEntry(p->colors[i]);
        long dr = long(c & 0xFF) - long(r), dg = long((c >> 8) & 0xFF) - long(g), db = long((c >> 16) & 0xFF) - long(b);
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
          bestD = d;
          best = static_cast<ULONG>(i);
        }
      }
      return best;
    }
    case PAL_BITFIELDS: {
      ULONG out = 0;
      ULONG comps[3] = {r, g, b};
      for (int c = 0; c < 3; ++c) {
        ULONG mask = p->masks[c];
        if (!mask) continue;
        int shift = __builtin_ctz(mask);
        ULONG bits = mask >> shift;
        int width = 32 - __builtin_clz(bits);
        ULONG x = width >= 8 ? (comps[c] << (width - 8)) : (comps[c] * bits + 127) / 255;
        out |= (x << shift) & mask;
      }
      return out;
    }
    default: return rgb;
  }
}

std::vector<RegionEdge> PathEdges(const DcPath& path) {
  std::vector<RegionEdge> edges;
  {
    std::vector<Poly> polys;
    Flatten(path, polys);
    EdgesOf(polys, edges);
  }
  ++pathsCutIntoEdges;
  return edges;
}

size_t PathsCutIntoEdges() { return pathsCutIntoEdges; }

void PathToRegion(const DcPath& path, ULONG fillMode, const RECTL& bounds, std::vector<RECTL>& out) {
  EdgesToRegion(PathEdges(path), fillMode == FP_WINDINGMODE, bounds, out);
}

std::vector<RECTL> IntersectRects(const std::vector<RECTL>& a, const std::vector<RECTL>& b) {
  std::vector<RECTL> out;
  for (const RECTL& x : a)
    for (const RECTL& y : b) {
      RECTL r = Intersect(x, y);
      if (!Empty(r)) out.push_back(r);
    }
  return out;
}

namespace {

constexpr RECTL kAll{-INT32_MAX, -INT32_MAX, INT32_MAX, INT32_MAX};

// Text: what DoText unites into its bounds with the band's offset at 0.
RECTL TextBounds(const DeviceOp& op) {
  const size_t n = op.text.size();
  if (!n && !op.opaque) return RECTL{0, 0, 0, 0};
  // Glyphs without a position of their own stand at a place that does not
  // follow the band: drawn in every band, never skipped.
  if (op.positions.size() < n) return kAll;
  RECTL bounds = op.dest;
  if (op.opaque) bounds = Union(bounds, op.opaqueRect);
  for (const RECTL& r : op.extraRects) bounds = Union(bounds, r);
  LONG h = std::abs(op.font.pixelHeight);
  if (h <= 0) h = 12;
  h = std::min<LONG>(h, 1 << 24);
  for (size_t i = 0; i < n; ++i) bounds = Union(bounds, GlyphReach(op.positions[i], h, op.font.angle));
  if (n) {
    // The glyphs' background boxes, from the font's ascent and descent.
    FONTOBJ* pfo = TextFont(op.font, h, 0);
    if (!pfo) return bounds;  // DoText draws nothing without its font
    LONG ascent = 0, descent = 0;
    FontMetrics(pfo, ascent, descent);
    DeleteFontObj(pfo);
    for (size_t i = 0; i < n; ++i) bounds = Union(bounds, GlyphCell(op.positions, i, n, h, ascent, descent, op.font.angle));
  }
  return bounds;
}

}  // namespace

RECTL OpPageBounds(const DeviceOp& op) {
  RECTL b = kAll;
  switch (op.kind) {
    case DeviceOp::Blit:
    case DeviceOp::Stretch: b = Normalized(op.dest); break;
    case DeviceOp::FillPath: b = PathBounds(op.path); break;
    case DeviceOp::StrokePath:
    case DeviceOp::StrokeAndFill: b = StrokeBounds(op); break;
    case DeviceOp::Text: b = TextBounds(op); break;
    case DeviceOp::Paint: break;
  }
  if (Empty(b) || op.clip.whole) return b;
  RECTL area{0, 0, 0, 0};
  for (const RECTL& r : op.clip.rects) area = Union(area, Normalized(r));
  return Intersect(b, area);
}

BOOL ExecuteOp(const Target& t, const DeviceOp& op) {
  if (!t.pso) return FALSE;
  Objects objs;
  switch (op.kind) {
    case DeviceOp::Blit: return DoBlit(t, op, objs);
    case DeviceOp::Stretch: return DoStretch(t, op, objs);
    case DeviceOp::FillPath: return DoFill(t, op, objs);
    case DeviceOp::StrokePath: return DoStroke(t, op, objs);
    case DeviceOp::StrokeAndFill: return DoStrokeAndFill(t, op, objs);
    case DeviceOp::Text: return DoText(t, op, objs);
    case DeviceOp::Paint: return DoPaint(t, op, objs);
  }
  return FALSE;
}

}  // namespace platform::dc

