// Second colour module: loaded for colour jobs that ask for it. The colour
// module's second-module entries take its handle and ask it for its options.
#include "platform/system/module.h"
#include "interfaces/color_module_abi.h"

DRIVER_EXPORT BOOL WINAPI SuperColorGetOptions(DWORD* options) {
  if (!options) return FALSE;
  *options = SUPERCOLOR_PURE_BLACK;
  return TRUE;
}

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
