// The Setup page of the document sheet driven by the sheet tool on each
// sample model: its lists change the DEVMODE after OK and not after
// Cancel, a refused two-sided choice brings up the conflict dialog, its
// picture is written, a stored result (the source chosen on the picture)
// is what a job without settings of its own prints with, and the manual
// two-sided warning comes until it is turned off.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"

namespace {

// The Setup page run by the sheet tool on the sample machine.
class SetupPageToolTest : public zdtest::SampleToolTest {
 protected:
  int Sheet(const std::string& printer, const std::string& steps, std::string* out, const std::string& extra = "") {
    return zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ + " --printer \"" + printer +
                                  "\" --png " + pictures_ + " " + extra + " --do '" + steps + "'",
                              out);
  }
};

TEST_F(SetupPageToolTest, EachModelsPageChangesPaperAndLayoutOnlyWithOk) {
  for (const char* printer : {"VEK CL4100 QC", "VEK CL6500 QC", "VEK ML3200 QC"}) {
    std::string out;
    ASSERT_EQ(Sheet(printer, "png setup; choose 112 Legal; choose 121 2 Pages per Sheet; ok", &out), 0) << out;
    EXPECT_NE(out.find("result: IDOK"), std::string::npos) << printer << out;
    EXPECT_NE(out.find("dmPaperSize      5 (was"), std::string::npos) << printer << out;
    EXPECT_NE(out.find("dmPaperLength    3556 (was"), std::string::npos) << printer << out;
    EXPECT_NE(out.find("private bytes changed"), std::string::npos) << printer << out;
    std::ifstream png(pictures_ + "/setup.png", std::ios::binary);
    EXPECT_TRUE(png) << printer;
    if (std::string(printer) != "VEK CL4100 QC") continue;
    out.clear();
    ASSERT_EQ(Sheet(printer, "choose 112 Legal; choose 121 4 Pages per Sheet; cancel", &out), 0) << out;
    // The caller gets the sheet's validated incoming DEVMODE: none of the
    // page's changes.
    EXPECT_NE(out.find("result: IDCANCEL"), std::string::npos) << printer << out;
    EXPECT_EQ(out.find("dmPaperSize      5"), std::string::npos) << printer << out;
    EXPECT_EQ(out.find("dmPaperLength    3556"), std::string::npos) << printer << out;
  }
}

TEST_F(SetupPageToolTest, RefusedTwoSidedChoiceShowsTheConflictDialogAndKeepsTheDevMode) {
  // Four pages per sheet with two-sided printing conflict on the CL6500:
  // the conflict dialog comes up in front of the sheet (its own window,
  // not the sheet's size); Esc cancels it, one-sided printing stays, and
  // the sheet's OK stores the layout alone.
  std::string out;
  ASSERT_EQ(Sheet("VEK CL6500 QC",
                  "png sheet; choose 121 4 Pages per Sheet; choose 131 Two-Sided, Long Edge; png conflict; key esc; ok",
                  &out),
            0)
      << out;
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_EQ(out.find("dmDuplex         2"), std::string::npos) << out;
  EXPECT_NE(out.find("private bytes changed"), std::string::npos) << out;
  auto size = [&](const std::string& name) {
    size_t at = out.find("/" + name + ".png (");
    return at == std::string::npos ? std::string() : out.substr(at, out.find(')', at) - at);
  };
  ASSERT_FALSE(size("sheet").empty()) << out;
  ASSERT_FALSE(size("conflict").empty()) << out;
  EXPECT_NE(size("sheet").substr(size("sheet").find('(')), size("conflict").substr(size("conflict").find('('))) << out;
}

TEST_F(SetupPageToolTest, StoredResultIsWhatAJobWithoutSettingsPrintsWith) {
  std::string out;
  // The source comes from the picture (its middle is the first tray); the
  // media's conflict with the output tray is accepted.
  ASSERT_EQ(Sheet("VEK CL4100 QC",
                  "choose 112 Letter; choose 121 4 Pages per Sheet; click 150; choose 116 Thick Paper 1; ok; ok", &out,
                  "--store"),
            0)
      << out;
  EXPECT_NE(out.find("dmDefaultSource  1 (was 7)"), std::string::npos) << out;
  EXPECT_NE(out.find("stored: the printer's DEVMODE"), std::string::npos) << out;
  std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/shapes-paths.emf";
  std::string job = root_ + "/job.prn";
  out.clear();
  ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                   " --printer \"VEK CL4100 QC\" --out " + job + " " + page + " " + page,
                               &out),
            0)
      << out;
  out.clear();
  ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdjob --no-blocks " + job, &out), 0) << out;
  EXPECT_NE(out.find("@PJL SET PAPER=LETTER"), std::string::npos) << out;
  EXPECT_NE(out.find("@PJL SET VEKPAPERFEED=TRAY1"), std::string::npos) << out;
  EXPECT_NE(out.find("@PJL SET VEKMEDIAINTRAY2=MEDIUM"), std::string::npos) << out;  // thick paper 1
  EXPECT_NE(out.find("pages: 1"), std::string::npos) << out;  // two pages on one 4-up sheet
}

TEST_F(SetupPageToolTest, ManualTwoSidedWarningComesWithTheFirstTrayAndStaysAwayOnceTurnedOff) {
  // A booklet from the first tray of the ML3200, which has no duplex unit:
  // the driver prints the backs by hand, the warning comes, and its box
  // keeps it away for this printer.
  std::string out;
  ASSERT_EQ(Sheet("VEK ML3200 QC", "choose 114 Tray 1; choose 121 Booklet; png warning; click 2311; ok; ok", &out),
            0)
      << out;
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_NE(out.find("ManualDuplexAndCopiesMsgDisable = 01000000 (new)"), std::string::npos) << out;
  EXPECT_NE(out.find("/warning.png ("), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Sheet("VEK ML3200 QC", "choose 114 Tray 1; choose 121 Booklet; ok", &out), 0) << out;
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_NE(out.find("dmDefaultSource  1 (was 7)"), std::string::npos) << out;
}

// Without the duplex unit a booklet prints by hand, from the first tray
// only: chosen with Auto Select, the conflict dialog moves the source to
// Tray 1 (then the manual two-sided warning comes), or, cancelled, leaves
// the layout as it was; Auto Select chosen for such a booklet takes the
// booklet away.
TEST_F(SetupPageToolTest, AManualBookletPrintsFromTheFirstTrayOnly) {
  std::string out;
  ASSERT_EQ(Sheet("VEK ML3200 QC", "choose 121 Booklet; png conflict; ok; png warning; ok; text 121; ok", &out), 0)
      << out;
  EXPECT_NE(out.find("/conflict.png ("), std::string::npos) << out;
  EXPECT_NE(out.find("/warning.png ("), std::string::npos) << out;
  EXPECT_NE(out.find("text 121: Booklet"), std::string::npos) << out;
  EXPECT_NE(out.find("dmDefaultSource  1 (was 7)"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Sheet("VEK ML3200 QC", "choose 121 Booklet; cancel; text 121; ok", &out), 0) << out;
  EXPECT_EQ(out.find("text 121: Booklet"), std::string::npos) << out;
  EXPECT_NE(out.find("dmDefaultSource  7\n"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Sheet("VEK ML3200 QC",
                  "choose 114 Tray 1; choose 121 Booklet; ok; choose 114 Auto Select; png conflict; ok; text 121; "
                  "text 114; ok",
                  &out),
            0)
      << out;
  EXPECT_EQ(out.find("text 121: Booklet"), std::string::npos) << out;
  EXPECT_NE(out.find("text 114: Auto Select"), std::string::npos) << out;
  EXPECT_NE(out.find("dmDefaultSource  7\n"), std::string::npos) << out;
}

// The CL4100's duplex unit is installed: it prints both sides itself, so
// neither a booklet nor two-sided printing from the first tray warns of
// printing by hand (the sheet's first OK closes it: no dialog waits), and
// the tray's one-sided default never counts as two-sided.
TEST_F(SetupPageToolTest, NoManualTwoSidedWarningWithTheDuplexUnitInstalled) {
  for (const char* steps : {"choose 114 Tray 1; ok", "choose 121 Booklet; choose 114 Tray 1; ok",
                            "choose 131 Two-Sided, Long Edge; choose 114 Tray 1; ok"}) {
    std::string out;
    ASSERT_EQ(Sheet("VEK CL4100 QC", steps, &out), 0) << out;
    EXPECT_NE(out.find("result: IDOK"), std::string::npos) << steps << out;
    EXPECT_NE(out.find("dmDefaultSource  1 (was 7)"), std::string::npos) << steps << out;
    EXPECT_EQ(out.find("ManualDuplexAndCopiesMsgDisable"), std::string::npos) << steps << out;
  }
}

// OK with nothing chosen changes none of the DEVMODE's public fields, on
// every sample model: the printer's DEVMODE and the sheet's result agree
// (one-sided is dmDuplex 1, on the models whose two-sided printing needs
// the unit too), and so does the DEVMODE the sheet stores.
TEST_F(SetupPageToolTest, OkWithNothingChosenChangesNothing) {
  for (const char* printer : {"VEK CL4100 QC", "VEK CL6500 QC", "VEK ML3200 QC", "VEK CL4100J QC"}) {
    std::string out;
    ASSERT_EQ(Sheet(printer, "ok", &out, "--store"), 0) << out;
    EXPECT_NE(out.find("result: IDOK"), std::string::npos) << printer << out;
    EXPECT_EQ(out.find("(was "), std::string::npos) << printer << out;
    EXPECT_NE(out.find("dmDuplex         1\n"), std::string::npos) << printer << out;
    out.clear();
    ASSERT_EQ(Sheet(printer, "ok", &out), 0) << out;
    EXPECT_EQ(out.find("(was "), std::string::npos) << printer << " after the store" << out;
  }
}

TEST_F(SetupPageToolTest, SavedSetComesBackAndDefaultRestoresTheModelsPaper) {
  // A set saved with Legal is chosen back after the paper was changed to
  // Letter; the Default button then puts the model's default paper (Letter)
  // back. The set outlives the sheet, and Delete takes it out of the list.
  std::string out;
  ASSERT_EQ(Sheet("VEK CL4100 QC",
                  "choose 112 Legal; click 142; type 2111 Legal set; ok; choose 112 Letter; choose 141 Legal set; "
                  "png chosen; ok",
                  &out),
            0)
      << out;
  EXPECT_NE(out.find("dmPaperSize      5 (was"), std::string::npos) << out;
  EXPECT_NE(out.find("dmPaperLength    3556 (was"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Sheet("VEK CL4100 QC", "choose 141 Legal set; click 20; png default; ok", &out), 0) << out;
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_EQ(out.find("dmPaperSize      5"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Sheet("VEK CL4100 QC", "choose 141 Legal set; answer yes; click 143; ok", &out), 0) << out;
  out.clear();
  EXPECT_NE(Sheet("VEK CL4100 QC", "choose 141 Legal set; ok", &out), 0) << out;
  EXPECT_NE(out.find("no such item"), std::string::npos) << out;
}

}  // namespace

namespace {

// The lines the sheet tool read from a control, in the order it read them.
std::vector<std::string> TextLines(const std::string& out, const std::string& id) {
  std::vector<std::string> lines;
  const std::string tag = "text " + id + ": ";
  for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1)) {
    if (at > 0 && out[at - 1] != '\n') continue;
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at + tag.size(), end == std::string::npos ? std::string::npos : end - at - tag.size()));
  }
  return lines;
}

// Every text that names a source names it as the source lists do: the
// first page's source (33) as the first-page list (623) of Paper Feed
// Options, the Colour page summary's source line as the source list (114),
// on each model in English and Japanese.
TEST_F(SetupPageToolTest, EverySourceIsNamedAsTheSourceListNamesIt) {
  struct Case {
    const char* language;
    const char* firstPage;  // the label of item 33
    const char* source;     // the summary's label of the source line
    const char* manual;     // the manual feed in the lists
  };
  const Case cases[] = {{"1033", "First page : ", "Paper Source: ", "Manual Feed"},
                        {"1041", "1ページ目 : ", "給紙方法: ", "手差し"}};
  for (const Case& c : cases) {
    for (const char* printer : {"VEK CL4100 QC", "VEK CL6500 QC", "VEK ML3200 QC"}) {
      SCOPED_TRACE(std::string(c.language) + " " + printer);
      std::string steps = "click 117; click 621; ok";
      for (int i = 0; i < 6; ++i)
        steps += "; click 117; choose 623 #" + std::to_string(i) + "; text 623; ok; text 33";
      for (int i = 0; i < 6; ++i) steps += "; page 1; choose 114 #" + std::to_string(i) + "; text 114; page 3; text 32";
      std::string out;
      zdtest::RunCommand("ZD_LCID=" + std::string(c.language) + " " + ZD_BIN_DIR + "/zdui --machine " + root_ +
                             " --printer \"" + printer + "\" --png " + pictures_ + " --do '" + steps + "; cancel'",
                         &out);
      const std::vector<std::string> firstList = TextLines(out, "623"), firstText = TextLines(out, "33");
      ASSERT_EQ(firstList.size(), firstText.size()) << out;
      EXPECT_GE(firstList.size(), 2u) << out;
      for (size_t i = 0; i < firstList.size(); ++i) EXPECT_EQ(firstText[i], c.firstPage + firstList[i]);
      const std::vector<std::string> list = TextLines(out, "114");
      std::vector<std::string> summary;
      for (const std::string& line : TextLines(out, "32"))
        if (line.rfind(c.source, 0) == 0) summary.push_back(line);
      ASSERT_EQ(list.size(), summary.size()) << out;
      EXPECT_GE(list.size(), 2u) << out;
      for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(summary[i], c.source + list[i]);
      if (std::string(printer) == "VEK CL4100 QC") {
        EXPECT_NE(std::find(list.begin(), list.end(), c.manual), list.end()) << out;
        EXPECT_NE(std::find(firstList.begin(), firstList.end(), c.manual), firstList.end()) << out;
      }
    }
  }
}

}  // namespace

namespace {

// The saved-settings lists (141) of the pages and dialogs show the entry
// that is in effect, on a fresh printer of each kind and after each
// change; Delete (143) is offered for a saved set only and Store Changes
// (2715) only once there is an edit to store.
TEST_F(SetupPageToolTest, TheSavedSettingsListsShowWhatIsInEffect) {
  struct Case {
    const char* name;
    const char* printer;
    const char* steps;
    std::vector<std::string> shown;    // the lines of text 141, in order
    std::vector<std::string> greyed;  // the controls the steps found greyed
  };
  const std::string defaults = "Driver Defaults", current = "Current Settings";
  const Case cases[] = {
      {"fresh printers", "VEK CL4100 QC", "text 141; page 3; text 141", {defaults, defaults}, {}},
      {"fresh CL4100J", "VEK CL4100J QC", "text 141; page 3; text 141", {defaults, defaults}, {}},
      {"Default on the CL4100J", "VEK CL4100J QC", "choose 121 2 Pages per Sheet; text 141; click 20; text 141",
       {current, defaults}, {}},
      {"layout options", "VEK CL4100 QC",
       "text 141; click 122; text 141; cancel; text 141; click 122; ok; text 141; choose 121 Poster; click 122; "
       "text 141; cancel; text 141",
       {defaults, defaults, defaults, defaults, current, current}, {}},
      {"Delete of the built-in entries", "VEK CL4100 QC", "click 143; page 3; click 143; choose 141 #1; click 143",
       {}, {"143", "143", "143"}},
      {"watermark dialog", "VEK CL4100 QC",
       "page 2; click 260; text 141; click 2715; click 143; click 913; type 1011 DRAFT; ok; text 141; cancel; "
       "page 1; text 141",
       {defaults, current, defaults}, {"2715", "143"}},
      {"overlay dialog", "VEK CL4100 QC",
       "page Job Options; click 261; click 1322; type 1421 Letterhead; type 1423 1; click 1412; click 1; text 141; "
       "choose 1321 Letterhead; click 1313; text 141; click 143; ok; page 1; text 141",
       {defaults, current, current}, {"143"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    Sheet(c.printer, std::string(c.steps) + "; cancel", &out);
    EXPECT_EQ(TextLines(out, "141"), c.shown) << out;
    std::vector<std::string> greyed;
    const std::string tag = "\": the control is greyed";
    for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1)) {
      const size_t click = out.rfind("zdui: step \"click ", at);
      if (click != std::string::npos) greyed.push_back(out.substr(click + 18, at - click - 18));
    }
    EXPECT_EQ(greyed, c.greyed) << out;
  }
}

}  // namespace

namespace {

// --saved-settings: a set saved with the Setup page's Save (142) under the
// name typed into its dialog is in the page's list and chosen, and the
// sheet's OK hands the set's layout back.
TEST_F(SetupPageToolTest, SavedSettingsModeShowsTheSetSavedOnTheSetupPage) {
  std::string out;
  ASSERT_EQ(Sheet("VEK CL4100 QC", "choose 121 2 Pages per Sheet; click 142; type 2111 Two Up; ok; ok", &out,
                  "--saved-settings"),
            0)
      << out;
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_NE(out.find("chosen \"Two Up\""), std::string::npos) << out;
  EXPECT_NE(out.find("\n  Two Up\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("private bytes changed: 0"), std::string::npos) << out;
}

}  // namespace
