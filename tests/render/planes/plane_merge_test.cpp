// The word-wide merges of laid-out runs and the run read of row bits,
// each against the plain per-pixel form over spans that start and end on
// and beside the word edges, one-pixel spans and the row's last word.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/planes/plane_merge.h"

namespace {

// Every code the rasterizer uses, foreground and background.
const BYTE kCodes[] = {0x08, 0x91, 0xE2, 0xC4, 0xD3, 0x0D, 0xB6, 0xA7, 0xA0, 0xB1, 0x0A, 0xD4, 0x84, 0xE5,
                       0x96, 0x0C, 0x04, 0x44, 0x20, 0x16, 0x36, 0x31, 0x11, 0x27, 0x54, 0x62, 0x65, 0x53};

bool BitOf(const BYTE* bytes, long long bit) { return (bytes[bit >> 3] >> (7 - (bit & 7))) & 1; }

// Pixel by pixel: where the mask bit is 1 the high code, else the low one.
void MergeEachPixel(BYTE* row, long long bit0, long long bit1, BYTE hi, BYTE lo, const BYTE* operands,
                    const BYTE* masks) {
  const long long first = bit0 >> 3;
  for (long long b = bit0; b < bit1; ++b) {
    const long long at = b - first * 8;
    const BYTE x = BitOf(operands, at) ? 0xFF : 0x00, d = BitOf(row, b) ? 0xFF : 0x00;
    const BYTE q = BitOf(masks, at) ? hi : lo;
    const BYTE bitMask = static_cast<BYTE>(0x80 >> (b & 7));
    if (ApplyPlaneOp(q, x, d) & 1)
      row[b >> 3] = static_cast<BYTE>(row[b >> 3] | bitMask);
    else
      row[b >> 3] = static_cast<BYTE>(row[b >> 3] & ~bitMask);
  }
}

std::vector<BYTE> Noise(size_t n, unsigned seed) {
  std::vector<BYTE> out(n);
  for (BYTE& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<BYTE>(seed >> 16);
  }
  return out;
}

// Spans in a row of 40 bytes: every start in the first two words' reach,
// ends up to the row's last bit.
template <class Check>
void ForEachSpan(Check check) {
  constexpr long long kRowBits = 40 * 8;
  for (long long bit0 : {0LL, 1LL, 7LL, 8LL, 9LL, 15LL, 63LL, 64LL, 65LL, 71LL, 72LL, 127LL})
    for (long long bit1 = bit0 + 1; bit1 <= kRowBits; bit1 += bit1 < bit0 + 140 ? 1 : 37) check(bit0, bit1);
  check(kRowBits - 1, kRowBits);
}

TEST(PlaneMergeTest, LaidOutRunsMergeAsPixelByPixel) {
  const std::vector<BYTE> plane = Noise(40, 7), operands = Noise(40, 11), masks = Noise(40, 13);
  for (BYTE hi : kCodes)
    for (BYTE lo : {BYTE{0x0A}, BYTE{0x84}, BYTE{0x0C}, hi})
      ForEachSpan([&](long long bit0, long long bit1) {
        std::vector<BYTE> want = plane, masked = plane, bytes = plane;
        MergeEachPixel(want.data(), bit0, bit1, hi, lo, operands.data(), masks.data());
        MergePlaneRowMasked(masked.data(), bit0, bit1, hi, lo, operands.data(), masks.data());
        ASSERT_EQ(masked, want) << "codes " << int(hi) << "/" << int(lo) << ", bits " << bit0 << " to " << bit1;
        if (hi != lo) return;
        MergePlaneRowBytes(bytes.data(), bit0, bit1, hi, operands.data());
        ASSERT_EQ(bytes, want) << "code " << int(hi) << ", bits " << bit0 << " to " << bit1;
      });
}

// A run of bytes read from any bit of a row, the ones outside it white;
// the row is read no further than its own bytes.
TEST(PlaneMergeTest, RowBitRunsReadAsByteByByte) {
  for (long long rowBits : {160LL, 157LL, 65LL, 8LL, 3LL}) {
    const std::vector<BYTE> row = Noise(static_cast<size_t>((rowBits + 7) / 8), static_cast<unsigned>(rowBits));
    for (long long bit = -90; bit < rowBits + 12; ++bit)
      for (size_t n = 0; n <= 30; ++n) {
        std::vector<BYTE> want(n), got(n, 0xA5);
        for (size_t i = 0; i < n; ++i) want[i] = ReadRowBits(row.data(), rowBits, bit + 8 * static_cast<long long>(i));
        ReadRowBitsRun(row.data(), rowBits, bit, n, got.data());
        ASSERT_EQ(got, want) << n << " bytes from bit " << bit << " of " << rowBits;
      }
  }
}

}  // namespace
