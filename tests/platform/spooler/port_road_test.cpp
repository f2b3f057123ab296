// The port road: ports in the machine, the built-in port monitors with
// their I/O controls and time-outs, and the despooler sending jobs to the
// test printer (tools/zdprinter) over loopback TCP, a local Unix socket and
// FILE:, straight or through a language monitor, with the job's error
// states for ports that refuse, stall or drop the connection.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/base/utf.h"
#include "platform/spooler/port_monitor.h"
#include "platform/spooler/port_socket.h"
#include "platform/spooler/print_processor.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "tests/support/fresh_machine.h"
#include "tests/support/test_printer.h"

namespace {

namespace fs = std::filesystem;
using platform::PortDefinition;
using zdtest::TestPrinter;
using platform::PortKind;

// Windows structures and calls take non-const strings even where they only read them. The result
// may point at a literal, so it must not be passed to anything that writes through it.
LPWSTR W(const char16_t* text) { return const_cast<LPWSTR>(text); }

// Reads in binary so that job bytes come back unchanged. A file that cannot be opened gives an
// empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Job bytes that look like a job: a PJL header and binary data.
std::string MakeJob(size_t size, unsigned seed) {
  std::string job = "\x1b%-12345X@PJL JOB NAME=\"test\"\r\n@PJL ENTER LANGUAGE=QUELMC\r\n";
  // A fixed seed gives the same bytes on every run, and different seeds give jobs that can be told
  // apart.
  std::mt19937 rng(seed);
  while (job.size() < size - 9) job += static_cast<char>(rng() & 0xFF);
  // The closing escape sequence is 9 bytes, which is why the filling stops at size - 9: for 4000
  // it stops at 3991 and the job is exactly 4000 bytes long. The size has to exceed the header and
  // these 9 bytes together.
  return job + "\x1b%-12345X";
}

// Sets up drivers, ports and printers on a fresh machine, spools jobs and reads their state back.
// The tests call DespoolJob themselves, so a job is sent at a known moment and its result is at
// hand when the call returns.
class PortRoad : public zdtest::FreshMachine {
 protected:
  static constexpr const char16_t* kDriver = u"Port Test Driver";
  static constexpr const char16_t* kMonitorDriver = u"Port Test Driver With Monitor";

  // Installs two drivers that differ only in their language monitor. The monitor itself is not
  // registered here; the test that prints through it does that first.
  void SetUp() override {
    FreshMachine::SetUp();
    AddDriver(kDriver, nullptr);
    AddDriver(kMonitorDriver, u"ZD Test Monitor");
  }

  void AddDriver(const char16_t* name, const char16_t* monitor) {
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = W(name);
    info.pDriverPath = W(u"ZDHK_UM.DLL");
    info.pDataFile = W(u"ZDHK.DAT");
    info.pConfigFile = W(u"ZDHK_UI.DLL");
    // A null monitor name makes the driver's jobs go straight to the port.
    info.pMonitorName = monitor ? W(monitor) : nullptr;
    info.pDefaultDataType = W(u"RAW");
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)));
  }

  // Works in two steps because the retry time-out belongs to information level 5 and has no field
  // in level 2, with which a printer is created.
  void AddPrinter(const char16_t* name, const char16_t* port, const char16_t* driver = kDriver,
                  DWORD retrySeconds = 5) {
    PRINTER_INFO_2W info{};
    // The structures want writable strings, so local copies supply them; they live until both
    // calls are done.
    std::u16string n = name, p = port, d = driver;
    info.pPrinterName = n.data();
    info.pPortName = p.data();
    info.pDriverName = d.data();
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(h, nullptr);
    PRINTER_INFO_5W five{};
    // Level 5 carries the name, port and attributes along with the time-outs, so they are repeated
    // here to keep them as they were.
    five.pPrinterName = n.data();
    five.pPortName = p.data();
    five.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    five.TransmissionRetryTimeout = retrySeconds;
    EXPECT_TRUE(SetPrinterW(h, 5, reinterpret_cast<LPBYTE>(&five), 0));
    ClosePrinter(h);
  }

  // Adds a TCP port on loopback. The name is only a label: the host and number fields decide where
  // a job goes.
  void AddTcpPort(const char16_t* name, unsigned tcpPort) {
    PortDefinition port;
    port.name = name;
    port.kind = PortKind::Tcp;
    port.host = "127.0.0.1";
    port.tcpPort = tcpPort;
    ASSERT_EQ(platform::AddPort(port), static_cast<DWORD>(ERROR_SUCCESS));
  }

  // Derives the kind of port from its name. With no device given, the path is worked out under the
  // machine's own root, so tests do not share devices.
  void AddLocalPort(const char16_t* name, const std::string& device = "") {
    PortDefinition port;
    port.name = name;
    port.kind = platform::LocalPortKind(name);
    port.device = device;
    ASSERT_EQ(platform::AddPort(port), static_cast<DWORD>(ERROR_SUCCESS));
  }

  // Asks the platform for the device path instead of building it, so the test printer sits exactly
  // where the port will look.
  std::string DevicePath(const char16_t* port) {
    PortDefinition def;
    EXPECT_TRUE(platform::FindPort(port, def));
    return platform::LocalDevicePath(def);
  }

  // Spools a job to a printer; returns its id (0 on failure).
  DWORD Spool(const char16_t* printer, const std::string& bytes, const char16_t* outputFile = nullptr,
              const char16_t* datatype = u"RAW") {
    HANDLE h = nullptr;
    if (!OpenPrinterW(W(printer), &h, nullptr)) return 0;
    DOC_INFO_1W doc{};
    doc.pDocName = W(u"port road");
    doc.pOutputFile = outputFile ? W(outputFile) : nullptr;
    doc.pDatatype = W(datatype);
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    DWORD written = 0;
    // Each step runs only if the one before it worked, and a short write counts as a failure. Only
    // a document that was ended properly gives an id.
    bool ok = job && WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) &&
              written == bytes.size() && EndDocPrinter(h);
    ClosePrinter(h);
    return ok ? job : 0;
  }

  // What a test wants to know about a job. exists stays false when the printer cannot be opened or
  // the job is not found, so a removed job can be told from one with no status bits.
  struct JobView {
    bool exists = false;
    DWORD status = 0;
    std::u16string statusText;
  };
  JobView Job(const char16_t* printer, DWORD id) {
    JobView view;
    HANDLE h = nullptr;
    if (!OpenPrinterW(W(printer), &h, nullptr)) return view;
    // Aligned because a JOB_INFO_1W is laid over its start. A job whose data needed more than 4096
    // bytes would be reported as absent.
    alignas(8) BYTE buffer[4096];
    DWORD needed = 0;
    if (GetJobW(h, id, 1, buffer, sizeof buffer, &needed)) {
      auto* info = reinterpret_cast<JOB_INFO_1W*>(buffer);
      view.exists = true;
      view.status = info->Status;
      // The text lies in the local buffer, so it is copied into the view before the buffer goes.
      view.statusText = info->pStatus ? info->pStatus : u"";
    }
    ClosePrinter(h);
    return view;
  }
};

// Adds one port of each family, then checks them through enumeration, the registry and lookup by
// name, followed by the definitions that must be refused.
TEST_F(PortRoad, PortsAreKeptInTheRegistryAndEnumerated) {
  AddLocalPort(u"LPT1:");
  AddLocalPort(u"USB001", "/tmp/somewhere/usb001");
  AddLocalPort(u"FILE:");
  AddTcpPort(u"IP_127.0.0.1", 9100);

  DWORD needed = 0, count = 0;
  // The usual two-step call: the first, without a buffer, fails but reports the size needed for
  // the second.
  EXPECT_FALSE(EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count));
  ASSERT_EQ(count, 4u);
  auto* ports = reinterpret_cast<PORT_INFO_2W*>(buffer.data());
  // Keyed by name so that the checks do not depend on the order of enumeration.
  std::map<std::u16string, std::pair<std::u16string, DWORD>> seen;
  for (DWORD i = 0; i < count; ++i) seen[ports[i].pPortName] = {ports[i].pMonitorName, ports[i].fPortType};
  EXPECT_EQ(seen[u"LPT1:"].first, u"Local Port");
  EXPECT_EQ(seen[u"FILE:"].second, static_cast<DWORD>(PORT_TYPE_WRITE));
  EXPECT_EQ(seen[u"IP_127.0.0.1"].first, u"Standard TCP/IP Port");
  EXPECT_TRUE(seen[u"IP_127.0.0.1"].second & PORT_TYPE_NET_ATTACHED);

  // The TCP port's configuration as the registry keeps it.
  HKEY key = nullptr;
  // Opens the key directly, so a change to where or how the port is stored fails here even if
  // enumeration still works.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(platform::kTcpPortsKey) + u"\\IP_127.0.0.1").c_str(),
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD number = 0, size = sizeof number, type = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"PortNumber", nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(number, 9100u);
  RegCloseKey(key);

  PortDefinition found;
  // Looked up in lower case although it was added as USB001: port names ignore case.
  ASSERT_TRUE(platform::FindPort(u"usb001", found));
  EXPECT_EQ(found.kind, PortKind::Usb);
  EXPECT_EQ(platform::LocalDevicePath(found), "/tmp/somewhere/usb001");
  ASSERT_TRUE(platform::FindPort(u"LPT1:", found));
  // With no device configured, the path is made from the port's name without its colon.
  EXPECT_EQ(platform::LocalDevicePath(found), root_ + "/devices/LPT1");

  PortDefinition bad;
  bad.name = u"IP_x";
  bad.kind = PortKind::Tcp;
  EXPECT_EQ(platform::AddPort(bad), static_cast<DWORD>(ERROR_INVALID_PARAMETER));  // no host
  // A backslash separates keys in a registry path, so it cannot be part of a port name.
  bad.name = u"A\\B";
  bad.kind = PortKind::Usb;
  EXPECT_EQ(platform::AddPort(bad), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(platform::DeletePort(u"LPT1:"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(platform::FindPort(u"LPT1:", found));
}

// Sends the same kinds of control to a USB, a parallel and a TCP port. Each must answer the codes
// of its own kind with the values in the printer's scenario and refuse the others.
TEST_F(PortRoad, LocalPortsAnswerTheirIoControls) {
  AddLocalPort(u"USB001");
  AddLocalPort(u"LPT1:");
  // No printer is started for this port; opening it further down must succeed all the same.
  AddTcpPort(u"IP_127.0.0.1", 9);
  // One device behind both local ports.
  std::string device = DevicePath(u"USB001");
  // The directory has to exist before the test printer can create its socket there.
  fs::create_directories(fs::path(device).parent_path());
  TestPrinter printer(root_ + "/printer",
                      "device-id MFG:VEK;CMD:PCLXL,PJL;MDL:CL4100;\ncaps 0x205\nvendor-status 1\nparallel-status 0x90\n",
                      false, device);
  PortDefinition lpt;
  ASSERT_TRUE(platform::FindPort(u"LPT1:", lpt));
  lpt.device = device;
  // Adding a port under a name already in use replaces its definition, which is how LPT1: gets the
  // USB port's device.
  ASSERT_EQ(platform::AddPort(lpt), static_cast<DWORD>(ERROR_SUCCESS));

  HANDLE hLocal = nullptr, hTcp = nullptr;
  LPMONITOR2 local = platform::BuiltInPortMonitor(platform::kLocalPortMonitor, &hLocal);
  LPMONITOR2 tcp = platform::BuiltInPortMonitor(platform::kTcpPortMonitor, &hTcp);
  ASSERT_TRUE(local && tcp);
  HANDLE usb = nullptr, par = nullptr, ip = nullptr;
  ASSERT_TRUE(local->pfnOpenPort(hLocal, W(u"USB001"), &usb));
  ASSERT_TRUE(local->pfnOpenPort(hLocal, W(u"LPT1:"), &par));
  EXPECT_FALSE(local->pfnOpenPort(hLocal, W(u"IP_127.0.0.1"), &ip));  // not a local port
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
  ASSERT_TRUE(tcp->pfnOpenPort(hTcp, W(u"IP_127.0.0.1"), &ip));

  // Runs one I/O control and returns its error code. The input is taken by value to have writable
  // bytes, an empty input or output goes in as null, and the output is cut to the length the port
  // reports. TCP handles go through the local monitor's entry too.
  auto control = [&](HANDLE port, DWORD code, std::string in, DWORD outSize, std::string* out) {
    std::string buffer(outSize, '\0');
    DWORD returned = 0;
    BOOL ok = local->pfnGetPrinterDataFromPort(port, code, nullptr, in.empty() ? nullptr : reinterpret_cast<LPWSTR>(in.data()),
                                               static_cast<DWORD>(in.size()),
                                               outSize ? reinterpret_cast<LPWSTR>(buffer.data()) : nullptr, outSize,
                                               &returned);
    if (out) *out = buffer.substr(0, returned);
    return ok ? ERROR_SUCCESS : GetLastError();
  };
  std::string out;
  EXPECT_EQ(control(usb, IOCTL_PAR_QUERY_DEVICE_ID, "", 1024, &out), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(out, "MFG:VEK;CMD:PCLXL,PJL;MDL:CL4100;");
  // The request holds zero bytes, so its length is given. The answer is the scenario's vendor
  // status 1 as four bytes, lowest first.
  EXPECT_EQ(control(usb, IOCTL_USBPRINT_VENDOR_GET_COMMAND, std::string("\0\0\0\0\0\0\1", 7), 4, &out),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(out, std::string("\1\0\0\0", 4));
  EXPECT_EQ(control(usb, IOCTL_USBPRINT_SOFT_RESET, "", 0, nullptr), static_cast<DWORD>(ERROR_SUCCESS));
  // Parallel status and serial time-outs mean nothing to a USB port, so both are refused as
  // invalid functions.
  EXPECT_EQ(control(usb, IOCTL_PAR_QUERY_INFORMATION, "", 1, nullptr), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_EQ(control(usb, IOCTL_SERIAL_GET_TIMEOUTS, "", 20, nullptr), static_cast<DWORD>(ERROR_INVALID_FUNCTION));

  EXPECT_EQ(control(par, IOCTL_PAR_QUERY_INFORMATION, "", 1, &out), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(out, "\x90");
  EXPECT_EQ(control(par, IOCTL_PAR_GET_DEVICE_CAPS, "", 2, &out), static_cast<DWORD>(ERROR_SUCCESS));
  // The scenario's caps 0x205 arrive as a 16-bit value, low byte first: 05 02.
  EXPECT_EQ(out, std::string("\x05\x02", 2));
  // Two 16-bit values come back, 4 and 1, the modes in force before anything has been negotiated.
  EXPECT_EQ(control(par, IOCTL_IEEE1284_GET_MODE, "", 4, &out), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(out, std::string("\x04\0\x01\0", 4));
  // Asks for mode 0x0200 in both halves. The caps 0x205 contain that bit, so the request is
  // granted and the next query reports the new mode.
  EXPECT_EQ(control(par, IOCTL_IEEE1284_NEGOTIATE, std::string("\0\x02\0\x02", 4), 4, &out),
            static_cast<DWORD>(ERROR_SUCCESS));  // ECP_HW_IRQ, which the caps offer
  EXPECT_EQ(control(par, IOCTL_IEEE1284_GET_MODE, "", 4, &out), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(out, std::string("\0\x02\0\x02", 4));
  // 0x0400 shares no bit with 0x205, so the port refuses it.
  EXPECT_EQ(control(par, IOCTL_IEEE1284_NEGOTIATE, std::string("\0\x04\0\x04", 4), 4, &out),
            static_cast<DWORD>(ERROR_NOT_SUPPORTED));  // ECP_SW is not offered
  EXPECT_EQ(control(par, IOCTL_USBPRINT_SOFT_RESET, "", 0, nullptr), static_cast<DWORD>(ERROR_INVALID_FUNCTION));

  // Serial-style time-outs are the parallel port's own settings.
  SERIAL_TIMEOUTS set{200, 0, 250, 0, 3000}, got{};
  // Passed as raw bytes: five 32-bit fields make the 20 bytes asked for when reading them back.
  std::string in(reinterpret_cast<char*>(&set), sizeof set);
  EXPECT_EQ(control(par, IOCTL_SERIAL_SET_TIMEOUTS, in, 0, nullptr), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(control(par, IOCTL_SERIAL_GET_TIMEOUTS, "", 20, &out), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(out.size(), sizeof got);
  memcpy(&got, out.data(), sizeof got);
  EXPECT_EQ(got.WriteTotalTimeoutConstant, 3000u);
  EXPECT_EQ(got.ReadIntervalTimeout, 200u);

  // A raw TCP connection has no device behind it to give an id.
  EXPECT_EQ(control(ip, IOCTL_PAR_QUERY_DEVICE_ID, "", 1024, nullptr), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  // The entry in the printer's log shows that a control travelled all the way to the device and
  // was not merely answered by the monitor.
  EXPECT_NE(printer.Log().find("ioctl 0x220040"), std::string::npos);
  EXPECT_TRUE(local->pfnClosePort(usb) && local->pfnClosePort(par) && tcp->pfnClosePort(ip));
}

// Uses the port monitor directly, without the despooler, to ask the printer questions and read its
// answers on the same open port.
TEST_F(PortRoad, PjlAnswersComeBackThroughReadPort) {
  AddLocalPort(u"USB001");
  AddPrinter(u"Local", u"USB001");
  std::string device = DevicePath(u"USB001");
  fs::create_directories(fs::path(device).parent_path());
  TestPrinter printer(root_ + "/printer", "at 0 toner-low\ninquire PAGES 1234\n", false, device);
  HANDLE hMonitor = nullptr, port = nullptr;
  LPMONITOR2 pm = platform::BuiltInPortMonitor(platform::kLocalPortMonitor, &hMonitor);
  ASSERT_TRUE(pm->pfnOpenPort(hMonitor, W(u"USB001"), &port));
  // Reads may take 30 s in total by these settings and writes 2 s, which makes a read that waited
  // easy to tell from one that returned at once.
  COMMTIMEOUTS t{100, 0, 30000, 0, 2000};
  ASSERT_TRUE(pm->pfnSetPortTimeOuts(port, &t, 0));
  DOC_INFO_1W doc{W(u"status"), nullptr, W(u"RAW")};
  ASSERT_TRUE(pm->pfnStartDocPort(port, W(u"Local"), 1, 1, reinterpret_cast<LPBYTE>(&doc)));

  // A USB read takes what the device has waiting: with nothing there it
  // returns at once, whatever the read time-outs say.
  {
    char buffer[64];
    // Starts at 1 so that the 0 expected below must have been written by the call.
    DWORD read = 1;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(pm->pfnReadPort(port, reinterpret_cast<LPBYTE>(buffer), sizeof buffer, &read));
    EXPECT_EQ(read, 0u);
    // 10 s leaves plenty of room on a slow machine while staying well under the 30 s that a
    // waiting read would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }

  std::string request = "\x1b%-12345X@PJL INFO STATUS\r\n@PJL INQUIRE PAGES\r\n\x1b%-12345X";
  DWORD written = 0;
  ASSERT_TRUE(pm->pfnWritePort(port, reinterpret_cast<LPBYTE>(request.data()), static_cast<DWORD>(request.size()),
                               &written));
  EXPECT_EQ(written, request.size());
  std::string answer;
  // The answers come in pieces at the printer's pace, so they are gathered until the end of the
  // last one appears. At most 200 empty reads of 10 ms each keep a silent printer from hanging the
  // test.
  for (int i = 0; i < 200 && answer.find("1234\r\n\f") == std::string::npos; ++i) {
    char buffer[4096];
    DWORD read = 0;
    ASSERT_TRUE(pm->pfnReadPort(port, reinterpret_cast<LPBYTE>(buffer), sizeof buffer, &read));
    answer.append(buffer, read);
    if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The expected text follows from the scenario: toner low from the start gives code 10006, and
  // the page count is the 1234 set there.
  EXPECT_NE(answer.find("@PJL INFO STATUS\r\nCODE=10006\r\nDISPLAY=\"TONER LOW\"\r\nONLINE=TRUE\r\n\f"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find("@PJL INQUIRE PAGES\r\n1234\r\n\f"), std::string::npos) << answer;
  EXPECT_TRUE(pm->pfnEndDocPort(port));
  EXPECT_TRUE(pm->pfnClosePort(port));
  // The document holds the request and nothing more: the early read and the polling sent no bytes
  // of their own.
  EXPECT_EQ(printer.Job(1), request);
}

// The same job through the TCP port and the local socket arrives byte for
// byte; the job ends printed.
TEST_F(PortRoad, JobsArriveWholeOverTcpAndTheLocalSocket) {
  AddLocalPort(u"USB001");
  std::string device = DevicePath(u"USB001");
  fs::create_directories(fs::path(device).parent_path());
  // One printer listens on both TCP and the local socket, so the two jobs are numbered in a single
  // sequence, 1 and then 2.
  TestPrinter printer(root_ + "/printer", "", true, device);
  AddTcpPort(u"IP_127.0.0.1", printer.port());
  AddPrinter(u"Network", u"IP_127.0.0.1");
  AddPrinter(u"Local", u"USB001");
  const std::string job = MakeJob(300000, 1);

  DWORD first = Spool(u"Network", job);
  ASSERT_NE(first, 0u);
  platform::DespoolResult r = platform::DespoolJob(first);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << r.message;
  EXPECT_FALSE(r.throughLanguageMonitor);
  EXPECT_EQ(r.bytesSent, job.size());
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 300000-byte strings when they
  // differ.
  EXPECT_TRUE(printer.Job(1) == job);
  JobView view = Job(u"Network", first);
  EXPECT_TRUE(view.exists);
  EXPECT_TRUE(view.status & JOB_STATUS_PRINTED);
  // A finished job must have lost its printing bit as well as gained the printed one.
  EXPECT_FALSE(view.status & (JOB_STATUS_PRINTING | JOB_STATUS_ERROR));

  DWORD second = Spool(u"Local", job);
  ASSERT_NE(second, 0u);
  r = platform::DespoolJob(second);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << r.message;
  EXPECT_TRUE(printer.Job(2) == job);
  EXPECT_NE(printer.Log().find("job-0002.prn 300000 bytes local complete"), std::string::npos) << printer.Log();
}

// For FILE: the destination comes from the document, not the port, so the test sends one job that
// names an output file and one that does not.
TEST_F(PortRoad, FilePortWritesTheJobsOutputFile) {
  AddLocalPort(u"FILE:");
  AddPrinter(u"To File", u"FILE:");
  const std::string job = MakeJob(40000, 2);
  DWORD id = Spool(u"To File", job, u"C:\\out\\job.prn");
  ASSERT_NE(id, 0u);
  // Created after spooling but before sending, since the file is opened only when the job is sent.
  fs::create_directories(Linux(u"C:\\out"));
  EXPECT_EQ(platform::DespoolJob(id).error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(ReadAll(Linux(u"C:\\out\\job.prn")) == job);

  DWORD unnamed = Spool(u"To File", job);
  // Spooling without a file name is allowed; the missing name shows up at sending time and leaves
  // the job in error.
  EXPECT_EQ(platform::DespoolJob(unnamed).error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(Job(u"To File", unnamed).status & JOB_STATUS_ERROR);
}

// Ports that refuse, stall or drop the connection end the job in the
// spooler's error state within the printer's retry time-out; none hangs.
TEST_F(PortRoad, FailingPortsGiveTheJobItsErrorState) {
  // A TCP port nobody listens on.
  unsigned closedPort = 0;
  // Port 0 lets the system pick a free port. Closing the socket straight away leaves a number on
  // which nobody listens, so connecting is refused at once.
  int probe = platform::portsock::ListenTcp("127.0.0.1", 0, &closedPort);
  ASSERT_GE(probe, 0);
  close(probe);
  AddTcpPort(u"IP_closed", closedPort);
  AddLocalPort(u"USB009");  // no device behind it
  AddPrinter(u"Closed", u"IP_closed");
  AddPrinter(u"Unplugged", u"USB009");
  // This port was never added, so the lookup of its name fails before any connection is tried.
  AddPrinter(u"Gone", u"NOPORT:");

  const std::string job = MakeJob(1000000, 3);
  struct Case {
    const char16_t* printer;
    DWORD error;
  } cases[] = {{u"Closed", ERROR_CONNECTION_REFUSED}, {u"Unplugged", ERROR_DEVICE_NOT_CONNECTED},
               {u"Gone", ERROR_UNKNOWN_PORT}};
  for (const Case& c : cases) {
    // Spooling works even for a bad port; the failure belongs to the sending.
    DWORD id = Spool(c.printer, job);
    platform::DespoolResult r = platform::DespoolJob(id);
    EXPECT_EQ(r.error, c.error) << platform::ToUtf8(c.printer);
    JobView view = Job(c.printer, id);
    EXPECT_TRUE(view.status & JOB_STATUS_ERROR);
    EXPECT_FALSE(view.status & JOB_STATUS_PRINTING);
    // rfind with position 0 looks only at the start, so this tests for a prefix.
    EXPECT_EQ(view.statusText.rfind(u"Error - ", 0), 0u);
    // The text says what to do, as the queue shows it to a person.
    EXPECT_TRUE(view.statusText.ends_with(u", then restart the job")) << platform::ToUtf8(view.statusText);
  }

  // A printer that stops reading, one that drops the connection, one that
  // resets each connection at once.
  struct Peer {
    const char* scenario;
    DWORD error;
  } peers[] = {{"stall\n", ERROR_TIMEOUT}, {"drop-after 65536\n", ERROR_NETNAME_DELETED},
               {"refuse\n", ERROR_NETNAME_DELETED}};
  int n = 0;
  for (const Peer& p : peers) {
    // Each peer gets its own printer, port and directory (Peer0 on IP_Peer0 in peer0), so no state
    // is carried over. The counter moves on only when the directory name has been made.
    std::u16string name = u"Peer" + platform::FromUtf8(std::to_string(n)), port = u"IP_" + name;
    TestPrinter printer(root_ + "/peer" + std::to_string(n++), p.scenario, true, "");
    AddTcpPort(port.c_str(), printer.port());
    // Uses a retry time-out of 1 in place of the default 5, so that the stalled printer is given
    // up quickly.
    AddPrinter(name.c_str(), port.c_str(), kDriver, 1);
    DWORD id = Spool(name.c_str(), job);
    auto start = std::chrono::steady_clock::now();
    platform::DespoolResult r = platform::DespoolJob(id);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The job of 1,000,000 bytes is far longer than the 65536 after which the second printer drops
    // out, so the connection is lost in the middle of sending.
    EXPECT_EQ(r.error, p.error) << p.scenario << r.message;
    // The retry time-out is 1 s, the busy window without one 90 s.
    EXPECT_LT(seconds, 30.0) << p.scenario;
    const JobView view = Job(name.c_str(), id);
    EXPECT_TRUE(view.status & JOB_STATUS_ERROR) << p.scenario;
    EXPECT_NE(view.statusText.find(u", then restart the job"), std::u16string::npos)
        << p.scenario << platform::ToUtf8(view.statusText);
  }
}

// Cancels a job from another handle while it is being sent and expects the sender to notice, stop
// early and remove the job.
TEST_F(PortRoad, CancelledJobStopsAtTheNextChunkAndGoes) {
  std::string job = MakeJob(1500000, 4);
  AddLocalPort(u"USB002");
  std::string device = DevicePath(u"USB002");
  fs::create_directories(fs::path(device).parent_path());
  // Reading 16384 bytes at a time with a pause, the printer needs 92 reads for 1,500,000 bytes,
  // which leaves time for the cancel to arrive midway.
  TestPrinter printer(root_ + "/printer", "read-delay 20\nread-chunk 16384\n", false, device);
  AddPrinter(u"Slow", u"USB002");
  DWORD id = Spool(u"Slow", job);
  // DespoolJob blocks until the job is over, so the cancel has to come from a second thread.
  std::thread cancel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    HANDLE h = nullptr;
    if (OpenPrinterW(W(u"Slow"), &h, nullptr)) {
      // Level 0 with no data changes nothing about the job and only issues the command.
      SetJobW(h, id, 0, nullptr, JOB_CONTROL_CANCEL);
      ClosePrinter(h);
    }
  });
  platform::DespoolResult r = platform::DespoolJob(id);
  // Joined before any check, because the thread uses id by reference.
  cancel.join();
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  // Proves that the cancel took effect during the sending and not after it.
  EXPECT_LT(r.bytesSent, job.size());
  EXPECT_FALSE(Job(u"Slow", id).exists);
}

// A sender killed while it sends leaves the printer part of the job: the
// spooler then shows the job in error (never printed, never printing for
// ever) with its spool file kept, and sending it again gives the printer
// the whole job.
TEST_F(PortRoad, JobOfAKilledSenderIsInErrorAndGoesAgainWhole) {
  std::string job = MakeJob(1500000, 6);
  AddLocalPort(u"USB003");
  std::string device = DevicePath(u"USB003");
  fs::create_directories(fs::path(device).parent_path());
  TestPrinter printer(root_ + "/printer", "read-delay 20\nread-chunk 16384\n", false, device);
  AddPrinter(u"Slow", u"USB003");
  DWORD id = Spool(u"Slow", job);
  ASSERT_NE(id, 0u);
  // A separate process is needed, since a killed thread would take the test with it. The spooler's
  // state lies in files under the root, so both processes see the same job.
  pid_t sender = fork();
  ASSERT_GE(sender, 0);
  if (sender == 0) {
    platform::DespoolJob(id);
    // _exit skips the test framework's and the fixture's clean-up, which belong to the parent and
    // would remove the machine it still uses.
    _exit(0);
  }
  // Killed once the job is well under way.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls the queue every 5 ms, for at most 10 s, so a sender that never starts cannot hang the
  // test.
  while (!(Job(u"Slow", id).status & JOB_STATUS_PRINTING) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Lets some data reach the printer after the state has changed, so the kill falls in the middle
  // of the job.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // SIGKILL cannot be caught, so the sender has no chance to record an error or tidy up. The state
  // read below must therefore be worked out by whoever looks at the job.
  kill(sender, SIGKILL);
  int status = 0;
  waitpid(sender, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));  // it did not get to the end

  JobView view = Job(u"Slow", id);
  ASSERT_TRUE(view.exists);
  EXPECT_TRUE(view.status & JOB_STATUS_ERROR);
  EXPECT_FALSE(view.status & (JOB_STATUS_PRINTING | JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE));
  EXPECT_EQ(view.statusText.rfind(u"Error - ", 0), 0u);
  EXPECT_LT(printer.Job(1).size(), job.size());
  std::string kept;
  ASSERT_TRUE(platform::ReadJobBytes(id, kept));
  // The whole job must still be in the spool, not only the part that was not yet sent.
  EXPECT_EQ(kept.size(), job.size());

  // The same id is sent again from the test process, without spooling anew.
  platform::DespoolResult r = platform::DespoolJob(id);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << r.message;
  // The second transmission starts from the first byte and is a new job for the printer.
  EXPECT_TRUE(printer.Job(2) == job);
  view = Job(u"Slow", id);
  EXPECT_TRUE(view.status & JOB_STATUS_PRINTED);
  EXPECT_FALSE(view.status & (JOB_STATUS_PRINTING | JOB_STATUS_ERROR));
  // The .send file next to the job must be gone after a completed send.
  EXPECT_FALSE(fs::exists(root_ + "/spooler/jobs/" + std::to_string(id) + ".send"));
}

// A driver that names a language monitor prints through it: the monitor is
// loaded by InitializePrintMonitor2, gets MONITORINIT with working registry
// functions, opens the port beneath through pfnOpenPortEx and passes the
// job on.
TEST_F(PortRoad, DriverWithLanguageMonitorPrintsThroughIt) {
  // The test monitor is built as a shared object and copied to the name under which it is
  // registered, because the spooler loads it from the system directory.
  fs::copy_file(std::string(ZD_BIN_DIR) + "/zd_testmonitor.so", Linux(u"C:\\Windows\\System32\\ZDTESTMON.DLL"),
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(platform::AddLanguageMonitor(u"ZD Test Monitor", u"ZDTESTMON.DLL"), static_cast<DWORD>(ERROR_SUCCESS));
  TestPrinter printer(root_ + "/printer", "", true, "");
  AddTcpPort(u"IP_127.0.0.1", printer.port());
  AddPrinter(u"Monitored", u"IP_127.0.0.1", kMonitorDriver);
  const std::string job = MakeJob(50000, 5);
  DWORD id = Spool(u"Monitored", job);
  platform::DespoolResult r = platform::DespoolJob(id);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << r.message;
  EXPECT_TRUE(r.throughLanguageMonitor);
  EXPECT_TRUE(printer.Job(1) == job);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(platform::kMonitorsKey) + u"\\ZD Test Monitor").c_str(),
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  // Zeroed, with one WCHAR held back from the size, so the text is terminated even if the stored
  // value is not.
  WCHAR log[4096] = {};
  DWORD size = sizeof log - 2, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"Log", nullptr, &type, reinterpret_cast<LPBYTE>(log), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  // The log is the monitor's own record and fixes the order of calls. The job goes out in chunks
  // of 16384: three of them make 49152, and the last write carries the remaining 848 bytes.
  EXPECT_EQ(platform::ToUtf8(log), "OpenPortEx IP_127.0.0.1 Monitored\nStartDocPort " + std::to_string(id) +
                                       "\nWritePort 16384 ok\nWritePort 16384 ok\nWritePort 16384 ok\nWritePort " +
                                       std::to_string(50000 - 3 * 16384) + " ok\nEndDocPort\nClosePort\n");

  // A monitor the driver names but the machine lacks fails the job.
  AddDriver(u"Driver With Missing Monitor", u"Nobody");
  AddPrinter(u"Unmonitored", u"IP_127.0.0.1", u"Driver With Missing Monitor");
  DWORD missing = Spool(u"Unmonitored", job);
  // The job must fail and not fall back to sending straight to the port, which would have worked
  // here.
  EXPECT_EQ(platform::DespoolJob(missing).error, static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR));
  EXPECT_TRUE(Job(u"Unmonitored", missing).status & JOB_STATUS_ERROR);
}

// Two processes print to two printers at once; both jobs arrive whole.
TEST_F(PortRoad, TwoProcessesPrintToTwoPrintersAtOnce) {
  AddLocalPort(u"USB001");
  std::string device = DevicePath(u"USB001");
  fs::create_directories(fs::path(device).parent_path());
  // A single printer serves both ports and is started before the forks; the delay makes the two
  // transmissions likely to overlap.
  TestPrinter printer(root_ + "/printer", "read-delay 1\n", true, device);
  AddTcpPort(u"IP_127.0.0.1", printer.port());
  AddPrinter(u"Network", u"IP_127.0.0.1");
  AddPrinter(u"Local", u"USB001");
  // The seeds differ, so the two jobs cannot be mistaken for each other.
  const std::string jobs[2] = {MakeJob(400000, 6), MakeJob(400000, 7)};
  const char16_t* printers[2] = {u"Network", u"Local"};
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    if (children[i] == 0) {
      DWORD id = Spool(printers[i], jobs[i]);
      // The exit code is the child's only report: 0 means both spooled and sent. A test failure
      // recorded in the child would not reach the parent.
      _exit(id && platform::DespoolJob(id).error == ERROR_SUCCESS ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string a = printer.Job(1), b = printer.Job(2);
  // Either job may get to the printer first, so both orders are accepted, but each must be
  // complete and unmixed.
  EXPECT_TRUE((a == jobs[0] && b == jobs[1]) || (a == jobs[1] && b == jobs[0]));
}

// A job whose spool file is gone when it is sent, on the port road (RAW)
// and on the print processor's (a journal, played first): the job is in
// error with what happened, also for a later look at the queue, and the
// printer gets nothing.
TEST_F(PortRoad, AJobWhoseSpoolFileIsGoneSaysSo) {
  TestPrinter printer(root_ + "/printer", "", true, "");
  // Makes sure the printer really listens; otherwise receiving no jobs at the end would prove
  // nothing.
  ASSERT_NE(printer.port(), 0u);
  AddTcpPort(u"IP_127.0.0.1", printer.port());
  AddPrinter(u"Office", u"IP_127.0.0.1");
  for (const char16_t* datatype : {u"RAW", platform::kJournalDatatype}) {
    SCOPED_TRACE(platform::ToUtf8(datatype));
    // The bytes are not a real journal, which does not matter because the file is removed before
    // anything could play it.
    const DWORD id = Spool(u"Office", MakeJob(4000, 5), nullptr, datatype);
    ASSERT_NE(id, 0u);
    const std::string spool = root_ + "/spooler/jobs/" + std::to_string(id) + ".spl";
    // Only the spool file goes. The job's entry stays in the queue, so there is still something to
    // carry the error.
    ASSERT_TRUE(fs::remove(spool)) << spool;
    platform::DespoolResult r = platform::DespoolJob(id);
    EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    const std::u16string text = u"Error - the job's spool file " + platform::FromUtf8(spool) +
                                u" is gone, so there is nothing to send: print the document again";
    // The result holds the message without the queue's prefix: "Error - " is 8 characters long.
    EXPECT_EQ(platform::FromUtf8(r.message), text.substr(8));
    // The second look shows that reading the job neither clears nor rewrites its error.
    for (int look = 0; look < 2; ++look) {
      JobView view = Job(u"Office", id);
      ASSERT_TRUE(view.exists);
      EXPECT_TRUE(view.status & JOB_STATUS_ERROR);
      EXPECT_FALSE(view.status & JOB_STATUS_PRINTING);
      EXPECT_EQ(view.statusText, text);
    }
  }
  // Checked after both datatypes: the missing file is noticed before any job reaches the printer.
  EXPECT_EQ(printer.JobCount(), 0);
}

}  // namespace
