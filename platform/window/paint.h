// Painting windows: window DCs, the update region and WM_PAINT, and the
// drawing helpers of user32.dll that the controls use (FillRect, DrawEdge,
// DrawTextW, ...).
//
// Every top-level window has a 24-bit bitmap of its whole window rectangle:
// the layer's screen. A window DC (GetDC, GetWindowDC, BeginPaint) draws
// into it at the window's place, cut to the window's visible part; the
// non-client frame and caption are drawn by DefWindowProcW's WM_NCPAINT in
// the classic look. The update region of a window is kept as one rectangle.
#pragma once

#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_surface.h"
#include "platform/window/window.h"

PLATFORM_API HDC WINAPI GetDC(HWND hWnd);
PLATFORM_API HDC WINAPI GetWindowDC(HWND hWnd);
PLATFORM_API HDC WINAPI GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags);
PLATFORM_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
PLATFORM_API HWND WINAPI WindowFromDC(HDC hDC);
// WM_NCPAINT (for a window with a frame) and WM_ERASEBKGND when the update
// region asks for an erase; the DC is cut to the update rectangle, which is
// validated.
PLATFORM_API HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
PLATFORM_API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
PLATFORM_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
PLATFORM_API BOOL WINAPI InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
PLATFORM_API BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect);
PLATFORM_API BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
// Sends WM_PAINT to the window when its update region is not empty, and to
// its children after it.
PLATFORM_API BOOL WINAPI UpdateWindow(HWND hWnd);
PLATFORM_API BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);

#define DCX_WINDOW 0x00000001L
#define DCX_CACHE 0x00000002L
#define DCX_CLIPCHILDREN 0x00000008L
#define DCX_CLIPSIBLINGS 0x00000010L
#define DCX_PARENTCLIP 0x00000020L

// ------------------------------------------------------------ drawing helpers
PLATFORM_API int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
PLATFORM_API int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
PLATFORM_API BOOL WINAPI InvertRect(HDC hDC, const RECT* lprc);
// A dotted rectangle drawn with XOR, as the focus shows.
PLATFORM_API BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc);

#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000
PLATFORM_API BOOL WINAPI DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000
#define DT_HIDEPREFIX 0x00100000
// Lines broken at '\n' (and at words with DT_WORDBREAK), '&' marks the next
// character (drawn underlined in the platform; here the '&' is dropped)
// unless DT_NOPREFIX. The height of the text drawn.
PLATFORM_API int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);

// ---------------------------------------------------------------- test view
// Paints every window of the tree that waits for painting (WM_NCPAINT,
// WM_ERASEBKGND, WM_PAINT in the platform's order) and gives the pixels of
// the top-level window holding hwnd as a 24-bit top-down picture (B, G, R):
// what the screen shows of it. FALSE for a handle that is no window.
PLATFORM_API BOOL PlatformWindowPixels(HWND hwnd, LONG* width, LONG* height, BYTE** pixels);
PLATFORM_API void PlatformFreePixels(BYTE* pixels);
