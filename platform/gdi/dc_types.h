// The records and constants of the platform's drawing interface that
// documents (and the enhanced metafiles written of them) use: transforms,
// pens, brushes, regions, the mapping and drawing modes, text alignment and
// the stock objects. The raster-op codes, the R2_* mixes, the HS_* hatch
// styles, the stretch modes, the BI_* compressions and the DIB headers are
// shared with the engine and come from types.h of this folder.
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "platform/gdi/types.h"

// ---------------------------------------------------------------- colours
#ifndef RGB
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#endif
// Defines the colour macros, constants and records that drawing code shares with metafiles, so
// values and field offsets must stay as they are. A colour is a 32-bit value with red in the low
// byte, then green and blue, and a tag in the top byte. Several constants are packed fields to be
// masked and compared, not single flags. Some records end in a one-element array that stands for a
// longer one. The assertions at the end pin the layouts for 64-bit pointers.
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
// The cast drops the tag byte after the shift: 0x02332211 gives 0x33.
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
// The WORD cast limits the index to 16 bits, so it cannot spill into the tag: 0x12345 becomes
// 0x01002345.
#define PALETTEINDEX(i) ((COLORREF)(0x01000000 | (DWORD)(WORD)(i)))
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
// RGB never yields this value, as its top byte is always 0, so GetPixel can return it for failure.
#define CLR_INVALID 0xFFFFFFFFu

typedef FLOAT* PFLOAT;

// Results of the drawing functions.
#define GDI_ERROR 0xFFFFFFFFu
// LONG_PTR widens -1 to the size of a pointer, so all bits are set. GDI_ERROR is 32 bits wide and
// would not compare equal to it as a 64-bit handle.
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)

// --------------------------------------------------------------- transforms
typedef struct tagXFORM {
  // x' = x * eM11 + y * eM21 + eDx and y' = x * eM12 + y * eM22 + eDy. With (2, 0, 0, 3, 10, 20)
  // the point (5,5) goes to (20,35).
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
} XFORM, *PXFORM, *LPXFORM;

// Mapping modes.
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define MM_MIN MM_TEXT
#define MM_MAX MM_ANISOTROPIC

// Graphics modes and ModifyWorldTransform modes.
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define GM_LAST 2
#define MWT_IDENTITY 1
// The given matrix is the left operand, so it acts on a point before the current transform; with
// the right multiply it acts after.
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3

// Arc directions.
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

// Polygon fill modes.
#define ALTERNATE 1
#define WINDING 2
#define POLYFILL_LAST 2

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2
#define BKMODE_LAST 2

// The stretch-mode names of the older interface.
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// ---------------------------------------------------------------- pens
typedef struct tagLOGPEN {
  UINT lopnStyle;
  // A POINT, though only x holds the width; y is there for the layout.
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct tagEXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  ULONG_PTR elpHatch;
  DWORD elpNumEntries;
  // Holds elpNumEntries lengths, so a pen with 3 needs 28 + 3 * 4 = 40 bytes, more than sizeof.
  DWORD elpStyleEntry[1];
} EXTLOGPEN, *PEXTLOGPEN, *LPEXTLOGPEN;

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// A pen style packs style, end cap, join and type into separate bit groups. 0x00012201 splits into
// PS_DASH, PS_ENDCAP_FLAT, PS_JOIN_MITER and PS_GEOMETRIC. Each group has a member of value 0,
// such as PS_SOLID or PS_COSMETIC, so mask and compare rather than test a bit.
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// -------------------------------------------------------------- brushes
typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  // Pointer-sized because, depending on lbStyle, it holds a hatch number, a bitmap handle or a
  // pointer.
  ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

// The brush of a metafile record: the hatch field is 32 bits there.
typedef struct tagLOGBRUSH32 {
  UINT lbStyle;
  COLORREF lbColor;
  // Makes the record 12 bytes against 16 for LOGBRUSH, so convert field by field, not by copying
  // memory.
  ULONG lbHatch;
} LOGBRUSH32, *PLOGBRUSH32;

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8
#define BS_MONOPATTERN 9

// Colour tables of DIBs.
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#ifndef BI_JPEG
#define BI_JPEG 4
#define BI_PNG 5
#endif

typedef struct tagBITMAPCOREHEADER {
  // This header is 12 bytes, so CreateDIBSection, which asks for at least a BITMAPINFOHEADER,
  // refuses it.
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
} BITMAPCOREHEADER, *PBITMAPCOREHEADER;

// A device-dependent bitmap as GetObject describes it.
typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  // The fields before it take 20 bytes; alignment to 8 puts it at 24.
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

// ---------------------------------------------------------------- regions
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define RGN_MIN RGN_AND
#define RGN_MAX RGN_COPY

// Region complexities (results of the region and clip functions).
#ifndef ERROR
#define ERROR 0
#endif
#define RGN_ERROR 0
// An empty region is a success and differs from RGN_ERROR, which is 0.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

typedef struct _RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
} RGNDATAHEADER, *PRGNDATAHEADER;

typedef struct _RGNDATA {
  RGNDATAHEADER rdh;
  // The rectangles start here, right behind the 32-byte header: two RECTs of 16 bytes make 64
  // bytes in all.
  char Buffer[1];
} RGNDATA, *PRGNDATA, *LPRGNDATA;

#define RDH_RECTANGLES 1

// ------------------------------------------------------------------ text
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_NUMERICSLOCAL 0x0400
#define ETO_NUMERICSLATIN 0x0800
#define ETO_IGNORELANGUAGE 0x1000
#define ETO_PDY 0x2000

#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
// The groups share no bits, so the sum 24 + 6 + 1 + 256 = 287 equals their OR. Within a group
// values overlap: TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so
// compare the masked group.
#define TA_MASK (TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING)
#define VTA_BASELINE TA_BASELINE
// For vertical text the same bits are reused with the two axes swapped.
#define VTA_LEFT TA_BOTTOM
#define VTA_RIGHT TA_TOP
#define VTA_CENTER TA_CENTER
#define VTA_BOTTOM TA_RIGHT
#define VTA_TOP TA_LEFT

// Font weights.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_ULTRABOLD 800
#define FW_HEAVY 900
#define FW_BLACK 900

// Character sets.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define OEM_CHARSET 255
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238

// Output and clip precisions, qualities, pitches and families.
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
// Families sit in the high four bits and the pitch in the low ones: FF_SWISS with VARIABLE_PITCH
// is 0x22.
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#define FF_SCRIPT (4 << 4)
#define FF_DECORATIVE (5 << 4)

// ---------------------------------------------------------- stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19
// The numbers have a gap at 9, so a check against this bound alone does not prove that an object
// exists.
#define STOCK_LAST 19

// Object types (GetObjectType, GetCurrentObject).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13
#define OBJ_COLORSPACE 14

// Point types of paths and PolyDraw.
#ifndef PT_MOVETO
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
// Equals PT_LINETO and PT_BEZIERTO together, so mask off PT_CLOSEFIGURE and compare the whole
// value: 0x03 is a line that closes its figure.
#define PT_MOVETO 0x06
#endif

// ----------------------------------------------------------------- layouts
static_assert(sizeof(XFORM) == 24);
static_assert(sizeof(LOGPEN) == 16 && offsetof(LOGPEN, lopnColor) == 12);
// Offset 16 needs no padding, since four 4-byte fields come before elpHatch; the 8-byte hatch and
// the entry count then put the array at 28.
static_assert(sizeof(EXTLOGPEN) == 32 && offsetof(EXTLOGPEN, elpHatch) == 16 && offsetof(EXTLOGPEN, elpStyleEntry) == 28);
static_assert(sizeof(LOGBRUSH) == 16 && offsetof(LOGBRUSH, lbHatch) == 8);
static_assert(sizeof(LOGBRUSH32) == 12);
static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(BITMAP) == 32 && offsetof(BITMAP, bmBits) == 24);
static_assert(sizeof(RGNDATAHEADER) == 32 && offsetof(RGNDATA, Buffer) == 32);
