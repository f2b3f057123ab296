// The process-wide tables every model shares: the PaperTable (from the
// [AllPaper] section of InitDataFile2) and the 18 ScreenTables (custom
// resources of the InitDataFile1 module).
//
// Both are written whole into the global tables cache, so the paper row and
// the screen block are file formats: little-endian, packed, bytes not named
// are zero.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

inline constexpr int kPaperTableRows = 64;
inline constexpr int kPaperNameChars = 64;
inline constexpr int kPaperAreaTextBytes = 8;
inline constexpr int kScreenTableCount = 18;
inline constexpr DWORD kScreenTableSize = 1284;
// The custom resource type of the screen tables in the InitDataFile1 module.
inline constexpr WORD kScreenResourceType = 263;

// PaperTable row flags.
#define PAPER_FLAG_VARIABLE_SIZE 0x0001  // size from the DEVMODE, the name is a format for it
#define PAPER_FLAG_TURN_180 0x0002       // the page is printed turned by 180 degrees
#define PAPER_FLAG_FED_TURNED 0x0020     // the paper is fed turned

#pragma pack(push, 1)

// The printable area of a paper in one orientation, in 300-dpi dots, with
// the text that goes with it.
struct PaperArea {
  int16_t printableWidth;
  int16_t printableLength;
  int16_t left;
  int16_t top;
  int16_t textBytes;  // bytes of `text` in use, at most 8
  uint8_t text[kPaperAreaTextBytes];
};
static_assert(sizeof(PaperArea) == 18);

struct PaperTableRow {
  int16_t code;                     // 0
  int16_t nameStringId;             // 2
  WCHAR name[kPaperNameChars];      // 4, zero-terminated within the field
  int16_t displayStringId;          // 132
  int16_t flags;                    // 134
  int32_t extra;                    // 136, carried, not interpreted
  int16_t width;                    // 140, 300-dpi dots
  int16_t length;                   // 142
  PaperArea portrait;               // 144
  PaperArea landscape;              // 162
  int16_t metricWidth;              // 180, 0.1 mm, 0 when not given
  int16_t metricLength;             // 182
};

struct ScreenTable {
  BYTE bytes[kScreenTableSize];
};

#pragma pack(pop)

static_assert(sizeof(PaperTableRow) == 184);
static_assert(offsetof(PaperTableRow, code) == 0);
static_assert(offsetof(PaperTableRow, nameStringId) == 2);
static_assert(offsetof(PaperTableRow, name) == 4);
static_assert(offsetof(PaperTableRow, displayStringId) == 132);
static_assert(offsetof(PaperTableRow, flags) == 134);
static_assert(offsetof(PaperTableRow, extra) == 136);
static_assert(offsetof(PaperTableRow, width) == 140);
static_assert(offsetof(PaperTableRow, length) == 142);
static_assert(offsetof(PaperTableRow, portrait) == 144);
static_assert(offsetof(PaperTableRow, portrait) + offsetof(PaperArea, text) == 154);
static_assert(offsetof(PaperTableRow, landscape) == 162);
static_assert(offsetof(PaperTableRow, landscape) + offsetof(PaperArea, text) == 172);
static_assert(offsetof(PaperTableRow, metricWidth) == 180);
static_assert(offsetof(PaperTableRow, metricLength) == 182);
static_assert(sizeof(ScreenTable) == 1284);

// One entry of the built-in code table that gives a paper row its two
// string ids.
struct PaperStringIds {
  int16_t code;
  int16_t nameStringId;
  int16_t displayStringId;
};
inline constexpr int kPaperCodeTableEntries = 36;
extern const PaperStringIds kPaperCodeTable[kPaperCodeTableEntries];

// The process-wide tables. The row count is the number of rows the last
// parse in this process read; a process that takes the table from the
// cache keeps the start value, 64.
extern PaperTableRow g_paperTable[kPaperTableRows];
extern int16_t g_paperTableRows;
// Slots 1..18 at positions 0..17.
extern ScreenTable g_screenTables[kScreenTableCount];

// The string ids of the row at `rowIndex` with paper code `code`: the code
// table is searched from entry rowIndex (rows below 36) to its end; no match,
// and every row from 36 on, takes entry 0. The paper file therefore keeps
// each paper at or before the last table entry of its code (the shipped
// ZDHKPAPR.INI follows the table's order).
void LookUpPaperStringIds(int rowIndex, int16_t code, int16_t* nameStringId, int16_t* displayStringId);

// Fills the PaperTable from the [AllPaper] section of `initDataFile2`;
// returns the rows read (rows after them are cleared).
int LoadPaperTable(LPCWSTR initDataFile2);

// Copies the custom resource (type 263, id `id`) of `module` into the
// ScreenTable `slot` (1..18) and releases the module. A missing resource,
// or one shorter than a table, leaves the slot as it was. FALSE then.
BOOL LoadScreenTable(int slot, int id, HMODULE module);

// Rebuilds the 18 ScreenTables, the PaperTable and its row count from the
// data files the driver's .DAT file names, then imports the shipped user
// papers into the settings INI.
void BuildGlobalTables(void);
