// The settings code of the user-interface plug-in on the sample models,
// linked into the test: the plug-in's process state and its cache folder,
// metric paper lists (a German user locale) and the records of the named
// models loaded.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/base/sysinfo.h"
#include "settings/model_database.h"
#include "tests/settings/database_machine.h"

namespace zdtest {

class SampleModelsTest : public DatabaseMachine {
 protected:
  explicit SampleModelsTest(std::initializer_list<const char16_t*> models)
      : DatabaseMachine(u"ZDHK_UI.DLL"), models_(models) {}
  void SetUp() override {
    DatabaseMachine::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PlatformSetUserLocale(0x0407));
    for (const char16_t* name : models_)
      ASSERT_TRUE(RefreshModelDatabase(name, nullptr, FALSE) || FindModelRecord(name)) << "no record";
  }

 private:
  std::vector<const char16_t*> models_;
};

}  // namespace zdtest
