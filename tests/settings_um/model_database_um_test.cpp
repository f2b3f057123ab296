// The rendering plug-in's cache-only ModelDatabase: records come from the
// caches the user-interface plug-in wrote, never from the data files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/dat_file.h"
#include "settings/global_tables.h"
#include "settings/model_database.h"
#include "settings/model_database_caches.h"
#include "settings/process_lock.h"
#include "tests/settings/database_machine.h"

namespace {

constexpr const char16_t* kModelA = u"VEK CL4100 QC";
constexpr const char16_t* kModelB = u"VEK CL4100 QC B";  // added by tests, same data files as A

using zdtest::DriverFile;

// Each test writes the cache files it needs, refreshes the database for a driver name and looks at
// the records and the global tables. A file that is not written stands for a cache the other
// plug-in has not made yet.
class CacheOnlyDatabaseTest : public zdtest::DatabaseMachine {
 protected:
  CacheOnlyDatabaseTest() : DatabaseMachine(u"ZDHK_UM.DLL") {}
  void SetUp() override {
    DatabaseMachine::SetUp();
    if (HasFatalFailure()) return;
    // These tables are globals of the process. Cleared here, they cannot carry one test's load
    // into the next, and a test can tell from zeros that nothing was loaded.
    std::memset(g_paperTable, 0, sizeof g_paperTable);
    std::memset(g_screenTables, 0, sizeof g_screenTables);
  }
  void WriteFile(const std::u16string& path, const void* data, size_t size) const {
    std::ofstream(Linux(path.c_str()), std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // A tables cache as the user-interface plug-in writes it: position k holds
  // slot order[k], here filled with that slot number.
  void WriteTablesCache(size_t size = kGlobalTablesCacheSize) const {
    // The size word in the image is always the full one. The parameter sets only how many bytes
    // reach the file, so a truncated file still claims to be complete.
    GlobalTablesCache image{};
    image.size = kGlobalTablesCacheSize;
    // The current version of the test's data files is 1, as the first test confirms through the
    // record's versions.
    image.initData2 = 1;
    image.initData3 = 1;
    lstrcpynW(image.papers[0].name, u"Cached", kPaperNameChars);
    // Slots count from 1 and belong at index slot - 1 of g_screenTables, so slot 3 must end up in
    // g_screenTables[2].
    for (int k = 0; k < kScreenTableCount; ++k) std::memset(&image.screens[k], kCacheScreenSlots[k], sizeof(ScreenTable));
    WriteFile(cacheFolder_ + u"\\ZDHKSCRN.cah", &image, size);
  }
  // A model cache for `name` in the file of `cacheName`, stamped with the
  // current versions of `name`; `edit` may damage it.
  void WriteModelCache(const char16_t* name, const char16_t* cacheName, int mesh0Slot = 3,
                       void (*edit)(ModelCache&) = nullptr) const {
    ModelRecord record{};
    ReadCurrentDataVersions(name, &record.versions);
    lstrcpynW(record.caps.driverName, name, 65);
    lstrcpynW(record.defaults.driverName, name, kModelDefaultsNameChars);
    // A value to recognise the record by after it has gone through the file.
    record.caps.availableMemory = 4242;
    // The record points into the global tables, while the cache image holds a slot number in that
    // place. Loading must turn it back into the same address.
    record.caps.meshScreens[0] = &g_screenTables[mesh0Slot - 1];
    record.substitutionCount = 32;
    record.mediaRowCount = 15;
    ModelCache image{};
    MakeModelCacheImage(&record, &image);
    // Applied to the finished image, so that the damage reaches the file just as the case made it.
    if (edit) edit(image);
    WriteFile(cacheFolder_ + u"\\" + cacheName, &image, sizeof image);
  }
  // Both names now share one DefaultFile and therefore one cache file, ZDHK41D.cah.
  static void AddDriverB() {
    ASSERT_TRUE(WritePrivateProfileStringW(kModelB, u"DefaultFile", u"ZDHK41D.INI", DriverFile(u"ZDHK.DAT").c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(kModelB, u"CustomFile", u"ZDHK41C.INI", DriverFile(u"ZDHK.DAT").c_str()));
  }
  static int RecordCount() {
    const ModelDatabaseHeader* header = GetModelDatabaseHeader();
    return header ? header->recordCount : 0;
  }
};

TEST_F(CacheOnlyDatabaseTest, LoadsTablesAndRecordFromTheCaches) {
  WriteTablesCache();
  WriteModelCache(kModelA, u"ZDHK41D.cah");
  EXPECT_EQ(RefreshModelDatabase(kModelA), 0);
  ModelRecord* record = FindModelRecord(kModelA);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->loaded, 1u);
  EXPECT_EQ(record->caps.availableMemory, 4242);
  EXPECT_EQ(record->versions.initData2, 1);
  // The default slot 3 has become the address of the third table. The next line checks that a
  // pointer that was null comes back null.
  EXPECT_EQ(record->caps.meshScreens[0], &g_screenTables[2]);
  EXPECT_EQ(record->caps.meshScreens[1], nullptr);
  EXPECT_EQ(FindModelDefaults(u"vek cl4100 qc"), &record->defaults);
  EXPECT_EQ(GetModelDatabaseHeader()->tablesLoaded, 1u);
  EXPECT_EQ(std::u16string(g_paperTable[0].name), u"Cached");
  EXPECT_EQ(g_paperTableRows, kPaperTableRows);
  // The cache stores the tables in the order of kCacheScreenSlots. Finding s + 1 at index s shows
  // that each was put in its own slot and not copied in file order.
  for (int s = 0; s < kScreenTableCount; ++s) EXPECT_EQ(g_screenTables[s].bytes[7], s + 1) << s;
}

TEST_F(CacheOnlyDatabaseTest, WithoutACacheTheRecordItAddedIsReused) {
  // The first refresh adds a record that stays unloaded. The later ones use it again, so the count
  // stays at 1 and lookups do not find it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RefreshModelDatabase(kModelA), 0);
  EXPECT_EQ(FindModelRecord(kModelA), nullptr);
  EXPECT_EQ(RecordCount(), 1);
  EXPECT_EQ(GetModelDatabaseHeader()->tablesLoaded, 0u);
  // Another driver without a cache takes over the same unloaded record rather than adding a
  // second.
  RefreshModelDatabase(u"VEK CL6500 QC");
  EXPECT_EQ(RecordCount(), 1);
  // Once the cache exists, the next refresh fills that record, and the count is still 1.
  WriteModelCache(kModelA, u"ZDHK41D.cah");
  RefreshModelDatabase(kModelA);
  EXPECT_NE(FindModelRecord(kModelA), nullptr);
  EXPECT_EQ(RecordCount(), 1);
}

TEST_F(CacheOnlyDatabaseTest, GrowthCopiesIntoALargerBlockAndKeepsTheOldOne) {
  WriteTablesCache();
  WriteModelCache(kModelA, u"ZDHK41D.cah");
  WriteModelCache(u"VEK CL6500 QC", u"ZDHK65D.cah");
  WriteModelCache(u"VEK ML3200 QC", u"ZDHK32D.cah");
  RefreshModelDatabase(kModelA);
  RefreshModelDatabase(u"VEK CL6500 QC");
  ModelRecord* a = FindModelRecord(kModelA);
  ASSERT_NE(a, nullptr);
  const void* oldBlock = GetModelDatabaseHeader();
  // The block is a header of 16 bytes and room for two records of 18056 bytes, 36128 in all.
  EXPECT_EQ(GlobalSize(const_cast<void*>(oldBlock)), 16u + 2 * 18056u);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(oldBlock) + 16, reinterpret_cast<const BYTE*>(a));
  // The third driver does not fit into two places, so this refresh must move the database to a
  // block for three records.
  RefreshModelDatabase(u"VEK ML3200 QC");
  const void* newBlock = GetModelDatabaseHeader();
  ASSERT_NE(newBlock, oldBlock);
  EXPECT_EQ(GlobalSize(const_cast<void*>(newBlock)), 16u + 3 * 18056u);
  EXPECT_EQ(RecordCount(), 3);
  // The old block stays allocated and readable through the pointer kept.
  EXPECT_EQ(std::u16string(a->caps.driverName), kModelA);
  ModelRecord* moved = FindModelRecord(kModelA);
  ASSERT_NE(moved, a);
  // A plain byte copy is enough, because screen pointers lead to the global tables and not into
  // the block that was left.
  EXPECT_EQ(std::memcmp(moved, a, sizeof(ModelRecord)), 0);
  EXPECT_NE(FindModelRecord(u"VEK ML3200 QC"), nullptr);
}

TEST_F(CacheOnlyDatabaseTest, ModelCacheOfAnotherDriverIsTakenAsItIs) {
  AddDriverB();
  WriteModelCache(kModelA, u"ZDHK41D.cah");
  // The shared file holds the record of A. It is stored under the name inside it, so B is still
  // not found, and repeated refreshes do not pile up records.
  for (int i = 0; i < 3; ++i) RefreshModelDatabase(kModelB);
  EXPECT_EQ(FindModelRecord(kModelB), nullptr);
  EXPECT_NE(FindModelRecord(kModelA), nullptr);
  EXPECT_EQ(RecordCount(), 1);
}

// Each case damages one thing in a cache that is otherwise accepted.
struct RefusedCase {
  const char* name;
  void (*edit)(ModelCache&);
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedModelCacheTest : public CacheOnlyDatabaseTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedModelCacheTest, LeavesTheRecordUnloaded) {
  WriteModelCache(kModelA, u"ZDHK41D.cah", 3, GetParam().edit);
  RefreshModelDatabase(kModelA);
  // A refused cache ends like an absent one: the record was added but stays unloaded, so the
  // lookup gives null while the count is 1.
  EXPECT_EQ(FindModelRecord(kModelA), nullptr);
  EXPECT_EQ(RecordCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedModelCacheTest,
    ::testing::Values(
        RefusedCase{"WrongFirstWord", [](ModelCache& c) { c.size = 18056; }},
        RefusedCase{"ScreenSlotOutsideTables",
                    [](ModelCache& c) {
                      // Written as eight raw bytes because the field is declared as a pointer but
                      // holds a slot number in the image.
                      uint64_t slot = 19;
                      std::memcpy(reinterpret_cast<BYTE*>(&c.record.caps) + offsetof(ModelCaps, lineScreens), &slot, 8);
                    }},
        RefusedCase{"DriverNameNotEnded",
                    [](ModelCache& c) {
                      // Fills the whole field, leaving no zero to end the name.
                      for (WCHAR& ch : c.record.caps.driverName) ch = u'X';
                    }},
        RefusedCase{"MediaEntryOutsideTable", [](ModelCache& c) { c.record.caps.mediaTypes.entries[31] = 32; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CacheOnlyDatabaseTest, TruncatedTablesCacheIsRefused) {
  WriteTablesCache(kGlobalTablesCacheSize - 1);
  WriteModelCache(kModelA, u"ZDHK41D.cah");
  RefreshModelDatabase(kModelA);
  // The two caches are judged separately: the model's record loads although the tables file is one
  // byte short.
  EXPECT_NE(FindModelRecord(kModelA), nullptr);
  EXPECT_EQ(GetModelDatabaseHeader()->tablesLoaded, 0u);
  // Still zero from SetUp, so nothing of the refused file was copied.
  EXPECT_EQ(g_paperTable[0].name[0], 0);
}

TEST_F(CacheOnlyDatabaseTest, FreeingReleasesEveryBlock) {
  // Counted before the database allocates anything, so an equal count at the end means that no
  // block is left over.
  LONG live = PlatformLiveBlockCount();
  WriteModelCache(kModelA, u"ZDHK41D.cah");
  WriteModelCache(u"VEK CL6500 QC", u"ZDHK65D.cah");
  RefreshModelDatabase(kModelA);
  RefreshModelDatabase(u"VEK CL6500 QC");
  FreeModelDatabase();
  // The header pointer must be reset as well, or the lookup below would read freed memory.
  EXPECT_EQ(GetModelDatabaseHeader(), nullptr);
  EXPECT_EQ(FindModelRecord(kModelA), nullptr);
  EXPECT_EQ(PlatformLiveBlockCount(), live);
}

}  // namespace
