// The overlay dialogs driven by the sheet tool on the sample machine: two
// overlays defined and chosen from the Job Options page and stored as the
// printer's DEVMODE (the section written to the settings INI, the choice
// in the DEVMODE a job without settings of its own prints with), and the
// test print's one-page job in the spooler, read by the job inspector.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/system/profile.h"
#include "interfaces/private_devmode.h"
#include "tests/tools/sample_tool_test.h"

namespace {

class OverlayToolTest : public zdtest::SampleToolTest {
 protected:
  int Sheet(const std::string& steps, std::string* out, const std::string& extra = "") {
    return zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ +
                                  " --printer \"VEK CL4100 QC\" --png " + pictures_ + " " + extra + " --do '" +
                                  steps + "'",
                              out);
  }
  // The printer's own DEVMODE as the spooler keeps it.
  std::vector<BYTE> PrinterDevMode() {
    std::u16string name = u"VEK CL4100 QC";
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ACCESS_USE;
    EXPECT_TRUE(OpenPrinterW(name.data(), &handle, &defaults));
    DWORD needed = 0;
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    std::vector<BYTE> dm;
    if (GetPrinterW(handle, 2, info.data(), needed, &needed)) {
      auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
      if (pi->pDevMode) {
        const BYTE* at = reinterpret_cast<const BYTE*>(pi->pDevMode);
        dm.assign(at, at + pi->pDevMode->dmSize + pi->pDevMode->dmDriverExtra);
      }
    }
    ClosePrinter(handle);
    return dm;
  }
  // The jobs the spooler holds for the printer: id and document name.
  std::vector<std::pair<DWORD, std::u16string>> Jobs() {
    std::u16string name = u"VEK CL4100 QC";
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ACCESS_USE;
    EXPECT_TRUE(OpenPrinterW(name.data(), &handle, &defaults));
    DWORD needed = 0, count = 0;
    EnumJobsW(handle, 0, 16, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed ? needed : 1);
    std::vector<std::pair<DWORD, std::u16string>> jobs;
    if (EnumJobsW(handle, 0, 16, 1, buf.data(), needed, &needed, &count))
      for (DWORD i = 0; i < count; ++i) {
        auto* j = reinterpret_cast<JOB_INFO_1W*>(buf.data()) + i;
        jobs.emplace_back(j->JobId, j->pDocument ? j->pDocument : u"");
      }
    ClosePrinter(handle);
    return jobs;
  }
};

const char kDefineTwo[] =
    "page Job Options; click 261; click 1322; type 1421 Letterhead; type 1423 12 13; click 1412; "
    "type 1421 Invoice; type 1423 7; choose 1425 Pages in the list; type 1427 3,1-2; click 1412; png define; "
    "click 1; ";

TEST_F(OverlayToolTest, ChosenOverlaysAreStoredAndReachTheJobsDevMode) {
  std::string out;
  ASSERT_EQ(Sheet(std::string(kDefineTwo) +
                      "choose 1321 Invoice; click 1313; choose 1321 Letterhead; click 1313; click 1310; "
                      "png overlay; ok; ok",
                  &out, "--store"),
            0)
      << out;
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_NE(out.find("stored: the printer's DEVMODE"), std::string::npos) << out;
  EXPECT_EQ(out.find("zdui: step"), std::string::npos) << "every step found its control: " << out;
  EXPECT_NE(out.find("/define.png ("), std::string::npos) << out;
  EXPECT_NE(out.find("/overlay.png ("), std::string::npos) << out;
  // The section of the settings INI.
  std::ifstream ini(Linux(u"C:\\ProgramData\\Morvane\\Drv\\ZDHK\\ZDHK.INI"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  std::string plain;
  for (char c : text)
    if (c) plain += c;
  EXPECT_NE(plain.find("[Defined Overlay]\r\n1=Letterhead!12,13!0!\r\n2=Invoice!7!4!1-3"), std::string::npos) << plain;
  // The printer's DEVMODE: the two overlays in the order chosen, the mode on.
  std::vector<BYTE> dm = PrinterDevMode();
  ASSERT_GE(dm.size(), sizeof(DriverDevMode));
  const BYTE* priv = dm.data() + reinterpret_cast<const DEVMODEW*>(dm.data())->dmSize;
  DWORD slots[4];
  std::memcpy(slots, priv + 816, sizeof slots);
  EXPECT_EQ(std::vector<DWORD>(slots, slots + 4), (std::vector<DWORD>{2, 1, 0, 0}));
  WORD mode = 0;
  std::memcpy(&mode, priv + 832, sizeof mode);
  EXPECT_EQ(mode & 1, 1);
  // A job without settings of its own prints with that DEVMODE: it is a
  // sound job (the rendering plug-in writes no overlay command of its own).
  std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/shapes-paths.emf";
  std::string job = root_ + "/job.prn";
  out.clear();
  ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                   " --printer \"VEK CL4100 QC\" --out " + job + " " + page,
                               &out),
            0)
      << out;
  out.clear();
  EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdjob --no-blocks " + job, &out), 0) << out;
  EXPECT_NE(out.find("pages: 1"), std::string::npos) << out;
}

TEST_F(OverlayToolTest, TestPrintMakesAOnePageJobWithTheEscapeBytes) {
  std::string out;
  ASSERT_EQ(Sheet(std::string(kDefineTwo) + "choose 1321 Invoice; click 1323; cancel; cancel", &out), 0) << out;
  EXPECT_EQ(out.find("zdui: step"), std::string::npos) << out;
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u) << out;
  EXPECT_EQ(jobs[0].second, u"Overlay Test Print");
  std::string bytes;
  ASSERT_TRUE(platform::ReadJobBytes(jobs[0].first, bytes));
  const std::string file = root_ + "/test-print.prn";
  std::ofstream(file, std::ios::binary) << bytes;
  out.clear();
  zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdjob --no-blocks " + file, &out);
  EXPECT_NE(out.find("pages: 1"), std::string::npos) << out;
  EXPECT_NE(out.find("EOJ NAME = \"End Overlay Test Print\""), std::string::npos) << out;
  // The two bytes go out as the page start takes them, before the PJL job
  // header that the rendering plug-in writes with the page's output.
  EXPECT_EQ(bytes.rfind("\x1b\x1b\x1b%-12345X@PJL", 0), 0u) << out;
}

}  // namespace
