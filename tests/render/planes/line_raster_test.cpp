// PlaneMode line drawing: the pixels of horizontal, vertical and sloped
// segments in every octant, at 1 and 2 bits per pixel, the two write rules,
// the halftone cell tiling, cosmetic styles carried in the LineStyleState,
// and segment clipping at each edge of the rectangle (64-bit products).
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "render/planes/line_raster.h"

namespace {

using Pixels = std::set<std::pair<long long, long long>>;

// One black plane of `width` x `rows` with a cell of one byte (or word)
// per row.
struct Plane {
  std::vector<BYTE> bits;
  std::vector<BYTE> cell;
  LinePlaneTarget t;
  Plane(long long width, long long rows, bool twoBit, std::vector<BYTE> cellBytes = {0xFF, 0xFF},
        ULONGLONG cellRows = 1, BYTE fill = 0)
      : cell(std::move(cellBytes)) {
    t.twoBit = twoBit;
    t.widthPixels = width;
    t.rows = rows;
    t.stride = static_cast<size_t>(twoBit ? (width + 7) / 8 * 2 : (width + 7) / 8);
    bits.assign(t.stride * static_cast<size_t>(rows), fill);
    t.planes[3] = bits.data();
    t.cells[3] = cell.data();
    t.cellRows[3] = cellRows;
    t.cellBytes[3] = cell.size() / cellRows;
  }
  bool At(long long x, long long y) const {
    const BYTE* row = bits.data() + static_cast<size_t>(y) * t.stride;
    if (t.twoBit) {
      const unsigned w = (row[(x >> 3) * 2] << 8) | row[(x >> 3) * 2 + 1];
      return (w >> (14 - 2 * (x & 7))) & 3;
    }
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
  Pixels Set() const {
    Pixels out;
    for (long long y = 0; y < t.rows; ++y)
      for (long long x = 0; x < t.widthPixels; ++x)
        if (At(x, y)) out.insert({x, y});
    return out;
  }
  void Draw(POINTL a, POINTL b, bool xMajor, bool vertical = false, bool horizontal = false, bool reverse = false,
            const LINEATTRS* la = nullptr, LineStyleState* st = nullptr) {
    EXPECT_TRUE(DrawSegmentOn(t, &a, &b, xMajor, vertical, horizontal, reverse, la, st));
  }
};

Pixels RowRange(long long y, long long x1, long long x2) {
  Pixels p;
  for (long long x = x1; x <= x2; ++x) p.insert({x, y});
  return p;
}

TEST(LineRasterTest, RunsAndSlopedSegmentsInEveryOctantAtBothPixelWidths) {
  struct Case {
    const char* name;
    POINTL a, b;
    bool xMajor, vertical, horizontal;
    Pixels want;
  };
  auto col = [](long long x, long long y1, long long y2) {
    Pixels p;
    for (long long y = y1; y <= y2; ++y) p.insert({x, y});
    return p;
  };
  const std::vector<Case> cases = {
      {"horizontal 10..20 sets 11", {10, 5}, {20, 5}, true, false, true, RowRange(5, 10, 20)},
      {"horizontal inside one byte", {2, 1}, {5, 1}, true, false, true, RowRange(1, 2, 5)},
      {"horizontal ending on a byte edge", {3, 0}, {15, 0}, true, false, true, RowRange(0, 3, 15)},
      {"vertical 10..20 sets rows 10..19", {7, 10}, {7, 20}, false, true, false, col(7, 10, 19)},
      // y(x) = ((10 * (DY x + y1 x2 - y2 x1)) / DX + 5) / 10, the end pixel not drawn.
      {"x-major down", {0, 0}, {8, 3}, true, false, false,
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 2}, {7, 3}}},
      {"x-major up", {0, 3}, {8, 0}, true, false, false,
       {{0, 3}, {1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 1}, {6, 1}, {7, 0}}},
      {"y-major right", {0, 0}, {3, 8}, false, false, false,
       {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 7}}},
      {"y-major left", {3, 0}, {0, 8}, false, false, false,
       {{3, 0}, {3, 1}, {2, 2}, {2, 3}, {2, 4}, {1, 5}, {1, 6}, {0, 7}}},
      {"sloped 10..20 sets 10 columns", {10, 2}, {20, 6}, true, false, false,
       {{10, 2}, {11, 2}, {12, 3}, {13, 3}, {14, 4}, {15, 4}, {16, 4}, {17, 5}, {18, 5}, {19, 6}}},
  };
  for (bool twoBit : {false, true}) {
    for (const Case& c : cases) {
      Plane p(32, 24, twoBit);
      p.Draw(c.a, c.b, c.xMajor, c.vertical, c.horizontal);
      EXPECT_EQ(p.Set(), c.want) << c.name << (twoBit ? " (2 bits)" : " (1 bit)");
    }
  }
}

TEST(LineRasterTest, ReplaceTakesTheCellBitsAndMaskPenOnlyAddsInk) {
  struct Case {
    bool twoBit, maskPen;
    BYTE fill;
    std::vector<BYTE> want;  // the first row's bytes after a run over x 2..13
  } cases[] = {
      {false, false, 0xFF, {0xEA, 0xAB}},  // ReplaceMix clears where the cell has no bit
      {false, true, 0xFF, {0xFF, 0xFF}},   // MaskPenMix never clears
      {false, true, 0x00, {0x2A, 0xA8}},
      {true, false, 0xFF, {0xF5, 0x55, 0x55, 0x5F}},
      {true, true, 0x00, {0x05, 0x55, 0x55, 0x50}},
  };
  for (const Case& c : cases) {
    Plane p(c.twoBit ? 16 : 16, 1, c.twoBit, {0xAA, 0xAA, 0xAA, 0xAA}, 1, c.fill);
    p.t.cellBytes[3] = c.twoBit ? 4 : 2;
    p.t.maskPen = c.maskPen;
    if (c.twoBit) {
      // Pixels 2..13 at 2 bits: the words of pixels 0..7 and 8..15.
      p.cell = {0x55, 0x55, 0x55, 0x55};
      p.t.cells[3] = p.cell.data();
    }
    p.Draw({2, 0}, {13, 0}, true, false, true);
    EXPECT_EQ(std::vector<BYTE>(p.bits.begin(), p.bits.end()), c.want) << c.twoBit << c.maskPen << int(c.fill);
  }
}

TEST(LineRasterTest, CellsTileFromTheOriginByByteAndRow) {
  // Cell of two rows of two bytes: only byte 1 of row 0 has ink.
  Plane p(32, 6, false, {0x00, 0xFF, 0x00, 0x00}, 2);
  p.Draw({9, 0}, {9, 6}, false, true);       // column 9: byte 1, rows 0, 2, 4
  p.Draw({16, 0}, {31, 0}, true, false, true);  // bytes 2 (cell 0) and 3 (cell 1) of row 0
  Pixels want = RowRange(0, 24, 31);
  for (long long y : {0, 2, 4}) want.insert({9, y});
  EXPECT_EQ(p.Set(), want);
}

// Style {3, 2}: three units of dash, two of gap.
LONG kStyle[] = {3, 2};
LINEATTRS StyleAttrs(FLONG extra = 0) {
  LINEATTRS la{};
  la.fl = LA_STYLED | extra;
  la.cstyle = 2;
  la.pstyle = reinterpret_cast<PFLOAT_LONG>(kStyle);
  return la;
}

TEST(LineRasterTest, CosmeticStylesRunUnitByUnitAndCarryTheirState) {
  struct Case {
    const char* name;
    FLONG flags;
    LineStyleState start;
    POINTL a, b;
    bool reverse;
    Pixels want;
    LineStyleState end;
  };
  auto join = [](Pixels a, const Pixels& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  const std::vector<Case> cases = {
      // Fresh state, step 4: 4 pixels, then 5 per unit, a gap of 8 pixels.
      {"dash then gap", 0, {0, 3, 4, 0}, {0, 0}, {40, 0}, false, join(RowRange(0, 0, 13), RowRange(0, 22, 36)),
       {1, 2, 4, 75}},
      // LA_STARTGAP: even elements are gaps; the three units skip 12 pixels.
      {"starting in a gap", LA_STARTGAP, {0, 3, 4, 0}, {0, 0}, {40, 0}, false,
       join(RowRange(0, 12, 20), RowRange(0, 33, 39)), {1, 1, 4, 25}},
      // Shorter than the rest of the gap: nothing drawn, only the state moves.
      {"inside a gap", 0, {1, 2, 4, 0}, {0, 0}, {3, 0}, false, {}, {1, 2, 4, 100}},
      // A stroke cut at x = 20: the first part ends half-way through a gap
      // unit, the second skips the rest of it and starts a fresh dash.
      {"cut, first part", 0, {0, 3, 4, 0}, {0, 0}, {20, 0}, false, RowRange(0, 0, 13), {1, 1, 4, 50}},
      {"cut, second part", 0, {1, 1, 4, 50}, {20, 0}, {40, 0}, false, RowRange(0, 22, 35), {1, 1, 4, 0}},
      // Reversed: walks from P2 to P1 and draws both ends.
      {"reversed", 0, {0, 3, 100, 0}, {2, 0}, {7, 0}, true, RowRange(0, 2, 7), {0, 3, 100, 6}},
  };
  for (const Case& c : cases) {
    Plane p(48, 2, false);
    LINEATTRS la = StyleAttrs(c.flags);
    LineStyleState st = c.start;
    p.Draw(c.a, c.b, true, false, false, c.reverse, &la, &st);
    EXPECT_EQ(p.Set(), c.want) << c.name;
    EXPECT_EQ(st.styleIndex, c.end.styleIndex) << c.name;
    EXPECT_EQ(st.unitsLeft, c.end.unitsLeft) << c.name;
    EXPECT_EQ(st.unitPercent, c.end.unitPercent) << c.name;
  }
}

TEST(LineRasterTest, LongSegmentsLowOnATallPageKeepTheirLine) {
  // 10 x (y DX) passes 2^31 from the first column on: 32-bit products
  // would scatter the pixels. The plane is the line's first 64 columns.
  Plane p(64, 14012, false);
  p.Draw({0, 14000}, {19000, 14010}, true);
  EXPECT_EQ(p.Set(), RowRange(14000, 0, 63));
  Plane q(64, 14012, false);
  q.Draw({0, 14010}, {19000, 14000}, true);
  EXPECT_EQ(q.Set(), RowRange(14010, 0, 63));
}

TEST(LineRasterTest, ClipSegmentToRectKeepsTheEndsInsideTheExclusiveEdges) {
  const RECTL r = {10, 10, 20, 20};
  struct Case {
    const char* name;
    RECTL rect;
    POINTL a, b;
    int result;
    POINTL wantA, wantB;
  } cases[] = {
      {"across left and right", r, {0, 15}, {30, 15}, 1, {10, 15}, {19, 15}},
      {"across top and bottom", r, {15, 0}, {15, 30}, 1, {15, 10}, {15, 19}},
      {"diagonal through two corners", r, {0, 0}, {30, 30}, 1, {10, 10}, {19, 19}},
      {"onto the right edge", r, {15, 15}, {20, 15}, 1, {15, 15}, {19, 15}},
      {"onto the bottom edge", r, {15, 15}, {15, 20}, 1, {15, 15}, {15, 19}},
      {"inside", r, {11, 12}, {18, 17}, 1, {11, 12}, {18, 17}},
      {"on the right edge itself", r, {20, 11}, {20, 18}, 0, {}, {}},
      {"on the bottom edge itself", r, {11, 20}, {18, 20}, 0, {}, {}},
      {"left of the rectangle", r, {0, 0}, {5, 30}, 0, {}, {}},
      {"past a corner", r, {19, 5}, {25, 11}, 0, {}, {}},
      {"touching one corner", r, {19, 19}, {25, 25}, 0, {}, {}},
      {"empty rectangle", {10, 10, 10, 20}, {0, 15}, {30, 15}, 0, {}, {}},
      // Products beyond 32 bits on an A3 page at 1200 dpi.
      {"large coordinates", {0, 0, 14000, 20000}, {-100000, -100000}, {200000, 200000}, 1, {0, 0}, {13999, 13999}},
  };
  for (const Case& c : cases) {
    POINTL a = c.a, b = c.b;
    EXPECT_EQ(ClipSegmentToRect(&c.rect, &a, &b), c.result) << c.name;
    if (c.result != 1) continue;
    EXPECT_EQ(a.x, c.wantA.x) << c.name;
    EXPECT_EQ(a.y, c.wantA.y) << c.name;
    EXPECT_EQ(b.x, c.wantB.x) << c.name;
    EXPECT_EQ(b.y, c.wantB.y) << c.name;
  }
}

}  // namespace
