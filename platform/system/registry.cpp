// The registry calls on top of the hive files (registry_store.cpp).
//
// An open key is an entry in this process's handle table: the hive, the path
// of the key from the hive's root and the key's id. Every call re-reads the
// hive file under the machine's "registry" lock (the parsed hive is kept
// while the file's bytes stay the same), finds the key by its path and
// checks that it is still the same key: a key deleted under an open handle,
// even when a new key of the same name was made since, gives
// ERROR_KEY_DELETED.
#include "platform/system/registry.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/utf.h"
#include "platform/system/machine.h"
#include "platform/system/registry_store.h"

// The environment functions belong to another area of the layer; when they
// are linked in, RegGetValueW expands REG_EXPAND_SZ data with them.
extern "C" DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) __attribute__((weak));

namespace platform {
namespace {

using reg::Hive;
using reg::Key;
using reg::Value;

// Serialises the registry calls of this process; the machine lock then
// serialises the processes.
std::recursive_mutex g_registryMutex;

// Chooses the file a key lives in. The default names the machine hive, and `user` is read only
// when `machine` is false.
struct HiveId {
  bool machine = true;
  std::u16string user;  // for a user's hive
};

// Holds names and an id instead of a Key pointer, because the cached hive can be parsed anew
// between two calls and a pointer into it would then dangle.
struct KeyRef {
  HiveId hive;
  std::vector<std::u16string> path;  // names from the hive's root, as stored
  uint64_t id = 0;                   // 0: a predefined key, found by its path alone
};

// What one handle stands for. `access` holds the rights after Granted has mapped them, so the
// calls can test plain key rights against it.
struct OpenKey {
  KeyRef ref;
  REGSAM access = 0;
};

// ---- handles -------------------------------------------------------------

std::mutex g_handlesMutex;
// The first handle is 0x10000, the next 0x10008. The counter only moves forward, so closing a key
// does not free its number for the next open. Guarded by g_handlesMutex.
uintptr_t g_nextHandle = 0x10000;

// The table is allocated once and not destroyed, so a registry call made while static objects are
// torn down still finds it. Callers hold g_handlesMutex while they use the reference.
std::map<uintptr_t, OpenKey>& Handles() {
  static auto* handles = new std::map<uintptr_t, OpenKey>();
  return *handles;
}

// The predefined keys are 0x80000000 + n; the sign-extended spelling of the
// same numbers is accepted too.
bool PredefinedIndex(HKEY h, uint32_t& index) {
  uint64_t v = reinterpret_cast<uintptr_t>(h);
  // A 32-bit key number sign-extended to 64 bits has its upper half all ones: 0xFFFFFFFF80000002
  // becomes 0x80000002, which gives index 2.
  if ((v >> 32) == 0xFFFFFFFFu) v &= 0xFFFFFFFFu;
  // Seven numbers count as predefined, indexes 0 to 6, but LookupKey has a hive only for 0 to 2
  // and answers the others with ERROR_INVALID_HANDLE.
  if (v < 0x80000000u || v > 0x80000006u) return false;
  index = static_cast<uint32_t>(v - 0x80000000u);
  return true;
}

// Copies the entry out, so the caller goes on without the handles lock and a close on another
// thread cannot pull the entry away. Only the handle is checked here; whether its key still exists
// is found out by Resolve.
LONG LookupKey(HKEY h, OpenKey& out) {
  uint32_t index;
  if (PredefinedIndex(h, index)) {
    // The fresh OpenKey already means the machine hive's root with id 0, which is why
    // HKEY_LOCAL_MACHINE below has nothing left to fill in.
    out = OpenKey();
    out.access = KEY_ALL_ACCESS;
    switch (index) {
      case 0:  // HKEY_CLASSES_ROOT
        // The classes root is a plain path into the machine hive; no per-user classes are merged
        // in.
        out.ref.path = {u"SOFTWARE", u"Classes"};
        return ERROR_SUCCESS;
      case 1:  // HKEY_CURRENT_USER
        out.ref.hive.machine = false;
        out.ref.hive.user = CurrentUserName();
        return ERROR_SUCCESS;
      case 2:  // HKEY_LOCAL_MACHINE
        return ERROR_SUCCESS;
      default:
        return ERROR_INVALID_HANDLE;
    }
  }
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  auto it = Handles().find(reinterpret_cast<uintptr_t>(h));
  if (it == Handles().end()) return ERROR_INVALID_HANDLE;
  out = it->second;
  return ERROR_SUCCESS;
}

// Stores a copy of the key under a new number. The entry stays until RegCloseKey erases it.
HKEY AddHandle(const OpenKey& key) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  uintptr_t value = g_nextHandle;
  g_nextHandle += 8;
  Handles()[value] = key;
  return reinterpret_cast<HKEY>(value);
}

// The rights a handle gets for what was asked: the generic rights and
// MAXIMUM_ALLOWED map to key rights; the view flags are dropped (there is
// one view).
REGSAM Granted(REGSAM sam) {
  // The generic bits are stripped first and then replaced by the key rights they stand for:
  // GENERIC_READ | KEY_SET_VALUE ends as KEY_READ | KEY_SET_VALUE. FindOwnKey compares key rights
  // only, so a generic bit left in place would grant nothing.
  REGSAM granted = sam & ~static_cast<REGSAM>(KEY_WOW64_RES | MAXIMUM_ALLOWED | GENERIC_READ | GENERIC_WRITE |
                                              GENERIC_EXECUTE | GENERIC_ALL);
  if (sam & (MAXIMUM_ALLOWED | GENERIC_ALL)) granted |= KEY_ALL_ACCESS;
  if (sam & GENERIC_READ) granted |= KEY_READ;
  if (sam & GENERIC_WRITE) granted |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE) granted |= KEY_EXECUTE;
  return granted;
}

// ---- hive files ----------------------------------------------------------

// User names go into file names folded to lower case, with everything but
// ASCII letters, digits, '-' and '_' written as %XXXX.
std::string UserFileName(const std::u16string& user) {
  // "Bob Z" gives "user.bob%0020z.hive". A '/' or '.' in the name is escaped as well, so the
  // result stays one path component, and names that differ only in ASCII case share one hive.
  std::string out = "user.";
  static const char hex[] = "0123456789abcdef";
  for (char16_t c : user) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // Writes the four hex digits from the highest down, so a space (0x0020) gives "0020". The
      // fixed width lets DecodeUserFileName know where the escape ends.
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xf];
    }
  }
  return out + ".hive";
}

// The reverse of UserFileName, except that the folded case cannot be restored: the file of "Bob"
// gives "bob". It returns false for other names in the folder, such as "machine.hive" or a
// temporary file that has text after ".hive". `user` may hold a partial name after a failure.
bool DecodeUserFileName(const std::string& file, std::u16string& user) {
  const std::string prefix = "user.", suffix = ".hive";
  // The size test also keeps prefix and suffix from overlapping and refuses an empty user name:
  // "user..hive" has exactly 5 + 5 characters and fails.
  if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
      file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  std::string mid = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
  user.clear();
  for (size_t i = 0; i < mid.size(); ++i) {
    if (mid[i] != '%') {
      user += static_cast<char16_t>(static_cast<unsigned char>(mid[i]));
      continue;
    }
    // Four digits must follow the '%'. For "%0020", i is 0 and the size is 5, so 4 >= 5 is false
    // and decoding goes on; "%002" has size 4 and is refused.
    if (i + 4 >= mid.size()) return false;
    unsigned value = 0;
    for (size_t k = 1; k <= 4; ++k) {
      char c = mid[i + k];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
      else return false;
    }
    user += static_cast<char16_t>(value);
    // Skips the four digits; the loop's own step then passes the '%'.
    i += 4;
  }
  return true;
}

// A user's file starts with "user.", so no user name can collide with the machine's file.
std::string HiveFileName(const HiveId& id) { return id.machine ? "machine.hive" : UserFileName(id.user); }

// The last outcome for one hive file, failures to parse included: a damaged file keeps its error
// status with a null `hive` and is not parsed again until its bytes change. Begin's comparison
// means something only while `loaded` is true.
struct CachedHive {
  bool loaded = false;
  bool present = false;  // the file existed
  std::string bytes;     // the file's bytes the hive was read from
  LONG status = ERROR_SUCCESS;
  std::unique_ptr<Hive> hive;
};

// Keyed by the full path, so hives of different machine folders do not mix. Map nodes keep their
// address when others are added, which lets a Session hold a pointer to its entry. Used under
// g_registryMutex, as the map has no lock of its own.
std::map<std::string, CachedHive>& Cache() {
  static auto* cache = new std::map<std::string, CachedHive>();
  return *cache;
}

// One registry call's hold on a hive: the locks, and the hive brought up to
// date with its file.
class Session {
 public:
  // Takes the process-wide lock at construction, before Begin touches the cache. A Session that
  // has not had a successful Begin gives no hive.
  Session() : guard_(g_registryMutex) {}

  // Must return ERROR_SUCCESS before hive() or Commit() is used. On success the entry's hive
  // matches the file, and it stays so while the session holds both locks.
  LONG Begin(const HiveId& id) {
    std::string dir = MachineArea("registry");
    if (dir.empty()) return ERROR_PATH_NOT_FOUND;
    // The machine lock is taken before the file is read and kept until the session ends. Otherwise
    // another process could write between this read and the Commit, and its change would be
    // overwritten.
    lock_ = std::make_unique<MachineLock>("registry");
    if (!lock_->held()) return ERROR_CANTOPEN;
    dir_ = std::move(dir);
    file_ = HiveFileName(id);
    path_ = dir_ + "/" + file_;
    entry_ = &Cache()[path_];

    // The file's bytes go into a buffer kept for the next call: most calls
    // find the bytes the cached hive was read from, and then nothing more
    // is allocated or parsed.
    static std::string bytes;
    bool present = true;
    if (!ReadWholeFile(path_, bytes)) {
      // A missing file is a normal state and leads to the default hive below. Other read failures
      // return at once and leave the cached entry as it was.
      if (errno != ENOENT) return ERROR_CANTREAD;
      present = false;
      bytes.clear();
    }
    // `present` is compared too, because a missing file and an empty file both have no bytes, yet
    // the first gives the default hive while the second goes to the parser.
    if (entry_->loaded && entry_->present == present && entry_->bytes == bytes) return entry_->status;

    entry_->loaded = true;
    entry_->present = present;
    // Swapping hands the old text's buffer to the static string, where the next read can reuse it.
    entry_->bytes.swap(bytes);
    entry_->hive.reset();
    if (!present) {
      // The default hive exists in memory only; no file appears until some call commits a change.
      entry_->hive = std::make_unique<Hive>(reg::DefaultHive(id.machine));
      entry_->status = ERROR_SUCCESS;
    } else {
      // Parsed into a new object that joins the entry only on success, so a half-read tree is not
      // left in the cache.
      auto hive = std::make_unique<Hive>();
      if (reg::ParseHive(entry_->bytes, *hive)) {
        entry_->hive = std::move(hive);
        entry_->status = ERROR_SUCCESS;
      } else {
        entry_->status = ERROR_REGISTRY_CORRUPT;
      }
    }
    return entry_->status;
  }

  // Dereferences the entry's hive, which is null after a failed parse or a failed Commit. Pointers
  // to keys and values taken from it are good only while the session lasts.
  Hive& hive() { return *entry_->hive; }

  // Writes the changed hive. When it cannot be written the cached copy is
  // dropped, so the next call reads the file again.
  LONG Commit() {
    // Callers change the cached tree in place and then commit it. On either failure Forget throws
    // that tree away, so later calls do not see a change that the file lacks.
    std::string bytes;
    if (!reg::SerializeHive(*entry_->hive, bytes)) {
      Forget();
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    RemoveLeftovers();
    if (!WriteFileAtomic(path_, bytes.data(), bytes.size())) {
      Forget();
      return ERROR_CANTWRITE;
    }
    // Records the text just written, so the next Begin finds equal bytes and keeps this tree
    // instead of parsing the file again.
    entry_->present = true;
    entry_->bytes = std::move(bytes);
    return ERROR_SUCCESS;
  }

 private:
  // Clearing `loaded` makes the next Begin pass its comparison and rebuild the hive, whatever the
  // file's bytes are.
  void Forget() {
    entry_->loaded = false;
    entry_->hive.reset();
    entry_->bytes.clear();
  }

  // Temporary files of this hive left by a writer that was stopped before
  // its rename. Every writer holds the lock, so none is still in use.
  void RemoveLeftovers() {
    // The full file name is part of the prefix, so only this hive's leftovers match: for
    // "machine.hive" it is "machine.hive.tmp.".
    std::string prefix = file_ + ".tmp.";
    DIR* dir = opendir(dir_.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (dirent* ent = readdir(dir))
      if (strncmp(ent->d_name, prefix.c_str(), prefix.size()) == 0) stale.push_back(ent->d_name);
    // The names are collected first and unlinked after the folder is closed, so the listing is not
    // changed while it is being read.
    closedir(dir);
    for (const auto& name : stale) unlink((dir_ + "/" + name).c_str());
  }

  // Members are destroyed in reverse order, so the machine lock is released before this process
  // mutex. Keep guard_ declared ahead of lock_.
  std::unique_lock<std::recursive_mutex> guard_;
  std::unique_ptr<MachineLock> lock_;
  std::string dir_, file_, path_;
  // Points into Cache() and is not owned.
  CachedHive* entry_ = nullptr;
};

// ---- keys in a hive --------------------------------------------------------

// Finds the key a handle refers to.
LONG Resolve(Hive& hive, const KeyRef& ref, Key*& out) {
  // Walks from the root by name. An empty path gives the root itself.
  Key* key = hive.root.get();
  for (const auto& name : ref.path) {
    key = key->FindSubkey(name);
    // With an id the handle once had a real key, so a missing name means the key was deleted. With
    // id 0 it is a predefined key or a bare path, where the name is simply not found.
    if (!key) return ref.id ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
  }
  if (ref.id && key->id != ref.id) return ERROR_KEY_DELETED;
  out = key;
  return ERROR_SUCCESS;
}

// Splits a subkey path into names. One trailing backslash is allowed; a
// leading one or an empty name inside is not.
LONG SplitSubKey(const WCHAR* subKey, std::vector<std::u16string>& parts) {
  // "A\B\" gives {A, B}; "A\\B" fails on the empty name in the middle, and "\" alone fails as a
  // leading backslash. A null or empty path succeeds with no parts and so means the handle's own
  // key.
  parts.clear();
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::u16string_view path(subKey, Utf16Length(subKey));
  if (path.front() == u'\\') return ERROR_BAD_PATHNAME;
  if (path.back() == u'\\') path.remove_suffix(1);
  size_t start = 0;
  for (;;) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view name = path.substr(start, end - start);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (name.size() > reg::kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
    parts.emplace_back(name);
    if (end == path.size()) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// A null name and an empty one give the same empty view, so both address the key's unnamed value.
// The view points into the caller's string.
std::u16string_view NameOf(const WCHAR* name) {
  return name ? std::u16string_view(name, Utf16Length(name)) : std::u16string_view();
}

// Opens hKey's key (and `subKey` below it) in a session; `ref` receives the
// reference of the key found.
LONG FindKey(Session& session, HKEY hKey, const WCHAR* subKey, OpenKey& base, Key*& key, KeyRef& ref) {
  // Checks the handle and the path before Begin, so bad arguments cost no file access. It tests no
  // rights: `base` carries the handle's access for callers that need to.
  LONG error = LookupKey(hKey, base);
  if (error != ERROR_SUCCESS) return error;
  std::vector<std::u16string> parts;
  if ((error = SplitSubKey(subKey, parts)) != ERROR_SUCCESS) return error;
  if ((error = session.Begin(base.ref.hive)) != ERROR_SUCCESS) return error;
  if ((error = Resolve(session.hive(), base.ref, key)) != ERROR_SUCCESS) return error;
  ref = base.ref;
  for (const auto& name : parts) {
    key = key->FindSubkey(name);
    if (!key) return ERROR_FILE_NOT_FOUND;
    // Keeps the spelling stored in the hive, not the caller's.
    ref.path.push_back(key->name);
  }
  // The real id is filled in even when the walk began at a predefined key with id 0. A handle made
  // from `ref` can therefore tell a deleted or recreated key from the one it opened.
  ref.id = key->id;
  return ERROR_SUCCESS;
}

// The key a handle refers to, checked for the rights a call needs.
LONG FindOwnKey(Session& session, HKEY hKey, REGSAM needed, Key*& key) {
  OpenKey base;
  LONG error = LookupKey(hKey, base);
  if (error != ERROR_SUCCESS) return error;
  // Each bit in `needed` must be granted; having one of several is not enough. This comes before
  // Begin, so a refused call leaves the hive unread.
  if ((base.access & needed) != needed) return ERROR_ACCESS_DENIED;
  if ((error = session.Begin(base.ref.hive)) != ERROR_SUCCESS) return error;
  return Resolve(session.hive(), base.ref, key);
}

// The keys that cannot be deleted: a hive's root and the machine's
// standard keys right below it.
bool IsProtected(const KeyRef& ref) { return ref.path.empty() || (ref.hive.machine && ref.path.size() == 1); }

// Removes the key found from its parent's list. `tree` decides whether a key that still has
// subkeys may go; values do not hold a delete back.
LONG DeleteKey(HKEY hKey, const WCHAR* subKey, bool tree) {
  Session session;
  OpenKey base;
  Key* key = nullptr;
  KeyRef ref;
  LONG error = FindKey(session, hKey, subKey, base, key, ref);
  if (error != ERROR_SUCCESS) return error;
  // Equal lengths mean the subkey path was empty and the handle's own key is meant. For
  // HKEY_CLASSES_ROOT that path has two names, so IsProtected lets it through, and the test for id
  // 0 below is what refuses it.
  bool ownKey = ref.path.size() == base.ref.path.size();
  if (IsProtected(ref) || (ownKey && base.ref.id == 0)) return ERROR_ACCESS_DENIED;
  if (!tree && !key->subkeys.empty()) return ERROR_ACCESS_DENIED;
  KeyRef parentRef = ref;
  parentRef.path.pop_back();
  // ref.id belongs to the child. Left in place, it would not match the parent and Resolve would
  // report ERROR_KEY_DELETED; 0 finds the parent by path alone.
  parentRef.id = 0;
  Key* parent = nullptr;
  if ((error = Resolve(session.hive(), parentRef, parent)) != ERROR_SUCCESS) return error;
  parent->RemoveSubkey(ref.path.back());
  parent->lastWrite = reg::FileTimeNow();
  return session.Commit();
}

// Needs room for name.size() + 1 characters; the enumeration calls check this before they copy.
void CopyName(std::u16string_view name, WCHAR* out) {
  std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
  out[name.size()] = 0;
}

// Splits the 64-bit time into its low and high 32 bits. A null target is skipped, so callers can
// pass their optional argument straight on.
void SetFileTime(PFILETIME out, uint64_t time) {
  if (!out) return;
  out->dwLowDateTime = static_cast<DWORD>(time);
  out->dwHighDateTime = static_cast<DWORD>(time >> 32);
}

// ---- RegGetValueW's shaping of data ------------------------------------

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    // A type without a flag gives 0, so RegGetValueW returns it only to callers that allow any
    // type.
    default: return 0;
  }
}

// Copies instead of casting, as the bytes need not be aligned for char16_t. An odd last byte is
// dropped: 5 bytes give 2 characters.
std::u16string AsText(const std::string& data) {
  std::u16string text(data.size() / 2, u'\0');
  std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
  return text;
}

std::string AsBytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// String data as RegGetValueW returns it: ended by a NUL (a list by two).
std::string Terminated(std::string data, DWORD type) {
  // Padding an odd length keeps the last byte, which AsText would otherwise drop.
  if (data.size() % 2) data += '\0';
  std::u16string text = AsText(data);
  if (text.empty() || text.back() != 0) text += u'\0';
  // A list "a\0" gets a second NUL and becomes "a\0\0". Empty list data gets one NUL from the line
  // above and one here, 4 bytes in all.
  if (type == REG_MULTI_SZ && (text.size() < 2 || text[text.size() - 2] != 0)) text += u'\0';
  return AsBytes(text);
}

// Asks for the length first, then expands. The text comes back unexpanded when the environment
// function is not linked in, when a call fails, or when the result outgrew the buffer between the
// two calls.
std::string Expanded(const std::string& terminated) {
  if (!ExpandEnvironmentStringsW) return terminated;
  std::u16string text = AsText(terminated);
  DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) return terminated;
  std::u16string out(needed, u'\0');
  DWORD got = ExpandEnvironmentStringsW(text.c_str(), out.data(), needed);
  if (got == 0 || got > needed) return terminated;
  out.resize(got);
  if (out.empty() || out.back() != 0) out += u'\0';
  return AsBytes(out);
}

// ---- dump ------------------------------------------------------------------

void AppendQuoted(std::string& out, std::u16string_view text) {
  // Works on UTF-8 bytes: a tab becomes \x09, quotes and backslashes get a backslash, and bytes
  // from 0x80 up pass unchanged, so non-ASCII text stays readable.
  out += '"';
  for (char c : ToUtf8(text)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Each byte brings its own leading space: 0x0a 0xff gives " 0a ff", and empty data adds nothing.
void AppendHex(std::string& out, const std::string& data) {
  static const char hex[] = "0123456789abcdef";
  for (unsigned char b : data) {
    out += ' ';
    out += hex[b >> 4];
    out += hex[b & 0xf];
  }
}

const char* TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return "REG_LINK";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_RESOURCE_LIST: return "REG_RESOURCE_LIST";
    case REG_FULL_RESOURCE_DESCRIPTOR: return "REG_FULL_RESOURCE_DESCRIPTOR";
    case REG_RESOURCE_REQUIREMENTS_LIST: return "REG_RESOURCE_REQUIREMENTS_LIST";
    case REG_QWORD: return "REG_QWORD";
    default: return nullptr;
  }
}

// Writes one line per value. Data whose size does not suit its type, such as text with an odd byte
// count or a REG_DWORD of 3 bytes, falls through to the hex form, so its bytes still show.
void AppendValue(std::string& out, const Value& v) {
  out += "  ";
  // The unnamed value is a bare @, while a value really named "@" appears in quotes.
  if (v.name.empty()) out += '@';
  else AppendQuoted(out, v.name);
  out += " = ";
  const char* typeName = TypeName(v.type);
  if (typeName) {
    out += typeName;
  } else {
    char buf[32];
    snprintf(buf, sizeof buf, "type 0x%x", static_cast<unsigned>(v.type));
    out += buf;
  }
  bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ;
  if (text && v.data.size() % 2 == 0) {
    std::u16string s = AsText(v.data);
    if (v.type != REG_MULTI_SZ) {
      out += ' ';
      // Going through c_str() ends the text at its first NUL, so the terminator and anything after
      // it are not shown.
      AppendQuoted(out, std::u16string_view(s.c_str()));
    } else {
      size_t pos = 0;
      // An empty string ends the list, so "a\0b\0\0" shows "a" and "b". A last string without its
      // NUL runs to the end of the data.
      while (pos < s.size() && s[pos] != 0) {
        size_t end = s.find(u'\0', pos);
        if (end == std::u16string::npos) end = s.size();
        out += ' ';
        AppendQuoted(out, std::u16string_view(s).substr(pos, end - pos));
        pos = end + 1;
      }
    }
  } else if ((v.type == REG_DWORD && v.data.size() == 4) || (v.type == REG_QWORD && v.data.size() == 8)) {
    // Starts at zero because a REG_DWORD fills only the first four bytes, the low half on a
    // little-endian host. Bytes 10 00 00 00 print as 0x00000010 (16).
    uint64_t n = 0;
    std::memcpy(&n, v.data.data(), v.data.size());
    char buf[64];
    if (v.type == REG_DWORD)
      snprintf(buf, sizeof buf, " 0x%08llx (%llu)", static_cast<unsigned long long>(n),
               static_cast<unsigned long long>(n));
    else
      snprintf(buf, sizeof buf, " 0x%016llx (%llu)", static_cast<unsigned long long>(n),
               static_cast<unsigned long long>(n));
    out += buf;
  } else {
    AppendHex(out, v.data);
  }
  out += '\n';
}

// Writes the full path as a heading, then the values, then each subkey with its name appended to
// the path, depth first.
void AppendKey(std::string& out, const std::string& name, const Key& key) {
  out += name;
  out += '\n';
  for (const auto& v : key.values) AppendValue(out, v);
  for (const auto& sub : key.subkeys) AppendKey(out, name + "\\" + ToUtf8(sub->name), *sub);
}

}  // namespace

// ---- helpers for the tools ---------------------------------------------

std::string RegistryHivePath(HKEY hive) {
  OpenKey key;
  uint32_t index;
  // Only predefined keys are accepted; an opened handle gives an empty string. The path is
  // returned whether or not the file exists yet.
  if (!PredefinedIndex(hive, index) || LookupKey(hive, key) != ERROR_SUCCESS) return std::string();
  std::string dir = MachineArea("registry");
  if (dir.empty()) return std::string();
  return dir + "/" + HiveFileName(key.ref.hive);
}

// Opening the root makes Begin parse the whole file, which is how damage shows. Other errors, such
// as an unreadable file, are passed over, and an empty result means neither hive was reported
// corrupt.
std::string DamagedRegistryHive() {
  for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY key = nullptr;
    LONG error = RegOpenKeyExW(hive, nullptr, 0, KEY_READ, &key);
    if (error == ERROR_SUCCESS) RegCloseKey(key);
    if (error == ERROR_REGISTRY_CORRUPT) return RegistryHivePath(hive);
  }
  return std::string();
}

// Takes the names from the hive files present, so they come back in folded lower case, and a user
// without a file is not listed.
std::vector<std::u16string> RegistryUserNames() {
  std::vector<std::u16string> users;
  std::string dir = MachineArea("registry");
  if (dir.empty()) return users;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* ent = readdir(d)) {
      std::u16string user;
      if (DecodeUserFileName(ent->d_name, user)) users.push_back(user);
    }
    closedir(d);
  }
  // readdir gives no particular order; sorting makes the result repeatable.
  std::sort(users.begin(), users.end());
  return users;
}

LONG DumpRegistry(HKEY hive, const WCHAR* subKey, std::string& text) {
  text.clear();
  Session session;
  OpenKey base;
  Key* key = nullptr;
  KeyRef ref;
  LONG error = FindKey(session, hive, subKey, base, key, ref);
  if (error != ERROR_SUCCESS) return error;
  // The heading follows the hive, not the handle given: a dump of HKEY_CLASSES_ROOT starts with
  // HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
  std::string name = ref.hive.machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  for (const auto& part : ref.path) name += "\\" + ToUtf8(part);
  AppendKey(text, name, *key);
  return ERROR_SUCCESS;
}

}  // namespace platform

using namespace platform;

// ---- keys --------------------------------------------------------------------

PLATFORM_API LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                          PHKEY phkResult) {
  (void)ulOptions;
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  Session session;
  OpenKey base;
  Key* key = nullptr;
  KeyRef ref;
  // Rights are recorded rather than checked at open. Later calls on the new handle test them, so a
  // handle opened for reading is refused only when it is used to write.
  LONG error = FindKey(session, hKey, lpSubKey, base, key, ref);
  if (error != ERROR_SUCCESS) return error;
  *phkResult = AddHandle(OpenKey{ref, Granted(samDesired)});
  return ERROR_SUCCESS;
}

namespace {

// The older open and create calls given no subkey hand back the key itself
// (no new handle) once it is known to be valid.
LSTATUS SameKey(HKEY hKey, PHKEY phkResult) {
  // Looks only in the handle table and does not read the hive. Since the caller gets its own
  // handle back, closing the result closes the original too.
  OpenKey key;
  LONG error = LookupKey(hKey, key);
  *phkResult = error == ERROR_SUCCESS ? hKey : nullptr;
  return error;
}

}  // namespace

PLATFORM_API LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) return SameKey(hKey, phkResult);
  return RegOpenKeyExW(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

PLATFORM_API LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                            DWORD dwOptions, REGSAM samDesired,
                                            const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                            LPDWORD lpdwDisposition) {
  (void)Reserved;
  (void)lpClass;
  (void)lpSecurityAttributes;
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  // Walks the path itself instead of using FindKey, because it must know where the existing part
  // ends.
  OpenKey base;
  LONG error = LookupKey(hKey, base);
  if (error != ERROR_SUCCESS) return error;
  std::vector<std::u16string> parts;
  if ((error = SplitSubKey(lpSubKey, parts)) != ERROR_SUCCESS) return error;
  Session session;
  if ((error = session.Begin(base.ref.hive)) != ERROR_SUCCESS) return error;
  Key* key = nullptr;
  if ((error = Resolve(session.hive(), base.ref, key)) != ERROR_SUCCESS) return error;
  KeyRef ref = base.ref;
  size_t i = 0;
  // Stops at the first missing name, leaving in i the count of names that exist. For "A\B\C" with
  // only A present, i is 1, and B and C are created below.
  for (; i < parts.size(); ++i) {
    Key* sub = key->FindSubkey(parts[i]);
    if (!sub) break;
    ref.path.push_back(sub->name);
    key = sub;
  }
  bool created = i < parts.size();
  if (created) {
    // A key right below hKey needs the right to make subkeys; the machine
    // hive's root holds only its standard keys.
    if (i == 0 && !(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    // Refuses a new key right below the machine hive's root; "SOFTWARE\New" passes, because
    // SOFTWARE is already in ref.path by then.
    if (ref.path.empty() && ref.hive.machine) return ERROR_ACCESS_DENIED;
    // Existing depth plus the names still to be made. This and the other refusals come before the
    // first change, since the tree is the cached one and an early return after a change would
    // leave it different from the file.
    if (ref.path.size() + (parts.size() - i) > reg::kMaxDepth) return ERROR_INVALID_PARAMETER;
    bool isVolatile = (dwOptions & REG_OPTION_VOLATILE) != 0;
    // A lasting key cannot sit under a volatile one. `key` is here the deepest key that already
    // exists.
    if ((key->flags & reg::kKeyVolatile) && !isVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
    uint64_t now = reg::FileTimeNow();
    key->lastWrite = now;
    for (; i < parts.size(); ++i) {
      auto sub = session.hive().NewKey(parts[i], now);
      if (isVolatile) sub->flags |= reg::kKeyVolatile;
      key = key->AddSubkey(std::move(sub));
      ref.path.push_back(key->name);
    }
    // One commit covers the whole new chain, and it comes before a handle is made. On failure the
    // cached tree is dropped, so `key` must not be used after that return.
    if ((error = session.Commit()) != ERROR_SUCCESS) return error;
  }
  // The id of the last key on the path, new or found; `ref` still carried the starting handle's id
  // until here.
  ref.id = key->id;
  *phkResult = AddHandle(OpenKey{ref, Granted(samDesired)});
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

PLATFORM_API LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) return SameKey(hKey, phkResult);
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, phkResult,
                         nullptr);
}

PLATFORM_API LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  uint32_t index;
  // Predefined keys have no table entry, so closing one does nothing and succeeds.
  if (PredefinedIndex(hKey, index)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  // erase returns how many entries it removed, so closing a handle twice gives
  // ERROR_INVALID_HANDLE the second time.
  return Handles().erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

PLATFORM_API LSTATUS WINAPI RegFlushKey(HKEY hKey) {
  // Every change is already in its file.
  OpenKey key;
  return LookupKey(hKey, key);
}

PLATFORM_API LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  // Only null is refused here. An empty string goes on to DeleteKey and means the handle's own
  // key.
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return DeleteKey(hKey, lpSubKey, false);
}

PLATFORM_API LSTATUS WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved) {
  (void)samDesired;
  (void)Reserved;
  return RegDeleteKeyW(hKey, lpSubKey);
}

PLATFORM_API LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  // With a subkey, that key goes together with everything below it.
  if (lpSubKey && *lpSubKey) return DeleteKey(hKey, lpSubKey, true);
  // Without a subkey: everything in hKey's key goes, the key stays.
  Session session;
  Key* key = nullptr;
  LONG error = FindOwnKey(session, hKey, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, key);
  if (error != ERROR_SUCCESS) return error;
  OpenKey base;
  // FindOwnKey does not hand out the handle's entry, so it is looked up again for the access and
  // path tests below.
  LookupKey(hKey, base);
  if (!key->values.empty() && !(base.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!key->subkeys.empty() && base.ref.hive.machine && base.ref.path.empty()) return ERROR_ACCESS_DENIED;
  // Nothing to remove: returning here avoids a rewrite of the file and leaves the key's last-write
  // time alone.
  if (key->values.empty() && key->subkeys.empty()) return ERROR_SUCCESS;
  key->values.clear();
  key->subkeys.clear();
  key->lastWrite = reg::FileTimeNow();
  return session.Commit();
}

// ---- values ----------------------------------------------------------------

PLATFORM_API LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                           const BYTE* lpData, DWORD cbData) {
  (void)Reserved;
  std::u16string_view name = NameOf(lpValueName);
  OpenKey base;
  LONG error = LookupKey(hKey, base);
  if (error != ERROR_SUCCESS) return error;
  // Handle, rights and arguments are all tested before the session starts, so a refused call takes
  // no registry lock. FindOwnKey repeats the handle and rights tests once the value is to be
  // stored.
  if (!(base.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!lpData && cbData) return ERROR_NOACCESS;
  if (name.size() > reg::kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  Session session;
  Key* key = nullptr;
  if ((error = FindOwnKey(session, hKey, KEY_SET_VALUE, key)) != ERROR_SUCCESS) return error;
  // The bytes are kept exactly as given, and no terminator is added to string data. A null pointer
  // with size 0 stores an empty value.
  std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  // An existing value is changed in place and keeps its index for RegEnumValueW; a new one goes to
  // the end of the list.
  if (Value* v = key->FindValue(name)) {
    v->type = dwType;
    v->data = std::move(data);
  } else {
    key->values.push_back(Value{std::u16string(name), dwType, std::move(data)});
  }
  key->lastWrite = reg::FileTimeNow();
  return session.Commit();
}

PLATFORM_API LSTATUS WINAPI RegSetKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName, DWORD dwType,
                                            LPCVOID lpData, DWORD cbData) {
  if (!lpSubKey || !*lpSubKey)
    return RegSetValueExW(hKey, lpValueName, 0, dwType, static_cast<const BYTE*>(lpData), cbData);
  HKEY sub = nullptr;
  // Missing keys on the path are created and saved first, in a session of their own. They stay
  // even when setting the value afterwards fails.
  LONG error = RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &sub,
                               nullptr);
  if (error != ERROR_SUCCESS) return error;
  error = RegSetValueExW(sub, lpValueName, 0, dwType, static_cast<const BYTE*>(lpData), cbData);
  RegCloseKey(sub);
  return error;
}

PLATFORM_API LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                             LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Session session;
  Key* key = nullptr;
  LONG error = FindOwnKey(session, hKey, KEY_QUERY_VALUE, key);
  if (error != ERROR_SUCCESS) return error;
  const Value* v = key->FindValue(NameOf(lpValueName));
  if (!v) return ERROR_FILE_NOT_FOUND;
  DWORD size = static_cast<DWORD>(v->data.size());
  // Written before the size test, so the caller learns the type with ERROR_MORE_DATA as well.
  if (lpType) *lpType = v->type;
  if (lpData) {
    // For a 10-byte value and a 4-byte buffer, the size is set to 10 and nothing is copied. A null
    // lpData skips this test and just returns the size.
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, v->data.data(), size);
  }
  if (lpcbData) *lpcbData = size;
  return ERROR_SUCCESS;
}

PLATFORM_API LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags,
                                         LPDWORD pdwType, PVOID pvData, LPDWORD pcbData) {
  DWORD allowed = dwFlags & RRF_RT_ANY;
  if (!allowed || (pvData && !pcbData)) return ERROR_INVALID_PARAMETER;
  // Expansion turns REG_EXPAND_SZ into REG_SZ, so a caller that allows only the former and still
  // wants expansion could not be given a result.
  if (allowed == RRF_RT_REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) return ERROR_INVALID_PARAMETER;
  // The size is saved because *pcbData is overwritten with the needed size on ERROR_MORE_DATA,
  // while fail must clear only the bytes the buffer really has.
  DWORD bufferSize = pcbData ? *pcbData : 0;
  auto fail = [&](LONG error) {
    if (pvData && (dwFlags & RRF_ZEROONFAILURE)) std::memset(pvData, 0, bufferSize);
    return error;
  };

  DWORD type = 0;
  std::string data;
  {
    // The block ends the session before the data is shaped, so no registry lock is held during
    // expansion. Type and data are copied out because the value belongs to the cached hive, which
    // other calls may change once the locks are gone.
    Session session;
    OpenKey base;
    Key* key = nullptr;
    KeyRef ref;
    LONG error = FindKey(session, hkey, lpSubKey, base, key, ref);
    if (error != ERROR_SUCCESS) return fail(error);
    // A subkey is opened for reading; hkey's own key needs the right.
    if ((!lpSubKey || !*lpSubKey) && !(base.access & KEY_QUERY_VALUE)) return fail(ERROR_ACCESS_DENIED);
    const Value* v = key->FindValue(NameOf(lpValue));
    if (!v) return fail(ERROR_FILE_NOT_FOUND);
    type = v->type;
    data = v->data;
  }

  // Terminators are added before expansion and before the size is taken, so the reported size
  // includes them even when the stored data had none.
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) data = Terminated(std::move(data), type);
  if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
    data = Expanded(data);
    // The type changes before the filter below, so expanded text needs RRF_RT_REG_SZ among the
    // allowed types.
    type = REG_SZ;
  }
  DWORD flag = TypeFlag(type);
  if (allowed != RRF_RT_ANY && !(allowed & flag)) return fail(ERROR_UNSUPPORTED_TYPE);
  if ((type == REG_DWORD && data.size() != 4) || (type == REG_QWORD && data.size() != 8))
    return fail(ERROR_DATATYPE_MISMATCH);
  // RRF_RT_DWORD and RRF_RT_QWORD admit REG_BINARY besides the number type. Binary data then has
  // to be exactly 4 or 8 bytes long; with other type masks its length is free.
  if (type == REG_BINARY && ((allowed == RRF_RT_DWORD && data.size() != 4) ||
                             (allowed == RRF_RT_QWORD && data.size() != 8)))
    return fail(ERROR_DATATYPE_MISMATCH);

  DWORD size = static_cast<DWORD>(data.size());
  if (pdwType) *pdwType = type;
  if (pvData) {
    if (bufferSize < size) {
      *pcbData = size;
      return fail(ERROR_MORE_DATA);
    }
    std::memcpy(pvData, data.data(), size);
  }
  if (pcbData) *pcbData = size;
  return ERROR_SUCCESS;
}

PLATFORM_API LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  Session session;
  Key* key = nullptr;
  LONG error = FindOwnKey(session, hKey, KEY_SET_VALUE, key);
  if (error != ERROR_SUCCESS) return error;
  std::u16string_view name = NameOf(lpValueName);
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    if (reg::CompareNames(it->name, name) == 0) {
      key->values.erase(it);
      // The loop returns right after the erase, so the iterator it invalidated is not used again.
      // Without a match nothing is written.
      key->lastWrite = reg::FileTimeNow();
      return session.Commit();
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

PLATFORM_API LSTATUS WINAPI RegDeleteKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName) {
  if (!lpSubKey || !*lpSubKey) return RegDeleteValueW(hKey, lpValueName);
  HKEY sub = nullptr;
  // Opens instead of creating, so a missing subkey is reported and not made, unlike in
  // RegSetKeyValueW.
  LONG error = RegOpenKeyExW(hKey, lpSubKey, 0, KEY_SET_VALUE, &sub);
  if (error != ERROR_SUCCESS) return error;
  error = RegDeleteValueW(sub, lpValueName);
  RegCloseKey(sub);
  return error;
}

// ---- enumeration -------------------------------------------------------------

PLATFORM_API LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                          LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                          PFILETIME lpftLastWriteTime) {
  if (lpReserved || !lpName || !lpcchName || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  Session session;
  Key* key = nullptr;
  LONG error = FindOwnKey(session, hKey, KEY_ENUMERATE_SUB_KEYS, key);
  if (error != ERROR_SUCCESS) return error;
  // The index counts in the list as it is at this call. Deleting a key between calls moves later
  // ones down by one, so a loop that deletes as it goes should keep asking for index 0 or run from
  // the end.
  if (dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  const Key& sub = *key->subkeys[dwIndex];
  // The size passed in counts the terminator, the one handed back does not: a 3-character name
  // needs 4 and reports 3. On ERROR_MORE_DATA the size is left unchanged.
  if (*lpcchName <= sub.name.size() || (lpClass && *lpcchClass < 1)) return ERROR_MORE_DATA;
  CopyName(sub.name, lpName);
  *lpcchName = static_cast<DWORD>(sub.name.size());
  if (lpClass) {
    lpClass[0] = 0;
    *lpcchClass = 0;
  }
  SetFileTime(lpftLastWriteTime, sub.lastWrite);
  return ERROR_SUCCESS;
}

PLATFORM_API LSTATUS WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  // cchName is this function's own copy, so the length written back does not reach the caller, who
  // relies on the terminator.
  return RegEnumKeyExW(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

PLATFORM_API LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved || !lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Session session;
  Key* key = nullptr;
  LONG error = FindOwnKey(session, hKey, KEY_QUERY_VALUE, key);
  if (error != ERROR_SUCCESS) return error;
  if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = key->values[dwIndex];
  // A short name buffer fails with no output written. A short data buffer, tested next, still
  // reports the needed size and the type, but not the name.
  if (*lpcchValueName <= v.name.size()) return ERROR_MORE_DATA;
  DWORD size = static_cast<DWORD>(v.data.size());
  if (lpData && *lpcbData < size) {
    *lpcbData = size;
    if (lpType) *lpType = v.type;
    return ERROR_MORE_DATA;
  }
  // Outputs are filled only after both buffers have passed, so a success is complete.
  CopyName(v.name, lpValueName);
  *lpcchValueName = static_cast<DWORD>(v.name.size());
  if (lpType) *lpType = v.type;
  if (lpData) std::memcpy(lpData, v.data.data(), size);
  if (lpcbData) *lpcbData = size;
  return ERROR_SUCCESS;
}

PLATFORM_API LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                                             LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                             LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                             LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  Session session;
  Key* key = nullptr;
  LONG error = FindOwnKey(session, hKey, KEY_QUERY_VALUE, key);
  if (error != ERROR_SUCCESS) return error;
  if (lpClass && *lpcchClass < 1) return ERROR_MORE_DATA;
  // Name lengths are in characters without the terminator, data lengths in bytes. Subkeys "AB" and
  // "ABCDE" give 5, so RegEnumKeyExW needs a buffer of 6. A key without entries reports 0.
  size_t maxSubKey = 0, maxValueName = 0, maxValue = 0;
  for (const auto& sub : key->subkeys) maxSubKey = std::max(maxSubKey, sub->name.size());
  for (const auto& v : key->values) {
    maxValueName = std::max(maxValueName, v.name.size());
    maxValue = std::max(maxValue, v.data.size());
  }
  // Keys carry no class.
  if (lpClass) lpClass[0] = 0;
  if (lpcchClass) *lpcchClass = 0;
  if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key->subkeys.size());
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSubKey);
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = static_cast<DWORD>(key->values.size());
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxValueName);
  if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxValue);
  // Keys carry no security descriptor either.
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  SetFileTime(lpftLastWriteTime, key->lastWrite);
  return ERROR_SUCCESS;
}
