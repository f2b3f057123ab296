// What a page costs in PlaneMode against the band road: the page planes are
// taken only where the page inks, so a blank page, one painted white all
// over, or one with a mark near its top touches no more memory than the band
// road does (minor page faults of the whole print, counted by the system:
// work, not time). The marked page still prints its mark where it was drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "tests/support/asan_build.h"
#include "tests/support/command_cost.h"
#include "tests/support/emf_writer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

// PlaneMode faults in hardly more pages than the band road: a quarter more
// leaves room for the few hundred pages by which two runs of one job differ,
// well short of the half as many again that planes touched whole cost (the
// sanitizers' shadow of the planes' memory allows half as many again).
#if ZD_TEST_ASAN
constexpr double kMaxFaultRatio = 1.5;
#else
constexpr double kMaxFaultRatio = 1.25;
#endif

struct PageCase {
  const char* name;
  bool white;  // the whole page painted white first
  bool mark;   // a black square 1 cm across, 1 cm from the page's top left
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

std::string Page(const PageCase& c) {
  zdtest::EmfWriter emf;
  emf.CreatePen(1, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(1);
  if (c.white) {
    emf.CreateBrushIndirect(2, 0 /* BS_SOLID */, 0xFFFFFF, 0);
    emf.SelectObject(2);
    emf.Rectangle({0, 0, 4960, 7016});
  }
  if (c.mark) {
    emf.CreateBrushIndirect(3, 0 /* BS_SOLID */, 0x000000, 0);
    emf.SelectObject(3);
    emf.Rectangle({236, 236, 472, 472});
  }
  return emf.Finish();
}

class PlaneCostPrintTest : public zdtest::SampleToolTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PlaneCostPrintTest, TouchesNoMorePagesThanTheBandRoad) {
  const PageCase& c = GetParam();
  const std::string page = root_ + "/page.emf";
  zdtest::WriteWholeFile(page, Page(c));
  // A first job unmeasured: it stores the colour set-up that both measured
  // jobs then read alike (the one that builds it faults in more pages).
  ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                               " --printer 'VEK CL4100 QC' --paper a4 --color --out " + root_ + "/first.prn " + page),
            0);
  long faults[2] = {0, 0};
  for (int banding = 0; banding < 2; ++banding) {
    const std::string job = root_ + (banding ? "/band.prn" : "/plane.prn");
    const zdtest::CommandCost cost =
        zdtest::RunMeasured(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                            " --printer 'VEK CL4100 QC' --paper a4 --color" + (banding ? " --banding" : "") +
                            " --out " + job + " " + page + " >" + job + ".log 2>&1");
    ASSERT_EQ(cost.status, 0) << zdtest::ReadWholeFile(job + ".log");
    faults[banding] = cost.minorFaults;
    std::printf("%s, %s: %ld minor faults, %.2f s of processor time\n", c.name, banding ? "band road" : "PlaneMode",
                cost.minorFaults, cost.seconds);
    if (!c.mark) continue;
    const std::string bytes = zdtest::ReadWholeFile(job);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const zdjob::Job parsed = zdjob::ReadJob(data, bytes.size());
    ASSERT_EQ(parsed.pages.size(), 1u);
    const zdjob::PlaneInfo* info = parsed.pages[0].Plane(3);
    ASSERT_NE(info, nullptr) << "no black";
    zdjob::PlaneBitmap black;
    std::string error;
    ASSERT_TRUE(zdjob::DecodePlane(data, bytes.size(), *info, black, error)) << error;
    // Ink near the top of the page, none in its lower half.
    uint64_t top = 0, lower = 0;
    for (uint32_t y = 0; y < black.height; y += 4)
      for (uint32_t x = 0; x < black.width; x += 4) (y < black.height / 8 ? top : lower) += black.Ink(x, y);
    EXPECT_GT(top, 0u) << (banding ? "band road" : "PlaneMode");
    EXPECT_EQ(lower, 0u) << (banding ? "band road" : "PlaneMode");
  }
  EXPECT_LE(double(faults[0]), kMaxFaultRatio * double(faults[1]))
      << "PlaneMode " << faults[0] << " minor faults, the band road " << faults[1];
}

INSTANTIATE_TEST_SUITE_P(Pages, PlaneCostPrintTest,
                         ::testing::Values(PageCase{"blank", false, false}, PageCase{"white", true, false},
                                           PageCase{"mark", true, true}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace
