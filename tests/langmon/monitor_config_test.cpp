// Monitor configuration: port kinds, the capability file, the monitor
// settings key and the registry writer, which stores through MONITORREG.
#include <gtest/gtest.h>

#include <cstring>

#include "langmon/monitor_config.h"
#include "platform/base/memory.h"
#include "tests/langmon/monitor_fixture.h"

namespace {

using namespace lmtest;

// Each row gives a name with the kind and subtype it must get, and a name that fits no pattern
// gets 0 for both. Matching is by case, so "LPT1:" is a parallel port and "lpt1:" is nothing. An
// address needs exactly four numbers: "1.2" and "10.1.2.3.4" both fail, while an "IP_" prefix is
// accepted.
TEST(PortKinds, NamesGiveTheirKindAndSubtype) {
  struct Case {
    const char* name;
    DWORD kind, subtype;
  } cases[] = {
      {"LPT1", PORT_KIND_LPT, 1},
      {"LPT1:", PORT_KIND_LPT, 1},
      {"USB001", PORT_KIND_USB, 0x20020000},
      {"ZD1USB001", PORT_KIND_USB, 0x20010000},
      {"\\\\server\\printer", PORT_KIND_SHARE, 0x40000000},
      {"192.168.0.10", PORT_KIND_NETWORK, 0x80010000},
      {"IP_10.1.2.3", PORT_KIND_NETWORK, 0x80010000},
      {"lpt1:", 0, 0},
      {"10.1.2.3.4", 0, 0},
      {"1.2", 0, 0},
      {"FILE:", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    PortClass k = ClassifyPortName("any", c.name);
    EXPECT_EQ(k.kind, c.kind) << c.name;
    EXPECT_EQ(k.subtype, c.subtype) << c.name;
  }
}

// Gives each test an open USB001 port with a printer on it, so the configuration functions can be
// called directly on a live PortContext. The handle from OpenPort is that context, hence the cast
// in SetUp.
class MonitorConfig : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    AddLocalPort(u"USB001");
    AddPrinter(kPrinter, u"USB001");
    port_ = static_cast<PortContext*>(OpenPort(u"USB001"));
    ASSERT_NE(port_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, so port_ may be null here. The port has to be
    // closed before the base class shuts the monitor down.
    if (port_) table_->pfnClosePort(port_);
    MonitorTest::TearDown();
  }
  // Compares only the start of each logged call, so a shorter prefix matches more calls. The log
  // reaches back to its last clear, so a test clears it just before the step it wants to check.
  bool Logged(const std::string& prefix) const {
    for (const std::string& call : RegLog().calls)
      if (call.rfind(prefix, 0) == 0) return true;
    return false;
  }
  PortContext* port_ = nullptr;
};

TEST_F(MonitorConfig, CapabilityFileIsTheFirstThatNamesTheDriver) {
  EXPECT_FALSE(ReadCapabilityFile(port_, "VEK CL4100 QC"));  // no zw*.cap yet
  // This file lists another driver. Its StatusRequest of 2 differs from the 1 expected below, so
  // taking values from the wrong file would show.
  WriteCapabilityFile("zwa.cap", "[Capability]\r\nOther Driver=X\r\n[X]\r\nStatusRequest=2\r\n");
  WriteCapabilityFile("zwb.cap",
                      "[Capability]\r\nVEK CL4100 QC=Sec\r\n[Sec]\r\nStatusMonitorPath=Software\\Morvane\\Monitor\r\n"
                      "PrinterCode=CL4100\r\nStatusMonitorSupportCode=none\r\nAdjustDCS=2\r\nUSBBufferClear=1\r\n"
                      "StatusRequest=1\r\n");
  // This file names the driver too, but with StatusRequest 2. The checks below expect the values
  // of zwb.cap, so it must not be the one chosen.
  WriteCapabilityFile("ZDHK.CAP", "[Capability]\r\nVEK CL4100 QC=Wrong\r\n[Wrong]\r\nStatusRequest=2\r\n");
  ASSERT_TRUE(ReadCapabilityFile(port_, "VEK CL4100 QC"));
  ASSERT_NE(port_->statusMonitorPath, nullptr);
  EXPECT_STREQ(port_->statusMonitorPath, "Software\\Morvane\\Monitor");
  ASSERT_NE(port_->printerCode, nullptr);
  EXPECT_STREQ(port_->printerCode, "CL4100");
  EXPECT_EQ(port_->statusMonitorSupport, nullptr);  // "NONE" in any case counts as absent
  EXPECT_EQ(port_->adjustDcs, 2);
  EXPECT_EQ(port_->usbBufferClear, 1);
  EXPECT_EQ(port_->statusRequest, 1);
  // Freeing also resets the fields, strings to null and numbers to 0, so the context can be read
  // again without stale pointers.
  FreeCapabilityValues(port_);
  EXPECT_EQ(port_->statusMonitorPath, nullptr);
  EXPECT_EQ(port_->statusRequest, 0);
  EXPECT_FALSE(ReadCapabilityFile(port_, "Unknown Driver"));
}

TEST_F(MonitorConfig, IntervalsComeFromTheMonitorSettingsKeyThroughMonitorReg) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Morvane\\VEK CL4100 QC", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A value that is too small is replaced by a fixed one, not raised to the nearest accepted
  // value: local 200 becomes 500 although 300 is accepted, and network 900 becomes 5000 although
  // 1000 is accepted. Larger values are kept as they are.
  struct Case {
    DWORD local, network, wantLocal, wantNetwork;
  } cases[] = {{200, 900, 500, 5000}, {300, 1000, 300, 1000}, {750, 20000, 750, 20000}};
  for (const Case& c : cases) {
    RegSetValueExW(key, u"Local Status Read Interval Time", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.local), 4);
    RegSetValueExW(key, u"Network Status Read Interval Time", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&c.network), 4);
    // Cleared for each case, so that the log checks below see only what this ResetJobState reads.
    // The direct registry calls above do not pass through the recorder and leave no entries.
    RegLog().calls.clear();
    ResetJobState(port_, nullptr);
    EXPECT_EQ(port_->localStatusInterval, c.wantLocal) << c.local;
    EXPECT_EQ(port_->networkStatusInterval, c.wantNetwork) << c.network;
    EXPECT_TRUE(Logged("OpenKey Software\\Morvane\\VEK CL4100 QC"));
    EXPECT_TRUE(Logged("QueryValue Local Status Read Interval Time"));
  }
  RegCloseKey(key);
}

TEST_F(MonitorConfig, PrinterDriverDataValuesAndTheirDefaults) {
  // Nothing is stored under PrinterDriverData yet, so both calls return their defaults.
  EXPECT_EQ(ReadContinuousJobInterval(port_), 8000u);
  EXPECT_EQ(ReadWarningDispConfirmTime(port_), 20000u);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"System\\CurrentControlSet\\Control\\Print\\Printers\\Monitored\\PrinterDriverData", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD value = 1234;
  RegSetValueExW(key, u"ContinuousJobInterval", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  RegCloseKey(key);
  // The port has stayed open since the default was read, so the value is fetched from the registry
  // on each call and not kept from before.
  EXPECT_EQ(ReadContinuousJobInterval(port_), 1234u);
  char empty[1] = "";
  BYTE data[4];
  EXPECT_FALSE(ReadPrinterDriverData(port_, empty, "BusyTimeOut", data, 4));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(MonitorConfig, PrinterRecordHoldsItsNamesWholeInTheRoomItAskedFor) {
  // Read into a block of exactly the size asked for: in the 32-bit build
  // the record is 20 bytes, and its texts must not reach into it.
  AddLocalPort(u"LPT1:");
  AddPrinter(u"Parallel", u"LPT1:", kDriver, 7);
  // The caller owns the returned record. Its names lie in the same block, so the one LocalFree at
  // the end releases them too.
  PRINTER_INFO_5W* five = GetPrinterInfo5ByName("Parallel");
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(std::u16string(five->pPrinterName), u"Parallel");
  EXPECT_EQ(std::u16string(five->pPortName), u"LPT1:");
  EXPECT_EQ(five->TransmissionRetryTimeout, 7u);
  LocalFree(five);
}

TEST_F(MonitorConfig, RegistryWriterStoresBinaryValuesThroughMonitorReg) {
  // A port with a shared status block has its writer from the open on;
  // without the writer nothing is stored.
  EXPECT_NE(port_->registryWriter, nullptr);
  // The open has already started a writer, so it must be stopped before the refusal can be seen.
  StopRegistryWriter(port_);
  const BYTE four[4] = {1, 2, 3, 4};
  EXPECT_FALSE(WritePrinterDriverData(port_, port_->printerName, "Installed Memory", four, 4));

  ASSERT_TRUE(StartRegistryWriter(port_));
  RegLog().calls.clear();
  ASSERT_TRUE(WritePrinterDriverData(port_, port_->printerName, "Installed Memory", four, 4));
  EXPECT_TRUE(Logged("CreateKey System\\CurrentControlSet\\Control\\Print\\Printers\\Monitored\\PrinterDriverData"));
  // Type 3 is REG_BINARY. The entry is written by the recorder in the fixture, so this text has to
  // follow its format.
  EXPECT_TRUE(Logged("SetValue Installed Memory type 3 size 4"));
  // No request is left pending or pointed to once it is done.
  EXPECT_EQ(port_->registryWriter->pending, 0);
  EXPECT_EQ(port_->registryWriter->request, nullptr);
  EXPECT_EQ(port_->registryWriter->busy, 0);

  // The density answer on Windows 7 goes under HKEY_CURRENT_USER, without
  // its NUL, with the date beside it.
  const char answer[] = "12.5,3 40";
  // The length 9 counts the characters of "12.5,3 40" alone; sizeof answer would be 10 because of
  // the NUL.
  ASSERT_TRUE(StoreDensityAnswer(port_, "USB001", answer, 9));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Morvane\\USB001", 0, KEY_READ, &key), ERROR_SUCCESS);
  BYTE data[32] = {};
  DWORD type = 0, size = sizeof data;
  ASSERT_EQ(RegQueryValueExW(key, u"VekXferAdjustDCS", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "12.5,3 40");
  // RegQueryValueExW has overwritten size with the 9 bytes it returned, so the room is set again
  // before the next query.
  size = sizeof data;
  ASSERT_EQ(RegQueryValueExW(key, u"Date", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(size, 4u);
  RegCloseKey(key);

  // Before Vista the port state goes under HKEY_LOCAL_MACHINE.
  port_->osVersion.dwMajorVersion = 5;
  // Version 5.1 is set in the open port's own copy, so the next store takes the older path without
  // the port being reopened.
  port_->osVersion.dwMinorVersion = 1;
  ASSERT_TRUE(StoreDensityAnswer(port_, "USB001", answer, 9));
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Morvane\\USB001", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);

  // Stopping clears the pointer as well, and a density answer cannot be stored without a writer.
  StopRegistryWriter(port_);
  EXPECT_EQ(port_->registryWriter, nullptr);
  EXPECT_FALSE(StoreDensityAnswer(port_, "USB001", answer, 9));
}

}  // namespace
