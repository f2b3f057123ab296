// What the files of the document events (ui/document_events*.cpp) share:
// the per-DC job records, the saved job DEVMODEs, the document-name marks,
// the resource libraries' texts and the job-information watermark. Each
// function takes the process lock itself, unless it says that its caller
// holds it.
#pragma once

#include "ui/document_events.h"

namespace docevents {

inline constexpr int kCaptionChars = 64;
inline constexpr int kMessageChars = 520;

// ---- The per-DC job records (document_events_records.cpp).

// The record of the DC for the event (a new one at CREATEDCPRE); NULL when
// there is none or the table cannot be had. The call is counted in
// DocEventsInProgress either way, until LeaveDocumentEvent.
DcJobRecord* AcquireDcJobRecord(HDC hdc, int event, PVOID pvIn);
void LeaveDocumentEvent();
// The record an event without a record of its own acts on.
DcJobRecord* SpareRecord();
// The caller holds the process lock.
void ReleaseRecord(DcJobRecord* r);
// Gives back every record of the DC with the share its PRE event left; the
// caller holds the process lock.
void ReleaseRecordsOf(HDC hdc);
void TakePreShare(DcJobRecord* r, bool spare);
void GivePreShare(DcJobRecord* r, bool spare);

// ---- Saved job DEVMODEs (document_events_saved_devmodes.cpp).

// A copy of the saved DEVMODE of a DC; FALSE when it has none.
BOOL CopySavedJobDevMode(HDC hdc, DriverDevMode* out);
void AppendSavedJobDevMode(HDC hdc, const DriverDevMode& devmode);
void UpdateSavedJobDevMode(HDC hdc, const DriverDevMode& devmode);
void RemoveSavedJobDevMode(HDC hdc);
// The caller holds the process lock.
DWORD CountSavedJobDevModes();

// ---- Document-name marks (document_events_name_marks.cpp).

// Marks the name of the document the DC starts (the application's DOCINFOW
// names the marked copy until RestoreDocumentNames).
void MarkDocumentName(HANDLE printer, HDC hdc, DOCINFOW* docInfo, LPCWSTR documentName);
// Gives the applications' DOCINFOWs of the DC their own names back.
void RestoreDocumentNames(HANDLE printer, HDC hdc);
// Frees the marks a DC left: a StartDoc whose STARTDOCPOST never came.
void DropStaleMarks(HANDLE printer, HDC hdc);
// The caller holds the process lock.
DWORD CountMarkedNames();

// ---- The print-time job name question (document_events_job_name.cpp).

// PromptJobNameAtPrint calls so far; the caller holds the process lock.
DWORD CountPrompts();

// ---- Resource libraries and texts (document_events_texts.cpp).

HMODULE OpenStringLibrary(LPCWSTR model);
HMODULE OpenDialogLibrary(LPCWSTR model);
void CloseLibrary(HMODULE lib);
void LoadText(HMODULE lib, UINT id, LPWSTR out, INT chars);

// ---- The job-information watermark (document_events_raw_watermark.cpp).

// The watermark's state: 1 on, 0 off; -1 when the library file is missing
// or does not load. missingExport is the state a library without the
// export counts as.
int JobInfoWatermarkState(HANDLE printer, const PRINTER_INFO_2W* info, int missingExport);
// A RAW job may not pass the watermark: the document of the spooler's job
// is aborted and the user told.
void RefuseRawJob(HANDLE printer, HDC hdc, const PRINTER_INFO_2W* info, DWORD jobId, LPCWSTR modelName);

}  // namespace docevents
