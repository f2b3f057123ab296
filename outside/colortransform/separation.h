// The separation of RGB into cyan, magenta, yellow and black shared by the
// colour-transform library (sampled into its device links) and the colour
// module (its built-in conversion when no transform is given).
//
// Colours print as the Linux peer prints the same sRGB colours: its inks at
// the colours of a 9 x 9 x 9 grid (peer_separation.inc, measured with
// make_peer_table.py), interpolated in the grid's tetrahedra, so that a
// colour keeps its hue and its darkness (a dark blue heading prints with
// its cyan and magenta under the black, not as a grey). The grid's greys
// print with black alone (Neutrals::BlackAlone: as a colour laser
// printer's driver prints text and lines, no colour fringes; the black of
// a grey is its darkness), with the peer's four inks (Neutrals::PeerInks),
// or with the peer's four inks but black itself on black alone
// (Neutrals::PeerInksBlackAlone: smoother greys in pictures while black
// text stays crisp); the tetrahedra all share the grey axis, so a grey
// never takes ink from its coloured neighbours and a colour near it only
// as much as it is coloured. The ink total is held under inkLimit.
#pragma once

#include <math.h>

namespace outside {

// The peer's inks (0-255) at the grid's colours, red slowest.
struct PeerInks {
  unsigned char c, m, y, k;
};
inline constexpr int kPeerLevels[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
inline constexpr int kPeerSteps = int(sizeof kPeerLevels / sizeof kPeerLevels[0]);
inline constexpr PeerInks kPeerGrid[] = {
#include "outside/colortransform/peer_separation.inc"
};
static_assert(sizeof kPeerGrid / sizeof kPeerGrid[0] == kPeerSteps * kPeerSteps * kPeerSteps);

enum class Neutrals { BlackAlone, PeerInks, PeerInksBlackAlone };

// The inks (0-1) of the grid node (i, j, l).
inline void PeerNode(int i, int j, int l, Neutrals neutrals, double out[4]) {
  const bool grey = i == j && j == l;
  if (grey && (neutrals == Neutrals::BlackAlone || (neutrals == Neutrals::PeerInksBlackAlone && i == 0))) {
    out[0] = out[1] = out[2] = 0;
    out[3] = 1.0 - kPeerLevels[i] / 255.0;
    return;
  }
  const PeerInks& n = kPeerGrid[(i * kPeerSteps + j) * kPeerSteps + l];
  out[0] = n.c / 255.0;
  out[1] = n.m / 255.0;
  out[2] = n.y / 255.0;
  out[3] = n.k / 255.0;
}

// The grid cell of a component (0-1) and the position in it (0-1).
inline void PeerCell(double v, int& cell, double& frac) {
  double level = (v < 0 ? 0 : (v > 1 ? 1 : v)) * 255.0;
  cell = 0;
  while (cell < kPeerSteps - 2 && level >= kPeerLevels[cell + 1]) ++cell;
  frac = (level - kPeerLevels[cell]) / (kPeerLevels[cell + 1] - kPeerLevels[cell]);
}

// r, g, b in 0..1; cmyk out in 0..1.
inline void SeparateRgb(double r, double g, double b, Neutrals neutrals, double inkLimit, double cmyk[4]) {
  int cell[3];
  double frac[3];
  PeerCell(r, cell[0], frac[0]);
  PeerCell(g, cell[1], frac[1]);
  PeerCell(b, cell[2], frac[2]);
  // The tetrahedron of the cell holding the point: from the cell's low
  // corner, one axis at a time in the order of the fractions, largest first.
  int order[3] = {0, 1, 2};
  for (int a = 0; a < 2; ++a)
    for (int z = a + 1; z < 3; ++z)
      if (frac[order[z]] > frac[order[a]]) {
        int t = order[a];
        order[a] = order[z];
        order[z] = t;
      }
  int at[3] = {cell[0], cell[1], cell[2]};
  double node[4], v[4];
  PeerNode(at[0], at[1], at[2], neutrals, node);
  double weight = 1.0 - frac[order[0]];
  for (int i = 0; i < 4; ++i) v[i] = weight * node[i];
  for (int step = 0; step < 3; ++step) {
    ++at[order[step]];
    weight = frac[order[step]] - (step < 2 ? frac[order[step + 1]] : 0.0);
    PeerNode(at[0], at[1], at[2], neutrals, node);
    for (int i = 0; i < 4; ++i) v[i] += weight * node[i];
  }
  double colour = v[0] + v[1] + v[2];
  if (colour + v[3] > inkLimit && colour > 0) {
    double scale = (inkLimit - v[3]) / colour;
    for (int i = 0; i < 3; ++i) v[i] *= scale < 0 ? 0 : scale;
  }
  for (int i = 0; i < 4; ++i) cmyk[i] = v[i] < 0 ? 0 : (v[i] > 1 ? 1 : v[i]);
}

}  // namespace outside
