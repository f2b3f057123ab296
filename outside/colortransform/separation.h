// The separation of RGB into cyan, magenta, yellow and black shared by the
// colour-transform library (sampled into its device links) and the colour
// module (its built-in conversion when no transform is given).
//
// Along the grey axis every ink rises with darkness: black replaces the grey
// component from a quarter of its depth on, and only 40 percent of the black is
// taken out of cyan, magenta and yellow. With blackOnlyNeutrals the whole
// grey component goes to black. The ink total is held under inkLimit.
#pragma once

#include <math.h>

namespace outside {

inline double SmoothStep(double edge0, double edge1, double x) {
  double t = (x - edge0) / (edge1 - edge0);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return t * t * (3 - 2 * t);
}

// r, g, b in 0..1; cmyk out in 0..1.
inline void SeparateRgb(double r, double g, double b, bool blackOnlyNeutrals, double inkLimit, double cmyk[4]) {
  double c = 1.0 - r, m = 1.0 - g, y = 1.0 - b;
  double grey = fmin(c, fmin(m, y));
  double k, removal;
  if (blackOnlyNeutrals) {
    k = grey;
    removal = 1.0;
  } else {
    k = grey * SmoothStep(0.25, 1.0, grey);
    removal = 0.4;
  }
  c -= k * removal;
  m -= k * removal;
  y -= k * removal;
  double colour = c + m + y;
  if (colour + k > inkLimit && colour > 0) {
    double scale = (inkLimit - k) / colour;
    c *= scale;
    m *= scale;
    y *= scale;
  }
  double v[4] = {c, m, y, k};
  for (int i = 0; i < 4; ++i) cmyk[i] = v[i] < 0 ? 0 : (v[i] > 1 ? 1 : v[i]);
}

}  // namespace outside
