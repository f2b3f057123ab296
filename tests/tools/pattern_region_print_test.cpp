// A pattern brush over a region of many rectangles prints what the same
// brush prints over each of its rectangles on its own: the pattern and the
// halftone screens lie on the page, not on the call. For each brush a
// region page blits it through a clip region (the region's rectangles share
// one preparation of the brush), and the page after it blits each rectangle
// of the region without a clip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/emf_writer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

using zdtest::EmfRect;
using zdtest::EmfWriter;

constexpr uint32_t kPatCopy = 0x00F00021;

// Rows of narrow rectangles, each row's set shifted, taller than the
// screens' cells and the pattern's tiles many times over, within the top
// of an A5 sheet's printable area.
std::vector<EmfRect> RegionRects() {
  std::vector<EmfRect> rects;
  for (int32_t row = 0; row < 16; ++row)
    for (int32_t k = 0; k < 5; ++k) {
      const int32_t left = 150 + k * 900 + (row * 131) % 400, top = 200 + row * 180;
      rects.push_back({left, top, left + 300 + (row * 37 + k * 53) % 500, top + 90 + (row * 29) % 90});
    }
  return rects;
}

// The brushes: a hatch drawn opaque and transparent (through its mask), a
// 24-bit DIB pattern of an odd size.
void SelectBrush(EmfWriter& emf, int brush) {
  emf.SetBkColor(0x40C0FF);
  emf.SetBkMode(brush == 1 ? 1 /* TRANSPARENT */ : 2 /* OPAQUE */);
  if (brush < 2) {
    emf.CreateBrushIndirect(1, 2 /* BS_HATCHED */, 0x3050F0, 5 /* HS_DIAGCROSS */);
  } else {
    const int32_t w = 13, h = 11;
    const size_t rowBytes = (w * 3 + 3) & ~3;
    std::string bits(rowBytes * h, '\0');
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t c = (x + y) % 3 == 0 ? 0xFFFFFF : (uint32_t(x * 37 + y * 91) * 2654435761u) & 0xFFFFFF;
        for (int i = 0; i < 3; ++i) bits[size_t(y) * rowBytes + 3 * size_t(x) + i] = char(c >> (8 * i));
      }
    emf.CreateDIBPatternBrushPt(1, EmfWriter::InfoHeader(w, h, 24), bits);
  }
  emf.SelectObject(1);
}

std::string RegionPage(int brush) {
  EmfWriter emf;
  SelectBrush(emf, brush);
  emf.ExtSelectClipRgn(RegionRects(), 5 /* RGN_COPY */);
  emf.PatBlt({0, 0, 4960, 7016}, kPatCopy);
  return emf.Finish();
}

std::string RectanglesPage(int brush) {
  EmfWriter emf;
  SelectBrush(emf, brush);
  for (const EmfRect& r : RegionRects()) emf.PatBlt(r, kPatCopy);
  return emf.Finish();
}

// The plane's data bytes, block after block.
std::string PlaneData(const std::string& job, const zdjob::PlaneInfo& plane) {
  std::string data;
  for (const zdjob::RasterBlock& block : plane.blocks) data.append(job, block.dataOffset, block.length);
  return data;
}

// The ink the region leaves on a page at the least (set pixels of its planes).
constexpr uint64_t kInk = 100000;

class PatternRegionPrintTest : public zdtest::SampleToolTest {};

// One job per rendering mode and colour choice holds the pages of every
// brush, a region page and its rectangles page for each.
TEST_F(PatternRegionPrintTest, ARegionPrintsWhatItsRectanglesPrintOneByOne) {
  constexpr int kBrushes = 3;
  std::string pages;
  for (int brush = 0; brush < kBrushes; ++brush) {
    const std::string region = root_ + "/region" + std::to_string(brush) + ".emf",
                      rects = root_ + "/rects" + std::to_string(brush) + ".emf";
    zdtest::WriteWholeFile(region, RegionPage(brush));
    zdtest::WriteWholeFile(rects, RectanglesPage(brush));
    pages += " " + region + " " + rects;
  }
  for (const char* mode : {"", " --banding"})
    for (const char* colour : {" --color", " --mono"}) {
      SCOPED_TRACE(std::string(mode) + colour);
      const std::string job = root_ + "/job.prn";
      std::string out;
      ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                       " --printer 'VEK CL4100 QC' --paper a5 --quality -3" + mode + colour +
                                       " --out " + job + pages,
                                   &out),
                0)
          << out;
      const std::string bytes = zdtest::ReadWholeFile(job);
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      const zdjob::Job parsed = zdjob::ReadJob(data, bytes.size());
      ASSERT_EQ(parsed.ErrorCount(), 0u);
      ASSERT_EQ(parsed.pages.size(), 2u * kBrushes);
      for (int brush = 0; brush < kBrushes; ++brush) {
        SCOPED_TRACE("brush " + std::to_string(brush));
        uint64_t ink = 0;
        for (uint32_t p = 0; p < 4; ++p) {
          const zdjob::PlaneInfo* a = parsed.pages[2 * brush].Plane(p);
          const zdjob::PlaneInfo* b = parsed.pages[2 * brush + 1].Plane(p);
          ASSERT_EQ(a == nullptr, b == nullptr) << "plane " << p;
          if (!a) continue;
          // The encoder gives the same bits of the same size the same bytes:
          // only planes whose bytes differ are decoded to compare their bits,
          // and the region page's planes until they show the ink.
          const bool sameBytes = std::memcmp(a->imageHeader, b->imageHeader, sizeof a->imageHeader) == 0 &&
                                 PlaneData(bytes, *a) == PlaneData(bytes, *b);
          if (sameBytes && ink > kInk) continue;
          zdjob::PlaneBitmap pa, pb;
          std::string error;
          ASSERT_TRUE(zdjob::DecodePlane(data, bytes.size(), *a, pa, error)) << error;
          if (!sameBytes) {
            ASSERT_TRUE(zdjob::DecodePlane(data, bytes.size(), *b, pb, error)) << error;
            EXPECT_TRUE(pa.bits == pb.bits) << "plane " << p;
          }
          for (uint8_t byte : pa.bits) ink += __builtin_popcount(byte);
        }
        EXPECT_GT(ink, kInk);
      }
    }
}

}  // namespace
