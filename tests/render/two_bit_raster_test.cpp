// The two-bit raster layout (unpacking table, edge masks, run copies), the
// removal of cyan, magenta and yellow under black and the blank-sheet test
// of the PlaneMode page output.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/inked_rows.h"
#include "render/planes/plane_raster.h"
#include "render/render_pdev.h"
#include "render/sheet_output.h"
#include "render/two_bit_raster.h"

namespace {

// Level (0..3) of pixel x of a packed two-bit row.
unsigned PackedLevel(const std::vector<BYTE>& row, LONG x) { return (row[x / 4] >> (6 - 2 * (x % 4))) & 3; }
bool Bit(const std::vector<BYTE>& row, LONG x) { return (row[x / 8] & (0x80 >> (x % 8))) != 0; }

TEST(TwoBitRasterTest, UnpackingTableSpreadsLevelsOverRowsZeroAndOne) {
  // 0x87 holds the pixels 2, 0, 1, 3.
  const BYTE* e = TwoBitUnpackEntry(0x87);
  EXPECT_EQ(e[0], 0x30);
  EXPECT_EQ(e[1], 0x90);
  EXPECT_EQ(e[2], 0x03);
  EXPECT_EQ(e[3], 0x09);

  struct Case {
    BYTE first, second, row0, row1;
  };
  for (const Case& c : {Case{0x87, 0x00, 0x30, 0x90}, Case{0x00, 0x87, 0x03, 0x09},
                        Case{0x80, 0x00, 0x00, 0x80},   // level 2: row 1 only
                        Case{0xC0, 0x00, 0x80, 0x80}}) {  // level 3: rows 0 and 1
    const BYTE source[2] = {c.first, c.second};
    BYTE row0 = 0, row1 = 0;
    UnpackTwoBitRun(source, 0, 8, &row0, &row1);
    EXPECT_EQ(row0, c.row0) << std::hex << int(c.first) << " " << int(c.second);
    EXPECT_EQ(row1, c.row1) << std::hex << int(c.first) << " " << int(c.second);
  }
}

TEST(TwoBitRasterTest, EdgeMasksOfARun) {
  struct Case {
    LONG x0, x1;
    BYTE left, right;
  };
  for (const Case& c : {Case{0, 20, 0xFF, 0xF0},    // offset 0 keeps the first 8 pixels
                        Case{3, 16, 0x1F, 0x00},    // ends on a multiple of 8: no right byte
                        Case{2, 6, 0x3C, 0x00},     // one byte: the masks ANDed
                        Case{9, 31, 0x7F, 0xFE}}) {
    EdgeMasks m = RunEdgeMasks(c.x0, c.x1);
    EXPECT_EQ(m.Left, c.left) << c.x0 << ".." << c.x1;
    EXPECT_EQ(m.Right, c.right) << c.x0 << ".." << c.x1;
  }
}

// Runs and shifted copies against the pixel-by-pixel meaning of the layout;
// the bits outside the run are kept.
TEST(TwoBitRasterTest, RunCopiesMatchThePixelsAndKeepTheirNeighbours) {
  std::vector<BYTE> source(16);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<BYTE>(0x9C + 37 * i);
  struct Case {
    LONG x0, x1;
  };
  for (const Case& c : {Case{0, 64}, Case{0, 8}, Case{5, 40}, Case{8, 16}, Case{13, 14}, Case{0, 61}}) {
    std::vector<BYTE> row0(8, 0x5A), row1(8, 0xA5);
    UnpackTwoBitRun(source.data(), c.x0, c.x1, row0.data(), row1.data());
    for (LONG x = 0; x < 64; ++x) {
      const bool inside = x >= c.x0 && x < c.x1;
      const bool keep0 = (0x5A & (0x80 >> (x % 8))) != 0, keep1 = (0xA5 & (0x80 >> (x % 8))) != 0;
      EXPECT_EQ(Bit(row0, x), inside ? (PackedLevel(source, x) & 1) != 0 : keep0) << c.x0 << ".." << c.x1 << " @" << x;
      EXPECT_EQ(Bit(row1, x), inside ? (PackedLevel(source, x) & 2) != 0 : keep1) << c.x0 << ".." << c.x1 << " @" << x;
    }
  }
  for (LONG at : {0L, 3L, 7L, 8L, 13L}) {
    for (LONG count : {1L, 5L, 8L, 27L, 40L}) {
      std::vector<BYTE> row0(12, 0xFF), row1(12, 0x00);
      UnpackTwoBitShifted(source.data(), count, row0.data(), row1.data(), at);
      for (LONG x = 0; x < 96; ++x) {
        const bool inside = x >= at && x < at + count;
        EXPECT_EQ(Bit(row0, x), inside ? (PackedLevel(source, x - at) & 1) != 0 : true) << at << "+" << count << " @" << x;
        EXPECT_EQ(Bit(row1, x), inside ? (PackedLevel(source, x - at) & 2) != 0 : false) << at << "+" << count << " @" << x;
      }
    }
  }
}

// Four planes of `rows` rows of 8 bytes.
struct Planes {
  static constexpr DWORD kBytesPerLine = 8;
  explicit Planes(DWORD rows) : c(rows * kBytesPerLine), m(c.size()), y(c.size()), k(c.size()) {
    pdev->BytesPerLine = kBytesPerLine;
  }
  // Rich black (all four inks) at the given bits of row `row`, byte `at`.
  void Rich(DWORD row, DWORD at, BYTE bits) {
    for (auto* p : {&c, &m, &y, &k}) (*p)[row * kBytesPerLine + at] |= bits;
  }
  BYTE Cyan(DWORD row, DWORD at) const { return c[row * kBytesPerLine + at]; }
  void RemoveOneBit() { RemoveCmyUnderBlack(pdev.get(), c.data(), m.data(), y.data(), k.data(), DWORD(c.size())); }
  void RemoveTwoBit() { RemoveCmyUnderBlack2Bit(pdev.get(), c.data(), m.data(), y.data(), k.data(), DWORD(c.size())); }
  std::unique_ptr<RenderPdev> pdev = std::make_unique<RenderPdev>();
  std::vector<BYTE> c, m, y, k;
};

TEST(CmyUnderBlackTest, WideOrStackedRichBlackKeepsOnlyBlack) {
  {
    Planes p(3);
    p.Rich(0, 1, 0x70);  // three pixels side by side in a word
    p.RemoveOneBit();
    EXPECT_EQ(p.Cyan(0, 1), 0x00);
    EXPECT_EQ(p.k[1], 0x70);
    EXPECT_EQ(p.m[1] | p.y[1], 0x00);
  }
  {
    Planes p(3);
    p.Rich(0, 2, 0x10);  // one pixel with rich black below it
    p.Rich(1, 2, 0x10);
    p.RemoveOneBit();
    EXPECT_EQ(p.Cyan(0, 2), 0x00);
  }
  {
    Planes p(3);
    p.Rich(0, 2, 0x10);  // an isolated pixel keeps all four inks
    p.RemoveOneBit();
    EXPECT_EQ(p.Cyan(0, 2), 0x10);
    EXPECT_EQ(p.k[2], 0x10);
  }
  {
    Planes p(3);
    p.Rich(0, 1, 0x3F);  // two-bit: three full pixels side by side
    p.RemoveTwoBit();
    EXPECT_EQ(p.Cyan(0, 1), 0x00);
    EXPECT_EQ(p.k[1], 0x3F);
  }
  {
    Planes p(3);
    p.Rich(0, 1, 0x0C);  // two-bit: one full pixel alone keeps its inks
    p.Rich(0, 3, 0x04);  // and a pixel at level 1 is not rich black
    p.Rich(1, 3, 0x04);
    p.RemoveTwoBit();
    EXPECT_EQ(p.Cyan(0, 1), 0x0C);
    EXPECT_EQ(p.Cyan(0, 3), 0x04);
  }
}

// The blank test looks at every plane the job sends, whatever InkFlags says,
// over the rows drawn into.
TEST(BlankSheetTest, EveryPlaneOfTheJobCounts) {
  auto pdev = std::make_unique<RenderPdev>();
  std::vector<BYTE> planes[kPlaneCount];
  for (int i = 0; i < kPlaneCount; ++i) {
    planes[i].assign(64, 0);
    pdev->PlaneBuffers[i] = planes[i].data();
  }
  pdev->BytesPerLine = 8;
  pdev->DevMode.Private.ColorOn = 1;
  pdev->InkFlags = 0;
  EXPECT_EQ(IsSheetBlank(pdev.get(), 64), 1);
  MarkInkedRowsOfAllPlanes(pdev.get(), 0, 8);
  EXPECT_EQ(IsSheetBlank(pdev.get(), 64), 1);  // drawn white
  planes[kPlaneBlack][63] = 0x01;  // drawn without its ink bit
  EXPECT_EQ(IsSheetBlank(pdev.get(), 64), 0);
  planes[kPlaneBlack][63] = 0;
  planes[kPlaneCyan][0] = 0x80;
  EXPECT_EQ(IsSheetBlank(pdev.get(), 64), 0);
  pdev->DevMode.Private.ColorOn = 0;  // a monochrome job sends black alone
  EXPECT_EQ(IsSheetBlank(pdev.get(), 64), 1);
}

// The planes of the next page start white wherever the last one had ink,
// and with no rows drawn into: at the first or last row, in between, or
// nowhere.
TEST(BlankSheetTest, ClearingAPlaneLeavesNoInkAnywhere) {
  const std::vector<std::vector<size_t>> inked = {{}, {0}, {100}, {37, 38, 90}, {0, 100}, {8, 15, 16}, {63}};
  for (const std::vector<size_t>& at : inked) {
    auto pdev = std::make_unique<RenderPdev>();
    pdev->PageLines = 12;  // 13 rows allocated
    pdev->BytesPerLine = 8;
    std::vector<BYTE> plane(PlaneRowsAllocated(pdev.get()) * 8, 0);
    pdev->PlaneBuffers[kPlaneBlack] = plane.data();
    for (size_t i : at) {
      plane[i] = 0x41;
      MarkInkedRows(pdev.get(), kPlaneBlack, i / 8, i / 8 + 1);
    }
    ClearInkedRows(pdev.get(), kPlaneBlack);
    EXPECT_EQ(plane, std::vector<BYTE>(plane.size(), 0)) << at.size() << " inked bytes";
    const InkedRows rows = pdev->PlaneInkedRows[kPlaneBlack];
    EXPECT_GE(rows.Top, rows.Bottom) << "rows left inked";
  }
}

}  // namespace
