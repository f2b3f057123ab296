#include "platform/system/machine.h"
#include "platform/base/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/system/machine_internal.h"
#include "platform/system/module.h"

namespace platform {
namespace {

std::mutex g_rootMutex;
std::string g_root;  // empty: not yet chosen
bool g_rootChosen = false;
// Counts the choices of the machine folder (see MachineRootGeneration).
std::atomic<unsigned> g_rootGeneration{1};

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  // Most calls find the folder there (every registry and lock session asks
  // for its area): one look then, not a mkdir per level.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    size_t next = path.find('/', pos + 1);
    partial = path.substr(0, next);
    if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    pos = next;
  }
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Standard folders of a new machine, relative to the drive.
const char* const kLayout[] = {
    "Windows/System32/spool/drivers/x64/3",
    "Windows/System32/spool/drivers/W32X86/3",
    "Windows/System32/spool/prtprocs/x64",
    "Windows/Temp",
    "ProgramData",
    "Users",
};

// A placeholder file for each built-in module in the system folder; one
// that exists already is left as it is.
void WriteBuiltInModuleFiles(const std::string& folder) {
  for (size_t i = 0; const char16_t* name = BuiltInModuleFileName(i); ++i) {
    std::string path = folder + "/";
    for (const char16_t* c = name; *c; ++c) path += static_cast<char>(*c);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    static const char kText[] = "built-in module of the platform layer\n";
    ssize_t written = write(fd, kText, sizeof kText - 1);
    (void)written;
    close(fd);
  }
}

bool CreateLayout(const std::string& root) {
  if (!MakeDirs(root)) return false;
  for (const char* dir : kLayout)
    if (!MakeDirs(root + "/drive/" + dir)) return false;
  for (const char* area : {"registry", "spooler", "locks"})
    if (!MakeDirs(root + "/" + area)) return false;
  WriteBuiltInModuleFiles(root + "/drive/Windows/System32");
  return true;
}

// Copies the chosen root (choosing it first from the environment when none
// is chosen) and the generation of that choice.
void TakeRoot(std::string& root, unsigned& generation) {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  if (!g_rootChosen) {
    const char* env = getenv(ZD_MACHINE_ENV);
    g_root = (env && *env) ? env : "";
    if (!g_root.empty()) CreateLayout(g_root);
    g_rootChosen = true;
    ++g_rootGeneration;
  }
  root = g_root;
  generation = g_rootGeneration.load();
}


bool IsInvalidNameChar(char16_t c) {
  return c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

}  // namespace

const std::string& MachineRoot() {
  // The root as this thread last took it, taken again only when the choice
  // changed: most platform calls ask for the root, and they copy nothing.
  // (The generation starts at 1, so a thread's first call takes it.)
  thread_local std::string seen;
  thread_local unsigned seenGeneration = 0;
  if (seenGeneration != g_rootGeneration.load()) TakeRoot(seen, seenGeneration);
  return seen;
}

unsigned MachineRootGeneration() { return g_rootGeneration.load(); }

std::string MachineArea(const char* name) {
  const std::string& root = MachineRoot();
  if (root.empty()) return std::string();
  std::string area = root + "/" + name;
  struct stat st;
  if (stat(area.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return area;
  // A machine whose folder is gone has no areas any more: a process that
  // outlives it makes none of its folders again. The area's folders are
  // made one level at a time below the root, never the root itself, so a
  // root removed between the look and the making stays removed.
  if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  for (size_t slash = root.size(); slash != std::string::npos;) {
    const size_t next = area.find('/', slash + 1);
    const std::string level = area.substr(0, next);
    if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return std::string();
    slash = next;
  }
  return area;
}

bool NamesEqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

std::vector<std::u16string> ResolvePathParts(std::u16string_view rest) {
  std::vector<std::u16string> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find(u'\\', i);
    if (j == std::u16string_view::npos) j = rest.size();
    std::u16string_view comp = rest.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == u".") continue;
    if (comp == u"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(comp);
  }
  return parts;
}

bool CanonicalPath(const WCHAR* path, std::u16string& out) {
  if (!path) return false;
  const std::u16string_view p(path, Utf16Length(path));
  auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  if (p.size() >= 2 && separator(p[0]) && separator(p[1])) return false;  // UNC or device path
  size_t at = 0;
  if (p.size() >= 2 && p[1] == u':') {
    if (UpperAscii(p[0]) != u'C') return false;
    at = 2;  // the rest
  }
  // Relative or rooted without a drive: both taken from C:\. Names a later
  // ".." takes away must be valid too.
  for (size_t i = at; i < p.size(); ++i)
    if (IsInvalidNameChar(p[i])) return false;
  // The names one by one into the result, each after a backslash; ".."
  // takes the last one away again.
  out.assign(u"C:");
  while (at <= p.size()) {
    size_t end = at;
    while (end < p.size() && !separator(p[end])) ++end;
    const std::u16string_view name = p.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == u".") continue;
    if (name == u"..") {
      if (out.size() > 2) out.resize(out.rfind(u'\\'));
      continue;
    }
    out += u'\\';
    out.append(name);
  }
  if (out.size() == 2) out += u'\\';
  return true;
}

bool MapPath(const std::u16string& path, std::string& linuxPath, DWORD& error) {
  return MapPath(path.c_str(), linuxPath, error);
}

bool MapPath(const WCHAR* path, std::string& linuxPath, DWORD& error) {
  struct stat st;
  return MapPath(path, linuxPath, error, st);
}

bool MapPath(const WCHAR* path, std::string& linuxPath, DWORD& error, struct stat& found) {
  found.st_mode = 0;
  const std::string& root = MachineRoot();
  if (root.empty() || !path) {
    error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::u16string canon;
  if (!CanonicalPath(path, canon)) {
    error = ERROR_INVALID_NAME;
    return false;
  }
  // Most paths name a file that is there under the very names given: one
  // look at the whole path finds it so (each folder on the way was then
  // found under its name too), and only a path that is not there is looked
  // up a folder at a time, with the names compared without case. The
  // canonical path is "C:" and a backslash before each name (or "C:\"
  // alone), so the whole path is the drive's folder and the rest with
  // slashes (a backslash is one byte in UTF-8 and in no other character's
  // bytes). The whole path is built in the caller's string.
  linuxPath.assign(root);
  linuxPath += "/drive";
  const size_t drive = linuxPath.size();
  if (canon.size() > 3) {
    AppendUtf8(linuxPath, std::u16string_view(canon).substr(2));
    for (size_t i = drive; i < linuxPath.size(); ++i)
      if (linuxPath[i] == '\\') linuxPath[i] = '/';
  }
  if (lstat(linuxPath.c_str(), &found) == 0) return true;
  found.st_mode = 0;
  std::string result = linuxPath.substr(0, drive);
  const std::vector<std::u16string> parts = ResolvePathParts(std::u16string_view(canon).substr(2));
  bool parentExists = true;
  for (const std::u16string& comp : parts) {
    std::string name = ToUtf8(comp);
    if (parentExists) {
      struct stat st;
      std::string exact = result + "/" + name;
      if (lstat(exact.c_str(), &st) == 0) {
        result = exact;
        continue;
      }
      bool found = false;
      if (DIR* dir = opendir(result.c_str())) {
        while (dirent* ent = readdir(dir)) {
          if (NamesEqualNoCase(FromUtf8(ent->d_name), comp)) {
            result += "/";
            result += ent->d_name;
            found = true;
            break;
          }
        }
        closedir(dir);
      }
      if (found) continue;
      parentExists = false;
    }
    result += "/" + name;
  }
  linuxPath = result;
  return true;
}

bool WriteFileAtomic(const std::string& linuxPath, const void* data, size_t size, struct stat* written) {
  std::string tmp = linuxPath + ".tmp." + std::to_string(getpid()) + "." +
                    std::to_string(reinterpret_cast<uintptr_t>(&tmp));
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) {
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The status is taken from the written file: a rename keeps its
  // identity, size and modification time.
  bool ok = fsync(fd) == 0 && (!written || fstat(fd, written) == 0);
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  if (rename(tmp.c_str(), linuxPath.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& linuxPath, std::string& out) {
  int fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Read straight into the result, sized from the file: one read for a
  // file that does not grow meanwhile (a short read of a regular file is
  // its end).
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  size_t capacity = regular ? static_cast<size_t>(st.st_size) + 1 : 65536;
  size_t have = 0;
  out.resize(capacity);
  for (;;) {
    const size_t want = capacity - have;
    ssize_t n = read(fd, out.data() + have, want);
    if (n < 0) {
      const int error = errno;
      close(fd);
      out.clear();
      errno = error;
      return false;
    }
    have += static_cast<size_t>(n);
    if (n == 0 || (regular && static_cast<size_t>(n) < want)) break;
    if (have == capacity) {
      capacity *= 2;
      out.resize(capacity);
    }
  }
  out.resize(have);
  close(fd);
  return true;
}

namespace {
// A lock's state in this process. Its file stays open between holds (a
// registry or spooler call takes its lock every time): it is opened again
// for another machine folder, and in a child made by fork, whose inherited
// descriptor would share the parent's lock.
struct LockState {
  std::recursive_mutex mutex;
  int depth = 0;
  int fd = -1;
  unsigned generation = 0;  // of the machine folder the file was opened in
  pid_t pid = 0;            // the process that opened it
};
std::mutex g_locksMutex;
std::map<std::string, LockState*>& Locks() {
  static auto* locks = new std::map<std::string, LockState*>();
  return *locks;
}
}  // namespace

bool FileTimesSettled(const struct stat& st, const timespec& readStart) {
  if (st.st_ctim.tv_nsec % 1000000 == 0) return false;  // coarse file times
  timespec tick{};
  if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) return false;
  const long long ns = 1000000000LL;
  const long long margin = 2 * (tick.tv_sec * ns + tick.tv_nsec) + 1000000;
  const long long changed = st.st_ctim.tv_sec * ns + st.st_ctim.tv_nsec;
  const long long start = readStart.tv_sec * ns + readStart.tv_nsec;
  return changed < start - margin;
}

MachineLock::MachineLock(const char* name) {
  LockState* state;
  {
    std::lock_guard<std::mutex> guard(g_locksMutex);
    LockState*& slot = Locks()[name];
    if (!slot) slot = new LockState();
    state = slot;
  }
  state->mutex.lock();
  if (state->depth == 0) {
    const unsigned generation = MachineRootGeneration();
    const pid_t pid = getpid();
    if (state->fd >= 0 && (state->generation != generation || state->pid != pid)) {
      close(state->fd);
      state->fd = -1;
    }
    if (state->fd < 0) {
      std::string dir = MachineArea("locks");
      int fd = dir.empty() ? -1 : open((dir + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) {
        state->mutex.unlock();
        return;
      }
      state->fd = fd;
      state->generation = generation;
      state->pid = pid;
    }
    if (flock(state->fd, LOCK_EX) != 0) {
      close(state->fd);
      state->fd = -1;
      state->mutex.unlock();
      return;
    }
  }
  ++state->depth;
  fd_ = state->fd;
  mutex_ = state;
}

MachineLock::~MachineLock() {
  if (!mutex_) return;
  auto* state = static_cast<LockState*>(mutex_);
  if (--state->depth == 0) flock(state->fd, LOCK_UN);
  state->mutex.unlock();
}

}  // namespace platform

PLATFORM_API BOOL PlatformSetMachineRoot(const char* linuxFolder) {
  using namespace platform;
  std::lock_guard<std::mutex> lock(g_rootMutex);
  ++g_rootGeneration;
  if (!linuxFolder) {
    g_rootChosen = false;
    g_root.clear();
    return TRUE;
  }
  g_root = linuxFolder;
  g_rootChosen = true;
  return CreateLayout(g_root) ? TRUE : FALSE;
}
