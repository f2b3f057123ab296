// The engine's stretching blits against hand-computed pictures.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/engine.h"
#include "tests/platform/gdi/test_bitmaps.h"

using gditest::Bitmap;

namespace {

// One blit onto a cleared 4 x 4 destination. A destination rectangle with left beyond right, or
// top beyond bottom, asks for mirroring, so the rectangles must not be put in order first.
struct StretchCase {
  const char* name;
  RECTL dest;
  RECTL src;
  std::vector<uint32_t> want;  // the 4 x 4 destination, rows top first
};
void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }

// The source is 4 x 4 with value 10 * row + column + 1.
const StretchCase kStretches[] = {
    {"Enlarge2x", {0, 0, 4, 4}, {1, 1, 3, 3}, {12, 12, 13, 13, 12, 12, 13, 13, 22, 22, 23, 23, 22, 22, 23, 23}},
    {"Shrink", {1, 1, 3, 3}, {0, 0, 4, 4}, {0, 0, 0, 0, 0, 12, 14, 0, 0, 32, 34, 0, 0, 0, 0, 0}},
    {"MirrorX", {4, 0, 0, 1}, {0, 0, 4, 1}, {4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"MirrorY", {0, 2, 1, 0}, {0, 0, 1, 2}, {11, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CutBySurface", {-2, -2, 2, 2}, {0, 0, 2, 2}, {12, 12, 0, 0, 12, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"OneToMany", {0, 0, 3, 1}, {2, 3, 3, 4}, {33, 33, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

class GdiStretchTest : public ::testing::TestWithParam<StretchCase> {};

TEST_P(GdiStretchTest, MatchesPicture) {
  const StretchCase& c = GetParam();
  Bitmap src(4, 4, BMF_8BPP), dst(4, 4, BMF_8BPP);
  // All sixteen values differ and none is 0, so a result names the source pixel it came from, and
  // 0 means untouched. Shrink expects 12, 14, 32 and 34: halving the size takes source columns and
  // rows 1 and 3.
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 4; ++x) src.Set(x, y, static_cast<uint32_t>(10 * y + x + 1));
  // The engine takes pointers to rectangles that are not const, and the test parameter is const,
  // so it gets copies.
  RECTL d = c.dest, s = c.src;
  ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr,
                            COLORONCOLOR));
  // Pixels outside the destination rectangle are compared too. In CutBySurface, destination pixel
  // 0 is the third of four and still takes source pixel 1, so cutting must not shift the mapping.
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 4; ++x) EXPECT_EQ(dst.Get(x, y), c.want[y * 4 + x]) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiStretchTest, ::testing::ValuesIn(kStretches),
                         [](const auto& info) { return std::string(info.param.name); });

// Translation, a mask at the source's size and a ROP with a brush.
TEST(GdiStretchRopTest, TranslatedMaskedAndCombined) {
  Bitmap src(2, 1, BMF_1BPP), mask(2, 1, BMF_1BPP), dst(4, 2, BMF_24BPP);
  src.Set(0, 0, 0);
  src.Set(1, 0, 1);
  // A mask bit of 1 lets the source through and 0 keeps the destination.
  mask.Set(0, 0, 1);
  mask.Set(1, 0, 0);
  // Indexed by the source pixel: 0 becomes 0x0000FF and 1 becomes 0x00FF00.
  ULONG table[2] = {0x0000FF, 0x00FF00};
  XLATEOBJ* xlo = platform::CreateXlateTable(table, 2);
  dst.Fill(0x111111);
  // Twice the size both ways, so source pixel 0 covers columns 0 and 1 in both rows, and pixel 1
  // covers columns 2 and 3. The mask is stretched along with it.
  RECTL d{0, 0, 4, 2}, s{0, 0, 2, 1};
  POINTL mp{0, 0};
  ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), mask.so(), nullptr, xlo, nullptr, nullptr, &d, &s, &mp, HALFTONE));
  EXPECT_EQ(dst.Get(0, 0), 0x0000FFu);
  EXPECT_EQ(dst.Get(1, 1), 0x0000FFu);
  EXPECT_EQ(dst.Get(2, 0), 0x111111u) << "masked out";
  EXPECT_EQ(dst.Get(3, 1), 0x111111u);

  BRUSHOBJ* brush = platform::CreateSolidBrushObj(0x0F0F0F);
  dst.Fill(0x111111);
  // Both bytes hold the same ROP, so no mask is needed. The source is translated before it is
  // combined: on the left 0x0F0F0F & 0x0000FF is 0x00000F, which turns 0x111111 into 0x11111E.
  ASSERT_TRUE(EngStretchBltROP(dst.so(), src.so(), nullptr, nullptr, xlo, nullptr, nullptr, &d, &s, nullptr,
                               COLORONCOLOR, brush, 0x6A6A));  // D ^ (P & S)
  EXPECT_EQ(dst.Get(0, 0), 0x111111u ^ (0x0F0F0Fu & 0x0000FFu));
  EXPECT_EQ(dst.Get(3, 0), 0x111111u ^ (0x0F0F0Fu & 0x00FF00u));
  // The clip splits the block made from source pixel 0: column 0 is painted and column 1 is not.
  RECTL part{0, 0, 1, 2};
  CLIPOBJ* clip = platform::CreateClipObj(&part, 1);
  dst.Fill(0);
  ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, clip, xlo, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
  EXPECT_EQ(dst.Get(0, 1), 0x0000FFu);
  EXPECT_EQ(dst.Get(1, 1), 0u) << "clipped";
  // 0xF0F0 copies the pattern alone, so there is nothing to paint with when the brush is null.
  EXPECT_FALSE(EngStretchBltROP(dst.so(), src.so(), nullptr, nullptr, xlo, nullptr, nullptr, &d, &s, nullptr,
                                COLORONCOLOR, nullptr, 0xF0F0))
      << "a pattern ROP without a brush";
  platform::DeleteClipObj(clip);
  platform::DeleteBrushObj(brush);
  platform::DeleteXlateObj(xlo);
}

}  // namespace
