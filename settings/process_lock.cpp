/*
 * Keeps one critical section and the plug-in's module handle for the whole process; a ready flag
 * turns entering and leaving into no-ops outside the span between set-up and release.
 */
#include "settings/process_lock.h"

#include "platform/system/sync.h"

namespace {
CRITICAL_SECTION g_processLock;
bool g_processLockReady = false;
HINSTANCE g_driverModule = nullptr;
}  // namespace

BOOL InitProcessState(HINSTANCE module) {
  // Stored even when creating the lock then fails.
  g_driverModule = module;
  if (!g_processLockReady) {
    if (!InitializeCriticalSectionAndSpinCount(&g_processLock, 0)) return FALSE;
    g_processLockReady = true;
  }
  return TRUE;
}

void FreeProcessState(void) {
  if (g_processLockReady) {
    DeleteCriticalSection(&g_processLock);
    g_processLockReady = false;
  }
  g_driverModule = nullptr;
}

void EnterProcessLock(void) {
  if (g_processLockReady) EnterCriticalSection(&g_processLock);
}

void LeaveProcessLock(void) {
  if (g_processLockReady) LeaveCriticalSection(&g_processLock);
}

HINSTANCE GetDriverModule(void) { return g_driverModule; }
