// VEKPAGE_WATERMARK_CTL: the watermark preview control of the watermark
// dialogs. It draws the current paper at the control's scale with the
// watermark text on it (rotated, placed at one of seven places or tiled,
// optionally inside a circle or frame), clipped to the printable part of
// the page. The dialogs drive it with the WPM_* messages below; a non-zero
// wParam repaints at once.
#pragma once

#include "interfaces/ui_controls.h"
#include "platform/base/types.h"
#include "platform/gdi/dc_draw.h"
#include "platform/system/module.h"
#include "platform/window/image.h"
#include "platform/window/window.h"

// The WPM_* messages: interfaces/ui_controls.h.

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
