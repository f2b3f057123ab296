// DrvDocumentEvent: the per-DC job records, the saved job DEVMODEs, the
// document-name marks, the print-time job name question, the PC
// environment check, the RAW refusal under the job-information watermark,
// the first-page set-up and the job owner's cancel.
#include "ui/document_events.h"

#include <string.h>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/gdi/dc_draw.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/registry.h"
#include "platform/system/sync.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/system.h"
#include "platform/window/terminal_services.h"
#include "platform/window/window.h"
#include "settings/capability_file.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/devmode_default.h"
#include "settings/devmode_merge.h"
#include "settings/installed_options.h"
#include "settings/model_database.h"
#include "settings/process_lock.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "settings/user_paper_table.h"
#include "ui/first_page_setup.h"
#include "ui/job_details.h"
#include "ui/printer_setup.h"
#include "ui/sheet_context.h"

namespace {

constexpr DWORD kPruneAbove = 512;
constexpr int kCaptionChars = 64;
constexpr int kMessageChars = 520;
constexpr DWORD kJobNameAreaBytes = 80;
constexpr DWORD kDocProgressStarted = 0x1;
constexpr DWORD kDocProgressPromptedAtStart = 0x2;
constexpr DWORD kDocProgressPromptedAtReset = 0x4;
constexpr DWORD kSpoolDirectoryBytes = 260;

// ---- Process-wide state; the process lock guards it.
HGLOBAL g_tableBlock = nullptr;
DcJobRecord* g_table = nullptr;
DWORD g_capacity = 0;
DWORD g_inUse = 0;
DWORD g_highWater = 0;
DWORD g_nextId = 1;
LONG volatile g_inProgress = 0;
DcJobRecord g_spare = [] {
  DcJobRecord r;
  memset(&r, 0, sizeof r);
  r.PrintProcessorCheck = 1;
  r.FirstPageOk = 1;
  return r;
}();
HGLOBAL g_savedHead = nullptr;
DocNameMarkEntry g_marks[kDocNameMarkEntries] = {};
DWORD g_prompts = 0;

bool IsPreEvent(int e) { return e == DOCUMENTEVENT_CREATEDCPRE || e == DOCUMENTEVENT_RESETDCPRE; }
bool IsPostEvent(int e) { return e == DOCUMENTEVENT_CREATEDCPOST || e == DOCUMENTEVENT_RESETDCPOST; }

DWORD NextRecordId() {
  DWORD id = g_nextId;
  g_nextId = g_nextId == 0xFFFFFFFFu ? 1 : g_nextId + 1;
  return id;
}

void ReleaseRecord(DcJobRecord* r) {
  if (r->Id != 0 && g_inUse) --g_inUse;
  memset(r, 0, sizeof *r);
}

DcJobRecord* AcquireDcJobRecord(HDC hdc, int event, PVOID pvIn) {
  ProcessLockHolder lock;
  InterlockedIncrement(&g_inProgress);
  if (!g_tableBlock) {
    g_tableBlock = GlobalAlloc(GHND, sizeof(DcJobRecord) * kDcJobTableStep);
    if (!g_tableBlock) return nullptr;
    g_table = static_cast<DcJobRecord*>(GlobalLock(g_tableBlock));
    if (!g_table) {
      GlobalFree(g_tableBlock);
      g_tableBlock = nullptr;
      return nullptr;
    }
    g_capacity = kDcJobTableStep;
  }
  if (g_inUse > kPruneAbove) {
    for (DWORD i = 0; i < g_capacity; ++i)
      if (g_table[i].Id != 0 && g_table[i].UseCount == 0) ReleaseRecord(&g_table[i]);
  }
  // The block moves only while no other call holds a record and no PRE
  // event awaits its POST.
  if (g_inProgress == 1 && g_highWater >= g_capacity / 2) {
    GlobalUnlock(g_tableBlock);
    const SIZE_T bytes = sizeof(DcJobRecord) * (g_capacity + kDcJobTableStep);
    HGLOBAL grown = GlobalReAlloc(g_tableBlock, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (grown) {
      g_tableBlock = grown;
      g_capacity += kDcJobTableStep;
      g_highWater = 0;
    }
    g_table = static_cast<DcJobRecord*>(GlobalLock(g_tableBlock));
    if (!g_table) return nullptr;
  }
  DcJobRecord* found = nullptr;
  if (event == DOCUMENTEVENT_CREATEDCPOST && pvIn) {
    // The record whose DEVMODE was handed out at CREATEDCPRE; without an
    // hdc the DC was not made.
    DEVMODEW* used = *static_cast<DEVMODEW**>(pvIn);
    for (DWORD i = 0; i < g_capacity && used; ++i)
      if (g_table[i].Id != 0 && &g_table[i].JobDevMode.Public == used) found = &g_table[i];
    if (found && hdc) found->Dc = hdc;
  } else if (hdc) {
    for (DWORD i = 0; i < g_capacity; ++i)
      if (g_table[i].Id != 0 && g_table[i].Dc == hdc) {
        found = &g_table[i];
        break;
      }
  } else if (event == DOCUMENTEVENT_CREATEDCPRE) {
    for (DWORD i = 0; i < g_capacity; ++i)
      if (g_table[i].Id == 0) {
        found = &g_table[i];
        found->Id = NextRecordId();
        ++g_inUse;
        if (g_inUse > g_highWater) g_highWater = g_inUse;
        break;
      }
  }
  if (!found) return nullptr;
  if (event == DOCUMENTEVENT_STARTDOC || event == DOCUMENTEVENT_STARTPAGE)
    InterlockedIncrement(&found->UseCount);
  else if (event == DOCUMENTEVENT_ENDDOC)
    InterlockedExchange(&found->UseCount, 0);
  InterlockedIncrement(&found->UseCount);
  return found;
}

// A PRE event leaves one share of DocEventsInProgress (and of the record's
// UseCount) for its POST event; the record remembers it, so a POST without
// a PRE takes nothing and a PRE whose POST never comes is given back when
// the record goes.
void TakePreShare(DcJobRecord* r, bool spare) {
  if (r->PendingPre) return;
  r->PendingPre = 1;
  InterlockedIncrement(&g_inProgress);
  if (!spare) InterlockedIncrement(&r->UseCount);
}
void GivePreShare(DcJobRecord* r, bool spare) {
  if (!r->PendingPre) return;
  r->PendingPre = 0;
  InterlockedDecrement(&g_inProgress);
  if (!spare) InterlockedDecrement(&r->UseCount);
}

// ---- Saved job DEVMODEs.

SavedJobDevModeNode* NodeOf(HGLOBAL block) { return static_cast<SavedJobDevModeNode*>(GlobalLock(block)); }

HGLOBAL FindSavedBlock(HDC hdc) {
  for (HGLOBAL b = g_savedHead; b;) {
    SavedJobDevModeNode* n = NodeOf(b);
    if (!n) return nullptr;
    HGLOBAL next = n->Next;
    const bool match = n->Dc == hdc;
    GlobalUnlock(b);
    if (match) return b;
    b = next;
  }
  return nullptr;
}

// A copy of the saved DEVMODE of a DC; FALSE when it has none.
BOOL CopySavedJobDevMode(HDC hdc, DriverDevMode* out) {
  ProcessLockHolder lock;
  HGLOBAL b = FindSavedBlock(hdc);
  if (!b) return FALSE;
  SavedJobDevModeNode* n = NodeOf(b);
  if (!n) return FALSE;
  *out = n->DevMode;
  GlobalUnlock(b);
  return TRUE;
}

void AppendSavedJobDevMode(HDC hdc, const DriverDevMode& devmode) {
  ProcessLockHolder lock;
  if (FindSavedBlock(hdc)) return;
  HGLOBAL block = GlobalAlloc(GHND, sizeof(SavedJobDevModeNode));
  if (!block) return;
  SavedJobDevModeNode* n = NodeOf(block);
  if (!n) {
    GlobalFree(block);
    return;
  }
  n->Dc = hdc;
  n->DevMode = devmode;
  n->Next = nullptr;
  GlobalUnlock(block);
  if (!g_savedHead) {
    g_savedHead = block;
    return;
  }
  for (HGLOBAL b = g_savedHead; b;) {
    SavedJobDevModeNode* cur = NodeOf(b);
    if (!cur) break;
    if (!cur->Next) {
      cur->Next = block;
      GlobalUnlock(b);
      return;
    }
    HGLOBAL next = cur->Next;
    GlobalUnlock(b);
    b = next;
  }
  GlobalFree(block);
}

void UpdateSavedJobDevMode(HDC hdc, const DriverDevMode& devmode) {
  ProcessLockHolder lock;
  HGLOBAL b = FindSavedBlock(hdc);
  if (!b) return;
  if (SavedJobDevModeNode* n = NodeOf(b)) {
    n->DevMode = devmode;
    GlobalUnlock(b);
  }
}

void RemoveSavedJobDevMode(HDC hdc) {
  ProcessLockHolder lock;
  HGLOBAL prev = nullptr;
  for (HGLOBAL b = g_savedHead; b;) {
    SavedJobDevModeNode* n = NodeOf(b);
    if (!n) return;
    HGLOBAL next = n->Next;
    const bool match = n->Dc == hdc;
    GlobalUnlock(b);
    if (match) {
      if (prev) {
        if (SavedJobDevModeNode* p = NodeOf(prev)) {
          p->Next = next;
          GlobalUnlock(prev);
        }
      } else {
        g_savedHead = next;
      }
      GlobalFree(b);
      return;
    }
    prev = b;
    b = next;
  }
}

// ---- Document-name marks.

void FreeMark(DocNameMarkEntry& e) {
  if (e.Marked) GlobalFree(e.Marked);
  memset(&e, 0, sizeof e);
}

// Frees the marks a DC left: a StartDoc whose STARTDOCPOST never came. The
// application's DOCINFOW is not touched: it may be gone by now.
void DropStaleMarks(HANDLE printer, HDC hdc) {
  ProcessLockHolder lock;
  for (DocNameMarkEntry& e : g_marks)
    if (e.Printer && e.Dc == hdc && (!printer || e.Printer == printer)) FreeMark(e);
}

// ---- Outside libraries and texts.

// The resource library a general setting names for the model, else the
// one the setting names by default.
HMODULE OpenSettingLibrary(DWORD setting, LPCWSTR model) {
  WCHAR folder[MAX_PATH], name[kLibraryNameChars + 1], path[MAX_PATH];
  if (!GetDriverFolder(folder, MAX_PATH, nullptr)) return nullptr;
  HMODULE lib = nullptr;
  if (ReadGeneralSettingOrDefault(setting, model, name, kLibraryNameChars + 1) &&
      JoinFolderAndFile(folder, name, path, MAX_PATH))
    lib = OpenResourceLibrary(path);
  if (!lib && JoinFolderAndFile(folder, GetGeneralSettingDefault(setting), path, MAX_PATH))
    lib = OpenResourceLibrary(path);
  return lib;
}

HMODULE OpenStringLibrary(LPCWSTR model) { return OpenSettingLibrary(GENERAL_STRING_RES_DLL, model); }

HMODULE OpenDialogLibrary(LPCWSTR model) { return OpenSettingLibrary(GENERAL_DIALOG_RES_DLL, model); }

void CloseLibrary(HMODULE lib) {
  if (reinterpret_cast<ULONG_PTR>(lib) >= 32) FreeResourceLibrary(lib);
}

void LoadText(HMODULE lib, UINT id, LPWSTR out, INT chars) {
  out[0] = 0;
  if (lib && id) LoadResourceString(lib, id, out, chars);
}

// The job-information watermark's state: 1 on, 0 off; -1 when the library
// file is missing or does not load. missingExport is the state a library
// without the export counts as.
int JobInfoWatermarkState(HANDLE printer, const PRINTER_INFO_2W* info, int missingExport) {
  WCHAR path[MAX_PATH];
  GetJobInfoWmkLibrary(printer, info->pDriverName, path, MAX_PATH);
  if (!path[0] || !FileExists(path)) return -1;
  HMODULE lib = LoadLibraryW(path);
  if (!lib) return -1;
  typedef int(WINAPI * IsOnProc)(LPCWSTR);
  auto isOn = reinterpret_cast<IsOnProc>(GetProcAddress(lib, "JobInfoWMK_IsJobInfoWMK_ONW"));
  int state = missingExport;
  if (isOn) state = isOn(info->pPrinterName) != 0 ? 1 : 0;
  FreeLibrary(lib);
  return state;
}

int Escape(HDC hdc, int code, const void* input, DWORD size, void* output, DWORD outSize) {
  return ExtEscape(hdc, code, static_cast<int>(size), static_cast<LPCSTR>(input), static_cast<int>(outSize),
                   static_cast<LPSTR>(output));
}

DWORD AskJobId(HDC hdc) {
  char output[4] = {};
  if (Escape(hdc, ESCAPE_GET_JOB_ID, nullptr, 0, output, sizeof output) <= 0) return 0;
  DWORD id;
  memcpy(&id, output, sizeof id);
  return id;
}

size_t DevModeBytes(const DEVMODEW* dm) {
  if (dm->dmSize > sizeof(DEVMODEW)) return sizeof(DEVMODEW);
  return static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra;
}

void ResetWith(HDC hdc, const DriverDevMode& devmode) {
  DriverDevMode copy = devmode;
  ResetDCW(hdc, &copy.Public);
}

// ---- The events.

void OnCreateOrResetPre(DcJobRecord* r, HANDLE printer, const PRINTER_INFO_2W* info, int event, ULONG cbIn,
                        PVOID pvIn, ULONG cbOut, PVOID pvOut) {
  const DEVMODEW* incoming = nullptr;
  if (event == DOCUMENTEVENT_CREATEDCPRE) {
    if (pvIn && cbIn >= sizeof(DOCEVENT_CREATEDCPRE)) incoming = static_cast<DOCEVENT_CREATEDCPRE*>(pvIn)->pdm;
  } else if (pvIn) {
    incoming = *static_cast<DEVMODEW**>(pvIn);
  }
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
      if (r->PromptDone == 1)
        memcpy(o->Private.JobName, r->JobDevMode.Private.JobName, kJobNameAreaBytes);
      else if (r->PromptRepeat == 1)
        r->PromptRepeat = 0;
      if (event == DOCUMENTEVENT_RESETDCPRE && (r->DocProgress & kDocProgressStarted) &&
          !(r->DocProgress & (kDocProgressPromptedAtStart | kDocProgressPromptedAtReset)) &&
          o->Public.dmCopies != r->JobDevMode.Public.dmCopies && o->Private.JobType == JOB_TYPE_PROOF &&
          ((o->Private.DetailFlags & DETAIL_APP_COLLATE) || o->Public.dmCollate != 1) &&
          (o->Private.JobTypeOption & JOBF_PROMPT_AT_PRINT))
        r->PromptPending = 1;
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
    if (hdc && !spare) AppendSavedJobDevMode(hdc, r->JobDevMode);
    return;
  }
  UpdateSavedJobDevMode(hdc, r->JobDevMode);
  if (r->PromptPending == 1) {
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
  if (JobInfoWatermarkState(printer, info, 1) != 0) return;
  // The watermark is off: the document's name carries the mark.
  DropStaleMarks(printer, hdc);
  static const WCHAR kMark[] = u"WMオフ/";
  const int length = lstrlenW(r->DocumentName);
  HGLOBAL marked = GlobalAlloc(GPTR, (static_cast<SIZE_T>(length) + 33) * sizeof(WCHAR));
  if (!marked) return;
  auto* text = static_cast<WCHAR*>(static_cast<void*>(marked));
  lstrcpyW(text, kMark);
  lstrcatW(text, r->DocumentName);
  ProcessLockHolder lock;
  for (DocNameMarkEntry& e : g_marks) {
    if (e.Printer) continue;
    e.Printer = printer;
    e.Dc = hdc;
    e.DocInfo = di;
    e.AppName = di ? di->lpszDocName : nullptr;
    e.Marked = marked;
    if (di) di->lpszDocName = text;
    return;
  }
  GlobalFree(marked);
}

void OnStartDocPost(DcJobRecord* r, bool spare, HANDLE printer, HDC hdc, const PRINTER_INFO_2W* info,
                    PVOID pvIn) {
  const DWORD eventJob = pvIn ? static_cast<DWORD>(*static_cast<LONG*>(pvIn)) : 0;
  {
    ProcessLockHolder lock;
    for (DocNameMarkEntry& e : g_marks) {
      if (!e.Printer || e.Printer != printer || e.Dc != hdc) continue;
      if (e.DocInfo) e.DocInfo->lpszDocName = e.AppName;
      FreeMark(e);
    }
  }
  // A RAW job may not pass the job-information watermark.
  DWORD needed = 0;
  GetJobW(printer, eventJob, 2, nullptr, 0, &needed);
  if (needed) {
    HGLOBAL block = GlobalAlloc(GPTR, needed);
    if (block && GetJobW(printer, eventJob, 2, static_cast<LPBYTE>(static_cast<void*>(block)), needed, &needed)) {
      const auto* job = static_cast<const JOB_INFO_2W*>(static_cast<void*>(block));
      if (JobInfoWatermarkState(printer, info, 1) == 1 && job->pDatatype && lstrcmpiW(job->pDatatype, u"RAW") == 0) {
        AbortDoc(hdc);
        ShowRawWatermarkMessage(r->JobDevMode.Private.DriverName);
      }
    }
    if (block) GlobalFree(block);
  }
  HGLOBAL savedBlock = GlobalAlloc(GHND, sizeof(DriverDevMode));
  auto* saved = static_cast<DriverDevMode*>(GlobalLock(savedBlock));
  const bool haveNode = saved && CopySavedJobDevMode(hdc, saved);
  if (haveNode) r->JobDevMode = *saved;
  const PrivateDevMode& p = r->JobDevMode.Private;
  const bool proofCopies = p.JobType == JOB_TYPE_PROOF &&
                           ((p.DetailFlags & DETAIL_APP_COLLATE) || r->JobDevMode.Public.dmCollate != 1) &&
                           r->JobDevMode.Public.dmCopies > 1;
  if ((p.JobType == JOB_TYPE_SECURE || proofCopies) && (p.JobTypeOption & JOBF_PROMPT_AT_PRINT)) {
    PromptJobNameAtPrint(hdc, &r->JobDevMode, r->PromptRepeat);
    ResetWith(hdc, r->JobDevMode);
    r->DocProgress |= kDocProgressPromptedAtStart;
    r->PromptDone = 1;
    r->PromptRepeat = 1;
    if (haveNode) CopySavedJobDevMode(hdc, saved);
  }
  r->DocProgress |= kDocProgressStarted;
  if (r->JobDevMode.Private.EnvWarningDisplay != 0) CheckPcEnvironment(&r->JobDevMode);
  DWORD id = 0;
  char output[4] = {};
  if (Escape(hdc, ESCAPE_GET_JOB_ID, nullptr, 0, output, sizeof output) > 0) {
    memcpy(&id, output, sizeof id);
    if (id == eventJob) {
      SendOsVersionEscape(hdc);
      SendJobInfoCommand(printer, hdc, info, haveNode ? saved : &r->JobDevMode, &id);
      r->JobId = id;
      r->PagesStarted += 1;
      if (haveNode && !spare) r->FirstPageOk = SendColorSetup(printer, hdc, info, saved, id) != 0 ? 1 : 0;
    }
  }
  WORD unit = 0;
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
  if (!job) job = r->JobId;
  AbortDoc(hdc);
  if (job) SetJobW(printer, job, 0, nullptr, JOB_CONTROL_CANCEL);
  return DOCUMENTEVENT_FAILURE;
}

void OnDeleteDc(DcJobRecord* r, bool spare, HANDLE printer, HDC hdc) {
  r->PromptDone = 0;
  r->DocProgress = 0;
  if (!hdc) return;
  RemoveSavedJobDevMode(hdc);
  DropStaleMarks(printer, hdc);
  ProcessLockHolder lock;
  if (spare) return;
  for (DWORD i = 0; i < g_capacity; ++i) {
    if (g_table[i].Id != 0 && g_table[i].Dc == hdc) {
      GivePreShare(&g_table[i], false);
      ReleaseRecord(&g_table[i]);
    }
  }
}

}  // namespace

// ---- The export.

namespace {

// The events that act with the printer's data (the switch below).
bool HandledEvent(int event) {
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
  const int event = iEsc & 0xFFFF;
  DcJobRecord* r = AcquireDcJobRecord(hdc, event, pvIn);
  const bool spare = r == nullptr;
  if (spare) r = &g_spare;
  if (IsPreEvent(event)) TakePreShare(r, spare);
  if (IsPostEvent(event)) GivePreShare(r, spare);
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
        r->PromptDone = 0;
        break;
      default:
        break;
    }
    GlobalFree(info);
  }
  if (!spare && r->Id != 0) InterlockedDecrement(&r->UseCount);
  InterlockedDecrement(&g_inProgress);
  return result;
}

// ---- The helpers of the events.

void PromptJobNameAtPrint(HDC hdc, DriverDevMode* devmode, DWORD repeat) {
  {
    ProcessLockHolder lock;
    ++g_prompts;
  }
  HGLOBAL block = GlobalAlloc(GHND, sizeof(SheetContext));
  auto* sheet = static_cast<SheetContext*>(GlobalLock(block));
  if (!sheet) {
    if (block) GlobalFree(block);
    devmode->Private.JobTypeOption &= ~JOBF_PROMPT_AT_PRINT;
    return;
  }
  sheet->Block = block;
  const LPCWSTR model = devmode->Private.DriverName;
  sheet->StringLib = OpenStringLibrary(model);
  sheet->DialogLib = OpenDialogLibrary(model);
  if (!sheet->DialogLib) sheet->DialogLib = sheet->StringLib;
  devmode->Private.JobTypeOption &= ~JOBF_PROMPT_AT_PRINT;
  sheet->IncomingDevMode = *devmode;
  sheet->DevMode = &sheet->IncomingDevMode.Public;
  sheet->PrivateDm = &sheet->IncomingDevMode.Private;
  sheet->MayEdit = 0;
  sheet->ModuleInstance = GetDriverModule();
  LOGFONTW font;
  memset(&font, 0, sizeof font);
  if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0))
    sheet->DialogFont = CreateFontIndirectW(&font);
  HGDIOBJ old = sheet->DialogFont ? SelectObject(hdc, sheet->DialogFont) : nullptr;
  InitCommonControls();
  if (repeat == 1)
    memcpy(sheet->PrivateDm->JobName, devmode->Private.JobNamePrevious, sizeof devmode->Private.JobName);
  else
    memcpy(devmode->Private.JobNamePrevious, devmode->Private.JobName, sizeof devmode->Private.JobName);
  if (sheet->DialogLib)
    ResourceDialogBox(sheet->DialogLib, IDD_JOB_DETAILS_PRINT, GetActiveWindow(), JobDetailsDlgProc,
                      reinterpret_cast<LPARAM>(sheet));
  memcpy(devmode->Private.JobName, sheet->PrivateDm->JobName, sizeof devmode->Private.JobName);
  if (old) SelectObject(hdc, old);
  if (sheet->DialogFont) DeleteObject(sheet->DialogFont);
  if (sheet->DialogLib != sheet->StringLib) CloseLibrary(sheet->DialogLib);
  CloseLibrary(sheet->StringLib);
  GlobalUnlock(block);
  GlobalFree(block);
}

DWORD FindJobOwnerSession(HANDLE printer, DWORD jobId) {
  typedef BOOL(WINAPI * EnumProc)(HANDLE, DWORD, DWORD, PWTS_SESSION_INFOW*, DWORD*);
  typedef BOOL(WINAPI * QueryProc)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
  typedef void(WINAPI * FreeProc)(PVOID);
  WCHAR path[MAX_PATH];
  if (!GetSystemDirectoryW(path, MAX_PATH - 16)) return WTS_CURRENT_SESSION;
  lstrcatW(path, u"\\WTSAPI32.DLL");
  HMODULE lib = LoadLibraryW(path);
  if (!lib) return WTS_CURRENT_SESSION;
  auto enumerate = reinterpret_cast<EnumProc>(GetProcAddress(lib, "WTSEnumerateSessionsW"));
  auto query = reinterpret_cast<QueryProc>(GetProcAddress(lib, "WTSQuerySessionInformationW"));
  auto release = reinterpret_cast<FreeProc>(GetProcAddress(lib, "WTSFreeMemory"));
  DWORD session = WTS_CURRENT_SESSION;
  DWORD needed = 0;
  GetJobW(printer, jobId, 1, nullptr, 0, &needed);
  HGLOBAL block = needed ? GlobalAlloc(GPTR, needed) : nullptr;
  const auto* job = static_cast<const JOB_INFO_1W*>(static_cast<void*>(block));
  if (enumerate && query && release && job &&
      GetJobW(printer, jobId, 1, static_cast<LPBYTE>(static_cast<void*>(block)), needed, &needed) &&
      job->pUserName && job->pUserName[0]) {
    // The owner as "DOMAIN\user", or a user of the machine the job came from.
    WCHAR domain[256] = {}, user[256] = {};
    LPCWSTR slash = nullptr;
    for (LPCWSTR c = job->pUserName; *c; ++c)
      if (*c == u'\\') slash = c;
    if (slash) {
      const int n = static_cast<int>(slash - job->pUserName);
      if (n < 256) {
        memcpy(domain, job->pUserName, n * sizeof(WCHAR));
        CopyWideBounded(user, slash + 1, 256);
      }
    } else {
      LPCWSTR machine = job->pMachineName ? job->pMachineName : u"";
      while (*machine == u'\\') ++machine;
      CopyWideBounded(domain, machine, 256);
      CopyWideBounded(user, job->pUserName, 256);
    }
    PWTS_SESSION_INFOW sessions = nullptr;
    DWORD count = 0;
    if (user[0] && enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count) && sessions) {
      for (DWORD i = 0; i < count && session == WTS_CURRENT_SESSION; ++i) {
        LPWSTR sessionUser = nullptr, sessionDomain = nullptr;
        DWORD bytes = 0;
        if (query(WTS_CURRENT_SERVER_HANDLE, sessions[i].SessionId, WTSUserName, &sessionUser, &bytes) &&
            sessionUser && query(WTS_CURRENT_SERVER_HANDLE, sessions[i].SessionId, WTSDomainName, &sessionDomain,
                                 &bytes) &&
            sessionDomain && lstrcmpiW(sessionUser, user) == 0 && lstrcmpiW(sessionDomain, domain) == 0)
          session = sessions[i].SessionId;
        if (sessionUser) release(sessionUser);
        if (sessionDomain) release(sessionDomain);
      }
      release(sessions);
    }
  }
  if (block) GlobalFree(block);
  FreeLibrary(lib);
  return session;
}

int AskJobOwner(HANDLE printer, LPCWSTR modelName, DWORD jobId, WORD flags) {
  if ((flags & kSensorQuestionBits) == 0) return IDOK;
  HMODULE strings = OpenStringLibrary(modelName);
  WCHAR caption[kCaptionChars], text[kMessageChars];
  LoadText(strings, IDS_PRINT_CAPTION, caption, kCaptionChars);
  UINT id = 0;
  const UINT extra = (flags & 0x10) ? 4 : 0;
  if (flags & 0x2)
    id = IDS_SENSOR_QUESTION_FIRST + extra;
  else if (flags & 0x4)
    id = IDS_SENSOR_QUESTION_FIRST + 1 + extra;
  else if (flags & 0x8)
    id = IDS_SENSOR_QUESTION_FIRST + 2 + extra;
  else if (flags & 0x10)
    id = IDS_SENSOR_QUESTION_FIRST + 3;
  LoadText(strings, id, text, kMessageChars);
  const UINT style = ((flags & 0x8) ? MB_OKCANCEL : MB_RETRYCANCEL) | MB_ICONWARNING;

  typedef BOOL(WINAPI * SendProc)(HANDLE, DWORD, LPWSTR, DWORD, LPWSTR, DWORD, DWORD, DWORD, DWORD*, BOOL);
  int answer = 0;
  bool sent = false;
  WCHAR path[MAX_PATH];
  if (GetSystemDirectoryW(path, MAX_PATH - 16)) {
    lstrcatW(path, u"\\WTSAPI32.DLL");
    if (HMODULE lib = LoadLibraryW(path)) {
      auto send = reinterpret_cast<SendProc>(GetProcAddress(lib, "WTSSendMessageW"));
      const bool all = send && GetProcAddress(lib, "WTSFreeMemory") && GetProcAddress(lib, "WTSEnumerateSessionsW") &&
                       GetProcAddress(lib, "WTSQuerySessionInformationW");
      if (all) {
        const DWORD session = FindJobOwnerSession(printer, jobId);
        DWORD response = 0;
        if (send(WTS_CURRENT_SERVER_HANDLE, session, caption, static_cast<DWORD>(lstrlenW(caption) * sizeof(WCHAR)),
                 text, static_cast<DWORD>(lstrlenW(text) * sizeof(WCHAR)), style, 0, &response, TRUE)) {
          answer = static_cast<int>(response);
          sent = true;
        }
      }
      FreeLibrary(lib);
    }
  }
  if (!sent) answer = MessageBoxW(nullptr, text, caption, style | MB_TOPMOST);
  CloseLibrary(strings);
  return answer;
}

void ShowRawWatermarkMessage(LPCWSTR modelName) {
  HMODULE strings = OpenStringLibrary(modelName);
  WCHAR caption[kCaptionChars], text[kMessageChars];
  LoadText(strings, IDS_PRINT_CAPTION, caption, kCaptionChars);
  LoadText(strings, IDS_RAW_WATERMARK, text, kMessageChars);
  MessageBoxW(nullptr, text, caption, MB_ICONWARNING);
  CloseLibrary(strings);
}

BOOL GetSpoolFreeDiskMb(ULONGLONG* megabytes) {
  *megabytes = 0;
  typedef BOOL(WINAPI * FreeSpaceExProc)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
  auto freeSpaceEx =
      kernel ? reinterpret_cast<FreeSpaceExProc>(GetProcAddress(kernel, "GetDiskFreeSpaceExW")) : nullptr;
  if (freeSpaceEx) {
    // The spooler's folder, read into a bounded buffer and terminated
    // whatever the value holds.
    WCHAR folder[kSpoolDirectoryBytes / sizeof(WCHAR) + 1] = {};
    bool named = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
      DWORD type = 0, size = kSpoolDirectoryBytes;
      if (RegQueryValueExW(key, u"DefaultSpoolDirectory", nullptr, &type, reinterpret_cast<LPBYTE>(folder),
                           &size) == ERROR_SUCCESS &&
          type == REG_SZ && size <= kSpoolDirectoryBytes) {
        folder[size / sizeof(WCHAR)] = 0;
        named = folder[0] != 0;
      }
      RegCloseKey(key);
    }
    if (!named) folder[0] = 0;
    ULARGE_INTEGER avail{}, total{}, free{};
    if (!freeSpaceEx(named ? folder : nullptr, &avail, &total, &free)) return FALSE;
    *megabytes = free.QuadPart >> 20;
    return TRUE;
  }
  DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceW(nullptr, &sectors, &bytes, &freeClusters, &clusters)) return FALSE;
  *megabytes = (static_cast<ULONGLONG>(sectors) * bytes * freeClusters) >> 20;
  return TRUE;
}

BOOL GetAvailableMemoryMb(ULONGLONG* physicalMb, ULONGLONG* pageFileMb) {
  MEMORYSTATUS status;
  memset(&status, 0, sizeof status);
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  *physicalMb = static_cast<ULONGLONG>(status.dwAvailPhys) >> 20;
  *pageFileMb = static_cast<ULONGLONG>(status.dwAvailPageFile) >> 20;
  return TRUE;
}

BOOL BuildPcEnvironmentText(const DriverDevMode* devmode, BOOL diskKnown, ULONGLONG diskMb, BOOL memoryKnown,
                            ULONGLONG physicalMb, ULONGLONG pageFileMb, HMODULE strings, LPWSTR out, DWORD outChars) {
  out[0] = 0;
  const PrivateDevMode& p = devmode->Private;
  int diskIndex, memoryIndex;
  if (p.EnvDocContents == 0) {
    diskIndex = 0;
    memoryIndex = 1;
  } else if (p.EnvDocContents == 1) {
    diskIndex = 3;
    memoryIndex = 4;
  } else {
    return FALSE;
  }
  // The thresholds are 16-bit values, compared as the unsigned form of
  // their sign-extended value.
  const ULONGLONG diskLimit = static_cast<ULONGLONG>(static_cast<LONGLONG>(p.EnvThresholds[diskIndex]));
  const ULONGLONG memoryLimit = static_cast<ULONGLONG>(static_cast<LONGLONG>(p.EnvThresholds[memoryIndex]));
  WCHAR line[kMessageChars];
  auto append = [&](LPCWSTR text) {
    if (static_cast<DWORD>(lstrlenW(out) + lstrlenW(text)) < outChars) lstrcatW(out, text);
  };
  bool any = false;
  if (diskKnown && diskMb < diskLimit) {
    LoadText(strings, IDS_ENV_DISK_LOW, line, kMessageChars);
    append(line);
    append(u"\r\n");
    any = true;
  }
  if (memoryKnown && physicalMb + pageFileMb < memoryLimit) {
    LoadText(strings, IDS_ENV_MEMORY_LOW, line, kMessageChars);
    append(line);
    append(u"\r\n");
    any = true;
  }
  if (any) {
    append(u"\r\n");
    LoadText(strings, IDS_ENV_ADVICE, line, kMessageChars);
    append(line);
  }
  return TRUE;
}

INT CheckPcEnvironment(const DriverDevMode* devmode) {
  HMODULE strings = OpenStringLibrary(devmode->Private.DriverName);
  ULONGLONG disk = 0, physical = 0, pageFile = 0;
  const BOOL diskKnown = GetSpoolFreeDiskMb(&disk);
  const BOOL memoryKnown = GetAvailableMemoryMb(&physical, &pageFile);
  WCHAR text[3 * kMessageChars + 8];
  if (BuildPcEnvironmentText(devmode, diskKnown, disk, memoryKnown, physical, pageFile, strings, text,
                             sizeof text / sizeof text[0]) &&
      text[0])
    MessageBoxW(nullptr, text, nullptr, MB_ICONINFORMATION);
  CloseLibrary(strings);
  return 1;
}

DocumentEventCounts GetDocumentEventCounts(void) {
  ProcessLockHolder lock;
  DocumentEventCounts c{};
  c.InProgress = g_inProgress;
  c.RecordsInUse = g_inUse;
  c.Capacity = g_capacity;
  for (HGLOBAL b = g_savedHead; b;) {
    SavedJobDevModeNode* n = NodeOf(b);
    if (!n) break;
    HGLOBAL next = n->Next;
    GlobalUnlock(b);
    ++c.SavedNodes;
    b = next;
  }
  for (const DocNameMarkEntry& e : g_marks)
    if (e.Printer) ++c.MarkedNames;
  c.Prompts = g_prompts;
  return c;
}

BOOL GetDcJobRecord(HDC hdc, DcJobRecord* out) {
  ProcessLockHolder lock;
  for (DWORD i = 0; i < g_capacity; ++i) {
    if (g_table[i].Id != 0 && g_table[i].Dc == hdc) {
      *out = g_table[i];
      return TRUE;
    }
  }
  return FALSE;
}
