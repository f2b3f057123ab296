// PlaneMode: the hook each drawing call reaches, with the engine objects
// built for it (clip, brushes realized by the device, colour translation,
// path, line attributes, string and font), and the engine's fallbacks when
// a hook is missing or refuses the call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/engine.h"
#include "tests/support/recording_printer.h"

namespace {

using platform::DcBitmap;
using platform::DcBrush;
using platform::DcPen;
using platform::DeviceOp;
using namespace zdtest;

// One row of the tables below. `op` is a callable, so the operation is built inside the test body
// once the page is open, not while the parameter tables are being set up.
struct HookCase {
  // Also becomes the test's name suffix, so it must be unique within its suite and hold only
  // letters, digits or underscores, as GoogleTest requires.
  const char* name;
  const char* settings;
  std::function<DeviceOp()> op;
  // The lines the call logs: an entry that starts with "Drv" is the start of
  // the next line, any other entry a piece found further on in that line.
  std::vector<std::string> expected;
  bool monochrome = false;            // the DC is made with dmColor 1
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HookCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

class DcHooks : public RecordingPrinter, public ::testing::WithParamInterface<HookCase> {};

// Submits one operation on an open page and compares the log with the row's expected lines: the
// same number of calls, in the same order, with the listed pieces found in each.
TEST_P(DcHooks, GetTheObjectsTheEngineBuilds) {
  const HookCase& c = GetParam();
  Configure(c.settings);
  DEVMODEW dm{};
  dm.dmSize = sizeof(dm);
  // dmFields marks which DEVMODE members count; without DM_COLOR the dmColor set below would not
  // be announced as valid.
  dm.dmFields = DM_COLOR;
  dm.dmColor = DMCOLOR_MONOCHROME;
  // A colour row passes no DEVMODE at all, so the structure filled above matters only to rows with
  // `monochrome` set.
  HDC dc = CreateDCW(nullptr, kPlainPrinter, nullptr, c.monochrome ? &dm : nullptr);
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(StartDocW(dc, nullptr), 0);
  ASSERT_GT(StartPage(dc), 0);
  // Drops what making the DC and starting the document and page have logged, so that only the
  // operation's own calls are counted.
  ClearLog();
  EXPECT_TRUE(platform::DcSubmit(dc, c.op()));
  // The log is read before EndPage, EndDoc and DeleteDC, whose calls would otherwise add lines the
  // rows don't list.
  std::vector<std::string> lines = Log();
  EndPage(dc);
  EndDoc(dc);
  DeleteDC(dc);
  std::vector<std::vector<std::string>> wanted;
  for (const std::string& e : c.expected) {
    // A "Drv" entry opens a new group and other entries join the last one. CosmeticStroke's two
    // entries make one group for one line; RefusedCopyBitsFallsBackToBitBlt's two make two groups.
    // The empty() test lets a first entry without "Drv" open a group too, so back() is valid.
    if (e.rfind("Drv", 0) == 0 || wanted.empty()) wanted.emplace_back();
    wanted.back().push_back(e);
  }
  // Must be an ASSERT: the loop below indexes `wanted` by the log's line numbers. Equal counts
  // also make an additional driver call fail the row.
  ASSERT_EQ(lines.size(), wanted.size()) << ::testing::PrintToString(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only the start of the line is compared, so a row may stop before details it doesn't care
    // about, as the bare "DrvPaint" entries do.
    EXPECT_EQ(lines[i].substr(0, wanted[i][0].size()), wanted[i][0]) << "line " << i << ": " << lines[i];
    // The search position moves past each piece found, so pieces must appear in the order listed.
    // A missing piece leaves it in place, and the remaining pieces are still checked from the last
    // match.
    size_t at = wanted[i][0].size();
    for (size_t k = 1; k < wanted[i].size(); ++k) {
      size_t found = lines[i].find(wanted[i][k], at);
      EXPECT_NE(found, std::string::npos) << "line " << i << " lacks " << wanted[i][k] << ": " << lines[i];
      if (found != std::string::npos) at = found + wanted[i][k].size();
    }
  }
}

// A rectangle 40 wide and 20 high, which is where area=800 comes from in the rows that fall back
// to DrvPaint.
DeviceOp Fill(COLORREF c = 0) { return FillOp(RectPath(10, 10, 50, 30), c); }

// Replaces the whole brush, so the colour given to PaintOp in the same row has no effect.
DeviceOp WithBrush(DeviceOp op, DcBrush b) {
  op.brush = b;
  return op;
}

// The two colours arrive as the two-entry translation xlo=0x2[0xFF,0xFFFFFF] of a one-bit pattern.
// With `opaque` false the rows expect a mask beside the pattern, since the gaps between the lines
// must leave the page untouched.
DcBrush Hatch(ULONG style, bool opaque) {
  DcBrush b;
  b.kind = DcBrush::Hatched;
  b.hatch = style;
  b.color = 0x0000FF;
  b.background = 0xFFFFFF;
  b.opaqueBackground = opaque;
  return b;
}

DcBrush Pattern() {
  DcBrush b;
  b.kind = DcBrush::Pattern;
  b.pattern = Bitmap24(8, 8, 0x00FF00);
  return b;
}

// Sixteen one-byte pixels, each holding index 1, which is green. The palette is written red-high
// and the expected table is in COLORREF order: 0x00FF0000 becomes 0xFF, 0x0000FF00 stays 0xFF00,
// and the places past the two colours read 0.
DcBitmap Indexed8() {
  DcBitmap b;
  b.format = BMF_8BPP;
  b.width = b.height = 4;
  b.stride = 4;
  b.bits.assign(16, 1);
  b.palette = {0x00FF0000, 0x0000FF00};  // red, green
  return b;
}

// The source is fixed at 40x40, so `dest` chooses the path. {0, 0, 80, 80} is a real stretch, {5,
// 5, 45, 45} has the source's size and is expected as a plain copy, and {80, 0, 0, 80} mirrors by
// having left greater than right. A rop4 other than 0xCCCC needs DrvStretchBltROP.
DeviceOp Stretch(RECTL dest, ULONG rop4 = 0xCCCC) {
  DeviceOp op = CopyOp(dest, Bitmap24(40, 40, 0));
  op.kind = DeviceOp::Stretch;
  op.srcRect = RECTL{0, 0, 40, 40};
  op.stretchMode = COLORONCOLOR;
  op.rop4 = rop4;
  return op;
}

DeviceOp Stroke(DcPen pen) {
  DeviceOp op;
  op.kind = DeviceOp::StrokePath;
  // Path points are in sixteenths of a pixel: 168 / 16 = 10.5, the middle of pixel row 10. A line
  // one pixel wide there covers just that row, so the refused stroke is painted as (9,10,50,11),
  // 41 pixels.
  op.path.points = {{160, 168}, {800, 168}};  // (10, 10.5) to (50, 10.5)
  op.path.types = {PT_MOVETO, PT_LINETO};
  op.pen = pen;
  return op;
}

DcPen Cosmetic() {
  DcPen p;
  p.kind = DcPen::Cosmetic;
  // Differs from the fill colour in StrokeAndFill, so the log shows which brush went to the stroke
  // and which to the fill.
  p.color = 0x112233;
  return p;
}

// The pen carries GDI's PS_ values, while the driver gets the LINEATTRS ones: the flat cap 0x0200
// is expected as c2 and the miter join 0x2000 as j2. The dash adds the styled flag to the
// geometric one, giving la=0x9, with two style lengths.
DcPen GeometricDash() {
  DcPen p;
  p.kind = DcPen::Geometric;
  p.width = 3;
  p.style = 1;         // PS_DASH
  p.endCap = 0x0200;   // PS_ENDCAP_FLAT
  p.join = 0x2000;     // PS_JOIN_MITER
  return p;
}

// One call when the surface hooks it. Otherwise the fill has to go first, so that the outline ends
// up on top of it.
DeviceOp StrokeAndFill() {
  DeviceOp op = Fill(0x00FF00);
  op.kind = DeviceOp::StrokeAndFill;
  op.pen = Cosmetic();
  return op;
}

DeviceOp Curve() {
  DeviceOp op = Fill();
  // A single Bezier: the start point and three more, as PT_BEZIERTO points come in threes. 320 /
  // 16 = 20 gives the logged bounds (0,0,20,20). A device without curves gets the same bounds with
  // 18 points instead of 4.
  op.path.points = {{0, 0}, {160, 0}, {320, 160}, {320, 320}};
  op.path.types = {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, static_cast<BYTE>(PT_BEZIERTO | PT_CLOSEFIGURE)};
  return op;
}

// `text` holds either characters or glyph numbers, as the flag says. Glyph numbers must reach the
// driver unchanged, so that row checks #36 and #37; for characters the number depends on the
// matched font, and the expected piece stops at "#".
DeviceOp Text(bool glyphIndexes) {
  DeviceOp op;
  op.kind = DeviceOp::Text;
  op.font.pixelHeight = 20;
  op.text = glyphIndexes ? std::vector<WCHAR>{36, 37} : std::vector<WCHAR>{u'A', u'B'};
  op.glyphIndexes = glyphIndexes;
  // One position per glyph. The second sits 2 pixels lower, so the glyphs can't be described by a
  // single baseline and advance widths.
  op.positions = {{20, 50}, {35, 52}};
  op.dest = RECTL{20, 34, 50, 56};
  op.opaque = true;
  op.opaqueRect = RECTL{10, 30, 60, 60};
  op.backColor = 0xFFFFFF;
  op.extraRects = {RECTL{20, 54, 50, 55}};
  return op;
}

// For the copy rows that should reach DrvBitBlt directly, with no DrvCopyBits line before it; a
// refused hook, by contrast, is still logged first.
const char* kNoCopyBits = "hooks 0x20FB";

INSTANTIATE_TEST_SUITE_P(
    Calls, DcHooks,
    ::testing::Values(
        HookCase{"SolidPaint", "", [] { return PaintOp({0, 0, 40, 20}, 0x332211); },
                 {"DrvPaint clip=R1(0,0,40,20) area=800 brush=solid:0x332211 mix=0xD0D"}},
        HookCase{"HatchIsRealizedByTheDevice", "", [] { return WithBrush(PaintOp({0, 0, 8, 8}, 0), Hatch(HS_CROSS, true)); },
                 {"DrvRealizeBrush pattern=8x8/1 mask=none hatch=0x4 xlo=0x2[0xFF,0xFFFFFF] target=set",
                  "DrvPaint clip=R1(0,0,8,8) area=64 brush=pattern:pattern=8x8/1"}},
        HookCase{"TransparentHatchHasAMask", "",
                 [] { return WithBrush(PaintOp({0, 0, 8, 8}, 0), Hatch(HS_HORIZONTAL, false)); },
                 {"DrvRealizeBrush pattern=8x8/1 mask=8x8/1 hatch=0x0", "DrvPaint"}},
        HookCase{"PatternBrush", "", [] { return WithBrush(PaintOp({0, 0, 8, 8}, 0), Pattern()); },
                 {"DrvRealizeBrush pattern=8x8/5 mask=none hatch=0x6", "DrvPaint clip=R1(0,0,8,8)"}},
        HookCase{"DitherOfAColourJob", "dither", [] { return PaintOp({0, 0, 8, 8}, 0x808080); },
                 {"DrvDitherColor rgb=0x808080 mode=1", "DrvRealizeBrush pattern=4x4/5", "DrvPaint"}},
        HookCase{"DitherOfAMonochromeJob", "dither", [] { return PaintOp({0, 0, 8, 8}, 0x808080); },
                 {"DrvDitherColor rgb=0x808080 mode=2",
                  "DrvRealizeBrush pattern=4x4/1 mask=none hatch=0x6 xlo=0x2[0xFFFFFF,0x0]", "DrvPaint"},
                 true},
        HookCase{"SameSizeCopyGoesToCopyBits", "", [] { return CopyOp({10, 10, 50, 50}, Bitmap24(40, 40)); },
                 {"DrvCopyBits trg=(10,10,50,50) src=40x40/5@(0,0) clip=T(10,10,50,50) xlo="}},
        HookCase{"CopyWithoutCopyBitsGoesToBitBlt", kNoCopyBits,
                 [] { return CopyOp({10, 10, 50, 50}, Bitmap24(40, 40)); },
                 {"DrvBitBlt rop4=0xCCCC trg=(10,10,50,50) src=40x40/5@(0,0) mask=none clip=T(10,10,50,50) "
                  "brush=none"}},
        HookCase{"RefusedCopyBitsFallsBackToBitBlt", "refuse DrvCopyBits",
                 [] { return CopyOp({10, 10, 50, 50}, Bitmap24(40, 40)); },
                 {"DrvCopyBits trg=(10,10,50,50)", "DrvBitBlt rop4=0xCCCC trg=(10,10,50,50)"}},
        HookCase{"PatternBlitHasNoSource", "",
                 [] {
                   DeviceOp op;
                   op.kind = DeviceOp::Blit;
                   op.dest = RECTL{0, 0, 10, 10};
                   // PATCOPY in both halves of the rop4: the result depends on the brush alone, so
                   // the driver is expected to get no source and no colour translation.
                   op.rop4 = 0xF0F0;
                   op.brush = SolidBrush(0x0000FF);
                   return op;
                 },
                 {"DrvBitBlt rop4=0xF0F0 trg=(0,0,10,10) src=none@none mask=none clip=T(0,0,10,10) "
                  "brush=solid:0xFF org=(0,0) xlo=none"}},
        HookCase{"IndexedSourceTranslatesThroughATable", kNoCopyBits,
                 [] { return CopyOp({0, 0, 4, 4}, Indexed8()); },
                 {"DrvBitBlt rop4=0xCCCC trg=(0,0,4,4) src=4x4/3@(0,0)", "xlo=0x2[0xFF,0xFF00,0x0,0x0]"}},
        HookCase{"StretchGoesToStretchBlt", "", [] { return Stretch({0, 0, 80, 80}); },
                 {"DrvStretchBlt trg=(0,0,80,80) src=40x40/5(0,0,40,40) mode=3 clip=T(0,0,80,80)"}},
        HookCase{"MirroredStretchKeepsItsRectangle", "", [] { return Stretch({80, 0, 0, 80}); },
                 {"DrvStretchBlt trg=(80,0,0,80) src=40x40/5(0,0,40,40)"}},
        HookCase{"StretchWithARopGoesToStretchBltRop", "", [] { return Stretch({0, 0, 80, 80}, 0x8888); },
                 {"DrvStretchBltROP rop4=0x8888 trg=(0,0,80,80)"}},
        HookCase{"StretchOfTheSameSizeIsACopy", "", [] { return Stretch({5, 5, 45, 45}); },
                 {"DrvCopyBits trg=(5,5,45,45) src=40x40/5@(0,0)"}},
        HookCase{"FillInsideTheClipHasATrivialClip", "", [] { return Fill(); },
                 {"DrvFillPath path=4(10,10,50,30) clip=T(10,10,51,31) brush=solid:0x0 mix=0xD0D fill=1"}},
        HookCase{"FillCutByTheClipHasItsRectangle", "",
                 [] {
                   DeviceOp op = Fill();
                   // Cuts the fill, which runs to x = 50, at x = 30. The driver gets the clip
                   // rectangle itself, not its overlap with the path: 30 x 100 = 3000.
                   op.clip = ClipRects({{0, 0, 30, 100}});
                   return op;
                 },
                 {"DrvFillPath path=4(10,10,50,30) clip=R1(0,0,30,100) area=3000"}},
        HookCase{"FillCutByARegionHasItsRectangles", "",
                 [] {
                   DeviceOp op = Fill();
                   // The third rectangle lies far to the right of the fill and is expected to be
                   // left out. The other two give 30 x 100 + 30 x 20 = 3600 and the bounds
                   // (0,0,60,100).
                   op.clip = ClipRects({{0, 0, 30, 100}, {30, 0, 60, 20}, {300, 0, 310, 10}});
                   return op;
                 },
                 {"DrvFillPath path=4(10,10,50,30) clip=C2(0,0,60,100) area=3600"}},
        HookCase{"CurvesStayCurvesForADeviceThatDrawsThem", "", [] { return Curve(); },
                 {"DrvFillPath path=4b(0,0,20,20)"}},
        HookCase{"CurvesAreCutIntoLinesForADeviceThatDoesNot", "caps 0xC", [] { return Curve(); },
                 {"DrvFillPath path=18(0,0,20,20)"}},
        HookCase{"CosmeticStroke", "", [] { return Stroke(Cosmetic()); },
                 {"DrvStrokePath path=2(10,10,50,10) clip=T", "brush=solid:0x112233 la=0x0,w1,j0,c0,s0 mix=0xD0D"}},
        HookCase{"GeometricDashedStroke", "", [] { return Stroke(GeometricDash()); },
                 {"DrvStrokePath path=2", "la=0x9,w3,j2,c2,s2"}},
        HookCase{"StrokeAndFillTogether", "", [] { return StrokeAndFill(); },
                 {"DrvStrokeAndFillPath path=4(10,10,50,30) clip=T",
                  "stroke:brush=solid:0x112233 fill:brush=solid:0xFF00"}},
        HookCase{"StrokeAndFillUnhookedIsAFillThenAStroke", "hooks 0x7B", [] { return StrokeAndFill(); },
                 {"DrvFillPath path=4(10,10,50,30)", "DrvStrokePath path=4(10,10,50,30)"}},
        HookCase{"TextWithOpaqueAndExtraRectangles", "", [] { return Text(false); },
                 {"DrvTextOut glyphs=2 flags=0x400 pos=(20,50)#", "font=set clip=T",
                  "fore:brush=solid:0x0 opaque=(10,30,60,60) back:brush=solid:0xFFFFFF extra=1 mix=0xD0D"}},
        HookCase{"TextOfGlyphIndexes", "", [] { return Text(true); },
                 {"DrvTextOut glyphs=2 flags=0x500 pos=(20,50)#36(35,52)#37"}}),
    [](const ::testing::TestParamInfo<HookCase>& info) { return std::string(info.param.name); });

// A plain rectangle covers the same pixels in either fill mode, so the row using this still
// expects area=800; only the hook that is called changes.
DeviceOp Winding(DeviceOp op) {
  op.fillMode = FP_WINDINGMODE;
  return op;
}

// The low byte is the foreground mix and the high byte the background one. When the fill ends as a
// blit, each is turned into the matching pattern rop: 0x07 (XOR) gives 0x5A, just as the default
// 0x0D gives 0xF0.
DeviceOp Mixed(DeviceOp op, MIX mix) {
  op.mix = mix;
  return op;
}

// When the surface does not hook a call or the driver refuses it, the
// engine hands the call's area to the hooks it has.
INSTANTIATE_TEST_SUITE_P(
    Fallbacks, DcHooks,
    ::testing::Values(
        HookCase{"RefusedFillPaintsThePathsRegion", "refuse DrvFillPath", [] { return Fill(); },
                 {"DrvFillPath path=4(10,10,50,30)", "DrvPaint clip=R1(10,10,50,30) area=800 brush=solid:0x0 mix=0xD0D"}},
        HookCase{"RefusedTriangleIsARegionOfRows", "refuse DrvFillPath",
                 [] { return FillOp(PolygonPath({{0, 0}, {40, 0}, {0, 40}}), 0); },
                 {"DrvFillPath", "DrvPaint clip=C39(0,0,39,39) area=780"}},
        // Edges that cross the page's sides: rows cut at both sides.
        HookCase{"RefusedFillOverBothSidesIsARegionOfRows", "refuse DrvFillPath\npage 40 30",
                 [] { return FillOp(PolygonPath({{-30, 0}, {30, 0}, {70, 30}, {10, 30}}), 0); },
                 {"DrvFillPath", "DrvPaint clip=C15(0,0,40,30) area=1126"}},
        HookCase{"RefusedFillKeepsTheClip", "refuse DrvFillPath",
                 [] {
                   DeviceOp op = Fill();
                   // Here the engine builds the region itself, so clip and path are intersected:
                   // (10,10,30,30), 20 x 20 = 400, unlike the hooked fill, which gets the clip's
                   // full rectangle.
                   op.clip = ClipRects({{0, 0, 30, 100}});
                   return op;
                 },
                 {"DrvFillPath", "DrvPaint clip=R1(10,10,30,30) area=400"}},
        HookCase{"RefusedFillAndPaintGoToBitBlt", "refuse DrvFillPath\nrefuse DrvPaint", [] { return Fill(); },
                 {"DrvFillPath", "DrvPaint clip=R1(10,10,50,30)",
                  "DrvBitBlt rop4=0xF0F0 trg=(10,10,50,30) src=none@none mask=none clip=R1(10,10,50,30) area=800 "
                  "brush=solid:0x0"}},
        HookCase{"RefusedTriangleAndPaintBlitWithTheRowsAsClip", "refuse DrvFillPath\nrefuse DrvPaint",
                 [] { return FillOp(PolygonPath({{0, 0}, {40, 0}, {0, 40}}), 0); },
                 {"DrvFillPath", "DrvPaint clip=C39(0,0,39,39) area=780",
                  "DrvBitBlt rop4=0xF0F0 trg=(0,0,39,39) src=none@none mask=none clip=C39(0,0,39,39) area=780"}},
        HookCase{"TheMixBecomesTheBlitsRop", "refuse DrvFillPath\nrefuse DrvPaint",
                 [] { return Mixed(Fill(), 0x0707); },
                 {"DrvFillPath", "DrvPaint", "DrvBitBlt rop4=0x5A5A"}},
        HookCase{"UnhookedFillIsPaintedAtOnce", "hooks 0x243B", [] { return Fill(); },
                 {"DrvPaint clip=R1(10,10,50,30) area=800"}},
        HookCase{"WindingFillOfADeviceWithoutItIsPainted", "caps 0x5", [] { return Winding(Fill()); },
                 {"DrvPaint clip=R1(10,10,50,30) area=800"}},
        HookCase{"RefusedStrokeIsPaintedWidened", "refuse DrvStrokePath", [] { return Stroke(Cosmetic()); },
                 {"DrvStrokePath", "DrvPaint clip=R1(9,10,50,11) area=41 brush=solid:0x112233"}},
        HookCase{"RefusedStretchIsStretchedByTheEngine", "refuse DrvStretchBlt\nrefuse DrvStretchBltROP",
                 [] { return Stretch({0, 0, 80, 80}); },
                 {"DrvStretchBlt", "DrvStretchBltROP", "DrvCopyBits trg=(0,0,80,80) src=80x80/5@(0,0)"}}),
    [](const ::testing::TestParamInfo<HookCase>& info) { return std::string(info.param.name); });

}  // namespace
