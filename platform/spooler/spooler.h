// The print spooler: printers, printer drivers, printer data, print
// processors and print jobs of the simulated machine.
//
// The spooler's state lives in <root>/spooler/ and is shared by every
// process that uses the same machine folder: the state file is replaced
// atomically under the "spooler" machine lock and re-read when another
// process changed it, so a printer added by one process is seen by the
// next call of another. The bytes of a job are kept in
// <root>/spooler/jobs/<id>.spl.
//
// Functions follow the platform: BOOL functions give FALSE and set the
// thread's last error; the printer-data functions return the error code.
// Calls that fill a caller's buffer are size-first: a NULL buffer or one
// too small gives FALSE with ERROR_INSUFFICIENT_BUFFER (printer data:
// ERROR_MORE_DATA) and the size needed in *pcbNeeded, and nothing is
// written. Records are placed at the start of the caller's buffer; their
// texts, DEVMODEs and data blocks are packed at the end of the buffer, and
// the records' pointers point there.
//
// Texts that a record reports as absent are NULL pointers, as the platform
// gives them: PRINTER_INFO_2 pServerName (local printers), pDevMode (no
// stored DEVMODE), pSecurityDescriptor; DRIVER_INFO_3 pHelpFile,
// pDependentFiles, pMonitorName and pDefaultDataType when the driver has
// none; JOB_INFO pStatus when no status text was set. Every other text is
// present, empty when nothing was given.
//
// Deviations from the platform:
//   - EndDocPrinter does not send a job to its port by itself: DespoolJob
//     (despool.cpp) does, when a caller asks. Until then a job stays
//     in the queue after EndDocPrinter until deleted (SetJob
//     JOB_CONTROL_DELETE/CANCEL, PRINTER_CONTROL_PURGE, DeletePrinter),
//     printed or handed over (TakeJobBytes).
//     JOB_CONTROL_SENT_TO_PRINTER sets JOB_STATUS_COMPLETE,
//     JOB_CONTROL_LAST_PAGE_EJECTED sets JOB_STATUS_PRINTED and the job goes
//     once spooled, unless its printer has PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS.
//   - a job still being spooled by a process that is gone (killed) is
//     dropped at the next StartDocPrinter.
//   - a job that a despooler that is gone (killed) was sending is marked in
//     error at the next call that reads the queue, its spool file kept:
//     DespoolJob sends it again whole.
//   - a printer whose set-up a process killed inside AddPrinterW left
//     undone is set up by the next AddPrinterW (or FinishPrinterSetups).
//   - a cancelled job is removed once its document is no longer open (at
//     once when it is not being spooled and not marked printing).
//   - DeletePrinter removes the printer and its jobs at once; other open
//     handles on it then fail with ERROR_INVALID_PRINTER_NAME.
//   - ClosePrinter on a handle with an open document ends the document as
//     EndDocPrinter does (the data written so far is kept).
//   - a damaged state file is never overwritten: every call that needs it
//     fails with ERROR_INVALID_DATA until it is repaired or removed.
//   - without a machine folder every call fails with ERROR_PATH_NOT_FOUND.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/devmode.h"
#include "platform/base/errors.h"
#include "platform/base/types.h"
#include "platform/system/machine.h"

#include "platform/system/files.h"
#include "platform/system/registry.h"

// Printer attributes.
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000
#define PRINTER_ATTRIBUTE_PUBLISHED 0x00002000
#define PRINTER_ATTRIBUTE_FAX 0x00004000
#define PRINTER_ATTRIBUTE_TS 0x00008000

// Printer status bits.
#define PRINTER_STATUS_PAUSED 0x00000001
#define PRINTER_STATUS_ERROR 0x00000002
#define PRINTER_STATUS_PENDING_DELETION 0x00000004
#define PRINTER_STATUS_PAPER_JAM 0x00000008
#define PRINTER_STATUS_PAPER_OUT 0x00000010
#define PRINTER_STATUS_MANUAL_FEED 0x00000020
#define PRINTER_STATUS_PAPER_PROBLEM 0x00000040
#define PRINTER_STATUS_OFFLINE 0x00000080
#define PRINTER_STATUS_IO_ACTIVE 0x00000100
#define PRINTER_STATUS_BUSY 0x00000200
#define PRINTER_STATUS_PRINTING 0x00000400
#define PRINTER_STATUS_OUTPUT_BIN_FULL 0x00000800
#define PRINTER_STATUS_NOT_AVAILABLE 0x00001000
#define PRINTER_STATUS_WAITING 0x00002000
#define PRINTER_STATUS_PROCESSING 0x00004000
#define PRINTER_STATUS_INITIALIZING 0x00008000
#define PRINTER_STATUS_WARMING_UP 0x00010000
#define PRINTER_STATUS_TONER_LOW 0x00020000
#define PRINTER_STATUS_NO_TONER 0x00040000
#define PRINTER_STATUS_PAGE_PUNT 0x00080000
#define PRINTER_STATUS_USER_INTERVENTION 0x00100000
#define PRINTER_STATUS_OUT_OF_MEMORY 0x00200000
#define PRINTER_STATUS_DOOR_OPEN 0x00400000
#define PRINTER_STATUS_SERVER_UNKNOWN 0x00800000
#define PRINTER_STATUS_POWER_SAVE 0x01000000
#define PRINTER_STATUS_SERVER_OFFLINE 0x02000000
#define PRINTER_STATUS_DRIVER_UPDATE_NEEDED 0x04000000

// Job status bits.
#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_OFFLINE 0x00000020
#define JOB_STATUS_PAPEROUT 0x00000040
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100
#define JOB_STATUS_BLOCKED_DEVQ 0x00000200
#define JOB_STATUS_USER_INTERVENTION 0x00000400
#define JOB_STATUS_RESTART 0x00000800
#define JOB_STATUS_COMPLETE 0x00001000
#define JOB_STATUS_RETAINED 0x00002000
#define JOB_STATUS_RENDERING_LOCALLY 0x00004000

#define JOB_POSITION_UNSPECIFIED 0
#define NO_PRIORITY 0
#define MAX_PRIORITY 99
#define MIN_PRIORITY 1
#define DEF_PRIORITY 1

// SetJob commands.
#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define JOB_CONTROL_SENT_TO_PRINTER 6
#define JOB_CONTROL_LAST_PAGE_EJECTED 7

// SetPrinter commands.
#define PRINTER_CONTROL_PAUSE 1
#define PRINTER_CONTROL_RESUME 2
#define PRINTER_CONTROL_PURGE 3
#define PRINTER_CONTROL_SET_STATUS 4

// Access rights of server, printer and job handles.
#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define JOB_ACCESS_ADMINISTER 0x00000010
#define JOB_ACCESS_READ 0x00000020
#define PRINTER_ACCESS_MANAGE_LIMITED 0x00000040
#define SERVER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE)
#define SERVER_READ (STANDARD_RIGHTS_READ | SERVER_ACCESS_ENUMERATE)
#define SERVER_WRITE (STANDARD_RIGHTS_WRITE | SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE)
#define SERVER_EXECUTE (STANDARD_RIGHTS_EXECUTE | SERVER_ACCESS_ENUMERATE)
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)
#define PRINTER_READ (STANDARD_RIGHTS_READ | PRINTER_ACCESS_USE)
#define PRINTER_WRITE (STANDARD_RIGHTS_WRITE | PRINTER_ACCESS_USE)
#define PRINTER_EXECUTE (STANDARD_RIGHTS_EXECUTE | PRINTER_ACCESS_USE)
#define JOB_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | JOB_ACCESS_ADMINISTER | JOB_ACCESS_READ)

// EnumPrinters flags.
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_FAVORITE 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040
#define PRINTER_ENUM_EXPAND 0x00004000
#define PRINTER_ENUM_CONTAINER 0x00008000
#define PRINTER_ENUM_ICON8 0x00800000

// AddPrinterDriverEx file copy flags (accepted; the files are not versioned).
#define APD_STRICT_UPGRADE 0x00000001
#define APD_STRICT_DOWNGRADE 0x00000002
#define APD_COPY_ALL_FILES 0x00000004
#define APD_COPY_NEW_FILES 0x00000008
#define APD_COPY_FROM_DIRECTORY 0x00000010

// PRINTER_INFO_7 actions.
#define DSPRINT_PUBLISH 0x00000001
#define DSPRINT_UPDATE 0x00000002
#define DSPRINT_UNPUBLISH 0x00000004
#define DSPRINT_REPUBLISH 0x00000008
#define DSPRINT_PENDING 0x80000000

#define MAX_PRINTER_NAME 220
#define SPLREG_DEFAULT_SPOOL_DIRECTORY u"DefaultSpoolDirectory"
#define SPLREG_ARCHITECTURE u"Architecture"
#define SPLREG_MAJOR_VERSION u"MajorVersion"
#define SPLREG_MINOR_VERSION u"MinorVersion"

typedef struct _PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
} PRINTER_INFO_1W, *PPRINTER_INFO_1W, *LPPRINTER_INFO_1W;
static_assert(sizeof(PRINTER_INFO_1W) == ZD_BITS(32, 16));
static_assert(offsetof(PRINTER_INFO_1W, pDescription) == ZD_BITS(8, 4) &&
              offsetof(PRINTER_INFO_1W, pComment) == ZD_BITS(24, 12));

typedef struct _PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;
static_assert(sizeof(PRINTER_INFO_2W) == ZD_BITS(136, 84));
static_assert(offsetof(PRINTER_INFO_2W, pPrinterName) == ZD_BITS(8, 4) &&
              offsetof(PRINTER_INFO_2W, pPortName) == ZD_BITS(24, 12));
static_assert(offsetof(PRINTER_INFO_2W, pDriverName) == ZD_BITS(32, 16) &&
              offsetof(PRINTER_INFO_2W, pDevMode) == ZD_BITS(56, 28));
static_assert(offsetof(PRINTER_INFO_2W, pPrintProcessor) == ZD_BITS(72, 36) &&
              offsetof(PRINTER_INFO_2W, pDatatype) == ZD_BITS(80, 40));
static_assert(offsetof(PRINTER_INFO_2W, pSecurityDescriptor) == ZD_BITS(96, 48) &&
              offsetof(PRINTER_INFO_2W, Attributes) == ZD_BITS(104, 52));
static_assert(offsetof(PRINTER_INFO_2W, Status) == ZD_BITS(124, 72) && offsetof(PRINTER_INFO_2W, cJobs) == ZD_BITS(128, 76));

typedef struct _PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4W, *PPRINTER_INFO_4W, *LPPRINTER_INFO_4W;
static_assert(sizeof(PRINTER_INFO_4W) == ZD_BITS(24, 12) && offsetof(PRINTER_INFO_4W, Attributes) == ZD_BITS(16, 8));

typedef struct _PRINTER_INFO_5W {
  LPWSTR pPrinterName;
  LPWSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5W, *PPRINTER_INFO_5W, *LPPRINTER_INFO_5W;
static_assert(sizeof(PRINTER_INFO_5W) == ZD_BITS(32, 20) &&
              offsetof(PRINTER_INFO_5W, TransmissionRetryTimeout) == ZD_BITS(24, 16));

typedef struct _PRINTER_INFO_7W {
  LPWSTR pszObjectGUID;
  DWORD dwAction;
} PRINTER_INFO_7W, *PPRINTER_INFO_7W, *LPPRINTER_INFO_7W;
static_assert(sizeof(PRINTER_INFO_7W) == ZD_BITS(16, 8) && offsetof(PRINTER_INFO_7W, dwAction) == ZD_BITS(8, 4));

typedef struct _DRIVER_INFO_1W {
  LPWSTR pName;
} DRIVER_INFO_1W, *PDRIVER_INFO_1W, *LPDRIVER_INFO_1W;
static_assert(sizeof(DRIVER_INFO_1W) == ZD_BITS(8, 4));

typedef struct _DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;
static_assert(sizeof(DRIVER_INFO_2W) == ZD_BITS(48, 24));
static_assert(offsetof(DRIVER_INFO_2W, pName) == ZD_BITS(8, 4) &&
              offsetof(DRIVER_INFO_2W, pDriverPath) == ZD_BITS(24, 12));
static_assert(offsetof(DRIVER_INFO_2W, pDataFile) == ZD_BITS(32, 16) &&
              offsetof(DRIVER_INFO_2W, pConfigFile) == ZD_BITS(40, 20));

// pDependentFiles is a list of texts, each ending in a zero, with one more
// zero after the last.
typedef struct _DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;
static_assert(sizeof(DRIVER_INFO_3W) == ZD_BITS(80, 40));
static_assert(offsetof(DRIVER_INFO_3W, pHelpFile) == ZD_BITS(48, 24) &&
              offsetof(DRIVER_INFO_3W, pDependentFiles) == ZD_BITS(56, 28));
static_assert(offsetof(DRIVER_INFO_3W, pMonitorName) == ZD_BITS(64, 32) &&
              offsetof(DRIVER_INFO_3W, pDefaultDataType) == ZD_BITS(72, 36));

typedef struct _JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W, *LPJOB_INFO_1W;
static_assert(sizeof(JOB_INFO_1W) == ZD_BITS(96, 64));
static_assert(offsetof(JOB_INFO_1W, pUserName) == ZD_BITS(24, 12) &&
              offsetof(JOB_INFO_1W, pDatatype) == ZD_BITS(40, 20));
static_assert(offsetof(JOB_INFO_1W, Status) == ZD_BITS(56, 28) && offsetof(JOB_INFO_1W, TotalPages) == ZD_BITS(68, 40));
static_assert(offsetof(JOB_INFO_1W, Submitted) == ZD_BITS(76, 48));

typedef struct _JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  LPDEVMODEW pDevMode;
  LPWSTR pStatus;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
} JOB_INFO_2W, *PJOB_INFO_2W, *LPJOB_INFO_2W;
static_assert(sizeof(JOB_INFO_2W) == ZD_BITS(160, 104));
static_assert(offsetof(JOB_INFO_2W, pDatatype) == ZD_BITS(48, 24) &&
              offsetof(JOB_INFO_2W, pDevMode) == ZD_BITS(80, 40));
static_assert(offsetof(JOB_INFO_2W, Status) == ZD_BITS(104, 52) && offsetof(JOB_INFO_2W, TotalPages) == ZD_BITS(124, 72));
static_assert(offsetof(JOB_INFO_2W, Size) == ZD_BITS(128, 76) && offsetof(JOB_INFO_2W, Submitted) == ZD_BITS(132, 80));
static_assert(offsetof(JOB_INFO_2W, PagesPrinted) == ZD_BITS(152, 100));

typedef struct _PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;
static_assert(sizeof(PRINTER_DEFAULTSW) == ZD_BITS(24, 12) &&
              offsetof(PRINTER_DEFAULTSW, DesiredAccess) == ZD_BITS(16, 8));

typedef struct _DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;
static_assert(sizeof(DOC_INFO_1W) == ZD_BITS(24, 12));

typedef struct _PRINTPROCESSOR_INFO_1W {
  LPWSTR pName;
} PRINTPROCESSOR_INFO_1W, *PPRINTPROCESSOR_INFO_1W, *LPPRINTPROCESSOR_INFO_1W;
static_assert(sizeof(PRINTPROCESSOR_INFO_1W) == ZD_BITS(8, 4));

typedef struct _PRINTER_ENUM_VALUESW {
  LPWSTR pValueName;
  DWORD cbValueName;
  DWORD dwType;
  LPBYTE pData;
  DWORD cbData;
} PRINTER_ENUM_VALUESW, *PPRINTER_ENUM_VALUESW;
static_assert(sizeof(PRINTER_ENUM_VALUESW) == ZD_BITS(32, 20) &&
              offsetof(PRINTER_ENUM_VALUESW, pData) == ZD_BITS(16, 12));

// The driver's configuration module (its user-interface plug-in, DRIVER_INFO
// pConfigFile) is told of changes as the platform's spooler tells it:
//   - AddPrinterW calls DrvPrinterEvent(name, PRINTER_EVENT_INITIALIZE, 0, 0)
//     once the printer is stored; a FALSE answer deletes the printer again
//     and AddPrinterW fails with the module's last error (ERROR_CAN_NOT_COMPLETE
//     when it set none);
//   - SetPrinterW that changes a printer's attributes calls
//     DrvPrinterEvent(name, PRINTER_EVENT_ATTRIBUTES_CHANGED, 0,
//     PRINTER_EVENT_ATTRIBUTES_INFO*); the answer is not looked at;
//   - AddPrinterDriverW(Ex) that replaces a driver of this machine's
//     environment calls DrvUpgradePrinter(1, DRIVER_UPGRADE_INFO_1*) for
//     every printer that uses it;
//   - DeletePrinterDriverW calls DrvDriverEvent(DRIVER_EVENT_DELETE, 3,
//     DRIVER_INFO_3*, 0) with the deleted driver's record once it is gone
//     from the list (its files stay in the driver folder here).
// The module is loaded from its full path for the call and freed after it;
// one that does not load (a module of the other word size, a missing file)
// or lacks the entry point is skipped. Calls are made outside the
// spooler's lock, on the caller's thread: the module may call the spooler.
#define PRINTER_EVENT_CONFIGURATION_CHANGE 0
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5
#define PRINTER_EVENT_CACHE_DELETE 6
#define PRINTER_EVENT_ATTRIBUTES_CHANGED 7
#define PRINTER_EVENT_FLAG_NO_UI 0x00000001
#define DRIVER_EVENT_INITIALIZE 0x00000001
#define DRIVER_EVENT_DELETE 0x00000002

typedef struct _PRINTER_EVENT_ATTRIBUTES_INFO {
  DWORD cbSize;
  DWORD dwOldAttributes;
  DWORD dwNewAttributes;
} PRINTER_EVENT_ATTRIBUTES_INFO, *PPRINTER_EVENT_ATTRIBUTES_INFO;
static_assert(sizeof(PRINTER_EVENT_ATTRIBUTES_INFO) == 12);

typedef struct _DRIVER_UPGRADE_INFO_1 {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1, *PDRIVER_UPGRADE_INFO_1;
static_assert(sizeof(DRIVER_UPGRADE_INFO_1) == ZD_BITS(16, 8));

// What the spooler hands DevQueryPrintEx before a job is despooled.
typedef struct _DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;
static_assert(sizeof(DEVQUERYPRINT_INFO) == ZD_BITS(40, 24));

// Printers. A NULL or empty name (or the machine's own name, "\\ZDHOST")
// opens the local print server. DesiredAccess 0 or no defaults: use access.
PLATFORM_API BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
PLATFORM_API BOOL WINAPI ClosePrinter(HANDLE hPrinter);
PLATFORM_API BOOL WINAPI ResetPrinterW(HANDLE hPrinter, LPPRINTER_DEFAULTSW pDefault);
// Levels 1, 2, 4, 5 and 7.
PLATFORM_API BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 2, 4, 5 and 7, and level 0 with a command. PRINTER_CONTROL_SET_STATUS
// takes the status word as the value of pPrinter itself.
PLATFORM_API BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// Level 2. Returns a handle with PRINTER_ALL_ACCESS, or NULL.
PLATFORM_API HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
PLATFORM_API BOOL WINAPI DeletePrinter(HANDLE hPrinter);
// Levels 1, 2, 4 and 5.
PLATFORM_API BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                       LPDWORD pcbNeeded, LPDWORD pcReturned);
PLATFORM_API BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
PLATFORM_API BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter);

// Printer drivers. Environments "Windows x64" (this machine's, taken for a
// NULL environment) and "Windows NT x86"; "all" lists both in enumeration.
PLATFORM_API BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
PLATFORM_API BOOL WINAPI AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
PLATFORM_API BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                           DWORD cbBuf, LPDWORD pcbNeeded);
PLATFORM_API BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                    LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);
PLATFORM_API BOOL WINAPI EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                             DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
PLATFORM_API BOOL WINAPI DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName);

// Print processors ("winprint" is always installed).
PLATFORM_API BOOL WINAPI EnumPrintProcessorsW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                              LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded,
                                              LPDWORD pcReturned);
PLATFORM_API BOOL WINAPI GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                     LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded);
PLATFORM_API BOOL WINAPI AddPrintProcessorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pPathName,
                                            LPWSTR pPrintProcessorName);

// Printer data. The key-less functions use the key "PrinterDriverData".
PLATFORM_API DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                          DWORD nSize, LPDWORD pcbNeeded);
PLATFORM_API DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                            LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
PLATFORM_API DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData,
                                          DWORD cbData);
PLATFORM_API DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                            LPBYTE pData, DWORD cbData);
PLATFORM_API DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);
PLATFORM_API DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName);
// cbValueName and cbData 0: ERROR_SUCCESS with the largest name and data
// sizes of the key in *pcbValueName and *pcbData.
PLATFORM_API DWORD WINAPI EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                           LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData,
                                           LPDWORD pcbData);
PLATFORM_API DWORD WINAPI EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues,
                                             DWORD cbEnumValues, LPDWORD pcbEnumValues, LPDWORD pnEnumValues);

// Jobs. StartDocPrinterW level 1 returns the job id, 0 on failure.
PLATFORM_API DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
PLATFORM_API BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
PLATFORM_API BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
PLATFORM_API BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
PLATFORM_API BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
PLATFORM_API BOOL WINAPI AbortPrinter(HANDLE hPrinter);
// Levels 1 and 2.
PLATFORM_API BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                                 LPDWORD pcbNeeded);
// Level 0 with a command; levels 1 and 2 set the document name, status
// text, priority and position (and may carry a command as well).
PLATFORM_API BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
PLATFORM_API BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob,
                                   DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);

// The spooler's impersonation pair, bound at run time from "spoolss.dll".
// There is only one security context here: the token is a marker.
PLATFORM_API HANDLE WINAPI RevertToPrinterSelf(void);
PLATFORM_API BOOL WINAPI ImpersonatePrinterClient(HANDLE hToken);

// Test hook: FALSE stops the driver calls of printer and driver changes
// (see PRINTER_EVENT_INITIALIZE above) in this process, for tests of a
// program that keeps the driver's state itself; TRUE (the default) brings
// them back.
PLATFORM_API void PlatformSetDriverEvents(BOOL enabled);

// Test hook: the n-th WritePrinter call from now (1 = the next one) fails
// with ERROR_WRITE_FAULT and writes nothing, as a write to a port whose
// device went away does; later calls work again. 0 disarms the hook.
PLATFORM_API void PlatformFailWritePrinter(int n);

namespace platform {

// The machine name that jobs carry as their pMachineName.
inline constexpr const char16_t* kSpoolerMachineName = u"\\\\ZDHOST";
inline constexpr const char16_t* kEnvironmentX64 = u"Windows x64";
inline constexpr const char16_t* kEnvironmentX86 = u"Windows NT x86";

struct SpoolerJobSummary {
  DWORD id = 0;
  std::u16string printer;
  std::u16string document;
  std::u16string owner;
  std::u16string datatype;
  DWORD status = 0;
  DWORD pages = 0;
  unsigned long long size = 0;  // bytes spooled so far
};

// The bytes of a job by id; false when there is no such job.
ZD_EXPORT bool ReadJobBytes(DWORD jobId, std::string& bytes);
// Finishes the printer set-ups that a process killed inside AddPrinterW left
// undone (the printer stored, its driver's PRINTER_EVENT_INITIALIZE not
// run to its end): the driver sets each such printer up now. A half set-up
// printer named `replacedName` is removed instead, for AddPrinterW to add
// it again whole. AddPrinterW calls it first; the machine tools at start.
ZD_EXPORT void FinishPrinterSetups(const std::u16string& replacedName = std::u16string());
// The bytes of a spooled job, handed over: the job leaves the queue. False
// (the job stays) when there is no such job, it is still being spooled, or
// its data cannot be read.
ZD_EXPORT bool TakeJobBytes(DWORD jobId, std::string& bytes);
// The bytes of a job by id, handed to `sink` a chunk at a time (at most
// kJobChunkBytes each), so that a job of any length is copied in little
// memory. False when there is no such job, its data cannot be read, or the
// sink returns false (then the copy stops there); `size` gets the bytes
// handed over.
inline constexpr size_t kJobChunkBytes = 256 * 1024;
ZD_EXPORT bool CopyJobBytes(DWORD jobId, const std::function<bool(const char* data, size_t size)>& sink,
                            unsigned long long* size);
// A spooled job handed over without reading its bytes again (a caller that
// copied them with CopyJobBytes): the job leaves the queue. False (the job
// stays) as for TakeJobBytes.
ZD_EXPORT bool HandOverJob(DWORD jobId);
// The Linux path of a job's data file (empty without a machine).
ZD_EXPORT std::string JobDataPath(DWORD jobId);
// A print processor's rendering of a spooled job (the playback of its
// journal, print_processor.h): AttachJobRendering makes the next document
// of a printer handle (of the job's printer) that rendering instead of a
// new job: StartDocPrinter answers the job's id, WritePrinter writes beside
// the job's data, EndDocPrinter keeps it there, AbortPrinter and a
// ClosePrinter without EndDocPrinter drop it. AdoptJobRendering then makes
// the rendering the job's data, of datatype RAW, which the despooler sends
// to the port; DropJobRendering drops a rendering that is not wanted.
ZD_EXPORT bool AttachJobRendering(HANDLE printer, DWORD jobId);
// A document of drawing calls that the device renders as they are made:
// its job carries the datatype the document was started with (the drawing
// datatype, kJournalDatatype, as the platform spools such jobs) while it is
// spooled, and RAW, the form its data then is in, from EndDocPrinter on, so
// that the despooler sends it to the port as it is. False when the handle
// has no document of its own open.
ZD_EXPORT bool MarkDeviceRendering(HANDLE printer);
ZD_EXPORT bool AdoptJobRendering(DWORD jobId);
ZD_EXPORT void DropJobRendering(DWORD jobId);
// The jobs of one printer (every printer when the name is empty), in queue
// order; false when the state cannot be read.
ZD_EXPORT bool ListJobs(const std::u16string& printerName, std::vector<SpoolerJobSummary>& jobs);
// Sets and clears status bits of a job, for a stand-in of the spooler's
// port stage (JOB_STATUS_PRINTING while it sends the job). A cancelled job
// whose printing bit is cleared and that is no longer spooled is removed.
ZD_EXPORT bool UpdateJobStatus(DWORD jobId, DWORD setBits, DWORD clearBits);
// Printer data by printer name (key "PrinterDriverData" when empty), for a
// stand-in of the spooler that serves a monitor's registry calls.
ZD_EXPORT DWORD ReadPrinterDataByName(const std::u16string& printerName, const std::u16string& key,
                                      const std::u16string& valueName, DWORD& type, std::string& data);
ZD_EXPORT DWORD WritePrinterDataByName(const std::u16string& printerName, const std::u16string& key,
                                       const std::u16string& valueName, DWORD type, const std::string& data);
// The whole state as text (printers, drivers, print processors, printer
// data, jobs), for the machine tool.
ZD_EXPORT std::string DumpSpoolerState();
// Parses a state file's bytes (the check sum need not match when
// verifyCheckSum is false) and writes the result again, for the state
// file's fuzz target: 0 when the bytes are not a valid state, 1 when they
// are and the state is written back byte for byte, -1 when writing it back
// changed it (a fault).
ZD_EXPORT int CheckSpoolerStateBytes(const void* data, size_t size, bool verifyCheckSum);

}  // namespace platform
