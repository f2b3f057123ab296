/*
 * Gives each test its own machine folder under /tmp and takes it away again. SetUp makes the
 * folder and sets it as the machine root, and Linux maps platform paths within it. TearDown puts
 * the process-wide hooks back, stops the service while the root still names the folder, and then
 * deletes the folder and clears the root.
 */
#include "tests/support/fresh_machine.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/base/memory.h"
#include "platform/service/manager.h"
#include "platform/spooler/spooler.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "platform/system/sync.h"

namespace zdtest {
namespace {

// The density service that a test's shared printer had the plug-in start
// never outlives the machine: stopped, waiting at most 5 s.
void StopDensityService() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return;
  if (SC_HANDLE service = OpenServiceW(manager, u"VEK ZDHK DCS Loader", SERVICE_ALL_ACCESS)) {
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED) {
      ControlService(service, SERVICE_CONTROL_STOP, &status);
      // 500 polls of 10 ms make the 5 s limit; a failed query ends the wait early.
      for (int i = 0; i < 500 && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED; ++i)
        Sleep(10);
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

}  // namespace

std::string MakeMachine() {
  char tmpl[] = "/tmp/zdmachine.XXXXXX";
  // mkdtemp writes the chosen name over the XXXXXX, so the template has to be a writable array.
  const char* dir = mkdtemp(tmpl);
  if (!dir) return std::string();
  std::string root = std::string(dir);
  if (!PlatformSetMachineRoot(root.c_str())) return std::string();
  return root;
}

void RemoveMachine(const std::string& root) {
  if (root.empty()) return;
  std::error_code ec;
  // With ec given, a failed removal doesn't throw out of TearDown.
  std::filesystem::remove_all(root, ec);
}

void FreshMachine::SetUp() {
  root_ = MakeMachine();
  ASSERT_FALSE(root_.empty());
}

void FreshMachine::TearDown() {
  // Test hooks never leak into the next test of the same program.
  PlatformFailAllocation(0);
  PlatformResetModuleHiding();
  PlatformSetDriverEvents(TRUE);
  if (!root_.empty()) StopDensityService();
  RemoveMachine(root_);
  PlatformSetMachineRoot(nullptr);
}

std::string FreshMachine::Linux(const char16_t* platformPath) const {
  std::string out;
  DWORD error = 0;
  platform::MapPath(platformPath, out, error);
  return out;
}

}  // namespace zdtest
