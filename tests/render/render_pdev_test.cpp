// The device record of the rendering plug-in: DrvEnablePDEV for every sample
// model, the DEVMODE adjustments, the printer data values, the surfaces of
// both modes and the release of everything.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/brushes.h"
#include "render/page_geometry.h"
#include "render/page_layout.h"
#include "render/pdev_lifecycle.h"
#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "tests/render/render_fixture.h"

namespace {

using zdtest::EnabledDevice;
using zdtest::kCl4100;
using zdtest::kCl4100J;
using zdtest::kCl6500;
using zdtest::kMl3200;

// The tests here share one pattern. They take the printer's default DEVMODE through DevModeOf,
// change it, enable a device with it, and compare the record and the two engine structures with
// sizes worked out from the paper table. Each test releases its devices itself, because the
// fixture does not track them.
class RenderPdevTest : public zdtest::RenderMachine {};

struct ModelCase {
  const char* name;
  const char16_t* printer;
  // Expected for the model's default settings. It also decides whether a cyan plane must exist
  // beside the black one in plane mode.
  bool color;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class EveryModelTest : public zdtest::RenderMachine, public ::testing::WithParamInterface<ModelCase> {};

// One device goes through both surface modes in turn, so the second round also shows that the
// first left nothing behind in the record. The live counts are compared with those taken before
// the device was enabled.
TEST_P(EveryModelTest, EnablesAndReleasesEverything) {
  // Taken after SetUp, so whatever the fixture itself holds is part of the baseline and does not
  // count as a leak.
  LONG blocks = PlatformLiveBlockCount();
  size_t surfaces = platform::LiveSurfaceCount();
  EnabledDevice device = Enable(GetParam().printer);
  RenderPdev* pdev = device.pdev;
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(pdev->Signature, kRenderPdevSignature);
  EXPECT_EQ(pdev->Signature2, kRenderPdevSignature);
  EXPECT_EQ(pdev->EngineDevice, hdev_);
  EXPECT_TRUE(pdev->Resolution == 300 || pdev->Resolution == 600 || pdev->Resolution == 1200) << pdev->Resolution;
  EXPECT_EQ(pdev->DevMode.Public.dmYResolution, pdev->Resolution);
  EXPECT_EQ(IsColorJob(pdev), GetParam().color);
  EXPECT_EQ(pdev->BlockLines, 256u);
  // A multiple of 8 dots makes a line of one-bit dots a whole number of bytes.
  EXPECT_EQ(pdev->RasterWidth % 8, 0u);
  // The page is padded to whole blocks of BlockLines, which is 256.
  EXPECT_EQ(pdev->PageLinesRounded % 256, 0u);
  EXPECT_EQ(pdev->SolidBrushColor, 0xFFFFFFFFu);
  EXPECT_EQ(pdev->PageEmpty, 1u);
  EXPECT_NE(pdev->BrushCellCache, nullptr);
  EXPECT_EQ(device.gdi.ulVersion, 0x500u);
  EXPECT_EQ(device.gdi.ulTechnology, static_cast<ULONG>(DT_RASPRINTER));
  EXPECT_EQ(device.gdi.cBitsPixel, 24u);
  EXPECT_EQ(device.gdi.ulAspectXY, 707u);
  // Integer division: 300 dpi gives 12, 600 gives 24 and 1200 gives 48.
  EXPECT_EQ(device.gdi.denStyleStep, pdev->Resolution / 25);
  EXPECT_EQ(device.gdi.ulHTPatternSize, 5u);
  EXPECT_EQ(device.gdi.ciDevice.MagentaInYellowDye, 10000);
  EXPECT_EQ(device.gdi.ulHorzRes, static_cast<ULONG>(pdev->PageResX));
  const PrivateDevMode& p = pdev->DevMode.Private;
  // Any one of these settings makes the driver replay pages. The two expected values below differ
  // in bit 0x2000 alone, which is clear when pages are replayed. The condition is computed from
  // the merged DEVMODE because the defaults differ between models.
  const bool journal = p.LayoutMode == 1 || p.LayoutMode == 2 || p.DuplexActive || p.Reserved400 ||
                       (p.WmFlags & 1) || (p.DetailFlags & DETAIL_SPOOL_EMF);
  EXPECT_EQ(device.dev.flGraphicsCaps, journal ? 0x200430u : 0x202430u);
  EXPECT_EQ(device.dev.iDitherFormat, static_cast<ULONG>(BMF_24BPP));
  EXPECT_EQ(device.dev.cxDither, pdev->MonoDitherMatrix.Width);
  EXPECT_NE(device.dev.hpalDefault, nullptr);
  EXPECT_EQ(pdev->Division, 0x80000u);
  EXPECT_EQ(pdev->DrvComp, 1u);  // missing: JBIG output

  // The mode is switched by editing the flag in the live record. That works because
  // DrvEnableSurface chooses between planes and bands when it is called, not when the device is
  // made.
  for (bool banding : {false, true}) {
    SCOPED_TRACE(banding ? "BandingMode" : "PlaneMode");
    if (banding)
      pdev->DevMode.Private.RenderFlags |= ROP_MULTICOLOR_BIT;
    else
      pdev->DevMode.Private.RenderFlags &= ~ROP_MULTICOLOR_BIT;
    HSURF surface = DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev));
    ASSERT_NE(surface, nullptr);
    // The two hook masks differ in the bits 0xC0, which are set in plane mode and clear for the
    // banding surface.
    EXPECT_EQ(platform::SurfaceHooks(surface), banding ? 0x243Bu : 0x24FBu);
    EXPECT_EQ(platform::SurfaceIsBanding(surface), banding);
    EXPECT_EQ(platform::SurfaceDevice(surface), hdev_);
    if (banding) {
      ASSERT_NE(pdev->LockedBandSurface, nullptr);
      EXPECT_EQ(pdev->LockedBandSurface->dhpdev, reinterpret_cast<DHPDEV>(pdev));
      // Four pixels of 3 bytes are 12 bytes, so a width divisible by 4 gives scan lines of whole
      // DWORDs without padding.
      EXPECT_EQ(pdev->BandBitmapWidth % 4, 0);
      EXPECT_GE(pdev->BandCount, 2u);
      const BYTE* bits = static_cast<const BYTE*>(pdev->LockedBandSurface->pvScan0);
      EXPECT_EQ(bits[0], 0xFF);  // filled white
    } else {
      EXPECT_NE(pdev->PlaneBuffers[kPlaneBlack], nullptr);
      EXPECT_EQ(pdev->PlaneBuffers[kPlaneCyan] != nullptr, GetParam().color);
    }
    // The surface of this mode has to be gone before the next round enables one on the same
    // device.
    DrvDisableSurface(reinterpret_cast<DHPDEV>(pdev));
    EXPECT_EQ(platform::LiveSurfaceCount(), surfaces);
    // The pointers must be cleared as well as the memory freed, because the same record is used
    // again for the next surface.
    for (BYTE* plane : pdev->PlaneBuffers) EXPECT_EQ(plane, nullptr);
  }
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
  // Enabling the device loaded the model into memory that outlives the device. Without this call
  // the block count below would still include it.
  DrvDisableDriver();  // the model database
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModelTest,
                         ::testing::Values(ModelCase{"CL4100", kCl4100, true}, ModelCase{"CL6500", kCl6500, true},
                                           ModelCase{"ML3200", kMl3200, false},
                                           ModelCase{"CL4100J", kCl4100J, true}),
                         [](const auto& info) { return std::string(info.param.name); });


// ---------------------------------------------------------------- geometry

// Dots at 300 dpi to device pixels and 0.01 mm, as the driver converts.
LONG Pixels(const RenderPdev* pdev, LONG dots300) { return pdev->Resolution * dots300 / 300; }
// Multiplies first, then cuts the remainder: 300 dots give 2540, which is 25.40 mm, and the A4
// width of 2380 dots gives 20150. The tests repeat this order of operations, since dividing first
// would lose whole units.
LONG Mm100(LONG dots300) { return dots300 * 254 / 30; }

// Paper codes of the sample data.
constexpr SHORT DMPAPER_LETTER = 1;
constexpr SHORT DMPAPER_LETTERSMALL = 2;
constexpr SHORT DMPAPER_A3 = 8;
constexpr SHORT DMPAPER_A4 = 9;
constexpr SHORT DMPAPER_A5 = 11;

// The A4 row of the sample paper table: printable 2380 x 3408 dots300.
constexpr LONG kA4Width = 2380, kA4Length = 3408;
// The printable width of A3 equals the length of A4 (3408), and the length of A5 equals the width
// of A4 (2380). When sides may be exchanged, look at both dimensions, as one matching number can
// belong to the wrong paper.
constexpr LONG kA3Width = 3408, kA3Length = 4861;
constexpr LONG kA5Width = 1648, kA5Length = 2380;

// The paper in portrait, scaled by the engine (no driver-side scaling).
DriverDevMode Portrait(DriverDevMode devmode, SHORT paper) {
  // With the driver's own expansion off, a dmScale other than 100 shows up in the millimetre sizes
  // and logical resolution told to the engine.
  devmode.Private.DetailFlags &= static_cast<WORD>(~DETAIL_DRIVER_EXPAND);
  // The layout and n-up settings are reset together so that a model's defaults cannot leave a grid
  // that disagrees with one page per sheet.
  devmode.Private.LayoutMode = 0;
  devmode.Private.NupIndex = 0;
  devmode.Private.PagesPerSheet = 1;
  devmode.Private.NupRows = 1;
  devmode.Private.NupColumns = 1;
  // By the DEVMODE convention a public member counts only when its bit in dmFields is set.
  devmode.Public.dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
  devmode.Public.dmOrientation = DMORIENT_PORTRAIT;
  devmode.Public.dmPaperSize = paper;
  return devmode;
}

// At 600 dpi the expected page is 4760 x 6816 pixels. With one page per sheet, no turn and no
// margin, the print area, the raster and the size told to the engine all have to agree.
TEST_F(RenderPdevTest, A4PortraitIsThePrintableAreaAtTheResolution) {
  DriverDevMode devmode = Portrait(DevModeOf(kCl4100, [](DEVMODEW&, PrivateDevMode&) {}), DMPAPER_A4);
  EnabledDevice device = Enable(kCl4100, &devmode);
  RenderPdev* pdev = device.pdev;
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(pdev->DevMode.Public.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(pdev->PrintWidthDots, Pixels(pdev, kA4Width));
  EXPECT_EQ(pdev->PrintLengthDots, Pixels(pdev, kA4Length));
  EXPECT_EQ(pdev->RasterWidthDots, pdev->PrintWidthDots);
  EXPECT_EQ(pdev->PageLines, pdev->PrintLengthDots);
  EXPECT_EQ(device.gdi.ulHorzRes, static_cast<ULONG>(Pixels(pdev, kA4Width)));
  EXPECT_EQ(device.gdi.ulVertRes, static_cast<ULONG>(Pixels(pdev, kA4Length)));
  // The engine takes whole millimetres here: 20150 hundredths become 201, and the length of 28854
  // becomes 288.
  EXPECT_EQ(device.gdi.ulHorzSize, static_cast<ULONG>(Mm100(kA4Width) / 100));
  EXPECT_EQ(device.gdi.ulVertSize, static_cast<ULONG>(Mm100(kA4Length) / 100));
  EXPECT_EQ(pdev->PageRotated, 0);
  EXPECT_EQ(pdev->NupFlags, 0u);
  // Rounded up to 8 dots: at 300 dpi 2380 becomes 2384, while at 600 dpi 4760 is a multiple of 8
  // already and stays.
  EXPECT_EQ(pdev->RasterWidth, (static_cast<DWORD>(pdev->PrintWidthDots) + 7) / 8 * 8);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
}

// Scaling left to the engine is expressed by telling it of a smaller sheet with denser pixels:
// 20150 / 200 gives a width of 100 mm instead of 201. Both devices are open at once, so they also
// show that the record of one does not disturb the other.
TEST_F(RenderPdevTest, ScaleTwoHundredHalvesTheSizeAndDoublesTheLogicalPixels) {
  DriverDevMode base = Portrait(DevModeOf(kCl4100, [](DEVMODEW&, PrivateDevMode&) {}), DMPAPER_A4);
  DriverDevMode scaled = base;
  scaled.Public.dmFields |= DM_SCALE;
  scaled.Public.dmScale = 200;
  EnabledDevice normal = Enable(kCl4100, &base);
  EnabledDevice doubled = Enable(kCl4100, &scaled);
  ASSERT_NE(normal.pdev, nullptr);
  ASSERT_NE(doubled.pdev, nullptr);
  // Checks that the scale survived the merge with the printer's defaults; otherwise the
  // comparisons below would test nothing.
  ASSERT_EQ(doubled.pdev->DevMode.Public.dmScale, 200);
  EXPECT_EQ(doubled.gdi.ulHorzSize, static_cast<ULONG>(Mm100(kA4Width) / 200));
  EXPECT_EQ(doubled.gdi.ulVertSize, static_cast<ULONG>(Mm100(kA4Length) / 200));
  // One unit of tolerance, because the logical resolution is a rounded whole number in both
  // devices.
  EXPECT_NEAR(doubled.gdi.ulLogPixelsX, 2 * normal.gdi.ulLogPixelsX, 1);
  EXPECT_EQ(doubled.gdi.ulLogPixelsY, doubled.gdi.ulLogPixelsX);
  EXPECT_NEAR(normal.gdi.ulLogPixelsX, static_cast<ULONG>(normal.pdev->Resolution), 1);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(normal.pdev));
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(doubled.pdev));
}

// Shows the two places where a turned feed appears. The print area is exchanged as soon as the
// device is enabled, while PageRotated changes with the surface and goes back when the surface is
// released.
TEST_F(RenderPdevTest, PaperFedTurnedExchangesTheFeedAndTogglesTheRotationWithTheSurface) {
  DriverDevMode devmode = Portrait(DevModeOf(kCl4100, [](DEVMODEW&, PrivateDevMode&) {}), DMPAPER_A5);
  EnabledDevice device = Enable(kCl4100, &devmode);
  RenderPdev* pdev = device.pdev;
  ASSERT_NE(pdev, nullptr);
  ASSERT_EQ(pdev->DevMode.Public.dmPaperSize, DMPAPER_A5);
  // Bit 0x20 in the paper row goes with CellTurn 1, the state in which width and length of the
  // print area are exchanged.
  EXPECT_EQ(pdev->DocPaper.Flags & 0x20, 0x20);
  EXPECT_EQ(pdev->CellTurn, 1u);
  // At 600 dpi the A5 sheet of 3296 x 4760 pixels is fed with its long side across, so the print
  // length is 3296 and the width 4760.
  EXPECT_EQ(pdev->PrintLengthDots, Pixels(pdev, kA5Width));
  EXPECT_EQ(pdev->PrintWidthDots, Pixels(pdev, kA5Length));
  EXPECT_EQ(pdev->PageRotated, 0);
  HSURF surface = DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev));
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(pdev->PageRotated, 1);
  // PlaneMode: the surface is the page the engine was told of (GDIINFO's
  // ulHorzRes x ulVertRes, portrait A5), not taken crosswise; the toggled
  // rotation turns the drawing into the planes.
  EXPECT_EQ(pdev->SurfaceWidth, pdev->PageResX);
  EXPECT_EQ(pdev->SurfaceHeight, pdev->PageResY);
  EXPECT_LT(pdev->SurfaceWidth, pdev->SurfaceHeight);
  DrvDisableSurface(reinterpret_cast<DHPDEV>(pdev));
  // The toggle must be undone here. If it stayed, the next DrvEnableSurface on this device would
  // turn the page back and draw it the wrong way round.
  EXPECT_EQ(pdev->PageRotated, 0);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
}

// Two papers are in play: dmPaperSize names the document's paper and FitPaperSize the sheet it is
// printed on. After enabling, dmPaperSize holds the sheet (A4) and DocPaper keeps the document's
// row (A3).
TEST_F(RenderPdevTest, FitToPageScalesA3IntoTheA4PrintableArea) {
  DriverDevMode devmode = Portrait(DevModeOf(kCl6500, [](DEVMODEW&, PrivateDevMode&) {}), DMPAPER_A3);
  devmode.Private.PaperFlags |= 1;
  devmode.Private.FitPaperSize = DMPAPER_A4;
  EnabledDevice device = Enable(kCl6500, &devmode);
  RenderPdev* pdev = device.pdev;
  ASSERT_NE(pdev, nullptr);
  ASSERT_TRUE(pdev->DevMode.Private.PaperFlags & 1);
  EXPECT_EQ(pdev->DevMode.Public.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(pdev->DocPaper.Code, DMPAPER_A3);
  EXPECT_EQ(pdev->PageRotated, 0);
  EXPECT_EQ(pdev->CellTurn, 0u);
  EXPECT_EQ(pdev->NupFlags, 0u);
  EXPECT_EQ(pdev->PrintWidthDots, Pixels(pdev, kA4Width));
  EXPECT_EQ(pdev->PrintLengthDots, Pixels(pdev, kA4Length));
  // The A3 printable area keeps its proportions inside the A4 one.
  const LONG aw = Pixels(pdev, kA4Width), ah = Pixels(pdev, kA4Length);
  LONG width, height;
  // Compares the two scales in whole percent and fits the page by the smaller. At 600 dpi they are
  // 4760 * 100 / 3408 = 139 and 6816 * 100 / 4861 = 140, so the width decides: the page is 4760
  // wide and 4861 * 4760 / 3408 = 6789 long, within the 6816 available.
  if (aw * 100 / kA3Width < ah * 100 / kA3Length) {
    width = aw;
    height = kA3Length * aw / kA3Width;
  } else {
    height = ah;
    width = kA3Width * ah / kA3Length;
  }
  EXPECT_EQ(device.gdi.ulHorzRes, static_cast<ULONG>(width));
  EXPECT_EQ(device.gdi.ulVertRes, static_cast<ULONG>(height));
  EXPECT_LE(width, aw);
  EXPECT_LE(height, ah);
  // The engine is told the document's (A3) size.
  EXPECT_EQ(device.gdi.ulHorzSize, static_cast<ULONG>(Mm100(kA3Width) / 100));
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
}

// Two pages side by side do not share the sheet's proportions, so each is turned and scaled into
// its half. The expected size is worked out here from the landscape printable area and compared
// with what the engine was told.
TEST_F(RenderPdevTest, UnevenNupGridKeepsTheLandscapeProportionsInTheCell) {
  DriverDevMode devmode = Portrait(DevModeOf(kCl4100, [](DEVMODEW&, PrivateDevMode&) {}), DMPAPER_A4);
  devmode.Private.LayoutMode = 0;
  devmode.Private.NupIndex = 1;
  devmode.Private.PagesPerSheet = 2;
  devmode.Private.NupRows = 1;
  devmode.Private.NupColumns = 2;
  EnabledDevice device = Enable(kCl4100, &devmode);
  RenderPdev* pdev = device.pdev;
  ASSERT_NE(pdev, nullptr);
  ASSERT_EQ(pdev->DevMode.Private.NupRows, 1);
  ASSERT_EQ(pdev->DevMode.Private.NupColumns, 2);
  EXPECT_EQ(pdev->NupFlags, 3u);
  EXPECT_EQ(pdev->PageRotated, 1);  // portrait, toggled by the uneven grid
  // The cell: across the feed the whole width, along it half the length.
  const LONG cw = pdev->PrintLengthDots / 2, ch = pdev->PrintWidthDots / 1;
  EXPECT_EQ(pdev->PageWidth, cw);
  EXPECT_EQ(pdev->PageHeight, ch);
  const LONG lpw = pdev->DocPaper.LandPrintableWidth, lpl = pdev->DocPaper.LandPrintableLength;
  // Both values are divisors below, so a zero has to stop the test here.
  ASSERT_GT(lpw, 0);
  ASSERT_GT(lpl, 0);
  // Starts with the width filling the cell. If the height would then be the tighter side, by the
  // same whole-percent comparison as in the fit-to-page test, the size is taken from the cell's
  // height instead.
  LONG width = cw, height = lpl * cw / lpw;
  if (cw * 100 / lpw > ch * 100 / lpl) {
    width = lpw * ch / lpl;
    height = ch;
  }
  EXPECT_EQ(device.gdi.ulHorzRes, static_cast<ULONG>(width));
  EXPECT_EQ(device.gdi.ulVertRes, static_cast<ULONG>(height));
  EXPECT_LE(width, cw);
  EXPECT_LE(height, ch);
  // The sheet is put together again from its cells with the axes exchanged: one page height across
  // and two page widths along, 4760 x 6816 in the A4 example at 600 dpi.
  EXPECT_EQ(pdev->SheetPixelsX, pdev->PageHeight * 1);
  EXPECT_EQ(pdev->SheetPixelsY, pdev->PageWidth * 2);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
}

// A 2 x 2 grid keeps the sheet's proportions, so there is no turn and no second scaling: at 600
// dpi the A4 cell and the page are both 2380 x 3408. NupFlags is 1 here, against 3 for the uneven
// grid.
TEST_F(RenderPdevTest, FourUpPageIsExactlyOneCell) {
  DriverDevMode devmode = Portrait(DevModeOf(kCl4100, [](DEVMODEW&, PrivateDevMode&) {}), DMPAPER_A4);
  devmode.Private.NupIndex = 2;
  devmode.Private.PagesPerSheet = 4;
  devmode.Private.NupRows = 2;
  devmode.Private.NupColumns = 2;
  EnabledDevice device = Enable(kCl4100, &devmode);
  RenderPdev* pdev = device.pdev;
  ASSERT_NE(pdev, nullptr);
  ASSERT_EQ(pdev->DevMode.Private.NupRows, 2);
  EXPECT_EQ(pdev->NupFlags, 1u);
  EXPECT_EQ(device.gdi.ulHorzRes, static_cast<ULONG>(pdev->PrintWidthDots / 2));
  EXPECT_EQ(device.gdi.ulVertRes, static_cast<ULONG>(pdev->PrintLengthDots / 2));
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
}

struct MarginCase {
  const char* name;
  SHORT fitPaper;  // 0: no fit to page
  // Selects which set of expectations applies: a smaller page with a shift, or the same size as
  // without the margin.
  bool shrinks;
};
void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class BindingMarginTest : public zdtest::RenderMachine, public ::testing::WithParamInterface<MarginCase> {};

// A margin larger than the slack beside the page scales the page down; a
// margin the slack holds leaves it as it is.
TEST_P(BindingMarginTest, ShrinksThePageOnlyByWhatTheSlackDoesNotHold) {
  // The plain and the bound device differ in the margin settings alone, so a difference in size
  // can be put down to the margin.
  DriverDevMode base = Portrait(DevModeOf(kCl4100, [](DEVMODEW&, PrivateDevMode&) {}), DMPAPER_A4);
  if (GetParam().fitPaper) {
    base.Public.dmPaperSize = DMPAPER_LETTER;
    base.Private.PaperFlags |= 1;
    base.Private.FitPaperSize = GetParam().fitPaper;
  }
  DriverDevMode margin = base;
  // Bit 0x10 switches the margin on; no edge is named in the low bits.
  margin.Private.BandArea = 0x10;
  margin.Private.BandWidth = 100;  // 10 mm
  EnabledDevice plain = Enable(kCl4100, &base);
  EnabledDevice bound = Enable(kCl4100, &margin);
  ASSERT_NE(plain.pdev, nullptr);
  ASSERT_NE(bound.pdev, nullptr);
  ASSERT_EQ(bound.pdev->DevMode.Private.BandArea, 0x10);
  ASSERT_EQ(bound.pdev->DevMode.Private.BandWidth, 100);
  // Tenths of a millimetre to device pixels: at 600 dpi 100 * 600 / 254 gives 236.
  const SHORT d = static_cast<SHORT>(100 * bound.pdev->Resolution / 254);
  EXPECT_EQ(bound.pdev->BindingMargin, d);
  EXPECT_EQ(plain.pdev->BindingMargin, 0);
  EXPECT_EQ(plain.pdev->BindingShift, 0u);
  if (GetParam().shrinks) {
    // The margin is taken off the length and the width follows in proportion. At 600 dpi the
    // length goes from 6816 to 6580, and the width from 4760 to 4760 * 6580 / 6816 = 4595.
    const LONG L = plain.pdev->PrintLengthDots;
    EXPECT_EQ(bound.pdev->PrintLengthDots, L - d);
    EXPECT_EQ(bound.pdev->PrintWidthDots, plain.pdev->PrintWidthDots * (L - d) / L);
    EXPECT_LT(bound.gdi.ulVertRes, plain.gdi.ulVertRes);
    // The narrower page is centred: half of the width it lost becomes the shift. With 4595 of 4760
    // pixels used this is 165 / 2 = 82.
    EXPECT_EQ(bound.pdev->BindingShift,
              static_cast<DWORD>((plain.pdev->PrintWidthDots - static_cast<LONG>(bound.gdi.ulHorzRes)) / 2));
  } else {
    EXPECT_EQ(bound.gdi.ulHorzRes, plain.gdi.ulHorzRes);
    EXPECT_EQ(bound.gdi.ulVertRes, plain.gdi.ulVertRes);
  }
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(plain.pdev));
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(bound.pdev));
}

INSTANTIATE_TEST_SUITE_P(Margins, BindingMarginTest,
                         ::testing::Values(MarginCase{"A4OnA4", 0, true},
                                           MarginCase{"LetterFittedOnA4", DMPAPER_A4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The page as the band road lays it on the raster: across the raster
// from PageOffsetX, along it from PageOffsetY; both inside the raster, and
// the document's printable area whole, its proportions kept.
void ExpectWholePageOnTheRaster(RenderPdev* pdev) {
  // The document's printable area as the page stands (after the turn for
  // its orientation).
  const double docWidth = pdev->DocPaper.PrintableWidth, docLength = pdev->DocPaper.PrintableLength;
  // The offsets are filled in by this call, so they mean nothing before it. The assertion leaves
  // this helper alone; the calling test goes on and still releases its device.
  ASSERT_TRUE(SetPageOffsets(pdev, 1));
  // The callers have enabled no surface, so PageRotated has not been toggled yet for a turned
  // feed. Comparing it with CellTurn gives the rotation the page will have on the raster: the two
  // cancel out when both are set.
  const bool rotated = (pdev->PageRotated != 0) != (pdev->CellTurn == 1);
  // When the page is rotated, its height lies across the raster and its width along it.
  const LONG across = rotated ? pdev->PageHeight : pdev->PageWidth;
  const LONG along = rotated ? pdev->PageWidth : pdev->PageHeight;
  EXPECT_GT(across, 0);
  EXPECT_GT(along, 0);
  EXPECT_LE(pdev->PageOffsetX + across, pdev->RasterWidthDots);
  EXPECT_LE(pdev->PageOffsetY + along, pdev->PageLines);
  EXPECT_GE(static_cast<LONG>(pdev->PageLinesRounded), pdev->PageLines);
  // The engine draws the document's printable area into the page.
  const double page = double(pdev->PageWidth) / pdev->PageHeight;
  EXPECT_NEAR(page, docWidth / docLength, 0.01 * docWidth / docLength);
}

// A binding margin at each edge, with the sample models' driver expand:
// the page shrinks by what does not fit and stays whole on the raster.
TEST_F(RenderPdevTest, BindingMarginAtEveryEdgeKeepsTheWholePageOnTheRaster) {
  DriverDevMode base = DevModeOf(kCl4100, [](DEVMODEW&, PrivateDevMode&) {});
  // This test leaves out Portrait, which would clear the flag. The assertion makes sure that the
  // driver's own scaling is really what is being tested.
  ASSERT_TRUE(base.Private.DetailFlags & DETAIL_DRIVER_EXPAND);
  for (SHORT orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
    // The low bits of BandArea name the edge, so the loop writes 0x11 to 0x14. The paper and
    // orientation bits are set in dmFields so that the merge takes them.
    for (SHORT edge = 1; edge <= 4; ++edge) {
      SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", edge " << edge);
      DriverDevMode devmode = base;
      devmode.Public.dmPaperSize = DMPAPER_A4;
      devmode.Public.dmOrientation = orientation;
      devmode.Public.dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
      devmode.Private.BandArea = static_cast<SHORT>(0x10 | edge);
      // At 600 dpi this is 200 * 600 / 254 = 472 pixels.
      devmode.Private.BandWidth = 200;  // 20 mm
      EnabledDevice device = Enable(kCl4100, &devmode);
      ASSERT_NE(device.pdev, nullptr);
      EXPECT_GT(device.pdev->BindingMargin, 0);
      ExpectWholePageOnTheRaster(device.pdev);
      // The margin's side of the raster is left free.
      const LONG d = device.pdev->BindingMargin;
      // The offsets count from the start of the raster, so edges 1 and 2 show their margin
      // directly in one of them. For edges 3 and 4 no offset is compared here; the helper has
      // checked that the page still fits.
      if (edge == 1) {
        EXPECT_GE(device.pdev->PageOffsetX, d);
      }
      if (edge == 2) {
        EXPECT_GE(device.pdev->PageOffsetY, d);
      }
      DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
    }
  }
}

// Fit to page on the model that has it in its defaults: a larger and a
// smaller paper both fill the A4 sheet's printable area, scaled.
TEST_F(RenderPdevTest, FitToPageScalesLargerAndSmallerPapersOntoTheSheet) {
  constexpr SHORT DMPAPER_B4 = 12;
  DriverDevMode base = DevModeOf(kCl4100J, [](DEVMODEW&, PrivateDevMode&) {});
  // The rest of this test depends on the model's defaults having fit to page on, which is why it
  // uses the CL4100J.
  ASSERT_TRUE(base.Private.PaperFlags & 1);
  for (SHORT code : {DMPAPER_B4, DMPAPER_A5}) {
    for (SHORT orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
      SCOPED_TRACE(testing::Message() << "paper " << code << ", orientation " << orientation);
      DriverDevMode devmode = base;
      devmode.Public.dmPaperSize = code;
      devmode.Public.dmOrientation = orientation;
      devmode.Public.dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
      devmode.Private.PaperFlags |= 1;
      devmode.Private.FitPaperSize = DMPAPER_A4;
      EnabledDevice device = Enable(kCl4100J, &devmode);
      RenderPdev* pdev = device.pdev;
      ASSERT_NE(pdev, nullptr);
      EXPECT_EQ(pdev->DevMode.Public.dmPaperSize, DMPAPER_A4);
      EXPECT_EQ(pdev->DocPaper.Code, code);
      // In landscape the page's height lies across the portrait-fed sheet, so width and height are
      // exchanged below before they are compared with the A4 area.
      const bool land = orientation == DMORIENT_LANDSCAPE;
      ExpectWholePageOnTheRaster(pdev);
      // Scaled to the sheet: one side of the page spans the A4 printable area.
      const LONG aw = Pixels(pdev, kA4Width), ah = Pixels(pdev, kA4Length);
      const LONG pw = land ? pdev->PageHeight : pdev->PageWidth, ph = land ? pdev->PageWidth : pdev->PageHeight;
      // Which side fills the sheet depends on the paper's proportions, so either may. The match is
      // exact because the side that decides the scale takes the sheet's size unchanged; the other
      // one is computed and cut.
      EXPECT_TRUE(pw == aw || ph == ah) << pw << " x " << ph << " in " << aw << " x " << ah;
      // The engine is told the document paper's size.
      EXPECT_EQ(device.gdi.ulHorzSize, static_cast<ULONG>(Mm100(pdev->DocPaper.PrintableWidth) / 100));
      DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
    }
  }
}

// Every paper of the fit-to-page model fitted onto A4: the feed turn (and
// with it the PJL paper name) is the A4's, like the raster's size.
TEST_F(RenderPdevTest, EveryFittedPaperTakesTheSheetsFeed) {
  DriverDevMode base = DevModeOf(kCl4100J, [](DEVMODEW&, PrivateDevMode&) {});
  // The record can be found because DevModeOf has just enabled a device, which loads the model.
  const ModelRecord* record = FindModelRecord(kCl4100J);
  ASSERT_NE(record, nullptr);
  // The loop is bounded by the list's capacity as well as by its count, so a count larger than the
  // list cannot lead past its end.
  for (int i = 0; i < record->caps.activePapers.count && i < kPaperListCapacity; ++i) {
    const SHORT code = static_cast<SHORT>(GetPaperCode(&record->caps, i));
    SCOPED_TRACE(code);
    DriverDevMode devmode = base;
    devmode.Public.dmPaperSize = code;
    devmode.Public.dmFields |= DM_PAPERSIZE;
    devmode.Private.PaperFlags |= 1;
    devmode.Private.FitPaperSize = DMPAPER_A4;
    EnabledDevice device = Enable(kCl4100J, &devmode);
    ASSERT_NE(device.pdev, nullptr);
    EXPECT_EQ(device.pdev->DevMode.Public.dmPaperSize, DMPAPER_A4);
    // The sheet decides the feed, not the document. A5, for instance, has CellTurn 1 when the
    // CL4100 prints it unfitted, but must give 0 when it is fitted onto A4.
    EXPECT_EQ(device.pdev->CellTurn, 0u);
    EXPECT_EQ(device.pdev->RasterWidthDots, Pixels(device.pdev, kA4Width));
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
  }
}

// The size comes from the DEVMODE in tenths of a millimetre, while the margins come from the table
// row that stands for custom sizes. The requested code 256 is replaced by that row's code, 263,
// both in the DEVMODE and in DocPaper.
TEST_F(RenderPdevTest, CustomSizeTakesTheDevModeSizeWithTheCustomRowsMargins) {
  DriverDevMode devmode = Portrait(DevModeOf(kCl4100, [](DEVMODEW&, PrivateDevMode&) {}), 256);
  devmode.Public.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  devmode.Public.dmPaperWidth = 2100;
  devmode.Public.dmPaperLength = 2970;
  EnabledDevice device = Enable(kCl4100, &devmode);
  RenderPdev* pdev = device.pdev;
  ASSERT_NE(pdev, nullptr);
  ASSERT_EQ(pdev->DevMode.Public.dmPaperWidth, 2100);
  ASSERT_EQ(pdev->DevMode.Public.dmPaperLength, 2970);
  EXPECT_EQ(pdev->DevMode.Public.dmPaperSize, 263);
  EXPECT_EQ(pdev->DocPaper.Code, 263);
  // Tenths of a millimetre to dots at 300 dpi, cut: 2100 * 300 / 254 = 2480 and 2970 * 300 / 254 =
  // 3507.
  EXPECT_EQ(pdev->DocPaper.PaperWidth, 2480);
  EXPECT_EQ(pdev->DocPaper.PaperLength, 3507);
  // The margin is taken off on both sides of the sheet.
  EXPECT_EQ(pdev->DocPaper.PrintableWidth, 2480 - 2 * pdev->DocPaper.MarginX);
  EXPECT_EQ(pdev->PrintableArea.PrintableWidth, Mm100(pdev->DocPaper.PrintableWidth));
  EXPECT_EQ(pdev->PrintWidthDots, Pixels(pdev, pdev->DocPaper.PrintableWidth));
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
}

// The installed finisher chooses the user-size range of the device that has
// it, whatever another device left in the model's shared capabilities.
TEST_F(RenderPdevTest, FinisherUserSizeRangeIsPerDevice) {
  EnabledDevice device = Enable(kCl6500);  // loads the model
  ASSERT_NE(device.pdev, nullptr);
  ModelRecord* record = FindModelRecord(kCl6500);
  ASSERT_NE(record, nullptr);
  // The shared bit is put in both states and both lookups are repeated under each. The answers
  // must follow the argument of LookupPaperGeometry and not the record.
  for (uint16_t shared : {uint16_t{0}, uint16_t{FINISHER_INSTALLED_BIT}}) {
    // Changes the installed bit alone and keeps the other bits of the finisher type as the model
    // has them.
    record->caps.finisherType = static_cast<uint16_t>((record->caps.finisherType & ~FINISHER_INSTALLED_BIT) | shared);
    PaperGeometry with{}, without{};
    PrintableAreaRecord area{};
    ASSERT_EQ(LookupPaperGeometry(kCl6500, 264, TRUE, &with, &area), 1);
    ASSERT_EQ(LookupPaperGeometry(kCl6500, 264, FALSE, &without, &area), 1);
    // In dots at 300 dpi: 15354 is about 1300 mm with the finisher, and 5100 is 17 inches without
    // it.
    EXPECT_EQ(with.PaperLength, 15354) << shared;
    EXPECT_EQ(without.PaperLength, 5100) << shared;
    EXPECT_EQ(with.Code, 264);
    EXPECT_EQ(with.Flags, 7);
  }
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
  PaperGeometry none{};
  PrintableAreaRecord area{};
  // A model that is not found gives 0 where a found row gives 1, so callers must test the result
  // before they use the geometry.
  EXPECT_EQ(LookupPaperGeometry(u"VEK NO SUCH MODEL", DMPAPER_A4, FALSE, &none, &area), 0);
}

// An engine may pass smaller records than the driver knows. Here 16 bytes of GDIINFO and 8 of
// DEVINFO are offered, while the buffers behind them are larger and filled with 0xEE, so a write
// past the stated size shows as a changed byte.
TEST_F(RenderPdevTest, ShortEngineRecordsAreFilledOnlyAsFarAsTheyReach) {
  HANDLE printer = Printer(kCl4100);
  std::u16string name(kCl4100);
  BYTE gdi[sizeof(GDIINFO) + 8];
  BYTE dev[sizeof(DEVINFO) + 8];
  std::memset(gdi, 0xEE, sizeof gdi);
  std::memset(dev, 0xEE, sizeof dev);
  // Called directly, because Enable passes the full sizes. No DEVMODE is given either, so the
  // device takes the printer's defaults.
  DHPDEV dhpdev = DrvEnablePDEV(nullptr, nullptr, 0, nullptr, 16, reinterpret_cast<ULONG*>(gdi), 8,
                                reinterpret_cast<DEVINFO*>(dev), hdev_, name.data(), printer);
  ASSERT_NE(dhpdev, nullptr);
  // The version is the first member and lies within the 16 bytes, so the part that does fit must
  // still be filled in.
  EXPECT_EQ(reinterpret_cast<GDIINFO*>(gdi)->ulVersion, 0x500u);
  for (size_t i = 16; i < sizeof gdi; ++i) ASSERT_EQ(gdi[i], 0xEE) << i;
  EXPECT_EQ(reinterpret_cast<DEVINFO*>(dev)->flGraphicsCaps, 0x202430u);
  for (size_t i = 8; i < sizeof dev; ++i) ASSERT_EQ(dev[i], 0xEE) << i;
  DrvDisablePDEV(dhpdev);
}

// Enables the surface twice on one device, the second time with the first bitmap allocation
// failing. The driver must try again with one band more, and so with a lower bitmap, instead of
// giving up.
TEST_F(RenderPdevTest, BandBitmapGetsSmallerWhenMemoryIsShort) {
  DriverDevMode devmode = Portrait(DevModeOf(kCl4100, [](DEVMODEW&, PrivateDevMode& p) {
                                     p.RenderFlags |= ROP_MULTICOLOR_BIT;
                                   }),
                                   DMPAPER_A4);
  EnabledDevice device = Enable(kCl4100, &devmode);
  RenderPdev* pdev = device.pdev;
  ASSERT_NE(pdev, nullptr);
  ASSERT_TRUE(IsBandingMode(pdev));
  ASSERT_NE(DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev)), nullptr);
  const DWORD first = pdev->BandCount;
  // For a surface 6816 lines high this is 6816 / 512 + 2 = 15 bands.
  EXPECT_EQ(first, static_cast<DWORD>(pdev->SurfaceHeight) / 512 + 2);
  // Rounded up to 32 pixels across and 8 lines down. A page of 4760 x 6816 in 15 bands needs a
  // bitmap 4768 wide; 6816 / 15 = 454 lines become 456.
  EXPECT_EQ(pdev->BandBitmapWidth, (pdev->PageResX + 31) / 32 * 32);
  EXPECT_EQ(pdev->BandBitmapHeight, (pdev->PageResY / static_cast<LONG>(first) + 7) / 8 * 8);
  DrvDisableSurface(reinterpret_cast<DHPDEV>(pdev));
  PlatformFailAllocation(1);  // the first band bitmap
  ASSERT_NE(DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev)), nullptr);
  // Switches the failure off before the checks, so that no later allocation of the test is
  // refused.
  PlatformFailAllocation(0);
  EXPECT_EQ(pdev->BandCount, first + 1);
  Disable(pdev);
}

TEST_F(RenderPdevTest, UnknownPaperFailsTheGeometryInsteadOfDividingByZero) {
  EnabledDevice device = Enable(kCl4100);
  ASSERT_NE(device.pdev, nullptr);
  RenderPdev* pdev = device.pdev;
  pdev->DevMode.Public.dmPaperSize = DMPAPER_LETTERSMALL;  // not a paper of the model
  // With fit to page off, the geometry is looked up for the paper just set and not for the sheet
  // it would be fitted to.
  pdev->DevMode.Private.PaperFlags &= ~1u;
  // The call reports the failure and leaves the device in a state that can still be released
  // below.
  EXPECT_EQ(BuildPageGeometry(pdev), 0);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
}

// ------------------------------------------------------------- DEVINFO

struct CapsCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing. DevModeOf
  // takes it as its Edit.
  void (*edit)(DEVMODEW&, PrivateDevMode&);
  FLONG caps;
};
void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.name; }

class DevInfoCapsTest : public zdtest::RenderMachine, public ::testing::WithParamInterface<CapsCase> {};

// The expected values come as two numbers that differ in bit 0x2000. The bit is clear for the
// layouts whose pages the driver has to replay, and set when pages can be printed as they come.
TEST_P(DevInfoCapsTest, JournalsOnlyWhatTheDriverCanReplay) {
  DriverDevMode devmode = DevModeOf(kCl4100, GetParam().edit);
  EnabledDevice device = Enable(kCl4100, &devmode);
  ASSERT_NE(device.pdev, nullptr);
  EXPECT_EQ(device.dev.flGraphicsCaps, GetParam().caps);
  EXPECT_EQ(device.dev.flGraphicsCaps2, 0u);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
}

INSTANTIATE_TEST_SUITE_P(
    Caps, DevInfoCapsTest,
    ::testing::Values(CapsCase{"Plain", [](DEVMODEW&, PrivateDevMode&) {}, 0x202430},
                      CapsCase{"Booklet", [](DEVMODEW&, PrivateDevMode& p) { p.LayoutMode = 1; }, 0x200430},
                      CapsCase{"Poster",
                               [](DEVMODEW&, PrivateDevMode& p) {
                                 p.LayoutMode = 2;
                                 p.PosterTiles = 4;
                               },
                               0x200430},
                      // The duplex unit prints the pages as they come; the
                      // driver's manual two-sided printing replays them.
                      CapsCase{"TwoSidedByTheDuplexUnit",
                               [](DEVMODEW& d, PrivateDevMode&) {
                                 // dmDuplex counts as set by the caller only with its bit in
                                 // dmFields.
                                 d.dmFields |= DM_DUPLEX;
                                 d.dmDuplex = DMDUP_VERTICAL;
                               },
                               0x202430},
                      CapsCase{"ManualTwoSided",
                               [](DEVMODEW& d, PrivateDevMode& p) {
                                 d.dmDuplex = DMDUP_VERTICAL;
                                 // DuplexActive lasts through enabling only when the duplex unit's
                                 // option bit is clear. With the unit present the driver puts it
                                 // back to 0, so the next line is needed for this case.
                                 p.DuplexActive = 1;
                                 p.DeviceOption = static_cast<WORD>(p.DeviceOption & ~DEVICE_OPTION_DUPLEX);
                               },
                               0x200430},
                      CapsCase{"SpoolEmf", [](DEVMODEW&, PrivateDevMode& p) { p.DetailFlags |= DETAIL_SPOOL_EMF; },
                               0x200430}),
    [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------- DEVMODE adjustments

struct AdjustCase {
  const char* name;
  void (*edit)(DEVMODEW&, PrivateDevMode&);
  // Gets the DEVMODE after the adjustment. It is const, so a check cannot alter what another
  // expectation looks at.
  void (*check)(const DEVMODEW&, const PrivateDevMode&);
};
void PrintTo(const AdjustCase& c, std::ostream* os) { *os << c.name; }

// No machine is set up: AdjustRenderDevMode works on the record it is given, so a bare one is
// enough.
class DevModeAdjustTest : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(DevModeAdjustTest, AdjustsTheMergedDevMode) {
  // Value-initialised, so the members that neither the baseline nor the case sets do not hold
  // leftover memory.
  auto pdev = std::make_unique<RenderPdev>();
  DEVMODEW& dm = pdev->DevMode.Public;
  PrivateDevMode& p = pdev->DevMode.Private;
  // The baseline is a plain job: A4 portrait, colour, one copy, one-sided, scale 100, a single
  // page per sheet. Each case then changes just what its rule depends on.
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmScale = 100;
  dm.dmCopies = 1;
  dm.dmColor = DMCOLOR_COLOR;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmDuplex = 1;
  p.ColorOn = 1;
  p.NupRows = 1;
  p.NupColumns = 1;
  pdev->Resolution = 600;
  GetParam().edit(dm, p);
  AdjustRenderDevMode(pdev.get());
  // True for every case: the vertical resolution of the DEVMODE follows the one chosen for the
  // device.
  EXPECT_EQ(dm.dmYResolution, 600);
  GetParam().check(dm, p);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DevModeAdjustTest,
    ::testing::Values(
        AdjustCase{"ColorOnWithMonochromeDmColor", [](DEVMODEW& d, PrivateDevMode&) { d.dmColor = DMCOLOR_MONOCHROME; },
                   [](const DEVMODEW&, const PrivateDevMode& p) { EXPECT_EQ(p.ColorOn, 8); }},
        AdjustCase{"ColorJobStaysColor", [](DEVMODEW&, PrivateDevMode&) {},
                   [](const DEVMODEW&, const PrivateDevMode& p) { EXPECT_EQ(p.ColorOn, 1); }},
        AdjustCase{"ProofOfOneCopyIsNormal", [](DEVMODEW&, PrivateDevMode& p) { p.JobType = 1; },
                   [](const DEVMODEW&, const PrivateDevMode& p) { EXPECT_EQ(p.JobType, 0); }},
        AdjustCase{"ProofOfTwoCopiesStays",
                   [](DEVMODEW& d, PrivateDevMode& p) {
                     // A proof job makes sense with more than one copy. With one, as in the case
                     // above, the job type falls back to 0.
                     p.JobType = 1;
                     d.dmCopies = 2;
                   },
                   [](const DEVMODEW&, const PrivateDevMode& p) { EXPECT_EQ(p.JobType, 1); }},
        AdjustCase{"BookletIsTwoSidedInTwoColumns", [](DEVMODEW&, PrivateDevMode& p) { p.LayoutMode = 1; },
                   [](const DEVMODEW& d, const PrivateDevMode& p) {
                     // The booklet overrides the one-sided single-page baseline: both sides of the
                     // sheet, with two pages next to each other on each.
                     EXPECT_EQ(d.dmDuplex, DMDUP_HORIZONTAL);
                     EXPECT_EQ(p.NupColumns, 2);
                     EXPECT_EQ(p.NupRows, 1);
                     EXPECT_EQ(p.PagesPerSheet, 2);
                     EXPECT_EQ(p.NupOrder, 0x20001u);
                   }},
        AdjustCase{"TwoUpBookletHasFourPages",
                   [](DEVMODEW&, PrivateDevMode& p) {
                     p.LayoutMode = 1;
                     // This flag doubles the booklet's two pages to four by adding a second row to
                     // its two columns.
                     p.LayoutFlags = 0x20;
                     p.BandArea = 0x10;
                   },
                   [](const DEVMODEW&, const PrivateDevMode& p) {
                     EXPECT_EQ(p.PagesPerSheet, 4);
                     EXPECT_EQ(p.NupRows, 2);
                     // The margin's switch 0x10 stays and the booklet puts edge 2 into the low
                     // bits.
                     EXPECT_EQ(p.BandArea, 0x12);
                   }},
        AdjustCase{"BookletRightToLeftInLandscape",
                   [](DEVMODEW& d, PrivateDevMode& p) {
                     p.LayoutMode = 1;
                     p.LayoutFlags = 0x2;
                     d.dmOrientation = DMORIENT_LANDSCAPE;
                   },
                   [](const DEVMODEW&, const PrivateDevMode& p) {
                     // The order differs from the 0x20001 of the plain booklet because of the
                     // layout flag and the landscape page together.
                     EXPECT_EQ(p.NupOrder, 0x20004u);
                     EXPECT_EQ(p.LandscapeRotate, 1);
                     EXPECT_EQ(p.PortDirect, 1);
                   }},
        AdjustCase{"PosterFitsTheDocumentPaper",
                   [](DEVMODEW& d, PrivateDevMode& p) {
                     p.LayoutMode = 2;
                     p.BandArea = 0x11;
                     p.NupRows = 2;
                     d.dmPaperSize = DMPAPER_A3;
                   },
                   [](const DEVMODEW&, const PrivateDevMode& p) {
                     // A poster is treated as fitting the document onto its own paper, so fit to
                     // page is switched on with the A3 of the document as the sheet.
                     EXPECT_EQ(p.PaperFlags & 1, 1u);
                     EXPECT_EQ(p.FitPaperSize, DMPAPER_A3);
                     // The margin's switch 0x10 is cleared while the edge in the low bits is kept:
                     // 0x11 becomes 0x01, and no margin is taken off the poster.
                     EXPECT_EQ(p.BandArea, 0x01);
                     EXPECT_EQ(p.DetailFlags & DETAIL_DRIVER_EXPAND, DETAIL_DRIVER_EXPAND);
                     // The two rows asked for are dropped, so a poster is not combined with an
                     // n-up grid.
                     EXPECT_EQ(p.NupRows, 1);
                     EXPECT_EQ(p.NupColumns, 1);
                   }},
        AdjustCase{"UserPaperIsDrawnAs263", [](DEVMODEW& d, PrivateDevMode&) { d.dmPaperSize = 300; },
                   [](const DEVMODEW& d, const PrivateDevMode&) { EXPECT_EQ(d.dmPaperSize, 263); }},
        AdjustCase{"UserPaperOfKindOneIs264",
                   [](DEVMODEW& d, PrivateDevMode& p) {
                     d.dmPaperSize = 300;
                     // The kind chooses between the two rows for user sizes: 264 for kind 1, and
                     // 263 in the case above, where it is 0.
                     p.UserDefPaperKind = 1;
                   },
                   [](const DEVMODEW& d, const PrivateDevMode&) { EXPECT_EQ(d.dmPaperSize, 264); }},
        AdjustCase{"FittedCustomSizeIs263",
                   [](DEVMODEW&, PrivateDevMode& p) {
                     p.PaperFlags = 1;
                     p.FitPaperSize = 256;
                   },
                   [](const DEVMODEW&, const PrivateDevMode& p) { EXPECT_EQ(p.FitPaperSize, 263); }},
        AdjustCase{"SmallScaleRaisedWhenAsked",
                   [](DEVMODEW& d, PrivateDevMode& p) {
                     d.dmScale = 50;
                     // This option is what raises a scale below 100. The last case shows that 50
                     // is kept when the option is 0.
                     p.LayoutExtraOption = 1;
                   },
                   [](const DEVMODEW& d, const PrivateDevMode&) { EXPECT_EQ(d.dmScale, 100); }},
        AdjustCase{"SmallScaleKeptOtherwise", [](DEVMODEW& d, PrivateDevMode&) { d.dmScale = 50; },
                   [](const DEVMODEW& d, const PrivateDevMode&) { EXPECT_EQ(d.dmScale, 50); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------- raster geometry

struct RasterCase {
  const char* name;
  SHORT resolution;
  WORD modeFlags;
  bool banding;
  // The expected results, in dots, bytes and lines.
  DWORD rasterWidth, bytesPerLine, pageLinesRounded;
};
void PrintTo(const RasterCase& c, std::ostream* os) { *os << c.name; }

class RasterGeometryTest : public ::testing::TestWithParam<RasterCase> {};

// A page of 4901 x 1000 device dots in each raster format.
TEST_P(RasterGeometryTest, SizesLinesAndBlocksForTheRasterFormat) {
  // No machine or printer is needed, as SetRasterGeometry reads its input from the record.
  auto pdev = std::make_unique<RenderPdev>();
  pdev->Resolution = GetParam().resolution;
  pdev->RasterModeFlags = GetParam().modeFlags;
  if (GetParam().banding) pdev->DevMode.Private.RenderFlags |= ROP_MULTICOLOR_BIT;
  // Neither number fits the rounding, so both steps show: 4901 dots go up to 4904, which is 613
  // bytes, and 1000 lines go up to four blocks of 256, which is 1024.
  pdev->RasterWidthDots = 4901;
  pdev->PageLines = 1000;
  // These two start with leftovers of an earlier page on purpose. The call has to reset them, as
  // the last two expectations check.
  pdev->BlockFill = 7;
  pdev->DuplexSide = 0x10000;
  SetRasterGeometry(pdev.get());
  EXPECT_EQ(pdev->RasterWidth, GetParam().rasterWidth);
  EXPECT_EQ(pdev->BytesPerLine, GetParam().bytesPerLine);
  EXPECT_EQ(pdev->PageLinesRounded, GetParam().pageLinesRounded);
  EXPECT_EQ(pdev->BlockLines, 256u);
  EXPECT_EQ(pdev->BlockFill, 0u);
  EXPECT_EQ(pdev->DuplexSide, 0);
}

// Doubled lines give 2000, rounded to 2048. Doubling at 300 dpi also widens the line: 9802 dots
// become 9808, or 1226 bytes; at 600 dpi that flag has no effect. Two-bit output needs four times
// the lines, 4000 rounded to 4096, and twice the bytes per line in plane mode, while in banding
// mode the line stays at 613 bytes.
INSTANTIATE_TEST_SUITE_P(
    Formats, RasterGeometryTest,
    ::testing::Values(RasterCase{"OneBit600", 600, 0, false, 4904, 613, 1024},
                      RasterCase{"DoubledLines600", 600, kRasterDoubledLines, false, 4904, 613, 2048},
                      RasterCase{"Doubled300", 300, kRasterDoubled300, false, 9808, 1226, 2048},
                      RasterCase{"DoubledFlagIgnoredAt600", 600, kRasterDoubled300, false, 4904, 613, 1024},
                      RasterCase{"TwoBitPlanes600", 600, kRasterTwoBit, false, 4904, 1226, 4096},
                      RasterCase{"TwoBitPlanes1200", 1200, kRasterTwoBit, false, 4904, 1226, 4096},
                      RasterCase{"TwoBitBands1200", 1200, kRasterTwoBit, true, 4904, 613, 4096}),
    [](const auto& info) { return std::string(info.param.name); });

// The driver's manual two-sided printing (no duplex unit) prints one copy;
// the printer's duplex unit keeps the job's copies.
TEST_F(RenderPdevTest, ManualTwoSidedJobPrintsOneCopyTheDuplexUnitsKeepsThem) {
  // Both rounds ask for the same job, with five copies and DuplexActive set, and differ in the
  // option bit for the duplex unit.
  for (bool unit : {false, true}) {
    SCOPED_TRACE(unit ? "duplex unit" : "manual");
    DriverDevMode devmode = DevModeOf(kCl4100, [&](DEVMODEW& d, PrivateDevMode& p) {
      d.dmFields |= DM_COPIES | DM_DUPLEX;
      d.dmCopies = 5;
      d.dmDuplex = 2;
      p.DuplexActive = 1;
      if (unit)
        p.DeviceOption = static_cast<WORD>(p.DeviceOption | DEVICE_OPTION_DUPLEX);
      else
        p.DeviceOption = static_cast<WORD>(p.DeviceOption & ~DEVICE_OPTION_DUPLEX);
    });
    EnabledDevice device = Enable(kCl4100, &devmode);
    ASSERT_NE(device.pdev, nullptr);
    // When the unit is there the driver clears its own two-sided mode but leaves dmDuplex alone,
    // so the printer still gets the request.
    EXPECT_EQ(device.pdev->DevMode.Private.DuplexActive, unit ? 0 : 1);
    EXPECT_EQ(device.pdev->DevMode.Public.dmDuplex, 2);
    EXPECT_EQ(device.pdev->CopyCount, unit ? 5u : 1u);
    // The DEVMODE must agree with CopyCount, so that code reading either one prints the same
    // number of copies.
    EXPECT_EQ(device.pdev->DevMode.Public.dmCopies, unit ? 5 : 1);
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
  }
}

TEST_F(RenderPdevTest, TwoSidedJobPrintsOneCopyAndMonochromeJobOnlyBlack) {
  DriverDevMode devmode = DevModeOf(kCl4100, [](DEVMODEW& d, PrivateDevMode& p) {
    // DM_DUPLEX is not among the bits added here; the two-sided mode is asked for through the
    // private DuplexActive.
    d.dmFields |= DM_COPIES | DM_COLOR;
    d.dmCopies = 5;
    d.dmColor = DMCOLOR_MONOCHROME;
    p.DuplexActive = 1;
    p.DeviceOption = static_cast<WORD>(p.DeviceOption & ~DEVICE_OPTION_DUPLEX);
    // Contradicts the monochrome dmColor on purpose: dmColor wins and ColorOn becomes 8, as in the
    // table of adjustments.
    p.ColorOn = 1;
  });
  EnabledDevice device = Enable(kCl4100, &devmode);
  RenderPdev* pdev = device.pdev;
  ASSERT_NE(pdev, nullptr);
  ASSERT_NE(pdev->DevMode.Private.DuplexActive, 0);
  EXPECT_EQ(pdev->CopyCount, 1u);
  EXPECT_EQ(pdev->DevMode.Public.dmCopies, 1);
  EXPECT_EQ(pdev->DevMode.Private.ColorOn, 8);
  ASSERT_NE(DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev)), nullptr);
  EXPECT_NE(pdev->PlaneBuffers[kPlaneBlack], nullptr);
  // The CL4100 is a colour model, so the missing planes follow from the job's settings and not
  // from the printer.
  for (int plane : {kPlaneCyan, kPlaneMagenta, kPlaneYellow}) EXPECT_EQ(pdev->PlaneBuffers[plane], nullptr);
  Disable(pdev);
}

// ------------------------------------------------------- printer data

struct DivisionCase {
  const char* name;
  DWORD value;  // 0: missing
  // A value outside 0x10000 to 0x100000 gives the default 0x80000, not the nearer end: 0x200000
  // becomes 0x80000. Both ends of the range are themselves accepted.
  DWORD expected;
};
void PrintTo(const DivisionCase& c, std::ostream* os) { *os << c.name; }

class DivisionTest : public zdtest::RenderMachine, public ::testing::WithParamInterface<DivisionCase> {};

TEST_P(DivisionTest, IsClampedToItsRange) {
  // Zero is not written at all, so that case leaves the printer without the value.
  if (GetParam().value) SetPrinterDword(kCl4100, u"Division", GetParam().value);
  EnabledDevice device = Enable(kCl4100);
  ASSERT_NE(device.pdev, nullptr);
  EXPECT_EQ(device.pdev->Division, GetParam().expected);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
}

INSTANTIATE_TEST_SUITE_P(Values, DivisionTest,
                         ::testing::Values(DivisionCase{"Missing", 0, 0x80000}, DivisionCase{"TooSmall", 0x8000, 0x80000},
                                           DivisionCase{"Smallest", 0x10000, 0x10000},
                                           DivisionCase{"Largest", 0x100000, 0x100000},
                                           DivisionCase{"TooLarge", 0x200000, 0x80000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderPdevTest, PrinterDataTextsAreBoundedToTheirFields) {
  SetPrinterText(kCl4100, u"DefaultFont", u"Courier New");
  SetPrinterText(kCl4100, u"ColorModule3", u"ZDCOLOR.DLL");
  // 31 characters and the zero fill 32 places exactly. The next value needs 33 and must leave its
  // field empty instead of being cut.
  SetPrinterText(kCl4100, u"CompressModule3", std::u16string(31, u'c'));  // fits with its zero
  SetPrinterText(kCl4100, u"SuperColor3", std::u16string(32, u's'));      // one too long
  SetPrinterDword(kCl4100, u"DrvComp", 0);
  EnabledDevice device = Enable(kCl4100);
  RenderPdev* pdev = device.pdev;
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(std::u16string(pdev->DefaultFontName), u"Courier New");
  // The size is that of the stored value in bytes, closing zero included: (11 + 1) * 2.
  EXPECT_EQ(pdev->DefaultFontNameSize, 24u);
  EXPECT_EQ(std::u16string(device.dev.lfDefaultFont.lfFaceName), u"Courier New");
  // The character set is 1 when a font name is given and 0 when there is none, as the second half
  // of the test shows.
  EXPECT_EQ(device.dev.lfDefaultFont.lfCharSet, 1);
  EXPECT_EQ(std::u16string(pdev->ColorModuleName), u"ZDCOLOR.DLL");
  EXPECT_EQ(std::u16string(pdev->CompressModuleName), std::u16string(31, u'c'));
  EXPECT_EQ(pdev->SuperColorModuleName[0], 0);
  EXPECT_EQ(pdev->DrvComp, 0u);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));

  // Written after the first device is released; the second Enable must read the printer data
  // afresh. A name of 40 characters is too long for the field, so no font is reported at all, not
  // a shortened one.
  SetPrinterText(kCl4100, u"DefaultFont", std::u16string(40, u'f'));
  device = Enable(kCl4100);
  ASSERT_NE(device.pdev, nullptr);
  EXPECT_EQ(device.pdev->DefaultFontName[0], 0);
  EXPECT_EQ(device.dev.lfDefaultFont.lfFaceName[0], 0);
  EXPECT_EQ(device.dev.lfDefaultFont.lfCharSet, 0);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
}

TEST_F(RenderPdevTest, PrinterDataTextsOfAnOddByteLengthAreReadWithinTheirValue) {
  // Three characters without their zero, the last one cut to its low byte.
  const BYTE odd[5] = {'A', 0, 'B', 0, 'C'};
  HANDLE printer = Printer(kCl4100);
  for (const char16_t* value : {u"DefaultFont", u"ColorModule3", u"SuperColor3", u"CompressModule3"}) {
    std::u16string name(value);
    // Written directly, because SetPrinterText adds the closing zero and so cannot make such a
    // value.
    ASSERT_EQ(SetPrinterDataW(printer, name.data(), REG_SZ, const_cast<BYTE*>(odd), sizeof odd),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  EnabledDevice device = Enable(kCl4100);
  ASSERT_NE(device.pdev, nullptr);
  for (const WCHAR* field : {device.pdev->DefaultFontName, device.pdev->ColorModuleName,
                             device.pdev->SuperColorModuleName, device.pdev->CompressModuleName})
    EXPECT_EQ(std::u16string(field), u"ABC");
  // The size stays at the 5 bytes stored, although the half character was completed with a zero
  // byte to give "ABC".
  EXPECT_EQ(device.pdev->DefaultFontNameSize, 5u);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
}

// A text value is taken up to 4096 bytes, zeros after its text included.
TEST_F(RenderPdevTest, PrinterDataTextsLongerThanTheirLimitStayOut) {
  HANDLE printer = Printer(kCl4100);
  // The limit itself, the first sizes above it, odd and even, and one well beyond.
  for (DWORD bytes : {4096u, 4097u, 4098u, 6000u}) {
    // The text is the same short "Arial" every time and the rest is zeros, so the outcome depends
    // on the stored length and not on the text.
    std::vector<BYTE> value(bytes, 0);
    const char16_t face[] = u"Arial";
    memcpy(value.data(), face, sizeof face);
    std::u16string name(u"DefaultFont");
    ASSERT_EQ(SetPrinterDataW(printer, name.data(), REG_SZ, value.data(), bytes), static_cast<DWORD>(ERROR_SUCCESS));
    EnabledDevice device = Enable(kCl4100);
    ASSERT_NE(device.pdev, nullptr);
    const bool taken = bytes <= 4096;
    EXPECT_EQ(std::u16string(device.pdev->DefaultFontName), taken ? u"Arial" : u"") << bytes;
    // A value that is taken reports its full stored length, 4096, not the 12 bytes that "Arial"
    // and its zero need.
    EXPECT_EQ(device.pdev->DefaultFontNameSize, taken ? bytes : 0u) << bytes;
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
  }
}

TEST(RenderProcessStateTest, DriverPathIsCutToItsFieldAndEndsWithAZero) {
  // Longer than the field, so the result must be cut to one character less than its size to leave
  // room for the zero.
  std::u16string longPath(300, u'p');
  SetDriverFolderPath(longPath.c_str());
  EXPECT_EQ(std::u16string(GetDriverFolderPath()), std::u16string(kDriverPathChars - 1, u'p'));
  SetDriverFolderPath(u"C:\\drivers\\ZDHK_UM.DLL");
  EXPECT_EQ(std::u16string(GetDriverFolderPath()), u"C:\\drivers\\ZDHK_UM.DLL");
  // A null path empties the field. As the folder path belongs to the process, this also keeps the
  // test's path from staying behind for later tests.
  SetDriverFolderPath(nullptr);
  EXPECT_EQ(GetDriverFolderPath()[0], 0);
}

// ------------------------------------------------------------ failures

class NoCacheTest : public zdtest::RenderMachine {
 protected:
  // SetUp then skips the cache writer, while the rest of the fixture, the engine device included,
  // is made as usual.
  NoCacheTest() : RenderMachine(false) {}
};

TEST_F(NoCacheTest, EnableFailsWithoutTheModelCache) {
  LONG blocks = PlatformLiveBlockCount();
  EXPECT_EQ(Enable(kCl4100).pdev, nullptr);
  // Read straight after the failed call, as a later platform call could replace the error code.
  // Enable makes none of its own once DrvEnablePDEV has returned null.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Releases what the driver keeps between devices, so the count shows what the failed attempt
  // itself left allocated.
  DrvDisableDriver();
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
}

// A model cache whose record names one driver in its capabilities and
// another in its defaults is damaged: the device fails and says the file is.
TEST_F(RenderPdevTest, EnableFailsOnAModelCacheWhoseRecordsDisagree) {
  const std::string path = Linux(u"C:\\ProgramData\\Morvane\\Drv\\ZDHK\\ZDHK41D.cah");
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The byte changed next is found by a fixed offset, so a file of another size must stop the test
  // before a wrong byte is altered.
  ASSERT_EQ(bytes.size(), 18060u);
  bytes[4 + 18] = 'W';  // the capabilities' name: "WEK CL4100 QC"
  // The stream is a temporary and closes at the end of this statement, so the whole changed file
  // is written before Enable reads it.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(Enable(kCl4100).pdev, nullptr);
  // A different code from that of a missing cache, so the two causes can be told apart.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_CORRUPT));
}

TEST_F(RenderPdevTest, EnableRefusesMissingArgumentsAndEntriesRefuseStrangers) {
  HANDLE printer = Printer(kCl4100);
  std::u16string device(kCl4100);
  GDIINFO gdi{};
  DEVINFO dev{};
  // Each of the three calls leaves out one argument and keeps the others valid: first the printer
  // handle, then the engine device, then the device name.
  EXPECT_EQ(DrvEnablePDEV(nullptr, nullptr, 0, nullptr, sizeof gdi, reinterpret_cast<ULONG*>(&gdi), sizeof dev,
                          &dev, hdev_, device.data(), nullptr),
            nullptr);
  EXPECT_EQ(DrvEnablePDEV(nullptr, nullptr, 0, nullptr, sizeof gdi, reinterpret_cast<ULONG*>(&gdi), sizeof dev,
                          &dev, nullptr, device.data(), printer),
            nullptr);
  EXPECT_EQ(DrvEnablePDEV(nullptr, nullptr, 0, nullptr, sizeof gdi, reinterpret_cast<ULONG*>(&gdi), sizeof dev,
                          &dev, hdev_, nullptr, printer),
            nullptr);
  // A zeroed record with the first signature alone. Entry points that looked at just one signature
  // would take it for a device and use its empty fields.
  auto stranger = std::make_unique<RenderPdev>();
  stranger->Signature = kRenderPdevSignature;  // the second signature is missing
  DHPDEV dhpdev = reinterpret_cast<DHPDEV>(stranger.get());
  EXPECT_EQ(DrvEnableSurface(dhpdev), nullptr);
  DrvCompletePDEV(dhpdev, hdev_);
  // A refused call must not write into the record either.
  EXPECT_EQ(stranger->EngineDevice, nullptr);
  EnabledDevice good = Enable(kCl4100);
  ASSERT_NE(good.pdev, nullptr);
  // Reset takes two devices, so the stranger is tried in both places next to a good one.
  EXPECT_FALSE(DrvResetPDEV(dhpdev, reinterpret_cast<DHPDEV>(good.pdev)));
  EXPECT_FALSE(DrvResetPDEV(reinterpret_cast<DHPDEV>(good.pdev), dhpdev));
  // Neither release entry returns a result. The test relies on the unique_ptr, which still owns
  // the record: had the driver freed it, it would be freed a second time at the end.
  DrvDisableSurface(dhpdev);
  DrvDisablePDEV(dhpdev);  // refused: nothing freed
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(good.pdev));
}

// Makes one allocation after another fail, a different one each round, and expects the block count
// to return to its start whether or not the device could be enabled.
TEST_F(RenderPdevTest, FailedAllocationsReleaseEverything) {
  LONG blocks = PlatformLiveBlockCount();
  int failedAt = 0;
  for (int n = 1; n < 40; ++n) {
    PlatformFailAllocation(n);
    EnabledDevice device = Enable(kCl4100);
    // Switched off before the release, so that the cleanup itself runs without a forced failure.
    PlatformFailAllocation(0);
    // A device is still a valid outcome: the driver may manage without the block, or need fewer
    // than n allocations.
    if (device.pdev) {
      DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
    } else {
      ++failedAt;
    }
    // Drops the loaded model too. Each round then starts from the same state, and the allocations
    // made while loading the model come up for failure again.
    DrvDisableDriver();
    EXPECT_EQ(PlatformLiveBlockCount(), blocks) << "allocation " << n;
  }
  // Without this the test would also pass if no allocation had been made to fail.
  EXPECT_GT(failedAt, 0);
}

}  // namespace
