// DcsLoaderDriverList and the printers that use its drivers; the 9x start
// entry.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dcsloader/dcsloader.h"
#include "platform/base/text.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/system/registry.h"

namespace dcs {

namespace {

// Counts the closing NUL, so the longest name ReadList takes has 63 characters.
constexpr DWORD kNameChars = 64;

}  // namespace

std::u16string Wide(const char* text) {
  // With length -1 the count includes the NUL: "abc" gives 4, and the string is cut back to 3
  // after the conversion. A failed conversion gives an empty string.
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

std::string Narrow(const WCHAR* text) {
  // Printer records can hold null strings, for example the share name of a printer that is not
  // shared.
  if (!text) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// 311 + 301: the list key below HKLM.
std::u16string ListKeyPath() {
  char vendor[256] = {}, display[64] = {};
  LoadText(kTextVendorKey, vendor, sizeof vendor);
  LoadText(kTextDisplayName, display, sizeof display);
  // The vendor text brings its own closing backslash, so plain joining makes a valid path.
  std::string path = std::string(vendor) + display;
  return Wide(path.c_str());
}

// An unknown id gives an empty string, since LoadText then leaves the buffer empty.
std::u16string TextW(UINT id) {
  char buf[256] = {};
  LoadText(id, buf, sizeof buf);
  return Wide(buf);
}

// 311 without its closing backslash, for the calls that open it.
std::u16string VendorKeyPath() {
  std::u16string path = TextW(kTextVendorKey);
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  return path;
}

namespace {

struct PrinterDriver {
  std::string driver;
  bool shared;
};

// EnumPrinters (local and connections, level 2) as pairs. `status`: 0 the
// printers were read, 2 there are none (the size query needs 0 bytes and
// succeeded), 4 they cannot be read.
DWORD ReadPrinters(std::vector<PrinterDriver>& printers, bool sizeQueryMustFail) {
  printers.clear();
  DWORD needed = 0, count = 0;
  // Size query: with no buffer it normally fails with ERROR_INSUFFICIENT_BUFFER and puts the bytes
  // required into needed. Another error means that the printers cannot be read.
  BOOL ok = EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count);
  if (!ok && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return kStateUnreadable;
  // With sizeQueryMustFail a query that succeeds with 0 bytes counts as unreadable instead of as
  // no printers.
  if (needed == 0) return ok && !sizeQueryMustFail ? kNoPrinterUsesListedDriver : kStateUnreadable;
  auto* buffer = static_cast<BYTE*>(calloc(needed, 1));
  if (!buffer) return kStateUnreadable;
  DWORD result = kStateUnreadable;
  // This can still fail when a printer is added after the size query; result then stays
  // kStateUnreadable.
  if (EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer, needed, &needed, &count)) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
    // The names point into buffer, so Narrow has to copy them before it is freed.
    for (DWORD i = 0; i < count; ++i)
      printers.push_back({Narrow(info[i].pDriverName), (info[i].Attributes & PRINTER_ATTRIBUTE_SHARED) != 0});
    // Here the value 0 says only that the printers were read; whether one uses a listed driver is
    // for the caller to find out.
    result = kSharedPrinterUsesListedDriver;
  }
  free(buffer);
  return result;
}

// The list's value names, in order; a name of 64 characters or more ends
// the list there. FALSE when value 0 cannot be read.
BOOL ReadList(HKEY key, std::vector<std::string>& names) {
  names.clear();
  for (DWORD index = 0;; ++index) {
    WCHAR name[kNameChars] = {};
    // Reset for each value, because the call overwrites it with the length of the name it read.
    DWORD chars = kNameChars;
    // The end of the list and a name too long for the buffer both end the loop here, and the names
    // read so far are kept.
    if (RegEnumValueW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(Narrow(name));
  }
  return !names.empty();
}

}  // namespace

DWORD RegisteredDriverState() {
  std::vector<PrinterDriver> printers;
  DWORD status = ReadPrinters(printers, false);
  // Passes on "no printers" and "unreadable" before the list is opened.
  if (status != kSharedPrinterUsesListedDriver) return status;
  HKEY key = nullptr;
  // A list key that is gone lists no driver: its last driver was deleted
  // (and the list with it), so no printer uses a listed driver and the
  // service goes too. A list that cannot be read is another matter.
  LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, ListKeyPath().c_str(), 0, KEY_ALL_ACCESS, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return kNoPrinterUsesListedDriver;
  if (opened != ERROR_SUCCESS) return kStateUnreadable;
  std::vector<std::string> names;
  BOOL listed = ReadList(key, names);
  RegCloseKey(key);
  // An existing key without a readable value counts as unreadable, not as unused, so the watcher
  // does not move towards removing the service.
  if (!listed) return kStateUnreadable;
  bool used = false;
  for (const auto& name : names) {
    for (const auto& p : printers) {
      if (lstrcmpiA(p.driver.c_str(), name.c_str()) != 0) continue;
      // One shared match decides at once, while an unshared one is only remembered. With drivers A
      // and B listed, an unshared printer on A sets used, and a shared printer on B still gives
      // kSharedPrinterUsesListedDriver.
      if (p.shared) return kSharedPrinterUsesListedDriver;
      used = true;
    }
  }
  return used ? kListedDriverNotShared : kNoPrinterUsesListedDriver;
}

// Unlike RegisteredDriverState, this does not tell an unshared match from none: both give
// kNoPrinterUsesListedDriver, as does a list key that cannot be opened for whatever reason.
DWORD RegisteredDriverState9x() {
  std::vector<PrinterDriver> printers;
  DWORD status = ReadPrinters(printers, false);
  if (status == kNoPrinterUsesListedDriver) return status;
  if (status != kSharedPrinterUsesListedDriver) return kStateUnreadable;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ListKeyPath().c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return kNoPrinterUsesListedDriver;
  std::vector<std::string> names;
  // The result is not needed: an empty list matches no printer and falls through to the last
  // return.
  ReadList(key, names);
  RegCloseKey(key);
  for (const auto& name : names)
    for (const auto& p : printers)
      if (p.shared && lstrcmpiA(p.driver.c_str(), name.c_str()) == 0) return kSharedPrinterUsesListedDriver;
  return kNoPrinterUsesListedDriver;
}

// With a name, the driver is first added to the list and so takes part in the check; with null the
// existing list is only checked. TRUE needs a shared printer whose driver is listed.
BOOL RegisterAndCheckDriverList9x(const char* driverName) {
  HKEY key = nullptr;
  if (driverName) {
    // Opens the key when it exists already, so earlier entries stay and a repeated name just
    // overwrites its own value.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, ListKeyPath().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return FALSE;
    // ReadList looks only at value names; the data 1 is not read back in these functions.
    DWORD one = 1;
    std::u16string name = Wide(driverName);
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  } else if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ListKeyPath().c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return FALSE;
  }
  std::vector<std::string> names;
  ReadList(key, names);
  RegCloseKey(key);
  std::vector<PrinterDriver> printers;
  if (ReadPrinters(printers, true) != kSharedPrinterUsesListedDriver) return FALSE;
  for (const auto& name : names)
    for (const auto& p : printers)
      if (p.shared && lstrcmpiA(p.driver.c_str(), name.c_str()) == 0) return TRUE;
  return FALSE;
}

BOOL AddRunServicesValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TextW(kTextRunServicesKey).c_str(), 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS)
    return FALSE;
  std::u16string value = TextW(kTextServiceName);
  // An existing value is left alone, even if it holds another path.
  if (RegQueryValueExW(key, value.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::u16string path = Wide(module);
    // The size is in bytes and includes the NUL: a path of 20 characters is stored as 42 bytes.
    RegSetValueExW(key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR)));
  }
  RegCloseKey(key);
  return TRUE;
}

// The result says that at least one of the two keys could be opened, not that anything was
// deleted.
BOOL RemoveRunServicesValueAndList() {
  BOOL opened = FALSE;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TextW(kTextRunServicesKey).c_str(), 0, KEY_ALL_ACCESS, &key) ==
      ERROR_SUCCESS) {
    RegDeleteValueW(key, TextW(kTextServiceName).c_str());
    RegCloseKey(key);
    opened = TRUE;
  }
  // Opens the parent, since the list key is deleted by its name below it.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, VendorKeyPath().c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    // The results of both deletions are ignored, so a list that is already gone is no error.
    RegDeleteTreeW(key, TextW(kTextDisplayName).c_str());
    RegDeleteKeyW(key, TextW(kTextDisplayName).c_str());
    RegCloseKey(key);
    opened = TRUE;
  }
  return opened;
}

}  // namespace dcs
