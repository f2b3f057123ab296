#include "settings/dat_file.h"

#include <string.h>

#include "platform/base/errors.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/process_lock.h"

namespace {

// The sub-folder of the cache and user data folders.
constexpr WCHAR kDriverSubFolder[] = u"\\Morvane\\Drv\\ZDHK";

DWORD Length(LPCWSTR text) { return text ? static_cast<DWORD>(lstrlenW(text)) : 0; }

// Appends text at out[*length]; false (nothing written) when it does not fit.
bool Append(LPWSTR out, DWORD outChars, DWORD* length, LPCWSTR text) {
  DWORD n = Length(text);
  if (*length + n + 1 > outChars) return false;
  for (DWORD i = 0; i < n; ++i) out[*length + i] = text[i];
  *length += n;
  out[*length] = 0;
  return true;
}

// Copies a whole text; false (out "") when it does not fit.
bool CopyWhole(LPWSTR out, DWORD outChars, LPCWSTR text) {
  if (!out || outChars == 0) return false;
  DWORD length = 0;
  out[0] = 0;
  return Append(out, outChars, &length, text);
}

// The reading plug-in's own module path, or false when it is unavailable
// (no module recorded, a path that does not fit, or one without a folder).
bool ModulePath(WCHAR (&path)[MAX_PATH], DWORD* lastSeparator) {
  HINSTANCE module = GetDriverModule();
  if (!module) return false;
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  DWORD sep = n;
  for (DWORD i = 0; i < n; ++i)
    if (path[i] == u'\\') sep = i;
  if (sep == n || sep + 1 == n) return false;
  *lastSeparator = sep;
  return true;
}

DWORD MajorVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return 0;
  return info.dwMajorVersion;
}

// A shell folder followed by the driver's sub-folder.
bool DriverShellFolder(int csidl, LPWSTR out, DWORD outChars) {
  WCHAR base[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, base))) return false;
  DWORD length = 0;
  out[0] = 0;
  if (!Append(out, outChars, &length, base) || !Append(out, outChars, &length, kDriverSubFolder)) {
    out[0] = 0;
    return false;
  }
  return true;
}

}  // namespace

BOOL IsPlainFileName(LPCWSTR name) {
  if (!name || !name[0]) return FALSE;
  for (LPCWSTR p = name; *p; ++p) {
    if (*p == u'\\' || *p == u'/' || *p == u':') return FALSE;
    if (p[0] == u'.' && p[1] == u'.') return FALSE;
  }
  return TRUE;
}

DWORD GetDriverFolder(LPWSTR out, DWORD outChars, BOOL* fromModule) {
  if (fromModule) *fromModule = FALSE;
  if (!out || outChars == 0) return 0;
  out[0] = 0;
  WCHAR path[MAX_PATH];
  DWORD sep = 0;
  if (ModulePath(path, &sep)) {
    if (sep + 2 > outChars) return 0;
    for (DWORD i = 0; i <= sep; ++i) out[i] = path[i];
    out[sep + 1] = 0;
    if (fromModule) *fromModule = TRUE;
    return sep + 1;
  }
  WCHAR system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  DWORD length = 0;
  bool trailing = system[n - 1] == u'\\';
  if (!Append(out, outChars, &length, system) || (!trailing && !Append(out, outChars, &length, u"\\"))) {
    out[0] = 0;
    return 0;
  }
  return length;
}

BOOL GetDriverDatFilePath(LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return FALSE;
  out[0] = 0;
  WCHAR path[MAX_PATH];
  DWORD sep = 0;
  if (!ModulePath(path, &sep)) return FALSE;
  // Folder, the first four characters of the module's file name, ".DAT".
  DWORD end = sep + 1;
  for (DWORD i = 0; i < 4 && path[end]; ++i) ++end;
  path[end] = 0;
  DWORD length = 0;
  if (!Append(out, outChars, &length, path) || !Append(out, outChars, &length, u".DAT")) {
    out[0] = 0;
    return FALSE;
  }
  return TRUE;
}

namespace {

// [section] key of the DriverDatFile at dat, a plain file name, appended to
// the folderLength characters already in out; 0 when nothing is read.
DWORD ReadDatValue(LPCWSTR dat, LPCWSTR section, LPCWSTR key, LPWSTR out, DWORD outChars, DWORD folderLength) {
  // One character more than a value may have, so that a longer one shows
  // (cut by the profile reader) and reads as absent rather than as another
  // file's name.
  WCHAR value[DAT_VALUE_MAX_CHARS + 2];
  DWORD n = GetPrivateProfileStringW(section, key, u"", value, DAT_VALUE_MAX_CHARS + 2, dat);
  if (n == 0 || n > DAT_VALUE_MAX_CHARS || !IsPlainFileName(value)) return 0;
  DWORD length = folderLength;
  if (!Append(out, outChars, &length, value)) return 0;
  return n;
}

}  // namespace

DWORD ReadDatKey(LPCWSTR section, LPCWSTR key, LPWSTR out, DWORD outChars, BOOL withFolder) {
  if (!out || outChars == 0) return 0;
  out[0] = 0;
  DWORD folderLength = 0;
  if (withFolder) {
    folderLength = GetDriverFolder(out, outChars, nullptr);
    if (folderLength == 0) return 0;
  }
  WCHAR dat[MAX_PATH];
  if (!section || !key || !GetDriverDatFilePath(dat, MAX_PATH)) return 0;
  return ReadDatValue(dat, section, key, out, outChars, folderLength);
}

void FindDatPlace(DatPlace* place) {
  place->folderLength = GetDriverFolder(place->folder, MAX_PATH + 1, nullptr);
  place->datKnown = GetDriverDatFilePath(place->dat, MAX_PATH);
}

DWORD ReadDatKeyAt(const DatPlace& place, LPCWSTR section, LPCWSTR key, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return 0;
  out[0] = 0;
  if (place.folderLength == 0 || place.folderLength + 1 > outChars) return 0;
  memcpy(out, place.folder, (place.folderLength + 1) * sizeof(WCHAR));
  if (!section || !key || !place.datKnown) return 0;
  return ReadDatValue(place.dat, section, key, out, outChars, place.folderLength);
}

INT GetCacheFolder(LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return 0;
  out[0] = 0;
  if (MajorVersion() > 5) return DriverShellFolder(CSIDL_COMMON_APPDATA, out, outChars) ? 1 : 0;
  WCHAR system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  return CopyWhole(out, outChars, system) ? 1 : 0;
}

#ifndef ZD_CACHE_ONLY_BUILD

namespace {

// What a [General] value must look like to be taken.
enum class ValueKind : BYTE {
  Text,         // any text (names, registry keys); cut to fit
  FileName,     // a plain file name
  FilePattern,  // a plain file name, with at most one "%s" language mark
  SubPath,      // a backslash followed by a plain file name
};

struct GeneralKey {
  WORD number;
  ValueKind kind;
  LPCWSTR name;
  LPCWSTR builtIn;  // NULL: no built-in value
};

constexpr GeneralKey kGeneralKeys[] = {
    {GENERAL_VERSION_INF_FILE, ValueKind::Text, u"VersionINFFile", nullptr},
    {GENERAL_COMMON_VER_INF_DLL, ValueKind::Text, u"CommonVerInfDLL", nullptr},
    {GENERAL_STRING_RES_DLL, ValueKind::FilePattern, u"StringResDLL", u"ZDHKS%s.DLL"},
    {GENERAL_DIALOG_RES_DLL, ValueKind::FilePattern, u"DialogResDLL", u"ZDHKR%s.DLL"},
    {GENERAL_NETWORK_EXTENSION_FILE, ValueKind::FileName, u"NetworkExtensionFile", u"ZDNETEXT.DLL"},
    {GENERAL_DCS_LOAD_FILE, ValueKind::FileName, u"DCSLoadFile", u"ZDHKLDCS.DLL"},
    {GENERAL_DCS_EXE_FILE, ValueKind::FileName, u"DCSExeFile", u"ZDHKLDCS.EXE"},
    {GENERAL_DCS_SERVICE, ValueKind::Text, u"DCSService", u"VEK ZDHK DCS Loader"},
    {GENERAL_DCS_DISPLAY, ValueKind::Text, u"DCSDisplay", u"VEK ZDHK DCS Loader"},
    {GENERAL_REGKEY_DCS, ValueKind::Text, u"RegKey_DCS", u"Software\\Morvane\\VEK ZDHK DCS Loader"},
    {GENERAL_COLOR_MODULE_COMMON_FILE, ValueKind::FileName, u"ColorModuleCommonFile", u"ZDHGCMSC.DLL"},
    {GENERAL_COLOR_MODULE_USER_MODE_FILE, ValueKind::FileName, u"ColorModuleUserModeFile", u"ZDHGCMSU.DLL"},
    {GENERAL_COLOR_MODULE_KERNEL_MODE_FILE, ValueKind::FileName, u"ColorModuleKernelModeFile", u"ZDHGCMSK.DLL"},
    {GENERAL_DCS_MODULE_FILE, ValueKind::Text, u"DCSModuleFile", nullptr},
    {GENERAL_DCS_DATA_TABLE_FILE, ValueKind::Text, u"DCSDataTableFile", nullptr},
    {GENERAL_JBIG_W9X, ValueKind::Text, u"JBIG_W9x", nullptr},
    {GENERAL_JBIG_NT4, ValueKind::FileName, u"JBIG_NT4", u"ZDHKSQMK.DLL"},
    {GENERAL_JBIG_W2K, ValueKind::FileName, u"JBIG_W2k", u"ZDHKSQMU.DLL"},
    {GENERAL_COLOR_MODULE_CACHE_FILE, ValueKind::FileName, u"ColorModuleCacheFile", u"ZDHGCMS"},
    {GENERAL_PRINT_PROCESSOR_V0, ValueKind::Text, u"PrintProcessor_V0", nullptr},
    {GENERAL_PRINT_PROCESSOR_V2, ValueKind::Text, u"PrintProcessor_V2", u"ZDHKPP2"},
    {GENERAL_PRINT_PROCESSOR_V3, ValueKind::Text, u"PrintProcessor_V3", u"ZDHKPP3"},
    {GENERAL_SUPER_COLOR_USER_MODE_FILE, ValueKind::FileName, u"SuperColorUserModeFile", u"ZDHGCSCU.DLL"},
    {GENERAL_SUPER_COLOR_KERNEL_MODE_FILE, ValueKind::FileName, u"SuperColorKernelModeFile", u"ZDHGCSCK.DLL"},
    {GENERAL_CCM_FILE, ValueKind::FileName, u"CCMFile", u"ZWCCM050.BIN"},
    {GENERAL_DATA_FOLDER, ValueKind::FileName, u"DataFolder", u"MorVane"},
    {GENERAL_HELP_FILE, ValueKind::FileName, u"Help File", u""},
    {GENERAL_QXPRINT_INI, ValueKind::Text, u"QXPRINT.INI", nullptr},
    {GENERAL_USER_DEFINE_INFO, ValueKind::Text, u"UserDefineInfo", nullptr},
    {GENERAL_USER_DEF_PAPER_INFO, ValueKind::Text, u"UserDefPaperInfo", nullptr},
    {GENERAL_WATERMARK_INFO, ValueKind::Text, u"WatermarkInfo", nullptr},
    {GENERAL_WATERMARK_DIR, ValueKind::Text, u"WatermarkDir", nullptr},
    {GENERAL_CUSTOM_PRINTER_INFO, ValueKind::Text, u"CustomPrinterInfo", nullptr},
    {GENERAL_USERMODE_DRIVER_NAME, ValueKind::Text, u"UsermodeDriverName", nullptr},
    {GENERAL_OPTION_INF_TRAY, ValueKind::Text, u"OptionInf_Tray", nullptr},
    {GENERAL_OPTION_INF_DUPLEX, ValueKind::Text, u"OptionInf_Duplex", nullptr},
    {GENERAL_OPTION_INF_HD, ValueKind::Text, u"OptionInf_HD", nullptr},
    {GENERAL_OPTION_INF_RAM, ValueKind::Text, u"OptionInf_RAM", nullptr},
    {GENERAL_OPTION_INF_FLASH, ValueKind::Text, u"OptionInf_Flash", nullptr},
    {GENERAL_REGKEY_TINTCARD, ValueKind::Text, u"RegKey_Tintcard", u"Software\\Morvane\\VEK Color Tintcard Utility\\"},
    {GENERAL_TINTCARD_FILE, ValueKind::SubPath, u"TintcardFile", u"\\tintcard.exe"},
};

const GeneralKey* FindGeneralKey(DWORD number) {
  for (const GeneralKey& k : kGeneralKeys)
    if (k.number == number) return &k;
  return nullptr;
}

// A library's file name: one file for each language (a plain file name with
// one "%s" where the language's abbreviation goes) or one file holding
// several languages (a plain file name without the mark). No other '%' is
// taken, so the name can never act as a format.
bool IsFilePattern(LPCWSTR text) {
  if (!IsPlainFileName(text)) return false;
  int conversions = 0;
  for (LPCWSTR p = text; *p; ++p) {
    if (*p != u'%') continue;
    if (p[1] != u's') return false;
    ++conversions;
    ++p;
  }
  return conversions <= 1;
}

bool ValueAcceptable(ValueKind kind, LPCWSTR value) {
  switch (kind) {
    case ValueKind::Text:
      return true;
    case ValueKind::FileName:
      return IsPlainFileName(value) != FALSE;
    case ValueKind::FilePattern:
      return IsFilePattern(value);
    case ValueKind::SubPath:
      return value[0] == u'\\' && IsPlainFileName(value + 1);
  }
  return false;
}

// One section's read of a key; 0 (out "") when it gives nothing usable.
DWORD ReadGeneralFrom(LPCWSTR section, const GeneralKey& key, LPCWSTR dat, LPWSTR out, DWORD outChars) {
  WCHAR value[1024];
  DWORD n = GetPrivateProfileStringW(section, key.name, u"", value, 1024, dat);
  out[0] = 0;
  if (n == 0 || !ValueAcceptable(key.kind, value)) return 0;
  if (key.kind == ValueKind::Text) {
    lstrcpynW(out, value, static_cast<int>(outChars));
    return Length(out);
  }
  // A cut file name would name another file: it reads as absent.
  if (n >= 1023 || !CopyWhole(out, outChars, value)) return 0;
  return n;
}

}  // namespace

BOOL JoinFolderAndFile(LPCWSTR folder, LPCWSTR name, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return FALSE;
  out[0] = 0;
  if (!folder || !IsPlainFileName(name)) return FALSE;
  DWORD length = 0;
  if (!Append(out, outChars, &length, folder) || !Append(out, outChars, &length, name)) {
    out[0] = 0;
    return FALSE;
  }
  return TRUE;
}

LPCWSTR GetGeneralSettingName(DWORD number) {
  const GeneralKey* key = FindGeneralKey(number);
  return key ? key->name : nullptr;
}

LPCWSTR GetGeneralSettingDefault(DWORD number) {
  const GeneralKey* key = FindGeneralKey(number);
  return key ? key->builtIn : nullptr;
}

DWORD ReadGeneralSetting(DWORD number, LPCWSTR modelSection, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return 0;
  out[0] = 0;
  const GeneralKey* key = FindGeneralKey(number);
  WCHAR dat[MAX_PATH];
  if (!key || !GetDriverDatFilePath(dat, MAX_PATH)) return 0;
  DWORD n = 0;
  if (modelSection && modelSection[0]) n = ReadGeneralFrom(modelSection, *key, dat, out, outChars);
  if (n == 0) n = ReadGeneralFrom(u"General", *key, dat, out, outChars);
  return n;
}

DWORD ReadGeneralSettingOrDefault(DWORD number, LPCWSTR modelSection, LPWSTR out, DWORD outChars) {
  DWORD n = ReadGeneralSetting(number, modelSection, out, outChars);
  if (n != 0 || !out || outChars == 0) return n;
  LPCWSTR builtIn = GetGeneralSettingDefault(number);
  if (!builtIn || !CopyWhole(out, outChars, builtIn)) return 0;
  return Length(out);
}

INT GetUserDataFolder(LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return 0;
  out[0] = 0;
  if (MajorVersion() > 5) {
    if (!DriverShellFolder(CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, out, outChars)) return 0;
    int rc = SHCreateDirectoryExW(nullptr, out, nullptr);
    if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS && rc != ERROR_FILE_EXISTS) {
      out[0] = 0;
      return 0;
    }
    return 1;
  }
  WCHAR profile[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile))) return 0;
  return CopyWhole(out, outChars, profile) ? 1 : 0;
}

#endif  // ZD_CACHE_ONLY_BUILD
