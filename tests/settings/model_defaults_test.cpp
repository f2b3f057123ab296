// ModelDefaults and the per-model tables: the built-in record and its
// layout, the precedence of the two data files for every kind of key, the
// keys read in their own way, the tables of ParseModelDataFiles, colour
// matching, and the shipped sample models.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "settings/global_tables.h"
#include "settings/model_caps.h"
#include "settings/model_defaults.h"
#include "settings/model_record.h"
#include "settings/process_lock.h"
#include "tests/settings/model_files.h"
#include "tests/support/sample_machine.h"

namespace {

// These two constants name the pair of files that WritePair fills and ReadBoth reads. Tests of
// single keys go through ReadModelDefaults on this pair; tests of whole tables go through
// InstallModel and Parse, which use TESTD.INI and TESTC.INI in the driver folder instead.
constexpr const char16_t* kDefaultFile = zdtest::kModelDefaultFile;
constexpr const char16_t* kCustomFile = zdtest::kModelCustomFile;
constexpr const char16_t* kModel = u"VEK TEST QC";
constexpr const char16_t* kPluginPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK_UI.DLL";

// A field of a ModelDefaults, read as the signed integer of its size.
int64_t FieldValue(const ModelDefaults& d, size_t offset, int size) {
  const BYTE* at = reinterpret_cast<const BYTE*>(&d) + offset;
  switch (size) {
    case 1: return at[0];
    case 2: {
      int16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, at, 4);
      return v;
    }
  }
}

std::u16string Text(const WCHAR* field) { return std::u16string(field); }

// Clears every byte, padding included, because some tests compare raw bytes. Zeroed counts also
// mean empty bin, paper and source lists, the state in which computed fields fall back to the
// defaults record.
std::unique_ptr<ModelRecord> NewRecord() {
  auto record = std::make_unique<ModelRecord>();
  std::memset(record.get(), 0, sizeof(ModelRecord));
  return record;
}

// Shared fixture for the tests that write their own data files. A test uses either WritePair with
// ReadBoth, or InstallModel with Parse; only the second way sets up process state, but TearDown
// runs for both.
class ModelDefaultsTest : public zdtest::ModelFilesTest {
 protected:
  // Releases the process state before the module path it was initialised under is reset, and
  // leaves the base class for last. The code pages go back to 1252 and 437 after each test, so one
  // test cannot affect how the next reads text.
  void TearDown() override {
    FreeProcessState();
    PlatformSetProcessModulePath(nullptr);
    PlatformSetCodePages(1252, 437);
    ModelFilesTest::TearDown();
  }
  // Both passes over the pair, as ParseModelDataFiles runs them.
  std::unique_ptr<ModelRecord> ReadBoth() {
    auto record = NewRecord();
    ReadModelDefaults(record.get(), kModel, kDefaultFile, &BuiltInModelDefaults(), kDefaultFilePass);
    ReadModelDefaults(record.get(), kModel, kCustomFile, &record->defaults, kCustomFilePass);
    return record;
  }
  // A driver folder whose ZDHK.DAT maps kModel to the pair TESTD.INI and
  // TESTC.INI, with this program as the plug-in that reads it.
  void InstallModel(const std::string& defaultBody, const std::string& customBody) {
    std::string folder = Linux(platform::kDriverDir);
    std::filesystem::create_directories(folder);
    // Each stream is a temporary that closes at the end of its statement, so the three files are
    // complete on disk before InitProcessState runs.
    std::ofstream(folder + "/ZDHK.DAT", std::ios::binary)
        << "[VEK TEST QC]\nDefaultFile=TESTD.INI\nCustomFile=TESTC.INI\n";
    std::ofstream(folder + "/TESTD.INI", std::ios::binary) << "[VERSION]\nVer=1\n" << defaultBody;
    std::ofstream(folder + "/TESTC.INI", std::ios::binary) << "[VERSION]\nVer=1\n" << customBody;
    // The module path has to be set before InitProcessState, which is handed the module of this
    // process.
    ASSERT_TRUE(PlatformSetProcessModulePath(kPluginPath));
    ASSERT_TRUE(InitProcessState(GetModuleHandleW(nullptr)));
  }
  std::unique_ptr<ModelRecord> Parse() {
    auto record = NewRecord();
    ParseModelDataFiles(kModel, record.get());
    return record;
  }
};

// ---- layout and built-in values

struct FieldCase {
  const char* name;
  size_t offset;
  int size;
  int64_t builtIn;
};
// Makes a failing case print its name; without this googletest would dump the bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// The field name becomes the case name and the offset comes from the compiler, but the size is
// typed by hand and must match the field's width, or FieldValue reads too few or too many bytes.
#define FIELD(field, size, value) FieldCase{#field, offsetof(ModelDefaults, field), size, value}

class BuiltInDefaultsTest : public ::testing::TestWithParam<FieldCase> {};

// The offsets are a file format (the model cache): golden numbers, not
// offsetof, fix them here.
TEST(ModelDefaultsLayoutTest, GoldenOffsets) {
  // Left is what the compiler laid out, right the fixed number. The numbers bear each other out:
  // the defaults start at 2000 and take 2404 bytes, so the substitutions start at 4404; 32 entries
  // of 258 bytes take 8256, which puts the count at 12660. Inserting or widening a field shifts
  // everything after it.
  const size_t golden[][2] = {
      {offsetof(ModelDefaults, fitPage), 256},           {offsetof(ModelDefaults, paperCode), 260},
      {offsetof(ModelDefaults, paperLength), 266},       {offsetof(ModelDefaults, coverSourceCode), 272},
      {offsetof(ModelDefaults, jobType), 288},           {offsetof(ModelDefaults, jobTypeOption), 292},
      {offsetof(ModelDefaults, finishingMode), 316},     {offsetof(ModelDefaults, registColor), 356},
      {offsetof(ModelDefaults, scale), 384},             {offsetof(ModelDefaults, reserved396), 396},
      {offsetof(ModelDefaults, colorProcessMode), 400},  {offsetof(ModelDefaults, spoolEmf), 428},
      {offsetof(ModelDefaults, reserved440), 440},       {offsetof(ModelDefaults, wmFont), 484},
      {offsetof(ModelDefaults, wmWeight), 548},          {offsetof(ModelDefaults, wmItalic), 552},
      {offsetof(ModelDefaults, wmColor), 556},           {offsetof(ModelDefaults, wmXOffset), 564},
      {offsetof(ModelDefaults, enableEnv), 596},         {offsetof(ModelDefaults, tonerSave), 604},
      {offsetof(ModelDefaults, mpfIsManual), 614},       {offsetof(ModelDefaults, maintenanceCycle), 2360},
      {offsetof(ModelDefaults, dispType), 2390},         {offsetof(ModelDefaults, icmIntent), 2402},
      {sizeof(ModelDefaults), 2404},                     {offsetof(ModelRecord, defaults), 2000},
      {offsetof(ModelRecord, substitutions), 4404},      {offsetof(ModelRecord, substitutionCount), 12660},
      {offsetof(ModelRecord, userSizeLimits), 12662},    {offsetof(ModelRecord, sourceMasks), 12760},
      {offsetof(ModelRecord, mediaRows), 13016},         {offsetof(ModelRecord, mediaRowCount), 13656},
      {sizeof(SubstitutionEntry), 258},                  {offsetof(SubstitutionEntry, number), 256},
      {sizeof(UserSizeLimits), 96},                      {sizeof(MediaTypeRow), 20},
      {offsetof(MediaTypeRow, mask), 4},                 {offsetof(MediaTypeRow, tableValue), 8},
  };
  // EXPECT rather than ASSERT lets the loop go on, so one run shows every offset that moved.
  for (const auto& g : golden) EXPECT_EQ(g[0], g[1]);
}

TEST_P(BuiltInDefaultsTest, HoldsItsValueAtItsOffset) {
  EXPECT_EQ(FieldValue(BuiltInModelDefaults(), GetParam().offset, GetParam().size), GetParam().builtIn);
}

// The field name is also the test name, so a field may appear only once here. Fields whose
// built-in value is not zero matter most, since a zeroed record would pass for the others.
INSTANTIATE_TEST_SUITE_P(
    Fields, BuiltInDefaultsTest,
    ::testing::Values(
        FIELD(fitPage, 4, 0), FIELD(coverSource, 2, 1), FIELD(coverSourceCode, 2, 4),
        FIELD(driverSettingPinfof, 2, 1), FIELD(orientation, 2, 1), FIELD(longEdge, 2, 1), FIELD(copies, 2, 1),
        FIELD(jobType, 2, 0), FIELD(jobTypeOption, 4, 1), FIELD(autoTray, 2, 1), FIELD(sizeCheck, 2, 1),
        FIELD(duplexOption, 2, 1), FIELD(pageBorder, 4, 1), FIELD(signature, 4, -1), FIELD(registMarks, 4, 1),
        FIELD(registColor, 4, 0xC0C0C0), FIELD(overlap, 4, 1), FIELD(overlapWidth, 4, 100), FIELD(customX, 4, 2),
        FIELD(customY, 4, 2), FIELD(directionPort, 4, 1), FIELD(directionAuto, 4, 1), FIELD(scale, 2, 100),
        FIELD(dmDuplex, 2, 1), FIELD(blackFinish, 2, 1), FIELD(apColor, 2, 1), FIELD(printQuality, 2, 1),
        FIELD(imageThinOut, 2, -3), FIELD(driverExpand, 2, 100), FIELD(spoolEmf, 2, 0),
        FIELD(outlineOrBitmap, 2, 1), FIELD(wmFontSize, 2, 72), FIELD(wmAngle, 2, 45), FIELD(wmWeight, 4, 400),
        FIELD(wmItalic, 1, 0), FIELD(wmColor, 4, 0xC0C0C0), FIELD(wmBasePos, 2, 3), FIELD(wmPositionX, 2, 118),
        FIELD(wmPositionY, 2, 118), FIELD(reserved610, 2, 128), FIELD(reserved612, 2, 128),
        FIELD(mpfIsManual, 2, 1), FIELD(dizaling, 2, 1), FIELD(banding, 2, 1), FIELD(hbrMode, 2, 1),
        FIELD(printDensity, 2, -3), FIELD(scaleField, 2, 1), FIELD(manualDuplex, 2, 1), FIELD(uiQuality, 2, -3),
        FIELD(icmIntent, 2, 0)),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the whole record byte for byte, so padding and reserved fields count too. A field added
// to ModelDefaults is covered here without a line of its own.
TEST_F(ModelDefaultsTest, MissingFilesGiveTheBuiltInRecordWithSpoolEmfTurnedOver) {
  auto record = ReadBoth();
  ModelDefaults expected = BuiltInModelDefaults();
  // The driver name and the turned-over EMF switch are the only differences.
  std::memset(expected.driverName, 0, sizeof expected.driverName);
  // Copies the 11 characters as 22 bytes without a terminator; the memset above supplies it and
  // the zero tail, which memcmp also compares.
  std::memcpy(expected.driverName, kModel, std::char_traits<char16_t>::length(kModel) * 2);
  // The built-in record holds 0, but a pass that finds no UDSpoolEMF ends at 1, since only a key
  // value of 1 gives 0.
  expected.spoolEmf = 1;
  // The cover source code is computed from the (empty) bin list: no bin
  // keeps the built-in code.
  EXPECT_EQ(std::memcmp(&record->defaults, &expected, sizeof expected), 0);
  EXPECT_EQ(Text(record->defaults.wmFont), u"Arial");
}

// ---- precedence: CustomFile, then DefaultFile, then built-in

struct PrecedenceCase {
  const char* name;
  const char* defaultBody;
  const char* customBody;
  size_t offset;
  int size;
  int64_t expected;
};
void PrintTo(const PrecedenceCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface instead of TestWithParam because ModelDefaultsTest already brings in
// the googletest Test base, and a second one would make the class ambiguous.
class ModelDefaultsPrecedenceTest : public ModelDefaultsTest,
                                    public ::testing::WithParamInterface<PrecedenceCase> {};

TEST_P(ModelDefaultsPrecedenceTest, GivesTheWinningValue) {
  const PrecedenceCase& c = GetParam();
  WritePair(c.defaultBody, c.customBody);
  auto record = ReadBoth();
  EXPECT_EQ(FieldValue(record->defaults, c.offset, c.size), c.expected);
}

// Expands to two initialisers, the offset and the size, so it fills two members of PrecedenceCase
// at once.
#define AT(field, size) offsetof(ModelDefaults, field), size

// An empty value counts as absent, while a word counts as 0: "Maybe" turns banding from its
// built-in 1 to 0. 70000 shows a full 32-bit read, and 257, which is 0x101, keeps only its low
// byte, 1. A quoted number may be hexadecimal and ends at the comma, so "0x20, 7" gives 32.
// UDwJobType=2 is dropped whichever file holds it. UDSpoolEMF is turned over: 1 gives 0, 5 or no
// key gives 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, ModelDefaultsPrecedenceTest,
    ::testing::Values(
        PrecedenceCase{"IntegerOnlyInCustomFile", "", "[COPIES]\nUDCopies=5\n", AT(copies, 2), 5},
        PrecedenceCase{"IntegerInBothTakesCustomFile", "[COPIES]\nUDCopies=3\n", "[COPIES]\nUDCopies=7\n",
                       AT(copies, 2), 7},
        PrecedenceCase{"IntegerOnlyInDefaultFile", "[COPIES]\nUDCopies=3\n", "", AT(copies, 2), 3},
        PrecedenceCase{"IntegerInNeitherIsBuiltIn", "", "", AT(copies, 2), 1},
        PrecedenceCase{"IntegerEmptyInCustomKeepsDefaultFile", "[OPTION]\nUDHdd=1\n", "[OPTION]\nUDHdd=\n",
                       AT(hdd, 2), 1},
        PrecedenceCase{"IntegerWordReadsAsZero", "", "[MISC]\nUDfBanding=Maybe\n", AT(banding, 2), 0},
        PrecedenceCase{"NegativeInteger16", "[MISC]\nUDPrDensity=-5\n", "", AT(printDensity, 2), -5},
        PrecedenceCase{"Integer32", "", "[LAYOUTTYPE]\nUDdwSignature=70000\n", AT(signature, 4), 70000},
        PrecedenceCase{"EightBitKeepsItsLowByte", "[WATERMARK]\nUDlfItalic=257\n", "", AT(wmItalic, 1), 1},
        PrecedenceCase{"TextOnlyInCustomFile", "", "[LAYOUTTYPE]\nUDdwRegistColor=\"0x123456\"\n",
                       AT(registColor, 4), 0x123456},
        PrecedenceCase{"TextInBothTakesCustomFile", "[WATERMARK]\nUDdwColor=\"0x111111\"\n",
                       "[WATERMARK]\nUDdwColor=\"0x222222\"\n", AT(wmColor, 4), 0x222222},
        PrecedenceCase{"TextOnlyInDefaultFile", "[WATERMARK]\nUDdwColor=\"0x111111\"\n", "", AT(wmColor, 4),
                       0x111111},
        PrecedenceCase{"TextEmptyInCustomKeepsDefaultFile", "[WATERMARK]\nUDdwColor=\"0x111111\"\n",
                       "[WATERMARK]\nUDdwColor=\n", AT(wmColor, 4), 0x111111},
        PrecedenceCase{"TextInNeitherIsBuiltIn", "", "", AT(wmColor, 4), 0xC0C0C0},
        PrecedenceCase{"TextNumberTakesTheFirstItem", "[ETC]\nUDBandWidth_Nup=\"0x20, 7\"\n", "",
                       AT(bandWidthNup, 2), 32},
        PrecedenceCase{"JobTypeInDefaultFileIsZero", "[COPIES]\nUDwJobType=2\n", "", AT(jobType, 2), 0},
        PrecedenceCase{"JobTypeInCustomFileIsZero", "", "[COPIES]\nUDwJobType=2\n", AT(jobType, 2), 0},
        PrecedenceCase{"SpoolEmfAbsentIsOne", "", "", AT(spoolEmf, 2), 1},
        PrecedenceCase{"SpoolEmfOneInCustomIsZero", "", "[DETAILSETTING]\nUDSpoolEMF=1\n", AT(spoolEmf, 2), 0},
        PrecedenceCase{"SpoolEmfOneInDefaultIsZero", "[DETAILSETTING]\nUDSpoolEMF=1\n", "", AT(spoolEmf, 2), 0},
        PrecedenceCase{"SpoolEmfOtherValueIsOne", "", "[DETAILSETTING]\nUDSpoolEMF=5\n", AT(spoolEmf, 2), 1},
        PrecedenceCase{"KeyInAnotherSectionIsNotRead", "", "[OPTION]\nUDCopies=9\n", AT(copies, 2), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelDefaultsTest, FontNameTakesTheCustomFileAndIsCut) {
  WritePair("[WATERMARK]\nUDszFont=\"Swiss 721\"\n", "");
  EXPECT_EQ(Text(ReadBoth()->defaults.wmFont), u"Swiss 721");

  // Forty characters are cut to 31 plus a terminator. That is 64 bytes from offset 484, which ends
  // exactly at wmWeight, offset 548; one character more would overwrite the weight.
  WritePair("[WATERMARK]\nUDszFont=\"Swiss 721\"\n", "[WATERMARK]\nUDszFont=\"" + std::string(40, 'F') + "\"\n");
  auto record = ReadBoth();
  EXPECT_EQ(Text(record->defaults.wmFont), std::u16string(31, u'F'));
  // The reserved text just before the font must stay empty as well.
  EXPECT_EQ(record->defaults.reserved440[0], 0);
}

// The limit is 127 characters and a terminator, 256 bytes, and fitPage starts at offset 256. A
// longer copy would spill into it.
TEST_F(ModelDefaultsTest, DriverNameIsCutTo127Characters) {
  std::u16string name(200, u'N');
  auto record = NewRecord();
  ReadModelDefaults(record.get(), name.c_str(), kDefaultFile, &BuiltInModelDefaults(), kDefaultFilePass);
  EXPECT_EQ(Text(record->defaults.driverName), std::u16string(127, u'N'));
}

TEST_F(ModelDefaultsTest, KeylessFieldsCarryTheDefaultsRecordAndReservedBytesAreCleared) {
  WritePair("", "");
  ModelDefaults defaults = BuiltInModelDefaults();
  // Values that differ from the built-in ones prove that fields without a key come from the record
  // passed in, and not from the built-in record.
  defaults.reserved310 = 11;
  defaults.reserved600 = 22;
  defaults.reserved440[3] = u'Q';
  auto record = NewRecord();
  // Fills the target with a pattern first. On a zeroed record, bytes that ReadModelDefaults forgot
  // to write would look as if they had been cleared.
  std::memset(&record->defaults, 0x77, sizeof record->defaults);
  ReadModelDefaults(record.get(), kModel, kDefaultFile, &defaults, kDefaultFilePass);
  EXPECT_EQ(record->defaults.reserved310, 11);
  EXPECT_EQ(record->defaults.reserved600, 22);
  EXPECT_EQ(record->defaults.reserved440[3], u'Q');
  EXPECT_EQ(record->defaults.reserved610, 128);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&record->defaults);
  // Sample positions in the gaps between fields. 553 and 555 lie between the one-byte wmItalic at
  // 552 and wmColor at 556; 616 and 2359 are the two ends of the stretch between mpfIsManual and
  // maintenanceCycle.
  for (size_t at : {size_t{314}, size_t{553}, size_t{555}, size_t{562}, size_t{598}, size_t{616}, size_t{2359}})
    EXPECT_EQ(bytes[at], 0) << "byte " << at;
}

// ---- computed fields

class ComputedDefaultsTest : public ModelDefaultsTest {
 protected:
  void SetUp() override {
    ModelDefaultsTest::SetUp();
    std::memcpy(savedRows_, g_paperTable, sizeof savedRows_);
    std::memset(g_paperTable, 0, sizeof g_paperTable);
    SetRow(0, 9, 2480, 3508);   // A4: length + 1
    SetRow(1, 1, 2550, 3300);   // Letter
    SetRow(2, 1, 9999, 9999);   // a second row of the same code
  }
  void TearDown() override {
    std::memcpy(g_paperTable, savedRows_, sizeof savedRows_);
    ModelDefaultsTest::TearDown();
  }
  static void SetRow(int row, int16_t code, int16_t width, int16_t length) {
    g_paperTable[row].code = code;
    g_paperTable[row].width = width;
    g_paperTable[row].length = length;
  }
  // Entries are row numbers of g_paperTable, but defaultIndex is a position in the list: {1, 2}
  // with index 1 means row 2. Entries past the new count keep their old values and must be ignored
  // by the reader.
  static void SetList(ModelCaps& caps, std::vector<int32_t> entries, int32_t defaultIndex) {
    for (size_t i = 0; i < entries.size(); ++i) caps.activePapers.entries[i] = entries[i];
    caps.activePapers.count = static_cast<int16_t>(entries.size());
    caps.activePapers.defaultIndex = defaultIndex;
  }
  PaperTableRow savedRows_[kPaperTableRows];
};

TEST_F(ComputedDefaultsTest, DefaultPaperCodeAndSizeComeFromTheActiveList) {
  WritePair("", "");
  auto record = NewRecord();
  SetList(record->caps, {0, 1}, 0);
  ReadModelDefaults(record.get(), kModel, kDefaultFile, &BuiltInModelDefaults(), kDefaultFilePass);
  EXPECT_EQ(record->defaults.paperCode, 9);
  // Dots at 300 per inch become tenths of a millimetre: 254/300 is 127/150, and adding 75, half
  // the divisor, rounds to nearest. 2480 dots give 315035 / 150 = 2100.
  EXPECT_EQ(record->defaults.paperWidth, (2480 * 127 + 75) / 150);
  // The extra dot shows in the result: 3509 gives 2971, where 3508 would give 2970.
  EXPECT_EQ(record->defaults.paperLength, (3509 * 127 + 75) / 150);  // code 9: one dot longer

  // The size is that of the first list row of the code.
  SetList(record->caps, {1, 2}, 1);
  g_paperTable[2].code = 1;
  ReadModelDefaults(record.get(), kModel, kDefaultFile, &BuiltInModelDefaults(), kDefaultFilePass);
  EXPECT_EQ(record->defaults.paperCode, 1);
  EXPECT_EQ(record->defaults.paperWidth, (2550 * 127 + 75) / 150);
  EXPECT_EQ(record->defaults.paperLength, (3300 * 127 + 75) / 150);

  // A default position outside the list keeps the defaults record's values.
  SetList(record->caps, {1, 2}, 5);
  ReadModelDefaults(record.get(), kModel, kDefaultFile, &BuiltInModelDefaults(), kDefaultFilePass);
  EXPECT_EQ(record->defaults.paperCode, 0);
  EXPECT_EQ(record->defaults.paperWidth, 0);
}

TEST_F(ComputedDefaultsTest, CoverSourceCodeFollowsUDSourceCover) {
  auto record = NewRecord();
  // Bins: rows 0 (automatic, 7), 1 (1), 7 (manual, 4); default position 1.
  record->caps.bins.entries[0] = 0;
  record->caps.bins.entries[1] = 1;
  record->caps.bins.entries[2] = 7;
  record->caps.bins.count = 3;
  record->caps.bins.defaultIndex = 1;
  // Paper-type sources: rows 0, 5 (codes 512, 517); default position 0.
  record->caps.paperTypeSources.entries[0] = 0;
  record->caps.paperTypeSources.entries[1] = 5;
  record->caps.paperTypeSources.count = 2;
  // Values below 256 are positions in the bin list: "2" is row 7, code 4. "9" is past the end and
  // takes default position 1, code 1. From 256 up they are positions in the paper-type list: 257
  // is position 1, row 5, code 517; 300 would be position 44, so default position 0 gives 512.
  struct {
    const char* cover;
    int16_t code;
  } cases[] = {{"2", 4}, {"0", 7}, {"9", 1}, {"257", 517}, {"300", 512}};
  for (const auto& c : cases) {
    WritePair(std::string("[PAPER]\nUDSource_Cover=") + c.cover + "\n", "");
    ReadModelDefaults(record.get(), kModel, kDefaultFile, &BuiltInModelDefaults(), kDefaultFilePass);
    EXPECT_EQ(record->defaults.coverSourceCode, c.code) << "UDSource_Cover=" << c.cover;
  }
}

// ---- the tables of ParseModelDataFiles

TEST_F(ModelDefaultsTest, SubstitutionRowsStopAtTheFirstMissingKeyAndComeFromTheDefaultFileOnly) {
  // The DefaultFile has keys 1, 2 and 4, and key 3 stands only in the CustomFile. Reading ends at
  // the missing 3, so neither Courier nor Symbol may appear.
  InstallModel("[SUBSTTABLE]\n1=\"Arial\",\"Swiss 721\",3\n2=\"Times\",\"" + std::string(70, 'D') +
                   "\",-2\n4=\"Symbol\",\"Symbol Set\",4\n",
               "[SUBSTTABLE]\n3=\"Courier\",\"Courier 10\",9\n");
  auto record = Parse();
  // The count is the fixed size of the table and not the number of rows found, which is two here.
  // Readers have to recognise unused rows by their empty text.
  EXPECT_EQ(record->substitutionCount, 32);
  EXPECT_EQ(Text(record->substitutions[0].fromFont), u"Arial");
  EXPECT_EQ(Text(record->substitutions[0].toFont), u"Swiss 721");
  EXPECT_EQ(record->substitutions[0].number, 3);
  // Seventy characters are cut to 63 plus a terminator. Two such names fill the 256 bytes in front
  // of number.
  EXPECT_EQ(Text(record->substitutions[1].toFont), std::u16string(63, u'D'));
  EXPECT_EQ(record->substitutions[1].number, -2);
  const BYTE* rest = reinterpret_cast<const BYTE*>(&record->substitutions[2]);
  // Looks at all 30 remaining rows byte by byte; ASSERT stops at the first stray byte instead of
  // reporting thousands.
  for (size_t i = 0; i < 30 * sizeof(SubstitutionEntry); ++i) ASSERT_EQ(rest[i], 0) << "byte " << i;
}

TEST_F(ModelDefaultsTest, UserSizeLimitsTakeCustomThenDefaultThenBuiltIn) {
  InstallModel("[USERFREESIZE]\nUDFreeSize_Portrait=\"1,2,3,4,5,6,7,8\"\nUDFreeSize_Landscape=\"9,9\"\n",
               "[USERFREESIZE]\nUDFreeSize_Landscape=\"0x10, 20, 30\"\n");
  auto record = Parse();
  const auto& g = record->userSizeLimits.groups;
  EXPECT_EQ(std::vector<int16_t>(g[kUserSizeFreePortrait], g[kUserSizeFreePortrait] + 8),
            (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The winning text replaces the whole group. Numbers it does not give become 0 and are not taken
  // from the DefaultFile's "9,9" or from the built-in row.
  EXPECT_EQ(std::vector<int16_t>(g[kUserSizeFreeLandscape], g[kUserSizeFreeLandscape] + 8),
            (std::vector<int16_t>{16, 20, 30, 0, 0, 0, 0, 0}));
  // Neither file has this key, so the built-in row stands. It holds each size twice, in tenths of
  // a millimetre and in dots at 300 per inch: 12000 goes with 14173, and 1480 with 1748.
  EXPECT_EQ(std::vector<int16_t>(g[kUserSizeFinisherLandscape], g[kUserSizeFinisherLandscape] + 8),
            (std::vector<int16_t>{12000, 2970, 14173, 3508, 1480, 1000, 1748, 1181}));
  EXPECT_EQ(g[kUserSizeDpiChangePortrait][kUserSizeMinLengthDots], 1748);
}

TEST_F(ModelDefaultsTest, SourceMasksAndMediaRows) {
  InstallModel("[PaperSourceType]\n1=\"TRAY.1_________ + STK.U_ + FIN.__ + EJS__L____\"\n"
               "2=\"TRAY.1_________\"\n"
               "[AllMediatype]\n3=\"TRAY._2________\"\n",
               "[PaperSourceType]\n2=\"TRAY._2________\"\n[AllMediatype]\n3=\n");
  int16_t savedRows = g_paperTableRows;
  // Three paper rows make index 3 the first one past the table, which must stay 0. The global is
  // put back straight after Parse, before any check, so later tests see the real count.
  g_paperTableRows = 3;
  auto record = Parse();
  g_paperTableRows = savedRows;
  // Key n fills index n - 1, so key 1 lands here.
  EXPECT_EQ(record->sourceMasks[0], 0x10001u);
  EXPECT_EQ(record->sourceMasks[1], 0x2u);        // the CustomFile wins
  EXPECT_EQ(record->sourceMasks[2], kAllSourcesMask);  // the built-in text
  EXPECT_EQ(record->sourceMasks[3], 0u);          // no such paper row
  EXPECT_EQ(record->mediaRowCount, 15);
  EXPECT_EQ(record->mediaRows[2].mask, 0x2u);     // an empty CustomFile value: the DefaultFile
  EXPECT_EQ(record->mediaRows[0].mask, kAllSourcesMask);
}

TEST_F(ModelDefaultsTest, NoAllMediatypeGivesFifteenBuiltInRowsOfEverySource) {
  InstallModel("", "");
  auto record = Parse();
  // The media code is not the row number: row 6 holds code 9 and row 8 holds code 16. Code that
  // needs a medium has to search the rows and not index by code.
  const int16_t codes[] = {0, 1, 2, 3, 4, 5, 9, 7, 16, 10, 11, 12, 13, 14, 15};
  const int16_t ids[] = {1314, 1302, 1301, 1304, 1303, 1308, 1309, 1306, 1310, 1311, 1312, 1315, 1322, 1323, 1324};
  EXPECT_EQ(record->mediaRowCount, 15);
  for (int r = 0; r < 15; ++r) {
    EXPECT_EQ(record->mediaRows[r].mediaCode, codes[r]) << r;
    EXPECT_EQ(record->mediaRows[r].stringId, ids[r]) << r;
    // Written out as a number, so that a change to kAllSourcesMask cannot pass unnoticed.
    EXPECT_EQ(record->mediaRows[r].mask, 0x5F0F01FFu) << r;
    EXPECT_EQ(record->mediaRows[r].tableValue, 0);
  }
  // The row after the fifteenth is still zero, so the count must bound any walk over the table.
  EXPECT_EQ(record->mediaRows[15].mediaCode, 0);
  EXPECT_EQ(record->mediaRows[15].mask, 0u);
  EXPECT_EQ(Text(record->defaults.driverName), kModel);
  // ParseModelDataFiles stores the model name twice, in the defaults and in the capabilities.
  EXPECT_EQ(Text(record->caps.driverName), kModel);
}

// ---- colour matching

struct ColorCase {
  const char* name;
  const char* value;
  const char* defaultBody;
  const char* customBody;
  bool found;
  int number;
};
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

class ColorMatchingNumberTest : public ModelDefaultsTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorMatchingNumberTest, ReadsTheWordAndItsNumber) {
  const ColorCase& c = GetParam();
  WritePair(c.defaultBody, c.customBody);
  // Widens the text one character at a time, which is right only for ASCII. The copy is needed
  // because the function takes a writable pointer and moves it.
  std::u16string value(c.value, c.value + std::strlen(c.value));
  LPWSTR pos = value.data();
  // 99 is not the number of any case, so it shows whether the output was written.
  int number = 99;
  EXPECT_EQ(ReadColorMatchingNumber(&pos, &number, kDefaultFile, kCustomFile), c.found ? TRUE : FALSE);
  EXPECT_EQ(number, c.found ? c.number : 99);
  // The position may reach the terminator but not pass it, which matters for values such as
  // "Natura" that end inside a word.
  EXPECT_GE(pos, value.data());
  EXPECT_LE(pos, value.data() + value.size());
}

// The CustomFile's key decides first. Without one the built-in number holds and the DefaultFile is
// not asked, so Vivid stays 1 although that file says 8. A -1 in the CustomFile hands over to the
// DefaultFile, 7 for Light, and then to the built-in 2. A misspelt word or a semicolon ends the
// search even when a good word follows.
INSTANTIATE_TEST_SUITE_P(
    Words, ColorMatchingNumberTest,
    ::testing::Values(
        ColorCase{"VividBuiltIn", "Vivid", "", "", true, 1},
        ColorCase{"CaseIsIgnored", "dIGITALcAMERA", "", "", true, 3},
        ColorCase{"LeadingOtherCharactersAreSkipped", "  x=Light", "", "", true, 2},
        ColorCase{"SrgbFromCustomFile", "sRGB", "", "[COLORMATCHING_FILE]\nsRGB=9\n", true, 9},
        ColorCase{"CustomFileWinsOverDefaultFile", "Natural", "[COLORMATCHING_FILE]\nNatural=7\n",
                  "[COLORMATCHING_FILE]\nNatural=8\n", true, 8},
        ColorCase{"DefaultFileAloneIsNotAsked", "Vivid", "[COLORMATCHING_FILE]\nVivid=8\n", "", true, 1},
        ColorCase{"MinusOneFallsBackToDefaultFile", "Light", "[COLORMATCHING_FILE]\nLight=7\n",
                  "[COLORMATCHING_FILE]\nLight=-1\n", true, 7},
        ColorCase{"MinusOneWithoutDefaultKeyIsBuiltIn", "Light", "", "[COLORMATCHING_FILE]\nLight=-1\n", true,
                  2},
        ColorCase{"MisspeltWordStops", "Vivd Light", "", "", false, 0},
        ColorCase{"WordCutByTheEnd", "Natura", "", "", false, 0},
        ColorCase{"SemicolonStops", "; Vivid", "", "", false, 0},
        ColorCase{"NoWordLetter", "Auto", "", "", false, 0}, ColorCase{"Empty", "", "", "", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelDefaultsTest, ReadColorMatchingFillsBothNumbersOfAMode) {
  // Two lookups are chained: [COLORMATCHING] gives a word for each mode, and [COLORMATCHING_FILE]
  // gives a number for that word. An empty value in the first section falls back to the
  // DefaultFile, and so does -1 in the second.
  InstallModel("[COLORMATCHING]\nStdMonitor_NT=Vivid\nStdMonitor_NV=Natural\nAuto_NT=Light\n"
               "[COLORMATCHING_FILE]\nLight=4\n",
               "[COLORMATCHING]\nStdMonitor_NV=sRGB\nAuto_NT=\n[COLORMATCHING_FILE]\nLight=-1\n");
  int first = -7, second = -7;
  ReadColorMatching(kModel, 0, &first, &second);
  EXPECT_EQ(first, 1);   // Vivid with no [COLORMATCHING_FILE] key
  EXPECT_EQ(second, 4);  // the CustomFile's sRGB
  first = second = -7;
  ReadColorMatching(kModel, 5, &first, &second);
  EXPECT_EQ(first, 4);   // an empty CustomFile value: the DefaultFile's Light, -1 there: the DefaultFile's 4
  EXPECT_EQ(second, -7);  // no key: untouched
  first = second = -7;
  // Mode 5 is the last one read above; 6 and -1 lie outside the range and must leave both numbers
  // as they were.
  ReadColorMatching(kModel, 6, &first, &second);
  ReadColorMatching(kModel, -1, &first, &second);
  EXPECT_EQ(first, -7);
  EXPECT_EQ(second, -7);
}

// ---- the shipped sample models

class SampleModelDefaultsTest : public zdtest::SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    ASSERT_TRUE(PlatformSetProcessModulePath(kPluginPath));
    ASSERT_TRUE(InitProcessState(GetModuleHandleW(nullptr)));
  }
  void TearDown() override {
    FreeProcessState();
    PlatformSetProcessModulePath(nullptr);
    SampleMachine::TearDown();
  }
  static std::unique_ptr<ModelRecord> Parse(const char16_t* driver) {
    auto record = NewRecord();
    ParseModelDataFiles(driver, record.get());
    return record;
  }
};

TEST_F(SampleModelDefaultsTest, ColourA4ModelTakesItsCustomFileOverrides) {
  // Most of the values checked below differ from the built-in record, for example print quality -3
  // against 1 and watermark colour 0xFF against 0xC0C0C0, so they can only come from the model's
  // files.
  auto record = Parse(u"VEK CL4100 QC");
  const ModelDefaults& d = record->defaults;
  EXPECT_EQ(d.copies, 1);  // one copy, as a new printer prints
  EXPECT_EQ(d.collate, 1);
  EXPECT_EQ(d.hdd, 0);      // empty in the CustomFile
  EXPECT_EQ(d.banding, 0);  // "Maybe"
  EXPECT_EQ(d.spoolEmf, 0);
  EXPECT_EQ(d.autoTray, 0);
  EXPECT_EQ(Text(d.wmFont), u"Dutch 801");
  EXPECT_EQ(d.wmColor, 0xFF);
  EXPECT_EQ(d.registColor, 0);
  EXPECT_EQ(d.wmFontSize, 96);
  EXPECT_EQ(d.printQuality, -3);
  // [SUBSTTABLE] 1..3; key 5 follows a gap.
  EXPECT_EQ(Text(record->substitutions[2].toFont), u"Courier 10 Pitch");
  // Key 4 is missing, so the row is empty and key 5 is never reached.
  EXPECT_EQ(record->substitutions[3].toFont[0], 0);
  EXPECT_EQ(record->userSizeLimits.groups[kUserSizeFreePortrait][kUserSizeMinWidthMm10], 762);
  // The limits are in tenths of a millimetre: 762 is 3 inches and 3556 is 14 inches.
  EXPECT_EQ(record->userSizeLimits.groups[kUserSizeFreeLandscape][kUserSizeMaxWidthMm10], 3556);
  EXPECT_EQ(record->sourceMasks[1], 0x5001008Fu);  // A5 (row 1): TRAY.12___AMP__ + STK.U_ + EJS__L__PS
  EXPECT_EQ(record->mediaRows[7].mask, 0x5001000Cu);

  int first = -7, second = -7;
  ReadColorMatching(u"VEK CL4100 QC", 1, &first, &second);
  EXPECT_EQ(first, 5);   // Vivid: 5 in the CustomFile
  EXPECT_EQ(second, 2);  // Light: -1 in the CustomFile, 2 in the DefaultFile
}

TEST_F(SampleModelDefaultsTest, OtherModels) {
  auto a3 = Parse(u"VEK CL6500 QC");
  EXPECT_EQ(a3->defaults.jobType, 0);
  EXPECT_EQ(a3->defaults.finisher, 1);
  EXPECT_EQ(a3->defaults.jobSpool, 0);  // "Yes" is no number
  EXPECT_EQ(a3->defaults.overlapWidth, 100);
  EXPECT_EQ(a3->defaults.finishingMode, 0);  // one page a sheet, no booklet
  EXPECT_EQ(a3->defaults.coverSource, 2);
  EXPECT_EQ(a3->defaults.coverSourceCode, 259);
  EXPECT_EQ(a3->userSizeLimits.groups[kUserSizeFinisherPortrait][kUserSizeMaxLengthMm10], 13000);
  // Both variables are used again for the last model without a reset. That still proves something,
  // because the 6 and 0 expected there differ from the 1 and 1 left here.
  int first = -7, second = -7;
  ReadColorMatching(u"VEK CL6500 QC", 0, &first, &second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  auto mono = Parse(u"VEK ML3200 QC");
  EXPECT_EQ(mono->defaults.colorMode, 1);
  EXPECT_EQ(mono->defaults.spoolEmf, 1);
  EXPECT_EQ(Text(mono->defaults.wmFont), u"Swiss 721");
  EXPECT_EQ(mono->defaults.wmWeight, 700);
  for (int r = 0; r < 15; ++r) EXPECT_EQ(mono->mediaRows[r].mask, kAllSourcesMask) << r;

  auto japan = Parse(u"VEK CL4100J QC");
  EXPECT_EQ(japan->defaults.orientation, 1);
  EXPECT_EQ(japan->defaults.fitPage, 1);
  // This model's substitution list ends after two rows, so the third is empty.
  EXPECT_EQ(Text(japan->substitutions[2].toFont), u"");
  EXPECT_EQ(japan->substitutions[1].number, -2);
  ReadColorMatching(u"VEK CL4100J QC", 3, &first, &second);
  EXPECT_EQ(first, 6);   // DigitalCamera
  EXPECT_EQ(second, 0);  // Natural: -1 in the CustomFile, 0 in the DefaultFile
}

}  // namespace
