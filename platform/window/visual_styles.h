// The visual-style functions of UxTheme.dll.
//
// The layer draws no themed controls: visual styles are always off, as on a
// desktop with the classic look. OpenThemeData therefore gives no theme
// data, and the drawing functions refuse every handle, so that a caller
// falls back to its classic drawing. The functions exist so that a module
// that binds them at run time finds them all.
#pragma once

#include "platform/base/errors.h"
#include "platform/base/types.h"

typedef HANDLE HTHEME;

#ifndef S_OK
#define S_OK ((HRESULT)0L)
#endif
#ifndef E_HANDLE
#define E_HANDLE ((HRESULT)0x80070006L)
#endif
#ifndef E_POINTER
#define E_POINTER ((HRESULT)0x80004003L)
#endif
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): no theme data for the class.
#ifndef E_PROP_ID_UNSUPPORTED
#define E_PROP_ID_UNSUPPORTED ((HRESULT)0x80070490L)
#endif

// DrawThemeText flags beyond the DrawText ones.
#define DTT_GRAYED 0x00000001

// Parts and states the plug-in's controls draw.
#define BP_PUSHBUTTON 1
#define PBS_NORMAL 1
#define PBS_HOT 2
#define PBS_PRESSED 3
#define PBS_DISABLED 4
#define PBS_DEFAULTED 5
#define TABP_BODY 10

// Theme data for a window's classes (";"-separated list); NULL when visual
// styles are off or no class matches: the last error is then
// E_PROP_ID_UNSUPPORTED.
PLATFORM_API HTHEME WINAPI OpenThemeData(HWND hwnd, LPCWSTR pszClassList);
// S_OK for NULL (nothing to close); E_HANDLE for any other handle.
PLATFORM_API HRESULT WINAPI CloseThemeData(HTHEME hTheme);
// The drawing and measuring calls: E_HANDLE for every handle (no handle is
// ever given out); the rectangles are not read or written.
PLATFORM_API HRESULT WINAPI DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT pRect,
                                                LPCRECT pClipRect);
PLATFORM_API HRESULT WINAPI GetThemeBackgroundContentRect(HTHEME hTheme, HDC hdc, int iPartId, int iStateId,
                                                          LPCRECT pBoundingRect, LPRECT pContentRect);
PLATFORM_API HRESULT WINAPI DrawThemeText(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCWSTR pszText,
                                          int cchText, DWORD dwTextFlags, DWORD dwTextFlags2, LPCRECT pRect);
PLATFORM_API HRESULT WINAPI DrawThemeEdge(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT pDestRect,
                                          UINT uEdge, UINT uFlags, LPRECT pContentRect);
// TRUE when visual styles are in use (never here).
PLATFORM_API BOOL WINAPI IsThemeActive(void);
