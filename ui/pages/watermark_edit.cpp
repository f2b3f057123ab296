// The watermark edit dialog and the watermark controls both watermark
// dialogs share: the property controls' set-up from a record, the preview
// feed (the whole record and the page geometry), the sliders and spins.
#include <algorithm>
#include <cstring>

#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/paint.h"
#include "platform/window/system.h"
#include "settings/capability_lookups.h"
#include "settings/global_tables.h"
#include "settings/model_database.h"
#include "settings/model_defaults.h"
#include "settings/number_text.h"
#include "settings/resource_libraries.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/group_defaults.h"
#include "ui/pages/watermark_dialogs.h"
#include "ui/controls/watermark_preview.h"
#include "ui/controls/watermark_store.h"
#include "resources/dialog_ids.h"

namespace {

SheetContext* g_editSheet = nullptr;
// 0 until the first change after the edit dialog opens. Once it is 1, Mark returns at once.
INT g_editModified = 0;
// The last values of the four sliders and of the placement.
INT g_sliderSize = 0, g_sliderAngle = 0, g_sliderX = 0, g_sliderY = 0, g_placement = 0;
// One buffer serves the number edits for size, angle and both offsets; each of them passes it to
// FilterNumericEdit.
WCHAR g_numberSaved[64] = u"0";

constexpr INT kHelpIds[] = {2716, 5200, 1011, 5200, 1012, 5201, 1013, 5201, 1014, 5201, 1015, 5202, 1016, 5202,
                            1017, 5202, 1019, 5204, 1018, 5203, 912,  5181, 1020, 5205, 1021, 5205, 1022, 5205,
                            1023, 5205, 1024, 5205, 1030, 5206, 1031, 5206, 1032, 5206, 1033, 5206, 1034, 5206,
                            1035, 5206, 1036, 5206, 1037, 5206, 1038, 5206, 1040, 5208, 1041, 5208, 1042, 5208,
                            1043, 5208, 1044, 5208, 50,   5047, 0,    0};

// Ties a slider to its edit and range. The last pointer names the variable with the position
// handled last, by which HandleWatermarkScroll recognises messages that change nothing.
struct SliderRow {
  INT slider, edit, minimum, maximum;
  BOOL isSigned;
  INT* last;
};
// These ranges appear again in FillWatermarkControls, OnNumberChange and ReadWatermarkControls. A
// range changed in one place must be changed in all of them, or a value accepted here is cut or
// replaced there.
const SliderRow kSliders[] = {
    {IDC_WM_SIZE_SLIDER, IDC_WM_SIZE, 1, 600, FALSE, &g_sliderSize},
    {IDC_WM_ANGLE_SLIDER, IDC_WM_ANGLE, -180, 180, TRUE, &g_sliderAngle},
    {IDC_WM_XOFFSET_SLIDER, IDC_WM_XOFFSET, -1000, 1000, TRUE, &g_sliderX},
    {IDC_WM_YOFFSET_SLIDER, IDC_WM_YOFFSET, -1000, 1000, TRUE, &g_sliderY},
};
struct SpinRow {
  INT spin, edit, minimum, maximum;
  BOOL isSigned;
};
const SpinRow kSpins[] = {
    {IDC_WM_SIZE_SPIN, IDC_WM_SIZE, 1, 600, FALSE},
    {IDC_WM_ANGLE_SPIN, IDC_WM_ANGLE, -180, 180, TRUE},
    {IDC_WM_XOFFSET_SPIN, IDC_WM_XOFFSET, -1000, 1000, TRUE},
    {IDC_WM_YOFFSET_SPIN, IDC_WM_YOFFSET, -1000, 1000, TRUE},
};

HWND Item(HWND d, int id) { return GetDlgItem(d, id); }
void Enable(HWND d, int id, bool on) {
  if (HWND h = Item(d, id)) EnableWindow(h, on ? TRUE : FALSE);
}
// Showing a control also enables it, so any disabling that depends on the record has to come after
// this call.
void Show(HWND d, int id, bool on) {
  if (HWND h = Item(d, id)) {
    ShowWindow(h, on ? SW_SHOW : SW_HIDE);
    EnableWindow(h, on ? TRUE : FALSE);
  }
}

// Window class names are not case-sensitive, hence lstrcmpiW. A null window matches nothing.
bool ClassIs(HWND h, const char16_t* a, const char16_t* b) {
  WCHAR name[64] = {};
  if (!h || !GetClassNameW(h, name, 64)) return false;
  return lstrcmpiW(name, a) == 0 || lstrcmpiW(name, b) == 0;
}
// A slider may be a trackbar or a plain scroll bar, and the two take different messages, so the
// class is looked up before each use.
bool IsTrackbar(HWND h) { return ClassIs(h, u"msctls_trackbar", u"msctls_trackbar32"); }
bool IsUpDown(HWND h) { return ClassIs(h, u"msctls_updown", u"msctls_updown32"); }

void SetSlider(HWND d, int id, INT minimum, INT maximum, INT pos) {
  HWND h = Item(d, id);
  if (!h) return;
  if (IsTrackbar(h)) {
    // TBM_SETRANGE carries both limits as 16-bit words; the two messages after it set them again
    // at full width. The position comes last because a trackbar cuts it to the range in force: 600
    // sent while the range was still 0 to 100 would end at 100.
    SendMessageW(h, TBM_SETRANGE, FALSE, MAKELONG(static_cast<WORD>(minimum), static_cast<WORD>(maximum)));
    SendMessageW(h, TBM_SETRANGEMIN, FALSE, minimum);
    SendMessageW(h, TBM_SETRANGEMAX, FALSE, maximum);
    SendMessageW(h, TBM_SETPAGESIZE, 0, 10);
    SendMessageW(h, TBM_SETPOS, TRUE, pos);
  } else {
    SetScrollRange(h, SB_CTL, minimum, maximum, TRUE);
    SetScrollPos(h, SB_CTL, pos, TRUE);
  }
}
// Moves the thumb and keeps the range. Neither call makes the control send a scroll message, so
// OnNumberChange can use it without starting a loop between edit and slider.
void MoveSlider(HWND d, int id, INT pos) {
  HWND h = Item(d, id);
  if (!h) return;
  if (IsTrackbar(h)) SendMessageW(h, TBM_SETPOS, TRUE, pos);
  else SetScrollPos(h, SB_CTL, pos, TRUE);
}

// Mark: the first change of a watermark with text enables the store button.
void Mark(HWND d, SheetContext* s) {
  if (g_editModified == 1) return;
  // A watermark without text leaves the flag at 0, so a later change can still enable the button.
  if (s && s->CurrentWatermark.WatermarkText[0]) {
    Enable(d, IDC_WM_STORE_EDIT, true);
    g_editModified = 1;
  }
}

// isNumber depends only on the first character after blanks and one sign: "-" alone is no number,
// while "-5" is one. This lets the caller tell a typed 0 from text that is not a number. The
// pointer must not be null.
LONG FieldValue(HWND d, int id, BOOL* isNumber) {
  WCHAR text[64] = {};
  GetDlgItemTextW(d, id, text, 64);
  LPCWSTR p = text;
  while (*p == u' ') ++p;
  if (*p == u'+' || *p == u'-') ++p;
  *isNumber = *p >= u'0' && *p <= u'9';
  return ParseSignedDecimal(text);
}

// repaint travels as wParam. UpdateWatermarkPreview passes 0 for its series of values and leaves
// the 1 to SendPageGeometry at the end, while single changes by the user pass 1.
void SendPreview(HWND d, UINT msg, WPARAM repaint, LPARAM value) {
  if (HWND p = Item(d, IDC_WM_PREVIEW)) SendMessageW(p, msg, repaint, value);
}

// The record holds -180 to 180, the preview gets the same direction without a sign: -45 becomes
// 315, and 45 stays 45.
LPARAM AngleParam(INT angle) { return angle < 0 ? angle + 360 : angle; }

struct FaceSearch {
  LOGFONTW last;
  BOOL found;
};
// Returning 1 continues the enumeration, so the font left in the search is the last one reported
// for the face.
int CALLBACK KeepLastFontProc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
  auto* f = reinterpret_cast<FaceSearch*>(param);
  f->last = *lf;
  f->found = TRUE;
  return 1;
}
// param is the combo box window. Only faces flagged as TrueType are added; the others are passed
// over and the enumeration goes on.
int CALLBACK AddTrueTypeFaceProc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param) {
  if (type & TRUETYPE_FONTTYPE)
    SendMessageW(reinterpret_cast<HWND>(param), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lf->lfFaceName));
  return 1;
}

// Builds the LOGFONTW for the preview and the font dialog. The enumerated font supplies the fields
// that the record does not hold; face, weight, italic, character set and height are then taken
// from the record.
LOGFONTW RecordFont(HWND d, const WatermarkRecord& r) {
  FaceSearch f{};
  HDC dc = GetDC(d);
  if (dc && r.FaceName[0]) EnumFontFamiliesW(dc, r.FaceName, KeepLastFontProc, reinterpret_cast<LPARAM>(&f));
  // When the face is empty or not installed this is all zeros, and only the fields set below carry
  // values.
  LOGFONTW lf = f.last;
  lstrcpynW(lf.lfFaceName, r.FaceName, LF_FACESIZE);
  lf.lfWeight = static_cast<LONG>(r.Weight);
  lf.lfItalic = r.Italic;
  lf.lfCharSet = r.CharSet;
  // A negative height asks for the character height without internal leading. At 96 dots per inch,
  // 72 points give -96; 96 is also assumed when there is no device context.
  lf.lfHeight = -MulDiv(dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96, r.FontSize, 72);
  if (dc) ReleaseDC(d, dc);
  return lf;
}

// The paper's row of the PaperTable for the sheet's DEVMODE.
const PaperTableRow* PaperRowOf(const SheetContext* s, INT position) {
  const PaperList& list = s->Caps.activePapers;
  // The count is limited to the array's capacity before it is used as a bound, so a wrong count
  // cannot lead past the entries.
  const int count = std::clamp<int>(list.count, 0, kPaperListCapacity);
  // A position outside the list, such as -1 for a paper not found, falls back to the default
  // paper. If that is outside too, the result is null, which callers must check for.
  if (position < 0 || position >= count) position = list.defaultIndex;
  if (position < 0 || position >= count) return nullptr;
  const int32_t entry = list.entries[position];
  return entry >= 0 && entry < kPaperTableRows ? &g_paperTable[entry] : nullptr;
}

// Sends paper size, margins and device offset to the preview, in that order and all in 1/72 inch.
// Integer division drops fractions.
void SendPageGeometry(HWND d, SheetContext* s) {
  const DEVMODEW* dm = s->DevMode;
  if (!dm) return;
  const INT code = dm->dmPaperSize;
  const INT index = FindPaperIndex(&s->Caps, code);
  const INT defaultIndex = s->Caps.activePapers.defaultIndex;  // the field is packed: copied out
  LONG width = 0, length = 0;
  const PaperTableRow* row = nullptr;
  // For these papers the size comes from the DEVMODE, in tenths of a millimetre: 2100 * 72 / 254 =
  // 595. The margins are those of paper 256.
  if (code == 256 || code == 263 || code == 264 || index == -2) {
    width = dm->dmPaperWidth * 72 / 254;
    length = dm->dmPaperLength * 72 / 254;
    row = PaperRowOf(s, FindPaperIndex(&s->Caps, 256));
  } else {
    row = PaperRowOf(s, index >= 0 ? index : defaultIndex);
    // Above 276 the margins come from the row of paper 256, while the size still comes from the
    // paper's own row, which is why it is looked up separately below.
    if (code > 276) row = PaperRowOf(s, FindPaperIndex(&s->Caps, 256));
    const PaperTableRow* size = PaperRowOf(s, index >= 0 ? index : defaultIndex);
    // Table sizes are converted from 300 units to the inch: 2550 * 72 / 300 = 612. Without a row
    // the size stays 0 by 0.
    if (size) width = size->width * 72 / 300, length = size->length * 72 / 300;
  }
  // Width and length are stored for portrait and change places for landscape, so 595 by 842 is
  // sent as 842 by 595.
  const bool landscape = dm->dmOrientation == DMORIENT_LANDSCAPE;
  SendPreview(d, WPM_SETPAPERSIZE, 1,
              landscape ? MAKELONG(static_cast<WORD>(length), static_cast<WORD>(width))
                        : MAKELONG(static_cast<WORD>(width), static_cast<WORD>(length)));
  // The unprintable border: the offsets of the orientation's printable
  // area, which the paper data gives in that orientation's own axes.
  LONG mx = 0, my = 0;
  if (row) {
    const PaperArea& area = dm->dmOrientation == DMORIENT_PORTRAIT ? row->portrait : row->landscape;
    mx = area.left * 72 / 300;
    my = area.top * 72 / 300;
  }
  SendPreview(d, WPM_SETPAGEMARGINS, 1, MAKELONG(static_cast<WORD>(mx), static_cast<WORD>(my)));
  // The zeroed buffer supplies the end of the string in case the driver name fills its whole
  // field.
  WCHAR name[33] = {};
  std::memcpy(name, s->PrivateDm->DriverName, sizeof s->PrivateDm->DriverName);
  const ModelDefaults* defaults = FindModelDefaults(name);
  const LONG dx = defaults ? defaults->wmPositionX * 72 / 300 : 0;
  const LONG dy = defaults ? defaults->wmPositionY * 72 / 300 : 0;
  SendPreview(d, WPM_SETDEVICEOFFSET, 1, MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

// Placement 7 takes neither an offset nor an outline. The loops run over id ranges, so the ids
// between the first and last control named must belong to these groups.
void EnableForPlacement(HWND d, SHORT basePos) {
  for (int id = IDC_WM_XOFFSET_LABEL; id <= IDC_WM_YOFFSET_SPIN; ++id) Enable(d, id, basePos != 7);
  for (int id = IDC_WM_OUTLINE_NONE; id <= IDC_WM_OUTLINE_TRIM_3; ++id) Enable(d, id, basePos != 7);
  Enable(d, IDC_WM_XOFFSET_SLIDER, basePos != 7);
  Enable(d, IDC_WM_YOFFSET_SLIDER, basePos != 7);
}

// A numeric field's EN_CHANGE (size, angle and the offsets).
void OnNumberChange(HWND d, SheetContext* s, int id) {
  WatermarkRecord& r = s->CurrentWatermark;
  WCHAR text[64] = {};
  GetDlgItemTextW(d, id, text, 64);
  // An empty edit is normal while the user retypes a number, so the record keeps its last value
  // and there is no beep.
  if (!text[0]) return;
  BOOL number = FALSE;
  const LONG v = FieldValue(d, id, &number);
  if (!number) {
    MessageBeep(MB_ICONASTERISK);
    return;
  }
  if (id == IDC_WM_SIZE) {
    if (v < 0) {
      MessageBeep(MB_ICONASTERISK);
      SetDlgItemTextW(d, id, u"");
      return;
    }
    if (v == 0) {
      // Clearing the edit raises EN_CHANGE again; that nested call finds no text and returns,
      // which ends the recursion.
      SetDlgItemTextW(d, id, u"");
      return;
    }
    // Too large a size is cut, not refused: 900 goes to the preview, the slider and the record as
    // 600.
    const LONG size = std::clamp<LONG>(v, 1, 600);
    SendPreview(d, WPM_SETSIZE, 1, size);
    if (size != r.FontSize) {
      MoveSlider(d, IDC_WM_SIZE_SLIDER, size);
      r.FontSize = static_cast<WORD>(size);
      Mark(d, s);
    }
  } else if (id == IDC_WM_ANGLE) {
    // Unlike the size and the offsets, an angle out of range is refused: typing 200 beeps and
    // leaves the record and the preview as they were.
    if (v < -180 || v > 180) {
      MessageBeep(MB_ICONASTERISK);
      return;
    }
    SendPreview(d, WPM_SETANGLE, 1, AngleParam(v));
    if (v != r.Angle) {
      MoveSlider(d, IDC_WM_ANGLE_SLIDER, v);
      r.Angle = static_cast<SHORT>(v);
      Mark(d, s);
    }
  } else {
    const LONG value = std::clamp<LONG>(v, -1000, 1000);
    const bool horizontal = id == IDC_WM_XOFFSET;
    // The preview takes both offsets in one message, so the axis that was not edited is filled in
    // from the record. Each travels as a 16-bit word, which holds -1000 to 1000 with its sign.
    const LONG x = horizontal ? value : r.XOffset, y = horizontal ? r.YOffset : value;
    SendPreview(d, WPM_SETOFFSET, 1, MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    MoveSlider(d, horizontal ? IDC_WM_XOFFSET_SLIDER : IDC_WM_YOFFSET_SLIDER, value);
    LONG& field = horizontal ? r.XOffset : r.YOffset;
    if (value != field) {
      field = value;
      Mark(d, s);
    }
  }
}

void OnFont(HWND d, SheetContext* s) {
  WatermarkRecord& r = s->CurrentWatermark;
  LOGFONTW lf = RecordFont(d, r);
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = d;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_TTONLY;
  cf.nFontType = SCREEN_FONTTYPE;
  cf.nSizeMin = 1;
  cf.nSizeMax = 600;
  // Cancel returns before anything in the record has been changed.
  if (!ChooseFontW(&cf)) return;
  lstrcpynW(r.FaceName, lf.lfFaceName, kWatermarkFaceChars);
  // iPointSize is in tenths of a point, so 720 becomes 72.
  r.FontSize = static_cast<WORD>(std::clamp(cf.iPointSize / 10, 1, 600));
  // Raises EN_CHANGE, but the record already holds this size, so OnNumberChange only updates the
  // preview. Marking the change is left to the end of this function.
  SetDlgItemInt(d, IDC_WM_SIZE, r.FontSize, FALSE);
  SendPreview(d, WPM_SETFONT, 1, reinterpret_cast<LPARAM>(&lf));
  // Acts as if the x offset had been edited, which sends both offsets to the preview again after
  // the new font.
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_WM_XOFFSET, EN_CHANGE), 0);
  r.Weight = static_cast<DWORD>(lf.lfWeight);
  r.Italic = lf.lfItalic;
  r.CharSet = lf.lfCharSet;
  MoveSlider(d, IDC_WM_SIZE_SLIDER, r.FontSize);
  // Must follow the assignment of CharSet, because the character set decides which strings the
  // items use.
  if (r.JobInfoFlags) ShowJobInfoItemsText(d, s, &r);
  Mark(d, s);
}

void OnColor(HWND d, SheetContext* s) {
  WatermarkRecord& r = s->CurrentWatermark;
  // The custom colors are read before the dialog opens and written back afterwards even on Cancel,
  // so colors the user defined are kept although none was chosen.
  ReadCustomColors();
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = d;
  cc.hInstance = reinterpret_cast<HWND>(s->ModuleInstance);
  cc.rgbResult = r.TextColor;
  cc.lpCustColors = WatermarkCustomColors();
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (ChooseColorW(&cc)) {
    r.TextColor = std::min<DWORD>(cc.rgbResult, 0xFFFFFF);
    SendPreview(d, WPM_SETCOLOR, 1, static_cast<LPARAM>(r.TextColor));
    Mark(d, s);
  }
  WriteCustomColors();
}

}  // namespace

// Pairs of control id and string id for both watermark dialogs; the row with id -1 ends the table.
const ControlTextEntry kWatermarkTexts[] = {
    {IDC_WM_LIST_LABEL, 2700},  {IDC_WM_DELETE, 2718},   {IDC_WM_TEXT_LABEL, 2704},  {IDC_WM_SIZE_LABEL, 2707},  {IDC_WM_ANGLE_LABEL, 2708},  {IDC_WM_COLOR, 2709},  {IDC_WM_FONT, 2705},
    {IDC_WM_PLACEMENT_LABEL, 2711},  {IDC_WM_OFFSET_LABEL, 2710},  {IDC_WM_XOFFSET_LABEL, 2714},  {IDC_WM_YOFFSET_LABEL, 2715},  {IDC_WM_NO_OFFSET, 2712},  {IDC_WM_NEW, 2701},   {IDC_WM_STORE_EDIT, 2702},
    {IDC_WM_EDIT, 2719},   {IDC_WM_GROUP, 10406},  {IDC_WM_OPTION, 2716},   {IDC_SAVED_SETTINGS_GROUP, 9601},   {IDC_SAVED_SETTINGS_SAVE, 9602},   {IDC_SAVED_SETTINGS_DELETE, 9603},   {IDC_ALL_DEFAULTS, 2208},
    {IDC_DEFAULTS, 2207},    {IDC_HELP_BUTTON, 2209},    {IDC_WM_OUTLINE_LABEL, 10400}, {IDC_WM_OUTLINE_GROUP, 10401}, {IDC_WM_OUTLINE_NONE, 10402}, {IDC_WM_OUTLINE_TRIM_1, 10403}, {IDC_WM_OUTLINE_TRIM_2, 10404},
    {IDC_WM_OUTLINE_TRIM_3, 10405}, {IDC_WM_INFO_GROUP, 11600}, {IDC_WM_INFO_FIRST, 11601}, {IDC_WM_INFO_2, 11602}, {IDC_WM_INFO_3, 11603}, {IDC_WM_INFO_4, 11604}, {IDC_HELP_BUTTON, 2209},
    {IDOK, 2210},     {IDCANCEL, 2211},     {-1, 0}};

// Shows a record in the controls and repairs it on the way: the defaults for values out of range
// are written into *r, so the caller's record may differ afterwards. A size of 700 becomes 72 and
// an angle of 200 becomes 45.
void FillWatermarkControls(HWND d, WatermarkRecord* r) {
  if (r->FontSize == 0 || r->FontSize > 600) r->FontSize = 72;
  if (r->Angle < -180 || r->Angle > 180) r->Angle = 45;
  if (r->XOffset < -1000 || r->XOffset > 1000) r->XOffset = 0;
  if (r->YOffset < -1000 || r->YOffset > 1000) r->YOffset = 0;
  if (r->BasePos < 0 || r->BasePos > 7) r->BasePos = 3;
  SetSlider(d, IDC_WM_SIZE_SLIDER, 1, 600, r->FontSize);
  SetSlider(d, IDC_WM_ANGLE_SLIDER, -180, 180, r->Angle);
  SetSlider(d, IDC_WM_XOFFSET_SLIDER, -1000, 1000, r->XOffset);
  SetSlider(d, IDC_WM_YOFFSET_SLIDER, -1000, 1000, r->YOffset);
  // Remembers the positions just set, so that a scroll message reporting the same position is not
  // taken for a change.
  g_sliderSize = r->FontSize, g_sliderAngle = r->Angle, g_sliderX = r->XOffset, g_sliderY = r->YOffset;
  g_placement = r->BasePos;
  SetDlgItemInt(d, IDC_WM_SIZE, r->FontSize, FALSE);
  // The cast to UINT keeps the bits of a negative angle, and the TRUE makes the function write it
  // with its sign, so -45 appears as -45.
  SetDlgItemInt(d, IDC_WM_ANGLE, static_cast<UINT>(r->Angle), TRUE);
  SetDlgItemInt(d, IDC_WM_XOFFSET, static_cast<UINT>(r->XOffset), TRUE);
  SetDlgItemInt(d, IDC_WM_YOFFSET, static_cast<UINT>(r->YOffset), TRUE);
  SetDlgItemTextW(d, IDC_WM_TEXT, r->WatermarkText);
  CheckRadioButton(d, IDC_WM_NO_OFFSET, IDC_WM_WITH_OFFSET,
                   (r->XOffset || r->YOffset) ? IDC_WM_WITH_OFFSET : IDC_WM_NO_OFFSET);
  SendDlgItemMessageW(d, IDC_WM_PLACEMENT, CB_SETCURSEL, static_cast<WPARAM>(r->BasePos), 0);
  if (r->Trim < 0 || r->Trim > 3) r->Trim = 0;
  // A job info watermark takes its text from the checked items, so the text edit is disabled, the
  // outline is reset, and the item boxes take the place of the outline controls.
  if (r->JobInfoFlags) {
    r->Trim = 0;
    Enable(d, IDC_WM_TEXT, false);
    for (int id = IDC_WM_OUTLINE_GROUP; id <= IDC_WM_OUTLINE_TRIM_3; ++id) Show(d, id, false);
    for (int id = IDC_WM_INFO_GROUP; id <= IDC_WM_INFO_4; ++id) Show(d, id, true);
  } else {
    for (int id = IDC_WM_OUTLINE_GROUP; id <= IDC_WM_OUTLINE_TRIM_3; ++id) Show(d, id, true);
    for (int id = IDC_WM_INFO_GROUP; id <= IDC_WM_INFO_4; ++id) Show(d, id, false);
  }
  CheckRadioButton(d, IDC_WM_OUTLINE_NONE, IDC_WM_OUTLINE_TRIM_3, IDC_WM_OUTLINE_NONE + r->Trim);
  // Bit i belongs to check box i: flags 5 check the first and the third box.
  for (int i = 0; i < 4; ++i) CheckDlgButton(d, IDC_WM_INFO_FIRST + i, (r->JobInfoFlags & (1 << i)) ? BST_CHECKED : 0);
  if (r->BasePos == 7) r->Trim = 0;
  // Must stay last: Show has just enabled the outline buttons, and placement 7 needs them disabled
  // again.
  EnableForPlacement(d, r->BasePos);
}

void UpdateWatermarkPreview(HWND d, SheetContext* s, const WatermarkRecord* r) {
  SendPreview(d, WPM_SETOFFSET, 0, MAKELONG(static_cast<WORD>(r->XOffset), static_cast<WORD>(r->YOffset)));
  SendPreview(d, WPM_SETSIZE, 0, r->FontSize);
  SendPreview(d, WPM_SETTEXT, 0, reinterpret_cast<LPARAM>(r->WatermarkText));
  SendPreview(d, WPM_SETCOLOR, 0, static_cast<LPARAM>(r->TextColor));
  SendPreview(d, WPM_SETPOSITION, 0, r->BasePos);
  SendPreview(d, WPM_SETOUTLINE, 0, r->Trim);
  SendPreview(d, WPM_SETANGLE, 0, AngleParam(r->Angle));
  // Comes after WPM_SETTEXT above, because for a job info watermark the joined item texts replace
  // the record's own text.
  if (r->JobInfoFlags) ShowJobInfoItemsText(d, s, r);
  LOGFONTW lf = RecordFont(d, *r);
  // The message passes the address of a local variable, which is valid only until SendMessageW
  // returns.
  SendPreview(d, WPM_SETFONT, 0, reinterpret_cast<LPARAM>(&lf));
  SendPageGeometry(d, s);
}

// Joins the texts of the checked items with blanks and shows them in the preview; the record is
// not changed. With flags 5 and character set 0, strings 1711 and 1713 are joined.
void ShowJobInfoItemsText(HWND d, SheetContext* s, const WatermarkRecord* r) {
  WCHAR text[64] = {};
  // Character sets from 128 (SHIFTJIS_CHARSET) upwards take the strings from 1707, the others
  // those from 1711. Each range holds four strings in the order of the flag bits.
  const UINT first = r->CharSet >= 128 ? 1707 : 1711;
  for (int i = 0; i < 4; ++i) {
    if (!(r->JobInfoFlags & (1 << i))) continue;
    WCHAR item[32] = {};
    if (s->StringLib) LoadResourceString(s->StringLib, first + static_cast<UINT>(i), item, 32);
    const int at = lstrlenW(text);
    // A blank goes only between items. The limit of 62 leaves room in the 64 characters for the
    // blank and the terminating zero, and the copy below cuts an item that no longer fits.
    if (at && at < 62) text[at] = u' ', text[at + 1] = 0;
    lstrcpynW(text + lstrlenW(text), item, 64 - lstrlenW(text));
  }
  SendPreview(d, WPM_SETTEXT, 1, reinterpret_cast<LPARAM>(text));
}

void InitWatermarkControls(HWND d, SheetContext* s) {
  if (HWND combo = Item(d, IDC_WM_FONT)) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    HDC dc = GetDC(d);
    if (dc) {
      // A null family name lists one font of each installed family, so each face is reported by
      // its family and not once for every style.
      EnumFontFamiliesW(dc, nullptr, AddTrueTypeFaceProc, reinterpret_cast<LPARAM>(combo));
      ReleaseDC(d, dc);
    }
  }
  SheetResources res{};
  res.StringLib = s->StringLib;
  res.DialogLib = s->DialogLib;
  WCHAR name[33] = {};
  std::memcpy(name, s->PrivateDm->DriverName, sizeof s->PrivateDm->DriverName);
  const ModelDefaults* defaults = FindModelDefaults(name);
  // The eighth placement, value 7, is offered only when the library is absent and the model's
  // defaults allow job info; otherwise the combo ends at 6.
  const WORD placements = (!WatermarkLibraryPresent() && defaults && defaults->jobInfo) ? 8 : 7;
  FillComboFromStringRange(d, &res, IDC_WM_PLACEMENT, placements, IDS_WM_PLACEMENTS,
                           static_cast<WORD>(s->CurrentWatermark.BasePos));
  // Comes after the combo is filled, since it selects the placement in it, and before the spins
  // and the preview, which should get the repaired values.
  FillWatermarkControls(d, &s->CurrentWatermark);
  const WatermarkRecord& r = s->CurrentWatermark;
  SendDlgItemMessageW(d, IDC_WM_SIZE_SPIN, UDM_SETPOS, 0, static_cast<WORD>(r.FontSize));
  SendDlgItemMessageW(d, IDC_WM_ANGLE_SPIN, UDM_SETPOS, 0, static_cast<WORD>(r.Angle));
  SendDlgItemMessageW(d, IDC_WM_XOFFSET_SPIN, UDM_SETPOS, 0, static_cast<WORD>(r.XOffset));
  SendDlgItemMessageW(d, IDC_WM_YOFFSET_SPIN, UDM_SETPOS, 0, static_cast<WORD>(r.YOffset));
  UpdateWatermarkPreview(d, s, &s->CurrentWatermark);
  // EM_LIMITTEXT restricts typing, not text set by code. Five characters are just enough for
  // "-1000".
  SendDlgItemMessageW(d, IDC_WM_TEXT, EM_LIMITTEXT, 63, 0);
  SendDlgItemMessageW(d, IDC_WM_SIZE, EM_LIMITTEXT, 4, 0);
  SendDlgItemMessageW(d, IDC_WM_ANGLE, EM_LIMITTEXT, 5, 0);
  SendDlgItemMessageW(d, IDC_WM_XOFFSET, EM_LIMITTEXT, 5, 0);
  SendDlgItemMessageW(d, IDC_WM_YOFFSET, EM_LIMITTEXT, 5, 0);
  for (const SpinRow& spin : kSpins) {
    HWND h = Item(d, spin.spin);
    if (!h) continue;
    // The low word is the upper limit, so the range is -1 to 0. The position serves only to show
    // the direction of a click, and HandleWatermarkScroll reads 0 as up and any other value as
    // down. The real number is kept in the edit.
    if (IsUpDown(h)) SendMessageW(h, UDM_SETRANGE, 0, MAKELONG(0, static_cast<WORD>(-1)));
    else SetScrollRange(h, SB_CTL, 0, 1, FALSE);
  }
}

// Only the text and the numbers are read here; font, color, placement, outline and items went into
// the record as the user changed them. An unreadable number counts as 0, which gives size 1, angle
// 0 or offset 0.
void ReadWatermarkControls(HWND d, WatermarkRecord* r) {
  BOOL ok = FALSE;
  const UINT size = GetDlgItemInt(d, IDC_WM_SIZE, &ok, FALSE);
  r->FontSize = static_cast<WORD>(std::clamp<UINT>(static_cast<WORD>(size), 1, 600));
  r->Angle = static_cast<SHORT>(std::clamp<INT>(static_cast<INT>(GetDlgItemInt(d, IDC_WM_ANGLE, &ok, TRUE)), -180, 180));
  r->TextColor = std::min<DWORD>(r->TextColor, 0xFFFFFF);
  r->XOffset = std::clamp<INT>(static_cast<INT>(GetDlgItemInt(d, IDC_WM_XOFFSET, &ok, TRUE)), -1000, 1000);
  r->YOffset = std::clamp<INT>(static_cast<INT>(GetDlgItemInt(d, IDC_WM_YOFFSET, &ok, TRUE)), -1000, 1000);
  WCHAR text[kWatermarkTextChars] = {};
  GetDlgItemTextW(d, IDC_WM_TEXT, text, kWatermarkTextChars);
  // The whole array is cleared first, so nothing of a longer earlier text remains behind the new
  // one.
  std::memset(r->WatermarkText, 0, sizeof r->WatermarkText);
  lstrcpynW(r->WatermarkText, text, kWatermarkTextChars);
}

// Handles spins and sliders alike. A spin changes only the number in its edit, while a slider also
// writes the record. TRUE means the control was one of these, even when nothing changed.
BOOL HandleWatermarkScroll(HWND d, SheetContext* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND from = reinterpret_cast<HWND>(lParam);
  if (!from || !s) return FALSE;
  const int id = GetDlgCtrlID(from);
  const WORD code = LOWORD(wParam);
  for (const SpinRow& spin : kSpins) {
    if (spin.spin != id || msg != WM_VSCROLL) continue;
    BOOL number = FALSE;
    LONG v = FieldValue(d, spin.edit, &number);
    const bool up = code == SB_LINEUP || code == SB_PAGEUP || (code == SB_THUMBPOSITION && HIWORD(wParam) == 0);
    const bool down =
        code == SB_LINEDOWN || code == SB_PAGEDOWN || (code == SB_THUMBPOSITION && HIWORD(wParam) != 0);
    if (!up && !down) return TRUE;
    // Spins wrap round at the ends: up from size 600 gives 1, and down from angle -180 gives 180.
    if (up) v = v >= spin.maximum ? spin.minimum : v + 1;
    else v = v <= spin.minimum ? spin.maximum : v - 1;
    // Raises EN_CHANGE; in the edit dialog OnNumberChange then carries the number to the record,
    // the slider and the preview.
    SetDlgItemInt(d, spin.edit, static_cast<UINT>(v), spin.isSigned);
    Mark(d, s);
    return TRUE;
  }
  for (const SliderRow& row : kSliders) {
    if (row.slider != id) continue;
    const bool vertical = row.slider == IDC_WM_YOFFSET_SLIDER;
    // The y offset slider is the only vertical one. A message of the other direction is not
    // handled.
    if ((msg == WM_VSCROLL) != vertical) return FALSE;
    const bool track = IsTrackbar(from);
    INT p;
    // While the thumb is dragged, the position is in the high word. The cast to SHORT restores its
    // sign: 0xFFF6 is -10, not 65526.
    if (code == SB_THUMBTRACK) p = static_cast<SHORT>(HIWORD(wParam));
    else p = track ? static_cast<INT>(SendMessageW(from, TBM_GETPOS, 0, 0)) : GetScrollPos(from, SB_CTL);
    // A trackbar has already moved itself when the message arrives. A scroll bar leaves that to
    // its owner, so the step is added here and the new position is set below.
    if (!track) {
      switch (code) {
        case SB_LINELEFT: p -= 1; break;
        case SB_LINERIGHT: p += 1; break;
        case SB_PAGELEFT: p -= 10; break;
        case SB_PAGERIGHT: p += 10; break;
        default: break;
      }
    }
    p = std::clamp(p, row.minimum, row.maximum);
    // Several messages can report one position, such as the last drag and the end of scrolling;
    // only the first is acted on.
    if (p == *row.last) return TRUE;
    *row.last = p;
    WatermarkRecord& r = s->CurrentWatermark;
    switch (row.slider) {
      case IDC_WM_SIZE_SLIDER: r.FontSize = static_cast<WORD>(p); break;
      case IDC_WM_ANGLE_SLIDER: r.Angle = static_cast<SHORT>(p); break;
      case IDC_WM_XOFFSET_SLIDER: r.XOffset = p; break;
      default: r.YOffset = p; break;
    }
    if (!track && code != SB_ENDSCROLL) SetScrollPos(from, SB_CTL, p, TRUE);
    if (track && code == SB_ENDSCROLL) SendMessageW(from, TBM_SETPOS, FALSE, p);
    // The EN_CHANGE this raises finds the record already equal, so OnNumberChange updates the
    // preview but does not mark the change. The call below does that.
    SetDlgItemInt(d, row.edit, static_cast<UINT>(p), TRUE);
    Mark(d, s);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK WatermarkEditDlgProc(HWND d, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, LOWORD(wParam), lParam)) return TRUE;
  SheetContext* s = reinterpret_cast<SheetContext*>(GetWindowLongPtrW(d, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<SheetContext*>(lParam);
      if (!s) return FALSE;
      SetWindowLongPtrW(d, DWLP_USER, lParam);
      g_editSheet = s;
      WCHAR title[128] = {};
      if (s->StringLib && LoadResourceString(s->StringLib, IDS_WM_EDIT_TITLE, title, 128) > 0) SetWindowTextW(d, title);
      SetDialogFont(d, s->DialogFont);
      SetDlgItemTextsFromTable(d, kWatermarkTexts, s->StringLib);
      // OK stays off while the controls are filled, and is decided at the end of the set-up.
      Enable(d, IDOK, false);
      if (!s->MayEdit)
        for (int id : {IDC_WM_OPTION, IDC_WM_TEXT, IDC_WM_SIZE_LABEL, IDC_WM_SIZE, IDC_WM_SIZE_SLIDER, IDC_WM_ANGLE_LABEL, IDC_WM_ANGLE, IDC_WM_ANGLE_SLIDER, IDC_WM_FONT, IDC_WM_COLOR, IDC_WM_XOFFSET_LABEL, IDC_WM_XOFFSET, IDC_WM_YOFFSET_LABEL, IDC_WM_YOFFSET, IDC_WM_XOFFSET_SLIDER, IDC_WM_YOFFSET_SLIDER})
          Enable(d, id, false);
      g_editModified = 0;
      RemoveHelpButton(d);
      InitWatermarkControls(d, s);
      // Text or job info is needed for OK, since a watermark with neither would print nothing to
      // show.
      Enable(d, IDOK, s->CurrentWatermark.WatermarkText[0] != 0 || s->CurrentWatermark.JobInfoFlags != 0);
      return FALSE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      HandleWatermarkScroll(d, s, msg, wParam, lParam);
      return TRUE;
    case WM_NOTIFY:
      return TRUE;
    case WM_HELP:
      if (auto* info = reinterpret_cast<HELPINFO*>(lParam))
        WinHelpW(static_cast<HWND>(info->hItemHandle), GetHelpFilePath(), HELP_WM_HELP,
                 reinterpret_cast<ULONG_PTR>(kHelpIds));
      return TRUE;
    case WM_CONTEXTMENU:
      WinHelpW(reinterpret_cast<HWND>(wParam), GetHelpFilePath(), HELP_CONTEXTMENU,
               reinterpret_cast<ULONG_PTR>(kHelpIds));
      return TRUE;
    case DM_SETDEFID:
      return TRUE;
    case WM_COMMAND: {
      if (!s) return FALSE;
      const int id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      WatermarkRecord& r = s->CurrentWatermark;
      switch (id) {
        case IDOK:
          // Completes CurrentWatermark, which the list dialog stores after IDOK. Nothing is
          // written to the store here.
          ReadWatermarkControls(d, &r);
          EndDialog(d, IDOK);
          return TRUE;
        case IDCANCEL:
          // Changes made so far stay in CurrentWatermark; the list dialog drops them by reading
          // the selected entry from the store again.
          EndDialog(d, IDCANCEL);
          return TRUE;
        case IDC_DEFAULTS: case IDC_ALL_DEFAULTS:
          if (id == IDC_DEFAULTS) ApplyWatermarkDefaults(s, kModelDefaultsSource);
          else RestoreAllDefaults(s);
          // The store is read again after the defaults were applied. r is CurrentWatermark itself,
          // so building the plain watermark into it replaces the one being edited.
          ReloadWatermarkStore(s);
          BuildDefaultWatermark(s, nullptr, &r);
          FillWatermarkControls(d, &r);
          UpdateWatermarkPreview(d, s, &r);
          return TRUE;
        case IDC_HELP_BUTTON:
          WinHelpW(d, GetHelpFilePath(), HELP_CONTEXT, 5207);
          return TRUE;
        case IDC_WM_TEXT: {
          // FilterTextEdit is given the record's text as its buffer, so the old text is copied
          // beforehand for the comparison at the end.
          WCHAR before[kWatermarkTextChars];
          lstrcpynW(before, r.WatermarkText, kWatermarkTextChars);
          FilterTextEdit(d, code, IDC_WM_TEXT, u"", 32, 0xFFFF, 63, r.WatermarkText, kWatermarkTextChars, 8);
          if (code != EN_CHANGE) return TRUE;
          WCHAR text[kWatermarkTextChars] = {};
          GetDlgItemTextW(d, IDC_WM_TEXT, text, kWatermarkTextChars);
          SendPreview(d, WPM_SETTEXT, 1, reinterpret_cast<LPARAM>(text));
          const bool any = text[0] != 0;
          // Without text there is nothing to accept, so OK goes off as soon as the edit is emptied
          // and comes back with the first character.
          Enable(d, IDOK, any);
          Enable(d, IDC_WM_NEW, any);
          if (lstrcmpiW(text, before) != 0) g_editModified = 1;
          return TRUE;
        }
        case IDC_WM_SIZE:
          FilterNumericEdit(d, code, id, 72, 1, 600, g_numberSaved, FALSE);
          // Runs after the filter, so that OnNumberChange reads the text as the filter left it.
          if (code == EN_CHANGE) OnNumberChange(d, s, id);
          return TRUE;
        case IDC_WM_ANGLE:
          FilterNumericEdit(d, code, id, 45, -180, 180, g_numberSaved, TRUE);
          if (code == EN_CHANGE) OnNumberChange(d, s, id);
          return TRUE;
        case IDC_WM_XOFFSET: case IDC_WM_YOFFSET:
          FilterNumericEdit(d, code, id, 0, -1000, 1000, g_numberSaved, TRUE);
          if (code == EN_CHANGE) OnNumberChange(d, s, id);
          return TRUE;
        case IDC_WM_FONT:
          OnFont(d, s);
          return TRUE;
        case IDC_WM_COLOR:
          OnColor(d, s);
          return TRUE;
        case IDC_WM_OUTLINE_NONE: case IDC_WM_OUTLINE_TRIM_1: case IDC_WM_OUTLINE_TRIM_2: case IDC_WM_OUTLINE_TRIM_3:
          r.Trim = static_cast<SHORT>(id - IDC_WM_OUTLINE_NONE);
          SendPreview(d, WPM_SETOUTLINE, 1, r.Trim);
          return TRUE;
        case IDC_WM_PLACEMENT: {
          if (code != CBN_SELCHANGE) return TRUE;
          const LRESULT sel = SendDlgItemMessageW(d, id, CB_GETCURSEL, 0, 0);
          // The placement is the low byte of the item's data, not the row number.
          const SHORT p = static_cast<SHORT>(SendDlgItemMessageW(d, id, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0) & 0xFF);
          SendPreview(d, WPM_SETPOSITION, 1, p);
          // Choosing a placement puts both offsets back to 0, even when the same placement is
          // chosen again.
          SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_WM_NO_OFFSET, BN_CLICKED), 0);
          if (p != r.BasePos) {
            r.BasePos = p;
            if (p == 7) r.Trim = 0;
            Mark(d, s);
          }
          // Runs even when the placement did not change, so the offset and outline controls match
          // the record in either case.
          EnableForPlacement(d, r.BasePos);
          return TRUE;
        }
        case IDC_WM_INFO_FIRST: case IDC_WM_INFO_2: case IDC_WM_INFO_3: case IDC_WM_INFO_4: {
          const SHORT bit = static_cast<SHORT>(1 << (id - IDC_WM_INFO_FIRST));
          const SHORT flags = static_cast<SHORT>(r.JobInfoFlags ^ bit);
          // The last item cannot be switched off: with flags 1, a click on the first box gives 0,
          // which is not taken, and the loop below checks the box again.
          if (flags & WM_JOBINFO_ITEMS) r.JobInfoFlags = flags;
          for (int i = 0; i < 4; ++i)
            CheckDlgButton(d, IDC_WM_INFO_FIRST + i, (r.JobInfoFlags & (1 << i)) ? BST_CHECKED : 0);
          ShowJobInfoItemsText(d, s, &r);
          NotifySheetChanged(d);
          return TRUE;
        }
        case IDC_WM_NO_OFFSET:
          SetDlgItemInt(d, IDC_WM_XOFFSET, 0, TRUE);
          SetDlgItemInt(d, IDC_WM_YOFFSET, 0, TRUE);
          // Sends both offsets to the preview once more after the two edits have been set to 0.
          SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_WM_XOFFSET, EN_CHANGE), 0);
          Mark(d, s);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}
