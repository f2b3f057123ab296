// PlaneMode source-bitmap blits: the source, with its colour table, is
// stretched and halftoned by the ColorModule, straight into the
// PlaneBuffers for a plain copy on an unturned page, else into temporary
// planes that are adjusted for a few codes, turned with the page and merged
// into the PlaneBuffers under the code and the mask.
#include <string.h>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/bitmap_transforms.h"
#include "render/page_layout.h"
#include "render/plane_band.h"
#include "render/plane_merge.h"
#include "render/render_pdev.h"
#include "render/surface_copies.h"

namespace {

// Room for the header and 256 four-byte colour entries. BlitSource allocates it zeroed and sets
// only header fields, since the bits it hands over are 24-bit.
constexpr size_t kHeaderBytes = sizeof(BITMAPINFOHEADER) + 256 * 4;

long long Abs64(long long v) { return v < 0 ? -v : v; }

// The signed stride is multiplied in, so a surface whose rows run upwards in memory reads
// correctly too. Nothing is range-checked here: the caller must keep x and y inside the surface.
ULONG PixelAt(const SURFOBJ* s, ULONG bits, LONG x, LONG y) {
  return FormatPixelValue(static_cast<const BYTE*>(s->pvScan0) + static_cast<LONG_PTR>(y) * s->lDelta, bits, x);
}

// Whether source pixel value v is black, as the full-ink step reads it.
struct BlackTest {
  ULONG bits = 0;
  XLATEOBJ* xlo = nullptr;
  // Filled by BlitSource only for 4 and 8 bits with a translation; otherwise the count stays 0.
  ULONG palette[256] = {};
  ULONG paletteCount = 0;
  // At 1 bit without a translation the value 1 is black, while at 4 and 8 bits it is index 0. With
  // a translation, an index at or past paletteCount counts as not black. 24-bit values are
  // compared untranslated and without their top byte.
  bool Black(ULONG v) const {
    switch (bits) {
      case 1:
        if (!xlo) return v == 1;
        return XLATEOBJ_iXlate(xlo, v) == 0;
      case 4:
      case 8:
        if (!xlo) return v == 0;
        return v < paletteCount && palette[v] == 0;
      case 24: return (v & 0xFFFFFF) == 0;
      default: return (xlo ? XLATEOBJ_iXlate(xlo, v) : v) == 0;
    }
  }
};

// For colour, the SuperColorModule call is taken only when both the module and its entry point are
// present, else the plain call. A missing entry point gives 0, which adds no flags when BlitSource
// ORs a colour result into InkFlags.
DWORD CallColorModule(RenderPdev* pdev, PlaneVariant v, HANDLE transform, const void* bits,
                      const BITMAPINFOHEADER* header, const RECTL* source, const RECTL* dest,
                      PlaneBandDescriptor* descriptor, const RECTL* clip, const HalftoneScreenSet* set) {
  ColorModuleBlock& m = pdev->ColorModules;
  const auto* screens = reinterpret_cast<const HALFTONE_SCREEN_SET*>(set);
  if (v.color) {
    if (m.SuperColorModule && m.TranslateStretchRGBBitmapToBinarySC)
      return m.TranslateStretchRGBBitmapToBinarySC(transform, bits, header, source, dest, descriptor, clip, screens, 0,
                                                   m.SuperColorModule);
    if (!m.TranslateStretchRGBBitmapToBinary) return 0;
    return m.TranslateStretchRGBBitmapToBinary(transform, bits, header, source, dest, descriptor, clip, screens, 0);
  }
  if (!m.TranslateStretchRGBBitmapToGrayBinary) return 0;
  return m.TranslateStretchRGBBitmapToGrayBinary(transform, bits, header, source, dest, descriptor, clip, screens, 0);
}

// Colour asks for the plain entry point even where CallColorModule would take the SuperColorModule
// one, so a pdev with the latter alone is refused before anything is allocated.
bool HasColorModule(const RenderPdev* pdev, PlaneVariant v) {
  const ColorModuleBlock& m = pdev->ColorModules;
  return v.color ? m.TranslateStretchRGBBitmapToBinary != nullptr : m.TranslateStretchRGBBitmapToGrayBinary != nullptr;
}

// Everything a call allocates, freed on every path.
struct SourceBlitResources {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* repacked = nullptr;
  // BlitSource replaces this pointer with the result of the page turn, so the destructor frees
  // whichever block is current.
  BYTE* planes = nullptr;
  ~SourceBlitResources() {
    if (header) GlobalFree(header);
    if (repacked) GlobalFree(repacked);
    if (planes) GlobalFree(planes);
  }
};

}  // namespace

// Returns TRUE as well when there is nothing to draw (no destination, an empty clip, a source
// region wholly outside the surface), and FALSE when the request is refused or memory runs out.
// The stages depend on their order: black pixels are marked in unturned coordinates, the turn may
// change the plane sizes, and the black-and-white step and the merge use the turned sizes.
BOOL BlitSource(PlaneVariant v, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* destRect,
                RECTL* sourceRect, RECTL* clipRect, POINTL* maskOrigin, BRUSHOBJ*, ULONG code, ULONG, ULONG flags) {
  if (!target || !source) return FALSE;
  const ULONG bits = FormatBitsPerPixel(source->iBitmapFormat);
  const BYTE hi = static_cast<BYTE>(code >> 8), lo = static_cast<BYTE>(code);
  // This path has no pattern operand, so a code with a pattern in either byte is refused, as is a
  // zero byte or a format without a known depth.
  if (!bits || hi == 0 || lo == 0 || (hi & kOpUsesPattern) || (lo & kOpUsesPattern)) return FALSE;
  // Two different bytes need a mask to choose between them; equal bytes give the same result with
  // or without one.
  if (hi != lo && !mask) return FALSE;
  if (!destRect) return TRUE;
  RenderPdev* pdev = PdevOf(target);
  if (!pdev || !sourceRect || !clipRect) return FALSE;
  if (!HasColorModule(pdev, v)) return FALSE;
  LineMode mode = RasterLineMode(pdev);
  // Two-bit planes take no doubling in the Doubled300 mode. The rectangle scaling and the
  // black-pixel step both read the mode changed here, so they stay in agreement.
  if (v.twoBit && mode == LineMode::Doubled300) mode = LineMode::AsDrawn;
  const bool deviceOriented = (flags & kBlitDeviceOriented) != 0;
  const RotationKind kind = GetRotationKind(pdev);
  // The device surface has no bits in PlaneMode: it reads as white.
  const bool white = source->pvScan0 == nullptr;
  // The ColorModule overwrites the PlaneBuffers here, so nothing may be left to do afterwards: no
  // merge, no mask and no turn. A white source is excluded because the module is not called for it
  // at all.
  const bool direct = !white && code == 0x0404 && !mask && (deviceOriented || kind == kRotationNone);
  const int setIndex = v.color ? (deviceOriented ? kScreenSetColorGraphics : kScreenSetColorImage)
                               : (deviceOriented ? kScreenSetMonoGraphics : kScreenSetMonoImage);
  HalftoneScreenSet* screens = &pdev->HalftoneScreenSet[setIndex];
  SourceBlitResources res;
  // The source as the ColorModule reads it: 24-bit rows, packed. Other
  // formats and padded rows are converted into 24-bit rows first.
  const BYTE* sourceBits = nullptr;
  // A copy, because repacking moves it to start at 0,0. sourceRect keeps the surface's own
  // coordinates, which the black-pixel step needs later.
  RECTL src = *sourceRect;
  const long long sourceWidth = source->sizlBitmap.cx;
  const long long sourceRows = Abs64(source->sizlBitmap.cy);
  // The cheap tests come first, so the surface is scanned only for a 24-bit colour blit under
  // 0x2020. The answer selects the transform here and the black-and-white step after the turn.
  const bool blackAndWhite24 = v.color && code == 0x2020 && bits == 24 && !white && IsBlackOrWhiteSurface(source, xlo);
  HANDLE transform = pdev->ColorModules.TransformA;
  if (v.color && (bits == 1 || blackAndWhite24)) transform = pdev->ColorModules.TransformB;
  if (!white) {
    if (src.left < 0 || src.top < 0 || src.left >= src.right || src.top >= src.bottom) return FALSE;
    res.header = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, kHeaderBytes));
    if (!res.header) return FALSE;
    BITMAPINFOHEADER* h = res.header;
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biPlanes = 1;
    // The surface's own rows are used in place only if they run downwards, need no repacking and
    // contain the whole source rectangle. In every other case a trimmed copy is made.
    if (bits == 24 && !SourceNeedsRepack(source) && source->lDelta > 0 && src.right <= sourceWidth &&
        src.bottom <= sourceRows) {
      sourceBits = static_cast<const BYTE*>(source->pvScan0);
      h->biWidth = static_cast<LONG>(sourceWidth);
      // A negative height marks the rows as top-down, first scan line first.
      h->biHeight = -static_cast<LONG>(sourceRows);
      h->biBitCount = 24;
      h->biSizeImage = static_cast<DWORD>(static_cast<long long>(source->lDelta) * sourceRows);
      h->biCompression = (flags & kBlitSourceSurfaceOrder) ? COLOR_SOURCE_SURFACE : BI_RGB;
    } else {
      // The copy is cut off at the surface's edge. With a surface 100 wide and a source from 90 to
      // 120, the width is the smaller of 10 and 30, so 10; the height is found the same way.
      const long long w = (sourceWidth - src.left) < (static_cast<long long>(src.right) - src.left)
                              ? sourceWidth - src.left
                              : static_cast<long long>(src.right) - src.left;
      const long long hgt = (sourceRows - src.top) < (static_cast<long long>(src.bottom) - src.top)
                                ? sourceRows - src.top
                                : static_cast<long long>(src.bottom) - src.top;
      if (w <= 0 || hgt <= 0) return TRUE;
      const size_t rowBytes = Rgb24RowBytes(static_cast<LONG>(w));
      const unsigned long long bytes = static_cast<unsigned long long>(rowBytes) * static_cast<unsigned long long>(hgt);
      // Checked in 64 bits before allocating, since the size is narrowed to a DWORD for the header
      // below.
      if (bytes > 0x7FFFFFFFull) return FALSE;
      res.repacked = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(bytes)));
      if (!res.repacked) return FALSE;
      memset(res.repacked, 0xFF, static_cast<size_t>(bytes));
      bool surfaceOrder = (flags & kBlitSourceSurfaceOrder) != 0;
      // 24-bit rows are copied untranslated and so keep the channel order the flags state; the
      // other depths go through the translation.
      if (bits == 24) {
        for (long long y = 0; y < hgt; ++y)
          memcpy(res.repacked + static_cast<size_t>(y) * rowBytes,
                 static_cast<const BYTE*>(source->pvScan0) + static_cast<LONG_PTR>(src.top + y) * source->lDelta +
                     static_cast<size_t>(src.left) * 3,
                 static_cast<size_t>(w) * 3);
      } else {
        if (!FetchSourceRgb24(source, res.repacked, xlo, src.left, src.top, bits, static_cast<LONG>(w),
                              static_cast<LONG>(hgt)))
          return FALSE;
        // Translated into the device's colours: red first.
        surfaceOrder = true;
      }
      sourceBits = res.repacked;
      h->biWidth = static_cast<LONG>(w);
      h->biHeight = -static_cast<LONG>(hgt);
      h->biBitCount = 24;
      h->biSizeImage = static_cast<DWORD>(bytes);
      h->biCompression = surfaceOrder ? COLOR_SOURCE_SURFACE : BI_RGB;
      src = {0, 0, static_cast<LONG>(w), static_cast<LONG>(hgt)};
    }
  }
  const ULONG planeCount = v.color ? kBandPlanesColor : kBandPlanesBlack;
  // Straight into the PlaneBuffers.
  if (direct) {
    // The destination takes the unclamped mapping because trimming it would change the stretch
    // ratio; the clip is what limits the output.
    RECTL d = *destRect, c = *clipRect;
    MapRectToDeviceUnclamped(pdev, &d);
    MapRectToDevice(pdev, &c);
    PlaneBandDescriptor descriptor;
    const size_t rows = PlaneRowsAllocated(pdev);
    SetPlaneBandDescriptor(&descriptor, static_cast<ULONG>(PlanePixelsPerRow(pdev)),
                           static_cast<ULONG>(rows > 0xFFFFFFFFu ? 0xFFFFFFFFu : rows), pdev->BytesPerLine,
                           planeCount, v.twoBit, pdev->PlaneBuffers);
    // The screen set belongs to the pdev and is shared between blits, so its phase must be set
    // before each ColorModule call.
    SetScreenPhase(screens, c.left, c.top);
    const DWORD ink = CallColorModule(pdev, v, transform, sourceBits, res.header, &src, &d, &descriptor, &c, screens);
    if (v.color) pdev->InkFlags |= ink;
    return TRUE;
  }
  // Temporary planes in the scale of the PlaneBuffers.
  RECTL d = *destRect, c = *clipRect;
  if (deviceOriented) {
    MapRectToDeviceUnclamped(pdev, &d);
    MapRectToDevice(pdev, &c);
  } else if (mode == LineMode::Doubled300) {
    d = {d.left * 2, d.top * 2, d.right * 2, d.bottom * 2};
    c = {c.left * 2, c.top * 2, c.right * 2, c.bottom * 2};
  } else if (mode == LineMode::Doubled600) {
    // These planes are still unturned. On a rotated page their x axis becomes the device rows, so
    // x is doubled instead of y. Unrotated, a top of 10 and bottom of 20 become 20 and 40.
    if (pdev->PageRotated) {
      d.left *= 2, d.right *= 2, c.left *= 2, c.right *= 2;
    } else {
      d.top *= 2, d.bottom *= 2, c.top *= 2, c.bottom *= 2;
    }
  }
  const long long w = Abs64(static_cast<long long>(c.right) - c.left);
  const long long h = Abs64(static_cast<long long>(c.bottom) - c.top);
  if (w == 0 || h == 0) return TRUE;
  const long long bpp = v.twoBit ? 2 : 1;
  // Rounded up to whole bytes: 10 pixels take 2 bytes at one bit and 3 bytes at two bits.
  const unsigned long long tempRowBytes = static_cast<unsigned long long>((w * bpp + 7) / 8);
  const unsigned long long planeBytes = tempRowBytes * static_cast<unsigned long long>(h);
  // Dividing the limit by planeCount keeps the product for all planes from overflowing in the test
  // itself.
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF || planeBytes > 0x7FFFFFFFull / planeCount) return FALSE;
  // Zeroed memory means no ink. A white source relies on this, as nothing writes its planes before
  // the merge.
  res.planes = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(planeBytes * planeCount)));
  if (!res.planes) return FALSE;
  BYTE* temp[4] = {nullptr, nullptr, nullptr, nullptr};
  // A black-only blit has one plane at the start of the block but in slot kPlaneBlack of temp.
  // Later steps therefore index the block by position and not by plane number.
  for (ULONG p = 0; p < planeCount; ++p)
    temp[v.color ? p : kPlaneBlack] = res.planes + static_cast<size_t>(p) * static_cast<size_t>(planeBytes);
  if (!white) {
    // Shifts the destination so that the clip's corner falls on 0,0 of the temporary planes. A
    // destination left of 100 with a clip left of 130 becomes -30, and the first 30 columns are
    // clipped away.
    RECTL moved = {d.left - c.left, d.top - c.top, d.right - c.left, d.bottom - c.top};
    RECTL clip0 = {0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    PlaneBandDescriptor descriptor;
    SetPlaneBandDescriptor(&descriptor, static_cast<ULONG>(w), static_cast<ULONG>(h),
                           static_cast<ULONG>(tempRowBytes), planeCount, v.twoBit, temp);
    // The planes start at 0,0, but the phase comes from the clip's real corner, so the halftone
    // follows the position on the page.
    SetScreenPhase(screens, c.left, c.top);
    const DWORD ink =
        CallColorModule(pdev, v, transform, sourceBits, res.header, &src, &moved, &descriptor, &clip0, screens);
    if (v.color) pdev->InkFlags |= ink;
  }
  if (res.header) {
    // Given back before the turn allocates a second set of planes; the pointer is cleared so the
    // destructor does not free it again.
    GlobalFree(res.header);
    res.header = nullptr;
  }
  // Black source pixels as ink in every plane for 0x1616 and 0x5454.
  if (!white && (code == 0x1616 || code == 0x5454)) {
    BlackTest test;
    test.bits = bits;
    test.xlo = xlo;
    if ((bits == 4 || bits == 8) && xlo) {
      const ULONG entries = bits == 4 ? 16 : 256;
      test.paletteCount = XLATEOBJ_cGetPalette(xlo, XO_SRCPALETTE, entries, test.palette);
      // Capped so that the index test in BlackTest also keeps reads inside the array.
      if (test.paletteCount > entries) test.paletteCount = entries;
    }
    // Temporary pixels per source pixel on each axis, matching the doubling of the rectangles.
    // With across at 2, tx 0 and 1 read the first source column and tx 2 and 3 the second.
    long long across = 1, down = 1;
    if (!deviceOriented && mode == LineMode::Doubled300) across = down = 2;
    if (!deviceOriented && mode == LineMode::Doubled600) (pdev->PageRotated ? across : down) = 2;
    for (long long ty = 0; ty < h; ++ty) {
      const long long sy = sourceRect->top + ty / down;
      if (sy < 0 || sy >= sourceRows) break;
      for (long long tx = 0; tx < w; ++tx) {
        const long long sx = sourceRect->left + tx / across;
        if (sx < 0 || sx >= sourceWidth) break;
        if (!test.Black(PixelAt(source, bits, static_cast<LONG>(sx), static_cast<LONG>(sy)))) continue;
        const long long bit = tx * bpp;
        // Two-bit pixels get both bits, which is full ink. For tx 5, bit is 10, so the mask is
        // 0xC0 >> 2 = 0x30 in byte 1 of the row.
        const BYTE set = v.twoBit ? static_cast<BYTE>(0xC0 >> (bit & 7)) : static_cast<BYTE>(0x80 >> (bit & 7));
        for (ULONG p = 0; p < planeCount; ++p)
          res.planes[static_cast<size_t>(p) * planeBytes + static_cast<size_t>(ty) * tempRowBytes +
                     static_cast<size_t>(bit >> 3)] |= set;
      }
    }
  }
  // The merge rectangle.
  RECTL r = deviceOriented ? c : *clipRect;
  // Turned with the page.
  unsigned long long rowBytes = tempRowBytes, rows = static_cast<unsigned long long>(h);
  // The turn needs the clip in device coordinates, because it places pixels by that rectangle's
  // width and height. The mapping must therefore come first.
  if (!deviceOriented) {
    MapRectToDevice(pdev, &r);
    BYTE* turned = v.twoBit ? RotatePlaneRect2Bpp(pdev, res.planes, static_cast<LONG>(w), static_cast<LONG>(h), &r,
                                                  static_cast<LONG>(planeCount))
                            : RotatePlaneRect1Bpp(pdev, res.planes, static_cast<LONG>(w), static_cast<LONG>(h), &r,
                                                  static_cast<LONG>(planeCount));
    // Stored before the test: on failure the old block is already gone, and null keeps the
    // destructor from freeing it twice. On an unturned page the same block comes back.
    res.planes = turned;  // the old block is freed by the turn
    if (!turned) return FALSE;
    if (kind == kRotationAcross || kind == kRotationTurnedAcross) {
      const long long ppb = v.twoBit ? 4 : 8;
      // These must match the sizes RotatePlanes gives its result on a quarter turn. A one-bit
      // plane of 10 by 20 pixels becomes 16 rows of 3 bytes. A half turn keeps the old sizes.
      rowBytes = static_cast<unsigned long long>((h + ppb - 1) / ppb);
      rows = static_cast<unsigned long long>((w + ppb - 1) / ppb * ppb);
    }
  }
  const unsigned long long turnedPlaneBytes = rowBytes * rows;
  PreparedMask prepared;
  if (mask && hi != lo) {
    POINTL origin = maskOrigin ? *maskOrigin : POINTL{0, 0};
    if (!prepared.Prepare(pdev, v.twoBit, mask, &origin, r)) return FALSE;
  }
  // A black-and-white source under 0x2020 prints with black alone.
  if (v.color && code == 0x2020 && !white) {
    bool bw = blackAndWhite24;
    if (bits == 1 && xlo) {
      const ULONG c0 = XLATEOBJ_iXlate(xlo, 0), c1 = XLATEOBJ_iXlate(xlo, 1);
      // Both entries must be pure black or white, and at least one black: 0 and 0xFFFFFF qualify,
      // two whites do not.
      bw = (c0 == 0 || c0 == 0xFFFFFF) && (c1 == 0 || c1 == 0xFFFFFF) && (c0 == 0 || c1 == 0);
    }
    if (bw) {
      // Only a value of 0 is raised; a setting already made stays.
      if (pdev->RemoveCmyUnderK == 0) pdev->RemoveCmyUnderK = 1;
      BYTE* black = res.planes + 3 * static_cast<size_t>(turnedPlaneBytes);
      const WORD renderFlags = pdev->DevMode.Private.RenderFlags;
      // The colour planes must be gathered into black before the loop below, which overwrites
      // them. After that, all four planes hold the same operand for the merge.
      if ((renderFlags & RENDER_BLACK_FINISH_2) && !(renderFlags & RENDER_MATTE))
        for (int p = 0; p < 3; ++p) OrBytes(black, res.planes + p * static_cast<size_t>(turnedPlaneBytes),
                                            static_cast<size_t>(turnedPlaneBytes));
      for (int p = 0; p < 3; ++p)
        memcpy(res.planes + p * static_cast<size_t>(turnedPlaneBytes), black, static_cast<size_t>(turnedPlaneBytes));
    }
  }
  // The merge.
  RECTL m = r;
  const LONG width = PlanePixelsPerRow(pdev);
  const size_t allRows = PlaneRowsAllocated(pdev);
  // Only the copy is clamped to the page. r keeps its true corner, since that is where pixel 0,0
  // of the turned planes lies.
  if (m.left < 0) m.left = 0;
  if (m.top < 0) m.top = 0;
  if (m.right > width) m.right = width;
  if (static_cast<unsigned long long>(m.bottom) > allRows) m.bottom = static_cast<LONG>(allRows);
  if (m.left >= m.right || m.top >= m.bottom) return TRUE;
  const long long rowBits = static_cast<long long>(rowBytes) * 8;
  const long long leftBit = static_cast<long long>(r.left) * bpp;
  const bool masked = mask && hi != lo;
  for (ULONG i = 0; i < planeCount; ++i) {
    const int p = v.color ? static_cast<int>(i) : kPlaneBlack;
    BYTE* plane = pdev->PlaneBuffers[p];
    if (!plane) continue;
    const BYTE* tp = res.planes + static_cast<size_t>(i) * static_cast<size_t>(turnedPlaneBytes);
    for (LONG y = m.top; y < m.bottom; ++y) {
      const long long ty = static_cast<long long>(y) - r.top;
      if (ty < 0 || static_cast<unsigned long long>(ty) >= rows) continue;
      const BYTE* trow = tp + static_cast<size_t>(ty) * static_cast<size_t>(rowBytes);
      BYTE* row = plane + static_cast<size_t>(y) * pdev->BytesPerLine;
      // Gives the eight operand bits for byte k of the page row. With r.left at 5 and one bit a
      // pixel, byte 0 starts at bit -5 and byte 1 at bit 3, as 5 + 3 = 8. A start may thus lie
      // before the row, and rowBits tells where it ends.
      auto operand = [&](long long k) { return ReadRowBits(trow, rowBits, k * 8 - leftBit); };
      if (masked)
        MergePlaneRow(row, static_cast<long long>(m.left) * bpp, static_cast<long long>(m.right) * bpp, hi, lo,
                      operand, [&](long long k) { return prepared.At(y, k, leftBit); });
      else
        MergePlaneRow(row, static_cast<long long>(m.left) * bpp, static_cast<long long>(m.right) * bpp, hi, hi,
                      operand, [](long long) -> BYTE { return 0xFF; });
    }
  }
  return TRUE;
}

// Takes colour or black and the plane depth from the target's pdev, so callers need not know them.
// The unnamed value is dropped and 0 passed on, as BlitSource does not use it.
BOOL DispatchSourceBlit(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* destRect,
                        RECTL* sourceRect, RECTL* clipRect, POINTL* maskOrigin, BRUSHOBJ* brush, ULONG code, ULONG,
                        ULONG flags) {
  RenderPdev* pdev = PdevOf(target);
  if (!pdev) return FALSE;
  return BlitSource(PlaneVariantOf(pdev), target, source, mask, xlo, destRect, sourceRect, clipRect, maskOrigin,
                    brush, code, 0, flags);
}
