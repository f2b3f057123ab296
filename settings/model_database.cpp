#include "settings/model_database.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "platform/system/sync.h"
#include "settings/cache_file.h"
#include "settings/dat_file.h"
#include "settings/process_lock.h"
#include "settings/value_readers.h"

namespace {

constexpr DWORD kNameChars = 260;

// The record count is read by unlocked lookups while a refresh grows the
// database: it is loaded and stored as one aligned 16-bit word (the packed
// header keeps it at offset 8 of an allocated block).
int16_t* CountWord(ModelDatabaseHeader* header) {
  return reinterpret_cast<int16_t*>(reinterpret_cast<BYTE*>(header) + offsetof(ModelDatabaseHeader, recordCount));
}
int16_t LoadCount(ModelDatabaseHeader* header) { return __atomic_load_n(CountWord(header), __ATOMIC_ACQUIRE); }
void StoreCount(ModelDatabaseHeader* header, int count) {
  __atomic_store_n(CountWord(header), static_cast<int16_t>(count), __ATOMIC_RELEASE);
}

// ---------------------------------------------------------------------------
// Storage.

#ifdef ZD_CACHE_ONLY_BUILD

// The current block: the header followed by its records. Blocks replaced by
// a growth stay allocated, listed by retired-block nodes.
struct RetiredBlock {
  RetiredBlock* next;
  BYTE* block;
};
BYTE* g_block = nullptr;
RetiredBlock* g_retired = nullptr;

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

#else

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

#endif  // ZD_CACHE_ONLY_BUILD

// The name each record was added for, by record number, so that a refresh
// finds the record it added before even when what was loaded into it carries
// no name or another driver's name (a cache shared by two drivers). Private
// to the refresh and used under the lock only, so it may move when it grows.
struct AddedName {
  WCHAR name[kModelDefaultsNameChars];
};
AddedName* g_addedNames = nullptr;
int g_addedNameCapacity = 0;

BOOL NoteAddedName(int index, LPCWSTR name) {
  if (index >= g_addedNameCapacity) {
    int capacity = g_addedNameCapacity ? g_addedNameCapacity * 2 : 4;
    while (capacity <= index) capacity *= 2;
    AddedName* grown = static_cast<AddedName*>(GlobalAlloc(GPTR, sizeof(AddedName) * static_cast<size_t>(capacity)));
    if (!grown) return FALSE;
    if (g_addedNames) {
      std::memcpy(grown, g_addedNames, sizeof(AddedName) * static_cast<size_t>(g_addedNameCapacity));
      GlobalFree(g_addedNames);
    }
    g_addedNames = grown;
    g_addedNameCapacity = capacity;
  }
  lstrcpynW(g_addedNames[index].name, name, kModelDefaultsNameChars);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Names.

// Compares a name field (which may be changing under an unlocked reader)
// with `name`: at most the field's characters are read.
bool FieldNameEquals(const WCHAR* field, int fieldChars, LPCWSTR name) {
  WCHAR copy[kModelDefaultsNameChars + 1];
  int n = fieldChars < kModelDefaultsNameChars ? fieldChars : kModelDefaultsNameChars;
  int i = 0;
  for (; i < n && field[i]; ++i) copy[i] = field[i];
  copy[i] = 0;
  return CompareAsciiNoCase(copy, name) == 0;
}

constexpr int kCapsNameChars = static_cast<int>(sizeof(ModelCaps::driverName) / sizeof(WCHAR));

bool NameEndsInField(const WCHAR* field, int chars) {
  for (int i = 0; i < chars; ++i)
    if (field[i] == 0) return true;
  return false;
}

// Finds the record of name: by its ModelCaps name, else the record an
// earlier refresh added for it, else (rendering plug-in) a record that is
// still unloaded; else adds one. NULL when there is no memory.
ModelRecord* FindOrAddRecord(LPCWSTR name) {
  ModelRecord* record = FindModelRecord(name);
  if (record) return record;
  int count = RecordCount();
  for (int i = 0; i < count && i < g_addedNameCapacity; ++i)
    if (FieldNameEquals(g_addedNames[i].name, kModelDefaultsNameChars, name)) return RecordAt(i);
#ifdef ZD_CACHE_ONLY_BUILD
  // An unloaded record is unnamed, so nobody holds it: it is reused rather
  // than adding another empty record on every refresh that fails.
  for (int i = 0; i < count; ++i) {
    ModelRecord* r = RecordAt(i);
    if (r && !r->loaded) {
      NoteAddedName(i, name);
      return r;
    }
  }
#endif
  if (!NoteAddedName(count, name)) return nullptr;
  record = AddRecord();
  if (!record) g_addedNames[count].name[0] = 0;
  return record;
}

// ---------------------------------------------------------------------------
// Versions.

int16_t ReadVersionOf(const DatPlace& place, LPCWSTR section, LPCWSTR key) {
  WCHAR path[DAT_PATH_BUFFER_CHARS];
  if (ReadDatKeyAt(place, section, key, path, DAT_PATH_BUFFER_CHARS) == 0) return 0;
  return static_cast<int16_t>(GetPrivateProfileIntW(u"VERSION", u"Ver", 0, path));
}


// ---------------------------------------------------------------------------
// Cache images.

bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

int16_t ClampCount(int16_t count, int capacity) {
  if (count < 0) return 0;
  return count > capacity ? static_cast<int16_t>(capacity) : count;
}

bool CheckPaperList(PaperList& list) {
  list.count = ClampCount(list.count, kPaperListCapacity);
  if (!InRange(list.defaultIndex, -1, kPaperListCapacity - 1)) return false;
  for (int32_t entry : list.entries)
    if (!InRange(entry, 0, kPaperTableRows - 1)) return false;
  return true;
}

bool CheckSourceList(SourceList& list, int tableRows) {
  list.count = ClampCount(list.count, kSourceListCapacity);
  if (!InRange(list.defaultIndex, -1, kSourceListCapacity - 1)) return false;
  for (int32_t entry : list.entries)
    if (!InRange(entry, 0, tableRows - 1)) return false;
  return true;
}

// The screen slot (1..18) of a table pointer, 0 for none or a foreign one.
uint64_t SlotOfScreen(const ScreenTable* table) {
  for (int s = 0; s < kScreenTableCount; ++s)
    if (table == &g_screenTables[s]) return static_cast<uint64_t>(s + 1);
  return 0;
}

// The screen pointers as they lie in a file image: 8 bytes each.
void StoreSlots(const ScreenTable* const* from, BYTE* to) {
  for (int i = 0; i < kScreenNumberCapacity; ++i) {
    uint64_t slot = SlotOfScreen(from[i]);
    std::memcpy(to + 8 * i, &slot, 8);
  }
}

bool LoadSlots(BYTE* field) {
  for (int i = 0; i < kScreenNumberCapacity; ++i) {
    uint64_t slot;
    std::memcpy(&slot, field + 8 * i, 8);
    if (slot > static_cast<uint64_t>(kScreenTableCount)) return false;
  }
  for (int i = 0; i < kScreenNumberCapacity; ++i) {
    uint64_t slot;
    std::memcpy(&slot, field + 8 * i, 8);
    const ScreenTable* table = slot ? &g_screenTables[slot - 1] : nullptr;
    std::memcpy(field + 8 * i, &table, 8);
  }
  return true;
}

// Opens the named cache and hands back its checked image; NULL (nothing
// left open) when it is missing, refused or fails the checks.
template <typename Image>
Image* ReadCacheImage(LPCWSTR path, DWORD size, BOOL (*accept)(Image*), HANDLE* file) {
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

void CopyTablesFrom(const GlobalTablesCache* image) {
  std::memcpy(g_paperTable, image->papers, sizeof g_paperTable);
  for (int k = 0; k < kScreenTableCount; ++k)
    std::memcpy(&g_screenTables[kCacheScreenSlots[k] - 1], &image->screens[k], sizeof(ScreenTable));
}

// Copies a checked stored record over record and marks it loaded.
void CopyRecordFrom(ModelRecord* record, const ModelCache* image) {
  std::memcpy(record, &image->record, sizeof(ModelRecord));
  record->loaded = 1;
}

// ---------------------------------------------------------------------------
// Cache writing.

#ifndef ZD_CACHE_ONLY_BUILD

// Writes the image under a temporary name beside the cache and renames it
// over the cache; on any failure the temporary file is removed and the old
// cache stays as it was.
void WriteCacheFile(LPCWSTR path, const void* image, DWORD size) {
  WCHAR temp[kNameChars + 40];
  if (lstrlenW(path) >= static_cast<int>(kNameChars)) return;
  wsprintfW(temp, u"%s.%u-%u.tmp", path, GetCurrentProcessId(), GetCurrentThreadId());
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  BOOL ok = WriteFile(file, image, size, &written, nullptr) && written == size;
  ok = CloseHandle(file) && ok;
  if (!ok || !MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING)) DeleteFileW(temp);
}

#endif

}  // namespace

// ---------------------------------------------------------------------------

BOOL AcceptGlobalTablesImage(GlobalTablesCache* image) {
  if (!image || image->size != kGlobalTablesCacheSize) return FALSE;
  for (PaperTableRow& row : image->papers) {
    if (!NameEndsInField(row.name, kPaperNameChars)) return FALSE;
    for (PaperArea* area : {&row.portrait, &row.landscape})
      area->textBytes = ClampCount(area->textBytes, kPaperAreaTextBytes);
  }
  return TRUE;
}

BOOL AcceptModelCacheImage(ModelCache* image) {
  if (!image || image->size != kModelCacheSize) return FALSE;
  ModelRecord& r = image->record;
  ModelCaps& caps = r.caps;
  if (!NameEndsInField(caps.driverName, kCapsNameChars)) return FALSE;
  if (!NameEndsInField(r.defaults.driverName, kModelDefaultsNameChars)) return FALSE;
  // Both parts of a record are made for one driver: the capabilities keep
  // the first 64 characters of the defaults' name. A record whose two names
  // disagree is damaged (lookups by the capabilities' name would never find
  // it again).
  if (!caps.driverName[0] || !FieldNameEquals(r.defaults.driverName, kCapsNameChars - 1, caps.driverName))
    return FALSE;
  if (!NameEndsInField(r.defaults.wmFont, kWatermarkFontChars)) return FALSE;
  for (const SubstitutionEntry& s : r.substitutions)
    if (!NameEndsInField(s.fromFont, kSubstitutionNameChars) || !NameEndsInField(s.toFont, kSubstitutionNameChars))
      return FALSE;
  if (!CheckPaperList(caps.activePapers) || !CheckPaperList(caps.inchPapers) || !CheckPaperList(caps.metricPapers))
    return FALSE;
  if (!CheckSourceList(caps.bins, kBinTableRows) || !CheckSourceList(caps.paperTypeSources, kPaperTypeSourceRows) ||
      !CheckSourceList(caps.mediaTypes, kMediaTypeRows))
    return FALSE;
  for (int16_t q : caps.qualityList)
    if (!InRange(q, -1, kResolutionRows - 1)) return FALSE;
  BYTE* raw = reinterpret_cast<BYTE*>(&caps);
  if (!LoadSlots(raw + offsetof(ModelCaps, meshScreens)) || !LoadSlots(raw + offsetof(ModelCaps, lineScreens)))
    return FALSE;
  r.substitutionCount = ClampCount(r.substitutionCount, kSubstitutionRows);
  r.mediaRowCount = ClampCount(r.mediaRowCount, kMediaTypeRowCapacity);
  std::memset(&r.savedCaps, 0, sizeof r.savedCaps);
  std::memset(&r.savedDefaults, 0, sizeof r.savedDefaults);
  return TRUE;
}

void MakeModelCacheImage(const ModelRecord* record, ModelCache* image) {
  std::memcpy(&image->record, record, sizeof(ModelRecord));
  image->size = kModelCacheSize;
  image->record.loaded = 1;
  std::memset(&image->record.savedCaps, 0, sizeof image->record.savedCaps);
  std::memset(&image->record.savedDefaults, 0, sizeof image->record.savedDefaults);
  BYTE* raw = reinterpret_cast<BYTE*>(&image->record.caps);
  StoreSlots(record->caps.meshScreens, raw + offsetof(ModelCaps, meshScreens));
  StoreSlots(record->caps.lineScreens, raw + offsetof(ModelCaps, lineScreens));
}

ModelRecord* FindModelRecord(LPCWSTR driverName) {
  if (!driverName || !driverName[0]) return nullptr;
  int count = RecordCount();
  for (int i = 0; i < count; ++i) {
    ModelRecord* record = RecordAt(i);
    if (record && FieldNameEquals(record->caps.driverName, kCapsNameChars, driverName)) return record;
  }
  return nullptr;
}

ModelDefaults* FindModelDefaults(LPCWSTR driverName) {
  if (!driverName || !driverName[0]) return nullptr;
  int count = RecordCount();
  for (int i = 0; i < count; ++i) {
    ModelRecord* record = RecordAt(i);
    if (record && FieldNameEquals(record->defaults.driverName, kModelDefaultsNameChars, driverName))
      return &record->defaults;
  }
  return nullptr;
}

const ModelDatabaseHeader* GetModelDatabaseHeader(void) { return Header(); }

namespace {

// BuildCacheFileName with the cache folder given ("" when unknown).
BOOL BuildCacheFileNameIn(LPCWSTR folder, LPCWSTR section, LPCWSTR key, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return FALSE;
  out[0] = 0;
  WCHAR name[DAT_PATH_BUFFER_CHARS];
  if (ReadDatKey(section, key, name, DAT_PATH_BUFFER_CHARS, FALSE) == 0 || !name[0]) return FALSE;
  if (!folder[0]) return FALSE;
  for (int i = 0; name[i]; ++i)
    if (name[i] == u'.') {
      name[i] = 0;
      break;
    }
  int folderLength = lstrlenW(folder);
  bool slash = folder[folderLength - 1] != u'\\';
  DWORD need = static_cast<DWORD>(folderLength) + (slash ? 1 : 0) + static_cast<DWORD>(lstrlenW(name)) + 4 + 1;
  if (need > outChars) return FALSE;
  wsprintfW(out, u"%s%s%s.cah", folder, slash ? u"\\" : u"", name);
  return TRUE;
}

}  // namespace

BOOL BuildCacheFileName(LPCWSTR section, LPCWSTR key, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return FALSE;
  out[0] = 0;
  WCHAR folder[MAX_PATH];
  if (!GetCacheFolder(folder, MAX_PATH)) folder[0] = 0;
  return BuildCacheFileNameIn(folder, section, key, out, outChars);
}

BOOL SameDataVersions(const DataVersions& a, const DataVersions& b) {
  return a.initData2 == b.initData2 && a.initData3 == b.initData3 && a.defaultFile == b.defaultFile &&
         a.customFile == b.customFile;
}

void StampDataVersions(DataVersions* out, const DataVersions& from) {
  if (!out) return;
  out->initData2 = from.initData2;
  out->initData3 = from.initData3;
  out->defaultFile = from.defaultFile;
  out->customFile = from.customFile;
  out->zero[0] = out->zero[1] = 0;
}

// The DEVMODE's six version words hold the same 12 bytes as a stamp.
static_assert(sizeof(PrivateDevMode::DataVersions) == sizeof(DataVersions));

void StampDataVersions(PrivateDevMode* out, const DataVersions& from) {
  if (!out) return;
  DataVersions stamp;
  StampDataVersions(&stamp, from);
  std::memcpy(out->DataVersions, &stamp, sizeof stamp);
}

BOOL GetDevModeDataVersions(const DEVMODEW* devmode, DataVersions* out) {
  if (!out) return FALSE;
  std::memset(out, 0, sizeof *out);
  constexpr size_t kOffset = offsetof(DriverDevMode, Private) + offsetof(PrivateDevMode, DataVersions);
  constexpr size_t kBytes = 4 * sizeof(int16_t);
  if (!devmode || static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra < kOffset + kBytes) return FALSE;
  std::memcpy(out, reinterpret_cast<const BYTE*>(devmode) + kOffset, kBytes);
  return TRUE;
}

void ReadCurrentDataVersions(LPCWSTR driverName, DataVersions* out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  // The four files lie in one folder and are named in one DriverDatFile.
  DatPlace place;
  FindDatPlace(&place);
  out->initData2 = ReadVersionOf(place, u"Common", u"InitDataFile2");
  out->initData3 = ReadVersionOf(place, u"Common", u"InitDataFile3");
  if (driverName && driverName[0]) {
    out->defaultFile = ReadVersionOf(place, driverName, u"DefaultFile");
    out->customFile = ReadVersionOf(place, driverName, u"CustomFile");
  }
}

void FreeModelDatabase(void) {
  EnterProcessLock();
  FreeStorage();
  if (g_addedNames) GlobalFree(g_addedNames);
  g_addedNames = nullptr;
  g_addedNameCapacity = 0;
  LeaveProcessLock();
}

#ifdef ZD_CACHE_ONLY_BUILD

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
    WCHAR path[kNameChars];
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
      if (BuildCacheFileNameIn(cacheFolder(), u"Common", u"InitDataFile1", path, kNameChars)) {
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
      if (BuildCacheFileNameIn(cacheFolder(), driverName, u"DefaultFile", path, kNameChars)) {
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

#else

BOOL LoadGlobalTables(const DataVersions* current, BOOL force) {
  ModelDatabaseHeader* header = Header();
  if (!header || !current) return FALSE;
  WCHAR path[kNameChars];
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!force && BuildCacheFileName(u"Common", u"InitDataFile1", path, kNameChars)) {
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
  WCHAR path[kNameChars];
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!force && BuildCacheFileName(driverName, u"DefaultFile", path, kNameChars)) {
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
  WCHAR path[kNameChars];
  if (!BuildCacheFileName(u"Common", u"InitDataFile1", path, kNameChars)) return;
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
  WCHAR path[kNameChars];
  if (!BuildCacheFileName(driverName, u"DefaultFile", path, kNameChars)) return;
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
  WCHAR path[kNameChars];
  if (BuildCacheFileName(u"Common", u"InitDataFile1", path, kNameChars)) DeleteFileW(path);
  if (driverName && driverName[0] && BuildCacheFileName(driverName, u"DefaultFile", path, kNameChars))
    DeleteFileW(path);
  LeaveProcessLock();
}

#endif  // ZD_CACHE_ONLY_BUILD
