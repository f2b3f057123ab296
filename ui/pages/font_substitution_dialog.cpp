// The font substitution dialog and its table (see font_substitution_dialog.h).
#include "ui/pages/font_substitution_dialog.h"

#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "platform/gdi/font_enum.h"
#include "platform/system/profile.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/paint.h"
#include "settings/capability_lookups.h"
#include "settings/font_substitution.h"
#include "settings/model_database.h"
#include "settings/model_caps.h"
#include "settings/number_text.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/group_defaults.h"
#include "ui/controls/handle_list.h"
#include "ui/controls/layout_preview.h"
#include "ui/controls/saved_settings.h"
#include "ui/pages/setup_page.h"
#include "resources/dialog_ids.h"

namespace {

// CopyFace fills this whole width, so a buffer handed to it must hold 32 characters: up to 31 of
// the name and the terminator.
constexpr int kFaceChars = 32;

// Pairs of control id and string id. The row with -1 ends the table, so new rows go above it.
const ControlTextEntry kFontTexts[] = {
    {IDC_FONT_MODE_GROUP, 4215}, {IDC_FONT_OUTLINE, 4216},      {IDC_FONT_BITMAP, 4217}, {IDC_FONT_SUBSTITUTE, 4218},
    {IDC_FONT_TABLE_GROUP, 4219}, {IDC_FONT_FACE_LABEL, 4220}, {IDC_FONT_DEVICE_LABEL, 4221},
    {IDC_SAVED_SETTINGS_GROUP, 9601},                 {IDC_SAVED_SETTINGS_SAVE, 9602},                   {IDC_SAVED_SETTINGS_DELETE, 9603},             {IDC_ALL_DEFAULTS, 2208},
    {IDOK, 2210},                {IDCANCEL, 2211},              {IDC_DEFAULTS, 2207},              {IDC_HELP_BUTTON, 2209},
    {-1, 0},
};

// Pairs of control id and help context id in the form WinHelpW takes for HELP_WM_HELP and
// HELP_CONTEXTMENU. The closing pair of zeros must stay last.
const DWORD kFontHelp[] = {
    IDC_FONT_MODE_GROUP, 5330, IDC_FONT_OUTLINE, 5330, IDC_FONT_BITMAP, 5330, IDC_FONT_MODE_PICTURE, 5330,
    IDC_FONT_SUBSTITUTE, 5331, IDC_FONT_TABLE_GROUP, 5332, IDC_FONT_FACE_LABEL, 5332, IDC_FONT_FACE_LIST, 5332,
    IDC_FONT_DEVICE_LABEL, 5332, IDC_FONT_DEVICE_LIST, 5332, IDC_HELP_BUTTON, 5047, IDC_SAVED_SETTINGS_GROUP, 5026, IDC_SAVED_SETTINGS_LIST, 5026, IDC_SAVED_SETTINGS_SAVE, 5026,
    IDC_SAVED_SETTINGS_DELETE, 5026, IDC_DEFAULTS, 5027, 0, 0,
};

// What the dialog keeps while it runs: the values for Cancel and the
// TrueType face chosen in list 1622 with its device font index.
SHORT g_keptTTOption = 0;
SHORT g_keptSubstAllowed = 0;
// Empty when list 1622 has no selection or its text could not be read; OnDeviceFontChoice then
// changes nothing.
WCHAR g_currentFace[kFaceChars];
// A record position in DeviceFontTable, not a line of list 1624; -1 stands for no substitution.
INT g_currentIndex = -1;

// NULL until OnInitDialog has stored the sheet, which is why FontDlgProc tests the result before
// it handles a command.
SheetContext* Sheet(HWND dialog) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(dialog, DWLP_USER)); }
HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(Item(dialog, id), on); }
// Disabling as well as hiding keeps the control out of reach of its access key, which SW_HIDE
// alone does not do.
void Hide(HWND dialog, int id) {
  ShowWindow(Item(dialog, id), SW_HIDE);
  EnableWindow(Item(dialog, id), FALSE);
}

// Points the sheet at its own embedded list head on first use, so callers get a list without a
// NULL test. The head's lifetime is that of the sheet.
HandleList* List(SheetContext* s) {
  if (!s->FontSubstList) s->FontSubstList = &s->FontSubstListHead;
  return s->FontSubstList;
}

// The one test for records that take part in substitution. Filling list 1624, DeviceFontLine and
// the lookups by name must all use it, or list lines and table positions drift apart.
bool Substitutable(const FontSubstitutionRecord& r) { return (r.flags & FONT_SUBSTITUTION_LISTED) != 0; }

// Cuts a name to 31 characters and pads the rest with zeros; NULL gives an empty name. Names that
// are compared with stored entries must pass through here first, since a 40-character font name is
// kept as its first 31.
void CopyFace(LPWSTR out, LPCWSTR in) {
  int i = 0;
  for (; in && in[i] && i < kFaceChars - 1; ++i) out[i] = in[i];
  for (; i < kFaceChars; ++i) out[i] = 0;
}

// Appends {face, index}; FALSE when no element can be had.
bool AppendEntry(HandleList* list, LPCWSTR face, INT index) {
  HGLOBAL element = HandleListAppendNew(list);
  if (!element) return false;
  auto* e = static_cast<FontSubstEntry*>(GlobalLock(element));
  if (!e) {
    // Takes the new element out again, so that no entry without a face and index stays in the
    // list.
    HandleListRemove(list, element);
    return false;
  }
  CopyFace(e->faceName, face);
  e->deviceFontIndex = index;
  GlobalUnlock(element);
  return true;
}

// The element whose face is exactly face (NULL when none); the last one of
// that name, as a save would keep it.
HGLOBAL FindEntry(HandleList* list, LPCWSTR face, INT* index) {
  HGLOBAL found = nullptr;
  if (!HandleListBeginWalk(list)) return nullptr;
  // The walk runs to its end instead of stopping at the first match; that is how the last entry of
  // a name wins. The comparison minds case.
  while (auto* e = static_cast<FontSubstEntry*>(HandleListNext(list))) {
    if (lstrcmpW(e->faceName, face) == 0) {
      found = HandleListCurrent(list);
      // Written on a match only; a caller that needs a value for a missing face has to set it
      // itself, as ShowCurrentDeviceFont does with -1.
      if (index) *index = e->deviceFontIndex;
    }
  }
  return found;
}

// Changes the entry in place, so its position in the list stays. If the element cannot be locked,
// the old index remains.
void SetEntryIndex(HGLOBAL element, INT index) {
  auto* e = static_cast<FontSubstEntry*>(GlobalLock(element));
  if (!e) return;
  e->deviceFontIndex = index;
  GlobalUnlock(element);
}

// The table position of the first substitutable device font named exactly
// name; -1 when none.
INT FindDeviceFont(const SheetContext* s, LPCWSTR name) {
  const FontSubstitutionTable* t = s->DeviceFontTable;
  if (!t || !name) return -1;
  // Here i counts all records, including those that are not substitutable, so the result can be
  // stored in an entry but is no list line. Of two fonts with one name the first is found.
  for (DWORD i = 0; i < t->count; ++i)
    if (Substitutable(t->records[i]) && t->records[i].name && lstrcmpW(t->records[i].name, name) == 0)
      return static_cast<INT>(i);
  return -1;
}

// Whether the load adds a default entry of this face: the face a
// substitutable device font's row of the model's table begins with.
bool IsDefaultFace(const SheetContext* s, LPCWSTR face) {
  const FontSubstitutionTable* t = s->DeviceFontTable;
  if (!t) return false;
  // These conditions mirror the second loop of LoadFontSubstitutionList. Change both together, or
  // a face switched off by the user could lose its -1 entry and get its default back at the next
  // load.
  for (DWORD i = 0; i < t->count; ++i) {
    const FontSubstitutionRecord& r = t->records[i];
    if (!Substitutable(r) || !r.entry || !r.entry->fromFont[0]) continue;
    WCHAR name[kFaceChars];
    CopyFace(name, r.entry->fromFont);
    if (lstrcmpW(name, face) == 0) return true;
  }
  return false;
}

// For changes to the settings in the DEVMODE. Choices in the device font list do not come here;
// they wait in FontSubstList until IDOK writes them to the INI.
void Mark(HWND dialog, SheetContext* s) {
  MarkSettingsModified(dialog, s);
  NotifySheetChanged(dialog);
}

void SetModePicture(HWND dialog, SheetContext* s) {
  HWND picture = Item(dialog, IDC_FONT_MODE_PICTURE);
  if (!picture) return;
  SendMessageW(picture, MBM_SETSTATE, 1, 0);
  SendMessageW(picture, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib),
               s->DevMode->dmTTOption == DMTT_DOWNLOAD_OUTLINE ? IDB_FONT_OUTLINE : IDB_FONT_BITMAP);
}

void EnableTable(HWND dialog, bool on) {
  // Walks the ids from the face label to the device list as a range, so these controls need
  // consecutive ids with no unrelated control among them.
  for (int id = IDC_FONT_FACE_LABEL; id <= IDC_FONT_DEVICE_LIST; ++id) Enable(dialog, id, on);
}

// The line of 1624 for the current face, as step 5 of the refresh has it.
void ShowCurrentDeviceFont(HWND dialog, SheetContext* s) {
  INT index = -1;
  if (!FindEntry(List(s), g_currentFace, &index)) index = -1;
  const INT line = DeviceFontLine(s, index);
  g_currentIndex = line == 0 ? -1 : index;
  SendDlgItemMessageW(dialog, IDC_FONT_DEVICE_LIST, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
}

void TakeSelectedFace(HWND dialog) {
  // Cleared first, so that each early return below leaves no stale face behind.
  g_currentFace[0] = 0;
  LRESULT at = SendDlgItemMessageW(dialog, IDC_FONT_FACE_LIST, LB_GETCURSEL, 0, 0);
  if (at < 0) return;
  LRESULT len = SendDlgItemMessageW(dialog, IDC_FONT_FACE_LIST, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  if (len < 0) return;
  // LB_GETTEXTLEN does not count the terminator, which LB_GETTEXT writes too; hence one character
  // more.
  std::u16string text(static_cast<size_t>(len) + 1, u'\0');
  SendDlgItemMessageW(dialog, IDC_FONT_FACE_LIST, LB_GETTEXT, static_cast<WPARAM>(at),
                      reinterpret_cast<LPARAM>(text.data()));
  CopyFace(g_currentFace, text.c_str());
}

int CALLBACK AddFamilyProc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD fontType, LPARAM lParam) {
  // Names that begin with @ are the vertical-writing variants of East Asian fonts and would list
  // the same family twice.
  if ((fontType & TRUETYPE_FONTTYPE) && lf->lfFaceName[0] != u'@')
    SendMessageW(reinterpret_cast<HWND>(lParam), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lf->lfFaceName));
  return 1;
}

// Returning 0 stops the enumeration, and EnumFontFamiliesW returns the last callback value.
// TestTrueTypeFace therefore gets 1 only if no reported font was of fixed pitch.
int CALLBACK PitchProc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM) {
  return (lf->lfPitchAndFamily & VARIABLE_PITCH) ? 1 : 0;
}
// Works like PitchProc: the first font with a character set below 128, such as ANSI_CHARSET (0),
// ends the enumeration with 0.
int CALLBACK CharSetProc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM) {
  return lf->lfCharSet >= 128 ? 1 : 0;
}

// Whether the family enumeration of name reports a TrueType font of that
// face name (in any case) whose full name is exactly name.
struct SameNameProbe {
  LPCWSTR name;
  bool found;
};
int CALLBACK SameNameProc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD fontType, LPARAM lParam) {
  auto* probe = reinterpret_cast<SameNameProbe*>(lParam);
  const auto* elf = reinterpret_cast<const ENUMLOGFONTW*>(lf);
  // The full name singles out one member of the family. For a device font Arial, the bold member
  // has the face Arial but the full name Arial Bold and is passed over.
  if ((fontType & TRUETYPE_FONTTYPE) && lstrcmpiW(lf->lfFaceName, probe->name) == 0 &&
      lstrcmpW(elf->elfFullName, probe->name) == 0) {
    probe->found = true;
    return 0;
  }
  return 1;
}

void ShowHelp(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP) {
    auto* info = reinterpret_cast<HELPINFO*>(lParam);
    // For a menu item hItemHandle is a menu handle, which WinHelpW could not use as a window.
    if (info && info->iContextType == HELPINFO_WINDOW)
      WinHelpW(static_cast<HWND>(info->hItemHandle), GetHelpFilePath(), HELP_WM_HELP,
               reinterpret_cast<ULONG_PTR>(kFontHelp));
    return;
  }
  (void)dialog;
  // With WM_CONTEXTMENU, wParam carries the window that was right-clicked, here the control whose
  // help is wanted.
  WinHelpW(reinterpret_cast<HWND>(wParam), GetHelpFilePath(), HELP_CONTEXTMENU,
           reinterpret_cast<ULONG_PTR>(kFontHelp));
}

// A device font chosen in 1624 for the current face.
void OnDeviceFontChoice(HWND dialog, SheetContext* s) {
  LRESULT at = SendDlgItemMessageW(dialog, IDC_FONT_DEVICE_LIST, LB_GETCURSEL, 0, 0);
  if (at < 0 || !g_currentFace[0]) return;
  WCHAR chosen[256] = {}, none[256] = {};
  LRESULT len = SendDlgItemMessageW(dialog, IDC_FONT_DEVICE_LIST, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  // LB_GETTEXT takes no buffer size, so the length is tested first; a text of 256 characters or
  // more is not copied and chosen stays empty.
  if (len >= 0 && len < 256)
    SendDlgItemMessageW(dialog, IDC_FONT_DEVICE_LIST, LB_GETTEXT, static_cast<WPARAM>(at),
                        reinterpret_cast<LPARAM>(chosen));
  LoadResourceString(s->StringLib, IDS_FONT_NO_SUBSTITUTION, none, 256);
  // Relies on RefreshFontDialog adding the no-substitution line first and on the list box keeping
  // the order of insertion.
  const bool noSubstitution = at == 0;
  if (!noSubstitution) {
    WCHAR caption[256] = {}, text[512] = {};
    LoadResourceString(s->StringLib, IDS_FONT_WARNING_CAPTION, caption, 256);
    // Both warnings only inform: after the message the choice is still taken. This one appears
    // when the face passes the character set test but the device font is not marked as
    // double-byte.
    if (TestTrueTypeFace(dialog, g_currentFace, 2) && DeviceFontAttribute(s, chosen, 2) == 0) {
      LoadResourceString(s->StringLib, IDS_FONT_CHARSET_WARNING, text, 512);
      MessageBoxW(dialog, text, caption, MB_ICONWARNING);
    }
    // Brought to 0 or 1 so that it compares directly with the device font's flag. A difference in
    // either direction warns, proportional to fixed as well as fixed to proportional.
    const INT variable = TestTrueTypeFace(dialog, g_currentFace, 1) ? 1 : 0;
    if (variable != DeviceFontAttribute(s, chosen, 1)) {
      LoadResourceString(s->StringLib, IDS_FONT_PITCH_WARNING, text, 512);
      MessageBoxW(dialog, text, caption, MB_ICONWARNING);
    }
  }
  const INT c = noSubstitution ? -1 : FindDeviceFont(s, chosen);
  g_currentIndex = c;
  HandleList* list = List(s);
  HGLOBAL element = FindEntry(list, g_currentFace, nullptr);
  // With an entry, a chosen font overwrites its index, and no substitution sets it to -1 or
  // removes it. Without one, a chosen font appends an entry and no substitution does nothing. Only
  // the list in memory changes.
  if (element && noSubstitution) {
    // A face the load would give a default substitution again (a device
    // font of its name, or the face of a row of the model's table) keeps
    // its entry with -1, so that the default stays switched off.
    if (FindDeviceFont(s, g_currentFace) >= 0 || IsDefaultFace(s, g_currentFace)) SetEntryIndex(element, -1);
    else HandleListRemove(list, element);
  } else if (element) {
    SetEntryIndex(element, c);
  } else if (!noSubstitution) {
    AppendEntry(list, g_currentFace, c);
  }
}

void OnInitDialog(HWND dialog, SheetContext* s) {
  // Stored before anything else, because the set-up below can send the dialog messages whose
  // handling needs the sheet.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  s->DialogFont = reinterpret_cast<HFONT>(SendMessageW(GetParent(dialog), WM_GETFONT, 0, 0));
  if (s->DialogFont) SetDialogFont(dialog, s->DialogFont);
  SetDlgItemTextsFromTable(dialog, kFontTexts, s->StringLib);
  WCHAR title[128] = {};
  if (LoadResourceString(s->StringLib, IDS_FONT_DIALOG_TITLE, title, 128) > 0) SetWindowTextW(dialog, title);
  RefreshFontDialog(dialog, s, FALSE);
  // Taken once per opening. Defaults or a saved setting chosen later do not move these values, so
  // Cancel returns to the state at opening.
  g_keptTTOption = s->DevMode->dmTTOption;
  g_keptSubstAllowed = s->PrivateDm->FontSubstitutionOn;
  RemoveHelpButton(dialog);
}

}  // namespace

void GetFontSubstitutionSection(const SheetContext* s, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return;
  const DWORD f = s->Caps.modelFeatures;
  UINT id = IDS_FONT_SECTION_OTHER;
  LPCWSTR fallback = u"TrueType Substitutions ZD";
  // The combined test must come before the test for Japan alone, which would also match. The
  // Heisei feature without the Japan feature ends in the ZD section.
  if ((f & MODEL_FEATURE_JAPAN) && (f & MODEL_FEATURE_HEISE_FONT)) {
    id = IDS_FONT_SECTION_HEISEI;
    fallback = u"TrueType Substitutions Heisei";
  } else if (f & MODEL_FEATURE_JAPAN) {
    id = IDS_FONT_SECTION_JAPAN;
    fallback = u"TrueType Substitutions";
  }
  out[0] = 0;
  // Read from the driver module and not from StringLib, since the sheet that
  // WriteDefaultFontSubstitutions builds has no StringLib. Load and save both take the name from
  // here, so they address the same section.
  if (LoadResourceString(GetDriverModule(), id, out, static_cast<INT>(outChars)) <= 0)
    CopyWideBounded(out, fallback, outChars);
}

INT DeviceFontLine(const SheetContext* s, INT index) {
  const FontSubstitutionTable* t = s->DeviceFontTable;
  // The negative test comes before the cast, which would turn -1 into a very large unsigned
  // number.
  if (!t || index < 0 || static_cast<DWORD>(index) >= t->count || !Substitutable(t->records[index])) return 0;
  INT line = 0;
  for (INT i = 0; i <= index; ++i) line += Substitutable(t->records[i]) ? 1 : 0;
  return line;
}

INT LoadFontSubstitutionList(SheetContext* s) {
  if (!s || !s->DeviceFontTable) return 1;
  HandleList* list = List(s);
  // Prepares the list afresh, so elements of an earlier load have to be freed before the call, as
  // IDCANCEL does.
  HandleListInit(list, sizeof(FontSubstEntry));
  WCHAR section[128];
  GetFontSubstitutionSection(s, section, 128);
  LPCWSTR ini = GetDriverSettingsIni();
  // The two characters beyond the size passed below stay zero, so the key walk meets an empty key
  // even when the buffer is full.
  std::u16string keys(kFontSubstKeyListChars + 2, u'\0');
  // A NULL key name asks for the names of all keys in the section, each ended by a zero, with one
  // more zero after the last.
  GetPrivateProfileStringW(section, nullptr, u"", keys.data(), kFontSubstKeyListChars, ini);
  int read = 0;
  // For the keys Arial and Courier, at goes from 0 to 6 to 14, where the closing zero ends the
  // loop.
  for (size_t at = 0; at < keys.size() && keys[at] && read < kFontSubstMaxKeys; ++read) {
    LPCWSTR key = keys.c_str() + at;
    size_t len = 0;
    while (at + len < keys.size() && key[len]) ++len;
    WCHAR value[kFontSubstValueChars + 1] = {};
    GetPrivateProfileStringW(section, key, u"", value, kFontSubstValueChars + 1, ini);
    // Entries appended so far stay in the list when this fails; freeing them is left to the
    // caller.
    if (!AppendEntry(list, key, ParseSignedDecimal(value))) return 1;
    at += len + 1;
  }
  const FontSubstitutionTable* t = s->DeviceFontTable;
  // Runs after the section's keys, so an entry from the INI, including one with -1, takes
  // precedence over the model's default.
  for (DWORD i = 0; i < t->count; ++i) {
    const FontSubstitutionRecord& r = t->records[i];
    if (!Substitutable(r) || !r.entry || !r.entry->fromFont[0]) continue;
    WCHAR face[kFaceChars];
    CopyFace(face, r.entry->fromFont);
    // Also finds faces added earlier in this loop: if two records begin with the same face, the
    // first one supplies the default.
    if (FindEntry(list, face, nullptr)) continue;
    if (!AppendEntry(list, face, static_cast<INT>(i))) return 1;
  }
  return 0;
}

void SaveFontSubstitutions(SheetContext* s) {
  if (!s) return;
  WCHAR section[128];
  GetFontSubstitutionSection(s, section, 128);
  LPCWSTR ini = GetDriverSettingsIni();
  // A NULL key deletes the whole section. Without this, faces removed from the list would remain
  // in the INI and return at the next load.
  WritePrivateProfileStringW(section, nullptr, nullptr, ini);
  HandleList* list = List(s);
  // If there is nothing to walk, the section stays deleted and the next load yields just the
  // model's defaults.
  if (!HandleListBeginWalk(list)) return;
  while (auto* e = static_cast<FontSubstEntry*>(HandleListNext(list))) {
    if (!e->faceName[0]) continue;
    WCHAR value[16];
    // The longest value, -2147483648, takes 11 characters and a terminator, so 16 are enough.
    wnsprintfW(value, 16, u"%ld", static_cast<long>(e->deviceFontIndex));
    WritePrivateProfileStringW(section, e->faceName, value, ini);
  }
}

INT TestTrueTypeFace(HWND dialog, LPCWSTR face, INT test) {
  HDC dc = GetDC(dialog);
  // Any test other than 1 selects the character set callback.
  INT r = EnumFontFamiliesW(dc, face, test == 1 ? PitchProc : CharSetProc, 0);
  ReleaseDC(dialog, dc);
  return r;
}

INT DeviceFontAttribute(const SheetContext* s, LPCWSTR name, INT test) {
  const INT at = FindDeviceFont(s, name);
  // A name that is not found gives the same 0 as a font without the property; callers cannot tell
  // the two apart.
  if (at < 0) return 0;
  const FontSubstitutionRecord& r = s->DeviceFontTable->records[at];
  if (test == 1) return (r.flags & FONT_SUBSTITUTION_BIT8) ? 1 : 0;
  return r.pitchClass == 12 ? 1 : 0;
}

void RefreshFontDialog(HWND dialog, SheetContext* s, BOOL noRefill) {
  // After a choice in the saved-settings list the caller sets noRefill, so that the list being
  // used is not rebuilt under the user's selection.
  if (!noRefill) RefreshSavedSettingsList(dialog, s);
  UpdateSavedSettingButtons(dialog, s);
  const PrivateDevMode& pd = *s->PrivateDm;
  SetModePicture(dialog, s);
  CheckRadioButton(dialog, IDC_FONT_OUTLINE, IDC_FONT_BITMAP,
                   s->DevMode->dmTTOption == DMTT_DOWNLOAD_OUTLINE ? IDC_FONT_OUTLINE : IDC_FONT_BITMAP);
  CheckDlgButton(dialog, IDC_FONT_SUBSTITUTE, pd.FontSubstitutionOn == 1 ? BST_CHECKED : BST_UNCHECKED);
  // 1622: the TrueType families of the dialog's device context.
  HWND faces = Item(dialog, IDC_FONT_FACE_LIST);
  SendMessageW(faces, LB_RESETCONTENT, 0, 0);
  if (faces) {
    HDC dc = GetDC(dialog);
    EnumFontFamiliesW(dc, nullptr, AddFamilyProc, reinterpret_cast<LPARAM>(faces));
    ReleaseDC(dialog, dc);
  }
  // 1624: no substitution, then the substitutable device fonts.
  HWND devices = Item(dialog, IDC_FONT_DEVICE_LIST);
  SendMessageW(devices, LB_RESETCONTENT, 0, 0);
  WCHAR none[256] = {};
  LoadResourceString(s->StringLib, IDS_FONT_NO_SUBSTITUTION, none, 256);
  SendMessageW(devices, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
  // Same records in the same order as DeviceFontLine counts them. A record without a name still
  // adds a blank line, because leaving it out would shift the lines after it.
  if (const FontSubstitutionTable* t = s->DeviceFontTable)
    for (DWORD i = 0; i < t->count; ++i)
      if (Substitutable(t->records[i]))
        SendMessageW(devices, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t->records[i].name ? t->records[i].name : u""));
  // Each refresh returns to the first face. TakeSelectedFace has to run before
  // ShowCurrentDeviceFont, which looks up the face it stored.
  SendMessageW(faces, LB_SETCURSEL, 0, 0);
  TakeSelectedFace(dialog);
  ShowCurrentDeviceFont(dialog, s);
  // In these two print modes the whole choice is greyed, whatever the stored values are; the
  // values themselves are kept.
  if (pd.PrintModeKind == 1 || pd.PrintModeKind == 3) {
    for (int id : {IDC_FONT_OUTLINE, IDC_FONT_BITMAP, IDC_FONT_SUBSTITUTE}) Enable(dialog, id, false);
    EnableTable(dialog, false);
  } else {
    for (int id : {IDC_FONT_OUTLINE, IDC_FONT_BITMAP, IDC_FONT_SUBSTITUTE}) Enable(dialog, id, true);
    EnableTable(dialog, pd.FontSubstitutionOn == 1);
  }
  // Has to follow the enabling above, which would otherwise enable the hidden controls again.
  if (!(s->Caps.modelFeatures & MODEL_FEATURE_FONT_SUBSTITUTION)) {
    Hide(dialog, IDC_FONT_SUBSTITUTE);
    for (int id = IDC_FONT_TABLE_GROUP; id <= IDC_FONT_DEVICE_LIST; ++id) Hide(dialog, id);
  }
  UpdateLayoutPreview(dialog, s);
  UpdatePaperSizeText(dialog, s);
}

void AddSameNameSubstitutions(HWND dialog, SheetContext* s) {
  const FontSubstitutionTable* t = s->DeviceFontTable;
  if (!t) return;
  HandleList* list = List(s);
  // Collects the added names for the message and also tells whether anything was added; while it
  // is empty, nothing is shown or saved.
  std::u16string noted;
  HDC dc = GetDC(dialog);
  for (DWORD i = 0; i < t->count; ++i) {
    const FontSubstitutionRecord& r = t->records[i];
    if (!Substitutable(r) || !r.name || !r.name[0]) continue;
    SameNameProbe probe{r.name, false};
    // Enumerates by the full device font name; only the name stored in the entry is cut to 31
    // characters.
    EnumFontFamiliesW(dc, r.name, SameNameProc, reinterpret_cast<LPARAM>(&probe));
    if (!probe.found) continue;
    WCHAR face[kFaceChars];
    CopyFace(face, r.name);
    // An existing entry is left alone, even one with -1, so a substitution the user switched off
    // is not switched on here.
    if (FindEntry(list, face, nullptr)) continue;
    // Leaves the loop and not the function, so that the device context is released and the entries
    // already added are reported and saved.
    if (!AppendEntry(list, face, static_cast<INT>(i))) break;
    if (!noted.empty()) noted += u", ";
    noted += face;
  }
  ReleaseDC(dialog, dc);
  if (noted.empty()) return;
  MessageBoxW(dialog, noted.c_str(), u"Font Substitutions", MB_ICONINFORMATION);
  // Writes the entire list, including choices made earlier in this dialog. A later Cancel reloads
  // from the INI and so keeps all of them.
  SaveFontSubstitutions(s);
  RefreshFontDialog(dialog, s, FALSE);
}

INT_PTR CALLBACK FontDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  SheetContext* s = Sheet(dialog);
  switch (msg) {
    case WM_INITDIALOG:
      // DWLP_USER is not set yet at this message, so the sheet comes from the creation parameter.
      s = reinterpret_cast<SheetContext*>(lParam);
      if (!s || !s->DevMode || !s->PrivateDm) return FALSE;
      OnInitDialog(dialog, s);
      return FALSE;
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelp(dialog, msg, wParam, lParam);
      return FALSE;
    case WM_COMMAND: {
      if (!s) return FALSE;
      const int id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      DEVMODEW* dm = s->DevMode;
      PrivateDevMode& pd = *s->PrivateDm;
      switch (id) {
        case IDOK:
          // The download mode and the substitution switch went into the DEVMODE as they were
          // changed; only the table still has to be written.
          SaveFontSubstitutions(s);
          EndDialog(dialog, IDOK);
          break;
        case IDCANCEL:
          dm->dmTTOption = g_keptTTOption;
          pd.FontSubstitutionOn = g_keptSubstAllowed;
          // The elements must be freed before the reload, which initialises the list again. The
          // reload then takes the table back to what the INI holds.
          if (List(s)->count) HandleListFreeAll(List(s));
          LoadFontSubstitutionList(s);
          EndDialog(dialog, IDCANCEL);
          break;
        case IDC_DEFAULTS:
          ApplyFontDefaults(s, kModelDefaultsSource);
          RefreshFontDialog(dialog, s, FALSE);
          Mark(dialog, s);
          break;
        case IDC_ALL_DEFAULTS:
          RestoreAllDefaults(s);
          RefreshFontDialog(dialog, s, FALSE);
          Mark(dialog, s);
          break;
        case IDC_HELP_BUTTON:
          WinHelpW(dialog, GetHelpFilePath(), HELP_CONTEXT, HELP_FONT_DIALOG);
          break;
        case IDC_SAVED_SETTINGS_LIST:
          if (code == CBN_SELCHANGE && ApplySavedSettingChoice(dialog, s)) RefreshFontDialog(dialog, s, TRUE);
          break;
        case IDC_SAVED_SETTINGS_SAVE: SaveSettingsAs(dialog, s); break;
        case IDC_SAVED_SETTINGS_DELETE: DeleteSavedSetting(dialog, s); break;
        case IDC_FONT_OUTLINE:
        case IDC_FONT_BITMAP:
        case IDC_FONT_BITMAP_ALT: {
          const SHORT mode = id == IDC_FONT_OUTLINE ? DMTT_DOWNLOAD_OUTLINE : DMTT_DOWNLOAD;
          // A click on the mode already set does not mark the settings as modified.
          const bool changed = dm->dmTTOption != mode;
          dm->dmTTOption = mode;
          SetModePicture(dialog, s);
          if (changed) Mark(dialog, s);
          break;
        }
        case IDC_FONT_SUBSTITUTE:
          // Turns 1 into 0 and 0 into 1; the check box is then set from the stored value, not the
          // other way round.
          pd.FontSubstitutionOn = static_cast<SHORT>(1 - pd.FontSubstitutionOn);
          CheckDlgButton(dialog, IDC_FONT_SUBSTITUTE, pd.FontSubstitutionOn == 1 ? BST_CHECKED : BST_UNCHECKED);
          EnableTable(dialog, pd.FontSubstitutionOn == 1);
          Mark(dialog, s);
          break;
        case IDC_FONT_FACE_LIST:
          if (code == LBN_SELCHANGE) {
            TakeSelectedFace(dialog);
            ShowCurrentDeviceFont(dialog, s);
          }
          break;
        case IDC_FONT_DEVICE_LIST:
          if (code == LBN_SELCHANGE) OnDeviceFontChoice(dialog, s);
          break;
        case IDC_FONT_SAME_NAMES: AddSameNameSubstitutions(dialog, s); break;
        default: break;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

INT WriteDefaultFontSubstitutions(HANDLE printer, LPCWSTR driverName) {
  const ModelCaps* caps = GetModelCaps(driverName);
  // A driver name without model data, or a model without resident fonts, needs no step here and
  // counts as success.
  if (!caps || !(caps->modelFeatures & MODEL_FEATURE_RESIDENT_FONT)) return 1;
  // The list functions work on a sheet, so a temporary one is built. It is zeroed, so members not
  // set below are NULL or 0.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(SheetContext));
  if (!block) return 0;
  auto* s = static_cast<SheetContext*>(GlobalLock(block));
  if (!s) {
    GlobalFree(block);
    return 0;
  }
  s->Block = block;
  // The section name is chosen from modelFeatures in Caps, so this must be set before the load.
  s->Caps = *caps;
  s->PrinterHandle = printer;
  s->FontSubstList = &s->FontSubstListHead;
  HandleListInit(s->FontSubstList, sizeof(FontSubstEntry));
  s->DeviceFontTable = LoadFontSubstitutions(printer, FindModelRecord(driverName));
  // A model whose data file has no table has nothing to write; the set-up
  // goes on without it.
  INT result = 1;
  if (s->DeviceFontTable) {
    // Loading first keeps the entries already in the section and adds the missing defaults. If the
    // load fails nothing is saved, so the section is not replaced by a partial list.
    if (LoadFontSubstitutionList(s) == 0) SaveFontSubstitutions(s);
    else result = 0;
    FreeFontSubstitutions(s->DeviceFontTable);
  }
  // Also frees what a failed load had appended. It must come before the block is released, because
  // the list head lies inside it.
  if (s->FontSubstListHead.count) HandleListFreeAll(&s->FontSubstListHead);
  GlobalUnlock(block);
  GlobalFree(block);
  return result;
}
