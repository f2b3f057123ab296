// Logical palettes.
//
// The layer's screen has 24 bits per pixel, so palettes never change what
// is shown: CreatePalette keeps the entries, SelectPalette remembers the
// DC's palette (the default palette before any), RealizePalette maps no
// entry (0) and DeleteObject deletes a palette as any other object.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/dc_types.h"

typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;
typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;

// peFlags of a palette entry.
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// palVersion must be 0x300 and palNumEntries 1 to 1024.
PLATFORM_API HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);
// The DC's previous palette (the default palette the first time); NULL for
// a bad DC or palette.
PLATFORM_API HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
PLATFORM_API UINT WINAPI RealizePalette(HDC hdc);
// Entries copied (or, with lppe NULL, the palette's count); 0 for a bad
// palette.
PLATFORM_API UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);

// The layer's screen has no palette (RASTERCAPS lacks RC_PALETTE): no
// system palette entries (0), and every colour is its own nearest one
// (CLR_INVALID for a bad DC).
PLATFORM_API UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
PLATFORM_API COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color);

namespace platform {
// DeleteObject's part for palettes: true when h was a palette (deleted,
// unless it is the default one).
bool DeletePaletteObject(HGDIOBJ h, BOOL& result);
}  // namespace platform
