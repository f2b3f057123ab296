// The custom paper size dialog and the free N-up grid dialog.
//
// The custom size is edited as four texts, the width and the length in
// millimetres (one fraction digit) and in inches (two), so that a unit
// change shows what was typed in the other unit and a size that was not
// typed is never converted twice.
#include "ui/pages/custom_size_dialog.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/system.h"
#include "settings/capability_lookups.h"
#include "settings/number_text.h"
#include "settings/resource_libraries.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/option_conflict.h"
#include "ui/pages/setup_page.h"
#include "ui/pages/user_paper_dialog.h"
#include "resources/dialog_ids.h"

namespace {

// ---- Custom paper size.

WCHAR g_widthMm[NUMBER_TEXT_CHARS], g_lengthMm[NUMBER_TEXT_CHARS];
// Widths and lengths are held twice, in tenths of a millimetre and in hundredths of an inch, and
// the two texts of one dimension are written together. They are process-wide, so WM_INITDIALOG
// must refill them through SetTexts before they are shown.
WCHAR g_widthInch[NUMBER_TEXT_CHARS], g_lengthInch[NUMBER_TEXT_CHARS];
// The radio choice while the dialog is open; OK copies it to the request if the template has the
// kind buttons.
SHORT g_freeSizeKind = 0;
// The width and length edits before their last keystroke (their filter).
LengthFieldMemory g_typedWidth, g_typedLength;

// Limits on typed characters, decimal point included: five hold 999.9 or 99.99, six hold 1234.5.
constexpr int kWidthChars = 5;
constexpr int kLengthChars = 6;

// One table serves both templates, with and without the kind buttons; the -1 entry ends it.
const ControlTextEntry kFreeSizeTexts[] = {
    {IDC_CUSTOM_WIDTH_LABEL, 2900}, {IDC_CUSTOM_LENGTH_LABEL, 2901}, {IDC_CUSTOM_MM, 2902}, {IDC_CUSTOM_INCH, 2903}, {IDC_CUSTOM_UNIT_GROUP, 2904}, {IDC_CUSTOM_DEFAULT_SIZE, 2909},
    {IDC_CUSTOM_KIND_NORMAL, 2910}, {IDC_CUSTOM_KIND_264, 2911}, {IDC_CUSTOM_KIND_GROUP, 2912}, {IDOK, 2210}, {IDCANCEL, 2211}, {-1, 0},
};

// Null until WM_INITDIALOG has stored the pointer, since a dialog gets some messages earlier;
// callers must test it.
CustomSizeRequest* Request(HWND dialog) {
  return reinterpret_cast<CustomSizeRequest*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Limits in tenths of a millimetre, both ends allowed.
struct SizeRange {
  INT minWidth, maxWidth, minLength, maxLength;
};

SizeRange RangeOf(const SheetContext* s) {
  // Zeroed first, so an item the call leaves unfilled reads as 0.
  int16_t r[kUserSizeItems] = {};
  GetUserSizeRange(&s->Caps, r);
  return {r[kUserSizeMinWidthMm10], r[kUserSizeMaxWidthMm10], r[kUserSizeMinLengthMm10], r[kUserSizeMaxLengthMm10]};
}

void Format(LPWSTR out, INT v, bool inch) { FormatSignedFixedPoint(out, v, inch ? 2 : 1); }

// A text as a number with the unit's fraction digits; no number reads 0.
INT Read(LPCWSTR text, bool inch) {
  DWORD v = 0;
  // A nonzero result means the text did not parse.
  if (ParseScaledDecimal(text, inch ? 2 : 1, &v)) return 0;
  // Capped before the cast, as a larger DWORD would turn negative and look like a value below the
  // range.
  return static_cast<INT>(std::min<DWORD>(v, 0x7FFFFFFF));
}

// Takes tenths of a millimetre and renews all four texts, so both units describe the same size
// afterwards.
void SetTexts(INT width, INT length) {
  Format(g_widthMm, width, false);
  Format(g_lengthMm, length, false);
  Format(g_widthInch, Mm10ToInch100(width), true);
  Format(g_lengthInch, Mm10ToInch100(length), true);
}

void ShowTexts(HWND dialog, bool inch) {
  SetDlgItemTextW(dialog, IDC_CUSTOM_WIDTH, inch ? g_widthInch : g_widthMm);
  SetDlgItemTextW(dialog, IDC_CUSTOM_LENGTH, inch ? g_lengthInch : g_lengthMm);
  // Clearing the flags after the texts are set makes Modified mean "typed since the last fill".
  // Otherwise a converted text could be taken for user input and converted again.
  SendDlgItemMessageW(dialog, IDC_CUSTOM_WIDTH, EM_SETMODIFY, FALSE, 0);
  SendDlgItemMessageW(dialog, IDC_CUSTOM_LENGTH, EM_SETMODIFY, FALSE, 0);
}

bool Modified(HWND dialog, int id) { return SendDlgItemMessageW(dialog, id, EM_GETMODIFY, 0, 0) != 0; }

void EditText(HWND dialog, int id, LPWSTR out) {
  // Leaves an empty string, which the callers can still parse, if the control cannot be read.
  out[0] = 0;
  GetDlgItemTextW(dialog, id, out, NUMBER_TEXT_CHARS);
}

// With sizeWarning the shown flag is up while the box is open, which makes SwitchUnit ignore unit
// clicks in that time. The focus moves after the box has closed, to the field that needs
// correcting.
void Warn(HWND dialog, const SheetContext* s, UINT stringId, int focus, bool sizeWarning) {
  WCHAR text[512] = {};
  LoadResourceString(s->StringLib, stringId, text, 512);
  if (sizeWarning) SetUserSizeWarningShown(TRUE);
  MessageBoxW(dialog, text, nullptr, MB_ICONWARNING);
  if (sizeWarning) SetUserSizeWarningShown(FALSE);
  SetFocus(GetDlgItem(dialog, focus));
}

// Writes the unit to the request at once. That is still undone by Cancel, because the request is
// the caller's local copy and is read back after IDOK alone.
void ChangeUnit(HWND dialog, CustomSizeRequest* r, bool inch) {
  ShowTexts(dialog, inch);
  r->unit = inch ? 1 : 0;
  CheckRadioButton(dialog, IDC_CUSTOM_MM, IDC_CUSTOM_INCH, inch ? IDC_CUSTOM_INCH : IDC_CUSTOM_MM);
  ShowUserSizeRange(dialog, IDC_CUSTOM_RANGE, r->unit, r->sheet);
}

// The typed sizes changed into the other unit when the user picks it: each
// edited value is checked against the range in the unit it was typed in, and
// the texts of both units are kept for the edits.
void SwitchUnit(HWND dialog, CustomSizeRequest* r, bool toInch) {
  const int from = toInch ? IDC_CUSTOM_MM : IDC_CUSTOM_INCH;
  // The old unit's button must still be checked here, so the radio buttons may not move their own
  // mark; ChangeUnit does that once the sizes pass. A click on the unit already in use ends here.
  if (IsDlgButtonChecked(dialog, from) != BST_CHECKED || IsUserSizeWarningShown()) return;
  const SizeRange range = RangeOf(r->sheet);
  struct Field {
    int edit;
    INT lo, hi;
    UINT warning;
    LPWSTR mm, inch;
  } fields[2] = {{IDC_CUSTOM_WIDTH, range.minWidth, range.maxWidth, 1905, g_widthMm, g_widthInch},
                 {IDC_CUSTOM_LENGTH, range.minLength, range.maxLength, 1906, g_lengthMm, g_lengthInch}};
  for (const Field& f : fields) {
    // An untouched field keeps its stored pair of texts, so switching back and forth does not let
    // rounding drift.
    if (!Modified(dialog, f.edit)) continue;
    WCHAR text[NUMBER_TEXT_CHARS];
    EditText(dialog, f.edit, text);
    // Read in the unit being left, which is the one the text was typed in.
    const INT v = Read(text, !toInch);
    // Adding 127, half of 254, rounds the limit to the nearest hundredth of an inch: 2100 gives
    // 210127 / 254 = 827, or 8.27 inches.
    const INT lo = toInch ? f.lo : (f.lo * 100 + 127) / 254;
    const INT hi = toInch ? f.hi : (f.hi * 100 + 127) / 254;
    if (v < lo || v > hi) {
      // Returns before ChangeUnit, so the old unit stays. A width handled before a refused length
      // has its texts renewed already, but its edit is still marked as modified and is read again
      // next time.
      Warn(dialog, r->sheet, f.warning, f.edit, true);
      return;
    }
    if (toInch) {
      Format(f.mm, v, false);
      Format(f.inch, Mm10ToInch100(v), true);
    } else {
      Format(f.inch, v, true);
      // The clamp absorbs the rounding of the limits: 2100 tenths rounds to 8.27 inches, which is
      // 210.058 mm and already past the limit it came from.
      Format(f.mm, std::clamp(Inch100ToMm10(v), f.lo, f.hi), false);
    }
  }
  ChangeUnit(dialog, r, toInch);
}

// Works in two steps: typed fields first renew their stored texts, then both sizes are read back
// from the millimetre texts and checked. Fields that were not typed in, including a default size,
// thus pass the same checks. The request's size and kind stay unchanged until every check has
// passed.
void OnFreeSizeOk(HWND dialog, CustomSizeRequest* r) {
  const SizeRange range = RangeOf(r->sheet);
  const bool inch = IsDlgButtonChecked(dialog, IDC_CUSTOM_INCH) == BST_CHECKED;
  // The typed texts in millimetres; an inch value is limited to the
  // millimetre range while every value read lay within the inch range.
  bool inside = true;
  struct Field {
    int edit;
    INT lo, hi;
    LPWSTR mm, inch;
  } fields[2] = {{IDC_CUSTOM_WIDTH, range.minWidth, range.maxWidth, g_widthMm, g_widthInch},
                 {IDC_CUSTOM_LENGTH, range.minLength, range.maxLength, g_lengthMm, g_lengthInch}};
  for (const Field& f : fields) {
    if (!Modified(dialog, f.edit)) continue;
    WCHAR text[NUMBER_TEXT_CHARS];
    EditText(dialog, f.edit, text);
    if (inch) {
      const INT v = Read(text, true);
      inside = inside && v >= (f.lo * 100 + 127) / 254 && v <= (f.hi * 100 + 127) / 254;
      INT mm = Inch100ToMm10(v);
      // Clamping an inch value that is really out of range would hide the error: with a limit of
      // 2100, a typed 9.00 must stay near 2286 to be refused below, not become 2100. The flag
      // carries over, so a bad width also leaves the length unclamped.
      if (inside) mm = std::clamp(mm, f.lo, f.hi);
      Format(f.mm, mm, false);
      Format(f.inch, v, true);
    } else {
      const INT v = Read(text, false);
      Format(f.mm, v, false);
      Format(f.inch, Mm10ToInch100(v), true);
    }
  }
  const INT width = Read(g_widthMm, false), length = Read(g_lengthMm, false);
  if (width < range.minWidth || width > range.maxWidth) {
    Warn(dialog, r->sheet, 1905, IDC_CUSTOM_WIDTH, true);
    return;
  }
  if (length < range.minLength || length > range.maxLength) {
    Warn(dialog, r->sheet, 1906, IDC_CUSTOM_LENGTH, true);
    return;
  }
  // A size wider than long needs the model's feature flag; equal sides pass without it.
  if (length < width && !(r->sheet->Caps.modelFeatures & MODEL_FEATURE_WIDE_USER_DEFINE_PAPER)) {
    Warn(dialog, r->sheet, 1904, IDC_CUSTOM_WIDTH, false);
    return;
  }
  // The casts lose nothing, since the limits just checked come from 16-bit values.
  r->width = static_cast<SHORT>(width);
  r->length = static_cast<SHORT>(length);
  // Without the kind buttons the global may hold a choice from an earlier dialog, so the request
  // keeps its own kind.
  if (GetDlgItem(dialog, IDC_CUSTOM_KIND_NORMAL)) r->kind = g_freeSizeKind;
  EndDialog(dialog, IDOK);
}

// ---- The N-up grid.

DWORD g_gridRows = 1, g_gridColumns = 1, g_gridOrder = 1;

// {up-down, edit} with the range 1..32.
struct GridSpin {
  INT upDown, edit;
};
const GridSpin kGridSpins[] = {{IDC_NUP_GRID_ROWS_SPIN, IDC_NUP_GRID_ROWS},
                               {IDC_NUP_GRID_COLUMNS_SPIN, IDC_NUP_GRID_COLUMNS}};

// The position of the highest set bit of the four bits from shift, -1
// when none is set.
INT HighestBit(DWORD order, int shift) {
  // Searched from the top, so the highest of several bits wins. For 0x40002, shift 0 gives 1 and
  // shift 16 gives 2.
  for (INT i = 3; i >= 0; --i)
    if (order & (1u << (shift + i))) return i;
  return -1;
}

// Row i stands for bit i of the order's half, so the strings must be added in this sequence. The
// list is emptied first so that a second fill adds no duplicates.
void FillOrderList(HWND dialog, SheetContext* s, int id, INT position) {
  SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
  for (UINT i = 0; i < 4; ++i) {
    WCHAR text[128] = {};
    LoadResourceString(s->StringLib, 7400 + i, text, 128);
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // A position of -1 would clear the selection, so it shows the first row instead.
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(std::max(position, 0)), 0);
}

// A grid number: 1..32, anything else (or no number) 1.
DWORD GridNumber(HWND dialog, int id) {
  BOOL ok = FALSE;
  const UINT v = GetDlgItemInt(dialog, id, &ok, FALSE);
  return ok && v >= 1 && v <= static_cast<UINT>(kNupGridMax) ? v : 1;
}

// Steps the edit that belongs to the up-down control named by lParam. The control must exist to
// match, because a window's own scroll bar sends a null lParam that would equal the handle of an
// absent control.
void GridSpinScroll(HWND dialog, WPARAM wParam, LPARAM lParam) {
  const GridSpin* row = nullptr;
  for (const GridSpin& r : kGridSpins)
    if (GetDlgItem(dialog, r.upDown) && reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, r.upDown)) row = &r;
  if (!row) return;
  LONG v = static_cast<LONG>(GetDlgItemInt(dialog, row->edit, nullptr, FALSE));
  WORD code = LOWORD(wParam);
  // A position message is turned into a single step: position 0 counts as up, any other as down.
  if (code == SB_THUMBPOSITION) code = HIWORD(wParam) == 0 ? SB_LINEUP : SB_LINEDOWN;
  // Steps wrap around: up from 32 gives 1, down from 1 gives 32. An empty edit reads 0, so up
  // gives 1 and down gives 32.
  if (code == SB_LINEUP || code == SB_PAGEUP) v = v < kNupGridMax ? v + 1 : 1;
  else if (code == SB_LINEDOWN || code == SB_PAGEDOWN) v = v > 1 ? v - 1 : kNupGridMax;
  else return;
  // The clamp matters for a typed number above the range: 40 stepped down is 39 and becomes 32.
  SetDlgItemInt(dialog, row->edit, static_cast<UINT>(std::clamp<LONG>(v, 1, kNupGridMax)), FALSE);
}

}  // namespace

// lParam of WM_INITDIALOG is the CustomSizeRequest, which must outlive the dialog. Its unit
// changes as the user switches; its size and kind are written by OK.
INT_PTR CALLBACK DialogDm_FreeSize(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  CustomSizeRequest* r = Request(dialog);
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      r = reinterpret_cast<CustomSizeRequest*>(lParam);
      // Without a sheet the dialog stays unfilled, and WM_COMMAND then answers Cancel alone.
      if (!r || !r->sheet) return TRUE;
      SheetContext* s = r->sheet;
      WCHAR caption[128] = {};
      LoadResourceString(s->StringLib, 2202, caption, 128);
      SetWindowTextW(dialog, caption);
      SetDialogFont(dialog, s->DialogFont);
      SetDlgItemTextsFromTable(dialog, kFreeSizeTexts, s->StringLib);
      const bool inch = r->unit != 0;
      CheckRadioButton(dialog, IDC_CUSTOM_MM, IDC_CUSTOM_INCH, inch ? IDC_CUSTOM_INCH : IDC_CUSTOM_MM);
      SetTexts(r->width, r->length);
      ShowTexts(dialog, inch);
      SendDlgItemMessageW(dialog, IDC_CUSTOM_WIDTH, EM_LIMITTEXT, kWidthChars, 0);
      SendDlgItemMessageW(dialog, IDC_CUSTOM_LENGTH, EM_LIMITTEXT, kLengthChars, 0);
      ShowUserSizeRange(dialog, IDC_CUSTOM_RANGE, inch ? 1 : 0, s);
      if (GetDlgItem(dialog, IDC_CUSTOM_KIND_NORMAL)) {
        CheckRadioButton(dialog, IDC_CUSTOM_KIND_NORMAL, IDC_CUSTOM_KIND_264,
                         r->kind ? IDC_CUSTOM_KIND_264 : IDC_CUSTOM_KIND_NORMAL);
        // Kept as given, not reduced to 0 or 1: any nonzero kind checks the second button, and its
        // value returns unchanged if neither button is clicked.
        g_freeSizeKind = r->kind;
      }
      SetFocus(GetDlgItem(dialog, IDC_CUSTOM_WIDTH));
      return TRUE;
    }
    case WM_COMMAND: {
      if (!r || !r->sheet) {
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        return FALSE;
      }
      const WORD id = LOWORD(wParam);
      switch (id) {
        case IDC_CUSTOM_WIDTH:
        case IDC_CUSTOM_LENGTH:
          // Sizes are typed as digits: no input method on either edit, and
          // a keystroke that makes no number is refused.
          ImmAssociateContext(GetDlgItem(dialog, IDC_CUSTOM_WIDTH), nullptr);
          ImmAssociateContext(GetDlgItem(dialog, IDC_CUSTOM_LENGTH), nullptr);
          FilterLengthEdit(dialog, HIWORD(wParam), id, id == IDC_CUSTOM_WIDTH ? &g_typedWidth : &g_typedLength);
          return FALSE;
        case IDC_CUSTOM_KIND_NORMAL:
        case IDC_CUSTOM_KIND_264:
          CheckRadioButton(dialog, IDC_CUSTOM_KIND_NORMAL, IDC_CUSTOM_KIND_264, id);
          g_freeSizeKind = id == IDC_CUSTOM_KIND_264 ? 1 : 0;
          return FALSE;
        // Puts the default paper's size in the texts and leaves the edits unmodified, so OK takes
        // the stored texts. The request is untouched until then.
        case IDC_CUSTOM_DEFAULT_SIZE: {
          INT w = 0, l = 0;
          GetPaperSize(&r->sheet->Caps, r->sheet->Caps.activePapers.defaultIndex, &w, &l);
          SetTexts(w, l);
          ShowTexts(dialog, IsDlgButtonChecked(dialog, IDC_CUSTOM_INCH) == BST_CHECKED);
          return FALSE;
        }
        case IDC_CUSTOM_INCH: SwitchUnit(dialog, r, true); return FALSE;
        case IDC_CUSTOM_MM: SwitchUnit(dialog, r, false); return FALSE;
        case IDOK: OnFreeSizeOk(dialog, r); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// Runs the dialog on a copy of the size, stores the result after OK, selects the paper code and
// then tests the whole choice for conflicts. Cancelling the dialog does not stop the later steps:
// the paper code is still selected, with the size stored before.
void SetupPageCustomSize(HWND page, SheetContext* s, INT code) {
  DEVMODEW* dm = s->DevMode;
  PrivateDevMode& pd = *s->PrivateDm;
  // Saved before anything changes, for the way back from a cancelled conflict.
  const SHORT oldWidth = pd.UserPaperWidth, oldLength = pd.UserPaperLength, oldKind = pd.PaperKind,
              oldUnit = pd.CustomSizeUnit, oldPaperWidth = dm->dmPaperWidth, oldPaperLength = dm->dmPaperLength;
  // The template with the kind buttons needs both paper code 256 and a paper 264 in the model's
  // list.
  const UINT templateId = code == 256 && FindPaperIndex(&s->Caps, 264) >= 0 ? IDD_CUSTOM_SIZE_KIND : IDD_CUSTOM_SIZE;
  CustomSizeRequest request = {pd.UserPaperWidth, pd.UserPaperLength, pd.PaperKind, pd.CustomSizeUnit, s};
  if (ResourceDialogBox(s->DialogLib, templateId, page, DialogDm_FreeSize, reinterpret_cast<LPARAM>(&request)) ==
      IDOK) {
    pd.UserPaperWidth = request.width, pd.UserPaperLength = request.length;
    pd.UserDefPaperKind = pd.PaperKind = request.kind;
    pd.CustomSizeUnit = request.unit;
  }
  dm->dmPaperSize = static_cast<SHORT>(code);
  dm->dmPaperWidth = pd.UserPaperWidth, dm->dmPaperLength = pd.UserPaperLength;
  // The fill returns the row to select, so it has to run before the message is sent.
  SendDlgItemMessageW(page, IDC_SETUP_PAPER_SIZE_LIST, CB_SETCURSEL, static_cast<WPARAM>(FillPaperSizeList(page, s)), 0);
  // The new size against the rest of the settings: a cancelled conflict
  // dialog puts the old size back.
  s->ChangeReason = (static_cast<DWORD>(static_cast<WORD>(code)) << 16) | CHANGE_PAPER_SIZE;
  const INT row = GetConflictPaperRow(s, code, static_cast<SHORT>(pd.FitPaperSize));
  // A result of 2 is the cancelled conflict dialog.
  if (CheckOptionConflicts(page, s, row, dm->dmDefaultSource, static_cast<WORD>(pd.MediaType & MEDIA_CODE_MASK),
                           static_cast<WORD>(dm->dmDuplex), pd.OutputBin, pd.LayoutMode, pd.DeviceOption, pd.FeedFlags,
                           pd.FinishingFlags) == 2) {
    pd.UserPaperWidth = oldWidth, pd.UserPaperLength = oldLength;
    pd.UserDefPaperKind = pd.PaperKind = oldKind;
    pd.CustomSizeUnit = oldUnit;
    dm->dmPaperWidth = oldPaperWidth, dm->dmPaperLength = oldPaperLength;
    // Filled again because the list was last built with the size that has just been withdrawn.
    SendDlgItemMessageW(page, IDC_SETUP_PAPER_SIZE_LIST, CB_SETCURSEL, static_cast<WPARAM>(FillPaperSizeList(page, s)), 0);
  }
}

// Edits the N-up grid on the sheet itself, passed as lParam. Choices in the order lists collect in
// g_gridOrder and the numbers stay in their edits; the DEVMODE is written on OK, so Cancel has
// nothing to undo.
INT_PTR CALLBACK DialogDm_POSCustom(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<SheetContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      s = reinterpret_cast<SheetContext*>(lParam);
      if (!s || !s->PrivateDm) return TRUE;
      const PrivateDevMode& pd = *s->PrivateDm;
      g_gridRows = static_cast<DWORD>(pd.NupRows), g_gridColumns = static_cast<DWORD>(pd.NupColumns);
      g_gridOrder = pd.NupOrder;
      SetDlgItemInt(dialog, IDC_NUP_GRID_ROWS, static_cast<UINT>(pd.NupRows), FALSE);
      SetDlgItemInt(dialog, IDC_NUP_GRID_COLUMNS, static_cast<UINT>(pd.NupColumns), FALSE);
      SendDlgItemMessageW(dialog, IDC_NUP_GRID_ROWS, EM_LIMITTEXT, 2, 0);
      SendDlgItemMessageW(dialog, IDC_NUP_GRID_COLUMNS, EM_LIMITTEXT, 2, 0);
      for (const GridSpin& row : kGridSpins) {
        SetSpinRange(GetDlgItem(dialog, row.upDown));
      }
      // The order keeps the portrait choice in bits 0 to 3 and the landscape choice in bits 16 to
      // 19.
      const INT portrait = HighestBit(pd.NupOrder, 0);
      const INT landscape = HighestBit(pd.NupOrder, 16);
      FillOrderList(dialog, s, IDC_NUP_GRID_PORTRAIT_ORDER, portrait);
      // With no landscape bit set, the list shows the portrait row; g_gridOrder is not changed by
      // this.
      FillOrderList(dialog, s, IDC_NUP_GRID_LANDSCAPE_ORDER, landscape >= 0 ? landscape : portrait);
      return TRUE;
    }
    case WM_VSCROLL:
      GridSpinScroll(dialog, wParam, lParam);
      return FALSE;
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      if (!s || !s->PrivateDm) {
        // With no settings to write, OK also ends as a cancel, so the caller does not take it for
        // a change.
        if (id == IDCANCEL || id == IDOK) EndDialog(dialog, IDCANCEL);
        return FALSE;
      }
      // Indexed by list row: row 2 is 4 for portrait and 0x40000, the same bit 16 places up, for
      // landscape.
      static const DWORD kPortrait[4] = {1, 2, 4, 8};
      static const DWORD kLandscape[4] = {0x10000, 0x20000, 0x40000, 0x80000};
      switch (id) {
        case IDC_NUP_GRID_PORTRAIT_ORDER:
          if (code == CBN_SELCHANGE) {
            const LRESULT at = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
            // Replaces the low half and keeps the landscape half: 0x40002 with row 3 becomes
            // 0x40008. No selection counts as the first row.
            g_gridOrder = (g_gridOrder & 0xFFFF0000u) | (at >= 0 && at < 4 ? kPortrait[at] : 1u);
          }
          return FALSE;
        case IDC_NUP_GRID_LANDSCAPE_ORDER:
          if (code == CBN_SELCHANGE) {
            const LRESULT at = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
            // The mirror case keeps the low half: 0x40002 with row 0 becomes 0x10002. Here no
            // selection leaves the order as it was.
            if (at >= 0 && at < 4) g_gridOrder = kLandscape[at] | (g_gridOrder & 0xFFFFu);
          }
          return FALSE;
        case IDOK: {
          PrivateDevMode& pd = *s->PrivateDm;
          const DWORD rows = GridNumber(dialog, IDC_NUP_GRID_ROWS);
          const DWORD columns = GridNumber(dialog, IDC_NUP_GRID_COLUMNS);
          pd.NupRows = static_cast<LONG>(rows);
          // The grid is stored with at least as many columns as rows: 4 rows and 2 columns become
          // 4 by 4.
          pd.NupColumns = static_cast<LONG>(std::max(columns, rows));
          // Multiplied after columns were raised, so the count matches the stored grid: 16 in that
          // example, at most 32 * 32 = 1024.
          pd.PagesPerSheet = pd.NupRows * pd.NupColumns;
          pd.NupOrder = g_gridOrder;
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    }
    default:
      return FALSE;
  }
}
