// The simulated machine: one Linux folder that holds a whole machine.
//
//   <root>/drive/      the C: drive (Windows, System32, the spooler's driver
//                      folder, ProgramData, Users)
//   <root>/registry/   the registry hives
//   <root>/spooler/    the spooler's printers, drivers and jobs
//
// The folder comes from the environment variable ZD_MACHINE, or from
// PlatformSetMachineRoot (tests give every case a fresh one). Separate
// processes that name the same folder share one machine: everything shared
// is kept in files and replaced atomically.
//
// Paths inside the driver are the platform's: a drive letter, backslashes
// (forward slashes are accepted too) and case-insensitive names. They are
// mapped to Linux paths here and nowhere else.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/sysinfo.h"  // CurrentUserName: whose profile folder and HKEY_CURRENT_USER hive
#include "platform/base/types.h"

#define ZD_MACHINE_ENV "ZD_MACHINE"

// Chooses the machine folder for this process (NULL: back to ZD_MACHINE).
// Creates the folder and its standard layout when missing. FALSE when the
// folder cannot be made.
PLATFORM_API BOOL PlatformSetMachineRoot(const char* linuxFolder);

namespace platform {

// The platform's standard folders on the simulated drive.
inline constexpr const char16_t* kWindowsDir = u"C:\\Windows";
inline constexpr const char16_t* kSystemDir = u"C:\\Windows\\System32";
inline constexpr const char16_t* kDriverDir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
inline constexpr const char16_t* kCommonAppDataDir = u"C:\\ProgramData";
inline constexpr const char16_t* kUsersDir = u"C:\\Users";

// The machine folder; empty when none is chosen (every call that needs the
// machine then fails with ERROR_PATH_NOT_FOUND). The text stays the calling
// thread's until its next call after another folder is chosen.
ZD_EXPORT const std::string& MachineRoot();
// <root>/<name>, created when missing; empty without a machine or once its folder is gone.
ZD_EXPORT std::string MachineArea(const char* name);

// Makes a platform path absolute and canonical: forward slashes become
// backslashes, "." and ".." are resolved (never above the drive root),
// repeated separators collapse, a relative path is taken from C:\. The drive
// letter is upper-cased. FALSE for a path that is not on drive C: (another
// drive, a UNC or device path) or that holds a character the platform
// refuses in names.
ZD_EXPORT bool CanonicalPath(const WCHAR* path, std::u16string& out);

// The components of a path below its drive (backslashes only), with empty
// and "." components dropped and each ".." taking away the one before it
// (never above the root).
ZD_EXPORT std::vector<std::u16string> ResolvePathParts(std::u16string_view rest);

// Maps a platform path to the Linux path inside the machine. Existing
// components are matched case-insensitively; the ones that do not exist
// keep the spelling given, so the result can be created. Sets `error` to the
// platform's code on failure (ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME).
ZD_EXPORT bool MapPath(const WCHAR* path, std::string& linuxPath, DWORD& error);
ZD_EXPORT bool MapPath(const std::u16string& path, std::string& linuxPath, DWORD& error);
// The same; `found` gets the lstat of the result when it was there as
// given (st_mode 0 otherwise: not there, or found a folder at a time).
ZD_EXPORT bool MapPath(const WCHAR* path, std::string& linuxPath, DWORD& error, struct stat& found);

// Case-insensitive comparison of platform names (ASCII letters fold; other
// characters compare as they are).
ZD_EXPORT bool NamesEqualNoCase(std::u16string_view a, std::u16string_view b);

// Writes a file atomically: a temporary file beside it, then a rename.
// `written`, when given, gets the new file's status (as a stat of the path
// right after would give it).
ZD_EXPORT bool WriteFileAtomic(const std::string& linuxPath, const void* data, size_t size,
                               struct stat* written = nullptr);
// Reads a whole Linux file; false (with errno set) when it cannot be read.
ZD_EXPORT bool ReadWholeFile(const std::string& linuxPath, std::string& out);

// An exclusive lock between processes on <root>/locks/<name>, held while the
// object lives (flock on a lock file). Also serialises the threads of this
// process.
class ZD_EXPORT MachineLock {
 public:
  explicit MachineLock(const char* name);
  ~MachineLock();
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  void* mutex_ = nullptr;
};

}  // namespace platform
