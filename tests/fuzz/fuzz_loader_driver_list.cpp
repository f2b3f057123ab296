// The density-sensor loader service's driver list: the values of its list
// key (the input: the list's value names and values, as an installer or
// another program may have left them), read against the machine's printers
// (one of them shared) as the service reads it to decide whether it stays,
// in its NT and 9x forms. Each answer is the one the list's names give,
// compared with the printers' drivers without regard to case, up to the
// first name the service cannot take (64 characters or more).
//
// Input: a byte whose low bit says whether the list key exists (and bit 1
// whether the 9x form registers the shared printer's driver), then
// records of [name length in UTF-16 units][name][type][data length]
// [data], until the input ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dcsloader/dcsloader.h"
#include "platform/system/registry.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/package_machine.h"

namespace {

std::string g_account;

#define Check(ok) FuzzCheckAt((ok), __FILE__, __LINE__, g_account.c_str())

std::vector<std::u16string> g_drivers;  // every printer's driver
std::u16string g_sharedDriver;          // the shared printer's

struct Value {
  std::u16string name;
  DWORD type;
  std::vector<BYTE> data;
};

std::vector<Value> Parse(const uint8_t* data, size_t size) {
  std::vector<Value> values;
  size_t at = 0;
  while (at < size && values.size() < 16) {
    size_t units = data[at++];
    Value v;
    for (size_t i = 0; i < units && at + 1 < size; ++i, at += 2)
      v.name.push_back(static_cast<char16_t>(data[at] | data[at + 1] << 8));
    if (at >= size) break;
    v.type = data[at++] % 12;
    size_t length = at < size ? data[at++] : 0;
    for (size_t i = 0; i < length && at < size; ++i) v.data.push_back(data[at++]);
    size_t nul = v.name.find(u'\0');
    if (nul != std::u16string::npos) v.name.resize(nul);
    values.push_back(std::move(v));
  }
  return values;
}

// The list as the service must read it: the value names in the registry's
// order, up to the first of 64 characters or more.
std::vector<std::u16string> ListedNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD index = 0;; ++index) {
    WCHAR name[16384];
    DWORD chars = 16384;
    if (RegEnumValueW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (chars >= 64) break;
    names.emplace_back(name, chars);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::vector<std::u16string> printers = zdfuzz::MakePackageMachine("zdfuzz_loader", false);
  g_drivers = printers;
  // One printer shared with the network, on the last driver. Added as the
  // others are, without the plug-in's printer event: the event starts the
  // loader service itself, which would take the list away under the
  // readers (a printer no longer uses a listed driver when it has none).
  zdmachine::PrinterSpec spec;
  spec.name = u"Shared printer";
  spec.driver = printers.back();
  spec.shared = true;
  std::string error;
  PlatformSetDriverEvents(FALSE);
  Check(zdmachine::AddPrinter(spec, error));
  PlatformSetDriverEvents(TRUE);
  g_sharedDriver = spec.driver;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string listKey = dcs::ListKeyPath();
  // Every input starts without the list and leaves none: the registry then
  // holds as much at its end as at its start (an input that leaves more
  // allocated than it found is run again to look for leaks).
  struct RemoveList {
    const std::u16string& key;
    ~RemoveList() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str()); }
  } removeList{listKey};
  if (size == 0) return 0;
  const bool listExists = data[0] & 1;
  const std::vector<Value> values = Parse(data + 1, size - 1);
  HKEY key = nullptr;
  if (listExists) {
    Check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, listKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, &key, nullptr) == ERROR_SUCCESS);
    for (const Value& v : values)
      RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
  }

  // What the list says.
  std::vector<std::u16string> names;
  if (key) names = ListedNames(key);
  bool shared = false, used = false;
  for (const std::u16string& name : names) {
    for (const std::u16string& driver : g_drivers) used = used || platform::NamesEqualNoCase(name, driver);
    shared = shared || platform::NamesEqualNoCase(name, g_sharedDriver);
  }
  if (key) RegCloseKey(key);

  // The NT form: a missing list lists nothing; one whose first name cannot
  // be read (or that has none) is unreadable.
  const DWORD state = dcs::RegisteredDriverState();
  // What a failed check below compares, for the one who reads its log.
  g_account = "list " + std::to_string(listExists) + ", state " + std::to_string(state) + ", shared " +
              std::to_string(shared) + ", used " + std::to_string(used) + ", names:";
  for (const std::u16string& name : names) g_account += " [" + dcs::Narrow(name.c_str()) + "]";
  if (!listExists)
    Check(state == dcs::kNoPrinterUsesListedDriver);
  else if (names.empty())
    Check(state == dcs::kStateUnreadable);
  else
    Check(state == (shared ? dcs::kSharedPrinterUsesListedDriver
                           : used ? dcs::kListedDriverNotShared : dcs::kNoPrinterUsesListedDriver));

  // The 9x form only asks for a shared printer.
  const DWORD state9x = dcs::RegisteredDriverState9x();
  Check(state9x == (shared ? dcs::kSharedPrinterUsesListedDriver : dcs::kNoPrinterUsesListedDriver));
  Check(dcs::RegisterAndCheckDriverList9x(nullptr) == (shared ? TRUE : FALSE));
  // Registering the shared printer's driver makes the list name it; only a
  // name the service cannot take, before it, hides it.
  if (!(data[0] & 2)) return 0;
  const std::string sharedName = dcs::Narrow(g_sharedDriver.c_str());
  if (dcs::RegisterAndCheckDriverList9x(sharedName.c_str()) == FALSE) {
    HKEY again = nullptr;
    Check(RegOpenKeyExW(HKEY_LOCAL_MACHINE, listKey.c_str(), 0, KEY_READ, &again) == ERROR_SUCCESS);
    std::vector<std::u16string> after = ListedNames(again);
    RegCloseKey(again);
    bool listed = false;
    for (const std::u16string& name : after) listed = listed || platform::NamesEqualNoCase(name, g_sharedDriver);
    Check(!listed);
  }
  return 0;
}
