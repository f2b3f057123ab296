// PlaneMode text: the glyph mask's layout and bit copy, and DrvTextOut on a
// PlaneMode device, whose ink must stand exactly where the engine's own text
// drawing puts the glyphs (placement, clipping to rectangles and regions,
// fixed increments both ways, a string reaching far off the page), with the
// opaque rectangle below it, black overprint, and the failure results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "platform/spooler/spooler.h"
#include "render/ddi_entries.h"
#include "render/halftone_screens.h"
#include "render/page_layout.h"
#include "render/planes/plane_band.h"
#include "render/planes/plane_raster.h"
#include "render/planes/plane_text.h"
#include "render/inked_rows.h"
#include "render/render_pdev.h"
#include "tests/render/plane_device.h"
#include "tests/render/render_fixture.h"

namespace {

DHPDEV H(RenderPdev* pdev) { return reinterpret_cast<DHPDEV>(pdev); }

// ------------------------------------------------------- the glyph mask

TEST(GlyphMaskTest, LayoutCoversWhole32PixelGroupsAndRefusesWhatDoesNotFit) {
  struct Case {
    RECTL text;
    bool ok;
    LONG x0, width, height;
    size_t rowBytes;
  } cases[] = {
      {{33, 10, 40, 20}, true, 32, 32, 10, 4},
      {{32, 0, 64, 1}, true, 32, 32, 1, 4},
      {{31, 0, 65, 2}, true, 0, 96, 2, 12},
      {{-5, 0, 3, 1}, true, -32, 64, 1, 8},  // rounded down also below 0
      {{10, 5, 10, 9}, false, 0, 0, 0, 0},   // empty
      {{INT32_MIN, 0, INT32_MAX, 1}, false, 0, 0, 0, 0},
      {{0, INT32_MIN, 8, INT32_MAX}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text.left << "," << c.text.top << "," << c.text.right << ","
                                    << c.text.bottom);
    GlyphMaskLayout layout{};
    ASSERT_EQ(GlyphMaskLayoutOf(c.text, &layout), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(layout.x0, c.x0);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.rowBytes, c.rowBytes);
    EXPECT_EQ(layout.bytes, c.rowBytes * size_t(c.height));
  }
}

// Every glyph alignment against every mask alignment and cut: the mask gets
// the glyph's pixels inside the cut, and not one bit elsewhere changes.
TEST(GlyphMaskTest, OrGlyphBitsCopiesExactlyTheCutAtEveryAlignment) {
  const LONG cx = 21, cy = 3;
  const size_t glyphRow = (cx + 7) / 8;
  std::vector<BYTE> storage(sizeof(GLYPHBITS) + glyphRow * cy);
  auto* glyph = reinterpret_cast<GLYPHBITS*>(storage.data());
  glyph->sizlBitmap = {cx, cy};
  for (size_t i = 0; i < glyphRow * cy; ++i) glyph->aj[i] = static_cast<BYTE>(0x9D ^ (i * 0x35));
  auto glyphBit = [&](LONG x, LONG y) { return (glyph->aj[size_t(y) * glyphRow + x / 8] >> (7 - x % 8)) & 1; };

  HBITMAP handle = EngCreateBitmap(SIZEL{64, 4}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* mask = EngLockSurface(reinterpret_cast<HSURF>(handle));
  ASSERT_NE(mask, nullptr);
  auto row = [&](LONG y) { return static_cast<BYTE*>(mask->pvScan0) + y * mask->lDelta; };
  for (LONG left = 0; left < 17; ++left)
    for (LONG cutLeft = 0; cutLeft < 9; ++cutLeft)
      for (LONG cutRight : {1L, 7L, 12L, 21L}) {
        if (cutLeft >= cutRight) continue;
        const RECTL glyphRect = {left, 1, left + cx, 1 + cy};
        const RECTL cut = {left + cutLeft, 1, left + cutRight, 3};
        for (LONG y = 0; y < 4; ++y)
          for (LONG i = 0; i < 8; ++i) row(y)[i] = static_cast<BYTE>(0x41 * (y + 1) ^ (i * 0x11));
        std::vector<BYTE> before(row(0), row(0) + 4 * mask->lDelta);
        OrGlyphBits(glyph, &cut, mask, &glyphRect);
        for (LONG y = 0; y < 4; ++y)
          for (LONG x = 0; x < 64; ++x) {
            const int old = (before[size_t(y) * mask->lDelta + x / 8] >> (7 - x % 8)) & 1;
            int want = old;
            if (x >= cut.left && x < cut.right && y >= cut.top && y < cut.bottom)
              want |= glyphBit(x - glyphRect.left, y - glyphRect.top);
            ASSERT_EQ((row(y)[x / 8] >> (7 - x % 8)) & 1, want)
                << "glyph at " << left << ", cut " << cutLeft << ".." << cutRight << ", pixel " << x << "," << y;
          }
      }
  EngUnlockSurface(mask);
  EngDeleteSurface(reinterpret_cast<HSURF>(handle));
}

// ------------------------------------------------------ PlaneMode text

// The region of the page the tests draw text in, and the engine bitmap the
// same text is drawn on for comparison.
constexpr LONG kAreaWidth = 640, kAreaHeight = 160;

class PlaneTextTest : public zdtest::PlaneDocumentMachine {
 protected:
  void SetUp() override {
    RenderMachine::SetUp();
    if (HasFatalFailure()) return;
    font_ = platform::CreateFontObj(nullptr, 48);
    ASSERT_NE(font_, nullptr) << "no DejaVu Sans";
  }
  void TearDown() override {
    PlatformFailAllocation(0);
    Close();
    DeleteStrings();
    if (font_) platform::DeleteFontObj(font_);
    RenderMachine::TearDown();
  }

  // A PlaneMode device of the colour A4 printer with its document started.
  void Open(bool overprint = false) {
    SetPrinterText(zdtest::kCl4100, u"ColorModule3", u"ZDHGCMSU.DLL");
    SetPrinterText(zdtest::kCl4100, u"CompressModule3", u"ZDHKSQMU.DLL");
    DriverDevMode devmode = DevModeOf(zdtest::kCl4100, [&](DEVMODEW&, PrivateDevMode& p) {
      p.RenderFlags &= static_cast<WORD>(~ROP_MULTICOLOR_BIT);
      p.OverPrint = static_cast<SHORT>(overprint ? (p.OverPrint | 1) : (p.OverPrint & ~1));
    });
    zdtest::EnabledDevice device = Enable(zdtest::kCl4100, &devmode);
    ASSERT_NE(device.pdev, nullptr);
    pdev_ = device.pdev;
    ASSERT_FALSE(IsBandingMode(pdev_));
    StartDocument(pdev_, u"plane text");
    if (HasFatalFailure()) return;
    Preset();
  }

  // The plane pixel under surface pixel (x, y).
  int Ink(int plane, LONG x, LONG y) const {
    RECTL r = {x, y, x + 1, y + 1};
    MapRectToDevice(pdev_, &r);
    const BYTE byte = pdev_->PlaneBuffers[plane][size_t(r.top) * pdev_->BytesPerLine + size_t(r.left) / 8];
    return (byte >> (7 - r.left % 8)) & 1;
  }
  // Every plane byte of the drawing area's rows set to a pattern of its
  // position, so that what the text leaves alone can be told.
  void Preset() {
    RECTL area = {0, 0, kAreaWidth, kAreaHeight};
    MapRectToDevice(pdev_, &area);
    for (int p = kPlaneCyan; p < kPlaneCount; ++p) {
      MarkInkedRows(pdev_, p, area.top, area.bottom);
      for (LONG y = area.top; y < area.bottom; ++y)
        for (DWORD i = 0; i < pdev_->BytesPerLine; ++i)
          pdev_->PlaneBuffers[p][size_t(y) * pdev_->BytesPerLine + i] = static_cast<BYTE>(0x5A ^ (i * 7 + y * 13 + p));
    }
  }
  int Preset(int plane, LONG x, LONG y) const {
    RECTL r = {x, y, x + 1, y + 1};
    MapRectToDevice(pdev_, &r);
    const BYTE byte = static_cast<BYTE>(0x5A ^ (size_t(r.left) / 8 * 7 + r.top * 13 + plane));
    return (byte >> (7 - r.left % 8)) & 1;
  }

  // The pixels the engine's own text drawing inks for the same call, on a
  // white 24-bpp bitmap of the drawing area: true where the text is.
  std::vector<bool> EngineText(STROBJ* string, CLIPOBJ* clip, RECTL* extra = nullptr) {
    HBITMAP handle = EngCreateBitmap(SIZEL{kAreaWidth, kAreaHeight}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(handle));
    std::vector<bool> ink(size_t(kAreaWidth) * kAreaHeight, false);
    if (!so) return ink;
    memset(so->pvBits, 0xFF, so->cjBits);
    BRUSHOBJ* black = platform::CreateSolidBrushObj(0);
    POINTL origin = {0, 0};
    STROBJ_vEnumStart(string);
    EXPECT_TRUE(EngTextOut(so, string, font_, clip, extra, nullptr, black, nullptr, &origin, 0x0D0D));
    for (LONG y = 0; y < kAreaHeight; ++y)
      for (LONG x = 0; x < kAreaWidth; ++x)
        ink[size_t(y) * kAreaWidth + x] = static_cast<BYTE*>(so->pvScan0)[y * so->lDelta + 3 * x] == 0;
    platform::DeleteBrushObj(black);
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(handle));
    return ink;
  }

  BOOL Text(STROBJ* string, CLIPOBJ* clip, ULONG color, RECTL* opaque = nullptr, BRUSHOBJ* back = nullptr,
            RECTL* extra = nullptr) {
    BRUSHOBJ* fore = platform::CreateSolidBrushObj(color);
    POINTL origin = {0, 0};
    STROBJ_vEnumStart(string);
    const BOOL result = DrvTextOut(surface_, string, font_, clip, extra, opaque, fore, back, &origin, 0x0D0D);
    platform::DeleteBrushObj(fore);
    return result;
  }

  // The black text's ink: black where the engine inks, the planes as they
  // were everywhere else; with knock-out the colour planes are cleared
  // under the glyphs, with overprint they stay.
  void ExpectText(const std::vector<bool>& ink, bool overprint = false) {
    for (LONG y = 0; y < kAreaHeight; ++y)
      for (LONG x = 0; x < kAreaWidth; ++x) {
        const bool on = ink[size_t(y) * kAreaWidth + x];
        ASSERT_EQ(Ink(kPlaneBlack, x, y), on ? 1 : Preset(kPlaneBlack, x, y)) << "black at " << x << "," << y;
        for (int p = kPlaneCyan; p < kPlaneBlack; ++p)
          ASSERT_EQ(Ink(p, x, y), on && !overprint ? 0 : Preset(p, x, y)) << "plane " << p << " at " << x << "," << y;
      }
  }
  static size_t Count(const std::vector<bool>& ink) {
    size_t n = 0;
    for (bool b : ink) n += b;
    return n;
  }
  void ExpectUntouched() {
    for (LONG y = 0; y < kAreaHeight; ++y)
      for (LONG x = 0; x < kAreaWidth; ++x)
        for (int p = kPlaneCyan; p < kPlaneCount; ++p)
          ASSERT_EQ(Ink(p, x, y), Preset(p, x, y)) << "plane " << p << " at " << x << "," << y;
  }

  STROBJ* String(const std::u16string& text, POINTL origin, const LONG* dx = nullptr, ULONG batch = 0xFFFFFFFF) {
    STROBJ* s = platform::CreateStrObj(font_, reinterpret_cast<const WCHAR*>(text.c_str()), ULONG(text.size()),
                                       origin, dx, batch);
    EXPECT_NE(s, nullptr);
    strings_.push_back(s);
    return s;
  }
  void DeleteStrings() {
    for (STROBJ* s : strings_) platform::DeleteStrObj(s);
    strings_.clear();
  }

  FONTOBJ* font_ = nullptr;
  std::vector<STROBJ*> strings_;
};

// The text starts at x = 33 (its mask at device x 32, the mask point 1):
// the glyphs stand where the engine draws them, in one array or in batches
// of two, and the pixels between them keep what was there.
TEST_F(PlaneTextTest, GlyphsLandWhereTheEngineDrawsThemAndLeaveTheRestAlone) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  for (ULONG batch : {0xFFFFFFFFu, 2u}) {
    SCOPED_TRACE(batch);
    Preset();
    STROBJ* string = String(u"Wavy fig", {33, 100}, nullptr, batch);
    const std::vector<bool> ink = EngineText(string, nullptr);
    ASSERT_GT(Count(ink), 500u);
    ASSERT_TRUE(Text(string, nullptr, 0));
    ExpectText(ink);
  }
}

// A clip region of three rectangles: glyph parts in each of them, nothing
// outside (the mask gathers every rectangle's parts, the blit clips again).
// A clip whose bounds miss the text leaves nothing: FALSE, nothing drawn.
TEST_F(PlaneTextTest, ClipRectanglesAndRegionsCutTheGlyphs) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  STROBJ* string = String(u"Clipped text", {20, 110});
  const RECTL single[] = {{60, 70, 300, 95}};
  const RECTL region[] = {{0, 60, 90, 80}, {130, 80, 210, 120}, {250, 60, 400, 90}};
  for (auto [rects, count] : {std::pair{single, 1u}, std::pair{region, 3u}}) {
    SCOPED_TRACE(count);
    Preset();
    CLIPOBJ* clip = platform::CreateClipObj(rects, count);
    const std::vector<bool> ink = EngineText(string, clip);
    ASSERT_GT(Count(ink), 100u);
    ASSERT_TRUE(Text(string, clip, 0));
    ExpectText(ink);
    platform::DeleteClipObj(clip);
  }
  Preset();
  const RECTL below = {0, 130, 400, 150};
  CLIPOBJ* clip = platform::CreateClipObj(&below, 1);
  EXPECT_FALSE(Text(string, clip, 0));
  platform::DeleteClipObj(clip);
  ExpectUntouched();
}

// A fixed character increment places the glyphs from the first one's
// position by the increment, whatever their own positions say; reversed,
// they run leftward.
TEST_F(PlaneTextTest, FixedIncrementRunsBothWays) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    Preset();
    const LONG step[] = {reversed ? -40 : 40, reversed ? -40 : 40, 0};
    const POINTL start = {reversed ? 400 : 60, 100};
    STROBJ* expected = String(u"ABC", start, step);
    const std::vector<bool> ink = EngineText(expected, nullptr);
    STROBJ* fixed = String(u"ABC", start);
    ASSERT_NE(fixed->pgp, nullptr);
    fixed->ulCharInc = 40;
    if (reversed) fixed->flAccel |= SO_REVERSED;
    fixed->pgp[1].ptl = {5, 5};  // ignored
    fixed->pgp[2].ptl = {-300, 40};
    fixed->rclBkGround = {0, 40, kAreaWidth, 130};
    ASSERT_TRUE(Text(fixed, nullptr, 0));
    ExpectText(ink);
  }
}

// A string whose background reaches two thousand million pixels left of the
// page: only its part on the page gets a mask, and its last glyph, on the
// page, is drawn. A string wholly off the page draws nothing and succeeds.
TEST_F(PlaneTextTest, AStringFarOffThePageCostsOnlyItsVisiblePart) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  const LONG dx[] = {2000000000 + 100, 40};
  STROBJ* wide = String(u"xH", {-2000000000, 100}, dx);
  ASSERT_LT(wide->rclBkGround.left, -1999999000);
  const std::vector<bool> ink = EngineText(wide, nullptr);
  ASSERT_GT(Count(ink), 100u);
  ASSERT_TRUE(Text(wide, nullptr, 0));
  ExpectText(ink);

  Preset();
  STROBJ* off = String(u"far away", {2000000000, 2000000000});
  EXPECT_TRUE(Text(off, nullptr, 0));
  ExpectUntouched();
}

// Black text with the overprint option adds black over the colours below;
// any other colour knocks them out (here: a red's magenta and yellow under
// the glyphs, no cyan).
TEST_F(PlaneTextTest, BlackTextOverprintsOnlyWithTheOption) {
  Open(true);
  ASSERT_FALSE(HasFatalFailure());
  STROBJ* string = String(u"Over", {40, 100});
  const std::vector<bool> ink = EngineText(string, nullptr);
  ASSERT_TRUE(Text(string, nullptr, 0));
  ExpectText(ink, true);

  Preset();
  ASSERT_TRUE(Text(string, nullptr, 0x0000FF));
  size_t magenta = 0;
  for (LONG y = 0; y < kAreaHeight; ++y)
    for (LONG x = 0; x < kAreaWidth; ++x) {
      if (!ink[size_t(y) * kAreaWidth + x]) {
        ASSERT_EQ(Ink(kPlaneMagenta, x, y), Preset(kPlaneMagenta, x, y));
        continue;
      }
      ASSERT_EQ(Ink(kPlaneCyan, x, y), 0) << x << "," << y;
      ASSERT_EQ(Ink(kPlaneBlack, x, y), 0) << x << "," << y;
      magenta += Ink(kPlaneMagenta, x, y);
    }
  EXPECT_GT(magenta, Count(ink) / 2);
}

// In AND mode the text adds its ink over what is there, and only where
// the glyphs are: the rest of the text's rectangle keeps its planes.
TEST_F(PlaneTextTest, AndModeAddsTheGlyphsOnly) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  pdev_->JobFlags |= kJobAndMode;
  STROBJ* string = String(u"And", {40, 100});
  const std::vector<bool> ink = EngineText(string, nullptr);
  ASSERT_TRUE(Text(string, nullptr, 0));
  ExpectText(ink, true);
  pdev_->JobFlags &= ~kJobAndMode;
}

// The opaque rectangle is drawn first with the background brush, the text
// over it; underlines and strike-outs handed over as extra rectangles are
// drawn solid in the text's brush. When the mask cannot be made nothing is
// drawn, the opaque rectangle neither.
TEST_F(PlaneTextTest, OpaqueRectangleBelowTheTextExtraRectanglesAndFailures) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  STROBJ* string = String(u"Boxed", {40, 100});
  RECTL opaque = {20, 40, 320, 130};
  RECTL extra[] = {{40, 110, 200, 114}, {0, 0, 0, 0}};
  BRUSHOBJ* cyan = platform::CreateSolidBrushObj(0xFFFF00);
  PlatformFailAllocation(1);
  EXPECT_FALSE(Text(string, nullptr, 0, &opaque, cyan));
  PlatformFailAllocation(0);
  ExpectUntouched();

  const std::vector<bool> glyphs = EngineText(string, nullptr);
  const std::vector<bool> ink = EngineText(string, nullptr, extra);
  ASSERT_GT(Count(ink), Count(glyphs));
  ASSERT_TRUE(Text(string, nullptr, 0, &opaque, cyan, extra));
  size_t cyanInk = 0, cyanArea = 0;
  for (LONG y = 0; y < kAreaHeight; ++y)
    for (LONG x = 0; x < kAreaWidth; ++x) {
      const bool inside = x >= opaque.left && x < opaque.right && y >= opaque.top && y < opaque.bottom;
      if (ink[size_t(y) * kAreaWidth + x]) {
        ASSERT_EQ(Ink(kPlaneBlack, x, y), 1) << x << "," << y;
        // The glyphs knock the cyan out; a solid black rectangle leaves it
        // to the page output, which removes colour under black.
        if (glyphs[size_t(y) * kAreaWidth + x]) {
          ASSERT_EQ(Ink(kPlaneCyan, x, y), 0) << x << "," << y;
        }
      } else if (inside) {
        ASSERT_EQ(Ink(kPlaneBlack, x, y), 0) << x << "," << y;
        ++cyanArea;
        cyanInk += Ink(kPlaneCyan, x, y);
      } else {
        ASSERT_EQ(Ink(kPlaneBlack, x, y), Preset(kPlaneBlack, x, y)) << x << "," << y;
      }
    }
  EXPECT_GT(cyanInk, cyanArea / 2);
  platform::DeleteBrushObj(cyan);
}

// On a surface that is not the device surface the PlaneMode hook draws
// nothing and succeeds.
TEST_F(PlaneTextTest, OtherSurfacesAreLeftAlone) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  HBITMAP handle = EngCreateBitmap(SIZEL{64, 64}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(handle));
  ASSERT_NE(so, nullptr);
  so->dhpdev = H(pdev_);
  STROBJ* string = String(u"x", {10, 40});
  BRUSHOBJ* black = platform::CreateSolidBrushObj(0);
  POINTL origin = {0, 0};
  EXPECT_TRUE(DrvTextOut(so, string, font_, nullptr, nullptr, nullptr, black, nullptr, &origin, 0x0D0D));
  const std::vector<BYTE> zero(so->cjBits, 0);
  EXPECT_EQ(memcmp(so->pvBits, zero.data(), so->cjBits), 0);
  platform::DeleteBrushObj(black);
  EngUnlockSurface(so);
  EngDeleteSurface(reinterpret_cast<HSURF>(handle));
}

}  // namespace
