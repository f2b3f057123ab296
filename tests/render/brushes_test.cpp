// Realized brushes on an enabled device: the block's parts, the halftone
// cells of colour and monochrome jobs, the brush cell cache, and brushes
// realized again after the colour transforms or screens were rebuilt.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/engine.h"
#include "render/brushes.h"
#include "render/color_modules.h"
#include "render/ddi_entries.h"
#include "render/escapes.h"
#include "render/halftone_screens.h"
#include "render/render_pdev.h"
#include "render/spool_buffer.h"
#include "render/spool_records.h"
#include "tests/render/color_blob.h"
#include "tests/render/render_fixture.h"

namespace {

using zdtest::kCl4100;

constexpr ULONG kRgb = kBrushDitherColor;

// File scope because CountingTranslate is a plain callback with no access to the fixture; SetUp
// zeroes it so counts do not carry over between tests.
int g_translateCalls = 0;
// Takes the place of the module's TranslateColors. It ignores its input and always writes 77 as
// the fourth word, so a black level of 77 shows that the level came through this call.
BOOL WINAPI CountingTranslate(HANDLE, const WORD*, DWORD, DWORD, WORD* output, DWORD) {
  ++g_translateCalls;
  output[0] = output[1] = output[2] = 0;
  output[3] = 77;
  return TRUE;
}

// Gives each test an enabled device without loading a colour module or building screens. Tests
// call LoadColorModule and BuildScreens themselves, because several depend on one of them being
// absent or on what was realized before a rebuild.
class BrushTest : public zdtest::RenderMachine {
 protected:
  void SetUp() override {
    RenderMachine::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the device is enabled.
    if (HasFatalFailure()) return;
    SetPrinterText(kCl4100, u"ColorModule3", u"ZDHGCMSU.DLL");
    pdev_ = Enable(kCl4100).pdev;
    ASSERT_NE(pdev_, nullptr);
    pdev_->DevMode.Private.ColorOn = 1;
    // CellSize and ExpectedCell both divide pixels by 8, so they hold only in this mode.
    pdev_->RasterModeFlags = 0;  // one bit per pixel
    pdev_->DrvComp = 0;
    target_.iType = STYPE_DEVICE;
    target_.dhsurf = reinterpret_cast<DHSURF>(pdev_);
    target_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
    surface_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
    g_translateCalls = 0;
  }
  void TearDown() override {
    for (BRUSHOBJ* brush : brushes_) platform::DeleteBrushObj(brush);
    // TearDown also runs when SetUp stopped early, so the pointer may still be null. The module
    // and the spool buffer are released first because both calls still need the device that
    // DrvDisablePDEV ends.
    if (pdev_) {
      UnloadColorModule(pdev_);
      FreeSpoolBuffer(pdev_);
      DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
    }
    RenderMachine::TearDown();
  }

  void BuildScreens() { BuildScreenSets(pdev_, nullptr, kScreenTurnUpright); }
  // Realizes a plain colour with no brush object, pattern or mask. The device keeps the result as
  // its SolidBrush, so tests copy the levels they want to compare before realizing another colour.
  RealizedBrush* Solid(ULONG rgb) { return BuildRealizedBrush(nullptr, &target_, nullptr, nullptr, nullptr, rgb | kRgb); }
  // The fixture owns the returned object and deletes it in TearDown; tests must not delete it
  // themselves.
  BRUSHOBJ* EngineBrush() {
    BRUSHOBJ* brush = platform::CreateSolidBrushObj(0);
    brushes_.push_back(brush);
    return brush;
  }
  ULONG Escape(ULONG code, const std::vector<BYTE>& input) {
    return DrvEscape(&surface_, code, static_cast<ULONG>(input.size()), const_cast<BYTE*>(input.data()), 0, nullptr);
  }

  // Bytes in one plane's cell, worked out from the device's current screens and not from the
  // brush, so the brush must have been realized since the last rebuild. A 10 x 10 cell repeated 4
  // times gives rows of 40 pixels, or 5 bytes, and 10 rows make 50 bytes. A plane without
  // thresholds gives 0.
  DWORD CellSize(RealizedBrush* brush, int plane) const {
    const HalftoneScreenSet& set =
        pdev_->HalftoneScreenSet[IsColorJob(pdev_) ? kScreenSetColorGraphics : kScreenSetMonoGraphics];
    const ScreenRepeatTable* repeat = IsColorJob(pdev_) ? pdev_->ColorScreenRepeat : pdev_->MonoScreenRepeat;
    const PlaneScreen& s = set.planes[plane];
    (void)brush;
    return s.thresholds ? s.cellHeight * s.cellWidth * repeat->repeat[plane] / 8 : 0;
  }
  // The one-bit cell a level gives with the plane's graphics screen.
  std::vector<BYTE> ExpectedCell(int plane, BYTE level) const {
    const HalftoneScreenSet& set =
        pdev_->HalftoneScreenSet[IsColorJob(pdev_) ? kScreenSetColorGraphics : kScreenSetMonoGraphics];
    const ScreenRepeatTable* repeat = IsColorJob(pdev_) ? pdev_->ColorScreenRepeat : pdev_->MonoScreenRepeat;
    const PlaneScreen& s = set.planes[plane];
    const DWORD pixels = s.cellWidth * repeat->repeat[plane];
    std::vector<BYTE> cell(size_t(s.cellHeight) * pixels / 8, 0);
    // The threshold table holds a single cell, so x wraps at cellWidth while the output row runs
    // over all repeats. A bit is set only where the level is strictly above the threshold,
    // leftmost pixel in the high bit: x = 10 lands in byte 1 as 0x80 >> 2 = 0x20.
    for (DWORD y = 0; y < s.cellHeight; ++y)
      for (DWORD x = 0; x < pixels; ++x)
        if (level > s.thresholds[y * s.cellWidth + x % s.cellWidth]) cell[y * pixels / 8 + x / 8] |= 0x80 >> (x % 8);
    return cell;
  }
  std::vector<BYTE> CellOf(RealizedBrush* brush, int plane) {
    return std::vector<BYTE>(BrushCell(brush, plane), BrushCell(brush, plane) + CellSize(brush, plane));
  }
  // What transform B of the record makes of a colour.
  void Translate(ULONG rgb, WORD out[4]) {
    // Red is the lowest byte of the colour. Multiplying by 257 spreads 8 bits over the full 16-bit
    // range: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF.
    const WORD in[3] = {WORD((rgb & 0xFF) * 257), WORD(((rgb >> 8) & 0xFF) * 257), WORD(((rgb >> 16) & 0xFF) * 257)};
    // A failure here ends only this helper, and the calling test runs on with out unfilled.
    ASSERT_TRUE(pdev_->ColorModules.TranslateColors(pdev_->ColorModules.TransformB, in, 1, 2, out, 7));
  }
  // Returns a copy, so the levels can still be compared after the brush itself has been replaced.
  static std::vector<BYTE> Levels(const RealizedBrush* brush) {
    return std::vector<BYTE>(brush->Levels, brush->Levels + 4);
  }

  RenderPdev* pdev_ = nullptr;
  SURFOBJ target_{};
  SURFOBJ surface_{};
  std::vector<BRUSHOBJ*> brushes_;
};

TEST_F(BrushTest, PureBlackBrushInksEveryPlaneFully) {
  BuildScreens();
  RealizedBrush* brush = Solid(kBrushPureBlack);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(pdev_->SolidBrush, brush);
  // The ink bits name black alone, although all four planes are filled below.
  EXPECT_EQ(brush->InkBits, kBrushInkBlack);
  EXPECT_EQ(brush->ColorWord, kRgb);
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(brush->Levels[p], 255);
    // Without this check two empty vectors would compare equal and the next line would prove
    // nothing.
    ASSERT_GT(CellSize(brush, p), 0u);
    EXPECT_EQ(CellOf(brush, p), std::vector<BYTE>(CellSize(brush, p), 0xFF));
  }
  // Pure black is realized without consulting the colour cache, and no colour module was loaded
  // for it.
  EXPECT_EQ(pdev_->BrushCellCache->Lookups, 0u);
}

TEST_F(BrushTest, ColourBrushCellsComeFromTheConvertedLevels) {
  ASSERT_TRUE(LoadColorModule(pdev_));
  BuildScreens();
  struct Case {
    const char* name;
    ULONG rgb;
  } cases[] = {{"white", 0xFFFFFF}, {"dark blue", 0x802010}, {"orange", 0x0080FF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WORD out[4];
    // The expected levels come from the same transform the brush uses, so no converted colour
    // values are written into the test.
    Translate(c.rgb, out);
    RealizedBrush* brush = Solid(c.rgb);
    ASSERT_NE(brush, nullptr);
    DWORD ink = 0;
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(brush->Levels[p], out[p] & 0xFF);
      // Each plane's ink bit is the cyan bit shifted by the plane number, so plane 2 is expected
      // as kBrushInkCyan << 2.
      if (out[p]) ink |= kBrushInkCyan << p;
      EXPECT_EQ(CellOf(brush, p), ExpectedCell(p, brush->Levels[p]));
    }
    EXPECT_EQ(brush->InkBits, ink);
    if (c.rgb == 0xFFFFFF) {
      EXPECT_EQ(brush->InkBits, 0u);
    }
  }
}

TEST_F(BrushTest, TheCacheKeepsTheMostRecentlyUsed128Colours) {
  ASSERT_TRUE(LoadColorModule(pdev_));
  BuildScreens();
  BrushCellCache* cache = pdev_->BrushCellCache;
  // Multiples of 0x010203 up to 0x810180 for i = 127, so the mask cuts nothing, all 128 colours
  // differ, and none is black, which would bypass the cache.
  auto colour = [](int i) { return ULONG(0x010203 * (i + 1)) & 0xFFFFFF; };
  for (int i = 0; i < kBrushCellCacheEntries; ++i) ASSERT_NE(Solid(colour(i)), nullptr);
  EXPECT_EQ(cache->InUse, 128u);
  EXPECT_EQ(cache->Misses, 128u);
  // Order runs from the most to the least recently used entry, so the last colour realized is at
  // the front and the first one at the end.
  EXPECT_EQ(cache->Order[0]->ColorKey, LONG(colour(127)));
  EXPECT_EQ(cache->Order[127]->ColorKey, LONG(colour(0)));
  // A hit moves the colour to the front and converts nothing.
  std::vector<BYTE> levels = Levels(Solid(colour(0)));
  EXPECT_EQ(cache->Hits, 1u);
  EXPECT_EQ(cache->Order[0]->ColorKey, LONG(colour(0)));
  EXPECT_EQ(Levels(pdev_->SolidBrush), levels);
  // The 129th colour takes the least recently used entry: colour 1's.
  ASSERT_NE(Solid(0x000001), nullptr);
  EXPECT_EQ(cache->InUse, 128u);
  EXPECT_EQ(cache->Order[0]->ColorKey, 1);
  EXPECT_EQ(cache->Order[127]->ColorKey, LONG(colour(2)));
  for (DWORD i = 0; i < cache->InUse; ++i) EXPECT_NE(cache->Order[i]->ColorKey, LONG(colour(1)));
  // 128 first realizations, one hit and one more miss.
  EXPECT_EQ(cache->Lookups, 130u);
}

TEST_F(BrushTest, MonochromeBlackLevelWithoutTheModuleForNeutralSettings) {
  BuildScreens();
  pdev_->DevMode.Private.ColorOn = 8;
  // Set directly in place of a loaded module, so any conversion during the neutral cases would
  // show up in the count.
  pdev_->ColorModules.TranslateColors = CountingTranslate;
  PrivateDevMode& p = pdev_->DevMode.Private;
  p.TonerSave = 0;
  p.MonoBrightness = p.MonoContrast = 128;
  struct Case {
    const char* name;
    ULONG rgb;
    BYTE black;
  } cases[] = {{"black", 0x000000, 255}, {"white", 0xFFFFFF, 0}, {"pure green", 0x00FF00, 255 - 150}};
  // Levels run opposite to brightness: white gives 0 and black 255. Pure green counts as a gray of
  // 150, which leaves 255 - 150 = 105.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealizedBrush* brush = Solid(c.rgb);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->Levels[kPlaneBlack], c.black);
    EXPECT_EQ(brush->InkBits, c.black ? kBrushInkBlack : 0u);
    EXPECT_EQ(CellOf(brush, kPlaneBlack), ExpectedCell(kPlaneBlack, c.black));
  }
  EXPECT_EQ(g_translateCalls, 0);
  EXPECT_EQ(pdev_->BrushCellCache->Lookups, 0u);
  // Other settings ask the module.
  p.MonoBrightness = 100;
  // The brightness of 100 is no longer neutral, so this gray takes its level from the callback's
  // fourth word.
  RealizedBrush* brush = Solid(0x808080);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(g_translateCalls, 1);
  EXPECT_EQ(brush->Levels[kPlaneBlack], 77);
}

TEST_F(BrushTest, SixteenBitPatternBecomesTwentyFourBit) {
  // Two rows of ten 16-bit pixels (palette indexes), 24 bytes apart.
  std::vector<WORD> pixels(2 * 12, 0);
  for (int x = 0; x < 10; ++x) {
    pixels[size_t(x)] = WORD(x);
    pixels[size_t(12 + x)] = WORD(10 + x % 2);
  }
  SURFOBJ pattern{};
  // The negative height must come out as a PatternHeight of 2.
  pattern.sizlBitmap = {10, -2};
  pattern.pvBits = pattern.pvScan0 = pixels.data();
  pattern.lDelta = 24;
  pattern.iBitmapFormat = BMF_16BPP;
  std::vector<ULONG> table(12);
  // Each entry differs from its neighbours in the low byte only, so a pixel's first output byte
  // tells which index it came from: index 9 gives 0x39.
  for (ULONG i = 0; i < 12; ++i) table[i] = 0x102030 + i;
  XLATEOBJ* xlate = platform::CreateXlateTable(table.data(), ULONG(table.size()));
  ASSERT_NE(xlate, nullptr);
  BRUSHOBJ* pbo = EngineBrush();
  ASSERT_TRUE(DrvRealizeBrush(pbo, &target_, &pattern, nullptr, xlate, HS_DDI_MAX));
  RealizedBrush* brush = static_cast<RealizedBrush*>(pbo->pvRbrush);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->Brush, pbo);
  EXPECT_EQ(brush->Pattern, &pattern);
  // Ten pixels of 3 bytes make 30, rounded up to a multiple of 4.
  EXPECT_EQ(brush->PatternRowBytes, 32u);
  EXPECT_EQ(brush->PatternWidth, 10);
  EXPECT_EQ(brush->PatternHeight, 2);
  EXPECT_EQ(brush->PatternFormat, ULONG(BMF_24BPP));
  EXPECT_TRUE(brush->PatternFlags & BMF_TOPDOWN);
  EXPECT_EQ(brush->PaletteCount, 12u);
  EXPECT_EQ(std::memcmp(BrushBytes(brush, brush->PaletteOffset), table.data(), 48), 0);
  const BYTE* bits = BrushPatternBits(brush);
  // Palette entry 0x102030 is stored low byte first.
  EXPECT_EQ(bits[0], 0x30);
  EXPECT_EQ(bits[1], 0x20);
  EXPECT_EQ(bits[2], 0x10);
  EXPECT_EQ(bits[9 * 3], 0x39);
  EXPECT_EQ(bits[30], 0);  // the row's padding stays clear
  // Byte 32 starts the second row, whose first two pixels hold indexes 10 and 11.
  EXPECT_EQ(bits[32], 0x3A);
  EXPECT_EQ(bits[35], 0x3B);
  // The palette follows the pattern bits, two rows of 32 bytes, which come directly after the
  // header.
  EXPECT_EQ(brush->PaletteOffset, sizeof(RealizedBrush) + 64);
  platform::DeleteXlateObj(xlate);
}

TEST_F(BrushTest, MaskRowsAreCutToTheBrushMaskRows) {
  struct Case {
    const char* name;
    bool bottomUp;
  } cases[] = {{"top-down", false}, {"bottom-up", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A mask of 8 x 3 one-bit pixels whose rows are 64 bytes apart.
    std::vector<BYTE> bits(3 * 64, 0xAA);
    // Marks the first byte of each row in memory order; the 0xAA filler stands for everything
    // behind it.
    for (int y = 0; y < 3; ++y) bits[size_t(y) * 64] = BYTE(0x10 + y);
    SURFOBJ mask{};
    mask.sizlBitmap = {8, 3};
    mask.iBitmapFormat = BMF_1BPP;
    mask.cjBits = ULONG(bits.size());
    mask.pvBits = bits.data();
    // For the bottom-up case the first scan line is the last row in memory, at 2 * 64 = 128, and
    // the negative stride walks back from there.
    mask.pvScan0 = c.bottomUp ? bits.data() + 128 : bits.data();
    mask.lDelta = c.bottomUp ? -64 : 64;
    BRUSHOBJ* pbo = EngineBrush();
    ASSERT_TRUE(DrvRealizeBrush(pbo, &target_, nullptr, &mask, nullptr, HS_CROSS));
    RealizedBrush* brush = static_cast<RealizedBrush*>(pbo->pvRbrush);
    ASSERT_NE(brush->Mask, nullptr);
    // Eight one-bit pixels fill one byte, which rounds up to a 4-byte row; three such rows give
    // the 12 bytes expected in cjBits.
    EXPECT_EQ(brush->MaskRowBytes, 4u);
    const BYTE* kept = BrushBytes(brush, brush->MaskBitsOffset);
    EXPECT_EQ(brush->Mask->pvScan0, kept);
    EXPECT_EQ(brush->Mask->pvBits, kept);
    EXPECT_EQ(brush->Mask->lDelta, 4);
    EXPECT_EQ(brush->Mask->cjBits, 12u);
    EXPECT_TRUE(brush->Mask->fjBitmap & BMF_TOPDOWN);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(brush->Mask) % alignof(SURFOBJ), 0u);
    for (int y = 0; y < 3; ++y) {
      // The kept rows are top-down in both cases, so a bottom-up source starts with 0x12 and ends
      // with 0x10.
      const BYTE first = c.bottomUp ? BYTE(0x12 - y) : BYTE(0x10 + y);
      EXPECT_EQ(kept[y * 4], first);
      // The fourth byte is copied from the source row, filler included, and not cleared.
      EXPECT_EQ(kept[y * 4 + 3], 0xAA);
    }
  }
}

TEST_F(BrushTest, APatternFormatThePluginCannotReadIsRefused) {
  SURFOBJ pattern{};
  pattern.sizlBitmap = {8, 8};
  pattern.iBitmapFormat = BMF_JPEG;
  EXPECT_FALSE(DrvRealizeBrush(EngineBrush(), &target_, &pattern, nullptr, nullptr, HS_DDI_MAX));
  // A missing brush object is refused too, even with no pattern to read.
  EXPECT_FALSE(DrvRealizeBrush(nullptr, &target_, nullptr, nullptr, nullptr, HS_CROSS));
}

// A colour realized before a rebuild of the transforms or screens and again
// after it: the second brush shows what the new ones make of it.
class BrushRebuildTest : public BrushTest {};

TEST_F(BrushRebuildTest, TransformEscapeReplacesCachedColours) {
  ASSERT_TRUE(LoadColorModule(pdev_));
  BuildScreens();
  const ULONG colour = 0x4080C0;
  std::vector<BYTE> before = Levels(Solid(colour));
  ASSERT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_1, zdtest::MakeColorTransformBlob(45)), 1u);
  ASSERT_NE(pdev_->ColorModules.TransformB, nullptr);
  // The last solid brush and its colour have to go along with the cache entries, as either could
  // hand back levels from the old transform.
  EXPECT_EQ(pdev_->SolidBrush, nullptr);
  EXPECT_EQ(pdev_->SolidBrushColor, 0xFFFFFFFFu);
  EXPECT_EQ(pdev_->BrushCellCache->InUse, 0u);
  WORD out[4];
  // Called after the escape, so out holds what the new transform B makes of the colour.
  Translate(colour, out);
  RealizedBrush* after = Solid(colour);
  ASSERT_NE(after, nullptr);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(after->Levels[p], out[p] & 0xFF);
  // Guards against a test colour that both transforms convert alike, which would hide a stale
  // brush.
  EXPECT_NE(Levels(after), before);
}

TEST_F(BrushRebuildTest, PageTwoOfTwoColourSetsUsesTheFirstSet) {
  ASSERT_TRUE(LoadColorModule(pdev_));
  ASSERT_TRUE(AllocateSpoolBuffer(pdev_));
  // The first page's set (transforms 2 and 3), the rest of the job's set
  // (transforms 0 and 1).
  ASSERT_EQ(Escape(ESCAPE_COLOR_DATA_MODE, {1, 0, 0, 0}), 1u);
  // The two blobs are built from different values so that the sets convert the test colour
  // differently.
  std::vector<BYTE> rest = zdtest::MakeColorTransformBlob(45);
  std::vector<BYTE> first = zdtest::MakeColorTransformBlob(-30);
  for (ULONG code : {ESCAPE_COLOR_TRANSFORM_0, ESCAPE_COLOR_TRANSFORM_1}) ASSERT_EQ(Escape(code, rest), 1u);
  for (ULONG code : {ESCAPE_COLOR_TRANSFORM_2, ESCAPE_COLOR_TRANSFORM_3}) ASSERT_EQ(Escape(code, first), 1u);
  ASSERT_EQ(Escape(ESCAPE_GAMMA_TABLE_0, std::vector<BYTE>(1024, 128)), 1u);
  ASSERT_EQ(Escape(ESCAPE_GAMMA_TABLE_1, std::vector<BYTE>(1024, 128)), 1u);
  const ULONG colour = 0x4080C0;
  std::vector<BYTE> pageOne = Levels(Solid(colour));
  // Marks the page about to finish as the first, the point at which the job changes from one set
  // to the other.
  pdev_->PageCounter = 0;
  FinishPageOutput(pdev_);
  EXPECT_EQ(pdev_->BrushCellCache->InUse, 0u);
  EXPECT_EQ(pdev_->SolidBrush, nullptr);
  WORD out[4];
  // Transform B is now the one for page two, so the expected levels are taken only after the page
  // has finished.
  Translate(colour, out);
  RealizedBrush* pageTwo = Solid(colour);
  ASSERT_NE(pageTwo, nullptr);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(pageTwo->Levels[p], out[p] & 0xFF);
  EXPECT_NE(Levels(pageTwo), pageOne);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(CellOf(pageTwo, p), ExpectedCell(p, pageTwo->Levels[p]));
}

TEST_F(BrushRebuildTest, GammaEscapeReplacesCellsCutBeforeTheScreensExisted) {
  ASSERT_TRUE(LoadColorModule(pdev_));
  const ULONG colour = 0x202020;
  // No screens have been built yet, but the colour is still converted and takes a cache entry,
  // which the escape must then drop.
  RealizedBrush* early = Solid(colour);
  ASSERT_NE(early, nullptr);
  ASSERT_EQ(pdev_->BrushCellCache->InUse, 1u);
  std::vector<BYTE> identity(1024);
  // The index wraps at 256, so the 1024 bytes are four ramps from 0 to 255.
  for (size_t i = 0; i < identity.size(); ++i) identity[i] = BYTE(i);
  ASSERT_EQ(Escape(ESCAPE_GAMMA_TABLE_0, identity), 1u);
  EXPECT_EQ(pdev_->BrushCellCache->InUse, 0u);
  RealizedBrush* later = Solid(colour);
  ASSERT_NE(later, nullptr);
  bool inked = false;
  for (int p = 0; p < 4; ++p) {
    // BuildScreens is never called in this test, so a nonzero size shows that the gamma escape
    // built the screens.
    ASSERT_GT(CellSize(later, p), 0u);
    std::vector<BYTE> cell = CellOf(later, p);
    EXPECT_EQ(cell, ExpectedCell(p, later->Levels[p]));
    // Blank cells could match blank expectations, so at least one plane must carry ink.
    for (BYTE b : cell) inked = inked || b;
  }
  EXPECT_TRUE(inked);
}

}  // namespace
