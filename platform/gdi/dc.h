// Printer device contexts: the graphics engine's side of a print job.
//
// CreateDCW opens a printer of the machine, loads its rendering plug-in (the
// driver's pDriverPath) and enables a device with it: DrvEnableDriver,
// DrvEnablePDEV with the DEVMODE and the printer handle, DrvCompletePDEV and
// DrvEnableSurface. The document calls then drive the plug-in in the
// platform's order:
//   StartDocW   StartDocPrinterW on the DC's printer handle, DrvStartDoc
//               with the job id
//   StartPage   DrvStartPage
//   EndPage     DrvSendPage; on a surface marked for banding instead the
//               page's recorded drawing is replayed band by band:
//               DrvStartBanding, the drawing that meets the band,
//               DrvNextBand, ... until DrvNextBand gives a band origin
//               of (-1, -1)
//   EndDoc      DrvEndDoc(0), EndDocPrinter
//   AbortDoc    DrvEndDoc(ED_ABORTDOC), AbortPrinter
//   ResetDCW    a new device enabled with the new DEVMODE, DrvResetPDEV(old,
//               new), the old device disabled
//   DeleteDC    DrvDisableSurface, DrvDisablePDEV, and DrvDisableDriver when
//               the plug-in is unloaded
// Where the printer's driver has a user-interface plug-in (pConfigFile)
// exporting DrvDocumentEvent, it is called at the points the platform calls
// it, and a DOCUMENTEVENT_FAILURE stops the call it precedes. A CreateDCW
// that fails after CREATEDCPRE still sends CREATEDCPOST, without an hdc and
// with the DEVMODE the plug-in answered CREATEDCPRE with (NULL when none).
//
// The drawing functions (dc_draw.h) hand their output to the DC through
// platform::DcSubmit (dc_device_ops.h).
//
// Results follow the platform: the document calls give a value > 0 on
// success and SP_ERROR (-1) or 0 on failure, with the thread's last error.
#pragma once

#include <cstddef>

#include "platform/base/devmode.h"
#include "platform/base/errors.h"
#include "platform/base/types.h"
#include "platform/gdi/types.h"

// ---------------------------------------------------------------- DOCINFO
typedef struct _DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
} DOCINFOW, *LPDOCINFOW;
static_assert(sizeof(DOCINFOW) == 40);
static_assert(offsetof(DOCINFOW, lpszDocName) == 8 && offsetof(DOCINFOW, lpszOutput) == 16);
static_assert(offsetof(DOCINFOW, lpszDatatype) == 24 && offsetof(DOCINFOW, fwType) == 32);

#define DI_APPBANDING 0x00000001
#define DI_ROPS_READ_DESTINATION 0x00000002

// Results of the document calls.
#define SP_NOTREPORTED 0x4000
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)

// DrvEndDoc flags.
#ifndef ED_ABORTDOC
#define ED_ABORTDOC 0x00000001
#endif

// The abort procedure of SetAbortProc: called between bands and before each
// page; FALSE aborts the job.
typedef BOOL(CALLBACK* ABORTPROC)(HDC hdc, int iError);

// ------------------------------------------------------------- escapes
#define NEWFRAME 1
#define ABORTDOC 2
#define NEXTBAND 3
#define SETCOLORTABLE 4
#define GETCOLORTABLE 5
#define FLUSHOUTPUT 6
#define DRAFTMODE 7
#define QUERYESCSUPPORT 8
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define GETSCALINGFACTOR 14
#define MFCOMMENT 15
#define GETPENWIDTH 16
#define SETCOPYCOUNT 17
#define SELECTPAPERSOURCE 18
#define DEVICEDATA 19
#define PASSTHROUGH 19
#define GETTECHNOLGY 20
#define GETTECHNOLOGY 20
#define SETLINECAP 21
#define SETLINEJOIN 22
#define SETMITERLIMIT 23
#define BANDINFO 24
#define DRAWPATTERNRECT 25
#define GETVECTORPENSIZE 26
#define GETVECTORBRUSHSIZE 27
#define ENABLEDUPLEX 28
#define GETSETPAPERBINS 29
#define GETSETPRINTORIENT 30
#define ENUMPAPERBINS 31
#define SETDIBSCALING 32
#define EPSPRINTING 33
#define ENUMPAPERMETRICS 34
#define GETSETPAPERMETRICS 35
#define POSTSCRIPT_DATA 37
#define POSTSCRIPT_IGNORE 38
#define GETDEVICEUNITS 42
#define GETEXTENDEDTEXTMETRICS 256
#define GETEXTENTTABLE 257
#define GETPAIRKERNTABLE 258
#define GETTRACKKERNTABLE 259
#define EXTTEXTOUT 512
#define GETFACENAME 513
#define DOWNLOADFACE 514
#define ENABLERELATIVEWIDTHS 768
#define ENABLEPAIRKERNING 769
#define SETKERNTRACK 770
#define SETALLJUSTVALUES 771
#define SETCHARSET 772
#define STRETCHBLT 2048
#define METAFILE_DRIVER 2049
#define GETSETSCREENPARAMS 3072
#define QUERYDIBSUPPORT 3073
#define BEGIN_PATH 4096
#define CLIP_TO_PATH 4097
#define END_PATH 4098
#define EXT_DEVICE_CAPS 4099
#define RESTORE_CTM 4100
#define SAVE_CTM 4101
#define SET_ARC_DIRECTION 4102
#define SET_BACKGROUND_COLOR 4103
#define SET_POLY_MODE 4104
#define SET_SCREEN_ANGLE 4105
#define SET_SPREAD 4106
#define TRANSFORM_CTM 4107
#define SET_CLIP_BOX 4108
#define SET_BOUNDS 4109
#define SET_MIRROR_MODE 4110
#define OPENCHANNEL 4110
#define DOWNLOADHEADER 4111
#define CLOSECHANNEL 4112
#define POSTSCRIPT_PASSTHROUGH 4115
#define ENCAPSULATED_POSTSCRIPT 4116
#define POSTSCRIPT_IDENTIFY 4117
#define POSTSCRIPT_INJECTION 4118
#define CHECKJPEGFORMAT 4119
#define CHECKPNGFORMAT 4120
#define GET_PS_FEATURESETTING 4121
#define SPCLPASSTHROUGH2 4568

// The input of DRAWPATTERNRECT.
typedef struct _DRAWPATRECT {
  POINTL ptPosition;
  POINTL ptSize;
  WORD wStyle;
  WORD wPattern;
} DRAWPATRECT, *PDRAWPATRECT;
static_assert(sizeof(DRAWPATRECT) == 20);

// ------------------------------------------------------ device capabilities
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119
#define SHADEBLENDCAPS 120
#define COLORMGMTCAPS 121

// TECHNOLOGY values.
#define DT_METAFILE 5
#define DT_CHARSTREAM 4

// RASTERCAPS bits.
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

// CURVECAPS, LINECAPS, POLYGONALCAPS, TEXTCAPS, CLIPCAPS bits.
#define CC_CIRCLES 0x0001
#define CC_PIE 0x0002
#define CC_CHORD 0x0004
#define CC_ELLIPSES 0x0008
#define CC_WIDE 0x0010
#define CC_STYLED 0x0020
#define CC_WIDESTYLED 0x0040
#define CC_INTERIORS 0x0080
#define CC_ROUNDRECT 0x0100
#define LC_POLYLINE 0x0002
#define LC_MARKER 0x0004
#define LC_POLYMARKER 0x0008
#define LC_WIDE 0x0010
#define LC_STYLED 0x0020
#define LC_WIDESTYLED 0x0040
#define LC_INTERIORS 0x0080
#define PC_POLYGON 0x0001
#define PC_RECTANGLE 0x0002
#define PC_WINDPOLYGON 0x0004
#define PC_SCANLINE 0x0008
#define PC_WIDE 0x0010
#define PC_STYLED 0x0020
#define PC_WIDESTYLED 0x0040
#define PC_INTERIORS 0x0080
#define PC_POLYPOLYGON 0x0100
#define PC_PATHS 0x0200
#define TC_OP_CHARACTER 0x00000001
#define TC_OP_STROKE 0x00000002
#define TC_CP_STROKE 0x00000004
#define TC_CR_90 0x00000008
#define TC_CR_ANY 0x00000010
#define TC_SF_X_YINDEP 0x00000020
#define TC_SA_DOUBLE 0x00000040
#define TC_SA_INTEGER 0x00000080
#define TC_SA_CONTIN 0x00000100
#define TC_EA_DOUBLE 0x00000200
#define TC_IA_ABLE 0x00000400
#define TC_UA_ABLE 0x00000800
#define TC_SO_ABLE 0x00001000
#define TC_RA_ABLE 0x00002000
#define TC_VA_ABLE 0x00004000
#define TC_SCROLLBLT 0x00010000
#define CP_NONE 0
#define CP_RECTANGLE 1
#define CP_REGION 2

// --------------------------------------------------------- document events
// The user-interface plug-in's DrvDocumentEvent.
typedef int(WINAPI* PFN_DrvDocumentEvent)(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                          PVOID pvOut);

#define DOCUMENTEVENT_FIRST 1
#define DOCUMENTEVENT_CREATEDCPRE 1
#define DOCUMENTEVENT_CREATEDCPOST 2
#define DOCUMENTEVENT_RESETDCPRE 3
#define DOCUMENTEVENT_RESETDCPOST 4
#define DOCUMENTEVENT_STARTDOC 5
#define DOCUMENTEVENT_STARTDOCPRE 5
#define DOCUMENTEVENT_STARTPAGE 6
#define DOCUMENTEVENT_ENDPAGE 7
#define DOCUMENTEVENT_ENDDOC 8
#define DOCUMENTEVENT_ENDDOCPRE 8
#define DOCUMENTEVENT_ABORTDOC 9
#define DOCUMENTEVENT_DELETEDC 10
#define DOCUMENTEVENT_ESCAPE 11
#define DOCUMENTEVENT_ENDDOCPOST 12
#define DOCUMENTEVENT_STARTDOCPOST 13
#define DOCUMENTEVENT_QUERYFILTER 14
#define DOCUMENTEVENT_LAST 15

#define DOCUMENTEVENT_SUCCESS 1
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_FAILURE (-1)

// pvIn of DOCUMENTEVENT_CREATEDCPRE (and RESETDCPRE with the new DEVMODE).
typedef struct _DOCEVENT_CREATEDCPRE {
  LPWSTR pszDriver;
  LPWSTR pszDevice;
  DEVMODEW* pdm;
  BOOL bIC;
} DOCEVENT_CREATEDCPRE, *PDCEVENT_CREATEDCPRE;
static_assert(sizeof(DOCEVENT_CREATEDCPRE) == 32 && offsetof(DOCEVENT_CREATEDCPRE, bIC) == 24);

// pvIn of DOCUMENTEVENT_ESCAPE.
typedef struct _DOCEVENT_ESCAPE {
  int iEscape;
  int cjInput;
  PVOID pvInData;
} DOCEVENT_ESCAPE, *PDOCEVENT_ESCAPE;
static_assert(sizeof(DOCEVENT_ESCAPE) == 16 && offsetof(DOCEVENT_ESCAPE, pvInData) == 8);

// ----------------------------------------------------------------- the DC
// A DC on a printer: pwszDriver may be NULL or any text (the printer's own
// driver is used), pwszDevice names the printer, pszPort is ignored, pdm
// NULL takes the printer's DEVMODE (none when the spooler keeps none); the
// user-interface plug-in may answer CREATEDCPRE with the DEVMODE to use.
// NULL on failure: ERROR_INVALID_PARAMETER (no name, a damaged DEVMODE),
// ERROR_INVALID_PRINTER_NAME (no such printer), ERROR_UNKNOWN_PRINTER_DRIVER
// (its driver cannot be read), ERROR_CANCELLED (CREATEDCPRE failed),
// ERROR_MOD_NOT_FOUND or ERROR_PROC_NOT_FOUND (the plug-in or its
// DrvEnableDriver), ERROR_NOT_SUPPORTED (the plug-in refused to enable the
// device or its surface), or the error the plug-in set.
PLATFORM_API HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// An information context: the device is enabled (the capabilities can be
// asked) but no document can be started on it.
PLATFORM_API HDC WINAPI CreateICW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// Ends a document still open as AbortDoc does, then disables the device.
PLATFORM_API BOOL WINAPI DeleteDC(HDC hdc);

// The job id (> 0), or SP_ERROR.
PLATFORM_API int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi);
// EndPage gives SP_APPABORT when the abort procedure or a cancel in the
// spooler stopped the job (the document is then aborted).
PLATFORM_API int WINAPI EndDoc(HDC hdc);
PLATFORM_API int WINAPI AbortDoc(HDC hdc);
PLATFORM_API int WINAPI StartPage(HDC hdc);
PLATFORM_API int WINAPI EndPage(HDC hdc);
// Outside a page only (inside one: NULL with ERROR_INVALID_PARAMETER, as
// the platform refuses it there). Gives hdc itself.
PLATFORM_API HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm);
PLATFORM_API int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc);

// The platform's own escapes (QUERYESCSUPPORT of them, SETABORTPROC,
// NEWFRAME, STARTDOC, ENDDOC, ABORTDOC, NEXTBAND, GETPHYSPAGESIZE,
// GETPRINTINGOFFSET, GETSCALINGFACTOR), every other code as ExtEscape does
// without an output size (SETCOPYCOUNT: 4 bytes when pvOut is given).
// > 0 success, 0 not supported, < 0 failure.
PLATFORM_API int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut);
// DOCUMENTEVENT_ESCAPE first, then DrvEscape, or DrvDrawEscape for
// DRAWPATTERNRECT (between StartPage and EndPage only; its clip is the
// part of the page the rectangle covers, the DC's own clip is not applied).
// QUERYESCSUPPORT that DrvEscape does not answer is asked of DrvDrawEscape
// for DRAWPATTERNRECT.
PLATFORM_API int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
// From the GDIINFO the plug-in filled in DrvEnablePDEV; 0 for an unknown
// index or a handle that is not a DC.
PLATFORM_API int WINAPI GetDeviceCaps(HDC hdc, int index);
