// The Setup page of the document sheet (template 100): paper size, source
// and media, the layout (one page, booklet, poster, pages per sheet) and
// two-sided printing, with the layout preview, the paper text and the
// settings summary. Every change goes through the option-conflict check
// before it is stored in the sheet's working DEVMODE.
#include "ui/setup_page.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/profile.h"
#include "platform/text.h"
#include "platform/wnd_controls.h"
#include "platform/wnd_dialog.h"
#include "platform/wnd_propsheet.h"
#include "settings/capability_lookups.h"
#include "settings/global_tables.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/user_paper_table.h"
#include "ui/dialog_utils.h"
#include "ui/group_defaults.h"
#include "ui/layout_preview.h"
#include "ui/option_conflict.h"
#include "ui/saved_settings.h"

namespace {

// Each row pairs a control id with a string id, and WM_INITDIALOG hands the table to
// SetDlgItemTextsFromTable together with StringLib. No row count is passed, so the -1 row has to
// stay last.
const ControlTextEntry kSetupTexts[] = {
    {110, 2300}, {111, 2319}, {113, 2317}, {115, 2306}, {120, 5300}, {130, 4222},
    {140, 9601}, {142, 9602}, {143, 9603}, {20, 2207},  {-1, 0},
};

// The pages-per-sheet items of the layout list (item data 3-8).
struct NupChoice {
  LONG index, pages, rows, columns;
};
// The position in this table equals the stored NupIndex, and the layout list's item data is that
// index plus 2. Item 3 therefore means entry 1 (two pages, 1 x 2) and item 8 means entry 6 (16
// pages, 4 x 4). Rows times columns must equal pages in every entry.
const NupChoice kNupChoices[7] = {{0, 1, 1, 1}, {1, 2, 1, 2}, {2, 4, 2, 2}, {3, 6, 2, 3},
                                  {4, 8, 2, 4}, {5, 9, 3, 3}, {6, 16, 4, 4}};

// Returns the pointer that WM_INITDIALOG stored in DWLP_USER. Messages that arrive before it yield
// null, which is why the dialog procedure tests the result in each case that uses it.
SheetContext* Sheet(HWND page) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(page, DWLP_USER)); }

LRESULT Combo(HWND page, int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessageW(page, id, msg, wParam, lParam);
}

// CB_ADDSTRING reports failure as a negative value, and the data is then not set. The handlers
// identify an entry by its item data and not by its position, because several lists leave entries
// out.
INT AddItem(HWND page, int id, LPCWSTR text, LONG_PTR data) {
  INT at = static_cast<INT>(Combo(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  if (at >= 0) Combo(page, id, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
  return at;
}

LONG_PTR ItemData(HWND page, int id, INT at) { return Combo(page, id, CB_GETITEMDATA, static_cast<WPARAM>(at)); }
INT Selection(HWND page, int id) { return static_cast<INT>(Combo(page, id, CB_GETCURSEL)); }
void Select(HWND page, int id, INT at) { Combo(page, id, CB_SETCURSEL, static_cast<WPARAM>(at)); }

// The position of the item with that data, -1 when none has it.
INT FindData(HWND page, int id, LONG_PTR data) {
  INT n = static_cast<INT>(Combo(page, id, CB_GETCOUNT));
  for (INT i = 0; i < n; ++i)
    if (ItemData(page, id, i) == data) return i;
  return -1;
}

void AddString(HWND page, int id, HMODULE lib, UINT stringId, LONG_PTR data) {
  WCHAR text[128] = {};
  LoadResourceString(lib, stringId, text, 128);
  AddItem(page, id, text, data);
}

bool FinisherInstalled(const SheetContext* s) { return (s->Caps.finisherType & 0x8000) != 0; }

// With the 0x8000 finisher bit set, a paper is listed only if its source mask has at least one of
// the bits in 0xE0000. Without that bit every row passes.
bool PaperListed(const SheetContext* s, INT row) {
  return !FinisherInstalled(s) || (GetPaperSourceMask(&s->Caps, row) & 0xE0000) != 0;
}

// The conflict check of a proposed combination: 1 when it may be stored.
// The paper row is that of the paper with the current output paper, unless
// outputPaper names another one (the Default button checks the default paper
// with itself).
INT Check(HWND page, SheetContext* s, DWORD reason, INT paper, SHORT source, WORD media, WORD duplex, LONG layout,
          INT outputPaper = -1) {
  PrivateDevMode& pd = *s->PrivateDm;
  // The reason is stored before the check runs and stays stored after a refusal. Output bin,
  // device option, feed and finishing flags are taken from the current settings, so a proposal
  // differs from them only in the arguments given here.
  s->ChangeReason = reason;
  INT row = GetConflictPaperRow(s, paper, outputPaper >= 0 ? outputPaper : static_cast<INT>(pd.FitPaperSize & 0xFFFF));
  INT r = CheckOptionConflicts(page, s, row, source, media, duplex, pd.OutputBin, layout, pd.DeviceOption, pd.FeedFlags,
                               pd.FinishingFlags);
  return r;
}

INT CheckCurrent(HWND page, SheetContext* s, DWORD item, INT value, INT paper, SHORT source, WORD media, WORD duplex,
                 LONG layout) {
  // The low word names the setting being changed and the high word holds its proposed value:
  // choosing duplex 2 gives 0x20000 | CHANGE_DUPLEX. Only the low 16 bits of the value survive.
  DWORD reason = (static_cast<DWORD>(static_cast<WORD>(value)) << 16) | item;
  return Check(page, s, reason, paper, source, media, duplex, layout);
}

// Replaces a paper code the model no longer offers by its default paper.
void ValidatePaper(SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  INT index = FindPaperIndex(&s->Caps, dm->dmPaperSize);
  // A paper in the model's table stays if PaperListed accepts it. Index -2 stands for a user
  // paper, which is kept when its code is 276 or higher. Any other negative index means the code
  // is unknown, and the default paper replaces it.
  bool keep = index >= 0 ? PaperListed(s, index) : index == -2 ? dm->dmPaperSize >= 276 : false;
  if (keep) return;
  INT row = s->Caps.activePapers.defaultIndex, w = 0, l = 0;
  dm->dmPaperSize = static_cast<SHORT>(GetPaperCode(&s->Caps, row));
  GetPaperSize(&s->Caps, row, &w, &l);
  dm->dmPaperWidth = static_cast<SHORT>(w), dm->dmPaperLength = static_cast<SHORT>(l);
  // With these bits cleared, dmFields no longer presents the explicit width and length as valid,
  // so the paper is described by dmPaperSize alone.
  dm->dmFields &= ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
}

// Only code 256, the Windows user-defined size, keeps the explicit width and length bits. User
// papers with their own codes lose them, even though OnPaper also fills in their dimensions.
void SetPaperFields(DEVMODEW* dm) {
  if (dm->dmPaperSize == 256) dm->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  else dm->dmFields &= ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
}

// MediaType packs two media codes: bits 0-3 for ordinary papers and bits 4-7 for papers whose
// table row has flag 0x4. This returns the low one; FillMediaTypeList chooses between both.
INT MediaCode(const SheetContext* s) { return s->PrivateDm->MediaType & 0xF; }

// A change of the paper part (paper, source, media) marks the list's
// selection modified unless the chosen saved set leaves the paper alone.
void MarkPaperChange(HWND page, SheetContext* s) {
  if (ShouldMarkModified(s)) MarkSettingsModified(page, s);
}

}  // namespace

void FillBindingEdgeList(HWND page, SheetContext* s) {
  const DEVMODEW* dm = s->DevMode;
  const PrivateDevMode& pd = *s->PrivateDm;
  Combo(page, 730, CB_RESETCONTENT);
  // The label row follows the sheet's direction.
  const bool square = pd.NupRows == pd.NupColumns;
  // A layout with unequal rows and columns turns the sheet against the document. Portrait pages
  // placed 1 x 2 give a landscape sheet, while 2 x 2 keeps the document's own direction.
  const bool landscape = dm->dmOrientation == 2 ? square : !square;
  // The item data stays the same in every direction and only the label changes: the string is 5100
  // plus the table value. In row 2, item 1 shows string 5102 and item 3 shows 5104. Items 0 and 5
  // have the same label in every row.
  static const INT kRows[4][6] = {{0, 1, 2, 3, 4, 5}, {0, 3, 4, 1, 2, 5}, {0, 2, 3, 4, 1, 5}, {0, 4, 1, 2, 3, 5}};
  const INT* row = landscape ? kRows[pd.LandscapeRotate == 1 ? 2 : 3] : kRows[pd.PortDirect != 0 ? 1 : 0];
  const bool booklet = pd.LayoutMode == 1;
  const DWORD f = pd.FinishingFlags;
  // The bits in 0x1110000 form the first punch group and those in 0x2220000 the second; punch is
  // true for either. The group decides which single edge remains below: item 1 for the first, item
  // 2 for the second.
  const bool firstPunch = (f & 0x1110000) != 0, punch = (f & 0x3330000) != 0;
  for (INT item = 0; item <= 5; ++item) {
    // Item 0 passes every filter, so the list is never empty. Duplex 3 removes edges 1 and 3,
    // duplex 2 removes 2 and 4, and a booklet leaves only 0 and 5. OnDuplex moves the stored edge
    // by the same pairs, so the two must be changed together.
    if (dm->dmDuplex == 3 && (item == 1 || item == 3)) continue;
    if (dm->dmDuplex == 2 && (item == 2 || item == 4)) continue;
    if (booklet ? item >= 1 && item <= 4 : item == 5) continue;
    if (punch && (item == 3 || item == 4 || item == (firstPunch ? 2 : 1))) continue;
    AddString(page, 730, s->StringLib, static_cast<UINT>(5100 + row[item]), item);
  }
  // Bit 0x10 of BandArea switches the binding edge on and the low four bits name it, so 0x12
  // selects item 2. If the filters removed that item, position 0 is selected, but BandArea itself
  // is left unchanged.
  const INT chosen = (pd.BandArea & 0x10) == 0 ? 0 : booklet ? 5 : (pd.BandArea & 0xF);
  Select(page, 730, std::max(FindData(page, 730, chosen), 0));
}

void FillStaplePunchList(HWND page, SheetContext* s) {
  const WORD state = s->Caps.finisherType;
  // The finisher type decides which bit stands for the first punch pattern, and the second pattern
  // is always the next bit up. For a type with 0x2 but not 0x4 the five values are 0, 1, 0x100001,
  // 0x100000 and 0x200000.
  const LONG_PTR b = (state & 0x4) ? 0x1000000 : (state & 0x2) ? 0x100000 : 0x10000;
  const LONG_PTR a = b * 2;
  const LONG_PTR data[5] = {0, 1, b | 1, b, a};
  Combo(page, 245, CB_RESETCONTENT);
  for (INT i = 0; i < 5; ++i) AddString(page, 245, s->StringLib, static_cast<UINT>(5400 + i), data[i]);
  // The whole FinishingFlags value has to match an item. A combination that the list does not
  // contain shows the first entry, and the stored flags are not altered.
  Select(page, 245, std::max(FindData(page, 245, static_cast<LONG_PTR>(s->PrivateDm->FinishingFlags)), 0));
}

UINT FirstPageSourceStringId(const SheetContext* s, INT source) {
  switch (source) {
    case 1: return (s->Caps.modelFeatures & 0x20) != 0 ? 206 : 2103;
    case 4:
    case 257:
    case 258: return 2108;
    case 259: return 2104;
    case 260: return 2107;
    // Codes 512-519 map to eight consecutive strings, so 515 gives 9803. Every code not handled
    // here or above gets string 2112.
    case 261: return 2110;
    case 262: return 2111;
    default: return source >= 512 && source <= 519 ? static_cast<UINT>(9800 + source - 512) : 2112;
  }
}

INT FillPaperSizeList(HWND page, SheetContext* s) {
  Combo(page, 112, CB_RESETCONTENT);
  // This must come before the loops, because it can replace dmPaperSize and the selected position
  // is found by comparing against that field.
  ValidatePaper(s);
  const DEVMODEW* dm = s->DevMode;
  const PrivateDevMode& pd = *s->PrivateDm;
  INT result = -1;
  // The clamp keeps a bad count from reading past the entries array.
  INT count = std::clamp<INT>(s->Caps.activePapers.count, 0, kPaperListCapacity);
  for (INT row = 0; row < count; ++row) {
    if (!PaperListed(s, row)) continue;
    WCHAR name[128] = {};
    // The limit of 125 in a buffer of 128 leaves three places for the dots that flagged papers get
    // below. Raising it would let the suffix run past the end.
    INT code = GetPaperName(&s->Caps, row, name, 125, pd.UserPaperWidth, pd.UserPaperLength, pd.CustomSizeUnit ? TRUE : FALSE);
    if (code == 0 || code == 264) continue;
    int32_t entry = s->Caps.activePapers.entries[row];
    if (entry >= 0 && entry < kPaperTableRows && (g_paperTable[entry].flags & 0x1)) lstrcpynW(name + lstrlenW(name), u"...", 4);
    INT at = AddItem(page, 112, name, code);
    if (code == dm->dmPaperSize) result = at;
  }
  SHORT first = 0;
  SHORT total = QueryUserPapers(&s->Caps, UPQ_COUNT_AND_FIRST, &first, 0);
  INT id = 0;
  if (total > 0) id = QueryUserPapers(&s->Caps, UPQ_COUNT_AND_FIRST | UPQ_ALL_PAPERS, &first, 0);
  for (SHORT k = 0; k < total && id > 0 && id != -1; ++k) {
    WCHAR label[64] = {};
    SHORT next = QueryUserPapers(&s->Caps, UPQ_LABELS, label, id);
    // The result carries the next paper's id in its low 15 bits and a flag about the current
    // paper. Failure has to be tested before masking, since -1 would otherwise turn into id 32767.
    if (next == -1) break;
    label[63] = 0;
    if (!(next & UPQ_OUTSIDE_BIT)) {
      INT at = AddItem(page, 112, label, id);
      if (id == dm->dmPaperSize) result = at;
    }
    // A paper outside the model's range is not added, but its link is still followed so that later
    // papers are reached.
    id = next & 0x7FFF;
  }
  return std::max(result, 0);
}

INT FillPaperSourceList(HWND page, SheetContext* s) {
  Combo(page, 114, CB_RESETCONTENT);
  const ModelCaps* caps = &s->Caps;
  // The low byte of SourceOption is a tray count and bit 0x100 admits source 258. With 0x102 the
  // sources 258, 259 and 260 can be listed, while 261 and 262 are left out.
  WORD option = static_cast<WORD>(s->PrivateDm->SourceOption);
  INT trays = option & 0xFF;
  bool allow258 = (option & 0x100) != 0;
  INT bins = std::clamp<INT>(caps->bins.count, 0, kSourceListCapacity);
  INT result = -1;
  // The item data is the source index, not the source code: bins use their own index and
  // paper-type sources start at 256. OnSource and SelectPaperSource translate it with
  // GetSourceCode. If several sources share the current code, the first one added is selected.
  auto add = [&](INT index, INT code) {
    WCHAR name[80] = {};
    if (index < 256) GetBinName(caps, index, name, 80);
    else GetPaperTypeSourceName(caps, index, name, 40);
    INT at = AddItem(page, 114, name, index);
    if (code == s->DevMode->dmDefaultSource && result < 0) result = at;
  };
  for (INT i = 0; i < bins; ++i)
    if (GetSourceCode(caps, i) == 7) add(i, 7);
  for (INT i = 0; i < bins; ++i) {
    INT code = GetSourceCode(caps, i);
    // Code 7 was already added by the loop above, so taking it again would list it twice.
    if (code == 7 || code == 0) continue;
    if ((code == 258 && !allow258) || (code == 259 && trays < 1) || (code == 260 && trays < 2) ||
        (code == 261 && trays < 3) || (code == 262 && trays < 4))
      continue;
    add(i, code);
  }
  INT types = std::clamp<INT>(caps->paperTypeSources.count, 0, kSourceListCapacity);
  for (INT i = 0; i < types; ++i) add(256 + i, GetPaperTypeSourceCode(caps, 256 + i));
  return std::max(result, 0);
}

void BuildMediaList(SheetContext* s) {
  // Each of three profile entries sets one bit, and each bit reveals one media code: bit 1 shows
  // code 21, bit 2 shows code 6 and bit 4 shows code 8. If the file or section name cannot be
  // loaded, the flags stay 0 and all three codes remain hidden.
  s->MediaListFlags = 0;
  WCHAR file[64] = {}, section[64] = {};
  HMODULE self = GetDriverModule();
  if (LoadResourceString(self, 2102, file, 64) > 0 && LoadResourceString(self, 2058, section, 64) > 0) {
    const UINT keys[3] = {2060, 2061, 2062};
    for (int k = 0; k < 3; ++k) {
      WCHAR key[64] = {};
      if (LoadResourceString(self, keys[k], key, 64) > 0 && GetPrivateProfileIntW(section, key, 0, file))
        s->MediaListFlags |= static_cast<WORD>(1u << k);
    }
  }
  // MediaList points into the sheet's own store, so it must not be freed. The entries are indexes
  // into the model's media table, not media codes.
  s->MediaList = s->MediaListStore;
  s->MediaCount = 0;
  s->MediaCurrent = 0;
  INT count = std::clamp<INT>(s->Caps.mediaTypes.count, 0, kSourceListCapacity);
  for (INT j = 0; j < count; ++j) {
    // MediaCurrent is a position in the filtered list. If one type before the default is hidden, a
    // default at model index 3 ends up at position 2.
    if (j == s->Caps.mediaTypes.defaultIndex) s->MediaCurrent = s->MediaCount;
    INT code = GetMediaTypeCode(&s->Caps, j);
    if ((code == 21 && !(s->MediaListFlags & 1)) || (code == 6 && !(s->MediaListFlags & 2)) ||
        (code == 8 && !(s->MediaListFlags & 4)))
      continue;
    // The store holds every media type a model can list; nothing is
    // written past it.
    if (s->MediaCount >= kMediaListStoreEntries) break;
    s->MediaListStore[s->MediaCount++] = j;
  }
}

INT FillMediaTypeList(HWND page, SheetContext* s) {
  const DEVMODEW* dm = s->DevMode;
  const PrivateDevMode& pd = *s->PrivateDm;
  INT paper = dm->dmPaperSize;
  // The media code depends on the paper's table flags, and a custom size has no row under code
  // 256. It is looked up as 264 or 263 according to its kind, and user papers are mapped the same
  // way below.
  if (paper == 256) paper = pd.UserDefPaperKind ? 264 : 263;
  INT index = FindPaperIndex(&s->Caps, paper);
  if (index == -2) {
    SHORT kind = 0;
    QueryUserPapers(&s->Caps, UPQ_KINDS | UPQ_ALL_PAPERS, &kind, paper);
    index = FindPaperIndex(&s->Caps, kind ? 264 : 263);
  }
  if (index < 0) index = 0;
  bool high = false;
  if (index < s->Caps.activePapers.count) {
    int32_t entry = s->Caps.activePapers.entries[index];
    high = entry >= 0 && entry < kPaperTableRows && (g_paperTable[entry].flags & 0x4);
  }
  // For MediaType 0x21, an ordinary paper uses code 1 and a paper with flag 0x4 uses code 2.
  INT code = high ? (pd.MediaType >> 4) & 0xF : pd.MediaType & 0xF;
  INT model = FindMediaTypeIndex(&s->Caps, code);
  // There are two fallbacks: a code the model lacks becomes the model's default type, and a type
  // hidden by BuildMediaList leaves the position at MediaCurrent.
  if (model < 0) model = s->Caps.mediaTypes.defaultIndex;
  INT position = static_cast<INT>(s->MediaCurrent);
  for (INT k = 0; k < s->MediaCount; ++k)
    if (s->MediaList[k] == model) position = k;
  Combo(page, 116, CB_RESETCONTENT);
  for (INT k = 0; k < s->MediaCount; ++k)
    AddString(page, 116, s->StringLib, static_cast<UINT>(GetMediaTypeStringId(&s->Caps, s->MediaList[k])), k);
  Select(page, 116, position);
  return position;
}

namespace {

bool HasDuplex(const SheetContext* s) { return (s->Caps.modelFeatures & 0x20) != 0; }

void FillLayoutList(HWND page, SheetContext* s) {
  Combo(page, 121, CB_RESETCONTENT);
  const PrivateDevMode& pd = *s->PrivateDm;
  for (INT item = 0; item <= 8; ++item) {
    // Booklet is offered only with manual duplex or device option bit 0x8. Without it the later
    // items move up one position, so the selection is found by item data.
    if (item == 1 && !pd.ManualDuplex && !(pd.DeviceOption & 0x8)) continue;
    AddString(page, 121, s->StringLib, static_cast<UINT>(4600 + item), item);
  }
  LONG_PTR wanted = pd.LayoutMode;
  // Pages per sheet is stored as layout mode 0 with a NupIndex, so the list item has to be
  // rebuilt: index 2, four pages, becomes item 4.
  if (pd.LayoutMode == 0 && pd.NupIndex != 0) wanted = pd.NupIndex + 2;
  Select(page, 121, std::max(FindData(page, 121, wanted), 0));
}

void UpdateDuplexVisibility(HWND page, SheetContext* s) {
  bool shown = s->PrivateDm->LayoutMode == 0 && HasDuplex(s);
  for (int id : {130, 131}) {
    HWND c = GetDlgItem(page, id);
    ShowWindow(c, shown ? SW_SHOW : SW_HIDE);
    // This re-enables the duplex controls on every refresh. A read-only sheet must therefore
    // disable its controls after RefreshSetupPage, as WM_CHILDACTIVATE does.
    EnableWindow(c, TRUE);
  }
}

void FillDuplexList(HWND page, SheetContext* s) {
  Combo(page, 131, CB_RESETCONTENT);
  DWORD f = s->PrivateDm->FinishingFlags;
  for (INT d = 1; d <= 3; ++d) {
    // These two tests mirror the binding edge filter: the first punch group does not go with
    // duplex 3, nor the second with duplex 2, because no edge other than item 0 would remain.
    if (d == 3 && (f & 0x1110000)) continue;
    if (d == 2 && !(f & 0x1110000) && (f & 0x2220000)) continue;
    AddString(page, 131, s->StringLib, static_cast<UINT>(4700 + d - 1), d);
  }
  INT d = s->DevMode->dmDuplex == 2 ? 2 : s->DevMode->dmDuplex == 3 ? 3 : 1;
  Select(page, 131, std::max(FindData(page, 131, d), 0));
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
    part[0] = 0;
    LoadResourceString(s->StringLib, FirstPageSourceStringId(s, pd.CoverSource), part, 128);
    text += part;
  }
  SetDlgItemTextW(page, 33, text.c_str());
}

void UpdateTexts(HWND page, SheetContext* s) {
  UpdateLayoutPreview(page, s);
  UpdatePaperSizeText(page, s);
  UpdateFirstPageSourceText(page, s);
  UpdateSettingsSummary(page, s, 6);
}

// The search runs from the end, so the last of several items with the same code is selected. If
// none matches, the selection stays where it was.
void SelectPaperSource(HWND page, SheetContext* s, INT code) {
  for (INT i = static_cast<INT>(Combo(page, 114, CB_GETCOUNT)) - 1; i >= 0; --i)
    if (GetSourceCode(&s->Caps, static_cast<INT>(ItemData(page, 114, i))) == code) {
      Select(page, 114, i);
      return;
    }
}

void OnPaper(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  INT at = Selection(page, 112);
  if (at < 0) return;
  INT code = static_cast<INT>(ItemData(page, 112, at));
  if (CheckCurrent(page, s, CHANGE_PAPER_SIZE, code, code, dm->dmDefaultSource, static_cast<WORD>(MediaCode(s)),
                   static_cast<WORD>(dm->dmDuplex), pd.LayoutMode) == 1) {
    INT index = FindPaperIndex(&s->Caps, code);
    if (code == 256 || code == 263 || code == 264) {
      // The custom size dialog is not part of this page yet: the custom
      // size the DEVMODE holds is taken.
      dm->dmPaperSize = static_cast<SHORT>(code);
      dm->dmPaperWidth = pd.UserPaperWidth, dm->dmPaperLength = pd.UserPaperLength;
    } else if (index == -2) {
      UserPaperEntry entry{};
      if (QueryUserPapers(&s->Caps, UPQ_ENTRIES | UPQ_ALL_PAPERS, &entry, code) != -1) {
        pd.UserDefPaperKind = entry.kind ? 1 : 0;
        pd.CustomSizeUnit = entry.inch;
        dm->dmPaperWidth = static_cast<SHORT>(entry.width), dm->dmPaperLength = static_cast<SHORT>(entry.length);
      }
      dm->dmPaperSize = static_cast<SHORT>(code);
    } else {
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
    Select(page, 112, FillPaperSizeList(page, s));
  }
  // This runs after the refresh because ValidatePaper may have replaced the paper, and the size
  // bits must fit the code finally stored.
  SetPaperFields(dm);
  NotifySheetChanged(page);
  UpdateTexts(page, s);
}

void OnSource(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  INT at = Selection(page, 114);
  if (at < 0) return;
  INT code = GetSourceCode(&s->Caps, static_cast<INT>(ItemData(page, 114, at)));
  // The old code is what the list returns to after a refusal. It also limits the sheet
  // notification and preview update to a source that really differs.
  INT old = dm->dmDefaultSource;
  if (CheckCurrent(page, s, CHANGE_PAPER_SOURCE, code, dm->dmPaperSize, static_cast<SHORT>(code),
                   static_cast<WORD>(MediaCode(s)), static_cast<WORD>(dm->dmDuplex), s->PrivateDm->LayoutMode) == 1) {
    dm->dmDefaultSource = static_cast<SHORT>(code);
    RefreshSetupPage(page, s);
    MarkPaperChange(page, s);
  } else {
    SelectPaperSource(page, s, old);
  }
  if (dm->dmDefaultSource != old) {
    NotifySheetChanged(page);
    UpdateLayoutPreview(page, s);
  }
}

void OnMedia(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  INT at = Selection(page, 116);
  if (at < 0) return;
  INT k = static_cast<INT>(ItemData(page, 116, at));
  // The item data indexes MediaList, so it is range-checked first; this also catches the -1 that
  // CB_GETITEMDATA returns on failure.
  if (k < 0 || k >= s->MediaCount) return;
  INT code = GetMediaTypeCode(&s->Caps, s->MediaList[k]);
  if (CheckCurrent(page, s, CHANGE_MEDIA_TYPE, code, dm->dmPaperSize, dm->dmDefaultSource, static_cast<WORD>(code),
                   static_cast<WORD>(dm->dmDuplex), s->PrivateDm->LayoutMode) == 1) {
    // The chosen code goes into both nibbles so that it applies whichever one the paper uses. The
    // high byte is kept: 0x1130 with code 2 becomes 0x1122.
    s->PrivateDm->MediaType = static_cast<WORD>((s->PrivateDm->MediaType & ~0xFFu) | (code & 0xF) | ((code & 0xF) << 4));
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
  INT at = Selection(page, 121);
  if (at < 0) return;
  INT item = static_cast<INT>(ItemData(page, 121, at));
  // The value serves both as the reported change and as the proposed layout: 1 for booklet, 2 for
  // poster and 3-8 for pages per sheet. The layout fields are written only after the check accepts
  // it.
  auto check = [&](DWORD reason, INT value) {
    return CheckCurrent(page, s, reason, value, dm->dmPaperSize, dm->dmDefaultSource, static_cast<WORD>(MediaCode(s)),
                        static_cast<WORD>(dm->dmDuplex), value) == 1;
  };
  bool changed = false;
  if (item == 2) {
    if ((changed = check(CHANGE_POSTER, 2))) pd.LayoutMode = 2;
  } else if (item == 1) {
    if ((changed = check(CHANGE_BOOKLET, 1))) pd.DuplexActive = 1, pd.LayoutMode = 1;
  } else if (item == 0) {
    // Returning to one page is the only choice stored without a conflict check.
    pd.PagesPerSheet = pd.NupRows = pd.NupColumns = 1, pd.NupIndex = 0, pd.LayoutMode = 0;
    changed = true;
  } else if (item >= 3 && item <= 8) {
    if ((changed = check(CHANGE_PAGES_PER_SHEET, item))) {
      const NupChoice& c = kNupChoices[item - 2];
      pd.LayoutMode = 0, pd.NupIndex = c.index, pd.PagesPerSheet = c.pages, pd.NupRows = c.rows, pd.NupColumns = c.columns;
    }
  }
  if (changed) MarkSettingsModified(page, s);
  // Booklets keep their own binding edge and width, apart from those of the other layouts. The
  // pair for the mode now in force is copied into the working fields before the refresh fills the
  // edge list from them.
  if (pd.LayoutMode == 1) pd.BandArea = pd.BandAreaBooklet, pd.BandWidth = pd.BandWidthBooklet;
  else pd.BandArea = pd.BandAreaNup, pd.BandWidth = pd.BandWidthNup;
  // The refresh also runs after a refusal, which puts the layout list back to the stored mode.
  RefreshSetupPage(page, s);
  NotifySheetChanged(page);
}

void OnDuplex(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  INT at = Selection(page, 131);
  if (at < 0) return;
  INT d = static_cast<INT>(ItemData(page, 131, at));
  if (CheckCurrent(page, s, CHANGE_DUPLEX, d, dm->dmPaperSize, dm->dmDefaultSource, static_cast<WORD>(MediaCode(s)),
                   static_cast<WORD>(d), pd.LayoutMode) == 1) {
    pd.DuplexActive = d != 1 ? 1 : 0;
    dm->dmDuplex = static_cast<SHORT>(d);
    // The binding edge follows the new direction.
    if (d == 2 && (pd.BandArea == 0x12 || pd.BandArea == 0x14)) pd.BandArea = pd.BandAreaNup = 0x11;
    // Duplex 3 does not offer edges 1 and 3, so 0x11 or 0x13 becomes 0x12. BandAreaNup is written
    // as well, because OnLayout copies it over BandArea and would otherwise bring the old edge
    // back.
    if (d == 3 && (pd.BandArea == 0x11 || pd.BandArea == 0x13)) pd.BandArea = pd.BandAreaNup = 0x12;
    MarkSettingsModified(page, s);
    RefreshSetupPage(page, s);
  } else {
    FillDuplexList(page, s);
    UpdateSettingsSummary(page, s, 7);
  }
  UpdateLayoutPreview(page, s);
  NotifySheetChanged(page);
}

}  // namespace

void UpdateSavedSettingButtons(HWND page, SheetContext* s) {
  const SHORT index = GetSavedSettingIndex(s->PrivateDm);
  Select(page, IDC_SAVED_SETTINGS_LIST, index);
  EnableWindow(GetDlgItem(page, IDC_SAVED_SETTINGS_DELETE), index >= 2 && s->MayEdit ? TRUE : FALSE);
}

void RefreshSetupPage(HWND page, SheetContext* s, BOOL keepSavedList) {
  if (!s || !s->DevMode || !s->PrivateDm) return;
  // The saved list is reloaded before the next call selects an entry in it by position.
  if (!keepSavedList) RefreshSavedSettingsList(page, s);
  UpdateSavedSettingButtons(page, s);
  Select(page, 112, FillPaperSizeList(page, s));
  Select(page, 114, FillPaperSourceList(page, s));
  // FillMediaTypeList reads the list built here. It also needs the paper already validated by
  // FillPaperSizeList, since the paper decides which media code is shown.
  BuildMediaList(s);
  FillMediaTypeList(page, s);
  FillLayoutList(page, s);
  UpdateDuplexVisibility(page, s);
  FillDuplexList(page, s);
  FillBindingEdgeList(page, s);
  FillStaplePunchList(page, s);
  PrivateDevMode& pd = *s->PrivateDm;
  // DuplexActive is derived from dmDuplex on each refresh, and a booklet forces it on even when
  // dmDuplex is 1.
  pd.DuplexActive = s->DevMode->dmDuplex == 1 ? 0 : 1;
  if (pd.LayoutMode == 1) pd.DuplexActive = 1;
  UpdateTexts(page, s);
}

INT SetupPageDefaultButton(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  const ModelCaps& caps = s->Caps;
  // The model's default paper and source, with media code 0, against the
  // rest of the current settings.
  const INT slot = caps.activePapers.defaultIndex;
  // A default slot above kUserPaperBaseId is already a paper code; a lower one is a table row
  // whose code must be looked up.
  const INT paper = slot <= kUserPaperBaseId ? GetPaperCode(&caps, slot) : slot;
  const INT bin = caps.bins.defaultIndex;
  // A default bin of -1 means that the model's default source is a paper-type source, whose index
  // is offset by kPaperTypeSourceBase.
  const INT source = bin == -1 ? GetSourceCode(&caps, kPaperTypeSourceBase + caps.paperTypeSources.defaultIndex)
                               : GetSourceCode(&caps, bin);
  DWORD reason = (static_cast<DWORD>(static_cast<WORD>(paper)) << 16) | CHANGE_PAPER_SIZE;
  if (Check(page, s, reason, paper, static_cast<SHORT>(source), 0, static_cast<WORD>(dm->dmDuplex), pd.LayoutMode,
            paper) != 1)
    return 0;
  if (!ApplySetupDefaults(s, kModelDefaultsSource)) return 0;
  RefreshSetupPage(page, s);
  if (GetSavedSettingIndex(s->PrivateDm) != 0) MarkSettingsModified(page, s);
  NotifySheetChanged(page);
  return 1;
}

INT SetupPageSavedSettingChoice(HWND page, SheetContext* s) {
  INT changed = ApplySavedSettingChoice(page, s);
  UpdateSavedSettingButtons(page, s);
  // The saved list is kept because the user has just chosen in it; only the other controls need to
  // follow the new settings.
  if (changed) RefreshSetupPage(page, s, TRUE);
  return changed;
}

INT_PTR CALLBACK SetupDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return 1;
  SheetContext* s = Sheet(page);
  switch (msg) {
    case WM_INITDIALOG: {
      auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
      s = psp ? reinterpret_cast<SheetContext*>(psp->lParam) : nullptr;
      SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
      if (!s) return 0;
      s->DialogFont = reinterpret_cast<HFONT>(SendMessageW(GetParent(page), WM_GETFONT, 0, 0));
      if (s->DialogFont) SetDialogFont(page, s->DialogFont);
      SetDlgItemTextsFromTable(page, kSetupTexts, s->StringLib);
      return 0;
    }
    case WM_CHILDACTIVATE:
      if (!s) return 0;
      // PSN_SETACTIVE sends this message too, so the page is reloaded from the shared sheet
      // context whenever it is shown.
      RefreshSetupPage(page, s);
      if (!s->MayEdit)
        for (int id : {111, 112, 113, 114, 115, 116, 117, 121, 122, 131, 132, 141, 142, 143, 150, 30, 31, 60, 20, 21})
          EnableWindow(GetDlgItem(page, id), FALSE);
      return 0;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lParam);
      if (!s || !n) return 0;
      if (n->code == PSN_SETACTIVE) SendMessageW(page, WM_CHILDACTIVATE, 0, 0);
      if (n->code == PSN_RESET) s->SheetFlags &= static_cast<WORD>(~SHEET_CHANGED);
      if (n->code == PSN_APPLY) {
        s->SheetFlags |= SHEET_CHANGED;
        CommitSheetResult(s, 1);
      }
      return 0;
    }
    case WM_COMMAND: {
      if (!s) return 0;
      WORD id = LOWORD(wParam), code = HIWORD(wParam);
      bool list = id == 112 || id == 114 || id == 116 || id == 121 || id == 131 || id == IDC_SAVED_SETTINGS_LIST;
      // Combo boxes also report focus and drop-down events, which must not count as a choice.
      // CB_SETCURSEL does not send CBN_SELCHANGE, so selections made during a refresh do not
      // re-enter the handlers.
      if (list && code != CBN_SELCHANGE) return 0;
      switch (id) {
        case 112: OnPaper(page, s); return 1;
        case 114: OnSource(page, s); return 1;
        case 116: OnMedia(page, s); return 1;
        case 121: OnLayout(page, s); return 1;
        case 131: OnDuplex(page, s); return 1;
        case 20: SetupPageDefaultButton(page, s); return 1;
        case IDC_SAVED_SETTINGS_LIST: SetupPageSavedSettingChoice(page, s); return 1;
        case IDC_SAVED_SETTINGS_SAVE:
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
        default: return 0;
      }
    }
    default:
      return 0;
  }
}
