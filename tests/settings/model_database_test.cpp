// The ModelDatabase of the user-interface plug-in: refreshes from the data
// files and the caches, the cache file layouts, stale and damaged caches,
// and the stability of record addresses when the database grows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/memory.h"
#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/dat_file.h"
#include "settings/global_tables.h"
#include "settings/model_database.h"
#include "interfaces/private_devmode.h"
#include "settings/process_lock.h"
#include "tests/settings/database_machine.h"

namespace {

// The section of this driver exists in the data files from the start, and its DefaultFile is
// ZDHK41D.INI, which is why its model cache is named ZDHK41D.cah.
constexpr const char16_t* kModelA = u"VEK CL4100 QC";
constexpr const char16_t* kModelB = u"VEK CL4100 QC B";  // added by tests, same data files as A

using zdtest::DriverFile;

// Most tests follow one pattern: a first Refresh parses the data files and writes both caches,
// ChangeDataQuietly alters the data, and StartNewProcess drops what is in memory. A second Refresh
// then shows where its values came from: 7792 and "A4" mean a cache, 1234 and "A4new" mean a
// parse. The database, the paper table, the screen tables and the row count are globals, so the
// fixture has to reset them itself.
class ModelDatabaseTest : public zdtest::DatabaseMachine {
 protected:
  ModelDatabaseTest() : DatabaseMachine(u"ZDHK_UI.DLL") {}
  void TearDown() override {
    DatabaseMachine::TearDown();
    // A parse lowers the row count (to 20 with the test data), and it is a global, so without this
    // the next test would not start from the full table.
    g_paperTableRows = kPaperTableRows;
  }
  // What a new process starts with: no database, empty tables, row count 64.
  static void StartNewProcess() {
    // This frees the records, so a pointer taken from Refresh or FindModelRecord before this call
    // must not be used after it. Tests copy what they want to compare first.
    FreeModelDatabase();
    std::memset(g_paperTable, 0, sizeof g_paperTable);
    std::memset(g_screenTables, 0, sizeof g_screenTables);
    g_paperTableRows = kPaperTableRows;
  }
  std::u16string TablesCache() const { return cacheFolder_ + u"\\ZDHKSCRN.cah"; }
  std::u16string ModelCacheOfA() const { return cacheFolder_ + u"\\ZDHK41D.cah"; }
  // A file that cannot be opened reads as an empty string, so a missing cache shows up as a wrong
  // size or an empty result rather than as an error here.
  std::string Read(const std::u16string& path) const {
    std::ifstream in(Linux(path.c_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::u16string& path, const std::string& bytes) const {
    std::ofstream(Linux(path.c_str()), std::ios::binary | std::ios::trunc) << bytes;
  }
  // The assertion leaves only this helper when the write fails. The calling test is marked as
  // failed but runs on.
  static void SetKey(const char16_t* file, const char16_t* section, const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, DriverFile(file).c_str()));
  }
  // Changes data without changing its Ver: a parse shows the change, a load
  // from a cache does not.
  static void ChangeDataQuietly() {
    // This value reaches the model record as caps.availableMemory, which is 7792 before the
    // change. The paper line below reaches g_paperTable[0], so one call makes both the model data
    // and the shared tables distinguishable.
    SetKey(u"ZDHK41C.INI", u"PRINTERINFO", u"dwDefAvlMemory", u"\"1234\"");
    SetKey(u"ZDHKPAPR.INI", u"AllPaper", u"AllPaper1", u"9,\"A4new\",0,0,2480,3508");
  }
  // B names the same DefaultFile as A, and cache names derive from that file name, so the two
  // drivers compete for one model cache file.
  static void AddDriverB() {
    SetKey(u"ZDHK.DAT", kModelB, u"DefaultFile", u"ZDHK41D.INI");
    SetKey(u"ZDHK.DAT", kModelB, u"CustomFile", u"ZDHK41C.INI");
  }
  // The result of RefreshModelDatabase is not used because it does not report success: with no
  // versions passed it is FALSE even when the record loads. The lookup afterwards is what tells,
  // and it gives null when no record exists.
  static ModelRecord* Refresh(const char16_t* name, BOOL force = FALSE) {
    RefreshModelDatabase(name, nullptr, force);
    return FindModelRecord(name);
  }
  // The result points into the string's own buffer, so it is valid only while that string lives.
  // Passing Read(...) directly works inside a single expression; keeping the pointer beyond it
  // would leave it dangling.
  static const ModelCache* AsModelCache(const std::string& bytes) {
    return reinterpret_cast<const ModelCache*>(bytes.data());
  }
  static const GlobalTablesCache* AsTablesCache(const std::string& bytes) {
    return reinterpret_cast<const GlobalTablesCache*>(bytes.data());
  }
};

TEST_F(ModelDatabaseTest, CacheNamesComeFromTheDataFileNames) {
  WCHAR out[MAX_PATH];
  ASSERT_TRUE(BuildCacheFileName(u"Common", u"InitDataFile1", out, MAX_PATH));
  EXPECT_EQ(std::u16string(out), TablesCache());
  ASSERT_TRUE(BuildCacheFileName(kModelA, u"DefaultFile", out, MAX_PATH));
  EXPECT_EQ(std::u16string(out), ModelCacheOfA());
  // A name without a section gives no file name, and the buffer must then hold an empty string
  // rather than leftovers from the call before.
  EXPECT_FALSE(BuildCacheFileName(u"No Such Driver", u"DefaultFile", out, MAX_PATH));
  EXPECT_EQ(out[0], 0);
  // Ten characters cannot hold the result: "\ZDHK41D.cah" alone takes twelve, before the folder
  // and the terminator.
  EXPECT_FALSE(BuildCacheFileName(kModelA, u"DefaultFile", out, 10));
}

TEST_F(ModelDatabaseTest, CachesHoldTheirLayouts) {
  ModelRecord* record = Refresh(kModelA);
  ASSERT_NE(record, nullptr);
  // Every slot gets its own bytes, so the stored order shows in the file.
  for (int s = 0; s < 18; ++s) std::memset(&g_screenTables[s], s + 1, sizeof(ScreenTable));
  // The refresh has already written this cache with the parsed screens. Writing it again stores
  // the marked tables over them.
  WriteGlobalTablesCache();
  std::string tables = Read(TablesCache());
  // The size is 8 bytes of size word and versions, 64 paper rows of 184 bytes (11776) and 18
  // screen tables of 1284 bytes (23112), together 34896. The screens therefore begin at offset
  // 11784.
  ASSERT_EQ(tables.size(), 34896u);
  EXPECT_EQ(AsTablesCache(tables)->size, 34896u);
  EXPECT_EQ(AsTablesCache(tables)->initData2, 1);
  EXPECT_EQ(AsTablesCache(tables)->initData3, 1);
  EXPECT_EQ(std::memcmp(tables.data() + 8, g_paperTable, sizeof g_paperTable), 0);
  // The file does not keep the screens in memory order. Position 4 of the file holds the bytes
  // marked 7, which is g_screenTables[6], and position 5 holds those marked 5, which is
  // g_screenTables[4]. A writer and a reader that disagree on this order would swap screens
  // without any size check noticing.
  const int order[18] = {1, 2, 3, 4, 7, 5, 8, 6, 9, 10, 11, 12, 13, 16, 14, 17, 15, 18};
  for (int k = 0; k < 18; ++k) {
    EXPECT_EQ(tables[11784 + 1284 * k], order[k]) << k;
    // Offset 1283 is the last byte of a 1284-byte table, so checking both ends shows that the
    // whole table is in place and not shifted.
    EXPECT_EQ(tables[11784 + 1284 * k + 1283], order[k]) << k;
  }
  // Read back in a new process, each slot gets its own table again.
  StartNewProcess();
  ASSERT_NE(Refresh(kModelA), nullptr);
  for (int s = 0; s < 18; ++s) EXPECT_EQ(g_screenTables[s].bytes[100], s + 1) << s;
  // The earlier pointer went away with the freed database, so the record has to be looked up again
  // before it is compared with the file.
  record = FindModelRecord(kModelA);

  std::string model = Read(ModelCacheOfA());
  // A 4-byte size word is followed by the record of 18056 bytes. Within the record the caps begin
  // at 16 and the defaults at 2000, which is 16 plus the 1984 bytes of caps.
  ASSERT_EQ(model.size(), 18060u);
  EXPECT_EQ(AsModelCache(model)->size, 18060u);
  const ModelRecord& stored = AsModelCache(model)->record;
  EXPECT_EQ(std::u16string(stored.caps.driverName), kModelA);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(model.data() + 4 + 2000)), kModelA);
  // Pointers are stored as screen slots, never as addresses.
  for (int i = 0; i < kScreenNumberCapacity; ++i) {
    uint64_t mesh, line;
    // The slots lie at offsets such as 1396, which is not a multiple of eight, so they are copied
    // out instead of being read through a 64-bit pointer.
    std::memcpy(&mesh, model.data() + 4 + 16 + 1376 + 8 * i, 8);
    std::memcpy(&line, model.data() + 4 + 16 + 1632 + 8 * i, 8);
    const ScreenTable* meshTable = record->caps.meshScreens[i];
    // A slot is the table's index plus one, which leaves 0 free to mean no screen: a pointer to
    // g_screenTables[0] is stored as 1 and one to g_screenTables[17] as 18.
    EXPECT_EQ(mesh, meshTable ? static_cast<uint64_t>(meshTable - g_screenTables + 1) : 0u) << i;
    EXPECT_LE(line, 18u) << i;
  }
  EXPECT_EQ(std::memcmp(model.data() + 4 + 1984 + 16, &record->defaults, sizeof(ModelDefaults)), 0);
}

// The saved-settings blocks inside the record belong to the user: a model
// cache written while they are filled carries zeros in their place.
TEST_F(ModelDatabaseTest, ModelCacheNeverCarriesTheSavedSettingsBlocks) {
  ModelRecord* record = Refresh(kModelA);
  ASSERT_NE(record, nullptr);
  std::memset(&record->savedCaps, 0x5A, sizeof record->savedCaps);
  std::memset(&record->savedDefaults, 0x5A, sizeof record->savedDefaults);
  WriteModelCache(kModelA, record);
  std::string model = Read(ModelCacheOfA());
  ASSERT_EQ(model.size(), 18060u);
  // The two blocks are adjacent, 1984 bytes of caps and 2404 of defaults from record offset 13664,
  // so one comparison of 4388 zeros covers both.
  EXPECT_EQ(std::string(model.data() + 4 + 13664, 1984 + 2404), std::string(1984 + 2404, '\0'));
  // The zeros belong in the file only. The last byte of the live block must still be filled, since
  // writing a cache may not wipe the user's settings in memory.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&record->savedDefaults)[2403], 0x5A);
  std::memset(&record->savedCaps, 0, sizeof record->savedCaps);
  std::memset(&record->savedDefaults, 0, sizeof record->savedDefaults);
}

TEST_F(ModelDatabaseTest, SecondProcessLoadsBothCachesWithoutParsing) {
  ModelRecord* first = Refresh(kModelA);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->loaded, 1u);
  EXPECT_EQ(first->caps.availableMemory, 7792);
  // A parse sets the count to the rows it found, here 20. Loading the tables from the cache leaves
  // it at 64, as checked below, so the count also tells the two paths apart.
  EXPECT_EQ(g_paperTableRows, 20);
  std::string tablesBefore = Read(TablesCache()), modelBefore = Read(ModelCacheOfA());
  // This has to be a copy, because StartNewProcess frees the record it comes from.
  ModelCaps capsBefore = first->caps;

  ChangeDataQuietly();
  StartNewProcess();
  ModelRecord* again = Refresh(kModelA);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->loaded, 1u);
  EXPECT_EQ(again->caps.availableMemory, 7792);  // from the cache, not the changed file
  EXPECT_EQ(std::u16string(g_paperTable[0].name), u"A4");
  EXPECT_EQ(g_paperTableRows, 64);
  EXPECT_EQ(GetModelDatabaseHeader()->tablesLoaded, 1u);
  // The screen pointers come back as this process's tables.
  for (int i = 0; i < kScreenNumberCapacity; ++i) EXPECT_EQ(again->caps.meshScreens[i], capsBefore.meshScreens[i]);
  // The screen tables are globals at fixed addresses within this process, so even the pointers
  // inside the caps must match byte for byte.
  EXPECT_EQ(std::memcmp(&again->caps, &capsBefore, sizeof capsBefore), 0);
  // Loading must not write: both files stay exactly as the first refresh left them.
  EXPECT_EQ(Read(TablesCache()), tablesBefore);
  EXPECT_EQ(Read(ModelCacheOfA()), modelBefore);
}

TEST_F(ModelDatabaseTest, CustomFileVersionReparsesOnlyThatModel) {
  ASSERT_NE(Refresh(kModelA), nullptr);
  std::string tablesBefore = Read(TablesCache());
  ChangeDataQuietly();
  // Only the custom file gets a new version, so the shared tables still count as current. The
  // paper name changed on disk as well, yet it must stay "A4" in memory and in the tables cache.
  SetKey(u"ZDHK41C.INI", u"VERSION", u"Ver", u"7");
  ModelRecord* record = Refresh(kModelA);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->caps.availableMemory, 1234);
  EXPECT_EQ(record->versions.customFile, 7);
  EXPECT_EQ(AsModelCache(Read(ModelCacheOfA()))->record.versions.customFile, 7);
  EXPECT_EQ(AsModelCache(Read(ModelCacheOfA()))->record.caps.availableMemory, 1234);
  EXPECT_EQ(Read(TablesCache()), tablesBefore);
  EXPECT_EQ(std::u16string(g_paperTable[0].name), u"A4");
}

TEST_F(ModelDatabaseTest, InitDataFile3VersionRebuildsTablesAndRecord) {
  ASSERT_NE(Refresh(kModelA), nullptr);
  ChangeDataQuietly();
  // The version of this file is kept in the tables cache and in the model record, so raising it
  // makes both stale and both are parsed again. The new number must then appear in the two files,
  // the record and the database header, or the next refresh would find them stale once more.
  SetKey(u"ZDHKUSRD.INI", u"VERSION", u"Ver", u"5");
  ModelRecord* record = Refresh(kModelA);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::u16string(g_paperTable[0].name), u"A4new");
  std::string tables = Read(TablesCache());
  EXPECT_EQ(AsTablesCache(tables)->initData3, 5);
  EXPECT_EQ(std::u16string(AsTablesCache(tables)->papers[0].name), u"A4new");
  EXPECT_EQ(record->versions.initData3, 5);
  EXPECT_EQ(record->caps.availableMemory, 1234);
  EXPECT_EQ(AsModelCache(Read(ModelCacheOfA()))->record.versions.initData3, 5);
  EXPECT_EQ(GetModelDatabaseHeader()->initData3, 5);
}

TEST_F(ModelDatabaseTest, ForceReparsesEvenWithCurrentCaches) {
  ASSERT_NE(Refresh(kModelA), nullptr);
  ChangeDataQuietly();
  // No version has changed, so without the force flag this refresh would keep the old values, as
  // the tests above show.
  ModelRecord* record = Refresh(kModelA, TRUE);
  EXPECT_EQ(record->caps.availableMemory, 1234);
  EXPECT_EQ(std::u16string(AsTablesCache(Read(TablesCache()))->papers[0].name), u"A4new");
}

TEST_F(ModelDatabaseTest, ModelCacheOfAnotherDriverIsRewrittenForThisOne) {
  AddDriverB();
  ASSERT_NE(Refresh(kModelA), nullptr);
  StartNewProcess();
  // The cache file found here was written for A and its versions are current. Only the driver name
  // stored in it shows that it does not fit, so B is parsed and takes the file over.
  ModelRecord* b = Refresh(kModelB);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::u16string(b->caps.driverName), kModelB);
  EXPECT_EQ(std::u16string(b->defaults.driverName), kModelB);
  EXPECT_EQ(std::u16string(AsModelCache(Read(ModelCacheOfA()))->record.defaults.driverName), kModelB);
  // The lookup ignores case, and the defaults it returns are the part embedded in the record, not
  // a copy.
  EXPECT_EQ(FindModelDefaults(u"vek cl4100 qc b"), &b->defaults);
  // The new database was filled for B alone. Finding A's cache file must not bring in a record for
  // A.
  EXPECT_EQ(FindModelRecord(kModelA), nullptr);
}

struct VersionsCase {
  const char* name;
  bool pass;             // pass a DataVersions at all
  bool startCurrent;     // start from the current versions (else zeros)
  BOOL expected;
};
// GoogleTest picks this up by argument type and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const VersionsCase& c, std::ostream* os) { *os << c.name; }

class DataVersionsArgumentTest : public ModelDatabaseTest, public ::testing::WithParamInterface<VersionsCase> {};

TEST_P(DataVersionsArgumentTest, ComparesAndStamps) {
  // The number 3 sets this file apart from initData2, which stays at 1, so a mix-up of the two
  // fields would show.
  SetKey(u"ZDHK41D.INI", u"VERSION", u"Ver", u"3");
  DataVersions current;
  ReadCurrentDataVersions(kModelA, &current);
  ASSERT_EQ(current.defaultFile, 3);
  ASSERT_EQ(current.initData2, 1);
  DataVersions given{};
  if (GetParam().startCurrent) given = current;
  // Nonzero values here must not count as a difference, and they must be zero after the call.
  given.zero[0] = given.zero[1] = 0x5A5A;
  // TRUE means that the caller's versions differed from the current ones. Without a DataVersions
  // there is nothing to compare, so the result is FALSE.
  EXPECT_EQ(RefreshModelDatabase(kModelA, GetParam().pass ? &given : nullptr, FALSE), GetParam().expected);
  if (GetParam().pass) {
    // Eight bytes are the four 16-bit version numbers. The two zeros behind them are checked
    // separately because current is not what defines them.
    EXPECT_EQ(std::memcmp(&given, &current, 8), 0);
    EXPECT_EQ(given.zero[0], 0);
    EXPECT_EQ(given.zero[1], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataVersionsArgumentTest,
                         ::testing::Values(VersionsCase{"CurrentGivesFalse", true, true, FALSE},
                                           VersionsCase{"ZerosGiveTrue", true, false, TRUE},
                                           VersionsCase{"NoneGivesFalse", false, false, FALSE}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stamp a DEVMODE carries: the four numbers and two zeros at DEVMODE
// offset 1076, read back only from a DEVMODE long enough to hold them.
TEST(DataVersionsStampTest, StampsReadsAndCompares) {
  const DataVersions v{3, -2, 7, 0x7FFF, {0x5A5A, 0x5A5A}};
  DriverDevMode dm;
  // A nonzero fill proves that the stamp writes its two zeros itself and does not rely on the
  // memory being clear.
  std::memset(&dm, 0xEE, sizeof dm);
  dm.Public.dmSize = kPublicDevModeSize;
  dm.Public.dmDriverExtra = kPrivateDevModeSize;
  StampDataVersions(&dm.Private, v);
  const BYTE* at = reinterpret_cast<const BYTE*>(&dm) + 1076;
  // The numbers are stored low byte first: -2 becomes FE FF and 0x7FFF becomes FF 7F. The 0x5A5A
  // values passed in do not reach the DEVMODE.
  const BYTE expected[12] = {3, 0, 0xFE, 0xFF, 7, 0, 0xFF, 0x7F, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(at, expected, sizeof expected), 0);

  DataVersions back;
  ASSERT_TRUE(GetDevModeDataVersions(&dm.Public, &back));
  EXPECT_TRUE(SameDataVersions(back, v)) << "the zeros are not compared";
  EXPECT_EQ(back.zero[0], 0);
  DataVersions other = v;
  other.customFile = 1;
  EXPECT_FALSE(SameDataVersions(other, v));

  // 1083 bytes end inside the fourth number.
  dm.Public.dmDriverExtra = static_cast<WORD>(1083 - kPublicDevModeSize);
  EXPECT_FALSE(GetDevModeDataVersions(&dm.Public, &back));
  // A failed read clears the output, so the 3 left by the earlier successful read must be gone.
  EXPECT_EQ(back.initData2, 0);
  // The length is dmSize plus dmDriverExtra. Four 2-byte numbers from 1076 end at 1084, so this is
  // the shortest DEVMODE accepted, although the two zeros lie beyond it.
  dm.Public.dmDriverExtra = static_cast<WORD>(1084 - kPublicDevModeSize);
  EXPECT_TRUE(GetDevModeDataVersions(&dm.Public, &back));
  EXPECT_EQ(back.customFile, 0x7FFF);
}

// Damaged caches: each case damages one file written by a first refresh.
// An accepted cache shows the old data of a new process; a stale one is
// rebuilt from the changed data files and rewritten whole.
struct DamageCase {
  const char* name;
  bool tables;  // damage the GlobalTablesCache (else the ModelCache)
  std::function<void(std::string&)> damage;
  bool accepted;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedCacheTest : public ModelDatabaseTest, public ::testing::WithParamInterface<DamageCase> {};

template <typename T>
void Put(std::string& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

TEST_P(DamagedCacheTest, IsAcceptedOrRebuilt) {
  ASSERT_NE(Refresh(kModelA), nullptr);
  std::u16string path = GetParam().tables ? TablesCache() : ModelCacheOfA();
  std::string bytes = Read(path);
  GetParam().damage(bytes);
  Write(path, bytes);
  // The data changes only after the caches exist, with the versions untouched. A rejected cache
  // can therefore be told from an accepted one by value alone, as the version check would accept
  // both.
  ChangeDataQuietly();
  StartNewProcess();
  ModelRecord* record = Refresh(kModelA);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->loaded, 1u);
  std::string after = Read(path);
  if (GetParam().tables) {
    EXPECT_EQ(std::u16string(g_paperTable[0].name), GetParam().accepted ? u"A4" : u"A4new");
    if (!GetParam().accepted) {
      ASSERT_EQ(after.size(), 34896u);
      EXPECT_EQ(std::u16string(AsTablesCache(after)->papers[0].name), u"A4new");
    }
    // This runs for accepted caches too. A stored count of 500 must have been brought into the
    // range 0 to 8 by the load.
    for (const PaperTableRow& row : g_paperTable) {
      EXPECT_LE(row.portrait.textBytes, 8);
      EXPECT_GE(row.portrait.textBytes, 0);
    }
  } else {
    EXPECT_EQ(record->caps.availableMemory, GetParam().accepted ? 7792 : 1234);
    if (!GetParam().accepted) {
      ASSERT_EQ(after.size(), 18060u);
      EXPECT_EQ(AsModelCache(after)->record.caps.availableMemory, 1234);
    }
    // These limits hold whichever way the record was filled, so code that loops over the counts
    // cannot run past its arrays.
    EXPECT_LE(record->caps.activePapers.count, 64);
    EXPECT_GE(record->caps.activePapers.count, 0);
    EXPECT_LE(record->substitutionCount, 32);
    EXPECT_LE(record->mediaRowCount, 32);
  }
}

constexpr size_t kRec = 4;  // the record's offset in the ModelCache
constexpr size_t kCaps = kRec + 16;

// A wrong size word, a short file, an unusable name or an index outside its table rejects the
// cache, while an excessive count is limited and extra bytes at the end are ignored. Many values
// sit right at the edge: 34895 is one byte short, paper entry 64 follows the last row 63, and
// screen slot 19 follows the last slot 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCacheTest,
    ::testing::Values(
        DamageCase{"TablesTruncated", true, [](std::string& b) { b.resize(34895); }, false},
        DamageCase{"TablesOversizedIsReadToItsSize", true, [](std::string& b) { b += "extra"; }, true},
        DamageCase{"TablesWrongFirstWord", true, [](std::string& b) { Put<uint32_t>(b, 0, 34897); }, false},
        DamageCase{"TablesEmpty", true, [](std::string& b) { b.clear(); }, false},
        DamageCase{"TablesPaperNameNotEnded", true,
                   [](std::string& b) {
                     // Sixty-four characters fill the name of the first paper row completely and
                     // leave no terminator.
                     for (int i = 0; i < 64; ++i) Put<char16_t>(b, 8 + 4 + 2 * i, u'X');
                   },
                   false},
        DamageCase{"TablesTextCountTooLargeIsHeld", true, [](std::string& b) { Put<int16_t>(b, 8 + 152, 500); },
                   true},
        DamageCase{"ModelTruncated", false, [](std::string& b) { b.resize(18059); }, false},
        DamageCase{"ModelOversizedIsReadToItsSize", false, [](std::string& b) { b += std::string(100, 'z'); },
                   true},
        DamageCase{"ModelWrongFirstWord", false, [](std::string& b) { Put<uint32_t>(b, 0, 18056); }, false},
        DamageCase{"ModelDriverNameNotEnded", false,
                   [](std::string& b) {
                     for (int i = 0; i < 65; ++i) Put<char16_t>(b, kCaps + 2 + 2 * i, u'X');
                   },
                   false},
        DamageCase{"ModelCapsNameDisagreesWithTheDefaults", false,
                   [](std::string& b) { Put<char16_t>(b, kCaps + 2, u'W'); }, false},
        DamageCase{"ModelCapsNameEmpty", false, [](std::string& b) { Put<char16_t>(b, kCaps + 2, 0); }, false},
        DamageCase{"ModelDefaultsNameNotEnded", false,
                   [](std::string& b) {
                     for (int i = 0; i < 128; ++i) Put<char16_t>(b, kRec + 2000 + 2 * i, u'X');
                   },
                   false},
        DamageCase{"ModelSubstitutionNameNotEnded", false,
                   [](std::string& b) {
                     // Substitution entries of 258 bytes start at record offset 4404. This fills
                     // 64 characters at offset 128 of the sixth entry, so a check that looks only
                     // at the first entry or at the start of an entry would miss it.
                     for (int i = 0; i < 64; ++i) Put<char16_t>(b, kRec + 4404 + 258 * 5 + 128 + 2 * i, u'X');
                   },
                   false},
        DamageCase{"ModelPaperEntryOutsideTable", false, [](std::string& b) { Put<int32_t>(b, kCaps + 140 + 8, 64); },
                   false},
        DamageCase{"ModelPaperDefaultOutsideList", false,
                   [](std::string& b) { Put<int32_t>(b, kCaps + 400, 64); }, false},
        DamageCase{"ModelBinEntryOutsideTable", false, [](std::string& b) { Put<int32_t>(b, kCaps + 952, -1); },
                   false},
        DamageCase{"ModelPaperTypeEntryOutsideTable", false,
                   [](std::string& b) { Put<int32_t>(b, kCaps + 1092 + 4, 9); }, false},
        DamageCase{"ModelScreenSlotOutsideTables", false,
                   [](std::string& b) { Put<uint64_t>(b, kCaps + 1376 + 8 * 3, 19); }, false},
        DamageCase{"ModelScreenAddressStored", false,
                   [](std::string& b) { Put<uint64_t>(b, kCaps + 1632, 0x7fff12345678ull); }, false},
        DamageCase{"ModelQualityRowOutsideTable", false, [](std::string& b) { Put<int16_t>(b, kCaps + 1962, 8); },
                   false},
        DamageCase{"ModelCountsTooLargeAreHeld", false,
                   [](std::string& b) {
                     // The paper list starts at 140 and has 64 entries of 4 bytes, so its count
                     // follows at 396.
                     Put<int16_t>(b, kCaps + 396, 30000);
                     Put<int16_t>(b, kCaps + 1080, -5);
                     // Thirty-two substitution entries of 258 bytes from 4404 end at 12660, where
                     // their count is stored.
                     Put<int16_t>(b, kRec + 12660, 999);
                     Put<int16_t>(b, kRec + 13656, 40);
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelDatabaseTest, RecordsStayWhereTheyAreWhenTheDatabaseGrows) {
  AddDriverB();
  const char16_t* names[] = {kModelA, u"VEK CL6500 QC", u"VEK ML3200 QC", u"VEK CL4100J QC", kModelB};
  ModelRecord* first = Refresh(names[0]);
  ASSERT_NE(first, nullptr);
  ModelDefaults* firstDefaults = FindModelDefaults(names[0]);
  ModelRecord* seen[5] = {first};
  for (int i = 1; i < 5; ++i) {
    seen[i] = Refresh(names[i]);
    ASSERT_NE(seen[i], nullptr) << i;
  }
  EXPECT_EQ(GetModelDatabaseHeader()->recordCount, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(FindModelRecord(names[i]), seen[i]) << i;
    EXPECT_EQ(std::u16string(seen[i]->caps.driverName), names[i]) << i;
  }
  EXPECT_EQ(FindModelDefaults(names[0]), firstDefaults);
  // A reload lands in the record callers already hold.
  ChangeDataQuietly();
  // The forced parse must fill the existing record in place. A new record would leave the callers'
  // pointers showing the old data.
  EXPECT_EQ(Refresh(kModelA, TRUE), first);
  EXPECT_EQ(first->caps.availableMemory, 1234);
  // The first block is the header followed by the first record.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(GetModelDatabaseHeader()) + 16, reinterpret_cast<const BYTE*>(first));
}

// A real second process: the child starts without a database, loads both
// caches (the data changed meanwhile without a new Ver) and reports what it
// saw in its exit code.
TEST_F(ModelDatabaseTest, ForkedProcessLoadsTheCachesTheFirstWrote) {
  ASSERT_NE(Refresh(kModelA), nullptr);
  ChangeDataQuietly();
  std::string tablesBefore = Read(TablesCache()), modelBefore = Read(ModelCacheOfA());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The fork copies the parent's memory, including its loaded database, so the child has to drop
    // that before it can stand for a new process.
    StartNewProcess();
    ModelRecord* record = Refresh(kModelA);
    // Each check has its own bit, so the exit code names everything that failed: 5 would mean no
    // loaded record (1) and wrong tables (4).
    int failures = 0;
    if (!record || record->loaded != 1) failures |= 1;
    if (record && record->caps.availableMemory != 7792) failures |= 2;
    if (std::u16string(g_paperTable[0].name) != u"A4" || g_paperTableRows != 64) failures |= 4;
    if (Read(TablesCache()) != tablesBefore || Read(ModelCacheOfA()) != modelBefore) failures |= 8;
    // Assertions in the child would not reach the parent's results, so the exit code carries them.
    // _exit also keeps the child from running the fixture's teardown and the rest of the test
    // program.
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code, so this must hold before the status is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Lookups run without the lock while another thread grows the database: the
// record found first stays the one found, readable throughout.
TEST_F(ModelDatabaseTest, LookupsDuringGrowthKeepFindingTheSameRecord) {
  AddDriverB();
  ModelRecord* first = Refresh(kModelA);
  ASSERT_NE(first, nullptr);
  bool stop = false;
  // Only the reader writes this, and the test reads it after join, so it needs no atomic access.
  // The stop flag is shared while both threads run and does.
  int mismatches = 0;
  std::thread reader([&] {
    while (!__atomic_load_n(&stop, __ATOMIC_ACQUIRE)) {
      if (FindModelRecord(kModelA) != first) ++mismatches;
      if (first->caps.driverName[0] != u'V') ++mismatches;
    }
  });
  // EXPECT is used here because an ASSERT would return before the join, and destroying a running
  // std::thread ends the whole program.
  for (const char16_t* name : {u"VEK CL6500 QC", u"VEK ML3200 QC", u"VEK CL4100J QC", kModelB})
    EXPECT_NE(Refresh(name), nullptr);
  __atomic_store_n(&stop, true, __ATOMIC_RELEASE);
  reader.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(GetModelDatabaseHeader()->recordCount, 5);
}

TEST_F(ModelDatabaseTest, LookupsWithoutARecordFindNothing) {
  EXPECT_EQ(FindModelRecord(kModelA), nullptr);
  EXPECT_EQ(GetModelDatabaseHeader(), nullptr);
  EXPECT_FALSE(RefreshModelDatabase(nullptr, nullptr, FALSE));
  EXPECT_FALSE(RefreshModelDatabase(u"", nullptr, FALSE));
  ASSERT_NE(Refresh(kModelA), nullptr);
  EXPECT_EQ(FindModelRecord(nullptr), nullptr);
  EXPECT_EQ(FindModelRecord(u""), nullptr);
  // A name must match in full: neither a shorter beginning of a known name nor a longer one ending
  // in X finds the record, while a difference in case does not matter.
  EXPECT_EQ(FindModelRecord(u"VEK CL4100"), nullptr);
  EXPECT_EQ(FindModelDefaults(u"VEK CL4100 QCX"), nullptr);
  EXPECT_NE(FindModelRecord(u"vek cl4100 qc"), nullptr);
}

TEST_F(ModelDatabaseTest, NoMemoryGivesNoRecordAndNoLeak) {
  LONG live = PlatformLiveBlockCount();
  PlatformFailAllocation(1);
  // Zero versions would normally give TRUE, so FALSE here shows that the refresh failed and not
  // that the versions matched.
  DataVersions given{};
  EXPECT_FALSE(RefreshModelDatabase(kModelA, &given, FALSE));
  PlatformFailAllocation(0);
  EXPECT_EQ(FindModelRecord(kModelA), nullptr);
  FreeModelDatabase();
  EXPECT_EQ(PlatformLiveBlockCount(), live);
  // The failed attempt must leave nothing behind that blocks a later one, and a full load must
  // also return the block count to where it began.
  ASSERT_NE(Refresh(kModelA), nullptr);
  FreeModelDatabase();
  EXPECT_EQ(PlatformLiveBlockCount(), live);
}

TEST_F(ModelDatabaseTest, DiscardDeletesBothCaches) {
  ASSERT_NE(Refresh(kModelA), nullptr);
  // Without this check the test would also pass if the caches had never been written.
  ASSERT_FALSE(Read(TablesCache()).empty());
  DiscardModelDatabase(kModelA);
  EXPECT_EQ(GetModelDatabaseHeader(), nullptr);
  EXPECT_EQ(GetFileAttributesW(TablesCache().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(ModelCacheOfA().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ModelDatabaseTest, WritingLeavesNoTemporaryFiles) {
  ASSERT_NE(Refresh(kModelA), nullptr);
  // The forced refresh replaces files that already exist, which the first one did not have to do.
  ASSERT_NE(Refresh(kModelA, TRUE), nullptr);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(Linux(cacheFolder_.c_str()))) {
    EXPECT_EQ(e.path().extension(), ".cah") << e.path();
    ++files;
  }
  // One tables cache and one model cache remain, so the second write replaced the files and did
  // not add to them.
  EXPECT_EQ(files, 2);
}

}  // namespace
