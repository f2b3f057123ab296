// The PlaneMode stretch front end: the tile counts of the Division limit and
// of the ScratchBuffer, the cut of each axis, OrderAndClipRect, and
// DrvStretchBlt drawn by the own stretch into the PlaneBuffers on upright
// and rotated pages, in one tile and in several, with the results of empty,
// clipped-away and refused calls.
#include <gtest/gtest.h>

#include <vector>

#include "render/planes/plane_stretch.h"
#include "tests/render/plane_device.h"

namespace {

TEST(StretchTilesTest, DivisionLimitCutsTheLargerTileSideUntilTheAreaFits) {
  struct Case {
    ULONGLONG dw, dh, division;
    ULONG nx, ny;
  } cases[] = {
      {1000, 1000, 0x80000, 1, 2},   // 1000 x 1000 / 2 = 500000 fits
      {1000, 1000, 0x10000, 4, 4},   // ny, nx, ny, nx, ny, nx: 250 x 1000 / 4 = 62500
      {512, 1024, 0x80000, 1, 1},    // exactly the limit: one call
      {4000, 100, 0x10000, 7, 1},    // wide: only x is cut (571 x 100 = 57100)
      // 65536 x 65537 is 2^32 + 65536: in 32 bits the area would wrap to
      // 65536 and the call would not be cut at all.
      {65536, 65537, 0x100000, 64, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dw) + " x " + std::to_string(c.dh));
    const StretchTiles t = EngineStretchTiles(c.dw, c.dh, c.division);
    EXPECT_EQ(t.nx, c.nx);
    EXPECT_EQ(t.ny, c.ny);
    EXPECT_LE((c.dw / t.nx) * c.dh / t.ny, c.division);
  }
}

TEST(StretchTilesTest, ScratchBufferSizesAndTheTilesOfASmallerBuffer) {
  struct RowCase {
    ULONG bits;
    ULONGLONG w, rowBytes;
  } rows[] = {
      {1, 1, 4}, {1, 33, 8}, {4, 1, 4}, {4, 9, 8}, {8, 5, 8}, {16, 3, 8}, {24, 6, 20}, {32, 3, 12},
  };
  for (const RowCase& r : rows) EXPECT_EQ(StretchRowBytes(r.bits, r.w), r.rowBytes) << r.bits << " bpp " << r.w;
  EXPECT_EQ(StretchScratchNeeded(24, 6, 8), 160u);
  EXPECT_EQ(StretchScratchNeeded(4, 9, 10), 160u);  // twice the rows at 4 bpp
  // 6 x 8 at 24 bpp in 64 bytes: y first (6 < 8), then x: 12 x 8 / 2 = 48.
  StretchTiles t = ScratchStretchTiles(24, 6, 8, 64);
  EXPECT_EQ(t.nx, 2u);
  EXPECT_EQ(t.ny, 2u);
  t = ScratchStretchTiles(24, 6, 8, 80);  // 20 x 8 / 2 = 80 fits after one cut of y
  EXPECT_EQ(t.nx, 1u);
  EXPECT_EQ(t.ny, 2u);
}

TEST(StretchTilesTest, AxisCutFollowsTheLongerExtentAndRoundsTheOther) {
  struct Case {
    const char* name;
    LONG t0, t1, s0, s1;
    ULONG n;
    std::vector<LONG> t, s;  // boundaries 0 .. n
  } cases[] = {
      // The source is shorter: cut evenly, the target follows.
      {"enlarged", 0, 100, 0, 10, 3, {0, 30, 60, 100}, {0, 3, 6, 10}},
      // Rounded on the magnitude: 100 - (300 + 5) / 10 = 70, and the last
      // boundary is the end (adding the half to -1000 would give 1).
      {"enlarged, target reversed", 100, 0, 0, 10, 3, {100, 70, 40, 0}, {0, 3, 6, 10}},
      {"enlarged, source reversed", 0, 100, 10, 0, 3, {0, 30, 60, 100}, {10, 7, 4, 0}},
      // The target is shorter or as long: cut evenly, the source follows.
      {"reduced", 0, 10, 0, 100, 3, {0, 3, 6, 10}, {0, 30, 60, 100}},
      {"same size, offset", 5, 12, 20, 27, 2, {5, 8, 12}, {20, 23, 27}},
      // Half of 5 counted as 3: (1 x 7 + 3) / 5 = 2, (4 x 7 + 3) / 5 = 6.
      {"uneven", 10, 17, 0, 5, 5, {10, 12, 13, 14, 16, 17}, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (ULONG i = 0; i <= c.n; ++i) {
      LONG t = -1, s = -1;
      StretchAxisBoundary(c.t0, c.t1, c.s0, c.s1, c.n, i, &t, &s);
      EXPECT_EQ(t, c.t[i]) << "target boundary " << i;
      EXPECT_EQ(s, c.s[i]) << "source boundary " << i;
    }
  }
}

TEST(StretchTilesTest, OrderAndClipRectOrdersTheFirstAndTakesEitherOrderOfTheSecond) {
  struct Case {
    RECTL rect, other;
    BOOL nonEmpty;
    RECTL result;
  } cases[] = {
      {{0, 0, 100, 100}, {10, 20, 30, 40}, TRUE, {10, 20, 30, 40}},
      {{100, 100, 0, 0}, {30, 40, 10, 20}, TRUE, {10, 20, 30, 40}},  // both reversed
      {{0, 0, 100, 100}, {10, 90, 30, 120}, TRUE, {10, 90, 30, 100}},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, FALSE, {20, 20, 10, 10}},  // empty: not collapsed
      {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {10, 0, 10, 10}},    // touching only
  };
  for (const Case& c : cases) {
    RECTL r = c.rect;
    EXPECT_EQ(OrderAndClipRect(&r, &c.other), c.nonEmpty);
    EXPECT_EQ(r.left, c.result.left);
    EXPECT_EQ(r.top, c.result.top);
    EXPECT_EQ(r.right, c.result.right);
    EXPECT_EQ(r.bottom, c.result.bottom);
  }
}

// ------------------------------------------------------------- drawing

class PlaneStretchTest : public zdtest::PlaneDevice {
 protected:
  static constexpr LONG kW = 8, kH = 6, kScale = 3;
  // The stretches of these tests lie in the drawing area (0, 0) .. (64, 64):
  // the plane rows of that area (at the end of the planes on a rotated page).
  static constexpr size_t kRows = 256;
  size_t First() const {
    RECTL area = {0, 0, 64, 64};
    MapRectToDevice(pdev_, &area);
    return area.bottom > LONG(kRows) ? size_t(area.bottom) - kRows : 0;
  }
  static bool SourceBlack(LONG x, LONG y) { return (x * 3 + y * 5) % 7 < 3; }

  // A black-and-white 24-bit source.
  void Fill(zdtest::LockedBitmap& b) {
    for (LONG y = 0; y < kH; ++y)
      for (LONG x = 0; x < kW; ++x) memset(b.Row(y) + 3 * x, SourceBlack(x, y) ? 0x00 : 0xFF, 3);
  }
  // Every drawing pixel of the target shows the source pixel it is scaled
  // from: black where it is black, and no cyan anywhere.
  void ExpectScaled(const RECTL& target) {
    const bool upward = target.top > target.bottom;
    const LONG top = upward ? target.bottom : target.top;
    for (LONG y = top; y < top + kH * kScale; ++y)
      for (LONG x = target.left; x < target.right; ++x) {
        const LONG row = upward ? (kH * kScale - 1 - (y - top)) / kScale : (y - top) / kScale;
        const POINTL d = Device(x, y);
        ASSERT_EQ(Pixel(kPlaneBlack, d.x, d.y), SourceBlack((x - target.left) / kScale, row) ? 1 : 0)
            << x << "," << y;
        ASSERT_EQ(Pixel(kPlaneCyan, d.x, d.y), 0) << x << "," << y;
      }
  }
  BOOL Stretch(SURFOBJ* source, RECTL target, RECTL sourceRect, CLIPOBJ* clip = nullptr) {
    return DrvStretchBlt(surface_, source, nullptr, clip, nullptr, nullptr, nullptr, &target, &sourceRect, nullptr,
                         COLORONCOLOR);
  }
};

TEST_F(PlaneStretchTest, OwnStretchScalesTheSourceInOneTileAndInSeveral) {
  for (bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "rotated" : "upright");
    Open(zdtest::kCl4100, zdtest::LandscapeIf(rotated));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(pdev_->PageRotated != 0, rotated);
    zdtest::LockedBitmap source(kW, kH, BMF_24BPP);
    ASSERT_NE(source.so, nullptr);
    Fill(source);
    const RECTL whole = {0, 0, kW, kH};
    // Downwards, and upwards (the picture upside down).
    for (RECTL target : {RECTL{20, 10, 20 + kW * kScale, 10 + kH * kScale},
                         RECTL{20, 10 + kH * kScale, 20 + kW * kScale, 10}}) {
      SCOPED_TRACE(target.top > target.bottom ? "upwards" : "downwards");
      ClearPlanes(kRows, First());
      ASSERT_TRUE(Stretch(source.so, target, whole));
      ExpectScaled(target);
      if (!rotated) continue;
      // A ScratchBuffer smaller than the turned source (160 bytes) cuts the
      // call into 2 x 2 tiles: the same planes.
      const auto oneTile = Planes(kRows, First());
      GlobalFree(pdev_->ScratchBuffer);
      pdev_->ScratchBuffer = nullptr;
      pdev_->ScratchBufferSize = 0;
      const DWORD division = pdev_->Division;
      pdev_->Division = 64;
      ClearPlanes(kRows, First());
      ASSERT_TRUE(Stretch(source.so, target, whole));
      EXPECT_EQ(pdev_->ScratchBufferSize, 64u);
      EXPECT_TRUE(Planes(kRows, First()) == oneTile);
      pdev_->Division = division;
      // The buffer cannot be had at full size: half of it, and tiles again.
      GlobalFree(pdev_->ScratchBuffer);
      pdev_->ScratchBuffer = nullptr;
      pdev_->ScratchBufferSize = 0;
      ClearPlanes(kRows, First());
      PlatformFailAllocation(1);
      ASSERT_TRUE(Stretch(source.so, target, whole));
      PlatformFailAllocation(0);
      EXPECT_EQ(pdev_->ScratchBufferSize, 80u);
      EXPECT_TRUE(Planes(kRows, First()) == oneTile);
      // A buffer that is large enough is kept.
      BYTE* kept = pdev_->ScratchBuffer;
      const RECTL part = {0, 0, kW / 2, kH};
      ASSERT_TRUE(Stretch(source.so, target, part));
      EXPECT_EQ(pdev_->ScratchBuffer, kept);
    }
    Close();
  }
}

TEST_F(PlaneStretchTest, EmptyClippedAwayAndRefusedCallsReportWhatWasDrawn) {
  Open(zdtest::kCl4100, zdtest::LandscapeIf(true));
  ASSERT_FALSE(HasFatalFailure());
  zdtest::LockedBitmap source(kW, kH, BMF_24BPP);
  ASSERT_NE(source.so, nullptr);
  Fill(source);
  ClearPlanes(kRows, First());
  const auto blank = Planes(kRows, First());
  // Zero extents draw nothing and are not failures (no division by zero).
  struct Case {
    const char* name;
    RECTL target, source;
  } empty[] = {
      {"no target width", {20, 10, 20, 40}, {0, 0, kW, kH}},
      {"no target height", {20, 10, 60, 10}, {0, 0, kW, kH}},
      {"no source width", {20, 10, 60, 40}, {3, 0, 3, kH}},
      {"no source height", {20, 10, 60, 40}, {0, 2, kW, 2}},
  };
  for (Case c : empty) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Stretch(source.so, c.target, c.source));
    // Also when the Division limit would cut it into tiles.
    EXPECT_TRUE(DrvStretchBltROP(surface_, source.so, nullptr, nullptr, nullptr, nullptr, nullptr, &c.target,
                                 &c.source, nullptr, COLORONCOLOR, nullptr, 0xCCCC));
  }
  EXPECT_TRUE(Planes(kRows, First()) == blank);
  // A tile that lies wholly outside the page or the clip has nothing to
  // draw: TRUE.
  const RECTL whole = {0, 0, kW, kH};
  EXPECT_TRUE(Stretch(source.so, RECTL{-200, -100, -200 + kW * kScale, -100 + kH * kScale}, whole));
  const RECTL corner = {0, 0, 5, 5};
  CLIPOBJ* clip = platform::CreateClipObj(&corner, 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(Stretch(source.so, RECTL{20, 10, 20 + kW * kScale, 10 + kH * kScale}, whole, clip));
  platform::DeleteClipObj(clip);
  EXPECT_TRUE(Planes(kRows, First()) == blank);
  // A source the source blit refuses: FALSE in one tile, and FALSE in
  // several (every tile refused), nothing drawn.
  SURFOBJ unknown = *source.so;
  unknown.iBitmapFormat = BMF_JPEG;
  const RECTL target = {20, 10, 20 + kW * kScale, 10 + kH * kScale};
  EXPECT_FALSE(Stretch(&unknown, target, whole));
  GlobalFree(pdev_->ScratchBuffer);
  pdev_->ScratchBuffer = nullptr;
  pdev_->ScratchBufferSize = 0;
  pdev_->Division = 64;
  EXPECT_FALSE(Stretch(&unknown, target, whole));
  EXPECT_TRUE(Planes(kRows, First()) == blank);
  Close();
}

}  // namespace
