// The advanced options dialog (see advanced_options.h).
#include "ui/pages/advanced_options.h"

#include "platform/base/text.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "settings/capability_lookups.h"
#include "settings/devmode_default.h"
#include "settings/model_caps.h"
#include "settings/model_database.h"
#include "settings/resource_libraries.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/saved_settings.h"
#include "resources/dialog_ids.h"

namespace {

// Edits the sheet's advanced driver options through a set of working copies. AdvancedDlgProc loads
// them from the private DEVMODE when the dialog opens, the check boxes and the density slider
// change them, and OK writes them back. Between messages the copies live in the sheet's
// AdvancedSnapshotShort and AdvancedSnapshotLong, so a handler fetches them with
// GetAdvancedCopies, changes them and must store them with SetAdvancedCopies. The thinning and
// toner sliders have no copy: they write the private DEVMODE when a scroll ends.
// RefreshAdvancedOptions sets the controls from both places, so it has to run after the copies are
// stored.
constexpr WORD kDetail2 = 0x2;

// Pairs of control id and StringLibrary id, ended by the -1 entry.
const ControlTextEntry kAdvancedTexts[] = {
    {IDC_ADV_THIN_LABEL, 8200}, {IDC_ADV_THIN_MORE, 8202},  {IDC_ADV_THIN_LESS, 8201},  {IDC_ADV_GROUP, 9400}, {IDC_ADV_DRIVER_EXPAND, 9402},
    {IDC_ADV_ROP_MULTICOLOR, 9404}, {IDC_ADV_MATTE, 9405}, {IDC_ADV_OVERPRINT, 7300}, {IDC_ADV_ADJUST_LINE, 9411},
    {IDC_ADV_SPOOL_EMF, 9403}, {IDC_ADV_AP_COLLATE, 9412}, {IDC_ADV_MAINTENANCE, 9413}, {IDC_ADV_HBR, 9416},
    {IDC_ADV_GRAPHICS, 2600}, {IDC_ADV_DENSITY_ON, 2413}, {IDC_ADV_DENSITY_LIGHT, 2415}, {IDC_ADV_DENSITY_DARK, 2416},
    {IDC_DEFAULTS, 2207}, {IDC_HELP_BUTTON, 2209}, {IDOK, 2210}, {IDCANCEL, 2211}, {-1, 0},
};

// Pairs of control id and help context in the form WinHelpW takes for HELP_WM_HELP and
// HELP_CONTEXTMENU; the closing 0, 0 ends the list.
const DWORD kAdvancedHelp[] = {
    IDC_ADV_THIN_LABEL, 5260, IDC_ADV_THIN_SLIDER, 5260, IDC_ADV_THIN_MORE, 5260, IDC_ADV_THIN_LESS, 5260, IDC_ADV_GROUP, 5262, IDC_ADV_DRIVER_EXPAND, 5261, IDC_ADV_ROP_MULTICOLOR, 5262, IDC_ADV_MATTE, 5263,
    IDC_ADV_OVERPRINT, 5264, IDC_ADV_ADJUST_LINE, 5265, IDC_ADV_SPOOL_EMF, 5267, IDC_ADV_AP_COLLATE, 5266, IDC_ADV_MAINTENANCE, 5268, IDC_ADV_HBR, 5132, IDC_ADV_GRAPHICS, 5131, IDC_ADV_DENSITY_ON, 5159,
    IDC_ADV_DENSITY_SLIDER, 5159, IDC_ADV_DENSITY_LIGHT, 5159, IDC_ADV_DENSITY_DARK, 5159, IDC_DEFAULTS, 5027, IDC_HELP_BUTTON, 5047, 0, 0,
};

// The check boxes of a bit of a working copy: {control, copy, bit, shown inverted}.
enum Copy { kDetail, kRender, kOverprint, kGraphics, kHbr };
// Ties a check box to one bit, so that OnCheck and RefreshAdvancedOptions work from the same
// table. A new row also needs its id in the WM_COMMAND cases of AdvancedDlgProc, or the box would
// be shown but its clicks would not be handled.
struct CheckRow {
  INT id;
  Copy copy;
  WORD bit;
  // True when the box is checked while the bit is clear.
  bool inverted;
};
// The density switch is absent because it is a whole field, not a bit, and also enables other
// controls. The overprint, graphics and HBR copies use only bit 0x1 here.
const CheckRow kChecks[] = {
    {IDC_ADV_DRIVER_EXPAND, kDetail, DETAIL_DRIVER_EXPAND, false},
    {IDC_ADV_DETAIL_2, kDetail, kDetail2, false},
    {IDC_ADV_ADJUST_LINE, kDetail, DETAIL_ADJ_LINE, false},
    {IDC_ADV_AP_COLLATE, kDetail, DETAIL_AP_COLLATE, false},
    {IDC_ADV_MAINTENANCE, kDetail, DETAIL_MAINTENANCE_CYCLE, false},
    {IDC_ADV_TIFF, kDetail, DETAIL_TIFF, false},
    {IDC_ADV_SPOOL_EMF, kDetail, DETAIL_SPOOL_EMF, true},
    {IDC_ADV_ROP_MULTICOLOR, kRender, ROP_MULTICOLOR_BIT, false},
    {IDC_ADV_MATTE, kRender, RENDER_MATTE, false},
    {IDC_ADV_OVERPRINT, kOverprint, 0x1, false},
    {IDC_ADV_GRAPHICS, kGraphics, 0x1, false},
    {IDC_ADV_HBR, kHbr, 0x1, false},
};

SheetContext* Sheet(HWND dialog) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(dialog, DWLP_USER)); }
HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
// Disables as well as hides, since a hidden control that is still enabled can be reached through
// its mnemonic.
void ShowEnable(HWND dialog, int id, bool on) {
  ShowWindow(Item(dialog, id), on ? SW_SHOW : SW_HIDE);
  EnableWindow(Item(dialog, id), on);
}

// Returns a reference into the caller's own record, so a change reaches the sheet only after
// SetAdvancedCopies. The default case serves kHbr.
WORD& CopyField(AdvancedCopies& c, Copy which) {
  switch (which) {
    case kDetail: return c.detailFlags;
    case kRender: return c.renderFlags;
    case kOverprint: return c.overprintFlags;
    case kGraphics: return c.graphics;
    default: return c.hbrChoice;
  }
}

// Compares without regard to case, as window class names do. If GetClassNameW fails, the name
// stays empty and matches none of the classes asked for.
bool IsClass(HWND w, LPCWSTR name) {
  WCHAR cls[64] = {};
  GetClassNameW(w, cls, 64);
  return lstrcmpiW(cls, name) == 0;
}
bool IsTrackbar(HWND w) { return IsClass(w, u"msctls_trackbar") || IsClass(w, u"msctls_trackbar32"); }

// The index of the first entry equal to value, used as the slider position; absent is the position
// shown for a value the table does not hold.
template <size_t N>
INT PositionOf(const SHORT (&table)[N], INT value, INT absent) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == value) return static_cast<INT>(i);
  return absent;
}

// Puts a slider at a position of 0..last; trackbar: only when trackbar is
// allowed for its class (the density slider takes only the 32 class).
void SetSlider(HWND w, INT last, INT position, bool trackbar) {
  // A control the dialog does not have is skipped.
  if (!w) return;
  if (trackbar) {
    SendMessageW(w, TBM_SETRANGE, TRUE, MAKELPARAM(0, last));
    SendMessageW(w, TBM_SETPOS, TRUE, position);
  } else {
    // The range is set without a redraw, because SetScrollPos then draws the bar once with both
    // changes.
    SetScrollRange(w, SB_CTL, 0, last, FALSE);
    SetScrollPos(w, SB_CTL, position, TRUE);
  }
}

void ShowThinValue(HWND dialog, SheetContext* s) {
  // Going through INT keeps the sign, so a negative value is shown with its minus when
  // SetDlgItemInt is told the number is signed.
  SetDlgItemInt(dialog, IDC_ADV_THIN_VALUE, static_cast<UINT>(static_cast<INT>(s->PrivateDm->ImageThinOut)), TRUE);
}

// Flips the stored bit and then sets the box from it, so the copy, not the control, decides what
// is shown. For the inverted spool box with its bit clear (checked), a click sets the bit; set and
// inverted are then both true, and the box becomes unchecked.
void OnCheck(HWND dialog, SheetContext* s, INT id) {
  AdvancedCopies c = GetAdvancedCopies(s);
  for (const CheckRow& row : kChecks) {
    if (row.id != id) continue;
    WORD& field = CopyField(c, row.copy);
    field ^= row.bit;
    SetAdvancedCopies(s, c);
    const bool set = (field & row.bit) != 0;
    CheckDlgButton(dialog, id, set != row.inverted ? BST_CHECKED : BST_UNCHECKED);
    return;
  }
  if (id == IDC_ADV_DENSITY_ON) {
    // Only the switch changes; the level stays in its copy, so turning density on again brings
    // back the same level.
    c.densityOn = c.densityOn ? 0 : 1;
    SetAdvancedCopies(s, c);
    CheckDlgButton(dialog, id, c.densityOn ? BST_CHECKED : BST_UNCHECKED);
    EnableDensityControls(dialog, s, c.densityOn);
  }
}

// Serves both slider kinds: a trackbar has already moved itself when WM_HSCROLL arrives, while a
// plain scroll bar leaves its new position to the program. The value behind the position is stored
// only at SB_ENDSCROLL.
void OnScroll(HWND dialog, SheetContext* s, WPARAM wParam, HWND control) {
  INT last = 0;
  const SHORT* table = nullptr;
  const int id = GetDlgCtrlID(control);
  // last is the highest index used in the table, so it must stay below the table's length;
  // table[pos] relies on it.
  if (id == IDC_ADV_DENSITY_SLIDER) last = 4, table = kDensityLevels;
  else if (id == IDC_ADV_TONER_SLIDER) last = 2, table = kTonerSaveLevels;
  else if (id == IDC_ADV_THIN_SLIDER) last = 3, table = kImageThinLevels;
  else return;
  const bool trackbar = id == IDC_ADV_DENSITY_SLIDER ? IsClass(control, u"msctls_trackbar32") : IsTrackbar(control);
  const WORD code = LOWORD(wParam);
  // During a thumb drag the position comes with the message. It is read as signed, so a negative
  // one is clamped to 0 below.
  INT pos = code == SB_THUMBTRACK ? static_cast<SHORT>(HIWORD(wParam))
                                  : trackbar ? static_cast<INT>(SendMessageW(control, TBM_GETPOS, 0, 0))
                                             : GetScrollPos(control, SB_CTL);
  switch (code) {
    case SB_LINELEFT:
    case SB_PAGELEFT:
      // Only a scroll bar needs the step; TBM_GETPOS already gives a trackbar's new position.
      if (!trackbar) --pos;
      MarkSettingsModified(dialog, s);
      break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
      if (!trackbar) ++pos;
      MarkSettingsModified(dialog, s);
      break;
    case SB_LEFT: pos = 0; break;
    case SB_RIGHT: pos = last; break;
    default: break;
  }
  // Keeps pos a valid index: a step right from position 3 of the thinning scroll bar gives 4,
  // which goes back to 3.
  if (pos < 0) pos = 0;
  if (pos > last) pos = last;
  if (code == SB_ENDSCROLL) {
    const SHORT value = table[pos];
    PrivateDevMode& pd = *s->PrivateDm;
    bool changed = false;
    if (id == IDC_ADV_DENSITY_SLIDER) {
      AdvancedCopies c = GetAdvancedCopies(s);
      changed = c.densityLevel != static_cast<DWORD>(value);
      c.densityLevel = static_cast<DWORD>(value);
      SetAdvancedCopies(s, c);
    } else if (id == IDC_ADV_TONER_SLIDER) {
      changed = pd.TonerSave != value;
      pd.TonerSave = value;
    } else {
      changed = pd.ImageThinOut != value;
      pd.ImageThinOut = value;
    }
    // The sheet is told only when the stored value differs, so a scroll that ends where it began
    // is not reported from here.
    if (changed) NotifySheetChanged(dialog);
    if (trackbar) SendMessageW(control, TBM_SETPOS, TRUE, pos);
  } else if (!trackbar) {
    // Moves the scroll bar's thumb, so that the next message, SB_ENDSCROLL included, reads this
    // position back through GetScrollPos.
    SetScrollPos(control, SB_CTL, pos, TRUE);
  }
  if (id == IDC_ADV_THIN_SLIDER) ShowThinValue(dialog, s);
}

// Puts the model's defaults into the copies and redraws. Only the thinning value goes straight to
// the private DEVMODE; the others wait for OK. A model without a defaults entry changes nothing.
void OnDefault(HWND dialog, SheetContext* s) {
  const ModelDefaults* d = FindModelDefaults(s->PrivateDm->DriverName);
  if (!d) return;
  s->PrivateDm->ImageThinOut = d->imageThinOut;
  AdvancedCopies c = GetAdvancedCopies(s);
  // Keeps the low four bits and clears the rest before the default switches are added: 0x35
  // becomes 0x5.
  c.renderFlags &= 0xF;
  if (d->ropMultiColor) c.renderFlags |= ROP_MULTICOLOR_BIT;
  // Matte is set only on models with the MKK feature, the same condition under which OnInitDialog
  // shows its box.
  if ((s->Caps.modelFeatures & MODEL_FEATURE_MKK) && d->alMatte) c.renderFlags |= RENDER_MATTE;
  c.detailFlags = 0;
  if (d->driverExpand) c.detailFlags |= DETAIL_DRIVER_EXPAND;
  if (d->adjustLine) c.detailFlags |= DETAIL_ADJ_LINE;
  if (d->apCollate) c.detailFlags |= DETAIL_AP_COLLATE;
  if (d->maintenanceCycle) c.detailFlags |= DETAIL_MAINTENANCE_CYCLE;
  if (d->tiff) c.detailFlags |= DETAIL_TIFF;
  if (d->spoolEmf) c.detailFlags |= DETAIL_SPOOL_EMF;
  c.overprintFlags = d->overPrint ? 1 : 0;
  c.hbrChoice = 0;
  c.graphics = static_cast<WORD>(d->apColor & 0x1);
  // The sign of a density carries the switch and its size the level: -3 means off with level 3
  // kept.
  c.densityOn = d->printDensity >= 0 ? 1 : 0;
  c.densityLevel = static_cast<DWORD>(d->printDensity < 0 ? -d->printDensity : d->printDensity);
  c.detailValue = 2;
  SetAdvancedCopies(s, c);
  RefreshAdvancedOptions(dialog, s);
}

// Writes the copies to the private DEVMODE, reversing the conversions made in OnInitDialog.
void OnOk(HWND dialog, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  AdvancedCopies c = GetAdvancedCopies(s);
  const INT resolution = GetQualityResolution(&s->Caps, dm->dmPrintQuality);
  pd.RenderFlags = c.renderFlags;
  pd.DetailFlags = c.detailFlags;
  pd.OverPrint = static_cast<SHORT>(c.overprintFlags);
  // Replaces only the graphics bit; the other colour options keep their values.
  pd.ColorOptions =
      static_cast<SHORT>((pd.ColorOptions & ~COLOR_OPTION_GRAPHICS) | (c.graphics & COLOR_OPTION_GRAPHICS));
  // The copy counts from 0 and the DEVMODE field from 1, so a checked box (1) is stored as 2 and a
  // cleared one as 1.
  pd.HbrModeCopy = static_cast<SHORT>(c.hbrChoice + 1);
  const SHORT level = static_cast<SHORT>(c.densityLevel);
  pd.PrintDensity = c.densityOn ? level : static_cast<SHORT>(-level);
  // Print mode 1 at 1200 dpi doubles the stored choice: 1 becomes 2 and 2 becomes 4. In other
  // cases HbrMode equals HbrModeCopy.
  pd.HbrMode = static_cast<SHORT>(pd.PrintMode == 1 && resolution == 1200 ? pd.HbrModeCopy * 2 : pd.HbrModeCopy);
  BOOL number = FALSE;
  const UINT value = GetDlgItemInt(dialog, IDC_ADV_DETAIL_VALUE, &number, FALSE);
  // An empty or non-numeric field leaves DetailValue as it was.
  if (number) {
    c.detailValue = static_cast<WORD>(value);
    SetAdvancedCopies(s, c);
    pd.DetailValue = static_cast<SHORT>(value);
  }
  UpdateColorModeFlags(&pd);
  // dmFields tells readers of the DEVMODE which members hold a value, so the bit goes with
  // dmCollate.
  dm->dmFields |= DM_COLLATE;
  dm->dmCollate = pd.Collate;
  EndDialog(dialog, IDOK);
}

void ShowHelp(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP) {
    auto* info = reinterpret_cast<HELPINFO*>(lParam);
    // For a menu item hItemHandle is a menu handle, not a window, so only window help is passed
    // on.
    if (info && info->iContextType == HELPINFO_WINDOW)
      WinHelpW(static_cast<HWND>(info->hItemHandle), GetHelpFilePath(), HELP_WM_HELP,
               reinterpret_cast<ULONG_PTR>(kAdvancedHelp));
    return;
  }
  // WM_CONTEXTMENU carries the clicked window in wParam.
  WinHelpW(reinterpret_cast<HWND>(wParam), GetHelpFilePath(), HELP_CONTEXTMENU,
           reinterpret_cast<ULONG_PTR>(kAdvancedHelp));
}

void OnInitDialog(HWND dialog, SheetContext* s) {
  // Stored first, so that messages sent to the dialog during the set-up below already find the
  // sheet.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  s->DialogFont = reinterpret_cast<HFONT>(SendMessageW(GetParent(dialog), WM_GETFONT, 0, 0));
  if (s->DialogFont) SetDialogFont(dialog, s->DialogFont);
  SetDlgItemTextsFromTable(dialog, kAdvancedTexts, s->StringLib);
  WCHAR title[128] = {};
  if (LoadResourceString(s->StringLib, IDS_ADVANCED_TITLE, title, 128) > 0) SetWindowTextW(dialog, title);
  const PrivateDevMode& pd = *s->PrivateDm;
  AdvancedCopies c{};
  c.detailFlags = pd.DetailFlags;
  c.renderFlags = pd.RenderFlags;
  c.overprintFlags = static_cast<WORD>(pd.OverPrint);
  c.detailValue = static_cast<WORD>(pd.DetailValue);
  c.hbrChoice = static_cast<WORD>(pd.HbrModeCopy - 1);
  c.graphics = static_cast<WORD>(pd.ColorOptions & COLOR_OPTION_GRAPHICS);
  c.densityOn = pd.PrintDensity >= 0 ? 1 : 0;
  c.densityLevel = static_cast<DWORD>(pd.PrintDensity < 0 ? -pd.PrintDensity : pd.PrintDensity);
  // Has to come before RefreshAdvancedOptions, which reads the copies back from the sheet.
  SetAdvancedCopies(s, c);
  const bool mkk = (s->Caps.modelFeatures & MODEL_FEATURE_MKK) != 0;
  ShowEnable(dialog, IDC_ADV_MATTE, mkk);
  // A monochrome model prints no colour: its colour switches are not offered.
  const bool colour = (s->Caps.modelFeatures & MODEL_FEATURE_MONOCHROME) == 0;
  ShowEnable(dialog, IDC_ADV_GRAPHICS, colour);
  ShowEnable(dialog, IDC_ADV_ROP_MULTICOLOR, colour);
  ShowEnable(dialog, IDC_ADV_DRIVER_EXPAND, true);
  for (int id = IDC_ADV_HIDDEN_FIRST; id < IDC_ADV_HIDDEN_FIRST + 5; ++id) ShowWindow(Item(dialog, id), SW_HIDE);
  // True when Ctrl, Alt and Shift are all held as the dialog opens; GetKeyState is negative for a
  // key that is down. Otherwise the box of bit 0x2 stays hidden, but the bit remains in the copy
  // and is written back at OK.
  const bool all = GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) < 0 && GetKeyState(VK_SHIFT) < 0;
  ShowEnable(dialog, IDC_ADV_DETAIL_2, all);
  ShowEnable(dialog, IDC_ADV_HIDDEN_2795, false);
  RefreshAdvancedOptions(dialog, s);
  RemoveHelpButton(dialog);
}

}  // namespace

// The index of each field must match the one in SetAdvancedCopies, or two options would swap
// values between messages.
AdvancedCopies GetAdvancedCopies(const SheetContext* s) {
  AdvancedCopies c{};
  c.detailFlags = s->AdvancedSnapshotShort[0];
  c.renderFlags = s->AdvancedSnapshotShort[1];
  c.overprintFlags = s->AdvancedSnapshotShort[2];
  c.detailValue = s->AdvancedSnapshotShort[3];
  c.hbrChoice = s->AdvancedSnapshotShort[4];
  c.graphics = s->AdvancedSnapshotShort[5];
  c.densityOn = s->AdvancedSnapshotShort[6];
  c.densityLevel = s->AdvancedSnapshotLong;
  return c;
}

void SetAdvancedCopies(SheetContext* s, const AdvancedCopies& c) {
  s->AdvancedSnapshotShort[0] = c.detailFlags;
  s->AdvancedSnapshotShort[1] = c.renderFlags;
  s->AdvancedSnapshotShort[2] = c.overprintFlags;
  s->AdvancedSnapshotShort[3] = c.detailValue;
  s->AdvancedSnapshotShort[4] = c.hbrChoice;
  s->AdvancedSnapshotShort[5] = c.graphics;
  s->AdvancedSnapshotShort[6] = c.densityOn;
  s->AdvancedSnapshotLong = c.densityLevel;
}

void EnableDensityControls(HWND dialog, SheetContext*, BOOL on) {
  for (int id : {IDC_ADV_DENSITY_SLIDER, IDC_ADV_DENSITY_LIGHT, IDC_ADV_DENSITY_DARK}) EnableWindow(Item(dialog, id), on);
}

// Changes controls only. A value missing from its table is shown at a fallback position (2 for
// thinning, 0 for toner, 3 for density), while the stored value stays until the slider is
// scrolled.
void RefreshAdvancedOptions(HWND dialog, SheetContext* s) {
  const AdvancedCopies c = GetAdvancedCopies(s);
  HWND thin = Item(dialog, IDC_ADV_THIN_SLIDER);
  SetSlider(thin, 3, PositionOf(kImageThinLevels, s->PrivateDm->ImageThinOut, 2), thin && IsTrackbar(thin));
  ShowThinValue(dialog, s);
  HWND toner = Item(dialog, IDC_ADV_TONER_SLIDER);
  const INT tonerPos = PositionOf(kTonerSaveLevels, s->PrivateDm->TonerSave, 0);
  SetSlider(toner, 2, tonerPos, toner && IsTrackbar(toner));
  for (const CheckRow& row : kChecks) {
    // CopyField needs a record it may write to, so each row works on a scratch copy of the const
    // one.
    AdvancedCopies copy = c;
    const bool set = (CopyField(copy, row.copy) & row.bit) != 0;
    CheckDlgButton(dialog, row.id, set != row.inverted ? BST_CHECKED : BST_UNCHECKED);
  }
  CheckDlgButton(dialog, IDC_ADV_DENSITY_ON, c.densityOn ? BST_CHECKED : BST_UNCHECKED);
  HWND density = Item(dialog, IDC_ADV_DENSITY_SLIDER);
  SetSlider(density, 4, PositionOf(kDensityLevels, static_cast<INT>(c.densityLevel), 3),
            density && IsClass(density, u"msctls_trackbar32"));
  SetDlgItemInt(dialog, IDC_ADV_DETAIL_VALUE, c.detailValue, FALSE);
  EnableDensityControls(dialog, s, c.densityOn);
}

INT_PTR CALLBACK AdvancedDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  // Null until WM_INITDIALOG has stored the sheet, which is why the scroll and command cases test
  // it.
  SheetContext* s = Sheet(dialog);
  switch (msg) {
    case WM_INITDIALOG:
      s = reinterpret_cast<SheetContext*>(lParam);
      // The handlers use DevMode and PrivateDm without testing them, so a sheet lacking either is
      // not stored.
      if (!s || !s->DevMode || !s->PrivateDm) return FALSE;
      OnInitDialog(dialog, s);
      return FALSE;
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelp(msg, wParam, lParam);
      return TRUE;
    case WM_HSCROLL:
      if (s) OnScroll(dialog, s, wParam, reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_COMMAND: {
      if (!s) return FALSE;
      const int id = LOWORD(wParam);
      switch (id) {
        case IDOK: OnOk(dialog, s); return TRUE;
        // Ends without writing the copies to the DEVMODE.
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case IDC_DEFAULTS: OnDefault(dialog, s); return TRUE;
        case IDC_HELP_BUTTON: WinHelpW(dialog, GetHelpFilePath(), HELP_CONTEXT, HELP_ADVANCED_DIALOG); return TRUE;
        case IDC_ADV_DRIVER_EXPAND: case IDC_ADV_ROP_MULTICOLOR: case IDC_ADV_MATTE: case IDC_ADV_OVERPRINT:
        case IDC_ADV_ADJUST_LINE: case IDC_ADV_SPOOL_EMF: case IDC_ADV_AP_COLLATE: case IDC_ADV_MAINTENANCE:
        case IDC_ADV_HBR: case IDC_ADV_GRAPHICS: case IDC_ADV_DETAIL_2: case IDC_ADV_TIFF: case IDC_ADV_DENSITY_ON:
          OnCheck(dialog, s, id);
          return TRUE;
        default: return FALSE;
      }
    }
    default:
      return FALSE;
  }
}
