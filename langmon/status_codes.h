// The printer status code table: every five-digit code (and the monitor's
// pseudo codes) mapped to spooler printer status bits and a severity level.
#pragma once

#include "platform/base/types.h"

#define STATUS_LV_NORMAL 0u
#define STATUS_LV_WARNING 0x10000u
#define STATUS_LV_WARNING_LIFE 0x10001u
#define STATUS_LV_WARNING_NEARLIFE 0x10002u
#define STATUS_LV_WARNING_CHECK 0x10004u
#define STATUS_LV_WARNING_NEAR 0x10008u
#define STATUS_LV_WARNING_BG 0x10010u
#define STATUS_LV_ALARM 0x100000u
#define STATUS_LV_FATAL_ERROR 0x1000000u

struct StatusClass {
  DWORD code;
  DWORD statusBits;
  DWORD level;
};

// A range row {first, last, bits, level} (first 0 ends the list) and a single
// row {code, bits, level} (code 0 ends the list).
struct StatusRangeRow {
  DWORD first, last, statusBits, level;
};
struct StatusSingleRow {
  DWORD code, statusBits, level;
};
struct StatusCodeGroup {
  const StatusRangeRow* ranges;  // none for the normal group
  const StatusSingleRow* singles;
};

extern const StatusCodeGroup NormalCodeGroup;
extern const StatusCodeGroup WarningCodeGroup;
extern const StatusCodeGroup ErrorCodeGroup;

// The first row of the ranges (in order), then of the singles, that holds the
// code; FALSE (result untouched) when none does.
BOOL FindStatusCode(DWORD code, const StatusRangeRow* ranges, const StatusSingleRow* singles, StatusClass* result);
// Normal singles, warning ranges and singles, the manual-feed rule, error
// ranges and singles; code 0 (no code yet) gets no bits and
// STATUS_LV_NORMAL, another unknown code no bits and STATUS_LV_WARNING online
// (online == 1), PRINTER_STATUS_NOT_AVAILABLE and STATUS_LV_ALARM otherwise;
// both FALSE. The result is always filled.
BOOL ClassifyStatusCode(DWORD code, StatusClass* result, DWORD online);
// The code that stands for the printer's state: the primary without a
// secondary; the secondary online; offline the primary when it is an error
// code, else the secondary.
DWORD SelectReportedCode(DWORD primary, DWORD secondary, DWORD online);
