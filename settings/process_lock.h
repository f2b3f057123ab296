// The plug-in's process lock and module handle, set up when the plug-in is
// loaded. The lock (a critical section: the thread that holds it may take
// it again) guards the (re)loading of the model database, the resource
// library table and the user paper table's refresh and queries. The
// user-interface plug-in sets it up through AttachUiProcess
// (process_state.h), the rendering plug-in directly.
#pragma once

#include "platform/base/types.h"

// Called at DLL_PROCESS_ATTACH and _DETACH. A second InitProcessState keeps
// the lock and takes the new module handle.
BOOL InitProcessState(HINSTANCE module);
void FreeProcessState(void);

void EnterProcessLock(void);
void LeaveProcessLock(void);

// Holds the process lock for the life of a scope.
class ProcessLockHolder {
 public:
  ProcessLockHolder() { EnterProcessLock(); }
  ~ProcessLockHolder() { LeaveProcessLock(); }
  ProcessLockHolder(const ProcessLockHolder&) = delete;
  ProcessLockHolder& operator=(const ProcessLockHolder&) = delete;
};

// The module handle of the plug-in that links this copy of the settings
// core; its folder is the driver folder.
HINSTANCE GetDriverModule(void);
