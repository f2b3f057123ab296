// Every page and dialog of the sheets, as zdui opens them on each sample
// printer in English and in Japanese, passes zdui's layout check: no two
// visible controls overlap and every text fits its control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/models_to_print.h"
#include "tests/tools/sample_tool_test.h"

namespace {

struct Opened {
  const char* what;
  const char* args;  // zdui's arguments after the printer
  // The sheet's pages and the conflict dialog, whose controls each model's
  // capabilities show, hide and fill; the other dialogs draw the same
  // controls on every model.
  bool byModel = false;
  // Opened only on the colour models (the monochrome one greys the colour
  // modes).
  bool colourOnly = false;
};

// The pages and dialogs, each opened as a user opens it.
const Opened kOpened[] = {
    {"Setup page", "--do 'layout'", true},
    {"Paper Feed Options", "--do 'click 117; layout'"},
    {"User Papers", "--do 'click 117; click 650; layout'"},
    {"Layout Options", "--do 'click 122; layout'"},
    {"Save Settings", "--do 'click 142; layout'"},
    {"About", "--do 'click 442; layout'"},
    {"Job Options page", "--do 'page 2; layout'", true},
    {"Watermark", "--do 'page 2; click 260; layout'"},
    {"Edit Watermark", "--do 'page 2; click 260; click 913; layout'"},
    {"Overlay", "--do 'page 2; click 261; layout'"},
    {"Define Overlays", "--do 'page 2; click 261; click 1322; layout'"},
    {"Advanced Options", "--do 'page 2; click 262; layout'"},
    {"Font Substitution", "--do 'page 2; click 441; layout'"},
    {"Colour page", "--do 'page 3; layout'", true},
    // Each colour mode shows its own groups of controls on the same page.
    {"Colour page, manual colour", "--do 'page 3; click 312; layout'", true, true},
    {"Colour page, black and white", "--do 'page 3; click 313; layout'", true},
    {"Device Options page", "--device --do 'layout'", true},
    {"Option conflict", "--conflict duplex=2 --do 'layout'", true},
};

class SheetLayoutTest : public zdtest::SampleMachine {};

// Under the sanitizers the dialogs are opened on the first model only
// (the plain build opens every one on every model).
TEST_F(SheetLayoutTest, EveryPageAndDialogFitsInEachLanguage) {
  for (const char* language : {"1033", "1041"}) {
    for (const char* printer : {"VEK CL4100 QC", "VEK CL6500 QC", "VEK ML3200 QC", "VEK CL4100J QC"}) {
      const bool first = std::string(printer) == "VEK CL4100 QC";
      for (const Opened& o : kOpened) {
        if (zdtest::kSanitizerBuild && !first && !o.byModel) continue;
        if (o.colourOnly && std::string(printer) == "VEK ML3200 QC") continue;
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
