// The visual-style functions: visual styles are off, so no theme data is
// given and every drawing call refuses its handle, which sends a caller to
// its classic drawing.
#include <gtest/gtest.h>

#include "platform/system/module.h"
#include "platform/window/mouse_tracking.h"
#include "platform/window/visual_styles.h"

namespace {

TEST(VisualStylesTest, NoThemeDataAndEveryCallRefused) {
  SetLastError(0);
  EXPECT_EQ(OpenThemeData(nullptr, u"BUTTON"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_PROP_ID_UNSUPPORTED));
  EXPECT_FALSE(IsThemeActive());
  EXPECT_EQ(CloseThemeData(nullptr), S_OK);
  HTHEME bogus = reinterpret_cast<HTHEME>(0x1234);
  EXPECT_EQ(CloseThemeData(bogus), E_HANDLE);
  RECT r{0, 0, 10, 10}, content{1, 2, 3, 4};
  EXPECT_EQ(DrawThemeBackground(bogus, nullptr, 1, 1, &r, nullptr), E_HANDLE);
  EXPECT_EQ(GetThemeBackgroundContentRect(bogus, nullptr, 1, 1, &r, &content), E_HANDLE);
  EXPECT_EQ(content.left, 1);  // untouched
  EXPECT_EQ(DrawThemeText(bogus, nullptr, 1, 1, u"x", 1, 0, 0, &r), E_HANDLE);
  EXPECT_EQ(DrawThemeEdge(bogus, nullptr, 1, 1, &r, 0, 0, nullptr), E_HANDLE);
}

TEST(VisualStylesTest, TheThemeModuleExportsThem) {
  HMODULE theme = LoadLibraryW(u"UxTheme.dll");
  ASSERT_NE(theme, nullptr);
  for (const char* name : {"OpenThemeData", "CloseThemeData", "DrawThemeBackground", "GetThemeBackgroundContentRect",
                           "DrawThemeText", "DrawThemeEdge"})
    EXPECT_NE(GetProcAddress(theme, name), nullptr) << name;
  EXPECT_EQ(GetProcAddress(LoadLibraryW(u"user32.dll"), "TrackMouseEvent"),
            reinterpret_cast<FARPROC>(&TrackMouseEvent));
  FreeLibrary(theme);
}

}  // namespace
