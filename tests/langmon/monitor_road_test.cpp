// The installed language monitor on the spooler's port road: the package's
// drivers name it, the despooler loads it from the system folder and sends
// jobs through it to the test printer (tools/zdprinter) on a local USB
// port, byte for byte; a printer that stops reading ends the job in its
// error state after the busy window, with the job kept in the queue.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/port_monitor.h"
#include "platform/spooler.h"
#include "platform/utf.h"
#include "tests/langmon/monitor_fixture.h"
#include "tests/support/sample_machine.h"

namespace {

namespace fs = std::filesystem;
using lmtest::W;

std::string MakeJob(size_t size, unsigned seed) {
  std::string job = "\x1b%-12345X@PJL JOB NAME=\"road\"\r\n@PJL ENTER LANGUAGE=QUELMC\r\n";
  std::mt19937 rng(seed);
  while (job.size() < size - 9) job += static_cast<char>(rng() & 0xFF);
  return job + "\x1b%-12345X";
}

using lmtest::TestPrinter;

class MonitorRoad : public zdtest::SampleMachine {
 protected:
  static constexpr const char16_t* kPrinter = u"VEK CL4100 QC (USB)";

  void SetUp() override {
    SampleMachine::SetUp();
    AddPrinterOn(kPrinter, u"USB001", platform::PortKind::Usb, device_);
  }

  // A printer of the sample driver on a new local port, with a transmission
  // retry time-out (the busy window) of 1 s.
  void AddPrinterOn(const char16_t* printer, const char16_t* portName, platform::PortKind kind,
                    std::string& device) {
    platform::PortDefinition port;
    port.name = portName;
    port.kind = kind;
    ASSERT_EQ(platform::AddPort(port), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(platform::FindPort(portName, port));
    device = platform::LocalDevicePath(port);
    PRINTER_INFO_2W info{};
    std::u16string name = printer, p = portName, driver = u"VEK CL4100 QC";
    info.pPrinterName = name.data();
    info.pPortName = p.data();
    info.pDriverName = driver.data();
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(h, nullptr);
    PRINTER_INFO_5W five{};
    five.pPrinterName = name.data();
    five.pPortName = p.data();
    five.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    five.TransmissionRetryTimeout = 1;
    EXPECT_TRUE(SetPrinterW(h, 5, reinterpret_cast<LPBYTE>(&five), 0));
    ClosePrinter(h);
  }

  DWORD Spool(const std::string& bytes, const char16_t* printer = kPrinter) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(W(printer), &h, nullptr)) return 0;
    DOC_INFO_1W doc{};
    doc.pDocName = W(u"monitor road");
    doc.pDatatype = W(u"RAW");
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    DWORD written = 0;
    bool ok = job && WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) &&
              EndDocPrinter(h);
    ClosePrinter(h);
    return ok ? job : 0;
  }

  DWORD JobStatus(const char16_t* printer, DWORD id, bool* exists) {
    HANDLE h = nullptr;
    *exists = false;
    if (!OpenPrinterW(W(printer), &h, nullptr)) return 0;
    alignas(8) BYTE buffer[4096];
    DWORD needed = 0, status = 0;
    if (GetJobW(h, id, 1, buffer, sizeof buffer, &needed)) {
      *exists = true;
      status = reinterpret_cast<JOB_INFO_1W*>(buffer)->Status;
    }
    ClosePrinter(h);
    return status;
  }

  void WriteCapability(const std::string& keys) {
    std::ofstream(Linux(platform::kDriverDir) + "/zwroad.cap")
        << "[Capability]\r\nVEK CL4100 QC=CL4100\r\n\r\n[CL4100]\r\n" << keys;
  }

  std::string device_;
};

TEST_F(MonitorRoad, SampleDriversNameTheInstalledMonitor) {
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(W(kPrinter), &h, nullptr));
  alignas(8) BYTE buffer[8192];
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buffer, sizeof buffer, &needed));
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer);
  ASSERT_NE(info->pMonitorName, nullptr);
  EXPECT_EQ(platform::ToUtf8(info->pMonitorName), "ZDHK Language Monitor");
  ClosePrinter(h);
  EXPECT_TRUE(fs::exists(Linux(u"C:\\Windows\\System32\\ZDDMN085.DLL")));
}

TEST_F(MonitorRoad, JobsArriveByteForByteThroughTheMonitor) {
  TestPrinter printer(root_ + "/printer", "", false, device_);
  const std::string job = MakeJob(70000, 3);
  DWORD id = Spool(job);
  ASSERT_NE(id, 0u);
  platform::DespoolResult r = platform::DespoolJob(id);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << r.message;
  EXPECT_TRUE(r.throughLanguageMonitor);
  EXPECT_EQ(r.bytesSent, job.size());
  EXPECT_TRUE(printer.Job(1) == job);

  // With status requests in the driver's capability section, the printer
  // gets the job's one status request and then the job unchanged.
  WriteCapability("StatusRequest=1\r\n");
  id = Spool(job);
  r = platform::DespoolJob(id);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << r.message;
  std::string second = printer.Job(2);
  ASSERT_EQ(second.size(), lmtest::kRequestMode1.size() + job.size());
  EXPECT_EQ(second.substr(0, lmtest::kRequestMode1.size()), lmtest::kRequestMode1);
  EXPECT_TRUE(second.substr(lmtest::kRequestMode1.size()) == job);
  EXPECT_NE(printer.Log().find("ioctl 0x16000c"), std::string::npos);  // the device ID was read
}

// On a parallel port a write waits at most the 3 s the monitor sets; the
// busy window (the printer's 1 s retry time-out) is over by then.
TEST_F(MonitorRoad, PrinterThatStopsReadingEndsTheJobInErrorAndKeepsIt) {
  std::string device;
  AddPrinterOn(u"VEK CL4100 QC (LPT)", u"LPT1:", platform::PortKind::Parallel, device);
  TestPrinter printer(root_ + "/printer", "stall\n", false, device);
  const std::string job = MakeJob(400000, 4);
  DWORD id = Spool(job, u"VEK CL4100 QC (LPT)");
  auto start = std::chrono::steady_clock::now();
  platform::DespoolResult r = platform::DespoolJob(id);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NE(r.error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(r.throughLanguageMonitor);
  EXPECT_LT(r.bytesSent, job.size());
  EXPECT_LT(seconds, 30.0);
  bool exists = false;
  DWORD status = JobStatus(u"VEK CL4100 QC (LPT)", id, &exists);
  EXPECT_TRUE(exists);
  EXPECT_TRUE(status & JOB_STATUS_ERROR);
}

}  // namespace
