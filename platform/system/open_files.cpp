#include "platform/system/open_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <map>

namespace platform {
namespace {

// Reads one unsigned decimal field and the blank after it.
template <typename T>
bool TakeNumber(std::string_view& line, T& value) {
  const char* begin = line.data();
  const char* end = begin + line.size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr == begin || ptr == end || *ptr != ' ') return false;
  line.remove_prefix(static_cast<size_t>(ptr - begin) + 1);
  return true;
}

bool ParseLine(std::string_view line, OpenFileEntry& e) {
  if (!TakeNumber(line, e.pid) || !TakeNumber(line, e.startTime) || !TakeNumber(line, e.handle) ||
      !TakeNumber(line, e.access) || !TakeNumber(line, e.share) || !TakeNumber(line, e.flags) ||
      !TakeNumber(line, e.device) || !TakeNumber(line, e.inode))
    return false;
  if (line.empty() || line[0] != '/' || line.find('\0') != std::string_view::npos) return false;
  if (e.pid == 0 || e.access > 7 || e.share > 7 || e.flags > 3) return false;
  e.path.assign(line);
  return true;
}

// Replaces the table through a temporary file and a rename, so that no one
// reads half a table. Unlike WriteFileAtomic it does not wait for the disk:
// the table only describes live processes, which a crash of the machine
// ends anyway, and every open and close rewrites it.
void ReplaceTable(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 || done != text.size() || rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
}

}  // namespace

bool ParseOpenFileTable(std::string_view text, std::vector<OpenFileEntry>& out) {
  out.clear();
  bool clean = true;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line[0] == '#') continue;
    OpenFileEntry e;
    if (ParseLine(line, e))
      out.push_back(std::move(e));
    else
      clean = false;
  }
  return clean;
}

std::string FormatOpenFileTable(const std::vector<OpenFileEntry>& entries) {
  std::string text = "# pid start handle access share flags device inode path\n";
  for (const auto& e : entries) {
    if (e.path.find('\n') != std::string::npos) continue;  // cannot be written as one line
    text += std::to_string(e.pid) + ' ' + std::to_string(e.startTime) + ' ' + std::to_string(e.handle) + ' ' +
            std::to_string(e.access) + ' ' + std::to_string(e.share) + ' ' + std::to_string(e.flags) + ' ' +
            std::to_string(e.device) + ' ' + std::to_string(e.inode) + ' ' + e.path + '\n';
  }
  return text;
}

bool SharesConflict(uint32_t access, uint32_t share, uint32_t otherAccess, uint32_t otherShare) {
  // A handle without data access takes no part in sharing.
  if ((access & 7) == 0 || (otherAccess & 7) == 0) return false;
  return (access & ~otherShare & 7) != 0 || (otherAccess & ~share & 7) != 0;
}

namespace {

// The kernel's /proc/PID/stat of a process. It is opened by a name relative
// to /proc, not as /proc/self/stat or /proc/<own pid>/stat: a program run
// through a user-mode emulator (qemu-i386 for the 32-bit programs on a
// kernel without 32-bit support) is shown an emulated copy of its own stat
// under those names, whose start time differs from the one every other
// process reads of it. Read this way a process and its peers see one value.
bool ReadKernelStat(uint32_t pid, std::string& out) {
  int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return false;
  const std::string name = std::to_string(pid) + "/stat";
  int fd = openat(proc, name.c_str(), O_RDONLY | O_CLOEXEC);
  close(proc);
  if (fd < 0) return false;
  out.assign(1024, '\0');  // the stat line is a few hundred bytes
  size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    ssize_t n = read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      out.resize(have);
      return n == 0;
    }
    have += static_cast<size_t>(n);
  }
}

}  // namespace

uint64_t ProcessStartTime(uint32_t pid) {
  std::string stat;
  if (pid == 0 || !ReadKernelStat(pid, stat)) return 0;
  // The command name in parentheses may hold blanks: fields count from the
  // last ')'. Field 3 is the state, field 22 the start time.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::string_view rest(stat);
  rest.remove_prefix(close + 1);
  int field = 2;
  while (!rest.empty()) {
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    size_t end = rest.find(' ');
    std::string_view token = rest.substr(0, end);
    ++field;
    if (field == 3 && (token == "Z" || token == "X" || token == "x")) return 0;
    if (field == 22) {
      uint64_t value = 0;
      auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
      if (ec != std::errc()) return 0;
      (void)ptr;
      return value + 1;  // never 0 for a live process
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  return 0;
}

uint32_t OpenFileTable::SelfPid() { return static_cast<uint32_t>(getpid()); }

uint64_t OpenFileTable::SelfStartTime() {
  // Cached per pid: a forked child asks again.
  static thread_local uint32_t cachedPid = 0;
  static thread_local uint64_t cachedStart = 0;
  uint32_t pid = SelfPid();
  if (pid != cachedPid) {
    cachedStart = ProcessStartTime(pid);
    cachedPid = pid;
  }
  return cachedStart;
}

OpenFileTable::OpenFileTable() : lock_("openfiles.lock") {
  if (!lock_.held()) return;
  path_ = MachineArea("locks") + "/openfiles";
  std::string text;
  std::vector<OpenFileEntry> loaded;
  if (ReadWholeFile(path_, text) && !ParseOpenFileTable(text, loaded)) changed_ = true;
  // This process's own lines are its own to judge: it is alive, and its
  // start time is known without reading it again.
  std::map<uint32_t, uint64_t> starts{{SelfPid(), SelfStartTime()}};
  std::vector<OpenFileEntry> dead;
  for (auto& e : loaded) {
    auto it = starts.find(e.pid);
    if (it == starts.end()) it = starts.emplace(e.pid, ProcessStartTime(e.pid)).first;
    if (it->second != 0 && it->second == e.startTime) {
      entries_.push_back(std::move(e));
    } else {
      changed_ = true;
      if (e.flags & (kEntryDeleteOnClose | kEntryDeletePending)) dead.push_back(std::move(e));
    }
  }
  // A process that ended closed its handles: finish their deletes.
  for (const auto& e : dead) FinishDelete(e);
}

OpenFileTable::~OpenFileTable() {
  if (changed_ && lock_.held()) ReplaceTable(path_, FormatOpenFileTable(entries_));
}

bool OpenFileTable::Conflicts(uint64_t device, uint64_t inode, uint32_t access, uint32_t share) const {
  for (const auto& e : entries_)
    if (e.device == device && e.inode == inode && SharesConflict(access, share, e.access, e.share)) return true;
  return false;
}

bool OpenFileTable::AnyOpen(uint64_t device, uint64_t inode) const {
  for (const auto& e : entries_)
    if (e.device == device && e.inode == inode) return true;
  return false;
}

bool OpenFileTable::DeletePending(uint64_t device, uint64_t inode) const {
  for (const auto& e : entries_)
    if (e.device == device && e.inode == inode && (e.flags & kEntryDeletePending)) return true;
  return false;
}

bool OpenFileTable::AnyOpenBelow(const std::string& folder) const {
  std::string prefix = folder + "/";
  for (const auto& e : entries_)
    if (e.path.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

void OpenFileTable::Add(const OpenFileEntry& entry) {
  entries_.push_back(entry);
  changed_ = true;
}

bool OpenFileTable::Remove(uint64_t handle, OpenFileEntry& removed) {
  uint32_t pid = SelfPid();
  uint64_t start = SelfStartTime();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->pid == pid && it->startTime == start && it->handle == handle) {
      removed = std::move(*it);
      entries_.erase(it);
      changed_ = true;
      return true;
    }
  }
  return false;
}

void OpenFileTable::MarkDeletePending(uint64_t device, uint64_t inode) {
  for (auto& e : entries_) {
    if (e.device == device && e.inode == inode && !(e.flags & kEntryDeletePending)) {
      e.flags |= kEntryDeletePending;
      changed_ = true;
    }
  }
}

void OpenFileTable::Renamed(uint64_t device, uint64_t inode, const std::string& newPath) {
  for (auto& e : entries_) {
    if (e.device == device && e.inode == inode && e.path != newPath) {
      e.path = newPath;
      changed_ = true;
    }
  }
}

void OpenFileTable::FinishDelete(const OpenFileEntry& entry) {
  if (AnyOpen(entry.device, entry.inode)) {
    // The file goes when its last handle is closed.
    MarkDeletePending(entry.device, entry.inode);
    return;
  }
  struct stat st;
  if (lstat(entry.path.c_str(), &st) != 0) return;
  if (static_cast<uint64_t>(st.st_dev) != entry.device || static_cast<uint64_t>(st.st_ino) != entry.inode) return;
  if (S_ISDIR(st.st_mode))
    rmdir(entry.path.c_str());
  else
    unlink(entry.path.c_str());
}

}  // namespace platform
