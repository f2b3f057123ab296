// The service control manager: configuration in the registry, run-time
// status in <root>/services/, service programs as detached processes.
#include "platform/service/manager.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/process_spawn.h"
#include "platform/system/registry.h"

// GetProcAddress on the built-in modules finds this area's exports here.
ZD_LAYER_LIBRARY()

extern char** environ;

namespace platform {

namespace {

// The one service without a program of its own: starting and stopping it only rewrites its status
// record.
constexpr const char16_t* kSpoolerService = u"Spooler";
constexpr uint32_t kStatusMagic = 0x5A445343;  // "CSDZ"
// How long StartServiceW waits for the new program's dispatcher to connect. Running out ends only
// the wait; the program and its record stay as they are.
constexpr int kStartTimeoutMs = 30000;
// How long ControlService waits for the program's handler to answer one control.
constexpr int kControlTimeoutMs = 30000;
// The exit code of a service program whose machine folder went.
constexpr int kMachineGoneExitCode = 1;

// Sets the last error and yields FALSE, so a BOOL function can fail in a single return statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The status file's record.
struct StatusRecord {
  // ReadRecord refuses a file that does not begin with this value.
  uint32_t magic = kStatusMagic;
  SERVICE_STATUS status{};
  // The process that owns the record; 0 when there is none. FindOwnEntry and SetServiceStatus
  // compare it with getpid() to tell whether the record is theirs.
  uint32_t pid = 0;
  uint32_t connected = 0;  // the program's dispatcher has connected
};
// The struct is written to disk as raw bytes: 4 for the magic, 28 for the seven DWORDs of
// SERVICE_STATUS, 4 for the pid and 4 for the flag. ReadRecord demands exactly this size, so after
// a layout change existing status files read as absent.
static_assert(sizeof(StatusRecord) == 40);

// Lowers only the letters A to Z (u'A' 0x41 becomes u'a' 0x61). Names that differ in the case of
// other letters keep different hashes and so different files.
std::u16string Fold(std::u16string_view name) {
  std::u16string out(name);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

// The base of a service's files: a hash of its folded name, so that any
// name fits a socket path.
std::string FileBase(const std::u16string& name) {
  std::string area = MachineArea("services");
  // Without a services area there is no base. Callers that test for the empty string must do so
  // before adding a suffix, or they would name a file such as ".status" in the current folder.
  if (area.empty()) return {};
  // FNV-1a style: xor in each 16-bit unit, then multiply, wrapping at 64 bits. The start value and
  // the multiplier decide the file names on disk, so changing either one detaches existing
  // services from their status, socket and log.
  uint64_t h = 1469598103934665603ull;
  for (char16_t c : Fold(name)) {
    h ^= static_cast<uint16_t>(c);
    h *= 1099511628211ull;
  }
  // Sixteen hex digits, zero padded, and the terminator.
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return area + "/" + hex;
}

bool IsBuiltIn(const std::u16string& name) { return NamesEqualNoCase(name, kSpoolerService); }

// A name has 1 to 256 units, and null counts as empty. Slashes are refused because the name
// becomes one component of a registry path: "a\b" would reach a subkey b below a service a.
bool ValidName(const WCHAR* name) {
  size_t n = name ? Utf16Length(name) : 0;
  if (n == 0 || n > 256) return false;
  for (size_t i = 0; i < n; ++i)
    if (name[i] == u'\\' || name[i] == u'/') return false;
  return true;
}

std::u16string KeyPath(const std::u16string& name) { return std::u16string(kServicesKey) + u"\\" + name; }

// False when there is no services area, no file, a wrong size or a wrong magic. A missing file
// leaves the record at the caller's defaults, which LiveStatus builds on.
bool ReadRecord(const std::u16string& name, StatusRecord& record) {
  std::string bytes;
  std::string base = FileBase(name);
  if (base.empty() || !ReadWholeFile(base + ".status", bytes) || bytes.size() != sizeof record) return false;
  memcpy(&record, bytes.data(), sizeof record);
  return record.magic == kStatusMagic;
}

// Replaces the whole record. A caller that changes one field reads the record first and holds the
// services lock across both steps, or it would undo another process's update.
bool WriteRecord(const std::u16string& name, const StatusRecord& record) {
  std::string base = FileBase(name);
  return !base.empty() && WriteFileAtomic(base + ".status", &record, sizeof record);
}

bool ProcessAlive(uint32_t pid) {
  if (pid == 0) return false;
  // Signal 0 delivers nothing and only tests that the process exists. EPERM means that it exists
  // but belongs to another user, so it still counts as alive.
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  std::string stat;
  // When the stat file cannot be read, the answer from kill stands.
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat)) return true;
  // The state letter follows the program name, which stands in parentheses and may itself contain
  // some, hence the search from the end. In "7 (x) Z 1" the last ')' is at index 4 and the state
  // at index 6. Z is a zombie: it has ended and only waits to be reaped, so it counts as gone.
  size_t close = stat.rfind(')');
  return !(close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// A service's registry values. The defaults here match the fallbacks in ReadConfig, and an
// untouched Config is not marked for deletion, which CreateServiceW uses for the built-in service.
struct Config {
  DWORD type = SERVICE_WIN32_OWN_PROCESS, start = SERVICE_DEMAND_START, errorControl = SERVICE_ERROR_NORMAL;
  std::u16string imagePath, displayName;
  bool markedForDelete = false;
};

// Asks for the size first, then for the data. On failure `out` keeps its old value.
bool ReadString(HKEY key, const char16_t* value, std::u16string& out) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  // One unit more than the stored bytes need, all zero, so the text is terminated even if the
  // value was stored without a terminator. "abcd" with its terminator is 10 bytes: the buffer gets
  // 6 units and is then cut to 4.
  std::u16string text(size / 2 + 1, u'\0');
  if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) != ERROR_SUCCESS)
    return false;
  text.resize(Utf16Length(text.c_str()));
  out = text;
  return true;
}

// The fallback stands in for a value that is missing, has another type or does not fit in four
// bytes.
DWORD ReadDword(HKEY key, const char16_t* value, DWORD fallback) {
  DWORD type = 0, v = 0, size = sizeof v;
  if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return fallback;
  return v;
}

void WriteDword(HKEY key, const char16_t* value, DWORD v) {
  RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// The size passed on is in bytes and includes the terminator: three letters make (3 + 1) * 2 = 8.
void WriteString(HKEY key, const char16_t* value, const std::u16string& text, DWORD type = REG_SZ) {
  RegSetValueExW(key, value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * 2));
}

// Fails only when the service's key cannot be opened, which callers take to mean that there is no
// such service. Single values that are missing fall back to defaults or stay empty.
bool ReadConfig(const std::u16string& name, Config& config) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  config.type = ReadDword(key, u"Type", SERVICE_WIN32_OWN_PROCESS);
  config.start = ReadDword(key, u"Start", SERVICE_DEMAND_START);
  config.errorControl = ReadDword(key, u"ErrorControl", SERVICE_ERROR_NORMAL);
  config.markedForDelete = ReadDword(key, u"DeleteFlag", 0) != 0;
  ReadString(key, u"ImagePath", config.imagePath);
  ReadString(key, u"DisplayName", config.displayName);
  RegCloseKey(key);
  return true;
}

// Removes the configuration and then the files. Errors are ignored, since a service that never ran
// has no socket and no log. LiveStatus calls this under the services lock, once the service is
// stopped.
void RemoveService(const std::u16string& name) {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str());
  std::string base = FileBase(name);
  if (!base.empty()) {
    unlink((base + ".status").c_str());
    unlink((base + ".ctl").c_str());
    // The log goes with the service (a program still ending writes on into
    // its open file, which is gone from the folder).
    unlink((base + ".log").c_str());
  }
}

// The status as it stands (the caller holds the services lock): a program
// that is gone counts as stopped, and a stopped service marked for deletion
// goes.
SERVICE_STATUS LiveStatus(const std::u16string& name) {
  StatusRecord record;
  if (IsBuiltIn(name)) {
    // With no record the built-in service counts as running; only a stop or a later start through
    // this manager writes one.
    if (!ReadRecord(name, record)) {
      record.status.dwServiceType = SERVICE_WIN32_SHARE_PROCESS;
      record.status.dwCurrentState = SERVICE_RUNNING;
      record.status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    }
    return record.status;
  }
  // A service without a record has never reported anything and counts as cleanly stopped.
  if (!ReadRecord(name, record)) {
    record.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    record.status.dwCurrentState = SERVICE_STOPPED;
    record.status.dwWin32ExitCode = ERROR_SUCCESS;
  } else if (record.status.dwCurrentState != SERVICE_STOPPED && !ProcessAlive(record.pid)) {
    // The program ended without reporting a stop. The record is corrected on disk too, with the
    // pid cleared, so later callers see the same result and do not probe a process id that may by
    // then belong to another program.
    record.status.dwCurrentState = SERVICE_STOPPED;
    record.status.dwControlsAccepted = 0;
    record.status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
    record.status.dwCheckPoint = record.status.dwWaitHint = 0;
    record.pid = 0;
    WriteRecord(name, record);
  }
  // The removal happens after the status was taken, so the caller still gets the stopped state of
  // a service that no longer exists. Code that needs the service afterwards must call ReadConfig
  // again.
  if (record.status.dwCurrentState == SERVICE_STOPPED) {
    Config config;
    if (ReadConfig(name, config) && config.markedForDelete) RemoveService(name);
  }
  return record.status;
}

class ScManager : public HandleObject {
 public:
  // The rights granted at opening, with the generic bits already expanded. CheckedHandle tests
  // each call against them.
  DWORD access = 0;
};

class ScService : public HandleObject {
 public:
  // The handle keeps the name, not an open key, so the service can be removed while handles to it
  // remain. Start, change and delete then report ERROR_SERVICE_DOES_NOT_EXIST.
  std::u16string name;
  DWORD access = 0;
};

SC_HANDLE ToSc(HANDLE h) { return reinterpret_cast<SC_HANDLE>(h); }
HANDLE FromSc(SC_HANDLE h) { return reinterpret_cast<HANDLE>(h); }

// Adds the specific rights each generic bit stands for. Connect is granted to every manager
// handle: a request for 0 yields SC_MANAGER_CONNECT, which is all OpenServiceW asks for.
DWORD MapManagerAccess(DWORD access) {
  if (access & GENERIC_ALL) access |= SC_MANAGER_ALL_ACCESS;
  if (access & GENERIC_READ) access |= SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
  if (access & GENERIC_WRITE) access |= SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG;
  if (access & GENERIC_EXECUTE) access |= SC_MANAGER_CONNECT | SC_MANAGER_LOCK;
  return access | SC_MANAGER_CONNECT;
}

// Unlike for the manager, no right is implied: a handle opened with 0 passes only checks that need
// nothing.
DWORD MapServiceAccess(DWORD access) {
  if (access & GENERIC_ALL) access |= SERVICE_ALL_ACCESS;
  if (access & GENERIC_READ) access |= SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS;
  if (access & GENERIC_WRITE) access |= SERVICE_CHANGE_CONFIG;
  if (access & GENERIC_EXECUTE) access |= SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE;
  return access;
}

// The record behind a handle of the given kind, when the handle was opened
// with every right in `needed`; else null with the last error set.
template <class Record>
std::shared_ptr<Record> CheckedHandle(SC_HANDLE h, DWORD needed) {
  // The shared pointer keeps the record alive for the length of the call, even if another thread
  // closes the handle meanwhile.
  auto r = LookupHandleOf<Record>(FromSc(h));
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // All the needed bits must be present, not just one. A handle with SERVICE_START (0x10) asked
  // for SERVICE_STOP (0x20) leaves 0 and is denied; a need of 0 passes with any handle of the
  // right kind.
  if ((r->access & needed) != needed) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return r;
}

// The registry key of a service that may be changed or deleted (called
// under the services lock): 0 with the key open, else the error (a built-in
// service, one that is gone or marked for deletion).
DWORD OpenKeyToChange(const std::u16string& name, HKEY* key) {
  // On every error return no key is left open; on 0 the caller must close it.
  if (IsBuiltIn(name)) return ERROR_ACCESS_DENIED;
  Config config;
  if (!ReadConfig(name, config)) return ERROR_SERVICE_DOES_NOT_EXIST;
  if (config.markedForDelete) return ERROR_SERVICE_MARKED_FOR_DELETE;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), 0, KEY_ALL_ACCESS, key) != ERROR_SUCCESS)
    return ERROR_SERVICE_DOES_NOT_EXIST;
  return 0;
}

std::shared_ptr<ScService> ServiceOf(SC_HANDLE h, DWORD needed) { return CheckedHandle<ScService>(h, needed); }
std::shared_ptr<ScManager> ManagerOf(SC_HANDLE h, DWORD needed) { return CheckedHandle<ScManager>(h, needed); }

// The program of an image path: its first word (double quotes group).
std::u16string ProgramOf(const std::u16string& imagePath) {
  // The quotes themselves are dropped and leading blanks skipped. "C:\My App\svc.exe" -k in quotes
  // as shown gives C:\My App\svc.exe, while the same path without quotes ends at the first space,
  // as C:\My. The words after the program are not used by StartServiceW.
  std::u16string out;
  bool quoted = false;
  for (char16_t c : imagePath) {
    if (c == u'"') {
      quoted = !quoted;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      if (!out.empty()) break;
    } else {
      out += c;
    }
  }
  return out;
}

// Starts a program detached from this process (its own session, reparented
// away from the caller); its process id, 0 on failure.
pid_t SpawnDetached(const std::string& program, const std::string& workDir, const std::string& logPath) {
  std::vector<std::string> envText;
  std::string machine = std::string(ZD_MACHINE_ENV) + "=" + MachineRoot();
  // The inherited machine variable is left out and the current root appended, so the program finds
  // exactly one value. The comparison includes the "=", so a variable whose name merely begins the
  // same way is kept.
  for (char** e = environ; e && *e; ++e)
    if (strncmp(*e, ZD_MACHINE_ENV "=", strlen(ZD_MACHINE_ENV) + 1) != 0) envText.push_back(*e);
  envText.push_back(machine);
  // The pointers refer into the strings of envText, so they are collected only once that vector is
  // complete; a later push_back could move the strings.
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  int fds[2];
  // The pipe brings the grandchild's process id back to this process. Close-on-exec keeps it from
  // staying open in the service program.
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return 0;
  }
  if (child == 0) {
    // A session of its own detaches the program from the caller's terminal and its signals.
    setsid();
    pid_t grandchild = fork();
    // The middle process reports the grandchild's id and ends at once, which gives the grandchild
    // a new parent. A failed fork (-1) is reported as 0, the failure value of this function.
    if (grandchild != 0) {
      int32_t value = grandchild > 0 ? grandchild : 0;
      (void)!write(fds[1], &value, sizeof value);
      _exit(0);
    }
    int devnull = open("/dev/null", O_RDONLY);
    // Output is appended, so the log keeps the text of earlier runs, and the file is readable by
    // its owner only.
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (devnull >= 0) dup2(devnull, 0);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    // Drops what was inherited from the caller, so the service does not hold its files or sockets
    // open. The log and /dev/null live on as descriptors 0 to 2; the pipe's end closes itself on
    // exec.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != fds[1]) close(fd);
    if (!workDir.empty()) (void)!chdir(workDir.c_str());
    ExecProgram(program.c_str(), argv, envp.data());
    // A failed exec is not reported through the pipe: the caller already has a process id, and
    // StartServiceW later finds that process gone. _exit skips the exit handlers and buffered
    // output copied from the caller.
    _exit(127);
  }
  // This copy of the write end must be closed before reading, or the read would never see the end
  // of the pipe if the child died without writing.
  close(fds[1]);
  int32_t value = 0;
  ssize_t got = read(fds[0], &value, sizeof value);
  close(fds[0]);
  int status = 0;
  // Reaps the middle process, which exits right after its report, so no zombie is left in the
  // caller.
  waitpid(child, &status, 0);
  return got == sizeof value ? value : 0;
}

// Connects to the socket on which RunDispatcher listens for this service. Returns -1 if nobody
// listens there; otherwise the caller owns the descriptor.
int ConnectControl(const std::u16string& name) {
  std::string path = FileBase(name) + ".ctl";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path and its terminator must both fit: with the 108 bytes Linux gives sun_path, at most
  // 107 characters.
  if (path.size() >= sizeof addr.sun_path) return -1;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The machine folder this process was started into no longer exists: it
// is gone, or a folder of the same name made since stands in its place.
bool MachineFolderGone() {
  struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
  };
  // Taken once, at the first call, and compared by device and inode, because a folder made anew
  // under the same path would pass a test by name.
  static const FolderId started = [] {
    struct stat st {};
    FolderId id;
    if (stat(MachineRoot().c_str(), &st) == 0) id = FolderId{st.st_dev, st.st_ino};
    return id;
  }();
  struct stat st {};
  // Only ENOENT means gone. On other errors the folder counts as still there, so a passing failure
  // does not end the service program.
  if (stat(MachineRoot().c_str(), &st) != 0) return errno == ENOENT;
  return st.st_dev != started.device || st.st_ino != started.inode;
}

// True also when the peer has hung up, which the following recv then reveals. A timeout and an
// interrupted poll both give false.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0;
}

// ---- The service program's side.

std::u16string FromAnsiOrWide(const char* text) { return text ? MultiByteToUtf16(CP_ACP, text) : std::u16string(); }
// The two overloads let the dispatcher templates serve both the ANSI and the wide service table.
std::u16string FromAnsiOrWide(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// State shared by the dispatcher's thread, the service main's thread and whichever threads
// register handlers or set the status. The mutex guards all fields.
struct ServiceProcess {
  std::mutex mutex;
  std::condition_variable changed;
  // Empty until RunDispatcher has found its table entry; Register refuses every name before that.
  std::u16string name;
  LPHANDLER_FUNCTION handler = nullptr;
  LPHANDLER_FUNCTION_EX handlerEx = nullptr;
  LPVOID context = nullptr;
  bool registered = false;
  // Set once the service has reported SERVICE_STOPPED or its start has failed; it ends the
  // dispatcher's loop.
  bool stopped = false;
  bool mainEnded = false;
};

// The object is never destroyed, so the detached service main can still use it while the process
// is exiting.
ServiceProcess& Self() {
  static ServiceProcess* p = new ServiceProcess;
  return *p;
}

// One fixed value is enough, since a process serves a single service here. It is only compared,
// never followed as a pointer.
SERVICE_STATUS_HANDLE kStatusHandle = reinterpret_cast<SERVICE_STATUS_HANDLE>(static_cast<uintptr_t>(0x5C0001));

// Finds the entry of the table this process was started for.
template <typename Entry>
int FindOwnEntry(const Entry* table) {
  // The record's pid tells which entry was meant. StartServiceW holds the services lock until it
  // has stored that pid, so a program it started waits here for the lock. A program run by hand
  // matches nothing and gets -1 after 20 rounds of 10 ms.
  uint32_t self = static_cast<uint32_t>(getpid());
  for (int attempt = 0; attempt < 20; ++attempt) {
    for (int i = 0; table[i].lpServiceName; ++i) {
      std::u16string name = FromAnsiOrWide(table[i].lpServiceName);
      MachineLock lock("services");
      StatusRecord record;
      if (ReadRecord(name, record) && record.pid == self && record.status.dwCurrentState != SERVICE_STOPPED)
        return i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::u16string W(LPCSTR text) { return text ? MultiByteToUtf16(CP_ACP, text) : std::u16string(); }
// Keeps null apart from empty, which matters to ChangeServiceConfigW: null leaves a value alone,
// empty text overwrites it. The result points into `text`, which must outlive the call.
const WCHAR* Opt(const std::u16string& text, LPCSTR original) { return original ? text.c_str() : nullptr; }

// Runs a service program: finds its entry, opens the control socket, starts the service main on a
// second thread and then serves controls on the calling thread until the service has stopped.
template <typename Entry, typename Main>
BOOL RunDispatcher(const Entry* table) {
  if (!table || !table[0].lpServiceName) return Fail(ERROR_INVALID_PARAMETER);
  int index = FindOwnEntry(table);
  if (index < 0) return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  std::u16string name = FromAnsiOrWide(table[index].lpServiceName);
  Main main = table[index].lpServiceProc;
  ServiceProcess& self = Self();
  {
    std::lock_guard<std::mutex> lock(self.mutex);
    // Must be set before the service main starts, because Register compares its name with this
    // one.
    self.name = name;
  }
  std::string path = FileBase(name) + ".ctl";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // A socket file left by an earlier run would make bind fail with EADDRINUSE.
  unlink(path.c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  mode_t old = umask(077);  // only the machine's owner may send controls
  bool bound = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
               listen(listener, 8) == 0;
  // The mask applies to the whole process, so it is restored at once, before the service main
  // starts and creates files of its own.
  umask(old);
  if (!bound) {
    if (listener >= 0) close(listener);
    return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  }
  {
    MachineLock lock("services");
    StatusRecord record;
    if (ReadRecord(name, record)) {
      // Set only after listen has succeeded: StartServiceW returns on this flag, and its caller
      // may send a control straight away.
      record.connected = 1;
      WriteRecord(name, record);
    }
  }
  // The thread is detached, so it captures copies and not references to this function's variables.
  // The service main receives a single argument, the service's name, in the character type of its
  // table.
  std::thread([main, name] {
    using Char = std::remove_pointer_t<decltype(Entry::lpServiceName)>;
    std::basic_string<Char> arg0;
    if constexpr (sizeof(Char) == 1)
      arg0 = Utf16ToMultiByte(CP_ACP, name);
    else
      arg0 = name;
    Char* argv[] = {arg0.data(), nullptr};
    main(1, argv);
    ServiceProcess& self = Self();
    std::lock_guard<std::mutex> lock(self.mutex);
    self.mainEnded = true;
    self.changed.notify_all();
  }).detach();
  for (;;) {
    // A machine whose folder is gone has ended, and its service programs
    // with it, at once: nothing of the machine is made again.
    if (MachineFolderGone()) _exit(kMachineGoneExitCode);
    {
      // Here the services lock is taken inside this mutex. SetServiceStatus therefore never holds
      // both at once; taking them nested the other way round could deadlock.
      std::lock_guard<std::mutex> lock(self.mutex);
      if (self.stopped) break;
      if (self.mainEnded) {
        // The service main gave up before it ever reported running: the
        // start failed. A service that runs on without its main thread goes on.
        MachineLock machine("services");
        StatusRecord record;
        if (ReadRecord(name, record) && record.status.dwCurrentState == SERVICE_START_PENDING) {
          record.status.dwCurrentState = SERVICE_STOPPED;
          record.status.dwControlsAccepted = 0;
          record.status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
          WriteRecord(name, record);
          self.stopped = true;
          break;
        }
      }
    }
    // The 50 ms limit bounds how long a stop or a vanished machine folder goes unnoticed while no
    // control arrives.
    if (!WaitReadable(listener, 50)) continue;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ucred cred{};
    socklen_t len = sizeof cred;
    uint32_t control = 0;
    // The answer when a control arrives before any handler is registered.
    uint32_t result = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    // The peer must run as the same user and send its four bytes, waiting at most 2 seconds for
    // them to begin, as controls are served one at a time. Otherwise the connection is closed
    // without an answer, which ControlService reports as a timeout.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid() &&
        WaitReadable(fd, 2000) && recv(fd, &control, sizeof control, MSG_WAITALL) == sizeof control) {
      LPHANDLER_FUNCTION handler;
      LPHANDLER_FUNCTION_EX handlerEx;
      LPVOID context;
      {
        // The handler is copied out and called without the mutex, because handlers commonly call
        // SetServiceStatus, which locks the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(self.mutex);
        handler = self.handler;
        handlerEx = self.handlerEx;
        context = self.context;
      }
      if (handlerEx) {
        // What the handler returns travels back and becomes the last error of ControlService,
        // unless it is ERROR_SUCCESS. No event type or event data is passed.
        result = handlerEx(control, 0, nullptr, context);
      } else if (handler) {
        // This kind of handler returns nothing, so having been called counts as success.
        handler(control);
        result = ERROR_SUCCESS;
      }
      (void)!send(fd, &result, sizeof result, MSG_NOSIGNAL);
    }
    close(fd);
  }
  close(listener);
  unlink(path.c_str());
  // Give the service main a moment to return from its wait.
  std::unique_lock<std::mutex> lock(self.mutex);
  // The wait releases the mutex, which the service main's thread needs to set mainEnded. After a
  // second the dispatcher returns TRUE whether or not the main has ended.
  self.changed.wait_for(lock, std::chrono::seconds(1), [&] { return self.mainEnded; });
  return TRUE;
}

// Shared by the plain and the Ex forms, which pass null for the handler they do not use. A later
// registration replaces the earlier one.
SERVICE_STATUS_HANDLE Register(const std::u16string& name, LPHANDLER_FUNCTION handler,
                               LPHANDLER_FUNCTION_EX handlerEx, LPVOID context) {
  ServiceProcess& self = Self();
  std::lock_guard<std::mutex> lock(self.mutex);
  if ((!handler && !handlerEx) || self.name.empty() || !NamesEqualNoCase(name, self.name)) {
    // A missing handler is a bad parameter; a handler under a name other than this process's
    // service is an unknown service.
    SetLastError(handler || handlerEx ? ERROR_SERVICE_DOES_NOT_EXIST : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  self.handler = handler;
  self.handlerEx = handlerEx;
  self.context = context;
  self.registered = true;
  return kStatusHandle;
}

}  // namespace

// Empty when there is no services area, so a caller never gets a bare ".log".
std::string ServiceLogPath(const std::u16string& name) {
  std::string base = FileBase(name);
  return base.empty() ? base : base + ".log";
}

}  // namespace platform

using namespace platform;

PLATFORM_API SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess) {
  // Null, an empty name and the machine's own name, with or without the leading backslashes, all
  // mean this machine.
  if (lpMachineName && *lpMachineName && !NamesEqualNoCase(lpMachineName, u"\\\\ZDHOST") &&
      !NamesEqualNoCase(lpMachineName, u"ZDHOST")) {
    SetLastError(1722L);  // RPC_S_SERVER_UNAVAILABLE: there is no other machine
    return nullptr;
  }
  if (lpDatabaseName && !NamesEqualNoCase(lpDatabaseName, SERVICES_ACTIVE_DATABASEW)) {
    SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
    return nullptr;
  }
  if (MachineArea("services").empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  auto* m = new ScManager;
  m->access = MapManagerAccess(dwDesiredAccess);
  return ToSc(RegisterHandle(m));
}

PLATFORM_API SC_HANDLE WINAPI OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess) {
  // The converted strings must live until the wide call returns, as Opt hands out pointers into
  // them.
  std::u16string machine = W(lpMachineName), database = W(lpDatabaseName);
  return OpenSCManagerW(Opt(machine, lpMachineName), Opt(database, lpDatabaseName), dwDesiredAccess);
}

PLATFORM_API SC_HANDLE WINAPI CreateServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, LPCWSTR lpDisplayName,
                                             DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                                             DWORD dwErrorControl, LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup,
                                             LPDWORD lpdwTagId, LPCWSTR lpDependencies, LPCWSTR lpServiceStartName,
                                             LPCWSTR) {
  if (!ManagerOf(hSCManager, SC_MANAGER_CREATE_SERVICE)) return nullptr;
  if (!ValidName(lpServiceName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  // The interactive flag is ignored for the check but stored with the type below.
  DWORD baseType = dwServiceType & ~SERVICE_INTERACTIVE_PROCESS;
  // Start types from SERVICE_AUTO_START (2) to SERVICE_DISABLED (4) pass; the boot and system
  // types 0 and 1 are for drivers and are refused. So is a request for a tag.
  if ((baseType != SERVICE_WIN32_OWN_PROCESS && baseType != SERVICE_WIN32_SHARE_PROCESS) ||
      dwStartType > SERVICE_DISABLED || dwStartType < SERVICE_AUTO_START || dwErrorControl > SERVICE_ERROR_CRITICAL ||
      !lpBinaryPathName || !*lpBinaryPathName || lpdwTagId) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  (void)lpLoadOrderGroup;
  (void)lpDependencies;
  std::u16string name = lpServiceName;
  // Held from the check for an existing service to the end of the creation, so two callers cannot
  // both create the same name.
  MachineLock lock("services");
  Config existing;
  if (IsBuiltIn(name) || ReadConfig(name, existing)) {
    // For the built-in service ReadConfig is not called, so `existing` keeps its default and the
    // error is ERROR_SERVICE_EXISTS.
    SetLastError(existing.markedForDelete ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  WriteDword(key, u"Type", dwServiceType);
  WriteDword(key, u"Start", dwStartType);
  WriteDword(key, u"ErrorControl", dwErrorControl);
  WriteString(key, u"ImagePath", lpBinaryPathName, REG_EXPAND_SZ);
  WriteString(key, u"DisplayName", lpDisplayName && *lpDisplayName ? lpDisplayName : lpServiceName);
  // The account is only recorded; SpawnDetached does not switch users.
  WriteString(key, u"ObjectName", lpServiceStartName && *lpServiceStartName ? lpServiceStartName : u"LocalSystem");
  RegCloseKey(key);
  // A fresh record, stopped and without a pid, replaces whatever a file of the same base held
  // before.
  StatusRecord record;
  record.status.dwServiceType = dwServiceType;
  record.status.dwCurrentState = SERVICE_STOPPED;
  WriteRecord(name, record);
  auto* s = new ScService;
  s->name = name;
  s->access = MapServiceAccess(dwDesiredAccess);
  return ToSc(RegisterHandle(s));
}

PLATFORM_API SC_HANDLE WINAPI CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, LPCSTR lpDisplayName,
                                             DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                                             DWORD dwErrorControl, LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                                             LPDWORD lpdwTagId, LPCSTR lpDependencies, LPCSTR lpServiceStartName,
                                             LPCSTR lpPassword) {
  // Dependencies and password are not converted, as CreateServiceW makes no use of them.
  std::u16string name = W(lpServiceName), display = W(lpDisplayName), path = W(lpBinaryPathName),
                 group = W(lpLoadOrderGroup), account = W(lpServiceStartName);
  (void)lpDependencies;
  (void)lpPassword;
  return CreateServiceW(hSCManager, Opt(name, lpServiceName), Opt(display, lpDisplayName), dwDesiredAccess,
                        dwServiceType, dwStartType, dwErrorControl, Opt(path, lpBinaryPathName),
                        Opt(group, lpLoadOrderGroup), lpdwTagId, nullptr, Opt(account, lpServiceStartName), nullptr);
}

PLATFORM_API SC_HANDLE WINAPI OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess) {
  if (!ManagerOf(hSCManager, SC_MANAGER_CONNECT)) return nullptr;
  if (!ValidName(lpServiceName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::u16string name = lpServiceName;
  // The built-in service opens without a registry key. Any other must still have its key after
  // LiveStatus; one marked for deletion but still running can be opened.
  if (!IsBuiltIn(name)) {
    MachineLock lock("services");
    LiveStatus(name);  // a stopped service marked for deletion goes here
    Config config;
    if (!ReadConfig(name, config)) {
      SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
      return nullptr;
    }
  }
  auto* s = new ScService;
  s->name = name;
  s->access = MapServiceAccess(dwDesiredAccess);
  return ToSc(RegisterHandle(s));
}

PLATFORM_API SC_HANDLE WINAPI OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) {
  std::u16string name = W(lpServiceName);
  return OpenServiceW(hSCManager, Opt(name, lpServiceName), dwDesiredAccess);
}

PLATFORM_API BOOL WINAPI ChangeServiceConfigW(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType,
                                              DWORD dwErrorControl, LPCWSTR lpBinaryPathName, LPCWSTR,
                                              LPDWORD lpdwTagId, LPCWSTR, LPCWSTR lpServiceStartName, LPCWSTR,
                                              LPCWSTR lpDisplayName) {
  auto s = ServiceOf(hService, SERVICE_CHANGE_CONFIG);
  if (!s) return FALSE;
  // SERVICE_NO_CHANGE is 0xFFFFFFFF and would fail the range tests, so it is let through first.
  if ((dwStartType != SERVICE_NO_CHANGE && (dwStartType < SERVICE_AUTO_START || dwStartType > SERVICE_DISABLED)) ||
      (dwErrorControl != SERVICE_NO_CHANGE && dwErrorControl > SERVICE_ERROR_CRITICAL) || lpdwTagId)
    return Fail(ERROR_INVALID_PARAMETER);
  MachineLock lock("services");
  HKEY key = nullptr;
  if (DWORD error = OpenKeyToChange(s->name, &key)) return Fail(error);
  // Only the values given are written. They change the registry alone: a running program is not
  // told, and StartServiceW reads them at the next start.
  if (dwServiceType != SERVICE_NO_CHANGE) WriteDword(key, u"Type", dwServiceType);
  if (dwStartType != SERVICE_NO_CHANGE) WriteDword(key, u"Start", dwStartType);
  if (dwErrorControl != SERVICE_NO_CHANGE) WriteDword(key, u"ErrorControl", dwErrorControl);
  if (lpBinaryPathName) WriteString(key, u"ImagePath", lpBinaryPathName, REG_EXPAND_SZ);
  if (lpServiceStartName) WriteString(key, u"ObjectName", lpServiceStartName);
  if (lpDisplayName) WriteString(key, u"DisplayName", lpDisplayName);
  RegCloseKey(key);
  return TRUE;
}

PLATFORM_API BOOL WINAPI ChangeServiceConfigA(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType,
                                              DWORD dwErrorControl, LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                                              LPDWORD lpdwTagId, LPCSTR, LPCSTR lpServiceStartName, LPCSTR,
                                              LPCSTR lpDisplayName) {
  std::u16string path = W(lpBinaryPathName), group = W(lpLoadOrderGroup), account = W(lpServiceStartName),
                 display = W(lpDisplayName);
  return ChangeServiceConfigW(hService, dwServiceType, dwStartType, dwErrorControl, Opt(path, lpBinaryPathName),
                              Opt(group, lpLoadOrderGroup), lpdwTagId, nullptr, Opt(account, lpServiceStartName),
                              nullptr, Opt(display, lpDisplayName));
}

PLATFORM_API BOOL WINAPI StartServiceW(SC_HANDLE hService, DWORD, LPCWSTR*) {
  auto s = ServiceOf(hService, SERVICE_START);
  if (!s) return FALSE;
  uint32_t pid = 0;
  {
    // Held from the state check until the pid is stored. Two callers cannot both spawn the
    // program, and the new process cannot look for its record before its pid is there.
    MachineLock lock("services");
    SERVICE_STATUS now = LiveStatus(s->name);
    if (IsBuiltIn(s->name)) {
      if (now.dwCurrentState != SERVICE_STOPPED) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
      // There is no program to spawn: the built-in service runs as soon as its record says so.
      StatusRecord record;
      record.status = now;
      record.status.dwCurrentState = SERVICE_RUNNING;
      record.status.dwWin32ExitCode = ERROR_SUCCESS;
      return WriteRecord(s->name, record) ? TRUE : Fail(ERROR_ACCESS_DENIED);
    }
    Config config;
    if (!ReadConfig(s->name, config)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    if (config.markedForDelete) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (config.start == SERVICE_DISABLED) return Fail(ERROR_SERVICE_DISABLED);
    if (now.dwCurrentState != SERVICE_STOPPED) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    std::string program, workDir;
    DWORD error = ERROR_SUCCESS;
    struct stat st {};
    if (!MapPath(ProgramOf(config.imagePath), program, error)) return Fail(ERROR_PATH_NOT_FOUND);
    if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(ERROR_FILE_NOT_FOUND);
    // A regular file its owner may not execute is refused here, since a failed exec would only
    // show later as a process that has gone.
    if (!(st.st_mode & S_IXUSR)) return Fail(ERROR_BAD_EXE_FORMAT);
    MapPath(kSystemDir, workDir, error);
    StatusRecord record;
    record.status.dwServiceType = config.type;
    record.status.dwCurrentState = SERVICE_START_PENDING;
    record.status.dwCheckPoint = 0;
    record.status.dwWaitHint = 2000;
    // The pending state is written before the program exists; a new record also clears
    // `connected`, so the wait below cannot be satisfied by an earlier run.
    WriteRecord(s->name, record);
    pid = static_cast<uint32_t>(SpawnDetached(program, workDir, ServiceLogPath(s->name)));
    record.pid = pid;
    // Nothing was started, so the pending state must not remain.
    if (!pid) record.status.dwCurrentState = SERVICE_STOPPED;
    WriteRecord(s->name, record);
    if (!pid) return Fail(ERROR_SERVICE_REQUEST_TIMEOUT);
  }
  // The wait runs without the lock, taking it only briefly in each round, because the new program
  // needs it to find its entry and to mark itself connected. The steady clock keeps the limit
  // unaffected by changes of the system time.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    {
      MachineLock lock("services");
      StatusRecord record;
      if (!ReadRecord(s->name, record) || record.pid != pid) return TRUE;  // started and gone again
      if (record.connected) return TRUE;
      if (!ProcessAlive(pid)) {
        // Lets the record show the aborted start, and removes the service if it was marked for
        // deletion meanwhile.
        LiveStatus(s->name);
        return Fail(ERROR_SERVICE_REQUEST_TIMEOUT);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Fail(ERROR_SERVICE_REQUEST_TIMEOUT);
}

PLATFORM_API BOOL WINAPI StartServiceA(SC_HANDLE hService, DWORD, LPCSTR*) { return StartServiceW(hService, 0, nullptr); }

PLATFORM_API BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
  // The right each control needs. Control 200 lies in the user-defined range 128 to 255;
  // SERVICE_CONTROL_SHUTDOWN (5) matches nothing and gives 0, which is refused below.
  DWORD needed = dwControl == SERVICE_CONTROL_STOP                                 ? SERVICE_STOP
                 : dwControl == SERVICE_CONTROL_INTERROGATE                        ? SERVICE_INTERROGATE
                 : dwControl == SERVICE_CONTROL_PAUSE || dwControl == SERVICE_CONTROL_CONTINUE ? SERVICE_PAUSE_CONTINUE
                 : dwControl >= 128 && dwControl <= 255                            ? SERVICE_USER_DEFINED_CONTROL
                                                                                   : 0;
  if (!lpServiceStatus) return Fail(ERROR_INVALID_PARAMETER);
  if (needed == 0) {
    // The handle is checked first, so a bad one reports ERROR_INVALID_HANDLE rather than the bad
    // control.
    if (!ServiceOf(hService, 0)) return FALSE;
    return Fail(ERROR_INVALID_PARAMETER);  // shutdown and the others are the manager's own
  }
  auto s = ServiceOf(hService, needed);
  if (!s) return FALSE;
  SERVICE_STATUS now;
  {
    MachineLock lock("services");
    now = LiveStatus(s->name);
    if (IsBuiltIn(s->name)) {
      if (now.dwCurrentState == SERVICE_STOPPED) return Fail(ERROR_SERVICE_NOT_ACTIVE);
      // Only a stop changes the built-in service; the other permitted controls just return its
      // present status.
      if (dwControl == SERVICE_CONTROL_STOP) {
        StatusRecord record;
        record.status = now;
        record.status.dwCurrentState = SERVICE_STOPPED;
        record.status.dwControlsAccepted = 0;
        WriteRecord(s->name, record);
        now = record.status;
      }
      *lpServiceStatus = now;
      return TRUE;
    }
  }
  *lpServiceStatus = now;
  if (now.dwCurrentState == SERVICE_STOPPED) return Fail(ERROR_SERVICE_NOT_ACTIVE);
  // While the service is starting or stopping, the refusal is a passing one and gets its own
  // error; in the other states the service simply does not take a stop.
  if (dwControl == SERVICE_CONTROL_STOP && !(now.dwControlsAccepted & SERVICE_ACCEPT_STOP))
    return Fail(now.dwCurrentState == SERVICE_START_PENDING || now.dwCurrentState == SERVICE_STOP_PENDING
                    ? ERROR_SERVICE_CANNOT_ACCEPT_CTRL
                    : ERROR_INVALID_SERVICE_CONTROL);
  if ((dwControl == SERVICE_CONTROL_PAUSE || dwControl == SERVICE_CONTROL_CONTINUE) &&
      !(now.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE))
    return Fail(ERROR_INVALID_SERVICE_CONTROL);
  // The services lock is not held during the exchange: the handler may call SetServiceStatus,
  // which needs that lock, and would block until this call timed out.
  int fd = ConnectControl(s->name);
  if (fd < 0) return Fail(ERROR_SERVICE_NOT_ACTIVE);
  uint32_t control = dwControl, result = 0;
  // The exchange is four bytes each way in the host's byte order: the control out, the handler's
  // result back. MSG_NOSIGNAL turns a program that has just ended into a failed send rather than a
  // SIGPIPE.
  bool answered = send(fd, &control, sizeof control, MSG_NOSIGNAL) == sizeof control &&
                  WaitReadable(fd, kControlTimeoutMs) &&
                  recv(fd, &result, sizeof result, MSG_WAITALL) == sizeof result;
  close(fd);
  {
    // Read again, since the handler may have changed the status; the caller gets it even when the
    // control failed.
    MachineLock lock("services");
    *lpServiceStatus = LiveStatus(s->name);
  }
  if (!answered) return Fail(ERROR_SERVICE_REQUEST_TIMEOUT);
  if (result != ERROR_SUCCESS) return Fail(result);
  return TRUE;
}

PLATFORM_API BOOL WINAPI QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
  auto s = ServiceOf(hService, SERVICE_QUERY_STATUS);
  if (!s) return FALSE;
  if (!lpServiceStatus) return Fail(ERROR_INVALID_PARAMETER);
  // A query needs the lock too, because LiveStatus may correct the record or remove the service.
  MachineLock lock("services");
  *lpServiceStatus = LiveStatus(s->name);
  return TRUE;
}

PLATFORM_API BOOL WINAPI DeleteService(SC_HANDLE hService) {
  auto s = ServiceOf(hService, DELETE);
  if (!s) return FALSE;
  MachineLock lock("services");
  HKEY key = nullptr;
  // A second deletion fails here with ERROR_SERVICE_MARKED_FOR_DELETE while the service still
  // runs.
  if (DWORD error = OpenKeyToChange(s->name, &key)) return Fail(error);
  // The mark outlives this call: a running service keeps running, and the first LiveStatus that
  // finds it stopped removes it. That may be the one in SetServiceStatus when the program reports
  // its stop.
  WriteDword(key, u"DeleteFlag", 1);
  RegCloseKey(key);
  LiveStatus(s->name);  // goes at once when stopped
  return TRUE;
}

PLATFORM_API BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject) {
  auto object = LookupHandle(FromSc(hSCObject));
  // Only the two service kinds may be closed here; any other handle is refused and stays open.
  if (!std::dynamic_pointer_cast<ScService>(object) && !std::dynamic_pointer_cast<ScManager>(object))
    return Fail(ERROR_INVALID_HANDLE);
  return CloseHandle(FromSc(hSCObject));
}

PLATFORM_API BOOL WINAPI StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* lpServiceStartTable) {
  return RunDispatcher<SERVICE_TABLE_ENTRYW, LPSERVICE_MAIN_FUNCTIONW>(lpServiceStartTable);
}

PLATFORM_API BOOL WINAPI StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* lpServiceStartTable) {
  return RunDispatcher<SERVICE_TABLE_ENTRYA, LPSERVICE_MAIN_FUNCTIONA>(lpServiceStartTable);
}

PLATFORM_API SERVICE_STATUS_HANDLE WINAPI RegisterServiceCtrlHandlerW(LPCWSTR lpServiceName,
                                                                      LPHANDLER_FUNCTION lpHandlerProc) {
  // A null name becomes empty, which does not match the service's name, so Register refuses it.
  return Register(lpServiceName ? lpServiceName : u"", lpHandlerProc, nullptr, nullptr);
}

PLATFORM_API SERVICE_STATUS_HANDLE WINAPI RegisterServiceCtrlHandlerA(LPCSTR lpServiceName,
                                                                      LPHANDLER_FUNCTION lpHandlerProc) {
  return Register(W(lpServiceName), lpHandlerProc, nullptr, nullptr);
}

PLATFORM_API SERVICE_STATUS_HANDLE WINAPI RegisterServiceCtrlHandlerExW(LPCWSTR lpServiceName,
                                                                        LPHANDLER_FUNCTION_EX lpHandlerProc,
                                                                        LPVOID lpContext) {
  return Register(lpServiceName ? lpServiceName : u"", nullptr, lpHandlerProc, lpContext);
}

PLATFORM_API BOOL WINAPI SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus, LPSERVICE_STATUS lpServiceStatus) {
  ServiceProcess& self = Self();
  std::u16string name;
  {
    std::lock_guard<std::mutex> lock(self.mutex);
    // A status can be set only after a handler has been registered.
    if (hServiceStatus != kStatusHandle || !self.registered) return Fail(ERROR_INVALID_HANDLE);
    name = self.name;
  }
  // The valid states run from SERVICE_STOPPED (1) to SERVICE_PAUSED (7).
  if (!lpServiceStatus || lpServiceStatus->dwCurrentState < SERVICE_STOPPED ||
      lpServiceStatus->dwCurrentState > SERVICE_PAUSED)
    return Fail(ERROR_INVALID_DATA);
  {
    MachineLock lock("services");
    StatusRecord record;
    // The record must still carry this process's pid. A program whose service was removed, or has
    // been started again as another process, cannot overwrite the status.
    if (!ReadRecord(name, record) || record.pid != static_cast<uint32_t>(getpid())) return Fail(ERROR_INVALID_HANDLE);
    // Only the status is replaced; pid and `connected` stay as read.
    record.status = *lpServiceStatus;
    if (record.status.dwCurrentState == SERVICE_STOPPED) record.status.dwControlsAccepted = 0;
    if (!WriteRecord(name, record)) return Fail(ERROR_INVALID_DATA);
    // Completes a pending deletion, now that the service has stopped.
    if (record.status.dwCurrentState == SERVICE_STOPPED) LiveStatus(name);
  }
  // The flag follows the record, so the dispatcher returns only once the stop is on disk. The
  // services lock has been released by then, which keeps the two locks from nesting here.
  if (lpServiceStatus->dwCurrentState == SERVICE_STOPPED) {
    std::lock_guard<std::mutex> lock(self.mutex);
    self.stopped = true;
    self.changed.notify_all();
  }
  return TRUE;
}
