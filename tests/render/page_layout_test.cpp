// Page layout: the binding margin and page offsets, the N-up cell order and
// turn codes, the page turn and the manual two-sided side, the mapping of
// rectangles into device space, the frame dashes and frames, and the white
// fill of the band bitmap.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "render/page_layout.h"
#include "render/render_pdev.h"

namespace {

// Gives a one-sided portrait pdev with a 1 x 1 grid and both signatures stamped; a test then sets
// just the fields its case is about. Fields not set here keep what RenderPdev() starts them with.
std::unique_ptr<RenderPdev> NewPdev(SHORT resolution = 600, WORD flags = 0) {
  std::unique_ptr<RenderPdev> pdev(new RenderPdev());
  pdev->Signature = kRenderPdevSignature;
  pdev->Signature2 = kRenderPdevSignature;
  pdev->Resolution = resolution;
  pdev->RasterModeFlags = flags;
  pdev->DevMode.Public.dmOrientation = 1;
  pdev->DevMode.Public.dmDuplex = 1;
  pdev->DevMode.Private.NupRows = 1;
  pdev->DevMode.Private.NupColumns = 1;
  return pdev;
}

// Keeps just the turn bits, since PageTurn carries other bits too. A page counts as turned when
// both are set: 3 is turned, 1 or 2 is not.
WORD TurnBits(const RenderPdev& pdev) { return pdev.DevMode.Private.PageTurn & kPageTurnBits; }

// ---------------------------------------------------------- device mapping

struct MapCase {
  const char* name;
  SHORT resolution;
  WORD flags;
  LONG rotated;
  bool turned;
  bool nup;
  // The cell origin is added after the rectangle has been turned and clamped, but before any
  // doubling.
  LONG originX, originY;
  RECTL in;
  // Results of the two mappings for the same input. Clamping raises a left or top that went
  // negative by subtraction from the page size; a negative coordinate that was merely passed
  // through stays, as in UprightNegativeKept.
  RECTL clamped;
  RECTL unclamped;
};
// GoogleTest finds PrintTo by argument type and uses it in messages, so a failing case shows its
// name instead of a dump of the struct's bytes.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class LayoutMapRectTest : public ::testing::TestWithParam<MapCase> {};

// Turned shows the sum: left = 100 - 30 + 10 = 80 and right = 100 - 5 + 10 = 105. The input's
// right edge becomes the left one, so the result stays ordered.
TEST_P(LayoutMapRectTest, MapsIntoTheCellWithTheTurnAndTheLineDoubling) {
  const MapCase& c = GetParam();
  auto pdev = NewPdev(c.resolution, c.flags);
  // The page is 100 across and 200 down; an N-up cell is 400 / 2 by 600 / 3.
  pdev->PageWidth = 100;
  pdev->PageHeight = 200;
  pdev->PrintWidthDots = 400;
  pdev->PrintLengthDots = 600;
  // NupRows divides the width and NupColumns the length: 400 / 2 and 600 / 3 give a 200 x 200
  // cell, which takes the place of the page size in the turn.
  if (c.nup) {
    pdev->NupFlags = kNupOn | kNupUneven;
    pdev->DevMode.Private.NupRows = 2;
    pdev->DevMode.Private.NupColumns = 3;
  }
  pdev->PageRotated = c.rotated;
  pdev->DevMode.Private.PageTurn = c.turned ? 0x3 : 0x1;  // one bit alone is no turn
  pdev->CellOriginX = c.originX;
  pdev->CellOriginY = c.originY;
  // RECTL is a plain C struct without operator==, so the four edges are compared one by one.
  auto same = [](const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  auto show = [](const RECTL& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
  };
  // The mappings rewrite the rectangle in place, so each call gets its own copy of the input.
  RECTL a = c.in;
  MapRectToDevice(pdev.get(), &a);
  EXPECT_TRUE(same(a, c.clamped)) << show(a);
  RECTL b = c.in;
  MapRectToDeviceUnclamped(pdev.get(), &b);
  EXPECT_TRUE(same(b, c.unclamped)) << show(b);
}

// In the fed-rotated cases the axes swap: {5, 6, 30, 40} gives left 6 and top 100 - 30 = 70.
// Doubling comes last and includes the origin: Doubled600TurnedAfterTheOrigin has top 200 - 210 =
// -10, clamped to 0, then (0 + 20) * 2 = 40, against (-10 + 20) * 2 = 20 unclamped. The last two
// cases pair a doubling flag with a resolution at which it has no effect.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutMapRectTest,
    ::testing::Values(
        MapCase{"Upright", 600, 0, 0, false, false, 10, 20, {5, 6, 30, 40}, {15, 26, 40, 60}, {15, 26, 40, 60}},
        MapCase{"UprightNegativeKept", 600, 0, 0, false, false, 0, 0, {-5, -6, 30, 40}, {-5, -6, 30, 40},
                {-5, -6, 30, 40}},
        MapCase{"Turned", 600, 0, 0, true, false, 10, 20, {5, 6, 30, 40}, {80, 180, 105, 214}, {80, 180, 105, 214}},
        MapCase{"TurnedPastTheEdges", 600, 0, 0, true, false, 0, 0, {-10, -5, 120, 210}, {0, 0, 110, 205},
                {-20, -10, 110, 205}},
        MapCase{"FedRotated", 600, 0, 1, false, false, 0, 0, {5, 6, 30, 40}, {6, 70, 40, 95}, {6, 70, 40, 95}},
        MapCase{"FedRotatedPastTheRight", 600, 0, 1, false, false, 0, 0, {-5, 2, 120, 50}, {2, 0, 50, 105},
                {2, -20, 50, 105}},
        MapCase{"FedRotatedAndTurned", 600, 0, 1, true, false, 0, 0, {5, 6, 30, 40}, {160, 5, 194, 30},
                {160, 5, 194, 30}},
        MapCase{"FedRotatedAndTurnedPastTheBottom", 600, 0, 1, true, false, 0, 0, {-5, 3, 20, 230},
                {0, -5, 197, 20}, {-30, -5, 197, 20}},
        MapCase{"NupCellTurned", 600, 0, 0, true, true, 200, 0, {5, 6, 30, 40}, {370, 160, 395, 194},
                {370, 160, 395, 194}},
        MapCase{"NupCellFedRotated", 600, 0, 1, false, true, 0, 0, {5, 6, 30, 40}, {6, 170, 40, 195},
                {6, 170, 40, 195}},
        MapCase{"Doubled600TopAndBottomOnly", 600, kRasterDoubledLines, 0, false, false, 10, 20, {5, 6, 30, 40},
                {15, 52, 40, 120}, {15, 52, 40, 120}},
        MapCase{"Doubled600TurnedAfterTheOrigin", 600, kRasterDoubledLines, 0, true, false, 10, 20,
                {-10, -5, 120, 210}, {10, 40, 120, 450}, {-10, 20, 120, 450}},
        MapCase{"Doubled300AllFour", 300, kRasterDoubled300, 0, false, false, 10, 20, {5, 6, 30, 40},
                {30, 52, 80, 120}, {30, 52, 80, 120}},
        MapCase{"Doubled300FedRotatedAndTurned", 300, kRasterDoubled300, 1, true, false, 1, 2, {-5, 3, 20, 230},
                {2, -6, 396, 44}, {-58, -6, 396, 44}},
        MapCase{"DoubledLinesFlagAt300IsNotDoubled", 300, kRasterDoubledLines, 0, false, false, 0, 0,
                {5, 6, 30, 40}, {5, 6, 30, 40}, {5, 6, 30, 40}},
        MapCase{"Doubled300FlagAt1200IsNotDoubled", 1200, kRasterDoubled300, 0, false, false, 0, 0,
                {5, 6, 30, 40}, {5, 6, 30, 40}, {5, 6, 30, 40}}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// One pdev is changed step by step, so an expectation builds on the settings before it. The two
// inputs are independent: turn bits of 3 and a nonzero PageRotated give the four kinds between
// them.
TEST(LayoutRotationKindTest, FollowsTheTurnAndTheQuarterTurn) {
  auto pdev = NewPdev();
  EXPECT_EQ(GetRotationKind(pdev.get()), kRotationNone);
  pdev->DevMode.Private.PageTurn = 0x2;
  EXPECT_EQ(GetRotationKind(pdev.get()), kRotationNone);
  pdev->DevMode.Private.PageTurn = 0x3;
  EXPECT_EQ(GetRotationKind(pdev.get()), kRotationTurned);
  pdev->PageRotated = 1;
  EXPECT_EQ(GetRotationKind(pdev.get()), kRotationTurnedAcross);
  pdev->DevMode.Private.PageTurn = 0;
  EXPECT_EQ(GetRotationKind(pdev.get()), kRotationAcross);
}

// ------------------------------------------------------------ binding margin

struct MarginCase {
  const char* name;
  // The low digit is the binding edge and 0x10 switches the margin on. With 0x03 the edge 3 is
  // still stored, but the margin is 0.
  SHORT bandArea;
  SHORT bandWidth;
  SHORT resolution;
  LONG layoutMode;
  SHORT duplex;
  // With 1, a two-sided job binds at the opposite edge: 1 and 3 change places, as do 2 and 4. In a
  // one-sided job it has no effect.
  SHORT bindingFlags;
  SHORT margin;
  DWORD edge;
};
void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class LayoutBindingMarginTest : public ::testing::TestWithParam<MarginCase> {};

TEST_P(LayoutBindingMarginTest, GivesTheMarginAndSetsTheEdge) {
  const MarginCase& c = GetParam();
  auto pdev = NewPdev(c.resolution);
  pdev->DevMode.Private.BandArea = c.bandArea;
  pdev->DevMode.Private.BandWidth = c.bandWidth;
  pdev->DevMode.Private.LayoutMode = c.layoutMode;
  pdev->DevMode.Private.BindingFlags = c.bindingFlags;
  pdev->DevMode.Public.dmDuplex = c.duplex;
  // 99 is an edge no case expects, so a call that left BindingEdge untouched would fail, even
  // where the answer is 0.
  pdev->BindingEdge = 99;
  EXPECT_EQ(GetBindingMargin(pdev.get()), c.margin);
  EXPECT_EQ(pdev->BindingEdge, c.edge);
}

// A width of 100 gives 236 dots at 600 dpi and half that, 118, at 300; a booklet doubles the
// result to 472. Edge 5 is stored as 0 while the margin stays, as EdgeAbove4IsNone has it. The
// duplex values 2 and 3 both count as two-sided.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutBindingMarginTest,
    ::testing::Values(MarginCase{"On600", 0x11, 100, 600, 0, 1, 0, 236, 1},
                      MarginCase{"On300", 0x12, 100, 300, 0, 1, 0, 118, 2},
                      MarginCase{"BookletDoubles", 0x11, 100, 600, 1, 1, 0, 472, 1},
                      MarginCase{"OffKeepsTheEdge", 0x03, 100, 600, 0, 1, 0, 0, 3},
                      MarginCase{"EdgeAbove4IsNone", 0x15, 100, 600, 0, 1, 0, 236, 0},
                      MarginCase{"EdgeZero", 0x10, 100, 600, 0, 1, 0, 236, 0},
                      MarginCase{"TwoSidedOppositeEdge1To3", 0x11, 100, 600, 0, 2, 1, 236, 3},
                      MarginCase{"TwoSidedOppositeEdge2To4", 0x12, 100, 600, 0, 3, 1, 236, 4},
                      MarginCase{"TwoSidedOppositeEdge3To1", 0x13, 100, 600, 0, 2, 1, 236, 1},
                      MarginCase{"TwoSidedOppositeEdge4To2", 0x14, 100, 600, 0, 2, 1, 236, 2},
                      MarginCase{"SimplexKeepsTheEdge", 0x14, 100, 600, 0, 1, 1, 236, 4},
                      MarginCase{"TwoSidedWithoutTheFlagKeepsTheEdge", 0x14, 100, 600, 0, 2, 0, 236, 4}),
    [](const ::testing::TestParamInfo<MarginCase>& info) { return std::string(info.param.name); });

struct OffsetCase {
  const char* name;
  DWORD edge;
  SHORT duplex;
  LONG layoutMode;
  // Page number from 1; in a two-sided job its parity tells the front from the back of a sheet.
  DWORD page;
  LONG x, y;
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class LayoutPageOffsetsTest : public ::testing::TestWithParam<OffsetCase> {};

// The margin 50 and the shift 7 differ, so an offset on the wrong axis would show. On one side of
// the paper, edge 1 puts the margin in x and edge 2 in y, while edges 3 and 4 leave 0 on that
// axis.
TEST_P(LayoutPageOffsetsTest, PlacesThePageByEdgeAndParity) {
  const OffsetCase& c = GetParam();
  auto pdev = NewPdev();
  pdev->BindingMargin = 50;
  pdev->BindingShift = 7;
  pdev->BindingEdge = c.edge;
  pdev->DevMode.Public.dmDuplex = c.duplex;
  pdev->DevMode.Private.LayoutMode = c.layoutMode;
  EXPECT_TRUE(SetPageOffsets(pdev.get(), c.page));
  EXPECT_EQ(pdev->PageOffsetX, c.x);
  EXPECT_EQ(pdev->PageOffsetY, c.y);
}

// Two-sided jobs treat edges 2 and 4 by parity: edge 2 gives y = 50 on pages 1 and 3 but 0 on page
// 2, and edge 4 gives 0 on page 1 and 50 on page 2. Edges 1 and 3 give page 2 the same offsets as
// a one-sided page. A booklet gets (7, 50) even with edge 3.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutPageOffsetsTest,
                         ::testing::Values(OffsetCase{"SimplexEdge1", 1, 1, 0, 1, 50, 7},
                                           OffsetCase{"SimplexEdge2", 2, 1, 0, 2, 7, 50},
                                           OffsetCase{"SimplexEdge3", 3, 1, 0, 1, 0, 7},
                                           OffsetCase{"SimplexEdge4", 4, 1, 0, 1, 7, 0},
                                           OffsetCase{"SimplexNoEdge", 0, 1, 0, 1, 0, 0},
                                           OffsetCase{"TwoSidedEdge1Page2", 1, 2, 0, 2, 50, 7},
                                           OffsetCase{"TwoSidedEdge2Page1", 2, 2, 0, 1, 7, 50},
                                           OffsetCase{"TwoSidedEdge2Page2", 2, 2, 0, 2, 7, 0},
                                           OffsetCase{"TwoSidedEdge2Page3", 2, 2, 0, 3, 7, 50},
                                           OffsetCase{"TwoSidedEdge3", 3, 3, 0, 2, 0, 7},
                                           OffsetCase{"TwoSidedEdge4Page1", 4, 2, 0, 1, 7, 0},
                                           OffsetCase{"TwoSidedEdge4Page2", 4, 2, 0, 2, 7, 50},
                                           OffsetCase{"TwoSidedNoEdge", 0, 2, 0, 2, 0, 0},
                                           OffsetCase{"BookletAnyEdge", 3, 2, 1, 2, 7, 50}),
                         [](const ::testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

// The first call, with SheetPageCount 0, stores edge 2 for the sheet. The second finds a count of
// 1 and puts the stored edge back over the changed one, so the offsets are again those of edge 2.
TEST(LayoutPageOffsetsTest, EveryPageOfASheetIsBoundLikeItsFirst) {
  auto pdev = NewPdev();
  pdev->NupFlags = kNupOn;
  pdev->BindingMargin = 50;
  pdev->BindingShift = 7;
  pdev->BindingEdge = 2;
  pdev->SheetPageCount = 0;
  SetPageOffsets(pdev.get(), 1);
  EXPECT_EQ(pdev->SheetBindingEdge, 2u);
  pdev->BindingEdge = 1;
  pdev->SheetPageCount = 1;
  SetPageOffsets(pdev.get(), 2);
  EXPECT_EQ(pdev->BindingEdge, 2u);
  EXPECT_EQ(pdev->PageOffsetX, 7);
  EXPECT_EQ(pdev->PageOffsetY, 50);
}

// ------------------------------------------------------------ N-up order codes

struct OrderCase {
  const char* name;
  bool landscape;  // NupFlags value 4
  LONG rows, columns;
  // Two keys in one value: the low word serves a portrait sheet, the high word a landscape one.
  // 0x20001 is thus key 1 in portrait and key 2 in landscape.
  DWORD order;
  bool turned;
  // Codes for the front and the back of the sheet. A turned page swaps them: PortraitKey1Square
  // has 1 and 48, PortraitKey1SquareTurned 48 and 1.
  DWORD code, back;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class LayoutNupOrderCodeTest : public ::testing::TestWithParam<OrderCase> {};

// The first call works out both codes and stores them; the two later calls merely choose between
// the stored pair by side and binding.
TEST_P(LayoutNupOrderCodeTest, GivesTheFrontAndBackCodes) {
  const OrderCase& c = GetParam();
  auto pdev = NewPdev();
  pdev->NupFlags = kNupOn | (c.rows != c.columns ? kNupUneven : 0) | (c.landscape ? kNupFirstLandscape : 0);
  pdev->DevMode.Private.NupRows = c.rows;
  pdev->DevMode.Private.NupColumns = c.columns;
  pdev->DevMode.Private.NupOrder = c.order;
  pdev->DevMode.Private.PageTurn = c.turned ? 3 : 0;
  EXPECT_EQ(GetNupOrderCode(pdev.get()), c.code);
  EXPECT_EQ(pdev->NupOrderCode, c.code);
  EXPECT_EQ(pdev->NupOrderCodeBack, c.back);
  // The back side of a long-edge two-sided job takes the other code.
  pdev->DuplexSide = kDuplexSideBack;
  pdev->DevMode.Public.dmDuplex = 2;
  EXPECT_EQ(GetNupOrderCode(pdev.get()), c.back);
  // Duplex 3 binds at the short edge, and there the back keeps the front's code.
  pdev->DevMode.Public.dmDuplex = 3;
  EXPECT_EQ(GetNupOrderCode(pdev.get()), c.code);
}

// The same key gives different codes for square and uneven grids: portrait key 1 is 1 on a 2 x 2
// sheet and 0x200000 on a 2 x 1 sheet. An unlisted key such as 3 is passed through as the front
// code, with 0 for the back.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutNupOrderCodeTest,
    ::testing::Values(OrderCase{"PortraitKey1Square", false, 2, 2, 0x00010001, false, 1, 48},
                      OrderCase{"PortraitKey1SquareTurned", false, 2, 2, 1, true, 48, 1},
                      OrderCase{"PortraitKey1Uneven", false, 2, 1, 1, false, 0x200000, 0x80000},
                      OrderCase{"PortraitKey1UnevenTurned", false, 2, 1, 1, true, 0x80000, 0x200000},
                      OrderCase{"PortraitKey2Uneven", false, 1, 2, 2, false, 0x100000, 0x40000},
                      OrderCase{"PortraitKey4Uneven", false, 2, 3, 4, false, 0x20000, 0x400000},
                      OrderCase{"PortraitKey8Uneven", false, 2, 3, 8, false, 0x10000, 0x300000},
                      OrderCase{"PortraitKey2Square", false, 3, 3, 2, false, 2, 64},
                      OrderCase{"PortraitKey4SquareTurned", false, 2, 2, 4, true, 16, 4},
                      OrderCase{"PortraitKey8Square", false, 2, 2, 8, false, 8, 32},
                      OrderCase{"LandscapeKey1Square", true, 2, 2, 0x10001, false, 0x200000, 0x80000},
                      OrderCase{"LandscapeKey2Uneven", true, 2, 1, 0x20001, false, 0x20000, 64},
                      OrderCase{"LandscapeKey2UnevenTurned", true, 2, 1, 0x20001, true, 64, 0x20000},
                      OrderCase{"LandscapeKey8Square", true, 2, 2, 0x80000, true, 0x300000, 0x10000},
                      OrderCase{"UnlistedKey", false, 2, 2, 3, false, 3, 0}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// A code that is already set is returned as it is. Order 4 on a turned page would give 16, yet the
// second call still returns 1, so later changes of order or turn do not reach a sheet whose code
// is set.
TEST(LayoutNupOrderCodeTest, WorkedOutOnlyOnce) {
  auto pdev = NewPdev();
  pdev->NupFlags = kNupOn;
  pdev->DevMode.Private.NupRows = 2;
  pdev->DevMode.Private.NupColumns = 2;
  pdev->DevMode.Private.NupOrder = 1;
  EXPECT_EQ(GetNupOrderCode(pdev.get()), 1u);
  pdev->DevMode.Private.NupOrder = 4;
  pdev->DevMode.Private.PageTurn = 3;
  EXPECT_EQ(GetNupOrderCode(pdev.get()), 1u);
  EXPECT_EQ(pdev->NupOrderCodeBack, 48u);
}

// Cell placement by order code, on a 2 (across) by 3 (down) grid of
// 200 x 200 cells, with the page offset added.
struct PlacementCase {
  const char* name;
  // A listed code is paired with a second one that places the cells the same way: the code shifted
  // left by 16 bits, as with 48 and 0x300000. The unlisted pair, 3 and 0x123, has no such
  // relation.
  DWORD code, twin;
  std::vector<std::pair<LONG, LONG>> cells;  // (column, row) of sheet index 0..5
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class LayoutCellPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// The cells are 400 / 2 by 600 / 3, so 200 dots both ways, and cell (1, 2) must start at 1 * 200 +
// 3 = 203 and 2 * 200 + 5 = 405.
TEST_P(LayoutCellPlacementTest, PlacesEachIndexOfTheSheet) {
  const PlacementCase& c = GetParam();
  for (DWORD code : {c.code, c.twin}) {
    auto pdev = NewPdev();
    pdev->NupFlags = kNupOn | kNupUneven;
    pdev->DevMode.Private.NupRows = 2;
    pdev->DevMode.Private.NupColumns = 3;
    // Keeps this uneven portrait sheet from being turned, so the expected origins need no
    // correction for a turn.
    pdev->DevMode.Private.LandscapeRotate = 1;
    pdev->SheetPixelsX = 400;
    pdev->SheetPixelsY = 600;
    pdev->PageOffsetX = 3;
    pdev->PageOffsetY = 5;
    // A code set beforehand is used as it is, which tests the placement apart from the choice of a
    // code by key.
    pdev->NupOrderCode = code;
    for (DWORD i = 0; i < c.cells.size(); ++i) {
      // The count of pages already on the sheet doubles as the zero-based index of the page being
      // placed.
      pdev->SheetPageCount = i;
      SetCellOrigin(pdev.get());
      EXPECT_EQ(pdev->CellOriginX, c.cells[i].first * 200 + 3) << "code " << code << " index " << i;
      EXPECT_EQ(pdev->CellOriginY, c.cells[i].second * 200 + 5) << "code " << code << " index " << i;
    }
  }
}

// Codes differ in the axis that runs first and in the corner they start from. Code 1 fills a row
// first, so index 2 is (0, 1); code 2 fills a column first, so index 2 is (0, 2). Codes 4 and 8
// start at the top right, 16 and 32 at the bottom left, 48 and 64 at the bottom right.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutCellPlacementTest,
    ::testing::Values(PlacementCase{"Code1", 1, 0x10000, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}},
                      PlacementCase{"Code2", 2, 0x20000, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
                      PlacementCase{"Code4", 4, 0x40000, {{1, 0}, {0, 0}, {1, 1}, {0, 1}, {1, 2}, {0, 2}}},
                      PlacementCase{"Code8", 8, 0x80000, {{1, 0}, {1, 1}, {1, 2}, {0, 0}, {0, 1}, {0, 2}}},
                      PlacementCase{"Code16", 16, 0x100000, {{0, 2}, {1, 2}, {0, 1}, {1, 1}, {0, 0}, {1, 0}}},
                      PlacementCase{"Code32", 32, 0x200000, {{0, 2}, {0, 1}, {0, 0}, {1, 2}, {1, 1}, {1, 0}}},
                      PlacementCase{"Code48", 48, 0x300000, {{1, 2}, {0, 2}, {1, 1}, {0, 1}, {1, 0}, {0, 0}}},
                      PlacementCase{"Code64", 64, 0x400000, {{1, 2}, {1, 1}, {1, 0}, {0, 2}, {0, 1}, {0, 0}}},
                      PlacementCase{"UnlistedLikeCode1", 3, 0x123, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST(LayoutCellOriginTest, WithoutNupTheCellIsThePageOffset) {
  auto pdev = NewPdev();
  pdev->PageOffsetX = 11;
  pdev->PageOffsetY = 13;
  pdev->DevMode.Private.PageTurn = 3;
  SetCellOrigin(pdev.get());
  EXPECT_EQ(pdev->CellOriginX, 11);
  EXPECT_EQ(pdev->CellOriginY, 13);
  EXPECT_EQ(TurnBits(*pdev), 3);  // no page turn is set without N-up
}

// Booklet sheets: two pages across (2 x 1 grid) of 1000 x 1400 cells
// holding 900 x 1300 pages.
std::unique_ptr<RenderPdev> BookletPdev(DWORD layoutFlags, bool turned) {
  // A page is 100 dots narrower and shorter than its cell here, the delta that some expected
  // origins subtract. NupOrderCode is left unset, so the first SetCellOrigin works it out from key
  // 1 and later calls on the same pdev reuse it.
  auto pdev = NewPdev();
  pdev->NupFlags = kNupOn | kNupUneven;
  pdev->DevMode.Private.LayoutMode = 1;
  pdev->DevMode.Private.LayoutFlags = layoutFlags;
  pdev->DevMode.Private.NupRows = 2;
  pdev->DevMode.Private.NupColumns = 1;
  pdev->DevMode.Private.NupOrder = 1;
  // A portrait sheet of uneven grid is turned unless LandscapeRotate is set.
  pdev->DevMode.Private.LandscapeRotate = turned ? 0 : 1;
  pdev->SheetPixelsX = 2000;
  pdev->SheetPixelsY = 1400;
  pdev->PageResX = 900;
  pdev->PageResY = 1300;
  pdev->RasterWidthDots = 2100;
  pdev->PageLines = 2800;
  pdev->PageOffsetX = 20;
  pdev->PageOffsetY = 40;
  return pdev;
}

TEST(LayoutCellOriginTest, TwoUpBookletPagesAreCentredInTheirHalves) {
  auto pdev = BookletPdev(0x20, false);
  // P = (2100 - 2 * 920) / 2 = 130, Q = (2800 - 2600 - 40) / 2 = 80, delta 100.
  pdev->SheetPageCount = 0;
  SetCellOrigin(pdev.get());
  EXPECT_EQ(TurnBits(*pdev), 0);
  EXPECT_EQ(pdev->CellOriginX, 140);
  EXPECT_EQ(pdev->CellOriginY, 80);
  pdev->SheetPageCount = 1;
  SetCellOrigin(pdev.get());
  // Gives 1060. Page 0 thus covers 140 to 1040 and page 1 covers 1060 to 1960, which leaves 140
  // free at both ends of the 2100-dot line and a 20-dot gap, equal to PageOffsetX, in the middle.
  EXPECT_EQ(pdev->CellOriginX, 1000 + 130 + 30 - 100);
  EXPECT_EQ(pdev->CellOriginY, 80);
}

// Key 1 on a turned uneven portrait sheet puts index 0 in the right-hand cell. Both origins then
// move back by the 100 dots between cell and page, so y comes to -20: an origin may be negative.
TEST(LayoutCellOriginTest, TurnedBookletPagesMoveBack) {
  auto pdev = BookletPdev(0x20, true);
  pdev->DevMode.Private.PageTurn = 3;  // as the page end left it: the order code is that of a turned page
  pdev->SheetPageCount = 0;
  SetCellOrigin(pdev.get());
  EXPECT_EQ(TurnBits(*pdev), 3);
  EXPECT_EQ(pdev->NupOrderCode, 0x80000u);  // the cells run right to left
  EXPECT_EQ(pdev->CellOriginX, 1000 + 140 - 100);
  EXPECT_EQ(pdev->CellOriginY, 80 - 100);
}

// A gap of 30 is taken as the y origin of page 1; with 10 the pages are centred instead, at 80 for
// page 0 and 20 for page 1. The x origin of page 1 is 1000 + 20 + 580 = 1600.
TEST(LayoutCellOriginTest, SideBySideBookletUsesTheGapOrCentresWhenTheMarginIsWider) {
  auto pdev = BookletPdev(0, false);
  pdev->BookletGap = 30;
  pdev->SheetPageCount = 1;
  SetCellOrigin(pdev.get());
  EXPECT_EQ(pdev->CellOriginX, 1000 + 20 + (2100 - 40 - 900) / 2);
  EXPECT_EQ(pdev->CellOriginY, 30);
  pdev->BookletGap = 10;
  pdev->SheetPageCount = 0;
  SetCellOrigin(pdev.get());
  EXPECT_EQ(pdev->CellOriginY, 80);
  pdev->SheetPageCount = 1;
  SetCellOrigin(pdev.get());
  EXPECT_EQ(pdev->CellOriginY, 80 + 40 - 100);
}

// ------------------------------------------------------------ cell turn code

struct TurnCodeCase {
  const char* name;
  bool landscape;
  LONG rows, columns;
  DWORD order;
  LONG layoutMode;
  // 0x2 switches on the right-to-left rules and 0x20 chooses two pages up. Without 0x2 a booklet
  // falls back to the order key, as the case with 0x20 alone shows.
  DWORD layoutFlags;
  DWORD code;
};
void PrintTo(const TurnCodeCase& c, std::ostream* os) { *os << c.name; }

class LayoutCellTurnCodeTest : public ::testing::TestWithParam<TurnCodeCase> {};

TEST_P(LayoutCellTurnCodeTest, PicksTheSheetsTurnCode) {
  const TurnCodeCase& c = GetParam();
  auto pdev = NewPdev();
  // kNupUneven is not set although some grids are 2 x 1, so the different results for square and
  // uneven sheets must come from the rows and columns themselves.
  pdev->NupFlags = kNupOn | (c.landscape ? kNupFirstLandscape : 0);
  pdev->DevMode.Private.NupRows = c.rows;
  pdev->DevMode.Private.NupColumns = c.columns;
  pdev->DevMode.Private.NupOrder = c.order;
  pdev->DevMode.Private.LayoutMode = c.layoutMode;
  pdev->DevMode.Private.LayoutFlags = c.layoutFlags;
  // No case expects 0xFF, so the cases with code 0 also prove that the field is written.
  pdev->CellTurnCode = 0xFF;
  SetCellTurnCode(pdev.get());
  EXPECT_EQ(pdev->CellTurnCode, c.code);
}

// Outside right-to-left booklets, keys 2 and 4 turn the cells while 1 and 8 do not; the turn is
// 0x10 on a portrait sheet and 1 on a landscape one. In a right-to-left booklet the grid decides
// instead: with two up, a square portrait sheet gives 0x10 and an uneven one 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutCellTurnCodeTest,
    ::testing::Values(TurnCodeCase{"PortraitKey1Square", false, 2, 2, 1, 0, 0, 0},
                      TurnCodeCase{"PortraitKey2Uneven", false, 2, 1, 2, 0, 0, 0x10},
                      TurnCodeCase{"PortraitKey4Square", false, 2, 2, 4, 0, 0, 0x10},
                      TurnCodeCase{"PortraitKey8Uneven", false, 2, 1, 8, 0, 0, 0},
                      TurnCodeCase{"LandscapeKey1Square", true, 2, 2, 0x10001, 0, 0, 0},
                      TurnCodeCase{"LandscapeKey2Uneven", true, 2, 1, 0x20004, 0, 0, 1},
                      TurnCodeCase{"LandscapeKey4Square", true, 2, 2, 0x40000, 0, 0, 1},
                      TurnCodeCase{"LandscapeKey8Uneven", true, 2, 1, 0x80000, 0, 0, 0},
                      TurnCodeCase{"BookletTwoUpPortraitSquare", false, 2, 2, 1, 1, 0x22, 0x10},
                      TurnCodeCase{"BookletTwoUpPortraitUneven", false, 2, 1, 1, 1, 0x22, 0},
                      TurnCodeCase{"BookletRightToLeftSquare", false, 2, 2, 3, 1, 0x2, 0x01},
                      TurnCodeCase{"BookletRightToLeftUneven", false, 2, 1, 1, 1, 0x2, 0x11},
                      TurnCodeCase{"BookletLandscapeTwoUp", true, 2, 2, 0, 1, 0x22, 0x01},
                      TurnCodeCase{"BookletWithoutRightToLeftUsesTheKey", false, 2, 1, 2, 1, 0x20, 0x10},
                      TurnCodeCase{"UnlistedKeyNoTurn", false, 2, 1, 3, 0, 0, 0}),
    [](const ::testing::TestParamInfo<TurnCodeCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ page turn

struct PageTurnCase {
  const char* name;
  bool landscape;
  bool square;
  SHORT landscapeRotate, portDirect;
  SHORT orientation;
  DWORD cellTurnCode;
  bool back;  // long-edge back side
  // Sets page counter 1 of 4 pages fed from source 1, which is still in the first pass of a manual
  // two-sided booklet.
  bool bookletFirstPass;
  WORD turn;
};
void PrintTo(const PageTurnCase& c, std::ostream* os) { *os << c.name; }

class LayoutPageTurnTest : public ::testing::TestWithParam<PageTurnCase> {};

TEST_P(LayoutPageTurnTest, SetsTheTwoTurnBits) {
  const PageTurnCase& c = GetParam();
  auto pdev = NewPdev();
  pdev->NupFlags = kNupOn | (c.landscape ? kNupFirstLandscape : 0);
  pdev->DevMode.Private.NupRows = 2;
  pdev->DevMode.Private.NupColumns = c.square ? 2 : 1;
  pdev->DevMode.Private.LandscapeRotate = c.landscapeRotate;
  pdev->DevMode.Private.PortDirect = c.portDirect;
  pdev->DevMode.Public.dmOrientation = c.orientation;
  pdev->CellTurnCode = c.cellTurnCode;
  // The side counts together with the long-edge setting, so both are set. On such a back the cell
  // turn code is read the other way round.
  if (c.back) {
    pdev->DevMode.Public.dmDuplex = 2;
    pdev->DuplexSide = kDuplexSideBack;
  }
  if (c.bookletFirstPass) {
    pdev->DevMode.Private.LayoutMode = 1;
    pdev->DevMode.Public.dmDefaultSource = 1;
    pdev->DevMode.Private.ManualDuplexPageCount = 4;
    pdev->PageCounter = 1;
  }
  // The turn bits start as the opposite of the expected ones, so a call that did nothing would
  // fail: for turn 0 the field goes in as 0x0107 and must come out as 0x0104.
  pdev->DevMode.Private.PageTurn = 0x0104 | (c.turn ^ 3);  // the other bits stay
  SetPageTurn(pdev.get());
  EXPECT_EQ(pdev->DevMode.Private.PageTurn, 0x0104 | c.turn);
}

// A square portrait sheet is turned with PortDirect 1, an uneven one unless LandscapeRotate is
// set; on a landscape sheet the two settings change places. The cell turn code can then toggle the
// result: 0x01 acts in orientation 1 and 0x10 in orientation 2. On a long-edge back, 0x10 acts in
// orientation 1 as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutPageTurnTest,
    ::testing::Values(PageTurnCase{"PortraitSquare", false, true, 0, 0, 1, 0, false, false, 0},
                      PageTurnCase{"PortraitSquarePortDirect", false, true, 0, 1, 1, 0, false, false, 3},
                      PageTurnCase{"PortraitUneven", false, false, 0, 0, 1, 0, false, false, 3},
                      PageTurnCase{"PortraitUnevenLandscapeRotate", false, false, 1, 0, 1, 0, false, false, 0},
                      PageTurnCase{"LandscapeSquare", true, true, 0, 0, 2, 0, false, false, 3},
                      PageTurnCase{"LandscapeSquareLandscapeRotate", true, true, 1, 0, 2, 0, false, false, 0},
                      PageTurnCase{"LandscapeUnevenPortDirect", true, false, 0, 1, 2, 0, false, false, 3},
                      PageTurnCase{"LandscapeUneven", true, false, 0, 0, 2, 0, false, false, 0},
                      PageTurnCase{"PortraitCellTurn1Toggles", false, true, 0, 0, 1, 0x01, false, false, 3},
                      PageTurnCase{"PortraitCellTurn10Keeps", false, true, 0, 0, 1, 0x10, false, false, 0},
                      PageTurnCase{"Orientation2CellTurn10Toggles", false, true, 0, 0, 2, 0x10, false, false, 3},
                      PageTurnCase{"BackSideFlipsTheCellTurn", false, true, 0, 0, 1, 0x10, true, false, 3},
                      PageTurnCase{"BookletFirstManualPassToggles", false, true, 0, 0, 1, 0, false, true, 3}),
    [](const ::testing::TestParamInfo<PageTurnCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ side and turn

TEST(LayoutSideAndTurnTest, TurnOfThePage) {
  struct Row {
    const char* name;
    DWORD nupFlags;
    LONG columns;
    SHORT orientation, landscapeRotate, portDirect;
    DWORD cellTurn;
    SHORT paperFlags;
    WORD turn;
  };
  // PortDirect counts when it is 1, not when it is 2. A cell turn and turned paper both flip the
  // result, so PortraitFedTurnedPortDirectTurnsBack ends at 0. In the N-up rows kNupFirstLandscape
  // decides, not dmOrientation: NupLandscapeSquare has orientation 1 and still follows the
  // landscape rule to 3.
  const Row rows[] = {
      {"PortraitPlain", 0, 1, 1, 0, 0, 0, 0, 0},
      {"PortraitPortDirect", 0, 1, 1, 0, 1, 0, 0, 3},
      {"PortraitPortDirectNot1", 0, 1, 1, 0, 2, 0, 0, 0},
      {"PortraitFedTurned", 0, 1, 1, 0, 0, 1, 0, 3},
      {"PortraitFedTurnedPortDirectTurnsBack", 0, 1, 1, 0, 1, 1, 0, 0},
      {"LandscapeUnrotated", 0, 1, 2, 0, 0, 0, 0, 3},
      {"LandscapeRotated", 0, 1, 2, 1, 0, 0, 0, 0},
      {"PaperTurnedInverts", 0, 1, 2, 0, 0, 0, PAPER_GEOMETRY_TURNED_180, 0},
      {"NupPortraitSquarePortDirect", kNupOn, 2, 2, 0, 1, 0, 0, 3},
      {"NupPortraitUneven", kNupOn | kNupUneven, 1, 1, 0, 0, 0, 0, 3},
      {"NupLandscapeSquare", kNupOn | kNupFirstLandscape, 2, 1, 0, 0, 0, 0, 3},
      {"NupLandscapeSquareRotated", kNupOn | kNupFirstLandscape, 2, 1, 1, 0, 0, 0, 0},
      {"NupLandscapeUnevenPortDirect", kNupOn | kNupFirstLandscape, 1, 1, 1, 1, 0, 0, 3},
  };
  // A plain loop has no test name for each row, so the row's name goes into the failure message.
  for (const Row& r : rows) {
    auto pdev = NewPdev();
    pdev->NupFlags = r.nupFlags;
    pdev->DevMode.Private.NupRows = 2;
    pdev->DevMode.Private.NupColumns = r.columns;
    pdev->DevMode.Public.dmOrientation = r.orientation;
    pdev->DevMode.Private.LandscapeRotate = r.landscapeRotate;
    pdev->DevMode.Private.PortDirect = r.portDirect;
    pdev->CellTurn = r.cellTurn;
    pdev->DocPaper.Flags = r.paperFlags;
    // Turn bits go in inverted and 0x40 beside them, to show both that the turn is written and
    // that the neighbouring bits survive.
    pdev->DevMode.Private.PageTurn = static_cast<WORD>(0x40 | (r.turn ^ 3));
    // 0x1234 is neither side, so a write to DuplexSide would show.
    pdev->DuplexSide = 0x1234;
    SetSideAndTurn(pdev.get());
    EXPECT_EQ(pdev->DevMode.Private.PageTurn, 0x40 | r.turn) << r.name;
    EXPECT_EQ(pdev->DuplexSide, 0x1234) << r.name;  // not a manual two-sided job
  }
}

struct SideCase {
  const char* name;
  SHORT source;
  SHORT duplex;
  LONG layoutMode;
  LONG pages;
  // With 1, the page at counter 0 is a front by itself. For source 1 the usual order then starts
  // one page later: BBBFFF becomes FBBBFF.
  DWORD guidance;
  // Side and turn of PageCounter 0, 1, 2, ...: 'F' front, 'B' back, 'b' back
  // turned, '-' unchanged.
  const char* sides;
};
void PrintTo(const SideCase& c, std::ostream* os) { *os << c.name; }

class LayoutManualDuplexTest : public ::testing::TestWithParam<SideCase> {};

// A page counter gets a pdev of its own, so the side must follow from PageCounter and the settings
// alone, not from an earlier call. The length of the sides string sets how many counters are
// tried.
TEST_P(LayoutManualDuplexTest, GivesEachPageItsSide) {
  const SideCase& c = GetParam();
  for (DWORD page = 0; c.sides[page]; ++page) {
    auto pdev = NewPdev();
    pdev->DevMode.Private.DuplexActive = 1;
    pdev->DevMode.Public.dmDefaultSource = c.source;
    pdev->DevMode.Public.dmDuplex = c.duplex;
    pdev->DevMode.Private.LayoutMode = c.layoutMode;
    pdev->DevMode.Private.ManualDuplexPageCount = c.pages;
    pdev->DevMode.Private.GuidanceFlags = c.guidance;
    pdev->PageCounter = page;
    // 0x777 is neither side, which lets '-' tell an untouched field from one set to front or back.
    pdev->DuplexSide = 0x777;
    SetSideAndTurn(pdev.get());
    // Stays '?' when the field holds some other value. Neither '?' nor 'f', a turned front, occurs
    // in the table, so both lead to a failure.
    char got = '?';
    if (pdev->DuplexSide == 0x777)
      got = '-';
    else if (pdev->DuplexSide == kDuplexSideFront)
      got = TurnBits(*pdev) ? 'f' : 'F';
    else if (pdev->DuplexSide == kDuplexSideBack)
      got = TurnBits(*pdev) ? 'b' : 'B';
    EXPECT_EQ(got, c.sides[page]) << "page counter " << page;
  }
}

// Source 4 alternates back and front; an odd last page has no partner, so counter 4 of 5 pages is
// a front. Source 1 takes the backs first: 6 pages give three backs, then three fronts. Which
// backs are turned depends on the binding: the long-edge ones with source 4, the short-edge ones
// with source 1, except in a booklet.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutManualDuplexTest,
    ::testing::Values(SideCase{"FrontTrayOddCountLastPageIsAFront", 4, 2, 0, 5, 0, "bFbFF"},
                      SideCase{"FrontTrayEvenCount", 4, 2, 0, 4, 0, "bFbF"},
                      SideCase{"FrontTrayShortEdgeNoTurn", 4, 3, 0, 5, 0, "BFBFF"},
                      SideCase{"FrontTrayGuidancePage", 4, 2, 0, 5, 1, "FbFbFb"},
                      SideCase{"Tray1BacksFirst", 1, 2, 0, 6, 0, "BBBFFF"},
                      SideCase{"Tray1ShortEdgeTurnsTheBacks", 1, 3, 0, 6, 0, "bbbFFF"},
                      SideCase{"Tray1BookletNoTurn", 1, 3, 1, 6, 0, "BBBFFF"},
                      SideCase{"Tray1GuidancePage", 1, 2, 0, 6, 1, "FBBBFF"},
                      SideCase{"OtherSourceUnchanged", 7, 2, 0, 6, 0, "---"}),
    [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

// The printer's duplex unit prints both sides: the sheets alternate front
// and back, a cover sheet stands by itself, and a one-sided job or a
// printer without the unit leaves the side alone.
TEST(LayoutAutomaticDuplexTest, FrontsAndBacksAlternate) {
  const struct {
    const char* name;
    DWORD fields;
    SHORT duplex;
    SHORT cover;
    const char* sides;
  } rows[] = {
      {"LongEdge", DM_DUPLEX, 2, 0, "FBFBF"},
      {"ShortEdge", DM_DUPLEX, 3, 0, "FBFB"},
      {"AfterACover", DM_DUPLEX, 2, 1, "FFBFB"},
      {"OneSided", DM_DUPLEX, 1, 0, "---"},
      {"NoDuplexUnit", 0, 2, 0, "---"},
  };
  for (const auto& r : rows) {
    for (DWORD page = 0; r.sides[page]; ++page) {
      auto pdev = NewPdev();
      // DM_DUPLEX in dmFields stands for the printer's duplex unit: the NoDuplexUnit row lacks it
      // and the side is left alone, although dmDuplex is 2.
      pdev->DevMode.Public.dmFields |= r.fields;
      pdev->DevMode.Public.dmDuplex = r.duplex;
      // Source 1 has a page order of its own in a manual job. DuplexActive is not set here, so the
      // sides must alternate all the same.
      pdev->DevMode.Public.dmDefaultSource = 1;
      // A cover takes counter 0 as a front of its own, so counter 1 begins the alternation with a
      // front again: FFBFB.
      pdev->DevMode.Private.CoverPrint = r.cover;
      pdev->PageCounter = page;
      pdev->DuplexSide = 0x777;
      SetSideAndTurn(pdev.get());
      char got = pdev->DuplexSide == 0x777 ? '-'
                 : pdev->DuplexSide == kDuplexSideFront ? 'F'
                 : pdev->DuplexSide == kDuplexSideBack  ? 'B'
                                                        : '?';
      EXPECT_EQ(got, r.sides[page]) << r.name << ", page counter " << page;
    }
  }
}

// ------------------------------------------------------------ cell position

struct PositionCase {
  const char* name;
  DWORD order;
  SHORT orientation;
  LONG rotated;
  // Counts from 1, unlike SheetPageCount; 0 stands for the last cell of the sheet, here the sixth.
  LONG index;
  LONG x, y;
};
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class LayoutCellPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(LayoutCellPositionTest, PlacesTheCell) {
  const PositionCase& c = GetParam();
  auto pdev = NewPdev();
  pdev->DevMode.Private.NupRows = 2;
  pdev->DevMode.Private.NupColumns = 3;
  pdev->DevMode.Private.PagesPerSheet = 6;
  pdev->DevMode.Private.NupOrder = c.order;
  pdev->DevMode.Public.dmOrientation = c.orientation;
  pdev->PageRotated = c.rotated;
  pdev->PageWidth = 10;
  pdev->PageHeight = 20;
  // Both start at -1, which no case expects, so an output that was not written would show.
  LONG x = -1, y = -1;
  GetCellPosition(pdev.get(), c.index, &x, &y);
  EXPECT_EQ(x, c.x);
  EXPECT_EQ(y, c.y);
}

// Cells are 10 x 20 on a grid 2 across and 3 down, so IndexZeroIsTheLastCell gives 1 * 10 and 2 *
// 20. The lowest set bit chooses: 0x0C acts as 4, right to left, and puts index 2 at (0, 0).
// RotatedSwapsTheGrid makes it 3 across and 2 down, so its last cell is at 2 * 10 and 1 * 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutCellPositionTest,
    ::testing::Values(PositionCase{"Order1First", 1, 1, 0, 1, 0, 0}, PositionCase{"Order1Second", 1, 1, 0, 2, 10, 0},
                      PositionCase{"IndexZeroIsTheLastCell", 1, 1, 0, 0, 10, 40},
                      PositionCase{"Order2", 2, 1, 0, 2, 0, 20}, PositionCase{"Order4", 4, 1, 0, 1, 10, 0},
                      PositionCase{"Order8", 8, 1, 0, 2, 10, 20}, PositionCase{"Order16", 16, 1, 0, 1, 0, 40},
                      PositionCase{"Order32", 32, 1, 0, 2, 0, 20}, PositionCase{"Order64", 64, 1, 0, 1, 10, 40},
                      PositionCase{"Order128", 128, 1, 0, 4, 0, 40},
                      PositionCase{"OrderZeroCountsAs1", 0, 1, 0, 2, 10, 0},
                      PositionCase{"LowestBitChooses", 0x0C, 1, 0, 2, 0, 0},
                      PositionCase{"Order256LikeOrder1", 0x100, 1, 0, 2, 10, 0},
                      PositionCase{"LandscapeTakesTheHighWord", 0x00040001, 2, 0, 1, 10, 0},
                      PositionCase{"RotatedSwapsTheGrid", 1, 1, 1, 0, 20, 20}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ page start

TEST(LayoutPlacePageOnSheetTest, KeepsTheFirstPagesOrientationAndEdgeForTheSheet) {
  auto pdev = NewPdev();
  pdev->NupFlags = kNupOn;
  pdev->DevMode.Public.dmOrientation = 2;
  pdev->DevMode.Private.NupRows = 2;
  pdev->DevMode.Private.NupColumns = 2;
  pdev->DevMode.Private.NupOrder = 0x40000;
  pdev->DevMode.Private.BandArea = 0x02;  // edge 2, margin off
  pdev->BindingMargin = 30;               // kept from the enable
  pdev->SheetPixelsX = 200;
  pdev->SheetPixelsY = 300;
  PlacePageOnSheet(pdev.get());
  EXPECT_TRUE(pdev->NupFlags & kNupFirstLandscape);
  EXPECT_EQ(pdev->SheetOrientation, 2u);
  EXPECT_EQ(pdev->CellTurnCode, 1u);
  EXPECT_EQ(pdev->SheetBindingEdge, 2u);
  // BandArea has the margin switched off, yet the 30 stays: placing a page takes the edge from
  // BandArea but leaves the margin alone.
  EXPECT_EQ(pdev->BindingMargin, 30);
  EXPECT_EQ(pdev->PageOffsetY, 30);
  EXPECT_EQ(pdev->SheetPageCount, 1u);
  // The second page of the sheet: a changed edge is not taken.
  pdev->DevMode.Private.BandArea = 0x01;
  pdev->DevMode.Public.dmOrientation = 1;
  pdev->PageCounter = 0;
  PlacePageOnSheet(pdev.get());
  EXPECT_EQ(pdev->BindingEdge, 2u);
  EXPECT_EQ(pdev->SheetOrientation, 2u);
  EXPECT_EQ(pdev->SheetPageCount, 2u);
  // Order code 0x20000 (down first) on the 100 x 150 cells: the second cell.
  EXPECT_EQ(pdev->CellOriginX, 0);
  EXPECT_EQ(pdev->CellOriginY, 150 + 30);
}

// One page per sheet: the offsets and the origin are set, and no sheet
// count is kept (the page end needs none).
TEST(LayoutPlacePageOnSheetTest, SinglePagesAreNotCountedOnASheet) {
  auto pdev = NewPdev();
  pdev->NupFlags = 0;
  pdev->BindingEdge = 2;  // from the enable
  pdev->BindingMargin = 30;
  PlacePageOnSheet(pdev.get());
  EXPECT_EQ(pdev->PageOffsetY, 30);
  EXPECT_EQ(pdev->CellOriginY, 30);
  EXPECT_EQ(pdev->SheetPageCount, 0u);
}

// ------------------------------------------------------------ dashes

// Run lengths of alternating on and off units, starting with on.
std::vector<int> Runs(const std::vector<bool>& on) {
  std::vector<int> runs;
  bool state = true;
  int n = 0;
  for (bool b : on) {
    if (b == state) {
      ++n;
    } else {
      runs.push_back(n);
      state = b;
      n = 1;
    }
  }
  runs.push_back(n);
  return runs;
}

// The 2Bit kinds go through the functions for two-bit pixels, the other two through the one-bit
// functions.
enum class Line { Horizontal, Horizontal2Bit, Vertical, Vertical2Bit };

struct DashCase {
  const char* name;
  SHORT resolution;
  WORD flags;
  SHORT style;
  Line line;
  std::vector<int> runs;  // one period, from position 0
};
void PrintTo(const DashCase& c, std::ostream* os) { *os << c.name; }

class LayoutDashUnitsTest : public ::testing::TestWithParam<DashCase> {};

TEST_P(LayoutDashUnitsTest, DrawsThePeriodOfTheStyle) {
  const DashCase& c = GetParam();
  auto pdev = NewPdev(c.resolution, c.flags);
  pdev->DevMode.Private.PageBorderCopy = c.style;
  int period = 0;
  for (int r : c.runs) period += r;
  // {6, 4} is tried on 16 units and must read back as {6, 4, 6}: the extra run proves that the
  // pattern starts again after one period.
  const int units = period + c.runs[0];  // a period and the start of the next
  std::vector<bool> on;
  if (c.line == Line::Horizontal || c.line == Line::Horizontal2Bit) {
    // Horizontal dashes are counted in whole bytes, so a unit is 8 one-bit or 4 two-bit pixels,
    // and a partly set byte is an error.
    const int perByte = c.line == Line::Horizontal ? 8 : 4;
    std::vector<BYTE> line(units, 0);
    if (c.line == Line::Horizontal)
      DrawHorizontalDashes(pdev.get(), line.data(), units * perByte, 0);
    else
      DrawHorizontalDashes2Bit(pdev.get(), line.data(), units * perByte, 0);
    for (BYTE b : line) {
      EXPECT_TRUE(b == 0 || b == 0xFF);
      on.push_back(b == 0xFF);
    }
  } else {
    // In two-bit raster mode DrawVerticalDashes treats a row as four raster lines and draws on the
    // first two. DrawVerticalDashes2Bit works on single lines, so it needs no bands.
    const bool bands = (c.flags & kRasterTwoBit) && c.line == Line::Vertical;
    // Two bytes a line with the drawing in the second one make byte 0 of a line a guard that must
    // stay 0.
    pdev->BytesPerLine = 2;
    const int linesPerRow = bands ? 4 : 1;
    std::vector<BYTE> plane(static_cast<size_t>(units) * linesPerRow * 2, 0);
    // One pixel in either case: 0x10 is a single bit, 0x0C a pair of bits.
    const BYTE mask = c.line == Line::Vertical ? 0x10 : 0x0C;
    // A phase of one period and a bit starts at the period's start.
    if (c.line == Line::Vertical)
      DrawVerticalDashes(pdev.get(), plane.data() + 1, units, period, mask);
    else
      DrawVerticalDashes2Bit(pdev.get(), plane.data() + 1, units, period, mask);
    for (int n = 0; n < units; ++n) {
      const BYTE* row = &plane[static_cast<size_t>(n) * linesPerRow * 2];
      on.push_back(row[1] == mask);
      EXPECT_TRUE(row[1] == 0 || row[1] == mask);
      EXPECT_EQ(row[0], 0);
      if (bands) {
        EXPECT_EQ(row[3], row[1]);  // the second raster line of the row
        EXPECT_EQ(row[5], 0);
        EXPECT_EQ(row[7], 0);
      }
    }
  }
  std::vector<int> expected = c.runs;
  expected.push_back(c.runs[0]);
  // A solid line has no off runs, so the period and its repeat merge into one: {40} is tried on 80
  // units and reads back as {80}.
  if (c.runs.size() == 1) expected = {units};
  EXPECT_EQ(Runs(on), expected);
}

// Horizontal units are bytes and vertical ones rows, so the same dash is 13 bytes across but 13 *
// 8 = 104 rows down at 600 dpi. Two-bit pixels need twice the bytes, 26. With doubled lines at 600
// dpi the one-bit vertical dash grows to 200 rows, while the two-bit vertical function keeps 104.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutDashUnitsTest,
    ::testing::Values(
        DashCase{"Dashes300", 300, 0, 2, Line::Horizontal, {6, 4}},
        DashCase{"Dots300", 300, 0, 3, Line::Horizontal, {2, 4}},
        DashCase{"Dashes600", 600, 0, 2, Line::Horizontal, {13, 8}},
        DashCase{"DashDot600", 600, 0, 4, Line::Horizontal, {13, 8, 4, 8}},
        DashCase{"DashDotDot600", 600, 0, 5, Line::Horizontal, {13, 8, 4, 8, 4, 8}},
        DashCase{"DashDot1200", 1200, 0, 4, Line::Horizontal, {25, 15, 7, 15}},
        DashCase{"SolidForStyle1", 600, 0, 1, Line::Horizontal, {40}},
        DashCase{"SolidForStyle6", 600, 0, 6, Line::Horizontal, {40}},
        DashCase{"TwoBitDashDot600", 600, 0, 4, Line::Horizontal2Bit, {26, 16, 8, 16}},
        DashCase{"TwoBitDots300", 300, 0, 3, Line::Horizontal2Bit, {4, 8}},
        DashCase{"VerticalDashDot600", 600, 0, 4, Line::Vertical, {104, 64, 32, 64}},
        DashCase{"VerticalDots300", 300, 0, 3, Line::Vertical, {16, 32}},
        DashCase{"VerticalDashDotDot1200", 1200, 0, 5, Line::Vertical, {200, 120, 56, 120, 56, 120}},
        DashCase{"VerticalDoubledLines600", 600, kRasterDoubledLines, 4, Line::Vertical, {200, 120, 64, 120}},
        DashCase{"VerticalDoubled300", 300, kRasterDoubled300, 4, Line::Vertical, {104, 64, 32, 64}},
        DashCase{"VerticalTwoBitBands600", 600, kRasterTwoBit, 2, Line::Vertical, {104, 64}},
        DashCase{"VerticalTwoBitPixelsDoubledLines600", 600, kRasterDoubledLines, 4, Line::Vertical2Bit,
                 {104, 64, 32, 64}}),
    [](const ::testing::TestParamInfo<DashCase>& info) { return std::string(info.param.name); });

// The third argument is a length and the fourth the first pixel, so 20 from 3 ends at pixel 22.
// The end bytes are masked: 0x1F leaves pixels 0 to 2 alone and 0xFE leaves pixel 23 alone.
TEST(LayoutDashesTest, HorizontalLinesAreMaskedToTheirPixels) {
  auto pdev = NewPdev(600);
  pdev->DevMode.Private.PageBorderCopy = 0;
  std::vector<BYTE> line(4, 0);
  DrawHorizontalDashes(pdev.get(), line.data(), 20, 3);  // pixels 3..22
  EXPECT_EQ(line, (std::vector<BYTE>{0x1F, 0xFF, 0xFE, 0x00}));
  std::vector<BYTE> one(2, 0);
  // Start and end fall into the same byte, so both masks must apply to it.
  DrawHorizontalDashes(pdev.get(), one.data(), 2, 5);  // pixels 5..6
  EXPECT_EQ(one, (std::vector<BYTE>{0x06, 0x00}));
  std::vector<BYTE> wide(3, 0);
  // A two-bit pixel takes a quarter of a byte, so the skipped pixel 0 leaves the top two bits
  // clear, 0x3F, and the untouched pixel 7 the bottom two, 0xFC.
  DrawHorizontalDashes2Bit(pdev.get(), wide.data(), 6, 1);  // two-bit pixels 1..6
  EXPECT_EQ(wide, (std::vector<BYTE>{0x3F, 0xFC, 0x00}));
}

// The phase 48 * 7 + 10 is 346, which lies 10 into the period of 48. Six on rows are left of the
// first dot, 32 off rows follow, and the next dot starts at row 38.
TEST(LayoutDashesTest, VerticalPhaseIsTakenModuloThePeriod) {
  auto pdev = NewPdev(300);
  pdev->DevMode.Private.PageBorderCopy = 3;  // on 16 rows, off 32
  pdev->BytesPerLine = 1;
  std::vector<BYTE> plane(48, 0);
  DrawVerticalDashes(pdev.get(), plane.data(), 48, 48 * 7 + 10, 0x01);
  for (int n = 0; n < 48; ++n) EXPECT_EQ(plane[n], (n < 6 || n >= 38) ? 1 : 0) << n;
}

// ------------------------------------------------------------ frames

enum class Frame { OneBit, TwoBit, Doubled };

struct FrameCase {
  const char* name;
  Frame frame;
  SHORT resolution;
  WORD flags;
  // A nonzero rotated swaps width and height: a 10 x 16 page then fills the same 16 x 10 cell as
  // the upright case.
  LONG pageWidth, pageHeight, rotated;
  LONG rows, columns;  // NupRows, NupColumns
  // Nonzero swaps the grid: a sheet of 2 x 1 is then framed as one cell across and two down.
  DWORD cellTurn;
  LONG offX, offY;
  DWORD bytesPerLine;
  LONG pageLines;
  LONG lineFactor;  // plane rows per page line
  // Expected pixels (two-bit pixels for Frame::TwoBit, device pixels else).
  std::vector<LONG> hRows;
  LONG hFrom, hTo;  // horizontal pixel span; Frame::Doubled: device pixels
  std::vector<LONG> vColumns;
  LONG vFrom, vTo;  // raster rows of the vertical lines
  bool bandRows;    // vertical lines set rows 4n and 4n + 1 only
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class LayoutNupFrameTest : public ::testing::TestWithParam<FrameCase> {};

// The expected plane is built pixel by pixel from the case's lists and compared byte by byte with
// the drawn one, so a missing line and a stray pixel both fail.
TEST_P(LayoutNupFrameTest, DrawsExactlyTheCellEdges) {
  const FrameCase& c = GetParam();
  auto pdev = NewPdev(c.resolution, c.flags);
  pdev->DevMode.Private.PageBorderCopy = 1;  // solid
  pdev->DevMode.Private.NupRows = c.rows;
  pdev->DevMode.Private.NupColumns = c.columns;
  pdev->PageWidth = c.pageWidth;
  pdev->PageHeight = c.pageHeight;
  pdev->PageRotated = c.rotated;
  pdev->CellTurn = c.cellTurn;
  pdev->PageOffsetX = c.offX;
  pdev->PageOffsetY = c.offY;
  pdev->BytesPerLine = c.bytesPerLine;
  pdev->PageLines = c.pageLines;
  const size_t rows = static_cast<size_t>(c.pageLines) * c.lineFactor;
  std::vector<BYTE> plane(rows * c.bytesPerLine, 0);  // exactly the plane: overruns are caught
  switch (c.frame) {
    case Frame::OneBit: FrameNupSheet(pdev.get(), plane.data(), 0); break;
    case Frame::TwoBit: FrameNupSheet2Bit(pdev.get(), plane.data(), 0); break;
    case Frame::Doubled: FrameNupSheetDoubled(pdev.get(), plane.data(), 0); break;
  }
  const int bits = c.frame == Frame::TwoBit ? 2 : 1;
  std::vector<BYTE> expected(plane.size(), 0);
  // Pixels outside the plane are dropped instead of written past the vector. The leftmost pixel is
  // the top bit of its byte, hence the shift down from 0x80.
  auto set = [&](LONG row, LONG pixel) {
    if (row < 0 || static_cast<size_t>(row) >= rows) return;
    const LONG bit = pixel * bits;
    if (bit < 0 || bit >= static_cast<LONG>(c.bytesPerLine * 8)) return;
    for (int b = 0; b < bits; ++b)
      expected[row * c.bytesPerLine + (bit + b) / 8] |= static_cast<BYTE>(0x80 >> ((bit + b) % 8));
  };
  for (LONG r : c.hRows)
    for (LONG x = c.hFrom; x <= c.hTo; ++x) set(r, x);
  // With bandRows, two raster rows out of four are set, counted from vFrom: for vFrom 8 these are
  // 8, 9, 12, 13 and so on.
  for (LONG x : c.vColumns)
    for (LONG r = c.vFrom; r <= c.vTo; ++r)
      if (!c.bandRows || (r - c.vFrom) % 4 < 2) set(r, x);
  for (size_t row = 0; row < rows; ++row)
    for (size_t n = 0; n < c.bytesPerLine; ++n)
      EXPECT_EQ(plane[row * c.bytesPerLine + n], expected[row * c.bytesPerLine + n])
          << "row " << row << " byte " << n;
}

// In OneBit the sheet spans x 3 to 34 (3 + 2 * 16 - 1) and y 2 to 21. An inner line lies on the
// last pixel of the cell before it: x = 3 + 16 - 1 = 18 and y = 2 + 10 - 1 = 11. Doubled lines
// turn row 11 into 22 and 23, two-bit bands into 44 and 45. OneBitClippedToThePlane has 32 pixels
// and 20 lines, so column 34 and row 21 drop out.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutNupFrameTest,
    ::testing::Values(
        // A 2 x 2 sheet of 16 x 10 cells at offset (3, 2).
        FrameCase{"OneBit", Frame::OneBit, 300, 0, 16, 10, 0, 2, 2, 0, 3, 2, 8, 30, 1,
                  {2, 11, 21}, 3, 34, {3, 18, 34}, 2, 21, false},
        FrameCase{"OneBitFedRotated", Frame::OneBit, 300, 0, 10, 16, 1, 2, 2, 0, 3, 2, 8, 30, 1,
                  {2, 11, 21}, 3, 34, {3, 18, 34}, 2, 21, false},
        FrameCase{"OneBitDoubledLines", Frame::OneBit, 600, kRasterDoubledLines, 16, 10, 0, 2, 2, 0, 3, 2, 8, 30, 2,
                  {4, 5, 22, 23, 42, 43}, 3, 34, {3, 18, 34}, 4, 43, false},
        FrameCase{"OneBitTwoBitBands", Frame::OneBit, 600, kRasterTwoBit, 16, 10, 0, 2, 2, 0, 3, 2, 8, 30, 4,
                  {8, 9, 44, 45, 84, 85}, 3, 34, {3, 18, 34}, 8, 87, true},
        FrameCase{"OneBitClippedToThePlane", Frame::OneBit, 300, 0, 16, 10, 0, 2, 2, 0, 3, 2, 4, 20, 1,
                  {2, 11}, 3, 31, {3, 18}, 2, 19, false},
        FrameCase{"TwoBitPixels", Frame::TwoBit, 600, kRasterTwoBit, 16, 10, 0, 2, 2, 0, 3, 2, 16, 30, 1,
                  {2, 11, 21}, 3, 34, {3, 18, 34}, 2, 21, false},
        FrameCase{"TwoBitPixelsDoubledLines", Frame::TwoBit, 600, kRasterTwoBit | kRasterDoubledLines, 16, 10, 0, 2,
                  2, 0, 3, 2, 16, 30, 2, {4, 23, 43}, 3, 34, {3, 18, 34}, 4, 43, false},
        // 300 dpi doubled: a 2 x 1 sheet, device pixels from 2 x 3.
        FrameCase{"Doubled", Frame::Doubled, 300, kRasterDoubled300, 16, 10, 0, 2, 1, 0, 3, 2, 12, 20, 2,
                  {4, 5, 22, 23}, 6, 69, {6, 7, 37, 38, 69, 70}, 4, 23, false},
        FrameCase{"DoubledFedTurnedSwapsTheGrid", Frame::Doubled, 300, kRasterDoubled300, 16, 10, 0, 2, 1, 1, 3, 2,
                  12, 30, 2, {4, 5, 22, 23, 42, 43}, 6, 37, {6, 7, 37, 38}, 4, 43, false}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ white fill

TEST(LayoutWhiteFillRectTest, WhitensExactlyTheRectangle) {
  auto pdev = NewPdev();
  pdev->BandBitmapWidth = 10;
  pdev->BandBitmapHeight = 4;
  std::vector<BYTE> bits(10 * 3 * 4, 0x00);
  pdev->BandBits = bits.data();
  SURFOBJ surface{};
  // The rest of the surface is zero, so dhpdev is the one way from it to the pdev and its band
  // bitmap.
  surface.dhpdev = reinterpret_cast<DHPDEV>(pdev.get());
  RECTL rect = {1, 1, 4, 3};  // left edge at byte 3: not on a 4-byte boundary
  // The colour argument does not affect the fill: the bytes become 0xFF although 0x123456 is
  // passed.
  EXPECT_TRUE(WhiteFillRect(&surface, &rect, 0x123456));
  for (int row = 0; row < 4; ++row)
    for (int n = 0; n < 30; ++n) {
      const bool inside = row >= 1 && row < 3 && n >= 3 && n < 12;
      EXPECT_EQ(bits[row * 30 + n], inside ? 0xFF : 0x00) << "row " << row << " byte " << n;
    }
  // The pixels belong to the local vector, so the pdev lets go of them before either is destroyed.
  pdev->BandBits = nullptr;
}

TEST(LayoutWhiteFillRectTest, StaysInsideTheBitmap) {
  auto pdev = NewPdev();
  pdev->BandBitmapWidth = 5;
  pdev->BandBitmapHeight = 3;
  std::vector<BYTE> bits(5 * 3 * 3, 0x11);
  pdev->BandBits = bits.data();
  SURFOBJ surface{};
  surface.dhpdev = reinterpret_cast<DHPDEV>(pdev.get());
  // Reaches past the left, right and bottom of the 5 x 3 bitmap. Clipping leaves row 2 over its
  // full 15 bytes, that is, bytes 30 to 44 of 45.
  RECTL rect = {-4, 2, 50, 90};
  EXPECT_TRUE(WhiteFillRect(&surface, &rect, 0));
  for (size_t n = 0; n < bits.size(); ++n) EXPECT_EQ(bits[n], n >= 30 ? 0xFF : 0x11) << n;
  // Left lies past right, so there is nothing to fill. Neither this nor a null surface counts as
  // an error: both calls return true.
  RECTL empty = {4, 0, 2, 3};
  EXPECT_TRUE(WhiteFillRect(&surface, &empty, 0));
  EXPECT_EQ(bits[0], 0x11);
  EXPECT_TRUE(WhiteFillRect(nullptr, &rect, 0));
  pdev->BandBits = nullptr;
}

}  // namespace
