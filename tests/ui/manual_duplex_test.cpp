// The manual two-sided warning (dialog 2300) on a printer of the sample
// machine: when it shows, what its check box stores, and the printer name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/window/dialog.h"
#include "tests/support/sample_machine.h"
#include "ui/controls/dialog_utils.h"

namespace {

// Runs the modal dialog and plays a user into it from the idle hook. Show() loads the clicks into
// person_ and calls ShowManualDuplexCopiesWarning(); while the dialog is open the hook calls
// Act(), which notes the texts and clicks one control per call. What was stored is then read back
// from the printer's data, which lasts from one Show() to the next within a test.
constexpr const char16_t* kPrinter = u"VEK CL4100 QC";

// The person in front of dialog 2300: reads its texts, clicks the steps.
struct Person {
  std::vector<int> clicks;
  size_t next = 0;
  int shown = 0;
  std::u16string message, box;
};
Person* g_person = nullptr;

BOOL CALLBACK Act(HWND modal, LPVOID) {
  Person& p = *g_person;
  // next stays 0 until the first click, so one opening is counted and read once. This needs at
  // least one entry in clicks: with none, each idle call would count again.
  if (p.next == 0) {
    ++p.shown;
    WCHAR text[256] = {};
    GetDlgItemTextW(modal, IDC_MANUAL_DUPLEX_MESSAGE, text, 256);
    p.message = text;
    GetDlgItemTextW(modal, IDC_MANUAL_DUPLEX_DONT_SHOW, text, 256);
    p.box = text;
  }
  if (p.next >= p.clicks.size()) return FALSE;
  // next advances before the click is made, so an idle call during the click would take the
  // following step.
  PlatformClickWindow(GetDlgItem(modal, p.clicks[p.next++]));
  return TRUE;
}

class ManualDuplexTest : public zdtest::SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    std::string target = Linux(kLibrary);
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(std::string(ZD_BIN_DIR) + "/ui_test.rsrc", target);
    library_ = LoadLibraryW(kLibrary);
    ASSERT_NE(library_, nullptr);
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &sheet_.PrinterHandle, nullptr));
    // One library serves as both, so TearDown() frees it once, through library_.
    sheet_.StringLib = sheet_.DialogLib = library_;
    g_person = &person_;
    PlatformSetIdleHook(Act, nullptr);
  }
  // gtest calls this even when an ASSERT in SetUp() failed, hence the null checks. The hook goes
  // before g_person, which Act() dereferences unchecked.
  void TearDown() override {
    PlatformSetIdleHook(nullptr, nullptr);
    g_person = nullptr;
    if (sheet_.PrinterHandle) ClosePrinter(sheet_.PrinterHandle);
    if (library_) FreeLibrary(library_);
    SampleMachine::TearDown();
  }
  bool Stored(DWORD& value) {
    DWORD type = 0, needed = 0;
    // Neither 0 nor 1, so a value left unwritten cannot pass for a stored one.
    value = 0xDEAD;
    return GetPrinterDataW(sheet_.PrinterHandle, const_cast<LPWSTR>(u"ManualDuplexAndCopiesMsgDisable"), &type,
                           reinterpret_cast<LPBYTE>(&value), sizeof value, &needed) == ERROR_SUCCESS;
  }
  // Returns how often the dialog opened; 0 means it was not shown and the clicks went unused.
  int Show(WORD source, WORD twoSided, std::vector<int> clicks) {
    person_ = Person{};
    person_.clicks = std::move(clicks);
    ShowManualDuplexCopiesWarning(nullptr, &sheet_, source, twoSided);
    return person_.shown;
  }
  static constexpr const char16_t* kLibrary = u"C:\\Windows\\System32\\UIDLG.DLL";
  HMODULE library_ = nullptr;
  SheetResources sheet_{};
  Person person_;
};

TEST_F(ManualDuplexTest, ShownForSourceOneTwoSidedUntilTheBoxIsChecked) {
  EXPECT_EQ(Show(4, 1, {IDOK}), 0);
  EXPECT_EQ(Show(1, 0, {IDOK}), 0);
  DWORD value = 0;
  EXPECT_FALSE(Stored(value));
  // OK with the box unchecked stores 0, and the warning comes again.
  EXPECT_EQ(Show(1, 1, {IDOK}), 1);
  EXPECT_EQ(person_.message, u"Print the other sides after turning the paper over.");
  EXPECT_EQ(person_.box, u"Do not show this message again");
  ASSERT_TRUE(Stored(value));
  EXPECT_EQ(value, 0u);
  // sheet_ starts zeroed and the test sets no names itself, so the warning has filled them in.
  EXPECT_EQ(std::u16string(sheet_.FullPrinterName), kPrinter);
  EXPECT_EQ(std::string(sheet_.FullPrinterNameAnsi), "VEK CL4100 QC");
  // Cancel stores nothing, even with the box checked.
  EXPECT_EQ(Show(1, 1, {IDC_MANUAL_DUPLEX_DONT_SHOW, IDCANCEL}), 1);
  ASSERT_TRUE(Stored(value));
  EXPECT_EQ(value, 0u);
  // Checked and OK: 1, and the dialog is not shown again.
  EXPECT_EQ(Show(1, 1, {IDC_MANUAL_DUPLEX_DONT_SHOW, IDOK}), 1);
  ASSERT_TRUE(Stored(value));
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(Show(1, 1, {IDOK}), 0);
}

TEST_F(ManualDuplexTest, PrinterNameStaysWithoutPrinterInformation) {
  SheetResources none{};
  lstrcpyW(none.FullPrinterName, u"before");
  CopyPrinterName(&none);  // no printer: both stay
  EXPECT_EQ(std::u16string(none.FullPrinterName), u"before");
  CopyPrinterName(&sheet_);
  EXPECT_EQ(std::u16string(sheet_.FullPrinterName), kPrinter);
}

}  // namespace
