// The print tool as a user runs it: the colour set-up it sends in place of
// the document events (the model's screens in the planes), and the pages
// placed as an application prints a metafile (at their own physical size,
// or evenly scaled to fit). The jobs are read back with the job inspector
// and its pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/emf_writer.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"
#include "tools/zdjob/job_reader.h"

namespace {

namespace fs = std::filesystem;
using zdtest::EmfRect;
using zdtest::EmfWriter;

// A decoded plane (1 bit a pixel, 1 = ink).
struct Ink {
  zdtest::Picture picture;
  bool At(uint32_t x, uint32_t y) const {
    return (static_cast<unsigned char>(picture.rows[y][x / 8]) >> (7 - x % 8)) & 1;
  }
  // The smallest box holding every ink pixel: left, top, right, bottom
  // (exclusive); right 0 without ink.
  void Box(uint32_t box[4]) const {
    box[0] = picture.width;
    box[1] = picture.height;
    box[2] = box[3] = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
      for (uint32_t x = 0; x < picture.width; ++x) {
        if (!At(x, y)) continue;
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x + 1);
        box[3] = std::max(box[3], y + 1);
      }
  }
};

// Reference device of the test pages: 600 pixels an inch.
constexpr double kRefPerMm = 600 / 25.4;
int32_t Px(double mm) { return static_cast<int32_t>(std::lround(mm * kRefPerMm)); }

// A page whose picture frame is w x h mm, with a filled rectangle (no
// outline) of the colour 0x00BBGGRR at the given millimetres.
std::string Page(double w, double h, EmfRect mm, uint32_t colorref) {
  EmfWriter emf(EmfRect{0, 0, static_cast<int32_t>(w * 100), static_cast<int32_t>(h * 100)}, 4961, 7016, 210, 297);
  emf.CreateBrushIndirect(1, 0, colorref, 0);
  emf.SelectObject(1);
  emf.CreatePen(2, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(2);
  emf.Rectangle({Px(mm.left), Px(mm.top), Px(mm.right), Px(mm.bottom)});
  return emf.Finish();
}

class PrintTool : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    if (HasFatalFailure()) return;
    std::string out;
    ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdmachine sample " + root_ + " " +
                                     zdtest::PackageFolder(),
                                 &out),
              0)
        << out;
    dir_ = root_ + "/print-tool";
    fs::create_directories(dir_);
  }
  // Prints the page on A4 on the A4 colour printer; the exit status, with the output.
  int Print(const std::string& page, const std::string& options, std::string* out) {
    zdtest::WriteWholeFile(dir_ + "/page.emf", page);
    return zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                  " --printer 'VEK CL4100 QC' --banding --nup 1 --paper a4 " + options + " --out " +
                                  dir_ + "/job.prn " + dir_ + "/page.emf",
                              out);
  }
  // The plane of the given ink (0-3) of the first page, decoded by jbgtopbm
  // from the plane header's image header and the plane's blocks.
  bool Plane(uint32_t ink, Ink& plane) {
    const std::string bytes = zdtest::ReadWholeFile(dir_ + "/job.prn");
    const zdjob::Job job = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (job.pages.empty() || !job.pages[0].Plane(ink)) return false;
    const zdjob::PlaneInfo& info = *job.pages[0].Plane(ink);
    std::string image(reinterpret_cast<const char*>(info.imageHeader), sizeof info.imageHeader);
    for (const zdjob::RasterBlock& block : info.blocks) image += bytes.substr(block.dataOffset, block.length);
    zdtest::WriteWholeFile(dir_ + "/plane.jbg", image);
    std::string out;
    if (zdtest::RunCommand("jbgtopbm " + dir_ + "/plane.jbg " + dir_ + "/plane.pbm", &out) != 0) {
      ADD_FAILURE() << out;
      return false;
    }
    std::string bits;
    if (!zdtest::ReadPbm(dir_ + "/plane.pbm", plane.picture.width, plane.picture.height, bits)) return false;
    const size_t rowBytes = (plane.picture.width + 7) / 8;
    for (uint32_t y = 0; y < plane.picture.height; ++y) plane.picture.rows.push_back(bits.substr(y * rowBytes, rowBytes));
    return true;
  }
  // Raster lines per device line: 2 when the job's planes have doubled
  // lines (raster code 33), else 1.
  int LineFactor() {
    const std::string bytes = zdtest::ReadWholeFile(dir_ + "/job.prn");
    const zdjob::Job job = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (job.pages.empty() || job.pages[0].planes.empty()) return 1;
    return job.pages[0].planes[0].rasterCode == 33 ? 2 : 1;
  }
  std::string dir_;
};

TEST_F(PrintTool, TheColourSetUpPutsTheModelsScreensIntoThePlanes) {
  // A violet patch: cyan and magenta ink at different levels.
  std::string out;
  ASSERT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0x00C83264), "", &out), 0) << out;
  Ink cyan, magenta;
  ASSERT_TRUE(Plane(0, cyan));
  ASSERT_TRUE(Plane(1, magenta));
  uint32_t box[4];
  cyan.Box(box);
  ASSERT_GT(box[2], box[0] + 600) << "the patch has cyan";
  // Inside the patch: the colour module's own 16 x 16 screen would repeat
  // every 16 pixels and put every cyan dot on a magenta dot; the model's
  // screens run at their own angles.
  uint32_t repeats = 0, samples = 0, cyanDots = 0, cyanAlone = 0;
  for (uint32_t y = box[1] + 50; y < box[1] + 450; ++y)
    for (uint32_t x = box[0] + 50; x < box[0] + 450; ++x) {
      ++samples;
      repeats += cyan.At(x, y) == cyan.At(x + 16, y) && cyan.At(x, y) == cyan.At(x, y + 16);
      if (cyan.At(x, y)) {
        ++cyanDots;
        cyanAlone += !magenta.At(x, y);
      }
    }
  EXPECT_LT(repeats, samples * 9 / 10) << "the cyan plane repeats every 16 pixels";
  EXPECT_GT(cyanDots, samples / 10);
  EXPECT_GT(cyanAlone, cyanDots / 10) << "cyan printed dot on dot with magenta";
}

TEST_F(PrintTool, AJobWithoutItsColourSetUpIsRefusedWithAMessage) {
  fs::remove(root_ + "/drive/Windows/System32/spool/drivers/x64/3/ZDHGCMSC.DLL");
  std::string out;
  EXPECT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0), "", &out), 1) << out;
  EXPECT_NE(out.find("colour set-up"), std::string::npos) << out;
  EXPECT_NE(out.find("ZDHGCMSC.DLL"), std::string::npos) << out;
}

// A page of 100 x 50 mm with a rectangle from 20 to 80 mm across and 10 to
// 40 mm down: 1417 x 709 pixels at 600 dpi wherever the page lands.
TEST_F(PrintTool, APagePrintsAtItsOwnSizeFromThePapersCorner) {
  std::string out;
  ASSERT_EQ(Print(Page(100, 50, {20, 10, 80, 40}, 0), "", &out), 0) << out;
  Ink black;
  ASSERT_TRUE(Plane(3, black));
  uint32_t box[4];
  black.Box(box);
  const uint32_t f = static_cast<uint32_t>(LineFactor());
  box[1] /= f;
  box[3] /= f;
  EXPECT_NEAR(double(box[2] - box[0]), 60 * 600 / 25.4, 3);
  EXPECT_NEAR(double(box[3] - box[1]), 30 * 600 / 25.4, 3);
  // The paper's corner lies outside the raster by the printable area's
  // offset (a few millimetres): the rectangle starts that much before 20 mm.
  EXPECT_LT(box[0], uint32_t(Px(20)));
  EXPECT_GT(box[0], uint32_t(Px(20) - Px(8)));
  EXPECT_LT(box[1], uint32_t(Px(10)));
  EXPECT_GT(box[1], uint32_t(Px(10) - Px(8)));
}

TEST_F(PrintTool, FitScalesAPageEvenlyIntoThePrintableArea) {
  std::string out;
  ASSERT_EQ(Print(Page(100, 50, {0, 0, 100, 50}, 0), "--fit", &out), 0) << out;
  Ink black;
  ASSERT_TRUE(Plane(3, black));
  uint32_t box[4];
  black.Box(box);
  const double w = box[2] - box[0], h = double(box[3] - box[1]) / LineFactor();
  // The whole width of the printable area, and half of it down.
  EXPECT_GT(w, black.picture.width * 0.98);
  EXPECT_NEAR(w / h, 2.0, 0.01);
}

}  // namespace
