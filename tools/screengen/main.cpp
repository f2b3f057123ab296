// screengen: writes the resource text of the halftone screen module
// (ZDHKSCRN.DLL): 18 screen tables of 1284 bytes, custom resource type 263,
// ids 1 to 18.
//
// Table layout (little-endian):
//   0  u8   kind: 1 clustered dot, 2 line
//   1  u8   spot shape: 0 round, 1 elliptical, 2 square (dots); 0 cosine,
//           1 triangle, 2 sharpened (lines)
//   2  u8   cell class: 0 fine, 1 medium, 2 coarse
//   3  u8   number of ink blocks, 4 (cyan, magenta, yellow, black)
//   4  4 x 320-byte ink blocks:
//        0  u8   tile width        1 u8 tile height
//        2  u16  screen angle in tenths of a degree
//        4  316 bytes of thresholds 1..255, row by row, the rest zero
//
// Each ink's screen is the lattice spanned by the integer vectors (a, b) and
// (-b, a): its angle is atan(b / a), its cell holds a*a + b*b pixels and it
// repeats on a square tile of (a*a + b*b) / gcd(a, b) pixels. The inks get
// distinct angles so that their dots do not beat against each other.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int kTableSize = 1284;
constexpr int kInkBlockSize = 320;
constexpr int kMaxThresholds = kInkBlockSize - 4;
constexpr double kPi = 3.14159265358979323846;

struct Vector {
  int a;
  int b;
};

// Cell vectors of cyan, magenta, yellow and black for each cell class.
const Vector kCellVectors[3][4] = {
    {{3, 1}, {1, 3}, {3, 0}, {2, 2}},  // fine: 18.4, 71.6, 0, 45 degrees
    {{4, 1}, {1, 4}, {4, 0}, {3, 3}},  // medium: 14.0, 76.0, 0, 45 degrees
    {{3, 2}, {2, 3}, {5, 0}, {4, 4}},  // coarse: 33.7, 56.3, 0, 45 degrees
};

double Frac(double v) { return v - std::floor(v); }

// The spot function: higher values darken first. u and w are the pixel's
// position inside its cell, 0..1 along each cell vector.
double Spot(int kind, int shape, double u, double w) {
  double cu = std::cos(2 * kPi * u), cw = std::cos(2 * kPi * w);
  if (kind == 1) {
    switch (shape) {
      case 0: return -(cu + cw);                 // round dot grown from the cell centre
      case 1: return -(cu + 0.6 * cw);           // elliptical dot
      default: return -std::max(std::fabs(u - 0.5), std::fabs(w - 0.5));  // square dot
    }
  }
  double d = std::fabs(u - 0.5);  // distance from the line's centre
  switch (shape) {
    case 0: return -cu;
    case 1: return -d;
    default: return -std::pow(d, 0.7);
  }
}

void FillInk(uint8_t* block, int kind, int shape, Vector v) {
  int n = v.a * v.a + v.b * v.b;
  int g = std::gcd(v.a, v.b);
  int tile = n / g;
  block[0] = static_cast<uint8_t>(tile);
  block[1] = static_cast<uint8_t>(tile);
  int angle = static_cast<int>(std::lround(std::atan2(v.b, v.a) * 1800.0 / kPi));
  block[2] = static_cast<uint8_t>(angle & 0xFF);
  block[3] = static_cast<uint8_t>(angle >> 8);
  struct Pixel {
    double spot;
    int cellIndex;
    int position;
  };
  std::vector<Pixel> pixels;
  for (int y = 0; y < tile; ++y) {
    for (int x = 0; x < tile; ++x) {
      double u = Frac((x * v.a + y * v.b) / static_cast<double>(n) + 0.5 / n);
      double w = Frac((-x * v.b + y * v.a) / static_cast<double>(n) + 0.5 / n);
      int cellIndex = static_cast<int>(u * n) * n + static_cast<int>(w * n);
      double spot = std::round(Spot(kind, shape, u, w) * 1e9) / 1e9;
      pixels.push_back({spot, cellIndex, y * tile + x});
    }
  }
  std::vector<Pixel> order = pixels;
  std::stable_sort(order.begin(), order.end(), [](const Pixel& l, const Pixel& r) {
    if (l.spot != r.spot) return l.spot > r.spot;
    return l.cellIndex < r.cellIndex;
  });
  int count = tile * tile;
  for (int rank = 0; rank < count; ++rank) {
    int level = 1 + rank * 254 / std::max(1, count - 1);
    block[4 + order[rank].position] = static_cast<uint8_t>(level);
  }
}

std::vector<uint8_t> MakeTable(int slot) {
  std::vector<uint8_t> table(kTableSize, 0);
  int kind = slot <= 9 ? 1 : 2;
  int index = (slot - 1) % 9;
  int cellClass = index / 3;
  int shape = index % 3;
  table[0] = static_cast<uint8_t>(kind);
  table[1] = static_cast<uint8_t>(shape);
  table[2] = static_cast<uint8_t>(cellClass);
  table[3] = 4;
  for (int ink = 0; ink < 4; ++ink)
    FillInk(&table[4 + ink * kInkBlockSize], kind, shape, kCellVectors[cellClass][ink]);
  return table;
}

const char* kInkNames[4] = {"cyan", "magenta", "yellow", "black"};

std::string ResourceText() {
  std::string out =
      "// Halftone screen tables of the driver: custom resources of type 263,\n"
      "// ids 1-18 (1-9 clustered-dot screens, 10-18 line screens).\n"
      "// Written by tools/screengen; run it again rather than editing by hand.\n";
  char line[128];
  for (int slot = 1; slot <= 18; ++slot) {
    std::vector<uint8_t> t = MakeTable(slot);
    int index = (slot - 1) % 9;
    std::snprintf(line, sizeof line, "\n// Screen %d: %s, cell class %d, shape %d.\n", slot,
                  slot <= 9 ? "clustered dot" : "line", index / 3, index % 3);
    out += line;
    std::snprintf(line, sizeof line, "263 %d LANG 0 HEX {\n", slot);
    out += line;
    std::snprintf(line, sizeof line, "  %02x %02x %02x %02x\n", t[0], t[1], t[2], t[3]);
    out += line;
    for (int ink = 0; ink < 4; ++ink) {
      const uint8_t* b = &t[4 + ink * kInkBlockSize];
      std::snprintf(line, sizeof line, "  // %s: %dx%d tile, %d.%d degrees\n", kInkNames[ink], b[0], b[1],
                    (b[2] | b[3] << 8) / 10, (b[2] | b[3] << 8) % 10);
      out += line;
      for (int i = 0; i < kInkBlockSize; i += 32) {
        out += " ";
        for (int j = i; j < i + 32; ++j) {
          std::snprintf(line, sizeof line, " %02x", b[j]);
          out += line;
        }
        out += "\n";
      }
    }
    out += "}\n";
  }
  return out;
}

const char kUsage[] =
    "usage: screengen [-o FILE]\n"
    "\n"
    "Writes the resource text of the halftone screen module: 18 screen\n"
    "tables of 1284 bytes (type 263, ids 1-18), to FILE or to standard output.\n";

}  // namespace

static_assert(4 + 4 * kInkBlockSize == kTableSize);

int main(int argc, char** argv) {
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
      continue;
    }
    std::fprintf(stderr, "screengen: unexpected argument '%s'\n", argv[i]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (int c = 0; c < 3; ++c)
    for (const Vector& v : kCellVectors[c]) {
      int tile = (v.a * v.a + v.b * v.b) / std::gcd(v.a, v.b);
      if (tile * tile > kMaxThresholds) {
        std::fprintf(stderr, "screengen: a %dx%d tile does not fit an ink block\n", tile, tile);
        return 1;
      }
    }
  std::string text = ResourceText();
  FILE* f = output ? std::fopen(output, "wb") : stdout;
  if (!f) {
    std::fprintf(stderr, "screengen: cannot write %s\n", output);
    return 1;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (output) ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "screengen: cannot write %s\n", output ? output : "standard output");
    return 1;
  }
  return 0;
}
