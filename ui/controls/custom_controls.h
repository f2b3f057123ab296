// The plug-in's own window classes, named by the dialog templates as custom
// controls: the bitmap picture and button (VEKBITMAP_CTL), the region
// selector (VEKPAGE_REGION_CTL), the watermark preview
// (VEKPAGE_WATERMARK_CTL) and the layout preview (VEKLAYOUTPREVIEW_CTL).
#pragma once

#include "platform/base/types.h"
#include "platform/system/module.h"
#include "platform/window/window.h"

// Registers the four classes (names from the string library, ids 5, 3, 2
// and 4, else the built-in ones) with the plug-in's module; 1 when all four
// exist afterwards, 0 when one could not be registered (those this call
// registered are unregistered again).
INT RegisterCustomControls(HINSTANCE stringLibrary);

// ---- VEKBITMAP_CTL
#define MBM_SETBITMAP 0x401       // wParam module, lParam bitmap id
#define MBM_SETSTATE 0x403        // wParam checked, lParam non-zero: redraw now
#define MBM_SETCOLORADJUST 0x408  // lParam a ColorAdjust

// Style bits of a VEKBITMAP_CTL window.
#define MBS_VPLACE_MASK 0x0003
#define MBS_HPLACE_MASK 0x000C
#define MBS_CAPTION_V_MASK 0x0030
#define MBS_CAPTION_H_MASK 0x00C0
#define MBS_PUSHBUTTON 0x0100
#define MBS_FRAME 0x0200
#define MBS_MARGIN 0x0400
#define MBS_FOCUSRECT 0x0800
#define MBS_INVERTCHECKED 0x2000
#define MBS_COLORADJUST 0x4000
#define MBS_OPAQUE 0x8000

#pragma pack(push, 2)
struct ColorAdjust {
  SHORT brightness[3];  // red, green, blue: -255..255
  SHORT contrast[3];    // red, green, blue: -128..128
  SHORT saturation;     // added to the 0-100 saturation
};
#pragma pack(pop)
static_assert(sizeof(ColorAdjust) == 14);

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

// ---- VEKPAGE_REGION_CTL
#define RSM_SETREGIONS 0x401  // wParam count, lParam HRGN array (the control takes them over)
#define RSM_SETBITMAP 0x402   // wParam module, lParam bitmap id
#define RSM_SETCURSEL 0x404   // wParam 0-based index

#define RSS_NATURALSIZE 0x0002
#define RSS_NOFOCUSRECT 0x0010

DRIVER_EXPORT LRESULT CALLBACK RgnSelectWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- the previews (their messages are in ui/controls/watermark_preview.h and
// ui/controls/layout_preview.h).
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
