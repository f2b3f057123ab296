// DrvStrokePath in both modes: in PlaneMode the own one-pixel stroke (the
// path walk across batches and closed figures, the rounding of 28.4 points,
// the black, white and no-op mixes, clipping to a rectangle and to a complex
// region, the extra lines of line doubling and thickening, cosmetic styles,
// the result when a segment fails) and in BandingMode the engine's stroke on
// the band.
#include <gtest/gtest.h>

#include <vector>

#include "render/planes/plane_stroke.h"
#include "tests/render/plane_device.h"

namespace {

TEST(StrokeTest, PointsRoundToTheNearestPixelHalvesUp) {
  struct Case {
    FIX v;
    LONG pixel;
  } cases[] = {{0, 0}, {7, 0}, {8, 1}, {16, 1}, {23, 1}, {24, 2}, {-7, 0}, {-8, 0}, {-9, -1}, {-24, -1}, {-25, -2}};
  for (const Case& c : cases) EXPECT_EQ(RoundFix(c.v), c.pixel) << c.v;
}

class PlaneStrokeTest : public zdtest::PlaneDevice {
 protected:
  // Every line of these tests lies in the first rows of the planes.
  static constexpr size_t kRows = 256;
  struct Pt {
    LONG x, y;
  };
  // Strokes the polyline (drawing pixels; a closed figure when `close`),
  // handed out `batch` points at a time.
  BOOL Stroke(const std::vector<Pt>& points, bool close, BRUSHOBJ* brush, MIX mix = 0x0D0D, ULONG batch = 64,
              CLIPOBJ* clip = nullptr, LINEATTRS* la = nullptr) {
    std::vector<POINTFIX> fix;
    std::vector<BYTE> types;
    for (const Pt& p : points) {
      fix.push_back(POINTFIX{p.x * 16, p.y * 16});
      types.push_back(types.empty() ? PT_MOVETO : PT_LINETO);
    }
    if (close) types.back() |= PT_CLOSEFIGURE;
    return StrokeFix(fix, types, brush, mix, batch, clip, la);
  }
  BOOL StrokeFix(const std::vector<POINTFIX>& fix, const std::vector<BYTE>& types, BRUSHOBJ* brush, MIX mix,
                 ULONG batch = 64, CLIPOBJ* clip = nullptr, LINEATTRS* la = nullptr) {
    PATHOBJ* path = platform::CreatePathObj(fix.data(), types.data(), ULONG(fix.size()), batch);
    EXPECT_NE(path, nullptr);
    LINEATTRS cosmetic{};
    cosmetic.elWidth.l = 1;
    POINTL origin = {0, 0};
    XFORMOBJ xo{};
    const BOOL result = DrvStrokePath(surface_, path, clip, &xo, brush, &origin, la ? la : &cosmetic, mix);
    platform::DeletePathObj(path);
    return result;
  }
  // Whether drawing pixel (x, y) has ink on the black plane.
  bool Black(LONG x, LONG y) const {
    const POINTL d = Device(x, y);
    return Pixel(kPlaneBlack, d.x, d.y) != 0;
  }
  // The drawing columns of row y in [x0, x1) that have ink.
  std::vector<LONG> InkedColumns(LONG y, LONG x0, LONG x1) const {
    std::vector<LONG> out;
    for (LONG x = x0; x < x1; ++x)
      if (Black(x, y)) out.push_back(x);
    return out;
  }
  static std::vector<LONG> Range(LONG a, LONG b) {  // a .. b inclusive
    std::vector<LONG> out;
    for (LONG x = a; x <= b; ++x) out.push_back(x);
    return out;
  }
};

TEST_F(PlaneStrokeTest, PathWalkDrawsEverySegmentAcrossBatchesAndClosesFigures) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  BRUSHOBJ* black = platform::CreateSolidBrushObj(0x000000);
  ClearPlanes(kRows);
  const auto blank = Planes(kRows);
  // A closed figure: two lines and the closing segment from its first point.
  ASSERT_TRUE(Stroke({{10, 10}, {40, 10}, {40, 30}}, true, black));
  const auto whole = Planes(kRows);
  EXPECT_EQ(InkedColumns(10, 0, 60), Range(10, 40));  // both ends of a horizontal line
  for (LONG y = 10; y < 30; ++y) EXPECT_TRUE(Black(40, y)) << y;
  EXPECT_TRUE(Black(25, 20));  // on the closing segment (10,10)..(40,30)
  // One point a batch: the figure goes on from batch to batch.
  ClearPlanes(kRows);
  ASSERT_TRUE(Stroke({{10, 10}, {40, 10}, {40, 30}}, true, black, 0x0D0D, 1));
  EXPECT_TRUE(Planes(kRows) == whole);
  // The same three segments drawn one by one.
  ClearPlanes(kRows);
  ASSERT_TRUE(Stroke({{10, 10}, {40, 10}}, false, black));
  ASSERT_TRUE(Stroke({{40, 10}, {40, 30}}, false, black));
  ASSERT_TRUE(Stroke({{10, 10}, {40, 30}}, false, black));
  EXPECT_TRUE(Planes(kRows) == whole);
  // A path of one point, also closed, and a segment whose ends round to the
  // same pixel draw nothing.
  ClearPlanes(kRows);
  EXPECT_TRUE(Stroke({{50, 50}}, true, black));
  EXPECT_TRUE(StrokeFix({{50 * 16, 50 * 16}, {50 * 16 + 7, 50 * 16 + 7}}, {PT_MOVETO, PT_LINETO}, black, 0x0D0D));
  EXPECT_TRUE(Planes(kRows) == blank);
  platform::DeleteBrushObj(black);
}

TEST_F(PlaneStrokeTest, BlackWhiteAndNoOpMixesAndTheBrushKeepsItsColour) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  BRUSHOBJ* black = platform::CreateSolidBrushObj(0x000000);
  BRUSHOBJ* red = platform::CreateSolidBrushObj(0x0000FF);
  const std::vector<Pt> line = {{10, 10}, {60, 25}};
  ClearPlanes(kRows);
  const auto blank = Planes(kRows);
  ASSERT_TRUE(Stroke(line, false, black));
  const auto inBlack = Planes(kRows);
  ClearPlanes(kRows);
  EXPECT_TRUE(Stroke(line, false, red, 0x0B0B));  // R2_NOP
  EXPECT_TRUE(Planes(kRows) == blank);
  EXPECT_TRUE(Stroke(line, false, red, 0x0101));  // R2_BLACK whatever the brush
  EXPECT_TRUE(Planes(kRows) == inBlack);
  EXPECT_EQ(red->iSolidColor, 0x0000FFu);
  EXPECT_TRUE(Stroke(line, false, red, 0x1010));  // R2_WHITE: no ink
  EXPECT_TRUE(Planes(kRows) == blank);
  EXPECT_EQ(red->iSolidColor, 0x0000FFu);
  // Another surface: the engine strokes it, with the mix's colour.
  zdtest::LockedBitmap bitmap(32, 8, BMF_24BPP);
  ASSERT_NE(bitmap.so, nullptr);
  memset(bitmap.so->pvBits, 0xFF, bitmap.so->cjBits);
  std::vector<POINTFIX> fix = {{2 * 16, 3 * 16}, {20 * 16, 3 * 16}};
  std::vector<BYTE> types = {PT_MOVETO, PT_LINETO};
  PATHOBJ* path = platform::CreatePathObj(fix.data(), types.data(), 2);
  LINEATTRS cosmetic{};
  cosmetic.elWidth.l = 1;
  POINTL origin = {0, 0};
  EXPECT_TRUE(PlaneStrokePath(bitmap.so, path, nullptr, nullptr, red, &origin, &cosmetic, 0x0101));
  platform::DeletePathObj(path);
  EXPECT_EQ(bitmap.Row(3)[3 * 10], 0x00);
  EXPECT_EQ(bitmap.Row(3)[3 * 10 + 2], 0x00);
  EXPECT_EQ(bitmap.Row(5)[3 * 10], 0xFF);
  EXPECT_EQ(red->iSolidColor, 0x0000FFu);
  platform::DeleteBrushObj(red);
  platform::DeleteBrushObj(black);
}

TEST_F(PlaneStrokeTest, SegmentsAreClippedToTheRectangleAndToEveryRectangleOfARegion) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  BRUSHOBJ* black = platform::CreateSolidBrushObj(0x000000);
  ClearPlanes(kRows);
  const auto blank = Planes(kRows);
  // x 0 to 20, y 5 to 20: the line meets the left edge above the rectangle
  // and is dropped whole, though it crosses the rectangle's top edge.
  const RECTL rect = {0, 5, 21, 21};
  CLIPOBJ* clip = platform::CreateClipObj(&rect, 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(Stroke({{-10, -10}, {10, 10}}, false, black, 0x0D0D, 64, clip));
  EXPECT_TRUE(Planes(kRows) == blank);
  // A horizontal line across it keeps the columns 0 .. 20 (right edge
  // exclusive).
  EXPECT_TRUE(Stroke({{-5, 12}, {50, 12}}, false, black, 0x0D0D, 64, clip));
  EXPECT_EQ(InkedColumns(12, 0, 60), Range(0, 20));
  platform::DeleteClipObj(clip);
  // A region of two rectangles: only inside them.
  ClearPlanes(kRows);
  const RECTL two[] = {{0, 0, 10, 40}, {20, 0, 30, 40}};
  CLIPOBJ* region = platform::CreateClipObj(two, 2);
  ASSERT_NE(region, nullptr);
  ASSERT_EQ(region->iDComplexity, DC_COMPLEX);
  EXPECT_TRUE(Stroke({{0, 20}, {40, 20}}, false, black, 0x0D0D, 64, region));
  std::vector<LONG> want = Range(0, 9);
  for (LONG x : Range(20, 29)) want.push_back(x);
  EXPECT_EQ(InkedColumns(20, 0, 60), want);
  platform::DeleteClipObj(region);
  platform::DeleteBrushObj(black);
}

TEST_F(PlaneStrokeTest, WideLinesAreLeftToTheCallerAndAFailedSegmentFailsTheStroke) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  ClearPlanes(kRows);
  const auto blank = Planes(kRows);
  BRUSHOBJ* black = platform::CreateSolidBrushObj(0x000000);
  LINEATTRS wide{};
  wide.fl = LA_GEOMETRIC;
  wide.elWidth.e = 6.0f;
  EXPECT_FALSE(Stroke({{10, 10}, {60, 10}}, false, black, 0x0D0D, 64, nullptr, &wide));
  EXPECT_TRUE(Planes(kRows) == blank);
  EXPECT_FALSE(DrvStrokePath(surface_, nullptr, nullptr, nullptr, nullptr, nullptr, &wide, 0x0D0D));  // no brush
  platform::DeleteBrushObj(black);
  // The first segment's brush cannot be built, the second's can: the
  // stroke fails, and the second segment is drawn.
  BRUSHOBJ* green = platform::CreateSolidBrushObj(0x00FF00);
  PlatformFailAllocation(1);
  EXPECT_FALSE(Stroke({{10, 10}, {60, 10}, {60, 40}}, false, green));
  PlatformFailAllocation(0);
  EXPECT_TRUE(Planes(kRows) != blank);
  platform::DeleteBrushObj(green);
}

TEST_F(PlaneStrokeTest, CosmeticStyleDrawsDashesOfOneUnitAThe25thOfAnInch) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  BRUSHOBJ* black = platform::CreateSolidBrushObj(0x000000);
  ClearPlanes(kRows);
  FLOAT_LONG style[2];
  style[0].l = 1;
  style[1].l = 1;
  LINEATTRS la{};
  la.fl = LA_STYLED;
  la.elWidth.l = 1;
  la.cstyle = 2;
  la.pstyle = style;
  ASSERT_TRUE(Stroke({{10, 20}, {400, 20}}, false, black, 0x0D0D, 64, nullptr, &la));
  // One unit is res / 25 pixels of the line: the first dash b pixels, the
  // gap b, the next dash b + 1 (its first pixel is not counted), the gap b.
  ASSERT_NE(RasterLineMode(pdev_), LineMode::Doubled300);
  const LONG b = pdev_->Resolution / 25;
  std::vector<LONG> want = Range(10, 10 + b - 1);
  for (LONG x : Range(10 + 2 * b, 10 + 3 * b)) want.push_back(x);
  for (LONG x : Range(10 + 4 * b + 1, 10 + 5 * b)) want.push_back(x);
  EXPECT_EQ(InkedColumns(20, 0, 10 + 5 * b + 1), want);
  platform::DeleteBrushObj(black);
}

TEST_F(PlaneStrokeTest, DoubledLinesAndThickeningMoveBelowTheFirstRows) {
  // 600 dpi with every line doubled, lines thickened.
  Open(zdtest::kCl4100, [](DEVMODEW&, PrivateDevMode& p) { p.DetailFlags |= DETAIL_ADJ_LINE; });
  ASSERT_FALSE(HasFatalFailure());
  if (RasterLineMode(pdev_) != LineMode::Doubled600) {
    pdev_->Resolution = 600;
    pdev_->RasterModeFlags |= kRasterDoubledLines;
  }
  BRUSHOBJ* black = platform::CreateSolidBrushObj(0x000000);
  const RECTL plane = {0, 0, 64, 16};
  struct Case {
    LONG row;
    bool thicken;
    std::vector<LONG> rows;
  } cases[] = {
      {0, false, {0, 1}},           // the doubling line goes below row 0
      {5, false, {4, 5}},           // else above
      {1, true, {0, 1, 3, 4}},      // k = 1 above, k = 2 and 3 below
      {2, true, {0, 1, 2, 5}},      // k = 3 below
      {8, true, {5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    if (c.thicken)
      pdev_->DevMode.Private.DetailFlags |= DETAIL_ADJ_LINE;
    else
      pdev_->DevMode.Private.DetailFlags &= static_cast<WORD>(~DETAIL_ADJ_LINE);
    ClearPlanes(kRows);
    LineStyleState state{};
    EXPECT_TRUE(StrokeSegment(pdev_, surface_, black, &plane, POINTL{10, c.row}, POINTL{30, c.row}, nullptr, &state,
                              0x0D0D));
    std::vector<LONG> rows;
    for (LONG y = 0; y < 16; ++y)
      if (Pixel(kPlaneBlack, 20, y)) rows.push_back(y);
    EXPECT_EQ(rows, c.rows);
  }
  platform::DeleteBrushObj(black);
}

TEST_F(PlaneStrokeTest, BandingModeStrokesOnTheBandWithTheEngine) {
  Open(zdtest::kCl4100, nullptr, true);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(pdev_->BandBits, nullptr);
  memset(pdev_->BandBits, 0xFF, size_t(pdev_->BandBitmapWidth) * pdev_->BandBitmapHeight * 3);
  BRUSHOBJ* black = platform::CreateSolidBrushObj(0x000000);
  auto band = [&](LONG x, LONG y) { return pdev_->BandBits[(size_t(y) * pdev_->BandBitmapWidth + x) * 3]; };
  EXPECT_TRUE(Stroke({{5, 3}, {40, 3}}, false, black));
  EXPECT_EQ(band(20, 3), 0x00);
  EXPECT_EQ(band(20, 6), 0xFF);
  // The engine draws wide lines itself.
  LINEATTRS wide{};
  wide.fl = LA_GEOMETRIC;
  wide.elWidth.e = 6.0f;
  EXPECT_TRUE(Stroke({{5, 20}, {40, 20}}, false, black, 0x0D0D, 64, nullptr, &wide));
  EXPECT_EQ(band(20, 18), 0x00);
  EXPECT_EQ(band(20, 22), 0x00);
  platform::DeleteBrushObj(black);
}

}  // namespace
