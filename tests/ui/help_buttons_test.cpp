// Help handling when the platform's help program cannot show the driver's
// help: help messages are blocked and the Help buttons give their place up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system/machine.h"
#include "platform/window/propsheet.h"
#include "settings/process_state.h"
#include "tests/support/fresh_machine.h"
#include "ui/controls/dialog_utils.h"

namespace {

// Places a file in the machine's Windows folder with which HelpAvailable() is false, then tests
// how help messages and Help buttons are treated in that state. The result of CheckHelpProgram()
// outlives a test, so the fixture calls it after placing the file and again after removing it. The
// button test works on a bare popup whose children carry the ids of dialog buttons.
class NoHelpTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    std::string target = Linux(u"C:\\Windows\\WINHLP32.EXE");
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    // copy_file throws when the target exists, so each test relies on TearDown() having removed
    // the file.
    std::filesystem::copy_file(std::string(ZD_BIN_DIR) + "/ui_winhlp32.rsrc", target);
    CheckHelpProgram();
    ASSERT_FALSE(HelpAvailable());
    dialog_ = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 100, nullptr, nullptr,
                              nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    std::filesystem::remove(Linux(u"C:\\Windows\\WINHLP32.EXE"));
    CheckHelpProgram();  // help again for the other tests of the process
    FreshMachine::TearDown();
  }
  HWND Button(int id, int x) {
    return CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE, x, 60, 50, 14, dialog_,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  RECT Place(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog_, &a);
    ScreenToClient(dialog_, &b);
    return RECT{a.x, a.y, b.x, b.y};
  }
  HWND dialog_ = nullptr;
};

TEST_F(NoHelpTest, HelpMessagesAreBlocked) {
  // These differ just in their code: PSN_HELP has to be blocked and PSN_APPLY let through, so
  // WM_NOTIFY alone cannot decide.
  NMHDR help{nullptr, 0, PSN_HELP}, apply{nullptr, 0, PSN_APPLY};
  struct Case {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    INT blocked;
  } cases[] = {
      {WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&help), 1},  {WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply), 0},
      {WM_HELP, 0, 0, 1},                                  {WM_CONTEXTMENU, 0, 0, 1},
      {WM_COMMAND, MAKEWPARAM(50, BN_CLICKED), 0, 1},      {WM_COMMAND, MAKEWPARAM(51, BN_CLICKED), 0, 0},
      {WM_INITDIALOG, 0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBlockedHelpMessage(c.msg, c.wParam, c.lParam), c.blocked) << c.msg;
}

// Each button moves into its right neighbour's place: Cancel from x 70 to Help's 130, OK from 10
// to Cancel's old 70.
TEST_F(NoHelpTest, HelpButtonsGiveTheirPlaceUp) {
  HWND ok = Button(IDOK, 10), cancel = Button(IDCANCEL, 70), help = Button(IDC_HELP_BUTTON, 130);
  RECT cancelAt = Place(cancel), helpAt = Place(help);
  RemoveHelpButton(dialog_);
  EXPECT_FALSE(IsWindowVisible(help));
  EXPECT_FALSE(IsWindowEnabled(help));
  RECT r = Place(cancel);
  EXPECT_TRUE(EqualRect(&r, &helpAt));
  r = Place(ok);
  EXPECT_TRUE(EqualRect(&r, &cancelAt));
  // With the old Help button gone, the new one is the sole child with that id; OK, now at 70, must
  // go to x 200.
  DestroyWindow(cancel);
  DestroyWindow(help);
  help = Button(IDC_HELP_BUTTON, 200);
  helpAt = Place(help);
  RemoveHelpButtonOkOnly(dialog_);
  r = Place(ok);
  EXPECT_TRUE(EqualRect(&r, &helpAt));
  EXPECT_FALSE(IsWindowVisible(help));
}

}  // namespace
