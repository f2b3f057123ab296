// The installation information `zdmachine install` reads (the input: the
// package's one .INF file), installed from a package folder that holds every
// file the shipped list names (stand-ins of a few bytes, and the package's
// own ZDHK.DAT, which names the drivers) onto a new machine for each input.
// A list the installer refuses says why and leaves nothing of itself in the
// machine's INF folder; a list it takes registers every driver with files
// the spooler finds in the driver folder. No file lands outside the
// machine's folders whatever the list names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/profile.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/machine_root.h"
#include "tools/zdmachine/machine_setup.h"

namespace fs = std::filesystem;

namespace {

std::string g_package;  // the package folder, beside the machine
std::string g_machine;  // the machine folder, brought back to new for each input
std::unordered_set<std::string> g_newMachine;  // what a new machine holds
// The folders of a new machine, each with its folders, parents first.
struct Folder {
  std::string path;
  std::vector<size_t> children;
};
std::vector<Folder> g_folders;
constexpr struct timespec kUntouched = {1, 0};  // a new machine's folders' time, long past
struct timespec g_baseTime, g_packageTime;  // when the fuzz and package folders last changed

bool WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

// A broken promise stops the run, naming its line.
#define Check(ok) FuzzCheckAt((ok), __FILE__, __LINE__)

// When a folder's list of names last changed.
struct timespec Changed(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) abort();
  return st.st_mtim;
}

bool Same(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Every entry below `folder`, files and folders, added to `entries`.
void Walk(const std::string& folder, std::vector<std::string>& entries) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    std::string path = folder + "/" + entry->d_name;
    entries.push_back(path);
    if (entry->d_type == DT_DIR) Walk(path, entries);
  }
  closedir(dir);
}

// A folder's list of names changed since it was new: its time is no
// longer the long-past one it was set to.
bool Touched(const std::string& folder) {
  struct stat st {};
  return stat(folder.c_str(), &st) != 0 || st.st_mtim.tv_sec != kUntouched.tv_sec ||
         st.st_mtim.tv_nsec != kUntouched.tv_nsec;
}

// A folder that cannot take the time (gone) is listed every time.
void SetUntouched(const std::string& folder) {
  const struct timespec times[2] = {kUntouched, kUntouched};
  utimensat(AT_FDCWD, folder.c_str(), times, 0);
}

// The machine as it was new: what an install added goes (the registry and
// the spooler's state with it); quicker than making the machine again. A
// name added to or removed from a folder changes the folder's time, so
// only the folders whose time changed are listed.
void RenewFolder(size_t index) {
  const Folder& folder = g_folders[index];
  if (Touched(folder.path)) {
    std::vector<std::string> entries;
    if (DIR* dir = opendir(folder.path.c_str())) {
      while (const dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
          entries.push_back(folder.path + "/" + entry->d_name);
      closedir(dir);
    }
    std::error_code ec;
    for (const std::string& entry : entries)
      if (!g_newMachine.count(entry)) fs::remove_all(entry, ec);
    SetUntouched(folder.path);
  }
  for (size_t child : folder.children) RenewFolder(child);
}

void RenewMachine() { RenewFolder(0); }

// The folder tree below `folder` (index `index` in g_folders).
void ListFolders(size_t index) {
  const std::string path = g_folders[index].path;
  std::vector<std::string> entries;
  Walk(path, entries);
  for (const std::string& entry : entries) {
    if (entry.rfind('/') != path.size() || !fs::is_directory(entry)) continue;  // only its own folders
    g_folders.push_back(Folder{entry, {}});
    const size_t child = g_folders.size() - 1;
    g_folders[index].children.push_back(child);
    ListFolders(child);
  }
  SetUntouched(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string base = zdfuzz::MakeMachineRoot("zdfuzz_inf");
  std::string error;
  g_package = base + "/package";
  g_machine = base + "/machine";
  Check(fs::create_directories(g_package));
  // The shipped package's file names, each a stand-in but the driver list.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ZD_PACKAGE_DIR, ec)) {
    const std::string name = entry.path().filename().string();
    if (name == "ZDHK.INF") continue;
    if (name == "ZDHK.DAT") {
      fs::copy_file(entry.path(), g_package + "/" + name, ec);
      Check(!ec);
    } else {
      Check(WriteFile(g_package + "/" + name, name.data(), name.size()));
    }
  }
  Check(!ec);
  Check(zdmachine::OpenMachine(g_machine, error));
  std::vector<std::string> entries;
  Walk(g_machine, entries);
  g_newMachine.insert(entries.begin(), entries.end());
  g_folders.push_back(Folder{g_machine, {}});
  ListFolders(0);
  Check(WriteFile(g_package + "/ZDHK.INF", "", 0));
  g_baseTime = Changed(base);
  g_packageTime = Changed(g_package);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RenewMachine();
  std::string error;
  Check(WriteFile(g_package + "/ZDHK.INF", data, size));
  // The files the install writes are read once from disk, then from memory.
  PlatformKeepProfileReads(TRUE);

  const bool installed = zdmachine::InstallDriverPackage(g_package, error);
  std::string infFolder;
  DWORD code = 0;
  Check(platform::MapPath(u"C:\\Windows\\INF", infFolder, code));
  if (!installed) {
    // A refusal names what is wrong, and the list is not kept.
    Check(!error.empty());
    Check(!fs::exists(infFolder + "/ZDHK.INF"));
  } else {
    const std::vector<std::u16string> drivers = zdmachine::InstalledDriverNames();
    Check(!drivers.empty());
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    Check(EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count) && count > 0);
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    for (const std::u16string& driver : drivers) {
      bool found = false;
      for (DWORD i = 0; i < count; ++i) {
        if (!info[i].pName || !platform::NamesEqualNoCase(info[i].pName, driver)) continue;
        found = true;
        for (LPWSTR file : {info[i].pDriverPath, info[i].pConfigFile, info[i].pDataFile}) {
          Check(file != nullptr);
          std::string path;
          Check(platform::MapPath(file, path, code) && fs::is_regular_file(path));
        }
      }
      Check(found);
    }
  }
  // The package folder holds what it held, and nothing landed beside the
  // machine (a listed name is never a path).
  Check(Same(Changed(g_package), g_packageTime));
  Check(Same(Changed(fs::path(g_package).parent_path().string()), g_baseTime));
  // What the reads keep goes with the input (an input that leaves more
  // allocated than it found is run again to look for leaks).
  PlatformKeepProfileReads(TRUE);
  return 0;
}
