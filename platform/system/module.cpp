// The module table: LoadLibrary, FreeLibrary, GetProcAddress and the module
// queries, over code modules (dlopen), data modules (resource containers and
// files loaded as data) and the built-in modules of the layer.
#include "platform/system/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace platform {
namespace {

// Handle values: the process module at the classic program base, the
// built-in modules below the first loaded module, loaded modules counting up
// from there. All are far above 32 and aligned as the platform's are.
constexpr uintptr_t kProcessHandle = 0x00400000;
constexpr uintptr_t kBuiltInBase = 0x10000000;
constexpr uintptr_t kFirstLoadedHandle = 0x20000000;
constexpr uintptr_t kHandleStep = 0x10000;

const char16_t* const kBuiltInNames[] = {
    u"kernel32.dll", u"user32.dll",   u"gdi32.dll",    u"advapi32.dll", u"shell32.dll", u"shlwapi.dll", u"uxtheme.dll",
    u"comctl32.dll", u"winspool.drv", u"spoolss.dll",  u"wtsapi32.dll", u"ws2_32.dll",  u"userenv.dll", u"version.dll",
    u"ole32.dll",    u"rpcrt4.dll",   u"iphlpapi.dll", u"secur32.dll",  u"imm32.dll",   u"msimg32.dll",
};
constexpr size_t kBuiltInCount = sizeof(kBuiltInNames) / sizeof(kBuiltInNames[0]);

constexpr DWORD kDataFlags =
    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;
constexpr DWORD kSearchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                               LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                               LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
constexpr DWORD kKnownLoadFlags = DONT_RESOLVE_DLL_REFERENCES | kDataFlags | LOAD_WITH_ALTERED_SEARCH_PATH |
                                  LOAD_IGNORE_CODE_AUTHZ_LEVEL | LOAD_LIBRARY_REQUIRE_SIGNED_TARGET | kSearchFlags |
                                  LOAD_LIBRARY_SAFE_CURRENT_DIRS;

enum class Kind { Code, Data };

struct Module {
  Kind kind = Kind::Code;
  std::u16string path;      // platform path, with the spelling found on the drive
  std::u16string fileName;  // its last component
  std::string linuxPath;
  void* dl = nullptr;          // code modules: the dlopen handle
  const void* base = nullptr;  // code modules: where the library is mapped
  PDLLMAIN entry = nullptr;    // code modules: DllMain, when exported
  int refs = 0;
  bool pinned = false;
  bool listed = true;     // found by GetModuleHandle and by later loads
  bool attached = false;  // DllMain saw DLL_PROCESS_ATTACH
};

struct State {
  std::recursive_mutex mutex;
  std::map<uintptr_t, Module> modules;  // loaded modules by handle
  uintptr_t nextHandle = kFirstLoadedHandle;
  std::set<std::u16string> hiddenModules;                          // upper-cased file names
  std::set<std::pair<std::u16string, std::string>> hiddenExports;  // (module or empty, function)
  std::u16string processPath;                                      // empty: the default
  DWORD defaultSearch = 0;

  std::mutex callbackMutex;
  std::vector<void (*)(HMODULE)> unloadCallbacks;
};

State& S() {
  static State* state = new State();  // lives to the end of the process
  return *state;
}

uintptr_t Value(HMODULE module) { return reinterpret_cast<uintptr_t>(module); }
HMODULE Handle(uintptr_t value) { return reinterpret_cast<HMODULE>(value); }


std::u16string UpperText(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = UpperAscii(c);
  return out;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A name that holds a folder (or a drive) is taken as a path; a bare name is
// searched.
bool HasFolder(std::u16string_view name) {
  for (char16_t c : name)
    if (IsSeparator(c) || c == u':') return true;
  return false;
}

// The platform's extension rule for module names: no '.' in the last
// component adds ".DLL"; a trailing '.' stands for "no extension" and is
// dropped.
std::u16string WithExtension(std::u16string_view name) {
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i)
    if (IsSeparator(name[i]) || name[i] == u':') start = i + 1;
  std::u16string out(name);
  std::u16string_view last = name.substr(start);
  if (!last.empty() && last.back() == u'.') {
    out.pop_back();
  } else if (last.find(u'.') == std::u16string_view::npos) {
    out += u".DLL";
  }
  return out;
}

std::u16string LastComponent(std::u16string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (IsSeparator(path[i]) || path[i] == u':') start = i + 1;
  return std::u16string(path.substr(start));
}

std::u16string FolderOf(const std::u16string& path) {
  size_t cut = path.find_last_of(u'\\');
  if (cut == std::u16string::npos) return std::u16string();
  if (cut == 2) return path.substr(0, 3);  // "C:\"
  return path.substr(0, cut);
}

// The module file name a name refers to, upper-cased: the key of hiding.
std::u16string HideKey(std::u16string_view name) { return UpperText(LastComponent(WithExtension(name))); }

int BuiltInIndex(const std::u16string& fileName) {
  for (size_t i = 0; i < kBuiltInCount; ++i)
    if (NamesEqualNoCase(fileName, kBuiltInNames[i])) return static_cast<int>(i);
  return -1;
}

bool IsBuiltInHandle(uintptr_t value) {
  return value >= kBuiltInBase && value < kBuiltInBase + kBuiltInCount * kHandleStep &&
         (value - kBuiltInBase) % kHandleStep == 0;
}

std::u16string BuiltInPath(uintptr_t value) {
  return std::u16string(kSystemDir) + u"\\" + kBuiltInNames[(value - kBuiltInBase) / kHandleStep];
}

// A Linux path inside the machine's drive, back as a platform path.
bool LinuxToPlatform(const std::string& linuxPath, std::u16string& out) {
  const std::string& root = MachineRoot();
  if (root.empty()) return false;
  constexpr std::string_view kDrive = "/drive";
  std::string_view rest(linuxPath);
  if (!rest.starts_with(root) || !rest.substr(root.size()).starts_with(kDrive)) return false;
  rest.remove_prefix(root.size() + kDrive.size());
  if (!rest.empty() && rest[0] != '/') return false;
  if (!rest.empty()) rest.remove_prefix(1);
  // "C:\" and the rest with backslashes ('/' is one byte in UTF-8 and one
  // character in UTF-16).
  out.assign(u"C:\\");
  AppendFromUtf8(out, rest);
  for (size_t i = 3; i < out.size(); ++i)
    if (out[i] == u'/') out[i] = u'\\';
  return true;
}

std::u16string ProcessModulePath() {
  State& s = S();
  if (!s.processPath.empty()) return s.processPath;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("program");
  std::u16string path;
  if (LinuxToPlatform(exe, path)) return path;
  std::u16string name = FromUtf8(exe.substr(exe.find_last_of('/') + 1));
  if (name.find(u'.') == std::u16string::npos) name += u".EXE";
  return std::u16string(kSystemDir) + u"\\" + name;
}

const void* BaseOf(const void* address) {
  Dl_info info;
  if (address && dladdr(address, &info) != 0) return info.dli_fbase;
  return nullptr;
}

// The layer's own libraries: where each is mapped and a handle to look its
// exports up with. The base library (SetLastError is one of its functions)
// and this one are always there; the areas above register theirs as they
// are loaded. Entered by an address in them and resolved at first use, as a
// library's registration runs while the loader is still mapping it.
struct LayerLibrary {
  const void* address = nullptr;
  const void* base = nullptr;
  void* handle = nullptr;
};

struct LayerLibraries {
  std::mutex mutex;
  std::vector<LayerLibrary> libraries{{reinterpret_cast<const void*>(&SetLastError)},
                                      {reinterpret_cast<const void*>(&LoadLibraryW)}};
};

LayerLibraries& Layer() {
  static auto* layer = new LayerLibraries();  // lives to the end of the process
  return *layer;
}

// The layer's libraries with their bases and handles. The loader is asked
// without the list's lock held: a library being loaded takes that lock to
// register itself while the loader holds its own.
std::vector<LayerLibrary> LayerLibrariesNow() {
  LayerLibraries& layer = Layer();
  std::vector<LayerLibrary> libraries;
  {
    std::lock_guard<std::mutex> lock(layer.mutex);
    libraries = layer.libraries;
  }
  bool resolved = false;
  for (LayerLibrary& library : libraries) {
    if (library.handle) continue;
    Dl_info info;
    if (dladdr(library.address, &info) == 0 || !info.dli_fname) continue;
    library.base = info.dli_fbase;
    library.handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    resolved = resolved || library.handle;
  }
  if (resolved) {
    std::lock_guard<std::mutex> lock(layer.mutex);
    for (size_t i = 0; i < libraries.size(); ++i)
      if (!layer.libraries[i].handle) layer.libraries[i] = libraries[i];
  }
  return libraries;
}

bool IsLayerBase(const void* base) {
  for (const LayerLibrary& library : LayerLibrariesNow())
    if (library.handle && library.base == base) return true;
  return false;
}

void* ProgramHandle() {
  static void* handle = dlopen(nullptr, RTLD_NOW);
  return handle;
}

const void* LibraryBase(void* dl) {
  link_map* map = nullptr;
  if (!dl || dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
  return BaseOf(map->l_ld);
}

const void* ProgramBase() {
  static const void* base = LibraryBase(ProgramHandle());
  return base;
}

// A symbol of the library `dl` that the library itself defines (dlsym also
// looks in the libraries it depends on).
void* OwnSymbol(void* dl, const void* base, const char* name) {
  if (!dl || !base) return nullptr;
  void* sym = dlsym(dl, name);
  if (!sym || BaseOf(sym) != base) return nullptr;
  return sym;
}

Module* Find(uintptr_t value) {
  auto& modules = S().modules;
  auto it = modules.find(value);
  return it == modules.end() ? nullptr : &it->second;
}

// A listed module by its platform path (or, for data loads, any data module
// of that path).
uintptr_t FindByPath(const std::u16string& path, bool dataLoad) {
  for (auto& [value, m] : S().modules) {
    if (!NamesEqualNoCase(m.path, path)) continue;
    if (m.listed || (dataLoad && m.kind == Kind::Data)) return value;
  }
  return 0;
}

uintptr_t FindByFileName(const std::u16string& fileName) {
  for (auto& [value, m] : S().modules)
    if (m.listed && NamesEqualNoCase(m.fileName, fileName)) return value;
  return 0;
}

// The folder of the module whose code is at `caller`: a loaded code module,
// else a library inside the machine's drive, else the process folder.
std::u16string CallerFolder(const void* caller) {
  Dl_info info;
  if (caller && dladdr(caller, &info) != 0) {
    for (auto& [value, m] : S().modules)
      if (m.kind == Kind::Code && m.base == info.dli_fbase) return FolderOf(m.path);
    std::u16string path;
    if (info.dli_fname && info.dli_fbase != ProgramBase() && LinuxToPlatform(info.dli_fname, path))
      return FolderOf(path);
  }
  return FolderOf(ProcessModulePath());
}

// The folders a bare module name is searched in, in order. `flags` are the
// LOAD_LIBRARY_SEARCH_* flags of the call (0: the process default, else the
// standard order).
std::vector<std::u16string> SearchFolders(DWORD flags, const void* caller) {
  if ((flags & kSearchFlags) == 0) flags = S().defaultSearch;
  std::vector<std::u16string> folders;
  if ((flags & kSearchFlags) == 0) {
    folders.push_back(CallerFolder(caller));
    folders.push_back(kSystemDir);
    folders.push_back(kWindowsDir);
    return folders;
  }
  // Folders added with AddDllDirectory (LOAD_LIBRARY_SEARCH_USER_DIRS) do
  // not exist in this layer.
  if (flags & (LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
    folders.push_back(FolderOf(ProcessModulePath()));
  if (flags & (LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) folders.push_back(kSystemDir);
  return folders;
}

bool IsRegularFile(const std::string& linuxPath) {
  struct stat st;
  return stat(linuxPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Finds the file of a module name: the platform path with the spelling found
// on the drive and its Linux path.
bool LocateFile(const std::u16string& name, DWORD flags, const void* caller, std::u16string& path,
                std::string& linuxPath) {
  std::vector<std::u16string> candidates;
  if (HasFolder(name)) {
    candidates.push_back(name);
  } else {
    for (const auto& folder : SearchFolders(flags, caller)) {
      std::u16string candidate = folder;
      if (candidate.empty() || candidate.back() != u'\\') candidate += u'\\';
      candidates.push_back(candidate + name);
    }
  }
  for (const auto& candidate : candidates) {
    std::string mapped;
    DWORD error = 0;
    struct stat found;
    // A regular file found as named needs no second look; a link is
    // followed.
    if (!MapPath(candidate.c_str(), mapped, error, found) || (!S_ISREG(found.st_mode) && !IsRegularFile(mapped)))
      continue;
    if (!LinuxToPlatform(mapped, path)) continue;
    linuxPath = std::move(mapped);
    return true;
  }
  return false;
}

uintptr_t Insert(Module&& module) {
  State& s = S();
  uintptr_t value = s.nextHandle;
  s.nextHandle += kHandleStep;
  s.modules.emplace(value, std::move(module));
  return value;
}

void RunUnloadCallbacks(uintptr_t value) {
  State& s = S();
  std::vector<void (*)(HMODULE)> callbacks;
  {
    std::lock_guard<std::mutex> guard(s.callbackMutex);
    callbacks = s.unloadCallbacks;
  }
  for (auto fn : callbacks) fn(Handle(value));
}

HMODULE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

HMODULE LoadModule(LPCWSTR fileName, HANDLE file, DWORD flags, const void* caller) {
  if (!fileName || !*fileName || file || (flags & ~kKnownLoadFlags) != 0) return Fail(ERROR_INVALID_PARAMETER);
  State& s = S();
  std::unique_lock<std::recursive_mutex> lock(s.mutex);
  std::u16string name = WithExtension(std::u16string_view(fileName, Utf16Length(fileName)));
  std::u16string fileOnly = LastComponent(name);
  if (fileOnly.empty() || (!s.hiddenModules.empty() && s.hiddenModules.count(UpperText(fileOnly))))
    return Fail(ERROR_MOD_NOT_FOUND);
  int builtIn = BuiltInIndex(fileOnly);
  if (builtIn >= 0) return Handle(kBuiltInBase + static_cast<uintptr_t>(builtIn) * kHandleStep);

  bool dataLoad = (flags & kDataFlags) != 0;
  if (!HasFolder(name)) {
    if (uintptr_t loaded = FindByFileName(fileOnly)) {
      ++Find(loaded)->refs;
      return Handle(loaded);
    }
  } else {
    // A path written as the one a listed module was loaded from names that
    // module: the drive is not looked at again.
    std::u16string canon;
    if (CanonicalPath(name.c_str(), canon))
      for (auto& [value, m] : s.modules)
        if (m.listed && m.path == canon) {
          ++m.refs;
          return Handle(value);
        }
  }
  std::u16string path;
  std::string linuxPath;
  if (!LocateFile(name, flags, caller, path, linuxPath)) return Fail(ERROR_MOD_NOT_FOUND);
  if (uintptr_t loaded = FindByPath(path, dataLoad)) {
    ++Find(loaded)->refs;
    return Handle(loaded);
  }

  Module m;
  m.path = path;
  m.fileName = LastComponent(path);
  m.linuxPath = linuxPath;
  m.refs = 1;
  ModuleFileType type = ClassifyModuleFile(linuxPath);
  if (type == ModuleFileType::Missing) return Fail(ERROR_MOD_NOT_FOUND);
  if (dataLoad || type == ModuleFileType::Container) {
    m.kind = Kind::Data;
    m.listed = !dataLoad;
    return Handle(Insert(std::move(m)));
  }
  if (type != ModuleFileType::Library) return Fail(ERROR_BAD_EXE_FORMAT);

  void* dl = dlopen(linuxPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) return Fail(ERROR_MOD_NOT_FOUND);
  // The same library reached under another name (a link): one module.
  for (auto& [value, other] : s.modules) {
    if (other.kind == Kind::Code && other.dl == dl) {
      dlclose(dl);
      ++other.refs;
      return Handle(value);
    }
  }
  m.kind = Kind::Code;
  m.dl = dl;
  m.base = LibraryBase(dl);
  m.entry = reinterpret_cast<PDLLMAIN>(OwnSymbol(dl, m.base, "DllMain"));
  bool callEntry = m.entry && !(flags & DONT_RESOLVE_DLL_REFERENCES);
  PDLLMAIN entry = m.entry;
  uintptr_t value = Insert(std::move(m));
  if (!callEntry) return Handle(value);

  // The module is in the table while DllMain runs, so that it can ask for
  // its own file name and load itself again.
  Find(value)->attached = true;
  if (entry(Handle(value), DLL_PROCESS_ATTACH, nullptr)) return Handle(value);
  entry(Handle(value), DLL_PROCESS_DETACH, nullptr);
  if (Module* failed = Find(value)) {
    dl = failed->dl;
    s.modules.erase(value);
  }
  lock.unlock();
  RunUnloadCallbacks(value);
  dlclose(dl);
  return Fail(ERROR_DLL_INIT_FAILED);
}

// The handle of a loaded module by name (no reference added); 0 when none.
uintptr_t LookUp(LPCWSTR moduleName) {
  if (!moduleName) return kProcessHandle;
  State& s = S();
  std::u16string name = WithExtension(std::u16string_view(moduleName, Utf16Length(moduleName)));
  std::u16string fileOnly = LastComponent(name);
  if (fileOnly.empty() || (!s.hiddenModules.empty() && s.hiddenModules.count(UpperText(fileOnly)))) return 0;
  int builtIn = BuiltInIndex(fileOnly);
  if (builtIn >= 0) return kBuiltInBase + static_cast<uintptr_t>(builtIn) * kHandleStep;
  if (!HasFolder(name)) return FindByFileName(fileOnly);
  std::u16string canon;
  if (!CanonicalPath(name.c_str(), canon)) return 0;
  std::string mapped;
  DWORD error = 0;
  std::u16string path;
  if (MapPath(canon, mapped, error) && LinuxToPlatform(mapped, path)) canon = path;
  return FindByPath(canon, false);
}

bool IsKnown(uintptr_t value) { return value == kProcessHandle || IsBuiltInHandle(value) || Find(value); }

std::u16string KeyOfModule(uintptr_t value) {
  std::u16string path;
  if (value == kProcessHandle)
    path = ProcessModulePath();
  else if (IsBuiltInHandle(value))
    path = BuiltInPath(value);
  else if (Module* m = Find(value))
    path = m->path;
  return UpperText(LastComponent(path));
}

// The checks both GetModuleFileName forms make before copying: no room at
// all, then no buffer.
bool PathBufferUsable(const void* buffer, DWORD size) {
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

DWORD CopyPath(const std::u16string& path, LPWSTR buffer, DWORD size) {
  if (!PathBufferUsable(buffer, size)) return 0;
  if (path.size() < size) {
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
  }
  std::copy(path.begin(), path.begin() + (size - 1), buffer);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

std::u16string FromAnsi(LPCSTR text) { return MultiByteToUtf16(CP_ACP, std::string_view(text, strlen(text))); }

}  // namespace

bool ModulePlatformPath(HMODULE module, std::u16string& path) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  uintptr_t value = module ? Value(module) : kProcessHandle;
  if (value == kProcessHandle) {
    path = ProcessModulePath();
  } else if (IsBuiltInHandle(value)) {
    path = BuiltInPath(value);
  } else if (Module* m = Find(value)) {
    path = m->path;
  } else {
    return false;
  }
  return true;
}

bool ModuleLinuxPath(HMODULE module, std::string& linuxPath, bool& isDataModule) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  uintptr_t value = module ? Value(module) : kProcessHandle;
  if (Module* m = Find(value)) {
    linuxPath = m->linuxPath;
    isDataModule = m->kind == Kind::Data;
    return true;
  }
  if (value != kProcessHandle && !IsBuiltInHandle(value)) return false;
  std::u16string path = value == kProcessHandle ? ProcessModulePath() : BuiltInPath(value);
  DWORD error = 0;
  if (!MapPath(path, linuxPath, error)) return false;
  isDataModule = false;
  return true;
}

HMODULE ModuleFromAddress(const void* address) {
  const void* base = BaseOf(address);
  if (!base) return nullptr;
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  for (auto& [value, m] : s.modules)
    if (m.kind == Kind::Code && m.base == base) return Handle(value);
  if (IsLayerBase(base)) return Handle(kBuiltInBase);  // kernel32.dll
  if (base == ProgramBase()) return Handle(kProcessHandle);
  return nullptr;
}

void RegisterLayerLibrary(const void* address) {
  LayerLibraries& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  layer.libraries.push_back(LayerLibrary{address});
}

void OnModuleUnload(void (*fn)(HMODULE)) {
  if (!fn) return;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.callbackMutex);
  if (std::find(s.unloadCallbacks.begin(), s.unloadCallbacks.end(), fn) == s.unloadCallbacks.end())
    s.unloadCallbacks.push_back(fn);
}

}  // namespace platform

using namespace platform;

PLATFORM_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
  return LoadModule(lpLibFileName, nullptr, 0, __builtin_return_address(0));
}

PLATFORM_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  return LoadModule(lpLibFileName, hFile, dwFlags, __builtin_return_address(0));
}

PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string name = FromAnsi(lpLibFileName);
  return LoadModule(name.c_str(), nullptr, 0, __builtin_return_address(0));
}

PLATFORM_API HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (!lpLibFileName) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string name = FromAnsi(lpLibFileName);
  return LoadModule(name.c_str(), hFile, dwFlags, __builtin_return_address(0));
}

PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  State& s = S();
  std::unique_lock<std::recursive_mutex> lock(s.mutex);
  uintptr_t value = Value(hLibModule);
  if (value == kProcessHandle || IsBuiltInHandle(value)) return TRUE;
  Module* m = Find(value);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->pinned || --m->refs > 0) return TRUE;
  if (m->attached && m->entry) {
    PDLLMAIN entry = m->entry;
    m->attached = false;
    entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    m = Find(value);  // DllMain may have changed the table
    if (!m) return TRUE;
  }
  void* dl = m->dl;
  s.modules.erase(value);
  lock.unlock();
  RunUnloadCallbacks(value);
  if (dl) dlclose(dl);
  return TRUE;
}

PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  uintptr_t value = hModule ? Value(hModule) : kProcessHandle;
  if (!IsKnown(value)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Ordinals (values below 0x10000 in place of a name) are not kept.
  if (reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // The name as the caller gave it: it is copied only to look it up among
  // hidden exports.
  const char* function = lpProcName;
  if (!s.hiddenExports.empty()) {
    const std::string name(function);
    if (s.hiddenExports.count({KeyOfModule(value), name}) || s.hiddenExports.count({u"", name})) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
  }
  void* sym = nullptr;
  if (IsBuiltInHandle(value)) {
    // The layer's own functions; its hooks and internal C++ names are no
    // module's exports.
    if (strncmp(function, "Platform", 8) != 0 && function[0] != '_')
      for (const LayerLibrary& library : LayerLibrariesNow())
        if ((sym = OwnSymbol(library.handle, library.base, function))) break;
  } else if (value == kProcessHandle) {
    sym = OwnSymbol(ProgramHandle(), ProgramBase(), function);
  } else {
    Module* m = Find(value);
    if (m->kind == Kind::Code) sym = OwnSymbol(m->dl, m->base, function);
  }
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

PLATFORM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  uintptr_t value = LookUp(lpModuleName);
  if (!value) return Fail(ERROR_MOD_NOT_FOUND);
  return Handle(value);
}

PLATFORM_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return GetModuleHandleW(nullptr);
  std::u16string name = FromAnsi(lpModuleName);
  return GetModuleHandleW(name.c_str());
}

PLATFORM_API BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  constexpr DWORD kKnown = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                           GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (phModule) *phModule = nullptr;
  if (!phModule || (dwFlags & ~kKnown) ||
      ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) ||
      ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) && !lpModuleName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  uintptr_t value = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
                        ? Value(ModuleFromAddress(reinterpret_cast<const void*>(lpModuleName)))
                        : LookUp(lpModuleName);
  if (!value) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (Module* m = Find(value)) {
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN)
      m->pinned = true;
    else if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
      ++m->refs;
  }
  *phModule = Handle(value);
  return TRUE;
}

PLATFORM_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  {
    // A loaded module's path goes from its record into the buffer, under
    // the lock, without a copy between.
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    const uintptr_t value = hModule ? Value(hModule) : kProcessHandle;
    if (value != kProcessHandle && !IsBuiltInHandle(value))
      if (const Module* m = Find(value)) return CopyPath(m->path, lpFilename, nSize);
  }
  std::u16string path;
  if (!ModulePlatformPath(hModule, path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyPath(path, lpFilename, nSize);
}

PLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::u16string path;
  if (!ModulePlatformPath(hModule, path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!PathBufferUsable(lpFilename, nSize)) return 0;
  // Converted a character at a time, so that a path too long is cut between
  // characters and a double-byte character is never split.
  std::string text;
  bool cut = false;
  for (size_t i = 0; i < path.size();) {
    size_t units = (path[i] >= 0xD800 && path[i] < 0xDC00 && i + 1 < path.size()) ? 2 : 1;
    std::string bytes = Utf16ToMultiByte(CP_ACP, std::u16string_view(path).substr(i, units));
    if (text.size() + bytes.size() > nSize - 1) {
      cut = true;
      break;
    }
    text += bytes;
    i += units;
  }
  memcpy(lpFilename, text.data(), text.size());
  lpFilename[text.size()] = 0;
  if (!cut) return static_cast<DWORD>(text.size());
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
}

PLATFORM_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE) { return TRUE; }

PLATFORM_API BOOL WINAPI SetDefaultDllDirectories(DWORD DirectoryFlags) {
  if (DirectoryFlags & ~kSearchFlags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.defaultSearch = DirectoryFlags;
  return TRUE;
}

PLATFORM_API BOOL PlatformHideModule(LPCWSTR name, BOOL hide) {
  if (!name || !*name) return FALSE;
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  std::u16string key = HideKey(std::u16string_view(name, Utf16Length(name)));
  if (hide)
    s.hiddenModules.insert(key);
  else
    s.hiddenModules.erase(key);
  return TRUE;
}

PLATFORM_API BOOL PlatformHideExport(LPCWSTR module, LPCSTR function, BOOL hide) {
  if (!function || !*function || (module && !*module)) return FALSE;
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  std::pair<std::u16string, std::string> key{
      module ? HideKey(std::u16string_view(module, Utf16Length(module))) : std::u16string(), function};
  if (hide)
    s.hiddenExports.insert(key);
  else
    s.hiddenExports.erase(key);
  return TRUE;
}

PLATFORM_API void PlatformResetModuleHiding(void) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.hiddenModules.clear();
  s.hiddenExports.clear();
}

PLATFORM_API BOOL PlatformSetProcessModulePath(LPCWSTR path) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!path) {
    s.processPath.clear();
    return TRUE;
  }
  std::u16string canon;
  if (!CanonicalPath(path, canon)) return FALSE;
  s.processPath = canon;
  return TRUE;
}

namespace platform {

const char16_t* BuiltInModuleFileName(size_t index) { return index < kBuiltInCount ? kBuiltInNames[index] : nullptr; }

}  // namespace platform
