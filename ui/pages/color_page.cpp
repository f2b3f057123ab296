// The Colour page (see color_page.h). Every change goes into the working
// DEVMODE at once; the controls are rebuilt from the DEVMODE each time the
// page comes forward (WM_CHILDACTIVATE), so that changes made on other pages
// show up here.
#include "ui/pages/color_page.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/profile.h"
#include "platform/system/registry.h"
#include "platform/system/resource.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/paint.h"
#include "platform/window/propsheet.h"
#include "platform/window/system.h"
#include "settings/capability_file.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/devmode_default.h"
#include "settings/model_database.h"
#include "settings/number_text.h"
#include "settings/resource_libraries.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/group_defaults.h"
#include "ui/controls/layout_preview.h"
#include "ui/controls/option_conflict.h"
#include "ui/controls/saved_settings.h"
#include "resources/dialog_ids.h"

namespace {

// Turns clicks, list choices, slider moves and typed numbers into fields of a PrivateDevMode, and
// shows those fields again as control states. ImageDlgProc routes the messages: activation runs
// FillCcmSettingList and then RefreshColorPage, in that order because the refresh reads
// listPresent. WM_COMMAND and WM_HSCROLL go to handlers that write a field, adjust the controls
// and report the change. ShowColorMode picks which of the overlapping control groups are visible,
// and slider moves and number fields meet in ApplySliderValue. Slider values and list counts live
// in the process-wide g_state, so another sheet's page can change them between two messages.
constexpr DWORD kChangeColorSetting = 12;
constexpr DWORD kMonochromeFeature = 0x8000;
constexpr DWORD kMkkFeature = 0x20000;
constexpr DWORD kOfficeDocumentFeature = 0x20000000;
// Slider values run from -50 to 50, but the controls count positions from 0 to 100, so 50 is added
// on the way to a control and taken off on the way back.
constexpr INT kSliderMin = -50;
constexpr INT kSliderMax = 50;
// The monochrome fields store 128 plus the slider value, so their valid range is 78 to 178. The
// colour fields store the slider value itself.
constexpr SHORT kMonoNeutral = 128;
// A count of characters, not bytes; it sizes the key name buffer and is passed on as its limit.
constexpr DWORD kTintcardKeyChars = 260;
const WCHAR kDefaultTintcardKey[] = u"Software\\Morvane\\VEK Color Tintcard Utility\\";
// The leading backslash is needed because the name is appended directly to the installation
// folder.
const WCHAR kDefaultTintcardFile[] = u"\\tintcard.exe";

// Pairs of control and string id, closed by the -1 row, so new entries belong before it.
const ControlTextEntry kColorPageTexts[] = {
    {IDC_COLOR_MODE_GROUP, 5800},  {IDC_COLOR_MODE_AUTOMATIC, 5904},  {IDC_COLOR_MODE_MANUAL, 5900},  {IDC_COLOR_MODE_MONOCHROME, 5901},  {IDC_COLOR_DENSITY_OPTION, 7002},  {IDC_COLOR_MODE_PHOTO, 5902},  {IDC_COLOR_MODE_PRESENTATION, 5903},
    {IDC_COLOR_TABLE_OPTION, 7000},  {IDC_COLOR_OVERPRINT, 7300}, {IDC_HALFTONE_GROUP, 6000},  {IDC_HALFTONE_STANDARD, 6101},  {IDC_HALFTONE_SMOOTH, 6102},  {IDC_HALFTONE_FINE, 6100},  {IDC_BLACK_FINISH_GROUP, 8003},
    {IDC_BLACK_FINISH_NORMAL, 8007},  {IDC_BLACK_FINISH_DEEP, 8004},  {IDC_BLACK_FINISH_PURE, 8005},  {IDC_MATCH_GROUP, 6300},  {IDC_MATCH_STANDARD, 6400},  {IDC_MATCH_VIVID, 6401},  {IDC_MATCH_PRINTER, 6402},
    {IDC_MATCH_DARKER, 6403},  {IDC_MATCH_SETTING, 6404},  {IDC_COLOR_ADJUST_GROUP, 6200},  {IDC_COLOR_BRIGHTNESS_LABEL, 6600},  {IDC_COLOR_CONTRAST_LABEL, 6601},  {IDC_DITHER_GROUP, 2500}, {IDC_DITHER_PATTERN_1, 2501},
    {IDC_DITHER_PATTERN_3, 2502}, {IDC_SCREEN_GROUP, 2503}, {IDC_SCREEN_FINE, 2504}, {IDC_SCREEN_COARSE, 2505}, {IDC_SCREEN_PHOTO, 2506}, {IDC_SMOOTH_GRAPHICS, 2510}, {IDC_MONO_ADJUST_GROUP, 7200},
    {IDC_MONO_BRIGHTNESS_LABEL, 7201}, {IDC_MONO_CONTRAST_LABEL, 7202}, {IDC_TINTCARD_BUTTON, 7001},  {IDC_ALL_DEFAULTS, 2208},   {IDC_DEFAULTS, 2207},   {IDC_HELP_BUTTON, 2209},   {-1, 0},
};

// {control, context} pairs for HELP_WM_HELP and HELP_CONTEXTMENU, ended by 0, 0.
const DWORD kColorPageHelp[] = {
    IDC_COLOR_MODE_GROUP,  5280, IDC_COLOR_MODE_AUTOMATIC,  5280, IDC_COLOR_MODE_MANUAL,  5280, IDC_COLOR_MODE_MONOCHROME,  5280, IDC_COLOR_MODE_PHOTO,  5280, IDC_COLOR_DENSITY_OPTION,  5280, IDC_COLOR_OVERPRINT, 5264, IDC_MATCH_GROUP,  5284, IDC_MATCH_STANDARD,  5284,
    IDC_MATCH_VIVID,  5284, IDC_MATCH_PRINTER,  5284, IDC_MATCH_DARKER,  5284, IDC_MATCH_SETTING,  5284, IDC_MATCH_OPTION_LIST,  5284, IDC_CCM_SETTING_LIST,  5284, IDC_COLOR_ADJUST_GROUP,  5286, IDC_COLOR_BRIGHTNESS_LABEL,  5286, IDC_COLOR_BRIGHTNESS_EDIT,  5286,
    IDC_COLOR_BRIGHTNESS_SLIDER,  5286, IDC_BRIGHTNESS_LEFT_PICTURE,  5286, IDC_BRIGHTNESS_RIGHT_PICTURE,  5286, IDC_MONO_ADJUST_GROUP, 5286, IDC_MONO_BRIGHTNESS_LABEL, 5286, IDC_MONO_BRIGHTNESS_EDIT, 5286, IDC_MONO_BRIGHTNESS_SLIDER, 5286, IDC_COLOR_CONTRAST_LABEL,  5287, IDC_COLOR_CONTRAST_EDIT,  5287,
    IDC_COLOR_CONTRAST_SLIDER,  5287, IDC_COLOR_CONTRAST_LEFT_PICTURE,  5287, IDC_COLOR_CONTRAST_RIGHT_PICTURE,  5287, IDC_MONO_CONTRAST_LABEL, 5288, IDC_MONO_CONTRAST_EDIT, 5288, IDC_MONO_CONTRAST_SLIDER, 5288, IDC_MONO_CONTRAST_LEFT_PICTURE,  5288, IDC_MONO_CONTRAST_RIGHT_PICTURE,  5288, IDC_BLACK_FINISH_GROUP,  5285,
    IDC_BLACK_FINISH_ON, 5285, IDC_BLACK_FINISH_OFF, 5285, IDC_BLACK_FINISH_PICTURE,  5285, IDC_BLACK_FINISH_NORMAL,  5285, IDC_BLACK_FINISH_DEEP,  5285, IDC_BLACK_FINISH_PURE,  5285, IDC_COLOR_PREVIEW,  5281, IDC_TINTCARD_BUTTON,  5282, IDC_LOGO,   5010,
    IDC_DEFAULTS,   5027, IDC_DITHER_GROUP, 5121, IDC_DITHER_PATTERN_1, 5121, IDC_DITHER_PATTERN_3, 5121, IDC_SCREEN_GROUP, 5122, IDC_SCREEN_FINE, 5122, IDC_SCREEN_COARSE, 5122, IDC_SCREEN_PHOTO, 5122, IDC_SMOOTH_GRAPHICS, 5125,
    0,    0,
};

// The controls disabled while the user may not change the settings.
const int kReadOnlyControls[] = {IDC_COLOR_MODE_AUTOMATIC, IDC_COLOR_MODE_MANUAL, IDC_COLOR_MODE_MONOCHROME, IDC_COLOR_MODE_PHOTO, IDC_COLOR_MODE_PRESENTATION, IDC_COLOR_TABLE_OPTION, IDC_COLOR_PREVIEW, IDC_COLOR_DENSITY_OPTION, IDC_HALFTONE_STANDARD, IDC_HALFTONE_SMOOTH, IDC_HALFTONE_FINE, IDC_MATCH_STANDARD, IDC_MATCH_VIVID,
                                 IDC_MATCH_PRINTER, IDC_MATCH_DARKER, IDC_MATCH_SETTING, IDC_MATCH_OPTION_LIST, IDC_CCM_SETTING_LIST, IDC_COLOR_BRIGHTNESS_LABEL, IDC_COLOR_BRIGHTNESS_EDIT, IDC_COLOR_BRIGHTNESS_SLIDER, IDC_BRIGHTNESS_LEFT_PICTURE, IDC_BRIGHTNESS_RIGHT_PICTURE, IDC_COLOR_CONTRAST_LABEL, IDC_COLOR_CONTRAST_EDIT, IDC_COLOR_CONTRAST_SLIDER,
                                 IDC_MONO_CONTRAST_LEFT_PICTURE, IDC_MONO_CONTRAST_RIGHT_PICTURE, IDC_COLOR_CONTRAST_LEFT_PICTURE, IDC_COLOR_CONTRAST_RIGHT_PICTURE, IDC_BLACK_FINISH_NORMAL, IDC_BLACK_FINISH_DEEP, IDC_BLACK_FINISH_PURE, IDC_BLACK_FINISH_PICTURE, IDC_TINTCARD_BUTTON, IDC_LOGO, IDC_DEFAULTS, IDC_ALL_DEFAULTS, IDC_DITHER_PATTERN_1,
                                 IDC_DITHER_PATTERN_3, IDC_SCREEN_FINE, IDC_SCREEN_COARSE, IDC_SCREEN_PHOTO, IDC_SMOOTH_GRAPHICS, IDC_MONO_BRIGHTNESS_LABEL, IDC_MONO_BRIGHTNESS_EDIT, IDC_MONO_BRIGHTNESS_SLIDER, IDC_MONO_CONTRAST_LABEL, IDC_MONO_CONTRAST_EDIT, IDC_MONO_CONTRAST_SLIDER};

// The groups shown and enabled, or hidden and disabled, together.
const int kMonoGroup[] = {IDC_MONO_ADJUST_GROUP, IDC_MONO_BRIGHTNESS_LABEL, IDC_MONO_ADJUST_2608, IDC_MONO_BRIGHTNESS_EDIT, IDC_MONO_BRIGHTNESS_SLIDER, IDC_MONO_CONTRAST_LABEL, IDC_MONO_ADJUST_2612, IDC_MONO_CONTRAST_EDIT, IDC_MONO_CONTRAST_SLIDER, IDC_MONO_ADJUST_2621,
                          IDC_MONO_DITHER_PATTERN_1, IDC_MONO_DITHER_PATTERN_3, IDC_MONO_SCREEN_PHOTO, IDC_MONO_SCREEN_FINE, IDC_MONO_SCREEN_COARSE, IDC_MONO_CONTRAST_LEFT_PICTURE, IDC_MONO_CONTRAST_RIGHT_PICTURE};
// The colour brightness slider shows the brightness pictures (354, 355) at
// its ends, as the monochrome one does: its own pair (2616, 2617) on the
// same place stays hidden.
const int kManualColorGroup[] = {IDC_MATCH_GROUP, IDC_MATCH_STANDARD, IDC_MATCH_VIVID, IDC_MATCH_PRINTER, IDC_MATCH_DARKER, IDC_MATCH_SETTING, IDC_MATCH_OPTION_LIST, IDC_CCM_SETTING_LIST, IDC_COLOR_ADJUST_GROUP, IDC_COLOR_BRIGHTNESS_LABEL, IDC_COLOR_BRIGHTNESS_EDIT, IDC_COLOR_BRIGHTNESS_SLIDER,
                                 IDC_COLOR_CONTRAST_LABEL, IDC_COLOR_CONTRAST_EDIT, IDC_COLOR_CONTRAST_SLIDER, IDC_COLOR_CONTRAST_LEFT_PICTURE, IDC_COLOR_CONTRAST_RIGHT_PICTURE, IDC_COLOR_ADJUST_2615, IDC_COLOR_ADJUST_2618, IDC_BLACK_FINISH_GROUP, IDC_BLACK_FINISH_NORMAL, IDC_BLACK_FINISH_DEEP, IDC_BLACK_FINISH_PURE, IDC_BLACK_FINISH_PICTURE};
// Kept apart from kManualColorGroup, although ShowColorMode shows both groups in the same mode.
const int kHalftoneGroup[] = {IDC_HALFTONE_GROUP, IDC_HALFTONE_STANDARD, IDC_HALFTONE_SMOOTH, IDC_HALFTONE_FINE};
// A group of its own because two modes need it: ShowColorMode shows these pictures for monochrome
// and for manual colour, and hides them for the other modes.
const int kBrightnessPictures[] = {IDC_BRIGHTNESS_LEFT_PICTURE, IDC_BRIGHTNESS_RIGHT_PICTURE};

// The four sliders: their number field, their two pictures and bitmaps.
struct SliderRow {
  // The first four members are control ids, each picture followed by the bitmap that SetupSlider
  // loads into it from DialogLib.
  int slider, edit, leftPicture, leftBitmap, rightPicture, rightBitmap;
};
// FindSlider searches this table, so a slider without a row here is ignored by both OnSlider and
// ApplySliderValue.
const SliderRow kSliders[] = {
    {IDC_MONO_BRIGHTNESS_SLIDER, IDC_MONO_BRIGHTNESS_EDIT, 354, 15, 355, 16},
    {IDC_MONO_CONTRAST_SLIDER, IDC_MONO_CONTRAST_EDIT, 359, 17, 360, 18},
    {IDC_COLOR_BRIGHTNESS_SLIDER, IDC_COLOR_BRIGHTNESS_EDIT, 2616, 15, 2617, 16},
    {IDC_COLOR_CONTRAST_SLIDER, IDC_COLOR_CONTRAST_EDIT, 361, 24, 362, 25},
};

// Shared by every colour page of the process (see the header).
ColorPageState g_state = {};
// The text of each number field before its last change, for its filter.
WCHAR g_savedEditText[4][64];

// Null until the window's user data has been set, which is why ImageDlgProc tests the result
// before handing it to a handler.
SheetContext* Sheet(HWND page) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(page, DWLP_USER)); }
HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
// Visibility and enabling go together, so showing a control also enables it. Code that wants a
// visible but disabled control must disable it after this call. A control that does not exist on
// the page is skipped.
void Show(HWND page, int id, bool on) {
  HWND w = Item(page, id);
  if (!w) return;
  ShowWindow(w, on ? SW_SHOW : SW_HIDE);
  EnableWindow(w, on);
}
// The array length is deduced from the argument, so ids can be added to a group without keeping a
// count in step.
template <size_t N>
void ShowGroup(HWND page, const int (&ids)[N], bool on) {
  for (int id : ids) Show(page, id, on);
}
void Check(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND page, int id, bool on) { EnableWindow(Item(page, id), on); }
bool HasFeature(const SheetContext* s, DWORD feature) { return (s->Caps.modelFeatures & feature) != 0; }

// The usual end of a handler that has changed a field: the settings are marked as modified and the
// sheet is told. Handlers that find the value unchanged return before this, so that clicking the
// current choice does not count as a change.
void Mark(HWND page, SheetContext* s) {
  MarkSettingsModified(page, s);
  NotifySheetChanged(page);
}

// Decides by window class, ignoring case, which messages a slider understands. Anything that is
// neither of the two trackbar classes is driven as a scroll bar control.
bool IsTrackbar(HWND w) {
  WCHAR cls[64] = {};
  GetClassNameW(w, cls, 64);
  return lstrcmpiW(cls, u"msctls_trackbar") == 0 || lstrcmpiW(cls, u"msctls_trackbar32") == 0;
}

const SliderRow* FindSlider(HWND page, HWND w) {
  // WM_HSCROLL from a window's own scroll bar carries a null handle. Without this test, null would
  // match the first row whose control is missing, since GetDlgItem returns null for that too.
  if (!w) return nullptr;
  for (const SliderRow& row : kSliders)
    if (Item(page, row.slider) == w) return &row;
  return nullptr;
}

// Maps a slider id to its value in g_state. Any id other than the first three gets the colour
// contrast, so callers pass only ids taken from kSliders.
INT* SliderState(int slider) {
  switch (slider) {
    case IDC_MONO_BRIGHTNESS_SLIDER: return &g_state.monoBrightness;
    case IDC_MONO_CONTRAST_SLIDER: return &g_state.monoContrast;
    case IDC_COLOR_BRIGHTNESS_SLIDER: return &g_state.colorBrightness;
    default: return &g_state.colorContrast;
  }
}

// The stored value of a slider brought into range, as the page shows it
// (-50..50); an out-of-range stored value is reset in the DEVMODE.
INT StoredSliderValue(PrivateDevMode& pd, int slider) {
  SHORT* field = nullptr;
  bool mono = false;
  switch (slider) {
    case IDC_MONO_BRIGHTNESS_SLIDER: field = &pd.MonoBrightness, mono = true; break;
    case IDC_MONO_CONTRAST_SLIDER: field = &pd.MonoContrast, mono = true; break;
    case IDC_COLOR_BRIGHTNESS_SLIDER: field = &pd.ColorBrightness; break;
    default: field = &pd.ColorContrast; break;
  }
  if (mono) {
    // With a neutral of 128, a stored 148 is shown as 20, while a stored 200 lies above 178, is
    // rewritten as 128 and is shown as 0.
    if (*field < kMonoNeutral + kSliderMin || *field > kMonoNeutral + kSliderMax) *field = kMonoNeutral;
    return *field - kMonoNeutral;
  }
  // An out-of-range colour value goes back to neutral rather than to the nearest limit, so 70
  // becomes 0 and not 50.
  if (*field < kSliderMin || *field > kSliderMax) *field = 0;
  return *field;
}

// Moves the slider to match a value: -50 goes to position 0, 0 to 50 and 50 to 100. The value must
// already be in range.
void SetSliderPosition(HWND w, INT value, bool scrollBar) {
  if (scrollBar) SetScrollPos(w, SB_CTL, value + 50, TRUE);
  else SendMessageW(w, TBM_SETPOS, TRUE, value + 50);
}

void SetPicture(HWND page, SheetContext* s, int id, INT bitmap) {
  // The bitmap is named by the module it comes from and its id in that module; a picture control
  // missing from the page is passed over.
  if (HWND w = Item(page, id)) SendMessageW(w, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib), bitmap);
}

// The preview with the given adjustment and picture.
void SetPreview(HWND page, SheetContext* s, INT brightness, INT contrast, INT bitmap) {
  HWND preview = Item(page, IDC_COLOR_PREVIEW);
  if (!preview) return;
  // The adjustment is sent before the bitmap, so it is already set when the new picture arrives.
  SetPreviewColorAdjust(preview, s, brightness, contrast);
  SendMessageW(preview, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib), bitmap);
}

// The brightness of the automatic modes' preview: deeper colours show 20
// brighter on the models that offer them.
INT DensityBrightness(const SheetContext* s) {
  // Both conditions must hold: a DEVMODE with ColorDensity 1 on a model without the feature still
  // previews at 0.
  return HasFeature(s, kOfficeDocumentFeature) && s->PrivateDm->ColorDensity == 1 ? 20 : 0;
}

// The preview as the current mode shows it.
void UpdatePreview(HWND page, SheetContext* s) {
  // Monochrome uses bitmap 210 with the monochrome sliders; both colour cases use 200. Only
  // ColorModeKind 0 follows the colour sliders, because they are hidden in the other colour modes.
  const PrivateDevMode& pd = *s->PrivateDm;
  if (!pd.ColorOn) SetPreview(page, s, g_state.monoBrightness, g_state.monoContrast, 210);
  else if (pd.ColorModeKind == 0) SetPreview(page, s, g_state.colorBrightness, g_state.colorContrast, 200);
  else SetPreview(page, s, DensityBrightness(s), 0, 200);
}

void ShowMonoControls(HWND page, bool show) {
  ShowGroup(page, kMonoGroup, show);
  // The button is visible exactly when the monochrome group is not, so it must not be added to
  // kMonoGroup.
  Show(page, IDC_TINTCARD_BUTTON, !show);
}
// Showing the group enables everything in it, including the two lists whose state depends on
// ColorAdjustMode. ShowColorMode therefore runs UpdateMatchOptionState and UpdateCcmSettingState
// after this.
void ShowManualColorControls(HWND page, SheetContext* s, bool show) {
  ShowGroup(page, kManualColorGroup, show);
  // Only the black finish radios of the model's kind come with the group.
  if (show && !HasFeature(s, kMkkFeature))
    for (int id : {IDC_BLACK_FINISH_NORMAL, IDC_BLACK_FINISH_DEEP, IDC_BLACK_FINISH_PURE}) Show(page, id, false);
}
void ShowHalftoneControls(HWND page, bool show) { ShowGroup(page, kHalftoneGroup, show); }
void ShowBrightnessPictures(HWND page, bool show) { ShowGroup(page, kBrightnessPictures, show); }

void UpdateMatchOptionState(HWND page, SheetContext* s) {
  // The option list can be used only while matching mode 1 is chosen, the value OnMatchMode stores
  // for IDC_MATCH_VIVID.
  Enable(page, IDC_MATCH_OPTION_LIST, s->PrivateDm->ColorAdjustMode == 1);
}

// Without colour-matching settings radio 345 and list 347 are gone, and a
// DEVMODE that chose one falls back to the standard matching.
void DropCcmChoice(HWND page, SheetContext* s) {
  Show(page, IDC_MATCH_SETTING, false);
  Show(page, IDC_CCM_SETTING_LIST, false);
  // The radio is tested here, not the DEVMODE. RefreshColorPage sets the radios from
  // ColorAdjustMode before it calls ShowColorMode, so a stored mode 3 is seen by the time this
  // runs from there.
  if (IsDlgButtonChecked(page, IDC_MATCH_SETTING) == BST_CHECKED) {
    CheckRadioButton(page, IDC_MATCH_STANDARD, IDC_MATCH_SETTING, IDC_MATCH_STANDARD);
    s->PrivateDm->ColorAdjustMode = 0;
  }
}

void UpdateCcmSettingState(HWND page, SheetContext* s) {
  Enable(page, IDC_CCM_SETTING_LIST, s->PrivateDm->ColorAdjustMode == 3);
  // This must follow each showing of the manual group, since ShowGroup brings radio 345 and list
  // 347 back even when there is nothing to list.
  if (g_state.listPresent == 0) DropCcmChoice(page, s);
}

// Sets up the radios once when the dialog is created, by model kind: three radios with the
// feature, an on and off pair without it. The later mode changes go through
// ShowManualColorControls and ShowBlackFinishFrame.
void ShowBlackFinishControls(HWND page, SheetContext* s) {
  const bool mkk = HasFeature(s, kMkkFeature);
  for (int id : {IDC_BLACK_FINISH_NORMAL, IDC_BLACK_FINISH_DEEP, IDC_BLACK_FINISH_PURE}) Show(page, id, mkk);
  for (int id : {IDC_BLACK_FINISH_ON, IDC_BLACK_FINISH_OFF}) Show(page, id, !mkk);
}

// The black finish frame (370) stands around its radios wherever they are
// shown: a model's own three in the manual mode, the two of the others in
// every mode. A monochrome model has no black finish to choose.
void ShowBlackFinishFrame(HWND page, SheetContext* s, bool manual) {
  const bool mkk = HasFeature(s, kMkkFeature);
  const bool colour = !HasFeature(s, kMonochromeFeature);
  if (!mkk)
    for (int id : {IDC_BLACK_FINISH_ON, IDC_BLACK_FINISH_OFF}) Show(page, id, colour);
  // The frame is also part of kManualColorGroup, so hiding that group hides it. ShowColorMode
  // calls this function afterwards to bring it back for the models whose on and off pair stays
  // visible outside the manual mode.
  Show(page, IDC_BLACK_FINISH_GROUP, colour && (manual || !mkk));
}

// The controls of the current colour mode (a ColorModeKind other than 0, 1
// or 2 is taken as 3).
void ShowColorMode(HWND page, SheetContext* s) {
  const PrivateDevMode& pd = *s->PrivateDm;
  const bool office = HasFeature(s, kOfficeDocumentFeature);
  INT radio = 313;
  if (!pd.ColorOn) {
    ShowMonoControls(page, true);
    ShowManualColorControls(page, s, false);
    ShowHalftoneControls(page, false);
    ShowBrightnessPictures(page, true);
    Enable(page, IDC_COLOR_DENSITY_OPTION, false);
  } else {
    // The monochrome group is hidden before the manual colour group is shown, because the two lie
    // on the same places.
    ShowMonoControls(page, false);
    // A stored kind of 7 or -1 is shown as 3, the automatic mode, but the DEVMODE keeps its odd
    // value until the user picks a mode.
    const SHORT mode = pd.ColorModeKind >= 0 && pd.ColorModeKind <= 2 ? pd.ColorModeKind : 3;
    ShowManualColorControls(page, s, mode == 0);
    if (mode == 0) {
      // These two calls come after ShowManualColorControls has enabled both lists, and disable
      // whichever one does not belong to the current ColorAdjustMode.
      UpdateMatchOptionState(page, s);
      UpdateCcmSettingState(page, s);
    }
    ShowHalftoneControls(page, mode == 0);
    ShowBrightnessPictures(page, mode == 0);
    // The density box can be used only in the automatic mode on a model with the feature;
    // elsewhere it is disabled but keeps showing the stored choice.
    Enable(page, IDC_COLOR_DENSITY_OPTION, mode == 3 && office);
    // Kinds 0, 1, 2 and 3 check radios 312, 314, 315 and 311. Monochrome has no kind of its own
    // and keeps the initial 313.
    radio = mode == 0 ? 312 : mode == 1 ? 314 : mode == 2 ? 315 : 311;
  }
  ShowBlackFinishFrame(page, s, pd.ColorOn && pd.ColorModeKind == 0);
  UpdatePreview(page, s);
  CheckRadioButton(page, IDC_COLOR_MODE_AUTOMATIC, IDC_COLOR_MODE_PRESENTATION, radio);
  Check(page, IDC_COLOR_DENSITY_OPTION, pd.ColorDensity == 1);
  // Hidden groups uncover their neighbours, and the shown groups lie on
  // each other's places: the whole page is drawn again.
  RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The effective screen of a DitherSetting: a high byte of 0 is chosen by
// the resolution of the current quality.
BYTE EffectiveScreen(const SheetContext* s, WORD dither) {
  const BYTE high = static_cast<BYTE>(dither >> 8);
  // An explicit screen wins over the resolution. For a DitherSetting of 0x0003 the high byte is 0,
  // so a resolution of 600 gives 0xFD and one of 300 gives 0xFE.
  if (high) return high;
  return GetQualityResolution(&s->Caps, s->DevMode->dmPrintQuality) > 300 ? 0xFD : 0xFE;
}

void SetupSlider(HWND page, SheetContext* s, const SliderRow& row) {
  // The value is stored in g_state before the number field is written. The EN_CHANGE that the
  // writing can raise then finds the value unchanged in ApplySliderValue, and filling the page
  // does not mark the settings as modified.
  const INT value = StoredSliderValue(*s->PrivateDm, row.slider);
  *SliderState(row.slider) = value;
  if (HWND w = Item(page, row.slider)) {
    if (IsTrackbar(w)) {
      // The range is set before the position, because a trackbar limits a position to the range it
      // has at that moment.
      SendMessageW(w, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
      SendMessageW(w, TBM_SETPAGESIZE, 0, 10);
      SendMessageW(w, TBM_SETPOS, TRUE, value + 50);
    } else {
      SetScrollRange(w, SB_CTL, 0, 100, TRUE);
      SetScrollPos(w, SB_CTL, value + 50, TRUE);
    }
  }
  SetPicture(page, s, row.leftPicture, row.leftBitmap);
  SetPicture(page, s, row.rightPicture, row.rightBitmap);
  // Four characters leave room for a sign and the digits of any value from -50 to 50;
  // FilterNumericEdit does the finer checking.
  SendDlgItemMessageW(page, row.edit, EM_LIMITTEXT, 4, 0);
  SetDlgItemInt(page, row.edit, static_cast<UINT>(value), TRUE);
}

// Reports whether a file in the system directory can be opened for reading right now. A file that
// is missing, denied to the user or held open for writing counts as unreadable.
bool SystemFileReadable(LPCWSTR name) {
  WCHAR path[MAX_PATH];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  // The sum covers the directory, a backslash and the name, and must stay below MAX_PATH to leave
  // room for the terminator. GetSystemDirectoryW returns the size it needs when the buffer is too
  // small, and this test catches that result as well.
  if (n == 0 || n + 1 + static_cast<UINT>(lstrlenW(name)) >= MAX_PATH) return false;
  lstrcatW(path, u"\\");
  lstrcatW(path, name);
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

// ---- WM_COMMAND

void OnColorMode(HWND page, SheetContext* s, int id) {
  PrivateDevMode& pd = *s->PrivateDm;
  // A monochrome model has its colour modes disabled; a click that gets
  // there all the same changes nothing.
  if (id != IDC_COLOR_MODE_MONOCHROME && HasFeature(s, kMonochromeFeature)) return;
  if (id == IDC_COLOR_MODE_MONOCHROME) {
    pd.ColorOn = 0;
    // Kind 0 is also the manual mode, so code that looks at ColorModeKind must look at ColorOn as
    // well, as UpdatePreview does.
    pd.ColorModeKind = 0;
    s->DevMode->dmColor = DMCOLOR_MONOCHROME;
  } else {
    ShowMonoControls(page, false);
    pd.ColorOn = 1;
    s->DevMode->dmColor = DMCOLOR_COLOR;
    switch (id) {
      case IDC_COLOR_MODE_PHOTO: pd.ColorModeKind = 1, pd.AutoColorFlag = 0; break;
      case IDC_COLOR_MODE_PRESENTATION: pd.ColorModeKind = 2, pd.AutoColorFlag = 0; break;
      case IDC_COLOR_MODE_MANUAL: pd.ColorModeKind = 0, pd.AutoColorFlag = 0, pd.ColorAdjustOn = 1; break;
      // The automatic mode is the only one that sets AutoColorFlag. ColorAdjustOn is turned on by
      // manual and off by automatic; the photo and presentation modes leave it as it was.
      default: pd.ColorModeKind = 3, pd.AutoColorFlag = 1, pd.ColorAdjustOn = 0; break;
    }
  }
  ShowColorMode(page, s);
  UpdateColorModeFlags(&pd);
  // The small layout preview draws its pages in colour or in grey.
  UpdateLayoutPreview(page, s);
  Mark(page, s);
}

// Restores only the colour settings, and does so after asking. The density that the defaults would
// bring is checked against the current SuperColor first, and any answer but 1 leaves the DEVMODE
// untouched.
void OnColorDefaults(HWND page, SheetContext* s) {
  s->ChangeReason = kChangeColorSetting;
  const ModelDefaults* defaults = FindModelDefaults(s->PrivateDm->DriverName);
  // A model without an entry in the defaults is checked as if its default density were 0.
  const WORD density = defaults ? static_cast<WORD>(defaults->colorDensity) : 0;
  if (CheckExclusiveColorOptions(page, s, density, static_cast<WORD>(s->PrivateDm->SuperColor)) != 1) return;
  ApplyColorDefaults(s, kModelDefaultsSource);
  // The page is refreshed in full because the defaults can change the mode and with it the visible
  // groups.
  RefreshColorPage(page, s, TRUE);
  NotifySheetChanged(page);
  if (GetSavedSettingIndex(s->PrivateDm) != 0) MarkSettingsModified(page, s);
}

// Unlike OnColorDefaults this asks no question about exclusive options before it restores the
// settings.
void OnAllDefaults(HWND page, SheetContext* s) {
  RestoreAllDefaults(s);
  RefreshColorPage(page, s, TRUE);
  NotifySheetChanged(page);
  if (GetSavedSettingIndex(s->PrivateDm) != 0) MarkSettingsModified(page, s);
}

void OnColorDensity(HWND page, SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  const SHORT old = pd.ColorDensity;
  const SHORT value = old == 1 ? 0 : 1;
  s->ChangeReason = kChangeColorSetting;
  // The new value is in the DEVMODE while the conflict check runs, and the old one is put back if
  // the check does not return 1.
  pd.ColorDensity = value;
  if (CheckExclusiveColorOptions(page, s, static_cast<WORD>(value), static_cast<WORD>(pd.SuperColor)) != 1)
    pd.ColorDensity = old;
  // The box is set from the DEVMODE and not from the click, so after a refusal it shows the old
  // choice again.
  Check(page, IDC_COLOR_DENSITY_OPTION, pd.ColorDensity == 1);
  SetPreview(page, s, pd.ColorDensity == 1 ? 20 : 0, 0, 200);
  Mark(page, s);
}

void OnMatchMode(HWND page, SheetContext* s, int id) {
  PrivateDevMode& pd = *s->PrivateDm;
  const SHORT value = id == IDC_MATCH_VIVID ? 1 : id == IDC_MATCH_DARKER ? 2 : id == IDC_MATCH_SETTING ? 3 : 0;
  const bool changed = pd.ColorAdjustMode != value;
  pd.ColorAdjustMode = value;
  // The lists are updated even when the mode is unchanged, so their enabled state always follows
  // the stored mode after a click.
  UpdateMatchOptionState(page, s);
  UpdateCcmSettingState(page, s);
  if (!changed) return;
  SetPreview(page, s, g_state.colorBrightness, g_state.colorContrast, 200);
  Mark(page, s);
}

// Returns the selected position, or a negative value when nothing is selected. In that case data
// is left alone, so callers must test the result before using it.
LRESULT Selected(HWND page, int id, LRESULT* data) {
  const LRESULT at = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
  if (at >= 0) *data = SendDlgItemMessageW(page, id, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
  return at;
}

void OnMatchOption(HWND page, SheetContext* s) {
  LRESULT data = 0;
  if (Selected(page, IDC_MATCH_OPTION_LIST, &data) < 0) return;
  const SHORT value = static_cast<SHORT>(data);
  // CBN_SELCHANGE can also arrive for the item already chosen, and such a choice is not reported
  // as a change.
  if (s->PrivateDm->ColorAdjustOption == value) return;
  s->PrivateDm->ColorAdjustOption = value;
  NotifySheetChanged(page);
}

void OnCcmSetting(HWND page, SheetContext* s) {
  LRESULT data = 0;
  if (Selected(page, IDC_CCM_SETTING_LIST, &data) < 0 || data < 0) return;
  PrivateDevMode& pd = *s->PrivateDm;
  const DWORD d = static_cast<DWORD>(data);
  SHORT kind = 0, id = 0;
  // Item data numbers the colour settings first and the gamma settings after them. With 3 colours
  // and 2 gammas, data 1 is colour 1 and data 4 is gamma 1, while data 5 belongs to neither. The
  // subtraction is made only when d is at least colorCount, so it cannot wrap below zero.
  if (d < g_state.colorCount) {
    id = GetCcmColorIdTable()[d];
  } else if (d - g_state.colorCount < g_state.gammaCount) {
    kind = 1;
    id = GetCcmGammaIdTable()[d - g_state.colorCount];
  } else {
    return;  // an item of a list another sheet's page has refilled since
  }
  if (pd.CcmSettingKind == kind && pd.CcmSettingId == id) return;
  pd.CcmSettingKind = kind;
  pd.CcmSettingId = id;
  NotifySheetChanged(page);
}

void OnNumberField(HWND page, SheetContext* s, int id, WORD code) {
  // Picks the saved text for this field. Each field needs its own, since the filter works with
  // that field's earlier text.
  int index = id == IDC_MONO_BRIGHTNESS_EDIT ? 0 : id == IDC_MONO_CONTRAST_EDIT ? 1 : id == IDC_COLOR_BRIGHTNESS_EDIT ? 2 : 3;
  int slider = id == IDC_MONO_BRIGHTNESS_EDIT   ? IDC_MONO_BRIGHTNESS_SLIDER
               : id == IDC_MONO_CONTRAST_EDIT   ? IDC_MONO_CONTRAST_SLIDER
               : id == IDC_COLOR_BRIGHTNESS_EDIT ? IDC_COLOR_BRIGHTNESS_SLIDER
                                                 : IDC_COLOR_CONTRAST_SLIDER;
  // Detaching the input context keeps an input method editor from composing characters in the
  // number field.
  ImmAssociateContext(Item(page, id), nullptr);
  if (FilterNumericEdit(page, code, id, 0, kSliderMin, kSliderMax, g_savedEditText[index], TRUE) != EN_CHANGE)
    return;
  WCHAR text[64] = {};
  // An empty field, as when the user has deleted the old number to type a new one, leaves the
  // stored value and the slider where they are.
  if (GetDlgItemTextW(page, id, text, 64) <= 0) return;
  HWND w = Item(page, slider);
  if (!w) return;
  // The last argument is FALSE so that the field is not rewritten while the user is typing in it;
  // only the slider and the preview follow.
  ApplySliderValue(page, s, w, static_cast<INT>(ParseSignedDecimal(text)), !IsTrackbar(w), FALSE);
}

void OnBlackFinish(HWND page, SheetContext* s, int id) {
  PrivateDevMode& pd = *s->PrivateDm;
  const WORD bits = id == IDC_BLACK_FINISH_NORMAL ? 1 : id == IDC_BLACK_FINISH_DEEP ? 2 : 4;
  // The field is cleared before one bit is set, so exactly one finish is stored and the other bits
  // of RenderFlags survive. Going from deep to pure replaces 2 with 4.
  pd.RenderFlags = static_cast<WORD>((pd.RenderFlags & ~RENDER_BLACK_FINISH_FIELD) | bits);
  UpdateColorModeFlags(&pd);
  SetPicture(page, s, IDC_BLACK_FINISH_PICTURE, id == IDC_BLACK_FINISH_PURE ? 293 : 292);
  Mark(page, s);
}

void OnDitherPattern(HWND page, SheetContext* s, int id) {
  PrivateDevMode& pd = *s->PrivateDm;
  // Only the pattern part is replaced. The screen part is kept as stored, so a high byte of 0 goes
  // on following the resolution.
  const WORD value = static_cast<WORD>((pd.Dizaling & DITHER_SCREEN_MASK) | (id == IDC_DITHER_PATTERN_3 ? 3 : 1));
  if (value == pd.Dizaling) return;
  pd.Dizaling = value;
  Mark(page, s);
}

void OnScreen(HWND page, SheetContext* s, int id) {
  PrivateDevMode& pd = *s->PrivateDm;
  const BYTE high = id == IDC_SCREEN_FINE ? 0xFE : id == IDC_SCREEN_COARSE ? 0xFF : 0xFD;
  const WORD value = static_cast<WORD>((high << DITHER_SCREEN_SHIFT) | (pd.Dizaling & DITHER_PATTERN_MASK));
  // The click is compared with the screen in effect, not with the stored one. With a high byte of
  // 0 at resolution 600 the effective screen is 0xFD, so clicking the photo radio changes nothing
  // and the stored 0 stays. Clicking the fine radio stores 0xFE.
  const WORD effective =
      static_cast<WORD>((EffectiveScreen(s, pd.Dizaling) << DITHER_SCREEN_SHIFT) | (pd.Dizaling & DITHER_PATTERN_MASK));
  if (value == effective) return;
  pd.Dizaling = value;
  Mark(page, s);
}

void OnCommand(HWND page, SheetContext* s, int id, WORD code) {
  PrivateDevMode& pd = *s->PrivateDm;
  switch (id) {
    case IDC_DEFAULTS: OnColorDefaults(page, s); return;
    case IDC_ALL_DEFAULTS: OnAllDefaults(page, s); return;
    case IDC_HELP_BUTTON: WinHelpW(page, GetHelpFilePath(), HELP_CONTEXT, HELP_COLOR_PAGE); return;
    case IDC_SAVED_SETTINGS_LIST:
      // The list is not refilled here, since the choice has just been made in it; only the rest of
      // the page has to follow the settings that were applied.
      if (code == CBN_SELCHANGE && ApplySavedSettingChoice(page, s)) RefreshColorPage(page, s, FALSE);
      return;
    case IDC_SAVED_SETTINGS_SAVE: SaveSettingsAs(page, s); return;
    case IDC_SAVED_SETTINGS_DELETE: DeleteSavedSetting(page, s); return;
    case IDC_COLOR_MODE_AUTOMATIC: case IDC_COLOR_MODE_MANUAL: case IDC_COLOR_MODE_MONOCHROME: case IDC_COLOR_MODE_PHOTO: case IDC_COLOR_MODE_PRESENTATION: OnColorMode(page, s, id); return;
    case IDC_COLOR_TABLE_OPTION:
      // The field is toggled and the box is then set from it, so the two cannot drift apart. The
      // overprint and smooth graphics boxes below work the same way on a single bit.
      pd.ColorTableOption = pd.ColorTableOption ? 0 : 1;
      Check(page, IDC_COLOR_TABLE_OPTION, pd.ColorTableOption != 0);
      Mark(page, s);
      return;
    case IDC_COLOR_DENSITY_OPTION: OnColorDensity(page, s); return;
    case IDC_HALFTONE_STANDARD: case IDC_HALFTONE_SMOOTH: case IDC_HALFTONE_FINE: {
      // The stored value is the distance from the first halftone id, and RefreshColorPage adds it
      // back to find the radio. The three ids must therefore stay next to each other.
      const SHORT value = static_cast<SHORT>(id - IDC_HALFTONE_STANDARD);
      const bool changed = pd.Halftone != value;
      pd.Halftone = value;
      UpdateColorModeFlags(&pd);
      if (changed) Mark(page, s);
      return;
    }
    case IDC_MATCH_STANDARD: case IDC_MATCH_VIVID: case IDC_MATCH_DARKER: case IDC_MATCH_SETTING: OnMatchMode(page, s, id); return;
    case IDC_MATCH_OPTION_LIST: if (code == CBN_SELCHANGE) OnMatchOption(page, s); return;
    case IDC_CCM_SETTING_LIST: if (code == CBN_SELCHANGE) OnCcmSetting(page, s); return;
    case IDC_COLOR_BRIGHTNESS_EDIT: case IDC_COLOR_CONTRAST_EDIT: case IDC_MONO_BRIGHTNESS_EDIT:
    case IDC_MONO_CONTRAST_EDIT:
      OnNumberField(page, s, id, code);
      return;
    case IDC_BLACK_FINISH_NORMAL: case IDC_BLACK_FINISH_DEEP: case IDC_BLACK_FINISH_PURE: OnBlackFinish(page, s, id); return;
    case IDC_TINTCARD_BUTTON: StartColorTintcardTool(page, s); return;
    case IDC_COLOR_OVERPRINT:
      pd.OverPrint ^= OVERPRINT_BLACK_TEXT;
      Check(page, IDC_COLOR_OVERPRINT, (pd.OverPrint & OVERPRINT_BLACK_TEXT) != 0);
      Mark(page, s);
      return;
    case IDC_DITHER_PATTERN_1: case IDC_DITHER_PATTERN_3: OnDitherPattern(page, s, id); return;
    case IDC_SCREEN_FINE: case IDC_SCREEN_COARSE: case IDC_SCREEN_PHOTO: OnScreen(page, s, id); return;
    case IDC_SMOOTH_GRAPHICS:
      pd.ColorOptions ^= COLOR_OPTION_GREYS_BLACK;
      Check(page, IDC_SMOOTH_GRAPHICS, (pd.ColorOptions & COLOR_OPTION_GREYS_BLACK) != 0);
      Mark(page, s);
      return;
    default:
      // 343, 2624-2628, 2698 and 2699 only show the DEVMODE's state.
      return;
  }
}

// WM_HSCROLL of a slider.
void OnSlider(HWND page, SheetContext* s, WPARAM wParam, HWND w) {
  if (!FindSlider(page, w)) return;
  const bool scrollBar = !IsTrackbar(w);
  const WORD code = LOWORD(wParam);
  INT p = 0;
  // While the thumb is dragged, the position comes with the message. For other codes it is read
  // from the control.
  if (code == SB_THUMBTRACK) p = static_cast<SHORT>(HIWORD(wParam));
  else if (scrollBar) p = GetScrollPos(w, SB_CTL);
  else p = static_cast<INT>(SendMessageW(w, TBM_GETPOS, 0, 0));
  INT value = p - 50;
  if (scrollBar) {
    // A trackbar has already moved when it sends its message, but a scroll bar leaves the move to
    // its owner. From position 50, a line step left gives -1 and a page step left gives -5;
    // ApplySliderValue limits the result at the ends.
    if (code == SB_LINELEFT) value = p - 51;
    else if (code == SB_LINERIGHT) value = p - 49;
    else if (code == SB_PAGELEFT) value = p - 55;
    else if (code == SB_PAGERIGHT) value = p - 45;
  }
  ApplySliderValue(page, s, w, value, scrollBar, TRUE);
}

}  // namespace

// Sends the same brightness and contrast for all three entries of the adjustment, with saturation
// 0. It changes only what the preview draws and nothing in the DEVMODE.
void SetPreviewColorAdjust(HWND preview, const SheetContext* s, INT brightness, INT contrast) {
  const PrivateDevMode& pd = *s->PrivateDm;
  // Matching mode 2 is previewed 5 darker in manual colour, so a slider at 10 is drawn as 5 while
  // the slider and the stored value stay at 10.
  if (pd.ColorOn == 1 && pd.ColorModeKind == 0 && pd.ColorAdjustMode == 2) brightness -= 5;
  ColorAdjust adjust{};
  for (int i = 0; i < 3; ++i) {
    adjust.brightness[i] = static_cast<SHORT>(brightness);
    adjust.contrast[i] = static_cast<SHORT>(contrast);
  }
  // The structure lives on the stack, which is enough because SendMessageW returns only after the
  // preview has handled the message.
  adjust.saturation = 0;
  SendMessageW(preview, MBM_SETCOLORADJUST, 0, reinterpret_cast<LPARAM>(&adjust));
}

// Brings one slider, its number field, g_state, the DEVMODE and the preview to the same value,
// limited to -50 to 50. Returns 0 if the window is not one of the four sliders, otherwise 1, even
// when the value was already current.
INT ApplySliderValue(HWND page, SheetContext* s, HWND slider, INT value, BOOL isScrollBar, BOOL writeEdit) {
  const SliderRow* row = FindSlider(page, slider);
  if (!row) return 0;
  if (value < kSliderMin) value = kSliderMin;
  if (value > kSliderMax) value = kSliderMax;
  PrivateDevMode& pd = *s->PrivateDm;
  INT* current = SliderState(row->slider);
  // Only a real change is written and marked. The monochrome fields get 128 added, so -50 is
  // stored as 78; the colour fields take the value as it is.
  if (value != *current) {
    switch (row->slider) {
      case IDC_MONO_BRIGHTNESS_SLIDER: pd.MonoBrightness = static_cast<SHORT>(value + kMonoNeutral); break;
      case IDC_MONO_CONTRAST_SLIDER: pd.MonoContrast = static_cast<SHORT>(value + kMonoNeutral); break;
      case IDC_COLOR_BRIGHTNESS_SLIDER: pd.ColorBrightness = static_cast<SHORT>(value); break;
      default: pd.ColorContrast = static_cast<SHORT>(value); break;
    }
    *current = value;
    Mark(page, s);
  }
  // By now g_state holds the new value, so an EN_CHANGE raised by this write comes back here with
  // an equal value and marks nothing a second time.
  if (writeEdit) SetDlgItemInt(page, row->edit, static_cast<UINT>(value), TRUE);
  SetSliderPosition(slider, value, isScrollBar != FALSE);
  UpdatePreview(page, s);
  return 1;
}

// Rebuilds the list of colour-matching settings from the model's information file and selects the
// stored one. The counts and listPresent in g_state are set here, and OnCcmSetting and
// UpdateCcmSettingState depend on them.
void FillCcmSettingList(HWND page, SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  WCHAR file[MAX_PATH] = {};
  GetCcmInfoFile(s->PrinterHandle, pd.DriverName, file, MAX_PATH);
  // A missing file, section or key reads as 0, so it is treated the same as a file that lists no
  // settings.
  DWORD c = GetPrivateProfileIntW(u"Color", u"SettingNum", 0, file);
  DWORD g = GetPrivateProfileIntW(u"Gamma", u"SettingNum", 0, file);
  if (c == 0 && g == 0) {
    g_state.colorCount = g_state.gammaCount = 0;
    g_state.listPresent = 0;
    DropCcmChoice(page, s);
    return;
  }
  g_state.listPresent = 1;
  HWND list = Item(page, IDC_CCM_SETTING_LIST);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  auto add = [&](LPCWSTR name, DWORD data) {
    LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The data is attached to the position that CB_ADDSTRING returned; a string that could not be
    // added gets none.
    if (at >= 0) SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(data));
  };
  // The counts come from a file and are limited here, because they serve as indexes into the two
  // id tables, both below and later in OnCcmSetting.
  if (c > CCM_ID_TABLE_SIZE) c = CCM_ID_TABLE_SIZE;
  if (g > CCM_ID_TABLE_SIZE) g = CCM_ID_TABLE_SIZE;
  auto* name = static_cast<LPWSTR>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, CCM_NAME_CHARS * sizeof(WCHAR)));
  if (!name) return;
  for (DWORD i = 0; i < c; ++i) {
    if (!ReadCcmColorSetting(s->PrinterHandle, pd.DriverName, i, name, CCM_NAME_CHARS)) {
      // The list ends at the first entry that cannot be read. If 5 colours are announced and the
      // one at index 2 fails, c becomes 2 and the gamma items are numbered from 2, matching the
      // colorCount stored afterwards.
      c = i;
      break;
    }
    add(name, i);
  }
  for (DWORD j = 0; j < g; ++j) {
    if (!ReadCcmGammaSetting(s->PrinterHandle, pd.DriverName, j, name, CCM_NAME_CHARS)) {
      g = j;
      break;
    }
    add(name, c + j);
  }
  GlobalFree(name);
  g_state.colorCount = c;
  g_state.gammaCount = g;
  const SHORT* colors = GetCcmColorIdTable();
  const SHORT* gammas = GetCcmGammaIdTable();
  // The position found is used directly as the list selection, which holds as long as the items
  // stand in the order they were added. For a gamma setting, c is added because the colours come
  // first.
  LRESULT found = -1;
  if (pd.CcmSettingKind == CCM_SETTING_GAMMA) {
    for (DWORD j = 0; j < g && found < 0; ++j)
      if (gammas[j] == pd.CcmSettingId) found = static_cast<LRESULT>(c + j);
  } else {
    for (DWORD i = 0; i < c && found < 0; ++i)
      if (colors[i] == pd.CcmSettingId) found = static_cast<LRESULT>(i);
  }
  if (found >= 0) {
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  } else {
    // The stored setting is no longer listed, so the first available one replaces it, a colour if
    // there is any. Matching also falls back to standard, so the replacement does not take effect
    // until the user chooses it.
    if (c > 0) {
      pd.CcmSettingKind = CCM_SETTING_COLOR;
      pd.CcmSettingId = colors[0];
    } else if (g > 0) {
      pd.CcmSettingKind = CCM_SETTING_GAMMA;
      pd.CcmSettingId = gammas[0];
    }
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    CheckRadioButton(page, IDC_MATCH_STANDARD, IDC_MATCH_SETTING, IDC_MATCH_STANDARD);
    pd.ColorAdjustMode = 0;
    EnableWindow(list, FALSE);
  }
  WritePrivateProfileStringW(u"Config", u"Update", u"0", file);
  // Both counts can still be 0 here if the file announced settings but none could be read; the
  // list is then treated as absent.
  if (c > 0 || g > 0) return;
  g_state.listPresent = 0;
  DropCcmChoice(page, s);
}

// Brings every control in line with the DEVMODE. It can also write to it, since out-of-range
// slider values are reset and a monochrome model is forced to black and white. Pass refill as TRUE
// when the saved settings list itself may be out of date.
void RefreshColorPage(HWND page, SheetContext* s, BOOL refill) {
  PrivateDevMode& pd = *s->PrivateDm;
  // 1. The saved settings.
  if (refill) RefreshSavedSettingsList(page, s);
  // 2. Dither pattern, screen and the smooth graphics box.
  const BYTE screen = EffectiveScreen(s, pd.Dizaling);
  // Any pattern value other than 3 is shown as pattern 1.
  const bool pattern3 = (pd.Dizaling & DITHER_PATTERN_MASK) == 3;
  CheckRadioButton(page, IDC_DITHER_PATTERN_1, IDC_DITHER_PATTERN_3, pattern3 ? IDC_DITHER_PATTERN_3 : IDC_DITHER_PATTERN_1);
  CheckRadioButton(page, IDC_SCREEN_FINE, IDC_SCREEN_PHOTO, screen == 0xFF ? IDC_SCREEN_COARSE : screen == 0xFD ? IDC_SCREEN_PHOTO : IDC_SCREEN_FINE);
  Check(page, IDC_SMOOTH_GRAPHICS, (pd.ColorOptions & COLOR_OPTION_GREYS_BLACK) != 0);
  // 3. The sliders.
  for (const SliderRow& row : kSliders) SetupSlider(page, s, row);
  // 4. The colour table.
  Check(page, IDC_COLOR_TABLE_OPTION, pd.ColorTableOption != 0);
  // The box is shown only when both data files can be read. Hiding it does not clear
  // ColorTableOption.
  Show(page, IDC_COLOR_TABLE_OPTION, SystemFileReadable(u"CAUCPNT.DAT") && SystemFileReadable(u"CAUCPNV.DAT"));
  // 5. The colour-matching options.
  SheetResources res{};
  res.StringLib = s->StringLib;
  const INT at = FillComboFromStringRange(page, &res, IDC_MATCH_OPTION_LIST, 5, 6500,
                                          static_cast<WORD>(pd.ColorAdjustOption));
  SendDlgItemMessageW(page, IDC_MATCH_OPTION_LIST, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  // 6. Halftone and colour matching.
  if (pd.Halftone >= 0 && pd.Halftone <= 2) CheckRadioButton(page, IDC_HALFTONE_STANDARD, IDC_HALFTONE_FINE, IDC_HALFTONE_STANDARD + pd.Halftone);
  const SHORT match = pd.ColorAdjustMode;
  CheckRadioButton(page, IDC_MATCH_STANDARD, IDC_MATCH_SETTING, match == 1 ? IDC_MATCH_VIVID : match == 2 ? IDC_MATCH_DARKER : match == 3 ? IDC_MATCH_SETTING : IDC_MATCH_STANDARD);
  // 7. The monochrome group's copies of the dither radios.
  CheckRadioButton(page, IDC_MONO_DITHER_PATTERN_1, IDC_MONO_DITHER_PATTERN_3, pattern3 ? IDC_MONO_DITHER_PATTERN_3 : IDC_MONO_DITHER_PATTERN_1);
  CheckRadioButton(page, IDC_MONO_SCREEN_PHOTO, IDC_MONO_SCREEN_COARSE, screen == 0xFD ? IDC_MONO_SCREEN_PHOTO : screen == 0xFF ? IDC_MONO_SCREEN_COARSE : IDC_MONO_SCREEN_FINE);
  // 8. Black finish.
  if (HasFeature(s, kMkkFeature)) {
    const WORD finish = pd.RenderFlags & RENDER_BLACK_FINISH_FIELD;
    CheckRadioButton(page, IDC_BLACK_FINISH_NORMAL, IDC_BLACK_FINISH_PURE, finish == 2 ? IDC_BLACK_FINISH_DEEP : finish == 4 ? IDC_BLACK_FINISH_PURE : IDC_BLACK_FINISH_NORMAL);
  } else {
    // Models without the three-way finish use ColorBlackMode, where anything but 0 counts as on.
    // OnCommand has no case for this pair, so it only displays the state.
    CheckRadioButton(page, IDC_BLACK_FINISH_ON, IDC_BLACK_FINISH_OFF, pd.ColorBlackMode != 0 ? IDC_BLACK_FINISH_ON : IDC_BLACK_FINISH_OFF);
  }
  // 9. The preview and the colour density box.
  if (HWND preview = Item(page, IDC_COLOR_PREVIEW)) SendMessageW(preview, MBM_SETSTATE, 1, 0);
  Show(page, IDC_COLOR_DENSITY_OPTION, HasFeature(s, kOfficeDocumentFeature));
  // 10. The controls of the colour mode. A monochrome model prints black
  // and white whatever the DEVMODE says (the job's merge makes it so), and
  // the page shows what will print.
  const bool monochromeModel = HasFeature(s, kMonochromeFeature);
  // This comes before ShowColorMode, which would otherwise show the colour groups. ColorOn,
  // ColorModeKind and dmColor are changed together, as in OnColorMode.
  if (monochromeModel && pd.ColorOn) {
    pd.ColorOn = 0;
    pd.ColorModeKind = 0;
    s->DevMode->dmColor = DMCOLOR_MONOCHROME;
    UpdateColorModeFlags(&pd);
  }
  ShowColorMode(page, s);
  // 11. A monochrome model offers no colour mode: black and white alone.
  if (monochromeModel)
    for (int id : {IDC_COLOR_MODE_AUTOMATIC, IDC_COLOR_MODE_MANUAL, IDC_COLOR_MODE_PHOTO, IDC_COLOR_MODE_PRESENTATION}) Enable(page, id, false);
  // 12. Overprint.
  CheckDlgButton(page, IDC_COLOR_OVERPRINT, static_cast<UINT>(pd.OverPrint & OVERPRINT_SHOWN_BITS));
  // 13. The logo.
  if (HWND logo = Item(page, IDC_LOGO)) {
    SendMessageW(logo, MBM_SETSTATE, 1, 0);
    SendMessageW(logo, MBM_SETBITMAP, reinterpret_cast<WPARAM>(s->DialogLib),
                 ReadNewLogoFlag(s->PrinterHandle, s->Caps.driverName) == 1 ? 331 : 330);
  }
  // 14. The layout preview, the paper text and the summary.
  UpdateLayoutPreview(page, s);
  UpdatePaperSizeText(page, s);
  UpdateSettingsSummary(page, s, 3);
}

// Tries three sources in turn: the model's capability key, the general settings and the built-in
// default. The first non-empty result wins. outChars counts characters and must be at least 1,
// since the buffer is cleared first.
void ReadTintcardRegPath(const SheetContext* s, LPWSTR out, DWORD outChars) {
  out[0] = 0;
  LPCWSTR driver = s->PrivateDm->DriverName;
  if (ReadCapabilityKey(s->PrinterHandle, driver, u"TintcardRegPath", out, outChars) > 0) return;
  if (ReadGeneralSetting(GENERAL_REGKEY_TINTCARD, driver, out, outChars) > 0) return;
  // lstrcpynW cuts the text to fit and always terminates it.
  lstrcpynW(out, kDefaultTintcardKey, static_cast<int>(outChars));
}

void StartColorTintcardTool(HWND page, SheetContext* s) {
  WCHAR keyName[kTintcardKeyChars];
  ReadTintcardRegPath(s, keyName, kTintcardKeyChars);
  HKEY key = nullptr;
  DWORD type = 0, size = 0;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
  // The order of the tests matters: the value is queried only if the key is open. With no buffer
  // given, the query returns just the size in bytes, and a size of 0 counts as not installed.
  if (!key || RegQueryValueExW(key, u"Install", nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) {
    WCHAR text[512] = {};
    LoadResourceString(s->StringLib, IDS_TINTCARD_MISSING, text, 512);
    MessageBoxW(page, text, nullptr, MB_ICONWARNING);
    if (key) RegCloseKey(key);
    return;
  }
  // The folder as stored (a value need not end in a terminator), then the
  // tool's file name; a path that does not fit starts nothing.
  WCHAR file[MAX_PATH] = {};
  if (ReadGeneralSetting(GENERAL_TINTCARD_FILE, s->PrivateDm->DriverName, file, MAX_PATH) == 0)
    lstrcpyW(file, kDefaultTintcardFile);
  // The registry gives the size in bytes. A folder C:\Tool stored without terminator takes 14
  // bytes, so 7 characters; with the 13 of \tintcard.exe and a terminator, total is 21.
  const DWORD folderChars = size / sizeof(WCHAR);
  const DWORD total = folderChars + static_cast<DWORD>(lstrlenW(file)) + 1;
  auto* path = static_cast<LPWSTR>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, total * sizeof(WCHAR)));
  if (path) {
    // The size passed in is what was measured before. If the value has grown since, the call fails
    // with ERROR_MORE_DATA and nothing is started.
    DWORD got = folderChars * sizeof(WCHAR);
    if (RegQueryValueExW(key, u"Install", nullptr, &type, reinterpret_cast<LPBYTE>(path), &got) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      // Ends the folder text at the length actually read, and never beyond folderChars. If the
      // stored value had its own terminator, that one comes first and lstrcatW appends from there.
      path[got / sizeof(WCHAR) < folderChars ? got / sizeof(WCHAR) : folderChars] = 0;
      lstrcatW(path, file);
      STARTUPINFOW startup;
      std::memset(&startup, 0, sizeof startup);
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process;
      std::memset(&process, 0, sizeof process);
      // The tool is named as the program itself, with no command line: its
      // path is never parsed as words.
      if (CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        // Closing the handles does not end the tool; it only gives up this process's references,
        // which would otherwise leak with each start.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
      }
    }
    GlobalFree(path);
  }
  RegCloseKey(key);
}

// Returns a copy, so a test can keep it and compare it after further changes to the page.
ColorPageState GetColorPageStateForTest(void) { return g_state; }
void ResetColorPageStateForTest(void) {
  g_state = {};
  // The saved edit texts lie outside g_state and have to be cleared separately, or one test's
  // typing would reach the next.
  std::memset(g_savedEditText, 0, sizeof g_savedEditText);
}

// Messages can arrive before WM_INITDIALOG has attached the sheet, so the cases that need it check
// for null. The result 0 leaves a message to the default dialog handling.
INT_PTR CALLBACK ImageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  SheetContext* s = Sheet(page);
  switch (msg) {
    case WM_INITDIALOG: {
      s = AttachPageSheet(page, lParam);
      if (!s) return FALSE;
      SetDlgItemTextsFromTable(page, kColorPageTexts, s->StringLib);
      // Creation sets only the texts and the kind of black finish radios. The values are filled in
      // on activation, so nothing that depends on the DEVMODE belongs here.
      ShowBlackFinishControls(page, s);
      return FALSE;
    }
    case WM_CHILDACTIVATE:
      if (!s) return 0;
      // FillCcmSettingList comes first because it can change ColorAdjustMode and sets listPresent,
      // both of which RefreshColorPage then shows. The disabling for users who may not edit comes
      // last, since the refresh enables controls as it shows them.
      FillCcmSettingList(page, s);
      RefreshColorPage(page, s, TRUE);
      if (!s->MayEdit)
        for (int id : kReadOnlyControls) Enable(page, id, false);
      return 0;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lParam);
      if (!s || !n) return 0;
      // Activation by the property sheet takes the same path as WM_CHILDACTIVATE, so the page is
      // filled in one place only.
      if (n->code == PSN_SETACTIVE) SendMessageW(page, WM_CHILDACTIVATE, 0, 0);
      if (n->code == PSN_HELP) WinHelpW(n->hwndFrom, GetHelpFilePath(), HELP_CONTEXT, HELP_COLOR_PAGE);
      if (n->code == PSN_RESET) s->SheetFlags &= static_cast<WORD>(~SHEET_CHANGED);
      if (n->code == PSN_APPLY) {
        // The changed flag is set before CommitSheetResult is called, so it is already in place
        // during the commit. PSN_RESET clears the same flag.
        s->SheetFlags |= SHEET_CHANGED;
        CommitSheetResult(s, 1);
      }
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowPageControlHelp(page, msg, wParam, lParam, kColorPageHelp, 60);
      return 0;
    case WM_NCPAINT:
      // Pending painting is finished first, and only then is the preview asked to realize its
      // palette.
      UpdateWindow(page);
      SendDlgItemMessageW(page, IDC_COLOR_PREVIEW, WM_QUERYNEWPALETTE, 0, 0);
      return 0;
    case WM_QUERYNEWPALETTE:
      return SendDlgItemMessageW(page, IDC_COLOR_PREVIEW, WM_QUERYNEWPALETTE, wParam, lParam);
    case WM_COMMAND:
      if (s) OnCommand(page, s, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_HSCROLL:
      if (s) OnSlider(page, s, wParam, reinterpret_cast<HWND>(lParam));
      return 0;
    default:
      return 0;
  }
}
