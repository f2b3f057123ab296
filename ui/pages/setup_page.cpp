// The Setup page of the document sheet (template 100): paper size, source
// and media, the layout (one page, booklet, poster, pages per sheet) and
// two-sided printing, with the layout preview, the paper text and the
// settings summary. Every change goes through the option-conflict check
// before it is stored in the sheet's working DEVMODE.
#include "ui/pages/setup_page.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/gdi/dc_draw.h"
#include "platform/system/profile.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/paint.h"
#include "platform/window/propsheet.h"
#include "settings/capability_lookups.h"
#include "settings/global_tables.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "settings/user_paper_table.h"
#include "ui/pages/advanced_options.h"
#include "ui/controls/custom_controls.h"
#include "ui/pages/custom_size_dialog.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/group_defaults.h"
#include "ui/pages/layout_options.h"
#include "ui/controls/layout_preview.h"
#include "ui/controls/option_conflict.h"
#include "ui/pages/paper_feed_options.h"
#include "ui/controls/saved_settings.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace {

// The last entry, with control id -1, closes the table: SetupDlgProc hands it over on
// WM_INITDIALOG without a count, so new texts go in before it. The strings come from the sheet's
// StringLib.
const ControlTextEntry kSetupTexts[] = {
    {IDC_SETUP_PAPER_GROUP, 2300}, {IDC_SETUP_PAPER_SIZE_LABEL, 2319}, {IDC_SETUP_SOURCE_LABEL, 2317}, {IDC_SETUP_MEDIA_LABEL, 2306}, {IDC_LAYOUT_MODE_LABEL, 5300}, {IDC_TWO_SIDED_LABEL, 4222},
    {IDC_SAVED_SETTINGS_GROUP, 9601}, {IDC_SAVED_SETTINGS_SAVE, 9602}, {IDC_SAVED_SETTINGS_DELETE, 9603}, {IDC_DEFAULTS, 2207},  {IDC_LAYOUT_OPTIONS_BUTTON, 5315}, {IDC_TWO_SIDED_HELP, 4240}, {-1, 0},
};

// {control, context} pairs for HELP_WM_HELP and HELP_CONTEXTMENU, ended by 0, 0.
const DWORD kSetupPageHelp[] = {
    IDC_SETUP_PAPER_GROUP, HELP_SETUP_PAPER,    IDC_SETUP_PAPER_SIZE_LABEL, HELP_SETUP_PAPER,    IDC_SETUP_PAPER_SIZE_LIST, HELP_SETUP_PAPER,    IDC_SETUP_SOURCE_LABEL, HELP_SETUP_SOURCE,
    IDC_SETUP_SOURCE_LIST, HELP_SETUP_SOURCE,   IDC_SETUP_SOURCE_PICTURE, HELP_SETUP_SOURCE,   IDC_SETUP_MEDIA_LABEL, HELP_SETUP_MEDIA,    IDC_SETUP_MEDIA_LIST, HELP_SETUP_MEDIA,
    IDC_SETUP_PAPER_FEED_BUTTON, HELP_SETUP_FEED,     IDC_LAYOUT_MODE_LABEL, HELP_SETUP_LAYOUT,   IDC_LAYOUT_MODE_LIST, HELP_SETUP_LAYOUT,   IDC_LAYOUT_OPTIONS_BUTTON, HELP_SETUP_LAYOUT_OPTIONS,
    IDC_TWO_SIDED_LABEL, HELP_SETUP_DUPLEX,   IDC_TWO_SIDED_LIST, HELP_SETUP_DUPLEX,   IDC_TWO_SIDED_PICTURE, HELP_SETUP_DUPLEX,   IDC_TWO_SIDED_HELP, HELP_SETUP_DUPLEX,
    IDC_SAVED_SETTINGS_GROUP, HELP_SAVED_SETTINGS, IDC_SAVED_SETTINGS_LIST, HELP_SAVED_SETTINGS, IDC_SAVED_SETTINGS_SAVE, HELP_SAVED_SETTINGS, IDC_SAVED_SETTINGS_DELETE, HELP_SAVED_SETTINGS,
    IDC_SAVED_SETTINGS_LABEL, HELP_SAVED_SETTINGS, IDC_LAYOUT_PREVIEW,  HELP_SETUP_PREVIEW,  IDC_PAPER_TEXT,  HELP_SETUP_PREVIEW,  IDC_FIRST_PAGE_SOURCE_TEXT,  HELP_SETUP_PREVIEW,
    IDC_LOGO,  HELP_LOGO,           IDC_DEFAULTS,  HELP_PAGE_DEFAULTS,  IDC_SETUP_ABOUT_BUTTON, HELP_ABOUT_BUTTON,   0,   0,
};


// The pages-per-sheet items of the layout list (item data 3-8).
struct NupChoice {
  // index is the value stored in NupIndex, and the layout list's item data is index + 2: index 2
  // is item 4, four pages in two rows and two columns.
  LONG index, pages, rows, columns;
};
// OnLayout reads the entry at item - 2, so item 6 takes entry 4: eight pages in two rows of four.
// Item 0, one page, sets its values by hand and does not come through this table. The order must
// match the layout items.
const NupChoice kNupChoices[7] = {{0, 1, 1, 1}, {1, 2, 1, 2}, {2, 4, 2, 2}, {3, 6, 2, 3},
                                  {4, 8, 2, 4}, {5, 9, 3, 3}, {6, 16, 4, 4}};

// The pointer is null until a sheet has been attached to the page, and messages can arrive before
// that, so the dialog procedure tests it before use.
SheetContext* Sheet(HWND page) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(page, DWLP_USER)); }

LRESULT Combo(HWND page, int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessageW(page, id, msg, wParam, lParam);
}

// Returns the position the item got, or a negative CB_ERR or CB_ERRSPACE. The data is set in a
// second step at the returned position, because the combo box decides where the string goes.
INT AddItem(HWND page, int id, LPCWSTR text, LONG_PTR data) {
  INT at = static_cast<INT>(Combo(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  if (at >= 0) Combo(page, id, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
  return at;
}

// A position outside the list gives CB_ERR, -1, which looks the same as item data of -1.
LONG_PTR ItemData(HWND page, int id, INT at) { return Combo(page, id, CB_GETITEMDATA, static_cast<WPARAM>(at)); }
INT Selection(HWND page, int id) { return static_cast<INT>(Combo(page, id, CB_GETCURSEL)); }
void Select(HWND page, int id, INT at) { Combo(page, id, CB_SETCURSEL, static_cast<WPARAM>(at)); }

// The position of the item with that data, -1 when none has it.
INT FindData(HWND page, int id, LONG_PTR data) {
  // On a page without that control the message returns 0, so the loop does not run and the result
  // is -1. Callers that need a selection raise that to 0, the first item.
  INT n = static_cast<INT>(Combo(page, id, CB_GETCOUNT));
  for (INT i = 0; i < n; ++i)
    if (ItemData(page, id, i) == data) return i;
  return -1;
}

// The item is added whatever the string load returned, so the list keeps its item data even where
// a text is absent.
void AddString(HWND page, int id, HMODULE lib, UINT stringId, LONG_PTR data) {
  WCHAR text[128] = {};
  LoadResourceString(lib, stringId, text, 128);
  AddItem(page, id, text, data);
}

// The top bit of finisherType says that a finisher is there; FillStaplePunchList reads low bits of
// the same word for its kind.
bool FinisherInstalled(const SheetContext* s) { return (s->Caps.finisherType & 0x8000) != 0; }

// Without a finisher each row is listed. With one, a row needs at least one of bits 17 to 19 in
// its source mask.
bool PaperListed(const SheetContext* s, INT row) {
  return !FinisherInstalled(s) || (GetPaperSourceMask(&s->Caps, row) & 0xE0000) != 0;
}

// The conflict check of a proposed combination: 1 when it may be stored.
// The paper row is that of the paper with the current output paper, unless
// outputPaper names another one (the Default button checks the default paper
// with itself).
INT Check(HWND page, SheetContext* s, DWORD reason, INT paper, SHORT source, WORD media, WORD duplex, LONG layout,
          INT outputPaper = -1) {
  // The reason is stored in the sheet context before the check runs, since CheckOptionConflicts
  // gets the context and not the reason itself. Its high word is the new value, its low word the
  // kind of change.
  PrivateDevMode& pd = *s->PrivateDm;
  s->ChangeReason = reason;
  INT row = GetConflictPaperRow(
      s, paper, outputPaper >= 0 ? outputPaper : static_cast<INT>(pd.FitPaperSize & FIT_PAPER_CODE_MASK));
  // The proposed values are passed as arguments and the DEVMODE still holds the old ones. Output
  // bin, device option, feed flags and finishing flags come from the current settings. Callers
  // store the proposal on a result of 1 and otherwise refill their list from the unchanged
  // settings.
  INT r = CheckOptionConflicts(page, s, row, source, media, duplex, pd.OutputBin, layout, pd.DeviceOption, pd.FeedFlags,
                               pd.FinishingFlags);
  return r;
}

INT CheckCurrent(HWND page, SheetContext* s, DWORD item, INT value, INT paper, SHORT source, WORD media, WORD duplex,
                 LONG layout) {
  // Packs the new value above the kind of change: paper code 256 becomes 0x01000000 combined with
  // CHANGE_PAPER_SIZE.
  DWORD reason = (static_cast<DWORD>(static_cast<WORD>(value)) << 16) | item;
  return Check(page, s, reason, paper, source, media, duplex, layout);
}

// A paper the model still offers: one of its papers (with the finisher
// installed, one the finisher takes) or a user paper id from 276 on.
bool PaperOffered(const SheetContext* s, INT code) {
  // A row of 0 or more is a paper of the model and -2 stands for a user paper, which must also
  // have an id of at least 276. A code of 275 that gives -2 is refused, and so is any other
  // negative result.
  INT index = FindPaperIndex(&s->Caps, code);
  return index >= 0 ? PaperListed(s, index) : index == -2 ? code >= 276 : false;
}

// Replaces a paper code the model no longer offers by its default paper.
void ValidatePaper(SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  if (PaperOffered(s, dm->dmPaperSize)) return;
  // Code, width and length are replaced together so that they describe the same paper. The two
  // size bits in dmFields are then cleared, because a model paper is named by its code alone.
  INT row = s->Caps.activePapers.defaultIndex, w = 0, l = 0;
  dm->dmPaperSize = static_cast<SHORT>(GetPaperCode(&s->Caps, row));
  GetPaperSize(&s->Caps, row, &w, &l);
  dm->dmPaperWidth = static_cast<SHORT>(w), dm->dmPaperLength = static_cast<SHORT>(l);
  dm->dmFields &= ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
}

// Code 256 is DMPAPER_USER, the one code here whose size is announced through dmFields. For other
// codes, 263 and 264 included, width and length may still be filled in but are not flagged as
// valid.
void SetPaperFields(DEVMODEW* dm) {
  if (dm->dmPaperSize == 256) dm->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  else dm->dmFields &= ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
}

// OnMedia stores the code in two places of the MediaType word; this reads the low one.
INT MediaCode(const SheetContext* s) { return s->PrivateDm->MediaType & MEDIA_CODE_MASK; }

// A change of the paper part (paper, source, media) marks the list's
// selection modified unless the chosen saved set leaves the paper alone.
void MarkPaperChange(HWND page, SheetContext* s) {
  if (ShouldMarkModified(s)) MarkSettingsModified(page, s);
}

}  // namespace

// The item data is the edge number, 0 for no margin, 1 to 4 for the edges and 5 for the booklet.
// The direction of the sheet changes only which text an edge number gets, so BandArea can be
// compared with the data in any direction.
void FillBindingEdgeList(HWND page, SheetContext* s) {
  const DEVMODEW* dm = s->DevMode;
  const PrivateDevMode& pd = *s->PrivateDm;
  Combo(page, IDC_SETUP_BINDING_LIST, CB_RESETCONTENT);
  // The label row follows the sheet's direction.
  const bool square = pd.NupRows == pd.NupColumns;
  // A grid with unequal rows and columns turns the sheet. Portrait pages in one row of two give a
  // landscape sheet, and landscape pages in the same grid give a portrait one; 2 x 2 keeps the
  // direction of the page.
  const bool landscape = dm->dmOrientation == 2 ? square : !square;
  // Rows 0 and 1 serve portrait sheets, by PortDirect, and rows 2 and 3 landscape sheets, by
  // LandscapeRotate. Columns 0 and 5 are the same in each row; the four edges between them change
  // places. In row 3, item 1 gets the string at IDS_BINDING_EDGES + 4.
  static const INT kRows[4][6] = {{0, 1, 2, 3, 4, 5}, {0, 3, 4, 1, 2, 5}, {0, 2, 3, 4, 1, 5}, {0, 4, 1, 2, 3, 5}};
  const INT* row = landscape ? kRows[pd.LandscapeRotate == 1 ? 2 : 3] : kRows[pd.PortDirect != 0 ? 1 : 0];
  const bool booklet = pd.LayoutMode == LAYOUT_MODE_BOOKLET;
  const DWORD f = pd.FinishingFlags;
  // The masks match the item data made in FillStaplePunchList: 0x1110000 covers its value b for
  // the three finisher kinds and 0x2220000 its value a. 0x3330000 is both together.
  const bool firstPunch = (f & 0x1110000) != 0, punch = (f & 0x3330000) != 0;
  for (INT item = 0; item <= 5; ++item) {
    // Duplex 3 turns over the short edge and leaves edges 2 and 4; duplex 2 turns over the long
    // edge and leaves edges 1 and 3. Item 0 passes both tests.
    if (dm->dmDuplex == 3 && (item == 1 || item == 3)) continue;
    if (dm->dmDuplex == 2 && (item == 2 || item == 4)) continue;
    // A booklet offers items 0 and 5, any other layout items 0 to 4.
    if (booklet ? item >= 1 && item <= 4 : item == 5) continue;
    // Punching leaves a single edge: 1 for the 0x1110000 group, 2 for the others. With
    // FinishingFlags 0x10000, duplex 2 and no booklet, the list holds items 0 and 1.
    if (punch && (item == 3 || item == 4 || item == (firstPunch ? 2 : 1))) continue;
    AddString(page, IDC_SETUP_BINDING_LIST, s->StringLib, static_cast<UINT>(IDS_BINDING_EDGES + row[item]), item);
  }
  // With the margin bit off the edge stored in BandArea is ignored and item 0 is chosen. An edge
  // that the filters above removed is not found either, so the list shows item 0 while BandArea
  // keeps its value.
  const INT chosen = (pd.BandArea & BINDING_MARGIN_ON) == 0 ? 0 : booklet ? 5 : (pd.BandArea & BINDING_EDGE_MASK);
  Select(page, IDC_SETUP_BINDING_LIST, std::max(FindData(page, IDC_SETUP_BINDING_LIST, chosen), 0));
}

void FillStaplePunchList(HWND page, SheetContext* s) {
  const WORD state = s->Caps.finisherType;
  // The finisher kind picks the flag: bit 0x4 goes before bit 0x2, and without either the flag is
  // 0x10000. The second flag, a, is twice b, so 0x100000 comes with 0x200000.
  const LONG_PTR b = (state & 0x4) ? 0x1000000 : (state & 0x2) ? 0x100000 : 0x10000;
  const LONG_PTR a = b * 2;
  // Item data is the whole FinishingFlags word, in the order of strings 5400 to 5404: nothing, bit
  // 1 alone, bit 1 with b, b alone, a alone. A word with any other bit set equals no entry, and
  // item 0 is shown.
  const LONG_PTR data[5] = {0, 1, b | 1, b, a};
  Combo(page, IDC_SETUP_FINISHING_LIST, CB_RESETCONTENT);
  for (INT i = 0; i < 5; ++i) AddString(page, IDC_SETUP_FINISHING_LIST, s->StringLib, static_cast<UINT>(5400 + i), data[i]);
  Select(page, IDC_SETUP_FINISHING_LIST, std::max(FindData(page, IDC_SETUP_FINISHING_LIST, static_cast<LONG_PTR>(s->PrivateDm->FinishingFlags)), 0));
}

// The fallback for sources the model has no name for. Codes 512 to 519 map one to one to strings
// 9800 to 9807, so 514 gives 9802; a code outside the cases and this range gives 2112.
UINT FirstPageSourceStringId(const SheetContext* s, INT source) {
  switch (source) {
    case 1: return (s->Caps.modelFeatures & 0x20) != 0 ? 206 : 2103;
    case 4:
    case 257:
    case 258: return 2108;
    case 259: return 2104;
    case 260: return 2107;
    case 261: return 2110;
    case 262: return 2111;
    default: return source >= 512 && source <= 519 ? static_cast<UINT>(9800 + source - 512) : 2112;
  }
}

INT FillPaperSizeList(HWND page, SheetContext* s) {
  Combo(page, IDC_SETUP_PAPER_SIZE_LIST, CB_RESETCONTENT);
  // Validation comes before the loops because they look for dmPaperSize. This means that filling
  // the list can change the paper in the working DEVMODE.
  ValidatePaper(s);
  const DEVMODEW* dm = s->DevMode;
  const PrivateDevMode& pd = *s->PrivateDm;
  INT result = -1;
  // The count is limited to the capacity of the list, since the rows index entries directly below.
  INT count = std::clamp<INT>(s->Caps.activePapers.count, 0, kPaperListCapacity);
  for (INT row = 0; row < count; ++row) {
    if (!PaperListed(s, row)) continue;
    WCHAR name[128] = {};
    // Asking for 125 of the 128 characters leaves room for the three dots that may be appended
    // below.
    INT code = GetPaperName(&s->Caps, row, name, 125, pd.UserPaperWidth, pd.UserPaperLength, pd.CustomSizeUnit ? TRUE : FALSE);
    // A name result of 0 and paper code 264 get no entry in the list.
    if (code == 0 || code == 264) continue;
    int32_t entry = s->Caps.activePapers.entries[row];
    // An entry outside the paper table has no flags to look at, so the range is tested first.
    // FillOutputPaperList leaves out the rows that get dots here.
    if (entry >= 0 && entry < kPaperTableRows && (g_paperTable[entry].flags & 0x1)) lstrcpynW(name + lstrlenW(name), u"...", 4);
    INT at = AddItem(page, IDC_SETUP_PAPER_SIZE_LIST, name, code);
    if (code == dm->dmPaperSize) result = at;
  }
  SHORT first = 0;
  SHORT total = QueryUserPapers(&s->Caps, UPQ_COUNT_AND_FIRST, &first, 0);
  INT id = 0;
  // The first query gives the number of user papers, the second, as its return value, the id at
  // which the walk starts. The walk follows the ids from paper to paper, and the count keeps it
  // finite even if the ids formed a ring.
  if (total > 0) id = QueryUserPapers(&s->Caps, UPQ_COUNT_AND_FIRST | UPQ_ALL_PAPERS, &first, 0);
  for (SHORT k = 0; k < total && id > 0 && id != -1; ++k) {
    WCHAR label[64] = {};
    SHORT next = QueryUserPapers(&s->Caps, UPQ_LABELS, label, id);
    // The error value is tested before the bits are taken apart: -1 has every bit set, and masking
    // it with 0x7FFF would give 32767, which looks like a valid id.
    if (next == -1) break;
    label[63] = 0;
    // A paper marked as outside gets no item, but its link to the next id is still followed.
    if (!(next & UPQ_OUTSIDE_BIT)) {
      INT at = AddItem(page, IDC_SETUP_PAPER_SIZE_LIST, label, id);
      if (id == dm->dmPaperSize) result = at;
    }
    id = next & 0x7FFF;
  }
  // The caller makes the selection with this position. Where the current paper got no item it is
  // 0, the first entry.
  return std::max(result, 0);
}

namespace {

// Null for a row outside the model's list and for an entry that does not point into the paper
// table, so the caller must test it before reading flags.
const PaperTableRow* PaperRow(const ModelCaps& caps, INT index) {
  if (index < 0 || index >= std::clamp<INT>(caps.activePapers.count, 0, kPaperListCapacity)) return nullptr;
  int32_t entry = caps.activePapers.entries[index];
  return entry >= 0 && entry < kPaperTableRows ? &g_paperTable[entry] : nullptr;
}

// The size of an output paper: the custom size for 256 and 263, a model
// paper's own size, nothing (0 x 0) for any other code.
void OutputPaperSize(const SheetContext* s, INT code, SHORT* width, SHORT* length) {
  const PrivateDevMode& pd = *s->PrivateDm;
  INT w = 0, l = 0;
  // 264 is handled like 256 and 263: the size comes from the custom width and length in the
  // private part.
  if (code == 256 || code == 263 || code == 264) {
    w = pd.UserPaperWidth, l = pd.UserPaperLength;
  } else {
    INT index = FindPaperIndex(&s->Caps, code);
    if (index >= 0) GetPaperSize(&s->Caps, index, &w, &l);
  }
  *width = static_cast<SHORT>(w), *length = static_cast<SHORT>(l);
}

// OutputPaper becomes the model's default paper, with its size.
void SetDefaultOutputPaper(SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  const INT row = s->Caps.activePapers.defaultIndex;
  INT w = 0, l = 0;
  GetPaperSize(&s->Caps, row, &w, &l);
  // The whole FitPaperSize value is replaced, not just the bits under FIT_PAPER_CODE_MASK. The
  // size fields after it must belong to the same paper.
  pd.FitPaperSize = GetPaperCode(&s->Caps, row);
  pd.FirstUserWidth = static_cast<SHORT>(w), pd.FirstUserLength = static_cast<SHORT>(l);
}

}  // namespace

INT FillOutputPaperList(HWND page, SheetContext* s) {
  const DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  const ModelCaps* caps = &s->Caps;
  // The output paper is put right before anything is listed, so this fill can change FitPaperSize
  // and its size. The code to look for is read further down, after this step.
  if (!PaperOffered(s, static_cast<INT>(pd.FitPaperSize & FIT_PAPER_CODE_MASK))) SetDefaultOutputPaper(s);
  // Each item reads "<paper> -> <output paper>".
  WCHAR prefix[128] = {};
  INT index = FindPaperIndex(caps, dm->dmPaperSize);
  // A paper code the model does not know is named after the default paper. A user paper, -2, takes
  // its name from the user paper table, and if that query fails the prefix is just the arrow.
  if (index == -1) index = caps->activePapers.defaultIndex;
  if (index == -2) {
    WCHAR name[64] = {};
    if (QueryUserPapers(caps, UPQ_SHORT_NAMES | UPQ_ALL_PAPERS, name, dm->dmPaperSize) != -1) {
      name[63] = 0;
      lstrcpynW(prefix, name, 64);
    }
  } else {
    LoadSizedPaperName(s->StringLib, caps, index, prefix, 100, pd.UserPaperWidth, pd.UserPaperLength,
                       pd.CustomSizeUnit ? TRUE : FALSE);
  }
  // The name takes at most 100 characters on one path and 63 on the other, so the arrow and its
  // terminator fit into the 128.
  const INT prefixChars = lstrlenW(prefix);
  lstrcpynW(prefix + prefixChars, u" -> ", 5);
  Combo(page, IDC_SETUP_OUTPUT_PAPER_LIST, CB_RESETCONTENT);
  const INT output = static_cast<INT>(pd.FitPaperSize & FIT_PAPER_CODE_MASK);
  INT result = -1;
  const INT count = std::clamp<INT>(caps->activePapers.count, 0, kPaperListCapacity);
  for (INT row = 0; row < count; ++row) {
    if (!PaperListed(s, row)) continue;
    const SourceMask mask = GetPaperSourceMask(caps, row);
    // Papers printed on another paper themselves, and in a booklet the
    // papers that cannot take two sides, are no output papers.
    if ((mask & 0x200) || (pd.LayoutMode == LAYOUT_MODE_BOOKLET && !(mask & 0x100))) continue;
    const PaperTableRow* entry = PaperRow(*caps, row);
    // Papers with this flag, shown with dots in the paper size list, cannot be chosen as output
    // paper.
    if (entry && (entry->flags & 0x1)) continue;
    WCHAR text[256] = {};
    // Prefix and paper name have up to 128 characters each, which together is the size of the
    // buffer.
    lstrcpynW(text, prefix, 128);
    const INT used = lstrlenW(text);
    INT code = LoadPaperName(s->StringLib, caps, row, text + used, 128);
    if (code == 0 || code == 264) continue;
    INT at = AddItem(page, IDC_SETUP_OUTPUT_PAPER_LIST, text, code);
    // The first row with the code is kept if several rows share it.
    if (code == output && result < 0) result = at;
  }
  if (result >= 0) return result;
  // An output paper the list does not offer (in a booklet, one that cannot
  // take two sides) becomes the default paper, its size with it.
  SetDefaultOutputPaper(s);
  // The list is already filled, so the default paper is looked up in it by its code. If the
  // filters left that paper out too, the first item is shown.
  return std::max(FindData(page, IDC_SETUP_OUTPUT_PAPER_LIST, static_cast<LONG_PTR>(pd.FitPaperSize)), 0);
}

// Fills the list before showing it, and enables the label along with it. It does not hide the
// paper size list; ShowPaperOrOutputList swaps the two.
void ShowOutputPaperControls(HWND page, SheetContext* s) {
  Select(page, IDC_SETUP_OUTPUT_PAPER_LIST, FillOutputPaperList(page, s));
  for (int id : {IDC_SETUP_OUTPUT_PAPER_LABEL, IDC_SETUP_OUTPUT_PAPER_LIST}) {
    HWND c = GetDlgItem(page, id);
    ShowWindow(c, SW_SHOW);
    EnableWindow(c, TRUE);
  }
}

// The item data is an index, not a source code: below 256 a bin, from 256 on a source by paper
// type. Readers such as OnSource turn it into a code with GetSourceCode.
INT FillPaperSourceList(HWND page, SheetContext* s) {
  Combo(page, IDC_SETUP_SOURCE_LIST, CB_RESETCONTENT);
  const ModelCaps* caps = &s->Caps;
  // The low byte counts the option trays and bit 0x100 allows bin 258. With 0x0102 the list may
  // show 258, 259 and 260 but not 261 and 262, which need a count of 3 and 4.
  WORD option = static_cast<WORD>(s->PrivateDm->SourceOption);
  INT trays = option & 0xFF;
  bool allow258 = (option & 0x100) != 0;
  INT bins = std::clamp<INT>(caps->bins.count, 0, kSourceListCapacity);
  INT result = -1;
  auto add = [&](INT index, INT code) {
    WCHAR name[80] = {};
    if (index < 256) GetBinName(caps, index, name, 80);
    else GetPaperTypeSourceName(caps, index, name, 40);
    INT at = AddItem(page, IDC_SETUP_SOURCE_LIST, name, index);
    // The first item with the current source code becomes the result; later ones with the same
    // code do not replace it.
    if (code == s->DevMode->dmDefaultSource && result < 0) result = at;
  };
  // Code 7, the automatic choice, goes in first wherever the model lists it. The pictures rely on
  // this: their region 0 is the printer's body, which stands for that item. The second pass then
  // skips code 7.
  for (INT i = 0; i < bins; ++i)
    if (GetSourceCode(caps, i) == 7) add(i, 7);
  for (INT i = 0; i < bins; ++i) {
    INT code = GetSourceCode(caps, i);
    if (code == 7 || code == 0) continue;
    if ((code == 258 && !allow258) || (code == 259 && trays < 1) || (code == 260 && trays < 2) ||
        (code == 261 && trays < 3) || (code == 262 && trays < 4))
      continue;
    add(i, code);
  }
  INT types = std::clamp<INT>(caps->paperTypeSources.count, 0, kSourceListCapacity);
  // Sources by paper type follow all the bins, with 256 added to their index to keep them apart
  // from bin indexes.
  for (INT i = 0; i < types; ++i) add(256 + i, GetPaperTypeSourceCode(caps, 256 + i));
  return std::max(result, 0);
}

namespace {

// The source pictures' trays, in the pixels of the pictures (88 x 66, drawn
// at their natural size by data/resources/pictures/make_source_pictures.py):
// the printer's body stands for the automatic choice, then the first
// tray's drawer, the option tray's drawer and the manual feed slot, closed
// or with its tray out.
struct TrayPolygon {
  INT count;
  POINT points[4];
};
const TrayPolygon kPrinterBody = {4, {{10, 8}, {66, 8}, {66, 32}, {10, 32}}};
const TrayPolygon kFirstTray = {4, {{12, 32}, {64, 32}, {64, 42}, {12, 42}}};
const TrayPolygon kOptionTray = {4, {{12, 44}, {64, 44}, {64, 54}, {12, 54}}};
const TrayPolygon kManualClosed = {4, {{66, 14}, {72, 14}, {72, 32}, {66, 32}}};
const TrayPolygon kManualOpen = {4, {{66, 16}, {87, 22}, {87, 29}, {66, 25}}};

// Region n stands for item n of the source list.
const TrayPolygon* const kTwoTrays[] = {&kPrinterBody, &kFirstTray};
const TrayPolygon* const kThreeTrays[] = {&kPrinterBody, &kFirstTray, &kManualClosed};
const TrayPolygon* const kFourTrays[] = {&kPrinterBody, &kFirstTray, &kOptionTray, &kManualClosed};
const TrayPolygon* const kThreeTraysOpen[] = {&kPrinterBody, &kFirstTray, &kManualOpen};
const TrayPolygon* const kFourTraysOpen[] = {&kPrinterBody, &kFirstTray, &kOptionTray, &kManualOpen};

// count must equal the length of the array trays points to: SetSourcePicture sizes its region
// block by it and reads that many polygons.
struct SourcePicture {
  WORD bitmap;
  INT count;
  const TrayPolygon* const* trays;
};

// The picture of a model class for a source-option value: 0 no option
// tray, 1 one option tray, 8 and 9 the same with the manual feed in use.
SourcePicture ChooseSourcePicture(const SheetContext* s, INT value) {
  // Turns the value into a column of the tables below: 1, 8 and 9 give columns 1, 2 and 3, and any
  // other value gives column 0.
  const INT v = value == 1 ? 1 : value == 8 ? 2 : value == 9 ? 3 : 0;
  // For the other models the picture has two trays in each state; only the bitmap changes while
  // the manual feed is in use.
  static const SourcePicture kOthers[4] = {
      {321, 2, kTwoTrays}, {321, 2, kTwoTrays}, {324, 2, kTwoTrays}, {321, 2, kTwoTrays}};
  // A row belongs to a model class, a column to the state from the value above. Columns 2 and 3
  // take the open manual feed, and columns 1 and 3 add the option tray between the first tray and
  // the feed.
  static const SourcePicture kTrays[4][4] = {
      // class 17 with the operation panel, without it, class 19, class 20
      {{401, 3, kThreeTrays}, {402, 4, kFourTrays}, {403, 3, kThreeTraysOpen}, {404, 4, kFourTraysOpen}},
      {{411, 3, kThreeTrays}, {412, 4, kFourTrays}, {413, 3, kThreeTraysOpen}, {414, 4, kFourTraysOpen}},
      {{321, 3, kThreeTrays}, {322, 4, kFourTrays}, {324, 3, kThreeTraysOpen}, {325, 4, kFourTraysOpen}},
      {{391, 3, kThreeTrays}, {392, 4, kFourTrays}, {393, 3, kThreeTraysOpen}, {394, 4, kFourTraysOpen}},
  };
  switch (s->Caps.modelId) {
    case 17: return kTrays[(s->Caps.modelFeatures & MODEL_FEATURE_OPERATION_PANEL) ? 0 : 1][v];
    case 19: return kTrays[2][v];
    case 20: return kTrays[3][v];
    default: return kOthers[v];
  }
}

// The source-option value of the picture: the SourceOption word, 8 more
// while the manual feed is chosen on a model without bin 258.
INT SourcePictureValue(const SheetContext* s) {
  INT value = static_cast<WORD>(s->PrivateDm->SourceOption);
  const INT source = s->DevMode->dmDefaultSource;
  // Code 4 and code 257 both count as the manual feed. One option tray with source 4 gives 1 + 8 =
  // 9, the picture with the option tray and the open feed. With bit 0x100 set nothing is added.
  if (!(value & 0x100) && (source == 4 || source == 257)) value += 8;
  return value;
}

}  // namespace

void SetSourcePicture(HWND page, INT value, SheetContext* s) {
  HWND picture = GetDlgItem(page, IDC_SETUP_SOURCE_PICTURE);
  if (!picture) return;  // a template without the picture
  const SourcePicture chosen = ChooseSourcePicture(s, value);
  SendMessageW(picture, RSM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib), chosen.bitmap);
  // The block lives only as long as the message below, so the control can take over the region
  // handles but must not keep the pointer to them.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(HRGN) * static_cast<SIZE_T>(chosen.count));
  auto* regions = block ? static_cast<HRGN*>(GlobalLock(block)) : nullptr;
  // If there is no memory the new bitmap is already set, and the function leaves without sending
  // any regions.
  if (!regions) {
    if (block) GlobalFree(block);
    return;
  }
  for (INT i = 0; i < chosen.count; ++i)
    regions[i] = CreatePolygonRgn(chosen.trays[i]->points, chosen.trays[i]->count, WINDING);
  // The control owns the regions it takes; those it could not take are
  // deleted here.
  if (!SendMessageW(picture, RSM_SETREGIONS, static_cast<WPARAM>(chosen.count), reinterpret_cast<LPARAM>(regions)))
    for (INT i = 0; i < chosen.count; ++i)
      if (regions[i]) DeleteObject(regions[i]);
  GlobalUnlock(block);
  GlobalFree(block);
}

void BuildMediaList(SheetContext* s) {
  // Must run before FillMediaTypeList, which reads the list, the count and the default position
  // made here. RefreshSetupPage keeps that order.
  s->MediaListFlags = 0;
  WCHAR file[64] = {}, section[64] = {};
  HMODULE self = GetDriverModule();
  if (LoadResourceString(self, 2102, file, 64) > 0 && LoadResourceString(self, 2058, section, 64) > 0) {
    const UINT keys[3] = {2060, 2061, 2062};
    // Each key with a value other than 0 sets one bit: string 2060 bit 1 for media code 21, 2061
    // bit 2 for code 6, and 2062 bit 4 for code 8. Without the file or section name the bits stay
    // clear and these three media types are left out.
    for (int k = 0; k < 3; ++k) {
      WCHAR key[64] = {};
      if (LoadResourceString(self, keys[k], key, 64) > 0 && GetPrivateProfileIntW(section, key, 0, file))
        s->MediaListFlags |= static_cast<WORD>(1u << k);
    }
  }
  // MediaList points into the sheet context's own store, so nothing is allocated here or needs to
  // be freed.
  s->MediaList = s->MediaListStore;
  s->MediaCount = 0;
  s->MediaCurrent = 0;
  INT count = std::clamp<INT>(s->Caps.mediaTypes.count, 0, kSourceListCapacity);
  for (INT j = 0; j < count; ++j) {
    // Hidden types shift the positions, so the default's place is the number of entries kept
    // before it: default row 3 with one earlier row hidden becomes position 2.
    if (j == s->Caps.mediaTypes.defaultIndex) s->MediaCurrent = s->MediaCount;
    INT code = GetMediaTypeCode(&s->Caps, j);
    if ((code == 21 && !(s->MediaListFlags & 1)) || (code == 6 && !(s->MediaListFlags & 2)) ||
        (code == 8 && !(s->MediaListFlags & 4)))
      continue;
    // The store holds every media type a model can list; nothing is
    // written past it.
    if (s->MediaCount >= kMediaListStoreEntries) break;
    // The store holds the row of the media type in the model's list, not its code.
    s->MediaListStore[s->MediaCount++] = j;
  }
}

INT FillMediaTypeList(HWND page, SheetContext* s) {
  const PrivateDevMode& pd = *s->PrivateDm;
  // The result is a model row like those in MediaList, so the loop can compare them directly. If
  // it is not in the list, the default position from BuildMediaList stands.
  const INT model = MediaTypeForPaper(&s->Caps, s->DevMode->dmPaperSize, pd.UserDefPaperKind, pd.MediaType);
  INT position = static_cast<INT>(s->MediaCurrent);
  for (INT k = 0; k < s->MediaCount; ++k)
    if (s->MediaList[k] == model) position = k;
  Combo(page, IDC_SETUP_MEDIA_LIST, CB_RESETCONTENT);
  // The item data is the position in MediaList. OnMedia uses it to get back to the row, and from
  // there to the media code.
  for (INT k = 0; k < s->MediaCount; ++k)
    AddString(page, IDC_SETUP_MEDIA_LIST, s->StringLib, static_cast<UINT>(GetMediaTypeStringId(&s->Caps, s->MediaList[k])), k);
  Select(page, IDC_SETUP_MEDIA_LIST, position);
  return position;
}

// This is more than a test: on a direct or raw-only queue it shows a message box and returns 1.
// Without printer information it returns 0, and the caller goes on as with an ordinary queue.
INT WarnDirectQueue(HWND page, SheetContext* s) {
  PRINTER_INFO_2W* info = GetPrinterInfo2(s->PrinterHandle);
  if (!info) return 0;
  const bool direct = (info->Attributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY)) != 0;
  // The attribute test is kept in a variable because the block is released before the result is
  // used.
  GlobalFree(info);
  if (!direct) return 0;
  WCHAR caption[64] = {}, text[520] = {};
  LoadResourceString(s->StringLib, 3801, caption, 64);
  LoadResourceString(s->StringLib, 4117, text, 520);
  MessageBoxW(page, text, caption, MB_ICONEXCLAMATION);
  return 1;
}

// The source and the two-sided choice are arguments because OnSource and OnDuplex ask before they
// store the new values.
void ShowManualDuplexWarning(HWND page, SheetContext* s, WORD source, WORD twoSided) {
  // With the duplex unit installed the printer prints both sides itself:
  // no sheet goes back into a tray by hand.
  if (s->PrivateDm->DeviceOption & DEVICE_OPTION_DUPLEX) return;
  // The warning's helpers work on the sheet's libraries, font and printer.
  SheetResources resources{};
  resources.StringLib = s->StringLib;
  resources.DialogLib = s->DialogLib;
  resources.DialogFont = s->DialogFont;
  resources.PrinterHandle = s->PrinterHandle;
  ShowManualDuplexCopiesWarning(page, &resources, source, twoSided);
}

namespace {

// Whether the printer prints two-sided: a model that always can (its
// Duplex feature), or one whose duplex unit is an option (DuplexOption)
// with the unit installed.
bool HasDuplex(const SheetContext* s) {
  if (s->Caps.modelFeatures & MODEL_FEATURE_DUPLEX) return true;
  return (s->Caps.modelFeatures & MODEL_FEATURE_DUPLEX_OPTION) && (s->PrivateDm->DeviceOption & DEVICE_OPTION_DUPLEX);
}

void FillLayoutList(HWND page, SheetContext* s) {
  Combo(page, IDC_LAYOUT_MODE_LIST, CB_RESETCONTENT);
  const PrivateDevMode& pd = *s->PrivateDm;
  for (INT item = 0; item <= 8; ++item) {
    // The booklet, item 1, needs manual two-sided printing or the duplex unit. Without it the
    // poster, item 2, moves to position 1, which is why the list is searched by item data and not
    // by position.
    if (item == 1 && !pd.ManualDuplex && !(pd.DeviceOption & DEVICE_OPTION_DUPLEX)) continue;
    AddString(page, IDC_LAYOUT_MODE_LIST, s->StringLib, static_cast<UINT>(4600 + item), item);
  }
  // The layout mode serves directly as item data. In normal mode with several pages per sheet
  // NupIndex + 2 takes its place, so NupIndex 2 selects item 4.
  LONG_PTR wanted = pd.LayoutMode;
  if (pd.LayoutMode == LAYOUT_MODE_NORMAL && pd.NupIndex != 0) wanted = pd.NupIndex + 2;
  Select(page, IDC_LAYOUT_MODE_LIST, std::max(FindData(page, IDC_LAYOUT_MODE_LIST, wanted), 0));
}

void UpdateDuplexVisibility(HWND page, SheetContext* s) {
  bool shown = s->PrivateDm->LayoutMode == LAYOUT_MODE_NORMAL && HasDuplex(s);
  for (int id : {IDC_TWO_SIDED_LABEL, IDC_TWO_SIDED_LIST, IDC_TWO_SIDED_PICTURE}) {
    HWND c = GetDlgItem(page, id);
    ShowWindow(c, shown ? SW_SHOW : SW_HIDE);
    // The controls are enabled even while hidden, so a read-only page has to disable them after
    // this has run.
    EnableWindow(c, TRUE);
  }
  // The help button of the two-sided choice stands beside it, while there
  // is help to open.
  HWND help = GetDlgItem(page, IDC_TWO_SIDED_HELP);
  const bool helpShown = shown && HelpAvailable();
  ShowWindow(help, helpShown ? SW_SHOW : SW_HIDE);
  EnableWindow(help, helpShown ? TRUE : FALSE);
}

// The two-sided picture shows the choice: one sheet, or a sheet turned over
// its long or its short edge.
void UpdateDuplexPicture(HWND page, SheetContext* s) {
  HWND picture = GetDlgItem(page, IDC_TWO_SIDED_PICTURE);
  if (!picture) return;
  const SHORT d = s->DevMode->dmDuplex;
  SendMessageW(picture, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib), d == 2 ? 121 : d == 3 ? 122 : 120);
}

void UpdateLogo(HWND page, SheetContext* s) {
  HWND logo = GetDlgItem(page, IDC_LOGO);
  if (!logo) return;
  SendMessageW(logo, MBM_SETSTATE, 1, 0);
  SendMessageW(logo, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib),
               ReadNewLogoFlag(s->PrinterHandle, s->Caps.driverName) == 1 ? 331 : 330);
}

void FillDuplexList(HWND page, SheetContext* s) {
  Combo(page, IDC_TWO_SIDED_LIST, CB_RESETCONTENT);
  DWORD f = s->PrivateDm->FinishingFlags;
  for (INT d = 1; d <= 3; ++d) {
    // The same two flag groups as in FillBindingEdgeList: the first removes the short-edge choice,
    // the second the long-edge one. The test on the next line looks at the first group again, so
    // with both groups set the long-edge choice remains and some two-sided item is left.
    if (d == 3 && (f & 0x1110000)) continue;
    if (d == 2 && !(f & 0x1110000) && (f & 0x2220000)) continue;
    AddString(page, IDC_TWO_SIDED_LIST, s->StringLib, static_cast<UINT>(4700 + d - 1), d);
  }
  // Any duplex value other than 2 or 3 counts as one-sided. A choice removed above also shows the
  // first item, but dmDuplex is not changed here.
  INT d = s->DevMode->dmDuplex == 2 ? 2 : s->DevMode->dmDuplex == 3 ? 3 : 1;
  Select(page, IDC_TWO_SIDED_LIST, std::max(FindData(page, IDC_TWO_SIDED_LIST, d), 0));
}

// Item 33: "<first page> : <its source>" while the first page comes from
// another source, else empty.
void UpdateFirstPageSourceText(HWND page, SheetContext* s) {
  const PrivateDevMode& pd = *s->PrivateDm;
  std::u16string text;
  if (pd.CoverPrint != 0) {
    WCHAR part[128] = {};
    LoadResourceString(s->StringLib, 4400, part, 128);
    text = part;
    text += u" : ";
    // The source as the source lists name it; a code the model lists no
    // source for by the first-page names.
    if (GetSourceNameByCode(&s->Caps, pd.CoverSource, part, 128) == 0)
      LoadResourceString(s->StringLib, FirstPageSourceStringId(s, pd.CoverSource), part, 128);
    text += part;
  }
  SetDlgItemTextW(page, IDC_FIRST_PAGE_SOURCE_TEXT, text.c_str());
}

// These texts are drawn from the stored settings, so this belongs after the last change of a
// handler.
void UpdateTexts(HWND page, SheetContext* s) {
  UpdateLayoutPreview(page, s);
  UpdatePaperSizeText(page, s);
  UpdateFirstPageSourceText(page, s);
  UpdateSettingsSummary(page, s, 6);
}

// Shows 613 in place of 112 while fit to page is on (the page then edits
// the paper the job is printed on), else the paper size list.
void ShowPaperOrOutputList(HWND page, SheetContext* s) {
  HWND output = GetDlgItem(page, IDC_SETUP_OUTPUT_PAPER_LIST);
  // On a template without the output list the paper size list must stay visible, so nothing is
  // switched.
  if (!output) return;
  const bool fit = (s->PrivateDm->PaperFlags & PAPER_FIT_TO_PAGE) != 0;
  ShowWindow(output, fit ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(page, IDC_SETUP_PAPER_SIZE_LIST), fit ? SW_HIDE : SW_SHOW);
}

// The source picture follows dmDefaultSource: its picture and trays, and
// the tray of the source list's position.
void UpdateSourcePicture(HWND page, SheetContext* s, INT position) {
  // The picture and its regions are set first, so that the selection applies to the new regions.
  // The position means the same thing in both controls: item n of the list is region n.
  SetSourcePicture(page, SourcePictureValue(s), s);
  SendDlgItemMessageW(page, IDC_SETUP_SOURCE_PICTURE, RSM_SETCURSEL, static_cast<WPARAM>(position), 0);
}

void OnPaper(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  INT at = Selection(page, IDC_SETUP_PAPER_SIZE_LIST);
  if (at < 0) return;
  INT code = static_cast<INT>(ItemData(page, IDC_SETUP_PAPER_SIZE_LIST, at));
  // Only the paper is new; source, media, duplex and layout are the current ones. No setting is
  // written by this handler before the check has returned 1.
  if (CheckCurrent(page, s, CHANGE_PAPER_SIZE, code, code, dm->dmDefaultSource, static_cast<WORD>(MediaCode(s)),
                   static_cast<WORD>(dm->dmDuplex), pd.LayoutMode) == 1) {
    INT index = FindPaperIndex(&s->Caps, code);
    // For the three custom codes this branch stores nothing itself and leaves that to
    // SetupPageCustomSize.
    if (code == 256 || code == 263 || code == 264) {
      SetupPageCustomSize(page, s, code);
    } else if (index == -2) {
      UserPaperEntry entry{};
      if (QueryUserPapers(&s->Caps, UPQ_ENTRIES | UPQ_ALL_PAPERS, &entry, code) != -1) {
        // The kind is kept along with the size because FillMediaTypeList needs it to find the
        // media type that goes with the paper. A model paper sets it back to 0 below.
        pd.UserDefPaperKind = entry.kind ? 1 : 0;
        pd.CustomSizeUnit = entry.inch;
        dm->dmPaperWidth = static_cast<SHORT>(entry.width), dm->dmPaperLength = static_cast<SHORT>(entry.length);
      }
      dm->dmPaperSize = static_cast<SHORT>(code);
    } else {
      // A code without a row borrows the default paper's size for the moment. RefreshSetupPage
      // then reaches ValidatePaper, which replaces the code as well.
      if (index < 0) index = s->Caps.activePapers.defaultIndex;
      INT w = 0, l = 0;
      GetPaperSize(&s->Caps, index, &w, &l);
      dm->dmPaperSize = static_cast<SHORT>(code);
      dm->dmPaperWidth = static_cast<SHORT>(w), dm->dmPaperLength = static_cast<SHORT>(l);
      pd.UserDefPaperKind = 0;
    }
    RefreshSetupPage(page, s);
    SelectPaperSource(page, s, dm->dmDefaultSource);
    MarkPaperChange(page, s);
  } else {
    // After a refusal the DEVMODE still has the old paper, so refilling the list brings the old
    // selection back.
    Select(page, IDC_SETUP_PAPER_SIZE_LIST, FillPaperSizeList(page, s));
  }
  // Done after both branches, because the refresh or the custom size step may have left another
  // code in dmPaperSize than the one picked.
  SetPaperFields(dm);
  // The items of this list begin with the name of the paper, so they are rebuilt whenever the
  // paper may have changed.
  Select(page, IDC_SETUP_OUTPUT_PAPER_LIST, FillOutputPaperList(page, s));
  NotifySheetChanged(page);
  UpdateTexts(page, s);
}

// The output paper list (613, shown while fit to page is on): the paper
// the job is printed on, checked as a paper change of that paper.
void OnOutputPaper(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  INT at = Selection(page, IDC_SETUP_OUTPUT_PAPER_LIST);
  if (at < 0) return;
  INT code = static_cast<INT>(ItemData(page, IDC_SETUP_OUTPUT_PAPER_LIST, at));
  // CheckCurrent has no argument for an output paper, so the reason is packed here and Check is
  // called directly. The document's paper stays as it is and the picked code goes in as the output
  // paper.
  DWORD reason = (static_cast<DWORD>(static_cast<WORD>(code)) << 16) | CHANGE_PAPER_SIZE;
  if (Check(page, s, reason, dm->dmPaperSize, dm->dmDefaultSource, static_cast<WORD>(MediaCode(s)),
            static_cast<WORD>(dm->dmDuplex), pd.LayoutMode, code) == 1) {
    pd.FitPaperSize = code;
    OutputPaperSize(s, code, &pd.FirstUserWidth, &pd.FirstUserLength);
    RefreshPaperControls(page, s, IDC_SETUP_OUTPUT_PAPER_LIST);
    RefreshSetupPage(page, s);
    MarkPaperChange(page, s);
  } else {
    Select(page, IDC_SETUP_OUTPUT_PAPER_LIST, FillOutputPaperList(page, s));
  }
  NotifySheetChanged(page);
  UpdateTexts(page, s);
}

// A source chosen in the list (114) or on the picture (150, the tray's
// region index as the list position).
void OnSource(HWND page, SheetContext* s, WORD from, INT at) {
  DEVMODEW* dm = s->DevMode;
  const bool picture = from == IDC_SETUP_SOURCE_PICTURE;
  const INT items = static_cast<INT>(Combo(page, IDC_SETUP_SOURCE_LIST, CB_GETCOUNT));
  // A tray index from the picture can lie beyond the end of the list, as the regions depend on the
  // model class and the items on its bins. Such a click is ignored.
  if (at < 0 || at >= items) return;
  INT code = GetSourceCode(&s->Caps, static_cast<INT>(ItemData(page, IDC_SETUP_SOURCE_LIST, at)));
  INT old = dm->dmDefaultSource;
  // A click on the tray already in use changes nothing, so it only moves the focus to the list and
  // skips the check and the refresh.
  if (picture && code == old) {
    SetFocus(GetDlgItem(page, IDC_SETUP_SOURCE_LIST));
    return;
  }
  INT position = at;
  if (CheckCurrent(page, s, CHANGE_PAPER_SOURCE, code, dm->dmPaperSize, static_cast<SHORT>(code),
                   static_cast<WORD>(MediaCode(s)), static_cast<WORD>(dm->dmDuplex), s->PrivateDm->LayoutMode) == 1) {
    // The warning comes once the check has accepted the source, and before it is stored.
    ShowManualDuplexWarning(page, s, static_cast<WORD>(code), static_cast<WORD>(s->PrivateDm->DuplexActive));
    dm->dmDefaultSource = static_cast<SHORT>(code);
    RefreshPaperControls(page, s, from);
    RefreshSetupPage(page, s);
    MarkPaperChange(page, s);
    // The refresh has rebuilt the list, so the position passed in may no longer fit and the source
    // is searched again by its code.
    position = std::max(FindSourcePosition(page, s, code), 0);
  } else {
    position = SelectPaperSource(page, s, old);
  }
  // Runs after a refusal too, so that the picture goes back to the tray of the old source along
  // with the list.
  UpdateSourcePicture(page, s, position);
  // A click on the picture does not move the list by itself, so its selection is set here.
  if (picture) Select(page, IDC_SETUP_SOURCE_LIST, position);
  if (dm->dmDefaultSource != old) {
    NotifySheetChanged(page);
    if (!picture) UpdateLayoutPreview(page, s);
  }
  if (picture) SetFocus(GetDlgItem(page, IDC_SETUP_SOURCE_LIST));
}

void OnMedia(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  INT at = Selection(page, IDC_SETUP_MEDIA_LIST);
  if (at < 0) return;
  INT k = static_cast<INT>(ItemData(page, IDC_SETUP_MEDIA_LIST, at));
  // The item data indexes MediaList on the next line, so a value outside the list, such as -1 for
  // a missing item, must stop here.
  if (k < 0 || k >= s->MediaCount) return;
  INT code = GetMediaTypeCode(&s->Caps, s->MediaList[k]);
  if (CheckCurrent(page, s, CHANGE_MEDIA_TYPE, code, dm->dmPaperSize, dm->dmDefaultSource, static_cast<WORD>(code),
                   static_cast<WORD>(dm->dmDuplex), s->PrivateDm->LayoutMode) == 1) {
    // The code is written to both the low and the high place of MediaType after both are cleared;
    // the other bits of the word are kept.
    s->PrivateDm->MediaType =
        static_cast<WORD>((s->PrivateDm->MediaType & ~MEDIA_CODES_MASK) | (code & MEDIA_CODE_MASK) |
                          ((code & MEDIA_CODE_MASK) << MEDIA_CODE_HIGH_SHIFT));
    RefreshPaperControls(page, s, IDC_SETUP_MEDIA_LIST);
    RefreshSetupPage(page, s);
    MarkPaperChange(page, s);
  } else {
    FillMediaTypeList(page, s);
  }
  NotifySheetChanged(page);
}

void OnLayout(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  INT at = Selection(page, IDC_LAYOUT_MODE_LIST);
  if (at < 0) return;
  INT item = static_cast<INT>(ItemData(page, IDC_LAYOUT_MODE_LIST, at));
  // The value goes in twice, as the new value in the reason and as the layout itself. For several
  // pages per sheet the check therefore gets the item number, 3 to 8, as the layout.
  auto check = [&](DWORD reason, INT value) {
    return CheckCurrent(page, s, reason, value, dm->dmPaperSize, dm->dmDefaultSource, static_cast<WORD>(MediaCode(s)),
                        static_cast<WORD>(dm->dmDuplex), value) == 1;
  };
  bool changed = false;
  // The assignment inside the condition is intended: when the queue warning has been shown the
  // check is skipped and changed stays false.
  if (item == 2) {
    // A queue that prints directly takes no poster (nor booklet): the
    // message says so and the old choice stays.
    if (!WarnDirectQueue(page, s) && (changed = check(CHANGE_POSTER, 2))) {
      pd.LayoutMode = LAYOUT_MODE_POSTER;
      FillStaplePunchList(page, s);
    }
  } else if (item == 1) {
    if (!WarnDirectQueue(page, s) && (changed = check(CHANGE_BOOKLET, 1))) {
      // A booklet counts as two-sided whatever dmDuplex says, so the flag is set and the warning
      // gets 1. RefreshSetupPage applies the same rule.
      pd.DuplexActive = 1;
      ShowManualDuplexWarning(page, s, static_cast<WORD>(dm->dmDefaultSource), 1);
      pd.LayoutMode = LAYOUT_MODE_BOOKLET;
      FillStaplePunchList(page, s);
    }
    UpdateSettingsSummary(page, s, 7);
  } else if (item == 0) {
    // Going back to one page needs no conflict check. The grid fields are all reset, because
    // FillBindingEdgeList compares rows with columns and FillLayoutList reads NupIndex.
    pd.PagesPerSheet = pd.NupRows = pd.NupColumns = 1, pd.NupIndex = 0, pd.LayoutMode = LAYOUT_MODE_NORMAL;
    changed = true;
  } else if (item >= 3 && item <= 8) {
    if ((changed = check(CHANGE_PAGES_PER_SHEET, item))) {
      // Item 5 takes entry 3: NupIndex 3, six pages in two rows and three columns.
      const NupChoice& c = kNupChoices[item - 2];
      pd.LayoutMode = LAYOUT_MODE_NORMAL, pd.NupIndex = c.index, pd.PagesPerSheet = c.pages, pd.NupRows = c.rows,
      pd.NupColumns = c.columns;
    }
  }
  if (changed) MarkSettingsModified(page, s);
  UpdateDuplexVisibility(page, s);
  // BandArea and BandWidth are the values in effect, and each layout kind has its own stored pair.
  // They are loaded before FillBindingEdgeList, which selects the edge from BandArea.
  if (pd.LayoutMode == LAYOUT_MODE_BOOKLET)
    pd.BandArea = pd.BandAreaBooklet, pd.BandWidth = pd.BandWidthBooklet;
  else pd.BandArea = pd.BandAreaNup, pd.BandWidth = pd.BandWidthNup;
  FillBindingEdgeList(page, s);
  // After a refused choice the layout fields still have their old values, so this refill also puts
  // the layout list back to the old item.
  RefreshSetupPage(page, s);
  UpdateLayoutPreview(page, s);
  NotifySheetChanged(page);
}

// Button 122: the layout options dialog edits the working DEVMODE; on OK
// the layout list shows the pages-per-sheet choice it made.
void OnLayoutOptions(HWND page, SheetContext* s) {
  // With any result other than IDOK the page is left as it is, with no refresh and no change
  // notice.
  if (ResourceDialogBox(s->DialogLib, IDD_LAYOUT_OPTIONS, page, LayoutOptionsDlgProc, reinterpret_cast<LPARAM>(s)) !=
      IDOK)
    return;
  const PrivateDevMode& pd = *s->PrivateDm;
  if (pd.LayoutMode == LAYOUT_MODE_NORMAL)
    Select(page, IDC_LAYOUT_MODE_LIST, std::max(FindData(page, IDC_LAYOUT_MODE_LIST, pd.NupIndex == 0 ? 0 : pd.NupIndex + 2), 0));
  UpdateLayoutPreview(page, s);
  // The list shows the entry the dialog left in effect: "Current Settings"
  // after a change, the entry before when nothing was changed.
  ShowSettingsChange(page, s);
  UpdateSavedSettingButtons(page, s);
  NotifySheetChanged(page);
}

void OnDuplex(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  INT at = Selection(page, IDC_TWO_SIDED_LIST);
  if (at < 0) return;
  INT d = static_cast<INT>(ItemData(page, IDC_TWO_SIDED_LIST, at));
  if (CheckCurrent(page, s, CHANGE_DUPLEX, d, dm->dmPaperSize, dm->dmDefaultSource, static_cast<WORD>(MediaCode(s)),
                   static_cast<WORD>(d), pd.LayoutMode) == 1) {
    // Both get 1 for either two-sided choice and 0 for one-sided: the flag does not tell the long
    // edge from the short one, dmDuplex does.
    ShowManualDuplexWarning(page, s, static_cast<WORD>(dm->dmDefaultSource), d != 1 ? 1 : 0);
    pd.DuplexActive = d != 1 ? 1 : 0;
    dm->dmDuplex = static_cast<SHORT>(d);
    // The binding edge follows the new direction.
    if (d == DMDUP_VERTICAL && (pd.BandArea == (BINDING_MARGIN_ON | BINDING_EDGE_TOP) ||
                                pd.BandArea == (BINDING_MARGIN_ON | BINDING_EDGE_BOTTOM)))
      pd.BandArea = pd.BandAreaNup = BINDING_MARGIN_ON | BINDING_EDGE_LEFT;
    // Long-edge duplex moves a top or bottom margin to the left, short-edge duplex a left or right
    // one to the top. BandAreaNup is written too, because OnLayout reloads BandArea from it and
    // would bring the old edge back. With the margin bit off none of the comparisons match and the
    // value stays.
    if (d == DMDUP_HORIZONTAL && (pd.BandArea == (BINDING_MARGIN_ON | BINDING_EDGE_LEFT) ||
                                  pd.BandArea == (BINDING_MARGIN_ON | BINDING_EDGE_RIGHT)))
      pd.BandArea = pd.BandAreaNup = BINDING_MARGIN_ON | BINDING_EDGE_TOP;
    MarkSettingsModified(page, s);
    RefreshSetupPage(page, s);
  } else {
    // The old choice comes back from dmDuplex, which a refusal leaves unchanged.
    FillDuplexList(page, s);
    UpdateSettingsSummary(page, s, 7);
  }
  UpdateLayoutPreview(page, s);
  NotifySheetChanged(page);
}

}  // namespace

INT FindSourcePosition(HWND page, SheetContext* s, INT code) {
  // The search runs from the end, so of several items with the same code the last is found,
  // whereas FillPaperSourceList selects the first.
  for (INT i = static_cast<INT>(Combo(page, IDC_SETUP_SOURCE_LIST, CB_GETCOUNT)) - 1; i >= 0; --i)
    if (GetSourceCode(&s->Caps, static_cast<INT>(ItemData(page, IDC_SETUP_SOURCE_LIST, i))) == code) return i;
  return -1;
}

// 0 means either the first item or a code that is not listed. In the second case the selection in
// the list is left alone.
INT SelectPaperSource(HWND page, SheetContext* s, INT code) {
  INT at = FindSourcePosition(page, s, code);
  if (at < 0) return 0;
  Select(page, IDC_SETUP_SOURCE_LIST, at);
  return at;
}

void RefreshPaperControls(HWND page, SheetContext* s, INT changedId) {
  // The control the user has just changed is skipped. 112 is the paper size list, 613 the output
  // paper list, 114 and 150 the source list and its picture, 116 the media list. Of the two paper
  // lists only the one in use is refilled.
  if (changedId != 112 && changedId != 613) {
    if (s->PrivateDm->PaperFlags & PAPER_FIT_TO_PAGE)
      Select(page, IDC_SETUP_OUTPUT_PAPER_LIST, FillOutputPaperList(page, s));
    else Select(page, IDC_SETUP_PAPER_SIZE_LIST, FillPaperSizeList(page, s));
  }
  if (changedId != 114 && changedId != 150) SelectPaperSource(page, s, s->DevMode->dmDefaultSource);
  if (changedId != 116) FillMediaTypeList(page, s);
}

void UpdateSavedSettingButtons(HWND page, SheetContext* s) {
  const SHORT index = GetSavedSettingIndex(s->PrivateDm);
  Select(page, IDC_SAVED_SETTINGS_LIST, index);
  // Delete needs an index of 2 or more, so the first two entries of the list cannot be deleted,
  // and the user must be allowed to edit.
  EnableWindow(GetDlgItem(page, IDC_SAVED_SETTINGS_DELETE), index >= 2 && s->MayEdit ? TRUE : FALSE);
}

// Rebuilds the page from the working DEVMODE, and is not read-only: it can replace a paper the
// model does not offer, reset the output paper, set DuplexActive and switch duplex off. Handlers
// store their change first and refresh afterwards.
void RefreshSetupPage(HWND page, SheetContext* s, BOOL keepSavedList) {
  if (!s || !s->DevMode || !s->PrivateDm) return;
  if (!keepSavedList) RefreshSavedSettingsList(page, s);
  UpdateSavedSettingButtons(page, s);
  // The paper list is filled first because it validates dmPaperSize, which the output paper list
  // and the media list read.
  Select(page, IDC_SETUP_PAPER_SIZE_LIST, FillPaperSizeList(page, s));
  if (GetDlgItem(page, IDC_SETUP_OUTPUT_PAPER_LIST)) Select(page, IDC_SETUP_OUTPUT_PAPER_LIST, FillOutputPaperList(page, s));
  ShowPaperOrOutputList(page, s);
  const INT source = FillPaperSourceList(page, s);
  Select(page, IDC_SETUP_SOURCE_LIST, source);
  UpdateSourcePicture(page, s, source);
  // The media list must be built before it is filled, as the fill takes its entries and default
  // position from it.
  BuildMediaList(s);
  FillMediaTypeList(page, s);
  FillLayoutList(page, s);
  UpdateDuplexVisibility(page, s);
  FillDuplexList(page, s);
  FillBindingEdgeList(page, s);
  FillStaplePunchList(page, s);
  PrivateDevMode& pd = *s->PrivateDm;
  // DuplexActive is derived anew from dmDuplex; a booklet then sets it to 1 even when dmDuplex is
  // 1.
  pd.DuplexActive = s->DevMode->dmDuplex == 1 ? 0 : 1;
  if (pd.LayoutMode == LAYOUT_MODE_BOOKLET) pd.DuplexActive = 1;
  // A queue that prints directly prints one-sided; the list shows it.
  if (WarnDirectQueue(page, s)) {
    s->DevMode->dmDuplex = 1;
    pd.DuplexActive = 0;
    // The list was filled before the queue was asked, so it is filled again with the one-sided
    // choice. The picture and the texts follow below and already see the new value.
    FillDuplexList(page, s);
  }
  UpdateDuplexPicture(page, s);
  UpdateLogo(page, s);
  UpdateTexts(page, s);
}

INT SetupPageDefaultButton(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  const ModelCaps& caps = s->Caps;
  // The model's default paper and source, with media code 0, against the
  // rest of the current settings.
  const INT slot = caps.activePapers.defaultIndex;
  // A default up to kUserPaperBaseId is a row of the model's papers and is turned into a code; a
  // higher value is already the paper code.
  const INT paper = slot <= kUserPaperBaseId ? GetPaperCode(&caps, slot) : slot;
  const INT bin = caps.bins.defaultIndex;
  // A default bin of -1 means that the default source is one by paper type, whose index starts at
  // kPaperTypeSourceBase.
  const INT source = bin == -1 ? GetSourceCode(&caps, kPaperTypeSourceBase + caps.paperTypeSources.defaultIndex)
                               : GetSourceCode(&caps, bin);
  DWORD reason = (static_cast<DWORD>(static_cast<WORD>(paper)) << 16) | CHANGE_PAPER_SIZE;
  // The default paper is passed as its own output paper, so the current FitPaperSize has no part
  // in the check. If the check refuses, or the defaults cannot be applied, the result is 0 and the
  // page is not refreshed.
  if (Check(page, s, reason, paper, static_cast<SHORT>(source), 0, static_cast<WORD>(dm->dmDuplex), pd.LayoutMode,
            paper) != 1)
    return 0;
  if (!ApplySetupDefaults(s, kModelDefaultsSource)) return 0;
  RefreshSetupPage(page, s);
  ShowSettingsAfterDefaults(page, s);
  NotifySheetChanged(page);
  return 1;
}

INT SetupPageSavedSettingChoice(HWND page, SheetContext* s) {
  INT changed = ApplySavedSettingChoice(page, s);
  UpdateSavedSettingButtons(page, s);
  // TRUE leaves the saved settings list as it is, since the choice has just been made in it. The
  // buttons are updated even when the choice changed nothing.
  if (changed) RefreshSetupPage(page, s, TRUE);
  return changed;
}

INT_PTR CALLBACK SetupDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return 1;
  SheetContext* s = Sheet(page);
  switch (msg) {
    case WM_INITDIALOG: {
      s = AttachPageSheet(page, lParam);
      if (!s) return 0;
      // Only the fixed texts are set here. The lists are filled when the page is activated,
      // through WM_CHILDACTIVATE.
      SetDlgItemTextsFromTable(page, kSetupTexts, s->StringLib);
      return 0;
    }
    case WM_CHILDACTIVATE:
      if (!s) return 0;
      RefreshSetupPage(page, s);
      // Must come after the refresh, because UpdateDuplexVisibility enables the two-sided controls
      // and would undo this.
      if (!s->MayEdit)
        for (int id : {IDC_SETUP_PAPER_SIZE_LABEL, IDC_SETUP_PAPER_SIZE_LIST, IDC_SETUP_OUTPUT_PAPER_LIST, IDC_SETUP_SOURCE_LABEL, IDC_SETUP_SOURCE_LIST, IDC_SETUP_MEDIA_LABEL, IDC_SETUP_MEDIA_LIST, IDC_SETUP_PAPER_FEED_BUTTON, IDC_LAYOUT_MODE_LIST, IDC_LAYOUT_OPTIONS_BUTTON, IDC_TWO_SIDED_LIST, IDC_TWO_SIDED_PICTURE, IDC_SAVED_SETTINGS_LIST, IDC_SAVED_SETTINGS_SAVE, IDC_SAVED_SETTINGS_DELETE, IDC_SETUP_SOURCE_PICTURE, IDC_LAYOUT_PREVIEW, IDC_PAPER_TEXT, IDC_LOGO, IDC_DEFAULTS, IDC_ALL_DEFAULTS})
          EnableWindow(GetDlgItem(page, id), FALSE);
      return 0;
    case WM_NCPAINT:
      // The page is brought up to date first; the picture then realises
      // its palette, as when the window is about to be activated.
      UpdateWindow(page);
      SendDlgItemMessageW(page, IDC_SETUP_SOURCE_PICTURE, WM_QUERYNEWPALETTE, 0, 0);
      return 0;
    case WM_QUERYNEWPALETTE:
      return SendDlgItemMessageW(page, IDC_SETUP_SOURCE_PICTURE, WM_QUERYNEWPALETTE, wParam, lParam);
    case WM_PAINT:
      // The page paints its background over its children: the pictures
      // are drawn again after it.
      for (int id : {IDC_SETUP_SOURCE_PICTURE, IDC_TWO_SIDED_PICTURE, IDC_LOGO}) InvalidateRect(GetDlgItem(page, id), nullptr, FALSE);
      return 0;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lParam);
      if (!s || !n) return 0;
      // Activation in the property sheet is sent on as WM_CHILDACTIVATE, so the page is rebuilt
      // from the shared sheet settings each time it comes to the front.
      if (n->code == PSN_SETACTIVE) SendMessageW(page, WM_CHILDACTIVATE, 0, 0);
      if (n->code == PSN_HELP) WinHelpW(n->hwndFrom, GetHelpFilePath(), HELP_CONTEXT, HELP_SETUP_PAGE);
      // Cancel clears the changed flag, while apply sets it before CommitSheetResult runs.
      if (n->code == PSN_RESET) s->SheetFlags &= static_cast<WORD>(~SHEET_CHANGED);
      if (n->code == PSN_APPLY) {
        s->SheetFlags |= SHEET_CHANGED;
        CommitSheetResult(s, 1);
      }
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowPageControlHelp(page, msg, wParam, lParam, kSetupPageHelp, 60);
      return 1;
    case WM_COMMAND: {
      // Controls can send WM_COMMAND while the dialog is still being created, before the sheet is
      // attached.
      if (!s) return 0;
      WORD id = LOWORD(wParam), code = HIWORD(wParam);
      bool list = id == IDC_SETUP_PAPER_SIZE_LIST || id == IDC_SETUP_OUTPUT_PAPER_LIST || id == IDC_SETUP_SOURCE_LIST || id == IDC_SETUP_MEDIA_LIST || id == IDC_LAYOUT_MODE_LIST || id == IDC_TWO_SIDED_LIST ||
                  id == IDC_SAVED_SETTINGS_LIST;
      // Combo boxes also report focus changes and opening or closing; those are dropped.
      // CB_SETCURSEL sends no CBN_SELCHANGE, so the handlers can refill and select in these lists
      // without calling themselves again.
      if (list && code != CBN_SELCHANGE) return 0;
      switch (id) {
        case IDC_SETUP_PAPER_SIZE_LIST: OnPaper(page, s); return 1;
        case IDC_SETUP_OUTPUT_PAPER_LIST: OnOutputPaper(page, s); return 1;
        case IDC_SETUP_SOURCE_LIST: OnSource(page, s, IDC_SETUP_SOURCE_LIST, Selection(page, IDC_SETUP_SOURCE_LIST)); return 1;
        // The source picture sends the index of the tray chosen.
        case IDC_SETUP_SOURCE_PICTURE: OnSource(page, s, IDC_SETUP_SOURCE_PICTURE, static_cast<INT>(lParam)); return 1;
        case IDC_SETUP_MEDIA_LIST: OnMedia(page, s); return 1;
        case IDC_LAYOUT_MODE_LIST: OnLayout(page, s); return 1;
        case IDC_TWO_SIDED_LIST: OnDuplex(page, s); return 1;
        case IDC_LAYOUT_OPTIONS_BUTTON: OnLayoutOptions(page, s); return 1;
        case IDC_TWO_SIDED_HELP: WinHelpW(page, GetHelpFilePath(), HELP_CONTEXT, HELP_SETUP_DUPLEX_BUTTON); return 1;
        case IDC_DEFAULTS: SetupPageDefaultButton(page, s); return 1;
        case IDC_SETUP_PAPER_FEED_BUTTON: SetupPagePaperFeedButton(page, s); return 1;
        case IDC_SAVED_SETTINGS_LIST: SetupPageSavedSettingChoice(page, s); return 1;
        case IDC_SAVED_SETTINGS_SAVE:
          // Saving can change the list and the chosen entry, so the selection and the state of the
          // Delete button are brought up to date afterwards.
          SaveSettingsAs(page, s);
          UpdateSavedSettingButtons(page, s);
          return 1;
        case IDC_SAVED_SETTINGS_DELETE: {
          DeleteSavedSetting(page, s);
          UpdateSavedSettingButtons(page, s);
          // Delete may now be disabled: Save takes the focus and the default.
          HWND save = GetDlgItem(page, IDC_SAVED_SETTINGS_SAVE);
          SetFocus(save);
          SendMessageW(save, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
          SendDlgItemMessageW(page, IDC_SAVED_SETTINGS_DELETE, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
          return 1;
        }
        case IDC_SETUP_ABOUT_BUTTON:
          ResourceDialogBox(s->DialogLib, IDD_ABOUT, page, AboutDlgProc, reinterpret_cast<LPARAM>(s));
          return 1;
        default: return 0;
      }
    }
    default:
      return 0;
  }
}
