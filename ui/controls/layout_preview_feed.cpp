// The layout preview's feed and the read-only texts of a property page:
// the working DEVMODE of the sheet turned into the preview's messages
// (item 30), the paper text (item 31) and the settings summary (item 32).
#include <algorithm>
#include <cstring>

#include "platform/base/text.h"
#include "platform/system/resource.h"
#include "platform/window/dialog.h"
#include "settings/capability_lookups.h"
#include "settings/global_tables.h"
#include "settings/resource_libraries.h"
#include "settings/user_paper_table.h"
#include "ui/controls/layout_preview.h"
#include "ui/controls/sheet_context.h"

namespace {

constexpr int kPaperTextChars = 64;
constexpr int kSummaryChars = 384;

LRESULT Send(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendDlgItemMessageW(page, IDC_LAYOUT_PREVIEW, msg, wParam, lParam);
}

// Goes through ULONG so that a negative value is not sign-extended in a 64-bit WPARAM: -1 arrives
// as 0xFFFFFFFF.
WPARAM W(LONG v) { return static_cast<WPARAM>(static_cast<ULONG_PTR>(static_cast<ULONG>(v))); }

// The PaperTable row the model's active paper list names at a position
// (NULL outside the list).
const PaperTableRow* ListRow(const ModelCaps& caps, INT position) {
  // Both the position and the table entry it holds are checked, so the special results -1 and -2
  // of FindPaperIndex can be passed in and give NULL.
  const PaperList& list = caps.activePapers;
  INT count = std::clamp<INT>(list.count, 0, kPaperListCapacity);
  if (position < 0 || position >= count) return nullptr;
  int32_t entry = list.entries[position];
  if (entry < 0 || entry >= kPaperTableRows) return nullptr;
  return &g_paperTable[entry];
}

// Converts 300 dots to the inch into tenths of a millimetre, rounding down: 2480 dots give 2099.
LONG DotsToTenths(LONG dots) { return dots * 254 / 300; }

bool IsCustomCode(INT code) { return code == 256 || code == 263 || code == 264; }

// The row whose source mask decides whether the job prints on the output
// paper: the paper's own, for a user paper that of code 256.
INT MaskRow(const ModelCaps* caps, INT index) {
  if (index == -2) return FindPaperIndex(caps, 256);
  return index;
}

bool PrintsOnOutputPaper(SheetContext* sheet, INT index) {
  // Fit to page decides alone; otherwise bit 0x200 of the paper's source mask does. A paper
  // without a row, such as an unknown one, counts as printing on its own size.
  if (sheet->PrivateDm->PaperFlags & PAPER_FIT_TO_PAGE) return true;
  INT row = MaskRow(&sheet->Caps, index);
  return row >= 0 && (GetPaperSourceMask(&sheet->Caps, row) & 0x200) != 0;
}

// Appends src to out (a buffer of outChars) with what is left as its limit.
void Append(LPWSTR out, INT outChars, LPCWSTR src) {
  // Needs a terminated string in out. Text that does not fit is cut, since lstrcpynW counts the
  // terminator within its limit, and a full buffer stays as it is.
  INT used = static_cast<INT>(lstrlenW(out));
  if (used >= outChars - 1) return;
  lstrcpynW(out + used, src, outChars - used);
}

void AppendString(LPWSTR out, INT outChars, HMODULE library, UINT id) {
  INT used = static_cast<INT>(lstrlenW(out));
  if (used >= outChars - 1 || !library) return;
  WCHAR* at = out + used;
  // A failed load ends the string where it ended before, so the text already collected survives.
  if (LoadResourceString(library, id, at, outChars - used) <= 0) *at = 0;
}

// A user paper's name (its first 12 characters) or label into out.
void UserPaperName(const ModelCaps* caps, INT mode, INT code, LPWSTR out, INT outChars) {
  WCHAR buffer[64] = {};
  out[0] = 0;
  if (QueryUserPapers(caps, mode | UPQ_ALL_PAPERS, buffer, code) == -1) return;
  // Makes sure the copy below finds an end, whatever the query wrote into the buffer.
  buffer[63] = 0;
  lstrcpynW(out, buffer, outChars);
}

// Turns a choice edge 1-4 with the sheet: portrait turned by 180 degrees
// adds 2, a landscape sheet 1 (LandscapeDirection 1) or 3.
INT TurnEdge(INT edge, bool portraitSheet, const PrivateDevMode& pd) {
  // Edges count 1 to 4 and wrap round: edge 3 of a portrait sheet turned by 180 degrees becomes 5
  // and then 1.
  if (portraitSheet) edge += pd.PortDirect ? 2 : 0;
  else edge += pd.LandscapeRotate == 1 ? 1 : 3;
  while (edge > 4) edge -= 4;
  return edge;
}

}  // namespace

BOOL IsSheetPortrait(const SheetContext* sheet) {
  const DEVMODEW* dm = sheet->DevMode;
  const PrivateDevMode* pd = sheet->PrivateDm;
  // An unequal grid turns the sheet against its pages. Portrait pages in a 1 x 2 grid therefore
  // give FALSE, and landscape pages in the same grid give TRUE.
  bool square = pd->NupRows == pd->NupColumns;
  return (dm->dmOrientation == 1) == square ? TRUE : FALSE;
}

// Sends the whole state on each call, so it can follow any change of the settings without knowing
// which one it was. It is not read-only: the poster direction in PosterFlags, and the page's radio
// buttons for it, are corrected on the way.
void UpdateLayoutPreview(HWND page, SheetContext* sheet) {
  if (!sheet || !sheet->DevMode || !sheet->PrivateDm) return;
  DEVMODEW* dm = sheet->DevMode;
  PrivateDevMode& pd = *sheet->PrivateDm;
  const ModelCaps* caps = &sheet->Caps;
  const bool landscape = dm->dmOrientation == 2;
  // Packs a size with the side lying across in the low word. A 2100 x 2970 paper goes out as
  // (2100, 2970) in portrait and (2970, 2100) in landscape, so sizes passed in must not be turned
  // already.
  auto pair = [&](LONG w, LONG l) {
    return landscape ? MAKELONG(static_cast<WORD>(l), static_cast<WORD>(w)) : MAKELONG(static_cast<WORD>(w), static_cast<WORD>(l));
  };
  Send(page, LPM_SETMODE, W(pd.LayoutMode), 0);
  int16_t range[kUserSizeItems] = {};
  GetUserSizeRange(caps, range);
  Send(page, LPM_SETMAXPAPERSIZE, 0, pair(range[0], range[1]));
  Send(page, LPM_SETORIENTATION, 0, dm->dmOrientation);
  INT index = FindPaperIndex(caps, dm->dmPaperSize);
  LONG paperW = dm->dmPaperWidth, paperL = dm->dmPaperLength;
  if (!IsCustomCode(dm->dmPaperSize) && index != -2) {
    // A paper of the model's list: its table size; an unknown one keeps
    // the DEVMODE's size.
    if (const PaperTableRow* row = ListRow(*caps, index))
      paperW = DotsToTenths(row->width), paperL = DotsToTenths(row->length);
  }
  Send(page, LPM_SETPAPERSIZE, 0, pair(paperW, paperL));
  Send(page, LPM_SETBORDER, 0, 1);
  INT grid, order = 0;
  if (dm->dmOrientation == 1) {
    // Columns go in the high byte and rows in the low one, so 2 columns by 3 rows give 515. In
    // landscape the stored rows and columns change places.
    grid = (pd.NupColumns & 0xFF) * 256 + (pd.NupRows & 0xFF);
    // One bit stands for each order; none or several at once fall back to order 0.
    switch (pd.NupOrder & NUP_ORDER_PORTRAIT) {
      case 1: order = 1; break;
      case 2: order = 2; break;
      case 4: order = 3; break;
      case 8: order = 4; break;
      default: order = 0; break;
    }
  } else {
    grid = (pd.NupRows & 0xFF) * 256 + (pd.NupColumns & 0xFF);
    switch (pd.NupOrder & NUP_ORDER_LANDSCAPE) {
      case 0x10000: order = 1; break;
      case 0x20000: order = 2; break;
      case 0x40000: order = 3; break;
      case 0x80000: order = 4; break;
      default: order = 0; break;
    }
    // Two landscape pages take order 2 whatever order bits are stored.
    if (pd.PagesPerSheet == 2) order = 2;
  }
  Send(page, LPM_SETNUPGRID, 0, MAKELONG(static_cast<WORD>(grid), static_cast<WORD>(order)));
  LONG outW = dm->dmPaperWidth, outL = dm->dmPaperLength;
  if (PrintsOnOutputPaper(sheet, index)) {
    outW = pd.FirstUserWidth, outL = pd.FirstUserLength;
    // Brings the output size to the same tall or wide form as the DEVMODE's paper, because pair
    // applies the orientation afterwards. Without this a size stored the other way round would be
    // drawn lying across the page.
    if ((outW > outL) != (dm->dmPaperWidth > dm->dmPaperLength)) std::swap(outW, outL);
  }
  Send(page, LPM_SETOUTPUTSIZE, 0, pair(outW, outL));
  // The two duplex values change places with an offset: 3 is sent as 2 and 2 as 1, anything else
  // as one-sided.
  Send(page, LPM_SETDUPLEX, dm->dmDuplex == 3 ? 2 : dm->dmDuplex == 2 ? 1 : 0, 0);
  const bool portraitSheet = IsSheetPortrait(sheet) != FALSE;
  if (pd.LayoutMode == LAYOUT_MODE_BOOKLET) {
    Send(page, LPM_SETBINDING, (pd.BandAreaBooklet & BINDING_MARGIN_ON) ? 1 : 0, pd.BandWidthBooklet);
  } else {
    INT choice = pd.BandAreaNup & (BINDING_MARGIN_ON | BINDING_EDGE_MASK), edge = 0;
    // The values 17 to 20 are the margin switch plus an edge. 18 means edge 2, which a portrait
    // sheet turned by 180 degrees makes 4; other values leave edge 0, for no margin.
    if (choice >= 17 && choice <= 20) edge = TurnEdge(choice - 16, portraitSheet, pd);
    Send(page, LPM_SETBINDING, W(edge), pd.BandWidthNup);
  }
  DWORD finishing = pd.FinishingFlags;
  WPARAM punch = 0;
  LPARAM staple = 0;
  if (finishing) {
    if (finishing & 1) {
      if (portraitSheet) staple = pd.PortDirect ? 3 : 1;
      else staple = pd.LandscapeRotate == 1 ? 2 : 4;
    }
    if (finishing & 0xFFFF0000u) {
      // The digit in which the punch bit lies picks the multiplier, and the bit within it the
      // edge. 0x200000 gives multiplier 16 and edge 2, so 32 on an unturned portrait sheet. Turned
      // edges stay within 1 to 4 and so within their own hexadecimal digit.
      INT multiplier = (finishing & 0xF0000) ? 1 : (finishing & 0xF00000) ? 16 : (finishing & 0xF000000) ? 256 : 1;
      INT edge = (finishing & 0x1110000) ? 1 : (finishing & 0x2220000) ? 2 : 0;
      if (edge) edge = TurnEdge(edge, portraitSheet, pd);
      punch = W(multiplier * edge);
    }
  }
  Send(page, LPM_SETFINISHING, punch, staple);
  Send(page, LPM_SETRIGHTTOLEFT, (pd.LayoutFlags & BOOKLET_RIGHT_TO_LEFT) ? 1 : 0, 0);
  Send(page, LPM_SET2UP, (pd.LayoutFlags & BOOKLET_TWO_UP) ? 1 : 0, 0);
  LONG cols, rows;
  // Any value other than -1, 4 and 9 means two sheets, stacked in portrait and side by side in
  // landscape, as the poster geometry also has it.
  switch (pd.PosterTiles) {
    case -1: cols = pd.PosterColumns, rows = pd.PosterRows; break;
    case 4: cols = rows = 2; break;
    case 9: cols = rows = 3; break;
    default:
      cols = dm->dmOrientation == 1 ? 1 : 2;
      rows = dm->dmOrientation == 1 ? 2 : 1;
      break;
  }
  Send(page, LPM_SETPOSTER, W(pd.PosterTiles), MAKELONG(static_cast<WORD>(cols), static_cast<WORD>(rows)));
  Send(page, LPM_SETREGISTMARKS, (pd.PosterFlags & POSTER_REGIST_MARKS) ? 1 : 0, 0);
  Send(page, LPM_SETOVERLAP, (pd.PosterFlags & POSTER_OVERLAP) ? 1 : 0, 0);
  Send(page, LPM_SETOVERLAPWIDTH, W(pd.OverlapWidth), 0);
  INT direction = FitNupOrientation(dm, caps);
  // The computed direction wins over the stored flag. Where they disagree, the radio buttons and
  // the flag are changed together, so that the page, the DEVMODE and the preview show the same
  // direction.
  if ((pd.PosterFlags & POSTER_DIRECTION_PORTRAIT) && direction != 1) {
    CheckRadioButton(page, IDC_POSTER_DIRECTION_PORTRAIT, IDC_POSTER_DIRECTION_LANDSCAPE, IDC_POSTER_DIRECTION_LANDSCAPE);
    pd.PosterFlags &= ~2u;
  } else if (!(pd.PosterFlags & POSTER_DIRECTION_PORTRAIT) && direction == 1) {
    CheckRadioButton(page, IDC_POSTER_DIRECTION_PORTRAIT, IDC_POSTER_DIRECTION_LANDSCAPE, IDC_POSTER_DIRECTION_PORTRAIT);
    pd.PosterFlags |= 2u;
  }
  Send(page, LPM_SETPOSTERDIRECTION, W(direction), 0);
  Send(page, LPM_SETRESOURCELIBRARY, reinterpret_cast<WPARAM>(sheet->DialogLib), 0);
  Send(page, LPM_SETCOLOR, W(pd.ColorOn), 0);
  Send(page, LPM_SETSIGNATURE, 0, pd.BookletSignature);
  // Comes last, so that the preview draws from the complete new state.
  Send(page, LPM_REDRAW, 1, 0);
}

void FormatPaperText(SheetContext* sheet, BOOL defaultForUnknown, LPWSTR out, INT outChars) {
  out[0] = 0;
  if (!sheet || !sheet->DevMode || !sheet->PrivateDm || outChars <= 0) return;
  const DEVMODEW* dm = sheet->DevMode;
  const PrivateDevMode& pd = *sheet->PrivateDm;
  const ModelCaps* caps = &sheet->Caps;
  INT index = FindPaperIndex(caps, dm->dmPaperSize);
  // An unknown paper reads as the model's default paper for callers that ask for it, else as the
  // first in the list. The summary asks for the default, the paper text line does not.
  if (index == -1) index = defaultForUnknown ? caps->activePapers.defaultIndex : 0;
  WCHAR buffer[kPaperTextChars] = {};
  const INT chars = std::min(outChars, kPaperTextChars);
  // A job printed on another paper reads as both names with an arrow between them; otherwise the
  // paper's own name or label stands alone.
  if (PrintsOnOutputPaper(sheet, index)) {
    if (index == -2) {
      UserPaperName(caps, UPQ_SHORT_NAMES, dm->dmPaperSize, buffer, chars);
    } else {
      LoadSizedPaperName(sheet->StringLib, caps, index, buffer, chars, pd.UserPaperWidth, pd.UserPaperLength,
                         pd.CustomSizeUnit ? TRUE : FALSE);
    }
    Append(buffer, chars, u" -> ");
    INT row2 = FindPaperIndex(caps, pd.FitPaperSize);
    if (row2 == -1) row2 = caps->activePapers.defaultIndex;
    INT used = static_cast<INT>(lstrlenW(buffer));
    // The second name is written straight behind the arrow and is left out when no room remains
    // for it.
    if (used < chars - 1) {
      if (row2 == -2) UserPaperName(caps, UPQ_SHORT_NAMES, pd.FitPaperSize, buffer + used, chars - used);
      else LoadPaperName(sheet->StringLib, caps, row2, buffer + used, chars - used);
    }
  } else if (index == -2) {
    UserPaperName(caps, UPQ_LABELS, dm->dmPaperSize, buffer, chars);
  } else {
    GetPaperName(caps, index, buffer, chars, pd.UserPaperWidth, pd.UserPaperLength, pd.CustomSizeUnit ? TRUE : FALSE);
  }
  buffer[kPaperTextChars - 1] = 0;
  lstrcpynW(out, buffer, outChars);
}

void UpdatePaperSizeText(HWND page, SheetContext* sheet) {
  WCHAR text[kPaperTextChars];
  FormatPaperText(sheet, FALSE, text, kPaperTextChars);
  SetDlgItemTextW(page, IDC_PAPER_TEXT, text);
}

namespace {

UINT SourceStringId(const ModelCaps& caps, INT source) {
  switch (source) {
    case SOURCE_TRAY_1: return (caps.modelFeatures & 0x20) ? 206 : 2103;
    case SOURCE_MANUAL:
    case SOURCE_FURTHER_TRAY: return 2105;
    case SOURCE_AUTO: return 2112;
    case SOURCE_FRONT_TRAY: return 2108;
    case SOURCE_TRAY_2: return 2104;
    case SOURCE_TRAY_3: return 2107;
    case SOURCE_TRAY_4: return 2110;
    case SOURCE_TRAY_5: return 2111;
    default: break;
  }
  // The range maps one to one onto string ids, so source 514 gives 9802.
  if (source >= 512 && source <= 525) return static_cast<UINT>(9800 + source - 512);
  // Codes from 526 up name no source of the models; they read as the
  // automatic choice, as every other unknown code does.
  return 2103;
}

}  // namespace

// Starts from an empty text and appends a caption and its value for each line asked for. The order
// is fixed as paper, source, media, colour and quality, whatever the flag bits, and the quality
// line has no line break after it.
void FormatSettingsSummary(SheetContext* sheet, INT flags, LPWSTR out, INT outChars) {
  out[0] = 0;
  if (!sheet || !sheet->DevMode || !sheet->PrivateDm || outChars <= 0) return;
  const DEVMODEW* dm = sheet->DevMode;
  const PrivateDevMode& pd = *sheet->PrivateDm;
  const ModelCaps* caps = &sheet->Caps;
  HMODULE lib = sheet->StringLib;
  if (flags & 1) {
    AppendString(out, outChars, lib, 9100);
    WCHAR paper[kPaperTextChars];
    FormatPaperText(sheet, TRUE, paper, kPaperTextChars);
    Append(out, outChars, paper);
    Append(out, outChars, u"\r\n");
    AppendString(out, outChars, lib, 9101);
    // The source as the source list names it; a code the model lists no
    // source for by the summary's names.
    WCHAR source[kBinNameChars + 1];
    if (GetSourceNameByCode(caps, dm->dmDefaultSource, source, kBinNameChars + 1) > 0)
      Append(out, outChars, source);
    else
      AppendString(out, outChars, lib, SourceStringId(*caps, dm->dmDefaultSource));
    Append(out, outChars, u"\r\n");
    AppendString(out, outChars, lib, 9102);
    INT index = FindPaperIndex(caps, dm->dmPaperSize);
    bool high;
    if (index == -2) {
      SHORT kind = 0;
      // A failed query counts as the ordinary kind. The outcome chooses which of the two media
      // codes packed into MediaType is shown: the shifted one for such papers, the low one for the
      // rest.
      high = QueryUserPapers(caps, UPQ_KINDS | UPQ_ALL_PAPERS, &kind, dm->dmPaperSize) != -1 && kind != 0;
    } else {
      const PaperTableRow* row = ListRow(*caps, index);
      high = row && (row->flags & 0x4);
    }
    INT code = high ? (pd.MediaType >> MEDIA_CODE_HIGH_SHIFT) & MEDIA_CODE_MASK : pd.MediaType & MEDIA_CODE_MASK;
    AppendString(out, outChars, lib,
                 static_cast<UINT>(GetMediaTypeStringId(caps, FindMediaTypeIndex(caps, code))));
    Append(out, outChars, u"\r\n");
  }
  if (flags & 4) {
    AppendString(out, outChars, lib, 9103);
    UINT id = 5901;
    // The mode counts only while colour is on; a kind other than 0, 1 or 2 reads as 5904.
    if (pd.ColorOn) id = pd.ColorModeKind == 0 ? 5900 : pd.ColorModeKind == 1 ? 5902 : pd.ColorModeKind == 2 ? 5903 : 5904;
    AppendString(out, outChars, lib, id);
    Append(out, outChars, u"\r\n");
  }
  if (flags & 2) {
    AppendString(out, outChars, lib, 9104);
    INT r = GetQualityResolution(caps, dm->dmPrintQuality);
    INT f = GetQualityModeFlags(caps, dm->dmPrintQuality, 0, pd.UiQuality);
    UINT id = 2404;
    // At 300 the special name needs both the model's feature bit and the mode flag. At 600 and
    // 1200 the first matching flag wins, so flags 0x60 give 8300 and not 8001. Other resolutions
    // keep 2404.
    if (r == 300) id = ((caps->modelFeatures & 0x2000) && (f & 0x20)) ? 8006 : 2402;
    else if (r == 600 || r == 1200)
      id = (f & 0x40) ? 8300 : (f & 0x20) ? 8001 : (f & 0x2) ? 8302 : (f & 0x1) ? 8002 : 2404;
    AppendString(out, outChars, lib, id);
  }
}

void UpdateSettingsSummary(HWND page, SheetContext* sheet, INT flags) {
  WCHAR text[kSummaryChars];
  FormatSettingsSummary(sheet, flags, text, kSummaryChars);
  SetDlgItemTextW(page, IDC_SETTINGS_SUMMARY, text);
}
