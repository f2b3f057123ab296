// Processes, the console session and user tokens.
#include "platform/system/process.h"
#include "platform/system/process_spawn.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/system/machine.h"
#include "platform/system/registry.h"
#include "platform/system/security.h"
#include "platform/system/sync_internal.h"

// Starts programs with posix_spawn behind the CreateProcess calls and answers session and token
// queries from the console values in the registry. The CreateProcess entry points turn their
// strings into UTF-16 and meet in Launch, which finds the program, starts it through SpawnProgram
// and hands out two handles that share one ProcessState. Exit code queries and termination go
// through that state, whose Ended method reaps the child. A token is only a user name and a
// session number: Launch copies them into its LaunchRecord, and the child keeps this process's
// Linux user. Launches that pass the first argument check are recorded, failed ones too, until
// ClearRecordedLaunches.
extern char** environ;

namespace platform {

namespace {

constexpr const char16_t* kConsoleKey = u"SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\Console";
constexpr DWORD kNoSession = 0xFFFFFFFF;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

class Token : public HandleObject {
 public:
  std::u16string user;
  DWORD session = 0;
};

// A started program; the process and thread handles share it.
struct ProcessState {
  pid_t pid = 0;
  std::mutex mutex;
  bool ended = false;
  DWORD exitCode = 259;  // STILL_ACTIVE
  // Reaps the child when it has ended.
  bool Ended() {
    // The process and thread handles may be polled from different threads. Only one waitpid can
    // collect the child, so the check of ended and the reaping must be one step.
    std::lock_guard<std::mutex> lock(mutex);
    if (ended) return true;
    int status = 0;
    // WNOHANG makes this a poll: 0 comes back while the child runs, and ended stays false.
    pid_t rc = waitpid(pid, &status, WNOHANG);
    if (rc == pid) {
      ended = true;
      // A child that called exit(3) gives 3. One killed by a signal has no exit status and gives
      // 1.
      exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 1;
    } else if (rc < 0) {
      ended = true;  // not ours to reap any more
    }
    return ended;
  }
};

class Process : public Waitable {
 public:
  std::shared_ptr<ProcessState> state;
  // Nothing resets ended, so the answer stays 1 after the first success, through either handle.
  int Acquire() override { return state->Ended() ? 1 : 0; }
  bool CrossProcess() const override { return true; }
};

// Guards g_launches, which any launching thread appends to. RecordedLaunches returns a copy, so
// its callers need no lock.
std::mutex g_launchMutex;
std::vector<LaunchRecord> g_launches;

struct Console {
  DWORD session = 1;
  std::u16string user;
  bool loggedOn = true;
};

// Starts from the defaults (session 1, the current user, logged on) and lets each registry value
// override its own part. Without the key the defaults stand. A missing User value keeps the
// current user, while a stored empty one means that nobody is logged on.
Console ReadConsole() {
  Console c;
  c.user = CurrentUserName();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kConsoleKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return c;
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key, u"SessionId", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD)
    c.session = value;
  WCHAR user[256] = {};
  // Two bytes are held back so that the last WCHAR of the zeroed buffer stays a terminator even
  // when the stored text has none: 512 - 2 = 510 bytes, or 255 characters.
  size = sizeof user - 2;
  if (RegQueryValueExW(key, u"User", nullptr, &type, reinterpret_cast<LPBYTE>(user), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    c.user = user;
    c.loggedOn = !c.user.empty();
  }
  RegCloseKey(key);
  return c;
}

// The command line's words: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(const std::u16string& line) {
  // The flag any tells an empty quoted word from no word at all: the line a "" b gives three
  // words, the second empty, while a run of blanks adds none.
  std::vector<std::string> words;
  std::u16string word;
  bool quoted = false, any = false;
  for (char16_t c : line) {
    if (c == u'"') {
      // A quote toggles grouping wherever it stands and is dropped from the word, so x"a b"y
      // becomes the one word xa by. Backslashes are ordinary characters, and an unclosed quote
      // groups to the end of the line.
      quoted = !quoted;
      any = true;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      if (any) words.push_back(ToUtf8(word));
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(ToUtf8(word));
  return words;
}

// A 32-bit ELF program of this machine's processor family.
bool IsElf32Program(const char* path) {
  unsigned char ident[EI_NIDENT] = {};
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file shorter than the 16 identification bytes is no program. Past that, the magic bytes and
  // the class byte decide.
  bool whole = read(fd, ident, sizeof ident) == static_cast<ssize_t>(sizeof ident);
  close(fd);
  return whole && memcmp(ident, ELFMAG, SELFMAG) == 0 && ident[EI_CLASS] == ELFCLASS32;
}

// qemu-i386 from the folders of PATH; empty when there is none.
std::string Emulator32() {
  const char* searchPath = getenv("PATH");
  std::string folders = searchPath && *searchPath ? searchPath : "/usr/bin:/bin";
  size_t start = 0;
  // start ends up one past the text, which stops the loop: for "/a:/b" (5 characters) it takes the
  // values 0, 3 and 6. Empty elements are skipped and do not stand for the current folder.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start);
    if (!candidate.empty()) {
      candidate += "/qemu-i386";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// The emulator's command line for the program: the program's own first
// argument kept, then the program and its arguments.
std::vector<char*> EmulatedArguments(std::string& emulator, const char* path, char* const argv[]) {
  // Static because the returned vector keeps a pointer to it after the function has returned.
  static char argv0Option[] = "-0";
  // The vector borrows its strings from emulator, path and argv, so these must outlive the spawn
  // or exec. For path /opt/x and arguments {x, -v} the result is {emulator, -0, x, /opt/x, -v,
  // null}.
  std::vector<char*> out = {emulator.data(), argv0Option, argv && argv[0] ? argv[0] : const_cast<char*>(path),
                            const_cast<char*>(path)};
  for (size_t i = 1; argv && argv[0] && argv[i]; ++i) out.push_back(argv[i]);
  out.push_back(nullptr);
  return out;
}

// A started program lives on its parent's machine: its environment names
// the machine this process uses (which a tool may have chosen with
// PlatformSetMachineRoot rather than the environment), as an absolute path,
// since the program starts in a folder of its own.
std::vector<std::string> ChildEnvironment() {
  // An inherited machine entry is left out before the new one is added, so the child never sees
  // two. The comparison includes the "=", which keeps variables whose names merely begin the same
  // way.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (strncmp(*e, ZD_MACHINE_ENV "=", strlen(ZD_MACHINE_ENV) + 1) != 0) env.push_back(*e);
  std::string root = MachineRoot();
  std::error_code ec;
  // With an empty root the child gets no machine entry at all, even if this process inherited one.
  if (!root.empty()) env.push_back(std::string(ZD_MACHINE_ENV) + "=" + std::filesystem::absolute(root, ec).string());
  return env;
}

// Without a token the record keeps its default user and session. The flags and the desktop are
// only recorded; they do not change how the program is started.
BOOL Launch(const Token* token, const std::u16string& application, const std::u16string& commandLine,
            const std::u16string& directory, DWORD flags, LPPROCESS_INFORMATION info,
            const std::u16string& desktop = std::u16string()) {
  // Refused before a record is made, so this failure does not show up in RecordedLaunches.
  if (!info || (application.empty() && commandLine.empty())) return Fail(ERROR_INVALID_PARAMETER);
  LaunchRecord record;
  record.application = application;
  record.commandLine = commandLine;
  record.currentDirectory = directory;
  record.creationFlags = flags;
  record.desktop = desktop;
  if (token) {
    record.user = token->user;
    record.sessionId = token->session;
  }
  std::vector<std::string> args = SplitCommandLine(commandLine);
  // Without an application name the first word of the command line names the program, so a path
  // with blanks must be quoted there.
  std::u16string program = application.empty() ? (args.empty() ? u"" : FromUtf8(args[0])) : application;
  std::string path, cwd;
  DWORD error = ERROR_SUCCESS;
  struct stat st {};
  // The first check that fails decides the error. The branches with empty bodies are those where
  // MapPath has already set it.
  if (!MapPath(program, path, error)) {
  } else if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = ERROR_FILE_NOT_FOUND;
  } else if (!(st.st_mode & S_IXUSR)) {
    error = ERROR_BAD_EXE_FORMAT;
  } else if (!directory.empty() && !MapPath(directory, cwd, error)) {
  }
  pid_t pid = 0;
  if (error == ERROR_SUCCESS) {
    // The command line supplies argv[0] even when an application name is given. Only a command
    // line without words falls back to the program's Linux path.
    if (args.empty()) args.push_back(path);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Paths of a machine given by a relative folder are made absolute: the
    // program is found after the change into its working folder.
    std::error_code ec;
    path = std::filesystem::absolute(path, ec).string();
    if (!cwd.empty()) cwd = std::filesystem::absolute(cwd, ec).string();
    std::vector<std::string> envText = ChildEnvironment();
    std::vector<char*> envp;
    // envp points into envText, as argv points into args: neither vector may change until
    // SpawnProgram has returned.
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder change happens in the child, so this process, with its other threads, keeps its
    // own working folder.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    int rc = SpawnProgram(&pid, path.c_str(), &actions, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // SpawnProgram returns the error number itself, as posix_spawn does, so errno is not
    // consulted.
    if (rc != 0) error = rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  }
  record.error = error;
  record.pid = error == ERROR_SUCCESS ? pid : 0;
  {
    std::lock_guard<std::mutex> lock(g_launchMutex);
    // Recorded before the error return below, so that failed launches appear with their error and
    // pid 0.
    g_launches.push_back(record);
  }
  if (error != ERROR_SUCCESS) return Fail(error);
  auto state = std::make_shared<ProcessState>();
  state->pid = pid;
  auto* process = new Process;
  process->state = state;
  info->hProcess = RegisterHandle(process);
  auto* thread = new Process;  // the main thread ends with the process
  thread->state = state;
  info->hThread = RegisterHandle(thread);
  info->dwProcessId = static_cast<DWORD>(pid);
  // On Linux the main thread's id equals the process id.
  info->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

// A null string becomes an empty one, so Launch treats an absent argument and an empty one alike.
std::u16string Wide(LPCSTR text) { return text ? FromUtf8(text) : std::u16string(); }
std::u16string Wide(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

// Writes the two values that ReadConsole reads. An empty user logs the console off. If storing the
// session number fails, the user is not written.
bool SetConsoleSession(DWORD sessionId, const std::u16string& user) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kConsoleKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok = RegSetValueExW(key, u"SessionId", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&sessionId),
                           sizeof sessionId) == ERROR_SUCCESS &&
            RegSetValueExW(key, u"User", 0, REG_SZ, reinterpret_cast<const BYTE*>(user.c_str()),
                           static_cast<DWORD>((user.size() + 1) * 2)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

std::vector<LaunchRecord> RecordedLaunches() {
  std::lock_guard<std::mutex> lock(g_launchMutex);
  return g_launches;
}

void ClearRecordedLaunches() {
  std::lock_guard<std::mutex> lock(g_launchMutex);
  g_launches.clear();
}

namespace {

// True when this process is a 32-bit program run by a user-mode emulator.
// The kernel's record of the process's program, read by a name relative to
// /proc (which the emulator does not rewrite, as it does /proc/self/exe), is
// then the emulator itself, a 64-bit program.
bool RunsEmulated() {
  if (sizeof(void*) != 4) return false;
  // Worked out once and kept, since the answer cannot change while this program runs.
  static const bool emulated = [] {
    int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return false;
    char program[4096];
    ssize_t n = readlinkat(proc, (std::to_string(getpid()) + "/exe").c_str(), program, sizeof program - 1);
    close(proc);
    if (n <= 0) return false;
    // readlinkat writes no terminator, which is why one byte of the buffer was held back.
    program[n] = '\0';
    return !IsElf32Program(program);
  }();
  return emulated;
}

}  // namespace

// Returns 0 or an error number. Normally the kernel gets the first try, and the emulator is used
// only when it answers ENOEXEC for a 32-bit ELF file. The file actions are passed on either way,
// so the working folder holds for an emulated program too.
int SpawnProgram(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions, char* const argv[],
                 char* const envp[]) {
  // An emulated process cannot learn from posix_spawn that the kernel
  // refused a 32-bit program (the emulated vfork shares no memory with the
  // child, so the child's failed exec is not reported back): it starts such
  // programs through the emulator straight away.
  if (RunsEmulated() && IsElf32Program(path)) {
    std::string emulator = Emulator32();
    // Without an emulator the ordinary spawn below is still tried.
    if (!emulator.empty()) {
      std::vector<char*> args = EmulatedArguments(emulator, path, argv);
      return posix_spawn(pid, emulator.c_str(), actions, nullptr, args.data(), envp);
    }
  }
  int rc = posix_spawn(pid, path, actions, nullptr, argv, envp);
  if (rc != ENOEXEC || !IsElf32Program(path)) return rc;
  std::string emulator = Emulator32();
  if (emulator.empty()) return rc;
  std::vector<char*> args = EmulatedArguments(emulator, path, argv);
  return posix_spawn(pid, emulator.c_str(), actions, nullptr, args.data(), envp);
}

int ExecProgram(const char* path, char* const argv[], char* const envp[]) {
  // execve returns only on failure, so reaching the next line means that the program was not
  // started.
  execve(path, argv, envp);
  if (errno != ENOEXEC || !IsElf32Program(path)) return -1;
  std::string emulator = Emulator32();
  if (emulator.empty()) {
    // The search through PATH may have changed errno, so the reason for the failure is set again.
    errno = ENOEXEC;
    return -1;
  }
  std::vector<char*> args = EmulatedArguments(emulator, path, argv);
  return execve(emulator.c_str(), args.data(), envp);
}

}  // namespace platform

using namespace platform;

// The unnamed parameters have no effect. In particular the child's environment comes from
// ChildEnvironment, not from the caller's block.
PLATFORM_API BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                                        LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID,
                                        LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
  return Launch(nullptr, Wide(lpApplicationName), Wide(lpCommandLine), Wide(lpCurrentDirectory), dwCreationFlags,
                info);
}

PLATFORM_API BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                                        LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID,
                                        LPCSTR lpCurrentDirectory, LPSTARTUPINFOA, LPPROCESS_INFORMATION info) {
  return Launch(nullptr, Wide(lpApplicationName), Wide(lpCommandLine), Wide(lpCurrentDirectory), dwCreationFlags,
                info);
}

// The token and the startup desktop go into the launch record; nothing else is read from the
// startup structure.
PLATFORM_API BOOL WINAPI CreateProcessAsUserW(HANDLE hToken, LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                              LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                              DWORD dwCreationFlags, LPVOID, LPCWSTR lpCurrentDirectory,
                                              LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
  auto token = LookupHandleOf<Token>(hToken);
  if (!token) return Fail(ERROR_INVALID_HANDLE);
  return Launch(token.get(), Wide(lpApplicationName), Wide(lpCommandLine), Wide(lpCurrentDirectory),
                dwCreationFlags, info, startup ? Wide(startup->lpDesktop) : std::u16string());
}

PLATFORM_API BOOL WINAPI CreateProcessAsUserA(HANDLE hToken, LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                              LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                              DWORD dwCreationFlags, LPVOID, LPCSTR lpCurrentDirectory,
                                              LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
  auto token = LookupHandleOf<Token>(hToken);
  if (!token) return Fail(ERROR_INVALID_HANDLE);
  return Launch(token.get(), Wide(lpApplicationName), Wide(lpCommandLine), Wide(lpCurrentDirectory),
                dwCreationFlags, info, startup ? Wide(startup->lpDesktop) : std::u16string());
}

PLATFORM_API DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  const char* value = lpName ? std::getenv(lpName) : nullptr;
  if (!value) {
    SetLastError(203L);  // ERROR_ENVVAR_NOT_FOUND
    return 0;
  }
  size_t n = strlen(value);
  // The result counts the terminator when the buffer is missing or too small, but not on success.
  // For the value abc, a size of 3 returns 4 and writes nothing, while a size of 4 returns 3.
  if (!lpBuffer || n + 1 > nSize) return static_cast<DWORD>(n + 1);
  memcpy(lpBuffer, value, n + 1);
  return static_cast<DWORD>(n);
}

PLATFORM_API void WINAPI ExitProcess(UINT uExitCode) {
  // The other threads end with the process, as they do on the platform: no
  // static object is destroyed under a thread that still uses it.
  fflush(nullptr);
  // _exit runs no exit handlers and flushes no streams, hence the fflush before it. A Linux exit
  // status has 8 bits: 259 arrives at the parent as 3.
  _exit(static_cast<int>(uExitCode & 0xFF));
}

PLATFORM_API BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  auto p = LookupHandleOf<Process>(hProcess);
  if (!p) return Fail(ERROR_INVALID_HANDLE);
  if (!lpExitCode) return Fail(ERROR_INVALID_PARAMETER);
  // Refreshes the state first, so a child that has just ended reports its real code and not 259.
  // Ended takes the same mutex, which is not recursive, so the lock below must come after this
  // call.
  p->state->Ended();
  std::lock_guard<std::mutex> lock(p->state->mutex);
  *lpExitCode = p->state->exitCode;
  return TRUE;
}

PLATFORM_API BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT) {
  auto p = LookupHandleOf<Process>(hProcess);
  if (!p) return Fail(ERROR_INVALID_HANDLE);
  // A reaped child's pid may be given to another process, so an ended one is refused instead of
  // being signalled.
  if (p->state->Ended()) return Fail(ERROR_ACCESS_DENIED);
  // The handle is not updated here. A later call of Ended reaps the child and sets exit code 1 for
  // the signal.
  kill(p->state->pid, SIGKILL);
  return TRUE;
}

PLATFORM_API DWORD WINAPI WTSGetActiveConsoleSessionId(void) {
  Console c = ReadConsole();
  return c.loggedOn ? c.session : kNoSession;
}

PLATFORM_API BOOL WINAPI WTSQueryUserToken(ULONG SessionId, PHANDLE phToken) {
  if (!phToken) return Fail(ERROR_INVALID_PARAMETER);
  Console c = ReadConsole();
  // Only the console's session has a token, and only while a user is logged on.
  if (!c.loggedOn || SessionId != c.session) return Fail(ERROR_NO_TOKEN);
  auto* token = new Token;
  token->user = c.user;
  token->session = c.session;
  *phToken = RegisterHandle(token);
  return TRUE;
}

PLATFORM_API BOOL WINAPI DuplicateTokenEx(HANDLE hExistingToken, DWORD, LPSECURITY_ATTRIBUTES,
                                          SECURITY_IMPERSONATION_LEVEL, TOKEN_TYPE, PHANDLE phNewToken) {
  auto token = LookupHandleOf<Token>(hExistingToken);
  if (!token) return Fail(ERROR_INVALID_HANDLE);
  if (!phNewToken) return Fail(ERROR_INVALID_PARAMETER);
  // The copy is an object of its own, so the two handles do not depend on each other.
  auto* copy = new Token;
  copy->user = token->user;
  copy->session = token->session;
  *phNewToken = RegisterHandle(copy);
  return TRUE;
}

PLATFORM_API BOOL WINAPI ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId) {
  if (!pSessionId) return Fail(ERROR_INVALID_PARAMETER);
  // Signal 0 delivers nothing; it only asks whether the process can be signalled.
  if (dwProcessId != static_cast<DWORD>(getpid()) && kill(static_cast<pid_t>(dwProcessId), 0) != 0)
    return Fail(ERROR_INVALID_PARAMETER);
  // Services and the spooler run in session 0; everything else here too.
  *pSessionId = 0;
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                             LPVOID TokenInformation, DWORD TokenInformationLength,
                                             PDWORD ReturnLength) {
  auto token = LookupHandleOf<Token>(TokenHandle);
  if (!token) return Fail(ERROR_INVALID_HANDLE);
  if (TokenInformationClass != TokenUser || !ReturnLength) return Fail(ERROR_INVALID_PARAMETER);
  // A machine account SID: S-1-5-21 with three numbers from the user's name.
  uint64_t h = 1469598103934665603ULL;
  // Letters a to z are folded to capitals before hashing (a, 97, becomes 65), so bob and BOB get
  // the same SID. Other characters are hashed as they are.
  for (char16_t c : token->user) h = (h ^ static_cast<uint64_t>(c >= u'a' && c <= u'z' ? c - 32 : c)) * 1099511628211ULL;
  // The 8 bytes are the SID's fixed part, followed by four sub-authorities of 4 bytes each: 24
  // bytes after the TOKEN_USER.
  const DWORD needed = sizeof(TOKEN_USER) + 8 + 4 * 4;
  *ReturnLength = needed;
  // The length has been stored by now, so a caller can ask with a null buffer first, allocate that
  // many bytes and call again.
  if (!TokenInformation || TokenInformationLength < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  auto* out = static_cast<TOKEN_USER*>(TokenInformation);
  // The SID lies in the caller's buffer right behind the TOKEN_USER that points to it. It needs no
  // freeing of its own, but the pointer is good only while that buffer lives.
  auto* sid = reinterpret_cast<SID*>(reinterpret_cast<BYTE*>(TokenInformation) + sizeof(TOKEN_USER));
  sid->Revision = 1;
  sid->SubAuthorityCount = 4;
  sid->IdentifierAuthority = SECURITY_NT_AUTHORITY;
  // The two halves of the hash become the second and third numbers. Being derived from the name
  // alone, the SID is the same in every process and on every call.
  DWORD sub[4] = {21, static_cast<DWORD>(h), static_cast<DWORD>(h >> 32), 1000};
  memcpy(sid->SubAuthority, sub, sizeof sub);
  out->User.Sid = sid;
  out->User.Attributes = 0;
  return TRUE;
}
