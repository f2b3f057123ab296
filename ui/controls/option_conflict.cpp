// The option-conflict check and its dialog (see option_conflict.h).
#include "ui/controls/option_conflict.h"

#include <initializer_list>

#include "platform/base/text.h"
#include "platform/window/dialog.h"
#include "platform/window/listview.h"
#include "settings/capability_lookups.h"
#include "settings/resource_libraries.h"
#include "settings/user_paper_table.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/dialog_utils.h"
#include "resources/dialog_ids.h"

namespace {

// Sent as the lParam of MBM_SETBITMAP when the dialog opens, with the dialog library's handle in
// wParam.
constexpr WORD kConflictPicture = 294;
constexpr INT kTextChars = 256;
// Names the window property that carries the offered rows from WM_INITDIALOG to IDOK, so that OK
// applies exactly the rows that were listed.
const char16_t* const kRowsProperty = u"ZdConflictRows";

bool OneOf(INT v, std::initializer_list<INT> values) {
  for (INT x : values)
    if (v == x) return true;
  return false;
}

// The finishing kind bit of a FinishingOptions value, 0 outside the table.
DWORD FinishingKind(DWORD f) {
  // Matches whole values, not single bits, so any other combination gives 0. FindOptionConflicts
  // tests the returned bit against both the paper mask and the media mask; for example 0x20000
  // asks both for 0x1000000.
  switch (f) {
    case 0x1: case 0x10001: case 0x100001: case 0x1000001: return 0x40000000;
    case 0x10000: return 0x2000000;
    case 0x20000: return 0x1000000;
    case 0x100000: case 0x1000000: return 0x8000000;
    case 0x200000: case 0x2000000: return 0x4000000;
    default: return 0;
  }
}

// A missing PrivateDm counts as not fitting to page. When this is true, the output paper
// (FitPaperSize, FirstUserWidth, FirstUserLength) is what gets checked, listed and changed, and
// dmPaperSize stays as it is.
bool FitToPage(const SheetContext* s) { return s->PrivateDm && (s->PrivateDm->PaperFlags & PAPER_FIT_TO_PAGE) != 0; }

// This is a row index, not a paper code; callers that need the code pass it through GetPaperCode.
INT DefaultPaperRow(const SheetContext* s) { return s->Caps.activePapers.defaultIndex; }

INT ModelClass(const SheetContext* s) { return s->Caps.modelId; }

// Both ends of each range are allowed sizes.
struct Limits {
  SHORT minWidth, maxWidth, minLength, maxLength;
};

// The custom-size limits of a model class and source; false without any.
bool FindLimits(INT modelClass, INT source, Limits& out) {
  // Each return fills out through a comma expression and then yields true; when the result is
  // false, out is left unset and must not be read. Classes 0, 1 and 2 have one range for every
  // source, the others depend on the source.
  if (modelClass == 0 || modelClass == 2) return out = {1000, 2160, 1480, 3560}, true;
  if (modelClass == 1) return out = {1000, 3280, 1480, 4570}, true;
  if (modelClass >= 16 && modelClass <= 20) {
    if (source == SOURCE_TRAY_1) return out = {1050, 2159, 1480, 3556}, true;
    if (source == SOURCE_TRAY_2) return out = {1480, 2159, 2100, 3556}, true;
    return false;
  }
  if (modelClass == 23 || modelClass == 24) {
    if (source == SOURCE_TRAY_1) return out = {1000, 2159, 1480, 3556}, true;
    return false;
  }
  if (modelClass == 32) {
    if (source == SOURCE_TRAY_1) return out = {1050, 2159, 1480, 3556}, true;
    if (source == 258) return out = {900, 2159, 1480, 2970}, true;
    if (source == SOURCE_TRAY_2) return out = {1480, 2159, 2100, 3556}, true;
  }
  return false;
}

// A format of the string library applied to one text: only "%s" (at most
// once) and "%%" are taken; any other conversion refuses the format.
bool FormatOneText(LPWSTR out, INT outChars, LPCWSTR format, LPCWSTR text) {
  int strings = 0;
  // The format comes from a string resource, so it is scanned before wnsprintfW sees it: a
  // conversion without a matching argument would read one that was never passed. "100%% %s"
  // passes, while "%d" or a lone "%" at the end is refused.
  for (LPCWSTR p = format; *p; ++p) {
    if (*p != u'%') continue;
    if (p[1] == u'%') {
      ++p;
    } else if (p[1] == u's') {
      ++strings;
      ++p;
    } else {
      return false;
    }
  }
  // Only one text argument is passed below, so a second "%s" would have nothing to print.
  if (strings > 1) return false;
  // A negative result can also mean the text was cut to fit, so a buffer that holds something
  // still counts as success.
  return wnsprintfW(out, outChars, format, text) >= 0 || out[0] != 0;
}

// Indexed by the low word of ChangeReason. 0 means no reason text, both for item 0 and for items
// past the table. Several items share a text: 6, 11 and 14 all give 9209.
UINT ReasonTextId(WORD item) {
  static const UINT ids[18] = {0,    9204, 9205, 9206, 9207, 9208, 9209, 9210, 9211,
                               9212, 9213, 9209, 9214, 9215, 9209, 9205, 9206, 4400};
  return item < 18 ? ids[item] : 0;
}

constexpr INT kNameChars = 64;  // paper, source and media texts: 63 characters

// The buffer is emptied first, so a load that writes nothing leaves an empty text rather than
// stale characters.
void LoadText(const SheetContext* s, UINT id, LPWSTR out, INT chars) {
  out[0] = 0;
  LoadResourceString(s->StringLib, id, out, chars);
}

// The name of a paper code: a user paper's label, else its row's name.
void PaperCodeName(const SheetContext* s, INT code, LPWSTR out) {
  // FindPaperIndex gives -2 for a user paper and -1 for a code it does not find. A user paper
  // whose label lookup fails leaves the name empty; an unknown code takes the default paper's
  // name. PrivateDm must not be null here, which ListConflictRows checks before it gets this far.
  out[0] = 0;
  INT row = FindPaperIndex(&s->Caps, code);
  if (row == -2) {
    WCHAR label[kNameChars] = {};
    if (QueryUserPapers(&s->Caps, UPQ_LABELS, label, code) != -1) lstrcpynW(out, label, kNameChars);
    return;
  }
  if (row == -1) row = DefaultPaperRow(s);
  const PrivateDevMode* p = s->PrivateDm;
  GetPaperName(&s->Caps, row, out, kNameChars, p->UserPaperWidth, p->UserPaperLength, p->CustomSizeUnit);
}

void Append(LPWSTR out, LPCWSTR more, INT chars) {
  // chars is the size of the whole buffer, not the room left. With 64 characters and 60 in use, at
  // most 3 more are copied plus the terminator; a full buffer is left alone.
  INT n = lstrlenW(out);
  if (n < chars - 1) lstrcpynW(out + n, more, chars - n);
}

// The three paper cells of the list: the paper now, the paper after the reset to the default, and
// the paper after the change to A3.
struct PaperTexts {
  WCHAR current[kNameChars], byDefault[kNameChars], a3[kNameChars];
};

void MakePaperTexts(const SheetContext* s, PaperTexts& t) {
  WCHAR name[kNameChars];
  INT defaultCode = GetPaperCode(&s->Caps, DefaultPaperRow(s));
  // The texts follow what ApplyConflictRows would write. Without fit to page the paper itself is
  // replaced. With it the left paper stays the same in all three texts and only the output paper
  // after the arrow differs.
  if (!FitToPage(s)) {
    PaperCodeName(s, s->DevMode->dmPaperSize, t.current);
    PaperCodeName(s, defaultCode, t.byDefault);
    LoadText(s, 325, t.a3, kNameChars);
    return;
  }
  // Fit to page: "paper -> output paper".
  PaperCodeName(s, s->DevMode->dmPaperSize, name);
  Append(name, u" -> ", kNameChars);
  WCHAR other[kNameChars];
  lstrcpynW(t.current, name, kNameChars);
  PaperCodeName(s, s->PrivateDm->FitPaperSize, other);
  Append(t.current, other, kNameChars);
  lstrcpynW(t.byDefault, name, kNameChars);
  PaperCodeName(s, defaultCode, other);
  Append(t.byDefault, other, kNameChars);
  lstrcpynW(t.a3, name, kNameChars);
  Append(t.a3, u"A3", kNameChars);
}

// Codes from 512 up are named from the paper type table, lower ones by the bin lookup.
void SourceName(const SheetContext* s, INT code, LPWSTR out) {
  out[0] = 0;
  if (code >= 512) {
    // Starts at the first row, so a code the table lacks shows that row's name.
    const SourceTableRow* row = &g_paperTypeSourceTable[0];
    for (const SourceTableRow& r : g_paperTypeSourceTable)
      if (r.code == code) row = &r;
    // Limited by the smaller of the two array sizes, so neither the table's name nor out is
    // overrun.
    lstrcpynW(out, row->name, kNameChars < kBinNameChars ? kNameChars : kBinNameChars);
    return;
  }
  GetBinName(&s->Caps, FindBinIndex(&s->Caps, code), out, kNameChars);
}

void MediaName(const SheetContext* s, INT code, LPWSTR out) {
  LoadText(s, static_cast<UINT>(GetMediaTypeStringId(&s->Caps, FindMediaTypeIndex(&s->Caps, code))), out, kNameChars);
}

// Values other than those tested fall back to the first text of their group, so a dmDuplex of 0 or
// 1 both give 4700 and an unlisted bin gives 4500.
UINT TwoSidedText(SHORT duplex) { return duplex == 2 ? 4701 : duplex == 3 ? 4702 : 4700; }
UINT OutputText(SHORT bin) { return bin == 1 ? 4501 : bin == 17 ? 4502 : bin == 18 ? 4503 : 4500; }
// Like FinishingKind this matches whole values, but it groups them differently: 0x1 has its own
// text here, though it shares a kind bit with 0x10001.
UINT FinishingText(DWORD f) {
  switch (f) {
    case 0x1: return 5401;
    case 0x10001: case 0x100001: case 0x1000001: return 5402;
    case 0x10000: case 0x100000: case 0x1000000: return 5403;
    case 0x20000: case 0x200000: case 0x2000000: return 5404;
    default: return 5400;
  }
}

}  // namespace

void SetupConflictColumns(HWND dialog, const SheetContext* sheet) {
  HWND list = GetDlgItem(dialog, IDC_CONFLICT_LIST);
  if (!list) return;
  WCHAR text[32] = {};
  LVCOLUMNW probe{};
  probe.mask = LVCF_TEXT;
  probe.pszText = text;
  probe.cchTextMax = 32;
  // If column 0 already has a heading, the columns are in place and inserting them again would
  // double them.
  if (SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&probe)) && text[0]) return;
  RECT r;
  GetWindowRect(list, &r);
  INT W = (r.right - r.left) - 4;
  // The last column takes what integer division leaves over, so the three always add up to W: 301
  // splits into 120, 90 and 91.
  const INT widths[3] = {2 * W / 5, 3 * W / 10, W - 2 * W / 5 - 3 * W / 10};
  for (INT i = 0; i < 3; ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    c.fmt = LVCFMT_LEFT;
    c.cx = widths[i];
    LoadText(sheet, static_cast<UINT>(9201 + i), text, 32);
    c.pszText = text;
    c.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
}

// Each of the last two cells takes either a string id or a ready text. An id of 0 or more wins;
// pass -1 to use the text, and a null text then leaves the cell empty.
void AddConflictRow(HWND dialog, const SheetContext* sheet, INT row, INT itemId, INT currentId, LPCWSTR current,
                    INT newId, LPCWSTR newText) {
  HWND list = GetDlgItem(dialog, IDC_CONFLICT_LIST);
  if (!list) return;
  WCHAR cells[3][kTextChars] = {};
  LoadText(sheet, static_cast<UINT>(itemId), cells[0], kTextChars);
  if (currentId >= 0)
    LoadText(sheet, static_cast<UINT>(currentId), cells[1], kTextChars);
  else if (current)
    lstrcpynW(cells[1], current, kTextChars);
  if (newId >= 0)
    LoadText(sheet, static_cast<UINT>(newId), cells[2], kTextChars);
  else if (newText)
    lstrcpynW(cells[2], newText, kTextChars);
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.iItem = row;
  it.pszText = cells[0];
  // The list answers with the index it really used, or a negative value on failure. The other two
  // cells are set at that index, since it need not equal the row asked for.
  LRESULT at = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
  if (at < 0) return;
  for (INT col = 1; col < 3; ++col) {
    LVITEMW sub{};
    sub.iSubItem = col;
    sub.pszText = cells[col];
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
  }
}

namespace {

// Lists the rows in the dialog's order with their current and new texts.
void ListConflictRows(HWND dialog, const SheetContext* s, DWORD rows) {
  const DEVMODEW* dm = s->DevMode;
  const PrivateDevMode* p = s->PrivateDm;
  if (!dm || !p) return;
  // This bit means the conflict lies in the first page's source or media, so the cover fields are
  // shown in place of the document's own. ApplyConflictRows tests the same bit.
  bool firstPage = (s->ConflictMask & 0x20000000) != 0;
  PaperTexts paper;
  MakePaperTexts(s, paper);
  WCHAR source[kNameChars], media[kNameChars], bin4[kNameChars], bin7[kNameChars], bin1[kNameChars],
      plain[kNameChars];
  SourceName(s, firstPage ? p->CoverSource : dm->dmDefaultSource, source);
  SourceName(s, 4, bin4);
  SourceName(s, 7, bin7);
  SourceName(s, 1, bin1);
  MediaName(s, (firstPage ? p->CoverPrintThick : p->MediaType) & MEDIA_CODE_MASK, media);
  MediaName(s, 0, plain);
  // For pages per sheet the text id counts up from the index: NupIndex 1 gives 4603, 2 gives 4604.
  UINT layoutText = p->LayoutMode == LAYOUT_MODE_BOOKLET  ? 4601
                    : p->LayoutMode == LAYOUT_MODE_POSTER ? 4602
                                                          : static_cast<UINT>(4602 + p->NupIndex);
  WCHAR copies[16];
  wnsprintfW(copies, 16, u"%d", static_cast<int>(dm->dmCopies));
  // The new bin for kRowOutputSwitch, matching ApplyConflictRows: without a finisher it becomes
  // bin 1 (4501); with one, the finisher bin goes back to 0 (4500) and any other bin goes to 17
  // (4502).
  INT switched =
      !(p->DeviceOption & DEVICE_OPTION_FINISHER) ? 4501 : (p->OutputBin == OUTPUT_BIN_FINISHER ? 4500 : 4502);
  UINT feedNow = (p->FeedFlags & FEED_LONG_EDGE) ? 9300 : 9301, feedThen = feedNow == 9300 ? 9301 : 9300;
  INT n = 0;
  // Skips rows that are not offered. n grows only for rows that are added, so the list positions
  // have no gaps whichever bits are set.
  auto add = [&](int row, INT item, INT curId, LPCWSTR cur, INT newId, LPCWSTR nw) {
    if (rows & (1u << row)) AddConflictRow(dialog, s, n++, item, curId, cur, newId, nw);
  };
  add(kRowPaperToDefault, 9204, -1, paper.current, -1, paper.byDefault);
  add(kRowSourceTo4, 9205, -1, source, -1, bin4);
  add(kRowSourceTo7, 9205, -1, source, -1, bin7);
  add(kRowSourceTo1, 9205, -1, source, -1, bin1);
  add(kRowMediaToPlain, 9206, -1, media, -1, plain);
  add(kRowTwoSidedOff, 9207, static_cast<INT>(TwoSidedText(dm->dmDuplex)), nullptr, 4700, nullptr);
  add(kRowOutputSwitch, 9208, static_cast<INT>(OutputText(p->OutputBin)), nullptr, switched, nullptr);
  add(kRowOutputTo18, 9208, static_cast<INT>(OutputText(p->OutputBin)), nullptr, 4503, nullptr);
  add(kRowLayoutNormal, 9209, static_cast<INT>(layoutText), nullptr, 4600, nullptr);
  add(kRowOutputTo0, 9208, static_cast<INT>(OutputText(p->OutputBin)), nullptr, 4500, nullptr);
  add(kRowFeedToggle, 9212, static_cast<INT>(feedNow), nullptr, static_cast<INT>(feedThen), nullptr);
  add(kRowFinishingNone, 9213, static_cast<INT>(FinishingText(p->FinishingFlags)), nullptr, 5400, nullptr);
  add(kRowPaperToA3, 9204, -1, paper.current, -1, paper.a3);
  add(kRowColorDensityOff, 9214, 9300, nullptr, 9301, nullptr);
  add(kRowSuperColorOff, 9215, 9300, nullptr, 9301, nullptr);
  add(kRowCopiesTo1, 9216, -1, copies, -1, u"1");
  add(kRowFirstPageOtherOff, 4400, 9300, nullptr, 9301, nullptr);
}

}  // namespace

// Returns 1 when the size fits or when no limits are known for this model class and source, and 0
// only when a known range is broken.
INT CheckCustomSizeLimits(const SheetContext* sheet, SHORT width, SHORT length, INT source, INT inch) {
  // With fit to page, a length one unit short of 1480 is accepted as 1480, the lower bound used by
  // most sources in FindLimits.
  if (FitToPage(sheet) && length == 1479) length = 1480;
  INT modelClass = ModelClass(sheet);
  SHORT smallest = (modelClass == 23 || modelClass == 24) ? 1000 : 1050;
  // Inch sizes may land one unit low after conversion, so 1049 is taken as 1050, or 999 as 1000
  // for classes 23 and 24.
  if (inch && width == smallest - 1) width = smallest;
  Limits l;
  if (!FindLimits(modelClass, source, l)) return 1;
  return (width >= l.minWidth && width <= l.maxWidth && length >= l.minLength && length <= l.maxLength) ? 1 : 0;
}

// Only custom sizes are checked: 256, 263 and 264 take their size from PrivateDm, and codes from
// 276 up come from the user paper list. Every other code returns 1, as does a missing PrivateDm or
// a user paper that cannot be found.
INT CheckCustomSizeForPaper(const SheetContext* sheet, SHORT paper, INT source) {
  const PrivateDevMode* p = sheet->PrivateDm;
  if (!p) return 1;
  SHORT width, length;
  INT inch;
  if (paper == 256 || paper == 263 || paper == 264) {
    // With fit to page the size to test is the output paper's, kept in the FirstUser fields.
    width = FitToPage(sheet) ? p->FirstUserWidth : p->UserPaperWidth;
    length = FitToPage(sheet) ? p->FirstUserLength : p->UserPaperLength;
    inch = p->CustomSizeUnit;
  } else if (paper >= 276) {
    UserPaperEntry entry{};
    if (QueryUserPapers(&sheet->Caps, UPQ_ENTRIES, &entry, paper) == -1) return 1;
    width = FitToPage(sheet) ? p->FirstUserWidth : entry.width;
    length = FitToPage(sheet) ? p->FirstUserLength : entry.length;
    inch = entry.inch;
  } else {
    return 1;
  }
  return CheckCustomSizeLimits(sheet, width, length, source, inch);
}

// Returns a mask with one bit per conflict and changes nothing. PM and MM say what the paper and
// the media allow; each block tests one setting against them. Copies, the cover and the custom
// size are read from the sheet rather than from the arguments. ConflictRows turns most bits into
// offered changes, so a new bit needs a rule there.
DWORD FindOptionConflicts(const SheetContext* sheet, INT paperRow, SHORT source, WORD media, WORD twoSidedValue,
                          SHORT output, LONG layout, WORD deviceOption, WORD feedOptions, DWORD finishing) {
  const ModelCaps* caps = &sheet->Caps;
  // The low word of ChangeReason says which item the user is changing, the high word its new
  // value. The item decides some bits here and which rows ConflictRows offers.
  WORD item = LOWORD(sheet->ChangeReason);
  SHORT newValue = static_cast<SHORT>(HIWORD(sheet->ChangeReason));
  DWORD M = 0;
  DWORD PM = GetPaperSourceMask(caps, paperRow);
  // For sources from 512 up the mask of media 0 is used, because the media code itself is checked
  // against the source further down.
  DWORD MM = GetMediaTypeMask(caps, FindMediaTypeIndex(caps, source >= 512 ? 0 : media));
  INT code = GetPaperCode(caps, paperRow);
  bool custom = OneOf(code, {256, 263, 264}) || FindPaperIndex(caps, code) == -2;
  // Two-sided printing is on for DMDUP_VERTICAL and DMDUP_HORIZONTAL. A
  // dmDuplex of 0 (a DEVMODE that does not set the field) prints one-sided,
  // as the dialog shows it; counting it as two-sided made every check of
  // such a DEVMODE report two-sided conflicts.
  bool twoSided = twoSidedValue == 2 || twoSidedValue == 3;
  const bool manualBooklet = layout == 1 && !(deviceOption & DEVICE_OPTION_DUPLEX);
  // Pages per sheet in the layout being checked: the layout list's item
  // (3-8) while the layout changes, else the DEVMODE's own choice; so
  // two-sided printing and pages per sheet conflict in either order.
  const LONG nupIndex = layout >= 3 ? layout - 2 : (layout == 0 && sheet->PrivateDm ? sheet->PrivateDm->NupIndex : 0);

  // Layout and two-sided.
  if (layout == 2) {
    if (custom) M |= 0x800000;
    if (finishing) M |= 0x2000000;
  } else if (layout == 1) {
    // The booklet needs the same 0x100 capability as plain two-sided printing below, but reports
    // it under other bits, so that the way out offered is the normal layout instead of one-sided
    // printing.
    if (!(PM & 0x100) || custom) M |= 0x10;
    if (!(MM & 0x100)) M |= 0x800;
    if (finishing) M |= 0x200000;
    // Without the duplex unit a booklet is the driver's manual two-sided
    // job, which only tray 1 feeds (the printed sheets go back into it).
    if (manualBooklet && source != 1) M |= kConflictManualBookletSource;
  } else if (twoSided) {
    if (!(PM & 0x100)) M |= 0x4;
    if (!(MM & 0x100)) M |= 0x200;
    if (nupIndex >= 1) M |= 0x10000000;
  }

  // Output bin.
  DWORD K = FinishingKind(finishing);
  // P says whether the paper can go to the chosen bin, Q whether the media can. A case sets them
  // to true by hand when it has already reported a more exact conflict, which keeps the general
  // 0x8 and 0x400 below from being added.
  bool P = false, Q = false;
  auto masks = [&](DWORD bit) {
    P = (PM & bit) != 0;
    Q = (MM & bit) != 0;
  };
  bool splitFinishing = finishing == 0x200000 || finishing == 0x2000000;
  switch (output) {
    case 0:
      masks(0x20000);
      if (finishing) {
        // Paper and media both allow this finishing, so the only thing wrong is its pairing with
        // bin 0. Just 0x40000 is reported.
        if ((PM & K) && (MM & K)) {
          M |= 0x40000;
          P = Q = true;
        }
        if (!(PM & K) && splitFinishing) M |= 0x100000;
        if (item == CHANGE_BINDING) M |= 0x40000;
      }
      break;
    case 1:
      masks(0x10000);
      break;
    case 17:
      masks(0x40000);
      if (OneOf(static_cast<INT>(finishing), {0x1, 0x10001, 0x100001, 0x1000001})) M |= 0x40000;
      if (splitFinishing && !(PM & 0x4000000)) M |= 0x100000;
      if (!P) {
        // 0x400000 offers bin 0 as the way out. 0x20000 is bin 0's own media bit, so when the
        // media cannot go there either, 0x400 is added to offer a media change too.
        M |= (MM & 0x20000) ? 0x400000 : 0x400400;
        P = Q = true;
      }
      break;
    case 18:
      masks(0x80000);
      if (finishing == 0x20000 || splitFinishing || (finishing != 0 && K == 0)) M |= 0x40000;
      if (splitFinishing && !(PM & 0x4000000)) M |= 0x100000;
      if (!P) {
        // Bit 0x40000 is bin 17's. If the paper cannot go there either, bin 0 is offered; if it
        // can, P stays false and the general 0x8 below offers the output switch instead.
        if (!(PM & 0x40000)) {
          M |= (MM & 0x20000) ? 0x400000 : 0x400400;
          P = Q = true;
        }
      } else if (!Q) {
        M |= 0x400;
        // Reported here already; setting Q skips the general test below, which could also add
        // 0x400000.
        Q = true;
      } else if ((source == SOURCE_MANUAL || source == SOURCE_FRONT_TRAY) && !(feedOptions & FEED_LONG_EDGE)) {
        M |= 0x80000;
      }
      break;
    // An unlisted bin leaves P and Q false, so both 0x8 and 0x400 are reported.
    default:
      break;
  }
  if (!P) M |= 0x8;
  if (!Q) {
    M |= 0x400;
    if ((deviceOption & 0x1) && item != CHANGE_PAPER_SIZE && OneOf(code, {266, 267, 269})) M |= 0x400000;
  }

  // Source.
  bool S = false, T = false;
  auto sourceBit = [&](DWORD bit) {
    S = (PM & bit) != 0;
    T = (MM & bit) != 0;
  };
  switch (source) {
    case 1: sourceBit(0x1); break;
    case 259: sourceBit(0x2); break;
    case 258: sourceBit(0x8); break;
    case 260: sourceBit(0x10); break;
    case 261: sourceBit(0x20); break;
    case 262: sourceBit(0x40); break;
    case 7: sourceBit(0x80); break;
    case 4:
    case 257:
      sourceBit(0x4);
      if (!(caps->modelFeatures & MODEL_FEATURE_MPT_DUPLEX)) {
        // A manual booklet's source is tray 1 (above), not automatic.
        if (layout == 1 && !manualBooklet)
          M |= 0x100;
        else if (twoSided)
          M |= 0x40;
      }
      // Apart from codes 1, 9 and 13, this looks at paper conflicts already found, namely those
      // whose row resets the paper to the default. The layout and output blocks must therefore run
      // before this one.
      if (OneOf(code, {1, 9, 13}) || (item != CHANGE_PAPER_SIZE && (M & (0x1F | 0x400000)))) {
        bool longEdge = (feedOptions & FEED_LONG_EDGE) != 0;
        // One group of finishing bits needs long edge feed, the other must not have it. 0x10001
        // shares bits with 0x1110001 only, so it conflicts when the feed is short edge.
        if (((finishing & 0x1110001) && !longEdge) || ((finishing & 0x2220000) && longEdge)) M |= 0x20000;
      }
      break;
    default:
      if (source >= 512 && source <= 525) {
        bool a3 = (caps->modelFeatures & MODEL_FEATURE_A3_PRINTER) != 0;
        if ((source == 514 || source == 515) && a3 && (output == 0 || output == 18)) M |= 0x80;
        if (OneOf(source, {514, 515, 520}) && twoSided) M |= 0x40;
        S = (PM & 0x80) != 0;
        // Four of these sources accept a fixed set of media codes, such as 0 to 6 for 512; the
        // rest go by the 0x80 bit of media 0.
        switch (source) {
          case 512: T = media <= 6; break;
          case 514: T = media == 0 || media == 7; break;
          case 515: T = media == 0 || media == 10 || media == 11; break;
          case 520: T = media == 0 || media == 12; break;
          default: T = (MM & 0x80) != 0; break;
        }
        // These paper codes conflict with such a source even when S is true.
        if (OneOf(code, {19, 20, 27, 28, 30, 37, 43, 73, 74, 82, 91, 271})) M |= 0x1;
      }
      break;
  }

  // Custom size. The paper is the changed one only when the paper is what
  // changes; for every other item the new value is no paper code.
  if (OneOf(source, {1, 259, 260, 261, 262})) {
    SHORT paper = item == CHANGE_PAPER_SIZE ? newValue : (sheet->DevMode ? sheet->DevMode->dmPaperSize : 0);
    if (!CheckCustomSizeForPaper(sheet, paper, source)) M |= 0x1;
  }

  // Copies and the first page. Only the driver's own (manual) two-sided
  // printing takes one copy: with the duplex unit installed the printer
  // prints the copies itself, as the job's merge keeps them.
  if (sheet->DevMode && sheet->DevMode->dmCopies > 1 && (layout == 1 || twoSided) &&
      !(deviceOption & DEVICE_OPTION_DUPLEX))
    M |= 0x40000000;
  if (sheet->PrivateDm && sheet->PrivateDm->CoverPrint) {
    if (layout == 1)
      M |= 0x10000;
    else if (twoSided)
      M |= 0x8000;
  }
  if (!S) M |= 0x1;
  // When the first page's source or media is what changes, the mismatch gets its own bit, which
  // sends the listing and the fix to the cover fields.
  if (!T) M |= (item == CHANGE_FIRST_PAGE_SOURCE || item == CHANGE_FIRST_PAGE_MEDIA) ? 0x20000000 : 0x20;
  return M;
}

// Returns 1 without a dialog when nothing conflicts. IDOK is also 1, so a caller can read 1 as go
// ahead and IDCANCEL as refused. ChangeReason must be set beforehand, and the mask is stored in
// the sheet because the dialog reads it from there.
INT CheckOptionConflicts(HWND page, SheetContext* sheet, INT paperRow, SHORT source, WORD media, WORD twoSided,
                         SHORT output, LONG layout, WORD deviceOption, WORD feedOptions, DWORD finishing) {
  sheet->ConflictMask = 0;
  DWORD M = FindOptionConflicts(sheet, paperRow, source, media, twoSided, output, layout, deviceOption, feedOptions,
                                finishing);
  if (M == 0) return 1;
  sheet->ConflictMask = M;
  return static_cast<INT>(ResourceDialogBox(sheet->DialogLib, IDD_OPTION_CONFLICT, page, OptionConflictDlgProc,
                                            reinterpret_cast<LPARAM>(sheet)));
}

// User papers from 276 up are looked up as 256, so 280 and 300 give the same row. A code that is
// not found gives the default paper's row.
INT GetConflictPaperRow(const SheetContext* sheet, INT paper, INT outputPaper) {
  INT code = FitToPage(sheet) ? outputPaper : paper;
  if (code >= 276) code = 256;
  INT row = FindPaperIndex(&sheet->Caps, code);
  return row == -1 ? DefaultPaperRow(sheet) : row;
}

// The two options conflict only when both are 1. ChangeReason should hold item 12 or 13, since
// ConflictRows uses it to offer turning off the other option; with any other item both rows are
// offered.
INT CheckExclusiveColorOptions(HWND page, SheetContext* sheet, WORD colorDensity, WORD superColor) {
  sheet->ConflictMask = 0;
  if (colorDensity != 1 || superColor != 1) return 1;
  sheet->ConflictMask = 0x8000000;
  return static_cast<INT>(ResourceDialogBox(sheet->DialogLib, IDD_OPTION_CONFLICT, page, OptionConflictDlgProc,
                                            reinterpret_cast<LPARAM>(sheet)));
}

// Keeps what the user has just chosen and offers to change what clashes with it. With mask 0x4,
// item 4 (two-sided) offers only the default paper, item 1 (paper) offers only one-sided, and any
// other item offers both. A row named by several bits still appears once.
DWORD ConflictRows(DWORD mask, DWORD changeReason) {
  WORD item = LOWORD(changeReason), value = HIWORD(changeReason);
  struct Rule {
    DWORD bit;
    WORD a;
    int rowA;
    WORD b;
    int rowB;
  };
  // The row for item A is offered unless A is what changes, likewise B.
  static const Rule kRules[] = {
      {0x1, 1, kRowPaperToDefault, 2, kRowSourceTo4},
      {0x4, 1, kRowPaperToDefault, 4, kRowTwoSidedOff},
      {0x8, 1, kRowPaperToDefault, 5, kRowOutputSwitch},
      {0x10, 1, kRowPaperToDefault, 6, kRowLayoutNormal},
      {0x20, 2, kRowSourceTo4, 3, kRowMediaToPlain},
      {0x40, 2, kRowSourceTo7, 4, kRowTwoSidedOff},
      {0x80, 2, kRowSourceTo7, 5, kRowOutputSwitch},
      {0x100, 2, kRowSourceTo7, 6, kRowLayoutNormal},
      {kConflictManualBookletSource, 2, kRowSourceTo1, 6, kRowLayoutNormal},
      {0x200, 3, kRowMediaToPlain, 4, kRowTwoSidedOff},
      {0x400, 3, kRowMediaToPlain, 5, kRowOutputSwitch},
      {0x800, 3, kRowMediaToPlain, 6, kRowLayoutNormal},
      {0x8000, 4, kRowTwoSidedOff, 17, kRowFirstPageOtherOff},
      {0x10000, 6, kRowLayoutNormal, 17, kRowFirstPageOtherOff},
      {0x20000, 9, kRowFeedToggle, 10, kRowFinishingNone},
      {0x40000, 5, -1, 10, kRowFinishingNone},
      {0x80000, 9, kRowFeedToggle, 5, kRowOutputSwitch},
      {0x100000, 1, kRowPaperToA3, 10, kRowFinishingNone},
      {0x200000, 6, kRowLayoutNormal, 10, kRowFinishingNone},
      {0x400000, 1, kRowPaperToDefault, 5, kRowOutputTo0},
      {0x800000, 1, kRowPaperToDefault, 11, kRowLayoutNormal},
      {0x2000000, 11, kRowLayoutNormal, 10, kRowFinishingNone},
      {0x8000000, 12, kRowColorDensityOff, 13, kRowSuperColorOff},
      {0x10000000, 4, kRowTwoSidedOff, 14, kRowLayoutNormal},
      {0x20000000, 15, kRowSourceTo4, 16, kRowMediaToPlain},
  };
  DWORD rows = 0;
  for (const Rule& r : kRules) {
    if (!(mask & r.bit)) continue;
    if (item != r.a) {
      int row = r.rowA;
      // The table's -1 for this rule is a placeholder that must be replaced before the shift
      // below. A new value of 1 or 2 offers bin 18, anything else the output switch.
      if (r.bit == 0x40000) row = (value == 1 || value == 2) ? kRowOutputTo18 : kRowOutputSwitch;
      rows |= 1u << row;
    }
    bool offerB = item != r.b;
    // When the source is what changes, only the feed direction is offered and the finishing is
    // kept.
    if (r.bit == 0x20000) offerB = item != 10 && item != 2;
    if (offerB) rows |= 1u << r.rowB;
  }
  // This has no pair of items to choose between, so it is offered whatever changed.
  if (mask & 0x40000000) rows |= 1u << kRowCopiesTo1;
  return rows;
}

// Writes the offered rows into DevMode and PrivateDm in a fixed order. Where two rows set the same
// field the later one wins: A3 over the default paper, source 1 over 7 over 4, bin 0 over 18 over
// the output switch.
void ApplyConflictRows(SheetContext* sheet, DWORD rows) {
  DEVMODEW* dm = sheet->DevMode;
  PrivateDevMode* p = sheet->PrivateDm;
  if (!dm || !p) return;
  auto has = [&](int row) { return (rows & (1u << row)) != 0; };
  bool firstPage = (sheet->ConflictMask & 0x20000000) != 0;
  for (int row : {kRowPaperToDefault, kRowPaperToA3}) {
    if (!has(row)) continue;
    // 8 is the standard paper code for A3.
    INT code = row == kRowPaperToDefault ? GetPaperCode(&sheet->Caps, DefaultPaperRow(sheet)) : 8;
    INT index = FindPaperIndex(&sheet->Caps, code);
    INT width = 0, length = 0;
    // A negative index has no table row to measure, so the code is still written but the old width
    // and length stay.
    bool sized = index >= 0 && GetPaperSize(&sheet->Caps, index, &width, &length);
    if (FitToPage(sheet)) {
      p->FitPaperSize = code;
      if (sized) {
        p->FirstUserWidth = static_cast<SHORT>(width);
        p->FirstUserLength = static_cast<SHORT>(length);
      }
    } else {
      dm->dmPaperSize = static_cast<SHORT>(code);
      if (sized) {
        dm->dmPaperWidth = static_cast<SHORT>(width);
        dm->dmPaperLength = static_cast<SHORT>(length);
      }
    }
  }
  if (has(kRowSourceTo4)) {
    if (firstPage)
      p->CoverSource = 4;
    else
      dm->dmDefaultSource = 4;
  }
  if (has(kRowSourceTo7)) dm->dmDefaultSource = 7;
  if (has(kRowSourceTo1)) dm->dmDefaultSource = 1;
  if (has(kRowMediaToPlain)) {
    if (firstPage)
      p->CoverPrintThick = 0;
    else
      p->MediaType = 0;
  }
  if (has(kRowTwoSidedOff)) {
    dm->dmDuplex = 1;
    p->DuplexActive = 0;
  }
  if (has(kRowOutputSwitch)) {
    // The new bin depends on the current one, so this must run before the two fixed bins below
    // overwrite it.
    if (p->DeviceOption & DEVICE_OPTION_FINISHER)
      p->OutputBin = p->OutputBin == 17 ? 0 : 17;
    else
      p->OutputBin = 1;
  }
  if (has(kRowOutputTo18)) p->OutputBin = 18;
  if (has(kRowOutputTo0)) p->OutputBin = 0;
  if (has(kRowLayoutNormal)) {
    p->LayoutMode = LAYOUT_MODE_NORMAL;
    p->PagesPerSheet = 1;
    p->NupRows = 1;
    p->NupColumns = 1;
    p->NupIndex = 0;
    // Going back to the normal layout also turns two-sided off, as a booklet would have needed it.
    // With 0x10000000 the clash was two-sided against pages per sheet, and dropping the latter is
    // enough, so two-sided is kept.
    if (dm->dmDuplex != 1 && !(sheet->ConflictMask & 0x10000000)) {
      dm->dmDuplex = 1;
      p->DuplexActive = 0;
    }
  }
  // A toggle, unlike the other rows: applying the same rows twice would undo it.
  if (has(kRowFeedToggle)) p->FeedFlags ^= FEED_LONG_EDGE;
  if (has(kRowFinishingNone)) p->FinishingFlags = 0;
  if (has(kRowColorDensityOff)) p->ColorDensity = 0;
  if (has(kRowSuperColorOff)) p->SuperColor = 0;
  if (has(kRowCopiesTo1)) dm->dmCopies = 1;
  if (has(kRowFirstPageOtherOff)) p->CoverPrint = 0;
}

INT_PTR CALLBACK OptionConflictDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  // Null until WM_INITDIALOG has stored the pointer, and it stays null if the dialog was opened
  // without a sheet.
  auto* sheet = reinterpret_cast<SheetContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      sheet = reinterpret_cast<SheetContext*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      if (!sheet) return TRUE;
      WCHAR title[kTextChars];
      LoadResourceString(sheet->StringLib, 3801, title, kTextChars);
      SetWindowTextW(dialog, title);
      SetDialogFont(dialog, sheet->DialogFont);
      static const ControlTextEntry kTexts[] = {{IDCANCEL, 2211}, {IDOK, 2210}, {-1, 0}};
      SetDlgItemTextsFromTable(dialog, kTexts, sheet->StringLib);
      // The header: string 9200 with the reason text, through the checked
      // formatter (a format that is not one text is shown as the reason).
      WCHAR format[kTextChars], reason[kTextChars] = {}, header[kTextChars] = {};
      LoadResourceString(sheet->StringLib, 9200, format, kTextChars);
      if (UINT id = ReasonTextId(LOWORD(sheet->ChangeReason))) LoadResourceString(sheet->StringLib, id, reason, kTextChars);
      if (!FormatOneText(header, kTextChars, format, reason)) lstrcpynW(header, reason, kTextChars);
      SetDlgItemTextW(dialog, IDC_CONFLICT_HEADER, header);
      SendDlgItemMessageW(dialog, IDC_CONFLICT_PICTURE, MBM_SETBITMAP, reinterpret_cast<WPARAM>(sheet->DialogLib), kConflictPicture);
      // The columns must exist before the rows are added, because the second and third cells are
      // set as subitems of them.
      SetupConflictColumns(dialog, sheet);
      // The rows this dialog offers, listed and kept for its OK.
      DWORD rows = ConflictRows(sheet->ConflictMask, sheet->ChangeReason);
      ListConflictRows(dialog, sheet, rows);
      // The bits themselves are stored as the handle value; nothing is allocated. If no row is
      // offered the value is 0, which reads back the same as a missing property.
      SetPropW(dialog, kRowsProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(rows)));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        if (sheet)
          ApplyConflictRows(sheet, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(GetPropW(dialog, kRowsProperty))));
        // Window properties have to be removed before the window is destroyed, so both ways out do
        // it, here only after the rows have been read.
        RemovePropW(dialog, kRowsProperty);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      // Cancel writes nothing to the settings; the caller learns of it through IDCANCEL, while
      // ConflictMask keeps its value until the next check.
      if (LOWORD(wParam) == IDCANCEL) {
        RemovePropW(dialog, kRowsProperty);
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
