// What the band road does at the edges of its bands and of an N-up cell,
// against PlaneMode, which draws each page whole: a dashed line runs on
// across the bands with the same dashes, and a page in a cell that reaches
// further than the page prints nothing below the page's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/emf_writer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

class BandEdgesTest : public zdtest::SampleToolTest {
 protected:
  // Prints a page on the printer in one mode; the decoded planes of its
  // single sheet (a plane the job leaves out stays empty).
  std::vector<zdjob::PlaneBitmap> Print(const std::string& printer, const std::string& page,
                                        const std::string& options, bool banding) {
    const std::string job = root_ + (banding ? "/band.prn" : "/plane.prn");
    std::string out;
    EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer \"" +
                                     printer + "\" " + options + (banding ? " --banding" : "") + " --out " + job +
                                     " " + page,
                                 &out),
              0)
        << out;
    const std::string bytes = zdtest::ReadWholeFile(job);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const zdjob::Job parsed = zdjob::ReadJob(data, bytes.size());
    EXPECT_EQ(parsed.ErrorCount(), 0u);
    std::vector<zdjob::PlaneBitmap> planes(4);
    if (parsed.pages.size() != 1) {
      ADD_FAILURE() << parsed.pages.size() << " sheets";
      return planes;
    }
    for (uint32_t p = 0; p < 4; ++p) {
      const zdjob::PlaneInfo* info = parsed.pages[0].Plane(p);
      std::string error;
      if (info) {
        EXPECT_TRUE(zdjob::DecodePlane(data, bytes.size(), *info, planes[p], error)) << error;
      }
    }
    return planes;
  }
};

// The runs of ink (first row, rows) down one column of a plane.
std::vector<std::pair<uint32_t, uint32_t>> RunsDown(const zdjob::PlaneBitmap& plane, uint32_t x) {
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (uint32_t y = 0; y < plane.height; ++y) {
    if (!plane.Ink(x, y)) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == y)
      ++runs.back().second;
    else
      runs.push_back({y, 1});
  }
  return runs;
}

// A dashed line 12 pixels wide with flat ends straight down the page, over
// every band: the band road's dashes are PlaneMode's, none cut short or
// left out where a band ends.
TEST_F(BandEdgesTest, DashesRunOnAcrossTheBands) {
  zdtest::EmfWriter emf;
  constexpr uint32_t kGeometricDashFlat = 0x10000 | 1 /* PS_DASH */ | 0x200 /* PS_ENDCAP_FLAT */;
  emf.ExtCreatePen(1, kGeometricDashFlat, 12, 0 /* BS_SOLID */, 0x000000);
  emf.SelectObject(1);
  emf.MoveToEx(1200, 300);
  emf.LineTo(1200, 6600);
  const std::string page = root_ + "/dashes.emf";
  zdtest::WriteWholeFile(page, emf.Finish());
  const std::string options = "--paper a4 --quality -3";
  const auto plane = Print("VEK CL4100 QC", page, options, false), band = Print("VEK CL4100 QC", page, options, true);
  // The line's middle: 1200 pixels of the 600-dpi page, 100 of them the
  // margin left of the raster.
  const auto want = RunsDown(plane[3], 1100), got = RunsDown(band[3], 1100);
  ASSERT_GT(want.size(), 20u) << "dashes down the page";
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(double(got[i].first), double(want[i].first), 2.0) << "dash " << i;
    EXPECT_NEAR(double(got[i].second), double(want[i].second), 2.0) << "dash " << i;
  }
}

// The last row with ink of the colour planes (the cells' frames are black)
// within the first `columns` columns.
uint32_t LastColourRow(const std::vector<zdjob::PlaneBitmap>& planes, uint32_t columns) {
  uint32_t last = 0;
  for (uint32_t plane = 0; plane < 3; ++plane) {
    const zdjob::PlaneBitmap& p = planes[plane];
    for (uint32_t y = 0; y < p.height; ++y)
      for (uint32_t byte = 0; byte * 8 < columns && byte < p.rowBytes; ++byte)
        if (p.bits[size_t(y) * p.rowBytes + byte]) last = y > last ? y : last;
  }
  return last;
}

// Six pages a sheet on the A4 model that lays landscape cells on a
// portrait sheet: each cell reaches 96 mm down the sheet while the page in
// it ends 71 mm down. The shapes page is taller than that page: both modes
// cut it at the page's end, the band road draws nothing of it below.
TEST_F(BandEdgesTest, AnNupPageEndsAtThePagesEndInItsCell) {
  const std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/shapes-paths.emf";
  const auto plane = Print("VEK CL4100J QC", page, "--nup 6", false), band = Print("VEK CL4100J QC", page, "--nup 6", true);
  // The first cell: the left half of the sheet.
  const uint32_t half = plane[3].width / 2;
  const uint32_t planeLast = LastColourRow(plane, half), bandLast = LastColourRow(band, half);
  EXPECT_GT(planeLast, 0u);
  EXPECT_LE(bandLast, planeLast + 4) << "the band road drew below the page, down to row " << bandLast
                                     << " (PlaneMode " << planeLast << ")";
}

}  // namespace
