// A printed page's planes, decoded as the job inspector decodes them, as
// cells of 8 x 8 pixels that hold ink or not (two-bit planes at their
// levels' own height): what a test reads a page's layout from; and test
// pages that say their number and which way up they lie.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/emf_writer.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace zdtest {

struct InkGrid {
  static constexpr uint32_t kCell = 8;
  uint32_t width = 0, height = 0;  // cells
  std::vector<uint8_t> ink;
  bool At(uint32_t x, uint32_t y) const { return x < width && y < height && ink[size_t(y) * width + x]; }
  // The share of inked cells in [x0, x1) x [y0, y1).
  double Density(double x0, double y0, double x1, double y1) const {
    uint32_t a = static_cast<uint32_t>(std::max(0.0, x0)), b = static_cast<uint32_t>(std::max(0.0, y0));
    uint32_t c = static_cast<uint32_t>(std::min<double>(width, std::ceil(x1)));
    uint32_t d = static_cast<uint32_t>(std::min<double>(height, std::ceil(y1)));
    size_t n = 0, inked = 0;
    for (uint32_t y = b; y < d; ++y)
      for (uint32_t x = a; x < c; ++x) ++n, inked += At(x, y);
    return n ? double(inked) / n : 0;
  }
  // The inked cells' box (left, top, right, bottom; exclusive) in the
  // region; false without ink.
  bool Box(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t box[4]) const {
    box[0] = x1, box[1] = y1, box[2] = box[3] = 0;
    for (uint32_t y = y0; y < y1 && y < height; ++y)
      for (uint32_t x = x0; x < x1 && x < width; ++x)
        if (At(x, y)) {
          box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
          box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
        }
    return box[2] > box[0];
  }
};

// The ink of the page's planes of the indexes given (0 cyan ... 3 black;
// the planes the page lacks add nothing).
inline InkGrid PageInk(const std::string& bytes, const zdjob::Page& page, std::initializer_list<uint32_t> planes) {
  InkGrid g;
  for (uint32_t index : planes) {
    const zdjob::PlaneInfo* plane = page.Plane(index);
    if (!plane) continue;
    zdjob::PlaneBitmap bitmap;
    std::string error;
    EXPECT_TRUE(
        zdjob::DecodePlane(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *plane, bitmap, error))
        << error;
    const bool twoBit = plane->rasterCode == zdjob::kTwoBitRasterCode;
    zdjob::PlaneLevels levels;
    if (twoBit) levels = zdjob::TwoBitLevels(bitmap);
    const uint32_t w = twoBit ? levels.width : bitmap.width, h = twoBit ? levels.height : bitmap.height;
    if (g.ink.empty()) {
      g.width = (w + InkGrid::kCell - 1) / InkGrid::kCell;
      g.height = (h + InkGrid::kCell - 1) / InkGrid::kCell;
      g.ink.assign(size_t(g.width) * g.height, 0);
    }
    if (twoBit) {
      for (uint32_t y = 0; y < h && y / InkGrid::kCell < g.height; ++y)
        for (uint32_t x = 0; x < w && x / InkGrid::kCell < g.width; ++x)
          if (levels.Level(x, y) != 0) g.ink[size_t(y / InkGrid::kCell) * g.width + x / InkGrid::kCell] = 1;
      continue;
    }
    // A cell is as wide as a byte of a one-bit row: a byte with ink (of the
    // pixels within the width) inks its cell.
    static_assert(InkGrid::kCell == 8);
    const uint32_t rowCells = std::min<uint32_t>((w + 7) / 8, g.width);
    const uint8_t lastMask = w % 8 ? static_cast<uint8_t>(0xFF00 >> (w % 8)) : 0xFF;
    for (uint32_t y = 0; y < h && y / InkGrid::kCell < g.height; ++y) {
      const uint8_t* row = bitmap.bits.data() + size_t(y) * bitmap.rowBytes;
      uint8_t* cells = g.ink.data() + size_t(y / InkGrid::kCell) * g.width;
      for (uint32_t i = 0; i < rowCells; ++i)
        if (row[i] & (i == (w - 1) / 8 ? lastMask : 0xFF)) cells[i] = 1;
    }
  }
  EXPECT_FALSE(g.ink.empty()) << "the page has none of the planes";
  return g;
}

// An A4 test page: a large square in its top left corner and a small one in
// its bottom right corner, and its number in binary in four squares along
// its bottom (bit 0 leftmost).
inline std::string NumberedPage(int number) {
  zdtest::EmfWriter emf;
  emf.CreateBrushIndirect(1, 0 /* BS_SOLID */, 0x000000, 0);
  emf.SelectObject(1);
  emf.CreatePen(2, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(2);
  emf.Rectangle({200, 200, 1400, 1400});
  emf.Rectangle({4200, 6400, 4700, 6900});
  for (int bit = 0; bit < 4; ++bit)
    if (number & (1 << bit)) emf.Rectangle({700 + 900 * bit, 5500, 1300 + 900 * bit, 6100});
  return emf.Finish();
}

// The numbered pages 1 to count written into the folder, as the print
// tool's list of page files (each name after a space).
inline std::string WriteNumberedPages(const std::string& dir, int count) {
  std::string files;
  for (int n = 1; n <= count; ++n) {
    const std::string file = dir + "/page" + std::to_string(n) + ".emf";
    std::ofstream(file, std::ios::binary) << NumberedPage(n);
    files += " " + file;
  }
  return files;
}

// A test page as found in a region of a sheet side: its number (0: the
// region is blank), the quarter turns clockwise it lies turned by on the
// raster, and the region's centre.
struct Found {
  int number = 0;
  int turns = 0;
  double cx = 0, cy = 0;
};

inline Found Read(const InkGrid& g, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  Found f;
  f.cx = (x0 + x1) / 2.0, f.cy = (y0 + y1) / 2.0;
  uint32_t box[4];
  if (!g.Box(x0, y0, x1, y1, box)) return f;
  const uint32_t left = box[0], top = box[1], right = box[2], bottom = box[3];
  const double W = right - left, H = bottom - top;
  // The page's top left corner is the region's corner the large square
  // fills: raster top left, top right, bottom right, bottom left for 0 to 3
  // quarter turns.
  const double cw = W * 0.15, ch = H * 0.15;
  const double corners[4] = {g.Density(left, top, left + cw, top + ch), g.Density(right - cw, top, right, top + ch),
                             g.Density(right - cw, bottom - ch, right, bottom),
                             g.Density(left, bottom - ch, left + cw, bottom)};
  f.turns = static_cast<int>(std::max_element(corners, corners + 4) - corners);
  // A point of the page (u across, v down, 0 to 1 over its marks) on the raster.
  auto at = [&](double u, double v, double& x, double& y) {
    switch (f.turns) {
      case 0: x = left + u * W, y = top + v * H; break;
      case 1: x = left + (1 - v) * W, y = top + u * H; break;
      case 2: x = left + (1 - u) * W, y = top + (1 - v) * H; break;
      default: x = left + v * W, y = top + (1 - u) * H; break;
    }
  };
  for (int bit = 0; bit < 4; ++bit) {
    double x, y;
    at((1000 + 900 * bit - 200) / 4500.0, (5800 - 200) / 6700.0, x, y);
    const double r = std::max(1.0, std::min(W, H) * 0.02);
    if (g.Density(x - r, y - r, x + r, y + r) > 0.5) f.number |= 1 << bit;
  }
  if (f.number == 0) f.number = -1;  // ink, but no number: a fault of the page
  return f;
}

// A vector turned counterclockwise by quarter turns, y pointing down.
inline void TurnLeft(double& x, double& y, int quarters) {
  for (int i = 0; i < ((quarters % 4) + 4) % 4; ++i) {
    const double t = x;
    x = y;
    y = -t;
  }
}
inline void UpOf(int turns, double& x, double& y) {
  x = 0, y = -1;
  TurnLeft(x, y, -turns);
}

}  // namespace zdtest
