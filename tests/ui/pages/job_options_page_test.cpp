// The Job Options page (template 200 of the sample dialog library) on a
// sheet context of the sample machine: the quality radios of 2-, 3- and
// 4-level models, the job type with its automatic job details dialog and
// its refusal, the hard disk and two-sided conditions, the scale box, the
// spin arithmetic, the punch edge and the validation of copies and scale
// when the page is left.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/propsheet.h"
#include "platform/window/window.h"
#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "settings/resource_libraries.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/controls/custom_controls.h"
#include "ui/pages/job_details.h"
#include "ui/pages/job_options_page.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"

namespace {

using zdtest::kCl4100;
using zdtest::g_steps;
using zdtest::g_step;
using zdtest::PlaySteps;
using zdtest::Click;

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
bool Shown(HWND page, int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

class JobOptionsPageTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    Attach();
    ResetJobOptionsStateForTest();
    sheet_ = static_cast<SheetContext*>(std::calloc(1, sizeof(SheetContext)));
    sheet_->WorkingDevMode = Default(kCl4100);
    dm_ = &sheet_->WorkingDevMode.Public;
    pd_ = &sheet_->WorkingDevMode.Private;
    sheet_->DevMode = dm_;
    sheet_->PrivateDm = pd_;
    sheet_->MayEdit = 1;
    sheet_->PrinterHandle = Open(kCl4100);
    const ModelCaps* caps = GetModelCaps(kCl4100);
    ASSERT_NE(caps, nullptr);
    sheet_->Caps = *caps;
    zdtest::OpenSheetLibraries(*sheet_);
    if (HasFatalFailure()) return;
    ASSERT_EQ(RegisterCustomControls(nullptr), 1);  // the conflict dialog's picture
    frame_ = zdtest::OpenOwnerFrame(u"ZdTestJobOptionsSheet", DefWindowProcW, 600, 600);
  }
  void TearDown() override {
    PlatformSetIdleHook(nullptr, nullptr);
    zdtest::ClearSteps();
    if (page_) DestroyWindow(page_);
    if (frame_) DestroyWindow(frame_);
    if (sheet_) {
      FreeResourceLibrary(sheet_->StringLib);
      FreeResourceLibrary(sheet_->DialogLib);
      std::free(sheet_);
    }
    UiPrinterTest::TearDown();
  }
  // The page made from the library's template and brought forward.
  HWND Page() {
    if (!page_) {
      LPCDLGTEMPLATEW t = FindDialogTemplate(sheet_->DialogLib, 200, FindResourceLibrarySlot(sheet_->DialogLib));
      EXPECT_NE(t, nullptr);
      psp_.dwSize = sizeof psp_;
      psp_.lParam = reinterpret_cast<LPARAM>(sheet_);
      page_ = CreateDialogIndirectParamW(nullptr, t, frame_, JobOptionDlgProc, reinterpret_cast<LPARAM>(&psp_));
      EXPECT_NE(page_, nullptr);
    }
    SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
    return page_;
  }
  LRESULT Notify(UINT code) {
    PSHNOTIFY n{};
    n.hdr.hwndFrom = frame_;
    n.hdr.code = code;
    return SendMessageW(page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  }
  // The model's quality codes (-4 .. -1), each on the row the sample models
  // give it (-4 fine 600 dpi, -3 normal, -2 draft, -1 fast 300 dpi).
  void Quality(const std::vector<int16_t>& codes) {
    for (int16_t& q : sheet_->Caps.qualityList) q = -1;
    for (int16_t code : codes) sheet_->Caps.qualityList[code + 4] = static_cast<int16_t>(-1 - code);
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

TEST_F(JobOptionsPageTest, TheQualityRadiosFollowTheModelsLevels) {
  struct Case {
    const char* what;
    std::vector<int16_t> levels;
    SHORT printQuality, uiQuality;
    int radio;
    std::vector<int> shown, hidden;
  };
  const std::vector<Case> cases = {
      {"2 levels, a resolution", {-3, -2}, 600, 0, IDC_JOB_QUALITY_OF2_1, {IDC_JOB_QUALITY_OF2_1, IDC_JOB_QUALITY_OF2_2}, {IDC_JOB_QUALITY_OF3_1, IDC_JOB_QUALITY_OF4_1}},
      {"2 levels, the chosen level wins", {-3, -2}, 600, -2, IDC_JOB_QUALITY_OF2_2, {IDC_JOB_QUALITY_OF2_1, IDC_JOB_QUALITY_OF2_2}, {IDC_JOB_QUALITY_OF3_1, IDC_JOB_QUALITY_OF4_1}},
      {"3 levels, 300 dpi is draft", {-4, -3, -2}, 300, -4, IDC_JOB_QUALITY_OF3_3, {IDC_JOB_QUALITY_OF3_1, IDC_JOB_QUALITY_OF3_2, IDC_JOB_QUALITY_OF3_3}, {IDC_JOB_QUALITY_OF4_1, IDC_JOB_QUALITY_OF2_1}},
      {"3 levels with the fast one, 300 dpi is fast", {-3, -2, -1}, 300, 0, IDC_JOB_QUALITY_OF3_3, {IDC_JOB_QUALITY_OF3_1, IDC_JOB_QUALITY_OF3_2, IDC_JOB_QUALITY_OF3_3}, {IDC_JOB_QUALITY_OF4_1, IDC_JOB_QUALITY_OF2_1}},
      {"3 levels with the fast one, a level it lacks", {-3, -2, -1}, -4, 0, IDC_JOB_QUALITY_OF3_2, {IDC_JOB_QUALITY_OF3_1, IDC_JOB_QUALITY_OF3_2, IDC_JOB_QUALITY_OF3_3}, {IDC_JOB_QUALITY_OF4_1, IDC_JOB_QUALITY_OF2_1}},
      {"4 levels, a code", {-4, -3, -2, -1}, -1, 0, IDC_JOB_QUALITY_OF4_4, {IDC_JOB_QUALITY_OF4_1, IDC_JOB_QUALITY_OF4_2, IDC_JOB_QUALITY_OF4_3, IDC_JOB_QUALITY_OF4_4}, {IDC_JOB_QUALITY_OF3_1, IDC_JOB_QUALITY_OF2_1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Quality(c.levels);
    dm_->dmPrintQuality = c.printQuality;
    pd_->UiQuality = c.uiQuality;
    HWND page = Page();
    EXPECT_TRUE(Checked(page, c.radio));
    for (int id : c.shown) EXPECT_TRUE(Shown(page, id)) << id;
    for (int id : c.hidden) EXPECT_FALSE(Shown(page, id)) << id;
  }
  // Choosing a level on a model whose default quality is a code stores the
  // code and the chosen level.
  Quality({-4, -3, -2, -1});
  Page();
  Click(page_, IDC_JOB_QUALITY_OF4_1);
  EXPECT_EQ(pd_->UiQuality, -4);
  EXPECT_EQ(dm_->dmPrintQuality, GetDefaultQuality(&sheet_->Caps) < 0 ? -4 : GetQualityResolution(&sheet_->Caps, -4));
  // A model without the fine level: its three radios are its normal,
  // draft and fast levels, named so.
  Quality({-3, -2, -1});
  Page();
  const struct {
    int radio;
    SHORT level;
    const char16_t* name;
  } levels[] = {{212, -3, u"Normal"}, {213, -2, u"Draft"}, {214, -1, u"Fast"}};
  for (const auto& l : levels) {
    Click(page_, l.radio);
    EXPECT_EQ(pd_->UiQuality, l.level) << l.radio;
    WCHAR text[32] = {};
    GetDlgItemTextW(page_, l.radio, text, 32);
    EXPECT_EQ(std::u16string(text), l.name) << l.radio;
  }
}

// The quality and orientation pictures follow the choices; the logo is
// shown.
TEST_F(JobOptionsPageTest, QualityAndOrientationPicturesFollowTheChoices) {
  Quality({-4, -3, -2, -1});
  HWND page = Page();
  ShowWindow(frame_, SW_SHOW);
  ShowWindow(page, SW_SHOW);
  EXPECT_TRUE(zdtest::DrawsAPicture(zdtest::ControlPixels(GetDlgItem(page, IDC_LOGO))));
  std::vector<std::vector<COLORREF>> seen;
  for (int radio : {IDC_JOB_QUALITY_OF4_1, IDC_JOB_QUALITY_OF4_2, IDC_JOB_QUALITY_OF4_3, IDC_JOB_QUALITY_OF4_4}) {
    Click(page, radio);
    seen.push_back(zdtest::ControlPixels(GetDlgItem(page, IDC_JOB_QUALITY_PICTURE)));
    EXPECT_TRUE(zdtest::DrawsAPicture(seen.back())) << radio;
    for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_NE(seen[i], seen.back()) << radio;
  }
  seen.clear();
  for (int box : {0, IDC_JOB_PORTRAIT_DIRECTION, IDC_JOB_LANDSCAPE, IDC_JOB_LANDSCAPE_DIRECTION}) {  // portrait, upside down, landscape, turned left
    if (box) Click(page, box);
    seen.push_back(zdtest::ControlPixels(GetDlgItem(page, IDC_JOB_ORIENTATION_PICTURE)));
    EXPECT_TRUE(zdtest::DrawsAPicture(seen.back())) << box;
    for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_NE(seen[i], seen.back()) << box;
  }
}

// Every toner saving level can be chosen on the page, the strongest too.
TEST_F(JobOptionsPageTest, EachTonerSavingLevelCanBeChosen) {
  pd_->TonerSave = 0;
  HWND page = Page();
  EXPECT_TRUE(Checked(page, IDC_JOB_TONER_SAVING_OFF));
  for (int id : {IDC_JOB_TONER_SAVING_MAXIMUM, IDC_JOB_TONER_SAVING_ON, IDC_JOB_TONER_SAVING_OFF}) {
    ASSERT_TRUE(Shown(page, id)) << id;
    Click(page, id);
    EXPECT_EQ(pd_->TonerSave, id - IDC_JOB_TONER_SAVING_OFF);
    EXPECT_TRUE(Checked(page, id));
  }
}

TEST_F(JobOptionsPageTest, JobTypeNeedsTheHardDiskAndTwoSidedFixesTheCopies) {
  // The driver's own two-sided printing (no duplex unit) takes one copy.
  pd_->DeviceOption &= ~(0x2 | DEVICE_OPTION_DUPLEX);
  pd_->JobType = 2;
  pd_->DuplexActive = 1;
  dm_->dmCopies = 7;
  HWND page = Page();
  EXPECT_EQ(pd_->JobType, 0);
  EXPECT_TRUE(Checked(page, IDC_JOB_TYPE_NORMAL));
  EXPECT_FALSE(Enabled(page, IDC_JOB_TYPE_SECURE));
  EXPECT_FALSE(Enabled(page, IDC_JOB_DETAILS_BUTTON));
  EXPECT_EQ(dm_->dmCopies, 1);
  EXPECT_EQ(GetDlgItemInt(page, IDC_JOB_COPIES_EDIT, nullptr, FALSE), 1u);
  EXPECT_FALSE(Enabled(page, IDC_JOB_COPIES_EDIT));
  EXPECT_FALSE(Enabled(page, IDC_JOB_COLLATE));

  // With the disk: a proof job hides the collate box, a secure one shows it.
  pd_->DeviceOption |= 0x2;
  pd_->DuplexActive = 0;
  pd_->JobTypeOption = 0;
  pd_->JobType = 1;
  Page();
  EXPECT_TRUE(Checked(page, IDC_JOB_TYPE_PROOF));
  EXPECT_TRUE(Enabled(page, IDC_JOB_DETAILS_BUTTON));
  EXPECT_FALSE(Shown(page, IDC_JOB_COLLATE));
  pd_->JobType = 2;
  pd_->JobTypeOption = JOBF_PERMANENT;
  Page();
  EXPECT_TRUE(Checked(page, IDC_JOB_TYPE_SECURE_KEPT));
  EXPECT_TRUE(Shown(page, IDC_JOB_COLLATE));

  // Two-sided printing on the duplex unit keeps its copies: the printer
  // prints them.
  pd_->JobType = 0;
  pd_->DuplexActive = 1;
  pd_->DeviceOption |= DEVICE_OPTION_DUPLEX;
  dm_->dmCopies = 7;
  Page();
  EXPECT_EQ(dm_->dmCopies, 7);
  EXPECT_EQ(GetDlgItemInt(page_, IDC_JOB_COPIES_EDIT, nullptr, FALSE), 7u);
  EXPECT_TRUE(Enabled(page_, IDC_JOB_COPIES_EDIT));
}

TEST_F(JobOptionsPageTest, ASecureJobAsksForItsDetailsUntilTheUserRefuses) {
  pd_->DeviceOption |= 0x2;
  pd_->JobType = 0;
  pd_->JobTypeOption = JOBF_PIN_UNSET;
  HWND page = Page();
  // Cancel: the old type and flags come back and Normal is checked.
  g_steps = {[](HWND d) { Click(d, IDCANCEL); }};
  Click(page, IDC_JOB_TYPE_SECURE);
  EXPECT_EQ(g_step, 1u) << "the job details dialog came up";
  EXPECT_EQ(pd_->JobType, 0);
  EXPECT_EQ(pd_->JobTypeOption, JOBF_PIN_UNSET);
  EXPECT_TRUE(Checked(page, IDC_JOB_TYPE_NORMAL));
  EXPECT_TRUE(JobDetailsRefusedForTest());
  // A second click sets the type without asking, and Normal stays checked.
  g_step = 0;
  Click(page, IDC_JOB_TYPE_SECURE);
  EXPECT_EQ(g_step, 0u);
  EXPECT_EQ(pd_->JobType, 2);
  EXPECT_TRUE(Checked(page, IDC_JOB_TYPE_NORMAL));
  // Normal clears the refusal; the next secure click asks again.
  Click(page, IDC_JOB_TYPE_NORMAL);
  EXPECT_FALSE(JobDetailsRefusedForTest());
  EXPECT_EQ(pd_->JobType, 0);
  g_steps = {[](HWND d) { SetDlgItemTextW(d, IDC_JOB_DETAILS_NAME, u"Payroll"); },
             [](HWND d) { SetDlgItemTextW(d, IDC_JOB_DETAILS_PIN, u"0042"); }, [](HWND d) { Click(d, IDOK); }};
  g_step = 0;
  Click(page, IDC_JOB_TYPE_SECURE_KEPT);
  EXPECT_EQ(g_step, 3u);
  EXPECT_EQ(pd_->JobType, 2);
  EXPECT_EQ(pd_->JobPin, 42);
  EXPECT_EQ(pd_->JobTypeOption, JOBF_PERMANENT) << "a PIN is chosen; the job is kept";
  EXPECT_TRUE(Enabled(page, IDC_JOB_DETAILS_BUTTON));
}

TEST_F(JobOptionsPageTest, LeavingThePageChecksCopiesThenScale) {
  HWND page = Page();
  SetDlgItemTextW(page, IDC_JOB_COPIES_EDIT, u"0");
  SetDlgItemTextW(page, IDC_JOB_SCALE_EDIT, u"401");
  EXPECT_TRUE(Notify(PSN_KILLACTIVE));
  EXPECT_EQ(GetWindowLongPtrW(page, DWLP_MSGRESULT), 1);
  std::u16string calls = Recorded();
  EXPECT_NE(calls.find(u"Copies must be a number from\n 1 -- 999"), std::u16string::npos) << platform::ToUtf8(calls);
  EXPECT_EQ(calls.find(u"25 -- 400"), std::u16string::npos) << "the scale is not looked at";
  PlatformClearRecordedCalls();
  SetDlgItemTextW(page, IDC_JOB_COPIES_EDIT, u"5");
  EXPECT_TRUE(Notify(PSN_KILLACTIVE));
  EXPECT_EQ(dm_->dmCopies, 5);
  EXPECT_NE(Recorded().find(u"Scale must be a number from\n 25 -- 400"), std::u16string::npos);
  SetDlgItemTextW(page, IDC_JOB_SCALE_EDIT, u"250");
  EXPECT_FALSE(Notify(PSN_KILLACTIVE));
  EXPECT_EQ(dm_->dmScale, 250);
  // Without the format string the warning has its own.
  PlatformClearRecordedCalls();
  HMODULE strings = sheet_->StringLib;
  sheet_->StringLib = nullptr;
  ShowNumberRangeError(page, sheet_, IDS_FIELD_COPIES, 1, 999, IDS_UNIT_COPIES);
  sheet_->StringLib = strings;
  EXPECT_NE(Recorded().find(u"Number Error\n 1 -- 999"), std::u16string::npos) << platform::ToUtf8(Recorded());
}

TEST_F(JobOptionsPageTest, ScaleBoxSpinsAndPunchEdge) {
  dm_->dmFields |= DM_SCALE;
  dm_->dmScale = 150;
  HWND page = Page();
  EXPECT_TRUE(Enabled(page, IDC_JOB_SCALE_EDIT));
  Click(page, IDC_JOB_SCALE_ACTUAL_SIZE);
  EXPECT_FALSE(dm_->dmFields & DM_SCALE);
  EXPECT_EQ(dm_->dmScale, 100);
  EXPECT_FALSE(Enabled(page, IDC_JOB_SCALE_EDIT));
  EXPECT_TRUE(Checked(page, IDC_JOB_SCALE_ACTUAL_SIZE));
  Click(page, IDC_JOB_SCALE_ACTUAL_SIZE);
  EXPECT_TRUE(Enabled(page, IDC_JOB_SCALE_EDIT));
  EXPECT_EQ(GetDlgItemInt(page, IDC_JOB_SCALE_EDIT, nullptr, FALSE), 100u);

  // The spins wrap at their limits.
  HWND copiesSpin = GetDlgItem(page, IDC_JOB_COPIES_SPIN);
  SetDlgItemInt(page, IDC_JOB_COPIES_EDIT, 999, FALSE);
  SendMessageW(page, WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(copiesSpin));
  EXPECT_EQ(GetDlgItemInt(page, IDC_JOB_COPIES_EDIT, nullptr, FALSE), 1u);
  SendMessageW(page, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(copiesSpin));
  EXPECT_EQ(GetDlgItemInt(page, IDC_JOB_COPIES_EDIT, nullptr, FALSE), 999u);
  SendMessageW(page, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_JOB_SCALE_SPIN)));
  EXPECT_EQ(GetDlgItemInt(page, IDC_JOB_SCALE_EDIT, nullptr, FALSE), 101u);

  // A punch on the first edge moves a margin-on binding to the first edge
  // and a short-edge two-sided job to the long edge.
  pd_->DeviceOption |= 0x1;
  sheet_->Caps.modelFeatures |= 0x8;      // an A3 model
  sheet_->Caps.finisherType |= 0x8000;    // with its finisher
  pd_->BandArea = pd_->BandAreaNup = 19;
  dm_->dmDuplex = 3;
  Page();
  const LRESULT n = SendDlgItemMessageW(page, IDC_JOB_FINISHING_LIST, CB_GETCOUNT, 0, 0);
  ASSERT_EQ(n, 5);
  SendDlgItemMessageW(page, IDC_JOB_FINISHING_LIST, CB_SETCURSEL, 3, 0);  // punch
  // The conflict check asks about the combination first; its OK accepts.
  g_steps = {[](HWND d) { Click(d, IDOK); }};
  g_step = 0;
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(245, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_JOB_FINISHING_LIST)));
  EXPECT_EQ(g_step, 1u) << "the conflict dialog came up";
  ASSERT_EQ(pd_->FinishingFlags, 0x10000u);
  EXPECT_EQ(pd_->BandArea, 17);
  EXPECT_EQ(pd_->BandAreaNup, 17);
  EXPECT_EQ(dm_->dmDuplex, 2);
}

}  // namespace
