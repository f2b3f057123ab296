// The machine tool: installing the driver package and adding printers, in
// this process through its code and as a program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/module.h"
#include "platform/spooler.h"
#include "tests/support/sample_machine.h"
#include "tools/zdmachine/machine_setup.h"

namespace {

using zdtest::SampleMachine;

std::vector<BYTE> DriverInfo3(const char16_t* printer) {
  HANDLE h = nullptr;
  std::vector<BYTE> buf;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return buf;
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  buf.resize(needed);
  EXPECT_TRUE(GetPrinterDriverW(h, nullptr, 3, buf.data(), needed, &needed));
  ClosePrinter(h);
  return buf;
}

TEST_F(SampleMachine, EverySampleModelHasAPrinterWithTheDriverFiles) {
  std::vector<std::u16string> drivers = zdmachine::InstalledDriverNames();
  ASSERT_EQ(drivers.size(), 4u);
  for (const std::u16string& driver : drivers) {
    std::vector<BYTE> buf = DriverInfo3(driver.c_str());
    ASSERT_FALSE(buf.empty());
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
    EXPECT_EQ(std::u16string(info->pConfigFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK_UI.DLL");
    EXPECT_EQ(std::u16string(info->pDriverPath), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK_UM.DLL");
    // The capability file is found among the dependent files.
    bool capFound = false;
    for (const WCHAR* p = info->pDependentFiles; p && *p; p += std::u16string(p).size() + 1)
      capFound |= std::u16string(p).ends_with(u"\\ZDHK.CAP");
    EXPECT_TRUE(capFound);
  }
}

TEST_F(SampleMachine, DeliverablesLoadFromTheDriverFolderByName) {
  struct Case {
    const char16_t* file;
    const char* entry;
  };
  for (const Case& c : {Case{u"ZDHK_UI.DLL", "DllMain"}, Case{u"ZDHK_UM.DLL", "DllMain"}}) {
    std::u16string path = std::u16string(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\") + c.file;
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(module, c.entry), nullptr);
    EXPECT_EQ(GetProcAddress(module, "InitProcessState"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
  }
  // The language monitors are also in the system folder, found by bare name.
  HMODULE monitor = LoadLibraryW(u"ZDDMN085.DLL");
  ASSERT_NE(monitor, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(monitor));
}

TEST_F(SampleMachine, ASharedPrinterCarriesTheSharedAttribute) {
  zdmachine::PrinterSpec spec;
  spec.name = u"Office colour";
  spec.driver = u"VEK CL6500 QC";
  spec.port = u"USB001";
  spec.shared = true;
  std::string error;
  ASSERT_TRUE(zdmachine::AddPrinter(spec, error)) << error;
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office colour"), &h, nullptr));
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_TRUE(info->Attributes & PRINTER_ATTRIBUTE_SHARED);
  EXPECT_EQ(std::u16string(info->pPortName), u"USB001");
  ClosePrinter(h);
  // A printer of a driver the machine does not have is refused.
  spec.name = u"Other";
  spec.driver = u"No such driver";
  EXPECT_FALSE(zdmachine::AddPrinter(spec, error));
  EXPECT_NE(error.find(std::to_string(ERROR_UNKNOWN_PRINTER_DRIVER)), std::string::npos) << error;
}

struct ToolCase {
  const char* name;
  std::string args;
  int exitCode;
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class MachineToolProgram : public ::testing::TestWithParam<ToolCase> {};

TEST_P(MachineToolProgram, ExitsAsExpected) {
  char tmpl[] = "/tmp/zdtool.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string cmd = std::string(ZD_BIN_DIR) + "/zdmachine " + GetParam().args;
  size_t at;
  while ((at = cmd.find("@M")) != std::string::npos) cmd.replace(at, 2, dir + "/m");
  while ((at = cmd.find("@Z")) != std::string::npos) cmd.replace(at, 2, std::string(ZD_BIN_DIR) + "/zdmachine");
  at = cmd.find("@P");
  if (at != std::string::npos) cmd.replace(at, 2, ZD_PACKAGE_DIR);
  int status = std::system((cmd + " >/dev/null 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(status), GetParam().exitCode) << cmd;
  std::system(("rm -rf " + dir).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MachineToolProgram,
    ::testing::Values(ToolCase{"Help", "--help", 0}, ToolCase{"NoArguments", "", 2},
                      ToolCase{"Sample", "sample @M @P", 0}, ToolCase{"MissingPackage", "install @M /nonexistent", 1},
                      ToolCase{"AddPrinterWithoutDriver", "add-printer @M --name X", 1},
                      ToolCase{"UnknownCommand", "frobnicate @M", 1},
                      ToolCase{"ShowsADamagedSpoolerState",
                               "create @M && echo damaged > @M/spooler/state && @Z show @M", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
