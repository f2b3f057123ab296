// Where a page lands on the paper, from the user's side: small metafile
// pages with a mark at a known distance from their frame's corner, printed
// with the print tool on each sample model in both modes, each mark found
// in the job's planes and measured from the paper's edge (the raster
// starts the print margin the job's PJL announces in from it).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/emf_writer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

constexpr double kDotsPerMm = 600 / 25.4;  // the raster's pixels across, and its lines down
constexpr double kMarkMm = 3;               // each mark's side

// A page: its frame (mm on the reference device, whose origin is the
// paper's corner), the marks' top left corners in mm from the frame's, and
// where they belong: from the printable area's corner (a picture that fits
// in it, placed as an application draws on the printer's page) or from the
// paper's (a whole page, laid out on the paper).
struct Page {
  const char* name;
  double left, top, right, bottom;
  std::vector<std::pair<double, double>> marks;
  bool fromPaper;
};

// The pages for a paper of w x h mm: a drawing exported at its own bounds
// (its frame from the origin, its mark 1 mm inside the frame's corner,
// which lies in the unprintable margin when that corner is the paper's), a
// drawing whose frame starts inside the page, and a whole page laid out
// with 10 mm margins.
std::vector<Page> Pages(double w, double h) {
  return {
      {"a drawing at its own bounds", 0, 0, 60, 40, {{1, 1}}, false},
      {"a drawing placed inside the page", 25, 15, 85, 55, {{1, 1}}, false},
      {"a whole page", 0, 0, w, h, {{10, 10}, {w - 10 - kMarkMm, h - 10 - kMarkMm}}, true},
  };
}

// Where a mark's top left corner must print, in mm from the paper's left
// and top edges, on a paper whose printable area starts `margin` mm in.
std::pair<double, double> Expected(const Page& p, size_t mark, double margin) {
  const double shift = p.fromPaper ? 0 : margin;
  return {p.left + p.marks[mark].first + shift, p.top + p.marks[mark].second + shift};
}

std::string PageEmf(const Page& p, double paperW, double paperH) {
  const int32_t devW = int32_t(std::lround(paperW * kDotsPerMm)), devH = int32_t(std::lround(paperH * kDotsPerMm));
  zdtest::EmfWriter emf(zdtest::EmfRect{int32_t(p.left * 100), int32_t(p.top * 100), int32_t(p.right * 100),
                                        int32_t(p.bottom * 100)},
                        devW, devH, int32_t(paperW), int32_t(paperH));
  emf.CreatePen(1, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(1);
  emf.CreateBrushIndirect(2, 0 /* BS_SOLID */, 0x000000, 0);
  emf.SelectObject(2);
  for (const auto& [x, y] : p.marks) {
    const auto px = [](double mm) { return int32_t(std::lround(mm * kDotsPerMm)); };
    const double mx = p.left + x, my = p.top + y;
    emf.Rectangle({px(mx), px(my), px(mx + kMarkMm), px(my + kMarkMm)});
  }
  return emf.Finish();
}

// A page of the job: whether any ink plane has ink at a 600-dpi device
// pixel of the raster (doubled lines and two-bit lines read as their
// device line).
class PrintedPage {
 public:
  PrintedPage(const std::string& bytes, const zdjob::Page& page) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (uint32_t i = 0; i < 4; ++i) {
      const zdjob::PlaneInfo* info = page.Plane(i);
      if (!info) continue;
      std::string error;
      zdjob::PlaneBitmap bits;
      EXPECT_TRUE(zdjob::DecodePlane(data, bytes.size(), *info, bits, error)) << error;
      if (info->rasterCode == zdjob::kTwoBitRasterCode) {
        const zdjob::PlaneLevels levels = zdjob::TwoBitLevels(bits);
        Plane plane{levels.width, levels.height, 1, {}};
        plane.ink.resize(size_t(levels.width) * levels.height);
        for (size_t k = 0; k < plane.ink.size(); ++k) plane.ink[k] = levels.levels[k] != 0 ? 1 : 0;
        planes_.push_back(std::move(plane));
      } else {
        const uint32_t rows = info->rasterCode == 33 ? 2 : 1;
        Plane plane{bits.width, bits.height / rows, rows, {}};
        plane.ink.resize(size_t(plane.width) * plane.lines);
        for (uint32_t y = 0; y < plane.lines; ++y)
          for (uint32_t x = 0; x < plane.width; ++x)
            for (uint32_t r = 0; r < rows; ++r) plane.ink[size_t(y) * plane.width + x] |= bits.Ink(x, y * rows + r) ? 1 : 0;
        planes_.push_back(std::move(plane));
      }
    }
  }
  // The first inked column and line within [x0, x1) x [y0, y1), or false.
  bool Corner(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t& left, int32_t& top) const {
    left = top = INT32_MAX;
    for (const Plane& p : planes_)
      for (int32_t y = std::max(y0, 0); y < std::min(y1, int32_t(p.lines)); ++y)
        for (int32_t x = std::max(x0, 0); x < std::min(x1, int32_t(p.width)); ++x)
          if (p.ink[size_t(y) * p.width + size_t(x)]) {
            left = std::min(left, x);
            top = std::min(top, y);
          }
    return left != INT32_MAX;
  }

 private:
  struct Plane {
    uint32_t width, lines, rows;
    std::vector<uint8_t> ink;
  };
  std::vector<Plane> planes_;
};

// The print margin the job announces, in mm: the printer starts the raster
// that far in from the paper's top and left edges.
double PrintMargin(const zdjob::Job& job) {
  for (const zdjob::PjlLine& line : job.pjl)
    if (line.text.find("VEKPRINTMARGIN=INCH1D6") != std::string::npos) return 25.4 / 6;
  ADD_FAILURE() << "the job announces no print margin";
  return 0;
}

struct Model {
  const char* printer;
  const char* paper;
  double width, height;  // the paper, mm
};
const Model kModels[] = {
    {"VEK CL4100 QC", "a4", 210, 297},
    {"VEK CL4100J QC", "a4", 210, 297},
    {"VEK CL6500 QC", "a3", 297, 420},
    {"VEK ML3200 QC", "a4", 210, 297},
};

class PagePlacePrintTest : public zdtest::SampleToolTest {};

// Each mark prints at its place on the paper: a drawing smaller than the
// printable area whole, at its frame's offset from the printable area's
// corner (none of it in the unprintable margin); a whole page as laid out,
// its margins from the paper's edges.
TEST_F(PagePlacePrintTest, EachPageKeepsItsFramesOffsetFromThePrintableArea) {
  for (const Model& m : kModels) {
    const std::vector<Page> pages = Pages(m.width, m.height);
    std::string files;
    for (size_t i = 0; i < pages.size(); ++i) {
      const std::string file = root_ + "/place" + std::to_string(i) + ".emf";
      zdtest::WriteWholeFile(file, PageEmf(pages[i], m.width, m.height));
      files += " " + file;
    }
    for (bool banding : {false, true}) {
      const std::string mode = banding ? "BandingMode" : "PlaneMode";
      SCOPED_TRACE(std::string(m.printer) + ", " + mode);
      const std::string job = root_ + "/place.prn";
      std::string out;
      ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer '" +
                                       m.printer + "' --paper " + m.paper + " --duplex none --nup 1" +
                                       (banding ? " --banding" : "") + " --out " + job + files,
                                   &out),
                0)
          << out;
      const std::string bytes = zdtest::ReadWholeFile(job);
      const zdjob::Job parsed = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ASSERT_EQ(parsed.ErrorCount(), 0u);
      ASSERT_EQ(parsed.pages.size(), pages.size());
      const double margin = PrintMargin(parsed);
      for (size_t i = 0; i < pages.size(); ++i) {
        const PrintedPage printed(bytes, parsed.pages[i]);
        for (size_t k = 0; k < pages[i].marks.size(); ++k) {
          const auto [ex, ey] = Expected(pages[i], k, margin);
          // Searched within 6 mm of where it belongs, in the raster.
          const auto raster = [&](double mm) { return int32_t(std::lround((mm - margin) * kDotsPerMm)); };
          const int32_t reach = int32_t(6 * kDotsPerMm);
          int32_t left = 0, top = 0;
          ASSERT_TRUE(printed.Corner(raster(ex) - reach, raster(ey) - reach, raster(ex) + reach, raster(ey) + reach,
                                     left, top))
              << pages[i].name << ": mark " << k << " did not print (it belongs " << ex << " mm from the paper's left edge, "
              << ey << " mm from its top)";
          const double atX = left / kDotsPerMm + margin, atY = top / kDotsPerMm + margin;
          EXPECT_NEAR(atX, ex, 0.1) << pages[i].name << ": mark " << k << " from the paper's left edge, mm";
          EXPECT_NEAR(atY, ey, 0.1) << pages[i].name << ": mark " << k << " from the paper's top edge, mm";
        }
      }
    }
  }
}

}  // namespace
