// Entry of the language monitor.
#include "platform/module.h"

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
