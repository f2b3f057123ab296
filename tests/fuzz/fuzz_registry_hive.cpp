// Feeds arbitrary bytes to the registry as the machine's hive file, then
// reads it through the registry calls: open, enumerate keys and values with
// short and full buffers, query and list it. A hive that reads must write
// back to a file that another machine reads to the same contents; one that
// does not must fail every call and stay as it was.
//
// The first input byte chooses whether the header's length and checksum are
// made right, so that the reader's checks past the checksum are reached.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/crc32.h"
#include "platform/system/machine.h"
#include "platform/system/registry.h"

namespace {

void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

bool WriteRaw(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::string ReadRaw(const std::string& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

// Walks a key and everything below it through the registry calls.
void Walk(HKEY key, int depth, int& budget) {
  if (--budget < 0) return;
  DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values, &maxName, &maxData,
                       nullptr, nullptr) != ERROR_SUCCESS)
    __builtin_trap();

  std::vector<WCHAR> name(maxName + 1);
  std::vector<BYTE> data(maxData + 1);
  for (DWORD i = 0; i < values + 1 && i < 64; ++i) {
    DWORD cch = static_cast<DWORD>(name.size()), cb = 1, type = 0;
    LONG r = RegEnumValueW(key, i, name.data(), &cch, nullptr, &type, data.data(), &cb);
    if (i == values) {
      if (r != ERROR_NO_MORE_ITEMS) __builtin_trap();
      break;
    }
    if (r == ERROR_MORE_DATA) {
      if (cb > maxData) __builtin_trap();
      cch = static_cast<DWORD>(name.size());
      r = RegEnumValueW(key, i, name.data(), &cch, nullptr, &type, data.data(), &cb);
    }
    if (r != ERROR_SUCCESS) __builtin_trap();
    DWORD cbQuery = 0;
    if (RegQueryValueExW(key, name.data(), nullptr, nullptr, nullptr, &cbQuery) != ERROR_SUCCESS || cbQuery != cb)
      __builtin_trap();
    BYTE small[2];
    DWORD cbGet = sizeof small;
    RegGetValueW(key, nullptr, name.data(), RRF_RT_ANY | RRF_NOEXPAND, nullptr, small, &cbGet);
  }

  std::vector<WCHAR> sub(maxSubkey + 1);
  for (DWORD i = 0; i < subkeys && i < 64 && depth < 600; ++i) {
    DWORD cch = static_cast<DWORD>(sub.size());
    if (RegEnumKeyExW(key, i, sub.data(), &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      __builtin_trap();
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, sub.data(), 0, KEY_READ, &child) != ERROR_SUCCESS) __builtin_trap();
    Walk(child, depth + 1, budget);
    RegCloseKey(child);
  }
}

// A machine folder of the process's own, removed at exit.
std::string MakeMachine() {
  char tmpl[] = "/tmp/zdfuzzreg.XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) abort();
  std::string machine = dir;
  static std::vector<std::string> made;
  if (made.empty()) atexit([] {
    for (const std::string& m : made) {
      std::error_code ec;
      std::filesystem::remove_all(m, ec);
    }
  });
  made.push_back(machine);
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string machine = MakeMachine();
  // A second machine that reads the written hive as another process does:
  // from its file's bytes alone.
  static const std::string reader = MakeMachine();
  static const std::string hive = [] {
    // Both get their layout; the fuzzed hive is the first machine's.
    if (!PlatformSetMachineRoot(reader.c_str()) || !PlatformSetMachineRoot(machine.c_str())) abort();
    return platform::RegistryHivePath(HKEY_LOCAL_MACHINE);
  }();
  static const std::string readerHive = reader + hive.substr(machine.size());
  if (size == 0) return 0;

  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) && bytes.size() >= 24) {
    Put32(bytes, 12, static_cast<uint32_t>(bytes.size() - 24));
    Put32(bytes, 16, platform::Crc32(reinterpret_cast<const uint8_t*>(bytes.data()) + 24, bytes.size() - 24));
  }
  if (!WriteRaw(hive, bytes)) abort();

  std::string before;
  LONG result = platform::DumpRegistry(HKEY_LOCAL_MACHINE, nullptr, before);
  HKEY root = nullptr;
  if (result != ERROR_SUCCESS) {
    if (result != ERROR_REGISTRY_CORRUPT) __builtin_trap();
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS, &root) != ERROR_REGISTRY_CORRUPT)
      __builtin_trap();
    DWORD one = 1;
    if (RegSetKeyValueW(HKEY_LOCAL_MACHINE, nullptr, u"probe", REG_DWORD, &one, sizeof one) != ERROR_REGISTRY_CORRUPT)
      __builtin_trap();
    if (ReadRaw(hive) != bytes) __builtin_trap();
    return 0;
  }

  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS) __builtin_trap();
  int budget = 2000;
  Walk(root, 0, budget);
  // Writing the hive back keeps everything it held.
  DWORD one = 1;
  const WCHAR* probe = u"probe \x1f";
  if (RegQueryValueExW(root, probe, nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND &&
      RegSetValueExW(root, probe, 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof one) == ERROR_SUCCESS)
    RegDeleteValueW(root, probe);
  RegCloseKey(root);
  std::string after;
  if (platform::DumpRegistry(HKEY_LOCAL_MACHINE, nullptr, after) != ERROR_SUCCESS || after != before)
    __builtin_trap();
  // The file as written reads back to the same contents.
  if (!WriteRaw(readerHive, ReadRaw(hive)) || !PlatformSetMachineRoot(reader.c_str())) abort();
  std::string read;
  const LONG readResult = platform::DumpRegistry(HKEY_LOCAL_MACHINE, nullptr, read);
  if (!PlatformSetMachineRoot(machine.c_str())) abort();
  if (readResult != ERROR_SUCCESS || read != before) __builtin_trap();
  return 0;
}
