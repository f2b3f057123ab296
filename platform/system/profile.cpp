#include "platform/system/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/system/ini_file.h"
#include "platform/system/machine.h"
#include "platform/system/machine_internal.h"

namespace platform {
namespace {

constexpr const char16_t* kWinIni = u"win.ini";

std::u16string_view View(const WCHAR* text) {
  return text ? std::u16string_view(text, Utf16Length(text)) : std::u16string_view();
}

// A name without a folder is looked for in the Windows folder.
bool ResolveFile(const WCHAR* name, std::string& linuxPath, DWORD& error) {
  std::u16string_view file = name ? View(name) : std::u16string_view(kWinIni);
  if (file.find_first_of(u"\\/:") == std::u16string_view::npos) {
    std::u16string full = std::u16string(kWindowsDir) + u"\\" + std::u16string(file);
    return MapPath(full, linuxPath, error);
  }
  return MapPath(name, linuxPath, error);
}

// Parsed files of the last reads. A file is parsed only when its bytes
// changed, and read only when its identity (device, inode, size, change and
// modification times) changed, or when it changed so shortly before it was
// last read that a later write could still carry the same times: the kernel
// stamps files from a clock that advances in ticks, so a file is trusted by
// its times only once its change time lies more than two ticks before the
// moment its bytes were read. File systems whose times are whole
// milliseconds or coarser are always read.
class ParseCache {
 public:
  std::shared_ptr<const IniFile> Get(const std::string& path) {
    if (keepReads_) {
      // The program says when its files change (the hook below).
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = entries_.find(path);
      if (it != entries_.end()) return it->second.file;
    }
    timespec before{};
    clock_gettime(CLOCK_REALTIME, &before);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const Identity now = IdentityOf(st);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = entries_.find(path);
      if (it != entries_.end() && it->second.identity == now && it->second.trusted) return it->second.file;
    }
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(path);
    std::shared_ptr<const IniFile> file;
    if (it != entries_.end() && it->second.bytes == bytes) {
      file = it->second.file;
    } else {
      file = std::make_shared<const IniFile>(IniFile::FromBytes(bytes));
      if (entries_.size() >= kMaxEntries && it == entries_.end()) entries_.clear();
    }
    // The identity was taken before the read: a write in between shows as a
    // changed identity at the next call.
    entries_[path] = Entry{std::move(bytes), file, now, FileTimesSettled(st, before)};
    return file;
  }
  // The parse of `bytes` when they are the bytes last read from `path`: a
  // write after a read changes the file the read parsed.
  std::shared_ptr<const IniFile> ParsedAs(const std::string& path, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(path);
    if (it != entries_.end() && it->second.bytes == bytes) return it->second.file;
    return nullptr;
  }
  // After this process wrote the file: the next read reads it again.
  void Forget(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(path);
    DropNamed();
  }
  void KeepReads(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    keepReads_ = keep;
    DropNamed();
  }
  // With the reads kept: the files last found by the name a caller gave.
  // The settings code reads a file key by key, and mapping its name to the
  // entry costs more than finding the key.
  std::shared_ptr<const IniFile> Remembered(std::u16string_view name) {
    if (!keepReads_) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    const unsigned root = MachineRootGeneration();
    for (const Named& n : named_)
      if (n.file && n.kept == kept_ && n.root == root && n.name.size() == name.size() &&
          std::memcmp(n.name.data(), name.data(), name.size() * sizeof(char16_t)) == 0)
        return n.file;
    return nullptr;
  }
  // `kept` is Kept() from before the file was looked up.
  void Remember(std::u16string_view name, unsigned root, unsigned kept, const std::shared_ptr<const IniFile>& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!keepReads_ || kept != kept_) return;
    Named& n = named_[nextNamed_++ % kNamed];
    n.name.assign(name);
    n.file = file;
    n.root = root;
    n.kept = kept;
  }
  unsigned Kept() {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_;
  }

 private:
  static constexpr size_t kMaxEntries = 16;
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{}, modified{};
    bool operator==(const Identity& o) const {
      return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
             changed.tv_nsec == o.changed.tv_nsec && modified.tv_sec == o.modified.tv_sec &&
             modified.tv_nsec == o.modified.tv_nsec;
    }
  };
  struct Entry {
    std::string bytes;
    std::shared_ptr<const IniFile> file;
    Identity identity;
    bool trusted = false;
  };
  static Identity IdentityOf(const struct stat& st) {
    return Identity{st.st_dev, st.st_ino, st.st_size, st.st_ctim, st.st_mtim};
  }
  struct Named {
    std::u16string name;
    std::shared_ptr<const IniFile> file;
    unsigned root = 0, kept = 0;
  };
  static constexpr size_t kNamed = 4;
  // Drops what Remember kept, memory and all: what a caller keeps goes when
  // it says so (a fuzz target counts what each input leaves allocated).
  void DropNamed() {
    ++kept_;
    for (Named& n : named_) n = Named{};
  }
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::atomic<bool> keepReads_{false};
  unsigned kept_ = 0;  // changes when what was kept is dropped
  Named named_[kNamed];
  size_t nextNamed_ = 0;
};

ParseCache& Cache() {
  static auto* cache = new ParseCache();
  return *cache;
}

// Where the files of the last reads lie. Mapping a name looks up each of
// its folders, and the settings code reads a file key by key: a name keeps
// the place it was last found at while a file is there, and is mapped
// again once none is (or in another machine).
// A place is shared with the callers that read it, so that finding one
// copies no name.
class PlaceCache {
 public:
  std::shared_ptr<const std::string> Find(const std::string& root, std::u16string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = places_.find(name);
    if (it == places_.end() || it->second.root != root) return nullptr;
    return it->second.path;
  }
  void Keep(const std::string& root, std::u16string_view name, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = places_.find(name);
    if (it == places_.end()) {
      if (places_.size() >= kMaxEntries) places_.clear();
      it = places_.emplace(std::u16string(name), Place{}).first;
    }
    it->second = Place{root, std::make_shared<const std::string>(path)};
  }
  void Forget(std::u16string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = places_.find(name);
    if (it != places_.end()) places_.erase(it);
  }

 private:
  static constexpr size_t kMaxEntries = 64;
  struct Place {
    std::string root;
    std::shared_ptr<const std::string> path;
  };
  // Names are looked up as the caller gives them and compare as bytes, in
  // one memcmp.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view name) const { return std::hash<std::u16string_view>()(name); }
  };
  struct SameName {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const {
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
    }
  };
  std::mutex mutex_;
  std::unordered_map<std::u16string, Place, NameHash, SameName> places_;
};

PlaceCache& Places() {
  static auto* places = new PlaceCache();
  return *places;
}

// The file as it is now; null when it is missing or cannot be read.
std::shared_ptr<const IniFile> LoadFile(const WCHAR* name) {
  const std::u16string_view given = name ? View(name) : std::u16string_view(kWinIni);
  if (std::shared_ptr<const IniFile> file = Cache().Remembered(given)) return file;
  // This thread's copy of the machine folder's name: mapping the name below
  // takes it again only when another machine was chosen, and the place is
  // then kept for that one.
  const std::string& root = MachineRoot();
  const unsigned rootGeneration = MachineRootGeneration();
  const unsigned kept = Cache().Kept();
  if (std::shared_ptr<const std::string> place = Places().Find(root, given)) {
    if (std::shared_ptr<const IniFile> file = Cache().Get(*place)) {
      Cache().Remember(given, rootGeneration, kept, file);
      return file;
    }
    Places().Forget(given);
  }
  DWORD error = 0;
  std::string path;
  if (!ResolveFile(name, path, error)) return nullptr;
  std::shared_ptr<const IniFile> file = Cache().Get(path);
  if (file) {
    Places().Keep(root, given, path);
    Cache().Remember(given, rootGeneration, kept, file);
  }
  return file;
}

std::u16string_view DefaultText(const WCHAR* def) {
  std::u16string_view text = View(def);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

DWORD FinishText(std::u16string_view text, WCHAR* buffer, DWORD size, bool found) {
  DWORD n = CopyProfileText(text, buffer, size);
  SetLastError(!found ? ERROR_FILE_NOT_FOUND : n < text.size() ? ERROR_MORE_DATA : ERROR_SUCCESS);
  return n;
}

DWORD FinishList(const std::vector<std::u16string>& items, WCHAR* buffer, DWORD size, bool found) {
  size_t need = 1;
  for (const auto& item : items) need += item.size() + 1;
  DWORD n = CopyProfileList(items, buffer, size);
  SetLastError(!found ? ERROR_FILE_NOT_FOUND : need > size ? ERROR_MORE_DATA : ERROR_SUCCESS);
  return n;
}

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_WRITE_FAULT;
  }
}

// Read, change and write back one file under the machine-wide profile lock.
// `change` returns whether it changed the text; an unchanged existing file is
// not rewritten, a missing one is always created.
BOOL ModifyFile(const WCHAR* name, const std::function<bool(IniFile&)>& change) {
  std::string path;
  DWORD error = 0;
  if (!ResolveFile(name, path, error)) {
    SetLastError(error);
    return FALSE;
  }
  MachineLock lock("profile");
  struct stat st;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  bool exists = stat(path.c_str(), &st) == 0;
  std::string bytes;
  if (exists && (S_ISDIR(st.st_mode) || access(path.c_str(), W_OK) != 0 || !ReadWholeFile(path, bytes))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const std::shared_ptr<const IniFile> parsed = exists ? Cache().ParsedAs(path, bytes) : nullptr;
  IniFile file = parsed ? *parsed : IniFile::FromBytes(bytes);
  if (!change(file) && exists) return TRUE;
  std::string out = file.ToBytes();
  const bool written = WriteFileAtomic(path, out.data(), out.size());
  const int writeError = errno;
  Cache().Forget(path);
  if (!written) {
    SetLastError(ErrorFromErrno(writeError));
    return FALSE;
  }
  return TRUE;
}

}  // namespace
}  // namespace platform

using platform::View;

PLATFORM_API DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                                   LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  using namespace platform;
  if (!lpReturnedString || nSize == 0) {
    SetLastError(ERROR_SUCCESS);
    return 0;
  }
  auto file = LoadFile(lpFileName);
  if (!lpAppName)
    return FinishList(file ? file->SectionNames() : std::vector<std::u16string>(), lpReturnedString, nSize,
                      file != nullptr);
  if (!lpKeyName) {
    if (file && file->HasSection(View(lpAppName)))
      return FinishList(file->KeyNames(View(lpAppName)), lpReturnedString, nSize, true);
    // A missing section gives the default, ended like a list when it fits,
    // so that a caller walking the names stops after it.
    DWORD n = FinishText(DefaultText(lpDefault), lpReturnedString, nSize, false);
    if (n + 1 < nSize) lpReturnedString[n + 1] = 0;
    return n;
  }
  std::u16string_view value;
  if (file && file->FindValueView(View(lpAppName), View(lpKeyName), value))
    return FinishText(value, lpReturnedString, nSize, true);
  return FinishText(DefaultText(lpDefault), lpReturnedString, nSize, false);
}

PLATFORM_API UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault,
                                               LPCWSTR lpFileName) {
  using namespace platform;
  std::u16string_view value;
  auto file = lpAppName && lpKeyName ? LoadFile(lpFileName) : nullptr;
  if (!file || !file->FindValueView(View(lpAppName), View(lpKeyName), value) || value.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return static_cast<UINT>(nDefault);
  }
  SetLastError(ERROR_SUCCESS);
  return ParseProfileInt(value);
}

PLATFORM_API DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                                    LPCWSTR lpFileName) {
  using namespace platform;
  if (!lpReturnedString || nSize == 0) {
    SetLastError(ERROR_SUCCESS);
    return 0;
  }
  auto file = lpAppName ? LoadFile(lpFileName) : nullptr;
  bool found = file && file->HasSection(View(lpAppName));
  return FinishList(found ? file->SectionLines(View(lpAppName)) : std::vector<std::u16string>(), lpReturnedString,
                    nSize, found);
}

PLATFORM_API DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

PLATFORM_API BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                    LPCWSTR lpFileName) {
  using namespace platform;
  if (!lpAppName) {
    // Every write is on disk when it returns: a flush has nothing to do.
    if (!lpKeyName && !lpString) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string section(View(lpAppName));
  if (!lpKeyName) return ModifyFile(lpFileName, [&](IniFile& f) { return f.DeleteSection(section); });
  std::u16string key(View(lpKeyName));
  if (!lpString) return ModifyFile(lpFileName, [&](IniFile& f) { return f.DeleteKey(section, key); });
  std::u16string value(View(lpString));
  return ModifyFile(lpFileName, [&](IniFile& f) { return f.SetValue(section, key, value); });
}

PLATFORM_API BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName) {
  using namespace platform;
  if (!lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string section(View(lpAppName));
  if (!lpString) return ModifyFile(lpFileName, [&](IniFile& f) { return f.DeleteSection(section); });
  std::vector<std::u16string> lines;
  for (const WCHAR* p = lpString; *p; p += lines.back().size() + 1) lines.emplace_back(View(p));
  return ModifyFile(lpFileName, [&](IniFile& f) { return f.ReplaceSection(section, lines); });
}

PLATFORM_API DWORD WINAPI GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                            LPWSTR lpReturnedString, DWORD nSize) {
  return GetPrivateProfileStringW(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, platform::kWinIni);
}

PLATFORM_API UINT WINAPI GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault) {
  return GetPrivateProfileIntW(lpAppName, lpKeyName, nDefault, platform::kWinIni);
}

PLATFORM_API DWORD WINAPI GetProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize) {
  return GetPrivateProfileSectionW(lpAppName, lpReturnedString, nSize, platform::kWinIni);
}

PLATFORM_API BOOL WINAPI WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString) {
  return WritePrivateProfileStringW(lpAppName, lpKeyName, lpString, platform::kWinIni);
}

PLATFORM_API BOOL WINAPI WriteProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString) {
  return WritePrivateProfileSectionW(lpAppName, lpString, platform::kWinIni);
}

PLATFORM_API void PlatformKeepProfileReads(BOOL trust) { platform::Cache().KeepReads(trust != FALSE); }
