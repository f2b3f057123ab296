// Printer installation, upgrade and driver removal as the spooler drives
// them: printers added through AddPrinterW are set up by the installed
// ZDHK_UI.DLL's DrvPrinterEvent, a driver installed again upgrades its
// printers, and a deleted driver leaves the density service's list. Calls
// the spooler does not make (a second initialisation, the density service
// and print-processor helpers) go to the plug-in's code linked into the
// test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/utf.h"
#include "platform/service/manager.h"
#include "platform/system/profile.h"
#include "platform/system/registry.h"
#include "platform/system/security.h"
#include "settings/spooler_info.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tools/zdmachine/machine_setup.h"
#include "ui/printer_events.h"
#include "ui/controls/printer_setup.h"
#include "ui/controls/sheet_context.h"
#include "platform/base/sysinfo.h"
#include "platform/system/sync.h"
#include "platform/window/propsheet.h"

namespace {

namespace fs = std::filesystem;
using zdtest::kCl4100;
using zdtest::kCl6500;

constexpr const char16_t* kDataFolder = u"C:\\ProgramData\\Morvane\\Drv\\ZDHK";
constexpr const char16_t* kServiceName = u"VEK ZDHK DCS Loader";
constexpr const char16_t* kListKey = u"Software\\Morvane\\VEK ZDHK DCS Loader";
constexpr const char16_t* kServiceKey = u"SYSTEM\\CurrentControlSet\\Services\\VEK ZDHK DCS Loader";

class PrinterEventsTest : public zdtest::UiPrinterTest {
 protected:
  PrinterEventsTest() { driverSetUp_ = true; }
  static bool Data(HANDLE h, const char16_t* name, DWORD* type, std::string* bytes) {
    DWORD needed = 0, t = 0;
    if (GetPrinterDataW(h, const_cast<LPWSTR>(name), &t, nullptr, 0, &needed) != ERROR_MORE_DATA &&
        needed != 0)
      return false;
    bytes->assign(needed, '\0');
    if (GetPrinterDataW(h, const_cast<LPWSTR>(name), &t, reinterpret_cast<LPBYTE>(bytes->data()), needed,
                        &needed) != ERROR_SUCCESS)
      return false;
    *type = t;
    return true;
  }
  // A REG_SZ value with its terminator, as text; "<none>" when missing,
  // "<bad>" when not a terminated text.
  static std::u16string Text(HANDLE h, const char16_t* name) {
    DWORD type = 0;
    std::string bytes;
    if (!Data(h, name, &type, &bytes)) return u"<none>";
    if (type != REG_SZ || bytes.size() < 2 || bytes.size() % 2 || bytes[bytes.size() - 1] || bytes[bytes.size() - 2])
      return u"<bad>";
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2 - 1);
  }
  static long Dword(HANDLE h, const char16_t* name) {
    DWORD value = 0;
    return ReadData(h, name, &value) ? static_cast<long>(value) : -1;
  }
  static void SetText(HANDLE h, const char16_t* name, const char16_t* text) {
    SetPrinterDataW(h, const_cast<LPWSTR>(name), REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text)),
                    static_cast<DWORD>((std::u16string(text).size() + 1) * 2));
  }
  // The printer data value names in the order they were first written.
  static std::vector<std::u16string> ValueOrder(HANDLE h) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
      WCHAR name[128];
      BYTE data[600];
      DWORD nameBytes = 0, dataBytes = 0, type = 0;
      if (EnumPrinterDataW(h, i, name, sizeof name, &nameBytes, &type, data, sizeof data, &dataBytes) !=
          ERROR_SUCCESS)
        break;
      names.emplace_back(name);
    }
    return names;
  }
  void AddPrinter(const char16_t* name, const char16_t* driver, bool shared = false) {
    zdmachine::PrinterSpec spec;
    spec.name = name;
    spec.driver = driver;
    spec.shared = shared;
    std::string error;
    ASSERT_TRUE(zdmachine::AddPrinter(spec, error)) << error;
  }
  void DeletePrinterNamed(const char16_t* name) {
    HANDLE h = Open(name);
    ASSERT_TRUE(DeletePrinter(h));
  }
  bool FileThere(const char16_t* path) { return fs::exists(Linux(path)); }
  static std::u16string In(const char16_t* folder, const char16_t* name) {
    return std::u16string(folder) + u"\\" + name;
  }
  static bool KeyExists(const char16_t* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  }
  static std::vector<std::u16string> ListedDrivers() {
    std::vector<std::u16string> names;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kListKey, 0, KEY_READ, &h) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
      WCHAR name[128];
      DWORD chars = 128;
      if (RegEnumValueW(h, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name);
    }
    RegCloseKey(h);
    return names;
  }
  static std::u16string ServiceString(const char16_t* value) {
    WCHAR text[512];
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kServiceKey, value, RRF_RT_ANY, nullptr, text, &size) != ERROR_SUCCESS)
      return u"<none>";
    return text;
  }
  // The users' rights in a file's DACL (0 without an entry of theirs) and
  // whether everyone has an entry.
  static DWORD UsersRights(const char16_t* path, bool* everyoneListed) {
    DWORD needed = 0;
    GetFileSecurityW(path, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<BYTE> sd(needed ? needed : 1);
    if (!GetFileSecurityW(path, DACL_SECURITY_INFORMATION, sd.data(), needed, &needed)) return 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY, world = SECURITY_WORLD_SID_AUTHORITY;
    PSID users = nullptr, everyone = nullptr;
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0, &users);
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    DWORD rights = 0;
    *everyoneListed = false;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      GetAce(dacl, i, &ace);
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      if (EqualSid(&allowed->SidStart, users)) rights |= allowed->Mask;
      if (EqualSid(&allowed->SidStart, everyone)) *everyoneListed = true;
    }
    FreeSid(users);
    FreeSid(everyone);
    return rights;
  }
  // The program file of the density service removed, so that StartService
  // fails at once: the plug-in's part (the service's registration and its
  // list) is what these tests look at; the program's own life is tested
  // with the loader service.
  void RemoveServiceProgram() {
    ASSERT_TRUE(DeleteFileW(zdtest::DriverFile(u"ZDHKLDCS.EXE").c_str()));
  }
};

TEST_F(PrinterEventsTest, SampleModelsAddedThroughTheSpoolerAreSetUp) {
  const std::u16string ini = In(kDataFolder, u"ZDHK.INI");
  ASSERT_TRUE(FileThere(ini.c_str()));
  bool everyone = true;
  EXPECT_EQ(UsersRights(ini.c_str(), &everyone), static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
  EXPECT_FALSE(everyone);
  // Files in the driver folder keep the folder's rights.
  EXPECT_EQ(UsersRights(zdtest::DriverFile(u"ZDHKCCM.INI").c_str(), &everyone),
            static_cast<DWORD>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
  for (const char16_t* cache : {u"ZDHKSCRN.cah", u"ZDHK41D.cah", u"ZDHK41JD.cah", u"ZDHK65D.cah", u"ZDHK32D.cah"})
    EXPECT_TRUE(FileThere(In(kDataFolder, cache).c_str())) << platform::ToUtf8(cache);

  // Each model's memory from its data files (the A4 model's custom file
  // gives its own, the A3 model's is in hexadecimal).
  const struct {
    const char16_t* printer;
    long memory;
  } models[] = {{kCl4100, 7792}, {kCl6500, 0x3E70}, {u"VEK ML3200 QC", 3696}, {u"VEK CL4100J QC", 3696}};
  for (const auto& [printer, memory] : models) {
    SCOPED_TRACE(platform::ToUtf8(printer));
    HANDLE h = Open(printer);
    EXPECT_EQ(Dword(h, u"PrinterData"), 1);
    EXPECT_EQ(Dword(h, u"FreeMem"), memory);
    EXPECT_EQ(Dword(h, u"DirectRaster"), 0);
    EXPECT_EQ(Text(h, u"DefaultFont"), u"DejaVu Sans Mono");
    EXPECT_EQ(Text(h, u"ColorModule2"), u"ZDHGCMSK.DLL");
    EXPECT_EQ(Text(h, u"ColorModule3"), u"ZDHGCMSU.DLL");
    EXPECT_EQ(Text(h, u"CompressModule2"), u"ZDHKSQMK.DLL");
    EXPECT_EQ(Text(h, u"CompressModule3"), u"ZDHKSQMU.DLL");
    // No capability section of the sample asks for SuperColor.
    EXPECT_EQ(Text(h, u"SuperColor2"), u"<none>");
    EXPECT_EQ(Text(h, u"SuperColor3"), u"<none>");
    // The marker of a finished set-up is the last value written.
    std::vector<std::u16string> order = ValueOrder(h);
    auto marker = std::find(order.begin(), order.end(), u"PrinterData");
    ASSERT_NE(marker, order.end());
    for (const char16_t* value : {u"FreeMem", u"DirectRaster", u"DefaultFont", u"ColorModule3", u"CompressModule3"})
      EXPECT_LT(std::find(order.begin(), order.end(), value), marker) << platform::ToUtf8(value);
  }
  // Not shared: no density service.
  EXPECT_FALSE(KeyExists(kServiceKey));
  EXPECT_FALSE(KeyExists(kListKey));
}

TEST(InstallerOptions, InstalledBitsGiveTheDeviceAndSourceOptions) {
  struct Case {
    UINT installed;
    BOOL taken;
    WORD device, source;
  } cases[] = {{0xE7, TRUE, 11, 3}, {0x06, TRUE, 0, 0}, {0x0F, TRUE, 0, 4}, {0x20, TRUE, 8, 0},
               {0, FALSE, 0, 0},    {0x1E7, FALSE, 0, 0}, {0xFFFFFFFFu, FALSE, 0, 0}};
  for (const Case& c : cases) {
    WORD device = 0, source = 0;
    EXPECT_EQ(InstalledOptionsFromBits(c.installed, &device, &source), c.taken) << c.installed;
    EXPECT_EQ(device, c.device) << c.installed;
    EXPECT_EQ(source, c.source) << c.installed;
  }
}

TEST_F(PrinterEventsTest, InstallerOptionsAreCopiedForEachNewPrinter) {
  std::ofstream(Linux(u"C:\\Windows\\VEKOPT.DAT")) << "[Full]\nInstalled=231\n[Out of range]\nInstalled=487\n";
  struct Case {
    const char16_t* printer;
    long device, source;
  } cases[] = {{u"Full", 11, 3}, {u"Out of range", -1, -1}};
  Attach();
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.printer));
    AddPrinter(c.printer, kCl6500);
    HANDLE h = Open(c.printer);
    EXPECT_EQ(Dword(h, u"DeviceOption"), c.device);
    EXPECT_EQ(Dword(h, u"SourceOption"), c.source);
    std::u16string section = std::u16string(c.printer) + u", Device Option";
    EXPECT_EQ(Ini(section.c_str(), u"DeviceOption"), c.device < 0 ? u"<none>" : platform::FromUtf8(std::to_string(c.device)));
    EXPECT_EQ(Ini(section.c_str(), u"SourceOption"), c.source < 0 ? u"<none>" : platform::FromUtf8(std::to_string(c.source)));
  }
}

TEST_F(PrinterEventsTest, FinishedSetUpIsKeptAndUnfinishedOneRedone) {
  Attach();
  HANDLE h = Open(kCl4100);
  // A changed data file counts for printers installed afterwards only.
  WritePrivateProfileStringW(u"General", u"ColorModuleUserModeFile", u"ZDNEWCMS.DLL",
                             zdtest::DriverFile(u"ZDHK.DAT").c_str());
  WritePrivateProfileStringW(u"CL6500", u"SuperColor", u"1", zdtest::DriverFile(u"ZDHK.CAP").c_str());
  EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(kCl4100), PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_EQ(Text(h, u"ColorModule3"), u"ZDHGCMSU.DLL");
  EXPECT_EQ(InitializePrinter(h), 0);

  AddPrinter(u"Later A3", kCl6500);
  HANDLE later = Open(u"Later A3");
  EXPECT_EQ(Text(later, u"ColorModule3"), u"ZDNEWCMS.DLL");
  EXPECT_EQ(Text(later, u"SuperColor2"), u"ZDHGCSCK.DLL");
  EXPECT_EQ(Text(later, u"SuperColor3"), u"ZDHGCSCU.DLL");

  // A marker that is not the set-up's own REG_DWORD 1 does not count.
  SetText(h, u"PrinterData", u"1");
  EXPECT_EQ(InitializePrinter(h), 1);
  EXPECT_EQ(Dword(h, u"PrinterData"), 1);
  EXPECT_EQ(Text(h, u"ColorModule3"), u"ZDNEWCMS.DLL");
}

TEST_F(PrinterEventsTest, UpgradeKeepsThePrintersSettingsAndRebuildsTheCaches) {
  Attach();
  HANDLE h = Open(kCl4100);
  SetData(h, u"DeviceOption", 9);
  SetText(h, u"ColorModule3", u"ZDKEPT.DLL");
  SetIni(u"VEK CL4100 QC, Device Option", u"SourceOption", u"2");
  const std::string cache = Linux(In(kDataFolder, u"ZDHK41D.cah").c_str());
  const auto size = fs::file_size(cache);
  std::ofstream(cache, std::ios::trunc) << "stale";

  std::string error;
  ASSERT_TRUE(zdmachine::InstallDriverPackage(zdtest::PackageFolder(), error)) << error;
  EXPECT_EQ(fs::file_size(cache), size);  // rebuilt by the upgrade
  EXPECT_EQ(Dword(h, u"DeviceOption"), 9);
  EXPECT_EQ(Text(h, u"ColorModule3"), u"ZDKEPT.DLL");
  EXPECT_EQ(Ini(u"VEK CL4100 QC, Device Option", u"SourceOption"), u"2");

  DRIVER_UPGRADE_INFO_1 bad{const_cast<LPWSTR>(u"No Such Printer"), nullptr};
  EXPECT_FALSE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&bad)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DRIVER_UPGRADE_INFO_1 good{const_cast<LPWSTR>(kCl4100), nullptr};
  EXPECT_FALSE(DrvUpgradePrinter(2, reinterpret_cast<LPBYTE>(&good)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(PrinterEventsTest, DensityServiceFollowsTheSharedPrintersOfTheFamily) {
  RemoveServiceProgram();
  AddPrinter(u"Shared A4", kCl4100, true);
  EXPECT_EQ(ServiceString(u"ImagePath"), u"\"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKLDCS.EXE\"");
  EXPECT_EQ(ServiceString(u"DisplayName"), kServiceName);
  EXPECT_EQ(ListedDrivers(), std::vector<std::u16string>{kCl4100});

  // Sharing a printer later (its attributes change) lists its driver.
  AddPrinter(u"Plain A3", kCl6500);
  EXPECT_EQ(ListedDrivers().size(), 1u);
  HANDLE plain = Open(u"Plain A3");
  DWORD needed = 0;
  GetPrinterW(plain, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterW(plain, 2, buffer.data(), needed, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  info->Attributes |= PRINTER_ATTRIBUTE_SHARED;
  info->pShareName = const_cast<LPWSTR>(u"PlainA3");
  ASSERT_TRUE(SetPrinterW(plain, 2, buffer.data(), 0));
  EXPECT_EQ(ListedDrivers(), (std::vector<std::u16string>{kCl4100, kCl6500}));

  // Deleting one driver keeps the service and the other driver's value.
  DeletePrinterNamed(u"Plain A3");
  DeletePrinterNamed(kCl6500);
  ASSERT_TRUE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(kCl6500)));
  EXPECT_EQ(ListedDrivers(), std::vector<std::u16string>{kCl4100});
  EXPECT_TRUE(KeyExists(kServiceKey));

  // The last one, with no shared printer left, takes the list and the
  // service.
  DeletePrinterNamed(u"Shared A4");
  DeletePrinterNamed(kCl4100);
  ASSERT_TRUE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(kCl4100)));
  EXPECT_FALSE(KeyExists(kListKey));
  EXPECT_FALSE(KeyExists(kServiceKey));
}

// NT 4.0 tells the driver nothing when a printer is shared, and its
// sharing page applies after the device sheet is destroyed: the destroy's
// thread waits for the change and sees the share.
TEST_F(PrinterEventsTest, OnNt4TheDeviceSheetSeesAShareMadeAfterIt) {
  RemoveServiceProgram();
  AddPrinter(u"Shared Later", kCl4100);
  Attach(PLATFORM_VERSION_NT4);
  HANDLE h = Open(u"Shared Later");
  WCHAR name[] = u"Shared Later";
  DEVICEPROPERTYHEADER header{sizeof header, 0, h, name};
  PROPSHEETUI_INFO info{sizeof info, PROPSHEETUI_INFO_VERSION, 0, PROPSHEETUI_REASON_INIT, nullptr, nullptr,
                        reinterpret_cast<LPARAM>(&header), 0, 0};
  ASSERT_EQ(DrvDevicePropertySheets(&info, 0), 1);
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  ASSERT_EQ(DrvDevicePropertySheets(&info, 0), 1);
  EXPECT_FALSE(KeyExists(kServiceKey));
  // The sharing page applies.
  PRINTER_INFO_2W* shared = GetPrinterInfo2(h);
  ASSERT_NE(shared, nullptr);
  shared->Attributes |= PRINTER_ATTRIBUTE_SHARED;
  shared->pShareName = const_cast<LPWSTR>(u"Later");
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(shared), 0));
  GlobalFree(shared);
  for (int i = 0; i < 60 && ListedDrivers().empty(); ++i) Sleep(50);
  EXPECT_TRUE(KeyExists(kServiceKey));
  EXPECT_EQ(ListedDrivers(), std::vector<std::u16string>{kCl4100});
}

TEST_F(PrinterEventsTest, UnusableNamesAndDriverFolderFilesAreRefused) {
  RemoveServiceProgram();
  Attach();
  HANDLE h = Open(kCl4100);
  PRINTER_INFO_2W* info = GetPrinterInfo2(h);
  ASSERT_NE(info, nullptr);
  WritePrivateProfileStringW(u"General", u"DCSService", u"..\\Evil", zdtest::DriverFile(u"ZDHK.DAT").c_str());
  EXPECT_FALSE(InstallDensityService(info, 1));
  WritePrivateProfileStringW(u"General", u"DCSService", u"VEK ZDHK DCS Loader",
                             zdtest::DriverFile(u"ZDHK.DAT").c_str());
  EXPECT_FALSE(KeyExists(kServiceKey));
  EXPECT_FALSE(KeyExists(kListKey));
  // A program name with a path reads as absent: the service gets the
  // driver's own program.
  WritePrivateProfileStringW(u"General", u"DCSExeFile", u"..\\..\\evil.exe", zdtest::DriverFile(u"ZDHK.DAT").c_str());
  EXPECT_TRUE(InstallDensityService(info, 1));
  GlobalFree(info);
  EXPECT_EQ(ServiceString(u"ImagePath"), u"\"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKLDCS.EXE\"");
  bool everyone = false;
  EXPECT_FALSE(GrantEveryoneReadWrite(zdtest::DriverFile(u"ZDHK.DAT").c_str()));
  EXPECT_EQ(UsersRights(zdtest::DriverFile(u"ZDHK.DAT").c_str(), &everyone),
            static_cast<DWORD>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
}

TEST_F(PrinterEventsTest, PrintProcessorIsChosenOnlyWhenInstalled) {
  Attach();
  // The package installs the driver's print processor; a printer the
  // installer adds takes it, and one put back on the built-in one gets it
  // again from the selection.
  auto processorOf = [&](HANDLE h) {
    PRINTER_INFO_2W* now = GetPrinterInfo2(h);
    std::u16string name = now && now->pPrintProcessor ? now->pPrintProcessor : u"";
    GlobalFree(now);
    return name;
  };
  auto setProcessor = [&](HANDLE h, const char16_t* name) {
    PRINTER_INFO_2W* info = GetPrinterInfo2(h);
    ASSERT_NE(info, nullptr);
    std::u16string copy = name;
    info->pPrintProcessor = copy.data();
    info->pSecurityDescriptor = nullptr;
    ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(info), 0));
    GlobalFree(info);
  };
  HANDLE h = Open(kCl4100);
  EXPECT_EQ(processorOf(h), u"ZDHKPP3");
  setProcessor(h, u"winprint");
  PRINTER_INFO_2W* info = GetPrinterInfo2(h);
  ASSERT_NE(info, nullptr);
  SelectPrintProcessor(info);
  GlobalFree(info);
  EXPECT_EQ(processorOf(h), u"ZDHKPP3");

  // A model whose settings name a print processor that is not installed
  // keeps the one it has.
  const std::u16string dat = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK.DAT";
  ASSERT_TRUE(WritePrivateProfileStringW(kCl6500, u"PrintProcessor_V3", u"ZDHKPP9", dat.c_str()));
  HANDLE other = Open(kCl6500);
  setProcessor(other, u"winprint");
  info = GetPrinterInfo2(other);
  ASSERT_NE(info, nullptr);
  SelectPrintProcessor(info);
  GlobalFree(info);
  EXPECT_EQ(processorOf(other), u"winprint");
}

}  // namespace
