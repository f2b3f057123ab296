// Device contexts that draw into bitmaps in memory: memory DCs
// (CreateCompatibleDC) and the window manager's window DCs, which draw into
// the bitmap of their top-level window through the window's place in it.
// The drawing functions (dc_draw.h) work on them as on printer DCs; each op
// is drawn at once by the engine into the bitmap (no driver hooks).
//
// Bitmaps that a memory DC can select: 1, 24 and 32 bits per pixel
// (CreateBitmap, CreateCompatibleBitmap, CreateDIBSection). The layer's
// screen is 24 bits per pixel at 96 dpi.
#pragma once

#include <functional>

#include "platform/gdi/dc_device_ops.h"
#include "platform/gdi/dc_types.h"

// ---- the bitmap calls of memory DCs
// A memory DC: hdc may be NULL, a memory or window DC (a printer DC's
// compatible DC is a memory DC too). It holds a 1 x 1 monochrome bitmap
// until another is selected.
PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC hdc);
// Deletes a memory DC as any other (dc.h).
PLATFORM_API BOOL WINAPI DeleteDC(HDC hdc);
// A 24-bit bitmap (1 bit when hdc is a memory DC holding a monochrome one),
// zero-filled.
PLATFORM_API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// The DIB's bits are the bitmap's own: *ppvBits points at them, rows as the
// header orders them. 1, 24 and 32 bits per pixel; NULL with
// ERROR_INVALID_PARAMETER for others.
PLATFORM_API HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, VOID** ppvBits,
                                             HANDLE hSection, DWORD offset);
// Writes DIB rows into a bitmap (converting them to its format); the count
// of rows written, 0 on failure.
PLATFORM_API int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const VOID* lpBits,
                                  const BITMAPINFO* lpbmi, UINT ColorUse);
// Reads rows of a bitmap as a 24- or 32-bit DIB (the header's biBitCount);
// with lpvBits NULL fills in the header of the bitmap.
PLATFORM_API int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                                  UINT usage);
PLATFORM_API COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
PLATFORM_API COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);

namespace platform {

// Where a surface DC draws now: the bitmap, the device origin of the DC in
// it and the part of the bitmap (in the DC's device pixels) that it may
// draw on. FALSE when the DC has nothing to draw on any more.
struct SurfaceView {
  HBITMAP bitmap = nullptr;
  POINTL origin{0, 0};
  bool clipped = false;
  RECTL clip{};
  LONG width = 0, height = 0;  // the DC's device size
};
using SurfaceResolver = std::function<bool(SurfaceView&)>;

// A window DC drawing where the resolver says (the window manager's), of
// width x height device pixels.
ZD_EXPORT HDC CreateSurfaceDc(SurfaceResolver resolver, LONG width, LONG height);
ZD_EXPORT bool IsSurfaceDc(HDC hdc);
// The screen's DC (GetDC(NULL)): a memory DC holding a 24-bit 1 x 1 bitmap,
// so that its compatible bitmaps have the screen's format.
ZD_EXPORT HDC CreateScreenDc();
// The bitmap's pixels as a 24-bit top-down picture (B, G, R per pixel):
// FALSE for a handle that is no bitmap.
ZD_EXPORT bool BitmapPixels(HBITMAP hbm, LONG& width, LONG& height, std::vector<BYTE>& bgr);

// ---- hooks of the device context's own calls (dc_context.cpp, dc_draw*.cpp)
DcDrawState* SurfaceDcState(HDC hdc);
bool SurfaceDcInfo(HDC hdc, DcDeviceInfo* info);
BOOL SurfaceDcSubmit(HDC hdc, const DeviceOp& op);
bool DeleteSurfaceDc(HDC hdc);  // false: not a surface DC
// SelectObject of a bitmap: the previous one, NULL when hdc is no memory DC
// or the bitmap cannot be selected (selected elsewhere, unknown format).
HGDIOBJ SurfaceDcSelectBitmap(HDC hdc, HGDIOBJ hbm);
HGDIOBJ SurfaceDcBitmap(HDC hdc);
bool BitmapSelectedSomewhere(HGDIOBJ hbm);
// The source of a blit from a surface DC: a copy of its bitmap and the
// device origin of the DC in it. FALSE for other DCs.
bool SurfaceDcSource(HDC hdc, DcBitmap& bitmap, POINTL& origin);

}  // namespace platform
