/*
 * Answers theme calls as a desktop without visual styles: opening a theme yields no handle and
 * sets the last error, and the drawing calls return E_HANDLE without touching their arguments. No
 * state is kept, so the calls can come in any order.
 */
#include "platform/window/visual_styles.h"

PLATFORM_API HTHEME WINAPI OpenThemeData(HWND, LPCWSTR) {
  // No visual style is loaded, so no class has theme data.
  SetLastError(static_cast<DWORD>(E_PROP_ID_UNSUPPORTED));
  return nullptr;
}

PLATFORM_API HRESULT WINAPI CloseThemeData(HTHEME hTheme) { return hTheme ? E_HANDLE : S_OK; }

PLATFORM_API HRESULT WINAPI DrawThemeBackground(HTHEME, HDC, int, int, LPCRECT, LPCRECT) { return E_HANDLE; }

PLATFORM_API HRESULT WINAPI GetThemeBackgroundContentRect(HTHEME, HDC, int, int, LPCRECT, LPRECT) {
  return E_HANDLE;
}

PLATFORM_API HRESULT WINAPI DrawThemeText(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, LPCRECT) {
  return E_HANDLE;
}

PLATFORM_API HRESULT WINAPI DrawThemeEdge(HTHEME, HDC, int, int, LPCRECT, UINT, UINT, LPRECT) { return E_HANDLE; }

PLATFORM_API BOOL WINAPI IsThemeActive(void) { return FALSE; }
