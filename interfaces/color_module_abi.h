// The call interface of the colour module (ColorModule) and the second colour
// module (SuperColorModule) as the rendering plug-in binds them, with the
// records both sides share: the halftone screen set and the band descriptor.
// Shared by the plug-in and the modules built in outside/.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"
#include "platform/gdi/types.h"

// One plane's halftone screen. One bit per pixel: a pixel gets ink where its
// level (0-255) is greater than the threshold. Two bits per pixel: the matrix
// holds indexes 0 to levelCount - 1 and the level table holds, per level L,
// levelCount 2-bit values (row L at levelTable + L * levelCount).
typedef struct _PLANE_SCREEN {
  ULONG width;
  ULONG height;
  ULONG phaseX;
  ULONG phaseY;
  ULONG width2;
  ULONG spare;
  BYTE* matrix;
  BYTE* levelTable;
  ULONG levelStep;
  ULONG levelCount;
} PLANE_SCREEN;

// Kind 1, then the cyan, magenta, yellow and black screens. A plane whose
// width or height is 0 is empty.
typedef struct _HALFTONE_SCREEN_SET {
  LONG kind;
  ULONG spare;
  PLANE_SCREEN planes[4];
} HALFTONE_SCREEN_SET;

static_assert(offsetof(PLANE_SCREEN, matrix) == 24 && offsetof(PLANE_SCREEN, levelTable) == 32);
static_assert(offsetof(PLANE_SCREEN, levelCount) == 44 && sizeof(PLANE_SCREEN) == 48);
static_assert(offsetof(HALFTONE_SCREEN_SET, planes) == 8 && sizeof(HALFTONE_SCREEN_SET) == 200);

#define PLANE_CYAN 0
#define PLANE_MAGENTA 1
#define PLANE_YELLOW 2
#define PLANE_BLACK 3

// The area a conversion entry writes: width pixels by rows rows, rowBytes
// apart, in planeCount planes (4: cyan, magenta, yellow, black; 1: black only,
// in planes[3]) of bitsPerPixel (1 or 2) bits, packed from the high end of
// each byte. Each plane pointer addresses the first row; a null one leaves
// its plane out of the conversion (no bits, no ink bit).
typedef struct _PLANE_BAND_DESCRIPTOR {
  ULONG width;
  ULONG rows;
  ULONG rowBytes;
  ULONG planeCount;
  ULONG bitsPerPixel;
  ULONG unused;
  BYTE* planes[4];
} PLANE_BAND_DESCRIPTOR;

static_assert(offsetof(PLANE_BAND_DESCRIPTOR, planes) == 24 && sizeof(PLANE_BAND_DESCRIPTOR) == 56);

// Result bits of the conversion entries: 0 is failure; otherwise the value
// holds COLOR_RESULT_OK and the ink bits of the planes that received ink.
#define COLOR_RESULT_OK 0x1
#define COLOR_INK_CYAN 0x2
#define COLOR_INK_MAGENTA 0x4
#define COLOR_INK_YELLOW 0x8
#define COLOR_INK_BLACK 0x10

// Source descriptions the conversion entries accept: biBitCount 24 (or 32),
// rows DWORD-aligned, biHeight negative for top-down rows; biCompression
// BI_RGB (0: pixels blue, green, red, then a spare byte at 32) or
// COLOR_SOURCE_SURFACE (0x10000: bits of a drawing surface with the device's
// RGB palette, pixels red, green, blue, then a spare byte at 32).
#define COLOR_SOURCE_SURFACE 0x10000

// Colour kinds of TranslateColors.
#define COLOR_KIND_RGB 2
#define COLOR_KIND_CMYK 7

// CopyColorTransformMToH(serialised transform): opens the transform the
// colour-transform library serialised (a device-link colour profile whose
// size is in its header) and builds the conversion table; null when the blob
// is not such a profile or memory runs out. The blob stays the caller's.
typedef HANDLE(WINAPI* PFN_CopyColorTransformMToH)(const void* blob);

// The entry gets no length: the blob's first four bytes (big-endian) are its
// size, and the module reads that many. A blob that arrived by escape is
// handed over only when it holds at least that many bytes.
inline bool ColorTransformBlobFits(const void* blob, size_t length) {
  if (!blob || length < 4) return false;
  const BYTE* p = static_cast<const BYTE*>(blob);
  size_t declared = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
  return declared <= length;
}

// FreeColorTransform(transform): frees it; returns null, the value the caller
// keeps in its handle slot.
typedef HANDLE(WINAPI* PFN_FreeColorTransform)(HANDLE transform);
// TranslateColors(transform, input, count, input kind, output, output kind):
// count colours of three 16-bit values (red, green, blue; kind 2) to four
// 16-bit values (cyan, magenta, yellow, black levels 0-255; kind 7). FALSE
// for another kind or a null pointer. A null transform, in this entry and
// the conversion entries, converts with the module's built-in separation.
typedef BOOL(WINAPI* PFN_TranslateColors)(HANDLE transform, const WORD* input, DWORD count, DWORD inputKind,
                                          WORD* output, DWORD outputKind);
// TranslateStretch...(transform, source bits, source header, source
// rectangle, destination rectangle, descriptor, clip rectangle, screen set,
// 0): stretches the source rectangle onto the destination rectangle (both
// left/top inclusive, right/bottom exclusive; the destination in the
// descriptor's pixels and rows), converts and halftones the part inside the
// clip rectangle and the descriptor. The screen of each plane is anchored at
// the destination's left and top with the plane's phase. Pixels of the area
// are overwritten; bits outside it are kept. Result as above.
typedef DWORD(WINAPI* PFN_TranslateStretchRGBBitmapToBinary)(HANDLE transform, const void* bits,
                                                             const BITMAPINFOHEADER* header, const RECTL* source,
                                                             const RECTL* destination,
                                                             PLANE_BAND_DESCRIPTOR* descriptor, const RECTL* clip,
                                                             const HALFTONE_SCREEN_SET* screens, DWORD reserved);
// The grey variant: black only (the black plane of the descriptor), the
// level from the pixel's lightness: through the transform's neutral axis
// when the transform prints neutrals with black alone (a monochrome job's),
// else 255 minus the lightness.
typedef PFN_TranslateStretchRGBBitmapToBinary PFN_TranslateStretchRGBBitmapToGrayBinary;
// The second-module variant: the same plus the SuperColorModule's handle,
// which must export SuperColorGetOptions; 0 without it.
typedef DWORD(WINAPI* PFN_TranslateStretchRGBBitmapToBinarySC)(HANDLE transform, const void* bits,
                                                               const BITMAPINFOHEADER* header, const RECTL* source,
                                                               const RECTL* destination,
                                                               PLANE_BAND_DESCRIPTOR* descriptor, const RECTL* clip,
                                                               const HALFTONE_SCREEN_SET* screens, DWORD reserved,
                                                               HMODULE superColor);
// Bound, not called by the plug-in: the unstretched form (destination of the
// source rectangle's size at the descriptor's origin) ...
typedef DWORD(WINAPI* PFN_TranslateRGBBitmapToBinary)(HANDLE transform, const void* bits,
                                                      const BITMAPINFOHEADER* header, const RECTL* source,
                                                      PLANE_BAND_DESCRIPTOR* descriptor,
                                                      const HALFTONE_SCREEN_SET* screens, DWORD reserved);
typedef DWORD(WINAPI* PFN_TranslateRGBBitmapToBinarySC)(HANDLE transform, const void* bits,
                                                        const BITMAPINFOHEADER* header, const RECTL* source,
                                                        PLANE_BAND_DESCRIPTOR* descriptor,
                                                        const HALFTONE_SCREEN_SET* screens, DWORD reserved,
                                                        HMODULE superColor);
// ... and count pixels of blue, green, red bytes to count pixels of cyan,
// magenta, yellow, black level bytes.
typedef BOOL(WINAPI* PFN_TranslateRGBBitmapBits)(HANDLE transform, const BYTE* bgr, DWORD count, BYTE* cmyk);
typedef PFN_TranslateRGBBitmapBits PFN_TranslateRGBBitmapBitsToCMYK;
typedef BOOL(WINAPI* PFN_TranslateRGBBitmapBitsSC)(HANDLE transform, const BYTE* bgr, DWORD count, BYTE* cmyk,
                                                   HMODULE superColor);

// The SuperColorModule's one entry: its option bits.
#define SUPERCOLOR_PURE_BLACK 0x1  // neutral dark pixels print with black ink only
typedef BOOL(WINAPI* PFN_SuperColorGetOptions)(DWORD* options);
