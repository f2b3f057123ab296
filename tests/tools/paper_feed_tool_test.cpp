// The custom paper size and the user papers entered through the sheet
// tool as a user does, stored as the printer's DEVMODE, and printed: the
// job's PJL carries the size that was entered.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fresh_machine.h"
#include "tests/tools/sample_tool_test.h"

namespace {

class PaperFeedToolTest : public zdtest::SampleToolTest {
 protected:
  int Sheet(const std::string& steps, std::string* out) {
    return zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ +
                                  " --printer \"VEK CL4100 QC\" --store --png " + pictures_ + " --do '" + steps + "'",
                              out);
  }
  // The PJL of a one-page job printed with the printer's own DEVMODE.
  std::string PrintedPjl() {
    const std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/shapes-paths.emf";
    const std::string job = root_ + "/job.prn";
    std::string out;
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

TEST_F(PaperFeedToolTest, ACustomSizeTypedInInchesPrintsWithThatSize) {
  // Item 11 of the CL4100's paper list is its custom size (256): its dialog
  // takes 8 x 10.5 inches, shown in millimetres before OK.
  std::string out;
  ASSERT_EQ(Sheet("choose 112 #11; click 1932; type 1911 8; type 1913 10.5; click 1931; png custom; ok; ok", &out),
            0)
      << out;
  EXPECT_NE(out.find("dmPaperSize      256 (was"), std::string::npos) << out;
  EXPECT_NE(out.find("dmPaperWidth     2032 (was"), std::string::npos) << out;
  EXPECT_NE(out.find("dmPaperLength    2667 (was"), std::string::npos) << out;
  EXPECT_NE(out.find("/custom.png ("), std::string::npos) << out;
  const std::string pjl = PrintedPjl();
  EXPECT_NE(pjl.find("@PJL SET PAPER=CUSTOM"), std::string::npos) << pjl;
  EXPECT_NE(pjl.find("@PJL SET VEKUNITOFMEASURE=MILLIMETER"), std::string::npos) << pjl;
  EXPECT_NE(pjl.find("@PJL SET VEKXDIMENSIONMILLIMETER=203"), std::string::npos) << pjl;
  EXPECT_NE(pjl.find("@PJL SET VEKYDIMENSIONMILLIMETER=266"), std::string::npos) << pjl;
}

TEST_F(PaperFeedToolTest, AUserPaperAddedInTheDialogIsListedAndPrintsWithItsSize) {
  std::string out;
  ASSERT_EQ(Sheet("click 117; click 650; type 2012 Card; type 2014 100; type 2016 150; click 2050; png users; ok; "
                  "ok; choose 112 Card 100.0 x 150.0mm; ok",
                  &out),
            0)
      << out;
  EXPECT_NE(out.find("dmPaperSize      277 (was"), std::string::npos) << out;
  EXPECT_NE(out.find("dmPaperWidth     1000 (was"), std::string::npos) << out;
  const std::string pjl = PrintedPjl();
  EXPECT_NE(pjl.find("@PJL SET VEKXDIMENSIONMILLIMETER=100"), std::string::npos) << pjl;
  EXPECT_NE(pjl.find("@PJL SET VEKYDIMENSIONMILLIMETER=150"), std::string::npos) << pjl;
  // The paper outlives the sheet: a new sheet lists it.
  out.clear();
  ASSERT_EQ(Sheet("choose 112 Card 100.0 x 150.0mm; ok", &out), 0) << out;
}

}  // namespace
