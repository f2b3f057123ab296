// Installed-option detection through the option libraries of the sample
// package (USB and network ports, a missing report, a port the libraries do
// not serve), the two rules that turn an option data file into
// SourceOption and DeviceOption, the device page's option list and check
// boxes, the tray count steps, and the spool check dialog's message and
// buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/system/registry.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/listview.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"
#include "settings/installed_options.h"
#include "settings/model_database.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "tests/settings/ui_printer_fixture.h"
#include "ui/pages/device_page.h"
#include "ui/controls/option_detection.h"

namespace {

using zdtest::kCl4100;

constexpr const char16_t* kReportsKey = u"SOFTWARE\\Morvane\\Simulated Printer Options";

// A printer's simulated option report: the lines of its section.
void SetReport(const char16_t* printer, const std::vector<std::u16string>& lines) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kReportsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::u16string data;
  for (const auto& l : lines) data += l + u'\0';
  data += u'\0';
  ASSERT_EQ(RegSetValueExW(key, printer, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size() * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

class OptionDetectionTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    Attach();
    printer_ = Open(kCl4100);
  }
  // Puts the printer on a port (made as a local port first).
  void UsePort(const char16_t* port) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, port, 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2);
    RegCloseKey(key);
    PRINTER_INFO_2W* info = GetPrinterInfo2(printer_);
    ASSERT_NE(info, nullptr);
    std::u16string name = port;
    info->pPortName = name.data();
    ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(info), 0));
    GlobalFree(info);
  }
  std::u16string Section() { return std::u16string(kCl4100) + u", Device Option"; }
  HANDLE printer_ = nullptr;
};

TEST_F(OptionDetectionTest, TheLibrariesReportSetsPrinterDataAndTheSettingsIni) {
  struct Case {
    const char16_t* port;
    std::vector<std::u16string> report;  // empty: the printer reports nothing
    DWORD source, device;                // stored before
    BOOL detected;
    DWORD wantSource, wantDevice;
  } const cases[] = {
      // Trays 1 and 2, duplex unit, finisher over USB: two trays, 0x9; the
      // feeder and job spool bits the file does not speak for stay.
      {u"USB001", {u"Installed=99", u"Tray1=A4,Letter"}, 0x100, 0x20, TRUE, 0x102, 0x29},
      {u"USB001", {u"Installed=99"}, 0, 0, TRUE, 2, 0x9},
      // A network port: every option (the job spool bit is not the file's),
      // a gap in the trays ends the count.
      {u"NET1:", {u"Installed=255"}, 0, 0, TRUE, 4, 0x0B},
      {u"NET1:", {u"Installed=133"}, 3, 0x9, TRUE, 1, 0x2},
      // The section without "Installed" clears every option of the file's scope.
      {u"NET1:", {u"Tray1=A4"}, 2, 0x2B, TRUE, 0, 0x20},
      // No report, or a port the network library does not serve: nothing changes.
      {u"USB001", {}, 1, 0x2, FALSE, 1, 0x2},
      {u"LPT1:", {u"Installed=255"}, 1, 0x2, FALSE, 1, 0x2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.port) + " " + std::to_string(c.wantSource));
    UsePort(c.port);
    HKEY reports = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kReportsKey, 0, KEY_ALL_ACCESS, &reports) == ERROR_SUCCESS) {
      RegDeleteValueW(reports, kCl4100);
      RegCloseKey(reports);
    }
    if (!c.report.empty()) SetReport(kCl4100, c.report);
    SetData(printer_, u"SourceOption", c.source);
    SetData(printer_, u"DeviceOption", c.device);
    WritePrivateProfileStringW(Section().c_str(), nullptr, nullptr, GetDriverSettingsIni());
    EXPECT_EQ(DetectInstalledOptions(printer_, kCl4100, 0), c.detected);
    DWORD source = 0, device = 0;
    ASSERT_TRUE(ReadData(printer_, u"SourceOption", &source));
    ASSERT_TRUE(ReadData(printer_, u"DeviceOption", &device));
    EXPECT_EQ(source, c.wantSource);
    EXPECT_EQ(device, c.wantDevice);
    if (c.detected) {
      EXPECT_EQ(Ini(Section().c_str(), u"SourceOption"), platform::FromUtf8(std::to_string(c.wantSource)));
      EXPECT_EQ(Ini(Section().c_str(), u"DeviceOption"), platform::FromUtf8(std::to_string(c.wantDevice)));
      // The sheet's DEVMODE loads what the detection wrote.
      if (&c == &cases[0]) {
        DriverDevMode dm = Default(kCl4100);
        LoadInstalledOptions(printer_, &dm);
        EXPECT_EQ(dm.Private.SourceOption, c.wantSource);
        EXPECT_EQ(dm.Private.DeviceOption, c.wantDevice);
      }
    } else {
      EXPECT_EQ(Ini(Section().c_str(), u"DeviceOption"), u"<none>");
    }
  }
}

TEST(OptionDataRules, DetectionAndReadButtonTakeTheirColumns) {
  struct Case {
    UINT installed;
    DWORD features;
    WORD source, device;
    WORD detectSource, detectDevice, readSource, readDevice;
  } const cases[] = {
      // All options on a model with option trays and duplex.
      {0xFF, MODEL_FEATURE_OPTION_TRAY | MODEL_FEATURE_DUPLEX, 0, 0, 4, 0x0B, 0x104, 0x0B},
      // The model without OptionTray: the read leaves the tray count and
      // still sets the feeder bit; without Duplex the duplex bit stays.
      {0x13, 0, 0x3, 0x8, 2, 0x0, 0x103, 0x8},
      // Nothing installed: the feeder goes with the read, stays with the detection.
      {0x00, MODEL_FEATURE_OPTION_TRAY | MODEL_FEATURE_DUPLEX, 0x102, 0x2B, 0x100, 0x20, 0x0, 0x20},
      // Trays 1 and 3 only: one tray.
      {0x05, MODEL_FEATURE_OPTION_TRAY, 0, 0, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed);
    WORD source = c.source, device = c.device;
    DetectedOptionsFromData(c.installed, &source, &device);
    EXPECT_EQ(source, c.detectSource);
    EXPECT_EQ(device, c.detectDevice);
    source = c.source, device = c.device;
    ReadOptionsFromData(c.installed, c.features, &source, &device);
    EXPECT_EQ(source, c.readSource);
    EXPECT_EQ(device, c.readDevice);
  }
}

// A sheet record on the sample CL4100 with a plain window holding the page's
// controls the tests read.
class DevicePageTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    Attach();
    sheet_ = std::make_unique<SheetContext>();
    std::memset(static_cast<void*>(sheet_.get()), 0, sizeof(SheetContext));
    sheet_->PrinterHandle = Open(kCl4100);
    sheet_->WorkingDevMode = Default(kCl4100);
    const ModelCaps* caps = GetModelCaps(kCl4100);
    ASSERT_NE(caps, nullptr);
    sheet_->Caps = *caps;
    sheet_->DevMode = &sheet_->WorkingDevMode.Public;
    sheet_->PrivateDm = &sheet_->WorkingDevMode.Private;
    sheet_->StringLib = OpenResourceLibrary(u"ZDHKS%s.DLL");
    sheet_->MayEdit = 1;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ZdTestDevicePage";
    RegisterClassW(&wc);
    InitCommonControls();
    page_ = CreateWindowExW(0, u"ZdTestDevicePage", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    list_ = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | LVS_REPORT, 0, 0, 300, 100, page_,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_DEVICE_OPTION_LIST)), nullptr, nullptr);
    ASSERT_NE(list_, nullptr);
  }
  void TearDown() override {
    if (page_) DestroyWindow(page_);
    if (sheet_ && sheet_->StringLib) FreeResourceLibrary(sheet_->StringLib);
    UiPrinterTest::TearDown();
  }
  std::vector<std::pair<std::u16string, std::u16string>> Rows() {
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    LRESULT n = SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR a[128] = {}, b[128] = {};
      LVITEMW it{};
      it.iSubItem = 0, it.pszText = a, it.cchTextMax = 128;
      SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
      it.iSubItem = 1, it.pszText = b;
      SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
      rows.emplace_back(a, b);
    }
    return rows;
  }
  std::u16string DataFile() {
    WCHAR folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder);
    return std::u16string(folder) + u"\\options-test.dat";
  }
  PrivateDevMode& pd() { return *sheet_->PrivateDm; }
  std::unique_ptr<SheetContext> sheet_;
  HWND page_ = nullptr, list_ = nullptr;
};

TEST_F(DevicePageTest, OptionListSplitsValuesAndEndsAtAnEmptyOne) {
  std::u16string file = DataFile();
  WritePrivateProfileSectionW(kCl4100,
                              u"Installed=99\0Tray1=A4,Letter,Legal\0VEK Network Extension=1.0\0Memory=512 MB\0"
                              u"Empty=\0After=never shown\0",
                              file.c_str());
  // The page's refresh gives the list its two columns once: 40% of the
  // usable width for the items, the rest for the values.
  RefreshDevicePage(page_, sheet_.get(), FALSE);
  RefreshDevicePage(page_, sheet_.get(), TRUE);
  const INT usable = 300 - GetSystemMetrics(SM_CXVSCROLL) - 4;
  EXPECT_EQ(SendMessageW(list_, LVM_GETCOLUMNWIDTH, 0, 0), usable * 40 / 100);
  EXPECT_EQ(SendMessageW(list_, LVM_GETCOLUMNWIDTH, 1, 0), usable - usable * 40 / 100);
  LVCOLUMNW third{};
  third.mask = LVCF_WIDTH;
  EXPECT_FALSE(SendMessageW(list_, LVM_GETCOLUMNW, 2, reinterpret_cast<LPARAM>(&third)));
  FillOptionList(page_, kCl4100, file.c_str());
  using Table = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(Rows(), (Table{{u"Tray1", u"A4"}, {u" ", u"Letter"}, {u" ", u"Legal"}, {u"Memory", u"512 MB"}}));
  // A file without the section empties the list.
  FillOptionList(page_, u"Another Printer", file.c_str());
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(ReadInstalledValue(file.c_str(), kCl4100), 0x63u);
  EXPECT_EQ(ReadInstalledValue(file.c_str(), u"Another Printer"), 0u);
}

TEST_F(DevicePageTest, OptionBoxesKeepTheDependentSettingsInStep) {
  // Removing the finisher while the output goes to its lower tray.
  pd().DeviceOption = DEVICE_OPTION_FINISHER;
  sheet_->Caps.finisherType |= FINISHER_INSTALLED_BIT;
  pd().OutputBin = 18;
  pd().FinishingFlags = 0x10001;
  ToggleFinisher(sheet_.get());
  EXPECT_EQ(pd().OutputBin, 1);
  EXPECT_EQ(pd().FinishingFlags, 0u);
  EXPECT_EQ(sheet_->Caps.finisherType & FINISHER_INSTALLED_BIT, 0);
  ToggleFinisher(sheet_.get());
  EXPECT_EQ(pd().OutputBin, 17);
  EXPECT_NE(sheet_->Caps.finisherType & FINISHER_INSTALLED_BIT, 0);
  // Removing the hard disk while secure printing is chosen.
  pd().DeviceOption = DEVICE_OPTION_HDD | DEVICE_OPTION_JOB_SPOOL;
  pd().JobType = 2;
  ToggleHardDisk(sheet_.get());
  EXPECT_EQ(pd().JobType, 0);
  EXPECT_EQ(pd().DeviceOption, DEVICE_OPTION_JOB_SPOOL);
  // Removing the duplex unit ends two-sided printing and the booklet when
  // two-sided printing is not in effect.
  pd().DeviceOption = DEVICE_OPTION_DUPLEX;
  pd().DuplexActive = 0;
  pd().LayoutMode = 1;
  sheet_->DevMode->dmDuplex = 2;
  sheet_->DevMode->dmFields |= DM_DUPLEX;
  ToggleDuplexUnit(sheet_.get());
  EXPECT_EQ(sheet_->DevMode->dmDuplex, 1);
  EXPECT_EQ(pd().LayoutMode, 0);
  EXPECT_EQ(sheet_->DevMode->dmFields & DM_DUPLEX, 0u);
}

TEST_F(DevicePageTest, TrayRangeGroupsPicturesAndAllowedCounts) {
  struct Group {
    INT modelClass, group, maximum;
  } const groups[] = {{1, 0, 5}, {7, 0, 5}, {0, 1, 3}, {7, 1, 3}, {18, 2, 2}, {24, 2, 2}, {32, 1, 3}};
  for (const Group& g : groups) {
    // Class 7 keeps the group of the page shown before it.
    SetDeviceTrayRangeGroup(g.modelClass);
    INT minimum = 0, maximum = 0;
    GetDeviceTrayRange(&minimum, &maximum);
    EXPECT_EQ(GetDeviceTrayRangeGroup(), g.group) << g.modelClass;
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, g.maximum) << g.modelClass;
  }
  struct Picture {
    INT modelClass;
    bool panel;
    UINT id;
  } const pictures[] = {{17, true, 402}, {17, false, 412}, {19, false, 322}, {24, true, 322},
                        {20, true, 392},  {3, true, 322},   {3, false, 392}};
  for (const Picture& p : pictures) {
    sheet_->Caps.modelId = static_cast<int16_t>(p.modelClass);
    sheet_->Caps.modelFeatures = p.panel ? MODEL_FEATURE_OPERATION_PANEL : 0;
    EXPECT_EQ(GetPrinterPictureId(sheet_.get(), 2), p.id) << p.modelClass;
  }
  // With the finisher, counts 1 and 3 of 1..5 allowed: a step up from 1
  // to 2 goes on to 3, a step down from 3 to 2 back to 1, a wrap from 5 to 1
  // counts as upward.
  sheet_->Caps.finisherType = FINISHER_INSTALLED_BIT | 0x100 | 0x400;
  EXPECT_EQ(NextAllowedTrayCount(sheet_.get(), 1, 2, 1, 5), 3);
  EXPECT_EQ(NextAllowedTrayCount(sheet_.get(), 3, 2, 1, 5), 1);
  EXPECT_EQ(NextAllowedTrayCount(sheet_.get(), 3, 4, 1, 5), 1);
  EXPECT_EQ(NextAllowedTrayCount(sheet_.get(), 5, 1, 1, 5), 1);
  EXPECT_EQ(NextAllowedTrayCount(sheet_.get(), 1, 0, 1, 5), 1);
  // Without the finisher any count of the range is taken.
  sheet_->Caps.finisherType = 0x100;
  EXPECT_EQ(NextAllowedTrayCount(sheet_.get(), 1, 2, 1, 5), 2);
}

TEST_F(DevicePageTest, SpoolCheckMessageWarnsBelowTheThresholdsOfTheChosenKind) {
  ASSERT_NE(sheet_->StringLib, nullptr);
  auto text = [&](UINT id) {
    WCHAR t[512] = {};
    LoadResourceString(sheet_->StringLib, id, t, 512);
    return std::u16string(t);
  };
  const std::u16string fine = text(IDS_SPOOL_CHECK_FINE), disk = text(IDS_SPOOL_CHECK_DISK),
                       memory = text(IDS_SPOOL_CHECK_MEMORY), advice = text(IDS_SPOOL_CHECK_ADVICE);
  ASSERT_FALSE(fine.empty());
  // General documents: 100 MB disk, 64 MB memory; DTP: 500 MB, 256 MB.
  pd().EnvThresholds[0] = 100, pd().EnvThresholds[1] = 64;
  pd().EnvThresholds[3] = 500, pd().EnvThresholds[4] = 256;
  struct Case {
    INT radio;
    BOOL diskKnown;
    ULONGLONG diskMb, physicalMb, pageFileMb;
    std::u16string want;
  } const cases[] = {
      {IDC_SPOOL_GENERAL, TRUE, 200, 40, 40, fine},
      {IDC_SPOOL_GENERAL, TRUE, 99, 40, 40, disk + u"\r\n" + advice},
      {IDC_SPOOL_DTP, TRUE, 200, 100, 100, disk + u"\r\n" + memory + u"\r\n" + advice},
      {IDC_SPOOL_DTP, FALSE, 0, 200, 100, fine},  // an unknown disk is not compared
      {1700, TRUE, 0, 0, 0, fine},                // another control: the plain text
  };
  for (const Case& c : cases) {
    WCHAR out[kSpoolCheckMessageChars];
    BuildSpoolCheckMessage(sheet_.get(), c.radio, c.diskKnown, c.diskMb, TRUE, c.physicalMb, c.pageFileMb, out,
                           kSpoolCheckMessageChars);
    EXPECT_EQ(std::u16string(out), c.want) << c.radio << " " << c.diskMb;
  }
  // A short buffer keeps what fits whole.
  WCHAR small[8];
  BuildSpoolCheckMessage(sheet_.get(), IDC_SPOOL_GENERAL, TRUE, 0, TRUE, 0, 0, small, 8);
  EXPECT_EQ(small[0], 0);
}

// The spool check dialog run modally: the idle hook clicks the controls in
// turn.
std::vector<INT>* g_clicks = nullptr;
size_t g_next = 0;
BOOL CALLBACK ClickNext(HWND modal, LPVOID) {
  if (!g_clicks || g_next >= g_clicks->size()) return FALSE;
  PlatformClickWindow(GetDlgItem(modal, (*g_clicks)[g_next++]));
  return TRUE;
}

TEST_F(DevicePageTest, SpoolCheckDialogCancelRestoresAndDefaultTakesTheModel) {
  HMODULE dialogs = OpenResourceLibrary(u"ZDHKR%s.DLL");
  ASSERT_NE(dialogs, nullptr);
  sheet_->DialogLib = dialogs;
  const ModelDefaults* defaults = FindModelDefaults(kCl4100);
  ASSERT_NE(defaults, nullptr);
  struct Case {
    std::vector<INT> clicks;
    INT_PTR result;
    SHORT contents, warning;
  } const cases[] = {
      {{IDC_SPOOL_DTP, IDC_SPOOL_WARNING, IDCANCEL}, IDCANCEL, 0, 0},
      {{IDC_SPOOL_DTP, IDC_SPOOL_WARNING, IDOK}, IDOK, 1, 1},
      {{IDC_SPOOL_DTP, 20, IDOK}, IDOK, defaults->docContents, defaults->envWarningDialog},
  };
  for (const Case& c : cases) {
    pd().EnvDocContents = 0, pd().EnvWarningDisplay = 0;
    std::vector<INT> clicks = c.clicks;
    g_clicks = &clicks, g_next = 0;
    PlatformSetIdleHook(ClickNext, nullptr);
    INT_PTR r = ResourceDialogBox(dialogs, IDD_SPOOL_CHECK, nullptr, SpoolCheckDlgProc,
                                  reinterpret_cast<LPARAM>(sheet_.get()));
    PlatformSetIdleHook(nullptr, nullptr);
    g_clicks = nullptr;
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(g_next, clicks.size());
    EXPECT_EQ(pd().EnvDocContents, c.contents);
    EXPECT_EQ(pd().EnvWarningDisplay, c.warning);
  }
  FreeResourceLibrary(dialogs);
}

}  // namespace
