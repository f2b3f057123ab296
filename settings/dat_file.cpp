#include "settings/dat_file.h"

#include <string.h>

#include "platform/base/errors.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/dat_file_parts.h"
#include "settings/process_lock.h"

namespace dat_parts {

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

}  // namespace dat_parts

using namespace dat_parts;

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
