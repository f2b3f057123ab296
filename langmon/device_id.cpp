// Language detection from the IEEE 1284 device ID: a run of "KEY:value;"
// pairs. Only the first COMMAND SET: or CMD: value counts; its tokens are
// separated by commas.
#include "langmon/device_id.h"

#include <cstring>

#include "langmon/monitor_records.h"

namespace {

constexpr int kMaxTokens = 8;

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

}  // namespace

DWORD ClassifyCommandSet(const char* token) {
  struct Entry {
    const char* prefix;
    DWORD bit;
  };
  static const Entry kSets[] = {
      {"PJL", LANG_PJL},
      {"QUELM-C", LANG_QUELMC},
      {"QUELMC", LANG_QUELMC},
      {"SDL", LANG_SDL},
      {"POSTSCRIPT", LANG_POSTSCRIPT},
      {"PCLXL", LANG_PCLXL},
      {"ENHANCED PCL", LANG_PCL},
      {"HP ENHANCED PCL", LANG_PCL},
      {"PCL", LANG_PCL},
      {"ZDEL", LANG_ZDEL},
      {"QUELMWINDOWS", LANG_QUELMWINDOWS},
      {"TQL3", LANG_TQL3},
      {"ESCP", LANG_ESCP},
  };
  for (const Entry& e : kSets)
    if (StartsWith(token, e.prefix)) return e.bit;
  return LANG_OTHER;
}

DWORD ParseDeviceId(const char* deviceId, size_t length) {
  if (!deviceId) return 0;
  // A bounded, NUL-terminated copy that the parse may cut into pieces.
  char text[LM_DEVICE_ID_SIZE + 1];
  size_t n = 0;
  while (n < length && n < LM_DEVICE_ID_SIZE && deviceId[n]) {
    text[n] = deviceId[n];
    ++n;
  }
  text[n] = '\0';

  DWORD languages = 0;
  bool commandSetTaken = false;
  char* pos = text;
  for (;;) {
    char* colon = strchr(pos, ':');
    if (!colon) break;
    size_t keyLength = static_cast<size_t>(colon - pos) + 1;
    bool commandSetKey = (keyLength == 12 && strncmp(pos, "COMMAND SET:", 12) == 0) ||
                         (keyLength == 4 && strncmp(pos, "CMD:", 4) == 0);
    char* value = colon + 1;
    char* end = strchr(value, ';');
    if (end) *end = '\0';
    if (commandSetKey && !commandSetTaken) {
      commandSetTaken = true;
      char* token = value;
      for (int count = 1;; ++count) {
        char* comma = strchr(token, ',');
        if (comma) *comma = '\0';
        languages |= ClassifyCommandSet(token);
        if (count == kMaxTokens) return languages;  // the rest of the device ID is not parsed
        if (!comma) break;
        token = comma + 1;
      }
    }
    if (!end) break;
    pos = end + 1;
  }
  return languages;
}

BOOL DetectLanguagesFromDeviceId(const char* deviceId, size_t length, DWORD* languages) {
  DWORD word = ParseDeviceId(deviceId, length);
  if (languages) *languages = word;
  return (word & LANG_PJL) ? TRUE : FALSE;
}
