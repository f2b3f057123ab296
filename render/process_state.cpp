/*
 * Holds the platform version and driver path in process-wide statics; the getters return pointers
 * to them, so a later path change shows through a pointer already handed out.
 */
#include "render/process_state.h"

#include "settings/process_lock.h"

namespace {
OSVERSIONINFOW g_osVersion;
WCHAR g_driverPath[kDriverPathChars];
}  // namespace

BOOL AttachRenderProcess(HINSTANCE module) {
  if (!InitProcessState(module)) return FALSE;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // A failed query leaves g_osVersion untouched and does not fail the attach.
  if (GetVersionExW(&info)) g_osVersion = info;
  return TRUE;
}

void DetachRenderProcess(void) { FreeProcessState(); }

const OSVERSIONINFOW* GetRenderOsVersion(void) { return &g_osVersion; }

void SetDriverFolderPath(LPCWSTR path) {
  int n = 0;
  if (path)
    for (; n < kDriverPathChars - 1 && path[n]; ++n) g_driverPath[n] = path[n];
  g_driverPath[n] = 0;
}

LPCWSTR GetDriverFolderPath(void) { return g_driverPath; }
