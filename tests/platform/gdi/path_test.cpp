// Path objects and the engine's path drawing against hand-drawn pictures.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/engine.h"
#include "tests/platform/gdi/test_bitmaps.h"

using gditest::Bitmap;
using gditest::Join;

namespace {

// Turns whole pixels into the 28.4 fixed-point units of POINTFIX, 16 to a pixel, so F(4) is 64.
// Negative pixels work too, which the cases that start left of the surface need.
constexpr FIX F(LONG pixels) { return pixels * 16; }

// A path of figures given as pixel corners; each figure closed.
PATHOBJ* Polygons(std::initializer_list<std::initializer_list<POINTL>> figures) {
  // Every figure needs at least one point, since the close flag below goes onto types.back(). The
  // caller owns the returned path and ends it with DeletePathObj.
  std::vector<POINTFIX> pts;
  std::vector<BYTE> types;
  for (const auto& f : figures) {
    bool first = true;
    for (const POINTL& p : f) {
      pts.push_back(POINTFIX{F(p.x), F(p.y)});
      // The first point of a figure has to be a move. Without it the next figure would run on from
      // the last one, or the path would be refused.
      types.push_back(first ? PT_MOVETO : PT_LINETO);
      first = false;
    }
    // The flag joins the type of the last point instead of adding a point, so a square stays at
    // four points and its fourth edge is implied.
    types.back() |= PT_CLOSEFIGURE;
  }
  // Both vectors die on return while the path lives on, so callers rely on the path not pointing
  // into them.
  return platform::CreatePathObj(pts.data(), types.data(), static_cast<ULONG>(pts.size()));
}

// One fill: figures as pixel corners, the fill rule, and the picture expected on an 8 x 8 surface.
// Corners lie on pixel boundaries, so an edge at x = 8 ends after pixel 7.
struct FillCase {
  const char* name;
  std::vector<std::vector<POINTL>> figures;
  FLONG mode;
  std::string picture;
};
// googletest finds this by argument lookup and prints the name when a case fails, in place of the
// raw bytes of the struct.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

// With y growing downwards, kOuter and kInnerSame run clockwise and kInnerReverse runs the other
// way. Inside the inner square the winding number is therefore 1 + 1 = 2 with kInnerSame and 1 - 1
// = 0 with kInnerReverse, while the alternate rule counts two figures, an even number, in both.
const std::vector<POINTL> kOuter{{0, 0}, {8, 0}, {8, 8}, {0, 8}};
const std::vector<POINTL> kInnerSame{{2, 2}, {6, 2}, {6, 6}, {2, 6}};
const std::vector<POINTL> kInnerReverse{{2, 2}, {2, 6}, {6, 6}, {6, 2}};

const std::string kFull = Join({"########", "########", "########", "########", "########", "########", "########",
                                "########"});
// The inner square from 2 to 6 leaves pixels 2 to 5 empty in both directions. The pixel that
// begins at the far edge, 6, is painted again.
const std::string kHole = Join({"########", "########", "##....##", "##....##", "##....##", "##....##", "########",
                                "########"});

// The pictures follow from testing pixel centres, with a left edge taking a centre that lies on it
// and a right edge leaving it out. In Triangle the slope is x + y = 8: in row 0, at y = 0.5, it
// crosses at 7.5, so pixel 7 is out and seven remain. In SlantedOverBothSidesWinding row 7 runs
// from 1.5 to 13.5, so pixel 0 is out and pixel 1, centred on 1.5, is in.
const FillCase kFills[] = {
    {"NestedSameWayWinding", {kOuter, kInnerSame}, FP_WINDINGMODE, kFull},
    {"NestedSameWayAlternate", {kOuter, kInnerSame}, FP_ALTERNATEMODE, kHole},
    {"NestedReverseWinding", {kOuter, kInnerReverse}, FP_WINDINGMODE, kHole},
    {"NestedReverseAlternate", {kOuter, kInnerReverse}, FP_ALTERNATEMODE, kHole},
    {"Triangle",
     {{{0, 0}, {8, 0}, {0, 8}}},
     FP_ALTERNATEMODE,
     Join({"#######.", "######..", "#####...", "####....", "###.....", "##......", "#.......", "........"})},
    {"OverlappingWinding",
     {{{0, 0}, {5, 0}, {5, 4}, {0, 4}}, {{3, 2}, {8, 2}, {8, 8}, {3, 8}}},
     FP_WINDINGMODE,
     Join({"#####...", "#####...", "########", "########", "...#####", "...#####", "...#####", "...#####"})},
    {"OverlappingAlternate",
     {{{0, 0}, {5, 0}, {5, 4}, {0, 4}}, {{3, 2}, {8, 2}, {8, 8}, {3, 8}}},
     FP_ALTERNATEMODE,
     Join({"#####...", "#####...", "###..###", "###..###", "...#####", "...#####", "...#####", "...#####"})},
    {"OutsideTheSurfaceIsCut",
     {{{-4, -4}, {3, -4}, {3, 3}, {-4, 3}}},
     FP_WINDINGMODE,
     Join({"###.....", "###.....", "###.....", "........", "........", "........", "........", "........"})},
    // Edges wholly left or right of the surface, alone in their rows or
    // with edges on it, under both rules.
    {"PastBothSidesWinding",
     {{{-1000, 2}, {1000, 2}, {1000, 5}, {-1000, 5}}},
     FP_WINDINGMODE,
     Join({"........", "........", "########", "########", "########", "........", "........", "........"})},
    {"AHoleFromPastTheLeftAlternate",
     {{{-1000, 0}, {1000, 0}, {1000, 8}, {-1000, 8}}, {{-500, 2}, {4, 2}, {4, 6}, {-500, 6}}},
     FP_ALTERNATEMODE,
     Join({"########", "########", "....####", "....####", "....####", "....####", "########", "########"})},
    {"AHoleToPastTheRightWinding",
     {{{-1000, 0}, {1000, 0}, {1000, 8}, {-1000, 8}}, {{3, 1}, {3, 7}, {900, 7}, {900, 1}}},
     FP_WINDINGMODE,
     Join({"########", "###.....", "###.....", "###.....", "###.....", "###.....", "###.....", "########"})},
    {"NestedPastTheLeftWinding",
     {{{-1000, 0}, {6, 0}, {6, 8}, {-1000, 8}}, {{-900, 0}, {2, 0}, {2, 4}, {-900, 4}}},
     FP_WINDINGMODE,
     Join({"######..", "######..", "######..", "######..", "######..", "######..", "######..", "######.."})},
    {"NestedPastTheLeftAlternate",
     {{{-1000, 0}, {6, 0}, {6, 8}, {-1000, 8}}, {{-900, 0}, {2, 0}, {2, 4}, {-900, 4}}},
     FP_ALTERNATEMODE,
     Join({"..####..", "..####..", "..####..", "..####..", "######..", "######..", "######..", "######.."})},
    // Edges that cross a side of the surface: in some rows their crossing
    // lies left or right of it, in others on it.
    {"SlantedOverBothSidesWinding",
     {{{-6, 0}, {6, 0}, {14, 8}, {2, 8}}},
     FP_WINDINGMODE,
     Join({"######..", "#######.", "########", "########", "########", "########", "########", ".#######"})},
    {"HolesOverBothSidesAlternate",
     {{{-1000, 0}, {1000, 0}, {1000, 8}, {-1000, 8}}, {{-10, 1}, {-10, 7}, {14, 7}, {14, 1}}, {{-8, 0}, {4, 8}, {16, 0}}},
     FP_ALTERNATEMODE,
     Join({"........", "########", "########", "########", "########", "########", "..####..", "###..###"})},
    {"SlantedAcrossWithFarEnds",
     {{{-1000, 0}, {1000, 0}, {1008, 8}, {-992, 8}}, {{-2000, 0}, {-1500, 0}, {-1500, 8}, {-2000, 8}}},
     FP_WINDINGMODE,
     kFull},
};

// The empty fixture carries the parameter type, so that each table entry runs and fails as a test
// of its own.
class GdiFillPathTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(GdiFillPathTest, MatchesPicture) {
  const FillCase& c = GetParam();
  std::vector<POINTFIX> pts;
  std::vector<BYTE> types;
  // Does the work of Polygons for figures held in vectors, which cannot be turned into the
  // initializer lists that function takes. Here too a figure must not be empty.
  for (const auto& f : c.figures) {
    for (size_t i = 0; i < f.size(); ++i) {
      pts.push_back(POINTFIX{F(f[i].x), F(f[i].y)});
      types.push_back(i == 0 ? PT_MOVETO : PT_LINETO);
    }
    types.back() |= PT_CLOSEFIGURE;
  }
  PATHOBJ* path = platform::CreatePathObj(pts.data(), types.data(), static_cast<ULONG>(pts.size()));
  ASSERT_NE(path, nullptr);
  Bitmap b(8, 8, BMF_8BPP);
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(1);
  // The low byte of the mix is for the foreground and the next byte for the background. Both are
  // set to copy, so the result is the brush value 1 whatever was there before. The null clip
  // leaves the surface's own bounds as the limit.
  ASSERT_TRUE(EngFillPath(b.so(), path, nullptr, brush, nullptr, R2_COPYPEN | (R2_COPYPEN << 8), c.mode));
  EXPECT_EQ(b.Picture(), c.picture);
  platform::DeleteBrushObj(brush);
  platform::DeletePathObj(path);
}

// The generator lambda makes the case name part of the test name, so names in the table must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Shapes, GdiFillPathTest, ::testing::ValuesIn(kFills),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiFillPathClipTest, FillStaysInClipAndRefusesBadArguments) {
  PATHOBJ* path = Polygons({{{0, 0}, {8, 0}, {8, 8}, {0, 8}}});
  Bitmap b(8, 8, BMF_24BPP);
  // Right and bottom are exclusive: the first rectangle lets through columns 1 and 2 of rows 1 and
  // 2, the second columns 5 and 6 of rows 4 to 7. The path covers the whole bitmap, so the picture
  // is exactly the union of the two.
  RECTL parts[] = {{1, 1, 3, 3}, {5, 4, 7, 8}};
  CLIPOBJ* clip = platform::CreateClipObj(parts, 2);
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(0xFFFFFF);
  ASSERT_TRUE(EngFillPath(b.so(), path, clip, brush, nullptr, R2_COPYPEN, FP_WINDINGMODE));
  EXPECT_EQ(b.Picture(),
            Join({"........", ".##.....", ".##.....", "........", ".....##.", ".....##.", ".....##.", ".....##."}));
  // The value 3 is both mode bits at once, FP_ALTERNATEMODE and FP_WINDINGMODE. From here on each
  // call spoils one argument of the call that succeeded above, so a refusal can be put down to
  // that argument.
  EXPECT_FALSE(EngFillPath(b.so(), path, clip, brush, nullptr, R2_COPYPEN, 3)) << "no such fill mode";
  EXPECT_FALSE(EngFillPath(b.so(), nullptr, clip, brush, nullptr, R2_COPYPEN, FP_WINDINGMODE));
  EXPECT_FALSE(EngFillPath(b.so(), path, clip, nullptr, nullptr, R2_COPYPEN, FP_WINDINGMODE));
  EXPECT_FALSE(EngFillPath(nullptr, path, clip, brush, nullptr, R2_COPYPEN, FP_WINDINGMODE));
  EXPECT_FALSE(EngFillPath(b.so(), path, clip, brush, nullptr, 0, FP_WINDINGMODE)) << "mix 0";
  // This object has just the public fields and did not come from CreatePathObj. The engine has to
  // tell it from its own paths before it looks for points.
  PATHOBJ foreign{0, 0};
  EXPECT_FALSE(EngFillPath(b.so(), &foreign, clip, brush, nullptr, R2_COPYPEN, FP_WINDINGMODE));
  platform::DeleteBrushObj(brush);
  platform::DeleteClipObj(clip);
  platform::DeletePathObj(path);
}

// Path enumeration: records per run of lines or curves, in batches.
TEST(GdiPathObjTest, EnumerationRecordsAndBatches) {
  // The first figure has three line points, counting its move, and then one curve of three points.
  // The second figure is a single line that is left open.
  POINTFIX pts[] = {{0, 0}, {F(4), 0}, {F(4), F(4)}, {F(5), F(5)}, {F(6), F(5)}, {F(7), F(4)}, {F(1), F(1)},
                    {F(2), F(2)}};
  BYTE types[] = {PT_MOVETO,   PT_LINETO,   PT_LINETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO | PT_CLOSEFIGURE,
                  PT_MOVETO,   PT_LINETO};
  // The last argument limits a batch of line points to 2, small enough to split the first figure's
  // run of three.
  PATHOBJ* path = platform::CreatePathObj(pts, types, 8, 2);
  ASSERT_NE(path, nullptr);
  EXPECT_TRUE(path->fl & PO_BEZIERS);
  struct Rec {
    FLONG flags;
    ULONG count;
  };
  // The run of three line points comes as 2 + 1, and the leftover point carries no flag because
  // its figure neither begins nor ends there. The curve keeps its three points together although
  // the limit is 2. The last record ends its figure without PD_CLOSEFIGURE, as its last point has
  // no close flag.
  const Rec want[] = {{PD_BEGINSUBPATH, 2}, {0, 1}, {PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE, 3},
                      {PD_BEGINSUBPATH | PD_ENDSUBPATH, 2}};
  PATHOBJ_vEnumStart(path);
  PATHDATA pd;
  for (size_t i = 0; i < 4; ++i) {
    BOOL more = PATHOBJ_bEnum(path, &pd);
    // The return value says whether more records follow, so the fourth and last record arrives
    // together with FALSE. A caller that stops on FALSE before using pd would lose it.
    EXPECT_EQ(more, i < 3 ? TRUE : FALSE) << i;
    EXPECT_EQ(pd.flags, want[i].flags) << i;
    EXPECT_EQ(pd.count, want[i].count) << i;
  }
  // pd still describes the last record, whose second point is the eighth of the path.
  EXPECT_EQ(pd.pptfx[1].x, F(2));
  // Past the end the call gives FALSE and a count of 0, which tells this state from the last
  // record, where the count was 2.
  EXPECT_FALSE(PATHOBJ_bEnum(path, &pd));
  EXPECT_EQ(pd.count, 0u);
  // Enumeration keeps its position in the path, so it takes a new start to see the first record
  // again.
  PATHOBJ_vEnumStart(path);
  EXPECT_TRUE(PATHOBJ_bEnum(path, &pd));
  EXPECT_EQ(pd.pptfx[0].x, 0);
  platform::DeletePathObj(path);
  // Figures that do not start with a move, Bezier points not in threes.
  BYTE noMove[] = {PT_LINETO, PT_LINETO};
  EXPECT_EQ(platform::CreatePathObj(pts, noMove, 2), nullptr);
  // A curve takes three points after the current one: two controls and an end. Two are not enough.
  BYTE shortCurve[] = {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO};
  EXPECT_EQ(platform::CreatePathObj(pts, shortCurve, 3), nullptr);
  EXPECT_EQ(platform::CreatePathObj(nullptr, types, 3), nullptr);
}

// A Bezier figure is flattened: the filled shape is symmetric and inside
// its control polygon.
TEST(GdiPathObjTest, BezierFillStaysInItsHull) {
  // The middle of this curve lies at y = (8 + 3 * 0 + 3 * 0 + 8) / 8 = 2, so row 0 must stay
  // empty. The closing edge runs along y = 8, the bottom of the surface.
  POINTFIX pts[] = {{F(0), F(8)}, {F(0), F(0)}, {F(8), F(0)}, {F(8), F(8)}};
  BYTE types[] = {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, static_cast<BYTE>(PT_BEZIERTO | PT_CLOSEFIGURE)};
  PATHOBJ* path = platform::CreatePathObj(pts, types, 4);
  Bitmap b(8, 8, BMF_8BPP);
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(1);
  ASSERT_TRUE(EngFillPath(b.so(), path, nullptr, brush, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
  std::string pic = b.Picture();
  // Each row of a picture is 8 characters and a newline, so row n starts at n * 9 and the last one
  // at 63.
  EXPECT_EQ(pic.substr(0, 9), "........\n") << pic;
  EXPECT_EQ(pic.substr(7 * 9), "########\n") << pic;
  // Columns 0 to 3 against 7 to 4 cover each mirrored pair once.
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 4; ++x) EXPECT_EQ(b.Get(x, y), b.Get(7 - x, y)) << pic;
  platform::DeleteBrushObj(brush);
  platform::DeletePathObj(path);
}

// Cosmetic lines: one pixel wide, the last pixel left out, styles running on
// across segments.
struct LineCase {
  const char* name;
  std::vector<POINTL> points;
  // Goes unchanged into LINEATTRS. The style below lists dash and gap lengths in pixels by turns,
  // and an empty list means no style array is passed.
  FLONG fl;
  std::vector<LONG> style;
  std::string row;  // row 1 of a 12 x 3 bitmap
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// A line from 11 to 0 leaves out pixel 0, its end, while one from 0 to 12 ends outside the bitmap
// and so fills the row. The odd style {2, 1, 1} swaps dashes and gaps on its second round: 2 on, 1
// off, 1 on, then 2 off, 1 on, 1 off, eight pixels before it repeats. LA_STARTGAP makes the first
// length a gap.
const LineCase kLines[] = {
    {"Solid", {{0, 1}, {12, 1}}, 0, {}, "############"},
    {"SolidBackwards", {{11, 1}, {0, 1}}, 0, {}, ".###########"},
    {"Alternate", {{0, 1}, {12, 1}}, LA_ALTERNATE, {}, "#.#.#.#.#.#."},
    {"Dashes", {{0, 1}, {12, 1}}, LA_STYLED, {3, 2}, "###..###..##"},
    {"DashesStartGap", {{0, 1}, {12, 1}}, LA_STYLED | LA_STARTGAP, {3, 2}, "...##...##.."},
    {"OddStyleRepeatsInverted", {{0, 1}, {12, 1}}, LA_STYLED, {2, 1, 1}, "##.#..#.##.#"},
    {"StyleRunsAcrossSegments", {{0, 1}, {5, 1}, {12, 1}}, LA_STYLED, {3, 2}, "###..###..##"},
    {"Clipped", {{-5, 1}, {20, 1}}, 0, {}, "############"},
};

class GdiStrokeTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(GdiStrokeTest, CosmeticRow) {
  const LineCase& c = GetParam();
  std::vector<POINTFIX> pts;
  std::vector<BYTE> types;
  for (size_t i = 0; i < c.points.size(); ++i) {
    pts.push_back(POINTFIX{F(c.points[i].x), F(c.points[i].y)});
    // The figure is left open, so it has a real last pixel to leave out.
    types.push_back(i ? PT_LINETO : PT_MOVETO);
  }
  PATHOBJ* path = platform::CreatePathObj(pts.data(), types.data(), static_cast<ULONG>(pts.size()));
  std::vector<FLOAT_LONG> style;
  for (LONG s : c.style) {
    FLOAT_LONG fl;
    // FLOAT_LONG is a union: cosmetic lines read the integer member l, geometric ones the float e.
    // Setting the wrong member would pass a bit pattern as a length.
    fl.l = s;
    style.push_back(fl);
  }
  LINEATTRS la{};
  la.fl = c.fl;
  la.cstyle = static_cast<ULONG>(style.size());
  // Points into the local vector, which therefore has to stay alive and unchanged until the stroke
  // is done.
  la.pstyle = style.empty() ? nullptr : style.data();
  la.elWidth.l = 1;
  Bitmap b(12, 3, BMF_1BPP);
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(1);
  ASSERT_TRUE(EngStrokePath(b.so(), path, nullptr, nullptr, brush, nullptr, &la, R2_COPYPEN));
  // The empty rows above and below prove that the line is one pixel thick.
  EXPECT_EQ(b.Picture(), Join({"............", c.row.c_str(), "............"}));
  platform::DeleteBrushObj(brush);
  platform::DeletePathObj(path);
}

INSTANTIATE_TEST_SUITE_P(Styles, GdiStrokeTest, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiStrokeShapeTest, DiagonalVerticalAndWideLines) {
  Bitmap b(12, 8, BMF_8BPP);
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(1);
  // All zero means a solid cosmetic line, since neither LA_GEOMETRIC nor a style flag is set.
  LINEATTRS la{};
  POINTFIX diag[] = {{0, 0}, {F(4), F(4)}, {F(4), F(8)}};
  // Shared by three paths below. Each passes its own point count, so the two-point line uses the
  // first two entries.
  BYTE types[] = {PT_MOVETO, PT_LINETO, PT_LINETO};
  PATHOBJ* path = platform::CreatePathObj(diag, types, 3);
  ASSERT_TRUE(EngStrokePath(b.so(), path, nullptr, nullptr, brush, nullptr, &la, R2_COPYPEN));
  EXPECT_EQ(b.Picture(), Join({"#...........", ".#..........", "..#.........", "...#........", "....#.......",
                               "....#.......", "....#.......", "....#......."}));
  platform::DeletePathObj(path);

  // Geometric lines of width 4: butt ends stop at the points, square ends
  // reach half the width beyond them.
  POINTFIX line[] = {{F(2), F(4)}, {F(10), F(4)}};
  path = platform::CreatePathObj(line, types, 2);
  la.fl = LA_GEOMETRIC;
  // The width is now read as a float. Four pixels centred on y = 4 reach from 2 to 6, which is
  // rows 2 to 5. Butt ends give columns 2 to 9, and square ends add 2 on each side for columns 0
  // to 11.
  la.elWidth.e = 4.0f;
  la.iEndCap = ENDCAP_BUTT;
  // The bitmap is used again for each stroke, so it must be cleared or the old pixels would show
  // in the next picture.
  b.Fill(0);
  ASSERT_TRUE(EngStrokePath(b.so(), path, nullptr, nullptr, brush, nullptr, &la, R2_COPYPEN));
  EXPECT_EQ(b.Picture(), Join({"............", "............", "..########..", "..########..", "..########..",
                               "..########..", "............", "............"}));
  la.iEndCap = ENDCAP_SQUARE;
  b.Fill(0);
  ASSERT_TRUE(EngStrokePath(b.so(), path, nullptr, nullptr, brush, nullptr, &la, R2_COPYPEN));
  EXPECT_EQ(b.Picture(), Join({"............", "............", "############", "############", "############",
                               "############", "............", "............"}));
  // Styled wide line: dashes of 3 and gaps of 1 pixel, butt ends.
  FLOAT_LONG dashes[2];
  // Geometric dash lengths are floats. From x = 2 the dashes cover 2 to 4 and 6 to 8, with gaps at
  // 5 and 9, so the line ends in a gap.
  dashes[0].e = 3.0f;
  dashes[1].e = 1.0f;
  la.fl = LA_GEOMETRIC | LA_STYLED;
  la.iEndCap = ENDCAP_BUTT;
  la.cstyle = 2;
  la.pstyle = dashes;
  b.Fill(0);
  ASSERT_TRUE(EngStrokePath(b.so(), path, nullptr, nullptr, brush, nullptr, &la, R2_COPYPEN));
  EXPECT_EQ(b.Picture(), Join({"............", "............", "..###.###...", "..###.###...", "..###.###...",
                               "..###.###...", "............", "............"}));
  EXPECT_FALSE(EngStrokePath(b.so(), path, nullptr, nullptr, brush, nullptr, nullptr, R2_COPYPEN));
  // Without LA_GEOMETRIC the line is cosmetic again. It claims two style entries but gives no
  // array, and must be refused before the array is read.
  la.fl = LA_STYLED;
  la.cstyle = 2;
  la.pstyle = nullptr;
  EXPECT_FALSE(EngStrokePath(b.so(), path, nullptr, nullptr, brush, nullptr, &la, R2_COPYPEN)) << "style missing";

  // Joins of a wide corner: the miter fills the outer corner square, the
  // bevel cuts it, the round join lies between.
  POINTFIX corner[] = {{F(2), F(10)}, {F(2), F(2)}, {F(10), F(2)}};
  // The upright leg covers columns 0 to 3 and the level one rows 0 to 3. They overlap around (3,
  // 3), and the join alone decides the four pixels of the corner square at the top left.
  PATHOBJ* bend = platform::CreatePathObj(corner, types, 3);
  Bitmap j(12, 12, BMF_8BPP);
  LINEATTRS wide{};
  wide.fl = LA_GEOMETRIC;
  wide.elWidth.e = 4.0f;
  wide.iEndCap = ENDCAP_BUTT;
  // A right angle needs a miter about 1.41 times the width. The limit of 10 is well above that, so
  // the miter is not cut down to a bevel.
  wide.eMiterLimit = 10.0f;
  // The comparisons after the loop depend on this order, as counts uses the same index.
  const ULONG joins[] = {JOIN_MITER, JOIN_ROUND, JOIN_BEVEL};
  int counts[3];
  for (int k = 0; k < 3; ++k) {
    wide.iJoin = joins[k];
    j.Fill(0);
    ASSERT_TRUE(EngStrokePath(j.so(), bend, nullptr, nullptr, brush, nullptr, &wide, R2_COPYPEN));
    counts[k] = 0;
    for (LONG y = 0; y < 12; ++y)
      for (LONG x = 0; x < 12; ++x) counts[k] += j.Get(x, y) != 0;
    EXPECT_EQ(j.Get(5, 5), 0u) << "inside of the bend stays empty";
    EXPECT_NE(j.Get(3, 3), 0u);
    if (joins[k] == JOIN_MITER) {
      EXPECT_NE(j.Get(0, 0), 0u) << "the miter reaches the corner\n" << j.Picture();
    }
    if (joins[k] == JOIN_BEVEL) {
      EXPECT_EQ(j.Get(0, 0), 0u) << "the bevel cuts the corner\n" << j.Picture();
    }
  }
  // The centre of pixel (0, 0) is about 2.12 from the corner point, beyond the round join's radius
  // of 2, so the miter has at least that pixel more. Round and bevel may tie on so few pixels,
  // hence the weaker check between them.
  EXPECT_GT(counts[0], counts[1]);
  EXPECT_GE(counts[1], counts[2]);
  platform::DeletePathObj(bend);

  // Stroke and fill: the fill with its brush, the outline over it.
  PATHOBJ* square = Polygons({{{1, 1}, {6, 1}, {6, 6}, {1, 6}}});
  // The value 2 tells the fill from the outline, which is painted with 1.
  BRUSHOBJ* fill = platform::CreateSolidBrushObj(2);
  LINEATTRS thin{};
  b.Fill(0);
  ASSERT_TRUE(EngStrokeAndFillPath(b.so(), square, nullptr, nullptr, brush, &thin, fill, nullptr, R2_COPYPEN,
                                   FP_WINDINGMODE));
  // This pixel belongs to both fill and outline, so reading 1 shows that the outline was painted
  // last. Pixel (6, 6) lies outside the fill, which ends at column and row 5.
  EXPECT_EQ(b.Get(1, 1), 1u);
  EXPECT_EQ(b.Get(3, 3), 2u);
  EXPECT_EQ(b.Get(6, 6), 1u) << "the closing outline reaches the corner";
  EXPECT_EQ(b.Get(7, 7), 0u);
  EXPECT_FALSE(EngStrokeAndFillPath(b.so(), square, nullptr, nullptr, brush, &thin, nullptr, nullptr, R2_COPYPEN,
                                    FP_WINDINGMODE));
  platform::DeleteBrushObj(fill);
  platform::DeletePathObj(square);
  platform::DeletePathObj(path);
  platform::DeleteBrushObj(brush);
}

// A wide stroke is the union of its segments, joins and caps: where they
// overlap, and where a pen wider than the surface covers whole rows, each
// pixel is painted once, so inverting paints the same pixels as copying.
TEST(GdiStrokeShapeTest, OverlappingPiecesPaintEachPixelOnce) {
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(1);
  POINTFIX zigzag[] = {{F(1), F(2)}, {F(6), F(9)}, {F(8), F(3)}, {F(9), F(10)}, {F(14), F(1)}};
  BYTE types[] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO, PT_LINETO};
  PATHOBJ* path = platform::CreatePathObj(zigzag, types, 5);
  struct Case {
    float width;
    ULONG join, cap;
  };
  // The first three pens overlap at the bends, each with another join and cap. The last, 40 wide
  // on a 16 x 12 surface, covers all of it.
  for (const Case& c : {Case{5.0f, JOIN_ROUND, ENDCAP_ROUND}, Case{4.0f, JOIN_MITER, ENDCAP_SQUARE},
                        Case{3.0f, JOIN_BEVEL, ENDCAP_BUTT}, Case{40.0f, JOIN_ROUND, ENDCAP_ROUND}}) {
    LINEATTRS la{};
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = c.width;
    la.iJoin = c.join;
    la.iEndCap = c.cap;
    la.eMiterLimit = 10.0f;
    Bitmap copied(16, 12, BMF_8BPP), inverted(16, 12, BMF_8BPP);
    copied.Fill(0);
    inverted.Fill(0);
    ASSERT_TRUE(EngStrokePath(copied.so(), path, nullptr, nullptr, brush, nullptr, &la, R2_COPYPEN));
    // R2_NOT ignores the brush and flips what is there. A pixel painted twice would flip back to 0
    // and leave a hole that the copied picture lacks.
    ASSERT_TRUE(EngStrokePath(inverted.so(), path, nullptr, nullptr, brush, nullptr, &la, R2_NOT));
    EXPECT_EQ(inverted.Picture(), copied.Picture()) << "width " << c.width;
    // The first segment passes x = 3.5 at y = 5.5, the exact centre of this pixel, so a pen of any
    // of these widths must paint it.
    EXPECT_EQ(copied.Get(3, 5), 1u) << "width " << c.width;
    if (c.width < 10) {
      EXPECT_EQ(copied.Get(15, 11), 0u) << copied.Picture();
    } else {
      EXPECT_EQ(copied.Picture().find('.'), std::string::npos) << copied.Picture();
    }
  }
  platform::DeletePathObj(path);
  platform::DeleteBrushObj(brush);
}

}  // namespace
