// The font substitution table of the driver's data file: resource type 272,
// id 1, of the DRIVER_INFO_2 data file (a resource module).
//
// The resource is a u32 record count, a u32 byte size of the records block,
// then the records block: `count` records of 72 bytes, followed by the font
// names (zero-terminated UTF-16) that the records point to by their offset
// from the start of the block. Loading turns the offsets into references and
// links each record to the model's substitution row of the same font.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"
#include "settings/model_defaults.h"

inline constexpr WORD kFontSubstitutionResourceType = 272;
inline constexpr WORD kFontSubstitutionResourceId = 1;
inline constexpr DWORD kFontSubstitutionRecordSize = 72;
inline constexpr DWORD kFontSubstitutionHeaderSize = 8;

// Record flags.
#define FONT_SUBSTITUTION_LISTED 0x00000800u  // the font page lists the font
#define FONT_SUBSTITUTION_BIT8 0x00000100u    // read by the font page

#pragma pack(push, 1)

// One record. In the resource, `name` holds the name's offset from the start
// of the records block (a u64); in a loaded table it points to the name.
// The bytes not named are carried as they are.
struct FontSubstitutionRecord {
  LPCWSTR name;                    // 0
  uint8_t carried8[2];             // 8
  int16_t pitchClass;              // 10, the font page compares it with 12
  uint8_t carried12[2];            // 12
  uint16_t codePage;               // 14
  uint8_t carried16[4];            // 16
  uint32_t flags;                  // 20
  const SubstitutionEntry* entry;  // 24, the model's row of this font, or NULL
  uint8_t carried32[40];           // 32
};

// A loaded table: the count of records kept and the records block (the
// records, then the names they point into).
struct FontSubstitutionTable {
  DWORD count;                      // 0
  uint8_t unused4[4];               // 4
  FontSubstitutionRecord* records;  // 8
};

#pragma pack(pop)

static_assert(sizeof(void*) == 8);
static_assert(sizeof(FontSubstitutionRecord) == kFontSubstitutionRecordSize);
static_assert(offsetof(FontSubstitutionRecord, name) == 0);
static_assert(offsetof(FontSubstitutionRecord, pitchClass) == 10);
static_assert(offsetof(FontSubstitutionRecord, codePage) == 14);
static_assert(offsetof(FontSubstitutionRecord, flags) == 20);
static_assert(offsetof(FontSubstitutionRecord, entry) == 24);
static_assert(offsetof(FontSubstitutionRecord, carried32) == 32);
static_assert(sizeof(FontSubstitutionTable) == 16);
static_assert(offsetof(FontSubstitutionTable, count) == 0);
static_assert(offsetof(FontSubstitutionTable, records) == 8);

struct ModelRecord;

// Builds a table from the bytes of a font substitution resource: NULL when
// the sizes disagree (fewer than 8 bytes, or not exactly 8 more than the
// byte size), the records do not fit in the block, or a name offset is odd,
// lies among the records or outside the block, or names no zero-terminated
// text inside it. Records of code page 932 are dropped unless the ANSI code
// page is 932. `record` (may be NULL) gives the substitution rows matched by
// name. Both blocks are fixed global memory: free with FreeFontSubstitutions.
FontSubstitutionTable* BuildFontSubstitutions(const void* data, DWORD size, const ModelRecord* record);

// The table of the printer's driver data file, or NULL (no data file, no
// resource, or a resource BuildFontSubstitutions refuses).
FontSubstitutionTable* LoadFontSubstitutions(HANDLE printer, const ModelRecord* record);

// Frees both blocks of a table (NULL is ignored).
void FreeFontSubstitutions(FontSubstitutionTable* table);
