// The watermark dialogs driven by the sheet tool: a watermark created from
// the Job Options page's button is stored in the driver settings INI and
// chosen in the stored DEVMODE, pictures of both dialogs are written, and
// the printer prints a page with that DEVMODE.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/sample_tool_test.h"

namespace {

class WatermarkToolTest : public zdtest::SampleToolTest {
 protected:
  int Sheet(const std::string& steps, std::string* out, const std::string& extra = "") {
    return zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ +
                                  " --printer \"VEK CL4100 QC\" --png " + pictures_ + " " + extra + " --do '" + steps +
                                  "'",
                              out);
  }
  std::string SettingsIni() {
    std::ifstream in(root_ + "/drive/ProgramData/Morvane/Drv/ZDHK/ZDHK.INI", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(WatermarkToolTest, CreatedWatermarkIsStoredChosenAndPrinted) {
  std::string out;
  ASSERT_EQ(Sheet("page 2; click 260; png list; click 913; type 1011 DRAFT; png edit; ok; ok; ok", &out, "--store"), 0)
      << out;
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_NE(out.find("private bytes changed"), std::string::npos) << out;
  EXPECT_NE(out.find("stored: the printer's DEVMODE"), std::string::npos) << out;
  EXPECT_NE(out.find("/list.png ("), std::string::npos) << out;
  EXPECT_NE(out.find("/edit.png ("), std::string::npos) << out;
  const std::string ini = SettingsIni();
  EXPECT_NE(ini.find("[Watermark]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("W0000369="), std::string::npos) << ini;  // the sum of "DRAFT"
  EXPECT_NE(ini.find(",,DRAFT,,,"), std::string::npos) << ini;
  // Cancel in the list dialog leaves the section as it was.
  out.clear();
  ASSERT_EQ(Sheet("page 2; click 260; click 913; type 1011 OTHER; ok; cancel; ok", &out), 0) << out;
  EXPECT_EQ(SettingsIni(), ini);
  // A job without settings of its own prints with the stored choice.
  const std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/report-text.emf";
  const std::string job = root_ + "/job.prn";
  out.clear();
  ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                   " --printer \"VEK CL4100 QC\" --out " + job + " " + page,
                               &out),
            0)
      << out;
  out.clear();
  ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdjob --no-blocks " + job, &out), 0) << out;
  EXPECT_NE(out.find("pages: 1"), std::string::npos) << out;
}

}  // namespace
