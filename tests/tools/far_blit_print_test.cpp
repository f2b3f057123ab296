// Blits whose destinations reach the ends of the coordinate range, printed
// in both modes: each page prints, and PlaneMode puts the same ink where the
// band road does (the engine draws the band road, the driver's own
// rasterizer PlaneMode; both get the same far corners).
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

constexpr uint32_t kCell = 64;

struct FarBlit {
  const char* name;
  zdtest::EmfRect dest;  // of a 2 x 2 source whose bottom right pixel is black
  float scale;           // the world transform's scale (1: none)
};

// Far corners, mirrored destinations and a scale that takes the device
// corners past the int range (each extent itself fits an int, as the
// record keeps it). The black source pixel lands on the page in every case
// (the other three are white).
const FarBlit kBlits[] = {
    {"TopLeftCornersAtTheRangesEnd", {-2147481000, -2147481000, 2600, 2600}, 1},
    {"MirroredNearby", {4000, 5000, 1800, 2500}, 1},
    {"MirroredPastThePage", {100000, 100000, 1800, 2500}, 1},
    {"MirroredFromTheRangesEnd", {2147483000, 2147483000, 1800, 2500}, 1},
    {"ScaledPastTheRange", {-1073741800, -1073741800, 1150, 1450}, 2},
    {"NearTheLowerEndOnly", {-2147481000, 600, 2400, 3000}, 1},
};

std::string FarBlitPage(const FarBlit& blit) {
  zdtest::EmfWriter emf;
  if (blit.scale != 1) {
    const float xf[6] = {blit.scale, 0, 0, blit.scale, 0, 0};
    emf.Words(16 /* SETGRAPHICSMODE */, {2 /* GM_ADVANCED */});
    emf.SetWorldTransform(xf);
  }
  // Rows top first: white white / white black.
  emf.StretchDIBits24(blit.dest, 2, 2, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000});
  return emf.Finish();
}

class FarBlitPrintTest : public zdtest::SampleToolTest {
 protected:
  // The sheets' decoded black planes of one job of all the pages.
  std::vector<zdjob::PlaneBitmap> Print(const std::string& pages, const std::string& options, bool banding) {
    const std::string job = root_ + (banding ? "/band.prn" : "/plane.prn");
    std::string out;
    EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                     " --printer 'VEK CL4100 QC' --paper a4 " + options +
                                     (banding ? " --banding" : "") + " --out " + job + pages,
                                 &out),
              0)
        << out;
    const std::string bytes = zdtest::ReadWholeFile(job);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const zdjob::Job parsed = zdjob::ReadJob(data, bytes.size());
    EXPECT_EQ(parsed.ErrorCount(), 0u);
    std::vector<zdjob::PlaneBitmap> sheets;
    for (const zdjob::Page& page : parsed.pages) {
      sheets.emplace_back();
      const zdjob::PlaneInfo* info = page.Plane(3);
      std::string error;
      if (info) {
        EXPECT_TRUE(zdjob::DecodePlane(data, bytes.size(), *info, sheets.back(), error)) << error;
      }
    }
    return sheets;
  }
};

// The ink of each 64 x 64 cell of a plane (none for a plane left out).
std::vector<uint32_t> CellInk(const zdjob::PlaneBitmap& plane, uint32_t width, uint32_t height) {
  const uint32_t across = (width + kCell - 1) / kCell, down = (height + kCell - 1) / kCell;
  std::vector<uint32_t> ink(size_t(across) * down, 0);
  for (uint32_t y = 0; y < plane.height && !plane.bits.empty(); ++y)
    for (uint32_t x = 0; x < plane.width; ++x)
      if (plane.Ink(x, y)) ++ink[size_t(y / kCell) * across + x / kCell];
  return ink;
}

TEST_F(FarBlitPrintTest, BothModesPrintTheSameInk) {
  std::string pages;
  for (const FarBlit& blit : kBlits) {
    const std::string file = root_ + "/" + blit.name + ".emf";
    zdtest::WriteWholeFile(file, FarBlitPage(blit));
    pages += " " + file;
  }
  // The model's qualities: 600 dpi drawn as is and with every line doubled.
  for (const char* options : {"--quality -3", "--quality -2"}) {
    SCOPED_TRACE(options);
    const auto band = Print(pages, options, true), plane = Print(pages, options, false);
    ASSERT_EQ(band.size(), std::size(kBlits));
    ASSERT_EQ(plane.size(), std::size(kBlits));
    for (size_t i = 0; i < std::size(kBlits); ++i) {
      SCOPED_TRACE(kBlits[i].name);
      const zdjob::PlaneBitmap &a = band[i], &b = plane[i];
      ASSERT_FALSE(a.bits.empty()) << "the band road printed no black";
      ASSERT_FALSE(b.bits.empty()) << "PlaneMode printed no black";
      ASSERT_EQ(a.width, b.width);
      ASSERT_EQ(a.height, b.height);
      const auto inkA = CellInk(a, a.width, a.height), inkB = CellInk(b, a.width, a.height);
      uint64_t totalA = 0, totalB = 0;
      uint32_t over = 0;
      for (size_t k = 0; k < inkA.size(); ++k) {
        totalA += inkA[k], totalB += inkB[k];
        const uint32_t d = inkA[k] > inkB[k] ? inkA[k] - inkB[k] : inkB[k] - inkA[k];
        over += d > kCell * kCell / 16;
      }
      EXPECT_GT(totalA, uint64_t(kCell) * kCell * 100) << "the black corner covers a good part of the page";
      EXPECT_EQ(over, 0u) << totalA << " black pixels in the band road, " << totalB << " in PlaneMode";
    }
  }
}

}  // namespace
