// What the spooler tells about a printer and its driver.
#pragma once

#include "platform/base/types.h"
#include "platform/spooler/spooler.h"

// A new fixed block (GlobalAlloc; the caller frees it with GlobalFree)
// holding the printer's PRINTER_INFO_2, or NULL. The size is asked first;
// unless that call fails with ERROR_INSUFFICIENT_BUFFER the result is NULL.
PRINTER_INFO_2W* GetPrinterInfo2(HANDLE printer);

// A new fixed block (GlobalAlloc; the caller frees it) holding the
// DRIVER_INFO_<level> of the printer's driver for this machine's
// environment, or NULL; asked for in the same two steps.
LPBYTE GetPrinterDriverInfo(HANDLE printer, DWORD level);

// The DRIVER_INFO_3 help file path, copied into one process-wide buffer of
// MAX_PATH characters and returned; "" when the information cannot be read,
// the driver has no help file, or its path does not fit.
LPCWSTR GetDriverHelpFile(HANDLE printer);

// out = the DRIVER_INFO_2 data file path; "" when it cannot be read or does
// not fit in outChars characters.
void GetDriverDataFile(HANDLE printer, LPWSTR out, DWORD outChars);

// TRUE when the file opens for reading without sharing.
BOOL FileExists(LPCWSTR path);
