// The service's life: the program entry, the service main and control
// handler, the printer watch and the self-stop and self-removal.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "dcsloader/dcsloader.h"
#include "platform/base/sysinfo.h"
#include "platform/spooler/notify.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/sync.h"
#include "platform/system/sync_objects.h"

namespace dcs {

SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
// The state the control handler reports for controls other than stop and shutdown.
DWORD g_currentState = 0;
// Manual-reset; StopService sets it to let SensorServiceMain return.
HANDLE g_stopEvent = nullptr;
// StopService clears it, and PrinterWatchThread tests it before and after each wait.
volatile bool g_watchRunning = false;
// Read and changed under g_rpcMutex; whoever takes it out must close it.
HANDLE g_rpcThread = nullptr;
HANDLE g_watchThread = nullptr;

namespace {

HINSTANCE g_instance = nullptr;
// WinMain fills both names before the dispatcher starts, as the service functions use them without
// loading them again.
char g_serviceName[64] = {};
char g_displayName[64] = {};
bool g_stopping = false;  // StopService runs once after a failed report

constexpr DWORD kRoundsBeforeAction = 5;

}  // namespace

// The watchers' waits. The environment variable ZD_DCS_TIME_DIVISOR (2 to
// 100) shortens them for tests, so that six rounds pass in well under a
// second; the program never sets it.
DWORD Scaled(DWORD ms) {
  // Worked out once, at the first call; later changes to the environment have no effect.
  static const DWORD divisor = [] {
    char text[8] = {};
    DWORD n = GetEnvironmentVariableA("ZD_DCS_TIME_DIVISOR", text, sizeof text);
    // A value that does not fit returns the size it needs, which is at least sizeof text, and
    // counts as unset. "10" turns 4000 ms into 400; "abc" or "500" leaves the waits unchanged.
    DWORD v = n > 0 && n < sizeof text ? static_cast<DWORD>(atoi(text)) : 1;
    return v >= 2 && v <= 100 ? v : 1;
  }();
  return ms / divisor;
}



namespace {

// The RPC listener thread's handle and whether the server has ended for
// good: the watcher starts the thread, the control handler and the watcher
// stop it.
std::mutex g_rpcMutex;
// Never goes back to false, so a late StartRpcThreadIfNone cannot bring the server back during a
// stop.
bool g_rpcEnded = false;

}  // namespace

void StartRpcThreadIfNone() {
  std::lock_guard<std::mutex> lock(g_rpcMutex);
  // Test and creation share one lock, so two callers cannot start two listeners. If CreateThread
  // fails the handle stays null and the next call tries again.
  if (!g_rpcThread && !g_rpcEnded) g_rpcThread = CreateThread(nullptr, 0, RpcListenThread, nullptr, 0, nullptr);
}

// The caller owns the returned handle and closes it. A second call gets NULL, so StopRpcServer may
// run twice.
HANDLE TakeRpcThreadForGood() {
  std::lock_guard<std::mutex> lock(g_rpcMutex);
  g_rpcEnded = true;
  HANDLE thread = g_rpcThread;
  g_rpcThread = nullptr;
  return thread;
}

bool RpcServerEnded() {
  std::lock_guard<std::mutex> lock(g_rpcMutex);
  return g_rpcEnded;
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  g_instance = instance;
  LoadText(kTextServiceName, g_serviceName, sizeof g_serviceName);
  LoadText(kTextDisplayName, g_displayName, sizeof g_displayName);
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return RunWin9x(instance, commandLine);
  SERVICE_TABLE_ENTRYA table[] = {{g_serviceName, SensorServiceMain}, {nullptr, nullptr}};
  // Returns only when the service has stopped or the dispatcher could not connect to the service
  // manager.
  return StartServiceCtrlDispatcherA(table);
}

void WINAPI SensorServiceMain(DWORD, LPSTR*) {
  // Comes first because SetServiceStatus needs this handle.
  g_statusHandle = RegisterServiceCtrlHandlerA(g_serviceName, SensorServiceCtrlHandler);
  if (!g_statusHandle) return;
  if (!ReportServiceStatus(SERVICE_START_PENDING, NO_ERROR, 0, 1, 3000)) return;
  // Has to exist before the watcher starts, since a stop is signalled through it.
  g_stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!g_stopEvent) return;
  if (!ReportServiceStatus(SERVICE_START_PENDING, NO_ERROR, 0, 2, 1000)) return;
  if (!StartServiceThreads()) return;
  // Set before the report, so that a control arriving right after it is answered with the running
  // state.
  g_currentState = SERVICE_RUNNING;
  if (!ReportServiceStatus(SERVICE_RUNNING, NO_ERROR, 0, 0, 0)) return;
  WaitForSingleObject(g_stopEvent, INFINITE);
  CloseHandle(g_stopEvent);
}

BOOL ReportServiceStatus(DWORD state, DWORD exitCode, DWORD serviceSpecificCode, DWORD checkPoint,
                         DWORD waitHint) {
  SERVICE_STATUS status = {};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  // No controls are accepted while the service starts; in the other states stop and shutdown are.
  status.dwControlsAccepted = state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  // A service-specific code overrides exitCode: exitCode 5 with specific code 7 is reported as
  // ERROR_SERVICE_SPECIFIC_ERROR and 7.
  status.dwWin32ExitCode = serviceSpecificCode ? ERROR_SERVICE_SPECIFIC_ERROR : exitCode;
  status.dwServiceSpecificExitCode = serviceSpecificCode;
  status.dwCheckPoint = checkPoint;
  status.dwWaitHint = waitHint;
  if (SetServiceStatus(g_statusHandle, &status)) return TRUE;
  // StopService reports too; g_stopping keeps a second failure from calling it again without end.
  if (!g_stopping) StopService();
  return FALSE;
}

BOOL StopService() {
  g_stopping = true;
  g_watchRunning = false;
  if (g_stopEvent) SetEvent(g_stopEvent);
  return ReportServiceStatus(SERVICE_STOPPED, NO_ERROR, 0, 0, 0);
}

void WINAPI SensorServiceCtrlHandler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    g_currentState = SERVICE_STOP_PENDING;
    // Reported before StopRpcServer, which blocks until the listener thread has ended;
    // SERVICE_STOPPED follows only after that.
    ReportServiceStatus(SERVICE_STOP_PENDING, NO_ERROR, 0, 1, 3000);
    StopRpcServer();
    StopService();
    return;
  }
  ReportServiceStatus(g_currentState, NO_ERROR, 0, 0, 0);
}

BOOL StartServiceThreads() {
  // Serves at once when possible, instead of after the watcher's first wait of up to 4 seconds.
  if (RegisteredDriverState() == kSharedPrinterUsesListedDriver) StartRpcThreadIfNone();
  // Must be set before the thread exists, because its loop ends as soon as it reads false.
  g_watchRunning = true;
  g_watchThread = CreateThread(nullptr, 0, PrinterWatchThread, nullptr, 0, nullptr);
  return g_watchThread != nullptr;
}

DWORD WINAPI PrinterWatchThread(LPVOID) {
  DWORD counter = 0;
  while (g_watchRunning) {
    DWORD r = WaitPrinterChange();
    // A stop may have come during the wait; without this test the thread could still act on the
    // list or the service.
    if (!g_watchRunning) break;
    if (r == kSharedPrinterUsesListedDriver) {
      StartRpcThreadIfNone();
      counter = 0;
      Sleep(Scaled(1000));
    } else if (r == kListedDriverNotShared) {
      // Five rounds raise the counter from 0 to 5 and the sixth acts. The unshared and unused
      // states share the counter, so three rounds of one and two of the other also make the next
      // one act.
      if (counter >= kRoundsBeforeAction) {
        counter = 0;
        StopRpcServer();
        SwitchToDemandStartAndStop();
      } else {
        ++counter;
      }
      Sleep(Scaled(1000));
    } else if (r == kNoPrinterUsesListedDriver) {
      // With the spooler not running the round is not counted, as missing printers then prove
      // nothing; the counter keeps its value.
      if (GetSpoolerState() == SERVICE_RUNNING) {
        if (counter >= kRoundsBeforeAction) {
          counter = 0;
          // DeleteService only marks the service; it disappears once it has stopped and its
          // handles are closed, which is why the stop request follows.
          RemoveServiceAndDriverList();
          SwitchToDemandStartAndStop();
        } else {
          ++counter;
        }
      }
      Sleep(Scaled(1000));
    } else {
      // An unreadable state breaks the run, so action needs six fresh rounds.
      counter = 0;
      Sleep(Scaled(500));
    }
  }
  return 0;
}

DWORD WaitPrinterChange() {
  HANDLE server = nullptr;
  if (!OpenPrinterW(nullptr, &server, nullptr)) return kStateUnreadable;
  HANDLE change = FindFirstPrinterChangeNotification(server, PRINTER_CHANGE_PRINTER | PRINTER_CHANGE_PRINTER_DRIVER,
                                                     0, nullptr);
  // The result does not matter: the state is read after a change and after the timeout alike.
  // Without a change handle it is read at once, and the caller's Sleep sets the pace.
  if (change != INVALID_HANDLE_VALUE) WaitForSingleObject(change, Scaled(4000));
  DWORD r = RegisteredDriverState();
  if (change != INVALID_HANDLE_VALUE) FindClosePrinterChangeNotification(change);
  ClosePrinter(server);
  return r;
}

DWORD GetSpoolerState() {
  // Also the answer when the service manager or the spooler cannot be queried.
  DWORD state = SERVICE_RUNNING;
  SC_HANDLE manager = OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, GENERIC_READ);
  if (!manager) return state;
  if (SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS status = {};
    if (QueryServiceStatus(spooler, &status)) state = status.dwCurrentState;
    CloseServiceHandle(spooler);
  }
  CloseServiceHandle(manager);
  return state;
}

BOOL RemoveServiceAndDriverList() {
  // The list is deleted first, whether or not the service can be; the result speaks only for the
  // service.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, VendorKeyPath().c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    std::u16string list = TextW(kTextDisplayName);
    RegDeleteTreeW(key, list.c_str());
    RegDeleteKeyW(key, list.c_str());
    RegCloseKey(key);
  }
  BOOL removed = FALSE;
  SC_HANDLE manager = OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_ALL_ACCESS);
  if (!manager) return FALSE;
  if (SC_HANDLE service = OpenServiceA(manager, g_serviceName, SERVICE_ALL_ACCESS)) {
    removed = DeleteService(service);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return removed;
}

BOOL SwitchToDemandStartAndStop() {
  BOOL stopped = FALSE;
  SC_HANDLE manager = OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_CREATE_SERVICE);
  if (!manager) return FALSE;
  if (SC_HANDLE service = OpenServiceA(manager, g_serviceName, SERVICE_ALL_ACCESS)) {
    // Only the start type, service type, error control and display name are given; the null
    // arguments leave the program path and the account as they are.
    ChangeServiceConfigA(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, g_displayName);
    SERVICE_STATUS status = {};
    // Sends the stop to this very service. The watcher waits here while SensorServiceCtrlHandler
    // runs, and that waits only for the listener thread, so the two do not block each other.
    stopped = ControlService(service, SERVICE_CONTROL_STOP, &status);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return stopped;
}

}  // namespace dcs
