// N-up sheets and two-bit pages end to end in BandingMode: the print tool
// prints a document of several EMF pages 2-up and 4-up, and a two-bit job,
// on the sample models; each job is read back with the job inspector's
// reader and every JBIG plane is decoded by jbgtopbm from its plane header's
// image header and its blocks. The sheets are counted, and each cell's ink
// is found inside its cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/emf_writer.h"
#include "tests/support/fresh_machine.h"
#include "tests/support/pbm.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_machine_copy.h"
#include "tools/zdjob/job_reader.h"

namespace {

namespace fs = std::filesystem;
using zdtest::ReadWholeFile;
using zdtest::RunCommand;
using zdtest::WriteWholeFile;
using zdtest::Pbm;
using zdtest::ReadPbm;

// An A4 page (600-dpi reference device) with a red rectangle around its
// middle, well away from every edge.
std::string MiddlePage() {
  zdtest::EmfWriter emf;
  emf.CreateBrushIndirect(1, 0 /* BS_SOLID */, 0x000000FF, 0);
  emf.SelectObject(1);
  emf.CreatePen(2, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(2);
  emf.Rectangle({1980, 3008, 2980, 4008});
  return emf.Finish();
}

class NupPrintTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    if (HasFatalFailure()) return;
    std::string out;
    ASSERT_TRUE(zdtest::InstallSampleMachine(root_, &out)) << out;
    dir_ = root_ + "/nup-print";
    fs::create_directories(dir_);
    page_ = dir_ + "/page.emf";
    WriteWholeFile(page_, MiddlePage());
  }

  // Prints `pages` copies of the page; the inspector must find a sound job.
  zdjob::Job Print(const std::string& printer, const std::string& options, int pages, std::string& bytes) {
    const std::string job = dir_ + "/job.prn";
    std::string files, out;
    for (int i = 0; i < pages; ++i) files += " " + page_;
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer '" + printer +
                             "' --banding " + options + " --out " + job + files,
                         &out),
              0)
        << out;
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdjob --no-blocks " + job, &out), 0) << out;
    bytes = ReadWholeFile(job);
    return zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  // The plane decoded by jbgtopbm from its plane header's image header and
  // its blocks.
  Pbm Decode(const std::string& bytes, const zdjob::PlaneInfo& plane) {
    Pbm decoded;
    EXPECT_TRUE(plane.jbig);
    std::string image(reinterpret_cast<const char*>(plane.imageHeader), sizeof plane.imageHeader);
    for (const zdjob::RasterBlock& block : plane.blocks) image += bytes.substr(block.dataOffset, block.length);
    const std::string bie = dir_ + "/plane.jbg", pbm = dir_ + "/plane.pbm";
    WriteWholeFile(bie, image);
    std::string out;
    EXPECT_EQ(RunCommand("jbgtopbm " + bie + " " + pbm, &out), 0) << out;
    EXPECT_TRUE(ReadPbm(pbm, decoded));
    EXPECT_EQ(decoded.width, plane.xd);
    EXPECT_EQ(decoded.height, plane.yd);
    return decoded;
  }

  std::string dir_, page_;
};

// Pages fitted into their cells: 4 pages 2-up are two sheets, 4-up one sheet, 3 pages 4-up one sheet whose
// last cell is white. The cells are the halves (2-up: split along the
// raster's lines) or quarters of the sheet; the page's rectangle lands
// inside each placed cell, away from the cell's edges.
TEST_F(NupPrintTest, PagesLandInTheirCellsAndEverySheetIsSent) {
  struct Case {
    int nup, pages;
    size_t sheets;
    int lastCells;  // placed cells of the last sheet
  };
  for (const Case& c : {Case{2, 4, 2, 2}, Case{4, 4, 1, 4}, Case{4, 3, 1, 3}}) {
    SCOPED_TRACE("nup " + std::to_string(c.nup) + ", " + std::to_string(c.pages) + " pages");
    std::string bytes;
    zdjob::Job job = Print("VEK CL4100 QC", "--paper a4 --quality -2 --fit --nup " + std::to_string(c.nup), c.pages, bytes);
    EXPECT_EQ(job.ErrorCount(), 0u);
    ASSERT_EQ(job.pages.size(), c.sheets);
    for (size_t s = 0; s < job.pages.size(); ++s) {
      // Magenta: the red rectangle's ink, and none of the cells' frames.
      const zdjob::PlaneInfo* magenta = job.pages[s].Plane(1);
      ASSERT_NE(magenta, nullptr);
      Pbm sheet = Decode(bytes, *magenta);
      ASSERT_FALSE(HasFailure());
      // The cells' ink: separate runs of inked rows and of inked columns,
      // one per row and column of the grid (2-up splits the sheet along
      // its lines), so that no page's ink reaches into another cell.
      std::vector<bool> rowInk(sheet.height), columnInk(sheet.width);
      for (uint32_t y = 0; y < sheet.height; ++y)
        for (uint32_t x = 0; x < sheet.width; ++x)
          if (sheet.Ink(x, y)) rowInk[y] = columnInk[x] = true;
      auto runs = [](const std::vector<bool>& ink) {
        std::vector<std::array<uint32_t, 2>> out;
        for (uint32_t i = 0; i < ink.size(); ++i) {
          if (!ink[i]) continue;
          if (out.empty() || out.back()[1] != i) out.push_back({i, i + 1});
          else out.back()[1] = i + 1;
        }
        return out;
      };
      const auto rows = runs(rowInk), columns = runs(columnInk);
      const int cells = s + 1 == job.pages.size() ? c.lastCells : c.nup;
      EXPECT_EQ(rows.size(), 2u) << "sheet " << s + 1;
      EXPECT_EQ(columns.size(), c.nup == 2 ? 1u : (cells > 1 ? 2u : 1u)) << "sheet " << s + 1;
      int inked = 0;
      for (const auto& r : rows)
        for (const auto& col : columns) {
          uint32_t box[4];
          sheet.InkBox(col[0], r[0], col[1], r[1], box);
          if (box[2] != 0) ++inked;
        }
      EXPECT_EQ(inked, cells) << "sheet " << s + 1;
    }
  }
}

// Two-bit jobs (the model's first quality) on each colour model, one page
// and five pages 4-up: every plane is four raster rows a line, rows 2 and 3
// of every line stay zero (the inspector finds no error), the rectangle's
// magenta has its levels in rows 0 and 1, and the 4-up sheet's frame rules
// (its top and bottom, and the join of its cells) are in the levels' rows.
TEST_F(NupPrintTest, TwoBitPagesDecodeWithRowsTwoAndThreeEmpty) {
  struct Case {
    const char* options;
    int pages;
    uint32_t frameRules;  // two-bit lines inked across most of the sheet, at least
  };
  const Case cases[] = {{"--paper a5 --nup 1 --quality -4", 1, 0}, {"--paper a4 --nup 4 --quality -4", 5, 3}};
  for (const char* printer : {"VEK CL4100 QC", "VEK CL6500 QC"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(printer) + " " + c.options);
      std::string bytes;
      zdjob::Job job = Print(printer, c.options, c.pages, bytes);
      EXPECT_EQ(job.ErrorCount(), 0u);
      ASSERT_GE(job.pages.size(), 1u);
      uint32_t rules = 0;
      bool magentaInked = false;
      for (const zdjob::PlaneInfo& info : job.pages[0].planes) {
        ASSERT_EQ(info.rasterCode, 49u);
        Pbm plane = Decode(bytes, info);
        ASSERT_FALSE(HasFailure());
        if (info.planeIndex == 1) {
          uint32_t box[4];
          plane.InkBox(0, 0, plane.width, plane.height, box);
          magentaInked = box[2] != 0;
        }
        const size_t rowBytes = (plane.width + 7) / 8;
        uint32_t planeRules = 0;
        for (uint32_t y = 0; y < plane.height; ++y) {
          const char* row = plane.bits.data() + size_t(y) * rowBytes;
          if (y % 4 >= 2) {
            for (size_t b = 0; b < rowBytes; ++b)
              ASSERT_EQ(row[b], 0) << zdjob::InkName(info.planeIndex) << ": ink in raster row " << y % 4 << " of line "
                                   << y / 4;
            continue;
          }
          if (y % 4 != 0) continue;
          uint32_t inked = 0;
          for (size_t b = 0; b < rowBytes; ++b) inked += row[b] != 0 || row[b + rowBytes] != 0;
          planeRules += inked > rowBytes / 3;
        }
        rules = std::max(rules, planeRules);
      }
      EXPECT_GE(rules, c.frameRules);
      ASSERT_NE(job.pages[0].Plane(1), nullptr);
      EXPECT_TRUE(magentaInked) << "the rectangle's magenta";
    }
  }
}

}  // namespace
