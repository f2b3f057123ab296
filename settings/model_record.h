// The ModelRecord of one driver name, the ModelDatabase header, the data
// versions, and the two binary cache files (GlobalTablesCache, ModelCache).
//
// The record is written whole into the model cache and the tables into the
// global tables cache, so every layout here is a file format: little-endian,
// packed, every offset fixed. Bytes not named are zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"
#include "settings/global_tables.h"
#include "settings/model_caps.h"
#include "settings/model_defaults.h"

#pragma pack(push, 1)

// [VERSION] Ver of InitDataFile2, InitDataFile3, the model's DefaultFile and
// its CustomFile, then two zeros. A missing file or key counts as 0. The
// same 12 bytes are stamped into the private part of the DEVMODE.
struct DataVersions {
  int16_t initData2;    // 0
  int16_t initData3;    // 2
  int16_t defaultFile;  // 4
  int16_t customFile;   // 6
  int16_t zero[2];      // 8
};

struct ModelRecord {
  uint32_t loaded;                                     // 0, 1 once filled from a cache or the data files
  DataVersions versions;                               // 4, the data the record was filled from
  ModelCaps caps;                                      // 16, its driver name at record offset 18
  ModelDefaults defaults;                              // 2000, its driver name at record offset 2000
  SubstitutionEntry substitutions[kSubstitutionRows];  // 4404
  int16_t substitutionCount;                           // 12660, always 32
  UserSizeLimits userSizeLimits;                       // 12662
  uint8_t zero12758[2];                                // 12758
  SourceMask sourceMasks[kSourceMaskRows];             // 12760, one per PaperTable row
  MediaTypeRow mediaRows[kMediaTypeRowCapacity];       // 13016
  int16_t mediaRowCount;                               // 13656, 15
  uint8_t reserved13658[6];                            // 13658
  // The two blocks of a saved set of settings that the property sheets load
  // (SavedCapsBlock in the ModelCaps layout, SavedDefaultsBlock in the
  // ModelDefaults layout). They are the user's, not the data's: a cache
  // never carries them (written and read as zeros).
  ModelCaps savedCaps;                                 // 13664
  ModelDefaults savedDefaults;                         // 15648
  uint8_t reserved18052[4];                            // 18052
};

// The header in front of the database's records.
struct ModelDatabaseHeader {
  uint32_t tablesLoaded;  // 0, the global tables of this process are filled
  int16_t initData2;      // 4, InitDataFile2 version of the loaded tables
  int16_t initData3;      // 6, InitDataFile3 version of the loaded tables
  int16_t recordCount;    // 8
  uint8_t zero[6];        // 10
};

// The GlobalTablesCache file: one per installation, named after
// InitDataFile1. Screen slots are stored in the order of kCacheScreenSlots.
struct GlobalTablesCache {
  uint32_t size;                                  // 0, kGlobalTablesCacheSize
  int16_t initData2;                              // 4
  int16_t initData3;                              // 6
  PaperTableRow papers[kPaperTableRows];          // 8, the row count is not stored
  ScreenTable screens[kScreenTableCount];         // 11784, position k at 11784 + 1284 * k
};

// The ModelCache file: one per model DefaultFile. The stored loaded flag is
// not used by readers. Where the record holds a pointer (the screen tables
// of ModelCaps) the file holds the screen slot (1..18) or 0, so that the
// file is the same bytes whichever process wrote it.
struct ModelCache {
  uint32_t size;       // 0, kModelCacheSize
  ModelRecord record;  // 4
};

#pragma pack(pop)

inline constexpr DWORD kModelRecordSize = 18056;
inline constexpr DWORD kModelDatabaseHeaderSize = 16;
inline constexpr DWORD kGlobalTablesCacheSize = 34896;
inline constexpr DWORD kModelCacheSize = 18060;

// The screen slot kept at each position of the global tables cache.
inline constexpr int kCacheScreenSlots[kScreenTableCount] = {1,  2,  3,  4,  7,  5,  8,  6,  9,
                                                             10, 11, 12, 13, 16, 14, 17, 15, 18};

static_assert(sizeof(DataVersions) == 12);
static_assert(offsetof(DataVersions, initData2) == 0);
static_assert(offsetof(DataVersions, initData3) == 2);
static_assert(offsetof(DataVersions, defaultFile) == 4);
static_assert(offsetof(DataVersions, customFile) == 6);
static_assert(offsetof(DataVersions, zero) == 8);

static_assert(sizeof(ModelRecord) == kModelRecordSize);
static_assert(offsetof(ModelRecord, loaded) == 0);
static_assert(offsetof(ModelRecord, versions) == 4);
static_assert(offsetof(ModelRecord, caps) == 16);
static_assert(offsetof(ModelRecord, caps) + offsetof(ModelCaps, driverName) == 18);
static_assert(offsetof(ModelRecord, defaults) == 2000);
static_assert(offsetof(ModelRecord, defaults) + offsetof(ModelDefaults, driverName) == 2000);
static_assert(offsetof(ModelRecord, substitutions) == 4404);
static_assert(offsetof(ModelRecord, substitutionCount) == 12660);
static_assert(offsetof(ModelRecord, userSizeLimits) == 12662);
static_assert(offsetof(ModelRecord, zero12758) == 12758);
static_assert(offsetof(ModelRecord, sourceMasks) == 12760);
static_assert(offsetof(ModelRecord, mediaRows) == 13016);
static_assert(offsetof(ModelRecord, mediaRowCount) == 13656);
static_assert(offsetof(ModelRecord, reserved13658) == 13658);
static_assert(offsetof(ModelRecord, savedCaps) == 13664);
static_assert(offsetof(ModelRecord, savedDefaults) == 15648);
static_assert(offsetof(ModelRecord, reserved18052) == 18052);

static_assert(sizeof(ModelDatabaseHeader) == kModelDatabaseHeaderSize);
static_assert(offsetof(ModelDatabaseHeader, tablesLoaded) == 0);
static_assert(offsetof(ModelDatabaseHeader, initData2) == 4);
static_assert(offsetof(ModelDatabaseHeader, initData3) == 6);
static_assert(offsetof(ModelDatabaseHeader, recordCount) == 8);
static_assert(offsetof(ModelDatabaseHeader, zero) == 10);

static_assert(sizeof(GlobalTablesCache) == kGlobalTablesCacheSize);
static_assert(offsetof(GlobalTablesCache, size) == 0);
static_assert(offsetof(GlobalTablesCache, initData2) == 4);
static_assert(offsetof(GlobalTablesCache, initData3) == 6);
static_assert(offsetof(GlobalTablesCache, papers) == 8);
static_assert(offsetof(GlobalTablesCache, screens) == 11784);

static_assert(sizeof(ModelCache) == kModelCacheSize);
static_assert(offsetof(ModelCache, size) == 0);
static_assert(offsetof(ModelCache, record) == 4);
