// A grey ramp printed at the two-bit quality against the same ramp at the
// one-bit quality of the same resolution (600 x 600 dpi on the colour A4
// model), in both modes: the two-bit page uses all four levels, its
// intermediate levels on a good share of the ramp, and follows the ramp's
// tone more closely in the small patches of the paper (every 3 x 3 pixels,
// as the eye blurs them) than the one-bit page does.
#include <gtest/gtest.h>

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

// The ramp: kSteps bars of grey from white to black, each kBar pixels of
// the 600-dpi reference device wide and kRampHeight high, from (kLeft,
// kTop); the raster starts 100 pixels (the printable area's margin) in from
// the paper's corner.
constexpr int32_t kSteps = 32, kBar = 120, kRampHeight = 480, kLeft = 400, kTop = 600, kMargin = 100;
// The small patches the tone is compared in: every 3 x 3 pixels (an eighth
// of a millimetre a side) of the bars' insides, at every position.
constexpr int32_t kWindow = 3, kInset = 12;

unsigned Grey(int step) { return 255u - unsigned(step) * 255u / (kSteps - 1); }

std::string RampPage() {
  zdtest::EmfWriter emf;
  emf.CreatePen(1, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(1);
  for (int i = 0; i < kSteps; ++i) {
    const uint32_t v = Grey(i);
    emf.CreateBrushIndirect(2, 0 /* BS_SOLID */, v | (v << 8) | (v << 16), 0);
    emf.SelectObject(2);
    emf.Rectangle({kLeft + i * kBar, kTop, kLeft + (i + 1) * kBar, kTop + kRampHeight});
    emf.SelectObject(1);
    emf.DeleteObject(2);
  }
  return emf.Finish();
}

struct Tone {
  double error = 0;           // mean |ink - the bar's darkness| of the small patches
  double levelShare[4] = {};  // share of the ramp's pixels at each level (one bit: 0 and 3)
};

class TonePrintTest : public zdtest::SampleToolTest {
 protected:
  // Prints the ramp at `quality` and measures its black plane (the greys
  // print with black alone).
  Tone PrintRamp(const std::string& page, const char* quality, bool banding) {
    const std::string job = root_ + "/ramp.prn";
    std::string out;
    EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                     " --printer \"VEK CL4100 QC\" --paper a4 --quality " + quality +
                                     (banding ? " --banding" : "") + " --out " + job + " " + page,
                                 &out),
              0)
        << out;
    const std::string bytes = zdtest::ReadWholeFile(job);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const zdjob::Job parsed = zdjob::ReadJob(data, bytes.size());
    Tone tone;
    EXPECT_EQ(parsed.ErrorCount(), 0u);
    if (parsed.pages.size() != 1 || !parsed.pages[0].Plane(3)) {
      ADD_FAILURE() << "no black plane";
      return tone;
    }
    const zdjob::PlaneInfo& info = *parsed.pages[0].Plane(3);
    zdjob::PlaneBitmap bitmap;
    std::string error;
    EXPECT_TRUE(zdjob::DecodePlane(data, bytes.size(), info, bitmap, error)) << error;
    const bool twoBit = info.rasterCode == zdjob::kTwoBitRasterCode;
    const zdjob::PlaneLevels levels = twoBit ? zdjob::TwoBitLevels(bitmap) : zdjob::PlaneLevels();
    auto level = [&](int32_t x, int32_t y) -> unsigned {
      return twoBit ? levels.Level(uint32_t(x), uint32_t(y)) : (bitmap.Ink(uint32_t(x), uint32_t(y)) ? 3 : 0);
    };
    double errorSum = 0;
    long windows = 0, pixels = 0;
    long counts[4] = {};
    for (int i = 0; i < kSteps; ++i) {
      const double darkness = 1.0 - Grey(i) / 255.0;
      // The bar's inside, kInset pixels in from its edges.
      const int32_t x0 = kLeft + i * kBar - kMargin + kInset, x1 = x0 + kBar - 2 * kInset;
      const int32_t y0 = kTop - kMargin + kInset, y1 = y0 + kRampHeight - 2 * kInset;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
          ++counts[level(x, y)];
          ++pixels;
        }
      for (int32_t wy = y0; wy + kWindow <= y1; ++wy)
        for (int32_t wx = x0; wx + kWindow <= x1; ++wx) {
          unsigned sum = 0;
          for (int32_t y = wy; y < wy + kWindow; ++y)
            for (int32_t x = wx; x < wx + kWindow; ++x) sum += level(x, y);
          errorSum += std::fabs(sum / (3.0 * kWindow * kWindow) - darkness);
          ++windows;
        }
    }
    tone.error = errorSum / double(windows);
    for (int v = 0; v < 4; ++v) tone.levelShare[v] = double(counts[v]) / double(pixels);
    return tone;
  }
};

TEST_F(TonePrintTest, TwoBitRampUsesEveryLevelAndFollowsTheToneCloserThanOneBit) {
  const std::string page = root_ + "/ramp.emf";
  zdtest::WriteWholeFile(page, RampPage());
  for (bool banding : {false, true}) {
    SCOPED_TRACE(banding ? "BandingMode" : "PlaneMode");
    const Tone oneBit = PrintRamp(page, "-2", banding), twoBit = PrintRamp(page, "-4", banding);
    for (int v = 0; v < 4; ++v) EXPECT_GT(twoBit.levelShare[v], 0.1) << "level " << v;
    EXPECT_LT(twoBit.error, oneBit.error * 0.6) << "two bits " << twoBit.error << ", one bit " << oneBit.error;
  }
}

}  // namespace
