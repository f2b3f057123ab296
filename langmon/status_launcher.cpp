// The launcher thread and the list of started status monitor programs.
#include "langmon/status_launcher.h"

#include <cstdio>
#include <cstring>

#include "langmon/monitor_config.h"
#include "langmon/monitor_text.h"
#include "langmon/shared_block.h"
#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/module.h"
#include "platform/system/process.h"
#include "platform/system/sync_objects.h"

namespace {

constexpr DWORD kPathSize = 260;
constexpr DWORD kCommandLineSize = 600;

CRITICAL_SECTION* Lock(PortContext* port) { return &port->instance->lock; }

}  // namespace

// Looks the function up at run time, since Windows before XP does not export it; without it the
// session counts as 0.
DWORD GetConsoleSessionId() {
  HMODULE kernel = LoadLibraryA("Kernel32.dll");
  if (!kernel) return 0;
  using Fn = DWORD(WINAPI*)(void);
  auto fn = reinterpret_cast<Fn>(GetProcAddress(kernel, "WTSGetActiveConsoleSessionId"));
  DWORD session = fn ? fn() : 0;
  FreeLibrary(kernel);
  return session;
}

// On TRUE the caller owns the token and must close it. WTSQueryUserToken fails when nobody is
// logged on in the session, and it wants a caller running as local system.
BOOL QueryConsoleUserToken(DWORD sessionId, HANDLE* token) {
  HMODULE wts = LoadLibraryA("wtsapi32.dll");
  if (!wts) return FALSE;
  using Fn = BOOL(WINAPI*)(ULONG, PHANDLE);
  auto fn = reinterpret_cast<Fn>(GetProcAddress(wts, "WTSQueryUserToken"));
  BOOL ok = fn ? fn(sessionId, token) : FALSE;
  FreeLibrary(wts);
  return ok;
}

// Asks the registry only when statusMonitorPath and printerCode are both present and not empty.
// The caller frees the path with LocalFree; null stops the launch in both launch functions.
char* ReadStatusMonitorPath(PortContext* port) {
  if (!port->statusMonitorPath || !port->statusMonitorPath[0] || !port->printerCode || !port->printerCode[0])
    return nullptr;
  LPWSTR wide = QueryMonitorRegText(port, HKEY_LOCAL_MACHINE, port->statusMonitorPath, port->printerCode, 0x10000);
  if (!wide) return nullptr;
  char* path = nullptr;
  char buffer[kPathSize];
  if (ToCodePageBuffer(CP_OEMCP, wide, buffer, sizeof buffer) > 0) path = CopyLocalText(buffer);
  LocalFree(wide);
  return path;
}

BOOL ComposeLaunchCommandLine(const char* path, const char* printerName, char* buffer, DWORD size) {
  // A quote inside either text would end the quoted word early and let the
  // rest of it become further arguments.
  if (!path || !printerName || strchr(path, '"') || strchr(printerName, '"')) return FALSE;
  int n = snprintf(buffer, size, "\"%s\" EXEC2LM \"%s\"", path, printerName);
  // A command line cut short would lose its closing quote, so a needed length of size or more is
  // refused: with 600 bytes, 599 characters is the longest accepted.
  return n > 0 && static_cast<DWORD>(n) < size;
}

namespace {

// Working folder: the path up to its last backslash.
void WorkingFolder(const char* path, char* folder, DWORD size) {
  folder[0] = 0;
  const char* slash = strrchr(path, '\\');
  if (!slash) return;
  // For C:\Mon\a.exe the last backslash is at index 6, so the folder is the six characters C:\Mon.
  size_t n = static_cast<size_t>(slash - path);
  if (n >= size) return;
  memcpy(folder, path, n);
  folder[n] = 0;
}

}  // namespace

// Starts the program with the console user's token, so it runs in that user's session and not in
// the spooler's. On success the process handle is left in the port, and FindOrLaunchStatusMonitor
// moves it into its list.
BOOL LaunchStatusMonitorAsUser(PortContext* port) {
  char* path = ReadStatusMonitorPath(port);
  if (!path) return FALSE;
  char folder[kPathSize], commandLine[kCommandLineSize];
  WorkingFolder(path, folder, sizeof folder);
  BOOL ok = FALSE;
  if (ComposeLaunchCommandLine(path, port->printerName, commandLine, sizeof commandLine)) {
    DWORD session = GetConsoleSessionId();
    HANDLE sessionToken = nullptr, token = nullptr;
    if (QueryConsoleUserToken(session, &sessionToken)) {
      BOOL duplicated = DuplicateTokenEx(sessionToken, TOKEN_READ | TOKEN_IMPERSONATE | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY,
                                         nullptr, SecurityImpersonation, TokenPrimary, &token);
      CloseHandle(sessionToken);
      if (duplicated) {
        // The console session's own desktop: the user already has access to
        // it, so the window station and desktop keep their rights.
        char desktop[] = LAUNCH_DESKTOP;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.lpDesktop = desktop;
        startup.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION info{};
        ok = CreateProcessAsUserA(token, path, commandLine, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                                  folder[0] ? folder : nullptr, &startup, &info);
        if (ok) {
          CloseHandle(info.hThread);
          port->launchedProcess = info.hProcess;
          port->launchedProcessId = info.dwProcessId;
        }
        CloseHandle(token);
      }
    }
  }
  LocalFree(path);
  return ok;
}

// Differs from LaunchStatusMonitorAsUser in that the program gets the account and session of the
// calling process. The launcher thread uses it on Windows versions below 5.1.
BOOL LaunchStatusMonitor(PortContext* port) {
  char* path = ReadStatusMonitorPath(port);
  if (!path) return FALSE;
  char folder[kPathSize], commandLine[kCommandLineSize];
  WorkingFolder(path, folder, sizeof folder);
  BOOL ok = FALSE;
  if (ComposeLaunchCommandLine(path, port->printerName, commandLine, sizeof commandLine)) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ok = CreateProcessA(path, commandLine, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        folder[0] ? folder : nullptr, &startup, &info);
    if (ok) {
      CloseHandle(info.hThread);
      port->launchedProcess = info.hProcess;
      port->launchedProcessId = info.dwProcessId;
    }
  }
  LocalFree(path);
  return ok;
}

// Serves launch requests one at a time. PF_LAUNCHER_ENABLED keeps the loop going,
// PF_LAUNCHER_RUNNING tells the other threads that it is alive, and PF_LAUNCH_REQUEST is set by
// the requester and cleared here when launchResult is ready. The launch itself runs with the
// monitor lock held.
DWORD WINAPI LauncherThreadProc(LPVOID parameter) {
  auto* port = static_cast<PortContext*>(parameter);
  CRITICAL_SECTION* lock = Lock(port);
  EnterCriticalSection(lock);
  SetPortFlags(port, PF_LAUNCHER_RUNNING);
  for (;;) {
    if (!HasPortFlags(port, PF_LAUNCHER_ENABLED)) break;
    LeaveCriticalSection(lock);
    SetPortFlags(port, PF_LAUNCHER_WAITING);
    // The event resets itself and keeps a signal set before the wait began, so such a request is
    // not lost. The flags, not the event, tell a request from a stop.
    WaitForSingleObject(port->launcherEvent, INFINITE);
    ClearPortFlags(port, PF_LAUNCHER_WAITING);
    EnterCriticalSection(lock);
    if (!HasPortFlags(port, PF_LAUNCHER_ENABLED)) break;
    if (port->sharedBlock && HasPortFlags(port, PF_LAUNCH_REQUEST)) {
      port->launchResult = FALSE;
      port->launchedProcess = nullptr;
      if (IsNtVersionAtLeast(port, 5, 1))
        port->launchResult = LaunchStatusMonitorAsUser(port);
      else
        port->launchResult = LaunchStatusMonitor(port);
      // Cleared only after launchResult is stored, since the requester takes the cleared flag as
      // its sign to read the result.
      ClearPortFlags(port, PF_LAUNCH_REQUEST);
    }
  }
  // A request that comes after the stop gets no launch.
  port->launchResult = FALSE;
  ClearPortFlags(port, PF_LAUNCH_REQUEST);
  LeaveCriticalSection(lock);
  ClearPortFlags(port, PF_LAUNCHER_RUNNING);
  return 0;
}

// Call it without the monitor lock: the new thread needs that lock before it can set
// PF_LAUNCHER_RUNNING, which this function waits for.
BOOL StartLauncherThread(PortContext* port) {
  if (HasPortFlags(port, PF_LAUNCHER_ENABLED)) return TRUE;
  // Set before the thread exists, because a thread that found it missing would end at its first
  // test.
  SetPortFlags(port, PF_LAUNCHER_ENABLED);
  port->launcherEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (port->launcherEvent)
    port->launcherThread = CreateThread(nullptr, LAUNCHER_THREAD_STACK, LauncherThreadProc, port, 0, nullptr);
  if (!port->launcherThread) {
    if (port->launcherEvent) CloseHandle(port->launcherEvent);
    port->launcherEvent = nullptr;
    ClearPortFlags(port, PF_LAUNCHER_ENABLED);
    return FALSE;
  }
  while (!HasPortFlags(port, PF_LAUNCHER_RUNNING)) Sleep(1);
  return TRUE;
}

// Call it without the monitor lock, which the thread needs to leave its loop. The flag is cleared
// before the event is set, so the woken thread finds the stop and does not go back to waiting.
void StopLauncherThread(PortContext* port) {
  if (!port->launcherThread) return;
  ClearPortFlags(port, PF_LAUNCHER_ENABLED);
  SetEvent(port->launcherEvent);
  while (HasPortFlags(port, PF_LAUNCHER_RUNNING)) Sleep(1);
  WaitForSingleObject(port->launcherThread, INFINITE);
  CloseHandle(port->launcherThread);
  CloseHandle(port->launcherEvent);
  port->launcherThread = port->launcherEvent = nullptr;
}

// Posts one request and polls until the launcher clears it. The caller must not hold the monitor
// lock: leaving it here would drop only one level, and the launcher could never enter. TRUE means
// that launchedProcess holds a new process handle.
BOOL RequestStatusMonitorLaunch(PortContext* port) {
  CRITICAL_SECTION* lock = Lock(port);
  EnterCriticalSection(lock);
  if (!HasPortFlags(port, PF_LAUNCHER_RUNNING) || !HasPortFlags(port, PF_LAUNCHER_ENABLED)) {
    LeaveCriticalSection(lock);
    return FALSE;
  }
  port->launchResult = FALSE;
  SetPortFlags(port, PF_LAUNCH_REQUEST);
  SetEvent(port->launcherEvent);
  DWORD start = GetTickCount();
  while (HasPortFlags(port, PF_LAUNCH_REQUEST)) {
    LeaveCriticalSection(lock);
    Sleep(1);
    EnterCriticalSection(lock);
    if (GetTickCount() - start > LAUNCH_REQUEST_WAIT_MS) {
      // The launcher is stuck: this write goes on without the program.
      ClearPortFlags(port, PF_LAUNCH_REQUEST);
      LeaveCriticalSection(lock);
      return FALSE;
    }
  }
  BOOL result = port->launchResult;
  LeaveCriticalSection(lock);
  return result;
}

// First drops the entries of programs that have ended, then looks for one in the current console
// session, and launches a program only when there is none. currentStatusMonitor stays null when no
// program is found or started.
void FindOrLaunchStatusMonitor(PortContext* port) {
  CRITICAL_SECTION* lock = Lock(port);
  EnterCriticalSection(lock);
  port->currentStatusMonitor = nullptr;
  DWORD kind = port->portKind;
  if (!port->statusMonitorSupport ||
      (kind != PORT_KIND_LPT && kind != PORT_KIND_USB && kind != PORT_KIND_NETWORK)) {
    LeaveCriticalSection(lock);
    return;
  }
  // Points at the pointer that leads to the entry, so removing the first entry works like removing
  // a later one. It moves on only past an entry that is kept.
  auto** link = reinterpret_cast<StatusMonitorEntry**>(&port->statusMonitorProcesses);
  while (*link) {
    StatusMonitorEntry* entry = *link;
    if (WaitForSingleObject(entry->process, 0) == WAIT_OBJECT_0) {
      *link = entry->next;
      CloseHandle(entry->process);
      LocalFree(entry);
    } else {
      link = &entry->next;
    }
  }
  DWORD session = GetConsoleSessionId();
  for (auto* entry = static_cast<StatusMonitorEntry*>(port->statusMonitorProcesses); entry; entry = entry->next) {
    if (entry->sessionId == session) {
      port->currentStatusMonitor = entry->process;
      LeaveCriticalSection(lock);
      return;
    }
  }
  // The launcher thread takes this lock to serve the request, so it has to be free before asking.
  LeaveCriticalSection(lock);
  if (!RequestStatusMonitorLaunch(port)) return;
  HANDLE process = port->launchedProcess;
  // From Windows Vista on, gives the new program up to LAUNCH_MODE_WAIT_MS to write its warning
  // mode; a nonzero first character counts as written. When the time runs out, the program is
  // still entered in the list.
  if (IsNtVersionAtLeast(port, 6, 0) && port->sharedBlock) {
    DWORD start = GetTickCount();
    for (;;) {
      bool moded = false;
      if (LockSharedBlock(port)) {
        moded = SharedWord(port, SSB_WARNING_MODE) && port->sharedBlock[SSB_WARNING_MODE] != 0;
        UnlockSharedBlock(port);
      }
      if (moded || GetTickCount() - start >= LAUNCH_MODE_WAIT_MS) break;
      // A program that ended gives no mode.
      if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) break;
      Sleep(1);
    }
  }
  EnterCriticalSection(lock);
  auto* entry = static_cast<StatusMonitorEntry*>(LocalAlloc(LPTR, sizeof(StatusMonitorEntry)));
  if (entry) {
    entry->sessionId = session;
    entry->process = process;
    entry->next = static_cast<StatusMonitorEntry*>(port->statusMonitorProcesses);
    port->statusMonitorProcesses = entry;
    port->currentStatusMonitor = process;
  } else {
    CloseHandle(process);
  }
  port->launchedProcess = nullptr;
  LeaveCriticalSection(lock);
}

// Closes the handles only; the programs themselves run on. currentStatusMonitor is a copy of a
// handle owned by an entry, so it is cleared and not closed a second time.
void FreeStatusMonitorList(PortContext* port) {
  auto* entry = static_cast<StatusMonitorEntry*>(port->statusMonitorProcesses);
  while (entry) {
    StatusMonitorEntry* next = entry->next;
    if (entry->process) CloseHandle(entry->process);
    LocalFree(entry);
    entry = next;
  }
  port->statusMonitorProcesses = nullptr;
  port->currentStatusMonitor = nullptr;
}
