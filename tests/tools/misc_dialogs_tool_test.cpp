// The advanced options dialog run through the sheet tool: a detail switch
// chosen there and stored as the printer's DEVMODE reaches the job, and
// Cancel in the dialog keeps it out.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/sample_tool_test.h"

namespace {

class MiscDialogsToolTest : public zdtest::SampleToolTest {
 protected:
  int Sheet(const std::string& steps, std::string* out) {
    return zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ +
                                  " --printer \"VEK CL4100 QC\" --store --png " + pictures_ + " --do '" + steps + "'",
                              out);
  }
  // The PJL of a job printed with the printer's own DEVMODE.
  std::string Job() {
    std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/shapes-paths.emf";
    std::string job = root_ + "/job.prn", out;
    EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                     " --printer \"VEK CL4100 QC\" --out " + job + " " + page,
                                 &out),
              0)
        << out;
    out.clear();
    EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdjob --no-blocks " + job, &out), 0) << out;
    return out;
  }
};

TEST_F(MiscDialogsToolTest, AnAdvancedOptionStoredWithTheSheetReachesTheJob) {
  std::string out;
  // Cancel in the dialog: the sheet's OK stores nothing of it.
  ASSERT_EQ(Sheet("page 2; click 262; click 1228; cancel; ok", &out), 0) << out;
  EXPECT_NE(Job().find("@PJL SET VEKDRUMCLEANINGMODE=OFF"), std::string::npos);
  out.clear();
  ASSERT_EQ(Sheet("page 2; click 262; click 1228; png advanced; ok; ok", &out), 0) << out;
  EXPECT_NE(out.find("stored: the printer's DEVMODE"), std::string::npos) << out;
  EXPECT_TRUE(std::ifstream(pictures_ + "/advanced.png").good());
  EXPECT_NE(Job().find("@PJL SET VEKDRUMCLEANINGMODE=ON"), std::string::npos);
}

}  // namespace

namespace {

// About (442) points at the Support page only on a sheet that has one: the
// CL6500's document sheet; not its printer properties, nor a model without
// a Support page; in both languages.
TEST_F(MiscDialogsToolTest, AboutNamesTheSupportPageOnlyOnASheetThatHasOne) {
  struct Case {
    const char* printer;
    bool device;
    bool support;  // the sheet has the Support page
  };
  const Case cases[] = {{"VEK CL6500 QC", false, true},
                        {"VEK CL6500 QC", true, false},
                        {"VEK CL4100 QC", false, false},
                        {"VEK CL4100 QC", true, false},
                        {"VEK ML3200 QC", false, false}};
  for (const char* language : {"1033", "1041"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.printer + (c.device ? " device" : " document"));
      std::string out;
      // (The step that reads a hidden text fails the run.)
      EXPECT_EQ(zdtest::RunCommand("ZD_LCID=" + std::string(language) + " " + ZD_BIN_DIR + "/zdui --machine " +
                                       root_ + " --printer \"" + c.printer + "\"" + (c.device ? " --device" : "") +
                                       " --png " + pictures_ + " --do 'click 442; text 1811; text 2731; ok; cancel'",
                                   &out),
                c.support ? 0 : 1)
          << out;
      EXPECT_NE(out.find("text 1811: "), std::string::npos) << "the About dialog came up\n" << out;
      EXPECT_EQ(out.find("text 2731: ") != std::string::npos, c.support) << out;
      EXPECT_EQ(out.find("\"text 2731\": the control is not shown") != std::string::npos, !c.support) << out;
    }
  }
}

}  // namespace
