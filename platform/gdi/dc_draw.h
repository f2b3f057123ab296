// The drawing functions of a device context: its objects (pens, brushes,
// fonts, regions, bitmaps), its mapping from logical to device coordinates
// (map mode, window and viewport, world transform), its attributes, and the
// calls that draw (lines, shapes, paths, regions, text, bitmaps).
//
// Every drawing call is turned into device operations in pixels of the page
// (dc_device_ops.h) and handed to the DC, which draws them through the
// printer driver's hooks. A call outside a page, on a DC whose job was
// aborted, or that the driver and the engine both refused gives FALSE (or
// the function's failure value).
//
// Coordinates given to the calls are logical units (32-bit as on the
// platform); regions are device units, except for PaintRgn and FillRgn,
// which take the region in logical units as the platform does.
//
// Fonts: a LOGFONTW is realized from the faces installed on this system
// through fontconfig (font_match.h): by face name, weight, italic,
// pitch and family, and character set; a name the system lacks takes its
// metric-compatible face or the family its pitch and family ask for.
// Text runs along the escapement, counter-clockwise on the page, its glyphs
// turned by it (by the orientation in the advanced graphics mode); the
// bars of turned text and its opaque box are drawn as figures of their own.
// lfWidth is not used (glyphs keep their own widths); text drawn inside a
// path bracket adds nothing to the path.
#pragma once

#include <vector>

#include "platform/base/errors.h"
#include "platform/base/types.h"
#include "platform/gdi/dc_device_ops.h"
#include "platform/gdi/dc_types.h"
#include "platform/gdi/types.h"
#include "platform/system/machine.h"

#ifndef ERROR_CAN_NOT_COMPLETE
#define ERROR_CAN_NOT_COMPLETE 1003L
#endif

// ---------------------------------------------------------------- objects
PLATFORM_API HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
PLATFORM_API HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen);
PLATFORM_API HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                                      const DWORD* pstyle);
PLATFORM_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
PLATFORM_API HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
PLATFORM_API HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
PLATFORM_API HBRUSH WINAPI CreateDIBPatternBrushPt(const VOID* lpPackedDIB, UINT iUsage);
PLATFORM_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);
PLATFORM_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
PLATFORM_API HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                      DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                      DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                                      DWORD iPitchAndFamily, LPCWSTR pszFaceName);
// A bitmap of the given format (1, 4, 8, 16, 24 or 32 bits a pixel, one
// plane), rows WORD-aligned as the platform's device-dependent bitmaps; for
// a pattern brush or a blit source.
PLATFORM_API HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const VOID* lpBits);
PLATFORM_API HGDIOBJ WINAPI GetStockObject(int i);
// A pen, brush or font becomes the DC's and the one it replaces is given
// back; a region becomes the clip (its complexity is given back); a bitmap
// cannot be selected into a printer DC. NULL (HGDI_ERROR for a region) on
// failure.
PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
PLATFORM_API HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
// Stock objects are never deleted (TRUE). An object still selected into a
// DC stays usable there until it is replaced.
PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ ho);
PLATFORM_API DWORD WINAPI GetObjectType(HGDIOBJ h);
// LOGPEN, EXTLOGPEN, LOGBRUSH, LOGFONTW or BITMAP of the object; the size
// needed when pv is NULL; 0 on failure.
PLATFORM_API int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
PLATFORM_API COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF WINAPI GetDCBrushColor(HDC hdc);
PLATFORM_API COLORREF WINAPI GetDCPenColor(HDC hdc);

// ---------------------------------------------------------------- mapping
PLATFORM_API int WINAPI SetMapMode(HDC hdc, int iMode);
PLATFORM_API int WINAPI GetMapMode(HDC hdc);
PLATFORM_API BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
PLATFORM_API BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
PLATFORM_API BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize);
PLATFORM_API BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz);
PLATFORM_API BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
PLATFORM_API BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
PLATFORM_API BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize);
PLATFORM_API BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz);
PLATFORM_API int WINAPI SetGraphicsMode(HDC hdc, int iMode);
PLATFORM_API int WINAPI GetGraphicsMode(HDC hdc);
// Only in GM_ADVANCED (FALSE otherwise, as the platform).
PLATFORM_API BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf);
PLATFORM_API BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode);
PLATFORM_API BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf);
PLATFORM_API BOOL WINAPI CombineTransform(LPXFORM lpxfOut, const XFORM* lpxf1, const XFORM* lpxf2);
PLATFORM_API BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c);
PLATFORM_API BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c);

// ------------------------------------------------------------ saved states
// The new depth of the stack (1 for the first save), 0 on failure.
PLATFORM_API int WINAPI SaveDC(HDC hdc);
// nSavedDC > 0: that level; < 0: relative to the current one.
PLATFORM_API BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);

// ------------------------------------------------------------- attributes
PLATFORM_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF WINAPI GetTextColor(HDC hdc);
PLATFORM_API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF WINAPI GetBkColor(HDC hdc);
PLATFORM_API int WINAPI SetBkMode(HDC hdc, int mode);
PLATFORM_API int WINAPI GetBkMode(HDC hdc);
PLATFORM_API UINT WINAPI SetTextAlign(HDC hdc, UINT align);
PLATFORM_API UINT WINAPI GetTextAlign(HDC hdc);
PLATFORM_API int WINAPI SetTextCharacterExtra(HDC hdc, int extra);
PLATFORM_API int WINAPI GetTextCharacterExtra(HDC hdc);
PLATFORM_API int WINAPI SetROP2(HDC hdc, int rop2);
PLATFORM_API int WINAPI GetROP2(HDC hdc);
PLATFORM_API int WINAPI SetPolyFillMode(HDC hdc, int mode);
PLATFORM_API int WINAPI GetPolyFillMode(HDC hdc);
PLATFORM_API int WINAPI SetStretchBltMode(HDC hdc, int mode);
PLATFORM_API int WINAPI GetStretchBltMode(HDC hdc);
// The brush origin is in device pixels.
PLATFORM_API BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt);
PLATFORM_API BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, PFLOAT old);
PLATFORM_API BOOL WINAPI GetMiterLimit(HDC hdc, PFLOAT plimit);
PLATFORM_API int WINAPI SetArcDirection(HDC hdc, int dir);
PLATFORM_API int WINAPI GetArcDirection(HDC hdc);

// ------------------------------------------------------- lines and shapes
PLATFORM_API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
PLATFORM_API BOOL WINAPI LineTo(HDC hdc, int x, int y);
PLATFORM_API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
PLATFORM_API BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt);
PLATFORM_API BOOL WINAPI PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz);
PLATFORM_API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
PLATFORM_API BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
PLATFORM_API BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
PLATFORM_API BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt);
PLATFORM_API BOOL WINAPI PolyDraw(HDC hdc, const POINT* apt, const BYTE* aj, int cpt);
PLATFORM_API BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
PLATFORM_API BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API BOOL WINAPI Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
PLATFORM_API BOOL WINAPI ArcTo(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2,
                               int yr2);
PLATFORM_API BOOL WINAPI Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
PLATFORM_API BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);
PLATFORM_API BOOL WINAPI AngleArc(HDC hdc, int x, int y, DWORD r, FLOAT startAngle, FLOAT sweepAngle);

// ------------------------------------------------------------------ paths
PLATFORM_API BOOL WINAPI BeginPath(HDC hdc);
PLATFORM_API BOOL WINAPI EndPath(HDC hdc);
PLATFORM_API BOOL WINAPI CloseFigure(HDC hdc);
PLATFORM_API BOOL WINAPI AbortPath(HDC hdc);
PLATFORM_API BOOL WINAPI FillPath(HDC hdc);
PLATFORM_API BOOL WINAPI StrokePath(HDC hdc);
PLATFORM_API BOOL WINAPI StrokeAndFillPath(HDC hdc);
PLATFORM_API BOOL WINAPI SelectClipPath(HDC hdc, int mode);
PLATFORM_API BOOL WINAPI FlattenPath(HDC hdc);
// The closed path's points in logical units; the count when apt is NULL or
// csz 0; -1 on failure (no closed path, buffer too small).
PLATFORM_API int WINAPI GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt);

// -------------------------------------------------------- regions and clip
PLATFORM_API HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
PLATFORM_API HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect);
PLATFORM_API HRGN WINAPI CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode);
PLATFORM_API HRGN WINAPI ExtCreateRegion(const XFORM* lpx, DWORD nCount, const RGNDATA* lpData);
PLATFORM_API DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData);
PLATFORM_API int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
PLATFORM_API int WINAPI OffsetRgn(HRGN hrgn, int x, int y);
PLATFORM_API int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc);
PLATFORM_API BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y);
PLATFORM_API BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
PLATFORM_API int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
PLATFORM_API int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
PLATFORM_API int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API int WINAPI OffsetClipRgn(HDC hdc, int x, int y);
// The clip's bounds in logical units.
PLATFORM_API int WINAPI GetClipBox(HDC hdc, LPRECT lprect);
// 1 and a copy of the clip in hrgn, 0 when the DC has none, -1 on failure.
PLATFORM_API int WINAPI GetClipRgn(HDC hdc, HRGN hrgn);
PLATFORM_API BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn);
PLATFORM_API BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
PLATFORM_API BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h);
PLATFORM_API BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn);

// ------------------------------------------------------------------- text
PLATFORM_API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
PLATFORM_API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                                     UINT c, const INT* lpDx);
PLATFORM_API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);

// The metrics of the DC's font that the controls and dialogs use.
typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
// Height from the font's cell (the extent of the tallest Latin letters),
// the average width as the platform takes it for dialog units: the width of
// "A".."Z" "a".."z" divided by 52, rounded.
PLATFORM_API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);

// GetCharacterPlacementW's results; any pointer may be NULL. nGlyphs is the
// room of lpGlyphs (and of lpDx, lpOrder, lpCaretPos and lpClass) on entry
// and the number filled on return.
typedef struct tagGCP_RESULTSW {
  DWORD lStructSize;
  LPWSTR lpOutString;
  UINT* lpOrder;
  int* lpDx;
  int* lpCaretPos;
  LPSTR lpClass;
  LPWSTR lpGlyphs;
  UINT nGlyphs;
  int nMaxFit;
} GCP_RESULTSW, *LPGCP_RESULTSW;
#define GCP_MAXEXTENT 0x00100000
// Left-to-right text without shaping: one glyph per character (a surrogate
// pair counts as two characters and gives its glyph twice), in the order of
// the characters, of the DC's font. Fills at most nGlyphs entries (the
// characters after them are not placed) and, with GCP_MAXEXTENT, stops at
// the last character that ends within nMaxExtent. lpOutString gets the
// characters placed. Returns MAKELONG(width, height) of the placed text in
// logical units, 0 for a bad DC or argument.
PLATFORM_API DWORD WINAPI GetCharacterPlacementW(HDC hdc, LPCWSTR lpString, int nCount, int nMaxExtent,
                                                 LPGCP_RESULTSW lpResults, DWORD dwFlags);

// ---------------------------------------------------------------- bitmaps
// The number of scan lines drawn, 0 on failure (GDI_ERROR for a bad header).
PLATFORM_API int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc,
                                      int ySrc, int SrcWidth, int SrcHeight, const VOID* lpBits,
                                      const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop);
PLATFORM_API int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                          UINT StartScan, UINT cLines, const VOID* lpvBits,
                                          const BITMAPINFO* lpbmi, UINT ColorUse);
PLATFORM_API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
// Raster operations without a source are drawn as PatBlt. There are no
// memory DCs to read a source from: one that needs a source fails with
// ERROR_INVALID_HANDLE (use StretchDIBits for bitmaps).
PLATFORM_API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
PLATFORM_API BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                    int ySrc, int wSrc, int hSrc, DWORD rop);

namespace platform {

// ------------------------------------------------------ op capture DCs
// A DC that draws nothing: it keeps every device operation its drawing
// calls make, for tests and for checking a document without a printer.
// It behaves as a printer DC with a page started.
ZD_EXPORT HDC CreateOpCaptureDC(const DcDeviceInfo& info);
ZD_EXPORT void DeleteOpCaptureDC(HDC hdc);
// The operations recorded so far (and, with `clear`, forgets them).
ZD_EXPORT std::vector<DeviceOp> CapturedOps(HDC hdc, bool clear = false);
// A refusal for the next operations of a capture DC (tests of the failure
// results): while `refuse` is set every operation is recorded and refused.
ZD_EXPORT void SetOpCaptureRefusal(HDC hdc, bool refuse);

}  // namespace platform
