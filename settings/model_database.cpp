#include "settings/model_database.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "platform/system/sync.h"
#include "settings/cache_file.h"
#include "settings/dat_file.h"
#include "settings/model_storage.h"
#include "settings/process_lock.h"
#include "settings/value_readers.h"

using namespace model_storage;

namespace {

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

}  // namespace

// Finds the record of name: by its ModelCaps name, else the record an
// earlier refresh added for it, else (rendering plug-in) a record that is
// still unloaded; else adds one. NULL when there is no memory.
ModelRecord* FindOrAddRecord(LPCWSTR name) {
  ModelRecord* record = FindModelRecord(name);
  if (record) return record;
  int count = RecordCount();
  for (int i = 0; i < count && i < g_addedNameCapacity; ++i)
    if (FieldNameEquals(g_addedNames[i].name, kModelDefaultsNameChars, name)) return RecordAt(i);
  // A record the storage lets a refresh take again for this name.
  int reuse = ReusableRecordIndex();
  if (reuse >= 0) {
    NoteAddedName(reuse, name);
    return RecordAt(reuse);
  }
  if (!NoteAddedName(count, name)) return nullptr;
  record = AddRecord();
  if (!record) g_addedNames[count].name[0] = 0;
  return record;
}

namespace {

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

}  // namespace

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
