// The user-interface plug-in's model database: its records in a chain of
// blocks that never move, brought up to date from the caches when they are
// current, else from the data files, which then rewrite the caches.
#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "platform/system/sync.h"
#include "settings/dat_file.h"
#include "settings/model_database.h"
#include "settings/model_storage.h"
#include "settings/process_lock.h"

namespace model_storage {

namespace {


// The first block holds the header and record 0; every later record has a
// block of its own behind a 16-byte link. All are locked once and stay so.
struct RecordLink {
  struct RecordBlock* next;
  HGLOBAL handle;
};
struct RecordBlock {
  RecordLink link;
  ModelRecord record;
};
static_assert(sizeof(RecordLink) == 16);

struct FirstBlock {
  ModelDatabaseHeader header;
  ModelRecord record;
};
static_assert(sizeof(FirstBlock) == kModelDatabaseHeaderSize + kModelRecordSize);

HGLOBAL g_firstHandle = nullptr;
FirstBlock* g_first = nullptr;
RecordBlock* g_chain = nullptr;  // record 1 on
RecordBlock* g_chainTail = nullptr;

}  // namespace

ModelDatabaseHeader* Header() {
  FirstBlock* first = __atomic_load_n(&g_first, __ATOMIC_ACQUIRE);
  return first ? &first->header : nullptr;
}

int RecordCount() {
  ModelDatabaseHeader* header = Header();
  return header ? LoadCount(header) : 0;
}

ModelRecord* RecordAt(int index) {
  FirstBlock* first = __atomic_load_n(&g_first, __ATOMIC_ACQUIRE);
  if (!first || index < 0 || index >= LoadCount(&first->header)) return nullptr;
  if (index == 0) return &first->record;
  RecordBlock* block = __atomic_load_n(&g_chain, __ATOMIC_ACQUIRE);
  for (int i = 1; block && i < index; ++i) block = __atomic_load_n(&block->link.next, __ATOMIC_ACQUIRE);
  return block ? &block->record : nullptr;
}

// A zeroed, movable, shareable block, locked once; NULL when there is no
// memory.
void* AllocLocked(SIZE_T bytes, HGLOBAL* handle) {
  *handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, bytes);
  if (!*handle) return nullptr;
  void* data = GlobalLock(*handle);
  if (!data) {
    GlobalFree(*handle);
    *handle = nullptr;
  }
  return data;
}

ModelRecord* AddRecord() {
  if (!g_first) {
    HGLOBAL handle = nullptr;
    FirstBlock* first = static_cast<FirstBlock*>(AllocLocked(sizeof(FirstBlock), &handle));
    if (!first) return nullptr;
    first->header.recordCount = 1;
    g_firstHandle = handle;
    __atomic_store_n(&g_first, first, __ATOMIC_RELEASE);
    return &first->record;
  }
  int count = g_first->header.recordCount;
  if (count >= 0x7FFF) return nullptr;
  HGLOBAL handle = nullptr;
  RecordBlock* block = static_cast<RecordBlock*>(AllocLocked(sizeof(RecordBlock), &handle));
  if (!block) return nullptr;
  block->link.handle = handle;
  // Link first, count after: a reader that sees the new count finds the
  // block in the chain.
  if (g_chainTail)
    __atomic_store_n(&g_chainTail->link.next, block, __ATOMIC_RELEASE);
  else
    __atomic_store_n(&g_chain, block, __ATOMIC_RELEASE);
  g_chainTail = block;
  StoreCount(&g_first->header, count + 1);
  return &block->record;
}

void FreeStorage() {
  RecordBlock* block = g_chain;
  __atomic_store_n(&g_first, static_cast<FirstBlock*>(nullptr), __ATOMIC_RELEASE);
  g_chain = g_chainTail = nullptr;
  while (block) {
    RecordBlock* next = block->link.next;
    HGLOBAL handle = block->link.handle;
    GlobalUnlock(handle);
    GlobalFree(handle);
    block = next;
  }
  if (g_firstHandle) {
    GlobalUnlock(g_firstHandle);
    GlobalFree(g_firstHandle);
    g_firstHandle = nullptr;
  }
}


int ReusableRecordIndex() { return -1; }

}  // namespace model_storage

using namespace model_storage;

namespace {

// Writes the image under a temporary name beside the cache and renames it
// over the cache; on any failure the temporary file is removed and the old
// cache stays as it was.
void WriteCacheFile(LPCWSTR path, const void* image, DWORD size) {
  WCHAR temp[kCachePathChars + 40];
  if (lstrlenW(path) >= static_cast<int>(kCachePathChars)) return;
  wsprintfW(temp, u"%s.%u-%u.tmp", path, GetCurrentProcessId(), GetCurrentThreadId());
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  BOOL ok = WriteFile(file, image, size, &written, nullptr) && written == size;
  ok = CloseHandle(file) && ok;
  if (!ok || !MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING)) DeleteFileW(temp);
}

}  // namespace

BOOL LoadGlobalTables(const DataVersions* current, BOOL force) {
  ModelDatabaseHeader* header = Header();
  if (!header || !current) return FALSE;
  WCHAR path[kCachePathChars];
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!force && BuildCacheFileName(u"Common", u"InitDataFile1", path, kCachePathChars)) {
    GlobalTablesCache* image = ReadCacheImage(path, kGlobalTablesCacheSize, AcceptGlobalTablesImage, &file);
    if (image) {
      bool current2 = image->initData2 == current->initData2 && image->initData3 == current->initData3;
      if (current2) {
        CopyTablesFrom(image);
        header->initData2 = image->initData2;
        header->initData3 = image->initData3;
        header->tablesLoaded = 1;
      }
      ReleaseCacheBuffer(file, image);
      if (current2) return TRUE;
    }
  }
  header->initData2 = current->initData2;
  header->initData3 = current->initData3;
  BuildGlobalTables();
  WriteGlobalTablesCache();
  header->tablesLoaded = 1;
  return FALSE;
}

BOOL LoadModelRecord(LPCWSTR driverName, ModelRecord* record, const DataVersions* current, BOOL force) {
  if (!driverName || !record || !current) return FALSE;
  WCHAR path[kCachePathChars];
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!force && BuildCacheFileName(driverName, u"DefaultFile", path, kCachePathChars)) {
    ModelCache* image = ReadCacheImage(path, kModelCacheSize, AcceptModelCacheImage, &file);
    if (image) {
      bool usable = SameDataVersions(image->record.versions, *current) &&
                    lstrcmpiW(image->record.defaults.driverName, driverName) == 0;
      if (usable) CopyRecordFrom(record, image);
      ReleaseCacheBuffer(file, image);
      if (usable) return TRUE;
    }
  }
  StampDataVersions(&record->versions, *current);
  ParseModelDataFiles(driverName, record);
  WriteModelCache(driverName, record);
  record->loaded = 1;
  return FALSE;
}

void WriteGlobalTablesCache(void) {
  ModelDatabaseHeader* header = Header();
  WCHAR path[kCachePathChars];
  if (!BuildCacheFileName(u"Common", u"InitDataFile1", path, kCachePathChars)) return;
  GlobalTablesCache* image = static_cast<GlobalTablesCache*>(GlobalAlloc(GPTR, sizeof(GlobalTablesCache)));
  if (!image) return;
  image->size = kGlobalTablesCacheSize;
  image->initData2 = header ? header->initData2 : 0;
  image->initData3 = header ? header->initData3 : 0;
  std::memcpy(image->papers, g_paperTable, sizeof image->papers);
  for (int k = 0; k < kScreenTableCount; ++k)
    std::memcpy(&image->screens[k], &g_screenTables[kCacheScreenSlots[k] - 1], sizeof(ScreenTable));
  WriteCacheFile(path, image, kGlobalTablesCacheSize);
  GlobalFree(image);
}

void WriteModelCache(LPCWSTR driverName, const ModelRecord* record) {
  if (!driverName || !record) return;
  WCHAR path[kCachePathChars];
  if (!BuildCacheFileName(driverName, u"DefaultFile", path, kCachePathChars)) return;
  ModelCache* image = static_cast<ModelCache*>(GlobalAlloc(GPTR, sizeof(ModelCache)));
  if (!image) return;
  MakeModelCacheImage(record, image);
  WriteCacheFile(path, image, kModelCacheSize);
  GlobalFree(image);
}

BOOL RefreshModelDatabase(LPCWSTR driverName, DataVersions* versions, BOOL force) {
  if (!driverName || !driverName[0]) return FALSE;
  EnterProcessLock();
  BOOL result = FALSE;
  ModelRecord* record = FindOrAddRecord(driverName);
  ModelDatabaseHeader* header = Header();
  if (record && header) {
    // A record that carries another driver's defaults (a shared cache) is
    // rebuilt for this one.
    BOOL recordForce = force;
    if (record->loaded && lstrcmpiW(record->defaults.driverName, driverName) != 0) recordForce = TRUE;
    DataVersions current;
    ReadCurrentDataVersions(driverName, &current);
    if (!header->tablesLoaded || record->versions.initData2 != current.initData2 ||
        record->versions.initData3 != current.initData3 || force)
      LoadGlobalTables(&current, force);
    // Every one of the four versions counts here: a record made from older
    // global tables is rebuilt with them (and then stamped, so that the
    // tables are not reloaded on every refresh).
    if (!record->loaded || !SameDataVersions(record->versions, current) || recordForce)
      LoadModelRecord(driverName, record, &current, recordForce);
    if (versions) {
      result = SameDataVersions(record->versions, *versions) ? FALSE : TRUE;
      StampDataVersions(versions, record->versions);
    }
  }
  LeaveProcessLock();
  return result;
}

void DiscardModelDatabase(LPCWSTR driverName) {
  EnterProcessLock();
  FreeModelDatabase();
  WCHAR path[kCachePathChars];
  if (BuildCacheFileName(u"Common", u"InitDataFile1", path, kCachePathChars)) DeleteFileW(path);
  if (driverName && driverName[0] && BuildCacheFileName(driverName, u"DefaultFile", path, kCachePathChars))
    DeleteFileW(path);
  LeaveProcessLock();
}
