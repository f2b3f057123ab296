// Helpers the dialog tests share: a list of steps the idle hook plays into
// the modal dialog one per idle call, button clicks and typing into a
// dialog's controls, and the sheet's two resource libraries opened from the
// driver folder.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/common_dialogs.h"
#include "platform/window/dialog.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"
#include "settings/dat_file.h"
#include "settings/resource_libraries.h"
#include "ui/controls/sheet_context.h"

namespace zdtest {

// The steps PlaySteps plays; a test's TearDown clears them with ClearSteps.
inline std::vector<std::function<void(HWND)>> g_steps;
inline size_t g_step = 0;

inline BOOL CALLBACK PlaySteps(HWND modal, LPVOID) {
  if (g_step >= g_steps.size()) return FALSE;
  g_steps[g_step++](modal);
  return TRUE;
}
inline void ClearSteps() {
  g_steps.clear();
  g_step = 0;
}

// What the screen shows of a control: its pixels, row by row, as the
// window holding it paints them (empty for a control that is not there).
inline std::vector<COLORREF> ControlPixels(HWND control) {
  std::vector<COLORREF> out;
  LONG w = 0, h = 0;
  BYTE* px = nullptr;
  if (!control || !PlatformWindowPixels(control, &w, &h, &px)) return out;
  HWND root = control;
  while (GetParent(root)) root = GetParent(root);
  RECT r{}, top{};
  GetWindowRect(control, &r);
  GetWindowRect(root, &top);
  for (LONG y = r.top - top.top; y < r.bottom - top.top; ++y)
    for (LONG x = r.left - top.left; x < r.right - top.left; ++x)
      if (x >= 0 && y >= 0 && x < w && y < h) {
        const BYTE* p = px + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
        out.push_back(RGB(p[2], p[1], p[0]));
      }
  PlatformFreePixels(px);
  return out;
}

// Whether a control's pixels draw something: more than one colour.
inline bool DrawsAPicture(const std::vector<COLORREF>& pixels) {
  for (COLORREF c : pixels)
    if (c != pixels.front()) return true;
  return false;
}

inline void Click(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Types into the control as the user would, with the focus on it.
inline void Type(HWND dialog, int id, const char16_t* text) {
  SetFocus(GetDlgItem(dialog, id));
  PlatformType(text);
  PlatformPumpMessages();
}

inline std::u16string Text(HWND dialog, int id) {
  WCHAR text[64] = {};
  GetDlgItemTextW(dialog, id, text, 64);
  return text;
}

// The visible owner window, of a class of its own, that the page or dialog
// under test opens over; the platform's answers and recorded calls cleared
// and the steps set to play into the modal dialogs.
inline HWND OpenOwnerFrame(const char16_t* className, WNDPROC proc, int width, int height) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  RegisterClassW(&wc);
  HWND frame = CreateWindowExW(0, className, u"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                               nullptr, nullptr);
  PlatformClearAnswers();
  PlatformClearRecordedCalls();
  PlatformSetIdleHook(PlaySteps, nullptr);
  return frame;
}

// Opens the string and dialog libraries of the driver folder into the sheet.
inline void OpenSheetLibraries(SheetContext& sheet) {
  WCHAR folder[MAX_PATH];
  ASSERT_TRUE(GetDriverFolder(folder, MAX_PATH, nullptr));
  sheet.StringLib = OpenResourceLibrary((std::u16string(folder) + u"ZDHKS%s.DLL").c_str());
  sheet.DialogLib = OpenResourceLibrary((std::u16string(folder) + u"ZDHKR%s.DLL").c_str());
  ASSERT_NE(sheet.StringLib, nullptr);
  ASSERT_NE(sheet.DialogLib, nullptr);
}

}  // namespace zdtest
