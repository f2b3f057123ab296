// The global tables built from the data files and the screen resources.
#include "platform/base/text.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "platform/system/resource.h"
#include "settings/dat_file.h"
#include "settings/global_tables.h"
#include "settings/settings_imports.h"
#include "settings/value_readers.h"
#include <cstring>

namespace {

// Copies the resource (type 263, id `id`) of `module` into ScreenTable
// `slot`; the module stays loaded.
BOOL CopyScreenTable(int slot, int id, HMODULE module) {
  if (slot < 1 || slot > kScreenTableCount || id <= 0 || id > 0xFFFF) return FALSE;
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kScreenResourceType));
  if (!info || SizeofResource(module, info) < kScreenTableSize) return FALSE;
  HGLOBAL data = LoadResource(module, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return FALSE;
  std::memcpy(g_screenTables[slot - 1].bytes, bytes, kScreenTableSize);
  return TRUE;
}

}  // namespace

BOOL LoadScreenTable(int slot, int id, HMODULE module) {
  if (!module) return FALSE;
  BOOL copied = CopyScreenTable(slot, id, module);
  FreeLibrary(module);
  return copied;
}

namespace {

constexpr DWORD kPaperValueChars = 1024;
constexpr const WCHAR* kAllPaperSection = u"AllPaper";

// Copies a decoded text into a name field of `chars` characters, cut so
// that its terminating zero stays inside the field.
void CopyName(WCHAR* field, int chars, const WCHAR* text) {
  int i = 0;
  for (; i < chars - 1 && text[i]; ++i) field[i] = text[i];
  for (; i < chars; ++i) field[i] = 0;
}

// Reads "<prefix><n>" of [AllPaper]; FALSE (buffer "") when absent.
BOOL ReadPaperKey(LPCWSTR path, LPCWSTR prefix, int n, LPWSTR value) {
  WCHAR key[40];
  wsprintfW(key, u"%s%d", prefix, n);
  return GetPrivateProfileStringW(kAllPaperSection, key, u"", value, kPaperValueChars, path) > 0;
}

// The five numbers and the text of a portrait or landscape key. The text is
// carried as bytes: each character's low byte, the first textBytes of them
// (at most the field's 8); the count is cut to the field as well.
void FillPaperArea(PaperArea& area, LPWSTR value) {
  LPWSTR pos = value;
  area.printableWidth = static_cast<int16_t>(ParseNumber(&pos));
  area.printableLength = static_cast<int16_t>(ParseNumber(&pos));
  area.left = static_cast<int16_t>(ParseNumber(&pos));
  area.top = static_cast<int16_t>(ParseNumber(&pos));
  DWORD bytes = ParseNumber(&pos);
  if (bytes > static_cast<DWORD>(kPaperAreaTextBytes)) bytes = kPaperAreaTextBytes;
  area.textBytes = static_cast<int16_t>(bytes);
  LPCWSTR text = ParseQuotedText(&pos);
  std::memset(area.text, 0, sizeof area.text);
  for (DWORD i = 0; i < bytes && text[i]; ++i) area.text[i] = static_cast<uint8_t>(text[i] & 0xFF);
}

}  // namespace

int LoadPaperTable(LPCWSTR initDataFile2) {
  std::memset(g_paperTable, 0, sizeof g_paperTable);
  if (!initDataFile2 || !initDataFile2[0]) return 0;
  WCHAR value[kPaperValueChars];
  int rows = 0;
  for (int n = 1; n <= kPaperTableRows; ++n) {
    if (!ReadPaperKey(initDataFile2, u"AllPaper", n, value)) break;
    PaperTableRow& row = g_paperTable[n - 1];
    LPWSTR pos = value;
    row.code = static_cast<int16_t>(ParseNumber(&pos));
    CopyName(row.name, kPaperNameChars, ParseQuotedText(&pos));
    row.flags = static_cast<int16_t>(ParseNumber(&pos));
    row.extra = static_cast<int32_t>(ParseNumber(&pos));
    row.width = static_cast<int16_t>(ParseNumber(&pos));
    row.length = static_cast<int16_t>(ParseNumber(&pos));
    LookUpPaperStringIds(n - 1, row.code, &row.nameStringId, &row.displayStringId);
    if (ReadPaperKey(initDataFile2, u"AllPaper_port", n, value)) FillPaperArea(row.portrait, value);
    if (ReadPaperKey(initDataFile2, u"AllPaper_land", n, value)) FillPaperArea(row.landscape, value);
    if (ReadPaperKey(initDataFile2, u"AllPaper_mmSize", n, value)) {
      pos = value;
      row.metricWidth = static_cast<int16_t>(ParseNumber(&pos));
      row.metricLength = static_cast<int16_t>(ParseNumber(&pos));
    }
    rows = n;
  }
  return rows;
}

void BuildGlobalTables(void) {
  WCHAR path[DAT_PATH_BUFFER_CHARS];
  // The screen module is opened as data, once for all the slots: its
  // resources are copied and no code of it ever runs. A slot whose module or
  // resource is missing keeps what it held.
  if (ReadDatKey(u"Common", u"InitDataFile1", path, DAT_PATH_BUFFER_CHARS, TRUE) > 0) {
    if (HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
      for (int slot = 1; slot <= kScreenTableCount; ++slot) CopyScreenTable(slot, slot, module);
      FreeLibrary(module);
    }
  }
  if (ReadDatKey(u"Common", u"InitDataFile2", path, DAT_PATH_BUFFER_CHARS, TRUE) > 0)
    g_paperTableRows = static_cast<int16_t>(LoadPaperTable(path));
  else
    g_paperTableRows = static_cast<int16_t>(LoadPaperTable(nullptr));
  ImportUserPapers();
}
