// The PaperTable from [AllPaper], the string-id code table, the ScreenTables
// from the screen module, and BuildGlobalTables over an installed package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "platform/system/resource.h"
#include "platform/system/resource_container.h"
#include "settings/global_tables.h"
#include "settings/process_lock.h"
#include "tests/support/fresh_machine.h"

namespace {

constexpr const char16_t* kPaperFile = u"C:\\Data\\PAPER.INI";

class GlobalTablesTest : public zdtest::FreshMachine {
 protected:
  // Runs for every test here, including those that never called InitProcessState. The global paper
  // and screen tables are not reset, so a test that depends on their former contents fills them
  // first.
  void TearDown() override {
    FreeProcessState();
    PlatformSetProcessModulePath(nullptr);
    FreshMachine::TearDown();
  }
  // Takes a platform path, maps it into the machine's folder and creates the parent folders.
  // Binary mode matters because the same helper writes a module as well as INI text.
  void WriteBytes(const char16_t* platformPath, const std::string& bytes) {
    std::string linux = Linux(platformPath);
    std::filesystem::create_directories(std::filesystem::path(linux).parent_path());
    std::ofstream(linux, std::ios::binary) << bytes;
  }
  // A file that cannot be opened gives an empty string and no error, so callers notice it only
  // through their later checks.
  static std::string ReadLinuxFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Installs the shipped settings data and screen module into the driver
  // folder and makes this program the plug-in that reads them.
  void InstallPackage() {
    // The data files come from the source tree and the screen module from the build folder.
    // copy_file is used without an overwrite option and throws if a target exists, so this can run
    // only once per fresh machine.
    std::string driverDir = Linux(platform::kDriverDir);
    std::filesystem::create_directories(driverDir);
    for (const auto& e : std::filesystem::directory_iterator(std::string(ZD_SOURCE_DIR) + "/data/driver"))
      std::filesystem::copy_file(e.path(), driverDir + "/" + e.path().filename().string());
    std::filesystem::copy_file(std::string(ZD_BIN_DIR) + "/ZDHKSCRN.DLL", driverDir + "/ZDHKSCRN.DLL");
    // The path has to be in place before the process state is initialised from this module's
    // handle.
    ASSERT_TRUE(PlatformSetProcessModulePath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK_UI.DLL"));
    ASSERT_TRUE(InitProcessState(GetModuleHandleW(nullptr)));
  }
  // Opens the built module directly, without the machine or the loader, to get reference bytes for
  // comparing the global tables. The result is null if loading fails.
  static std::unique_ptr<platform::ResourceContainer> ShippedScreens() {
    DWORD error = 0;
    return platform::ResourceContainer::Load(std::string(ZD_BIN_DIR) + "/ZDHKSCRN.DLL", error);
  }
};

struct CodeCase {
  const char* name;
  int row;
  int16_t code;
  int16_t nameId;
  int16_t displayId;
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

// Needs no machine, since the ids depend only on the row, the code and the built-in table.
class PaperCodeTableTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(PaperCodeTableTest, GivesTheStringIdsOfTheRow) {
  // Starting from 0 makes an id that was never written show up, because no case expects 0.
  int16_t nameId = 0, displayId = 0;
  LookUpPaperStringIds(GetParam().row, GetParam().code, &nameId, &displayId);
  EXPECT_EQ(nameId, GetParam().nameId);
  EXPECT_EQ(displayId, GetParam().displayId);
}

// The search starts at the entry with the row's own number and goes forward, so entries before the
// row are not seen. Row 30 with code 8 therefore reaches the same ids as row 33, 318 and 9018,
// while row 23 meets an earlier entry of that code and gets 325. When nothing matches, entry 0
// supplies 300 and 9000; from row 36 on that is the result even for code 69, which row 35 still
// finds.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaperCodeTableTest,
    ::testing::Values(CodeCase{"Row5Code9FallsBackToEntry0", 5, 9, 300, 9000},
                      CodeCase{"Row33Code8", 33, 8, 318, 9018}, CodeCase{"Row23Code8", 23, 8, 325, 9025},
                      CodeCase{"Row30Code8SearchesForward", 30, 8, 318, 9018},
                      CodeCase{"Row0Code9", 0, 9, 300, 9000}, CodeCase{"Row19Code256", 19, 256, 320, 9020},
                      CodeCase{"Row35Code69", 35, 69, 310, 9010},
                      CodeCase{"Row36AndBeyondTakeEntry0", 36, 69, 300, 9000},
                      CodeCase{"UnknownCode", 2, 999, 300, 9000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlobalTablesTest, LoadPaperTableFillsRowsUntilTheFirstAbsentKey) {
  // The non-zero fill shows later that rows and fields without data were really cleared.
  std::memset(g_paperTable, 0x33, sizeof g_paperTable);
  // The main key holds code, name, flags, extra, width and length. The _port1 and _land1 keys hold
  // the printable width and length, left, top, the byte count and the text. Key 4 is absent, so
  // key 5 must not be reached.
  WriteBytes(kPaperFile,
             "[AllPaper]\n"
             "AllPaper1=9,\"A4\",0x20,77,2480,3508\n"
             "AllPaper_port1=2380,3408,50,51,3,\"A4P\"\n"
             "AllPaper_land1=3408,2380,52,53,20,\"LANDSCAPE TEXT\"\n"
             "AllPaper_mmSize1=2100,2970\n"
             "AllPaper2=256,\"Custom %d x %d\",1,0,3508,5100\n"
             "AllPaper3=1,\"" +
                 std::string(100, 'L') +
                 "\",0,0,2550,3300\n"
                 "AllPaper5=8,\"after the gap\",0,0,1,1\n");
  // Key n fills row n - 1, so the three keys before the gap become rows 0 to 2.
  EXPECT_EQ(LoadPaperTable(kPaperFile), 3);

  const PaperTableRow& a4 = g_paperTable[0];
  EXPECT_EQ(a4.code, 9);
  EXPECT_EQ(std::u16string(a4.name), u"A4");
  EXPECT_EQ(a4.nameStringId, 300);
  EXPECT_EQ(a4.displayStringId, 9000);
  EXPECT_EQ(a4.flags, 0x20);
  EXPECT_EQ(a4.extra, 77);
  EXPECT_EQ(a4.width, 2480);
  EXPECT_EQ(a4.length, 3508);
  EXPECT_EQ(a4.portrait.printableWidth, 2380);
  EXPECT_EQ(a4.portrait.top, 51);
  EXPECT_EQ(a4.portrait.textBytes, 3);
  // The text is three bytes long and the rest of the 8-byte field must be zero, so all 8 bytes are
  // compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a4.portrait.text), 8), std::string("A4P\0\0\0\0\0", 8));
  // A byte count larger than the field is cut to its 8 bytes.
  EXPECT_EQ(a4.landscape.textBytes, 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a4.landscape.text), 8), "LANDSCAP");
  EXPECT_EQ(a4.landscape.left, 52);
  EXPECT_EQ(a4.metricWidth, 2100);
  EXPECT_EQ(a4.metricLength, 2970);

  // No portrait, landscape or millimetre keys: those fields stay zero.
  const PaperTableRow& custom = g_paperTable[1];
  EXPECT_EQ(std::u16string(custom.name), u"Custom %d x %d");
  // The flag text 1 in the file is the variable-size bit, which goes with the %d places in the
  // name.
  EXPECT_EQ(custom.flags, PAPER_FLAG_VARIABLE_SIZE);
  EXPECT_EQ(custom.nameStringId, 320);
  EXPECT_EQ(custom.portrait.printableWidth, 0);
  EXPECT_EQ(custom.landscape.textBytes, 0);
  EXPECT_EQ(custom.metricWidth, 0);
  EXPECT_EQ(custom.metricLength, 0);

  // A long name is cut to 63 characters and its zero.
  EXPECT_EQ(std::u16string(g_paperTable[2].name), std::u16string(63, u'L'));
  // Ids depend on the row as well as the code: here code 1 is looked up from row 2.
  EXPECT_EQ(g_paperTable[2].nameStringId, 305);

  // Rows after the last one read are zero.
  const BYTE* rest = reinterpret_cast<const BYTE*>(&g_paperTable[3]);
  // Rows 3 to 63 are the remaining 61 of the 64. The fill of 0x33 must be gone from all their
  // bytes.
  EXPECT_EQ(std::count(rest, rest + sizeof(PaperTableRow) * 61, 0), static_cast<long>(sizeof(PaperTableRow) * 61));
}

TEST_F(GlobalTablesTest, LoadPaperTableReadsAtMost64Rows) {
  std::string text = "[AllPaper]\n";
  // Keys 65 to 70 are present without a gap, so only the size of the table can end the reading.
  // Row 63 then holds key 64.
  for (int n = 1; n <= 70; ++n) text += "AllPaper" + std::to_string(n) + "=" + std::to_string(n) + ",\"P\",0,0,1,1\n";
  WriteBytes(kPaperFile, text);
  EXPECT_EQ(LoadPaperTable(kPaperFile), 64);
  EXPECT_EQ(g_paperTable[63].code, 64);
}

TEST_F(GlobalTablesTest, MissingFileOrSectionGivesNoRows) {
  EXPECT_EQ(LoadPaperTable(u"C:\\Data\\MISSING.INI"), 0);
  WriteBytes(kPaperFile, "[VERSION]\nVer=3\n");
  EXPECT_EQ(LoadPaperTable(kPaperFile), 0);
  // Finding no rows must still leave the first row without a code from an earlier load.
  EXPECT_EQ(g_paperTable[0].code, 0);
}

TEST_F(GlobalTablesTest, ShippedPaperTableHasItsRows) {
  std::string text = ReadLinuxFile(std::string(ZD_SOURCE_DIR) + "/data/driver/ZDHKPAPR.INI");
  WriteBytes(kPaperFile, text);
  int rows = LoadPaperTable(kPaperFile);
  // Fixed to the shipped file, so adding or removing a paper there means changing this number, and
  // the count of variable papers below.
  ASSERT_EQ(rows, 20);
  std::set<int16_t> codes;
  int variable = 0, withArea = 0, metric = 0;
  for (int r = 0; r < rows; ++r) {
    const PaperTableRow& row = g_paperTable[r];
    codes.insert(row.code);
    EXPECT_GT(row.width, 0) << r;
    EXPECT_GT(row.length, 0) << r;
    if (row.flags & PAPER_FLAG_VARIABLE_SIZE) {
      ++variable;
      // A paper of variable size needs a number placeholder in its name, which is where its
      // measurements go.
      EXPECT_NE(std::u16string(row.name).find(u"%d"), std::u16string::npos) << r;
    }
    if (row.portrait.printableWidth) {
      ++withArea;
      EXPECT_LT(row.portrait.printableWidth, row.width) << r;
      // Turning the page swaps the sides, so the printable width in landscape has to equal the
      // printable length in portrait.
      EXPECT_EQ(row.landscape.printableWidth, row.portrait.printableLength) << r;
    }
    if (row.metricWidth) ++metric;
    // The row's string ids are those of an entry for its own code, not the
    // fallback of a row that stands after every entry of its code.
    bool ownEntry = false;
    // Because the lookup starts at the row number, moving a paper further down the INI file can
    // push it past the entries of its code. It would then silently take the ids of entry 0, which
    // this search through the whole code table detects.
    for (const PaperStringIds& e : kPaperCodeTable)
      ownEntry |= e.code == row.code && e.nameStringId == row.nameStringId &&
                  e.displayStringId == row.displayStringId;
    EXPECT_TRUE(ownEntry) << "row " << r << " code " << row.code << " takes the ids " << row.nameStringId;
  }
  for (int16_t code : {1, 8, 9, 13, 256, 263, 264}) EXPECT_TRUE(codes.count(code)) << code;
  EXPECT_EQ(variable, 3);
  // Every paper has its printable area, the sizes the job gives included.
  EXPECT_EQ(withArea, rows);
  // Metric sizes are optional in the file: some papers have them and some do not.
  EXPECT_GT(metric, 0);
  EXPECT_LT(metric, rows);
}

TEST_F(GlobalTablesTest, LoadScreenTableCopiesWholeTablesOnly) {
  platform::ResourceContainerWriter writer;
  std::string table(kScreenTableSize, '\0');
  // Since 7 is odd, the pattern takes 256 different values before it repeats, so a copy shifted by
  // a few bytes would not compare equal.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char>(i * 7);
  std::string longer = table + "tail";
  // Numbers 3 and 4 are complete, the second with extra bytes at its end; number 5 is too short.
  // Number 6 has the right size but is stored under type 10, so a search for type 263 must miss
  // it. Number 7 is not added at all.
  ASSERT_TRUE(writer.Add(platform::ResourceKey::Id(263), platform::ResourceKey::Id(3), 0, table));
  ASSERT_TRUE(writer.Add(platform::ResourceKey::Id(263), platform::ResourceKey::Id(4), 0, longer));
  ASSERT_TRUE(writer.Add(platform::ResourceKey::Id(263), platform::ResourceKey::Id(5), 0, std::string(100, 'x')));
  ASSERT_TRUE(writer.Add(platform::ResourceKey::Id(10), platform::ResourceKey::Id(6), 0, table));
  WriteBytes(u"C:\\Data\\SCREENS.DLL", writer.Serialize());

  // Slots that must stay untouched are recognised by this fill.
  std::memset(g_screenTables, 0xEE, sizeof g_screenTables);
  struct Step {
    int slot;
    bool copied;
  };
  for (Step s : {Step{3, true}, Step{4, true}, Step{5, false}, Step{6, false}, Step{7, false}}) {
    // The module is loaded anew in each step because LoadScreenTable releases the handle it is
    // given, whether or not it copies. A second FreeLibrary must therefore fail.
    HMODULE module = LoadLibraryExW(u"C:\\Data\\SCREENS.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(LoadScreenTable(s.slot, s.slot, module), s.copied ? TRUE : FALSE) << s.slot;
    EXPECT_FALSE(FreeLibrary(module)) << "the module is released, slot " << s.slot;
    // Slots count from 1 and the array from 0. For the longer resource only the first
    // kScreenTableSize bytes are expected.
    std::string got(reinterpret_cast<const char*>(g_screenTables[s.slot - 1].bytes), kScreenTableSize);
    EXPECT_EQ(got, s.copied ? table : std::string(kScreenTableSize, '\xEE')) << s.slot;
  }
  // Slots out of range copy nothing and still release the module.
  for (int slot : {0, 19}) {
    // Resource 3 is a good table, so the refusal can only come from the slot number. The valid
    // slots are 1 to 18.
    HMODULE module = LoadLibraryExW(u"C:\\Data\\SCREENS.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_FALSE(LoadScreenTable(slot, 3, module));
    EXPECT_FALSE(FreeLibrary(module));
  }
  EXPECT_FALSE(LoadScreenTable(1, 1, nullptr));
}

TEST_F(GlobalTablesTest, BuildGlobalTablesLoadsTheInstalledPackage) {
  InstallPackage();
  std::memset(g_screenTables, 0, sizeof g_screenTables);
  // A stale count of 64 shows that building replaces the row count with the 20 rows actually read.
  g_paperTableRows = 64;
  BuildGlobalTables();
  EXPECT_EQ(g_paperTableRows, 20);
  EXPECT_EQ(g_paperTable[0].code, 9);

  auto shipped = ShippedScreens();
  ASSERT_TRUE(shipped);
  // Each slot is loaded from the resource of the same number, so slot 1 in array place 0 is
  // compared with resource 1.
  for (int slot = 1; slot <= kScreenTableCount; ++slot) {
    DWORD error = 0;
    const platform::ResourceEntry* e =
        shipped->FindExact(platform::ResourceKey::Id(263), platform::ResourceKey::Id(static_cast<WORD>(slot)), 0);
    ASSERT_NE(e, nullptr) << slot << " " << error;
    ASSERT_EQ(e->size, kScreenTableSize);
    EXPECT_EQ(std::memcmp(g_screenTables[slot - 1].bytes, e->data, kScreenTableSize), 0) << slot;
  }
}

TEST_F(GlobalTablesTest, DamagedOrMissingDataKeepsScreensAndEmptiesPapers) {
  InstallPackage();
  std::string driverDir = Linux(platform::kDriverDir);
  // A screen module that is no container and a missing paper file.
  std::ofstream(driverDir + "/ZDHKSCRN.DLL", std::ios::binary | std::ios::trunc) << "MZ damaged module";
  std::filesystem::remove(driverDir + "/ZDHKPAPR.INI");
  // The two kinds of table fail differently: a screen module that cannot be read leaves the
  // earlier screens in place, while a missing paper file empties the paper table. The fill makes
  // the kept screens visible.
  std::memset(g_screenTables, 0x42, sizeof g_screenTables);
  BuildGlobalTables();
  EXPECT_EQ(g_paperTableRows, 0);
  EXPECT_EQ(g_paperTable[0].code, 0);
  for (int slot = 0; slot < kScreenTableCount; ++slot)
    EXPECT_EQ(g_screenTables[slot].bytes[kScreenTableSize - 1], 0x42) << slot + 1;

  // Without a screen module name in the .DAT file nothing is loaded either.
  std::string dat = ReadLinuxFile(driverDir + "/ZDHK.DAT");
  size_t at = dat.find("InitDataFile1=");
  // Stops here if the key is gone, because replace throws for a position of npos.
  ASSERT_NE(at, std::string::npos);
  // Only the key is renamed and its value stays, so the file is otherwise intact and the name of
  // the screen module can no longer be looked up.
  dat.replace(at, std::string("InitDataFile1=").size(), "Unused=");
  std::ofstream(driverDir + "/ZDHK.DAT", std::ios::binary | std::ios::trunc) << dat;
  BuildGlobalTables();
  EXPECT_EQ(g_screenTables[0].bytes[0], 0x42);
}

// The shipped screens: slots 1-9 clustered dots, 10-18 lines, each ink a
// full tile of thresholds at its own angle.
TEST(ShippedScreensTest, EveryTableHoldsFourInksAtDistinctAngles) {
  // Reads the built module straight from disk, so a failure here concerns the data itself and not
  // the loading code.
  DWORD error = 0;
  auto shipped = platform::ResourceContainer::Load(std::string(ZD_BIN_DIR) + "/ZDHKSCRN.DLL", error);
  ASSERT_TRUE(shipped);
  std::set<std::string> distinct;
  for (int slot = 1; slot <= kScreenTableCount; ++slot) {
    const platform::ResourceEntry* e =
        shipped->FindExact(platform::ResourceKey::Id(263), platform::ResourceKey::Id(static_cast<WORD>(slot)), 0);
    ASSERT_NE(e, nullptr) << slot;
    ASSERT_EQ(e->size, kScreenTableSize) << slot;
    const BYTE* t = e->data;
    distinct.insert(std::string(reinterpret_cast<const char*>(t), kScreenTableSize));
    EXPECT_EQ(t[0], slot <= 9 ? 1 : 2) << slot;
    EXPECT_EQ(t[3], 4) << slot;
    std::set<int> angles;
    for (int ink = 0; ink < 4; ++ink) {
      // After a 4-byte table header each ink has a block of 320 bytes: 4 bytes of its own header
      // and room for 316 thresholds. Ink 2, for example, starts at 4 + 640 = 644.
      const BYTE* b = t + 4 + ink * 320;
      int w = b[0], h = b[1];
      // The angle is stored low byte first in 16 bits.
      angles.insert(b[2] | b[3] << 8);
      ASSERT_GT(w * h, 0);
      // Keeps the loops below inside this ink's block, as a larger tile would run into the next
      // ink.
      ASSERT_LE(w * h, 316);
      std::set<int> levels;
      for (int i = 0; i < w * h; ++i) {
        // Zero is reserved for the unused bytes behind the tile, so no threshold within it may be
        // zero.
        EXPECT_GE(b[4 + i], 1) << slot << "/" << ink;
        levels.insert(b[4 + i]);
      }
      // A tile with a single level could not render shades, so at least two must occur.
      EXPECT_GT(levels.size(), 1u) << slot << "/" << ink;
      for (int i = w * h; i < 316; ++i) EXPECT_EQ(b[4 + i], 0) << slot << "/" << ink;
    }
    EXPECT_EQ(angles.size(), 4u) << slot;
  }
  // No two of the 18 slots may hold the same table.
  EXPECT_EQ(distinct.size(), 18u);
}

}  // namespace
