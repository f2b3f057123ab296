// The layout options dialog driven by the sheet tool from the Setup page's
// Options button, its result stored as the printer's DEVMODE, and a job
// printed with it: the page order puts the first page into its cell and
// the page frame draws the cells' borders.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/emf_writer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

using zdtest::ReadWholeFile;
using zdtest::RunCommand;

// A page with a red rectangle around its middle, away from every edge.
std::string MiddlePage() {
  zdtest::EmfWriter emf;
  emf.CreateBrushIndirect(1, 0 /* BS_SOLID */, 0x000000FF, 0);
  emf.SelectObject(1);
  emf.CreatePen(2, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(2);
  emf.Rectangle({1980, 3008, 2980, 4008});
  return emf.Finish();
}

class LayoutOptionsToolTest : public zdtest::SampleToolTest {
 protected:
  // The sheet tool plays the steps and stores its result for the printer.
  void Store(const std::string& steps) {
    std::string out;
    ASSERT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ +
                             " --printer \"VEK CL4100 QC\" --store --png " + pictures_ + " --do '" + steps + "'",
                         &out),
              0)
        << out;
    ASSERT_NE(out.find("result: IDOK"), std::string::npos) << out;
    ASSERT_NE(out.find("stored: the printer's DEVMODE"), std::string::npos) << out;
  }
  // One page printed with the printer's stored settings.
  zdjob::Job Print(std::string& bytes) {
    const std::string page = root_ + "/page.emf", job = root_ + "/job.prn";
    zdtest::WriteWholeFile(page, MiddlePage());
    std::string out;
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                             " --printer \"VEK CL4100 QC\" --out " + job + " " + page,
                         &out),
              0)
        << out;
    bytes = ReadWholeFile(job);
    return zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  zdjob::PlaneBitmap Plane(const std::string& bytes, const zdjob::Job& job, int plane) {
    zdjob::PlaneBitmap bitmap;
    std::string error;
    const zdjob::PlaneInfo* info = job.pages.empty() ? nullptr : job.pages[0].Plane(plane);
    EXPECT_NE(info, nullptr);
    if (info) {
      EXPECT_TRUE(zdjob::DecodePlane(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *info, bitmap,
                                     error))
          << error;
    }
    return bitmap;
  }
};

// Four pages per sheet with the order "right to left" and a solid page
// frame: the first page goes into the top-right cell (across, then down
// would put it top left), and the frame puts the cells' borders down the
// middle of the sheet, also beside the empty cells.
TEST_F(LayoutOptionsToolTest, PageOrderAndFrameOfFourUpReachTheSheet) {
  Store("choose 121 4 Pages per Sheet; click 122; choose 727 #2; choose 723 #1; png layout-options; ok; ok");
  if (HasFatalFailure()) return;
  std::string bytes;
  zdjob::Job job = Print(bytes);
  EXPECT_EQ(job.ErrorCount(), 0u);
  ASSERT_EQ(job.pages.size(), 1u);
  // The red rectangle's ink (magenta) lies in the top-right quarter.
  zdjob::PlaneBitmap magenta = Plane(bytes, job, 1);
  ASSERT_GT(magenta.width, 0u);
  uint64_t inside = 0, outside = 0;
  for (uint32_t y = 0; y < magenta.height; ++y)
    for (uint32_t x = 0; x < magenta.width; ++x)
      if (magenta.Ink(x, y)) (x >= magenta.width / 2 && y < magenta.height / 2 ? inside : outside) += 1;
  EXPECT_GT(inside, 0u);
  EXPECT_EQ(outside, 0u);
  // The frame: black ink down the middle of the lower, empty half.
  zdjob::PlaneBitmap black = Plane(bytes, job, 3);
  bool middleInk = false;
  const uint32_t y = black.height * 3 / 4;
  for (uint32_t x = black.width / 2 - 64; x < black.width / 2 + 64 && !middleInk; ++x) middleInk = black.Ink(x, y);
  EXPECT_TRUE(middleInk);
}

}  // namespace

namespace {

// A length that is no number, or out of range, at OK of the layout options
// is refused with the warning of its own field, the dialog kept open; in
// both languages.
TEST_F(LayoutOptionsToolTest, ABadLengthIsRefusedWithTheWarningOfItsOwnField) {
  struct Case {
    const char* language;
    const char* open;  // the steps that open the dialog and make the field editable
    const char* edit;
    const char* text;
    const char* field;  // the field named by the warning
    const char* other;  // the field it must not name
  };
  const Case cases[] = {
      {"1033", "choose 121 Poster; click 122", "766", "abc", "The overlap", "binding margin"},
      {"1033", "choose 121 Poster; click 122", "766", "9", "The overlap", "binding margin"},
      {"1033", "choose 121 2 Pages per Sheet; click 122; choose 730 #1", "750", "abc", "The binding margin",
       "overlap"},
      {"1041", "choose 121 #2; click 122", "766", "abc", "重なり", "とじしろ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.open + " " + c.edit + "=" + c.text);
    std::string out;
    ASSERT_EQ(RunCommand("ZD_LCID=" + std::string(c.language) + " " + ZD_BIN_DIR + "/zdui --machine " + root_ +
                             " --printer \"VEK CL4100 QC\" --png " + pictures_ + " --do '" + c.open + "; type " + c.edit + " " + c.text + "; answer ok; ok; png refused; cancel; cancel'",
                         &out),
              0)
        << out;
    const size_t box = out.find("MessageBoxW ");
    ASSERT_NE(box, std::string::npos) << out;
    const std::string message = out.substr(box, out.find("->", box) - box);
    EXPECT_NE(message.find(c.field), std::string::npos) << message;
    EXPECT_EQ(message.find(c.other), std::string::npos) << message;
    EXPECT_NE(out.find("result: IDCANCEL"), std::string::npos) << out;
  }
}

}  // namespace
