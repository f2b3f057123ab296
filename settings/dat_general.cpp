// The [General] settings of the driver's data file and the folders they name.
#include "platform/base/errors.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/dat_file.h"
#include "settings/dat_file_parts.h"
#include "settings/process_lock.h"
#include <string.h>

using namespace dat_parts;

namespace {

// What a [General] value must look like to be taken.
enum class ValueKind : BYTE {
  Text,         // any text (names, registry keys); cut to fit
  FileName,     // a plain file name
  FilePattern,  // a plain file name, with at most one "%s" language mark
  SubPath,      // a backslash followed by a plain file name
};

// One row ties a key's number to its spelling in the data file, the check its values must pass and
// the fallback text.
struct GeneralKey {
  WORD number;
  // Applied to values read from the data file only; the built-in text of the same row is handed
  // out without this check.
  ValueKind kind;
  LPCWSTR name;
  LPCWSTR builtIn;  // NULL: no built-in value
};

// Looked up by number from the top, so the order of rows is free but a number must appear once: a
// second row with it would never be reached. A row marked Text gets no file-name check, so a key
// whose value is joined to a folder needs one of the stricter kinds.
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

// The result points into the constant table, so it stays valid and is not to be freed. The numbers
// have gaps, which is why they are searched for and not used as an index.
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
  // Also turns away NULL and the empty text, so the loop below can read the characters without a
  // check.
  if (!IsPlainFileName(text)) return false;
  int conversions = 0;
  for (LPCWSTR p = text; *p; ++p) {
    if (*p != u'%') continue;
    // For a '%' at the very end p[1] is the terminating zero, which is refused here too.
    // "ZDHKS%s.DLL" passes, while "A%d.DLL" and "A%%s.DLL" both fail at their first '%'.
    if (p[1] != u's') return false;
    ++conversions;
    // Steps onto the 's'; the loop's own increment then moves past it.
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
      // The first test fails for an empty value, so value + 1 is never read past the terminator.
      // "\tintcard.exe" passes; "\a\b.exe" does not, because of its second backslash.
      return value[0] == u'\\' && IsPlainFileName(value + 1);
  }
  return false;
}

// One section's read of a key; 0 (out "") when it gives nothing usable.
DWORD ReadGeneralFrom(LPCWSTR section, const GeneralKey& key, LPCWSTR dat, LPWSTR out, DWORD outChars) {
  // The profile reader cuts a longer value to 1023 characters and returns that count. A count of
  // 1023 may therefore mean a cut value, and the file-name kinds refuse it below.
  WCHAR value[1024];
  DWORD n = GetPrivateProfileStringW(section, key.name, u"", value, 1024, dat);
  out[0] = 0;
  if (n == 0 || !ValueAcceptable(key.kind, value)) return 0;
  if (key.kind == ValueKind::Text) {
    // The count includes the terminating zero: with outChars 8, "VEK ZDHK DCS Loader" becomes "VEK
    // ZDH".
    lstrcpynW(out, value, static_cast<int>(outChars));
    // The length is measured again because n counts the uncut value. With room for the zero alone
    // this gives 0, which callers take as nothing read.
    return Length(out);
  }
  // A cut file name would name another file: it reads as absent.
  if (n >= 1023 || !CopyWhole(out, outChars, value)) return 0;
  return n;
}

}  // namespace

// No separator is added between the two parts. The buffer is cleared before folder and name are
// read, so neither may lie in out.
BOOL JoinFolderAndFile(LPCWSTR folder, LPCWSTR name, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return FALSE;
  out[0] = 0;
  if (!folder || !IsPlainFileName(name)) return FALSE;
  DWORD length = 0;
  if (!Append(out, outChars, &length, folder) || !Append(out, outChars, &length, name)) {
    // When the folder fits and the name does not, the folder is already in out and has to be
    // removed.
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
  // A model value that is refused by its kind's check or does not fit also gives 0, so the
  // [General] section is then tried just as for a missing key.
  if (modelSection && modelSection[0]) n = ReadGeneralFrom(modelSection, *key, dat, out, outChars);
  if (n == 0) n = ReadGeneralFrom(u"General", *key, dat, out, outChars);
  return n;
}

// The built-in value also serves when the data file's path is unavailable. Unlike a Text value
// from the file it is never cut: "ZDHKPP2" needs outChars of at least 8, otherwise the result is
// 0.
DWORD ReadGeneralSettingOrDefault(DWORD number, LPCWSTR modelSection, LPWSTR out, DWORD outChars) {
  DWORD n = ReadGeneralSetting(number, modelSection, out, outChars);
  if (n != 0 || !out || outChars == 0) return n;
  LPCWSTR builtIn = GetGeneralSettingDefault(number);
  if (!builtIn || !CopyWhole(out, outChars, builtIn)) return 0;
  return Length(out);
}

INT GetUserDataFolder(LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return 0;
  // DriverShellFolder leaves out untouched when the shell cannot name the folder, so this is what
  // makes it "" in that case.
  out[0] = 0;
  if (MajorVersion() > 5) {
    // The create flag covers only the shell's base folder; the driver's sub-folder levels are made
    // by the next call.
    if (!DriverShellFolder(CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, out, outChars)) return 0;
    int rc = SHCreateDirectoryExW(nullptr, out, nullptr);
    // After the first successful call the folder is normally there already, so the "exists" codes
    // count as success.
    if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS && rc != ERROR_FILE_EXISTS) {
      out[0] = 0;
      return 0;
    }
    return 1;
  }
  // Also taken when the version query fails, since MajorVersion then gives 0. Nothing is created
  // on this path.
  WCHAR profile[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile))) return 0;
  return CopyWhole(out, outChars, profile) ? 1 : 0;
}
