// The consumable-warning check before a job.
#include "langmon/warning_check.h"

#include <cstdio>
#include <cstring>

#include "langmon/monitor_config.h"
#include "langmon/monitor_text.h"
#include "langmon/pjl_status.h"
#include "langmon/shared_block.h"
#include "langmon/snmp_client.h"
#include "langmon/status_codes.h"
#include "langmon/status_thread.h"
#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/system/registry.h"
#include "platform/system/sync_objects.h"

namespace {

// Decides whether a print job may start while a consumable is at or near its end, and when needed
// has the status monitor program ask the user. CheckWarningBeforeJob drives the rest: it gets a
// current status, classifies it, gathers warning codes into the shared block, picks a warning
// mode, then polls the block for the display and the answer. It touches the block's words under
// LockSharedBlock, taken while the instance lock is held. The once-a-day mode keeps its state in a
// registry value per port under HKEY_CURRENT_USER.
constexpr DWORD kKeySize = 512;
constexpr DWORD kStatusWaitMs = 5000;
constexpr char kMorvaneKey[] = "Software\\Morvane";

bool NoCaseEqual(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

// Gives the spooler's registry functions, with the handle that must be passed to each of them; on
// null the handle is left unset.
PMONITORREG Reg(PortContext* port, HANDLE* spooler) {
  if (!port->instance || !port->instance->monitorInit || !port->instance->monitorInit->pMonitorReg) return nullptr;
  *spooler = port->instance->monitorInit->hSpooler;
  return port->instance->monitorInit->pMonitorReg;
}

BOOL PortStateKey(const char* portName, char* key, DWORD size) {
  int n = snprintf(key, size, "%s\\%s", kMorvaneKey, portName ? portName : "");
  // snprintf returns the length it wanted, so a result of size or more means the key was cut short
  // and must not be used.
  return n > 0 && static_cast<DWORD>(n) < size;
}

bool IsWarningLevel(DWORD level) { return level == STATUS_LV_WARNING_LIFE || level == STATUS_LV_WARNING_NEARLIFE; }

bool IsWarningCode(DWORD code) {
  // The code must both belong to the warning group and carry one of the two consumable levels.
  StatusClass found{};
  return FindStatusCode(code, WarningCodeGroup.ranges, WarningCodeGroup.singles, &found) && IsWarningLevel(found.level);
}

// Withdraws a request (the mutex taken here).
void WithdrawRequest(PortContext* port) {
  if (!LockSharedBlock(port)) return;
  *SharedWord(port, SSB_WARNING_SHOWN) = 0;
  *SharedWord(port, SSB_SHOW_WARNING) = 0;
  UnlockSharedBlock(port);
}

bool ProgramEnded(PortContext* port) {
  // A zero timeout only tests the process handle and never blocks; without a handle the program
  // does not count as ended.
  return port->currentStatusMonitor && WaitForSingleObject(port->currentStatusMonitor, 0) == WAIT_OBJECT_0;
}

}  // namespace

DWORD WarningModeOfText(const char* text) {
  if (NoCaseEqual(text, "PerDay")) return WARNING_MODE_PERDAY;
  if (NoCaseEqual(text, "PerDoc")) return WARNING_MODE_PERDOC;
  if (NoCaseEqual(text, "FirstDoc")) return WARNING_MODE_FIRSTDOC;
  return WARNING_MODE_NODISPLAY;
}

// Fills the block's warning list from its code list, or with the reported code alone when the list
// yields none. The caller must hold the block's mutex.
BOOL CollectWarningCodes(PortContext* port, DWORD reportedCode) {
  if (!port->sharedBlock) return FALSE;
  DWORD* count = SharedWord(port, SSB_WARNING_COUNT);
  DWORD* codes = SharedWord(port, SSB_WARNING_CODES);
  const DWORD* list = SharedWord(port, SSB_CODE_LIST);
  *count = 0;
  DWORD n = *SharedWord(port, SSB_CODE_COUNT);
  if (n > SSB_LIST_WORDS || (n >= 1 && n <= 4)) return FALSE;
  if (n >= 5) {
    // Codes start at word 2, or at word 3 when word 1 is set, and the last two words are left out:
    // with n = 7 and start 2, words 2, 3 and 4 are looked at.
    DWORD start = 2;
    if (list[1] != 0) {
      if (list[2] != 0) return FALSE;
      start = 3;
    }
    for (DWORD i = start; i + 2 < n; ++i)
      if (IsWarningCode(list[i])) codes[(*count)++] = list[i];
  }
  if (*count == 0) {
    if (!IsWarningCode(reportedCode)) return FALSE;
    codes[0] = reportedCode;
    *count = 1;
  }
  return TRUE;
}

BOOL ReadWarningModeFromBlock(PortContext* port) {
  if (!port->sharedBlock) return FALSE;
  const char* text = reinterpret_cast<const char*>(port->sharedBlock + SSB_WARNING_MODE);
  size_t length = strnlen(text, 16);
  // An empty text, or one with no terminator within 16 bytes, is refused so that the caller can
  // turn to the registry. An unknown word is still accepted, as no display.
  if (length == 0 || length == 16) return FALSE;
  port->warningMode = WarningModeOfText(text);
  return TRUE;
}

BOOL ReadWarningModeFromRegistry(PortContext* port, const char* printerName) {
  char key[kKeySize];
  int n = snprintf(key, sizeof key, "Software\\Morvane\\zdstm080\\%s\\WarningCheck", printerName ? printerName : "");
  if (n <= 0 || static_cast<DWORD>(n) >= sizeof key) return FALSE;
  LPWSTR wide = QueryMonitorRegText(port, HKEY_LOCAL_MACHINE, key, "Mode", 4096);
  if (!wide) return FALSE;
  char text[64];
  ToCodePageBuffer(CP_OEMCP, wide, text, sizeof text);
  port->warningMode = WarningModeOfText(text);
  // This text is released with LocalFree, unlike the ToWideText buffers below, which go back to
  // the process heap.
  LocalFree(wide);
  return TRUE;
}

DWORD TodayNumber() {
  // Zero-padded month and day: every date gives its own number (the
  // unpadded form makes 2027-1-11 and 2027-11-1 the same).
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return static_cast<DWORD>(now.wYear) * 10000u + now.wMonth * 100u + now.wDay;
}

// Returns 0 for a missing, unreadable or wrongly sized value; no date gives 0, so that reads as
// "not warned today".
DWORD ReadValueDay(PortContext* port, const char* portName) {
  char key[kKeySize];
  if (!PortStateKey(portName, key, sizeof key)) return 0;
  DWORD day = 0, size = sizeof day;
  if (!QueryMonitorRegValue(port, HKEY_CURRENT_USER, key, "ValueDay", reinterpret_cast<BYTE*>(&day), &size) ||
      size != sizeof day)
    return 0;
  return day;
}

BOOL WriteValueDay(PortContext* port, const char* portName, DWORD day) {
  char key[kKeySize];
  HANDLE spooler = nullptr;
  PMONITORREG reg = Reg(port, &spooler);
  if (!reg || !reg->fnCreateKey || !reg->fnSetValue || !reg->fnCloseKey || !PortStateKey(portName, key, sizeof key))
    return FALSE;
  LPWSTR parent = ToWideText(kMorvaneKey);
  LPWSTR wideKey = ToWideText(key);
  BOOL ok = FALSE;
  if (parent && wideKey) {
    HANDLE h = nullptr;
    DWORD disposition = 0;
    // The parent is created first as a lasting key; otherwise creating the volatile key below
    // would make a missing parent volatile too.
    if (reg->fnCreateKey(HKEY_CURRENT_USER, parent, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h,
                         &disposition, spooler) == ERROR_SUCCESS)
      reg->fnCloseKey(h, spooler);
    // Being volatile, a key created here is gone once the user's hive is unloaded, and the day
    // with it.
    if (reg->fnCreateKey(HKEY_CURRENT_USER, wideKey, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &h, &disposition,
                         spooler) == ERROR_SUCCESS) {
      ok = reg->fnSetValue(h, u"ValueDay", REG_DWORD, reinterpret_cast<const BYTE*>(&day), sizeof day, spooler) ==
           ERROR_SUCCESS;
      reg->fnCloseKey(h, spooler);
    }
  }
  if (parent) HeapFree(GetProcessHeap(), 0, parent);
  if (wideKey) HeapFree(GetProcessHeap(), 0, wideKey);
  return ok;
}

void DeleteValueDay(PortContext* port, const char* portName) {
  char key[kKeySize];
  HANDLE spooler = nullptr;
  PMONITORREG reg = Reg(port, &spooler);
  if (!reg || !reg->fnOpenKey || !reg->fnDeleteValue || !reg->fnCloseKey || !PortStateKey(portName, key, sizeof key))
    return;
  LPWSTR wideKey = ToWideText(key);
  if (!wideKey) return;
  HANDLE h = nullptr;
  if (reg->fnOpenKey(HKEY_CURRENT_USER, wideKey, KEY_SET_VALUE, &h, spooler) == ERROR_SUCCESS) {
    reg->fnDeleteValue(h, u"ValueDay", spooler);
    reg->fnCloseKey(h, spooler);
  }
  HeapFree(GetProcessHeap(), 0, wideKey);
}

// Has a side effect: the first call of a day stamps the day at once, before anything is shown. The
// flag lets CheckWarningBeforeJob take the stamp back if the job is deleted while it waits, so
// that a later job can still warn.
BOOL IsFirstWarningToday(PortContext* port, const char* portName) {
  DWORD today = TodayNumber();
  if (ReadValueDay(port, portName) == today) return FALSE;
  WriteValueDay(port, portName, today);
  SetPortFlags(port, PF_VALUEDAY_UPDATED);
  return TRUE;
}

// TRUE means only that the status poll could not be written. FALSE covers both a known status and
// a wait that ran out, so the caller must look at primaryCode afterwards.
BOOL EnsureCurrentStatus(PortContext* port) {
  ReadStatusOnce(port);
  if (port->network || port->primaryCode != 0) return FALSE;
  if (!WriteStatusPoll(port)) return TRUE;
  DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
  // ms.
  while (GetTickCount() - start < kStatusWaitMs) {
    if (ReadStatusOnce(port) && port->primaryCode != 0) break;
    Sleep(10);
  }
  return FALSE;
}

DWORD CancelSpoolerJob(PortContext* port) {
  CRITICAL_SECTION* lock = &port->instance->lock;
  // CheckWarningBeforeJob already holds this lock when it calls; a critical section may be entered
  // again by its owner.
  EnterCriticalSection(lock);
  DWORD error = 0;
  if (!port->spoolerPrinter) OpenSpoolerPrinter(port);
  // A failed cancel gives a non-zero error even if the system reports none.
  if (port->spoolerPrinter && !SetJobW(port->spoolerPrinter, port->jobId, 0, nullptr, JOB_CONTROL_CANCEL))
    error = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
  LeaveCriticalSection(lock);
  return error;
}

BOOL CheckWarningBeforeJob(PortContext* port) {
  // With no block or no monitor program there is nobody to ask, so the job goes on.
  if (!port->sharedBlock || !port->currentStatusMonitor) return TRUE;
  if (port->network && !SnmpLibraryPresent(port)) return TRUE;
  CRITICAL_SECTION* lock = &port->instance->lock;
  EnterCriticalSection(lock);
  if (EnsureCurrentStatus(port)) {
    LeaveCriticalSection(lock);
    return FALSE;
  }
  if (port->primaryCode == 0) {
    LeaveCriticalSection(lock);
    return TRUE;
  }
  LeaveCriticalSection(lock);

  // Decide runs once and either returns or raises the request; AwaitDisplay waits for the program
  // to show it, AwaitAnswer for the user. Each pass takes the instance lock anew and first checks
  // whether the job is being deleted.
  enum { Decide, AwaitDisplay, AwaitAnswer } step = Decide;
  DWORD requestTick = 0, shownTick = 0;
  for (;;) {
    EnterCriticalSection(lock);
    if (IsJobDeleting(port)) {
      if (HasPortFlags(port, PF_VALUEDAY_UPDATED)) DeleteValueDay(port, port->portName);
      WithdrawRequest(port);
      LeaveCriticalSection(lock);
      return FALSE;
    }
    if (step == Decide) {
      DWORD code = SelectReportedCode(port->primaryCode, port->secondaryCode, port->online);
      StatusClass status{};
      ClassifyStatusCode(code, &status, port->online);
      if (status.level == STATUS_LV_ALARM || status.level == STATUS_LV_FATAL_ERROR) {
        LeaveCriticalSection(lock);
        return FALSE;
      }
      // The mutex is tried only for a warning level, and is then held until the request is raised
      // or dropped. If it cannot be had, the job goes on without a warning.
      if (!IsWarningLevel(status.level) || !LockSharedBlock(port)) {
        LeaveCriticalSection(lock);
        return TRUE;
      }
      bool show = false;
      if (CollectWarningCodes(port, code)) {
        port->warningMode = WARNING_MODE_NODISPLAY;
        *SharedWord(port, SSB_SHOW_WARNING) = 0;
        BOOL moded = FALSE;
        // From Windows Vista (6.0) on the block's mode comes first; the registry serves older
        // systems and a block without a usable mode.
        if (IsNtVersionAtLeast(port, 6, 0)) moded = ReadWarningModeFromBlock(port);
        if (!moded) moded = ReadWarningModeFromRegistry(port, port->printerName);
        if (moded) {
          switch (port->warningMode) {
            case WARNING_MODE_FIRSTDOC:
              // Shows only after a pause longer than the interval: with the last job ended at tick
              // 100000 and an interval of 60000, a job at 150000 stays silent and one at 160001
              // warns. Zero means no earlier end is recorded.
              show = port->endOfLastJob == 0 || GetTickCount() - port->endOfLastJob > port->continuousJobInterval;
              break;
            case WARNING_MODE_PERDOC:
              show = true;
              break;
            case WARNING_MODE_PERDAY:
              show = IsFirstWarningToday(port, port->portName);
              break;
            default:
              break;
          }
        }
      }
      if (!show) {
        UnlockSharedBlock(port);
        LeaveCriticalSection(lock);
        return TRUE;
      }
      *SharedWord(port, SSB_ANSWER) = 0;
      *SharedWord(port, SSB_WARNING_SHOWN) = 0;
      *SharedWord(port, SSB_SHOW_WARNING) = 1;
      // The old answer and shown mark were cleared under the same hold of the mutex as the request
      // was raised, so the polling below cannot take them for replies to this one.
      UnlockSharedBlock(port);
      requestTick = GetTickCount();
      step = AwaitDisplay;
      LeaveCriticalSection(lock);
      continue;
    }
    // These defaults stand when the mutex is not had; such a pass concludes nothing from the
    // block, and only the time limit or the program's end can finish the wait.
    DWORD shown = 0, request = 1, answer = 0;
    bool read = false;
    if (LockSharedBlock(port)) {
      shown = *SharedWord(port, SSB_WARNING_SHOWN);
      request = *SharedWord(port, SSB_SHOW_WARNING);
      answer = *SharedWord(port, SSB_ANSWER);
      UnlockSharedBlock(port);
      read = true;
    }
    if (step == AwaitDisplay) {
      // Tested before the time limit, so a display seen in this pass counts even if it came late.
      if (read && shown == 1) {
        step = AwaitAnswer;
        shownTick = GetTickCount();
        LeaveCriticalSection(lock);
        continue;
      }
      if (GetTickCount() - requestTick > port->warningConfirmTime || ProgramEnded(port)) {
        WithdrawRequest(port);
        LeaveCriticalSection(lock);
        return TRUE;
      }
    } else if (read && request == 0) {
      BOOL result = TRUE;
      if (answer == WARNING_ANSWER_CANCEL) {
        // The job stays cancelled whether or not the spooler took the
        // cancel: its writes fail from now on.
        CancelSpoolerJob(port);
        SetPortFlags(port, PF_WARNING_CANCELLED);
        result = FALSE;
      }
      LeaveCriticalSection(lock);
      return result;
    } else if (GetTickCount() - shownTick > WARNING_ANSWER_WAIT_MS || ProgramEnded(port)) {
      // No answer in time, or the program ended without one: the job goes
      // on and the request is withdrawn.
      WithdrawRequest(port);
      LeaveCriticalSection(lock);
      return TRUE;
    }
    LeaveCriticalSection(lock);
    // Sleeps with the lock released, so that other threads can use the instance between looks.
    Sleep(WARNING_POLL_MS);
  }
}
