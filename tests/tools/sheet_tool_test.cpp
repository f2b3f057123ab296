// The sheet tool: opens a printer's document and device properties with a
// plug-in page built for the tests, plays a script, writes a picture and
// reports the DEVMODE and the printer data it changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"

namespace {

namespace fs = std::filesystem;

int RunSheetTool(const std::string& args, std::string* out) {
  return zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdui " + args, out);
}

class SheetToolTest : public zdtest::SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    if (HasFatalFailure()) return;
    fs::path target = Linux(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDTSHEET.DLL");
    fs::create_directories(target.parent_path());
    fs::copy_file(std::string(ZD_BIN_DIR) + "/zd_testsheet.so", target,
                  fs::copy_options::overwrite_existing);
    pictures_ = root_ + "/pictures";
    fs::create_directories(pictures_);
  }
  std::string Common() {
    return "--machine " + root_ + " --printer \"VEK CL4100 QC\" --plugin 'C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDTSHEET.DLL' --png " +
           pictures_;
  }
  std::string pictures_;
};

TEST_F(SheetToolTest, DocumentSheetScriptChangesTheDevModeAndWritesItsPicture) {
  std::string out;
  ASSERT_EQ(RunSheetTool(Common() + " --do 'choose 1001 Letter; type 1002 3; click Collate; click Landscape; png paper; ok'",
                &out),
            0)
      << out;
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_NE(out.find("dmPaperSize      1 (was 9)"), std::string::npos) << out;
  EXPECT_NE(out.find("dmCopies         3 (was 1)"), std::string::npos) << out;
  EXPECT_NE(out.find("dmOrientation    2 (was 1)"), std::string::npos) << out;
  EXPECT_NE(out.find("dmCollate        1 (was 0)"), std::string::npos) << out;
  EXPECT_NE(out.find("ADD_HPROPSHEETPAGE"), std::string::npos) << out;
  std::ifstream png(pictures_ + "/paper.png", std::ios::binary);
  ASSERT_TRUE(png) << out;
  char head[8];
  png.read(head, 8);
  EXPECT_EQ(std::string(head + 1, 3), "PNG");
}

// A damaged spooler state is not a missing printer: the tool names the
// damaged file and says what to do.
TEST_F(SheetToolTest, ADamagedSpoolerStateIsNamedNotTakenForAMissingPrinter) {
  zdtest::WriteWholeFile(root_ + "/spooler/state", "damaged");
  std::string out;
  EXPECT_EQ(RunSheetTool(Common() + " --do 'ok'", &out), 1) << out;
  EXPECT_NE(out.find("the spooler's state file of this machine (" + root_ +
                     "/spooler/state) is damaged, so the printer \"VEK CL4100 QC\" cannot be read: restore the file"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("no printer"), std::string::npos) << out;
}

TEST_F(SheetToolTest, CancelledScriptLeavesTheDevModeAndDeviceSheetWritesPrinterData) {
  std::string out;
  ASSERT_EQ(RunSheetTool(Common() + " --do 'choose 1001 Legal'", &out), 0) << out;
  EXPECT_NE(out.find("result: IDCANCEL"), std::string::npos) << out;
  EXPECT_EQ(out.find("(was"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(RunSheetTool(Common() + " --device --do 'click 1101; ok'", &out), 0) << out;
  EXPECT_NE(out.find("ZdTestFinisher = 01000000 (new)"), std::string::npos) << out;
  out.clear();
  EXPECT_NE(RunSheetTool(Common() + " --do 'click 4242'", &out), 0);
  EXPECT_NE(out.find("no such control"), std::string::npos) << out;
}

TEST_F(SheetToolTest, ControlsDialogShowsThePluginsControlsAndReportsTheirChoices) {
  std::string out;
  ASSERT_EQ(RunSheetTool("--machine " + root_ + " --printer \"VEK CL4100 QC\" --controls --png " + pictures_ +
                             " --do 'click 202; click 150; key right; menu 0; png controls; ok'",
                         &out),
            0)
      << out;
  EXPECT_EQ(out.find("pictures: none"), std::string::npos) << out;
  EXPECT_NE(out.find("notify: control 202, lParam 2"), std::string::npos) << out;   // the button's click
  EXPECT_NE(out.find("notify: control 150, lParam 1"), std::string::npos) << out;   // the middle region
  EXPECT_NE(out.find("notify: control 150, lParam 2"), std::string::npos) << out;   // one to the right
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(pictures_ + "/controls.png")) << out;
}

// Without --plugin the printer's own user-interface plug-in answers: both
// sheets of every sample printer open, and OK ends them.
TEST_F(SheetToolTest, ProposedChangeGoesThroughTheConflictDialogOnTheSheet) {
  // Transparency chosen on the Setup page of the sample model: the source
  // and the output tray do not take it. OK in the dialog applies its
  // resolutions with the change, and the sheet's OK hands them back.
  std::string out;
  std::string printer = "--machine " + root_ + " --printer \"VEK CL4100 QC\" --png " + pictures_;
  ASSERT_EQ(RunSheetTool(printer + " --conflict media=Transparency --do 'png conflict; ok; ok'", &out), 0) << out;
  EXPECT_NE(out.find("step: choose 116 Transparency"), std::string::npos) << out;
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_NE(out.find("dmDefaultSource  4 (was 7)"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(pictures_ + "/conflict.png")) << out;
  // Cancel in the dialog takes the choice back: the sheet's OK returns the
  // DEVMODE as it was.
  out.clear();
  ASSERT_EQ(RunSheetTool(printer + " --conflict media=Transparency --do 'cancel; text 116; ok'", &out), 0) << out;
  EXPECT_NE(out.find("text 116: "), std::string::npos) << out;
  EXPECT_EQ(out.find("text 116: Transparency"), std::string::npos) << out;
  EXPECT_NE(out.find("dmDefaultSource  7\n"), std::string::npos) << out;
  // A proposal that names no item, or a check box's value that is neither
  // on nor off, is refused before anything opens.
  for (const char* wrong : {"colour", "colour=1", "supercolor=1"}) {
    out.clear();
    EXPECT_EQ(RunSheetTool(printer + " --conflict " + wrong, &out), 2) << wrong << "\n" << out;
    EXPECT_EQ(out.find("result:"), std::string::npos) << wrong << "\n" << out;
  }
}

TEST_F(SheetToolTest, EverySamplePrintersOwnPluginOpensBothSheets) {
  for (const char* printer : {"VEK CL4100 QC", "VEK CL6500 QC", "VEK ML3200 QC", "VEK CL4100J QC"}) {
    SCOPED_TRACE(printer);
    std::string base = "--machine " + root_ + " --printer \"" + printer + "\" --do ok";
    std::string out;
    ASSERT_EQ(RunSheetTool(base, &out), 0) << out;
    EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
    EXPECT_NE(out.find("devmode: 220 + 1512 bytes"), std::string::npos) << out;
    // The document sheet's Setup page applies at OK.
    EXPECT_NE(out.find("ADD_HPROPSHEETPAGE"), std::string::npos) << out;
    EXPECT_NE(out.find("SET_RESULT 1"), std::string::npos) << out;
    out.clear();
    ASSERT_EQ(RunSheetTool(base + " --device", &out), 0) << out;
    EXPECT_NE(out.find("result: the sheet ran"), std::string::npos) << out;
  }
  // The sheets show no Apply button: a script that presses it fails.
  std::string out;
  EXPECT_NE(RunSheetTool("--machine " + root_ + " --printer \"VEK CL4100 QC\" --do 'apply; ok'", &out), 0) << out;
  EXPECT_NE(out.find("no apply button"), std::string::npos) << out;
}

}  // namespace

namespace {

// zdui --help names every option in its usage line, tells how to choose the
// language and lists only the steps a sheet has.
TEST_F(SheetToolTest, HelpTellsEveryOptionTheLanguageAndTheStepsThereAre) {
  std::string out;
  ASSERT_EQ(RunSheetTool("--help", &out), 0) << out;
  const std::string usage = out.substr(0, out.find("\n\n"));
  for (const char* option : {"--machine", "--printer", "--device", "--controls", "--saved-settings", "--previews",
                             "--job-question", "--conflict", "--store", "--plugin", "--script", "--do", "--png"})
    EXPECT_NE(usage.find(option), std::string::npos) << option << "\n" << usage;
  EXPECT_NE(out.find("ZD_LCID"), std::string::npos) << out;
  EXPECT_NE(out.find("1041 Japanese"), std::string::npos) << out;
  EXPECT_EQ(out.find("| apply"), std::string::npos) << out;
}

// A step without its argument is refused, saying so, as a step a person
// could not take is.
TEST_F(SheetToolTest, AStepWithoutItsArgumentFails) {
  for (const char* step : {"click", "text", "choose 112", "type 1002", "page", "answer"}) {
    std::string out;
    EXPECT_NE(RunSheetTool(Common() + " --do '" + step + "; ok'", &out), 0) << step << "\n" << out;
    EXPECT_NE(out.find(std::string("zdui: step \"") + step + "\": the step needs"), std::string::npos) << out;
  }
}

// A person cannot type into or choose from a field the dialog hides or greys
// out: the step fails, saying which, and the field keeps its text. The
// poster options show the overlap (766) greyed once its box is cleared, keep
// the booklet's margin (750) and sheets (742) hidden and the saved-settings
// list (141) greyed.
TEST_F(SheetToolTest, TypingOrChoosingInAHiddenOrGreyedFieldFails) {
  struct Case {
    const char* step;
    const char* refusal;
  };
  const Case cases[] = {
      {"type 766 0.1", "the control is greyed"},
      {"type 750 0.5", "the control is not shown"},
      {"choose 742 #1", "the control is not shown"},
      {"choose 141 #0", "the control is greyed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    std::string out;
    EXPECT_NE(RunSheetTool("--machine " + root_ + " --printer \"VEK CL4100 QC\" --do 'choose 121 #2; click 122; click 765; " +
                               c.step + "; text 766; cancel; cancel'",
                           &out),
              0)
        << out;
    EXPECT_NE(out.find(std::string("zdui: step \"") + c.step + "\": " + c.refusal), std::string::npos) << out;
    EXPECT_NE(out.find("text 766: 0.39\n"), std::string::npos) << out;
  }
}

// The pictures of --previews show each case's caption whole, as the layout
// check measures it (no caption is cut or wrapped out of its label).
TEST_F(SheetToolTest, PreviewCaptionsAreShownWhole) {
  std::string out;
  EXPECT_EQ(RunSheetTool("--machine " + root_ + " --printer \"VEK CL4100 QC\" --previews --png " + pictures_, &out), 0)
      << out;
  for (const char* picture : {"nup-portrait", "nup-landscape", "nup-finishing", "booklet", "poster"}) {
    EXPECT_NE(out.find(std::string("layout: ") + picture + ": every caption shown whole\n"), std::string::npos)
        << picture << "\n" << out;
    EXPECT_TRUE(fs::exists(pictures_ + "/" + picture + ".png")) << out;
  }
}

}  // namespace
