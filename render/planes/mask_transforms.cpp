/*
 * Brings a 1-bit mask into device orientation, at one or two bits a pixel, and moves the caller's
 * origin to match. Both entry points check the mask, then choose by the page's rotation kind: a
 * half turn reworks the whole mask byte by byte, while a quarter turn builds only the device
 * rectangle, pixel by pixel. Without rotation the plain form hands back the mask's own bits and
 * the doubled form a widened copy. Stride and origin are changed only on success, and both belong
 * to the returned bits, so a caller must use the three together.
 */
#include "render/planes/mask_transforms.h"

#include <stdint.h>

#include "platform/base/memory.h"
#include "render/planes/bitmap_pixels.h"
#include "render/page_layout.h"
#include "render/render_pdev.h"

using namespace bitmap_pixels;

namespace {

// Widened before it is negated, so that even the most negative stride has a valid absolute value.
LONGLONG AbsDelta(const SURFOBJ* mask) {
  return mask->lDelta < 0 ? -static_cast<LONGLONG>(mask->lDelta) : mask->lDelta;
}

// Besides the format, checks that a row's stride really holds cx bits, since the loops here read
// by stride or by width.
bool UsableMask(const SURFOBJ* mask) {
  return mask && mask->pvScan0 && mask->iBitmapFormat == BMF_1BPP && mask->sizlBitmap.cx > 0 &&
         mask->sizlBitmap.cy > 0 && AbsDelta(mask) * 8 >= mask->sizlBitmap.cx;
}

// A mask bit, 0 outside the mask.
ULONG MaskBit(const SURFOBJ* mask, LONGLONG x, LONGLONG y) {
  if (x < 0 || y < 0 || x >= mask->sizlBitmap.cx || y >= mask->sizlBitmap.cy) return 0;
  return GetBit(RowAt(mask->pvScan0, mask->lDelta, y), static_cast<size_t>(x));
}

// Swaps nibbles, then pairs, then single bits: 0x13 becomes 0x31, 0xC4 and finally 0xC8.
BYTE MirrorBits(BYTE b) {
  b = static_cast<BYTE>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<BYTE>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<BYTE>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The four bits of a nibble, each twice.
BYTE DoubleNibble(ULONG n) {
  // Bit i becomes bits 2i and 2i + 1, so 1010 widens to 11001100.
  BYTE out = 0;
  for (int i = 0; i < 4; ++i)
    if (n & (1u << i)) out = static_cast<BYTE>(out | (3u << (2 * i)));
  return out;
}

// Shared by both forms: the mask turned by 180 degrees, each byte written
// once (plain) or widened into two (doubled). Rows are the mask's absolute
// stride (twice that doubled); one spare byte follows the rows.
BYTE* TurnMask(const SURFOBJ* mask, bool doubled, LONG* outStride, POINTL* origin, const RECTL* rect) {
  const LONGLONG stride = AbsDelta(mask);
  const LONGLONG rows = mask->sizlBitmap.cy;
  const LONGLONG outRowBytes = doubled ? 2 * stride : stride;
  if (outRowBytes > 0x7FFFFFFF) return nullptr;
  auto* out = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(outRowBytes * rows + 1)));
  if (!out) return nullptr;
  for (LONGLONG i = 0; i < rows; ++i) {
    const BYTE* src = RowAt(mask->pvScan0, mask->lDelta, rows - 1 - i);
    BYTE* dst = out + i * outRowBytes;
    for (LONGLONG b = 0; b < stride; ++b) {
      // The whole stride is reversed, padding included, so the padding bits now lead each row; the
      // new origin makes up for this.
      const BYTE m = MirrorBits(src[stride - 1 - b]);
      if (doubled) {
        dst[2 * b] = DoubleNibble(m >> 4);
        dst[2 * b + 1] = DoubleNibble(m & 0xF);
      } else {
        dst[b] = m;
      }
    }
  }
  // The drawing rectangle's top-left pixel now lies that far from the
  // turned mask's origin.
  const LONGLONG ox = stride * 8 + rect->left - rect->right - origin->x;
  // With a stride of 4 bytes, a 20-pixel-wide rectangle and origin 0, ox is 32 - 20 = 12, which is
  // where mask pixel 19 lands after the turn.
  const LONGLONG oy = static_cast<LONGLONG>(rect->top) + rows - rect->bottom - origin->y;
  origin->x = static_cast<LONG>(ox);
  origin->y = static_cast<LONG>(oy);
  *outStride = static_cast<LONG>(outRowBytes);
  return out;
}

// Kinds 1 and 3: every device pixel of the rectangle from the mask pixel of
// the drawing pixel that lands there; `bitsPerPixel` 1 or 2, `perByte` the
// pixels a byte, the row bytes given.
BYTE* RotateMask(RotationKind kind, const SURFOBJ* mask, ULONG bitsPerPixel, LONGLONG rowBytes, LONG* outStride,
                 POINTL* origin, const RECTL* rect) {
  const LONGLONG w = static_cast<LONGLONG>(rect->right) - rect->left;
  const LONGLONG h = static_cast<LONGLONG>(rect->bottom) - rect->top;
  // A height of 13 gives 16 rows; the extra ones stay zero from the allocation.
  const LONGLONG rows = (h + 7) / 8 * 8;
  if (rowBytes > 0x7FFFFFFF) return nullptr;
  auto* out = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(rowBytes * rows)));
  if (!out) return nullptr;
  const ULONG perByte = 8 / bitsPerPixel;
  // Keeps the pixels at their place within a device byte: a left edge of 13 starts at bit 5 at one
  // bit, or at pixel 1 of the byte at two.
  const LONGLONG first = rect->left % perByte;
  for (LONGLONG Y = 0; Y < h; ++Y) {
    BYTE* dst = out + Y * rowBytes;
    for (LONGLONG X = 0; X < w; ++X) {
      // The drawing pixel (dx, dy) of the rectangle that lands at (X, Y).
      LONGLONG dx, dy;
      if (kind == kRotationAcross) {
        // Inverts the drawing-to-device mapping. The device sides are swapped against the drawing,
        // so h bounds dx and w bounds dy.
        dx = h - 1 - Y;
        dy = X;
      } else {
        dx = Y;
        dy = w - 1 - X;
      }
      // The block starts out zeroed, so only set mask pixels need writing.
      if (!MaskBit(mask, origin->x + dx, origin->y + dy)) continue;
      const size_t p = static_cast<size_t>(X + first);
      if (bitsPerPixel == 1)
        PutBit(dst, p, 1);
      else
        PutPair(dst, p, 3);
    }
  }
  // Replaced only after the loop, which still reads the mask origin for each pixel.
  origin->x = static_cast<LONG>(first);
  origin->y = 0;
  *outStride = static_cast<LONG>(rowBytes);
  return out;
}

// Edges below 0 are refused because division and remainder round toward zero, which would give a
// negative first pixel.
bool UsableRect(const RECTL* rect) {
  return rect && rect->left >= 0 && rect->top >= 0 && rect->right > rect->left && rect->bottom > rect->top;
}

}  // namespace

BYTE* PrepareMaskBits(RenderPdev* pdev, SURFOBJ* mask, LONG* outStride, POINTL* origin, const RECTL* deviceRect) {
  if (!UsableMask(mask) || !outStride || !origin || !deviceRect) return nullptr;
  const RotationKind kind = GetRotationKind(pdev);
  switch (kind) {
    case kRotationNone:
      *outStride = mask->lDelta;
      return static_cast<BYTE*>(mask->pvScan0);
    case kRotationTurned:
      return TurnMask(mask, false, outStride, origin, deviceRect);
    default:
      if (!UsableRect(deviceRect)) return nullptr;
      // Left 13 and right 30 give 38 / 8 - 13 / 8 = 3 bytes, room for the 5 leading bits and 17
      // pixels.
      return RotateMask(kind, mask, 1, (static_cast<LONGLONG>(deviceRect->right) + 8) / 8 - deviceRect->left / 8,
                        outStride, origin, deviceRect);
  }
}

BYTE* PrepareMaskBitsDoubled(RenderPdev* pdev, SURFOBJ* mask, LONG* outStride, POINTL* origin,
                             const RECTL* deviceRect) {
  if (!UsableMask(mask) || !outStride || !origin || !deviceRect) return nullptr;
  const RotationKind kind = GetRotationKind(pdev);
  switch (kind) {
    case kRotationNone: {
      const LONGLONG stride = AbsDelta(mask);
      const LONGLONG rows = mask->sizlBitmap.cy;
      if (2 * stride > 0x7FFFFFFF) return nullptr;
      auto* out = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(2 * stride * rows + 1)));
      if (!out) return nullptr;
      for (LONGLONG i = 0; i < rows; ++i) {
        // Follows the signed stride, so a bottom-up mask is also copied top row first, and the
        // stride reported is positive.
        const BYTE* src = RowAt(mask->pvScan0, mask->lDelta, i);
        BYTE* dst = out + 2 * stride * i;
        for (LONGLONG b = 0; b < stride; ++b) {
          dst[2 * b] = DoubleNibble(src[b] >> 4);
          dst[2 * b + 1] = DoubleNibble(src[b] & 0xF);
        }
      }
      *outStride = static_cast<LONG>(2 * stride);
      return out;
    }
    case kRotationTurned:
      return TurnMask(mask, true, outStride, origin, deviceRect);
    default:
      if (!UsableRect(deviceRect)) return nullptr;
      // Left 13 and right 30 give 2 * (34 / 4 - 13 / 4) = 10 bytes; the factor of 2 keeps the row
      // length even, as whole two-byte units of eight pixels need.
      return RotateMask(kind, mask, 2,
                        2 * ((static_cast<LONGLONG>(deviceRect->right) + 4) / 4 - deviceRect->left / 4), outStride,
                        origin, deviceRect);
  }
}
