// Messages: SendMessageW, the per-thread queues (posted messages, input,
// WM_PAINT, timers), GetMessageW / PeekMessageW / DispatchMessageW, and the
// input that tests and tools post as a person would.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>

#include "platform/window/dialog.h"
#include "platform/window/internal.h"
#include "platform/window/mouse_tracking.h"
#include "platform/window/paint.h"

namespace platform::wnd {
namespace {

// Moves messages from the posting calls to window procedures, with one shared State guarded by
// Lock() and a Queue per thread. Post files a message under the thread of its window. PeekMessageW
// and GetMessageW draw from GetOne, which also makes up WM_QUIT, WM_PAINT and WM_TIMER on demand,
// and DispatchMessageW hands the result to SendMessageW. The Platform* input calls only post,
// apart from one hit test, so their effect shows once the thread pumps. The lock is released
// before procedures, timer callbacks or the idle hook are called.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  DWORD thread;
  std::chrono::steady_clock::time_point due;
};

// Input is kept apart from posted messages because GetOne serves posted ones and a pending quit
// ahead of it. The quit is a flag rather than an entry, so it waits until matching posted messages
// are used up.
struct Queue {
  std::deque<MSG> posted;
  std::deque<MSG> input;
  bool quit = false;
  int quitCode = 0;
};

struct State {
  std::map<DWORD, Queue> queues;
  std::vector<Timer> timers;
  UINT_PTR nextTimerId = 0x7FF0;
  // The _any kind is needed because Lock() is a recursive mutex, which a plain
  // std::condition_variable cannot wait on.
  std::condition_variable_any wake;
  POINT cursor{0, 0};
  // The window the last PlatformMouseMove went to, kept to notice when the mouse leaves it.
  HWND mouseWindow = nullptr;
  // Key states change when a key message is taken from the queue, not when it is posted, so they
  // fit what the program has seen so far.
  std::map<int, bool> keys;
  PLATFORM_IDLEPROC idle = nullptr;
  LPVOID idleContext = nullptr;
  // Set while the idle hook runs, so that a hook which pumps messages itself does not start again
  // inside itself.
  bool inIdle = false;
};

State& S() {
  static State s;
  return s;
}

thread_local int t_sendDepth = 0;
// The last message this thread removed; GetMessagePos and GetMessageTime read it.
thread_local MSG t_lastMsg{};

DWORD Now() {
  using namespace std::chrono;
  // Milliseconds cut to 32 bits, which wrap after about 49.7 days. Unsigned differences stay right
  // across one wrap.
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool Matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
  // A window filter also lets through messages for its child windows. A range of 0 to 0 means any
  // message.
  if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// Takes the oldest match and leaves skipped messages in their order. Returning right after erase
// matters, as the iterator is no longer valid then.
bool TakeFrom(std::deque<MSG>& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (!Matches(*it, filter, lo, hi)) continue;
    *out = *it;
    if (remove) q.erase(it);
    return true;
  }
  return false;
}

// A window of the thread that waits for WM_PAINT, parents before children.
HWND FindPaint(DWORD thread, HWND filter) {
  // The whole order is built first: each top-level window, then its tree with a parent ahead of
  // its children. The first entry that belongs to the thread, needs painting and passes the filter
  // is returned.
  std::vector<HWND> order;
  for (HWND h : TopLevelWindows()) {
    order.push_back(h);
    std::vector<HWND> pre;
    std::function<void(HWND)> walk = [&](HWND x) {
      Window* w = Find(x);
      if (!w) return;
      // Bottom of the z-order first: windows higher up are painted over it.
      for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        pre.push_back(*it);
        walk(*it);
      }
    };
    walk(h);
    order.insert(order.end(), pre.begin(), pre.end());
  }
  for (HWND h : order) {
    Window* w = Find(h);
    if (!w || w->thread != thread || !w->needPaint) continue;
    if (filter && h != filter && !IsChild(filter, h)) continue;
    return h;
  }
  return nullptr;
}

// Tries the sources in a fixed order: posted, quit, input, paint, timers. It does not wait; false
// means nothing is ready for this thread.
bool GetOne(MSG* msg, HWND filter, UINT lo, UINT hi, bool remove) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  DWORD thread = CurrentThread();
  Queue& q = S().queues[thread];
  if (TakeFrom(q.posted, msg, filter, lo, hi, remove)) return true;
  // The window filter does not hold back a quit, only the message range does. Peeking without
  // removal leaves the flag set, so the quit is seen again.
  if (q.quit && (lo == 0 || (WM_QUIT >= lo && WM_QUIT <= hi))) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, Now(), S().cursor, 0};
    if (remove) q.quit = false;
    return true;
  }
  if (TakeFrom(q.input, msg, filter, lo, hi, remove)) return true;
  // WM_PAINT is made from the window's needPaint mark and not queued. Taking it does not clear the
  // mark, so it comes back until the window is validated.
  if (lo == 0 || (WM_PAINT >= lo && WM_PAINT <= hi)) {
    HWND p = FindPaint(thread, filter);
    if (p) {
      *msg = MSG{p, WM_PAINT, 0, 0, Now(), S().cursor, 0};
      return true;
    }
  }
  if (lo == 0 || (WM_TIMER >= lo && WM_TIMER <= hi)) {
    auto now = std::chrono::steady_clock::now();
    for (Timer& t : S().timers) {
      if (t.thread != thread || t.due > now) continue;
      if (filter && t.hwnd != filter && !IsChild(filter, t.hwnd)) continue;
      *msg = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), Now(), S().cursor, 0};
      // The next due time counts from now, not from the missed one. A 10 ms timer looked at 35 ms
      // late gives one WM_TIMER, not several in a row.
      if (remove) t.due = now + std::chrono::milliseconds(t.elapse);
      return true;
    }
  }
  return false;
}

void NoteKeys(const MSG& m) {
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) S().keys[static_cast<int>(m.wParam)] = true;
  if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) S().keys[static_cast<int>(m.wParam)] = false;
}

HWND FocusTarget() {
  HWND f = GetFocus();
  // With no focus window, keys go to the active window; the result can still be null.
  return f ? f : GetActiveWindow();
}

}  // namespace

// For a window the thread argument is ignored and the window's own thread is used. Without a
// window, 0 means the calling thread.
bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD thread) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (hwnd) {
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    thread = w->thread;
  } else if (!thread) {
    thread = CurrentThread();
  }
  // Time and cursor position are stamped at posting, so a handler that runs later still sees where
  // the mouse was then.
  MSG m{hwnd, msg, wParam, lParam, Now(), S().cursor, 0};
  // Keyboard messages up to WM_SYSCHAR and client mouse messages up to WM_MOUSEWHEEL count as
  // input. WM_MOUSELEAVE and the WM_NC* button messages lie outside both ranges and go to the
  // posted queue.
  bool input = (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) || (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL);
  (input ? S().queues[thread].input : S().queues[thread].posted).push_back(m);
  // All waiters are woken because every thread waits on the same condition; each then checks its
  // own queue.
  S().wake.notify_all();
  return true;
}

// Drops what this state still holds about a window: its place as the mouse window, its mouse
// tracking and its timers. Messages already queued for it remain.
void CancelMouseTrackingFor(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (S().mouseWindow == hwnd) S().mouseWindow = nullptr;
  TRACKMOUSEEVENT q{sizeof q, TME_QUERY, nullptr, 0};
  TrackMouseEvent(&q);
  // Tracking may belong to another window, so it is asked for first and cancelled, with the same
  // flags, only if it is this one's.
  if (q.dwFlags && q.hwndTrack == hwnd) {
    TRACKMOUSEEVENT c{sizeof c, TME_CANCEL | q.dwFlags, hwnd, 0};
    TrackMouseEvent(&c);
  }
  auto& v = S().timers;
  v.erase(std::remove_if(v.begin(), v.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }), v.end());
}

// True means the hook did some work, and the caller should look for messages again before it
// waits. False covers no hook, a hook already running on some thread, and a hook with nothing to
// do.
bool RunIdleHook(HWND modal) {
  PLATFORM_IDLEPROC proc;
  LPVOID ctx;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!S().idle || S().inIdle) return false;
    proc = S().idle;
    ctx = S().idleContext;
    S().inIdle = true;
  }
  // Called without the lock, so a hook that takes long or waits for another thread does not block
  // the window functions there.
  BOOL did = proc(modal, ctx);
  std::lock_guard<std::recursive_mutex> lock(Lock());
  S().inIdle = false;
  return did != FALSE;
}

}  // namespace platform::wnd

using namespace platform::wnd;

// Runs the procedure directly on the calling thread and returns its result; nothing is queued. An
// unknown window gives 0 and sets the last error.
PLATFORM_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows())
      if (IsWindow(h)) SendMessageW(h, Msg, wParam, lParam);
    return 0;
  }
  WNDPROC proc;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The procedure is read under the lock and called after its release.
    proc = w->proc;
  }
  if (!proc) return 0;
  ++t_sendDepth;
  LRESULT r = proc(hWnd, Msg, wParam, lParam);
  --t_sendDepth;
  return r;
}

PLATFORM_API BOOL WINAPI InSendMessage(void) { return t_sendDepth > 0 ? TRUE : FALSE; }

PLATFORM_API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows()) Post(h, Msg, wParam, lParam);
    return TRUE;
  }
  return Post(hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
}

PLATFORM_API BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Thread 0 is refused here because Post would take it to mean the calling thread.
  if (!idThread) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Post(nullptr, Msg, wParam, lParam, idThread) ? TRUE : FALSE;
}

PLATFORM_API void WINAPI PostQuitMessage(int nExitCode) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Queue& q = S().queues[CurrentThread()];
  q.quit = true;
  q.quitCode = nExitCode;
}

PLATFORM_API BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT lo, UINT hi, UINT wRemoveMsg) {
  if (!lpMsg) return FALSE;
  if (!GetOne(lpMsg, hWnd, lo, hi, (wRemoveMsg & PM_REMOVE) != 0)) return FALSE;
  // Key states and the last message change only on removal; a mere peek leaves both as they were.
  if (wRemoveMsg & PM_REMOVE) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    NoteKeys(*lpMsg);
    t_lastMsg = *lpMsg;
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT lo, UINT hi) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // The error result is -1, which is nonzero, so a loop must compare with 0 or -1 on purpose.
    // Only WM_QUIT gives FALSE.
    return -1;
  }
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  for (;;) {
    if (PeekMessageW(lpMsg, hWnd, lo, hi, PM_REMOVE)) return lpMsg->message == WM_QUIT ? FALSE : TRUE;
    // After the hook has worked, the queue is looked at again at once, since that work may have
    // posted something.
    if (RunIdleHook(nullptr)) continue;
    std::unique_lock<std::recursive_mutex> lock(Lock());
    // Wake for posted messages from other threads, and for timers.
    S().wake.wait_for(lock, std::chrono::milliseconds(10));
  }
}

PLATFORM_API LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg) return 0;
  // A timer with a callback goes straight to it and not to the window procedure, which also lets
  // timers without a window work.
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, Now());
    return 0;
  }
  // Thread messages have no procedure to go to; the loop that takes them must look at them itself.
  if (!lpMsg->hwnd) return 0;
  LRESULT r = SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
  if (lpMsg->message == WM_PAINT) {
    // A procedure that did not validate its window gets no second WM_PAINT
    // for the same region.
    ValidateRect(lpMsg->hwnd, nullptr);
  }
  return r;
}

PLATFORM_API BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
  (void)lpMsg;  // the input calls post WM_CHAR themselves
  return FALSE;
}

PLATFORM_API DWORD WINAPI GetMessagePos(void) {
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(t_lastMsg.pt.x), static_cast<WORD>(t_lastMsg.pt.y)));
}
PLATFORM_API LONG WINAPI GetMessageTime(void) { return static_cast<LONG>(t_lastMsg.time); }

PLATFORM_API UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (hWnd && !FindOrFail(hWnd)) return 0;
  // An interval of 0 would be due again at once, and a loop that pumps until nothing is left would
  // not end.
  uElapse = std::max<UINT>(uElapse, 1);
  // Without a window the caller's id is replaced by a fresh one. That id is the return value and
  // is what KillTimer needs.
  if (!hWnd) nIDEvent = ++S().nextTimerId;
  auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(uElapse);
  // The same window and id restart the existing timer with the new interval and callback instead
  // of adding a second one.
  for (Timer& t : S().timers)
    if (t.hwnd == hWnd && t.id == nIDEvent) {
      t.elapse = uElapse;
      t.proc = lpTimerFunc;
      t.due = due;
      return hWnd ? 1 : nIDEvent;
    }
  // The timer belongs to the thread that called SetTimer, and GetOne delivers it only there.
  S().timers.push_back(Timer{hWnd, nIDEvent, uElapse, lpTimerFunc, CurrentThread(), due});
  return hWnd ? 1 : nIDEvent;
}

PLATFORM_API BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto& v = S().timers;
  auto it = std::find_if(v.begin(), v.end(), [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
  if (it == v.end()) return FALSE;
  v.erase(it);
  // A WM_TIMER already taken from the queue is not recalled.
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
  if (!lpPoint) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  *lpPoint = S().cursor;
  return TRUE;
}

PLATFORM_API BOOL WINAPI SetCursorPos(int X, int Y) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // Only the stored position changes; no WM_MOUSEMOVE is posted and the mouse window stays as it
  // was.
  S().cursor = POINT{X, Y};
  return TRUE;
}

PLATFORM_API HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
  static HCURSOR current = nullptr;
  HCURSOR old = current;
  current = hCursor;
  return old;
}

PLATFORM_API SHORT WINAPI GetKeyState(int nVirtKey) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto it = S().keys.find(nVirtKey);
  // 0x8000 as a SHORT is negative, which is why callers test for < 0 to see whether a key is down.
  return it != S().keys.end() && it->second ? static_cast<SHORT>(0x8000) : 0;
}

PLATFORM_API SHORT WINAPI GetAsyncKeyState(int vKey) { return GetKeyState(vKey); }

// ------------------------------------------------------------------- input

PLATFORM_API void PlatformMouseMove(int x, int y) {
  HWND target, left = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    S().cursor = POINT{x, y};
    // A window that has captured the mouse gets the move wherever the point lies.
    target = GetCapture();
    if (!target) target = WindowFromPoint(POINT{x, y});
    if (S().mouseWindow && S().mouseWindow != target) {
      TRACKMOUSEEVENT q{sizeof q, TME_QUERY, nullptr, 0};
      TrackMouseEvent(&q);
      // WM_MOUSELEAVE is owed only if the window left had asked for it. The request is cancelled
      // as it is fulfilled, so one request gives one message.
      if ((q.dwFlags & TME_LEAVE) && q.hwndTrack == S().mouseWindow) {
        left = S().mouseWindow;
        TRACKMOUSEEVENT c{sizeof c, TME_CANCEL | TME_LEAVE, left, 0};
        TrackMouseEvent(&c);
      }
    }
    S().mouseWindow = target;
  }
  if (left) Post(left, WM_MOUSELEAVE, 0, 0);
  // A disabled window gets no move, though it still counts as the mouse window, so the one left is
  // told.
  if (target && IsWindowEnabled(target)) {
    POINT p{x, y};
    ScreenToClient(target, &p);
    Post(target, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  }
}

PLATFORM_API void PlatformMouseButton(int x, int y, BOOL right, BOOL down) {
  // The move comes first so that the cursor position, the leave message and the hover state are up
  // to date before the button arrives.
  PlatformMouseMove(x, y);
  HWND target = GetCapture();
  if (!target) target = WindowFromPoint(POINT{x, y});
  if (!target || !IsWindowEnabled(target)) {
    MessageBeep(0);
    return;
  }
  // A press on a window's frame part (its scroll bar) is a non-client one.
  if (!right && target != GetCapture()) {
    // Sent rather than posted because the answer decides which message follows. With the mouse
    // captured, or for the right button, this test is skipped.
    const LRESULT hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    if (hit == HTVSCROLL) {
      // Non-client messages carry screen coordinates and the hit code, unlike the client ones
      // below, which are converted first.
      Post(target, down ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP, static_cast<WPARAM>(hit), MAKELPARAM(x, y));
      return;
    }
  }
  POINT p{x, y};
  ScreenToClient(target, &p);
  UINT msg = right ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP) : (down ? WM_LBUTTONDOWN : WM_LBUTTONUP);
  // The button's own flag is set on a press and absent on a release. A left press with Shift down
  // gives MK_LBUTTON | MK_SHIFT, that is 1 | 4 = 5.
  WPARAM keys = down ? (right ? MK_RBUTTON : MK_LBUTTON) : 0;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  Post(target, msg, keys, MAKELPARAM(p.x, p.y));
}

PLATFORM_API void PlatformClickWindow(HWND hwnd) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return;
  // The press lands at the middle of the rectangle, for example at 60 between 10 and 110. It goes
  // to the capture window or whatever window is found at that point, which may be a child of hwnd.
  int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  PlatformMouseButton(x, y, FALSE, TRUE);
  PlatformMouseButton(x, y, FALSE, FALSE);
}

PLATFORM_API void PlatformKey(UINT vk, WCHAR ch) {
  // The target is settled once, so key down, character and key up reach the same window even if
  // handling the first moves the focus. A ch of 0 posts no WM_CHAR.
  HWND target = FocusTarget();
  if (!target) return;
  Post(target, WM_KEYDOWN, vk, 1);
  if (ch) Post(target, WM_CHAR, ch, 1);
  Post(target, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
}

PLATFORM_API void PlatformType(LPCWSTR text) {
  HWND target = FocusTarget();
  if (!target || !text) return;
  // Only characters are posted, without key down or up, so GetKeyState is not affected by typed
  // text.
  for (const WCHAR* p = text; *p; ++p) Post(target, WM_CHAR, *p, 1);
}

// Handles what is ready now, including messages that handlers post meanwhile, and returns without
// waiting. The count includes a WM_QUIT.
PLATFORM_API int PlatformPumpMessages(void) {
  int n = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++n;
    if (msg.message == WM_QUIT) {
      // The quit was removed by the peek above, so it is set again with its code for the outer
      // loop to see.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    bool isDialog = false;
    {
      // The lock covers only the look at the window; it is released before the dialog code and the
      // procedures run.
      std::lock_guard<std::recursive_mutex> lock(Lock());
      Window* w = Find(root);
      isDialog = w && w->dialog;
    }
    // A message that the dialog handling has consumed must not be dispatched a second time.
    if (isDialog && IsDialogMessageW(root, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return n;
}

PLATFORM_API void PlatformSetIdleHook(PLATFORM_IDLEPROC proc, LPVOID context) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // Procedure and context change under one lock, so RunIdleHook cannot pair an old one with a new
  // one. A null proc turns the hook off.
  S().idle = proc;
  S().idleContext = context;
}
