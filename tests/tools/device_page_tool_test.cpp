// The device options page of the printer properties driven by the sheet
// tool: its picture is written, a check box change is saved as the printer's
// installed options at OK and not at Cancel, the read button takes the
// options a network printer reports, and a document sheet built on a USB
// printer takes its options through the option library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/spooler/spooler.h"
#include "platform/system/registry.h"
#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"

namespace {

namespace fs = std::filesystem;

class DevicePageToolTest : public zdtest::SampleToolTest {
 protected:
  int Sheet(const std::string& printer, const std::string& steps, std::string* out, bool device = true) {
    return zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ + " --printer \"" + printer +
                                  "\"" + (device ? " --device" : "") + " --png " + pictures_ + " --do '" + steps + "'",
                              out);
  }
  // The printer's simulated option report.
  static void Report(const char16_t* printer, const std::u16string& lines) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Morvane\\Simulated Printer Options", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, printer, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(lines.data()),
                             static_cast<DWORD>(lines.size() * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void UsePort(const char16_t* printer, const char16_t* port) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, port, 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2);
    RegCloseKey(key);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, &all));
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::string block(needed, '\0');
    ASSERT_TRUE(GetPrinterW(h, 2, reinterpret_cast<LPBYTE>(block.data()), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
    std::u16string name = port;
    info->pPortName = name.data();
    EXPECT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(info), 0));
    ClosePrinter(h);
  }
};

// The page offers only the options the model can have: the finisher on
// the model whose data have one, the high-capacity feeder on none of the
// samples (none has its bin, 258).
TEST_F(DevicePageToolTest, OnlyTheModelsOwnOptionsAreOffered) {
  struct Case {
    const char* printer;
    bool finisher;
  } const cases[] = {{"VEK CL4100 QC", false}, {"VEK CL6500 QC", true}, {"VEK ML3200 QC", false},
                     {"VEK CL4100J QC", false}};
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Sheet(c.printer, "click 417", &out) == 0, c.finisher) << c.printer << "\n" << out;
    EXPECT_NE(Sheet(c.printer, "click 2750", &out), 0) << c.printer << "\n" << out;
    EXPECT_NE(out.find("not shown"), std::string::npos) << out;
  }
}

TEST_F(DevicePageToolTest, HardDiskBoxIsSavedAtOkOnly) {
  std::string out;
  ASSERT_EQ(Sheet("VEK CL4100 QC", "png device; click 415; cancel", &out), 0) << out;
  // The sheet's first DEVMODE seeds the installed options (the sample's
  // duplex unit, 0x8); the cancelled hard disk box is not among them.
  EXPECT_EQ(out.find("DeviceOption = 2"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(pictures_ + "/device.png")) << out;
  out.clear();
  ASSERT_EQ(Sheet("VEK CL4100 QC", "click 415; click 416; ok", &out), 0) << out;
  // Hard disk and job spooling beside the sample's duplex unit: 0x2A, in
  // printer data as a DWORD.
  EXPECT_NE(out.find("DeviceOption = 2A000000"), std::string::npos) << out;
}

TEST_F(DevicePageToolTest, ReadButtonAndDocumentSheetTakeThePrintersReport) {
  // A network printer: the read button of its device page.
  UsePort(u"VEK CL4100 QC", u"NET1:");
  Report(u"VEK CL4100 QC", std::u16string(u"Installed=194\0Tray1=A4,Letter\0\0", 31));
  std::string out;
  ASSERT_EQ(Sheet("VEK CL4100 QC", "click 432; png read; ok", &out), 0) << out;
  // Finisher and hard disk (0x3) beside the duplex unit, which the read
  // leaves alone on a model without Duplex.
  EXPECT_NE(out.find("DeviceOption = 0B000000"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(pictures_ + "/read.png")) << out;
  // A USB printer: its document sheet takes the options as it is built.
  UsePort(u"VEK CL6500 QC", u"USB001");
  Report(u"VEK CL6500 QC", std::u16string(u"Installed=99\0\0", 14));
  out.clear();
  ASSERT_EQ(Sheet("VEK CL6500 QC", "cancel", &out, false), 0) << out;
  EXPECT_NE(out.find("SourceOption = 02000000"), std::string::npos) << out;
  EXPECT_NE(out.find("DeviceOption = 09000000"), std::string::npos) << out;
}

}  // namespace
