// Files on the machine's drive: opening with share modes, reading and
// writing, whole-file operations, attributes, folders and searches.
#include "platform/system/files.h"
#include "platform/base/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/base/utf.h"
#include "platform/system/open_files.h"

namespace platform {

// Turns an errno value into the platform's last-error code. Values not listed become
// ERROR_GEN_FAILURE, so a nonzero errno never comes out as ERROR_SUCCESS. Callers must pass errno
// before another system call can change it.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
      return ERROR_BUSY;
    case EFAULT:
      return ERROR_NOACCESS;
    case EIO:
      return ERROR_IO_DEVICE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;

// Counts 100-nanosecond ticks from 1601 and splits them into two 32-bit halves. One second and 500
// ns after 1970 gives (1 + 11644473600) * 10000000 + 5 = 116444736010000005 ticks. A moment before
// 1601 would be negative and becomes 0, since the result is unsigned.
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  int64_t ticks = (seconds + kEpochDifference) * 10000000LL + nanoseconds / 100;
  if (ticks < 0) ticks = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

// The reverse of FileTimeFromUnix. The division is done unsigned, before the epoch is subtracted,
// so the nanoseconds stay within 0 to 999999900, as a timespec needs, even for times before 1970.
// Tick 0 gives -11644473600 seconds and 0 ns.
void UnixFromFileTime(const FILETIME& ft, int64_t& seconds, int64_t& nanoseconds) {
  uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  seconds = static_cast<int64_t>(ticks / 10000000ULL) - kEpochDifference;
  nanoseconds = static_cast<int64_t>(ticks % 10000000ULL) * 100;
}

}  // namespace platform

namespace {

using namespace platform;

// ---------------------------------------------------------------------------
// Paths

struct Mapped {
  std::u16string canon;  // the platform path, canonical
  std::string linux;     // where it lies in the machine
};

// Maps a platform path for a file call. Longer paths than the platform
// accepts give `tooLong`.
bool Resolve(LPCWSTR path, Mapped& m, DWORD& error, DWORD tooLong = ERROR_PATH_NOT_FOUND,
             size_t limit = MAX_PATH - 1) {
  // A null path and an empty one get the same error, and neither reaches CanonicalPath.
  if (!path || !*path) {
    error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (!CanonicalPath(path, m.canon)) {
    error = ERROR_INVALID_NAME;
    return false;
  }
  // The limit is measured on the canonical form, not on what the caller typed. The default of
  // MAX_PATH - 1 is 259 characters, which leaves one for the terminator.
  if (m.canon.size() > limit) {
    error = tooLong;
    return false;
  }
  return MapPath(m.canon, m.linux, error);
}

// Works on the text alone. With no slash, or with the only slash in front, the result is empty,
// and IsFolder then answers false for it.
std::string LinuxParent(const std::string& linux) {
  size_t slash = linux.rfind('/');
  return slash == std::string::npos ? std::string() : linux.substr(0, slash);
}

// "C:\Docs\Note.txt" gives "Note.txt". A path that ends in a backslash, such as the drive's root,
// gives an empty string.
std::u16string LastComponent(const std::u16string& canon) {
  size_t slash = canon.rfind(u'\\');
  return slash == std::u16string::npos ? canon : canon.substr(slash + 1);
}

// Follows symbolic links. A stat that fails for whatever reason counts as not a folder, so callers
// cannot tell a missing folder from an unreachable one.
bool IsFolder(const std::string& linux) {
  struct stat st;
  return stat(linux.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Failed is the one result for which ProbePath sets the error. For Missing and NoParent the
// callers choose a code themselves, mostly through MissingError.
enum class Probe { File, Folder, Missing, NoParent, Failed };

// What is at a mapped path: the object, nothing (in an existing folder), or
// not even the folder.
Probe ProbePath(const std::string& linux, struct stat& st, DWORD& error) {
  // st is filled for File and Folder alone and must not be read after the other results. Whatever
  // is not a directory counts as a File.
  if (stat(linux.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? Probe::Folder : Probe::File;
  int err = errno;
  // ENOENT does not say which part of the path is absent, so the parent is looked at. For /a/b/c
  // the answer is Missing when /a/b is a folder and NoParent when it is not.
  if (err == ENOENT) return IsFolder(LinuxParent(linux)) ? Probe::Missing : Probe::NoParent;
  // Something that is not a folder stands where a folder is needed in the middle of the path.
  if (err == ENOTDIR) return Probe::NoParent;
  error = ErrorFromErrno(err);
  return Probe::Failed;
}

// The platform's error for a path that names nothing.
DWORD MissingError(Probe probe) { return probe == Probe::Missing ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND; }

// ---------------------------------------------------------------------------
// Attributes
//
// READONLY is the owner's write bit. A regular file carries ARCHIVE unless
// it was cleared with SetFileAttributesW; the cleared state is kept in the
// sticky bit, which Linux ignores on regular files. HIDDEN, SYSTEM and the
// rest are accepted and not kept.

bool IsReadOnly(const struct stat& st) { return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR); }

// NORMAL is reported when no other attribute applies, never together with one. Mode 0644 reads as
// ARCHIVE, 0444 as READONLY with ARCHIVE, and 01644, with the sticky bit, as NORMAL.
DWORD AttributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  DWORD attrs = 0;
  if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
  if (!(st.st_mode & S_ISVTX)) attrs |= FILE_ATTRIBUTE_ARCHIVE;
  return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

// The mode bits that give a file the attributes.
mode_t ModeWithAttributes(mode_t mode, DWORD attrs) {
  // Drops the file type from st_mode and keeps the bits that chmod takes.
  mode &= 07777;
  // Without READONLY, a file whose owner bit is set keeps its write bits unchanged. Otherwise they
  // are rebuilt from the read bits: 0444 becomes 0444 | 0200 | 0022 = 0666, and 0440 becomes 0660.
  if (attrs & FILE_ATTRIBUTE_READONLY) {
    // Write permission goes for owner, group and others alike, though IsReadOnly looks at the
    // owner's bit alone.
    mode &= ~static_cast<mode_t>(0222);
  } else if (!(mode & S_IWUSR)) {
    // Writable again: each class that may read may write.
    mode |= S_IWUSR | ((mode & 0044) >> 1);
  }
  // The sticky bit is the inverse of ARCHIVE. A caller that leaves ARCHIVE out of attrs therefore
  // clears that attribute, so those that want it kept must pass it.
  if (attrs & FILE_ATTRIBUTE_ARCHIVE)
    mode &= ~static_cast<mode_t>(S_ISVTX);
  else
    mode |= S_ISVTX;
  return mode;
}

// The creation time is filled with the last write time as a fallback. Callers that report it pass
// that value on to CreationTimeOf, which replaces it where it can.
void TimesOf(const struct stat& st, FILETIME& creation, FILETIME& access, FILETIME& write) {
  write = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  access = FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  creation = write;
}

// The creation time where the file system keeps one.
FILETIME CreationTimeOf(int dirfd, const char* path, int flags, const FILETIME& fallback) {
  struct statx stx;
  // statx can succeed without having a birth time to give, so the returned mask has to be checked
  // before stx_btime is used.
  if (statx(dirfd, path, flags, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME))
    return FileTimeFromUnix(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
  return fallback;
}

// ---------------------------------------------------------------------------
// Access rights

DWORD ExpandGeneric(DWORD access) {
  // The generic bits are taken out and replaced by the file rights they stand for, so the rest of
  // the code tests specific rights such as FILE_READ_DATA and never GENERIC_READ.
  DWORD rights = access & ~static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL |
                                              MAXIMUM_ALLOWED);
  if (access & GENERIC_READ) rights |= FILE_GENERIC_READ;
  if (access & GENERIC_WRITE) rights |= FILE_GENERIC_WRITE;
  if (access & GENERIC_EXECUTE) rights |= FILE_GENERIC_EXECUTE;
  // MAXIMUM_ALLOWED starts out as full access. CreateFileW takes away what a read-only file cannot
  // give.
  if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) rights |= FILE_ALL_ACCESS;
  return rights;
}

// Either right makes a handle a writer for sharing and for opening the descriptor. WriteFile tells
// the append-only handle apart by testing FILE_WRITE_DATA on its own.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA;

// Reduces the rights to the three classes that share modes deal with; executing counts as reading.
// An open for attributes alone yields 0, and CreateFileW then makes no table entry for it.
uint32_t DataClasses(DWORD rights) {
  uint32_t classes = 0;
  if (rights & (FILE_READ_DATA | FILE_EXECUTE)) classes |= kAccessRead;
  if (rights & kWriteRights) classes |= kAccessWrite;
  if (rights & DELETE) classes |= kAccessDelete;
  return classes;
}

// Counts from 1, atomically, so two threads opening files at once get different ids. The entry
// made from an id also carries the process id and its start time.
std::atomic<uint64_t> g_nextEntryId{1};

// ---------------------------------------------------------------------------
// File handles

class FileHandle : public HandleObject {
 public:
  // The descriptor is closed here and not in Close. A call on another thread that still holds the
  // shared pointer can finish its work before the descriptor number is freed for reuse.
  ~FileHandle() override {
    if (fd >= 0) close(fd);
  }

  // Takes the handle's entry out of the open-file table and carries out a deletion that was
  // waiting for it. The descriptor is left to the destructor.
  BOOL Close() override {
    // A forked child closing its copy leaves the file to the parent.
    if (ownerPid != OpenFileTable::SelfPid() || !listed) return TRUE;
    OpenFileTable table;
    OpenFileEntry removed;
    if (table.Remove(entryId, removed)) {
      // The flags come from the entry as the table holds it now, not from this object. The file
      // goes if it was opened with delete-on-close or if the entry was marked delete-pending.
      if (removed.flags & (kEntryDeleteOnClose | kEntryDeletePending)) table.FinishDelete(removed);
    } else if (deleteOnClose) {
      // The table was lost (another machine chosen meanwhile): delete as asked.
      removed.device = device;
      removed.inode = inode;
      removed.path = linuxPath;
      table.FinishDelete(removed);
    }
    return TRUE;
  }

  // Marks the file changed (ARCHIVE) on its first write.
  void Wrote() {
    // The exchange lets just the first caller through, even with several threads writing, so later
    // writes on this handle cost no extra system calls.
    if (wrote.exchange(true)) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_mode & S_ISVTX)) fchmod(fd, st.st_mode & 07777 & ~S_ISVTX);
  }

  // The destructor closes this when it is not negative. FileDescriptorOf lends it out without
  // giving up ownership.
  int fd = -1;
  // The rights after generic ones are expanded and any reduction is made. Calls must check these
  // and not rely on the descriptor, which can be open for more: replacing a file opens it O_RDWR
  // even for a handle that asked for reading.
  DWORD rights = 0;
  bool folder = false;
  bool deleteOnClose = false;
  bool listed = false;  // has an entry in the machine's open-file table
  // The process that opened the file. Close compares it with the current process to notice a copy
  // inherited through fork.
  uint32_t ownerPid = 0;
  uint64_t entryId = 0;
  // Device and inode together identify the file whatever it is called, so they still hold after a
  // rename.
  uint64_t device = 0;
  uint64_t inode = 0;
  // The path at the time of the open. MoveFileExW reports a new name to the table and does not
  // change this copy, which Close uses when the table entry is gone.
  std::string linuxPath;
  std::atomic<bool> wrote{false};
};

// On null the last error is already set, so callers just return their own failure value.
std::shared_ptr<FileHandle> FileOf(HANDLE h) {
  auto f = LookupHandleOf<FileHandle>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Opens and searches report failure with INVALID_HANDLE_VALUE, not with a null handle.
HANDLE FailOpen(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Moves the file pointer; the platform's errors on failure.
bool Seek(FileHandle& f, int64_t distance, DWORD method, int64_t& position, DWORD& error) {
  // The target is worked out here instead of leaving it to lseek, so that overflow and a negative
  // result get their own errors. The pointer moves only in the last step; any earlier failure
  // leaves it where it was.
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    off_t cur = lseek(f.fd, 0, SEEK_CUR);
    if (cur < 0) {
      error = ErrorFromErrno(errno);
      return false;
    }
    base = cur;
  } else if (method == FILE_END) {
    struct stat st;
    if (fstat(f.fd, &st) != 0) {
      error = ErrorFromErrno(errno);
      return false;
    }
    base = st.st_size;
  } else if (method != FILE_BEGIN) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  int64_t target;
  // For example, base 10 plus a distance of INT64_MAX does not fit in 64 bits. Checking afterwards
  // would be too late, as signed overflow is undefined.
  if (__builtin_add_overflow(base, distance, &target)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // From position 100 a distance of -101 gives -1 and this error; -100 gives 0 and is fine.
  if (target < 0) {
    error = ERROR_NEGATIVE_SEEK;
    return false;
  }
  if (lseek(f.fd, target, SEEK_SET) < 0) {
    error = ErrorFromErrno(errno);
    return false;
  }
  // A place beyond the end is accepted and does not lengthen the file. That takes a later write or
  // SetEndOfFile.
  position = target;
  return true;
}

// ---------------------------------------------------------------------------
// Find handles

class FindHandle : public HandleObject {
 public:
  // Guards next, which FindNextFileW reads and advances.
  std::mutex mutex;
  // The full result, collected by FindFirstFileW before the handle exists. Files created or
  // removed later do not change a search in progress.
  std::vector<WIN32_FIND_DATAW> found;
  // Index of the entry to hand out next. It starts at 1 once the handle is given out, because
  // FindFirstFileW has already returned entry 0.
  size_t next = 0;
};


// '*' matches any run of characters, '?' exactly one; letters match either case.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  // starP is the last '*' seen and starN the place in the name where the text after it is being
  // tried. For "a*b" against "aXbYb", the 'b' first matches at index 2 but name is left over, so
  // the search returns to the star, moves on to index 4 and succeeds there.
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || platform::UpperAscii(pattern[p]) == platform::UpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      // Lets the last star swallow one more character and tries again behind it. Earlier stars
      // need no second try, since the last one can take up whatever they would have.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Stars left over stand for an empty run and were skipped above, so "a*" matches "a". Other
  // leftover characters mean no match: "a?" does not match "a".
  return p == pattern.size();
}

// Fills one search result. False means the entry is to be left out, not that the search has
// failed.
bool FillFindData(const std::string& linux, const std::u16string& name, WIN32_FIND_DATAW& data) {
  struct stat st;
  // A link is described by what it points to. If that cannot be reached, lstat describes the link
  // itself, so a dangling link is still listed.
  if (stat(linux.c_str(), &st) != 0 && lstat(linux.c_str(), &st) != 0) return false;
  // cFileName holds MAX_PATH units including the terminator, so 259 is the longest name that fits.
  // The copy below has no check of its own.
  if (name.size() >= MAX_PATH) return false;
  // Besides clearing unused fields, this supplies the terminator for cFileName, which std::copy
  // does not write.
  memset(&data, 0, sizeof data);
  data.dwFileAttributes = AttributesOf(st);
  TimesOf(st, data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime);
  data.ftCreationTime = CreationTimeOf(AT_FDCWD, linux.c_str(), 0, data.ftCreationTime);
  // A folder's size stays 0; the size Linux gives for a directory is not passed on.
  if (!S_ISDIR(st.st_mode)) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  std::copy(name.begin(), name.end(), data.cFileName);
  return true;
}

// ---------------------------------------------------------------------------
// Moves delayed until a restart

std::string PendingMovesPath() {
  // An empty result means there is no machine area, and callers must check for it before using the
  // path.
  std::string area = MachineArea("files");
  return area.empty() ? std::string() : area + "/pendingmoves";
}

// Writes one line for each move: source, tab, target, newline. A deletion has an empty target, so
// its line ends right after the tab. ParsePendingMoves reads this form back, so the two must
// change together.
std::string FormatPendingMoves(const std::vector<PendingMove>& moves) {
  std::string text;
  for (const auto& m : moves) text += ToUtf8(m.source) + '\t' + ToUtf8(m.target) + '\n';
  return text;
}

bool RecordPendingMove(const std::u16string& source, const std::u16string& target) {
  // Held across both reading and rewriting the list. Otherwise two processes adding a move at once
  // could each write a list without the other's.
  MachineLock lock("pendingmoves.lock");
  std::string path = PendingMovesPath();
  if (!lock.held() || path.empty()) return false;
  std::vector<PendingMove> moves;
  // This takes the same named lock again while it is held here, so MachineLock has to allow such
  // nesting. The result is not needed: the lock and the path were checked just above.
  ReadPendingMoves(moves);
  // New moves go to the end, because PerformPendingMoves runs the list in order and a later move
  // may build on an earlier one.
  moves.push_back({source, target});
  std::string text = FormatPendingMoves(moves);
  return WriteFileAtomic(path, text.data(), text.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening, reading and writing

PLATFORM_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                       LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                       DWORD dwFlagsAndAttributes, HANDLE) {
  const DWORD disposition = dwCreationDisposition;
  // The five dispositions are consecutive, from CREATE_NEW = 1 to TRUNCATE_EXISTING = 5, so a
  // range check covers them.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return FailOpen(ERROR_INVALID_PARAMETER);
  if (dwShareMode & ~static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return FailOpen(ERROR_INVALID_PARAMETER);
  DWORD rights = ExpandGeneric(dwDesiredAccess);
  const bool deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  // Adding DELETE puts a delete-on-close open through the same read-only and sharing checks as an
  // explicit request for that right.
  if (deleteOnClose) rights |= DELETE;
  // The right to append is not enough for cutting a file to nothing.
  if (disposition == TRUNCATE_EXISTING && !(rights & FILE_WRITE_DATA)) return FailOpen(ERROR_INVALID_PARAMETER);
  // Taken from the original request, because ExpandGeneric has removed the bit from rights.
  const bool maximum = (dwDesiredAccess & MAXIMUM_ALLOWED) != 0;

  // The table object lives until the function returns, so the probe, the conflict check, the open
  // and the new entry all fall within its lifetime. Letting it go earlier would separate the check
  // from the entry that depends on it.
  OpenFileTable table;
  if (!table.ok()) return FailOpen(ERROR_PATH_NOT_FOUND);
  Mapped m;
  DWORD error = 0;
  if (!Resolve(lpFileName, m, error)) return FailOpen(error);

  struct stat st;
  Probe probe = ProbePath(m.linux, st, error);
  // Both dispositions empty an existing file. For a missing one they differ: CREATE_ALWAYS makes
  // it and TRUNCATE_EXISTING fails.
  const bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // The last error to leave behind on success. ERROR_ALREADY_EXISTS tells a caller of
  // CREATE_ALWAYS or OPEN_ALWAYS that the file was there before.
  DWORD resultError = ERROR_SUCCESS;
  int fd = -1;
  bool folder = false;
  switch (probe) {
    case Probe::Failed:
      return FailOpen(error);
    case Probe::NoParent:
      return FailOpen(ERROR_PATH_NOT_FOUND);
    case Probe::Folder: {
      if (disposition == CREATE_NEW) return FailOpen(ERROR_FILE_EXISTS);
      // A folder opens only for its own sake (backup semantics), never as a file.
      if (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || truncate) return FailOpen(ERROR_ACCESS_DENIED);
      // Write rights on a folder are dropped, not refused, so a request for GENERIC_WRITE still
      // opens it but the handle counts as no writer.
      rights &= ~kWriteRights;
      uint32_t classes = DataClasses(rights);
      if (table.DeletePending(st.st_dev, st.st_ino)) return FailOpen(ERROR_ACCESS_DENIED);
      if (table.Conflicts(st.st_dev, st.st_ino, classes, dwShareMode)) return FailOpen(ERROR_SHARING_VIOLATION);
      fd = open(m.linux.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return FailOpen(ErrorFromErrno(errno));
      folder = true;
      if (disposition == OPEN_ALWAYS) resultError = ERROR_ALREADY_EXISTS;
      break;
    }
    case Probe::File: {
      if (disposition == CREATE_NEW) return FailOpen(ERROR_FILE_EXISTS);
      if (IsReadOnly(st)) {
        // A caller that asked for the maximum gets what a read-only file can give. One that named
        // write or delete rights is refused on the next line.
        if (maximum) rights &= ~static_cast<DWORD>(kWriteRights | DELETE | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA);
        // truncate is tested on its own because CREATE_ALWAYS with GENERIC_READ names no write
        // right and would still destroy the contents.
        if ((rights & (kWriteRights | DELETE)) || truncate) return FailOpen(ERROR_ACCESS_DENIED);
      }
      uint32_t classes = DataClasses(rights);
      // Replacing the contents counts as writing, whatever the handle asks for.
      uint32_t checked = truncate ? (classes | kAccessWrite) : classes;
      // A file waiting to be deleted gives access denied, and this comes before the sharing check
      // so that the caller sees that error and not a sharing violation.
      if (table.DeletePending(st.st_dev, st.st_ino)) return FailOpen(ERROR_ACCESS_DENIED);
      if (table.Conflicts(st.st_dev, st.st_ino, checked, dwShareMode)) return FailOpen(ERROR_SHARING_VIOLATION);
      bool read = (rights & (FILE_READ_DATA | FILE_EXECUTE)) != 0;
      bool write = (rights & kWriteRights) != 0;
      // Replacing the contents needs a writable descriptor whatever was asked: GENERIC_READ with
      // CREATE_ALWAYS gives O_RDWR here, while rights still holds no write right, so WriteFile
      // refuses the handle. An open for attributes alone gives O_RDONLY.
      int mode = (write || truncate) ? (read || truncate ? O_RDWR : O_WRONLY) : O_RDONLY;
      // O_TRUNC empties the file as part of the open, so all refusals have to come before this
      // line.
      fd = open(m.linux.c_str(), mode | O_CLOEXEC | (truncate ? O_TRUNC : 0));
      // An open for attributes alone should not need permission to read the contents. O_PATH gives
      // a descriptor that still answers fstat but cannot read or write.
      if (fd < 0 && errno == EACCES && !read && !write && !truncate) fd = open(m.linux.c_str(), O_PATH | O_CLOEXEC);
      if (fd < 0) return FailOpen(ErrorFromErrno(errno));
      if (disposition == CREATE_ALWAYS) {
        // Overwriting takes the attributes asked for, with ARCHIVE.
        fchmod(fd, ModeWithAttributes(st.st_mode, (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) |
                                                      FILE_ATTRIBUTE_ARCHIVE));
      } else if (truncate) {
        // TRUNCATE_EXISTING keeps the file's permissions and only brings ARCHIVE back by clearing
        // the sticky bit, as the contents have changed.
        fchmod(fd, st.st_mode & 07777 & ~S_ISVTX);
      }
      if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) resultError = ERROR_ALREADY_EXISTS;
      break;
    }
    case Probe::Missing: {
      if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) return FailOpen(ERROR_FILE_NOT_FOUND);
      // The process's umask is applied to this by the open, so 0666 commonly ends up as 0644.
      mode_t perm = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
      bool read = (rights & (FILE_READ_DATA | FILE_EXECUTE)) != 0;
      // The creating handle may write even to a file created read-only.
      fd = open(m.linux.c_str(), (read ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, perm);
      // O_EXCL makes the open fail if something has taken the name since the probe, instead of
      // opening a file that was never checked for conflicts.
      if (fd < 0) return FailOpen(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
      break;
    }
  }

  // Asked of the descriptor because st holds nothing for a file just created, and the table needs
  // the device and inode of what was really opened.
  struct stat opened;
  if (fstat(fd, &opened) != 0) {
    close(fd);
    return FailOpen(ERROR_GEN_FAILURE);
  }
  auto* object = new FileHandle();
  object->fd = fd;
  object->rights = rights;
  object->folder = folder;
  object->deleteOnClose = deleteOnClose;
  object->ownerPid = OpenFileTable::SelfPid();
  object->entryId = g_nextEntryId.fetch_add(1);
  object->device = opened.st_dev;
  object->inode = opened.st_ino;
  object->linuxPath = m.linux;
  uint32_t classes = DataClasses(rights);
  // A handle for attributes alone takes no part in sharing. It gets no entry, listed stays false,
  // and Close then has nothing to undo.
  if (classes != 0) {
    OpenFileEntry entry;
    entry.pid = object->ownerPid;
    entry.startTime = OpenFileTable::SelfStartTime();
    entry.handle = object->entryId;
    entry.access = classes;
    // Kept so that later opens can be checked against what this handle is willing to share.
    entry.share = dwShareMode;
    entry.flags = deleteOnClose ? kEntryDeleteOnClose : 0;
    entry.device = object->device;
    entry.inode = object->inode;
    entry.path = m.linux;
    table.Add(entry);
    object->listed = true;
  }
  HANDLE h = RegisterHandle(object);
  // Set last, so that nothing done on the way can overwrite it.
  SetLastError(resultError);
  return h;
}

namespace {

// Repeats a read or a write (`io` moves bytes from offset `done` on) until
// `count` bytes are moved or it reports nothing moved (the end of a file);
// an interrupted call is repeated. On an error `total` keeps what was moved.
template <typename Io>
bool MoveBytes(DWORD count, DWORD& total, Io io) {
  total = 0;
  while (total < count) {
    // io must ask for no more than the bytes still missing, as both callers do. total then cannot
    // pass count, and the cast to DWORD cannot lose anything.
    ssize_t n = io(total);
    if (n < 0) {
      // The loop goes round with total unchanged, so the same offset is tried again and no bytes
      // are skipped.
      if (errno == EINTR) continue;
      return false;
    }
    // Stopping early is still success. If 100 bytes are wanted and 60 remain, the first call moves
    // 60, the next reports 0, and the result is true with total 60.
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  return true;
}

// What ReadFile and WriteFile check first: the count goes to 0, overlapped
// transfers are refused, and the handle must be an open file, not a folder.
std::shared_ptr<FileHandle> FileForTransfer(HANDLE hFile, LPDWORD done, LPOVERLAPPED overlapped) {
  // Done before the checks, so a refused call reports 0 bytes and not an old value.
  if (done) *done = 0;
  if (overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = FileOf(hFile);
  if (f && f->folder) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  return f;
}

}  // namespace

// Reads until the buffer is full or the file ends. At the end of the file the call succeeds with a
// count of 0, which is how CopyFileW knows when to stop.
PLATFORM_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                  LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  auto f = FileForTransfer(hFile, lpNumberOfBytesRead, lpOverlapped);
  if (!f) return FALSE;
  // The rights decide, not the descriptor. A handle opened with FILE_EXECUTE alone has a readable
  // descriptor and is still refused.
  if (!(f->rights & FILE_READ_DATA)) return Fail(ERROR_ACCESS_DENIED);
  if (nNumberOfBytesToRead > 0 && !lpBuffer) return Fail(ERROR_NOACCESS);
  auto* p = static_cast<char*>(lpBuffer);
  DWORD total = 0;
  bool ok = MoveBytes(nNumberOfBytesToRead, total,
                      [&](DWORD done) { return read(f->fd, p + done, nNumberOfBytesToRead - done); });
  int savedErrno = errno;
  // Stored on failure too, so the caller learns how much arrived before the error.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
  return ok ? TRUE : Fail(ErrorFromErrno(savedErrno));
}

PLATFORM_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                   LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  auto f = FileForTransfer(hFile, lpNumberOfBytesWritten, lpOverlapped);
  if (!f) return FALSE;
  if (!(f->rights & kWriteRights)) return Fail(ERROR_ACCESS_DENIED);
  // Writing nothing succeeds even with a null buffer, and leaves ARCHIVE alone. The right to write
  // has still been checked.
  if (nNumberOfBytesToWrite == 0) return TRUE;
  if (!lpBuffer) return Fail(ERROR_NOACCESS);
  // A handle that may only append writes at the end whatever its pointer.
  if (!(f->rights & FILE_WRITE_DATA) && lseek(f->fd, 0, SEEK_END) < 0) return Fail(ErrorFromErrno(errno));
  // Comes before the bytes go out, so a write that fails halfway has already set ARCHIVE.
  f->Wrote();
  const auto* p = static_cast<const char*>(lpBuffer);
  DWORD total = 0;
  bool ok = MoveBytes(nNumberOfBytesToWrite, total,
                      [&](DWORD done) { return write(f->fd, p + done, nNumberOfBytesToWrite - done); });
  int savedErrno = errno;
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = total;
  return ok ? TRUE : Fail(ErrorFromErrno(savedErrno));
}

PLATFORM_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                         DWORD dwMoveMethod) {
  auto f = FileOf(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With a high part the low half is taken as unsigned; without one it is a signed distance. A low
  // part of -1 thus moves one byte back when no high part is given, and 4294967295 bytes forward
  // when the high part is 0.
  int64_t distance = lpDistanceToMoveHigh
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh))
                                                 << 32) |
                                                static_cast<uint32_t>(lDistanceToMove))
                         : static_cast<int64_t>(lDistanceToMove);
  int64_t position = 0;
  DWORD error = 0;
  // Remembered because the check on the returned position can be made only after Seek has moved
  // the pointer.
  off_t before = lseek(f->fd, 0, SEEK_CUR);
  if (!Seek(*f, distance, dwMoveMethod, position, error)) {
    SetLastError(error);
    return INVALID_SET_FILE_POINTER;
  }
  // The highest position allowed is 0xFFFFFFFE, since 0xFFFFFFFF is INVALID_SET_FILE_POINTER and
  // would read as a failure.
  if (!lpDistanceToMoveHigh && position > 0xFFFFFFFELL) {
    // The new place cannot be told in the low part alone: stay where we were.
    if (before >= 0) lseek(f->fd, before, SEEK_SET);
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  // With a high part, a low half of 0xFFFFFFFF is a valid answer. The cleared last error lets the
  // caller tell it from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFFu);
}

// Takes and returns full 64-bit values, so it needs none of the limits that SetFilePointer puts on
// the result.
PLATFORM_API BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                          PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  int64_t position = 0;
  DWORD error = 0;
  if (!Seek(*f, liDistanceToMove.QuadPart, dwMoveMethod, position, error)) return Fail(error);
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
  return TRUE;
}

// Makes the file end at the current pointer, in either direction. With the pointer at 100, a
// 40-byte file grows to 100 bytes with zeros in the gap, and a 500-byte file is cut to 100.
PLATFORM_API BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (f->folder || !(f->rights & FILE_WRITE_DATA)) return Fail(ERROR_ACCESS_DENIED);
  off_t cur = lseek(f->fd, 0, SEEK_CUR);
  if (cur < 0 || ftruncate(f->fd, cur) != 0) return Fail(ErrorFromErrno(errno));
  f->Wrote();
  return TRUE;
}

PLATFORM_API BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (f->folder || !(f->rights & kWriteRights)) return Fail(ERROR_ACCESS_DENIED);
  // fsync waits until the written data has been handed to the storage device.
  if (fsync(f->fd) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

PLATFORM_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto f = FileOf(hFile);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  // Folder handles report 0, in line with what searches and GetFileAttributesExW give.
  uint64_t size = f->folder ? 0 : static_cast<uint64_t>(st.st_size);
  // Without this pointer the upper half is lost: a file of 4294967301 bytes then returns 5.
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  // A low part of 0xFFFFFFFF is told from a failure by the last error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

PLATFORM_API BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (!lpFileSize) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno));
  lpFileSize->QuadPart = f->folder ? 0 : static_cast<LONGLONG>(st.st_size);
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                                     LPFILETIME lpLastWriteTime) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno));
  FILETIME creation, access, write;
  TimesOf(st, creation, access, write);
  // An empty path with AT_EMPTY_PATH makes statx look at the descriptor itself, so the answer
  // stays right after the file is renamed. The extra call is made only when the creation time is
  // wanted.
  if (lpCreationTime) *lpCreationTime = CreationTimeOf(f->fd, "", AT_EMPTY_PATH, creation);
  if (lpLastAccessTime) *lpLastAccessTime = access;
  if (lpLastWriteTime) *lpLastWriteTime = write;
  return TRUE;
}

PLATFORM_API BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                                     const FILETIME* lpLastWriteTime) {
  (void)lpCreationTime;  // the file system keeps the creation time itself
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (!(f->rights & FILE_WRITE_ATTRIBUTES)) return Fail(ERROR_ACCESS_DENIED);
  // NULL, zero and all-ones leave a time as it is.
  auto toTimespec = [](const FILETIME* ft) {
    // UTIME_OMIT tells futimens to leave this time alone, so one time can be set without reading
    // and rewriting the other.
    timespec ts{0, UTIME_OMIT};
    if (!ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
        (ft->dwLowDateTime == 0xFFFFFFFFu && ft->dwHighDateTime == 0xFFFFFFFFu))
      return ts;
    int64_t sec, nsec;
    UnixFromFileTime(*ft, sec, nsec);
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(nsec);
    return ts;
  };
  // futimens expects the access time first and the write time second.
  timespec times[2] = {toTimespec(lpLastAccessTime), toTimespec(lpLastWriteTime)};
  if (futimens(f->fd, times) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

// Unlike FileOf, this leaves the last error alone when it returns -1. The descriptor still belongs
// to the handle: the caller must not close it, nor use it once the handle is closed.
int platform::FileDescriptorOf(HANDLE handle) {
  auto f = LookupHandleOf<FileHandle>(handle);
  return f ? f->fd : -1;
}

// ---------------------------------------------------------------------------
// Whole files

PLATFORM_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  OpenFileTable table;
  if (!table.ok()) return Fail(ERROR_PATH_NOT_FOUND);
  Mapped m;
  DWORD error = 0;
  if (!Resolve(lpFileName, m, error)) return Fail(error);
  struct stat st;
  Probe probe = ProbePath(m.linux, st, error);
  if (probe == Probe::Failed) return Fail(error);
  if (probe == Probe::Missing || probe == Probe::NoParent) return Fail(MissingError(probe));
  // Folders are left to RemoveDirectoryW. A read-only file must first have that attribute taken
  // away, as Linux by itself would let unlink succeed.
  if (probe == Probe::Folder || IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
  if (table.DeletePending(st.st_dev, st.st_ino)) return Fail(ERROR_ACCESS_DENIED);
  // Asks for delete access while sharing everything, so a conflict can come only from a handle
  // that does not share deletion.
  if (table.Conflicts(st.st_dev, st.st_ino, kAccessDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return Fail(ERROR_SHARING_VIOLATION);
  // The name goes at once; handles still open (all sharing delete) keep
  // working on the file until they are closed.
  if (unlink(m.linux.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

PLATFORM_API BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  if (!lpExistingFileName || !lpNewFileName) return Fail(ERROR_INVALID_PARAMETER);
  // Writing is not shared, so the source should not change while it is being copied. Others may
  // still read or delete it.
  HANDLE source = CreateFileW(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (source == INVALID_HANDLE_VALUE) return FALSE;
  int sourceFd = FileDescriptorOf(source);
  struct stat st;
  if (fstat(sourceFd, &st) != 0) {
    DWORD error = ErrorFromErrno(errno);
    CloseHandle(source);
    return Fail(error);
  }
  DWORD attrs = AttributesOf(st) & FILE_ATTRIBUTE_READONLY;
  // Created writable, with nothing shared, even for a read-only source. The attribute is put on
  // after the data.
  HANDLE target = CreateFileW(lpNewFileName, GENERIC_WRITE, 0, nullptr, bFailIfExists ? CREATE_NEW : CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    // Saved first, since CloseHandle may change the last error.
    DWORD error = GetLastError();
    CloseHandle(source);
    return Fail(error);
  }
  // 1 << 16 is 65536 bytes, kept on the heap and not on the stack.
  std::vector<char> buffer(1 << 16);
  DWORD error = ERROR_SUCCESS;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      error = GetLastError();
      break;
    }
    if (got == 0) break;
    if (!WriteFile(target, buffer.data(), got, &put, nullptr)) {
      error = GetLastError();
      break;
    }
  }
  int targetFd = FileDescriptorOf(target);
  if (error == ERROR_SUCCESS) {
    // The copy keeps the source's times and its read-only attribute.
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(targetFd, times);
    // The mode is read afresh from the target and changed through the open descriptor. ARCHIVE is
    // passed along because ModeWithAttributes would otherwise clear it.
    if (attrs) {
      struct stat tst;
      if (fstat(targetFd, &tst) == 0) fchmod(targetFd, ModeWithAttributes(tst.st_mode, attrs | FILE_ATTRIBUTE_ARCHIVE));
    }
  }
  // Both handles must be closed before the clean-up below: the target shares nothing, so
  // DeleteFileW would run into a sharing conflict with it.
  CloseHandle(target);
  CloseHandle(source);
  if (error != ERROR_SUCCESS) {
    // No half copy is left behind.
    SetFileAttributesW(lpNewFileName, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(lpNewFileName);
    return Fail(error);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

PLATFORM_API BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  // MOVEFILE_WRITE_THROUGH and MOVEFILE_FAIL_IF_NOT_TRACKABLE are accepted but change nothing
  // below.
  const DWORD known = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_DELAY_UNTIL_REBOOT |
                      MOVEFILE_WRITE_THROUGH | MOVEFILE_FAIL_IF_NOT_TRACKABLE;
  if (dwFlags & ~known) return Fail(ERROR_INVALID_PARAMETER);
  if (!lpExistingFileName) return Fail(ERROR_INVALID_PARAMETER);

  // A delayed move is only written down. The paths must be valid, but whether the source exists is
  // not looked at until PerformPendingMoves runs.
  if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    if (dwFlags & MOVEFILE_COPY_ALLOWED) return Fail(ERROR_INVALID_PARAMETER);
    Mapped source, target;
    DWORD error = 0;
    if (!Resolve(lpExistingFileName, source, error)) return Fail(error);
    if (lpNewFileName && !Resolve(lpNewFileName, target, error)) return Fail(error);
    // A null new name asks for deletion and is recorded as an empty target.
    if (!RecordPendingMove(source.canon, lpNewFileName ? target.canon : std::u16string()))
      return Fail(ERROR_ACCESS_DENIED);
    return TRUE;
  }
  if (!lpNewFileName) return Fail(ERROR_INVALID_PARAMETER);

  // Renames under the open-file table; another file system below the
  // machine folder asks for a copy instead, made once the table is let go.
  enum class Outcome { Done, Failed, Copy };
  // The lambda limits the life of the table. CopyFileW and DeleteFileW each set up a table of
  // their own, so this one has to be gone before they are called.
  Outcome outcome = [&]() {
    auto failed = [](DWORD code) {
      SetLastError(code);
      return Outcome::Failed;
    };
    OpenFileTable table;
    if (!table.ok()) return failed(ERROR_PATH_NOT_FOUND);
    Mapped source, target;
    DWORD error = 0;
    if (!Resolve(lpExistingFileName, source, error) || !Resolve(lpNewFileName, target, error)) return failed(error);
    struct stat sst, tst;
    Probe sprobe = ProbePath(source.linux, sst, error);
    if (sprobe == Probe::Failed) return failed(error);
    if (sprobe == Probe::Missing || sprobe == Probe::NoParent) return failed(MissingError(sprobe));
    // A canonical root such as "C:\" has exactly three characters.
    if (source.canon.size() == 3) return failed(ERROR_ACCESS_DENIED);  // the drive's root
    if (table.Conflicts(sst.st_dev, sst.st_ino, kAccessDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
      return failed(ERROR_SHARING_VIOLATION);
    // Moving the folder would change the paths of the open files below it, so the move is refused
    // while there are such files.
    if (sprobe == Probe::Folder && table.AnyOpenBelow(source.linux)) return failed(ERROR_ACCESS_DENIED);

    // The new name keeps the spelling given for its last part.
    std::string newLinux = LinuxParent(target.linux) + "/" + ToUtf8(LastComponent(target.canon));
    Probe tprobe = ProbePath(target.linux, tst, error);
    if (tprobe == Probe::Failed) return failed(error);
    if (tprobe == Probe::NoParent) return failed(ERROR_PATH_NOT_FOUND);
    if (tprobe == Probe::File || tprobe == Probe::Folder) {
      // Device and inode show when both names lead to the same file, as when a move changes just
      // the spelling of a name. Nothing is replaced then, so MOVEFILE_REPLACE_EXISTING is not
      // needed.
      bool same = tst.st_dev == sst.st_dev && tst.st_ino == sst.st_ino;
      if (!same) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return failed(ERROR_ALREADY_EXISTS);
        if (tprobe == Probe::Folder || sprobe == Probe::Folder || IsReadOnly(tst)) return failed(ERROR_ACCESS_DENIED);
        // Stricter than for the source: a target that is open at all cannot be replaced, even if
        // its handles share deletion.
        if (table.AnyOpen(tst.st_dev, tst.st_ino)) return failed(ERROR_ACCESS_DENIED);
        newLinux = target.linux;  // replace the existing file under its own name
      }
    }
    if (rename(source.linux.c_str(), newLinux.c_str()) != 0) {
      int err = errno;
      // rename cannot cross file systems. CopyFileW copies single files, so a folder gets the
      // error even when copying is allowed.
      if (err == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && sprobe != Probe::Folder) return Outcome::Copy;
      // rename reports EINVAL when a folder would be moved into itself; the platform's answer to
      // that is access denied.
      return failed(err == EINVAL ? ERROR_ACCESS_DENIED : ErrorFromErrno(err));
    }
    // Handles still open on the file keep their entries, and this gives those the new path.
    table.Renamed(sst.st_dev, sst.st_ino, newLinux);
    return Outcome::Done;
  }();
  if (outcome == Outcome::Failed) return FALSE;
  if (outcome == Outcome::Copy) {
    // Overwriting is allowed here because the lambda has already applied the rules for an existing
    // target.
    if (!CopyFileW(lpExistingFileName, lpNewFileName, FALSE)) return FALSE;
    // If the source cannot be deleted, the call fails while the finished copy stays at the new
    // name.
    if (!DeleteFileW(lpExistingFileName)) return FALSE;
  }
  return TRUE;
}

// Without MOVEFILE_REPLACE_EXISTING, a different file already at the new name makes the move fail.
PLATFORM_API BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

// Looks at the path without the open-file table, so a file that others hold open without sharing
// still reports its attributes.
PLATFORM_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  Mapped m;
  DWORD error = 0;
  if (!Resolve(lpFileName, m, error)) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  Probe probe = ProbePath(m.linux, st, error);
  if (probe != Probe::File && probe != Probe::Folder) {
    SetLastError(probe == Probe::Failed ? error : MissingError(probe));
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

PLATFORM_API BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                              LPVOID lpFileInformation) {
  if (fInfoLevelId != GetFileExInfoStandard) return Fail(ERROR_INVALID_PARAMETER);
  if (!lpFileInformation) return Fail(ERROR_NOACCESS);
  Mapped m;
  DWORD error = 0;
  if (!Resolve(lpFileName, m, error)) return Fail(error);
  struct stat st;
  Probe probe = ProbePath(m.linux, st, error);
  if (probe != Probe::File && probe != Probe::Folder) return Fail(probe == Probe::Failed ? error : MissingError(probe));
  // Built locally and copied out at the end, so the caller's buffer is untouched when the call
  // fails.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  data.dwFileAttributes = AttributesOf(st);
  TimesOf(st, data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime);
  data.ftCreationTime = CreationTimeOf(AT_FDCWD, m.linux.c_str(), 0, data.ftCreationTime);
  if (probe == Probe::File) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  memcpy(lpFileInformation, &data, sizeof data);
  return TRUE;
}

PLATFORM_API BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  Mapped m;
  DWORD error = 0;
  if (!Resolve(lpFileName, m, error)) return Fail(error);
  struct stat st;
  Probe probe = ProbePath(m.linux, st, error);
  if (probe == Probe::Failed) return Fail(error);
  if (probe == Probe::Missing || probe == Probe::NoParent) return Fail(MissingError(probe));
  if (probe == Probe::Folder) return TRUE;  // a folder's attributes are not kept
  // NORMAL alone clears everything, ARCHIVE included.
  DWORD attrs = dwFileAttributes == FILE_ATTRIBUTE_NORMAL ? 0 : dwFileAttributes;
  // Starts from the present mode, so execute bits survive. READONLY alone turns 0644 into 01444:
  // the write bits go, and the sticky bit records that ARCHIVE was not asked for.
  if (chmod(m.linux.c_str(), ModeWithAttributes(st.st_mode, attrs)) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Folders

PLATFORM_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  // The limit for a folder's path is MAX_PATH - 13 = 247 characters, against 259 for the file
  // calls.
  Mapped m;
  DWORD error = 0;
  // A folder must leave room for an 8.3 file name inside it.
  if (!Resolve(lpPathName, m, error, ERROR_FILENAME_EXCED_RANGE, MAX_PATH - 13)) return Fail(error);
  struct stat st;
  Probe probe = ProbePath(m.linux, st, error);
  if (probe == Probe::Failed) return Fail(error);
  if (probe == Probe::NoParent) return Fail(ERROR_PATH_NOT_FOUND);
  if (probe == Probe::File || probe == Probe::Folder) return Fail(ERROR_ALREADY_EXISTS);
  // EEXIST is possible although the probe found nothing, if another process made the name in
  // between. It gets the same error as a folder found by the probe.
  if (mkdir(m.linux.c_str(), 0777) != 0) return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
  return TRUE;
}

PLATFORM_API BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  OpenFileTable table;
  if (!table.ok()) return Fail(ERROR_PATH_NOT_FOUND);
  Mapped m;
  DWORD error = 0;
  if (!Resolve(lpPathName, m, error)) return Fail(error);
  struct stat st;
  Probe probe = ProbePath(m.linux, st, error);
  if (probe == Probe::Failed) return Fail(error);
  if (probe == Probe::Missing || probe == Probe::NoParent) return Fail(MissingError(probe));
  if (probe == Probe::File) return Fail(ERROR_DIRECTORY);
  if (m.canon.size() == 3) return Fail(ERROR_ACCESS_DENIED);  // the drive's root
  if (table.Conflicts(st.st_dev, st.st_ino, kAccessDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return Fail(ERROR_SHARING_VIOLATION);
  // rmdir removes empty folders only. One with something in it gives ENOTEMPTY, which becomes
  // ERROR_DIR_NOT_EMPTY.
  if (rmdir(m.linux.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Searches

PLATFORM_API HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName || !lpFindFileData) return FailOpen(ERROR_INVALID_PARAMETER);
  std::u16string pattern(lpFileName, Utf16Length(lpFileName));
  if (pattern.empty()) return FailOpen(ERROR_PATH_NOT_FOUND);
  for (auto& c : pattern)
    if (c == u'/') c = u'\\';
  size_t slash = pattern.rfind(u'\\');
  std::u16string folder, name;
  // With no backslash the search is made in a drive's root: "D:*.txt" becomes folder "D:\" and
  // name "*.txt", and "*.txt" alone is looked for in "C:\".
  if (slash == std::u16string::npos) {
    bool drive = pattern.size() >= 2 && pattern[1] == u':';
    folder = drive ? pattern.substr(0, 2) + u"\\" : u"C:\\";
    name = drive ? pattern.substr(2) : pattern;
  } else {
    // The backslash stays with the folder, so "C:\*" gives "C:\" and not "C:".
    folder = pattern.substr(0, slash + 1);
    name = pattern.substr(slash + 1);
  }
  // A pattern that ends in a backslash names a folder but nothing to look for in it.
  if (name.empty()) return FailOpen(ERROR_FILE_NOT_FOUND);
  // '*' and '?' are let through, as they are the wildcards.
  for (char16_t c : name)
    if (c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|') return FailOpen(ERROR_INVALID_NAME);
  if (name == u"*.*") name.resize(1);  // "*.*" is "*"
  bool wild = name.find_first_of(u"*?") != std::u16string::npos;

  Mapped m;
  DWORD error = 0;
  // Other errors for the folder part, an overlong path included, are reported as path not found.
  if (!Resolve(folder.c_str(), m, error)) return FailOpen(error == ERROR_INVALID_NAME ? error : ERROR_PATH_NOT_FOUND);
  if (!IsFolder(m.linux)) return FailOpen(ERROR_PATH_NOT_FOUND);

  auto* find = new FindHandle();
  // Frees the object if the function returns before the handle is registered, as it does when
  // nothing matches.
  std::unique_ptr<FindHandle> guard(find);
  std::vector<std::pair<std::u16string, std::string>> names;  // platform name, Linux name
  if (m.canon.size() > 3) {
    // Every folder but the drive's root lists itself and its parent.
    names.emplace_back(u".", ".");
    names.emplace_back(u"..", "..");
  }
  // Marks where the real entries begin, so that sorting leaves "." and ".." in front.
  size_t dots = names.size();
  if (DIR* dir = opendir(m.linux.c_str())) {
    while (dirent* ent = readdir(dir)) {
      if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0) continue;
      std::u16string entry = FromUtf8(ent->d_name);
      if (entry.find_first_of(u"\\") != std::u16string::npos) continue;  // not a platform name
      // Both spellings are kept: the platform name is matched and reported, and the original bytes
      // are used to reach the file, as conversion might not give them back.
      names.emplace_back(std::move(entry), ent->d_name);
    }
    closedir(dir);
  }
  // Compares without regard to case, then puts the shorter name first, then compares exactly. The
  // last step gives "A" and "a", which can both exist on Linux, a fixed order: "A" comes first.
  std::sort(names.begin() + static_cast<std::ptrdiff_t>(dots), names.end(), [](const auto& a, const auto& b) {
    size_t n = std::min(a.first.size(), b.first.size());
    for (size_t i = 0; i < n; ++i) {
      char16_t x = platform::UpperAscii(a.first[i]), y = platform::UpperAscii(b.first[i]);
      if (x != y) return x < y;
    }
    if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
    return a.first < b.first;
  });
  for (const auto& [platformName, linuxName] : names) {
    bool match = wild ? WildcardMatch(name, platformName) : NamesEqualNoCase(name, platformName);
    if (!match) continue;
    WIN32_FIND_DATAW data;
    // An entry that vanished after it was listed, or whose name is too long, is left out without
    // ending the search.
    if (FillFindData(m.linux + "/" + linuxName, platformName, data)) find->found.push_back(data);
  }
  if (find->found.empty()) return FailOpen(ERROR_FILE_NOT_FOUND);
  *lpFindFileData = find->found[0];
  find->next = 1;
  // From here RegisterHandle takes the object over; the guard would otherwise delete it on return.
  guard.release();
  HANDLE h = RegisterHandle(find);
  SetLastError(ERROR_SUCCESS);
  return h;
}

PLATFORM_API BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto find = LookupHandleOf<FindHandle>(hFindFile);
  if (!find) return Fail(ERROR_INVALID_HANDLE);
  if (!lpFindFileData) return Fail(ERROR_INVALID_PARAMETER);
  // Threads sharing one search handle each get a different entry, and none is skipped.
  std::lock_guard<std::mutex> lock(find->mutex);
  // next does not move past the end, so further calls keep giving this error and leave the
  // caller's buffer alone.
  if (find->next >= find->found.size()) return Fail(ERROR_NO_MORE_FILES);
  *lpFindFileData = find->found[find->next++];
  return TRUE;
}

PLATFORM_API BOOL WINAPI FindClose(HANDLE hFindFile) {
  // The type is checked first, so a file handle passed here by mistake is refused and stays open.
  if (!LookupHandleOf<FindHandle>(hFindFile)) return Fail(ERROR_INVALID_HANDLE);
  return CloseHandle(hFindFile);
}

// ---------------------------------------------------------------------------
// Moves delayed until a restart

bool platform::ParsePendingMoves(std::string_view text, std::vector<PendingMove>& out) {
  // Reads what FormatPendingMoves wrote. A bad line is skipped and the others are still returned;
  // the result is false if there was such a line.
  out.clear();
  bool clean = true;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is accepted; npos then means that the rest of the text is used
    // up.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    std::u16string source, target;
    // Each side is a platform path in well-formed UTF-8.
    auto path = [](std::string_view utf8, std::u16string& out) {
      // Converting back and comparing rejects malformed UTF-8. A NUL is rejected because
      // CanonicalPath gets a C string and would see just the part before it.
      std::u16string text = FromUtf8(utf8);
      return ToUtf8(text) == utf8 && text.find(u'\0') == std::u16string::npos && CanonicalPath(text.c_str(), out);
    };
    // A line needs exactly one tab with a source before it. Nothing after the tab is valid and
    // leaves target empty, which means deletion.
    if (tab == std::string_view::npos || tab == 0 || line.find('\t', tab + 1) != std::string_view::npos ||
        !path(line.substr(0, tab), source) || (tab + 1 < line.size() && !path(line.substr(tab + 1), target))) {
      clean = false;
      continue;
    }
    out.push_back({source, target});
  }
  return clean;
}

bool platform::ReadPendingMoves(std::vector<PendingMove>& out) {
  out.clear();
  MachineLock lock("pendingmoves.lock");
  std::string path = PendingMovesPath();
  if (!lock.held() || path.empty()) return false;
  std::string text;
  if (!ReadWholeFile(path, text)) return true;  // none recorded
  // The result is not used: damaged lines are dropped and the good ones returned.
  // RecordPendingMove then writes the list back without the damaged lines.
  ParsePendingMoves(text, out);
  return true;
}

bool platform::PerformPendingMoves() {
  // Held until the list is removed. Otherwise a move recorded after the reading would be lost with
  // the file, without having been carried out.
  MachineLock lock("pendingmoves.lock");
  std::string path = PendingMovesPath();
  if (!lock.held() || path.empty()) return false;
  std::vector<PendingMove> moves;
  if (!ReadPendingMoves(moves)) return false;
  bool all = true;
  // Moves run in the order they were recorded, and a failure does not stop those after it.
  for (const auto& move : moves) {
    bool done;
    if (move.target.empty()) {
      DWORD attrs = GetFileAttributesW(move.source.c_str());
      // A source that no longer exists counts as a failure. The attribute test must come first, as
      // INVALID_FILE_ATTRIBUTES has all bits set and would look like a folder.
      done = attrs != INVALID_FILE_ATTRIBUTES &&
             ((attrs & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(move.source.c_str())
                                                 : DeleteFileW(move.source.c_str()));
    } else {
      // Copying is not allowed here, so a move to another file system fails.
      done = MoveFileExW(move.source.c_str(), move.target.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    all = all && done;
  }
  // The list goes even if some moves failed, so they are not tried again at the next restart. The
  // false result is the only trace of them.
  unlink(path.c_str());
  return all;
}
