// The program's string table.
#include <cstring>

#include "dcsloader/dcsloader.h"

namespace dcs {

namespace {

struct Text {
  UINT id;
  const char* text;
};

// LoadText searches from the top and takes the first match, so each id should appear once.
constexpr Text kTexts[] = {
    {kTextLibraryFile, "ZDHKLDCS.DLL"},
    {kTextServiceName, "VEK ZDHK DCS Loader"},
    {kTextDisplayName, "VEK ZDHK DCS Loader"},
    {kTextRunServicesKey, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices"},
    {kTextVendorKey, "Software\\Morvane\\"},
};

}  // namespace

int LoadText(UINT id, char* buf, int size) {
  if (!buf || size <= 0) return 0;
  // Done before the search, so an unknown id leaves an empty string.
  buf[0] = '\0';
  for (const Text& t : kTexts) {
    if (t.id != id) continue;
    // Longer texts are cut: with size 8 the 12-character library name gives 7 characters, and 7 is
    // returned.
    size_t n = strnlen(t.text, static_cast<size_t>(size - 1));
    memcpy(buf, t.text, n);
    buf[n] = '\0';
    return static_cast<int>(n);
  }
  return 0;
}

}  // namespace dcs
