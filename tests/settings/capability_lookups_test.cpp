// The capability lookups of the user-interface plug-in on the sample models:
// code and position translations, quality mapping, paper sizes and names,
// the poster direction rule and the country choice of the paper list.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/global_tables.h"
#include "settings/model_database.h"
#include "settings/process_lock.h"
#include "settings/resource_libraries.h"
#include "tests/settings/sample_models_fixture.h"

namespace {

// Runs the capability lookups against four sample models and compares them with known answers.
// GetModelCaps finds a model by name and sets its active paper list from the user's locale; the
// lookups then turn list positions into codes, sizes and names, and back, through rows of the
// global paper, bin and paper-type tables. Those tables and the model records are shared and
// writable, so a test that alters a row saves it first and puts it back. Simple answers stand in
// case tables, while names, odd stored values and the poster direction have tests of their own.
constexpr const char16_t* kCl4100 = u"VEK CL4100 QC";
constexpr const char16_t* kCl6500 = u"VEK CL6500 QC";
constexpr const char16_t* kMl3200 = u"VEK ML3200 QC";
constexpr const char16_t* kCl4100J = u"VEK CL4100J QC";
constexpr LCID kGerman = 0x0407;
constexpr LCID kUnitedStates = 0x0409;


// Metric papers unless a test says otherwise.
class CapabilityLookupsTest : public zdtest::SampleModelsTest {
 protected:
  CapabilityLookupsTest() : SampleModelsTest({kCl4100, kCl6500, kMl3200, kCl4100J}) {}
  void TearDown() override {
    // The procedures are process-wide; left installed, they would make ids such as 300 count as
    // user papers in the next test.
    SetUserPaperProcs(nullptr, nullptr);
    SampleModelsTest::TearDown();
    // Puts the global row count back to the full table, so that a changed count cannot reach the
    // next test.
    g_paperTableRows = kPaperTableRows;
  }
  // A failed EXPECT does not stop the caller, which still receives the null pointer, so a test
  // that goes on to dereference it should assert first. The active paper list is chosen during
  // this call: call it again after changing the locale.
  static ModelCaps* Caps(const char16_t* name) {
    ModelCaps* caps = GetModelCaps(name);
    EXPECT_NE(caps, nullptr);
    return caps;
  }
};

// ---- A table of lookups per sample model.

struct LookupCase {
  const char* name;
  const char16_t* model;
  // Held as a function because the case table is built before the fixture has loaded a model; the
  // lookup runs later, with the caps the test passes in.
  std::function<INT(const ModelCaps*)> call;
  INT expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name on a
// failure, instead of the raw bytes of the struct.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class ModelLookupTest : public CapabilityLookupsTest, public ::testing::WithParamInterface<LookupCase> {};

// Absent items are answered in two ways. Searches by code give -1, as for bin 258, while reads by
// position or quality mostly fall back on a default: bin position 99 gives source code 7, and
// position 300 on the ML3200 gives 512. GetPaperCode differs and gives 0 outside the list.
TEST_P(ModelLookupTest, Answers) {
  const LookupCase& c = GetParam();
  ModelCaps* caps = Caps(c.model);
  ASSERT_NE(caps, nullptr);
  EXPECT_EQ(c.call(caps), c.expected);
}

// The metric list of the CL4100: rows 0 A4, 4 A5, 5 B5, 10 A6, 11 Postcard,
// 1 Letter, 2 Legal, 13 DL, 14 C5, 12 Envelope #10, 17 custom, 18 long.
const LookupCase kLookupCases[] = {
    {"PaperZeroIsAbsent", kCl4100, [](const ModelCaps* c) { return FindPaperIndex(c, 0); }, -1},
    {"Paper5000WithoutUserPaperIsAbsent", kCl4100, [](const ModelCaps* c) { return FindPaperIndex(c, 5000); }, -1},
    {"PaperA4IsFirst", kCl4100, [](const ModelCaps* c) { return FindPaperIndex(c, 9); }, 0},
    {"PaperLetterInMetricList", kCl4100, [](const ModelCaps* c) { return FindPaperIndex(c, 1); }, 5},
    {"PaperCodeOutsideListIsZero", kCl4100, [](const ModelCaps* c) { return GetPaperCode(c, 12); }, 0},
    {"PaperCodeOfCustomRow", kCl4100, [](const ModelCaps* c) { return GetPaperCode(c, 10); }, 256},
    {"BinManualFeed", kCl4100, [](const ModelCaps* c) { return FindBinIndex(c, 4); }, 4},
    {"BinTheModelLacks", kCl4100, [](const ModelCaps* c) { return FindBinIndex(c, 258); }, -1},
    {"PaperTypeSource517", kCl4100, [](const ModelCaps* c) { return FindPaperTypeSourceIndex(c, 517); }, 1},
    {"SourceCodeOfBin", kCl4100, [](const ModelCaps* c) { return GetSourceCode(c, 2); }, 259},
    {"SourceCodeOfBinOutsideIsDefault", kCl4100, [](const ModelCaps* c) { return GetSourceCode(c, 99); }, 7},
    {"SourceCodeOfPaperType", kCl4100, [](const ModelCaps* c) { return GetSourceCode(c, 257); }, 517},
    {"SourceCode300IsDefaultPaperType", kMl3200, [](const ModelCaps* c) { return GetSourceCode(c, 300); }, 512},
    {"DefaultQualityCode", kCl4100, [](const ModelCaps* c) { return GetDefaultQuality(c); }, -3},
    {"DefaultQualityOtherModel", kCl6500, [](const ModelCaps* c) { return GetDefaultQuality(c); }, -2},
    {"ResolutionOfCodeMinus4", kCl4100, [](const ModelCaps* c) { return GetQualityResolution(c, -4); }, 600},
    {"ResolutionOfCodeMinus1", kCl4100, [](const ModelCaps* c) { return GetQualityResolution(c, -1); }, 300},
    {"ResolutionOfLackedCodeUsesDefault", kMl3200, [](const ModelCaps* c) { return GetQualityResolution(c, -4); },
     600},
    {"Resolution1200Model", kCl6500, [](const ModelCaps* c) { return GetQualityResolution(c, -1); }, 1200},
    {"ResolutionGivenAsDpi", kCl4100, [](const ModelCaps* c) { return GetQualityResolution(c, 1200); }, 1200},
    {"ResolutionOfOtherValueIsDefault", kCl4100, [](const ModelCaps* c) { return GetQualityResolution(c, 0); }, 600},
    {"ModeFlagsOfCode", kCl4100, [](const ModelCaps* c) { return GetQualityModeFlags(c, -3, 0, 0); }, 1},
    {"ModeFlagsOfResolutionUseLastCode", kCl4100,
     [](const ModelCaps* c) { return GetQualityModeFlags(c, 600, 0, -1); }, 16},
    {"ModeFlagsOfLackedCodeUseDefault", kMl3200, [](const ModelCaps* c) { return GetQualityModeFlags(c, -4, 0, 0); },
     1},
    {"QualityCodeOf600", kCl4100, [](const ModelCaps* c) { return FindQualityCode(c, 600); }, -4},
    {"QualityCodeOf1200None", kCl4100, [](const ModelCaps* c) { return FindQualityCode(c, 1200); }, -1},
    {"QualityCodeOf1200", kCl6500, [](const ModelCaps* c) { return FindQualityCode(c, 1200); }, -1},
    {"BasicQualityCode", kCl4100, [](const ModelCaps* c) { return GetBasicQuality(c); }, -2},
    {"BandMemoryClass2At600", kCl4100, [](const ModelCaps* c) { return EstimateBandMemory(c, 2, 600); }, 19280},
    {"BandMemoryClass0At300", kCl4100, [](const ModelCaps* c) { return EstimateBandMemory(c, 0, 300); }, 3156},
    {"BandMemoryOtherClassAt1200", kCl4100, [](const ModelCaps* c) { return EstimateBandMemory(c, 9, 1200); }, 2836},
    {"SpecialPaper73", kCl4100, [](const ModelCaps* c) { return IsSpecialPaper(c, 73, FALSE); }, TRUE},
    {"SpecialPaper256Excluded", kCl4100, [](const ModelCaps* c) { return IsSpecialPaper(c, 256, FALSE); }, FALSE},
    {"SpecialPaper256Included", kCl4100, [](const ModelCaps* c) { return IsSpecialPaper(c, 256, TRUE); }, TRUE},
    {"SpecialPaperA4", kCl4100, [](const ModelCaps* c) { return IsSpecialPaper(c, 9, TRUE); }, FALSE},
    {"SpecialUserPaperWithoutTable", kCl4100, [](const ModelCaps* c) { return IsSpecialPaper(c, 300, TRUE); }, FALSE},
    {"ValidateTwoSidedPaper", kCl4100, [](const ModelCaps* c) { return ValidatePaperForModel(c, 9); }, 9},
    {"ValidateOneSidedPaperGivesDefault", kCl4100, [](const ModelCaps* c) { return ValidatePaperForModel(c, 70); },
     9},
    {"ValidateUserPaperAs256", kCl4100, [](const ModelCaps* c) { return ValidatePaperForModel(c, 300); }, 256},
    {"ValidatePaperTheModelLacks", kCl4100, [](const ModelCaps* c) { return ValidatePaperForModel(c, 8); }, 9},
};

// The CL4100's metric list has twelve rows, so position 12 is the first outside it, and position
// 10 is row 17, the custom paper with code 256. GetSourceCode takes bins and paper types in one
// number: 2 is a bin position and gives 259, while 257 gives 517, which is entry 1 of the
// paper-type list. For FindQualityCode, -1 is the answer when no code matches, as for 1200 on the
// CL4100, but it is also a real code on the CL6500.
INSTANTIATE_TEST_SUITE_P(SampleModels, ModelLookupTest, ::testing::ValuesIn(kLookupCases),
                         [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// ---- Country codes.

struct CountryCase {
  const char* name;
  DWORD code;
  BOOL inch;
};
void PrintTo(const CountryCase& c, std::ostream* os) { *os << c.name; }

class InchCountryTest : public ::testing::TestWithParam<CountryCase> {};

TEST_P(InchCountryTest, Code) { EXPECT_EQ(IsInchCountryCode(GetParam().code), GetParam().inch); }

// The codes lie on both sides of the borders: 501 and 507 are the inclusive ends of an inch range
// and 508 is just past it, while 55 and 56 are neighbours with different answers.
INSTANTIATE_TEST_SUITE_P(Codes, InchCountryTest,
                         ::testing::Values(CountryCase{"Brazil55", 55, FALSE}, CountryCase{"Chile56", 56, TRUE},
                                           CountryCase{"Guyana592", 592, FALSE}, CountryCase{"Usa1", 1, TRUE},
                                           CountryCase{"First501", 501, TRUE}, CountryCase{"Last507", 507, TRUE},
                                           CountryCase{"After508", 508, FALSE}, CountryCase{"Uruguay598", 598, TRUE},
                                           CountryCase{"Germany49", 49, FALSE}, CountryCase{"Zero", 0, FALSE}),
                         [](const ::testing::TestParamInfo<CountryCase>& info) { return std::string(info.param.name); });

TEST_F(CapabilityLookupsTest, CountryChoosesThePaperListExceptForJapanModels) {
  ASSERT_TRUE(PlatformSetUserLocale(kUnitedStates));
  EXPECT_TRUE(IsInchCountry());
  ModelCaps* caps = Caps(kCl4100);
  ASSERT_NE(caps, nullptr);
  // The active list is a copy of one of the two stored lists, not a pointer to it, so the contents
  // are compared.
  EXPECT_EQ(std::memcmp(&caps->activePapers, &caps->inchPapers, sizeof(PaperList)), 0);
  EXPECT_EQ(caps->infoType & 1, 0);

  ASSERT_TRUE(PlatformSetUserLocale(kGerman));
  EXPECT_FALSE(IsInchCountry());
  // The lookup is repeated because a locale change alone does not touch the active list;
  // GetModelCaps replaces it.
  caps = Caps(kCl4100);
  EXPECT_EQ(std::memcmp(&caps->activePapers, &caps->metricPapers, sizeof(PaperList)), 0);

  ModelRecord* japan = FindModelRecord(kCl4100J);
  ASSERT_NE(japan, nullptr);
  // Copied by value, since GetModelCaps works on this same record and a reference would follow any
  // change it made.
  PaperList before = japan->caps.activePapers;
  ASSERT_TRUE(PlatformSetUserLocale(kUnitedStates));
  // The result points into the model record itself, so a change made through either pointer is
  // seen through the other.
  EXPECT_EQ(GetModelCaps(kCl4100J), &japan->caps);
  EXPECT_EQ(std::memcmp(&japan->caps.activePapers, &before, sizeof(PaperList)), 0);

  EXPECT_EQ(GetModelCaps(u"No such model"), nullptr);
  EXPECT_EQ(GetModelCaps(nullptr), nullptr);
}

// ---- User papers through the installed procedures.

TEST_F(CapabilityLookupsTest, UserPapersAnswerMinusTwoOnlyInsideTheRange) {
  SetUserPaperProcs([](const ModelCaps*, INT id) -> BOOL { return id == 300 ? TRUE : FALSE; },
                    [](INT id) -> INT { return id == 300 ? 1 : (id == 301 ? 0 : -1); });
  const ModelCaps* caps = Caps(kCl4100);
  // -2 means a user paper outside the model's list and -1 means no paper; neither may be used as a
  // list position.
  EXPECT_EQ(FindPaperIndex(caps, 300), -2);
  EXPECT_EQ(FindPaperIndex(caps, 301), -1);
  EXPECT_EQ(FindPaperIndex(caps, 5000), -1);
  EXPECT_EQ(FindPaperIndex(caps, 0), -1);
  // The FALSE that keeps paper 256 from counting as special does not exclude a user paper. Without
  // the procedures, 300 is not special even with TRUE.
  EXPECT_TRUE(IsSpecialPaper(caps, 300, FALSE));
  EXPECT_FALSE(IsSpecialPaper(caps, 301, FALSE));
}

// ---- Sizes.

TEST_F(CapabilityLookupsTest, PaperSizeFallsBackOnTheDotSize) {
  const ModelCaps* caps = Caps(kCl4100);
  INT w = -1, l = -1;
  ASSERT_TRUE(GetPaperSize(caps, 0, &w, &l));
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
  // A reference into the global table, reached through the active list: list position 0 holds the
  // row number, not the row.
  PaperTableRow& a4 = g_paperTable[caps->activePapers.entries[0]];
  PaperTableRow saved = a4;
  // With the metric size gone, the size must come from the dots at 300 per inch: 2480 * 254 / 300
  // = 2099.7, rounded to 2100, and 3508 gives 2970.1, rounded to 2970.
  a4.metricWidth = a4.metricLength = 0;
  ASSERT_EQ(a4.width, 2480);
  ASSERT_EQ(a4.length, 3508);
  ASSERT_TRUE(GetPaperSize(caps, 0, &w, &l));
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
  a4 = saved;
  // A position outside the list takes the default paper.
  ASSERT_TRUE(GetPaperSize(caps, 40, &w, &l));
  EXPECT_EQ(w, 2100);
  // The area is in dots and smaller than the sheet: 2480 - 100 = 2380 and 3508 - 100 = 3408.
  ASSERT_TRUE(GetPaperArea(caps, 0, 1, &w, &l));
  EXPECT_EQ(w, 2380);
  EXPECT_EQ(l, 3408);
  // Orientation 2 is landscape, so the long side becomes the width.
  ASSERT_TRUE(GetPaperArea(caps, 0, 2, &w, &l));
  EXPECT_EQ(w, 3408);
}

TEST_F(CapabilityLookupsTest, UserSizeRangeTakesTheFinisherGroupOnA3ModelsWithFinisher) {
  // Eight numbers: the largest width and length in 0.1 mm, the same two in dots, then the smallest
  // pair in both units. On the CL4100, 2159 is 2159 * 300 / 254 = 2550 dots and 762 is 900 dots.
  int16_t range[kUserSizeItems];
  ASSERT_TRUE(GetUserSizeRange(Caps(kCl4100), range));
  // The CL4100's custom file gives its free-size limits.
  const int16_t free4100[kUserSizeItems] = {2159, 3556, 2550, 4200, 762, 1270, 900, 1500};
  EXPECT_EQ(std::memcmp(range, free4100, sizeof range), 0);

  // The CL6500 takes its finisher limits from its custom file.
  const int16_t free6500[kUserSizeItems] = {2970, 4318, 3508, 5100, 900, 1480, 1062, 1748};
  const int16_t finisher6500[kUserSizeItems] = {2970, 13000, 3508, 15354, 1000, 1480, 1181, 1748};
  ModelRecord* a3 = FindModelRecord(kCl6500);
  ASSERT_NE(a3, nullptr);
  ASSERT_TRUE(a3->caps.modelFeatures & MODEL_FEATURE_A3_PRINTER);
  // Cleared first, so that the free-size limits are read whatever finisher state the record was
  // loaded with.
  a3->caps.finisherType &= ~FINISHER_INSTALLED_BIT;
  ASSERT_TRUE(GetUserSizeRange(&a3->caps, range));
  EXPECT_EQ(std::memcmp(range, free6500, sizeof range), 0);
  // The finisher raises the greatest length from 4318 to 13000 and the smallest width from 900 to
  // 1000, so a mix-up of the two groups cannot pass.
  a3->caps.finisherType |= FINISHER_INSTALLED_BIT;
  ASSERT_TRUE(GetUserSizeRange(&a3->caps, range));
  EXPECT_EQ(std::memcmp(range, finisher6500, sizeof range), 0);
  // The finisher alone does not choose them on a model that is no A3 printer.
  ModelRecord* a4 = FindModelRecord(kCl4100);
  a4->caps.finisherType |= FINISHER_INSTALLED_BIT;
  ASSERT_TRUE(GetUserSizeRange(&a4->caps, range));
  EXPECT_EQ(std::memcmp(range, free4100, sizeof range), 0);
  a4->caps.finisherType &= ~FINISHER_INSTALLED_BIT;
  a3->caps.finisherType &= ~FINISHER_INSTALLED_BIT;
}

// ---- Qualities from odd stored values.

TEST_F(CapabilityLookupsTest, StoredQualityOutsideTheKnownValues) {
  ModelRecord* record = FindModelRecord(kCl4100);
  ASSERT_NE(record, nullptr);
  int16_t saved = record->defaults.printQuality;
  // 450 is neither a known code nor a known resolution, so the default becomes 600, and a request
  // for the unknown quality 77 ends at the same 600.
  record->defaults.printQuality = 450;
  EXPECT_EQ(GetDefaultQuality(&record->caps), 600);
  EXPECT_EQ(GetQualityResolution(&record->caps, 77), 600);
  // A resolution default: the basic quality is the first flagless row of
  // the quality list read from its end (rows 0, 1: 300 has flags, 600 not).
  EXPECT_EQ(GetBasicQuality(&record->caps), 600);
  // An unknown negative value falls back on a code, -3, where an unknown positive one fell back on
  // a resolution.
  record->defaults.printQuality = -7;
  EXPECT_EQ(GetDefaultQuality(&record->caps), -3);
  // 1200 is a known resolution, so it is kept as the default and also answers for the unknown
  // quality 5.
  record->defaults.printQuality = 1200;
  EXPECT_EQ(GetQualityResolution(&record->caps, 5), 1200);
  record->defaults.printQuality = saved;

  // A copy whose changed driver name matches no model record, so the default quality has to come
  // without stored defaults. Working on a copy leaves the shared caps as they were.
  ModelCaps orphan = record->caps;
  orphan.driverName[0] = u'#';
  EXPECT_EQ(GetDefaultQuality(&orphan), -3);
  // Without the resident font the same class and resolution need 19460 instead of the 19280 in the
  // case table, 180 more.
  orphan.modelFeatures &= ~MODEL_FEATURE_RESIDENT_FONT;
  EXPECT_EQ(EstimateBandMemory(&orphan, 2, 600), 19460);
}

// ---- Media and bin names.

TEST_F(CapabilityLookupsTest, MediaLookupsRoundTrip) {
  const ModelCaps* caps = Caps(kCl4100);
  ModelRecord* record = FindModelRecord(kCl4100);
  for (int i = 0; i < caps->mediaTypes.count; ++i) {
    // Media entries index the rows of this model's own record, unlike papers and bins, whose rows
    // are in global tables.
    const MediaTypeRow& row = record->mediaRows[caps->mediaTypes.entries[i]];
    EXPECT_EQ(GetMediaTypeCode(caps, i), row.mediaCode) << i;
    EXPECT_EQ(GetMediaTypeStringId(caps, i), row.stringId) << i;
    EXPECT_EQ(GetMediaTypeMask(caps, i), row.mask) << i;
    // The way back can match for each position only if no media code occurs twice in the list.
    EXPECT_EQ(FindMediaTypeIndex(caps, row.mediaCode), i) << i;
  }
  // A position outside the list takes the default entry, while an unknown code gives -1 and no
  // default.
  EXPECT_EQ(GetMediaTypeCode(caps, 99), GetMediaTypeCode(caps, caps->mediaTypes.defaultIndex));
  EXPECT_EQ(FindMediaTypeIndex(caps, 31000), -1);
}

TEST_F(CapabilityLookupsTest, BinNameIsCutToTheBuffer) {
  const ModelCaps* caps = Caps(kCl4100);
  SourceTableRow saved = g_binTable[1];
  // The sizeof of the literal counts its terminator, so the name ends properly whatever the row
  // held before.
  std::memcpy(g_binTable[1].name, u"Upper tray", sizeof(u"Upper tray"));
  // Filled with x so that a missing terminator would show in the comparison below.
  WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
  // Four units hold three characters and the terminator, and the result counts the characters
  // alone.
  EXPECT_EQ(GetBinName(caps, 1, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Upp");
  WCHAR full[kBinNameChars];
  EXPECT_EQ(GetBinName(caps, 1, full, kBinNameChars), 10);
  g_binTable[1] = saved;
  EXPECT_EQ(GetBinName(caps, 1, nullptr, 4), 0);
}

TEST_F(CapabilityLookupsTest, PaperTypeSourceNameIsTheListEntrysCutToTheBuffer) {
  const ModelCaps* caps = Caps(kCl4100);
  ASSERT_GT(caps->paperTypeSources.count, 0);
  int row = caps->paperTypeSources.entries[0];
  SourceTableRow saved = g_paperTypeSourceTable[row];
  std::memcpy(g_paperTypeSourceTable[row].name, u"Thick paper", sizeof(u"Thick paper"));
  WCHAR buffer[6];
  // Paper types are addressed as the base plus a list position, so the base itself means entry 0,
  // the row changed above.
  EXPECT_EQ(GetPaperTypeSourceName(caps, kPaperTypeSourceBase, buffer, 6), 5);
  EXPECT_EQ(std::u16string(buffer), u"Thick");
  WCHAR full[kBinNameChars];
  EXPECT_EQ(GetPaperTypeSourceName(caps, kPaperTypeSourceBase, full, kBinNameChars), 11);
  EXPECT_EQ(GetPaperTypeSourceCode(caps, kPaperTypeSourceBase), saved.code);
  g_paperTypeSourceTable[row] = saved;
  // The buffer still holds "Thick paper" from the call before, so the zero checked next proves
  // that a failed lookup empties it.
  EXPECT_EQ(GetPaperTypeSourceName(nullptr, kPaperTypeSourceBase, full, kBinNameChars), 0);
  EXPECT_EQ(full[0], 0);
}

TEST_F(CapabilityLookupsTest, NamesComeFromTheStringLibrary) {
  ASSERT_TRUE(PlatformSetUserLocale(kUnitedStates));
  HMODULE library = OpenResourceLibrary(u"ZDHKSLOC.DLL");
  ASSERT_NE(library, nullptr);
  const ModelCaps* caps = Caps(kCl4100);
  // LoadPaperNames writes into the shared rows, so the whole table is kept and copied back at the
  // end.
  PaperTableRow savedPapers[kPaperTableRows];
  std::memcpy(savedPapers, g_paperTable, sizeof savedPapers);
  // A placeholder, so that the "mm" expected below can come from nothing but the library.
  std::memcpy(g_millimetreUnitText, u"??", sizeof(u"??"));

  LoadBinNames(library);
  LoadPaperTypeNames(library);
  LoadPaperNames(library);
  WCHAR buffer[64];
  GetBinName(caps, 0, buffer, 64);
  EXPECT_EQ(std::u16string(buffer), u"Auto Select");
  GetBinName(caps, 4, buffer, 64);
  EXPECT_EQ(std::u16string(buffer), u"Manual Feed");
  // Here 8 is a row of the global table, not a position in the model's list as in the GetBinName
  // calls.
  EXPECT_EQ(std::u16string(g_paperTypeSourceTable[8].name), u"Any Tray: Glossy");
  EXPECT_EQ(std::u16string(g_millimetreUnitText), u"mm");

  // Paper rows take their name string; the display string is loaded apart
  // (the first paper of the inch list).
  const PaperTableRow& a4 = g_paperTable[caps->activePapers.entries[0]];
  WCHAR expected[64];
  ASSERT_GT(LoadResourceString(library, static_cast<UINT>(a4.nameStringId), expected, 64), 0);
  EXPECT_EQ(std::u16string(a4.name), std::u16string(expected));
  ASSERT_GT(LoadResourceString(library, static_cast<UINT>(a4.displayStringId), expected, 64), 0);
  // The result is the paper's code, not a text length, which is why it stays the same for the
  // two-unit buffer below.
  EXPECT_EQ(LoadPaperName(library, caps, 0, buffer, 64), a4.code);
  EXPECT_EQ(std::u16string(buffer), std::u16string(expected));
  WCHAR tiny[2];
  EXPECT_EQ(LoadPaperName(library, caps, 0, tiny, 2), a4.code);
  EXPECT_EQ(tiny[1], 0);

  std::memcpy(g_paperTable, savedPapers, sizeof savedPapers);
  // These names are cleared, not restored, so that later tests do not find texts from the library
  // in the shared tables.
  for (SourceTableRow& row : g_binTable) std::memset(row.name, 0, sizeof row.name);
  for (SourceTableRow& row : g_paperTypeSourceTable) std::memset(row.name, 0, sizeof row.name);
  FreeResourceLibrary(library);
}

// ---- Paper names.

TEST_F(CapabilityLookupsTest, VariablePaperNameInMillimetresAndInches) {
  const ModelCaps* caps = Caps(kCl4100);
  PaperTableRow& custom = g_paperTable[caps->activePapers.entries[10]];
  PaperTableRow saved = custom;
  // The stored format asks for numbers, but the sizes are put in as text with decimals: 1000
  // tenths of a millimetre become "100.0".
  std::memcpy(custom.name, u"Custom %d x %d", sizeof(u"Custom %d x %d"));
  WCHAR buffer[64];
  EXPECT_EQ(GetPaperName(caps, 10, buffer, 64, 1000, 2000, FALSE), 256);
  EXPECT_EQ(std::u16string(buffer), std::u16string(u"Custom 100.0 x 200.0") + g_millimetreUnitText);
  // The call rewrites %d to %s in the shared row itself, so the row differs after first use and
  // must be restored.
  EXPECT_EQ(std::u16string(custom.name), u"Custom %s x %s");
  // Runs on the row already rewritten to %s, so a second use must work as well. 1000 / 254 = 3.94
  // and 2000 / 254 = 7.87 inches.
  EXPECT_EQ(GetPaperName(caps, 10, buffer, 64, 1000, 2000, TRUE), 256);
  EXPECT_EQ(std::u16string(buffer), u"Custom 3.94 x 7.87inch");
  // Cut to a short buffer, never past it.
  WCHAR small[9];
  // A guard one unit past the eight the call is told about: "Custom " takes seven and the
  // terminator the eighth, so the mark must survive.
  small[8] = u'!';
  GetPaperName(caps, 10, small, 8, 1000, 2000, TRUE);
  EXPECT_EQ(std::u16string(small), u"Custom ");
  EXPECT_EQ(small[8], u'!');
  custom = saved;

  // A paper of fixed size ignores the width and length passed in and gives its stored name and
  // code 9.
  EXPECT_EQ(GetPaperName(caps, 0, buffer, 64, 1000, 2000, FALSE), 9);
  EXPECT_EQ(std::u16string(buffer), std::u16string(g_paperTable[caps->activePapers.entries[0]].name));
}

struct FormatCase {
  const char* name;
  const char16_t* format;
  const char16_t* expected;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class PaperNameFormatTest : public CapabilityLookupsTest, public ::testing::WithParamInterface<FormatCase> {};

// A name format from the data is used only with the conversions it is
// meant to have; anything else gives the stored name untouched.
TEST_P(PaperNameFormatTest, Formats) {
  const ModelCaps* caps = Caps(kCl4100);
  PaperTableRow& custom = g_paperTable[caps->activePapers.entries[10]];
  PaperTableRow saved = custom;
  std::u16string format = GetParam().format;
  // The copy below takes no terminator, so the zeros set here end the name.
  std::memset(custom.name, 0, sizeof custom.name);
  std::memcpy(custom.name, format.data(), format.size() * sizeof(WCHAR));
  WCHAR buffer[64];
  GetPaperName(caps, 10, buffer, 64, 2100, 2970, FALSE);
  // Restored before the check, so a failing case leaves the shared row as it was.
  custom = saved;
  EXPECT_EQ(std::u16string(buffer), GetParam().expected);
}

// At most two number conversions and the escaped percent are filled in, followed by the unit.
// Otherwise the name comes back without sizes or unit, though its %d have already become %s: "%x
// %d" gives "%x %s". A name with no conversion still gets the unit, as in "Plainmm".
INSTANTIATE_TEST_SUITE_P(
    Conversions, PaperNameFormatTest,
    ::testing::Values(FormatCase{"TwoNumbers", u"%d/%d ", u"210.0/297.0 mm"},
                      FormatCase{"Percent", u"%d%%", u"210.0%mm"},
                      FormatCase{"OtherConversion", u"%x %d", u"%x %s"},
                      FormatCase{"PointerConversion", u"%n%d", u"%n%s"},
                      FormatCase{"ThreeNumbers", u"%d %d %d", u"%s %s %s"},
                      FormatCase{"TrailingPercent", u"%d %", u"%s %"},
                      FormatCase{"NoConversion", u"Plain", u"Plainmm"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// ---- The poster direction.

struct PosterCase {
  const char* name;
  int32_t posterFlags;
  int32_t columns, rows, overlap;
  SHORT orientation, paperSize, width, length;
  int32_t paperFlags, fitPaper;
  INT expected;
};
void PrintTo(const PosterCase& c, std::ostream* os) { *os << c.name; }

class PosterDirectionTest : public CapabilityLookupsTest, public ::testing::WithParamInterface<PosterCase> {};

// The private part must follow the public DEVMODEW directly; its 128 bytes reach past the last
// field written, which ends at 88 + 4 = 92.
struct PosterDevMode {
  DEVMODEW dm;
  BYTE extra[128];
};

PosterDevMode MakePosterDevMode(const PosterCase& c) {
  PosterDevMode d{};
  // The private part is found dmSize bytes from the start, so this must be the full size of the
  // public part, where extra begins.
  d.dm.dmSize = sizeof(DEVMODEW);
  d.dm.dmDriverExtra = sizeof d.extra;
  d.dm.dmOrientation = c.orientation;
  d.dm.dmPaperSize = c.paperSize;
  d.dm.dmPaperWidth = c.width;
  d.dm.dmPaperLength = c.length;
  // Offsets count bytes from the start of the private part, and copying the four bytes avoids
  // writing through a cast pointer.
  auto put = [&](int offset, int32_t v) { std::memcpy(d.extra + offset, &v, 4); };
  put(48, c.fitPaper);
  put(52, c.paperFlags);
  put(72, c.columns);
  put(76, c.rows);
  put(80, c.posterFlags);
  put(88, c.overlap);
  return d;
}

// With flag 0x1 the direction is worked out from the sheet and the grid: the same sheet gives 1
// for two columns and 2 for two rows. Without it, 0x2 gives 1 and no flag gives 2. A zero length
// turns the two-row case back to 1.
TEST_P(PosterDirectionTest, Direction) {
  const PosterCase& c = GetParam();
  PosterDevMode d = MakePosterDevMode(c);
  EXPECT_EQ(FitNupOrientation(&d.dm, Caps(kCl4100)), c.expected);
}

// 1693 x 2540 (0.1 mm) are 2000 x 3000 dots.
INSTANTIATE_TEST_SUITE_P(
    Vector, PosterDirectionTest,
    ::testing::Values(PosterCase{"FixedPortrait", 0x2, 2, 1, 0, 1, 256, 1693, 2540, 0, 0, 1},
                      PosterCase{"FixedTurned", 0x0, 2, 1, 0, 1, 256, 1693, 2540, 0, 0, 2},
                      PosterCase{"AutoTwoColumns", 0x1, 2, 1, 0, 1, 256, 1693, 2540, 0, 0, 1},
                      PosterCase{"AutoTwoRows", 0x1, 1, 2, 0, 1, 256, 1693, 2540, 0, 0, 2},
                      PosterCase{"AutoLandscapeTwoColumns", 0x1, 2, 1, 0, 2, 256, 1693, 2540, 0, 0, 1},
                      PosterCase{"AutoWithOverlap", 0x1, 2, 2, 100, 1, 256, 1693, 2540, 0, 0, 1},
                      PosterCase{"AutoFitToA4", 0x1, 1, 1, 0, 1, 256, 1693, 2540, 1, 9, 1},
                      PosterCase{"AutoZeroCustomSize", 0x1, 2, 1, 0, 1, 256, 0, 0, 0, 0, 1},
                      PosterCase{"AutoZeroLength", 0x1, 1, 2, 0, 1, 256, 1693, 0, 0, 0, 1}),
    [](const ::testing::TestParamInfo<PosterCase>& info) { return std::string(info.param.name); });

TEST_F(CapabilityLookupsTest, PosterDirectionOfRowsWithoutPrintableSize) {
  const ModelCaps* caps = Caps(kCl4100);
  PaperTableRow& a4 = g_paperTable[caps->activePapers.entries[0]];
  PaperTableRow saved = a4;
  // Both printable areas are zeroed, so A4 has no size to work with and two rows answer 1 instead
  // of the 2 a usable sheet gives.
  std::memset(&a4.portrait, 0, sizeof a4.portrait);
  std::memset(&a4.landscape, 0, sizeof a4.landscape);
  PosterDevMode d = MakePosterDevMode(PosterCase{"", 0x1, 1, 2, 0, 1, 9, 0, 0, 0, 0, 0});
  EXPECT_EQ(FitNupOrientation(&d.dm, caps), 1);
  a4 = saved;
  // A private part too short for the poster fields, and no DEVMODE.
  d.dm.dmDriverExtra = 60;
  EXPECT_EQ(FitNupOrientation(&d.dm, caps), 1);
  EXPECT_EQ(FitNupOrientation(nullptr, caps), 1);
  // Numbers no merge has checked yet still give a direction.
  PosterDevMode huge = MakePosterDevMode(
      PosterCase{"", 0x1, 0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 1, 256, 0x7FFF, 0x7FFF, 1, 256, 0});
  // Either direction will do; what counts is that the call returns one, although 0x7FFFFFFF
  // columns times a width of 0x7FFF is far beyond 32 bits.
  INT direction = FitNupOrientation(&huge.dm, caps);
  EXPECT_TRUE(direction == 1 || direction == 2) << direction;
}

}  // namespace
