// The monitor's I/O with the port beneath over the scripted port monitor:
// IEEE 1284 modes around a parallel job, the port time-outs and the busy
// window by port, and reads with the USB vendor query and the parallel
// status that stand for a printer that is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "langmon/monitor_records.h"
#include "langmon/port_io.h"
#include "tests/langmon/monitor_fixture.h"

namespace {

using namespace lmtest;

class PortIo : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    AddLocalPort(u"USB001");
    AddLocalPort(u"LPT1:");
    AddPrinter(kPrinter, u"USB001");
    AddPrinter(u"Parallel", u"LPT1:");
    WriteCapability("StatusRequest=0\r\n");
  }
  PortContext* Open(const char16_t* port, const char16_t* printer = kPrinter) {
    return static_cast<PortContext*>(OpenPort(port, printer));
  }
  void Reset() {
    Fake().negotiated.clear();
    Fake().controls.clear();
    Fake().reads = 0;
    Fake().toRead.clear();
  }
};

TEST_F(PortIo, Ieee1284ModesAroundAParallelJob) {
  struct Case {
    USHORT caps;
    std::vector<std::string> atStart, atEnd;
  } cases[] = {
      {ECP_HW_IRQ, {"200/200"}, {"200/200", "4/2"}},
      {ECP_HW_IRQ | ECP_HW_NOIRQ, {"200/200"}, {"200/200", "4/2"}},
      {ECP_HW_NOIRQ, {"100/100"}, {"100/100", "4/2"}},
      {ECP_SW, {}, {}},  // software ECP is left alone
      {0, {}, {}},
  };
  // The port's modes before the job are (NIBBLE, 0x2); they come back at
  // its end.
  Fake().readMode = NIBBLE;
  Fake().writeMode = 0x2;
  for (const Case& c : cases) {
    Reset();
    Fake().caps = c.caps;
    PortContext* port = Open(u"LPT1:", u"Parallel");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->parallelCaps, c.caps);
    EXPECT_EQ(port->savedWriteMode, 0x2);
    ASSERT_TRUE(StartDoc(port, 1, u"doc", u"Parallel"));
    EXPECT_EQ(Fake().negotiated, c.atStart) << c.caps;
    EXPECT_EQ(port->ecpNegotiated, c.atStart.empty() ? 0 : 1);
    EXPECT_TRUE(table_->pfnEndDocPort(port));
    EXPECT_EQ(Fake().negotiated, c.atEnd) << c.caps;
    EXPECT_EQ(port->ecpNegotiated, 0);
    EXPECT_TRUE(table_->pfnClosePort(port));
  }
  // A USB port is never negotiated, whatever its device says.
  Reset();
  Fake().caps = ECP_HW_IRQ;
  PortContext* usb = Open(u"USB001");
  ASSERT_TRUE(StartDoc(usb));
  EXPECT_TRUE(table_->pfnEndDocPort(usb));
  EXPECT_TRUE(Fake().negotiated.empty());
  EXPECT_EQ(usb->parallelCaps, 0);
  EXPECT_TRUE(table_->pfnClosePort(usb));
}

TEST_F(PortIo, TimeoutsAndBusyWindowByPort) {
  // USB: the port monitor's SetPortTimeOuts with the monitor's values.
  PortContext* usb = Open(u"USB001");
  ASSERT_NE(usb, nullptr);
  EXPECT_TRUE(SetPortTimeouts(usb));
  EXPECT_EQ(Fake().timeouts.ReadIntervalTimeout, 500u);
  EXPECT_EQ(Fake().timeouts.ReadTotalTimeoutConstant, 5000u);
  EXPECT_EQ(Fake().timeouts.WriteTotalTimeoutConstant, 5000u);
  EXPECT_EQ(Fake().timeouts.WriteTotalTimeoutMultiplier, 0u);

  // The busy window: the printer's retry time-out, else its BusyTimeOut
  // printer data, else 90 s.
  SetRetrySeconds(kPrinter, u"USB001", 12);
  ReadBusyTimeOut(usb);
  EXPECT_EQ(usb->busyTimeOut, 12000u);
  SetRetrySeconds(kPrinter, u"USB001", 0);
  ReadBusyTimeOut(usb);
  EXPECT_EQ(usb->busyTimeOut, 90000u);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"System\\CurrentControlSet\\Control\\Print\\Printers\\Monitored\\PrinterDriverData", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD busy = 1234;
  RegSetValueExW(key, u"BusyTimeOut", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&busy), 4);
  RegCloseKey(key);
  ReadBusyTimeOut(usb);
  EXPECT_EQ(usb->busyTimeOut, 1234u);
  EXPECT_TRUE(table_->pfnClosePort(usb));

  // Parallel: the serial-style time-outs, the multipliers kept; the port's
  // own write time-out is the window. The call reports FALSE whatever the
  // port did.
  Fake().serial = SERIAL_TIMEOUTS{1, 7, 2, 9, 6000};
  PortContext* lpt = Open(u"LPT1:", u"Parallel");
  ReadBusyTimeOut(lpt);
  EXPECT_EQ(lpt->busyTimeOut, 6000u);
  EXPECT_FALSE(SetPortTimeouts(lpt));
  EXPECT_EQ(Fake().serial.ReadIntervalTimeout, 200u);
  EXPECT_EQ(Fake().serial.ReadTotalTimeoutMultiplier, 7u);
  EXPECT_EQ(Fake().serial.ReadTotalTimeoutConstant, 250u);
  EXPECT_EQ(Fake().serial.WriteTotalTimeoutMultiplier, 9u);
  EXPECT_EQ(Fake().serial.WriteTotalTimeoutConstant, 3000u);
  EXPECT_TRUE(table_->pfnClosePort(lpt));

  // A port monitor with neither member: ERROR_NOT_SUPPORTED.
  Fake().withPrinterData = false;
  Fake().withTimeouts = false;
  below_ = FakeTable();
  PortContext* bare = Open(u"LPT1:", u"Parallel");
  ASSERT_NE(bare, nullptr);
  SetLastError(0);
  EXPECT_FALSE(SetPortTimeouts(bare));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(table_->pfnClosePort(bare));
}

TEST_F(PortIo, ReadsFromThePortBeneath) {
  PortContext* usb = Open(u"USB001");
  PortContext* lpt = Open(u"LPT1:", u"Parallel");
  ASSERT_TRUE(usb && lpt);
  usb->readChunk = 4096;
  BYTE* buffer = usb->instance->answerBuffer;
  DWORD total = 99;

  struct Case {
    const char* name;
    PortContext* port;
    bool vendorAnswers, vendorCrc;
    DWORD vendorStatus;
    int parallelStatus;
    size_t waiting;
    DWORD size;
    DWORD error, total;
    int reads;
  } cases[] = {
      {"USB, nothing waiting by the vendor query", usb, true, false, 0, -1, 100, 65536, 0, 0, 0},
      {"USB, data waiting, read in chunks", usb, true, false, 1, -1, 10000, 65536, 0, 10000, 3},
      {"USB, vendor query fails with a CRC error", usb, false, true, 1, -1, 100, 65536, ERROR_DEVICE_NOT_CONNECTED,
       0, 0},
      {"USB, vendor query not answered", usb, false, false, 1, -1, 5, 65536, 0, 5, 1},
      {"never more than the room", usb, true, false, 1, -1, 300, 100, 0, 100, 1},
      {"parallel, powered off", lpt, false, false, 1, PARALLEL_POWER_OFF, 0, 65536, ERROR_DEVICE_NOT_CONNECTED, 0, 1},
      {"parallel, not connected", lpt, false, false, 1, PARALLEL_NOT_CONNECTED, 0, 65536, ERROR_DEVICE_NOT_CONNECTED,
       0, 1},
      {"parallel, selected and silent", lpt, false, false, 1, 0x80, 0, 65536, 0, 0, 1},
      {"parallel, status not answered", lpt, false, false, 1, -1, 0, 65536, 0, 0, 1},
  };
  for (const Case& c : cases) {
    Reset();
    Fake().vendorAnswers = c.vendorAnswers;
    Fake().vendorCrc = c.vendorCrc;
    Fake().vendorStatus = c.vendorStatus;
    Fake().parallelStatus = c.parallelStatus;
    Fake().toRead.assign(c.waiting, 'x');
    EXPECT_EQ(ReadFromPort(c.port, buffer, c.size, &total), c.error) << c.name;
    EXPECT_EQ(total, c.total) << c.name;
    EXPECT_EQ(Fake().reads, c.reads) << c.name;
  }

  // A read with a time-out comes back empty after it; a closed port reads
  // nothing.
  Reset();
  Fake().vendorAnswers = false;
  Fake().vendorCrc = false;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ReadWithTimeout(usb, buffer, 256, &total, 50));
  EXPECT_EQ(total, 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));  // tick granularity
  ClearPortFlags(usb, PF_PORT_OPEN);
  Fake().toRead = "data";
  EXPECT_FALSE(ReadWithTimeout(usb, buffer, 256, &total, 50));
  SetPortFlags(usb, PF_PORT_OPEN);
  EXPECT_TRUE(table_->pfnClosePort(usb));
  EXPECT_TRUE(table_->pfnClosePort(lpt));
}

}  // namespace
