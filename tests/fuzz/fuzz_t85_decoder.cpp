// The job inspector's T.85 decoder on damaged stripe data: the first 20
// bytes are the image header (its width and height kept small), the rest
// the data. It decodes every line in order or refuses with a reason, and
// never reads beyond the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tools/zdjob/t85_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 20) return 0;
  zdjob::T85Header header;
  std::string error;
  if (!zdjob::ReadT85Header(data, header, error)) {
    FuzzCheckAt(!error.empty(), __FILE__, __LINE__, "a refused header has a reason");
    return 0;
  }
  if (header.width > 4096 || header.height > 4096) return 0;
  // The data copied alone, so that a read past them is caught.
  const std::vector<uint8_t> stripes(data + 20, data + size);
  uint32_t next = 0;
  const bool ok = zdjob::DecodeT85(
      header, stripes.data(), stripes.size(),
      [&next](uint32_t y, const uint8_t*) {
        FuzzCheckAt(y == next, __FILE__, __LINE__, "lines in order");
        ++next;
      },
      error);
  FuzzCheckAt(ok ? next == header.height : !error.empty(), __FILE__, __LINE__, "every line or a reason");
  return 0;
}
