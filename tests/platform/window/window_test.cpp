// The window manager: creation and destruction order, longs and
// subclassing, re-entrant sends, queues, timers, properties, focus and
// mouse tracking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/mouse_tracking.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"

namespace {

// Records the messages the tests compare as "name:MESSAGE" lines. A message outside the list in
// Add leaves no line, so the expected sequences show the chosen messages, not all traffic.
struct Log {
  std::vector<std::string> lines;
  void Add(const std::string& who, UINT msg) {
    const char* name = nullptr;
    switch (msg) {
      case WM_NCCREATE: name = "NCCREATE"; break;
      case WM_NCCALCSIZE: name = "NCCALCSIZE"; break;
      case WM_CREATE: name = "CREATE"; break;
      case WM_SIZE: name = "SIZE"; break;
      case WM_MOVE: name = "MOVE"; break;
      case WM_PARENTNOTIFY: name = "PARENTNOTIFY"; break;
      case WM_SHOWWINDOW: name = "SHOWWINDOW"; break;
      case WM_DESTROY: name = "DESTROY"; break;
      case WM_NCDESTROY: name = "NCDESTROY"; break;
      case WM_SETFOCUS: name = "SETFOCUS"; break;
      case WM_KILLFOCUS: name = "KILLFOCUS"; break;
      case WM_MOUSELEAVE: name = "MOUSELEAVE"; break;
      case WM_TIMER: name = "TIMER"; break;
      default: break;
    }
    if (name) lines.push_back(who + ":" + name);
  }
};

// Points at the running test's log. Logged checks it for null, because windows can get messages
// when no test is recording.
Log* g_log = nullptr;

LRESULT CALLBACK Logged(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WCHAR text[32] = {};
  {
    // The window's name is its text (kept by DefWindowProcW at WM_NCCREATE).
    if (msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // GetWindowTextW sends WM_GETTEXT to this same procedure. The early return above for the text
    // messages is what ends that recursion and keeps the lookup out of the log. At WM_NCCREATE the
    // window has no text yet, so the name comes from the creation structure instead.
    if (msg != WM_NCCREATE) GetWindowTextW(hwnd, text, 32);
    else if (auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam)) {
      std::u16string n = cs->lpszName ? cs->lpszName : u"";
      // text starts zeroed, so the copy needs no terminator of its own as long as a name has at
      // most 31 characters.
      std::copy(n.begin(), n.end(), text);
    }
  }
  std::u16string t(text);
  // Each UTF-16 unit is narrowed to one char, so window names in these tests have to be ASCII to
  // read correctly in the log.
  if (g_log) g_log->Add(std::string(t.begin(), t.end()), msg);
  if (msg == WM_USER + 1) {
    // Re-entrant: sends to itself from inside its own procedure.
    if (wParam > 0) return 1 + SendMessageW(hwnd, WM_USER + 1, wParam - 1, 0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Logged;
    // Room for two pointer-sized values, at offsets 0 and 8; offset 16 is the first one outside.
    wc.cbWndExtra = 16;
    wc.lpszClassName = u"ZdTestLogged";
    wc.hInstance = reinterpret_cast<HINSTANCE>(0x5000);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
    // SetUp runs for each test, so from the second one on the class exists already and the call is
    // refused. The result is therefore not checked.
    RegisterClassExW(&wc);  // kept for the whole process
    g_log = &log;
  }
  // Recording stops before the queue is emptied: messages left over from one test are delivered
  // without a log and do not reach the next test.
  void TearDown() override {
    g_log = nullptr;
    PlatformPumpMessages();
  }
  // For a child window the menu argument carries the control id, which is what GetDlgCtrlID gives
  // back.
  HWND Make(const char16_t* name, DWORD style, HWND parent, int id = 0, int x = 0, int y = 0, int w = 100,
            int h = 50) {
    return CreateWindowExW(0, u"ZdTestLogged", name, style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), reinterpret_cast<HINSTANCE>(0x5000),
                           nullptr);
  }
  Log log;
};

TEST_F(WindowTest, CreationAndDestructionFollowThePlatformsOrder) {
  HWND top = Make(u"top", WS_OVERLAPPED, nullptr);
  ASSERT_NE(top, nullptr);
  HWND child = Make(u"child", WS_CHILD | WS_VISIBLE, top, 7);
  HWND grand = Make(u"grand", WS_CHILD, child, 8);
  ASSERT_TRUE(child && grand);
  // The parent hears of a child after the child's own CREATE, SIZE and MOVE, and before the child
  // is shown. "top" and "grand" lack WS_VISIBLE, so they have no SHOWWINDOW line.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "top:NCCREATE", "top:NCCALCSIZE", "top:CREATE", "top:SIZE", "top:MOVE",
                           "child:NCCREATE", "child:NCCALCSIZE", "child:CREATE", "child:SIZE", "child:MOVE",
                           "top:PARENTNOTIFY", "child:SHOWWINDOW",
                           "grand:NCCREATE", "grand:NCCALCSIZE", "grand:CREATE", "grand:SIZE", "grand:MOVE",
                           "child:PARENTNOTIFY"}));
  EXPECT_EQ(GetParent(grand), child);
  EXPECT_TRUE(IsChild(top, grand));
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  log.lines.clear();
  ASSERT_TRUE(DestroyWindow(top));
  // WM_DESTROY goes from the parent down while the children still exist; WM_NCDESTROY comes back
  // up, so a parent is the last to go.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"top:DESTROY", "child:DESTROY", "grand:DESTROY",
                                                 "grand:NCDESTROY", "child:NCDESTROY", "top:NCDESTROY"}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(grand));
  // Cleared so that the error read below must come from this call.
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Refuses at the first of the two creation messages by returning FALSE.
LRESULT CALLBACK RefuseNcCreate(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_NCCREATE ? FALSE : 0; }
// Refuses at the second one: WM_NCCREATE goes through DefWindowProcW and succeeds, then -1 from
// WM_CREATE makes the creation fail.
LRESULT CALLBACK RefuseCreate(HWND h, UINT msg, WPARAM w, LPARAM l) {
  return msg == WM_CREATE ? -1 : DefWindowProcW(h, msg, w, l);
}

TEST_F(WindowTest, ClassesAndRefusedCreations) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RefuseNcCreate;
  wc.lpszClassName = u"ZdTestRefuseNc";
  ASSERT_NE(RegisterClassW(&wc), 0);
  SetLastError(0);
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  // Class names are matched without regard to case, so the capitals still name the class
  // registered above, and its procedure is what refuses.
  EXPECT_EQ(CreateWindowExW(0, u"ZDTESTREFUSENC", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  wc.lpfnWndProc = RefuseCreate;
  wc.lpszClassName = u"ZdTestRefuseCreate";
  ASSERT_NE(RegisterClassW(&wc), 0);
  EXPECT_EQ(CreateWindowExW(0, u"ZdTestRefuseCreate", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  // Classes outlive the test, so without this a repeated run in the same process would fail at the
  // first RegisterClassW.
  EXPECT_TRUE(UnregisterClassW(u"ZdTestRefuseNc", nullptr));
  EXPECT_TRUE(UnregisterClassW(u"ZdTestRefuseCreate", nullptr));
  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  EXPECT_EQ(CreateWindowExW(0, u"ZdTestLogged", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
  // The system classes are there for any instance.
  WNDCLASSW sys{};
  EXPECT_TRUE(GetClassInfoW(nullptr, u"button", &sys));
  EXPECT_TRUE(GetClassInfoW(reinterpret_cast<HINSTANCE>(0x1234), u"#32770", &sys));
}

// The procedure that Subclass replaced and forwards to. It has to stay set as long as a subclassed
// window lives, its destruction included.
WNDPROC g_previous = nullptr;
std::vector<UINT> g_seenBySubclass;
LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Logged fetches the window's text for the messages it handles, and each fetch sends WM_GETTEXT
  // through here. Recording those would put an extra entry behind the messages the test sends.
  if (msg != WM_GETTEXT) g_seenBySubclass.push_back(msg);
  if (msg == WM_USER + 5) return 55;  // swallowed
  return CallWindowProcW(g_previous, hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, SubclassedWindowSeesItsMessagesFirstAndLongsHoldValues) {
  HWND w = Make(u"sub", WS_OVERLAPPED, nullptr);
  // The old procedure is what the call returns, so no message may be sent to the window between
  // the call and this assignment.
  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
  EXPECT_EQ(g_previous, Logged);
  // Both records are emptied so that the lists below hold just the two messages sent here.
  log.lines.clear();
  g_seenBySubclass.clear();
  EXPECT_EQ(SendMessageW(w, WM_USER + 5, 0, 0), 55);
  SendMessageW(w, WM_SETFOCUS, 0, 0);
  EXPECT_EQ(g_seenBySubclass, (std::vector<UINT>{WM_USER + 5, WM_SETFOCUS}));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"sub:SETFOCUS"}));
  SetWindowLongPtrW(w, GWLP_USERDATA, 0x1234);
  // Offset 8 is the second slot of the 16 extra bytes; user data has its own storage and is not
  // disturbed by it.
  SetWindowLongPtrW(w, 8, 0x55AA);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 0x1234);
  EXPECT_EQ(GetWindowLongPtrW(w, 8), 0x55AA);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(w, 16), 0);  // beyond cbWndExtra
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_TRUE(SetPropW(w, u"Zd", reinterpret_cast<HANDLE>(9)));
  // Property names ignore case: the value set as "Zd" is found as "ZD" and removed as "zd", and
  // removing it returns it.
  EXPECT_EQ(GetPropW(w, u"ZD"), reinterpret_cast<HANDLE>(9));
  EXPECT_EQ(RemovePropW(w, u"zd"), reinterpret_cast<HANDLE>(9));
  EXPECT_EQ(GetPropW(w, u"Zd"), nullptr);
  // Re-entrant SendMessage: three levels deep inside the procedure.
  EXPECT_EQ(SendMessageW(w, WM_USER + 1, 3, 0), 3);
  DestroyWindow(w);
}

TEST_F(WindowTest, QueuesTimersAndQuit) {
  HWND w = Make(u"q", WS_OVERLAPPED, nullptr);
  ASSERT_TRUE(PostMessageW(w, WM_USER + 2, 1, 2));
  ASSERT_TRUE(PostMessageW(w, WM_USER + 3, 0, 0));
  MSG m;
  // The filter reaches past the older WM_USER + 2, and PM_NOREMOVE leaves the message queued. The
  // unfiltered calls after it therefore still get both in the order posted.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_EQ(m.wParam, 1u);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
  EXPECT_FALSE(PeekMessageW(&m, w, WM_USER, WM_USER + 10, PM_REMOVE));
  // A timer comes as WM_TIMER once due, and again after its elapse.
  EXPECT_EQ(SetTimer(w, 4, 1, nullptr), 1u);
  // Emptied so that the loop below ends at the first logged message after the timer was set.
  log.lines.clear();
  // Other messages may come before the timer's, so the loop dispatches until a line appears, for
  // at most 1000 messages.
  for (int i = 0; i < 1000 && log.lines.empty(); ++i) {
    MSG wait;
    GetMessageW(&wait, nullptr, 0, 0);  // waits for the timer
    DispatchMessageW(&wait);
  }
  EXPECT_EQ(log.lines, (std::vector<std::string>{"q:TIMER"}));
  EXPECT_TRUE(KillTimer(w, 4));
  EXPECT_FALSE(KillTimer(w, 4));
  PostQuitMessage(3);
  // GetMessageW returns 0 for WM_QUIT, which is what ends a message loop; the exit code 3 comes in
  // wParam.
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  DestroyWindow(w);
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(w, WM_USER, 0, 0));
}

TEST_F(WindowTest, FocusGeometryAndMouseLeave) {
  HWND top = Make(u"top", WS_POPUP | WS_VISIBLE, nullptr, 0, 100, 100, 200, 100);
  HWND a = Make(u"a", WS_CHILD | WS_VISIBLE, top, 1, 10, 10, 50, 20);
  HWND b = Make(u"b", WS_CHILD | WS_VISIBLE, top, 2, 100, 10, 50, 20);
  log.lines.clear();
  SetFocus(a);
  SetFocus(b);
  // No KILLFOCUS stands before a:SETFOCUS, as no logged window had the focus. On the change to b
  // the loser is told first.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a:SETFOCUS", "a:KILLFOCUS", "b:SETFOCUS"}));
  EXPECT_EQ(GetFocus(), b);
  EnableWindow(b, FALSE);  // a disabled window loses the focus
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(SetFocus(b), nullptr);
  RECT r;
  GetWindowRect(a, &r);
  // The child sits at 10, 10 in a parent at 100, 100 that has no frame, so its screen position is
  // 110, 110. The point 115, 112 is then 5, 2 in the child's own coordinates.
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 110);
  POINT p{115, 112};
  ScreenToClient(a, &p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 2);
  POINT in{120, 115};
  EXPECT_EQ(WindowFromPoint(in), a);
  // The child now covers 100 to 130 on the screen in both directions, which the mouse positions
  // below depend on: 110, 110 is inside it and 250, 150 outside.
  MoveWindow(a, 0, 0, 30, 30, TRUE);
  GetClientRect(a, &r);
  EXPECT_EQ(r.right, 30);
  // Leaving a window that asked for TME_LEAVE posts WM_MOUSELEAVE once.
  PlatformMouseMove(110, 110);
  // Handles what the move into the window queued before tracking starts, so it cannot mix with the
  // messages checked below.
  PlatformPumpMessages();
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, a, 0};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  log.lines.clear();
  PlatformMouseMove(250, 150);
  // The first move out used the request up, so this one, also outside, must not add a second line.
  PlatformMouseMove(260, 150);
  PlatformPumpMessages();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a:MOUSELEAVE"}));
  DestroyWindow(top);
}

TEST_F(WindowTest, WindowDcPaintsIntoTheTopLevelPicture) {
  HWND top = Make(u"pic", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 0, 40, 30);
  HWND child = Make(u"c", WS_CHILD | WS_VISIBLE, top, 1, 10, 10, 10, 10);
  HDC dc = GetDC(child);
  // In the child's coordinates; in the top-level picture the square covers 10 to 19 in both
  // directions.
  RECT r{0, 0, 10, 10};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &r, red);
  ReleaseDC(child, dc);
  DeleteObject(red);
  // Takes back the pending repaint of both windows, so that no background is painted over the red
  // before the pixels are read.
  ValidateRect(top, nullptr);
  ValidateRect(child, nullptr);
  LONG w = 0, h = 0;
  BYTE* px = nullptr;
  ASSERT_TRUE(PlatformWindowPixels(top, &w, &h, &px));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  // Three bytes per pixel and no padding between rows: with a width of 40, the point 15, 15 starts
  // at (15 * 40 + 15) * 3 = 1845.
  auto at = [&](int x, int y) { return px + (y * w + x) * 3; };
  EXPECT_EQ(at(15, 15)[2], 255);  // red inside the child (B, G, R)
  EXPECT_EQ(at(15, 15)[0], 0);
  EXPECT_EQ(at(5, 5)[2], 0);     // untouched outside it
  // The pixel buffer belongs to the caller and has its own release function.
  PlatformFreePixels(px);
  DestroyWindow(top);
}

TEST_F(WindowTest, MemoryDcsBlitBetweenEachOther) {
  HDC a = CreateCompatibleDC(nullptr);
  // A fresh memory DC holds a monochrome bitmap: its compatible bitmaps are
  // monochrome too, the screen's are 24-bit.
  HBITMAP mono = CreateCompatibleBitmap(a, 8, 8);
  BITMAP info{};
  ASSERT_TRUE(GetObjectW(mono, sizeof info, &info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  DeleteObject(mono);
  HBITMAP ba = CreateCompatibleBitmap(nullptr, 8, 8);
  HGDIOBJ olda = SelectObject(a, ba);
  ASSERT_NE(olda, nullptr);
  // The right and bottom edges are excluded, so columns and rows 2 to 5 turn blue and the rest
  // stays black.
  RECT r{2, 2, 6, 6};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(a, &r, blue);
  EXPECT_EQ(GetPixel(a, 3, 3), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(a, 0, 0), RGB(0, 0, 0));
  HDC b = CreateCompatibleDC(a);
  HBITMAP bb = CreateCompatibleBitmap(a, 16, 16);  // a holds a 24-bit one now
  SelectObject(b, bb);
  ASSERT_TRUE(BitBlt(b, 8, 8, 8, 8, a, 0, 0, SRCCOPY));
  // The copy is shifted by 8 in both directions, so 11, 11 shows the source's blue 3, 3. The
  // target's own 3, 3 lies outside the copied area and stays black.
  EXPECT_EQ(GetPixel(b, 11, 11), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(b, 3, 3), RGB(0, 0, 0));
  // The source is exactly the 4 x 4 blue square, enlarged four times to fill the target, so even
  // the corners must be blue.
  ASSERT_TRUE(StretchBlt(b, 0, 0, 16, 16, a, 2, 2, 4, 4, SRCCOPY));
  EXPECT_EQ(GetPixel(b, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(b, 15, 15), RGB(0, 0, 255));
  // A selected bitmap is not deleted, nor selected into a second DC.
  EXPECT_FALSE(DeleteObject(ba));
  HDC c = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(c, ba), nullptr);
  // Selecting the original bitmap back frees ba from the DC, and the same DeleteObject that was
  // refused above now succeeds.
  SelectObject(a, olda);
  EXPECT_TRUE(DeleteObject(ba));
  // The DCs go before the last objects, because bb is still selected into b and could not be
  // deleted until then.
  DeleteDC(a);
  DeleteDC(b);
  DeleteDC(c);
  DeleteObject(bb);
  DeleteObject(blue);
}

}  // namespace
