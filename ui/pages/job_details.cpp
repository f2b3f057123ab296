// The job details dialog (see job_details.h).
#include "ui/pages/job_details.h"

#include <cstring>

#include "platform/base/text.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "settings/resource_libraries.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/sheet_context.h"

namespace {

constexpr int kNameBufferChars = 40;
constexpr int kPinBufferChars = 20;
constexpr int kMessageChars = 256;

const ControlTextEntry kJobDetailsTexts[] = {
    {IDC_JOB_DETAILS_PIN_GROUP, 7901},  {IDC_JOB_DETAILS_NAME_LABEL, 7902}, {IDC_JOB_DETAILS_ASK, 7903},
    {IDC_JOB_DETAILS_PIN_LABEL, 7904},  {IDC_JOB_DETAILS_NAME_GROUP, 7905}, {IDC_JOB_DETAILS_KEEP, 7906},
    {IDCANCEL, 2211},                   {IDOK, 2210},                       {-1, 0},
};

// The working values while the dialog is open: the last good texts of the
// two edits (their filters put a refused keystroke back to them) and the
// flags the check boxes toggle.
WCHAR g_jobName[kNameBufferChars];
WCHAR g_pin[kPinBufferChars];
DWORD g_flags;

SheetContext* Sheet(HWND dialog) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

void Warn(HWND dialog, const SheetContext* sheet, UINT id) {
  WCHAR text[kMessageChars] = {}, caption[kMessageChars] = {};
  LoadResourceString(sheet->StringLib, id, text, kMessageChars);
  LoadResourceString(sheet->StringLib, IDS_JOB_DETAILS_CAPTION, caption, kMessageChars);
  MessageBoxW(dialog, text, caption, MB_ICONWARNING);
}

void CenterOnDesktop(HWND dialog) {
  RECT desk{}, own{};
  GetWindowRect(GetDesktopWindow(), &desk);
  GetWindowRect(dialog, &own);
  const int x = (desk.right - desk.left) / 2 - (own.right - own.left) / 2;
  const int y = (desk.bottom - desk.top) / 2 - (own.bottom - own.top) / 2;
  SetWindowPos(dialog, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
}

void InitDialog(HWND dialog, SheetContext* sheet) {
  WCHAR title[kMessageChars] = {};
  LoadResourceString(sheet->StringLib, IDS_JOB_DETAILS_TITLE, title, kMessageChars);
  SetWindowTextW(dialog, title);
  SetDialogFont(dialog, sheet->DialogFont);
  SetDlgItemTextsFromTable(dialog, kJobDetailsTexts, sheet->StringLib);
  const PrivateDevMode* pd = sheet->PrivateDm;
  // A DEVMODE may bring a PIN the printer cannot take, or a name that
  // fills its field without an end: neither is shown as it is. A longer
  // text in an edit would also be refused by the filter, which then puts
  // back the same text again and again.
  g_pin[0] = 0;
  if (!(pd->JobTypeOption & JOBF_PIN_UNSET) && pd->JobPin >= 0 && pd->JobPin <= 9999) {
    wsprintfW(g_pin, u"%04d", static_cast<int>(pd->JobPin));
    SetDlgItemTextW(dialog, IDC_JOB_DETAILS_PIN, g_pin);
  }
  memset(g_jobName, 0, sizeof g_jobName);
  for (int i = 0; i < kJobNameMaxChars && pd->JobName[i]; ++i) g_jobName[i] = pd->JobName[i];
  WCHAR shown[kNameBufferChars];
  lstrcpyW(shown, g_jobName);
  SetDlgItemTextW(dialog, IDC_JOB_DETAILS_NAME, shown);
  g_flags = pd->JobTypeOption;
  CheckDlgButton(dialog, IDC_JOB_DETAILS_ASK, (g_flags & JOBF_PROMPT_AT_PRINT) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_JOB_DETAILS_KEEP, (g_flags & JOBF_PERMANENT) ? BST_CHECKED : BST_UNCHECKED);
  CenterOnDesktop(dialog);
}

void Toggle(HWND dialog, int id, DWORD bit) {
  g_flags ^= bit;
  CheckDlgButton(dialog, id, (g_flags & bit) ? BST_CHECKED : BST_UNCHECKED);
  NotifySheetChanged(dialog);
}

// OK: the name (empty only when it is asked at print time), then a PIN of
// four digits; the dialog stays open on either fault.
void Accept(HWND dialog, SheetContext* sheet) {
  PrivateDevMode* pd = sheet->PrivateDm;
  if (g_jobName[0] == 0 && !(g_flags & JOBF_PROMPT_AT_PRINT)) {
    Warn(dialog, sheet, IDS_JOB_NAME_MISSING);
    SetFocus(GetDlgItem(dialog, IDC_JOB_DETAILS_NAME));
    return;
  }
  // The field takes at most 16 characters and its end, whatever the edit
  // holds.
  WCHAR name[kJobNameMaxChars + 1] = {};
  GetDlgItemTextW(dialog, IDC_JOB_DETAILS_NAME, name, kJobNameMaxChars + 1);
  memset(pd->JobName, 0, sizeof pd->JobName);
  memcpy(pd->JobName, name, sizeof name);
  if (lstrlenW(g_pin) < kJobPinDigits) {
    Warn(dialog, sheet, IDS_JOB_PIN_SHORT);
    SetFocus(GetDlgItem(dialog, IDC_JOB_DETAILS_PIN));
    return;
  }
  WCHAR pin[kPinBufferChars] = {};
  GetDlgItemTextW(dialog, IDC_JOB_DETAILS_PIN, pin, kPinBufferChars);
  if (pin[0]) {
    BOOL number = FALSE;
    const UINT value = GetDlgItemInt(dialog, IDC_JOB_DETAILS_PIN, &number, FALSE);
    // More digits than the printer takes count as no number.
    if (!number || value > 9999) {
      MessageBeep(MB_ICONASTERISK);
      return;
    }
    pd->JobPin = static_cast<LONG>(value);
  }
  g_flags &= ~JOBF_PIN_UNSET;
  pd->JobTypeOption = g_flags;
  EndDialog(dialog, IDOK);
}

}  // namespace

INT_PTR CALLBACK JobDetailsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* sheet = reinterpret_cast<SheetContext*>(lParam);
    if (sheet && sheet->PrivateDm) InitDialog(dialog, sheet);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  SheetContext* sheet = Sheet(dialog);
  if (!sheet || !sheet->PrivateDm) {
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
    return FALSE;
  }
  const WORD code = HIWORD(wParam);
  switch (LOWORD(wParam)) {
    case IDC_JOB_DETAILS_NAME:
      FilterTextEdit(dialog, code, IDC_JOB_DETAILS_NAME, u"", 32, 126, kJobNameMaxChars, g_jobName,
                     kNameBufferChars, 4);
      return TRUE;
    case IDC_JOB_DETAILS_PIN:
      FilterTextEdit(dialog, code, IDC_JOB_DETAILS_PIN, u"", u'0', u'9', kJobPinDigits, g_pin, kPinBufferChars, 0);
      return TRUE;
    case IDC_JOB_DETAILS_ASK:
      Toggle(dialog, IDC_JOB_DETAILS_ASK, JOBF_PROMPT_AT_PRINT);
      return TRUE;
    case IDC_JOB_DETAILS_KEEP:
      Toggle(dialog, IDC_JOB_DETAILS_KEEP, JOBF_PERMANENT);
      return TRUE;
    case IDOK:
      Accept(dialog, sheet);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}
