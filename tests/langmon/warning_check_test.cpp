// The status monitor program's launch and the consumable-warning check:
// the stand-in program (outside/statusmonitor) is started in the console
// user's session, shares the port's block and mutex with the monitor, and
// answers the warning question as its control file says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "langmon/monitor_config.h"
#include "langmon/monitor_records.h"
#include "langmon/pjl_answers.h"
#include "langmon/shared_block.h"
#include "langmon/status_launcher.h"
#include "langmon/warning_check.h"
#include "platform/base/memory.h"
#include "platform/system/machine.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "tests/langmon/monitor_fixture.h"

namespace {

using namespace lmtest;
namespace fs = std::filesystem;

constexpr char16_t kProgramFolder[] = u"C:\\Program Files\\ZD Status";

class WarningCheck : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    setenv(ZD_MACHINE_ENV, root_.c_str(), 1);
    AddLocalPort(u"USB001");
    AddPrinter(kPrinter, u"USB001");
    WriteCapability(
        "StatusRequest=1\r\nStatusMonitorPath=Software\\Morvane\\zdstm080\r\nPrinterCode=VEKCL4100\r\n"
        "StatusMonitorSupportCode=1\r\n");
    folder_ = Linux(kProgramFolder);
    fs::create_directories(folder_);
    fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "zdstatusmon", folder_ + "/ZDSTMON.EXE");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Morvane\\zdstm080", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::u16string path = std::u16string(kProgramFolder) + u"\\ZDSTMON.EXE";
    RegSetValueExW(key, u"VEKCL4100", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * 2));
    RegCloseKey(key);
    platform::SetConsoleSession(1, u"alice");
    platform::ClearRecordedLaunches();
  }
  void TearDown() override {
    unsetenv(ZD_MACHINE_ENV);
    MonitorTest::TearDown();
  }
  void Control(const std::string& text) { std::ofstream(folder_ + "/statusmon.ini") << "Port=USB001\n" << text; }
  std::string ProgramLog() {
    std::ifstream in(folder_ + "/statusmon.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A job whose printer reports `code` online with a further code: the
  // first write's result.
  BOOL JobWithCode(HANDLE port, DWORD jobId, DWORD code, DWORD further, DWORD* written = nullptr) {
    if (!StartDoc(port, jobId, u"Quarterly report")) return FALSE;
    Report(port, code, further);
    return Write(port, "data", written);
  }
  // The printer's answer as the monitor reads it.
  void Report(HANDLE port, DWORD code, DWORD further) {
    auto* context = static_cast<PortContext*>(port);
    std::string answer = "@PJL INFO STATUS\r\nCODE=" + std::to_string(code) + "\r\nONLINE=TRUE\r\n" +
                         std::to_string(further) + "\r\n\f";
    EnterCriticalSection(&context->instance->lock);
    ApplyPrinterAnswer(context, answer.data(), static_cast<DWORD>(answer.size()));
    LeaveCriticalSection(&context->instance->lock);
  }
  std::string folder_;
};

TEST_F(WarningCheck, ProgramStartsOnceInTheConsoleSessionAndPerDocAnswersDecide) {
  Control("Mode=PerDoc\nShow=1\nAnswer=1\n");
  HANDLE port = OpenPort(u"USB001");
  ASSERT_NE(port, nullptr);
  auto* context = static_cast<PortContext*>(port);
  ASSERT_TRUE(HasPortFlags(context, PF_LAUNCHER_RUNNING));

  EXPECT_TRUE(JobWithCode(port, 1, 10924, 10081));
  auto launches = platform::RecordedLaunches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].application, u"C:\\Program Files\\ZD Status\\ZDSTMON.EXE");
  EXPECT_EQ(launches[0].commandLine, u"\"C:\\Program Files\\ZD Status\\ZDSTMON.EXE\" EXEC2LM \"Monitored\"");
  EXPECT_EQ(launches[0].currentDirectory, kProgramFolder);
  EXPECT_EQ(launches[0].desktop, u"winsta0\\default");
  EXPECT_EQ(launches[0].user, u"alice");
  EXPECT_EQ(launches[0].sessionId, 1u);
  EXPECT_EQ(Fake().written.find("data") != std::string::npos, true);
  std::string log = ProgramLog();
  EXPECT_NE(log.find("started EXEC2LM Monitored"), std::string::npos) << log;
  EXPECT_NE(log.find("warning Quarterly report codes 10081"), std::string::npos) << log;
  EXPECT_TRUE(table_->pfnEndDocPort(port));

  // The second job: the same program asks again (PerDoc) and the user cancels.
  Control("Mode=PerDoc\nShow=1\nAnswer=2\n");
  // The running program read its control file at its start; a second
  // control is taken by a fresh program only, so end this one.
  TerminateProcess(context->currentStatusMonitor, 1);
  WaitForSingleObject(context->currentStatusMonitor, 2000);
  EXPECT_FALSE(JobWithCode(port, 2, 10924, 10081));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
  EXPECT_TRUE(HasPortFlags(context, PF_WARNING_CANCELLED));
  EXPECT_EQ(platform::RecordedLaunches().size(), 2u);
  // The job stays cancelled: its writes keep failing and nothing is printed.
  size_t before = Fake().written.size();
  EXPECT_FALSE(Write(port, "data"));
  EXPECT_EQ(Fake().written.size(), before);
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(WarningCheck, NoShowGoesOnAfterTheConfirmTimeAndAnEndedProgramHoldsNothing) {
  Control("Mode=PerDoc\nShow=0\n");
  HANDLE port = OpenPort(u"USB001");
  ASSERT_NE(port, nullptr);
  auto* context = static_cast<PortContext*>(port);
  context->warningConfirmTime = 400;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(JobWithCode(port, 1, 10924, 10081));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 400);
  EXPECT_LT(ms, 15000);  // a wait with no end would not come back; busy cores and qemu take seconds
  EXPECT_TRUE(table_->pfnEndDocPort(port));

  // A program that shows the warning and ends without an answer: the job
  // goes on at once, not after the answer's time limit.
  TerminateProcess(context->currentStatusMonitor, 1);
  WaitForSingleObject(context->currentStatusMonitor, 2000);
  Control("Mode=PerDoc\nShow=1\nLifeMs=700\n");
  context->warningConfirmTime = 60000;
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(JobWithCode(port, 2, 10924, 10081));
  ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 30000);  // half the answer's time limit: room for busy cores and qemu
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

// A printer that cannot print when the job starts (a jam) holds the job:
// its first write takes nothing, and once the printer is ready the same
// buffer goes out. A jam that outlasts the busy window fails the job.
TEST_F(WarningCheck, AlarmHoldsTheJobAndOtherStatesGoOnWithoutAWarning) {
  Control("Mode=PerDoc\nShow=1\nAnswer=2\n");
  HANDLE port = OpenPort(u"USB001");
  ASSERT_NE(port, nullptr);
  DWORD written = 99;
  EXPECT_TRUE(JobWithCode(port, 1, 40051, 10081, &written));  // paper jam
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(Fake().written.find("data"), std::string::npos);
  Report(port, 10001, 10001);
  EXPECT_TRUE(Write(port, "data", &written));
  EXPECT_EQ(written, 4u);
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(JobWithCode(port, 2, 10001, 10001));  // ready
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_EQ(ProgramLog().find("warning"), std::string::npos);
  // Two jobs with the program running in the console session: one launch.
  EXPECT_EQ(platform::RecordedLaunches().size(), 1u);

  SetRetrySeconds(kPrinter, u"USB001", 1);
  EXPECT_TRUE(JobWithCode(port, 3, 40051, 10081, &written));
  EXPECT_EQ(written, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_FALSE(Write(port, "data", &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(WarningCheck, CommandLineQuotesAndRefusesQuotes) {
  char line[600];
  EXPECT_TRUE(ComposeLaunchCommandLine("C:\\A B\\P.EXE", "Printer & Co", line, sizeof line));
  EXPECT_STREQ(line, "\"C:\\A B\\P.EXE\" EXEC2LM \"Printer & Co\"");
  EXPECT_FALSE(ComposeLaunchCommandLine("C:\\P.EXE", "x\" --evil \"", line, sizeof line));
  EXPECT_FALSE(ComposeLaunchCommandLine("C:\\P.EXE", std::string(700, 'p').c_str(), line, sizeof line));
  EXPECT_EQ(WarningModeOfText("perday"), WARNING_MODE_PERDAY);
  EXPECT_EQ(WarningModeOfText("FIRSTDOC"), WARNING_MODE_FIRSTDOC);
  EXPECT_EQ(WarningModeOfText("Sometimes"), WARNING_MODE_NODISPLAY);
}

// Text values another program left with an odd number of bytes: the last
// byte, half a character, is dropped, and nothing past the value is read.
TEST_F(WarningCheck, OddLengthTextValuesAreTakenWithoutTheirHalfCharacter) {
  HANDLE port = OpenPort(u"USB001");
  ASSERT_NE(port, nullptr);
  auto* context = static_cast<PortContext*>(port);
  ASSERT_TRUE(ReadCapabilityFile(context, "VEK CL4100 QC"));
  auto bytes = [](const std::u16string& text, const std::string& tail) {
    std::string out(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return out + tail;
  };
  const char16_t* modeKey = u"Software\\Morvane\\zdstm080\\Monitored\\WarningCheck";
  const struct {
    std::string value;
    DWORD mode;
  } modes[] = {
      {bytes(u"PerDay", "X"), WARNING_MODE_PERDAY},
      {bytes(u"FirstDoc", ""), WARNING_MODE_FIRSTDOC},  // not ended
      {bytes(std::u16string(u"PerDoc") + u'\0', "Y"), WARNING_MODE_PERDOC},
      {"Z", WARNING_MODE_NODISPLAY},
  };
  for (const auto& c : modes) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - modes));
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, modeKey, u"Mode", REG_SZ, c.value.data(),
                              static_cast<DWORD>(c.value.size())),
              ERROR_SUCCESS);
    context->warningMode = 99;
    EXPECT_TRUE(ReadWarningModeFromRegistry(context, "Monitored"));
    EXPECT_EQ(context->warningMode, c.mode);
  }
  const std::string path = bytes(std::u16string(kProgramFolder) + u"\\ZDSTMON.EXE", "Q");
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"Software\\Morvane\\zdstm080", u"VEKCL4100", REG_SZ, path.data(),
                            static_cast<DWORD>(path.size())),
            ERROR_SUCCESS);
  char* read = ReadStatusMonitorPath(context);
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read, "C:\\Program Files\\ZD Status\\ZDSTMON.EXE");
  LocalFree(read);
  EXPECT_TRUE(table_->pfnClosePort(port));
}

}  // namespace
