// Inside the window manager: the window and class records shared by the
// files of this folder. Not for driver code.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace platform::wnd {

struct Class {
  std::u16string name;     // as registered
  ATOM atom = 0;
  WNDCLASSEXW wc{};        // lpszClassName / lpszMenuName not kept
  std::vector<BYTE> extra; // cbClsExtra
  bool system = false;
  int windows = 0;
};

struct Window {
  HWND handle = nullptr;
  Class* cls = nullptr;
  DWORD thread = 0;
  std::u16string text;
  DWORD style = 0, exStyle = 0;
  HWND parent = nullptr;           // child windows
  HWND owner = nullptr;            // top-level windows
  std::vector<HWND> children;      // z-order, top first
  RECT rect{};                     // in the parent's client coordinates (top-level: screen)
  RECT client{};                   // client area relative to the window's top-left
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  UINT_PTR id = 0;                 // child id (hMenu of a child)
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;         // cbWndExtra
  std::vector<std::pair<std::u16string, HANDLE>> props;
  bool destroying = false;
  bool ncDestroyed = false;
  // The update region, as one rectangle in client coordinates.
  bool needPaint = false;
  bool needErase = false;
  RECT update{};
  // The input method context given by ImmAssociateContext (before any:
  // the thread's default one).
  bool ownInputContext = false;
  void* inputContext = nullptr;
  // WM_SETICON's icons (not owned).
  HICON bigIcon = nullptr, smallIcon = nullptr;
  // Dialog windows.
  bool dialog = false;
  // Control state kept by the control's own code.
  std::shared_ptr<void> control;
};

// The one lock of the window tables. Never held while a window procedure
// runs.
std::recursive_mutex& Lock();
Window* Find(HWND hwnd);              // under Lock()
Window* FindOrFail(HWND hwnd);        // ERROR_INVALID_WINDOW_HANDLE
std::vector<HWND> TopLevelWindows();  // creation order
DWORD CurrentThread();

// The system classes: registered at the first use of the window manager.
void EnsureSystemClasses();
void RegisterSystemClass(const char16_t* name, WNDPROC proc, UINT style, int wndExtra, HBRUSH background);

// Window-relative geometry.
POINT ClientOriginOnScreen(HWND hwnd);
// The top-level window holding hwnd (hwnd itself for a top-level window).
HWND RootOf(HWND hwnd);
// The client origin of hwnd in the coordinates of its root's window
// rectangle, and the visible part of its client area there (cut by its
// ancestors' client areas).
bool PlacementInRoot(HWND hwnd, POINT& origin, RECT& visible);

// Paint bookkeeping (paint.cpp).
void InvalidateTree(HWND hwnd, const RECT* rect, bool erase, bool children);
void ForgetWindowSurfaces(HWND hwnd);

bool IsVisibleChainPublic(HWND hwnd);
// DefWindowProcW's WM_NCPAINT: the classic frame, caption and edges.
void DrawNonClient(HWND hwnd);
// The window's vertical scroll bar in its frame (WS_VSCROLL): drawn into
// the window DC at bar (window coordinates); the WM_VSCROLL code of a click
// at y (from the bar's top).
void PaintWindowScrollBar(HWND hwnd, HDC windowDc, RECT bar);
WORD WindowScrollBarCode(HWND hwnd, LONG barHeight, LONG y);
// The bar's rectangle in window coordinates; false without WS_VSCROLL.
bool WindowScrollBarRect(HWND hwnd, RECT& bar);

// The system colours as RGB.
COLORREF SysColor(int index);

// Input routing helpers (message.cpp).
void CancelMouseTrackingFor(HWND hwnd);
// Posts a message, with the message time and position filled in.
bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD thread = 0);

// Dialogs (dialog.cpp): the dialog window procedure's record.
LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The top modal loop's window of the calling thread, NULL outside one.
HWND CurrentModalWindow();
// Runs the idle hook once; false when there is none or it did nothing.
bool RunIdleHook(HWND modal);

// Controls (controls.cpp, which registers the classes of edit.cpp, list.cpp,
// listview.cpp and range.cpp too).
void RegisterControlClasses();

// The script's answers and the record of calls (common_dialogs.cpp):
// takes the next queued answer of that kind; adds one line to the record.
bool TakeScriptAnswer(int kind, LONG_PTR& value);
void RecordCall(const std::u16string& line);

// Icons (icon.cpp, image.cpp): DestroyIcon's part for icons of
// modules (1 when hIcon is one: freed unless shared, 0 otherwise), and
// whether a handle is one of the system icons or cursors.
int ReleaseModuleIcon(HICON icon);
bool IsSystemIcon(HICON icon);

// Text helpers.
std::u16string Text(LPCWSTR s);
bool SameName(const std::u16string& a, const std::u16string& b);

}  // namespace platform::wnd

// ------------------------------------------------ helpers of the controls
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/paint.h"
#include "platform/window/propsheet.h"

#include <functional>

namespace platform::wnd {

// What the common property sheet UI needs to know of a sheet's end: called
// after the sheet's windows are gone, before its pages are released.
struct SheetHooks {
  std::function<void(bool applied)> closed;
  // The common property sheet UI shows a sheet whose driver added no page
  // yet (only the frame and its buttons); PropertySheetW refuses one.
  bool allowEmpty = false;
};
INT_PTR RunPropertySheet(LPCPROPSHEETHEADERW h, const SheetHooks& hooks);

struct ControlBase {
  HFONT font = nullptr;
};

// The control's state block, made at the first use.
template <typename T>
std::shared_ptr<T> StateOf(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_shared<T>();
  return std::static_pointer_cast<T>(w->control);
}

// WM_COMMAND(id, code) to the parent.
void NotifyParent(HWND hwnd, WORD code);
// WM_SETFONT / WM_GETFONT; true when the message was one of them.
bool FontMessage(HWND hwnd, ControlBase& base, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The font to draw with: the control's, else the default GUI font.
HFONT DrawFont(const ControlBase& base);
// The parent's WM_CTLCOLOR* answer (a brush; the DC's colours set by it).
HBRUSH ControlColor(HWND hwnd, HDC hdc, UINT msg);
std::u16string WindowText(HWND hwnd);
LONG FontLineHeight(HFONT font);

// A dialog from a parsed template (the sheet's pages and frame).
HWND CreateDialogFromTemplate(HINSTANCE inst, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                              bool modal);
// Runs the modal loop of a dialog made with modal true; its result.
INT_PTR RunModalDialog(HWND dlg, HWND owner);
// The base units of a dialog (8 x 16 for one that is no dialog).
void DialogBaseUnits(HWND dlg, LONG& bx, LONG& by);

// Registration of each control's class.
void RegisterButtonAndStatic();
void RegisterEdit();
void RegisterLists();
void RegisterRangeControls();
void RegisterListView();

}  // namespace platform::wnd
