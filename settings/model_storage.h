// The parts of the model database (model_database.h) that each plug-in's
// library builds on. The records are kept the plug-in's own way (the
// storage below, defined by settings_data for the user-interface plug-in and
// by settings_cache_only for the rendering plug-in); the lookups, the cache
// checks and the cache reading are the settings core's.
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "settings/cache_file.h"
#include "settings/model_record.h"

// Characters of a cache file's path.
inline constexpr DWORD kCachePathChars = 260;

namespace model_storage {

// The record count is read by unlocked lookups while a refresh grows the
// database: it is loaded and stored as one aligned 16-bit word (the packed
// header keeps it at offset 8 of an allocated block).
inline int16_t* CountWord(ModelDatabaseHeader* header) {
  return reinterpret_cast<int16_t*>(reinterpret_cast<BYTE*>(header) + offsetof(ModelDatabaseHeader, recordCount));
}
inline int16_t LoadCount(ModelDatabaseHeader* header) { return __atomic_load_n(CountWord(header), __ATOMIC_ACQUIRE); }
inline void StoreCount(ModelDatabaseHeader* header, int count) {
  __atomic_store_n(CountWord(header), static_cast<int16_t>(count), __ATOMIC_RELEASE);
}

// ---- The storage (the plug-in's library).

// The database header, NULL while there is none.
ModelDatabaseHeader* Header();
// The number of records, and record index (NULL outside them).
int RecordCount();
ModelRecord* RecordAt(int index);
// Adds a zero record at the end; NULL when there is no memory.
ModelRecord* AddRecord();
// Frees every block.
void FreeStorage();
// A record a refresh may take for a name it has not seen (one that is still
// unloaded, so nobody holds it); -1 when records are never taken again.
int ReusableRecordIndex();

}  // namespace model_storage

// ---- The settings core's, for the refreshes. All run under the process lock.

// Finds the record of name: by its ModelCaps name, else the record an
// earlier refresh added for it, else the storage's reusable record; else
// adds one. NULL when there is no memory.
ModelRecord* FindOrAddRecord(LPCWSTR name);

// BuildCacheFileName with the cache folder given ("" when unknown).
BOOL BuildCacheFileNameIn(LPCWSTR folder, LPCWSTR section, LPCWSTR key, LPWSTR out, DWORD outChars);

// Copies a checked stored image's tables over the global tables.
void CopyTablesFrom(const GlobalTablesCache* image);
// Copies a checked stored record over record and marks it loaded.
void CopyRecordFrom(ModelRecord* record, const ModelCache* image);

// Opens the named cache and hands back its checked image; NULL (nothing
// left open) when it is missing, refused or fails the checks.
template <typename Image>
inline Image* ReadCacheImage(LPCWSTR path, DWORD size, BOOL (*accept)(Image*), HANDLE* file) {
  // Each load of a plug-in reads the caches anew: bytes this process read
  // from the same, unchanged file are not read again.
  *file = INVALID_HANDLE_VALUE;
  LPVOID block = ReadKeptSizedFile(path, size);
  if (!block) return nullptr;
  Image* image = static_cast<Image*>(block);
  if (!accept(image)) {
    ReleaseCacheBuffer(*file, block);
    *file = INVALID_HANDLE_VALUE;
    return nullptr;
  }
  return image;
}

