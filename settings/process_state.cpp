/*
 * Fills one static record at process attach and hands out its contents through small getters,
 * whose pointers lead straight into that record. The order of the attach matters: the lock and
 * module handle come first, because the string lookups use them; the platform version decides the
 * folder of the settings INI; and the INI path and key texts stand before the user paper table is
 * loaded. The visual-style and mouse-tracking functions are kept as a set or not at all. Detach
 * releases the lock last.
 */
#include "settings/process_state.h"

#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "platform/system/version_info.h"
#include "settings/dat_file.h"
#include "settings/process_lock.h"
#include "settings/user_paper_table.h"

#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "settings/resource_libraries.h"

namespace {

constexpr int kKeyTextChars = 32;

// The initial texts serve getters called before attach; AttachUiProcess writes the same ones
// again, so that a repeated attach does not keep the strings of an earlier module.
struct ProcessState {
  DWORD major = 0, minor = 0, build = 0;
  WCHAR settingsIni[kDriverSettingsIniChars] = {};
  WCHAR section[kKeyTextChars] = u"UserDefPaper";
  WCHAR countKey[kKeyTextChars] = u"numDefine";
  WCHAR updateKey[kKeyTextChars] = u"UpdateNo";
  WCHAR listKey[kKeyTextChars] = u"PaperEntry";
  WCHAR keyFormat[kKeyTextChars] = u"Paper%d";
  WCHAR productLine[kProductLineChars] = {};
  HMODULE self = nullptr;
  HMODULE user32 = nullptr;
  HMODULE uxTheme = nullptr;
  TrackMouseEventProc trackMouseEvent = nullptr;
  VisualStyleProcs visualStyles = {};
  BOOL visualStylesAvailable = FALSE;
  BOOL helpAvailable = TRUE;
};

ProcessState g_state;

bool Append(LPWSTR out, DWORD outChars, DWORD* length, LPCWSTR text) {
  for (; *text; ++text) {
    // Keeps one place for the terminator. On failure the part already copied stays, unterminated,
    // so callers must discard or empty out.
    if (*length + 1 >= outChars) return false;
    out[(*length)++] = *text;
  }
  out[*length] = 0;
  return true;
}

// All or nothing: a text that does not fit leaves out empty rather than cut.
bool Copy(LPWSTR out, DWORD outChars, LPCWSTR text) {
  DWORD length = 0;
  out[0] = 0;
  if (Append(out, outChars, &length, text)) return true;
  out[0] = 0;
  return false;
}

// The settings INI's file name: string 2102 when it is a plain file name.
void SettingsIniName(LPWSTR out, DWORD outChars) {
  // The built-in name goes in first, so a string that is missing or turned down leaves it
  // standing.
  Copy(out, outChars, u"ZDHK.INI");
  WCHAR loaded[MAX_PATH];
  HMODULE module = GetDriverModule();
  if (module && LoadResourceString(module, IDS_DRIVER_SETTINGS_INI, loaded, MAX_PATH) > 0 &&
      IsPlainFileName(loaded))
    Copy(out, outChars, loaded);
}

void ReadPlatformVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // On failure the version stays as it was, zeros at first, and a major version of 0 selects the
  // Windows folder for the INI.
  if (GetVersionExW(&info)) {
    g_state.major = info.dwMajorVersion;
    g_state.minor = info.dwMinorVersion;
    g_state.build = info.dwBuildNumber;
  }
}

// A string of the module, kept only when it is there and fits.
void LoadText(HMODULE module, UINT id, LPWSTR out, int outChars) {
  // One character more than a key may take, so that a cut text shows: a string of 40 characters
  // loads as 32, which is not below outChars = 32, and the built-in text stays.
  WCHAR loaded[kKeyTextChars + 1];
  if (!module) return;
  INT n = LoadResourceString(module, id, loaded, kKeyTextChars + 1);
  if (n > 0 && n < outChars) Copy(out, static_cast<DWORD>(outChars), loaded);
}

template <typename Proc>
Proc Bind(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Proc>(GetProcAddress(module, name)) : nullptr;
}

void BindRunTimeFunctions() {
  ProcessState& s = g_state;
  s.user32 = LoadLibraryW(u"user32.dll");
  s.trackMouseEvent = Bind<TrackMouseEventProc>(s.user32, "TrackMouseEvent");
  s.uxTheme = LoadLibraryW(u"UxTheme.dll");
  VisualStyleProcs& v = s.visualStyles;
  v.openThemeData = Bind<OpenThemeDataProc>(s.uxTheme, "OpenThemeData");
  v.closeThemeData = Bind<CloseThemeDataProc>(s.uxTheme, "CloseThemeData");
  v.drawThemeBackground = Bind<DrawThemeBackgroundProc>(s.uxTheme, "DrawThemeBackground");
  v.getThemeBackgroundContentRect =
      Bind<GetThemeBackgroundContentRectProc>(s.uxTheme, "GetThemeBackgroundContentRect");
  v.drawThemeText = Bind<DrawThemeTextProc>(s.uxTheme, "DrawThemeText");
  v.drawThemeEdge = Bind<DrawThemeEdgeProc>(s.uxTheme, "DrawThemeEdge");
  s.visualStylesAvailable = s.uxTheme && v.openThemeData && v.closeThemeData && v.drawThemeBackground &&
                            v.getThemeBackgroundContentRect && v.drawThemeText && v.drawThemeEdge;
  if (!s.visualStylesAvailable) {
    // The controls that would use them draw classic, and track no mouse.
    if (s.uxTheme) FreeLibrary(s.uxTheme);
    if (s.user32) FreeLibrary(s.user32);
    // Clearing the handles keeps FreeRunTimeFunctions from freeing them a second time.
    s.uxTheme = s.user32 = nullptr;
    s.trackMouseEvent = nullptr;
    s.visualStyles = {};
  }
}

void FreeRunTimeFunctions() {
  ProcessState& s = g_state;
  if (s.uxTheme) FreeLibrary(s.uxTheme);
  if (s.user32) FreeLibrary(s.user32);
  s.uxTheme = s.user32 = nullptr;
  s.trackMouseEvent = nullptr;
  s.visualStyles = {};
  s.visualStylesAvailable = FALSE;
}

}  // namespace

BOOL BuildDriverSettingsIniPath(DWORD platformMajor, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return FALSE;
  out[0] = 0;
  WCHAR folder[MAX_PATH];
  if (platformMajor >= 6) {
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return FALSE;
  } else {
    // A buffer that is too small gives the length needed, so n >= MAX_PATH means that folder holds
    // no path.
    UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return FALSE;
  }
  WCHAR name[MAX_PATH];
  SettingsIniName(name, MAX_PATH);
  DWORD length = 0;
  if (!Append(out, outChars, &length, folder) ||
      (platformMajor >= 6 && !Append(out, outChars, &length, u"\\Morvane\\Drv\\ZDHK")) ||
      !Append(out, outChars, &length, u"\\") || !Append(out, outChars, &length, name)) {
    out[0] = 0;
    return FALSE;
  }
  return TRUE;
}

void GetPlatformVersion(DWORD* major, DWORD* minor, DWORD* build) {
  if (major) *major = g_state.major;
  if (minor) *minor = g_state.minor;
  if (build) *build = g_state.build;
}

// These pointers stay valid for the process, but a new attach rewrites the text behind them.
LPCWSTR GetDriverSettingsIni(void) { return g_state.settingsIni; }
LPCWSTR GetUserPaperSectionName(void) { return g_state.section; }
LPCWSTR GetUserPaperCountKey(void) { return g_state.countKey; }
LPCWSTR GetUserPaperUpdateKey(void) { return g_state.updateKey; }
LPCWSTR GetUserPaperListKey(void) { return g_state.listKey; }
LPCWSTR GetUserPaperKeyFormat(void) { return g_state.keyFormat; }
LPCWSTR GetProductLineText(void) { return g_state.productLine; }

BOOL VisualStylesAvailable(void) { return g_state.visualStylesAvailable; }
const VisualStyleProcs* GetVisualStyleProcs(void) { return &g_state.visualStyles; }
TrackMouseEventProc GetTrackMouseEventProc(void) { return g_state.trackMouseEvent; }

BOOL HelpAvailable(void) { return g_state.helpAvailable; }

// Every early return leaves the answer TRUE; only a version resource that was read and shows major
// 6 or more clears it.
void CheckHelpProgram(void) {
  g_state.helpAvailable = TRUE;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info) || info.dwMajorVersion < 6) return;
  WCHAR path[MAX_PATH];
  UINT n = GetWindowsDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  DWORD length = n;
  if (!Append(path, MAX_PATH, &length, u"\\WINHLP32.EXE")) return;
  DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  if (size == 0) return;
  LPVOID block = LocalAlloc(LMEM_FIXED, size);
  if (!block) return;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedBytes = 0;
  // The high word of dwProductVersionMS is the major version: 0x00060001 gives 6. fixed points
  // into block, which is therefore freed after the test.
  if (GetFileVersionInfoW(path, 0, size, block) &&
      VerQueryValueW(block, u"\\", reinterpret_cast<LPVOID*>(&fixed), &fixedBytes) && fixed &&
      fixedBytes >= sizeof(VS_FIXEDFILEINFO) && (fixed->dwProductVersionMS >> 16) >= 6)
    g_state.helpAvailable = FALSE;
  LocalFree(block);
}

BOOL AttachUiProcess(HINSTANCE module) {
  if (!InitProcessState(module)) return FALSE;
  ProcessState& s = g_state;
  // The texts of this module only, the built-in ones where it has none.
  Copy(s.section, kKeyTextChars, u"UserDefPaper");
  Copy(s.countKey, kKeyTextChars, u"numDefine");
  Copy(s.updateKey, kKeyTextChars, u"UpdateNo");
  Copy(s.listKey, kKeyTextChars, u"PaperEntry");
  Copy(s.keyFormat, kKeyTextChars, u"Paper%d");
  s.productLine[0] = 0;
  // Stay loaded for the process: the user paper table and the bound
  // functions outlive every handle the spooler frees. The process module
  // is loaded for good anyway.
  if (module && module != GetModuleHandleW(nullptr) && !s.self) {
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // Loading the module by its own path adds a reference to it; the test of s.self keeps a
    // repeated attach from adding more.
    if (n > 0 && n < MAX_PATH) s.self = LoadLibraryW(path);
  }
  if (module) LoadPaperNames(module);

  LoadText(module, IDS_PRODUCT_LINE, s.productLine, kProductLineChars);
  ReadPlatformVersion();

  // An empty path marks the INI as unavailable and skips the flush below.
  if (!BuildDriverSettingsIniPath(s.major, s.settingsIni, kDriverSettingsIniChars)) s.settingsIni[0] = 0;
  LoadText(module, IDS_USER_PAPER_SECTION, s.section, kKeyTextChars);
  LoadText(module, IDS_USER_PAPER_COUNT_KEY, s.countKey, kKeyTextChars);
  LoadText(module, IDS_USER_PAPER_UPDATE_KEY, s.updateKey, kKeyTextChars);
  LoadText(module, IDS_USER_PAPER_LIST_KEY, s.listKey, kKeyTextChars);
  LoadText(module, IDS_USER_PAPER_KEY_FORMAT, s.keyFormat, kKeyTextChars);
  // With section, key and value all null this writes nothing and makes the system drop its cached
  // copy of the INI, so the paper table is read from the file.
  if (s.settingsIni[0]) WritePrivateProfileStringW(nullptr, nullptr, nullptr, s.settingsIni);

  LoadUserPaperTable();
  BindRunTimeFunctions();
  CheckHelpProgram();
  return TRUE;
}

// The lock guards the model database, so it is released after the database is freed.
void DetachUiProcess(void) {
  FreeRunTimeFunctions();
  FreeModelDatabase();
  FreeProcessState();
  // The reference the plug-in holds on itself is the process's: it goes
  // with the process.
}
