// The bench's per-cell comparison of a printed page with its peer's
// rendering (tests/bench/pdf_cells.sh, build/bin/page_cells) measures the
// print, not where the page landed: a drawing exported at its own bounds
// prints at the printable area's corner while its PDF keeps the page's
// margins, and the comparison registers the two before it compares.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/emf_writer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"

namespace {

constexpr double kDotsPerMm = 600 / 25.4;
int32_t Dots(double mm) { return int32_t(std::lround(mm * kDotsPerMm)); }

// Black bars and blocks of a drawing of 100 x 120 mm, in mm from its
// corner, laid out unevenly so that only one shift lays them on each other.
struct Block {
  double left, top, right, bottom;
};
const Block kBlocks[] = {
    {0, 0, 40, 6}, {0, 10, 6, 90}, {20, 30, 70, 45}, {55, 60, 95, 110}, {10, 100, 30, 118}, {80, 5, 100, 20},
};
constexpr double kDrawingW = 100, kDrawingH = 120;
// The printable area starts 1/6 inch (100 pixels at 600 dpi) in from the
// paper's edges.
constexpr int32_t kMargin = 100;
// Where the drawing's PDF puts it on the paper.
constexpr double kPdfLeft = 12, kPdfTop = 9;

class BenchCells : public zdtest::SampleToolTest {};

TEST_F(BenchCells, APageIsComparedInRegisterWithItsPeer) {
  zdtest::EmfWriter emf(zdtest::EmfRect{0, 0, int32_t(kDrawingW * 100), int32_t(kDrawingH * 100)}, Dots(kDrawingW),
                        Dots(kDrawingH), int32_t(kDrawingW), int32_t(kDrawingH));
  emf.CreatePen(1, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(1);
  emf.CreateBrushIndirect(2, 0 /* BS_SOLID */, 0x000000, 0);
  emf.SelectObject(2);
  for (const Block& b : kBlocks) emf.Rectangle({Dots(b.left), Dots(b.top), Dots(b.right), Dots(b.bottom)});
  const std::string page = root_ + "/drawing.emf", job = root_ + "/drawing.prn", raw = root_ + "/peer.raw";
  zdtest::WriteWholeFile(page, emf.Finish());
  std::string out;
  ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                   " --printer 'VEK CL4100 QC' --paper a5 --orientation landscape --quality -2 --duplex none --out " + job +
                                   " " + page,
                               &out),
            0)
      << out;
  // The paper: A5 landscape, which the model feeds long edge first, so
  // the raster holds the page as it stands; the raster with the margin all
  // round.
  const std::string bytes = zdtest::ReadWholeFile(job);
  const zdjob::Job parsed = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(parsed.ErrorCount(), 0u);
  ASSERT_EQ(parsed.pages.size(), 1u);
  ASSERT_NE(parsed.pages[0].Plane(3), nullptr);
  const int32_t paperW = int32_t(parsed.pages[0].Plane(3)->xd) + 2 * kMargin;
  const int32_t paperH = int32_t(parsed.pages[0].Plane(3)->yd) + 2 * kMargin;
  // The peer's raster: the paper's 8-bit CMYK, the blocks in full black at
  // the PDF's place.
  {
    std::ofstream peer(raw, std::ios::binary);
    std::vector<char> row(size_t(paperW) * 4);
    for (int32_t y = 0; y < paperH; ++y) {
      std::fill(row.begin(), row.end(), 0);
      for (const Block& b : kBlocks)
        if (y >= Dots(kPdfTop + b.top) && y < Dots(kPdfTop + b.bottom))
          for (int32_t x = Dots(kPdfLeft + b.left); x < Dots(kPdfLeft + b.right); ++x) row[size_t(x) * 4 + 3] = char(255);
      peer.write(row.data(), std::streamsize(row.size()));
    }
    ASSERT_TRUE(peer.good());
  }
  ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/page_cells " + job + " " + raw + " " +
                                   std::to_string(paperW) + " " + std::to_string(paperH) + " " +
                                   std::to_string(kMargin) + " " + std::to_string(kMargin) + " 64 64",
                               &out),
            0)
      << out;
  std::remove(raw.c_str());
  // The shift found is the PDF's place less the job's (the printable area's corner).
  std::smatch found;
  ASSERT_TRUE(std::regex_search(out, found, std::regex(R"(([-+][0-9.]+) mm across, ([-+][0-9.]+) mm down)"))) << out;
  EXPECT_NEAR(std::stod(found[1]), kPdfLeft - kMargin / kDotsPerMm, 0.1) << out;
  EXPECT_NEAR(std::stod(found[2]), kPdfTop - kMargin / kDotsPerMm, 0.1) << out;
  // In register, the cells' black agrees but for the cells a block's edge
  // crosses.
  ASSERT_TRUE(std::regex_search(out, found, std::regex(R"(black +[0-9]+ +([0-9.]+)%)"))) << out;
  EXPECT_LT(std::stod(found[1]), 2.0) << "mean |d| of black per cell\n" << out;
}

}  // namespace
