// Entry of the rendering plug-in.
#include "platform/system/module.h"
#include "render/process_state.h"

// Forwards process attach, with the module handle, and process detach to the process state; thread
// notifications do nothing.
DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  switch (fdwReason) {
    case DLL_PROCESS_ATTACH:
      AttachRenderProcess(hinstDLL);
      break;
    case DLL_PROCESS_DETACH:
      DetachRenderProcess();
      break;
  }
  return TRUE;
}
