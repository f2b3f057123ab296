// The paper of a page and its raster's resolutions on it.
#include "tools/zdjob/page_shape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zdjob {

namespace {

struct NamedPaper {
  const char* name;
  double shortMm, longMm;
};

// The papers the driver names in its PAPER line.
constexpr NamedPaper kPapers[] = {
    {"A3", 297, 420},          {"A4", 210, 297},           {"A5", 148, 210},         {"A6", 105, 148},
    {"B4", 257, 364},          {"B5", 182, 257},           {"LETTER", 215.9, 279.4}, {"LEGAL", 215.9, 355.6},
    {"LEGAL13", 215.9, 330.2}, {"LEGAL135", 215.9, 342.9}, {"EXECUTIVE", 184.15, 266.7},
    {"TABLOID", 279.4, 431.8}, {"TABLOIDEXTRA", 304.8, 457.2}, {"A3WIDE", 304.8, 457.2},
    {"A3NOBI", 329, 483},      {"JPOST", 100, 148},        {"JPOSTD", 148, 200},     {"DL", 110, 220},
    {"C4", 229, 324},          {"C5", 162, 229},           {"COM9", 98.4, 225.4},    {"COM10", 104.8, 241.3},
    {"MONARCH", 98.4, 190.5},
};

constexpr char kPaperKey[] = "@PJL SET PAPER=";
constexpr char kLongEdge[] = "LONGEDGE";
constexpr double kMarginInch = 1.0 / 6;
constexpr uint32_t kResolutions[] = {150, 300, 600, 1200, 2400};

// The value after `key` when the line starts with it.
bool ValueOf(const std::string& line, const char* key, std::string& value) {
  const size_t n = strlen(key);
  if (line.compare(0, n, key) != 0) return false;
  value = line.substr(n);
  return true;
}

// The printers' resolution nearest to `dpi`, and how far off it is (a
// share of it); 0 for none.
uint32_t Nearest(double dpi, double& off) {
  uint32_t best = 0;
  off = 1e9;
  for (uint32_t r : kResolutions) {
    const double d = std::fabs(dpi - r) / r;
    if (d < off) off = d, best = r;
  }
  return best;
}

}  // namespace

PagePaper PaperOfLines(const std::vector<PjlLine>& pjl) {
  PagePaper paper;
  // The last PAPER line, and the dimension lines of its page set-up
  // before it (read from the end: a long job's earlier pages are not read
  // again).
  size_t at = pjl.size();
  std::string v;
  while (at > 0 && !ValueOf(pjl[at - 1].text, kPaperKey, v)) --at;
  if (at == 0) return paper;
  paper.name = v;
  double x = 0, y = 0;
  for (size_t i = at - 1; i > 0 && !ValueOf(pjl[i - 1].text, kPaperKey, v); --i) {
    const std::string& text = pjl[i - 1].text;
    if (ValueOf(text, "@PJL SET VEKXDIMENSIONMILLIMETER=", v) && x == 0) x = atof(v.c_str());
    if (ValueOf(text, "@PJL SET VEKYDIMENSIONMILLIMETER=", v) && y == 0) y = atof(v.c_str());
    if (ValueOf(text, "@PJL SET VEKXDIMENSIONINCH=", v) && x == 0) x = atof(v.c_str()) * 25.4;
    if (ValueOf(text, "@PJL SET VEKYDIMENSIONINCH=", v) && y == 0) y = atof(v.c_str()) * 25.4;
  }
  std::string name = paper.name;
  const size_t cut = name.size() > strlen(kLongEdge) ? name.size() - strlen(kLongEdge) : std::string::npos;
  if (cut != std::string::npos && name.compare(cut, std::string::npos, kLongEdge) == 0) name.resize(cut);
  for (const NamedPaper& p : kPapers)
    if (name == p.name) paper.shortMm = p.shortMm, paper.longMm = p.longMm;
  if (paper.shortMm == 0 && name.rfind("CUSTOM", 0) == 0 && x > 0 && y > 0) {
    paper.shortMm = std::fmin(x, y);
    paper.longMm = std::fmax(x, y);
  }
  return paper;
}

bool RasterResolutions(const PagePaper& paper, uint32_t width, uint32_t lines, uint32_t& xDpi, uint32_t& yDpi) {
  if (paper.shortMm <= 0 || paper.longMm <= 0 || width == 0 || lines == 0) return false;
  const double shortIn = paper.shortMm / 25.4 - 2 * kMarginInch, longIn = paper.longMm / 25.4 - 2 * kMarginInch;
  if (shortIn <= 0 || longIn <= 0) return false;
  // Upright (the short side across) or turned, whichever fits the
  // printers' resolutions better.
  double offUp = 0, offUpLines = 0, offTurned = 0, offTurnedLines = 0;
  const uint32_t upX = Nearest(width / shortIn, offUp), upY = Nearest(lines / longIn, offUpLines);
  const uint32_t turnedX = Nearest(width / longIn, offTurned), turnedY = Nearest(lines / shortIn, offTurnedLines);
  const bool up = std::fmax(offUp, offUpLines) <= std::fmax(offTurned, offTurnedLines);
  xDpi = up ? upX : turnedX;
  yDpi = up ? upY : turnedY;
  // A raster more than a tenth off every resolution is not of this paper.
  return std::fmax(up ? offUp : offTurned, up ? offUpLines : offTurnedLines) < 0.1;
}

}  // namespace zdjob
