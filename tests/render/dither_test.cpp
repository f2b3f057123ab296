// The monochrome dither tables, the remap of their thresholds by brightness
// and contrast, the device's dither matrix and DrvDitherColor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/ddi_entries.h"
#include "render/dither.h"
#include "render/render_pdev.h"
#include "tests/render/render_fixture.h"

namespace {

using zdtest::kCl4100;

// A curve that maps each tone to itself, so a change in the thresholds comes from the knobs, the
// mirror flag or rounding and not from the curve.
std::vector<BYTE> Identity() {
  std::vector<BYTE> curve(256);
  for (int i = 0; i < 256; ++i) curve[size_t(i)] = BYTE(i);
  return curve;
}

TEST(MonoDitherTables, SizesRangeAndTheDocumentedFirstRow) {
  const MonoDitherTable* standard = GetMonoDitherTable(false);
  const MonoDitherTable* doubled = GetMonoDitherTable(true);
  EXPECT_EQ(standard->Width, 16);
  EXPECT_EQ(standard->Height, 16);
  EXPECT_EQ(doubled->Width, 32);
  EXPECT_EQ(doubled->Height, 32);
  const BYTE first[8] = {45, 137, 195, 255, 232, 168, 101, 1};
  EXPECT_EQ(std::memcmp(standard->Thresholds, first, 8), 0);
  for (const MonoDitherTable* table : {standard, doubled}) {
    EXPECT_EQ(std::vector<BYTE>(table->Curve, table->Curve + 256), Identity());
    const int cells = table->Width * table->Height;
    std::vector<int> count(256, 0);
    // A histogram of the thresholds: how many cells hold each value from 0 to 255.
    for (int i = 0; i < cells; ++i) ++count[table->Thresholds[i]];
    EXPECT_EQ(count[0], 0);
    // Linear in area: every grey step darkens about as many cells.
    for (int v = 1; v < 255; ++v) EXPECT_NEAR(count[size_t(v)], cells / 256, 1) << v;
  }
}

TEST(RemapDitherThresholds, NeutralKnobsKeepTheOrderAndRange) {
  std::vector<BYTE> source(GetMonoDitherTable(false)->Thresholds, GetMonoDitherTable(false)->Thresholds + 256);
  // The fill makes a skipped cell show: 238 fails the nearness check below unless the source
  // threshold itself lies between 235 and 241.
  std::vector<BYTE> out(256, 0xEE);
  std::vector<BYTE> curve = Identity();
  ASSERT_TRUE(RemapDitherThresholds(128, 128, curve.data(), 16, 16, source.data(), 16, 16, out.data(), FALSE, 0));
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_GE(out[i], 1);
    EXPECT_NEAR(out[i], source[i], 3) << i;
  }
}

TEST(RemapDitherThresholds, MirroredCurveNeverWrapsBelowZero) {
  // With the identity mirrored the lowest tones fall just below 0; they must
  // take no cell (an unsigned wrap would give every cell the value 1).
  std::vector<BYTE> source(64, 200);
  // One dark cell among 63 cells of 200 lets the test tell a correct result from one where every
  // cell took the lowest threshold.
  source[0] = 1;
  std::vector<BYTE> out(64);
  std::vector<BYTE> curve = Identity();
  ASSERT_TRUE(RemapDitherThresholds(128, 128, curve.data(), 8, 8, source.data(), 8, 8, out.data(), TRUE, 0));
  for (size_t i = 1; i < out.size(); ++i) EXPECT_NEAR(out[i], 200, 3) << i;
  EXPECT_LE(out[0], 3);
  // A falling curve: differences below zero stay signed.
  std::vector<BYTE> falling(256);
  for (int i = 0; i < 256; ++i) falling[size_t(i)] = BYTE(255 - i);
  ASSERT_TRUE(RemapDitherThresholds(128, 128, falling.data(), 8, 8, source.data(), 8, 8, out.data(), FALSE, 0));
  // The falling curve reads 255 - 200 = 55 at tone 200, and the bound of 60 leaves a little room
  // for rounding.
  for (size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i], 60) << i;
}

TEST(RemapDitherThresholds, KnobsZeroAnd255PrintEveryGreyBlack) {
  std::vector<BYTE> source(GetMonoDitherTable(false)->Thresholds, GetMonoDitherTable(false)->Thresholds + 256);
  std::vector<BYTE> out(256);
  std::vector<BYTE> curve = Identity();
  ASSERT_TRUE(RemapDitherThresholds(0, 255, curve.data(), 16, 16, source.data(), 16, 16, out.data(), FALSE, 0));
  // A cell is inked when the grey is below its threshold, so 255 everywhere inks each grey up to
  // 254 and leaves only pure white blank.
  EXPECT_EQ(out, std::vector<BYTE>(256, 255));
}

TEST(RemapDitherThresholds, TurnAndRefusals) {
  std::vector<BYTE> curve = Identity();
  // Source 3 x 1 turned into a 1 x 3 destination: column k goes to row w - 1 - k.
  const BYTE source[3] = {10, 100, 200};
  BYTE out[3] = {};
  // With w = 3, column 0 (10) lands in row 2, column 1 (100) in row 1 and column 2 (200) in row 0.
  ASSERT_TRUE(RemapDitherThresholds(128, 128, curve.data(), 3, 1, source, 1, 3, out, FALSE, 2));
  EXPECT_NEAR(out[2], 10, 3);
  EXPECT_NEAR(out[1], 100, 3);
  EXPECT_NEAR(out[0], 200, 3);
  BYTE keep[4] = {9, 9, 9, 9};
  // The four refusals are a knob above 255, a 3 x 1 source for a 2 x 2 destination, a quarter turn
  // whose destination was not turned to 1 x 3, and a null curve.
  EXPECT_FALSE(RemapDitherThresholds(128, 256, curve.data(), 2, 2, source, 2, 2, keep, FALSE, 0));
  EXPECT_FALSE(RemapDitherThresholds(128, 128, curve.data(), 3, 1, source, 2, 2, keep, FALSE, 0));
  EXPECT_FALSE(RemapDitherThresholds(128, 128, curve.data(), 3, 1, source, 3, 1, keep, FALSE, 2));
  EXPECT_FALSE(RemapDitherThresholds(128, 128, nullptr, 1, 1, source, 2, 2, keep, FALSE, 0));
  EXPECT_EQ(keep[0], 9);
}

// Runs DrvDitherColor on an enabled device set up as a monochrome job with PrintMode 1; without
// either setting the driver answers DCR_SOLID. The matrix depends on the device's settings, so a
// test changes those first and then calls Rebuild.
class DitherTest : public zdtest::RenderMachine {
 protected:
  void SetUp() override {
    RenderMachine::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    pdev_ = Enable(kCl4100).pdev;
    ASSERT_NE(pdev_, nullptr);
    pdev_->DevMode.Public.dmColor = DMCOLOR_MONOCHROME;
    pdev_->DevMode.Private.PrintMode = 1;
  }
  void TearDown() override {
    // The pointer is null when SetUp stopped early. The device goes before the base class takes
    // down the machine it was enabled on.
    if (pdev_) DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
    RenderMachine::TearDown();
  }
  // Sets the device fields that choose the matrix's size and source table, then builds it. The
  // ASSERT ends only this helper; the calling test runs on after a failure.
  void Rebuild(SHORT resolution, WORD rasterFlags, LONG rotated, bool doubled600 = false) {
    pdev_->Resolution = resolution;
    pdev_->RasterModeFlags = rasterFlags;
    pdev_->PageRotated = rotated;
    pdev_->MonoDitherTableRef = GetMonoDitherTable(doubled600);
    ASSERT_TRUE(BuildMonoDitherMatrix(pdev_));
  }
  ULONG Dither(ULONG mode, ULONG rgb, std::vector<BYTE>& out) {
    // The 0xEE fill shows which bytes the driver wrote. The largest pattern used here takes 16 *
    // 48 = 768 bytes, well inside the 4096.
    out.assign(4096, 0xEE);
    return DrvDitherColor(reinterpret_cast<DHPDEV>(pdev_), mode, rgb, reinterpret_cast<ULONG*>(out.data()));
  }
  RenderPdev* pdev_ = nullptr;
};

TEST_F(DitherTest, MatrixSizeFollowsResolutionAndFeed) {
  struct Case {
    const char* name;
    SHORT resolution;
    WORD flags;
    LONG rotated;
    bool doubled600;
    DWORD width, height;
  } cases[] = {
      {"600 dpi", 600, 0, 0, false, 16, 16},
      {"600 dpi doubled lines", 600, kRasterDoubledLines, 0, true, 32, 32},
      {"1200 dpi doubled across", 1200, kRasterDoubledLines, 0, false, 32, 16},
      {"1200 dpi doubled across, fed rotated", 1200, kRasterDoubledLines, 1, false, 16, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild(c.resolution, c.flags, c.rotated, c.doubled600);
    EXPECT_EQ(pdev_->MonoDitherMatrix.Width, c.width);
    EXPECT_EQ(pdev_->MonoDitherMatrix.Height, c.height);
    const BYTE* m = pdev_->MonoDitherMatrix.Thresholds;
    // White is 255 and black is 0, so a threshold of at least 1 guarantees that black inks every
    // cell.
    EXPECT_TRUE(std::all_of(m, m + c.width * c.height, [](BYTE v) { return v >= 1; }));
  }
  // Doubled across: every threshold twice side by side.
  Rebuild(1200, kRasterDoubledLines, 0);
  const BYTE* m = pdev_->MonoDitherMatrix.Thresholds;
  for (int x = 0; x < 32; x += 2) EXPECT_EQ(m[x], m[x + 1]);
}

TEST_F(DitherTest, ColorOptionsTwoPrintsEveryNonWhiteGreyBlack) {
  pdev_->DevMode.Private.ColorOptions = 2;
  Rebuild(600, 0, 0);
  // Building the matrix also writes the forced knobs back into the DevMode, so later readers see 0
  // and 255.
  EXPECT_EQ(pdev_->DevMode.Private.MonoBrightness, 0);
  EXPECT_EQ(pdev_->DevMode.Private.MonoContrast, 255);
  const BYTE* m = pdev_->MonoDitherMatrix.Thresholds;
  EXPECT_TRUE(std::all_of(m, m + 256, [](BYTE v) { return v == 255; }));
  std::vector<BYTE> out;
  ASSERT_EQ(Dither(DM_MONOCHROME, 0xFEFEFE, out), ULONG(DCR_DRIVER));
  // The first 64 bytes are 16 rows of 4. Each row has 2 pattern bytes, all inked, and 2 bytes of
  // padding, which gives 16 * 2 = 32.
  EXPECT_EQ(std::count(out.begin(), out.begin() + 64, 0xFF), 32);
}

TEST_F(DitherTest, PatternsOfGreys) {
  pdev_->DevMode.Private.MonoBrightness = pdev_->DevMode.Private.MonoContrast = 128;
  Rebuild(600, 0, 0);
  struct Case {
    const char* name;
    ULONG mode, rgb;
    // Sixteen one-bit pixels fill 2 bytes, padded to a 4-byte row; at 24 bits per pixel the row is
    // 16 * 3 = 48 bytes.
    DWORD rowBytes;
    int inked;  // of 256 cells, with a tolerance of 4
  } cases[] = {
      {"black", DM_MONOCHROME, 0x000000, 4, 256},
      {"white", DM_MONOCHROME, 0xFFFFFF, 4, 0},
      {"mid grey", DM_MONOCHROME, 0x808080, 4, 128},
      {"mid grey, 24-bit rows", DM_DEFAULT, 0x808080, 48, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> out;
    ASSERT_EQ(Dither(c.mode, c.rgb, out), ULONG(DCR_DRIVER));
    int inked = 0;
    for (DWORD y = 0; y < 16; ++y) {
      // The leftmost pixel is the highest bit: x = 0 reads bit 7 of byte 0 and x = 9 reads bit 6
      // of byte 1.
      for (DWORD x = 0; x < 16; ++x) inked += (out[y * c.rowBytes + x / 8] >> (7 - x % 8)) & 1;
      // The pattern stays one bit per pixel even in 48-byte rows, so whatever follows the first
      // two bytes must be zero.
      for (DWORD b = 2; b < c.rowBytes; ++b) EXPECT_EQ(out[y * c.rowBytes + b], 0);
    }
    EXPECT_NEAR(inked, c.inked, 4);
    EXPECT_EQ(out[16 * c.rowBytes], 0xEE);  // nothing beyond the pattern
  }
}

TEST_F(DitherTest, SolidForColourJobsTextModeAndStrangers) {
  std::vector<BYTE> out;
  pdev_->DevMode.Public.dmColor = DMCOLOR_COLOR;
  EXPECT_EQ(Dither(DM_MONOCHROME, 0x808080, out), ULONG(DCR_SOLID));
  pdev_->DevMode.Public.dmColor = DMCOLOR_MONOCHROME;
  pdev_->DevMode.Private.PrintMode = 0;
  EXPECT_EQ(Dither(DM_MONOCHROME, 0x808080, out), ULONG(DCR_SOLID));
  pdev_->DevMode.Private.PrintMode = 1;
  // A zeroed block carries no device signature, so the driver must answer without using the rest
  // of it.
  RenderPdev stranger{};
  EXPECT_EQ(DrvDitherColor(reinterpret_cast<DHPDEV>(&stranger), DM_MONOCHROME, 0, reinterpret_cast<ULONG*>(out.data())),
            ULONG(DCR_SOLID));
  // The buffer was last filled by the text mode call, so this covers that call and the stranger's.
  EXPECT_EQ(out[0], 0xEE);
}

}  // namespace
