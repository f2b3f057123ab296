// The layout options and custom poster grid dialogs (see layout_options.h).
#include "ui/pages/layout_options.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/gdi/dc_draw.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/paint.h"
#include "platform/window/propsheet.h"
#include "platform/window/system.h"
#include "settings/number_text.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/group_defaults.h"
#include "ui/pages/job_options_page.h"
#include "ui/controls/layout_preview.h"
#include "ui/controls/saved_settings.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace {

// Buffers of this size plus a terminator hold both the kept texts and the texts read back from the
// edits. Since all of them are cut at the same length, comparing them with lstrcmpW stays
// reliable.
constexpr int kKeptTextChars = 20;
constexpr int kEditLimit = 10;
// Cancel puts back this many bytes from the start of the private DEVMODE, the layout words at
// kLayoutWordsOffset and the saved-settings entry. A field this dialog edits must lie in one of
// these three ranges to be restored by Cancel.
constexpr int kHeadBytes = 200;
constexpr size_t kLayoutWordsOffset = 670;  // ActiveBinding .. BookletMargin, six words
// Both limits are in 0.1 mm, the unit the DEVMODE stores: 300 is 30.0 mm and the overlap's 200 is
// 20.0 mm. The inch limits are derived from them where needed.
constexpr LONG kMaxMargin = 300;
constexpr LONG kMaxOverlap = 200;

// Pairs of control id and string id, ended by the id -1. The edge label and the booklet check box
// both load string 5309, and InitLayoutDialog blanks one of the two afterwards.
const ControlTextEntry kLayoutTexts[] = {
    {IDOK, 2210},  {IDCANCEL, 2211}, {IDC_DEFAULTS, 2207},    {IDC_LAYOUT_DEFAULT, 2208},     {IDC_HELP_BUTTON, 2209},     {IDC_LAYOUT_NUP_FRAME, 5300},   {IDC_LAYOUT_POSTER_FRAME, 5300},
    {IDC_TWO_SIDED_LABEL, 4222},   {IDC_SAVED_SETTINGS_GROUP, 9601},      {IDC_SAVED_SETTINGS_SAVE, 9602},   {IDC_SAVED_SETTINGS_DELETE, 9603},    {IDC_OUTPUT_LABEL, 5310},    {IDC_OUTPUT_BIN_LABEL, 5312},   {IDC_FINISHING_LABEL, 5311},
    {IDC_LAYOUT_MARGIN_GROUP, 5308},   {IDC_LAYOUT_MARGIN_LABEL, 2515},      {IDC_LAYOUT_TITLE_LABEL, 5316},   {IDC_LAYOUT_PAGES_LABEL, 5301},    {IDC_LAYOUT_BORDER_LABEL, 2312},    {IDC_LAYOUT_ORDER_LABEL, 5500},   {IDC_LAYOUT_PORTRAIT_ORDER_LABEL, 5501},
    {IDC_LAYOUT_LANDSCAPE_ORDER_LABEL, 5502},   {IDC_LAYOUT_BINDING_LABEL, 5309},      {IDC_BOOKLET_SIGNATURE_LABEL, 5303},   {IDC_BOOKLET_LABEL, 5302},   {IDC_BOOKLET_TWO_UP, 5314},    {IDC_BOOKLET_RIGHT_TO_LEFT, 5304},   {IDC_BOOKLET_BINDING, 5309},
    {IDC_BOOKLET_OPTION_1, 5306},  {IDC_BOOKLET_OPTION_10, 5305},     {IDC_BOOKLET_LABEL_3, 5313},  {IDC_POSTER_FRAME, 10500},   {IDC_POSTER_GRID_BUTTON, 10505},   {IDC_POSTER_MARKS, 10506},  {IDC_POSTER_MARK_COLOR, 10507},
    {IDC_POSTER_OVERLAP, 10508},  {-1, 0},
};

const ControlTextEntry kPosterGridTexts[] = {
    {IDC_POSTER_DIRECTION_GROUP, 10601}, {IDC_POSTER_AUTO_DIRECTION, 10607}, {IDC_POSTER_PORTRAIT, 10602}, {IDC_POSTER_LANDSCAPE, 10603}, {IDC_POSTER_GRID_GROUP, 10604}, {IDC_POSTER_COLUMNS_LABEL, 10605},
    {IDC_POSTER_ROWS_LABEL, 10606}, {IDC_HELP_BUTTON, 2209},   {IDCANCEL, 2211}, {IDOK, 2210}, {-1, 0},
};

// Pairs of control id and help topic in the layout WinHelp expects for HELP_WM_HELP and
// HELP_CONTEXTMENU. The closing 0, 0 pair ends the search and must stay last.
const DWORD kLayoutHelp[] = {
    IDC_DEFAULTS,  5027, IDC_LAYOUT_PREVIEW,  5028, IDC_HELP_BUTTON,  5047, IDC_LAYOUT_NUP_FRAME, 5024, IDC_LAYOUT_POSTER_FRAME, 5024, IDC_LAYOUT_MODE_LIST, 5024, IDC_TWO_SIDED_LABEL, 5025, IDC_TWO_SIDED_LIST, 5025, IDC_TWO_SIDED_PICTURE, 5025,
    IDC_SAVED_SETTINGS_GROUP, 5026, IDC_SAVED_SETTINGS_LIST, 5026, IDC_SAVED_SETTINGS_SAVE, 5026, IDC_SAVED_SETTINGS_DELETE, 5026, IDC_OUTPUT_LABEL,  5167, IDC_OUTPUT_BIN_LABEL, 5167, IDC_OUTPUT_BIN_LIST, 5167, IDC_FINISHING_LABEL, 5168, IDC_FINISHING_LIST, 5168,
    IDC_LAYOUT_MARGIN_GROUP, 5169, IDC_LAYOUT_MARGIN_LABEL, 5169, IDC_LAYOUT_MARGIN_252, 5169, IDC_LAYOUT_MARGIN_253, 5169, IDC_LAYOUT_TITLE_LABEL,  5080, IDC_LAYOUT_PAGES_LABEL, 5080, IDC_LAYOUT_PAGES_LIST, 5080, IDC_LAYOUT_BORDER_LABEL, 5080, IDC_LAYOUT_BORDER_LIST, 5080,
    IDC_LAYOUT_ORDER_LABEL, 5080, IDC_LAYOUT_PORTRAIT_ORDER_LABEL, 5080, IDC_LAYOUT_LANDSCAPE_ORDER_LABEL, 5080, IDC_LAYOUT_PORTRAIT_ORDER, 5080, IDC_LAYOUT_LANDSCAPE_ORDER,  5080, IDC_LAYOUT_BINDING_LABEL, 5081, IDC_LAYOUT_BINDING_LIST, 5081, IDC_LAYOUT_MARGIN_EDIT, 5081, IDC_LAYOUT_MARGIN_SPIN, 5081,
    IDC_LAYOUT_MARGIN_UNIT, 5081, IDC_BOOKLET_SIGNATURE_LABEL, 5100, IDC_BOOKLET_SIGNATURE_LIST, 5100, IDC_BOOKLET_SIGNATURE_UNIT, 5100, IDC_BOOKLET_LABEL, 5100, IDC_BOOKLET_LABEL_2, 5100, IDC_BOOKLET_TWO_UP, 5100, IDC_BOOKLET_RIGHT_TO_LEFT, 5100, IDC_BOOKLET_BINDING, 5100,
    IDC_POSTER_FRAME, 5120, IDC_POSTER_SIZE_LIST, 5120, IDC_POSTER_GRID_BUTTON, 5120, IDC_POSTER_MARKS, 5120, IDC_POSTER_MARK_COLOR,  5120, IDC_POSTER_OVERLAP, 5120, IDC_POSTER_OVERLAP_SPIN, 5120, IDC_POSTER_OVERLAP_UNIT, 5120, 0,   0,
};

const DWORD kPosterGridHelp[] = {
    IDC_POSTER_DIRECTION_GROUP, 5341, IDC_POSTER_AUTO_DIRECTION, 5341, IDC_POSTER_PORTRAIT, 5341, IDC_POSTER_LANDSCAPE, 5341, IDC_POSTER_GRID_GROUP, 5342, IDC_POSTER_COLUMNS_LABEL, 5342, IDC_POSTER_COLUMNS, 5342,
    IDC_POSTER_ROWS_LABEL, 5342, IDC_POSTER_ROWS, 5342, IDC_LAYOUT_PREVIEW,  5028, IDC_HELP_BUTTON,  5047, 0,   0,
};

// Indexed by NupIndex, which is also the item data of the pages list. The first number of an entry
// is the product of the other two, as in 6 = 3 x 2.
const NupGrid kNupGrids[7] = {{1, 1, 1}, {2, 2, 1}, {4, 2, 2}, {6, 3, 2}, {8, 4, 2}, {9, 3, 3}, {16, 4, 4}};

// Values of the four page orders by list position. A list position is turned into a value through
// whichever of these tables the list was last filled from, so table and list must stay in step.
const INT kOrderValues[4] = {1, 2, 4, 8};
// With two pages on a sheet the portrait list has two orders, and position 1 means value 4 rather
// than 2. The landscape list has the single value 2.
const INT kTwoUpPortraitValues[2] = {1, 4};
const INT kTwoUpLandscapeValues[1] = {2};
const INT kBorderValues[6] = {0, 1, 2, 3, 4, 5};

// The binding-edge table: rows 0, 6, 12, 18 side by side.
const INT kBindingLabels[24] = {0, 1, 2, 3, 4, 5, 0, 2, 3, 4, 1, 5, 0, 4, 1, 2, 3, 5, 0, 3, 4, 1, 2, 5};

// Process-wide state.
WCHAR g_marginTextSaved[kKeptTextChars + 1];
// The text last handled by OnLengthEdit for the overlap edit. A notification whose text equals it
// is ignored, which is how texts set by the dialog itself are told from the user's typing.
WCHAR g_overlapTextSaved[kKeptTextChars + 1];
// The texts shown for the stored lengths: OK keeps a stored length whose
// text the user left as shown (rounded through inches it would change).
WCHAR g_marginTextShown[kKeptTextChars + 1];
// Unlike the kept text, this one does not follow the typing. It changes when ShowLength runs, so
// at OK it still tells whether the field reads as it was first shown.
WCHAR g_overlapTextShown[kKeptTextChars + 1];
// The saved-settings index and name when the dialog opened.
BYTE g_savedEntrySnapshot[2 + 32 * sizeof(WCHAR)];
// One copy starting at the index covers both fields, 2 bytes of index and 64 of name, so the two
// must stay adjacent.
static_assert(kPrivSavedSettingName == kPrivSavedSettingIndex + 2, "the name follows the index");
// The tables behind the two order lists as last filled. FillNupOrderLists sets them,
// OnLayoutCommand uses them to translate a position, and ShowOrderLists compares the landscape one
// to see whether there is a choice at all.
const INT* g_portraitOrderValues = kOrderValues;
const INT* g_landscapeOrderValues = kOrderValues;
// ChooseColorW needs room for 16 custom colours and writes the user's changes back here. Being
// static, they survive from one opening of the colour dialog to the next within the process.
COLORREF g_customColors[16] = {
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(192, 192, 192), RGB(192, 192, 192),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(192, 192, 192), RGB(192, 192, 192),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(192, 192, 192), RGB(192, 192, 192),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(192, 192, 192), RGB(192, 192, 192),
};
// The poster grid as it was when the grid dialog opened, for its Cancel. Columns and rows are kept
// minus one so that they match the list positions: a grid of 3 columns is kept as 2.
struct PosterSnapshot {
  DWORD flags;
  LONG columns, rows;  // minus one
} g_posterSnapshot;

// Null until WM_INITDIALOG has stored the context, so the dialog procedures test the result before
// using it.
SheetContext* Sheet(HWND dialog) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(dialog, DWLP_USER)); }
HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
void ShowItem(HWND dialog, int id, bool on) { ShowWindow(Item(dialog, id), on ? SW_SHOW : SW_HIDE); }
void EnableItem(HWND dialog, int id, bool on) { EnableWindow(Item(dialog, id), on); }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
// Despite its name it sends a message to any control by id; ShowLength uses it for an edit's text
// limit too.
LRESULT Combo(HWND dialog, int id, UINT msg, WPARAM w = 0, LPARAM l = 0) {
  return SendDlgItemMessageW(dialog, id, msg, w, l);
}
INT Selection(HWND dialog, int id) { return static_cast<INT>(Combo(dialog, id, CB_GETCURSEL)); }
// The item data of the selected entry, or -1 when nothing is selected. Callers treat a negative
// result as no choice and leave the setting as it is.
LONG_PTR SelectedData(HWND dialog, int id) {
  INT at = Selection(dialog, id);
  return at < 0 ? -1 : static_cast<LONG_PTR>(Combo(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(at)));
}

// Gathers the context's handles for the list-filling helpers. The handles are borrowed from the
// context, and nothing here gives them a second owner.
SheetResources Resources(const SheetContext* s) {
  SheetResources r{};
  r.StringLib = s->StringLib;
  r.DialogLib = s->DialogLib;
  r.DialogFont = s->DialogFont;
  r.PrinterHandle = s->PrinterHandle;
  return r;
}

BYTE* PrivateBytes(SheetContext* s) { return reinterpret_cast<BYTE*>(s->PrivateDm); }
bool IsBooklet(const SheetContext* s) { return s->PrivateDm->LayoutMode == LAYOUT_MODE_BOOKLET; }

// For changes the preview picture must follow. The setting has to be stored in the DEVMODE before
// this call, because the preview is updated from the context at once.
void Mark(HWND dialog, SheetContext* s) {
  MarkSettingsModified(dialog, s);
  UpdateLayoutPreview(dialog, s);
  NotifySheetChanged(dialog);
}
// For changes that do not redraw the preview: the page border, the colour of the registration
// marks and the two plain booklet options.
void MarkOnly(HWND dialog, SheetContext* s) {
  MarkSettingsModified(dialog, s);
  NotifySheetChanged(dialog);
}

// The unit the margin and overlap edits are in, as their unit texts show it.
LPCWSTR LengthUnitText(const SheetContext* s) { return s->MeasureSystem == 1 ? u"inch" : u"mm"; }

// A length in 0.1 mm as the edit shows it: 0.01 inch with two fraction
// digits for the U.S. system, else millimetres with one.
void ShowLength(HWND dialog, SheetContext* s, int editId, int unitId, LONG tenthsMm) {
  // Lengths are stored in 0.1 mm. For inches, 300 becomes (300000 + 1270) / 2540 = 118, shown as
  // 1.18; the added 1270 is half the divisor and rounds to the nearest hundredth.
  if (tenthsMm < 0) tenthsMm = 0;
  WCHAR text[NUMBER_TEXT_CHARS];
  if (s->MeasureSystem == 1)
    FormatFixedPoint(text, static_cast<DWORD>((tenthsMm * 1000 + 1270) / 2540), 2);
  else
    FormatFixedPoint(text, static_cast<DWORD>(tenthsMm), 1);
  SetDlgItemTextW(dialog, unitId, LengthUnitText(s));
  // The text shown for the stored value is no edit of the user's: kept as
  // seen, its change notification leaves the value (and the saved-settings
  // entry) as they are rather than rounding the value through the unit.
  if (editId == IDC_LAYOUT_MARGIN_EDIT) {
    // The kept text must be set before the edit's text, because setting the text raises a
    // notification that OnLengthEdit compares with it.
    lstrcpynW(g_marginTextSaved, text, kKeptTextChars + 1);
    lstrcpynW(g_marginTextShown, text, kKeptTextChars + 1);
  }
  if (editId == IDC_POSTER_OVERLAP_EDIT) {
    lstrcpynW(g_overlapTextSaved, text, kKeptTextChars + 1);
    lstrcpynW(g_overlapTextShown, text, kKeptTextChars + 1);
  }
  SetDlgItemTextW(dialog, editId, text);
  // The limit applies to what the user types; it does not shorten text set by the program.
  Combo(dialog, editId, EM_LIMITTEXT, kEditLimit);
}

// The edit's text as a number in the sheet's unit (0 when it is no number).
INT ParseLength(HWND dialog, SheetContext* s, int editId, DWORD* value) {
  WCHAR text[kKeptTextChars + 1] = {};
  GetDlgItemTextW(dialog, editId, text, kKeptTextChars + 1);
  // The result is a status, with 0 meaning the text was a number. MeasureSystem + 1 is the number
  // of fraction digits, one for millimetres and two for inches, which relies on MeasureSystem
  // being 0 or 1.
  return ParseScaledDecimal(text, s->MeasureSystem + 1, value);
}

// Fills the list with five entries whose wording depends on the two-up flag, so it has to run
// again whenever that flag changes. The stored signature itself is not altered here.
void FillSignatureList(HWND dialog, SheetContext* s) {
  SheetResources r = Resources(s);
  const PrivateDevMode& pd = *s->PrivateDm;
  const LONG signature = pd.BookletSignature;
  // Stored signatures 1 to 4 select the entry of the same value. Anything else, including the -1
  // that OnLayoutCommand stores for entry 0, selects entry 0.
  const WORD wanted = static_cast<WORD>(signature >= 1 && signature <= 4 ? signature : 0);
  INT at = FillComboFromStringRange(dialog, &r, IDC_BOOKLET_SIGNATURE_LIST, 5,
                                    (pd.LayoutFlags & BOOKLET_TWO_UP) ? 4905 : 4900, wanted);
  Combo(dialog, IDC_BOOKLET_SIGNATURE_LIST, CB_SETCURSEL, static_cast<WPARAM>(at));
}

void FillBorderList(HWND dialog, SheetContext* s) {
  FillComboFromStringIds(dialog, IDC_LAYOUT_BORDER_LIST, 1100, 1105, kBorderValues, s->PrivateDm->PageBorder,
                         s->StringLib);
}

// The lists are filled before they are shown because ShowOrderLists decides from the table set by
// the fill whether the landscape list offers a choice. With one page per sheet the fill is skipped
// and the lists are hidden.
void ShowPageOrderControls(HWND dialog, SheetContext* s, bool nupChosen) {
  EnableBorderList(dialog, s, nupChosen);
  if (nupChosen) FillNupOrderLists(dialog, s);
  ShowOrderLists(dialog, s, nupChosen);
}

// Spin arithmetic of the two length edits: one step of 0.1 mm or 0.01 inch,
// wrapping at the limits.
void Spin(HWND dialog, SheetContext* s, WPARAM wParam, LPARAM lParam) {
  // Ties a spin control to the edit it drives and to the upper limit in 0.1 mm.
  struct Row {
    int upDown, edit;
    LONG maximum;
  };
  static const Row kRows[] = {{IDC_LAYOUT_MARGIN_SPIN, IDC_LAYOUT_MARGIN_EDIT, kMaxMargin},
                              {IDC_POSTER_OVERLAP_SPIN, IDC_POSTER_OVERLAP_EDIT, kMaxOverlap}};
  // The pointer stays valid after the loop because the rows are static and the loop takes them by
  // reference. Testing that the control exists keeps a null lParam from matching a missing spin
  // control.
  const Row* row = nullptr;
  for (const Row& r : kRows)
    if (Item(dialog, r.upDown) && reinterpret_cast<HWND>(lParam) == Item(dialog, r.upDown)) row = &r;
  if (!row) return;
  LONG minimum = 0, maximum = row->maximum;
  // The limits are converted to hundredths of an inch with rounding: 300 gives (30000 + 127) / 254
  // = 118 and 200 gives 79. The value read below is already in the same unit.
  if (s->MeasureSystem == 1) {
    minimum = (minimum * 100 + 127) / 254;
    maximum = (maximum * 100 + 127) / 254;
  }
  DWORD value = 0;
  ParseLength(dialog, s, row->edit, &value);
  // Caps the unsigned number before it becomes signed, so a huge typed number cannot turn negative
  // and pass as below the range.
  LONG v = value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(value);
  WORD code = LOWORD(wParam);
  // A position message is reduced to a direction: position 0 counts as one step up, any other
  // position as one step down.
  if (code == SB_THUMBPOSITION) code = HIWORD(wParam) == 0 ? SB_LINEUP : SB_LINEDOWN;
  // Stepping up from the maximum, or from a larger typed number, goes to the minimum. In
  // millimetres the margin goes from 299 to 300 and then to 0, and a step down from 0 gives 300.
  if (code == SB_LINEUP || code == SB_PAGEUP)
    v = v < maximum ? v + 1 : minimum;
  else if (code == SB_LINEDOWN || code == SB_PAGEDOWN)
    v = v > minimum ? v - 1 : maximum;
  else
    return;
  WCHAR text[NUMBER_TEXT_CHARS];
  FormatFixedPoint(text, static_cast<DWORD>(v), s->MeasureSystem == 1 ? 2 : 1);
  // The DEVMODE is not written here. Setting the text raises the edit's notification, and
  // OnLengthEdit then stores the value and updates the preview just as for typed text.
  SetDlgItemTextW(dialog, row->edit, text);
}

void SetSpinRanges(HWND dialog) {
  for (int id : {IDC_LAYOUT_MARGIN_SPIN, IDC_POSTER_OVERLAP_SPIN}) {
    SetSpinRange(Item(dialog, id));
  }
}

// The booklet of a queue that prints directly, takes RAW data only or (on
// the East Asian code pages) lies on a server cannot be printed: such a
// printer gets pages per sheet.
void GuardBooklet(SheetContext* s) {
  // The information block belongs to this function and is released with GlobalFree once the flags
  // are read. When the printer cannot be read, the layout mode stays as it is.
  PRINTER_INFO_2W* info = GetPrinterInfo2(s->PrinterHandle);
  if (!info) return;
  bool refused = (info->Attributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY)) != 0;
  const UINT cp = GetACP();
  // Under these four code pages a queue also counts as lying on a server when it has a server name
  // or when its port name begins with two backslashes.
  if (cp == 932 || cp == 936 || cp == 949 || cp == 950) {
    if (info->pServerName && info->pServerName[0]) refused = true;
    if (info->pPortName && info->pPortName[0] == u'\\' && info->pPortName[1] == u'\\') refused = true;
  }
  GlobalFree(info);
  // The mode is changed in the DEVMODE itself, so RefreshLayoutOptions calls this before it picks
  // the caption and the groups, which would otherwise still show the booklet.
  if (refused && s->PrivateDm->LayoutMode == LAYOUT_MODE_BOOKLET) s->PrivateDm->LayoutMode = LAYOUT_MODE_NORMAL;
}

// The wParam of WM_CONTEXTMENU is the window that was clicked; the dialog stands in when there is
// none.
void ShowContextHelp(HWND dialog, WPARAM wParam, const DWORD* table) {
  HWND target = reinterpret_cast<HWND>(wParam);
  WinHelpW(target ? target : dialog, GetHelpFilePath(), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(table));
}

// Prepares the dialog once: font, fixed texts, controls from the DEVMODE, then the snapshots for
// Cancel. The caller must have checked DevMode and PrivateDm, since the refresh reads both.
void InitLayoutDialog(HWND dialog, SheetContext* s) {
  HWND owner = GetParent(dialog);
  if (owner) {
    // The owner's font replaces the one in the context, so the poster grid dialog opened later
    // takes the same font from there.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(owner, WM_GETFONT, 0, 0));
    if (font) s->DialogFont = font;
  }
  SetDialogFont(dialog, s->DialogFont);
  SetDlgItemTextsFromTable(dialog, kLayoutTexts, s->StringLib);
  // One label names the binding margin: the check box of a booklet or the
  // label of the edge list of the other layouts.
  SetDlgItemTextW(dialog, IsBooklet(s) ? 729 : IDC_BOOKLET_BINDING, u"");
  RefreshLayoutOptions(dialog, s);
  // The snapshots are taken after the refresh, so Cancel returns to the state the refresh left. A
  // booklet that GuardBooklet turned into pages per sheet therefore stays changed after Cancel.
  std::memcpy(s->PrivateHeadSnapshot, PrivateBytes(s), kHeadBytes);
  std::memcpy(s->LayoutSnapshot, PrivateBytes(s) + kLayoutWordsOffset, sizeof s->LayoutSnapshot);
  std::memcpy(g_savedEntrySnapshot, PrivateBytes(s) + kPrivSavedSettingIndex, sizeof g_savedEntrySnapshot);
  RemoveHelpButton(dialog);
}

// Stores the chosen index together with the three fields derived from it. Index 3, for example,
// gives 6 pages in 3 columns and 2 rows.
void OnPagesPerSheet(HWND dialog, SheetContext* s) {
  const LONG_PTR data = SelectedData(dialog, IDC_LAYOUT_PAGES_LIST);
  // Also keeps the index within the seven grids; -1 means that nothing is selected.
  if (data < 0 || data > 6) return;
  PrivateDevMode& pd = *s->PrivateDm;
  pd.NupIndex = static_cast<LONG>(data);
  const NupGrid grid = NupGridOf(pd.NupIndex);
  pd.PagesPerSheet = grid.pages;
  pd.NupColumns = grid.columns;
  pd.NupRows = grid.rows;
  // Both refills need the new grid in place: the order lists look at PagesPerSheet, and the
  // wording of the edges depends on whether columns equal rows.
  ShowPageOrderControls(dialog, s, pd.NupIndex != 0);
  Combo(dialog, IDC_LAYOUT_BINDING_LIST, CB_SETCURSEL, static_cast<WPARAM>(FillLayoutBindingList(dialog, s)));
  Mark(dialog, s);
}

// Writes the edge to the pages-per-sheet setting first and then copies it to BandArea, the value
// in effect. The booklet's own setting, BandAreaBooklet, is left alone.
void OnBindingEdge(HWND dialog, SheetContext* s) {
  const LONG_PTR item = SelectedData(dialog, IDC_LAYOUT_BINDING_LIST);
  if (item < 0) return;
  PrivateDevMode& pd = *s->PrivateDm;
  // Entry 0 clears the on flag and keeps the edge bits, and entry 5 sets the flag and keeps them.
  // Entries 1 to 4 replace the whole value with the edge and the flag.
  if (item == 0)
    pd.BandAreaNup = static_cast<SHORT>(pd.BandAreaNup & ~BINDING_MARGIN_ON);
  else if (item == 5)
    pd.BandAreaNup = static_cast<SHORT>(pd.BandAreaNup | BINDING_MARGIN_ON);
  else
    pd.BandAreaNup = static_cast<SHORT>(item | BINDING_MARGIN_ON);
  EnableMarginControls(dialog, s, item != 0);
  pd.BandArea = pd.BandAreaNup;
  Mark(dialog, s);
}

// Edits 750 and 766 while the user types: the value follows the text,
// limited to its range.
void OnLengthEdit(HWND dialog, SheetContext* s, int id, WORD code) {
  HWND edit = Item(dialog, id);
  // Detaches the input method from the edit, so digits arrive as plain characters instead of
  // passing through a composition window.
  if (edit) ImmAssociateContext(edit, nullptr);
  const bool margin = id == IDC_LAYOUT_MARGIN_EDIT;
  // The two edits share this code and differ in the kept text, the limit and the fields written.
  LPWSTR kept = margin ? g_marginTextSaved : g_overlapTextSaved;
  WCHAR text[kKeptTextChars + 1] = {};
  GetDlgItemTextW(dialog, id, text, kKeptTextChars + 1);
  // On gaining focus the present text becomes the reference, so leaving the field without a change
  // does nothing.
  if (code == EN_SETFOCUS) {
    lstrcpynW(kept, text, kKeptTextChars + 1);
    return;
  }
  if (code != EN_KILLFOCUS && code != EN_UPDATE) return;
  // Covers both a repeated notification for the same text and the text ShowLength has just set.
  // Without it, merely showing a value would mark the settings as modified.
  if (lstrcmpW(text, kept) == 0) return;
  lstrcpynW(kept, text, kKeptTextChars + 1);
  DWORD parsed = 0;
  const bool valid = ParseScaledDecimal(text, s->MeasureSystem + 1, &parsed) == 0;
  LONG v = parsed > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(parsed);
  // Converts hundredths of an inch to 0.1 mm with rounding: 118 gives (299720 + 500) / 1000 = 300.
  // The product is formed in 64 bits, as a long number would overflow a LONG.
  if (s->MeasureSystem == 1 && valid) v = static_cast<LONG>((static_cast<LONGLONG>(v) * 2540 + 500) / 1000);
  PrivateDevMode& pd = *s->PrivateDm;
  const LONG current = margin ? pd.BandWidth : pd.OverlapWidth;
  // Compared before the value is limited, so typing a number above the range counts as a change
  // even when the stored value already equals the limit.
  if (v != current) MarkSettingsModified(dialog, s);
  if (HWND owner = GetParent(dialog)) SendMessageW(owner, PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
  const LONG limit = margin ? kMaxMargin : kMaxOverlap;
  // The stored value is limited silently and the text is left as typed. The user is told about a
  // number out of range at OK, where OnOk reads the text again.
  if (v < 0) v = 0;
  if (v > limit) v = limit;
  if (margin) {
    // The cast cannot lose anything, as the value has just been limited to 300. The margin goes to
    // the value in effect and to the field of the current layout, so each layout remembers its
    // own.
    pd.BandWidth = static_cast<SHORT>(v);
    if (IsBooklet(s))
      pd.BandWidthBooklet = pd.BandWidth;
    else
      pd.BandWidthNup = pd.BandWidth;
  } else {
    pd.OverlapWidth = v;
  }
  UpdateLayoutPreview(dialog, s);
}

// A length edit's text at OK in 0.1 mm; FALSE when it is no number. A text
// left as shown gives the stored length itself.
bool ReadLengthAtOk(HWND dialog, SheetContext* s, int id, LONG* out) {
  WCHAR text[kKeptTextChars + 1] = {};
  GetDlgItemTextW(dialog, id, text, kKeptTextChars + 1);
  const bool margin = id == IDC_LAYOUT_MARGIN_EDIT;
  // An empty text never counts as unchanged, even if no text was ever shown; it goes on to the
  // parser like any other input.
  if (text[0] && lstrcmpW(text, margin ? g_marginTextShown : g_overlapTextShown) == 0) {
    const PrivateDevMode& pd = *s->PrivateDm;
    *out = margin ? (IsBooklet(s) ? pd.BandWidthBooklet : pd.BandWidthNup) : pd.OverlapWidth;
    return true;
  }
  DWORD parsed = 0;
  if (ParseLength(dialog, s, id, &parsed) != 0) {
    *out = 0;
    return false;
  }
  LONGLONG v = parsed;
  if (s->MeasureSystem == 1) v = v * 254 / 100;
  *out = v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(v);
  return true;
}

// Checks both lengths before storing either, so a refused value leaves the dialog open with
// neither written here. Both edits are read in all three layouts, even when their group is hidden.
BOOL OnOk(HWND dialog, SheetContext* s) {
  LONG margin = 0, overlap = 0;
  const bool marginValid = ReadLengthAtOk(dialog, s, IDC_LAYOUT_MARGIN_EDIT, &margin);
  const bool overlapValid = ReadLengthAtOk(dialog, s, IDC_POSTER_OVERLAP_EDIT, &overlap);
  // A text that is no number (a sign, a letter, a second point) is refused
  // like a number out of range, rather than stored as 0, each with the
  // warning of its own field.
  if (!marginValid || margin < 0 || margin > kMaxMargin) {
    ShowLengthRangeError(dialog, s, IDS_MARGIN_FIELD, kMaxMargin);
    // The focus is set after the warning has been shown, so the user returns to the field that was
    // refused.
    SetFocus(Item(dialog, IDC_LAYOUT_MARGIN_EDIT));
    return FALSE;
  }
  if (!overlapValid || overlap < 0 || overlap > kMaxOverlap) {
    ShowLengthRangeError(dialog, s, IDS_OVERLAP_FIELD, kMaxOverlap);
    SetFocus(Item(dialog, IDC_POSTER_OVERLAP_EDIT));
    return FALSE;
  }
  PrivateDevMode& pd = *s->PrivateDm;
  // The margin is stored for the layout in use; a poster counts with pages per sheet here. The
  // check above keeps the value within a SHORT.
  if (IsBooklet(s))
    pd.BandWidthBooklet = static_cast<SHORT>(margin);
  else
    pd.BandWidthNup = static_cast<SHORT>(margin);
  pd.OverlapWidth = overlap;
  EndDialog(dialog, IDOK);
  return TRUE;
}

// The dialog edits the working DEVMODE directly while it is open, so Cancel has to write the three
// snapshots back. The controls need no refresh because the dialog closes.
void OnCancel(HWND dialog, SheetContext* s) {
  std::memcpy(PrivateBytes(s), s->PrivateHeadSnapshot, kHeadBytes);
  std::memcpy(PrivateBytes(s) + kLayoutWordsOffset, s->LayoutSnapshot, sizeof s->LayoutSnapshot);
  // The saved-settings entry in effect is again the one before.
  std::memcpy(PrivateBytes(s) + kPrivSavedSettingIndex, g_savedEntrySnapshot, sizeof g_savedEntrySnapshot);
  EndDialog(dialog, IDCANCEL);
}

void OnMarkColor(HWND dialog, SheetContext* s) {
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = dialog;
  // The dialog's instance member is declared as a window handle, hence the cast. With the flags
  // used here no template is loaded from it.
  cc.hInstance = reinterpret_cast<HWND>(s->ModuleInstance);
  cc.rgbResult = static_cast<COLORREF>(s->PrivateDm->RegistMarkColor);
  cc.lpCustColors = g_customColors;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  // The user's cancelling and a failure look the same here, and both leave the colour unchanged
  // and the settings unmarked.
  if (ChooseColorW(&cc) != 1) return;
  s->PrivateDm->RegistMarkColor = static_cast<LONG>(cc.rgbResult);
  MarkOnly(dialog, s);
}

// Handles the dialog's commands. Most settings are written straight to the DEVMODE and then
// announced through Mark or MarkOnly; OK has only the two lengths left to check and store.
BOOL OnLayoutCommand(HWND dialog, SheetContext* s, WORD id, WORD code) {
  PrivateDevMode& pd = *s->PrivateDm;
  const bool list = id == IDC_LAYOUT_PAGES_LIST || id == IDC_LAYOUT_BORDER_LIST || id == IDC_LAYOUT_PORTRAIT_ORDER ||
                    id == IDC_LAYOUT_LANDSCAPE_ORDER || id == IDC_LAYOUT_BINDING_LIST ||
                    id == IDC_BOOKLET_SIGNATURE_LIST || id == IDC_POSTER_SIZE_LIST;
  // The lists also notify about opening, closing and focus. Letting those through would mark the
  // settings as modified although no entry was chosen.
  if (list && code != CBN_SELCHANGE) return FALSE;
  switch (id) {
    case IDOK: return OnOk(dialog, s);
    case IDCANCEL: OnCancel(dialog, s); return TRUE;
    case IDC_HELP_BUTTON:
      WinHelpW(dialog, GetHelpFilePath(), HELP_CONTEXT,
               pd.LayoutMode == LAYOUT_MODE_BOOKLET  ? 5100
               : pd.LayoutMode == LAYOUT_MODE_POSTER ? 5120
                                                     : 5080);
      return FALSE;
    case IDC_LAYOUT_DEFAULT:
      RestoreAllDefaults(s);
      // The refresh brings all controls and the preview in line with the restored defaults, so no
      // separate preview update is needed.
      RefreshLayoutOptions(dialog, s);
      NotifySheetChanged(dialog);
      return FALSE;
    case IDC_LAYOUT_PAGES_LIST: OnPagesPerSheet(dialog, s); return FALSE;
    case IDC_LAYOUT_BORDER_LIST: {
      const INT at = Selection(dialog, IDC_LAYOUT_BORDER_LIST);
      if (at >= 0) pd.PageBorder = at;
      MarkOnly(dialog, s);
      return FALSE;
    }
    case IDC_LAYOUT_PORTRAIT_ORDER:
    case IDC_LAYOUT_LANDSCAPE_ORDER: {
      const INT at = Selection(dialog, id);
      const bool portrait = id == IDC_LAYOUT_PORTRAIT_ORDER;
      // The number of valid positions follows the table in use, two or four for portrait and one
      // or four for landscape, so the position cannot run past the table.
      const INT count = portrait ? (g_portraitOrderValues == kTwoUpPortraitValues ? 2 : 4)
                                 : (g_landscapeOrderValues == kTwoUpLandscapeValues ? 1 : 4);
      if (at < 0 || at >= count) return FALSE;
      // One DWORD holds both orders: the portrait code in the low bits and the landscape code
      // shifted above it. Each branch clears and sets its own part and leaves the other order as
      // it was.
      if (portrait)
        pd.NupOrder = (pd.NupOrder & ~NUP_ORDER_PORTRAIT_CODE) |
                      static_cast<DWORD>(g_portraitOrderValues[at] & NUP_ORDER_PORTRAIT_CODE);
      else
        pd.NupOrder =
            (pd.NupOrder & ~NUP_ORDER_LANDSCAPE_CODE) |
            (static_cast<DWORD>(g_landscapeOrderValues[at] & NUP_ORDER_PORTRAIT_CODE) << NUP_ORDER_LANDSCAPE_SHIFT);
      Mark(dialog, s);
      return FALSE;
    }
    case IDC_LAYOUT_BINDING_LIST: OnBindingEdge(dialog, s); return FALSE;
    case IDC_BOOKLET_BINDING: {
      const bool on = IsDlgButtonChecked(dialog, IDC_BOOKLET_BINDING) == BST_CHECKED;
      // The booklet stores just whether the margin is on, with no edge bits, and then copies it to
      // BandArea as the value in effect.
      pd.BandAreaBooklet = static_cast<SHORT>(on ? BINDING_MARGIN_ON : 0);
      EnableMarginControls(dialog, s, on);
      pd.BandArea = pd.BandAreaBooklet;
      Mark(dialog, s);
      return FALSE;
    }
    case IDC_BOOKLET_SIGNATURE_LIST: {
      const LONG_PTR data = SelectedData(dialog, IDC_BOOKLET_SIGNATURE_LIST);
      if (data < 0) return FALSE;
      // Entry 0 is stored as -1 and entries 1 to 4 as themselves; FillSignatureList maps -1 back
      // to entry 0.
      pd.BookletSignature = data == 0 ? -1 : static_cast<LONG>(data);
      Mark(dialog, s);
      return FALSE;
    }
    case IDC_BOOKLET_TWO_UP:
      // The stored flag is flipped and the box is then set from it, so the box shows the flag
      // whatever state the click left it in. The other check boxes on flags work the same way.
      pd.LayoutFlags ^= BOOKLET_TWO_UP;
      Check(dialog, IDC_BOOKLET_TWO_UP, (pd.LayoutFlags & BOOKLET_TWO_UP) != 0);
      // The five entries have different wording with and without two-up, so the list is rebuilt
      // from the new flag.
      FillSignatureList(dialog, s);
      Mark(dialog, s);
      return FALSE;
    case IDC_BOOKLET_RIGHT_TO_LEFT:
      pd.LayoutFlags ^= BOOKLET_RIGHT_TO_LEFT;
      Check(dialog, IDC_BOOKLET_RIGHT_TO_LEFT, (pd.LayoutFlags & BOOKLET_RIGHT_TO_LEFT) != 0);
      Mark(dialog, s);
      return FALSE;
    case IDC_BOOKLET_OPTION_1:
    case IDC_BOOKLET_OPTION_10: {
      const DWORD bit = id == IDC_BOOKLET_OPTION_1 ? 0x1 : 0x10;
      pd.LayoutFlags ^= bit;
      Check(dialog, id, (pd.LayoutFlags & bit) != 0);
      MarkOnly(dialog, s);
      return FALSE;
    }
    case IDC_POSTER_SIZE_LIST: {
      const LONG_PTR data = SelectedData(dialog, IDC_POSTER_SIZE_LIST);
      if (data < 0 || data > 3) return FALSE;
      pd.PosterSize = static_cast<LONG>(data);
      // The tile count is derived from the size and has to change with it. The grid button is
      // enabled for size 3 alone, the one without a fixed count.
      pd.PosterTiles = PosterTilesOf(pd.PosterSize);
      EnableItem(dialog, IDC_POSTER_GRID_BUTTON, data == 3);
      Mark(dialog, s);
      return FALSE;
    }
    case IDC_POSTER_GRID_BUTTON:
      // The grid dialog edits the same DEVMODE and updates the preview as it goes. After Cancel it
      // has put the old grid back, so the preview is redrawn here without marking a change.
      if (ResourceDialogBox(s->DialogLib, IDD_POSTER_GRID, dialog, PosterGridDlgProc, reinterpret_cast<LPARAM>(s)) ==
          IDOK)
        Mark(dialog, s);
      else
        UpdateLayoutPreview(dialog, s);
      return FALSE;
    case IDC_POSTER_MARKS:
      pd.PosterFlags ^= POSTER_REGIST_MARKS;
      Check(dialog, IDC_POSTER_MARKS, (pd.PosterFlags & POSTER_REGIST_MARKS) != 0);
      // The colour can be chosen only while the marks are printed; the stored colour is kept while
      // they are off.
      EnableItem(dialog, IDC_POSTER_MARK_COLOR, (pd.PosterFlags & POSTER_REGIST_MARKS) != 0);
      Mark(dialog, s);
      return FALSE;
    case IDC_POSTER_MARK_COLOR: OnMarkColor(dialog, s); return FALSE;
    case IDC_POSTER_OVERLAP:
      pd.PosterFlags ^= POSTER_OVERLAP;
      Check(dialog, IDC_POSTER_OVERLAP, (pd.PosterFlags & POSTER_OVERLAP) != 0);
      EnableOverlapControls(dialog, s, (pd.PosterFlags & POSTER_OVERLAP) != 0);
      Mark(dialog, s);
      return FALSE;
    case IDC_LAYOUT_MARGIN_EDIT:
    case IDC_POSTER_OVERLAP_EDIT: OnLengthEdit(dialog, s, id, code); return FALSE;
    case IDC_LAYOUT_EXTRA_OPTION:
      pd.LayoutExtraOption = static_cast<SHORT>(pd.LayoutExtraOption == 0 ? 1 : 0);
      Check(dialog, IDC_LAYOUT_EXTRA_OPTION, pd.LayoutExtraOption != 0);
      NotifySheetChanged(dialog);
      return FALSE;
    default: return FALSE;
  }
}

// Colours of an owner-drawn item: fills the rectangle with the background
// and answers the foreground.
COLORREF PrepareItem(const DRAWITEMSTRUCT* item, COLORREF* background) {
  // A selected item takes the highlight colours even if it is also disabled. The background is
  // handed back for the caller to paint.
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  *background = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  if (selected) return GetSysColor(COLOR_HIGHLIGHTTEXT);
  if (item->itemState & ODS_DISABLED) return GetSysColor(COLOR_GRAYTEXT);
  return GetSysColor(COLOR_WINDOWTEXT);
}

// An item number of -1 means the list is empty or has no selection, so there is no item data to
// draw from.
bool ShouldDraw(const DRAWITEMSTRUCT* item) {
  return (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS)) != 0 && item->itemID != static_cast<UINT>(-1);
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// LineTo leaves out the end pixel, so (x2, y2) itself is not drawn.
void Line(HDC dc, LONG x1, LONG y1, LONG x2, LONG y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

// Draws an arrowhead as a filled triangle with the pen and brush selected at the moment; the
// callers pass the tip as the third point.
void Head(HDC dc, POINT a, POINT b, POINT c) {
  POINT p[3] = {a, b, c};
  Polygon(dc, p, 3);
}

}  // namespace

// An index outside 0 to 6 gives the single-page grid, so a stored value out of range never reads
// past the table.
NupGrid NupGridOf(LONG nupIndex) { return nupIndex >= 0 && nupIndex <= 6 ? kNupGrids[nupIndex] : kNupGrids[0]; }

// The number of sheets of a poster size. Size 3 has no fixed number and gives -1, and values
// outside 1 to 3 count as the smallest poster with 2.
LONG PosterTilesOf(LONG posterSize) {
  switch (posterSize) {
    case 1: return 4;
    case 2: return 9;
    case 3: return -1;
    default: return 2;
  }
}

void EnableBorderList(HWND dialog, SheetContext*, BOOL on) {
  EnableItem(dialog, IDC_LAYOUT_BORDER_LABEL, on);
  EnableItem(dialog, IDC_LAYOUT_BORDER_LIST, on);
}

// Needs FillNupOrderLists to have run for the current page count, since it reads the landscape
// table that function sets.
void ShowOrderLists(HWND dialog, SheetContext*, BOOL on) {
  for (int id : {IDC_LAYOUT_ORDER_LABEL, IDC_LAYOUT_PORTRAIT_ORDER_LABEL, IDC_LAYOUT_LANDSCAPE_ORDER_LABEL, IDC_LAYOUT_PORTRAIT_ORDER, IDC_LAYOUT_LANDSCAPE_ORDER}) ShowItem(dialog, id, on);
  for (int id : {IDC_LAYOUT_ORDER_LABEL, IDC_LAYOUT_PORTRAIT_ORDER_LABEL, IDC_LAYOUT_PORTRAIT_ORDER}) EnableItem(dialog, id, on);
  // With two pages per sheet there is one landscape order, so the list is shown for information
  // and disabled.
  const bool single = g_landscapeOrderValues == kTwoUpLandscapeValues;
  for (int id : {IDC_LAYOUT_LANDSCAPE_ORDER_LABEL, IDC_LAYOUT_LANDSCAPE_ORDER}) EnableItem(dialog, id, on && !single);
}

void EnableMarginControls(HWND dialog, SheetContext*, BOOL on) {
  for (int id : {IDC_LAYOUT_MARGIN_EDIT, IDC_LAYOUT_MARGIN_SPIN, IDC_LAYOUT_MARGIN_UNIT}) EnableItem(dialog, id, on);
}

void EnableOverlapControls(HWND dialog, SheetContext*, BOOL on) {
  for (int id : {IDC_POSTER_OVERLAP_EDIT, IDC_POSTER_OVERLAP_SPIN, IDC_POSTER_OVERLAP_UNIT}) EnableItem(dialog, id, on);
}

void ShowNupGroup(HWND dialog, SheetContext* s, BOOL on) {
  for (int id : {IDC_LAYOUT_PAGES_FRAME, IDC_LAYOUT_PAGES_LABEL, IDC_LAYOUT_PAGES_LIST, IDC_LAYOUT_BORDER_LABEL, IDC_LAYOUT_BORDER_LIST, IDC_LAYOUT_BINDING_LABEL, IDC_LAYOUT_BINDING_LIST}) ShowItem(dialog, id, on);
  // The border controls are missing from this list because they also need more than one page per
  // sheet; ShowPageOrderControls enables them.
  for (int id : {IDC_LAYOUT_PAGES_FRAME, IDC_LAYOUT_PAGES_LABEL, IDC_LAYOUT_PAGES_LIST, IDC_LAYOUT_BINDING_LABEL, IDC_LAYOUT_BINDING_LIST}) EnableItem(dialog, id, on);
  if (!on) {
    EnableBorderList(dialog, s, FALSE);
    // The lists are filled even while hidden, so they and their tables match the stored order when
    // the group is shown again.
    FillNupOrderLists(dialog, s);
    ShowOrderLists(dialog, s, FALSE);
    return;
  }
  ShowPageOrderControls(dialog, s, s->PrivateDm->NupIndex != 0);
}

void ShowBookletGroup(HWND dialog, SheetContext*, BOOL on) {
  for (int id : {IDC_BOOKLET_FRAME, IDC_BOOKLET_SIGNATURE_LABEL, IDC_BOOKLET_SIGNATURE_LIST, IDC_BOOKLET_SIGNATURE_UNIT, IDC_BOOKLET_TWO_UP, IDC_BOOKLET_RIGHT_TO_LEFT, IDC_BOOKLET_BINDING, IDC_BOOKLET_LABEL, IDC_BOOKLET_LABEL_2, IDC_BOOKLET_OPTION_1, IDC_BOOKLET_OPTION_10}) {
    ShowItem(dialog, id, on);
    EnableItem(dialog, id, on);
  }
}

void ShowPosterGroup(HWND dialog, SheetContext* s, BOOL on) {
  for (int id : {IDC_POSTER_FRAME, IDC_POSTER_SIZE_LIST, IDC_POSTER_GRID_BUTTON, IDC_POSTER_MARKS, IDC_POSTER_MARK_COLOR, IDC_POSTER_OVERLAP, IDC_POSTER_OVERLAP_EDIT, IDC_POSTER_OVERLAP_SPIN, IDC_POSTER_OVERLAP_UNIT}) ShowItem(dialog, id, on);
  // Just the independent controls follow the group directly. The grid button, the mark colour and
  // the overlap fields also depend on a choice inside the group and are handled below.
  for (int id : {IDC_POSTER_FRAME, IDC_POSTER_SIZE_LIST, IDC_POSTER_MARKS, IDC_POSTER_OVERLAP}) EnableItem(dialog, id, on);
  const PrivateDevMode& pd = *s->PrivateDm;
  EnableItem(dialog, IDC_POSTER_GRID_BUTTON, on && Selection(dialog, IDC_POSTER_SIZE_LIST) == 3);
  EnableItem(dialog, IDC_POSTER_MARK_COLOR, on && (pd.PosterFlags & POSTER_REGIST_MARKS) != 0);
  EnableOverlapControls(dialog, s, on && (pd.PosterFlags & POSTER_OVERLAP) != 0);
}

// Sets visibility only. Whether the margin can be edited depends on the binding choice and is set
// by EnableMarginControls.
void ShowMarginGroup(HWND dialog, SheetContext*, BOOL on) {
  for (int id : {IDC_LAYOUT_MARGIN_GROUP, IDC_LAYOUT_MARGIN_LABEL, IDC_LAYOUT_MARGIN_252, IDC_LAYOUT_MARGIN_253, IDC_LAYOUT_MARGIN_EDIT, IDC_LAYOUT_MARGIN_SPIN, IDC_LAYOUT_MARGIN_UNIT}) ShowItem(dialog, id, on);
}

// Shows one of the three layout groups and hides the other two. A mode other than 1 or 2 counts as
// pages per sheet, and the binding margin is shared by that layout and the booklet.
void ShowLayoutGroups(HWND dialog, SheetContext* s) {
  const LONG mode = s->PrivateDm->LayoutMode;
  const bool booklet = mode == 1, poster = mode == 2;
  ShowItem(dialog, IDC_LAYOUT_NUP_FRAME, !poster);
  ShowItem(dialog, IDC_LAYOUT_POSTER_FRAME, poster);
  ShowNupGroup(dialog, s, !booklet && !poster);
  ShowBookletGroup(dialog, s, booklet);
  ShowPosterGroup(dialog, s, poster);
  ShowMarginGroup(dialog, s, !poster);
}

void FillNupOrderLists(HWND dialog, SheetContext* s) {
  const PrivateDevMode& pd = *s->PrivateDm;
  // Two pages per sheet reduce the four portrait orders to two: the first two orders select the
  // first entry, the others the second. The stored order is not rewritten, so it reappears in full
  // with a larger grid.
  if (pd.PagesPerSheet == 2) {
    FillComboFromStringIds(dialog, IDC_LAYOUT_PORTRAIT_ORDER, 5600, 5601, kTwoUpPortraitValues,
                           (pd.NupOrder & (NUP_ORDER_1 | NUP_ORDER_2)) != 0 ? NUP_ORDER_1 : NUP_ORDER_3, s->StringLib);
    FillComboFromStringIds(dialog, IDC_LAYOUT_LANDSCAPE_ORDER, 5700, 5700, kTwoUpLandscapeValues, 2, s->StringLib);
    g_portraitOrderValues = kTwoUpPortraitValues;
    g_landscapeOrderValues = kTwoUpLandscapeValues;
    return;
  }
  FillComboFromStringIds(dialog, IDC_LAYOUT_PORTRAIT_ORDER, 5600, 5603, kOrderValues,
                         static_cast<INT>(pd.NupOrder & NUP_ORDER_PORTRAIT_CODE), s->StringLib);
  FillComboFromStringIds(dialog, IDC_LAYOUT_LANDSCAPE_ORDER, 5700, 5703, kOrderValues,
                         static_cast<INT>((pd.NupOrder >> NUP_ORDER_LANDSCAPE_SHIFT) & NUP_ORDER_PORTRAIT_CODE),
                         s->StringLib);
  g_portraitOrderValues = kOrderValues;
  g_landscapeOrderValues = kOrderValues;
}

// Rebuilds the edge list for the current grid, orientation, duplex and punch settings and returns
// the position to select. It reads BandArea, so the caller must have loaded that for the current
// layout first.
INT FillLayoutBindingList(HWND dialog, SheetContext* s) {
  const DEVMODEW* dm = s->DevMode;
  const PrivateDevMode& pd = *s->PrivateDm;
  // A grid with unequal columns and rows turns the sheet against its pages. Two portrait pages
  // side by side make a landscape sheet, while 4 pages in 2 x 2 keep the orientation.
  const bool square = pd.NupColumns == pd.NupRows;
  const bool landscape = dm->dmOrientation == DMORIENT_LANDSCAPE ? square : !square;
  // Picks the row of six labels in kBindingLabels. The item values stay the same and just their
  // wording moves: entry 1 takes label 1 in row 0 but label 2 in row 6.
  const INT row = landscape ? (pd.LandscapeRotate == 1 ? 6 : 12) : (pd.PortDirect != 0 ? 18 : 0);
  const bool booklet = pd.LayoutMode == LAYOUT_MODE_BOOKLET;
  const INT wanted = (pd.BandArea & BINDING_MARGIN_ON) == 0 ? 0 : booklet ? 5 : (pd.BandArea & BINDING_EDGE_MASK);
  const DWORD f = pd.FinishingFlags;
  const bool firstEdgePunch = (f & 0x1110000) != 0, otherEdgePunch = !firstEdgePunch && (f & 0x2220000) != 0;
  Combo(dialog, IDC_LAYOUT_BINDING_LIST, CB_RESETCONTENT);
  INT chosen = 0;
  for (INT item = 0; item <= 5; ++item) {
    // Each duplex mode removes one opposite pair of entries, and punching leaves one of the four
    // edges. Duplex 3 with a punch on the first edge removes all of 1 to 4. Entry 0 is never
    // removed.
    if (dm->dmDuplex == 3 && (item == 1 || item == 3)) continue;
    if (dm->dmDuplex == 2 && (item == 2 || item == 4)) continue;
    // A booklet offers entries 0 and 5, the other layouts 0 to 4.
    if (booklet ? (item >= 1 && item <= 4) : item == 5) continue;
    if (firstEdgePunch && item >= 2 && item <= 4) continue;
    if (otherEdgePunch && (item == 1 || item == 3 || item == 4)) continue;
    WCHAR text[64] = {};
    LoadResourceString(s->StringLib, static_cast<UINT>(IDS_BINDING_EDGES + kBindingLabels[row + item]), text, 64);
    const LRESULT at = Combo(dialog, IDC_LAYOUT_BINDING_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at < 0) continue;
    Combo(dialog, IDC_LAYOUT_BINDING_LIST, CB_SETITEMDATA, static_cast<WPARAM>(at), item);
    // An edge that was filtered out matches nothing, so the result stays 0 and the list shows the
    // first entry. The stored edge is not changed here.
    if (item == wanted) chosen = static_cast<INT>(at);
  }
  return chosen;
}

// Brings the whole dialog in line with the DEVMODE, at opening and after the defaults are
// restored. It also writes some fields: the saved-settings name, the layout mode of a printer that
// refuses booklets, and the margin values in effect.
void RefreshLayoutOptions(HWND dialog, SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  // 1. The saved-settings list shows the entry in effect.
  FillSavedSettingsList(dialog, s);
  const SHORT index = GetSavedSettingIndex(&pd);
  Combo(dialog, IDC_SAVED_SETTINGS_LIST, CB_SETCURSEL, static_cast<WPARAM>(index));
  if (HWND list = Item(dialog, IDC_SAVED_SETTINGS_LIST)) {
    const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // CB_GETLBTEXTLEN returns a negative value for an index without an entry, and then the stored
    // name stays. The strict upper bound leaves room for the terminator.
    if (length >= 0 && length < kSavedSettingNameChars) {
      WCHAR name[kSavedSettingNameChars] = {};
      SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
      // The whole zero-filled buffer is copied, so nothing of a longer earlier name remains behind
      // the new one.
      std::memcpy(PrivateBytes(s) + kPrivSavedSettingName, name, sizeof name);
    }
  }
  // 2. A printer that cannot print a booklet.
  GuardBooklet(s);
  // 3. The caption.
  WCHAR caption[128] = {};
  // Pages per sheet name the count chosen (the items of the Setup page's
  // layout list): string 4600 alone reads "1 Page per Sheet" at any count.
  UINT captionId = pd.LayoutMode == LAYOUT_MODE_BOOKLET ? 4601 : pd.LayoutMode == LAYOUT_MODE_POSTER ? 4602 : 4600;
  // The captions of the multi-page grids follow the poster's: index 1 gives string 4603 and index
  // 6 gives 4608.
  if (pd.LayoutMode == LAYOUT_MODE_NORMAL && pd.NupIndex > 0 && pd.NupIndex <= 6)
    captionId = static_cast<UINT>(4602 + pd.NupIndex);
  LoadResourceString(s->StringLib, captionId, caption, 128);
  SetWindowTextW(dialog, caption);
  // 4-6. The groups, the binding edge and its margin.
  ShowLayoutGroups(dialog, s);
  const bool booklet = IsBooklet(s);
  // The values in effect are loaded from the fields of the current layout. This must come before
  // the edge list, which chooses its entry from BandArea.
  pd.BandArea = booklet ? pd.BandAreaBooklet : pd.BandAreaNup;
  const INT position = FillLayoutBindingList(dialog, s);
  Combo(dialog, IDC_LAYOUT_BINDING_LIST, CB_SETCURSEL, static_cast<WPARAM>(position));
  // A booklet's list holds two entries, so any position but 0 means the margin is on; the check
  // box takes its state from that.
  Check(dialog, IDC_BOOKLET_BINDING, position != 0);
  pd.BandWidth = booklet ? pd.BandWidthBooklet : pd.BandWidthNup;
  ShowLength(dialog, s, IDC_LAYOUT_MARGIN_EDIT, IDC_LAYOUT_MARGIN_UNIT, pd.BandWidth);
  EnableMarginControls(dialog, s, position != 0);
  // 7. The spin controls step by one; the dialog does the arithmetic.
  SetSpinRanges(dialog);
  // 8-10. Pages per sheet, the page frame and the page order.
  SheetResources r = Resources(s);
  const WORD nup = static_cast<WORD>(pd.NupIndex >= 0 && pd.NupIndex <= 6 ? pd.NupIndex : 0);
  Combo(dialog, IDC_LAYOUT_PAGES_LIST, CB_SETCURSEL,
        static_cast<WPARAM>(FillComboFromStringRange(dialog, &r, IDC_LAYOUT_PAGES_LIST, 7, 5200, nup)));
  FillBorderList(dialog, s);
  FillNupOrderLists(dialog, s);
  // The groups are set again now that the order lists have been filled, since their state depends
  // on the table in use.
  ShowLayoutGroups(dialog, s);
  // 11-12. The booklet.
  FillSignatureList(dialog, s);
  Check(dialog, IDC_BOOKLET_RIGHT_TO_LEFT, (pd.LayoutFlags & BOOKLET_RIGHT_TO_LEFT) != 0);
  Check(dialog, IDC_BOOKLET_OPTION_1, (pd.LayoutFlags & BOOKLET_SCALE_TO_SHEET) != 0);
  Check(dialog, IDC_BOOKLET_OPTION_10, (pd.LayoutFlags & BOOKLET_EXTRA_OPTION) != 0);
  Check(dialog, IDC_BOOKLET_TWO_UP, (pd.LayoutFlags & BOOKLET_TWO_UP) != 0);
  // 13-14. The poster.
  const WORD size = static_cast<WORD>(pd.PosterSize >= 0 && pd.PosterSize <= 3 ? pd.PosterSize : 0);
  const INT at = FillComboFromStringRange(dialog, &r, IDC_POSTER_SIZE_LIST, 4, 10501, size);
  Combo(dialog, IDC_POSTER_SIZE_LIST, CB_SETCURSEL, static_cast<WPARAM>(at));
  const bool poster = pd.LayoutMode == LAYOUT_MODE_POSTER;
  // Repeated here because ShowPosterGroup looked at the size list before it was filled.
  EnableItem(dialog, IDC_POSTER_GRID_BUTTON, poster && at == 3);
  Check(dialog, IDC_POSTER_MARKS, (pd.PosterFlags & POSTER_REGIST_MARKS) != 0);
  EnableItem(dialog, IDC_POSTER_MARK_COLOR, poster && (pd.PosterFlags & POSTER_REGIST_MARKS) != 0);
  Check(dialog, IDC_POSTER_OVERLAP, (pd.PosterFlags & POSTER_OVERLAP) != 0);
  EnableOverlapControls(dialog, s, poster && (pd.PosterFlags & POSTER_OVERLAP) != 0);
  ShowLength(dialog, s, IDC_POSTER_OVERLAP_EDIT, IDC_POSTER_OVERLAP_UNIT, pd.OverlapWidth);
  Check(dialog, IDC_LAYOUT_EXTRA_OPTION, pd.LayoutExtraOption != 0);
  // 15. The preview and the texts beside it.
  UpdateLayoutPreview(dialog, s);
  UpdatePaperSizeText(dialog, s);
  UpdateSettingsSummary(dialog, s, 7);
}

// Draws one entry of the border list: its text for value 0, otherwise a sample line in the style
// it stands for.
void DrawBorderStyleItem(const DRAWITEMSTRUCT* item) {
  if (!item || !ShouldDraw(item)) return;
  HDC dc = item->hDC;
  const RECT& r = item->rcItem;
  COLORREF background = 0;
  const COLORREF foreground = PrepareItem(item, &background);
  const LONG_PTR value = static_cast<LONG_PTR>(item->itemData);
  if (value == 0) {
    WCHAR text[64] = {};
    // The text is read from position 0, which relies on the entry of value 0 being first in the
    // list.
    if (item->hwndItem) SendMessageW(item->hwndItem, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    SetBkColor(dc, background);
    SetTextColor(dc, foreground);
    // ETO_OPAQUE paints the whole rectangle in the background colour, so this branch needs no
    // separate fill.
    ExtTextOutW(dc, r.left + 4, r.top + 2, ETO_OPAQUE, &r, text, static_cast<UINT>(lstrlenW(text)), nullptr);
  } else {
    Fill(dc, r, background);
    static const int kStyles[6] = {PS_SOLID, PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
    // The dashed and dotted styles require a pen one unit wide. Item data outside 1 to 5 falls
    // back to a solid line.
    HPEN pen = CreatePen(kStyles[value >= 1 && value <= 5 ? value : 1], 1, foreground);
    HGDIOBJ old = SelectObject(dc, pen);
    SetBkColor(dc, background);
    const LONG middle = (r.top + r.bottom) / 2;
    Line(dc, r.left + 4, middle, r.right - 4, middle);
    // The old pen goes back before the new one is deleted, as a pen still selected into a device
    // context must not be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
}

// Draws a page order as an arrow through the cells. What a value looks like depends on
// PagesPerSheet, so the page count must be stored before the lists are redrawn.
void DrawPageOrderItem(const DRAWITEMSTRUCT* item, const SheetContext* s) {
  if (!item || !s || !ShouldDraw(item)) return;
  HDC dc = item->hDC;
  const RECT& r = item->rcItem;
  COLORREF background = 0;
  const COLORREF foreground = PrepareItem(item, &background);
  Fill(dc, r, background);
  HPEN pen = CreatePen(PS_SOLID, 1, foreground);
  HBRUSH brush = CreateSolidBrush(foreground);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  // A quarter of the height is left free at the top and slightly more at the bottom. In an item 16
  // high, q is 4, y1 lies 4 below the top, y2 lies 10, and y3 and y4 are 2 either side of y2.
  const LONG q = (r.bottom - r.top) / 4;
  const LONG y1 = r.top + q, y2 = r.bottom - q - 2, y3 = y2 - 2, y4 = y2 + 2;
  const LONG a = r.left + 8, a2 = r.left + 10, b = r.right - 8, b2 = r.right - 10;
  const LONG_PTR value = static_cast<LONG_PTR>(item->itemData);
  if (s->PrivateDm->PagesPerSheet == 2 && item->CtlID == IDC_LAYOUT_PORTRAIT_ORDER) {
    const LONG ym = (y1 + y2) / 2;
    // Two pages side by side leave just the reading direction, so 4 and 8 both point left and the
    // rest point right.
    if (value == 4 || value == 8) {
      Line(dc, b, ym, a, ym);
      Head(dc, {a2, ym - 2}, {a2, ym + 2}, {a, ym});
    } else {
      Line(dc, a, ym, b, ym);
      Head(dc, {b2, ym - 2}, {b2, ym + 2}, {b, ym});
    }
  } else if (s->PrivateDm->PagesPerSheet == 2 && item->CtlID == IDC_LAYOUT_LANDSCAPE_ORDER) {
    const LONG xm = (r.left + r.right) / 2;
    Line(dc, xm, y1, xm, y2);
    Head(dc, {xm - 2, y3}, {xm + 2, y3}, {xm, y2});
  } else {
    // The path through the cells: two strokes and the return between them.
    POINT p[4];
    // The arrowhead, with its tip at the last point of the path. It points sideways for the orders
    // that run along rows (1 and 4) and down for those that run along columns (2 and 8).
    POINT h[3];
    switch (value) {
      case 2:
        p[0] = {a, y1}, p[1] = {a, y2}, p[2] = {b, y1}, p[3] = {b, y2};
        h[0] = {b2, y3}, h[1] = {r.right - 6, y3}, h[2] = {b, y2};
        break;
      case 4:
        p[0] = {b, y1}, p[1] = {a, y1}, p[2] = {b, y2}, p[3] = {a, y2};
        h[0] = {a2, y3}, h[1] = {a2, y4}, h[2] = {a, y2};
        break;
      case 8:
        p[0] = {b, y1}, p[1] = {b, y2}, p[2] = {a, y1}, p[3] = {a, y2};
        h[0] = {r.left + 6, y3}, h[1] = {a2, y3}, h[2] = {a, y2};
        break;
      default:
        // Order 1, also used for unknown values: along the top row to the right, back to the lower
        // left, then right again.
        p[0] = {a, y1}, p[1] = {b, y1}, p[2] = {a, y2}, p[3] = {b, y2};
        h[0] = {b2, y3}, h[1] = {b2, y4}, h[2] = {b, y2};
        break;
    }
    Polyline(dc, p, 4);
    Head(dc, h[0], h[1], h[2]);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
  if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
}

void ShowLengthRangeError(HWND dialog, SheetContext* s, UINT fieldStringId, DWORD maximum) {
  const INT digits = s->MeasureSystem + 1;
  // Converts the limit to hundredths of an inch: 300 becomes 118, shown as 1.18 with the two
  // digits that go with inches. Zero needs no conversion, just the same number of digits.
  if (s->MeasureSystem == 1) maximum = maximum * 100 / 254;
  WCHAR low[NUMBER_TEXT_CHARS], high[NUMBER_TEXT_CHARS];
  FormatFixedPoint(low, 0, digits);
  FormatFixedPoint(high, maximum, digits);
  ShowRangeWarning(dialog, s, fieldStringId, low, high, LengthUnitText(s));
}

void EnablePosterDirection(HWND dialog, SheetContext* s) {
  // With the automatic direction on, the two radios are disabled but keep showing the stored
  // direction.
  const bool automatic = (s->PrivateDm->PosterFlags & POSTER_DIRECTION_AUTO) != 0;
  EnableItem(dialog, IDC_POSTER_PORTRAIT, !automatic);
  EnableItem(dialog, IDC_POSTER_LANDSCAPE, !automatic);
}

// Sets the controls of the grid dialog. The direction comes from the DEVMODE, but columns and rows
// come from the snapshot, so the snapshot must be taken first.
void RefreshPosterGrid(HWND dialog, SheetContext* s) {
  const PrivateDevMode& pd = *s->PrivateDm;
  Check(dialog, IDC_POSTER_AUTO_DIRECTION, (pd.PosterFlags & POSTER_DIRECTION_AUTO) != 0);
  EnablePosterDirection(dialog, s);
  // Clears the radios from the first id to the last before checking one, so the two ids must
  // enclose nothing else.
  CheckRadioButton(dialog, IDC_POSTER_PORTRAIT, IDC_POSTER_LANDSCAPE,
                   (pd.PosterFlags & POSTER_DIRECTION_PORTRAIT) ? IDC_POSTER_PORTRAIT : IDC_POSTER_LANDSCAPE);
  SheetResources r = Resources(s);
  // Keeps a stored count within the four entries of each list: 0 to 3 stand for 1 to 4 columns or
  // rows.
  auto clamp = [](LONG v) { return static_cast<WORD>(v < 0 ? 0 : v > 3 ? 3 : v); };
  Combo(dialog, IDC_POSTER_COLUMNS, CB_SETCURSEL,
        static_cast<WPARAM>(
            FillComboFromStringRange(dialog, &r, IDC_POSTER_COLUMNS, 4, 10700, clamp(g_posterSnapshot.columns))));
  Combo(dialog, IDC_POSTER_ROWS, CB_SETCURSEL,
        static_cast<WPARAM>(
            FillComboFromStringRange(dialog, &r, IDC_POSTER_ROWS, 4, 10700, clamp(g_posterSnapshot.rows))));
  UpdateLayoutPreview(dialog, s);
}

const COLORREF* LayoutCustomColors(void) { return g_customColors; }

// Puts the edit texts, order tables, custom colours and poster snapshot back to their starting
// values, so that one test does not see what another left.
void ResetLayoutOptionsStateForTest(void) {
  g_marginTextSaved[0] = g_overlapTextSaved[0] = g_marginTextShown[0] = g_overlapTextShown[0] = 0;
  g_portraitOrderValues = g_landscapeOrderValues = kOrderValues;
  for (COLORREF& c : g_customColors) c = RGB(192, 192, 192);
  g_posterSnapshot = {};
}

// Runs the layout options dialog. The context arrives as lParam of WM_INITDIALOG and is kept in
// DWLP_USER; later messages fetch it from there.
INT_PTR CALLBACK LayoutOptionsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  SheetContext* s = Sheet(dialog);
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      s = reinterpret_cast<SheetContext*>(lParam);
      // DevMode is needed as well as the private part, because the edge list reads the orientation
      // and the duplex mode.
      if (s && s->DevMode && s->PrivateDm) InitLayoutDialog(dialog, s);
      return FALSE;
    case WM_HELP: {
      // F1 gives the control's topic, as "What's this?" does.
      auto* info = reinterpret_cast<HELPINFO*>(lParam);
      if (info && info->iContextType == HELPINFO_WINDOW)
        WinHelpW(static_cast<HWND>(info->hItemHandle), GetHelpFilePath(), HELP_WM_HELP,
                 reinterpret_cast<ULONG_PTR>(kLayoutHelp));
      return TRUE;
    }
    case WM_CONTEXTMENU:
      ShowContextHelp(dialog, wParam, kLayoutHelp);
      return FALSE;
    // Can arrive before the context has been stored, while the dialog is still being created, so a
    // missing context leaves the item undrawn.
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || !s) return FALSE;
      if (item->CtlID == IDC_LAYOUT_BORDER_LIST) {
        DrawBorderStyleItem(item);
        return TRUE;
      }
      if (item->CtlID == IDC_LAYOUT_PORTRAIT_ORDER || item->CtlID == IDC_LAYOUT_LANDSCAPE_ORDER) {
        DrawPageOrderItem(item, s);
        return TRUE;
      }
      return FALSE;
    }
    case WM_VSCROLL:
      if (s) Spin(dialog, s, wParam, lParam);
      return FALSE;
    case WM_COMMAND:
      // Without settings to edit, OK and Cancel still close the dialog, so the user is never stuck
      // in it.
      if (!s || !s->PrivateDm) {
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
        return FALSE;
      }
      return OnLayoutCommand(dialog, s, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}

// Runs the custom poster grid dialog over the layout dialog. Choices go straight into the shared
// DEVMODE and the preview; the layout dialog marks the settings as modified once this one ends
// with OK.
INT_PTR CALLBACK PosterGridDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  SheetContext* s = Sheet(dialog);
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      s = reinterpret_cast<SheetContext*>(lParam);
      if (!s || !s->PrivateDm) return TRUE;
      WCHAR caption[128] = {};
      LoadResourceString(s->StringLib, 10600, caption, 128);
      SetWindowTextW(dialog, caption);
      SetDialogFont(dialog, s->DialogFont);
      SetDlgItemTextsFromTable(dialog, kPosterGridTexts, s->StringLib);
      const PrivateDevMode& pd = *s->PrivateDm;
      // Taken before the refresh, which selects the columns and rows from it.
      g_posterSnapshot = {pd.PosterFlags, pd.PosterColumns - 1, pd.PosterRows - 1};
      RefreshPosterGrid(dialog, s);
      RemoveHelpButton(dialog);
      return TRUE;
    }
    case WM_HELP: {
      auto* info = reinterpret_cast<HELPINFO*>(lParam);
      if (info && info->iContextType == HELPINFO_WINDOW)
        WinHelpW(static_cast<HWND>(info->hItemHandle), GetHelpFilePath(), HELP_WM_HELP,
                 reinterpret_cast<ULONG_PTR>(kPosterGridHelp));
      return TRUE;
    }
    case WM_CONTEXTMENU: ShowContextHelp(dialog, wParam, kPosterGridHelp); return TRUE;
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      if (!s || !s->PrivateDm) {
        if (id == IDOK || id == IDCANCEL) EndDialog(dialog, id);
        return FALSE;
      }
      PrivateDevMode& pd = *s->PrivateDm;
      switch (id) {
        // Nothing is left to store, because each choice was written when it was made.
        case IDOK: EndDialog(dialog, IDOK); return TRUE;
        case IDCANCEL:
          // Restores the whole flag word, so the direction choices are undone together, and adds
          // back the one that the snapshot took off the counts.
          pd.PosterFlags = g_posterSnapshot.flags;
          pd.PosterColumns = g_posterSnapshot.columns + 1;
          pd.PosterRows = g_posterSnapshot.rows + 1;
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case IDC_HELP_BUTTON: WinHelpW(dialog, GetHelpFilePath(), HELP_CONTEXT, 5340); return FALSE;
        case IDC_POSTER_AUTO_DIRECTION:
          pd.PosterFlags ^= POSTER_DIRECTION_AUTO;
          EnablePosterDirection(dialog, s);
          break;
        // One bit holds the direction: set for portrait, clear for landscape. The automatic flag
        // is separate and is not touched by either radio.
        case IDC_POSTER_PORTRAIT: pd.PosterFlags |= POSTER_DIRECTION_PORTRAIT; break;
        case IDC_POSTER_LANDSCAPE: pd.PosterFlags &= ~static_cast<DWORD>(POSTER_DIRECTION_PORTRAIT); break;
        case IDC_POSTER_COLUMNS:
        case IDC_POSTER_ROWS: {
          if (code != CBN_SELCHANGE) return FALSE;
          const LONG_PTR data = SelectedData(dialog, id);
          // List entries 0 to 3 are stored as counts of 1 to 4; no selection leaves the count
          // alone.
          if (data < 0 || data > 3) return FALSE;
          (id == IDC_POSTER_COLUMNS ? pd.PosterColumns : pd.PosterRows) = static_cast<LONG>(data) + 1;
          break;
        }
        default: return FALSE;
      }
      // Reached by the cases that changed a setting; the others have already returned.
      UpdateLayoutPreview(dialog, s);
      return FALSE;
    }
    default: return FALSE;
  }
}
