// The user-interface plug-in's document events (DrvDocumentEvent): a job
// record per printer DC with the job's DEVMODE and progress, the list of
// saved job DEVMODEs, the marks on document names, the print-time job name
// question, the PC environment check, the refusal of RAW jobs while the
// job-information watermark is on, the first-page set-up and the job
// owner's cancel.
#pragma once

#include <stddef.h>

#include "platform/base/devmode.h"
#include "platform/base/types.h"
#include "platform/gdi/dc.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "interfaces/private_devmode.h"
#include "resources/string_ids.h"

#define JOBF_PROMPT_AT_PRINT 0x1u
#define DETAIL_APP_COLLATE 0x10u

inline constexpr int kDocumentNameChars = 256;
inline constexpr int kDocNameMarkEntries = 32;
inline constexpr int kDcJobTableStep = 256;

struct DcJobRecord {
  DWORD Id;  // 0 marks a free record
  LONG UseCount;
  HDC Dc;
  DriverDevMode JobDevMode;
  DWORD PagesStarted;
  DWORD PromptDone;
  DWORD PromptRepeat;
  DWORD DocProgress;  // 0x1 STARTDOCPOST seen, 0x2 prompted there, 0x4 prompted at RESETDCPOST
  DWORD PromptPending;
  WCHAR DocumentName[kDocumentNameChars];
  DWORD PrintProcessorCheck;
  DWORD FirstPageOk;
  // Not part of the record's meaning: the paired share of
  // DocEventsInProgress that a PRE event left for its POST event, so that a
  // POST without its PRE (or a second one) cannot drive the count below
  // what the calls in progress hold.
  LONG PendingPre;
  DWORD JobId;  // the spooler job id the rendering plug-in gave at the set-up
};

struct SavedJobDevModeNode {
  HDC Dc;
  DriverDevMode DevMode;
  HGLOBAL Next;  // the next node's block, NULL at the tail
};

struct DocNameMarkEntry {
  HANDLE Printer;  // NULL: a free entry
  HDC Dc;
  DOCINFOW* DocInfo;
  LPCWSTR AppName;
  HGLOBAL Marked;  // the marked name's block
};

DRIVER_EXPORT int WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                          PVOID pvOut);

// The bits of a density-sensor result that name the reason of a question.
inline constexpr WORD kSensorQuestionBits = 0x2 | 0x4 | 0x8 | 0x10;

// The question to the job owner when the density sensor could not be read:
// the button chosen (IDOK, IDCANCEL, IDRETRY ...). The owner's session is
// the one whose user and domain are the job's owner's. A result without a
// known reason (none of kSensorQuestionBits) has no text to ask with: the
// owner is not asked and the answer is IDOK (the job goes on).
int AskJobOwner(HANDLE printer, LPCWSTR modelName, DWORD jobId, WORD flags);
void ShowRawWatermarkMessage(LPCWSTR modelName);
INT CheckPcEnvironment(const DriverDevMode* devmode);
BOOL GetSpoolFreeDiskMb(ULONGLONG* megabytes);
BOOL GetAvailableMemoryMb(ULONGLONG* physicalMb, ULONGLONG* pageFileMb);
void PromptJobNameAtPrint(HDC hdc, DriverDevMode* devmode, DWORD repeat);

// The message text of CheckPcEnvironment for the measured values (empty
// when nothing is short); diskKnown / memoryKnown tell whether they were
// read. FALSE when the DEVMODE's document kind has no thresholds.
BOOL BuildPcEnvironmentText(const DriverDevMode* devmode, BOOL diskKnown, ULONGLONG diskMb, BOOL memoryKnown,
                            ULONGLONG physicalMb, ULONGLONG pageFileMb, HMODULE strings, LPWSTR out, DWORD outChars);

// The owner's session among the sessions of the current server: the first
// whose user and domain equal the job's (without case); WTS_CURRENT_SESSION
// when none does or the job cannot be read.
DWORD FindJobOwnerSession(HANDLE printer, DWORD jobId);

// ---- Views for the tests (the lock is taken while they read).
struct DocumentEventCounts {
  LONG InProgress;     // DocEventsInProgress
  DWORD RecordsInUse;  // records with a non-zero Id
  DWORD Capacity;      // records of the DcJobTable
  DWORD SavedNodes;    // SavedJobDevMode nodes
  DWORD MarkedNames;   // entries of the DocNameMarkTable in use
  DWORD Prompts;       // PromptJobNameAtPrint calls so far
};
DocumentEventCounts GetDocumentEventCounts(void);
// A copy of the record of a DC; FALSE when it has none.
BOOL GetDcJobRecord(HDC hdc, DcJobRecord* out);
