// The colour-transform library's reading of its cache files, which lie in
// the user's data folder where anything may have written them. A file it
// accepts holds a whole device link and gives the same bytes again when its
// parts are written anew.
#include <stdint.h>
#include <string.h>

#include "interfaces/color_module_abi.h"
#include "outside/colortransform/link_cache.h"
#include "tests/fuzz/fuzz_check.h"

#define CHECK(c) FuzzCheckAt((c), __FILE__, __LINE__, #c)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  outside::LinkCacheKey key;
  const uint8_t* profile = nullptr;
  size_t profileSize = 0;
  if (!outside::DecodeLinkCache(data, size, key, profile, profileSize)) return 0;
  CHECK(profile >= data && profileSize <= size && profile + profileSize <= data + size);
  CHECK(ColorTransformBlobFits(profile, profileSize));
  CHECK(profileSize >= 4 && (uint32_t(profile[0]) << 24 | uint32_t(profile[1]) << 16 | uint32_t(profile[2]) << 8 |
                             profile[3]) == profileSize);
  const std::vector<uint8_t> again = outside::EncodeLinkCache(key, profile, profileSize);
  CHECK(again.size() == size && memcmp(again.data(), data, size) == 0);
  return 0;
}
