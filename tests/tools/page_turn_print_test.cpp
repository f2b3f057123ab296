// Which way up the pages lie on the sheets, end to end: numbered test pages
// printed with the print tool and read back from their decoded planes.
// Two-sided printing on a printer whose duplex unit turns its sheets over
// their long edge: the backs of a long-edge job lie as their fronts do, the
// backs of a short-edge job turned by 180 degrees, so that each reads the
// right way up once the sheet is turned over the edge asked for. The
// orientation choices that turn the pages (portrait upside down, landscape
// turned left) turn every page of the job alike, in both rendering modes,
// on a paper fed as A4 is and on one fed the other way round (A5).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/job_files.h"
#include "tests/tools/page_ink.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"

namespace {

using zdtest::RunCommand;

class PageTurnPrintTest : public zdtest::SampleToolTest {
 protected:
  // Prints numbered pages; the job's bytes and each page's number and turn.
  std::vector<zdtest::Found> Print(const std::string& printer, int pages, const std::string& options,
                                   std::string* bytesOut = nullptr) {
    const std::string files = zdtest::WriteNumberedPages(root_, pages);
    const std::string job = root_ + "/job.prn";
    std::string out;
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer \"" + printer +
                             "\" --fit " + options + " --out " + job + files,
                         &out),
              0)
        << out;
    const std::string bytes = zdtest::ReadWholeFile(job);
    if (bytesOut) *bytesOut = bytes;
    const zdjob::Job parsed = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(parsed.ErrorCount(), 0u);
    std::vector<zdtest::Found> found;
    for (const zdjob::Page& page : parsed.pages) {
      const zdtest::InkGrid g = zdtest::PageInk(bytes, page, {3});
      found.push_back(zdtest::Read(g, 0, 0, g.width, g.height));
      const zdjob::PlaneInfo* black = page.Plane(3);
      sides_.push_back(black ? black->side : 0);
    }
    return found;
  }
  std::vector<int> sides_;
};

TEST_F(PageTurnPrintTest, ShortEdgeBacksAreTurnedForTheDuplexUnit) {
  const std::string printer = "VEK CL6500 QC";
  std::string longBytes, shortBytes;
  const std::vector<zdtest::Found> longEdge = Print(printer, 4, "--mono --nup 1 --duplex long", &longBytes);
  const std::vector<zdtest::Found> shortEdge = Print(printer, 4, "--mono --nup 1 --duplex short", &shortBytes);
  ASSERT_EQ(longEdge.size(), 4u);
  ASSERT_EQ(shortEdge.size(), 4u);
  EXPECT_NE(longBytes, shortBytes);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(longEdge[i].number, static_cast<int>(i) + 1);
    EXPECT_EQ(shortEdge[i].number, static_cast<int>(i) + 1);
    // Fronts and backs alternate.
    EXPECT_EQ(sides_[i], i % 2 ? 2 : 1);
    EXPECT_EQ(sides_[4 + i], i % 2 ? 2 : 1);
    // The unit turns the sheet over its long edge, as a reader of a
    // long-edge job does: its backs lie as its fronts. A reader of a
    // short-edge job turns the sheet over its other edge: the backs are
    // printed turned by 180 degrees.
    EXPECT_EQ(longEdge[i].turns, longEdge[0].turns);
    EXPECT_EQ(shortEdge[i].turns, (shortEdge[0].turns + (i % 2 ? 2 : 0)) % 4);
  }
  EXPECT_EQ(shortEdge[0].turns, longEdge[0].turns);
}

TEST_F(PageTurnPrintTest, TurnedOrientationsTurnEveryPageInEitherMode) {
  const std::string printer = "VEK CL4100 QC";
  const char* const modes[] = {"", "--banding"};
  // Portrait upside down (234), and landscape turned the other way
  // (233): every page turned by 180 degrees against the plain choice.
  // Each choice stored once prints in both modes, two pages a job (the
  // second shows a turn kept for the first page alone), on the model's A4 and,
  // portrait, on A5: A5 is fed the other way round, and its feed alone
  // turns a portrait page already; the choice still turns it once more.
  struct Choice {
    const char* plainSteps;
    const char* turnedSteps;
    std::vector<std::string> papers;
  };
  for (const Choice& c : {Choice{"page 2; click 231; ok", "page 2; click 231; click 234; ok", {"", "--paper a5"}},
                          Choice{"page 2; click 232; ok", "page 2; click 232; click 233; ok", {""}}}) {
    SCOPED_TRACE(c.turnedSteps);
    const size_t n = c.papers.size();
    std::vector<std::vector<zdtest::Found>> plain(2 * n), turned(2 * n);
    StoreSheet(printer, c.plainSteps);
    for (size_t j = 0; j < 2 * n; ++j) plain[j] = Print(printer, 2, std::string(modes[j % 2]) + " " + c.papers[j / 2]);
    StoreSheet(printer, c.turnedSteps);
    for (size_t j = 0; j < 2 * n; ++j) turned[j] = Print(printer, 2, std::string(modes[j % 2]) + " " + c.papers[j / 2]);
    for (size_t j = 0; j < 2 * n; ++j) {
      SCOPED_TRACE(std::string(*modes[j % 2] ? modes[j % 2] : "PlaneMode") + " " + c.papers[j / 2]);
      ASSERT_EQ(plain[j].size(), 2u);
      ASSERT_EQ(turned[j].size(), 2u);
      for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(plain[j][i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(turned[j][i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(plain[j][i].turns, plain[j][0].turns) << "page " << i + 1;
        EXPECT_EQ(turned[j][i].turns, (plain[j][0].turns + 2) % 4) << "page " << i + 1;
      }
    }
  }
}

}  // namespace
