// Runs the imports of the shipped user papers and watermarks on arbitrary
// files: the bytes before the first zero byte are the shipped user-data INI,
// the rest the driver settings INI. Checks that the merged user-paper list
// that an import writes holds exactly the number of ids its numDefine says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/machine.h"
#include "tests/fuzz/machine_root.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/process_state.h"
#include "settings/settings_imports.h"
#include "settings/user_paper_table.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

constexpr const char16_t* kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
std::string g_shippedPath, g_iniPath;

std::string Linux(const std::u16string& path) {
  std::string out;
  DWORD error = 0;
  if (!platform::MapPath(path, out, error)) abort();
  return out;
}

void WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// The ids of a written list, counted as the user paper table reads them.
INT CountIds(const WCHAR* list) {
  INT count = 0;
  for (const WCHAR* p = list; *p;) {
    INT value = 0;
    INT digits = ParseDecimalDigits(p, &value);
    if (digits == 0) break;
    ++count;
    p += digits;
    if (*p != u',') break;
    ++p;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zdfuzz::MakeMachineRoot("zdfuzz_imports");
  std::u16string folder = kDriverFolder;
  if (!PlatformSetProcessModulePath((folder + u"\\ZDHK_UI.DLL").c_str())) abort();
  std::filesystem::create_directories(Linux(folder));
  const char dat[] = "[Common]\r\nInitDataFile3=ZDHKUSRD.INI\r\n";
  WriteFile(Linux(folder + u"\\ZDHK.DAT"), reinterpret_cast<const uint8_t*>(dat), sizeof dat - 1);
  g_shippedPath = Linux(folder + u"\\ZDHKUSRD.INI");
  if (!AttachUiProcess(GetModuleHandleW(nullptr))) abort();
  std::u16string ini = GetDriverSettingsIni();
  if (ini.empty()) abort();
  g_iniPath = Linux(ini);
  std::filesystem::create_directories(std::filesystem::path(g_iniPath).parent_path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(bytes, 0, size));
  size_t shipped = split ? static_cast<size_t>(split - bytes) : size;
  WriteFile(g_shippedPath, bytes, shipped);
  WriteFile(g_iniPath, bytes + shipped + (split ? 1 : 0), size - shipped - (split ? 1 : 0));
  // Read once each, then trusted for the rest of the input.
  PlatformKeepProfileReads(TRUE);

  LPCWSTR ini = GetDriverSettingsIni();
  WCHAR before[16];
  GetPrivateProfileStringW(u"UserDefPaper", u"UpdateNo", u"", before, 16, ini);
  ImportUserPapers();
  WCHAR after[16];
  GetPrivateProfileStringW(u"UserDefPaper", u"UpdateNo", u"", after, 16, ini);
  if (std::u16string(before) != std::u16string(after)) {
    // The import wrote the list: its numDefine counts its ids.
    std::vector<WCHAR> list(1 << 16);
    GetPrivateProfileStringW(u"UserDefPaper", u"PaperEntry", u"", list.data(), static_cast<DWORD>(list.size()), ini);
    Check(static_cast<INT>(GetPrivateProfileIntW(u"UserDefPaper", u"numDefine", -1, ini)) == CountIds(list.data()));
  }
  ImportShippedWatermarks();
  return 0;
}
