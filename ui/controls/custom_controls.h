// The plug-in's own window classes, named by the dialog templates as custom
// controls: the bitmap picture and button (VEKBITMAP_CTL), the region
// selector (VEKPAGE_REGION_CTL), the watermark preview
// (VEKPAGE_WATERMARK_CTL) and the layout preview (VEKLAYOUTPREVIEW_CTL).
#pragma once

#include "interfaces/ui_controls.h"
#include "platform/base/types.h"
#include "platform/system/module.h"
#include "platform/window/window.h"

// Registers the four classes (names from the string library, ids 5, 3, 2
// and 4, else the built-in ones) with the plug-in's module; 1 when all four
// exist afterwards, 0 when one could not be registered (those this call
// registered are unregistered again).
INT RegisterCustomControls(HINSTANCE stringLibrary);

// ---- VEKBITMAP_CTL (its messages, styles and ColorAdjust: interfaces/ui_controls.h)

// Gain and offset are kept in 32 bits: a steep contrast (up to 127) gives
// offsets beyond 16 bits (-(12800 x 127)), which 16 bits would wrap into
// wrong colours.
struct ColorGainTable {
  INT gain[3];
  INT offset[3];
  INT saturation;
};

// The colour arithmetic of the picture's palette, in 32 bits.
void ContrastToGainOffset(INT contrast, INT brightness, INT* gain, INT* offset);
void BuildColorGains(const ColorAdjust& adjust, ColorGainTable* gains);
void AdjustPaletteColors(const RGBQUAD* source, RGBQUAD* copy, UINT count, const ColorGainTable& gains);
void RgbToHsv(INT r, INT g, INT b, INT* h, INT* s, INT* v);
void HsvToRgb(INT h, INT s, INT v, INT* r, INT* g, INT* b);

DRIVER_EXPORT LRESULT CALLBACK MemBmpWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- VEKPAGE_REGION_CTL (its messages and styles: interfaces/ui_controls.h)

DRIVER_EXPORT LRESULT CALLBACK RgnSelectWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- the previews (their messages are in interfaces/ui_controls.h).
DRIVER_EXPORT LRESULT CALLBACK WatermarkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT LRESULT CALLBACK LayoutPreviewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- shared by the picture controls (custom_controls.cpp)
namespace custom_controls {
// The class name of order 1..4 as loaded from the string library.
void ClassName(HINSTANCE stringLibrary, INT order, LPWSTR out, INT outChars);
// The picture of a DIB resource as a bitmap compatible with dc, its colour
// table replaced by the palette's entries when there is a palette; with
// mask and keyed non-NULL also the transparency mask (1 bit, set where the
// pixel is RGB(255, 0, 255)) and the copy with those pixels white (NULL for
// a monochrome picture). FALSE when the resource is no drawable DIB.
BOOL MakePictureBitmaps(HDC dc, HGLOBAL picture, DWORD pictureSize, HPALETTE palette, HBITMAP* colour,
                        HBITMAP* mask, HBITMAP* keyed, LONG* width, LONG* height);
// A palette of the DIB's colour table (NULL without a table); with adjust
// the colours recoloured by it.
HPALETTE MakePicturePalette(HGLOBAL picture, DWORD pictureSize, const ColorAdjust* adjust);
// The 8 x 8 checkerboard pattern brush (rows 0xAA, 0x55).
HBRUSH CheckerBrush(HBITMAP* patternOut);
// Loads RT_BITMAP id of module: the resource and its size (NULL when missing).
HGLOBAL LoadPicture(HMODULE module, WORD id, DWORD* size);
}  // namespace custom_controls
