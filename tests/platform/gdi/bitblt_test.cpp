// The engine's bit-block transfers: every ROP3 and ROP4 against the
// formula, clipping, copies with colour translation and refused calls.
#include <gtest/gtest.h>

#include <random>

#include "platform/gdi/engine.h"
#include "tests/platform/gdi/test_bitmaps.h"

using gditest::Bitmap;

namespace {

// Checks the engine's blits against results worked out pixel by pixel in the tests themselves.
// Case tables feed parameterized suites, so one test body runs for several pixel formats, palette
// pairs or bad argument sets. A test fills bitmaps, builds brush, clip or translation objects
// through the platform helpers, makes an Eng call and reads the target back with Get. Expected
// values therefore have to come from the state before the call, which is kept in a second bitmap
// or is a known fill.
struct FormatCase {
  const char* name;
  ULONG fmt;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

const FormatCase kFormats[] = {{"1bpp", BMF_1BPP},   {"4bpp", BMF_4BPP},   {"8bpp", BMF_8BPP},
                               {"16bpp", BMF_16BPP}, {"24bpp", BMF_24BPP}, {"32bpp", BMF_32BPP}};

class GdiRopTest : public ::testing::TestWithParam<FormatCase> {};

// Every ROP3 with a source, a pattern brush with an origin and a
// destination, pixel by pixel, on a bitmap larger than the target rectangle
// (the pixels around it must not change).
TEST_P(GdiRopTest, EveryRop3MatchesTheFormula) {
  const ULONG fmt = GetParam().fmt;
  const uint32_t m = gditest::MaskOf(fmt);
  // A fixed seed gives the same pixels on every run, so a failing ROP can be reproduced.
  std::mt19937 rng(7);
  Bitmap src(9, 5, fmt), pat(3, 2, fmt), dst(11, 6, fmt), before(11, 6, fmt);
  src.Random(rng);
  pat.Random(rng);
  BRUSHOBJ* brush = platform::CreatePatternBrushObj(pat.so(), nullptr, dst.so());
  ASSERT_NE(brush, nullptr);
  // Leaves a border on all four sides of the 11 by 6 target: columns 0, 1 and 10, rows 0 and 5.
  // The 8 pixel width, read from source column 1, ends exactly at the last column of the 9 wide
  // source.
  RECTL rc{2, 1, 10, 5};
  POINTL srcPt{1, 0}, org{1, 1};
  for (int rop = 0; rop < 256; ++rop) {
    SCOPED_TRACE("rop3 " + std::to_string(rop));
    dst.Random(rng);
    // The formula takes the old destination as an input and the call overwrites it, so the pixels
    // are saved first.
    for (LONG y = 0; y < dst.h(); ++y)
      for (LONG x = 0; x < dst.w(); ++x) before.Set(x, y, dst.Get(x, y));
    // Multiplying by 0x101 puts the same ROP3 in both bytes of the ROP4 (0xCC becomes 0xCCCC).
    // Foreground and background then agree and no mask is needed.
    ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &rc, &srcPt, nullptr, brush, &org,
                          static_cast<ROP4>(rop * 0x101)));
    for (LONG y = 0; y < dst.h(); ++y)
      for (LONG x = 0; x < dst.w(); ++x) {
        uint32_t want = before.Get(x, y);
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) {
          uint32_t s = src.Get(x - rc.left + srcPt.x, y - rc.top + srcPt.y);
          // The brush origin is where pattern pixel (0,0) lands and the 3 by 2 tile repeats from
          // there: target (2,1) takes pattern (1,0), and (4,1) is back at column 0. The added
          // period keeps the index from going negative left of or above the origin, because %
          // keeps the sign of its left side.
          uint32_t p = pat.Get(((x - org.x) % 3 + 3) % 3, ((y - org.y) % 2 + 2) % 2);
          // The old destination goes in as want and the result replaces it; pixels outside the
          // rectangle skip this and keep the saved value.
          want = gditest::Rop3(static_cast<uint8_t>(rop), p, s, want, m);
        }
        ASSERT_EQ(dst.Get(x, y), want) << "pixel " << x << "," << y;
      }
  }
  platform::DeleteBrushObj(brush);
}

// ROP4: the low byte where the mask bit is 1, the second byte where it is 0,
// with a solid brush; every ROP3 as the foreground against another as the
// background.
TEST_P(GdiRopTest, Rop4UsesBothHalvesThroughTheMask) {
  const ULONG fmt = GetParam().fmt;
  const uint32_t m = gditest::MaskOf(fmt);
  std::mt19937 rng(11);
  // The mask is two columns wider than the target because it is read from column 2: columns 2 to 9
  // cover the 8 pixels.
  Bitmap src(8, 4, fmt), mask(10, 4, BMF_1BPP), dst(8, 4, fmt), before(8, 4, fmt);
  src.Random(rng);
  mask.Random(rng);
  // Cut to the bits a pixel of this format holds, since the same value also goes into the formula
  // below.
  const uint32_t solid = static_cast<uint32_t>(rng()) & m;
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(solid);
  RECTL rc{0, 0, 8, 4};
  POINTL srcPt{0, 0}, maskPt{2, 0};
  for (int fore = 0; fore < 256; ++fore) {
    // 37 is odd, so each of the 256 codes also turns up once as the background: fore 0 pairs with
    // 11, fore 1 with 48. The two never match, as 36 * fore + 11 is odd and so never a multiple of
    // 256. A call that used one half for both would show up.
    const int back = (fore * 37 + 11) & 0xFF;
    SCOPED_TRACE("rop4 " + std::to_string(fore) + "/" + std::to_string(back));
    dst.Random(rng);
    for (LONG y = 0; y < 4; ++y)
      for (LONG x = 0; x < 8; ++x) before.Set(x, y, dst.Get(x, y));
    ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), mask.so(), nullptr, nullptr, &rc, &srcPt, &maskPt, brush, nullptr,
                          static_cast<ROP4>(fore | (back << 8))));
    for (LONG y = 0; y < 4; ++y)
      for (LONG x = 0; x < 8; ++x) {
        // The mask is read with the same offset of 2 that maskPt gives the call.
        uint8_t rop = static_cast<uint8_t>(mask.Get(x + 2, y) ? fore : back);
        ASSERT_EQ(dst.Get(x, y), gditest::Rop3(rop, solid, src.Get(x, y), before.Get(x, y), m))
            << "pixel " << x << "," << y;
      }
  }
  platform::DeleteBrushObj(brush);
}

// Solid fills and copies take fast paths: they must agree with the formula
// on odd widths and offsets, in bottom-up bitmaps too.
TEST_P(GdiRopTest, SolidFillAndCopyOnBottomUpBitmaps) {
  const ULONG fmt = GetParam().fmt;
  std::mt19937 rng(3);
  Bitmap src(13, 3, fmt, false), dst(13, 3, fmt, false);
  src.Random(rng);
  dst.Fill(0);
  // Wider than a pixel of the smaller formats; the expected value below is what the format's mask
  // leaves of it.
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(0x00A5C3E1u);
  // Covers columns 1 to 11, so at 1 bpp the run starts and ends inside a byte and the neighbouring
  // bits must survive.
  RECTL fill{1, 0, 12, 2};
  ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &fill, nullptr, nullptr, brush, nullptr,
                        0xF0F0));
  // Target columns 3 to 9 come from source columns 5 to 11, so at 1 bpp the bits have to be
  // shifted and not just moved by bytes. Row 2 lies below the fill, which lets one target bitmap
  // check both calls.
  RECTL copy{3, 2, 10, 3};
  POINTL from{5, 1};
  ASSERT_TRUE(EngCopyBits(dst.so(), src.so(), nullptr, nullptr, &copy, &from));
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 13; ++x) {
      uint32_t want = 0;
      if (y < 2 && x >= 1 && x < 12) want = 0x00A5C3E1u & gditest::MaskOf(fmt);
      if (y == 2 && x >= 3 && x < 10) want = src.Get(x - 3 + 5, 1);
      ASSERT_EQ(dst.Get(x, y), want) << x << "," << y;
    }
  platform::DeleteBrushObj(brush);
}

INSTANTIATE_TEST_SUITE_P(Formats, GdiRopTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name).substr(0, 2) + "bpp"; });

// A copy within one bitmap onto an overlapping place keeps the source as it
// was before the copy, in both directions.
TEST(GdiBitBltTest, OverlappingCopyWithinOneBitmap) {
  for (int down = 0; down < 2; ++down) {
    SCOPED_TRACE(down ? "down" : "up");
    Bitmap b(6, 6, BMF_24BPP), ref(6, 6, BMF_24BPP);
    for (LONG y = 0; y < 6; ++y)
      for (LONG x = 0; x < 6; ++x) {
        // Row and column each get a hex digit (column 3 of row 2 is 0x23), so a wrong value tells
        // which pixel it came from. ref stays untouched as the picture before the copy.
        b.Set(x, y, static_cast<uint32_t>(y * 16 + x));
        ref.Set(x, y, static_cast<uint32_t>(y * 16 + x));
      }
    // Down writes rows 2 to 5 from rows 0 to 3, so a plain top-to-bottom loop would overwrite rows
    // 2 and 3 before reading them. Up writes rows 0 to 3 from rows 2 to 5, where a bottom-to-top
    // loop would do the same damage. Both also shift the columns by one.
    RECTL rc = down ? RECTL{1, 2, 5, 6} : RECTL{0, 0, 4, 4};
    POINTL from = down ? POINTL{0, 0} : POINTL{1, 2};
    ASSERT_TRUE(EngCopyBits(b.so(), b.so(), nullptr, nullptr, &rc, &from));
    for (LONG y = rc.top; y < rc.bottom; ++y)
      for (LONG x = rc.left; x < rc.right; ++x)
        EXPECT_EQ(b.Get(x, y), ref.Get(x - rc.left + from.x, y - rc.top + from.y)) << x << "," << y;
  }
}

// Drawing stays inside the clip rectangles and the surface.
TEST(GdiBitBltTest, FillIsClippedToRegionAndSurface) {
  Bitmap b(8, 5, BMF_8BPP);
  // The second rectangle runs past the right edge, the third past the left and bottom edges. On
  // the 8 by 5 surface they shrink to columns 5 to 7 of rows 1 and 2, and columns 0 to 2 of row 4.
  RECTL parts[] = {{0, 0, 2, 2}, {5, 1, 20, 3}, {-4, 4, 3, 9}};
  CLIPOBJ* clip = platform::CreateClipObj(parts, 3);
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(1);
  // Larger than the surface on every side, so only the clip and the surface bounds limit the fill.
  RECTL all{-10, -10, 30, 30};
  ASSERT_TRUE(EngBitBlt(b.so(), nullptr, nullptr, clip, nullptr, &all, nullptr, nullptr, brush, nullptr, 0xF0F0));
  EXPECT_EQ(b.Picture(), gditest::Join({"##......", "##...###", ".....###", "........", "###....."}));
  platform::DeleteBrushObj(brush);
  platform::DeleteClipObj(clip);
}

// A monochrome pattern brush drawn in colours through its translation,
// aligned to the brush origin.
TEST(GdiBitBltTest, MonoPatternBrushThroughTranslation) {
  Bitmap pat(2, 2, BMF_1BPP), dst(5, 3, BMF_24BPP);
  // The two set pixels make a checkerboard, in which a brush origin off by one pixel swaps every
  // colour.
  pat.Set(0, 0, 1);
  pat.Set(1, 1, 1);
  // Indexed by the pattern bit: a clear bit draws 0x0000FF, a set bit 0xFF0000.
  ULONG table[2] = {0x0000FF, 0xFF0000};
  XLATEOBJ* xlo = platform::CreateXlateTable(table, 2);
  BRUSHOBJ* brush = platform::CreatePatternBrushObj(pat.so(), xlo, dst.so());
  platform::DeleteXlateObj(xlo);  // the brush keeps its own copy
  ASSERT_NE(brush, nullptr);
  // All ones in iSolidColor marks a brush that is not a solid colour.
  EXPECT_EQ(brush->iSolidColor, 0xFFFFFFFFu);
  RECTL rc{0, 0, 5, 3};
  POINTL org{1, 0};
  ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, brush, &org, 0xF0F0));
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 5; ++x) {
      // With the origin at column 1, target (1,0) is pattern (0,0) and set, and (0,1) is pattern
      // (1,1) and set too. Adding 2 keeps the dividend from being negative at x = 0.
      bool set = ((x - 1 + 2) % 2) == (y % 2);
      EXPECT_EQ(dst.Get(x, y), set ? 0xFF0000u : 0x0000FFu) << x << "," << y;
    }
  platform::DeleteBrushObj(brush);
  // A zeroed surface has no pixels to make a pattern from, so the brush is refused with null.
  SURFOBJ noBits{};
  EXPECT_EQ(platform::CreatePatternBrushObj(&noBits, nullptr, dst.so()), nullptr);
}

// Colour translation of a copy between formats.
struct XlateCase {
  const char* name;
  ULONG srcFmt, dstFmt;
  ULONG srcMode, dstMode;  // palette modes (PAL_INDEXED palettes use kColors)
  // Four pixels per case: in holds values of the source format, out the values they must become in
  // the target format.
  uint32_t in[4];
  uint32_t out[4];
};
void PrintTo(const XlateCase& c, std::ostream* os) { *os << c.name; }

ULONG kColors[4] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00};  // black, white, red, green

// To an indexed palette the nearest colour wins: 0xF0F0F0 becomes 1 (white), 0x10E010 becomes 3
// (green) and 0x000010 becomes 0 (black). Between RGB and BGR the outer bytes swap, so 0x123456
// turns into 0x563412. In 565, red sits in the top five bits, so 0xFF becomes 0xF800.
const XlateCase kXlates[] = {
    {"Indexed8ToRgb24", BMF_8BPP, BMF_24BPP, PAL_INDEXED, PAL_RGB, {0, 1, 2, 3}, {0, 0xFFFFFF, 0xFF, 0xFF00}},
    {"Indexed8ToBgr24", BMF_8BPP, BMF_24BPP, PAL_INDEXED, PAL_BGR, {0, 1, 2, 3}, {0, 0xFFFFFF, 0xFF0000, 0xFF00}},
    {"Rgb24ToIndexed4", BMF_24BPP, BMF_4BPP, PAL_RGB, PAL_INDEXED, {0xFF, 0xF0F0F0, 0x10E010, 0x000010}, {2, 1, 3, 0}},
    {"Rgb32To565", BMF_32BPP, BMF_16BPP, PAL_RGB, PAL_BITFIELDS, {0xFFFFFF, 0xFF, 0xFF00, 0xFF0000},
     {0xFFFF, 0xF800, 0x07E0, 0x001F}},
    {"Bgr24ToRgb32", BMF_24BPP, BMF_32BPP, PAL_BGR, PAL_RGB, {0x123456, 0xFF0000, 0, 0x00FF00},
     {0x563412, 0x0000FF, 0, 0x00FF00}},
};

class GdiXlateTest : public ::testing::TestWithParam<XlateCase> {};

TEST_P(GdiXlateTest, CopyTranslatesEveryPixel) {
  const XlateCase& c = GetParam();
  HPALETTE ps = EngCreatePalette(c.srcMode, c.srcMode == PAL_INDEXED ? 4 : 0, kColors, 0, 0, 0);
  // A bit field palette is described by its three channel masks and takes no colour list; an
  // indexed one passes its four colours.
  HPALETTE pd = c.dstMode == PAL_BITFIELDS ? EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F)
                                           : EngCreatePalette(c.dstMode, c.dstMode == PAL_INDEXED ? 4 : 0, kColors,
                                                              0, 0, 0);
  ASSERT_NE(ps, nullptr);
  ASSERT_NE(pd, nullptr);
  XLATEOBJ* xlo = platform::CreateXlateObj(ps, pd);
  ASSERT_NE(xlo, nullptr);
  // An indexed source has few enough values for a lookup table; the other source modes must not
  // claim one.
  EXPECT_EQ((xlo->flXlate & XO_TABLE) != 0, c.srcMode == PAL_INDEXED);
  Bitmap src(4, 1, c.srcFmt), dst(4, 1, c.dstFmt);
  for (LONG x = 0; x < 4; ++x) src.Set(x, 0, c.in[x]);
  RECTL rc{0, 0, 4, 1};
  POINTL pt{0, 0};
  ASSERT_TRUE(EngCopyBits(dst.so(), src.so(), nullptr, xlo, &rc, &pt));
  for (LONG x = 0; x < 4; ++x) {
    // The whole-row copy and the single value translation must give the same answer for the same
    // input.
    EXPECT_EQ(dst.Get(x, 0), c.out[x]) << "pixel " << x;
    EXPECT_EQ(XLATEOBJ_iXlate(xlo, c.in[x]), c.out[x]) << "iXlate " << x;
  }
  platform::DeleteXlateObj(xlo);
  EngDeletePalette(ps);
  EngDeletePalette(pd);
}

INSTANTIATE_TEST_SUITE_P(Conversions, GdiXlateTest, ::testing::ValuesIn(kXlates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiXlateObjTest, PalettesAndBitfieldsAreReported) {
  HPALETTE ps = EngCreatePalette(PAL_INDEXED, 4, kColors, 0, 0, 0);
  HPALETTE pd = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F);
  XLATEOBJ* xlo = platform::CreateXlateObj(ps, pd);
  // Zeroed so that an entry the call did not write can be told from one it did.
  ULONG pal[8] = {};
  // With no buffer the call only reports how many entries the palette has.
  EXPECT_EQ(XLATEOBJ_cGetPalette(xlo, XO_SRCPALETTE, 0, nullptr), 4u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(xlo, XO_SRCPALETTE, 2, pal), 2u) << "never more than asked";
  EXPECT_EQ(pal[1], 0xFFFFFFu);
  // Entry 2 is red (0x0000FF) in the palette, so a zero here shows that only two entries were
  // written.
  EXPECT_EQ(pal[2], 0u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(xlo, XO_SRCBITFIELDS, 3, pal), 0u) << "an indexed palette has no bit fields";
  EXPECT_EQ(XLATEOBJ_cGetPalette(xlo, XO_DESTBITFIELDS, 3, pal), 3u);
  EXPECT_EQ(pal[0], 0x7C00u);
  EXPECT_EQ(pal[2], 0x001Fu);
  // The same palette on both sides needs no translation, so the object is flagged trivial and
  // values pass through unchanged, as they do with a null object.
  XLATEOBJ* same = platform::CreateXlateObj(ps, ps);
  EXPECT_TRUE(same->flXlate & XO_TRIVIAL);
  EXPECT_EQ(XLATEOBJ_iXlate(same, 3), 3u);
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 0x123456), 0x123456u);
  // Index 0 maps to white, so a translation that merely returned its input would be noticed.
  ULONG table[2] = {0xFFFFFF, 0};
  XLATEOBJ* mono = platform::CreateXlateTable(table, 2);
  EXPECT_EQ(XLATEOBJ_iXlate(mono, 0), 0xFFFFFFu);
  EXPECT_EQ(XLATEOBJ_iXlate(mono, 7), 0u) << "past the table";
  platform::DeleteXlateObj(mono);
  platform::DeleteXlateObj(same);
  platform::DeleteXlateObj(xlo);
  EXPECT_TRUE(EngDeletePalette(ps));
  EXPECT_TRUE(EngDeletePalette(pd));
  EXPECT_FALSE(EngDeletePalette(pd)) << "a palette is deleted once";
  // A bit field palette whose three masks are all zero has no channels and is refused; the next
  // call is refused for its mode.
  EXPECT_EQ(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
}

// Calls that cannot be drawn fail without touching the target.
struct BadCase {
  const char* name;
  // Selects the case in the switch of RefusedWithFalse, so the numbers in kBad and the case labels
  // must be changed together.
  int what;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
const BadCase kBad[] = {
    {"NoTarget", 0},        {"NoRectangle", 1},        {"EmptyRectangle", 2},      {"InvertedRectangle", 3},
    {"NoSource", 4},        {"NoSourcePoint", 5},      {"SourceTooSmall", 6},      {"NegativeSourcePoint", 7},
    {"NoBrush", 8},         {"PatternBrushUnknown", 9}, {"MaskMissing", 10},       {"MaskNotMono", 11},
    {"MaskTooSmall", 12},   {"DeviceSurfaceTarget", 13}, {"CopyWithoutSource", 14}, {"PaintWithoutClip", 15},
    {"PaintBadMix", 16},    {"StretchEmptyDest", 17},  {"StretchSourceOutside", 18}, {"StretchBadMode", 19},
    // A target wider than the LONG range: no source or mask covers it.
    {"SourceUnderATargetAcrossTheLongRange", 20}, {"MaskUnderATargetAcrossTheLongRange", 21},
};

class GdiBadArgsTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(GdiBadArgsTest, RefusedWithFalse) {
  // The source covers rc exactly and the mask covers it from (0,0), so a call that starts from
  // these fails only for the argument its case spoils.
  Bitmap dst(8, 8, BMF_24BPP), src(4, 4, BMF_24BPP), mask(8, 8, BMF_1BPP), mask8(8, 8, BMF_8BPP);
  dst.Fill(0x010203);
  BRUSHOBJ* solid = platform::CreateSolidBrushObj(0xFFFFFF);
  // Marked as a pattern brush but filled in by hand, so the engine has no pattern of its own to
  // find behind it.
  BRUSHOBJ foreign{0xFFFFFFFF, nullptr, 0};
  // A device surface carries no bitmap bits for the engine to draw into.
  HSURF dev = EngCreateDeviceSurface(nullptr, SIZEL{8, 8}, BMF_24BPP);
  SURFOBJ* devso = EngLockSurface(dev);
  RECTL rc{0, 0, 4, 4}, empty{2, 2, 2, 5}, inverted{4, 4, 0, 0}, big{0, 0, 6, 6};
  // The width is 4000000000, more than a LONG holds; a 32-bit right minus left would wrap to
  // -294967296 and could pass a check against the source size.
  RECTL acrossLong{-2000000000, 0, 2000000000, 4};
  POINTL zero{0, 0}, neg{-1, 0};
  CLIPOBJ* trivial = platform::CreateClipObj(nullptr, 0);
  // Starts as TRUE so that a case number without a label fails the test instead of passing
  // unnoticed.
  BOOL r = TRUE;
  switch (GetParam().what) {
    case 0: r = EngBitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, solid, nullptr, 0xF0F0); break;
    case 1: r = EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, solid, nullptr, 0xF0F0); break;
    case 2: r = EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &empty, nullptr, nullptr, solid, nullptr, 0xF0F0); break;
    case 3: r = EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &inverted, nullptr, nullptr, solid, nullptr, 0xF0F0); break;
    // 0xCC copies the source, so it cannot run without one; the three cases after this have a
    // source but a missing, short or negative source area.
    case 4: r = EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &rc, &zero, nullptr, nullptr, nullptr, 0xCCCC); break;
    case 5: r = EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xCCCC); break;
    case 6: r = EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &big, &zero, nullptr, nullptr, nullptr, 0xCCCC); break;
    case 7: r = EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &rc, &neg, nullptr, nullptr, nullptr, 0xCCCC); break;
    case 8: r = EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xF0F0); break;
    case 9: r = EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &foreign, nullptr, 0xF0F0); break;
    // The halves differ (0xCC where the mask is 1, 0xAA keeps the target where it is 0), so a mask
    // is required to choose between them.
    case 10: r = EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &rc, &zero, nullptr, nullptr, nullptr, 0xAACC); break;
    case 11: r = EngBitBlt(dst.so(), src.so(), mask8.so(), nullptr, nullptr, &rc, &zero, &zero, nullptr, nullptr, 0xAACC); break;
    case 12: {
      // A 4 by 4 area from (6,6) would need mask columns and rows up to 9, and the mask ends at 7.
      POINTL mp{6, 6};
      r = EngBitBlt(dst.so(), src.so(), mask.so(), nullptr, nullptr, &rc, &zero, &mp, nullptr, nullptr, 0xAACC);
      break;
    }
    case 13: r = EngBitBlt(devso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, solid, nullptr, 0xF0F0); break;
    case 14: r = EngCopyBits(dst.so(), nullptr, nullptr, nullptr, &rc, &zero); break;
    case 15: r = EngPaint(dst.so(), nullptr, solid, nullptr, R2_COPYPEN * 0x101); break;
    // The mixes run from R2_BLACK (1) to R2_WHITE (16), so 17 is one past the end.
    case 16: r = EngPaint(dst.so(), trivial, solid, nullptr, 17); break;
    case 17: r = EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &empty, &rc, nullptr, COLORONCOLOR); break;
    case 18: r = EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &rc, &big, nullptr, COLORONCOLOR); break;
    case 19: r = EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &rc, &rc, nullptr, 9); break;
    case 20: r = EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &acrossLong, &zero, nullptr, nullptr, nullptr, 0xCCCC); break;
    // The brush and the target are the only operands of 0xAAF0, so the mask alone is what fails to
    // cover the rectangle.
    case 21: r = EngBitBlt(dst.so(), nullptr, mask.so(), nullptr, nullptr, &acrossLong, nullptr, &zero, solid, nullptr, 0xAAF0); break;
  }
  EXPECT_FALSE(r);
  // Returning FALSE is not enough: a refusal must come before the first pixel is written.
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) ASSERT_EQ(dst.Get(x, y), 0x010203u) << "target changed at " << x << "," << y;
  platform::DeleteClipObj(trivial);
  // The lock is given back before the surface is deleted.
  EngUnlockSurface(devso);
  EngDeleteSurface(dev);
  platform::DeleteBrushObj(solid);
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiBadArgsTest, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

// EngPaint with every mix over a clip region.
TEST(GdiPaintTest, EveryMixIsItsRop2) {
  Bitmap b(4, 2, BMF_8BPP);
  RECTL part{1, 0, 3, 2};
  CLIPOBJ* clip = platform::CreateClipObj(&part, 1);
  // Bits 7 to 4 of 0xC6 and 0x5A pair up as (1,0), (1,1), (0,0) and (0,1), so one pixel tries all
  // four inputs of a mix.
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(0xC6);
  for (ULONG mix = R2_BLACK; mix <= R2_WHITE; ++mix) {
    SCOPED_TRACE("mix " + std::to_string(mix));
    b.Fill(0x5A);
    // The second byte is the background mix; both bytes are set to the same one.
    ASSERT_TRUE(EngPaint(b.so(), clip, brush, nullptr, mix | (mix << 8)));
    // The binary code: result bit = bit ((p << 1) | d) of (mix - 1).
    uint32_t want = 0;
    for (int bit = 0; bit < 8; ++bit) {
      int p = (0xC6 >> bit) & 1, d = (0x5A >> bit) & 1;
      // For R2_COPYPEN (13), mix - 1 is binary 1100: the result is 1 just where p is 1, which
      // gives back the brush value 0xC6.
      want |= (((mix - 1) >> ((p << 1) | d)) & 1) << bit;
    }
    // Columns 0 and 3 lie outside the clip and must keep the fill; columns 1 and 2 take the mix.
    EXPECT_EQ(b.Get(0, 0), 0x5Au);
    EXPECT_EQ(b.Get(1, 1), want);
    EXPECT_EQ(b.Get(2, 0), want);
    EXPECT_EQ(b.Get(3, 1), 0x5Au);
  }
  platform::DeleteBrushObj(brush);
  platform::DeleteClipObj(clip);
}

}  // namespace
