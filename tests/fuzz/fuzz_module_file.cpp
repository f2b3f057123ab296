// The check a module file passes before it is loaded: any bytes give an
// answer, never a crash or a read past the data. The same bytes as a file
// give the same answer.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/system/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ModuleFileType image = platform::ClassifyModuleImage(data, size);
  if (image == platform::ModuleFileType::Missing) abort();

  static const std::string path = [] {
    char tmpl[] = "/tmp/zdfuzzmod.XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return 0;
  bool written = fwrite(data, 1, size, file) == size;
  if (fclose(file) != 0 || !written) return 0;
  if (platform::ClassifyModuleFile(path) != image) abort();
  return 0;
}
