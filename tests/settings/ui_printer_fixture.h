// A printer of the sample machine seen from the user-interface plug-in's
// settings code, linked into the test: the plug-in's process state loaded
// as DllMain loads it, printer handles closed afterwards, and helpers for
// the printer data and the driver settings INI.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/sysinfo.h"
#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/devmode_default.h"
#include "settings/model_database.h"
#include "settings/process_state.h"
#include "settings/user_paper_table.h"
#include "tests/support/sample_machine.h"

namespace zdtest {

// Gives a test a sample machine on which the test process passes for the plug-in: the process's
// module path is set to the plug-in's DLL, and the user's locale to German. SetUp leaves the
// settings code unattached, so a test calls Attach itself, with the platform version it wants,
// before it uses that code. Handles from Open are collected and released by TearDown, which also
// puts back the process-wide settings that would otherwise reach the next test.
inline constexpr const char16_t* kCl4100 = u"VEK CL4100 QC";
inline constexpr const char16_t* kCl6500 = u"VEK CL6500 QC";
inline constexpr LCID kGerman = 0x0407;

// The folder constant has no backslash at its end, so one is added here.
inline std::u16string DriverFile(const char16_t* name) {
  return std::u16string(platform::kDriverDir) + u"\\" + name;
}

class UiPrinterTest : public SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    // A failed ASSERT in the base class only returns from its own SetUp, so the failure has to be
    // looked for here before going on.
    if (HasFatalFailure()) return;
    // From here on GetModuleHandleW(nullptr), which Attach passes on, means a module in the driver
    // folder.
    ASSERT_TRUE(PlatformSetProcessModulePath(DriverFile(u"ZDHK_UI.DLL").c_str()));
    ASSERT_TRUE(PlatformSetUserLocale(kGerman));
  }
  void TearDown() override {
    // Handles are closed while the process state is still loaded.
    for (HANDLE h : handles_) ClosePrinter(h);
    if (attached_) DetachUiProcess();
    DiscardUserPaperTable();
    SetUserPaperProcs(nullptr, nullptr);
    PlatformSetVersion(PLATFORM_VERSION_7);
    PlatformSetProcessModulePath(nullptr);
    SampleMachine::TearDown();
  }
  // Loads the plug-in's process state as DllMain does on that platform.
  void Attach(DWORD major = 6, DWORD minor = 1, DWORD build = 7601) {
    // The version is set before attaching, so that the code run at load already sees the platform
    // the test asks for.
    PlatformSetVersion(major, minor, build);
    ASSERT_TRUE(AttachUiProcess(GetModuleHandleW(nullptr)));
    // Set only after a successful attach, so TearDown does not detach a state that was never
    // loaded.
    attached_ = true;
    WCHAR folder[MAX_PATH];
    ASSERT_TRUE(GetCacheFolder(folder, MAX_PATH));
    SHCreateDirectoryExW(nullptr, folder, nullptr);
  }
  HANDLE Open(const char16_t* printer) {
    HANDLE h = nullptr;
    // Writing printer data, as SetOptions does, needs administrative access to the printer, which
    // the default rights need not include.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, &all));
    handles_.push_back(h);
    return h;
  }
  // The printer's default DEVMODE.
  DriverDevMode Default(const char16_t* printer) {
    DriverDevMode dm;
    std::memset(&dm, 0, sizeof dm);
    // The default DEVMODE is built from the model's record, so the database is refreshed first.
    // The handle opened for the build stays open until TearDown.
    RefreshModelDatabase(printer, nullptr, FALSE);
    EXPECT_TRUE(BuildDefaultDevMode(&dm, printer, Open(printer)));
    return dm;
  }
  static bool ReadData(HANDLE h, const char16_t* name, DWORD* value) {
    DWORD type = 0, needed = 0;
    // The buffer is 4 bytes, so a longer value makes the call fail and gives false, as an absent
    // one does.
    return GetPrinterDataW(h, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(value), 4, &needed) ==
           ERROR_SUCCESS;
  }
  static void SetData(HANDLE h, const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  static std::u16string Ini(const char16_t* section, const char16_t* key) {
    // The default text tells an absent key from one with an empty value.
    WCHAR buf[512];
    GetPrivateProfileStringW(section, key, u"<none>", buf, 512, GetDriverSettingsIni());
    return buf;
  }
  static void SetIni(const char16_t* section, const char16_t* key, const char16_t* value) {
    // A null value removes the key.
    WritePrivateProfileStringW(section, key, value, GetDriverSettingsIni());
  }
  static std::vector<std::u16string> KeyNames(const char16_t* section, const std::u16string& file) {
    WCHAR buf[4096];
    GetPrivateProfileStringW(section, nullptr, u"", buf, 4096, file.c_str());
    std::vector<std::u16string> names;
    // With a null key the call returns all key names, each ending in a null, and an empty string
    // after the last. The step is the name's length plus 1, and an empty section ends the loop at
    // once.
    for (const WCHAR* p = buf; *p; p += std::u16string(p).size() + 1) names.emplace_back(p);
    return names;
  }
  // Seeds every installed-option store so that a load takes them as given.
  void SetOptions(HANDLE h, DWORD device, DWORD source) {
    SetData(h, u"DeviceOption", device);
    SetData(h, u"SourceOption", source);
    SetData(h, u"EnvDocContents", 0);
    SetData(h, u"EnvWarningDisplay", 0);
  }
  std::vector<HANDLE> handles_;
  bool attached_ = false;
};

}  // namespace zdtest
