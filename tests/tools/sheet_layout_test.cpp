// Every page and dialog of the sheets, as zdui opens them on each sample
// printer in English and in Japanese, passes zdui's layout check: no two
// visible controls overlap and every text fits its control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sample_tool_test.h"

namespace {

// The models a page or dialog is opened on.
enum class On {
  // The first model: the dialogs draw the same controls on every model.
  kFirstModel,
  // Every model: the sheet's pages and the conflict dialog, whose controls
  // each model's capabilities show, hide and fill.
  kEveryModel,
  // The colour models, and the monochrome one alone (it greys the colour
  // modes but black and white).
  kColourModels,
  kMonochromeModel,
};

struct Opened {
  const char* what;
  const char* args;  // zdui's arguments after the printer
  On on = On::kFirstModel;
};

constexpr char kMonochromeModel[] = "VEK ML3200 QC";

// The pages and dialogs, each opened as a user opens it. One opening of
// the sheet checks its three pages, and the colour page in each colour
// mode, which shows its own groups of controls on the same page (zdui
// prints each fault after the step that found it).
const Opened kOpened[] = {
    {"Setup, Job Options and Colour pages",
     "--do 'layout; page 2; layout; page 3; layout; click 313; layout; click 312; layout'", On::kColourModels},
    {"Setup, Job Options and Colour pages", "--do 'layout; page 2; layout; page 3; layout; click 313; layout'",
     On::kMonochromeModel},
    {"Paper Feed Options", "--do 'click 117; layout'"},
    {"User Papers", "--do 'click 117; click 650; layout'"},
    {"Layout Options", "--do 'click 122; layout'"},
    {"Save Settings", "--do 'click 142; layout'"},
    {"About", "--do 'click 442; layout'"},
    {"Watermark", "--do 'page 2; click 260; layout'"},
    {"Edit Watermark", "--do 'page 2; click 260; click 913; layout'"},
    {"Overlay", "--do 'page 2; click 261; layout'"},
    {"Define Overlays", "--do 'page 2; click 261; click 1322; layout'"},
    {"Advanced Options", "--do 'page 2; click 262; layout'"},
    {"Font Substitution", "--do 'page 2; click 441; layout'"},
    {"Device Options page", "--device --do 'layout'", On::kEveryModel},
    {"Option conflict", "--conflict duplex=2 --do 'layout'", On::kEveryModel},
};

bool OpensOn(const Opened& o, const std::string& printer, bool first) {
  switch (o.on) {
    case On::kFirstModel: return first;
    case On::kEveryModel: return true;
    case On::kColourModels: return printer != kMonochromeModel;
    case On::kMonochromeModel: return printer == kMonochromeModel;
  }
  return false;
}

class SheetLayoutTest : public zdtest::SampleMachine {};

TEST_F(SheetLayoutTest, EveryPageAndDialogFitsInEachLanguage) {
  for (const char* language : {"1033", "1041"}) {
    for (const char* printer : {"VEK CL4100 QC", "VEK CL6500 QC", kMonochromeModel, "VEK CL4100J QC"}) {
      const bool first = std::string(printer) == "VEK CL4100 QC";
      for (const Opened& o : kOpened) {
        if (!OpensOn(o, printer, first)) continue;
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
