// The Job Options page (see job_options_page.h). Every change is made in the
// working DEVMODE at once, but copies and scale, which reach it when the
// page is left (PSN_KILLACTIVE); the controls are rebuilt from the DEVMODE
// each time the page comes forward.
#include "ui/pages/job_options_page.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/propsheet.h"
#include "settings/capability_file.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/devmode_default.h"
#include "settings/global_tables.h"
#include "settings/model_database.h"
#include "settings/number_text.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "ui/controls/custom_controls.h"
#include "ui/pages/advanced_options.h"
#include "ui/controls/dialog_utils.h"
#include "ui/pages/font_substitution_dialog.h"
#include "ui/controls/group_defaults.h"
#include "ui/pages/job_details.h"
#include "ui/controls/layout_preview.h"
#include "ui/controls/option_conflict.h"
#include "ui/pages/overlay_dialog.h"
#include "ui/controls/saved_settings.h"
#include "ui/pages/watermark_dialogs.h"
#include "resources/dialog_ids.h"

namespace {

// The low word of ChangeReason, set just before a conflict check so that the check knows what is
// being changed. For the output bin and the finishing list the high word carries the chosen bin or
// list row; the colour reason is stored alone.
constexpr DWORD kChangeOutput = 5;
constexpr DWORD kChangeBinding = 10;
constexpr DWORD kChangeExclusiveColor = 13;
// kHardDisk and kFinisher are bits of PrivateDm->DeviceOption, while kA3Printer is a bit of
// Caps.modelFeatures. The three are not interchangeable, although all are tested with a plain
// mask.
constexpr WORD kHardDisk = 0x2;
constexpr WORD kFinisher = 0x1;
constexpr DWORD kA3Printer = 0x8;
// Each mask joins the three values FillStaplePunch can give a punch row: 0x10000, 0x100000 and
// 0x1000000 make 0x1110000. Testing the mask finds the punched edge whatever the finisher type. A
// new finisher value has to be added here too, or the binding and duplex rules in OnStaplePunch
// miss it.
constexpr DWORD kFirstEdgePunch = 0x1110000;
constexpr DWORD kOtherEdgePunch = 0x2220000;

// New rows go before the closing {-1, 0}. The texts given here to the quality radios are a first
// filling: SetQualityRadios later replaces them with the names of the levels the model really has.
const ControlTextEntry kJobOptionTexts[] = {
    {IDC_DEFAULTS, 2207},    {IDC_JOB_QUALITY_GROUP, 2400},   {IDC_JOB_QUALITY_OF3_1, 10800},  {IDC_JOB_QUALITY_OF3_2, 10801}, {IDC_JOB_QUALITY_OF3_3, 10802}, {IDC_JOB_QUALITY_OF4_1, 10800}, {IDC_JOB_QUALITY_OF4_2, 10801},
    {IDC_JOB_QUALITY_OF4_3, 10802},  {IDC_JOB_QUALITY_OF4_4, 10803},  {IDC_JOB_QUALITY_OF2_1, 10801},  {IDC_JOB_QUALITY_OF2_2, 10802}, {IDC_JOB_TONER_SAVING_CHECK, 2409},  {IDC_JOB_TONER_SAVING_GROUP, 2409}, {IDC_JOB_TONER_SAVING_OFF, 2410},
    {IDC_JOB_TONER_SAVING_ON, 2411},  {IDC_JOB_TONER_SAVING_MAXIMUM, 2412},  {IDC_JOB_TYPE_GROUP, 7500},   {IDC_JOB_TYPE_NORMAL, 7501},  {IDC_JOB_TYPE_PROOF, 7503},  {IDC_JOB_TYPE_SECURE, 7504},  {IDC_JOB_TYPE_SECURE_KEPT, 7505},
    {IDC_JOB_DETAILS_BUTTON, 7703},   {IDC_JOB_COPIES_LABEL, 2316},   {IDC_JOB_COLLATE, 7704},   {IDC_JOB_ORIENTATION_GROUP, 2302},  {IDC_JOB_PORTRAIT, 2303},  {IDC_JOB_LANDSCAPE, 2304},  {IDC_JOB_LANDSCAPE_DIRECTION, 7707},
    {IDC_JOB_PORTRAIT_DIRECTION, 2305},   {IDC_JOB_OUTPUT_LABEL, 5310},   {IDC_JOB_OUTPUT_BIN_LABEL, 5312},   {IDC_JOB_FINISHING_LABEL, 5311},  {IDC_JOB_SCALE_GROUP, 2515},  {IDC_JOB_SCALE_LABEL, 2515},  {IDC_JOB_SCALE_ACTUAL_SIZE, 2518},
    {IDC_JOB_PRINT_MODE_GROUP, 4200},  {IDC_JOB_PRINT_MODE_STANDARD, 4201},  {IDC_JOB_PRINT_MODE_HIGH_SPEED, 4202},  {IDC_JOB_WATERMARK_BUTTON, 11000}, {IDC_JOB_OVERLAY_BUTTON, 11001}, {IDC_JOB_ADVANCED_BUTTON, 11002}, {IDC_JOB_FONT_SUBSTITUTION_BUTTON, 11004},
    {IDC_JOB_INFO_WATERMARK_BUTTON, 11006},  {IDC_JOB_SKIP_BLANK_PAGES, 11007},  {IDC_JOB_SUPER_COLOR, 6550},   {-1, 0},
};

// {control, context} pairs for HELP_WM_HELP and HELP_CONTEXTMENU, ended by 0,
// 0. The job-information watermark button (264) has the library's own help
// file instead.
const DWORD kJobOptionsHelp[] = {
    IDC_DEFAULTS,   HELP_JOB_DEFAULTS,   IDC_LOGO,   HELP_JOB_LOGO,       IDC_JOB_QUALITY_GROUP,  HELP_JOB_QUALITY,    IDC_JOB_QUALITY_PICTURE,  HELP_JOB_QUALITY,
    IDC_JOB_QUALITY_OF3_1,  HELP_JOB_QUALITY,    IDC_JOB_QUALITY_OF3_2,  HELP_JOB_QUALITY,    IDC_JOB_QUALITY_OF3_3,  HELP_JOB_QUALITY,    IDC_JOB_QUALITY_OF4_1,  HELP_JOB_QUALITY,
    IDC_JOB_QUALITY_OF4_2,  HELP_JOB_QUALITY,    IDC_JOB_QUALITY_OF4_3,  HELP_JOB_QUALITY,    IDC_JOB_QUALITY_OF4_4,  HELP_JOB_QUALITY,    IDC_JOB_QUALITY_OF2_1,  HELP_JOB_QUALITY,
    IDC_JOB_QUALITY_OF2_2,  HELP_JOB_QUALITY,    IDC_JOB_TONER_SAVING_CHECK,  HELP_JOB_TONER,      IDC_JOB_TONER_SAVING_GROUP, HELP_JOB_TONER,      IDC_JOB_TONER_SAVING_OFF, HELP_JOB_TONER,
    IDC_JOB_TONER_SAVING_ON, HELP_JOB_TONER,      IDC_JOB_TONER_SAVING_MAXIMUM, HELP_JOB_TONER,      IDC_JOB_TYPE_GROUP,  HELP_JOB_TYPE,       IDC_JOB_TYPE_NORMAL,  HELP_JOB_TYPE,
    IDC_JOB_TYPE_PROOF,  HELP_JOB_TYPE,       IDC_JOB_TYPE_SECURE,  HELP_JOB_TYPE,       IDC_JOB_TYPE_SECURE_KEPT,  HELP_JOB_TYPE,       IDC_JOB_DETAILS_BUTTON,  HELP_JOB_DETAILS,
    IDC_JOB_COPIES_LABEL,  HELP_JOB_COPIES,     IDC_JOB_COPIES_EDIT,  HELP_JOB_COPIES,     IDC_JOB_COPIES_SPIN,  HELP_JOB_COPIES,     IDC_JOB_COLLATE,  HELP_JOB_COLLATE,
    IDC_JOB_ORIENTATION_GROUP,  HELP_JOB_ORIENTATION, IDC_JOB_PORTRAIT, HELP_JOB_ORIENTATION, IDC_JOB_LANDSCAPE, HELP_JOB_ORIENTATION, IDC_JOB_LANDSCAPE_DIRECTION, HELP_JOB_ORIENTATION,
    IDC_JOB_PORTRAIT_DIRECTION,  HELP_JOB_ORIENTATION, IDC_JOB_ORIENTATION_PICTURE, HELP_JOB_ORIENTATION, IDC_JOB_OUTPUT_LABEL,  HELP_JOB_OUTPUT,     IDC_JOB_OUTPUT_BIN_LABEL,  HELP_JOB_OUTPUT,
    IDC_JOB_OUTPUT_BIN_LIST,  HELP_JOB_OUTPUT,     IDC_JOB_FINISHING_LABEL,  HELP_JOB_FINISHING,  IDC_JOB_FINISHING_LIST,  HELP_JOB_FINISHING,  IDC_JOB_SCALE_GROUP,  HELP_JOB_SCALE,
    IDC_JOB_SCALE_LABEL,  HELP_JOB_SCALE,      IDC_JOB_SCALE_EDIT,  HELP_JOB_SCALE,      IDC_JOB_SCALE_SPIN,  HELP_JOB_SCALE,      IDC_JOB_SCALE_ACTUAL_SIZE,  HELP_JOB_SCALE,
    IDC_JOB_PRINT_MODE_GROUP, HELP_JOB_PRINT_MODE, IDC_JOB_PRINT_MODE_STANDARD, HELP_JOB_PRINT_MODE, IDC_JOB_PRINT_MODE_HIGH_SPEED, HELP_JOB_PRINT_MODE, IDC_JOB_WATERMARK_BUTTON,  HELP_JOB_WATERMARK,
    IDC_JOB_OVERLAY_BUTTON,  HELP_JOB_OVERLAY,    IDC_JOB_ADVANCED_BUTTON,  HELP_JOB_ADVANCED,   IDC_JOB_FONT_SUBSTITUTION_BUTTON,  HELP_JOB_FONTS,      IDC_JOB_SKIP_BLANK_PAGES,  HELP_JOB_BLANK_PAGES,
    IDC_JOB_SUPER_COLOR,  HELP_JOB_SUPER_COLOR, 0,   0,
};
constexpr int kJobInfoWatermarkButton = IDC_JOB_INFO_WATERMARK_BUTTON;
const WCHAR kJobInfoWatermarkHelpFile[] = u"ZDJOBWMK.HLP";

// {up-down, edit, minimum, maximum, signed}
struct SpinRow {
  // The limits are in the unit the edit counts in. For edits 750 and 766 that is a tenth of a
  // millimetre, so 300 stands for 30.0 mm; Spin converts the limits when the sheet measures in
  // inches.
  INT upDown, edit, minimum, maximum;
  BOOL isSigned;
};
const SpinRow kSpins[] = {{228, 227, 1, 999, FALSE}, {253, 252, 25, 400, FALSE}, {751, 750, 0, 300, FALSE},
                          {767, 766, 0, 200, FALSE}};

// Set while OnJobType runs the details dialog. A modal dialog keeps dispatching messages, so the
// page can get another job type command meanwhile, and this flag stops a second dialog from
// opening. Like the two below, it is shared by all sheets in the process.
SHORT g_jobDetailsOpen = 0;
// Set when the details dialog opened by a job type choice ends without IDOK. It keeps OnJobType
// from opening the dialog again until the normal type is chosen, which clears it.
SHORT g_jobDetailsRefused = 0;
// Kept by OnEdit from EN_SETFOCUS and EN_KILLFOCUS, to tell typing in the scale edit from text the
// page puts there itself.
LONG g_scaleEditFocused = 0;

// Null until the page's DWLP_USER slot is filled, and messages can arrive before that.
// JobOptionDlgProc therefore tests the result before it calls a handler; the handlers themselves
// do not test it.
SheetContext* Sheet(HWND page) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(page, DWLP_USER)); }
HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
// Shows and enables together, since a control that is hidden but still enabled can answer its
// keyboard mnemonic. The reverse matters to callers: showing a control also enables it, so an
// Enable(..., false) for the same control must come after this call. A control missing from the
// template is skipped.
void Show(HWND page, int id, bool on) {
  HWND w = Item(page, id);
  if (!w) return;
  ShowWindow(w, on ? SW_SHOW : SW_HIDE);
  EnableWindow(w, on);
}
void Check(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND page, int id, bool on) { EnableWindow(Item(page, id), on); }
LRESULT Combo(HWND page, int id, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendDlgItemMessageW(page, id, msg, w, l); }

// The data is attached by the index CB_ADDSTRING returns, not by a running count, so it stays with
// its text even if the list sorts. CB_ERR and CB_ERRSPACE are negative and leave the data unset. A
// text that cannot be loaded still adds a row, keeping its value selectable.
void AddString(HWND page, int id, HMODULE lib, UINT stringId, LONG_PTR data) {
  WCHAR text[128] = {};
  LoadResourceString(lib, stringId, text, 128);
  LRESULT at = Combo(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (at >= 0) Combo(page, id, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
}
// Searches by value, since row numbers change with the printer's options. Returns the first match,
// or -1 when the list is empty or has no such value; callers turn that into row 0.
INT FindData(HWND page, int id, LONG_PTR data) {
  INT n = static_cast<INT>(Combo(page, id, CB_GETCOUNT));
  for (INT i = 0; i < n; ++i)
    if (Combo(page, id, CB_GETITEMDATA, static_cast<WPARAM>(i)) == data) return i;
  return -1;
}

// For a change that counts as a modification without further question. MarkIfNeeded asks
// ShouldMarkModified first. Both tell the sheet of the change either way.
void Mark(HWND page, SheetContext* s) {
  MarkSettingsModified(page, s);
  NotifySheetChanged(page);
}
void MarkIfNeeded(HWND page, SheetContext* s) {
  if (ShouldMarkModified(s)) MarkSettingsModified(page, s);
  NotifySheetChanged(page);
}

// The quality radios of a group of n levels, best first, and the quality
// codes they stand for: the model's own codes (-4 .. -1) in order, so a
// model without the finest level (a 300-dpi monochrome model: -3, -2, -1)
// offers exactly the levels it has. Each code keeps its name and picture:
// -4 fine (string 10800, bitmap 23), -3 normal (10801, 22), -2 draft
// (10802, 21), -1 fast (10803, 20).
struct QualityRadios {
  INT count = 0;
  int ids[4] = {};
  INT codes[4] = {};
};

// The index in qualityList gives the code: entries 0 to 3 stand for -4 to -1, and -1 in an entry
// means the level is absent. With only the first entry absent the codes are -3, -2, -1, the count
// is 3, and radios 212 to 214 carry them in that order.
QualityRadios QualityRadiosOf(const SheetContext* s) {
  QualityRadios q;
  for (INT i = 0; i < 4; ++i)
    if (s->Caps.qualityList[i] != -1 && q.count < 4) q.codes[q.count++] = i - 4;
  static const int kTwo[] = {236, 237}, kThree[] = {212, 213, 214}, kFour[] = {215, 216, 217, 218};
  // A count other than 2 or 3 uses the group of four. Unused places in ids become 0, which ends
  // the loop in SetQualityRadios and matches no control.
  const int* ids = q.count == 2 ? kTwo : q.count == 3 ? kThree : kFour;
  for (INT i = 0; i < 4; ++i) q.ids[i] = i < (q.count == 2 ? 2 : q.count == 3 ? 3 : 4) ? ids[i] : 0;
  return q;
}
// Follows from the codes and bitmaps listed above: 19 - (-4) is 23 and 19 - (-1) is 20.
INT QualityBitmap(INT code) { return 19 - code; }

// Goes through a custom picture control, which may be absent from the template. The colour
// adjustment is sent zero-filled before the bitmap, and the bitmap number is looked up in
// DialogLib.
void SetQualityPicture(HWND page, SheetContext* s, INT bitmap) {
  HWND w = Item(page, IDC_JOB_QUALITY_PICTURE);
  if (!w) return;
  SendMessageW(w, MBM_SETSTATE, 1, 0);
  ColorAdjust adjust{};
  SendMessageW(w, MBM_SETCOLORADJUST, 0, reinterpret_cast<LPARAM>(&adjust));
  SendMessageW(w, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib), bitmap);
}

void UpdateOrientationPicture(HWND page, SheetContext* s) {
  HWND w = Item(page, IDC_JOB_ORIENTATION_PICTURE);
  if (!w) return;
  const PrivateDevMode& pd = *s->PrivateDm;
  // Portrait depends on PortDirect (0 gives 130, anything else 133) and landscape on
  // LandscapeRotate (1 gives 131, anything else 132). The field of the other orientation has no
  // effect on the picture, so callers may refresh it after changing either one.
  INT bitmap = s->DevMode->dmOrientation == DMORIENT_PORTRAIT ? (pd.PortDirect == 0 ? 130 : 133)
                                                               : (pd.LandscapeRotate == 1 ? 131 : 132);
  SendMessageW(w, MBM_SETSTATE, 1, 0);
  SendMessageW(w, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib), bitmap);
}

void ShowCollateBox(HWND page, bool on) { Show(page, IDC_JOB_COLLATE, on); }

// Reads in two steps: the model's name is a key in [Capability] whose value names a section, and
// SuperColor is read from that section. A printer without a capability file, or a section without
// the key, gives 0, which hides the check box.
INT ReadSuperColorFlag(HANDLE printer, LPCWSTR model) {
  WCHAR file[MAX_PATH];
  if (!FindCapabilityFile(printer, file, MAX_PATH)) return 0;
  WCHAR section[128] = {};
  GetPrivateProfileStringW(u"Capability", model ? model : u"", u"", section, 128, file);
  return static_cast<INT>(GetPrivateProfileIntW(section, u"SuperColor", 0, file));
}

void FillStaplePunch(HWND page, SheetContext* s) {
  const WORD state = s->Caps.finisherType;
  // The finisher type decides which bits the punch rows carry, and bit 0x4 wins over 0x2. A type
  // of 0x6 thus gives 0x1000000 and 0x2000000. The third row joins the first punch bit with the
  // second row's value 1, for example 0x1000001.
  DWORD p1 = 0x10000, p2 = 0x20000;
  if (state & 0x4) p1 = 0x1000000, p2 = 0x2000000;
  else if (state & 0x2) p1 = 0x100000, p2 = 0x200000;
  Combo(page, IDC_JOB_FINISHING_LIST, CB_RESETCONTENT);
  AddString(page, IDC_JOB_FINISHING_LIST, s->StringLib, 5400, 0);
  AddString(page, IDC_JOB_FINISHING_LIST, s->StringLib, 5401, 1);
  AddString(page, IDC_JOB_FINISHING_LIST, s->StringLib, 5402, static_cast<LONG_PTR>(p1 | 1));
  AddString(page, IDC_JOB_FINISHING_LIST, s->StringLib, 5403, static_cast<LONG_PTR>(p1));
  AddString(page, IDC_JOB_FINISHING_LIST, s->StringLib, 5404, static_cast<LONG_PTR>(p2));
  // The stored flags may belong to another finisher type and then have no row here. The first row
  // is selected in that case, but FinishingFlags keeps its value until the user picks a row.
  INT at = FindData(page, IDC_JOB_FINISHING_LIST, static_cast<LONG_PTR>(s->PrivateDm->FinishingFlags));
  Combo(page, IDC_JOB_FINISHING_LIST, CB_SETCURSEL, static_cast<WPARAM>(at < 0 ? 0 : at));
}

// Compares as DWORD, the type of FinishingFlags, and leaves the selection alone when no row has
// the value. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not lead back into OnStaplePunch.
void SelectJobFinishingItem(HWND page, DWORD value) {
  INT n = static_cast<INT>(Combo(page, IDC_JOB_FINISHING_LIST, CB_GETCOUNT));
  for (INT i = n - 1; i >= 0; --i)
    if (static_cast<DWORD>(Combo(page, IDC_JOB_FINISHING_LIST, CB_GETITEMDATA, static_cast<WPARAM>(i))) == value) {
      Combo(page, IDC_JOB_FINISHING_LIST, CB_SETCURSEL, static_cast<WPARAM>(i));
      return;
    }
}

// Returns the row to select and leaves selecting to the caller. The row with value 1 exists only
// with the duplex unit; a stored LayoutMode of 1 without that unit falls back to row 0.
INT FillJobLayoutList(HWND page, SheetContext* s) {
  Combo(page, IDC_LAYOUT_MODE_LIST, CB_RESETCONTENT);
  AddString(page, IDC_LAYOUT_MODE_LIST, s->StringLib, 4600, 0);
  if (s->PrivateDm->DeviceOption & DEVICE_OPTION_DUPLEX) AddString(page, IDC_LAYOUT_MODE_LIST, s->StringLib, 4601, 1);
  AddString(page, IDC_LAYOUT_MODE_LIST, s->StringLib, 4602, 2);
  INT at = FindData(page, IDC_LAYOUT_MODE_LIST, s->PrivateDm->LayoutMode);
  return at < 0 ? 0 : at;
}

// The data are dmDuplex values: 2 is DMDUP_VERTICAL and 3 is DMDUP_HORIZONTAL. A punch on one edge
// removes the mode that would turn on the other, so OnStaplePunch corrects dmDuplex before it
// calls this; otherwise the lookup would miss and select row 0. Simplex, or a value outside 2 and
// 3, also selects row 0.
INT FillJobDuplexList(HWND page, SheetContext* s) {
  Combo(page, IDC_TWO_SIDED_LIST, CB_RESETCONTENT);
  const DWORD f = s->PrivateDm->FinishingFlags;
  AddString(page, IDC_TWO_SIDED_LIST, s->StringLib, 4700, 1);
  if (!(f & kOtherEdgePunch)) AddString(page, IDC_TWO_SIDED_LIST, s->StringLib, 4701, 2);
  if (!(f & kFirstEdgePunch)) AddString(page, IDC_TWO_SIDED_LIST, s->StringLib, 4702, 3);
  const SHORT duplex = s->DevMode->dmDuplex;
  INT at = (duplex == 2 || duplex == 3) ? FindData(page, IDC_TWO_SIDED_LIST, duplex) : -1;
  return at < 0 ? 0 : at;
}

// Asks about a bin and finishing that are not stored yet; everything else comes from the working
// DEVMODE. Callers go ahead on a result of 1 and treat any other as a refusal. The function stores
// ChangeReason but not the bin or the finishing.
INT CheckOutputBinChange(HWND page, SheetContext* s, SHORT bin, DWORD finishing) {
  const PrivateDevMode& pd = *s->PrivateDm;
  // The WORD cast keeps a negative bin from spreading its sign over the word. Bin 17 gives
  // 0x110005: 17 in the high word and reason 5 in the low one.
  s->ChangeReason = (static_cast<DWORD>(static_cast<WORD>(bin)) << 16) | kChangeOutput;
  INT row = GetConflictPaperRow(s, s->DevMode->dmPaperSize, pd.FitPaperSize);
  return CheckOptionConflicts(
      page, s, row, s->DevMode->dmDefaultSource, static_cast<WORD>(pd.MediaType & MEDIA_CODE_MASK),
      static_cast<WORD>(s->DevMode->dmDuplex), bin, pd.LayoutMode, pd.DeviceOption, pd.FeedFlags, finishing);
}

// Works from HbrModeCopy, never from HbrMode itself, so repeated calls do not double the value
// again: a copy of 2 gives 4 in the fine case and 2 otherwise. PrintMode must already hold its new
// value when this is called.
void UpdateHbrMode(SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  const bool fine = pd.PrintMode == 1 && GetQualityResolution(&s->Caps, s->DevMode->dmPrintQuality) == 1200;
  pd.HbrMode = static_cast<SHORT>(fine ? pd.HbrModeCopy * 2 : pd.HbrModeCopy);
}

// The rotation flags of the paper the landscape direction applies to.
INT PaperRotationFlags(const SheetContext* s) {
  const PrivateDevMode& pd = *s->PrivateDm;
  // With fit to page the sheet that is printed on is the output paper, so both the paper code and
  // the special-paper test come from the output side instead of dmPaperSize.
  const bool fit = (pd.PaperFlags & PAPER_FIT_TO_PAGE) != 0;
  const INT paper = fit ? static_cast<INT>(pd.FitPaperSize) : s->DevMode->dmPaperSize;
  const bool kind = fit ? (pd.PaperFlags & PAPER_OUTPUT_SPECIAL) != 0 : pd.UserDefPaperKind != 0;
  const INT index = FindPaperIndex(&s->Caps, paper);
  // These papers are answered without the table: 7 when the special flag of the chosen side is
  // set, else 1. The caller tests bit 0x2, which 7 has and 1 has not. An index outside the active
  // papers, or a code without a table row, gives 0.
  if (index == -2 || paper == 256 || paper == 263 || paper == 264) return kind ? 7 : 1;
  if (index < 0 || index >= s->Caps.activePapers.count) return 0;
  for (const PaperTableRow& row : g_paperTable)
    if (row.code == paper) return row.flags;
  return 0;
}

// Turns the stored quality into one level, shows the radio group that fits the model, names its
// radios and checks the one for that level. It changes the controls only; a replacement level
// chosen for display is not written to the DEVMODE.
void SetQualityRadios(HWND page, SheetContext* s) {
  const DEVMODEW* dm = s->DevMode;
  const PrivateDevMode& pd = *s->PrivateDm;
  const QualityRadios q = QualityRadiosOf(s);
  const INT n = q.count;
  auto has = [&](INT code) {
    for (INT i = 0; i < n; ++i)
      if (q.codes[i] == code) return true;
    return false;
  };
  INT level = dm->dmPrintQuality;
  // dmPrintQuality holds either a level code, which is negative, or a resolution. A resolution is
  // turned back into a code, but the code OnQuality left in UiQuality is preferred, being the
  // user's own choice. Last, 300 on a three-level model without -1 is taken as -2, even over
  // UiQuality.
  if (dm->dmPrintQuality >= 300) {
    level = FindQualityCode(&s->Caps, dm->dmPrintQuality);
    if (pd.UiQuality < 0) level = pd.UiQuality;
    if (n == 3 && dm->dmPrintQuality == 300 && !has(-1)) level = -2;
  }
  ShowQualityGroup(page, n == 2 || n == 3 ? n : 4);
  // A level the model lacks shows as its normal one: -2 in a group of two
  // or three, -3 in a group of four, or the model's nearest level.
  INT shown = level;
  // Traced for a model with -3, -2, -1 and a stored -4: the group has three radios and no -4, so
  // -2 is shown. If the substitute is missing too, the last code found is taken, and -3 if the
  // model lists none.
  if (!has(shown)) {
    shown = (n == 2 || n == 3) ? -2 : -3;
    if (!has(shown)) shown = n ? q.codes[n - 1] : -3;
  }
  INT radio = 0;
  for (INT i = 0; i < 4 && q.ids[i]; ++i) {
    // The radios name the levels they stand for.
    WCHAR text[128] = {};
    // The string number follows the code: 10804 - 3 is 10801 and 10804 - 1 is 10803. A three-level
    // model with -3 to -1 thus gets the texts 10801 to 10803 in place of the table's 10800 to
    // 10802. If loading fails, the radio keeps the text it had.
    if (i < n && LoadResourceString(s->StringLib, static_cast<UINT>(10804 + q.codes[i]), text, 128) > 0)
      SetDlgItemTextW(page, q.ids[i], text);
    if (i < n && q.codes[i] == shown) radio = q.ids[i];
  }
  // All nine radios are set one by one because their ids (212 to 218, 236 and 237) form no single
  // range for CheckRadioButton. This also clears a check left in a group that is now hidden. With
  // radio 0, none is checked.
  for (int id : {IDC_JOB_QUALITY_OF3_1, IDC_JOB_QUALITY_OF3_2, IDC_JOB_QUALITY_OF3_3, IDC_JOB_QUALITY_OF4_1, IDC_JOB_QUALITY_OF4_2, IDC_JOB_QUALITY_OF4_3, IDC_JOB_QUALITY_OF4_4, IDC_JOB_QUALITY_OF2_1, IDC_JOB_QUALITY_OF2_2}) Check(page, id, id == radio);
  SetQualityPicture(page, s, QualityBitmap(shown));
}

void SetSpinRanges(HWND page) {
  for (const SpinRow& row : kSpins) {
    SetSpinRange(Item(page, row.upDown));
  }
}

// Maps the radio to its level through the same table that named the radios, so both agree. Zero is
// not a level code and serves as "not found".
void OnQuality(HWND page, SheetContext* s, int id) {
  const QualityRadios q = QualityRadiosOf(s);
  INT level = 0;
  for (INT i = 0; i < q.count; ++i)
    if (q.ids[i] == id) level = q.codes[i];
  if (level == 0) return;  // a radio of another group
  // The DEVMODE keeps the form the model uses: a negative default quality means that codes are
  // stored, otherwise the level's resolution is. UiQuality gets the code in both cases, so that
  // SetQualityRadios can find the level again.
  s->DevMode->dmPrintQuality =
      static_cast<SHORT>(GetDefaultQuality(&s->Caps) < 0 ? level : GetQualityResolution(&s->Caps, level));
  s->PrivateDm->UiQuality = static_cast<SHORT>(level);
  SetQualityPicture(page, s, QualityBitmap(level));
  Mark(page, s);
}

// Stores the type first and asks for the job's details afterwards, since the dialog works on the
// same DEVMODE. The old type and flags are kept to undo the choice if the dialog is cancelled. The
// two secure radios share one job type and differ in JOBF_PERMANENT.
void OnJobType(HWND page, SheetContext* s, int id) {
  PrivateDevMode& pd = *s->PrivateDm;
  const SHORT oldType = pd.JobType;
  const DWORD oldFlags = pd.JobTypeOption;
  switch (id) {
    case IDC_JOB_TYPE_NORMAL:
      pd.JobType = JOB_TYPE_NORMAL;
      pd.JobTypeOption &= ~JOBF_PERMANENT;
      g_jobDetailsRefused = 0;
      break;
    case IDC_JOB_TYPE_PROOF:
      pd.JobType = JOB_TYPE_PROOF;
      pd.JobTypeOption &= ~JOBF_PERMANENT;
      break;
    case IDC_JOB_TYPE_SECURE:
      pd.JobType = JOB_TYPE_SECURE;
      pd.JobTypeOption &= ~JOBF_PERMANENT;
      break;
    default:
      pd.JobType = JOB_TYPE_SECURE;
      // Must be set before the dialog opens: the dialog copies JobTypeOption when it starts, shows
      // this bit in its keep box and writes the whole set of flags back on OK.
      pd.JobTypeOption |= JOBF_PERMANENT;
      break;
  }
  if (pd.JobType == JOB_TYPE_NORMAL) {
    Enable(page, IDC_JOB_DETAILS_BUTTON, false);
    ShowCollateBox(page, true);
    MarkSettingsModified(page, s);
  } else {
    bool refused = false;
    // The dialog is opened only while no PIN has been accepted; its OK clears JOBF_PIN_UNSET, so
    // later type changes go through without it. The details button opens the dialog regardless of
    // this bit.
    if (!g_jobDetailsOpen && !g_jobDetailsRefused && (pd.JobTypeOption & JOBF_PIN_UNSET)) {
      g_jobDetailsOpen = 1;
      INT_PTR r = ResourceDialogBox(s->DialogLib, IDD_JOB_DETAILS_PAGE, page, JobDetailsDlgProc,
                                    reinterpret_cast<LPARAM>(s));
      g_jobDetailsOpen = 0;
      // Anything but IDOK counts as a refusal, including a dialog that could not be created. Type
      // and flags are put back together, because the switch above may have changed both.
      if (r != IDOK) {
        pd.JobType = oldType;
        pd.JobTypeOption = oldFlags;
        g_jobDetailsRefused = 1;
        SetFocus(Item(page, IDC_JOB_TYPE_NORMAL));
        CheckRadioButton(page, IDC_JOB_TYPE_NORMAL, IDC_JOB_TYPE_SECURE_KEPT, IDC_JOB_TYPE_NORMAL);
        refused = true;
      }
    }
    if (!refused) {
      Enable(page, IDC_JOB_DETAILS_BUTTON, true);
      // A proof job hides the collate box. Showing it for the other types also enables it.
      ShowCollateBox(page, pd.JobType != JOB_TYPE_PROOF);
      MarkSettingsModified(page, s);
    }
  }
  NotifySheetChanged(page);
  if (g_jobDetailsRefused) {
    SetFocus(Item(page, IDC_JOB_TYPE_NORMAL));
    CheckRadioButton(page, IDC_JOB_TYPE_NORMAL, IDC_JOB_TYPE_SECURE_KEPT, IDC_JOB_TYPE_NORMAL);
  }
}

void OnOrientation(HWND page, SheetContext* s, SHORT orientation) {
  DEVMODEW* dm = s->DevMode;
  // Clicking the orientation that is already set ends here, so it neither marks the settings as
  // modified nor tells the sheet of a change.
  if (dm->dmOrientation == orientation) return;
  dm->dmOrientation = orientation;
  // Codes 2 and 3 are the portrait and landscape forms of one choice, so turning the page swaps
  // them: 2 becomes 3 for landscape. Codes below 2 do not depend on the orientation and stay.
  if (s->PrivateDm->NupCellCode >= 2) s->PrivateDm->NupCellCode = orientation == DMORIENT_PORTRAIT ? 2 : 3;
  UpdateOrientationPicture(page, s);
  MarkIfNeeded(page, s);
}

void OnLandscapeDirection(HWND page, SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  pd.LandscapeRotate = pd.LandscapeRotate ? 0 : 1;
  // The box works the other way round from the field: it is checked when LandscapeRotate is 0.
  // RefreshJobOptionsPage uses the same rule.
  Check(page, IDC_JOB_LANDSCAPE_DIRECTION, pd.LandscapeRotate == 0);
  const WORD value = static_cast<WORD>(pd.LandscapeRotate & PAPER_ROTATION_MASK);
  WORD rotation = static_cast<WORD>(pd.PaperRotation);
  // PaperRotation packs two fields of the same width. Bit 0x2 of the paper's flags sends the
  // direction to the high field, otherwise it goes to the low one. The target field is cleared
  // first and the other keeps its value.
  if (PaperRotationFlags(s) & 0x2)
    rotation = static_cast<WORD>((rotation & ~(PAPER_ROTATION_MASK << PAPER_ROTATION_HIGH_SHIFT)) |
                                 (value << PAPER_ROTATION_HIGH_SHIFT));
  else
    rotation = static_cast<WORD>((rotation & ~PAPER_ROTATION_MASK) | value);
  pd.PaperRotation = static_cast<SHORT>(rotation);
  UpdateOrientationPicture(page, s);
  MarkIfNeeded(page, s);
}

void OnOutputBin(HWND page, SheetContext* s) {
  LRESULT at = Combo(page, IDC_JOB_OUTPUT_BIN_LIST, CB_GETCURSEL);
  if (at >= 0) {
    // The bin comes from the row's data, since the rows differ with and without a finisher: row 1
    // is bin 17 with one and bin 1 without.
    const SHORT bin = static_cast<SHORT>(Combo(page, IDC_JOB_OUTPUT_BIN_LIST, CB_GETITEMDATA, static_cast<WPARAM>(at)));
    // The new bin is checked together with the finishing now in force and stored only on 1, so a
    // refused bin never reaches the DEVMODE.
    if (CheckOutputBinChange(page, s, bin, s->PrivateDm->FinishingFlags) == 1) {
      s->PrivateDm->OutputBin = bin;
      MarkSettingsModified(page, s);
      SelectJobFinishingItem(page, s->PrivateDm->FinishingFlags);
    } else {
      INT old = FindData(page, IDC_JOB_OUTPUT_BIN_LIST, s->PrivateDm->OutputBin & ~OUTPUT_BIN_FINISHER_BIT);
      Combo(page, IDC_JOB_OUTPUT_BIN_LIST, CB_SETCURSEL, static_cast<WPARAM>(old < 0 ? 0 : old));
    }
  }
  UpdateLayoutPreview(page, s);
  UpdateSettingsSummary(page, s, 7);
  NotifySheetChanged(page);
}

void OnStaplePunch(HWND page, SheetContext* s) {
  LRESULT at = Combo(page, IDC_JOB_FINISHING_LIST, CB_GETCURSEL);
  if (at < 0) return;
  const DWORD f = static_cast<DWORD>(Combo(page, IDC_JOB_FINISHING_LIST, CB_GETITEMDATA, static_cast<WPARAM>(at)));
  PrivateDevMode& pd = *s->PrivateDm;
  DEVMODEW* dm = s->DevMode;
  // Here the high word is the row in the finishing list, not its value: row 2 gives 0x2000A.
  s->ChangeReason = (static_cast<DWORD>(at) << 16) | kChangeBinding;
  INT row = GetConflictPaperRow(s, dm->dmPaperSize, pd.FitPaperSize);
  INT r = CheckOptionConflicts(page, s, row, dm->dmDefaultSource, static_cast<WORD>(pd.MediaType & MEDIA_CODE_MASK),
                               static_cast<WORD>(dm->dmDuplex), pd.OutputBin, pd.LayoutMode, pd.DeviceOption,
                               pd.FeedFlags, f);
  // A refusal puts the selection back to the stored flags, since the list already shows the user's
  // pick. The preview and summary below are refreshed in both cases.
  if (r != 1) {
    SelectJobFinishingItem(page, pd.FinishingFlags);
  } else {
    pd.FinishingFlags = f;
    MarkSettingsModified(page, s);
    // The lists are filled again from the DEVMODE, so FinishingFlags has to be stored before this
    // point. Controls that this page's template lacks simply ignore the messages.
    Combo(page, IDC_JOB_OUTPUT_BIN_LIST, CB_SETCURSEL, static_cast<WPARAM>(FillOutputBinList(page, s)));
    Combo(page, IDC_LAYOUT_MODE_LIST, CB_SETCURSEL, static_cast<WPARAM>(FillJobLayoutList(page, s)));
    // The punch holes fix the binding edge. With a binding margin on any of the other three edges,
    // the margin moves to the left edge here and to the top edge in the branch below. The
    // comparison is exact, so a BandArea without the margin bit is left as it is.
    if (f & kFirstEdgePunch) {
      if (pd.BandArea == (BINDING_MARGIN_ON | BINDING_EDGE_TOP) ||
          pd.BandArea == (BINDING_MARGIN_ON | BINDING_EDGE_RIGHT) ||
          pd.BandArea == (BINDING_MARGIN_ON | BINDING_EDGE_BOTTOM))
        pd.BandArea = pd.BandAreaNup = BINDING_MARGIN_ON | BINDING_EDGE_LEFT;
      // A horizontal duplex would turn the sheet on the edge without holes. The list filled below
      // no longer offers that mode, so the value has to change first.
      if (dm->dmDuplex == DMDUP_HORIZONTAL) dm->dmDuplex = DMDUP_VERTICAL;
    } else if (f & kOtherEdgePunch) {
      if (pd.BandArea == (BINDING_MARGIN_ON | BINDING_EDGE_LEFT) ||
          pd.BandArea == (BINDING_MARGIN_ON | BINDING_EDGE_RIGHT) ||
          pd.BandArea == (BINDING_MARGIN_ON | BINDING_EDGE_BOTTOM))
        pd.BandArea = pd.BandAreaNup = BINDING_MARGIN_ON | BINDING_EDGE_TOP;
      if (dm->dmDuplex == DMDUP_VERTICAL) dm->dmDuplex = DMDUP_HORIZONTAL;
    }
    Combo(page, IDC_TWO_SIDED_LIST, CB_SETCURSEL, static_cast<WPARAM>(FillJobDuplexList(page, s)));
    // Simplex gives the base picture whether it is stored as 0 or 1: both lead to 120. Vertical
    // (2) gives 121 and horizontal (3) gives 122.
    if (HWND picture = Item(page, IDC_TWO_SIDED_PICTURE))
      SendMessageW(picture, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib),
                   dm->dmDuplex == 0 ? 120 : 120 + (dm->dmDuplex - 1));
  }
  UpdateLayoutPreview(page, s);
  UpdateSettingsSummary(page, s, 7);
  NotifySheetChanged(page);
}

// DM_SCALE in dmFields is the switch: set, the scale applies and the edit is open; clear, the
// actual-size box is checked.
void OnScaleCheck(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  if (dm->dmFields & DM_SCALE) {
    dm->dmFields &= ~static_cast<DWORD>(DM_SCALE);
    // dmScale is set before the edit's text, because changing the text sends EN_UPDATE at once and
    // OnEdit compares the two. The 100 also replaces any unfinished number, which Validate would
    // refuse when the page is left, even with the edit disabled.
    dm->dmScale = 100;
    SetDlgItemInt(page, IDC_JOB_SCALE_EDIT, 100, FALSE);
  } else {
    dm->dmFields |= DM_SCALE;
  }
  Enable(page, IDC_JOB_SCALE_EDIT, (dm->dmFields & DM_SCALE) != 0);
  Check(page, IDC_JOB_SCALE_ACTUAL_SIZE, !(dm->dmFields & DM_SCALE));
  MarkIfNeeded(page, s);
}

void OnSuperColor(HWND page, SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  const SHORT toggled = pd.SuperColor ? 0 : 1;
  s->ChangeReason = kChangeExclusiveColor;
  // The toggled value is tried on the check first and stored only on 1. The box is then set from
  // the field, so it falls back to its old state after a refusal.
  if (CheckExclusiveColorOptions(page, s, static_cast<WORD>(pd.ColorDensity), static_cast<WORD>(toggled)) == 1)
    pd.SuperColor = toggled;
  Check(page, IDC_JOB_SUPER_COLOR, pd.SuperColor == 1);
  Mark(page, s);
}

// Both conflict checks run before anything is changed, so a refusal leaves the settings as they
// were. The first asks about bin 0 without finishing, the second about the model's default colour
// option.
void OnDefault(HWND page, SheetContext* s) {
  if (CheckOutputBinChange(page, s, 0, 0) != 1) return;
  const ModelDefaults* defaults = FindModelDefaults(s->PrivateDm->DriverName);
  if (!defaults) return;
  s->ChangeReason = kChangeExclusiveColor;
  if (CheckExclusiveColorOptions(page, s, static_cast<WORD>(s->PrivateDm->ColorDensity),
                                 static_cast<WORD>(defaults->superColor)) != 1)
    return;
  // The index is read before the defaults overwrite the DEVMODE, and 0 means that nothing has to
  // be marked. The refresh comes last since it rebuilds the controls from the values just applied.
  if (GetSavedSettingIndex(s->PrivateDm) != 0) MarkSettingsModified(page, s);
  ApplyJobOptionDefaults(s, kModelDefaultsSource);
  RefreshJobOptionsPage(page, s);
  NotifySheetChanged(page);
}

// The number of an edit with the row's limits; the text is read as the
// platform's GetDlgItemInt reads it.
void Spin(HWND page, SheetContext* s, WPARAM wParam, LPARAM lParam) {
  const SpinRow* row = nullptr;
  // The first test matters: lParam is null for a scroll message that comes from no control, and a
  // row whose up-down is not on this page has a null handle too. Without the test the two would
  // match.
  for (const SpinRow& r : kSpins)
    if (Item(page, r.upDown) && reinterpret_cast<HWND>(lParam) == Item(page, r.upDown)) row = &r;
  if (!row) return;
  const bool scaled = row->edit == 750 || row->edit == 766;
  LONG minimum = row->minimum, maximum = row->maximum, v = 0;
  if (scaled) {
    WCHAR text[32] = {};
    GetDlgItemTextW(page, row->edit, text, 32);
    DWORD value = 0;
    ParseScaledDecimal(text, s->MeasureSystem + 1, &value);
    v = static_cast<LONG>(value);
    // Turns tenths of a millimetre into hundredths of an inch, rounded to the nearest: (300 * 1000
    // + 1270) / 2540 is 118, or 1.18 inch. The edit's text is parsed in the same unit, so the
    // value and the limits can be compared.
    if (s->MeasureSystem == 1) {
      minimum = (minimum * 1000 + 1270) / 2540;
      maximum = (maximum * 1000 + 1270) / 2540;
    }
  } else {
    v = static_cast<LONG>(GetDlgItemInt(page, row->edit, nullptr, row->isSigned));
  }
  WORD code = LOWORD(wParam);
  // For a thumb message the position in the high word gives the direction: 0 is a step up and any
  // other position a step down.
  if (code == SB_THUMBPOSITION) code = HIWORD(wParam) == 0 ? SB_LINEUP : SB_LINEDOWN;
  // The value wraps at both ends: copies go from 999 up to 1 and from 1 down to 999. An empty edit
  // reads as 0, so up gives 1 and down gives 999. The new number goes to the edit alone; Validate
  // stores it later.
  if (code == SB_LINEUP || code == SB_PAGEUP) v = v < maximum ? v + 1 : minimum;
  else if (code == SB_LINEDOWN || code == SB_PAGEDOWN) v = v > minimum ? v - 1 : maximum;
  else return;
  if (scaled) {
    WCHAR text[32];
    FormatFixedPoint(text, static_cast<DWORD>(v), s->MeasureSystem ? 2 : 1);
    SetDlgItemTextW(page, row->edit, text);
  } else {
    SetDlgItemInt(page, row->edit, static_cast<UINT>(v), FALSE);
  }
}

// PSN_KILLACTIVE: TRUE keeps the sheet on the page.
BOOL Validate(HWND page, SheetContext* s) {
  // GetDlgItemInt clears ok for an empty edit, for text that is no number and for one too large to
  // hold. The copies are checked and stored first, so they remain in the DEVMODE even if the scale
  // is refused after them. The limits match those in kSpins.
  BOOL ok = FALSE;
  UINT copies = GetDlgItemInt(page, IDC_JOB_COPIES_EDIT, &ok, FALSE);
  if (!ok || copies < 1 || copies > 999) {
    ShowNumberRangeError(page, s, IDS_FIELD_COPIES, 1, 999, IDS_UNIT_COPIES);
    SetFocus(Item(page, IDC_JOB_COPIES_EDIT));
    return TRUE;
  }
  s->DevMode->dmCopies = static_cast<SHORT>(copies);
  UINT scale = GetDlgItemInt(page, IDC_JOB_SCALE_EDIT, &ok, FALSE);
  if (!ok || scale < 25 || scale > 400) {
    ShowNumberRangeError(page, s, IDS_FIELD_SCALE, 25, 400, IDS_UNIT_PERCENT);
    SetFocus(Item(page, IDC_JOB_SCALE_EDIT));
    return TRUE;
  }
  s->DevMode->dmScale = static_cast<SHORT>(scale);
  return FALSE;
}

void OnEdit(HWND page, SheetContext* s, int id, WORD code) {
  const SHORT current = id == IDC_JOB_COPIES_EDIT ? s->DevMode->dmCopies : s->DevMode->dmScale;
  BOOL ok = FALSE;
  const UINT value = GetDlgItemInt(page, id, &ok, FALSE);
  // The stored value is compared so that text the page itself writes from the DEVMODE does not
  // count as a change by the user. Text that is no number does not count either.
  const bool differs = ok && value != static_cast<UINT>(current);
  if (id == IDC_JOB_COPIES_EDIT) {
    if (code == EN_CHANGE && differs) MarkSettingsModified(page, s);
    if (code == EN_UPDATE) {
      // Sent even when the number is the same or unreadable, so the sheet learns of each edit;
      // marking the settings as modified needs a differing number.
      SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      if (differs) MarkSettingsModified(page, s);
    }
    return;
  }
  if (code == EN_SETFOCUS) g_scaleEditFocused = 1;
  if (code == EN_KILLFOCUS) g_scaleEditFocused = 0;
  // A scale counts as changed only while its edit has the focus. The number is not stored here;
  // Validate does that.
  if (code == EN_UPDATE && g_scaleEditFocused && differs) Mark(page, s);
}

}  // namespace

// Hides and disables the groups that do not fit n. Values other than 2, 3 and 4 would hide them
// all, which is why SetQualityRadios passes 4 for any other count. The chosen group ends up
// enabled, so a read-only sheet must disable it afterwards.
void ShowQualityGroup(HWND page, INT n) {
  for (int id : {IDC_JOB_QUALITY_OF2_1, IDC_JOB_QUALITY_OF2_2}) Show(page, id, n == 2);
  for (int id : {IDC_JOB_QUALITY_OF3_1, IDC_JOB_QUALITY_OF3_2, IDC_JOB_QUALITY_OF3_3}) Show(page, id, n == 3);
  for (int id : {IDC_JOB_QUALITY_OF4_1, IDC_JOB_QUALITY_OF4_2, IDC_JOB_QUALITY_OF4_3, IDC_JOB_QUALITY_OF4_4}) Show(page, id, n == 4);
}

// Fills the list and returns the row of the stored bin, or 0 if the list has no such bin; the
// caller selects it. With a finisher the values are 0, 17 and 18, without one 0 and 1. OutputBin
// itself is not changed.
INT FillOutputBinList(HWND page, SheetContext* s) {
  Combo(page, IDC_JOB_OUTPUT_BIN_LIST, CB_RESETCONTENT);
  AddString(page, IDC_JOB_OUTPUT_BIN_LIST, s->StringLib, 4500, 0);
  if (s->PrivateDm->DeviceOption & kFinisher) {
    AddString(page, IDC_JOB_OUTPUT_BIN_LIST, s->StringLib, 4502, 17);
    AddString(page, IDC_JOB_OUTPUT_BIN_LIST, s->StringLib, 4503, 18);
  } else {
    AddString(page, IDC_JOB_OUTPUT_BIN_LIST, s->StringLib, 4501, 1);
  }
  INT at = FindData(page, IDC_JOB_OUTPUT_BIN_LIST, s->PrivateDm->OutputBin);
  return at < 0 ? 0 : at;
}

void ShowRangeWarning(HWND owner, SheetContext* s, UINT fieldStringId, LPCWSTR low, LPCWSTR high, LPCWSTR unit) {
  constexpr INT kUpperChars = 96;
  WCHAR format[256] = {}, field[256] = {}, caption[256] = {}, upper[kUpperChars] = {}, text[768];
  // If the format cannot be loaded, a built-in text with the same three placeholders takes its
  // place and the field name stays empty. A replacement must keep the order field, low, high, as
  // wnsprintfW gets them that way.
  if (LoadResourceString(s->StringLib, IDS_NUMBER_RANGE, format, 256) > 0) {
    LoadResourceString(s->StringLib, fieldStringId, field, 256);
  } else {
    lstrcpyW(format, u"Number Error\n %s%s -- %s");
  }
  // The unit follows the maximum, so that the range reads as the field
  // counts ("1 -- 999 copies", "0.00 -- 0.78 inch").
  lstrcpynW(upper, high, kUpperChars);
  // Appends within the 96 characters of the buffer: lstrcpynW counts the ending zero and cuts what
  // does not fit. "999" has length 3, the blank goes to place 3 and the unit to place 4, giving
  // "999 copies".
  if (unit && unit[0]) {
    INT n = lstrlenW(upper);
    if (n < kUpperChars - 1) lstrcpynW(upper + n, u" ", kUpperChars - n);
    n = lstrlenW(upper);
    if (n < kUpperChars - 1) lstrcpynW(upper + n, unit, kUpperChars - n);
  }
  wnsprintfW(text, 768, format, field, low, upper);
  LoadResourceString(s->StringLib, IDS_NUMBER_CAPTION, caption, 256);
  MessageBoxW(owner, text, caption, MB_ICONWARNING);
}

// For whole numbers: the limits are written without decimals and the unit is loaded by its string
// number. If the unit cannot be loaded it stays empty, and the range is shown without one.
void ShowNumberRangeError(HWND page, SheetContext* s, UINT fieldStringId, DWORD minimum, DWORD maximum,
                          UINT unitStringId) {
  WCHAR low[16], high[16], unit[32] = {};
  FormatFixedPoint(low, minimum, 0);
  FormatFixedPoint(high, maximum, 0);
  LoadResourceString(s->StringLib, unitStringId, unit, 32);
  ShowRangeWarning(page, s, fieldStringId, low, high, unit);
}

// Sets the controls from the working DEVMODE, but also corrects that DEVMODE where the printer
// cannot do what it asks: the job type without a hard disk and the copies with manual two-sided
// printing. Some steps depend on earlier ones, so their order matters.
void RefreshJobOptionsPage(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  // 1. Orientation.
  CheckRadioButton(page, IDC_JOB_PORTRAIT, IDC_JOB_LANDSCAPE, dm->dmOrientation == DMORIENT_PORTRAIT ? IDC_JOB_PORTRAIT : IDC_JOB_LANDSCAPE);
  UpdateOrientationPicture(page, s);
  Check(page, IDC_JOB_LANDSCAPE_DIRECTION, pd.LandscapeRotate == 0);
  Check(page, IDC_JOB_PORTRAIT_DIRECTION, pd.PortDirect == 1);
  // 2. Quality.
  SetQualityRadios(page, s);
  // 3. The exclusive colour option.
  Check(page, IDC_JOB_SUPER_COLOR, pd.SuperColor == 1);
  // Needs both a model that has the option and colour switched on. The capability file is read
  // again on each refresh.
  Show(page, IDC_JOB_SUPER_COLOR, ReadSuperColorFlag(s->PrinterHandle, s->Caps.driverName) != 0 && pd.ColorOn != 0);
  // 4. Toner saving.
  Check(page, IDC_JOB_TONER_SAVING_CHECK, pd.TonerSave != 0);
  // The three radio ids follow one another, so the value is the distance from the first: 2 checks
  // the third. A value outside 0 to 2 would name a control beyond the group and is skipped.
  if (pd.TonerSave >= 0 && pd.TonerSave <= 2) CheckRadioButton(page, IDC_JOB_TONER_SAVING_OFF, IDC_JOB_TONER_SAVING_MAXIMUM, IDC_JOB_TONER_SAVING_OFF + pd.TonerSave);
  // 5. Print mode.
  CheckRadioButton(page, IDC_JOB_PRINT_MODE_STANDARD, IDC_JOB_PRINT_MODE_HIGH_SPEED, (pd.PrintModeKind & PRINT_MODE_KIND_MODE_1) ? IDC_JOB_PRINT_MODE_HIGH_SPEED : IDC_JOB_PRINT_MODE_STANDARD);
  Enable(page, IDC_JOB_FONT_SUBSTITUTION_BUTTON, pd.PrintModeKind != 1);
  // 6. Job type.
  INT radio = pd.JobType == JOB_TYPE_PROOF    ? 222
              : pd.JobType == JOB_TYPE_SECURE ? ((pd.JobTypeOption & JOBF_PERMANENT) ? 224 : 223)
                                              : 221;
  // Proof and secure jobs need the hard disk. Without it the type is reset in the DEVMODE too, and
  // this has to come before the details button, the collate box and the copies, which all read
  // JobType below.
  const bool disk = (pd.DeviceOption & kHardDisk) != 0;
  for (int id = IDC_JOB_TYPE_NORMAL; id <= IDC_JOB_TYPE_SECURE_KEPT; ++id) Enable(page, id, disk);
  if (!disk) {
    pd.JobType = JOB_TYPE_NORMAL;
    radio = 221;
  }
  CheckRadioButton(page, IDC_JOB_TYPE_NORMAL, IDC_JOB_TYPE_SECURE_KEPT, radio);
  Enable(page, IDC_JOB_DETAILS_BUTTON, pd.JobType != JOB_TYPE_NORMAL);
  ShowCollateBox(page, pd.JobType != JOB_TYPE_PROOF);
  // 7. Copies and collate.
  SetDlgItemInt(page, IDC_JOB_COPIES_EDIT, static_cast<UINT>(dm->dmCopies), FALSE);
  SendDlgItemMessageW(page, IDC_JOB_COPIES_EDIT, EM_LIMITTEXT, 3, 0);
  SetSpinRanges(page);
  Check(page, IDC_JOB_COLLATE, pd.Collate != 0);
  // One copy only for the driver's own (manual) two-sided printing: a
  // printer with its duplex unit prints two-sided copies itself.
  const bool manualTwoSided = pd.DuplexActive && !(pd.DeviceOption & DEVICE_OPTION_DUPLEX);
  if (manualTwoSided) {
    // dmCopies is set before the edit, so that OnEdit finds equal numbers and does not mark the
    // settings as modified.
    dm->dmCopies = 1;
    SetDlgItemInt(page, IDC_JOB_COPIES_EDIT, 1, FALSE);
  }
  Enable(page, IDC_JOB_COPIES_EDIT, !manualTwoSided);
  // Must follow ShowCollateBox above, which enables the box when it shows it. A proof job is left
  // out because its box is hidden and already disabled.
  if (pd.JobType != JOB_TYPE_PROOF) Enable(page, IDC_JOB_COLLATE, !manualTwoSided);
  // 8. Output bin.
  Combo(page, IDC_JOB_OUTPUT_BIN_LIST, CB_SETCURSEL, static_cast<WPARAM>(FillOutputBinList(page, s)));
  const bool a3 = (s->Caps.modelFeatures & kA3Printer) != 0;
  if (!a3)
    for (int id : {IDC_JOB_OUTPUT_LABEL, IDC_JOB_OUTPUT_BIN_LABEL, IDC_JOB_OUTPUT_BIN_LIST, IDC_JOB_FINISHING_LABEL, IDC_JOB_FINISHING_LIST}) Show(page, id, false);
  // 9. Staple and punch.
  FillStaplePunch(page, s);
  // The finishing controls need the A3 model and the finisher together, so they are hidden on an
  // A3 model without one even though its bin list stays.
  const bool finisher = a3 && (pd.DeviceOption & kFinisher);
  Show(page, IDC_JOB_FINISHING_LABEL, finisher);
  Show(page, IDC_JOB_FINISHING_LIST, finisher);
  // 10. Scale.
  SetDlgItemInt(page, IDC_JOB_SCALE_EDIT, static_cast<UINT>(dm->dmScale), FALSE);
  SendDlgItemMessageW(page, IDC_JOB_SCALE_EDIT, EM_LIMITTEXT, 3, 0);
  SetSpinRanges(page);
  Check(page, IDC_JOB_SCALE_ACTUAL_SIZE, !(dm->dmFields & DM_SCALE));
  Enable(page, IDC_JOB_SCALE_EDIT, (dm->dmFields & DM_SCALE) != 0);
  // 11. Blank pages.
  Check(page, IDC_JOB_SKIP_BLANK_PAGES, pd.BlankPaperSkip != 0);
  // 12. The job-information watermark settings.
  WCHAR library[MAX_PATH] = {};
  GetJobInfoWmkLibrary(s->PrinterHandle, pd.DriverName, library, MAX_PATH);
  // The button is offered only when the library is there. OpenJobInfoWatermarkSettings looks for
  // it again, as the file may have gone by the time the button is pressed.
  if (!library[0] || !FileExists(library)) Show(page, IDC_JOB_INFO_WATERMARK_BUTTON, false);
  // 13. The logo.
  if (HWND logo = Item(page, IDC_LOGO)) {
    SendMessageW(logo, MBM_SETSTATE, 1, 0);
    SendMessageW(logo, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib),
                 ReadNewLogoFlag(s->PrinterHandle, s->Caps.driverName) == 1 ? 331 : 330);
  }
}

// Loads the library for the time of one dialog and releases it afterwards. A missing library,
// entry point or printer name ends the call without a message.
void OpenJobInfoWatermarkSettings(HWND page, SheetContext* s) {
  WCHAR library[MAX_PATH] = {};
  GetJobInfoWmkLibrary(s->PrinterHandle, s->PrivateDm->DriverName, library, MAX_PATH);
  if (!library[0] || !FileExists(library)) return;
  HMODULE module = LoadLibraryW(library);
  if (!module) return;
  typedef INT_PTR(WINAPI * SettingProc)(HWND, LPWSTR);
  auto setting = reinterpret_cast<SettingProc>(GetProcAddress(module, "JobInfoWMK_SettingW"));
  DWORD needed = 0;
  // The first call has no buffer and is expected to fail; it serves to learn the size needed. A
  // size of 0 means the printer could not be asked.
  if (setting) GetPrinterW(s->PrinterHandle, 1, nullptr, 0, &needed);
  if (setting && needed) {
    if (HGLOBAL block = GlobalAlloc(GMEM_FIXED, needed)) {
      auto* info = static_cast<PRINTER_INFO_1W*>(block);
      // pName points into the same block, so the block must live until the library's dialog has
      // closed.
      if (GetPrinterW(s->PrinterHandle, 1, static_cast<LPBYTE>(block), needed, &needed) && info->pName)
        setting(page, info->pName);  // the library's own dialog; its answer changes nothing here
      GlobalFree(block);
    }
  }
  FreeLibrary(module);
}

namespace {

// F1 (WM_HELP) or "What's this?" (WM_CONTEXTMENU): the control's topic from
// the sheet's help file; nothing for "What's this?" on the logo. The
// job-information watermark button opens the library's own help file (beside
// this plug-in) at its contents, for F1 too: the sheet's file has no topic
// for it.
void ShowJobOptionsHelp(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  // F1 names the control in its HELPINFO, "What's this?" passes the window in wParam, so the
  // target has to be taken from a different place for each.
  auto* info = msg == WM_HELP ? reinterpret_cast<HELPINFO*>(lParam) : nullptr;
  HWND target = info ? static_cast<HWND>(info->hItemHandle) : reinterpret_cast<HWND>(wParam);
  if (target && target == Item(page, kJobInfoWatermarkButton) && (msg != WM_HELP || info)) {
    WCHAR folder[MAX_PATH], help[MAX_PATH];
    if (GetDriverFolder(folder, MAX_PATH, nullptr) &&
        JoinFolderAndFile(folder, kJobInfoWatermarkHelpFile, help, MAX_PATH))
      WinHelpW(target, help, HELP_CONTENTS, 0);
    return;
  }
  ShowPageControlHelp(page, msg, wParam, lParam, kJobOptionsHelp, 60);
}

}  // namespace

BOOL JobDetailsRefusedForTest(void) { return g_jobDetailsRefused != 0; }
// The flags outlive a page, so a test that refused the details dialog would otherwise change how
// the next one behaves.
void ResetJobOptionsStateForTest(void) {
  g_jobDetailsOpen = 0;
  g_jobDetailsRefused = 0;
  g_scaleEditFocused = 0;
}

// Passes each command to its handler, which changes the working DEVMODE at once. The result
// returned to the sheet matters for PSN_KILLACTIVE; the sheet pointer is read anew for each
// message and may still be null for early ones.
INT_PTR CALLBACK JobOptionDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, LOWORD(wParam), lParam)) return TRUE;
  SheetContext* s = Sheet(page);
  switch (msg) {
    case WM_INITDIALOG: {
      s = AttachPageSheet(page, lParam);
      if (!s) return FALSE;
      SetDlgItemTextsFromTable(page, kJobOptionTexts, s->StringLib);
      return FALSE;
    }
    case WM_CHILDACTIVATE:
      if (!s) return FALSE;
      RefreshJobOptionsPage(page, s);
      // Comes after the refresh, because the refresh enables controls again. Without MayEdit the
      // page still shows the current settings but its listed controls cannot be used.
      if (!s->MayEdit)
        for (int id : {211, 236, 237, 212, 213, 214, 215, 216, 217, 218, 382, 219, 2571, 2572, 2573, 221, 222, 223,
                       224, 225, 226, 227, 228, 229, 231, 232, 233, 234, 235, 241, 242, 243, 245, 251, 252, 253, 254,
                       2689, 2690, 260, 261, 262, 441, 265, 20, 21, 60})
          EnableWindow(Item(page, id), FALSE);
      return FALSE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lParam);
      if (!s || !n) return FALSE;
      // Coming forward is handled through the WM_CHILDACTIVATE case above, so the refresh and the
      // read-only rule stay in one place.
      if (n->code == PSN_SETACTIVE) SendMessageW(page, WM_CHILDACTIVATE, 0, 0);
      if (n->code == PSN_HELP) WinHelpW(n->hwndFrom, GetHelpFilePath(), HELP_CONTEXT, HELP_JOB_OPTIONS_PAGE);
      if (n->code == PSN_RESET) s->SheetFlags &= static_cast<WORD>(~SHEET_CHANGED);
      // The sheet sends PSN_KILLACTIVE to the active page before PSN_APPLY, so its copies and
      // scale have passed Validate by now. SHEET_CHANGED is set before the commit and cleared
      // again by PSN_RESET.
      if (n->code == PSN_APPLY) {
        s->SheetFlags |= SHEET_CHANGED;
        CommitSheetResult(s, 1);
      }
      if (n->code == PSN_KILLACTIVE) {
        const BOOL stay = Validate(page, s);
        // A dialog procedure hands its real answer to the sheet through DWLP_MSGRESULT; a nonzero
        // value there keeps the page in front until the number is corrected.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, stay ? 1 : 0);
        return stay;
      }
      return FALSE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowJobOptionsHelp(page, msg, wParam, lParam);
      return TRUE;
    case WM_VSCROLL:
      if (s) Spin(page, s, wParam, lParam);
      return TRUE;
    case WM_COMMAND: {
      if (!s) return FALSE;
      const int id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      PrivateDevMode& pd = *s->PrivateDm;
      switch (id) {
        case IDC_DEFAULTS: OnDefault(page, s); return TRUE;
        case IDC_JOB_QUALITY_OF3_1: case IDC_JOB_QUALITY_OF3_2: case IDC_JOB_QUALITY_OF3_3: case IDC_JOB_QUALITY_OF4_1: case IDC_JOB_QUALITY_OF4_2: case IDC_JOB_QUALITY_OF4_3: case IDC_JOB_QUALITY_OF4_4: case IDC_JOB_QUALITY_OF2_1: case IDC_JOB_QUALITY_OF2_2:
          OnQuality(page, s, id);
          return TRUE;
        case IDC_JOB_TONER_SAVING_CHECK:
          pd.TonerSave = pd.TonerSave ? 0 : 1;
          Check(page, IDC_JOB_TONER_SAVING_CHECK, pd.TonerSave != 0);
          Mark(page, s);
          return TRUE;
        case IDC_JOB_TONER_SAVING_OFF: case IDC_JOB_TONER_SAVING_ON: case IDC_JOB_TONER_SAVING_MAXIMUM: {
          const SHORT value = static_cast<SHORT>(id - IDC_JOB_TONER_SAVING_OFF);
          const bool changed = pd.TonerSave != value;
          pd.TonerSave = value;
          CheckRadioButton(page, IDC_JOB_TONER_SAVING_OFF, IDC_JOB_TONER_SAVING_MAXIMUM, id);
          // Clicking the radio that is already set tells the sheet but does not mark the settings
          // as modified.
          if (changed) Mark(page, s);
          else NotifySheetChanged(page);
          return TRUE;
        }
        case IDC_JOB_TYPE_NORMAL: case IDC_JOB_TYPE_PROOF: case IDC_JOB_TYPE_SECURE: case IDC_JOB_TYPE_SECURE_KEPT: OnJobType(page, s, id); return TRUE;
        case IDC_JOB_DETAILS_BUTTON:
          // The dialog writes to the working DEVMODE itself; IDOK is what tells the page to mark
          // the change. The watermark, overlay, advanced and font dialogs below are handled in the
          // same way.
          if (ResourceDialogBox(s->DialogLib, IDD_JOB_DETAILS_PAGE, page, JobDetailsDlgProc,
                                reinterpret_cast<LPARAM>(s)) == IDOK)
            Mark(page, s);
          return TRUE;
        case IDC_JOB_WATERMARK_BUTTON:
          if (ResourceDialogBox(s->DialogLib, IDD_WATERMARK, page, WatermarkDlg, reinterpret_cast<LPARAM>(s)) == IDOK)
            Mark(page, s);
          return TRUE;
        case IDC_JOB_COPIES_EDIT: case IDC_JOB_SCALE_EDIT: OnEdit(page, s, id, code); return TRUE;
        case IDC_JOB_OVERLAY_BUTTON:
          if (ResourceDialogBox(s->DialogLib, IDD_OVERLAY, page, OverlayDlgProc, reinterpret_cast<LPARAM>(s)) == IDOK)
            Mark(page, s);
          return TRUE;
        case IDC_JOB_COLLATE:
          pd.Collate = pd.Collate ? 0 : 1;
          // Passes the new choice on with both structures, so pd.Collate has to be changed first.
          SetCollate(s->DevMode, &pd);
          Check(page, IDC_JOB_COLLATE, pd.Collate != 0);
          Mark(page, s);
          return TRUE;
        case IDC_JOB_PORTRAIT: OnOrientation(page, s, DMORIENT_PORTRAIT); return TRUE;
        case IDC_JOB_LANDSCAPE: OnOrientation(page, s, DMORIENT_LANDSCAPE); return TRUE;
        case IDC_JOB_LANDSCAPE_DIRECTION: OnLandscapeDirection(page, s); return TRUE;
        case IDC_JOB_PORTRAIT_DIRECTION:
          pd.PortDirect = pd.PortDirect ? 0 : 1;
          Check(page, IDC_JOB_PORTRAIT_DIRECTION, pd.PortDirect == 1);
          UpdateOrientationPicture(page, s);
          MarkIfNeeded(page, s);
          return TRUE;
        // Lists also report opening, closing and focus through WM_COMMAND; CBN_SELCHANGE is the
        // one that means a new choice by the user.
        case IDC_JOB_OUTPUT_BIN_LIST: if (code == CBN_SELCHANGE) OnOutputBin(page, s); return TRUE;
        case IDC_JOB_FINISHING_LIST: if (code == CBN_SELCHANGE) OnStaplePunch(page, s); return TRUE;
        case IDC_JOB_SCALE_ACTUAL_SIZE: OnScaleCheck(page, s); return TRUE;
        case kJobInfoWatermarkButton: OpenJobInfoWatermarkSettings(page, s); return TRUE;
        case IDC_JOB_SKIP_BLANK_PAGES:
          pd.BlankPaperSkip = pd.BlankPaperSkip ? 0 : 1;
          Check(page, IDC_JOB_SKIP_BLANK_PAGES, pd.BlankPaperSkip != 0);
          Mark(page, s);
          return TRUE;
        case IDC_JOB_SUPER_COLOR: OnSuperColor(page, s); return TRUE;
        case IDC_JOB_ADVANCED_BUTTON:
        case IDC_JOB_FONT_SUBSTITUTION_BUTTON:
          if (ResourceDialogBox(s->DialogLib, id == IDC_JOB_ADVANCED_BUTTON ? IDD_ADVANCED_OPTIONS : IDD_FONT_SUBSTITUTION, page,
                                id == IDC_JOB_ADVANCED_BUTTON ? AdvancedDlgProc : FontDlgProc, reinterpret_cast<LPARAM>(s)) == IDOK)
            Mark(page, s);
          return TRUE;
        case IDC_JOB_PRINT_MODE_STANDARD:
          pd.PrintModeKind = 0;
          // Standard mode still needs PrintMode 1 when PageTurn is set, so PrintMode alone does
          // not tell the two radios apart; PrintModeKind does. UpdateHbrMode reads PrintMode and
          // has to follow.
          pd.PrintMode = pd.PageTurn ? 1 : 0;
          UpdateHbrMode(s);
          Enable(page, IDC_JOB_FONT_SUBSTITUTION_BUTTON, true);
          Mark(page, s);
          return TRUE;
        case IDC_JOB_PRINT_MODE_HIGH_SPEED:
          pd.PrintModeKind = 1;
          pd.PrintMode = 1;
          UpdateHbrMode(s);
          // Font substitution is not offered in high-speed mode. RefreshJobOptionsPage applies the
          // same rule from PrintModeKind when the page comes forward.
          Enable(page, IDC_JOB_FONT_SUBSTITUTION_BUTTON, false);
          Mark(page, s);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}
