// A machine folder of the fuzz process's own: on a memory file system where
// there is one (every input rewrites files in it, and the settings code
// reads them key by key), chosen for the process and removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system/machine.h"

namespace zdfuzz {

inline std::string& MachineRootFolder() {
  static std::string root;
  return root;
}

// Makes the folder <memory or temporary folder>/<name>.XXXXXX and chooses
// it as the machine root; returns its path. Aborts when it cannot.
inline std::string MakeMachineRoot(const char* name) {
  std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/" : "/tmp/";
  tmpl += name;
  tmpl += ".XXXXXX";
  std::vector<char> buffer(tmpl.begin(), tmpl.end());
  buffer.push_back(0);
  const char* dir = mkdtemp(buffer.data());
  if (!dir || !PlatformSetMachineRoot(dir)) abort();
  MachineRootFolder() = dir;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(MachineRootFolder(), ignored);
  });
  return dir;
}

}  // namespace zdfuzz
