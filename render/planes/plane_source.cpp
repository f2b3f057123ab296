// PlaneMode source-bitmap blits: the source, with its colour table, is
// stretched and halftoned by the ColorModule, straight into the
// PlaneBuffers for a plain copy on an unturned page, else into temporary
// planes that are adjusted for a few codes, turned with the page and merged
// into the PlaneBuffers under the code and the mask.
#include <string.h>

#include <vector>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/planes/bitmap_transforms.h"
#include "render/page_layout.h"
#include "render/planes/plane_band.h"
#include "render/planes/plane_merge.h"
#include "render/inked_rows.h"
#include "render/render_pdev.h"
#include "render/planes/surface_copies.h"

namespace {

// Room for the header and a table of 256 four-byte colours: 40 + 1024 = 1064 bytes.
constexpr size_t kHeaderBytes = sizeof(BITMAPINFOHEADER) + 256 * 4;

// Takes 64 bits so that a LONG of -2147483648, widened by the call, still has a positive
// counterpart.
long long Abs64(long long v) { return v < 0 ? -v : v; }

// Reads one raw pixel value without translation. The row offset is signed, so a surface with a
// negative lDelta works as long as pvScan0 is its top row. There is no bounds check: the caller
// keeps x and y inside the bitmap.
ULONG PixelAt(const SURFOBJ* s, ULONG bits, LONG x, LONG y) {
  return FormatPixelValue(static_cast<const BYTE*>(s->pvScan0) + static_cast<LONG_PTR>(y) * s->lDelta, bits, x);
}

// Whether source pixel value v is black, as the full-ink step reads it.
struct BlackTest {
  ULONG bits = 0;
  XLATEOBJ* xlo = nullptr;
  ULONG palette[256] = {};
  ULONG paletteCount = 0;
  // With a translation, 1-bpp and other direct formats ask xlo for each value, while 4 and 8 bpp
  // look in the palette fetched beforehand; an index at or past paletteCount counts as not black.
  // Without one, black is value 1 at 1 bpp but value 0 elsewhere. 24-bpp values are compared
  // untranslated.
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

// Runs the ColorModule entry for the variant, stretching source onto dest inside clip. Colour
// prefers the SuperColorModule entry when both the module and its function are present, and
// otherwise takes the plain one. A missing entry gives 0, the same value as a call that reports no
// ink.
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

// Asks for the plain entry even when a SuperColorModule is present, so once this holds, the
// fallback in CallColorModule has a function to call.
bool HasColorModule(const RenderPdev* pdev, PlaneVariant v) {
  const ColorModuleBlock& m = pdev->ColorModules;
  return v.color ? m.TranslateStretchRGBBitmapToBinary != nullptr : m.TranslateStretchRGBBitmapToGrayBinary != nullptr;
}

// Everything a call allocates, freed on every path.
struct SourceBlitResources {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* repacked = nullptr;
  BYTE* planes = nullptr;
  // Each pointer owns its block or is null. A phase that frees or hands over a block early must
  // update the pointer at once, or the block is freed twice here. For the same reason a SourceBlit
  // is passed by reference and must not be copied.
  ~SourceBlitResources() {
    if (header) GlobalFree(header);
    if (repacked) GlobalFree(repacked);
    if (planes) GlobalFree(planes);
  }
};

// One source blit: the call's arguments and what each phase leaves for the
// next.
struct SourceBlit {
  PlaneVariant v = {};
  RenderPdev* pdev = nullptr;
  SURFOBJ* source = nullptr;
  SURFOBJ* mask = nullptr;
  XLATEOBJ* xlo = nullptr;
  // Stays in the coordinates of the original bitmap, whereas src is rebased to 0,0 when the source
  // is repacked. MarkBlackSourceAsFullInk reads the original pixels and therefore needs this one.
  const RECTL* sourceRect = nullptr;
  ULONG code = 0;
  ULONG flags = 0;
  ULONG bits = 0;
  BYTE hi = 0, lo = 0;
  LineMode mode = LineMode::AsDrawn;
  bool deviceOriented = false;
  RotationKind kind = kRotationNone;
  // The device surface has no bits in PlaneMode: it reads as white.
  bool white = false;
  bool blackAndWhite24 = false;
  HalftoneScreenSet* screens = nullptr;
  HANDLE transform = nullptr;
  ULONG planeCount = 0;
  SourceBlitResources res;
  // The source as the ColorModule reads it.
  const BYTE* sourceBits = nullptr;
  // The rectangle to read within sourceBits, in whichever coordinates those bits have.
  RECTL src = {};
  long long sourceWidth = 0, sourceRows = 0;
  // The temporary planes: destination and clip in their scale, their size.
  RECTL d = {}, c = {};
  long long w = 0, h = 0, bpp = 1;
  // Bytes of one temporary row before the turn, and of one whole temporary plane; the planes lie
  // one after another in res.planes.
  unsigned long long tempRowBytes = 0, planeBytes = 0;
  // The merge rectangle and the planes' shape after the turn.
  RECTL r = {};
  // Until TurnWithPage has run these are 0; afterwards rowBytes x rows is the distance from one
  // plane to the next.
  unsigned long long rowBytes = 0, rows = 0;
};

// What a phase leaves the blit to do: go on, or end with TRUE (nothing, or
// nothing more, to draw) or FALSE (it failed).
enum class Step { Continue, Finished, Failed };

// The source as the ColorModule reads it: 24-bit rows, packed. Other
// formats and padded rows are converted into 24-bit rows first.
Step PrepareSourceBits(SourceBlit& b) {
  b.src = *b.sourceRect;
  b.sourceWidth = b.source->sizlBitmap.cx;
  b.sourceRows = Abs64(b.source->sizlBitmap.cy);
  b.blackAndWhite24 =
      b.v.color && b.code == 0x2020 && b.bits == 24 && !b.white && IsBlackOrWhiteSurface(b.source, b.xlo);
  // TransformB serves colour output of 1-bpp sources and of 24-bpp sources found to be purely
  // black and white; the rest use TransformA. The surface scan behind blackAndWhite24 comes last
  // in its condition, so it runs just for code 0x2020.
  b.transform = b.pdev->ColorModules.TransformA;
  if (b.v.color && (b.bits == 1 || b.blackAndWhite24)) b.transform = b.pdev->ColorModules.TransformB;
  // A white source has no bits to describe: header and sourceBits stay null, and the later phases
  // must test white before using them.
  if (b.white) return Step::Continue;
  RECTL& src = b.src;
  SURFOBJ* source = b.source;
  // Only the left and top edges must lie at 0 or above; a right or bottom edge beyond the bitmap
  // is cut further down.
  if (src.left < 0 || src.top < 0 || src.left >= src.right || src.top >= src.bottom) return Step::Failed;
  b.res.header = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, kHeaderBytes));
  if (!b.res.header) return Step::Failed;
  BITMAPINFOHEADER* h = b.res.header;
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biPlanes = 1;
  // The caller's bits can be used in place when they are already packed 24-bit rows running
  // downwards and the rectangle lies wholly inside the bitmap. Otherwise the needed part is copied
  // below.
  if (b.bits == 24 && !SourceNeedsRepack(source) && source->lDelta > 0 && src.right <= b.sourceWidth &&
      src.bottom <= b.sourceRows) {
    b.sourceBits = static_cast<const BYTE*>(source->pvScan0);
    h->biWidth = static_cast<LONG>(b.sourceWidth);
    // A negative height declares the rows top-down, matching the positive lDelta tested above.
    h->biHeight = -static_cast<LONG>(b.sourceRows);
    h->biBitCount = 24;
    h->biSizeImage = static_cast<DWORD>(static_cast<long long>(source->lDelta) * b.sourceRows);
    h->biCompression = (b.flags & kBlitSourceSurfaceOrder) ? COLOR_SOURCE_SURFACE : BI_RGB;
    return Step::Continue;
  }
  // The width is cut to the bitmap in 64-bit arithmetic. With 100 source columns and src from 90
  // to 120, the smaller of 10 and 30 is taken, so 10 columns are copied.
  const long long w = (b.sourceWidth - src.left) < (static_cast<long long>(src.right) - src.left)
                          ? b.sourceWidth - src.left
                          : static_cast<long long>(src.right) - src.left;
  const long long hgt = (b.sourceRows - src.top) < (static_cast<long long>(src.bottom) - src.top)
                            ? b.sourceRows - src.top
                            : static_cast<long long>(src.bottom) - src.top;
  // A rectangle wholly outside the bitmap has nothing to draw, which counts as success, not
  // failure.
  if (w <= 0 || hgt <= 0) return Step::Finished;
  const size_t rowBytes = Rgb24RowBytes(static_cast<LONG>(w));
  const unsigned long long bytes = static_cast<unsigned long long>(rowBytes) * static_cast<unsigned long long>(hgt);
  // Keeps the size within 31 bits, so the casts to SIZE_T and to biSizeImage lose nothing.
  if (bytes > 0x7FFFFFFFull) return Step::Failed;
  b.res.repacked = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(bytes)));
  if (!b.res.repacked) return Step::Failed;
  // Bytes the copy does not reach, such as those past w x 3 in a longer row, stay 0xFF.
  memset(b.res.repacked, 0xFF, static_cast<size_t>(bytes));
  bool surfaceOrder = (b.flags & kBlitSourceSurfaceOrder) != 0;
  // 24-bpp pixels are copied untranslated, so the caller's colour order flag still describes them.
  // The signed lDelta turns a bottom-up source into top-down rows on the way.
  if (b.bits == 24) {
    for (long long y = 0; y < hgt; ++y)
      memcpy(b.res.repacked + static_cast<size_t>(y) * rowBytes,
             static_cast<const BYTE*>(source->pvScan0) + static_cast<LONG_PTR>(src.top + y) * source->lDelta +
                 static_cast<size_t>(src.left) * 3,
             static_cast<size_t>(w) * 3);
  } else {
    if (!FetchSourceRgb24(b.source, b.res.repacked, b.xlo, src.left, src.top, b.bits, static_cast<LONG>(w),
                          static_cast<LONG>(hgt)))
      return Step::Failed;
    // Translated into the device's colours: red first.
    surfaceOrder = true;
  }
  b.sourceBits = b.res.repacked;
  h->biWidth = static_cast<LONG>(w);
  h->biHeight = -static_cast<LONG>(hgt);
  h->biBitCount = 24;
  h->biSizeImage = static_cast<DWORD>(bytes);
  h->biCompression = surfaceOrder ? COLOR_SOURCE_SURFACE : BI_RGB;
  // The copy starts at the old left and top, so the rectangle moves to 0,0; keeping the old origin
  // would read past the repacked block.
  src = {0, 0, static_cast<LONG>(w), static_cast<LONG>(hgt)};
  return Step::Continue;
}

// Straight into the PlaneBuffers.
void BlitDirect(SourceBlit& b, const RECTL* destRect, const RECTL* clipRect) {
  RenderPdev* pdev = b.pdev;
  RECTL d = *destRect, c = *clipRect;
  // The destination keeps its full extent, because src and d together fix the stretch: trimming d
  // to the page would squeeze the picture. What may be written is limited by c instead.
  MapRectToDeviceUnclamped(pdev, &d);
  MapRectToDevice(pdev, &c);
  PlaneBandDescriptor descriptor;
  const size_t rows = PlaneRowsAllocated(pdev);
  SetPlaneBandDescriptor(&descriptor, static_cast<ULONG>(PlanePixelsPerRow(pdev)),
                         static_cast<ULONG>(rows > 0xFFFFFFFFu ? 0xFFFFFFFFu : rows), pdev->BytesPerLine,
                         b.planeCount, b.v.twoBit, pdev->PlaneBuffers);
  // The phase is set from the clip's corner and must be in place before the ColorModule call,
  // which reads the same screen set.
  SetScreenPhase(b.screens, c.left, c.top);
  // The colour module writes inside the clip only.
  for (ULONG i = 0; i < b.planeCount; ++i) MarkInkedRows(pdev, b.v.color ? static_cast<int>(i) : kPlaneBlack, c.top, c.bottom);
  const DWORD ink =
      CallColorModule(pdev, b.v, b.transform, b.sourceBits, b.res.header, &b.src, &d, &descriptor, &c, b.screens);
  if (b.v.color) pdev->InkFlags |= ink;
}

// Temporary planes in the scale of the PlaneBuffers, the source halftoned
// into them.
Step DrawIntoTemporaryPlanes(SourceBlit& b, const RECTL* destRect, const RECTL* clipRect) {
  RenderPdev* pdev = b.pdev;
  RECTL& d = b.d;
  RECTL& c = b.c;
  d = *destRect, c = *clipRect;
  // Brings the rectangles to the scale of the temporary planes. A device-oriented call is mapped
  // completely; otherwise only the line doubling is applied and the turn comes later. Doubled600
  // doubles the direction that ends up down the device page: on an unturned page, a clip of 10 x 3
  // gives planes of 10 x 6.
  if (b.deviceOriented) {
    MapRectToDeviceUnclamped(pdev, &d);
    MapRectToDevice(pdev, &c);
  } else if (b.mode == LineMode::Doubled300) {
    d = {d.left * 2, d.top * 2, d.right * 2, d.bottom * 2};
    c = {c.left * 2, c.top * 2, c.right * 2, c.bottom * 2};
  } else if (b.mode == LineMode::Doubled600) {
    if (pdev->PageRotated) {
      d.left *= 2, d.right *= 2, c.left *= 2, c.right *= 2;
    } else {
      d.top *= 2, d.bottom *= 2, c.top *= 2, c.bottom *= 2;
    }
  }
  b.w = Abs64(static_cast<long long>(c.right) - c.left);
  b.h = Abs64(static_cast<long long>(c.bottom) - c.top);
  if (b.w == 0 || b.h == 0) return Step::Finished;
  b.bpp = b.v.twoBit ? 2 : 1;
  // Rows are rounded up to whole bytes, not DWORDs: 10 pixels take 2 bytes at one bit and 3 bytes
  // at two bits.
  b.tempRowBytes = static_cast<unsigned long long>((b.w * b.bpp + 7) / 8);
  b.planeBytes = b.tempRowBytes * static_cast<unsigned long long>(b.h);
  // The limit is divided by the plane count, so the product allocated next stays within 0x7FFFFFFF
  // without having to be computed first.
  if (b.w > 0x7FFFFFFF || b.h > 0x7FFFFFFF || b.planeBytes > 0x7FFFFFFFull / b.planeCount) return Step::Failed;
  // Zeroed memory means no ink. For a white source this is already the finished content, and for
  // others it covers pixels the ColorModule leaves alone.
  b.res.planes = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(b.planeBytes * b.planeCount)));
  if (!b.res.planes) return Step::Failed;
  BYTE* temp[4] = {nullptr, nullptr, nullptr, nullptr};
  // In monochrome the single block, first in memory, is entered in the black slot. Code that walks
  // res.planes directly must therefore use the block number, not the plane number.
  for (ULONG p = 0; p < b.planeCount; ++p)
    temp[b.v.color ? p : kPlaneBlack] = b.res.planes + static_cast<size_t>(p) * static_cast<size_t>(b.planeBytes);
  if (!b.white) {
    // The planes begin at the clip's corner, so the destination is shifted by it and may start at
    // a negative place: left 100 with a clip left of 130 becomes -30. Its size, and so the
    // stretch, is unchanged.
    RECTL moved = {d.left - c.left, d.top - c.top, d.right - c.left, d.bottom - c.top};
    RECTL clip0 = {0, 0, static_cast<LONG>(b.w), static_cast<LONG>(b.h)};
    PlaneBandDescriptor descriptor;
    SetPlaneBandDescriptor(&descriptor, static_cast<ULONG>(b.w), static_cast<ULONG>(b.h),
                           static_cast<ULONG>(b.tempRowBytes), b.planeCount, b.v.twoBit, temp);
    SetScreenPhase(b.screens, c.left, c.top);
    const DWORD ink = CallColorModule(pdev, b.v, b.transform, b.sourceBits, b.res.header, &b.src, &moved,
                                      &descriptor, &clip0, b.screens);
    if (b.v.color) pdev->InkFlags |= ink;
  }
  // The header is not read after the halftoning. The pointer is cleared so that the destructor
  // does not free it again.
  if (b.res.header) {
    GlobalFree(b.res.header);
    b.res.header = nullptr;
  }
  return Step::Continue;
}

// Black source pixels as ink in every plane for 0x1616 and 0x5454.
void MarkBlackSourceAsFullInk(SourceBlit& b) {
  // Code byte 0x16 gives X AND D, and 0x54 gives NOT X AND D, plane by plane. If black were
  // halftoned into the black plane alone, X would be 0 in the colour planes and they would get the
  // opposite treatment. Setting X in each plane makes black keep the destination (0x16) or clear
  // it (0x54) throughout.
  if (b.white || (b.code != 0x1616 && b.code != 0x5454)) return;
  BlackTest test;
  test.bits = b.bits;
  test.xlo = b.xlo;
  // The palette is fetched once here instead of translating pixel by pixel. The count is capped to
  // the entries asked for, since it bounds the index into the array.
  if ((b.bits == 4 || b.bits == 8) && b.xlo) {
    const ULONG entries = b.bits == 4 ? 16 : 256;
    test.paletteCount = XLATEOBJ_cGetPalette(b.xlo, XO_SRCPALETTE, entries, test.palette);
    if (test.paletteCount > entries) test.paletteCount = entries;
  }
  // Source pixels per temporary pixel, inverted: with across = 2, columns 6 and 7 both read source
  // column left + 3. The factors repeat the doubling of DrawIntoTemporaryPlanes and must change
  // with it.
  long long across = 1, down = 1;
  if (!b.deviceOriented && b.mode == LineMode::Doubled300) across = down = 2;
  if (!b.deviceOriented && b.mode == LineMode::Doubled600) (b.pdev->PageRotated ? across : down) = 2;
  for (long long ty = 0; ty < b.h; ++ty) {
    const long long sy = b.sourceRect->top + ty / down;
    // Rows and columns only increase, so the first one beyond the bitmap ends its loop.
    if (sy < 0 || sy >= b.sourceRows) break;
    for (long long tx = 0; tx < b.w; ++tx) {
      const long long sx = b.sourceRect->left + tx / across;
      if (sx < 0 || sx >= b.sourceWidth) break;
      if (!test.Black(PixelAt(b.source, b.bits, static_cast<LONG>(sx), static_cast<LONG>(sy)))) continue;
      // At two bits per pixel both bits are set alike: pixel 5 starts at bit 10, which is byte 1
      // with mask 0x30.
      const long long bit = tx * b.bpp;
      const BYTE set = b.v.twoBit ? static_cast<BYTE>(0xC0 >> (bit & 7)) : static_cast<BYTE>(0x80 >> (bit & 7));
      for (ULONG p = 0; p < b.planeCount; ++p)
        b.res.planes[static_cast<size_t>(p) * b.planeBytes + static_cast<size_t>(ty) * b.tempRowBytes +
                     static_cast<size_t>(bit >> 3)] |= set;
    }
  }
}

// The merge rectangle, and the temporary planes turned with the page.
Step TurnWithPage(SourceBlit& b, const RECTL* clipRect) {
  RenderPdev* pdev = b.pdev;
  // The merge rectangle is in device pixels. A device-oriented clip was mapped when the planes
  // were made; any other is mapped below, before the turn, which takes it as an argument.
  b.r = b.deviceOriented ? b.c : *clipRect;
  b.rowBytes = b.tempRowBytes, b.rows = static_cast<unsigned long long>(b.h);
  if (b.deviceOriented) return Step::Continue;
  MapRectToDevice(pdev, &b.r);
  const LONG w = static_cast<LONG>(b.w), h = static_cast<LONG>(b.h), planes = static_cast<LONG>(b.planeCount);
  BYTE* turned = b.v.twoBit ? RotatePlaneRect2Bpp(pdev, b.res.planes, w, h, &b.r, planes)
                            : RotatePlaneRect1Bpp(pdev, b.res.planes, w, h, &b.r, planes);
  // Stored before the null check: the old block is gone even when the turn fails, and a stale
  // pointer would be freed again by the destructor.
  b.res.planes = turned;  // the old block is freed by the turn
  if (!turned) return Step::Failed;
  // A quarter turn exchanges width and height. The old rows were padded to whole bytes, so the new
  // row count is padded likewise: 10 x 6 pixels at one bit become 16 rows of 1 byte, and at two
  // bits 12 rows of 2 bytes.
  if (b.kind == kRotationAcross || b.kind == kRotationTurnedAcross) {
    const long long ppb = b.v.twoBit ? 4 : 8;
    b.rowBytes = static_cast<unsigned long long>((b.h + ppb - 1) / ppb);
    b.rows = static_cast<unsigned long long>((b.w + ppb - 1) / ppb * ppb);
  }
  return Step::Continue;
}

// A black-and-white source under 0x2020 prints with black alone.
void PrintBlackAndWhiteWithBlack(SourceBlit& b, unsigned long long turnedPlaneBytes) {
  // Works on the turned planes, so the plane distance passed in must be the one after the turn.
  // Code byte 0x20 ORs the operand into the page.
  if (!b.v.color || b.code != 0x2020 || b.white) return;
  bool bw = b.blackAndWhite24;
  // A 1-bpp source qualifies when both its colours translate to black or white and at least one is
  // black. Without a translation it does not qualify.
  if (b.bits == 1 && b.xlo) {
    const ULONG c0 = XLATEOBJ_iXlate(b.xlo, 0), c1 = XLATEOBJ_iXlate(b.xlo, 1);
    bw = (c0 == 0 || c0 == 0xFFFFFF) && (c1 == 0 || c1 == 0xFFFFFF) && (c0 == 0 || c1 == 0);
  }
  if (!bw) return;
  RenderPdev* pdev = b.pdev;
  BYTE* planes = b.res.planes;
  // Only a value of 0 is changed; another setting is kept.
  if (pdev->RemoveCmyUnderK == 0) pdev->RemoveCmyUnderK = 1;
  BYTE* black = planes + 3 * static_cast<size_t>(turnedPlaneBytes);
  const WORD renderFlags = pdev->DevMode.Private.RenderFlags;
  // For this combination of flags the colour planes' ink is first gathered into black: cyan 0x80
  // and black 0x01 make 0x81. This has to happen before the copy below overwrites the colour
  // planes.
  if ((renderFlags & RENDER_BLACK_FINISH_2) && !(renderFlags & RENDER_MATTE))
    for (int p = 0; p < 3; ++p)
      OrBytes(black, planes + p * static_cast<size_t>(turnedPlaneBytes), static_cast<size_t>(turnedPlaneBytes));
  // Afterwards the four planes hold identical bits.
  for (int p = 0; p < 3; ++p)
    memcpy(planes + p * static_cast<size_t>(turnedPlaneBytes), black, static_cast<size_t>(turnedPlaneBytes));
}

// The merge of the temporary planes into the PlaneBuffers under the code
// (and the mask).
void MergeIntoPlaneBuffers(SourceBlit& b, const PreparedMask& prepared, unsigned long long turnedPlaneBytes) {
  RenderPdev* pdev = b.pdev;
  const RECTL& r = b.r;
  // m is what gets drawn, cut to the PlaneBuffers, while r keeps the uncut corner at which the
  // temporary planes begin. Offsets into those planes must be taken from r.
  RECTL m = r;
  const LONG width = PlanePixelsPerRow(pdev);
  const size_t allRows = PlaneRowsAllocated(pdev);
  if (m.left < 0) m.left = 0;
  if (m.top < 0) m.top = 0;
  if (m.right > width) m.right = width;
  if (static_cast<unsigned long long>(m.bottom) > allRows) m.bottom = static_cast<LONG>(allRows);
  if (m.left >= m.right || m.top >= m.bottom) return;
  const long long bpp = b.bpp;
  const BYTE hi = b.hi, lo = b.lo;
  const long long rowBits = static_cast<long long>(b.rowBytes) * 8;
  const long long leftBit = static_cast<long long>(r.left) * bpp;
  // With equal code bytes the mask cannot change the result, so it is not read.
  const bool masked = b.mask && hi != lo;
  const long long bit0 = static_cast<long long>(m.left) * bpp, bit1 = static_cast<long long>(m.right) * bpp;
  const long long first = bit0 >> 3;
  // The bytes of a plane row the run touches, partial ones included: at one bit, pixels 13 to 29
  // lie in bytes 1 to 3, so 3 bytes. The rectangle is not empty here, so there is at least one.
  const size_t runBytes = static_cast<size_t>(((bit1 - 1) >> 3) - first + 1);
  std::vector<BYTE> operands(runBytes), masks(masked ? runBytes : 0);
  for (ULONG i = 0; i < b.planeCount; ++i) {
    const int p = b.v.color ? static_cast<int>(i) : kPlaneBlack;
    if (pdev->PlaneBuffers[p]) MarkInkedRows(pdev, p, m.top, m.bottom);
  }
  // Row by row, the mask's bytes read once for every plane.
  for (LONG y = m.top; y < m.bottom; ++y) {
    const long long ty = static_cast<long long>(y) - r.top;
    // The rectangle can have more rows than the temporary planes hold; rows without a counterpart
    // are left as they are.
    if (ty < 0 || static_cast<unsigned long long>(ty) >= b.rows) continue;
    if (masked) prepared.Run(y, first, runBytes, leftBit, masks.data());
    for (ULONG i = 0; i < b.planeCount; ++i) {
      const int p = b.v.color ? static_cast<int>(i) : kPlaneBlack;
      BYTE* plane = pdev->PlaneBuffers[p];
      if (!plane) continue;
      const BYTE* tp = b.res.planes + static_cast<size_t>(i) * static_cast<size_t>(turnedPlaneBytes);
      const BYTE* trow = tp + static_cast<size_t>(ty) * static_cast<size_t>(b.rowBytes);
      BYTE* row = plane + static_cast<size_t>(y) * pdev->BytesPerLine;
      // Operand bytes are lined up with the bytes of the page row. With r.left = 13 at one bit,
      // first is 1 and reading starts at bit 8 - 13 = -5 of the temporary row; bit0 and bit1 tell
      // the merge which pixels really belong to the run.
      ReadRowBitsRun(trow, rowBits, first * 8 - leftBit, runBytes, operands.data());
      // The unmasked merge is given hi alone, which is enough because hi equals lo there:
      // BlitSource refuses differing bytes without a mask.
      if (masked)
        MergePlaneRowMasked(row, bit0, bit1, hi, lo, operands.data(), masks.data());
      else
        MergePlaneRowBytes(row, bit0, bit1, hi, operands.data());
    }
  }
}

}  // namespace

BOOL BlitSource(PlaneVariant v, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* destRect,
                RECTL* sourceRect, RECTL* clipRect, POINTL* maskOrigin, BRUSHOBJ*, ULONG code, ULONG, ULONG flags) {
  if (!target || !source) return FALSE;
  SourceBlit b;
  b.v = v;
  b.source = source;
  b.mask = mask;
  b.xlo = xlo;
  b.sourceRect = sourceRect;
  b.code = code;
  b.flags = flags;
  b.bits = FormatBitsPerPixel(source->iBitmapFormat);
  b.hi = static_cast<BYTE>(code >> 8), b.lo = static_cast<BYTE>(code);
  // A zero byte is a ROP the rasterizer does not draw, and a pattern operand has no place here,
  // which is why the brush parameter goes unnamed.
  if (!b.bits || b.hi == 0 || b.lo == 0 || (b.hi & kOpUsesPattern) || (b.lo & kOpUsesPattern)) return FALSE;
  if (b.hi != b.lo && !mask) return FALSE;
  // The validation pass ends here, having judged just the source format, the code and the presence
  // of a mask.
  if (!destRect) return TRUE;
  RenderPdev* pdev = b.pdev = PdevOf(target);
  if (!pdev || !sourceRect || !clipRect) return FALSE;
  if (!HasColorModule(pdev, v)) return FALSE;
  b.mode = RasterLineMode(pdev);
  // At two bits per pixel, 300 doubling is not applied to the temporary planes.
  if (v.twoBit && b.mode == LineMode::Doubled300) b.mode = LineMode::AsDrawn;
  b.deviceOriented = (flags & kBlitDeviceOriented) != 0;
  b.kind = GetRotationKind(pdev);
  b.white = source->pvScan0 == nullptr;
  // Code byte 0x04 yields the operand itself, so the ColorModule may write over the page directly.
  // That needs real bits, no mask and no turn left to do; everything else goes through temporary
  // planes.
  const bool direct = !b.white && code == 0x0404 && !mask && (b.deviceOriented || b.kind == kRotationNone);
  const int setIndex = v.color ? (b.deviceOriented ? kScreenSetColorGraphics : kScreenSetColorImage)
                               : (b.deviceOriented ? kScreenSetMonoGraphics : kScreenSetMonoImage);
  b.screens = &pdev->HalftoneScreenSet[setIndex];
  // Finished becomes TRUE and Failed becomes FALSE; the same holds for the later phases.
  if (Step s = PrepareSourceBits(b); s != Step::Continue) return s == Step::Finished;
  b.planeCount = v.color ? kBandPlanesColor : kBandPlanesBlack;
  if (direct) {
    BlitDirect(b, destRect, clipRect);
    return TRUE;
  }
  if (Step s = DrawIntoTemporaryPlanes(b, destRect, clipRect); s != Step::Continue) return s == Step::Finished;
  MarkBlackSourceAsFullInk(b);
  if (Step s = TurnWithPage(b, clipRect); s != Step::Continue) return s == Step::Finished;
  const unsigned long long turnedPlaneBytes = b.rowBytes * b.rows;
  PreparedMask prepared;
  // Prepared after the turn, because it needs the device rectangle r, and before the merge, so
  // that a failure leaves the PlaneBuffers untouched.
  if (mask && b.hi != b.lo) {
    POINTL origin = maskOrigin ? *maskOrigin : POINTL{0, 0};
    if (!prepared.Prepare(pdev, v.twoBit, mask, &origin, b.r)) return FALSE;
  }
  PrintBlackAndWhiteWithBlack(b, turnedPlaneBytes);
  MergeIntoPlaneBuffers(b, prepared, turnedPlaneBytes);
  return TRUE;
}

BOOL DispatchSourceBlit(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* destRect,
                        RECTL* sourceRect, RECTL* clipRect, POINTL* maskOrigin, BRUSHOBJ* brush, ULONG code, ULONG,
                        ULONG flags) {
  // The variant comes from the RenderPdev, so a target without one is refused even when only
  // checking.
  RenderPdev* pdev = PdevOf(target);
  if (!pdev) return FALSE;
  return BlitSource(PlaneVariantOf(pdev), target, source, mask, xlo, destRect, sourceRect, clipRect, maskOrigin,
                    brush, code, 0, flags);
}
