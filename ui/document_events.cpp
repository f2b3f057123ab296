// DrvDocumentEvent: the events of a printer DC acting on its job record,
// its saved job DEVMODE and its document's name, with the print-time job
// name question, the PC environment check, the RAW refusal under the
// job-information watermark, the first-page set-up and the job owner's
// cancel. Each of these has a file of its own (ui/document_events_*.cpp,
// ui/first_page_setup.cpp).
#include "ui/document_events.h"

#include <string.h>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/gdi/dc_draw.h"
#include "platform/system/sync.h"
#include "settings/capability_file.h"
#include "settings/capability_lookups.h"
#include "settings/devmode_default.h"
#include "settings/devmode_merge.h"
#include "settings/installed_options.h"
#include "settings/model_database.h"
#include "settings/process_lock.h"
#include "settings/spooler_info.h"
#include "settings/user_paper_table.h"
#include "ui/document_events_internal.h"
#include "ui/first_page_setup.h"
#include "ui/controls/printer_setup.h"
#include "ui/controls/sheet_context.h"

using namespace docevents;

namespace {

// Follows a printer DC from creation to deletion through a per-DC job record. DrvDocumentEvent
// acquires the record or a spare one, moves the PRE/POST share, reads the printer and passes the
// event to one handler. The PRE step builds the job's DEVMODE in the record and lends out its
// address; the POST step takes in what was used and saves it for the DC. The document start reads
// that saved copy, asks for a job name when due and sends the set-up. PagesStarted and FirstPageOk
// carry the outcome to the page start, which aborts a cancelled job.
constexpr DWORD kJobNameAreaBytes = 80;
constexpr DWORD kDocProgressStarted = 0x1;
constexpr DWORD kDocProgressPromptedAtStart = 0x2;
constexpr DWORD kDocProgressPromptedAtReset = 0x4;

bool IsPreEvent(int e) { return e == DOCUMENTEVENT_CREATEDCPRE || e == DOCUMENTEVENT_RESETDCPRE; }
bool IsPostEvent(int e) { return e == DOCUMENTEVENT_CREATEDCPOST || e == DOCUMENTEVENT_RESETDCPOST; }

int Escape(HDC hdc, int code, const void* input, DWORD size, void* output, DWORD outSize) {
  return ExtEscape(hdc, code, static_cast<int>(size), static_cast<LPCSTR>(input), static_cast<int>(outSize),
                   static_cast<LPSTR>(output));
}

DWORD AskJobId(HDC hdc) {
  char output[4] = {};
  // A result of zero or less means no id was answered. The 0 returned then makes OnStartPage fall
  // back on the record's JobId.
  if (Escape(hdc, ESCAPE_GET_JOB_ID, nullptr, 0, output, sizeof output) <= 0) return 0;
  DWORD id;
  memcpy(&id, output, sizeof id);
  return id;
}

size_t DevModeBytes(const DEVMODEW* dm) {
  // The length includes the private bytes behind the public part: dmSize 188 with dmDriverExtra
  // 500 gives 688. A dmSize above the DEVMODEW known here is cut to that structure and the private
  // bytes are left out.
  if (dm->dmSize > sizeof(DEVMODEW)) return sizeof(DEVMODEW);
  return static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra;
}

void ResetWith(HDC hdc, const DriverDevMode& devmode) {
  // ResetDCW gets a copy because it can raise the RESETDC events again, and those rewrite the
  // record's DEVMODE that the callers pass in.
  DriverDevMode copy = devmode;
  ResetDCW(hdc, &copy.Public);
}

// ---- The events.

void OnCreateOrResetPre(DcJobRecord* r, HANDLE printer, const PRINTER_INFO_2W* info, int event, ULONG cbIn,
                        PVOID pvIn, ULONG cbOut, PVOID pvOut) {
  const DEVMODEW* incoming = nullptr;
  // The two events pack their input differently: a creation passes a structure whose pdm is the
  // DEVMODE, a reset passes the address of a DEVMODE pointer. If incoming stays null, the job
  // starts from the printer's defaults.
  if (event == DOCUMENTEVENT_CREATEDCPRE) {
    if (pvIn && cbIn >= sizeof(DOCEVENT_CREATEDCPRE)) incoming = static_cast<DOCEVENT_CREATEDCPRE*>(pvIn)->pdm;
  } else if (pvIn) {
    incoming = *static_cast<DEVMODEW**>(pvIn);
  }
  // One zeroed block holds two DEVMODEs: d keeps the plain defaults, o takes the defaults with the
  // incoming settings merged over them.
  HGLOBAL block = GlobalAlloc(GHND, 2 * sizeof(DriverDevMode));
  auto* d = static_cast<DriverDevMode*>(GlobalLock(block));
  if (d) {
    DriverDevMode* o = d + 1;
    BuildDefaultDevMode(d, info->pPrinterName, printer);
    *o = *d;
    if (incoming) MergeDevMode(o, incoming, static_cast<DWORD>(DevModeBytes(incoming)));
    // The printer's name is at hand: the options' INI section is built from
    // it rather than asking the spooler for the printer again each time.
    LoadInstalledOptions(printer, o, info->pPrinterName);
    if (info->pPrinterName && info->pPrinterName[0]) {
      r->PromptPending = 0;
      // A name already given for this document is carried into the new DEVMODE, and has to be read
      // before r->JobDevMode is overwritten below. Otherwise a leftover PromptRepeat is cleared,
      // so the next dialog starts from the current name.
      if (r->PromptDone == 1)
        memcpy(o->Private.JobName, r->JobDevMode.Private.JobName, kJobNameAreaBytes);
      else if (r->PromptRepeat == 1)
        r->PromptRepeat = 0;
      // A reset after the document's start asks only if neither question was put before and the
      // copies differ from the record's old DEVMODE. For example, a proof job started with 1 copy
      // is not asked at STARTDOCPOST; a reset to 3 copies then finds DocProgress 0x1, compares 3
      // with 1 and, if the collate and prompt bits allow, leaves PromptPending for
      // OnCreateOrResetPost.
      if (event == DOCUMENTEVENT_RESETDCPRE && (r->DocProgress & kDocProgressStarted) &&
          !(r->DocProgress & (kDocProgressPromptedAtStart | kDocProgressPromptedAtReset)) &&
          o->Public.dmCopies != r->JobDevMode.Public.dmCopies && o->Private.JobType == JOB_TYPE_PROOF &&
          ((o->Private.DetailFlags & DETAIL_APP_COLLATE) || o->Public.dmCollate != 1) &&
          (o->Private.JobTypeOption & JOBF_PROMPT_AT_PRINT))
        r->PromptPending = 1;
      // The record restarts from the defaults instead of merging over its old content, so settings
      // of an earlier reset do not linger.
      r->JobDevMode = *d;
      RefreshUserPaperTable();
      MergeDevMode(&r->JobDevMode, &o->Public, sizeof(DriverDevMode));
      LoadInstalledOptions(printer, &r->JobDevMode, info->pPrinterName);
      // The print-processor choice is made once per record.
      if (r->PrintProcessorCheck == 1) SelectPrintProcessor(info);
      r->PrintProcessorCheck = 0;
    }
    GlobalUnlock(block);
  }
  if (block) GlobalFree(block);
  // This lends out the address of the record's own DEVMODE, not a copy. OnCreateOrResetPost
  // compares against that address to see whether a different DEVMODE was used.
  if (pvOut && cbOut >= sizeof(DEVMODEW*)) *static_cast<DEVMODEW**>(pvOut) = &r->JobDevMode.Public;
}

void OnCreateOrResetPost(DcJobRecord* r, bool spare, HANDLE printer, const PRINTER_INFO_2W* info, HDC hdc, int event,
                         PVOID pvIn) {
  DEVMODEW* used = pvIn ? *static_cast<DEVMODEW**>(pvIn) : nullptr;
  if (used && used != &r->JobDevMode.Public) {
    MergeDevMode(&r->JobDevMode, used, static_cast<DWORD>(DevModeBytes(used)));
    LoadInstalledOptions(printer, &r->JobDevMode, info->pPrinterName);
  } else if (used) {
    LoadInstalledOptions(printer, &r->JobDevMode, info->pPrinterName);
  }
  if (event == DOCUMENTEVENT_CREATEDCPOST) {
    // A node is added only for a DC that was made and has its own record; later resets update the
    // node instead.
    if (hdc && !spare) AppendSavedJobDevMode(hdc, r->JobDevMode);
    return;
  }
  UpdateSavedJobDevMode(hdc, r->JobDevMode);
  if (r->PromptPending == 1) {
    // Cleared before the dialog and the ResetDCW, so that a nested RESETDCPOST does not put the
    // question a second time.
    r->PromptPending = 0;
    PromptJobNameAtPrint(hdc, &r->JobDevMode, r->PromptRepeat);
    ResetWith(hdc, r->JobDevMode);
    r->DocProgress |= kDocProgressPromptedAtReset;
    r->PromptDone = 1;
    r->PromptRepeat = 1;
  }
}

void OnStartDoc(DcJobRecord* r, HANDLE printer, HDC hdc, const PRINTER_INFO_2W* info, PVOID pvIn) {
  r->FirstPageOk = 1;
  r->PagesStarted = 0;
  DOCINFOW* di = pvIn ? *static_cast<DOCINFOW**>(pvIn) : nullptr;
  r->DocumentName[0] = 0;
  if (di && di->lpszDocName) CopyWideBounded(r->DocumentName, di->lpszDocName, kDocumentNameChars);
  // Only state 0 goes on to the marking; -1, no usable library, leaves the name alone just as 1
  // does. The last argument makes a library without the export count as on.
  if (JobInfoWatermarkState(printer, info, 1) != 0) return;
  // The watermark is off: the document's name carries the mark.
  MarkDocumentName(printer, hdc, di, r->DocumentName);
}

void OnStartDocPost(DcJobRecord* r, bool spare, HANDLE printer, HDC hdc, const PRINTER_INFO_2W* info,
                    PVOID pvIn) {
  const DWORD eventJob = pvIn ? static_cast<DWORD>(*static_cast<LONG*>(pvIn)) : 0;
  RestoreDocumentNames(printer, hdc);
  // A RAW job may not pass the job-information watermark.
  RefuseRawJob(printer, hdc, info, eventJob, r->JobDevMode.Private.DriverName);
  HGLOBAL savedBlock = GlobalAlloc(GHND, sizeof(DriverDevMode));
  auto* saved = static_cast<DriverDevMode*>(GlobalLock(savedBlock));
  // The DEVMODE saved for the DC replaces the record's. Without a node, or without memory for the
  // copy, the record's own is used throughout.
  const bool haveNode = saved && CopySavedJobDevMode(hdc, saved);
  if (haveNode) r->JobDevMode = *saved;
  const PrivateDevMode& p = r->JobDevMode.Private;
  // With 3 copies and dmCollate 0 a proof job qualifies; with dmCollate 1 it does so only if
  // DETAIL_APP_COLLATE is set. A single copy never qualifies.
  const bool proofCopies = p.JobType == JOB_TYPE_PROOF &&
                           ((p.DetailFlags & DETAIL_APP_COLLATE) || r->JobDevMode.Public.dmCollate != 1) &&
                           r->JobDevMode.Public.dmCopies > 1;
  if ((p.JobType == JOB_TYPE_SECURE || proofCopies) && (p.JobTypeOption & JOBF_PROMPT_AT_PRINT)) {
    PromptJobNameAtPrint(hdc, &r->JobDevMode, r->PromptRepeat);
    ResetWith(hdc, r->JobDevMode);
    r->DocProgress |= kDocProgressPromptedAtStart;
    r->PromptDone = 1;
    r->PromptRepeat = 1;
    // The reset may have updated the saved node, so it is read again; the commands below would
    // otherwise carry the settings from before the question.
    if (haveNode) CopySavedJobDevMode(hdc, saved);
  }
  r->DocProgress |= kDocProgressStarted;
  if (r->JobDevMode.Private.EnvWarningDisplay != 0) CheckPcEnvironment(&r->JobDevMode);
  DWORD id = 0;
  char output[4] = {};
  if (Escape(hdc, ESCAPE_GET_JOB_ID, nullptr, 0, output, sizeof output) > 0) {
    memcpy(&id, output, sizeof id);
    // The set-up is sent here only if the DC's job is the one the event names. PagesStarted then
    // becomes 1 and OnStartPage does not repeat it; on a mismatch it stays 0 and OnStartPage sends
    // the set-up with the first page.
    if (id == eventJob) {
      SendOsVersionEscape(hdc);
      SendJobInfoCommand(printer, hdc, info, haveNode ? saved : &r->JobDevMode, &id);
      r->JobId = id;
      r->PagesStarted += 1;
      if (haveNode && !spare) r->FirstPageOk = SendColorSetup(printer, hdc, info, saved, id) != 0 ? 1 : 0;
    }
  }
  WORD unit = 0;
  // Size 256 takes its unit from the job's own CustomSizeUnit. Other sizes are looked up among the
  // user papers, and a result of -1 leaves the unit at 0.
  if (r->JobDevMode.Public.dmPaperSize == 256) {
    unit = r->JobDevMode.Private.CustomSizeUnit ? 1 : 0;
  } else {
    SHORT inch = 0;
    if (QueryUserPapers(GetModelCaps(info->pDriverName), UPQ_INCH, &inch, r->JobDevMode.Public.dmPaperSize) != -1)
      unit = inch ? 1 : 0;
  }
  SendCustomSizeUnit(hdc, unit);
  if (savedBlock) {
    GlobalUnlock(savedBlock);
    GlobalFree(savedBlock);
  }
}

int OnStartPage(DcJobRecord* r, bool spare, HANDLE printer, HDC hdc, const PRINTER_INFO_2W* info) {
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DriverDevMode));
  auto* d = static_cast<DriverDevMode*>(GlobalLock(block));
  if (r->PagesStarted == 0 && d) {
    const bool haveNode = CopySavedJobDevMode(hdc, d);
    if (!haveNode) *d = r->JobDevMode;
    SendOsVersionEscape(hdc);
    // Unlike at STARTDOCPOST there is no event job to compare with, so the DC's answer is used as
    // it is.
    DWORD id = AskJobId(hdc);
    SendJobInfoCommand(printer, hdc, info, d, &id);
    r->JobId = id;
    if (haveNode && !spare) r->FirstPageOk = SendColorSetup(printer, hdc, info, d, id) != 0 ? 1 : 0;
  }
  if (block) {
    GlobalUnlock(block);
    GlobalFree(block);
  }
  r->PagesStarted += 1;
  if (r->FirstPageOk != 0) return DOCUMENTEVENT_SUCCESS;
  // The job owner cancelled the set-up: the document goes, and so does the
  // spooler's job.
  DWORD job = AskJobId(hdc);
  // The id kept at the set-up serves when the DC answers none: with an answer of 0 and JobId 57,
  // job 57 is cancelled.
  if (!job) job = r->JobId;
  AbortDoc(hdc);
  if (job) SetJobW(printer, job, 0, nullptr, JOB_CONTROL_CANCEL);
  return DOCUMENTEVENT_FAILURE;
}

void OnDeleteDc(DcJobRecord* r, bool spare, HANDLE printer, HDC hdc) {
  r->PromptDone = 0;
  r->DocProgress = 0;
  if (!hdc) return;
  // These two calls take the process lock themselves, while ReleaseRecordsOf expects its caller to
  // hold it; hence the holder comes after them.
  RemoveSavedJobDevMode(hdc);
  DropStaleMarks(printer, hdc);
  ProcessLockHolder lock;
  if (spare) return;
  ReleaseRecordsOf(hdc);
}

}  // namespace

// ---- The export.

namespace {

// The events that act with the printer's data (the switch below).
bool HandledEvent(int event) {
  // This list has to match the switch in DrvDocumentEvent: an event added only there would never
  // reach its case.
  switch (event) {
    case DOCUMENTEVENT_CREATEDCPRE:
    case DOCUMENTEVENT_RESETDCPRE:
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST:
    case DOCUMENTEVENT_STARTDOC:
    case DOCUMENTEVENT_STARTDOCPOST:
    case DOCUMENTEVENT_STARTPAGE:
    case DOCUMENTEVENT_ENDPAGE:
    case DOCUMENTEVENT_ENDDOC:
    case DOCUMENTEVENT_ABORTDOC:
      return true;
    default:
      return false;
  }
}

}  // namespace

DRIVER_EXPORT int WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                          PVOID pvOut) {
  // Only the low 16 bits select the event, so 0x10003 and 3 are handled alike.
  const int event = iEsc & 0xFFFF;
  DcJobRecord* r = AcquireDcJobRecord(hdc, event, pvIn);
  const bool spare = r == nullptr;
  if (spare) r = SpareRecord();
  // The share moves before the printer is read, so the PRE/POST pairing holds even when
  // GetPrinterInfo2 returns nothing.
  if (IsPreEvent(event)) TakePreShare(r, spare);
  if (IsPostEvent(event)) GivePreShare(r, spare);
  // Only OnStartPage can change this; the other paths report success, also when the printer cannot
  // be read.
  int result = DOCUMENTEVENT_SUCCESS;
  if (event == DOCUMENTEVENT_CREATEDCPOST && !hdc && !spare) {
    // The DC was not made: its record goes.
    ProcessLockHolder lock;
    ReleaseRecord(r);
  } else if (event == DOCUMENTEVENT_DELETEDC) {
    // What a DC holds is given back also when its printer cannot be read.
    OnDeleteDc(r, spare, hPrinter, hdc);
  } else if (!HandledEvent(event)) {
    // An escape and every other event left alone: the printer and the
    // model data are not read for it.
  } else if (PRINTER_INFO_2W* info = GetPrinterInfo2(hPrinter)) {
    // The end of a page or of a document reads no model data.
    if (event != DOCUMENTEVENT_ENDPAGE && event != DOCUMENTEVENT_ENDDOC && event != DOCUMENTEVENT_ABORTDOC)
      RefreshModelDatabase(info->pDriverName, nullptr, FALSE);
    switch (event) {
      case DOCUMENTEVENT_CREATEDCPRE:
      case DOCUMENTEVENT_RESETDCPRE:
        OnCreateOrResetPre(r, hPrinter, info, event, cbIn, pvIn, cbOut, pvOut);
        break;
      case DOCUMENTEVENT_CREATEDCPOST:
      case DOCUMENTEVENT_RESETDCPOST:
        OnCreateOrResetPost(r, spare, hPrinter, info, hdc, event, pvIn);
        break;
      case DOCUMENTEVENT_STARTDOC:
        OnStartDoc(r, hPrinter, hdc, info, pvIn);
        break;
      case DOCUMENTEVENT_STARTDOCPOST:
        OnStartDocPost(r, spare, hPrinter, hdc, info, pvIn);
        break;
      case DOCUMENTEVENT_STARTPAGE:
        result = OnStartPage(r, spare, hPrinter, hdc, info);
        break;
      case DOCUMENTEVENT_ENDPAGE:
        Escape(hdc, ESCAPE_CLEAR_UNSCALED_BRUSHES, nullptr, 0, nullptr, 0);
        break;
      case DOCUMENTEVENT_ENDDOC:
      case DOCUMENTEVENT_ABORTDOC:
        r->PagesStarted = 0;
        // PromptRepeat is left set here; it lasts until a later PRE event finds PromptDone
        // cleared.
        r->PromptDone = 0;
        break;
      default:
        break;
    }
    GlobalFree(info);
  }
  // A record released above may already be free, with Id 0, and its use count is then left alone.
  if (!spare && r->Id != 0) InterlockedDecrement(&r->UseCount);
  // The acquire counts the call even when it returns no record, so each path must end here; an
  // early return would leave DocEventsInProgress raised.
  LeaveDocumentEvent();
  return result;
}
