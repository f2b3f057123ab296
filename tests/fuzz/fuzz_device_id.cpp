// The language monitor's IEEE 1284 device-ID parser on arbitrary bytes: it
// reads at most the bytes given (and at most 1024), never writes into them,
// and its PJL answer agrees with the languages word.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "langmon/device_id.h"
#include "langmon/monitor_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that any read past the input is caught.
  std::vector<char> input(data, data + size);
  std::vector<char> before = input;
  DWORD languages = 0;
  BOOL pjl = DetectLanguagesFromDeviceId(input.data(), input.size(), &languages);
  if ((pjl != FALSE) != ((languages & LANG_PJL) != 0)) std::abort();
  if (input != before) std::abort();
  if (ParseDeviceId(input.data(), input.size()) != languages) std::abort();
  // A token is classified by its prefix alone.
  std::vector<char> token(input);
  token.push_back('\0');
  ClassifyCommandSet(token.data());
  return 0;
}
