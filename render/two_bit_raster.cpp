// The two-bit unpacking table and the run copies of the two-bit raster
// layout.
#include "render/two_bit_raster.h"

namespace {

struct UnpackTable {
  BYTE entries[256][4];
  UnpackTable() {
    for (int b = 0; b < 256; ++b) {
      BYTE low = 0, high = 0;
      for (int p = 0; p < 4; ++p) {
        const int level = (b >> (6 - 2 * p)) & 3;
        low = static_cast<BYTE>(low | ((level & 1) << (3 - p)));
        high = static_cast<BYTE>(high | (((level >> 1) & 1) << (3 - p)));
      }
      entries[b][0] = static_cast<BYTE>(low << 4);
      entries[b][1] = static_cast<BYTE>(high << 4);
      entries[b][2] = low;
      entries[b][3] = high;
    }
  }
};
const UnpackTable g_unpack;

// The row 0 and row 1 bytes of eight pixels: source bytes `first` and
// `second`.
inline void UnpackByte(BYTE first, BYTE second, BYTE* r0, BYTE* r1) {
  *r0 = static_cast<BYTE>(g_unpack.entries[first][0] | g_unpack.entries[second][2]);
  *r1 = static_cast<BYTE>(g_unpack.entries[first][1] | g_unpack.entries[second][3]);
}

inline void Merge(BYTE* out, BYTE value, BYTE mask) { *out = static_cast<BYTE>((*out & ~mask) | (value & mask)); }

}  // namespace

const BYTE* TwoBitUnpackEntry(BYTE b) { return g_unpack.entries[b]; }

EdgeMasks RunEdgeMasks(LONG x0, LONG x1) {
  EdgeMasks m;
  m.Left = static_cast<BYTE>(0xFF >> (x0 & 7));
  m.Right = (x1 & 7) ? static_cast<BYTE>(0xFF << (8 - (x1 & 7))) : 0;
  if (x0 / 8 == x1 / 8) {
    m.Left = static_cast<BYTE>(m.Left & m.Right);
    m.Right = 0;
  }
  return m;
}

void UnpackTwoBitRun(const BYTE* source, LONG x0, LONG x1, BYTE* row0, BYTE* row1) {
  if (x0 < 0) x0 = 0;
  if (x1 <= x0) return;
  const EdgeMasks masks = RunEdgeMasks(x0, x1);
  const LONG first = x0 / 8;
  // The last byte the run touches, and whether it is a partial right byte.
  const LONG last = (x1 - 1) / 8;
  // The source bytes of output byte k are 2k and 2k + 1; a run that ends
  // inside the first of the two never reads the second.
  const LONG sourceBytes = (x1 + 3) / 4;
  auto sourceAt = [&](LONG i) -> BYTE { return i < sourceBytes ? source[i] : 0; };
  for (LONG k = first; k <= last; ++k) {
    BYTE r0, r1;
    UnpackByte(sourceAt(2 * k), sourceAt(2 * k + 1), &r0, &r1);
    BYTE mask = 0xFF;
    if (k == first) mask = masks.Left;
    else if (k == last && masks.Right) mask = masks.Right;
    if (mask == 0xFF) {
      row0[k] = r0;
      row1[k] = r1;
    } else {
      Merge(row0 + k, r0, mask);
      Merge(row1 + k, r1, mask);
    }
  }
}

void UnpackTwoBitShifted(const BYTE* source, LONG count, BYTE* row0, BYTE* row1, LONG at) {
  if (count <= 0 || at < 0) return;
  if ((at & 7) == 0) {
    UnpackTwoBitRun(source, 0, count, row0 + at / 8, row1 + at / 8);
    return;
  }
  // Whole output bytes of the source, shifted into place byte by byte.
  const LONG shift = at & 7;
  const LONG sourceBytes = (count + 3) / 4;
  const LONG outBytes = (count + 7) / 8;
  BYTE* out0 = row0 + at / 8;
  BYTE* out1 = row1 + at / 8;
  for (LONG k = 0; k < outBytes; ++k) {
    const BYTE a = 2 * k < sourceBytes ? source[2 * k] : 0;
    const BYTE b = 2 * k + 1 < sourceBytes ? source[2 * k + 1] : 0;
    BYTE r0, r1;
    UnpackByte(a, b, &r0, &r1);
    // The pixels of this byte that belong to the run.
    const LONG pixels = count - 8 * k < 8 ? count - 8 * k : 8;
    const BYTE valid = static_cast<BYTE>(0xFF << (8 - pixels));
    r0 &= valid;
    r1 &= valid;
    const BYTE maskHigh = static_cast<BYTE>(valid >> shift);
    const BYTE maskLow = static_cast<BYTE>(valid << (8 - shift));
    Merge(out0 + k, static_cast<BYTE>(r0 >> shift), maskHigh);
    Merge(out1 + k, static_cast<BYTE>(r1 >> shift), maskHigh);
    if (maskLow) {
      Merge(out0 + k + 1, static_cast<BYTE>(r0 << (8 - shift)), maskLow);
      Merge(out1 + k + 1, static_cast<BYTE>(r1 << (8 - shift)), maskLow);
    }
  }
}
