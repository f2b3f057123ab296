// The spooler's stored state and the helpers the spooler's files share:
// the state records, the session that loads and commits them under the
// machine lock, the handle table, and the packer of size-first results.
// Internal to the spooler.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler/spooler.h"

namespace platform {
namespace spool {

struct DataValue {
  std::u16string name;
  DWORD type = REG_NONE;
  std::string bytes;
  bool operator==(const DataValue&) const = default;
};

struct DataKey {
  std::u16string name;
  std::vector<DataValue> values;  // in the order they were first set
  bool operator==(const DataKey&) const = default;
};

struct Printer {
  uint64_t id = 0;
  std::u16string name, shareName, portName, driverName, comment, location, sepFile, printProcessor, datatype,
      parameters;
  DWORD attributes = 0;
  DWORD priority = DEF_PRIORITY;
  DWORD defaultPriority = 0;
  DWORD startTime = 0;
  DWORD untilTime = 0;
  DWORD status = 0;  // set by PRINTER_CONTROL_SET_STATUS
  bool paused = false;
  DWORD deviceNotSelectedTimeout = 15;
  DWORD transmissionRetryTimeout = 90;
  bool hasDevMode = false;
  std::string devMode;  // dmSize + dmDriverExtra bytes
  std::vector<DataKey> data;
  bool operator==(const Printer&) const = default;
};

struct Driver {
  std::u16string environment, name;
  DWORD version = 3;
  std::u16string driverPath, dataFile, configFile, helpFile;
  std::vector<std::u16string> dependentFiles;
  std::u16string monitorName, defaultDataType;
  bool operator==(const Driver&) const = default;
};

struct PrintProcessor {
  std::u16string environment, name, file;
  bool operator==(const PrintProcessor&) const = default;
};

struct Job {
  DWORD id = 0;
  uint64_t printerId = 0;
  std::u16string document, owner, machine, datatype, statusText, outputFile;
  DWORD status = 0;
  DWORD priority = DEF_PRIORITY;
  DWORD pages = 0;
  DWORD pagesPrinted = 0;
  uint64_t submittedMs = 0;  // milliseconds since 1970, UTC
  bool hasDevMode = false;
  std::string devMode;
  bool operator==(const Job&) const = default;
};

struct State {
  uint64_t nextPrinterId = 1;
  DWORD nextJobId = 1;
  uint64_t defaultPrinterId = 0;
  std::vector<Printer> printers;  // in the order they were added
  std::vector<Driver> drivers;
  std::vector<PrintProcessor> processors;  // added ones; winprint is built in
  std::vector<Job> jobs;                   // queue order
  bool operator==(const State&) const = default;

  Printer* FindPrinter(uint64_t id);
  Printer* FindPrinter(std::u16string_view name);
  Driver* FindDriver(std::u16string_view environment, std::u16string_view name);
  Job* FindJob(DWORD id);
  DWORD JobCount(uint64_t printerId) const;
  // Position (1-based) of a job among its printer's jobs.
  DWORD JobPosition(const Job& job) const;
};

// The state file format: "ZDSP", u32 version, u32 body length, the body,
// u32 CRC-32 of the body. Every count and length is checked while reading.
std::string Serialize(const State& state);
bool Parse(const std::string& file, State& state, bool verifyCheckSum);

// One call's access to the state: holds the machine lock "spooler" and the
// spooler's own lock, and loads the state fresh when the file changed.
// ok() is false when there is no machine (ERROR_PATH_NOT_FOUND) or the file
// is damaged (ERROR_INVALID_DATA); error() says which.
class Session {
 public:
  Session();
  // A call that only reads the state (it neither edits nor commits): when
  // the copy in memory is of the state file as it is now, the session
  // holds the spooler's own lock only; a writer of another process
  // replaces the file whole, so the copy is the state as it was at one
  // moment. Otherwise it is a session like any other.
  struct ReadOnly {};
  explicit Session(ReadOnly);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool ok() const { return error_ == ERROR_SUCCESS; }
  DWORD error() const { return error_; }
  // The state to read, and the state to change: a session that changed the
  // state and does not commit it drops the cached copy, so the next call
  // reads the file again.
  const State& view() const;
  // A change of anything: the commit writes the whole file.
  State& edit();
  // A change of the jobs only (and of the next job id): the commit writes
  // the jobs and the head numbers again, the printers and drivers as they
  // were.
  State& editJobs();
  // A change of one printer's own record (its fields and data) only.
  // These marks last until the next Commit: a change made after one is
  // marked again before it is made.
  Printer& editPrinter(Printer& printer);
  const std::string& area() const { return *area_; }
  // Writes the state back atomically; false (with the cache dropped) when
  // the file cannot be written (or the session holds no machine lock).
  bool Commit();
  // Why the last Commit failed: ERROR_DISK_FULL or ERROR_WRITE_FAULT.
  DWORD WriteError() const { return writeError_; }
  // Removes a job's data file.
  void RemoveJobFile(DWORD jobId);
  std::string JobPath(DWORD jobId) const;
  // Where a print processor renders a spooled job to (JobPath with ".out").
  std::string RenderPath(DWORD jobId) const;

 private:
  void Open();
  std::optional<MachineLock> lock_;
  std::unique_lock<std::recursive_mutex> guard_;
  // The machine's spooler folder (empty without a machine), named once per
  // machine folder and kept for the process's life.
  const std::string* area_ = nullptr;
  const std::string* statePath_ = nullptr;  // its state file
  DWORD error_ = ERROR_SUCCESS;
  bool touched_ = false;
  DWORD writeError_ = ERROR_WRITE_FAULT;
};

// Open printer and server handles.
struct Handle {
  bool server = false;
  std::string area;  // the machine's spooler folder the handle belongs to
  uint64_t printerId = 0;
  ACCESS_MASK access = 0;
  bool hasDatatype = false;
  std::u16string datatype;
  bool hasDevMode = false;
  std::string devMode;
  DWORD jobId = 0;  // the document in progress, 0 without one
  bool inPage = false;
  // The document's lock (an flock on its .lock file, held while it is
  // spooled): a job still spooling whose lock is free lost its process.
  int lockFd = -1;
  // A print processor's handle that renders a spooled job: its document is
  // that job's rendering (AttachJobRendering), written beside the job's
  // data file, and it makes no job of its own.
  DWORD renderJobId = 0;
  bool rendering = false;  // that document is open
  // The open document is the device's rendering of drawing calls, spooled
  // under the drawing datatype (MarkDeviceRendering): its job takes RAW,
  // the form of its data, when the document ends.
  bool deviceRendering = false;
  // The open document's data file (the job's, or the rendering's), kept
  // open from the first WritePrinter to the end of the document; -1 when
  // none is open.
  int dataFd = -1;
};

// Closes the document's data file of a handle, when one is open.
void CloseDocumentFile(Handle& h);

// Without the machine lock: the state a Session would read now, when the
// copy in memory is of `area`'s state file and that file has not changed
// since (no other process or session changed the spooler's records); null
// otherwise. The caller holds SpoolGuard.
const State* UnchangedState(const std::string& area);
// The in-process guard of the handle table and the cached state, without
// the machine lock; never taken before a Session on the same thread.
std::unique_lock<std::recursive_mutex> SpoolGuard();

// The handle table; every function here must be called inside a Session
// (its lock guards the table too, also when the session is not ok()).
HANDLE NewHandle(const Handle& handle);
Handle* FindHandle(HANDLE h);
void EraseHandle(HANDLE h);
// The handle's printer, or nullptr with the last error set
// (ERROR_INVALID_HANDLE, ERROR_INVALID_PRINTER_NAME).
Printer* HandlePrinter(Session& session, HANDLE h, Handle** handleOut);
// Removes a job and its data file (the caller commits).
void RemoveJob(Session& session, DWORD jobId);
// Takes the document lock of a new job; -1 when it cannot be made.
int LockJob(Session& session, DWORD jobId);
// Lets the document lock go (its file is removed).
void UnlockJob(Session& session, Handle& h);
// Removes the jobs still spooling whose process is gone (their lock is
// free); true when one went (the caller commits).
bool DropOrphanedJobs(Session& session);
// The sending lock of a job (an flock on its .send file), held by the
// despooler from before it marks the job printing until it has ended it:
// a job marked printing whose lock is free lost its sender. TakeSendLock
// gives -1 when another sender holds it or it cannot be made.
//
// The file also holds the send's progress (SendProgress), written in place
// so that it needs no room on a full disk: once the port has taken every
// byte of the job, the printer has it all whatever becomes of the sender.
struct SendProgress {
  uint32_t magic;     // kSendProgressMagic
  uint32_t allTaken;  // 1: the port took every byte of the job
};
static_assert(sizeof(SendProgress) == 8 && offsetof(SendProgress, allTaken) == 4);
inline constexpr uint32_t kSendProgressMagic = 0x444E4553;  // "SEND"
int TakeSendLock(Session& session, DWORD jobId);
// Records in the lock's file whether the port took every byte of the job
// (and the printer may have it all).
void MarkSendAllTaken(int fd, bool taken);
// Lets the lock go; with keepRecord its file stays for the next look at
// the queue (the sender could not write the job's end into the state).
void DropSendLock(Session& session, DWORD jobId, int fd, bool keepRecord = false);
// Jobs whose sender is gone (killed while it sent, or unable to write the
// job's end into the state): one whose every byte the port took is printed;
// one marked printing otherwise is marked in error, with the spool file
// kept so that the job can be sent again whole, since the printer may have
// only part of it. Either way the printer's status, which the sender's
// language monitor set, is cleared. True when one changed (the caller
// commits).
bool ReleaseAbandonedSends(Session& session);
// A job marked for deletion goes once it is neither spooled nor printed.
void RemoveIfDeleted(Session& session, DWORD jobId);

// Items of a trivially copyable type, kept in the object while there are
// no more than N of them and in one block beyond: most size-first calls
// pack one record, and the packer then allocates nothing.
template <typename T, size_t N>
class SmallVector {
 public:
  void append(const T* items, size_t n) {
    if (heap_.empty() && size_ + n <= N) {
      std::copy(items, items + n, inline_ + size_);
    } else {
      if (heap_.empty()) {
        heap_.reserve(std::max(2 * N, size_ + n));
        heap_.assign(inline_, inline_ + size_);
      }
      heap_.insert(heap_.end(), items, items + n);
    }
    size_ += n;
  }
  void push_back(const T& item) { append(&item, 1); }
  const T* data() const { return heap_.empty() ? inline_ : heap_.data(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

 private:
  T inline_[N];
  size_t size_ = 0;
  std::vector<T> heap_;  // all items once they outgrow inline_
};

// Packs records with their variable parts for the size-first calls. The
// records and the variable parts are kept in two buffers, not a block each.
class Packer {
 public:
  explicit Packer(size_t recordSize) : recordSize_(recordSize) {}
  // Starts a new record; returns its index.
  size_t AddRecord(const void* fixed);
  // Adds a text (with its terminating zero) for a pointer field of the
  // current record; a NULL text leaves the field NULL.
  void Text(size_t fieldOffset, const char16_t* text);
  // A stored text up to its first zero, as the pointer form reads it.
  void Text(size_t fieldOffset, const std::u16string& text);
  // A list of texts ending in an extra zero; an empty list leaves NULL.
  void MultiText(size_t fieldOffset, const std::vector<std::u16string>& texts);
  // A block of bytes aligned to 8 (DEVMODEs, data); absent leaves NULL.
  void Block(size_t fieldOffset, const std::string& bytes, bool present = true);
  size_t Needed() const;
  size_t Count() const { return count_; }
  // Writes into the caller's buffer; the caller checked Needed() <= cb.
  void Write(BYTE* buffer, size_t cb) const;

 private:
  struct Var {
    size_t record, offset;
    size_t at, size;  // in bytes_
    bool aligned8;
  };
  void AddVar(size_t fieldOffset, const void* data, size_t size, bool aligned8);
  size_t recordSize_;
  size_t count_ = 0;
  // Room for a PRINTER_INFO_2 with its texts and DEVMODE, and the fields of
  // the largest records (a PRINTER_INFO_2 has 13).
  SmallVector<char, 256> records_;  // count_ records of recordSize_ bytes
  SmallVector<char, 2048> bytes_;   // the variable parts, one after the other
  SmallVector<Var, 16> vars_;
};

// Finishes a size-first call: *pcbNeeded = the size, and the records are
// written when the buffer is large enough. FALSE with
// ERROR_INSUFFICIENT_BUFFER otherwise. pcReturned may be NULL.
BOOL FinishPacked(const Packer& packer, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);

// Small text helpers.
std::u16string Text(const WCHAR* text);  // NULL gives ""
bool IsLocalServerName(const WCHAR* name);
// The canonical environment name, or empty when unknown (NULL: x64).
std::u16string Environment(const WCHAR* environment);
// The same, naming the constant without a copy.
std::u16string_view EnvironmentName(const WCHAR* environment);
// A stored DEVMODE from a caller's pointer: false when its sizes are not
// those of a DEVMODE.
bool CopyDevMode(const DEVMODEW* devMode, std::string& out);
SYSTEMTIME SystemTimeFromMs(uint64_t ms);
uint64_t NowMs();

inline constexpr const char16_t* kDriverDataKey = u"PrinterDriverData";
inline constexpr const char16_t* kWinPrint = u"winprint";

}  // namespace spool
}  // namespace platform
