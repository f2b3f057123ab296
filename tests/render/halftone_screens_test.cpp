// Halftone screens: the table choice, the built-in tables' shape, turning and
// remapping the cells into screen sets, the phases, the release, and the tone
// ramps the one-bit and two-bit tables print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "render/halftone_screens.h"
#include "render/render_pdev.h"

namespace {

// Fills in only the two signatures and the two fields the table choice depends on. A test that
// needs raster sizes sets them on the returned record.
std::unique_ptr<RenderPdev> NewPdev(SHORT resolution, WORD flags) {
  std::unique_ptr<RenderPdev> pdev(new RenderPdev());
  pdev->Signature = kRenderPdevSignature;
  pdev->Signature2 = kRenderPdevSignature;
  pdev->Resolution = resolution;
  pdev->RasterModeFlags = flags;
  return pdev;
}

// A set that frees itself.
struct OwnedSet {
  // The set starts zeroed, so the destructor can call FreeScreenSet even when nothing was built
  // into it or a build failed. Copying an OwnedSet would give the same blocks two owners, so the
  // tests keep it as a local and pass the inner set to the builders.
  HalftoneScreenSet set{};
  ~OwnedSet() { FreeScreenSet(&set); }
  PlaneScreen& operator[](int plane) { return set.planes[plane]; }
};

// Reads the cell as one run of bytes without gaps between rows, which needs matrixWidth to equal
// cellWidth. A plane without thresholds gives an empty vector, so a comparison with an expected
// cell fails instead of reading through null.
std::vector<BYTE> MatrixOf(const PlaneScreen& p) {
  if (!p.thresholds) return {};
  return std::vector<BYTE>(p.thresholds, p.thresholds + static_cast<size_t>(p.cellWidth) * p.cellHeight);
}

const BuiltinScreenTable& Table(BuiltinScreenId id) { return g_BuiltinScreenTables[id]; }

// ---------------------------------------------------------------- the choice

struct ChoiceCase {
  // The name becomes the suffix of the test name, so GoogleTest needs it to be unique in its list
  // and free of spaces and punctuation. The case structs further down follow the same rule.
  const char* name;
  SHORT resolution;
  WORD flags;
  // An id indexes both g_BuiltinScreenTables and g_ScreenRepeatTables, so one value names the
  // cells and their repeat numbers together.
  BuiltinScreenId color;
  BuiltinScreenId mono;
};

// GoogleTest finds PrintTo through the argument's namespace and shows the case name in a failure.
// Without it the struct would be printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ScreenChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// Each selector returns the built-in table and stores the address of the matching repeat table in
// the record. The order of the checks shows that the two are independent: after the colour call
// MonoScreenRepeat is still null, and after the mono call ColorScreenRepeat still holds the colour
// choice.
TEST_P(ScreenChoiceTest, PicksTheTableAndItsRepeatTable) {
  const ChoiceCase& c = GetParam();
  auto pdev = NewPdev(c.resolution, c.flags);
  EXPECT_EQ(SelectColorScreens(pdev.get()), &g_BuiltinScreenTables[c.color]);
  EXPECT_EQ(pdev->ColorScreenRepeat, &g_ScreenRepeatTables[c.color]);
  EXPECT_EQ(pdev->MonoScreenRepeat, nullptr);
  EXPECT_EQ(SelectMonoScreens(pdev.get()), &g_BuiltinScreenTables[c.mono]);
  EXPECT_EQ(pdev->MonoScreenRepeat, &g_ScreenRepeatTables[c.mono]);
  EXPECT_EQ(pdev->ColorScreenRepeat, &g_ScreenRepeatTables[c.color]);
}

// The flag bits count only at 600: 0x1 picks the doubled-line tables and 0x2 the two-bit ones, and
// 0x2 wins when both are set (0x3). At 300 and 1200 even 0x13 or 0xFFFF leads to the default
// tables.
INSTANTIATE_TEST_SUITE_P(
    Modes, ScreenChoiceTest,
    ::testing::Values(ChoiceCase{"At600Plain", 600, 0x0, kScreenColorDefault, kScreenMonoDefault},
                      ChoiceCase{"At600DoubledLines", 600, 0x1, kScreenColor600Doubled, kScreenMono600Doubled},
                      ChoiceCase{"At600TwoBits", 600, 0x2, kScreenColor2Bit, kScreenMono2Bit},
                      ChoiceCase{"At600TwoBitsWinsOverDoubled", 600, 0x3, kScreenColor2Bit, kScreenMono2Bit},
                      ChoiceCase{"At600OtherBitsIgnored", 600, 0x10, kScreenColorDefault, kScreenMonoDefault},
                      ChoiceCase{"At300DoubledFlag", 300, 0x1, kScreenColorDefault, kScreenMonoDefault},
                      ChoiceCase{"At300TwoBitFlag", 300, 0x2, kScreenColorDefault, kScreenMonoDefault},
                      ChoiceCase{"At300AllFlags", 300, 0x13, kScreenColorDefault, kScreenMonoDefault},
                      ChoiceCase{"At1200DoubledFlag", 1200, 0x1, kScreenColorDefault, kScreenMonoDefault},
                      ChoiceCase{"At1200TwoBitFlag", 1200, 0x2, kScreenColorDefault, kScreenMonoDefault},
                      ChoiceCase{"At1200AllFlags", 1200, 0xFFFF, kScreenColorDefault, kScreenMonoDefault}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(ScreenChoice, NoRecordNoTable) {
  EXPECT_EQ(SelectColorScreens(nullptr), nullptr);
  EXPECT_EQ(SelectMonoScreens(nullptr), nullptr);
}

// ------------------------------------------------------- the built-in tables

struct TableCase {
  const char* name;
  BuiltinScreenId id;
  // Planes come in the order cyan, magenta, yellow, black, the same order as the quarters of a
  // density curve. The monochrome tables fill only the last.
  DWORD size[4][2];  // w x h per plane, 0 x 0 empty
  // The first four numbers are compared with repeat and the last four with extra, one per plane.
  // The doubled-line black cell, 16 wide and 20 high, has 5 and 4, and both products come to 80.
  DWORD repeat[8];
  // Zero marks a one-bit table, whose cell bytes are thresholds. Otherwise the cell bytes are
  // indexes below this count, and the level table has 256 rows of this many bytes.
  DWORD levelCount;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class BuiltinTableTest : public ::testing::TestWithParam<TableCase> {};

// Goes through a plane in stages: sizes and phases, then the range of the cell bytes, then the
// level table. The ASSERT lines on pointers guard the reads after them. An empty plane stops at
// its null thresholds and a one-bit plane at its null level table.
TEST_P(BuiltinTableTest, HasTheCellsRepeatsAndValueRanges) {
  const TableCase& c = GetParam();
  const BuiltinScreenTable& t = Table(c.id);
  // The repeat number is how many cells side by side end on a byte boundary. A byte holds 8 pixels
  // at one bit and 4 at two bits: a 52-wide cell alone is 6.5 bytes at one bit, so it repeats
  // twice for 13, while a 40-wide cell fills 5 bytes by itself.
  const ScreenRepeatTable& r = g_ScreenRepeatTables[c.id];
  EXPECT_EQ(t.kind, kScreenKindThreshold);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(k < 4 ? r.repeat[k] : r.extra[k - 4], c.repeat[k]) << "number " << k;
  for (int p = 0; p < kScreenPlaneCount; ++p) {
    SCOPED_TRACE("plane " + std::to_string(p));
    const BuiltinPlaneScreen& s = t.planes[p];
    EXPECT_EQ(s.cellWidth, c.size[p][0]);
    EXPECT_EQ(s.cellHeight, c.size[p][1]);
    EXPECT_EQ(s.phaseX, 0u);
    EXPECT_EQ(s.phaseY, 0u);
    if (s.cellWidth == 0) {
      EXPECT_EQ(s.thresholds, nullptr);
      continue;
    }
    EXPECT_EQ(s.matrixWidth, s.cellWidth);
    ASSERT_NE(s.thresholds, nullptr);
    // A tile row of `repeat` cells is a whole number of bytes.
    EXPECT_EQ(s.cellWidth * r.repeat[p] % (c.levelCount ? 4 : 8), 0u);
    EXPECT_EQ(s.levelCount, c.levelCount);
    EXPECT_EQ(s.levelStep, c.levelCount ? 8u : 0u);
    const DWORD n = s.cellWidth * s.cellHeight;
    for (DWORD i = 0; i < n; ++i) {
      if (c.levelCount) {
        // An index at or above levelCount would read from the next row of the level table, and
        // past its end in the last row.
        ASSERT_LT(s.thresholds[i], c.levelCount) << "at " << i;
      } else {
        // Zero is kept out because the monochrome rule leaves it at 0, where it would fall
        // together with a threshold of 1 instead of dropping by one like the rest.
        ASSERT_GE(s.thresholds[i], 1) << "at " << i;
      }
    }
    if (!c.levelCount) {
      EXPECT_EQ(s.levelTable, nullptr);
      continue;
    }
    ASSERT_NE(s.levelTable, nullptr);
    // Every index passes through both intermediate levels on its way up:
    // a flat tint prints with the two levels next to its own.
    std::vector<int> rowsAt(c.levelCount * 4, 0);
    // Row `level` starts at level * levelCount, and the inner loop follows each index up the rows.
    // rowsAt keeps four counters per index, one for each ink value 0 to 3.
    for (DWORD level = 0; level < 256; ++level) {
      for (DWORD i = 0; i < c.levelCount; ++i) {
        const BYTE v = s.levelTable[level * c.levelCount + i];
        ASSERT_LE(v, 3) << "row " << level << " index " << i;
        ++rowsAt[i * 4 + v];
        if (level == 0) {
          ASSERT_EQ(v, 0) << "index " << i;
        }
        // Between neighbouring rows an index may stay or rise by one, but not fall or skip a
        // value, so a higher level cannot print less ink. Row 0 has no row before it to compare
        // with.
        if (level > 0) {
          ASSERT_GE(v, s.levelTable[(level - 1) * c.levelCount + i]) << "row " << level;
          ASSERT_LE(v, s.levelTable[(level - 1) * c.levelCount + i] + 1) << "row " << level;
        }
        if (level == 255) {
          ASSERT_EQ(v, 3) << "index " << i;
        }
      }
    }
    // Of the 256 rows of an index at least 80 must hold ink 1 and at least 80 ink 2, which leaves
    // at most 96 for 0 and 3 together.
    for (DWORD i = 0; i < c.levelCount; ++i) {
      EXPECT_GE(rowsAt[i * 4 + 1], 80) << "index " << i;
      EXPECT_GE(rowsAt[i * 4 + 2], 80) << "index " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, BuiltinTableTest,
    ::testing::Values(
        TableCase{"ColorDefault", kScreenColorDefault, {{52, 52}, {52, 52}, {16, 16}, {40, 40}},
                  {2, 2, 1, 1, 2, 2, 1, 1}, 0},
        TableCase{"Color600Doubled", kScreenColor600Doubled, {{116, 116}, {116, 116}, {16, 16}, {16, 20}},
                  {2, 2, 1, 5, 2, 2, 1, 4}, 0},
        TableCase{"Color2Bit", kScreenColor2Bit, {{52, 52}, {52, 52}, {16, 16}, {20, 20}},
                  {2, 2, 1, 2, 2, 2, 1, 2}, 128},
        TableCase{"MonoDefault", kScreenMonoDefault, {{0, 0}, {0, 0}, {0, 0}, {16, 16}},
                  {1, 1, 1, 1, 1, 1, 1, 1}, 0},
        TableCase{"Mono600Doubled", kScreenMono600Doubled, {{0, 0}, {0, 0}, {0, 0}, {32, 32}},
                  {1, 1, 1, 1, 1, 1, 1, 1}, 0},
        TableCase{"Mono2Bit", kScreenMono2Bit, {{0, 0}, {0, 0}, {0, 0}, {12, 12}}, {1, 1, 1, 2, 1, 1, 1, 2}, 64}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// Pins the start of two cyan cells. The range check would accept the same bytes in another
// arrangement, so a reordered cell needs a comparison with literal values to be noticed.
TEST(BuiltinTables, BeginWithTheDocumentedValues) {
  const BYTE cyan[] = {59, 177, 128, 10, 88, 154, 37, 115};
  const BYTE cyan2Bit[] = {72, 16, 48, 84};
  EXPECT_EQ(std::vector<BYTE>(Table(kScreenColorDefault).planes[kScreenPlaneCyan].thresholds,
                              Table(kScreenColorDefault).planes[kScreenPlaneCyan].thresholds + 8),
            std::vector<BYTE>(cyan, cyan + 8));
  EXPECT_EQ(std::vector<BYTE>(Table(kScreenColor2Bit).planes[kScreenPlaneCyan].thresholds,
                              Table(kScreenColor2Bit).planes[kScreenPlaneCyan].thresholds + 4),
            std::vector<BYTE>(cyan2Bit, cyan2Bit + 4));
}

// --------------------------------------------------- turning a hand-made cell

// A 3 x 2 cell with distinct values:  1 2 3 / 4 5 6.
BYTE g_handCell[6] = {1, 2, 3, 4, 5, 6};

// The magenta plane points at a static array, so this set serves as a source only and must not
// reach FreeScreenSet or an OwnedSet. The phases of 1 and the spare value 77 are nonzero to show
// that a build carries them over.
HalftoneScreenSet HandSet() {
  HalftoneScreenSet s{};
  s.kind = kScreenKindThreshold;
  s.planes[kScreenPlaneMagenta] = {3, 2, 1, 1, 3, 77, g_handCell, nullptr, 0, 0};
  return s;
}

// Codes 1 and 3 swap the sides of the cell, so width and height are those after the turn: 3 x 2
// becomes 2 x 3. The image size shifts where the turned cell starts, by its remainder over the
// cell size.
struct TurnCase {
  const char* name;
  DWORD turn;
  DWORD imageWidth, imageHeight;
  DWORD width, height;  // of the result
  BYTE expected[6];     // row-major
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class ScreenTurnTest : public ::testing::TestWithParam<TurnCase> {};

// In a half turn the last source column and row come first when the image is a whole number of
// cells. A remainder moves that start: width 4 over 3 leaves 1, so a row begins at column 1 and
// reads 2 1 3, and height 3 over 2 leaves 1, so source row 0 comes first.
TEST_P(ScreenTurnTest, TurnsTheCellForTheImage) {
  const TurnCase& c = GetParam();
  const HalftoneScreenSet source = HandSet();
  OwnedSet set;
  BuildScreenSet(&set.set, &source, nullptr, c.turn, c.imageWidth, c.imageHeight);
  const PlaneScreen& t = set[kScreenPlaneMagenta];
  EXPECT_EQ(set.set.kind, kScreenKindThreshold);
  EXPECT_EQ(t.cellWidth, c.width);
  EXPECT_EQ(t.cellHeight, c.height);
  // matrixWidth follows the new width, while the phases are copied as they are, even when the
  // sides are swapped.
  EXPECT_EQ(t.matrixWidth, c.width);
  EXPECT_EQ(t.phaseX, 1u);
  EXPECT_EQ(t.phaseY, 1u);
  EXPECT_EQ(t.spare, 77u);
  EXPECT_EQ(MatrixOf(t), std::vector<BYTE>(c.expected, c.expected + 6));
  EXPECT_EQ(set[kScreenPlaneCyan].thresholds, nullptr);
  EXPECT_EQ(set[kScreenPlaneCyan].cellWidth, 0u);
}

// FedRotated at image width 4 starts at column 4 mod 3 = 1, so its rows read columns 1, 0, 2
// downwards: 2 5, 1 4, 3 6. FedRotated180 at that width reads the same columns upwards: 5 2, 4 1,
// 6 3. On a multiple of the cell width the two start at opposite ends, column 0 for code 1 and
// column 2 for code 3.
INSTANTIATE_TEST_SUITE_P(
    Turns, ScreenTurnTest,
    ::testing::Values(
        TurnCase{"UprightCopies", 0, 4, 3, 3, 2, {1, 2, 3, 4, 5, 6}},
        TurnCase{"UnknownCodeCopies", 7, 4, 3, 3, 2, {1, 2, 3, 4, 5, 6}},
        // Row i is column (B mod 3 - i) mod 3 read top to bottom.
        TurnCase{"FedRotated", 1, 4, 3, 2, 3, {2, 5, 1, 4, 3, 6}},
        TurnCase{"FedRotatedImageOnACellEdge", 1, 6, 3, 2, 3, {1, 4, 3, 6, 2, 5}},
        TurnCase{"Turn180OnCellMultiplesIsAPlainTurn", 2, 6, 4, 3, 2, {6, 5, 4, 3, 2, 1}},
        TurnCase{"Turn180ShiftedByTheImageSize", 2, 4, 3, 3, 2, {2, 1, 3, 5, 4, 6}},
        TurnCase{"Turn180ShiftedInColumnsOnly", 2, 4, 2, 3, 2, {5, 4, 6, 2, 1, 3}},
        TurnCase{"FedRotated180", 3, 4, 2, 2, 3, {5, 2, 4, 1, 6, 3}},
        TurnCase{"FedRotated180OnCellMultiples", 3, 3, 2, 2, 3, {6, 3, 5, 2, 4, 1}}),
    [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

// Repeats the turn on a built-in cell with unequal sides, where a missed swap shows at once.
// Widths 5 and 4805 both leave 5 over 16, and widths 0 and 16 both leave 0.
TEST(ScreenTurn, FedRotatedBlackCellOfTheDoubledLineTable) {
  const BuiltinScreenTable& table = Table(kScreenColor600Doubled);
  const BuiltinPlaneScreen& black = table.planes[kScreenPlaneBlack];
  ASSERT_EQ(black.cellWidth, 16u);
  ASSERT_EQ(black.cellHeight, 20u);
  for (DWORD imageWidth : {0u, 5u, 16u, 4805u}) {
    SCOPED_TRACE("image width " + std::to_string(imageWidth));
    OwnedSet set;
    BuildScreenSet(&set.set, &table, nullptr, kScreenTurnFedRotated, imageWidth, 7000);
    const PlaneScreen& t = set[kScreenPlaneBlack];
    ASSERT_EQ(t.cellWidth, 20u);
    ASSERT_EQ(t.cellHeight, 16u);
    ASSERT_NE(t.thresholds, nullptr);
    for (DWORD i = 0; i < 16; ++i) {
      // With remainder 5, row 0 reads column 5, row 5 reads column 0 and row 6 wraps to column 15.
      // Adding 16 before taking away i, which is at most 15, keeps the unsigned difference from
      // going below zero.
      const DWORD column = (imageWidth % 16 + 16 - i) % 16;
      for (DWORD j = 0; j < 20; ++j) {
        ASSERT_EQ(t.thresholds[i * 20 + j], black.thresholds[j * 16 + column]) << "row " << i << " byte " << j;
      }
    }
    // Every plane is turned: the 116 x 116 and 16 x 16 cells keep their size.
    EXPECT_EQ(set[kScreenPlaneCyan].cellWidth, 116u);
    EXPECT_EQ(set[kScreenPlaneYellow].cellHeight, 16u);
  }
}

// The image is 520 x 6240, both multiples of the 40 x 40 black cell, so there is no shift and the
// byte at (0, 0) comes from (39, 39).
TEST(ScreenTurn, Turn180OnCellMultiplesOfABuiltinCell) {
  const BuiltinScreenTable& table = Table(kScreenColorDefault);
  OwnedSet set;
  BuildScreenSet(&set.set, &table, nullptr, kScreenTurn180, 40 * 13, 40 * 52 * 3);
  const BuiltinPlaneScreen& s = table.planes[kScreenPlaneBlack];
  const PlaneScreen& t = set[kScreenPlaneBlack];
  ASSERT_NE(t.thresholds, nullptr);
  for (DWORD i = 0; i < 40; ++i) {
    for (DWORD j = 0; j < 40; ++j) ASSERT_EQ(t.thresholds[i * 40 + j], s.thresholds[(39 - i) * 40 + (39 - j)]);
  }
}

// ------------------------------------------------------ remapping thresholds

// A cell holding the thresholds 0 to 255 once each, 16 x 16.
BYTE g_allValues[256];

// A byte's position equals its threshold, so after a build m[t] tells what threshold t became. The
// four planes share one static buffer, so the set is a source only and must not be freed.
HalftoneScreenSet AllValuesSet() {
  for (int i = 0; i < 256; ++i) g_allValues[i] = static_cast<BYTE>(i);
  HalftoneScreenSet s{};
  s.kind = kScreenKindThreshold;
  for (PlaneScreen& p : s.planes) p = {16, 16, 0, 0, 16, 0, g_allValues, nullptr, 0, 0};
  return s;
}

// The remap replaces threshold t by k - 1, where k is the first curve entry that is at least t. A
// pixel inks when the level is above its threshold, so it then inks from level k on, the first
// level whose curve value reaches t. With the identity curve k is t; threshold 0 finds k = 0,
// which is taken as 1, and so stays 0.
TEST(ScreenCurve, IdentityCurveLowersEachThresholdByOne) {
  BYTE curve[kDensityCurveBytes];
  // The modulo restarts the ramp in each 256-byte quarter, so every plane gets the identity.
  for (DWORD i = 0; i < kDensityCurveBytes; ++i) curve[i] = static_cast<BYTE>(i % 256);
  const HalftoneScreenSet source = AllValuesSet();
  OwnedSet set;
  BuildScreenSet(&set.set, &source, curve, 0, 0, 0);
  for (int p = 0; p < kScreenPlaneCount; ++p) {
    const std::vector<BYTE> m = MatrixOf(set[p]);
    ASSERT_EQ(m.size(), 256u);
    EXPECT_EQ(m[0], 0) << "plane " << p;
    for (int t = 1; t < 256; ++t) ASSERT_EQ(m[t], t - 1) << "plane " << p << " threshold " << t;
  }
}

// SCREEN_CURVE_MONO is passed in place of a curve and gives the same result as the identity curve,
// without the caller having to fill one in.
TEST(ScreenCurve, MonochromeRuleLowersByOneAndKeepsZero) {
  const HalftoneScreenSet source = AllValuesSet();
  OwnedSet set;
  BuildScreenSet(&set.set, &source, SCREEN_CURVE_MONO, 0, 0, 0);
  const std::vector<BYTE> m = MatrixOf(set[kScreenPlaneBlack]);
  ASSERT_EQ(m.size(), 256u);
  EXPECT_EQ(m[0], 0);
  EXPECT_EQ(m[1], 0);
  EXPECT_EQ(m[2], 1);
  EXPECT_EQ(m[255], 254);
  // On the built-in monochrome table: every threshold t becomes t - 1.
  OwnedSet mono;
  BuildScreenSet(&mono.set, &Table(kScreenMonoDefault), SCREEN_CURVE_MONO, 0, 0, 0);
  const BYTE* s = Table(kScreenMonoDefault).planes[kScreenPlaneBlack].thresholds;
  // An exact t - 1 for every byte depends on the built-in cell holding no 0, which
  // BuiltinTableTest checks.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(mono[kScreenPlaneBlack].thresholds[i], s[i] - 1) << "at " << i;
}

// The four curves cover the ends of the remap. A result of 255 never inks, because no level is
// above 255, so yellow thresholds of 1 and more stay white. The flat black curve reaches
// thresholds up to 200 at entry 0, so they all become 0 and ink together from level 1.
TEST(ScreenCurve, EachPlaneTakesItsOwnQuarterOfTheCurve) {
  BYTE curve[kDensityCurveBytes];
  for (int k = 0; k < 256; ++k) {
    curve[k] = static_cast<BYTE>(k);                        // cyan: identity
    curve[256 + k] = static_cast<BYTE>(k < 128 ? 2 * k : 255);  // magenta: twice as steep
    curve[512 + k] = 0;                                     // yellow: never reaches a threshold
    curve[768 + k] = 200;                                   // black: reaches every threshold up to 200 at once
  }
  const HalftoneScreenSet source = AllValuesSet();
  OwnedSet set;
  BuildScreenSet(&set.set, &source, curve, 0, 0, 0);
  const std::vector<BYTE> c = MatrixOf(set[kScreenPlaneCyan]), m = MatrixOf(set[kScreenPlaneMagenta]),
                          y = MatrixOf(set[kScreenPlaneYellow]), k = MatrixOf(set[kScreenPlaneBlack]);
  ASSERT_EQ(k.size(), 256u);
  EXPECT_EQ(c[100], 99);
  EXPECT_EQ(m[100], 49);   // first k with 2k >= 100 is 50
  EXPECT_EQ(m[101], 50);   // 51 - 1
  EXPECT_EQ(m[255], 127);  // D[128] = 255
  EXPECT_EQ(y[0], 0);      // D[0] >= 0: k = 0, taken as 1
  EXPECT_EQ(y[1], 255);    // no entry reaches it
  EXPECT_EQ(y[255], 255);
  EXPECT_EQ(k[1], 0);      // k = 0, taken as 1
  EXPECT_EQ(k[200], 0);
  EXPECT_EQ(k[201], 255);
}

// A null curve differs from the identity curve: it copies the thresholds as they are, where the
// identity lowers them by one.
TEST(ScreenCurve, NoCurveKeepsTheThresholds) {
  OwnedSet set;
  BuildScreenSet(&set.set, &Table(kScreenColorDefault), nullptr, 0, 0, 0);
  for (int p = 0; p < kScreenPlaneCount; ++p) {
    const BuiltinPlaneScreen& s = Table(kScreenColorDefault).planes[p];
    EXPECT_EQ(MatrixOf(set[p]), std::vector<BYTE>(s.thresholds, s.thresholds + s.cellWidth * s.cellHeight));
  }
  EXPECT_TRUE(ScreenSetHasAllPlanes(&set.set));
}

// Only the kind differs from the monochrome test above, so the unchanged bytes show that the kind
// decides whether a cell is remapped.
TEST(ScreenCurve, OtherKindsAreNotRemapped) {
  HalftoneScreenSet source = AllValuesSet();
  source.kind = 2;
  OwnedSet set;
  BuildScreenSet(&set.set, &source, SCREEN_CURVE_MONO, 0, 0, 0);
  EXPECT_EQ(set.set.kind, 2);
  EXPECT_EQ(MatrixOf(set[kScreenPlaneBlack]), std::vector<BYTE>(g_allValues, g_allValues + 256));
}

// ---------------------------------------------------------- two-bit screens

TEST(TwoBitScreens, CopyTheLevelTablesAndRecordTheLevelCount) {
  auto pdev = NewPdev(600, 0x2);
  const BuiltinScreenTable& table = Table(kScreenColor2Bit);
  // Neither a null curve nor the monochrome rule may change a two-bit cell or its level table,
  // whereas at one bit the monochrome rule lowers the thresholds.
  for (const BYTE* curve : {static_cast<const BYTE*>(nullptr), SCREEN_CURVE_MONO}) {
    // Cleared in each pass, so that the 3 read below must come from this build.
    pdev->TwoBitLevelCount = 0;
    OwnedSet set;
    BuildScreenSet2Bit(pdev.get(), &table, &set.set, curve, 0, 0, 0);
    EXPECT_EQ(pdev->TwoBitLevelCount, 3u);
    for (int p = 0; p < kScreenPlaneCount; ++p) {
      const BuiltinPlaneScreen& s = table.planes[p];
      const PlaneScreen& t = set[p];
      EXPECT_EQ(t.levelCount, 128u);
      EXPECT_EQ(t.levelStep, 8u);
      EXPECT_EQ(MatrixOf(t), std::vector<BYTE>(s.thresholds, s.thresholds + s.cellWidth * s.cellHeight));
      ASSERT_NE(t.levelTable, nullptr);
      // The set needs a level table block of its own, because FreeScreenSet releases it while the
      // built-in table stays in use by later builds.
      ASSERT_NE(t.levelTable, s.levelTable);
      EXPECT_EQ(std::vector<BYTE>(t.levelTable, t.levelTable + 128 * 256),
                std::vector<BYTE>(s.levelTable, s.levelTable + 128 * 256));
    }
  }
}

TEST(TwoBitScreens, CurvePicksTheSourceRowAndLeavesTheIndexes) {
  // At two bits the curve acts on the rows of the level table: row n of the result is source row
  // curve[n]. Cyan is halved, so row 200 is source row 100, and black is flat, so each row is
  // source row 128. The cell bytes must stay as they are, since they are indexes into a row and a
  // changed one would pick up another index's ink.
  auto pdev = NewPdev(600, 0x2);
  BYTE curve[kDensityCurveBytes];
  for (int k = 0; k < 256; ++k) {
    curve[k] = static_cast<BYTE>(k / 2);
    curve[256 + k] = static_cast<BYTE>(255 - k);
    curve[512 + k] = static_cast<BYTE>(k);
    curve[768 + k] = 128;
  }
  const BuiltinScreenTable& table = Table(kScreenColor2Bit);
  OwnedSet set;
  BuildScreenSet2Bit(pdev.get(), &table, &set.set, curve, kScreenTurnFedRotated, 100, 100);
  for (int p = 0; p < kScreenPlaneCount; ++p) {
    SCOPED_TRACE("plane " + std::to_string(p));
    const BuiltinPlaneScreen& s = table.planes[p];
    const PlaneScreen& t = set[p];
    ASSERT_NE(t.levelTable, nullptr);
    for (int row = 0; row < 256; ++row) {
      const BYTE* want = s.levelTable + curve[256 * p + row] * 128;
      ASSERT_EQ(std::vector<BYTE>(t.levelTable + row * 128, t.levelTable + row * 128 + 128),
                std::vector<BYTE>(want, want + 128))
          << "row " << row;
    }
    // Turned like a one-bit cell, indexes unchanged: column (100 mod w - 0) of the source.
    EXPECT_EQ(t.cellWidth, s.cellHeight);
    // This compares the first row of the turned cell with one source column. An image width of 100
    // gives column 48 for the 52-wide cells, 4 for the 16-wide and 0 for the 20-wide.
    for (DWORD j = 0; j < s.cellHeight; ++j) {
      ASSERT_EQ(t.thresholds[j], s.thresholds[j * s.cellWidth + 100 % s.cellWidth]) << "byte " << j;
    }
  }
}

// With levelCount 2 and no source table the build still makes 2 x 256 bytes, all 0, so a later
// lookup finds a table that prints nothing. A null record is accepted as well; there is then
// nowhere to store the level count.
TEST(TwoBitScreens, ASourceWithoutLevelTableGivesAnAllWhiteTable) {
  HalftoneScreenSet source = HandSet();
  source.planes[kScreenPlaneMagenta].levelCount = 2;
  OwnedSet set;
  BuildScreenSet2Bit(nullptr, &source, &set.set, nullptr, 0, 0, 0);
  const PlaneScreen& t = set[kScreenPlaneMagenta];
  ASSERT_NE(t.levelTable, nullptr);
  for (int i = 0; i < 2 * 256; ++i) ASSERT_EQ(t.levelTable[i], 0) << "at " << i;
}

// ----------------------------------------------------------------- phases

struct PhaseCase {
  const char* name;
  LONG x, y;
  // The expected phase is the origin modulo the cell side, folded to be non-negative: -5 gives 11
  // over 16 and 15 over 20, where % on signed values alone would leave -5. MostNegative is written
  // as a subtraction because 2147483648 does not fit a 32-bit int.
  DWORD phaseX16, phaseY16, phaseY20;  // for 16-wide cells, 16 and 20 high
};

void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

class ScreenPhaseTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(ScreenPhaseTest, FoldsTheOriginIntoTheCell) {
  const PhaseCase& c = GetParam();
  // Mono: black 16 x 16 only.
  OwnedSet mono;
  BuildScreenSet(&mono.set, &Table(kScreenMonoDefault), SCREEN_CURVE_MONO, 0, 0, 0);
  SetScreenPhase(&mono.set, c.x, c.y);
  EXPECT_EQ(mono[kScreenPlaneBlack].phaseX, c.phaseX16);
  EXPECT_EQ(mono[kScreenPlaneBlack].phaseY, c.phaseY16);
  // Empty planes have sides of 0, so they must be skipped when the origin is folded: a division by
  // zero is undefined.
  for (int p = 0; p < kScreenPlaneBlack; ++p) {
    EXPECT_EQ(mono[p].phaseX, 0u) << "plane " << p;
    EXPECT_EQ(mono[p].phaseY, 0u) << "plane " << p;
    EXPECT_EQ(mono[p].cellWidth, 0u) << "plane " << p;
  }
  // Every plane takes its phase from the same origin: yellow 16 x 16 and
  // black 16 x 20 of the doubled-line table, cyan 116 x 116.
  OwnedSet color;
  BuildScreenSet(&color.set, &Table(kScreenColor600Doubled), nullptr, 0, 0, 0);
  SetScreenPhase(&color.set, c.x, c.y);
  EXPECT_EQ(color[kScreenPlaneYellow].phaseX, c.phaseX16);
  EXPECT_EQ(color[kScreenPlaneYellow].phaseY, c.phaseY16);
  EXPECT_EQ(color[kScreenPlaneBlack].phaseX, c.phaseX16);
  EXPECT_EQ(color[kScreenPlaneBlack].phaseY, c.phaseY20);
  EXPECT_LT(color[kScreenPlaneCyan].phaseX, 116u);
  // The difference is taken in 64 bits so that neither the unsigned phase nor the most negative
  // origin can overflow it. For an origin of -5 the phase is 111, and 111 + 5 is 116.
  EXPECT_EQ((static_cast<LONGLONG>(color[kScreenPlaneCyan].phaseX) - c.x) % 116, 0);
}

INSTANTIATE_TEST_SUITE_P(Origins, ScreenPhaseTest,
                         ::testing::Values(PhaseCase{"Zero", 0, 0, 0, 0, 0},
                                           PhaseCase{"MinusFive", -5, -5, 11, 11, 15},
                                           PhaseCase{"MinusSixteen", -16, -16, 0, 0, 4},
                                           PhaseCase{"MinusTwenty", -20, -20, 12, 12, 0},
                                           PhaseCase{"TwentyOne", 21, 21, 5, 5, 1},
                                           PhaseCase{"MinusSeventeen", -17, 40, 15, 8, 0},
                                           PhaseCase{"MostNegative", -2147483647 - 1, 2147483647, 0, 15, 7}),
                         [](const ::testing::TestParamInfo<PhaseCase>& info) { return std::string(info.param.name); });

// The advance adds to the phase already folded, and each plane then folds by its own height: 18 +
// 256 = 274 gives 14 for black, 2 for yellow and 42 for cyan. The horizontal phase must not move.
TEST(ScreenPhase, AdvancesRowsModuloEachCellHeight) {
  OwnedSet set;
  BuildScreenSet(&set.set, &Table(kScreenColor600Doubled), nullptr, 0, 0, 0);
  SetScreenPhase(&set.set, 3, 18);
  AdvanceScreenPhaseY(&set.set, 256);
  EXPECT_EQ(set[kScreenPlaneBlack].phaseY, (18u + 256u) % 20u);
  EXPECT_EQ(set[kScreenPlaneYellow].phaseY, (18u + 256u) % 16u);
  EXPECT_EQ(set[kScreenPlaneCyan].phaseY, (18u + 256u) % 116u);
  EXPECT_EQ(set[kScreenPlaneBlack].phaseX, 3u);
  SetScreenPhase(nullptr, 1, 1);
  AdvanceScreenPhaseY(nullptr, 1);
}

// ------------------------------------------------ copies, release, failures

TEST(ScreenSetLife, CopiesAreIndependentAndFreeingRestoresTheEmptySet) {
  // Counts are compared with this starting value and not with 0, so blocks that were live before
  // the test do not matter.
  const LONG live = PlatformLiveBlockCount();
  {
    OwnedSet original;
    BuildScreenSet(&original.set, &Table(kScreenColorDefault), nullptr, kScreenTurnFedRotated, 123, 456);
    SetScreenPhase(&original.set, 7, 9);
    OwnedSet copy;
    BuildScreenSet(&copy.set, &original.set, nullptr, 0, 0, 0);
    // A one-bit plane owns one block, so each four-plane set has four.
    EXPECT_EQ(PlatformLiveBlockCount(), live + 8);
    for (int p = 0; p < kScreenPlaneCount; ++p) {
      EXPECT_NE(copy[p].thresholds, original[p].thresholds);
      EXPECT_EQ(MatrixOf(copy[p]), MatrixOf(original[p]));
      // The phases travel with the cells, so a copy tiles from the same origin as its source.
      EXPECT_EQ(copy[p].phaseX, original[p].phaseX);
      EXPECT_EQ(copy[p].phaseY, original[p].phaseY);
    }
    // Building over a built set releases what it had.
    BuildScreenSet(&copy.set, &Table(kScreenMonoDefault), SCREEN_CURVE_MONO, 0, 0, 0);
    // The copy gave up its four blocks and took one for the monochrome black cell, which leaves 4
    // + 1.
    EXPECT_EQ(PlatformLiveBlockCount(), live + 5);
    FreeScreenSet(&original.set);
    EXPECT_EQ(PlatformLiveBlockCount(), live + 1);
    for (const PlaneScreen& p : original.set.planes) {
      EXPECT_EQ(p.thresholds, nullptr);
      EXPECT_EQ(p.levelTable, nullptr);
      EXPECT_EQ(p.cellWidth, 0u);
    }
    EXPECT_FALSE(ScreenSetIsBuilt(&original.set));
    FreeScreenSet(&original.set);  // twice is harmless
    FreeScreenSet(nullptr);
  }
  // Both OwnedSet destructors have run by now, one of them on a set that was already released, so
  // the inner scope is needed for this count.
  EXPECT_EQ(PlatformLiveBlockCount(), live);
}

// A monochrome set separates the two questions: with black alone it counts as built, but not as
// having all planes.
TEST(ScreenSetLife, BuiltStates) {
  OwnedSet empty;
  EXPECT_FALSE(ScreenSetHasAllPlanes(&empty.set));
  EXPECT_FALSE(ScreenSetIsBuilt(&empty.set));
  OwnedSet mono;
  BuildScreenSet(&mono.set, &Table(kScreenMonoDefault), SCREEN_CURVE_MONO, 0, 0, 0);
  EXPECT_FALSE(ScreenSetHasAllPlanes(&mono.set));
  EXPECT_TRUE(ScreenSetIsBuilt(&mono.set));
  OwnedSet color;
  BuildScreenSet(&color.set, &Table(kScreenColorDefault), nullptr, 0, 0, 0);
  EXPECT_TRUE(ScreenSetHasAllPlanes(&color.set));
  EXPECT_TRUE(ScreenSetIsBuilt(&color.set));
  EXPECT_FALSE(ScreenSetHasAllPlanes(nullptr));
  EXPECT_FALSE(ScreenSetIsBuilt(nullptr));
  // Nothing to build from or into: no change, no crash.
  BuildScreenSet(&color.set, static_cast<const HalftoneScreenSet*>(nullptr), nullptr, 0, 0, 0);
  BuildScreenSet(nullptr, &Table(kScreenColorDefault), nullptr, 0, 0, 0);
  BuildScreenSet2Bit(nullptr, &Table(kScreenColor2Bit), nullptr, nullptr, 0, 0, 0);
  // A set given as its own source must keep its cells. Releasing the target before copying would
  // destroy what is to be copied.
  BuildScreenSet(&color.set, &color.set, nullptr, 0, 0, 0);
  EXPECT_TRUE(ScreenSetHasAllPlanes(&color.set));
}

struct FailureCase {
  const char* name;
  BuiltinScreenId table;
  bool twoBit;
  // A plane takes one block for its cell and, at two bits, a second for its level table, so four
  // planes need 4 or 8.
  int blocks;  // allocations a whole build makes
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ScreenAllocationTest : public ::testing::TestWithParam<FailureCase> {};

// Fails each allocation of a build in turn. At two bits a plane needs both blocks, so losing
// either leaves it wholly empty while the other planes are still built. Finding one empty plane in
// each pass also shows that `blocks` is not too high, since a failure that was never reached would
// leave none empty.
TEST_P(ScreenAllocationTest, AFailedBlockLeavesOnlyItsPlaneEmpty) {
  const FailureCase& c = GetParam();
  const BuiltinScreenTable& table = Table(c.table);
  const LONG live = PlatformLiveBlockCount();
  for (int fail = 1; fail <= c.blocks; ++fail) {
    SCOPED_TRACE("allocation " + std::to_string(fail));
    OwnedSet set;
    // The failure is armed only around the build and switched off with 0 before the checks, so
    // that it falls on the builder's own allocations.
    PlatformFailAllocation(fail);
    if (c.twoBit) {
      BuildScreenSet2Bit(nullptr, &table, &set.set, nullptr, 0, 0, 0);
    } else {
      BuildScreenSet(&set.set, &table, nullptr, 0, 0, 0);
    }
    PlatformFailAllocation(0);
    int empty = 0;
    for (int p = 0; p < kScreenPlaneCount; ++p) {
      const PlaneScreen& t = set[p];
      // A plane that is empty in the source table takes no block and must not be counted as a
      // failed one.
      if (table.planes[p].cellWidth == 0) continue;
      if (!t.thresholds) {
        ++empty;
        EXPECT_EQ(t.cellWidth, 0u);
        EXPECT_EQ(t.cellHeight, 0u);
        EXPECT_EQ(t.levelTable, nullptr);
      } else {
        EXPECT_EQ(t.cellWidth, table.planes[p].cellWidth);
        EXPECT_EQ(t.levelTable != nullptr, c.twoBit);
      }
    }
    EXPECT_EQ(empty, 1);
  }
  // This covers the failed passes too: a cell block kept after its level table could not be
  // allocated would show up here as one too many.
  EXPECT_EQ(PlatformLiveBlockCount(), live);
}

INSTANTIATE_TEST_SUITE_P(Builds, ScreenAllocationTest,
                         ::testing::Values(FailureCase{"OneBitColor", kScreenColorDefault, false, 4},
                                           FailureCase{"TwoBitColor", kScreenColor2Bit, true, 8},
                                           FailureCase{"OneBitMono", kScreenMono600Doubled, false, 1},
                                           FailureCase{"TwoBitMono", kScreenMono2Bit, true, 2}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------- the RenderPdev's four sets

TEST(RenderPdevScreens, BuildsAllFourSetsFromTheChosenTables) {
  const LONG live = PlatformLiveBlockCount();
  BYTE curve[kDensityCurveBytes];
  for (DWORD i = 0; i < kDensityCurveBytes; ++i) curve[i] = static_cast<BYTE>(i % 256);
  // At 600 these three values lead to the default, the doubled-line and the two-bit tables, so
  // each pair of tables is built once.
  for (WORD flags : {WORD{0}, WORD{0x1}, WORD{0x2}}) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    auto pdev = NewPdev(600, flags);
    pdev->RasterWidth = 4808;
    pdev->PageLinesRounded = 7168;
    BuildScreenSets(pdev.get(), curve, kScreenTurnFedRotated);
    BuildScreenSets(pdev.get(), curve, kScreenTurnFedRotated);  // again: the old blocks are released
    // The expected ids come from the choosers, so this test checks that BuildScreenSets follows
    // them, while ScreenChoiceTest checks the selection itself.
    const BuiltinScreenId colorId = ChooseColorScreenTable(600, flags), monoId = ChooseMonoScreenTable(600, flags);
    EXPECT_EQ(pdev->ColorScreenRepeat, &g_ScreenRepeatTables[colorId]);
    EXPECT_EQ(pdev->MonoScreenRepeat, &g_ScreenRepeatTables[monoId]);
    EXPECT_EQ(pdev->TwoBitLevelCount, flags == 0x2 ? 3u : 0u);
    HalftoneScreenSet* sets = pdev->HalftoneScreenSet;
    EXPECT_TRUE(ScreenSetHasAllPlanes(&sets[kScreenSetColorGraphics]));
    EXPECT_TRUE(ScreenSetHasAllPlanes(&sets[kScreenSetColorImage]));
    EXPECT_TRUE(ScreenSetIsBuilt(&sets[kScreenSetMonoGraphics]));
    EXPECT_TRUE(ScreenSetIsBuilt(&sets[kScreenSetMonoImage]));
    const BuiltinPlaneScreen& black = Table(colorId).planes[kScreenPlaneBlack];
    const PlaneScreen& graphicsBlack = sets[kScreenSetColorGraphics].planes[kScreenPlaneBlack];
    const PlaneScreen& imageBlack = sets[kScreenSetColorImage].planes[kScreenPlaneBlack];
    EXPECT_EQ(graphicsBlack.cellWidth, black.cellWidth);
    // Of the colour tables only the doubled-line one has a black cell with unequal sides, 16 x 20,
    // so that pass tells a turned cell from an upright one: the image cell must be 20 wide.
    EXPECT_EQ(imageBlack.cellWidth, black.cellHeight);  // the image sets are turned
    const BuiltinPlaneScreen& mono = Table(monoId).planes[kScreenPlaneBlack];
    const PlaneScreen& monoGraphics = sets[kScreenSetMonoGraphics].planes[kScreenPlaneBlack];
    EXPECT_EQ(monoGraphics.cellWidth, mono.cellWidth);
    EXPECT_EQ(sets[kScreenSetMonoImage].planes[kScreenPlaneBlack].cellHeight, mono.cellWidth);
    if (flags != 0x2) {
      // Identity curve for colour, the monochrome rule for mono: both t - 1.
      EXPECT_EQ(graphicsBlack.thresholds[0], black.thresholds[0] - 1);
      EXPECT_EQ(monoGraphics.thresholds[0], mono.thresholds[0] - 1);
    } else {
      // At two bits the cell bytes are indexes, so the curve shows in the level table and the byte
      // itself is unchanged.
      EXPECT_EQ(graphicsBlack.thresholds[0], black.thresholds[0]);
      EXPECT_NE(monoGraphics.levelTable, nullptr);
    }
    // The sets are released by hand while the record still exists, so that the block count can be
    // compared at the end of each pass.
    for (HalftoneScreenSet& set : pdev->HalftoneScreenSet) FreeScreenSet(&set);
    EXPECT_EQ(PlatformLiveBlockCount(), live);
  }
  BuildScreenSets(nullptr, curve, 0);
}

// ---------------------------------------------------------------- tone ramps

struct RampCase {
  const char* name;
  BuiltinScreenId table;
};

void PrintTo(const RampCase& c, std::ostream* os) { *os << c.name; }

class ToneRampTest : public ::testing::TestWithParam<RampCase> {};

// Ink of pixel (x, y) at `level`, 0..3 (one bit: 0 or 3).
int Ink(const PlaneScreen& p, DWORD x, DWORD y, int level) {
  // The coordinates wrap into the cell, so a caller may step past its right or lower edge. With a
  // level table the level picks the row and the cell byte the column. Without one a pixel inks
  // only strictly above its threshold, so a threshold of 0 is still white at level 0 and 255 is
  // white at every level.
  const BYTE m = p.thresholds[(y % p.cellHeight) * p.cellWidth + (x % p.cellWidth)];
  if (p.levelTable) return p.levelTable[level * p.levelCount + m];
  return level > m ? 3 : 0;
}

// Renders a ramp of levels 0 to 255 through each plane and checks the ink
// coverage: none at 0, full at 255, rising with every level for one bit
// (never falling for two), close to the level's share, and clustered.
TEST_P(ToneRampTest, CoverageRisesWithTheLevel) {
  const RampCase& c = GetParam();
  const BuiltinScreenTable& table = Table(c.table);
  OwnedSet set;
  // Every table in this list has a black plane, the monochrome ones included, so black can tell
  // the depth of the whole table.
  const bool twoBit = table.planes[kScreenPlaneBlack].levelCount != 0;
  if (twoBit) {
    BuildScreenSet2Bit(nullptr, &table, &set.set, nullptr, 0, 0, 0);
  } else {
    // Thresholds of 1 to 255 become 0 to 254, so nothing inks at level 0 and everything does at
    // 255. A threshold left at 255 would stay white and miss full coverage.
    BuildScreenSet(&set.set, &table, SCREEN_CURVE_MONO, 0, 0, 0);  // as the printed thresholds t - 1
  }
  for (int p = 0; p < kScreenPlaneCount; ++p) {
    const PlaneScreen& s = set[p];
    if (table.planes[p].cellWidth == 0) continue;
    SCOPED_TRACE("plane " + std::to_string(p));
    ASSERT_NE(s.thresholds, nullptr);
    const DWORD w = s.cellWidth, h = s.cellHeight;
    const double full = 3.0 * w * h;
    // Starting below zero lets level 0, which has no ink, pass the strictly rising check.
    long previous = -1;
    for (int level = 0; level < 256; ++level) {
      long ink = 0, edges = 0, inked = 0;
      for (DWORD y = 0; y < h; ++y) {
        for (DWORD x = 0; x < w; ++x) {
          const int v = Ink(s, x, y, level);
          ink += v;
          inked += v != 0;
          // Each pixel is compared with its right and lower neighbours only, so a boundary between
          // two pixels is counted once. Ink wraps, so the seams between tiled cells are counted
          // too.
          edges += (v != 0) != (Ink(s, x + 1, y, level) != 0);
          edges += (v != 0) != (Ink(s, x, y + 1, level) != 0);
        }
      }
      if (level == 0) {
        EXPECT_EQ(ink, 0);
      }
      if (level == 255) {
        EXPECT_EQ(ink, static_cast<long>(full));
      }
      if (twoBit) {
        ASSERT_GE(ink, previous) << "level " << level;
      } else {
        // For a 16 x 16 cell this leaves little room: 255 steps have to turn on 256 pixels, so
        // just one step may add two.
        ASSERT_GT(ink, previous) << "level " << level;
      }
      // One level is about 0.0039 of full ink, so 0.005 allows an error of little more than one
      // level, and 0.02 at two bits allows about five.
      ASSERT_NEAR(ink / full, level / 255.0, twoBit ? 0.02 : 0.005) << "level " << level;
      // Clustered dots: at a quarter to a third of the ramp the inked pixels
      // touch each other, far fewer edges than isolated pixels (4 each).
      if (level >= 64 && level <= 96) {
        // This asks for fewer than 2.5 edges per inked pixel. A 2 x 2 dot has 8 edges for 4 pixels
        // and passes, while a lone pair has 6 for 2 and fails.
        EXPECT_LT(2 * edges, 5 * inked) << "level " << level;
      }
      previous = ink;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, ToneRampTest,
                         ::testing::Values(RampCase{"ColorDefault", kScreenColorDefault},
                                           RampCase{"Color600Doubled", kScreenColor600Doubled},
                                           RampCase{"Color2Bit", kScreenColor2Bit},
                                           RampCase{"MonoDefault", kScreenMonoDefault},
                                           RampCase{"Mono600Doubled", kScreenMono600Doubled},
                                           RampCase{"Mono2Bit", kScreenMono2Bit}),
                         [](const ::testing::TestParamInfo<RampCase>& info) { return std::string(info.param.name); });

// The screen angle of a plane, in degrees modulo 90: the median direction
// from each dot to its nearest neighbour, the dots being the clusters of ink
// (4-connected on the tiled cell) at `level`.
double ScreenAngle(const PlaneScreen& p, int level) {
  // Signed copies of the sides, because the walk below can step to -1 and the distances between
  // dots can be negative.
  const int w = static_cast<int>(p.cellWidth), h = static_cast<int>(p.cellHeight);
  std::vector<int> seen(static_cast<size_t>(w) * h, 0);
  struct Centre {
    double x, y;
  };
  std::vector<Centre> centres;
  for (int start = 0; start < w * h; ++start) {
    if (seen[start] || !Ink(p, start % w, start / w, level)) continue;
    // Walk the cluster, keeping each pixel's position unwrapped from the seed.
    std::vector<std::pair<int, int>> stack{{start % w, start / w}};
    seen[start] = 1;
    double sx = 0, sy = 0;
    int count = 0;
    while (!stack.empty()) {
      auto [x, y] = stack.back();
      stack.pop_back();
      // The sums use unwrapped positions. In a 52-wide cell a dot across the edge at x = 51 and 52
      // averages 51.5, where the wrapped 51 and 0 would put its centre at 25.5, in the middle of
      // the cell.
      sx += x;
      sy += y;
      ++count;
      const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
      for (int k = 0; k < 4; ++k) {
        const int nx = x + dx[k], ny = y + dy[k];
        // Adding the side before the second modulo lifts a negative remainder into the cell: for w
        // = 52, -1 becomes 51.
        const int cell = ((ny % h + h) % h) * w + ((nx % w + w) % w);
        if (seen[cell] || !Ink(p, (nx % w + w) % w, (ny % h + h) % h, level)) continue;
        // Marked when pushed and not when popped, so a pixel reached from two neighbours is
        // stacked once and weighs once in the centre.
        seen[cell] = 1;
        stack.push_back({nx, ny});
      }
    }
    centres.push_back({sx / count, sy / count});
  }
  std::vector<double> angles;
  for (size_t i = 0; i < centres.size(); ++i) {
    double best = 1e9, angle = 0;
    for (size_t j = 0; j < centres.size(); ++j) {
      if (i == j) continue;
      // Centres may lie outside the cell, so fmod first brings the difference between -w and w.
      // One cell added or taken away then gives the nearest copy in the tiling: a distance of 50
      // across a 52-wide cell becomes -2.
      double dx = std::fmod(centres[j].x - centres[i].x, w), dy = std::fmod(centres[j].y - centres[i].y, h);
      if (dx > w / 2.0) dx -= w;
      if (dx < -w / 2.0) dx += w;
      if (dy > h / 2.0) dy -= h;
      if (dy < -h / 2.0) dy += h;
      if (dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        // atan2 returns -180 to 180 degrees, so 360 is added to make the angle positive. The
        // modulo by 90 makes the four neighbours in a square grid agree: -75 and 105 both give 15.
        angle = std::fmod(std::atan2(dy, dx) * 180 / 3.14159265358979 + 360, 90);
      }
    }
    angles.push_back(angle);
  }
  std::sort(angles.begin(), angles.end());
  // The median is not moved by a few dots with an unusual neighbour, as a mean would be. Without
  // dots the result is -1, a value no angle here can take.
  return angles.empty() ? -1 : angles[angles.size() / 2];
}

struct AngleCase {
  const char* name;
  BuiltinScreenId table;
};

void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.name; }

class ScreenAngleTest : public ::testing::TestWithParam<AngleCase> {};

// The four inks print clustered dots at screen angles at least 10 degrees
// apart, so that they make rosettes rather than beat against each other.
TEST_P(ScreenAngleTest, InksHaveDistinctAngles) {
  const BuiltinScreenTable& table = Table(GetParam().table);
  OwnedSet set;
  if (table.planes[kScreenPlaneBlack].levelCount) {
    BuildScreenSet2Bit(nullptr, &table, &set.set, nullptr, 0, 0, 0);
  } else {
    BuildScreenSet(&set.set, &table, SCREEN_CURVE_MONO, 0, 0, 0);
  }
  // The dots of a light tint, about an eighth of the pixels inked: level 30
  // at one bit; at two bits, where every pixel of a tint takes ink early,
  // level 10 (the dots' centres a level ahead of the rest).
  const int level = table.planes[kScreenPlaneBlack].levelCount ? 10 : 30;
  double angle[kScreenPlaneCount];
  for (int p = 0; p < kScreenPlaneCount; ++p) {
    angle[p] = ScreenAngle(set[p], level);
    // Stops at the -1 that stands for no dots, which would otherwise be compared below as if it
    // were an angle.
    ASSERT_GE(angle[p], 0) << "plane " << p << " has no dots";
  }
  for (int a = 0; a < kScreenPlaneCount; ++a) {
    for (int b = a + 1; b < kScreenPlaneCount; ++b) {
      // Angles repeat every 90 degrees, so the gap is the shorter way round: 5 and 85 differ by 80
      // but lie only 10 apart.
      const double d = std::fabs(angle[a] - angle[b]);
      EXPECT_GE(std::min(d, 90 - d), 10.0) << "planes " << a << " (" << angle[a] << ") and " << b << " ("
                                           << angle[b] << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ColorTables, ScreenAngleTest,
                         ::testing::Values(AngleCase{"ColorDefault", kScreenColorDefault},
                                           AngleCase{"Color600Doubled", kScreenColor600Doubled},
                                           AngleCase{"Color2Bit", kScreenColor2Bit}),
                         [](const ::testing::TestParamInfo<AngleCase>& info) { return std::string(info.param.name); });

}  // namespace
