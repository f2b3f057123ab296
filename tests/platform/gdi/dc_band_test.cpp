// BandingMode: the page's drawing is recorded and replayed into every band
// it meets, moved by the band's origin and clipped to the band.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_types.h"
#include "tests/support/recording_printer.h"

namespace {

using platform::DeviceOp;
using zdtest::PaintOp;

// The drawing lines each band received, band by band.
using Bands = std::vector<std::vector<std::string>>;

class DcBand : public zdtest::RecordingPrinter {
 protected:
  void SetUp() override {
    RecordingPrinter::SetUp();
    Configure("mode banding\npage 400 300\nband 100\nbits");
  }

  // Draws one page of `ops` and gives what each band got.
  Bands PlayPage(const std::vector<DeviceOp>& ops) {
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
    EXPECT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Bands", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    EXPECT_GT(StartPage(dc), 0);
    ClearLog();
    for (const DeviceOp& op : ops) EXPECT_TRUE(platform::DcSubmit(dc, op));
    EXPECT_TRUE(Log().empty()) << "drawing reached the driver before the page ended";
    EXPECT_GT(EndPage(dc), 0);
    Bands bands;
    for (const std::string& line : Log()) {
      if (line.rfind("DrvStartBanding", 0) == 0) {
        bands.emplace_back();
      } else if (line.rfind("DrvNextBand", 0) == 0) {
        ink_.push_back(line.substr(line.find("ink=") + 4));
        if (line != "DrvNextBand (-1,-1)" && line.find("(-1,-1)") == std::string::npos) bands.emplace_back();
      } else if (line.rfind("Drv", 0) == 0 && !bands.empty()) {
        bands.back().push_back(line);
      }
    }
    EndDoc(dc);
    DeleteDC(dc);
    return bands;
  }
  std::vector<std::string> ink_;  // non-white pixels of each band as drawn
};

// What each band receives from one call.
struct BandCase {
  const char* name;
  DeviceOp op;
  std::vector<std::vector<std::string>> expected;  // per band: the start of each line
  std::vector<std::string> ink;                    // per band
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

DeviceOp Clipped(DeviceOp op, const std::vector<RECTL>& clip) {
  op.clip = zdtest::ClipRects(clip);
  return op;
}

DeviceOp TextAt(LONG x, LONG y) {
  DeviceOp op;
  op.kind = DeviceOp::Text;
  op.font.pixelHeight = 20;
  op.text = {u'H', u'i'};
  op.positions = {{x, y}, {x + 12, y}};
  op.dest = RECTL{x, y - 16, x + 24, y + 5};
  op.textColor = 0;
  return op;
}

class DcBandReplay : public DcBand, public ::testing::WithParamInterface<BandCase> {};

TEST_P(DcBandReplay, EachBandGetsTheDrawingThatMeetsItAtItsOffset) {
  const BandCase& c = GetParam();
  Bands bands = PlayPage({c.op});
  ASSERT_EQ(bands.size(), 3u);
  for (size_t b = 0; b < 3; ++b) {
    ASSERT_EQ(bands[b].size(), c.expected[b].size()) << "band " << b << ": " << ::testing::PrintToString(bands[b]);
    for (size_t i = 0; i < bands[b].size(); ++i)
      EXPECT_EQ(bands[b][i].substr(0, c.expected[b][i].size()), c.expected[b][i]) << "band " << b;
  }
  if (!c.ink.empty()) {
    EXPECT_EQ(ink_, c.ink);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DcBandReplay,
    ::testing::Values(
        BandCase{"PaintInsideTheMiddleBand",
                 PaintOp({10, 150, 50, 180}, 0),
                 {{}, {"DrvPaint clip=R1(10,50,50,80) area=1200 brush=solid:0x0"}, {}},
                 {"0", "1200", "0"}},
        BandCase{"PaintAcrossTwoBands",
                 PaintOp({10, 80, 50, 120}, 0),
                 {{"DrvPaint clip=R1(10,80,50,100) area=800"}, {"DrvPaint clip=R1(10,0,50,20) area=800"}, {}},
                 {"800", "800", "0"}},
        BandCase{"BlitAcrossTwoBands",
                 zdtest::CopyOp({10, 80, 50, 120}, zdtest::Bitmap24(40, 40, 0x0000FF)),
                 {{"DrvCopyBits trg=(10,80,50,120) src=40x40/5@(0,0) clip=R1(0,0,400,100)"},
                  {"DrvCopyBits trg=(10,-20,50,20) src=40x40/5@(0,0) clip=R1(0,0,400,100)"},
                  {}},
                 {"800", "800", "0"}},
        BandCase{"FillInTheLastBand",
                 zdtest::FillOp(zdtest::RectPath(100, 250, 200, 290), 0x00FF00),
                 {{}, {}, {"DrvFillPath path=4(100,50,200,90) clip=T"}},
                 {"0", "0", "4000"}},
        BandCase{"FillOverTheWholePageClippedToTheFirstBand",
                 Clipped(zdtest::FillOp(zdtest::RectPath(0, 0, 400, 300), 0), {{0, 0, 400, 50}}),
                 {{"DrvFillPath path=4(0,0,400,300) clip=R1(0,0,400,50)"}, {}, {}},
                 {"20000", "0", "0"}},
        BandCase{"ARegionOfTwoBands",
                 Clipped(zdtest::FillOp(zdtest::RectPath(0, 0, 400, 300), 0), {{0, 90, 10, 110}, {20, 150, 30, 160}}),
                 {{"DrvFillPath path=4(0,0,400,300) clip=R1(0,90,10,100)"},
                  {"DrvFillPath path=4(0,-100,400,200) clip=C2(0,0,30,60) area=200"},
                  {}},
                 {"100", "200", "0"}},
        // A wide pen reaches past its path: the stroke is played into the
        // band below the path too.
        BandCase{"WideStrokeReachesTheNextBand",
                 [] {
                   DeviceOp op = zdtest::FillOp(zdtest::RectPath(100, 40, 200, 95), 0);
                   op.kind = DeviceOp::StrokePath;
                   op.pen.kind = platform::DcPen::Geometric;
                   op.pen.width = 12;
                   return op;
                 }(),
                 {{"DrvStrokePath"}, {"DrvStrokePath"}, {}},
                 {}},
        BandCase{"PaintClippedToTheLastBand",
                 Clipped(PaintOp({0, 0, 400, 300}, 0), {{5, 220, 15, 230}}),
                 {{}, {}, {"DrvPaint clip=R1(5,20,15,30) area=100"}},
                 {"0", "0", "100"}},
        BandCase{"NothingOfAnEmptyClip",
                 Clipped(PaintOp({0, 0, 400, 300}, 0), {}),
                 {{}, {}, {}},
                 {"0", "0", "0"}},
        BandCase{"TextOnABandEdge",
                 TextAt(20, 105),
                 {{"DrvTextOut glyphs=2 flags=0x2 pos=(20,105)#"}, {"DrvTextOut glyphs=2 flags=0x2 pos=(20,5)#"}, {}},
                 {}}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

// The glyphs come from the font and are cut at the band's edge: the two
// halves of a line of text across an edge hold the ink of the same line
// drawn inside one band.
TEST_F(DcBand, TextAcrossABandEdgeIsDrawnInBothHalves) {
  PlayPage({TextAt(20, 55)});
  ASSERT_EQ(ink_.size(), 3u);
  const long whole = std::stol(ink_[0]);
  EXPECT_GT(whole, 20);
  EXPECT_EQ(ink_[1], "0");
  ink_.clear();
  PlayPage({TextAt(20, 108)});
  ASSERT_EQ(ink_.size(), 3u);
  EXPECT_GT(std::stol(ink_[0]), 0);
  EXPECT_GT(std::stol(ink_[1]), 0);
  EXPECT_EQ(std::stol(ink_[0]) + std::stol(ink_[1]), whole);
  EXPECT_EQ(ink_[2], "0");
}

TEST_F(DcBand, EveryPageStartsWithoutTheDrawingOfTheLastOne) {
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(StartDocW(dc, nullptr), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_TRUE(platform::DcSubmit(dc, PaintOp({0, 0, 10, 10}, 0)));
  ASSERT_GT(EndPage(dc), 0);
  ClearLog();
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  EXPECT_TRUE(LinesOf("DrvPaint").empty());
  EXPECT_EQ(LinesOf("DrvNextBand").size(), 3u);
  DeleteDC(dc);
}

TEST_F(DcBand, PlaneModeDrawsEachCallAtOnceInPageCoordinates) {
  Configure("mode plane\npage 400 300");
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(StartDocW(dc, nullptr), 0);
  ASSERT_GT(StartPage(dc), 0);
  ClearLog();
  ASSERT_TRUE(platform::DcSubmit(dc, PaintOp({10, 150, 50, 180}, 0)));
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_EQ(LinesOf("DrvPaint clip=R1(10,150,50,180) area=1200").size(), 1u);
  // Nothing of a call outside the page reaches the driver.
  ASSERT_TRUE(platform::DcSubmit(dc, PaintOp({500, 0, 600, 10}, 0)));
  EXPECT_EQ(Log().size(), 1u);
  ASSERT_GT(EndPage(dc), 0);
  DeleteDC(dc);
}

// A device that leaves a wide pen to the caller gets the stroke as a painted
// region: a dashed pen with flat caps keeps its gaps, each dash ending where
// the style says (6 on, 2 off in pen widths along 200 pixels: 60 + 60 + 40).
TEST_F(DcBand, AWideDashedStrokeLeftToTheCallerIsPaintedWithItsGaps) {
  Configure("mode plane\npage 400 300\nrefuse DrvStrokePath");
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(StartDocW(dc, nullptr), 0);
  ASSERT_GT(StartPage(dc), 0);
  struct Case {
    DWORD style;
    const char* area;
  };
  for (const Case& c : {Case{PS_DASH, "area=1600"}, Case{PS_SOLID, "area=2000"}}) {
    DeviceOp op;
    op.kind = DeviceOp::StrokePath;
    op.path.points = {{10 * 16, 50 * 16}, {210 * 16, 50 * 16}};
    op.path.types = {PT_MOVETO, PT_LINETO};
    op.pen.kind = platform::DcPen::Geometric;
    op.pen.width = 10;
    op.pen.style = c.style;
    op.pen.endCap = PS_ENDCAP_FLAT;
    ClearLog();
    ASSERT_TRUE(platform::DcSubmit(dc, op));
    const auto paints = LinesOf("DrvPaint");
    ASSERT_EQ(paints.size(), 1u) << c.area;
    EXPECT_NE(paints[0].find(c.area), std::string::npos) << paints[0];
  }
  ASSERT_GT(EndPage(dc), 0);
  DeleteDC(dc);
}

}  // namespace
