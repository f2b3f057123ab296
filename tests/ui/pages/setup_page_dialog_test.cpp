// The Setup page of the sample DialogLibrary (template 100, SetupDlgProc)
// on the CL4100 of the sample machine: the output paper list, the source
// picture and its trays, the direct-queue message and the manual two-sided
// warning.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/propsheet.h"
#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/layout_preview.h"
#include "ui/pages/setup_page.h"
#include "resources/dialog_ids.h"

namespace {

// The person in front of a modal dialog on the page: notes the texts of
// the manual two-sided warning and presses OK.
struct Person {
  int warnings = 0;
  std::u16string message;
};
Person* g_person = nullptr;
BOOL CALLBACK PressOk(HWND modal, LPVOID) {
  if (!modal || !g_person) return FALSE;
  WCHAR text[256] = {};
  if (GetDlgItemTextW(modal, IDC_MANUAL_DUPLEX_MESSAGE, text, 256) > 0) {
    ++g_person->warnings;
    g_person->message = text;
  }
  SendMessageW(modal, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(modal, IDOK)));
  return TRUE;
}

// Template 100 of the sample DialogLibrary run by SetupDlgProc on the
// CL4100 of the sample machine, with the sheet's libraries and printer.
class SetupPageDialogTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    Attach();
    dm_ = Default(zdtest::kCl4100);
    std::memset(static_cast<void*>(&sheet_), 0, sizeof sheet_);
    sheet_.DevMode = &dm_.Public;
    sheet_.PrivateDm = &dm_.Private;
    ModelCaps* caps = GetModelCaps(dm_.Private.DriverName);
    ASSERT_NE(caps, nullptr);
    sheet_.Caps = *caps;
    sheet_.MayEdit = 1;
    sheet_.PrinterHandle = Open(zdtest::kCl4100);
    zdtest::OpenSheetLibraries(sheet_);
    if (HasFatalFailure()) return;
    ASSERT_EQ(RegisterCustomControls(nullptr), 1);
    PlatformClearAnswers();
    PlatformClearRecordedCalls();
    g_person = &person_;
    PlatformSetIdleHook(PressOk, nullptr);
  }
  void TearDown() override {
    PlatformSetIdleHook(nullptr, nullptr);
    g_person = nullptr;
    if (frame_) DestroyWindow(frame_);
    FreeResourceLibrary(sheet_.StringLib);
    FreeResourceLibrary(sheet_.DialogLib);
    UiPrinterTest::TearDown();
  }
  void OpenPage() {
    PROPSHEETPAGEW psp{};
    psp.lParam = reinterpret_cast<LPARAM>(&sheet_);
    // The page is a child dialog: the sheet's frame holds it.
    frame_ = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 420, nullptr, nullptr, nullptr,
                             nullptr);
    UpdateWindow(frame_);  // the frame painted before the page comes on it
    page_ = CreateDialogParamW(sheet_.DialogLib, MAKEINTRESOURCEW(100), frame_, SetupDlgProc,
                               reinterpret_cast<LPARAM>(&psp));
    ASSERT_NE(page_, nullptr);
    ShowWindow(page_, SW_SHOW);
    SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  }
  void Choose(int id, LRESULT at) {
    SendDlgItemMessageW(page_, id, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page_, id)));
  }
  LRESULT Data(int id, LRESULT at) { return SendDlgItemMessageW(page_, id, CB_GETITEMDATA, static_cast<WPARAM>(at), 0); }
  LRESULT Count(int id) { return SendDlgItemMessageW(page_, id, CB_GETCOUNT, 0, 0); }
  LRESULT Chosen(int id) { return Data(id, SendDlgItemMessageW(page_, id, CB_GETCURSEL, 0, 0)); }
  std::u16string Text(int id, LRESULT at) {
    WCHAR text[256] = {};
    SendDlgItemMessageW(page_, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return text;
  }
  INT Source(int id, LRESULT at) { return GetSourceCode(&sheet_.Caps, static_cast<INT>(Data(id, at))); }
  // A press and release of the left button at a pixel of the picture.
  void ClickPicture(int x, int y) {
    HWND picture = GetDlgItem(page_, IDC_SETUP_SOURCE_PICTURE);
    SendMessageW(picture, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(picture, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  static std::u16string Recorded() {
    WCHAR buf[8192] = {};
    PlatformGetRecordedCalls(buf, 8192);
    return buf;
  }
  bool Visible(int id) { return IsWindowVisible(GetDlgItem(page_, id)) != FALSE; }
  alignas(8) DriverDevMode dm_;
  SheetContext sheet_;
  HWND frame_ = nullptr, page_ = nullptr;
  Person person_;
};

TEST_F(SetupPageDialogTest, OutputPaperListNamesBothPapersAndOffersOnlyWhatCanBePrintedOn) {
  PrivateDevMode& pd = *sheet_.PrivateDm;
  const INT def = GetPaperCode(&sheet_.Caps, sheet_.Caps.activePapers.defaultIndex);
  sheet_.DevMode->dmPaperSize = 5;  // Legal onto ...
  pd.PaperFlags = 1;
  pd.FitPaperSize = 4242;           // ... a paper the model does not have
  pd.FirstUserWidth = pd.FirstUserLength = 1;
  OpenPage();
  // Fit to page shows the output papers in place of the paper sizes.
  EXPECT_TRUE(Visible(613));
  EXPECT_FALSE(Visible(112));
  EXPECT_EQ(pd.FitPaperSize, def);
  INT w = 0, l = 0;
  GetPaperSize(&sheet_.Caps, sheet_.Caps.activePapers.defaultIndex, &w, &l);
  EXPECT_EQ(pd.FirstUserWidth, w);
  EXPECT_EQ(pd.FirstUserLength, l);
  EXPECT_EQ(Chosen(613), def);
  auto check = [&](bool booklet) {
    ASSERT_GT(Count(613), 0);
    for (LRESULT i = 0; i < Count(613); ++i) {
      EXPECT_EQ(Text(613, i).rfind(u"Legal -> ", 0), 0u) << i;
      INT row = FindPaperIndex(&sheet_.Caps, static_cast<INT>(Data(613, i)));
      ASSERT_GE(row, 0);
      EXPECT_NE(Data(613, i), 264);
      EXPECT_EQ(GetPaperSourceMask(&sheet_.Caps, row) & 0x200, 0u) << i;
      if (booklet) {
        EXPECT_NE(GetPaperSourceMask(&sheet_.Caps, row) & 0x100, 0u) << i;
      }
    }
  };
  check(false);
  const LRESULT all = Count(613);
  // An output paper chosen: its code and size.
  LRESULT a4 = -1;
  for (LRESULT i = 0; i < Count(613); ++i)
    if (Data(613, i) == 9) a4 = i;
  ASSERT_GE(a4, 0);
  Choose(613, a4);
  EXPECT_EQ(pd.FitPaperSize, 9);
  EXPECT_EQ(pd.FirstUserWidth, 2100);
  EXPECT_EQ(pd.FirstUserLength, 2970);
  EXPECT_EQ(Text(613, SendDlgItemMessageW(page_, IDC_SETUP_OUTPUT_PAPER_LIST, CB_GETCURSEL, 0, 0)), u"Legal -> A4");
  // A booklet offers the two-sided papers only.
  pd.LayoutMode = 1;
  SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  check(true);
  EXPECT_LE(Count(613), all);
  // Without fit to page the paper sizes are back.
  pd.LayoutMode = 0;
  pd.PaperFlags = 0;
  SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  EXPECT_TRUE(Visible(112));
  EXPECT_FALSE(Visible(613));
}

// Long Paper, a size the job gives, printed on another paper: the paper
// text, the output paper list and the summary name it with its size filled
// in, never with the format's conversions.
TEST_F(SetupPageDialogTest, LongPaperIsNamedWithItsSize) {
  PrivateDevMode& pd = *sheet_.PrivateDm;
  sheet_.DevMode->dmPaperSize = 263;
  pd.UserPaperWidth = 2159, pd.UserPaperLength = 2794, pd.CustomSizeUnit = 0;
  sheet_.DevMode->dmPaperWidth = 2159, sheet_.DevMode->dmPaperLength = 2794;
  OpenPage();
  auto plain = [](const std::u16string& t) { return t.find(u'%') == std::u16string::npos; };
  WCHAR text[256] = {};
  GetDlgItemTextW(page_, IDC_PAPER_TEXT, text, 256);
  EXPECT_TRUE(plain(text)) << platform::ToUtf8(text);
  EXPECT_NE(std::u16string(text).find(u"215.9 x 279.4"), std::u16string::npos) << platform::ToUtf8(text);
  FormatPaperText(&sheet_, FALSE, text, 256);
  EXPECT_TRUE(plain(text)) << platform::ToUtf8(text);
  for (LRESULT i = 0; i < Count(613); ++i) EXPECT_TRUE(plain(Text(613, i))) << platform::ToUtf8(Text(613, i));
  for (LRESULT i = 0; i < Count(112); ++i) EXPECT_TRUE(plain(Text(112, i))) << platform::ToUtf8(Text(112, i));
  FormatSettingsSummary(&sheet_, 7, text, 256);
  EXPECT_TRUE(plain(text)) << platform::ToUtf8(text);
}

// The first page from another source prints, and the page says so.
TEST_F(SetupPageDialogTest, TheFirstPagesOtherSourceIsShown) {
  PrivateDevMode& pd = *sheet_.PrivateDm;
  pd.CoverPrint = 1;
  pd.CoverSource = 7;  // the manual feed
  OpenPage();
  HWND text = GetDlgItem(page_, IDC_FIRST_PAGE_SOURCE_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(Visible(33));
  WCHAR shown[256] = {};
  GetWindowTextW(text, shown, 256);
  EXPECT_EQ(std::u16string(shown).rfind(u"First page : ", 0), 0u) << platform::ToUtf8(shown);
}

// The two-sided choice shows its picture (one sheet, a sheet turned over
// its long or its short edge) and its help button, and the page its logo.
TEST_F(SetupPageDialogTest, TwoSidedPictureFollowsTheChoiceAndTheLogoIsShown) {
  sheet_.PrivateDm->DeviceOption |= DEVICE_OPTION_DUPLEX;  // the unit installed
  OpenPage();
  ASSERT_TRUE(Visible(131));
  EXPECT_TRUE(Visible(132));
  EXPECT_EQ(Visible(133), HelpAvailable() != FALSE);
  std::vector<std::vector<COLORREF>> seen;
  for (LRESULT d : {1, 2, 3}) {
    LRESULT at = -1;
    for (LRESULT i = 0; i < Count(131); ++i)
      if (Data(131, i) == d) at = i;
    ASSERT_GE(at, 0) << d;
    Choose(131, at);
    ASSERT_EQ(sheet_.DevMode->dmDuplex, d);
    seen.push_back(zdtest::ControlPixels(GetDlgItem(page_, IDC_TWO_SIDED_PICTURE)));
    EXPECT_TRUE(zdtest::DrawsAPicture(seen.back())) << d;
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_NE(seen[0], seen[2]);
  EXPECT_TRUE(zdtest::DrawsAPicture(zdtest::ControlPixels(GetDlgItem(page_, IDC_LOGO))));
  // Without two-sided printing (the booklet prints both sides itself) the
  // picture and the help button go with the list.
  LRESULT booklet = -1;
  for (LRESULT i = 0; i < Count(121); ++i)
    if (Data(121, i) == 1) booklet = i;
  ASSERT_GE(booklet, 0);
  Choose(121, booklet);
  EXPECT_FALSE(Visible(131));
  EXPECT_FALSE(Visible(132));
  EXPECT_FALSE(Visible(133));
}

TEST_F(SetupPageDialogTest, SourcePictureChoosesTheTrayOfTheListsItemAndFollowsIt) {
  DEVMODEW* dm = sheet_.DevMode;
  // One option tray on a model class with four trays: automatic, the
  // first tray, the option tray and the manual feed.
  sheet_.Caps.modelId = 17;
  sheet_.PrivateDm->SourceOption = 1;
  OpenPage();
  ASSERT_EQ(Count(114), 4 + sheet_.Caps.paperTypeSources.count);
  EXPECT_EQ(Source(114, 2), 259);
  ClickPicture(38, 49);  // the option tray
  EXPECT_EQ(dm->dmDefaultSource, 259);
  EXPECT_EQ(Source(114, SendDlgItemMessageW(page_, IDC_SETUP_SOURCE_LIST, CB_GETCURSEL, 0, 0)), 259);
  EXPECT_EQ(GetFocus(), GetDlgItem(page_, IDC_SETUP_SOURCE_LIST));
  ClickPicture(68, 20);  // the manual feed's slot
  EXPECT_EQ(dm->dmDefaultSource, 4);
  // The manual feed's tray is out now: a click there names the source
  // already chosen and changes nothing.
  ClickPicture(80, 25);
  EXPECT_EQ(dm->dmDefaultSource, 4);
  // The list moves the picture: the arrow keys go on from its tray.
  Choose(114, 1);
  EXPECT_EQ(dm->dmDefaultSource, 1);
  SendDlgItemMessageW(page_, IDC_SETUP_SOURCE_PICTURE, WM_KEYUP, VK_LEFT, 0);
  EXPECT_EQ(dm->dmDefaultSource, 7);
  // Outside every tray nothing is chosen.
  ClickPicture(2, 2);
  EXPECT_EQ(dm->dmDefaultSource, 7);
  // Most model classes have two trays, the first one its drawer.
  sheet_.Caps.modelId = 41;
  SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  ClickPicture(68, 20);
  EXPECT_EQ(dm->dmDefaultSource, 7);
  ClickPicture(38, 37);
  EXPECT_EQ(dm->dmDefaultSource, 1);
  // A page without the picture takes no regions.
  HWND bare = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetSourcePicture(bare, 9, &sheet_);
  DestroyWindow(bare);
}

TEST_F(SetupPageDialogTest, DirectQueueRefusesBookletAndPrintsOneSided) {
  PRINTER_INFO_2W* info = GetPrinterInfo2(sheet_.PrinterHandle);
  ASSERT_NE(info, nullptr);
  info->Attributes |= PRINTER_ATTRIBUTE_DIRECT;
  ASSERT_TRUE(SetPrinterW(sheet_.PrinterHandle, 2, reinterpret_cast<LPBYTE>(info), 0));
  GlobalFree(info);
  sheet_.DevMode->dmDuplex = 2;
  OpenPage();
  EXPECT_EQ(sheet_.DevMode->dmDuplex, 1);
  EXPECT_EQ(sheet_.PrivateDm->DuplexActive, 0);
  EXPECT_EQ(Chosen(131), 1);  // the two-sided list shows what prints
  const std::u16string shown = Recorded();
  EXPECT_NE(shown.find(u"MessageBoxW VEK Printer Driver|This printer prints directly"), std::u16string::npos)
      << platform::ToUtf8(shown);
  EXPECT_NE(shown.find(u"|0x30"), std::u16string::npos);
  // The booklet is refused after the message.
  LRESULT booklet = -1;
  for (LRESULT i = 0; i < Count(121); ++i)
    if (Data(121, i) == 1) booklet = i;
  ASSERT_GE(booklet, 0);
  Choose(121, booklet);
  EXPECT_EQ(sheet_.PrivateDm->LayoutMode, 0);
  EXPECT_EQ(Chosen(121), 0);
}

TEST_F(SetupPageDialogTest, ManualTwoSidedWarningComesWithTheFirstTrayInABooklet) {
  // Without the duplex unit the driver prints the booklet's backs by hand.
  sheet_.PrivateDm->DeviceOption &= static_cast<WORD>(~DEVICE_OPTION_DUPLEX);
  OpenPage();
  LRESULT booklet = -1;
  for (LRESULT i = 0; i < Count(121); ++i)
    if (Data(121, i) == 1) booklet = i;
  ASSERT_GE(booklet, 0);
  Choose(114, 1);  // the first tray, one-sided: no warning
  EXPECT_EQ(sheet_.DevMode->dmDefaultSource, 1);
  EXPECT_EQ(person_.warnings, 0);
  Choose(121, booklet);  // printed on both sides by hand
  ASSERT_EQ(sheet_.PrivateDm->LayoutMode, 1);
  EXPECT_EQ(person_.warnings, 1);
  EXPECT_EQ(person_.message.rfind(u"Print the other sides", 0), 0u);
}

TEST_F(SetupPageDialogTest, NoManualTwoSidedWarningForOneSidedOrWithTheDuplexUnit) {
  // The model's own one-sided default from the first tray, without the
  // duplex unit.
  sheet_.PrivateDm->DeviceOption &= static_cast<WORD>(~DEVICE_OPTION_DUPLEX);
  OpenPage();
  EXPECT_EQ(sheet_.DevMode->dmDuplex, 1);
  Choose(114, 1);
  ASSERT_EQ(sheet_.DevMode->dmDefaultSource, 1);
  EXPECT_EQ(sheet_.PrivateDm->DuplexActive, 0);
  EXPECT_EQ(person_.warnings, 0);
  // Two-sided printing from the first tray with the duplex unit installed.
  sheet_.PrivateDm->DeviceOption |= DEVICE_OPTION_DUPLEX;
  SendMessageW(page_, WM_CHILDACTIVATE, 0, 0);
  LRESULT longEdge = -1;
  for (LRESULT i = 0; i < Count(131); ++i)
    if (Data(131, i) == 2) longEdge = i;
  ASSERT_GE(longEdge, 0);
  Choose(131, longEdge);
  EXPECT_EQ(sheet_.DevMode->dmDuplex, 2);
  Choose(114, 0);
  Choose(114, 1);
  EXPECT_EQ(sheet_.DevMode->dmDefaultSource, 1);
  EXPECT_EQ(person_.warnings, 0);
}

}  // namespace
