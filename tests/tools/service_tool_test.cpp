// zdmachine service: a service created, started as its own process,
// stopped and shown from the command line.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"

namespace {

using zdtest::SampleMachine;

TEST_F(SampleMachine, TheServiceCommandCreatesStartsStopsAndShowsAService) {
  const std::string tool = std::string(ZD_BIN_DIR) + "/zdmachine service " + root_ + " ";
  const std::string name = "\"VEK ZDHK DCS Loader\"";
  std::string out;
  ASSERT_EQ(zdtest::RunCommand(tool + "create " + name +
                                   " 'C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKLDCS.EXE'",
                               &out),
            0)
      << out;
  ASSERT_EQ(zdtest::RunCommand(tool + "status " + name, &out), 0) << out;
  EXPECT_EQ(out, "VEK ZDHK DCS Loader: stopped\n");
  ASSERT_EQ(zdtest::RunCommand(tool + "start " + name, &out), 0) << out;
  EXPECT_NE(out.find("VEK ZDHK DCS Loader: "), std::string::npos) << out;
  ASSERT_EQ(zdtest::RunCommand(tool + "start " + name, &out), 1) << out;  // already running
  // The stop control is taken once the service reports running.
  for (int i = 0; i < 100 && out != "VEK ZDHK DCS Loader: running\n"; ++i)
    ASSERT_EQ(zdtest::RunCommand(tool + "status " + name, &out), 0) << out;
  EXPECT_EQ(out, "VEK ZDHK DCS Loader: running\n");
  ASSERT_EQ(zdtest::RunCommand(tool + "stop " + name, &out), 0) << out;
  EXPECT_EQ(out, "VEK ZDHK DCS Loader: stopped\n");
  ASSERT_EQ(zdtest::RunCommand(tool + "status Spooler", &out), 0) << out;
  EXPECT_EQ(out, "Spooler: running\n");
  EXPECT_EQ(zdtest::RunCommand(tool + "status NoSuchService", &out), 1);
  EXPECT_NE(out.find("no service NoSuchService"), std::string::npos) << out;
}

// A stop given right after the start (the service still starting) is
// taken once the service runs, and the command ends with it stopped.
TEST_F(SampleMachine, AStopRightAfterTheStartEndsStoppedEveryTime) {
  const std::string tool = std::string(ZD_BIN_DIR) + "/zdmachine service " + root_ + " ";
  const std::string name = "\"VEK ZDHK DCS Loader\"";
  std::string out;
  ASSERT_EQ(zdtest::RunCommand(tool + "create " + name +
                                   " 'C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKLDCS.EXE'",
                               &out),
            0)
      << out;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(zdtest::RunCommand(tool + "start " + name + " && " + tool + "stop " + name, &out), 0) << out;
    EXPECT_NE(out.find("VEK ZDHK DCS Loader: stopped\n"), std::string::npos) << out;
  }
}

}  // namespace
