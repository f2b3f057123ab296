// The device options page and its spool check dialog. See device_page.h.
#include "ui/pages/device_page.h"

#include <cstring>

#include "platform/base/text.h"
#include "platform/system/profile.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/listview.h"
#include "platform/window/paint.h"
#include "platform/window/propsheet.h"
#include "platform/window/system.h"
#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "settings/resource_libraries.h"
#include "ui/pages/advanced_options.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/dialog_utils.h"
#include "ui/document_events.h"
#include "ui/pages/font_substitution_dialog.h"
#include "ui/controls/group_defaults.h"
#include "ui/controls/option_detection.h"
#include "ui/controls/saved_settings.h"
#include "ui/pages/setup_page.h"
#include "resources/dialog_ids.h"

namespace {

// {up-down, edit, minimum, maximum, signed} of each tray range group.
struct DeviceSpinRow {
  INT upDown, edit, minimum, maximum, isSigned;
};
// Rows are picked by g_trayRangeGroup: row 0 allows 1 to 5 trays, row 1 allows 1 to 3 and row 2
// allows 1 to 2. The rows share one spin and one edit control, so just the limits differ between
// groups.
const DeviceSpinRow kDeviceSpinTable[3] = {
    {IDC_DEVICE_TRAY_SPIN, IDC_DEVICE_TRAY_COUNT, 1, 5, 0},
    {IDC_DEVICE_TRAY_SPIN, IDC_DEVICE_TRAY_COUNT, 1, 3, 0},
    {IDC_DEVICE_TRAY_SPIN, IDC_DEVICE_TRAY_COUNT, 1, 2, 0},
};

// Pairs of control and string number, read at WM_INITDIALOG by SetDlgItemTextsFromTable; the -1
// row ends the table and must stay last.
const ControlTextEntry kDevicePageTexts[] = {
    {IDC_DEVICE_OPTION_TRAY, 9900}, {IDC_DEVICE_FEEDER, 9901},         {IDC_DEVICE_HARD_DISK, 9902},
    {IDC_DEVICE_JOB_SPOOL, 9903},   {IDC_DEVICE_FINISHER, 9904},       {IDC_DEVICE_DUPLEX, 9905},
    {IDC_DEVICE_OPTION_LABEL, 9906}, {IDC_DEVICE_READ_OPTIONS, 9907},  {IDC_DEVICE_SPOOL_CHECK, 9908},
    {IDC_DEVICE_FONT_SUBSTITUTION, 9909}, {IDC_DEVICE_ABOUT, 9910},    {IDC_SAVED_SETTINGS_GROUP, 9911},
    {IDC_SAVED_SETTINGS_SAVE, 9602}, {IDC_SAVED_SETTINGS_DELETE, 9603}, {IDC_DEVICE_TRAY_LABEL, 9912},
    {-1, 0},
};

const ControlTextEntry kSpoolCheckTexts[] = {
    {IDC_SPOOL_GENERAL, 9920}, {IDC_SPOOL_DTP, 9921}, {IDC_SPOOL_WARNING, 9922}, {IDC_SPOOL_FREE_DISK_LABEL, 9923},
    {IDC_SPOOL_FREE_PHYSICAL_LABEL, 9924},              {IDC_SPOOL_FREE_PAGE_FILE_LABEL, 9925},          {IDC_DEFAULTS, 2207},               {IDC_ALL_DEFAULTS, 2208},
    {IDC_SAVED_SETTINGS_GROUP, 9911},               {IDC_SAVED_SETTINGS_SAVE, 9602}, {IDC_SAVED_SETTINGS_DELETE, 9603},
    {IDOK, 2210},              {IDCANCEL, 2211},      {-1, 0},
};

// The page's help: {control, help context} pairs ended by zeros.
const DWORD kDevicePageHelp[] = {
    IDC_DEVICE_OPTION_TRAY, 5313, IDC_DEVICE_FEEDER, 5314, IDC_DEVICE_HARD_DISK, 5315, IDC_DEVICE_JOB_SPOOL, 5316,
    IDC_DEVICE_FINISHER, 5317, IDC_DEVICE_OPTION_LIST, 5318, IDC_DEVICE_READ_OPTIONS, 5319,
    IDC_DEVICE_SPOOL_CHECK, 5309, IDC_SAVED_SETTINGS_LIST, 5320, 0, 0,
};

// The controls the page disables when the user may not change settings.
const INT kDeviceLockedControls[] = {IDC_DEVICE_TRAY_TEXT, IDC_DEVICE_TRAY_COUNT, IDC_DEVICE_TRAY_SPIN, IDC_DEVICE_DUPLEX, IDC_DEVICE_HARD_DISK, IDC_DEVICE_JOB_SPOOL, IDC_DEVICE_FINISHER, IDC_DEVICE_PRINTER_PICTURE, IDC_DEVICE_OPTION_LABEL, IDC_DEVICE_OPTION_LIST, IDC_DEVICE_READ_OPTIONS, IDC_DEVICE_SPOOL_CHECK, IDC_DEVICE_FONT_SUBSTITUTION, IDC_DEVICE_MODEL_PICTURE, IDC_DEFAULTS, IDC_ALL_DEFAULTS,
                                     IDC_DEVICE_OPTION_TRAY, IDC_DEVICE_FEEDER};

// Owned here and shared by whatever page is open: ReloadNetworkLibrary replaces it at each
// activation and FreeDevicePageNetworkLibrary clears it. Procedure addresses taken from it are
// valid just until then, so they are looked up again at each use.
HMODULE g_networkLib = nullptr;
// Row of kDeviceSpinTable in use, set from the model at WM_INITDIALOG.
INT g_trayRangeGroup = 0;
// The tray count the edit showed before the change being handled, and a
// guard against the edit's own notifications while the page corrects it.
INT g_previousTrayCount = 1;
bool g_settingTrayCount = false;

// The result is null until WM_INITDIALOG has stored the sheet, and messages do arrive before that,
// so callers test it first.
SheetContext* SheetOf(HWND window) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(window, DWLP_USER)); }

// Reads the copy of the finisher state kept in Caps. ToggleFinisher and ReadPrinterOptions set it
// together with DEVICE_OPTION_FINISHER, and any new code that changes one must change the other.
bool FinisherInstalled(const SheetContext* s) { return (s->Caps.finisherType & FINISHER_INSTALLED_BIT) != 0; }
bool HasHardDisk(const SheetContext* s) { return (s->PrivateDm->DeviceOption & DEVICE_OPTION_HDD) != 0; }
// Returns the stored value, which is one less than the count on the page: 0 stands for one tray.
// Callers add 1 to show it, and OnTrayCount subtracts 1 to store it.
WORD TrayCount(const SheetContext* s) { return static_cast<WORD>(s->PrivateDm->SourceOption & SOURCE_OPTION_TRAY_MASK); }

void Enable(HWND page, INT id, bool on) { EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE); }
void Show(HWND page, INT id, bool on) { ShowWindow(GetDlgItem(page, id), on ? SW_SHOW : SW_HIDE); }

// The buffer is emptied first, so without a library the caller gets an empty string instead of
// stack contents.
void LoadText(HMODULE lib, UINT id, LPWSTR out, INT chars) {
  out[0] = 0;
  if (lib) LoadResourceString(lib, id, out, chars);
}

// Picks the picture from the tray bits in SourceOption, not from the edit, so a handler must store
// its new count before calling this.
void UpdatePrinterPicture(HWND page, SheetContext* s) {
  HWND picture = GetDlgItem(page, IDC_DEVICE_PRINTER_PICTURE);
  if (!picture) return;
  SendMessageW(picture, MBM_SETSTATE, 1, 0);
  SendMessageW(picture, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib),
               static_cast<LPARAM>(GetPrinterPictureId(s, TrayCount(s) + 1)));
}

// SetDlgItemInt sends EN_CHANGE before it returns, so the flag has to be up around the call;
// OnTrayCount then stops early. For that reason this does not touch SourceOption, and a caller
// with a new count stores it itself. The remembered count is updated too, as the next change takes
// its direction from it.
void SetTrayCountText(HWND page, INT count) {
  g_settingTrayCount = true;
  SetDlgItemInt(page, IDC_DEVICE_TRAY_COUNT, static_cast<UINT>(count), FALSE);
  g_settingTrayCount = false;
  g_previousTrayCount = count;
}

// The sheet's printer names (FullPrinterName, FullPrinterNameAnsi) through
// the helpers' view of the sheet.
void CopySheetPrinterName(SheetContext* s) {
  // CopyPrinterName works on a SheetResources, so the fields go into a zeroed local one and the
  // two names come back. The copies in are sized by the local arrays and the copies back by the
  // sheet's, so each pair of arrays must keep the same size.
  SheetResources r;
  std::memset(&r, 0, sizeof r);
  r.StringLib = s->StringLib;
  r.DialogLib = s->DialogLib;
  r.DialogFont = s->DialogFont;
  r.PrinterHandle = s->PrinterHandle;
  std::memcpy(r.FullPrinterName, s->FullPrinterName, sizeof r.FullPrinterName);
  std::memcpy(r.FullPrinterNameAnsi, s->FullPrinterNameAnsi, sizeof r.FullPrinterNameAnsi);
  CopyPrinterName(&r);
  std::memcpy(s->FullPrinterName, r.FullPrinterName, sizeof s->FullPrinterName);
  std::memcpy(s->FullPrinterNameAnsi, r.FullPrinterNameAnsi, sizeof s->FullPrinterNameAnsi);
  // The copies are of raw bytes and do not ensure an end mark, so the last element of both names
  // is forced to zero.
  s->FullPrinterName[kFullPrinterNameChars - 1] = 0;
  s->FullPrinterNameAnsi[sizeof s->FullPrinterNameAnsi - 1] = 0;
}

// Loads the page's network option library anew (the previous one freed).
void ReloadNetworkLibrary(const SheetContext* s) {
  FreeDevicePageNetworkLibrary();
  g_networkLib = LoadNetworkOptionLibrary(s->PrivateDm->DriverName);
}

// Runs whenever the page comes to the front. The controls are loaded first, then the library and
// the printer name are renewed, because the port test below needs both, and the lock for users who
// may not edit comes last.
void OnChildActivate(HWND page, SheetContext* s) {
  RefreshDevicePage(page, s, FALSE);
  ReloadNetworkLibrary(s);
  CopySheetPrinterName(s);
  bool enable = false;
  if (g_networkLib) {
    auto valid = reinterpret_cast<IsValidPortProc>(GetProcAddress(g_networkLib, "IsValidPort"));
    auto capability = reinterpret_cast<GetNetextCapabilityProc>(GetProcAddress(g_networkLib, "GetNetextCapability"));
    // Both exports must exist and both must accept the printer. The capability is asked for just
    // when the port is valid, since the chain stops at the first failure.
    enable = valid && capability && valid(s->FullPrinterNameAnsi) && capability(s->FullPrinterNameAnsi);
  }
  // There are two degrees here: without the library the three option controls are hidden, and with
  // it they are shown but stay disabled if the printer fails the test above.
  for (INT id : {IDC_DEVICE_OPTION_LABEL, IDC_DEVICE_OPTION_LIST, IDC_DEVICE_READ_OPTIONS}) {
    Show(page, id, g_networkLib != nullptr);
    if (g_networkLib) Enable(page, id, enable);
  }
  // This has to come last, because RefreshDevicePage and the loop above enable some of the same
  // controls.
  if (!s->MayEdit)
    for (INT id : kDeviceLockedControls) Enable(page, id, false);
}

// Gets each notification of the count edit. All of them pass through the numeric filter, whose
// buffer is static so that it lasts from one notification to the next, but just an EN_CHANGE made
// outside SetTrayCountText goes on to change the DEVMODE.
void OnTrayCount(HWND page, SheetContext* s, WORD code) {
  static WCHAR saved[64];
  INT minimum = 1, maximum = 1;
  GetDeviceTrayRange(&minimum, &maximum);
  FilterNumericEdit(page, code, IDC_DEVICE_TRAY_COUNT, 1, minimum, maximum, saved, FALSE);
  if (code != EN_CHANGE || g_settingTrayCount) return;
  // Text that is no number reads as 0, which NextAllowedTrayCount treats as 1.
  INT wanted = static_cast<INT>(GetDlgItemInt(page, IDC_DEVICE_TRAY_COUNT, nullptr, FALSE));
  INT count = NextAllowedTrayCount(s, g_previousTrayCount, wanted, minimum, maximum);
  if (count != wanted) SetTrayCountText(page, count);
  // SetTrayCountText has set this already when the count was corrected; the line is needed for a
  // count accepted as typed.
  g_previousTrayCount = count;
  PrivateDevMode& pd = *s->PrivateDm;
  // The other bits of SourceOption are kept and the count goes in less one, so 3 trays are stored
  // as 2. The picture update that follows reads this value.
  pd.SourceOption = static_cast<WORD>((pd.SourceOption & ~SOURCE_OPTION_TRAY_MASK) | static_cast<WORD>(count - 1));
  UpdatePrinterPicture(page, s);
  NotifySheetChanged(page);
}

// Steps the number in the edit and wraps at the ends: with a range of 1 to 3, up from 3 gives 1
// and down from 1 gives 3. It writes the edit directly and not through SetTrayCountText, whose
// guard would keep the new count from being stored.
void OnSpin(HWND page, WPARAM wParam) {
  INT minimum = 1, maximum = 1;
  GetDeviceTrayRange(&minimum, &maximum);
  INT value = static_cast<INT>(GetDlgItemInt(page, IDC_DEVICE_TRAY_COUNT, nullptr, FALSE));
  switch (LOWORD(wParam)) {
    case SB_LINEUP: value = value >= maximum ? minimum : value + 1; break;
    case SB_LINEDOWN: value = value <= minimum ? maximum : value - 1; break;
    // Just the sign of the position counts: zero or more jumps to the maximum, a negative position
    // to the minimum.
    case SB_THUMBPOSITION: value = static_cast<SHORT>(HIWORD(wParam)) >= 0 ? maximum : minimum; break;
    default: return;
  }
  // The edit's notification takes the new count into the DEVMODE.
  SetDlgItemInt(page, IDC_DEVICE_TRAY_COUNT, static_cast<UINT>(value), FALSE);
}

// The toggle comes first because it resets JobType when the disk goes. The job list and its
// companions then follow the disk, and the details button also needs a job type other than normal.
void OnHardDisk(HWND page, SheetContext* s) {
  ToggleHardDisk(s);
  bool disk = HasHardDisk(s);
  if (disk) SendDlgItemMessageW(page, IDC_DEVICE_JOB_SPOOL_LIST, CB_SETCURSEL, static_cast<WPARAM>(s->PrivateDm->JobType), 0);
  else SendDlgItemMessageW(page, IDC_DEVICE_JOB_SPOOL_LIST, CB_SETCURSEL, 0, 0);
  for (INT id : {IDC_DEVICE_JOB_SPOOL, IDC_DEVICE_JOB_SPOOL_LIST, IDC_DEVICE_JOB_SPOOL_LABEL}) Enable(page, id, disk);
  Enable(page, IDC_DEVICE_JOB_DETAILS, disk && s->PrivateDm->JobType != JOB_TYPE_NORMAL);
}

void OnFinisher(HWND page, SheetContext* s) {
  ToggleFinisher(s);
  // Runs under the guard, so it shows the stored count again without changing it or marking the
  // sheet.
  if (FinisherInstalled(s)) SetTrayCountText(page, TrayCount(s) + 1);
  UpdatePrinterPicture(page, s);
  // The paper list depends on the finisher; the paper is checked against it.
  FillPaperSizeList(page, s);
}

void OnCommand(HWND page, SheetContext* s, WORD id, WORD code) {
  // DevicePageProc has checked both the sheet and PrivateDm before it calls this.
  PrivateDevMode& pd = *s->PrivateDm;
  // The buttons act on their click only.
  if (id != IDC_SAVED_SETTINGS_LIST && id != IDC_DEVICE_TRAY_COUNT && code != BN_CLICKED) return;
  // A case that ends in break reaches NotifySheetChanged and marks the sheet as changed; one that
  // returns does not. Cancelled dialogs, a failed option read and the About box therefore return,
  // and the tray count returns because OnTrayCount notifies by itself.
  switch (id) {
    case IDC_SAVED_SETTINGS_LIST: {
      if (code != CBN_SELCHANGE) return;
      INT changed = ApplySavedSettingChoice(page, s);
      UpdateSavedSettingButtons(page, s);
      // TRUE leaves the saved settings list alone, so the entry just chosen is not disturbed by a
      // rebuild.
      if (changed) RefreshDevicePage(page, s, TRUE);
      break;
    }
    case IDC_SAVED_SETTINGS_SAVE:
      SaveSettingsAs(page, s);
      UpdateSavedSettingButtons(page, s);
      break;
    case IDC_SAVED_SETTINGS_DELETE:
      DeleteSavedSetting(page, s);
      UpdateSavedSettingButtons(page, s);
      break;
    case IDC_DEVICE_TRAY_COUNT:
      OnTrayCount(page, s, code);
      return;
    case IDC_DEVICE_DUPLEX: ToggleDuplexUnit(s); break;
    case IDC_DEVICE_HARD_DISK: OnHardDisk(page, s); break;
    // The bit is flipped, not read from the check box, so both must start in step;
    // RefreshDevicePage sees to that by setting the box from the bit.
    case IDC_DEVICE_JOB_SPOOL: pd.DeviceOption ^= DEVICE_OPTION_JOB_SPOOL; break;
    case IDC_DEVICE_FINISHER: OnFinisher(page, s); break;
    case IDC_DEVICE_OPTION_TRAY:
      pd.SourceOption ^= SOURCE_OPTION_ONE_TRAY;
      // The box is drawn from the bit just flipped, so the two agree whatever the click itself did
      // to the box.
      CheckDlgButton(page, id, (pd.SourceOption & SOURCE_OPTION_ONE_TRAY) ? BST_CHECKED : BST_UNCHECKED);
      UpdatePrinterPicture(page, s);
      break;
    case IDC_DEVICE_FEEDER:
      pd.SourceOption ^= SOURCE_OPTION_FEEDER;
      CheckDlgButton(page, id, (pd.SourceOption & SOURCE_OPTION_FEEDER) ? BST_CHECKED : BST_UNCHECKED);
      UpdatePrinterPicture(page, s);
      break;
    case IDC_DEVICE_READ_OPTIONS:
      if (!ReadPrinterOptions(page, s)) return;
      break;
    case IDC_DEVICE_SPOOL_CHECK:
      // The dialog edits the same PrivateDm in place, so nothing is copied back here; its result
      // just decides whether the sheet is marked as changed.
      if (ResourceDialogBox(s->DialogLib, IDD_SPOOL_CHECK, page, SpoolCheckDlgProc, reinterpret_cast<LPARAM>(s)) !=
          IDOK)
        return;
      break;
    case IDC_DEVICE_FONT_SUBSTITUTION:
      if (ResourceDialogBox(s->DialogLib, IDD_FONT_SUBSTITUTION, page, FontDlgProc, reinterpret_cast<LPARAM>(s)) !=
          IDOK)
        return;
      break;
    case IDC_DEVICE_ABOUT:
      ResourceDialogBox(s->DialogLib, IDD_ABOUT, page, AboutDlgProc, reinterpret_cast<LPARAM>(s));
      return;
    default:
      return;
  }
  NotifySheetChanged(page);
}

// The two messages name their control differently: WM_HELP in a HELPINFO, WM_CONTEXTMENU as the
// window in wParam. Both look it up in kDevicePageHelp.
void ShowHelp(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP) {
    auto* info = reinterpret_cast<HELPINFO*>(lParam);
    if (info && info->iContextType == HELPINFO_WINDOW)
      WinHelpW(static_cast<HWND>(info->hItemHandle), GetHelpFilePath(), HELP_WM_HELP,
               reinterpret_cast<ULONG_PTR>(kDevicePageHelp));
    return;
  }
  HWND target = reinterpret_cast<HWND>(wParam);
  // The model picture has no row in the help table, so a right click on it is ignored.
  if (target == GetDlgItem(page, IDC_DEVICE_MODEL_PICTURE)) return;
  WinHelpW(target, GetHelpFilePath(), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(kDevicePageHelp));
}

}  // namespace

// Here n is the tray count starting at 1, added to a base chosen by model. Model 17 with two trays
// gives 402 with the operation panel and 412 without; models 19, 24 and 20 have one base whatever
// the panel bit says.
UINT GetPrinterPictureId(const SheetContext* s, INT n) {
  const bool panel = (s->Caps.modelFeatures & MODEL_FEATURE_OPERATION_PANEL) != 0;
  switch (s->Caps.modelId) {
    case 17: return static_cast<UINT>((panel ? 400 : 410) + n);
    case 19:
    case 24: return static_cast<UINT>(320 + n);
    case 20: return static_cast<UINT>(390 + n);
    default: return static_cast<UINT>((panel ? 320 : 390) + n);
  }
}

void GetDeviceTrayRange(INT* minimum, INT* maximum) {
  // A group outside 0 to 2 falls back to row 0, so the table is not read past its ends.
  const DeviceSpinRow& row = kDeviceSpinTable[g_trayRangeGroup >= 0 && g_trayRangeGroup < 3 ? g_trayRangeGroup : 0];
  *minimum = row.minimum;
  *maximum = row.maximum;
}

INT GetDeviceTrayRangeGroup(void) { return g_trayRangeGroup; }

// Classes 0 and 32 get 1 to 3 trays, class 1 gets 1 to 5, and 16 to 20, 23 and 24 get 1 to 2. For
// another class the group stays as it was, which is 0 at start or whatever an earlier page set.
void SetDeviceTrayRangeGroup(INT modelClass) {
  if (modelClass == 0 || modelClass == 32) g_trayRangeGroup = 1;
  else if (modelClass == 1) g_trayRangeGroup = 0;
  else if ((modelClass >= 16 && modelClass <= 20) || modelClass == 23 || modelClass == 24) g_trayRangeGroup = 2;
}

// Limits the wanted count to the range and then, with a finisher installed, moves on to the next
// count the finisher permits, in the direction the user was going. With range 1 to 3 and just 1
// and 3 permitted, asking for 2 gives 3 when coming from 1, and 1 when coming from 3.
INT NextAllowedTrayCount(const SheetContext* s, INT previous, INT wanted, INT minimum, INT maximum) {
  INT count = wanted <= 0 ? 1 : wanted;
  if (count < minimum) count = minimum;
  if (count > maximum) count = maximum;
  const WORD state = s->Caps.finisherType;
  // Bits 8 to 14 of finisherType permit the counts 1 to 7: count 1 is 0x100, count 3 is 0x400.
  auto allowed = [&](INT c) { return c >= 1 && c <= 7 && (state & (0x100u << (c - 1))) != 0; };
  // Without a finisher, or when none of the seven bits is set, there is no restriction and the
  // limited count stands.
  if (!FinisherInstalled(s) || !(state & 0x7F00) || allowed(count)) return count;
  bool up = count > previous;
  // A jump from one end of the range to the other is a wrap by the spin, so the direction is
  // turned round: from 3 to 1 in a range of 1 to 3 counts as going up, and if 1 is not permitted
  // the search goes on to 2.
  if (previous == maximum && count == minimum) up = true;
  if (previous == minimum && count == maximum) up = false;
  // The number of steps equals the number of counts in the range, so the search tries each once
  // and ends even if none is permitted.
  for (INT steps = 0; steps < maximum - minimum + 1; ++steps) {
    if (up) count = count >= maximum ? minimum : count + 1;
    else count = count <= minimum ? maximum : count - 1;
    if (allowed(count)) return count;
  }
  // No count of the range is allowed: the one asked for stays.
  return wanted <= 0 ? 1 : (wanted < minimum ? minimum : wanted > maximum ? maximum : wanted);
}

// Loads the controls from the working DEVMODE and the model's capabilities. Pass TRUE for
// keepSavedList when the call comes from a choice in that list. Code that changes options behind
// the controls, as ReadPrinterOptions does, calls this afterwards to show them.
void RefreshDevicePage(HWND page, SheetContext* s, BOOL keepSavedList) {
  if (!s || !s->PrivateDm) return;
  const PrivateDevMode& pd = *s->PrivateDm;
  if (!keepSavedList) RefreshSavedSettingsList(page, s);
  UpdateSavedSettingButtons(page, s);
  // The option list's two columns, once.
  HWND list = GetDlgItem(page, IDC_DEVICE_OPTION_LIST);
  if (list) {
    LVCOLUMNW probe;
    std::memset(&probe, 0, sizeof probe);
    probe.mask = LVCF_WIDTH;
    // LVM_GETCOLUMNW fails while column 0 does not exist, which marks the first pass. Without this
    // test each activation would add two more columns.
    if (!SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&probe))) {
      RECT r{};
      GetClientRect(list, &r);
      // Room for the vertical scroll bar is left out of the width, so its appearance does not push
      // the columns beyond the visible area.
      INT usable = (r.right - r.left) - GetSystemMetrics(SM_CXVSCROLL) - 4;
      if (usable < 0) usable = 0;
      WCHAR title[64];
      LVCOLUMNW column;
      std::memset(&column, 0, sizeof column);
      column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
      column.fmt = LVCFMT_LEFT;
      column.pszText = title;
      LoadText(s->StringLib, IDS_OPTION_LIST_ITEM, title, 64);
      column.cx = usable * 40 / 100;
      column.iSubItem = 0;
      SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
      LoadText(s->StringLib, IDS_OPTION_LIST_VALUE, title, 64);
      // The second column takes the remainder, so rounding loses no pixel: a usable width of 203
      // splits into 81 and 122.
      column.cx = usable - usable * 40 / 100;
      column.iSubItem = 1;
      SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    }
  }
  // One character is enough, since the largest maximum in kDeviceSpinTable is 5.
  SendDlgItemMessageW(page, IDC_DEVICE_TRAY_COUNT, EM_LIMITTEXT, 1, 0);
  SetTrayCountText(page, TrayCount(s) + 1);
  for (const DeviceSpinRow& row : kDeviceSpinTable) {
    HWND spin = GetDlgItem(page, row.upDown);
    if (!spin) continue;
    WCHAR cls[32] = {};
    GetClassNameW(spin, cls, 32);
    // The spin may be a plain scroll bar or an up-down control, and each takes its range by its
    // own call. Two positions suffice, because OnSpin steps the number in the edit and not the
    // control's position. In UDM_SETRANGE the low word is the upper limit, here -1, and the high
    // word the lower, here 0.
    if (lstrcmpiW(cls, u"ScrollBar") == 0) SetScrollRange(spin, SB_CTL, 0, 1, FALSE);
    else SendMessageW(spin, UDM_SETRANGE, 0, MAKELONG(static_cast<WORD>(-1), 0));
  }
  const bool trays = (s->Caps.modelFeatures & MODEL_FEATURE_OPTION_TRAY) != 0;
  const WORD device = pd.DeviceOption;
  CheckDlgButton(page, IDC_DEVICE_OPTION_TRAY,
                 (pd.SourceOption & SOURCE_OPTION_ONE_TRAY) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_DEVICE_FEEDER, (pd.SourceOption & SOURCE_OPTION_FEEDER) ? BST_CHECKED : BST_UNCHECKED);
  for (INT id : {IDC_DEVICE_TRAY_TEXT, IDC_DEVICE_TRAY_COUNT, IDC_DEVICE_TRAY_SPIN, IDC_DEVICE_OPTION_TRAY})
    Enable(page, id, trays);
  CheckDlgButton(page, IDC_DEVICE_DUPLEX, (device & DEVICE_OPTION_DUPLEX) ? BST_CHECKED : BST_UNCHECKED);
  Enable(page, IDC_DEVICE_DUPLEX, false);
  CheckDlgButton(page, IDC_DEVICE_HARD_DISK, (device & DEVICE_OPTION_HDD) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_DEVICE_JOB_SPOOL, (device & DEVICE_OPTION_JOB_SPOOL) ? BST_CHECKED : BST_UNCHECKED);
  // Job spooling depends on the hard disk; OnHardDisk applies the same rule when the disk is
  // toggled.
  Enable(page, IDC_DEVICE_JOB_SPOOL, (device & DEVICE_OPTION_HDD) != 0);
  CheckDlgButton(page, IDC_DEVICE_FINISHER, (device & DEVICE_OPTION_FINISHER) ? BST_CHECKED : BST_UNCHECKED);
  Show(page, IDC_DEVICE_SPOOL_CHECK, pd.EnableEnv != 0);
  Enable(page, IDC_DEVICE_SPOOL_CHECK, pd.EnableEnv != 0);
  UpdatePrinterPicture(page, s);
  // These are hidden at each refresh, whatever was enabled above. A hidden control keeps its text
  // and check mark, so they are still filled in.
  for (INT id : {IDC_DEVICE_TRAY_LABEL, IDC_DEVICE_TRAY_TEXT, IDC_DEVICE_TRAY_COUNT, IDC_DEVICE_TRAY_SPIN,
                 IDC_DEVICE_DUPLEX, IDC_DEVICE_PRINTER_PICTURE})
    Show(page, id, false);
  HWND model = GetDlgItem(page, IDC_DEVICE_MODEL_PICTURE);
  if (model) {
    SendMessageW(model, MBM_SETSTATE, 1, 0);
    // Just a flag of exactly 1 selects picture 331; any other result gives 330.
    UINT logo = ReadNewLogoFlag(s->PrinterHandle, pd.DriverName) == 1 ? 331 : 330;
    SendMessageW(model, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib), static_cast<LPARAM>(logo));
  }
}

// Shows one section of an ini-style data file as rows of key and value. The old rows go first, so
// a call without a section or a file leaves the list empty.
void FillOptionList(HWND page, LPCWSTR section, LPCWSTR dataFile) {
  HWND list = GetDlgItem(page, IDC_DEVICE_OPTION_LIST);
  if (!list) return;
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  if (!section || !dataFile || !dataFile[0]) return;
  constexpr DWORD kKeyChars = 2048, kValueChars = 512;
  WCHAR keys[kKeyChars + 2] = {};
  // With a null key name the call returns the names of all keys in the section, each ended by a
  // zero and the last followed by a second zero.
  GetPrivateProfileStringW(section, nullptr, u"", keys, kKeyChars, dataFile);
  // The buffer has two spare elements for this, so the walk below finds its double zero even when
  // the names fill it.
  keys[kKeyChars] = keys[kKeyChars + 1] = 0;
  INT row = 0;
  auto insert = [&](LPCWSTR item, LPCWSTR value) {
    LVITEMW it;
    std::memset(&it, 0, sizeof it);
    it.mask = LVIF_TEXT;
    it.iItem = row;
    it.pszText = const_cast<LPWSTR>(item);
    // The list view reports the index it really used, or -1 on failure. The value goes to that
    // index and the next row follows it, so a failed insert does not move the position.
    INT at = static_cast<INT>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    if (at < 0) return;
    it.iItem = at;
    it.iSubItem = 1;
    it.pszText = const_cast<LPWSTR>(value);
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&it));
    row = at + 1;
  };
  // Steps from name to name by length plus one and stops at the empty name. A key whose value is
  // empty also ends the filling, so keys after it are not listed.
  for (const WCHAR* key = keys; *key && key < keys + kKeyChars; key += lstrlenW(key) + 1) {
    if (lstrcmpiW(key, kInstalledKey) == 0 || lstrcmpiW(key, u"VEK Network Extension") == 0) continue;
    WCHAR value[kValueChars] = {};
    GetPrivateProfileStringW(section, key, u"", value, kValueChars, dataFile);
    if (!value[0]) break;
    bool first = true;
    // Splits the value at its commas, in place, and shows the key on the first row alone: a key K
    // with the value "a,b" gives the rows K, a and blank, b.
    for (WCHAR* part = value;;) {
      WCHAR* comma = part;
      while (*comma && *comma != u',') ++comma;
      // This must be read before the next line overwrites the comma with a zero; afterwards each
      // part would look like the last.
      bool last = *comma == 0;
      *comma = 0;
      insert(first ? key : u" ", part);
      first = false;
      if (last) break;
      part = comma + 1;
    }
  }
}

void ToggleDuplexUnit(SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  pd.DeviceOption ^= DEVICE_OPTION_DUPLEX;
  // When the unit goes and DuplexActive is 0, duplex falls back to 1, which is single-sided, and a
  // booklet layout to normal. With DuplexActive set, both are left as they are and just the
  // DM_DUPLEX field flag below changes.
  if (!(pd.DeviceOption & DEVICE_OPTION_DUPLEX) && pd.DuplexActive == 0) {
    s->DevMode->dmDuplex = 1;
    if (pd.LayoutMode == LAYOUT_MODE_BOOKLET) pd.LayoutMode = LAYOUT_MODE_NORMAL;
  }
  if (pd.DeviceOption & DEVICE_OPTION_DUPLEX) s->DevMode->dmFields |= DM_DUPLEX;
  else s->DevMode->dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
}

void ToggleHardDisk(SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  pd.DeviceOption ^= DEVICE_OPTION_HDD;
  // A job type other than normal needs the disk, so removing the disk resets it; OnHardDisk relies
  // on this.
  if (!(pd.DeviceOption & DEVICE_OPTION_HDD)) pd.JobType = JOB_TYPE_NORMAL;
}

// Besides the option bit and its copy in Caps, this keeps the output bin in line: adding the
// finisher moves bin 1 to 17, and removing it moves 17 or 18 back to 1 and clears the finishing
// flags. Other bins are not changed.
void ToggleFinisher(SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  pd.DeviceOption ^= DEVICE_OPTION_FINISHER;
  if (pd.DeviceOption & DEVICE_OPTION_FINISHER) {
    if (pd.OutputBin == 1) pd.OutputBin = 17;
    s->Caps.finisherType |= FINISHER_INSTALLED_BIT;
  } else {
    if (pd.OutputBin == 17 || pd.OutputBin == 18) pd.OutputBin = 1;
    s->Caps.finisherType &= static_cast<uint16_t>(~FINISHER_INSTALLED_BIT);
    pd.FinishingFlags = 0;
  }
}

// Has the network library read the printer, then loads the resulting data file into the option
// list and the DEVMODE. Each test that can fail comes before the first change, so FALSE means the
// options and the list are as they were.
BOOL ReadPrinterOptions(HWND page, SheetContext* s) {
  if (!g_networkLib) return FALSE;
  auto read = reinterpret_cast<ReadPrinterOption32Proc>(GetProcAddress(g_networkLib, "ReadPrinterOption32"));
  auto fileName = reinterpret_cast<GetDataFileNameProc>(GetProcAddress(g_networkLib, "GetDataFileName"));
  if (!read || !fileName || read(s->FullPrinterNameAnsi, page, nullptr, nullptr) != 1) return FALSE;
  // The extra byte is kept for the end mark set below, since the library is told of one byte less.
  char ansiPath[kOptionDataPathBytes + 1] = {};
  WCHAR path[MAX_PATH] = {};
  if (!fileName(s->FullPrinterNameAnsi, ansiPath, kOptionDataPathBytes)) return FALSE;
  ansiPath[kOptionDataPathBytes] = 0;
  // A length of -1 converts up to and including the end mark, so path is a complete string on
  // success; the result is 0 on failure, for instance when the path does not fit.
  if (MultiByteToWideChar(CP_ACP, 0, ansiPath, -1, path, MAX_PATH) <= 0) return FALSE;
  // The library takes the printer name in ANSI, while the data file's section is looked up by the
  // wide form of the same name.
  FillOptionList(page, s->FullPrinterName, path);
  UINT installed = ReadInstalledValue(path, s->FullPrinterName);
  PrivateDevMode& pd = *s->PrivateDm;
  ReadOptionsFromData(installed, s->Caps.modelFeatures, &pd.SourceOption, &pd.DeviceOption);
  // What depends on the options follows them, as when they are loaded.
  if (pd.DeviceOption & DEVICE_OPTION_FINISHER) s->Caps.finisherType |= FINISHER_INSTALLED_BIT;
  else s->Caps.finisherType &= static_cast<uint16_t>(~FINISHER_INSTALLED_BIT);
  if (pd.DeviceOption & DEVICE_OPTION_DUPLEX) s->DevMode->dmFields |= DM_DUPLEX;
  else s->DevMode->dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
  RefreshDevicePage(page, s, FALSE);
  return TRUE;
}

// The handle is lent, not given: callers must not free it or keep it past the next activation of
// the page.
HMODULE GetDevicePageNetworkLibrary(void) { return g_networkLib; }

void FreeDevicePageNetworkLibrary(void) {
  if (g_networkLib) FreeLibrary(g_networkLib);
  // Cleared so that a second call does nothing and the tests for null elsewhere hold.
  g_networkLib = nullptr;
}

// WM_INITDIALOG does just the work that depends on the model. Loading the current options waits
// for WM_CHILDACTIVATE, so they are read anew each time the page is shown and changes made on
// other pages appear.
INT_PTR CALLBACK DevicePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  SheetContext* s = SheetOf(page);
  switch (msg) {
    case WM_INITDIALOG: {
      s = AttachPageSheet(page, lParam);
      if (!s) return FALSE;
      SetDlgItemTextsFromTable(page, kDevicePageTexts, s->StringLib);
      const INT modelClass = s->Caps.modelId;
      // Must run before a tray count is checked or filtered, as the limits come from the group
      // chosen here.
      SetDeviceTrayRangeGroup(modelClass);
      const bool listed = modelClass == 0 || modelClass == 32 || (modelClass >= 16 && modelClass <= 20) ||
                          modelClass == 23 || modelClass == 24;
      // A model whose data have no finisher is offered none, whatever its
      // class; the high-capacity feeder only on models with its bin (258).
      if (listed || !(s->Caps.modelFeatures & MODEL_FEATURE_FINISHER)) {
        Show(page, IDC_DEVICE_FINISHER, false);
        Enable(page, IDC_DEVICE_FINISHER, false);
      }
      if (FindBinIndex(&s->Caps, 258) < 0) {
        Show(page, IDC_DEVICE_FEEDER, false);
        Enable(page, IDC_DEVICE_FEEDER, false);
      }
      // The edit takes digits, so the input method editor is detached from it.
      if (HWND edit = GetDlgItem(page, IDC_DEVICE_TRAY_COUNT)) ImmAssociateContext(edit, nullptr);
      // The font substitution dialog is offered on models with device fonts.
      if (!s->DeviceFontTable) {
        Show(page, IDC_DEVICE_FONT_SUBSTITUTION, false);
        Enable(page, IDC_DEVICE_FONT_SUBSTITUTION, false);
      }
      return FALSE;
    }
    case WM_CHILDACTIVATE:
      if (s) OnChildActivate(page, s);
      return FALSE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lParam);
      if (!s || !n) return FALSE;
      switch (n->code) {
        // Activation through the property sheet is turned into WM_CHILDACTIVATE, so both ways lead
        // to OnChildActivate.
        case PSN_SETACTIVE: SendMessageW(page, WM_CHILDACTIVATE, 0, 0); break;
        case PSN_APPLY:
          // The flag goes up before CommitSheetResult is called with the sheet; PSN_RESET takes it
          // down again.
          s->SheetFlags |= SHEET_CHANGED;
          CommitSheetResult(s, 1);
          break;
        case PSN_RESET: s->SheetFlags &= static_cast<WORD>(~SHEET_CHANGED); break;
        // A zero in DWLP_MSGRESULT lets the user leave the page, and TRUE tells the dialog manager
        // to use that value.
        case PSN_KILLACTIVE: SetWindowLongPtrW(page, DWLP_MSGRESULT, 0); return TRUE;
        case PSN_HELP: WinHelpW(page, GetHelpFilePath(), HELP_CONTEXT, HELP_DEVICE_PAGE); break;
        default: break;
      }
      return FALSE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelp(page, msg, wParam, lParam);
      return TRUE;
    case WM_NCPAINT:
      // Lets the page finish its pending painting before the picture is told to take up its
      // palette.
      UpdateWindow(page);
      SendDlgItemMessageW(page, IDC_DEVICE_PRINTER_PICTURE, WM_QUERYNEWPALETTE, 0, 0);
      return FALSE;
    case WM_QUERYNEWPALETTE:
      return SendDlgItemMessageW(page, IDC_DEVICE_PRINTER_PICTURE, WM_QUERYNEWPALETTE, 0, 0);
    case WM_VSCROLL:
      if (s && reinterpret_cast<HWND>(lParam) == GetDlgItem(page, IDC_DEVICE_TRAY_SPIN)) OnSpin(page, wParam);
      return TRUE;
    case WM_COMMAND:
      if (!s || !s->PrivateDm) return FALSE;
      OnCommand(page, s, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

// ---- The spool check dialog.

void BuildSpoolCheckMessage(const SheetContext* s, INT radioId, BOOL diskKnown, ULONGLONG diskMb, BOOL memoryKnown,
                            ULONGLONG physicalMb, ULONGLONG pageFileMb, LPWSTR out, DWORD outChars) {
  // The result always ends in a zero and never exceeds outChars, because append leaves out a text
  // that would not fit with its end mark.
  if (!out || outChars == 0) return;
  out[0] = 0;
  WCHAR line[kSpoolCheckMessageChars];
  auto append = [&](LPCWSTR text) {
    if (static_cast<DWORD>(lstrlenW(out) + lstrlenW(text)) < outChars) lstrcatW(out, text);
  };
  // General uses thresholds 0 and 1 for disk and memory, DTP uses 3 and 4. Any other radio id
  // keeps -1, so nothing is compared and the text is the one for no warning.
  int diskIndex = -1, memoryIndex = -1;
  if (radioId == IDC_SPOOL_GENERAL) diskIndex = 0, memoryIndex = 1;
  if (radioId == IDC_SPOOL_DTP) diskIndex = 3, memoryIndex = 4;
  bool any = false;
  if (diskIndex >= 0) {
    // The thresholds compare as the document check compares them.
    const PrivateDevMode& p = *s->PrivateDm;
    // Widening through a signed type means a negative threshold would become a huge unsigned one:
    // -1 turns into the largest 64-bit number, and a known amount below that gives a warning.
    const ULONGLONG diskLimit = static_cast<ULONGLONG>(static_cast<LONGLONG>(p.EnvThresholds[diskIndex]));
    const ULONGLONG memoryLimit = static_cast<ULONGLONG>(static_cast<LONGLONG>(p.EnvThresholds[memoryIndex]));
    // Each warning goes in whole with its line end, or not at all.
    auto warn = [&](UINT id) {
      // Two characters are held back for the line end added next.
      LoadText(s->StringLib, id, line, kSpoolCheckMessageChars - 2);
      lstrcatW(line, u"\r\n");
      append(line);
      any = true;
    };
    if (diskKnown && diskMb < diskLimit) warn(IDS_SPOOL_CHECK_DISK);
    // Physical memory and page file count together, and the limit itself is enough: with a limit
    // of 100, 60 and 30 give a warning while 60 and 40 do not. An amount that could not be
    // measured gives none.
    if (memoryKnown && physicalMb + pageFileMb < memoryLimit) warn(IDS_SPOOL_CHECK_MEMORY);
  }
  LoadText(s->StringLib, any ? IDS_SPOOL_CHECK_ADVICE : IDS_SPOOL_CHECK_FINE, line, kSpoolCheckMessageChars);
  append(line);
}

// Measures disk and memory anew at each call, so switching the radio button also brings the
// numbers up to date. A figure that cannot be had leaves its field as it was.
void ShowSpoolCheckMessage(HWND dialog, SheetContext* s, INT radioId) {
  ULONGLONG disk = 0, physical = 0, pageFile = 0;
  const BOOL diskKnown = GetSpoolFreeDiskMb(&disk);
  const BOOL memoryKnown = GetAvailableMemoryMb(&physical, &pageFile);
  // SetDlgItemInt takes 32 bits, so larger amounts are shown as 4294967295 instead of being cut to
  // a small, misleading number.
  auto number = [](ULONGLONG v) { return static_cast<UINT>(v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v); };
  if (diskKnown) SetDlgItemInt(dialog, IDC_SPOOL_FREE_DISK, number(disk), FALSE);
  if (memoryKnown) {
    SetDlgItemInt(dialog, IDC_SPOOL_FREE_PHYSICAL, number(physical), FALSE);
    SetDlgItemInt(dialog, IDC_SPOOL_FREE_PAGE_FILE, number(pageFile), FALSE);
  }
  WCHAR text[kSpoolCheckMessageChars];
  BuildSpoolCheckMessage(s, radioId, diskKnown, disk, memoryKnown, physical, pageFile, text, kSpoolCheckMessageChars);
  SetDlgItemTextW(dialog, IDC_SPOOL_MESSAGE, text);
}

void RefreshSpoolCheckDialog(HWND dialog, SheetContext* s, BOOL keepSavedList) {
  if (!s || !s->PrivateDm) return;
  if (!keepSavedList) RefreshSavedSettingsList(dialog, s);
  UpdateSavedSettingButtons(dialog, s);
  const PrivateDevMode& pd = *s->PrivateDm;
  // Just the value 1 selects DTP; any other stored value shows as General.
  INT radio = pd.EnvDocContents == 1 ? IDC_SPOOL_DTP : IDC_SPOOL_GENERAL;
  CheckRadioButton(dialog, IDC_SPOOL_GENERAL, IDC_SPOOL_DTP, radio);
  CheckDlgButton(dialog, IDC_SPOOL_WARNING, pd.EnvWarningDisplay ? BST_CHECKED : BST_UNCHECKED);
  ShowSpoolCheckMessage(dialog, s, radio);
}

// Edits the working DEVMODE directly while it is open, so IDOK has nothing left to store and
// IDCANCEL has to undo.
INT_PTR CALLBACK SpoolCheckDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  SheetContext* s = SheetOf(dialog);
  switch (msg) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<SheetContext*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
      if (!s || !s->PrivateDm) return TRUE;
      if (s->DialogFont) SetDialogFont(dialog, s->DialogFont);
      SetDlgItemTextsFromTable(dialog, kSpoolCheckTexts, s->StringLib);
      WCHAR title[128];
      LoadText(s->StringLib, IDS_SPOOL_CHECK_TITLE, title, 128);
      if (title[0]) SetWindowTextW(dialog, title);
      // Taken before a control can change anything. IDCANCEL puts back these two fields and no
      // others; the trip through WORD and back to SHORT keeps the sign, as -1 becomes 0xFFFF and
      // then -1 again.
      s->SpoolCheckSnapshot[0] = static_cast<WORD>(s->PrivateDm->EnvDocContents);
      s->SpoolCheckSnapshot[1] = static_cast<WORD>(s->PrivateDm->EnvWarningDisplay);
      RefreshSpoolCheckDialog(dialog, s, FALSE);
      RemoveHelpButton(dialog);
      // Sent by hand so that the locking below is applied at once, after the refresh has set up
      // the controls.
      SendMessageW(dialog, WM_CHILDACTIVATE, 0, 0);
      return TRUE;
    }
    case WM_CHILDACTIVATE:
      if (s && !s->MayEdit)
        for (INT id : {IDC_SPOOL_GENERAL, IDC_SPOOL_DTP, IDC_SPOOL_WARNING, IDC_SAVED_SETTINGS_LIST,
                       IDC_SAVED_SETTINGS_SAVE, IDC_SAVED_SETTINGS_DELETE, 21, 20})
          Enable(dialog, id, false);
      return FALSE;
    case WM_COMMAND: {
      if (!s || !s->PrivateDm) {
        // Even without a sheet the two buttons must close the dialog, or the user could not leave
        // it.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      PrivateDevMode& pd = *s->PrivateDm;
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      if (id != IDC_SAVED_SETTINGS_LIST && code != BN_CLICKED) return FALSE;
      switch (id) {
        case IDCANCEL:
          pd.EnvDocContents = static_cast<SHORT>(s->SpoolCheckSnapshot[0]);
          pd.EnvWarningDisplay = static_cast<SHORT>(s->SpoolCheckSnapshot[1]);
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case IDOK: EndDialog(dialog, IDOK); return TRUE;
        case IDC_DEFAULTS: {
          const ModelDefaults* d = FindModelDefaults(pd.DriverName);
          // Without defaults for this driver name nothing changes, and the sheet is not marked as
          // changed.
          if (!d) return TRUE;
          pd.EnvDocContents = d->docContents;
          pd.EnvWarningDisplay = d->envWarningDialog;
          RefreshSpoolCheckDialog(dialog, s, FALSE);
          break;
        }
        case IDC_ALL_DEFAULTS:
          RestoreAllDefaults(s);
          RefreshSpoolCheckDialog(dialog, s, FALSE);
          break;
        case IDC_HELP_BUTTON: WinHelpW(dialog, GetHelpFilePath(), HELP_CONTEXT, HELP_SPOOL_CHECK); return TRUE;
        case IDC_SAVED_SETTINGS_LIST: {
          if (code != CBN_SELCHANGE) return TRUE;
          INT changed = ApplySavedSettingChoice(dialog, s);
          UpdateSavedSettingButtons(dialog, s);
          if (changed) RefreshSpoolCheckDialog(dialog, s, TRUE);
          break;
        }
        case IDC_SAVED_SETTINGS_SAVE:
          SaveSettingsAs(dialog, s);
          UpdateSavedSettingButtons(dialog, s);
          break;
        case IDC_SAVED_SETTINGS_DELETE:
          DeleteSavedSetting(dialog, s);
          UpdateSavedSettingButtons(dialog, s);
          break;
        case IDC_SPOOL_GENERAL:
        case IDC_SPOOL_DTP:
          pd.EnvDocContents = id == IDC_SPOOL_DTP ? 1 : 0;
          // The free amounts are compared with other thresholds for each kind of document, so the
          // message is built again; the other controls do not depend on it.
          ShowSpoolCheckMessage(dialog, s, id);
          break;
        case IDC_SPOOL_WARNING: pd.EnvWarningDisplay = pd.EnvWarningDisplay ? 0 : 1; break;
        default: return FALSE;
      }
      // Reached by the cases that end in break, which may have changed settings; those that return
      // skip it.
      NotifySheetChanged(dialog);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
