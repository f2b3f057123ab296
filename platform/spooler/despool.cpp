// The spooler's despooler: a finished job goes to its printer's port,
// through the language monitor that the printer's driver names or straight
// to the port monitor of the port.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/utf.h"
#include "platform/spooler/port_monitor.h"
#include "platform/spooler/port_socket.h"
#include "platform/spooler/print_processor.h"
#include "platform/spooler/store.h"
#include "platform/system/module.h"

using namespace platform;
using namespace platform::spool;

namespace {

struct JobFacts {
  std::u16string printer, port, driver, document, outputFile, datatype;
  DWORD retrySeconds = 90;
  DWORD status = 0;
};

// A loaded language monitor, kept for the life of the process as the
// spooler keeps its monitors.
struct LanguageMonitor {
  HMODULE module = nullptr;
  HANDLE hMonitor = nullptr;
  LPMONITOR2 table = nullptr;
  MONITORINIT init{};
  HKEY root = nullptr;
};

std::mutex g_monitorsMutex;
std::map<std::u16string, LanguageMonitor*> g_monitors;

// The spooler handle that monitors get in MONITORINIT: a marker, since the
// MONITORREG functions take the registry key handles as they are.
HANDLE const kSpoolerMarker = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5350));

DWORD LoadLanguageMonitor(const std::u16string& name, LanguageMonitor** out, std::string& message) {
  std::lock_guard<std::mutex> lock(g_monitorsMutex);
  std::u16string key = name;
  for (auto& c : key)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  auto it = g_monitors.find(key);
  if (it != g_monitors.end()) {
    *out = it->second;
    return ERROR_SUCCESS;
  }
  std::u16string sub = std::u16string(kMonitorsKey) + u"\\" + name;
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS) {
    message = "the language monitor " + ToUtf8(name) + " is not installed";
    return ERROR_UNKNOWN_PRINT_MONITOR;
  }
  WCHAR file[260] = {};
  DWORD type = 0, size = sizeof file - 2;
  if (RegQueryValueExW(root, u"Driver", nullptr, &type, reinterpret_cast<LPBYTE>(file), &size) != ERROR_SUCCESS ||
      type != REG_SZ || !file[0]) {
    RegCloseKey(root);
    message = "the language monitor " + ToUtf8(name) + " names no module";
    return ERROR_UNKNOWN_PRINT_MONITOR;
  }
  std::u16string path = std::u16string(kSystemDir) + u"\\" + file;
  HMODULE module = LoadLibraryW(path.c_str());
  auto init2 = module ? reinterpret_cast<PFN_InitializePrintMonitor2>(GetProcAddress(module, "InitializePrintMonitor2"))
                      : nullptr;
  if (!init2) {
    DWORD error = module ? ERROR_INVALID_PRINT_MONITOR : GetLastError();
    if (module) FreeLibrary(module);
    RegCloseKey(root);
    message = "the language monitor module " + ToUtf8(path) + (module ? " has no InitializePrintMonitor2" : " cannot be loaded");
    return error;
  }
  auto* lm = new LanguageMonitor;
  lm->module = module;
  lm->root = root;
  lm->init.cbSize = sizeof(MONITORINIT);
  lm->init.hSpooler = kSpoolerMarker;
  lm->init.hckRegistryRoot = root;
  lm->init.pMonitorReg = SpoolerMonitorReg();
  lm->init.bLocal = TRUE;
  lm->table = init2(&lm->init, &lm->hMonitor);
  if (!lm->table || !lm->table->pfnOpenPortEx || !lm->table->pfnStartDocPort || !lm->table->pfnWritePort ||
      !lm->table->pfnEndDocPort || !lm->table->pfnClosePort) {
    FreeLibrary(module);
    RegCloseKey(root);
    delete lm;
    message = "the language monitor " + ToUtf8(name) + " gave no usable table";
    return ERROR_INVALID_PRINT_MONITOR;
  }
  g_monitors[key] = lm;
  *out = lm;
  return ERROR_SUCCESS;
}

DWORD ReadFacts(DWORD jobId, JobFacts& facts) {
  Session s;
  if (!s.ok()) return s.error();
  const State& state = s.view();
  const Job* job = nullptr;
  for (const Job& j : state.jobs)
    if (j.id == jobId) job = &j;
  if (!job) return ERROR_INVALID_PARAMETER;
  const Printer* printer = nullptr;
  for (const Printer& p : state.printers)
    if (p.id == job->printerId) printer = &p;
  if (!printer) return ERROR_INVALID_PRINTER_NAME;
  facts.printer = printer->name;
  facts.port = printer->portName;
  facts.driver = printer->driverName;
  facts.retrySeconds = printer->transmissionRetryTimeout;
  facts.document = job->document;
  facts.outputFile = job->outputFile;
  facts.datatype = job->datatype;
  facts.status = job->status;
  return ERROR_SUCCESS;
}

std::u16string DriverMonitorName(const std::u16string& driver) {
  Session s;
  if (!s.ok()) return {};
  for (const Driver& d : s.view().drivers)
    if (NamesEqualNoCase(d.environment, kEnvironmentX64) && NamesEqualNoCase(d.name, driver)) return d.monitorName;
  return {};
}

DWORD CurrentJobStatus(DWORD jobId) {
  Session s;
  if (!s.ok()) return 0;
  for (const Job& j : s.view().jobs)
    if (j.id == jobId) return j.status;
  return JOB_STATUS_DELETED;
}

// Ends the job's printing: the bits to set and clear and its status text.
// False when the state could not be written (a full disk).
bool FinishJob(DWORD jobId, DWORD setBits, DWORD clearBits, const std::string& statusText) {
  Session s;
  if (!s.ok()) return false;
  Job* job = s.editJobs().FindJob(jobId);
  if (!job) return true;
  job->status = (job->status | setBits) & ~clearBits;
  job->statusText = FromUtf8(statusText);
  RemoveIfDeleted(s, jobId);
  return s.Commit();
}

std::string LockName(const std::u16string& port) {
  std::string name = "port-";
  for (char c : ToUtf8(port)) name += (isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(tolower(c)) : '_');
  return name;
}

std::string ErrorText(DWORD error) {
  switch (error) {
    case ERROR_TIMEOUT:
      return "the printer did not take the data in time: check that it is ready (paper, jams, its panel), then "
             "restart the job";
    case ERROR_CONNECTION_REFUSED:
      return "the printer refused the connection: check that it is on and that the port's address is its own, then "
             "restart the job";
    case ERROR_NETNAME_DELETED:
      return "the printer dropped the connection: check the printer, then restart the job (it goes again whole)";
    case ERROR_DEVICE_NOT_CONNECTED:
      return "the printer is not connected: connect it to the port and switch it on, then restart the job";
    case ERROR_IO_DEVICE:
      return "the printer's language monitor gave the job up: the printer took none of it in time, or it speaks no "
             "PJL (its device ID lists other languages); check the printer and its port, then restart the job";
    case ERROR_UNKNOWN_PORT:
      return "the port does not exist: put the printer on a port of the machine, then restart the job";
    case ERROR_BAD_NETPATH:
      return "the printer's address cannot be reached: check the port's address and the network, then restart the "
             "job";
    case ERROR_BUSY:
      return "the port is busy: the printer's status monitor program or another job holds it; close the status "
             "monitor or wait for the other job, then print again";
    default: return "port error " + std::to_string(error);
  }
}

// What a job whose spool file is gone says.
std::string SpoolFileGone(const std::string& path) {
  return "the job's spool file " + path + " is gone, so there is nothing to send: print the document again";
}

// The job's sending lock, held while this despooler sends it: another
// process that finds the job printing and the lock free knows the sender
// is gone.
class SendLock {
 public:
  explicit SendLock(DWORD jobId) : jobId_(jobId) {
    Session s;
    fd_ = TakeSendLock(s, jobId);
  }
  ~SendLock() {
    if (fd_ < 0) return;
    Session s;
    DropSendLock(s, jobId_, fd_, keepRecord_);
  }
  SendLock(const SendLock&) = delete;
  SendLock& operator=(const SendLock&) = delete;
  bool held() const { return fd_ >= 0; }
  // The port took every byte of the job: the printer has it, whatever
  // becomes of this process from now on.
  void MarkAllTaken(bool taken = true) { MarkSendAllTaken(fd_, taken); }
  // The job's end could not be written into the state: the lock's record
  // stays, and the next look at the queue ends the job by it.
  void KeepRecord() { keepRecord_ = true; }

 private:
  DWORD jobId_;
  int fd_ = -1;
  bool keepRecord_ = false;
};

}  // namespace

namespace platform {

DespoolResult DespoolJob(DWORD jobId) {
  DespoolResult result;
  {
    // A job left printing by a sender that is gone is in error now, and
    // can be sent again.
    Session s;
    if (ReleaseAbandonedSends(s)) s.Commit();
  }
  JobFacts facts;
  result.error = ReadFacts(jobId, facts);
  if (result.error != ERROR_SUCCESS) {
    result.message = "no such job";
    return result;
  }
  if (facts.status & (JOB_STATUS_SPOOLING | JOB_STATUS_DELETING)) {
    result.error = facts.status & JOB_STATUS_DELETING ? ERROR_PRINT_CANCELLED : ERROR_BUSY;
    result.message = facts.status & JOB_STATUS_DELETING ? "the job is being deleted" : "the job is still being spooled";
    return result;
  }
  // One sender per job: a job being sent is not sent a second time beside.
  SendLock sending(jobId);
  if ((facts.status & JOB_STATUS_PRINTING) || !sending.held()) {
    result.error = ERROR_BUSY;
    result.message = "the job is being sent to its printer";
    return result;
  }
  // A journal is played by the printer's print processor first: what goes
  // to the port is its rendering.
  if (NamesEqualNoCase(facts.datatype, kJournalDatatype)) {
    const std::string journalPath = JobDataPath(jobId);
    if (access(journalPath.c_str(), F_OK) != 0) {
      result.error = ERROR_FILE_NOT_FOUND;
      result.message = SpoolFileGone(journalPath);
      FinishJob(jobId, JOB_STATUS_ERROR, JOB_STATUS_PRINTING, "Error - " + result.message);
      return result;
    }
    UpdateJobStatus(jobId, JOB_STATUS_PRINTING, JOB_STATUS_ERROR | JOB_STATUS_PRINTED);
    result.error = ProcessJob(jobId, result.message);
    if (result.error != ERROR_SUCCESS) {
      if (!FinishJob(jobId, JOB_STATUS_ERROR, JOB_STATUS_PRINTING, "Error - " + result.message))
        sending.KeepRecord();
      return result;
    }
  }
  std::string dataPath = JobDataPath(jobId);
  int dataFd = open(dataPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (dataFd < 0) {
    // The job says what happened (one left printing would read as a job
    // whose sender stopped, to be sent again): there is nothing to send.
    result.error = ERROR_FILE_NOT_FOUND;
    result.message = SpoolFileGone(dataPath);
    FinishJob(jobId, JOB_STATUS_ERROR, JOB_STATUS_PRINTING, "Error - " + result.message);
    return result;
  }

  // One job at a time per port, across the machine's processes.
  MachineLock portLock(LockName(facts.port).c_str());
  UpdateJobStatus(jobId, JOB_STATUS_PRINTING, JOB_STATUS_ERROR | JOB_STATUS_PRINTED);

  PortDefinition port;
  HANDLE hPortMonitor = nullptr;
  LPMONITOR2 portMonitor = nullptr;
  LanguageMonitor* lm = nullptr;
  if (!FindPort(facts.port, port) || !(portMonitor = BuiltInPortMonitor(port.monitor, &hPortMonitor))) {
    result.error = ERROR_UNKNOWN_PORT;
  } else {
    std::u16string monitorName = DriverMonitorName(facts.driver);
    if (!monitorName.empty()) result.error = LoadLanguageMonitor(monitorName, &lm, result.message);
  }

  HANDLE hPort = nullptr;
  LPMONITOR2 table = lm ? lm->table : portMonitor;
  std::u16string portName = facts.port, printerName = facts.printer;
  if (result.error == ERROR_SUCCESS) {
    result.throughLanguageMonitor = lm != nullptr;
    BOOL opened = lm ? lm->table->pfnOpenPortEx(lm->hMonitor, hPortMonitor, portName.data(), printerName.data(),
                                                &hPort, portMonitor)
                     : portMonitor->pfnOpenPort(hPortMonitor, portName.data(), &hPort);
    if (!opened) result.error = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
  }
  bool started = false;
  if (result.error == ERROR_SUCCESS) {
    DOC_INFO_1W doc{};
    std::u16string document = facts.document, output = facts.outputFile, datatype = facts.datatype;
    doc.pDocName = document.data();
    doc.pOutputFile = output.empty() ? nullptr : output.data();
    doc.pDatatype = datatype.data();
    started = table->pfnStartDocPort(hPort, printerName.data(), jobId, 1, reinterpret_cast<LPBYTE>(&doc));
    if (!started) result.error = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
  }

  // The job's bytes in chunks; a write that takes nothing is handed over
  // again until the retry time-out passes without progress.
  const unsigned long long stallMs = (facts.retrySeconds ? facts.retrySeconds : 90) * 1000ULL;
  std::vector<BYTE> chunk(kDespoolChunk);
  while (started && result.error == ERROR_SUCCESS) {
    ssize_t n = read(dataFd, chunk.data(), chunk.size());
    if (n < 0) {
      result.error = ERROR_READ_FAULT;
      break;
    }
    if (n == 0) {
      sending.MarkAllTaken();
      break;
    }
    if (CurrentJobStatus(jobId) & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) {
      result.cancelled = true;
      result.error = ERROR_PRINT_CANCELLED;
      break;
    }
    DWORD offset = 0;
    unsigned long long lastProgress = portsock::NowMs();
    while (offset < static_cast<DWORD>(n)) {
      DWORD written = 0;
      SetLastError(ERROR_SUCCESS);
      if (!table->pfnWritePort(hPort, chunk.data() + offset, static_cast<DWORD>(n) - offset, &written)) {
        result.error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        break;
      }
      if (written > static_cast<DWORD>(n) - offset) written = static_cast<DWORD>(n) - offset;
      offset += written;
      result.bytesSent += written;
      if (written) {
        lastProgress = portsock::NowMs();
      } else if (portsock::NowMs() - lastProgress > stallMs) {
        result.error = ERROR_TIMEOUT;
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  close(dataFd);
  // The port's end of the job says whether the printer took it all.
  if (started && !table->pfnEndDocPort(hPort) && result.error == ERROR_SUCCESS) {
    result.error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    // The port says the printer may not have taken it all after all.
    sending.MarkAllTaken(false);
  }
  if (hPort) table->pfnClosePort(hPort);
  // A job cancelled while the port had it (the user's answer at the
  // printer's warning cancels it there) failed because it was cancelled.
  if (result.error != ERROR_SUCCESS && (CurrentJobStatus(jobId) & (JOB_STATUS_DELETING | JOB_STATUS_DELETED))) {
    result.cancelled = true;
    result.error = ERROR_PRINT_CANCELLED;
  }

  bool ended;
  if (result.cancelled) {
    result.message = "the job was cancelled";
    ended = FinishJob(jobId, 0, JOB_STATUS_PRINTING, "");
  } else if (result.error == ERROR_SUCCESS) {
    ended = FinishJob(jobId, JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE, JOB_STATUS_PRINTING | JOB_STATUS_ERROR, "");
  } else {
    if (result.message.empty()) result.message = ErrorText(result.error);
    ended = FinishJob(jobId, JOB_STATUS_ERROR, JOB_STATUS_PRINTING, "Error - " + result.message);
  }
  if (!ended) sending.KeepRecord();
  return result;
}

}  // namespace platform
