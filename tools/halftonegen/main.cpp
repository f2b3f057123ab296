// halftonegen: designs the rendering plug-in's six built-in halftone screen
// tables and writes them as C++ data (render/screen_tables.cpp).
//
// Every plane is a clustered-dot screen: the dots sit on an integer lattice
// spanned by two vectors v1 and v2, so the screen angle is the direction of
// v1, a dot covers |det(v1, v2)| pixels and the cell (the tile the plane's
// matrix covers) holds a whole number of dots. Each ink of the colour tables
// gets its own angle (and, where the cell sizes allow, its own frequency) so
// that the four dot patterns make rosettes instead of beating against each
// other; the monochrome tables use a 45-degree dot.
//
// Thresholds are ranked so that the tone ramp is smooth and linear in area:
//   - inside a dot, pixels darken in the order of a round-dot spot function
//     (-(cos 2 pi u + cos 2 pi w) in the dot's own coordinates): round dots
//     in the highlights, a checkerboard at 50 %, round holes in the shadows;
//   - all dots of a cell grow in lockstep (no dot is ever more than one pixel
//     ahead of another), and the order in which the dots take their next
//     pixel is dispersed (a void-and-cluster order on the dot lattice), so
//     the intermediate levels show no pattern of their own;
//   - rank r of N pixels becomes the threshold 1 + r * 255 / N (one bit per
//     pixel, values 1 to 255) or the level-table index r * count / N (two
//     bits per pixel, 0 to count - 1).
// The two-bit level tables use the intermediate levels everywhere: at level
// L each index i takes floor(3 L / 255 + 1 - (i + 1/2) / count) (at most 3),
// so every pixel of a flat tint is at one of the two output levels next to
// the tint's own, the first indexes (the dots' centres) a level ahead of the
// rest. Row 0 is all 0, row 255 all 3, and the mean output of a row is its
// level's share of 3: a two-bit tint is a screen of a third of the
// one-bit's contrast.
//
// A few leading matrix values are fixed by the plug-in's documented tables
// (the first row of the default cyan cell, the first indexes of the two-bit
// cyan cell); they are put in place by swapping with the nearest pixel that
// holds the wanted value, which keeps the ramp exactly as designed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct PlaneDesign {
  const char* ink;  // "cyan", ...; nullptr: the plane is empty
  int width;
  int height;
  int v1x, v1y;  // first lattice vector: the screen angle
  int v2x, v2y;  // second lattice vector
  std::vector<int> fixedFirst;  // values the first row must begin with
};

struct TableDesign {
  const char* id;       // preview name
  const char* symbol;   // C++ name stem
  const char* comment;  // when the plug-in chooses it
  int levelCount;       // 0: one bit per pixel
  PlaneDesign planes[4];
  unsigned repeat[8];
};

const TableDesign kTables[6] = {
    {"colour-default", "ColorDefault", "colour, every case but the two 600-dpi modes", 0,
     {{"cyan", 52, 52, 5, 1, -1, 5, {59, 177, 128, 10, 88, 154, 37, 115}},
      {"magenta", 52, 52, 1, 5, -5, 1, {}},
      {"yellow", 16, 16, 4, 0, 0, 4, {}},
      {"black", 40, 40, 4, 4, -4, 4, {}}},
     {2, 2, 1, 1, 2, 2, 1, 1}},
    {"colour-600-doubled", "Color600Doubled", "colour, 600 dpi with every line doubled", 0,
     {{"cyan", 116, 116, 5, 2, -2, 5, {}},
      {"magenta", 116, 116, 3, 7, -7, 3, {}},
      {"yellow", 16, 16, 4, 0, 0, 4, {}},
      {"black", 16, 20, 4, 5, -4, 5, {}}},
     {2, 2, 1, 5, 2, 2, 1, 4}},
    {"colour-2bit", "Color2Bit", "colour, 600 dpi with two bits per pixel", 128,
     {{"cyan", 52, 52, 5, 1, -1, 5, {72, 16, 48, 84}},
      {"magenta", 52, 52, 1, 5, -5, 1, {}},
      {"yellow", 16, 16, 4, 0, 0, 4, {}},
      {"black", 20, 20, 5, 5, -5, 5, {}}},
     {2, 2, 1, 2, 2, 2, 1, 2}},
    {"mono-default", "MonoDefault", "monochrome, every case but the two 600-dpi modes", 0,
     {{nullptr, 0, 0, 0, 0, 0, 0, {}},
      {nullptr, 0, 0, 0, 0, 0, 0, {}},
      {nullptr, 0, 0, 0, 0, 0, 0, {}},
      {"black", 16, 16, 4, 4, -4, 4, {}}},
     {1, 1, 1, 1, 1, 1, 1, 1}},
    {"mono-600-doubled", "Mono600Doubled", "monochrome, 600 dpi with every line doubled", 0,
     {{nullptr, 0, 0, 0, 0, 0, 0, {}},
      {nullptr, 0, 0, 0, 0, 0, 0, {}},
      {nullptr, 0, 0, 0, 0, 0, 0, {}},
      {"black", 32, 32, 4, 4, -4, 4, {}}},
     {1, 1, 1, 1, 1, 1, 1, 1}},
    {"mono-2bit", "Mono2Bit", "monochrome, 600 dpi with two bits per pixel", 64,
     {{nullptr, 0, 0, 0, 0, 0, 0, {}},
      {nullptr, 0, 0, 0, 0, 0, 0, {}},
      {nullptr, 0, 0, 0, 0, 0, 0, {}},
      {"black", 12, 12, 3, 3, -3, 3, {}}},
     {1, 1, 1, 2, 1, 1, 1, 2}},
};

const char* const kInkSymbols[4] = {"Cyan", "Magenta", "Yellow", "Black"};

long FloorDiv(long a, long b) {
  long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int Wrap(int v, int m) { return static_cast<int>(((v % m) + m) % m); }

// The designed plane: a rank per pixel, 0 .. N - 1, row-major.
struct Designed {
  std::vector<int> rank;
  int dots = 0;
  int dotArea = 0;
};

bool Fail(const char* what, const PlaneDesign& p) {
  std::fprintf(stderr, "halftonegen: %s plane %dx%d: %s\n", p.ink, p.width, p.height, what);
  return false;
}

bool DesignPlane(const PlaneDesign& p, Designed& out) {
  const long a = p.v1x, b = p.v1y, c = p.v2x, d = p.v2y;
  const long det = a * d - b * c;
  if (det <= 0) return Fail("lattice vectors must turn counter-clockwise", p);
  // The cell must repeat on the lattice: (width, 0) and (0, height) are
  // lattice vectors when their lattice coordinates are whole numbers.
  if ((d * p.width) % det != 0 || (b * p.width) % det != 0 || (c * p.height) % det != 0 ||
      (a * p.height) % det != 0) {
    return Fail("the cell does not repeat on the dot lattice", p);
  }
  const int n = p.width * p.height;
  const long d2 = 2 * det;
  // Per pixel: its dot (lattice point of the parallelogram holding the pixel
  // centre, folded into the cell) and its place inside the dot.
  std::map<std::pair<int, int>, int> dotIds;
  std::vector<std::pair<int, int>> dotPos;
  std::vector<int> pixelDot(n);
  std::vector<std::pair<long, long>> pixelPlace(n);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const long qx = 2 * x + 1, qy = 2 * y + 1;  // twice the pixel centre
      const long n1 = d * qx - c * qy, n2 = -b * qx + a * qy;
      const long i1 = FloorDiv(n1, d2), i2 = FloorDiv(n2, d2);
      const int px = Wrap(static_cast<int>(i1 * a + i2 * c), p.width);
      const int py = Wrap(static_cast<int>(i1 * b + i2 * d), p.height);
      auto [it, added] = dotIds.emplace(std::make_pair(px, py), static_cast<int>(dotPos.size()));
      if (added) dotPos.emplace_back(px, py);
      pixelDot[y * p.width + x] = it->second;
      pixelPlace[y * p.width + x] = {n1 - i1 * d2, n2 - i2 * d2};
    }
  }
  const int dots = static_cast<int>(dotPos.size());
  if (static_cast<long>(dots) * det != n) return Fail("dots do not fill the cell", p);

  // The order of the places inside a dot: every dot has the same places.
  std::vector<std::pair<long, long>> places;
  for (int i = 0; i < n; ++i) {
    if (pixelDot[i] == 0) places.push_back(pixelPlace[i]);
  }
  if (static_cast<long>(places.size()) != det) return Fail("unequal dots", p);
  auto spot = [&](const std::pair<long, long>& pl) {
    const double u = static_cast<double>(pl.first) / d2 - 0.5;
    const double w = static_cast<double>(pl.second) / d2 - 0.5;
    return -(std::cos(2 * kPi * u) + std::cos(2 * kPi * w));
  };
  auto radius = [&](const std::pair<long, long>& pl) {
    const double u = static_cast<double>(pl.first) / d2 - 0.5;
    const double w = static_cast<double>(pl.second) / d2 - 0.5;
    return u * u + w * w;
  };
  std::sort(places.begin(), places.end(), [&](const auto& l, const auto& r) {
    const double sl = spot(l), sr = spot(r);
    if (std::fabs(sl - sr) > 1e-9) return sl < sr;
    const double rl = radius(l), rr = radius(r);
    if (std::fabs(rl - rr) > 1e-9) return rl < rr;
    return l < r;
  });
  std::map<std::pair<long, long>, int> placeOrder;
  for (int k = 0; k < static_cast<int>(places.size()); ++k) placeOrder[places[k]] = k;

  // A dispersed order of the dots: each next dot is the one with the least
  // Gaussian energy from the dots already taken (distances on the torus).
  const double sigma2 = 2.25 * static_cast<double>(det);  // (1.5 dot spacings)^2
  std::vector<double> energy(dots, 0.0);
  std::vector<int> dotOrder(dots, -1);
  for (int step = 0; step < dots; ++step) {
    int best = -1;
    for (int i = 0; i < dots; ++i) {
      if (dotOrder[i] >= 0) continue;
      if (best < 0 || energy[i] < energy[best] - 1e-12) best = i;
    }
    dotOrder[best] = step;
    for (int i = 0; i < dots; ++i) {
      int dx = std::abs(dotPos[i].first - dotPos[best].first);
      int dy = std::abs(dotPos[i].second - dotPos[best].second);
      dx = std::min(dx, p.width - dx);
      dy = std::min(dy, p.height - dy);
      energy[i] += std::exp(-(dx * dx + dy * dy) / (2 * sigma2));
    }
  }

  out.rank.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    out.rank[i] = placeOrder[pixelPlace[i]] * dots + dotOrder[pixelDot[i]];
  }
  out.dots = dots;
  out.dotArea = static_cast<int>(det);
  return true;
}

// Puts the wanted values at the start of the first row, each by a swap with
// the nearest pixel holding that value that is not placed yet.
bool PlaceFixedValues(const PlaneDesign& p, std::vector<int>& m) {
  std::vector<bool> fixed(m.size(), false);
  for (size_t i = 0; i < p.fixedFirst.size(); ++i) {
    const int want = p.fixedFirst[i];
    int best = -1, bestDist = 0;
    for (int q = 0; q < static_cast<int>(m.size()); ++q) {
      if (fixed[q] || m[q] != want) continue;
      int dx = std::abs(q % p.width - static_cast<int>(i));
      int dy = q / p.width;
      dx = std::min(dx, p.width - dx);
      dy = std::min(dy, p.height - dy);
      const int dist = dx * dx + dy * dy;
      if (best < 0 || dist < bestDist) best = q, bestDist = dist;
    }
    if (best < 0) return Fail("a fixed value is not in the matrix", p);
    std::swap(m[i], m[best]);
    fixed[i] = true;
  }
  return true;
}

struct BuiltPlane {
  std::vector<int> matrix;  // thresholds 1..255 or indexes 0..count-1
  Designed design;
  int width = 0;
  int height = 0;
};

bool BuildPlane(const TableDesign& t, const PlaneDesign& p, BuiltPlane& out) {
  if (!DesignPlane(p, out.design)) return false;
  out.width = p.width;
  out.height = p.height;
  const long n = static_cast<long>(p.width) * p.height;
  out.matrix.resize(n);
  for (long i = 0; i < n; ++i) {
    const long r = out.design.rank[i];
    out.matrix[i] = t.levelCount ? static_cast<int>(r * t.levelCount / n) : static_cast<int>(1 + r * 255 / n);
  }
  return PlaceFixedValues(p, out.matrix);
}

std::vector<int> LevelTable(int count) {
  std::vector<int> table(256 * count);
  for (int level = 0; level < 256; ++level)
    for (int i = 0; i < count; ++i) {
      // floor(3 L / 255 + 1 - (i + 1/2) / count) in whole numbers
      const int v = (2 * count * 3 * level + 255 * (2 * count - 2 * i - 1)) / (2 * count * 255);
      table[level * count + i] = std::clamp(v, 0, 3);
    }
  return table;
}

void WriteArray(FILE* f, const char* name, const std::vector<int>& v, size_t perLine) {
  std::fprintf(f, "const BYTE %s[%zu] = {\n", name, v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (i % perLine == 0) std::fputs("   ", f);
    std::fprintf(f, " %d,", v[i]);
    if (i % perLine == perLine - 1 || i + 1 == v.size()) std::fputc('\n', f);
  }
  std::fputs("};\n\n", f);
}

bool WriteTables(FILE* f) {
  std::fputs(
      "// Generated by tools/halftonegen (halftonegen -o render/screen_tables.cpp): the six built-in\n"
      "// halftone screen tables. Do not edit by hand: change the generator and run it again.\n"
      "#include \"render/halftone_screens.h\"\n\nnamespace {\n\n",
      f);
  std::map<int, bool> levelTables;
  for (const TableDesign& t : kTables) {
    if (t.levelCount && !levelTables[t.levelCount]) {
      levelTables[t.levelCount] = true;
      std::fprintf(f, "// Two-bit output per level (row, 0..255) and index (column, 0..%d).\n", t.levelCount - 1);
      WriteArray(f, ("kLevels" + std::to_string(t.levelCount)).c_str(), LevelTable(t.levelCount), static_cast<size_t>(t.levelCount));
    }
    for (int k = 0; k < 4; ++k) {
      const PlaneDesign& p = t.planes[k];
      if (!p.ink) continue;
      BuiltPlane built;
      if (!BuildPlane(t, p, built)) return false;
      const double angle = std::atan2(static_cast<double>(p.v1y), p.v1x) * 180 / kPi;
      std::fprintf(f,
                   "// %s, %s: %d x %d, %d clustered dots of %d pixels at %.1f degrees\n"
                   "// (%.0f lines per inch at 600 dpi); %s.\n",
                   t.comment, p.ink, p.width, p.height, built.design.dots, built.design.dotArea, angle,
                   600.0 / std::sqrt(static_cast<double>(built.design.dotArea)),
                   t.levelCount ? ("level-table indexes 0.." + std::to_string(t.levelCount - 1)).c_str()
                                : "thresholds 1..255");
      const std::string name = std::string("k") + t.symbol + kInkSymbols[k];
      WriteArray(f, name.c_str(), built.matrix, static_cast<size_t>(std::min(p.width, 26)));
    }
  }
  std::fputs("}  // namespace\n\nconst BuiltinScreenTable g_BuiltinScreenTables[kBuiltinScreenTableCount] = {\n", f);
  for (const TableDesign& t : kTables) {
    std::fprintf(f, "    // %s\n    {kScreenKindThreshold,\n     0,\n     {", t.comment);
    for (int k = 0; k < 4; ++k) {
      const PlaneDesign& p = t.planes[k];
      if (k) std::fputs("      ", f);
      if (!p.ink) {
        std::fputs("{0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0}", f);
      } else {
        const std::string matrix = std::string("k") + t.symbol + kInkSymbols[k];
        const std::string levels = t.levelCount ? "kLevels" + std::to_string(t.levelCount) : "nullptr";
        std::fprintf(f, "{%d, %d, 0, 0, %d, 0, %s, %s, %d, %d}", p.width, p.height, p.width, matrix.c_str(),
                     levels.c_str(), t.levelCount ? 8 : 0, t.levelCount);
      }
      std::fputs(k == 3 ? "}},\n" : ",\n", f);
    }
  }
  std::fputs("};\n\nconst ScreenRepeatTable g_ScreenRepeatTables[kBuiltinScreenTableCount] = {\n", f);
  for (const TableDesign& t : kTables) {
    std::fprintf(f, "    {{%u, %u, %u, %u}, {%u, %u, %u, %u}},  // %s\n", t.repeat[0], t.repeat[1], t.repeat[2],
                 t.repeat[3], t.repeat[4], t.repeat[5], t.repeat[6], t.repeat[7], t.id);
  }
  std::fputs("};\n", f);
  return true;
}

// A tone ramp through every plane of a table, as a grey PGM: one strip per
// plane, levels 0 (left) to 255 (right), ink dark.
bool WritePreview(const char* id, const char* path) {
  const TableDesign* table = nullptr;
  for (const TableDesign& t : kTables) {
    if (std::strcmp(t.id, id) == 0) table = &t;
  }
  if (!table) {
    std::fprintf(stderr, "halftonegen: no table named '%s' (see --help)\n", id);
    return false;
  }
  constexpr int kWidth = 1024, kStrip = 160;
  std::vector<BuiltPlane> planes;
  for (const PlaneDesign& p : table->planes) {
    if (!p.ink) continue;
    planes.emplace_back();
    if (!BuildPlane(*table, p, planes.back())) return false;
  }
  const std::vector<int> levels = table->levelCount ? LevelTable(table->levelCount) : std::vector<int>();
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::fprintf(stderr, "halftonegen: cannot write %s\n", path);
    return false;
  }
  std::fprintf(f, "P5\n%d %zu\n255\n", kWidth, kStrip * planes.size());
  for (const BuiltPlane& bp : planes) {
    const int w = bp.width, h = bp.height;
    for (int y = 0; y < kStrip; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int level = x * 255 / (kWidth - 1);
        const int m = bp.matrix[(y % h) * w + (x % w)];
        int ink;  // 0..3
        if (table->levelCount) {
          ink = levels[level * table->levelCount + m];
        } else {
          ink = level > m - 1 ? 3 : 0;  // the monochrome rule: threshold t - 1
        }
        std::fputc(255 - ink * 85, f);
      }
    }
  }
  const bool ok = std::fclose(f) == 0;
  if (!ok) std::fprintf(stderr, "halftonegen: cannot write %s\n", path);
  return ok;
}

// Compares the tables as they would be written with FILE: 0 when equal.
int CheckTables(const char* path) {
  FILE* tmp = std::tmpfile();
  if (!tmp) {
    std::fprintf(stderr, "halftonegen: no temporary file\n");
    return 1;
  }
  if (!WriteTables(tmp)) {
    std::fclose(tmp);
    return 1;
  }
  std::string want;
  std::rewind(tmp);
  for (int ch; (ch = std::fgetc(tmp)) != EOF;) want.push_back(static_cast<char>(ch));
  std::fclose(tmp);
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "halftonegen: cannot read %s\n", path);
    return 1;
  }
  std::string have;
  for (int ch; (ch = std::fgetc(f)) != EOF;) have.push_back(static_cast<char>(ch));
  std::fclose(f);
  if (have != want) {
    std::fprintf(stderr, "halftonegen: %s is not what the generator writes: run halftonegen -o %s\n", path, path);
    return 1;
  }
  std::printf("halftonegen: %s is up to date\n", path);
  return 0;
}

void Usage(FILE* f) {
  std::fputs(
      "usage: halftonegen [-o FILE]\n"
      "       halftonegen --check FILE\n"
      "       halftonegen --preview TABLE FILE.pgm\n"
      "Designs the six built-in halftone screen tables of the rendering plug-in and writes\n"
      "them as C++ data (to FILE, else to standard output): render/screen_tables.cpp.\n"
      "--check tells whether FILE holds exactly what the generator writes.\n"
      "--preview draws a tone ramp (levels 0 to 255, one strip per plane) through TABLE as\n"
      "a grey PGM picture. Tables: colour-default, colour-600-doubled, colour-2bit,\n"
      "mono-default, mono-600-doubled, mono-2bit.\n",
      f);
}

}  // namespace

int main(int argc, char** argv) {
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage(stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--preview") == 0) {
      if (i + 2 >= argc) {
        Usage(stderr);
        return 2;
      }
      return WritePreview(argv[i + 1], argv[i + 2]) ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--check") == 0 && i + 1 < argc) return CheckTables(argv[i + 1]);
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
      continue;
    }
    std::fprintf(stderr, "halftonegen: unexpected argument '%s'\n", argv[i]);
    Usage(stderr);
    return 2;
  }
  FILE* f = output ? std::fopen(output, "wb") : stdout;
  if (!f) {
    std::fprintf(stderr, "halftonegen: cannot write %s\n", output);
    return 1;
  }
  bool ok = WriteTables(f);
  if (output) ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::fprintf(stderr, "halftonegen: the tables were not written\n");
    if (output) std::remove(output);
    return 1;
  }
  return 0;
}
