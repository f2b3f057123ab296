// Entry of the user-interface plug-in.
#include "platform/system/module.h"
#include "settings/process_state.h"

// Passes process attach to AttachUiProcess, whose result decides whether the load succeeds, and
// process detach to DetachUiProcess.
DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  switch (fdwReason) {
    case DLL_PROCESS_ATTACH:
      return AttachUiProcess(hinstDLL);
    case DLL_PROCESS_DETACH:
      DetachUiProcess();
      break;
  }
  return TRUE;
}
