// The launcher thread of a port: starts the outside status monitor program
// in the console user's session when the first write of a job asks for it,
// and the list of started programs (one per console session).
#pragma once

#include "langmon/monitor_records.h"

// Stack size of the launcher thread.
#define LAUNCHER_THREAD_STACK 16384
// The longest wait of a first write for the program's warning mode text.
#define LAUNCH_MODE_WAIT_MS 5000u
// The longest wait of a first write for the launcher's answer.
#define LAUNCH_REQUEST_WAIT_MS 30000u
// The desktop the program is started on: the console session's default one.
#define LAUNCH_DESKTOP "winsta0\\default"

// One started program: its console session and process handle.
struct StatusMonitorEntry {
  StatusMonitorEntry* next;
  DWORD sessionId;
  HANDLE process;
};

BOOL StartLauncherThread(PortContext* port);
void StopLauncherThread(PortContext* port);
DWORD WINAPI LauncherThreadProc(LPVOID parameter);
// Without the monitor lock; TRUE when the program was started (its process
// handle is then port->launchedProcess).
BOOL RequestStatusMonitorLaunch(PortContext* port);

DWORD GetConsoleSessionId();
BOOL QueryConsoleUserToken(DWORD sessionId, HANDLE* token);
// The program path of the capability texts StatusMonitorPath (a key under
// HKEY_LOCAL_MACHINE) and PrinterCode (its value); LocalFree. NULL when a
// text is missing, a read fails or the path is empty.
char* ReadStatusMonitorPath(PortContext* port);
// The command line: the quoted program path, EXEC2LM and the quoted printer
// name as one argument. FALSE when it does not fit or a text holds a quote.
BOOL ComposeLaunchCommandLine(const char* path, const char* printerName, char* buffer, DWORD size);
BOOL LaunchStatusMonitorAsUser(PortContext* port);
BOOL LaunchStatusMonitor(PortContext* port);

// The first-write steps of the status-monitor list (monitor lock not held):
// drops ended programs, takes the console session's entry as the current
// program or asks the launcher for one and lists it.
void FindOrLaunchStatusMonitor(PortContext* port);
// Closes every listed process handle and frees the list (ClosePort).
void FreeStatusMonitorList(PortContext* port);
