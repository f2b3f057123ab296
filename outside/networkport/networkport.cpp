// The network-port helper stand-in: a printer is on the maker's network port
// when the machine's registry names an address for it.
#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "platform/base/types.h"
#include "platform/system/registry.h"

namespace {

constexpr const char16_t* kPortsKey = u"SOFTWARE\\Morvane\\Simulated Network Ports";
constexpr DWORD kAddressSize = 260;

// The address text of a printer; empty when it has none.
std::string Address(LPCSTR printerName) {
  if (!printerName || !*printerName) return {};
  std::u16string name = platform::MultiByteToUtf16(CP_ACP, printerName);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPortsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char16_t data[kAddressSize] = {};
  DWORD type = 0, size = sizeof data - sizeof(char16_t);
  LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  return platform::Utf16ToMultiByte(CP_ACP, data);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __attribute__((visibility("default"))) BOOL WINAPI IsValidPort(LPCSTR printerName) {
  return Address(printerName).empty() ? FALSE : TRUE;
}

extern "C" __attribute__((visibility("default"))) BOOL WINAPI GetIPAddress(LPCSTR printerName, LPSTR buffer,
                                                                           DWORD size) {
  if (!buffer || size == 0) return FALSE;
  std::string address = Address(printerName);
  if (address.empty() || address.size() >= size) return FALSE;
  memcpy(buffer, address.c_str(), address.size() + 1);
  return TRUE;
}
