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
#include "tests/tools/sample_machine_copy.h"

namespace zdtest {

class SampleToolTest : public FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    if (HasFatalFailure()) return;
    std::string out;
    ASSERT_TRUE(InstallSampleMachine(root_, &out)) << out;
    pictures_ = root_ + "/pictures";
    std::filesystem::create_directories(pictures_);
  }
  // The document sheet of the printer played through the steps with the
  // sheet tool, its result stored as the printer's own; the tool's report.
  std::string StoreSheet(const std::string& printer, const std::string& steps) {
    std::string out;
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ + " --printer \"" + printer +
                             "\" --png " + pictures_ + " --store --do '" + steps + "'",
                         &out),
              0)
        << out;
    EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
    return out;
  }
  std::string pictures_;
};

}  // namespace zdtest
