/*
 * Looks up values in the driver's capability file and turns the file names among them into full
 * paths in the plug-in's folder. A lookup first finds the ".CAP" entry among the driver's
 * dependent files, then the section that [Capability] gives for the driver name, then the key in
 * that section. The colour and gamma readers go one file further: the CCMInfoFile found this way
 * is itself read as a profile, and the ids go into two process-wide tables. The variants that take
 * a file path skip the spooler query, so a caller with several keys to read can find the file
 * once.
 */
#include "settings/capability_file.h"

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/spooler/spooler.h"
#include "platform/system/profile.h"
#include "settings/dat_file.h"
#include "settings/spooler_info.h"

namespace {

SHORT g_colorIds[CCM_ID_TABLE_SIZE];
SHORT g_gammaIds[CCM_ID_TABLE_SIZE];

// The folder part of CapabilityFilePath: the name read joined to the
// plug-in's folder when it is one.
bool JoinReadName(LPCWSTR name, DWORD n, LPWSTR out, DWORD outChars) {
  // Callers read into DAT_VALUE_MAX_CHARS + 2 characters, so a value that is too long comes back
  // with a count of DAT_VALUE_MAX_CHARS + 1 and is refused here instead of being used as a cut
  // name.
  if (n == 0 || n > DAT_VALUE_MAX_CHARS) return false;
  WCHAR folder[MAX_PATH + 1];
  if (!GetDriverFolder(folder, MAX_PATH + 1, nullptr)) return false;
  return JoinFolderAndFile(folder, name, out, outChars) != FALSE;
}

// A file name read from the CapabilitySection joined to the plug-in's
// folder; false (out "") when there is none.
bool CapabilityFilePath(HANDLE printer, LPCWSTR driverName, LPCWSTR key, LPWSTR out, DWORD outChars) {
  out[0] = 0;
  WCHAR name[DAT_VALUE_MAX_CHARS + 2];
  DWORD n = ReadCapabilityKey(printer, driverName, key, name, DAT_VALUE_MAX_CHARS + 2);
  return JoinReadName(name, n, out, outChars);
}

BOOL ReadCcmSetting(LPCWSTR section, SHORT* table, HANDLE printer, LPCWSTR driverName, DWORD n, LPWSTR outName,
                    DWORD outChars) {
  if (outName && outChars) outName[0] = 0;
  // Checked before the table is touched. On this and every other FALSE return, slot n keeps the id
  // of an earlier successful read.
  if (n >= CCM_ID_TABLE_SIZE) return FALSE;
  WCHAR path[DAT_PATH_BUFFER_CHARS];
  if (!CapabilityFilePath(printer, driverName, u"CCMInfoFile", path, DAT_PATH_BUFFER_CHARS)) return FALSE;
  WCHAR key[40];
  wsprintfW(key, u"SettingID%u", static_cast<unsigned>(n));
  // -1 is also the default passed for an absent key, so a stored -1 and a missing SettingID look
  // the same.
  INT id = static_cast<INT>(GetPrivateProfileIntW(section, key, -1, path));
  if (id == -1) return FALSE;
  table[n] = static_cast<SHORT>(id);
  if (outName && outChars) {
    wsprintfW(key, u"SettingName%d", id);
    GetPrivateProfileStringW(section, key, u"", outName, outChars < CCM_NAME_CHARS ? outChars : CCM_NAME_CHARS, path);
  }
  return TRUE;
}

}  // namespace

BOOL CapabilityFileOf(const DRIVER_INFO_3W* info, LPWSTR out, DWORD outChars) {
  if (!info || !out || outChars == 0) return FALSE;
  // The list is a run of zero-terminated strings closed by an empty one; the + 1 steps over each
  // terminating zero.
  for (LPCWSTR entry = info->pDependentFiles; entry && *entry; entry += lstrlenW(entry) + 1) {
    DWORD n = static_cast<DWORD>(lstrlenW(entry));
    // The length test comes first because entry + n - 4 would otherwise point before the start of
    // a short name.
    if (n <= 4 || lstrcmpiW(entry + n - 4, u".CAP") != 0) continue;
    // The first ".CAP" entry decides: when it does not fit, later entries are not tried.
    if (n + 1 > outChars) return FALSE;
    CopyMemory(out, entry, (n + 1) * sizeof(WCHAR));
    return TRUE;
  }
  return FALSE;
}

BOOL FindCapabilityFile(HANDLE printer, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return FALSE;
  LPBYTE block = GetPrinterDriverInfo(printer, 3);
  if (!block) return FALSE;
  // The strings of the driver information lie in the same block, so the path has to be copied out
  // before the block is freed.
  const BOOL found = CapabilityFileOf(reinterpret_cast<const DRIVER_INFO_3W*>(block), out, outChars);
  GlobalFree(block);
  return found;
}

DWORD ReadCapabilityKeyFrom(LPCWSTR file, LPCWSTR driverName, LPCWSTR key, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return 0;
  out[0] = 0;
  if (!file || !driverName || !driverName[0] || !key) return 0;
  WCHAR section[CAPABILITY_SECTION_CHARS];
  // An empty section name counts as a missing one, since both give a length of 0.
  if (GetPrivateProfileStringW(u"Capability", driverName, u"", section, CAPABILITY_SECTION_CHARS, file) == 0) return 0;
  return GetPrivateProfileStringW(section, key, u"", out, outChars, file);
}

DWORD ReadCapabilityKey(HANDLE printer, LPCWSTR driverName, LPCWSTR key, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return 0;
  out[0] = 0;
  if (!driverName || !driverName[0] || !key) return 0;
  WCHAR file[MAX_PATH];
  if (!FindCapabilityFile(printer, file, MAX_PATH)) return 0;
  return ReadCapabilityKeyFrom(file, driverName, key, out, outChars);
}

void GetCcmInfoFile(HANDLE printer, LPCWSTR driverName, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return;
  if (CapabilityFilePath(printer, driverName, u"CCMInfoFile", out, outChars)) return;
  GetDriverFolder(out, outChars, nullptr);
}

BOOL ReadCcmColorSetting(HANDLE printer, LPCWSTR driverName, DWORD n, LPWSTR outName, DWORD outChars) {
  return ReadCcmSetting(u"Color", g_colorIds, printer, driverName, n, outName, outChars);
}

BOOL ReadCcmGammaSetting(HANDLE printer, LPCWSTR driverName, DWORD n, LPWSTR outName, DWORD outChars) {
  return ReadCcmSetting(u"Gamma", g_gammaIds, printer, driverName, n, outName, outChars);
}

// The caller gets the live table, not a copy: later ReadCcmColorSetting calls show through the
// pointer. Slots not yet filled hold 0.
SHORT* GetCcmColorIdTable(void) { return g_colorIds; }
SHORT* GetCcmGammaIdTable(void) { return g_gammaIds; }

void GetJobInfoWmkLibrary(HANDLE printer, LPCWSTR driverName, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return;
  CapabilityFilePath(printer, driverName, u"JobInfoWMK", out, outChars);
}

BOOL GetCapabilityModulePath(HANDLE printer, LPCWSTR driverName, LPCWSTR key, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return FALSE;
  if (!key) {
    out[0] = 0;
    return FALSE;
  }
  return CapabilityFilePath(printer, driverName, key, out, outChars) ? TRUE : FALSE;
}

BOOL CapabilityModulePathFrom(LPCWSTR file, LPCWSTR driverName, LPCWSTR key, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return FALSE;
  // Cleared here because JoinReadName returns without writing to out when the name is empty or too
  // long.
  out[0] = 0;
  if (!key) return FALSE;
  WCHAR name[DAT_VALUE_MAX_CHARS + 2];
  DWORD n = ReadCapabilityKeyFrom(file, driverName, key, name, DAT_VALUE_MAX_CHARS + 2);
  return JoinReadName(name, n, out, outChars) ? TRUE : FALSE;
}
