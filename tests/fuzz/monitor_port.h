// The language monitor's fuzz targets' port: a machine folder of their own
// (removed at exit), a monitor instance over the spooler's MONITORREG and one
// PortContext with its shared mutex, made once per process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "langmon/monitor_entry.h"
#include "langmon/monitor_records.h"
#include "langmon/shared_block.h"
#include "platform/spooler/port_monitor.h"
#include "platform/system/machine.h"
#include "platform/system/sync_objects.h"

namespace fuzzport {

inline PortContext* g_port = nullptr;
inline std::string g_root;

// At exit: the port's shared objects closed (the last user removes them)
// and the machine folder removed.
inline void Remove() {
  if (g_port) {
    CloseSharedStatusBlock(g_port);
    if (g_port->sharedMutex) CloseHandle(g_port->sharedMutex);
    g_port->sharedMutex = nullptr;
  }
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

// The port `portName` of printer "Fuzzed", with its shared mutex.
inline PortContext* MakePort(const char* folderPrefix, const char* portName) {
  std::string tmpl = std::string("/tmp/") + folderPrefix + ".XXXXXX";
  const char* dir = mkdtemp(tmpl.data());
  if (!dir || !PlatformSetMachineRoot(dir)) abort();
  g_root = dir;
  atexit(Remove);
  static MONITORINIT init{};
  init.cbSize = sizeof init;
  init.pMonitorReg = platform::SpoolerMonitorReg();
  init.hckRegistryRoot = HKEY_LOCAL_MACHINE;
  HANDLE monitor = nullptr;
  if (!InitializePrintMonitor2(&init, &monitor)) abort();
  g_port = CreatePortContext(static_cast<MonitorInstance*>(monitor), portName, "Fuzzed");
  if (!g_port) abort();
  g_port->sharedMutex = OpenSharedStatusMutex(g_port);
  if (!g_port->sharedMutex) abort();
  return g_port;
}

inline void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace fuzzport
