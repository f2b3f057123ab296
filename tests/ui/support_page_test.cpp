// The Support page: added to the document sheet only for a model whose
// capability section names both the support address and the library, its
// button opening the address read anew at each click, and only web
// addresses handed to the shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/system/profile.h"
#include "platform/system/resource.h"
#include "platform/window/propsheet.h"
#include "settings/capability_file.h"
#include "tests/ui/misc_sheet_fixture.h"
#include "ui/support_page.h"

namespace {

using zdtest::kCl4100;
using zdtest::kCl6500;

struct Pages {
  std::vector<HPROPSHEETPAGE> added;
};
// The handle `h` comes back as the value put into PROPSHEETUI_INFO beside this callback, here the
// address of the caller's Pages. Requests other than adding a ready page handle are answered 1 as
// well, but leave nothing in the list.
LONG_PTR CALLBACK AddPage(HANDLE h, UINT fn, LPARAM l1, LPARAM) {
  if (fn == CPSFUNC_ADD_HPROPSHEETPAGE) static_cast<Pages*>(h)->added.push_back(reinterpret_cast<HPROPSHEETPAGE>(l1));
  return 1;
}

class SupportPageTest : public zdtest::MiscSheetTest {
 protected:
  // The pages of a document sheet of the printer; the support library
  // while the sheet lives.
  size_t SheetPages(const char16_t* printer, HMODULE* library) {
    // The buffer starts zeroed and takes at most 63 characters, so the name stays terminated
    // whatever its length.
    WCHAR name[64] = {};
    std::u16string(printer).copy(name, 63);
    DOCUMENTPROPERTYHEADER header{sizeof header, 0, Open(printer), name, nullptr, nullptr, kDriverDevModeSize, 0};
    Pages pages;
    PROPSHEETUI_INFO info{sizeof info, PROPSHEETUI_INFO_VERSION, 0, PROPSHEETUI_REASON_INIT, &pages, AddPage,
                          reinterpret_cast<LPARAM>(&header), 0, 0};
    // The INIT call makes the driver add its pages through AddPage, and the DESTROY call below
    // ends the same sheet with the same info. The library has to be read between the two, as it is
    // expected to be null afterwards. The caller may therefore only compare the returned handle
    // with null, not use it.
    EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), 1);
    *library = GetSupportPageLibrary();
    // No real property sheet takes these pages over, so they are destroyed here, while the sheet
    // and its support library still live.
    for (HPROPSHEETPAGE p : pages.added) DestroyPropertySheetPage(p);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), 1);
    EXPECT_EQ(GetSupportPageLibrary(), nullptr);
    return pages.added.size();
  }
  // Needs MakeSheet first, since the capability file is found through the sheet's printer handle.
  // The section is fixed, so the change reaches only the CL6500. A failed ASSERT leaves this
  // helper but not the test that called it.
  void SetUrl(const char16_t* url) {
    WCHAR file[MAX_PATH];
    ASSERT_TRUE(FindCapabilityFile(sheet_->PrinterHandle, file, MAX_PATH));
    ASSERT_TRUE(WritePrivateProfileStringW(u"CL6500", u"AskVekURL", url, file));
  }
  // The record keeps the calls of earlier clicks, so a test that expects no new call compares this
  // count before and after.
  size_t ShellCalls() {
    const std::u16string r = Recorded();
    size_t n = 0;
    for (size_t at = r.find(u"ShellExecuteW"); at != std::u16string::npos; at = r.find(u"ShellExecuteW", at + 1)) ++n;
    return n;
  }
};

// The accepted cases show that the scheme's case does not matter. The refused ones cover a scheme
// with nothing behind it, a space in the address, other schemes, a plain path, an empty text and a
// scheme that merely begins with "http".
TEST_F(SupportPageTest, OnlyWebAddressesAreOpened) {
  struct Case {
    const char16_t* url;
    BOOL open;
  } const cases[] = {
      {u"https://support.vek.example/cl6500", TRUE}, {u"HTTP://support.vek.example", TRUE},
      {u"http://", FALSE},                            {u"https://a b", FALSE},
      {u"file:///C:/Windows/notepad.exe", FALSE},      {u"C:\\Windows\\System32\\cmd.exe", FALSE},
      {u"javascript:alert(1)", FALSE},                 {u"", FALSE},
      {u"ftp://support.vek.example", FALSE},           {u"httpx://support", FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSupportWebAddress(c.url), c.open) << platform::ToUtf8(c.url);
}

// The CL4100 gives the base count, so the test holds when the driver's other pages change in
// number for both models alike.
TEST_F(SupportPageTest, OnlyAModelWithBothKeysGetsThePage) {
  HMODULE library = nullptr;
  const size_t plain = SheetPages(kCl4100, &library);
  EXPECT_EQ(library, nullptr);
  EXPECT_EQ(SheetPages(kCl6500, &library), plain + 1);
  EXPECT_NE(library, nullptr);
}

TEST_F(SupportPageTest, TheButtonOpensTheAddressReadAtEachClick) {
  MakeSheet(kCl6500);
  HMODULE library = nullptr;
  WCHAR url[kSupportUrlChars], name[kSupportLibraryChars];
  ASSERT_TRUE(ReadSupportKeys(sheet_->PrinterHandle, kCl6500, url, name));
  WCHAR folder[MAX_PATH];
  ASSERT_TRUE(GetDriverFolder(folder, MAX_PATH, nullptr));
  // Folder and name are joined without a separator, so the folder must come with one at its end.
  library = LoadLibraryW((std::u16string(folder) + name).c_str());
  ASSERT_NE(library, nullptr);
  HRSRC info = FindResourceW(library, MAKEINTRESOURCEW(IDD_SUPPORT_PAGE), RT_DIALOG);
  ASSERT_NE(info, nullptr);
  auto t = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(library, info)));
  // A property sheet passes its page's PROPSHEETPAGEW as the dialog's creation parameter. The page
  // is made here without a sheet, so the test builds that structure itself, with the sheet's data
  // in lParam.
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof psp;
  psp.lParam = reinterpret_cast<LPARAM>(sheet_);
  HWND page = CreateDialogIndirectParamW(library, t, frame_, SupportPageProc, reinterpret_cast<LPARAM>(&psp));
  ASSERT_NE(page, nullptr);
  zdtest::Click(page, IDC_SUPPORT_BUTTON);
  EXPECT_NE(Recorded().find(u"ShellExecuteW |https://support.vek.example/cl6500|"), std::u16string::npos)
      << platform::ToUtf8(Recorded());
  // The address changes while the page stays open, so the second click finds the new one only if
  // the page did not keep the first.
  SetUrl(u"https://support.vek.example/other");
  zdtest::Click(page, IDC_SUPPORT_BUTTON);
  EXPECT_NE(Recorded().find(u"|https://support.vek.example/other|"), std::u16string::npos);
  // A program or a file is never handed to the shell.
  SetUrl(u"file:///C:/Windows/System32/cmd.exe");
  const size_t before = ShellCalls();
  zdtest::Click(page, IDC_SUPPORT_BUTTON);
  EXPECT_EQ(ShellCalls(), before);
  // The window goes before the library that its dialog template came from.
  DestroyWindow(page);
  FreeLibrary(library);
}

}  // namespace
