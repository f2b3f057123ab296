// VEKPAGE_WATERMARK_CTL: the watermark preview control of the watermark
// dialogs. It draws the current paper at the control's scale with the
// watermark text on it (rotated, placed at one of seven places or tiled,
// optionally inside a circle or frame), clipped to the printable part of
// the page. The dialogs drive it with the WPM_* messages below; a non-zero
// wParam repaints at once.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/dc_draw.h"
#include "platform/system/module.h"
#include "platform/window/image.h"
#include "platform/window/window.h"

#define WPM_SETPAPERSIZE 0x1107     // lParam MAKELONG(width, length), points
#define WPM_SETOFFSET 0x1108        // lParam MAKELONG(x, y), points, signed
#define WPM_SETFONT 0x1109          // lParam const LOGFONTW*
#define WPM_SETANGLE 0x110A         // lParam low half: degrees 0..359
#define WPM_SETSIZE 0x110B          // lParam low half: points
#define WPM_SETCOLOR 0x110D         // lParam COLORREF
#define WPM_SETTEXT 0x110F          // lParam LPCWSTR ("!" empties the text)
#define WPM_SETPOSITION 0x1123      // lParam low half: placement 0..7
#define WPM_SETPAGEMARGINS 0x1124   // lParam MAKELONG(x, y), points
#define WPM_SETDEVICEOFFSET 0x1125  // lParam MAKELONG(x, y), points
#define WPM_SETOUTLINE 0x1127       // lParam low half: 0 none, 1 circle, 2 frame, 3 double frame

inline constexpr int kPreviewTextChars = 64;

// The control's state block (window long 0).
struct WatermarkPreviewState {
  SHORT pageWidth, pageLength;
  SHORT offsetX, offsetY;
  SHORT size;
  SHORT angle;
  COLORREF color;
  HPALETTE palette;
  LOGFONTW font;
  WCHAR text[kPreviewTextChars];
  SHORT position;
  SHORT marginX, marginY;
  SHORT deviceOffsetX, deviceOffsetY;
  SHORT outline;
};

// Composes the preview of state into dc (the window's DC) for a client area
// of clientWidth x clientHeight pixels; screen is the DC the palette is
// realised in. Used by the paint and by the tests.
void PaintWatermarkPreview(HDC dc, WatermarkPreviewState* state, LONG clientWidth, LONG clientHeight);

DRIVER_EXPORT LRESULT CALLBACK WatermarkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
