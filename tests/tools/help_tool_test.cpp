// Help as a person asks for it on each page and dialog of the sheets, through
// zdui: F1 on a control and "What's this?" (the right mouse button) on it
// reach the help program with the control's topic, the sheet's Help button
// with the page's; the job-information watermark button has the library's
// own help file and settings dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sample_tool_test.h"

namespace {

// What the help program shows for a control: its topic ("context N"), or
// no help call at all (nullptr).
struct Asked {
  int control;
  const char* onF1;
  const char* onWhatsThis;
};

struct Surface {
  const char* what;
  const char* printer;
  const char* args;  // zdui's arguments before --do
  const char* open;  // the steps that bring the page or dialog forward
  std::vector<Asked> controls;
};

constexpr char kCl4100[] = "VEK CL4100 QC";
constexpr char kCl6500[] = "VEK CL6500 QC";

const Surface kSurfaces[] = {
    {"Setup page", kCl4100, "", "page 1",
     {{112, "context 5020", "context 5020"},
      {114, "context 5021", "context 5021"},
      {116, "context 5022", "context 5022"},
      {117, "context 5030", "context 5030"},
      {121, "context 5032", "context 5032"},
      {122, "context 5031", "context 5031"},
      {131, "context 5025", "context 5025"},
      {141, "context 5026", "context 5026"},
      {142, "context 5026", "context 5026"},
      {20, "context 5027", "context 5027"},
      {442, "context 5311", "context 5311"},
      // The logo has its topic for F1, and no "What's this?".
      {60, "context 5010", nullptr}}},
    {"Job Options page", kCl4100, "", "page 2",
     {{2571, "context 5161", "context 5161"},
      {227, "context 5165", "context 5165"},
      {229, "context 5166", "context 5166"},
      {231, "context 5162", "context 5162"},
      {233, "context 5162", "context 5162"},
      {252, "context 5169", "context 5169"},
      {254, "context 5169", "context 5169"},
      {2689, "context 5128", "context 5128"},
      {260, "context 5174", "context 5174"},
      {261, "context 5175", "context 5175"},
      {262, "context 5176", "context 5176"},
      {441, "context 5314", "context 5314"},
      {265, "context 5177", "context 5177"},
      {20, "context 5027", "context 5027"},
      {60, "context 5010", nullptr}}},
    {"Job Options page of an A3 model", kCl6500, "", "page 2",
     {{242, "context 5167", "context 5167"}, {245, "context 5168", "context 5168"}}},
    {"Colour page", kCl4100, "", "page 3",
     {{312, "context 5280", "context 5280"}, {20, "context 5027", "context 5027"}, {60, "context 5010", nullptr}}},
    {"Device Options page", kCl4100, "--device", "page 1",
     {{2749, "context 5313", "context 5313"}, {415, "context 5315", "context 5315"}, {141, "context 5320", "context 5320"}}},
    {"Paper Feed Options", kCl4100, "", "click 117",
     {{611, "context 5040", "context 5040"}, {621, "context 5048", "context 5048"},
      {650, "context 5046", "context 5046"}, {20, "context 5027", "context 5027"}}},
    {"Layout Options", kCl4100, "", "choose 121 #4; click 122",
     {{721, "context 5080", "context 5080"}, {30, "context 5028", "context 5028"}, {50, "context 5047", "context 5047"}}},
    {"Poster grid", kCl4100, "", "choose 121 Poster; click 122; choose 761 #3; click 762",
     {{822, "context 5342", "context 5342"}, {50, "context 5047", "context 5047"}}},
    {"Watermark", kCl4100, "", "page 2; click 260",
     {{911, "context 5180", "context 5180"}, {913, "context 5182", "context 5182"}, {20, "context 5027", "context 5027"}}},
    {"Edit Watermark", kCl4100, "", "page 2; click 260; click 913",
     {{1011, "context 5200", "context 5200"}, {1012, "context 5201", "context 5201"}}},
    {"Overlay", kCl4100, "", "page 2; click 261",
     {{1310, "context 5220", "context 5220"}, {1322, "context 5248", "context 5248"}, {20, "context 5027", "context 5027"}}},
    {"Define Overlays", kCl4100, "", "page 2; click 261; click 1322", {{1412, "context 5241", "context 5241"}}},
    {"Advanced Options", kCl4100, "", "page 2; click 262",
     {{1228, "context 5268", "context 5268"}, {20, "context 5027", "context 5027"}}},
    {"Font Substitution", kCl4100, "", "page 2; click 441",
     {{1613, "context 5331", "context 5331"}, {20, "context 5027", "context 5027"}}},
};

std::string Line(const char* command, int control, const char* topic) {
  return "|" + std::string(command) + "|control " + std::to_string(control) + ": " + topic + " -> 1";
}

class HelpToolTest : public zdtest::SampleToolTest {
 protected:
  // The end-of-job line of a page printed on the printer.
  std::string EndOfJob(const std::string& printer) {
    const std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/shapes-paths.emf";
    const std::string job = root_ + "/job.prn";
    std::string out;
    EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer \"" + printer +
                                     "\" --out " + job + " " + page,
                                 &out),
              0)
        << out;
    out.clear();
    EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdjob --no-blocks " + job, &out), 0) << out;
    const size_t at = out.find("@PJL EOJ");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  }
  std::string Run(const std::string& printer, const std::string& args, const std::string& steps, int status = 0,
                  const char* language = "1033") {
    std::string out;
    EXPECT_EQ(zdtest::RunCommand("ZD_LCID=" + std::string(language) + " " + ZD_BIN_DIR + "/zdui --machine " + root_ +
                                     " --printer \"" + printer + "\" --png " + pictures_ + " " + args + " --do '" +
                                     steps + "'",
                                 &out),
              status)
        << out;
    return out;
  }
};

TEST_F(HelpToolTest, F1AndWhatsThisGiveEachControlsTopic) {
  for (const Surface& s : kSurfaces) {
    SCOPED_TRACE(s.what);
    std::string steps = s.open;
    for (const Asked& a : s.controls)
      steps += "; help " + std::to_string(a.control) + "; rightclick " + std::to_string(a.control);
    const std::string out = Run(s.printer, s.args, steps);
    for (const Asked& a : s.controls) {
      SCOPED_TRACE("control " + std::to_string(a.control));
      const std::string f1 = "|0xC|control " + std::to_string(a.control) + ":";
      const std::string whatsThis = "|0xA|control " + std::to_string(a.control) + ":";
      if (a.onF1)
        EXPECT_NE(out.find(Line("0xC", a.control, a.onF1)), std::string::npos) << out;
      else
        EXPECT_EQ(out.find(f1), std::string::npos) << out;
      if (a.onWhatsThis)
        EXPECT_NE(out.find(Line("0xA", a.control, a.onWhatsThis)), std::string::npos) << out;
      else
        EXPECT_EQ(out.find(whatsThis), std::string::npos) << out;
    }
  }
}

TEST_F(HelpToolTest, TheSheetsHelpButtonOpensThePagesTopic) {
  struct Case {
    const char* page;
    const char* call;  // HELP_CONTEXT with the page's context, in hexadecimal
  } cases[] = {{"1", "|0x1|0x13A5 -> 1"}, {"2", "|0x1|0x1435 -> 1"}, {"3", "|0x1|0x14A3 -> 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("page ") + c.page);
    const std::string out = Run(kCl4100, "", std::string("page ") + c.page + "; click 9");
    EXPECT_NE(out.find(c.call), std::string::npos) << out;
  }
}

// Each dialog's Help button (50) opens the dialog's own topic, the watermark
// list and its edit dialog as the others.
TEST_F(HelpToolTest, EachDialogsHelpButtonOpensItsTopic) {
  struct Case {
    const char* dialog;
    const char* open;
    const char* call;  // HELP_CONTEXT with the dialog's context, in hexadecimal
  } cases[] = {
      {"layout options", "click 122", "|0x1|0x13D8 -> 1"},
      {"overlays", "page 2; click 261", "|0x1|0x1433 -> 1"},
      {"advanced options", "page 2; click 262", "|0x1|0x1434 -> 1"},
      {"watermarks", "page 2; click 260", "|0x1|0x1432 -> 1"},
      {"watermark edit", "page 2; click 260; click 913", "|0x1|0x1457 -> 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    for (const char* language : {"1033", "1041"}) {
      const std::string out = Run(kCl4100, "", std::string(c.open) + "; click 50", 0, language);
      EXPECT_NE(out.find(c.call), std::string::npos) << language << "\n" << out;
    }
  }
}

// The CL6500 has the job-information watermark library: button 264 opens
// its settings dialog, whose OK keeps the printer's choice; F1 and "What's
// this?" on the button, and the dialog's Help, open the library's own help
// file beside the plug-in at its contents. Models without the library do
// not show the button.
TEST_F(HelpToolTest, TheJobInformationWatermarkHasItsSettingsAndHelpFile) {
  const std::string contents =
      "WinHelpW C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDJOBWMK.HLP|0x3|0x0 -> 1";
  for (const char* language : {"1033", "1041"}) {
    SCOPED_TRACE(language);
    const std::string out = Run(kCl6500, "",
                                "page 2; layout; help 264; rightclick 264; click 264; png jobinfo-" +
                                    std::string(language) + "; layout; click 9; cancel; ok",
                                0, language);
    size_t at = 0, found = 0;
    while ((at = out.find(contents, at)) != std::string::npos) ++found, ++at;
    EXPECT_EQ(found, 3u) << out;
    EXPECT_EQ(out.find("layout:"), std::string::npos) << out;
    EXPECT_EQ(out.find("JobInfoWatermark"), std::string::npos) << out;
  }
  // OK with the box left as it came (on) stores the printer's choice.
  std::string out = Run(kCl6500, "", "page 2; click 264; ok; ok");
  EXPECT_NE(out.find("JobInfoWatermark = 01000000 (new)"), std::string::npos) << out;
  EXPECT_EQ(EndOfJob(kCl6500).find("WM"), std::string::npos);
  // Turned off, the job of the printer carries the mark of it in its
  // document name; the dialog then opens off (OK as it came changes
  // nothing), Cancel keeps it; ticked again it is on.
  out = Run(kCl6500, "", "page 2; click 264; click 101; ok; ok");
  EXPECT_NE(out.find("JobInfoWatermark = 00000000\n"), std::string::npos) << out;
  EXPECT_NE(EndOfJob(kCl6500).find("End WM"), std::string::npos);
  out = Run(kCl6500, "", "page 2; click 264; click 101; cancel; click 264; ok; ok");
  EXPECT_EQ(out.find("JobInfoWatermark"), std::string::npos) << out;
  out = Run(kCl6500, "", "page 2; click 264; click 101; ok; ok");
  EXPECT_NE(out.find("JobInfoWatermark = 01000000\n"), std::string::npos) << out;
  // A model without the library does not show the button.
  out = Run(kCl4100, "", "page 2; click 264", 1);
  EXPECT_NE(out.find("\"click 264\": the control is not shown"), std::string::npos) << out;
}

}  // namespace
