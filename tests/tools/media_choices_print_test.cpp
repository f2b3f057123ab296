// The media, the paper sources and the device options a person chooses in
// the sheets, and what the job then tells the printer: settings made with
// the sheet tool and stored as the printer's own, a page printed with the
// print tool and the job's PJL and media records read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"

namespace {

using zdtest::RunCommand;

class MediaChoicesPrintTest : public zdtest::SampleToolTest {
 protected:
  zdjob::Job Print(const std::string& printer) {
    const std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/shapes-paths.emf";
    const std::string job = root_ + "/job.prn";
    std::string out;
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer \"" + printer +
                             "\" --out " + job + " " + page,
                         &out),
              0)
        << out;
    bytes_ = zdtest::ReadWholeFile(job);
    zdjob::Job parsed = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size());
    EXPECT_EQ(parsed.ErrorCount(), 0u);
    return parsed;
  }
  static std::string Pjl(const zdjob::Job& job) {
    std::string text;
    for (const zdjob::PjlLine& line : job.pjl) text += line.text + "\n";
    return text;
  }
  std::string bytes_;
};

// Each media of the list is sent as what its name says: the thin paper
// lighter than the plain one, the postcard as ultra-heavy plain card, the
// labels as labels (from the manual feed, whose tray takes them all).
TEST_F(MediaChoicesPrintTest, EachMediaIsSentAsItsNameSays) {
  struct Case {
    const char* media;   // as the Setup page's media list shows it
    const char* weight;  // VEKMEDIAINTRAY1, the manual feed's tray
    const char* type;    // VEKMEDIATYPEINTRAY1
    const char* record;  // the page's media record
    bool rearTray;       // thick paper goes to the rear output tray: the sheet asks first
  } const cases[] = {
      {"Thin Paper", "LIGHT", "PLAIN", "Plain", false},
      {"Plain Paper", "MEDIUMLIGHT", "PLAIN", "Plain", false},
      {"Postcard", "ULTRAHEAVY", "PLAIN", "Plain", true},
      {"Labels", "HEAVY", "LABELS", "Labels", false},
      {"Thick Labels", "ULTRAHEAVY", "LABELS", "Labels", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    StoreSheet("VEK CL4100 QC",
               std::string("choose 114 Manual Feed; choose 116 ") + c.media + (c.rearTray ? "; ok; ok" : "; ok"));
    const zdjob::Job job = Print("VEK CL4100 QC");
    const std::string pjl = Pjl(job);
    EXPECT_NE(pjl.find(std::string("@PJL SET VEKMEDIAINTRAY1=") + c.weight + "\n"), std::string::npos) << pjl;
    EXPECT_NE(pjl.find(std::string("@PJL SET VEKMEDIATYPEINTRAY1=") + c.type + "\n"), std::string::npos) << pjl;
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].mediaName, c.record);
  }
}

// The paper-type sources of the source list, in the list's order, each
// name the media the job then asks the printer for.
TEST_F(MediaChoicesPrintTest, PaperTypeSourcesAreNamedForTheirMedia) {
  const std::string prefix = "Any Tray: ";
  std::vector<std::string> names;
  for (int at = 0; at < 20; ++at) {
    std::string out;
    if (RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ +
                       " --printer \"VEK CL4100 QC\" --do 'choose 114 #" + std::to_string(at) + "; text 114'",
                   &out) != 0)
      break;
    const size_t line = out.find("text 114: ");
    ASSERT_NE(line, std::string::npos) << out;
    const std::string name = out.substr(line + 10, out.find('\n', line) - line - 10);
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  // The model's paper-type sources in its order: plain, recycled,
  // letterhead, bond, card stock, rough, labels, transparency.
  const std::vector<std::string> expected = {"Plain", "Recycled", "Letterhead", "Bond",
                                             "Card Stock", "Rough", "Labels", "Transparency"};
  ASSERT_EQ(names.size(), expected.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(names[i], prefix + expected[i]);
    StoreSheet("VEK CL4100 QC", "choose 114 " + names[i] + "; ok");
    const zdjob::Job job = Print("VEK CL4100 QC");
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].mediaName, expected[i]);
  }
}

// Job spooling on the device sheet (with the hard disk it needs) has the
// printer spool the job; the hard disk alone does not.
TEST_F(MediaChoicesPrintTest, JobSpoolingReachesTheJob) {
  struct Case {
    const char* steps;
    bool spool;
  } const cases[] = {{"click 415; ok", false}, {"click 416; ok", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    std::string out;
    ASSERT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ +
                             " --printer \"VEK CL4100 QC\" --device --do '" + c.steps + "'",
                         &out),
              0)
        << out;
    const std::string pjl = Pjl(Print("VEK CL4100 QC"));
    EXPECT_EQ(pjl.find("@PJL VEKSPOOL MODE=ALL\n@PJL JOB NAME = \"WindowsNT\"") != std::string::npos, c.spool)
        << pjl;
  }
}

}  // namespace
