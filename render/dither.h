// Dithering of monochrome jobs: the built-in MonoDitherTables, the device's
// MonoDitherMatrix built from one of them with the job's brightness and
// contrast, and DrvDitherColor, which turns a solid colour into a pattern
// of black dots from that matrix.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"

struct RenderPdev;

// A built-in monochrome dither table: its size, a 256-byte tone curve and
// Width x Height thresholds 1 to 255, row by row. A cell prints black where
// the luminance of a colour is below its threshold.
struct MonoDitherTable {
  SHORT Width;
  SHORT Height;
  const BYTE* Curve;       // 256 bytes
  const BYTE* Thresholds;  // Width x Height bytes, top row first
};

// The dither matrix of a device: Width x Height thresholds, row by row.
struct MonoDitherMatrix {
  DWORD Width;
  DWORD Height;
  BYTE* Thresholds;
};

// The two built-in tables (mono_dither_tables.cpp, written by
// tools/dithergen): the standard 16 x 16 one, and the 32 x 32 one for 600 dpi
// with every line doubled.
inline constexpr int kMonoDitherStandard = 0;
inline constexpr int kMonoDitherDoubled600 = 1;
inline constexpr int kMonoDitherTableCount = 2;
extern const MonoDitherTable g_MonoDitherTables[kMonoDitherTableCount];

const MonoDitherTable* GetMonoDitherTable(bool doubledLines600);

// Builds the record's MonoDitherMatrix from its MonoDitherTableRef: the
// table's thresholds (doubled across at 1200 dpi with RasterModeFlags bit 0,
// turned when the page is fed rotated, mirrored for PageTurn value 4)
// remapped by MonoBrightness and MonoContrast. ColorOptions value 2 first
// sets the knobs to 0 and 255 (every grey but white prints black). FALSE
// when the record has no table or the matrix cannot be allocated.
BOOL BuildMonoDitherMatrix(RenderPdev* pdev);

// Turn codes of RemapDitherThresholds.
inline constexpr DWORD kDitherTurnNone = 0;
inline constexpr DWORD kDitherTurnRotated = 2;

// Writes into `destination` (destinationWidth x destinationHeight bytes,
// cleared first) the thresholds of `source` (sourceWidth x sourceHeight)
// reshaped by the brightness knob a and the contrast knob b (0..255, 128
// neutral) through the tone curve (256 bytes), mirrored when asked, turned
// by a quarter for turn 2. Every destination cell of a source cell gets a
// value 1 to 255. FALSE (the destination untouched) when b is above 255, a
// pointer is missing or the source does not fit the destination.
BOOL RemapDitherThresholds(LONG a, LONG b, const BYTE* curve, DWORD sourceWidth, DWORD sourceHeight,
                           const BYTE* source, DWORD destinationWidth, DWORD destinationHeight, BYTE* destination,
                           BOOL mirrored, DWORD turn);
