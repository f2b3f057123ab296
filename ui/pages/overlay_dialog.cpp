// The overlay dialogs and the overlay test print (see overlay_dialog.h).
#include "ui/pages/overlay_dialog.h"

#include <cstring>

#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/listview.h"
#include "platform/window/propsheet.h"
#include "settings/number_text.h"
#include "settings/resource_libraries.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/group_defaults.h"
#include "ui/controls/saved_settings.h"
#include "resources/dialog_ids.h"

namespace {

// Size of the buffers for strings loaded from the resources: captions, message texts, titles and
// the page choices of the combo box.
constexpr int kTextChars = 512;
// NormalizeFormNumbers refuses a fourth number, which keeps its fixed array within bounds.
constexpr int kMaxFormNumbers = 3;
// Compared after each digit that is read, so the running value cannot grow past 32767 * 10 + 9 =
// 327679 before it is refused.
constexpr DWORD kMaxFormNumber = 32767;

// Pairs of control and string resource. The {-1, 0} row closes the table, so new rows go before
// it.
const ControlTextEntry kOverlayTexts[] = {
    {IDC_OVERLAY_MODE, 8500},          {IDC_OVERLAY_CHOSEN_LABEL, 8501}, {IDC_OVERLAY_ADD, 8502},
    {IDC_OVERLAY_REMOVE, 8503},        {IDC_OVERLAY_DEFINED_LABEL, 8504}, {IDC_OVERLAY_DEFINE_NEW, 8505},
    {IDC_OVERLAY_TEST_PRINT, 8506},    {IDC_SAVED_SETTINGS_GROUP, 9601},                      {IDC_SAVED_SETTINGS_SAVE, 9602},
    {IDC_SAVED_SETTINGS_DELETE, 9603}, {IDC_OVERLAY_DEFAULT, 2207},      {IDOK, 2210},
    {IDCANCEL, 2211},                  {IDC_HELP_BUTTON, 2209},          {-1, 0},
};

const ControlTextEntry kDefineTexts[] = {
    {IDC_DEFINE_LIST_LABEL, 8600},  {IDC_DEFINE_ADD, 8601},         {IDC_DEFINE_DELETE, 8602},
    {IDC_DEFINE_CHANGE, 8608},      {IDC_DEFINE_NAME_LABEL, 8603},  {IDC_DEFINE_FORMS_LABEL, 8604},
    {IDC_DEFINE_PAGES_LABEL, 8605}, {IDC_DEFINE_PAGE_LIST_LABEL, 8606}, {IDC_DEFINE_PAGE_LIST_HINT, 8610},
    {IDC_SAVED_SETTINGS_GROUP, 9601},                    {IDC_SAVED_SETTINGS_SAVE, 9602}, {IDC_SAVED_SETTINGS_DELETE, 9603},
    {IDOK, 8607},                   {IDC_HELP_BUTTON, 2209},        {-1, 0},
};

// Pairs of control and help topic in the form WinHelpW expects for HELP_WM_HELP and
// HELP_CONTEXTMENU; the pair of zeros ends the array. A label shares the topic of the list it
// belongs to.
const DWORD kOverlayHelp[] = {
    IDC_OVERLAY_MODE,          5220, IDC_OVERLAY_CHOSEN_LABEL, 5221, IDC_OVERLAY_CHOSEN_LIST, 5221,
    IDC_OVERLAY_ADD,           5222, IDC_OVERLAY_REMOVE,       5223, IDC_OVERLAY_DEFINED_LABEL, 5224,
    IDC_OVERLAY_DEFINED_LIST,  5224, IDC_OVERLAY_DEFINE_NEW,   5248, IDC_OVERLAY_TEST_PRINT, 5226,
    IDC_OVERLAY_DEFAULT,       5027, IDC_HELP_BUTTON,          5047, 0, 0,
};

// Same layout as kOverlayHelp, again closed by two zeros. The page list, its label and its hint
// lead to one topic.
const DWORD kDefineHelp[] = {
    IDC_DEFINE_LIST_LABEL, 5224, IDC_DEFINE_LIST,  5224, IDC_DEFINE_ADD,             5241,
    IDC_DEFINE_DELETE,     5243, IDC_DEFINE_CHANGE, 5242, IDC_DEFINE_NAME_LABEL,     5244,
    IDC_DEFINE_NAME,       5244, IDC_DEFINE_FORMS_LABEL, 5245, IDC_DEFINE_FORMS,     5245,
    IDC_DEFINE_PAGES_LABEL, 5246, IDC_DEFINE_PAGES, 5246, IDC_DEFINE_PAGE_LIST_LABEL, 5247,
    IDC_DEFINE_PAGE_LIST,  5247, IDC_DEFINE_PAGE_LIST_HINT, 5247, IDC_HELP_BUTTON, 5047, 0, 0,
};

// The controls a read-only sheet disables when the dialog is a page.
const int kOverlayEditControls[] = {
    IDC_OVERLAY_MODE, IDC_OVERLAY_CHOSEN_LABEL, IDC_OVERLAY_CHOSEN_LIST, IDC_OVERLAY_ADD,
    IDC_OVERLAY_REMOVE, IDC_OVERLAY_DEFINED_LABEL, IDC_OVERLAY_DEFINED_LIST, IDC_OVERLAY_DEFINE_NEW,
    IDC_OVERLAY_TEST_PRINT, IDC_OVERLAY_DEFAULT, IDC_SAVED_SETTINGS_LIST, IDC_SAVED_SETTINGS_SAVE,
    IDC_SAVED_SETTINGS_DELETE,
};

// The define dialog's working copy of the fields while it is open, its
// edit state (0x1 an overlay of the list is selected, 0x2 a field was
// edited) and the guard that keeps the fields' own refresh from counting
// as an edit.
OverlayRecord g_work;
// Change is enabled at exactly 3. Picking or storing an overlay sets 1, an edit adds 2, and a lost
// selection takes the 1 away, so edits made with nothing selected give 2 and can go only into a
// new overlay.
DWORD g_editState;
bool g_showing;

// The pointer is put into DWLP_USER by WM_INITDIALOG. It is null for messages that arrive earlier,
// so the dialog procedures test it before use.
SheetContext* Sheet(HWND dialog) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(dialog, DWLP_USER)); }
HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// Ends the buffer first, so that without a string library the caller still gets a valid, empty
// text.
void LoadText(const SheetContext* sheet, UINT id, LPWSTR out, int chars) {
  out[0] = 0;
  if (sheet->StringLib) LoadResourceString(sheet->StringLib, id, out, chars);
}

// Takes the caption before the text, and returns the button from MessageBoxW, which DeleteOverlay
// compares with IDYES.
INT Message(HWND dialog, const SheetContext* sheet, UINT captionId, UINT textId, UINT type) {
  WCHAR text[kTextChars], caption[kTextChars];
  LoadText(sheet, textId, text, kTextChars);
  LoadText(sheet, captionId, caption, kTextChars);
  return MessageBoxW(dialog, text, caption, type);
}

LRESULT SelectedCount(HWND dialog, int listId) { return SendMessageW(Item(dialog, listId), LVM_GETSELECTEDCOUNT, 0, 0); }

// Searches behind the item "after", leaving that item out. -1 starts at the top, and -1 comes back
// when no further row is selected, which ends the loops of AddChosen and RemoveChosen.
int NextSelected(HWND dialog, int listId, int after) {
  return static_cast<int>(SendMessageW(Item(dialog, listId), LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED));
}

// Gets the overlay's Id from the row's lParam, where AddItem put it. 0 stands for failure; it
// cannot be confused with a usable Id, since 0 also ends the slots and marks an empty edit record.
DWORD ItemId(HWND dialog, int listId, int item) {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  if (!SendMessageW(Item(dialog, listId), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return 0;
  return static_cast<DWORD>(it.lParam);
}

// The mask names the bits to change and the state gives their new values: state 0 with mask
// LVIS_SELECTED deselects the row and leaves its focus alone.
void SetItemState(HWND dialog, int listId, int item, UINT state, UINT mask) {
  LVITEMW it{};
  it.state = state;
  it.stateMask = mask;
  SendMessageW(Item(dialog, listId), LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
}

void AddItem(HWND list, const SheetContext* sheet, const OverlayRecord* record) {
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_PARAM;
  it.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  // The item's text pointer is not const while the record is, hence the local copy. The list view
  // keeps its own copy of the text, so the buffer may go out of scope afterwards.
  WCHAR name[kOverlayNameChars];
  lstrcpynW(name, record->Name, kOverlayNameChars);
  it.pszText = name;
  it.lParam = static_cast<LPARAM>(record->Id);
  // The page text has to go to the index returned here, because a sorting list may put the row
  // somewhere other than the end.
  const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  if (at < 0) return;
  WCHAR pages[kOverlayPageListChars];
  // An overlay with its own page list shows that text. Other options show the string at
  // IDS_OVERLAY_PAGES_FIRST plus the option, and a value past the last option falls back to the
  // first string.
  if (record->PageOption == kOverlayPageOptionList)
    lstrcpynW(pages, record->PageList, kOverlayPageListChars);
  else
    LoadText(sheet, IDS_OVERLAY_PAGES_FIRST + (record->PageOption <= kLastOverlayPageOption ? record->PageOption : 0),
             pages, kOverlayPageListChars);
  LVITEMW sub{};
  sub.iSubItem = 1;
  sub.pszText = pages;
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
}

// ---- The overlay dialog.

void UpdateOverlayRemoveButton(HWND dialog) {
  EnableWindow(Item(dialog, IDC_OVERLAY_REMOVE), SelectedCount(dialog, IDC_OVERLAY_CHOSEN_LIST) > 0);
}
void UpdateOverlayAddButton(HWND dialog) {
  EnableWindow(Item(dialog, IDC_OVERLAY_ADD), SelectedCount(dialog, IDC_OVERLAY_DEFINED_LIST) > 0);
}
void UpdateOverlayTestButton(HWND dialog) {
  EnableWindow(Item(dialog, IDC_OVERLAY_TEST_PRINT), SelectedCount(dialog, IDC_OVERLAY_DEFINED_LIST) > 0);
}
// Needed after each refill of a list: deleting the rows also drops their selection, and the
// buttons would otherwise keep the state of rows that are gone.
void UpdateOverlayButtons(HWND dialog) {
  UpdateOverlayRemoveButton(dialog);
  UpdateOverlayAddButton(dialog);
  UpdateOverlayTestButton(dialog);
}

// Brings the controls in line with the settings and may run any number of times, since the columns
// are added just once. keepSavedList is true when the user has just picked a saved setting, so
// that the list being used is not rebuilt. The buttons come after the lists because filling clears
// the selections.
void RefreshOverlayDialog(HWND dialog, SheetContext* sheet, bool keepSavedList) {
  if (!keepSavedList) RefreshSavedSettingsList(dialog, sheet);
  AddOverlayColumns(dialog, sheet, IDC_OVERLAY_CHOSEN_LIST);
  AddOverlayColumns(dialog, sheet, IDC_OVERLAY_DEFINED_LIST);
  SendMessageW(Item(dialog, IDC_OVERLAY_ADD), MBM_SETBITMAP, reinterpret_cast<WPARAM>(sheet->DialogLib), 290);
  SendMessageW(Item(dialog, IDC_OVERLAY_REMOVE), MBM_SETBITMAP, reinterpret_cast<WPARAM>(sheet->DialogLib), 291);
  FillOverlayList(dialog, sheet, IDC_OVERLAY_CHOSEN_LIST, 0);
  FillOverlayList(dialog, sheet, IDC_OVERLAY_DEFINED_LIST, 1);
  UpdateOverlayButtons(dialog);
  // Bit 0 of the mode is what the check box shows; the other bits have no part in it.
  CheckDlgButton(dialog, IDC_OVERLAY_MODE, (GetOverlayMode(sheet->PrivateDm) & 1) ? BST_CHECKED : BST_UNCHECKED);
}

// Common end of adding and removing. The list of defined overlays is not refilled, because its
// rows do not depend on the slots.
void AfterSlotsChanged(HWND dialog, SheetContext* sheet) {
  FillOverlayList(dialog, sheet, IDC_OVERLAY_CHOSEN_LIST, 0);
  UpdateOverlayButtons(dialog);
  MarkSettingsModified(dialog, sheet);
  NotifySheetChanged(dialog);
}

void AddChosen(HWND dialog, SheetContext* sheet) {
  // Counts the rows already chosen plus the selected ones before any slot is touched, so a request
  // that does not fit adds nothing at all. With four slots, three chosen and two selected make 5
  // and are refused. A selected overlay that is already chosen is counted too.
  const LRESULT n = SendMessageW(Item(dialog, IDC_OVERLAY_CHOSEN_LIST), LVM_GETITEMCOUNT, 0, 0) +
                    SelectedCount(dialog, IDC_OVERLAY_DEFINED_LIST);
  if (n > kOverlaySlotCount) {
    Message(dialog, sheet, IDS_OVERLAY_CAPTION, IDS_OVERLAY_TOO_MANY_CHOSEN, MB_ICONEXCLAMATION);
    return;
  }
  for (int i = NextSelected(dialog, IDC_OVERLAY_DEFINED_LIST, -1); i >= 0;
       i = NextSelected(dialog, IDC_OVERLAY_DEFINED_LIST, i)) {
    AddOverlaySlot(sheet->PrivateDm, ItemId(dialog, IDC_OVERLAY_DEFINED_LIST, i));
    // Deselecting the row does not upset the loop, as the next search starts behind index i and
    // not from a selection count.
    SetItemState(dialog, IDC_OVERLAY_DEFINED_LIST, i, 0, LVIS_SELECTED);
  }
  AfterSlotsChanged(dialog, sheet);
}

void RemoveChosen(HWND dialog, SheetContext* sheet) {
  // Only the slots change inside the loop. The rows stay in place until AfterSlotsChanged refills
  // the list, so the indexes remain valid while walking.
  for (int i = NextSelected(dialog, IDC_OVERLAY_CHOSEN_LIST, -1); i >= 0;
       i = NextSelected(dialog, IDC_OVERLAY_CHOSEN_LIST, i))
    RemoveOverlaySlot(sheet->PrivateDm, ItemId(dialog, IDC_OVERLAY_CHOSEN_LIST, i));
  AfterSlotsChanged(dialog, sheet);
}

// The caller prepares OverlayEditRecord first: zeroed for a new overlay, a copy for an existing
// one. The call returns when the dialog has closed. Both lists are then refilled, because overlays
// may have been added, changed or deleted there, and a deletion can also empty a slot.
void OpenDefineDialog(HWND dialog, SheetContext* sheet) {
  ResourceDialogBox(sheet->DialogLib, IDD_OVERLAY_DEFINE, dialog, OverlayDefineDlgProc, reinterpret_cast<LPARAM>(sheet));
  FillOverlayList(dialog, sheet, IDC_OVERLAY_CHOSEN_LIST, 0);
  FillOverlayList(dialog, sheet, IDC_OVERLAY_DEFINED_LIST, 1);
  UpdateOverlayButtons(dialog);
  NotifySheetChanged(dialog);
}

// The OverlayEditRecord becomes a copy of the overlay of the item (the
// first selected one for -1): FALSE when there is none.
bool SelectOverlayForEdit(HWND dialog, SheetContext* sheet, int listId, int item) {
  // A double click beside the rows reports item -1, which then means the first selected row.
  if (item < 0) item = NextSelected(dialog, listId, -1);
  if (item < 0) return false;
  // The lookup goes into a local record, so a missing overlay leaves the previous
  // OverlayEditRecord as it was.
  OverlayRecord copy;
  if (!FindOverlay(sheet->OverlayList, ItemId(dialog, listId, item), &copy)) return false;
  sheet->OverlayEditRecord = copy;
  return true;
}

void TestPrint(HWND dialog, SheetContext* sheet) {
  // The button is enabled for one or more selected rows, so a multiple selection has to be turned
  // down here.
  if (SelectedCount(dialog, IDC_OVERLAY_DEFINED_LIST) != 1) {
    Message(dialog, sheet, IDS_OVERLAY_CAPTION, IDS_OVERLAY_TEST_CHOOSE_ONE, MB_ICONEXCLAMATION);
    return;
  }
  const DWORD id = ItemId(dialog, IDC_OVERLAY_DEFINED_LIST, NextSelected(dialog, IDC_OVERLAY_DEFINED_LIST, -1));
  if (PrintOverlayTest(sheet, id) == 1)
    Message(dialog, sheet, IDS_OVERLAY_TEST_CAPTION, IDS_OVERLAY_TEST_SENT, MB_ICONINFORMATION);
}

// WM_HELP carries a HELPINFO in lParam and is followed only for windows, not for menu items. For
// WM_CONTEXTMENU the window clicked is in wParam. In both cases WinHelpW looks the control up in
// the table.
void ShowHelp(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, const DWORD* table) {
  if (msg == WM_HELP) {
    auto* info = reinterpret_cast<HELPINFO*>(lParam);
    if (info && info->iContextType == HELPINFO_WINDOW)
      WinHelpW(static_cast<HWND>(info->hItemHandle), GetHelpFilePath(), HELP_WM_HELP,
               reinterpret_cast<ULONG_PTR>(table));
    return;
  }
  (void)dialog;
  WinHelpW(reinterpret_cast<HWND>(wParam), GetHelpFilePath(), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(table));
}

// Commands write to the private settings at once, so that the rest of the sheet can follow; OK
// therefore has nothing left to store and just closes the dialog.
BOOL OverlayCommand(HWND dialog, SheetContext* sheet, int id, WORD code) {
  PrivateDevMode* pd = sheet->PrivateDm;
  switch (id) {
    case IDC_OVERLAY_MODE:
      // Flips bit 0 and keeps the others: mode 2 becomes 3, and the next click makes it 2 again.
      // The box is then set from the stored mode.
      SetOverlayMode(pd, static_cast<WORD>(GetOverlayMode(pd) ^ 1));
      CheckDlgButton(dialog, IDC_OVERLAY_MODE, (GetOverlayMode(pd) & 1) ? BST_CHECKED : BST_UNCHECKED);
      MarkSettingsModified(dialog, sheet);
      NotifySheetChanged(dialog);
      return TRUE;
    case IDC_OVERLAY_ADD: AddChosen(dialog, sheet); return TRUE;
    case IDC_OVERLAY_REMOVE: RemoveChosen(dialog, sheet); return TRUE;
    case IDC_OVERLAY_DEFINE_NEW:
      // A zeroed record has Id 0, which InitDefineDialog takes as "no overlay selected" and so
      // opens with empty fields.
      std::memset(&sheet->OverlayEditRecord, 0, sizeof sheet->OverlayEditRecord);
      OpenDefineDialog(dialog, sheet);
      return TRUE;
    case IDC_OVERLAY_TEST_PRINT: TestPrint(dialog, sheet); return TRUE;
    case IDC_OVERLAY_DEFAULT: {
      DefaultsSource src;
      // Only the mode is taken from the defaults, and the chosen overlays stay. When no defaults
      // are found the mode is kept, and the dialog is merely refreshed.
      if (GetDefaultsSource(sheet, kModelDefaultsSource, &src) && src.defaults)
        SetOverlayMode(pd, static_cast<WORD>(src.defaults->reserved600));
      RefreshOverlayDialog(dialog, sheet, false);
      NotifySheetChanged(dialog);
      return TRUE;
    }
    case IDC_OVERLAY_ALL_DEFAULTS:
      RestoreAllDefaults(sheet);
      RefreshOverlayDialog(dialog, sheet, false);
      NotifySheetChanged(dialog);
      return TRUE;
    case IDC_SAVED_SETTINGS_LIST:
      // Passes true to leave the saved settings list alone, as the choice was just made in it.
      if (code == CBN_SELCHANGE && ApplySavedSettingChoice(dialog, sheet)) RefreshOverlayDialog(dialog, sheet, true);
      return TRUE;
    case IDC_SAVED_SETTINGS_SAVE: SaveSettingsAs(dialog, sheet); return TRUE;
    case IDC_SAVED_SETTINGS_DELETE: DeleteSavedSetting(dialog, sheet); return TRUE;
    case IDOK: EndDialog(dialog, IDOK); return TRUE;
    case IDCANCEL:
      // The check box has already changed the settings, so Cancel writes back the mode kept by
      // WM_INITDIALOG.
      SetOverlayMode(pd, sheet->OverlayModeSnapshot);
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case IDC_HELP_BUTTON: WinHelpW(dialog, GetHelpFilePath(), HELP_CONTEXT, HELP_OVERLAY_DIALOG); return TRUE;
    default: return FALSE;
  }
}

// Serves the two lists and also the property sheet notifications, which arrive when the dialog is
// used as a page. The list cases are tested by sender first, the PSN codes afterwards by code
// alone.
BOOL OverlayNotify(HWND dialog, SheetContext* sheet, const NMHDR* n) {
  if (n->idFrom == IDC_OVERLAY_DEFINED_LIST && n->code == NM_DBLCLK) {
    // Both paths lead through OverlayEditRecord: the define dialog opens only when the overlay of
    // the row was found and copied there.
    const int item = reinterpret_cast<const NMITEMACTIVATE*>(n)->iItem;
    if (SelectOverlayForEdit(dialog, sheet, IDC_OVERLAY_DEFINED_LIST, item)) OpenDefineDialog(dialog, sheet);
    return TRUE;
  }
  if ((n->idFrom == IDC_OVERLAY_DEFINED_LIST || n->idFrom == IDC_OVERLAY_CHOSEN_LIST) && n->code == NM_CLICK) {
    UpdateOverlayButtons(dialog);
    return TRUE;
  }
  switch (n->code) {
    case PSN_HELP: WinHelpW(dialog, GetHelpFilePath(), HELP_CONTEXT, HELP_OVERLAY_DIALOG); return TRUE;
    case PSN_RESET: sheet->SheetFlags &= static_cast<WORD>(~SHEET_CHANGED); return TRUE;
    case PSN_APPLY:
      // The flag is set before the commit, so CommitSheetResult already finds the sheet marked as
      // changed.
      sheet->SheetFlags |= SHEET_CHANGED;
      CommitSheetResult(sheet, 1);
      return TRUE;
    default: return FALSE;
  }
}

// ---- The define dialog.

void UpdateDefineButtons(HWND dialog) {
  const bool selected = SelectedCount(dialog, IDC_DEFINE_LIST) > 0;
  // Drops the selected bit but keeps the edited one: 3 becomes 2, which disables Change while the
  // typed fields stay usable for Add.
  if (!selected) g_editState &= ~1u;
  EnableWindow(Item(dialog, IDC_DEFINE_DELETE), selected);
  EnableWindow(Item(dialog, IDC_DEFINE_CHANGE), g_editState == 3);
}

// Shows g_work in the fields. Setting an edit's text sends EN_CHANGE at once, and g_showing makes
// DefineCommand ignore it. Without the guard, setting the name would read the old form numbers
// from their field back into g_work before the new ones were shown, and the overlay would count as
// edited.
void ShowOverlayFields(HWND dialog, SheetContext* sheet) {
  g_showing = true;
  SetDlgItemTextW(dialog, IDC_DEFINE_NAME, g_work.Name);
  SetDlgItemTextW(dialog, IDC_DEFINE_FORMS, g_work.FormNumbers);
  SendDlgItemMessageW(dialog, IDC_DEFINE_PAGES, CB_RESETCONTENT, 0, 0);
  // The strings are added in the order of the options, so the index in the combo box is the option
  // itself; PageChoice and the selection below rely on that.
  for (UINT i = 0; i <= kLastOverlayPageOption; ++i) {
    WCHAR text[kTextChars];
    LoadText(sheet, IDS_OVERLAY_PAGES_FIRST + i, text, kTextChars);
    SendDlgItemMessageW(dialog, IDC_DEFINE_PAGES, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendDlgItemMessageW(dialog, IDC_DEFINE_PAGES, CB_SETCURSEL,
                      g_work.PageOption <= kLastOverlayPageOption ? g_work.PageOption : 0, 0);
  SetDlgItemTextW(dialog, IDC_DEFINE_PAGE_LIST, g_work.PageList);
  g_showing = false;
}

// Gives Id 0, empty texts and page option 0, the same state that a new overlay starts from.
void ClearWork() {
  std::memset(&g_work, 0, sizeof g_work);
}

// An edited field: the state's edit bit, and Change once a selected
// overlay was edited.
void MarkEdited(HWND dialog) {
  g_editState |= 2;
  if (g_editState == 3) EnableWindow(Item(dialog, IDC_DEFINE_CHANGE), TRUE);
}

// No selection (CB_ERR, -1) or an index past the last option counts as option 0.
DWORD PageChoice(HWND dialog) {
  const LRESULT sel = SendDlgItemMessageW(dialog, IDC_DEFINE_PAGES, CB_GETCURSEL, 0, 0);
  return sel >= 0 && sel <= static_cast<LRESULT>(kLastOverlayPageOption) ? static_cast<DWORD>(sel) : 0;
}

// The result is false in every case, so that a check can show its message, move the focus to the
// field at fault and leave with one return statement.
bool Refuse(HWND dialog, const SheetContext* sheet, UINT caption, UINT text, int focusId) {
  Message(dialog, sheet, caption, text, MB_ICONEXCLAMATION);
  SetFocus(Item(dialog, focusId));
  return false;
}

// Reads and checks the fields into g_work, writing the canonical texts
// back: false (with the message shown) on the first fault.
bool ValidateFields(HWND dialog, SheetContext* sheet) {
  WCHAR name[kOverlayNameChars] = {};
  GetDlgItemTextW(dialog, IDC_DEFINE_NAME, name, kOverlayNameChars);
  if (!name[0]) return Refuse(dialog, sheet, IDS_OVERLAY_NAME_CAPTION, IDS_OVERLAY_NAME_EMPTY, IDC_DEFINE_NAME);
  for (LPCWSTR c = name; *c; ++c)
    if (*c == u'!') return Refuse(dialog, sheet, IDS_OVERLAY_NAME_CAPTION, IDS_OVERLAY_NAME_BANG, IDC_DEFINE_NAME);
  WCHAR forms[kOverlayFormNumberChars] = {};
  GetDlgItemTextW(dialog, IDC_DEFINE_FORMS, forms, kOverlayFormNumberChars);
  // The result is 0 for a good text and otherwise the string id of the message to show.
  if (const UINT fault = NormalizeFormNumbers(forms, kOverlayFormNumberChars))
    return Refuse(dialog, sheet, IDS_OVERLAY_FORMS_CAPTION, fault, IDC_DEFINE_FORMS);
  // Writing the canonical text back sends EN_CHANGE; the guard keeps that from being taken for an
  // edit by the user.
  g_showing = true;
  SetDlgItemTextW(dialog, IDC_DEFINE_FORMS, forms);
  g_showing = false;
  const DWORD option = PageChoice(dialog);
  WCHAR pages[kOverlayPageListChars] = {};
  GetDlgItemTextW(dialog, IDC_DEFINE_PAGE_LIST, pages, kOverlayPageListChars);
  // A page list that is present is checked whatever the option is. An empty one passes here and is
  // refused below only when the option asks for a list.
  if (pages[0]) {
    const WORD r = NormalizePageRanges(pages, kOverlayPageListChars);
    if (r == PAGE_RANGES_TOO_LARGE)
      return Refuse(dialog, sheet, IDS_OVERLAY_PAGES_CAPTION, IDS_OVERLAY_PAGES_TOO_LARGE, IDC_DEFINE_PAGE_LIST);
    if (r != PAGE_RANGES_OK)
      return Refuse(dialog, sheet, IDS_OVERLAY_PAGES_CAPTION, IDS_OVERLAY_PAGES_BAD, IDC_DEFINE_PAGE_LIST);
    g_showing = true;
    SetDlgItemTextW(dialog, IDC_DEFINE_PAGE_LIST, pages);
    g_showing = false;
  }
  if (option == kOverlayPageOptionList && !pages[0])
    return Refuse(dialog, sheet, IDS_OVERLAY_PAGES_CAPTION, IDS_OVERLAY_PAGES_EMPTY, IDC_DEFINE_PAGE_LIST);
  // Reached once all checks have passed; up to here the results were held in local buffers. The
  // page list is stored only with the list option and is emptied for the others, so option and
  // text agree in the record.
  lstrcpynW(g_work.Name, name, kOverlayNameChars);
  lstrcpynW(g_work.FormNumbers, forms, kOverlayFormNumberChars);
  g_work.PageOption = option;
  lstrcpynW(g_work.PageList, option == kOverlayPageOptionList ? pages : u"", kOverlayPageListChars);
  return true;
}

// Change (add false) or add the overlay from the fields; true when stored.
bool StoreOverlay(HWND dialog, SheetContext* sheet, bool add) {
  // Stays 0 when AddOverlay gives no Id, which is treated below as "not stored".
  DWORD id = 0;
  if (add) {
    // The row count serves as the number of defined overlays, because this list is filled with all
    // of them.
    if (SendDlgItemMessageW(dialog, IDC_DEFINE_LIST, LVM_GETITEMCOUNT, 0, 0) >= kMaxDefinedOverlays) {
      Message(dialog, sheet, IDS_OVERLAY_CAPTION, IDS_OVERLAY_TOO_MANY_DEFINED, MB_ICONEXCLAMATION);
      return false;
    }
    id = AddOverlay(sheet->OverlayList, &g_work);
  } else {
    // A change goes to the overlay of the selected row, not to the Id held in g_work.
    const int item = NextSelected(dialog, IDC_DEFINE_LIST, -1);
    if (item < 0) return false;
    id = ItemId(dialog, IDC_DEFINE_LIST, item);
    if (!ChangeOverlay(sheet->OverlayList, id, &g_work)) return false;
  }
  if (!id) return false;
  g_work.Id = id;
  sheet->OverlayEditRecord = g_work;
  // Refilling drops the selection, so the stored overlay is selected again by its Id. State 1 then
  // says that it is selected and has no open edits.
  FillOverlayList(dialog, sheet, IDC_DEFINE_LIST, 1);
  SelectOverlayItem(dialog, IDC_DEFINE_LIST, id);
  g_editState = 1;
  return true;
}

// The result says whether the fields were valid, not whether the overlay was stored: a full list
// shows its message in StoreOverlay and still gives true. DefineAccept uses it to keep the dialog
// open for a field that needs correcting.
bool ValidateAndStore(HWND dialog, SheetContext* sheet, bool add) {
  if (!ValidateFields(dialog, sheet)) return false;
  StoreOverlay(dialog, sheet, add);
  return true;
}

// Deletes the selected overlay (asking first when the job has it among its
// chosen ones): true when it was deleted.
bool DeleteOverlay(HWND dialog, SheetContext* sheet) {
  const int item = NextSelected(dialog, IDC_DEFINE_LIST, -1);
  if (item < 0) return false;
  const DWORD id = ItemId(dialog, IDC_DEFINE_LIST, item);
  // The slot is cleared before the overlay leaves the list, so that the job does not go on naming
  // an overlay that no longer exists. Answering No leaves both untouched.
  if (OverlayInSlots(sheet->PrivateDm, id)) {
    if (Message(dialog, sheet, IDS_OVERLAY_CAPTION, IDS_OVERLAY_DELETE_CHOSEN, MB_ICONWARNING | MB_YESNO) != IDYES)
      return false;
    RemoveOverlaySlot(sheet->PrivateDm, id);
  }
  return RemoveOverlay(sheet->OverlayList, id) != FALSE;
}

// The order matters: the list must be filled before a row can be selected by Id, and the edit
// state is taken from the selection, so it comes after both.
void InitDefineDialog(HWND dialog, SheetContext* sheet) {
  WCHAR title[kTextChars];
  LoadText(sheet, IDS_DEFINE_TITLE, title, kTextChars);
  SetWindowTextW(dialog, title);
  SetDialogFont(dialog, sheet->DialogFont);
  SetDlgItemTextsFromTable(dialog, kDefineTexts, sheet->StringLib);
  AddOverlayColumns(dialog, sheet, IDC_DEFINE_LIST);
  FillOverlayList(dialog, sheet, IDC_DEFINE_LIST, 1);
  // The limits leave room for the terminating null, so what the user can type fits the fields of
  // the record.
  SendDlgItemMessageW(dialog, IDC_DEFINE_NAME, EM_LIMITTEXT, kOverlayNameChars - 1, 0);
  SendDlgItemMessageW(dialog, IDC_DEFINE_FORMS, EM_LIMITTEXT, kOverlayFormNumberChars - 1, 0);
  SendDlgItemMessageW(dialog, IDC_DEFINE_PAGE_LIST, EM_LIMITTEXT, kOverlayPageListChars - 1, 0);
  ClearWork();
  // A nonzero Id means the dialog was opened for an existing overlay; otherwise the cleared g_work
  // is shown.
  if (sheet->OverlayEditRecord.Id) {
    g_work = sheet->OverlayEditRecord;
    SelectOverlayItem(dialog, IDC_DEFINE_LIST, g_work.Id);
  }
  ShowOverlayFields(dialog, sheet);
  // Read from the list instead of assumed: if the overlay has no row, nothing is selected and the
  // state is 0.
  g_editState = SelectedCount(dialog, IDC_DEFINE_LIST) > 0 ? 1 : 0;
  EnableWindow(Item(dialog, IDC_DEFINE_CHANGE), FALSE);
  UpdateDefineButtons(dialog);
  RemoveHelpButtonOkOnly(dialog);
}

// An enabled Change button is the sign that the selected overlay has edits not yet stored. Yes
// stores them, and invalid fields keep the dialog open; No drops them. In both remaining cases the
// list of overlays is saved and the dialog ends.
void DefineAccept(HWND dialog, SheetContext* sheet) {
  if (IsWindowEnabled(Item(dialog, IDC_DEFINE_CHANGE))) {
    WCHAR text[kTextChars], caption[kTextChars];
    LoadText(sheet, IDS_DEFINE_STORE_CHANGE, text, kTextChars);
    LoadText(sheet, IDS_OVERLAY_CAPTION, caption, kTextChars);
    if (MessageBoxW(dialog, text, caption, MB_ICONWARNING | MB_YESNO) == IDYES &&
        !ValidateAndStore(dialog, sheet, false))
      return;
  }
  SaveDefinedOverlays(sheet);
  EndDialog(dialog, IDOK);
}

// Keeps g_work in step with the fields while the user types. Of these commands only IDOK ends the
// dialog; IDCANCEL falls to the default case, so Esc does not close it.
BOOL DefineCommand(HWND dialog, SheetContext* sheet, int id, WORD code) {
  switch (id) {
    case IDC_DEFINE_NAME:
    case IDC_DEFINE_FORMS:
      if (code == EN_CHANGE && !g_showing) {
        GetDlgItemTextW(dialog, IDC_DEFINE_NAME, g_work.Name, kOverlayNameChars);
        GetDlgItemTextW(dialog, IDC_DEFINE_FORMS, g_work.FormNumbers, kOverlayFormNumberChars);
        MarkEdited(dialog);
      }
      return TRUE;
    case IDC_DEFINE_PAGES:
      if (code == CBN_SELCHANGE && !g_showing) {
        g_work.PageOption = PageChoice(dialog);
        // Any option other than the list empties the page list, in the record and in its field.
        // The guard stops the resulting EN_CHANGE from running the page list case.
        if (g_work.PageOption != kOverlayPageOptionList) {
          g_work.PageList[0] = 0;
          g_showing = true;
          SetDlgItemTextW(dialog, IDC_DEFINE_PAGE_LIST, u"");
          g_showing = false;
        }
        MarkEdited(dialog);
      }
      return TRUE;
    case IDC_DEFINE_PAGE_LIST:
      if (code == EN_CHANGE && !g_showing) {
        GetDlgItemTextW(dialog, IDC_DEFINE_PAGE_LIST, g_work.PageList, kOverlayPageListChars);
        const DWORD choice = PageChoice(dialog);
        // The combo box follows the text: typing "5" under option 0 selects the list option, and
        // deleting it again goes back to option 0.
        if (g_work.PageList[0] && choice != kOverlayPageOptionList)
          SendDlgItemMessageW(dialog, IDC_DEFINE_PAGES, CB_SETCURSEL, kOverlayPageOptionList, 0);
        else if (!g_work.PageList[0] && choice == kOverlayPageOptionList)
          SendDlgItemMessageW(dialog, IDC_DEFINE_PAGES, CB_SETCURSEL, 0, 0);
        // Read again because CB_SETCURSEL sends no CBN_SELCHANGE, so the case above does not run
        // for a selection made by code.
        g_work.PageOption = PageChoice(dialog);
        MarkEdited(dialog);
      }
      return TRUE;
    case IDC_DEFINE_ADD:
    case IDC_DEFINE_CHANGE:
      // Runs UpdateDefineButtons even after a refusal. After a successful store the state is 1, so
      // Change becomes disabled again.
      ValidateAndStore(dialog, sheet, id == IDC_DEFINE_ADD);
      UpdateDefineButtons(dialog);
      return TRUE;
    case IDC_DEFINE_DELETE:
      if (DeleteOverlay(dialog, sheet)) {
        FillOverlayList(dialog, sheet, IDC_DEFINE_LIST, 1);
        // The fields and the edit record are emptied along with the row, so nothing still refers
        // to the deleted overlay.
        ClearWork();
        std::memset(&sheet->OverlayEditRecord, 0, sizeof sheet->OverlayEditRecord);
        ShowOverlayFields(dialog, sheet);
        g_editState = 0;
      }
      UpdateDefineButtons(dialog);
      return TRUE;
    case IDOK: DefineAccept(dialog, sheet); return TRUE;
    case IDC_HELP_BUTTON: WinHelpW(dialog, GetHelpFilePath(), HELP_CONTEXT, HELP_DEFINE_DIALOG); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

// With all set, lists each defined overlay; with 0, the job's chosen ones in slot order. The rows
// are rebuilt from nothing, so selections are lost and callers update their buttons afterwards.
// When there is no overlay list, the control is left empty.
void FillOverlayList(HWND dialog, SheetContext* sheet, INT listId, INT all) {
  HWND list = Item(dialog, listId);
  if (!list || !sheet) return;
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  HandleList* overlays = sheet->OverlayList;
  if (!overlays) return;
  if (all) {
    if (!HandleListBeginWalk(overlays)) return;
    while (auto* record = static_cast<OverlayRecord*>(HandleListNext(overlays))) AddItem(list, sheet, record);
    return;
  }
  DWORD slots[kOverlaySlotCount];
  GetOverlaySlots(sheet->PrivateDm, slots);
  // The first slot holding 0 ends the chosen overlays: {7, 3, 0, 0} gives two rows. A slot whose
  // overlay is no longer found is passed over without a row.
  for (int i = 0; i < kOverlaySlotCount && slots[i]; ++i) {
    OverlayRecord record;
    if (FindOverlay(overlays, slots[i], &record)) AddItem(list, sheet, &record);
  }
}

void AddOverlayColumns(HWND dialog, SheetContext* sheet, INT listId) {
  HWND list = Item(dialog, listId);
  if (!list) return;
  WCHAR header[64] = {};
  LVCOLUMNW probe{};
  probe.mask = LVCF_TEXT;
  probe.pszText = header;
  probe.cchTextMax = 64;
  // A first column that already has a header means the columns are there. RefreshOverlayDialog
  // calls this each time and would otherwise insert them again.
  if (SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&probe)) && header[0]) return;
  RECT r{};
  GetWindowRect(list, &r);
  const int w = r.right - r.left;
  // The name gets about six tenths of the width and the pages the rest, less 4 pixels. For a list
  // 204 wide: (204 * 6 - 24) / 10 = 120, then 204 - 120 - 4 = 80.
  const int first = (w * 6 - 24) / 10;
  WCHAR text[64];
  LVCOLUMNW c{};
  c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  c.fmt = LVCFMT_LEFT;
  c.pszText = text;
  LoadText(sheet, IDS_OVERLAY_NAME_COLUMN, text, 64);
  c.cx = first;
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&c));
  // The buffer can be used again because the list view copied the first header on insertion.
  LoadText(sheet, IDS_OVERLAY_PAGES_COLUMN, text, 64);
  c.cx = w - first - 4;
  SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&c));
}

// Selects, focuses and scrolls to the first row with this Id, and does nothing when there is none.
// Other selected rows are not deselected; the callers here have just refilled the list. Selecting
// by message sends no NM_CLICK, so the fields are not reloaded.
void SelectOverlayItem(HWND dialog, INT listId, DWORD id) {
  HWND list = Item(dialog, listId);
  const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    if (ItemId(dialog, listId, i) != id) continue;
    SetItemState(dialog, listId, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(i), FALSE);
    return;
  }
}

// Rewrites the text as decimal numbers separated by single commas and returns 0, or the string id
// of the message for the first fault. "007, 12" becomes "7,12"; "12a" is a bad character, "40000"
// too large and "1 2 3 4" too many. On a fault the text is left as it was, because it is written
// only at the end. Repeated numbers are kept.
UINT NormalizeFormNumbers(LPWSTR text, DWORD chars) {
  if (!text || !text[0]) return IDS_OVERLAY_FORMS_EMPTY;
  DWORD numbers[kMaxFormNumbers];
  int count = 0;
  for (LPCWSTR c = text; *c;) {
    if (*c == u' ' || *c == u',') {
      ++c;
      continue;
    }
    if (*c < u'0' || *c > u'9') return IDS_OVERLAY_FORMS_BAD_CHAR;
    DWORD value = 0;
    for (; *c >= u'0' && *c <= u'9'; ++c) {
      value = value * 10 + static_cast<DWORD>(*c - u'0');
      if (value > kMaxFormNumber) return IDS_OVERLAY_FORMS_TOO_LARGE;
    }
    // A number has to end at a space, a comma or the end of the text.
    if (*c && *c != u' ' && *c != u',') return IDS_OVERLAY_FORMS_BAD_CHAR;
    // Tested before storing, so the fourth number is refused without being written to the array.
    if (count == kMaxFormNumbers) return IDS_OVERLAY_FORMS_TOO_MANY;
    numbers[count++] = value;
  }
  // Reached by a text of separators alone, such as " , ".
  if (!count) return IDS_OVERLAY_FORMS_NONE;
  // Three numbers of five digits and two commas need 17 characters and the terminating null.
  WCHAR out[kOverlayFormNumberChars * 2] = {};
  int used = 0;
  for (int i = 0; i < count; ++i) {
    WCHAR digits[NUMBER_TEXT_CHARS];
    FormatDecimal(static_cast<LONG>(numbers[i]), digits);
    if (i) out[used++] = u',';
    for (LPCWSTR d = digits; *d; ++d) out[used++] = *d;
  }
  out[used] = 0;
  // Never longer than the text it came from (leading zeros aside, which
  // the numbers drop).
  lstrcpynW(text, out, static_cast<int>(chars));
  return 0;
}

// Prints one page with just the given overlay by changing the sheet's own settings for the length
// of the job. Returns 1 when both the page and the document were ended successfully, otherwise 0.
INT PrintOverlayTest(SheetContext* sheet, DWORD id) {
  if (!sheet || !sheet->PrivateDm || !sheet->DevMode) return 0;
  PrivateDevMode* pd = sheet->PrivateDm;
  // Mode, flags and slots are kept before they are changed. There is no return between here and
  // the restoring lines at the end; a new one would leave the test settings in the user's sheet.
  const WORD mode = GetOverlayMode(pd);
  const WORD wmFlags = GetPrivField<WORD>(pd, kPrivWmFlags);
  DWORD slots[kOverlaySlotCount];
  GetOverlaySlots(pd, slots);
  SetOverlayMode(pd, kOverlayTestMode);
  SetPrivField<WORD>(pd, kPrivWmFlags, 0);
  const DWORD testSlots[kOverlaySlotCount] = {id, 0, 0, 0};
  SetOverlaySlots(pd, testSlots);

  // One character longer than the source and zeroed, so a name that fills its whole field is still
  // terminated. The device name below is copied the same way.
  WCHAR driver[kDriverNameChars + 1] = {};
  std::memcpy(driver, pd->DriverName, sizeof pd->DriverName);
  WCHAR device[CCHDEVICENAME + 1] = {};
  std::memcpy(device, sheet->DevMode->dmDeviceName, sizeof sheet->DevMode->dmDeviceName);
  INT result = 0;
  if (HDC dc = CreateDCW(driver, device, nullptr, sheet->DevMode)) {
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = OVERLAY_TEST_DOC_NAME;
    if (StartDocW(dc, &doc) > 0) {
      if (StartPage(dc) <= 0) {
        AbortDoc(dc);
      } else {
        // The count and the two bytes it counts: the length covers all four
        // so that the rendering plug-in takes the bytes.
        static const char kBytes[4] = {0x02, 0x00, 0x1B, 0x1B};
        // Sent between StartPage and EndPage, so the bytes belong to a page of the job.
        Escape(dc, kOverlayTestEscape, sizeof kBytes, kBytes, nullptr);
        result = EndPage(dc) > 0 ? 1 : 0;
      }
      // A document that could not be ended did not reach the printer.
      if (EndDoc(dc) <= 0) result = 0;
    }
    DeleteDC(dc);
  }
  // Runs on success and failure alike, also when no device context could be created.
  SetOverlayMode(pd, mode);
  SetPrivField<WORD>(pd, kPrivWmFlags, wmFlags);
  SetOverlaySlots(pd, slots);
  return result;
}

INT_PTR CALLBACK OverlayDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  SheetContext* sheet = Sheet(dialog);
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      // The pointer read at the top was fetched before DWLP_USER was set, so it is taken from
      // lParam here.
      sheet = reinterpret_cast<SheetContext*>(lParam);
      if (!sheet || !sheet->PrivateDm) return TRUE;
      // Uses the parent's font when it has one, so that both windows look alike, and the sheet's
      // dialog font otherwise.
      HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(dialog), WM_GETFONT, 0, 0));
      SetDialogFont(dialog, font ? font : sheet->DialogFont);
      SetDlgItemTextsFromTable(dialog, kOverlayTexts, sheet->StringLib);
      WCHAR title[kTextChars];
      LoadText(sheet, IDS_OVERLAY_TITLE, title, kTextChars);
      if (title[0]) SetWindowTextW(dialog, title);
      // Taken before the user can change anything; IDCANCEL restores it.
      sheet->OverlayModeSnapshot = GetOverlayMode(sheet->PrivateDm);
      RefreshOverlayDialog(dialog, sheet, false);
      RemoveHelpButton(dialog);
      return TRUE;
    }
    // Sent when the dialog is a child window, that is a page, and becomes active. The controls are
    // filled again, as the settings may have changed meanwhile. Disabling for a read-only sheet
    // must come last, because the refresh enables buttons according to the selection.
    case WM_CHILDACTIVATE:
      if (!sheet || !sheet->PrivateDm) return FALSE;
      RefreshOverlayDialog(dialog, sheet, false);
      if (!sheet->MayEdit)
        for (int id : kOverlayEditControls) EnableWindow(Item(dialog, id), FALSE);
      return FALSE;
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelp(dialog, msg, wParam, lParam, kOverlayHelp);
      return TRUE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<const NMHDR*>(lParam);
      if (!sheet || !sheet->PrivateDm || !n) return FALSE;
      return OverlayNotify(dialog, sheet, n);
    }
    case WM_COMMAND:
      if (!sheet || !sheet->PrivateDm) {
        // Without a sheet the commands cannot be carried out, but OK and Cancel still have to
        // close the dialog.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        return FALSE;
      }
      return OverlayCommand(dialog, sheet, LOWORD(wParam), HIWORD(wParam));
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK OverlayDefineDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  SheetContext* sheet = Sheet(dialog);
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      sheet = reinterpret_cast<SheetContext*>(lParam);
      if (sheet && sheet->PrivateDm) InitDefineDialog(dialog, sheet);
      return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelp(dialog, msg, wParam, lParam, kDefineHelp);
      return TRUE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<const NMHDR*>(lParam);
      if (!sheet || !sheet->PrivateDm || !n || n->idFrom != IDC_DEFINE_LIST || n->code != NM_CLICK) return FALSE;
      // A click on a row loads that overlay into g_work and the fields, replacing edits that were
      // not stored. A click that leaves nothing selected keeps the fields as they are, and
      // UpdateDefineButtons then clears the selected bit.
      if (SelectOverlayForEdit(dialog, sheet, IDC_DEFINE_LIST, -1)) {
        g_work = sheet->OverlayEditRecord;
        ShowOverlayFields(dialog, sheet);
        g_editState = 1;
      }
      UpdateDefineButtons(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      if (!sheet || !sheet->PrivateDm) {
        // OK still closes the dialog when there is no sheet to work on; nothing is saved in that
        // case.
        if (LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
        return FALSE;
      }
      return DefineCommand(dialog, sheet, LOWORD(wParam), HIWORD(wParam));
    default:
      return FALSE;
  }
}
