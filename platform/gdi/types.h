// The graphics engine's driver interface: the records the engine and a
// graphics driver share, with the 64-bit layouts, the function indexes and
// hook flags, the capability bits, the object flags and the raster-op codes,
// and the types of the driver's hook functions.
#pragma once

#include <cstddef>

#include "platform/base/devmode.h"
#include "platform/base/types.h"

// ---------------------------------------------------------------- handles
ZD_DECLARE_HANDLE(HSURF);
// DHSURF and DHPDEV carry values the driver picks for its own surface and device data, and the
// engine hands them back unread in later calls. HSURF and HDEV are the engine's own handles for
// the same two things, so the two kinds must not be swapped.
ZD_DECLARE_HANDLE(DHSURF);
ZD_DECLARE_HANDLE(DHPDEV);
ZD_DECLARE_HANDLE(HDEV);
ZD_DECLARE_HANDLE(HDRVOBJ);
typedef ULONG FLONG;
typedef ULONG HGLYPH;
// Two ROP3 bytes in the low word: the low byte applies where the mask bit is 1, the next byte
// where it is 0. A plain copy without a mask repeats the code, giving 0xCCCC.
typedef ULONG ROP4;
typedef ULONG MIX;
typedef ULONG IDENT;
// A decimal fraction scaled by 10000, so 0.3127 is stored as 3127 and a gamma of 2.2 as 22000.
typedef LONG LDECI4;
typedef void* PFN_ANY;
// An untyped pointer, so the compiler can't check a hook's signature. A caller must cast it to the
// PFN_Drv type that belongs to its function index before calling.
typedef PFN_ANY PFN;

// All 32 bits set, the same pattern as DDI_ERROR. Glyph handle 0 is therefore an ordinary value
// and can't serve as a "none" mark.
#define HGLYPH_INVALID ((HGLYPH)-1)
#define DDI_ERROR 0xFFFFFFFFu

// --------------------------------------------------------------- geometry
typedef struct _POINTFIX {
  // Device coordinates in 28.4 fixed point: 16 units make one pixel, so 2.5 pixels is stored as
  // 40. Shift right by 4 to get the whole pixel.
  FIX x;
  FIX y;
} POINTFIX, *PPOINTFIX;

typedef struct _RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
} RECTFX, *PRECTFX;

typedef struct _POINTQF {
  // Keeps the 4 fraction bits of a FIX and adds 32 more, so that adding up many glyph advances
  // does not pile up rounding error.
  LARGE_INTEGER x;
  LARGE_INTEGER y;
} POINTQF, *PPOINTQF;

typedef union _FLOAT_LONG {
  // Nothing in the union tells which member is live; for line widths and styles, LA_GEOMETRIC in
  // LINEATTRS.fl does. Reading the wrong one gives nonsense: the float 1.0 read as a LONG is
  // 1065353216.
  FLOATL e;
  LONG l;
} FLOAT_LONG, *PFLOAT_LONG;

// ---------------------------------------------------------------- bitmaps
typedef struct _RGBQUAD {
  // Blue comes first, so on a little-endian machine an entry read as a DWORD is 0x00RRGGBB. A
  // COLORREF has red and blue the other way round and needs a swap.
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

#pragma pack(push, 2)
// The fields fall on their natural offsets anyway, so packing leaves the size at 40. What it
// changes is the alignment, which drops to 2 so that the header may start at an address that is
// not a multiple of 4.
typedef struct _BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // The sign gives the row order: positive means the bottom row is stored first, negative means
  // the top row is first and the height is the absolute value.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;
#pragma pack(pop)

typedef struct _BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Declared with one entry but used as the start of a longer table. An 8-bit image with 256
  // colours needs 40 + 256 * 4 = 1064 bytes, not sizeof(BITMAPINFO). With BI_BITFIELDS the same
  // place holds three DWORD colour masks.
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3

// ---------------------------------------------------------------- SURFOBJ
typedef struct _SURFOBJ {
  // The driver's handle for a surface it manages itself; for a plain engine bitmap there is no
  // driver data behind it.
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  // Address of the top row, which is not always the lowest address. Row y starts at pvScan0 + y *
  // lDelta, so drawing code should start here and not at pvBits.
  PVOID pvScan0;
  // Bytes from one row to the next below it, negative for a bottom-up bitmap. A 24-bit bitmap 5
  // pixels wide has 15 bytes a row, padded to 16; with 10 bottom-up rows lDelta is -16 and pvScan0
  // is pvBits + 144.
  LONG lDelta;
  // Changes when the surface's contents change, so a driver that caches a copy can compare it with
  // the value it kept. Zero means the surface should not be cached.
  ULONG iUniq;
  ULONG iBitmapFormat;
  // One of the STYPE codes. Test it before touching pvScan0, since a device surface need not have
  // bits that the CPU can reach.
  USHORT iType;
  USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;

// Bitmap formats.
#define BMF_1BPP 1
#define BMF_4BPP 2
#define BMF_8BPP 3
#define BMF_16BPP 4
#define BMF_24BPP 5
#define BMF_32BPP 6
#define BMF_4RLE 7
#define BMF_8RLE 8
#define BMF_JPEG 9
#define BMF_PNG 10

// EngCreateBitmap flags (also kept in fjBitmap).
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
#define BMF_KMSECTION 0x0010
#define BMF_NOTSYSMEM 0x0020
#define BMF_WINDOW_BLT 0x0040

// Surface types.
#define STYPE_BITMAP 0
#define STYPE_DEVICE 1
// The value 2 is skipped, so the types can't serve as a dense array index.
#define STYPE_DEVBITMAP 3

// ---------------------------------------------------------------- CLIPOBJ
typedef struct _CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  // Decides how the rest is read. With DC_TRIVIAL the drawing needs no clipping; with DC_RECT
  // rclBounds is the whole clip; with DC_COMPLEX rclBounds is just the outer box and the
  // rectangles must be enumerated.
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
} CLIPOBJ, *PCLIPOBJ;

typedef struct _ENUMRECTS {
  // The number of rectangles filled in by one enumeration call. The caller sizes the buffer for
  // its batch: 20 rectangles take 4 + 20 * 16 = 324 bytes.
  ULONG c;
  RECTL arcl[1];
} ENUMRECTS;

#define DC_TRIVIAL 0
#define DC_RECT 1
// Jumps from 1 to 3, so test for equality with the named codes and do not count on a run of
// values.
#define DC_COMPLEX 3

#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3

#define TC_RECTANGLES 0
#define TC_PATHOBJ 2

#define OC_BANK_CLIP 1

#define CT_RECTANGLES 0

// The order in which clip rectangles are wanted. It matters when source and target overlap on one
// surface: moving a block downwards must draw the lower rectangles first, or rows are overwritten
// before they are read. CD_ANY is for drawing that has no such overlap.
#define CD_RIGHTDOWN 0
#define CD_LEFTDOWN 1
#define CD_RIGHTUP 2
#define CD_LEFTUP 3
#define CD_ANY 4

// --------------------------------------------------------------- BRUSHOBJ
typedef struct _BRUSHOBJ {
  // The device colour of a solid brush. The value 0xFFFFFFFF means the brush is a pattern, and the
  // driver has to work with its realized form instead.
  ULONG iSolidColor;
  // The driver's realized brush, made by its DrvRealizeBrush hook. It is in the driver's own
  // format, so only the driver that made it can interpret it.
  PVOID pvRbrush;
  FLONG flColorType;
} BRUSHOBJ, *PBRUSHOBJ;

#define BR_DEVICE_ICM 0x01
#define BR_HOST_ICM 0x02
#define BR_CMYKCOLOR 0x04
#define BR_ORIGCOLOR 0x08

// Hatch styles handed to DrvRealizeBrush.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
// One past the last hatch style. An iHatch below this value names a standard hatch; other values
// mean that the pattern surface describes the brush.
#define HS_DDI_MAX 6

// A flag in the top bit of iHatch. When it is set, the low 24 bits are an RGB colour to dither and
// not a hatch number, so test it before comparing with HS_DDI_MAX.
#define RB_DITHERCOLOR 0x80000000u

// -------------------------------------------------------------- XLATEOBJ
typedef struct _XLATEOBJ {
  ULONG iUniq;
  // XO_ bits that choose the colour path. XO_TRIVIAL lets pixels be copied unchanged; XO_TABLE
  // means pulXlate maps a source index straight to a target colour; without either, colours go
  // through the engine's translation call.
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  // Number of entries in pulXlate. It bounds the source index when XO_TABLE is set.
  ULONG cEntries;
  ULONG* pulXlate;
} XLATEOBJ, *PXLATEOBJ;

#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008
#define XO_DEVICE_ICM 0x00000010
#define XO_HOST_ICM 0x00000020

// XLATEOBJ_cGetPalette selectors.
#define XO_SRCPALETTE 1
#define XO_DESTPALETTE 2
#define XO_DESTDCPALETTE 3
#define XO_SRCBITFIELDS 4
#define XO_DESTBITFIELDS 5

// Palette modes of EngCreatePalette.
#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008
#define PAL_CMYK 0x00000010

// ---------------------------------------------------------------- PATHOBJ
typedef struct _PATHOBJ {
  FLONG fl;
  // Counts the lines and curves of the path, not its points. The points are not in this record;
  // they come in PATHDATA batches from the engine's path enumeration.
  ULONG cCurves;
} PATHOBJ, *PPATHOBJ;

typedef struct _PATHDATA {
  FLONG flags;
  // Points in this batch. With PD_BEZIERS they go in threes, after one extra starting point if
  // PD_BEGINSUBPATH is also set: 7 points with both flags make two curves, and so do 6 points that
  // continue an earlier batch.
  ULONG count;
  POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;

#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002
#define PO_ALL_INTEGERS 0x00000004
#define PO_ENUM_AS_INTEGERS 0x00000008

#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010
// The union of the five bits above, 0x1F. A new PD_ bit has to be added here as well.
#define PD_ALL (PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_RESETSTYLE | PD_CLOSEFIGURE | PD_BEZIERS)

// EngFillPath modes.
#define FP_ALTERNATEMODE 1
#define FP_WINDINGMODE 2

// ------------------------------------------------------------- LINEATTRS
typedef struct _LINEATTRS {
  // LA_ bits. LA_GEOMETRIC must be looked at first, since it decides whether the FLOAT_LONG fields
  // hold floats or integers.
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  // Line width, read as elWidth.e for a geometric line and as elWidth.l for a cosmetic one.
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  // Number of entries in pstyle, which lists dash and gap lengths in turn. LA_STARTGAP makes the
  // first entry a gap instead of a dash.
  ULONG cstyle;
  PFLOAT_LONG pstyle;
  // How far into the dash pattern the line begins, so that a line drawn in several pieces keeps
  // its pattern unbroken.
  FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

#define LA_GEOMETRIC 0x00000001
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008

#define JOIN_ROUND 0
#define JOIN_BEVEL 1
#define JOIN_MITER 2

#define ENDCAP_ROUND 0
#define ENDCAP_SQUARE 1
#define ENDCAP_BUTT 2

// The transform object of a stroke; the engine's own drawing ignores it
// (the paths it gets are in device coordinates already).
typedef struct _XFORMOBJ {
  ULONG ulReserved;
} XFORMOBJ, *PXFORMOBJ;

// --------------------------------------------------------------- glyphs
typedef struct _GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  // The rows follow directly, each padded to a whole byte. A 1-bit glyph of 10 by 12 pixels has 2
  // bytes a row, 24 bytes in total. They start at offset 16, so size a glyph from the offset of
  // aj: sizeof is 20 because of tail padding.
  BYTE aj[1];
} GLYPHBITS;

// The union does not say which pointer it holds. That depends on what was asked for: FO_GLYPHBITS
// yields pgb and FO_PATHOBJ yields ppo.
typedef union _GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
} GLYPHDEF;

typedef struct _GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  // Where the glyph's origin goes on the surface. The bitmap's corner is this point plus ptlOrigin
  // of its GLYPHBITS, which can be negative.
  POINTL ptl;
} GLYPHPOS, *PGLYPHPOS;

typedef struct _GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
} GLYPHDATA;

// ---------------------------------------------------------------- STROBJ
typedef struct _STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  // When not zero, the glyphs are spaced evenly and positions after the first are computed: with 8
  // and a first x of 100 the next are 108 and 116. When zero, each GLYPHPOS carries its own
  // position.
  ULONG ulCharInc;
  RECTL rclBkGround;
  // The glyph array, or null when the string is too long to be given at once; the glyphs must then
  // be enumerated in batches.
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
} STROBJ, *PSTROBJ;

#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008
#define SO_ZERO_BEARINGS 0x00000010
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040
#define SO_DO_NOT_SUBSTITUTE_DEVICE_FONT 0x00000080
#define SO_GLYPHINDEX_TEXTOUT 0x00000100
#define SO_ESC_NOT_ORIENT 0x00000200
#define SO_DXDY 0x00000400
#define SO_CHARACTER_EXTRA 0x00000800
#define SO_BREAK_EXTRA 0x00001000

// --------------------------------------------------------------- FONTOBJ
typedef struct _FONTOBJ {
  // Identifies this realization of the font, so a driver's glyph cache can use it as a key. The
  // same face at another size has another value.
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  // Free for the driver that draws with the font to hang its own data on. pvProducer belongs to
  // the driver that supplies the font, and the two must not be mixed up.
  PVOID pvConsumer;
  PVOID pvProducer;
} FONTOBJ, *PFONTOBJ;

#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_TYPE_OPENTYPE 0x00000008
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000
#define FO_EM_HEIGHT 0x00008000
// Glyph bitmaps then have 4 bits a pixel instead of 1, which changes the row size: 10 pixels take
// 5 bytes and not 2.
#define FO_GRAY16 0x00010000
#define FO_NOGRAY16 0x00020000
#define FO_NOHINTS 0x00040000
#define FO_NO_CHOICE 0x00080000

// FONTOBJ_cGetGlyphs modes.
#define FO_HGLYPHS 0
#define FO_GLYPHBITS 1
#define FO_PATHOBJ 2

// ------------------------------------------------------- device records
typedef struct _CIECHROMA {
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
} CIECHROMA;

typedef struct _COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  // The gammas and dye corrections are LDECI4 numbers like the chromaticities, so 10000 stands for
  // 1.0.
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;

// The driver fills this record while its device is being enabled. DrvEnablePDEV receives it as a
// bare ULONG pointer with the byte count cjCaps, and the driver must not write past that count.
// Fields are found by offset, so none may be added, removed or reordered.
typedef struct _GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  // Physical width in millimetres, or in micrometres when the value is negative as a LONG. The
  // field is unsigned, so cast it before testing the sign.
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  // Along x a styled line advances xStyleStep / denStyleStep style units per pixel, and yStyleStep
  // does the same for y. This keeps dashes equally long on devices whose pixels are not square.
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  // An HT_PATSIZE code, not a size in pixels: the value 4 selects the 6 by 6 pattern.
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;

#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2

#define HT_PATSIZE_2x2 0
#define HT_PATSIZE_4x4 2
#define HT_PATSIZE_6x6 4
#define HT_PATSIZE_8x8 6
#define HT_PATSIZE_DEFAULT HT_PATSIZE_4x4
#define HT_FORMAT_1BPP 0
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7
#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001
#define HT_FLAG_HAS_BLACK_DYE 0x00000002
#define PRIMARY_ORDER_ABC 0

// A logical font as DEVINFO carries it.
#ifndef ZD_LOGFONTW_DEFINED
#define ZD_LOGFONTW_DEFINED
// The guard lets another header supply the same struct, and whichever comes first is used. Both
// must agree on this length, which counts WCHARs including the terminating null.
#define LF_FACESIZE 32
typedef struct tagLOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
#endif

typedef struct _DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  // The BMF_ format of the dither patterns; cxDither and cyDither give their size in pixels.
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  // A second word with a bit set of its own. The GCAPS_ bits belong to flGraphicsCaps and must not
  // be tested here.
  FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;

#define GCAPS_BEZIERS 0x00000001
#define GCAPS_GEOMETRICWIDE 0x00000002
#define GCAPS_ALTERNATEFILL 0x00000004
#define GCAPS_WINDINGFILL 0x00000008
#define GCAPS_HALFTONE 0x00000010
#define GCAPS_COLOR_DITHER 0x00000020
#define GCAPS_HORIZSTRIKE 0x00000040
#define GCAPS_VERTSTRIKE 0x00000080
#define GCAPS_OPAQUERECT 0x00000100
#define GCAPS_VECTORFONT 0x00000200
#define GCAPS_MONO_DITHER 0x00000400
#define GCAPS_ASYNCCHANGE 0x00000800
#define GCAPS_ASYNCMOVE 0x00001000
#define GCAPS_DONTJOURNAL 0x00002000
#define GCAPS_DIRECTDRAW 0x00004000
#define GCAPS_ARBRUSHOPAQUE 0x00008000
#define GCAPS_PANNING 0x00010000
#define GCAPS_HIGHRESTEXT 0x00040000
#define GCAPS_PALMANAGED 0x00080000
#define GCAPS_DITHERONREALIZE 0x00200000
#define GCAPS_NO64BITMEMACCESS 0x00400000
#define GCAPS_FORCEDITHER 0x00800000
#define GCAPS_GRAY16 0x01000000
#define GCAPS_ICM 0x02000000
#define GCAPS_CMYKCOLOR 0x04000000
#define GCAPS_LAYERED 0x08000000
#define GCAPS_ARBRUSHTEXT 0x10000000
#define GCAPS_SCREENPRECISION 0x20000000
#define GCAPS_FONT_RASTERIZER 0x40000000
#define GCAPS_NUP 0x80000000

#define DEFAULT_CHARSET_DDI 1

// --------------------------------------------------------- driver entry
typedef struct _DRVFN {
  // An INDEX_Drv value saying which hook pfn is. The index identifies the entry, so its place in
  // the table carries no meaning.
  ULONG iFunc;
  PFN pfn;
} DRVFN, *PDRVFN;

typedef struct _DRVENABLEDATA {
  ULONG iDriverVersion;
  // Number of entries in pdrvfn. The table has no end marker, so this count is the only limit for
  // a loop over it.
  ULONG c;
  DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;

// The values grow with the interface version, so plain numeric comparison orders them: 0x00030100
// is newer than 0x00030000.
#define DDI_DRIVER_VERSION_NT4 0x00020000
#define DDI_DRIVER_VERSION_SP3 0x00020003
#define DDI_DRIVER_VERSION_NT5 0x00030000
#define DDI_DRIVER_VERSION_NT5_01 0x00030100

// Function indexes of the hook table.
#define INDEX_DrvEnablePDEV 0L
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvAssertMode 5L
#define INDEX_DrvOffset 6L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvDisableDriver 8L
#define INDEX_DrvCreateDeviceBitmap 10L
#define INDEX_DrvDeleteDeviceBitmap 11L
#define INDEX_DrvRealizeBrush 12L
#define INDEX_DrvDitherColor 13L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvPaint 17L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvSetPalette 22L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvDrawEscape 25L
#define INDEX_DrvQueryFont 26L
#define INDEX_DrvQueryFontTree 27L
#define INDEX_DrvQueryFontData 28L
#define INDEX_DrvSetPointerShape 29L
#define INDEX_DrvMovePointer 30L
#define INDEX_DrvLineTo 31L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvGetGlyphMode 37L
#define INDEX_DrvSynchronize 38L
#define INDEX_DrvSaveScreenBits 40L
#define INDEX_DrvGetModes 41L
#define INDEX_DrvFree 42L
#define INDEX_DrvDestroyFont 43L
#define INDEX_DrvQueryFontCaps 44L
#define INDEX_DrvLoadFontFile 45L
#define INDEX_DrvUnloadFontFile 46L
#define INDEX_DrvFontManagement 47L
#define INDEX_DrvQueryTrueTypeTable 48L
#define INDEX_DrvQueryTrueTypeOutline 49L
#define INDEX_DrvGetTrueTypeFile 50L
#define INDEX_DrvQueryFontFile 51L
#define INDEX_DrvMovePanning 52L
#define INDEX_DrvQueryAdvanceWidths 53L
#define INDEX_DrvSetPixelFormat 54L
#define INDEX_DrvDescribePixelFormat 55L
#define INDEX_DrvSwapBuffers 56L
#define INDEX_DrvStartBanding 57L
#define INDEX_DrvNextBand 58L
#define INDEX_DrvGetDirectDrawInfo 59L
#define INDEX_DrvEnableDirectDraw 60L
#define INDEX_DrvDisableDirectDraw 61L
#define INDEX_DrvQuerySpoolType 62L
#define INDEX_DrvIcmCreateColorTransform 64L
#define INDEX_DrvIcmDeleteColorTransform 65L
#define INDEX_DrvIcmCheckBitmapBits 66L
#define INDEX_DrvIcmSetDeviceGammaRamp 67L
#define INDEX_DrvGradientFill 68L
#define INDEX_DrvStretchBltROP 69L
#define INDEX_DrvPlgBlt 70L
#define INDEX_DrvAlphaBlend 71L
#define INDEX_DrvSynthesizeFont 72L
#define INDEX_DrvGetSynthesizedFontFiles 73L
#define INDEX_DrvTransparentBlt 74L
#define INDEX_DrvQueryPerBandInfo 75L
#define INDEX_DrvQueryDeviceSupport 76L
#define INDEX_DrvReserved1 77L
#define INDEX_DrvReserved2 78L
#define INDEX_DrvReserved3 79L
#define INDEX_DrvReserved4 80L
#define INDEX_DrvReserved5 81L
#define INDEX_DrvReserved6 82L
#define INDEX_DrvReserved7 83L
#define INDEX_DrvReserved8 84L
#define INDEX_DrvDeriveSurface 85L
#define INDEX_DrvQueryGlyphAttrs 86L
#define INDEX_DrvNotify 87L
#define INDEX_DrvSynchronizeSurface 88L
#define INDEX_DrvResetDevice 89L
#define INDEX_DrvReserved9 90L
#define INDEX_DrvReserved10 91L
#define INDEX_DrvReserved11 92L
#define INDEX_DrvRenderHint 93L
#define INDEX_DrvCreateDeviceBitmapEx 94L
#define INDEX_DrvDeleteDeviceBitmapEx 95L
#define INDEX_DrvAssociateSharedSurface 96L
#define INDEX_DrvSynchronizeRedirectionBitmaps 97L
#define INDEX_DrvAccumulateD3DDirtyRect 98L
#define INDEX_DrvStartDxInterop 99L
#define INDEX_DrvEndDxInterop 100L
#define INDEX_DrvLockDisplayArea 101L
#define INDEX_DrvUnlockDisplayArea 102L
// One past the highest index, the size for an array indexed by iFunc. An iFunc must be below 103
// before it is used as such an index.
#define INDEX_LAST 103L

// Hook flags of EngAssociateSurface.
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400
#define HOOK_MOVEPANNING 0x00000800
#define HOOK_SYNCHRONIZE 0x00001000
#define HOOK_STRETCHBLTROP 0x00002000
#define HOOK_SYNCHRONIZEACCESS 0x00004000
#define HOOK_TRANSPARENTBLT 0x00008000
#define HOOK_ALPHABLEND 0x00010000
#define HOOK_GRADIENTFILL 0x00020000
// The union of the hook bits above except HOOK_MOVEPANNING (0x800) and HOOK_SYNCHRONIZEACCESS
// (0x4000). Masking with it drops those two.
#define HOOK_FLAGS 0x0003B5FF

// DrvDitherColor results and modes.
#define DCR_SOLID 0
// The result tells the caller what was written through pul: one colour index for DCR_SOLID, a
// whole dither pattern for DCR_DRIVER. DCR_HALFTONE leaves the work to the engine.
#define DCR_DRIVER 1
#define DCR_HALFTONE 2
#define DM_DEFAULT 0x00000001
#define DM_MONOCHROME 0x00000002

// DrvQueryDriverInfo.
#define DRVQUERY_USERMODE 1

// StretchBlt modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
// Equal to the last mode, so valid modes are 1 to 4.
#define MAXSTRETCHBLTMODE 4

// ---------------------------------------------------------- raster ops
// Ternary raster operations (the ROP3 byte in bits 16..23 of the
// platform's DWORD codes).
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// The same operations as the one-byte ROP3 a ROP4 is made of.
#define ROP3_BLACKNESS 0x00
#define ROP3_NOTSRCERASE 0x11
#define ROP3_NOTSRCCOPY 0x33
#define ROP3_SRCERASE 0x44
#define ROP3_DSTINVERT 0x55
#define ROP3_PATINVERT 0x5A
#define ROP3_SRCINVERT 0x66
#define ROP3_SRCAND 0x88
#define ROP3_MERGEPAINT 0xBB
#define ROP3_MERGECOPY 0xC0
#define ROP3_SRCCOPY 0xCC
#define ROP3_SRCPAINT 0xEE
#define ROP3_PATCOPY 0xF0
#define ROP3_PATPAINT 0xFB
#define ROP3_WHITENESS 0xFF

// Binary raster operations (mixes): the low byte of a MIX is the
// foreground code, the next byte the background code.
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16
#define R2_LAST 16

// ------------------------------------------------------ colour adjustment
typedef struct tagCOLORADJUSTMENT {
  // The size of the record in bytes, 24 for these twelve 16-bit fields.
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT;

// ------------------------------------------------------- hook signatures
typedef DHPDEV(APIENTRY* PFN_DrvEnablePDEV)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                            ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                            LPWSTR pwszDeviceName, HANDLE hDriver);
// Called once the engine has its HDEV ready, after DrvEnablePDEV and before DrvEnableSurface. A
// driver that needs the engine's handle later keeps it from here.
typedef VOID(APIENTRY* PFN_DrvCompletePDEV)(DHPDEV dhpdev, HDEV hdev);
// Carries state from the old device to the new one when the settings change, for instance in the
// middle of a document. Both devices exist during the call.
typedef BOOL(APIENTRY* PFN_DrvResetPDEV)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
typedef VOID(APIENTRY* PFN_DrvDisablePDEV)(DHPDEV dhpdev);
typedef HSURF(APIENTRY* PFN_DrvEnableSurface)(DHPDEV dhpdev);
// Undoes DrvEnableSurface and comes before DrvDisablePDEV, as the surface depends on the device.
typedef VOID(APIENTRY* PFN_DrvDisableSurface)(DHPDEV dhpdev);
typedef VOID(APIENTRY* PFN_DrvDisableDriver)(void);
// The entry point that fills in the hook table. It has no function index, because it must be found
// by name before a table exists.
typedef BOOL(APIENTRY* PFN_DrvEnableDriver)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
typedef BOOL(APIENTRY* PFN_DrvQueryDriverInfo)(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
typedef ULONG(APIENTRY* PFN_DrvDitherColor)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
typedef BOOL(APIENTRY* PFN_DrvStartDoc)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
typedef BOOL(APIENTRY* PFN_DrvEndDoc)(SURFOBJ* pso, FLONG fl);
typedef BOOL(APIENTRY* PFN_DrvStartPage)(SURFOBJ* pso);
typedef BOOL(APIENTRY* PFN_DrvSendPage)(SURFOBJ* pso);
// Begins a page that the driver takes in strips. pptl receives the origin of the first band, and
// the page's drawing is then replayed for it.
typedef BOOL(APIENTRY* PFN_DrvStartBanding)(SURFOBJ* pso, POINTL* pptl);
// Sends the finished band and sets pptl to the next one. Both coordinates are -1 after the last
// band, which ends the replay loop.
typedef BOOL(APIENTRY* PFN_DrvNextBand)(SURFOBJ* pso, POINTL* pptl);
// psoSrc, psoMask and pbo may be null when rop4 does not use them, so work out from the ROP which
// inputs it needs before following a pointer.
typedef BOOL(APIENTRY* PFN_DrvBitBlt)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                      RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                                      POINTL* pptlBrush, ROP4 rop4);
typedef BOOL(APIENTRY* PFN_DrvCopyBits)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                        RECTL* prclDest, POINTL* pptlSrc);
// Unlike the bit-block transfer, source and target sizes are separate, so both rectangles are
// passed. pca has a meaning just for the HALFTONE mode.
typedef BOOL(APIENTRY* PFN_DrvStretchBlt)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                          XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                          RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
typedef BOOL(APIENTRY* PFN_DrvStretchBltROP)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                             XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                             RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                                             BRUSHOBJ* pbo, DWORD rop4);
// Must leave its result in pvRbrush of pbo, in whatever form the driver's own drawing hooks
// expect.
typedef BOOL(APIENTRY* PFN_DrvRealizeBrush)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                                            SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);
typedef BOOL(APIENTRY* PFN_DrvStrokePath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                          POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
typedef BOOL(APIENTRY* PFN_DrvFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                        MIX mix, FLONG flOptions);
typedef BOOL(APIENTRY* PFN_DrvStrokeAndFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                                 BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                                 POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
typedef BOOL(APIENTRY* PFN_DrvPaint)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
// prclOpaque, when not null, is the background to fill with pboOpaque before the glyphs are drawn
// with pboFore.
typedef BOOL(APIENTRY* PFN_DrvTextOut)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                       RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                       MIX mix);
typedef ULONG(APIENTRY* PFN_DrvEscape)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
typedef ULONG(APIENTRY* PFN_DrvDrawEscape)(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn,
                                           PVOID pvIn);

// ----------------------------------------------------------- layouts
static_assert(sizeof(POINTFIX) == 8 && sizeof(RECTFX) == 16 && sizeof(POINTQF) == 16);
static_assert(sizeof(RGBQUAD) == 4 && sizeof(BITMAPINFOHEADER) == 40);
// The engine's records below are those of the 64-bit plug-ins; the 32-bit
// build (the monitor and the loader service) has no graphics engine and
// sees only the names.
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(SURFOBJ) == 80);
static_assert(offsetof(SURFOBJ, dhpdev) == 16 && offsetof(SURFOBJ, hdev) == 24);
static_assert(offsetof(SURFOBJ, sizlBitmap) == 32 && offsetof(SURFOBJ, cjBits) == 40);
// cjBits ends at 44, so 4 bytes of padding bring pvBits to a multiple of 8.
static_assert(offsetof(SURFOBJ, pvBits) == 48 && offsetof(SURFOBJ, pvScan0) == 56);
static_assert(offsetof(SURFOBJ, lDelta) == 64 && offsetof(SURFOBJ, iBitmapFormat) == 72);
static_assert(offsetof(SURFOBJ, iType) == 76 && offsetof(SURFOBJ, fjBitmap) == 78);
// The bounds take bytes 4 to 19, and the four single-byte fields then fill the record to 24
// without padding.
static_assert(sizeof(CLIPOBJ) == 24 && offsetof(CLIPOBJ, iDComplexity) == 20);
static_assert(sizeof(ENUMRECTS) == 20);
static_assert(sizeof(BRUSHOBJ) == 24 && offsetof(BRUSHOBJ, pvRbrush) == 8);
static_assert(sizeof(XLATEOBJ) == 24 && offsetof(XLATEOBJ, pulXlate) == 16);
static_assert(sizeof(PATHOBJ) == 8 && sizeof(PATHDATA) == 16);
static_assert(sizeof(LINEATTRS) == 40 && offsetof(LINEATTRS, pstyle) == 24);
// GLYPHBITS has 17 bytes of fields rounded up to 20. In GLYPHPOS the 4-byte handle is followed by
// padding, so that pgdf starts at 8.
static_assert(sizeof(GLYPHBITS) == 20 && sizeof(GLYPHPOS) == 24 && sizeof(GLYPHDATA) == 64);
static_assert(sizeof(STROBJ) == 48 && offsetof(STROBJ, pgp) == 32);
static_assert(sizeof(FONTOBJ) == 64 && offsetof(FONTOBJ, pvProducer) == 56);
static_assert(sizeof(CIECHROMA) == 12 && sizeof(COLORINFO) == 120);
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88 && offsetof(GDIINFO, ciDevice) == 108);
// COLORINFO takes 120 bytes from offset 108, which gives 228. Thirteen ULONGs follow, and 228 + 52
// = 280 is already a multiple of 8 for the pointer.
static_assert(offsetof(GDIINFO, ulDevicePelsDPI) == 228 && offsetof(GDIINFO, pHTPatA) == 280);
static_assert(sizeof(GDIINFO) == 320);
static_assert(sizeof(LOGFONTW) == 92);
// 4 bytes of flags and three fonts of 92 bytes give 280. The dither fields end at 292, and padding
// moves the palette handle to 296.
static_assert(offsetof(DEVINFO, cFonts) == 280 && offsetof(DEVINFO, hpalDefault) == 296);
static_assert(sizeof(DEVINFO) == 312);
static_assert(sizeof(DRVFN) == 16 && sizeof(DRVENABLEDATA) == 16);
static_assert(sizeof(COLORADJUSTMENT) == 24);
#endif
