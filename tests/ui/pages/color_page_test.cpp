// The Colour page (template 301 of the sample dialog library, ImageDlgProc)
// on a sheet context of the sample machine: the colour modes and the
// controls each shows, every control's field in the working DEVMODE, the
// radios that only show the DEVMODE, the sliders and their number fields,
// stored values out of range, the colour-matching list from the
// CcmInfoFile, the exclusive colour density option, the defaults buttons,
// the black finish of MKK models, the monochrome model and the tint card
// tool.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/utf.h"
#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/process.h"
#include "platform/system/profile.h"
#include "platform/system/registry.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/propsheet.h"
#include "platform/window/window.h"
#include "settings/capability_file.h"
#include "settings/model_database.h"
#include "settings/resource_libraries.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/pages/color_page.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"

namespace {

using zdtest::Click;
using zdtest::g_steps;
using zdtest::kCl4100;
using zdtest::PlaySteps;

// A printer that can print black and white only. The monochrome test uses it to see how the page
// corrects a colour DEVMODE.
constexpr const char16_t* kMl3200 = u"VEK ML3200 QC";
// Bits of Caps.modelFeatures that tests switch on in the sheet's own copy. This one replaces the
// on and off black finish radios with the normal, deep and pure ones; kOfficeDocument makes the
// colour density box appear.
constexpr DWORD kMkk = 0x20000;
constexpr DWORD kOfficeDocument = 0x20000000;

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
// Reads the control's own WS_VISIBLE style instead of asking IsWindowVisible, which would also be
// false whenever the page or the frame around it is hidden.
bool Shown(HWND page, int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

// The sheet's frame counts the pages' PSM_CHANGED.
int g_changed = 0;
// The page is created as a child of this window, so its change reports arrive here. Tests read
// g_changed before an action and compare afterwards, because the count runs on through the whole
// test.
LRESULT CALLBACK FrameProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == PSM_CHANGED) ++g_changed;
  return DefWindowProcW(w, msg, wParam, lParam);
}
// A picture that keeps the last ColorAdjust it was sent.
ColorAdjust g_adjust;
// The message carries a pointer to the sender's structure, so the contents are copied while the
// send is still in progress. The test reads g_adjust after the sender has returned.
LRESULT CALLBACK AdjustProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == MBM_SETCOLORADJUST && lParam) g_adjust = *reinterpret_cast<const ColorAdjust*>(lParam);
  return DefWindowProcW(w, msg, wParam, lParam);
}

// Each test calls Use first, then edits the DEVMODE or Caps as it needs, then calls Page, which
// builds the controls from that state. The helpers that address page_ work only after Page has
// run. Everything hangs on one heap-allocated SheetContext, shared by the test and the page, so a
// write through dm_ or pd_ is seen at the page's next refresh.
class ColorPageTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so the failure has to be
    // asked for here before anything is built on it.
    if (HasFatalFailure()) return;
    Attach();
    // The page code keeps state outside the window, which GetColorPageStateForTest reads. Without
    // the reset, one test's lists and values would carry over into the next.
    ResetColorPageStateForTest();
    g_changed = 0;
    // Allocated zeroed, so fields that Use doesn't fill read as zero. It pairs with std::free in
    // TearDown.
    sheet_ = static_cast<SheetContext*>(std::calloc(1, sizeof(SheetContext)));
    ASSERT_TRUE(sheet_);
    ASSERT_EQ(RegisterCustomControls(nullptr), 1);
    frame_ = zdtest::OpenOwnerFrame(u"ZdTestColorSheet", FrameProc, 600, 600);
  }
  void TearDown() override {
    // The hook and the queued steps go before the windows do, so that no step can run against a
    // dialog or a context that is being torn down.
    PlatformSetIdleHook(nullptr, nullptr);
    zdtest::ClearSteps();
    // The page is a child of the frame, and destroying the frame first would destroy the page too
    // and leave page_ stale. The context is freed last because the page was given a pointer to it.
    // The null checks cover a SetUp that stopped early.
    if (page_) DestroyWindow(page_);
    if (frame_) DestroyWindow(frame_);
    if (sheet_) {
      FreeResourceLibrary(sheet_->StringLib);
      FreeResourceLibrary(sheet_->DialogLib);
      std::free(sheet_);
    }
    UiPrinterTest::TearDown();
  }
  // The sheet of the printer's default DEVMODE.
  void Use(const char16_t* printer) {
    // The sheet holds its own copy of the default DEVMODE. dm_ and pd_ point into that copy, so
    // they stay valid until TearDown frees the sheet, and a later Use would refill the same
    // storage.
    sheet_->WorkingDevMode = Default(printer);
    dm_ = &sheet_->WorkingDevMode.Public;
    pd_ = &sheet_->WorkingDevMode.Private;
    sheet_->DevMode = dm_;
    sheet_->PrivateDm = pd_;
    sheet_->MayEdit = 1;
    sheet_->PrinterHandle = Open(printer);
    const ModelCaps* caps = GetModelCaps(printer);
    ASSERT_NE(caps, nullptr);
    // Copied by value, so a test can set or clear feature bits without touching the entry that
    // GetModelCaps returned.
    sheet_->Caps = *caps;
    zdtest::OpenSheetLibraries(*sheet_);
  }
  // The page made from the library's template and brought forward.
  HWND Page() {
    // Builds the window on the first call; later calls only refresh it. To get a page built
    // afresh, after a change of Caps for instance, a test destroys the window and sets page_ to
    // null first, which also keeps TearDown from destroying it twice.
    if (!page_) {
      LPCDLGTEMPLATEW t = FindDialogTemplate(sheet_->DialogLib, 301, FindResourceLibrarySlot(sheet_->DialogLib));
      EXPECT_NE(t, nullptr);
      psp_.dwSize = sizeof psp_;
      // The page finds its sheet through this lParam, as it would inside a real property sheet,
      // where WM_INITDIALOG receives the PROPSHEETPAGE.
      psp_.lParam = reinterpret_cast<LPARAM>(sheet_);
      page_ = CreateDialogIndirectParamW(nullptr, t, frame_, ImageDlgProc, reinterpret_cast<LPARAM>(&psp_));
      EXPECT_NE(page_, nullptr);
    }
    // The page reloads its controls from the DEVMODE on this message. Tests send it again after
    // changing a field directly, since the page has no other way to learn of such a change.
    SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
    return page_;
  }
  // Stands in for the property sheet, which would tell the page of Apply or Cancel through
  // WM_NOTIFY with a PSHNOTIFY.
  LRESULT Notify(UINT code) {
    PSHNOTIFY n{};
    n.hdr.hwndFrom = frame_;
    n.hdr.code = code;
    return SendMessageW(page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  }
  // CB_SETCURSEL doesn't notify the parent, so the CBN_SELCHANGE that a user's choice would cause
  // is sent by hand. Without it the list would move but the DEVMODE would stay as it was.
  void Choose(int id, LRESULT at) {
    SendDlgItemMessageW(page_, id, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page_, id)));
  }
  std::u16string Item(int id, LRESULT at) {
    WCHAR text[256] = {};
    SendDlgItemMessageW(page_, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return text;
  }
  LRESULT Data(int id, LRESULT at) { return SendDlgItemMessageW(page_, id, CB_GETITEMDATA, static_cast<WPARAM>(at), 0); }
  LRESULT Count(int id) { return SendDlgItemMessageW(page_, id, CB_GETCOUNT, 0, 0); }
  LRESULT Position(int slider) { return SendDlgItemMessageW(page_, slider, TBM_GETPOS, 0, 0); }
  // Replaces the number field's text by typing, as the user does.
  void TypeNumber(int id, const char16_t* text) {
    // Selects the whole text, so that the first typed character replaces it instead of being added
    // to it.
    SendDlgItemMessageW(page_, id, EM_SETSEL, 0, -1);
    zdtest::Type(page_, id, text);
  }
  // The path depends on the open printer handle and the driver name in the DEVMODE, so Use must
  // have run. Tests edit this file to change the matching list that the page offers.
  std::u16string CcmFile() {
    WCHAR file[MAX_PATH] = {};
    GetCcmInfoFile(sheet_->PrinterHandle, pd_->DriverName, file, MAX_PATH);
    return file;
  }
  static std::u16string Recorded() {
    WCHAR buf[8192] = {};
    PlatformGetRecordedCalls(buf, 8192);
    return buf;
  }

  SheetContext* sheet_ = nullptr;
  DEVMODEW* dm_ = nullptr;
  PrivateDevMode* pd_ = nullptr;
  HWND frame_ = nullptr, page_ = nullptr;
  PROPSHEETPAGEW psp_{};
};

TEST_F(ColorPageTest, EachColourModeWritesItsFieldsAndShowsItsControls) {
  Use(kCl4100);
  Page();
  // The sample model's default: the automatic colour mode.
  EXPECT_TRUE(Checked(page_, IDC_COLOR_MODE_AUTOMATIC));
  EXPECT_EQ(std::u16string(zdtest::Text(page_, IDC_COLOR_MODE_AUTOMATIC)), u"Colour (Automatic)");
  // An autoFlag of -1 means that the click must leave AutoColorFlag alone, which is why the loop
  // saves the flag beforehand. The black-and-white radio is the one case of this: it turns ColorOn
  // off but doesn't touch the flag. The four booleans say which groups of controls the mode shows.
  struct Case {
    int radio;
    SHORT colorOn, kind, autoFlag;
    SHORT dmColor;
    bool mono, manual, halftone, pictures;
  };
  const Case cases[] = {
      {313, 0, 0, -1, DMCOLOR_MONOCHROME, true, false, false, true},
      {312, 1, 0, 0, DMCOLOR_COLOR, false, true, true, true},
      {314, 1, 1, 0, DMCOLOR_COLOR, false, false, false, false},
      {315, 1, 2, 0, DMCOLOR_COLOR, false, false, false, false},
      {311, 1, 3, 1, DMCOLOR_COLOR, false, false, false, false},
  };
  for (const Case& c : cases) {
    const SHORT autoBefore = pd_->AutoColorFlag;
    const int changed = g_changed;
    Click(page_, c.radio);
    EXPECT_EQ(pd_->ColorOn, c.colorOn) << c.radio;
    EXPECT_EQ(pd_->ColorModeKind, c.kind) << c.radio;
    EXPECT_EQ(pd_->AutoColorFlag, c.autoFlag < 0 ? autoBefore : c.autoFlag) << c.radio;
    EXPECT_EQ(dm_->dmColor, c.dmColor) << c.radio;
    // Exactly one report for each click. A handler that reported once for the radio and once more
    // for the controls it shows or hides would fail here.
    EXPECT_EQ(g_changed, changed + 1) << c.radio;
    for (int id : {IDC_MONO_BRIGHTNESS_SLIDER, IDC_MONO_CONTRAST_SLIDER, IDC_MONO_BRIGHTNESS_EDIT}) EXPECT_EQ(Shown(page_, id), c.mono) << c.radio << " " << id;
    EXPECT_EQ(Shown(page_, IDC_TINTCARD_BUTTON), !c.mono) << c.radio;
    for (int id : {IDC_COLOR_BRIGHTNESS_SLIDER, IDC_COLOR_CONTRAST_SLIDER, IDC_MATCH_OPTION_LIST, IDC_MATCH_STANDARD}) EXPECT_EQ(Shown(page_, id), c.manual) << c.radio << " " << id;
    // The black finish radios of the model stand in their frame in every mode.
    for (int id : {IDC_BLACK_FINISH_GROUP, IDC_BLACK_FINISH_ON, IDC_BLACK_FINISH_OFF}) EXPECT_TRUE(Shown(page_, id)) << c.radio << " " << id;
    for (int id : {IDC_HALFTONE_STANDARD, IDC_HALFTONE_SMOOTH, IDC_HALFTONE_FINE}) EXPECT_EQ(Shown(page_, id), c.halftone) << c.radio << " " << id;
    EXPECT_EQ(Shown(page_, IDC_BRIGHTNESS_LEFT_PICTURE), c.pictures) << c.radio;
    // The refresh shows the same.
    SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
    EXPECT_TRUE(Checked(page_, c.radio)) << c.radio;
    EXPECT_EQ(Shown(page_, IDC_MONO_BRIGHTNESS_SLIDER), c.mono) << c.radio;
    EXPECT_EQ(Shown(page_, IDC_COLOR_BRIGHTNESS_SLIDER), c.manual) << c.radio;
  }
  Click(page_, IDC_COLOR_MODE_MANUAL);
  EXPECT_EQ(pd_->ColorAdjustOn, 1);
  Click(page_, IDC_COLOR_MODE_AUTOMATIC);
  EXPECT_EQ(pd_->ColorAdjustOn, 0);
  // The radio of the current mode counts as a change as well.
  const int changed = g_changed;
  // Mode radios differ from the screen radios, where a click on the screen already in effect
  // reports nothing.
  Click(page_, IDC_COLOR_MODE_AUTOMATIC);
  EXPECT_EQ(g_changed, changed + 1);
  // An unknown mode is shown as the automatic one.
  pd_->ColorModeKind = 9;
  SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  EXPECT_TRUE(Checked(page_, IDC_COLOR_MODE_AUTOMATIC));
}

TEST_F(ColorPageTest, EachControlWritesItsFieldAndTheShowingRadiosChangeNothing) {
  Use(kCl4100);
  Click(Page(), 312);  // the manual colour mode shows every colour control
  // Each act goes through the control as a user would, and holds looks at the DEVMODE. Page ids
  // and list counts are read when act runs, so an act can rely on what the earlier ones brought
  // about.
  struct Case {
    const char* what;
    std::function<void()> act;
    std::function<bool()> holds;
  };
  // The order matters, because the cases build on each other. Dizaling keeps the dither pattern in
  // its low byte and the screen in its high byte: pattern 3 and then the coarse screen give
  // 0xFF03, and the second check also proves that the pattern survived. The option list is used
  // while vivid matching has it enabled, and the setting list after setting matching is chosen.
  // Sliders stand at the value plus 50, so -17 gives 33 and 42 gives 92.
  const std::vector<Case> cases = {
      {"halftone smooth", [&] { Click(page_, IDC_HALFTONE_SMOOTH); }, [&] { return pd_->Halftone == 1; }},
      {"halftone fine", [&] { Click(page_, IDC_HALFTONE_FINE); },
       [&] { return pd_->Halftone == 2 && pd_->MultiColorOn == 1; }},
      {"dither pattern 3", [&] { Click(page_, IDC_DITHER_PATTERN_3); }, [&] { return (pd_->Dizaling & 0xFF) == 3; }},
      {"coarse screen", [&] { Click(page_, IDC_SCREEN_COARSE); },
       [&] { return (pd_->Dizaling >> 8) == 0xFF && (pd_->Dizaling & 0xFF) == 3; }},
      {"smooth graphics", [&] { Click(page_, IDC_SMOOTH_GRAPHICS); }, [&] { return (pd_->ColorOptions & 2) != 0; }},
      {"overprint", [&] { Click(page_, IDC_COLOR_OVERPRINT); }, [&] { return (pd_->OverPrint & 1) == 1; }},
      {"colour table", [&] { Click(page_, IDC_COLOR_TABLE_OPTION); }, [&] { return pd_->ColorTableOption == 0; }},
      {"vivid matching", [&] { Click(page_, IDC_MATCH_VIVID); },
       [&] { return pd_->ColorAdjustMode == 1 && Enabled(page_, IDC_MATCH_OPTION_LIST); }},
      {"vivid option", [&] { Choose(346, 3); }, [&] { return pd_->ColorAdjustOption == 3; }},
      {"darker matching", [&] { Click(page_, IDC_MATCH_DARKER); },
       [&] { return pd_->ColorAdjustMode == 2 && !Enabled(page_, IDC_MATCH_OPTION_LIST); }},
      {"setting matching", [&] { Click(page_, IDC_MATCH_SETTING); },
       [&] { return pd_->ColorAdjustMode == 3 && Enabled(page_, IDC_CCM_SETTING_LIST); }},
      {"a gamma setting", [&] { Choose(347, Count(347) - 1); },
       [&] { return pd_->CcmSettingKind == 1 && pd_->CcmSettingId == 11; }},
      {"a colour setting", [&] { Choose(347, 1); },
       [&] { return pd_->CcmSettingKind == 0 && pd_->CcmSettingId == 1; }},
      {"colour brightness", [&] { TypeNumber(352, u"-17"); },
       [&] { return pd_->ColorBrightness == -17 && Position(353) == 33; }},
      {"colour contrast", [&] { TypeNumber(357, u"42"); },
       [&] { return pd_->ColorContrast == 42 && Position(358) == 92; }},
  };
  for (const Case& c : cases) {
    const int changed = g_changed;
    c.act();
    EXPECT_TRUE(c.holds()) << c.what;
    // Asks for more reports, not for exactly one, since typing a number is several keystrokes and
    // each may change the value.
    EXPECT_GT(g_changed, changed) << c.what;
  }
  // The radios that only show the DEVMODE's state change nothing in it.
  const DriverDevMode before = sheet_->WorkingDevMode;
  // These clicks can move the dots on the screen, but the whole DEVMODE is compared byte for byte
  // and must be the same afterwards.
  for (int id : {IDC_MATCH_PRINTER, IDC_MONO_DITHER_PATTERN_1, IDC_MONO_DITHER_PATTERN_3, IDC_MONO_SCREEN_PHOTO, IDC_MONO_SCREEN_FINE, IDC_MONO_SCREEN_COARSE, IDC_BLACK_FINISH_ON, IDC_BLACK_FINISH_OFF}) Click(page_, id);
  EXPECT_EQ(std::memcmp(&before, &sheet_->WorkingDevMode, sizeof before), 0);
  // The refresh puts the radios back to what is stored. The monochrome radios read the same
  // Dizaling as the colour ones, so the 0xFF03 left by the cases above checks pattern 3 and the
  // coarse screen there as well.
  SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  EXPECT_TRUE(Checked(page_, IDC_MATCH_SETTING));
  EXPECT_FALSE(Checked(page_, IDC_MATCH_PRINTER));
  EXPECT_TRUE(Checked(page_, IDC_MONO_DITHER_PATTERN_3));
  EXPECT_TRUE(Checked(page_, IDC_MONO_SCREEN_COARSE));
  // Apply keeps the change for the sheet, Cancel clears it.
  Notify(PSN_APPLY);
  EXPECT_NE(sheet_->SheetFlags & SHEET_CHANGED, 0);
  Notify(PSN_RESET);
  EXPECT_EQ(sheet_->SheetFlags & SHEET_CHANGED, 0);
}

// A high byte of zero in Dizaling leaves the screen to the resolution, and at 600 dpi that shows
// as the photo screen. Clicking photo must not turn the automatic choice into a fixed one, so the
// value stays 0x0001. Clicking fine does fix it: 0xFE goes into the high byte and pattern 1 stays
// in the low byte, giving 0xFE01.
TEST_F(ColorPageTest, ScreenChosenByResolutionCountsAsTheScreenItShows) {
  Use(kCl4100);
  pd_->Dizaling = 0x0001;  // chosen by resolution
  dm_->dmPrintQuality = 600;
  Page();
  EXPECT_TRUE(Checked(page_, IDC_SCREEN_PHOTO));
  EXPECT_TRUE(Checked(page_, IDC_MONO_SCREEN_PHOTO));
  const int changed = g_changed;
  Click(page_, IDC_SCREEN_PHOTO);  // the screen it already has
  EXPECT_EQ(pd_->Dizaling, 0x0001);
  EXPECT_EQ(g_changed, changed);
  Click(page_, IDC_SCREEN_FINE);
  EXPECT_EQ(pd_->Dizaling, 0xFE01);
  EXPECT_EQ(g_changed, changed + 1);
}

// Monochrome values are stored with 128 added and colour values as they are; both stand for -50 to
// 50. So 300 and 77 (which would be -51) fall outside 78 to 178, and 51 and -99 fall outside the
// colour range. The page writes the default back into the DEVMODE, not just into the controls: 128
// or 0, shown as "0" with the slider at 50.
TEST_F(ColorPageTest, StoredValuesOutOfRangeShowAsTheDefaults) {
  Use(kCl4100);
  pd_->ColorOn = 0;
  pd_->MonoBrightness = 300;
  pd_->MonoContrast = 77;
  pd_->ColorBrightness = 51;
  pd_->ColorContrast = -99;
  Page();
  EXPECT_EQ(pd_->MonoBrightness, 128);
  EXPECT_EQ(pd_->MonoContrast, 128);
  EXPECT_EQ(pd_->ColorBrightness, 0);
  EXPECT_EQ(pd_->ColorContrast, 0);
  for (int id : {IDC_MONO_BRIGHTNESS_EDIT, IDC_MONO_CONTRAST_EDIT, IDC_COLOR_BRIGHTNESS_EDIT, IDC_COLOR_CONTRAST_EDIT}) EXPECT_EQ(zdtest::Text(page_, id), u"0") << id;
  for (int id : {IDC_MONO_BRIGHTNESS_SLIDER, IDC_MONO_CONTRAST_SLIDER, IDC_COLOR_BRIGHTNESS_SLIDER, IDC_COLOR_CONTRAST_SLIDER}) EXPECT_EQ(Position(id), 50) << id;
  // The edges of the range stay as they are.
  pd_->MonoBrightness = 78;
  pd_->ColorContrast = 50;
  SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  EXPECT_EQ(zdtest::Text(page_, IDC_MONO_BRIGHTNESS_EDIT), u"-50");
  EXPECT_EQ(zdtest::Text(page_, IDC_COLOR_CONTRAST_EDIT), u"50");
  const ColorPageState state = GetColorPageStateForTest();
  // The page state holds the number shown, not the stored one: a stored 78 is -50 here.
  EXPECT_EQ(state.monoBrightness, -50);
  EXPECT_EQ(state.colorContrast, 50);
}

// One value takes three forms: typed 25 is stored as 128 + 25 = 153 and puts the slider at 25 + 50
// = 75. Typed -8 gives 120 and 42 in the same way.
TEST_F(ColorPageTest, TypedMonochromeValueMovesTheSliderAndTheSameValueIsNoChange) {
  Use(kCl4100);
  Click(Page(), 313);
  TypeNumber(2609, u"25");
  EXPECT_EQ(pd_->MonoBrightness, 153);
  EXPECT_EQ(Position(2610), 75);
  // A zero typed in front leaves the same value (the field keeps "25"): no
  // change.
  const int changed = g_changed;
  SendDlgItemMessageW(page_, IDC_MONO_BRIGHTNESS_EDIT, EM_SETSEL, 0, 0);
  zdtest::Type(page_, 2609, u"0");
  EXPECT_EQ(zdtest::Text(page_, IDC_MONO_BRIGHTNESS_EDIT), u"25");
  EXPECT_EQ(pd_->MonoBrightness, 153);
  EXPECT_EQ(g_changed, changed);
  TypeNumber(2613, u"-8");
  EXPECT_EQ(pd_->MonoContrast, 120);
  EXPECT_EQ(Position(2614), 42);
}

TEST_F(ColorPageTest, ScrollBarSliderStepsByOneAndByFiveAndStopsAtItsEnds) {
  Use(kCl4100);
  Click(Page(), 313);
  // The same slider as a scroll bar.
  RECT r{};
  // The trackbar is replaced by a scroll bar with the same control id, so the page meets it
  // wherever it looks up that slider.
  HWND old = GetDlgItem(page_, IDC_MONO_BRIGHTNESS_SLIDER);
  GetWindowRect(old, &r);
  DestroyWindow(old);
  HWND bar = CreateWindowExW(0, u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 100, 12, page_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(2610)), nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  // The new bar knows nothing of the value until the refresh sets it. The stored 128 is zero on
  // the scale, the middle of the bar.
  SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
  // Sends what a scroll bar sends to its parent: the code in the low word, the thumb position in
  // the high word and the bar itself in lParam.
  auto scroll = [&](WORD code, WORD pos = 0) {
    SendMessageW(page_, WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(bar));
  };
  struct Step {
    WORD code, pos;
    SHORT stored;
  };
  // Each step starts from the result of the one before. A line moves by 1 and a page by 5: 128,
  // 129, 134, 133, 128. A thumb at 3 stores 3 - 50 + 128 = 81. From 80 a page left would reach 75
  // but stops at 78, and the next line left stays there. A thumb at 100 stores 178, and a page
  // right can't pass it.
  const Step steps[] = {
      {SB_LINERIGHT, 0, 129}, {SB_PAGERIGHT, 0, 134}, {SB_LINELEFT, 0, 133}, {SB_PAGELEFT, 0, 128},
      {SB_THUMBTRACK, 3, 81}, {SB_LINELEFT, 0, 80},   {SB_PAGELEFT, 0, 78},  {SB_LINELEFT, 0, 78},
      {SB_THUMBTRACK, 100, 178}, {SB_PAGERIGHT, 0, 178},
  };
  for (const Step& s : steps) {
    scroll(s.code, s.pos);
    EXPECT_EQ(pd_->MonoBrightness, s.stored) << s.code << " " << s.pos;
    // A scroll bar doesn't move its own thumb, unlike a trackbar, so this also proves that the
    // page sets the position after each step.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), s.stored - 128 + 50) << s.code;
    EXPECT_EQ(zdtest::Text(page_, IDC_MONO_BRIGHTNESS_EDIT), platform::FromUtf8(std::to_string(s.stored - 128))) << s.code;
  }
  // A window that is no slider is ignored.
  const DriverDevMode before = sheet_->WorkingDevMode;
  SendMessageW(page_, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), reinterpret_cast<LPARAM>(GetDlgItem(page_, IDC_MONO_BRIGHTNESS_EDIT)));
  EXPECT_EQ(std::memcmp(&before, &sheet_->WorkingDevMode, sizeof before), 0);
  // The same refusal seen directly: the function returns 0 for a window that it doesn't know as a
  // slider.
  EXPECT_EQ(ApplySliderValue(page_, sheet_, GetDlgItem(page_, IDC_MONO_BRIGHTNESS_EDIT), 3, TRUE, TRUE), 0);
}

// SetPreviewColorAdjust is called straight with a bare window in place of the picture, so the
// first part needs no page. Only the sheet's DEVMODE decides the outcome.
TEST_F(ColorPageTest, PreviewFollowsTheModeAndTheDarkerMatchingShowsFiveDarker) {
  Use(kCl4100);
  WNDCLASSW wc{};
  wc.lpfnWndProc = AdjustProc;
  wc.lpszClassName = u"ZdTestAdjust";
  RegisterClassW(&wc);
  HWND picture = CreateWindowExW(0, u"ZdTestAdjust", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    SHORT colorOn, kind, match;
    INT brightness;
  };
  // Brightness 10 is sent in as 10 - 5 = 5 when all three conditions meet: colour on, the manual
  // mode and matching 2. Each of the other rows breaks one of them, by another matching, another
  // mode or black and white, and expects 10 unchanged. The contrast of -7 passes through in every
  // case.
  const Case cases[] = {{1, 0, 2, 5}, {1, 0, 1, 10}, {1, 3, 2, 10}, {0, 0, 2, 10}};
  for (const Case& c : cases) {
    pd_->ColorOn = c.colorOn;
    pd_->ColorModeKind = c.kind;
    pd_->ColorAdjustMode = c.match;
    SetPreviewColorAdjust(picture, sheet_, 10, -7);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(g_adjust.brightness[i], c.brightness) << c.colorOn << c.kind << c.match;
      EXPECT_EQ(g_adjust.contrast[i], -7);
    }
    EXPECT_EQ(g_adjust.saturation, 0);
  }
  DestroyWindow(picture);
  // The stored brightness stays what the slider says.
  pd_->ColorOn = 1;
  pd_->ColorModeKind = 0;
  pd_->ColorAdjustMode = 2;
  pd_->ColorBrightness = 10;
  // The five is taken off for the picture alone. If the page kept the darkened value, the field
  // would show 5 here, and each refresh could lower it again.
  Page();
  EXPECT_EQ(pd_->ColorBrightness, 10);
  EXPECT_EQ(zdtest::Text(page_, IDC_COLOR_BRIGHTNESS_EDIT), u"10");
}

TEST_F(ColorPageTest, ColourMatchingListEndsAtTheFirstMissingSettingAndMovesAnUnknownChoice) {
  Use(kCl4100);
  const std::u16string file = CcmFile();
  // The sample list: the slot whose SettingID is -1 ends the colour list.
  pd_->ColorModeKind = 0;  // the manual colour mode shows the list
  pd_->CcmSettingKind = 1;
  pd_->CcmSettingId = 10;
  pd_->ColorAdjustMode = 3;
  Page();
  // Colour settings come first and gamma settings after them in one list, so a position in the
  // list is not a setting id. The stored gamma setting 10 is the second gamma item, at 3 + 1 = 4.
  ASSERT_EQ(Count(347), 3 + 3);
  EXPECT_EQ(Item(347, 0), u"Automatic");
  EXPECT_EQ(Item(347, 3), u"Normal");
  EXPECT_EQ(Data(347, 3), 3);
  EXPECT_EQ(SendDlgItemMessageW(page_, IDC_CCM_SETTING_LIST, CB_GETCURSEL, 0, 0), 4);  // Lighter, id 10
  EXPECT_EQ(pd_->ColorAdjustMode, 3);
  EXPECT_EQ(GetColorPageStateForTest().colorCount, 3u);
  EXPECT_EQ(GetColorPageStateForTest().gammaCount, 3u);
  WCHAR update[8] = {};
  GetPrivateProfileStringW(u"Config", u"Update", u"", update, 8, file.c_str());
  EXPECT_EQ(std::u16string(update), u"0");
  // Five colour settings counted, the third missing: two colour settings,
  // the gamma settings after them.
  WritePrivateProfileStringW(u"Color", u"SettingID2", nullptr, file.c_str());
  // Writing a null value deletes the key, so the colour list now stops after two entries. The
  // chosen gamma setting hasn't changed, but its position slides from 4 to 3, and the page has to
  // find it again by kind and id.
  SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  ASSERT_EQ(Count(347), 2 + 3);
  for (LRESULT i = 0; i < 5; ++i) EXPECT_EQ(Data(347, i), i);
  EXPECT_EQ(SendDlgItemMessageW(page_, IDC_CCM_SETTING_LIST, CB_GETCURSEL, 0, 0), 3);
  // Only gamma settings, a DEVMODE naming a colour setting: the first gamma
  // setting with the standard matching.
  WritePrivateProfileStringW(u"Color", nullptr, nullptr, file.c_str());
  pd_->CcmSettingKind = 0;
  pd_->CcmSettingId = 7;
  // A null key name deletes the whole section. With no colour settings left, kind 0 and id 7 match
  // nothing, so the page rewrites both fields and takes the matching back from 3 to 0.
  SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  EXPECT_EQ(pd_->CcmSettingKind, 1);
  EXPECT_EQ(pd_->CcmSettingId, 0);
  EXPECT_EQ(pd_->ColorAdjustMode, 0);
  EXPECT_TRUE(Checked(page_, IDC_MATCH_STANDARD));
  // No settings at all: the setting choice is gone and falls back.
  WritePrivateProfileStringW(u"Gamma", nullptr, nullptr, file.c_str());
  // Set again because the step before already put it back to 0. Otherwise the check below would
  // pass without the page doing anything.
  pd_->ColorAdjustMode = 3;
  SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  EXPECT_EQ(pd_->ColorAdjustMode, 0);
  EXPECT_FALSE(Shown(page_, IDC_MATCH_SETTING));
  EXPECT_FALSE(Shown(page_, IDC_CCM_SETTING_LIST));
  EXPECT_TRUE(Checked(page_, IDC_MATCH_STANDARD));
  EXPECT_EQ(GetColorPageStateForTest().listPresent, 0);
}

TEST_F(ColorPageTest, MonochromeModelOffersBlackAndWhiteOnly) {
  Use(kMl3200);
  // A colour DEVMODE shows as what the model prints: black and white.
  pd_->ColorOn = 1;
  dm_->dmColor = DMCOLOR_COLOR;
  // Showing the page is enough to correct the DEVMODE: both ColorOn and dmColor are rewritten
  // without a click.
  Page();
  EXPECT_TRUE(Checked(page_, IDC_COLOR_MODE_MONOCHROME));
  EXPECT_EQ(dm_->dmColor, DMCOLOR_MONOCHROME);
  EXPECT_EQ(pd_->ColorOn, 0);
  for (int id : {IDC_COLOR_MODE_AUTOMATIC, IDC_COLOR_MODE_MANUAL, IDC_COLOR_MODE_PHOTO, IDC_COLOR_MODE_PRESENTATION}) EXPECT_FALSE(Enabled(page_, id)) << id;
  EXPECT_TRUE(Enabled(page_, IDC_COLOR_MODE_MONOCHROME));
  EXPECT_TRUE(Shown(page_, IDC_MONO_BRIGHTNESS_SLIDER));
  EXPECT_FALSE(Shown(page_, IDC_TINTCARD_BUTTON));
  // The model has no CcmInfoFile: no setting choice.
  EXPECT_FALSE(Shown(page_, IDC_MATCH_SETTING));
  EXPECT_FALSE(Shown(page_, IDC_CCM_SETTING_LIST));
}

TEST_F(ColorPageTest, BlackFinishOfMkkModelsAndOfTheOthers) {
  Use(kCl4100);
  Page();
  EXPECT_TRUE(Shown(page_, IDC_BLACK_FINISH_ON));
  EXPECT_FALSE(Shown(page_, IDC_BLACK_FINISH_NORMAL));
  DestroyWindow(page_);
  page_ = nullptr;
  sheet_->Caps.modelFeatures |= kMkk;
  // The low four bits of RenderFlags hold the finish as 1 for normal, 2 for deep and 4 for pure,
  // and the mask keeps the other bits. BlackFinishMode counts differently, so pure is 4 in the
  // flags but 3 there.
  pd_->RenderFlags = static_cast<WORD>((pd_->RenderFlags & ~0xF) | 2);
  Click(Page(), 312);
  EXPECT_TRUE(Checked(page_, IDC_BLACK_FINISH_DEEP));
  for (int id : {IDC_BLACK_FINISH_NORMAL, IDC_BLACK_FINISH_DEEP, IDC_BLACK_FINISH_PURE}) EXPECT_TRUE(Shown(page_, id)) << id;
  EXPECT_FALSE(Shown(page_, IDC_BLACK_FINISH_ON));
  Click(page_, IDC_BLACK_FINISH_PURE);
  EXPECT_EQ(pd_->RenderFlags & 0xF, 4);
  EXPECT_EQ(pd_->BlackFinishMode, 3);
  EXPECT_EQ(pd_->ColorBlackMode, 0);
  Click(page_, IDC_BLACK_FINISH_NORMAL);
  EXPECT_EQ(pd_->RenderFlags & 0xF, 1);
  EXPECT_EQ(pd_->BlackFinishMode, 1);
}

TEST_F(ColorPageTest, ColourDensityConflictsWithSuperColourUntilTheUserAccepts) {
  Use(kCl4100);
  sheet_->Caps.modelFeatures |= kOfficeDocument;
  pd_->SuperColor = 1;
  pd_->ColorDensity = 0;
  Click(Page(), 311);
  EXPECT_TRUE(Shown(page_, IDC_COLOR_DENSITY_OPTION));
  EXPECT_TRUE(Enabled(page_, IDC_COLOR_DENSITY_OPTION));
  // Cancelled: the option keeps its old value.
  g_steps = {[](HWND d) { Click(d, IDCANCEL); }};
  // The click opens a modal dialog and returns only when that has closed, so the step that answers
  // it has to be queued beforehand.
  Click(page_, IDC_COLOR_DENSITY_OPTION);
  // Proves that the dialog did open. Without this, an option that simply ignored the click would
  // pass the checks below.
  EXPECT_EQ(zdtest::g_step, 1u);
  EXPECT_EQ(pd_->ColorDensity, 0);
  EXPECT_FALSE(Checked(page_, IDC_COLOR_DENSITY_OPTION));
  // Accepted: the density is on and the conflict's resolution is stored.
  zdtest::ClearSteps();
  g_steps = {[](HWND d) { Click(d, IDOK); }};
  Click(page_, IDC_COLOR_DENSITY_OPTION);
  EXPECT_EQ(pd_->ColorDensity, 1);
  EXPECT_TRUE(Checked(page_, IDC_COLOR_DENSITY_OPTION));
  // Accepting settles the conflict by switching off the other side, so both settings are never on
  // together.
  EXPECT_EQ(pd_->SuperColor, 0);
  // On other models the box is not there.
  DestroyWindow(page_);
  page_ = nullptr;
  sheet_->Caps.modelFeatures &= ~kOfficeDocument;
  Page();
  EXPECT_FALSE(Shown(page_, IDC_COLOR_DENSITY_OPTION));
}

TEST_F(ColorPageTest, DefaultsButtonsRestoreTheColourSettings) {
  Use(kCl4100);
  // Taken before the page exists, so the defaults are compared with the printer's own DEVMODE and
  // not with fixed numbers.
  const DriverDevMode start = sheet_->WorkingDevMode;
  Page();
  Click(page_, IDC_COLOR_MODE_MONOCHROME);
  Click(page_, IDC_DITHER_PATTERN_3);
  TypeNumber(2609, u"30");
  // Makes sure that there is something to restore, since the checks after the defaults button
  // would otherwise prove nothing.
  ASSERT_EQ(pd_->ColorOn, 0);
  Click(page_, IDC_DEFAULTS);
  EXPECT_EQ(pd_->ColorOn, 1);
  EXPECT_EQ(dm_->dmColor, DMCOLOR_COLOR);
  EXPECT_EQ(pd_->ColorModeKind, start.Private.ColorModeKind);
  EXPECT_EQ(pd_->Dizaling, start.Private.Dizaling);
  EXPECT_EQ(pd_->MonoBrightness, start.Private.MonoBrightness);
  EXPECT_TRUE(Checked(page_, IDC_COLOR_MODE_AUTOMATIC));
  EXPECT_FALSE(Shown(page_, IDC_MONO_BRIGHTNESS_SLIDER));
  // All defaults as well.
  Click(page_, IDC_COLOR_MODE_PRESENTATION);
  Click(page_, IDC_ALL_DEFAULTS);
  EXPECT_EQ(pd_->ColorModeKind, start.Private.ColorModeKind);
  EXPECT_TRUE(Checked(page_, IDC_COLOR_MODE_AUTOMATIC));
}

TEST_F(ColorPageTest, ReadOnlySheetDisablesTheControls) {
  Use(kCl4100);
  // Has to stand between Use, which allows editing, and Page, which reads the flag while setting
  // up the controls.
  sheet_->MayEdit = 0;
  Page();
  for (int id : {IDC_COLOR_MODE_AUTOMATIC, IDC_COLOR_MODE_MONOCHROME, IDC_DITHER_PATTERN_1, IDC_SCREEN_FINE, IDC_SMOOTH_GRAPHICS, IDC_DEFAULTS, IDC_ALL_DEFAULTS, IDC_TINTCARD_BUTTON}) EXPECT_FALSE(Enabled(page_, id)) << id;
}

TEST_F(ColorPageTest, TintCardToolWithoutItsKeyWarnsAndWithItStartsTheInstalledProgram) {
  Use(kCl4100);
  Page();
  Click(page_, IDC_TINTCARD_BUTTON);
  const std::u16string shown = Recorded();
  EXPECT_NE(shown.find(u"MessageBoxW"), std::u16string::npos) << platform::ToUtf8(shown);
  EXPECT_NE(shown.find(u"tint card tool is not installed"), std::u16string::npos) << platform::ToUtf8(shown);
  EXPECT_NE(shown.find(u"|0x30"), std::u16string::npos) << platform::ToUtf8(shown);
  WCHAR key[260];
  // Asks the page's own code for the registry path, so that the key created below is the one that
  // the button looks up.
  ReadTintcardRegPath(sheet_, key, 260);
  EXPECT_EQ(std::u16string(key), u"Software\\Morvane\\VEK Color Tintcard Utility\\");
  // The tool installed in a folder whose name has blanks: the page names
  // the program alone, which gets no arguments.
  const std::u16string folder = u"C:\\Program Files\\VEK Tint Card";
  std::string linux;
  DWORD error = 0;
  ASSERT_TRUE(platform::MapPath(folder, linux, error));
  // The program has to be on disk before the click, at the host path that the Windows folder maps
  // to. It is found beside the running test binary, so the current directory doesn't matter.
  std::filesystem::create_directories(linux);
  std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zdtintcard",
                             linux + "/tintcard.exe");
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // Stored without its terminator.
  RegSetValueExW(k, u"Install", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>(folder.size() * 2));
  RegCloseKey(k);
  // Both records still hold the first click. Left in place, its message box would fail the next
  // check.
  platform::ClearRecordedLaunches();
  PlatformClearRecordedCalls();
  Click(page_, IDC_TINTCARD_BUTTON);
  EXPECT_EQ(Recorded().find(u"MessageBoxW"), std::u16string::npos);
  const auto launches = platform::RecordedLaunches();
  // Fatal, because the lines below index the first launch.
  ASSERT_EQ(launches.size(), 1u);
  // The registry value names just the folder, without a trailing separator, so the page must add
  // the backslash and the file name itself.
  EXPECT_EQ(launches[0].application, folder + u"\\tintcard.exe");
  EXPECT_EQ(launches[0].commandLine, u"");
  EXPECT_EQ(launches[0].error, 0u);
  // The tool notes its start beside itself and ends.
  std::string log;
  // The tool runs as a separate process, so its log is polled. The loop waits for the line end and
  // not merely for the file, which could be read half written. After 20 seconds it gives up, and
  // the comparison shows whatever was there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (log.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(linux + "/tintcard.log", std::ios::binary);
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (log.find('\n') == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(log, "started with 0 argument(s)\n");
}

}  // namespace
