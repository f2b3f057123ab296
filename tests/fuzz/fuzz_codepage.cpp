// Code-page conversions of arbitrary bytes and UTF-16 text: the size asked
// first must match the conversion, a buffer one short must fail cleanly, and
// nothing may be read or written outside the buffers given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/base/text.h"

namespace {

// The first input byte picks a page from this table, the second picks strict or lenient flags, and
// the rest is converted twice: by Bytes as narrow text and by Units as UTF-16. Both ask for the
// size first, then convert into heap buffers of exactly that size and of one less, so a sanitizer
// can notice an access past the end. A broken expectation aborts, which makes the fuzzer keep the
// input.
const UINT kPages[] = {CP_UTF8, 1252, 437, 850, 932, 936, 949, 950};

void Check(bool ok) {
  if (!ok) std::abort();
}

void Bytes(UINT cp, DWORD flags, const char* data, int size) {
  int n = MultiByteToWideChar(cp, flags, data, size, nullptr, 0);
  // Strict flags may refuse malformed input; that is a valid answer, not a failure.
  if (n <= 0) return;
  std::vector<WCHAR> exact(static_cast<size_t>(n));
  Check(MultiByteToWideChar(cp, flags, data, size, exact.data(), n) == n);
  if (n > 1) {
    std::vector<WCHAR> shorter(static_cast<size_t>(n - 1));
    Check(MultiByteToWideChar(cp, flags, data, size, shorter.data(), n - 1) == 0);
  }
  // And back again.
  int m = WideCharToMultiByte(cp, 0, exact.data(), n, nullptr, 0, nullptr, nullptr);
  // Flags are 0 here, so characters the page lacks are replaced and some output must remain.
  Check(m > 0);
  std::vector<char> back(static_cast<size_t>(m));
  Check(WideCharToMultiByte(cp, 0, exact.data(), n, back.data(), m, nullptr, nullptr) == m);
}

void Units(UINT cp, DWORD flags, const WCHAR* data, int size) {
  BOOL used = FALSE;
  // The call rejects a used-default pointer for UTF-8.
  BOOL* usedArg = cp == CP_UTF8 ? nullptr : &used;
  int n = WideCharToMultiByte(cp, flags, data, size, nullptr, 0, nullptr, usedArg);
  if (n <= 0) return;
  std::vector<char> exact(static_cast<size_t>(n));
  Check(WideCharToMultiByte(cp, flags, data, size, exact.data(), n, nullptr, usedArg) == n);
  if (n > 1) {
    std::vector<char> shorter(static_cast<size_t>(n - 1));
    Check(WideCharToMultiByte(cp, flags, data, size, shorter.data(), n - 1, nullptr, usedArg) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  UINT cp = kPages[data[0] % std::size(kPages)];
  bool strict = data[1] & 1;
  const char* text = reinterpret_cast<const char*>(data + 2);
  int len = static_cast<int>(size - 2);
  if (len > 0) Bytes(cp, strict ? MB_ERR_INVALID_CHARS : 0, text, len);
  // An odd last byte is dropped: 7 input bytes leave 5 of text, hence 2 units.
  std::vector<WCHAR> units(static_cast<size_t>(len) / 2);
  if (!units.empty()) {
    // Copied because the text may not be aligned for WCHAR.
    std::memcpy(units.data(), text, units.size() * sizeof(WCHAR));
    // WC_ERR_INVALID_CHARS is accepted for UTF-8 but not for these other pages, so strict means no
    // best-fit mapping there.
    DWORD flags = cp == CP_UTF8 ? (strict ? WC_ERR_INVALID_CHARS : 0) : (strict ? WC_NO_BEST_FIT_CHARS : 0);
    Units(cp, flags, units.data(), static_cast<int>(units.size()));
  }
  return 0;
}
