// Message boxes, the common dialogs, help and ShellExecuteW: answered from
// the script's queue, recorded, and cancelled when nothing is queued.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/common_dialogs.h"
#include "platform/window/dialog.h"

namespace {

// Entries come back joined by line feeds with none after the last, as the expected strings below
// show. The text is read up to its terminating zero, within 2048 characters.
std::u16string Recorded() {
  WCHAR buf[2048];
  PlatformGetRecordedCalls(buf, 2048);
  return buf;
}

class CommonDialogTest : public ::testing::Test {
 protected:
  // The queue and the record outlive a single test. Without this, an unused answer would be taken
  // by the next test's dialog and old calls would show up in its record.
  void SetUp() override {
    PlatformClearAnswers();
    PlatformClearRecordedCalls();
  }
};

TEST_F(CommonDialogTest, MessageBoxTakesTheQueuedAnswerOrCancels) {
  PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDYES, nullptr);
  EXPECT_EQ(MessageBoxW(nullptr, u"Replace?", u"Driver", MB_YESNO | MB_ICONWARNING), IDYES);
  // The one queued answer is spent, so each box falls back to its own way out: No for a yes/no
  // box, OK for a box with only OK, Cancel where there is a Cancel button.
  EXPECT_EQ(MessageBoxW(nullptr, u"Again?", u"Driver", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Done", u"Driver", MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"Retry?", u"Driver", MB_RETRYCANCEL), IDCANCEL);
  // Each entry holds caption, text, style in hex and the answer. 0x34 is MB_YESNO (4) plus
  // MB_ICONWARNING (0x30), and 6 is IDYES.
  EXPECT_EQ(Recorded(),
            u"MessageBoxW Driver|Replace?|0x34 -> 6\nMessageBoxW Driver|Again?|0x4 -> 7\n"
            u"MessageBoxW Driver|Done|0x40 -> 1\nMessageBoxW Driver|Retry?|0x5 -> 2");
}

TEST_F(CommonDialogTest, ColourFontAndFileDialogsFillTheirRecords) {
  COLORREF custom[16] = {};
  CHOOSECOLORW cc{sizeof cc, nullptr, nullptr, RGB(1, 2, 3), custom, CC_RGBINIT | CC_FULLOPEN, 0, nullptr, nullptr};
  EXPECT_FALSE(ChooseColorW(&cc));  // nothing queued: cancelled
  // A cancelled dialog leaves the caller's colour as it was.
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  PlatformQueueAnswer(PLATFORM_ANSWER_COLOR, RGB(200, 0, 10), nullptr);
  EXPECT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(200, 0, 10));

  LOGFONTW lf{};
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_TTONLY | CF_INITTOLOGFONTSTRUCT;
  PlatformQueueAnswer(PLATFORM_ANSWER_FONT, 12, u"Arial");
  ASSERT_TRUE(ChooseFontW(&cf));
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Arial");
  // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels. The height is negative because it
  // measures the characters, not the cell; iPointSize counts tenths of a point, hence 120.
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_EQ(cf.iPointSize, 120);

  WCHAR file[20] = u"old.dat";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 20;
  PlatformQueueAnswer(PLATFORM_ANSWER_FILE, 0, u"C:\\Users\\a\\b.wmk");
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"C:\\Users\\a\\b.wmk");
  // The folder part is 11 characters long, so the file name starts at index 11. The dot is at 12
  // and the extension starts after it, at 13.
  EXPECT_EQ(ofn.nFileOffset, 11);
  EXPECT_EQ(ofn.nFileExtension, 13);
  // A name longer than the caller's buffer is refused, not cut.
  PlatformQueueAnswer(PLATFORM_ANSWER_FILE, 0, u"C:\\a\\very\\long\\name.wmk");
  // This path has 23 characters and needs 24 with its zero, but the buffer holds 20. The earlier
  // path, with 16, did fit.
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(std::u16string(file), u"C:\\Users\\a\\b.wmk");
}

TEST_F(CommonDialogTest, HelpAndShellAreRecordedAndNothingRuns) {
  // With nothing queued, help answers TRUE, unlike the dialogs, which cancel. The queued 0 turns
  // the next call into a failure.
  EXPECT_TRUE(WinHelpW(nullptr, u"C:\\drv\\zdhk.hlp", HELP_CONTEXT, 1200));
  PlatformQueueAnswer(PLATFORM_ANSWER_HELP, 0, nullptr);
  EXPECT_FALSE(WinHelpW(nullptr, u"C:\\drv\\zdhk.hlp", HELP_CONTENTS, 0));
  // ShellExecuteW reports success by any value above 32, so 42 reads as success to a caller.
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(ShellExecuteW(nullptr, u"open", u"https://example.invalid/", nullptr, nullptr,
                                                     SW_SHOWNORMAL)),
            42);
  // Compared with its earlier value, because SetUp doesn't reset the beep count.
  DWORD before = PlatformBeepCount();
  MessageBeep(0xFFFFFFFF);
  EXPECT_EQ(PlatformBeepCount(), before + 1);
  // The context number is recorded in hex: 1200 is 0x4B0. The empty fields of the ShellExecuteW
  // entry are its null parameters and folder.
  EXPECT_EQ(Recorded(),
            u"WinHelpW C:\\drv\\zdhk.hlp|0x1|0x4B0 -> 1\nWinHelpW C:\\drv\\zdhk.hlp|0x3|0x0 -> 0\n"
            u"ShellExecuteW open|https://example.invalid/|||1 -> 42\nMessageBeep 0xFFFFFFFF");
}

TEST_F(CommonDialogTest, ControlHelpShowsTheTopicTheTablePairsWithTheControl) {
  HWND dialog = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  // For a child window the menu argument carries the control id, here 112, which the help table is
  // searched for.
  HWND paper = CreateWindowExW(0, u"Button", u"", WS_CHILD, 0, 0, 10, 10, dialog,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(112)), nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"Button", u"", WS_CHILD, 0, 20, 10, 10, dialog,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(999)), nullptr, nullptr);
  // Pairs of control id and help context, closed by 0, 0. The pair for 999 stands behind the end
  // on purpose.
  const DWORD table[] = {110, 5020, 112, 5021, 0, 0, 999, 1};
  EXPECT_TRUE(WinHelpW(paper, u"C:\\drv\\zdhk.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(table)));
  EXPECT_TRUE(WinHelpW(paper, u"C:\\drv\\zdhk.hlp", HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(table)));
  // The table ends at 0, 0: a pair after it is not read.
  EXPECT_TRUE(WinHelpW(other, u"C:\\drv\\zdhk.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(table)));
  // With no table at all the call still succeeds and is recorded as having no context.
  EXPECT_TRUE(WinHelpW(other, u"C:\\drv\\zdhk.hlp", HELP_CONTEXTMENU, 0));
  EXPECT_EQ(Recorded(),
            u"WinHelpW C:\\drv\\zdhk.hlp|0xC|control 112: context 5021 -> 1\n"
            u"WinHelpW C:\\drv\\zdhk.hlp|0xA|control 112: context 5021 -> 1\n"
            u"WinHelpW C:\\drv\\zdhk.hlp|0xC|control 999: no context -> 1\n"
            u"WinHelpW C:\\drv\\zdhk.hlp|0xA|control 999: no context -> 1");
  // Takes the two child buttons with it.
  DestroyWindow(dialog);
}

}  // namespace
