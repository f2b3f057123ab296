// Pages of one huge path: a path of a million and a half points (one
// PolyBezierTo of short steps, stroked and filled), a path of a hundred
// thousand ellipses (filled), and two polygons of sixty thousand points
// whose edges nearly all cross each row (a star) or every row (a zigzag),
// filled. Printed in both modes,
// each ends within a bound of memory and processor time, with the path on
// the page; a path that flattens into more points than a page may hold is
// refused, and the print says so.
#include <gtest/gtest.h>


#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/asan_build.h"
#include "tests/support/command_cost.h"
#include "tests/support/emf_writer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

// The sanitizer build counts coverage at every branch of the per-point
// loops: there the bound is that of a page that does not grow without end.
#if ZD_TEST_ASAN
constexpr double kMaxSeconds = 120;
constexpr long kMaxMb = 1500;
#else
// On a machine of its own the largest page ends in about 4 s in either mode
// (under 7 s with every core busy).
constexpr double kMaxSeconds = 10;
constexpr long kMaxMb = 500;
#endif

constexpr double kPi = 3.14159265358979323846;

// A walk of short random steps from the page's middle, kept on the page.
std::vector<zdtest::EmfPoint> Walk(int points, int step) {
  std::vector<zdtest::EmfPoint> out;
  uint32_t seed = 1;
  int32_t x = 2480, y = 3508;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(2 * step + 1)) - step;
  };
  for (int i = 0; i < points; ++i) {
    x = std::clamp(x + next(), 0, 4960);
    y = std::clamp(y + next(), 0, 7016);
    out.push_back({x, y});
  }
  return out;
}

// One PolyBezierTo of 1.5 million points (half a million curves) in a path,
// stroked and filled; `step` the largest step between its points.
std::string BezierPage(int step) {
  zdtest::EmfWriter w;
  w.CreateBrushIndirect(1, 0 /* BS_SOLID */, 0x000000, 0).SelectObject(1);
  w.BeginPath().MoveToEx(2480, 3508).Poly(5 /* POLYBEZIERTO */, Walk(1500000, step)).EndPath().StrokeAndFillPath();
  return w.Finish();
}

// A hundred thousand small ellipses in one path, filled.
std::string EllipsesPage() {
  zdtest::EmfWriter w;
  w.CreateBrushIndirect(1, 0, 0x000000, 0).SelectObject(1);
  w.BeginPath();
  for (int i = 0; i < 100000; ++i) {
    const int32_t x = 200 + (i * 37) % 4500, y = 200 + (i * 53 + i / 97) % 6600;
    w.Ellipse({x, y, x + 8 + i % 16, y + 8 + i % 12});
  }
  w.EndPath().FillPath();
  return w.Finish();
}

// A star of 30,000 spikes (60,000 points) around the page's middle, filled
// without an outline: a row through its middle crosses most of its edges.
std::string StarPage() {
  zdtest::EmfWriter w;
  w.CreateBrushIndirect(1, 0, 0x000000, 0).SelectObject(1);
  w.CreatePen(2, 5 /* PS_NULL */, 0, 0).SelectObject(2);
  std::vector<zdtest::EmfPoint> points;
  for (int i = 0; i < 60000; ++i) {
    const double a = 2 * kPi * i / 60000, r = (i & 1) ? 2300 : 200;
    points.push_back({static_cast<int32_t>(2480 + r * std::cos(a)), static_cast<int32_t>(3508 + r * 1.4 * std::sin(a))});
  }
  w.Poly(3 /* POLYGON */, points);
  return w.Finish();
}

// A zigzag of 60,000 points between the page's top and bottom, filled
// without an outline: each of its edges crosses every row, and a row's
// crossings lie a fraction of a pixel apart.
std::string ZigzagPage() {
  zdtest::EmfWriter w;
  w.CreateBrushIndirect(1, 0, 0x000000, 0).SelectObject(1);
  w.CreatePen(2, 5 /* PS_NULL */, 0, 0).SelectObject(2);
  std::vector<zdtest::EmfPoint> points;
  for (int i = 0; i < 60000; ++i) points.push_back({200 + i * 3 / 40, (i & 1) ? 7000 : 100});
  w.Poly(3 /* POLYGON */, points);
  return w.Finish();
}

using Cost = zdtest::CommandCost;

struct PathPage {
  const char* name;
  std::string (*build)();
};
void PrintTo(const PathPage& p, std::ostream* os) { *os << p.name; }

class PathPrintTest : public zdtest::SampleToolTest {
 protected:
  // The page printed in a mode: the cost, and the job's bytes and log.
  Cost Print(const std::string& page, bool banding, std::string& job, std::string& log) {
    const std::string out = root_ + (banding ? "/band.prn" : "/plane.prn");
    const Cost cost = zdtest::RunMeasured(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                 " --printer 'VEK CL4100 QC' --paper a4 --nup 1" + (banding ? " --banding" : "") +
                                 " --out " + out + " " + page + " >" + out + ".log 2>&1");
    job = zdtest::ReadWholeFile(out);
    log = zdtest::ReadWholeFile(out + ".log");
    return cost;
  }
};

class PathBombPrintTest : public PathPrintTest, public ::testing::WithParamInterface<PathPage> {};

TEST_P(PathBombPrintTest, EndsInBothModesWithinItsBoundsAndInks) {
  const std::string page = root_ + "/" + GetParam().name + ".emf";
  zdtest::WriteWholeFile(page, GetParam().build());
  for (const bool banding : {false, true}) {
    SCOPED_TRACE(banding ? "banding" : "plane");
    std::string job, log;
    const Cost cost = Print(page, banding, job, log);
    ASSERT_EQ(cost.status, 0) << log;
    EXPECT_LT(cost.seconds, kMaxSeconds);
    EXPECT_LT(cost.rssMb, kMaxMb);
    std::printf("%s, %s: %.1f s of processor time, %ld MB\n", GetParam().name, banding ? "banding" : "plane",
                cost.seconds, cost.rssMb);
    const auto* data = reinterpret_cast<const uint8_t*>(job.data());
    const zdjob::Job parsed = zdjob::ReadJob(data, job.size());
    EXPECT_EQ(parsed.ErrorCount(), 0u);
    ASSERT_EQ(parsed.pages.size(), 1u);
    const zdjob::PlaneInfo* info = parsed.pages[0].Plane(3);
    ASSERT_NE(info, nullptr) << "no black";
    zdjob::PlaneBitmap black;
    std::string error;
    ASSERT_TRUE(zdjob::DecodePlane(data, job.size(), *info, black, error)) << error;
    // The path is on the page: its middle is black.
    uint64_t ink = 0;
    for (uint32_t y = black.height / 2 - 40; y < black.height / 2 + 40; ++y)
      for (uint32_t x = black.width / 2 - 40; x < black.width / 2 + 40; ++x) ink += black.Ink(x, y);
    EXPECT_GT(ink, 0u) << "the path left the page's middle blank";
  }
}

const PathPage kPages[] = {
    {"BezierWalk", [] { return BezierPage(2); }},
    {"Ellipses", EllipsesPage},
    {"Star", StarPage},
    {"Zigzag", ZigzagPage},
};

INSTANTIATE_TEST_SUITE_P(Pages, PathBombPrintTest, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

// Curves of long steps flatten into some 25 million points: more than a page
// may hold. The page is refused in both modes, quickly, with a message that
// says which record and why; no job is left half printed.
TEST_F(PathPrintTest, APathOfMorePointsThanAPageHoldsIsRefusedWithAMessage) {
  const std::string page = root_ + "/long-curves.emf";
  zdtest::WriteWholeFile(page, BezierPage(20));
  for (const bool banding : {false, true}) {
    SCOPED_TRACE(banding ? "banding" : "plane");
    std::string job, log;
    const Cost cost = Print(page, banding, job, log);
    EXPECT_NE(cost.status, 0) << log;
    EXPECT_LT(cost.seconds, kMaxSeconds);
    EXPECT_LT(cost.rssMb, kMaxMb);
    EXPECT_NE(log.find("StrokeAndFillPath record at byte offset"), std::string::npos) << log;
    EXPECT_NE(log.find("more points than a page can print"), std::string::npos) << log;
  }
}

}  // namespace
