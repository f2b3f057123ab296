// zdmachine jobs, restart and delete: a job that failed at its port listed
// with its status text, restarted to the printer whole, deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/test_printer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/page_ink.h"
#include "tests/tools/sample_tool_test.h"

namespace {

namespace fs = std::filesystem;
using zdtest::RunCommand;

class JobControlTool : public zdtest::SampleToolTest {
 protected:
  void SetUp() override {
    SampleToolTest::SetUp();
    if (HasFatalFailure()) return;
    dir_ = root_ + "/jobs-test";
    fs::create_directories(dir_);
    // A USB printer on a socket nobody listens at yet: its jobs fail.
    device_ = dir_ + "/printer.sock";
    ASSERT_EQ(Tool("add-port " + root_ + " --name USB009 --device " + device_), 0) << out_;
    ASSERT_EQ(Tool("add-printer " + root_ + " --name Queue --driver \"VEK CL4100 QC\" --port USB009"), 0) << out_;
  }
  int Tool(const std::string& args) {
    out_.clear();
    return RunCommand(std::string(ZD_BIN_DIR) + "/zdmachine " + args, &out_);
  }
  // Prints a page to the printer and sends it; the job's number (0 when
  // zdprint names none), its bytes in `job` (the copy zdprint wrote).
  int PrintAndSend(const std::string& printer, std::string& job, int& exitCode) {
    const std::string file = dir_ + "/job.prn";
    exitCode = RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer \"" + printer +
                              "\" --send --out " + file + zdtest::WriteNumberedPages(dir_, 1),
                          &out_);
    job = zdtest::ReadWholeFile(file);
    std::smatch m;
    return std::regex_search(out_, m, std::regex(", job ([0-9]+),")) ? std::stoi(m[1]) : 0;
  }
  std::string dir_, device_, out_;
};

TEST_F(JobControlTool, AFailedJobIsListedWithItsTextRestartedWholeAndDeleted) {
  std::string bytes;
  int sent = 0;
  const int id = PrintAndSend("Queue", bytes, sent);
  ASSERT_NE(sent, 0) << out_;
  ASSERT_NE(id, 0) << out_;
  ASSERT_FALSE(bytes.empty());
  const std::string number = std::to_string(id);

  ASSERT_EQ(Tool("jobs " + root_ + " Queue"), 0) << out_;
  EXPECT_NE(out_.find("Queue: 1 job\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("  job " + number + " \""), std::string::npos) << out_;
  EXPECT_NE(out_.find(", 1 page: error (Error - the printer is not connected: connect it to the port and switch "
                       "it on, then restart the job)\n"), std::string::npos) << out_;

  {
    zdtest::TestPrinter printer(dir_ + "/printer", "", false, device_);
    ASSERT_EQ(Tool("restart " + root_ + " Queue " + number), 0) << out_;
    EXPECT_NE(out_.find("job " + number + " sent to the printer's port again"), std::string::npos) << out_;
    // The job whole, after the status request its language monitor sends
    // first.
    const std::string received = printer.Job(1);
    ASSERT_GE(received.size(), bytes.size());
    EXPECT_TRUE(received.compare(received.size() - bytes.size(), bytes.size(), bytes) == 0);
    EXPECT_EQ(printer.JobCount(), 1);
  }
  ASSERT_EQ(Tool("jobs " + root_ + " Queue"), 0) << out_;
  EXPECT_EQ(out_, "Queue: 0 jobs\n");

  const int second = PrintAndSend("Queue", bytes, sent);
  ASSERT_NE(second, 0) << out_;
  ASSERT_EQ(Tool("delete " + root_ + " Queue " + std::to_string(second)), 0) << out_;
  ASSERT_EQ(Tool("jobs " + root_), 0) << out_;
  EXPECT_NE(out_.find("Queue: 0 jobs\n"), std::string::npos) << out_;
  EXPECT_EQ(Tool("restart " + root_ + " Queue " + std::to_string(second)), 1);
  EXPECT_NE(out_.find("the printer Queue has no job " + std::to_string(second) + " (zdmachine jobs lists them)"),
            std::string::npos)
      << out_;
}

}  // namespace
