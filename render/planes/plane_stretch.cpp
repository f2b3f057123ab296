// The PlaneMode front end of DrvStretchBlt and DrvStretchBltROP: the choice
// between the engine and the own stretch, the tiles under the Division limit
// and the ScratchBuffer, and the own stretch of one tile (the source turned
// for the page, the clip walked, every piece through the source blit).
#include "render/planes/plane_stretch.h"

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/planes/bitmap_transforms.h"
#include "render/page_layout.h"
#include "render/planes/plane_clip.h"
#include "render/planes/plane_raster.h"
#include "render/render_pdev.h"
#include "render/planes/surface_copies.h"

namespace {

long long Abs64(long long v) { return v < 0 ? -v : v; }
LONG Min(LONG a, LONG b) { return a < b ? a : b; }
LONG Max(LONG a, LONG b) { return a > b ? a : b; }

RECTL WholeSource(const SURFOBJ* source) {
  const LONG rows = source->sizlBitmap.cy < 0 ? -source->sizlBitmap.cy : source->sizlBitmap.cy;
  return RECTL{0, 0, source->sizlBitmap.cx, rows};
}

// v held between a and b, in whichever order they come.
LONG HoldBetween(LONG v, LONG a, LONG b) { return v < Min(a, b) ? Min(a, b) : (v > Max(a, b) ? Max(a, b) : v); }

// ROP4s that the own stretch leaves to the engine: the brush where the
// source is black or white, and the source ORed or ANDed with the inverse.
bool EngineRop(DWORD rop4) {
  const DWORD r = rop4 & 0xFFFF;
  return r == 0xB8B8 || r == 0xEEEE || r == 0xBBBB || r == 0xE2E2;
}

bool GoesToEngine(const RenderPdev* pdev, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, const RECTL* target,
                  bool ropHook, DWORD rop4) {
  if (pdev->JobFlags & kJobAndMode) return true;
  if (!source) return true;
  if (clip && clip->iDComplexity == DC_COMPLEX && SourceNeedsRepack(source)) return true;
  // The colour stretch is needed for monochrome jobs too.
  if (!pdev->ColorModules.TranslateStretchRGBBitmapToBinary) return true;
  if (mask) return true;
  if (target->left > target->right) return true;  // mirrored horizontally
  return ropHook && EngineRop(rop4);
}

// Bits per pixel of the source as the ScratchBuffer holds it.
ULONG ScratchBitsPerPixel(bool engine, SURFOBJ* source) {
  if (engine || SourceNeedsRepack(source)) return 24;
  const ULONG bits = FormatBitsPerPixel(source->iBitmapFormat);
  return bits ? bits : 24;
}

// Grows the ScratchBuffer for an sw x sh source (never beyond Division,
// halving the request while the memory is not there) and returns the tiles
// that a buffer smaller than the source needs.
StretchTiles SizeScratchBuffer(RenderPdev* pdev, ULONG bits, ULONGLONG sw, ULONGLONG sh) {
  const ULONGLONG needed = StretchScratchNeeded(bits, sw, sh);
  if (pdev->ScratchBufferSize >= needed) return StretchTiles{};
  if (pdev->ScratchBuffer) GlobalFree(pdev->ScratchBuffer);
  pdev->ScratchBuffer = nullptr;
  pdev->ScratchBufferSize = 0;
  ULONGLONG request = needed < pdev->Division ? needed : pdev->Division;
  BYTE* buffer = nullptr;
  while (request && !(buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(request))))) request /= 2;
  if (!buffer) return StretchTiles{};
  pdev->ScratchBuffer = buffer;
  pdev->ScratchBufferSize = static_cast<DWORD>(request);
  if (request >= needed) return StretchTiles{};
  return ScratchStretchTiles(bits, sw, sh, request);
}

// The source blit of every piece of a complex clip on a rotated page: one
// run per column of the target, vertically adjacent clip rectangles merged,
// so that each run becomes one span of the planes.
template <class Draw>
BOOL DrawColumnRuns(CLIPOBJ* clip, const RECTL& target, const RECTL& bound, Draw draw) {
  const LONG left = Max(target.left, bound.left), right = Min(target.right, bound.right);
  const LONG top = Max(target.top, bound.top), bottom = Min(target.bottom, bound.bottom);
  return EachClipColumnRun(clip, left, top, right, bottom, [&](LONG x, LONG runTop, LONG runBottom) -> bool {
    RECTL piece = {x, runTop, x + 1, runBottom};
    if (!OrderAndClipRect(&piece, &target)) return true;
    return draw(piece);
  });
}

// Both hooks: the engine or the own stretch, in tiles when the call is
// large.
BOOL StretchFrontEnd(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo,
                     COLORADJUSTMENT* ca, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                     POINTL* maskPoint, BRUSHOBJ* brush, DWORD rop4, bool ropHook) {
  RenderPdev* pdev = PdevOf(target);
  if (!pdev || !targetRect) return FALSE;
  const bool haveSourceExtent = sourceRect || source;
  const RECTL src = sourceRect ? *sourceRect : (source ? WholeSource(source) : RECTL{0, 0, 0, 0});
  const long long tx = static_cast<long long>(targetRect->right) - targetRect->left;
  const long long ty = static_cast<long long>(targetRect->bottom) - targetRect->top;
  const long long sx = static_cast<long long>(src.right) - src.left;
  const long long sy = static_cast<long long>(src.bottom) - src.top;
  // Nothing to stretch from or onto: nothing is drawn.
  if (tx == 0 || ty == 0 || (haveSourceExtent && (sx == 0 || sy == 0))) return TRUE;

  const bool engine = GoesToEngine(pdev, source, mask, clip, targetRect, ropHook, rop4);
  const DWORD ownRop = ropHook ? rop4 : 0xCCCC;
  BRUSHOBJ* ownBrush = ropHook ? brush : nullptr;
  const ULONG flags = IsTranslated24BppSource(source, xlo) ? 0 : kBlitSourceSurfaceOrder;
  auto engineCall = [&](RECTL* t, RECTL* s, POINTL* m) -> BOOL {
    return ropHook ? EngStretchBltROP(target, source, mask, clip, xlo, ca, halftoneOrigin, t, s, m, COLORONCOLOR,
                                      brush, rop4)
                   : EngStretchBlt(target, source, mask, clip, xlo, ca, halftoneOrigin, t, s, m, COLORONCOLOR);
  };
  auto ownCall = [&](RECTL* t, RECTL* s, POINTL* m) -> BOOL {
    return PlaneStretchTile(target, source, mask, clip, xlo, ca, halftoneOrigin, t, s, m, COLORONCOLOR, ownBrush,
                            ownRop, flags);
  };
  // The brush where the source is black is one engine call at any size.
  if (ropHook && (rop4 & 0xFFFF) == 0xB8B8) return engineCall(targetRect, sourceRect, maskPoint);

  // Tile counts, worked out in device orientation.
  ULONGLONG dw = static_cast<ULONGLONG>(Abs64(tx)), dh = static_cast<ULONGLONG>(Abs64(ty));
  ULONGLONG sw = static_cast<ULONGLONG>(Abs64(sx)), sh = static_cast<ULONGLONG>(Abs64(sy));
  if (pdev->PageRotated) {
    const ULONGLONG t1 = dw, t2 = sw;
    dw = dh, dh = t1, sw = sh, sh = t2;
  }
  StretchTiles tiles;
  if (mask || engine) tiles = EngineStretchTiles(dw, dh, pdev->Division);
  if (source && (engine || SourceNeedsRepack(source) || pdev->PageRotated || IsPageTurned(pdev))) {
    const StretchTiles more = SizeScratchBuffer(pdev, ScratchBitsPerPixel(engine, source), sw, sh);
    if (more.nx > tiles.nx) tiles.nx = more.nx;
    if (more.ny > tiles.ny) tiles.ny = more.ny;
  }
  if (tiles.nx == 1 && tiles.ny == 1)
    return engine ? engineCall(targetRect, sourceRect, maskPoint) : ownCall(targetRect, sourceRect, maskPoint);

  // Rows of tiles, each axis cut on its own.
  BOOL result = TRUE;
  const RECTL& t = *targetRect;
  for (ULONG k = 1; k <= tiles.ny; ++k) {
    RECTL tile, tileSource;
    StretchAxisBoundary(t.top, t.bottom, src.top, src.bottom, tiles.ny, k - 1, &tile.top, &tileSource.top);
    StretchAxisBoundary(t.top, t.bottom, src.top, src.bottom, tiles.ny, k, &tile.bottom, &tileSource.bottom);
    for (ULONG j = 1; j <= tiles.nx; ++j) {
      StretchAxisBoundary(t.left, t.right, src.left, src.right, tiles.nx, j - 1, &tile.left, &tileSource.left);
      StretchAxisBoundary(t.left, t.right, src.left, src.right, tiles.nx, j, &tile.right, &tileSource.right);
      RECTL tt = {HoldBetween(tile.left, t.left, t.right), HoldBetween(tile.top, t.top, t.bottom),
                  HoldBetween(tile.right, t.left, t.right), HoldBetween(tile.bottom, t.top, t.bottom)};
      RECTL ts = {HoldBetween(tileSource.left, src.left, src.right), HoldBetween(tileSource.top, src.top, src.bottom),
                  HoldBetween(tileSource.right, src.left, src.right),
                  HoldBetween(tileSource.bottom, src.top, src.bottom)};
      POINTL tileMask, *tileMaskPoint = nullptr;
      if (maskPoint) {
        tileMask = {maskPoint->x + ts.left - src.left, maskPoint->y + ts.top - src.top};
        tileMaskPoint = &tileMask;
      }
      if (engine) {
        // A failed engine call ends its row of tiles; the next row is drawn.
        if (!engineCall(&tt, &ts, tileMaskPoint)) {
          result = FALSE;
          break;
        }
      } else if (!ownCall(&tt, &ts, tileMaskPoint)) {
        result = FALSE;
      }
    }
  }
  return result;
}

}  // namespace

StretchTiles EngineStretchTiles(ULONGLONG dw, ULONGLONG dh, ULONGLONG division) {
  StretchTiles t;
  if (dw * dh <= division) return t;
  do {
    if (dw / t.nx > dh / t.ny)
      ++t.nx;
    else
      ++t.ny;
  } while ((dw / t.nx) * dh / t.ny > division);
  return t;
}

ULONGLONG StretchRowBytes(ULONG bitsPerPixel, ULONGLONG w) {
  switch (bitsPerPixel) {
    case 1: return ((w + 31) / 8) & ~3ull;
    case 4: return ((w + 7) / 2) & ~3ull;
    default: return ((bitsPerPixel / 8) * w + 3) & ~3ull;
  }
}

ULONGLONG StretchScratchNeeded(ULONG bitsPerPixel, ULONGLONG sw, ULONGLONG sh) {
  const ULONGLONG bytes = StretchRowBytes(bitsPerPixel, sw) * sh;
  return bitsPerPixel == 4 ? bytes * 2 : bytes;
}

StretchTiles ScratchStretchTiles(ULONG bitsPerPixel, ULONGLONG sw, ULONGLONG sh, ULONGLONG size) {
  StretchTiles t;
  do {
    if (sw / t.nx > sh / t.ny)
      ++t.nx;
    else
      ++t.ny;
  } while (StretchRowBytes(bitsPerPixel, sw / t.nx) * sh / t.ny > size);
  return t;
}

void StretchAxisBoundary(LONG tStart, LONG tEnd, LONG sStart, LONG sEnd, ULONG n, ULONG i, LONG* t, LONG* s) {
  const long long dE = static_cast<long long>(tEnd) - tStart, sE = static_cast<long long>(sEnd) - sStart;
  if (n == 0 || dE == 0 || sE == 0) {
    *t = tStart, *s = sStart;
    return;
  }
  // The even cut of one extent: unsigned division of its magnitude.
  auto even = [&](long long start, long long extent) {
    const long long step =
        static_cast<long long>(static_cast<unsigned long long>(i) * static_cast<unsigned long long>(Abs64(extent)) / n);
    return extent < 0 ? start - step : start + step;
  };
  // The other extent's boundary: offset x other / divisor, rounded with
  // half the divisor added to the magnitude, so that a reversed extent
  // rounds like a forward one and boundary n is its end.
  auto follow = [](long long offset, long long other, long long divisor) {
    const long long num = offset * other;
    const long long q = (Abs64(num) + (Abs64(divisor) + 1) / 2) / Abs64(divisor);
    return (num < 0) != (divisor < 0) ? -q : q;
  };
  if (Abs64(sE) < Abs64(dE)) {
    const long long sb = even(sStart, sE);
    *s = static_cast<LONG>(sb);
    *t = static_cast<LONG>(tStart + follow(sb - sStart, dE, sE));
  } else {
    const long long tb = even(tStart, dE);
    *t = static_cast<LONG>(tb);
    *s = static_cast<LONG>(sStart + follow(tb - tStart, sE, dE));
  }
}

BOOL OrderAndClipRect(RECTL* rect, const RECTL* other) {
  if (rect->left > rect->right) {
    const LONG v = rect->left;
    rect->left = rect->right;
    rect->right = v;
  }
  if (rect->top > rect->bottom) {
    const LONG v = rect->top;
    rect->top = rect->bottom;
    rect->bottom = v;
  }
  rect->left = Max(rect->left, Min(other->left, other->right));
  rect->right = Min(rect->right, Max(other->left, other->right));
  rect->top = Max(rect->top, Min(other->top, other->bottom));
  rect->bottom = Min(rect->bottom, Max(other->top, other->bottom));
  return rect->left < rect->right && rect->top < rect->bottom;
}

BOOL PlaneStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo,
                     COLORADJUSTMENT* ca, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                     POINTL* maskPoint, ULONG) {
  return StretchFrontEnd(target, source, mask, clip, xlo, ca, halftoneOrigin, targetRect, sourceRect, maskPoint,
                         nullptr, 0xCCCC, false);
}

BOOL PlaneStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo,
                        COLORADJUSTMENT* ca, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                        POINTL* maskPoint, ULONG, BRUSHOBJ* brush, DWORD rop4) {
  return StretchFrontEnd(target, source, mask, clip, xlo, ca, halftoneOrigin, targetRect, sourceRect, maskPoint,
                         brush, rop4, true);
}

BOOL PlaneStretchTile(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo,
                      COLORADJUSTMENT*, POINTL*, RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG,
                      BRUSHOBJ* brush, DWORD rop4, ULONG flags) {
  RenderPdev* pdev = PdevOf(target);
  if (!pdev || !targetRect || !source) return FALSE;
  const ULONG code = PlaneOpCodeOfRop4(rop4);
  RECTL src = sourceRect ? *sourceRect : WholeSource(source);
  if (!DispatchSourceBlit(target, source, mask, xlo, nullptr, &src, nullptr, maskPoint, brush, code, 0, flags))
    return FALSE;
  if (!mask) maskPoint = nullptr;
  if (xlo && (xlo->flXlate & XO_TRIVIAL)) xlo = nullptr;

  RECTL dest = *targetRect;
  SURFOBJ* drawn = source;
  // A target that runs upwards: the source is flipped instead (its first
  // scan line becomes its last row), so that the picture is drawn onto a
  // target in order, on any page.
  SURFOBJ flipped;
  if (dest.top > dest.bottom && source->pvScan0) {
    const LONG rows = WholeSource(source).bottom;
    flipped = *source;
    flipped.pvScan0 = static_cast<BYTE*>(source->pvScan0) + static_cast<LONG_PTR>(rows - 1) * source->lDelta;
    flipped.lDelta = -source->lDelta;
    src = {src.left, rows - src.bottom, src.right, rows - src.top};
    const LONG v = dest.top;
    dest.top = dest.bottom;
    dest.bottom = v;
    drawn = &flipped;
  }
  // A page fed rotated or turned: the tile's source in device orientation.
  SURFOBJ turned;
  BYTE* turnedBits = nullptr;
  const RotationKind kind = GetRotationKind(pdev);
  if (kind != kRotationNone && drawn->pvScan0) {
    LONG stride = 0;
    turnedBits = RotateSurfaceForPage(pdev, drawn, &src, &stride);
    if (turnedBits) {
      const LONG w = src.right - src.left, h = src.bottom - src.top;
      const bool across = kind == kRotationAcross || kind == kRotationTurnedAcross;
      turned = *source;
      turned.sizlBitmap = across ? SIZEL{h, w} : SIZEL{w, h};
      turned.pvBits = turnedBits;
      turned.pvScan0 = turnedBits;
      turned.lDelta = stride;
      turned.cjBits = static_cast<ULONG>(static_cast<ULONGLONG>(stride) * static_cast<ULONGLONG>(turned.sizlBitmap.cy));
      turned.fjBitmap |= BMF_TOPDOWN;
      src = {0, 0, turned.sizlBitmap.cx, turned.sizlBitmap.cy};
      flags |= kBlitDeviceOriented;
      drawn = &turned;
    }
  }

  const RECTL page = {0, 0, pdev->PageResX, pdev->PageResY};
  RECTL bound = page;
  if (clip) ClipRectAndOrigins(&bound, &page, &clip->rclBounds, nullptr, nullptr);
  const POINTL maskBase = maskPoint ? *maskPoint : POINTL{0, 0};
  auto blit = [&](RECTL& piece, POINTL* maskOrigin) -> bool {
    return DispatchSourceBlit(target, drawn, mask, xlo, &dest, &src, &piece, maskOrigin, brush, code, 0, flags) != 0;
  };
  const BYTE complexity = clip ? clip->iDComplexity : DC_TRIVIAL;
  BOOL result = FALSE;
  if (complexity == DC_TRIVIAL || complexity == DC_RECT) {
    // A tile wholly outside the page and the clip has nothing to draw.
    RECTL piece = bound;
    result = OrderAndClipRect(&piece, &dest) ? (blit(piece, maskPoint) ? TRUE : FALSE) : TRUE;
  } else if (complexity == DC_COMPLEX) {
    RECTL ordered = dest;
    OrderAndClipRect(&ordered, &dest);
    auto piece = [&](RECTL& r) {
      POINTL maskOrigin = maskBase;
      return blit(r, mask ? &maskOrigin : nullptr);
    };
    if (pdev->PageRotated) {
      result = DrawColumnRuns(clip, ordered, bound, piece);
    } else {
      result = EachClipRectInBound(clip, bound, [&](RECTL c) {
        if (!OrderAndClipRect(&c, &dest)) return true;
        return piece(c);
      });
    }
  }
  if (turnedBits && turnedBits != pdev->ScratchBuffer) GlobalFree(turnedBits);
  return result;
}
