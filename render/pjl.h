// The PJL text around the job's binary records: the job header, the page
// settings, the side switch of manual two-sided printing and the job
// trailer; the paper-name table, the mapping of paper sources and media
// codes, and the small formatters the writers use.
//
// Every text that comes from an application or a user is written so that
// it cannot end its value or start a command of its own: it ends at its
// first zero, quotes and control characters (ESC among them) are dropped,
// its length is capped, and a value without quotes keeps only printable
// characters without blanks.
#pragma once

#include <stdarg.h>

#include "platform/base/types.h"

struct RenderPdev;
struct PageSourceRecord;

// The universal exit: ESC "%-12345X".
inline constexpr char kPjlUel[] = "\x1b%-12345X";
inline constexpr DWORD kPjlUelLength = 9;

// Caps of the texts of applications and users, in bytes.
inline constexpr DWORD kPjlJobNameMax = 80;        // JOB NAME
inline constexpr DWORD kPjlAccountTextMax = 64;    // the job-accounting values
inline constexpr DWORD kPjlAuxTextMax = 200;       // each auxiliary job-information text
inline constexpr DWORD kPjlDocumentNameMax = 255;  // the document name of EOJ

// One row of the PJL paper table.
struct PjlPaperRow {
  WORD PaperCode;
  const char* Name;          // without the line end
  const char* LongEdgeName;  // without the line end
};
inline constexpr DWORD kPjlPaperRows = 36;
extern const PjlPaperRow PjlPaperTable[kPjlPaperRows];
// The first row whose code is `paper`; row 0 when there is none.
DWORD FindPjlPaperRow(WORD paper);

// Writes prefix, middle and suffix (each only when given, each up to its
// first zero) through AppendToSpool. TRUE; a failed write shows in the
// job's write-error bit.
BOOL WritePjlLine(RenderPdev* pdev, const char* prefix, const char* suffix, const char* middle);

// The job header, once per job before the first page. TRUE.
BOOL WritePjlJobHeader(RenderPdev* pdev);
// The page settings for the page's source record. TRUE.
BOOL WritePjlPageSettings(RenderPdev* pdev, const PageSourceRecord* record, DWORD justAfterHeader);
// The side switch of manual two-sided printing: kind 1 ON, 2 OFF.
void WritePjlPaperSideSwitch(RenderPdev* pdev, DWORD kind);
// The job trailer, then FlushSpool. TRUE.
BOOL WritePjlJobTrailer(RenderPdev* pdev);

// Fills the source code, media texts and media name of `record` from the
// page's source and media code (0-15).
void MapSourceAndMedia(LONG source, LONG mediaCode, SHORT mpfIsManual, PageSourceRecord* record,
                       const RenderPdev* pdev);

// Copies the format into buffer (at most size - 1 characters and a zero),
// replacing %d (a digit 1-9 before d: minimum width, zero-filled), %l, %u,
// %X/%x (upper case, at least two digits), %s, %c, %b (true/false), %f
// (24.8 fixed point). The number of characters written before the zero;
// nothing at all for a size of 0.
DWORD FormatString(char* buffer, DWORD size, const char* format, ...);
DWORD FormatStringList(char* buffer, DWORD size, const char* format, va_list args);
// The value in tenths with a point before its last digit: 83 -> "8.3",
// 5 -> "0.5". Bounded by size like FormatString; the length written.
DWORD FormatTenths(char* buffer, DWORD size, DWORD value);

// Copies text (up to `length` bytes and its first zero) into out for a
// quoted value: quotes, control characters and DEL are dropped, at most
// `cap` bytes are kept (out holds cap + 1). The length written.
DWORD SanitizePjlQuoted(const BYTE* text, DWORD length, char* out, DWORD cap);
// The same for a value without quotes: only printable characters without
// blanks (0x21-0x7E, no quote) are kept.
DWORD SanitizePjlBare(const BYTE* text, DWORD length, char* out, DWORD cap);
