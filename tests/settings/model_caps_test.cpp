// ReadModelCaps and ReadModelFeatures over model data file pairs written
// into a fresh machine, and over the shipped sample models.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/base/utf.h"
#include "platform/system/resource_container.h"
#include "settings/global_tables.h"
#include "settings/model_caps.h"
#include "tests/settings/model_files.h"
#include "tests/settings/version_block.h"

namespace {

constexpr const char16_t* kDefaultFile = zdtest::kModelDefaultFile;
constexpr const char16_t* kCustomFile = zdtest::kModelCustomFile;

class ModelCapsTest : public zdtest::ModelFilesTest {
 protected:
  void SetUp() override {
    ModelFilesTest::SetUp();
    // The user's country decides which paper list becomes active, so each test starts from the
    // same locale. TearDown restores it because some tests change it.
    PlatformSetUserLocale(0x0409);
    // Paper lists name rows of the paper table; a table taken from the
    // cache holds all 64 rows.
    g_paperTableRows = kPaperTableRows;
  }
  void TearDown() override {
    PlatformSetUserLocale(0x0409);
    ModelFilesTest::TearDown();
  }

  // The record is zeroed first, so a field that reading leaves alone shows as 0. Tests that must
  // tell "left alone" from "set to zero" fill the record themselves and call ReadModelCaps
  // directly.
  ModelCaps Read(const char16_t* name = u"VEK TEST QC") {
    ModelCaps caps;
    std::memset(&caps, 0, sizeof caps);
    ReadModelCaps(&caps, name, kDefaultFile, kCustomFile);
    return caps;
  }
  // Takes only the counted entries, so places behind the count need a check of their own.
  static std::vector<int32_t> Entries(const PaperList& l) { return {l.entries, l.entries + l.count}; }
  static std::vector<int32_t> Entries(const SourceList& l) { return {l.entries, l.entries + l.count}; }
};

TEST_F(ModelCapsTest, MissingFilesGiveEveryBuiltInValue) {
  ModelCaps caps;
  // The fill separates fields that are written, even with 0, from those that are left alone, such
  // as the mesh numbers behind the ninth.
  std::memset(&caps, 0x5A, sizeof caps);
  ReadModelCaps(&caps, u"VEK NONE QC", u"C:\\Data\\NONE1.INI", u"C:\\Data\\NONE2.INI");

  EXPECT_EQ(caps.infoType, 0);
  EXPECT_EQ(std::u16string(caps.driverName), u"VEK NONE QC");
  EXPECT_EQ(caps.modelFeatures, kBuiltInModelFeatures);
  EXPECT_EQ(caps.logo, 1);
  // No PaperSize anywhere: the 22 built-in rows, default position 1; the
  // built-in Japan feature keeps them active whatever the user's country.
  EXPECT_EQ(Entries(caps.activePapers), (std::vector<int32_t>{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                              20, 17, 18, 33, 34, 19}));
  EXPECT_EQ(caps.activePapers.count, 22);
  EXPECT_EQ(caps.activePapers.defaultIndex, 1);
  // A reserved field is written as well: the fill would otherwise still be here.
  EXPECT_EQ(caps.activePapers.reserved, 0);
  // Empty inch and metric texts read as one entry 0.
  EXPECT_EQ(Entries(caps.inchPapers), std::vector<int32_t>{0});
  EXPECT_EQ(Entries(caps.metricPapers), std::vector<int32_t>{0});
  EXPECT_EQ(Entries(caps.bins), (std::vector<int32_t>{0, 7, 1, 2, 6}));
  EXPECT_EQ(Entries(caps.paperTypeSources), (std::vector<int32_t>{0, 5, 1, 4, 6, 7, 3, 2}));
  EXPECT_EQ(Entries(caps.mediaTypes), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 9, 10, 7}));
  EXPECT_EQ(caps.bins.defaultIndex, 0);
  // Mesh numbers 1 to 9 take the first nine screen tables and line numbers 10 to 18 the other
  // nine. The record stores pointers into g_screenTables, so later changes to those tables are
  // seen through it.
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(caps.meshNumbers[i], i + 1);
    EXPECT_EQ(caps.meshScreens[i], &g_screenTables[i]);
    EXPECT_EQ(caps.lineNumbers[i], i + 10);
    EXPECT_EQ(caps.lineScreens[i], &g_screenTables[i + 9]);
  }
  // Positions past the nine numbers keep what the record held.
  EXPECT_EQ(caps.meshNumbers[9], 0x5A);
  EXPECT_EQ(caps.availableMemory, 3696);
  EXPECT_EQ(caps.pagesPerMinute, 18);
  EXPECT_EQ(caps.modelId, 32);
  EXPECT_EQ(caps.finisherType, 0x1A01);
  EXPECT_EQ(std::vector<int16_t>(caps.qualityList, caps.qualityList + 4), (std::vector<int16_t>{3, 2, 1, 0}));
  EXPECT_EQ(caps.resHighOnly, 0);
  // The unnamed bytes are cleared.
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&caps);
  for (size_t at : {size_t{944}, size_t{951}, size_t{1088}, size_t{1228}, size_t{1368}, size_t{1375}, size_t{1970},
                    size_t{1978}, size_t{1983}})
    EXPECT_EQ(bytes[at], 0) << "byte " << at;
}

TEST_F(ModelCapsTest, IntegerKeysTakeTheCustomFileOverTheDefaultFile) {
  // The three kinds of source are covered: wPPM stands in both files and the CustomFile's 25 wins,
  // wModelID and the logo are only in the DefaultFile, and the memory size is overridden by quoted
  // hexadecimal text with a comment behind it.
  WritePair("[PRINTERINFO]\nwPPM=20\nwModelID=41\niLogoBmpID=7\ndwDefAvlMemory=\"3696\"\n",
            "[PRINTERINFO]\nwPPM=25\ndwDefAvlMemory=\"0x1E70\" ; larger board\n");
  ModelCaps caps = Read();
  EXPECT_EQ(caps.pagesPerMinute, 25);
  EXPECT_EQ(caps.modelId, 41);
  EXPECT_EQ(caps.logo, 7);
  EXPECT_EQ(caps.availableMemory, 0x1E70);
}

TEST_F(ModelCapsTest, DriverNameIsCutInsideItsField) {
  std::u16string longName(100, u'N');
  ModelCaps caps = Read(longName.c_str());
  // The 100 characters are cut to 64, and the terminator at position 64 still belongs to the
  // field.
  EXPECT_EQ(std::u16string(caps.driverName), std::u16string(64, u'N'));
  EXPECT_EQ(caps.driverName[64], 0);
}

struct PaperTypeCase {
  const char* name;
  const char* defaultBody;
  const char* customBody;
  std::vector<int32_t> entries;
};
void PrintTo(const PaperTypeCase& c, std::ostream* os) { *os << c.name; }

class PaperTypeListTest : public ModelCapsTest, public ::testing::WithParamInterface<PaperTypeCase> {};

// Both files are written for every case, even when one body is empty, so what differs is the
// presence of the key and not of the file.
TEST_P(PaperTypeListTest, ReadsTheListOfTheRightFile) {
  WritePair(GetParam().defaultBody, GetParam().customBody);
  ModelCaps caps = Read();
  EXPECT_EQ(Entries(caps.paperTypeSources), GetParam().entries);
}

// An empty key in the CustomFile does not count as a list: the DefaultFile is asked next, and if
// it lacks the key the built-in list is used. An empty key in the DefaultFile does count and gives
// an empty list. Entries must name a row of the source table, so 8 is accepted while 40 and
// 0xFFFFFFFF are left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaperTypeListTest,
    ::testing::Values(
        PaperTypeCase{"EmptyInCustomAbsentInDefault", "[PRINTERINFO]\n", "[PRINTERINFO]\nPaperType=\n",
                      {0, 5, 1, 4, 6, 7, 3, 2}},
        PaperTypeCase{"EmptyInDefaultAlone", "[PRINTERINFO]\nPaperType=\n", "[PRINTERINFO]\n", {}},
        PaperTypeCase{"CustomWins", "[PRINTERINFO]\nPaperType=3\n", "[PRINTERINFO]\nPaperType=\"1, 2\"\n", {1, 2}},
        PaperTypeCase{"DefaultWhenCustomLacksIt", "[PRINTERINFO]\nPaperType=0,8,4\n", "", {0, 8, 4}},
        PaperTypeCase{"EntriesOutsideTheSourceTableLeftOut", "[PRINTERINFO]\nPaperType=2,40,0xFFFFFFFF\n", "", {2}}),
    [](const auto& info) { return std::string(info.param.name); });

// Expected is the bit itself or 0, to be compared after masking, and not a true or false value.
struct FeatureCase {
  const char* name;
  const char* defaultBody;
  const char* customBody;
  DWORD bit;
  DWORD expected;  // the bit's value in the mask
};
void PrintTo(const FeatureCase& c, std::ostream* os) { *os << c.name; }

class ModelFeaturesTest : public ModelCapsTest, public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(ModelFeaturesTest, TakesTheBitOfTheRightSource) {
  WritePair(GetParam().defaultBody, GetParam().customBody);
  DWORD features = ReadModelFeatures(kDefaultFile, kCustomFile);
  EXPECT_EQ(features & GetParam().bit, GetParam().expected);
  // One key may change one bit only; all the others must keep their built-in value.
  EXPECT_EQ(features & ~GetParam().bit, kBuiltInModelFeatures & ~GetParam().bit);
}

// A switch has three outcomes. Yes sets the bit and No clears it, with case, surrounding blanks
// and a trailing comment ignored for Yes. Other text, such as Maybe or Nein, takes the built-in
// bit. The CustomFile decides as soon as its key has text, and an empty key passes the question on
// to the DefaultFile.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelFeaturesTest,
    ::testing::Values(
        // Maybe in the CustomFile takes the built-in bit; the DefaultFile's Yes is not consulted.
        FeatureCase{"DuplexMaybeOverYes", "[PRINTERINFO]\nDuplex=Yes\n", "[PRINTERINFO]\nDuplex=Maybe\n",
                    MODEL_FEATURE_DUPLEX, 0},
        FeatureCase{"DuplexYesFromDefault", "[PRINTERINFO]\nDuplex=Yes\n", "", MODEL_FEATURE_DUPLEX,
                    MODEL_FEATURE_DUPLEX},
        FeatureCase{"EmptyCustomFallsBack", "[PRINTERINFO]\nDuplex=yes\n", "[PRINTERINFO]\nDuplex=\n",
                    MODEL_FEATURE_DUPLEX, MODEL_FEATURE_DUPLEX},
        FeatureCase{"CustomNoClears", "[PRINTERINFO]\nMonochrome=YES\n", "[PRINTERINFO]\nMonochrome=No\n",
                    MODEL_FEATURE_MONOCHROME, 0},
        FeatureCase{"ResidentFontMaybeKeepsBuiltIn", "[PRINTERINFO]\nResidentFont=Nein\n", "",
                    MODEL_FEATURE_RESIDENT_FONT, MODEL_FEATURE_RESIDENT_FONT},
        FeatureCase{"JapanNo", "[PRINTERINFO]\nJapan=No\n", "", MODEL_FEATURE_JAPAN, 0},
        FeatureCase{"LastKeyPermanentOverlay", "", "[PRINTERINFO]\nPermanentOverlay= Yes ; shipped\n",
                    MODEL_FEATURE_PERMANENT_OVERLAY, MODEL_FEATURE_PERMANENT_OVERLAY},
        // Without a Japanese system the HeiseFont switch is never read.
        FeatureCase{"HeiseFontNeedsAJapaneseSystem", "[PRINTERINFO]\nHeiseFont=Yes\n", "",
                    MODEL_FEATURE_HEISE_FONT, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A module for C:\Windows\System32\USER.EXE whose version information
// carries one translation.
std::string UserExeModule(WORD language, WORD codePage) {
  // The 52 bytes are a VS_FIXEDFILEINFO. Only the signature and the structure version are filled
  // in, and the file and product versions stay zero.
  std::string fixed(52, '\0');
  const DWORD signature = 0xFEEF04BD, structVersion = 0x00010000;
  std::memcpy(&fixed[0], &signature, 4);
  std::memcpy(&fixed[4], &structVersion, 4);
  // A translation is a pair of 16-bit words, the language first and then the code page.
  std::string translation(4, '\0');
  std::memcpy(&translation[0], &language, 2);
  std::memcpy(&translation[2], &codePage, 2);
  using zdtest::VersionBlock;
  // The blocks are nested as the version format requires: the root holds VarFileInfo, which holds
  // Translation. The inner ones are built first because each parent contains its children's bytes.
  std::string root = VersionBlock(
      u"VS_VERSION_INFO", fixed, 52, 0,
      VersionBlock(u"VarFileInfo", "", 0, 1, VersionBlock(u"Translation", translation, 4, 0, "")));
  platform::ResourceContainerWriter writer;
  // Type 16 is the version resource. EXPECT is used because the ASSERT macros cannot return from a
  // function that has a result.
  EXPECT_TRUE(writer.Add(platform::ResourceKey::Id(16), platform::ResourceKey::Id(1), language, root));
  return writer.Serialize();
}

TEST_F(ModelCapsTest, HeiseFontIsReadOnASystemWithTheJapaneseTranslation) {
  WritePair("[PRINTERINFO]\nHeiseFont=Yes\n", "");
  // Language 1041 is Japanese and 1033 is US English. The model data stays the same for both
  // reads, so the module's translation alone decides whether the HeiseFont switch counts. It is
  // examined at each call, since replacing the file changes the answer.
  WriteText(u"C:\\Windows\\System32\\USER.EXE", UserExeModule(1041, 932));
  EXPECT_EQ(ReadModelFeatures(kDefaultFile, kCustomFile) & MODEL_FEATURE_HEISE_FONT, MODEL_FEATURE_HEISE_FONT);
  WriteText(u"C:\\Windows\\System32\\USER.EXE", UserExeModule(1033, 1252));
  EXPECT_EQ(ReadModelFeatures(kDefaultFile, kCustomFile) & MODEL_FEATURE_HEISE_FONT, 0u);
}

TEST_F(ModelCapsTest, CountryChoosesTheInchOrMetricListOutsideJapan) {
  // Japan=No is required here. With the built-in Japan bit the plain PaperSize list would stay
  // active and the country would have no effect.
  WritePair(
      "[PRINTERINFO]\nJapan=No\nPaperSize=0,1,2\nPaperOrder=2\n"
      "PaperSize_inch=1,2,7\nPaperOrder_inch=1\nPaperSize_mm=0,4,5,10\nPaperOrder_mm=3\n",
      "");
  PlatformSetUserLocale(0x0409);  // country 1
  ModelCaps caps = Read();
  EXPECT_EQ(Entries(caps.activePapers), (std::vector<int32_t>{1, 2, 7}));
  EXPECT_EQ(caps.activePapers.defaultIndex, 1);
  EXPECT_EQ(Entries(caps.inchPapers), (std::vector<int32_t>{1, 2, 7}));

  PlatformSetUserLocale(0x0407);  // country 49
  caps = Read();
  // The active list is now the metric one, and its default is position 3 from PaperOrder_mm, which
  // names entry 10.
  EXPECT_EQ(Entries(caps.activePapers), (std::vector<int32_t>{0, 4, 5, 10}));
  EXPECT_EQ(caps.activePapers.defaultIndex, 3);
  // The place behind the four entries must read as zero.
  EXPECT_EQ(caps.activePapers.entries[4], 0);
}

TEST_F(ModelCapsTest, ModelWithoutJapanKeyKeepsItsPaperSizeList) {
  // No Japan key is given, so the built-in bit applies and neither the inch nor the metric list
  // replaces PaperSize, whatever the locale.
  WritePair("[PRINTERINFO]\nPaperSize=0,3,4\nPaperSize_inch=1,2\nPaperSize_mm=0,4\n", "");
  for (LCID locale : {0x0409u, 0x0407u, 0x0411u}) {
    PlatformSetUserLocale(locale);
    ModelCaps caps = Read();
    EXPECT_EQ(Entries(caps.activePapers), (std::vector<int32_t>{0, 3, 4})) << std::hex << locale;
  }
}

TEST_F(ModelCapsTest, MeshAndLineNumbersChooseTheirScreenSlots) {
  // The mesh text has blanks after the quote and after the comma, which must not spoil the
  // numbers.
  WritePair("[DITHER]\nUDlpgrayEntryMesh=\" 4, 12\"\nUDlpgrayEntryLine=18,3,300\n", "");
  ModelCaps caps;
  std::memset(&caps, 0x77, sizeof caps);
  ReadModelCaps(&caps, u"VEK TEST QC", kDefaultFile, kCustomFile);
  EXPECT_EQ(caps.meshNumbers[0], 4);
  EXPECT_EQ(caps.meshNumbers[1], 12);
  // Screen numbers count from 1, so number 4 is array place 3. Mesh numbers outside 1 to 9 take
  // screen 6, and line numbers outside 10 to 18 take screen 15: 12, 3 and 300 are such numbers.
  // The pointer falls back, but the number as read is still stored.
  EXPECT_EQ(caps.meshScreens[0], &g_screenTables[4 - 1]);
  EXPECT_EQ(caps.meshScreens[1], &g_screenTables[6 - 1]);
  EXPECT_EQ(caps.meshNumbers[2], 0x77);  // beyond the items read
  EXPECT_EQ(caps.lineScreens[0], &g_screenTables[18 - 1]);
  EXPECT_EQ(caps.lineScreens[1], &g_screenTables[15 - 1]);
  EXPECT_EQ(caps.lineScreens[2], &g_screenTables[15 - 1]);
  // The value is capped and not cut to its low byte, which would have given 44.
  EXPECT_EQ(caps.lineNumbers[2], 0xFF);  // 300 does not fit the byte
}

TEST_F(ModelCapsTest, DamagedListsStayInsideTheirTables) {
  std::string many;
  // The 70 items run from 0 to 19 and start again, so all of them are valid rows and only the
  // length of the list is at fault.
  for (int i = 0; i < 70; ++i) many += std::to_string(i % 20) + ",";
  WritePair("[PRINTERINFO]\nPaperSize=" + many + "\nPaperOrder=500\nSource=1,99,-3\nSourceOrder=-9\n" +
                "MediaType=40\nMediatypeOrder=77\nQualityType=9,-5,2,1,0,0\n"
                "[DITHER]\nUDlpgrayEntryMesh=" +
                many + "\n",
            "");
  ModelCaps caps = Read();
  EXPECT_EQ(caps.activePapers.count, 64);
  // Item 63 is 3. Items 64 to 69 are ignored.
  EXPECT_EQ(caps.activePapers.entries[63], 63 % 20);
  EXPECT_EQ(caps.activePapers.defaultIndex, 0) << "a default past the list takes the first paper";
  // A number item skips the '-': -3 reads as 3; 99 names no bin.
  EXPECT_EQ(Entries(caps.bins), (std::vector<int32_t>{1, 3}));
  // The bins report a default that names no entry as -1, unlike the papers and media types, which
  // take position 0.
  EXPECT_EQ(caps.bins.defaultIndex, -1);
  // Nothing of the media list is in the table: it reads as an empty text.
  EXPECT_EQ(Entries(caps.mediaTypes), std::vector<int32_t>{0});
  EXPECT_EQ(caps.mediaTypes.defaultIndex, 0);
  // Quality items keep their place: one that is out of range becomes -1 and is not left out as in
  // the other lists. Only the first four items are taken.
  EXPECT_EQ(std::vector<int16_t>(caps.qualityList, caps.qualityList + 4), (std::vector<int16_t>{-1, -1, 2, 1}));
  // The mesh field takes 32 numbers, so its last holds 11. The check below makes sure the surplus
  // did not run on into the line numbers.
  EXPECT_EQ(caps.meshNumbers[31], 31 % 20);
  EXPECT_EQ(caps.lineNumbers[0], 10);  // the line list is not disturbed
}

// An entry naming a row its table does not hold is left out of the list,
// and the default keeps pointing at the entry the data chose.
struct OutsideCase {
  // One case covers four lists at once, because they drop entries alike but differ in what they do
  // when the default or the whole list is lost.
  const char* name;
  const char* data;
  std::vector<int32_t> inch, bins, sources, media;
  int32_t inchDefault, binDefault, sourceDefault, mediaDefault;
};
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class OutsideTableTest : public ModelCapsTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideTableTest, EntriesOutsideTheTableAreLeftOut) {
  const OutsideCase& c = GetParam();
  // The keys go into the DefaultFile alone. Lists that a case does not mention take their built-in
  // entries.
  WritePair(std::string("[PRINTERINFO]\n") + c.data, "");
  ModelCaps caps = Read();
  EXPECT_EQ(Entries(caps.inchPapers), c.inch);
  EXPECT_EQ(caps.inchPapers.defaultIndex, c.inchDefault);
  EXPECT_EQ(Entries(caps.bins), c.bins);
  EXPECT_EQ(caps.bins.defaultIndex, c.binDefault);
  EXPECT_EQ(Entries(caps.paperTypeSources), c.sources);
  EXPECT_EQ(caps.paperTypeSources.defaultIndex, c.sourceDefault);
  EXPECT_EQ(Entries(caps.mediaTypes), c.media);
  EXPECT_EQ(caps.mediaTypes.defaultIndex, c.mediaDefault);
}

// In the first case the inch default is position 2, the entry 5. Leaving out 70 moves that entry
// to position 1, and the default moves with it. If the chosen entry itself is left out, or the
// position is past the end, the default becomes 0, but -1 for the bins. If no entry remains, the
// list becomes a single 0, except for the paper types, which stay empty with a default of -1.
INSTANTIATE_TEST_SUITE_P(
    Lists, OutsideTableTest,
    ::testing::Values(
        OutsideCase{"DefaultFollowsItsEntry",
                    "PaperSize_inch=1, 70, 5\nPaperOrder_inch=2\nSource=0,40,1\nSourceOrder=2\n"
                    "PaperType=9,2\nPaperTypeOrder=1\nMediaType=3,15,4\nMediatypeOrder=2\n",
                    {1, 5}, {0, 1}, {2}, {3, 4}, 1, 1, 0, 1},
        OutsideCase{"DefaultOnALeftOutEntry",
                    "PaperSize_inch=1, 70, 5\nPaperOrder_inch=1\nSource=0,8,1\nSourceOrder=1\n"
                    "PaperType=1,9\nPaperTypeOrder=1\nMediaType=3,15\nMediatypeOrder=1\n",
                    {1, 5}, {0, 1}, {1}, {3}, 0, -1, 0, 0},
        OutsideCase{"DefaultPastTheList",
                    "PaperSize_inch=1\nPaperOrder_inch=9\nSourceOrder=40\nPaperTypeOrder=20\nMediatypeOrder=30\n",
                    {1}, {0, 7, 1, 2, 6}, {0, 5, 1, 4, 6, 7, 3, 2}, {0, 1, 2, 3, 4, 5, 9, 10, 7}, 0, -1, 0, 0},
        OutsideCase{"NothingInTheTable", "PaperSize_inch=64\nSource=31\nPaperType=9\nMediaType=99\n", {0}, {0},
                    {}, {0}, 0, 0, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelCapsTest, FinisherTextGivesTheMaskWithoutTheInstalledBit) {
  WritePair("[PRINTERINFO]\nwFinisherType=\"PUNCH.23_ + TRAY.12___\"\n", "");
  EXPECT_EQ(Read().finisherType, 0x0303);
}

// The shipped sample models: each one reads into lists that name rows of the
// shipped paper table and the features its data says.
struct ShippedModel {
  const char* name;
  const char16_t* driver;
  const char* defaultFile;
  const char* customFile;
  // Bits in neither mask are not checked, so a model's row names just the features that matter for
  // it.
  DWORD featuresSet;
  DWORD featuresClear;
};
void PrintTo(const ShippedModel& c, std::ostream* os) { *os << c.name; }

class ShippedModelTest : public ModelCapsTest, public ::testing::WithParamInterface<ShippedModel> {};

TEST_P(ShippedModelTest, ReadsIntoTheShippedTables) {
  const ShippedModel& m = GetParam();
  std::string folder = std::string(ZD_SOURCE_DIR) + "/data/driver/";
  std::string text;
  // An assertion in the lambda leaves only the lambda, so a file that cannot be opened is reported
  // while the test goes on.
  auto copy = [&](const char* file, const char16_t* target) {
    std::ifstream in(folder + file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    WriteText(target, std::string(std::istreambuf_iterator<char>(in), {}));
  };
  copy(m.defaultFile, kDefaultFile);
  copy(m.customFile, kCustomFile);
  copy("ZDHKPAPR.INI", u"C:\\Data\\ZDHKPAPR.INI");
  // The active papers are indexes into this table, so it must be loaded before the entries are
  // checked against it.
  int rows = LoadPaperTable(u"C:\\Data\\ZDHKPAPR.INI");
  ASSERT_GT(rows, 0);

  // One locale with inch papers and one with metric papers, so that both lists of a model without
  // the Japan bit are checked.
  for (LCID locale : {0x0409u, 0x0407u}) {
    PlatformSetUserLocale(locale);
    ModelCaps caps = Read(m.driver);
    EXPECT_EQ(caps.modelFeatures & m.featuresSet, m.featuresSet);
    EXPECT_EQ(caps.modelFeatures & m.featuresClear, 0u);
    ASSERT_GT(caps.activePapers.count, 0);
    for (int i = 0; i < caps.activePapers.count; ++i) {
      EXPECT_LT(caps.activePapers.entries[i], rows);
      // A code of 0 marks an empty row, which no paper list may name.
      EXPECT_NE(g_paperTable[caps.activePapers.entries[i]].code, 0);
    }
    EXPECT_LT(caps.activePapers.defaultIndex, caps.activePapers.count);
    EXPECT_GT(caps.bins.count, 0);
    EXPECT_GT(caps.paperTypeSources.count, 0);
    // Only the upper limit is checked, because -1 is a valid mark for a quality that names no row.
    for (int i = 0; i < 4; ++i) EXPECT_LT(caps.qualityList[i], kResolutionRows);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, ShippedModelTest,
    ::testing::Values(
        ShippedModel{"CL4100", u"VEK CL4100 QC", "ZDHK41D.INI", "ZDHK41C.INI", MODEL_FEATURE_DUPLEX_OPTION,
                     MODEL_FEATURE_JAPAN | MODEL_FEATURE_MONOCHROME | MODEL_FEATURE_A3_PRINTER},
        ShippedModel{"CL4100J", u"VEK CL4100J QC", "ZDHK41JD.INI", "ZDHK41JC.INI", MODEL_FEATURE_JAPAN,
                     MODEL_FEATURE_MONOCHROME},
        ShippedModel{"CL6500", u"VEK CL6500 QC", "ZDHK65D.INI", "ZDHK65C.INI",
                     MODEL_FEATURE_A3_PRINTER | MODEL_FEATURE_DUPLEX | MODEL_FEATURE_FINISHER,
                     MODEL_FEATURE_JAPAN | MODEL_FEATURE_MONOCHROME},
        ShippedModel{"ML3200", u"VEK ML3200 QC", "ZDHK32D.INI", "ZDHK32C.INI", MODEL_FEATURE_MONOCHROME,
                     MODEL_FEATURE_JAPAN | MODEL_FEATURE_DUPLEX}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
