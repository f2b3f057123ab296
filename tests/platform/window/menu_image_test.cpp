// Pop-up menus, dragging the thumbs of scroll bars and trackbars, bitmaps
// from resources and palettes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fresh_machine.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_surface.h"
#include "platform/system/module.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/image.h"
#include "platform/window/menu.h"
#include "platform/window/paint.h"
#include "platform/window/propsheet.h"
#include "platform/window/window.h"

namespace {

std::vector<std::string>* g_seen = nullptr;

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
    RegisterClassW(&wc);  // kept for the process
    owner_ = CreateWindowExW(0, u"ZdTestMenuOwner", u"owner", WS_OVERLAPPED | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    PlatformClearAnswers();
    PlatformClearRecordedCalls();
    g_seen = &seen_;
  }
  void TearDown() override {
    g_seen = nullptr;
    DestroyWindow(owner_);
    PlatformPumpMessages();
  }
  std::u16string Recorded() {
    std::vector<WCHAR> buf(PlatformGetRecordedCalls(nullptr, 0));
    PlatformGetRecordedCalls(buf.data(), static_cast<DWORD>(buf.size()));
    return std::u16string(buf.data());
  }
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
    ClientToScreen(ctl, &a);
    ClientToScreen(ctl, &b);
    PlatformMouseMove(a.x, a.y);
    PlatformMouseButton(a.x, a.y, FALSE, TRUE);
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
  EXPECT_EQ(CheckMenuItem(m, 61, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(m, 99, MF_CHECKED), static_cast<DWORD>(-1));

  PlatformQueueAnswer(PLATFORM_ANSWER_MENU, 60, nullptr);
  ASSERT_TRUE(TrackPopupMenu(m, TPM_LEFTALIGN, 40, 50, 0, owner_, nullptr));
  // The command is posted: it is not there before the queue is read.
  std::vector<std::string> during = seen_;
  PlatformPumpMessages();
  EXPECT_EQ(during, (std::vector<std::string>{"ENTERMENULOOP 1", "INITMENUPOPUP", "MENUSELECT 60,0",
                                              "MENUSELECT 0,65535", "UNINITMENUPOPUP", "EXITMENULOOP 1"}));
  EXPECT_EQ(seen_.back(), "COMMAND 60,0");
  EXPECT_EQ(Recorded(), u"TrackPopupMenu 40,50|1-UP,2-UP,-,Border~ -> 60");
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(m));
}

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
    for (const auto& s : seen_) command = command || s.rfind("COMMAND", 0) == 0;
    EXPECT_EQ(command, c.command) << c.answer;
  }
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
  EXPECT_EQ(seen_.front(), "HSCROLL 5,25");  // SB_THUMBTRACK on the way
  EXPECT_EQ(seen_[seen_.size() - 3], "HSCROLL 5,50");
  EXPECT_EQ(seen_[seen_.size() - 2], "HSCROLL 4,50");  // SB_THUMBPOSITION
  EXPECT_EQ(seen_.back(), "HSCROLL 8,0");              // SB_ENDSCROLL
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);             // the owner moves the bar
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MenuAndThumbTest, DraggingATrackbarThumbMovesItsPosition) {
  HWND tb = CreateWindowExW(0, u"msctls_trackbar32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 116, 30, owner_,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(6)), nullptr, nullptr);
  ASSERT_NE(tb, nullptr);
  SendMessageW(tb, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
  SendMessageW(tb, TBM_SETPOS, FALSE, 2);
  // The channel runs from 8 to 108: position 2 at x 28, position 7 at 78.
  Drag(tb, 28, 78, 15);
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 7);
  ASSERT_GE(seen_.size(), 3u);
  EXPECT_EQ(seen_[seen_.size() - 3], "HSCROLL 5,7");  // TB_THUMBTRACK
  EXPECT_EQ(seen_[seen_.size() - 2], "HSCROLL 4,7");  // TB_THUMBPOSITION
  EXPECT_EQ(seen_.back(), "HSCROLL 8,0");             // TB_ENDTRACK
  // A press off the thumb pages and does not drag.
  seen_.clear();
  Drag(tb, 12, 60, 15);
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 0);
  EXPECT_EQ(seen_.front(), "HSCROLL 2,0");  // TB_PAGEUP
}

class PictureTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    std::string target = Linux(kLibrary);
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(std::string(ZD_BIN_DIR) + "/wnd_pictures.rsrc", target);
    library_ = LoadLibraryW(kLibrary);
    ASSERT_NE(library_, nullptr);
  }
  void TearDown() override {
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
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(bm));

  for (int id : {11, 12}) {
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
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
  EXPECT_NE(LoadCursorW(nullptr, IDC_WAIT), arrow);
  EXPECT_EQ(LoadCursorW(library_, MAKEINTRESOURCEW(1)), nullptr);
  HICON app = LoadIconW(nullptr, IDI_APPLICATION);
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(DestroyIcon(app));  // shared: stays usable
  EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(0x1234)));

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
  EXPECT_EQ(GetPaletteEntries(pal, 1, 5, e), 2u);
  EXPECT_EQ(e[1].peRed, 7);
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE first = SelectPalette(dc, pal, FALSE);
  ASSERT_NE(first, nullptr);  // the default palette
  EXPECT_EQ(RealizePalette(dc), 0u);  // a true-colour screen maps nothing
  EXPECT_EQ(SelectPalette(dc, first, FALSE), pal);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(pal));
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 0u);
  lp->palVersion = 0x200;
  EXPECT_EQ(CreatePalette(lp), nullptr);
}

// A memory DC of w x h filled with grey, to draw icons on.
struct Canvas {
  Canvas(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bm = CreateCompatibleBitmap(nullptr, w, h);
    old = SelectObject(dc, bm);
    RECT r{0, 0, w, h};
    HBRUSH grey = CreateSolidBrush(RGB(100, 100, 100));
    FillRect(dc, &r, grey);
    DeleteObject(grey);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
};

TEST_F(PictureTest, IconsFromTheModuleAreChosenByTheirSizeAndDrawnThroughTheirMask) {
  constexpr COLORREF kGrey = RGB(100, 100, 100);
  // 4 x 2: the four-bit image, drawn through its mask.
  auto small = static_cast<HICON>(LoadImageW(library_, MAKEINTRESOURCEW(20), IMAGE_ICON, 4, 2, 0));
  ASSERT_NE(small, nullptr);
  {
    Canvas c(4, 2);
    EXPECT_TRUE(DrawIconEx(c.dc, 0, 0, small, 0, 0, 0, nullptr, DI_NORMAL));
    const COLORREF top[4] = {RGB(255, 0, 0), RGB(0, 255, 0), kGrey, RGB(155, 155, 155)};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(c.dc, x, 0), top[x]) << x;
    EXPECT_EQ(GetPixel(c.dc, 0, 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(c.dc, 3, 1), RGB(255, 0, 0));
    // The mask alone: black where the icon is opaque.
    Canvas m(4, 2);
    EXPECT_TRUE(DrawIconEx(m.dc, 0, 0, small, 0, 0, 0, nullptr, DI_MASK));
    EXPECT_EQ(GetPixel(m.dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(m.dc, 2, 0), kGrey);
  }
  // Not shared: freed by DestroyIcon, then unknown.
  EXPECT_TRUE(DestroyIcon(small));
  EXPECT_FALSE(DestroyIcon(small));
  {
    Canvas c(4, 2);
    EXPECT_FALSE(DrawIconEx(c.dc, 0, 0, small, 0, 0, 0, nullptr, DI_NORMAL));
  }

  // LoadIconW: the image nearest to 32 x 32 (the 8 x 8 one), shared.
  HICON big = LoadIconW(library_, MAKEINTRESOURCEW(20));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(LoadIconW(library_, MAKEINTRESOURCEW(20)), big);
  EXPECT_TRUE(DestroyIcon(big));  // shared: stays
  {
    Canvas c(32, 32);
    EXPECT_TRUE(DrawIcon(c.dc, 0, 0, big));  // scaled 4 times
    EXPECT_EQ(GetPixel(c.dc, 15, 31), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(c.dc, 16, 31), kGrey);         // alpha 0
    EXPECT_EQ(GetPixel(c.dc, 16, 0), RGB(50, 50, 178));  // alpha 128 over grey
  }
  // The system icons have no picture.
  {
    Canvas c(4, 4);
    EXPECT_TRUE(DrawIcon(c.dc, 0, 0, LoadIconW(nullptr, IDI_WARNING)));
    EXPECT_EQ(GetPixel(c.dc, 1, 1), kGrey);
  }

  // Damaged groups and images, and a missing group.
  for (int id : {23, 24, 26}) {
    SetLastError(0);
    EXPECT_EQ(LoadImageW(library_, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE), nullptr) << id;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << id;
  }
  EXPECT_EQ(LoadIconW(library_, MAKEINTRESOURCEW(99)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // A bitmap through LoadImageW is LoadBitmapW's.
  auto bm = static_cast<HBITMAP>(LoadImageW(library_, MAKEINTRESOURCEW(10), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(bm, nullptr);
  DeleteObject(bm);

  // Shared icons go with their module.
  FreeLibrary(library_);
  library_ = nullptr;
  Canvas c(4, 4);
  EXPECT_FALSE(DrawIcon(c.dc, 0, 0, big));
}

TEST(IconParsers, DirectoryAndImageBoundsAndTheChoice) {
  std::vector<platform::IconDirEntry> entries;
  const BYTE dir[] = {0, 0, 1, 0, 2, 0,                                // two entries
                      16, 16, 0, 0, 1, 0, 4, 0, 0x68, 1, 0, 0, 1, 0,  // 16 x 16, 4 bits, id 1
                      0, 0, 0, 0, 1, 0, 32, 0, 0, 0, 1, 0, 2, 0};     // 256 x 256, 32 bits, id 2
  ASSERT_TRUE(platform::ParseIconDirectory(dir, sizeof dir, entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].width, 256);
  EXPECT_EQ(platform::ChooseIconEntry(entries, 16, 16), 0);
  EXPECT_EQ(platform::ChooseIconEntry(entries, 200, 200), 1);
  EXPECT_FALSE(platform::ParseIconDirectory(dir, sizeof dir - 1, entries));  // the second entry cut
  BYTE cursor[sizeof dir];
  std::memcpy(cursor, dir, sizeof dir);
  cursor[2] = 2;  // a cursor directory
  EXPECT_FALSE(platform::ParseIconDirectory(cursor, sizeof cursor, entries));

  // A one-bit 8 x 1 image: header, two colours, one colour row, one mask row.
  std::vector<BYTE> image(40 + 8 + 4 + 4, 0);
  const LONG header[3] = {40, 8, 2};
  std::memcpy(image.data(), header, sizeof header);
  image[12] = 1;  // planes
  image[14] = 1;  // bits
  image[40 + 4] = image[40 + 5] = image[40 + 6] = 0xFF;  // colour 1 white
  image[48] = 0xF0;                                   // left half white
  image[52] = 0x0F;                                   // right half transparent
  platform::IconImage out;
  ASSERT_TRUE(platform::ParseIconImage(image.data(), image.size(), out));
  EXPECT_EQ(out.width, 8);
  EXPECT_EQ(out.height, 1);
  EXPECT_EQ(out.pixels[0], 0xFFFFFFu);
  EXPECT_EQ(out.pixels[7], 0u);
  EXPECT_EQ(out.mask[7], 1);
  EXPECT_FALSE(platform::ParseIconImage(image.data(), image.size() - 1, out));  // the mask cut
  image[32] = 3;  // biClrUsed 3: more colours than one bit names
  EXPECT_FALSE(platform::ParseIconImage(image.data(), image.size(), out));
  image[32] = 0;
  image[8] = 3;  // an odd height cannot hold colours and mask
  EXPECT_FALSE(platform::ParseIconImage(image.data(), image.size(), out));
}

// The sheet's icon in its caption and the page's on its tab: the rows of
// pure blue (the icon's colour) in the caption and under it.
struct SheetLook {
  HICON big = nullptr, small = nullptr;
  int captionBlue = 0, tabBlue = 0;
};
SheetLook* g_look = nullptr;
BOOL CALLBACK LookAndClose(HWND modal, LPVOID) {
  if (!modal || !g_look) return FALSE;
  g_look->big = reinterpret_cast<HICON>(SendMessageW(modal, WM_GETICON, ICON_BIG, 0));
  g_look->small = reinterpret_cast<HICON>(SendMessageW(modal, WM_GETICON, ICON_SMALL, 0));
  LONG w = 0, h = 0;
  BYTE* px = nullptr;
  if (PlatformWindowPixels(modal, &w, &h, &px)) {
    for (LONG y = 0; y < h && y < 60; ++y)
      for (LONG x = 0; x < w; ++x) {
        const BYTE* p = px + (static_cast<size_t>(y) * w + x) * 3;
        if (p[0] == 255 && p[1] == 0 && p[2] == 0) ++(y < 22 ? g_look->captionBlue : g_look->tabBlue);
      }
    PlatformFreePixels(px);
  }
  PostMessageW(modal, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  g_look = nullptr;
  return TRUE;
}

INT_PTR CALLBACK EmptyPage(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST_F(PictureTest, SheetAndPageIconsShowInTheCaptionAndOnTheTab) {
#pragma pack(push, 2)
  struct {
    DLGTEMPLATE head;
    WORD menu, cls, title;
  } page = {{WS_CHILD, 0, 0, 0, 0, 120, 60}, 0, 0, 0};
#pragma pack(pop)
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof psp;
  psp.dwFlags = PSP_DLGINDIRECT | PSP_USEICONID | PSP_USETITLE;
  psp.hInstance = library_;
  psp.pResource = &page.head;
  psp.pszIcon = MAKEINTRESOURCEW(20);
  psp.pszTitle = u"Icons";
  psp.pfnDlgProc = EmptyPage;
  PROPSHEETHEADERW psh{};
  psh.dwSize = sizeof psh;
  psh.dwFlags = PSH_PROPSHEETPAGE | PSH_USEICONID | PSH_NOAPPLYNOW;
  psh.hInstance = library_;
  psh.pszIcon = MAKEINTRESOURCEW(20);
  psh.pszCaption = u"Sheet";
  psh.nPages = 1;
  psh.ppsp = &psp;
  SheetLook look;
  g_look = &look;
  PlatformSetIdleHook(LookAndClose, nullptr);
  PropertySheetW(&psh);
  PlatformSetIdleHook(nullptr, nullptr);
  EXPECT_EQ(look.big, LoadIconW(library_, MAKEINTRESOURCEW(20)));
  EXPECT_NE(look.small, nullptr);
  EXPECT_NE(look.small, look.big);  // the group's image for the small size
  EXPECT_GT(look.captionBlue, 16);
  EXPECT_GT(look.tabBlue, 16);
}

}  // namespace
