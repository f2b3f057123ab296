// The user-interface plug-in's process state loaded as DllMain loads it,
// with the folder of the driver settings INI in place and no user paper
// table kept from an earlier test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/system/files.h"
#include "platform/system/module.h"
#include "settings/capability_lookups.h"
#include "settings/process_state.h"
#include "settings/user_paper_table.h"
#include "tests/settings/database_machine.h"

namespace zdtest {

class AttachedUiTest : public SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PlatformSetProcessModulePath(DriverFile(u"ZDHK_UI.DLL").c_str()));
    DiscardUserPaperTable();
    ASSERT_TRUE(AttachUiProcess(GetModuleHandleW(nullptr)));
    std::u16string iniFolder = GetDriverSettingsIni();
    ASSERT_FALSE(iniFolder.empty());
    iniFolder.resize(iniFolder.rfind(u'\\'));
    SHCreateDirectoryExW(nullptr, iniFolder.c_str(), nullptr);
  }
  void TearDown() override {
    DiscardUserPaperTable();
    SetUserPaperProcs(nullptr, nullptr);
    DetachUiProcess();
    PlatformSetProcessModulePath(nullptr);
    SampleMachine::TearDown();
  }
};

}  // namespace zdtest
