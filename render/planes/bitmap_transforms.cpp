/*
 * Turns bitmaps to the page's orientation and converts surface regions into packed 24-bit rows.
 * Both kinds of turn ask the pdev for the rotation and then work backwards, finding for each
 * result pixel the source pixel that belongs there. A surface turn writes to the pdev's
 * ScratchBuffer when that is large enough, else to a new block. Halftoned planes go through one
 * routine for both depths, told apart by the pixels in a byte. That routine takes over the
 * caller's block: it frees it and returns another, except on an unturned page, where the same
 * block comes back.
 */
#include "render/planes/bitmap_transforms.h"

#include <stdint.h>
#include <string.h>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/planes/bitmap_pixels.h"
#include "render/render_pdev.h"
#include "render/planes/surface_copies.h"

using namespace bitmap_pixels;

namespace {

// The 64-bit parameters keep x + cx and y + cy from wrapping. Empty regions and surfaces without
// bits fail, as does a surface with a negative height.
bool InsideSurface(const SURFOBJ* so, LONGLONG x, LONGLONG y, LONGLONG cx, LONGLONG cy) {
  return so && so->pvScan0 && x >= 0 && y >= 0 && cx > 0 && cy > 0 && x + cx <= so->sizlBitmap.cx &&
         y + cy <= so->sizlBitmap.cy;
}

// ------------------------------------------------------ surface rotation

// The result's shape for a region and kind.
struct RotatedShape {
  LONGLONG rows;
  LONGLONG rowPixels;
};

// A quarter turn swaps the sides: a region 40 wide and 10 high becomes 40 rows of 10 pixels.
// Callers must have ruled out kRotationNone, which would be swapped as well.
RotatedShape ShapeOf(RotationKind kind, const RECTL& r) {
  const LONGLONG w = static_cast<LONGLONG>(r.right) - r.left;
  const LONGLONG h = static_cast<LONGLONG>(r.bottom) - r.top;
  return kind == kRotationTurned ? RotatedShape{h, w} : RotatedShape{w, h};
}

// One worker per format: result row i, pixel j from the source pixel the
// kind names. Byte formats move whole pixels; 1 and 4 bpp move bits and
// nibbles (both values are written, since the ScratchBuffer is not cleared).
template <ULONG Bpp>
void RotateWorker(RotationKind kind, const SURFOBJ* so, const RECTL& r, BYTE* out, size_t stride) {
  const RotatedShape shape = ShapeOf(kind, r);
  for (LONGLONG i = 0; i < shape.rows; ++i) {
    BYTE* dst = out + static_cast<size_t>(i) * stride;
    for (LONGLONG j = 0; j < shape.rowPixels; ++j) {
      LONGLONG sx, sy;
      // For a region 4 wide and 3 high at 0,0, the first result pixel comes from x 0, y 2 for
      // kRotationTurnedAcross, from 3, 2 for kRotationTurned and from 3, 0 for kRotationAcross.
      switch (kind) {
        case kRotationTurnedAcross: sx = r.left + i; sy = r.bottom - 1 - j; break;
        case kRotationTurned: sx = r.right - 1 - j; sy = r.bottom - 1 - i; break;
        default: sx = r.right - 1 - i; sy = r.top + j; break;  // kRotationAcross
      }
      // Found anew for each pixel, because in a quarter turn moving along a result row steps
      // through the source rows.
      const BYTE* src = RowAt(so->pvScan0, so->lDelta, sy);
      if constexpr (Bpp >= 8) {
        memcpy(dst + static_cast<size_t>(j) * (Bpp / 8), src + static_cast<size_t>(sx) * (Bpp / 8), Bpp / 8);
      } else {
        PutPixel(dst, static_cast<size_t>(j), Bpp, GetPixel(src, static_cast<size_t>(sx), Bpp));
      }
    }
  }
}

// ------------------------------------------------------- plane rotation

struct PlaneGeometry {
  ULONG pixelsPerByte;   // 8 at one bit, 4 at two
  size_t inRowBytes;     // B
  size_t inPlaneBytes;   // rows x B
  size_t outRows;
  size_t outRowBytes;
  size_t outPlaneBytes;
};

ULONG GetPlanePixel(const BYTE* row, size_t x, ULONG perByte) {
  return perByte == 8 ? GetBit(row, x) : GetPair(row, x);
}
void PutPlanePixel(BYTE* row, size_t x, ULONG perByte, ULONG v) {
  if (perByte == 8)
    PutBit(row, x, v);
  else
    PutPair(row, x, v);
}

// The output must arrive zeroed, since pixels without a source are skipped and not written. The
// device size can differ from the block's own size, so every read and write is bounded by both.
void RotatePlane(RotationKind kind, const PlaneGeometry& g, const BYTE* in, BYTE* out, LONGLONG rows,
                 LONGLONG devWidth, LONGLONG devHeight) {
  // Counts whole bytes, so the padding pixels at the end of a row are included.
  const LONGLONG inPixels = static_cast<LONGLONG>(g.inRowBytes * g.pixelsPerByte);
  const LONGLONG outPixels = static_cast<LONGLONG>(g.outRowBytes * g.pixelsPerByte);
  const ULONG k = g.pixelsPerByte;
  switch (kind) {
    case kRotationAcross: {
      // Result row R, pixel j = input row j, pixel H - 1 - R; rows from H
      // on stay 0.
      for (LONGLONG R = 0; R < devHeight && R < static_cast<LONGLONG>(g.outRows); ++R) {
        const LONGLONG c = devHeight - 1 - R;
        // Skips instead of stopping: c falls as R grows, so later rows can still have a source.
        if (c >= inPixels) continue;
        BYTE* dst = out + static_cast<size_t>(R) * g.outRowBytes;
        for (LONGLONG j = 0; j < rows && j < outPixels; ++j)
          PutPlanePixel(dst, static_cast<size_t>(j), k,
                        GetPlanePixel(in + static_cast<size_t>(j) * g.inRowBytes, static_cast<size_t>(c), k));
      }
      break;
    }
    case kRotationTurnedAcross: {
      // Result row R, pixel k = input row D - 1 - k, pixel R.
      for (LONGLONG R = 0; R < static_cast<LONGLONG>(g.outRows) && R < inPixels; ++R) {
        BYTE* dst = out + static_cast<size_t>(R) * g.outRowBytes;
        for (LONGLONG x = 0; x < devWidth && x < outPixels; ++x) {
          const LONGLONG src = devWidth - 1 - x;
          if (src >= rows) continue;
          PutPlanePixel(dst, static_cast<size_t>(x), k,
                        GetPlanePixel(in + static_cast<size_t>(src) * g.inRowBytes, static_cast<size_t>(R), k));
        }
      }
      break;
    }
    default: {  // kRotationTurned
      // Result row y, pixel x = input row N - 1 - y, pixel D - 1 - x.
      const LONGLONG turned = devHeight < rows ? devHeight : rows;
      for (LONGLONG y = 0; y < turned; ++y) {
        const BYTE* src = in + static_cast<size_t>(rows - 1 - y) * g.inRowBytes;
        BYTE* dst = out + static_cast<size_t>(y) * g.outRowBytes;
        for (LONGLONG x = 0; x < devWidth && x < outPixels; ++x) {
          const LONGLONG c = devWidth - 1 - x;
          if (c >= inPixels) continue;
          PutPlanePixel(dst, static_cast<size_t>(x), k, GetPlanePixel(src, static_cast<size_t>(c), k));
        }
      }
      break;
    }
  }
}

// Once the page is known to be turned, the input block is freed on every path, so a null result
// leaves the caller with no planes. The unturned case comes before the argument checks and hands
// the block back as it is.
BYTE* RotatePlanes(RenderPdev* pdev, BYTE* planes, LONG width, LONG rows, const RECTL* rect, LONG planeCount,
                   ULONG perByte) {
  const RotationKind kind = GetRotationKind(pdev);
  if (kind == kRotationNone) return planes;
  if (!planes) return nullptr;
  if (!rect || width < 1 || rows < 1 || planeCount < 1 || planeCount > kPlaneCount) {
    GlobalFree(planes);
    return nullptr;
  }
  PlaneGeometry g{};
  g.pixelsPerByte = perByte;
  g.inRowBytes = (static_cast<size_t>(width) + perByte - 1) / perByte;
  g.inPlaneBytes = g.inRowBytes * static_cast<size_t>(rows);
  if (kind == kRotationTurned) {
    g.outRows = static_cast<size_t>(rows);
    g.outRowBytes = g.inRowBytes;
  } else {
    // At two bits, 10 pixels by 6 rows has input rows of 3 bytes, giving 12 result rows of 2
    // bytes. BlitSource works out the same sizes for itself, so a change here must be made there
    // too.
    g.outRows = g.inRowBytes * perByte;
    g.outRowBytes = (static_cast<size_t>(rows) + perByte - 1) / perByte;
  }
  g.outPlaneBytes = g.outRows * g.outRowBytes;
  // The input block must hold what its sizes say.
  const SIZE_T held = GlobalSize(planes);
  // The planes must be the start of a GlobalAlloc block, or its size cannot be asked for.
  if (held == 0 || held < g.inPlaneBytes * static_cast<size_t>(planeCount)) {
    GlobalFree(planes);
    return nullptr;
  }
  // Zeroed because RotatePlane leaves rows and pixels without a source unwritten.
  auto* out = static_cast<BYTE*>(GlobalAlloc(GPTR, g.outPlaneBytes * static_cast<size_t>(planeCount)));
  if (out) {
    const LONGLONG devWidth = static_cast<LONGLONG>(rect->right) - rect->left;
    const LONGLONG devHeight = static_cast<LONGLONG>(rect->bottom) - rect->top;
    for (LONG p = 0; p < planeCount; ++p)
      RotatePlane(kind, g, planes + g.inPlaneBytes * static_cast<size_t>(p), out + g.outPlaneBytes * static_cast<size_t>(p),
                  rows, devWidth, devHeight);
  }
  GlobalFree(planes);
  return out;
}

}  // namespace

// BlitSource sizes its buffer with this and FetchSourceRgb24 steps through it with the same value,
// so the two agree on the row length.
size_t Rgb24RowBytes(LONG cx) { return cx < 1 ? 0 : FormatRowBytes(BMF_24BPP, cx); }

// The region must lie wholly inside the surface; the caller trims it first. Bytes after the last
// pixel of a row are not written and keep what the caller put there.
BOOL FetchSourceRgb24(SURFOBJ* source, BYTE* out, XLATEOBJ* xlo, LONG x, LONG y, ULONG bitsPerPixel, LONG cx,
                      LONG cy) {
  switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return FALSE;
  }
  if (!out || !InsideSurface(source, x, y, cx, cy)) return FALSE;
  const size_t outStride = Rgb24RowBytes(cx);
  for (LONG row = 0; row < cy; ++row) {
    const BYTE* src = RowAt(source->pvScan0, source->lDelta, static_cast<LONGLONG>(y) + row);
    BYTE* dst = out + static_cast<size_t>(row) * outStride;
    for (LONG i = 0; i < cx; ++i) {
      ULONG v = GetPixel(src, static_cast<size_t>(x) + static_cast<size_t>(i), bitsPerPixel);
      if (xlo) v = XLATEOBJ_iXlate(xlo, v);
      // The low byte goes first: 0x0000FF is stored as FF 00 00.
      dst[0] = static_cast<BYTE>(v);
      dst[1] = static_cast<BYTE>(v >> 8);
      dst[2] = static_cast<BYTE>(v >> 16);
      dst += 3;
    }
  }
  return TRUE;
}

// Null means no turned copy was made, whether because the page is unturned or because something
// failed. The result may be the pdev's ScratchBuffer, so compare the pointers before freeing it; a
// later call can overwrite that buffer.
BYTE* RotateSurfaceForPage(RenderPdev* pdev, SURFOBJ* source, const RECTL* region, LONG* outStride) {
  const RotationKind kind = GetRotationKind(pdev);
  if (kind == kRotationNone || !source || !region) return nullptr;
  const ULONG format = source->iBitmapFormat;
  if (FormatBitsPerPixel(format) == 0) return nullptr;
  const RECTL r = *region;
  if (!InsideSurface(source, r.left, r.top, static_cast<LONGLONG>(r.right) - r.left,
                     static_cast<LONGLONG>(r.bottom) - r.top))
    return nullptr;
  const RotatedShape shape = ShapeOf(kind, r);
  const size_t stride = FormatRowBytes(format, shape.rowPixels);
  // The stride is handed back as a LONG, so it must fit one.
  if (stride == 0 || stride > 0x7FFFFFFF) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(shape.rows);
  if (bytes > SIZE_MAX) return nullptr;
  BYTE* out = nullptr;
  if (pdev->ScratchBuffer && pdev->ScratchBufferSize >= bytes)
    out = pdev->ScratchBuffer;
  else
    out = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes)));
  if (!out) return nullptr;
  switch (format) {
    case BMF_1BPP: RotateWorker<1>(kind, source, r, out, stride); break;
    case BMF_4BPP: RotateWorker<4>(kind, source, r, out, stride); break;
    case BMF_8BPP: RotateWorker<8>(kind, source, r, out, stride); break;
    case BMF_16BPP: RotateWorker<16>(kind, source, r, out, stride); break;
    case BMF_24BPP: RotateWorker<24>(kind, source, r, out, stride); break;
    default: RotateWorker<32>(kind, source, r, out, stride); break;
  }
  if (outStride) *outStride = static_cast<LONG>(stride);
  return out;
}

// Of the device rectangle only the width and height are used, not its position.
BYTE* RotatePlaneRect1Bpp(RenderPdev* pdev, BYTE* planes, LONG width, LONG rows, const RECTL* deviceRect,
                          LONG planeCount) {
  return RotatePlanes(pdev, planes, width, rows, deviceRect, planeCount, 8);
}

BYTE* RotatePlaneRect2Bpp(RenderPdev* pdev, BYTE* planes, LONG width, LONG rows, const RECTL* deviceRect,
                          LONG planeCount) {
  return RotatePlanes(pdev, planes, width, rows, deviceRect, planeCount, 4);
}
