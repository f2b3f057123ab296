// The rendering plug-in's model database: its records in one block that a
// growth copies (the old block stays readable until the database is freed),
// brought up to date from the caches alone.
#include "settings/model_database_caches.h"

#include <cstring>

#include "platform/base/memory.h"
#include "settings/dat_file.h"
#include "settings/model_database.h"
#include "settings/model_storage.h"
#include "settings/process_lock.h"

namespace model_storage {

namespace {

// The current block: the header followed by its records. Blocks replaced by
// a growth stay allocated, listed by retired-block nodes.
struct RetiredBlock {
  RetiredBlock* next;
  BYTE* block;
};
BYTE* g_block = nullptr;
RetiredBlock* g_retired = nullptr;

}  // namespace

ModelDatabaseHeader* Header() {
  BYTE* block = __atomic_load_n(&g_block, __ATOMIC_ACQUIRE);
  return block ? reinterpret_cast<ModelDatabaseHeader*>(block) : nullptr;
}

int RecordCount() {
  ModelDatabaseHeader* header = Header();
  return header ? LoadCount(header) : 0;
}

ModelRecord* RecordAt(int index) {
  BYTE* block = __atomic_load_n(&g_block, __ATOMIC_ACQUIRE);
  if (!block || index < 0) return nullptr;
  if (index >= LoadCount(reinterpret_cast<ModelDatabaseHeader*>(block))) return nullptr;
  return reinterpret_cast<ModelRecord*>(block + kModelDatabaseHeaderSize + static_cast<size_t>(index) * kModelRecordSize);
}

// Adds a zero record at the end: a new block one record larger, holding a
// copy of the current one. The old block is kept.
ModelRecord* AddRecord() {
  int count = RecordCount();
  if (count >= 0x7FFF) return nullptr;
  size_t oldBytes = kModelDatabaseHeaderSize + static_cast<size_t>(count) * kModelRecordSize;
  BYTE* block = static_cast<BYTE*>(GlobalAlloc(GPTR, oldBytes + kModelRecordSize));
  if (!block) return nullptr;
  BYTE* old = g_block;
  if (old) {
    RetiredBlock* node = static_cast<RetiredBlock*>(GlobalAlloc(GPTR, sizeof(RetiredBlock)));
    if (!node) {
      GlobalFree(block);
      return nullptr;
    }
    std::memcpy(block, old, oldBytes);
    node->block = old;
    node->next = g_retired;
    g_retired = node;
  }
  StoreCount(reinterpret_cast<ModelDatabaseHeader*>(block), count + 1);
  __atomic_store_n(&g_block, block, __ATOMIC_RELEASE);
  return reinterpret_cast<ModelRecord*>(block + oldBytes);
}

void FreeStorage() {
  BYTE* block = g_block;
  __atomic_store_n(&g_block, static_cast<BYTE*>(nullptr), __ATOMIC_RELEASE);
  if (block) GlobalFree(block);
  while (g_retired) {
    RetiredBlock* node = g_retired;
    g_retired = node->next;
    GlobalFree(node->block);
    GlobalFree(node);
  }
}

int ReusableRecordIndex() {
  // An unloaded record is unnamed, so nobody holds it: it is reused rather
  // than adding another empty record on every refresh that fails.
  int count = RecordCount();
  for (int i = 0; i < count; ++i) {
    ModelRecord* r = RecordAt(i);
    if (r && !r->loaded) return i;
  }
  return -1;
}

}  // namespace model_storage

using namespace model_storage;

INT RefreshModelDatabase(LPCWSTR driverName) {
  if (!driverName || !driverName[0]) return 0;
  EnterProcessLock();
  ModelRecord* record = FindOrAddRecord(driverName);
  ModelDatabaseHeader* header = Header();
  if (record && header) {
    // The versions the data files give now tell whether what is loaded is
    // current; they are read only when something is loaded (a fresh load
    // of the plug-in reads both caches whatever they say).
    DataVersions current;
    bool currentKnown = false;
    auto now = [&]() -> const DataVersions& {
      if (!currentKnown) ReadCurrentDataVersions(driverName, &current);
      currentKnown = true;
      return current;
    };
    WCHAR path[kCachePathChars];
    HANDLE file = INVALID_HANDLE_VALUE;
    // Both caches lie in one folder, looked up once when a cache is read.
    WCHAR folder[MAX_PATH];
    bool folderKnown = false;
    auto cacheFolder = [&]() -> LPCWSTR {
      if (!folderKnown && !GetCacheFolder(folder, MAX_PATH)) folder[0] = 0;
      folderKnown = true;
      return folder;
    };
    if (!header->tablesLoaded || record->versions.initData2 != now().initData2 ||
        record->versions.initData3 != now().initData3) {
      if (BuildCacheFileNameIn(cacheFolder(), u"Common", u"InitDataFile1", path, kCachePathChars)) {
        GlobalTablesCache* image = ReadCacheImage(path, kGlobalTablesCacheSize, AcceptGlobalTablesImage, &file);
        if (image) {
          CopyTablesFrom(image);
          header->initData2 = image->initData2;
          header->initData3 = image->initData3;
          header->tablesLoaded = 1;
          ReleaseCacheBuffer(file, image);
        }
      }
    }
    if (!record->loaded || !SameDataVersions(record->versions, now())) {
      if (BuildCacheFileNameIn(cacheFolder(), driverName, u"DefaultFile", path, kCachePathChars)) {
        ModelCache* image = ReadCacheImage(path, kModelCacheSize, AcceptModelCacheImage, &file);
        if (image) {
          CopyRecordFrom(record, image);
          ReleaseCacheBuffer(file, image);
        }
      }
    }
  }
  LeaveProcessLock();
  return 0;
}
