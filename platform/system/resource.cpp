// Resource lookups over the containers of loaded modules.
#include "platform/system/resource.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/system/module.h"
#include "platform/system/resource_container.h"

namespace platform {
namespace {

// Serves the Windows resource calls for loaded modules from container files on disk. The find,
// enumerate and string calls get a container from ModuleContainer, which caches one per module and
// reloads it when its FileIdentity changes. A found ResourceEntry is handed out as an opaque
// HRSRC, which SizeofResource and LoadResource pass to EntryOf to confirm that a cached container
// owns it. Callers receive pointers straight into containers, so replaced ones are retired instead
// of freed until DropModule runs at unload. g_cacheMutex guards the cache but is not held once a
// pointer has been returned.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {};
  // Device and inode reveal a new file renamed over the old one; size and the nanosecond time
  // reveal a rewrite in place.
  bool operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// Leaves `id` untouched on failure. Anything but a regular file counts as a failure, and
// ModuleContainer takes that to mean the file went away.
bool Identify(const std::string& path, FileIdentity& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  return true;
}

// The opened container of one module. A container replaced because its file
// changed is kept (retired) until the module goes, so that pointers handed
// out from it stay valid as long as the module is loaded.
struct ModuleResources {
  // Compared on each lookup, so a handle value that now stands for another file does not get the
  // earlier module's resources.
  std::string modulePath;
  std::string containerPath;
  FileIdentity identity;
  std::unique_ptr<ResourceContainer> current;
  std::vector<std::unique_ptr<ResourceContainer>> retired;
};

std::mutex g_cacheMutex;
std::map<HMODULE, ModuleResources>& Cache() {
  // Allocated once and never destroyed, so an unload callback running during process exit still
  // finds a live map.
  static auto* cache = new std::map<HMODULE, ModuleResources>();
  return *cache;
}

// Frees the current and retired containers together; every entry, text or data pointer taken from
// them is invalid afterwards.
void DropModule(HMODULE module) {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  Cache().erase(module);
}

// call_once keeps repeated lookups from registering DropModule more than once.
void RegisterUnloadCallback() {
  static std::once_flag once;
  std::call_once(once, [] { OnModuleUnload(&DropModule); });
}

// A file shorter than the magic gives a smaller count, which goes to HasMagic along with the
// bytes.
bool ReadMagic(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[sizeof kResourceMagic];
  size_t got = fread(head, 1, sizeof head, f);
  fclose(f);
  return ResourceContainer::HasMagic(head, got);
}

// The Linux file named `leaf` in `folder`, matched without regard to case
// when the exact spelling is missing.
bool FindBeside(const std::string& folder, const std::string& leaf, std::string& out) {
  // The exact spelling costs one stat; the folder is scanned only when that fails. If several
  // spellings differ only in case, the first one readdir returns wins.
  std::string exact = folder + "/" + leaf;
  struct stat st;
  if (stat(exact.c_str(), &st) == 0) {
    out = exact;
    return true;
  }
  if (DIR* dir = opendir(folder.c_str())) {
    std::u16string want = FromUtf8(leaf);
    while (dirent* ent = readdir(dir)) {
      if (NamesEqualNoCase(FromUtf8(ent->d_name), want)) {
        // Uses the name as spelled on disk, since Linux needs that exact case to open it.
        out = folder + "/" + ent->d_name;
        closedir(dir);
        return true;
      }
    }
    closedir(dir);
  }
  return false;
}

}  // namespace

// Tries two places in order. For /app/tool.dll, the file itself is the container if it starts with
// the magic; otherwise /app/tool.dll.RSRC beside it is looked for. The module file need not exist
// for the second step. `error` is set only on failure.
bool ContainerPathForFile(const std::string& linuxPath, std::string& containerPath, DWORD& error) {
  struct stat st;
  bool exists = stat(linuxPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (exists && ReadMagic(linuxPath)) {
    containerPath = linuxPath;
    return true;
  }
  size_t slash = linuxPath.rfind('/');
  std::string folder = slash == std::string::npos ? "." : linuxPath.substr(0, slash);
  std::string leaf = slash == std::string::npos ? linuxPath : linuxPath.substr(slash + 1);
  if (FindBeside(folder, leaf + ".RSRC", containerPath)) return true;
  error = exists ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  return false;
}

// For a thread language of 0x0807 the list starts 0x0807, 0x0007, 0. Repeated entries are not
// removed, so the count is 5 even when the user's default equals the thread's language.
size_t PreferredResourceLanguages(WORD (&out)[5]) {
  WORD thread = LANGIDFROMLCID(GetThreadLocale());
  out[0] = thread;
  out[1] = MAKELANGID(PRIMARYLANGID(thread), 0);
  out[2] = 0;
  out[3] = GetUserDefaultLangID();
  out[4] = 0x0409;
  return 5;
}

// The container of a module, read on first use. Null with the last error
// set when the module is unknown or has no usable container.
const ResourceContainer* ModuleContainer(HMODULE module) {
  // Resolved before the cache lookup, so that a null handle and the program's own handle share one
  // slot.
  if (!module) module = GetModuleHandleW(nullptr);
  std::string modulePath;
  bool isData = false;
  // Asked before taking the cache lock: FreeLibrary calls DropModule with
  // the module table locked, so the two locks are never taken the other way.
  if (!ModuleLinuxPath(module, modulePath, isData)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Done before any slot can be created, so no cached module can unload without DropModule being
  // called, and before the cache lock is taken.
  RegisterUnloadCallback();

  std::lock_guard<std::mutex> lock(g_cacheMutex);
  auto& cache = Cache();
  auto it = cache.find(module);
  const ResourceContainer* loaded = nullptr;
  if (it != cache.end() && it->second.modulePath == modulePath && it->second.current) {
    // Re-read only when the file was replaced; a file that went away leaves
    // the module with the resources it had.
    loaded = it->second.current.get();
    FileIdentity now;
    // Identify fails when the container is gone, and the resources already loaded are then kept.
    if (!Identify(it->second.containerPath, now) || now == it->second.identity) return loaded;
  }
  std::string containerPath;
  DWORD error = 0;
  if (!ContainerPathForFile(modulePath, containerPath, error)) {
    // The replacement may be missing or unreadable, for instance while it is being written. The
    // old container stays in use and its old identity stays recorded, so the next call tries
    // again.
    if (loaded) return loaded;
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  FileIdentity identity;
  // Taken before the load on purpose: if the file is replaced between the two steps, the stored
  // identity is the older one and the next call sees a difference and reloads. The reverse order
  // could miss that change for good.
  Identify(containerPath, identity);
  std::unique_ptr<ResourceContainer> container = ResourceContainer::Load(containerPath, error);
  if (!container) {
    if (loaded) return loaded;
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The slot is created only after a successful load, so a failure is not cached and a container
  // added later is found.
  ModuleResources& slot = cache[module];
  // Handles from the old container may still be held by callers, and EntryOf must go on
  // recognising them.
  if (slot.current) slot.retired.push_back(std::move(slot.current));
  slot.modulePath = modulePath;
  slot.containerPath = containerPath;
  slot.identity = identity;
  slot.current = std::move(container);
  return slot.current.get();
}

namespace {

// The entry behind a resource handle, searched in every open container.
const ResourceEntry* EntryOf(HRSRC handle) {
  // Ownership is tested before the handle is used as a pointer, so an unknown or stale value gives
  // null and is not dereferenced here. All modules are searched, which is why SizeofResource and
  // LoadResource can ignore their module argument.
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  for (auto& [module, slot] : Cache()) {
    if (slot.current && slot.current->Owns(handle)) return reinterpret_cast<const ResourceEntry*>(handle);
    for (auto& old : slot.retired)
      if (old->Owns(handle)) return reinterpret_cast<const ResourceEntry*>(handle);
  }
  return nullptr;
}

const ResourceEntry* FindWithPreference(const ResourceContainer* c, LPCWSTR lpType, LPCWSTR lpName) {
  ResourceKey type, name;
  if (!ResourceKeyFromArgument(lpType, type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!ResourceKeyFromArgument(lpName, name)) {
    // A bad name is reported as such only when the type exists; otherwise the missing type is the
    // more basic error.
    SetLastError(c->HasType(type) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  WORD langs[5];
  size_t n = PreferredResourceLanguages(langs);
  DWORD error = 0;
  const ResourceEntry* e = c->FindPreferred(type, name, langs, n, error);
  if (!e) SetLastError(error);
  return e;
}

// A named key yields a pointer to the string inside the container's entry, without a copy. The
// const_cast only fits the callback's parameter type; the text must not be written to.
LPWSTR KeyArgument(const ResourceKey& key) {
  return key.IsId() ? MAKEINTRESOURCEW(key.id) : const_cast<LPWSTR>(key.name.c_str());
}

// The text of string uID in the thread's language; false with the last
// error set when it is missing or empty.
bool FindString(HINSTANCE hInstance, UINT uID, const WCHAR*& text, size_t& length) {
  // Resource ids are 16 bits wide, and a larger value would otherwise select a block number no
  // string table can have.
  if (uID > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  const ResourceContainer* c = ModuleContainer(hInstance);
  if (!c) return false;
  // Strings are stored in blocks of 16, numbered from 1. String 100 is in block (100 >> 4) + 1 = 7
  // at position 100 & 15 = 4; string 0 is in block 1 at position 0.
  const ResourceEntry* block = FindWithPreference(c, RT_STRING, MAKEINTRESOURCEW((uID >> 4) + 1));
  if (!block) return false;
  // An unused position in a block has length 0, so an empty string cannot be told from a missing
  // one and is reported as missing.
  if (!StringInBlock(*block, uID & 15, text, length) || length == 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  return true;
}

}  // namespace
}  // namespace platform

using namespace platform;

// The public call takes name before type, while FindWithPreference takes type before name; keep
// the swap when editing.
PLATFORM_API HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  const ResourceContainer* c = ModuleContainer(hModule);
  if (!c) return nullptr;
  return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(FindWithPreference(c, lpType, lpName)));
}

PLATFORM_API HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  // Language 0 is neutral and means the usual preference search, not an exact match on 0.
  if (wLanguage == 0) return FindResourceW(hModule, lpName, lpType);
  const ResourceContainer* c = ModuleContainer(hModule);
  if (!c) return nullptr;
  ResourceKey type, name;
  // The checks go from type to name to language, so the last error names the first level that is
  // missing.
  if (!ResourceKeyFromArgument(lpType, type) || !c->HasType(type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  DWORD error = 0;
  // The lookup without preferred languages only tests whether the name exists under this type; its
  // entry is discarded.
  if (!ResourceKeyFromArgument(lpName, name) || !c->FindPreferred(type, name, nullptr, 0, error)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // No fallback to another language happens here, unlike in FindResourceW.
  const ResourceEntry* e = c->FindExact(type, name, wLanguage);
  if (!e) SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
  return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(e));
}

PLATFORM_API DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
  const ResourceEntry* e = EntryOf(hResInfo);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return e->size;
}

// Returns the address of the data inside the container, with no copy made. It stays valid until
// the module is unloaded, and the caller must not free it.
PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
  const ResourceEntry* e = EntryOf(hResInfo);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<BYTE*>(e->data);
}

// LoadResource already returned the data's address, so there is nothing left to translate.
PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

// Nothing is released, as the bytes belong to the container and go with the module.
PLATFORM_API BOOL WINAPI FreeResource(HGLOBAL) { return TRUE; }

PLATFORM_API BOOL WINAPI EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam) {
  if (!lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ResourceContainer* c = ModuleContainer(hModule);
  if (!c) return FALSE;
  // Pointers to the keys within the container's entries, kept in order of first appearance. Types
  // are gathered in full before the first callback.
  std::vector<const ResourceKey*> types;
  for (const ResourceEntry& e : c->entries()) {
    bool seen = false;
    for (const ResourceKey* t : types) seen = seen || t->Matches(e.type);
    if (!seen) types.push_back(&e.type);
  }
  if (types.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  // The cache lock is not held here, so a callback may call the resource functions itself. If that
  // reloads the container, the old one is retired and these pointers stay valid; unloading the
  // module would break them.
  for (const ResourceKey* t : types) {
    if (!lpEnumFunc(hModule, KeyArgument(*t), lParam)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc,
                                            LONG_PTR lParam) {
  if (!lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ResourceContainer* c = ModuleContainer(hModule);
  if (!c) return FALSE;
  ResourceKey type;
  if (!ResourceKeyFromArgument(lpType, type) || !c->HasType(type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  std::vector<const ResourceKey*> names;
  for (const ResourceEntry& e : c->entries()) {
    // One name can occur once per language, so the entries are filtered by type and then reduced
    // to distinct names.
    if (!e.type.Matches(type)) continue;
    bool seen = false;
    for (const ResourceKey* n : names) seen = seen || n->Matches(e.name);
    if (!seen) names.push_back(&e.name);
  }
  for (const ResourceKey* n : names) {
    // The callback gets the module and type exactly as the caller passed them, so a null module
    // stays null.
    if (!lpEnumFunc(hModule, lpType, KeyArgument(*n), lParam)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName,
                                                ENUMRESLANGPROCW lpEnumFunc, LONG_PTR lParam) {
  if (!lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ResourceContainer* c = ModuleContainer(hModule);
  if (!c) return FALSE;
  ResourceKey type, name;
  if (!ResourceKeyFromArgument(lpType, type) || !c->HasType(type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  if (!ResourceKeyFromArgument(lpName, name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  std::vector<WORD> languages;
  // Languages are copied out by value and not reduced: each matching entry produces one callback.
  for (const ResourceEntry& e : c->entries())
    if (e.type.Matches(type) && e.name.Matches(name)) languages.push_back(e.language);
  // The type is known to exist at this point, so an empty list means the name is missing.
  if (languages.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  for (WORD language : languages) {
    if (!lpEnumFunc(hModule, lpType, lpName, language, lParam)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  }
  return TRUE;
}

PLATFORM_API int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  // A size of 0 is legal here, unlike in LoadStringA, because it asks for a pointer to the text.
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WCHAR* text = nullptr;
  size_t length = 0;
  if (!FindString(hInstance, uID, text, length)) {
    // With size 0 the buffer is storage for a pointer, so no terminator is written into it.
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    return 0;
  }
  if (cchBufferMax == 0) {
    // The buffer is a pointer to a pointer: it receives the text in place.
    std::memcpy(lpBuffer, &text, sizeof text);
    // The full length is returned because nothing was copied; the caller must use it to find the
    // end of the text.
    return static_cast<int>(length);
  }
  // Leaves one character for the terminator: a 10-character text in a buffer of 5 copies 4 and
  // returns 4. Truncation sets no error.
  size_t n = std::min(length, static_cast<size_t>(cchBufferMax) - 1);
  std::memcpy(lpBuffer, text, n * sizeof(WCHAR));
  lpBuffer[n] = 0;
  return static_cast<int>(n);
}

PLATFORM_API int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  lpBuffer[0] = 0;
  const WCHAR* text = nullptr;
  size_t length = 0;
  if (!FindString(hInstance, uID, text, length)) return 0;
  // Character by character so that a double-byte character is never cut.
  size_t room = static_cast<size_t>(cchBufferMax) - 1;
  size_t used = 0;
  for (size_t i = 0; i < length;) {
    // A high surrogate is converted together with the unit after it, since half a pair has no
    // meaning alone.
    int units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < length) ? 2 : 1;
    char bytes[16];
    int n = WideCharToMultiByte(CP_ACP, 0, text + i, units, bytes, sizeof bytes, nullptr, nullptr);
    // Stops at the first character that fails to convert or does not fit whole. With room 4 and 3
    // bytes used, a 2-byte character ends the loop and the result is 3 bytes.
    if (n <= 0 || used + static_cast<size_t>(n) > room) break;
    std::memcpy(lpBuffer + used, bytes, static_cast<size_t>(n));
    used += static_cast<size_t>(n);
    i += static_cast<size_t>(units);
  }
  // `used` never exceeds cchBufferMax - 1, so the terminator stays inside the buffer.
  lpBuffer[used] = 0;
  return static_cast<int>(used);
}
