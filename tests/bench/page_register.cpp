// Phase correlation of two pictures of one page.
#include "tests/bench/page_register.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

namespace bench {

namespace {

using Complex = std::complex<double>;

uint32_t PowerOfTwoAtLeast(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// In-place radix-2 transform of n values `stride` apart; inverse without
// the 1/n factor.
void Transform(Complex* v, uint32_t n, size_t stride, bool inverse) {
  for (uint32_t i = 1, j = 0; i < n; ++i) {
    uint32_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(v[i * stride], v[j * stride]);
  }
  for (uint32_t len = 2; len <= n; len <<= 1) {
    const double angle = 2 * M_PI / len * (inverse ? 1 : -1);
    const Complex step(std::cos(angle), std::sin(angle));
    for (uint32_t i = 0; i < n; i += len) {
      Complex w(1, 0);
      for (uint32_t k = 0; k < len / 2; ++k) {
        Complex& even = v[(i + k) * stride];
        Complex& odd = v[(i + k + len / 2) * stride];
        const Complex t = odd * w;
        odd = even - t;
        even += t;
        w *= step;
      }
    }
  }
}

// The transform of a whole picture of w x h values (rows of w).
void Transform2d(std::vector<Complex>& v, uint32_t w, uint32_t h, bool inverse) {
  for (uint32_t y = 0; y < h; ++y) Transform(&v[size_t(y) * w], w, 1, inverse);
  for (uint32_t x = 0; x < w; ++x) Transform(&v[x], h, w, inverse);
}

// The picture padded with white, less its mean (so that the padding does
// not weigh as content).
std::vector<Complex> Padded(const Darkness& d, uint32_t w, uint32_t h) {
  double mean = 0;
  for (float v : d.value) mean += v;
  mean = d.value.empty() ? 0 : mean / d.value.size();
  std::vector<Complex> out(size_t(w) * h, Complex(0, 0));
  for (uint32_t y = 0; y < d.height; ++y)
    for (uint32_t x = 0; x < d.width; ++x) out[size_t(y) * w + x] = d.at(x, y) - mean;
  return out;
}

// The offset of the parabola's top through three samples from the middle one.
double PeakOffset(double before, double middle, double after) {
  const double bend = before - 2 * middle + after;
  if (!(bend < 0)) return 0;
  const double off = (before - after) / (2 * bend);
  return std::fabs(off) <= 0.5 ? off : 0;
}

}  // namespace

Shift PhaseCorrelate(const Darkness& a, const Darkness& b, uint32_t limit) {
  Shift shift;
  const uint32_t w = PowerOfTwoAtLeast(std::max(a.width, b.width) + limit);
  const uint32_t h = PowerOfTwoAtLeast(std::max(a.height, b.height) + limit);
  if (!a.width || !a.height || !b.width || !b.height) return shift;
  std::vector<Complex> fa = Padded(a, w, h), fb = Padded(b, w, h);
  Transform2d(fa, w, h, false);
  Transform2d(fb, w, h, false);
  bool any = false;
  for (size_t i = 0; i < fa.size(); ++i) {
    const Complex cross = std::conj(fa[i]) * fb[i];
    const double size = std::abs(cross);
    fa[i] = size > 1e-9 ? cross / size : Complex(0, 0);
    any = any || size > 1e-9;
  }
  if (!any) return shift;
  Transform2d(fa, w, h, true);
  const double scale = 1.0 / (double(w) * h);
  auto r = [&](int64_t x, int64_t y) {
    return fa[size_t((y % h + h) % h) * w + size_t((x % w + w) % w)].real() * scale;
  };
  int64_t bestX = 0, bestY = 0;
  double best = -1;
  const int64_t l = limit;
  for (int64_t y = -l; y <= l; ++y)
    for (int64_t x = -l; x <= l; ++x)
      if (r(x, y) > best) best = r(x, y), bestX = x, bestY = y;
  shift.found = best > 0;
  shift.peak = best;
  shift.dx = bestX + PeakOffset(r(bestX - 1, bestY), best, r(bestX + 1, bestY));
  shift.dy = bestY + PeakOffset(r(bestX, bestY - 1), best, r(bestX, bestY + 1));
  return shift;
}

}  // namespace bench
