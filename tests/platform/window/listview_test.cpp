// The list view's report view: columns, rows and their texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/window/controls.h"
#include "platform/window/listview.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"

namespace {

// Drives a report-style list view through its window messages and checks the replies. The first
// test covers columns, rows and cell texts, the second selection, mouse presses and scrolling. In
// the second, the parent's window procedure appends each WM_NOTIFY to a global list, which the
// test compares with the presses it sent. Columns and rows have to exist before texts, rectangles
// or selection can be asked for, and messages are pumped while rows are present so that painting
// runs too.
TEST(ListViewTest, ColumnsRowsAndTexts) {
  HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 120, nullptr, nullptr, nullptr,
                             nullptr);
  HWND lv = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 300, 120, top,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(7)), nullptr, nullptr);
  ASSERT_NE(lv, nullptr);
  WCHAR text[32] = {};
  LVCOLUMNW probe{LVCF_TEXT, 0, 0, text, 32, 0, 0, 0, 0, 0, 0};
  // No column exists yet, so even index 0 fails.
  EXPECT_FALSE(SendMessageW(lv, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&probe)));
  const char16_t* names[2] = {u"Setting", u"Now"};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW c{LVCF_TEXT | LVCF_WIDTH, 0, 120 + i, const_cast<LPWSTR>(names[i]), 0, i, 0, 0, 0, 0, 0};
    // Index 9 lies past the end, so the reply is the real position: 0, then 1.
    EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, 9, reinterpret_cast<LPARAM>(&c)), i);  // appended
  }
  probe.mask = LVCF_TEXT | LVCF_WIDTH;
  // The size counts the terminator: 4 holds all of "Now" but cuts "Setting" to "Set".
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
    // Also past the end: the rows land at 0 and 1, as the replies show.
    it.iItem = 5;
    it.pszText = const_cast<LPWSTR>(row ? u"Source" : u"Paper");
    EXPECT_EQ(SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), row);
  }
  LVITEMW sub{};
  sub.iSubItem = 1;
  sub.pszText = const_cast<LPWSTR>(u"A4");
  EXPECT_TRUE(SendMessageW(lv, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub)));
  // Only rows 0 and 1 exist; setting a text does not create a row.
  EXPECT_FALSE(SendMessageW(lv, LVM_SETITEMTEXTW, 5, reinterpret_cast<LPARAM>(&sub)));
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 2);
  LVITEMW get{};
  WCHAR cell[16];
  get.pszText = cell;
  get.cchTextMax = 16;
  get.iSubItem = 1;
  // The reply is the length without the terminator, 2 for "A4".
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


// Selection: the state messages, clicks on rows (Ctrl toggles on a list
// that takes several), the parent's NM_CLICK and NM_DBLCLK, and scrolling a
// row into view.
std::vector<std::pair<UINT, int>> g_notes;

LRESULT CALLBACK NoteParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* n = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
    // Codes and rows are kept in order of arrival, so the test can tell the first press from the
    // later ones.
    g_notes.emplace_back(n->hdr.code, n->iItem);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(ListViewTest, SelectionByStateAndByClicks) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = NoteParent;
  wc.lpszClassName = u"ZdTestListViewParent";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, u"ZdTestListViewParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 80, nullptr, nullptr,
                             nullptr, nullptr);
  // The whole sequence runs twice on a fresh list, first with several selected rows allowed, then
  // with one.
  for (DWORD style : {0u, static_cast<DWORD>(LVS_SINGLESEL)}) {
    SCOPED_TRACE(style);
    // Cleared before the list is created, so the count of three below covers this round alone.
    g_notes.clear();
    HWND lv = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, 0, 0, 200, 80, top,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(9)), nullptr, nullptr);
    LVCOLUMNW c{LVCF_TEXT | LVCF_WIDTH, 0, 150, const_cast<LPWSTR>(u"Name"), 0, 0, 0, 0, 0, 0, 0};
    SendMessageW(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&c));
    for (int row = 0; row < 8; ++row) {
      LVITEMW it{};
      it.mask = LVIF_TEXT | LVIF_PARAM;
      it.iItem = row;
      it.pszText = const_cast<LPWSTR>(u"Row");
      it.lParam = 100 + row;
      SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    }
    // The search begins after the given row, so -1 includes row 0 and 5 leaves out row 5 itself.
    // It answers -1 when nothing is found.
    auto next = [&](int after) {
      return static_cast<int>(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED));
    };
    EXPECT_EQ(next(-1), -1);
    LVITEMW on{};
    // stateMask names the bits to change and state gives their new values.
    on.state = on.stateMask = LVIS_SELECTED;
    SendMessageW(lv, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&on));
    SendMessageW(lv, LVM_SETITEMSTATE, 5, reinterpret_cast<LPARAM>(&on));
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), style ? 1 : 2) << "one row at most on a single list";
    // On the single list selecting row 5 dropped row 2, so the first hit is 5 instead of 2.
    EXPECT_EQ(next(-1), style ? 5 : 2);
    EXPECT_EQ(next(5), -1);
    LVITEMW get{};
    get.mask = LVIF_PARAM | LVIF_STATE;
    get.iItem = 5;
    get.stateMask = LVIS_SELECTED;
    ASSERT_TRUE(SendMessageW(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
    // Row 5 was inserted with 100 + 5.
    EXPECT_EQ(get.lParam, 105);
    EXPECT_EQ(get.state, static_cast<UINT>(LVIS_SELECTED));
    LVITEMW off{};
    off.stateMask = LVIS_SELECTED;
    // Row -1 means all rows; state is left 0 under the mask, which clears the selection.
    SendMessageW(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&off));
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 0);

    // Clicks: row 1, then Ctrl on row 3, then a double click on row 3.
    RECT r1{}, r3{};
    ASSERT_TRUE(SendMessageW(lv, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1)));
    ASSERT_TRUE(SendMessageW(lv, LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r3)));
    // The vertical middle of the row's own rectangle is used, so the press does not depend on
    // header or row height.
    SendMessageW(lv, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, (r1.top + r1.bottom) / 2));
    SendMessageW(lv, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(5, (r3.top + r3.bottom) / 2));
    // Ctrl adds row 3 to row 1 where several are allowed, so the first hit stays 1. On the single
    // list row 3 replaces row 1.
    EXPECT_EQ(next(-1), style ? 3 : 1);
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), style ? 1 : 2);
    // The focus follows the last press in both styles.
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 3);
    SendMessageW(lv, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, (r3.top + r3.bottom) / 2));
    // Two presses and one double click make three; the inserts and state changes before them sent
    // the parent no WM_NOTIFY.
    ASSERT_EQ(g_notes.size(), 3u);
    {
      EXPECT_EQ(g_notes[0], std::make_pair(static_cast<UINT>(NM_CLICK), 1));
      EXPECT_EQ(g_notes[2], std::make_pair(static_cast<UINT>(NM_DBLCLK), 3));
    }
    // Scrolled so that the last row shows: the rows move up.
    EXPECT_TRUE(SendMessageW(lv, LVM_ENSUREVISIBLE, 7, FALSE));
    EXPECT_GT(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0), 0);
    RECT r7{};
    SendMessageW(lv, LVM_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&r7));
    // 80 is the height of the control, so row 7 must end inside it.
    EXPECT_LE(r7.bottom, 80);
    SendMessageW(lv, LVM_ENSUREVISIBLE, 0, FALSE);
    EXPECT_EQ(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0), 0);
    PlatformPumpMessages();  // paints the selected rows
    // Removed before the next round puts its own list in the same place under the same parent.
    DestroyWindow(lv);
  }
  DestroyWindow(top);
}

}  // namespace
