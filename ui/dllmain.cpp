// Entry of the user-interface plug-in.
#include "platform/module.h"
#include "settings/model_database.h"
#include "settings/process_lock.h"

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  switch (fdwReason) {
    case DLL_PROCESS_ATTACH:
      return InitProcessState(hinstDLL);
    case DLL_PROCESS_DETACH:
      FreeModelDatabase();
      FreeProcessState();
      break;
  }
  return TRUE;
}
