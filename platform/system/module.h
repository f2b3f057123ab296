// Modules: loading code and resource-only modules, the built-in modules of
// the layer, and the entry-point protocol of code modules.
//
// Three kinds of module live in one table:
//   - code modules: Linux shared libraries installed in the machine under the
//     platform's file names (ZDHK_UI.DLL is a copy of the built ZDHK_UI.so).
//     Loading one opens it with dlopen and calls its DllMain with
//     DLL_PROCESS_ATTACH; the last FreeLibrary calls DLL_PROCESS_DETACH and
//     closes it.
//   - data modules: resource containers (files that start with the magic
//     "ZDRSRC01"), loaded with any flags, and any file loaded with
//     LOAD_LIBRARY_AS_DATAFILE or LOAD_LIBRARY_AS_IMAGE_RESOURCE. No code of
//     theirs runs and GetProcAddress finds nothing in them.
//   - built-in modules: kernel32.dll, user32.dll and the other system modules
//     the driver binds at run time. They are always loaded; GetProcAddress
//     answers with the layer's own function of that name.
//
// A bare module name is searched in the folder of the module that asks (the
// process folder when the caller is no module of the machine; the caller is
// the code LoadLibrary returns to, so a call the compiler turned into a tail
// jump counts as its caller's), then the
// system folder, then the Windows folder; a name without an extension gets
// ".DLL"; names compare without regard to case. A bare name that matches the
// file name of a module already loaded gives that module. The search flags
// of LoadLibraryExW and SetDefaultDllDirectories narrow the folders.
//
// Module handles are opaque values of the table, never below 32, never
// reused within a process. One recursive lock guards the table: DllMain runs
// under it and may load and free other modules.
#pragma once

#include <string>

#include "platform/base/errors.h"
#include "platform/base/types.h"
#include "platform/system/machine.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

typedef BOOL(WINAPI* PDLLMAIN)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// What GetProcAddress returns; callers cast it to the entry point's type.
// A function of no arguments and no result, so that the cast to any entry
// point type is not taken for a mistake by the compiler's function-type
// checks (the type's result is never used: nobody calls a FARPROC as it is).
typedef void(WINAPI* FARPROC)(void);
typedef void(WINAPI* NEARPROC)(void);
typedef void(WINAPI* PROC)(void);

// What a deliverable's source writes in front of an exported entry point.
#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

// LoadLibraryExW flags.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040
#define LOAD_LIBRARY_REQUIRE_SIGNED_TARGET 0x00000080
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000
#define LOAD_LIBRARY_SAFE_CURRENT_DIRS 0x00002000

// GetModuleHandleExW flags.
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// Loads a module (see above) or adds a reference to a loaded one. NULL on
// failure: ERROR_MOD_NOT_FOUND (no such file, a hidden module, a library
// dlopen refuses), ERROR_BAD_EXE_FORMAT (neither a shared library nor a
// resource container), ERROR_DLL_INIT_FAILED (DllMain answered FALSE: it is
// then called with DLL_PROCESS_DETACH and the module is unloaded),
// ERROR_INVALID_PARAMETER (NULL or empty name, a file handle, unknown flags).
PLATFORM_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
// hFile must be NULL. DONT_RESOLVE_DLL_REFERENCES loads the code without
// calling DllMain (a later plain load returns that module, still without
// DllMain, as the platform does). LOAD_WITH_ALTERED_SEARCH_PATH is accepted:
// dependencies of a code module are resolved by the Linux loader.
PLATFORM_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
PLATFORM_API HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// Drops one reference; the last one unloads the module. Built-in modules and
// the process module stay. FALSE with ERROR_INVALID_HANDLE for a handle that
// is not loaded.
PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// By name only: an ordinal (a value below 0x10000) fails with
// ERROR_PROC_NOT_FOUND, as does a name the module does not export, a data
// module and a hidden export. A handle that is not loaded gives
// ERROR_MOD_NOT_FOUND. NULL asks the process module.
PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// A loaded module (no reference added): NULL gives the process module. Data
// modules loaded with the data-file flags are not found, as on the platform.
PLATFORM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
PLATFORM_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
PLATFORM_API BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// The module's platform path (C:\Windows\System32\spool\drivers\x64\3\ZDHK_UI.DLL).
// Returns the length without the terminator; a buffer too small gets the
// path cut to nSize - 1 characters and terminated, and the result is nSize
// with ERROR_INSUFFICIENT_BUFFER (nSize 0: nothing written, 0). A handle
// that is not loaded: 0 and ERROR_MOD_NOT_FOUND.
PLATFORM_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
PLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// Thread notifications are never sent here: TRUE.
PLATFORM_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);
// The folders a load without search flags of its own uses: 0 restores the
// standard order, else a combination of the LOAD_LIBRARY_SEARCH_* flags
// (FALSE with ERROR_INVALID_PARAMETER for anything else).
PLATFORM_API BOOL WINAPI SetDefaultDllDirectories(DWORD DirectoryFlags);

// Test hooks. A hidden module (by file name, ".DLL" added when the name has
// no extension) fails to load with ERROR_MOD_NOT_FOUND and is not found by
// GetModuleHandle; handles already given out stay valid. A hidden export of
// a module (NULL module: of every module) fails GetProcAddress with
// ERROR_PROC_NOT_FOUND. FALSE for a NULL name.
PLATFORM_API BOOL PlatformHideModule(LPCWSTR name, BOOL hide);
PLATFORM_API BOOL PlatformHideExport(LPCWSTR module, LPCSTR function, BOOL hide);
// Forgets every hidden module and export.
PLATFORM_API void PlatformResetModuleHiding(void);
// The platform path of the process's own module (GetModuleHandleW(NULL)).
// By default the program's Linux file mapped back to the drive when it lies
// inside the machine, else C:\Windows\System32\<program name> (".EXE" added
// when the name has no extension). NULL restores the default. FALSE for a
// path that is not on the drive.
PLATFORM_API BOOL PlatformSetProcessModulePath(LPCWSTR path);

namespace platform {

// The file names of the built-in modules. A new machine's system folder
// holds a placeholder file of each name (as the platform's system folder
// holds the modules), so that a search for the file finds it; loading the
// name still gives the built-in module.
ZD_EXPORT const char16_t* BuiltInModuleFileName(size_t index);  // NULL past the last

// The Linux file of a module: the shared library of a code module, the file
// of a data module (isDataModule true), the mapped system-folder path of a
// built-in module and the mapped path of the process module (files that
// need not exist). False for a handle that is not loaded.
ZD_EXPORT bool ModuleLinuxPath(HMODULE module, std::string& linuxPath, bool& isDataModule);
// The platform path GetModuleFileNameW gives; false for a handle that is not
// loaded.
ZD_EXPORT bool ModulePlatformPath(HMODULE module, std::u16string& path);
// The loaded module whose code holds the address (a code module, the
// process's program, or kernel32.dll for the layer itself); NULL when none.
ZD_EXPORT HMODULE ModuleFromAddress(const void* address);
// The layer's own libraries, one per area: the built-in modules export what
// they export, and an address in one of them is in kernel32.dll. The module
// table knows the base and system libraries; each area above enters its
// library as it is loaded, with ZD_LAYER_LIBRARY in one of its files.
ZD_EXPORT void RegisterLayerLibrary(const void* address);

// Registers a function FreeLibrary calls with the handle of a module that
// is being unloaded, after its DllMain saw DLL_PROCESS_DETACH and before its
// code goes away. The handle is no longer in the table by then. Registering
// the same function twice keeps one entry. Called without the table lock
// held unless FreeLibrary itself runs inside another module's DllMain.
ZD_EXPORT void OnModuleUnload(void (*fn)(HMODULE));

// What a module file holds, from its headers: a resource container (its
// magic), a shared library this process can map (a 64-bit ELF shared object
// of this machine whose program headers, loaded segments, dynamic table and
// string table lie within the file), or anything else. Missing: no regular
// file. The contents of the symbol and relocation tables are not checked.
enum class ModuleFileType { Missing, Container, Library, Other };
ZD_EXPORT ModuleFileType ClassifyModuleFile(const std::string& linuxPath);
ZD_EXPORT ModuleFileType ClassifyModuleImage(const void* data, size_t size);

}  // namespace platform

// Enters the library this file is built into among the layer's libraries
// when it is loaded (see platform::RegisterLayerLibrary).
#define ZD_LAYER_LIBRARY()                                            \
  namespace {                                                         \
  void ZdLayerLibraryAnchor() {}                                      \
  [[maybe_unused]] const bool zdLayerLibraryRegistered =              \
      (::platform::RegisterLayerLibrary(                              \
           reinterpret_cast<const void*>(&ZdLayerLibraryAnchor)),     \
       true);                                                         \
  }
