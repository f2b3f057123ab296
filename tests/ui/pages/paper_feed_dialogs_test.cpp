// The paper feed options dialog (600), the user paper dialog (2000) with
// the [UserDefPaper] writer behind it, the custom paper size dialogs (1900,
// 1901) and the free N-up grid dialog (12200), each run from the sample
// DialogLibrary on the CL4100 of the sample machine (user sizes 76.2 x
// 127.0 to 215.9 x 355.6 mm, no paper 264, no wide user papers).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/user_paper_table.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/pages/custom_size_dialog.h"
#include "platform/window/propsheet.h"
#include "platform/window/window.h"
#include "ui/controls/custom_controls.h"
#include "ui/pages/paper_feed_options.h"
#include "ui/pages/setup_page.h"
#include "ui/pages/user_paper_dialog.h"

namespace {

using zdtest::Click;
using zdtest::g_step;
using zdtest::g_steps;
using zdtest::PlaySteps;
using zdtest::Text;

// The Windows paper id DMPAPER_A4, which the output paper combo box carries as item data.
constexpr LONG_PTR kA4 = 9;

// Replaces the edit's text as a user does: the old text away, the new one
// typed (so the edit counts as modified).
void Retype(HWND d, int id, const char16_t* text) {
  SetDlgItemTextW(d, id, u"");
  zdtest::Type(d, id, text);
}

LRESULT ListCount(HWND d) { return SendDlgItemMessageW(d, IDC_USER_PAPER_LIST, LB_GETCOUNT, 0, 0); }
// LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE of a real click is sent by hand.
// Without it the dialog's fields would stay on the paper shown before.
void SelectListItem(HWND d, int at) {
  SendDlgItemMessageW(d, IDC_USER_PAPER_LIST, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_USER_PAPER_LIST, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_USER_PAPER_LIST)));
}
// As with the list box, CB_SETCURSEL sends no notice, so the dialog learns of the choice from this
// message.
void ChooseCombo(HWND d, int id, LRESULT at) {
  SendDlgItemMessageW(d, id, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
}
// The item data is the paper or source id. Tests look ids up with it because the position in a
// combo box depends on the model's lists.
LRESULT ComboData(HWND d, int id, LRESULT at) {
  return SendDlgItemMessageW(d, id, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
}

// A test seeds the [UserDefPaper] section, stores a script with Run, then opens the dialog, and
// the idle hook plays the steps while the modal loop waits. Results are read from dm_, the section
// and the process table.
class PaperFeedDialogsTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    Attach();
    dm_ = Default(zdtest::kCl4100);
    std::memset(static_cast<void*>(&sheet_), 0, sizeof sheet_);
    // The sheet points into dm_, so what a dialog stores can be checked there directly.
    sheet_.DevMode = &dm_.Public;
    sheet_.PrivateDm = &dm_.Private;
    ModelCaps* caps = GetModelCaps(dm_.Private.DriverName);
    ASSERT_NE(caps, nullptr);
    // A copy, so the tests work on the sheet's capabilities and not on the database's own record.
    sheet_.Caps = *caps;
    sheet_.MayEdit = 1;
    zdtest::OpenSheetLibraries(sheet_);
    if (HasFatalFailure()) return;
    // Answers and recorded calls outlast a test, so what an earlier one left is dropped before the
    // hook starts playing steps.
    PlatformClearAnswers();
    PlatformClearRecordedCalls();
    PlatformSetIdleHook(PlaySteps, nullptr);
  }
  void TearDown() override {
    // The hook is removed before the steps and libraries it works with are released.
    PlatformSetIdleHook(nullptr, nullptr);
    zdtest::ClearSteps();
    // The pending and deleted paper blocks belong to the process and not to this object, so they
    // would reach the next test if they stayed.
    FreeUserPaperBlocks();
    FreeResourceLibrary(sheet_.StringLib);
    FreeResourceLibrary(sheet_.DialogLib);
    UiPrinterTest::TearDown();
  }
  // [UserDefPaper] as given ("id=value" pairs) and the table read from it.
  void SeedPapers(const std::vector<std::pair<int, std::u16string>>& papers, int updateNo = 7) {
    // With neither key nor value given the whole section is deleted, so no paper of an earlier
    // case is left.
    WritePrivateProfileStringW(u"UserDefPaper", nullptr, nullptr, GetDriverSettingsIni());
    std::u16string list;
    for (const auto& [id, value] : papers) {
      // The list ends in a comma, as the writer leaves it: the ids 300 and 290 give "300,290,".
      // Each id also has a key of its own, such as Paper300.
      list += platform::FromUtf8(std::to_string(id)) + u",";
      SetIni(u"UserDefPaper", (u"Paper" + platform::FromUtf8(std::to_string(id))).c_str(), value.c_str());
    }
    SetIni(u"UserDefPaper", u"numDefine", platform::FromUtf8(std::to_string(papers.size())).c_str());
    SetIni(u"UserDefPaper", u"PaperEntry", list.c_str());
    // The number starts at 7 by default, so a test can tell one write (8) from none (7).
    SetIni(u"UserDefPaper", u"UpdateNo", platform::FromUtf8(std::to_string(updateNo)).c_str());
    // The table is kept for the process. Dropping it before loading makes the dialog see the
    // section just written and not the earlier papers.
    DiscardUserPaperTable();
    LoadUserPaperTable();
  }
  // Stores the script and starts it from the first step, but opens nothing. It has to come before
  // the dialog call, which does not return until a step closes the dialog. Locals captured by
  // reference must live until then.
  void Run(std::vector<std::function<void(HWND)>> steps) {
    g_steps = std::move(steps);
    g_step = 0;
  }
  // The paper feed options dialog, with the user paper dialog behind 650.
  INT_PTR RunFeed() {
    return ResourceDialogBox(sheet_.DialogLib, IDD_PAPER_FEED_OPTIONS, nullptr, PaperFeedOptionsDlgProc,
                             reinterpret_cast<LPARAM>(&sheet_));
  }
  // The user paper dialog and the writer, as button 650 runs them.
  void RunUserPapers() { EditUserPapers(nullptr, &sheet_); }
  // Everything recorded since the last clearing, message boxes among it, as one string.
  static std::u16string Recorded() {
    WCHAR buf[16384] = {};
    PlatformGetRecordedCalls(buf, 16384);
    return buf;
  }
  std::u16string String(UINT id) {
    WCHAR text[512] = {};
    LoadResourceString(sheet_.StringLib, id, text, 512);
    return text;
  }
  // Finds the text anywhere in the record. A test that goes through several cases has to clear the
  // record before each one, or an earlier warning would count for a later case.
  bool Warned(UINT id) { return Recorded().find(String(id)) != std::u16string::npos; }

  alignas(8) DriverDevMode dm_;
  SheetContext sheet_{};
};

// ---- User papers.

TEST_F(PaperFeedDialogsTest, AddedPapersGetIdsAfterTheHighestAndPapersOutsideTheRangeAreKept) {
  // Sizes are in tenths of a millimetre. Mine is 150 x 200 mm; Huge is 300 x 500 mm, beyond the
  // model's 215.9 x 355.6, so the dialog hides it but must not lose it.
  SeedPapers({{300, u"Mine,1500,2000,0,0"}, {290, u"Huge,3000,5000,0,0"}});
  LRESULT shown = -1;
  std::u16string firstName;
  Run({[&](HWND d) {
         shown = ListCount(d);
         firstName = Text(d, IDC_USER_PAPER_NAME);
       },
       [](HWND d) { Retype(d, IDC_USER_PAPER_NAME, u"Card"); }, [](HWND d) { Retype(d, IDC_USER_PAPER_WIDTH, u"100"); },
       [](HWND d) { Retype(d, IDC_USER_PAPER_LENGTH, u"150"); }, [](HWND d) { Click(d, IDC_USER_PAPER_ADD); },
       [](HWND d) { Retype(d, IDC_USER_PAPER_NAME, u"Photo"); },
       [](HWND d) { Retype(d, IDC_USER_PAPER_WIDTH, u"102.5"); },
       [](HWND d) { Retype(d, IDC_USER_PAPER_LENGTH, u"152"); }, [](HWND d) { Click(d, IDC_USER_PAPER_ADD); },
       [](HWND d) { Click(d, IDOK); }});
  RunUserPapers();
  EXPECT_EQ(shown, 1) << "the paper outside the model's sizes is not listed";
  EXPECT_EQ(firstName, u"Mine");
  // The new papers take 301 and 302, after the highest id 300. The hidden paper 290 is written
  // last, behind the listed and added ones.
  EXPECT_EQ(Ini(u"UserDefPaper", u"PaperEntry"), u"300,301,302,290,");
  EXPECT_EQ(Ini(u"UserDefPaper", u"numDefine"), u"4");
  EXPECT_EQ(Ini(u"UserDefPaper", u"UpdateNo"), u"8");
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper301"), u"Card,1000,1500,0,0");
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper302"), u"Photo,1025,1520,0,0");
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper290"), u"Huge,3000,5000,0,0");
  // The process table is the new set, and the settings core reads the file
  // back to the same papers.
  EXPECT_EQ(QueryUserPapers(nullptr, UPQ_MAX_ID, nullptr, 0), 302);
  UserPaperEntry e{};
  // Reads paper 302 from the process table without loading the section again: 102.5 mm is stored
  // as 1025.
  ASSERT_NE(QueryUserPapers(nullptr, UPQ_ENTRIES | UPQ_ALL_PAPERS, &e, 302), -1);
  EXPECT_EQ(e.width, 1025);
  EXPECT_EQ(GetUserPaperTableHandle() != nullptr, true);
  // Now the table is thrown away and built from the file, which shows that the file and the
  // process table agree on four papers.
  DiscardUserPaperTable();
  LoadUserPaperTable();
  SHORT count = 0;
  QueryUserPapers(nullptr, UPQ_COUNT_AND_FIRST, &count, 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(GetPendingUserPapers(), nullptr) << "the blocks are freed";
}

TEST_F(PaperFeedDialogsTest, RemovedPapersAreWrittenEmptyAndAnAddedThenRemovedPaperNotAtAll) {
  // Inchy has 1 as its last field, the inch unit, and 2159 x 2794 is 8.5 x 11 inches. The dialog
  // is expected to switch its unit when this paper becomes the selected one.
  SeedPapers({{300, u"Mine,1500,2000,0,0"}, {301, u"Inchy,2159,2794,0,1"}});
  bool deleteOff = false, inchShown = false;
  std::u16string nextName;
  Run({[](HWND d) { Retype(d, IDC_USER_PAPER_NAME, u"Temp"); }, [](HWND d) { Retype(d, IDC_USER_PAPER_WIDTH, u"90"); },
       [](HWND d) { Retype(d, IDC_USER_PAPER_LENGTH, u"130"); }, [](HWND d) { Click(d, IDC_USER_PAPER_ADD); },
       [](HWND d) {
         // The answer is queued before the click because the question is asked while the click is
         // being handled. The paper just added is the selected one, so no selection is needed.
         PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDYES, nullptr);
         Click(d, IDC_USER_PAPER_DELETE);  // the added paper
       },
       [](HWND d) {
         SelectListItem(d, 0);
         PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDNO, nullptr);
         Click(d, IDC_USER_PAPER_DELETE);  // kept
       },
       [](HWND d) {
         PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDYES, nullptr);
         Click(d, IDC_USER_PAPER_DELETE);  // Mine
       },
       [&](HWND d) {
         nextName = Text(d, IDC_USER_PAPER_NAME);
         inchShown = IsDlgButtonChecked(d, IDC_USER_PAPER_INCH) == BST_CHECKED;
         PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDYES, nullptr);
         Click(d, IDC_USER_PAPER_DELETE);  // Inchy, the last one
       },
       [&](HWND d) { deleteOff = !IsWindowEnabled(GetDlgItem(d, IDC_USER_PAPER_DELETE)); },
       [](HWND d) { Click(d, IDOK); }});
  RunUserPapers();
  EXPECT_EQ(nextName, u"Inchy") << "the next paper is selected";
  EXPECT_TRUE(inchShown) << "with its unit";
  EXPECT_TRUE(deleteOff);
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper300"), u"");
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper301"), u"");
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper302"), u"<none>") << "the paper added and removed is not written";
  EXPECT_EQ(Ini(u"UserDefPaper", u"PaperEntry"), u"");
  EXPECT_EQ(Ini(u"UserDefPaper", u"numDefine"), u"0");
}

TEST_F(PaperFeedDialogsTest, ModifyRewritesThePaperAndIdsAbove531ComeFromTheGaps) {
  // The highest id is above 531: added papers take the lowest free ids.
  SeedPapers({{277, u"Mine,1500,2000,0,0"}, {600, u"Other,1000,1500,0,0"}});
  // Mine is narrowed from 150 to 120 mm first. A and B are then added with a new name alone, so
  // they take over the 120 x 200 mm still standing in the fields.
  Run({[](HWND d) { SelectListItem(d, 0); }, [](HWND d) { Retype(d, IDC_USER_PAPER_WIDTH, u"120"); },
       [](HWND d) { Click(d, IDC_USER_PAPER_MODIFY); }, [](HWND d) { Retype(d, IDC_USER_PAPER_NAME, u"A"); },
       [](HWND d) { Click(d, IDC_USER_PAPER_ADD); }, [](HWND d) { Retype(d, IDC_USER_PAPER_NAME, u"B"); },
       [](HWND d) { Click(d, IDC_USER_PAPER_ADD); }, [](HWND d) { Click(d, IDOK); }});
  RunUserPapers();
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper277"), u"Mine,1200,2000,0,0");
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper600"), u"Other,1000,1500,0,0");
  // An id after 600 would be 601. Instead the gaps from 278 upwards are filled, since 277 is
  // taken. The two papers from the file stand first, then the added ones.
  EXPECT_EQ(Ini(u"UserDefPaper", u"PaperEntry"), u"277,600,278,279,");
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper278"), u"A,1200,2000,0,0") << "an added paper starts from the one shown";
  EXPECT_EQ(QueryUserPapers(nullptr, UPQ_MAX_ID, nullptr, 0), 600);
}

TEST_F(PaperFeedDialogsTest, CancelWritesNothing) {
  SeedPapers({{300, u"Mine,1500,2000,0,0"}});
  Run({[](HWND d) { Retype(d, IDC_USER_PAPER_NAME, u"Card"); }, [](HWND d) { Click(d, IDC_USER_PAPER_ADD); },
       [](HWND d) {
         // The deletion is confirmed with Yes, so the dialog holds both an added and a deleted
         // paper when Cancel comes. Both have to be dropped.
         PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDYES, nullptr);
         SelectListItem(d, 0);
         Click(d, IDC_USER_PAPER_DELETE);
       },
       [](HWND d) { Click(d, IDCANCEL); }});
  RunUserPapers();
  EXPECT_EQ(Ini(u"UserDefPaper", u"PaperEntry"), u"300,");
  EXPECT_EQ(Ini(u"UserDefPaper", u"UpdateNo"), u"7");
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper300"), u"Mine,1500,2000,0,0");
  // Both block lists are gone after Cancel too, so a later run does not start with the papers
  // given up here.
  EXPECT_EQ(GetPendingUserPapers(), nullptr);
  EXPECT_EQ(GetDeletedUserPapers(), nullptr);
}

// A paper added in the user paper dialog is in the Setup page's paper list
// at once, even when Paper Feed Options is then cancelled.
TEST_F(PaperFeedDialogsTest, AnAddedPaperIsOnTheSetupPageAfterCancel) {
  SeedPapers({{300, u"Mine,1500,2000,0,0"}});
  // Custom window classes have to be registered before a dialog whose template uses them is
  // created.
  ASSERT_EQ(RegisterCustomControls(nullptr), 1);
  HWND frame = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 420, nullptr, nullptr, nullptr,
                               nullptr);
  // A property sheet hands its pages a PROPSHEETPAGEW as creation parameter. The test does the
  // same, with the sheet context in lParam.
  PROPSHEETPAGEW psp{};
  psp.lParam = reinterpret_cast<LPARAM>(&sheet_);
  HWND page = CreateDialogParamW(sheet_.DialogLib, MAKEINTRESOURCEW(100), frame, SetupDlgProc,
                                 reinterpret_cast<LPARAM>(&psp));
  ASSERT_NE(page, nullptr);
  ShowWindow(page, SW_SHOW);
  SendMessageW(page, WM_CHILDACTIVATE, 0, 0);
  // CB_FINDSTRING matches the beginning of an entry, and -1 starts the search at the top. The
  // combo box is asked anew on every call, so the same check serves before and after the dialog.
  auto listed = [&](const char16_t* name) {
    return SendDlgItemMessageW(page, 112, CB_FINDSTRING, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(name)) != CB_ERR;
  };
  // Proves that the list is filled from the user papers at all; otherwise the check for Card at
  // the end would say little.
  ASSERT_TRUE(listed(u"Mine"));
  Run({[](HWND d) {
         // Posted and not sent: the button opens a second modal dialog, and a sent message would
         // keep this step from returning until that dialog closed. The steps after it then run in
         // the user paper dialog, and the last Cancel closes Paper Feed Options.
         PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_FEED_USER_PAPERS, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_FEED_USER_PAPERS)));
       },
       [](HWND d) { Retype(d, IDC_USER_PAPER_NAME, u"Card"); }, [](HWND d) { Retype(d, IDC_USER_PAPER_WIDTH, u"100"); },
       [](HWND d) { Retype(d, IDC_USER_PAPER_LENGTH, u"150"); }, [](HWND d) { Click(d, IDC_USER_PAPER_ADD); },
       [](HWND d) { Click(d, IDOK); }, [](HWND d) { Click(d, IDCANCEL); }});
  SetupPagePaperFeedButton(page, &sheet_);
  // The user paper dialog writes the file at its own OK, so the Cancel of the outer dialog comes
  // too late to undo it.
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper301"), u"Card,1000,1500,0,0");
  EXPECT_TRUE(listed(u"Card"));
  DestroyWindow(page);
  DestroyWindow(frame);
}

TEST_F(PaperFeedDialogsTest, AddRefusesWhatTheModelCannotTake) {
  struct Case {
    const char16_t* name;
    bool inch;
    const char16_t *width, *length;
    UINT warning;  // 0: added
    int16_t storedWidth;
  };
  // The limits themselves pass and a tenth of a millimetre beyond them fails: 1905 is for the
  // width, 1906 for the length, 1904 for a length below the width. 1908 refuses a name already in
  // use, 1907 a comma, which separates the fields in the file. In inches 8.50 x 254 is 2159, the
  // limit, and 8.51 gives about 2162.
  const Case cases[] = {
      {u"Small", false, u"76.2", u"127", 0, 762},      {u"Large", false, u"215.9", u"355.6", 0, 2159},
      {u"Narrow", false, u"76.1", u"200", 1905, 0},    {u"Wide", false, u"216", u"300", 1905, 0},
      {u"Short", false, u"100", u"126.9", 1906, 0},    {u"Lengthy", false, u"100", u"355.7", 1906, 0},
      {u"Flat", false, u"200", u"150", 1904, 0},       {u"A4", false, u"100", u"200", 1908, 0},
      {u"Card,1", false, u"100", u"200", 1907, 0},     {u"Letter", false, u"100", u"200", 1908, 0},
      {u"Long", false, u"100", u"200", 1908, 0},  // "Long Paper %d x %d"
      {u"InchEdge", true, u"8.50", u"11", 0, 2159},    {u"InchOver", true, u"8.51", u"11", 1905, 0},
      {u"InchLow", true, u"3", u"5", 0, 762},          {u"NoNumber", false, u"abc", u"200", 1905, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from the same single paper, so an added one always gets id 301 and makes
    // the count 2, and a refused one leaves it at 1.
    SeedPapers({{300, u"Mine,1500,2000,0,0"}});
    FreeUserPaperBlocks();
    PlatformClearRecordedCalls();
    LRESULT count = 0;
    Run({[&](HWND d) {
           if (c.inch) Click(d, IDC_USER_PAPER_INCH);
         },
         [&](HWND d) { Retype(d, IDC_USER_PAPER_NAME, c.name); },
         [&](HWND d) { Retype(d, IDC_USER_PAPER_WIDTH, c.width); },
         [&](HWND d) { Retype(d, IDC_USER_PAPER_LENGTH, c.length); },
         [](HWND d) { Click(d, IDC_USER_PAPER_ADD); }, [&](HWND d) { count = ListCount(d); },
         [](HWND d) { Click(d, IDOK); }});
    RunUserPapers();
    const std::string what = platform::ToUtf8(c.name);
    if (c.warning) {
      EXPECT_TRUE(Warned(c.warning)) << what << platform::ToUtf8(Recorded());
      EXPECT_EQ(count, 1) << what;
      EXPECT_EQ(Ini(u"UserDefPaper", u"Paper301"), u"<none>") << what;
    } else {
      EXPECT_EQ(count, 2) << what << platform::ToUtf8(Recorded());
      UserPaperEntry e{};
      // The query takes the id as its last argument and fills the entry. The stored width is in
      // tenths of a millimetre for inch papers as well, with the unit kept beside it.
      ASSERT_NE(QueryUserPapers(nullptr, UPQ_ENTRIES | UPQ_ALL_PAPERS, &e, 301), -1) << what;
      EXPECT_EQ(e.width, c.storedWidth) << what;
      EXPECT_EQ(e.inch, c.inch ? 1 : 0) << what;
    }
  }
}

TEST_F(PaperFeedDialogsTest, TheListHoldsThirtyTwoPapers) {
  std::vector<std::pair<int, std::u16string>> papers;
  // The ids run from 300 to 331. The papers differ in id and name alone, so it is their number and
  // not their size that stops the next one.
  for (int i = 0; i < 32; ++i)
    papers.push_back({300 + i, u"P" + platform::FromUtf8(std::to_string(i)) + u",1000,1500,0,0"});
  SeedPapers(papers);
  LRESULT count = 0;
  Run({[](HWND d) { Retype(d, IDC_USER_PAPER_NAME, u"More"); }, [](HWND d) { Click(d, IDC_USER_PAPER_ADD); },
       [&](HWND d) { count = ListCount(d); }, [](HWND d) { Click(d, IDCANCEL); }});
  RunUserPapers();
  EXPECT_EQ(count, 32);
  EXPECT_TRUE(Warned(1916)) << platform::ToUtf8(Recorded());
}

TEST_F(PaperFeedDialogsTest, UnitSwitchConvertsTheTypedSizeAndStopsOnABadOne) {
  SeedPapers({});
  std::u16string mm, keptInch;
  bool stillInch = false;
  // The first switch turns 8.50 inches into 215.9 mm. The second meets 300 mm, wider than the
  // model takes, so it warns and the choice goes back to millimetres.
  Run({[](HWND d) { Click(d, IDC_USER_PAPER_INCH); }, [](HWND d) { Retype(d, IDC_USER_PAPER_WIDTH, u"8.50"); },
       [](HWND d) { Retype(d, IDC_USER_PAPER_LENGTH, u"11"); }, [](HWND d) { Click(d, IDC_USER_PAPER_MM); },
       [&](HWND d) { mm = Text(d, IDC_USER_PAPER_WIDTH); },
       [](HWND d) { Retype(d, IDC_USER_PAPER_WIDTH, u"300"); },  // too wide: the unit stays
       [](HWND d) { Click(d, IDC_USER_PAPER_INCH); },
       [&](HWND d) {
         stillInch = IsDlgButtonChecked(d, IDC_USER_PAPER_INCH) == BST_CHECKED;
         keptInch = Text(d, IDC_USER_PAPER_LENGTH);
       },
       [](HWND d) { Retype(d, IDC_USER_PAPER_WIDTH, u"200"); },  // a length below it: no length rule here
       [](HWND d) { Retype(d, IDC_USER_PAPER_LENGTH, u"150"); }, [](HWND d) { Click(d, IDC_USER_PAPER_INCH); },
       [&](HWND d) { keptInch = Text(d, IDC_USER_PAPER_WIDTH) + u"/" + Text(d, IDC_USER_PAPER_LENGTH); },
       [](HWND d) { Click(d, IDCANCEL); }});
  RunUserPapers();
  EXPECT_EQ(mm, u"215.9");
  // The refused switch leaves the millimetre button on, so the sizes typed in the next steps are
  // again read as millimetres.
  EXPECT_FALSE(stillInch);
  EXPECT_TRUE(Warned(1905));
  EXPECT_FALSE(Warned(1904));
  // 200 / 25.4 is 7.874 and 150 / 25.4 is 5.906, shown with two decimals. The length below the
  // width is converted all the same, since the switch checks the range and not the order of the
  // two.
  EXPECT_EQ(keptInch, u"7.87/5.91");
}

TEST_F(PaperFeedDialogsTest, ADamagedSectionIsReadSafelyAndRewrittenWhole) {
  // A count beyond the list, ids that name no user paper, a paper without
  // its key and one whose value is cut short.
  SetIni(u"UserDefPaper", u"numDefine", u"99999");
  // Of the five entries just 300 is usable: 12 and abc are no user papers, the value of 301 lacks
  // its length, and 302 has no key.
  SetIni(u"UserDefPaper", u"PaperEntry", u"12,300,abc,301,302");
  SetIni(u"UserDefPaper", u"Paper300", u"Mine,1500,2000,0,0");
  SetIni(u"UserDefPaper", u"Paper301", u"Cut,1200");
  SetIni(u"UserDefPaper", u"UpdateNo", u"3");
  DiscardUserPaperTable();
  LoadUserPaperTable();
  LRESULT shown = -1;
  Run({[&](HWND d) { shown = ListCount(d); }, [](HWND d) { Retype(d, IDC_USER_PAPER_NAME, u"Card"); },
       [](HWND d) { Retype(d, IDC_USER_PAPER_WIDTH, u"100"); },
       [](HWND d) { Retype(d, IDC_USER_PAPER_LENGTH, u"150"); }, [](HWND d) { Click(d, IDC_USER_PAPER_ADD); },
       [](HWND d) { Click(d, IDOK); }});
  RunUserPapers();
  EXPECT_EQ(shown, 1);
  // 301 is given out again, because the damaged paper with that id was not read and 300 is the
  // highest one left. The false count 99999 becomes 2.
  EXPECT_EQ(Ini(u"UserDefPaper", u"PaperEntry"), u"300,301,");
  EXPECT_EQ(Ini(u"UserDefPaper", u"numDefine"), u"2");
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper301"), u"Card,1000,1500,0,0");
  EXPECT_EQ(Ini(u"UserDefPaper", u"UpdateNo"), u"4");
}

// ---- Paper feed options.

TEST_F(PaperFeedDialogsTest, OkStoresTheOutputPaperFirstPageAndSwitches) {
  // Kept so that the check holds whatever the defaults are: a click flips its bit, and the
  // exclusive or expects those two bits flipped and the rest as before.
  const WORD feed = dm_.Private.FeedFlags;
  INT output = 0, source = 0;
  Run({[](HWND d) { Click(d, IDC_FEED_FIT_TO_PAGE); },
       [&](HWND d) {
         const LRESULT n = SendDlgItemMessageW(d, IDC_FEED_OUTPUT_PAPER, CB_GETCOUNT, 0, 0);
         // A4 is searched for by its id. If the model's list had no A4, output would stay 0 and
         // the ASSERT after the dialog would stop the test before the stored fields are checked.
         for (LRESULT i = 0; i < n; ++i)
           if (ComboData(d, IDC_FEED_OUTPUT_PAPER, i) == kA4) {
             output = kA4;
             ChooseCombo(d, IDC_FEED_OUTPUT_PAPER, i);
           }
       },
       [](HWND d) { Click(d, IDC_FEED_SIZE_CHECK); }, [](HWND d) { Click(d, IDC_FEED_INTRAY_SIZE); },
       [](HWND d) { Click(d, IDC_FEED_FIRST_PAGE); },
       [&](HWND d) {
         // The list holds source ids while the DEVMODE stores source codes, so the expected code
         // is worked out from the first entry before it is chosen.
         source = GetSourceCode(&sheet_.Caps, static_cast<INT>(ComboData(d, IDC_FEED_FIRST_SOURCE, 0)));
         ChooseCombo(d, IDC_FEED_FIRST_SOURCE, 0);
       },
       [](HWND d) { Click(d, IDOK); }});
  EXPECT_EQ(RunFeed(), IDOK) << platform::ToUtf8(Recorded());
  ASSERT_EQ(output, kA4);
  EXPECT_EQ(dm_.Private.PaperFlags & 1u, 1u);
  EXPECT_EQ(dm_.Private.FitPaperSize, kA4);
  // The size of the chosen output paper is stored too, in tenths of a millimetre: A4 is 210 x 297
  // mm.
  EXPECT_EQ(dm_.Private.FirstUserWidth, 2100);
  EXPECT_EQ(dm_.Private.FirstUserLength, 2970);
  EXPECT_EQ(dm_.Private.FeedFlags, feed ^ (FEED_SIZE_CHECK | FEED_INTRAY_SIZE));
  EXPECT_EQ(dm_.Private.CoverPrint, 1);
  EXPECT_EQ(dm_.Private.CoverSource, source);
  EXPECT_NE(source, 7) << "no automatic source for the first page";
}

TEST_F(PaperFeedDialogsTest, CancelPutsBackWhatTheDialogChanged) {
  const DriverDevMode before = dm_;
  bool longEdgeHidden = false;
  Run({[](HWND d) { Click(d, IDC_FEED_FIT_TO_PAGE); }, [](HWND d) { Click(d, IDC_FEED_SIZE_CHECK); },
       [](HWND d) { Click(d, IDC_FEED_AUTO_TRAY); }, [](HWND d) { Click(d, IDC_FEED_FIRST_PAGE); },
       [&](HWND d) { longEdgeHidden = !IsWindowVisible(GetDlgItem(d, IDC_FEED_LONG_EDGE)); },
       [](HWND d) { Click(d, IDCANCEL); }});
  EXPECT_EQ(RunFeed(), IDCANCEL);
  EXPECT_TRUE(longEdgeHidden);
  // Compared byte by byte, so a field that the dialog changed and forgot to put back is found even
  // if no test names it.
  EXPECT_EQ(std::memcmp(&before, &dm_, sizeof dm_), 0);
}

TEST_F(PaperFeedDialogsTest, DefaultPutsTheModelsFeedSettingsBack) {
  // dm_ still holds the defaults at this point, so this copy is what the Default button has to
  // bring back after two settings were changed.
  DriverDevMode defaults = dm_;
  Run({[](HWND d) { Click(d, IDC_FEED_SIZE_CHECK); }, [](HWND d) { Click(d, IDC_FEED_FIRST_PAGE); },
       [](HWND d) { Click(d, IDC_FEED_DEFAULT); }, [](HWND d) { Click(d, IDOK); }});
  EXPECT_EQ(RunFeed(), IDOK);
  EXPECT_EQ(dm_.Private.FeedFlags, defaults.Private.FeedFlags);
  EXPECT_EQ(dm_.Private.CoverPrint, defaults.Private.CoverPrint);
}

// ---- Custom paper size.

TEST_F(PaperFeedDialogsTest, CustomSizeOkChecksTheRangeInEitherUnit) {
  struct Case {
    bool inch;
    const char16_t *width, *length;
    UINT warning;  // 0: accepted
    SHORT w, l;
  };
  const Case cases[] = {
      {false, u"76.2", u"127", 0, 762, 1270},     {false, u"215.9", u"355.6", 0, 2159, 3556},
      {false, u"76.1", u"200", 1905, 0, 0},       {false, u"100", u"355.7", 1906, 0, 0},
      {false, u"200", u"150", 1904, 0, 0},        {true, u"8.5", u"11", 0, 2159, 2794},
      {true, u"8.51", u"11", 1905, 0, 0},         {true, u"3", u"14", 0, 762, 3556},
      // Letters are refused as they are typed: the digits make the size.
      {false, u"1x0a0", u"2b00", 0, 1000, 2000},
  };
  for (const Case& c : cases) {
    PlatformClearRecordedCalls();
    // The request carries the values in and out: size in tenths of a millimetre, kind, unit (1 for
    // inches) and the sheet. The starting 1000 x 1500 is valid and differs from the sizes tried,
    // so a refused case can be told by its unchanged width.
    CustomSizeRequest r = {1000, 1500, 0, static_cast<SHORT>(c.inch ? 1 : 0), &sheet_};
    // A refused OK leaves the dialog open and the Cancel after it closes it, so the result is
    // IDCANCEL. An accepted OK ends the dialog with IDOK, and the last step is not needed.
    Run({[&](HWND d) { Retype(d, IDC_CUSTOM_WIDTH, c.width); }, [&](HWND d) { Retype(d, IDC_CUSTOM_LENGTH, c.length); },
         [](HWND d) { Click(d, IDOK); }, [](HWND d) { Click(d, IDCANCEL); }});
    const INT_PTR result = ResourceDialogBox(sheet_.DialogLib, IDD_CUSTOM_SIZE, nullptr, DialogDm_FreeSize,
                                             reinterpret_cast<LPARAM>(&r));
    const std::string what = platform::ToUtf8(c.width) + " x " + platform::ToUtf8(c.length);
    if (c.warning) {
      EXPECT_EQ(result, IDCANCEL) << what;
      EXPECT_TRUE(Warned(c.warning)) << what << platform::ToUtf8(Recorded());
      EXPECT_EQ(r.width, 1000) << what;
    } else {
      EXPECT_EQ(result, IDOK) << what << platform::ToUtf8(Recorded());
      EXPECT_EQ(r.width, c.w) << what;
      EXPECT_EQ(r.length, c.l) << what;
    }
  }
}

TEST_F(PaperFeedDialogsTest, CustomSizeUnitSwitchAndDefaultSize) {
  // Starts in inches with kind 1. The script goes to millimetres, fails to go back because of the
  // 300 mm width, and then takes the model's default size.
  CustomSizeRequest r = {1000, 1500, 1, 1, &sheet_};
  std::u16string mm, range;
  bool stayedMm = false;
  Run({[](HWND d) { Retype(d, IDC_CUSTOM_WIDTH, u"8.5"); }, [](HWND d) { Click(d, IDC_CUSTOM_MM); },
       [&](HWND d) {
         mm = Text(d, IDC_CUSTOM_WIDTH);
         range = Text(d, IDC_CUSTOM_RANGE + 2);
       },
       [](HWND d) { Retype(d, IDC_CUSTOM_WIDTH, u"300"); }, [](HWND d) { Click(d, IDC_CUSTOM_INCH); },
       [&](HWND d) { stayedMm = IsDlgButtonChecked(d, IDC_CUSTOM_MM) == BST_CHECKED; },
       [](HWND d) { Click(d, IDC_CUSTOM_DEFAULT_SIZE); }, [](HWND d) { Click(d, IDOK); }});
  EXPECT_EQ(ResourceDialogBox(sheet_.DialogLib, IDD_CUSTOM_SIZE, nullptr, DialogDm_FreeSize,
                              reinterpret_cast<LPARAM>(&r)),
            IDOK);
  EXPECT_EQ(mm, u"215.9");
  EXPECT_EQ(range, u"215.9") << "the maximum width in millimetres";
  EXPECT_TRUE(stayedMm);
  EXPECT_TRUE(Warned(1905));
  // The model's default paper (Letter), not converted again at OK.
  INT w = 0, l = 0;
  // The expected size comes from the capabilities, so the test does not depend on which paper is
  // the default. It must come out unchanged although the unit was switched earlier.
  GetPaperSize(&sheet_.Caps, sheet_.Caps.activePapers.defaultIndex, &w, &l);
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.length, l);
  EXPECT_EQ(r.unit, 0);
  EXPECT_EQ(r.kind, 1) << "template 1900 leaves the kind as passed";
}

TEST_F(PaperFeedDialogsTest, CustomSizeTemplateWithKindReturnsIt) {
  CustomSizeRequest r = {1000, 1500, 0, 0, &sheet_};
  // This template has the controls for the kind, so the choice replaces the 0 passed in. The size
  // is not touched and comes back as it was.
  Run({[](HWND d) { Click(d, IDC_CUSTOM_KIND_264); }, [](HWND d) { Click(d, IDOK); }});
  EXPECT_EQ(ResourceDialogBox(sheet_.DialogLib, IDD_CUSTOM_SIZE_KIND, nullptr, DialogDm_FreeSize,
                              reinterpret_cast<LPARAM>(&r)),
            IDOK);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.width, 1000);
}

// ---- The N-up grid.

TEST_F(PaperFeedDialogsTest, GridDialogStoresRowsColumnsAndOrder) {
  struct Case {
    const char16_t *rows, *columns;
    LONG nupRows, nupColumns, pages;
  };
  // In the first case 2 columns are raised to 4, the number of rows. 0, 33 and an empty field
  // become 1, while 32 is still accepted. The pages are the product of what is stored: 2 x 32
  // gives 64.
  const Case cases[] = {{u"4", u"2", 4, 4, 16}, {u"0", u"3", 1, 3, 3}, {u"33", u"", 1, 1, 1}, {u"2", u"32", 2, 32, 64}};
  for (const Case& c : cases) {
    // The low word holds the portrait order and the high word the landscape order, each as one bit
    // at the position of the combo box entry. 0x20001 is entry 0 for portrait and entry 1 for
    // landscape, whose text the first step reads.
    dm_.Private.NupOrder = 0x20001;
    std::u16string landscapeShown;
    Run({[&](HWND d) {
           WCHAR t[128] = {};
           LRESULT at = SendDlgItemMessageW(d, IDC_NUP_GRID_LANDSCAPE_ORDER, CB_GETCURSEL, 0, 0);
           SendDlgItemMessageW(d, IDC_NUP_GRID_LANDSCAPE_ORDER, CB_GETLBTEXT, static_cast<WPARAM>(at),
                               reinterpret_cast<LPARAM>(t));
           landscapeShown = t;
         },
         [&](HWND d) { SetDlgItemTextW(d, IDC_NUP_GRID_ROWS, c.rows); },
         [&](HWND d) { SetDlgItemTextW(d, IDC_NUP_GRID_COLUMNS, c.columns); },
         [](HWND d) { ChooseCombo(d, IDC_NUP_GRID_PORTRAIT_ORDER, 2); },
         [](HWND d) { ChooseCombo(d, IDC_NUP_GRID_LANDSCAPE_ORDER, 3); }, [](HWND d) { Click(d, IDOK); }});
    EXPECT_EQ(ResourceDialogBox(sheet_.DialogLib, IDD_NUP_GRID, nullptr, DialogDm_POSCustom,
                                reinterpret_cast<LPARAM>(&sheet_)),
              IDOK);
    EXPECT_EQ(landscapeShown, String(7401));
    EXPECT_EQ(dm_.Private.NupRows, c.nupRows);
    EXPECT_EQ(dm_.Private.NupColumns, c.nupColumns);
    EXPECT_EQ(dm_.Private.PagesPerSheet, c.pages);
    // Portrait entry 2 gives bit value 4 and landscape entry 3 gives 8 in the high word, together
    // 0x80004.
    EXPECT_EQ(dm_.Private.NupOrder, 0x80004u);
  }
  // Cancel changes nothing; the spin wraps.
  const DriverDevMode before = dm_;
  std::u16string wrapped;
  Run({[](HWND d) { SetDlgItemTextW(d, IDC_NUP_GRID_ROWS, u"32"); },
       [](HWND d) {
         // Stands for a click on the upper arrow of the spin control. From 32, the highest number
         // of rows, it goes round to 1.
         SendMessageW(d, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0),
                      reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_NUP_GRID_ROWS_SPIN)));
       },
       [&](HWND d) { wrapped = Text(d, IDC_NUP_GRID_ROWS); }, [](HWND d) { Click(d, IDCANCEL); }});
  EXPECT_EQ(ResourceDialogBox(sheet_.DialogLib, IDD_NUP_GRID, nullptr, DialogDm_POSCustom,
                              reinterpret_cast<LPARAM>(&sheet_)),
            IDCANCEL);
  EXPECT_EQ(wrapped, u"1");
  // The rows shown had changed twice by then, so the equal bytes show that the fields are stored
  // at OK or put back by Cancel.
  EXPECT_EQ(std::memcmp(&before, &dm_, sizeof dm_), 0);
}

}  // namespace
