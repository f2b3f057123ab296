// The Colour page of the document sheet driven by the sheet tool on a
// colour and a monochrome model: the colour mode changes the DEVMODE after
// OK and not after Cancel, its picture is written, and a stored result is
// what a job without settings of its own prints with: black and white
// prints the black plane alone, and a brighter black and white prints less
// ink.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

class ColorPageToolTest : public zdtest::SampleToolTest {
 protected:
  int Sheet(const std::string& printer, const std::string& steps, std::string* out, const std::string& extra = "") {
    return zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ + " --printer \"" + printer +
                                  "\" --png " + pictures_ + " " + extra + " --do '" + steps + "'",
                              out);
  }
  // Prints the fixture page with the printer's own DEVMODE.
  std::string Print(const std::string& name) {
    const std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/gradient-image.emf";
    const std::string job = root_ + "/" + name + ".prn";
    std::string out;
    EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                     " --printer \"VEK CL4100 QC\" --out " + job + " " + page,
                                 &out),
              0)
        << out;
    return zdtest::ReadWholeFile(job);
  }
  // The planes of the job's single page and the ink pixels of each.
  struct Inks {
    std::vector<uint32_t> planes;
    uint64_t ink[4] = {};
  };
  static Inks Read(const std::string& bytes) {
    Inks inks;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    zdjob::Job job = zdjob::ReadJob(data, bytes.size());
    EXPECT_TRUE(job.problems.empty());
    EXPECT_EQ(job.pages.size(), 1u);
    if (job.pages.empty()) return inks;
    for (const zdjob::PlaneInfo& plane : job.pages[0].planes) {
      inks.planes.push_back(plane.planeIndex);
      zdjob::PlaneBitmap bitmap;
      std::string error;
      EXPECT_TRUE(zdjob::DecodePlane(data, bytes.size(), plane, bitmap, error)) << error;
      uint64_t n = 0;
      for (uint8_t b : bitmap.bits) n += static_cast<uint64_t>(__builtin_popcount(b));
      if (plane.planeIndex < 4) inks.ink[plane.planeIndex] = n;
    }
    return inks;
  }
};

TEST_F(ColorPageToolTest, EachModelsPageChangesTheColourModeOnlyWithOk) {
  struct Case {
    const char* printer;
    const char* radio;
    const char* change;
  };
  const Case cases[] = {{"VEK CL4100 QC", "313", "dmColor          1 (was 2)"},
                        {"VEK CL6500 QC", "313", "dmColor          1 (was 2)"}};
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(Sheet(c.printer, std::string("page Colour; png colour; click ") + c.radio + "; ok", &out), 0) << out;
    EXPECT_NE(out.find("result: IDOK"), std::string::npos) << c.printer << out;
    EXPECT_NE(out.find(c.change), std::string::npos) << c.printer << out;
    EXPECT_NE(out.find("private bytes changed"), std::string::npos) << c.printer << out;
    EXPECT_TRUE(std::ifstream(pictures_ + "/colour.png", std::ios::binary).good()) << c.printer;
    out.clear();
    ASSERT_EQ(Sheet(c.printer, std::string("page Colour; click ") + c.radio + "; cancel", &out), 0) << out;
    EXPECT_NE(out.find("result: IDCANCEL"), std::string::npos) << c.printer << out;
    EXPECT_EQ(out.find(c.change), std::string::npos) << c.printer << out;
  }
}

TEST_F(ColorPageToolTest, StoredBlackAndWhiteAndItsBrightnessAreWhatTheJobPrints) {
  std::string out;
  ASSERT_EQ(Sheet("VEK CL4100 QC", "page Colour; click 313; ok", &out, "--store"), 0) << out;
  EXPECT_NE(out.find("stored: the printer's DEVMODE"), std::string::npos) << out;
  const Inks mono = Read(Print("mono"));
  EXPECT_EQ(mono.planes, (std::vector<uint32_t>{3}));
  out.clear();
  ASSERT_EQ(Sheet("VEK CL4100 QC", "page Colour; type 2609 50; ok", &out, "--store"), 0) << out;
  const Inks brighter = Read(Print("brighter"));
  EXPECT_EQ(brighter.planes, (std::vector<uint32_t>{3}));
  EXPECT_LT(brighter.ink[3] * 10, mono.ink[3] * 9) << brighter.ink[3] << " " << mono.ink[3];
}

}  // namespace
