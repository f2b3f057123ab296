// A small code module for the module tests. It keeps a log of its DllMain
// calls in the environment variable ZD_TESTMOD_LOG ("A" for an attach, "D"
// for a detach), so that the log outlives the module's unloading, and it
// exports a few calls that exercise the module functions from inside a
// module.
//
// Variants, chosen by TESTMOD_VARIANT when the module is built:
//   0  answers TRUE
//   1  answers FALSE to DLL_PROCESS_ATTACH
//   2  loads itself again by its own file name while attaching, as a
//      plug-in does to stay loaded for the life of the process
#include <stdlib.h>

#include <string>

#include "platform/system/module.h"

#ifndef TESTMOD_VARIANT
#define TESTMOD_VARIANT 0
#endif

namespace {

HMODULE g_self = nullptr;
HMODULE g_pinned = nullptr;
int g_attaches = 0;

void Log(const char* event) {
  const char* old = getenv("ZD_TESTMOD_LOG");
  std::string log = old ? old : "";
  log += event;
  setenv("ZD_TESTMOD_LOG", log.c_str(), 1);
}

HMODULE LoadSelf() {
  WCHAR path[MAX_PATH];
  if (GetModuleFileNameW(g_self, path, MAX_PATH) == 0) return nullptr;
  return LoadLibraryW(path);
}

}  // namespace

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  switch (fdwReason) {
    case DLL_PROCESS_ATTACH:
      g_self = hinstDLL;
      ++g_attaches;
      Log("A");
      if (TESTMOD_VARIANT == 1) return FALSE;
      if (TESTMOD_VARIANT == 2) g_pinned = LoadSelf();
      break;
    case DLL_PROCESS_DETACH:
      Log("D");
      break;
  }
  return TRUE;
}

// The handle DllMain was given, and how often it saw an attach.
DRIVER_EXPORT HMODULE TestModSelf() { return g_self; }
DRIVER_EXPORT int TestModAttaches() { return g_attaches; }
// Variant 2: what loading itself during the attach answered.
DRIVER_EXPORT HMODULE TestModPinned() { return g_pinned; }
// Loads a module from inside this one (the search starts in its folder).
// The result passes through a volatile, so that the call stays a call from
// this module and is not turned into a jump from its caller.
DRIVER_EXPORT HMODULE TestModLoad(LPCWSTR name) {
  HMODULE volatile loaded = LoadLibraryW(name);
  return loaded;
}
DRIVER_EXPORT HMODULE TestModLoadSelf() { return LoadSelf(); }
// The module that holds this module's code, by address.
DRIVER_EXPORT HMODULE TestModOwner() {
  HMODULE owner = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&TestModOwner), &owner);
  return owner;
}
