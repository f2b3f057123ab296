// Hidden windows of the 32-bit build: classes, windows that are never shown
// and their thread's message queue, for the programs of that build (the
// loader service's 9x form keeps a hidden window and a message loop). The
// 32-bit build has no graphics engine, so nothing here paints or lays out;
// the 64-bit build has the full window manager (window.cpp and the
// files beside it) in place of this file.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/errors.h"
#include "platform/system/module.h"
#include "platform/system/sync.h"
#include "platform/window/desktop_list.h"
#include "platform/window/window.h"

// GetProcAddress on the built-in modules finds this area's exports here.
ZD_LAYER_LIBRARY()

namespace {

struct HiddenClass {
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
};

struct HiddenWindow {
  std::u16string className;
  std::u16string title;
  WNDPROC proc = nullptr;
  std::thread::id thread;
};

struct ThreadQueue {
  std::deque<MSG> messages;
  std::condition_variable ready;
};

std::mutex& Lock() {
  static auto* m = new std::mutex();
  return *m;
}
std::map<std::u16string, HiddenClass>& Classes() {
  static auto* c = new std::map<std::u16string, HiddenClass>();
  return *c;
}
std::map<HWND, HiddenWindow>& Windows() {
  static auto* w = new std::map<HWND, HiddenWindow>();
  return *w;
}
std::map<std::thread::id, ThreadQueue>& Queues() {
  static auto* q = new std::map<std::thread::id, ThreadQueue>();
  return *q;
}
uintptr_t g_nextWindow = 0x10000;

// Class names compare without regard to case, as the platform's do.
std::u16string Folded(LPCWSTR text) {
  std::u16string out;
  for (; text && *text; ++text) out += (*text >= u'a' && *text <= u'z') ? static_cast<char16_t>(*text - 32) : *text;
  return out;
}

WNDPROC ProcOf(HWND window) {
  std::lock_guard<std::mutex> lock(Lock());
  auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : it->second.proc;
}

void Post(std::thread::id thread, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg = {};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  ThreadQueue& queue = Queues()[thread];
  queue.messages.push_back(msg);
  queue.ready.notify_all();
}

}  // namespace

PLATFORM_API ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass) {
  if (!lpWndClass || !lpWndClass->lpszClassName || !*lpWndClass->lpszClassName || !lpWndClass->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(Lock());
  std::u16string name = Folded(lpWndClass->lpszClassName);
  if (Classes().count(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  Classes()[name] = HiddenClass{lpWndClass->lpfnWndProc, lpWndClass->hInstance};
  return static_cast<ATOM>(0xC000 + Classes().size());
}

PLATFORM_API HWND WINAPI CreateWindowExW(DWORD, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD, int, int, int, int,
                                         HWND, HMENU, HINSTANCE, LPVOID lpParam) {
  HWND window = nullptr;
  HiddenWindow record;
  {
    std::lock_guard<std::mutex> lock(Lock());
    auto it = Classes().find(Folded(lpClassName));
    if (it == Classes().end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    record.className = Folded(lpClassName);
    record.title = lpWindowName ? lpWindowName : u"";
    record.proc = it->second.proc;
    record.thread = std::this_thread::get_id();
    window = reinterpret_cast<HWND>(g_nextWindow);
    g_nextWindow += 4;
    Windows()[window] = record;
  }
  CREATESTRUCTW create = {};
  create.lpCreateParams = lpParam;
  create.lpszName = lpWindowName;
  create.lpszClass = lpClassName;
  LPARAM param = reinterpret_cast<LPARAM>(&create);
  // Other processes see the window from its creation on (a second start
  // of a program looks for it while the first one's WM_CREATE runs).
  platform::desktop::Publish(window, record.className, record.title);
  if (!record.proc(window, WM_NCCREATE, 0, param) || record.proc(window, WM_CREATE, 0, param) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

PLATFORM_API BOOL WINAPI DestroyWindow(HWND hWnd) {
  WNDPROC proc = ProcOf(hWnd);
  if (!proc) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  proc(hWnd, WM_DESTROY, 0, 0);
  proc(hWnd, WM_NCDESTROY, 0, 0);
  platform::desktop::Withdraw(hWnd);
  std::lock_guard<std::mutex> lock(Lock());
  Windows().erase(hWnd);
  return TRUE;
}

PLATFORM_API HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  {
    std::lock_guard<std::mutex> lock(Lock());
    std::u16string name = lpClassName ? Folded(lpClassName) : u"";
    for (auto& [window, record] : Windows()) {
      if (lpClassName && record.className != name) continue;
      if (lpWindowName && record.title != lpWindowName) continue;
      return window;
    }
  }
  // The top-level windows of the machine's other processes.
  return platform::desktop::FoundElsewhere(lpClassName, lpWindowName) ? platform::desktop::kOtherProcessWindow
                                                                      : nullptr;
}

PLATFORM_API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(Lock());
  std::thread::id thread = std::this_thread::get_id();
  if (hWnd) {
    auto it = Windows().find(hWnd);
    if (it == Windows().end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    thread = it->second.thread;
  }
  Post(thread, hWnd, Msg, wParam, lParam);
  return TRUE;
}

PLATFORM_API void WINAPI PostQuitMessage(int nExitCode) {
  std::lock_guard<std::mutex> lock(Lock());
  Post(std::this_thread::get_id(), nullptr, WM_QUIT, static_cast<WPARAM>(nExitCode), 0);
}

// Waits for the next message posted to this thread (filters are not
// needed by the 32-bit programs and are ignored); FALSE for WM_QUIT.
PLATFORM_API BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND, UINT, UINT) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::unique_lock<std::mutex> lock(Lock());
  ThreadQueue& queue = Queues()[std::this_thread::get_id()];
  queue.ready.wait(lock, [&] { return !queue.messages.empty(); });
  *lpMsg = queue.messages.front();
  queue.messages.pop_front();
  return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

PLATFORM_API BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

PLATFORM_API LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg || !lpMsg->hwnd) return 0;
  WNDPROC proc = ProcOf(lpMsg->hwnd);
  return proc ? proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam) : 0;
}

PLATFORM_API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM, LPARAM) {
  switch (Msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    default:
      return 0;
  }
}
