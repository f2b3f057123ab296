// Every page and dialog of the sheets, as zdui opens them on each sample
// printer in English and in Japanese, passes zdui's layout check: no two
// visible controls overlap, every text fits its control, and a page is
// drawn whole after the dialogs opened from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sample_tool_test.h"

namespace {

// The models a page or dialog is opened on.
enum class On {
  // The first model: the dialogs draw the same controls on every model.
  kFirstModel,
  // Every model: the sheet's pages, whose controls each model's
  // capabilities show, hide and fill.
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
    // The monochrome model's Colour page opens in black and white.
    {"Setup, Job Options and Colour pages", "--do 'layout; page 2; layout; page 3; layout'", On::kMonochromeModel},
    // The dialogs, several opened in turn from one opening of the sheet as
    // a user opens them, each closed with Esc before the next; one opened
    // from another is checked on top of it. A dialog left open makes the
    // next click fail.
    {"Paper Feed Options, User Papers, Layout Options, Save Settings and About",
     "--do 'click 117; layout; click 650; layout; key esc; key esc; click 122; layout; key esc; click 142; layout; "
     "key esc; click 442; layout'"},
    {"Watermark, Edit Watermark, Advanced Options, Font Substitution, Overlay and Define Overlays",
     "--do 'page 2; click 260; layout; click 913; layout; key esc; key esc; click 262; layout; key esc; click 441; "
     "layout; key esc; click 261; layout; click 1322; layout'"},
    {"Device Options page", "--device --do 'layout'", On::kEveryModel},
    // The conflict dialog as a choice on the Setup page brings it up: a
    // thick paper on the first model, a booklet on the one without the
    // duplex unit.
    {"Option conflict", "--conflict media=#3 --do 'layout'"},
    {"Option conflict", "--conflict layout=#1 --do 'layout'", On::kMonochromeModel},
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

// Each dialog that refreshes the page it was opened from, closed with OK:
// the page then looks as it does after a switch to another page and back
// (zdui's layout step compares the two pictures).
struct Refreshed {
  const char* what;
  const char* printer;
  const char* steps;
};

const Refreshed kRefreshed[] = {
    {"Setup after the option conflict", "VEK CL4100 QC", "choose 112 A5; ok"},
    {"Setup after Custom Paper Size", "VEK CL4100 QC", "choose 112 #11; ok"},
    {"Setup after a change in Paper Feed Options", "VEK CL4100 QC", "click 117; click 611; ok"},
    {"Setup after a change in Paper Feed Options", "VEK CL6500 QC", "click 117; click 611; ok"},
    {"Setup after a change in Paper Feed Options", "VEK ML3200 QC", "click 117; click 611; ok"},
    {"Setup after the manual two-sided warning", "VEK ML3200 QC", "choose 114 #1; choose 121 #1; ok"},
    {"Setup after the manual booklet's conflict and warning", "VEK ML3200 QC", "choose 121 #1; ok; ok"},
    {"Setup after Layout Options", "VEK CL4100 QC", "choose 121 #4; click 122; ok"},
    {"Setup after About", "VEK CL6500 QC", "click 442; ok"},
    {"Job Options after Watermark", "VEK CL4100 QC", "page 2; click 260; ok"},
    {"Job Options after Overlay", "VEK CL4100 QC", "page 2; click 261; ok"},
    {"Job Options after Advanced Options", "VEK CL6500 QC", "page 2; click 262; ok"},
    {"Job Options after Font Substitution", "VEK CL4100 QC", "page 2; click 441; ok"},
    {"Job Options after the option conflict", "VEK CL6500 QC", "page 2; choose 245 #1; ok"},
    {"Job Options after Job Details", "VEK CL6500 QC", "page 2; click 222; type 1112 Report; type 1121 1234; ok"},
    {"Job Options after the job information watermark settings", "VEK CL6500 QC", "page 2; click 264; ok"},
};

TEST_F(SheetLayoutTest, EveryPageIsDrawnWholeAfterEachDialogThatRefreshesIt) {
  for (const char* language : {"1033", "1041"}) {
    for (const Refreshed& r : kRefreshed) {
      SCOPED_TRACE(std::string(language) + " " + r.printer + ": " + r.what);
      std::string out;
      const int status = zdtest::RunCommand(std::string("ZD_LCID=") + language + " " + ZD_BIN_DIR +
                                                "/zdui --machine " + root_ + " --printer \"" + r.printer +
                                                "\" --do '" + r.steps + "; layout'",
                                            &out);
      EXPECT_EQ(status, 0) << out;
      EXPECT_NE(out.find("step: layout"), std::string::npos) << out;
      EXPECT_EQ(out.find("layout:"), std::string::npos) << out;
    }
  }
}

// Lists with more items than rows scroll as a person expects: a scroll bar,
// the chosen item in view, no blank rows below the last item (zdui's
// layout step checks each list box of the window in front).
std::string SixteenWatermarks() {
  std::string steps = "page 2; click 260";
  for (int i = 1; i <= 16; ++i) steps += "; click 913; type 1011 Mark " + std::to_string(i) + "; ok";
  return steps;
}

struct Scrolled {
  const char* what;
  std::string steps;
};

TEST_F(SheetLayoutTest, ListsWithMoreItemsThanRowsScroll) {
  const std::string marks = SixteenWatermarks();
  const Scrolled cases[] = {
      {"17 watermarks, the first chosen", marks + "; choose 911 #0"},
      {"17 watermarks, one in the middle chosen", marks + "; choose 911 #9"},
      {"17 watermarks, the last chosen", marks + "; choose 911 #16"},
      {"17 watermarks, the last deleted", marks + "; choose 911 #16; answer yes; click 914"},
      {"12 TrueType fonts, the last chosen", "page 2; click 441; choose 1622 #11"},
      {"12 TrueType fonts, the first chosen after the last", "page 2; click 441; choose 1622 #11; choose 1622 #0"},
  };
  for (const char* language : {"1033", "1041"}) {
    for (const Scrolled& c : cases) {
      SCOPED_TRACE(std::string(language) + ": " + c.what);
      std::string out;
      const int status = zdtest::RunCommand(std::string("ZD_LCID=") + language + " " + ZD_BIN_DIR +
                                                "/zdui --machine " + root_ + " --printer \"VEK CL4100 QC\" --do '" +
                                                c.steps + "; layout'",
                                            &out);
      EXPECT_EQ(status, 0) << out;
      EXPECT_NE(out.find("step: layout"), std::string::npos) << out;
      EXPECT_EQ(out.find("layout:"), std::string::npos) << out;
    }
  }
}

// In Japanese the texts of the sheet's frame, of About and of the
// CL6500's Support page (its own library's page) are Japanese.
struct Worded {
  const char* what;
  const char* printer;
  const char* steps;
  const char* shown;  // a line zdui's text step prints
};

const Worded kJapanese[] = {
    {"the frame's Cancel", "VEK CL4100 QC", "text 2", "text 2: キャンセル"},
    {"the frame's Help", "VEK CL4100 QC", "text 9", "text 9: ヘルプ"},
    {"About's version line", "VEK CL4100 QC", "click 442; text 1812",
     "text 1812: VEK ZDHK プリンタードライバー バージョン 1.0.0"},
    {"About's copyright line", "VEK ML3200 QC", "click 442; text 1813", "text 1813: 著作権 (C) Morvane. 無断転載を禁じます。"},
    {"the Support page's button", "VEK CL6500 QC", "page サポート; text 1002", "text 1002: サポート Web サイトを開く"},
};

TEST_F(SheetLayoutTest, TheFrameAboutAndTheSupportPageSpeakJapanese) {
  for (const Worded& w : kJapanese) {
    SCOPED_TRACE(std::string(w.printer) + ": " + w.what);
    std::string out;
    const int status = zdtest::RunCommand(std::string("ZD_LCID=1041 ") + ZD_BIN_DIR + "/zdui --machine " + root_ +
                                              " --printer \"" + w.printer + "\" --do '" + w.steps + "'",
                                          &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(std::string(w.shown) + "\n"), std::string::npos) << out;
  }
}

// The black finish radios stand in their frame in every colour mode, and a
// monochrome model offers no colour choice: not the black finish, not the
// Advanced Options' colour switches. An empty line: the control is not
// shown (zdui's text step refuses a control a person cannot see).
struct Offered {
  const char* what;
  const char* printer;
  const char* steps;
  const char* shown;
};

const Offered kOffered[] = {
    {"the frame in the automatic mode", "VEK CL4100 QC", "page 3; text 370", "text 370: Black Finish"},
    {"the frame in the manual mode", "VEK CL4100 QC", "page 3; click 312; text 370", "text 370: Black Finish"},
    {"the frame in black and white", "VEK CL6500 QC", "page 3; click 313; text 370", "text 370: Black Finish"},
    {"the monochrome model's black finish frame", "VEK ML3200 QC", "page 3; text 370", ""},
    {"the monochrome model's mixed black", "VEK ML3200 QC", "page 3; text 2698", ""},
    {"the monochrome model's black ink", "VEK ML3200 QC", "page 3; text 2699", ""},
    {"the monochrome model's graphics in colour", "VEK ML3200 QC", "page 2; click 262; text 1235", ""},
    {"the monochrome model's multi-colour raster operations", "VEK ML3200 QC", "page 2; click 262; text 1222", ""},
    {"the colour model's graphics in colour", "VEK CL4100 QC", "page 2; click 262; text 1235",
     "text 1235: Graphics in colour"},
};

TEST_F(SheetLayoutTest, TheBlackFinishHasItsFrameAndAMonochromeModelNoColourChoice) {
  for (const Offered& o : kOffered) {
    SCOPED_TRACE(std::string(o.printer) + ": " + o.what);
    std::string out;
    const int status = zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ + " --printer \"" +
                                              o.printer + "\" --do '" + o.steps + "'",
                                          &out);
    if (*o.shown) {
      EXPECT_EQ(status, 0) << out;
      EXPECT_NE(out.find(std::string(o.shown) + "\n"), std::string::npos) << out;
    } else {
      EXPECT_NE(out.find("the control is not shown"), std::string::npos) << out;
    }
  }
}

}  // namespace
