// Enhanced metafiles: the platform's picture and spool format, written by
// applications on Linux too (office suites, vector editors export pages as
// EMF). A metafile is a header record, drawing records and an end-of-file
// record; each record starts with its type and its size in bytes (a
// multiple of four).
//
// The functions load a metafile from a file or from bytes, give its bytes
// and header back, enumerate its records and play them onto a device
// context through the drawing functions (dc_draw.h): mapping and
// transforms, SaveDC/RestoreDC, the objects (pens, brushes, fonts) with
// their creation, selection and deletion, lines, shapes, paths, clipping,
// text, bitmaps and blits.
//
// Behaviour of this layer where the platform leaves room:
//   - a metafile is checked whole before anything of it is played: a record
//     that runs past the end, a size that is not a multiple of four, a count
//     or offset inside a record that points outside it, an object index
//     outside the header's handle table, a missing end record. PlayEnhMetaFile then fails with ERROR_INVALID_DATA and draws
//     nothing (the platform plays up to the damage);
//     platform::PlayEnhMetaFileChecked tells the offset and the kind.
//   - a record type the player does not know (or one it knows but does not
//     draw: OpenGL records, colour-space and ICM records, PolyDraw) is
//     skipped and counted, never fatal.
//   - GetEnhMetaFileW and SetEnhMetaFileBits accept any bytes that start
//     with a valid header; the records are checked when played.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/types.h"
#include "platform/gdi/dc_types.h"
#include "platform/gdi/types.h"
#include "platform/system/machine.h"

ZD_DECLARE_HANDLE(HENHMETAFILE);

// ------------------------------------------------------------ record types
#define EMR_HEADER 1
#define EMR_POLYBEZIER 2
#define EMR_POLYGON 3
#define EMR_POLYLINE 4
#define EMR_POLYBEZIERTO 5
#define EMR_POLYLINETO 6
#define EMR_POLYPOLYLINE 7
#define EMR_POLYPOLYGON 8
#define EMR_SETWINDOWEXTEX 9
#define EMR_SETWINDOWORGEX 10
#define EMR_SETVIEWPORTEXTEX 11
#define EMR_SETVIEWPORTORGEX 12
#define EMR_SETBRUSHORGEX 13
#define EMR_EOF 14
#define EMR_SETPIXELV 15
#define EMR_SETMAPPERFLAGS 16
#define EMR_SETMAPMODE 17
#define EMR_SETBKMODE 18
#define EMR_SETPOLYFILLMODE 19
#define EMR_SETROP2 20
#define EMR_SETSTRETCHBLTMODE 21
#define EMR_SETTEXTALIGN 22
#define EMR_SETCOLORADJUSTMENT 23
#define EMR_SETTEXTCOLOR 24
#define EMR_SETBKCOLOR 25
#define EMR_OFFSETCLIPRGN 26
#define EMR_MOVETOEX 27
#define EMR_SETMETARGN 28
#define EMR_EXCLUDECLIPRECT 29
#define EMR_INTERSECTCLIPRECT 30
#define EMR_SCALEVIEWPORTEXTEX 31
#define EMR_SCALEWINDOWEXTEX 32
#define EMR_SAVEDC 33
#define EMR_RESTOREDC 34
#define EMR_SETWORLDTRANSFORM 35
#define EMR_MODIFYWORLDTRANSFORM 36
#define EMR_SELECTOBJECT 37
#define EMR_CREATEPEN 38
#define EMR_CREATEBRUSHINDIRECT 39
#define EMR_DELETEOBJECT 40
#define EMR_ANGLEARC 41
#define EMR_ELLIPSE 42
#define EMR_RECTANGLE 43
#define EMR_ROUNDRECT 44
#define EMR_ARC 45
#define EMR_CHORD 46
#define EMR_PIE 47
#define EMR_SELECTPALETTE 48
#define EMR_CREATEPALETTE 49
#define EMR_SETPALETTEENTRIES 50
#define EMR_RESIZEPALETTE 51
#define EMR_REALIZEPALETTE 52
#define EMR_EXTFLOODFILL 53
#define EMR_LINETO 54
#define EMR_ARCTO 55
#define EMR_POLYDRAW 56
#define EMR_SETARCDIRECTION 57
#define EMR_SETMITERLIMIT 58
#define EMR_BEGINPATH 59
#define EMR_ENDPATH 60
#define EMR_CLOSEFIGURE 61
#define EMR_FILLPATH 62
#define EMR_STROKEANDFILLPATH 63
#define EMR_STROKEPATH 64
#define EMR_FLATTENPATH 65
#define EMR_WIDENPATH 66
#define EMR_SELECTCLIPPATH 67
#define EMR_ABORTPATH 68
#define EMR_GDICOMMENT 70
#define EMR_FILLRGN 71
#define EMR_FRAMERGN 72
#define EMR_INVERTRGN 73
#define EMR_PAINTRGN 74
#define EMR_EXTSELECTCLIPRGN 75
#define EMR_BITBLT 76
#define EMR_STRETCHBLT 77
#define EMR_MASKBLT 78
#define EMR_PLGBLT 79
#define EMR_SETDIBITSTODEVICE 80
#define EMR_STRETCHDIBITS 81
#define EMR_EXTCREATEFONTINDIRECTW 82
#define EMR_EXTTEXTOUTA 83
#define EMR_EXTTEXTOUTW 84
#define EMR_POLYBEZIER16 85
#define EMR_POLYGON16 86
#define EMR_POLYLINE16 87
#define EMR_POLYBEZIERTO16 88
#define EMR_POLYLINETO16 89
#define EMR_POLYPOLYLINE16 90
#define EMR_POLYPOLYGON16 91
#define EMR_POLYDRAW16 92
#define EMR_CREATEMONOBRUSH 93
#define EMR_CREATEDIBPATTERNBRUSHPT 94
#define EMR_EXTCREATEPEN 95
#define EMR_POLYTEXTOUTA 96
#define EMR_POLYTEXTOUTW 97
#define EMR_SETICMMODE 98
#define EMR_CREATECOLORSPACE 99
#define EMR_SETCOLORSPACE 100
#define EMR_DELETECOLORSPACE 101
#define EMR_GLSRECORD 102
#define EMR_GLSBOUNDEDRECORD 103
#define EMR_PIXELFORMAT 104
#define EMR_DRAWESCAPE 105
#define EMR_EXTESCAPE 106
#define EMR_SMALLTEXTOUT 108
#define EMR_FORCEUFIMAPPING 109
#define EMR_NAMEDESCAPE 110
#define EMR_COLORCORRECTPALETTE 111
#define EMR_SETICMPROFILEA 112
#define EMR_SETICMPROFILEW 113
#define EMR_ALPHABLEND 114
#define EMR_SETLAYOUT 115
#define EMR_TRANSPARENTBLT 116
#define EMR_GRADIENTFILL 118
#define EMR_SETLINKEDUFIS 119
#define EMR_SETTEXTJUSTIFICATION 120
#define EMR_COLORMATCHTOTARGETW 121
#define EMR_CREATECOLORSPACEW 122
#define EMR_MIN 1
#define EMR_MAX 122

#define ENHMETA_SIGNATURE 0x464D4520
// An object index with this bit set names a stock object (GetStockObject).
#define ENHMETA_STOCK_OBJECT 0x80000000u

// ------------------------------------------------------------------ header
typedef struct tagENHMETAHEADER {
  DWORD iType;            // EMR_HEADER
  DWORD nSize;            // the header record's size, with the description
  RECTL rclBounds;        // inclusive bounds in device units of the reference device
  RECTL rclFrame;         // inclusive picture frame in 0.01 mm
  DWORD dSignature;       // ENHMETA_SIGNATURE
  DWORD nVersion;         // 0x10000
  DWORD nBytes;           // the whole metafile
  DWORD nRecords;         // with the header and the end record
  WORD nHandles;          // handle-table slots, slot 0 is the metafile itself
  WORD sReserved;
  DWORD nDescription;     // characters of the description (two texts)
  DWORD offDescription;
  DWORD nPalEntries;
  SIZEL szlDevice;        // the reference device in pixels
  SIZEL szlMillimeters;   // and in millimetres
  DWORD cbPixelFormat;    // extension 1
  DWORD offPixelFormat;
  DWORD bOpenGL;
  SIZEL szlMicrometers;   // extension 2
} ENHMETAHEADER, *PENHMETAHEADER, *LPENHMETAHEADER;
static_assert(sizeof(ENHMETAHEADER) == 108);
static_assert(offsetof(ENHMETAHEADER, dSignature) == 40 && offsetof(ENHMETAHEADER, nHandles) == 56);
static_assert(offsetof(ENHMETAHEADER, szlDevice) == 72 && offsetof(ENHMETAHEADER, cbPixelFormat) == 88);
static_assert(offsetof(ENHMETAHEADER, szlMicrometers) == 100);
// The smallest header: without the two extensions.
#define ENHMETAHEADER_MIN_SIZE 88

typedef struct tagENHMETARECORD {
  DWORD iType;
  DWORD nSize;
  DWORD dParm[1];
} ENHMETARECORD, *PENHMETARECORD, *LPENHMETARECORD;
static_assert(sizeof(ENHMETARECORD) == 12);

typedef struct tagHANDLETABLE {
  HGDIOBJ objectHandle[1];
} HANDLETABLE, *PHANDLETABLE, *LPHANDLETABLE;

// EnumEnhMetaFile's callback: nonzero to go on.
typedef int(CALLBACK* ENHMFENUMPROC)(HDC hdc, HANDLETABLE* lpht, const ENHMETARECORD* lpmr, int nHandles,
                                     LPARAM data);

// ----------------------------------------------------------------- records
typedef struct tagEMR {
  DWORD iType;
  DWORD nSize;
} EMR, *PEMR;

// EMR_SETMAPMODE, SETBKMODE, SETPOLYFILLMODE, SETROP2, SETSTRETCHBLTMODE,
// SETTEXTALIGN, SETICMMODE, SETMAPPERFLAGS, SETLAYOUT.
typedef struct tagEMRSETMAPMODE {
  EMR emr;
  DWORD iMode;
} EMRSETMAPMODE, EMRSETBKMODE, EMRSETPOLYFILLMODE, EMRSETROP2, EMRSETSTRETCHBLTMODE, EMRSETTEXTALIGN,
    EMRSETICMMODE, EMRSETMAPPERFLAGS, EMRSETLAYOUT;

typedef struct tagEMRSETTEXTCOLOR {
  EMR emr;
  COLORREF crColor;
} EMRSETTEXTCOLOR, EMRSETBKCOLOR;

typedef struct tagEMRSELECTOBJECT {
  EMR emr;
  DWORD ihObject;
} EMRSELECTOBJECT, EMRDELETEOBJECT;

typedef struct tagEMRSETVIEWPORTORGEX {
  EMR emr;
  POINTL ptlOrigin;
} EMRSETVIEWPORTORGEX, EMRSETWINDOWORGEX, EMRSETBRUSHORGEX;

typedef struct tagEMRSETVIEWPORTEXTEX {
  EMR emr;
  SIZEL szlExtent;
} EMRSETVIEWPORTEXTEX, EMRSETWINDOWEXTEX;

typedef struct tagEMRSCALEVIEWPORTEXTEX {
  EMR emr;
  LONG xNum;
  LONG xDenom;
  LONG yNum;
  LONG yDenom;
} EMRSCALEVIEWPORTEXTEX, EMRSCALEWINDOWEXTEX;

typedef struct tagEMRLINETO {
  EMR emr;
  POINTL ptl;
} EMRLINETO, EMRMOVETOEX;

typedef struct tagEMREXCLUDECLIPRECT {
  EMR emr;
  RECTL rclClip;
} EMREXCLUDECLIPRECT, EMRINTERSECTCLIPRECT;

typedef struct tagEMROFFSETCLIPRGN {
  EMR emr;
  POINTL ptlOffset;
} EMROFFSETCLIPRGN;

// EMR_SAVEDC, BEGINPATH, ENDPATH, CLOSEFIGURE, FLATTENPATH, WIDENPATH,
// ABORTPATH, SETMETARGN, REALIZEPALETTE.
typedef struct tagEMRABORTPATH {
  EMR emr;
} EMRABORTPATH, EMRBEGINPATH, EMRENDPATH, EMRCLOSEFIGURE, EMRFLATTENPATH, EMRWIDENPATH, EMRSETMETARGN,
    EMRSAVEDC, EMRREALIZEPALETTE;

typedef struct tagEMRRESTOREDC {
  EMR emr;
  LONG iRelative;
} EMRRESTOREDC;

typedef struct tagEMRSETWORLDTRANSFORM {
  EMR emr;
  XFORM xform;
} EMRSETWORLDTRANSFORM;

typedef struct tagEMRMODIFYWORLDTRANSFORM {
  EMR emr;
  XFORM xform;
  DWORD iMode;
} EMRMODIFYWORLDTRANSFORM;

// The platform's own writer stores the limit as a whole number in this
// field; the player takes either.
typedef struct tagEMRSETMITERLIMIT {
  EMR emr;
  FLOAT eMiterLimit;
} EMRSETMITERLIMIT;

typedef struct tagEMRSETARCDIRECTION {
  EMR emr;
  DWORD iArcDirection;
} EMRSETARCDIRECTION;

typedef struct tagEMRSELECTCLIPPATH {
  EMR emr;
  DWORD iMode;
} EMRSELECTCLIPPATH;

typedef struct tagEMRSETPIXELV {
  EMR emr;
  POINTL ptlPixel;
  COLORREF crColor;
} EMRSETPIXELV;

// Objects.
typedef struct tagEMRCREATEPEN {
  EMR emr;
  DWORD ihPen;
  LOGPEN lopn;
} EMRCREATEPEN;

typedef struct tagEMRCREATEBRUSHINDIRECT {
  EMR emr;
  DWORD ihBrush;
  LOGBRUSH32 lb;
} EMRCREATEBRUSHINDIRECT;

// The pen of a metafile record: the hatch field is 32 bits there.
typedef struct tagEXTLOGPEN32 {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  ULONG elpHatch;
  DWORD elpNumEntries;
  DWORD elpStyleEntry[1];
} EXTLOGPEN32, *PEXTLOGPEN32;

typedef struct tagEMREXTCREATEPEN {
  EMR emr;
  DWORD ihPen;
  DWORD offBmi;
  DWORD cbBmi;
  DWORD offBits;
  DWORD cbBits;
  EXTLOGPEN32 elp;
} EMREXTCREATEPEN;

// EMR_CREATEDIBPATTERNBRUSHPT and EMR_CREATEMONOBRUSH.
typedef struct tagEMRCREATEDIBPATTERNBRUSHPT {
  EMR emr;
  DWORD ihBrush;
  DWORD iUsage;
  DWORD offBmi;
  DWORD cbBmi;
  DWORD offBits;
  DWORD cbBits;
} EMRCREATEDIBPATTERNBRUSHPT, EMRCREATEMONOBRUSH;

typedef struct tagPANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
} PANOSE;

#define LF_FULLFACESIZE 64
#define ELF_VENDOR_SIZE 4

typedef struct tagEXTLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  DWORD elfVersion;
  DWORD elfStyleSize;
  DWORD elfMatch;
  DWORD elfReserved;
  BYTE elfVendorId[ELF_VENDOR_SIZE];
  DWORD elfCulture;
  PANOSE elfPanose;
} EXTLOGFONTW, *PEXTLOGFONTW;

// Writers give the whole EXTLOGFONTW or only its LOGFONTW: the record is
// read up to its size.
typedef struct tagEMREXTCREATEFONTINDIRECTW {
  EMR emr;
  DWORD ihFont;
  EXTLOGFONTW elfw;
} EMREXTCREATEFONTINDIRECTW;

// Lines and shapes.
typedef struct tagEMRPOLYLINE {
  EMR emr;
  RECTL rclBounds;
  DWORD cptl;
  POINTL aptl[1];
} EMRPOLYLINE, EMRPOLYBEZIER, EMRPOLYGON, EMRPOLYBEZIERTO, EMRPOLYLINETO;

typedef struct tagEMRPOLYLINE16 {
  EMR emr;
  RECTL rclBounds;
  DWORD cpts;
  POINTS apts[1];
} EMRPOLYLINE16, EMRPOLYBEZIER16, EMRPOLYGON16, EMRPOLYBEZIERTO16, EMRPOLYLINETO16;

typedef struct tagEMRPOLYPOLYLINE {
  EMR emr;
  RECTL rclBounds;
  DWORD nPolys;
  DWORD cptl;
  DWORD aPolyCounts[1];  // then the cptl points
} EMRPOLYPOLYLINE, EMRPOLYPOLYGON;

typedef struct tagEMRPOLYPOLYLINE16 {
  EMR emr;
  RECTL rclBounds;
  DWORD nPolys;
  DWORD cpts;
  DWORD aPolyCounts[1];  // then the cpts points
} EMRPOLYPOLYLINE16, EMRPOLYPOLYGON16;

typedef struct tagEMRELLIPSE {
  EMR emr;
  RECTL rclBox;
} EMRELLIPSE, EMRRECTANGLE;

typedef struct tagEMRROUNDRECT {
  EMR emr;
  RECTL rclBox;
  SIZEL szlCorner;
} EMRROUNDRECT;

typedef struct tagEMRARC {
  EMR emr;
  RECTL rclBox;
  POINTL ptlStart;
  POINTL ptlEnd;
} EMRARC, EMRARCTO, EMRCHORD, EMRPIE;

typedef struct tagEMRANGLEARC {
  EMR emr;
  POINTL ptlCenter;
  DWORD nRadius;
  FLOAT eStartAngle;
  FLOAT eSweepAngle;
} EMRANGLEARC;

// EMR_FILLPATH, STROKEANDFILLPATH, STROKEPATH.
typedef struct tagEMRFILLPATH {
  EMR emr;
  RECTL rclBounds;
} EMRFILLPATH, EMRSTROKEANDFILLPATH, EMRSTROKEPATH;

// Regions and clipping: an RGNDATA follows in each.
typedef struct tagEMREXTSELECTCLIPRGN {
  EMR emr;
  DWORD cbRgnData;
  DWORD iMode;
  BYTE RgnData[1];
} EMREXTSELECTCLIPRGN;

typedef struct tagEMRFILLRGN {
  EMR emr;
  RECTL rclBounds;
  DWORD cbRgnData;
  DWORD ihBrush;
  BYTE RgnData[1];
} EMRFILLRGN;

typedef struct tagEMRFRAMERGN {
  EMR emr;
  RECTL rclBounds;
  DWORD cbRgnData;
  DWORD ihBrush;
  SIZEL szlStroke;
  BYTE RgnData[1];
} EMRFRAMERGN;

typedef struct tagEMRINVERTRGN {
  EMR emr;
  RECTL rclBounds;
  DWORD cbRgnData;
  BYTE RgnData[1];
} EMRINVERTRGN, EMRPAINTRGN;

typedef struct tagEMRGDICOMMENT {
  EMR emr;
  DWORD cbData;
  BYTE Data[1];
} EMRGDICOMMENT;

// Text.
typedef struct tagEMRTEXT {
  POINTL ptlReference;
  DWORD nChars;
  DWORD offString;  // from the start of the record
  DWORD fOptions;
  RECTL rcl;
  DWORD offDx;      // from the start of the record; 0: no advances
} EMRTEXT, *PEMRTEXT;

typedef struct tagEMREXTTEXTOUTW {
  EMR emr;
  RECTL rclBounds;
  DWORD iGraphicsMode;
  FLOAT exScale;
  FLOAT eyScale;
  EMRTEXT emrtext;
} EMREXTTEXTOUTW, EMREXTTEXTOUTA;

typedef struct tagEMRPOLYTEXTOUTW {
  EMR emr;
  RECTL rclBounds;
  DWORD iGraphicsMode;
  FLOAT exScale;
  FLOAT eyScale;
  LONG cStrings;
  EMRTEXT aemrtext[1];
} EMRPOLYTEXTOUTW, EMRPOLYTEXTOUTA;

// Bitmaps and blits. The offsets are from the start of the record.
typedef struct tagEMRBITBLT {
  EMR emr;
  RECTL rclBounds;
  LONG xDest;
  LONG yDest;
  LONG cxDest;
  LONG cyDest;
  DWORD dwRop;
  LONG xSrc;
  LONG ySrc;
  XFORM xformSrc;
  COLORREF crBkColorSrc;
  DWORD iUsageSrc;
  DWORD offBmiSrc;
  DWORD cbBmiSrc;
  DWORD offBitsSrc;
  DWORD cbBitsSrc;
} EMRBITBLT;

typedef struct tagEMRSTRETCHBLT {
  EMR emr;
  RECTL rclBounds;
  LONG xDest;
  LONG yDest;
  LONG cxDest;
  LONG cyDest;
  DWORD dwRop;
  LONG xSrc;
  LONG ySrc;
  XFORM xformSrc;
  COLORREF crBkColorSrc;
  DWORD iUsageSrc;
  DWORD offBmiSrc;
  DWORD cbBmiSrc;
  DWORD offBitsSrc;
  DWORD cbBitsSrc;
  LONG cxSrc;
  LONG cySrc;
} EMRSTRETCHBLT;

typedef struct tagEMRSTRETCHDIBITS {
  EMR emr;
  RECTL rclBounds;
  LONG xDest;
  LONG yDest;
  LONG xSrc;
  LONG ySrc;
  LONG cxSrc;
  LONG cySrc;
  DWORD offBmiSrc;
  DWORD cbBmiSrc;
  DWORD offBitsSrc;
  DWORD cbBitsSrc;
  DWORD iUsageSrc;
  DWORD dwRop;
  LONG cxDest;
  LONG cyDest;
} EMRSTRETCHDIBITS;

typedef struct tagEMRSETDIBITSTODEVICE {
  EMR emr;
  RECTL rclBounds;
  LONG xDest;
  LONG yDest;
  LONG xSrc;
  LONG ySrc;
  LONG cxSrc;
  LONG cySrc;
  DWORD offBmiSrc;
  DWORD cbBmiSrc;
  DWORD offBitsSrc;
  DWORD cbBitsSrc;
  DWORD iUsageSrc;
  DWORD iStartScan;
  DWORD cScans;
} EMRSETDIBITSTODEVICE;

typedef struct tagEMREOF {
  EMR emr;
  DWORD nPalEntries;
  DWORD offPalEntries;
  DWORD nSizeLast;
} EMREOF;

static_assert(sizeof(EMR) == 8 && sizeof(EMRSETMAPMODE) == 12 && sizeof(EMRSETTEXTCOLOR) == 12);
static_assert(sizeof(EMRSELECTOBJECT) == 12 && sizeof(EMRSETVIEWPORTORGEX) == 16 && sizeof(EMRSETVIEWPORTEXTEX) == 16);
static_assert(sizeof(EMRSCALEVIEWPORTEXTEX) == 24 && sizeof(EMRLINETO) == 16 && sizeof(EMREXCLUDECLIPRECT) == 24);
static_assert(sizeof(EMRRESTOREDC) == 12 && sizeof(EMRSETWORLDTRANSFORM) == 32);
static_assert(sizeof(EMRMODIFYWORLDTRANSFORM) == 36 && sizeof(EMRSETMITERLIMIT) == 12);
static_assert(sizeof(EMRCREATEPEN) == 28 && sizeof(EMRCREATEBRUSHINDIRECT) == 24);
static_assert(sizeof(EXTLOGPEN32) == 28 && sizeof(EMREXTCREATEPEN) == 56 && offsetof(EMREXTCREATEPEN, elp) == 28);
static_assert(sizeof(EMRCREATEDIBPATTERNBRUSHPT) == 32);
static_assert(sizeof(PANOSE) == 10 && sizeof(EXTLOGFONTW) == 320 && sizeof(EMREXTCREATEFONTINDIRECTW) == 332);
static_assert(sizeof(EMRPOLYLINE) == 36 && offsetof(EMRPOLYLINE, aptl) == 28);
static_assert(sizeof(EMRPOLYLINE16) == 32 && offsetof(EMRPOLYLINE16, apts) == 28);
static_assert(sizeof(EMRPOLYPOLYLINE) == 36 && offsetof(EMRPOLYPOLYLINE, aPolyCounts) == 32);
static_assert(sizeof(EMRELLIPSE) == 24 && sizeof(EMRROUNDRECT) == 32 && sizeof(EMRARC) == 40);
static_assert(sizeof(EMRANGLEARC) == 28 && sizeof(EMRFILLPATH) == 24);
static_assert(sizeof(EMREXTSELECTCLIPRGN) == 20 && offsetof(EMREXTSELECTCLIPRGN, RgnData) == 16);
static_assert(sizeof(EMRFILLRGN) == 36 && offsetof(EMRFILLRGN, RgnData) == 32);
static_assert(sizeof(EMRFRAMERGN) == 44 && offsetof(EMRFRAMERGN, RgnData) == 40);
static_assert(sizeof(EMRINVERTRGN) == 32 && offsetof(EMRINVERTRGN, RgnData) == 28);
static_assert(sizeof(EMRGDICOMMENT) == 16 && offsetof(EMRGDICOMMENT, Data) == 12);
static_assert(sizeof(EMRTEXT) == 40 && sizeof(EMREXTTEXTOUTW) == 76 && offsetof(EMREXTTEXTOUTW, emrtext) == 36);
static_assert(sizeof(EMRPOLYTEXTOUTW) == 80 && offsetof(EMRPOLYTEXTOUTW, aemrtext) == 40);
static_assert(sizeof(EMRBITBLT) == 100 && offsetof(EMRBITBLT, xformSrc) == 52 && offsetof(EMRBITBLT, offBmiSrc) == 84);
static_assert(sizeof(EMRSTRETCHBLT) == 108);
static_assert(sizeof(EMRSTRETCHDIBITS) == 80 && offsetof(EMRSTRETCHDIBITS, offBmiSrc) == 48);
static_assert(sizeof(EMRSETDIBITSTODEVICE) == 76);
static_assert(sizeof(EMREOF) == 20);

// -------------------------------------------------------------- functions
// A metafile from a file (platform path). NULL: ERROR_FILE_NOT_FOUND or the
// file error, ERROR_INVALID_DATA when it does not start with a valid header.
PLATFORM_API HENHMETAFILE WINAPI GetEnhMetaFileW(LPCWSTR lpName);
// A metafile from bytes (copied). NULL with ERROR_INVALID_DATA when they do
// not start with a valid header, ERROR_INVALID_PARAMETER for no bytes.
PLATFORM_API HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT nSize, const BYTE* pb);
// The metafile's bytes: NULL buffer gives the size; a buffer too small
// gives 0 and writes nothing.
PLATFORM_API UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE hEMF, UINT nSize, LPBYTE lpData);
// NULL buffer: the size of the header record. Otherwise copies up to nSize
// bytes of the header (at most sizeof(ENHMETAHEADER)) and gives the count.
PLATFORM_API UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT nSize, LPENHMETAHEADER lpEnhMetaHeader);
PLATFORM_API BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE hmf);
// Calls proc for every record in order, with a handle table of nHandles
// slots (slot 0: the metafile). With an hdc, lpRect is where the picture
// frame goes (logical units of the DC) and PlayEnhMetaFileRecord called
// from proc draws there; hdc may be NULL (lpRect is then ignored). TRUE
// when every record was enumerated.
PLATFORM_API BOOL WINAPI EnumEnhMetaFile(HDC hdc, HENHMETAFILE hmf, ENHMFENUMPROC proc, LPVOID param,
                                         const RECT* lpRect);
// Plays the metafile so that its picture frame fills lpRect (logical units
// of the DC). The DC's state is as before afterwards.
PLATFORM_API BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect);
// Plays one record, from an EnumEnhMetaFile callback (outside one it plays
// without the frame's placement). FALSE when the record's call failed or
// the record is damaged.
PLATFORM_API BOOL WINAPI PlayEnhMetaFileRecord(HDC hdc, LPHANDLETABLE pht, const ENHMETARECORD* pmr, UINT cht);

namespace platform {

// What PlayEnhMetaFileChecked found and did.
struct EmfPlayReport {
  DWORD records = 0;         // records in the metafile, the header and the end record included
  DWORD played = 0;          // records played (the header and the end record not counted)
  DWORD unknownRecords = 0;  // skipped: types the player does not draw
  DWORD failedRecords = 0;   // played, but the drawing call failed
  // The first record whose drawing call was refused as more than a page can
  // hold (ERROR_NOT_ENOUGH_MEMORY: a path of too many points): its byte
  // offset and type; type 0 when none was.
  DWORD refusedOffset = 0, refusedType = 0;
  bool damaged = false;      // nothing was played
  DWORD damageOffset = 0;    // byte offset of the damaged record (0: the header)
  DWORD damageType = 0;      // its record type as read (0 when unreadable)
  std::string damage;        // what is wrong, e.g. "record runs past the end of the metafile"
};

// Checks the whole metafile, then plays it as PlayEnhMetaFile does. A
// damaged metafile gives FALSE (ERROR_INVALID_DATA) with the damage in the
// report and draws nothing. TRUE when played, even with unknown records
// skipped or drawing calls that failed (both counted). hdc may be NULL: the
// metafile is checked and its records counted, nothing is played.
ZD_EXPORT BOOL PlayEnhMetaFileChecked(HDC hdc, HENHMETAFILE hemf, const RECT* rect, EmfPlayReport* report);

// Checks metafile bytes whole without a handle: true when valid, else the
// offset, type and kind of the first damage in the report.
ZD_EXPORT bool ValidateEnhMetaFileBytes(const void* data, size_t size, EmfPlayReport* report);

}  // namespace platform
