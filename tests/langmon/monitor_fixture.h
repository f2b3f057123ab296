// Fixtures of the language monitor tests: a machine with a driver and a
// printer, a capability file in the driver folder, a MONITORREG that
// records every registry call the monitor makes (and passes it to the
// spooler's), and a scripted port monitor to put beneath the monitor.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "langmon/monitor_entry.h"
#include "platform/base/sysinfo.h"
#include "platform/base/utf.h"
#include "platform/spooler/port_monitor.h"
#include "platform/spooler/spooler.h"
#include "platform/system/registry.h"
#include "tests/support/fresh_machine.h"
#include "tests/support/test_printer.h"

namespace lmtest {

inline LPWSTR W(const char16_t* text) { return const_cast<LPWSTR>(text); }

// Every MONITORREG call, by name and key or value name.
struct RegistryLog {
  std::vector<std::string> calls;
};
RegistryLog& RegLog();
PMONITORREG RecordingMonitorReg();

// The port monitor beneath: what it was asked and how it answers.
struct FakePort {
  bool refuseOpen = false;
  DWORD openError = ERROR_ACCESS_DENIED;
  int opens = 0, starts = 0, ends = 0, closes = 0;
  std::string written;          // every byte the port took
  std::vector<DWORD> writeSizes;
  int failWrites = 0;           // the next so many writes fail
  bool failAllWrites = false;
  DWORD writeError = ERROR_TIMEOUT;
  bool failEnd = false;
  DWORD endError = ERROR_TIMEOUT;
  std::string toRead;           // what the printer sends back, handed out by ReadPort (under ioMutex)
  std::string deviceId = "MFG:VEK;CMD:PJL,QUELM-C;MDL:VEK CL4100;";
  std::vector<DWORD> controls;  // the I/O control codes asked (under ioMutex)
  bool vendorCrc = false;       // the USB vendor status query fails with ERROR_CRC
  bool vendorAnswers = false;   // the USB vendor status query answers vendorStatus
  DWORD vendorStatus = 1;
  int parallelStatus = -1;      // IOCTL_PAR_QUERY_INFORMATION's byte (-1: not answered)
  USHORT caps = 0;              // IOCTL_PAR_GET_DEVICE_CAPS (0: not answered)
  USHORT readMode = 0, writeMode = 0;  // IOCTL_IEEE1284_GET_MODE (both 0: not answered)
  std::vector<std::string> negotiated;  // the masks of each IOCTL_IEEE1284_NEGOTIATE, as "read/write" in hex
  int reads = 0;                // ReadPort calls
  std::mutex ioMutex;           // the status thread reads and asks beside the test
  // Queues bytes for ReadPort as the printer would send them.
  void Send(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(ioMutex);
    toRead += bytes;
  }
  bool withPrinterData = true;
  bool withTimeouts = true;
  COMMTIMEOUTS timeouts{};
  SERIAL_TIMEOUTS serial{};  // what IOCTL_SERIAL_GET/SET_TIMEOUTS read and write
};
FakePort& Fake();
// A fresh table each time (members may be dropped by a test).
MONITOR2 FakeTable();
inline HANDLE const kFakeMonitor = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x4D4F));

// The test printer (tools/zdprinter), here on a Unix socket.
using TestPrinter = zdtest::TestPrinter;

class MonitorTest : public zdtest::FreshMachine {
 protected:
  static constexpr const char16_t* kDriver = u"VEK CL4100 QC";
  static constexpr const char16_t* kPrinter = u"Monitored";

  void SetUp() override;
  void TearDown() override;

  // The driver (named as the sample drivers are) with its files in the
  // driver folder, and a printer of it on a port.
  void AddDriver(const char16_t* name, const char16_t* monitor = nullptr);
  void AddPrinter(const char16_t* name, const char16_t* port, const char16_t* driver = kDriver,
                  DWORD retrySeconds = 5);
  void SetRetrySeconds(const char16_t* printer, const char16_t* port, DWORD seconds);
  void AddLocalPort(const char16_t* name, const std::string& device = "");
  // A capability file in the driver folder naming a section for the driver.
  void WriteCapabilityFile(const std::string& fileName, const std::string& text);
  // Writes a section [Sec] for kDriver with the given keys into zwtest.cap.
  void WriteCapability(const std::string& keys);
  std::string DriverFolder() const { return Linux(platform::kDriverDir); }

  // The monitor loaded from its code (not as a module).
  LPMONITOR2 Init();
  HANDLE OpenPort(const char16_t* port, const char16_t* printer = kPrinter);
  BOOL StartDoc(HANDLE port, DWORD jobId = 1, const char16_t* docName = u"doc", const char16_t* printer = kPrinter);
  BOOL Write(HANDLE port, const std::string& bytes, DWORD* written = nullptr);
  // The printer's spooler status (PRINTER_INFO_2 Status), 0xFFFFFFFF when
  // it cannot be read.
  static DWORD SpoolerStatus(const char16_t* printer = kPrinter);

  MONITORINIT init_{};
  HANDLE hMonitor_ = nullptr;
  LPMONITOR2 table_ = nullptr;
  MONITOR2 below_{};
  std::u16string docName_;
};

// The job status request of mode 1 without DINQUIRE, as the printer gets it.
inline const std::string kUel = "\x1b%-12345X";
inline const std::string kRequestMode1 = kUel + "@PJL USTATUS DEVICE=ON\n@PJL INFO STATUS\r\n" + kUel;
inline const std::string kRequestMode2Dinquire =
    kUel + "@PJL USTATUS VEKDEVICE=ON\n@PJL INFO VEKSTATUS\r\n@PJL DINQUIRE VEKXFERADJUSTDCS\r\n" + kUel;

}  // namespace lmtest
