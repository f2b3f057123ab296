// Printer change notifications: a waitable handle that is signalled when the
// spooler's printers, drivers, jobs or printer data change, in any process
// of the machine.
//
// Deviations from the platform: every filter is signalled by any change of
// the spooler's state (the state is one file here), FindNext reports the
// filter given at FindFirst as what changed, and there is no
// PRINTER_NOTIFY_INFO (the options and info pointers must be NULL).
#pragma once

#include "platform/base/types.h"

#define PRINTER_CHANGE_ADD_PRINTER 0x00000001
#define PRINTER_CHANGE_SET_PRINTER 0x00000002
#define PRINTER_CHANGE_DELETE_PRINTER 0x00000004
#define PRINTER_CHANGE_FAILED_CONNECTION_PRINTER 0x00000008
#define PRINTER_CHANGE_PRINTER 0x000000FF
#define PRINTER_CHANGE_ADD_JOB 0x00000100
#define PRINTER_CHANGE_SET_JOB 0x00000200
#define PRINTER_CHANGE_DELETE_JOB 0x00000400
#define PRINTER_CHANGE_WRITE_JOB 0x00000800
#define PRINTER_CHANGE_JOB 0x0000FF00
#define PRINTER_CHANGE_ADD_PRINTER_DRIVER 0x10000000
#define PRINTER_CHANGE_SET_PRINTER_DRIVER 0x20000000
#define PRINTER_CHANGE_DELETE_PRINTER_DRIVER 0x40000000
#define PRINTER_CHANGE_PRINTER_DRIVER 0x70000000
#define PRINTER_CHANGE_ALL 0x7777FFFF

// INVALID_HANDLE_VALUE on failure (ERROR_INVALID_HANDLE for a NULL printer
// handle; any other is taken as the spooler's, ERROR_INVALID_PARAMETER for an empty filter or
// notify options).
PLATFORM_API HANDLE WINAPI FindFirstPrinterChangeNotification(HANDLE hPrinter, DWORD fdwFilter, DWORD fdwOptions,
                                                              LPVOID pPrinterNotifyOptions);
// Resets the handle and gives what changed.
PLATFORM_API BOOL WINAPI FindNextPrinterChangeNotification(HANDLE hChange, LPDWORD pdwChange, LPVOID pvReserved,
                                                           LPVOID* ppPrinterNotifyInfo);
PLATFORM_API BOOL WINAPI FindClosePrinterChangeNotification(HANDLE hChange);
