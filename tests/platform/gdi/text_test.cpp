// Fonts, string objects and the engine's text drawing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/engine.h"
#include "tests/platform/gdi/test_bitmaps.h"

using gditest::Bitmap;

namespace {

// Checks text drawing by comparing bitmaps, pixel by pixel, with the glyph images and positions
// the font and string objects report. The fixture gives each test a font of size 24 and two
// brushes; the positions that Inked reads must first be copied by KeepPositions. Other tests
// compare glyph pointers to show what is cached, and pass bad arguments to see them refused. The
// last test stands outside the fixture and makes its own fonts from a matched face, to follow
// linked faces and turned glyphs.
constexpr uint32_t kWhite = 0xFFFFFF, kInk = 0x000000, kBack = 0x00FFFF;

class GdiTextTest : public ::testing::Test {
 protected:
  // GoogleTest still runs TearDown after a skip or a failed assertion here, which is why the three
  // pointers start as null.
  void SetUp() override {
    if (platform::DefaultFontFile().empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
    font_ = platform::CreateFontObj(nullptr, 24);
    ASSERT_NE(font_, nullptr);
    fore_ = platform::CreateSolidBrushObj(kInk);
    back_ = platform::CreateSolidBrushObj(kBack);
  }
  void TearDown() override {
    platform::DeleteBrushObj(fore_);
    platform::DeleteBrushObj(back_);
    platform::DeleteFontObj(font_);
  }
  // Whether the glyph images of the string cover (x, y).
  bool Inked(STROBJ* str, LONG x, LONG y) {
    // The glyph count comes from str but the positions from pos_, so KeepPositions must have run
    // on this string, or on one with the same glyphs, beforehand.
    for (ULONG i = 0; i < str->cGlyphs; ++i) {
      HGLYPH hg = pos_[i].hg;
      PVOID out = nullptr;
      if (FONTOBJ_cGetGlyphs(font_, FO_GLYPHBITS, 1, &hg, &out) != 1) return false;
      const GLYPHBITS* gb = static_cast<GLYPHDATA*>(out)->gdf.pgb;
      // ptlOrigin leads from the glyph's position to the top left of its image. With position (4,
      // 24) and origin (1, -17), pixel (6, 10) becomes gx = 1, gy = 3.
      LONG gx = x - pos_[i].ptl.x - gb->ptlOrigin.x, gy = y - pos_[i].ptl.y - gb->ptlOrigin.y;
      if (gx < 0 || gy < 0 || gx >= gb->sizlBitmap.cx || gy >= gb->sizlBitmap.cy) continue;
      // Image rows are one bit a pixel, padded to whole bytes, high bit leftmost. A width of 13
      // takes 2 bytes, and gx = 10 tests mask 0x20 in the second.
      size_t rowBytes = (static_cast<size_t>(gb->sizlBitmap.cx) + 7) / 8;
      if (gb->aj[rowBytes * gy + gx / 8] & (0x80 >> (gx % 8))) return true;
    }
    return false;
  }
  void KeepPositions(STROBJ* str) { pos_.assign(str->pgp, str->pgp + str->cGlyphs); }

  FONTOBJ* font_ = nullptr;
  BRUSHOBJ* fore_ = nullptr;
  BRUSHOBJ* back_ = nullptr;
  std::vector<GLYPHPOS> pos_;
};

TEST_F(GdiTextTest, GlyphsLandAtTheirPositionsOverTheOpaqueRectangle) {
  const WCHAR text[] = u"Hg!";
  STROBJ* str = platform::CreateStrObj(font_, text, 3, POINTL{4, 24});
  ASSERT_NE(str, nullptr);
  ASSERT_NE(str->pgp, nullptr);
  KeepPositions(str);
  EXPECT_EQ(str->pgp[0].ptl.x, 4);
  EXPECT_GT(str->pgp[1].ptl.x, 4) << "advanced by the first glyph";
  EXPECT_TRUE(str->flAccel & SO_HORIZONTAL);
  Bitmap b(64, 36, BMF_24BPP);
  b.Fill(kWhite);
  // The string's own background rectangle serves both as the argument of the call and as the
  // expected area, so the test needs no font metrics of its own.
  RECTL opaque = str->rclBkGround;
  // The all-zero rectangle ends the list. The one before it covers x 4 to 29 and y 26 to 27, and
  // is expected in the foreground colour.
  RECTL extra[] = {{4, 26, 30, 28}, {0, 0, 0, 0}};
  ASSERT_TRUE(EngTextOut(b.so(), str, font_, nullptr, extra, &opaque, fore_, back_, nullptr, R2_COPYPEN));
  int inked = 0;
  for (LONG y = 0; y < b.h(); ++y)
    for (LONG x = 0; x < b.w(); ++x) {
      bool inOpaque = x >= opaque.left && x < opaque.right && y >= opaque.top && y < opaque.bottom;
      bool inExtra = x >= 4 && x < 30 && y >= 26 && y < 28;
      // The later assignment wins: the background colour replaces white, and ink replaces both, so
      // glyphs and extra rectangles must lie on top of the opaque one.
      uint32_t want = kWhite;
      if (inOpaque) want = kBack;
      if (Inked(str, x, y) || inExtra) want = kInk;
      inked += Inked(str, x, y);
      ASSERT_EQ(b.Get(x, y), want) << x << "," << y;
    }
  // Without this the comparison would also pass if the glyph images were blank, since Inked would
  // then be false everywhere and nothing would be drawn.
  EXPECT_GT(inked, 40) << "the glyphs have ink";
  platform::DeleteStrObj(str);
}

// A string handed out in batches draws the same as one with its array, and
// the clip object cuts it.
TEST_F(GdiTextTest, BatchesAndClipping) {
  const WCHAR text[] = u"Wave";
  STROBJ* whole = platform::CreateStrObj(font_, text, 4, POINTL{2, 22});
  // The last argument limits a batch to one position, which the enumeration below relies on when
  // it expects c to be 1.
  STROBJ* batched = platform::CreateStrObj(font_, text, 4, POINTL{2, 22}, nullptr, 1);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(batched, nullptr);
  EXPECT_EQ(batched->pgp, nullptr) << "positions only through enumeration";
  KeepPositions(whole);
  STROBJ_vEnumStart(batched);
  ULONG c = 0, total = 0;
  PGLYPHPOS gp = nullptr;
  BOOL more;
  // The last batch arrives together with a FALSE return, so it has to be handled before more is
  // tested. Until c is added, total is the index in pos_ of the batch's first glyph.
  do {
    more = STROBJ_bEnum(batched, &c, &gp);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(gp->ptl.x, pos_[total].ptl.x);
    total += c;
  } while (more);
  EXPECT_EQ(total, 4u);

  Bitmap a(70, 30, BMF_8BPP), b(70, 30, BMF_8BPP);
  BRUSHOBJ* one = platform::CreateSolidBrushObj(1);
  ASSERT_TRUE(EngTextOut(a.so(), whole, font_, nullptr, nullptr, nullptr, one, nullptr, nullptr, R2_COPYPEN));
  // The loop above has already enumerated this string to its end, so equal pictures also need the
  // drawing to start the enumeration over.
  ASSERT_TRUE(EngTextOut(b.so(), batched, nullptr, nullptr, nullptr, nullptr, one, nullptr, nullptr, R2_COPYPEN))
      << "without a font object the glyph definitions of the positions are used";
  EXPECT_EQ(a.Picture(), b.Picture());

  // The right edge is exclusive: column 19 must match the unclipped drawing, and column 20 must
  // keep the bitmap's initial 0.
  RECTL left{0, 0, 20, 30};
  CLIPOBJ* clip = platform::CreateClipObj(&left, 1);
  Bitmap cut(70, 30, BMF_8BPP);
  ASSERT_TRUE(EngTextOut(cut.so(), whole, font_, clip, nullptr, nullptr, one, nullptr, nullptr, R2_COPYPEN));
  for (LONG y = 0; y < 30; ++y)
    for (LONG x = 0; x < 70; ++x) ASSERT_EQ(cut.Get(x, y), x < 20 ? a.Get(x, y) : 0u) << x << "," << y;
  platform::DeleteClipObj(clip);
  platform::DeleteBrushObj(one);
  platform::DeleteStrObj(whole);
  platform::DeleteStrObj(batched);
}

// A band replay makes a font object per text call and band: the face and
// its rendered glyphs stay for the next one.
TEST_F(GdiTextTest, FacesAndGlyphsOutliveTheirFontObjects) {
  // No other test here uses size 37, so no other font object of this file shares the face while
  // first is deleted.
  FONTOBJ* first = platform::CreateFontObj(nullptr, 37);
  ASSERT_NE(first, nullptr);
  STROBJ* str = platform::CreateStrObj(first, u"g", 1, POINTL{0, 0});
  ASSERT_NE(str, nullptr);
  // The handle is copied out because pgp belongs to the string, which is deleted next. Handles
  // belong to the face, so second can use it too.
  HGLYPH hg = str->pgp[0].hg;
  platform::DeleteStrObj(str);
  PVOID glyph = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(first, FO_GLYPHBITS, 1, &hg, &glyph), 1u);
  // Kept for its address alone: it is compared after first is gone, never dereferenced.
  PVOID face = first->pvProducer;
  platform::DeleteFontObj(first);
  FONTOBJ* second = platform::CreateFontObj(nullptr, 37);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->pvProducer, face) << "the face was made again";
  PVOID again = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(second, FO_GLYPHBITS, 1, &hg, &again), 1u);
  EXPECT_EQ(again, glyph) << "the glyph was rendered again";
  platform::DeleteFontObj(second);
}

TEST_F(GdiTextTest, GlyphsAreCachedPerFontAndSize) {
  FONTOBJ* again = platform::CreateFontObj(nullptr, 24);
  FONTOBJ* bigger = platform::CreateFontObj(nullptr, 48);
  std::vector<HGLYPH> hg(1);
  const WCHAR a[] = u"A";
  STROBJ* s = platform::CreateStrObj(font_, a, 1, POINTL{0, 0});
  // One handle serves all three fonts, as they come from the same file and differ at most in size.
  // Different results then come from the size.
  hg[0] = s->pgp[0].hg;
  PVOID g1 = nullptr, g2 = nullptr, g3 = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font_, FO_GLYPHBITS, 1, hg.data(), &g1), 1u);
  ASSERT_EQ(FONTOBJ_cGetGlyphs(again, FO_GLYPHBITS, 1, hg.data(), &g2), 1u);
  ASSERT_EQ(FONTOBJ_cGetGlyphs(bigger, FO_GLYPHBITS, 1, hg.data(), &g3), 1u);
  EXPECT_EQ(g1, g2) << "one cache for the file and size";
  EXPECT_NE(g1, g3);
  const GLYPHDATA* small = static_cast<GLYPHDATA*>(g1);
  const GLYPHDATA* large = static_cast<GLYPHDATA*>(g3);
  EXPECT_EQ(small->hg, hg[0]);
  EXPECT_GT(large->gdf.pgb->sizlBitmap.cy, small->gdf.pgb->sizlBitmap.cy);
  // y grows downward, so an image that starts above the base line has a negative origin.
  EXPECT_LT(small->gdf.pgb->ptlOrigin.y, 0) << "a capital stands above the base line";
  EXPECT_GT(small->fxD, 0);
  // Refused requests.
  PVOID out = nullptr;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font_, FO_PATHOBJ, 1, hg.data(), &out), 0u);
  // Two glyphs are asked for while hg holds one, so the refusal has to come before a second handle
  // is read.
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font_, FO_GLYPHBITS, 2, hg.data(), &out), 0u);
  HGLYPH bad = 0xFFFFFF;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font_, FO_GLYPHBITS, 1, &bad, &out), 0u);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(nullptr, FO_GLYPHBITS, 1, hg.data(), &out), 0u);
  EXPECT_EQ(platform::CreateFontObj("/nonexistent/font.ttf", 24), nullptr);
  EXPECT_EQ(platform::CreateFontObj(nullptr, 0), nullptr);
  platform::DeleteStrObj(s);
  platform::DeleteFontObj(again);
  platform::DeleteFontObj(bigger);
}

TEST_F(GdiTextTest, BadArgumentsGiveFalse) {
  const WCHAR text[] = u"x";
  STROBJ* s = platform::CreateStrObj(font_, text, 1, POINTL{2, 10});
  Bitmap b(16, 16, BMF_24BPP);
  RECTL opaque{0, 0, 8, 8}, inverted{8, 8, 0, 0};
  // Each call spoils one thing: no string, no foreground brush, an opaque rectangle without a
  // background brush, a rectangle with its edges swapped, no surface.
  EXPECT_FALSE(EngTextOut(b.so(), nullptr, font_, nullptr, nullptr, nullptr, fore_, nullptr, nullptr, R2_COPYPEN));
  EXPECT_FALSE(EngTextOut(b.so(), s, font_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, R2_COPYPEN));
  EXPECT_FALSE(EngTextOut(b.so(), s, font_, nullptr, nullptr, &opaque, fore_, nullptr, nullptr, R2_COPYPEN));
  EXPECT_FALSE(EngTextOut(b.so(), s, font_, nullptr, nullptr, &inverted, fore_, back_, nullptr, R2_COPYPEN));
  EXPECT_FALSE(EngTextOut(nullptr, s, font_, nullptr, nullptr, nullptr, fore_, nullptr, nullptr, R2_COPYPEN));
  for (LONG y = 0; y < 16; ++y)
    for (LONG x = 0; x < 16; ++x) ASSERT_EQ(b.Get(x, y), 0u);
  ULONG c;
  PGLYPHPOS gp;
  // This STROBJ did not come from CreateStrObj. The expected DDI_ERROR is not zero, so a caller
  // that tests only for true or false would take it for more batches.
  STROBJ foreign{};
  EXPECT_EQ(STROBJ_bEnum(&foreign, &c, &gp), static_cast<BOOL>(DDI_ERROR));
  EXPECT_EQ(platform::CreateStrObj(nullptr, text, 1, POINTL{0, 0}), nullptr);
  platform::DeleteStrObj(s);
}

}  // namespace

namespace {

// A character the face lacks is drawn by the installed face that has it (a
// Japanese one inside a Liberation Serif string), later ones of that face
// through the same link; a character no face has gets the face's missing
// glyph. A turned font's glyph images are turned.
TEST(GdiFontLinks, CharactersTheFaceLacksComeFromALinkedFaceAndTurnedGlyphsTurn) {
  LOGFONTW lf{};
  const std::u16string name = u"Liberation Serif";
  // The name is copied without a terminator; the zeroed LOGFONTW supplies it.
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  const platform::fonts::Face serif = platform::fonts::MatchLogFont(lf);
  ASSERT_FALSE(serif.file.empty());
  FONTOBJ* font = platform::CreateFontObj(serif, 48);
  ASSERT_NE(font, nullptr);
  const WCHAR text[] = u"A\u65E5\u672C\U0010FFFD";
  // The length counts UTF-16 units, not characters: U+10FFFD is a surrogate pair, so 5 units give
  // the 4 glyphs checked below.
  STROBJ* str = platform::CreateStrObj(font, text, 5, POINTL{0, 48});
  ASSERT_NE(str, nullptr);
  ASSERT_EQ(str->cGlyphs, 4u);
  const GLYPHPOS* pos = str->pgp;
  // The high half of a handle is the number of the link, 0 for the face itself, and the low half
  // is the glyph within that face.
  EXPECT_LT(pos[0].hg, 0x10000u) << "the face's own glyph";
  EXPECT_EQ(pos[1].hg >> 16, 1u) << "the first linked face";
  EXPECT_EQ(pos[2].hg >> 16, 1u) << "the same link again";
  EXPECT_EQ(pos[3].hg, 0u) << "no face has it: the missing glyph";
  PVOID out = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, const_cast<HGLYPH*>(&pos[1].hg), &out), 1u);
  const GLYPHDATA* ideograph = static_cast<GLYPHDATA*>(out);
  EXPECT_GT(ideograph->gdf.pgb->sizlBitmap.cx, 24) << "an ideograph drawn";
  // pos points into the string's own array, so this must come before the string is deleted. At
  // size 48 a full-width advance is near 48, and 40 leaves room for rounding.
  EXPECT_GT(pos[2].ptl.x - pos[1].ptl.x, 40) << "advanced by the linked face's full width";
  platform::DeleteStrObj(str);
  // 'l' stands tall; turned a quarter it lies flat.
  FONTOBJ* turned = platform::CreateFontObj(serif, 48, 900);
  ASSERT_NE(turned, nullptr);
  // The string is made with the level font, and its handle is then used with both, since a handle
  // names the glyph and not its angle.
  STROBJ* l = platform::CreateStrObj(font, u"l", 1, POINTL{0, 0});
  HGLYPH hg = l->pgp[0].hg;
  PVOID level = nullptr, quarter = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, &level), 1u);
  ASSERT_EQ(FONTOBJ_cGetGlyphs(turned, FO_GLYPHBITS, 1, &hg, &quarter), 1u);
  const SIZEL a = static_cast<GLYPHDATA*>(level)->gdf.pgb->sizlBitmap;
  const SIZEL b = static_cast<GLYPHDATA*>(quarter)->gdf.pgb->sizlBitmap;
  // This makes the swap below telling: with a height over twice the width, an image that was not
  // turned could not pass.
  EXPECT_GT(a.cy, 2 * a.cx);
  EXPECT_EQ(b.cx, a.cy);
  EXPECT_EQ(b.cy, a.cx);
  EXPECT_LT(static_cast<GLYPHDATA*>(quarter)->gdf.pgb->ptlOrigin.x, 0) << "turned counter-clockwise: it lies left of its origin";
  platform::DeleteStrObj(l);
  platform::DeleteFontObj(turned);
  platform::DeleteFontObj(font);
}

}  // namespace
