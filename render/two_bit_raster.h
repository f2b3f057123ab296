// The two-bit raster layout: a line of two-bit pixels (levels 0 to 3, four
// a byte, the first pixel in the highest two bits) is sent as four raster
// rows of one bit per pixel: row 0 holds bit 0 of every pixel's level, row 1
// bit 1, rows 2 and 3 stay zero. The band road, the N-up sheets and the
// PlaneMode page output all lay two-bit planes out this way.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"

// Entry b of the unpacking table, for a byte of four two-bit pixels p0 (bits
// 7-6) .. p3 (bits 1-0): [0] the low bits of p0..p3 as the high nibble, [1]
// their high bits as the high nibble, [2] the low bits as the low nibble,
// [3] the high bits as the low nibble. Two source bytes give one byte of
// row 0 ([0] of the first OR [2] of the second) and one of row 1 ([1] of the
// first OR [3] of the second).
const BYTE* TwoBitUnpackEntry(BYTE b);

// Edge masks of a run of pixels [x0, x1) of a one-bit row: the left mask
// 0xFF >> (x0 mod 8), the right mask 0xFF << (8 - x1 mod 8) cut to 8 bits
// (0 when x1 is a multiple of 8: no partial byte at the right). When both
// ends fall in one byte the two are ANDed into the left mask and the right
// mask is 0.
struct EdgeMasks {
  BYTE Left;
  BYTE Right;
};
EdgeMasks RunEdgeMasks(LONG x0, LONG x1);

// Unpacks the two-bit pixels [x0, x1) of `source` (pixel x of the source is
// pixel x of the raster) into `row0` and `row1`, one-bit rows of the raster.
// Bytes wholly inside the run are written whole; the edge bytes keep the
// bits outside the run.
void UnpackTwoBitRun(const BYTE* source, LONG x0, LONG x1, BYTE* row0, BYTE* row1);

// Unpacks `count` two-bit pixels of `source` from pixel 0 on into one-bit
// rows `row0` and `row1` from pixel `at` on (any bit position); bits outside
// [at, at + count) are kept.
void UnpackTwoBitShifted(const BYTE* source, LONG count, BYTE* row0, BYTE* row1, LONG at);

// Level (0 to 3) of pixel x in a line of the four-row layout whose rows are
// rowBytes apart.
inline unsigned TwoBitLevelAt(const BYTE* line, size_t rowBytes, size_t x) {
  const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
  return ((line[x >> 3] & bit) ? 1u : 0u) | ((line[rowBytes + (x >> 3)] & bit) ? 2u : 0u);
}
