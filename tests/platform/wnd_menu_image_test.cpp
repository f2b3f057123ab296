// Pop-up menus, dragging the thumbs of scroll bars and trackbars, bitmaps
// from resources and palettes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fresh_machine.h"
#include "platform/dc_draw.h"
#include "platform/dc_surface.h"
#include "platform/module.h"
#include "platform/wnd_common_dialogs.h"
#include "platform/wnd_controls.h"
#include "platform/wnd_image.h"
#include "platform/wnd_menu.h"
#include "platform/wnd_window.h"

namespace {

// Checks menu tracking, thumb drags and picture loading by their visible results. For menus and
// thumbs, the owner window's procedure turns notifications into strings and appends them to a list
// that the fixture lends it through this global pointer; the tests then compare the order. A menu
// choice has to be queued before tracking starts, since no user is there to make it. The picture
// tests share none of this: they copy a resource file into a fresh machine and load it as a
// library.
std::vector<std::string>* g_seen = nullptr;

// Records first, then hands every message on to DefWindowProcW, so recording does not change the
// window's behaviour. While g_seen is null nothing is recorded.
LRESULT CALLBACK Owner(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_seen) {
    auto add = [&](const std::string& s) { g_seen->push_back(s); };
    switch (msg) {
      case WM_ENTERMENULOOP: add("ENTERMENULOOP " + std::to_string(wParam)); break;
      case WM_INITMENUPOPUP: add("INITMENUPOPUP"); break;
      case WM_MENUSELECT: add("MENUSELECT " + std::to_string(LOWORD(wParam)) + "," + std::to_string(HIWORD(wParam))); break;
      case WM_UNINITMENUPOPUP: add("UNINITMENUPOPUP"); break;
      case WM_EXITMENULOOP: add("EXITMENULOOP " + std::to_string(wParam)); break;
      case WM_COMMAND: add("COMMAND " + std::to_string(LOWORD(wParam)) + "," + std::to_string(HIWORD(wParam))); break;
      case WM_HSCROLL:
        // The position is a signed 16-bit value in the high word; without the cast a negative one
        // would print as a large positive number.
        add("HSCROLL " + std::to_string(LOWORD(wParam)) + "," + std::to_string(static_cast<SHORT>(HIWORD(wParam))));
        break;
      default: break;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class MenuAndThumbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Owner;
    wc.lpszClassName = u"ZdTestMenuOwner";
    // If an earlier test in the same process registered the class, this call fails; the result
    // goes unchecked because the first registration still serves the window creation below.
    RegisterClassW(&wc);  // kept for the process
    owner_ = CreateWindowExW(0, u"ZdTestMenuOwner", u"owner", WS_OVERLAPPED | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    // Queued answers and recorded calls outlive a single test, so both are emptied here to keep
    // leftovers out of this one.
    PlatformClearAnswers();
    PlatformClearRecordedCalls();
    // Set last, so that the messages of the window's own creation stay out of the list.
    g_seen = &seen_;
  }
  void TearDown() override {
    // Cleared before the window goes: destruction and the pump can still reach Owner, and seen_
    // dies with the fixture.
    g_seen = nullptr;
    DestroyWindow(owner_);
    PlatformPumpMessages();
  }
  // Asks for the size with a null buffer, then fetches the text. Building the string from the
  // pointer stops at the terminator, so the padding is not part of the result.
  std::u16string Recorded() {
    std::vector<WCHAR> buf(PlatformGetRecordedCalls(nullptr, 0));
    PlatformGetRecordedCalls(buf.data(), static_cast<DWORD>(buf.size()));
    return std::u16string(buf.data());
  }
  // Builds four entries: 60 plain, 61 checked, a separator with id 0 and 20 grayed. The tests
  // depend on these ids and states, and the caller has to destroy the menu.
  HMENU GridMenu() {
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, 60, u"1-UP");
    AppendMenuW(m, MF_STRING | MF_CHECKED, 61, u"2-UP");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_STRING | MF_GRAYED, 20, u"Border");
    return m;
  }
  // A press at one client point of ctl, a move to another, the release.
  void Drag(HWND ctl, int x0, int x1, int y) {
    POINT a{x0, y}, b{x1, y};
    // The mouse calls get screen coordinates, while the tests think in the control's client
    // pixels.
    ClientToScreen(ctl, &a);
    ClientToScreen(ctl, &b);
    PlatformMouseMove(a.x, a.y);
    PlatformMouseButton(a.x, a.y, FALSE, TRUE);
    // The halfway stop produces a tracking step that differs from the final one: a drag from 30 to
    // 100 pauses at 65.
    PlatformMouseMove((a.x + b.x) / 2, b.y);
    PlatformMouseMove(b.x, b.y);
    PlatformMouseButton(b.x, b.y, FALSE, FALSE);
    PlatformPumpMessages();
  }
  HWND owner_ = nullptr;
  std::vector<std::string> seen_;
};

TEST_F(MenuAndThumbTest, TrackPopupMenuSendsTheMenuLoopAndPostsTheChosenCommand) {
  HMENU m = GridMenu();
  EXPECT_EQ(GetMenuItemCount(m), 4);
  EXPECT_EQ(GetMenuItemID(m, 2), 0u);  // the separator
  EXPECT_EQ(GetMenuState(m, 61, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  // The return value is the state before the change, so unchecking 61 reports MF_CHECKED; an id
  // that the menu lacks gives -1.
  EXPECT_EQ(CheckMenuItem(m, 61, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(m, 99, MF_CHECKED), static_cast<DWORD>(-1));

  PlatformQueueAnswer(PLATFORM_ANSWER_MENU, 60, nullptr);
  ASSERT_TRUE(TrackPopupMenu(m, TPM_LEFTALIGN, 40, 50, 0, owner_, nullptr));
  // The command is posted: it is not there before the queue is read.
  std::vector<std::string> during = seen_;
  PlatformPumpMessages();
  // The second MENUSELECT, with flags 0xFFFF and no item, is the notice that the menu has closed.
  // The 1 in the loop messages marks a pop-up tracked by TrackPopupMenu rather than a menu bar.
  EXPECT_EQ(during, (std::vector<std::string>{"ENTERMENULOOP 1", "INITMENUPOPUP", "MENUSELECT 60,0",
                                              "MENUSELECT 0,65535", "UNINITMENUPOPUP", "EXITMENULOOP 1"}));
  EXPECT_EQ(seen_.back(), "COMMAND 60,0");
  // In the recorded text the separator shows as "-" and the grayed item carries a "~"; the chosen
  // id follows the arrow.
  EXPECT_EQ(Recorded(), u"TrackPopupMenu 40,50|1-UP,2-UP,-,Border~ -> 60");
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(m));
}

// Without TPM_RETURNCMD the result only says that tracking ran, so it is TRUE even when nothing
// was chosen; with the flag it is the chosen id, or 0 after a dismissal. A WM_COMMAND is expected
// in none of these cases.
TEST_F(MenuAndThumbTest, DismissedGrayedAndReturnedChoices) {
  HMENU m = GridMenu();
  struct Case {
    LONG_PTR answer;  // -1: none queued
    UINT flags;
    BOOL result;
    bool command;
  } cases[] = {
      {-1, 0, TRUE, false},             // nothing chosen: dismissed
      {20, 0, TRUE, false},             // the grayed item cannot be chosen
      {99, 0, TRUE, false},             // an id the menu lacks
      {61, TPM_RETURNCMD, 61, false},   // returned, not posted
      {-1, TPM_RETURNCMD, 0, false},    // dismissed with TPM_RETURNCMD
      {61, TPM_NONOTIFY, TRUE, false},  // chosen, no notification
  };
  for (const Case& c : cases) {
    seen_.clear();
    if (c.answer >= 0) PlatformQueueAnswer(PLATFORM_ANSWER_MENU, c.answer, nullptr);
    EXPECT_EQ(TrackPopupMenu(m, c.flags, 0, 0, 0, owner_, nullptr), c.result) << c.answer;
    PlatformPumpMessages();
    bool command = false;
    // Searching backwards from position 0 makes rfind a test for the prefix.
    for (const auto& s : seen_) command = command || s.rfind("COMMAND", 0) == 0;
    EXPECT_EQ(command, c.command) << c.answer;
  }
  // Tracking fails without an owner window, and below with a menu that has been destroyed.
  EXPECT_FALSE(TrackPopupMenu(m, 0, 0, 0, 0, nullptr, nullptr));
  DestroyMenu(m);
  EXPECT_FALSE(TrackPopupMenu(m, 0, 0, 0, 0, owner_, nullptr));
}

TEST_F(MenuAndThumbTest, DraggingAScrollBarThumbTracksItToTheRelease) {
  HWND bar = CreateWindowExW(0, u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 200, 20, owner_,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(5)), nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
  // Arrows of 20 pixels, the thumb at 20..40; pressed 10 pixels into it and
  // moved by 70 pixels of the 140 that the thumb can travel.
  Drag(bar, 30, 100, 10);
  ASSERT_GE(seen_.size(), 3u);
  // The halfway point is 35 pixels from the press: 35 of 140 over a range of 100 gives 25. The
  // full 70 pixels give 50.
  EXPECT_EQ(seen_.front(), "HSCROLL 5,25");  // SB_THUMBTRACK on the way
  // Counted from the end, because the last three messages are fixed while the number of tracking
  // steps before them is not checked.
  EXPECT_EQ(seen_[seen_.size() - 3], "HSCROLL 5,50");
  EXPECT_EQ(seen_[seen_.size() - 2], "HSCROLL 4,50");  // SB_THUMBPOSITION
  EXPECT_EQ(seen_.back(), "HSCROLL 8,0");              // SB_ENDSCROLL
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);             // the owner moves the bar
  // A finished drag must give the mouse capture back, or later input would keep going to the bar.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MenuAndThumbTest, DraggingATrackbarThumbMovesItsPosition) {
  HWND tb = CreateWindowExW(0, u"msctls_trackbar32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 116, 30, owner_,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(6)), nullptr, nullptr);
  ASSERT_NE(tb, nullptr);
  // Ten positions over 100 pixels make 10 pixels each, so the 50-pixel drag below adds 5 to
  // position 2.
  SendMessageW(tb, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
  SendMessageW(tb, TBM_SETPOS, FALSE, 2);
  // The channel runs from 8 to 108: position 2 at x 28, position 7 at 78.
  Drag(tb, 28, 78, 15);
  // Unlike the scroll bar above, the trackbar moves its own position without help from the owner.
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 7);
  ASSERT_GE(seen_.size(), 3u);
  EXPECT_EQ(seen_[seen_.size() - 3], "HSCROLL 5,7");  // TB_THUMBTRACK
  EXPECT_EQ(seen_[seen_.size() - 2], "HSCROLL 4,7");  // TB_THUMBPOSITION
  EXPECT_EQ(seen_.back(), "HSCROLL 8,0");             // TB_ENDTRACK
  // A press off the thumb pages and does not drag.
  seen_.clear();
  // The thumb now stands at 78, so a press at 12 is to its left and pages down to 0; the moves to
  // 36 and 60 must not pull it along.
  Drag(tb, 12, 60, 15);
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 0);
  EXPECT_EQ(seen_.front(), "HSCROLL 2,0");  // TB_PAGEUP
}

class PictureTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    // The base class sets up the machine first, since the library is copied into it.
    FreshMachine::SetUp();
    std::string target = Linux(kLibrary);
    // copy_file does not create missing directories, so the parent has to exist beforehand.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(std::string(ZD_BIN_DIR) + "/wnd_pictures.rsrc", target);
    library_ = LoadLibraryW(kLibrary);
    ASSERT_NE(library_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the handle may still be null. The library is
    // released before the base class takes the machine down.
    if (library_) FreeLibrary(library_);
    FreshMachine::TearDown();
  }
  static constexpr const char16_t* kLibrary = u"C:\\Windows\\System32\\PICTURES.DLL";
  HMODULE library_ = nullptr;
};

TEST_F(PictureTest, LoadBitmapDrawsTheDibAndRefusesDamagedOnes) {
  HBITMAP bm = LoadBitmapW(library_, MAKEINTRESOURCEW(10));
  ASSERT_NE(bm, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  // Rows bottom-up: the second row of the resource is the top one.
  const COLORREF top[4] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 0, 0), RGB(255, 0, 0)};
  const COLORREF bottom[4] = {RGB(255, 0, 0), RGB(255, 0, 255), RGB(255, 255, 255), RGB(0, 0, 0)};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(GetPixel(dc, x, 0), top[x]) << x;
    EXPECT_EQ(GetPixel(dc, x, 1), bottom[x]) << x;
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(bm));

  for (int id : {11, 12}) {
    // Resetting the error proves that the code checked below comes from this load. Ids 11 and 12
    // exist but hold bad data; 13 is missing altogether and reports a different error.
    SetLastError(0);
    EXPECT_EQ(LoadBitmapW(library_, MAKEINTRESOURCEW(id)), nullptr) << id;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << id;
  }
  EXPECT_EQ(LoadBitmapW(library_, MAKEINTRESOURCEW(13)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(PictureTest, SystemCursorsIconsAndPalettes) {
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  // System cursors are shared: a second load returns the same handle, not a copy.
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
  EXPECT_NE(LoadCursorW(nullptr, IDC_WAIT), arrow);
  EXPECT_EQ(LoadCursorW(library_, MAKEINTRESOURCEW(1)), nullptr);
  HICON app = LoadIconW(nullptr, IDI_APPLICATION);
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(DestroyIcon(app));  // shared: stays usable
  EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(0x1234)));

  // LOGPALETTE already contains one entry, so two more make room for three. The vector starts
  // zeroed, which leaves entry 1 black.
  std::vector<BYTE> block(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  lp->palPalEntry[0] = {1, 2, 3, 0};
  lp->palPalEntry[2] = {7, 8, 9, 0};
  HPALETTE pal = CreatePalette(lp);
  ASSERT_NE(pal, nullptr);
  PALETTEENTRY e[3]{};
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 3u);
  // Five entries are asked for from index 1, but only 1 and 2 exist. They land in e[0] and e[1],
  // so e[1] is palette entry 2 with red 7.
  EXPECT_EQ(GetPaletteEntries(pal, 1, 5, e), 2u);
  EXPECT_EQ(e[1].peRed, 7);
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE first = SelectPalette(dc, pal, FALSE);
  ASSERT_NE(first, nullptr);  // the default palette
  EXPECT_EQ(RealizePalette(dc), 0u);  // a true-colour screen maps nothing
  // Selecting returns the palette that was in place before; putting the first one back frees pal
  // for deletion.
  EXPECT_EQ(SelectPalette(dc, first, FALSE), pal);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(pal));
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 0u);
  lp->palVersion = 0x200;
  EXPECT_EQ(CreatePalette(lp), nullptr);
}

}  // namespace
