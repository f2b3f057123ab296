// The user-interface plug-in's process state: what its DllMain sets up at
// process attach and the property sheets and controls read for the life of
// the process.
//   - the process lock and the module handle (process_lock.h);
//   - the platform version (GetVersionEx);
//   - the path of the driver settings INI, the per-machine file of the user
//     papers: the common application-data folder + "\Morvane\Drv\ZDHK" on
//     platform major version 6 and later, else the Windows folder, then
//     "\ZDHK.INI";
//   - the product-line text;
//   - TrackMouseEvent of user32.dll and the six visual-style functions of
//     UxTheme.dll, bound at run time, and whether all of them are there;
//   - whether the help program can show the driver's help;
//   - the user paper table (user_paper_table.h).
#pragma once

#include "platform/base/types.h"
#include "platform/window/mouse_tracking.h"
#include "platform/window/visual_styles.h"

// Texts of the plug-in's string table used by the process state (the
// built-in text stands in when the module lacks the string).
#define IDS_DRIVER_SETTINGS_INI 2102      // "ZDHK.INI"
#define IDS_USER_PAPER_SECTION 2103       // "UserDefPaper"
#define IDS_USER_PAPER_COUNT_KEY 2105     // "numDefine"
#define IDS_USER_PAPER_LIST_KEY 2106      // "PaperEntry"
#define IDS_USER_PAPER_KEY_FORMAT 2107    // "Paper%d"
#define IDS_USER_PAPER_UPDATE_KEY 2112    // "UpdateNo"
#define IDS_PRODUCT_LINE 2115

// Characters of the settings INI path (terminator included) and of the
// product-line text.
inline constexpr int kDriverSettingsIniChars = 260;
inline constexpr int kProductLineChars = 32;

// DllMain's process attach and detach of the user-interface plug-in. Attach
// always succeeds once the process lock exists (FALSE only when it cannot
// be created); detach frees the bound libraries, the model database and
// the lock, and leaves the user paper table.
BOOL AttachUiProcess(HINSTANCE module);
void DetachUiProcess(void);

// The platform version read at attach (zeros before).
void GetPlatformVersion(DWORD* major, DWORD* minor, DWORD* build);

// The driver settings INI's path for the given platform major version;
// FALSE (out "") when a folder cannot be named or the path does not fit.
BOOL BuildDriverSettingsIniPath(DWORD platformMajor, LPWSTR out, DWORD outChars);
// The path built at attach ("" before).
LPCWSTR GetDriverSettingsIni(void);

// The texts of the user-paper section loaded at attach (the built-in texts
// before): the section, the keys, and the format of a paper's key.
LPCWSTR GetUserPaperSectionName(void);
LPCWSTR GetUserPaperCountKey(void);
LPCWSTR GetUserPaperUpdateKey(void);
LPCWSTR GetUserPaperListKey(void);
LPCWSTR GetUserPaperKeyFormat(void);

// The product-line text ("" when the module has none).
LPCWSTR GetProductLineText(void);

// ---- Functions bound at run time.

typedef BOOL(WINAPI* TrackMouseEventProc)(LPTRACKMOUSEEVENT);
typedef HTHEME(WINAPI* OpenThemeDataProc)(HWND, LPCWSTR);
typedef HRESULT(WINAPI* CloseThemeDataProc)(HTHEME);
typedef HRESULT(WINAPI* DrawThemeBackgroundProc)(HTHEME, HDC, int, int, LPCRECT, LPCRECT);
typedef HRESULT(WINAPI* GetThemeBackgroundContentRectProc)(HTHEME, HDC, int, int, LPCRECT, LPRECT);
typedef HRESULT(WINAPI* DrawThemeTextProc)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, LPCRECT);
typedef HRESULT(WINAPI* DrawThemeEdgeProc)(HTHEME, HDC, int, int, LPCRECT, UINT, UINT, LPRECT);

struct VisualStyleProcs {
  OpenThemeDataProc openThemeData;
  CloseThemeDataProc closeThemeData;
  DrawThemeBackgroundProc drawThemeBackground;
  GetThemeBackgroundContentRectProc getThemeBackgroundContentRect;
  DrawThemeTextProc drawThemeText;
  DrawThemeEdgeProc drawThemeEdge;
};

// TRUE when the theme library and all six functions were found; then the
// procedures are all set, else all NULL.
BOOL VisualStylesAvailable(void);
// The name the controls and pages ask by (ThemeAvailable).
inline BOOL ThemeAvailable(void) { return VisualStylesAvailable(); }
const VisualStyleProcs* GetVisualStyleProcs(void);
// TrackMouseEvent, NULL when the visual styles are not available (the
// controls that track the mouse draw themed only).
TrackMouseEventProc GetTrackMouseEventProc(void);

// ---- Help.

// TRUE unless the help program cannot show the driver's help (its help
// buttons are then hidden and help requests swallowed). 1 at attach.
BOOL HelpAvailable(void);
// Sets HelpAvailable: on platform major version 6 and later it is cleared
// when WINHLP32.EXE in the Windows folder has a product major version of 6
// or more (the stub that no longer shows old help files). Run once from
// attach.
void CheckHelpProgram(void);
