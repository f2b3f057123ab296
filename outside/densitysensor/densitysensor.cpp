// The density-sensor library stand-in: simulated readings per printer.
#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "platform/base/types.h"
#include "platform/system/registry.h"

namespace {

constexpr const char16_t* kReadingsKey = u"SOFTWARE\\Morvane\\Simulated Density Sensor";
// The caller's text buffer must hold this many bytes, because Read clears them all.
constexpr size_t kTextSize = 512;
constexpr DWORD kNoReading = 0x1;

// The stored result and text of a printer.
DWORD Read(const std::u16string& printer, char* text) {
  // Clearing before the first test means that a failed lookup leaves an empty text, and a short
  // one is followed by zeros.
  if (text) memset(text, 0, kTextSize);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kReadingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return kNoReading;
  // Room for a 4-byte result and the longest text; a larger registry value makes the query fail
  // and counts as no reading.
  std::string data(4 + kTextSize, '\0');
  DWORD type = 0, size = static_cast<DWORD>(data.size());
  LSTATUS status =
      RegQueryValueExW(key, printer.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_BINARY || size < 4) return kNoReading;
  // The result is little-endian: bytes 2C 01 00 00 give 300. The unsigned casts stop bytes above
  // 7F from being sign-extended.
  DWORD result = static_cast<DWORD>(static_cast<unsigned char>(data[0])) |
                 (static_cast<DWORD>(static_cast<unsigned char>(data[1])) << 8) |
                 (static_cast<DWORD>(static_cast<unsigned char>(data[2])) << 16) |
                 (static_cast<DWORD>(static_cast<unsigned char>(data[3])) << 24);
  if (text) memcpy(text, data.data() + 4, size - 4);
  return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __attribute__((visibility("default"))) DWORD WINAPI DCS_GetSensorDensityA(LPCSTR printerName, LPSTR text,
                                                                                     DWORD) {
  // Without a name the result is 0 and the text is left untouched, unlike a failed lookup.
  if (!printerName) return 0;
  return Read(platform::MultiByteToUtf16(CP_ACP, printerName), text);
}

extern "C" __attribute__((visibility("default"))) WORD WINAPI DCS_GetSensorDensityW(LPCWSTR printerName, LPSTR text,
                                                                                    DWORD) {
  if (!printerName) return 0;
  // Only the low 16 bits of the stored result are returned.
  return static_cast<WORD>(Read(printerName, text));
}
