// Pictures of the window manager: bitmaps loaded from a module's RT_BITMAP
// resources, and the system cursors and icons. Logical palettes are the
// graphics engine's (platform/gdi/palette.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/dc_types.h"
#include "platform/gdi/palette.h"
#include "platform/window/window.h"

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
// shared handles that live for the process, without a picture of their
// own; DestroyCursor / DestroyIcon of them answer TRUE and change nothing.
// The layer has no cursor resources of modules: LoadCursorW with a module
// is NULL with ERROR_RESOURCE_NAME_NOT_FOUND.
PLATFORM_API HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
// With a module: its RT_GROUP_ICON lpIconName at the system icon size
// (SM_CXICON x SM_CYICON), as LoadImageW(IMAGE_ICON, LR_DEFAULTSIZE |
// LR_SHARED) loads it.
PLATFORM_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
// Icons that LoadImageW made without LR_SHARED are freed; shared and system
// ones answer TRUE and stay. FALSE with ERROR_INVALID_HANDLE for anything
// else.
PLATFORM_API BOOL WINAPI DestroyIcon(HICON hIcon);
PLATFORM_API BOOL WINAPI DestroyCursor(HCURSOR hCursor);

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040
#define LR_SHARED 0x00008000

// IMAGE_BITMAP: LoadBitmapW of the module (cx and cy must be 0).
// IMAGE_ICON: of the icon group's images, the one whose size is nearest to
// cx x cy (0 with LR_DEFAULTSIZE: the system icon size; 0 without it: the
// size of the group's first image), of those the one with the most colours.
// The group and the image are checked against their resources' sizes (an
// image larger than the group says, or a group, header, colour table, colour
// rows or mask running past the resource: NULL with ERROR_INVALID_DATA).
// LR_SHARED gives the same handle to the same request until the module is
// unloaded. IMAGE_CURSOR: the system cursors only. hInst NULL: the system
// icons and cursors above. LR_LOADFROMFILE is not supported
// (ERROR_NOT_SUPPORTED).
PLATFORM_API HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008

// Draws an icon at (x, y), cx x cy (0: the icon's own size, or with
// DI_DEFAULTSIZE the system icon size), scaled to the nearest pixel. With
// hbrFlickerFreeDraw the rectangle is filled with the brush first. Images
// with an alpha channel are blended; others go through their mask (DI_MASK:
// AND with the mask, DI_IMAGE: the colours, DI_NORMAL: both, so that mask
// bits leave the background). istepIfAniCur must be 0. System icons have no
// picture: TRUE, nothing drawn.
PLATFORM_API BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                                    UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);
// DrawIconEx at the system icon size with DI_NORMAL.
PLATFORM_API BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);

namespace platform {

// One image of an RT_GROUP_ICON directory (its GRPICONDIRENTRY; a width or
// height byte of 0 means 256).
struct IconDirEntry {
  int width = 0, height = 0;
  BYTE colorCount = 0;
  WORD planes = 0, bitCount = 0;
  DWORD bytesInRes = 0;
  WORD id = 0;  // the RT_ICON resource
};
// The directory: reserved 0, type 1, 1 to 256 entries, all inside size.
ZD_EXPORT bool ParseIconDirectory(const BYTE* data, size_t size, std::vector<IconDirEntry>& out);
// The entry nearest to cx x cy with the most colours (-1 when empty).
ZD_EXPORT int ChooseIconEntry(const std::vector<IconDirEntry>& entries, int cx, int cy);

// An RT_ICON image: a DIB of 1, 4, 8, 24 or 32 bits (BI_RGB) of twice the
// icon's height, the colour rows and then the one-bit AND mask, bottom-up.
struct IconImage {
  int width = 0, height = 0;
  bool alpha = false;             // 32 bits with a non-zero alpha anywhere
  std::vector<uint32_t> pixels;   // top-down, 0xAARRGGBB
  std::vector<BYTE> mask;         // top-down, 1 = transparent
};
// False for an image this layer cannot draw (PNG images, compression,
// sizes over 256) or whose colour table, rows or mask run past size.
ZD_EXPORT bool ParseIconImage(const BYTE* data, size_t size, IconImage& out);

}  // namespace platform
