// The colour module's sampled colour transform: a 33 x 33 x 33 grid of ink
// levels and its tetrahedral interpolation, shared by the code that opens
// transforms and the code that converts pixels.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "interfaces/color_module_abi.h"

namespace colormodule {

constexpr int kGrid = 33;
constexpr uint32_t kMagic = 0x434d5354;  // "CMST"

struct Table {
  uint32_t magic = kMagic;
  // kGrid^3 nodes, red slowest: the cyan, magenta, yellow and black levels
  // (0-255) of each in four 16-bit lanes, cyan in the lowest. Nothing
  // changes them once the table is built: copies of a table share them.
  std::shared_ptr<const std::vector<uint64_t>> grid;
  const uint64_t* nodes = nullptr;  // grid's first node
  BYTE grey[256];            // black level of the grey of each lightness
  uint32_t white = 0;        // packed levels of white (cyan in the low byte)
};

// Grid position of each 8-bit input: the lower node and the weight (0-256)
// of the next one (the last value sits on the last cell's far side).
struct Axis {
  int index[256];
  unsigned frac[256];
  Axis() {
    for (int v = 0; v < 256; ++v) {
      int scaled = v * (kGrid - 1);
      int i = scaled / 255;
      unsigned f = unsigned((scaled % 255) * 256 + 127) / 255;
      if (i == kGrid - 1) {
        i = kGrid - 2;
        f = 256;
      }
      index[v] = i;
      frac[v] = f;
    }
  }
};
inline const Axis g_axis;

// The two inner corners of the tetrahedron that holds a point, by the
// order of its three fractions (index: r >= g, g >= b, r >= b).
constexpr int kDr = kGrid * kGrid, kDg = kGrid, kDb = 1;
struct Corners {
  int c1, c2;
};
constexpr Corners kTetra[8] = {
    {kDb, kDg + kDb},  // b > g > r
    {kDb, kDg + kDb},  // (cannot happen)
    {kDg, kDg + kDb},  // g >= b > r
    {kDg, kDr + kDg},  // g > r >= b
    {kDb, kDr + kDb},  // b > r >= g
    {kDr, kDr + kDb},  // r >= b > g
    {kDr, kDr + kDg},  // (cannot happen)
    {kDr, kDr + kDg},  // r >= g >= b
};

// Tetrahedral interpolation with non-negative weights, all four inks at
// once in the 16-bit lanes of one 64-bit word (a lane never exceeds
// 256 x 255 + 128).
inline uint32_t Interpolate(const Table& t, unsigned r, unsigned g, unsigned b) {
  const uint64_t* base = t.nodes + (g_axis.index[r] * kDr + g_axis.index[g] * kDg + g_axis.index[b]);
  unsigned fr = g_axis.frac[r], fg = g_axis.frac[g], fb = g_axis.frac[b];
  unsigned order = (unsigned(fr >= fg) << 2) | (unsigned(fg >= fb) << 1) | unsigned(fr >= fb);
  unsigned hi = fr > fg ? fr : fg;
  unsigned lo = fr > fg ? fg : fr;
  unsigned f1 = hi > fb ? hi : fb;
  unsigned f3 = lo < fb ? lo : fb;
  unsigned f2 = fr + fg + fb - f1 - f3;
  const Corners& c = kTetra[order];
  uint64_t v = base[0] * (256 - f1) + base[c.c1] * (f1 - f2) + base[c.c2] * (f2 - f3) +
               base[kDr + kDg + kDb] * f3 + 0x0080008000800080ull;
  v >>= 8;
  return uint32_t((v & 0xFF) | ((v >> 8) & 0xFF00) | ((v >> 16) & 0xFF0000) | ((v >> 24) & 0xFF000000));
}

// The table of a transform handle (null: the default one); null for a handle
// that is no table.
const Table* TableOf(HANDLE transform);

}  // namespace colormodule
