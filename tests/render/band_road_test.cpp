// The band road of BandingMode driven as the engine drives it: DrvStartDoc,
// DrvStartPage, DrvStartBanding, drawing into each band through the hooks,
// DrvNextBand until (-1, -1), DrvSendPage, DrvEndDoc; the job read back with
// the inspector's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/utf.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/engine.h"
#include "platform/spooler/spooler.h"
#include "render/band_road.h"
#include "render/band_surface.h"
#include "render/brushes.h"
#include "render/ddi_entries.h"
#include "render/inked_rows.h"
#include "render/render_pdev.h"
#include "render/spool_buffer.h"
#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "tests/render/render_fixture.h"
#include "tools/zdjob/job_reader.h"

namespace {

using zdtest::EnabledDevice;

DHPDEV H(RenderPdev* pdev) { return reinterpret_cast<DHPDEV>(pdev); }

// One band the walk gave: its origin and the lines the band end converted.
struct Band {
  LONG x, y;
  LONG lines;  // 0: the pass was drawn only
};

// A page rectangle and its colour (0x00BBGGRR) to paint in every band.
struct Fill {
  RECTL rect;
  ULONG color;
};

class BandRoadTest : public zdtest::RenderMachine {
 protected:
  using Edit = std::function<void(DEVMODEW&, PrivateDevMode&)>;

  // A BandingMode device of the printer with its surface; raw blocks unless
  // jbig.
  void Open(const char16_t* printer, const Edit& edit = nullptr, bool jbig = false) {
    // The module names the printer's installation stores.
    SetPrinterText(printer, u"ColorModule3", u"ZDHGCMSU.DLL");
    SetPrinterText(printer, u"SuperColor3", u"ZDHGCSCU.DLL");
    SetPrinterText(printer, u"CompressModule3", u"ZDHKSQMU.DLL");
    DriverDevMode devmode = DevModeOf(printer, [&](DEVMODEW& pub, PrivateDevMode& p) {
      p.RenderFlags |= ROP_MULTICOLOR_BIT;
      if (edit) edit(pub, p);
    });
    EnabledDevice device = Enable(printer, &devmode);
    ASSERT_NE(device.pdev, nullptr);
    pdev_ = device.pdev;
    ASSERT_TRUE(IsBandingMode(pdev_));
    // The engine's device knows its record, as after the engine's own enable.
    platform::SetEngineDevicePdev(hdev_, H(pdev_));
    HSURF surface = DrvEnableSurface(H(pdev_));
    ASSERT_NE(surface, nullptr);
    surface_ = EngLockSurface(surface);
    ASSERT_NE(surface_, nullptr);
    if (!jbig) pdev_->DrvComp = 0;
  }

  void Close() {
    if (surface_) EngUnlockSurface(surface_);
    surface_ = nullptr;
    if (pdev_) Disable(pdev_);
    pdev_ = nullptr;
    if (printerJob_) EndDocPrinter(jobPrinter_);
    printerJob_ = false;
  }

  void TearDown() override {
    PlatformFailWritePrinter(0);
    Close();
    RenderMachine::TearDown();
  }

  // The spooler job and DrvStartDoc.
  BOOL StartDoc() {
    std::u16string name(u"band road");
    DOC_INFO_1W info{name.data(), nullptr, nullptr};
    jobPrinter_ = pdev_->PrinterHandle;
    job_ = StartDocPrinterW(jobPrinter_, 1, reinterpret_cast<LPBYTE>(&info));
    EXPECT_NE(job_, 0u);
    printerJob_ = job_ != 0;
    return DrvStartDoc(surface_, name.data(), job_);
  }

  // Paints the fills that meet the band, in band coordinates.
  void Draw(const POINTL& origin, const std::vector<Fill>& fills) {
    for (const Fill& f : fills) {
      RECTL r{f.rect.left - origin.x, f.rect.top - origin.y, f.rect.right - origin.x, f.rect.bottom - origin.y};
      BRUSHOBJ* brush = platform::CreateSolidBrushObj(f.color);
      POINTL brushOrigin{0, 0};
      EXPECT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, &brushOrigin,
                            0xF0F0));
      platform::DeleteBrushObj(brush);
    }
  }

  // One page as the engine prints a banding surface. `beforeFirst` runs
  // after DrvStartBanding. False when an entry failed.
  bool Page(const std::vector<Fill>& fills = {}, std::vector<Band>* bands = nullptr,
            const std::function<void()>& beforeFirst = nullptr) {
    if (!DrvStartPage(surface_)) return false;
    POINTL origin{};
    if (!DrvStartBanding(surface_, &origin)) return false;
    if (beforeFirst) beforeFirst();
    for (int guard = 0; origin.x != -1 && guard < 1000; ++guard) {
      Draw(origin, fills);
      const LONG extent = BandingExtent(pdev_);
      const DWORD steps = static_cast<DWORD>(extent / 8);
      LONG lines = pdev_->BandStep == 0 ? 0
                   : pdev_->BandProgress + pdev_->BandStep >= steps
                       ? extent - static_cast<LONG>(pdev_->BandProgress * 8)
                       : static_cast<LONG>(pdev_->BandStep * 8);
      if (bands) bands->push_back({origin.x, origin.y, lines});
      if (!DrvNextBand(surface_, &origin)) return false;
    }
    return origin.x == -1 && origin.y == -1;
  }

  // Raster lines of one drawn line: 2 at 600 dpi with every line doubled.
  LONG LineScale() const {
    return pdev_->Resolution == 600 && (pdev_->RasterModeFlags & kRasterDoubledLines) ? 2 : 1;
  }

  std::string Bytes() {
    std::string bytes;
    EXPECT_TRUE(platform::ReadJobBytes(job_, bytes));
    return bytes;
  }
  zdjob::Job ReadBack(const std::string& bytes) {
    return zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  // The rows of a raw plane, its blocks joined.
  static std::string PlaneRows(const std::string& bytes, const zdjob::PlaneInfo& plane) {
    std::string rows;
    for (const zdjob::RasterBlock& b : plane.blocks) rows += bytes.substr(b.dataOffset, b.length);
    return rows;
  }
  // Index of the first row with ink, or -1.
  static long FirstInkRow(const std::string& rows, DWORD bytesPerLine) {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i]) return static_cast<long>(i / bytesPerLine);
    }
    return -1;
  }

  RenderPdev* pdev_ = nullptr;
  SURFOBJ* surface_ = nullptr;
  DWORD job_ = 0;
  HANDLE jobPrinter_ = nullptr;
  bool printerJob_ = false;
};

// ------------------------------------------------------------- band order

struct WalkCase {
  const char* name;
  bool rotated;
  WORD turn;      // PageTurn bits
  bool reverse;   // bands run towards the page's origin
};

class BandWalkTest : public BandRoadTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(BandWalkTest, BandsCoverThePageOnceInTheTurnsDirection) {
  const WalkCase& c = GetParam();
  Open(zdtest::kCl4100, [&](DEVMODEW& pub, PrivateDevMode&) {
    pub.dmOrientation = c.rotated ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    pub.dmFields |= DM_ORIENTATION;
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(pdev_->PageRotated, c.rotated ? 1 : 0);
  pdev_->DevMode.Private.PageTurn = c.turn;
  ASSERT_TRUE(StartDoc());
  std::vector<Band> bands;
  ASSERT_TRUE(Page({}, &bands));

  const LONG extent = BandingExtent(pdev_);
  const LONG band = c.rotated ? pdev_->BandBitmapWidth : pdev_->BandBitmapHeight;
  ASSERT_GE(bands.size(), 2u);
  auto along = [&](const Band& b) { return c.rotated ? b.x : b.y; };
  for (const Band& b : bands) EXPECT_EQ(c.rotated ? b.y : b.x, 0);
  size_t first = 0;
  if (c.reverse) {
    // The first pass starts one band before the far end and is drawn only;
    // the same band is then drawn again and converted.
    EXPECT_EQ(along(bands[0]), extent - band);
    EXPECT_EQ(bands[0].lines, 0);
    EXPECT_EQ(along(bands[1]), extent - band);
    first = 1;
  } else {
    EXPECT_EQ(along(bands[0]), 0);
  }
  LONG converted = 0;
  for (size_t i = first; i < bands.size(); ++i) {
    EXPECT_GT(bands[i].lines, 0) << "band " << i;
    if (i > first) {
      LONG expected = along(bands[i - 1]) + (c.reverse ? -band : band);
      EXPECT_EQ(along(bands[i]), expected < 0 ? 0 : expected) << "band " << i;
    }
    converted += bands[i].lines;
  }
  // The last band is cut to the page: every line is converted exactly once.
  EXPECT_EQ(converted, extent);
  if (extent % band) {
    EXPECT_LT(bands.back().lines, band);
  }
  EXPECT_EQ(pdev_->PageCounter, 1u);
  ASSERT_TRUE(DrvSendPage(surface_));
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
}

INSTANTIATE_TEST_SUITE_P(Turns, BandWalkTest,
                         ::testing::Values(WalkCase{"UprightTopDown", false, 0, false},
                                           WalkCase{"UprightBottomUp", false, 1, true},
                                           WalkCase{"AcrossRightToLeft", true, 0, true},
                                           WalkCase{"AcrossLeftToRight", true, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A small black rectangle near the page's top-left corner lands in the
// raster where the page's turn puts it: the band is turned into raster order
// before its conversion.
struct TurnCase {
  const char* name;
  bool rotated;
  WORD turn;  // PageTurn bits
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class BandTurnTest : public BandRoadTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(BandTurnTest, InkLandsWhereTheTurnPutsThePage) {
  const TurnCase& c = GetParam();
  Open(zdtest::kCl4100, [&](DEVMODEW& pub, PrivateDevMode&) {
    pub.dmOrientation = c.rotated ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    pub.dmFields |= DM_ORIENTATION;
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(pdev_->PageRotated, c.rotated ? 1 : 0);
  pdev_->DevMode.Private.PageTurn = c.turn;
  pdev_->RasterModeFlags &= ~kRasterDoubledLines;  // device lines as they are drawn
  ASSERT_TRUE(StartDoc());
  const RECTL r{40, 24, 72, 40};
  ASSERT_TRUE(Page({{r, 0x000000}}));
  ASSERT_TRUE(DrvSendPage(surface_));
  ASSERT_TRUE(DrvEndDoc(surface_, 0));

  // Raster rows and columns of the rectangle (right and bottom exclusive).
  const LONG w = pdev_->SheetWidth, h = pdev_->SheetHeight, pw = pdev_->PageWidth, ph = pdev_->PageHeight;
  LONG box[4];  // left, top, right, bottom
  if (!c.rotated && !c.turn) {
    box[0] = r.left, box[1] = r.top, box[2] = r.right, box[3] = r.bottom;
  } else if (!c.rotated) {  // half a turn: last page row first, each row mirrored
    box[0] = w - r.right, box[1] = ph - r.bottom, box[2] = w - r.left, box[3] = ph - r.top;
  } else if (!c.turn) {  // a quarter: the page's right edge is the first row
    box[0] = r.top, box[1] = pw - r.right, box[2] = r.bottom, box[3] = pw - r.left;
  } else {  // three quarters: the page's left edge is the first row
    box[0] = h - r.bottom, box[1] = r.left, box[2] = h - r.top, box[3] = r.right;
  }
  box[0] += pdev_->PageOffsetX, box[2] += pdev_->PageOffsetX;
  box[1] += pdev_->PageOffsetY, box[3] += pdev_->PageOffsetY;

  const DWORD bytesPerLine = pdev_->BytesPerLine;
  std::string bytes = Bytes();
  zdjob::Job job = ReadBack(bytes);
  ASSERT_EQ(job.pages.size(), 1u);
  const zdjob::PlaneInfo* black = job.pages[0].Plane(3);
  ASSERT_NE(black, nullptr);
  const std::string rows = PlaneRows(bytes, *black);
  LONG ink[4] = {LONG(bytesPerLine * 8), LONG(rows.size() / bytesPerLine), 0, 0};
  for (size_t i = 0; i < rows.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      if (!(static_cast<unsigned char>(rows[i]) & (0x80 >> bit))) continue;
      const LONG x = LONG((i % bytesPerLine) * 8 + bit), y = LONG(i / bytesPerLine);
      ink[0] = std::min(ink[0], x), ink[1] = std::min(ink[1], y);
      ink[2] = std::max(ink[2], x + 1), ink[3] = std::max(ink[3], y + 1);
    }
  }
  EXPECT_EQ(ink[0], box[0]);
  EXPECT_EQ(ink[1], box[1]);
  EXPECT_EQ(ink[2], box[2]);
  EXPECT_EQ(ink[3], box[3]);
}

INSTANTIATE_TEST_SUITE_P(Turns, BandTurnTest,
                         ::testing::Values(TurnCase{"Upright", false, 0}, TurnCase{"HalfTurn", false, 3},
                                           TurnCase{"Across", true, 0}, TurnCase{"AcrossTurned", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every paper of every sample model in both orientations: the band that
// ends the page (the rest of the page's 8-pixel steps and the last extent
// mod 8 lines) fits the band bitmap, and the bitmap spans the sheet across.
TEST_F(BandRoadTest, EveryPapersLastBandFitsTheBandBitmap) {
  for (const char16_t* printer : {zdtest::kCl4100, zdtest::kCl6500, zdtest::kMl3200, zdtest::kCl4100J}) {
    DriverDevMode devmode = DevModeOf(printer, [](DEVMODEW&, PrivateDevMode& p) { p.RenderFlags |= ROP_MULTICOLOR_BIT; });
    const ModelRecord* record = FindModelRecord(printer);
    ASSERT_NE(record, nullptr);
    std::vector<SHORT> papers;
    for (int i = 0; i < record->caps.activePapers.count && i < kPaperListCapacity; ++i)
      papers.push_back(static_cast<SHORT>(GetPaperCode(&record->caps, i)));
    ASSERT_FALSE(papers.empty());
    for (SHORT paper : papers) {
      for (SHORT orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
        SCOPED_TRACE(testing::Message() << platform::ToUtf8(printer) << ", paper " << paper << ", orientation "
                                        << orientation);
        devmode.Public.dmPaperSize = paper;
        devmode.Public.dmOrientation = orientation;
        devmode.Public.dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
        EnabledDevice device = Enable(printer, &devmode);
        RenderPdev* pdev = device.pdev;
        ASSERT_NE(pdev, nullptr);
        // The rotation while the surface exists; the band counts the
        // surface's size search goes through.
        if (pdev->CellTurn == 1) pdev->PageRotated ^= 1;
        const LONG extent = BandingExtent(pdev);
        for (DWORD count = 2; count <= 8; ++count) {
          DWORD width = 0, height = 0;
          BandBitmapSize(pdev, count, &width, &height);
          const LONG band = static_cast<LONG>(pdev->PageRotated ? width : height);
          ASSERT_GE(band, 8);
          const LONG steps = extent / 8, bandSteps = band / 8;
          const LONG rest = steps % bandSteps;
          const LONG last = (steps >= bandSteps ? (rest ? rest : bandSteps) : steps) * 8 + extent % 8;
          EXPECT_LE(last, band) << "page extent " << extent << ", " << count << " bands";
          EXPECT_EQ(band % 8, 0);
        }
        if (pdev->CellTurn == 1) pdev->PageRotated ^= 1;
        DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
      }
    }
  }
}

// The papers whose last band came out longer than the band bitmap print
// whole in landscape (on the CL4100J).
TEST_F(BandRoadTest, LandscapeA3AndDlPrintWhole) {
  for (SHORT paper : {SHORT{8}, SHORT{27}}) {
    SCOPED_TRACE(paper);
    Open(zdtest::kCl4100J, [&](DEVMODEW& pub, PrivateDevMode&) {
      pub.dmPaperSize = paper;
      pub.dmFields |= DM_PAPERSIZE;
      pub.dmOrientation = DMORIENT_LANDSCAPE;
      pub.dmFields |= DM_ORIENTATION;
      pub.dmColor = DMCOLOR_MONOCHROME;
      pub.dmFields |= DM_COLOR;
    });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pdev_->PageRotated);
    ASSERT_TRUE(StartDoc());
    ASSERT_TRUE(Page({{{0, 0, 64, 64}, 0x000000}}));
    ASSERT_TRUE(DrvEndDoc(surface_, 0));
    std::string bytes = Bytes();
    zdjob::Job job = ReadBack(bytes);
    EXPECT_EQ(job.ErrorCount(), 0u);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].end, zdjob::PageEnd::Print);
    Close();
  }
}

// ------------------------------------------------------------ the job

TEST_F(BandRoadTest, ColourPageIsOneWholePageWithInkOnlyUnderTheRectangle) {
  Open(zdtest::kCl4100);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(IsColorJob(pdev_));
  ASSERT_TRUE(StartDoc());
  const RECTL red{100, 600, 400, 900};
  ASSERT_TRUE(Page({{red, 0x0000FF}}));  // the device's RGB palette: red in the low byte
  // An engine that also sends the page after its last band does not end it
  // a second time.
  ASSERT_TRUE(DrvSendPage(surface_));
  ASSERT_TRUE(DrvSendPage(surface_));
  EXPECT_EQ(pdev_->PageCounter, 1u);
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
  const DWORD bytesPerLine = pdev_->BytesPerLine;
  const LONG offsetY = pdev_->PageOffsetY;
  const LONG scale = LineScale();
  std::string bytes = Bytes();
  zdjob::Job job = ReadBack(bytes);

  EXPECT_EQ(job.ErrorCount(), 0u);
  ASSERT_EQ(job.pages.size(), 1u);
  const zdjob::Page& page = job.pages[0];
  EXPECT_EQ(page.end, zdjob::PageEnd::Print);
  ASSERT_EQ(page.planes.size(), 4u);
  bool sawJobHeader = false, sawTrailer = false;
  for (const zdjob::PjlLine& line : job.pjl) {
    sawJobHeader = sawJobHeader || line.text.rfind("@PJL ENTER LANGUAGE", 0) == 0;
    sawTrailer = sawTrailer || line.text.rfind("@PJL EOJ", 0) == 0;
  }
  EXPECT_TRUE(sawJobHeader);
  EXPECT_TRUE(sawTrailer);
  // Red: magenta and yellow ink from the rectangle's first row, no cyan.
  for (uint32_t index : {1u, 2u}) {
    const zdjob::PlaneInfo* plane = page.Plane(index);
    ASSERT_NE(plane, nullptr);
    std::string rows = PlaneRows(bytes, *plane);
    EXPECT_EQ(FirstInkRow(rows, bytesPerLine), (offsetY + red.top) * scale) << zdjob::InkName(index);
    EXPECT_EQ(rows.size() % (256 * bytesPerLine), 0u);
  }
  const zdjob::PlaneInfo* cyan = page.Plane(0);
  ASSERT_NE(cyan, nullptr);
  EXPECT_EQ(FirstInkRow(PlaneRows(bytes, *cyan), bytesPerLine), -1);
}

TEST_F(BandRoadTest, TopOffsetOfThreeHundredLinesWritesOneWhiteBlockAndStartsFortyFourLinesIn) {
  Open(zdtest::kCl4100);
  ASSERT_FALSE(HasFatalFailure());
  pdev_->RasterModeFlags &= ~kRasterDoubledLines;  // device lines as they are drawn
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(Page({{{0, 0, 64, 8}, 0x000000}}, nullptr, [&] { pdev_->PageOffsetY = 300; }));
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
  const DWORD bytesPerLine = pdev_->BytesPerLine;
  std::string bytes = Bytes();
  zdjob::Job job = ReadBack(bytes);
  ASSERT_EQ(job.pages.size(), 1u);
  for (const zdjob::PlaneInfo& plane : job.pages[0].planes) {
    ASSERT_GE(plane.blocks.size(), 2u);
    const zdjob::RasterBlock& white = plane.blocks[0];
    EXPECT_EQ(white.length, 256 * bytesPerLine);
    EXPECT_EQ(bytes.substr(white.dataOffset, white.length), std::string(white.length, '\0'));
  }
  // Black from the page's first row: row 300 of the plane, 44 rows into its
  // second block.
  const zdjob::PlaneInfo* black = job.pages[0].Plane(3);
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(FirstInkRow(PlaneRows(bytes, *black), bytesPerLine), 300);
  const LONG rows = static_cast<LONG>(PlaneRows(bytes, *black).size() / bytesPerLine);
  EXPECT_EQ(rows, (300 + pdev_->PageHeight + 255) / 256 * 256);
}

TEST_F(BandRoadTest, MonochromeJobWritesOnlyBlackBlocks) {
  Open(zdtest::kCl4100, [](DEVMODEW& pub, PrivateDevMode&) {
    pub.dmColor = DMCOLOR_MONOCHROME;
    pub.dmFields |= DM_COLOR;
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(IsColorJob(pdev_));
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(Page({{{100, 100, 300, 300}, 0x0000FF}}));
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
  const DWORD bytesPerLine = pdev_->BytesPerLine;
  const LONG offsetY = pdev_->PageOffsetY;
  const LONG scale = LineScale();
  std::string bytes = Bytes();
  zdjob::Job job = ReadBack(bytes);
  EXPECT_EQ(job.ErrorCount(), 0u);
  ASSERT_EQ(job.pages.size(), 1u);
  ASSERT_EQ(job.pages[0].planes.size(), 1u);
  const zdjob::PlaneInfo& plane = job.pages[0].planes[0];
  EXPECT_EQ(plane.planeCount, 1u);
  ASSERT_FALSE(plane.blocks.empty());
  for (const zdjob::RasterBlock& block : plane.blocks) EXPECT_EQ(block.plane, 3u);
  // Only black blocks left the plug-in: plane word 0x3000000.
  EXPECT_EQ(pdev_->PlaneBlockBuffer[kPlaneCyan].Base, nullptr);
  EXPECT_EQ(FirstInkRow(PlaneRows(bytes, plane), bytesPerLine), (offsetY + 100) * scale);
}

TEST_F(BandRoadTest, SecondDocumentKeepsTheFirstJobIdAndStartsWithFreshModulesAndColours) {
  Open(zdtest::kCl4100);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(StartDoc());
  const DWORD first = job_;
  EXPECT_EQ(pdev_->JobId, first);
  ASSERT_TRUE(Page());
  // A brush colour converted during the document: the solid brush and a
  // cached cell.
  ASSERT_NE(BuildRealizedBrush(nullptr, surface_, nullptr, nullptr, nullptr, 0x4080C0 | kBrushDitherColor), nullptr);
  ASSERT_NE(pdev_->SolidBrush, nullptr);
  ASSERT_NE(pdev_->BrushCellCache, nullptr);
  ASSERT_GT(pdev_->BrushCellCache->InUse, 0u);
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
  // The colours go with the module that made them.
  EXPECT_EQ(pdev_->SolidBrush, nullptr);
  EXPECT_EQ(pdev_->SolidBrushColor, 0xFFFFFFFFu);
  EXPECT_EQ(pdev_->BrushCellCache->InUse, 0u);
  EXPECT_EQ(pdev_->ColorModules.ColorModule, nullptr);
  EXPECT_EQ(pdev_->Jbig.Library, nullptr);
  EXPECT_EQ(pdev_->SpoolBuffer.Base, nullptr);
  EXPECT_EQ(pdev_->JobFlags & (kJobDocumentStarted | kJobHeaderSent), 0u);

  std::u16string name(u"second");
  ASSERT_TRUE(DrvStartDoc(surface_, name.data(), first + 41));
  EXPECT_EQ(pdev_->JobId, first);
  EXPECT_NE(pdev_->ColorModules.ColorModule, nullptr);
  EXPECT_EQ(pdev_->PageCounter, 0u);
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
}

TEST_F(BandRoadTest, JbigPagesDecodeAsThePlaneHeadersSay) {
  Open(zdtest::kCl4100, nullptr, true);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(pdev_->DrvComp, 0u);
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(Page({{{0, 0, 200, 200}, 0xFF0000}}));
  ASSERT_TRUE(Page());
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
  zdjob::Job job = ReadBack(Bytes());
  EXPECT_EQ(job.ErrorCount(), 0u);
  ASSERT_EQ(job.pages.size(), 2u);
  for (const zdjob::Page& page : job.pages) {
    EXPECT_EQ(page.end, zdjob::PageEnd::Print);
    for (const zdjob::PlaneInfo& plane : page.planes) {
      EXPECT_TRUE(plane.jbig);
      EXPECT_FALSE(plane.blocks.empty());
    }
  }
}

TEST_F(BandRoadTest, CancelledJobEndsThePageWithTheSkipRecord) {
  Open(zdtest::kCl4100);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(DrvStartPage(surface_));
  POINTL origin{};
  ASSERT_TRUE(DrvStartBanding(surface_, &origin));
  ASSERT_TRUE(DrvNextBand(surface_, &origin));  // the first band is converted
  platform::SetEngineDeviceAbort(hdev_, true);
  EXPECT_FALSE(DrvNextBand(surface_, &origin));
  platform::SetEngineDeviceAbort(hdev_, false);
  ASSERT_TRUE(DrvEndDoc(surface_, ED_ABORTDOC));
  zdjob::Job job = ReadBack(Bytes());
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_EQ(job.pages[0].end, zdjob::PageEnd::Skip);
  EXPECT_EQ(pdev_->PageCounter, 0u);
}

// ----------------------------------------------------------- write errors

// WritePrinter failing at each write of a two-page job in turn: the entry
// that meets the failure and every later page entry fail, DrvEndDoc releases
// the job, and nothing is left over.
TEST_F(BandRoadTest, FailedWriteStopsTheJobAtEveryWrite) {
  // The model database stays loaded from the first device on.
  Open(zdtest::kCl4100);
  Close();
  const LONG blocks = PlatformLiveBlockCount();
  const size_t surfaces = platform::LiveSurfaceCount();
  int failures = 0;
  // Every one of the first writes, then ever wider steps up to the job's
  // last write.
  int n = 1;
  for (; n < 100000; n = n < 48 ? n + 1 : n + n / 4) {
    Open(zdtest::kCl4100, nullptr, true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StartDoc());
    PlatformFailWritePrinter(n);
    bool ok = Page({{{0, 0, 300, 300}, 0x00FF00}}) && Page();
    BOOL ended = DrvEndDoc(surface_, 0);
    PlatformFailWritePrinter(0);
    if (ok && ended) {
      Close();
      break;  // the job has fewer writes than n
    }
    ++failures;
    EXPECT_TRUE(pdev_->JobFlags & kJobWriteError) << "write " << n;
    EXPECT_FALSE(ended) << "write " << n;
    EXPECT_FALSE(DrvStartPage(surface_)) << "write " << n;
    POINTL origin{};
    EXPECT_FALSE(DrvStartBanding(surface_, &origin)) << "write " << n;
    EXPECT_FALSE(DrvNextBand(surface_, &origin)) << "write " << n;
    EXPECT_FALSE(DrvSendPage(surface_)) << "write " << n;
    EXPECT_EQ(pdev_->SpoolBuffer.Base, nullptr) << "write " << n;
    Close();
    EXPECT_EQ(PlatformLiveBlockCount(), blocks) << "write " << n;
  }
  EXPECT_LT(n, 100000) << "the job never completed";
  EXPECT_GT(failures, 3);
  EXPECT_EQ(platform::LiveSurfaceCount(), surfaces);
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
}

// ------------------------------------------------------------------ hooks

TEST_F(BandRoadTest, DrawingHooksDrawOnTheBandInBandingMode) {
  Open(zdtest::kCl4100);
  ASSERT_FALSE(HasFatalFailure());
  RECTL r{8, 2, 16, 4};
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(0x123456);
  POINTL origin{0, 0};
  EXPECT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, &origin, 0xF0F0));
  const BYTE* pixel = pdev_->BandBits + (3 * pdev_->BandBitmapWidth + 10) * 3;
  EXPECT_EQ(pixel[0] | (pixel[1] << 8) | (pixel[2] << 16), 0x123456);
  RECTL whole{0, 0, pdev_->BandBitmapWidth, pdev_->BandBitmapHeight};
  CLIPOBJ* clip = platform::CreateClipObj(&whole, 1);
  EXPECT_TRUE(DrvPaint(surface_, clip, brush, &origin, 0x0D0D));  // R2_COPYPEN over the whole band
  platform::DeleteClipObj(clip);
  EXPECT_EQ(pdev_->BandBits[0] | (pdev_->BandBits[1] << 8) | (pdev_->BandBits[2] << 16), 0x123456);
  platform::DeleteBrushObj(brush);
  // A copy onto the device surface lands on the band; a read-back of the
  // device surface reads the band.
  BYTE pixels[4 * 4 * 3];
  std::memset(pixels, 0x40, sizeof pixels);
  HBITMAP bitmap = EngCreateBitmap(SIZEL{4, 4}, 12, BMF_24BPP, BMF_TOPDOWN, pixels);
  SURFOBJ* source = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  ASSERT_NE(source, nullptr);
  RECTL to{0, 0, 4, 4};
  POINTL from{0, 0};
  EXPECT_TRUE(DrvCopyBits(surface_, source, nullptr, nullptr, &to, &from));
  EXPECT_EQ(pdev_->BandBits[0], 0x40);
  std::memset(pixels, 0, sizeof pixels);
  EXPECT_TRUE(DrvCopyBits(source, surface_, nullptr, nullptr, &to, &from));
  EXPECT_EQ(pixels[0], 0x40);
  EngUnlockSurface(source);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  // The device surface itself has no bits: only the band bitmap is drawn on.
  EXPECT_EQ(surface_->pvBits, nullptr);
}

// ------------------------------------------------------- N-up and two bits

void SetGrid(PrivateDevMode& p, int pages) {
  p.LayoutMode = 0;
  p.NupIndex = pages == 2 ? 1 : 2;
  p.PagesPerSheet = pages;
  p.NupRows = pages == 2 ? 1 : 2;
  p.NupColumns = 2;
}

// Pages that end in the job's bytes so far (normal end-of-page records).
size_t PagesInJob(const std::string& bytes) {
  const std::string end("\0\0\0\x08\0\0\0\xFF", 8);
  size_t pages = 0;
  for (size_t at = bytes.find(end); at != std::string::npos; at = bytes.find(end, at + 1)) ++pages;
  return pages;
}

TEST_F(BandRoadTest, TwoUpSheetGoesOutAfterTheLastBandOfItsSecondPage) {
  Open(zdtest::kCl4100, [](DEVMODEW&, PrivateDevMode& p) { SetGrid(p, 2); });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(pdev_->NupFlags & kNupOn, kNupOn);
  ASSERT_TRUE(StartDoc());
  const RECTL ink{50, 50, 200, 200};
  ASSERT_TRUE(Page({{ink, 0x0000FF}}));
  ASSERT_TRUE(DrvSendPage(surface_));
  ASSERT_TRUE(FlushSpool(pdev_));
  EXPECT_EQ(pdev_->PageCounter, 0u);
  EXPECT_EQ(PagesInJob(Bytes()), 0u);
  ASSERT_TRUE(Page({{ink, 0x0000FF}}));
  EXPECT_EQ(pdev_->PageCounter, 1u);  // sent with the second page's last band
  ASSERT_TRUE(DrvSendPage(surface_));
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
  std::string bytes = Bytes();
  zdjob::Job job = ReadBack(bytes);
  EXPECT_EQ(job.ErrorCount(), 0u);
  ASSERT_EQ(job.pages.size(), 1u);
  // Both pages' red is on the sheet: two separate runs of inked rows of
  // magenta (the cells of a 2-up sheet follow each other along the raster's
  // lines; the cells' frames are black).
  const zdjob::PlaneInfo* magenta = job.pages[0].Plane(1);
  ASSERT_NE(magenta, nullptr);
  const std::string rows = PlaneRows(bytes, *magenta);
  const DWORD bpl = pdev_->BytesPerLine;
  int runs = 0;
  bool last = false;
  for (size_t row = 0; row * bpl < rows.size(); ++row) {
    const char* r = rows.data() + row * bpl;
    const bool any = std::any_of(r, r + bpl, [](char b) { return b != 0; });
    if (any && !last) ++runs;
    last = any;
  }
  EXPECT_EQ(runs, 2);
}

// Three pages on a 4-up sheet: DrvEndDoc sends the partial sheet, its last
// cell white; the planes are clear for what follows.
TEST_F(BandRoadTest, PartialFourUpSheetGoesOutAtEndDocWithTheLastCellWhite) {
  for (bool jbig : {false, true}) {
    SCOPED_TRACE(jbig ? "JBIG" : "raw");
    Open(zdtest::kCl4100, [](DEVMODEW&, PrivateDevMode& p) { SetGrid(p, 4); }, jbig);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StartDoc());
    const RECTL whole{0, 0, pdev_->PageWidth, pdev_->PageHeight};
    for (int page = 0; page < 3; ++page) {
      ASSERT_TRUE(Page({{whole, 0x000000}}));
      ASSERT_TRUE(DrvSendPage(surface_));
    }
    EXPECT_EQ(pdev_->PageCounter, 0u);
    ASSERT_TRUE(DrvEndDoc(surface_, 0));
    EXPECT_EQ(pdev_->SheetPageCount, 0u);
    const DWORD bpl = pdev_->BytesPerLine;
    const LONG planeRows = pdev_->PageLines * LineScale();
    bool clear = true;
    for (size_t i = 0; i < size_t(planeRows) * bpl; ++i) clear = clear && !pdev_->PlaneBuffers[kPlaneBlack][i];
    EXPECT_TRUE(clear);
    std::string bytes = Bytes();
    zdjob::Job job = ReadBack(bytes);
    EXPECT_EQ(job.ErrorCount(), 0u);
    ASSERT_EQ(job.pages.size(), 1u);
    if (!jbig) {
      // The quarters of the inked area: three black, one white.
      const std::string rows = PlaneRows(bytes, *job.pages[0].Plane(3));
      LONG top = -1, bottom = 0, left = LONG(bpl), right = 0;
      for (LONG row = 0; row * LONG(bpl) < LONG(rows.size()); ++row)
        for (LONG b = 0; b < LONG(bpl); ++b) {
          if (!rows[size_t(row) * bpl + b]) continue;
          if (top < 0) top = row;
          bottom = row + 1;
          left = std::min(left, b);
          right = std::max(right, b + 1);
        }
      ASSERT_GE(top, 0);
      const LONG midRow = (top + bottom) / 2, midByte = (left + right) / 2;
      int white = 0;
      for (int q = 0; q < 4; ++q) {
        const LONG r = q < 2 ? (top + midRow) / 2 : (midRow + bottom) / 2;
        const LONG b = q % 2 ? (midByte + right) / 2 : (left + midByte) / 2;
        if (!rows[size_t(r) * bpl + size_t(b)]) ++white;
      }
      EXPECT_EQ(white, 1);
    }
    Close();
  }
}

// Two bits per pixel without N-up: each line is four raster rows, its levels
// in rows 0 and 1; every block is 256 rows; the lines above the page come
// first as white rows.
TEST_F(BandRoadTest, TwoBitBandsSendFourRowsALineInBlocksOf256Rows) {
  Open(zdtest::kCl4100, [](DEVMODEW& pub, PrivateDevMode&) {
    pub.dmFields |= DM_PRINTQUALITY;
    pub.dmPrintQuality = -4;
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(pdev_->RasterModeFlags & kRasterTwoBit);
  ASSERT_TRUE(StartDoc());
  const RECTL ink{40, 100, 400, 300};
  ASSERT_TRUE(Page({{ink, 0x000000}}, nullptr, [&] { pdev_->PageOffsetY = 70; }));
  EXPECT_EQ(pdev_->PageCounter, 1u);
  ASSERT_TRUE(Page({{ink, 0x000000}}));
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
  const DWORD bpl = pdev_->BytesPerLine;
  std::string bytes = Bytes();
  zdjob::Job job = ReadBack(bytes);
  ASSERT_EQ(job.pages.size(), 2u);
  for (size_t page = 0; page < 2; ++page) {
    const zdjob::PlaneInfo* black = job.pages[page].Plane(3);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->rasterCode, 49u);
    for (const zdjob::RasterBlock& block : black->blocks) EXPECT_EQ(block.length, 256 * bpl);
    const std::string rows = PlaneRows(bytes, *black);
    // The page at its own offset fills its plane header's rows exactly.
    if (page == 1) {
      EXPECT_EQ(rows.size() / bpl, black->yd);
    }
    const long first = FirstInkRow(rows, bpl);
    EXPECT_EQ(first, (page == 0 ? 70 + ink.top : pdev_->PageOffsetY + ink.top) * 4);
    for (size_t row = 2; row * bpl < rows.size(); row += (row % 4 == 3) ? 3 : 1) {
      const char* r = rows.data() + row * bpl;
      ASSERT_TRUE(std::all_of(r, r + bpl, [](char b) { return b == 0; })) << "ink in raster row " << row % 4;
    }
  }
}

// A two-bit 2-up sheet in raw blocks: the sheet's four-row planes, padded to
// PageLinesRounded, as many rows as the plane header says.
TEST_F(BandRoadTest, TwoBitTwoUpSheetFillsThePlaneHeadersRows) {
  for (bool jbig : {false, true}) {
    SCOPED_TRACE(jbig ? "JBIG" : "raw");
    Open(zdtest::kCl4100, [](DEVMODEW& pub, PrivateDevMode& p) {
      pub.dmFields |= DM_PRINTQUALITY;
      pub.dmPrintQuality = -4;
      SetGrid(p, 2);
    }, jbig);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StartDoc());
    ASSERT_TRUE(Page({{{10, 10, 300, 300}, 0x000000}}));
    ASSERT_TRUE(DrvSendPage(surface_));
    ASSERT_TRUE(DrvEndDoc(surface_, 0));  // a partial sheet
    std::string bytes = Bytes();
    zdjob::Job job = ReadBack(bytes);
    EXPECT_EQ(job.ErrorCount(), 0u);
    ASSERT_EQ(job.pages.size(), 1u);
    const zdjob::PlaneInfo* black = job.pages[0].Plane(3);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->yd, pdev_->PageLinesRounded);
    if (!jbig) {
      const std::string rows = PlaneRows(bytes, *black);
      EXPECT_EQ(rows.size() / pdev_->BytesPerLine, pdev_->PageLinesRounded);
      EXPECT_NE(FirstInkRow(rows, pdev_->BytesPerLine), -1);
    }
    Close();
  }
}

// ---------------------------------------------------------------- PlaneMode

class PlaneModeTest : public BandRoadTest {
 protected:
  // A PlaneMode device of the printer with its surface; raw blocks unless
  // jbig.
  void OpenPlane(const Edit& edit = nullptr, bool jbig = false) {
    SetPrinterText(zdtest::kCl4100, u"ColorModule3", u"ZDHGCMSU.DLL");
    SetPrinterText(zdtest::kCl4100, u"CompressModule3", u"ZDHKSQMU.DLL");
    DriverDevMode devmode = DevModeOf(zdtest::kCl4100, [&](DEVMODEW& pub, PrivateDevMode& p) {
      p.RenderFlags &= static_cast<WORD>(~ROP_MULTICOLOR_BIT);
      if (edit) edit(pub, p);
    });
    EnabledDevice device = Enable(zdtest::kCl4100, &devmode);
    ASSERT_NE(device.pdev, nullptr);
    pdev_ = device.pdev;
    ASSERT_FALSE(IsBandingMode(pdev_));
    if (!jbig) pdev_->DrvComp = 0;
    platform::SetEngineDevicePdev(hdev_, H(pdev_));
    HSURF surface = DrvEnableSurface(H(pdev_));
    ASSERT_NE(surface, nullptr);
    surface_ = EngLockSurface(surface);
    ASSERT_NE(surface_, nullptr);
  }
  // One page: `draw` puts its ink into the planes as the drawing hooks
  // would, with its ink bits.
  bool PlanePage(const std::function<void()>& draw = nullptr) {
    if (!DrvStartPage(surface_)) return false;
    if (draw) draw();
    return DrvSendPage(surface_) != FALSE;
  }
  // A rich black (all four inks) or black-only box of whole bytes, its rows
  // marked as drawn as the drawing hooks mark them.
  void Box(DWORD row0, DWORD rows, DWORD byte0, DWORD bytes, bool rich) {
    for (int plane = rich ? kPlaneCyan : kPlaneBlack; plane < kPlaneCount; ++plane) {
      MarkInkedRows(pdev_, plane, row0, row0 + rows);
      for (DWORD r = row0; r < row0 + rows; ++r)
        std::memset(pdev_->PlaneBuffers[plane] + size_t(r) * pdev_->BytesPerLine + byte0, 0xFF, bytes);
    }
    pdev_->InkFlags |= rich ? 0x1E : 0x10;
  }
};

TEST_F(PlaneModeTest, ColourPageWithOnlyBlackSendsTheBlackPlaneAlone) {
  OpenPlane();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(IsColorJob(pdev_));
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(PlanePage([&] { Box(10, 20, 4, 8, false); }));
  ASSERT_TRUE(PlanePage([&] { Box(10, 20, 4, 8, true); }));
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
  const DWORD bpl = pdev_->BytesPerLine;
  std::string bytes = Bytes();
  zdjob::Job job = ReadBack(bytes);
  EXPECT_EQ(job.ErrorCount(), 0u);
  ASSERT_EQ(job.pages.size(), 2u);
  ASSERT_EQ(job.pages[0].planes.size(), 1u);
  EXPECT_EQ(job.pages[0].planes[0].planeIndex, 3u);
  EXPECT_EQ(job.pages[0].planes[0].planeCount, 1u);
  EXPECT_EQ(job.pages[1].planes.size(), 4u);
  // Raw blocks of 256 lines, the last padded with white.
  for (const zdjob::PlaneInfo& plane : job.pages[1].planes) {
    for (const zdjob::RasterBlock& block : plane.blocks) EXPECT_EQ(block.length, 256 * bpl);
    EXPECT_EQ(FirstInkRow(PlaneRows(bytes, plane), bpl), 10) << zdjob::InkName(plane.planeIndex);
  }
}

TEST_F(PlaneModeTest, RemovesCmyUnderBlackWhenTheDrawingAsksForIt) {
  OpenPlane();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(PlanePage([&] {
    Box(0, 8, 0, 16, true);  // rich black, wide
    Box(40, 1, 8, 1, true);  // and a narrow run below nothing
    pdev_->DevMode.Private.ColorOn = 1;
    // Cyan elsewhere, so that the colour planes go out.
    pdev_->PlaneBuffers[kPlaneCyan][100 * pdev_->BytesPerLine] = 0x80;
    MarkInkedRows(pdev_, kPlaneCyan, 100, 101);
    pdev_->RemoveCmyUnderK = 1;
  }));
  EXPECT_EQ(pdev_->RemoveCmyUnderK, 0u);
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
  const DWORD bpl = pdev_->BytesPerLine;
  std::string bytes = Bytes();
  zdjob::Job job = ReadBack(bytes);
  ASSERT_EQ(job.pages.size(), 1u);
  const std::string cyan = PlaneRows(bytes, *job.pages[0].Plane(0));
  const std::string black = PlaneRows(bytes, *job.pages[0].Plane(3));
  EXPECT_EQ(FirstInkRow(cyan, bpl), 100);
  EXPECT_EQ(FirstInkRow(black, bpl), 0);
}

// Blank-paper skip on a 2-up job: a sheet of two empty pages is not sent, a
// sheet with ink on one page is; a 1-up empty page is never skipped here.
TEST_F(PlaneModeTest, BlankTwoUpSheetIsSkippedAndAnInkedOneSent) {
  OpenPlane([](DEVMODEW&, PrivateDevMode& p) {
    SetGrid(p, 2);
    p.BlankPaperSkip = 1;
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(pdev_->NupFlags);
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(PlanePage());
  ASSERT_TRUE(PlanePage());
  EXPECT_EQ(pdev_->PageCounter, 0u);
  ASSERT_TRUE(PlanePage());
  // Drawn without its ink bit: the blank test still sees it.
  ASSERT_TRUE(PlanePage([&] {
    pdev_->PlaneBuffers[kPlaneBlack][5] = 0x10;
    MarkInkedRows(pdev_, kPlaneBlack, 0, 1);
  }));
  EXPECT_EQ(pdev_->PageCounter, 1u);
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
  zdjob::Job job = ReadBack(Bytes());
  EXPECT_EQ(job.ErrorCount(), 0u);
  EXPECT_EQ(job.pages.size(), 1u);
  Close();

  OpenPlane([](DEVMODEW&, PrivateDevMode& p) { p.BlankPaperSkip = 1; });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(PlanePage());
  ASSERT_TRUE(DrvEndDoc(surface_, 0));
  EXPECT_EQ(ReadBack(Bytes()).pages.size(), 1u);
}

// Two bits per pixel: blocks of 64 lines (256 raster rows of the one-bit
// width), raw or JBIG, each line's levels in rows 0 and 1.
TEST_F(PlaneModeTest, TwoBitPagesGoOutInBlocksOf64Lines) {
  for (bool jbig : {false, true}) {
    SCOPED_TRACE(jbig ? "JBIG" : "raw");
    OpenPlane([](DEVMODEW& pub, PrivateDevMode&) {
      pub.dmFields |= DM_PRINTQUALITY;
      pub.dmPrintQuality = -4;
    }, jbig);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pdev_->RasterModeFlags & kRasterTwoBit);
    ASSERT_TRUE(StartDoc());
    const DWORD packed = pdev_->BytesPerLine;
    ASSERT_TRUE(PlanePage([&] {
      pdev_->PlaneBuffers[kPlaneBlack][3 * packed] = 0x87;  // line 3: levels 2, 0, 1, 3
      MarkInkedRows(pdev_, kPlaneBlack, 3, 4);
      pdev_->InkFlags |= 0x10;
    }));
    ASSERT_TRUE(DrvEndDoc(surface_, 0));
    EXPECT_EQ(pdev_->BytesPerLine, packed);
    const DWORD rowBytes = packed / 2;
    std::string bytes = Bytes();
    zdjob::Job job = ReadBack(bytes);
    EXPECT_EQ(job.ErrorCount(), 0u);
    ASSERT_EQ(job.pages.size(), 1u);
    const zdjob::PlaneInfo* black = job.pages[0].Plane(3);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->yd, pdev_->PageLinesRounded);
    if (!jbig) {
      EXPECT_EQ(black->blocks.size(), size_t(pdev_->PageLines + 63) / 64);
      for (const zdjob::RasterBlock& block : black->blocks) EXPECT_EQ(block.length, 256 * rowBytes);
      const std::string rows = PlaneRows(bytes, *black);
      EXPECT_EQ(static_cast<BYTE>(rows[12 * rowBytes]), 0x30);
      EXPECT_EQ(static_cast<BYTE>(rows[13 * rowBytes]), 0x90);
      EXPECT_EQ(FirstInkRow(rows, rowBytes), 12);
      EXPECT_EQ(rows.find_first_not_of('\0', 13 * rowBytes + 1), std::string::npos);
    }
    Close();
  }
}

TEST_F(PlaneModeTest, AfterAFailedWriteEveryPageStartFails) {
  OpenPlane();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(StartDoc());
  PlatformFailWritePrinter(1);
  EXPECT_FALSE(PlanePage([&] { Box(0, 300, 0, 8, false); }));
  PlatformFailWritePrinter(0);
  EXPECT_TRUE(pdev_->JobFlags & kJobWriteError);
  EXPECT_FALSE(DrvStartPage(surface_));
  EXPECT_FALSE(DrvStartPage(surface_));
  EXPECT_FALSE(DrvEndDoc(surface_, 0));
}

}  // namespace
