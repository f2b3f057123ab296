// Private SURFOBJ copies: an 80-byte SURFOBJ of the plug-in's own (a
// zero-filled GlobalAlloc block) describing top-down, DWORD-aligned bits
// kept in a separate zero-filled GlobalAlloc block. Every field but the bit
// description is taken from the SURFOBJ the copy is made from.
//
// A copy records whether the bits are its own: BMF_USERMEM in fjBitmap
// marks bits that belong to someone else (a brush's pattern or mask when no
// bits of its own could be had). FreeSurfaceCopy frees only bits the copy
// owns, so every copy is freed the same way whichever bits it describes.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"
#include "platform/gdi/types.h"

// Bits per pixel of BMF_1BPP .. BMF_32BPP; 0 for any other format.
ULONG FormatBitsPerPixel(ULONG format);

// DWORD-aligned row bytes of `width` pixels in a format of BMF_1BPP ..
// BMF_32BPP; 0 for another format or a width below 1.
size_t FormatRowBytes(ULONG format, LONGLONG width);

// The raw value of pixel x of a row at `bits` per pixel (1 .. 32, as
// FormatBitsPerPixel gives them); 0 for another depth.
ULONG FormatPixelValue(const BYTE* row, ULONG bits, LONG x);

// A copy of `source` without bits (the bit fields cleared); NULL without
// memory.
SURFOBJ* AllocSurfaceCopy(const SURFOBJ* source);

// Gives the copy its own zero-filled bits for width x height pixels of its
// format: pvBits and pvScan0 point at them, lDelta is the format's row
// bytes, cjBits their size, and the copy is marked top-down and owning.
// FALSE (the copy unchanged) for a format, size or count the bits cannot
// have, or without memory.
BOOL AttachSurfaceBits(SURFOBJ* copy, LONG width, LONG height);

// Makes the copy describe bits that stay someone else's (not freed with it).
void BorrowSurfaceBits(SURFOBJ* copy, PVOID scan0, LONG width, LONG height, LONG delta);

// TRUE when the copy's bits are its own.
BOOL SurfaceCopyOwnsBits(const SURFOBJ* copy);

// Frees the copy's own bits, then the copy. NULL is ignored.
void FreeSurfaceCopy(SURFOBJ* copy);
