// The spooler's settings queries answered by the user-interface plug-in:
// DeviceCapabilities (DrvDeviceCapabilities) and the job's layout
// attributes (DrvQueryJobAttributes). Both answer from a working DEVMODE
// built as everywhere else: the model database refreshed, the printer's
// default DEVMODE and a merge. User-interface plug-in only.
#pragma once

#include <cstddef>

#include "platform/base/devmode.h"
#include "platform/base/types.h"
#include "platform/system/module.h"

// DeviceCapabilities codes.
#ifndef DC_FIELDS
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35
#endif

#ifndef DCTT_BITMAP
#define DCTT_BITMAP 0x1
#define DCTT_DOWNLOAD 0x2
#define DCTT_SUBDEV 0x4
#define DCTT_DOWNLOAD_OUTLINE 0x8
#endif

#ifndef PRINTRATEUNIT_PPM
#define PRINTRATEUNIT_PPM 1
#endif

// Characters of one name in the DC_PAPERNAMES, DC_BINNAMES and
// DC_MEDIAREADY answers.
inline constexpr int kDcPaperNameChars = 64;
inline constexpr int kDcBinNameChars = 24;

#pragma pack(push, 4)
typedef struct _ATTRIBUTE_INFO_1 {
  DWORD dwJobNumberOfPagesPerSide;
  DWORD dwDrvNumberOfPagesPerSide;
  DWORD dwNupBorderFlags;
  DWORD dwJobPageOrderFlags;
  DWORD dwDrvPageOrderFlags;
  DWORD dwJobNumberOfCopies;
  DWORD dwDrvNumberOfCopies;
} ATTRIBUTE_INFO_1, *PATTRIBUTE_INFO_1;

typedef struct _ATTRIBUTE_INFO_2 {
  DWORD dwJobNumberOfPagesPerSide;
  DWORD dwDrvNumberOfPagesPerSide;
  DWORD dwNupBorderFlags;
  DWORD dwJobPageOrderFlags;
  DWORD dwDrvPageOrderFlags;
  DWORD dwJobNumberOfCopies;
  DWORD dwDrvNumberOfCopies;
  DWORD dwColorOptimization;
} ATTRIBUTE_INFO_2, *PATTRIBUTE_INFO_2;

typedef struct _ATTRIBUTE_INFO_3 {
  DWORD dwJobNumberOfPagesPerSide;
  DWORD dwDrvNumberOfPagesPerSide;
  DWORD dwNupBorderFlags;
  DWORD dwJobPageOrderFlags;
  DWORD dwDrvPageOrderFlags;
  DWORD dwJobNumberOfCopies;
  DWORD dwDrvNumberOfCopies;
  DWORD dwColorOptimization;
  SHORT dmPrintQuality;
  SHORT dmYResolution;
} ATTRIBUTE_INFO_3, *PATTRIBUTE_INFO_3;
#pragma pack(pop)

static_assert(sizeof(ATTRIBUTE_INFO_1) == 28);
static_assert(sizeof(ATTRIBUTE_INFO_2) == 32);
static_assert(sizeof(ATTRIBUTE_INFO_3) == 36);
static_assert(offsetof(ATTRIBUTE_INFO_3, dmPrintQuality) == 32);
static_assert(offsetof(ATTRIBUTE_INFO_3, dmYResolution) == 34);

// The answer of DeviceCapabilities for one capability of the printer
// (pDeviceName names it for the default DEVMODE; pDevMode, when given, is
// merged in). With pOutput NULL only the answer is given; with a buffer it
// must hold what the answer says (for lists: the answer's count of entries,
// never fewer than are written). (DWORD)-1 for a capability that is not
// supported, 0 when the printer's information cannot be read.
DRIVER_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap,
                                                 LPVOID pOutput, PDEVMODEW pDevMode);

// Fills the ATTRIBUTE_INFO of dwLevel (1 to 3) from the printer's default
// DEVMODE merged with pDevMode. FALSE for a missing argument, another
// level, or a printer whose information cannot be read.
DRIVER_EXPORT BOOL WINAPI DrvQueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevMode, DWORD dwLevel,
                                                LPBYTE lpAttributeInfo);
