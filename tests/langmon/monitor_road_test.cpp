// The installed language monitor on the spooler's port road: the package's
// drivers name it, the despooler loads it from the system folder and sends
// jobs through it to the test printer (tools/zdprinter) on a local USB
// port, byte for byte; a printer that stops reading ends the job in its
// error state after the busy window, with the job kept in the queue.
// Printers that drop the connection, read slowly, answer nothing or wake
// up late end their jobs as they do through a driver without the monitor;
// paper out and a jam during a job show in the spooler's status (and in
// `zdmachine status`), and the job finishes once the printer is ready.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <future>
#include <random>
#include <thread>

#include "langmon/shared_block.h"
#include "platform/base/utf.h"
#include "platform/spooler/port_monitor.h"
#include "platform/spooler/spooler.h"
#include "platform/system/sync.h"
#include "platform/system/sync_objects.h"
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

// Whether a process has a file open (by its real path).
bool HoldsFile(pid_t pid, const std::string& path) {
  std::error_code ec;
  const fs::path wanted = fs::weakly_canonical(path, ec);
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    if (fs::read_symlink(entry.path(), linkError) == wanted) return true;
  }
  return false;
}

// The jobs a printer stored that end with the whole job (the monitor's
// status request may come first).
int WholeCopies(const TestPrinter& printer, const std::string& job) {
  int copies = 0;
  for (int n = 1; n <= printer.JobCount(); ++n) {
    std::string got = printer.Job(n);
    copies += got.size() >= job.size() && got.compare(got.size() - job.size(), job.size(), job) == 0;
  }
  return copies;
}

// Sends a job in a child process, as `zdprint --send` does. With
// `stateFullAtEnd` the spooler's state can no longer be written once the
// job is marked printing (as on a disk that fills during the send).
pid_t SendInChild(DWORD id, const std::u16string& printer, bool stateFullAtEnd) {
  pid_t child = fork();
  if (child != 0) return child;
  if (stateFullAtEnd) {
    signal(SIGXFSZ, SIG_IGN);
    std::thread([id, printer] {
      for (;;) {
        HANDLE h = nullptr;
        DWORD status = 0;
        if (OpenPrinterW(W(printer.c_str()), &h, nullptr)) {
          alignas(8) BYTE buffer[4096];
          DWORD needed = 0;
          if (GetJobW(h, id, 1, buffer, sizeof buffer, &needed)) status = reinterpret_cast<JOB_INFO_1W*>(buffer)->Status;
          ClosePrinter(h);
        }
        if (status & JOB_STATUS_PRINTING) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      // No file may grow past a few bytes: the state is not written again,
      // the send's own record (written in place) still is.
      rlimit small{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &small);
    }).detach();
  }
  platform::DespoolResult r = platform::DespoolJob(id);
  _exit(r.error == ERROR_SUCCESS ? 0 : 1);
}

class MonitorRoad : public zdtest::SampleMachine {
 protected:
  static constexpr const char16_t* kPrinter = u"VEK CL4100 QC (USB)";

  void SetUp() override {
    SampleMachine::SetUp();
    AddPrinterOn(kPrinter, u"USB001", platform::PortKind::Usb, device_);
  }

  // A printer of the sample driver (or another) on a new local port, or a
  // TCP port to 127.0.0.1 when a TCP port number is given, with a
  // transmission retry time-out (the busy window) of `retrySeconds`.
  void AddPrinterOn(const char16_t* printer, const char16_t* portName, platform::PortKind kind,
                    std::string& device, const char16_t* driverName = u"VEK CL4100 QC", DWORD retrySeconds = 1,
                    unsigned tcpPort = 0) {
    platform::PortDefinition port;
    port.name = portName;
    port.kind = kind;
    if (kind == platform::PortKind::Tcp) {
      port.host = "127.0.0.1";
      port.tcpPort = tcpPort;
    }
    ASSERT_EQ(platform::AddPort(port), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(platform::FindPort(portName, port));
    if (kind != platform::PortKind::Tcp) device = platform::LocalDevicePath(port);
    PRINTER_INFO_2W info{};
    std::u16string name = printer, p = portName, driver = driverName;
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
    five.TransmissionRetryTimeout = retrySeconds;
    EXPECT_TRUE(SetPrinterW(h, 5, reinterpret_cast<LPBYTE>(&five), 0));
    ClosePrinter(h);
  }

  // The sample driver's files under another name, without a language
  // monitor: jobs of its printers go straight to the port monitor.
  void AddDriverWithoutMonitor(const char16_t* name) {
    std::u16string n = name, um = u"ZDHK_UM.DLL", ui = u"ZDHK_UI.DLL", data = u"ZDHKDATA.DLL", raw = u"RAW";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = n.data();
    info.pDriverPath = um.data();
    info.pConfigFile = ui.data();
    info.pDataFile = data.data();
    info.pDefaultDataType = raw.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
  }

  // The printer's spooler status (PRINTER_INFO_2 Status), 0 when it cannot
  // be read.
  DWORD PrinterStatus(const char16_t* printer) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(W(printer), &h, nullptr)) return 0;
    alignas(8) BYTE buffer[8192];
    DWORD needed = 0, status = 0;
    if (GetPrinterW(h, 2, buffer, sizeof buffer, &needed)) status = reinterpret_cast<PRINTER_INFO_2W*>(buffer)->Status;
    ClosePrinter(h);
    return status;
  }

  // What `zdmachine status` says of a printer.
  std::string MachineStatus(const char16_t* printer) {
    std::string command = std::string(ZD_BIN_DIR) + "/zdmachine status '" + root_ + "' '" +
                          platform::ToUtf8(printer) + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[512];
      while (fgets(line, sizeof line, pipe)) out += line;
      pclose(pipe);
    }
    return out;
  }

  static bool WaitFor(const std::function<bool()>& done, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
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

  // The text the queue shows beside a job's status.
  std::string JobStatusText(const char16_t* printer, DWORD id) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(W(printer), &h, nullptr)) return "";
    alignas(8) BYTE buffer[4096];
    DWORD needed = 0;
    std::string text;
    if (GetJobW(h, id, 1, buffer, sizeof buffer, &needed)) {
      const auto* info = reinterpret_cast<JOB_INFO_1W*>(buffer);
      if (info->pStatus) text = platform::ToUtf8(info->pStatus);
    }
    ClosePrinter(h);
    return text;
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

// The sample driver's own capability file (the one the plug-ins read) asks
// for the printer's extended status: the printer gets the job's one status
// request and then the job unchanged. A "zw*.cap" file that names the
// driver comes first.
TEST_F(MonitorRoad, JobsArriveByteForByteThroughTheMonitor) {
  TestPrinter printer(root_ + "/printer", "", false, device_);
  const std::string job = MakeJob(70000, 3);
  DWORD id = Spool(job);
  ASSERT_NE(id, 0u);
  platform::DespoolResult r = platform::DespoolJob(id);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << r.message;
  EXPECT_TRUE(r.throughLanguageMonitor);
  EXPECT_EQ(r.bytesSent, job.size());
  std::string first = printer.Job(1);
  ASSERT_EQ(first.size(), lmtest::kRequestMode2Dinquire.size() + job.size());
  EXPECT_EQ(first.substr(0, lmtest::kRequestMode2Dinquire.size()), lmtest::kRequestMode2Dinquire);
  EXPECT_TRUE(first.substr(lmtest::kRequestMode2Dinquire.size()) == job);
  EXPECT_NE(printer.Log().find("ioctl 0x16000c"), std::string::npos);  // the device ID was read

  WriteCapability("StatusRequest=1\r\n");
  id = Spool(job);
  r = platform::DespoolJob(id);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << r.message;
  std::string second = printer.Job(2);
  ASSERT_EQ(second.size(), lmtest::kRequestMode1.size() + job.size());
  EXPECT_EQ(second.substr(0, lmtest::kRequestMode1.size()), lmtest::kRequestMode1);
  EXPECT_TRUE(second.substr(lmtest::kRequestMode1.size()) == job);
}

// While the printer's status monitor program holds the printer, a job
// waits two minutes for it and is then kept in the queue with the reason
// and what to do; the printer gets nothing. Let go, the job prints once.
// The wait runs on the test clock.
TEST_F(MonitorRoad, PrinterHeldByTheStatusProgramKeepsTheJobQueuedAsBusy) {
  TestPrinter printer(root_ + "/printer", "", false, device_);
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, SSB_SIZE,
                                      "Global\\MorVane_R7120_MON_SHEARD_INF_USB001");
  ASSERT_NE(mapping, nullptr);
  auto* block = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(block, nullptr);
  const DWORD size = SSB_SIZE, held = 1, free = 0;
  memcpy(block + SSB_SIZE_WORD, &size, 4);
  memcpy(block + SSB_PRINTER_HELD, &held, 4);

  const std::string job = MakeJob(20000, 9);
  DWORD id = Spool(job);
  ASSERT_NE(id, 0u);
  PlatformSetTestClock(TRUE);
  platform::DespoolResult r = platform::DespoolJob(id);
  PlatformSetTestClock(FALSE);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_BUSY)) << r.message;
  EXPECT_EQ(printer.JobCount(), 0);
  bool exists = false;
  EXPECT_TRUE(JobStatus(kPrinter, id, &exists) & JOB_STATUS_ERROR);
  EXPECT_TRUE(exists);
  const std::string status = JobStatusText(kPrinter, id);
  EXPECT_NE(status.find("the port is busy"), std::string::npos) << status;
  EXPECT_NE(status.find("close the status monitor"), std::string::npos) << status;

  memcpy(block + SSB_PRINTER_HELD, &free, 4);
  r = platform::DespoolJob(id);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << r.message;
  EXPECT_EQ(WholeCopies(printer, job), 1);
  UnmapViewOfFile(block);
  CloseHandle(mapping);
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

// Printers that misbehave, each printed to through the monitor and through
// a driver without one: the job ends as it does without the monitor
// (printed once and gone from the queue, or kept there with its error), in
// about the same time. A dropped connection fails at once (kept in the
// queue with its error), a slow printer
// that takes every byte is printed once, a printer that answers nothing
// prints as any other.
TEST_F(MonitorRoad, MisbehavingPrintersEndTheirJobsAsWithoutTheMonitor) {
  AddDriverWithoutMonitor(u"VEK CL4100 QC (plain)");
  using platform::PortKind;
  struct Case {
    const char* name;
    PortKind kind;
    std::string scenario;
    size_t size;
    bool printed;
  } cases[] = {
      {"dropped", PortKind::Usb, "drop-after 200000\n", 600000, false},
      {"dropped over TCP", PortKind::Tcp, "drop-after 200000\n", 600000, false},
      // The printer takes the end of the job 6 s after the last write.
      {"slow", PortKind::Usb, "read-delay 3000\nread-chunk 65536\n", 100000, true},
      {"slow over TCP", PortKind::Tcp, "read-delay 3000\nread-chunk 65536\n", 100000, true},
      {"silent", PortKind::Usb, "silent\n", 100000, true},
  };
  // Every case both ways at once, each on a port and printer of its own.
  struct Run {
    const Case* c;
    bool monitored;
    std::string label, job;
    std::u16string printerName;
    std::unique_ptr<TestPrinter> printer;
    DWORD id = 0;
    std::future<std::pair<platform::DespoolResult, double>> result;
  };
  std::vector<Run> runs;
  int n = 0;
  for (const Case& c : cases) {
    for (bool monitored : {true, false}) {
      Run run;
      run.c = &c;
      run.monitored = monitored;
      run.label = std::string(c.name) + (monitored ? " through the monitor" : " without it");
      ++n;
      const std::u16string portName =
          platform::FromUtf8((c.kind == PortKind::Tcp ? "IP_127.0.0.1_" : "USB1") + std::to_string(10 + n));
      run.printerName = platform::FromUtf8("misbehaving " + std::to_string(n));
      std::string dir = root_ + "/printer" + std::to_string(n), device;
      if (c.kind == PortKind::Tcp) {
        run.printer = std::make_unique<TestPrinter>(dir, c.scenario, true, "");
        ASSERT_NE(run.printer->port(), 0u) << run.label;
      }
      AddPrinterOn(run.printerName.c_str(), portName.c_str(), c.kind, device,
                   monitored ? u"VEK CL4100 QC" : u"VEK CL4100 QC (plain)", 30,
                   run.printer ? run.printer->port() : 0);
      if (!run.printer) run.printer = std::make_unique<TestPrinter>(dir, c.scenario, false, device);
      run.job = MakeJob(c.size, n);
      run.id = Spool(run.job, run.printerName.c_str());
      ASSERT_NE(run.id, 0u) << run.label;
      runs.push_back(std::move(run));
    }
  }
  for (Run& run : runs) {
    run.result = std::async(std::launch::async, [id = run.id] {
      auto start = std::chrono::steady_clock::now();
      platform::DespoolResult r = platform::DespoolJob(id);
      return std::make_pair(r, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    });
  }
  double seconds[2] = {0, 0};
  for (Run& run : runs) {
    auto [r, took] = run.result.get();
    const Case& c = *run.c;
    seconds[run.monitored ? 0 : 1] = took;
    EXPECT_EQ(r.throughLanguageMonitor, run.monitored) << run.label;
    EXPECT_EQ(r.error == ERROR_SUCCESS, c.printed) << run.label << ": " << r.message;
    // A printed job is gone from the queue (the monitor reports it
    // ejected) or kept there as printed (the despooler without a monitor);
    // one that failed is kept with its error.
    bool exists = false;
    DWORD status = JobStatus(run.printerName.c_str(), run.id, &exists);
    if (c.printed)
      EXPECT_TRUE(!exists || (status & (JOB_STATUS_PRINTED | JOB_STATUS_ERROR)) == JOB_STATUS_PRINTED)
          << run.label << ": 0x" << std::hex << status;
    else
      EXPECT_TRUE(exists && (status & JOB_STATUS_ERROR)) << run.label << ": 0x" << std::hex << status;
    EXPECT_EQ(run.printer->JobCount(), 1) << run.label;  // printed once, never twice
    if (c.printed) {
      std::string got = run.printer->Job(1);
      ASSERT_GE(got.size(), run.job.size()) << run.label;
      EXPECT_TRUE(got.substr(got.size() - run.job.size()) == run.job) << run.label;
    }
    // The test printer pauses after each read, and the monitor's status
    // request is one read more. The monitor must not wait out the printers'
    // 30 s busy window or retry: on a loaded machine both ways take longer
    // alike, so the margin grows with the time the plain road took.
    if (!run.monitored) {
      EXPECT_LT(seconds[0], seconds[1] * 1.5 + 4.0)
          << c.name << ": " << seconds[0] << " s against " << seconds[1] << " s";
    }
  }
}

// A printer waking up reads nothing for 7 s, longer than a write waits: the
// job waits for it and prints, and the spooler never calls the printer
// unavailable meanwhile (it has not answered yet, which is no alarm).
TEST_F(MonitorRoad, PrinterWakingUpPrintsWithoutBeingCalledUnavailable) {
  std::string device;
  AddPrinterOn(u"VEK CL4100 QC (waking)", u"USB002", platform::PortKind::Usb, device, u"VEK CL4100 QC", 30);
  TestPrinter printer(root_ + "/printer", "wake-after 7000\n", false, device);
  const std::string job = MakeJob(400000, 5);
  DWORD id = Spool(job, u"VEK CL4100 QC (waking)");
  ASSERT_NE(id, 0u);
  auto despool = std::async(std::launch::async, [id] { return platform::DespoolJob(id); });
  DWORD seen = 0;
  while (despool.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    seen |= PrinterStatus(u"VEK CL4100 QC (waking)");
  }
  platform::DespoolResult r = despool.get();
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << r.message;
  EXPECT_FALSE(seen & PRINTER_STATUS_NOT_AVAILABLE) << std::hex << seen;
  bool exists = true;
  JobStatus(u"VEK CL4100 QC (waking)", id, &exists);
  EXPECT_FALSE(exists);
  std::string got = printer.Job(1);
  EXPECT_EQ(got.size(), lmtest::kRequestMode2Dinquire.size() + job.size());
}

// On the sample machine: a USB printer runs out of paper and then jams in
// the middle of a job; each shows in `zdmachine status` while the job
// waits, and once the printer is ready again the job finishes, printed
// once and gone from the queue.
TEST_F(MonitorRoad, PaperOutAndJamDuringAJobShowAndTheJobFinishesWhenReady) {
  std::string device;
  const char16_t* name = u"VEK CL4100 QC (USB 2)";
  AddPrinterOn(name, u"USB003", platform::PortKind::Usb, device, u"VEK CL4100 QC", 60);
  const std::string stateFile = root_ + "/printer-state";
  auto tell = [&](const char* state) { std::ofstream(stateFile) << state << "\n"; };
  tell("ready");
  TestPrinter printer(root_ + "/printer", "hold-on-error\nread-delay 20\nread-chunk 16384\n", false, device,
                      {"--state-file", stateFile});
  const std::string job = MakeJob(3000000, 6);
  DWORD id = Spool(job, name);
  ASSERT_NE(id, 0u);
  auto despool = std::async(std::launch::async, [id] { return platform::DespoolJob(id); });
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_EQ(despool.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the job is over already";
  tell("paper-out");
  EXPECT_TRUE(WaitFor([&] { return MachineStatus(name).find("(paper out)") != std::string::npos; }, 15000))
      << MachineStatus(name);
  tell("jam");
  EXPECT_TRUE(WaitFor([&] { return MachineStatus(name).find("(paper jam)") != std::string::npos; }, 15000))
      << MachineStatus(name);
  EXPECT_EQ(despool.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the job did not wait";
  tell("ready");
  ASSERT_EQ(despool.wait_for(std::chrono::seconds(40)), std::future_status::ready);
  platform::DespoolResult r = despool.get();
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << r.message;
  bool exists = true;
  JobStatus(name, id, &exists);
  EXPECT_FALSE(exists);
  EXPECT_NE(MachineStatus(name).find("(ready)"), std::string::npos) << MachineStatus(name);
  EXPECT_EQ(printer.JobCount(), 1);
  std::string got = printer.Job(1);
  ASSERT_EQ(got.size(), lmtest::kRequestMode2Dinquire.size() + job.size());
  EXPECT_TRUE(got.substr(lmtest::kRequestMode2Dinquire.size()) == job);
}

// The road's faults on each kind of port, through the monitor: a job whose
// every byte the port took is printed (never in error, never sent twice),
// whatever becomes of its sender afterwards; a job the printer may lack
// part of is in error, kept, and goes again whole once sent again.
//   - killed while sending: the sender dies with the job's data still to
//     write (more than the port and the printer hold).
//   - killed after its last write: the port holds the job's end, the
//     printer drains it slowly, and the sender dies meanwhile.
//   - state full at the end: the job's end cannot be written into the
//     spooler's state (a disk that fills during the send).
//   - slow past the busy window: the printer takes the job's end longer
//     than the busy window, but keeps taking it.
//   - takes nothing: a jammed printer reads nothing; one busy window (not
//     one for the writes and another for the job's end) ends the job.
TEST_F(MonitorRoad, AJobIsInErrorExactlyWhenThePrinterMayLackPartOfIt) {
  using platform::PortKind;
  enum class Fault { KilledWhileSending, KilledAfterLastWrite, StateFullAtEnd, SlowPastBusyWindow, TakesNothing };
  struct Case {
    const char* name;
    Fault fault;
    size_t size;
    const char* scenario;
    DWORD busySeconds;
    bool printerHasAll;
    // Over TCP, when it differs: the test printer's receive buffer is its
    // read size, and a TCP sender to a small one stalls in retransmissions.
    const char* tcpScenario = nullptr;
  } cases[] = {
      {"killed while sending", Fault::KilledWhileSending, 6000000, "read-delay 20\nread-chunk 16384\n", 30, false},
      {"killed after its last write", Fault::KilledAfterLastWrite, 150000, "read-delay 400\nread-chunk 16384\n", 30,
       true},
      {"state full at the end", Fault::StateFullAtEnd, 150000, "read-delay 300\nread-chunk 16384\n", 30, true},
      // The job takes longer than the busy window; the printer's longest
      // pause (1 s over TCP) leaves the window room for a loaded machine.
      {"slow past the busy window", Fault::SlowPastBusyWindow, 250000, "read-delay 25\nread-chunk 512\n", 5, true,
       "read-delay 1000\nread-chunk 32768\n"},
      {"takes nothing", Fault::TakesNothing, 600000, "hold-on-error\n", 20, false},
  };
  struct Run {
    const Case* c;
    PortKind kind;
    std::string label, job, stateFile;
    std::u16string printerName;
    std::unique_ptr<TestPrinter> printer;
    DWORD id = 0;
    pid_t sender = -1;
    std::future<std::pair<platform::DespoolResult, double>> result;
  };
  std::vector<Run> runs;
  int n = 0;
  for (const Case& c : cases) {
    for (PortKind kind : {PortKind::Usb, PortKind::Tcp}) {
      Run run;
      run.c = &c;
      run.kind = kind;
      run.label = std::string(c.name) + (kind == PortKind::Tcp ? " over TCP" : " over USB");
      ++n;
      const std::u16string portName =
          platform::FromUtf8((kind == PortKind::Tcp ? "IP_127.0.0.1_" : "USB") + std::to_string(30 + n));
      run.printerName = platform::FromUtf8("faulty " + std::to_string(n));
      const std::string dir = root_ + "/faulty" + std::to_string(n);
      run.stateFile = dir + "-state";
      std::ofstream(run.stateFile) << (c.fault == Fault::TakesNothing ? "jam" : "ready") << "\n";
      const std::vector<std::string> options = {"--state-file", run.stateFile};
      std::string device;
      if (kind == PortKind::Tcp) {
        run.printer = std::make_unique<TestPrinter>(dir, c.tcpScenario ? c.tcpScenario : c.scenario, true, "", options);
        ASSERT_NE(run.printer->port(), 0u) << run.label;
      }
      AddPrinterOn(run.printerName.c_str(), portName.c_str(), kind, device, u"VEK CL4100 QC", c.busySeconds,
                   run.printer ? run.printer->port() : 0);
      if (!run.printer) run.printer = std::make_unique<TestPrinter>(dir, c.scenario, false, device, options);
      run.job = MakeJob(c.size, 100 + n);
      run.id = Spool(run.job, run.printerName.c_str());
      ASSERT_NE(run.id, 0u) << run.label;
      runs.push_back(std::move(run));
    }
  }
  // The spooler's state is larger than a file may grow once the disk is
  // "full" (SendInChild): it cannot be written again then.
  ASSERT_GT(fs::file_size(root_ + "/spooler/state"), 4096u);
  // The senders to kill or starve go in child processes, all forked before
  // this process starts a thread; the others are sent here.
  for (Run& run : runs) {
    Fault f = run.c->fault;
    if (f == Fault::KilledWhileSending || f == Fault::KilledAfterLastWrite || f == Fault::StateFullAtEnd) {
      run.sender = SendInChild(run.id, run.printerName, f == Fault::StateFullAtEnd);
      ASSERT_GT(run.sender, 0) << run.label;
    }
  }
  for (Run& run : runs) {
    if (run.sender > 0) continue;
    run.result = std::async(std::launch::async, [id = run.id] {
      auto start = std::chrono::steady_clock::now();
      platform::DespoolResult r = platform::DespoolJob(id);
      return std::make_pair(r, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    });
  }
  // Each sender to kill is killed when its job is where the case says: one
  // still sending holds the job's data file open, one past its last write
  // has closed it (the job is marked printing before the file is read).
  std::vector<Run*> toKill;
  for (Run& run : runs)
    if (run.c->fault == Fault::KilledWhileSending || run.c->fault == Fault::KilledAfterLastWrite)
      toKill.push_back(&run);
  std::map<Run*, std::chrono::steady_clock::time_point> printingSince;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!toKill.empty() && std::chrono::steady_clock::now() < until) {
    for (size_t i = 0; i < toKill.size();) {
      Run& run = *toKill[i];
      bool exists = false;
      bool printing = JobStatus(run.printerName.c_str(), run.id, &exists) & JOB_STATUS_PRINTING;
      bool holds = HoldsFile(run.sender, platform::JobDataPath(run.id));
      bool due = false;
      if (printing && !printingSince.count(&run)) printingSince[&run] = std::chrono::steady_clock::now();
      if (run.c->fault == Fault::KilledWhileSending)
        due = printing && holds && std::chrono::steady_clock::now() - printingSince[&run] > std::chrono::milliseconds(300);
      else
        due = printing && !holds;
      if (!due) {
        ++i;
        continue;
      }
      kill(run.sender, SIGKILL);
      int status = 0;
      waitpid(run.sender, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status)) << run.label << ": the sender ended before it was killed";
      run.sender = -1;
      toKill.erase(toKill.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (Run* run : toKill) ADD_FAILURE() << run->label << ": the sender never got where it is killed";
  for (Run& run : runs) {
    if (run.sender > 0) {
      int status = 0;
      waitpid(run.sender, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.label << ": the sender failed";
      run.sender = -1;
    }
    if (run.result.valid()) {
      auto [r, took] = run.result.get();
      EXPECT_EQ(r.error == ERROR_SUCCESS, run.c->printerHasAll) << run.label << ": " << r.message;
      if (run.c->fault == Fault::TakesNothing) {
        // One busy window and the job's end, not two windows one after the
        // other: the bound lies short of the second window's end, with room
        // for the sanitizers and a loaded machine.
        EXPECT_LT(took, run.c->busySeconds * 1.9) << run.label << ": the job's end waited out a busy window again";
      }
    }
  }

  // What the printer got, and what the queue says of it. A printer that
  // read nothing keeps no job yet.
  for (Run& run : runs) {
    if (run.c->printerHasAll) {
      EXPECT_TRUE(WaitFor([&] { return run.printer->JobCount() >= 1; }, 60000)) << run.label;
      EXPECT_EQ(WholeCopies(*run.printer, run.job), 1) << run.label << ": the printer got "
                                                         << run.printer->Job(1).size() << " bytes";
    } else {
      EXPECT_EQ(WholeCopies(*run.printer, run.job), 0) << run.label;
    }
    bool exists = false;
    DWORD status = JobStatus(run.printerName.c_str(), run.id, &exists);
    if (run.c->printerHasAll)
      EXPECT_TRUE(!exists || (status & (JOB_STATUS_PRINTED | JOB_STATUS_ERROR | JOB_STATUS_PRINTING)) ==
                                 JOB_STATUS_PRINTED)
          << run.label << ": 0x" << std::hex << status;
    else
      EXPECT_TRUE(exists && (status & JOB_STATUS_ERROR) && !(status & (JOB_STATUS_PRINTED | JOB_STATUS_PRINTING)))
          << run.label << ": 0x" << std::hex << status;
  }
  // A job in error goes again whole once sent again (the jammed printer is
  // ready by then); a printed one was sent once.
  for (Run& run : runs) {
    if (run.c->printerHasAll) continue;
    std::ofstream(run.stateFile) << "ready\n";
    run.result = std::async(std::launch::async, [id = run.id] {
      return std::make_pair(platform::DespoolJob(id), 0.0);
    });
  }
  for (Run& run : runs) {
    if (run.c->printerHasAll) {
      EXPECT_EQ(WholeCopies(*run.printer, run.job), 1) << run.label;
      continue;
    }
    platform::DespoolResult r = run.result.get().first;
    EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_SUCCESS)) << run.label << " sent again: " << r.message;
    EXPECT_EQ(WholeCopies(*run.printer, run.job), 1) << run.label << " sent again";
    bool exists = false;
    DWORD status = JobStatus(run.printerName.c_str(), run.id, &exists);
    EXPECT_TRUE(!exists || (status & (JOB_STATUS_PRINTED | JOB_STATUS_ERROR)) == JOB_STATUS_PRINTED)
        << run.label << " sent again: 0x" << std::hex << status;
  }
}

// The monitor watches the printer until the job has left the port: a jam
// while the printer drains the job's end (every byte written, the sender
// waiting for the printer) shows in `zdmachine status`. Once the sender is
// killed there, the jam it showed goes with it; the printer, ready again,
// prints the job, which is not in error.
TEST_F(MonitorRoad, JamWhileThePrinterTakesTheJobsEndShowsAndGoesWithItsSender) {
  std::string device;
  const char16_t* name = u"VEK CL4100 QC (USB 4)";
  AddPrinterOn(name, u"USB004", platform::PortKind::Usb, device, u"VEK CL4100 QC", 60);
  const std::string stateFile = root_ + "/printer-state";
  auto tell = [&](const char* state) { std::ofstream(stateFile) << state << "\n"; };
  tell("ready");
  TestPrinter printer(root_ + "/printer", "hold-on-error\nread-delay 500\nread-chunk 16384\n", false, device,
                      {"--state-file", stateFile});
  const std::string job = MakeJob(150000, 7);
  DWORD id = Spool(job, name);
  ASSERT_NE(id, 0u);
  pid_t sender = SendInChild(id, name, false);
  ASSERT_GT(sender, 0);
  bool exists = false;
  EXPECT_TRUE(WaitFor(
      [&] {
        return (JobStatus(name, id, &exists) & JOB_STATUS_PRINTING) && !HoldsFile(sender, platform::JobDataPath(id));
      },
      30000))
      << "the sender never wrote the job's last byte";
  tell("jam");
  EXPECT_TRUE(WaitFor([&] { return MachineStatus(name).find("(paper jam)") != std::string::npos; }, 15000))
      << MachineStatus(name);
  kill(sender, SIGKILL);
  int status = 0;
  waitpid(sender, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the sender ended before it was killed";
  EXPECT_NE(MachineStatus(name).find("(ready)"), std::string::npos) << MachineStatus(name);
  tell("ready");
  EXPECT_TRUE(WaitFor([&] { return printer.JobCount() == 1; }, 30000));
  std::string got = printer.Job(1);
  EXPECT_TRUE(got.size() >= job.size() && got.substr(got.size() - job.size()) == job) << got.size() << " bytes";
  DWORD jobStatus = JobStatus(name, id, &exists);
  EXPECT_TRUE(!exists || (jobStatus & (JOB_STATUS_PRINTED | JOB_STATUS_ERROR)) == JOB_STATUS_PRINTED)
      << "0x" << std::hex << jobStatus;
}

}  // namespace
