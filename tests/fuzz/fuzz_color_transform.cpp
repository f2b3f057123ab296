// The colour module's opening of a serialised colour transform, which may
// arrive from any application by escape. The input's first four bytes are
// set to its length, as the plug-in checks before handing a blob over
// (ColorTransformBlobFits); the rest is the fuzzer's.
#include <dlfcn.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "interfaces/color_module_abi.h"

namespace {

struct Module {
  PFN_CopyColorTransformMToH open = nullptr;
  PFN_FreeColorTransform free = nullptr;
  PFN_TranslateColors colors = nullptr;
  Module() {
    // The stand-ins are built into bin/ beside the fuzz/ folder.
    char exe[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/'));
    std::string path = dir.substr(0, dir.rfind('/')) + "/bin/ZDHGCMSU.so";
    void* h = dlopen(path.c_str(), RTLD_NOW);
    if (!h) {
      fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
      return;
    }
    open = reinterpret_cast<PFN_CopyColorTransformMToH>(dlsym(h, "CopyColorTransformMToH"));
    free = reinterpret_cast<PFN_FreeColorTransform>(dlsym(h, "FreeColorTransform"));
    colors = reinterpret_cast<PFN_TranslateColors>(dlsym(h, "TranslateColors"));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Module module;
  if (!module.open || !module.free || !module.colors || size < 4 || size > (1u << 20)) return 0;
  std::vector<uint8_t> blob(data, data + size);
  blob[0] = uint8_t(size >> 24);
  blob[1] = uint8_t(size >> 16);
  blob[2] = uint8_t(size >> 8);
  blob[3] = uint8_t(size);
  if (!ColorTransformBlobFits(blob.data(), blob.size())) return 0;
  HANDLE t = module.open(blob.data());
  if (t) {
    const WORD rgb[6] = {0, 0x8080, 0xFFFF, 0x1234, 0xFFFF, 0};
    WORD cmyk[8];
    module.colors(t, rgb, 2, COLOR_KIND_RGB, cmyk, COLOR_KIND_CMYK);
    module.free(t);
  }
  return 0;
}
