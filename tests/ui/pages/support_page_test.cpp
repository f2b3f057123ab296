// The Support page: added to the document sheet only for a model whose
// capability section names both the support address and the library, its
// button opening the address read anew at each click, and only web
// addresses handed to the shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "platform/system/resource.h"
#include "platform/window/paint.h"
#include "platform/window/propsheet.h"
#include "platform/window/window.h"
#include "settings/capability_file.h"
#include "tests/ui/misc_sheet_fixture.h"
#include "ui/pages/support_page.h"

namespace {

using zdtest::kCl4100;
using zdtest::kCl6500;

// Gathers the page handles that AddPage receives. It doesn't free them, so the test that owns it
// must destroy each handle.
struct Pages {
  std::vector<HPROPSHEETPAGE> added;
};
// Called back by the driver in place of a real property sheet host. The handle it gets is the
// hComPropSheet field of PROPSHEETUI_INFO, which the tests set to the address of their Pages. It
// answers 1 to requests other than adding a page too, without acting on them.
LONG_PTR CALLBACK AddPage(HANDLE h, UINT fn, LPARAM l1, LPARAM) {
  if (fn == CPSFUNC_ADD_HPROPSHEETPAGE) static_cast<Pages*>(h)->added.push_back(reinterpret_cast<HPROPSHEETPAGE>(l1));
  return 1;
}

class SupportPageTest : public zdtest::MiscSheetTest {
 protected:
  // The pages of a document sheet of the printer; the support library
  // while the sheet lives.
  size_t SheetPages(const char16_t* printer, HMODULE* library) {
    // copy() adds no terminator. The zeroed buffer and the limit of 63 characters leave one in
    // place, and a longer name is cut.
    WCHAR name[64] = {};
    std::u16string(printer).copy(name, 63);
    DOCUMENTPROPERTYHEADER header{sizeof header, 0, Open(printer), name, nullptr, nullptr, kDriverDevModeSize, 0};
    Pages pages;
    // The same info serves both the INIT and the DESTROY call, so anything INIT stores in it is
    // still there for DESTROY.
    PROPSHEETUI_INFO info{sizeof info, PROPSHEETUI_INFO_VERSION, 0, PROPSHEETUI_REASON_INIT, &pages, AddPage,
                          reinterpret_cast<LPARAM>(&header), 0, 0};
    EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), 1);
    *library = GetSupportPageLibrary();
    // No property sheet ever took these pages over, so nothing else would free them.
    for (HPROPSHEETPAGE p : pages.added) DestroyPropertySheetPage(p);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), 1);
    EXPECT_EQ(GetSupportPageLibrary(), nullptr);
    return pages.added.size();
  }
  // Needs MakeSheet first, for the printer handle that leads to the capability file. It writes to
  // the CL6500 section whatever printer the sheet belongs to.
  void SetUrl(const char16_t* url) {
    WCHAR file[MAX_PATH];
    ASSERT_TRUE(FindCapabilityFile(sheet_->PrinterHandle, file, MAX_PATH));
    ASSERT_TRUE(WritePrivateProfileStringW(u"CL6500", u"AskVekURL", url, file));
  }
  // Counts over the whole record, earlier clicks included, so a caller compares the counts before
  // and after an action.
  size_t ShellCalls() {
    const std::u16string r = Recorded();
    size_t n = 0;
    for (size_t at = r.find(u"ShellExecuteW"); at != std::u16string::npos; at = r.find(u"ShellExecuteW", at + 1)) ++n;
    return n;
  }
};

TEST_F(SupportPageTest, OnlyWebAddressesAreOpened) {
  // The cases cover a scheme in capitals, a scheme with nothing after it, a space inside the
  // address, and a scheme that merely begins with "http".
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

TEST_F(SupportPageTest, OnlyAModelWithBothKeysGetsThePage) {
  HMODULE library = nullptr;
  // The page count of the model without the keys is the baseline, so the test doesn't depend on
  // how many other pages a sheet has.
  const size_t plain = SheetPages(kCl4100, &library);
  EXPECT_EQ(library, nullptr);
  EXPECT_EQ(SheetPages(kCl6500, &library), plain + 1);
  EXPECT_NE(library, nullptr);
}

// A library named with a folder (or "..") is loaded from nowhere: the page
// is left out, as for a library that is not there.
TEST_F(SupportPageTest, TheLibraryComesFromTheDriverFolderOnly) {
  HMODULE library = nullptr;
  // Counted before the capability file is changed below, so each refused name must give exactly
  // one page less.
  const size_t withPage = SheetPages(kCl6500, &library);
  WCHAR file[MAX_PATH];
  MakeSheet(kCl6500);
  ASSERT_TRUE(FindCapabilityFile(sheet_->PrinterHandle, file, MAX_PATH));
  WCHAR folder[MAX_PATH];
  ASSERT_TRUE(GetDriverFolder(folder, MAX_PATH, nullptr));
  // The same library one folder up, reached through "..".
  std::u16string parent(folder);
  // The folder ends in a backslash. Dropping it and cutting after the one before turns
  // "...\x64\3\" into "...\x64\".
  parent.resize(parent.size() - 1);
  parent.resize(parent.rfind(u'\\') + 1);
  const std::u16string up = parent + u"ZDHKSUPP.DLL";
  // With a real copy in place, the ".." name leads to an existing file, so a missing file can't be
  // what keeps the page out.
  ASSERT_TRUE(CopyFileW((std::u16string(folder) + u"ZDHKSUPP.DLL").c_str(), up.c_str(), FALSE));
  for (const char16_t* name : {u"..\\ZDHKSUPP.DLL", u"C:\\Windows\\ZDHKSUPP.DLL", u"sub/ZDHKSUPP.DLL"}) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"CL6500", u"AskVekRES", name, file));
    EXPECT_EQ(SheetPages(kCl6500, &library), withPage - 1) << platform::ToUtf8(name);
    EXPECT_EQ(library, nullptr);
  }
}

// The picture is drawn as the library holds it: the top row of the page's
// picture has the colours of the bitmap's top row, from its first pixel.
TEST_F(SupportPageTest, ThePictureIsDrawnFromItsFirstPixel) {
  MakeSheet(kCl6500);
  DOCUMENTPROPERTYHEADER header{sizeof header, 0, sheet_->PrinterHandle, const_cast<LPWSTR>(kCl6500), nullptr,
                                nullptr, kDriverDevModeSize, 0};
  Pages pages;
  PROPSHEETUI_INFO info{sizeof info, PROPSHEETUI_INFO_VERSION, 0, PROPSHEETUI_REASON_INIT, &pages, AddPage,
                        reinterpret_cast<LPARAM>(&header), 0, 0};
  // INIT loads the support library, which must stay loaded until the DESTROY at the end because
  // dib and the dialog template point into it.
  ASSERT_EQ(DrvDocumentPropertySheets(&info, 0), 1);
  HMODULE library = GetSupportPageLibrary();
  ASSERT_NE(library, nullptr);
  HRSRC res = FindResourceW(library, MAKEINTRESOURCEW(IDB_SUPPORT_PICTURE), RT_BITMAP);
  ASSERT_NE(res, nullptr);
  const BYTE* dib = static_cast<const BYTE*>(LockResource(LoadResource(library, res)));
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, dib, sizeof bih);
  ASSERT_EQ(bih.biBitCount, 8);
  // In an 8-bit bitmap a biClrUsed of 0 means the full table of 256 colours.
  const DWORD colours = bih.biClrUsed ? bih.biClrUsed : 256;
  const BYTE* table = dib + bih.biSize;
  const LONG w = bih.biWidth, h = bih.biHeight;
  // A bitmap of positive height is stored bottom row first, so its top row comes last, after h - 1
  // rows. Rows are padded to four bytes: a width of 101 takes 104 bytes.
  const BYTE* topRow = table + colours * 4 + static_cast<size_t>((w + 3) / 4 * 4) * static_cast<size_t>(h - 1);

  HRSRC t = FindResourceW(library, MAKEINTRESOURCEW(IDD_SUPPORT_PAGE), RT_DIALOG);
  // Stands in for the structure a property sheet hands to a page's dialog procedure at
  // WM_INITDIALOG, with the sheet context in its lParam.
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof psp;
  psp.lParam = reinterpret_cast<LPARAM>(sheet_);
  HWND page = CreateDialogIndirectParamW(library, static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(library, t))),
                                         frame_, SupportPageProc, reinterpret_cast<LPARAM>(&psp));
  ASSERT_NE(page, nullptr);
  ShowWindow(frame_, SW_SHOW);
  ShowWindow(page, SW_SHOW);
  LONG pw = 0, ph = 0;
  BYTE* px = nullptr;
  ASSERT_TRUE(PlatformWindowPixels(page, &pw, &ph, &px));
  DrawSupportPicture(page);
  // Each call hands over a buffer that the caller frees. This first one is dropped, and the
  // comparison uses the one fetched after the drawing.
  std::free(px);
  ASSERT_TRUE(PlatformWindowPixels(page, &pw, &ph, &px));
  RECT r{}, frame{};
  GetWindowRect(GetDlgItem(page, IDC_SUPPORT_PICTURE), &r);
  GetWindowRect(GetAncestor(page, GA_ROOT), &frame);
  // The pixels are addressed from the corner of the root window, so screen positions are made
  // relative to it. The picture is expected two pixels inside its control.
  const LONG x0 = r.left - frame.left + 2, y0 = r.top - frame.top + 2;
  int wrong = 0;
  // Stops at the window's right edge, so columns of a wider picture that fall outside it are not
  // compared.
  for (LONG x = 0; x < w && x0 + x < pw; ++x) {
    // Colour table entries take four bytes, blue first, while the window's pixels take three in
    // the same order with no row padding. Index 5 is thus compared from bytes 20 to 22 of the
    // table.
    const BYTE* want = table + topRow[x] * 4;
    const BYTE* got = px + (static_cast<size_t>(y0) * static_cast<size_t>(pw) + static_cast<size_t>(x0 + x)) * 3;
    wrong += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
  }
  std::free(px);
  EXPECT_EQ(wrong, 0) << "of " << w << " pixels of the top row";
  DestroyWindow(page);
  for (HPROPSHEETPAGE p : pages.added) DestroyPropertySheetPage(p);
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), 1);
}

TEST_F(SupportPageTest, TheButtonOpensTheAddressReadAtEachClick) {
  MakeSheet(kCl6500);
  HMODULE library = nullptr;
  WCHAR url[kSupportUrlChars], name[kSupportLibraryChars];
  ASSERT_TRUE(ReadSupportKeys(sheet_->PrinterHandle, kCl6500, url, name));
  WCHAR folder[MAX_PATH];
  ASSERT_TRUE(GetDriverFolder(folder, MAX_PATH, nullptr));
  // No document sheet is opened here, so the test loads the library itself and must free it at the
  // end.
  library = LoadLibraryW((std::u16string(folder) + name).c_str());
  ASSERT_NE(library, nullptr);
  HRSRC info = FindResourceW(library, MAKEINTRESOURCEW(IDD_SUPPORT_PAGE), RT_DIALOG);
  ASSERT_NE(info, nullptr);
  auto t = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(library, info)));
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof psp;
  psp.lParam = reinterpret_cast<LPARAM>(sheet_);
  HWND page = CreateDialogIndirectParamW(library, t, frame_, SupportPageProc, reinterpret_cast<LPARAM>(&psp));
  ASSERT_NE(page, nullptr);
  zdtest::Click(page, IDC_SUPPORT_BUTTON);
  EXPECT_NE(Recorded().find(u"ShellExecuteW |https://support.vek.example/cl6500|"), std::u16string::npos)
      << platform::ToUtf8(Recorded());
  // The page stays open while the address changes, so an address remembered from its creation or
  // from the first click would fail the next check.
  SetUrl(u"https://support.vek.example/other");
  zdtest::Click(page, IDC_SUPPORT_BUTTON);
  EXPECT_NE(Recorded().find(u"|https://support.vek.example/other|"), std::u16string::npos);
  // A program or a file is never handed to the shell.
  SetUrl(u"file:///C:/Windows/System32/cmd.exe");
  // The two earlier clicks are already in the record, so the refused address must leave this count
  // unchanged.
  const size_t before = ShellCalls();
  zdtest::Click(page, IDC_SUPPORT_BUTTON);
  EXPECT_EQ(ShellCalls(), before);
  // The page goes before the library whose dialog template it was made from.
  DestroyWindow(page);
  FreeLibrary(library);
}

}  // namespace
