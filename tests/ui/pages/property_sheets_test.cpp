// The property sheet entry points on the sample machine: DocumentProperties
// without a sheet (sizes, the caller's DEVMODE of this driver, of another
// size and damaged), the stale stored DEVMODE, the document and device
// records and their commits, whole sheets through the common property sheet
// UI, and no leak when any allocation fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/propsheet.h"
#include "platform/window/window.h"
#include "settings/installed_options.h"
#include "settings/process_lock.h"
#include "settings/spooler_info.h"
#include "tests/settings/ui_printer_fixture.h"
#include "ui/controls/ccm_data.h"
#include "ui/controls/sheet_context.h"

namespace {

using zdtest::kCl4100;

// A stand-in for the common property sheet UI's pfnComPropSheet.
struct FakeComSheet {
  // One text per call, "SET_RESULT n" with the reported result or "FUNCTION n" for another
  // request. Added pages leave no entry, so a test can compare the whole list after opening a
  // sheet.
  std::vector<std::string> calls;
  std::vector<HPROPSHEETPAGE> pages;  // the pages added, freed when the sheet ends
};

// The handle is the address of the fixture's com_, which Info() puts into the sheet's info next to
// this function. The answer is 1 for whatever function is asked, so the plug-in's requests never
// fail here.
LONG_PTR CALLBACK FakeComPropSheet(HANDLE h, UINT fn, LPARAM l1, LPARAM l2) {
  auto* sheet = static_cast<FakeComSheet*>(h);
  if (fn == CPSFUNC_SET_RESULT) {
    sheet->calls.push_back("SET_RESULT " + std::to_string(l2));
  } else {
    if (fn == CPSFUNC_ADD_HPROPSHEETPAGE) {
      sheet->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(l1));
      // Returns before the logging below, which is why com_.calls is still empty after a
      // successful INIT although pages were added.
      return 1;
    }
    sheet->calls.push_back("FUNCTION " + std::to_string(fn));
  }
  return 1;
}

// The idle hook of the whole-sheet tests: presses one button of the sheet.
UINT g_press = IDOK;
// Looks the button up by its control id and sends the click as WM_COMMAND, which the sheet handles
// before SendMessageW returns. FALSE means that the window has no such button and nothing was
// pressed.
BOOL CALLBACK PressButton(HWND modal, LPVOID) {
  HWND b = GetDlgItem(modal, static_cast<int>(g_press));
  if (!b) return FALSE;
  SendMessageW(modal, WM_COMMAND, MAKEWPARAM(g_press, BN_CLICKED), reinterpret_cast<LPARAM>(b));
  return TRUE;
}

// Fixture for both entry points. Header() and Info() build what the spooler would pass,
// InitDocument() and Destroy() bracket a sheet's life, and Store() and Stored() set and read back
// the printer's own DEVMODE. The sheet's callback writes into com_, so its calls and pages can be
// examined from the test.
class PropertySheetsTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
    // asked for here before its printers are used.
    if (HasFatalFailure()) return;
    Attach();
    printer_ = Open(kCl4100);
    default_ = Default(kCl4100);
  }
  // The header keeps the two DEVMODE pointers, not copies, so in and out must live as long as the
  // sheet that is opened with it. cbOut starts at the full driver size; a test of the size query
  // overwrites it.
  DOCUMENTPROPERTYHEADER Header(DWORD mode, DEVMODEW* in, DEVMODEW* out) {
    return DOCUMENTPROPERTYHEADER{sizeof(DOCUMENTPROPERTYHEADER), 0, printer_, name_, in, out, kDriverDevModeSize, mode};
  }
  // UserData and Result start at 0. The plug-in leaves its record in UserData at INIT, so the same
  // structure must be passed again for the later reasons.
  PROPSHEETUI_INFO Info(WORD reason, void* header) {
    return PROPSHEETUI_INFO{sizeof(PROPSHEETUI_INFO), PROPSHEETUI_INFO_VERSION, 0, reason, &com_, FakeComPropSheet,
                            reinterpret_cast<LPARAM>(header), 0, 0};
  }
  // REASON_INIT of the document sheet; the record, or NULL.
  SheetContext* InitDocument(DOCUMENTPROPERTYHEADER* header, PROPSHEETUI_INFO* info) {
    *info = Info(PROPSHEETUI_REASON_INIT, header);
    // Only the answer 1 counts as opened; after another answer UserData is not looked at and there
    // is no sheet to destroy.
    if (DrvDocumentPropertySheets(info, 0) != 1) return nullptr;
    return reinterpret_cast<SheetContext*>(info->UserData);
  }
  // The device flag must name the entry point that was used for INIT, since it selects which of
  // the two hears the DESTROY reason. The info must be the one that INIT filled, as it carries the
  // record.
  LONG Destroy(PROPSHEETUI_INFO* info, bool device = false) {
    // The sheet ends: its pages go first (the first one commits as it is
    // released), then the plug-in hears of it.
    for (HPROPSHEETPAGE page : com_.pages) DestroyPropertySheetPage(page);
    // Some tests open several sheets one after another; without this the next Destroy would
    // release the same pages again.
    com_.pages.clear();
    info->Reason = PROPSHEETUI_REASON_DESTROY;
    return device ? DrvDevicePropertySheets(info, 0) : DrvDocumentPropertySheets(info, 0);
  }
  // Stores a DEVMODE of bytes bytes as the printer's.
  void Store(const void* devmode) {
    // Starts from the printer's present level 2 data and changes just the DEVMODE pointer, so the
    // other settings are written back as they were.
    PRINTER_INFO_2W* info = GetPrinterInfo2(printer_);
    ASSERT_NE(info, nullptr);
    info->pDevMode = static_cast<DEVMODEW*>(const_cast<void*>(devmode));
    ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(info), 0));
    GlobalFree(info);
  }
  // The size comes from the DEVMODE's own fields, dmSize + dmDriverExtra, for example 220 + 100 =
  // 320 bytes for the short one stored below. The result is empty when the printer has no DEVMODE.
  std::vector<BYTE> Stored() {
    PRINTER_INFO_2W* info = GetPrinterInfo2(printer_);
    std::vector<BYTE> out;
    if (info && info->pDevMode) {
      auto* p = reinterpret_cast<const BYTE*>(info->pDevMode);
      out.assign(p, p + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
    }
    GlobalFree(info);
    return out;
  }
  // The versions the model database has now, against which a DEVMODE is judged current or stale.
  // Cleared first so that a field the refresh does not fill compares as zero.
  DataVersions Current() {
    DataVersions v;
    std::memset(&v, 0, sizeof v);
    RefreshModelDatabase(kCl4100, &v, FALSE);
    return v;
  }
  // Compares the first 8 bytes of the version stamp, so a single differing version is enough to
  // make this false.
  static bool HasVersions(const DriverDevMode& dm, const DataVersions& v) {
    return std::memcmp(dm.Private.DataVersions, &v, 8) == 0;
  }
  HANDLE printer_ = nullptr;
  WCHAR name_[32] = u"VEK CL4100 QC";
  DriverDevMode default_;
  FakeComSheet com_;
};

TEST_F(PropertySheetsTest, WithoutASheetTheSizeIsAnsweredAndCbOutWritten) {
  DOCUMENTPROPERTYHEADER h = Header(0, nullptr, nullptr);
  // Shows that the call writes the size into the header as well as returning it: 220 public and
  // 1512 private bytes make 1732.
  h.cbOut = 0;
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1732);
  EXPECT_EQ(h.cbOut, 1732u);
  h = Header(DM_COPY, nullptr, nullptr);
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1732);  // cbOut
  DriverDevMode out;
  // Zeroed so that the sizes, name and versions checked below can only have come from the call.
  std::memset(&out, 0, sizeof out);
  h = Header(DM_COPY, nullptr, &out.Public);
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
  EXPECT_EQ(out.Public.dmSize, kPublicDevModeSize);
  EXPECT_EQ(out.Public.dmDriverExtra, kPrivateDevModeSize);
  EXPECT_EQ(std::u16string(out.Private.DriverName), kCl4100);
  EXPECT_TRUE(HasVersions(out, Current()));
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), -1);
}

// The caller's DEVMODE in its many shapes: what reaches the output.
TEST_F(PropertySheetsTest, CallersDevModeContributesWhatItReallyHolds) {
  // size and extra are what the DEVMODE claims in its header, while bufferBytes is what is really
  // allocated. The two flags say which part must reach the output.
  struct Case {
    const char* what;
    WORD size, extra;
    size_t bufferBytes;
    bool publicTaken, privateTaken;
  };
  // The first three rows allocate what they claim, such as 220 + 600 = 820. The damaged row claims
  // 65535 + 65535 bytes but has 1732, so believing its sizes would read far outside the buffer.
  const Case cases[] = {
      {"the driver's own", 220, 1512, 1732, true, true},
      {"a foreign smaller one", 220, 600, 820, true, false},
      {"one claiming 4000 private bytes", 220, 4000, 4220, true, true},
      {"a damaged one", 0xFFFF, 0xFFFF, 1732, true, false},
  };
  // The opposite of the default, so a private part taken from the caller can be told from one that
  // the driver filled in itself.
  SHORT skip = static_cast<SHORT>(!default_.Private.BlankPaperSkip);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> buffer(c.bufferBytes, 0);
    // The 820-byte buffer gets only the start of the default DEVMODE; in the 4220-byte one the
    // bytes after 1732 stay zero.
    std::memcpy(buffer.data(), &default_, std::min<size_t>(sizeof default_, c.bufferBytes));
    auto* in = reinterpret_cast<DriverDevMode*>(buffer.data());
    in->Public.dmCopies = 5;
    in->Public.dmFields |= DM_COPIES;
    // In the 820-byte buffer the private part is incomplete, so the field is written only where a
    // whole DriverDevMode fits.
    if (c.bufferBytes >= sizeof(DriverDevMode)) in->Private.BlankPaperSkip = skip;
    // The claimed sizes go in after the copy, which brought the default's own sizes along.
    in->Public.dmSize = c.size;
    in->Public.dmDriverExtra = c.extra;
    DriverDevMode out;
    std::memset(&out, 0, sizeof out);
    DOCUMENTPROPERTYHEADER h = Header(DM_COPY | DM_MODIFY, &in->Public, &out.Public);
    ASSERT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
    EXPECT_EQ(out.Public.dmCopies == 5, c.publicTaken);
    // The 600-byte row is left out because the output then has no more than 600 private bytes, as
    // checked below.
    if (c.extra >= 1512) {
      EXPECT_EQ(out.Private.BlankPaperSkip == skip, c.privateTaken);
    }
    // The output has the caller's layout as far as this driver has it.
    EXPECT_EQ(out.Public.dmSize, kPublicDevModeSize);
    // The smaller of the claim and the driver's own size: 600 stays 600, while 4000 and 65535 both
    // become 1512.
    EXPECT_EQ(out.Public.dmDriverExtra, std::min<WORD>(c.extra, kPrivateDevModeSize));
    if (c.extra >= 664) {
      EXPECT_EQ(std::u16string(out.Private.DriverName), kCl4100);
    }
  }
}

TEST(CopyCallerDevModeTest, TakesAtMostTheDriversPrivateSize) {
  // A fill of 0xAB makes each copied byte visible against the zeroed destination.
  std::vector<BYTE> big(220 + 4000, 0xAB);
  auto* caller = reinterpret_cast<DEVMODEW*>(big.data());
  caller->dmSize = 220;
  caller->dmDriverExtra = 4000;
  // The bytes after the DEVMODE must stay zero; a copy that believed the claimed 4000 private
  // bytes would run over them.
  struct Guarded {
    DriverDevMode dm;
    BYTE after[64];
  } g;
  std::memset(&g, 0, sizeof g);
  // The memset clears the destination's dmSize too, so it is set again before each of the two
  // copies.
  g.dm.Public.dmSize = 220;
  CopyCallerDevMode(&g.dm, caller);
  EXPECT_EQ(g.dm.Public.dmDriverExtra, kPrivateDevModeSize);
  // The last private byte, index 1511, shows that the copy goes right up to the driver's size.
  EXPECT_EQ(reinterpret_cast<BYTE*>(&g.dm.Private)[kPrivateDevModeSize - 1], 0xAB);
  for (BYTE b : g.after) EXPECT_EQ(b, 0);
  // 600 private bytes are another driver's: only the public part is taken.
  caller->dmDriverExtra = 600;
  std::memset(&g, 0, sizeof g);
  g.dm.Public.dmSize = 220;
  CopyCallerDevMode(&g.dm, caller);
  EXPECT_EQ(reinterpret_cast<BYTE*>(&g.dm.Private)[0], 0);
  WCHAR buf[4];
  // The count includes the terminator: with room for 4, three characters of "ABCDEF" and the zero
  // are stored. The destination is returned, or null when the source is null.
  EXPECT_EQ(CopyWideBounded(buf, u"ABCDEF", 4), buf);
  EXPECT_EQ(std::u16string(buf), u"ABC");
  EXPECT_EQ(CopyWideBounded(buf, nullptr, 4), nullptr);
}

TEST_F(PropertySheetsTest, StaleStoredDevModeIsReplacedAndItsCopyFromTheCallerIgnored) {
  DataVersions v = Current();
  DriverDevMode stale = default_;
  // Stamped with the current versions first and then changed in one place, so that a single
  // version is the whole difference between stale and current.
  StampDataVersions(&stale.Private, v);
  stale.Private.DataVersions[2] = static_cast<SHORT>(stale.Private.DataVersions[2] + 1);
  // Nine copies mark the stale DEVMODE; finding them in the output or in the printer would mean
  // that it had been used.
  stale.Public.dmCopies = 9;
  stale.Public.dmFields |= DM_COPIES;
  Store(&stale);
  DriverDevMode in = stale, out;
  std::memset(&out, 0, sizeof out);
  DOCUMENTPROPERTYHEADER h = Header(DM_COPY | DM_MODIFY, &in.Public, &out.Public);
  ASSERT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
  // The call edits the caller's header itself: the input pointer is cleared and DM_MODIFY removed,
  // since the input carries the same stale versions.
  EXPECT_EQ(h.pdmIn, nullptr);
  EXPECT_EQ(h.fMode & DM_MODIFY, 0u);
  EXPECT_NE(out.Public.dmCopies, 9);
  std::vector<BYTE> stored = Stored();
  // The printer now holds a complete DEVMODE with the current versions, not just a corrected stamp
  // on the old one.
  ASSERT_EQ(stored.size(), kDriverDevModeSize);
  DriverDevMode now;
  std::memcpy(&now, stored.data(), sizeof now);
  EXPECT_TRUE(HasVersions(now, v));
  EXPECT_NE(now.Public.dmCopies, 9);
}

TEST_F(PropertySheetsTest, StoredDevModeTooShortForItsVersionsIsStale) {
  std::vector<BYTE> shortOne(220 + 100, 0);
  std::memcpy(shortOne.data(), &default_, shortOne.size());
  // The claim matches the 320 bytes allocated, so the DEVMODE is consistent in itself and is stale
  // merely for being too short.
  reinterpret_cast<DEVMODEW*>(shortOne.data())->dmDriverExtra = 100;
  Store(shortOne.data());
  // Opened without DM_COPY it stays, and the sheet starts from the default
  // with the installed options, ignoring the caller's DEVMODE.
  DriverDevMode in = default_;
  in.Public.dmCopies = 9;
  in.Public.dmFields |= DM_COPIES;
  DOCUMENTPROPERTYHEADER h = Header(DM_PROMPT | DM_MODIFY, &in.Public, nullptr);
  PROPSHEETUI_INFO info;
  SheetContext* sheet = InitDocument(&h, &info);
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(sheet->WorkingDevMode.Public.dmCopies, 9);
  // DevMode points into the record itself, so a SheetContext must not be copied to another place
  // while it is in use.
  EXPECT_EQ(sheet->DevMode, &sheet->WorkingDevMode.Public);
  // Still 220 + 100 bytes: opening the sheet did not touch what the printer has stored.
  EXPECT_EQ(Stored().size(), 320u);
  EXPECT_EQ(Destroy(&info), 1);
  // With DM_COPY it is replaced.
  DriverDevMode out;
  h = Header(DM_COPY, nullptr, &out.Public);
  ASSERT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
  EXPECT_EQ(Stored().size(), kDriverDevModeSize);
}

TEST_F(PropertySheetsTest, DocumentCommitWritesTheCallersDevModeAsThePartsSay) {
  // Set before the sheet opens, because the installed options are read into the working DEVMODE at
  // INIT.
  SetOptions(printer_, DEVICE_OPTION_DUPLEX, 1);
  DriverDevMode in = default_, out;
  in.Public.dmCopies = 3;
  in.Public.dmFields |= DM_COPIES;
  std::memset(&out, 0, sizeof out);
  DOCUMENTPROPERTYHEADER h = Header(DM_PROMPT | DM_COPY | DM_MODIFY, &in.Public, &out.Public);
  PROPSHEETUI_INFO info;
  SheetContext* sheet = InitDocument(&h, &info);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->MayEdit, 1u);
  // The caller's own pointer is kept, so the input DEVMODE has to stay alive with the sheet.
  EXPECT_EQ(sheet->InDevMode, &in.Public);
  EXPECT_EQ(sheet->WorkingDevMode.Public.dmCopies, 3);
  EXPECT_EQ(sheet->WorkingDevMode.Private.DeviceOption, DEVICE_OPTION_DUPLEX);  // installed options loaded
  EXPECT_EQ(std::u16string(sheet->PrinterName), kCl4100);
  EXPECT_EQ(sheet->WatermarkList, &sheet->WatermarkListHead);
  EXPECT_EQ(sheet->ContextValid, 1u);
  EXPECT_NE(sheet->StringLib, nullptr);

  // A change that was not applied: the incoming DEVMODE goes out.
  sheet->WorkingDevMode.Public.dmCopies = 6;
  // With 0 as the second argument and SHEET_CHANGED not set, the edit to 6 copies stays inside the
  // sheet, the output gets the incoming 3, and no result is reported.
  EXPECT_EQ(CommitSheetResult(sheet, 0), 1);
  EXPECT_EQ(out.Public.dmCopies, 3);
  EXPECT_TRUE(com_.calls.empty());

  // Applied: the working DEVMODE becomes the incoming one and goes out.
  sheet->DevMode = &sheet->WorkingDevMode.Public;
  // These three values describe a state without colour matching, while the lengths 12 and 7 below
  // pretend that blocks are left from an earlier choice.
  sheet->WorkingDevMode.Private.ColorOn = 1;
  sheet->WorkingDevMode.Private.ColorModeKind = 0;
  sheet->WorkingDevMode.Private.ColorAdjustMode = 0;
  sheet->WorkingDevMode.Private.CcmNtLength = 12;
  sheet->WorkingDevMode.Private.CcmNvLength = 7;
  sheet->SheetFlags |= SHEET_CHANGED;
  EXPECT_EQ(CommitSheetResult(sheet, 1), 1);
  EXPECT_EQ(out.Public.dmCopies, 6);
  EXPECT_EQ(sheet->IncomingDevMode.Public.dmCopies, 6);
  // No colour-matching data without colour matching; the next commit (the
  // sheet's set-result) writes that out too.
  EXPECT_EQ(sheet->WorkingDevMode.Private.CcmNtLength, 0);
  EXPECT_EQ(sheet->WorkingDevMode.Private.CcmNvLength, 0);
  EXPECT_EQ(com_.calls, (std::vector<std::string>{"SET_RESULT 1"}));
  // The incoming DEVMODE already has the 6 copies from the applied commit, so this second commit
  // keeps them although it applies nothing new.
  EXPECT_EQ(CommitSheetResult(sheet, 0), 1);
  EXPECT_EQ(out.Private.CcmNtLength, 0);
  EXPECT_EQ(out.Public.dmCopies, 6);
  EXPECT_EQ(CommitSheetResult(nullptr, 1), -1);

  EXPECT_EQ(Destroy(&info), 1);
  // Releasing the first page commits once more. The result stays 1 because the sheet was applied
  // before; where nothing was applied, as in the next test, it is 0.
  EXPECT_EQ(com_.calls.back(), "SET_RESULT 1");
}

TEST_F(PropertySheetsTest, NoPermissionIsKeptForThePages) {
  DOCUMENTPROPERTYHEADER h = Header(DM_PROMPT | DM_NOPERMISSION, nullptr, nullptr);
  PROPSHEETUI_INFO info;
  SheetContext* sheet = InitDocument(&h, &info);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->MayEdit, 0u);
  EXPECT_EQ(Destroy(&info), 1);
  EXPECT_EQ(com_.calls.back(), "SET_RESULT 0");

  DEVICEPROPERTYHEADER d{sizeof(DEVICEPROPERTYHEADER), DPS_NOPERMISSION, printer_, name_};
  info = Info(PROPSHEETUI_REASON_INIT, &d);
  ASSERT_EQ(DrvDevicePropertySheets(&info, 0), 1);
  sheet = reinterpret_cast<SheetContext*>(info.UserData);
  EXPECT_EQ(sheet->MayEdit, 0u);
  EXPECT_TRUE(sheet->SheetFlags & SHEET_DEVICE);
  EXPECT_EQ(Destroy(&info, true), 1);
}

TEST_F(PropertySheetsTest, DeviceCommitWritesTheInstalledOptions) {
  // Both options start at zero, so the values read back after the commit must have been written by
  // it.
  SetOptions(printer_, 0, 0);
  DEVICEPROPERTYHEADER d{sizeof(DEVICEPROPERTYHEADER), 0, printer_, name_};
  PROPSHEETUI_INFO info = Info(PROPSHEETUI_REASON_INIT, &d);
  ASSERT_EQ(DrvDevicePropertySheets(&info, 0), 1);
  auto* sheet = reinterpret_cast<SheetContext*>(info.UserData);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->MayEdit, 1u);
  sheet->WorkingDevMode.Private.DeviceOption = DEVICE_OPTION_DUPLEX | DEVICE_OPTION_FINISHER;
  sheet->WorkingDevMode.Private.SourceOption = 2;
  sheet->SheetFlags |= SHEET_CHANGED;
  EXPECT_EQ(CommitSheetResult(sheet, 1), 1);
  DWORD value = 0;
  ASSERT_TRUE(ReadData(printer_, u"DeviceOption", &value));
  // The two option bits combined give 9, which must appear in the printer's data and, as decimal
  // text, in the INI section.
  EXPECT_EQ(value, 9u);
  ASSERT_TRUE(ReadData(printer_, u"SourceOption", &value));
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(Ini(u"VEK CL4100 QC, Device Option", u"DeviceOption"), u"9");
  EXPECT_EQ(com_.calls, (std::vector<std::string>{"SET_RESULT 1"}));
  PROPSHEETUI_INFO_HEADER hdr{};
  // For this reason the second parameter points to the header to fill, and the info still carries
  // the record from INIT.
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  EXPECT_EQ(DrvDevicePropertySheets(&info, reinterpret_cast<LPARAM>(&hdr)), 1);
  EXPECT_EQ(hdr.IconID, 64082u);
  EXPECT_EQ(hdr.Flags, 6);
  EXPECT_EQ(Destroy(&info, true), 1);
  EXPECT_EQ(com_.calls.back(), "SET_RESULT 1");
  // Unknown reasons and a missing header are refused.
  info.Reason = 77;
  EXPECT_EQ(DrvDevicePropertySheets(&info, 0), -1);
  // For the device entry point a null info is an error, while the document one takes it as a call
  // without a sheet.
  EXPECT_EQ(DrvDevicePropertySheets(nullptr, 0), -1);
}

TEST_F(PropertySheetsTest, WholeSheetsRunThroughTheCommonPropertySheetUi) {
  DriverDevMode in = default_, out;
  in.Public.dmCopies = 4;
  in.Public.dmFields |= DM_COPIES;
  std::memset(&out, 0, sizeof out);
  DOCUMENTPROPERTYHEADER h = Header(DM_PROMPT | DM_COPY | DM_MODIFY, &in.Public, &out.Public);
  // The sheet is modal and returns only when a button is pressed, so the hook must be in place
  // before the call.
  PlatformSetIdleHook(PressButton, nullptr);
  g_press = IDOK;
  // A value that no outcome here gives, so that a result left unwritten would be noticed.
  DWORD result = 9;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&h), &result), CPSUI_OK);
  EXPECT_EQ(result, 1u);  // the Setup page applies at OK
  // The sheet registered its own control classes for its pages' dialogs.
  WNDCLASSW registered{};
  EXPECT_TRUE(GetClassInfoW(GetDriverModule(), u"VEKBITMAP_CTL", &registered));
  EXPECT_TRUE(GetClassInfoW(GetDriverModule(), u"VEKPAGE_REGION_CTL", &registered));
  EXPECT_EQ(out.Public.dmCopies, 4);
  std::memset(&out, 0, sizeof out);
  g_press = IDCANCEL;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&h), &result),
            CPSUI_CANCEL);
  DEVICEPROPERTYHEADER d{sizeof(DEVICEPROPERTYHEADER), 0, printer_, name_};
  g_press = IDOK;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&d), &result), CPSUI_OK);
  // The hook is shared by the whole process; left in place it would go on pressing buttons in
  // dialogs of later tests.
  PlatformSetIdleHook(nullptr, nullptr);
}

// DocumentPropertiesW and PrinterProperties as an application calls them,
// reaching the plug-in installed in the machine.
TEST_F(PropertySheetsTest, DocumentPropertiesReachTheInstalledPlugin) {
  LONG size = DocumentPropertiesW(nullptr, printer_, name_, nullptr, nullptr, 0);
  EXPECT_EQ(size, 1732);
  DriverDevMode out, prompted;
  std::memset(&out, 0, sizeof out);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name_, &out.Public, nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(std::u16string(out.Private.DriverName), kCl4100);
  PlatformSetIdleHook(PressButton, nullptr);
  g_press = IDOK;
  std::memset(&prompted, 0, sizeof prompted);
  // The DEVMODE from the previous call goes in and a separate one comes out, so the name checked
  // next is from the prompted call.
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name_, &prompted.Public, &out.Public,
                                DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(std::u16string(prompted.Private.DriverName), kCl4100);
  EXPECT_TRUE(PrinterProperties(nullptr, printer_));
  PlatformSetIdleHook(nullptr, nullptr);
}

// Every allocation of a sheet's life made to fail in turn: the calls fail
// or succeed, and every block they made is freed.
TEST_F(PropertySheetsTest, NoLeakWhenAnyAllocationFails) {
  DriverDevMode in = default_, out;
  // One run covers a sheet from INIT through an applied commit to DESTROY, and then the call
  // without a sheet. Destroy is skipped when INIT fails, so the block count also covers an INIT
  // that gave up halfway.
  auto documentSheet = [&] {
    DOCUMENTPROPERTYHEADER h = Header(DM_PROMPT | DM_COPY | DM_MODIFY, &in.Public, &out.Public);
    PROPSHEETUI_INFO info;
    if (SheetContext* sheet = InitDocument(&h, &info)) {
      sheet->SheetFlags |= SHEET_CHANGED;
      CommitSheetResult(sheet, 1);
      Destroy(&info);
    }
    DOCUMENTPROPERTYHEADER n = Header(DM_COPY | DM_MODIFY, &in.Public, &out.Public);
    DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&n));
  };
  auto deviceSheet = [&] {
    DEVICEPROPERTYHEADER d{sizeof(DEVICEPROPERTYHEADER), 0, printer_, name_};
    PROPSHEETUI_INFO info = Info(PROPSHEETUI_REASON_INIT, &d);
    if (DrvDevicePropertySheets(&info, 0) == 1) Destroy(&info, true);
  };
  const std::vector<std::function<void()>> runs = {documentSheet, deviceSheet};
  for (size_t r = 0; r < runs.size(); ++r) {
    // Runs once without failures, because blocks that are set up once and kept would otherwise be
    // counted as leaks of the first round.
    runs[r]();  // the process-wide state a first sheet sets up
    // There is no fixed limit: n grows until the run no longer reaches the nth allocation. With 3
    // allocations, rounds 1 to 3 fail one each, and round 4 counts 3 < 4 and stops.
    for (int n = 1;; ++n) {
      LONG live = PlatformLiveBlockCount();
      LONGLONG before = PlatformAllocationCount();
      PlatformFailAllocation(n);
      runs[r]();
      // Disarmed before the check, so that a failure still pending cannot hit the test's own work
      // or the next round.
      PlatformFailAllocation(0);
      EXPECT_EQ(PlatformLiveBlockCount(), live) << "run " << r << ", allocation " << n;
      if (PlatformAllocationCount() - before < n) break;
    }
  }
}


// ---- Colour-matching command data.

class CcmDataTest : public PropertySheetsTest {
 protected:
  void SetUp() override {
    PropertySheetsTest::SetUp();
    if (HasFatalFailure()) return;
    // The record is built by hand instead of through INIT, with just the members set here. DevMode
    // points to dm_, so the loaders and the commit leave their results where the tests read them.
    std::memset(&sheet_, 0, sizeof sheet_);
    dm_ = default_;
    sheet_.DevMode = &dm_.Public;
    sheet_.PrinterHandle = printer_;
    sheet_.ContextValid = 1;
    sheet_.SheetFlags = SHEET_CHANGED;
  }
  // The binary file: record r holds r + 1 bytes of 0x10 + r, unless a
  // record of its own is given; cut to `bytes` when that is given.
  void WriteCcmFile(int records, const std::vector<std::pair<int, std::vector<BYTE>>>& own = {}, size_t bytes = 0) {
    std::string data(static_cast<size_t>(records) * 256, '\0');
    for (int r = 0; r < records; ++r) {
      // A record is 256 bytes: its length, then the data. Record 2 begins 03 12 12 12 and is zero
      // from there on.
      data[static_cast<size_t>(r) * 256] = static_cast<char>(r + 1);
      for (int i = 0; i <= r; ++i) data[static_cast<size_t>(r) * 256 + 1 + i] = static_cast<char>(0x10 + r);
    }
    // A given record overwrites from its first byte and may be shorter than 256, so {0} changes
    // just the length and leaves the old data behind it.
    for (const auto& [r, record] : own)
      for (size_t i = 0; i < record.size(); ++i) data[static_cast<size_t>(r) * 256 + i] = static_cast<char>(record[i]);
    if (bytes) data.resize(bytes);
    std::ofstream(Linux(zdtest::DriverFile(u"ZWCCM050.BIN").c_str()), std::ios::binary | std::ios::trunc) << data;
  }
  static void SetCcm(const char16_t* section, const char16_t* key, const char16_t* value) {
    WritePrivateProfileStringW(section, key, value, zdtest::DriverFile(u"ZDHKCCM.INI").c_str());
  }
  void Choose(int mode) {
    dm_.Private.ColorOn = 1;
    dm_.Private.ColorModeKind = 0;
    dm_.Private.ColorAdjustMode = static_cast<SHORT>(mode);
  }
  // The check byte is stored directly after the data, at index length, so a block of 255 bytes
  // takes 256 in its field.
  static bool BlockChecks(const BYTE* field, int length) { return field[length] == CcmCheckByte(field, length); }
  SheetContext sheet_;
  DriverDevMode dm_;
};

TEST(CcmCheckByteTest, MakesTheBlockAddUpTo0x55) {
  const BYTE three[] = {1, 2, 3};
  // 1 + 2 + 3 = 6 and 0x55 - 6 = 0x4F. An empty block has the full 0x55 as its check byte.
  EXPECT_EQ(CcmCheckByte(three, 3), 0x4F);
  EXPECT_EQ(CcmCheckByte(three, 0), 0x55);
}

TEST_F(CcmDataTest, ShippedModesTakeTheirRecordsOfTheBinaryFile) {
  WriteCcmFile(8);
  for (int mode = 0; mode <= 5; ++mode) {
    SCOPED_TRACE(mode);
    int nt = 0, nv = 0;
    // Gives the two record numbers for the mode. They must be below 8, the number of records
    // written, for the expected length of number + 1 to hold.
    ReadColorMatching(kCl4100, mode, &nt, &nv);
    ASSERT_LT(nt, 8);
    ASSERT_LT(nv, 8);
    dm_.Private.ColorAdjustOption = static_cast<SHORT>(mode);
    EXPECT_EQ(LoadCcmFileData(&sheet_), 1);
    EXPECT_EQ(dm_.Private.CcmNtLength, nt + 1);
    EXPECT_EQ(dm_.Private.CcmNtData[0], 0x10 + nt);
    EXPECT_TRUE(BlockChecks(dm_.Private.CcmNtData, dm_.Private.CcmNtLength));
    EXPECT_EQ(dm_.Private.CcmNvLength, nv + 1);
    EXPECT_TRUE(BlockChecks(dm_.Private.CcmNvData, dm_.Private.CcmNvLength));
  }
}

TEST_F(CcmDataTest, RecordLengthsFromZeroTo255AndRecordsTheFileLacks) {
  int nt = 0, nv = 0;
  ReadColorMatching(kCl4100, 0, &nt, &nv);
  // The test gives the two records different contents, which would overwrite each other if both
  // blocks used the same one.
  ASSERT_NE(nt, nv);
  std::vector<BYTE> full(256, 0x01);
  full[0] = 255;
  WriteCcmFile(8, {{nt, full}, {nv, {0}}});
  dm_.Private.ColorAdjustOption = 0;
  EXPECT_EQ(LoadCcmFileData(&sheet_), 1);
  EXPECT_EQ(dm_.Private.CcmNtLength, 255);
  // The 255 data bytes of 1 add up to 255; 0x55 - 255 is -170, which as a byte is 0x56.
  EXPECT_EQ(dm_.Private.CcmNtData[255], static_cast<BYTE>(0x55 - 255));
  EXPECT_EQ(dm_.Private.CcmNvLength, 0);
  EXPECT_EQ(dm_.Private.CcmNvData[0], 0x55);
  // The file ends inside the second record, or before it.
  int last = std::max(nt, nv);
  // The cut leaves the last record its length byte and one data byte. As the numbers differ, last
  // is at least 1 and the length at least 2, so the record is incomplete.
  WriteCcmFile(last + 1, {}, static_cast<size_t>(last) * 256 + 2);
  EXPECT_EQ(LoadCcmFileData(&sheet_), 1);
  // The block whose record is cut comes out empty, the other is loaded whole, and the call still
  // answers 1.
  EXPECT_EQ(nt < nv ? dm_.Private.CcmNvLength : dm_.Private.CcmNtLength, 0);
  EXPECT_EQ(nt < nv ? dm_.Private.CcmNtLength : dm_.Private.CcmNvLength, std::min(nt, nv) + 1);
  // With this many records the file ends before the lower of the two, so both blocks are empty,
  // yet an existing file still gives 1.
  WriteCcmFile(std::min(nt, nv));
  EXPECT_EQ(LoadCcmFileData(&sheet_), 1);
  EXPECT_EQ(dm_.Private.CcmNtLength + dm_.Private.CcmNvLength, 0);
  std::remove(Linux(zdtest::DriverFile(u"ZWCCM050.BIN").c_str()).c_str());
  // A leftover length, to show that a missing file clears the blocks as well as answering 0.
  dm_.Private.CcmNtLength = 3;
  EXPECT_EQ(LoadCcmFileData(&sheet_), 0);
  EXPECT_EQ(dm_.Private.CcmNtLength + dm_.Private.CcmNvLength, 0);
}

TEST_F(CcmDataTest, ChosenSettingsTakeTheHexTextOfTheCcmInfoFile) {
  SetCcm(u"Color", u"CCMNT7", u"0A0b");
  SetCcm(u"Color", u"CCMNV7", u"FF0001");
  SetCcm(u"Color", u"CCMNT8", u"0A0");
  SetCcm(u"Color", u"CCMNV8", u"01");
  SetCcm(u"Gamma", u"CCMNT7", u"55");
  SetCcm(u"Gamma", u"CCMNV7", u"0G");
  // The kind selects the section and the id is the number at the end of both keys. result is 1
  // only when both texts are good, while nt and nv are the lengths expected either way.
  struct Case {
    SHORT kind, id;
    INT result;
    WORD nt, nv;
  } const cases[] = {
      {0, 7, 1, 2, 3},  // [Color]
      {0, 8, 0, 0, 0},  // an odd length: no block at all
      {1, 7, 0, 1, 0},  // [Gamma]: a bad second value keeps the first block
      {0, 9, 0, 0, 0},  // no such key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    dm_.Private.CcmSettingKind = c.kind;
    dm_.Private.CcmSettingId = c.id;
    // Neither length in the table is 99, so a row that expects 0 proves that the old value was
    // cleared.
    dm_.Private.CcmNtLength = dm_.Private.CcmNvLength = 99;
    EXPECT_EQ(LoadCcmInfoData(&sheet_), c.result);
    EXPECT_EQ(dm_.Private.CcmNtLength, c.nt);
    EXPECT_EQ(dm_.Private.CcmNvLength, c.nv);
  }
  dm_.Private.CcmSettingKind = 0;
  dm_.Private.CcmSettingId = 7;
  LoadCcmInfoData(&sheet_);
  EXPECT_EQ(dm_.Private.CcmNtData[0], 0x0A);
  EXPECT_EQ(dm_.Private.CcmNtData[1], 0x0B);
  // The check byte after the two data bytes: 0x55 - 0x0A - 0x0B = 0x40.
  EXPECT_EQ(dm_.Private.CcmNtData[2], 0x40);
  // Too long: 256 bytes.
  SetCcm(u"Color", u"CCMNT7", std::u16string(512, u'a').c_str());
  // 512 digits would make 256 bytes, one more than the longest block of 255, so the text is
  // refused and the length cleared.
  EXPECT_EQ(LoadCcmInfoData(&sheet_), 0);
  EXPECT_EQ(dm_.Private.CcmNtLength, 0);
}

TEST_F(CcmDataTest, CommitFillsTheBlocksOnlyForColourMatching) {
  WriteCcmFile(8);
  SetCcm(u"Color", u"CCMNT7", u"0A0b");
  SetCcm(u"Color", u"CCMNV7", u"01");
  // Both sources are prepared at once, so the lengths after each commit tell which one was used: 2
  // and 1 are those of the INI texts.
  dm_.Private.CcmSettingId = 7;
  dm_.Private.ColorAdjustOption = 1;
  Choose(1);
  EXPECT_EQ(CommitSheetResult(&sheet_, 0), 1);
  EXPECT_GT(dm_.Private.CcmNtLength, 0);
  Choose(3);
  EXPECT_EQ(CommitSheetResult(&sheet_, 0), 1);
  EXPECT_EQ(dm_.Private.CcmNtLength, 2);
  EXPECT_EQ(dm_.Private.CcmNvLength, 1);
  // Each round starts from the choice that filled the blocks and spoils one condition, so the
  // mode, the kind and the colour switch are shown to matter separately.
  for (int variant = 0; variant < 3; ++variant) {
    Choose(3);
    if (variant == 0) dm_.Private.ColorAdjustMode = 2;
    if (variant == 1) dm_.Private.ColorModeKind = 1;
    if (variant == 2) dm_.Private.ColorOn = 0;
    // Nonzero lengths go in so that the commit has something to clear; zeros afterwards could
    // otherwise be left from the round before.
    dm_.Private.CcmNtLength = dm_.Private.CcmNvLength = 5;
    EXPECT_EQ(CommitSheetResult(&sheet_, 0), 1);
    EXPECT_EQ(dm_.Private.CcmNtLength + dm_.Private.CcmNvLength, 0) << variant;
  }
}

}  // namespace
