// The monitor's entry points over a scripted port monitor: the table, the
// port life cycle, the job's status request, the busy window, the end of
// job and the spooler's GetPrinterDataFromPort queries.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "langmon/monitor_records.h"
#include "platform/base/memory.h"
#include "tests/langmon/monitor_fixture.h"

namespace {

using namespace lmtest;

class MonitorEntry : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    AddLocalPort(u"USB001");
    AddPrinter(kPrinter, u"USB001");
  }
  // Opens another port from another thread: it completes only when the
  // monitor lock is free.
  bool LockIsFree() {
    auto other = std::async(std::launch::async, [this] {
      HANDLE h = nullptr;
      MONITOR2 below = FakeTable();
      std::u16string name = u"LPT9:", printer = kPrinter;
      BOOL ok = table_->pfnOpenPortEx(hMonitor_, kFakeMonitor, name.data(), printer.data(), &h, &below);
      if (ok) table_->pfnClosePort(h);
      return ok;
    });
    return other.wait_for(std::chrono::seconds(3)) == std::future_status::ready && other.get();
  }
};

TEST_F(MonitorEntry, TableHasTheEightEntriesAndItsSizeByVersion) {
  LPMONITOR2 table = Init();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(static_cast<void*>(table), hMonitor_);
  EXPECT_EQ(table->cbSize, sizeof(MONITOR2));
  EXPECT_EQ(table->cbSize, ZD_BITS(160u, 80u));
  EXPECT_TRUE(table->pfnOpenPortEx && table->pfnStartDocPort && table->pfnWritePort && table->pfnReadPort &&
              table->pfnEndDocPort && table->pfnClosePort && table->pfnGetPrinterDataFromPort && table->pfnShutdown);
  EXPECT_FALSE(table->pfnEnumPorts || table->pfnOpenPort || table->pfnAddPort || table->pfnAddPortEx ||
               table->pfnConfigurePort || table->pfnDeletePort || table->pfnSetPortTimeOuts || table->pfnXcvOpenPort ||
               table->pfnXcvDataPort || table->pfnXcvClosePort || table->pfnSendRecvBidiDataFromPort);
  PlatformSetVersion(PLATFORM_VERSION_2000);
  HANDLE old = nullptr;
  LPMONITOR2 older = InitializePrintMonitor2(&init_, &old);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->cbSize, ZD_BITS(148u, 76u));  // cbSize and eighteen pointers
  LmShutdown(old);
  EXPECT_EQ(InitializePrintMonitor2(nullptr, &old), nullptr);
}

TEST_F(MonitorEntry, OpenPortRefusesAnOpenNameAndLeavesTheLockOnEveryFailure) {
  HANDLE first = OpenPort(u"USB001");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Fake().opens, 1);
  // The same name in another case is the same port.
  EXPECT_EQ(OpenPort(u"usb001"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_TRUE(LockIsFree());

  // A port monitor without a needed member.
  below_.pfnReadPort = nullptr;
  EXPECT_EQ(OpenPort(u"USB002"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINT_MONITOR));
  EXPECT_TRUE(LockIsFree());
  below_ = FakeTable();

  // A port monitor that refuses: its error, no record stays behind.
  Fake().refuseOpen = true;
  EXPECT_EQ(OpenPort(u"USB002"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Fake().refuseOpen = false;
  EXPECT_TRUE(LockIsFree());
  HANDLE second = OpenPort(u"USB002");
  EXPECT_NE(second, nullptr);

  // The first port still works; closed, its name opens again.
  ASSERT_TRUE(StartDoc(first));
  EXPECT_TRUE(Write(first, "data"));
  EXPECT_TRUE(table_->pfnEndDocPort(first));
  int closes = Fake().closes;
  EXPECT_TRUE(table_->pfnClosePort(first));
  EXPECT_TRUE(table_->pfnClosePort(second));
  EXPECT_EQ(Fake().closes, closes + 2);
  HANDLE again = OpenPort(u"USB001");
  EXPECT_NE(again, nullptr);
  EXPECT_TRUE(table_->pfnClosePort(again));
}

TEST_F(MonitorEntry, JobWithoutCapabilityFilePassesThroughUnchanged) {
  HANDLE port = OpenPort(u"USB001");
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(StartDoc(port, 7, nullptr));  // no document name
  std::string job = kUel + "@PJL JOB\r\n" + std::string(5000, '\x5A') + kUel;
  DWORD written = 0;
  ASSERT_TRUE(Write(port, job.substr(0, 3000), &written));
  EXPECT_EQ(written, 3000u);
  ASSERT_TRUE(Write(port, job.substr(3000), &written));
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_EQ(Fake().written, job);
  // No back channel asked for: no device ID read.
  for (DWORD control : Fake().controls) EXPECT_NE(control, static_cast<DWORD>(IOCTL_PAR_QUERY_DEVICE_ID));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorEntry, JobStatusRequestGoesOutOnceBeforeTheFirstData) {
  struct Case {
    const char* name;
    std::string keys;
    std::string request;
  } cases[] = {
      {"mode 1", "StatusRequest=1\r\n", kRequestMode1},
      {"mode 2 with DINQUIRE", "StatusRequest=2\r\nAdjustDCS=1\r\n", kRequestMode2Dinquire},
      {"mode 0", "StatusRequest=0\r\n", kUel + kUel},
  };
  for (const Case& c : cases) {
    Fake().written.clear();
    WriteCapability(c.keys);
    HANDLE port = OpenPort(u"USB001");
    ASSERT_NE(port, nullptr) << c.name;
    ASSERT_TRUE(StartDoc(port)) << c.name;
    ASSERT_TRUE(Write(port, "first")) << c.name;
    ASSERT_TRUE(Write(port, "second")) << c.name;
    EXPECT_TRUE(table_->pfnEndDocPort(port));
    EXPECT_EQ(Fake().written, c.request + "firstsecond") << c.name;
    EXPECT_TRUE(table_->pfnClosePort(port));
  }
  EXPECT_EQ(kRequestMode1.size(), 59u);
  EXPECT_EQ(kRequestMode2Dinquire.size(), 97u);
}

// A status request the port does not take inside the busy window: the
// buffer counts as not written, and the next call sends the rest of the
// request and then the buffer. A connection that is gone fails at once.
TEST_F(MonitorEntry, StatusRequestThatDoesNotGoOutIsSentAgainWithTheBuffer) {
  WriteCapability("StatusRequest=1\r\n");
  SetRetrySeconds(kPrinter, u"USB001", 30);
  HANDLE port = OpenPort(u"USB001");
  ASSERT_TRUE(StartDoc(port));
  Fake().failWrites = 1;
  Fake().writeError = ERROR_TIMEOUT;
  DWORD written = 99;
  EXPECT_TRUE(Write(port, "page", &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(Fake().written.empty());
  EXPECT_TRUE(Write(port, "page", &written));
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(Fake().written, kRequestMode1 + "page");
  EXPECT_TRUE(table_->pfnEndDocPort(port));

  Fake().written.clear();
  ASSERT_TRUE(StartDoc(port, 2));
  Fake().failWrites = 1;
  Fake().writeError = ERROR_DEVICE_NOT_CONNECTED;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Write(port, "page", &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // the window is 30 s
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorEntry, PrinterWithoutPjlFailsTheFirstWriteOfAStatusJob) {
  WriteCapability("StatusRequest=1\r\n");
  Fake().deviceId = "MFG:VEK;CMD:PCL;MDL:X;";
  HANDLE port = OpenPort(u"USB001");
  ASSERT_TRUE(StartDoc(port));
  EXPECT_FALSE(Write(port, "page"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
  EXPECT_TRUE(Fake().written.empty());
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorEntry, PortNamedByAnAddressGetsNoBackChannel) {
  WriteCapability("StatusRequest=1\r\n");
  HANDLE port = OpenPort(u"192.168.0.10");
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(StartDoc(port));
  ASSERT_TRUE(Write(port, "job bytes"));
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_EQ(Fake().written, "job bytes");
  for (DWORD control : Fake().controls) EXPECT_NE(control, static_cast<DWORD>(IOCTL_PAR_QUERY_DEVICE_ID));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorEntry, SecondStartDocPortIsRefusedBeforeAnythingIsReopened) {
  HANDLE port = OpenPort(u"USB001");
  ASSERT_TRUE(StartDoc(port, 1));
  ASSERT_TRUE(Write(port, "one"));
  size_t controls = Fake().controls.size();
  EXPECT_FALSE(StartDoc(port, 2, u"other", u"Another Printer"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_EQ(Fake().starts, 1);
  EXPECT_EQ(Fake().controls.size(), controls);
  // The first job goes on and ends as before.
  ASSERT_TRUE(Write(port, "two"));
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_EQ(Fake().written, "onetwo");
  ASSERT_TRUE(StartDoc(port, 3));
  EXPECT_EQ(Fake().starts, 2);
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorEntry, FailedWritesCountAsWrittenOnlyInsideTheBusyWindow) {
  // The printer's transmission retry time-out of 1 s is the busy window.
  SetRetrySeconds(kPrinter, u"USB001", 1);
  HANDLE port = OpenPort(u"USB001");
  ASSERT_TRUE(StartDoc(port));
  ASSERT_TRUE(Write(port, "start"));
  Fake().failAllWrites = true;
  DWORD written = 99;
  EXPECT_TRUE(Write(port, "stalled", &written));
  EXPECT_EQ(written, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_FALSE(Write(port, "stalled", &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  // The run of failures stays failed at once.
  EXPECT_FALSE(Write(port, "stalled", &written));
  // A write that goes through ends the run.
  Fake().failAllWrites = false;
  EXPECT_TRUE(Write(port, "rest", &written));
  EXPECT_EQ(written, 4u);
  Fake().failAllWrites = true;
  EXPECT_TRUE(Write(port, "again", &written));
  EXPECT_EQ(Fake().written, "startrest");
  EXPECT_TRUE(table_->pfnEndDocPort(port));

  // Inside the window too, a connection that the port reports as gone
  // fails at once with its error: waiting cannot bring it back.
  SetRetrySeconds(kPrinter, u"USB001", 30);
  for (DWORD gone : {ERROR_NETNAME_DELETED, ERROR_DEVICE_NOT_CONNECTED, ERROR_CONNECTION_REFUSED}) {
    ASSERT_TRUE(StartDoc(port));
    Fake().writeError = gone;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Write(port, "dropped", &written)) << gone;
    EXPECT_EQ(GetLastError(), gone);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << gone;  // the window is 30 s
    EXPECT_TRUE(table_->pfnEndDocPort(port));
  }
  EXPECT_TRUE(table_->pfnClosePort(port));
}

// Only a job that all went out is reported as ejected (and leaves the
// queue): a job whose port end failed, or whose last write failed or left
// bytes unsent, stays in the queue.
TEST_F(MonitorEntry, EndDocPortReportsOnlyAJobThatAllWentOut) {
  SetRetrySeconds(kPrinter, u"USB001", 30);
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(W(kPrinter), &printer, nullptr));
  auto spool = [&]() {
    DOC_INFO_1W doc{};
    doc.pDocName = W(u"end test");
    doc.pDatatype = W(u"RAW");
    DWORD id = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    DWORD w = 0;
    char data[] = "bytes";
    EXPECT_TRUE(WritePrinter(printer, data, 5, &w));
    EXPECT_TRUE(EndDocPrinter(printer));
    return id;
  };
  auto exists = [&](DWORD id) {
    DWORD needed = 0;
    alignas(8) BYTE buffer[2048];
    return GetJobW(printer, id, 1, buffer, sizeof buffer, &needed) != FALSE;
  };
  HANDLE port = OpenPort(u"USB001");
  DWORD failing = spool();
  ASSERT_TRUE(StartDoc(port, failing));
  ASSERT_TRUE(Write(port, "bytes"));
  Fake().failEnd = true;
  EXPECT_FALSE(table_->pfnEndDocPort(port));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_TRUE(exists(failing));  // not reported as ejected
  Fake().failEnd = false;

  // The port ends well, but the job's last write did not go out: it failed
  // (the connection dropped), or it counted as written with nothing taken
  // and the spooler gave up.
  struct Case {
    const char* name;
    DWORD error;
  } cases[] = {{"dropped", ERROR_NETNAME_DELETED}, {"given up", ERROR_TIMEOUT}};
  for (const Case& c : cases) {
    DWORD job = spool();
    ASSERT_TRUE(StartDoc(port, job));
    ASSERT_TRUE(Write(port, "first"));
    Fake().failWrites = 1;
    Fake().writeError = c.error;
    DWORD written = 0;
    Write(port, "second", &written);
    EXPECT_EQ(written, 0u) << c.name;
    EXPECT_TRUE(table_->pfnEndDocPort(port)) << c.name;
    EXPECT_TRUE(exists(job)) << c.name;
  }

  // The next job goes through and ends printed.
  DWORD good = spool();
  ASSERT_TRUE(StartDoc(port, good));
  ASSERT_TRUE(Write(port, "bytes"));
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_FALSE(exists(good));
  EXPECT_TRUE(table_->pfnClosePort(port));
  ClosePrinter(printer);
}

TEST_F(MonitorEntry, PrinterDataQueriesAndForwardedControls) {
  HANDLE port = OpenPort(u"USB001");
  ASSERT_NE(port, nullptr);
  BYTE out[16] = {};
  DWORD returned = 0;
  auto ask = [&](const char16_t* name, DWORD size) {
    std::u16string n = name;
    return table_->pfnGetPrinterDataFromPort(port, 0, n.data(), nullptr, 0, reinterpret_cast<LPWSTR>(out), size,
                                             &returned);
  };
  EXPECT_FALSE(ask(u"Something Else", sizeof out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(table_->pfnGetPrinterDataFromPort(port, 0, nullptr, nullptr, 0, nullptr, 0, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A 3-byte buffer is refused and nothing is stored.
  EXPECT_FALSE(ask(u"installed memory", 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Control 7 is the USB soft reset; other controls go on as they are.
  Fake().controls.clear();
  EXPECT_TRUE(table_->pfnGetPrinterDataFromPort(port, 7, nullptr, nullptr, 0, nullptr, 0, &returned));
  char id[1024];
  EXPECT_TRUE(table_->pfnGetPrinterDataFromPort(port, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0,
                                                reinterpret_cast<LPWSTR>(id), sizeof id, &returned));
  EXPECT_EQ(std::string(id, returned), Fake().deviceId);
  ASSERT_EQ(Fake().controls.size(), 2u);
  EXPECT_EQ(Fake().controls[0], static_cast<DWORD>(IOCTL_USBPRINT_SOFT_RESET));

  // Once a job has sent data, the queries would put PJL between its
  // buffers: they are refused until the job ends.
  ASSERT_TRUE(StartDoc(port));
  ASSERT_TRUE(Write(port, "job"));
  EXPECT_FALSE(ask(u"Installed Memory", sizeof out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_FALSE(ask(u"VekXferAdjustDCS", sizeof out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_EQ(Fake().written, "job");
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorEntry, MemoryAndDensityQueriesAreAnsweredFromThePrinter) {
  WriteCapability("StatusRequest=1\r\nAdjustDCS=1\r\n");
  HANDLE port = OpenPort(u"USB001");
  ASSERT_TRUE(StartDoc(port));  // finds the printer's languages
  BYTE out[64] = {};
  DWORD returned = 0;
  auto ask = [&](const char16_t* name, DWORD size) {
    std::u16string n = name;
    return table_->pfnGetPrinterDataFromPort(port, 0, n.data(), nullptr, 0, reinterpret_cast<LPWSTR>(out), size,
                                             &returned);
  };
  Fake().toRead = "@PJL INFO CONFIG\r\nIN TRAYS [1 ENUMERATED]\r\nMEMORY=262144\r\n\x0C";
  ASSERT_TRUE(ask(u"installed memory", sizeof out));
  EXPECT_EQ(returned, 4u);
  DWORD value = 0;
  memcpy(&value, out, 4);
  EXPECT_EQ(value, 262144u);
  EXPECT_EQ(Fake().written, kUel + "@PJL INFO CONFIG\r\n");
  Fake().written.clear();
  Fake().toRead = "@PJL INFO MEMORY\r\nTOTAL=196608\r\n\x0C";
  ASSERT_TRUE(ask(u"Available Memory", sizeof out));
  memcpy(&value, out, 4);
  EXPECT_EQ(value, 196608u);
  // A number beyond 32 bits is refused, not wrapped.
  Fake().toRead = "@PJL INFO CONFIG\r\nMEMORY=4294967297\r\n\x0C";
  EXPECT_FALSE(ask(u"Installed Memory", sizeof out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The density query answers its value, without NUL.
  Fake().written.clear();
  Fake().toRead = "@PJL DINQUIRE VEKXFERADJUSTDCS\r\n10.5,20.25\r\n\x0C";
  ASSERT_TRUE(ask(u"VekXferAdjustDCS", sizeof out));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), returned), "10.5,20.25");
  EXPECT_EQ(Fake().written, kUel + "@PJL DINQUIRE VEKXFERADJUSTDCS\r\n" + kUel);
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorEntry, ChannelJobOfDocumentModeOneGoesThroughUntouched) {
  WriteCapability("StatusRequest=1\r\n");
  HANDLE port = OpenPort(u"USB001");
  ZD_DOC_INFO_2W doc{};
  std::u16string name = u"channel";
  doc.pDocName = name.data();
  doc.dwMode = DI_CHANNEL;
  doc.JobId = 0;
  std::u16string printer = kPrinter;
  ASSERT_TRUE(table_->pfnStartDocPort(port, printer.data(), 4, 2, reinterpret_cast<LPBYTE>(&doc)));
  EXPECT_EQ(static_cast<PortContext*>(port)->documentMode, static_cast<DWORD>(DI_CHANNEL));
  DWORD written = 0;
  ASSERT_TRUE(Write(port, "\x1b%-12345X@PJL INFO ID\r\n", &written));
  ASSERT_TRUE(Write(port, "more", &written));
  EXPECT_EQ(Fake().written, "\x1b%-12345X@PJL INFO ID\r\nmore");
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorEntry, ParallelBusyWindowIsNotTheTimeOutAnEarlierJobSet) {
  AddLocalPort(u"LPT1:");
  AddPrinter(u"Parallel", u"LPT1:", kDriver, 2);
  HANDLE port = OpenPort(u"LPT1:", u"Parallel");
  ASSERT_NE(port, nullptr);
  auto* context = static_cast<PortContext*>(port);
  for (int job = 1; job <= 2; ++job) {
    ASSERT_TRUE(StartDoc(port, job, u"doc", u"Parallel")) << job;
    EXPECT_EQ(context->busyTimeOut, 2000u) << job;  // the printer's retry time-out, both times
    EXPECT_EQ(Fake().serial.WriteTotalTimeoutConstant, 3000u) << job;
    EXPECT_EQ(Fake().serial.ReadIntervalTimeout, 200u);
    EXPECT_EQ(Fake().serial.ReadTotalTimeoutConstant, 250u);
    EXPECT_TRUE(table_->pfnEndDocPort(port));
  }
  // A write time-out the port was given by someone else is the window.
  Fake().serial.WriteTotalTimeoutConstant = 7000;
  ASSERT_TRUE(StartDoc(port, 3, u"doc", u"Parallel"));
  EXPECT_EQ(context->busyTimeOut, 7000u);
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorEntry, PortClosedInTheMiddleOfAJobLeavesNothingBehind) {
  WriteCapability("StatusMonitorPath=Software\\Morvane\\Monitor\r\nPrinterCode=CL4100\r\nStatusRequest=1\r\n");
  Init();
  LONG before = PlatformLiveBlockCount();
  HANDLE port = OpenPort(u"USB001");
  ASSERT_TRUE(StartDoc(port));
  ASSERT_NE(static_cast<PortContext*>(port)->statusMonitorPath, nullptr);
  ASSERT_TRUE(Write(port, "half a job"));
  EXPECT_TRUE(table_->pfnClosePort(port));
  EXPECT_EQ(PlatformLiveBlockCount(), before);
}

TEST_F(MonitorEntry, ArgumentsAndNamesAreChecked) {
  Init();
  DWORD n = 0;
  EXPECT_FALSE(table_->pfnStartDocPort(nullptr, W(u"x"), 1, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(table_->pfnWritePort(nullptr, nullptr, 0, &n));
  EXPECT_FALSE(table_->pfnReadPort(nullptr, nullptr, 0, &n));
  EXPECT_FALSE(table_->pfnEndDocPort(nullptr));
  EXPECT_FALSE(table_->pfnClosePort(nullptr));
  EXPECT_FALSE(table_->pfnGetPrinterDataFromPort(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, &n));
  // A port name longer than the monitor's 260-byte name is cut, not
  // overrun; the printer name too.
  std::u16string longName(600, u'P');
  HANDLE h = OpenPort(longName.c_str(), longName.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(strlen(static_cast<PortContext*>(h)->portName), 259u);
  HANDLE port = OpenPort(u"USB001");
  std::u16string emptyName;
  DOC_INFO_1W doc{};
  EXPECT_FALSE(table_->pfnStartDocPort(port, emptyName.data(), 1, 1, reinterpret_cast<LPBYTE>(&doc)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DWORD written = 5;
  BYTE byte = 0;
  EXPECT_FALSE(table_->pfnWritePort(port, &byte, 0, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(table_->pfnClosePort(h));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

}  // namespace
