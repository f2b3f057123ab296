// The user-defined papers of the driver settings INI ([UserDefPaper]) and
// the process-wide copy of them, the UserPaperTable, that the property
// sheets, the DEVMODE code and the capability queries read.
//
// The table is one movable global memory block: a 6-byte header followed by
// Count entries of 90 bytes. It is built when the user-interface plug-in is
// loaded and replaced by RefreshUserPaperTable when the INI's UpdateNo
// changed. Both the refresh and every query hold the process lock, so a
// query never locks a block that a refresh has just freed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"
#include "settings/model_caps.h"

// User paper ids are above this number; the table's maxId starts at it.
inline constexpr int16_t kUserPaperBaseId = 276;
// The highest id taken: one below 0x7FFF, so that an answer of a query
// (a next id, perhaps with UPQ_OUTSIDE_BIT) is never -1.
inline constexpr int16_t kMaxUserPaperId = 0x7FFE;
// Characters of a user paper's name kept (a terminating zero follows).
inline constexpr int kUserPaperNameChars = 40;
// Characters of a mode 3 / mode 4 label and of a mode 14 name field.
inline constexpr int kUserPaperLabelChars = 64;
inline constexpr int kUserPaperShortNameChars = 16;
// The most user papers a table holds: numDefine is clamped to the number of
// ids (at least three digits and a comma each) that a PaperEntry list of
// 2048 characters can hold. The list itself is read into a buffer that
// holds that many ids of the longest form ("32767,").
inline constexpr int kMaxUserPapers = 2048 / 4;
inline constexpr int kUserPaperEntryListChars = kMaxUserPapers * 6;

#pragma pack(push, 1)

struct UserPaperEntry {
  int16_t id;                          // 0
  WCHAR name[kUserPaperNameChars];     // 2, at most 39 characters and a zero
  int16_t width;                       // 82, 0.1 mm
  int16_t length;                      // 84, 0.1 mm
  int16_t kind;                        // 86, non-zero: handled like paper 264, else 256
  int16_t inch;                        // 88, 1: shown in inches
};

// The header of the block; the entries follow it directly.
struct UserPaperTable {
  int16_t maxId;                       // 0, 276 or the highest id read
  int16_t count;                       // 2, entries parsed
  int16_t updateNo;                    // 4, the INI's UpdateNo when read
};

#pragma pack(pop)

static_assert(sizeof(UserPaperEntry) == 90);
static_assert(offsetof(UserPaperEntry, id) == 0);
static_assert(offsetof(UserPaperEntry, name) == 2);
static_assert(offsetof(UserPaperEntry, width) == 82);
static_assert(offsetof(UserPaperEntry, length) == 84);
static_assert(offsetof(UserPaperEntry, kind) == 86);
static_assert(offsetof(UserPaperEntry, inch) == 88);
static_assert(sizeof(UserPaperTable) == 6);
static_assert(offsetof(UserPaperTable, maxId) == 0);
static_assert(offsetof(UserPaperTable, count) == 2);
static_assert(offsetof(UserPaperTable, updateNo) == 4);

// The entries of a locked table.
inline UserPaperEntry* UserPaperEntries(UserPaperTable* table) {
  return reinterpret_cast<UserPaperEntry*>(reinterpret_cast<BYTE*>(table) + sizeof(UserPaperTable));
}

// ---- QueryUserPapers modes (the low byte) and filter flags.
//
// Without a flag only the papers inside the model's user-size range are
// taken; 0x100 takes every paper, 0x200 only those outside the range.
#define UPQ_COUNT_AND_FIRST 1     // i16 Count of all papers; answers the first id (0: none)
#define UPQ_IDS 2                 // i16 id
#define UPQ_LABELS 3              // 64 WCHARs "name w x lmm" / "name w x lin"
#define UPQ_IDS_LABELS 4          // i16 id, then the label
#define UPQ_SIZES 5               // i16 width, i16 length
#define UPQ_IDS_SIZES 6           // i16 id, i16 width, i16 length
#define UPQ_ENTRIES 7             // the 90-byte entry
#define UPQ_IDS_ENTRIES 8         // i16 id, then the entry
#define UPQ_KINDS 9               // i16 kind
#define UPQ_IDS_KINDS 10          // i16 id, i16 kind
#define UPQ_MAX_ID 11             // answers maxId, writes nothing
#define UPQ_SIZES32 12            // i32 width, i32 length
#define UPQ_IDS_SIZES32 13        // i32 id, i32 width, i32 length
#define UPQ_SHORT_NAMES 14        // the name's first 12 characters in 16 WCHARs
#define UPQ_COUNT_FILTERED 15     // i16 number of papers that pass; answers the first id
#define UPQ_INCH 16               // i16 inch (each paper writes the same place)
#define UPQ_ALL_PAPERS 0x100
#define UPQ_OUTSIDE_RANGE 0x200

// Bit of an answer with a paper id: the asked paper lies outside the range.
// It is the sign bit of the SHORT answer, so such an answer is negative:
// callers tell "no such paper" by comparing with -1, never by "< 0".
#define UPQ_OUTSIDE_BIT 0x8000

// Answers a question about the user papers (see the modes above). With a
// paper id (non-zero) the query covers that paper alone and answers the id
// of the paper after it (0 for the last), with UPQ_OUTSIDE_BIT when the
// asked paper lies outside the model's range; -1 and nothing written when
// there is no such paper. Without one it covers all papers and answers
// Count. -1 when there is no table or it cannot be locked. caps may be NULL:
// then no range is known and every paper counts as outside it.
// The buffer must hold what the mode writes for every covered paper (mode 1
// tells Count); it may be NULL for modes 11 and, without output, any mode.
SHORT QueryUserPapers(const ModelCaps* caps, INT mode, LPVOID buffer, INT paperId);

// Reloads the table from the driver settings INI when its UpdateNo differs
// from the table's (or there is no table). Holds the process lock.
void RefreshUserPaperTable(void);

// Builds the table at process attach when there is none yet.
void LoadUserPaperTable(void);

// Makes block (a table built as the INI's section now reads) the process
// table and frees the old one, under the process lock.
void ReplaceUserPaperTable(HGLOBAL block);

// The number of leading decimal digits of text; their value is stored in
// *target (0 when there is none; a value past 0x7FFFFFFF is held there).
INT ParseDecimalDigits(LPCWSTR text, INT* target);

// The table's block, NULL when there is none (tests and diagnostics).
HGLOBAL GetUserPaperTableHandle(void);
// Frees the table (the plug-in keeps it to the end of the process; tests
// start each case without one). Holds the process lock.
void DiscardUserPaperTable(void);
