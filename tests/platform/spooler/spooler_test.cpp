// The print spooler: size-first records, packing, access rights, printers,
// drivers, printer data, jobs and the state shared between processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "tests/support/fresh_machine.h"
#include "tests/support/recording_printer.h"

namespace {

using zdtest::FreshMachine;

// Win32 records and calls take non-const LPWSTR even for text they just read, so the const of a
// literal is cast away here. Use it for input arguments alone: writing through the result into a
// literal is undefined. Null passes through unchanged, which the default environment and the null
// server name rely on.
LPWSTR W(const char16_t* text) { return const_cast<LPWSTR>(text); }

// Null turns into the text "(null)" because building a string from a null pointer is undefined. It
// also keeps null apart from empty: a check against u"" fails with a readable message when the
// field is null.
std::u16string Str(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }

constexpr const char16_t* kDriverName = u"ZDHK Test Driver";
constexpr const char16_t* kPrinterName = u"ZDHK Test";
// The last folder, 3, goes with the cVersion of 3 that InstallDriver passes. The spooler's paths
// for the driver files are expected to start with this text and a backslash.
constexpr const char16_t* kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

// A DEVMODE with 16 private bytes after the public part.
std::vector<BYTE> MakeDevMode(SHORT copies) {
  // The vector is sized for the public structure plus the private bytes; dmDriverExtra below has
  // to state the same 16, since a DEVMODE's full length is dmSize + dmDriverExtra. Changing one
  // without the other would make the record lie about its length.
  std::vector<BYTE> bytes(sizeof(DEVMODEW) + 16);
  DEVMODEW dm{};
  std::u16string name = kPrinterName;
  // Copies 2 bytes per character and no terminator: "ZDHK Test" is 9 characters, so 18 bytes. The
  // zero after it comes from dm{}. The device name field holds 32 characters, so a longer
  // kPrinterName has to stay below that.
  memcpy(dm.dmDeviceName, name.c_str(), 2 * name.size());
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = 16;
  dm.dmFields = DM_COPIES;
  dm.dmCopies = copies;
  memcpy(bytes.data(), &dm, sizeof dm);
  // The private bytes run from 0xA0 to 0xAF, all different, so a comparison of the whole record
  // notices when they are lost, shifted or cut short.
  for (int i = 0; i < 16; ++i) bytes[sizeof(DEVMODEW) + i] = static_cast<BYTE>(0xA0 + i);
  return bytes;
}

// Registers a driver through a level 3 record with bare file names. A null environment stands for
// the machine's own, which reads back as "Windows x64". The name and environment together identify
// a driver, so one name can be installed once for x64 and again for x86.
BOOL InstallDriver(const char16_t* name, const char16_t* environment = nullptr) {
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = W(name);
  info.pEnvironment = W(environment);
  info.pDriverPath = W(u"ZDHK_UM.DLL");
  info.pDataFile = W(u"ZDHK.DAT");
  info.pConfigFile = W(u"ZDHK_UI.DLL");
  info.pHelpFile = W(u"ZDHK.HLP");
  // A list of texts that ends with an empty one. The literal spells out the zero after each name,
  // and the compiler adds one more, which is the closing empty text. Dropping the last \0 would
  // leave the list without its end.
  info.pDependentFiles = W(u"ZDHK.CAP\0ZDHKS.DLL\0");
  info.pMonitorName = W(u"ZDDMN085");
  info.pDefaultDataType = W(u"RAW");
  return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info));
}

// The fields of a PRINTER_INFO_2 for AddPrinter, kept alive with their texts.
struct PrinterSpec {
  // The defaults describe a printer that AddPrinter accepts once the driver is installed. A test
  // changes the one member it is about and leaves the rest. Share and processor start empty, which
  // Info() passes on as null.
  std::u16string name = kPrinterName, share, port = u"USB001", driver = kDriverName, comment = u"Second floor",
                 location = u"Room 2", processor;
  DWORD attributes = PRINTER_ATTRIBUTE_QUEUED;
  DWORD priority = 1;
  std::vector<BYTE> devMode = MakeDevMode(1);
  // The record holds pointers into this object's strings and vector. The object must outlive the
  // record, and a member changed after the call may leave a pointer dangling, so make changes
  // first and call Info() last.
  PRINTER_INFO_2W Info() {
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pShareName = share.empty() ? nullptr : share.data();
    // An empty port is passed as a pointer to an empty text, not as null. The NoPort case depends
    // on this to get ERROR_UNKNOWN_PORT.
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    info.pComment = comment.data();
    info.pLocation = location.data();
    // An empty processor becomes null, which leaves the choice to the spooler; the printer then
    // reads back with "winprint". A name that is given has to be a known print processor, or the
    // add is refused.
    info.pPrintProcessor = processor.empty() ? nullptr : processor.data();
    info.pDevMode = devMode.empty() ? nullptr : reinterpret_cast<LPDEVMODEW>(devMode.data());
    info.Attributes = attributes;
    info.Priority = priority;
    return info;
  }
};

// Takes the spec by value so that the texts the record points to live in this call until
// AddPrinterW returns. The result is null on failure, with the reason in GetLastError; otherwise
// the caller has to close the handle.
HANDLE AddTestPrinter(PrinterSpec spec) {
  PRINTER_INFO_2W info = spec.Info();
  return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

// Asks for exactly the given rights; 0 means default access, which reads but does not administer.
// A failure is recorded without stopping the test, because a function with a result cannot use
// ASSERT, and null comes back. In a forked child that record never reaches the parent, so code
// there must test the handle itself.
HANDLE Open(const char16_t* name, ACCESS_MASK access) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  EXPECT_TRUE(OpenPrinterW(W(name), &h, &defaults)) << GetLastError();
  return h;
}

// A whole size-first read into a vector.
std::vector<BYTE> Fetch(const std::function<BOOL(LPBYTE, DWORD, DWORD*)>& call) {
  DWORD needed = 0;
  // The first call has to fail with ERROR_INSUFFICIENT_BUFFER. An empty vector therefore stands
  // for two things: another error, or a call that succeeded with nothing to return. Printer data
  // reports short buffers as ERROR_MORE_DATA, so those calls cannot go through here.
  if (call(nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
  std::vector<BYTE> buf(needed);
  if (!call(buf.data(), needed, &needed)) return {};
  // The records hold absolute addresses into this storage. Returning the local vector keeps the
  // same storage, so they stay valid, but a copy of the vector would still point into the original
  // one.
  return buf;
}

std::vector<BYTE> FetchPrinter(HANDLE h, DWORD level) {
  return Fetch([&](LPBYTE b, DWORD cb, DWORD* n) { return GetPrinterW(h, level, b, cb, n); });
}

std::vector<BYTE> FetchJob(HANDLE h, DWORD id, DWORD level) {
  return Fetch([&](LPBYTE b, DWORD cb, DWORD* n) { return GetJobW(h, id, level, b, cb, n); });
}

// Every test gets a machine of its own with one driver and one printer. printer_ is the handle
// AddPrinter returned, and it carries the rights to change the printer, unlike a handle opened
// with default access.
class SpoolerTest : public FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    // The driver goes in before the printer because AddPrinter refuses a driver name it does not
    // know.
    ASSERT_TRUE(InstallDriver(kDriverName)) << GetLastError();
    printer_ = AddTestPrinter(PrinterSpec());
    ASSERT_NE(printer_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and one test closes the handle itself, so null
    // has to be accepted here.
    if (printer_) ClosePrinter(printer_);
    // Disarms the write fault hook, so a countdown left over by a test that ended early cannot
    // fail a write in the next one.
    PlatformFailWritePrinter(0);
    FreshMachine::TearDown();
  }

  // Starts a document without an output file or a data type; the job then reads back as "RAW".
  // Returns the job id, or 0 on failure. A handle holds one open document at a time, so a second
  // call before EndDocPrinter or AbortPrinter gives 0.
  DWORD StartJob(HANDLE h, const char16_t* document) {
    DOC_INFO_1W doc{W(document), nullptr, nullptr};
    return StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  }
  // The count is compared on success alone, so tests can also call this where they expect the
  // write to be refused and then look at GetLastError.
  BOOL Write(HANDLE h, const std::string& bytes) {
    DWORD written = 0;
    BOOL ok = WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written);
    if (ok) {
      EXPECT_EQ(written, bytes.size());
    }
    return ok;
  }
  // Reads the status through the fixture's handle, whichever handle started the job. A job that
  // cannot be read gives all bits set, which a check for a clear bit does not mistake for a real
  // status.
  DWORD JobStatus(DWORD id) {
    auto buf = FetchJob(printer_, id, 1);
    return buf.empty() ? 0xFFFFFFFFu : reinterpret_cast<JOB_INFO_1W*>(buf.data())->Status;
  }

  // Owned by the fixture. A test that closes it has to set it to null, or TearDown closes it a
  // second time.
  HANDLE printer_ = nullptr;
};

// ---------------------------------------------------------------- size-first calls

struct SizeCase {
  // Also the suffix of the generated test name, so it must be unique in the list and made of
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  size_t recordSize;               // 0: a plain text result
  // Byte offsets within one record. They stay empty for a text result, which leaves the pointer
  // checks with nothing to do.
  std::vector<size_t> pointers;    // pointer fields of a record
  // Makes the call; *count receives the records returned (Get calls: 1).
  std::function<BOOL(HANDLE printer, DWORD job, LPBYTE, DWORD, DWORD*, DWORD* count)> call;
};
// GoogleTest finds this by the argument's type and prints the short name in its messages instead
// of the raw bytes of the case. It has to stay in the same namespace as the type.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// Lists the offsets of adjacent pointer fields, both ends included, in steps of the 8 bytes of a
// 64-bit pointer: Offsets(8, 24) gives 8, 16 and 24, and Offsets(0, 0) gives one field at the
// start.
std::vector<size_t> Offsets(size_t from, size_t to) {
  std::vector<size_t> v;
  for (size_t o = from; o <= to; o += 8) v.push_back(o);
  return v;
}

// Binds the level and returns a call in the common shape of SizeCase. The level is captured by
// value because the returned function outlives this one. GetPrinter has no count argument, so the
// wrapper reports one record itself.
auto GetPrinterCall(DWORD level) {
  return [level](HANDLE p, DWORD, LPBYTE b, DWORD cb, DWORD* n, DWORD* count) {
    *count = 1;
    return GetPrinterW(p, level, b, cb, n);
  };
}
// Enumerates the whole machine, so the printer handle goes unused and the spooler fills in the
// count. Asking for connections as well adds no records on a machine that has none.
auto EnumPrintersCall(DWORD level) {
  return [level](HANDLE, DWORD, LPBYTE b, DWORD cb, DWORD* n, DWORD* count) {
    return EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, level, b, cb, n, count);
  };
}
auto GetDriverCall(DWORD level) {
  return [level](HANDLE p, DWORD, LPBYTE b, DWORD cb, DWORD* n, DWORD* count) {
    *count = 1;
    return GetPrinterDriverW(p, nullptr, level, b, cb, n);
  };
}
// Null server and null environment list the drivers of this machine's own environment; the
// fixture's SetUp puts two there, so these cases pack more than one record.
auto EnumDriversCall(DWORD level) {
  return [level](HANDLE, DWORD, LPBYTE b, DWORD cb, DWORD* n, DWORD* count) {
    return EnumPrinterDriversW(nullptr, nullptr, level, b, cb, n, count);
  };
}
auto GetJobCall(DWORD level) {
  return [level](HANDLE p, DWORD job, LPBYTE b, DWORD cb, DWORD* n, DWORD* count) {
    *count = 1;
    return GetJobW(p, job, level, b, cb, n);
  };
}
// Asks for up to 10 jobs from position 0. The job id is unused, since the one job that SetUp
// starts is the whole queue.
auto EnumJobsCall(DWORD level) {
  return [level](HANDLE p, DWORD, LPBYTE b, DWORD cb, DWORD* n, DWORD* count) {
    return EnumJobsW(p, 0, 10, level, b, cb, n, count);
  };
}

// Gives the parameterised calls something to return: a second driver for the enumerations and a
// job with a page and some bytes. The document is left open on purpose, so the job stays in the
// queue while the calls run.
class SpoolerSizeFirstTest : public SpoolerTest, public ::testing::WithParamInterface<SizeCase> {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    ASSERT_TRUE(InstallDriver(u"ZDHK Second Driver"));
    job_ = StartJob(printer_, u"Document");
    ASSERT_NE(job_, 0u);
    ASSERT_TRUE(StartPagePrinter(printer_));
    ASSERT_TRUE(Write(printer_, "page"));
  }
  DWORD job_ = 0;
};

// Every pointer of the records points into [low, high) of the buffer, and
// every text ends there.
void ExpectPointersInside(const SizeCase& c, const BYTE* buf, DWORD count, const BYTE* low, const BYTE* high) {
  for (DWORD i = 0; i < count; ++i) {
    for (size_t off : c.pointers) {
      const BYTE* p;
      // Copies the pointer out of the raw bytes, so no cast to a record type is needed and the
      // same loop serves all the structures through their offsets alone.
      memcpy(&p, buf + i * c.recordSize + off, sizeof p);
      // Null is a proper value for an optional field, such as the server name of a local printer,
      // so it is passed over and not treated as an address outside the buffer.
      if (!p) continue;
      EXPECT_TRUE(p >= low && p < high) << "record " << i << " field at " << off;
    }
  }
}

// Runs one call through the whole size protocol: no buffer, one byte too few, exactly enough, and
// more than enough. The needed size from the first step has to come back unchanged in the next
// two, and count is read only after a success.
TEST_P(SpoolerSizeFirstTest, NullTooSmallAndExact) {
  const SizeCase& c = GetParam();
  DWORD needed = 0, count = 0;
  SetLastError(0);
  EXPECT_FALSE(c.call(printer_, job_, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // More than the fixed record is needed because the texts follow it in the same buffer. For a
  // plain text result recordSize is 0, and this asks merely for a size above zero.
  ASSERT_GT(needed, c.recordSize);

  const size_t slack = 64;
  // 64 bytes beyond the needed size are filled with 0xCD, and the spooler is never told about them
  // in the calls on this buffer. A changed byte there means the call wrote past the size it was
  // given.
  std::vector<BYTE> buf(needed + slack, 0xCD);
  DWORD again = 0;
  SetLastError(0);
  // One byte short has to fail as a whole. The check after it demands that the buffer still be all
  // 0xCD, so a call may not fill in part of the records before it finds that the rest does not
  // fit.
  EXPECT_FALSE(c.call(printer_, job_, buf.data(), needed - 1, &again, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(again, needed);
  EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](BYTE b) { return b == 0xCD; })) << "written on failure";

  ASSERT_TRUE(c.call(printer_, job_, buf.data(), needed, &again, &count)) << GetLastError();
  EXPECT_EQ(again, needed);
  EXPECT_GE(count, 1u);
  EXPECT_TRUE(std::all_of(buf.begin() + needed, buf.end(), [](BYTE b) { return b == 0xCD; })) << "overrun";
  // With the exact size, the records take the first count * recordSize bytes and the variable
  // parts the rest, so a pointer into the record area is as wrong as one past the end.
  ExpectPointersInside(c, buf.data(), count, buf.data() + count * c.recordSize, buf.data() + needed);

  // In a larger buffer the variable parts move to its end.
  std::vector<BYTE> big(needed + slack, 0xCD);
  ASSERT_TRUE(c.call(printer_, job_, big.data(), static_cast<DWORD>(big.size()), &again, &count));
  // What is left after the fixed records is the variable part. Say needed is 300 with one record
  // of 136: the variable part is 164, the larger buffer is 364, and pointers must lie from 364 -
  // 164 - 8 = 192 up to 364. The 8 bytes leave room for alignment, which can shift with the
  // buffer's size.
  size_t variable = needed - count * c.recordSize;
  ExpectPointersInside(c, big.data(), count, big.data() + big.size() - variable - 8, big.data() + big.size());
}

// The offsets follow the 64-bit layouts. A record that opens with a DWORD, such as JOB_INFO_1 or
// DRIVER_INFO_2, has 4 bytes of padding after it, so its pointers start at 8; PRINTER_INFO_2
// starts with 13 pointers in a row, hence 0 to 96. A new case needs offsets that cover pointer
// fields alone.
INSTANTIATE_TEST_SUITE_P(
    Calls, SpoolerSizeFirstTest,
    ::testing::Values(
        SizeCase{"GetPrinter1", sizeof(PRINTER_INFO_1W), Offsets(8, 24), GetPrinterCall(1)},
        SizeCase{"GetPrinter2", sizeof(PRINTER_INFO_2W), Offsets(0, 96), GetPrinterCall(2)},
        SizeCase{"GetPrinter4", sizeof(PRINTER_INFO_4W), Offsets(0, 8), GetPrinterCall(4)},
        SizeCase{"GetPrinter5", sizeof(PRINTER_INFO_5W), Offsets(0, 8), GetPrinterCall(5)},
        SizeCase{"EnumPrinters1", sizeof(PRINTER_INFO_1W), Offsets(8, 24), EnumPrintersCall(1)},
        SizeCase{"EnumPrinters2", sizeof(PRINTER_INFO_2W), Offsets(0, 96), EnumPrintersCall(2)},
        SizeCase{"EnumPrinters4", sizeof(PRINTER_INFO_4W), Offsets(0, 8), EnumPrintersCall(4)},
        SizeCase{"GetPrinterDriver1", sizeof(DRIVER_INFO_1W), Offsets(0, 0), GetDriverCall(1)},
        SizeCase{"GetPrinterDriver2", sizeof(DRIVER_INFO_2W), Offsets(8, 40), GetDriverCall(2)},
        SizeCase{"GetPrinterDriver3", sizeof(DRIVER_INFO_3W), Offsets(8, 72), GetDriverCall(3)},
        SizeCase{"EnumPrinterDrivers2", sizeof(DRIVER_INFO_2W), Offsets(8, 40), EnumDriversCall(2)},
        SizeCase{"EnumPrinterDrivers3", sizeof(DRIVER_INFO_3W), Offsets(8, 72), EnumDriversCall(3)},
        SizeCase{"GetJob1", sizeof(JOB_INFO_1W), Offsets(8, 48), GetJobCall(1)},
        SizeCase{"GetJob2", sizeof(JOB_INFO_2W), Offsets(8, 96), GetJobCall(2)},
        SizeCase{"EnumJobs1", sizeof(JOB_INFO_1W), Offsets(8, 48), EnumJobsCall(1)},
        SizeCase{"EnumJobs2", sizeof(JOB_INFO_2W), Offsets(8, 96), EnumJobsCall(2)},
        SizeCase{"EnumPrintProcessors", sizeof(PRINTPROCESSOR_INFO_1W), Offsets(0, 0),
                 [](HANDLE, DWORD, LPBYTE b, DWORD cb, DWORD* n, DWORD* count) {
                   return EnumPrintProcessorsW(nullptr, nullptr, 1, b, cb, n, count);
                 }},
        SizeCase{"GetPrinterDriverDirectory", 0, {},
                 [](HANDLE, DWORD, LPBYTE b, DWORD cb, DWORD* n, DWORD* count) {
                   *count = 1;
                   return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, b, cb, n);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- records

TEST_F(SpoolerTest, PrinterInfo2CarriesEveryStoredField) {
  auto buf = FetchPrinter(printer_, 2);
  ASSERT_EQ(buf.size() >= sizeof(PRINTER_INFO_2W), true);
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(pi->pServerName, nullptr);  // a local printer
  EXPECT_EQ(Str(pi->pPrinterName), kPrinterName);
  EXPECT_EQ(Str(pi->pPortName), u"USB001");
  EXPECT_EQ(Str(pi->pDriverName), kDriverName);
  EXPECT_EQ(Str(pi->pComment), u"Second floor");
  EXPECT_EQ(Str(pi->pLocation), u"Room 2");
  EXPECT_EQ(Str(pi->pPrintProcessor), u"winprint");
  EXPECT_EQ(Str(pi->pDatatype), u"RAW");
  // No share name was given, yet the field has to be an empty text and not null: Str would turn
  // null into "(null)" and fail here.
  EXPECT_EQ(Str(pi->pShareName), u"");
  EXPECT_TRUE(pi->Attributes & PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_TRUE(pi->Attributes & PRINTER_ATTRIBUTE_QUEUED);
  EXPECT_TRUE(pi->Attributes & PRINTER_ATTRIBUTE_DEFAULT) << "the first printer becomes the default";
  EXPECT_EQ(pi->cJobs, 0u);
  ASSERT_NE(pi->pDevMode, nullptr);
  // The DEVMODE shares the variable part with texts of 2-byte units, so its address has to be
  // rounded to 8 explicitly when the record is packed.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pi->pDevMode) % 8, 0u);
  std::vector<BYTE> dm = MakeDevMode(1);
  // Compares dm.size() bytes, which includes the 16 private ones; a spooler that stored dmSize
  // bytes alone would fail here.
  EXPECT_EQ(memcmp(pi->pDevMode, dm.data(), dm.size()), 0);
}

TEST_F(SpoolerTest, DriverInfo3ReportsFullPathsAndTheDependentList) {
  auto buf = Fetch([&](LPBYTE b, DWORD cb, DWORD* n) { return GetPrinterDriverW(printer_, nullptr, 3, b, cb, n); });
  ASSERT_FALSE(buf.empty());
  auto* di = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  // InstallDriver passed bare names; the record has to come back with the driver folder put in
  // front of each file. The monitor name is no file and stays as it was given.
  std::u16string folder = std::u16string(kDriverFolder) + u"\\";
  EXPECT_EQ(di->cVersion, 3u);
  EXPECT_EQ(Str(di->pEnvironment), u"Windows x64");
  EXPECT_EQ(Str(di->pDriverPath), folder + u"ZDHK_UM.DLL");
  EXPECT_EQ(Str(di->pDataFile), folder + u"ZDHK.DAT");
  EXPECT_EQ(Str(di->pConfigFile), folder + u"ZDHK_UI.DLL");
  EXPECT_EQ(Str(di->pHelpFile), folder + u"ZDHK.HLP");
  EXPECT_EQ(Str(di->pMonitorName), u"ZDDMN085");
  const WCHAR* dep = di->pDependentFiles;
  ASSERT_NE(dep, nullptr);
  std::vector<std::u16string> deps;
  // Walks the list: each step skips one text and its zero, and the loop ends at the empty text
  // that closes the list. The two dependent names must each carry the folder as well.
  for (; *dep; dep += platform::Utf16Length(dep) + 1) deps.push_back(dep);
  EXPECT_EQ(deps, (std::vector<std::u16string>{folder + u"ZDHK.CAP", folder + u"ZDHKS.DLL"}));

  // The same driver by its explicit environment; the other one is not there.
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(printer_, W(u"Windows x64"), 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Three answers are told apart: an environment that has the driver asks for a buffer, a known
  // one without it gives ERROR_UNKNOWN_PRINTER_DRIVER, and one this spooler does not accept gives
  // ERROR_INVALID_ENVIRONMENT.
  EXPECT_FALSE(GetPrinterDriverW(printer_, W(u"Windows NT x86"), 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
  EXPECT_FALSE(GetPrinterDriverW(printer_, W(u"Windows 4.0"), 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
}

// A file named with a path outside the driver folder has to be copied in, while the bare names in
// the same record are taken as they are. The machine's drive C: is the folder root_/drive, so the
// source file is laid down there directly.
TEST_F(SpoolerTest, DriverFilesGivenElsewhereAreCopiedIntoTheDriverFolder) {
  std::filesystem::create_directories(root_ + "/drive/Setup");
  // The stream is a temporary, so it is closed at the end of this statement and the bytes are on
  // disk before AddPrinterDriverEx looks for them.
  std::ofstream(root_ + "/drive/Setup/NEW_UM.DLL") << "module";
  DRIVER_INFO_2W info{3, W(u"Copied Driver"), nullptr, W(u"C:\\Setup\\NEW_UM.DLL"), W(u"ZDHK.DAT"),
                      W(u"ZDHK_UI.DLL")};
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, 2, reinterpret_cast<LPBYTE>(&info), APD_COPY_NEW_FILES));
  std::string copied;
  ASSERT_TRUE(platform::ReadWholeFile(Linux(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\NEW_UM.DLL"), copied));
  EXPECT_EQ(copied, "module");
  // The record is used again with one field changed, so the refusal can come from nothing but the
  // missing source file.
  info.pDriverPath = W(u"C:\\Setup\\MISSING.DLL");
  EXPECT_FALSE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(SpoolerTest, DriverDeletionAndDirectories) {
  // The fixture's printer uses this driver, so deleting it has to be refused while the printer
  // exists.
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, W(kDriverName)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));
  // Installs the same name for a second environment. Enumerating "all" then counts 2, one record
  // per environment, and deleting the x86 one works because the printer depends on the x64 one.
  ASSERT_TRUE(InstallDriver(kDriverName, u"Windows NT x86"));
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumPrinterDriversW(nullptr, W(u"all"), 1, nullptr, 0, &needed, &count));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrinterDriversW(nullptr, W(u"all"), 1, buf.data(), needed, &needed, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(DeletePrinterDriverW(nullptr, W(u"Windows NT x86"), W(kDriverName))) << "no printer uses it there";
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, W(u"Windows NT x86"), W(kDriverName)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));

  WCHAR dir[MAX_PATH];
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
  EXPECT_EQ(Str(dir), u"C:\\Windows\\System32\\spool\\drivers\\x64");
  // The size is in bytes and includes the closing zero: the path has 37 characters, so 2 * 38 =
  // 76. The folder of the driver version is not part of this path.
  EXPECT_EQ(needed, 2 * (Str(dir).size() + 1));
  ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, W(u"Windows x64"), 1, reinterpret_cast<LPBYTE>(dir), sizeof dir,
                                          &needed));
  EXPECT_EQ(Str(dir), u"C:\\Windows\\System32\\spool\\prtprocs\\x64");
}

TEST_F(SpoolerTest, PrintProcessorMustBeInItsFolderToBeAdded) {
  EXPECT_FALSE(AddPrintProcessorW(nullptr, nullptr, W(u"ZDHKPP3.DLL"), W(u"ZDHKPP3")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Putting a file of this name into the folder is enough for the add to succeed, whatever it
  // holds. The temporary stream closes at the end of the statement, before the next call looks for
  // the file.
  std::ofstream(Linux(u"C:\\Windows\\System32\\spool\\prtprocs\\x64\\ZDHKPP3.DLL")) << "x";
  ASSERT_TRUE(AddPrintProcessorW(nullptr, nullptr, W(u"ZDHKPP3.DLL"), W(u"ZDHKPP3")));
  DWORD needed = 0, count = 0;
  std::vector<BYTE> buf(256);
  ASSERT_TRUE(EnumPrintProcessorsW(nullptr, nullptr, 1, buf.data(), 256, &needed, &count));
  ASSERT_EQ(count, 2u);
  // The added processor follows the one that was there before, so it is the second record.
  EXPECT_EQ(Str(reinterpret_cast<PRINTPROCESSOR_INFO_1W*>(buf.data())[1].pName), u"ZDHKPP3");

  // The printer may now use it.
  auto pi = FetchPrinter(printer_, 2);
  // Changes a printer by reading its record, replacing one pointer and handing the record back.
  // The other pointers still lead into pi, so the vector has to stay alive and unmoved until
  // SetPrinter returns.
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(pi.data());
  info->pPrintProcessor = W(u"ZDHKPP3");
  ASSERT_TRUE(SetPrinterW(printer_, 2, pi.data(), 0)) << GetLastError();
  // The fetched vector is a temporary that lives until the end of this full expression; Str copies
  // the text before it goes.
  EXPECT_EQ(Str(reinterpret_cast<PRINTER_INFO_2W*>(FetchPrinter(printer_, 2).data())->pPrintProcessor), u"ZDHKPP3");
}

// ---------------------------------------------------------------- handles and access

TEST_F(SpoolerTest, HandlesAreCheckedOnEveryCall) {
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(W(u"No Such Printer"), &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // A failed open leaves the caller's handle null, so it cannot be mistaken for an open one.
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(OpenPrinterW(W(kPrinterName), nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The machine's name in front of the printer's is the same printer.
  ASSERT_TRUE(OpenPrinterW(W(u"\\\\ZDHOST\\zdhk test"), &h, nullptr));
  ASSERT_TRUE(ClosePrinter(h));
  DWORD needed = 0;
  // h still holds the value of the closed handle. The spooler has to recognise it as closed, both
  // for a read and for a second close.
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  int local = 0;
  // Three values that never were printer handles: null, the address of a local variable, and
  // INVALID_HANDLE_VALUE. The address is readable memory, so the check has to know its handles and
  // not just test for a valid pointer.
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), static_cast<HANDLE>(&local), INVALID_HANDLE_VALUE}) {
    EXPECT_FALSE(GetPrinterW(bad, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DWORD written = 0;
    EXPECT_FALSE(WritePrinter(bad, &local, 4, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The printer data calls return their error code directly; GetLastError plays no part in them.
    EXPECT_EQ(GetPrinterDataW(bad, W(u"x"), nullptr, nullptr, 0, &needed), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }

  // A server handle answers server values but is no printer.
  HANDLE server = nullptr;
  // A null printer name opens the print server itself. Its handle serves GetPrinterData but is
  // refused by GetPrinter with the same error as a bad handle.
  ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
  EXPECT_FALSE(GetPrinterW(server, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  WCHAR dir[MAX_PATH];
  DWORD type = 0;
  EXPECT_EQ(GetPrinterDataW(server, W(u"DefaultSpoolDirectory"), &type, reinterpret_cast<LPBYTE>(dir), sizeof dir,
                            &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_TRUE(ClosePrinter(server));
}

TEST_F(SpoolerTest, HandleOfAnEarlierMachineIsRefused) {
  // Making another machine also makes it the current one, so printer_ now belongs to a machine
  // that is no longer in use and reads through it must fail.
  std::string other = zdtest::MakeMachine();
  ASSERT_FALSE(other.empty());
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(printer_, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The old handle is refused for reading but can still be closed, so its owner is able to let it
  // go. Setting it to null afterwards keeps TearDown from closing it twice.
  EXPECT_TRUE(ClosePrinter(printer_));
  printer_ = nullptr;
  zdtest::RemoveMachine(other);
  // Makes the fixture's own machine current again before TearDown runs.
  PlatformSetMachineRoot(root_.c_str());
}

struct AccessCase {
  const char* name;
  // False passes no PRINTER_DEFAULTS at all, and access is then ignored; true with access 0 passes
  // the record but asks for nothing. Both must end with the same rights.
  bool useDefaults;
  ACCESS_MASK access;
  bool allowed;
};
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class SpoolerAccessTest : public SpoolerTest, public ::testing::WithParamInterface<AccessCase> {};

// Runs the same four changes with each kind of handle. They must all work or all be refused with
// ERROR_ACCESS_DENIED, and after a refusal the printer is read back to prove that nothing was
// changed.
TEST_P(SpoolerAccessTest, ChangesNeedAdministerRights) {
  const AccessCase& c = GetParam();
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, c.access};
  ASSERT_TRUE(OpenPrinterW(W(kPrinterName), &h, c.useDefaults ? &defaults : nullptr));
  auto pi = FetchPrinter(h, 2);  // reading is always allowed
  ASSERT_FALSE(pi.empty());
  // Points the fetched record at a new comment, so a SetPrinter that got through would show up
  // when the comment is read again below.
  reinterpret_cast<PRINTER_INFO_2W*>(pi.data())->pComment = W(u"changed");
  DWORD one = 1;
  // Brings the calls to one form, an error code with 0 for success, although SetPrinter and
  // DeletePrinter report through GetLastError and SetPrinterData returns its code. DeletePrinter
  // stands last because the others need a printer to work on.
  struct Op {
    const char* what;
    std::function<DWORD()> run;  // the error code, 0 on success
  } ops[] = {
      {"SetPrinter2", [&] { return SetPrinterW(h, 2, pi.data(), 0) ? 0u : GetLastError(); }},
      {"SetPrinterPause", [&] { return SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE) ? 0u : GetLastError(); }},
      {"SetPrinterData",
       [&] { return SetPrinterDataW(h, W(u"DeviceOption"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4); }},
      {"DeletePrinter", [&] { return DeletePrinter(h) ? 0u : GetLastError(); }},
  };
  for (auto& op : ops)
    EXPECT_EQ(op.run(), c.allowed ? 0u : static_cast<DWORD>(ERROR_ACCESS_DENIED)) << op.what;
  ClosePrinter(h);
  HANDLE again = nullptr;
  // Whether the printer can still be opened shows which way the run went: the rights that allowed
  // the changes also allowed the deletion.
  EXPECT_EQ(OpenPrinterW(W(kPrinterName), &again, nullptr), c.allowed ? FALSE : TRUE) << "deleted only when allowed";
  if (again) {
    DWORD needed = 0;
    EXPECT_EQ(GetPrinterDataW(again, W(u"DeviceOption"), nullptr, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Str(reinterpret_cast<PRINTER_INFO_2W*>(FetchPrinter(again, 2).data())->pComment), u"Second floor");
    ClosePrinter(again);
  }
}

// PRINTER_ACCESS_USE and GENERIC_READ are enough to open and read but not to change. Of the
// generic rights tried, GENERIC_ALL is the one that has to include administering.
INSTANTIATE_TEST_SUITE_P(Rights, SpoolerAccessTest,
                         ::testing::Values(AccessCase{"NoDefaults", false, 0, false},
                                           AccessCase{"DefaultAccess", true, 0, false},
                                           AccessCase{"Use", true, PRINTER_ACCESS_USE, false},
                                           AccessCase{"GenericRead", true, GENERIC_READ, false},
                                           AccessCase{"Administer", true, PRINTER_ACCESS_ADMINISTER, true},
                                           AccessCase{"AllAccess", true, PRINTER_ALL_ACCESS, true},
                                           AccessCase{"GenericAll", true, GENERIC_ALL, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- AddPrinter

struct AddCase {
  const char* name;
  // Applied to a valid spec with an unused printer name, so the single change is the cause of the
  // refusal.
  std::function<void(PrinterSpec&)> change;
  DWORD error;
  // Level and server have defaults, so just the two cases about them, at the end of the list, need
  // to spell them out.
  DWORD level = 2;
  const char16_t* server = nullptr;
};
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class SpoolerAddPrinterTest : public SpoolerTest, public ::testing::WithParamInterface<AddCase> {};

// Spoils one thing in an otherwise good request, expects the matching error, and then counts the
// printers to make sure that a refused add left nothing behind.
TEST_P(SpoolerAddPrinterTest, RefusedWithThePlatformError) {
  const AddCase& c = GetParam();
  // Installed for x86 alone, so the case that names this driver fails because of the environment
  // and not because the name is unknown.
  ASSERT_TRUE(InstallDriver(u"Old Driver", u"Windows NT x86"));
  PrinterSpec spec;
  spec.name = u"Another Printer";
  c.change(spec);
  // Taken after the change, because the record holds pointers into the strings that the change may
  // have replaced.
  PRINTER_INFO_2W info = spec.Info();
  SetLastError(0);
  EXPECT_EQ(AddPrinterW(W(c.server), c.level, reinterpret_cast<LPBYTE>(&info)), nullptr);
  EXPECT_EQ(GetLastError(), c.error);
  DWORD needed = 0, count = 0;
  // This first call just fetches the needed size, so its result is ignored; the second one has to
  // succeed and count the fixture's printer alone.
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), needed, &needed, &count));
  EXPECT_EQ(count, 1u) << "nothing was added";
}

// Printer names are compared without regard to case, so "zdhk TEST" collides with the fixture's
// printer. A comma and a backslash are refused in names. Priority 100 is one above the highest
// that Win32 allows, 99. A sharing printer needs a share name, and a dmSize of 10 is smaller than
// a DEVMODE can be.
INSTANTIATE_TEST_SUITE_P(
    Errors, SpoolerAddPrinterTest,
    ::testing::Values(
        AddCase{"ExistingNameOtherCase", [](PrinterSpec& s) { s.name = u"zdhk TEST"; }, ERROR_PRINTER_ALREADY_EXISTS},
        AddCase{"UnknownDriver", [](PrinterSpec& s) { s.driver = u"No Driver"; }, ERROR_UNKNOWN_PRINTER_DRIVER},
        AddCase{"DriverOnlyForAnotherEnvironment", [](PrinterSpec& s) { s.driver = u"Old Driver"; },
                ERROR_UNKNOWN_PRINTER_DRIVER},
        AddCase{"EmptyName", [](PrinterSpec& s) { s.name = u""; }, ERROR_INVALID_PRINTER_NAME},
        AddCase{"CommaInName", [](PrinterSpec& s) { s.name = u"A,B"; }, ERROR_INVALID_PRINTER_NAME},
        AddCase{"BackslashInName", [](PrinterSpec& s) { s.name = u"A\\B"; }, ERROR_INVALID_PRINTER_NAME},
        AddCase{"NoPort", [](PrinterSpec& s) { s.port = u""; }, ERROR_UNKNOWN_PORT},
        AddCase{"UnknownPrintProcessor", [](PrinterSpec& s) { s.processor = u"ZDHKPP3"; },
                ERROR_UNKNOWN_PRINTPROCESSOR},
        AddCase{"SharedWithoutShareName", [](PrinterSpec& s) { s.attributes |= PRINTER_ATTRIBUTE_SHARED; },
                ERROR_INVALID_SHARENAME},
        AddCase{"PriorityTooHigh", [](PrinterSpec& s) { s.priority = 100; }, ERROR_INVALID_PRIORITY},
        AddCase{"BadDevModeSize",
                [](PrinterSpec& s) { reinterpret_cast<DEVMODEW*>(s.devMode.data())->dmSize = 10; },
                ERROR_INVALID_PARAMETER},
        AddCase{"Level1", [](PrinterSpec&) {}, ERROR_INVALID_LEVEL, 1},
        AddCase{"OtherServer", [](PrinterSpec&) {}, RPC_S_SERVER_UNAVAILABLE, 2, u"\\\\ELSEWHERE"}),
    [](const auto& info) { return std::string(info.param.name); });

// Changes name, sharing, attributes and DEVMODE in one call and reads them back through a new
// handle. The share name is set along with the shared attribute, since a shared printer without
// one is refused when it is added.
TEST_F(SpoolerTest, SetPrinterLevel2ChangesTheStoredPrinter) {
  auto pi = FetchPrinter(printer_, 2);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(pi.data());
  std::vector<BYTE> dm = MakeDevMode(7);
  info->pPrinterName = W(u"Renamed");
  info->pShareName = W(u"ZDSHARE");
  info->Attributes |= PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_RAW_ONLY;
  // dm has to live until SetPrinter returns, as the record now points to it. It is compared in
  // full below, private bytes included.
  info->pDevMode = reinterpret_cast<LPDEVMODEW>(dm.data());
  ASSERT_TRUE(SetPrinterW(printer_, 2, pi.data(), 0)) << GetLastError();

  HANDLE h = Open(u"Renamed", 0);
  auto after = FetchPrinter(h, 2);
  auto* got = reinterpret_cast<PRINTER_INFO_2W*>(after.data());
  EXPECT_EQ(Str(got->pShareName), u"ZDSHARE");
  EXPECT_TRUE(got->Attributes & PRINTER_ATTRIBUTE_SHARED);
  EXPECT_TRUE(got->Attributes & PRINTER_ATTRIBUTE_RAW_ONLY);
  ASSERT_NE(got->pDevMode, nullptr);
  EXPECT_EQ(got->pDevMode->dmCopies, 7);
  EXPECT_EQ(memcmp(got->pDevMode, dm.data(), dm.size()), 0);
  ClosePrinter(h);

  // Shared printers are found by the shared enumeration.
  DWORD needed = 0, count = 0;
  std::vector<BYTE> buf(4096);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, nullptr, 2, buf.data(), 4096, &needed, &count));
  EXPECT_EQ(count, 1u);
}

TEST_F(SpoolerTest, PrinterControlsAndStatus) {
  // The status word is passed as the value of the pointer argument.
  ASSERT_TRUE(SetPrinterW(printer_, 0, reinterpret_cast<LPBYTE>(static_cast<uintptr_t>(PRINTER_STATUS_PAPER_OUT)),
                          PRINTER_CONTROL_SET_STATUS));
  ASSERT_TRUE(SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_PAUSE));
  // Reads the status anew at each use; the value is taken out before the temporary buffer goes.
  auto status = [&] { return reinterpret_cast<PRINTER_INFO_2W*>(FetchPrinter(printer_, 2).data())->Status; };
  // Pausing adds its bit to the status set before and does not replace it. The reverse takes two
  // calls: resume clears the paused bit, and a status word of 0, passed as a null pointer, clears
  // the paper-out one.
  EXPECT_EQ(status(), static_cast<DWORD>(PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_PAUSED));
  ASSERT_TRUE(SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_RESUME));
  ASSERT_TRUE(SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_SET_STATUS));
  EXPECT_EQ(status(), 0u);
  // At level 0 the last argument has to name a command, so 0 is refused.
  EXPECT_FALSE(SetPrinterW(printer_, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_COMMAND));

  // Purge: a finished job goes at once, one still being spooled is cancelled.
  HANDLE other = Open(kPrinterName, 0);
  DWORD done = StartJob(other, u"done");
  ASSERT_TRUE(EndDocPrinter(other));
  DWORD open = StartJob(printer_, u"open");
  ASSERT_TRUE(SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_PURGE));
  DWORD needed = 0;
  // A purged job that had already ended is gone, and its id is then refused as an invalid
  // parameter. The open one stays, marked as deleting, until its document is closed.
  EXPECT_FALSE(GetJobW(printer_, done, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(JobStatus(open) & JOB_STATUS_DELETING);
  EXPECT_FALSE(Write(printer_, "late"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  ClosePrinter(other);
}

TEST_F(SpoolerTest, InfoLevel5CarriesThePortTimeouts) {
  auto buf = FetchPrinter(printer_, 5);
  auto* pi = reinterpret_cast<PRINTER_INFO_5W*>(buf.data());
  EXPECT_EQ(Str(pi->pPortName), u"USB001");
  // pi points into buf, so changing the field changes the record that the next line hands back.
  pi->TransmissionRetryTimeout = 45;
  ASSERT_TRUE(SetPrinterW(printer_, 5, buf.data(), 0));
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_5W*>(FetchPrinter(printer_, 5).data())->TransmissionRetryTimeout, 45u);
}

// ---------------------------------------------------------------- printer data

struct DataCase {
  const char* name;
  DWORD type;
  // The exact bytes to store, closing zeros included; the size passed to the spooler is the length
  // of this string.
  std::string bytes;
};
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

// Text as the registry types store it, with the closing zero: n characters give 2 * (n + 1) bytes,
// so 12 give 26. A multi-text passed with its inner zeros gets the second closing zero from here:
// 5 characters become 12 bytes.
std::string Utf16Bytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), 2 * (text.size() + 1));
}

class SpoolerDataTest : public SpoolerTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(SpoolerDataTest, SizeFirstReadsOfEachType) {
  const DataCase& c = GetParam();
  // A copy, because SetPrinterData takes a pointer to non-const bytes and the case itself is
  // const.
  std::string value = c.bytes;
  ASSERT_EQ(SetPrinterDataW(printer_, W(u"Value"), c.type, reinterpret_cast<LPBYTE>(value.data()),
                            static_cast<DWORD>(value.size())),
            static_cast<DWORD>(ERROR_SUCCESS));
  // Another handle reads what this one wrote, also through the Ex form.
  HANDLE reader = Open(kPrinterName, 0);
  DWORD type = 0, needed = 0;
  // Written as "Value" and asked for as "VALUE": value names are compared without regard to case.
  DWORD sizeQuery = GetPrinterDataW(reader, W(u"VALUE"), &type, nullptr, 0, &needed);
  // Without a buffer the call reports the size and ERROR_MORE_DATA. An empty value fits even into
  // nothing, so there it succeeds at once.
  EXPECT_EQ(sizeQuery, value.empty() ? static_cast<DWORD>(ERROR_SUCCESS) : static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(needed, value.size());
  EXPECT_EQ(type, c.type);
  // The 8 spare bytes catch writes past the end. They also make sure that the buffer is never
  // empty, so the byte after the value can be looked at even when the value has no bytes.
  std::vector<BYTE> buf(value.size() + 8, 0xCD);
  // Skipped for the empty value, where needed - 1 would wrap round to 0xFFFFFFFF and claim a huge
  // buffer.
  if (!value.empty()) {
    EXPECT_EQ(GetPrinterDataW(reader, W(u"Value"), &type, buf.data(), needed - 1, &needed),
              static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](BYTE b) { return b == 0xCD; }));
  }
  // The plain calls keep their values under the key "PrinterDriverData", so the Ex form finds the
  // same value when it names that key.
  EXPECT_EQ(GetPrinterDataExW(reader, u"PrinterDriverData", u"Value", &type, buf.data(),
                              static_cast<DWORD>(value.size()), &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), value.size()), value);
  EXPECT_EQ(buf[value.size()], 0xCD);
  ClosePrinter(reader);
}

// The DWORD is given with an explicit length because its zero bytes would otherwise end the string
// at once. The cases cover a fixed size, one text, several texts, a longer block of bytes and no
// bytes at all.
INSTANTIATE_TEST_SUITE_P(
    Types, SpoolerDataTest,
    ::testing::Values(DataCase{"Dword", REG_DWORD, std::string("\x00\x00\x08\x00", 4)},
                      DataCase{"Text", REG_SZ, Utf16Bytes(u"ZDHGCMSU.DLL")},
                      DataCase{"MultiText", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"A\0BC\0", 5))},
                      DataCase{"Binary", REG_BINARY, std::string(300, '\x5A')},
                      DataCase{"Empty", REG_BINARY, std::string()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpoolerTest, PrinterDataMissingDeletedAndEnumerated) {
  DWORD needed = 7, type = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, W(u"DefaultFont"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A text value of 40 characters asks for 82 bytes.
  std::string font = Utf16Bytes(std::u16string(40, u'F'));
  ASSERT_EQ(SetPrinterDataW(printer_, W(u"DefaultFont"), REG_SZ, reinterpret_cast<LPBYTE>(font.data()), 82), 0u);
  EXPECT_EQ(GetPrinterDataW(printer_, W(u"DefaultFont"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(needed, 82u);
  DWORD dword = 3696;
  ASSERT_EQ(SetPrinterDataW(printer_, W(u"FreeMem"), REG_DWORD, reinterpret_cast<LPBYTE>(&dword), 4), 0u);
  // Stored under another key, so neither the enumerations of the driver data nor a plain read
  // below may show it.
  ASSERT_EQ(SetPrinterDataExW(printer_, u"DsSpooler", u"Other", REG_DWORD, reinterpret_cast<LPBYTE>(&dword), 4), 0u);

  // Enumeration of the driver data key: the size query, then by index.
  DWORD cbName = 0, cbData = 0;
  // With both sizes 0 the call returns no item but the largest name and data sizes among the
  // values. Buffers of those sizes then fit each item of the loop.
  ASSERT_EQ(EnumPrinterDataW(printer_, 0, nullptr, 0, &cbName, nullptr, nullptr, 0, &cbData), 0u);
  EXPECT_EQ(cbName, 2u * 12);  // "DefaultFont" and its zero
  EXPECT_EQ(cbData, 82u);
  std::vector<WCHAR> name(cbName / 2);
  std::vector<BYTE> data(cbData);
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    // Both size results go to needed and are not looked at; the buffer sizes that go in stay
    // cbName and cbData for each item. The loop ends at ERROR_NO_MORE_ITEMS, and another error
    // stops the test.
    DWORD e = EnumPrinterDataW(printer_, i, name.data(), cbName, &needed, &type, data.data(), cbData, &needed);
    if (e == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(e, 0u);
    names.push_back(name.data());
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"DefaultFont", u"FreeMem"}));
  // 4 bytes hold one character and a zero, too little for the 24 that "DefaultFont" takes, so the
  // short name buffer alone has to give ERROR_MORE_DATA.
  EXPECT_EQ(EnumPrinterDataW(printer_, 0, name.data(), 4, &cbName, &type, data.data(), cbData, &cbData),
            static_cast<DWORD>(ERROR_MORE_DATA));

  // The Ex enumeration packs the values of one key.
  DWORD count = 0;
  EXPECT_EQ(EnumPrinterDataExW(printer_, u"PrinterDriverData", nullptr, 0, &needed, &count),
            static_cast<DWORD>(ERROR_MORE_DATA));
  std::vector<BYTE> values(needed);
  ASSERT_EQ(EnumPrinterDataExW(printer_, u"PrinterDriverData", values.data(), needed, &needed, &count), 0u);
  ASSERT_EQ(count, 2u);
  auto* v = reinterpret_cast<PRINTER_ENUM_VALUESW*>(values.data());
  EXPECT_EQ(Str(v[1].pValueName), u"FreeMem");
  EXPECT_EQ(v[1].cbData, 4u);
  EXPECT_EQ(memcmp(v[1].pData, &dword, 4), 0);
  // A key that does not exist is an error and not an empty enumeration.
  EXPECT_EQ(EnumPrinterDataExW(printer_, u"NoKey", nullptr, 0, &needed, &count),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Deleting ignores case as reading does. The second delete, with the stored spelling, then finds
  // nothing.
  EXPECT_EQ(DeletePrinterDataW(printer_, W(u"defaultfont")), 0u);
  EXPECT_EQ(DeletePrinterDataW(printer_, W(u"DefaultFont")), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrinterDataW(printer_, W(u"Other"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND))
      << "another key's value is not driver data";
  EXPECT_EQ(DeletePrinterDataExW(printer_, u"DsSpooler", u"Other"), 0u);
}

// ---------------------------------------------------------------- jobs

TEST_F(SpoolerTest, WholeJobIsSpooledAndReported) {
  // Three copies here against one in the printer's own DEVMODE, so the job's record shows which of
  // the two it was given.
  std::vector<BYTE> jobDm = MakeDevMode(3);
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, reinterpret_cast<LPDEVMODEW>(jobDm.data()), PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(W(kPrinterName), &h, &defaults));
  DWORD id = StartJob(h, u"Report.doc");
  ASSERT_GT(id, 0u);
  std::string expected;
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(StartPagePrinter(h));
    for (int chunk = 0; chunk < 3; ++chunk) {
      // Each chunk has a letter of its own, a to c on page 0 and d to f on page 1, so a lost,
      // repeated or swapped chunk shows in the comparison. The job comes to 6 * 4096 = 24576
      // bytes.
      std::string bytes(4096, static_cast<char>('a' + page * 3 + chunk));
      ASSERT_TRUE(Write(h, bytes));
      expected += bytes;
    }
    ASSERT_TRUE(EndPagePrinter(h));
  }
  // Starts at 9 so that the 0 checked below must have been stored by the call.
  DWORD written = 9;
  EXPECT_TRUE(WritePrinter(h, nullptr, 0, &written)) << "an empty write is no error";
  EXPECT_EQ(written, 0u);

  auto one = FetchJob(printer_, id, 1);
  auto* j1 = reinterpret_cast<JOB_INFO_1W*>(one.data());
  EXPECT_EQ(j1->JobId, id);
  EXPECT_TRUE(j1->Status & JOB_STATUS_SPOOLING);
  EXPECT_EQ(Str(j1->pDocument), u"Report.doc");
  EXPECT_EQ(Str(j1->pUserName), platform::CurrentUserName());
  EXPECT_EQ(Str(j1->pPrinterName), kPrinterName);
  EXPECT_EQ(Str(j1->pMachineName), u"\\\\ZDHOST");
  EXPECT_EQ(Str(j1->pDatatype), u"RAW");
  // The status text is null until somebody sets one; the state of the job is in the Status bits.
  EXPECT_EQ(j1->pStatus, nullptr);
  EXPECT_EQ(j1->Position, 1u);
  EXPECT_GE(j1->Submitted.wYear, 2024);

  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  auto two = FetchJob(printer_, id, 2);
  auto* j2 = reinterpret_cast<JOB_INFO_2W*>(two.data());
  EXPECT_EQ(j2->Status & JOB_STATUS_SPOOLING, 0u);
  // Pages are counted from the StartPagePrinter calls, two here, and not from the bytes.
  EXPECT_EQ(j2->TotalPages, 2u);
  EXPECT_EQ(j2->Size, expected.size());
  EXPECT_EQ(Str(j2->pDriverName), kDriverName);
  EXPECT_EQ(Str(j2->pPrintProcessor), u"winprint");
  ASSERT_NE(j2->pDevMode, nullptr);
  EXPECT_EQ(j2->pDevMode->dmCopies, 3) << "the handle's DEVMODE is the job's";

  std::string bytes;
  // Reading the bytes leaves the job in place: the file and the queue entry are still checked
  // after this.
  ASSERT_TRUE(platform::ReadJobBytes(id, bytes));
  EXPECT_EQ(bytes, expected);
  std::string onDisk;
  ASSERT_TRUE(platform::ReadWholeFile(root_ + "/spooler/jobs/" + std::to_string(id) + ".spl", onDisk));
  EXPECT_EQ(onDisk, expected);
  std::vector<platform::SpoolerJobSummary> jobs;
  ASSERT_TRUE(platform::ListJobs(kPrinterName, jobs));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].size, expected.size());
  EXPECT_NE(platform::DumpSpoolerState().find("Report.doc"), std::string::npos);

  // The monitor's end of a job marks it printed, and it leaves the queue.
  ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED));
  // Once the job is printed, both its queue entry and its spool file have to be gone.
  EXPECT_FALSE(platform::ReadJobBytes(id, bytes));
  EXPECT_FALSE(platform::ReadWholeFile(root_ + "/spooler/jobs/" + std::to_string(id) + ".spl", onDisk));
  ClosePrinter(h);
}


TEST_F(SpoolerTest, DocumentCallsNeedAnOpenDocument) {
  DWORD written = 0;
  EXPECT_FALSE(WritePrinter(printer_, W(u"x"), 2, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  EXPECT_FALSE(StartPagePrinter(printer_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  // The unknown data type is refused with its own error. The next call passes the same record with
  // level 2 and gets ERROR_INVALID_LEVEL, so the level is judged before the contents.
  DOC_INFO_1W doc{W(u"doc"), nullptr, W(u"NO SUCH TYPE")};
  EXPECT_EQ(StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
  EXPECT_EQ(StartDocPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&doc)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  DWORD id = StartJob(printer_, u"first");
  ASSERT_NE(id, 0u);
  // One handle carries one document at a time. The refused start leaves the first one open, as the
  // write after it shows.
  EXPECT_EQ(StartJob(printer_, u"second"), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
  ASSERT_TRUE(Write(printer_, "partial"));
  // Aborting drops the job with its spool file and frees the handle for a new document. That one
  // gets a higher id; the aborted id is not handed out again at once.
  ASSERT_TRUE(AbortPrinter(printer_));
  std::string bytes;
  EXPECT_FALSE(platform::ReadJobBytes(id, bytes));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/spooler/jobs/" + std::to_string(id) + ".spl"));
  DWORD next = StartJob(printer_, u"again");
  EXPECT_GT(next, id);
}

TEST_F(SpoolerTest, CancelledJobRefusesWritesAndGoesAtEndDoc) {
  DWORD id = StartJob(printer_, u"to cancel");
  ASSERT_TRUE(Write(printer_, "kept"));
  // The cancel comes through another handle, as from the document events.
  HANDLE other = Open(kPrinterName, 0);
  ASSERT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_TRUE(JobStatus(id) & JOB_STATUS_DELETING);
  // Starts at 5 so that the 0 below proves that the refused call set the count.
  DWORD written = 5;
  EXPECT_FALSE(WritePrinter(printer_, W(u"x"), 2, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  EXPECT_EQ(written, 0u);
  // Ending a cancelled document succeeds and is what finally removes the job; until then its id
  // stays valid so that the writer can learn of the cancel. Afterwards the id is unknown, even to
  // another cancel.
  EXPECT_TRUE(EndDocPrinter(printer_));
  DWORD needed = 0;
  EXPECT_FALSE(GetJobW(other, id, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ClosePrinter(other);
}

TEST_F(SpoolerTest, SetJobLevelsAndPauseCommands) {
  DWORD a = StartJob(printer_, u"a");
  ASSERT_TRUE(EndDocPrinter(printer_));
  DWORD b = StartJob(printer_, u"b");
  ASSERT_TRUE(EndDocPrinter(printer_));
  auto buf = FetchJob(printer_, b, 1);
  auto* info = reinterpret_cast<JOB_INFO_1W*>(buf.data());
  // Job b stands behind a. Asking for position 1 moves it to the front, which pushes a to 2; the
  // queue is renumbered and not left with two first jobs.
  info->Position = 1;
  info->pStatus = W(u"Waiting for paper");
  info->Priority = 50;
  // The record and the command travel in one call and both must take effect: position, text and
  // priority from the record, the paused bit from the command.
  ASSERT_TRUE(SetJobW(printer_, b, 1, buf.data(), JOB_CONTROL_PAUSE));
  auto got = FetchJob(printer_, b, 1);
  auto* j = reinterpret_cast<JOB_INFO_1W*>(got.data());
  EXPECT_EQ(j->Position, 1u);
  EXPECT_EQ(Str(j->pStatus), u"Waiting for paper");
  EXPECT_EQ(j->Priority, 50u);
  EXPECT_TRUE(j->Status & JOB_STATUS_PAUSED);
  EXPECT_EQ(reinterpret_cast<JOB_INFO_1W*>(FetchJob(printer_, a, 1).data())->Position, 2u);
  ASSERT_TRUE(SetJobW(printer_, b, 0, nullptr, JOB_CONTROL_RESUME));
  EXPECT_EQ(JobStatus(b) & JOB_STATUS_PAUSED, 0u);
  // A command number that the spooler does not know is refused as an invalid parameter.
  EXPECT_FALSE(SetJobW(printer_, b, 0, nullptr, 99));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A finished job that is deleted goes at once.
  ASSERT_TRUE(SetJobW(printer_, a, 0, nullptr, JOB_CONTROL_DELETE));
  DWORD needed = 0, count = 0;
  EnumJobsW(printer_, 0, 10, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> list(needed);
  ASSERT_TRUE(EnumJobsW(printer_, 0, 10, 1, list.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(reinterpret_cast<JOB_INFO_1W*>(list.data())->JobId, b);
}

TEST_F(SpoolerTest, WritePrinterFaultHookFailsTheNthCall) {
  DWORD id = StartJob(printer_, u"faulty");
  // The hook counts the coming WritePrinter calls and fails the one with this number. It fires
  // once: the first write passes, the second fails with nothing written, and the third passes
  // again.
  PlatformFailWritePrinter(2);
  EXPECT_TRUE(Write(printer_, "one"));
  DWORD written = 7;
  EXPECT_FALSE(WritePrinter(printer_, W(u"two"), 6, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(Write(printer_, "three"));
  PlatformFailWritePrinter(1);
  PlatformFailWritePrinter(0);  // disarmed again
  EXPECT_TRUE(Write(printer_, "four"));
  ASSERT_TRUE(EndDocPrinter(printer_));
  std::string bytes;
  ASSERT_TRUE(platform::ReadJobBytes(id, bytes));
  // The bytes of the failed write must be missing in the middle while the ones around it are whole
  // and in order.
  EXPECT_EQ(bytes, "onethreefour");
}

TEST_F(SpoolerTest, ThreadsSpoolTheirJobsSideBySide) {
  constexpr int kThreads = 4, kJobs = 5;
  // One list per thread, all created before the threads start. Each thread appends to its own list
  // alone, so no lock is needed, and the main thread reads them after the joins.
  std::vector<std::vector<DWORD>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      HANDLE h = nullptr;
      // A thread that cannot open the printer just ends; its short list then fails the size check
      // in the main thread.
      if (!OpenPrinterW(W(kPrinterName), &h, nullptr)) return;
      for (int n = 0; n < kJobs; ++n) {
        DOC_INFO_1W doc{W(u"threaded"), nullptr, nullptr};
        DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
        // The text names the job and its thread, for example "7/2" for job 7 of thread 2, written
        // ten times. Bytes that strayed in from another job would break the comparison.
        std::string bytes = std::to_string(id) + "/" + std::to_string(t);
        DWORD written = 0;
        for (int k = 0; k < 10; ++k) WritePrinter(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written);
        EndDocPrinter(h);
        ids[t].push_back(id);
      }
      ClosePrinter(h);
    });
  }
  for (auto& th : threads) th.join();
  std::set<DWORD> seen;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(ids[t].size(), static_cast<size_t>(kJobs));
    for (DWORD id : ids[t]) {
      EXPECT_TRUE(seen.insert(id).second) << "job id " << id << " given twice";
      std::string bytes, one = std::to_string(id) + "/" + std::to_string(t), expected;
      for (int k = 0; k < 10; ++k) expected += one;
      ASSERT_TRUE(platform::ReadJobBytes(id, bytes));
      EXPECT_EQ(bytes, expected);
    }
  }
}

// ---------------------------------------------------------------- shared state

// Runs fn in a child process; its result is the child's exit code.
int InChild(const std::function<int()>& fn) {
  pid_t pid = fork();
  // _exit ends the child right here, without running the destructors and exit handlers it
  // inherited and without returning into the test. The result should stay within 0 to 99: an exit
  // code has 8 bits, and 100 stands for a child that did not exit normally.
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(SpoolerTest, TwoProcessesShareOneSpooler) {
  // Warm this process's copy of the state before the child changes it.
  DWORD needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer_, W(u"ColorModule3"), nullptr, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Each step that can fail returns its own number, since the exit code is all the parent gets to
  // see; failed expectations inside the child would not count in the parent.
  int child = InChild([] {
    PrinterSpec spec;
    spec.name = u"From Child";
    HANDLE h = AddTestPrinter(spec);
    if (!h) return 1;
    std::string module = Utf16Bytes(u"ZDHGCMSU.DLL");
    HANDLE first = nullptr;
    // Storing printer data needs the right to administer, which a handle opened without defaults
    // does not have.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(W(kPrinterName), &first, &all)) return 2;
    if (SetPrinterDataW(first, W(u"ColorModule3"), REG_SZ, reinterpret_cast<LPBYTE>(module.data()),
                        static_cast<DWORD>(module.size())) != ERROR_SUCCESS)
      return 3;
    ClosePrinter(first);
    ClosePrinter(h);
    return 0;
  });
  ASSERT_EQ(child, 0);
  HANDLE fromChild = Open(u"From Child", 0);
  EXPECT_NE(fromChild, nullptr);
  ClosePrinter(fromChild);
  WCHAR module[32] = {};
  DWORD type = 0;
  // Read through a handle that was open before the child ran, in a process that had already found
  // the value missing. The spooler has to notice that the stored state is newer than its copy.
  ASSERT_EQ(GetPrinterDataW(printer_, W(u"ColorModule3"), &type, reinterpret_cast<LPBYTE>(module), sizeof module,
                            &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Str(module), u"ZDHGCMSU.DLL");

  // The parent's job, read by id in another process.
  DWORD id = StartJob(printer_, u"shared");
  ASSERT_TRUE(Write(printer_, "\x1B%-12345X@PJL JOB\r\n"));
  ASSERT_TRUE(EndDocPrinter(printer_));
  int reader = InChild([id] {
    std::string bytes;
    if (!platform::ReadJobBytes(id, bytes)) return 1;
    return bytes == "\x1B%-12345X@PJL JOB\r\n" ? 0 : 2;
  });
  EXPECT_EQ(reader, 0);
}

// A DWORD value of the driver data; ~0u when it cannot be read.
DWORD ReadNumber(HANDLE h, const char16_t* name) {
  DWORD value = 0, type = 0, needed = 0;
  // A value counts only with the right type and exactly 4 bytes. As ~0u marks a failure, tests
  // should not store that number and expect to read it back.
  if (GetPrinterDataW(h, W(name), &type, reinterpret_cast<LPBYTE>(&value), sizeof value, &needed) != ERROR_SUCCESS ||
      type != REG_DWORD || needed != 4)
    return ~0u;
  return value;
}

// Returns the error code, so 0 is success and a non-zero result in a condition means failure.
DWORD StoreNumber(HANDLE h, const char16_t* name, DWORD value) {
  return SetPrinterDataW(h, W(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value);
}

// Replaces the state file with a copy of itself: the next call of this
// process (a child made by fork holds its parent's copy in memory) reads
// the state from the file.
bool ReadStateAfresh(const std::string& root) {
  std::string bytes;
  const std::string state = root + "/spooler/state";
  return platform::ReadWholeFile(state, bytes) && platform::WriteFileAtomic(state, bytes.data(), bytes.size());
}

TEST_F(SpoolerTest, AValueAsThisProcessLastSawItIsWrittenOverAnotherProcesssChange) {
  // This process's copy holds 1, another process stores 2: storing 1 again
  // here is a change, seen in the file and by every process.
  ASSERT_EQ(StoreNumber(printer_, u"Mine", 1), 0u);
  ASSERT_EQ(ReadNumber(printer_, u"Mine"), 1u);
  ASSERT_EQ(InChild([] {
              HANDLE first = Open(kPrinterName, PRINTER_ALL_ACCESS);
              return first && StoreNumber(first, u"Mine", 2) == 0 ? 0 : 1;
            }),
            0);
  // Comparing with the copy in memory alone would find 1 already there and skip the write, leaving
  // the other process's 2 in the file.
  ASSERT_EQ(StoreNumber(printer_, u"Mine", 1), 0u);
  EXPECT_EQ(ReadNumber(printer_, u"Mine"), 1u);
  // A local copy for the child's function to capture, so that it does not reach into the fixture
  // for the path.
  const std::string root = root_;
  EXPECT_EQ(InChild([root] {
              if (!ReadStateAfresh(root)) return 9;
              HANDLE first = Open(kPrinterName, PRINTER_ACCESS_USE);
              return first && ReadNumber(first, u"Mine") == 1 ? 0 : 1;
            }),
            0);
}

TEST_F(SpoolerTest, EachProcessWritesOnTheOthersChanges) {
  // Changes of printer data and of jobs, taking turns with other
  // processes: each write keeps what the others wrote before it, and a
  // process started afterwards reads everything from the file.
  PrinterSpec second;
  second.name = u"Second";
  HANDLE other = AddTestPrinter(second);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(StoreNumber(printer_, u"Mine", 1), 0u);
  // Left open with its first page started while the child changes the state, so the job's later
  // updates have to be written on top of the child's changes.
  const DWORD job = StartJob(printer_, u"mine");
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(StartPagePrinter(printer_));
  ASSERT_EQ(InChild([] {
              HANDLE first = Open(kPrinterName, PRINTER_ALL_ACCESS), two = Open(u"Second", PRINTER_ALL_ACCESS);
              // StoreNumber gives 0 on success, so a non-zero result here sends the child out with
              // code 1.
              if (!first || !two || StoreNumber(first, u"Theirs", 2) || StoreNumber(two, u"OnSecond", 3)) return 1;
              DOC_INFO_1W doc{W(u"theirs"), nullptr, nullptr};
              if (!StartDocPrinterW(two, 1, reinterpret_cast<LPBYTE>(&doc)) || !EndDocPrinter(two)) return 2;
              return 0;
            }),
            0);
  // Read first, before this process writes again.
  EXPECT_EQ(ReadNumber(printer_, u"Theirs"), 2u);
  ASSERT_EQ(StoreNumber(printer_, u"Mine", 4), 0u);
  ASSERT_EQ(StoreNumber(printer_, u"Mine", 4), 0u);  // as it is
  // The second page of the same job. The total of 2 pages checked below adds up only when the
  // count from before the child's changes was kept.
  ASSERT_TRUE(StartPagePrinter(printer_));
  ASSERT_TRUE(EndDocPrinter(printer_));

  const std::string root = root_;
  auto everything = [job, root] {
    if (!ReadStateAfresh(root)) return 9;
    HANDLE first = Open(kPrinterName, PRINTER_ACCESS_USE), two = Open(u"Second", PRINTER_ACCESS_USE);
    if (!first || !two) return 1;
    if (ReadNumber(first, u"Mine") != 4 || ReadNumber(first, u"Theirs") != 2 || ReadNumber(two, u"OnSecond") != 3)
      return 2;
    std::vector<platform::SpoolerJobSummary> jobs;
    // An empty printer name lists the jobs of all printers, here one on each. The parent's job was
    // started first and comes first.
    if (!platform::ListJobs(u"", jobs) || jobs.size() != 2) return 3;
    if (jobs[0].id != job || jobs[0].pages != 2 || (jobs[0].status & JOB_STATUS_SPOOLING)) return 4;
    if (jobs[1].printer != u"Second" || jobs[1].document != u"theirs" || (jobs[1].status & JOB_STATUS_SPOOLING))
      return 5;
    return 0;
  };
  EXPECT_EQ(InChild(everything), 0);

  // Damaged by someone else between two changes: refused, and left as it
  // is; put right, the next change is written on what the file holds.
  const std::string state = root_ + "/spooler/state";
  std::string good;
  ASSERT_TRUE(platform::ReadWholeFile(state, good));
  std::string damaged = good;
  // Flips one bit 30 bytes before the end. That is ahead of the 4 checksum bytes that close the
  // file, so the body no longer matches its checksum.
  damaged[damaged.size() - 30] ^= 0x10;
  ASSERT_TRUE(platform::WriteFileAtomic(state, damaged.data(), damaged.size()));
  EXPECT_EQ(StoreNumber(printer_, u"Mine", 6), static_cast<DWORD>(ERROR_INVALID_DATA));
  std::string now;
  ASSERT_TRUE(platform::ReadWholeFile(state, now));
  EXPECT_EQ(now, damaged);
  ASSERT_TRUE(platform::WriteFileAtomic(state, good.data(), good.size()));
  ASSERT_EQ(StoreNumber(printer_, u"Mine", 4), 0u);  // as it is: nothing to write
  ASSERT_TRUE(platform::ReadWholeFile(state, now));
  EXPECT_EQ(now, good);
  std::string bytes;
  // Taking the bytes also removes the job from the queue, so the last child must find one job
  // left, the one on the second printer.
  ASSERT_TRUE(platform::TakeJobBytes(job, bytes));
  ASSERT_EQ(StoreNumber(other, u"OnSecond", 7), 0u);
  EXPECT_EQ(InChild([root] {
              std::vector<platform::SpoolerJobSummary> jobs;
              if (!ReadStateAfresh(root)) return 9;
              HANDLE first = Open(kPrinterName, PRINTER_ACCESS_USE), two = Open(u"Second", PRINTER_ACCESS_USE);
              return platform::ListJobs(u"", jobs) && jobs.size() == 1 && first && two &&
                             ReadNumber(first, u"Mine") == 4 && ReadNumber(first, u"Theirs") == 2 &&
                             ReadNumber(two, u"OnSecond") == 7
                         ? 0
                         : 1;
            }),
            0);
  ClosePrinter(other);
}

TEST_F(SpoolerTest, PrintedHandedOverAndOrphanedJobsLeaveTheQueue) {
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(W(kPrinterName), &h, nullptr));
  // The ids of all jobs on all printers in queue order; a failed listing is recorded as a test
  // failure.
  auto queued = [] {
    std::vector<platform::SpoolerJobSummary> jobs;
    EXPECT_TRUE(platform::ListJobs(u"", jobs));
    std::vector<DWORD> ids;
    for (const auto& j : jobs) ids.push_back(j.id);
    return ids;
  };
  // Handed to the tool that asked for its bytes: gone, not before it is spooled.
  DWORD taken = StartJob(h, u"taken");
  ASSERT_TRUE(Write(h, "job bytes"));
  std::string bytes;
  EXPECT_FALSE(platform::TakeJobBytes(taken, bytes));
  ASSERT_TRUE(EndDocPrinter(h));
  ASSERT_TRUE(platform::TakeJobBytes(taken, bytes));
  EXPECT_EQ(bytes, "job bytes");
  // The bytes can be taken once; the job went with them.
  EXPECT_FALSE(platform::TakeJobBytes(taken, bytes));
  EXPECT_TRUE(queued().empty());

  // Printed while still spooling: it goes at its end; a printer that keeps
  // printed jobs keeps it.
  DWORD printed = StartJob(h, u"printed");
  // Being printed does not remove a job that is still spooling: it stays listed until
  // EndDocPrinter and leaves then.
  ASSERT_TRUE(SetJobW(h, printed, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_EQ(queued(), std::vector<DWORD>{printed});
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_TRUE(queued().empty());
  std::vector<BYTE> info(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), static_cast<DWORD>(info.size()), &needed));
  // Reads the record, adds one attribute and writes it back, so the other settings of the printer
  // stay as they were.
  reinterpret_cast<PRINTER_INFO_2W*>(info.data())->Attributes |= PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
  ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0));
  DWORD kept = StartJob(h, u"kept");
  ASSERT_TRUE(EndDocPrinter(h));
  ASSERT_TRUE(SetJobW(h, kept, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_EQ(queued(), std::vector<DWORD>{kept});

  // A process killed while it spools: its job goes at the next document;
  // a document still open in this process is left alone.
  DWORD open = StartJob(h, u"open");
  const std::string root = root_;
  int child = InChild([root] {
    // The child opens a handle of its own, and the job it starts belongs to the child's process.
    // That process is gone once InChild returns.
    HANDLE c = nullptr;
    if (!OpenPrinterW(W(kPrinterName), &c, nullptr)) return 1;
    DOC_INFO_1W doc{W(u"killed"), nullptr, nullptr};
    if (!StartDocPrinterW(c, 1, reinterpret_cast<LPBYTE>(&doc))) return 2;
    DWORD written = 0;
    WritePrinter(c, const_cast<char*>("half a job"), 10, &written);
    _exit(0);  // no EndDocPrinter: as if killed
  });
  EXPECT_EQ(child, 0);
  // The kept job, the open one and the killed child's; nothing has cleaned up yet.
  EXPECT_EQ(queued().size(), 3u);
  HANDLE other = nullptr;
  ASSERT_TRUE(OpenPrinterW(W(kPrinterName), &other, nullptr));
  DWORD next = StartJob(other, u"next");
  // Starting a document is what clears the orphan away. The open job is unfinished too, but its
  // process still runs, so it has to survive.
  EXPECT_EQ(queued(), (std::vector<DWORD>{kept, open, next}));
  ASSERT_TRUE(EndDocPrinter(other));
  ASSERT_TRUE(EndDocPrinter(h));
  ClosePrinter(other);
  ClosePrinter(h);
}

// The stored next job id, patched into the state file (its body starts
// after magic, version and length with the next printer id; the CRC-32 of
// the body closes the file).
void SetNextJobId(const std::string& statePath, uint32_t next) {
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(statePath, bytes));
  // Makes sure that the patched field and the closing checksum both fit before anything is
  // indexed.
  ASSERT_GT(bytes.size(), 28u);
  // Stored with the low byte first: 0x7FFFFFFE becomes FE FF FF 7F at offsets 20 to 23.
  for (int i = 0; i < 4; ++i) bytes[20 + i] = static_cast<char>(next >> (8 * i));
  uint32_t crc = 0xFFFFFFFFu;
  // The checksum covers the body alone, from offset 12 up to the last 4 bytes, which hold the
  // checksum itself. Without computing it again the spooler would refuse the patched file as
  // damaged.
  for (size_t i = 12; i + 4 < bytes.size(); ++i) {
    crc ^= static_cast<uint8_t>(bytes[i]);
    // One bit at a time of the common reflected CRC-32. Start value and final inversion are both
    // 0xFFFFFFFF and have to match the spooler's own.
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  crc ^= 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<char>(crc >> (8 * i));
  ASSERT_TRUE(platform::WriteFileAtomic(statePath, bytes.data(), bytes.size()));
}

TEST_F(SpoolerTest, JobIdsStayPositiveAndPassOverIdsInUse) {
  const std::string state = root_ + "/spooler/state";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(W(kPrinterName), &h, nullptr));
  const DWORD first = StartJob(h, u"first");  // stays queued with its id
  ASSERT_EQ(first, 1u);
  ASSERT_TRUE(EndDocPrinter(h));
  // The stored counter and the next two ids it must give. After 0x7FFFFFFF counting starts over at
  // 1, but job 1 is still queued, so 2 comes next. 0x80000000 and 0xFFFFFFFF would be negative as
  // an int and 0 is no job id, so these start over as well and give 2 and 3.
  struct {
    uint32_t stored;
    DWORD expected, then;
  } cases[] = {{0x7FFFFFFE, 0x7FFFFFFE, 0x7FFFFFFF}, {0x7FFFFFFF, 0x7FFFFFFF, 2}, {0x80000000u, 2, 3},
               {0xFFFFFFFFu, 2, 3}, {0, 2, 3}};
  for (const auto& c : cases) {
    // Patched while h stays open; the next StartDocPrinter has to take the counter from the
    // replaced file.
    SetNextJobId(state, c.stored);
    std::vector<DWORD> ids;
    for (int i = 0; i < 2; ++i) {
      const DWORD id = StartJob(h, u"next");
      ids.push_back(id);
      EXPECT_GT(static_cast<int>(id), 0) << std::hex << c.stored;
      // Ends the document so that the handle can start another, and removes the job. Its id is not
      // given again straight away, since the counter has moved on.
      ASSERT_TRUE(AbortPrinter(h));
    }
    EXPECT_EQ(ids[0], c.expected) << std::hex << c.stored;
    EXPECT_EQ(ids[1], c.then) << std::hex << c.stored;
  }
  ClosePrinter(h);
}

TEST_F(SpoolerTest, DamagedStateIsReportedAndNeverOverwritten) {
  std::string state = root_ + "/spooler/state";
  std::string good;
  ASSERT_TRUE(platform::ReadWholeFile(state, good));
  std::string damaged = good;
  // Changes several bits of one byte in the middle of the file, so that the checksum no longer
  // fits.
  damaged[damaged.size() / 2] ^= 0x55;
  ASSERT_TRUE(platform::WriteFileAtomic(state, damaged.data(), damaged.size()));
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(W(kPrinterName), &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  PrinterSpec spec;
  spec.name = u"Would Overwrite";
  // An add would write the state. It must fail as well, and not take the unreadable file for an
  // empty one and store a new state over it.
  EXPECT_EQ(AddTestPrinter(spec), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  DWORD needed = 0;
  // A handle opened before the damage gets the same error; no older copy in memory is used in its
  // place.
  EXPECT_FALSE(GetPrinterW(printer_, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  std::string now;
  ASSERT_TRUE(platform::ReadWholeFile(state, now));
  EXPECT_EQ(now, damaged);
  EXPECT_EQ(platform::CheckSpoolerStateBytes(good.data(), good.size(), true), 1);
  EXPECT_EQ(platform::CheckSpoolerStateBytes(damaged.data(), damaged.size(), true), 0);
  // Repaired, the printer is back.
  ASSERT_TRUE(platform::WriteFileAtomic(state, good.data(), good.size()));
  ASSERT_TRUE(OpenPrinterW(W(kPrinterName), &h, nullptr));
  ClosePrinter(h);
}

TEST_F(SpoolerTest, EnumerationAndDefaultPrinter) {
  DWORD needed = 0, count = 7;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  // Only connections: there are none, and an empty answer needs no buffer.
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);

  PrinterSpec spec;
  spec.name = u"Second";
  HANDLE second = AddTestPrinter(spec);
  ASSERT_NE(second, nullptr);
  WCHAR name[64];
  // This size counts characters and not bytes. 3 is too few for "ZDHK Test", which needs 9 and a
  // zero, so 10 comes back.
  DWORD chars = 3;
  EXPECT_FALSE(GetDefaultPrinterW(name, &chars));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(chars, 10u);
  // Given in lower case and read back as "Second": the name is matched without regard to case, and
  // the stored spelling is reported.
  ASSERT_TRUE(SetDefaultPrinterW(u"second"));
  chars = 64;
  ASSERT_TRUE(GetDefaultPrinterW(name, &chars));
  EXPECT_EQ(Str(name), u"Second");
  ASSERT_TRUE(DeletePrinter(second));
  // Deleting the printer does not close the handle, so that is still done here.
  ClosePrinter(second);
  chars = 64;
  ASSERT_TRUE(GetDefaultPrinterW(name, &chars));
  EXPECT_EQ(Str(name), kPrinterName) << "the default moves on when its printer goes";
}

}  // namespace

namespace {

// A process killed while its driver sets a new printer up leaves the
// printer stored and its set-up undone: the next process that adds the
// printer again gets it added whole, and another left so is set up by the
// next start of a machine tool.
class PrinterSetUp : public zdtest::RecordingPrinter {
 protected:
  // Adds the printer in a child process that is killed inside the driver's
  // PRINTER_EVENT_INITIALIZE.
  void AddAndKill(const std::u16string& name) {
    // Makes the driver hang in its printer event, so the child is sure to be inside the set-up
    // when it is killed.
    Configure("printer-event-hang");
    pid_t adder = fork();
    ASSERT_GE(adder, 0);
    if (adder == 0) {
      Add(name);
      // Reached only if the add came back instead of hanging. The child has then exited normally,
      // and the WIFSIGNALED check in the parent fails.
      _exit(0);
    }
    const std::string line = std::to_string(PRINTER_EVENT_INITIALIZE) + " " + platform::ToUtf8(name);
    // Waits up to 1000 * 10 ms, ten seconds, for the driver to record the event; killing earlier
    // could hit the child before the printer is stored. The name must be new to the recording, or
    // an older line would end the wait at once.
    for (int i = 0; i < 1000 && Events(line) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(adder, SIGKILL);
    int status = 0;
    waitpid(adder, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Lets the driver answer again. Without this the next add, which runs in the test's own
    // process, would hang.
    Configure("");
  }
  HANDLE Add(const std::u16string& name) {
    // Local strings rather than literals, because the record wants writable pointers; they live
    // until AddPrinterW returns. The printer's name serves as the share name too, as a shared
    // printer must have one.
    std::u16string n = name, d = u"Recording Driver", port = u"FILE:", processor = u"winprint", datatype = u"RAW";
    PRINTER_INFO_2W info{};
    info.pPrinterName = n.data();
    info.pShareName = n.data();
    info.pPortName = port.data();
    info.pDriverName = d.data();
    info.pPrintProcessor = processor.data();
    info.pDatatype = datatype.data();
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED;
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  }
  // How often the driver got this printer event line.
  int Events(const std::string& line) {
    std::ifstream in(root_ + "/recording/printer-events");
    int n = 0;
    for (std::string l; std::getline(in, l);) n += l == line;
    return n;
  }
  int PrintersNamed(const std::u16string& name) {
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    // Elements of 8 bytes give the records the alignment their pointers need. The size is rounded
    // up and never zero: 300 needed bytes give 38 elements, or 304 bytes.
    std::vector<uint64_t> buffer(needed / 8 + 1);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<LPBYTE>(buffer.data()),
                       static_cast<DWORD>(buffer.size() * 8), &needed, &count))
      return -1;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    int n = 0;
    // Comparing with a u16string compares the characters and not the addresses. More than one
    // match would mean that the printer was stored twice, and a failed enumeration gives -1, which
    // no expected count equals.
    for (DWORD i = 0; i < count; ++i) n += info[i].pPrinterName == name;
    return n;
  }
};

TEST_F(PrinterSetUp, ASetUpCutShortByAKillIsFinishedOrAddedAgainWhole) {
  const std::string initialize = std::to_string(PRINTER_EVENT_INITIALIZE) + " ";
  AddAndKill(u"Half");
  EXPECT_EQ(PrintersNamed(u"Half"), 1);  // stored, never set up
  // A name that is already stored is normally refused with ERROR_PRINTER_ALREADY_EXISTS. An
  // unfinished set-up is the exception: the add succeeds, the printer is still there just once,
  // and the driver gets its event a second time.
  HANDLE again = Add(u"Half");
  ASSERT_NE(again, nullptr) << GetLastError();
  ClosePrinter(again);
  EXPECT_EQ(PrintersNamed(u"Half"), 1);
  EXPECT_EQ(Events(initialize + "Half"), 2);

  AddAndKill(u"Other");
  // The other way out: no one adds the printer again, and the pending set-up is completed by this
  // call. The count goes from 1, in the killed child, to 2, and a second call must leave it there.
  platform::FinishPrinterSetups();
  EXPECT_EQ(PrintersNamed(u"Other"), 1);
  EXPECT_EQ(Events(initialize + "Other"), 2);
  platform::FinishPrinterSetups();  // finished once only
  EXPECT_EQ(Events(initialize + "Other"), 2);
  // Nothing may stay behind in the set-up folder once both printers are finished, or a later start
  // would take up their set-up again.
  EXPECT_TRUE(std::filesystem::is_empty(root_ + "/spooler/setup"));
}

}  // namespace
