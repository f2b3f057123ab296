// dithergen: designs the rendering plug-in's two built-in monochrome dither
// tables and writes them as C++ data (render/mono_dither_tables.cpp).
//
// The tables answer DrvDitherColor: a cell prints black where the grey's
// luminance is below its threshold, so the first pixels to darken carry the
// highest thresholds. Both tables are clustered-dot screens at 45 degrees,
// which a laser engine reproduces far more steadily than dispersed dots:
//   - the dots sit on the integer lattice spanned by v1 and v2; the table is
//     a tile holding a whole number of dots;
//   - inside a dot, pixels darken in the order of the round-dot spot
//     function -(cos 2 pi u + cos 2 pi w) in the dot's own coordinates (round
//     dots in the highlights, a checkerboard at 50 %, round holes in the
//     shadows);
//   - all dots of the tile grow in lockstep, and the order in which they take
//     their next pixel is dispersed (each next dot is the one farthest from
//     the dots already given a pixel in this round), so intermediate greys
//     show no pattern of their own;
//   - rank r of N pixels becomes the threshold 255 - r * 255 / N: values
//     1 to 255, linear in inked area.
// The standard table is 16 x 16 with eight dots of 32 pixels. The table for
// 600 dpi with every line doubled is 32 x 32 with sixteen dots of 64 pixels
// on a lattice stretched twice along the feed, so that the dots stay round
// on paper where the rows are half as tall.
//
// The first row of the standard table is fixed by the plug-in's documented
// table (45, 137, 195, 255, 232, 168, 101, 1); those values are put in place
// by swapping with the nearest pixel that holds the wanted value, which
// keeps the set of thresholds, and so the tone ramp, exactly as designed.
// Both tables carry the identity as their tone curve.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TableDesign {
  const char* symbol;   // C++ name stem
  const char* comment;  // when the plug-in chooses it
  int size;             // width and height
  int v1x, v1y, v2x, v2y;
  int centreX, centreY;  // one dot centre
  std::vector<int> fixedFirst;
};

const TableDesign kTables[2] = {
    {"Standard", "standard: every resolution and mode but the one below", 16, 4, 4, 4, -4, 3, 0,
     {45, 137, 195, 255, 232, 168, 101, 1}},
    {"Doubled600", "600 dpi with every line doubled", 32, 4, 8, 4, -8, 3, 0, {}},
};

int Mod(int v, int m) { return ((v % m) + m) % m; }

// The dot of pixel (x, y): the lattice point nearest to the pixel centre in
// the lattice's own coordinates, and those coordinates relative to it.
struct DotPosition {
  int a, b;       // lattice indexes of the dot
  double u, w;    // -0.5 .. 0.5
};

DotPosition Locate(const TableDesign& t, int x, int y) {
  double det = double(t.v1x) * t.v2y - double(t.v1y) * t.v2x;
  double dx = x - t.centreX, dy = y - t.centreY;
  double fa = (dx * t.v2y - dy * t.v2x) / det;
  double fb = (dy * t.v1x - dx * t.v1y) / det;
  // Half-open rounding: a pixel on the border belongs to one dot only.
  int a = int(std::floor(fa + 0.5 - 1e-9));
  int b = int(std::floor(fb + 0.5 - 1e-9));
  return {a, b, fa - a, fb - b};
}

// The tile index of a dot: lattice indexes taken modulo the tile.
int DotIndex(const TableDesign& t, const DotPosition& p, std::vector<std::pair<int, int>>& centres) {
  int cx = Mod(t.centreX + p.a * t.v1x + p.b * t.v2x, t.size);
  int cy = Mod(t.centreY + p.a * t.v1y + p.b * t.v2y, t.size);
  for (size_t i = 0; i < centres.size(); ++i)
    if (centres[i].first == cx && centres[i].second == cy) return int(i);
  centres.push_back({cx, cy});
  return int(centres.size() - 1);
}

double TorusDistance2(const std::pair<int, int>& p, const std::pair<int, int>& q, int size) {
  int dx = std::abs(p.first - q.first), dy = std::abs(p.second - q.second);
  dx = std::min(dx, size - dx);
  dy = std::min(dy, size - dy);
  return double(dx) * dx + double(dy) * dy;
}

bool Design(const TableDesign& t, std::vector<int>& out) {
  const int n = t.size * t.size;
  std::vector<int> dot(n);
  std::vector<double> spot(n);
  std::vector<std::pair<int, int>> centres;
  for (int y = 0; y < t.size; ++y)
    for (int x = 0; x < t.size; ++x) {
      DotPosition p = Locate(t, x, y);
      int i = y * t.size + x;
      dot[i] = DotIndex(t, p, centres);
      // A tiny, fixed tilt breaks the ties of the symmetric spot function
      // the same way in every dot.
      spot[i] = -(std::cos(2 * kPi * p.u) + std::cos(2 * kPi * p.w)) + 1e-6 * p.u + 1e-7 * p.w;
    }
  const int dots = int(centres.size());
  if (dots == 0 || n % dots != 0) return false;
  const int perDot = n / dots;
  // The order within each dot.
  std::vector<int> inner(n, -1);
  for (int d = 0; d < dots; ++d) {
    std::vector<int> members;
    for (int i = 0; i < n; ++i)
      if (dot[i] == d) members.push_back(i);
    if (int(members.size()) != perDot) return false;
    std::vector<int> sorted = members;
    std::sort(sorted.begin(), sorted.end(), [&](int l, int r) { return spot[l] != spot[r] ? spot[l] < spot[r] : l < r; });
    for (int k = 0; k < perDot; ++k) inner[sorted[k]] = k;
  }
  // The dispersed order of the dots: dot 0 first, then each time the dot
  // farthest from those already taken.
  std::vector<int> dotOrder(dots, -1);
  std::vector<int> taken;
  for (int step = 0; step < dots; ++step) {
    int best = -1;
    double bestDistance = -1;
    for (int d = 0; d < dots; ++d) {
      if (dotOrder[d] >= 0) continue;
      double nearest = 1e18;
      for (int q : taken) nearest = std::min(nearest, TorusDistance2(centres[d], centres[q], t.size));
      if (taken.empty()) nearest = (d == 0) ? 1 : 0;
      if (nearest > bestDistance) {
        bestDistance = nearest;
        best = d;
      }
    }
    dotOrder[best] = step;
    taken.push_back(best);
  }
  out.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    int rank = inner[i] * dots + dotOrder[dot[i]];
    out[i] = 255 - rank * 255 / n;
  }
  // The documented first-row values.
  for (size_t j = 0; j < t.fixedFirst.size(); ++j) {
    int want = t.fixedFirst[j];
    if (out[j] == want) continue;
    int best = -1;
    double bestDistance = 1e18;
    for (int i = 0; i < n; ++i) {
      if (out[i] != want || (i < int(t.fixedFirst.size()) && i / t.size == 0)) continue;
      double distance = TorusDistance2({i % t.size, i / t.size}, {int(j), 0}, t.size);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    if (best < 0) return false;
    std::swap(out[j], out[best]);
  }
  for (int v : out)
    if (v < 1 || v > 255) return false;
  return true;
}

bool WriteTables(FILE* f) {
  bool ok = std::fprintf(f,
                         "// Generated by tools/dithergen (dithergen -o render/mono_dither_tables.cpp): the two "
                         "built-in\n// monochrome dither tables. Do not edit by hand: change the generator and run "
                         "it again.\n#include \"render/dither.h\"\n\nnamespace {\n\n") > 0;
  ok = ok && std::fprintf(f, "// The tone curve of both tables: the identity.\nconst BYTE kIdentityCurve[256] = {") > 0;
  for (int i = 0; i < 256 && ok; ++i)
    ok = std::fprintf(f, "%s%d,", i % 24 == 0 ? "\n    " : " ", i) > 0;
  ok = ok && std::fprintf(f, "\n};\n") > 0;
  for (const TableDesign& t : kTables) {
    std::vector<int> values;
    if (!Design(t, values)) return false;
    int dots = 0;
    {
      double det = std::fabs(double(t.v1x) * t.v2y - double(t.v1y) * t.v2x);
      dots = int(t.size * t.size / det);
    }
    ok = ok && std::fprintf(f, "\n// %s: %d x %d, %d clustered dots of %d pixels at 45 degrees; thresholds 1..255.\n",
                            t.comment, t.size, t.size, dots, t.size * t.size / dots) > 0;
    ok = ok && std::fprintf(f, "const BYTE k%sThresholds[%d] = {", t.symbol, t.size * t.size) > 0;
    for (size_t i = 0; i < values.size() && ok; ++i)
      ok = std::fprintf(f, "%s%d,", i % size_t(t.size) == 0 ? "\n    " : " ", values[i]) > 0;
    ok = ok && std::fprintf(f, "\n};\n") > 0;
  }
  ok = ok && std::fprintf(f, "\n}  // namespace\n\nconst MonoDitherTable g_MonoDitherTables[kMonoDitherTableCount] = {\n") > 0;
  for (const TableDesign& t : kTables)
    ok = ok && std::fprintf(f, "    {%d, %d, kIdentityCurve, k%sThresholds},\n", t.size, t.size, t.symbol) > 0;
  ok = ok && std::fprintf(f, "};\n") > 0;
  return ok;
}

void Usage(FILE* f) {
  std::fprintf(f,
               "usage: dithergen [-o FILE]\n"
               "  Writes the rendering plug-in's two monochrome dither tables as C++ source\n"
               "  (render/mono_dither_tables.cpp) to FILE, or to the standard output.\n");
}

}  // namespace

int main(int argc, char** argv) {
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage(stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
      continue;
    }
    std::fprintf(stderr, "dithergen: unexpected argument '%s'\n", argv[i]);
    Usage(stderr);
    return 2;
  }
  FILE* f = output ? std::fopen(output, "wb") : stdout;
  if (!f) {
    std::fprintf(stderr, "dithergen: cannot write %s\n", output);
    return 1;
  }
  bool ok = WriteTables(f);
  if (output) ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::fprintf(stderr, "dithergen: the tables were not written\n");
    if (output) std::remove(output);
    return 1;
  }
  return 0;
}
