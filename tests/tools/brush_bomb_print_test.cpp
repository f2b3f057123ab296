// A page whose brush is far larger than the page: an 8192 x 8192 one-bit
// DIB pattern brush filling one page-sized rectangle. Printed in both modes,
// the job costs about what the page's visible content costs (a time and
// memory bound on the print tool), and the page shows the brush.
#include <gtest/gtest.h>


#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/command_cost.h"
#include "tests/support/emf_writer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"
#include "tests/support/asan_build.h"


namespace {

// What the brush may add to the cost of the same page filled solid. The
// sanitizer build also counts libFuzzer's coverage at every branch of the
// pattern's per-pixel loops, and the colour module's threads add their time
// on each core: there the bound is that of a page that does not grow without
// end (60-80 s on 8 cores), not a measure of speed (the plain build's is).
#if ZD_TEST_ASAN
constexpr double kMaxSeconds = 240;
constexpr long kMaxGrowthMb = 640;
#else
constexpr double kMaxSeconds = 10;
constexpr long kMaxGrowthMb = 160;
#endif

constexpr int32_t kSide = 8192;

// The brush: black and white stripes 512 pixels wide down its columns, and
// a black square in its top left 1024 pixels: what the page shows of it
// tells where the pattern lies.
// The same rectangle with a solid black brush: what the page costs anyway.
std::string SolidPage() {
  zdtest::EmfWriter emf;
  emf.CreateBrushIndirect(1, 0 /* BS_SOLID */, 0x000000, 0);
  emf.SelectObject(1);
  emf.CreatePen(2, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(2);
  emf.Rectangle({0, 0, 4960, 7016});
  return emf.Finish();
}

std::string BombPage() {
  const size_t rowBytes = kSide / 8;
  std::string bits(rowBytes * kSide, '\0');
  for (int32_t y = 0; y < kSide; ++y) {
    // Bottom-up rows: file row y is pattern row kSide - 1 - y.
    const int32_t row = kSide - 1 - y;
    for (size_t byte = 0; byte < rowBytes; ++byte) {
      const int32_t x = static_cast<int32_t>(byte * 8);
      const bool black = (x / 512) % 2 == 0 || (row < 1024 && x < 1024);
      // Index 0 is black in the colour table below.
      bits[size_t(y) * rowBytes + byte] = black ? '\0' : '\xFF';
    }
  }
  const std::string table("\0\0\0\0\xFF\xFF\xFF\0", 8);
  zdtest::EmfWriter emf;
  emf.CreateDIBPatternBrushPt(1, zdtest::EmfWriter::InfoHeader(kSide, kSide, 1) + table, bits);
  emf.SelectObject(1);
  emf.CreatePen(2, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(2);
  emf.Rectangle({0, 0, 4960, 7016});
  return emf.Finish();
}

using Cost = zdtest::CommandCost;

class BrushBombPrintTest : public zdtest::SampleToolTest {};

TEST_F(BrushBombPrintTest, AHugePatternBrushCostsWhatThePageShowsOfIt) {
  const std::string page = root_ + "/bomb.emf", solid = root_ + "/solid.emf";
  zdtest::WriteWholeFile(page, BombPage());
  zdtest::WriteWholeFile(solid, SolidPage());
  std::vector<zdjob::PlaneBitmap> black(2);
  for (int banding = 0; banding < 2; ++banding) {
    SCOPED_TRACE(banding ? "banding" : "plane");
    const std::string job = root_ + (banding ? "/band.prn" : "/plane.prn");
    auto print = [&](const std::string& file) {
      return zdtest::RunMeasured(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                        " --printer 'VEK CL4100 QC' --paper a4 --quality -3" + (banding ? " --banding" : "") +
                        " --out " + job + " " + file + " >" + job + ".log 2>&1");
    };
    const Cost base = print(solid);
    ASSERT_EQ(base.status, 0) << zdtest::ReadWholeFile(job + ".log");
    const Cost cost = print(page);
    EXPECT_EQ(cost.status, 0) << zdtest::ReadWholeFile(job + ".log");
    EXPECT_LT(cost.seconds, kMaxSeconds);
    EXPECT_LT(cost.rssMb - base.rssMb, kMaxGrowthMb);
    std::printf("%s: %.1f s of processor time, %ld MB (the solid page %.1f s, %ld MB)\n", banding ? "banding" : "plane", cost.seconds,
                cost.rssMb, base.seconds, base.rssMb);
    const std::string bytes = zdtest::ReadWholeFile(job);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const zdjob::Job parsed = zdjob::ReadJob(data, bytes.size());
    EXPECT_EQ(parsed.ErrorCount(), 0u);
    ASSERT_EQ(parsed.pages.size(), 1u);
    const zdjob::PlaneInfo* info = parsed.pages[0].Plane(3);
    ASSERT_NE(info, nullptr) << "no black";
    std::string error;
    ASSERT_TRUE(zdjob::DecodePlane(data, bytes.size(), *info, black[banding], error)) << error;
  }
  // Both modes print the brush's stripes (PlaneMode scales pattern brushes
  // to the device resolution, the band road draws them as they are): the
  // lower half of the page, below the square, is black in about half its
  // pixels, starting with a black stripe at the page's left edge.
  for (const zdjob::PlaneBitmap& plane : black) {
    uint64_t ink = 0, sampled = 0;
    for (uint32_t y = plane.height / 2; y < plane.height; y += 8)
      for (uint32_t x = 0; x < plane.width; ++x) ink += plane.Ink(x, y), ++sampled;
    EXPECT_GT(ink, sampled * 2 / 5) << ink << " of " << sampled;
    EXPECT_LT(ink, sampled * 3 / 5) << ink << " of " << sampled;
    EXPECT_TRUE(plane.Ink(0, plane.height * 3 / 4));
  }
}

}  // namespace
