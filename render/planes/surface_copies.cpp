/*
 * Builds bitmap descriptors in two steps: a copy starts with no pixels and marked as not owning
 * any, then is either given a zeroed block or pointed at existing memory. BMF_USERMEM in fjBitmap
 * carries that choice through to the release, which frees pixels only when the flag is clear and
 * pvBits is set. The size helpers feed the allocation, while the pixel reader works on bare rows
 * and needs no descriptor.
 */
#include "render/planes/surface_copies.h"

#include <stdint.h>

#include "platform/base/memory.h"

ULONG FormatBitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

size_t FormatRowBytes(ULONG format, LONGLONG width) {
  const ULONG bpp = FormatBitsPerPixel(format);
  if (bpp == 0 || width < 1 || width > 0x7FFFFFFF) return 0;
  // Whole DWORDs of the row's bits: the same as ((w + 31) / 8) & ~3 at one
  // bit, ((w + 7) / 2) & ~3 at four, (3w + 3) & ~3 at 24 and so on.
  const uint64_t bits = static_cast<uint64_t>(width) * bpp;
  // Five pixels at 24 bits make 120 bits: (120 + 31) / 32 gives 4 DWORDs, so 16 bytes.
  return static_cast<size_t>((bits + 31) / 32 * 4);
}

// There is no bounds check: x must be non-negative and inside the row, as a negative value would
// become a huge index.
ULONG FormatPixelValue(const BYTE* row, ULONG bits, LONG x) {
  const size_t ux = static_cast<size_t>(x);
  switch (bits) {
    // The leftmost pixel is the high bit: x = 10 reads byte 1 shifted right by 5.
    case 1: return (row[ux / 8] >> (7 - ux % 8)) & 1;
    case 4: return ux % 2 ? row[ux / 2] & 0x0F : row[ux / 2] >> 4;
    case 8: return row[ux];
    case 16: return static_cast<ULONG>(row[2 * ux]) | (static_cast<ULONG>(row[2 * ux + 1]) << 8);
    case 24: {
      const BYTE* p = row + 3 * ux;
      return static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) | (static_cast<ULONG>(p[2]) << 16);
    }
    case 32: {
      const BYTE* p = row + 4 * ux;
      return static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) | (static_cast<ULONG>(p[2]) << 16) |
             (static_cast<ULONG>(p[3]) << 24);
    }
    default: return 0;
  }
}

SURFOBJ* AllocSurfaceCopy(const SURFOBJ* source) {
  if (!source) return nullptr;
  auto* copy = static_cast<SURFOBJ*>(GlobalAlloc(GPTR, sizeof(SURFOBJ)));
  if (!copy) return nullptr;
  *copy = *source;
  copy->pvBits = nullptr;
  copy->pvScan0 = nullptr;
  copy->cjBits = 0;
  copy->lDelta = 0;
  // Until it has bits it owns none.
  copy->fjBitmap = static_cast<USHORT>(copy->fjBitmap | BMF_USERMEM);
  return copy;
}

// Expects a copy that owns no bits yet, since an earlier block is not released here. All checks
// and the allocation precede the first write to the copy.
BOOL AttachSurfaceBits(SURFOBJ* copy, LONG width, LONG height) {
  if (!copy || height < 1) return FALSE;
  const size_t rowBytes = FormatRowBytes(copy->iBitmapFormat, width);
  if (rowBytes == 0 || rowBytes > 0x7FFFFFFF) return FALSE;
  // Multiplied in 64 bits so that the limit test below sees the true size, not a wrapped one.
  const uint64_t bytes = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);
  if (bytes > 0xFFFFFFFFu) return FALSE;  // cjBits holds the size
  void* bits = GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes));
  if (!bits) return FALSE;
  copy->sizlBitmap.cx = width;
  copy->sizlBitmap.cy = height;
  copy->pvBits = bits;
  copy->pvScan0 = bits;
  copy->lDelta = static_cast<LONG>(rowBytes);
  copy->cjBits = static_cast<ULONG>(bytes);
  copy->fjBitmap = static_cast<USHORT>((copy->fjBitmap & ~BMF_USERMEM) | BMF_TOPDOWN);
  return TRUE;
}

void BorrowSurfaceBits(SURFOBJ* copy, PVOID scan0, LONG width, LONG height, LONG delta) {
  if (!copy) return;
  copy->sizlBitmap.cx = width;
  copy->sizlBitmap.cy = height;
  copy->pvBits = scan0;
  copy->pvScan0 = scan0;
  copy->lDelta = delta;
  // Widened before negation because the lowest LONG has no positive counterpart; a delta of -8
  // over 10 rows gives 80 bytes.
  const uint64_t bytes = static_cast<uint64_t>(delta < 0 ? -static_cast<LONGLONG>(delta) : delta) *
                         static_cast<uint64_t>(height < 0 ? 0 : height);
  copy->cjBits = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(bytes);
  copy->fjBitmap = static_cast<USHORT>(copy->fjBitmap | BMF_USERMEM);
  if (delta > 0) copy->fjBitmap = static_cast<USHORT>(copy->fjBitmap | BMF_TOPDOWN);
}

BOOL SurfaceCopyOwnsBits(const SURFOBJ* copy) {
  return copy && copy->pvBits && !(copy->fjBitmap & BMF_USERMEM) ? TRUE : FALSE;
}

void FreeSurfaceCopy(SURFOBJ* copy) {
  if (!copy) return;
  // Must come before the descriptor is freed, as both the flag and pvBits are read from it.
  if (SurfaceCopyOwnsBits(copy)) GlobalFree(copy->pvBits);
  GlobalFree(copy);
}
