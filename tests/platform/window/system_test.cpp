// System parameters, MulDiv, input method contexts, the palette answers of
// a screen without a palette, font enumeration and character placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_surface.h"
#include "platform/gdi/font_enum.h"
#include "platform/window/image.h"
#include "platform/window/system.h"
#include "platform/window/window.h"

namespace {

TEST(SystemParameters, IconTitleFontAndRefusedActions) {
  LOGFONTW lf{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0));
  // The height is negative because it measures the characters without internal leading; 8 points
  // at 96 dots per inch give 10.67, rounded to 11.
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Tahoma");
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof lf - 1, &lf, 0));  // a short buffer
  EXPECT_FALSE(SystemParametersInfoW(0x0029, sizeof lf, &lf, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The answer -1 stands both for a result that does not fit and for a zero divisor. The sign
// follows all three operands: 1 * 3 / -2 is -1.5 and rounds to -2.
TEST(SystemParameters, MulDivRoundsAndRefuses) {
  struct Case {
    int n, num, den, want;
  } cases[] = {
      {8, 96, 72, 11},             // 8 points at 96 dots per inch: 10.67
      {9, 96, 72, 12},             // 12 exactly
      {-8, 96, 72, -11},           // half away from zero on both sides
      {1, 3, 2, 2},                // 1.5
      {-1, 3, 2, -2},
      {1, 3, -2, -2},
      {0x40000000, 4, 2, -1},      // 2^31 does not fit
      {0x40000000, 4, 4, 0x40000000},  // the product is 64 bits wide
      {5, 7, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.want) << c.n << "*" << c.num << "/" << c.den;
}

// Each ImmAssociateContext call returns the context it replaces, so every answer shows the state
// the call before it left.
TEST(InputMethod, AssociateContextSwitchesAFieldsInputMethodOff) {
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  // Kept so that the field can be given its own context back further down.
  HIMC defaultContext = PlatformWindowInputContext(edit);
  EXPECT_NE(defaultContext, nullptr);
  EXPECT_EQ(ImmAssociateContext(edit, nullptr), defaultContext);
  EXPECT_EQ(PlatformWindowInputContext(edit), nullptr);
  EXPECT_EQ(ImmAssociateContext(edit, nullptr), nullptr);  // off already
  EXPECT_EQ(ImmAssociateContext(edit, defaultContext), nullptr);
  EXPECT_EQ(PlatformWindowInputContext(edit), defaultContext);
  DestroyWindow(edit);
  EXPECT_EQ(ImmAssociateContext(edit, nullptr), nullptr);
}

TEST(ScreenPalette, NoSystemEntriesAndEveryColourIsItsOwnNearest) {
  HDC dc = CreateCompatibleDC(nullptr);
  PALETTEENTRY e[4]{};
  // The return value is the number of entries, so 0 says that the screen has no palette and e is
  // not to be read.
  EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 4, e), 0u);
  EXPECT_EQ(GetNearestColor(dc, RGB(12, 34, 56)), RGB(12, 34, 56));
  DeleteDC(dc);
  EXPECT_EQ(GetNearestColor(nullptr, RGB(1, 2, 3)), CLR_INVALID);
}

// Collects what an enumeration reports. The vectors run in parallel: index i in each belongs to
// the same callback call, which is how a face is matched with its charset or script. scripts stays
// empty unless ex is set.
struct Reported {
  std::vector<std::u16string> faces, fullNames;
  std::vector<DWORD> types;
  std::vector<BYTE> charsets, pitchAndFamily;
  std::vector<std::u16string> scripts;  // EX records only
  bool ex = false;
  // Number of calls after which Collect stops the enumeration; 0 sets no limit.
  int stopAfter = 0;
};
int CALLBACK Collect(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM l) {
  auto* r = reinterpret_cast<Reported*>(l);
  // The LOGFONTW is the first member of the larger record the enumeration passes, so the same
  // pointer leads to the full name behind it.
  const auto* elf = reinterpret_cast<const ENUMLOGFONTEXW*>(lf);
  r->faces.push_back(lf->lfFaceName);
  r->fullNames.push_back(elf->elfFullName);
  r->types.push_back(type);
  r->charsets.push_back(lf->lfCharSet);
  r->pitchAndFamily.push_back(lf->lfPitchAndFamily);
  // The script name belongs to the EX record; the plain enumeration's record ends before it, so it
  // is read just when the test says the EX form was used.
  if (r->ex) r->scripts.push_back(elf->elfScript);
  EXPECT_GT(tm->tmHeight, 0);
  EXPECT_EQ(tm->tmCharSet, lf->lfCharSet);
  // A return of 0 ends the enumeration. With stopAfter 1 the first call makes the size 1 and
  // returns 0; with stopAfter 0 the result is 1 each time.
  return r->stopAfter && static_cast<int>(r->faces.size()) >= r->stopAfter ? 0 : 1;
}

// The fonts are those the project installs, with their real pitch, family
// and character sets; names of faces the machine lacks are not listed
// (they print through fontconfig's substitutes).
TEST(FontEnumeration, TheInstalledFamiliesWithTheirPitchFamilyAndCharsets) {
  HDC dc = CreateCompatibleDC(nullptr);
  Reported all;
  EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&all)), 1);
  for (DWORD t : all.types) EXPECT_EQ(t, static_cast<DWORD>(TRUETYPE_FONTTYPE));
  EXPECT_TRUE(std::is_sorted(all.faces.begin(), all.faces.end()));
  // adjacent_find compares neighbours, which is enough to find any duplicate because the list was
  // just checked to be sorted.
  EXPECT_EQ(std::adjacent_find(all.faces.begin(), all.faces.end()), all.faces.end()) << "one call per family";
  struct Want {
    const char16_t* face;
    BYTE pitchAndFamily, charset;
  };
  const Want wanted[] = {
      {u"Liberation Serif", VARIABLE_PITCH | FF_ROMAN, ANSI_CHARSET},
      {u"Liberation Sans", VARIABLE_PITCH | FF_SWISS, ANSI_CHARSET},
      {u"Liberation Mono", FIXED_PITCH | FF_MODERN, ANSI_CHARSET},
      {u"Carlito", VARIABLE_PITCH | FF_SWISS, ANSI_CHARSET},
      {u"Caladea", VARIABLE_PITCH | FF_ROMAN, ANSI_CHARSET},
      {u"DejaVu Sans", VARIABLE_PITCH | FF_SWISS, ANSI_CHARSET},
      {u"DejaVu Sans Mono", FIXED_PITCH | FF_MODERN, ANSI_CHARSET},
      {u"IPAexGothic", VARIABLE_PITCH | FF_SWISS, SHIFTJIS_CHARSET},
  };
  for (const Want& w : wanted) {
    auto at = std::find(all.faces.begin(), all.faces.end(), w.face);
    // Must be an ASSERT: for a missing face the index below would lie past the end of the parallel
    // vectors.
    ASSERT_NE(at, all.faces.end()) << platform::ToUtf8(w.face);
    size_t i = at - all.faces.begin();
    EXPECT_EQ(all.pitchAndFamily[i], w.pitchAndFamily) << platform::ToUtf8(w.face);
    EXPECT_EQ(all.charsets[i], w.charset) << platform::ToUtf8(w.face);
  }
  // One family by name, in any case: each of its styles, regular first,
  // full names by style.
  Reported serif;
  EnumFontFamiliesW(dc, u"liberation serif", Collect, reinterpret_cast<LPARAM>(&serif));
  EXPECT_EQ(serif.fullNames, (std::vector<std::u16string>{u"Liberation Serif", u"Liberation Serif Bold",
                                                          u"Liberation Serif Italic", u"Liberation Serif Bold Italic"}));
  for (const auto& f : serif.faces) EXPECT_EQ(f, u"Liberation Serif");
  // A callback's 0 stops and is the answer; a name not installed reports nothing.
  Reported first;
  first.stopAfter = 1;
  EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&first)), 0);
  EXPECT_EQ(first.faces.size(), 1u);
  Reported none;
  // With no callback run there is no callback result to pass on, and the answer is 1, the same as
  // for a completed enumeration.
  EXPECT_EQ(EnumFontFamiliesW(dc, u"Arial", Collect, reinterpret_cast<LPARAM>(&none)), 1);
  EXPECT_TRUE(none.faces.empty());
  // The EX form, DEFAULT_CHARSET: each family once in every set it covers.
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  Reported ex;
  ex.ex = true;
  EnumFontFamiliesExW(dc, &lf, Collect, reinterpret_cast<LPARAM>(&ex), 0);
  std::vector<std::u16string> families = ex.faces;
  // unique drops equal neighbours alone, so the comparison below also proves that a family's
  // character sets are reported in one run and that the families keep the order of the plain form.
  families.erase(std::unique(families.begin(), families.end()), families.end());
  EXPECT_EQ(families, all.faces);
  std::vector<std::u16string> gothic;
  for (size_t i = 0; i < ex.faces.size(); ++i)
    if (ex.faces[i] == u"IPAexGothic") gothic.push_back(ex.scripts[i]);
  // IPAexGothic is reported once for each set. Japanese has to come first, while Western may stand
  // anywhere in the list.
  EXPECT_EQ(gothic.front(), u"Japanese");
  EXPECT_NE(std::find(gothic.begin(), gothic.end(), u"Western"), gothic.end());
  // One set: the families that cover it; none covers the symbol set.
  lf.lfCharSet = SHIFTJIS_CHARSET;
  Reported japanese;
  EnumFontFamiliesExW(dc, &lf, Collect, reinterpret_cast<LPARAM>(&japanese), 0);
  EXPECT_EQ(japanese.faces, (std::vector<std::u16string>{u"IPAexGothic"}));
  lf.lfCharSet = SYMBOL_CHARSET;
  Reported symbol;
  EnumFontFamiliesExW(dc, &lf, Collect, reinterpret_cast<LPARAM>(&symbol), 0);
  EXPECT_TRUE(symbol.faces.empty());
  DeleteDC(dc);
  // Collect must not run here, since it would write through the null LPARAM; the missing DC ends
  // the call with 0 before that.
  EXPECT_EQ(EnumFontFamiliesW(nullptr, nullptr, Collect, 0), 0);
}

// A 120 x 30 white memory DC with a 16-pixel font, for text.
struct TextCanvas {
  TextCanvas() {
    dc = CreateCompatibleDC(nullptr);
    // Made for the screen, not for dc: a fresh memory DC holds a monochrome bitmap, and one
    // compatible with it would be monochrome too.
    bm = CreateCompatibleBitmap(nullptr, 120, 30);
    oldBm = SelectObject(dc, bm);
    // A new bitmap starts black, and the default text colour is black as well, so without this the
    // text could not be seen.
    PatBlt(dc, 0, 0, 120, 30, WHITENESS);
    LOGFONTW lf{};
    lf.lfHeight = -16;
    font = CreateFontIndirectW(&lf);
    oldFont = SelectObject(dc, font);
  }
  // The original objects are selected back first, because a bitmap still selected into a DC is not
  // deleted.
  ~TextCanvas() {
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBm);
    DeleteObject(font);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  // Reads the canvas row by row into 120 * 30 = 3600 colours, so that two canvases can be compared
  // with ==.
  std::vector<COLORREF> Pixels() {
    std::vector<COLORREF> p;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 120; ++x) p.push_back(GetPixel(dc, x, y));
    return p;
  }
  HDC dc;
  HBITMAP bm;
  HFONT font;
  HGDIOBJ oldBm, oldFont;
};

// The two canvases are set up alike, so any difference in their pixels comes from drawing by
// glyphs instead of by text.
TEST(CharacterPlacement, GlyphsDrawAsTheTextAndTheRoomIsKept) {
  const char16_t text[] = u"Wave";
  TextCanvas byText, byGlyphs;
  WCHAR glyphs[64] = {};
  int dx[64] = {};
  GCP_RESULTSW r{};
  r.lStructSize = sizeof r;
  r.lpGlyphs = glyphs;
  r.lpDx = dx;
  r.nGlyphs = 64;
  // The result packs the width into the low word and the height into the high word; 0 means
  // failure.
  DWORD size = GetCharacterPlacementW(byGlyphs.dc, text, 4, 0, &r, 0);
  ASSERT_NE(size, 0u);
  EXPECT_EQ(r.nGlyphs, 4u);
  SIZE extent{};
  GetTextExtentPoint32W(byText.dc, text, 4, &extent);
  EXPECT_EQ(static_cast<LONG>(LOWORD(size)), extent.cx);
  EXPECT_EQ(dx[0] + dx[1] + dx[2] + dx[3], extent.cx);
  TextOutW(byText.dc, 2, 2, text, 4);
  // With ETO_GLYPH_INDEX the array is taken as glyph numbers, not characters. No spacing array is
  // passed, so the font's own advances apply, as they do for TextOutW.
  ExtTextOutW(byGlyphs.dc, 2, 2, ETO_GLYPH_INDEX, nullptr, glyphs, 4, nullptr);
  std::vector<COLORREF> drawn = byText.Pixels();
  EXPECT_EQ(byGlyphs.Pixels(), drawn);
  // Guards the comparison above, which two blank canvases would also pass.
  EXPECT_NE(std::count(drawn.begin(), drawn.end(), RGB(255, 255, 255)), 120 * 30);  // the text is there

  // Room for two glyphs: two are placed; with GCP_MAXEXTENT only what fits.
  r.nGlyphs = 2;
  size = GetCharacterPlacementW(byGlyphs.dc, text, 4, 0, &r, 0);
  GetTextExtentPoint32W(byText.dc, text, 2, &extent);
  EXPECT_EQ(r.nGlyphs, 2u);
  EXPECT_EQ(static_cast<LONG>(LOWORD(size)), extent.cx);
  // nGlyphs is the room on entry and the number placed on return. The call before left 2 in it, so
  // it is raised again; otherwise the room, not the width, could be what limits the next call.
  r.nGlyphs = 64;
  // extent.cx is now the width of "Wa", so exactly two of the four characters fit.
  GetCharacterPlacementW(byGlyphs.dc, text, 4, extent.cx, &r, GCP_MAXEXTENT);
  EXPECT_EQ(r.nMaxFit, 2);
  EXPECT_EQ(GetCharacterPlacementW(nullptr, text, 4, 0, &r, 0), 0u);
  r.lStructSize = 4;
  EXPECT_EQ(GetCharacterPlacementW(byGlyphs.dc, text, 4, 0, &r, 0), 0u);
}

}  // namespace
