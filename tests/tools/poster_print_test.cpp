// Posters end to end: a 2 x 2 poster chosen in the document sheet and
// stored as the printer's own (zdui --store), a page with a disc in its
// middle printed with the print tool, and each sheet's planes decoded as
// the inspector decodes them. The page comes out as four sheets, each one
// quarter of the page enlarged; neighbouring sheets repeat the overlap the
// settings ask for, and carry registration marks on their joins when those
// are asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/emf_writer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/page_ink.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"

namespace {

namespace fs = std::filesystem;
using zdtest::InkGrid;
using zdtest::RunCommand;

constexpr const char* kPrinter = "VEK CL4100 QC";

// An A4 page with a black disc of 40 mm around its middle.
std::string DiscPage() {
  zdtest::EmfWriter emf;
  emf.CreateBrushIndirect(1, 0 /* BS_SOLID */, 0x000000, 0);
  emf.SelectObject(1);
  emf.CreatePen(2, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(2);
  emf.Ellipse({2480 - 472, 3508 - 472, 2480 + 472, 3508 + 472});
  return emf.Finish();
}

class PosterPrintTest : public zdtest::SampleToolTest {
 protected:
  void SetUp() override {
    SampleToolTest::SetUp();
    if (HasFatalFailure()) return;
    page_ = root_ + "/disc.emf";
    zdtest::WriteWholeFile(page_, DiscPage());
  }
  // The sheets of the page printed; each sheet's ink of every plane.
  std::vector<InkGrid> Print() {
    const std::string job = root_ + "/poster.prn";
    std::string out;
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer \"" + kPrinter +
                             "\" --fit --out " + job + " " + page_,
                         &out),
              0)
        << out;
    const std::string bytes = zdtest::ReadWholeFile(job);
    const zdjob::Job parsed = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(parsed.ErrorCount(), 0u);
    std::vector<InkGrid> sheets;
    for (const zdjob::Page& page : parsed.pages) sheets.push_back(zdtest::PageInk(bytes, page, {0, 1, 2, 3}));
    return sheets;
  }
  std::string page_;
};

// The disc's extent across (cells) on a sheet, within the rows y0..y1.
struct Extent {
  uint32_t box[4] = {};
  bool ink = false;
};
Extent ExtentOf(const InkGrid& g, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  Extent e;
  e.ink = g.Box(x0, y0, x1, y1, e.box);
  return e;
}

TEST_F(PosterPrintTest, FourSheetsEnlargedWithOverlapAndMarks) {
  // One page as it prints on its own: the disc's width.
  const std::vector<InkGrid> single = Print();
  ASSERT_EQ(single.size(), 1u);
  const InkGrid& plain = single[0];
  const Extent disc = ExtentOf(plain, 0, 0, plain.width, plain.height);
  ASSERT_TRUE(disc.ink);
  const double width = disc.box[2] - disc.box[0];

  // The model's poster defaults: registration marks and a 10 mm overlap.
  StoreSheet(kPrinter, "choose 121 Poster; click 122; choose 761 #1; ok; ok");
  const std::vector<InkGrid> tiles = Print();
  ASSERT_EQ(tiles.size(), 4u);
  const InkGrid &topLeft = tiles[0], &topRight = tiles[1], &bottomLeft = tiles[2], &bottomRight = tiles[3];
  const uint32_t W = topLeft.width, H = topLeft.height;
  ASSERT_EQ(W, plain.width);
  ASSERT_EQ(H, plain.height);
  // 10 mm at 600 dpi, in cells.
  const double overlap = 100 * 600.0 / 254 / InkGrid::kCell;
  // Each sheet holds a quarter of the disc in the corner where the sheets
  // meet, and nothing in the opposite corner.
  for (const InkGrid* tile : {&topLeft, &topRight, &bottomLeft, &bottomRight}) {
    const bool left = tile == &topLeft || tile == &bottomLeft, top = tile == &topLeft || tile == &topRight;
    EXPECT_TRUE(ExtentOf(*tile, left ? W / 2 : 0, top ? H / 2 : 0, left ? W : W / 2, top ? H : H / 2).ink);
    EXPECT_FALSE(ExtentOf(*tile, left ? 0 : W / 2, top ? 0 : H / 2, left ? W / 4 : W, top ? H / 4 : H).ink);
  }
  // Enlarged evenly over the two sheets across less their overlap: the
  // disc's width on the poster, measured on the top sheets' lower halves
  // (on the halves next to their join: the marks of the lower join lie
  // along the sheets' bottom edges).
  const double scale = std::min((2.0 * W - overlap) / W, (2.0 * H - overlap) / H);
  const double mark = 600 * 3 / 10.0 / InkGrid::kCell;
  const uint32_t beyondMarks = static_cast<uint32_t>(mark);
  const Extent a = ExtentOf(topLeft, W / 2 + beyondMarks, H / 2, W, H),
               b = ExtentOf(topRight, 0, H / 2, W / 2 - beyondMarks, H);
  ASSERT_TRUE(a.ink && b.ink);
  const double across = (W - a.box[0]) + b.box[2] - overlap;
  EXPECT_NEAR(across / width, scale, 0.03) << across << " of " << width;
  // The overlap: the strip at the right of the left sheet is the strip at
  // the left of the right sheet, row by row (the disc's rows there).
  const uint32_t strip = static_cast<uint32_t>(overlap * 0.8);
  int rows = 0, same = 0;
  for (uint32_t y = H / 2; y < H; ++y) {
    const double l = topLeft.Density(W - strip - overlap * 0.1, y, W - overlap * 0.1, y + 1);
    const double r = topRight.Density(overlap * 0.1, y, overlap * 0.1 + strip, y + 1);
    if (l == 0 && r == 0) continue;
    ++rows;
    same += std::fabs(l - r) < 0.15;
  }
  EXPECT_GT(rows, 10);
  EXPECT_GE(same, rows * 9 / 10) << same << " of " << rows << " rows";
  // Registration marks on the joins, away from the disc: the vertical
  // join's upper end on both top sheets, the horizontal join's left end
  // on both left sheets.
  auto marked = [&](const InkGrid& g, double x, double y) { return g.Density(x - 2, y - 2, x + 2, y + 2) > 0; };
  EXPECT_TRUE(marked(topLeft, W - overlap / 2, mark));
  EXPECT_TRUE(marked(topRight, overlap / 2, mark));
  EXPECT_TRUE(marked(topLeft, mark, H - overlap / 2));
  EXPECT_TRUE(marked(bottomLeft, mark, overlap / 2));

  // Without marks and overlap: the sheets meet edge to edge and the joins
  // stay clean.
  StoreSheet(kPrinter, "choose 121 Poster; click 122; choose 761 #1; click 763; click 765; ok; ok");
  const std::vector<InkGrid> bare = Print();
  ASSERT_EQ(bare.size(), 4u);
  EXPECT_FALSE(marked(bare[0], W - 1, mark));
  EXPECT_FALSE(marked(bare[1], 1, mark));
  const Extent c = ExtentOf(bare[0], 0, H / 2, W, H), d = ExtentOf(bare[1], 0, H / 2, W, H);
  ASSERT_TRUE(c.ink && d.ink);
  EXPECT_NEAR(((W - c.box[0]) + d.box[2]) / width, std::min(2.0 * W / W, 2.0 * H / H), 0.03);
}

}  // namespace
