// What the fuzz targets that need the whole driver package share: a machine
// of the process's own (on a memory file system where there is one, removed
// at exit) with the build's package folder installed and one printer per
// sample driver name, each named after its driver, as an installer leaves
// them. Made once per process, in LLVMFuzzerInitialize.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/system/machine.h"
#include "tests/fuzz/machine_root.h"
#include "tools/zdmachine/machine_setup.h"

namespace zdfuzz {

// Makes the machine and chooses it for this process; the printers are set
// up by the installed user-interface plug-in's printer event when
// `driverSetUp` (printer data, settings INI, caches), else only added.
// Returns the printers' names; aborts when the package cannot be installed.
inline std::vector<std::u16string> MakePackageMachine(const char* name, bool driverSetUp) {
  MakeMachineRoot(name);
  std::string error;
  if (!zdmachine::InstallDriverPackage(ZD_PACKAGE_DIR, error)) abort();
  PlatformSetDriverEvents(driverSetUp ? TRUE : FALSE);
  std::vector<std::u16string> printers;
  for (const std::u16string& driver : zdmachine::InstalledDriverNames()) {
    zdmachine::PrinterSpec spec;
    spec.name = driver;
    spec.driver = driver;
    if (!zdmachine::AddPrinter(spec, error)) abort();
    printers.push_back(driver);
  }
  PlatformSetDriverEvents(TRUE);
  if (printers.empty()) abort();
  // The package's code modules stay mapped for the whole run: the fuzzer
  // keeps the coverage counters of every module it saw, and a DC's modules
  // are loaded and unloaded with it. (Their DllMain still runs at every
  // load; only their pages stay.)
  std::string driverFolder;
  DWORD mapError = 0;
  if (!platform::MapPath(platform::kDriverDir, driverFolder, mapError)) abort();
  for (const auto& entry : std::filesystem::directory_iterator(driverFolder)) {
    const std::string file = entry.path().string();
    if (platform::ClassifyModuleFile(file) == platform::ModuleFileType::Library)
      dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);  // one that cannot be is never loaded
  }
  return printers;
}

}  // namespace zdfuzz
