// A pass-through language monitor for the port tests: it hands every call
// on to the port monitor beneath unchanged and logs each slot it gets, one
// line each, to the value "Log" of its own registry key (written through
// the MONITORREG functions the spooler gave it), so the test sees both the
// calls and that the registry functions work.
#include <cstring>
#include <string>

#include "platform/base/utf.h"
#include "platform/spooler/port_monitor.h"

namespace {

struct Instance {
  MONITOR2 table;  // first, so the instance's address is its table's
  PMONITORINIT init;
};

struct PortRecord {
  Instance* instance;
  HANDLE below;
  MONITOR2 monitor;
};

Instance g_instance;

void Log(const std::string& line) {
  PMONITORREG reg = g_instance.init->pMonitorReg;
  HANDLE root = g_instance.init->hckRegistryRoot, spooler = g_instance.init->hSpooler;
  WCHAR old[4096] = {};
  DWORD type = 0, size = sizeof old - 2;
  std::u16string text;
  if (reg->fnQueryValue(root, u"Log", &type, reinterpret_cast<PBYTE>(old), &size, spooler) == ERROR_SUCCESS)
    text = old;
  text += platform::FromUtf8(line) + u"\n";
  reg->fnSetValue(root, u"Log", REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>((text.size() + 1) * 2), spooler);
}

BOOL WINAPI OpenPortEx(HANDLE, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR pPrinterName, PHANDLE pHandle,
                       LPMONITOR2 pMonitor2) {
  Log("OpenPortEx " + platform::ToUtf8(pPortName) + " " + platform::ToUtf8(pPrinterName));
  auto* port = new PortRecord{&g_instance, nullptr, *pMonitor2};
  if (!pMonitor2->pfnOpenPort(hMonitorPort, pPortName, &port->below)) {
    delete port;
    return FALSE;
  }
  *pHandle = port;
  return TRUE;
}

BOOL WINAPI StartDocPort(HANDLE h, LPWSTR printer, DWORD job, DWORD level, LPBYTE info) {
  Log("StartDocPort " + std::to_string(job));
  auto* port = static_cast<PortRecord*>(h);
  return port->monitor.pfnStartDocPort(port->below, printer, job, level, info);
}

BOOL WINAPI WritePort(HANDLE h, LPBYTE buffer, DWORD cb, LPDWORD written) {
  auto* port = static_cast<PortRecord*>(h);
  BOOL ok = port->monitor.pfnWritePort(port->below, buffer, cb, written);
  Log("WritePort " + std::to_string(cb) + (ok ? " ok" : " failed"));
  return ok;
}

BOOL WINAPI ReadPort(HANDLE h, LPBYTE buffer, DWORD cb, LPDWORD read) {
  auto* port = static_cast<PortRecord*>(h);
  return port->monitor.pfnReadPort(port->below, buffer, cb, read);
}

BOOL WINAPI EndDocPort(HANDLE h) {
  Log("EndDocPort");
  auto* port = static_cast<PortRecord*>(h);
  return port->monitor.pfnEndDocPort(port->below);
}

BOOL WINAPI ClosePort(HANDLE h) {
  Log("ClosePort");
  auto* port = static_cast<PortRecord*>(h);
  BOOL ok = port->monitor.pfnClosePort(port->below);
  delete port;
  return ok;
}

VOID WINAPI Shutdown(HANDLE) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT init,
                                                                                            PHANDLE phMonitor) {
  memset(&g_instance, 0, sizeof g_instance);
  g_instance.table.cbSize = sizeof(MONITOR2);
  g_instance.table.pfnOpenPortEx = OpenPortEx;
  g_instance.table.pfnStartDocPort = StartDocPort;
  g_instance.table.pfnWritePort = WritePort;
  g_instance.table.pfnReadPort = ReadPort;
  g_instance.table.pfnEndDocPort = EndDocPort;
  g_instance.table.pfnClosePort = ClosePort;
  g_instance.table.pfnShutdown = Shutdown;
  g_instance.init = init;
  *phMonitor = &g_instance;
  return &g_instance.table;
}
