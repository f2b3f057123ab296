// Dialog helpers, edit filters and help handling (see dialog_utils.h).
#include "ui/controls/dialog_utils.h"

#include <algorithm>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/spooler/spooler.h"
#include "platform/system/profile.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/image.h"
#include "platform/window/propsheet.h"
#include "settings/capability_file.h"
#include "settings/capability_lookups.h"
#include "settings/global_tables.h"
#include "settings/number_text.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "settings/user_paper_table.h"

// Supplies the dialogs with shared helpers: labels, fonts and combo boxes filled from string
// resources, filters for edit fields, the removal of help when none is available, a warning dialog
// and an icon cache. The filters rely on the order of edit notifications: text noted at
// EN_SETFOCUS or EN_CHANGE is what a refused keystroke at EN_UPDATE brings back, so a dialog must
// pass on all of these codes. ShowManualDuplexCopiesWarning reads the printer value that its
// dialog procedure writes, which is how a dismissed warning stays away.
const ControlTextEntry kManualDuplexTexts[] = {
    {IDC_MANUAL_DUPLEX_DONT_SHOW, 11700},
    {IDOK, 2210},
    {-1, 0},
};

namespace {

constexpr INT kLabelChars = 256;     // labels and the dialog 2300 message: 255 characters
constexpr INT kFieldChars = 256;     // an edit field's text as the filters read it
// FilterNumericEdit is given no size for saved, so a caller's buffer must hold 64 characters.
constexpr INT kNumberSavedChars = 64;

// File-wide state, handed out by CachedIconTable and emptied by DestroyCachedIcons.
HICON g_iconTable[ICON_TABLE_SLOTS];

// A refused keystroke: beep, the last good text back, the caret before the
// refused character.
void Refuse(HWND dialog, INT editId, LPCWSTR saved, DWORD selection) {
  MessageBeep(0xFFFFFFFF);
  // Setting the text makes the edit control notify its parent again, so the filters are re-entered
  // from here, before the caret is placed.
  SetDlgItemTextW(dialog, editId, saved);
  // After typing x behind "12" the selection is 3,3, and the caret goes back to 2,2. A selection
  // at 0 would give -1, which is no position.
  SendDlgItemMessageW(dialog, editId, EM_SETSEL, static_cast<WPARAM>(HIWORD(selection)) - 1,
                      static_cast<LPARAM>(LOWORD(selection)) - 1);
}

// The character before the caret (index = low word of the selection - 1),
// 0 when that index lies outside the text.
WCHAR CharBeforeCaret(LPCWSTR text, DWORD selection) {
  INT k = static_cast<INT>(LOWORD(selection)) - 1;
  // In "12x" with the caret at 3 the index is 2, which gives x.
  return (k >= 0 && k < lstrlenW(text)) ? text[k] : 0;
}

void MoveToRect(HWND dialog, HWND control, const RECT& r) {
  (void)dialog;
  MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// The window rectangle of a control in the dialog's client coordinates.
RECT RectInDialog(HWND dialog, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  // GetWindowRect answers in screen coordinates, but MoveWindow places a child in its parent's
  // client coordinates.
  ScreenToClient(dialog, &a);
  ScreenToClient(dialog, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

}  // namespace

void SetDlgItemTextsFromTable(HWND dialog, const ControlTextEntry* table, HMODULE stringLib) {
  if (!table) return;
  // The table must end with control id -1. Entries whose control the dialog lacks are skipped, so
  // one table can serve several templates.
  for (const ControlTextEntry* e = table; e->controlId != -1; ++e) {
    if (!GetDlgItem(dialog, e->controlId)) continue;
    WCHAR text[kLabelChars];
    LoadResourceString(stringLib, static_cast<UINT>(e->stringId), text, kLabelChars);
    SetDlgItemTextW(dialog, e->controlId, text);
  }
}

BOOL CALLBACK SetChildFontProc(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), 0);
  // TRUE keeps the enumeration going; FALSE would leave the remaining children with their old
  // font.
  return TRUE;
}

void SetDialogFont(HWND dialog, HFONT font) {
  SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  EnumChildWindows(dialog, SetChildFontProc, reinterpret_cast<LPARAM>(font));
}

void FillComboFromStringIds(HWND dialog, INT comboId, INT firstId, INT lastId, const INT* itemData, INT wanted,
                            HMODULE stringLib) {
  SendDlgItemMessageW(dialog, comboId, CB_RESETCONTENT, 0, 0);
  INT chosen = -1;
  for (INT id = firstId; id <= lastId; ++id) {
    WCHAR text[40];
    LoadResourceString(stringLib, static_cast<UINT>(id), text, 40);
    LRESULT index = SendDlgItemMessageW(dialog, comboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (itemData) {
      // itemData needs lastId - firstId + 1 values, in the order of the string ids.
      INT value = itemData[id - firstId];
      // A sorted combo box may insert the text anywhere, so the data goes to the row that
      // CB_ADDSTRING returned.
      SendDlgItemMessageW(dialog, comboId, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
      if (value == wanted && index >= 0) chosen = static_cast<INT>(index);
    }
  }
  // Without item data, or when no value matches, wanted itself is taken as the row number; a
  // number beyond the list clears the selection.
  SendDlgItemMessageW(dialog, comboId, CB_SETCURSEL, static_cast<WPARAM>(chosen >= 0 ? chosen : wanted), 0);
}

// Unlike FillComboFromStringIds, this selects nothing: it returns the row holding wanted, or 0
// when there is none, and leaves the selection to the caller. The item data is the offset from
// firstId, so with firstId 100 string 102 carries 2.
INT FillComboFromStringRange(HWND dialog, const SheetResources* sheet, INT comboId, WORD count, INT firstId,
                             WORD wanted) {
  SendDlgItemMessageW(dialog, comboId, CB_RESETCONTENT, 0, 0);
  INT found = 0;
  for (INT i = 0; i < count; ++i) {
    WCHAR text[64];
    LoadResourceString(sheet ? sheet->StringLib : nullptr, static_cast<UINT>(firstId + i), text, 64);
    LRESULT index = SendDlgItemMessageW(dialog, comboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageW(dialog, comboId, CB_SETITEMDATA, static_cast<WPARAM>(index), i);
    if (i == wanted && index >= 0) found = static_cast<INT>(index);
  }
  return found;
}

// The code comes back unchanged on every path; the effect is on the field and on saved. EN_UPDATE
// judges the character just typed and then the range, while EN_KILLFOCUS turns an empty field into
// the default.
WORD FilterNumericEdit(HWND dialog, WORD code, INT editId, INT defaultValue, INT minimum, INT maximum,
                       LPWSTR saved, BOOL isSigned) {
  if (code != EN_SETFOCUS && code != EN_KILLFOCUS && code != EN_CHANGE && code != EN_UPDATE) return code;
  WCHAR text[kFieldChars] = {};
  GetDlgItemTextW(dialog, editId, text, kFieldChars);
  switch (code) {
    case EN_SETFOCUS:
    case EN_CHANGE:
      if (saved) lstrcpynW(saved, text, kNumberSavedChars);
      return code;
    case EN_KILLFOCUS:
      if (text[0] == 0) SetDlgItemInt(dialog, editId, static_cast<UINT>(defaultValue), isSigned);
      return code;
    default:
      break;
  }
  DWORD selection = static_cast<DWORD>(SendDlgItemMessageW(dialog, editId, EM_GETSEL, 0, 0));
  // With the caret at the start there is no character to judge, and the range isn't applied
  // either. This lets the user empty the field while typing; the default arrives when the focus
  // leaves.
  if (selection == 0) return code;
  INT k = static_cast<INT>(LOWORD(selection)) - 1;
  INT length = lstrlenW(text);
  WCHAR c = CharBeforeCaret(text, selection);
  WCHAR next = (k + 1 >= 0 && k + 1 < length) ? text[k + 1] : 0;
  // A zero is refused in front of other text: typing 0 before "5" gives k = 0 and length 2. In
  // "10" it has k = 1 and passes. A sign passes only in a signed field, at the start and not
  // followed by another sign.
  bool accepted = length == 0 || (c >= u'1' && c <= u'9') || (c == u'0' && length == 1) || (c == u'0' && k >= 1) ||
                  (isSigned && k == 0 && (c == u'-' || c == u'+') && next != u'-' && next != u'+');
  if (!accepted) {
    Refuse(dialog, editId, saved ? saved : u"", selection);
    return code;
  }
  LONG value = ParseSignedDecimal(text);
  // The limits apply during typing, not on leaving: with a minimum of 10, typing 5 shows 10 at
  // once, and with a maximum of 100, 250 becomes 100.
  if (value < minimum)
    SetDlgItemInt(dialog, editId, static_cast<UINT>(minimum), isSigned);
  else if (value > maximum)
    SetDlgItemInt(dialog, editId, static_cast<UINT>(maximum), isSigned);
  return code;
}

// Works like FilterNumericEdit, but with a caller-given character range and maximum length instead
// of number rules. Kinds 4 and 8 each refuse one more character, the double quote and the comma;
// other kinds use the range alone.
WORD FilterTextEdit(HWND dialog, WORD code, INT editId, LPCWSTR defaultText, WORD lowest, WORD highest,
                    INT maxLength, LPWSTR saved, INT savedChars, INT kind) {
  if (code != EN_SETFOCUS && code != EN_KILLFOCUS && code != EN_CHANGE && code != EN_UPDATE) return code;
  WCHAR text[kFieldChars] = {};
  GetDlgItemTextW(dialog, editId, text, kFieldChars);
  switch (code) {
    case EN_SETFOCUS:
    case EN_CHANGE:
      if (saved && savedChars > 0) lstrcpynW(saved, text, savedChars);
      return code;
    case EN_KILLFOCUS:
      if (text[0] == 0) SetDlgItemTextW(dialog, editId, defaultText ? defaultText : u"");
      return code;
    default:
      break;
  }
  DWORD selection = static_cast<DWORD>(SendDlgItemMessageW(dialog, editId, EM_GETSEL, 0, 0));
  INT length = lstrlenW(text);
  WCHAR c = CharBeforeCaret(text, selection);
  bool good = length == 0 || (c >= lowest && c <= highest);
  if (kind == 4) good = good && length != 0 && c != u'"';
  if (kind == 8) good = good && length != 0 && c != u',';
  // The character counts only when the caret is past the start, so an emptied field is accepted
  // even for kinds 4 and 8, where length 0 is not good. The length limit holds at any caret
  // position.
  if (LOWORD(selection) != 0 && !good)
    Refuse(dialog, editId, saved ? saved : u"", selection);
  else if (length > maxLength)
    Refuse(dialog, editId, saved ? saved : u"", selection);
  return code;
}

// Judges the whole text, not just the character before the caret, so pasted text is checked as
// well. A null memory switches the filter off, and EN_KILLFOCUS is left alone.
WORD FilterLengthEdit(HWND dialog, WORD code, INT editId, LengthFieldMemory* memory) {
  if (!memory || (code != EN_SETFOCUS && code != EN_CHANGE && code != EN_UPDATE)) return code;
  constexpr INT kMemoryChars = sizeof memory->text / sizeof memory->text[0];
  WCHAR text[kFieldChars] = {};
  GetDlgItemTextW(dialog, editId, text, kFieldChars);
  if (code != EN_UPDATE) {
    lstrcpynW(memory->text, text, kMemoryChars);
    // Noted together with the text, so that a refused keystroke can restore both.
    memory->modified = SendDlgItemMessageW(dialog, editId, EM_GETMODIFY, 0, 0) != 0;
    return code;
  }
  INT points = 0;
  bool good = true;
  // "12.5" passes; "1.2.5" stops at its second point, when points reaches 2. An empty text passes.
  for (const WCHAR* c = text; *c && good; ++c) good = *c == u'.' ? ++points == 1 : (*c >= u'0' && *c <= u'9');
  if (good) return code;
  // Putting the text back clears the modify flag (and notes the text
  // again): the flag the field had before the keystroke is restored.
  const BOOL modified = memory->modified;
  // Refuse sets the text, and the EN_CHANGE this causes writes to memory->text; a separate copy
  // keeps source and target apart.
  WCHAR before[kMemoryChars];
  lstrcpynW(before, memory->text, kMemoryChars);
  DWORD selection = static_cast<DWORD>(SendDlgItemMessageW(dialog, editId, EM_GETSEL, 0, 0));
  // Refuse subtracts 1 from both ends, so a caret at 0 is raised to 1 to end up at 0 again.
  if (LOWORD(selection) == 0) selection = MAKELONG(1, 1);
  Refuse(dialog, editId, before, selection);
  SendDlgItemMessageW(dialog, editId, EM_SETMODIFY, static_cast<WPARAM>(modified), 0);
  // The nested EN_CHANGE has noted the cleared flag, so the remembered one is put back too.
  memory->modified = modified;
  return code;
}

void NotifySheetChanged(HWND page) {
  // The parent of a page is the property sheet, which enables its Apply button on this message.
  SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

// Returns the number of digits used, so a caller can go on behind them: "12,5" gives 12 and 2. No
// digits or a null text give 0 and 0. The value is kept modulo 65536, so "65537" gives 1 with 5
// digits used.
INT ParseDecimalShort(LPCWSTR text, SHORT* out) {
  WORD value = 0;
  INT used = 0;
  if (text)
    for (; text[used] >= u'0' && text[used] <= u'9'; ++used)
      value = static_cast<WORD>(value * 10u + static_cast<WORD>(text[used] - u'0'));
  if (out) *out = static_cast<SHORT>(value);
  return used;
}

LPCWSTR FindWideChar(LPCWSTR text, WCHAR ch) {
  if (!text) return nullptr;
  INT length = lstrlenW(text);
  // The terminator isn't searched, so looking for character 0 gives null.
  for (INT i = 0; i < length; ++i)
    if (text[i] == ch) return text + i;
  return nullptr;
}

INT FindComma(LPCWSTR text) {
  LPCWSTR at = FindWideChar(text, u',');
  // The index counts from 0: "12,5" gives 2. A null text gives -1, as does one without a comma.
  return at ? static_cast<INT>(at - text) : -1;
}

void CopyPrinterName(SheetResources* sheet) {
  if (!sheet) return;
  PRINTER_INFO_2W* info = GetPrinterInfo2(sheet->PrinterHandle);
  if (!info) return;
  if (info->pPrinterName) {
    // Both copies are cut at their fields (the ANSI one at a whole
    // character) and always terminated.
    lstrcpynW(sheet->FullPrinterName, info->pPrinterName, 256);
    char ansi[sizeof sheet->FullPrinterNameAnsi] = {};
    // When the name doesn't fit, the conversion returns 0 and may leave the buffer without a
    // terminator.
    if (WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, sheet->FullPrinterName, -1, ansi, sizeof ansi, nullptr,
                            nullptr) == 0)
      ansi[sizeof ansi - 1] = 0;
    lstrcpynA(sheet->FullPrinterNameAnsi, ansi, sizeof sheet->FullPrinterNameAnsi);
  }
  // Released after both copies, because the printer name is reached through this block.
  GlobalFree(info);
}

INT ReadNewLogoFlag(HANDLE printer, LPCWSTR modelName) {
  WCHAR file[MAX_PATH];
  if (!FindCapabilityFile(printer, file, MAX_PATH)) return 0;
  WCHAR section[128] = {};
  // Two lookups: the model name is a key in [Capability] whose value names the section that holds
  // NewLogo. A missing file or a missing NewLogo gives 0.
  GetPrivateProfileStringW(u"Capability", modelName ? modelName : u"", u"", section, 128, file);
  return static_cast<INT>(GetPrivateProfileIntW(section, u"NewLogo", 0, file));
}

void ShowManualDuplexCopiesWarning(HWND parent, SheetResources* sheet, WORD sourceCode, WORD twoSided) {
  // The warning is for source code 1 combined with two-sided printing; other combinations return
  // without reading the printer.
  if (sourceCode != 1 || twoSided == 0 || !sheet) return;
  DWORD type = 0, value = 0, needed = 0;
  WCHAR name[] = u"ManualDuplexAndCopiesMsgDisable";
  // A value that can't be read counts as 0, so the warning is shown until the user has switched it
  // off. The name must match the one in param below, under which the dialog stores the choice.
  if (GetPrinterDataW(sheet->PrinterHandle, name, &type, reinterpret_cast<LPBYTE>(&value), sizeof value, &needed) !=
      ERROR_SUCCESS)
    value = 0;
  if (value != 0) return;
  // param lives on this stack frame, which is enough because the dialog is modal and ends before
  // the function returns.
  ManualDuplexWarningParam param{sheet, IDS_MANUAL_DUPLEX_MESSAGE, 0, u"ManualDuplexAndCopiesMsgDisable"};
  ResourceDialogBox(sheet->DialogLib, IDD_MANUAL_DUPLEX_WARNING, parent, ManualDuplexWarningDlgProc,
                    reinterpret_cast<LPARAM>(&param));
}

INT_PTR CALLBACK ManualDuplexWarningDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  // Null until WM_INITDIALOG has stored the pointer; earlier messages reach this procedure too,
  // hence the test under WM_COMMAND.
  auto* param = reinterpret_cast<ManualDuplexWarningParam*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      param = reinterpret_cast<ManualDuplexWarningParam*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      if (!param || !param->sheet) return FALSE;
      SetDialogFont(dialog, param->sheet->DialogFont);
      SetDlgItemTextsFromTable(dialog, kManualDuplexTexts, param->sheet->StringLib);
      if (GetDlgItem(dialog, IDC_MANUAL_DUPLEX_MESSAGE)) {
        WCHAR text[kLabelChars];
        LoadResourceString(param->sheet->StringLib, static_cast<UINT>(param->messageId), text, kLabelChars);
        SetDlgItemTextW(dialog, IDC_MANUAL_DUPLEX_MESSAGE, text);
      }
      CheckDlgButton(dialog, IDC_MANUAL_DUPLEX_DONT_SHOW, param->checked ? BST_CHECKED : BST_UNCHECKED);
      // FALSE tells the dialog manager not to set the default focus itself.
      return FALSE;
    }
    case WM_COMMAND:
      if (!param) return FALSE;
      switch (LOWORD(wParam)) {
        case IDC_MANUAL_DUPLEX_DONT_SHOW:
          // param->checked is the state that gets saved, and the button is set from it, so the two
          // agree whether or not the button toggles by itself.
          param->checked = param->checked ? 0 : 1;
          CheckDlgButton(dialog, IDC_MANUAL_DUPLEX_DONT_SHOW, param->checked ? BST_CHECKED : BST_UNCHECKED);
          return TRUE;
        case IDOK: {
          CopyPrinterName(param->sheet);
          // Writing printer data needs administrative access, so a new handle is opened by name
          // instead of using the sheet's. If that fails, the choice isn't stored, but the dialog
          // still closes with IDOK.
          PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
          HANDLE printer = nullptr;
          if (OpenPrinterW(param->sheet->FullPrinterName, &printer, &defaults)) {
            DWORD value = static_cast<DWORD>(param->checked);
            SetPrinterDataW(printer, const_cast<LPWSTR>(param->valueName), REG_DWORD,
                            reinterpret_cast<LPBYTE>(&value), sizeof value);
            ClosePrinter(printer);
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        // Cancel closes without writing, so a ticked box is forgotten.
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// A result of 1 tells a dialog procedure to treat the message as handled, which is why it is
// called before any other processing. While help is available no message is blocked.
INT IsBlockedHelpMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (HelpAvailable()) return 0;
  switch (msg) {
    case WM_NOTIFY: {
      const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
      return (hdr && hdr->code == PSN_HELP) ? 1 : 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      return 1;
    case WM_COMMAND:
      return LOWORD(wParam) == IDC_HELP_BUTTON ? 1 : 0;
    default:
      return 0;
  }
}

void RemoveHelpButton(HWND dialog) {
  if (HelpAvailable()) return;
  HWND help = GetDlgItem(dialog, IDC_HELP_BUTTON), cancel = GetDlgItem(dialog, IDCANCEL),
       ok = GetDlgItem(dialog, IDOK);
  if (!help) return;
  // Both rectangles are taken before anything moves: OK goes to the place Cancel had, which is
  // lost once Cancel has moved.
  RECT helpRect = RectInDialog(dialog, help);
  RECT cancelRect = cancel ? RectInDialog(dialog, cancel) : RECT{};
  ShowWindow(help, SW_HIDE);
  // Hiding alone would leave the button's keyboard mnemonic working.
  EnableWindow(help, FALSE);
  if (cancel) MoveToRect(dialog, cancel, helpRect);
  // Without a Cancel button cancelRect is empty, so OK stays where it is.
  if (ok && cancel) MoveToRect(dialog, ok, cancelRect);
}

void RemoveHelpButtonOkOnly(HWND dialog) {
  if (HelpAvailable()) return;
  HWND help = GetDlgItem(dialog, IDC_HELP_BUTTON), ok = GetDlgItem(dialog, IDOK);
  if (!help) return;
  RECT helpRect = RectInDialog(dialog, help);
  ShowWindow(help, SW_HIDE);
  EnableWindow(help, FALSE);
  // With no Cancel button in between, OK takes the place of the help button directly.
  if (ok) MoveToRect(dialog, ok, helpRect);
}

// Gives the table itself, not a copy. Icons stored in it belong to it from then on, as
// DestroyCachedIcons destroys them, so shared icons must not be put there.
HICON* CachedIconTable(void) { return g_iconTable; }

void DestroyCachedIcons(void) {
  for (HICON& icon : g_iconTable) {
    if (icon) DestroyIcon(icon);
    // Emptied slots can be filled again, and a second call finds nothing to destroy.
    icon = nullptr;
  }
}

// The media word packs two 4-bit codes, and the paper's table flag picks one: from 0x53 the high
// half gives 5 and the low half 3. The code is then looked up among the model's media types.
INT MediaTypeForPaper(const ModelCaps* caps, INT paper, BOOL userDefKind, WORD word) {
  // The paper that decides which half of the media word counts.
  if (paper == 256) paper = userDefKind ? 264 : 263;
  INT index = FindPaperIndex(caps, paper);
  // For -2 the user papers are asked for the kind of this paper, and the search is repeated with
  // the general entry for that kind.
  if (index == -2) {
    SHORT kind = 0;
    QueryUserPapers(caps, UPQ_KINDS | UPQ_ALL_PAPERS, &kind, paper);
    index = FindPaperIndex(caps, kind ? 264 : 263);
  }
  // A paper that still isn't found is treated like the first active one.
  if (index < 0) index = 0;
  bool high = false;
  // The count is limited to the list's capacity, and the entry to the table's rows, before either
  // is used as an index.
  if (index < std::clamp<INT>(caps->activePapers.count, 0, kPaperListCapacity)) {
    const int32_t entry = caps->activePapers.entries[index];
    high = entry >= 0 && entry < kPaperTableRows && (g_paperTable[entry].flags & 0x4);
  }
  const INT code = high ? (word >> 4) & 0xF : word & 0xF;
  const INT model = FindMediaTypeIndex(caps, code);
  // A code the model doesn't know falls back to its default media type.
  return model < 0 ? caps->mediaTypes.defaultIndex : model;
}

void SetSpinRange(HWND spin) {
  if (!spin) return;
  WCHAR cls[64] = {};
  GetClassNameW(spin, cls, 64);
  // UDM_SETRANGE takes the upper limit in the low word and the lower one in the high word, so an
  // up-down control gets -1 to 0. Other classes are treated as scroll bars with 0 to 1; both
  // ranges have two positions.
  if (lstrcmpiW(cls, u"msctls_updown") == 0 || lstrcmpiW(cls, u"msctls_updown32") == 0)
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(-1)));
  else
    SetScrollRange(spin, SB_CTL, 0, 1, FALSE);
}
