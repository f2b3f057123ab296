/*
 * Turns a font substitution resource into a table of usable pointers and releases it again.
 * LoadFontSubstitutions finds the resource in the printer's data file and hands its bytes to
 * BuildFontSubstitutions, which checks all sizes and name offsets before it allocates anything,
 * then copies the block, drops records by code page and links the rest to the model's rows. Names
 * and records stay together in one block, so FreeFontSubstitutions has two blocks to release.
 */
#include "settings/font_substitution.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/module.h"
#include "platform/system/resource.h"
#include "settings/model_record.h"
#include "settings/spooler_info.h"

namespace {

constexpr UINT kJapaneseCodePage = 932;

// TRUE when a zero-terminated UTF-16 text starts at offset and ends inside
// the block.
bool NameFits(const BYTE* block, uint64_t blockSize, uint64_t offset) {
  if (offset % sizeof(WCHAR) != 0 || offset >= blockSize) return false;
  for (uint64_t at = offset; at + sizeof(WCHAR) <= blockSize; at += sizeof(WCHAR))
    if (block[at] == 0 && block[at + 1] == 0) return true;
  return false;
}

// The field is declared as a pointer but holds a number until the table is built, hence the raw
// copy.
uint64_t NameOffsetOf(const BYTE* recordBytes) {
  uint64_t offset;
  std::memcpy(&offset, recordBytes, sizeof offset);
  return offset;
}

uint16_t CodePageOf(const BYTE* recordBytes) {
  uint16_t codePage;
  std::memcpy(&codePage, recordBytes + offsetof(FontSubstitutionRecord, codePage), sizeof codePage);
  return codePage;
}

}  // namespace

FontSubstitutionTable* BuildFontSubstitutions(const void* data, DWORD size, const ModelRecord* record) {
  if (!data || size < kFontSubstitutionHeaderSize) return nullptr;
  const BYTE* bytes = static_cast<const BYTE*>(data);
  uint32_t count, blockSize;
  std::memcpy(&count, bytes, sizeof count);
  std::memcpy(&blockSize, bytes + 4, sizeof blockSize);
  if (static_cast<uint64_t>(blockSize) + kFontSubstitutionHeaderSize != size) return nullptr;
  // Multiplied in 64 bits, since 59652324 records of 72 bytes would wrap to 32 in 32 bits and pass
  // the test below.
  uint64_t recordsEnd = static_cast<uint64_t>(count) * kFontSubstitutionRecordSize;
  if (recordsEnd > blockSize) return nullptr;

  // Every name must lie after the records and end inside the block, so that
  // dropping records and closing up the others never touches a name.
  const BYTE* source = bytes + kFontSubstitutionHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t offset = NameOffsetOf(source + static_cast<uint64_t>(i) * kFontSubstitutionRecordSize);
    if (offset < recordsEnd || !NameFits(source, blockSize, offset)) return nullptr;
  }

  BYTE* block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, blockSize ? blockSize : 1));
  if (!block) return nullptr;
  auto* table = static_cast<FontSubstitutionTable*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(FontSubstitutionTable)));
  if (!table) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(block, source, blockSize);

  bool keepJapanese = GetACP() == kJapaneseCodePage;
  auto* records = reinterpret_cast<FontSubstitutionRecord*>(block);
  uint32_t kept = 0;
  // kept never exceeds i, so a move goes towards the start and overwrites only records already
  // handled. With three records and the second dropped, the third moves from byte 144 to byte 72,
  // and bytes 144 to 215 are cleared afterwards.
  for (uint32_t i = 0; i < count; ++i) {
    BYTE* from = block + static_cast<uint64_t>(i) * kFontSubstitutionRecordSize;
    if (CodePageOf(from) == kJapaneseCodePage && !keepJapanese) continue;
    BYTE* to = block + static_cast<uint64_t>(kept) * kFontSubstitutionRecordSize;
    if (to != from) std::memmove(to, from, kFontSubstitutionRecordSize);
    ++kept;
  }
  // The places the dropped records leave at the end are cleared.
  std::memset(block + static_cast<uint64_t>(kept) * kFontSubstitutionRecordSize, 0,
              static_cast<size_t>(recordsEnd - static_cast<uint64_t>(kept) * kFontSubstitutionRecordSize));

  for (uint32_t i = 0; i < kept; ++i) {
    FontSubstitutionRecord& r = records[i];
    // Offset and pointer share the same eight bytes, so the offset is read before name is
    // assigned. It still holds after the closing up, because the names were not moved.
    uint64_t offset = NameOffsetOf(block + static_cast<uint64_t>(i) * kFontSubstitutionRecordSize);
    r.name = reinterpret_cast<LPCWSTR>(block + offset);
    r.entry = nullptr;
    if (!record) continue;
    for (int row = 0; row < kSubstitutionRows; ++row) {
      const SubstitutionEntry& e = record->substitutions[row];
      // The copy gets a forced terminator, so the comparison ends even if the row's field is full
      // to its last character.
      WCHAR toFont[kSubstitutionNameChars];
      std::memcpy(toFont, e.toFont, sizeof toFont);
      toFont[kSubstitutionNameChars - 1] = 0;
      if (lstrcmpiW(r.name, toFont) == 0) {
        // This points into the caller's model record, which therefore has to outlive the table.
        // The first matching row wins.
        r.entry = &e;
        break;
      }
    }
  }

  table->count = kept;
  table->records = records;
  return table;
}

FontSubstitutionTable* LoadFontSubstitutions(HANDLE printer, const ModelRecord* record) {
  WCHAR path[MAX_PATH];
  GetDriverDataFile(printer, path, MAX_PATH);
  if (!path[0]) return nullptr;
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return nullptr;
  FontSubstitutionTable* table = nullptr;
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(kFontSubstitutionResourceId),
                             MAKEINTRESOURCEW(kFontSubstitutionResourceType));
  if (info) {
    DWORD size = SizeofResource(module, info);
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    // The resource bytes belong to the module; the table gets its own copy and so survives the
    // FreeLibrary below.
    if (data) table = BuildFontSubstitutions(data, size, record);
  }
  FreeLibrary(module);
  return table;
}

void FreeFontSubstitutions(FontSubstitutionTable* table) {
  if (!table) return;
  if (table->records) GlobalFree(table->records);
  GlobalFree(table);
}
