// A printer whose set-up a kill cut short: the print tool and the sheet
// tool finish the set-up first, and the printer prints and opens its sheet
// without another machine-tool command.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "tests/tools/job_files.h"
#include "tests/tools/page_ink.h"
#include "tests/tools/sample_tool_test.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zdtest::RunCommand;

class HalfSetUpTool : public zdtest::SampleToolTest {
 protected:
  // The set-ups the spooler has not seen to their end.
  int PendingSetUps() {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root_ + "/spooler/setup", ec))
      n += entry.path().extension() == ".pending";
    return n;
  }
  bool Stored(const std::string& name) {
    std::u16string wide = platform::FromUtf8(name);
    HANDLE h = nullptr;
    if (!OpenPrinterW(wide.data(), &h, nullptr)) return false;
    ClosePrinter(h);
    return true;
  }
  // Adds a printer with the machine tool and kills the tool while the
  // driver sets the printer up: the printer's name (a try that finished
  // first leaves its printer, and the next takes another name); empty when
  // every try finished first.
  std::string AddAndKill(const std::string& name) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::string tool = std::string(ZD_BIN_DIR) + "/zdmachine", command = "add-printer", machine = root_,
                  option = "--name", printer = name + " " + std::to_string(attempt), driverOption = "--driver",
                  driver = "VEK CL4100 QC";
      char* argv[] = {tool.data(), command.data(), machine.data(), option.data(), printer.data(),
                      driverOption.data(), driver.data(), nullptr};
      pid_t pid = 0;
      if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0) return std::string();
      int status = 0;
      bool ended = false;
      // The printer stored and its set-up begun, not yet ended.
      while (PendingSetUps() == 0 || !Stored(printer))
        if (waitpid(pid, &status, WNOHANG) == pid) {
          ended = true;
          break;
        }
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      if (PendingSetUps() > 0 && Stored(printer)) return printer;
    }
    return std::string();
  }
};

TEST_F(HalfSetUpTool, ThePrintAndSheetToolsFinishAHalfSetUpFirst) {
  const std::string dir = root_ + "/half";
  fs::create_directories(dir);
  const std::string printed = AddAndKill("Half printed");
  ASSERT_FALSE(printed.empty());
  std::string out;
  EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer \"" + printed +
                           "\" --out " + dir + "/job.prn" + zdtest::WriteNumberedPages(dir, 1),
                       &out),
            0)
      << out;
  EXPECT_FALSE(zdtest::ReadWholeFile(dir + "/job.prn").empty());
  EXPECT_EQ(PendingSetUps(), 0);

  const std::string opened = AddAndKill("Half opened");
  ASSERT_FALSE(opened.empty());
  StoreSheet(opened, "ok");
  EXPECT_EQ(PendingSetUps(), 0);
}

}  // namespace
