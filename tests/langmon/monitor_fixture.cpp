/*
 * Surrounds the monitor under test with a scripted port monitor below it and a recording registry
 * table beside it, and fills the spooler with the drivers, printers and ports that tests need. The
 * monitor calls the functions of FakeTable, which take their script from one shared FakePort and
 * leave counts and bytes there for tests to read through Fake(). Registry calls are logged in one
 * shared RegistryLog and then passed on to the spooler's own functions. SetUp resets both shared
 * objects before each test. Init must come before any call through table_; OpenPort runs it when
 * it has not been done.
 */
#include "tests/langmon/monitor_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>

#include "platform/system/machine.h"

namespace lmtest {

namespace fs = std::filesystem;

RegistryLog& RegLog() {
  static RegistryLog log;
  return log;
}

namespace {

// A null name is logged as "(null)", since building a string from a null pointer is not allowed.
std::string Narrow(LPCWSTR text) { return text ? platform::ToUtf8(text) : std::string("(null)"); }

// Like the other recorders, it logs before it forwards and returns the result unchanged, so a call
// that fails is in the log too.
LONG WINAPI RecCreateKey(HANDLE root, LPCWSTR subKey, DWORD options, REGSAM sam, PSECURITY_ATTRIBUTES sa,
                         PHANDLE result, PDWORD disposition, HANDLE spooler) {
  RegLog().calls.push_back("CreateKey " + Narrow(subKey));
  return platform::SpoolerMonitorReg()->fnCreateKey(root, subKey, options, sam, sa, result, disposition, spooler);
}
LONG WINAPI RecOpenKey(HANDLE root, LPCWSTR subKey, REGSAM sam, PHANDLE result, HANDLE spooler) {
  RegLog().calls.push_back("OpenKey " + Narrow(subKey));
  return platform::SpoolerMonitorReg()->fnOpenKey(root, subKey, sam, result, spooler);
}
LONG WINAPI RecCloseKey(HANDLE key, HANDLE spooler) {
  RegLog().calls.push_back("CloseKey");
  return platform::SpoolerMonitorReg()->fnCloseKey(key, spooler);
}
// Tests match this text from its start, as in "SetValue Installed Memory type 3 size 4", so a
// change of wording or order here breaks them.
LONG WINAPI RecSetValue(HANDLE key, LPCWSTR value, DWORD type, const BYTE* data, DWORD size, HANDLE spooler) {
  RegLog().calls.push_back("SetValue " + Narrow(value) + " type " + std::to_string(type) + " size " +
                           std::to_string(size));
  return platform::SpoolerMonitorReg()->fnSetValue(key, value, type, data, size, spooler);
}
LONG WINAPI RecQueryValue(HANDLE key, LPCWSTR value, PDWORD type, PBYTE data, PDWORD size, HANDLE spooler) {
  RegLog().calls.push_back("QueryValue " + Narrow(value));
  return platform::SpoolerMonitorReg()->fnQueryValue(key, value, type, data, size, spooler);
}

FakePort g_fake;
// Only a non-null marker: the fake functions ignore their handle, so all ports opened on this
// table share the same script and counters.
HANDLE const kFakePortHandle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5054));

// Refused opens are counted too, so opens is the number of attempts.
BOOL WINAPI FakeOpenPort(HANDLE, LPWSTR, PHANDLE handle) {
  ++g_fake.opens;
  if (g_fake.refuseOpen) {
    SetLastError(g_fake.openError);
    return FALSE;
  }
  *handle = kFakePortHandle;
  return TRUE;
}
BOOL WINAPI FakeStartDocPort(HANDLE, LPWSTR, DWORD, DWORD, LPBYTE) {
  ++g_fake.starts;
  return TRUE;
}
BOOL WINAPI FakeWritePort(HANDLE, LPBYTE buffer, DWORD size, LPDWORD written) {
  *written = 0;
  // failAllWrites fails writes until it is cleared, while failWrites counts down: with 1, the next
  // write fails and the one after it goes through. A failed write adds nothing to written, so that
  // string holds just the bytes the port took.
  if (g_fake.failAllWrites || g_fake.failWrites > 0) {
    if (g_fake.failWrites > 0) --g_fake.failWrites;
    SetLastError(g_fake.writeError);
    return FALSE;
  }
  g_fake.written.append(reinterpret_cast<const char*>(buffer), size);
  g_fake.writeSizes.push_back(size);
  *written = size;
  return TRUE;
}
// Hands out toRead piece by piece and removes what it gave: 10 bytes read with a size of 4 come as
// 4, 4 and 2. After that a read still succeeds, with 0 bytes.
BOOL WINAPI FakeReadPort(HANDLE, LPBYTE buffer, DWORD size, LPDWORD read) {
  std::lock_guard<std::mutex> lock(g_fake.ioMutex);
  ++g_fake.reads;
  DWORD n = static_cast<DWORD>(std::min<size_t>(size, g_fake.toRead.size()));
  memcpy(buffer, g_fake.toRead.data(), n);
  g_fake.toRead.erase(0, n);
  *read = n;
  return TRUE;
}
BOOL WINAPI FakeEndDocPort(HANDLE) {
  ++g_fake.ends;
  if (g_fake.failEnd) {
    SetLastError(g_fake.endError);
    return FALSE;
  }
  return TRUE;
}
BOOL WINAPI FakeClosePort(HANDLE) {
  ++g_fake.closes;
  return TRUE;
}
// Answers a control only when the script has a value for it and the buffers are large enough. What
// no branch takes ends in ERROR_INVALID_FUNCTION, as from a port that does not know the control.
BOOL WINAPI FakeGetPrinterData(HANDLE, DWORD control, LPWSTR, LPWSTR in, DWORD cbIn, LPWSTR out, DWORD cbOut,
                               LPDWORD returned) {
  std::lock_guard<std::mutex> lock(g_fake.ioMutex);
  // Recorded before any answer is chosen, so refused controls are listed as well and a test can
  // show that one was not sent.
  g_fake.controls.push_back(control);
  if (returned) *returned = 0;
  // Checked before vendorAnswers, so the CRC error wins when both are set.
  if (control == IOCTL_USBPRINT_VENDOR_GET_COMMAND && g_fake.vendorCrc) {
    SetLastError(ERROR_CRC);
    return FALSE;
  }
  // Gives the whole answer or none: with too little room nothing is copied and the returned count
  // stays 0.
  auto answer = [&](const void* bytes, DWORD size) {
    if (!out || cbOut < size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    memcpy(out, bytes, size);
    if (returned) *returned = size;
    return TRUE;
  };
  if (control == IOCTL_USBPRINT_VENDOR_GET_COMMAND && g_fake.vendorAnswers) return answer(&g_fake.vendorStatus, 4);
  // A negative value means no answer, because 0 is itself a possible status byte.
  if (control == IOCTL_PAR_QUERY_INFORMATION && g_fake.parallelStatus >= 0) {
    BYTE status = static_cast<BYTE>(g_fake.parallelStatus);
    return answer(&status, 1);
  }
  if (control == IOCTL_PAR_GET_DEVICE_CAPS && g_fake.caps) return answer(&g_fake.caps, 2);
  if (control == IOCTL_IEEE1284_GET_MODE && (g_fake.readMode || g_fake.writeMode)) {
    USHORT modes[2] = {g_fake.readMode, g_fake.writeMode};
    return answer(modes, 4);
  }
  // Accepts whatever modes are asked for and echoes them back. The pair is noted in hexadecimal,
  // so modes 16 and 1 are recorded as "10/1".
  if (control == IOCTL_IEEE1284_NEGOTIATE && in && cbIn >= 4) {
    USHORT modes[2];
    memcpy(modes, in, 4);
    char text[16];
    snprintf(text, sizeof text, "%x/%x", modes[0], modes[1]);
    g_fake.negotiated.push_back(text);
    return answer(modes, 4);
  }
  // The ID is copied without a NUL, so its length is known only from the returned count. An empty
  // ID plays a printer that has none, and a buffer that is too small gets the same error.
  if (control == IOCTL_PAR_QUERY_DEVICE_ID) {
    if (g_fake.deviceId.empty() || g_fake.deviceId.size() > cbOut) {
      SetLastError(ERROR_INVALID_FUNCTION);
      return FALSE;
    }
    memcpy(out, g_fake.deviceId.data(), g_fake.deviceId.size());
    if (returned) *returned = static_cast<DWORD>(g_fake.deviceId.size());
    return TRUE;
  }
  if (control == IOCTL_USBPRINT_SOFT_RESET) return TRUE;
  if (control == IOCTL_SERIAL_GET_TIMEOUTS && cbOut >= sizeof(SERIAL_TIMEOUTS)) {
    memcpy(out, &g_fake.serial, sizeof(SERIAL_TIMEOUTS));
    if (returned) *returned = sizeof(SERIAL_TIMEOUTS);
    return TRUE;
  }
  // What is set here is what the next IOCTL_SERIAL_GET_TIMEOUTS returns, so a time-out set during
  // one job is seen by the next.
  if (control == IOCTL_SERIAL_SET_TIMEOUTS && in && cbIn >= sizeof(SERIAL_TIMEOUTS)) {
    memcpy(&g_fake.serial, in, sizeof(SERIAL_TIMEOUTS));
    return TRUE;
  }
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}
BOOL WINAPI FakeSetPortTimeOuts(HANDLE, LPCOMMTIMEOUTS timeouts, DWORD) {
  g_fake.timeouts = *timeouts;
  return TRUE;
}

}  // namespace

// Starts from a copy of the spooler's table and replaces five members; the others keep working but
// are not logged. The table is static because the monitor is given a pointer to it.
PMONITORREG RecordingMonitorReg() {
  static MONITORREG reg = [] {
    MONITORREG r = *platform::SpoolerMonitorReg();
    r.fnCreateKey = RecCreateKey;
    r.fnOpenKey = RecOpenKey;
    r.fnCloseKey = RecCloseKey;
    r.fnSetValue = RecSetValue;
    r.fnQueryValue = RecQueryValue;
    return r;
  }();
  return &reg;
}

FakePort& Fake() { return g_fake; }


// Sets pfnOpenPort but not pfnOpenPortEx, and members not assigned here stay null. The two flags
// are read while the table is built, so changing them later has no effect on a table already made.
MONITOR2 FakeTable() {
  MONITOR2 t{};
  t.cbSize = sizeof t;
  t.pfnOpenPort = FakeOpenPort;
  t.pfnStartDocPort = FakeStartDocPort;
  t.pfnWritePort = FakeWritePort;
  t.pfnReadPort = FakeReadPort;
  t.pfnEndDocPort = FakeEndDocPort;
  t.pfnClosePort = FakeClosePort;
  if (g_fake.withPrinterData) t.pfnGetPrinterDataFromPort = FakeGetPrinterData;
  if (g_fake.withTimeouts) t.pfnSetPortTimeOuts = FakeSetPortTimeOuts;
  return t;
}

void MonitorTest::SetUp() {
  FreshMachine::SetUp();
  // Rebuilt in place to bring every field back to its default: the mutex inside makes the object
  // impossible to assign. The address stays the same.
  g_fake.~FakePort();
  new (&g_fake) FakePort();
  RegLog().calls.clear();
  PlatformSetVersion(PLATFORM_VERSION_7);
  // The folder must exist before AddDriver writes into it, since ofstream does not create
  // directories.
  fs::create_directories(DriverFolder());
  AddDriver(kDriver);
}

void MonitorTest::TearDown() {
  // Null when the test never initialised the monitor. The shutdown comes before the machine under
  // it is taken down.
  if (hMonitor_) LmShutdown(hMonitor_);
  hMonitor_ = nullptr;
  // A test may have lowered the version, and the next one must not inherit that.
  PlatformSetVersion(PLATFORM_VERSION_7);
  FreshMachine::TearDown();
}

void MonitorTest::AddDriver(const char16_t* name, const char16_t* monitor) {
  // The three files named in the driver record are created first; their content does not matter
  // here.
  for (const char* file : {"ZDHK_UM.DLL", "ZDHK_UI.DLL", "ZDHK.DAT"})
    std::ofstream(DriverFolder() + "/" + file) << "x";
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = W(name);
  info.pDriverPath = W(u"ZDHK_UM.DLL");
  info.pDataFile = W(u"ZDHK.DAT");
  info.pConfigFile = W(u"ZDHK_UI.DLL");
  info.pMonitorName = monitor ? W(monitor) : nullptr;
  info.pDefaultDataType = W(u"RAW");
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)));
}

void MonitorTest::AddPrinter(const char16_t* name, const char16_t* port, const char16_t* driver,
                             DWORD retrySeconds) {
  PRINTER_INFO_2W info{};
  std::u16string n = name, p = port, d = driver;
  info.pPrinterName = n.data();
  info.pPortName = p.data();
  info.pDriverName = d.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(h, nullptr);
  ClosePrinter(h);
  // PRINTER_INFO_2 has no field for the retry time-out, so it takes a second call at level 5.
  SetRetrySeconds(name, port, retrySeconds);
}

void MonitorTest::SetRetrySeconds(const char16_t* printer, const char16_t* port, DWORD seconds) {
  std::u16string n = printer, p = port;
  HANDLE h = nullptr;
  // Changing a printer's settings needs more rights than a plain open asks for.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(n.data(), &h, &all));
  PRINTER_INFO_5W five{};
  // Level 5 sets the port and attributes along with the time-out, so callers must pass the
  // printer's current port or it would be moved.
  five.pPrinterName = n.data();
  five.pPortName = p.data();
  five.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  five.TransmissionRetryTimeout = seconds;
  EXPECT_TRUE(SetPrinterW(h, 5, reinterpret_cast<LPBYTE>(&five), 0)) << GetLastError();
  ClosePrinter(h);
}

void MonitorTest::AddLocalPort(const char16_t* name, const std::string& device) {
  platform::PortDefinition port;
  port.name = name;
  port.kind = platform::LocalPortKind(name);
  port.device = device;
  ASSERT_EQ(platform::AddPort(port), static_cast<DWORD>(ERROR_SUCCESS));
}

void MonitorTest::WriteCapabilityFile(const std::string& fileName, const std::string& text) {
  std::ofstream(DriverFolder() + "/" + fileName) << text;
}

// Builds one section for the driver "VEK CL4100 QC" from lines such as "StatusRequest=1\r\n". The
// file name is fixed, so a second call replaces the first set of keys.
void MonitorTest::WriteCapability(const std::string& keys) {
  WriteCapabilityFile("zwtest.cap", "[Capability]\r\nVEK CL4100 QC=CL4100\r\n\r\n[CL4100]\r\n" + keys);
}

LPMONITOR2 MonitorTest::Init() {
  init_.cbSize = sizeof init_;
  init_.hSpooler = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5350));
  init_.hckRegistryRoot = HKEY_LOCAL_MACHINE;
  init_.pMonitorReg = RecordingMonitorReg();
  init_.bLocal = TRUE;
  table_ = InitializePrintMonitor2(&init_, &hMonitor_);
  below_ = FakeTable();
  return table_;
}

// Returns null when the open fails and leaves the error for the test to read with GetLastError.
HANDLE MonitorTest::OpenPort(const char16_t* port, const char16_t* printer) {
  if (!table_) Init();
  HANDLE h = nullptr;
  std::u16string p = port, n = printer;
  if (!table_->pfnOpenPortEx(hMonitor_, kFakeMonitor, p.data(), n.data(), &h, &below_)) return nullptr;
  return h;
}

BOOL MonitorTest::StartDoc(HANDLE port, DWORD jobId, const char16_t* docName, const char16_t* printer) {
  DOC_INFO_1W doc{};
  // Kept in a member so that the text outlives this call. A null docName is passed on as a null
  // pointer, not as an empty name.
  docName_ = docName ? docName : u"";
  doc.pDocName = docName ? docName_.data() : nullptr;
  doc.pDatatype = W(u"RAW");
  std::u16string n = printer;
  return table_->pfnStartDocPort(port, n.data(), jobId, 1, reinterpret_cast<LPBYTE>(&doc));
}

BOOL MonitorTest::Write(HANDLE port, const std::string& bytes, DWORD* written) {
  DWORD local = 0;
  // The port call takes a writable buffer, so it gets a copy and the caller's string cannot
  // change.
  std::string copy = bytes;
  return table_->pfnWritePort(port, reinterpret_cast<LPBYTE>(copy.data()), static_cast<DWORD>(copy.size()),
                              written ? written : &local);
}

// Returns 0xFFFFFFFF when the printer cannot be opened or read.
DWORD MonitorTest::SpoolerStatus(const char16_t* printer) {
  HANDLE h = nullptr;
  std::u16string n = printer;
  if (!OpenPrinterW(n.data(), &h, nullptr)) return 0xFFFFFFFF;
  DWORD needed = 0;
  // This call has no buffer and serves only to learn the size needed.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  // Elements of 8 bytes keep the record's pointers aligned. The extra one covers the remainder:
  // 100 bytes needed give 13 elements, or 104 bytes.
  std::vector<uint64_t> buffer(needed / 8 + 1);
  DWORD status = 0xFFFFFFFF;
  if (GetPrinterW(h, 2, reinterpret_cast<LPBYTE>(buffer.data()), static_cast<DWORD>(buffer.size() * 8), &needed))
    status = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->Status;
  ClosePrinter(h);
  return status;
}

}  // namespace lmtest
