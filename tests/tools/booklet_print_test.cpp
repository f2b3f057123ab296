// Booklets end to end: the booklet chosen in the document sheet and stored
// as the printer's own (zdui --store), a document of numbered pages printed
// with the print tool (and sent through the spooler to the test printer),
// and every sheet's black plane decoded as the inspector decodes it. Each
// half of a sheet side is read back as the page it shows (its number drawn
// in binary, which way up it lies from its corner marks), the sheets are
// turned over and folded as a person folds them, and the booklet must read
// 1, 2, 3, ... with every page the right way up and blank pages only at its
// end. The printer's duplex unit turns its sheets over their long edge.
// Without the unit (the ML3200) a booklet from tray 1 is the driver's
// manual two-sided job: the backs of all sheets, the paper-side switch,
// then the fronts; the person turns the printed stack over (the sheets
// keep their leading edge, as the unit turns them) and puts it back into
// tray 1, which feeds the first sheet printed first again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/emf_writer.h"
#include "tests/support/test_printer.h"
#include "tests/tools/page_ink.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"

namespace {

namespace fs = std::filesystem;
using zdtest::RunCommand;

struct BookletCase {
  const char* name;
  int pages;
  int signature;  // sheets per booklet, 0: all pages in one booklet
  bool twoUp;     // two pages per booklet side
  bool rightToLeft;
};
void PrintTo(const BookletCase& c, std::ostream* os) { *os << c.name; }

class BookletPrintTest : public zdtest::SampleToolTest {
 protected:
  void SetUp() override {
    SampleToolTest::SetUp();
    if (HasFatalFailure()) return;
    dir_ = root_ + "/booklet";
    fs::create_directories(dir_);
  }
  // The booklet of the case stored as the printer's own settings.
  void StoreBooklet(const std::string& printer, const BookletCase& c) {
    std::string steps = "choose 121 Booklet; click 122";
    if (c.signature) steps += "; choose 742 #" + std::to_string(c.signature);
    if (c.twoUp) steps += "; click 744";
    if (c.rightToLeft) steps += "; click 745";
    StoreSheet(printer, steps + "; ok; ok");
  }
  // Prints the pages; the job's bytes as the printer gets them.
  std::string Print(const std::string& printer, int pages, const std::string& options = "") {
    const std::string job = dir_ + "/job.prn";
    std::string out;
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer \"" + printer +
                             "\" --fit " + options + " --out " + job + zdtest::WriteNumberedPages(dir_, pages),
                         &out),
              0)
        << out;
    return zdtest::ReadWholeFile(job);
  }

  // Folds the job's sheets into booklets of `signature` sheets (all in one
  // without) and gives the page numbers in the order a reader meets them,
  // one list per booklet, 0 for a blank page; every page must lie the right
  // way up for its reader. The sheets' sides come front, back, front, ...
  // from the duplex unit, and all backs, then all fronts when printed by
  // hand (`manual`).
  std::vector<std::vector<int>> Fold(const std::string& bytes, const BookletCase& c, bool manual = false) {
    const zdjob::Job job = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(job.ErrorCount(), 0u);
    EXPECT_EQ(job.pages.size() % 2, 0u) << "sheets have two sides";
    struct Side {
      std::vector<std::vector<int>> halves;  // the booklet pages in reading order: first, second
    };
    std::vector<std::pair<Side, Side>> sheets;
    int viewTurns = -1;  // how the reader holds the sheets: the fronts' pages upright
    bool verticalSpine = true;
    const size_t sheetCount = job.pages.size() / 2;
    for (size_t s = 0; s < sheetCount; ++s) {
      std::pair<Side, Side> sheet;
      for (int back = 0; back < 2; ++back) {
        const size_t at = manual ? (back ? s : sheetCount + s) : 2 * s + back;
        const zdjob::Page& page = job.pages[at];
        const zdjob::PlaneInfo* black = page.Plane(3);
        // The printer is told the side only when its unit prints both.
        EXPECT_TRUE(black && black->side == (manual ? 0 : back ? 2 : 1)) << "sheet side " << at;
        const zdtest::InkGrid g = zdtest::PageInk(bytes, page, {3});
        // The halves of the raster (booklet pages), each one or two cells.
        std::vector<std::vector<zdtest::Found>> halves(2);
        for (uint32_t h = 0; h < 2; ++h) {
          const uint32_t y0 = g.height * h / 2, y1 = g.height * (h + 1) / 2;
          if (c.twoUp) {
            halves[h].push_back(zdtest::Read(g, 0, y0, g.width / 2, y1));
            halves[h].push_back(zdtest::Read(g, g.width / 2, y0, g.width, y1));
          } else {
            halves[h].push_back(zdtest::Read(g, 0, y0, g.width, y1));
          }
        }
        // Where the reader sees each found page and which way up.
        auto place = [&](zdtest::Found& f) {
          double x = f.cx - g.width / 2.0, y = f.cy - g.height / 2.0, ux, uy;
          zdtest::UpOf(f.turns, ux, uy);
          if (back) x = -x, ux = -ux;  // the sheet turned over its long edge
          zdtest::TurnLeft(x, y, viewTurns);
          zdtest::TurnLeft(ux, uy, viewTurns);
          if (back) {  // the reader turns the sheet over the spine
            if (verticalSpine)
              x = -x, ux = -ux;
            else
              y = -y, uy = -uy;
          }
          if (f.number) {
            EXPECT_TRUE(std::lround(ux) == 0 && std::lround(uy) == -1)
                << "page " << f.number << (back ? " on a back" : " on a front") << " is not the right way up";
          }
          f.cx = x, f.cy = y;
        };
        if (viewTurns < 0) {
          for (auto& half : halves)
            for (zdtest::Found& f : half)
              if (viewTurns < 0 && f.number > 0) viewTurns = f.turns;
          if (viewTurns < 0) viewTurns = 0;
          // The halves lie above each other on the raster: held turned a
          // quarter, the reader sees them side by side.
          verticalSpine = viewTurns % 2 == 1;
        }
        for (auto& half : halves)
          for (zdtest::Found& f : half) place(f);
        // Reading order: across the spine left to right (right to left for
        // such a booklet), or top to bottom; inside a booklet page the other way.
        auto key = [&](const zdtest::Found& f, bool acrossSpine) {
          const double along = acrossSpine == verticalSpine ? f.cx : f.cy;
          return (c.rightToLeft && acrossSpine == verticalSpine) ? -along : along;
        };
        for (auto& half : halves)
          std::sort(half.begin(), half.end(), [&](const zdtest::Found& a, const zdtest::Found& b) { return key(a, false) < key(b, false); });
        std::sort(halves.begin(), halves.end(),
                  [&](const auto& a, const auto& b) { return key(a[0], true) < key(b[0], true); });
        Side& side = back ? sheet.second : sheet.first;
        for (const auto& half : halves) {
          side.halves.emplace_back();
          for (const zdtest::Found& f : half) side.halves.back().push_back(f.number);
        }
      }
      sheets.push_back(sheet);
    }
    // Nested sheets, the first printed outside (by hand the first of each
    // pass, which lies at the bottom of the stack, fronts down): the reader
    // meets the second half of each front and the first half of its back
    // going in, then the second halves of the backs and the first halves of
    // the fronts coming out.
    std::vector<std::vector<int>> booklets;
    const size_t per = c.signature ? static_cast<size_t>(c.signature) : sheets.size();
    for (size_t first = 0; first < sheets.size(); first += per) {
      const size_t last = std::min(sheets.size(), first + per);
      std::vector<int> order;
      auto add = [&](const std::vector<int>& half) { order.insert(order.end(), half.begin(), half.end()); };
      for (size_t k = first; k < last; ++k) add(sheets[k].first.halves[1]), add(sheets[k].second.halves[0]);
      for (size_t k = last; k-- > first;) add(sheets[k].second.halves[1]), add(sheets[k].first.halves[0]);
      booklets.push_back(order);
    }
    return booklets;
  }
  // What the booklets of the case must read: the pages in their order,
  // each booklet of its signature's pages, the last one ending in blanks.
  static std::vector<std::vector<int>> Expected(const BookletCase& c) {
    const int perSide = c.twoUp ? 8 : 4;  // pages a sheet holds
    const int per = c.signature ? c.signature * perSide : (c.pages + perSide - 1) / perSide * perSide;
    std::vector<std::vector<int>> booklets;
    for (int first = 1; first <= c.pages; first += per) {
      const int here = std::min(per, (c.pages - first + perSide) / perSide * perSide);
      std::vector<int> order;
      for (int n = first; n < first + here; ++n) order.push_back(n <= c.pages ? n : 0);
      booklets.push_back(order);
    }
    return booklets;
  }
  // The booklet of the case printed on a printer of the driver on the test
  // printer's port, through the spooler: the print processor plays it at
  // despool, and the printer must get the job the print tool wrote. The
  // ML3200's booklet is from tray 1.
  std::string SentThroughTheSpooler(const std::string& driver, const BookletCase& c) {
    zdtest::TestPrinter device(root_ + "/device", "", true, "");
    EXPECT_NE(device.port(), 0u);
    std::string out;
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdmachine add-port " + root_ +
                             " --name IP_127.0.0.1 --tcp 127.0.0.1:" + std::to_string(device.port()),
                         &out),
              0)
        << out;
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdmachine add-printer " + root_ +
                             " --name \"Booklets\" --driver \"" + driver + "\" --port IP_127.0.0.1",
                         &out),
              0)
        << out;
    if (driver == "VEK ML3200 QC")
      StoreSheet("Booklets", "choose 114 Tray 1; choose 121 Booklet; ok; ok");
    else
      StoreBooklet("Booklets", c);
    const std::string written = Print("Booklets", c.pages, "--send");
    const std::string received = device.Job(1);
    EXPECT_EQ(received.size(), written.size());
    return received;
  }
  // What a manual booklet's job must be: no DUPLEX line; VEKMANUALDUPLEX and
  // the first paper side before the first page; one paper-side switch,
  // between the backs and the fronts; and the stack folds.
  void CheckManualBooklet(const std::string& bytes, const BookletCase& c) {
    const zdjob::Job job = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_FALSE(job.pages.empty());
    const size_t sheets = job.pages.size() / 2;
    ASSERT_EQ(sheets, static_cast<size_t>((c.pages + 3) / 4));
    std::vector<std::string> header;  // the PJL before the first page
    std::vector<size_t> switches;     // where the paper-side switch lies
    for (const zdjob::PjlLine& line : job.pjl) {
      EXPECT_NE(line.text.rfind("@PJL SET DUPLEX=", 0), 0u) << "the printer's unit is not there";
      if (line.offset < job.pages[0].offset) header.push_back(line.text);
      if (line.text == "@PJL SET VEKNOTIFYPAPERSIDE=ON") {
        EXPECT_TRUE(line.afterUel);
        switches.push_back(line.offset);
      }
    }
    const auto manualLine = std::find(header.begin(), header.end(), "@PJL SET VEKMANUALDUPLEX=ON");
    ASSERT_NE(manualLine, header.end());
    ASSERT_NE(manualLine + 1, header.end());
    EXPECT_EQ(manualLine[1], "@PJL SET VEKNOTIFYPAPERSIDE=OFF");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_GT(switches[0], job.pages[sheets - 1].endOffset);
    EXPECT_LT(switches[0], job.pages[sheets].offset);
    EXPECT_EQ(Fold(bytes, c, true), Expected(c));
  }
  std::string dir_;
};

class BookletCases : public BookletPrintTest, public ::testing::WithParamInterface<BookletCase> {};

TEST_P(BookletCases, FoldsIntoPagesInOrder) {
  const BookletCase& c = GetParam();
  StoreBooklet("VEK CL4100 QC", c);
  const std::string bytes = Print("VEK CL4100 QC", c.pages);
  EXPECT_NE(bytes.find("@PJL SET DUPLEX=ON"), std::string::npos);
  EXPECT_EQ(Fold(bytes, c), Expected(c));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BookletCases,
    ::testing::Values(BookletCase{"FourPages", 4, 0, false, false}, BookletCase{"EightPages", 8, 0, false, false},
                      BookletCase{"TwelvePages", 12, 0, false, false},
                      BookletCase{"FivePagesEndInBlanks", 5, 0, false, false},
                      BookletCase{"TwelvePagesTwoSheetsPerBooklet", 12, 2, false, false},
                      BookletCase{"RightToLeft", 8, 0, false, true},
                      BookletCase{"TwoPagesPerSide", 8, 0, true, false},
                      BookletCase{"TwoPagesPerSideRightToLeft", 8, 0, true, true}),
    [](const ::testing::TestParamInfo<BookletCase>& info) { return std::string(info.param.name); });

TEST_F(BookletPrintTest, ABookletSentThroughTheSpoolerFolds) {
  const BookletCase c{"Spooler", 8, 0, false, false};
  EXPECT_EQ(Fold(SentThroughTheSpooler("VEK CL4100 QC", c), c), Expected(c));
}

// The ML3200 has no duplex unit: its booklet from tray 1 is the driver's
// manual two-sided job. The job says so before its first page, prints the
// backs of all sheets, switches the paper side once, prints the fronts, and
// the stack folds; it carries no DUPLEX line for the printer's unit.
class ManualBookletCases : public BookletPrintTest, public ::testing::WithParamInterface<BookletCase> {};

TEST_P(ManualBookletCases, PrintsTheBacksThenTheFrontsAndFolds) {
  const BookletCase& c = GetParam();
  StoreSheet("VEK ML3200 QC", "choose 114 Tray 1; choose 121 Booklet; ok; ok");
  CheckManualBooklet(Print("VEK ML3200 QC", c.pages), c);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ManualBookletCases,
    ::testing::Values(BookletCase{"FourPages", 4, 0, false, false}, BookletCase{"EightPages", 8, 0, false, false},
                      BookletCase{"FivePagesEndInBlanks", 5, 0, false, false}),
    [](const ::testing::TestParamInfo<BookletCase>& info) { return std::string(info.param.name); });

TEST_F(BookletPrintTest, AManualBookletSentThroughTheSpoolerFolds) {
  const BookletCase c{"Spooler", 8, 0, false, false};
  CheckManualBooklet(SentThroughTheSpooler("VEK ML3200 QC", c), c);
}

}  // namespace
