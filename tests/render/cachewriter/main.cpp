// render_cachewriter: builds the global tables cache and the model caches of
// the named drivers on the machine chosen by ZD_MACHINE, from the driver
// package's data files, as the user-interface plug-in's full refresh does.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "settings/dat_file.h"
#include "settings/model_database.h"
#include "settings/process_lock.h"

namespace {

void Usage() {
  std::puts(
      "usage: render_cachewriter DRIVER...\n"
      "Writes the model caches of each DRIVER (a driver name installed on the\n"
      "machine in ZD_MACHINE) and the global tables cache, read from the data\n"
      "files of the machine's driver folder. Exit 0 when every record loaded.");
}

// Widens each byte to one UTF-16 unit without decoding. The unsigned pointer matters: byte 0xE9
// becomes U+00E9, where a signed char would be sign-extended to 0xFFE9.
std::u16string Utf16(const char* text) {
  std::u16string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) out.push_back(*p);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first, so argv[1] is not compared when no argument was given. That case
  // exits with 2, an explicit request for help with 0.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage();
    return argc < 2 ? 2 : 0;
  }
  std::u16string plugin = std::u16string(platform::kDriverDir) + u"\\ZDHK_UI.DLL";
  // The process takes the plug-in's path before its state is set up, so that it counts as the
  // module in the driver folder.
  if (!PlatformSetProcessModulePath(plugin.c_str()) || !InitProcessState(GetModuleHandleW(nullptr))) {
    std::fputs("render_cachewriter: cannot take the driver folder\n", stderr);
    return 1;
  }
  WCHAR folder[MAX_PATH];
  if (!GetCacheFolder(folder, MAX_PATH)) {
    std::fputs("render_cachewriter: no cache folder\n", stderr);
    return 1;
  }
  SHCreateDirectoryExW(nullptr, folder, nullptr);
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    std::u16string name = Utf16(argv[i]);
    DataVersions versions{};
    RefreshModelDatabase(name.c_str(), &versions, TRUE);
    const ModelRecord* record = FindModelRecord(name.c_str());
    // A record can exist without having loaded, so both are tested. A failure is only counted, and
    // the drivers after it still get their caches.
    if (!record || !record->loaded) {
      std::fprintf(stderr, "render_cachewriter: no model record for %s\n", argv[i]);
      ++failures;
    }
  }
  FreeModelDatabase();
  FreeProcessState();
  return failures ? 1 : 0;
}
