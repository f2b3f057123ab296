// Provisional dialog manager: see dialog.h.
#include "platform/dialog.h"

#include <mutex>
#include <vector>

#include "platform/errors.h"

namespace {

struct RunningDialog {
  HWND hwnd;
  bool ended;
  INT_PTR result;
};

std::mutex g_lock;
std::vector<RunningDialog> g_running;  // dialogs inside their WM_INITDIALOG
ULONG_PTR g_nextHandle = 0;
bool g_scripted = false;
INT_PTR g_scriptedResult = 0;
bool g_anyDialog = false;
HINSTANCE g_lastInstance = nullptr;
LPCDLGTEMPLATEW g_lastTemplate = nullptr;

// Dialog handles are never reused within a process, so a stale handle
// cannot end a later dialog.
HWND NewDialogHandle() {
  // The caller must hold g_lock, which keeps handles distinct across threads. The first handle is
  // 0x7D000004, the next 0x7D000008.
  ++g_nextHandle;
  return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7D000000) + g_nextHandle * 4);
}

}  // namespace

PLATFORM_API INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate,
                                                    HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  (void)hWndParent;
  if (hDialogTemplate == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  HWND hwnd;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    hwnd = NewDialogHandle();
    // Registered before the procedure is called, because EndDialog accepts only handles it finds
    // in this list.
    g_running.push_back(RunningDialog{hwnd, false, 0});
    g_anyDialog = true;
    g_lastInstance = hInstance;
    g_lastTemplate = hDialogTemplate;
  }
  // The procedure runs without the lock: it may call EndDialog or open a
  // nested dialog.
  if (lpDialogFunc) lpDialogFunc(hwnd, WM_INITDIALOG, 0, dwInitParam);

  std::lock_guard<std::mutex> guard(g_lock);
  RunningDialog done{hwnd, false, 0};
  // Looked up by handle, not by position: nested dialogs and other threads may have added or
  // removed entries while the lock was free.
  for (size_t i = 0; i < g_running.size(); ++i) {
    if (g_running[i].hwnd == hwnd) {
      done = g_running[i];
      g_running.erase(g_running.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  // A result from EndDialog wins over the scripted one. With neither, the call fails with -1.
  if (done.ended) return done.result;
  if (g_scripted) return g_scriptedResult;
  SetLastError(ERROR_NOT_SUPPORTED);
  return -1;
}

PLATFORM_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (RunningDialog& d : g_running) {
    if (d.hwnd == hDlg) {
      // Only marks the entry; DialogBoxIndirectParamW removes it once the procedure has returned.
      // A repeated call before that succeeds and replaces the result.
      d.ended = true;
      d.result = nResult;
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

PLATFORM_API void PlatformSetDialogResult(BOOL scripted, INT_PTR result) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_scripted = scripted != FALSE;
  g_scriptedResult = scripted ? result : 0;
}

PLATFORM_API BOOL PlatformGetLastDialog(HINSTANCE* instance, LPCDLGTEMPLATEW* dialogTemplate) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Only the pointers were recorded, so the template can be read just as long as its owner keeps
  // it. A call refused for a NULL template leaves the previous record in place.
  if (instance) *instance = g_lastInstance;
  if (dialogTemplate) *dialogTemplate = g_lastTemplate;
  return g_anyDialog ? TRUE : FALSE;
}
