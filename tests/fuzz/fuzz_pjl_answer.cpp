// The language monitor's PJL answer parsers on arbitrary printer answers:
// status blocks, the DINQUIRE answer and the memory answers. Every parse
// stays within the bytes given (an exact-size copy) and leaves them as they
// were; the memory value is -1 or fits 32 bits.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "langmon/pjl_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> answer(data, data + size);
  const std::vector<char> before = answer;
  const DWORD length = static_cast<DWORD>(answer.size());
  StatusReport* reports = nullptr;
  DWORD count = 0, pages = 0;
  BOOL ok = ParsePjlStatus(answer.data(), length, &reports, &count, &pages);
  DWORD walked = 0;
  for (StatusReport* r = reports; r; r = r->next) {
    ++walked;
    if (r->first.index != 1 || r->furtherCount > PJL_MAX_FURTHER_CODES || r->online > 1) std::abort();
  }
  if (walked != count || (ok != FALSE) != (count > 0)) std::abort();
  FreeStatusReports(reports);
  DWORD used = length, primary = 0, secondary = 0, online = 0;
  ApplyStatusReports(nullptr, answer.data(), &used, &primary, &secondary, &online);
  if (used != 0) std::abort();
  char out[16];
  DWORD outLength = 0;
  if (ParseDinquireAnswer(nullptr, answer.data(), length, out, sizeof out, &outLength) && outLength > sizeof out)
    std::abort();
  for (const char* echo : {"@PJL INFO CONFIG\r\n", "@PJL INFO MEMORY\r\n"}) {
    LONGLONG value = ParseMemoryAnswer(answer.data(), length, echo, echo[10] == 'C' ? "MEMORY=" : "TOTAL=", nullptr);
    if (value < -1 || value > 0xFFFFFFFFLL) std::abort();
  }
  if (answer != before) std::abort();
  return 0;
}
