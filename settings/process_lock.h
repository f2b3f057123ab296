// The plug-in's process lock and module handle, set up when the plug-in is
// loaded. The lock guards the (re)loading of the model database.
#pragma once

#include "platform/types.h"

// Called from the plug-in's DllMain at DLL_PROCESS_ATTACH and _DETACH.
BOOL InitProcessState(HINSTANCE module);
void FreeProcessState(void);

void EnterProcessLock(void);
void LeaveProcessLock(void);

// The module handle of the plug-in that links this copy of the settings
// core; its folder is the driver folder.
HINSTANCE GetDriverModule(void);
