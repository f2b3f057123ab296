// Print processors: the module a printer names (PRINTER_INFO_2
// pPrintProcessor) that the spooler hands each job to at despool, and the
// GDI functions it plays a spooled journal (dc_journal.h) with.
//
// The spooler (DespoolJob, and ProcessJob for a tool that wants the bytes
// without a port) runs the printer's print processor for a job whose
// datatype is the journal's: it loads the module from the print processor
// folder (GetPrintProcessorDirectoryW), calls OpenPrintProcessor,
// PrintDocumentOnPrintProcessor with the job's "<printer>, Job <id>" and
// ClosePrintProcessor. The print processor opens the journal with
// GdiGetSpoolFileHandle and plays its pages onto the DC it gets, which
// renders into the job; on success that rendering becomes the job's data
// (datatype RAW), which goes to the port as any RAW job. A RAW job goes to
// the port as it is, whatever the print processor: the built-in one
// ("winprint") takes RAW only here.
//
// Where the layer differs from the platform: GdiGetSpoolFileHandle makes
// its DC with the journal's own first DEVMODE (the one the document was
// drawn with; the argument is not used), and a page handle stands for a
// page of the journal, not an enhanced metafile. GdiPlayPageEMF maps the
// page's device pixels onto the rectangle given (a scale and a shift of
// every drawing operation, so a page can be played enlarged or reduced)
// and clips it to the clip rectangle; the border rectangle is not drawn.
#pragma once

#include <string>

#include "platform/base/devmode.h"
#include "platform/base/types.h"

struct _DOCINFOW;  // platform/gdi/dc.h

typedef struct _PRINTPROCESSOROPENDATA {
  PDEVMODEW pDevMode;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  LPWSTR pDocumentName;
  DWORD JobId;
  LPWSTR pOutputFile;
  LPWSTR pPrinterName;
} PRINTPROCESSOROPENDATA, *PPRINTPROCESSOROPENDATA, *LPPRINTPROCESSOROPENDATA;
static_assert(sizeof(PRINTPROCESSOROPENDATA) == ZD_BITS(56, 28));

typedef struct _DATATYPES_INFO_1W {
  LPWSTR pName;
} DATATYPES_INFO_1W, *PDATATYPES_INFO_1W, *LPDATATYPES_INFO_1W;

// The exports of a print processor.
typedef BOOL(WINAPI* PFN_EnumPrintProcessorDatatypesW)(LPWSTR pName, LPWSTR pPrintProcessorName, DWORD Level,
                                                       LPBYTE pDatatypes, DWORD cbBuf, LPDWORD pcbNeeded,
                                                       LPDWORD pcReturned);
typedef HANDLE(WINAPI* PFN_OpenPrintProcessor)(LPWSTR pPrinterName, PPRINTPROCESSOROPENDATA pPrintProcessorOpenData);
typedef BOOL(WINAPI* PFN_PrintDocumentOnPrintProcessor)(HANDLE hPrintProcessor, LPWSTR pDocumentName);
typedef BOOL(WINAPI* PFN_ClosePrintProcessor)(HANDLE hPrintProcessor);
typedef BOOL(WINAPI* PFN_ControlPrintProcessor)(HANDLE hPrintProcessor, DWORD Command);

// Page types of GdiGetPageHandle.
#define EMF_PP_NORMAL 0x01

// The playback of a spooled journal.
PLATFORM_API HANDLE WINAPI GdiGetSpoolFileHandle(LPWSTR pwszPrinterName, LPDEVMODEW pDevmode, LPWSTR pwszDocName);
PLATFORM_API BOOL WINAPI GdiDeleteSpoolFileHandle(HANDLE SpoolFileHandle);
PLATFORM_API DWORD WINAPI GdiGetPageCount(HANDLE SpoolFileHandle);
PLATFORM_API HDC WINAPI GdiGetDC(HANDLE SpoolFileHandle);
PLATFORM_API HANDLE WINAPI GdiGetPageHandle(HANDLE SpoolFileHandle, DWORD Page, LPDWORD pdwPageType);
PLATFORM_API BOOL WINAPI GdiStartDocEMF(HANDLE SpoolFileHandle, struct _DOCINFOW* pDocInfo);
PLATFORM_API BOOL WINAPI GdiStartPageEMF(HANDLE SpoolFileHandle);
PLATFORM_API BOOL WINAPI GdiPlayPageEMF(HANDLE SpoolFileHandle, HANDLE hemf, RECT* prectDocument, RECT* prectBorder,
                                        RECT* prectClip);
PLATFORM_API BOOL WINAPI GdiEndPageEMF(HANDLE SpoolFileHandle, DWORD dwOptimization);
PLATFORM_API BOOL WINAPI GdiEndDocEMF(HANDLE SpoolFileHandle);
PLATFORM_API BOOL WINAPI GdiGetDevmodeForPage(HANDLE SpoolFileHandle, DWORD dwPageNumber, PDEVMODEW* pCurrDM,
                                              PDEVMODEW* pLastDM);
PLATFORM_API BOOL WINAPI GdiResetDCEMF(HANDLE SpoolFileHandle, PDEVMODEW pCurrDM);

namespace platform {

// The job's datatype of a spooled journal (dc_journal.h).
inline constexpr const char16_t* kJournalDatatype = u"NT EMF 1.008";

// Runs the printer's print processor for a spooled job whose datatype is
// the journal's, so that the job's data becomes the printer's bytes (RAW).
// ERROR_SUCCESS also for a job that is RAW already; otherwise the error,
// with what went wrong for people in `message`, and the job keeps its
// journal.
ZD_EXPORT DWORD ProcessJob(DWORD jobId, std::string& message);

}  // namespace platform
