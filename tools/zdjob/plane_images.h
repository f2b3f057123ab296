// The bits of a page's planes, from raw blocks or decoded from JBIG blocks
// with the plane header's own image header (the project's T.85 decoder),
// row by row or as a bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <climits>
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

// Counts, row by row as a plane's rows come, the lines of a plane in the
// two-bit raster layout that carry ink in their raster rows 2 or 3 (which
// the layout keeps zero: the printer reads no level from them, so that ink
// never prints).
class TwoBitInkBeyondLevels {
 public:
  void Row(uint32_t y, const uint8_t* row, size_t bytes);
  uint32_t lines() const { return lines_; }

 private:
  uint32_t lines_ = 0;
  uint32_t lastLine_ = UINT32_MAX;
};

// Largest plane the inspector makes a picture of, in bytes of bits.
inline constexpr uint64_t kMaxPlaneBytes = 256ull << 20;

// The blocks' data of a plane: `read` copies `n` bytes from `offset` of
// the job into `to`, false when they are not there.
using BlockBytes = std::function<bool(size_t offset, size_t n, uint8_t* to)>;

// One row y of a plane, (width + 7) / 8 bytes, valid during the call.
using PlaneRow = std::function<void(uint32_t y, const uint8_t* row)>;

// Hands on the plane's rows in order, top to bottom, each once: raw rows as
// the blocks hold them (rows they lack are white), JBIG rows as they are
// decoded from the plane header's own image header and the blocks' data;
// nothing is kept. FALSE with `error` (an error of the job) when the plane
// is too large to show, or its JBIG data do not decode with its plane
// header: an image header inside the data, data that end before the
// header's lines are complete or go on after them, a height that another
// marker changes, or data the decoder refuses (the rows handed on before
// stand).
bool ReadPlaneRows(const BlockBytes& read, const PlaneInfo& plane, const PlaneRow& row, std::string& error);

// The plane's bitmap, from its rows.
bool DecodePlane(const BlockBytes& read, const PlaneInfo& plane, PlaneBitmap& out, std::string& error);
// The same, the job in memory.
bool DecodePlane(const uint8_t* job, size_t size, const PlaneInfo& plane, PlaneBitmap& out, std::string& error);

}  // namespace zdjob
