// What the fuzz targets of the user-interface plug-in's settings code share:
// a machine of their own with a driver folder, the plug-in's process state
// and cache folder, and the checks that end the run on a broken result.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/dat_file.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "tests/fuzz/machine_root.h"

namespace zdfuzz {

// Ends the run on a broken result, saying which check it was.
inline void Check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok) return;
  fprintf(stderr, "check failed at %s:%d\n", file, line);
  abort();
}

// The field holds a terminating zero within its `chars` characters.
inline bool Terminated(const WCHAR* field, int chars) {
  for (int i = 0; i < chars; ++i)
    if (field[i] == 0) return true;
  return false;
}

inline std::string LinuxPath(const std::u16string& path) {
  std::string out;
  DWORD error = 0;
  if (!platform::MapPath(path.c_str(), out, error)) abort();
  return out;
}

// Makes the machine root `name` (see MakeMachineRoot) and its driver
// folder; returns the driver folder's Linux path.
inline std::string MakeDriverFolder(const char* name) {
  MakeMachineRoot(name);
  std::string driverDir = LinuxPath(platform::kDriverDir);
  std::filesystem::create_directories(driverDir);
  return driverDir;
}

// Loads the plug-in's process state as if it ran from the driver folder and
// makes its cache folder; returns the cache folder's Linux path.
inline std::string StartUiPlugin() {
  if (!PlatformSetProcessModulePath((std::u16string(platform::kDriverDir) + u"\\ZDHK_UI.DLL").c_str())) abort();
  if (!InitProcessState(GetModuleHandleW(nullptr))) abort();
  WCHAR folder[MAX_PATH];
  if (!GetCacheFolder(folder, MAX_PATH)) abort();
  std::string cacheDir = LinuxPath(folder);
  std::filesystem::create_directories(cacheDir);
  return cacheDir;
}

// Makes the machine root `rootName` (see MakeMachineRoot) and attaches the
// plug-in's process as if it ran from the driver folder; returns the driver
// settings INI's Linux path (its folder made) and, in `ini`, its machine
// path.
inline std::string StartUiSettingsIni(const char* rootName, std::u16string* ini = nullptr) {
  MakeMachineRoot(rootName);
  if (!PlatformSetProcessModulePath((std::u16string(platform::kDriverDir) + u"\\ZDHK_UI.DLL").c_str())) abort();
  if (!AttachUiProcess(GetModuleHandleW(nullptr))) abort();
  std::u16string name = GetDriverSettingsIni();
  if (name.empty()) abort();
  std::string path = LinuxPath(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (ini) *ini = name;
  return path;
}

// The fuzz input as the whole file at `path`; the profile reads then read
// it once and trust it for the rest of the input (see
// PlatformKeepProfileReads).
inline void WriteInput(const std::string& path, const uint8_t* bytes, size_t size) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  }
  PlatformKeepProfileReads(TRUE);
}

}  // namespace zdfuzz
