// The list view's report view: columns, rows and their texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/wnd_listview.h"
#include "platform/wnd_paint.h"
#include "platform/wnd_window.h"

namespace {

// Drives a report-mode list view through window messages alone, from no columns to two columns and
// two rows and back to no rows. The order matters: columns are inserted first, then rows, then the
// text of row 0, column 1, and each later query reads what the earlier sends stored. Destroying
// the top window at the end takes the list, its child, with it.
TEST(ListViewTest, ColumnsRowsAndTexts) {
  HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 120, nullptr, nullptr, nullptr,
                             nullptr);
  HWND lv = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 300, 120, top,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(7)), nullptr, nullptr);
  ASSERT_NE(lv, nullptr);
  WCHAR text[32] = {};
  LVCOLUMNW probe{LVCF_TEXT, 0, 0, text, 32, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(SendMessageW(lv, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&probe)));
  const char16_t* names[2] = {u"Setting", u"Now"};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW c{LVCF_TEXT | LVCF_WIDTH, 0, 120 + i, const_cast<LPWSTR>(names[i]), 0, i, 0, 0, 0, 0, 0};
    // Index 9 lies past the end, so the column goes last and the reply is the index it really got:
    // 0, then 1.
    EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, 9, reinterpret_cast<LPARAM>(&c)), i);  // appended
  }
  probe.mask = LVCF_TEXT | LVCF_WIDTH;
  // The limit counts the terminator: 4 holds "Now" whole, while "Setting" comes back below as
  // "Set".
  probe.cchTextMax = 4;  // cut
  ASSERT_TRUE(SendMessageW(lv, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&probe)));
  EXPECT_EQ(std::u16string(text), u"Now");
  EXPECT_EQ(probe.cx, 121);
  probe.cchTextMax = 4;
  SendMessageW(lv, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&probe));
  EXPECT_EQ(std::u16string(text), u"Set");

  for (int row = 0; row < 2; ++row) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    // Row 5 is past the end as well, so the rows land at 0 and 1.
    it.iItem = 5;
    it.pszText = const_cast<LPWSTR>(row ? u"Source" : u"Paper");
    EXPECT_EQ(SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), row);
  }
  LVITEMW sub{};
  sub.iSubItem = 1;
  sub.pszText = const_cast<LPWSTR>(u"A4");
  EXPECT_TRUE(SendMessageW(lv, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub)));
  // The row travels in wParam; with two rows, row 5 is refused.
  EXPECT_FALSE(SendMessageW(lv, LVM_SETITEMTEXTW, 5, reinterpret_cast<LPARAM>(&sub)));
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 2);
  LVITEMW get{};
  WCHAR cell[16];
  get.pszText = cell;
  get.cchTextMax = 16;
  get.iSubItem = 1;
  // The reply is the copied length without the terminator, 2 for "A4".
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&get)), 2);
  EXPECT_EQ(std::u16string(cell), u"A4");
  get.iSubItem = 0;
  SendMessageW(lv, LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(std::u16string(cell), u"Source");
  PlatformPumpMessages();  // paints
  EXPECT_TRUE(SendMessageW(lv, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 0);
  DestroyWindow(top);
}

}  // namespace
