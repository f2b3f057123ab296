// The rendering plug-in's process state: what DllMain sets up at process
// attach, and the driver folder path the device records leave behind.
#pragma once

#include "platform/base/sysinfo.h"
#include "platform/base/types.h"

// Characters of the driver folder path, the terminating zero included.
inline constexpr int kDriverPathChars = 260;

// DLL_PROCESS_ATTACH: keeps the module handle, creates the plug-in lock and
// reads the platform version. FALSE only when the lock cannot be made.
BOOL AttachRenderProcess(HINSTANCE module);
// DLL_PROCESS_DETACH: deletes the lock.
void DetachRenderProcess(void);

// The platform version read at attach (zeros before).
const OSVERSIONINFOW* GetRenderOsVersion(void);

// The driver path of the last DrvEnablePDEV: copied bounded (a longer path is
// cut to 259 characters) and always ending with a zero. NULL leaves "".
void SetDriverFolderPath(LPCWSTR path);
LPCWSTR GetDriverFolderPath(void);
