// Entry of the language monitor: DllMain keeps the module handle, from which
// the monitor finds its own folder. InitializePrintMonitor2 is the other
// export (monitor_entry.cpp).
#include "langmon/monitor_entry.h"
#include "platform/system/module.h"

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_monitorModule = module;
  return TRUE;
}
