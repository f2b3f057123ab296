// The status thread of a job: the spooler's printer status follows what the
// printer reports during a job and clears after it, a failed write waits
// for the thread's next poll, a printer that stops answering its
// status query is reported as not available, and EndDocPort ends the
// thread within its loop pause. The polls run against the test printer
// (tools/zdprinter) through the built-in local port monitor, and against
// the scripted port monitor where a test needs failing writes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "langmon/monitor_records.h"
#include "langmon/status_codes.h"
#include "langmon/status_thread.h"
#include "tests/langmon/monitor_fixture.h"

namespace {

using namespace lmtest;
using Clock = std::chrono::steady_clock;

std::string Answer(const char* header, unsigned code, bool online) {
  char text[160];
  snprintf(text, sizeof text, "@PJL %s\r\nCODE=%05u\r\nDISPLAY=\"X\"\r\nONLINE=%s\r\n\f", header, code,
           online ? "TRUE" : "FALSE");
  return text;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

long ElapsedMs(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class StatusThread : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    device_ = root_ + "/devices/usb001";
    AddLocalPort(u"USB001", device_);
    AddPrinter(kPrinter, u"USB001");
    WriteCapability("StatusRequest=1\r\n");
    // The shortest local interval the monitor takes: polls every ~300 ms.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Morvane\\VEK CL4100 QC", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD interval = 300;
    RegSetValueExW(key, u"Local Status Read Interval Time", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&interval),
                   4);
    RegCloseKey(key);
  }

  // The port opened over the built-in local port monitor (to the test
  // printer on the port's device socket).
  HANDLE OpenLocal() {
    if (!table_) Init();
    HANDLE localMonitor = nullptr;
    below_ = *platform::BuiltInPortMonitor(platform::kLocalPortMonitor, &localMonitor);
    HANDLE h = nullptr;
    std::u16string p = u"USB001", n = kPrinter;
    if (!table_->pfnOpenPortEx(hMonitor_, localMonitor, p.data(), n.data(), &h, &below_)) return nullptr;
    return h;
  }

  bool StatusBecomes(DWORD bits, int ms = 2500) {
    return WaitFor([&] { return SpoolerStatus() == bits; }, ms);
  }
  // The spooler's status and the port's printer-error flag, which the
  // thread sets one after the other.
  bool Settles(const PortContext* port, DWORD bits, bool printerError, int ms = 2500) {
    return WaitFor([&] { return SpoolerStatus() == bits && HasPortFlags(port, PF_PRINTER_ERROR) == printerError; },
                   ms);
  }

  std::string device_;
};

// The printer changes its state during a job as a person would tell it;
// the spooler's printer status follows each state and its end, and is
// cleared when the job ends.
TEST_F(StatusThread, SpoolerStatusFollowsThePrinterDuringAJobAndClearsAfter) {
  const std::string stateFile = root_ + "/printer-state";
  auto tell = [&](const char* state) { std::ofstream(stateFile) << state << "\n"; };
  TestPrinter printer(root_ + "/printer", "", false, device_, {"--state-file", stateFile});
  HANDLE port = OpenLocal();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(StartDoc(port));
  auto* context = static_cast<PortContext*>(port);
  EXPECT_TRUE(HasPortFlags(context, PF_STATUS_THREAD_RUNNING));
  ASSERT_TRUE(Write(port, "first data"));

  struct Step {
    const char* state;
    DWORD bits;
    bool printerError;
  } steps[] = {
      {"paper-out", PRINTER_STATUS_PAPER_OUT, true},
      {"toner-low", PRINTER_STATUS_TONER_LOW, false},  // offline and the others: ReportedStatusByCodeClass
      {"ready", 0, false},
  };
  for (const Step& step : steps) {
    tell(step.state);
    EXPECT_TRUE(Settles(context, step.bits, step.printerError)) << step.state << ": 0x" << std::hex << SpoolerStatus();
  }
  ASSERT_TRUE(Write(port, " more data"));

  // A jam left standing when the job ends: EndDocPort stops the thread
  // within its loop pause and clears the status it set.
  tell("jam");
  EXPECT_TRUE(StatusBecomes(PRINTER_STATUS_PAPER_JAM));
  auto start = Clock::now();
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_LT(ElapsedMs(start), 1000);
  EXPECT_FALSE(HasPortFlags(context, PF_STATUS_THREAD_RUNNING | PF_STATUS_THREAD_ENABLED));
  EXPECT_EQ(context->statusWakeEvent, nullptr);
  EXPECT_EQ(SpoolerStatus(), 0u);
  EXPECT_TRUE(table_->pfnClosePort(port));
  EXPECT_EQ(printer.Job(1), kRequestMode1 + "first data more data");
  EXPECT_NE(printer.Log().find("state jam"), std::string::npos);
}

// A USB printer whose vendor status query fails with a CRC error does not
// answer: the spooler hears "not available" (it never reported online), the
// job's writes still go through meanwhile, and EndDocPort ends the thread
// in the middle of its retry cycle.
TEST_F(StatusThread, PrinterThatStopsAnsweringIsNotAvailableAndTheJobGoesOn) {
  TestPrinter printer(root_ + "/printer", "vendor-crc\n", false, device_);
  HANDLE port = OpenLocal();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(StartDoc(port));
  auto* context = static_cast<PortContext*>(port);
  ASSERT_TRUE(Write(port, "first"));
  EXPECT_TRUE(Settles(context, PRINTER_STATUS_NOT_AVAILABLE, true));
  EXPECT_TRUE(WaitFor([&] { return context->primaryCode == CODE_NO_ANSWER; }, 1000));
  auto start = Clock::now();
  EXPECT_TRUE(Write(port, "second"));
  EXPECT_LT(ElapsedMs(start), 1000);
  start = Clock::now();
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_LT(ElapsedMs(start), 1000);
  EXPECT_FALSE(HasPortFlags(context, PF_STATUS_THREAD_RUNNING));
  EXPECT_EQ(SpoolerStatus(), 0u);
  EXPECT_TRUE(table_->pfnClosePort(port));
  EXPECT_EQ(printer.Job(1), kRequestMode1 + "firstsecond");
}

// The write-failure handshake: inside the busy window a failed write waits
// for the thread's next poll and counts as written; with a jam too, once
// the spooler shows it, so that the job goes on when the printer is ready
// again.
TEST_F(StatusThread, FailedWriteWaitsForTheThreadsPollAndCountsAsWritten) {
  SetRetrySeconds(kPrinter, u"USB001", 30);
  HANDLE port = OpenPort(u"USB001");
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(StartDoc(port));
  auto* context = static_cast<PortContext*>(port);
  ASSERT_TRUE(Write(port, "start"));
  Fake().Send(Answer("INFO STATUS", 10001, true));
  ASSERT_TRUE(WaitFor([&] { return context->primaryCode == 10001; }, 2000));

  Fake().failWrites = 1;
  DWORD written = 99;
  auto start = Clock::now();
  EXPECT_TRUE(Write(port, "lost", &written));
  EXPECT_EQ(written, 0u);
  EXPECT_LT(ElapsedMs(start), 2000);  // answered by a poll, not by the 5 s limit

  // The printer jams: the write that fails meanwhile waits for the poll
  // that brings the jam to the spooler.
  Fake().failWrites = 1;
  Fake().Send(Answer("USTATUS DEVICE", 40051, true));
  start = Clock::now();
  EXPECT_TRUE(Write(port, "jammed", &written));
  EXPECT_EQ(written, 0u);
  EXPECT_LT(ElapsedMs(start), 2000);
  EXPECT_EQ(SpoolerStatus(), static_cast<DWORD>(PRINTER_STATUS_PAPER_JAM));
  EXPECT_TRUE(HasPortFlags(context, PF_PRINTER_ERROR));

  // The jam cleared: the status goes and the data passes again.
  Fake().Send(Answer("USTATUS DEVICE", 10001, true));
  ASSERT_TRUE(Settles(context, 0, false));
  EXPECT_TRUE(Write(port, "rest", &written));
  EXPECT_EQ(written, 4u);
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
  EXPECT_EQ(Fake().written, kRequestMode1 + "startrest");
}

// An answer that never ends in a form feed (cut, or garbage) is not waited
// for: the thread reads it under the monitor lock that the job's writes on
// a USB port need, and the writes go on at their own pace.
TEST_F(StatusThread, AnswerWithoutFormFeedDoesNotHoldUpTheJob) {
  HANDLE port = OpenPort(u"USB001");
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(StartDoc(port));
  ASSERT_TRUE(Write(port, "start"));
  for (const char* answer : {"@PJL USTATUS DEVICE\r\nCODE=400", "\x01\x02 no end"}) {
    Fake().Send(answer);
    auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
      EXPECT_TRUE(Write(port, "data"));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(ElapsedMs(start), 2500) << answer;
  }
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

// What one poll reports, for each class of code: the spooler's bits, the
// printer-error flag and the fast loop; unchanged codes only report an
// alarm the spooler has not yet heard of.
TEST_F(StatusThread, ReportedStatusByCodeClass) {
  HANDLE port = OpenPort(u"USB001");
  ASSERT_TRUE(StartDoc(port));
  auto* context = static_cast<PortContext*>(port);
  // The thread waits for the first write; the test plays its polls.
  struct Case {
    DWORD primary, secondary, online;
    DWORD bits;
    bool alarm;
  } cases[] = {
      {10001, 0, 1, 0, false},
      {47000, 0, 1, PRINTER_STATUS_PAPER_OUT, true},
      {10006, 0, 1, PRINTER_STATUS_TONER_LOW, false},
      {40051, 0, 1, PRINTER_STATUS_PAPER_JAM, true},
      {10002, 0, 0, PRINTER_STATUS_OFFLINE, false},
      {10001, 10006, 1, PRINTER_STATUS_TONER_LOW, false},  // online: the secondary stands for the state
      {CODE_NO_ANSWER, 0, 0, PRINTER_STATUS_NOT_AVAILABLE, true},
      {CODE_NO_ANSWER, 0, 1, 0, false},
      {0, 0, 0, 0, false},  // no answer yet: nothing to report, no alarm
  };
  EnterCriticalSection(&context->instance->lock);
  for (const Case& c : cases) {
    PollState state{};
    state.port = context;
    state.primary = c.primary;
    state.secondary = c.secondary;
    state.online = c.online;
    context->primaryCode = 1;  // changed codes
    ReportPolledStatus(&state);
    EXPECT_EQ(SpoolerStatus(), c.bits) << c.primary << "/" << c.secondary;
    EXPECT_EQ(HasPortFlags(context, PF_PRINTER_ERROR), c.alarm) << c.primary;
    EXPECT_EQ(state.fastLoop, c.alarm) << c.primary;
    EXPECT_EQ(context->primaryCode, c.primary);
  }
  // Unchanged alarm codes: the spooler is told again only when it was
  // cleared meanwhile.
  PollState state{};
  state.port = context;
  state.primary = 40051;
  state.online = 1;
  ReportPolledStatus(&state);
  SetPrinterW(context->spoolerPrinter, 0, nullptr, PRINTER_CONTROL_SET_STATUS);
  ReportPolledStatus(&state);
  EXPECT_EQ(SpoolerStatus(), 0u);  // already told once
  ClearPortFlags(context, PF_PRINTER_ERROR | PF_SPOOLER_STATUS_SET);
  ReportPolledStatus(&state);
  EXPECT_EQ(SpoolerStatus(), static_cast<DWORD>(PRINTER_STATUS_PAPER_JAM));
  EXPECT_TRUE(HasPortFlags(context, PF_PRINTER_ERROR | PF_SPOOLER_STATUS_SET));
  LeaveCriticalSection(&context->instance->lock);
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_EQ(SpoolerStatus(), 0u);
  EXPECT_TRUE(table_->pfnClosePort(port));
}

}  // namespace
