// The bits of a page's planes, from raw blocks or decoded from JBIG blocks
// with the plane header's own image header in front of the plane's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/zdjob/job_reader.h"

namespace zdjob {

// One plane: rows of rowBytes bytes, leftmost pixel in the high bit, 1 = ink.
struct PlaneBitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;
  std::vector<uint8_t> bits;
  bool Ink(uint32_t x, uint32_t y) const {
    return x < width && y < height && (bits[size_t(y) * rowBytes + x / 8] & (0x80 >> (x % 8)));
  }
};

// Raster code of two-bit planes: each line of two-bit pixels (levels 0 to
// 3) is four raster rows, row 0 holding bit 0 of every pixel's level and
// row 1 bit 1 (rows 2 and 3 stay zero).
inline constexpr uint32_t kTwoBitRasterCode = 49;

// A two-bit plane as its levels: one byte (0 to 3) a pixel, height the
// raster rows / 4.
struct PlaneLevels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> levels;
  unsigned Level(uint32_t x, uint32_t y) const {
    return x < width && y < height ? levels[size_t(y) * width + x] : 0;
  }
};

// The levels of a decoded plane in the two-bit raster layout.
PlaneLevels TwoBitLevels(const PlaneBitmap& raster);

// The lines of a decoded plane in the two-bit raster layout that carry ink
// in their raster rows 2 or 3 (which the layout keeps zero: the printer
// reads no level from them, so that ink never prints).
uint32_t TwoBitLinesInkedBeyondLevels(const PlaneBitmap& raster);

// Largest plane the inspector makes a picture of, in bytes of bits.
inline constexpr uint64_t kMaxPlaneBytes = 256ull << 20;

// Builds the plane's bitmap. FALSE with `error` (an error of the job) when
// the plane is too large, or its JBIG data do not decode with its plane
// header: an image header inside the data, data that end before the
// header's lines are complete or go on after them, a height that another
// marker changes, or data the decoder refuses.
bool DecodePlane(const uint8_t* job, size_t size, const PlaneInfo& plane, PlaneBitmap& out, std::string& error);

// The same, the blocks' data read through `read`: it copies `n` bytes from
// `offset` of the job into `to`, false when they are not there.
using BlockBytes = std::function<bool(size_t offset, size_t n, uint8_t* to)>;
bool DecodePlane(const BlockBytes& read, const PlaneInfo& plane, PlaneBitmap& out, std::string& error);

}  // namespace zdjob
