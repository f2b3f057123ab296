// What both option libraries share: the simulated report of a printer and
// writing it as the printer's section of an option data file.
#pragma once

#include <string>

#include "platform/base/text.h"
#include "platform/base/types.h"
#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "platform/system/registry.h"

namespace option_report {

constexpr const char16_t* kReportsKey = u"SOFTWARE\\Morvane\\Simulated Printer Options";
// The longest report taken (bytes of the REG_MULTI_SZ value).
constexpr DWORD kReportBytes = 8192;

inline std::u16string Wide(LPCSTR ansi) { return ansi ? platform::MultiByteToUtf16(CP_ACP, ansi) : std::u16string(); }

// The printer's report as a profile section ("key=value\0...\0\0"); FALSE
// when the printer has none (or it is not a well-formed string list).
inline bool ReadReport(const std::u16string& printer, std::u16string* section) {
  if (printer.empty()) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kReportsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  std::u16string data(kReportBytes / sizeof(char16_t) + 2, u'\0');
  DWORD type = 0, size = kReportBytes;
  LSTATUS status =
      RegQueryValueExW(key, printer.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_MULTI_SZ) return false;
  // Whatever the value holds, the list ends with two terminators.
  data.resize(size / sizeof(char16_t));
  while (!data.empty() && data.back() == u'\0') data.pop_back();
  data.push_back(u'\0');
  data.push_back(u'\0');
  if (section) *section = data;
  return true;
}

// Writes the report as section [printer] of file (the section replaced
// whole). 1 when written, 0 when there is no report or the write fails.
inline int WriteReport(LPCSTR printerAnsi, const std::u16string& file) {
  std::u16string printer = Wide(printerAnsi), section;
  if (file.empty() || !ReadReport(printer, &section)) return 0;
  return WritePrivateProfileSectionW(printer.c_str(), section.c_str(), file.c_str()) ? 1 : 0;
}

// A shell folder (made when missing) + subfolder (made too, when given) +
// file; "" when the folder is unknown.
inline std::u16string FolderFile(int csidl, const char16_t* subfolder, const char16_t* file) {
  WCHAR folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return u"";
  std::u16string path(folder);
  if (subfolder) {
    path += subfolder;
    SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
  }
  return path + file;
}

}  // namespace option_report
