// Planes as jbgtopbm writes them (raw PBM, P4), read back for the tests
// that decode a job's JBIG planes.
#pragma once

#include <cstdint>
#include <string>

namespace zdtest {

// A decoded plane: rows of (width + 7) / 8 bytes, 1 = ink.
struct Pbm {
  uint32_t width = 0, height = 0;
  std::string bits;

  bool Ink(uint32_t x, uint32_t y) const;
  // The ink box (left, top, right, bottom; exclusive) inside the region
  // [x0, x1) x [y0, y1); all 0 without ink.
  void InkBox(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t box[4]) const;
  // The smallest box holding every ink pixel of the plane.
  void InkBox(uint32_t box[4]) const { InkBox(0, 0, width, height, box); }
};

// Reads the bytes of a raw PBM: FALSE when they are not one, or when the
// pixel rows are cut short or followed by more bytes.
bool ParsePbm(const std::string& bytes, Pbm& out);
// The same for the file at `path`.
bool ReadPbm(const std::string& path, Pbm& out);
bool ReadPbm(const std::string& path, uint32_t& width, uint32_t& height, std::string& bits);

}  // namespace zdtest
