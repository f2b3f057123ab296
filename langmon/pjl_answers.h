// The printer's PJL answers as the monitor parses them: status blocks
// (INFO STATUS, INFO VEKSTATUS and the unsolicited USTATUS reports) into
// StatusReports, the DINQUIRE answer and the memory answers. Every parse
// stays within the bytes given.
#pragma once

#include "langmon/monitor_records.h"

#define PJL_MAX_FURTHER_CODES 256
#define PJL_DISPLAY_SIZE 80

struct StatusCodeEntry {
  DWORD index;
  DWORD code;
  char display[PJL_DISPLAY_SIZE];  // possibly empty, NUL-terminated (cut when longer)
};

struct StatusReport {
  StatusReport* next;
  DWORD online;
  StatusCodeEntry first;
  DWORD furtherCount;
  StatusCodeEntry further[PJL_MAX_FURTHER_CODES];
};

// Parses an answer of `length` bytes into its report list (LocalAlloc'ed,
// freed by FreeStatusReports); TRUE when at least one report was built. The
// number of USTATUS PAGE lines is always given back.
BOOL ParsePjlStatus(const char* text, DWORD length, StatusReport** reports, DWORD* reportCount, DWORD* pageCount);
BOOL ParsePjlStatusChecked(const char* text, DWORD length, StatusReport** reports, DWORD* reportCount,
                           DWORD* pageCount);
void FreeStatusReports(StatusReport* reports);

// The codes of the answer's last report become primary and secondary, its
// online flag the online target; *length is set to 0 (the answer is used).
BOOL ApplyStatusReports(PortContext* port, const char* text, DWORD* length, DWORD* primary, DWORD* secondary,
                        DWORD* online);
// ApplyStatusReports into the port's codes; a change is reported to the
// spooler in document mode 2.
BOOL ApplyPrinterAnswer(PortContext* port, const char* text, DWORD length);
// The value of a DINQUIRE VEKXFERADJUSTDCS answer (digits, blanks, '.' and
// ','), copied without NUL into `out` when given, and stored in the port's
// state key.
BOOL ParseDinquireAnswer(PortContext* port, const char* text, DWORD length, char* out, DWORD outSize,
                         DWORD* outLength);
// The decimal value after "MEMORY=" (or "TOTAL=") in an INFO CONFIG (INFO
// MEMORY) answer that carries its echo line: 0 for nothing before the CR,
// -1 when there is no echo or value line, or the value is malformed or does
// not fit 32 bits. *echoFound says whether the echo line was there.
LONGLONG ParseMemoryAnswer(const char* text, DWORD length, const char* echo, const char* key, BOOL* echoFound);
