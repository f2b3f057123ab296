// Icons from resource libraries: the RT_GROUP_ICON directory and the RT_ICON
// image parsers, and the choice of an image. The first byte picks the
// parser (even: directory, odd: image), the rest is the resource.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/window/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A copy of exactly the resource's bytes, so that a read past it is seen.
  std::vector<BYTE> resource(data + 1, data + size);
  const BYTE* bytes = resource.empty() ? nullptr : resource.data();
  if ((data[0] & 1) == 0) {
    std::vector<platform::IconDirEntry> entries;
    if (platform::ParseIconDirectory(bytes, resource.size(), entries)) {
      if (entries.empty()) std::abort();
      int chosen = platform::ChooseIconEntry(entries, 32, 32);
      if (chosen < 0 || static_cast<size_t>(chosen) >= entries.size()) std::abort();
    }
  } else {
    platform::IconImage image;
    if (platform::ParseIconImage(bytes, resource.size(), image)) {
      size_t n = static_cast<size_t>(image.width) * image.height;
      if (image.pixels.size() != n || image.mask.size() != n) std::abort();
    }
  }
  return 0;
}
