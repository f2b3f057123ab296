// Modules: the entry-point protocol of code modules.
#pragma once

#include "platform/types.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

typedef BOOL(WINAPI* PDLLMAIN)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// What a deliverable's source writes in front of an exported entry point.
#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))
