// Every page and dialog of the sheets, as zdui opens them on each sample
// printer in English and in Japanese, passes zdui's layout check: no two
// visible controls overlap and every text fits its control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sample_tool_test.h"

namespace {

struct Opened {
  const char* what;
  const char* args;  // zdui's arguments after the printer
};

// The pages and dialogs, each opened as a user opens it.
const Opened kOpened[] = {
    {"Setup page", "--do 'layout'"},
    {"Paper Feed Options", "--do 'click 117; layout'"},
    {"User Papers", "--do 'click 117; click 650; layout'"},
    {"Layout Options", "--do 'click 122; layout'"},
    {"Save Settings", "--do 'click 142; layout'"},
    {"About", "--do 'click 442; layout'"},
    {"Job Options page", "--do 'page 2; layout'"},
    {"Watermark", "--do 'page 2; click 260; layout'"},
    {"Edit Watermark", "--do 'page 2; click 260; click 913; layout'"},
    {"Overlay", "--do 'page 2; click 261; layout'"},
    {"Define Overlays", "--do 'page 2; click 261; click 1322; layout'"},
    {"Advanced Options", "--do 'page 2; click 262; layout'"},
    {"Font Substitution", "--do 'page 2; click 441; layout'"},
    {"Colour page", "--do 'page 3; layout'"},
    {"Device Options page", "--device --do 'layout'"},
    {"Option conflict", "--conflict duplex=2 --do 'layout'"},
};

class SheetLayoutTest : public zdtest::SampleMachine {};

TEST_F(SheetLayoutTest, EveryPageAndDialogFitsInEachLanguage) {
  for (const char* language : {"1033", "1041"}) {
    for (const char* printer : {"VEK CL4100 QC", "VEK CL6500 QC", "VEK ML3200 QC", "VEK CL4100J QC"}) {
      for (const Opened& o : kOpened) {
        SCOPED_TRACE(std::string(language) + " " + printer + ": " + o.what);
        std::string out;
        const int status = zdtest::RunCommand(std::string("ZD_LCID=") + language + " " + ZD_BIN_DIR +
                                                  "/zdui --machine " + root_ + " --printer \"" + printer + "\" " +
                                                  o.args,
                                              &out);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out.find("layout:"), std::string::npos) << out;
      }
    }
  }
}

}  // namespace
