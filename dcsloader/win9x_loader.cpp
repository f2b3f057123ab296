// The 9x form of the loader: a program with a hidden window, started
// through the RunServices key, that lives while a shared printer uses a
// listed driver.
#include <cstring>

#include "dcsloader/dcsloader.h"
#include "platform/system/files.h"
#include "platform/system/sync.h"
#include "platform/system/sync_objects.h"
#include "platform/window/window.h"

namespace dcs {

namespace {

constexpr size_t kDriverNameSize = 64;

DWORD WINAPI Win9xWatchThread(LPVOID param) {
  HWND window = static_cast<HWND>(param);
  for (;;) {
    DWORD r = RegisteredDriverState9x();
    if (r == kSharedPrinterUsesListedDriver) {
      StartRpcThreadIfNone();
      Sleep(Scaled(2000));
    } else if (r == kListedDriverNotShared || r == kNoPrinterUsesListedDriver) {
      RemoveRunServicesValueAndList();
      PostMessageW(window, WM_CLOSE, 0, 0);
      Sleep(Scaled(2000));
    } else {
      Sleep(Scaled(500));
    }
  }
  return 0;
}

LRESULT WINAPI LoaderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      HANDLE watcher = CreateThread(nullptr, 0, Win9xWatchThread, window, 0, nullptr);
      if (watcher) CloseHandle(watcher);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      [[fallthrough]];
    case WM_DESTROY:
      StopRpcServer();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int RunWin9x(HINSTANCE instance, LPSTR commandLine) {
  std::u16string className = TextW(kTextDisplayName);
  // A command line of 64 characters or more is no driver name of the list:
  // refused as a list value name that long is (it ends the list).
  char driverName[kDriverNameSize] = {};
  bool hasName = commandLine && *commandLine;
  if (hasName) {
    size_t n = strnlen(commandLine, kDriverNameSize);
    if (n >= kDriverNameSize) return 0;
    memcpy(driverName, commandLine, n);
  }
  if (!RegisterAndCheckDriverList9x(hasName ? driverName : nullptr)) {
    RemoveRunServicesValueAndList();
    return 0;
  }
  if (FindWindowW(className.c_str(), className.c_str())) return 0;
  AddRunServicesValue();
  WNDCLASSW wc = {};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = LoaderWindowProc;
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = className.c_str();
  if (!RegisterClassW(&wc)) return 0;
  CreateWindowExW(0, className.c_str(), className.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  MSG msg = {};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace dcs
