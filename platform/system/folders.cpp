// The system's folders, the shell and profile folders, path names,
// temporary files and free space.
#include <sys/stat.h>
#include "platform/base/text.h"
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/base/utf.h"
#include "platform/system/files.h"

namespace {

using namespace platform;

// Size-first copy behind this file's path-returning calls. The result tells success from failure:
// a 10-character text needs 11, so a size of 11 or more copies it and returns 10, while a size of
// 10 returns 11 and leaves the buffer untouched. A null buffer is a pure size query.
template <typename Size>
Size CopySizeFirst(std::u16string_view text, LPWSTR buffer, Size size) {
  Size need = static_cast<Size>(text.size() + 1);
  if (!buffer || size < need) return need;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<Size>(text.size());
}


// Takes a Linux path, already mapped. stat follows symbolic links, so a link to a folder counts; a
// missing or unreachable path gives false just as a file does.
bool IsLinuxFolder(const std::string& linux) {
  struct stat st;
  return stat(linux.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes a folder (canonical platform path) and the missing ones above it:
// ERROR_SUCCESS when it was made, ERROR_ALREADY_EXISTS when it was there,
// ERROR_FILE_EXISTS when a file has its name, ERROR_PATH_NOT_FOUND when a
// file stands in the way above it.
DWORD MakeFolders(const std::u16string& canon) {
  // A canonical path starts with a drive such as "C:\", three characters, so anything no longer
  // than that has no folder to make.
  if (canon.size() <= 3) return ERROR_ALREADY_EXISTS;  // the drive's root
  std::string linux;
  DWORD error = 0;
  struct stat st;
  // A folder that is there (the usual case) is found in one look: the
  // folders above it are then there too.
  if (MapPath(canon, linux, error) && stat(linux.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return ERROR_ALREADY_EXISTS;
  // Starts past "C:\" and handles one more path part each round: for "C:\a\b" the first round
  // takes "C:\a" and the second the whole path, because substr with npos runs to the end.
  size_t pos = 3;
  bool made = false;
  for (;;) {
    size_t next = canon.find(u'\\', pos);
    bool last = next == std::u16string::npos;
    // Each longer prefix is mapped afresh, after the folder above it has been found or made, so
    // the mapping sees the folder as it now is on disk.
    if (!MapPath(canon.substr(0, next), linux, error)) return error;
    if (stat(linux.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return last ? ERROR_FILE_EXISTS : ERROR_PATH_NOT_FOUND;
    } else if (mkdir(linux.c_str(), 0777) == 0) {
      // Set when a folder at any level is made, so the result is ERROR_SUCCESS if this call added
      // anything along the path.
      made = true;
    } else if (errno != EEXIST) {
      // EEXIST is let through because another process may have made the folder between stat and
      // mkdir. ENOENT or ENOTDIR here means the folder above vanished or was replaced in the
      // meantime.
      return errno == ENOTDIR || errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
    }
    if (last) return made ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
    pos = next + 1;
  }
}

std::u16string ProfileOf(const std::u16string& user) { return std::u16string(kUsersDir) + u"\\" + user; }

// A user's profile folders, made together the first time any is needed.
const char16_t* const kProfileFolders[] = {u"\\AppData\\Local\\Temp", u"\\AppData\\Roaming", u"\\Documents",
                                           u"\\Desktop"};

// Makes the profile on first use. The check before the lock keeps the usual case, a profile that
// is already there, from waiting on other processes; false means the path could not be mapped, the
// lock not taken or the folder not made.
bool EnsureProfile(const std::u16string& profile) {
  std::u16string canon;
  std::string linux;
  DWORD error = 0;
  if (!CanonicalPath(profile.c_str(), canon) || !MapPath(canon, linux, error)) return false;
  if (IsLinuxFolder(linux)) return true;
  MachineLock lock("profiles.lock");
  if (!lock.held()) return false;
  // MakeFolders looks again under the lock. ERROR_ALREADY_EXISTS means another process made the
  // profile after the first check, and that is a success too.
  DWORD made = MakeFolders(canon);
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) return false;
  // The subfolders are made only by the call that made the profile, so one deleted later is not
  // brought back here; ShellFolderPath does that when asked with create. AppData\Local comes into
  // being on the way to its Temp folder.
  if (made == ERROR_SUCCESS)
    for (const char16_t* sub : kProfileFolders) MakeFolders(canon + sub);
  return true;
}

// Must stay in step with the switch in ShellFolderPath: an id accepted here without a case there
// would report success and leave the output path unset.
bool KnownFolder(int csidl) {
  switch (csidl) {
    case CSIDL_PROFILE:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_APPDATA:
    case CSIDL_PERSONAL:
    case CSIDL_DESKTOPDIRECTORY:
    case CSIDL_COMMON_APPDATA:
    case CSIDL_WINDOWS:
    case CSIDL_SYSTEM:
      return true;
    default:
      return false;
  }
}

// True for two leading slashes of either kind, or a drive letter, colon and slash. "C:docs" and
// "\docs" are refused, since both depend on a current folder or drive.
bool IsAbsolute(std::u16string_view path) {
  if (path.size() >= 2 && (path[0] == u'\\' || path[0] == u'/') && (path[1] == u'\\' || path[1] == u'/')) return true;
  return path.size() >= 3 && platform::UpperAscii(path[0]) >= u'A' && platform::UpperAscii(path[0]) <= u'Z' && path[1] == u':' &&
         (path[2] == u'\\' || path[2] == u'/');
}

// Builds the digits from the lowest up, inserting each in front: 0x1AF grows as "F", "AF", "1AF".
// The do loop makes zero give "0" instead of an empty string, and there are no leading zeros.
std::u16string HexUpper(unsigned value) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string out;
  do {
    out.insert(out.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value);
  return out;
}

// Next number for GetTempFileNameW, shared by the threads of this process. Zero means not seeded
// yet.
std::atomic<unsigned> g_tempCounter{0};

}  // namespace

// Resolves an id in two ways: profile folders are a suffix added to the user's profile, the
// machine-wide ones are fixed paths. The profile is made even when create is false; create only
// concerns the requested folder itself.
bool platform::ShellFolderPath(int csidl, bool create, std::u16string& out) {
  if (!KnownFolder(csidl) || MachineRoot().empty()) return false;
  std::u16string profile = ProfileOf(CurrentUserName());
  // Stays null for the machine-wide folders, which skips the profile step below. The profile's own
  // id uses an empty suffix, not null, so that EnsureProfile still runs for it.
  const char16_t* sub = nullptr;
  switch (csidl) {
    case CSIDL_PROFILE:
      sub = u"";
      break;
    case CSIDL_LOCAL_APPDATA:
      sub = u"\\AppData\\Local";
      break;
    case CSIDL_APPDATA:
      sub = u"\\AppData\\Roaming";
      break;
    case CSIDL_PERSONAL:
      sub = u"\\Documents";
      break;
    case CSIDL_DESKTOPDIRECTORY:
      sub = u"\\Desktop";
      break;
    case CSIDL_COMMON_APPDATA:
      out = kCommonAppDataDir;
      break;
    case CSIDL_WINDOWS:
      out = kWindowsDir;
      break;
    case CSIDL_SYSTEM:
      out = kSystemDir;
      break;
  }
  if (sub) {
    if (!EnsureProfile(profile)) return false;
    out = profile + sub;
  }
  // Also restores a profile subfolder that was removed after the profile was first made. A folder
  // that is already there is no error.
  if (create) {
    std::u16string canon;
    if (!CanonicalPath(out.c_str(), canon)) return false;
    DWORD made = MakeFolders(canon);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The system's folders

PLATFORM_API UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return CopySizeFirst<UINT>(kSystemDir, lpBuffer, uSize);
}

PLATFORM_API UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return CopySizeFirst<UINT>(kWindowsDir, lpBuffer, uSize);
}

PLATFORM_API UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return CopySizeFirst<UINT>(kWindowsDir, lpBuffer, uSize);
}

// ---------------------------------------------------------------------------
// Shell and profile folders

PLATFORM_API HRESULT WINAPI SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR pszPath) {
  if (!pszPath) return E_INVALIDARG;
  // Emptied first, so that each later failure leaves a valid empty string in the caller's buffer.
  pszPath[0] = 0;
  // The flags sit in the high byte of the low word: 0x801C splits into CSIDL_FLAG_CREATE and id
  // 0x1C, CSIDL_LOCAL_APPDATA.
  int id = csidl & ~CSIDL_FLAG_MASK;
  if (!KnownFolder(id)) return E_INVALIDARG;
  std::u16string path;
  if (!ShellFolderPath(id, (csidl & CSIDL_FLAG_CREATE) != 0, path)) return E_FAIL;
  if (!(csidl & CSIDL_FLAG_DONT_VERIFY)) {
    // A known folder that is missing (and was not to be created).
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return E_FAIL;
  }
  // The longest path that fits is 259 characters plus the ending zero. Without this check
  // CopySizeFirst would copy nothing and S_OK would go back with an empty string.
  if (path.size() >= MAX_PATH) return E_FAIL;
  CopySizeFirst<DWORD>(path, pszPath, MAX_PATH);
  return S_OK;
}

namespace {

// The profile functions' packing: the size in characters (with the ending
// zero) always goes back in *size; a short buffer fails.
BOOL ReturnProfilePath(std::u16string_view path, LPWSTR buffer, LPDWORD size) {
  // The caller's capacity in *size must be read before it is overwritten with the needed size.
  // Unlike CopySizeFirst, the count includes the ending zero on success as well. Both callers
  // refuse a null size beforehand.
  DWORD need = static_cast<DWORD>(path.size() + 1);
  bool fits = buffer && *size >= need;
  if (fits) CopySizeFirst<DWORD>(path, buffer, *size);
  *size = need;
  if (!fits) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return fits ? TRUE : FALSE;
}

}  // namespace

// Asking for the path can create the profile, through ShellFolderPath. Whatever makes that call
// fail is reported as ERROR_PATH_NOT_FOUND.
PLATFORM_API BOOL WINAPI GetUserProfileDirectoryW(HANDLE, LPWSTR lpProfileDir, LPDWORD lpcchSize) {
  if (!lpcchSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string path;
  if (!ShellFolderPath(CSIDL_PROFILE, false, path)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return ReturnProfilePath(path, lpProfileDir, lpcchSize);
}

PLATFORM_API BOOL WINAPI GetProfilesDirectoryW(LPWSTR lpProfileDir, LPDWORD lpcchSize) {
  if (!lpcchSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ReturnProfilePath(kUsersDir, lpProfileDir, lpcchSize);
}

PLATFORM_API int WINAPI SHCreateDirectoryExW(HWND, LPCWSTR pszPath, const SECURITY_ATTRIBUTES*) {
  // This call returns the error code itself, with 0 for success, and the same value is also stored
  // as the last error.
  auto result = [](DWORD code) {
    SetLastError(code);
    return static_cast<int>(code);
  };
  if (!pszPath || !IsAbsolute(std::u16string_view(pszPath, Utf16Length(pszPath)))) return result(ERROR_BAD_PATHNAME);
  std::u16string canon;
  if (!CanonicalPath(pszPath, canon)) {
    // Another drive or a network path cannot be reached; a bad name is refused.
    bool elsewhere = pszPath[1] != u':' || platform::UpperAscii(pszPath[0]) != u'C';
    // "D:\x" and "\\server\x" give ERROR_PATH_NOT_FOUND, while a C: path that CanonicalPath
    // refuses gives ERROR_INVALID_NAME.
    return result(elsewhere ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
  }
  // The limit applies to the canonical form, not to the text passed in: 247 characters are
  // accepted and 248 refused.
  if (canon.size() > MAX_PATH - 13) return result(ERROR_FILENAME_EXCED_RANGE);
  return result(MakeFolders(canon));
}

// ---------------------------------------------------------------------------
// Path names and temporary files

PLATFORM_API DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                                           LPWSTR* lpFilePart) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string s(lpFileName, Utf16Length(lpFileName));
  if (s.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // Done before the tests below, so "//server/share" is recognised as a network path too.
  for (auto& c : s)
    if (c == u'/') c = u'\\';
  std::u16string full;
  if (s.size() >= 2 && s[0] == u'\\' && s[1] == u'\\') {
    full = s;  // a network or device path stays as given
  } else {
    char16_t drive = u'C';
    std::u16string rest = s;
    if (s.size() >= 2 && s[1] == u':') {
      drive = platform::UpperAscii(s[0]);
      rest = s.substr(2);
    }
    // The current folder of every drive is its root.
    bool trailing = !rest.empty() && rest.back() == u'\\';
    // The path is rebuilt from its resolved parts, so a trailing backslash is lost and has to be
    // remembered beforehand. "d:x/" becomes "D:\x\"; a bare root already ends in a backslash and
    // gets no second one.
    std::vector<std::u16string> parts = ResolvePathParts(rest);
    full.assign(1, drive);
    full += u":\\";
    for (size_t k = 0; k < parts.size(); ++k) {
      if (k) full += u'\\';
      full += parts[k];
    }
    if (trailing && !parts.empty()) full += u'\\';
  }
  DWORD length = static_cast<DWORD>(full.size());
  // A short buffer returns before lpFilePart is written, so callers may use that pointer only when
  // the result is below their buffer length.
  if (!lpBuffer || nBufferLength < length + 1) return length + 1;
  CopySizeFirst<DWORD>(full, lpBuffer, nBufferLength);
  if (lpFilePart) {
    // The file part points into the caller's own buffer: for "C:\a\b" the last backslash is at
    // index 4, so it points at index 5. A path ending in a backslash has no file part and gives
    // null.
    size_t slash = full.rfind(u'\\');
    *lpFilePart = (slash == std::u16string::npos || slash + 1 == full.size()) ? nullptr : lpBuffer + slash + 1;
  }
  return length;
}

// The path ends with a backslash, which the returned length counts. If the profile is unavailable,
// the Temp folder under the Windows folder is named instead; this call does not check that either
// one exists.
PLATFORM_API DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::u16string path;
  if (ShellFolderPath(CSIDL_LOCAL_APPDATA, false, path))
    path += u"\\Temp\\";
  else
    path = std::u16string(kWindowsDir) + u"\\Temp\\";
  return CopySizeFirst<DWORD>(path, lpBuffer, nBufferLength);
}

// Works in two modes: a nonzero uUnique only formats a name, while zero searches for a free number
// and leaves an empty file behind to reserve it. At most three characters of the prefix are used,
// and the output buffer must hold MAX_PATH characters.
PLATFORM_API UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                          LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string folder(lpPathName, Utf16Length(lpPathName));
  DWORD attrs = GetFileAttributesW(lpPathName);
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  if (folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  std::u16string prefix;
  if (lpPrefixString) prefix.assign(lpPrefixString, std::min<size_t>(3, Utf16Length(lpPrefixString)));
  // Room for up to four digits and ".TMP" in a MAX_PATH buffer.
  if (folder.size() + prefix.size() + 8 >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  // Only the low 16 bits reach the name: 0x12345 gives "2345", although the call returns the
  // caller's uUnique unchanged.
  auto nameOf = [&](unsigned number) { return folder + prefix + HexUpper(number & 0xFFFF) + u".TMP"; };
  if (uUnique != 0) {
    // The name only: nothing is created.
    CopySizeFirst<DWORD>(nameOf(uUnique), lpTempFileName, MAX_PATH);
    return uUnique;
  }
  // The clock and the process id are mixed so that processes tend to start at different numbers.
  // Setting the low bit keeps the seed from being zero, the unseeded mark, and the
  // compare-exchange lets only one of several racing threads store its seed.
  if (g_tempCounter.load() == 0) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    unsigned seed = static_cast<unsigned>(ts.tv_nsec / 1000) ^ static_cast<unsigned>(getpid() * 2654435761u);
    unsigned expected = 0;
    g_tempCounter.compare_exchange_strong(expected, seed | 1);
  }
  for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
    unsigned number = g_tempCounter.fetch_add(1) & 0xFFFF;
    // Zero is this function's failure result, so it cannot be handed out as a number.
    if (number == 0) continue;
    std::u16string name = nameOf(number);
    // CREATE_NEW tests and claims the name in one step. Checking for the file first and creating
    // it afterwards would let two callers get the same name.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      CopySizeFirst<DWORD>(name, lpTempFileName, MAX_PATH);
      SetLastError(ERROR_SUCCESS);
      return number;
    }
    DWORD error = GetLastError();
    // These three codes are taken to mean that the name is in use, and the next number is tried.
    // For any other error the search ends, leaving CreateFileW's error as the last error.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

// ---------------------------------------------------------------------------
// Free space

namespace {

// Fills vfs for the file system holding the folder, or sets the last error and returns false. A
// null folder means the machine's root, which is already a Linux path and so skips MapPath.
bool FolderStats(LPCWSTR folder, struct statvfs& vfs) {
  std::string linux;
  if (!folder) {
    linux = MachineRoot();
    if (linux.empty()) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
  } else {
    DWORD error = 0;
    if (!MapPath(folder, linux, error)) {
      SetLastError(error);
      return false;
    }
    struct stat st;
    if (stat(linux.c_str(), &st) != 0) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    // statvfs would accept a plain file as well, so the folder check has to be made here.
    if (!S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return false;
    }
  }
  if (statvfs(linux.c_str(), &vfs) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  return true;
}

}  // namespace

PLATFORM_API BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                             PULARGE_INTEGER lpTotalNumberOfBytes,
                                             PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  struct statvfs vfs;
  if (!FolderStats(lpDirectoryName, vfs)) return FALSE;
  // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is zero. With
  // 4096-byte units, 1000 blocks are 4,096,000 bytes.
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out blocks reserved for privileged users, while f_bfree includes them, so the
  // two free figures can differ. Each output pointer may be null.
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = unit * vfs.f_bavail;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = unit * vfs.f_blocks;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = unit * vfs.f_bfree;
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetDiskFreeSpaceW(LPCWSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                                           LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                                           LPDWORD lpTotalNumberOfClusters) {
  struct statvfs vfs;
  if (!FolderStats(lpRootPathName, vfs)) return FALSE;
  const uint64_t sector = 512;
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // A 4096-byte unit gives 8 sectors per cluster. A unit below 512 bytes is reported as one
  // sector, so the cluster is then larger than the unit and block counts must be converted.
  uint64_t perCluster = unit >= sector ? unit / sector : 1;
  uint64_t cluster = perCluster * sector;
  auto clusters = [&](uint64_t blocks) {
    // With 256-byte units and 512-byte clusters, 1000 blocks become 500 clusters. Counts too large
    // for a DWORD are capped at its maximum instead of wrapping to a small number.
    uint64_t n = blocks * unit / cluster;
    return static_cast<DWORD>(n > 0xFFFFFFFFULL ? 0xFFFFFFFFULL : n);
  };
  if (lpSectorsPerCluster) *lpSectorsPerCluster = static_cast<DWORD>(perCluster);
  if (lpBytesPerSector) *lpBytesPerSector = static_cast<DWORD>(sector);
  // Uses the blocks available to ordinary users, matching the caller's figure in
  // GetDiskFreeSpaceExW and not its total free figure.
  if (lpNumberOfFreeClusters) *lpNumberOfFreeClusters = clusters(vfs.f_bavail);
  if (lpTotalNumberOfClusters) *lpTotalNumberOfClusters = clusters(vfs.f_blocks);
  return TRUE;
}
