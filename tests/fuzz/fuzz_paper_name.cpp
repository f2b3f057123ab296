// Formats arbitrary paper-name formats, as they come from the settings data,
// into buffers of every small size: nothing may be written past the buffer
// and the result always ends inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "settings/capability_lookups.h"
#include "settings/global_tables.h"
#include "settings/model_caps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  static ModelCaps caps;
  memset(&caps, 0, sizeof caps);
  caps.activePapers.count = 1;
  caps.activePapers.entries[0] = 0;
  PaperTableRow& row = g_paperTable[0];
  memset(&row, 0, sizeof row);
  row.code = 256;
  row.flags = static_cast<int16_t>(data[0] & 1 ? PAPER_FLAG_VARIABLE_SIZE : 0);
  BOOL inch = (data[0] & 2) ? TRUE : FALSE;
  int16_t width = static_cast<int16_t>(data[1] | (data[2] << 8));
  int16_t length = static_cast<int16_t>(data[3] | (data[4] << 8));
  INT bufferChars = 1 + data[5] % 80;
  size_t chars = (size - 6) / 2;
  if (chars >= kPaperNameChars) chars = kPaperNameChars - 1;
  memcpy(row.name, data + 6, chars * 2);
  // A heap block of exactly the given size, so that the sanitizer sees any
  // write past it.
  WCHAR* buffer = static_cast<WCHAR*>(malloc(sizeof(WCHAR) * bufferChars));
  GetPaperName(&caps, 0, buffer, bufferChars, width, length, inch);
  bool terminated = false;
  for (INT i = 0; i < bufferChars; ++i) terminated |= buffer[i] == 0;
  free(buffer);
  if (!terminated) abort();
  return 0;
}
