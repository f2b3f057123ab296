// The installed TrueType fonts as font enumeration reports them
// (EnumFontFamiliesW, EnumFontFamiliesExW).
//
// The fonts are the installed families as fontconfig lists them
// (font_match.h), under their English names, with their styles, the
// pitch of their glyphs, their family (FF_ROMAN, FF_SWISS, ... by the
// face's classification) and the character sets they cover. Every font is
// reported as TrueType (TrueType and OpenType outlines alike).
#pragma once

#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_types.h"
#include "platform/gdi/types.h"

#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

#define LF_FULLFACESIZE 64

#define NTM_ITALIC 0x00000001
#define NTM_BOLD 0x00000020
#define NTM_REGULAR 0x00000040

typedef struct tagENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
} ENUMLOGFONTW, *LPENUMLOGFONTW;

typedef struct tagENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
} ENUMLOGFONTEXW, *LPENUMLOGFONTEXW;

typedef struct tagNEWTEXTMETRICW {
  TEXTMETRICW tm;  // the TEXTMETRICW fields, in their order
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICW, *LPNEWTEXTMETRICW;

typedef struct tagFONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
} FONTSIGNATURE;

typedef struct tagNEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXW;

// The callback gets an ENUMLOGFONTW (EnumFontFamiliesW) or ENUMLOGFONTEXW
// (EnumFontFamiliesExW) as its LOGFONTW, and a NEWTEXTMETRICW or
// NEWTEXTMETRICEXW as its TEXTMETRICW; 0 stops the enumeration.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD fontType, LPARAM lParam);

// lpszFamily NULL: one call per family (its regular style); else one call
// per style of that family (the name compared without regard to case);
// each in the family's native character set (a Japanese face's is
// SHIFTJIS_CHARSET).
// Returns the last callback's answer, 1 when there was nothing to report,
// 0 for a bad DC or callback.
PLATFORM_API int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpszFamily, FONTENUMPROCW lpProc, LPARAM lParam);
// lpLogfont's lfFaceName empty: one call per family; else per style of that
// family. lfCharSet DEFAULT_CHARSET: once in each character set the family
// covers; any other: the families that cover it, in it. dwFlags must be 0.
PLATFORM_API int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                                            DWORD dwFlags);
