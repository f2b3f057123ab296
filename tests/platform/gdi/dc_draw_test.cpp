// The drawing functions: mapping, saved states, objects, and the device
// operations each drawing call makes, checked on a capture DC.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_draw.h"
#include "tests/support/recording_printer.h"

// Comparisons and printing of the geometry records in the checks below.
static bool operator==(const POINTL& a, const POINTL& b) { return a.x == b.x && a.y == b.y; }
// Compared edge by edge, so two empty rectangles at different places count as different. The
// checks below use it for RECT values as well as RECTL.
static bool operator==(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static std::ostream& operator<<(std::ostream& os, const POINTL& p) { return os << "(" << p.x << "," << p.y << ")"; }
// Printed as half-open, since the right and bottom edges lie just outside the rectangle:
// [0,0,100,20) covers the pixel rows 0 to 19.
static std::ostream& operator<<(std::ostream& os, const RECTL& r) {
  return os << "[" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

using platform::DcBrush;
using platform::DcPen;
using platform::DeviceOp;

namespace {

// At 600 dots an inch the inch-based map modes give whole pixels, which lets the mapping checks
// compare exactly. The drawable area is 4800 by 6600 pixels, 8 by 11 inches; its width of 4800 is
// also what the clip box falls back to when no clip is set.
platform::DcDeviceInfo Info600() {
  platform::DcDeviceInfo info;
  info.horzRes = 4800;
  info.vertRes = 6600;
  info.dpiX = info.dpiY = 600;
  info.physWidth = 4960;
  info.physHeight = 7016;
  info.offsetX = info.offsetY = 80;
  return info;
}

// Each test gets a capture DC of its own, so selected objects, modes and saved states don't leak
// between tests. Looking at the ops also takes them off the DC, and tests depend on that: they
// draw, look, change one setting, draw again and expect a single new op.
class DcDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { dc = platform::CreateOpCaptureDC(Info600()); }
  void TearDown() override { platform::DeleteOpCaptureDC(dc); }
  std::vector<DeviceOp> Ops() { return platform::CapturedOps(dc, true); }
  // The only op drawn since the last look.
  DeviceOp One() {
    auto ops = Ops();
    EXPECT_EQ(ops.size(), 1u);
    // The size check above doesn't stop the test, so an empty list has to give a default op here;
    // indexing it would be undefined.
    return ops.empty() ? DeviceOp() : ops[0];
  }
  HDC dc = nullptr;
};

// Path points are in sixteenths of a pixel, so 1744 becomes 109. The division drops any fraction
// toward zero, so this suits paths expected to lie on whole pixels; checks on finer positions read
// the raw points instead.
std::vector<POINTL> Pixels(const platform::DcPath& p) {
  std::vector<POINTL> out;
  for (const POINTFIX& f : p.points) out.push_back(POINTL{f.x / 16, f.y / 16});
  return out;
}

// ---------------------------------------------------------------- mapping
struct MapCase {
  const char* name;
  // Runs on a fresh DC before the mapping, so a case states only what differs from the default
  // mapping.
  std::function<void(HDC)> setup;
  POINT logical;
  POINT device;
};
// The test framework finds this by the argument's type and prints the case's name in failures;
// without it the record would be shown as raw bytes. The other case types have one for the same
// reason.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class DcDrawMapping : public DcDrawTest, public ::testing::WithParamInterface<MapCase> {};

// The point is mapped in place and the result mapped back, so one case checks both directions. A
// new case needs numbers that come out whole both ways, or rounding would make the return trip
// miss.
TEST_P(DcDrawMapping, MapsLogicalToDeviceAndBack) {
  const MapCase& c = GetParam();
  c.setup(dc);
  POINT p = c.logical;
  ASSERT_TRUE(LPtoDP(dc, &p, 1));
  EXPECT_EQ(p, c.device);
  ASSERT_TRUE(DPtoLP(dc, &p, 1));
  EXPECT_EQ(p, c.logical);
}

// The values give x' = x*m11 + y*m21 + dx and y' = x*m12 + y*m22 + dy. The order matters when
// reading the rotations below, where m12 and m21 carry the turn.
XFORM Xf(float m11, float m12, float m21, float m22, float dx, float dy) { return XFORM{m11, m12, m21, m22, dx, dy}; }

// In the metric, English and twips modes y grows upward, so a negative logical y gives a positive
// device y. The distances are parts of an inch: 254 tenths of a millimetre are one inch and give
// 600 pixels, and -508 is two inches down, 1200. Likewise 1440 twips give 600 and -720 give 300.
const MapCase kMapCases[] = {
    {"Text", [](HDC) {}, {123, 456}, {123, 456}},
    {"LoMetric", [](HDC h) { SetMapMode(h, MM_LOMETRIC); }, {254, -508}, {600, 1200}},
    {"HiMetric", [](HDC h) { SetMapMode(h, MM_HIMETRIC); }, {2540, -2540}, {600, 600}},
    {"LoEnglish", [](HDC h) { SetMapMode(h, MM_LOENGLISH); }, {100, -50}, {600, 300}},
    {"HiEnglish", [](HDC h) { SetMapMode(h, MM_HIENGLISH); }, {1000, -1000}, {600, 600}},
    {"Twips", [](HDC h) { SetMapMode(h, MM_TWIPS); }, {1440, -720}, {600, 300}},
    {"AnisotropicWithOrigins",
     [](HDC h) {
       // The mode has to be set first, as the extents don't change outside the scalable modes.
       // Then x = (300 - 100) * 500 / 1000 + 10 = 110 and y = (200 - 100) * 2000 / 1000 + 20 =
       // 220.
       SetMapMode(h, MM_ANISOTROPIC);
       SetWindowExtEx(h, 1000, 1000, nullptr);
       SetViewportExtEx(h, 500, 2000, nullptr);
       SetWindowOrgEx(h, 100, 100, nullptr);
       SetViewportOrgEx(h, 10, 20, nullptr);
     },
     {300, 200},
     {110, 220}},
    {"IsotropicShrinksTheLongerAxis",
     [](HDC h) {
       // The extents ask for 6 pixels a unit across and 3 down. This mode keeps both axes at the
       // same scale by taking the smaller, so 100 units give 300 pixels on each.
       SetMapMode(h, MM_ISOTROPIC);
       SetWindowExtEx(h, 100, 100, nullptr);
       SetViewportExtEx(h, 600, 300, nullptr);
     },
     {100, 100},
     {300, 300}},
    {"WorldRotation",
     [](HDC h) {
       // World transforms are refused outside the advanced mode, so this has to come first. For
       // (10, 20) the matrix gives x = -20 + 1000 = 980 and y = 10.
       SetGraphicsMode(h, GM_ADVANCED);
       XFORM x = Xf(0, 1, -1, 0, 1000, 0);  // a quarter turn, then moved right
       SetWorldTransform(h, &x);
     },
     {10, 20},
     {980, 10}},
    {"WorldThenPage",
     [](HDC h) {
       // The world transform applies before the page mapping: (50, -25) doubles to (100, -50),
       // which in hundredths of an inch is 600 pixels across and 300 down.
       SetGraphicsMode(h, GM_ADVANCED);
       XFORM x = Xf(2, 0, 0, 2, 0, 0);
       SetWorldTransform(h, &x);
       SetMapMode(h, MM_LOENGLISH);
     },
     {50, -25},
     {600, 300}},
    {"OffsetOrigins",
     [](HDC h) {
       // Offsets add up: the window origin ends at (10, 10) and the viewport origin at (100, 0),
       // so logical (10, 10) lands on (100, 0).
       OffsetWindowOrgEx(h, 5, 5, nullptr);
       OffsetWindowOrgEx(h, 5, 5, nullptr);
       OffsetViewportOrgEx(h, 100, 0, nullptr);
     },
     {10, 10},
     {100, 0}},
};
// The case's name becomes part of the test's name, so names in the table must be unique and made
// of letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Modes, DcDrawMapping, ::testing::ValuesIn(kMapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DcDrawTest, WorldTransformOnlyInAdvancedModeAndComposesInOrder) {
  XFORM scale = Xf(2, 0, 0, 2, 0, 0), move = Xf(1, 0, 0, 1, 10, 0);
  EXPECT_FALSE(SetWorldTransform(dc, &scale));
  EXPECT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
  ASSERT_TRUE(SetWorldTransform(dc, &scale));
  // Left: the new transform first (move, then scale); right: after.
  ASSERT_TRUE(ModifyWorldTransform(dc, &move, MWT_LEFTMULTIPLY));
  // The move is applied first and then scaled, so the offset is 10 * 2 = 20.
  XFORM got;
  ASSERT_TRUE(GetWorldTransform(dc, &got));
  EXPECT_FLOAT_EQ(got.eDx, 20);
  // Multiplied on the right, the move comes after the scale and is added as it is: 20 + 10 = 30,
  // with the scale still 2.
  ASSERT_TRUE(ModifyWorldTransform(dc, &move, MWT_RIGHTMULTIPLY));
  ASSERT_TRUE(GetWorldTransform(dc, &got));
  EXPECT_FLOAT_EQ(got.eDx, 30);
  EXPECT_FLOAT_EQ(got.eM11, 2);
  // Not back to the compatible mode while the transform is not the identity.
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0);
  ASSERT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);
  // Its determinant is 1*1 - 1*1 = 0, so it has no inverse and device points could not be mapped
  // back. The advanced mode is set again before the call, so that the refusal comes from the
  // matrix and not from the mode.
  XFORM singular = Xf(1, 1, 1, 1, 0, 0);
  SetGraphicsMode(dc, GM_ADVANCED);
  EXPECT_FALSE(SetWorldTransform(dc, &singular));
}

TEST_F(DcDrawTest, ExtentsChangeOnlyInTheScalableModes) {
  SIZE ext;
  // In the text mode the call reports success but changes nothing: the extent read back is still
  // 1, not 50.
  ASSERT_TRUE(SetWindowExtEx(dc, 50, 50, &ext));
  GetWindowExtEx(dc, &ext);
  EXPECT_EQ(ext.cx, 1);
  SetMapMode(dc, MM_ANISOTROPIC);
  // A zero extent would leave nothing to divide by when mapping, so it is refused even in a
  // scalable mode.
  EXPECT_FALSE(SetWindowExtEx(dc, 0, 10, nullptr));
  ASSERT_TRUE(SetWindowExtEx(dc, 50, 40, nullptr));
  // Each axis is multiplied and then divided by its own pair: 50 * 3 / 1 = 150 and 40 * 1 / 2 =
  // 20.
  ASSERT_TRUE(ScaleWindowExtEx(dc, 3, 1, 1, 2, nullptr));
  GetWindowExtEx(dc, &ext);
  EXPECT_EQ(ext.cx, 150);
  EXPECT_EQ(ext.cy, 20);
  // An unknown mode returns 0 and leaves the current mode as it was.
  EXPECT_EQ(SetMapMode(dc, 99), 0);
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
}

// ---------------------------------------------------------- saved states
TEST_F(DcDrawTest, RestoreDcGoesBackToTheSavedLevel) {
  // Level 1 holds the first text colour, the black pen and no clip; level 2 adds the red pen, the
  // second colour and the 10-pixel clip, still in the text mode; level 3 adds only the metric
  // mode. Each restore below is checked against what its level held.
  HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  SetTextColor(dc, RGB(1, 2, 3));
  EXPECT_EQ(SaveDC(dc), 1);
  SelectObject(dc, red);
  SetTextColor(dc, RGB(4, 5, 6));
  IntersectClipRect(dc, 0, 0, 10, 10);
  EXPECT_EQ(SaveDC(dc), 2);
  SetMapMode(dc, MM_LOMETRIC);
  EXPECT_EQ(SaveDC(dc), 3);
  // Levels count from 1 up to the saves made, so with three saves 4 is out of range, and 0 names
  // no level. A refused restore must leave the saved levels in place for the calls after it.
  EXPECT_FALSE(RestoreDC(dc, 4));
  EXPECT_FALSE(RestoreDC(dc, 0));
  ASSERT_TRUE(RestoreDC(dc, -1));  // level 3: still MM_LOMETRIC
  EXPECT_EQ(GetMapMode(dc), MM_LOMETRIC);
  // Restoring a level also discards it and those above it. After this only level 1 is left, and
  // restoring that empties the stack, which is why the last relative restore fails.
  ASSERT_TRUE(RestoreDC(dc, 2));
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), red);
  RECT box;
  // The clip box is given in logical units; here the text mode is back, so 10 can be compared with
  // the value passed to the clip call.
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 10);
  ASSERT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  // With no clip left the box is the whole drawable area, whose width is the horizontal resolution
  // the fixture's device was given.
  EXPECT_EQ(box.right, 4800);
  EXPECT_FALSE(RestoreDC(dc, -1));
  // The red pen is neither selected nor held by a saved state any more, so it can be deleted.
  EXPECT_TRUE(DeleteObject(red));
}

// --------------------------------------------------------------- objects
TEST_F(DcDrawTest, SelectedObjectsAreNotDeletedAndStockObjectsNever) {
  // The brush goes through its whole life: deleting it while selected fails, deleting it after the
  // old brush is back succeeds, and a second delete fails because the handle then names no object,
  // which type 0 confirms.
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(dc, b);
  EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_EQ(SelectObject(dc, old), b);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_EQ(GetObjectType(b), 0u);
  // Deleting a stock object reports success yet leaves it usable, so code that deletes whatever it
  // got back from a selection does no harm.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), static_cast<DWORD>(OBJ_PEN));
  EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
}

TEST_F(DcDrawTest, GetObjectDescribesEachKind) {
  HPEN pen = CreatePen(PS_DASH, 3, RGB(1, 2, 3));
  LOGPEN lp{};
  ASSERT_EQ(GetObjectW(pen, sizeof(lp), &lp), static_cast<int>(sizeof(lp)));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
  EXPECT_EQ(lp.lopnWidth.x, 3);
  // A buffer smaller than the record gives 0 instead of a partly filled record.
  EXPECT_EQ(GetObjectW(pen, 4, &lp), 0);

  LOGBRUSH lb{BS_SOLID, RGB(9, 9, 9), 0};
  DWORD dashes[] = {4, 2, 1};
  HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 5, &lb, 3, dashes);
  ASSERT_NE(ext, nullptr);
  // The record's length depends on the number of dash entries, so the size is asked for first with
  // no buffer, and the same size must then be returned by the call that fills it.
  int need = GetObjectW(ext, 0, nullptr);
  std::vector<BYTE> buf(static_cast<size_t>(need));
  ASSERT_EQ(GetObjectW(ext, need, buf.data()), need);
  auto* elp = reinterpret_cast<EXTLOGPEN*>(buf.data());
  EXPECT_EQ(elp->elpNumEntries, 3u);
  EXPECT_EQ(elp->elpWidth, 5u);
  EXPECT_EQ(GetObjectType(ext), static_cast<DWORD>(OBJ_EXTPEN));

  LOGFONTW lf{};
  lf.lfHeight = -20;
  lf.lfFaceName[0] = u'A';
  HFONT f = CreateFontIndirectW(&lf);
  LOGFONTW back{};
  ASSERT_EQ(GetObjectW(f, sizeof(back), &back), static_cast<int>(sizeof(back)));
  EXPECT_EQ(back.lfHeight, -20);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(ext), static_cast<HGDIOBJ>(f)})
    EXPECT_TRUE(DeleteObject(o));
}

TEST_F(DcDrawTest, ExtCreatePenRefusesWhatThePlatformRefuses) {
  LOGBRUSH solid{BS_SOLID, 0, 0}, hatched{BS_HATCHED, 0, HS_CROSS};
  DWORD style[] = {1, 1};
  // Each call breaks one rule: a cosmetic pen must be one unit wide and have a solid brush, a user
  // style needs at least one dash entry, entries may be given only with a user style, and the
  // brush must not be null.
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 2, &solid, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &hatched, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 3, &solid, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_DASH, 3, &solid, 2, style), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, nullptr, 0, nullptr), nullptr);
  // The alternate style is accepted on a cosmetic pen of width 1 with a solid brush, which shows
  // that the refusals above don't catch every cosmetic pen.
  HPEN ok = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &solid, 0, nullptr);
  EXPECT_NE(ok, nullptr);
  DeleteObject(ok);
}

// ---------------------------------------------------------------- shapes
struct ShapeCase {
  const char* name;
  int pen;    // stock pen
  int brush;  // stock brush
  bool drawn;
  // Compared only when something is drawn; in a row with drawn false it just fills the place.
  DeviceOp::Kind kind;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class DcDrawShapeKinds : public DcDrawTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(DcDrawShapeKinds, RectangleStrokesAndFillsWithThePenAndBrushItHas) {
  const ShapeCase& c = GetParam();
  SelectObject(dc, GetStockObject(c.pen));
  SelectObject(dc, GetStockObject(c.brush));
  ASSERT_TRUE(Rectangle(dc, 10, 20, 110, 70));
  auto ops = Ops();
  // With neither pen nor brush the call still succeeds but makes no op, and the test ends there,
  // as there is no first op to look at.
  ASSERT_EQ(ops.size(), c.drawn ? 1u : 0u);
  if (!c.drawn) return;
  EXPECT_EQ(ops[0].kind, c.kind);
  // The right and bottom edges are left out in the compatible mode.
  std::vector<POINTL> want{{109, 20}, {10, 20}, {10, 69}, {109, 69}};
  // The outline starts at the top right and runs by the top left, with right and bottom one less
  // than asked: 110 gives 109 and 70 gives 69. The same points are expected with each pen, the
  // null pen included.
  EXPECT_EQ(Pixels(ops[0].path), want);
  EXPECT_EQ(ops[0].path.types.front(), PT_MOVETO);
  // The last edge is drawn by the close flag on the fourth point; there is no fifth point
  // repeating the first.
  EXPECT_EQ(ops[0].path.types.back(), PT_LINETO | PT_CLOSEFIGURE);
  EXPECT_TRUE(ops[0].clip.whole);
}

// A null pen takes away the stroke and a null brush the fill, so the pair decides which of the
// three path ops is made, or that there is none.
const ShapeCase kShapeCases[] = {
    {"PenAndBrush", BLACK_PEN, GRAY_BRUSH, true, DeviceOp::StrokeAndFill},
    {"BrushOnly", NULL_PEN, GRAY_BRUSH, true, DeviceOp::FillPath},
    {"PenOnly", BLACK_PEN, NULL_BRUSH, true, DeviceOp::StrokePath},
    {"Neither", NULL_PEN, NULL_BRUSH, false, DeviceOp::StrokePath},
};
INSTANTIATE_TEST_SUITE_P(Objects, DcDrawShapeKinds, ::testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DcDrawTest, AdvancedModeRectangleKeepsItsEdgesAndTurnsWithTheWorld) {
  SetGraphicsMode(dc, GM_ADVANCED);
  ASSERT_TRUE(Rectangle(dc, 0, 0, 100, 50));
  EXPECT_EQ(Pixels(One().path), (std::vector<POINTL>{{100, 0}, {0, 0}, {0, 50}, {100, 50}}));
  // This maps (x, y) to (500 - y, x). The corner (100, 50) becomes (450, 100), and the points keep
  // the order of the unturned outline, so the first is still the logical top right.
  XFORM turn = Xf(0, 1, -1, 0, 500, 0);
  SetWorldTransform(dc, &turn);
  ASSERT_TRUE(Rectangle(dc, 0, 0, 100, 50));
  EXPECT_EQ(Pixels(One().path), (std::vector<POINTL>{{500, 100}, {500, 0}, {450, 0}, {450, 100}}));
}

TEST_F(DcDrawTest, LinesFollowTheCurrentPosition) {
  MoveToEx(dc, 10, 10, nullptr);
  ASSERT_TRUE(LineTo(dc, 50, 10));
  POINT pts[] = {{60, 20}, {70, 30}};
  // The op's path starts at the position the line before it left, (50, 10), which is why it has
  // three points for the two given here. The position then moves to the last point.
  ASSERT_TRUE(PolylineTo(dc, pts, 2));
  POINT cur;
  GetCurrentPositionEx(dc, &cur);
  EXPECT_EQ(cur, (POINT{70, 30}));
  ASSERT_TRUE(Polyline(dc, pts, 2));  // neither uses nor moves it
  GetCurrentPositionEx(dc, &cur);
  EXPECT_EQ(cur, (POINT{70, 30}));
  auto ops = Ops();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(Pixels(ops[0].path), (std::vector<POINTL>{{10, 10}, {50, 10}}));
  EXPECT_EQ(Pixels(ops[1].path), (std::vector<POINTL>{{50, 10}, {60, 20}, {70, 30}}));
  EXPECT_EQ(ops[2].kind, DeviceOp::StrokePath);
  EXPECT_EQ(ops[0].pen.kind, DcPen::Cosmetic);
  // The low byte mixes the foreground and the high byte the background; with the default opaque
  // background both are the pen's copy mix.
  EXPECT_EQ(ops[0].mix, static_cast<MIX>(R2_COPYPEN | (R2_COPYPEN << 8)));
  // One point makes no line, so the call is refused.
  EXPECT_FALSE(Polyline(dc, pts, 1));
  POINT bez[] = {{0, 0}, {1, 1}, {2, 2}};
  // A Bézier run takes a start point and three more for each curve, so the count must be 3n + 1;
  // three points are one short of a single curve.
  EXPECT_FALSE(PolyBezier(dc, bez, 3));
}

TEST_F(DcDrawTest, EllipseIsFourBeziersAndArcsFollowTheArcDirection) {
  // The right and bottom are left out, so 201 by 101 gives an ellipse 200 wide and 100 high with
  // its centre at (100, 50). Its path is a start point and three points for each of four curves,
  // 13 in all, beginning at the right end.
  ASSERT_TRUE(Ellipse(dc, 0, 0, 201, 101));
  DeviceOp e = One();
  ASSERT_EQ(e.path.points.size(), 13u);
  EXPECT_EQ(e.path.types[1], PT_BEZIERTO);
  EXPECT_EQ(e.path.points[0].x, 200 * 16);
  EXPECT_EQ(e.path.points[0].y, 50 * 16);
  // The top of the ellipse comes first counterclockwise (y down on the page).
  EXPECT_EQ(e.path.points[3].x, 100 * 16);
  EXPECT_EQ(e.path.points[3].y, 0);

  // From the right end to the top: a quarter counterclockwise, three
  // quarters clockwise.
  ASSERT_TRUE(Arc(dc, 0, 0, 201, 201, 300, 100, 100, -50));
  DeviceOp ccw = One();
  EXPECT_EQ(ccw.path.points.size(), 4u);
  EXPECT_EQ(SetArcDirection(dc, AD_CLOCKWISE), AD_COUNTERCLOCKWISE);
  ASSERT_TRUE(Arc(dc, 0, 0, 201, 201, 300, 100, 100, -50));
  DeviceOp cw = One();
  EXPECT_EQ(cw.path.points.size(), 10u);
  EXPECT_EQ(cw.path.points[3].y, 200 * 16);  // by the bottom
  EXPECT_EQ(cw.kind, DeviceOp::StrokePath);
  // A pie starts its path at the centre, so that its two straight sides are part of the figure,
  // and it is filled as well as stroked, unlike the arc.
  ASSERT_TRUE(Pie(dc, 0, 0, 201, 201, 300, 100, 100, -50));
  DeviceOp pie = One();
  EXPECT_EQ(pie.kind, DeviceOp::StrokeAndFill);
  EXPECT_EQ(Pixels(pie.path)[0], (POINTL{100, 100}));
}

TEST_F(DcDrawTest, PensBecomeCosmeticOrGeometricByTheirDeviceWidth) {
  HPEN thin = CreatePen(PS_SOLID, 1, RGB(1, 0, 0));
  SelectObject(dc, thin);
  // A pen's width is in logical units and is turned into pixels when the line is drawn. One unit
  // is 600 / 254 pixels here, wider than one pixel, so the pen is geometric; back in the text mode
  // the same pen is one pixel wide and becomes cosmetic.
  SetMapMode(dc, MM_LOMETRIC);  // one unit is 2.36 pixels
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 100, 0);
  DcPen p = One().pen;
  EXPECT_EQ(p.kind, DcPen::Geometric);
  EXPECT_NEAR(p.width, 600.0 / 254.0, 1e-4);
  EXPECT_EQ(p.color, RGB(1, 0, 0));
  SetMapMode(dc, MM_TEXT);
  LineTo(dc, 10, 10);
  EXPECT_EQ(One().pen.kind, DcPen::Cosmetic);

  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 9), 0};
  DWORD dashes[] = {10, 5};
  HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 4, &lb, 2, dashes);
  SelectObject(dc, ext);
  // Three pixels a unit scale the dashes along with the width: 4 gives 12, and the dashes of 10
  // and 5 give 30 and 15.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1, 1, nullptr);
  SetViewportExtEx(dc, 3, 3, nullptr);
  LineTo(dc, 20, 20);
  p = One().pen;
  EXPECT_EQ(p.kind, DcPen::Geometric);
  EXPECT_FLOAT_EQ(p.width, 12);
  EXPECT_EQ(p.style, static_cast<ULONG>(PS_USERSTYLE));
  EXPECT_EQ(p.endCap, static_cast<ULONG>(PS_ENDCAP_FLAT));
  EXPECT_EQ(p.join, static_cast<ULONG>(PS_JOIN_MITER));
  EXPECT_EQ(p.userStyle, (std::vector<ULONG>{30, 15}));
  // This stock pen has no colour of its own but takes the DC's pen colour. The colour is set after
  // the pen is selected and must still show in the line.
  SelectObject(dc, GetStockObject(DC_PEN));
  SetDCPenColor(dc, RGB(7, 7, 7));
  LineTo(dc, 0, 0);
  EXPECT_EQ(One().pen.color, RGB(7, 7, 7));
  DeleteObject(thin);
  DeleteObject(ext);
}

TEST_F(DcDrawTest, BrushesCarryTheDcColoursTheyNeed) {
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 9, 0));
  SelectObject(dc, hatch);
  // Without a pen the rectangle makes a single fill op, so the brush can be looked at alone.
  SelectObject(dc, GetStockObject(NULL_PEN));
  SetBkColor(dc, RGB(1, 1, 1));
  SetBkMode(dc, TRANSPARENT);
  Rectangle(dc, 0, 0, 10, 10);
  DeviceOp op = One();
  EXPECT_EQ(op.brush.kind, DcBrush::Hatched);
  EXPECT_EQ(op.brush.hatch, static_cast<ULONG>(HS_CROSS));
  EXPECT_EQ(op.brush.background, RGB(1, 1, 1));
  EXPECT_FALSE(op.brush.opaqueBackground);
  // In the transparent mode the background half of the mix leaves the page as it is, so the gaps
  // between the hatch lines stay untouched, though the op still carries the background colour.
  EXPECT_EQ(op.mix, static_cast<MIX>(R2_COPYPEN | (R2_NOP << 8)));

  // A monochrome bitmap pattern: 0 bits in the text colour, 1 bits in the
  // background colour.
  const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  // Each row is given as one 16-bit word, and the low byte, which comes first in memory, holds its
  // eight pixels. The op's rows are four bytes long, so byte 4 is the start of the second row,
  // 0x55.
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(bm);
  SelectObject(dc, pattern);
  SetTextColor(dc, RGB(255, 0, 0));
  SetBkColor(dc, RGB(0, 0, 255));
  SetBrushOrgEx(dc, 3, 4, nullptr);
  Rectangle(dc, 0, 0, 10, 10);
  op = One();
  EXPECT_EQ(op.brush.kind, DcBrush::Pattern);
  EXPECT_EQ(op.brush.pattern.width, 8);
  EXPECT_EQ(op.brush.pattern.stride, 4);
  EXPECT_EQ(op.brush.pattern.bits[4], 0x55);
  // The palette holds red in the high byte, while RGB() puts it in the low one, so the two have to
  // trade places: the text's red becomes 0xFF0000 and the background's blue 0x0000FF.
  EXPECT_EQ(op.brush.pattern.palette, (std::vector<ULONG>{0xFF0000, 0x0000FF}));
  EXPECT_EQ(op.brush.origin, (POINTL{3, 4}));
  // The background mode is still transparent, but a pattern covers its whole area: its 1 bits are
  // painted in the background colour, so both halves of the mix copy.
  EXPECT_EQ(op.mix, static_cast<MIX>(R2_COPYPEN | (R2_COPYPEN << 8)));

  SelectObject(dc, GetStockObject(DC_BRUSH));
  SetDCBrushColor(dc, RGB(5, 6, 7));
  SetROP2(dc, R2_XORPEN);
  Rectangle(dc, 0, 0, 10, 10);
  op = One();
  EXPECT_EQ(op.brush.color, RGB(5, 6, 7));
  EXPECT_EQ(op.mix, static_cast<MIX>(R2_XORPEN | (R2_XORPEN << 8)));
  // The last brush selected is a stock one, so neither the hatch nor the pattern is in use and
  // both can be deleted.
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(hatch), static_cast<HGDIOBJ>(pattern), static_cast<HGDIOBJ>(bm)})
    EXPECT_TRUE(DeleteObject(o));
}

// ----------------------------------------------------------------- clips
TEST_F(DcDrawTest, ClipRectanglesCombineIntoTheOpsClip) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportExtEx(dc, 2, 2, nullptr);  // two pixels a unit
  // Clip rectangles are given in logical units and kept in pixels: 0 to 50 becomes 0 to 100, and
  // the hole from 10 to 20 becomes 20 to 40. The hole splits the clip into three bands, the middle
  // one in two pieces, so there are four rectangles from top to bottom.
  EXPECT_EQ(IntersectClipRect(dc, 0, 0, 50, 50), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(dc, 10, 10, 20, 20), COMPLEXREGION);
  PatBlt(dc, 0, 0, 100, 100, PATCOPY);
  DeviceOp op = One();
  ASSERT_FALSE(op.clip.whole);
  std::vector<RECTL> want{{0, 0, 100, 20}, {0, 20, 20, 40}, {40, 20, 100, 40}, {0, 40, 100, 100}};
  EXPECT_EQ(op.clip.rects, want);
  // The offset is in logical units too, so 5 units move every rectangle 10 pixels to the right.
  EXPECT_EQ(OffsetClipRgn(dc, 5, 0), COMPLEXREGION);
  PatBlt(dc, 0, 0, 100, 100, PATCOPY);
  EXPECT_EQ(One().clip.rects[0], (RECTL{10, 0, 110, 20}));
  // Nothing visible: nothing drawn, and no failure.
  IntersectClipRect(dc, 500, 500, 600, 600);
  EXPECT_TRUE(PatBlt(dc, 0, 0, 100, 100, PATCOPY));
  EXPECT_TRUE(Ops().empty());
  // A null region takes the clip away altogether, so the next op is again marked as unclipped
  // instead of listing rectangles.
  EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
  PatBlt(dc, 0, 0, 100, 100, PATCOPY);
  EXPECT_TRUE(One().clip.whole);
}

struct RgnCase {
  const char* name;
  int mode;
  // Expected in the order the region gives them: bands from top to bottom, and pieces from left to
  // right within a band.
  std::vector<RECTL> rects;
  int result;
};
void PrintTo(const RgnCase& c, std::ostream* os) { *os << c.name; }
class DcDrawRegions : public ::testing::TestWithParam<RgnCase> {};

TEST_P(DcDrawRegions, CombineGivesTheBandsOfTheResult) {
  const RgnCase& c = GetParam();
  // The combined result goes into a region that must already exist, which is why an empty one is
  // made for it.
  HRGN a = CreateRectRgn(0, 0, 20, 20), b = CreateRectRgn(10, 10, 30, 30), d = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.result);
  // Without a buffer the call returns the size needed for the header and the rectangles; the
  // second call must then fill exactly that many bytes.
  DWORD size = GetRegionData(d, 0, nullptr);
  std::vector<BYTE> buf(size);
  ASSERT_EQ(GetRegionData(d, size, reinterpret_cast<RGNDATA*>(buf.data())), size);
  auto* data = reinterpret_cast<RGNDATA*>(buf.data());
  std::vector<RECTL> got(data->rdh.nCount);
  memcpy(got.data(), data->Buffer, got.size() * sizeof(RECTL));
  EXPECT_EQ(got, c.rects);
  // The same rectangles build the same region again.
  HRGN again = ExtCreateRegion(nullptr, size, data);
  // The exclusive-or of two regions is empty only when both cover the same pixels, so this
  // compares the rebuilt region with the first result.
  EXPECT_EQ(CombineRgn(again, again, d, RGN_XOR), NULLREGION);
  for (HRGN r : {a, b, d, again}) DeleteObject(r);
}

// The two squares cover 0 to 20 and 10 to 30 on both axes. Rows 0 to 10 meet only the first, rows
// 10 to 20 both, rows 20 to 30 only the second, so the union has three bands, the middle one
// running from 0 to 30. The copy mode ignores the second square.
const RgnCase kRgnCases[] = {
    {"And", RGN_AND, {{10, 10, 20, 20}}, SIMPLEREGION},
    {"Or", RGN_OR, {{0, 0, 20, 10}, {0, 10, 30, 20}, {10, 20, 30, 30}}, COMPLEXREGION},
    {"Xor",
     RGN_XOR,
     {{0, 0, 20, 10}, {0, 10, 10, 20}, {20, 10, 30, 20}, {10, 20, 30, 30}},
     COMPLEXREGION},
    {"Diff", RGN_DIFF, {{0, 0, 20, 10}, {0, 10, 10, 20}}, COMPLEXREGION},
    {"Copy", RGN_COPY, {{0, 0, 20, 20}}, SIMPLEREGION},
};
INSTANTIATE_TEST_SUITE_P(Modes, DcDrawRegions, ::testing::ValuesIn(kRgnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DcDrawRegionData, DamagedRegionDataIsRefused) {
  struct {
    RGNDATAHEADER h;
    RECTL r[2];
  } data{{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 2, 32, {0, 0, 9, 9}}, {{0, 0, 5, 5}, {2, 2, 9, 9}}};
  // One byte short, so the second rectangle that the header announces isn't fully there.
  EXPECT_EQ(ExtCreateRegion(nullptr, sizeof(data) - 1, reinterpret_cast<RGNDATA*>(&data)), nullptr);
  data.h.iType = 7;
  EXPECT_EQ(ExtCreateRegion(nullptr, sizeof(data), reinterpret_cast<RGNDATA*>(&data)), nullptr);
  data.h.iType = RDH_RECTANGLES;
  // At 16 bytes a rectangle this count makes 2^34 bytes, which is 0 in 32 bits. A size check done
  // in 32 bits would let it through, so the size has to be worked out more widely or the count
  // bounded first.
  data.h.nCount = 0x40000000;
  EXPECT_EQ(ExtCreateRegion(nullptr, sizeof(data), reinterpret_cast<RGNDATA*>(&data)), nullptr);
  data.h.nCount = 2;
  // Overlapping rectangles are taken as their union.
  HRGN r = ExtCreateRegion(nullptr, sizeof(data), reinterpret_cast<RGNDATA*>(&data));
  ASSERT_NE(r, nullptr);
  // (8, 8) is in the second rectangle. (8, 1) is inside the bounding box but in neither rectangle,
  // so it tells their union from the box.
  EXPECT_TRUE(PtInRegion(r, 8, 8));
  EXPECT_FALSE(PtInRegion(r, 8, 1));
  // Doubled and moved 100 to the right, the box from 0 to 9 becomes 100 to 118 across and 0 to 18
  // down.
  XFORM twice{2, 0, 0, 2, 100, 0};
  HRGN t = ExtCreateRegion(&twice, sizeof(data), reinterpret_cast<RGNDATA*>(&data));
  RECT box;
  EXPECT_EQ(GetRgnBox(t, &box), COMPLEXREGION);
  EXPECT_EQ(box, (RECTL{100, 0, 118, 18}));
  DeleteObject(r);
  DeleteObject(t);
}

TEST_F(DcDrawTest, PaintRgnTakesTheRegionInLogicalUnitsWithinTheClip) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportExtEx(dc, 10, 10, nullptr);
  // The region is scaled by 10 into pixels, (10, 10) to (30, 20), while the clip region is taken
  // as pixels already. Their overlap ends at 25, and the op carries it as its clip.
  HRGN r = CreateRectRgn(1, 1, 3, 2);
  HRGN clip = CreateRectRgn(0, 0, 25, 100);  // device units
  SelectClipRgn(dc, clip);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(PaintRgn(dc, r));
  DeviceOp op = One();
  EXPECT_EQ(op.kind, DeviceOp::Paint);
  EXPECT_EQ(op.clip.rects, (std::vector<RECTL>{{10, 10, 25, 20}}));
  EXPECT_EQ(op.brush.color, RGB(0, 0, 0));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  ASSERT_TRUE(FillRgn(dc, r, red));
  EXPECT_EQ(One().brush.color, RGB(255, 0, 0));
  EXPECT_FALSE(FillRgn(dc, r, nullptr));
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(r), static_cast<HGDIOBJ>(clip), static_cast<HGDIOBJ>(red)})
    DeleteObject(o);
}

// ----------------------------------------------------------------- paths
TEST_F(DcDrawTest, PathBracketCollectsFiguresUntilFilled) {
  EXPECT_FALSE(FillPath(dc));  // no path
  ASSERT_TRUE(BeginPath(dc));
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 100, 0);
  LineTo(dc, 100, 100);
  CloseFigure(dc);
  Rectangle(dc, 200, 200, 300, 300);
  // Inside the bracket the drawing calls only add to the path, which can be filled once the
  // bracket has ended.
  EXPECT_TRUE(Ops().empty());  // nothing drawn inside the bracket
  EXPECT_FALSE(FillPath(dc));  // still open
  ASSERT_TRUE(EndPath(dc));
  POINT pts[16];
  BYTE types[16];
  // With a size of 0 only the count is returned: three points for the triangle and four for the
  // rectangle. The triangle's closing side is a flag on its last point and adds no point.
  ASSERT_EQ(GetPath(dc, nullptr, nullptr, 0), 7);
  ASSERT_EQ(GetPath(dc, pts, types, 16), 7);
  EXPECT_EQ(types[0], PT_MOVETO);
  EXPECT_EQ(types[2], PT_LINETO | PT_CLOSEFIGURE);
  EXPECT_EQ(pts[2], (POINT{100, 100}));
  EXPECT_EQ(types[3], PT_MOVETO);
  // Set after the path was ended, the fill mode still counts, because it is read when the path is
  // filled.
  SetPolyFillMode(dc, WINDING);
  ASSERT_TRUE(FillPath(dc));
  DeviceOp op = One();
  EXPECT_EQ(op.kind, DeviceOp::FillPath);
  EXPECT_EQ(op.fillMode, static_cast<ULONG>(FP_WINDINGMODE));
  EXPECT_EQ(op.path.points.size(), 7u);
  EXPECT_EQ(op.path.types[6], PT_LINETO | PT_CLOSEFIGURE);
  EXPECT_FALSE(StrokePath(dc));  // the fill used the path up
}

TEST_F(DcDrawTest, SelectClipPathClipsToThePathsPixels) {
  BeginPath(dc);
  POINT tri[] = {{0, 0}, {8, 0}, {0, 8}};
  Polygon(dc, tri, 3);
  EndPath(dc);
  // The clip is made from whole pixels. Pixel x of row y has its centre inside when (x + 0.5) + (y
  // + 0.5) < 8, so a centre right on the slanted edge is left out. Row 0 keeps 7 pixels, row 6
  // keeps one and row 7 none, which leaves seven rectangles.
  ASSERT_TRUE(SelectClipPath(dc, RGN_COPY));
  PatBlt(dc, 0, 0, 8, 8, PATCOPY);
  DeviceOp op = One();
  ASSERT_FALSE(op.clip.whole);
  // Row y holds the pixels whose centres are inside: 8 - y - 1 of them.
  ASSERT_EQ(op.clip.rects.size(), 7u);
  for (LONG y = 0; y < 7; ++y) EXPECT_EQ(op.clip.rects[static_cast<size_t>(y)], (RECTL{0, y, 7 - y, y + 1}));
}

// ------------------------------------------------------------------ text
TEST_F(DcDrawTest, TextIsPlacedByTheFontsAdvancesAndTheAlignment) {
  LOGFONTW lf{};
  // A negative height asks for the size of the characters themselves, without the cell's extra
  // space, so in the text mode it becomes the pixel height as it is.
  lf.lfHeight = -100;
  HFONT f = CreateFontIndirectW(&lf);
  SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  ASSERT_TRUE(TextOutW(dc, 1000, 1000, u"AB", 2));
  DeviceOp left = One();
  EXPECT_EQ(left.kind, DeviceOp::Text);
  EXPECT_EQ(left.font.pixelHeight, 100);
  EXPECT_FALSE(left.opaque);
  ASSERT_EQ(left.positions.size(), 2u);
  EXPECT_EQ(left.positions[0].x, 1000);
  LONG ascent = left.positions[0].y - 1000;  // TA_TOP: the base line is an ascent down
  // The font is left unnamed, so its exact measures depend on the face chosen; the checks are
  // ranges, and the advance measured here is reused in the exact checks further down.
  EXPECT_GT(ascent, 70);
  EXPECT_LT(ascent, 110);
  LONG advA = left.positions[1].x - 1000;
  EXPECT_GT(advA, 40);

  SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
  ASSERT_TRUE(TextOutW(dc, 1000, 1000, u"A", 1));
  DeviceOp right = One();
  // Right alignment puts the text's end at the reference point, so its start lies one advance to
  // the left; with the base line aligned, y stays 1000.
  EXPECT_EQ(right.positions[0], (POINTL{1000 - advA, 1000}));

  // The character extra goes after every character.
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  EXPECT_EQ(SetTextCharacterExtra(dc, 7), 0);
  ASSERT_TRUE(TextOutW(dc, 1000, 1000, u"AB", 2));
  DeviceOp extra = One();
  EXPECT_EQ(extra.positions[1].x - extra.positions[0].x, advA + 7);
  SetTextCharacterExtra(dc, 0);

  SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_UPDATECP);
  MoveToEx(dc, 10, 500, nullptr);
  INT dx[] = {300, 200};
  // With the current position in use, the (0, 0) passed here is ignored and the text starts at
  // (10, 500). The given steps replace the font's advances: the second character is at 10 + 300 =
  // 310, and the position ends at 310 + 200 = 510.
  ASSERT_TRUE(ExtTextOutW(dc, 0, 0, 0, nullptr, u"AB", 2, dx));
  DeviceOp spaced = One();
  EXPECT_EQ(spaced.positions, (std::vector<POINTL>{{10, 500}, {310, 500}}));
  POINT cur;
  GetCurrentPositionEx(dc, &cur);
  EXPECT_EQ(cur, (POINT{510, 500}));
  // A font can't be deleted while it is selected, so a stock font takes its place first. The other
  // font tests end the same way.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

// A font's escapement turns its text counter-clockwise on the page: the
// glyphs step along the turned base line by the face's advances, the op's
// font carries the turn for its glyph images, the top alignment moves
// across the turned base line, and the underline is a turned figure drawn
// after the glyphs.
TEST_F(DcDrawTest, TextRunsAlongItsEscapement) {
  // Each call draws the same four letters, puts the old font back so that its own can be deleted,
  // and returns the ops of this call only. The underline is asked for each time, so the level and
  // the turned results differ only by the angle.
  auto print = [&](LONG escapement, UINT align) {
    LOGFONTW lf{};
    lf.lfHeight = -100;
    // Angles are in tenths of a degree: 300 is 30 degrees.
    lf.lfEscapement = lf.lfOrientation = escapement;
    lf.lfUnderline = 1;
    std::u16string face = u"Liberation Sans";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    SetTextAlign(dc, align);
    SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(TextOutW(dc, 1000, 2000, u"HHHH", 4));
    SelectObject(dc, old);
    DeleteObject(f);
    return Ops();
  };
  // Level text carries its underline within the text op, so there is one op; turned text makes a
  // second op for the bar.
  const std::vector<DeviceOp> level = print(0, TA_BASELINE), turned = print(300, TA_BASELINE);
  ASSERT_EQ(level.size(), 1u);
  ASSERT_EQ(turned.size(), 2u);
  EXPECT_EQ(level[0].font.angle, 0);
  const DeviceOp& text = turned[0];
  ASSERT_EQ(text.kind, DeviceOp::Text);
  EXPECT_EQ(text.font.angle, 300);
  const double step = level[0].positions[1].x - level[0].positions[0].x;
  EXPECT_GT(step, 50);
  EXPECT_EQ(text.positions[0], (POINTL{1000, 2000}));
  // At 30 degrees each step moves cos 30 of the level advance to the right and sin 30 of it up,
  // and up is negative on the page. Positions are whole pixels, hence the small tolerance.
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_NEAR(text.positions[i].x - text.positions[0].x, i * step * std::cos(M_PI / 6), 1.5) << i;
    EXPECT_NEAR(text.positions[i].y - text.positions[0].y, -(i * step * std::sin(M_PI / 6)), 1.5) << i;
  }
  // The turned text's bounds hold its turned cell.
  EXPECT_LT(text.dest.top, text.positions[3].y - 100);
  EXPECT_TRUE(text.extraRects.empty());
  const DeviceOp& bar = turned[1];
  ASSERT_EQ(bar.kind, DeviceOp::FillPath);
  ASSERT_EQ(bar.path.points.size(), 4u);
  // The first edge of the bar gives its direction and length. Path points are in sixteenths of a
  // pixel, which doesn't matter for the angle but has to be divided out of the length; that should
  // equal the advances of all four letters.
  const double bx = bar.path.points[1].x - bar.path.points[0].x, by = bar.path.points[1].y - bar.path.points[0].y;
  EXPECT_NEAR(std::atan2(-by, bx) * 180 / M_PI, 30, 0.5) << "the bar runs along the turned base line";
  EXPECT_NEAR(std::hypot(bx, by) / 16, 4 * step, 2);
  // Top alignment: the base line lies the ascent below the reference point,
  // across the turned base line.
  const std::vector<DeviceOp> top = print(300, TA_TOP);
  ASSERT_EQ(top.size(), 2u);
  const double dx = top[0].positions[0].x - text.positions[0].x, dy = top[0].positions[0].y - text.positions[0].y;
  EXPECT_GT(std::hypot(dx, dy), 80);
  // The shift is at right angles to the base line. With y growing downward, a line rising at 30
  // degrees has its perpendicular at 60 degrees, down and to the right.
  EXPECT_NEAR(std::atan2(dy, dx) * 180 / M_PI, 90 - 30, 2);
}

TEST_F(DcDrawTest, OpaqueAndClippedTextRectangles) {
  RECT r{100, 100, 400, 200};
  SetBkColor(dc, RGB(0, 0, 200));
  // No text: the rectangle filled in the background colour.
  ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
  DeviceOp fill = One();
  EXPECT_EQ(fill.kind, DeviceOp::Blit);
  // This code fills with the brush alone and uses no source, so the brush has to carry the
  // background colour.
  EXPECT_EQ(fill.rop4, 0xF0F0u);
  EXPECT_FALSE(fill.hasSource);
  EXPECT_EQ(fill.dest, (RECTL{100, 100, 400, 200}));
  EXPECT_EQ(fill.brush.color, RGB(0, 0, 200));

  ASSERT_TRUE(ExtTextOutW(dc, 120, 120, ETO_CLIPPED | ETO_OPAQUE, &r, u"Hi", 2, nullptr));
  DeviceOp t = One();
  EXPECT_TRUE(t.opaque);
  EXPECT_EQ(t.opaqueRect, (RECTL{100, 100, 400, 200}));
  // The clipping option adds the rectangle to the op's clip. The DC has no clip of its own here,
  // so the rectangle is the whole of it.
  EXPECT_EQ(t.clip.rects, (std::vector<RECTL>{{100, 100, 400, 200}}));
  EXPECT_EQ(t.backColor, RGB(0, 0, 200));
  // Opaque background mode: the text's own box.
  ASSERT_TRUE(TextOutW(dc, 120, 120, u"Hi", 2));
  DeviceOp o = One();
  EXPECT_TRUE(o.opaque);
  EXPECT_EQ(o.opaqueRect.left, 120);
  EXPECT_EQ(o.opaqueRect.top, 120);
  // Glyph indexes are handed on as they are.
  WCHAR glyphs[] = {36, 37};
  ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_GLYPH_INDEX, nullptr, glyphs, 2, nullptr));
  DeviceOp g = One();
  EXPECT_TRUE(g.glyphIndexes);
  EXPECT_EQ(g.text, (std::vector<WCHAR>{36, 37}));
  EXPECT_GT(g.positions[1].x, g.positions[0].x);
}

// Which installed file a logical font prints with: the names documents use
// resolve to their metric-compatible faces, names the machine lacks to the
// family their pitch and family ask for, a Japanese font to the Japanese
// face, a style the face lacks to the regular face drawn bold or slanted.
struct FontCase {
  const char* name;
  const char16_t* face;
  LONG weight;
  BYTE italic;
  BYTE charset;
  BYTE pitchAndFamily;
  // The name without its folder, as the folder can differ between machines. The fonts named in the
  // table have to be installed for these tests to pass.
  const char* file;
  // True when bold was asked for but the chosen file isn't bold, so the strokes have to be
  // thickened while drawing.
  bool embolden;
};
void PrintTo(const FontCase& c, std::ostream* os) { *os << c.name; }
class DcDrawFonts : public DcDrawTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(DcDrawFonts, FaceNamesMapToTheInstalledFiles) {
  const FontCase& c = GetParam();
  LOGFONTW lf{};
  lf.lfHeight = -40;
  lf.lfWeight = c.weight;
  lf.lfItalic = c.italic;
  lf.lfCharSet = c.charset;
  lf.lfPitchAndFamily = c.pitchAndFamily;
  // Copying stops at the end of the name, and the zeroed record supplies the terminator. A new
  // name has to stay shorter than the record's 32 characters.
  for (int i = 0; c.face[i]; ++i) lf.lfFaceName[i] = c.face[i];
  HFONT f = CreateFontIndirectW(&lf);
  SelectObject(dc, f);
  TextOutW(dc, 0, 0, u"x", 1);
  const platform::fonts::Face face = One().font.face;
  // When the path has no slash, rfind gives npos and adding 1 wraps to 0, so the whole name is
  // compared.
  EXPECT_EQ(face.file.substr(face.file.rfind('/') + 1), c.file);
  EXPECT_EQ(face.embolden, c.embolden);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

// Some rows hold edge cases: a name in lower case still matches its family, a semi-bold weight
// picks the bold file, an empty name falls back on the fixed pitch, and bold Japanese text uses
// the regular file with thickening.
const FontCase kFontCases[] = {
    {"TimesNewRoman", u"Times New Roman", FW_NORMAL, 0, ANSI_CHARSET, 0, "LiberationSerif-Regular.ttf", false},
    {"TimesNewRomanItalic", u"Times New Roman", FW_NORMAL, 1, ANSI_CHARSET, 0, "LiberationSerif-Italic.ttf", false},
    {"ArialBold", u"Arial", FW_BOLD, 0, DEFAULT_CHARSET, 0, "LiberationSans-Bold.ttf", false},
    {"CourierNewBold", u"Courier New", FW_BOLD, 0, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "LiberationMono-Bold.ttf", false},
    {"CalibriItalic", u"Calibri", FW_NORMAL, 1, DEFAULT_CHARSET, 0, "Carlito-Italic.ttf", false},
    {"Cambria", u"Cambria", FW_NORMAL, 0, DEFAULT_CHARSET, 0, "Caladea-Regular.ttf", false},
    {"LiberationSerif", u"liberation serif", FW_NORMAL, 0, DEFAULT_CHARSET, 0, "LiberationSerif-Regular.ttf", false},
    {"MsGothic", u"MS Gothic", FW_NORMAL, 0, SHIFTJIS_CHARSET, FIXED_PITCH | FF_MODERN, "ipaexg.ttf", false},
    {"MsGothicBold", u"MS Gothic", FW_BOLD, 0, SHIFTJIS_CHARSET, 0, "ipaexg.ttf", true},
    {"MsSansSerif", u"MS Sans Serif", FW_NORMAL, 0, DEFAULT_CHARSET, 0, "DejaVuSans.ttf", false},
    {"Unknown", u"Frobnicate", FW_BOLD, 1, DEFAULT_CHARSET, 0, "DejaVuSans-BoldOblique.ttf", false},
    {"UnknownRoman", u"Frobnicate", FW_NORMAL, 0, DEFAULT_CHARSET, VARIABLE_PITCH | FF_ROMAN, "DejaVuSerif.ttf", false},
    {"NoNameFixed", u"", FW_NORMAL, 0, DEFAULT_CHARSET, FIXED_PITCH, "DejaVuSansMono.ttf", false},
    {"DejaVuSerif", u"DejaVu Serif", FW_SEMIBOLD, 0, DEFAULT_CHARSET, 0, "DejaVuSerif-Bold.ttf", false},
};
INSTANTIATE_TEST_SUITE_P(Faces, DcDrawFonts, ::testing::ValuesIn(kFontCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DcDrawTest, FontHeightsFollowTheMapping) {
  LOGFONTW lf{};
  lf.lfHeight = -254;  // a tenth of an inch under MM_LOMETRIC... times ten
  HFONT f = CreateFontIndirectW(&lf);
  SelectObject(dc, f);
  SetMapMode(dc, MM_LOMETRIC);
  TextOutW(dc, 0, 0, u"x", 1);
  // 254 tenths of a millimetre are one inch, which is 600 pixels on this device.
  EXPECT_EQ(One().font.pixelHeight, 600);
  // A positive height is the cell: ascent and descent together.
  lf.lfHeight = 254;
  HFONT cell = CreateFontIndirectW(&lf);
  SelectObject(dc, cell);
  TextOutW(dc, 0, 0, u"x", 1);
  LONG em = One().font.pixelHeight;
  // The 600 pixels now have to hold the descent as well, so the characters' own height comes out
  // smaller. How much smaller depends on the face, so only a range is checked.
  EXPECT_LT(em, 600);
  EXPECT_GT(em, 450);
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"xx", 2, &size));
  // The extent comes back in logical units, so its height is near the 254 asked for and not the
  // 600 pixels.
  EXPECT_NEAR(size.cy, 254, 2);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
  DeleteObject(cell);
}

// --------------------------------------------------------------- bitmaps
struct Dib24 {
  BITMAPINFOHEADER h{};
  std::vector<BYTE> bits;
  Dib24(LONG w, LONG hgt) {
    h.biSize = sizeof(h);
    h.biWidth = w;
    h.biHeight = hgt;
    h.biPlanes = 1;
    h.biBitCount = 24;
    // Rows are padded to a multiple of four bytes: 2 pixels take 6 bytes and are stored in 8,
    // while 4 pixels take 12 and need no padding.
    LONG stride = (w * 3 + 3) / 4 * 4;
    bits.assign(static_cast<size_t>(stride * std::abs(hgt)), 0);
    // The first byte of each row holds its memory row number plus one, which lets a test see
    // whether the rows were turned over. A negative height means a top-down image, so sizes use
    // its absolute value.
    for (LONG y = 0; y < std::abs(hgt); ++y) bits[static_cast<size_t>(y * stride)] = static_cast<BYTE>(y + 1);
  }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&h); }
};

TEST_F(DcDrawTest, StretchDibitsBlitsOneToOneAndStretchesOtherwise) {
  Dib24 dib(4, 3);  // bottom-up: memory row y is image row 2 - y
  ASSERT_EQ(StretchDIBits(dc, 10, 20, 4, 3, 0, 0, 4, 3, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 3);
  DeviceOp b = One();
  EXPECT_EQ(b.kind, DeviceOp::Blit);
  EXPECT_EQ(b.dest, (RECTL{10, 20, 14, 23}));
  EXPECT_EQ(b.srcOrigin, (POINTL{0, 0}));
  EXPECT_EQ(b.rop4, 0xCCCCu);
  EXPECT_EQ(b.source.format, static_cast<ULONG>(BMF_24BPP));
  EXPECT_TRUE(b.source.topDown);
  EXPECT_EQ(b.source.bits[0], 3);  // the last memory row is the top
  EXPECT_EQ(b.source.bits[static_cast<size_t>(2 * b.source.stride)], 1);

  // The source's lower two rows (counted from the bottom) at twice the size.
  ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 4, 0, 0, 4, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 2);
  DeviceOp s = One();
  EXPECT_EQ(s.kind, DeviceOp::Stretch);
  EXPECT_EQ(s.srcRect, (RECTL{0, 1, 4, 3}));
  EXPECT_EQ(s.dest, (RECTL{0, 0, 8, 4}));
  EXPECT_EQ(s.stretchMode, static_cast<ULONG>(BLACKONWHITE));

  // A negative source width mirrors: the destination turns over.
  StretchDIBits(dc, 0, 0, 4, 3, 4, 0, -4, 3, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY);
  DeviceOp m = One();
  EXPECT_EQ(m.kind, DeviceOp::Stretch);
  EXPECT_EQ(m.dest, (RECTL{4, 0, 0, 3}));
  EXPECT_EQ(m.srcRect, (RECTL{0, 0, 4, 3}));

  // A source reaching past the bitmap is cut, the destination with it.
  StretchDIBits(dc, 0, 0, 8, 3, 2, 0, 4, 3, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY);
  DeviceOp c = One();
  EXPECT_EQ(c.srcRect, (RECTL{2, 0, 4, 3}));
  EXPECT_EQ(c.dest, (RECTL{0, 0, 4, 3}));
}

TEST_F(DcDrawTest, DibPalettesAndMasksAreKept) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
  } info{};
  // The negative height marks the rows as top-down, so they are not turned over, unlike in the
  // test before.
  info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, -2, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  // The fields are in the order blue, green, red, so these bytes give the palette entry 0x302010.
  info.colors[0] = RGBQUAD{0x10, 0x20, 0x30, 0};
  info.colors[1] = RGBQUAD{0xFF, 0xFF, 0xFF, 0};
  DWORD bits[2] = {0x000000F0, 0x0000000F};
  ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 2, 0, 0, 8, 2, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                          SRCCOPY),
            2);
  DeviceOp op = One();
  EXPECT_EQ(op.source.format, static_cast<ULONG>(BMF_1BPP));
  EXPECT_EQ(op.source.palette, (std::vector<ULONG>{0x302010, 0xFFFFFF}));
  EXPECT_EQ(op.source.bits[0], 0xF0);  // top-down already

  // With bit fields, the three colour masks follow the header where a palette would otherwise be.
  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } bf{};
  bf.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, 1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
  bf.masks[0] = 0xF800;
  bf.masks[1] = 0x07E0;
  bf.masks[2] = 0x001F;
  // A row of one 16-bit pixel is padded to four bytes, so a second word is needed.
  WORD px[2] = {0xFFFF, 0};
  ASSERT_EQ(StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, px, reinterpret_cast<BITMAPINFO*>(&bf), DIB_RGB_COLORS,
                          SRCCOPY),
            1);
  op = One();
  EXPECT_EQ(op.source.redMask, 0xF800u);
  EXPECT_EQ(op.source.blueMask, 0x001Fu);
}

struct BadDibCase {
  const char* name;
  std::function<void(BITMAPINFOHEADER&)> damage;
};
void PrintTo(const BadDibCase& c, std::ostream* os) { *os << c.name; }
class DcDrawBadDibs : public DcDrawTest, public ::testing::WithParamInterface<BadDibCase> {};

TEST_P(DcDrawBadDibs, DamagedHeadersDrawNothing) {
  Dib24 dib(4, 4);
  // Only the header is changed and the pixels stay those of a 4 by 4 image, so the call has to
  // refuse from the header before it reads any row.
  GetParam().damage(dib.h);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 0);
  EXPECT_TRUE(Ops().empty());
}

// The huge width is positive and passes a plain sign check, but its row size doesn't fit in 32
// bits, so the size has to be checked for overflow.
const BadDibCase kBadDibs[] = {
    {"HeaderSize", [](BITMAPINFOHEADER& h) { h.biSize = 20; }},
    {"BitCount", [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }},
    {"Planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
    {"ZeroWidth", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
    {"NegativeWidth", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }},
    {"Compression", [](BITMAPINFOHEADER& h) { h.biCompression = BI_JPEG; }},
    {"Huge", [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF; }},
};
INSTANTIATE_TEST_SUITE_P(Headers, DcDrawBadDibs, ::testing::ValuesIn(kBadDibs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DcDrawTest, SetDibitsToDevicePlacesTheGivenScanLines) {
  Dib24 full(2, 4);
  // Lines 1 and 2 (from the bottom) of a four-line image.
  Dib24 part(2, 2);
  ASSERT_EQ(SetDIBitsToDevice(dc, 100, 100, 2, 4, 0, 0, 1, 2, part.bits.data(), full.Info(), DIB_RGB_COLORS), 2);
  DeviceOp op = One();
  EXPECT_EQ(op.kind, DeviceOp::Blit);
  EXPECT_EQ(op.source.height, 2);
  // Image rows 1..2 from the top hold them: placed one row down.
  EXPECT_EQ(op.dest, (RECTL{100, 101, 102, 103}));
  EXPECT_EQ(op.srcOrigin, (POINTL{0, 0}));
}

TEST_F(DcDrawTest, PatBltAndBitBltWithoutSource) {
  SelectObject(dc, GetStockObject(GRAY_BRUSH));
  // A negative width reaches to the left of the start, so 10 and -5 cover 5 to 10, and the op gets
  // its edges in order.
  ASSERT_TRUE(PatBlt(dc, 10, 10, -5, 5, PATINVERT));
  DeviceOp op = One();
  EXPECT_EQ(op.dest, (RECTL{5, 10, 10, 15}));
  EXPECT_EQ(op.rop4, 0x5A5Au);
  EXPECT_EQ(op.brush.color, RGB(128, 128, 128));
  ASSERT_TRUE(BitBlt(dc, 0, 0, 5, 5, nullptr, 0, 0, DSTINVERT));
  op = One();
  EXPECT_EQ(op.rop4, 0x5555u);
  EXPECT_EQ(op.brush.kind, DcBrush::Null);  // the pattern is not used
  // This code needs a source, which a pattern fill doesn't have and the next call leaves null, so
  // both fail and make no op.
  EXPECT_FALSE(PatBlt(dc, 0, 0, 5, 5, SRCCOPY));
  EXPECT_FALSE(BitBlt(dc, 0, 0, 5, 5, nullptr, 0, 0, SRCCOPY));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  // A null brush paints nothing, and that is not a failure: the call succeeds without an op.
  EXPECT_TRUE(PatBlt(dc, 0, 0, 5, 5, PATCOPY));
  EXPECT_TRUE(Ops().empty());
}

// --------------------------------------------------------------- failures
TEST_F(DcDrawTest, RefusedOpsFailTheCall) {
  // While this is set the device turns down the ops, and each drawing call must pass that on to
  // its caller. The last call shows that a refusal leaves the DC usable.
  platform::SetOpCaptureRefusal(dc, true);
  EXPECT_FALSE(Rectangle(dc, 0, 0, 10, 10));
  EXPECT_FALSE(PatBlt(dc, 0, 0, 10, 10, PATCOPY));
  EXPECT_FALSE(TextOutW(dc, 0, 0, u"x", 1));
  platform::SetOpCaptureRefusal(dc, false);
  EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10));
}

struct HandleCase {
  const char* name;
  std::function<bool(HDC)> call;  // true when the call failed
};
void PrintTo(const HandleCase& c, std::ostream* os) { *os << c.name; }
class DcDrawNotADc : public ::testing::TestWithParam<HandleCase> {};

TEST_P(DcDrawNotADc, FailsWithInvalidHandle) {
  HDC bogus = reinterpret_cast<HDC>(0x5A5A5A50);
  // Cleared first, so that the error found afterwards must have been set by the call under test.
  SetLastError(0);
  EXPECT_TRUE(GetParam().call(bogus));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The calls report failure in different ways, as false, null, 0 or the region error, so each case
// turns its own into a plain true. The bitmap call also gets null bits and header, and the handle
// must still be the error reported.
const HandleCase kHandleCases[] = {
    {"Rectangle", [](HDC h) { return !Rectangle(h, 0, 0, 1, 1); }},
    {"TextOut", [](HDC h) { return !TextOutW(h, 0, 0, u"a", 1); }},
    {"SelectObject", [](HDC h) { return SelectObject(h, GetStockObject(BLACK_PEN)) == nullptr; }},
    {"SetMapMode", [](HDC h) { return SetMapMode(h, MM_TEXT) == 0; }},
    {"SaveDC", [](HDC h) { return SaveDC(h) == 0; }},
    {"IntersectClipRect", [](HDC h) { return IntersectClipRect(h, 0, 0, 1, 1) == ERROR; }},
    {"StretchDIBits",
     [](HDC h) { return StretchDIBits(h, 0, 0, 1, 1, 0, 0, 1, 1, nullptr, nullptr, 0, SRCCOPY) == 0; }},
    {"BeginPath", [](HDC h) { return !BeginPath(h); }},
};
INSTANTIATE_TEST_SUITE_P(Calls, DcDrawNotADc, ::testing::ValuesIn(kHandleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// ------------------------------------------------ through a printer's DC
namespace {

class DcDrawPrinted : public zdtest::RecordingPrinter {
 protected:
  // Draws one page with `draw` and gives the drawing hooks' lines.
  std::vector<std::string> Page(const std::function<void(HDC)>& draw) {
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
    // A check that returns at once can't be used in a function that gives back a value, so the
    // null DC is handled by hand on the next line.
    EXPECT_NE(dc, nullptr);
    if (!dc) return {};
    DOCINFOW di{sizeof(DOCINFOW), u"Drawing", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    EXPECT_GT(StartPage(dc), 0);
    // The log is emptied after the page has started, so the hooks called on starting up don't mix
    // with those of the drawing.
    ClearLog();
    draw(dc);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    std::vector<std::string> out;
    // Read only after the document has ended, so that drawing played to the driver at the end of
    // the page is included. Lines are kept by how they start, so a new drawing hook has to be
    // added to this list to be seen.
    for (const std::string& l : Log())
      if (l.rfind("DrvBitBlt", 0) == 0 || l.rfind("DrvCopyBits", 0) == 0 || l.rfind("DrvStretchBlt", 0) == 0 ||
          l.rfind("DrvFillPath", 0) == 0 || l.rfind("DrvStrokePath", 0) == 0 ||
          l.rfind("DrvStrokeAndFillPath", 0) == 0 || l.rfind("DrvTextOut", 0) == 0 || l.rfind("DrvPaint", 0) == 0)
        out.push_back(l);
    return out;
  }
};

TEST_F(DcDrawPrinted, DrawingCallsReachTheDriversHooks) {
  auto lines = Page([](HDC dc) {
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    EXPECT_TRUE(Rectangle(dc, 10, 20, 110, 70));
    EXPECT_TRUE(TextOutW(dc, 20, 100, u"Hi", 2));
    Dib24 dib(4, 3);
    EXPECT_EQ(StretchDIBits(dc, 200, 10, 8, 6, 0, 0, 4, 3, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 3);
    // Set after the first three drawings, so only the fill below carries the clip.
    IntersectClipRect(dc, 0, 0, 50, 50);
    EXPECT_TRUE(PatBlt(dc, 0, 0, 400, 300, PATCOPY));
  });
  // The test stops here if the count is wrong, so the indexed checks below stay within the list.
  ASSERT_EQ(lines.size(), 4u);
  auto has = [&](size_t i, const std::string& part) {
    EXPECT_NE(lines[i].find(part), std::string::npos) << lines[i] << " lacks " << part;
  };
  has(0, "DrvStrokeAndFillPath path=4(10,20,109,69)");
  has(0, "fill:brush=solid:0x808080");
  has(1, "DrvTextOut glyphs=2");
  has(1, "opaque=(20,100,");
  has(2, "DrvStretchBlt trg=(200,10,208,16) src=4x3");
  // The target keeps its full size and the clip is passed beside it; cutting to the clip is left
  // to the driver.
  has(3, "DrvBitBlt rop4=0xF0F0 trg=(0,0,400,300)");
  has(3, "clip=R1(0,0,50,50)");
}

TEST_F(DcDrawPrinted, BandsGetTheDrawingThatMeetsThem) {
  // Bands of 100 rows split the 300-row page into three.
  Configure("mode banding\npage 400 300\nband 100");
  auto lines = Page([](HDC dc) {
    SelectObject(dc, GetStockObject(NULL_PEN));
    // The bottom edge is left out, so the rectangle covers rows 150 to 250 and meets the bands
    // starting at 100 and 200, but not the first.
    EXPECT_TRUE(Rectangle(dc, 10, 150, 110, 251));  // the second and third bands
    EXPECT_TRUE(PatBlt(dc, 0, 0, 10, 10, BLACKNESS));  // the first
  });
  ASSERT_EQ(lines.size(), 3u);
  // The fill was drawn second but comes first, because the drawing is given out band by band.
  // Three lines in all show that a band doesn't get drawing that lies outside it.
  EXPECT_EQ(lines[0].rfind("DrvBitBlt rop4=0x0 trg=(0,0,10,10)", 0), 0u) << lines[0];
  // Each band's drawing is in its own pixels: the band's origin taken off.
  EXPECT_EQ(lines[1].rfind("DrvFillPath path=4(10,50,109,150)", 0), 0u) << lines[1];
  // The third band starts at row 200, so 150 becomes -50 and 250 becomes 50. The path is handed
  // over whole, and the part above the band has a negative y.
  EXPECT_EQ(lines[2].rfind("DrvFillPath path=4(10,-50,109,50)", 0), 0u) << lines[2];
}

}  // namespace
