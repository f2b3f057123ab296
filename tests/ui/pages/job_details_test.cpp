// The job details dialog on a sheet context of the sample machine: the PIN
// shown only once one is chosen, the refusals of OK, the keystrokes the name
// and PIN fields refuse, Cancel, the check boxes, and DEVMODEs whose name or
// PIN do not fit the fields.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "settings/resource_libraries.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "tools/zdui/dialog_template.h"
#include "ui/pages/job_details.h"
#include "ui/controls/sheet_context.h"

namespace {

using zdtest::kCl4100;
using zdtest::g_steps;
using zdtest::g_step;
using zdtest::PlaySteps;
using zdtest::Click;
using zdtest::Type;
using zdtest::Text;


// Each test sets fields in dm_, lists the user's actions in g_steps and runs the modal dialog,
// which blocks until a step closes it. PlaySteps, installed as the idle hook, plays the steps
// while the dialog waits for input. The sheet context points into dm_, so what the dialog stores
// can be read there afterwards. A test that runs the dialog twice has to set g_step back to 0
// itself.
class JobDetailsTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be looked for here before the machine is used.
    if (HasFatalFailure()) return;
    Attach();
    dm_ = Default(kCl4100);
    // Both pointers lead into the fixture's own dm_, not to a copy: the dialog's writes and the
    // test's reads meet in the same memory.
    sheet_.DevMode = &dm_.Public;
    sheet_.PrivateDm = &dm_.Private;
    zdtest::OpenSheetLibraries(sheet_);
    if (HasFatalFailure()) return;
    PlatformClearAnswers();
    PlatformClearRecordedCalls();
    PlatformSetIdleHook(PlaySteps, nullptr);
  }
  void TearDown() override {
    // The hook goes before the steps and the libraries: the steps hold references to locals of a
    // test body that has already ended.
    PlatformSetIdleHook(nullptr, nullptr);
    zdtest::ClearSteps();
    FreeResourceLibrary(sheet_.StringLib);
    FreeResourceLibrary(sheet_.DialogLib);
    UiPrinterTest::TearDown();
  }
  void SetName(const char16_t* name) {
    // Clearing the whole field keeps the tail of a longer earlier name out, and also provides the
    // end that the copy below leaves out. Only a name of 20 characters fills the field without
    // one.
    std::memset(dm_.Private.JobName, 0, sizeof dm_.Private.JobName);
    std::u16string n(name);
    std::memcpy(dm_.Private.JobName, n.data(), std::min<size_t>(n.size(), 20) * 2);
  }
  std::u16string Name() const {
    std::u16string n;
    // The bound of 20 matters as much as the zero, since a full field has no terminator.
    for (int i = 0; i < 20 && dm_.Private.JobName[i]; ++i) n += dm_.Private.JobName[i];
    return n;
  }
  // The print-time template of the dialog library.
  INT_PTR RunPrintTime() {
    return ResourceDialogBox(sheet_.DialogLib, IDD_JOB_DETAILS_PRINT, nullptr, JobDetailsDlgProc,
                             reinterpret_cast<LPARAM>(&sheet_));
  }
  // A template with every control of the dialog, the PIN editable.
  INT_PTR RunFull() {
    DialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 220, 124, u"Job Details");
    t.Item(u"Edit", IDC_JOB_DETAILS_NAME, WS_TABSTOP | ES_AUTOHSCROLL, 72, 18, 134, 12, u"");
    // BS_CHECKBOX does not change its own mark on a click as BS_AUTOCHECKBOX would, so the check
    // boxes work here only if the dialog procedure flips them.
    t.Item(u"Button", IDC_JOB_DETAILS_ASK, WS_TABSTOP | BS_CHECKBOX, 14, 34, 192, 10, u"Ask");
    t.Item(u"Edit", IDC_JOB_DETAILS_PIN, WS_TABSTOP | ES_PASSWORD, 72, 67, 40, 12, u"");
    t.Item(u"Button", IDC_JOB_DETAILS_KEEP, WS_TABSTOP | BS_CHECKBOX, 14, 83, 192, 10, u"Keep");
    t.Item(u"Button", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 106, 104, 50, 14, u"OK");
    t.Item(u"Button", IDCANCEL, WS_TABSTOP, 163, 104, 50, 14, u"Cancel");
    return DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, JobDetailsDlgProc, reinterpret_cast<LPARAM>(&sheet_));
  }
  static std::u16string Recorded() {
    WCHAR buf[8192] = {};
    PlatformGetRecordedCalls(buf, 8192);
    return buf;
  }

  alignas(8) DriverDevMode dm_;
  SheetContext sheet_{};
};

TEST_F(JobDetailsTest, OkWantsANameAndAPinOfFourDigits) {
  // The unset flag outranks the number: 1234 is stored, yet the PIN field has to open empty.
  dm_.Private.JobTypeOption = JOBF_PIN_UNSET;
  dm_.Private.JobPin = 1234;
  SetName(u"");
  // Starts as a text the field cannot show, so that a step that was never played fails the check
  // for an empty PIN.
  std::u16string shownPin = u"?";
  // A refused OK leaves the dialog open with its text, so the later steps build on the earlier
  // ones: 42 and then 07 make 4207.
  g_steps = {[&](HWND d) { shownPin = Text(d, IDC_JOB_DETAILS_PIN); },
             [](HWND d) { Click(d, IDOK); },  // no name
             [](HWND d) { Type(d, IDC_JOB_DETAILS_NAME, u"Payroll"); },
             [](HWND d) { Click(d, IDOK); },  // no PIN
             [](HWND d) { Type(d, IDC_JOB_DETAILS_PIN, u"42"); },
             [](HWND d) { Click(d, IDOK); },  // two digits
             [](HWND d) { Type(d, IDC_JOB_DETAILS_PIN, u"07"); },
             [](HWND d) { Click(d, IDOK); }};
  EXPECT_EQ(RunFull(), IDOK);
  EXPECT_EQ(shownPin, u"") << "no PIN chosen yet";
  const std::u16string calls = Recorded();
  EXPECT_NE(calls.find(u"Type a job name, or choose to be asked for it when printing."), std::u16string::npos)
      << platform::ToUtf8(calls);
  // Counts the refusals for the PIN: one with the field empty, one with 42 in it. The first OK
  // stops at the missing name and adds none.
  size_t shortPin = 0;
  for (size_t at = calls.find(u"Type a PIN of 4 digits."); at != std::u16string::npos;
       at = calls.find(u"Type a PIN of 4 digits.", at + 1))
    ++shortPin;
  EXPECT_EQ(shortPin, 2u);
  EXPECT_EQ(Name(), u"Payroll");
  EXPECT_EQ(dm_.Private.JobPin, 4207) << "the PIN is stored as a plain number";
  EXPECT_EQ(dm_.Private.JobTypeOption, 0u) << "a PIN is chosen";

  // Shown again with its leading zeros; the ask box lets the name stay
  // empty and the keep box is the secure job's permanent flag.
  dm_.Private.JobPin = 7;
  SetName(u"");
  g_steps = {[&](HWND d) { shownPin = Text(d, IDC_JOB_DETAILS_PIN); },
             [](HWND d) { Click(d, IDC_JOB_DETAILS_ASK); }, [](HWND d) { Click(d, IDC_JOB_DETAILS_KEEP); },
             [](HWND d) { Click(d, IDOK); }};
  // The index stands behind the first list's eight steps; the new list plays from its start only
  // after this.
  g_step = 0;
  EXPECT_EQ(RunFull(), IDOK);
  EXPECT_EQ(shownPin, u"0007");
  EXPECT_EQ(dm_.Private.JobPin, 7);
  // The equality also proves that the unset flag stayed clear while the two boxes added their
  // bits.
  EXPECT_EQ(dm_.Private.JobTypeOption, JOBF_PROMPT_AT_PRINT | JOBF_PERMANENT);
}

TEST_F(JobDetailsTest, CancelWritesNothing) {
  dm_.Private.JobTypeOption = 0;
  dm_.Private.JobPin = 1111;
  SetName(u"Kept");
  // The name and the ask box differ from the stored values when Cancel comes, so a dialog that
  // stored them on the way would fail below.
  g_steps = {[](HWND d) { Type(d, IDC_JOB_DETAILS_NAME, u"X"); }, [](HWND d) { Type(d, IDC_JOB_DETAILS_PIN, u"9"); },
             [](HWND d) { Click(d, IDC_JOB_DETAILS_ASK); }, [](HWND d) { Click(d, IDCANCEL); }};
  EXPECT_EQ(RunFull(), IDCANCEL);
  EXPECT_EQ(Name(), u"Kept");
  EXPECT_EQ(dm_.Private.JobPin, 1111);
  EXPECT_EQ(dm_.Private.JobTypeOption, 0u);
}

TEST_F(JobDetailsTest, TheFieldsRefuseWhatThePrinterCannotTake) {
  dm_.Private.JobTypeOption = 0;
  dm_.Private.JobPin = 1;
  SetName(u"");
  // The counter runs on across the process, so only the difference from here counts.
  const DWORD beeps = PlatformBeepCount();
  std::u16string name, pin;
  g_steps = {[](HWND d) { Type(d, IDC_JOB_DETAILS_NAME, u"Q\"4 results 2026-27"); },
             [](HWND d) { Type(d, IDC_JOB_DETAILS_NAME, u"\u00e9"); },
             [](HWND d) {
               // The stored PIN of 1 fills the field as 0001, which leaves no room for a digit; it
               // has to be emptied before typing.
               SetDlgItemTextW(d, IDC_JOB_DETAILS_PIN, u"");
               Type(d, IDC_JOB_DETAILS_PIN, u"12a345");
             },
             [&](HWND d) {
               name = Text(d, IDC_JOB_DETAILS_NAME);
               pin = Text(d, IDC_JOB_DETAILS_PIN);
             },
             [](HWND d) { Click(d, IDOK); }};
  EXPECT_EQ(RunFull(), IDOK);
  // The quote, the characters past 16, the accented letter, the letter and
  // the fifth digit are refused.
  EXPECT_EQ(name, u"Q4 results 2026-");
  EXPECT_EQ(pin, u"1234");
  // One beep each for the quote, the 2 and the 7 past the 16th character, the accented letter, the
  // a and the 5 makes six.
  EXPECT_GE(PlatformBeepCount() - beeps, 6u);
  EXPECT_EQ(Name(), u"Q4 results 2026-");
  EXPECT_EQ(dm_.Private.JobName[16], 0);
  EXPECT_EQ(dm_.Private.JobPin, 1234);
}

TEST_F(JobDetailsTest, ADevModeWithANameOrPinTooLongForItsFieldIsShownCut) {
  // 20 characters without an end, and a PIN of six digits.
  for (int i = 0; i < 20; ++i) dm_.Private.JobName[i] = static_cast<WCHAR>(u'a' + i);
  // A PIN that does not fit is not cut to 1234 but shown as an empty field, which is what makes OK
  // refuse it below.
  dm_.Private.JobPin = 123456;
  dm_.Private.JobTypeOption = 0;
  std::u16string name, pin = u"?";
  g_steps = {[&](HWND d) {
               name = Text(d, IDC_JOB_DETAILS_NAME);
               pin = Text(d, IDC_JOB_DETAILS_PIN);
             },
             [](HWND d) { Click(d, IDOK); }, [](HWND d) { Click(d, IDCANCEL); }};
  EXPECT_EQ(RunPrintTime(), IDCANCEL) << "OK is refused: no PIN of four digits";
  EXPECT_EQ(name, u"abcdefghijklmnop");
  EXPECT_EQ(pin, u"");
  EXPECT_EQ(dm_.Private.JobPin, 123456);
  // The field held 20 characters and now ends after 16: the refused OK had already written the
  // shown name, while the PIN kept its old value.
  EXPECT_EQ(Name(), u"abcdefghijklmnop") << "the name was taken before the PIN was checked";
}

}  // namespace
