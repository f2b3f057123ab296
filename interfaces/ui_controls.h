// The messages, styles and records of the user-interface plug-in's
// exported window classes (VEKBITMAP_CTL, VEKPAGE_REGION_CTL,
// VEKPAGE_WATERMARK_CTL, VEKLAYOUTPREVIEW_CTL): what the plug-in's pages and
// any window that holds one of its controls send them.
#pragma once

#include "platform/base/types.h"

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

// ---- VEKPAGE_REGION_CTL
#define RSM_SETREGIONS 0x401  // wParam count, lParam HRGN array (the control takes them over)
#define RSM_SETBITMAP 0x402   // wParam module, lParam bitmap id
#define RSM_SETCURSEL 0x404   // wParam 0-based index

#define RSS_NATURALSIZE 0x0002
#define RSS_NOFOCUSRECT 0x0010

// ---- VEKPAGE_WATERMARK_CTL (a non-zero wParam repaints at once)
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

// ---- VEKLAYOUTPREVIEW_CTL
#define LPM_SETPAPERSIZE 0x1117        // lParam MAKELONG(width, length), 0.1 mm
#define LPM_SETORIENTATION 0x1118      // lParam 1 portrait, 2 landscape
#define LPM_SETBORDER 0x1119           // lParam frame style
#define LPM_SETMAXPAPERSIZE 0x111A     // lParam MAKELONG(width, length)
#define LPM_SETNUPGRID 0x111B          // lParam MAKELONG(grid code, order)
#define LPM_REDRAW 0x111C              // wParam non-zero: repaint
#define LPM_SETDUPLEX 0x111E           // wParam 0, 1 long edge, 2 short edge
#define LPM_SETBINDING 0x111F          // wParam edge 0-4, lParam margin
#define LPM_SETOUTPUTSIZE 0x1120       // lParam MAKELONG(width, length)
#define LPM_SETMODE 0x1121             // wParam 0 pages per sheet, 1 booklet, 2 poster
#define LPM_SETFINISHING 0x1122        // wParam punch code, lParam staple corner
#define LPM_SETPOSTER 0x1126           // wParam tiles, lParam MAKELONG(columns, rows)
#define LPM_SETREGISTMARKS 0x1128      // wParam
#define LPM_SETOVERLAP 0x1129          // wParam
#define LPM_SETOVERLAPWIDTH 0x112A     // wParam
#define LPM_SETPOSTERDIRECTION 0x112B  // wParam 1 portrait, 2 landscape sheets
#define LPM_SETRIGHTTOLEFT 0x112C      // wParam
#define LPM_SET2UP 0x112D              // wParam
#define LPM_SETRESOURCELIBRARY 0x112E  // wParam the picture library
#define LPM_SETCOLOR 0x112F            // wParam
#define LPM_SETSIGNATURE 0x1130        // lParam

struct LayoutPreviewState {
  SHORT paperWidth;
  SHORT paperLength;
  SHORT orientation;
  SHORT maxWidth;
  SHORT maxLength;
  SHORT gridCode;
  INT frameStyle;
  SHORT pageOrder;
  SHORT twoSided;
  SHORT bindingEdge;
  SHORT bindingMargin;
  SHORT mode;
  SHORT outputWidth;
  SHORT outputLength;
  SHORT punchCode;
  SHORT stapleCorner;
  SHORT posterTiles;
  SHORT posterColumns;
  SHORT posterRows;
  INT registMarks;
  INT overlap;
  SHORT overlapWidth;
  SHORT posterDirection;
  SHORT rightToLeft;
  SHORT twoUp;
  HMODULE pictures;
  INT colour;
  INT signature;
};
