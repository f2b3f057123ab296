// zdmachine service: start, stop, show and create the machine's services.
#include "tools/zdmachine/services.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/service/manager.h"
#include "tools/common/error_meanings.h"

namespace zdmachine {

namespace {

const char* StateName(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return "stopped";
    case SERVICE_START_PENDING: return "start pending";
    case SERVICE_STOP_PENDING: return "stop pending";
    case SERVICE_RUNNING: return "running";
    case SERVICE_CONTINUE_PENDING: return "continue pending";
    case SERVICE_PAUSE_PENDING: return "pause pending";
    case SERVICE_PAUSED: return "paused";
    default: return "unknown";
  }
}

// Reads the last error before printing, as output may change it. Callers must therefore call this
// straight after the failed call and before they close any handle.
int Fail(const std::string& what) {
  DWORD error = GetLastError();
  fprintf(stderr, "zdmachine: %s (%s)\n", what.c_str(), ErrorWithMeaning(error).c_str());
  return 1;
}

// Waits while the service's state is `pending` (the service reports its
// progress; 30 s at most without any); the state it then has.
DWORD WaitWhile(SC_HANDLE service, DWORD pending, SERVICE_STATUS& status) {
  constexpr auto kNoProgress = std::chrono::seconds(30);
  auto until = std::chrono::steady_clock::now() + kNoProgress;
  DWORD checkPoint = 0;
  // Ends when the query fails, when the state changes or when the time is up; the caller sees
  // which state was left.
  while (QueryServiceStatus(service, &status) && status.dwCurrentState == pending &&
         std::chrono::steady_clock::now() < until) {
    // A new check point counts as progress and starts the 30 seconds again. A service that reports
    // every 20 seconds can take minutes, while one that stands still is given up after 30 seconds.
    if (status.dwCheckPoint != checkPoint) {
      checkPoint = status.dwCheckPoint;
      until = std::chrono::steady_clock::now() + kNoProgress;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status.dwCurrentState;
}

void PrintStatus(const std::string& name, const SERVICE_STATUS& s) {
  printf("%s: %s", name.c_str(), StateName(s.dwCurrentState));
  // The exit code means something only once the service has stopped, and 0 is the normal end, so
  // it is left out.
  if (s.dwCurrentState == SERVICE_STOPPED && s.dwWin32ExitCode)
    printf(" (exit code %u)", static_cast<unsigned>(s.dwWin32ExitCode));
  printf("\n");
}

}  // namespace

int ServiceCommand(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "zdmachine: service needs start|stop|status|create and a service name\n");
    return 2;
  }
  std::string action = argv[0], name = argv[1];
  std::u16string wide = platform::FromUtf8(name);
  SC_HANDLE manager = OpenSCManagerW(nullptr, SERVICES_ACTIVE_DATABASEW, SC_MANAGER_ALL_ACCESS);
  if (!manager) return Fail("cannot open the service control manager");
  int rc = 0;
  if (action == "create") {
    if (argc < 3) {
      CloseServiceHandle(manager);
      // No system call failed here, so the message is printed directly and the code is 2, not
      // through Fail, which would add an unrelated last error.
      fprintf(stderr, "zdmachine: service create needs the program's platform path\n");
      return 2;
    }
    std::u16string path = platform::FromUtf8(argv[2]);
    // The name serves as the display name too. The path is only converted from UTF-8, so it must
    // already be in the platform's form.
    SC_HANDLE service = CreateServiceW(manager, wide.c_str(), wide.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    // Fail runs before the manager handle is closed, so the error it prints is still that of
    // CreateServiceW.
    rc = service ? 0 : Fail("cannot create the service " + name);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return rc;
  }
  SC_HANDLE service = OpenServiceW(manager, wide.c_str(), SERVICE_ALL_ACCESS);
  if (!service) {
    rc = Fail("no service " + name);
    CloseServiceHandle(manager);
    return rc;
  }
  SERVICE_STATUS status = {};
  // start does not wait for the service to run, so the line printed at the end may say "start
  // pending".
  if (action == "start") {
    if (!StartServiceW(service, 0, nullptr)) rc = Fail("cannot start " + name);
  } else if (action == "stop") {
    // A service still starting takes the stop once it runs; the command
    // ends when the service has stopped.
    WaitWhile(service, SERVICE_START_PENDING, status);
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status))
      rc = Fail("cannot stop " + name);
    else
      WaitWhile(service, SERVICE_STOP_PENDING, status);
  } else if (action != "status") {
    fprintf(stderr, "zdmachine: unknown service action %s\n", action.c_str());
    rc = 2;
  }
  // Asks for the state afresh, so start, stop and status all print what holds now. After a failure
  // nothing is printed here, as the message has already gone to stderr.
  if (rc == 0 && QueryServiceStatus(service, &status)) PrintStatus(name, status);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return rc;
}

}  // namespace zdmachine
