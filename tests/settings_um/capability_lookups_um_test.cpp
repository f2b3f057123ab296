// The rendering plug-in's build of the capability lookups: it has no user
// paper table, so every unknown non-zero paper counts as a user paper.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "settings/capability_lookups.h"
#include "settings/global_tables.h"

namespace {

// Replaces the global paper table with two known rows and builds a model that lists them. The
// table is shared by the whole test program, so its contents are saved first and put back after
// each test.
class CacheOnlyLookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(saved_, g_paperTable, sizeof saved_);
    std::memset(g_paperTable, 0, sizeof g_paperTable);
    g_paperTable[3].code = 9;
    g_paperTable[3].metricWidth = 2100;
    g_paperTable[3].metricLength = 2970;
    g_paperTable[5].code = 256;
    g_paperTable[5].flags = PAPER_FLAG_VARIABLE_SIZE;
    // The size includes the terminator, so the whole format text is copied.
    std::memcpy(g_paperTable[5].name, u"Custom %d x %d", sizeof(u"Custom %d x %d"));
    std::memset(&caps_, 0, sizeof caps_);
    // The entries are row numbers in g_paperTable, not paper codes: list position 0 leads to row
    // 3, code 9, and position 1 to row 5, code 256.
    caps_.activePapers.entries[0] = 3;
    caps_.activePapers.entries[1] = 5;
    caps_.activePapers.count = 2;
    caps_.activePapers.defaultIndex = 0;
    caps_.modelFeatures = MODEL_FEATURE_RESIDENT_FONT;
  }
  void TearDown() override {
    std::memcpy(g_paperTable, saved_, sizeof saved_);
  }
  PaperTableRow saved_[kPaperTableRows];
  ModelCaps caps_;
};

struct PaperCase {
  const char* name;
  INT code;
  // A position in the model's list, -1 for no paper, or -2 for a user paper.
  INT expected;
};
void PrintTo(const PaperCase& c, std::ostream* os) { *os << c.name; }

class CacheOnlyPaperIndexTest : public CacheOnlyLookupsTest, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(CacheOnlyPaperIndexTest, Index) {
  // The rendering plug-in knows no user paper table: a code the model's
  // list lacks is taken as a user paper.
  EXPECT_EQ(FindPaperIndex(&caps_, GetParam().code), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Codes, CacheOnlyPaperIndexTest,
                         ::testing::Values(PaperCase{"Zero", 0, -1}, PaperCase{"Unknown5000", 5000, -2},
                                           PaperCase{"UserPaper300", 300, -2}, PaperCase{"A4", 9, 0},
                                           PaperCase{"Custom", 256, 1}),
                         [](const ::testing::TestParamInfo<PaperCase>& info) { return std::string(info.param.name); });

TEST_F(CacheOnlyLookupsTest, LookupsWithoutARecord) {
  EXPECT_FALSE(IsSpecialPaper(&caps_, 300, TRUE));
  EXPECT_EQ(GetModelCaps(u"VEK CL4100 QC"), nullptr);
  EXPECT_EQ(GetDefaultQuality(&caps_), -3);
  EXPECT_EQ(EstimateBandMemory(&caps_, 2, 600), 19280);
  INT w = 0, l = 0;
  // Index 7 lies beyond the two listed papers, and the call still succeeds with the size of the
  // default entry, row 3.
  ASSERT_TRUE(GetPaperSize(&caps_, 7, &w, &l));
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
  WCHAR buffer[64];
  // The size is given in tenths of a millimetre: 1000 / 254 gives 3.94 and 2000 / 254 gives 7.87
  // inches. The return value is the paper's code.
  EXPECT_EQ(GetPaperName(&caps_, 1, buffer, 64, 1000, 2000, TRUE), 256);
  EXPECT_EQ(std::u16string(buffer), u"Custom 3.94 x 7.87inch");
}

}  // namespace
