// Playing metafiles onto a DC: the placement of the picture frame, the
// metafile's mapping and state, its objects, clipping, text and bitmaps,
// unknown records, enumeration, and pages exported by applications. The
// DC is a capture DC of the drawing functions, so each test reads the
// device operations the records became.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/emf.h"
#include "tests/support/emf_writer.h"

namespace {

using platform::DeviceOp;
using zdtest::EmfRect;
using zdtest::EmfWriter;

// An A4 page at 300 dpi; the writer's reference device is A4 at 600 dpi, so
// reference pixels land at half their value.
platform::DcDeviceInfo A4At300() {
  // At 300 dpi an A4 sheet of 210 x 297 mm is 2480 x 3508 pixels. The printable area and the
  // physical page have the same size here, so the expected values in the tests contain no margin.
  platform::DcDeviceInfo info;
  info.horzRes = 2480;
  info.vertRes = 3508;
  info.dpiX = info.dpiY = 300;
  info.physWidth = 2480;
  info.physHeight = 3508;
  return info;
}

// Doubles, because device positions come in sixteenths of a pixel and some expected edges are
// fractions, such as 118.1.
struct Box {
  double left, top, right, bottom;
};

// The bounds of an op's path in device pixels.
Box PathBounds(const DeviceOp& op) {
  // The box starts inside out, so the first point sets all four sides. A path without points stays
  // that way and fails a bounds check. Points are 28.4 fixed-point numbers, hence the division by
  // 16: a stored 8000 is pixel 500. Bezier control points count as well, so a curve's box can be
  // larger than its ink.
  Box b{1e9, 1e9, -1e9, -1e9};
  for (const POINTFIX& p : op.path.points) {
    b.left = std::min(b.left, p.x / 16.0);
    b.top = std::min(b.top, p.y / 16.0);
    b.right = std::max(b.right, p.x / 16.0);
    b.bottom = std::max(b.bottom, p.y / 16.0);
  }
  return b;
}

// Text and bitmap ops carry no shape to measure, so the tests filter with this before they call
// PathBounds.
bool IsPathOp(const DeviceOp& op) {
  return op.kind == DeviceOp::FillPath || op.kind == DeviceOp::StrokePath || op.kind == DeviceOp::StrokeAndFill;
}

// Gives each test a fresh capture DC and keeps the report of the last Play, so a test can check
// the ops first and the record counts afterwards.
class EmfPlay : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the bodies can use dc_ without
  // checking it.
  void SetUp() override {
    dc_ = platform::CreateOpCaptureDC(A4At300());
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override { platform::DeleteOpCaptureDC(dc_); }

  // Plays the metafile onto the whole page; the ops it made.
  std::vector<DeviceOp> Play(const std::string& bytes, RECT frame = {0, 0, 2480, 3508}) {
    // The checks in this helper are EXPECTs because gtest's ASSERT macros can only be used in
    // functions that return void.
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
    EXPECT_NE(h, nullptr);
    // Cleared before each play, so the counts a test reads belong to its latest metafile alone.
    report_ = {};
    EXPECT_TRUE(platform::PlayEnhMetaFileChecked(dc_, h, &frame, &report_)) << report_.damage;
    DeleteEnhMetaFile(h);
    // Passing true also empties the capture list. Tests that play twice on the same DC depend on
    // it: they expect one op from each play, not a growing total.
    return platform::CapturedOps(dc_, true);
  }

  // The one path op of a metafile with one shape.
  Box ShapeBounds(const std::string& bytes, RECT frame = {0, 0, 2480, 3508}) {
    // Text and bitmap ops are dropped before the count, so only a second path makes the shape
    // ambiguous.
    std::vector<DeviceOp> ops = Play(bytes, frame);
    std::vector<DeviceOp> paths;
    for (const DeviceOp& op : ops) {
      if (IsPathOp(op)) paths.push_back(op);
    }
    EXPECT_EQ(paths.size(), 1u);
    // With no path the zero box is returned, so the test goes on to fail on its numbers instead of
    // indexing an empty vector.
    return paths.empty() ? Box{0, 0, 0, 0} : PathBounds(paths[0]);
  }

  HDC dc_ = nullptr;
  platform::EmfPlayReport report_;
};

// The argument is evaluated once, into got. That matters because it is often a ShapeBounds call,
// which plays the whole metafile. The tolerance of 1.5 pixels leaves room for rounding in the
// mapping. Being a macro, it reports failures at the line of the test that used it.
#define EXPECT_BOX_NEAR(box, l, t, r, b)  \
  do {                                    \
    const Box got = (box);                \
    EXPECT_NEAR(got.left, (l), 1.5);      \
    EXPECT_NEAR(got.top, (t), 1.5);       \
    EXPECT_NEAR(got.right, (r), 1.5);     \
    EXPECT_NEAR(got.bottom, (b), 1.5);    \
  } while (0)

// ------------------------------------------------------------ mapping
struct MappingCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*records)(EmfWriter& w);  // the mapping records, then a rectangle is drawn
  EmfRect rect;                   // the rectangle in logical units
  Box expected;                   // where it lands on the 300-dpi page
};
// gtest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class EmfMapping : public EmfPlay, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(EmfMapping, PlacesTheDrawing) {
  const MappingCase& c = GetParam();
  EmfWriter w;
  // Without a pen the rectangle is a fill and nothing else, which fits the single path op
  // ShapeBounds expects. The objects are selected before the case's records, so a RestoreDC among
  // those returns to a state that still has them.
  w.SelectObject(ENHMETA_STOCK_OBJECT | NULL_PEN).SelectObject(ENHMETA_STOCK_OBJECT | BLACK_BRUSH);
  c.records(w);
  w.Rectangle(c.rect);
  EXPECT_BOX_NEAR(ShapeBounds(w.Finish()), c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
  EXPECT_EQ(report_.failedRecords, 0u);
}

// The order is that of XFORM: eM11, eM12, eM21, eM22, eDx, eDy. With kScale2Offset, x = 100
// becomes 2 * 100 + 100 = 300 reference pixels, which is 150 on the page; y = 100 becomes 2 * 100
// + 200 = 400, which is 200.
const float kScale2Offset[6] = {2, 0, 0, 2, 100, 200};
const float kTranslate100[6] = {1, 0, 0, 1, 100, 0};
const float kScale2[6] = {2, 0, 0, 2, 0, 0};

// Expected boxes follow one chain: logical units through the world transform, then window and
// viewport to reference pixels, then half of that on the page. In WindowOrigin, x = 100 is 100 -
// (-1000) = 1100 reference pixels, so 550. In WorldAndPage the doubling comes before the origin:
// 100 * 2 + 1000 = 1200, so 600.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmfMapping,
    ::testing::Values(
        MappingCase{"Text", [](EmfWriter&) {}, {1000, 1000, 2000, 3000}, {500, 500, 1000, 1500}},
        MappingCase{"WindowOrigin", [](EmfWriter& w) { w.SetWindowOrgEx(-1000, -2000); },
                    {0, 0, 100, 100}, {500, 1000, 550, 1050}},
        MappingCase{"ViewportOrigin", [](EmfWriter& w) { w.SetViewportOrgEx(200, 400); },
                    {0, 0, 100, 100}, {100, 200, 150, 250}},
        // 0.1 mm units with y up: 100 units are 10 mm, 118.1 px at 300 dpi.
        MappingCase{"LoMetric", [](EmfWriter& w) { w.SetMapMode(MM_LOMETRIC); },
                    {100, -100, 200, -300}, {118.1, 118.1, 236.2, 354.3}},
        MappingCase{"HiEnglish", [](EmfWriter& w) { w.SetMapMode(MM_HIENGLISH); },
                    {1000, -1000, 2000, -2000}, {300, 300, 600, 600}},
        MappingCase{"Anisotropic",
                    [](EmfWriter& w) {
                      // The axes scale independently: 500 * 4960 / 1000 = 2480 reference pixels
                      // across and 500 * 7016 / 1000 = 3508 down, halved to 1240 and 1754.
                      w.SetMapMode(MM_ANISOTROPIC).SetWindowExtEx(1000, 1000).SetViewportExtEx(4960, 7016);
                    },
                    {0, 0, 500, 500}, {0, 0, 1240, 1754}},
        MappingCase{"Isotropic",
                    [](EmfWriter& w) {
                      // Same extents as the anisotropic case, but this mode keeps units square by
                      // shrinking the viewport to the smaller scale. Both axes use 4.96, so 500
                      // units give 1240 page pixels each way.
                      w.SetMapMode(MM_ISOTROPIC).SetWindowExtEx(1000, 1000).SetViewportExtEx(4960, 7016);
                    },
                    {0, 0, 500, 500}, {0, 0, 1240, 1240}},
        MappingCase{"ScaledViewport",
                    [](EmfWriter& w) {
                      w.SetMapMode(MM_ANISOTROPIC).SetWindowExtEx(100, 100).SetViewportExtEx(100, 100);
                      // The words are x multiplier, x divisor, y multiplier, y divisor. The
                      // viewport goes from 100 x 100 to 300 x 50, so 100 units become 300 and 50
                      // reference pixels, 150 and 25 on the page.
                      w.Words(EMR_SCALEVIEWPORTEXTEX, {3, 1, 1, 2});
                    },
                    {0, 0, 100, 100}, {0, 0, 150, 25}},
        MappingCase{"WorldTransform", [](EmfWriter& w) { w.SetWorldTransform(kScale2Offset); },
                    {0, 0, 100, 100}, {50, 100, 150, 200}},
        MappingCase{"WorldLeftMultiply",
                    [](EmfWriter& w) {
                      // Left multiplication puts the new matrix before the current one: scale,
                      // then move. x = 100 gives 100 * 2 + 100 = 300 reference pixels, so 150.
                      w.SetWorldTransform(kTranslate100).ModifyWorldTransform(kScale2, MWT_LEFTMULTIPLY);
                    },
                    {0, 0, 100, 100}, {50, 0, 150, 100}},
        MappingCase{"WorldRightMultiply",
                    [](EmfWriter& w) {
                      // Right multiplication puts the new matrix after the current one: move, then
                      // scale. x = 100 gives (100 + 100) * 2 = 400 reference pixels, so 200, and
                      // the left edge lands at 100 instead of 50.
                      w.SetWorldTransform(kTranslate100).ModifyWorldTransform(kScale2, MWT_RIGHTMULTIPLY);
                    },
                    {0, 0, 100, 100}, {100, 0, 200, 100}},
        MappingCase{"WorldIdentity",
                    [](EmfWriter& w) { w.SetWorldTransform(kScale2Offset).ModifyWorldTransform(kScale2, MWT_IDENTITY); },
                    {0, 0, 100, 100}, {0, 0, 50, 50}},
        MappingCase{"WorldAndPage",
                    [](EmfWriter& w) { w.SetWindowOrgEx(-1000, 0).SetWorldTransform(kScale2); },
                    {0, 0, 100, 100}, {500, 0, 600, 100}},
        MappingCase{"RestoreDCUndoesMapping",
                    [](EmfWriter& w) {
                      // A positive argument to RestoreDC names a save level counted from 1. Level
                      // 1 was taken before any mapping record, so both saves are dropped and the
                      // default mapping returns.
                      w.SaveDC().SetWindowOrgEx(-1000, 0).SetWorldTransform(kScale2).SaveDC().SetMapMode(MM_LOMETRIC);
                      w.RestoreDC(1);
                    },
                    {0, 0, 100, 100}, {0, 0, 50, 50}},
        MappingCase{"RestoreDCRelative",
                    [](EmfWriter& w) {
                      // A negative argument counts back from the newest save. Two back is the
                      // state with the window origin at (-1000, 0), so the box moves right by 500;
                      // one back would have moved it down instead.
                      w.SetWindowOrgEx(-1000, 0).SaveDC().SetWindowOrgEx(0, -1000).SaveDC().SetMapMode(MM_LOMETRIC);
                      w.RestoreDC(-2);
                    },
                    {0, 0, 100, 100}, {500, 0, 550, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmfPlay, FrameGoesIntoTheCallersRectangle) {
  EmfWriter w;
  w.SelectObject(ENHMETA_STOCK_OBJECT | NULL_PEN).SelectObject(ENHMETA_STOCK_OBJECT | BLACK_BRUSH);
  // This rectangle covers the whole reference page, so its bounds on the DC are the bounds of the
  // frame itself.
  w.Rectangle({0, 0, 4960, 7016});
  // Half the page, moved by (100, 200).
  EXPECT_BOX_NEAR(ShapeBounds(w.Finish(), {100, 200, 1340, 1954}), 100, 200, 1340, 1954);

  // The DC's own mapping applies to the rectangle and to the drawing.
  SetMapMode(dc_, MM_ANISOTROPIC);
  // Two window units to one viewport unit halves everything the caller draws, so a frame of 2480 x
  // 3508 units covers 1240 x 1754 pixels. The writer's Finish is called a second time here and has
  // to give the full metafile again.
  SetWindowExtEx(dc_, 2, 2, nullptr);
  SetViewportExtEx(dc_, 1, 1, nullptr);
  EXPECT_BOX_NEAR(ShapeBounds(w.Finish(), {0, 0, 2480, 3508}), 0, 0, 1240, 1754);
}

TEST_F(EmfPlay, LeavesTheDcAsItWas) {
  SetTextColor(dc_, 0x123456);
  SetBkMode(dc_, TRANSPARENT);
  EmfWriter w;
  // Each value differs from what the caller has set, so anything that leaked out of the metafile
  // would show in the checks below. The new pen is left selected as well.
  w.SetMapMode(MM_LOMETRIC).SetTextColor(0xFF).SetBkMode(OPAQUE).SaveDC().SaveDC().SetWorldTransform(kScale2);
  w.CreatePen(1, PS_DASH, 1, 0xFF).SelectObject(1);
  Play(w.Finish());  // the saves are never restored by the metafile
  EXPECT_EQ(GetTextColor(dc_), 0x123456u);
  EXPECT_EQ(GetBkMode(dc_), TRANSPARENT);
  EXPECT_EQ(GetMapMode(dc_), MM_TEXT);
  // The player draws in the advanced graphics mode, so the compatible mode has to be put back
  // along with the attributes.
  EXPECT_EQ(GetGraphicsMode(dc_), GM_COMPATIBLE);
  // A SaveDC of the caller's is still there, and only one.
  EXPECT_EQ(SaveDC(dc_), 1);
  // SaveDC returns the level of the new save. The 1 above therefore means that neither of the
  // metafile's two open saves was left on the DC's stack. This call takes the test's own save off
  // again.
  EXPECT_TRUE(RestoreDC(dc_, -1));
}

TEST_F(EmfPlay, RestoreDCBeyondTheMetafilesSavesFails) {
  EmfWriter w;
  // The first restore uses up the only save, so the second has nothing to return to. After one
  // more save the depth is 1, and level 3 does not exist.
  w.SaveDC().RestoreDC(-1).RestoreDC(-1).SaveDC().RestoreDC(3);
  Play(w.Finish());
  EXPECT_EQ(report_.failedRecords, 2u);
  // A failed record still counts as played: the five are the three good records and the two failed
  // ones. The header and the end record are not among them.
  EXPECT_EQ(report_.played, 5u);
}

// ------------------------------------------------------------ objects
TEST_F(EmfPlay, ObjectsAreCreatedSelectedAndDeleted) {
  EmfWriter w;
  w.CreatePen(1, PS_SOLID, 20, 0x0000FF).CreateBrushIndirect(2, BS_SOLID, 0x00FF00, 0);
  // Slots 1 and 2 of the metafile's handle table hold the pen and the brush. The three rectangles
  // land at 50 to 150, 200 to 300 and 350 to 450 pixels, far enough apart for the loops below to
  // tell the ops by position.
  w.SelectObject(1).SelectObject(2).Rectangle({100, 100, 300, 300});
  w.SelectObject(ENHMETA_STOCK_OBJECT | NULL_PEN).Rectangle({400, 400, 600, 600});
  // The stock brush is selected first, so brush 2 is no longer in use when it is deleted. The
  // select of the emptied slot is the one failed record; the next line shows that the slot can be
  // filled again.
  w.SelectObject(ENHMETA_STOCK_OBJECT | WHITE_BRUSH).DeleteObject(2).SelectObject(2);  // gone: the select fails
  w.CreateBrushIndirect(2, BS_HATCHED, 0xFF0000, HS_CROSS).SelectObject(2).Rectangle({700, 700, 900, 900});
  std::vector<DeviceOp> ops = Play(w.Finish());
  EXPECT_EQ(report_.failedRecords, 1u);

  std::vector<DeviceOp> paths;
  for (const DeviceOp& op : ops) {
    if (IsPathOp(op)) paths.push_back(op);
  }
  // The first rectangle is filled green and stroked red, 10 px wide.
  bool filledGreen = false, strokedRed = false;
  for (const DeviceOp& op : paths) {
    const Box b = PathBounds(op);
    if (b.right > 200) continue;
    // Fill and stroke may arrive as one op or as two, so each half is looked for on its own and
    // any path op of the first rectangle may supply it.
    if (op.kind != DeviceOp::StrokePath && op.brush.kind == platform::DcBrush::Solid && op.brush.color == 0x00FF00)
      filledGreen = true;
    if (op.kind != DeviceOp::FillPath && op.pen.color == 0x0000FF) {
      strokedRed = true;
      // The pen is 20 units wide, which are 20 reference pixels in the default mapping and 10 on
      // the page.
      EXPECT_NEAR(op.pen.width, 10, 1);
    }
  }
  EXPECT_TRUE(filledGreen);
  EXPECT_TRUE(strokedRed);
  // The second has no stroke, the third a hatched fill.
  for (const DeviceOp& op : paths) {
    const Box b = PathBounds(op);
    // Only the second rectangle, at 200 to 300 pixels, fits between these limits. The third starts
    // at 350 and is picked by the next condition.
    if (b.left > 190 && b.right < 310) {
      EXPECT_EQ(op.kind, DeviceOp::FillPath);
    }
    if (b.left > 340) {
      EXPECT_EQ(op.brush.kind, platform::DcBrush::Hatched);
      EXPECT_EQ(op.brush.hatch, static_cast<ULONG>(HS_CROSS));
      EXPECT_EQ(op.brush.color, 0xFF0000u);
    }
  }
}

TEST_F(EmfPlay, ExtCreatePenKeepsItsDashesAndWidth) {
  EmfWriter w;
  w.ExtCreatePen(1, PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 40, BS_SOLID, 0x336699, {80, 40});
  // The miter limit as the platform's writer stores it (a whole number) and as a FLOAT.
  w.Words(EMR_SETMITERLIMIT, {4}).SetMiterLimit(6.5f);
  w.SelectObject(1).MoveToEx(0, 1000).LineTo(2000, 1000);
  std::vector<DeviceOp> ops = Play(w.Finish());
  // Both forms of the miter limit must play without a failed record. Taken as a FLOAT, the bits of
  // the whole number 4 would be a value next to zero.
  EXPECT_EQ(report_.failedRecords, 0u);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, DeviceOp::StrokePath);
  EXPECT_EQ(ops[0].pen.kind, platform::DcPen::Geometric);
  EXPECT_EQ(ops[0].pen.color, 0x336699u);
  // Pen width and dash lengths shrink with the drawing: 40 units become 20 pixels, and the dash of
  // 80 becomes 40.
  EXPECT_NEAR(ops[0].pen.width, 20, 1);
  EXPECT_EQ(ops[0].pen.style & PS_STYLE_MASK, static_cast<ULONG>(PS_USERSTYLE));
  ASSERT_EQ(ops[0].pen.userStyle.size(), 2u);
  EXPECT_NEAR(ops[0].pen.userStyle[0], 40, 1);
  EXPECT_BOX_NEAR(PathBounds(ops[0]), 0, 500, 1000, 500);
}

TEST_F(EmfPlay, PatternBrushFromTheMetafile) {
  // One byte is one row of eight pixels. 0xAA is 10101010 and 0x55 is 01010101, so the rows
  // alternate into a checkerboard.
  const uint8_t rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  EmfWriter w;
  w.CreateMonoPatternBrush(1, rows).SelectObject(1).SelectObject(ENHMETA_STOCK_OBJECT | NULL_PEN);
  w.Rectangle({0, 0, 100, 100});
  std::vector<DeviceOp> ops = Play(w.Finish());
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].brush.kind, platform::DcBrush::Pattern);
  // The pattern keeps its own 8 x 8 pixels even though the drawing is placed at half size.
  EXPECT_EQ(ops[0].brush.pattern.width, 8);
  EXPECT_EQ(ops[0].brush.pattern.height, 8);
}

// A brush record's hatch word is a bitmap handle or a packed DIB's address
// in the recording process for the pattern styles: playing such a record
// fails it, and the shape after it is filled with the brush selected before.
TEST_F(EmfPlay, ABrushRecordOfAPatternStyleFailsAndDrawsWithTheBrushBefore) {
  // The bitmap stays alive through every case, so the handle in the record names a real object of
  // this process. The record must fail all the same.
  HBITMAP live = CreateBitmap(8, 8, 1, 1, nullptr);
  ASSERT_NE(live, nullptr);
  // The hatch word of a brush record has 32 bits, so the handle is cut to that size as it would be
  // in a file.
  const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(live));
  const struct {
    uint32_t style, hatch;
  } cases[] = {
      {BS_PATTERN, handle},   // a live bitmap of this process
      {BS_PATTERN8X8, handle},
      {BS_DIBPATTERNPT, 6},   // an address near zero
      {BS_DIBPATTERN8X8, 6},
      {BS_DIBPATTERNPT, handle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << ", hatch word " << c.hatch);
    EmfWriter w;
    // The green brush stays selected when the later select fails, which is why the rectangle below
    // is expected in solid green.
    w.CreateBrushIndirect(1, BS_SOLID, 0x00FF00, 0).SelectObject(1).SelectObject(ENHMETA_STOCK_OBJECT | NULL_PEN);
    w.CreateBrushIndirect(2, c.style, 0, c.hatch).SelectObject(2).Rectangle({0, 0, 100, 100});
    std::vector<DeviceOp> ops = Play(w.Finish());
    EXPECT_EQ(report_.failedRecords, 2u);  // the brush record and the select of its empty slot
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].brush.kind, platform::DcBrush::Solid);
    EXPECT_EQ(ops[0].brush.color, 0x00FF00u);
  }
  DeleteObject(live);
}

// ------------------------------------------------------------ paths
TEST_F(EmfPlay, PathBracketsFillStrokeAndClip) {
  EmfWriter w;
  w.CreateBrushIndirect(1, BS_SOLID, 0xFF, 0).SelectObject(1).SetPolyFillMode(WINDING);
  // The expected right edge of 200 comes from the control points at x = 400. The curve itself only
  // reaches 300 units, or 150 pixels.
  w.BeginPath().MoveToEx(0, 0).Poly(EMR_POLYBEZIERTO, {{400, 0}, {400, 400}, {0, 400}}).CloseFigure().EndPath();
  w.FillPath();
  w.BeginPath().Poly16(EMR_POLYGON16, {{0, 0}, {200, 0}, {200, 200}}).EndPath().StrokeAndFillPath();
  // The rectangle becomes the clip and is not drawn. Its 1000 to 2000 units give the clip's edges
  // at 500 and 1000 pixels that are checked at the end.
  w.BeginPath().Rectangle({1000, 1000, 2000, 2000}).EndPath().SelectClipPath(RGN_COPY);
  w.Rectangle({0, 0, 4000, 4000});
  // AbortPath throws the bracket away, so this line adds no op and the clipped rectangle remains
  // the last one in the list.
  w.BeginPath().Rectangle({0, 0, 10, 10}).AbortPath().StrokePath();  // no path left: fails
  std::vector<DeviceOp> ops = Play(w.Finish());
  EXPECT_EQ(report_.failedRecords, 1u);
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops[0].kind, DeviceOp::FillPath);
  EXPECT_EQ(ops[0].fillMode, static_cast<ULONG>(FP_WINDINGMODE));
  // The curve has to reach the device as a Bezier segment, not flattened into lines.
  EXPECT_TRUE(std::find(ops[0].path.types.begin(), ops[0].path.types.end(), PT_BEZIERTO) !=
              ops[0].path.types.end());
  EXPECT_BOX_NEAR(PathBounds(ops[0]), 0, 0, 200, 200);
  EXPECT_EQ(ops[1].kind, DeviceOp::StrokeAndFill);
  EXPECT_BOX_NEAR(PathBounds(ops[1]), 0, 0, 100, 100);
  // The clip path limits the big rectangle.
  const DeviceOp& clipped = ops.back();
  EXPECT_FALSE(clipped.clip.whole);
  ASSERT_FALSE(clipped.clip.rects.empty());
  // A clip can consist of several rectangles, so their common bounds are built up starting from
  // the first one.
  RECTL bound = clipped.clip.rects[0];
  for (const RECTL& r : clipped.clip.rects) {
    bound.left = std::min(bound.left, r.left);
    bound.top = std::min(bound.top, r.top);
    bound.right = std::max(bound.right, r.right);
    bound.bottom = std::max(bound.bottom, r.bottom);
  }
  EXPECT_NEAR(bound.left, 500, 2);
  EXPECT_NEAR(bound.right, 1000, 2);
}

// ------------------------------------------------------------ clipping
TEST_F(EmfPlay, ClipRegionsAreReferenceDevicePixels) {
  EmfWriter w;
  w.SelectObject(ENHMETA_STOCK_OBJECT | BLACK_BRUSH);
  // The two rectangles cover 2000 x 1000 and 1000 x 1000 reference pixels, which are 1000 x 500
  // and 500 x 500 on the page: an L of 750000 pixels.
  w.ExtSelectClipRgn({{0, 0, 2000, 1000}, {0, 1000, 1000, 2000}}, RGN_COPY).Rectangle({0, 0, 4000, 4000});
  // The intersection cuts the L down to its top left square, 500 x 500 page pixels.
  w.IntersectClipRect({0, 0, 1000, 1000}).Rectangle({0, 0, 4000, 4000});
  // An empty region with RGN_COPY takes the metafile's clip away, so the last drawing is unclipped
  // again.
  w.ExtSelectClipRgn({}, RGN_COPY).Rectangle({0, 0, 4000, 4000});
  std::vector<DeviceOp> ops = Play(w.Finish());
  std::vector<DeviceOp> paths;
  for (const DeviceOp& op : ops) {
    if (IsPathOp(op)) paths.push_back(op);
  }
  ASSERT_GE(paths.size(), 3u);
  // The same region can be cut into rectangles in different ways, so the test compares areas
  // instead of lists. The sum is right as long as the rectangles do not overlap.
  auto area = [](const platform::DcRegion& r) {
    long long a = 0;
    for (const RECTL& x : r.rects) a += static_cast<long long>(x.right - x.left) * (x.bottom - x.top);
    return a;
  };
  EXPECT_FALSE(paths[0].clip.whole);
  EXPECT_NEAR(static_cast<double>(area(paths[0].clip)), 1000.0 * 500 + 500.0 * 500, 4000);
  EXPECT_FALSE(paths[1].clip.whole);
  EXPECT_NEAR(static_cast<double>(area(paths[1].clip)), 500.0 * 500, 2000);
  EXPECT_TRUE(paths.back().clip.whole);
}

TEST_F(EmfPlay, ResettingTheClipKeepsTheCallersClip) {
  // This clip belongs to the caller and is set before the play. It is an outer limit: when the
  // metafile resets its own clip, the drawing must still be held to it.
  IntersectClipRect(dc_, 0, 0, 100, 100);
  EmfWriter w;
  w.SelectObject(ENHMETA_STOCK_OBJECT | BLACK_BRUSH);
  w.ExtSelectClipRgn({}, RGN_COPY).Rectangle({0, 0, 4000, 4000});
  std::vector<DeviceOp> ops = Play(w.Finish());
  ASSERT_FALSE(ops.empty());
  EXPECT_FALSE(ops.back().clip.whole);
}

// ------------------------------------------------------------ text
// Text turns its glyphs by the rule of the mode its record was made in:
// by the escapement in the compatible mode, by the orientation in the
// advanced one (the player itself draws in the advanced mode).
TEST_F(EmfPlay, TextTurnsItsGlyphsByTheModeItWasRecordedIn) {
  EmfWriter w;
  // The escapement is 900 tenths of a degree, a quarter turn, and the orientation is 0. The two
  // differ, so the glyph angle shows which of them was used.
  w.ExtCreateFontIndirectW(1, -100, FW_NORMAL, false, u"Liberation Sans", 900, 0).SelectObject(1);
  w.SetBkMode(TRANSPARENT).ExtTextOutW(1000, 1000, u"up", 0, {0, 0, 0, 0}, {}, GM_COMPATIBLE);
  w.ExtTextOutW(1000, 3000, u"up", 0, {0, 0, 0, 0}, {}, GM_ADVANCED);
  std::vector<LONG> angles;
  // The vector returned by Play is kept alive by the range-based loop until its end, so op may
  // refer into it.
  for (const DeviceOp& op : Play(w.Finish()))
    if (op.kind == DeviceOp::Text) {
      angles.push_back(op.font.angle);
      ASSERT_EQ(op.positions.size(), 2u);
      EXPECT_EQ(op.positions[1].x, op.positions[0].x) << "the base line runs up the page in both";
      // Device y grows downwards, so a smaller y for the second letter means that the text climbs.
      EXPECT_LT(op.positions[1].y, op.positions[0].y);
    }
  EXPECT_EQ(angles, (std::vector<LONG>{900, 0}));
}

TEST_F(EmfPlay, TextWithItsFontColourAndAdvances) {
  EmfWriter w;
  w.ExtCreateFontIndirectW(1, -100, FW_BOLD, false, u"DejaVu Sans").SelectObject(1).SetTextColor(0x0000FF);
  // Advances of 60 units are 30 page pixels, so the letters start at 500, 530 and 560. The third
  // advance only moves the end of the text and shows in no position.
  w.SetBkMode(TRANSPARENT).ExtTextOutW(1000, 1000, u"Hi!", 0, {0, 0, 0, 0}, {60, 60, 60});
  w.SetBkMode(OPAQUE).SetBkColor(0x00FFFF).ExtTextOutW(1000, 2000, u"ab", ETO_OPAQUE, {900, 1900, 1400, 2200});
  std::vector<DeviceOp> ops = Play(w.Finish());
  std::vector<DeviceOp> texts;
  for (const DeviceOp& op : ops) {
    if (op.kind == DeviceOp::Text) texts.push_back(op);
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(std::u16string(texts[0].text.begin(), texts[0].text.end()), u"Hi!");
  EXPECT_EQ(texts[0].textColor, 0x0000FFu);
  EXPECT_EQ(texts[0].font.logFont.lfWeight, FW_BOLD);
  // A negative height in a LOGFONT is the em height without the internal leading; 100 units are 50
  // pixels here.
  EXPECT_NEAR(texts[0].font.pixelHeight, 50, 2);
  ASSERT_EQ(texts[0].positions.size(), 3u);
  EXPECT_NEAR(texts[0].positions[0].x, 500, 1);
  EXPECT_NEAR(texts[0].positions[1].x - texts[0].positions[0].x, 30, 1);
  EXPECT_NEAR(texts[0].positions[2].x - texts[0].positions[0].x, 60, 1);
  EXPECT_GT(texts[0].positions[0].y, 500);  // the base line is below the top
  EXPECT_FALSE(texts[0].opaque);
  EXPECT_TRUE(texts[1].opaque);
  EXPECT_EQ(texts[1].backColor, 0x00FFFFu);
  // The opaque rectangle is placed like any other shape: left 900 becomes 450 and bottom 2200
  // becomes 1100.
  EXPECT_NEAR(texts[1].opaqueRect.left, 450, 1);
  EXPECT_NEAR(texts[1].opaqueRect.bottom, 1100, 1);
}

// ------------------------------------------------------------ bitmaps
TEST_F(EmfPlay, StretchDIBitsScalesThePicture) {
  EmfWriter w;
  // The target of 400 x 600 units runs from 500 to 700 across and down to 800 on the page, while
  // the source stays at 2 x 3 pixels.
  w.StretchDIBits24({1000, 1000, 1400, 1600}, 2, 3, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0, 0x808080});
  w.PatBlt({0, 0, 200, 200}, 0x00000042);  // BLACKNESS
  std::vector<DeviceOp> ops = Play(w.Finish());
  ASSERT_EQ(ops.size(), 2u);
  const DeviceOp& s = ops[0];
  EXPECT_TRUE(s.kind == DeviceOp::Stretch || s.kind == DeviceOp::Blit);
  ASSERT_TRUE(s.hasSource);
  EXPECT_EQ(s.source.width, 2);
  EXPECT_EQ(s.source.height, 3);
  // The smaller and the larger side are taken because a destination may be given mirrored, with
  // left and right or top and bottom exchanged.
  EXPECT_NEAR(std::min(s.dest.left, s.dest.right), 500, 1);
  EXPECT_NEAR(std::max(s.dest.left, s.dest.right), 700, 1);
  EXPECT_NEAR(std::max(s.dest.top, s.dest.bottom), 800, 1);
  EXPECT_EQ(ops[1].kind, DeviceOp::Blit);
  EXPECT_FALSE(ops[1].hasSource);
  // A raster operation's index is in bits 16 to 23 of its code. For BLACKNESS that is 0x00, so the
  // low byte of the whole code, 0x42, must not turn up here.
  EXPECT_EQ(ops[1].rop4 & 0xFF, 0x00u);
}

// ------------------------------------------------------------ unknown records
TEST_F(EmfPlay, UnknownRecordsAreSkippedAndCounted) {
  EmfWriter w;
  w.SelectObject(ENHMETA_STOCK_OBJECT | BLACK_BRUSH);
  w.Raw(0x7777, "abcdefgh").Raw(EMR_GLSRECORD, std::string(12, '\0')).Comment("note");
  w.Rectangle({0, 0, 100, 100});
  std::vector<DeviceOp> ops = Play(w.Finish());
  EXPECT_EQ(report_.unknownRecords, 2u);
  // The seven are the header, the select, two unknown records, the comment, the rectangle and the
  // end record. Unknown records are left out of played, which makes 3.
  EXPECT_EQ(report_.records, 7u);
  EXPECT_EQ(report_.played, 3u);  // select, comment, rectangle
  EXPECT_FALSE(ops.empty());

  platform::EmfPlayReport checked;
  // Validating the bytes alone must count the unknown records exactly as playing them does.
  const std::string bytes = w.Finish();
  EXPECT_TRUE(platform::ValidateEnhMetaFileBytes(bytes.data(), bytes.size(), &checked));
  EXPECT_EQ(checked.unknownRecords, 2u);

  // Without a DC the records are counted the same way, and nothing fails.
  HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
  platform::EmfPlayReport counted;
  EXPECT_TRUE(platform::PlayEnhMetaFileChecked(nullptr, h, nullptr, &counted));
  EXPECT_EQ(counted.unknownRecords, 2u);
  EXPECT_EQ(counted.played, 3u);
  EXPECT_EQ(counted.failedRecords, 0u);
  // The checked call accepts a missing DC as a request to count; the plain GDI call refuses it.
  EXPECT_FALSE(PlayEnhMetaFile(nullptr, h, nullptr));
  DeleteEnhMetaFile(h);
}

// ------------------------------------------------------------ enumeration
struct Seen {
  std::vector<DWORD> types;
  HGDIOBJ slot0 = nullptr;
  int handles = 0;
  // Far more than the records of the test's metafile, so the enumeration runs to its end unless a
  // test lowers it.
  size_t stopAfter = 1000;
  bool play = false;
};

int CALLBACK Collect(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* rec, int nHandles, LPARAM data) {
  Seen* seen = reinterpret_cast<Seen*>(data);
  seen->types.push_back(rec->iType);
  // Slot 0 of the handle table is the metafile itself; the objects it creates start at slot 1.
  seen->slot0 = table->objectHandle[0];
  seen->handles = nHandles;
  // The same table goes into every call, so a brush created by one record is there when a later
  // record selects it.
  if (seen->play) PlayEnhMetaFileRecord(hdc, table, rec, static_cast<UINT>(nHandles));
  // Zero ends the enumeration. The current record is already stored by then, so stopAfter = 2
  // leaves two types in the list.
  return seen->types.size() < seen->stopAfter;
}

TEST_F(EmfPlay, EnumerationGivesEveryRecordAndCanPlayThem) {
  EmfWriter w;
  w.SetMapMode(MM_LOMETRIC).CreateBrushIndirect(1, BS_SOLID, 0xFF, 0).SelectObject(1);
  w.Rectangle({100, -100, 200, -300});
  const std::string bytes = w.Finish();
  HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
  ASSERT_NE(h, nullptr);

  Seen seen;
  EXPECT_TRUE(EnumEnhMetaFile(nullptr, h, Collect, &seen, nullptr));
  EXPECT_EQ(seen.types, (std::vector<DWORD>{EMR_HEADER, EMR_SETMAPMODE, EMR_CREATEBRUSHINDIRECT, EMR_SELECTOBJECT,
                                            EMR_RECTANGLE, EMR_EOF}));
  EXPECT_EQ(seen.slot0, static_cast<HGDIOBJ>(h));
  // Two handles: the slot of the metafile and the one brush.
  EXPECT_EQ(seen.handles, 2);

  Seen stopped;
  stopped.stopAfter = 2;
  // The enumeration returns false when the callback has stopped it, even though nothing went
  // wrong.
  EXPECT_FALSE(EnumEnhMetaFile(nullptr, h, Collect, &stopped, nullptr));
  EXPECT_EQ(stopped.types.size(), 2u);

  // Played from the callback, the records land where PlayEnhMetaFile puts them.
  const RECT page{0, 0, 2480, 3508};
  // The direct play is the yardstick. Its ops are taken out of the DC before the enumeration, so
  // the two lists do not mix.
  ASSERT_TRUE(PlayEnhMetaFile(dc_, h, &page));
  std::vector<DeviceOp> direct = platform::CapturedOps(dc_, true);
  Seen playing;
  playing.play = true;
  EXPECT_TRUE(EnumEnhMetaFile(dc_, h, Collect, &playing, &page));
  std::vector<DeviceOp> enumerated = platform::CapturedOps(dc_, true);
  ASSERT_EQ(direct.size(), 1u);
  ASSERT_EQ(enumerated.size(), 1u);
  EXPECT_EQ(direct[0].path.points.size(), enumerated[0].path.points.size());
  EXPECT_BOX_NEAR(PathBounds(enumerated[0]), 118.1, 118.1, 236.2, 354.3);
  EXPECT_EQ(enumerated[0].brush.color, 0xFFu);

  // With a DC the page rectangle is required, since there is no frame to place the picture in.
  // Without a DC, as above, it may be null.
  EXPECT_FALSE(EnumEnhMetaFile(dc_, h, Collect, &playing, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DeleteEnhMetaFile(h);
}

// ------------------------------------------------------------ application pages
std::string Fixture(const char* name) {
  // A file that cannot be read gives an empty string. The tests below assert the exact size first,
  // so this shows up as a wrong size and not as odd drawing counts.
  std::ifstream f(std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/" + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Tally {
  int fills = 0, strokes = 0, strokeAndFills = 0, texts = 0, blits = 0, outside = 0;
};

// Blits and stretches share one count. A path counts as outside when it passes the 2480 x 3508
// page by more than 5 pixels on any side.
Tally Count(const std::vector<DeviceOp>& ops) {
  Tally t;
  for (const DeviceOp& op : ops) {
    if (op.kind == DeviceOp::FillPath) ++t.fills;
    if (op.kind == DeviceOp::StrokePath) ++t.strokes;
    if (op.kind == DeviceOp::StrokeAndFill) ++t.strokeAndFills;
    if (op.kind == DeviceOp::Text) ++t.texts;
    if (op.kind == DeviceOp::Stretch || op.kind == DeviceOp::Blit) ++t.blits;
    if (IsPathOp(op)) {
      const Box b = PathBounds(op);
      if (b.left < -5 || b.top < -5 || b.right > 2485 || b.bottom > 3513) ++t.outside;
    }
  }
  return t;
}

TEST_F(EmfPlay, InkscapeShapesAndPaths) {
  const std::string bytes = Fixture("shapes-paths.emf");
  // The size ties the counts below to exactly this file; a changed fixture needs them counted
  // anew.
  ASSERT_EQ(bytes.size(), 5476u);
  Tally t = Count(Play(bytes));
  EXPECT_EQ(report_.records, 313u);
  EXPECT_EQ(report_.unknownRecords, 0u);
  EXPECT_EQ(report_.failedRecords, 0u);
  // 15 FILLPATH, 4 STROKEANDFILLPATH and 6 STROKEPATH records.
  EXPECT_EQ(t.fills, 15);
  EXPECT_EQ(t.strokeAndFills, 4);
  EXPECT_EQ(t.strokes, 6);
  EXPECT_EQ(t.outside, 0);
}

TEST_F(EmfPlay, LibreOfficeText) {
  const std::string bytes = Fixture("report-text.emf");
  ASSERT_EQ(bytes.size(), 21008u);
  std::vector<DeviceOp> ops = Play(bytes);
  Tally t = Count(ops);
  EXPECT_EQ(report_.unknownRecords, 0u);
  EXPECT_EQ(report_.failedRecords, 0u);
  EXPECT_EQ(t.texts, 32);
  // Each text op must have characters, a legible size, a clip, and a first glyph that starts on
  // the page.
  for (const DeviceOp& op : ops) {
    if (op.kind != DeviceOp::Text) continue;
    EXPECT_FALSE(op.text.empty());
    EXPECT_GT(op.font.pixelHeight, 10);
    EXPECT_FALSE(op.clip.whole);  // the page's clip rectangle
    ASSERT_FALSE(op.positions.empty());
    EXPECT_GE(op.positions[0].x, 0);
    EXPECT_LT(op.positions[0].x, 2480);
    EXPECT_GE(op.positions[0].y, 0);
    EXPECT_LT(op.positions[0].y, 3508);
  }
}

TEST_F(EmfPlay, InkscapeGradientsAndPicture) {
  const std::string bytes = Fixture("gradient-image.emf");
  ASSERT_EQ(bytes.size(), 346552u);
  std::vector<DeviceOp> ops = Play(bytes);
  Tally t = Count(ops);
  EXPECT_EQ(report_.unknownRecords, 0u);
  EXPECT_EQ(report_.failedRecords, 0u);
  // Exactly one bitmap op, so the size and format checks in the loop run once and cannot pass by
  // finding nothing.
  EXPECT_EQ(t.blits, 1);
  EXPECT_EQ(t.fills, 47);
  EXPECT_EQ(t.outside, 0);
  for (const DeviceOp& op : ops) {
    if (op.kind != DeviceOp::Stretch && op.kind != DeviceOp::Blit) continue;
    EXPECT_EQ(op.source.width, 320);
    EXPECT_EQ(op.source.height, 240);
    EXPECT_EQ(op.source.format, static_cast<ULONG>(BMF_32BPP));  // the picture is stored at 32 bits a pixel
  }
}

}  // namespace
