#include "platform/system/machine.h"
#include "platform/base/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/system/module.h"

namespace platform {
namespace {

std::mutex g_rootMutex;
std::string g_root;  // empty: not yet chosen
bool g_rootChosen = false;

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

std::string ChooseRoot() {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  if (!g_rootChosen) {
    const char* env = getenv(ZD_MACHINE_ENV);
    g_root = (env && *env) ? env : "";
    if (!g_root.empty()) CreateLayout(g_root);
    g_rootChosen = true;
  }
  return g_root;
}


bool IsInvalidNameChar(char16_t c) {
  return c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

}  // namespace

std::string MachineRoot() { return ChooseRoot(); }

std::string MachineArea(const char* name) {
  std::string root = MachineRoot();
  if (root.empty()) return std::string();
  std::string area = root + "/" + name;
  MakeDirs(area);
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
  std::u16string p(path, Utf16Length(path));
  for (auto& c : p)
    if (c == u'/') c = u'\\';
  if (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\') return false;  // UNC or device path
  std::u16string rest;
  if (p.size() >= 2 && p[1] == u':') {
    if (UpperAscii(p[0]) != u'C') return false;
    rest = p.substr(2);
  } else {
    rest = p;  // relative or rooted without a drive: both taken from C:\.
  }
  // Names a later ".." takes away must be valid too.
  for (char16_t c : rest)
    if (IsInvalidNameChar(c)) return false;
  std::vector<std::u16string> parts = ResolvePathParts(rest);
  out = u"C:";
  if (parts.empty()) out += u'\\';
  for (const auto& comp : parts) {
    out += u'\\';
    out += comp;
  }
  return true;
}

bool MapPath(const std::u16string& path, std::string& linuxPath, DWORD& error) {
  return MapPath(path.c_str(), linuxPath, error);
}

bool MapPath(const WCHAR* path, std::string& linuxPath, DWORD& error) {
  std::string root = MachineRoot();
  if (root.empty() || !path) {
    error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::u16string canon;
  if (!CanonicalPath(path, canon)) {
    error = ERROR_INVALID_NAME;
    return false;
  }
  std::string result = root + "/drive";
  bool parentExists = true;
  for (const std::u16string& comp : ResolvePathParts(std::u16string_view(canon).substr(2))) {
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

bool WriteFileAtomic(const std::string& linuxPath, const void* data, size_t size) {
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
  if (fsync(fd) != 0 || close(fd) != 0) {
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
  int fd = open(linuxPath.c_str(), O_RDONLY);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

namespace {
struct LockState {
  std::recursive_mutex mutex;
  int depth = 0;
  int fd = -1;
};
std::mutex g_locksMutex;
std::map<std::string, LockState*>& Locks() {
  static auto* locks = new std::map<std::string, LockState*>();
  return *locks;
}
}  // namespace

MachineLock::MachineLock(const char* name) {
  std::string dir = MachineArea("locks");
  if (dir.empty()) return;
  std::string path = dir + "/" + name;
  LockState* state;
  {
    std::lock_guard<std::mutex> guard(g_locksMutex);
    LockState*& slot = Locks()[path];
    if (!slot) slot = new LockState();
    state = slot;
  }
  state->mutex.lock();
  if (state->depth == 0) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) {
      if (fd >= 0) close(fd);
      state->mutex.unlock();
      return;
    }
    state->fd = fd;
  }
  ++state->depth;
  fd_ = state->fd;
  mutex_ = state;
}

MachineLock::~MachineLock() {
  if (!mutex_) return;
  auto* state = static_cast<LockState*>(mutex_);
  if (--state->depth == 0) {
    flock(state->fd, LOCK_UN);
    close(state->fd);
    state->fd = -1;
  }
  state->mutex.unlock();
}

}  // namespace platform

PLATFORM_API BOOL PlatformSetMachineRoot(const char* linuxFolder) {
  using namespace platform;
  std::lock_guard<std::mutex> lock(g_rootMutex);
  if (!linuxFolder) {
    g_rootChosen = false;
    g_root.clear();
    return TRUE;
  }
  g_root = linuxFolder;
  g_rootChosen = true;
  return CreateLayout(g_root) ? TRUE : FALSE;
}
