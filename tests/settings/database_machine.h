// The ModelDatabase tests of both plug-ins: a sample machine whose driver
// folder holds the plug-in that reads the settings, and an existing cache
// folder.
#pragma once

#include <string>

#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "settings/dat_file.h"
#include "settings/model_database.h"
#include "settings/process_lock.h"
#include "tests/support/sample_machine.h"

namespace zdtest {

// A file of the driver folder.
inline std::u16string DriverFile(const char16_t* name) {
  return std::u16string(platform::kDriverDir) + u"\\" + name;
}

class DatabaseMachine : public SampleMachine {
 protected:
  // plugin: the file name of the plug-in module the settings are read by.
  explicit DatabaseMachine(const char16_t* plugin) : plugin_(plugin) {}
  void SetUp() override {
    SampleMachine::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PlatformSetProcessModulePath(DriverFile(plugin_).c_str()));
    ASSERT_TRUE(InitProcessState(GetModuleHandleW(nullptr)));
    WCHAR folder[MAX_PATH];
    ASSERT_TRUE(GetCacheFolder(folder, MAX_PATH));
    cacheFolder_ = folder;
    SHCreateDirectoryExW(nullptr, folder, nullptr);
  }
  void TearDown() override {
    FreeModelDatabase();
    FreeProcessState();
    PlatformSetProcessModulePath(nullptr);
    SampleMachine::TearDown();
  }
  std::u16string cacheFolder_;

 private:
  const char16_t* plugin_;
};

}  // namespace zdtest
