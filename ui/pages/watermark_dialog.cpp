// The watermark list dialog (template 901): the stored watermarks and the
// plain entry in list 911, the choice copied into the working DEVMODE at
// once, new, edit and delete through the edit dialog (template 1000), and
// the section written at OK (Cancel reloads it).
#include <cstring>

#include "platform/base/text.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "settings/resource_libraries.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/group_defaults.h"
#include "ui/controls/saved_settings.h"
#include "ui/pages/watermark_dialogs.h"
#include "ui/controls/watermark_preview.h"
#include "ui/controls/watermark_store.h"
#include "resources/dialog_ids.h"

namespace {

SheetContext* g_sheet = nullptr;
// Set at WM_INITDIALOG before InitWatermarkControls runs, because that function asks
// WatermarkLibraryPresent when it decides how many placements the combo offers.
BOOL g_libraryPresent = FALSE;
// Holds the WMF_OPTION bit alone, not the whole flag word.
WORD g_keptOption = 0;
// The key of CurrentWatermark after the first refresh. Cancel compares it with the key then
// current to see whether the list must be shown again.
WCHAR g_keptKey[kWatermarkKeyChars] = {};
// The DEVMODE's watermark fields when the dialog opened, put back at Cancel.
BYTE g_keptFields[kPrivWmTrim + sizeof(SHORT) - kPrivWmFlags] = {};
SHORT g_keptJobInfoFlags = 0;
// 1 while a change may still need storing. The first slider move sets it and enables the store
// button, a list selection made by the user clears it, and DM_GETDEFID offers to store only while
// it is 1.
INT g_modified = 0;
// While this is 1, the LBN_SELCHANGE that RefreshWatermarkDialog sends applies the selection but
// neither marks the settings modified nor notifies the sheet.
INT g_refreshing = 0;
// The saved-settings index and name when the dialog opened (Cancel puts
// them back with the watermark fields).
BYTE g_keptSavedEntry[2 + 32 * sizeof(WCHAR)] = {};
// Index and name are saved and restored with a single copy of 2 + 32 * 2 = 66 bytes starting at
// the index, so the two fields must stay adjacent.
static_assert(kPrivSavedSettingName == kPrivSavedSettingIndex + 2, "the name follows the index");

constexpr INT kHelpIds[] = {910, 5180, 1010, 5180, 911, 5180, 912, 5181, 913, 5182, 914, 5183,
                            915, 5184, 916, 5185, 20,  5027, 50,  5047, 0,   0};

HWND Item(HWND d, int id) { return GetDlgItem(d, id); }
// An id without a control is skipped, so callers may name controls that the current template
// lacks.
void Enable(HWND d, int id, bool on) {
  if (HWND h = Item(d, id)) EnableWindow(h, on ? TRUE : FALSE);
}
// A sheet that may not be edited gets the control disabled whatever the caller asks for.
void EnableIfEditable(HWND d, SheetContext* s, int id, bool on) { Enable(d, id, on && s->MayEdit); }

WORD Flags(SheetContext* s) { return GetPrivField<WORD>(s->PrivateDm, kPrivWmFlags); }
void SetFlags(SheetContext* s, WORD flags) { SetPrivField<WORD>(s->PrivateDm, kPrivWmFlags, flags); }
// The key is copied as a fixed-size field, so the last character is forced to zero in case the
// field is completely filled. The buffer must hold kWmKeyChars characters.
void DevModeKey(SheetContext* s, WCHAR* out) {
  std::memcpy(out, reinterpret_cast<const BYTE*>(s->PrivateDm) + kPrivWmKey, sizeof(WCHAR) * kWmKeyChars);
  out[kWmKeyChars - 1] = 0;
}

int Message(HWND d, SheetContext* s, UINT textId, UINT type) {
  WCHAR text[512] = {}, caption[128] = {};
  if (s->StringLib) {
    LoadResourceString(s->StringLib, textId, text, 512);
    LoadResourceString(s->StringLib, IDS_WM_CAPTION, caption, 128);
  }
  return MessageBoxW(d, text, caption, type);
}

LRESULT List(HWND d, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendDlgItemMessageW(d, IDC_WM_LIST, msg, w, l); }

// Rows are added in store order, so a row number is also a position for GetWatermarkAt.
// ApplyWatermarkSelection depends on this, and every function that adds, replaces or removes a row
// must keep it so.
void FillWatermarkListBox(HWND d, SheetContext* s) {
  List(d, LB_RESETCONTENT);
  // The plain watermark is put in place first and remains current when the DEVMODE has no chosen
  // watermark or its key is no longer in the store.
  BuildDefaultWatermark(s, nullptr, &s->CurrentWatermark);
  WCHAR none[64] = {};
  if (s->StringLib) LoadResourceString(s->StringLib, IDS_WM_NONE, none, 64);
  WCHAR key[kWmKeyChars];
  DevModeKey(s, key);
  const bool chosen = (Flags(s) & WMF_CHOSEN) != 0;
  INT selection = 0;
  for (INT i = 0; i < s->WatermarkListHead.count; ++i) {
    WatermarkRecord r{};
    if (!GetWatermarkAt(s, i, &r)) break;
    // Index -1 appends the row, and LB_INSERTSTRING does not sort even in a sorted list box, which
    // keeps rows and store positions equal.
    List(d, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(r.WatermarkKey[0] ? r.WatermarkText : none));
    // Keys are compared without regard to case. Once a row above 0 has matched, selection is no
    // longer 0 and later duplicates are passed over.
    if (chosen && r.WatermarkKey[0] && lstrcmpiW(r.WatermarkKey, key) == 0 && selection == 0) {
      selection = i;
      s->CurrentWatermark = r;
    }
  }
  List(d, LB_SETCURSEL, static_cast<WPARAM>(selection));
  EnableIfEditable(d, s, IDC_WM_DELETE, selection != 0);
}

// Makes a stored entry the current one: controls, preview, CurrentWatermark and DEVMODE all get
// it. With useSelection FALSE it takes entry 0 and leaves the list box selection where it was;
// with TRUE and no selected row it does nothing.
void ApplyWatermarkSelection(HWND d, SheetContext* s, BOOL useSelection) {
  INT p = 0;
  if (useSelection) {
    p = static_cast<INT>(List(d, LB_GETCURSEL));
    if (p < 0) return;
  }
  WatermarkRecord r{};
  if (GetWatermarkAt(s, p, &r)) {
    // This must come before the copies below: it replaces out-of-range values in r itself, so
    // CurrentWatermark and the DEVMODE receive the corrected record, for instance size 72 in place
    // of 0.
    FillWatermarkControls(d, &r);
    UpdateWatermarkPreview(d, s, &r);
    s->CurrentWatermark = r;
    CopyWatermarkToDevMode(s->PrivateDm, r);
  }
  EnableIfEditable(d, s, IDC_WM_DELETE, p != 0);
  EnableIfEditable(d, s, IDC_WM_EDIT, p != 0);
  EnableIfEditable(d, s, IDC_WM_OPTION, p != 0);
  // Position 0 is the plain entry and means that no watermark is chosen. FillWatermarkListBox
  // reads this bit to decide whether the key in the DEVMODE counts.
  SetFlags(s, static_cast<WORD>(p != 0 ? (Flags(s) | WMF_CHOSEN) : (Flags(s) & ~WMF_CHOSEN)));
  // Comes after the general enabling above because it overrides it: without the library, a
  // built-in job info entry at position 1 cannot be deleted.
  if (p == 1 && !g_libraryPresent && (r.JobInfoFlags & WM_JOBINFO_BUILTIN)) Enable(d, IDC_WM_DELETE, false);
}

// Changes only the selected row and CurrentWatermark. LB_SETCURSEL sends no LBN_SELCHANGE, so the
// caller must follow with ApplyWatermarkSelection to bring the controls and the DEVMODE into line.
void SelectWatermarkByKey(HWND d, SheetContext* s, LPCWSTR key) {
  INT position = -1;
  HGLOBAL element = FindWatermarkByKey(s, key, &position);
  if (element && GetWatermarkAt(s, position, &s->CurrentWatermark)) {
    List(d, LB_SETCURSEL, static_cast<WPARAM>(position));
  } else {
    BuildDefaultWatermark(s, nullptr, &s->CurrentWatermark);
    List(d, LB_SETCURSEL, 0);
  }
}

// Rebuilds the dialog from the store and the DEVMODE. noRefill TRUE leaves the saved-settings
// combo alone, as is wanted when the user has just chosen in it.
void RefreshWatermarkDialog(HWND d, SheetContext* s, BOOL noRefill) {
  g_refreshing = 1;
  if (!noRefill && Item(d, IDC_SAVED_SETTINGS_LIST)) {
    FillSavedSettingsList(d, s);
    SendDlgItemMessageW(d, IDC_SAVED_SETTINGS_LIST, CB_SETCURSEL,
                        static_cast<WPARAM>(GetSavedSettingIndex(s->PrivateDm)), 0);
  }
  FillWatermarkListBox(d, s);
  // Setting the selection in code raises no notification, so it is sent by hand. SendMessageW
  // returns after the handler has run, so g_refreshing is still 1 throughout.
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_WM_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(d, IDC_WM_LIST)));
  CheckDlgButton(d, IDC_WM_OPTION, (Flags(s) & WMF_OPTION) ? BST_CHECKED : 0);
  CheckRadioButton(d, IDC_WM_OUTLINE_NONE, IDC_WM_OUTLINE_TRIM_3, IDC_WM_OUTLINE_NONE + s->CurrentWatermark.Trim);
  g_refreshing = 0;
}

void AddNewWatermark(HWND d, SheetContext* s) {
  // The new record must not carry the key of an existing entry; StoreEditedWatermark, by contrast,
  // refuses a record without one.
  s->CurrentWatermark.WatermarkKey[0] = 0;
  if (!StoreWatermark(s, &s->CurrentWatermark)) return;
  EnableIfEditable(d, s, IDC_WM_DELETE, true);
  const LRESULT at = List(d, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(s->CurrentWatermark.WatermarkText));
  // Selecting the new row matters to ShowEditResult, which reads the record back from the store by
  // the selected position.
  List(d, LB_SETCURSEL, static_cast<WPARAM>(at));
}

// A list box cannot change the text of a row, so the row is deleted and inserted again at the same
// index. That keeps rows and store positions equal, but it loses the selection, which is therefore
// set again. A record without a key is not stored.
void StoreEditedWatermark(HWND d, SheetContext* s) {
  if (!s->CurrentWatermark.WatermarkKey[0] || !StoreWatermark(s, &s->CurrentWatermark)) return;
  const LRESULT at = List(d, LB_GETCURSEL);
  if (at < 0) return;
  List(d, LB_DELETESTRING, static_cast<WPARAM>(at));
  List(d, LB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(s->CurrentWatermark.WatermarkText));
  List(d, LB_SETCURSEL, static_cast<WPARAM>(at));
}

// The caller must have removed the record from the store already, because selecting row 0 reads
// the store by position again.
void RemoveSelectedWatermarkEntry(HWND d, SheetContext* s) {
  const LRESULT at = List(d, LB_GETCURSEL);
  if (at < 0) return;
  List(d, LB_DELETESTRING, static_cast<WPARAM>(at));
  // LB_ERR here means that the list is now empty; a plain watermark is then built just for the
  // controls and the preview.
  if (List(d, LB_SETCURSEL, 0) == LB_ERR) {
    WatermarkRecord r{};
    BuildDefaultWatermark(s, nullptr, &r);
    FillWatermarkControls(d, &r);
    UpdateWatermarkPreview(d, s, &r);
  } else {
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_WM_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(d, IDC_WM_LIST)));
  }
}

// Shows the store afresh after defaults were restored and goes to row 0. Unlike
// RefreshWatermarkDialog it leaves g_refreshing at 0, so the selection message also marks the
// settings modified and notifies the sheet.
void ReloadWatermarkList(HWND d, SheetContext* s) {
  ReloadWatermarkStore(s);
  FillWatermarkListBox(d, s);
  List(d, LB_SETCURSEL, 0);
  CheckDlgButton(d, IDC_WM_OPTION, (Flags(s) & WMF_OPTION) ? BST_CHECKED : 0);
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_WM_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(d, IDC_WM_LIST)));
}

INT_PTR RunEditDialog(HWND d, SheetContext* s) {
  return ResourceDialogBox(s->DialogLib, IDD_WATERMARK_EDIT, d, WatermarkEditDlgProc, reinterpret_cast<LPARAM>(s));
}

// The list after the edit dialog closed: the selection shown again, the
// sheet told of the change where the user took one, the focus back on the list.
void ShowEditResult(HWND d, SheetContext* s, bool taken) {
  // Reading the selected entry from the store again also drops whatever a cancelled edit dialog
  // left in CurrentWatermark.
  ApplyWatermarkSelection(d, s, TRUE);
  if (taken) {
    MarkSettingsModified(d, s);
    NotifySheetChanged(d);
    g_modified = 1;
  }
  SetFocus(Item(d, IDC_WM_LIST));
}

void OnCommand(HWND d, SheetContext* s, int id, WORD code) {
  switch (id) {
    case IDOK:
      // Only the list needs writing here; the chosen watermark went into the DEVMODE when it was
      // selected.
      SaveWatermarkList(s);
      EndDialog(d, IDOK);
      return;
    case IDCANCEL: {
      // Comes first, so that the refresh below shows the stored list and not the one edited in
      // this dialog.
      ReloadWatermarkStore(s);
      SetFlags(s, static_cast<WORD>((Flags(s) & ~WMF_OPTION) | (g_keptOption & WMF_OPTION)));
      if (lstrcmpW(s->CurrentWatermark.WatermarkKey, g_keptKey) != 0) {
        WCHAR kept[kWatermarkKeyChars];
        lstrcpynW(kept, g_keptKey, kWatermarkKeyChars);
        RefreshWatermarkDialog(d, s, FALSE);
        SelectWatermarkByKey(d, s, kept);
        ApplyWatermarkSelection(d, s, TRUE);
      }
      // An edit of the chosen watermark keeps its key but is cancelled all
      // the same: the DEVMODE gets the fields it had when the dialog opened.
      std::memcpy(reinterpret_cast<BYTE*>(s->PrivateDm) + kPrivWmFlags, g_keptFields, sizeof g_keptFields);
      // The kept fields go back only after the refresh, since ApplyWatermarkSelection writes a
      // record and the chosen flag into the DEVMODE and would overwrite them.
      SetPrivField<SHORT>(s->PrivateDm, kPrivWmJobInfoFlags, g_keptJobInfoFlags);
      // The saved-settings entry in effect is again the one before.
      std::memcpy(reinterpret_cast<BYTE*>(s->PrivateDm) + kPrivSavedSettingIndex, g_keptSavedEntry,
                  sizeof g_keptSavedEntry);
      EndDialog(d, IDCANCEL);
      return;
    }
    case IDC_WM_LIST:
      if (code == LBN_SELCHANGE) {
        ApplyWatermarkSelection(d, s, TRUE);
        if (!g_refreshing) {
          // The selection has just been loaded from the store, so there is nothing to store, and
          // slider changes made to the previous entry are gone.
          Enable(d, IDC_WM_STORE_EDIT, false);
          g_modified = 0;
          MarkSettingsModified(d, s);
          NotifySheetChanged(d);
        }
      } else if (code == LBN_DBLCLK && List(d, LB_GETCURSEL) > 0) {
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_WM_EDIT, BN_CLICKED), 0);
      }
      return;
    case IDC_WM_NEW: {
      // A full list is refused before anything changes, so that the chosen
      // watermark stays chosen; a new watermark starts from the plain entry.
      if (s->WatermarkListHead.count >= kWatermarkListMax) {
        Message(d, s, IDS_WM_LIST_FULL, MB_ICONWARNING | MB_OK);
        return;
      }
      // Loads the plain entry into CurrentWatermark but leaves the list selection alone, so that
      // after a cancelled edit dialog ShowEditResult finds the earlier watermark still selected.
      ApplyWatermarkSelection(d, s, FALSE);
      const bool taken = RunEditDialog(d, s) == IDOK;
      if (taken) {
        if (s->CurrentWatermark.WatermarkText[0]) Enable(d, IDC_WM_STORE_EDIT, false);
        AddNewWatermark(d, s);
      }
      ShowEditResult(d, s, taken);
      return;
    }
    case IDC_WM_DELETE: {
      // This short buffer only tells whether the question text exists; Message loads the full text
      // itself. Without that text the entry is deleted unasked.
      WCHAR question[8] = {};
      if (s->StringLib && LoadResourceString(s->StringLib, IDS_WM_DELETE_QUESTION, question, 8) > 0 &&
          Message(d, s, IDS_WM_DELETE_QUESTION, MB_ICONWARNING | MB_YESNO) != IDYES)
        return;
      if (HGLOBAL element = FindWatermarkByKey(s, s->CurrentWatermark.WatermarkKey, nullptr))
        HandleListRemove(&s->WatermarkListHead, element);
      RemoveSelectedWatermarkEntry(d, s);
      MarkSettingsModified(d, s);
      NotifySheetChanged(d);
      SetFocus(Item(d, IDC_WM_LIST));
      // When rows remain, the selection message has already cleared the flag; this covers the list
      // that has become empty.
      if (g_modified == 1) {
        if (s->CurrentWatermark.WatermarkText[0]) Enable(d, IDC_WM_STORE_EDIT, false);
        g_modified = 0;
      }
      return;
    }
    case IDC_WM_EDIT: {
      const bool taken = RunEditDialog(d, s) == IDOK;
      // The record must be stored before ShowEditResult runs, because that reads the entry from
      // the store again and would otherwise undo the edit.
      if (taken) StoreEditedWatermark(d, s);
      ShowEditResult(d, s, taken);
      return;
    }
    case IDC_WM_OPTION:
      SetFlags(s, static_cast<WORD>(Flags(s) ^ WMF_OPTION));
      CheckDlgButton(d, IDC_WM_OPTION, (Flags(s) & WMF_OPTION) ? BST_CHECKED : 0);
      NotifySheetChanged(d);
      return;
    case IDC_DEFAULTS:
      ApplyWatermarkDefaults(s, kModelDefaultsSource);
      ReloadWatermarkList(d, s);
      return;
    case IDC_ALL_DEFAULTS:
      RestoreAllDefaults(s);
      ReloadWatermarkList(d, s);
      return;
    case IDC_HELP_BUTTON:
      WinHelpW(d, GetHelpFilePath(), HELP_CONTEXT, 5170);
      return;
    case IDC_SAVED_SETTINGS_LIST:
      if (code == CBN_SELCHANGE && ApplySavedSettingChoice(d, s)) RefreshWatermarkDialog(d, s, TRUE);
      return;
    case IDC_SAVED_SETTINGS_SAVE:
      SaveSettingsAs(d, s);
      return;
    case IDC_SAVED_SETTINGS_DELETE:
      DeleteSavedSetting(d, s);
      return;
    default:
      return;
  }
}

// Store Changes until an edit is made; every control when the sheet may
// not be changed.
void DisableWhatCannotBeUsed(HWND d, SheetContext* s) {
  // Callers run this after the refresh: filling the controls enables some of them without looking
  // at MayEdit, so an earlier call would be partly undone.
  Enable(d, IDC_WM_STORE_EDIT, false);
  if (!s->MayEdit)
    for (int id : {911, 913, 914, 915, 916, 2715, 2719, 2721, 2722, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018,
                   1019, 1033, 1034, 1036, 1037, 20, 21, 141, 142, 143})
      Enable(d, id, false);
}

}  // namespace

BOOL WatermarkLibraryPresent(void) { return g_libraryPresent; }

INT_PTR CALLBACK WatermarkDlg(HWND d, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, LOWORD(wParam), lParam)) return TRUE;
  SheetContext* s = reinterpret_cast<SheetContext*>(GetWindowLongPtrW(d, DWLP_USER));
  if (s) g_sheet = s;
  switch (msg) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<SheetContext*>(lParam);
      if (!s) return FALSE;
      SetWindowLongPtrW(d, DWLP_USER, lParam);
      g_sheet = s;
      g_libraryPresent = JobInfoWatermarkLibraryPresent(s);
      if (HWND owner = GetParent(d)) {
        if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(owner, WM_GETFONT, 0, 0))) s->DialogFont = font;
      }
      SetDialogFont(d, s->DialogFont);
      SetDlgItemTextsFromTable(d, kWatermarkTexts, s->StringLib);
      WCHAR title[128] = {};
      if (s->StringLib && LoadResourceString(s->StringLib, IDS_WM_LIST_TITLE, title, 128) > 0) SetWindowTextW(d, title);
      g_modified = 0;
      // An element size of 0 marks a list that has not been set up yet; a list already in memory
      // is kept with its unsaved changes.
      if (!s->WatermarkListHead.elementSize) ReloadWatermarkStore(s);
      // Fills the placement combo, which the refresh below then selects in, so the two calls
      // cannot change places.
      InitWatermarkControls(d, s);
      RefreshWatermarkDialog(d, s, FALSE);
      // The values for Cancel are taken after the refresh, which has already written the selected
      // record, with its corrections, into the DEVMODE.
      g_keptOption = static_cast<WORD>(Flags(s) & WMF_OPTION);
      std::memcpy(g_keptFields, reinterpret_cast<const BYTE*>(s->PrivateDm) + kPrivWmFlags, sizeof g_keptFields);
      g_keptJobInfoFlags = GetPrivField<SHORT>(s->PrivateDm, kPrivWmJobInfoFlags);
      std::memcpy(g_keptSavedEntry, reinterpret_cast<const BYTE*>(s->PrivateDm) + kPrivSavedSettingIndex,
                  sizeof g_keptSavedEntry);
      lstrcpynW(g_keptKey, s->CurrentWatermark.WatermarkKey, kWatermarkKeyChars);
      RemoveHelpButton(d);
      // A dialog of its own gets no WM_CHILDACTIVATE when it opens: it
      // starts as that message leaves it, with nothing to store.
      DisableWhatCannotBeUsed(d, s);
      return FALSE;
    }
    case WM_CHILDACTIVATE:
      if (!s) return FALSE;
      RefreshWatermarkDialog(d, s, FALSE);
      DisableWhatCannotBeUsed(d, s);
      return FALSE;
    case WM_HELP:
      if (auto* info = reinterpret_cast<HELPINFO*>(lParam))
        WinHelpW(static_cast<HWND>(info->hItemHandle), GetHelpFilePath(), HELP_WM_HELP,
                 reinterpret_cast<ULONG_PTR>(kHelpIds));
      return TRUE;
    case WM_CONTEXTMENU:
      WinHelpW(reinterpret_cast<HWND>(wParam), GetHelpFilePath(), HELP_CONTEXTMENU,
               reinterpret_cast<ULONG_PTR>(kHelpIds));
      return TRUE;
    case WM_VSCROLL:
      if (!s) return TRUE;
      if (HandleWatermarkScroll(d, s, msg, wParam, lParam) && GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == 2722)
        NotifySheetChanged(d);
      // The shared scroll code tracks changes in a flag of its own file, so this dialog arms its
      // store button here, once, and only for a watermark that has text.
      if (g_modified == 0 && s->CurrentWatermark.WatermarkText[0]) {
        Enable(d, IDC_WM_STORE_EDIT, true);
        g_modified = 1;
      }
      return TRUE;
    case DM_GETDEFID: {
      if (!s) return FALSE;
      SetFlags(s, static_cast<WORD>((Flags(s) & ~WMF_OPTION) |
                                    (IsDlgButtonChecked(d, IDC_WM_OPTION) == BST_CHECKED ? WMF_OPTION : 0)));
      // Only whether there is text matters, so a short buffer is enough.
      WCHAR text[8] = {};
      GetDlgItemTextW(d, IDC_WM_TEXT, text, 8);
      HWND store = Item(d, IDC_WM_STORE_EDIT);
      // The question is asked only when there is text, a change is pending and the store button is
      // enabled, which it never becomes through a selection alone.
      if (text[0] && g_modified == 1 && store && IsWindowEnabled(store) &&
          Message(d, s, IDS_WM_STORE_QUESTION, MB_ICONWARNING | MB_YESNO) == IDYES)
        StoreEditedWatermark(d, s);
      return FALSE;
    }
    case DM_SETDEFID:
      return TRUE;
    case WM_COMMAND:
      if (!s) return FALSE;
      OnCommand(d, s, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}
