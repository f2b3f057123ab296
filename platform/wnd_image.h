// Pictures of the window manager: bitmaps loaded from a module's RT_BITMAP
// resources, the system cursors and icons, and logical palettes.
//
// The layer's screen has 24 bits per pixel, so palettes never change what
// is shown: CreatePalette keeps the entries, SelectPalette remembers the
// DC's palette (the default palette before any), RealizePalette maps no
// entry (0) and DeleteObject deletes a palette as any other object.
#pragma once

#include "platform/dc_types.h"
#include "platform/wnd_window.h"

// A module's RT_BITMAP resource (a DIB of 1, 4, 8, 24 or 32 bits without
// compression: header, colour table, rows) as a 24-bit bitmap; NULL with
// ERROR_RESOURCE_NAME_NOT_FOUND when the module lacks it and
// ERROR_INVALID_DATA when the DIB is damaged (its colour table or rows
// would run past the resource).
PLATFORM_API HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);

#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_ERROR MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_WARNING MAKEINTRESOURCEW(32515)
#define IDI_INFORMATION MAKEINTRESOURCEW(32516)

// The system cursors and icons (hInstance NULL and one of the ids above):
// shared handles that live for the process; DestroyCursor / DestroyIcon of
// them answer TRUE and change nothing. The layer has no cursor or icon
// resources of modules: any other request is NULL with
// ERROR_RESOURCE_NAME_NOT_FOUND.
PLATFORM_API HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
PLATFORM_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
PLATFORM_API BOOL WINAPI DestroyIcon(HICON hIcon);
PLATFORM_API BOOL WINAPI DestroyCursor(HCURSOR hCursor);

// ---- palettes
typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;
typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;

// palVersion must be 0x300 and palNumEntries 1 to 1024.
PLATFORM_API HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);
// The DC's previous palette (the default palette the first time); NULL for
// a bad DC or palette.
PLATFORM_API HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
PLATFORM_API UINT WINAPI RealizePalette(HDC hdc);
// Entries copied (or, with lppe NULL, the palette's count); 0 for a bad
// palette.
PLATFORM_API UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);

namespace platform {
// DeleteObject's part for palettes: true when h was a palette (deleted,
// unless it is the default one).
bool DeletePaletteObject(HGDIOBJ h, BOOL& result);
}  // namespace platform
