// System parameters, MulDiv, input method contexts and the palette answers
// of a screen without a palette.
#include <gtest/gtest.h>

#include <string>

#include "platform/dc_surface.h"
#include "platform/wnd_image.h"
#include "platform/wnd_system.h"
#include "platform/wnd_window.h"

namespace {

// Exercises small system calls on their own, with no fixture and no state carried between the
// tests: a parameter query, scaled integer arithmetic, input contexts and colour lookups. Each
// test pairs accepted input with input that must be refused, such as a buffer one byte short, a
// zero divisor, a destroyed window or a null device context.
TEST(SystemParameters, IconTitleFontAndRefusedActions) {
  LOGFONTW lf{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0));
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Tahoma");
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof lf - 1, &lf, 0));  // a short buffer
  EXPECT_FALSE(SystemParametersInfoW(0x0029, sizeof lf, &lf, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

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

TEST(InputMethod, AssociateContextSwitchesAFieldsInputMethodOff) {
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  HIMC defaultContext = PlatformWindowInputContext(edit);
  EXPECT_NE(defaultContext, nullptr);
  // The call returns the context it replaces; it is kept so that it can be put back below.
  EXPECT_EQ(ImmAssociateContext(edit, nullptr), defaultContext);
  EXPECT_EQ(PlatformWindowInputContext(edit), nullptr);
  EXPECT_EQ(ImmAssociateContext(edit, nullptr), nullptr);  // off already
  // Null here means that no context was attached before, not that the call failed; the next line
  // shows that it took effect.
  EXPECT_EQ(ImmAssociateContext(edit, defaultContext), nullptr);
  EXPECT_EQ(PlatformWindowInputContext(edit), defaultContext);
  DestroyWindow(edit);
  EXPECT_EQ(ImmAssociateContext(edit, nullptr), nullptr);
}

TEST(ScreenPalette, NoSystemEntriesAndEveryColourIsItsOwnNearest) {
  HDC dc = CreateCompatibleDC(nullptr);
  PALETTEENTRY e[4]{};
  // No entries are copied although four were asked for, since a true-colour screen has no system
  // palette.
  EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 4, e), 0u);
  EXPECT_EQ(GetNearestColor(dc, RGB(12, 34, 56)), RGB(12, 34, 56));
  DeleteDC(dc);
  EXPECT_EQ(GetNearestColor(nullptr, RGB(1, 2, 3)), CLR_INVALID);
}

}  // namespace
