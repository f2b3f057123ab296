// Registration of two pictures of one page by phase correlation: the shift
// that carries the first picture's content onto the second's, found as the
// peak of the inverse transform of their normalised cross-power spectrum
// (both pictures padded with white to a power of two a side), to a tenth of
// a pixel by a parabola through the peak and its neighbours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// A picture of darkness (0 white, 1 full ink), row by row.
struct Darkness {
  uint32_t width = 0, height = 0;
  std::vector<float> value;
  float& at(uint32_t x, uint32_t y) { return value[std::size_t(y) * width + x]; }
  float at(uint32_t x, uint32_t y) const { return value[std::size_t(y) * width + x]; }
};

struct Shift {
  bool found = false;  // false: the pictures have no content in common
  double dx = 0, dy = 0;  // b's content lies (dx, dy) pixels right and down of a's
  double peak = 0;        // the correlation's peak, 1 for a picture and its shifted copy
};

// The shift of b's content from a's, at most `limit` pixels each way.
Shift PhaseCorrelate(const Darkness& a, const Darkness& b, uint32_t limit);

}  // namespace bench
