// The status thread, its polls of the printer, the status it reports to the
// spooler, and the write-failure handshake with WritePort.
#include "langmon/status_thread.h"

#include "langmon/monitor_entry.h"
#include "langmon/pjl_answers.h"
#include "langmon/port_io.h"
#include "langmon/shared_block.h"
#include "langmon/status_codes.h"
#include "platform/system/sync.h"
#include "platform/system/sync_objects.h"

namespace {

// Polls the printer during a job and passes changes of its status to the spooler. StatusThreadProc
// sleeps until the first write is done, then at each interval runs PollPrinterStatus, which reads
// by the network or the local road and retries a silent printer, and ReportPolledStatus, which
// compares the result with the codes kept in the port. Port state and the shared answer buffer are
// guarded by the monitor lock, which is left for the thread's loop pauses and for network reads. A
// failed write sets a request flag that the thread clears after its next report.
constexpr DWORD kCodeReady = 10001;
constexpr DWORD kRetryCycleMs = 3000;
constexpr DWORD kRetryPauseMs = 100;
constexpr DWORD kFastLoopMs = 10;
constexpr DWORD kLoopMs = 300;
constexpr DWORD kWriteCheckMs = 5000;
constexpr DWORD kEcpSettleMs = 100;

bool AlarmLevel(DWORD level) { return level == STATUS_LV_ALARM || level == STATUS_LV_FATAL_ERROR; }

// TRUE sends the poll over SNMP, FALSE reads the answer from the local port.
bool PollBy(const PortContext* port) { return port->network != 0; }

void PollOnce(PollState* state) {
  if (PollBy(state->port))
    PollNetworkOnce(state);
  else
    PollLocalOnce(state);
}

// Entered and left with the monitor lock held on both roads. The network road gives it up
// meanwhile, so port state read before the call may have changed after it.
BOOL RedetectLanguages(PortContext* port) {
  if (!port->network) return RedetectLocalLanguages(port);
  CRITICAL_SECTION* lock = &port->instance->lock;
  LeaveCriticalSection(lock);
  BOOL pjl = DetectNetworkLanguages(port);
  EnterCriticalSection(lock);
  return pjl;
}

// ReadLocalStatus: the printer's answer into the AnswerBuffer and, when one
// came and parsed, its codes into the poll state. The read's error code.
DWORD ReadLocalStatus(PollState* state) {
  PortContext* port = state->port;
  BYTE* buffer = port->instance->answerBuffer;
  DWORD total = 0;
  DWORD error = ReadPrinterAnswer(port, buffer, LM_ANSWER_BUFFER_SIZE, &total);
  // A read that succeeds without bytes returns ERROR_SUCCESS and leaves the poll state as it was,
  // so silence alone is not taken for a lost printer.
  if (error != ERROR_SUCCESS || total == 0) return error;
  const char* text = reinterpret_cast<const char*>(buffer);
  if (port->portKind == PORT_KIND_USB && port->adjustDcs != 0)
    ParseDinquireAnswer(port, text, total, nullptr, 0, nullptr);
  DWORD primary = 0, secondary = 0, online = state->online, length = total;
  if (ApplyStatusReports(port, text, &length, &primary, &secondary, &online)) {
    state->primary = primary;
    state->secondary = secondary;
    state->online = online;
  }
  // Also returned when the answer held no usable status: the printer did answer, and PollLocalOnce
  // must not report it as gone.
  return ERROR_SUCCESS;
}

}  // namespace

BOOL StartStatusThread(PortContext* port) {
  // Set before the thread exists, because its loop runs only while the flag is set and would
  // otherwise end at once.
  SetPortFlags(port, PF_STATUS_THREAD_ENABLED);
  // An auto-reset event: a signal given just before the thread starts to wait is kept, and one
  // wait uses it up.
  port->statusWakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE thread = port->statusWakeEvent ? CreateThread(nullptr, STATUS_THREAD_STACK, StatusThreadProc, port,
                                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                                        : nullptr;
  if (!thread) {
    ClearPortFlags(port, PF_STATUS_THREAD_ENABLED);
    if (port->statusWakeEvent) CloseHandle(port->statusWakeEvent);
    port->statusWakeEvent = nullptr;
    return FALSE;
  }
  // Nothing waits on the thread handle; the end of the thread is seen by PF_STATUS_THREAD_RUNNING.
  CloseHandle(thread);
  return TRUE;
}

// The caller must not hold the monitor lock: the thread needs it to see the cleared flag, and the
// wait below would never end.
void StopStatusThread(PortContext* port, DWORD pauseMs) {
  if (!HasPortFlags(port, PF_STATUS_THREAD_ENABLED | PF_STATUS_THREAD_RUNNING)) return;
  ClearPortFlags(port, PF_STATUS_THREAD_ENABLED);
  // A thread in its infinite wait would not look at the flag without this signal.
  if (port->statusWakeEvent) SetEvent(port->statusWakeEvent);
  while (HasPortFlags(port, PF_STATUS_THREAD_RUNNING)) Sleep(pauseMs);
  // The thread has ended: nothing waits on its event any more, and no
  // other thread signals it once the job's threads see the flag clear.
  if (port->statusWakeEvent) CloseHandle(port->statusWakeEvent);
  port->statusWakeEvent = nullptr;
}

DWORD WINAPI StatusThreadProc(LPVOID parameter) {
  PortContext* port = static_cast<PortContext*>(parameter);
  CRITICAL_SECTION* lock = &port->instance->lock;
  PollState state{};
  state.port = port;
  EnterCriticalSection(lock);
  SetPortFlags(port, PF_STATUS_THREAD_RUNNING);
  // A network port and a local port each have a poll interval of their own.
  state.interval = port->network ? port->networkStatusInterval : port->localStatusInterval;
  state.primary = NO_CODE;
  state.online = port->online;
  HANDLE wake = port->statusWakeEvent;
  LeaveCriticalSection(lock);
  // With an interval of 5000 the difference tested below is at least 5001, so it exceeds the
  // interval. Unsigned arithmetic keeps this right when the tick count wraps.
  state.lastPollTick = GetTickCount() - state.interval - 1;  // the first poll is due at once

  EnterCriticalSection(lock);
  while (HasPortFlags(port, PF_STATUS_THREAD_ENABLED)) {
    if (!HasPortFlags(port, PF_PORT_OPEN) || HasPortFlags(port, PF_FIRST_WRITE_PENDING)) {
      LeaveCriticalSection(lock);
      // Tells AwaitStatusAfterWriteFailure that the thread sleeps on its event and needs a signal.
      SetPortFlags(port, PF_STATUS_THREAD_WAITING);
      WaitForSingleObject(wake, INFINITE);
      ClearPortFlags(port, PF_STATUS_THREAD_WAITING);
      EnterCriticalSection(lock);
      state.lastPollTick = GetTickCount() - state.interval - 1;
      state.flags = 0;
      state.fastLoop = false;
      // The wake may come from StopStatusThread or before the port is ready, so every condition is
      // tested again.
      continue;
    }
    // A write waiting for the thread's word is answered at once rather than
    // at the next interval (on a network port that would come after the
    // write's own limit).
    bool due = GetTickCount() - state.lastPollTick > state.interval || HasPortFlags(port, PF_WRITE_CHECK_REQUEST);
    if (due) {
      state.flags |= POLL_DUE;
      bool hadPjl = HasPortFlags(port, PF_PJL_READY);
      state.flags |= hadPjl ? POLL_READ_NOW : (POLL_READ_NOW | POLL_PJL_UNCONFIRMED);
      PollPrinterStatus(&state);
      // PJL became ready during this poll but the code is still unknown: the printer is shown as
      // ready.
      if (!hadPjl && HasPortFlags(port, PF_PJL_READY) && state.primary == CODE_STATUS_UNKNOWN) {
        state.flags &= ~POLL_PJL_UNCONFIRMED;
        state.primary = kCodeReady;
        state.secondary = 0;
        WriteSharedCurrentCodes(port, kCodeReady, 0, 1);
      }
      ReportPolledStatus(&state);
      // Taken after the poll, so a long retry does not make the next poll due at once.
      state.lastPollTick = GetTickCount();
      // Cleared only after the report, so that a waiting write finds the spooler's status already
      // up to date.
      ClearPortFlags(port, PF_WRITE_CHECK_REQUEST);
    } else {
      state.flags &= ~POLL_DUE;
    }
    LeaveCriticalSection(lock);
    // This pause does not watch the wake event; a stop or a write check is noticed when it ends,
    // after about 300 ms or, in an alarm, 10 ms.
    Sleep(state.fastLoop ? kFastLoopMs : kLoopMs);
    EnterCriticalSection(lock);
  }
  LeaveCriticalSection(lock);
  // The last use of the port: once this flag is clear, StopStatusThread closes the event and goes
  // on.
  ClearPortFlags(port, PF_STATUS_THREAD_RUNNING);
  return 0;
}

void PollPrinterStatus(PollState* state) {
  PortContext* port = state->port;
  const DWORD readFlags = POLL_READ_NOW | POLL_PJL_UNCONFIRMED;
  // Without PJL there is one poll and no retry cycle. PollOnce tries to detect the languages
  // itself and may set PF_PJL_READY.
  if (!HasPortFlags(port, PF_PJL_READY)) {
    if (state->flags & readFlags) PollOnce(state);
    state->flags &= ~readFlags;
    if (state->primary == NO_CODE)
      state->primary = HasPortFlags(port, PF_PJL_READY) ? port->primaryCode : CODE_STATUS_UNKNOWN;
    return;
  }
  if (state->flags & readFlags) {
    PollOnce(state);
    state->flags &= ~POLL_READ_NOW;
    if (state->primary != NO_CODE) state->flags &= ~POLL_PJL_UNCONFIRMED;
  }
  // Retry cycles while the printer does not answer. The spooler hears of
  // it before each cycle (a printer that keeps failing its status query but
  // still gives its device ID would otherwise keep the thread cycling without
  // a word), and the cycle's pauses leave the monitor lock, so the job's
  // writes and queries go on meanwhile. A printer that answers again
  // without a code gets back the codes it had before.
  const DWORD lastPrimary = port->primaryCode, lastSecondary = port->secondaryCode;
  CRITICAL_SECTION* lock = &port->instance->lock;
  bool cycle = (state->flags & POLL_PJL_UNCONFIRMED) || state->primary == CODE_NO_ANSWER;
  while (cycle && HasPortFlags(port, PF_STATUS_THREAD_ENABLED)) {
    if (state->primary == CODE_NO_ANSWER) ReportPolledStatus(state);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kRetryCycleMs && HasPortFlags(port, PF_STATUS_THREAD_ENABLED)) {
      PollOnce(state);
      // NO_CODE ends the cycle too: the poll no longer says that the printer is silent.
      if (state->primary != CODE_NO_ANSWER) break;
      LeaveCriticalSection(lock);
      Sleep(kRetryPauseMs);
      EnterCriticalSection(lock);
    }
    if (state->flags & POLL_PJL_UNCONFIRMED) {
      state->flags &= ~POLL_PJL_UNCONFIRMED;
      state->primary = CODE_NO_ANSWER;
      WriteSharedCurrentCodes(port, CODE_NO_ANSWER, state->secondary, 0);
    }
    if (state->primary != CODE_NO_ANSWER || !HasPortFlags(port, PF_STATUS_THREAD_ENABLED)) break;
    if (!RedetectLanguages(port)) {
      // Later polls then take the branch without PJL above, which detects the languages anew each
      // time.
      ClearPortFlags(port, PF_PJL_READY);
      break;
    }
    // The printer still names PJL, so another cycle starts, without reporting the silence a second
    // time beforehand.
    state->primary = NO_CODE;
  }
  if (state->primary == NO_CODE) {
    state->primary = lastPrimary;
    state->secondary = lastSecondary;
  }
}

// An LPT port is taken out of ECP mode and back into it before the device ID is read. The 100 ms
// pause between keeps the monitor lock.
BOOL RedetectLocalLanguages(PortContext* port) {
  if (port->portKind == PORT_KIND_LPT) {
    LeaveEcpMode(port);
    Sleep(kEcpSettleMs);
    EnterEcpMode(port);
  }
  return ReadDeviceId(port);
}

void PollLocalOnce(PollState* state) {
  PortContext* port = state->port;
  state->primary = NO_CODE;
  state->secondary = 0;
  if (!HasPortFlags(port, PF_PJL_READY) && RedetectLocalLanguages(port)) {
    SetPortFlags(port, PF_PJL_READY);
    // Stands as the result unless the status read below brings codes of its own.
    state->primary = kCodeReady;
    state->secondary = 0;
    state->online = 1;
  }
  if (port->languages & LANG_PJL) {
    // Only ERROR_DEVICE_NOT_CONNECTED counts as no answer; after any other result the state keeps
    // the codes read, the ready code or NO_CODE.
    if (ReadLocalStatus(state) != ERROR_DEVICE_NOT_CONNECTED) return;
  }
  state->primary = CODE_NO_ANSWER;
  state->secondary = 0;
  WriteSharedCurrentCodes(port, CODE_NO_ANSWER, 0, 0);
}

void PollNetworkOnce(PollState* state) {
  PortContext* port = state->port;
  CRITICAL_SECTION* lock = &port->instance->lock;
  state->primary = NO_CODE;
  state->secondary = 0;
  if (!HasPortFlags(port, PF_PJL_READY) && RedetectLanguages(port)) {
    SetPortFlags(port, PF_PJL_READY);
    state->primary = kCodeReady;
    state->secondary = 0;
    state->online = 1;
  }
  if (port->languages & LANG_PJL) {
    // Locals take the answer while the lock is left; the poll state changes only after a complete
    // read.
    DWORD primary = 0, secondary = 0, online = state->online;
    LeaveCriticalSection(lock);
    BOOL answered = ReadNetworkPrinterStatus(port, &primary, &secondary, &online);
    EnterCriticalSection(lock);
    if (answered) {
      state->primary = primary;
      state->secondary = secondary;
      state->online = online;
    }
    // A failed read also ends here, and PollPrinterStatus then puts the port's last codes in place
    // of NO_CODE.
    return;
  }
  state->primary = CODE_NO_ANSWER;
  state->secondary = 0;
  WriteSharedCurrentCodes(port, CODE_NO_ANSWER, 0, 0);
}

void ReportPolledStatus(PollState* state) {
  PortContext* port = state->port;
  DWORD reported = SelectReportedCode(state->primary, state->secondary, state->online);
  StatusClass found{};
  ClassifyStatusCode(reported, &found, state->online);
  bool alarm = AlarmLevel(found.level);
  // Unchanged codes are reported again only for an alarm whose spooler status is no longer marked
  // as set.
  if (state->primary == port->primaryCode && state->secondary == port->secondaryCode) {
    if (!alarm) return;
    state->fastLoop = true;
    SetPortFlags(port, PF_PRINTER_ERROR);
    if (!HasPortFlags(port, PF_SPOOLER_STATUS_SET)) SetSpoolerPrinterStatus(port, reported, state->online);
    return;
  }
  SetSpoolerPrinterStatus(port, reported, state->online);
  state->fastLoop = alarm;
  if (alarm)
    SetPortFlags(port, PF_PRINTER_ERROR);
  else
    ClearPortFlags(port, PF_PRINTER_ERROR);
  // Kept as polled, not as the one code reported, because the next poll is compared with this
  // pair.
  port->primaryCode = state->primary;
  port->secondaryCode = state->secondary;
}

// The caller must not hold the monitor lock, or the thread could not get it to poll. When the 5
// seconds run out the request stays set, and the thread still answers it on a later pass.
void AwaitStatusAfterWriteFailure(PortContext* port) {
  // The thread polls only once the job's first write is done.
  if (!HasPortFlags(port, PF_STATUS_THREAD_RUNNING) || HasPortFlags(port, PF_FIRST_WRITE_PENDING)) return;
  CRITICAL_SECTION* lock = &port->instance->lock;
  EnterCriticalSection(lock);
  SetPortFlags(port, PF_WRITE_CHECK_REQUEST);
  DWORD start = GetTickCount();
  while (HasPortFlags(port, PF_WRITE_CHECK_REQUEST) && GetTickCount() - start < kWriteCheckMs) {
    LeaveCriticalSection(lock);
    if (HasPortFlags(port, PF_STATUS_THREAD_WAITING) && port->statusWakeEvent) SetEvent(port->statusWakeEvent);
    Sleep(0);
    EnterCriticalSection(lock);
  }
  LeaveCriticalSection(lock);
}

// On a network port TRUE means that the printer answered, even if nothing changed; without an
// answer the port's codes stay as they were. The spooler is told of a change only in document mode
// 2.
BOOL ReadStatusOnce(PortContext* port) {
  CRITICAL_SECTION* lock = &port->instance->lock;
  if (port->network) {
    DWORD primary = 0, secondary = 0, online = port->online;
    LeaveCriticalSection(lock);
    BOOL answered = ReadNetworkPrinterStatus(port, &primary, &secondary, &online);
    EnterCriticalSection(lock);
    if (!answered) return FALSE;
    if (primary != port->primaryCode || secondary != port->secondaryCode || online != port->online) {
      port->primaryCode = primary;
      port->secondaryCode = secondary;
      port->online = online;
      if (port->documentMode == 2)
        SetSpoolerPrinterStatus(port, SelectReportedCode(primary, secondary, online), online);
    }
    return TRUE;
  }
  // The buffer belongs to the instance and ReadLocalStatus uses it too, so the lock has to be held
  // until the answer is parsed.
  BYTE* buffer = port->instance->answerBuffer;
  DWORD total = 0;
  if (ReadPrinterAnswer(port, buffer, LM_ANSWER_BUFFER_SIZE, &total) != ERROR_SUCCESS || total == 0) return FALSE;
  const char* text = reinterpret_cast<const char*>(buffer);
  if (port->portKind == PORT_KIND_USB && port->adjustDcs != 0)
    ParseDinquireAnswer(port, text, total, nullptr, 0, nullptr);
  return ApplyPrinterAnswer(port, text, total);
}
