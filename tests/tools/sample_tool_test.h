// A machine as the machine tool sets up its sample printers (data folder,
// caches and installed options as an installation leaves them), with a
// folder for the pictures the sheet tool writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"

namespace zdtest {

class SampleToolTest : public FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    if (HasFatalFailure()) return;
    std::string out;
    ASSERT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdmachine sample " + root_ + " " + PackageFolder(), &out), 0)
        << out;
    pictures_ = root_ + "/pictures";
    std::filesystem::create_directories(pictures_);
  }
  std::string pictures_;
};

}  // namespace zdtest
