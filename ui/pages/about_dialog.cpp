// The About dialog (see about_dialog.h).
#include "ui/pages/about_dialog.h"

#include "platform/base/text.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/paint.h"
#include "settings/resource_libraries.h"
#include "settings/process_lock.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/dialog_utils.h"

namespace {

constexpr int kAboutChars = 256;

const ControlTextEntry kAboutTexts[] = {{IDC_ABOUT_LABEL, 2800}, {IDOK, 2210}, {-1, 0}};

// The plug-in's own texts, should its string table not be found beside it.
constexpr const WCHAR* kVersionFallback = u"VEK ZDHK Printer Driver";
constexpr const WCHAR* kNoticeFallback = u"Copyright (C) Morvane";

void OwnString(UINT id, LPCWSTR fallback, LPWSTR out) {
  if (LoadResourceString(GetDriverModule(), id, out, kAboutChars) <= 0) CopyWideBounded(out, fallback, kAboutChars);
}

}  // namespace

void FillAboutTexts(HWND dialog, SheetContext* s) {
  // The sentence that points at the Support page, only on a sheet that has
  // one.
  if ((s->SheetFlags & SHEET_SUPPORT_PAGE) == 0)
    if (HWND label = GetDlgItem(dialog, IDC_ABOUT_LABEL)) ShowWindow(label, SW_HIDE);
  WCHAR text[kAboutChars] = {};
  OwnString(IDS_ABOUT_VERSION, kVersionFallback, text);
  SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, text);
  WCHAR format[kAboutChars] = {}, line[kAboutChars] = {};
  LPCWSTR model = s->PrivateDm ? s->PrivateDm->DriverName : s->Caps.driverName;
  if (LoadResourceString(s->StringLib, IDS_ABOUT_MODEL_LINE, format, kAboutChars) > 0)
    wnsprintfW(line, kAboutChars, format, model);
  else
    CopyWideBounded(line, model, kAboutChars);
  SetDlgItemTextW(dialog, IDC_ABOUT_MODEL, line);
  OwnString(IDS_ABOUT_NOTICE, kNoticeFallback, text);
  SetDlgItemTextW(dialog, IDC_ABOUT_NOTICE, text);
  HWND logo = GetDlgItem(dialog, IDC_ABOUT_LOGO);
  if (!logo) return;
  if (s->Caps.logo == -1) {
    ShowWindow(logo, SW_HIDE);
    return;
  }
  const INT bitmap = ReadNewLogoFlag(s->PrinterHandle, s->Caps.driverName) == 1 ? IDB_ABOUT_NEW_LOGO : IDB_ABOUT_LOGO;
  SendMessageW(logo, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib), bitmap);
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* s = reinterpret_cast<SheetContext*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      if (!s) return TRUE;
      WCHAR title[kAboutChars] = {};
      if (LoadResourceString(s->StringLib, IDS_ABOUT_TITLE, title, kAboutChars) > 0) SetWindowTextW(dialog, title);
      if (s->DialogFont) SetDialogFont(dialog, s->DialogFont);
      SetDlgItemTextsFromTable(dialog, kAboutTexts, s->StringLib);
      FillAboutTexts(dialog, s);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return FALSE;
    case WM_NCPAINT:
      // The logo realises its palette as the frame is drawn. (The window
      // is not updated from here: inside the paint that sends this, an
      // update would draw the controls before the dialog's background is
      // erased over them.)
      SendDlgItemMessageW(dialog, IDC_ABOUT_LOGO, WM_QUERYNEWPALETTE, 0, 0);
      return FALSE;
    case WM_QUERYNEWPALETTE:
      return static_cast<INT_PTR>(SendDlgItemMessageW(dialog, IDC_ABOUT_LOGO, WM_QUERYNEWPALETTE, 0, 0));
    default:
      return FALSE;
  }
}
