// PlaneMode pattern fills: a pattern brush prepared once for a call (its
// image and mask scaled, turned and phased for the device, repeated across
// the area, and described to the ColorModule), cut into tiles of the
// pattern's size, each halftoned by the ColorModule into temporary planes
// and merged into the PlaneBuffers under the code and the masks.
#include <string.h>

#include <numeric>
#include <vector>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/page_layout.h"
#include "render/planes/pattern_transforms.h"
#include "render/planes/plane_band.h"
#include "render/planes/plane_merge.h"
#include "render/planes/plane_raster.h"
#include "render/inked_rows.h"
#include "render/render_pdev.h"
#include "render/planes/surface_copies.h"

namespace {

constexpr size_t kHeaderBytes = sizeof(BITMAPINFOHEADER) + 256 * 4;

long long Mod(long long v, long long m) {
  const long long r = v % m;
  return r < 0 ? r + m : r;
}

RealizedBrush* RealizedBrushOf(BRUSHOBJ* brush) {
  if (brush->pvRbrush || brush->iSolidColor != 0xFFFFFFFF) return static_cast<RealizedBrush*>(brush->pvRbrush);
  return static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
}

bool Drawable(BYTE q) { return (q & kOpUsesPattern) || (q & kOpNoOperand); }

// The image as the ColorModule reads it: 24-bit pixels in the device's
// colour order (red first), each index looked up in the brush's palette.
SURFOBJ* ConvertTo24(const SURFOBJ* image, RealizedBrush* brush) {
  const LONG bits = static_cast<LONG>(FormatBitsPerPixel(image->iBitmapFormat));
  if (!bits || !image->pvScan0) return nullptr;
  SURFOBJ* out = AllocSurfaceCopy(image);
  if (!out) return nullptr;
  out->iBitmapFormat = BMF_24BPP;
  const LONG width = image->sizlBitmap.cx;
  const LONG rows = image->sizlBitmap.cy < 0 ? -image->sizlBitmap.cy : image->sizlBitmap.cy;
  if (!AttachSurfaceBits(out, width, rows)) {
    FreeSurfaceCopy(out);
    return nullptr;
  }
  const ULONG* palette = brush->PaletteCount
                             ? reinterpret_cast<const ULONG*>(BrushBytes(brush, brush->PaletteOffset))
                             : nullptr;
  for (LONG y = 0; y < rows; ++y) {
    const BYTE* in = static_cast<const BYTE*>(image->pvScan0) + static_cast<LONG_PTR>(y) * image->lDelta;
    BYTE* o = static_cast<BYTE*>(out->pvScan0) + static_cast<LONG_PTR>(y) * out->lDelta;
    for (LONG x = 0; x < width; ++x) {
      const size_t ux = static_cast<size_t>(x);
      ULONG value;
      switch (bits) {
        case 1: value = (in[ux / 8] >> (7 - ux % 8)) & 1; break;
        case 4: value = ux % 2 ? in[ux / 2] & 0x0F : in[ux / 2] >> 4; break;
        case 8: value = in[ux]; break;
        case 16: value = static_cast<ULONG>(in[2 * ux]) | (static_cast<ULONG>(in[2 * ux + 1]) << 8); break;
        case 24:
          value = static_cast<ULONG>(in[3 * ux]) | (static_cast<ULONG>(in[3 * ux + 1]) << 8) |
                  (static_cast<ULONG>(in[3 * ux + 2]) << 16);
          break;
        default:
          value = static_cast<ULONG>(in[4 * ux]) | (static_cast<ULONG>(in[4 * ux + 1]) << 8) |
                  (static_cast<ULONG>(in[4 * ux + 2]) << 16);
          break;
      }
      if (bits <= 8) {
        if (palette)
          value = value < brush->PaletteCount ? palette[value] : 0;
        else if (bits == 1)
          value = value ? 0xFFFFFF : 0;
      }
      o[3 * ux] = static_cast<BYTE>(value);
      o[3 * ux + 1] = static_cast<BYTE>(value >> 8);
      o[3 * ux + 2] = static_cast<BYTE>(value >> 16);
    }
  }
  return out;
}

void FreeTiled(PatternRecord* record) {
  if (record->tiledImage && record->tiledImage != record->image) FreeSurfaceCopy(record->tiledImage);
  if (record->tiledMask && record->tiledMask != record->mask) FreeSurfaceCopy(record->tiledMask);
  record->tiledImage = nullptr;
  record->tiledMask = nullptr;
}

DWORD CallColorModule(RenderPdev* pdev, PlaneVariant v, HANDLE transform, const PatternRecord* record,
                      const RECTL* source, const RECTL* dest, PlaneBandDescriptor* descriptor,
                      const HalftoneScreenSet* set) {
  ColorModuleBlock& m = pdev->ColorModules;
  const auto* screens = reinterpret_cast<const HALFTONE_SCREEN_SET*>(set);
  const void* bits = record->tiledImage->pvScan0;
  if (v.color) {
    if (m.SuperColorModule && m.TranslateStretchRGBBitmapToBinarySC)
      return m.TranslateStretchRGBBitmapToBinarySC(transform, bits, record->header, source, dest, descriptor, dest,
                                                   screens, 0, m.SuperColorModule);
    if (!m.TranslateStretchRGBBitmapToBinary) return 0;
    return m.TranslateStretchRGBBitmapToBinary(transform, bits, record->header, source, dest, descriptor, dest,
                                               screens, 0);
  }
  if (!m.TranslateStretchRGBBitmapToGrayBinary) return 0;
  return m.TranslateStretchRGBBitmapToGrayBinary(transform, bits, record->header, source, dest, descriptor, dest,
                                                 screens, 0);
}

// Mask bit (x, y) of a 1-bpp surface; 0 outside it.
bool MaskBit(const SURFOBJ* mask, long long x, long long y) {
  const long long rows = mask->sizlBitmap.cy < 0 ? -static_cast<long long>(mask->sizlBitmap.cy) : mask->sizlBitmap.cy;
  if (x < 0 || y < 0 || x >= mask->sizlBitmap.cx || y >= rows) return false;
  const BYTE* row = static_cast<const BYTE*>(mask->pvScan0) + static_cast<LONG_PTR>(y) * mask->lDelta;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

// The brush mask's bits of plane byte k (bpp bits a pixel): those of the
// mask's row and of the column each pixel x takes.
template <class Column>
BYTE BrushMaskByte(const SURFOBJ* mask, long long k, long long bpp, Column column, long long row) {
  BYTE m = 0;
  for (int b = 0; b < 8; ++b) {
    const long long x = (k * 8 + b) / bpp;  // plane pixel of this bit
    if (MaskBit(mask, column(x), row)) m = static_cast<BYTE>(m | (0x80 >> b));
  }
  return m;
}

}  // namespace

size_t OrBytes(BYTE* destination, const BYTE* source, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    DWORD a, b;
    memcpy(&a, destination + i, 4);
    memcpy(&b, source + i, 4);
    a |= b;
    memcpy(destination + i, &a, 4);
  }
  for (; i < count; ++i) destination[i] = static_cast<BYTE>(destination[i] | source[i]);
  return count;
}

ULONG PreparePatternRecord(RenderPdev* pdev, const RECTL* rect, BRUSHOBJ* brush, ULONG code,
                           const POINTL* brushOrigin, PatternRecord* record, bool hasCallMask) {
  if (!pdev || !brush) return 0;
  RealizedBrush* rb = RealizedBrushOf(brush);
  if (!rb) return 0;
  const BYTE hi = static_cast<BYTE>(code >> 8), lo = static_cast<BYTE>(code);
  if (!rb->Pattern || hi == 0 || lo == 0 || !Drawable(hi) || !Drawable(lo)) return 0;
  if (hi != lo && !rb->Mask && !hasCallMask) return 0;
  if (!record) return 1;
  if (!record->brush) record->brush = rb;
  record->bitsPerPixel = static_cast<LONG>(FormatBitsPerPixel(rb->PatternFormat));
  if (!record->image) {
    record->image = PreparePatternImage(pdev, rb, brushOrigin);
    if (!record->image) return 0;
    if (rb->Mask) record->mask = PreparePatternMask(pdev, rb, brushOrigin);
  }
  if (!rect) return 1;
  FreeTiled(record);
  // A pattern larger than the area (in device pixels, inside the planes)
  // is cut to what the area shows of it: the copies below then cost what
  // the page shows, not what the brush holds.
  SURFOBJ* image = record->image;
  SURFOBJ* mask = record->mask;
  SURFOBJ* windowImage = nullptr;
  SURFOBJ* windowMask = nullptr;
  {
    const long long areaL = rect->left, areaT = rect->top;
    const long long areaR = rect->right < PlanePixelsPerRow(pdev) ? rect->right : PlanePixelsPerRow(pdev);
    const long long rows = static_cast<long long>(PlaneRowsAllocated(pdev));
    const long long areaB = rect->bottom < rows ? rect->bottom : rows;
    const long long pw = image->sizlBitmap.cx;
    const long long ph = image->sizlBitmap.cy < 0 ? -static_cast<long long>(image->sizlBitmap.cy) : image->sizlBitmap.cy;
    const bool sameMask = !mask || (mask->sizlBitmap.cx == image->sizlBitmap.cx &&
                                    (mask->sizlBitmap.cy < 0 ? -mask->sizlBitmap.cy : mask->sizlBitmap.cy) == ph);
    if (areaR > areaL && areaB > areaT && sameMask && (pw > areaR - areaL || ph > areaB - areaT)) {
      windowImage = PatternWindow(image, areaL, areaT, areaR - areaL, areaB - areaT);
      if (windowImage && mask) {
        windowMask = PatternWindow(mask, areaL, areaT, areaR - areaL, areaB - areaT);
        if (!windowMask) {
          FreeSurfaceCopy(windowImage);
          windowImage = nullptr;
        }
      }
      if (windowImage) {
        image = windowImage;
        if (windowMask) mask = windowMask;
      }
    }
  }
  const long long c = image->sizlBitmap.cx;
  if (c <= 0) {
    FreeSurfaceCopy(windowImage);
    FreeSurfaceCopy(windowMask);
    return 0;
  }
  long long l = rect->left, r = rect->right;
  if (RasterLineMode(pdev) == LineMode::Doubled300) {
    l *= 2;
    r *= 2;
  }
  long long n = (c + Mod(l, c) + r - l - 1) / c;
  if (n < 1) n = 1;
  if (n > 0x7FFFFFFF / c) n = 0x7FFFFFFF / c;
  // A window already covers the area: the fill repeats it from the device
  // origin itself.
  if (windowImage) n = 1;
  // Repeated across; the untiled copies when a repeat cannot be had.
  SIZEL counts = {static_cast<LONG>(n), 1};
  SURFOBJ* tiledImage = n > 1 ? TileBitmap(image, &counts) : nullptr;
  SURFOBJ* tiledMask = mask;
  if (tiledImage && mask) {
    tiledMask = TileBitmap(mask, &counts);
    if (!tiledMask) {
      FreeSurfaceCopy(tiledImage);
      tiledImage = nullptr;
      tiledMask = mask;
    }
  }
  if (tiledMask != windowMask) FreeSurfaceCopy(windowMask);
  SURFOBJ* converted = ConvertTo24(tiledImage ? tiledImage : image, rb);
  if (tiledImage) FreeSurfaceCopy(tiledImage);
  FreeSurfaceCopy(windowImage);
  record->tiledMask = tiledMask;
  if (!converted) return 0;
  record->tiledImage = converted;
  if (!record->header) {
    record->header = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, kHeaderBytes));
    if (!record->header) return 0;
  }
  BITMAPINFOHEADER* h = record->header;
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = converted->sizlBitmap.cx;
  h->biHeight = -(converted->sizlBitmap.cy < 0 ? -converted->sizlBitmap.cy : converted->sizlBitmap.cy);
  h->biPlanes = 1;
  h->biBitCount = 24;
  h->biCompression = COLOR_SOURCE_SURFACE;
  h->biSizeImage = converted->cjBits;
  return 1;
}

void FreePatternRecord(RenderPdev*, PatternRecord* record) {
  if (!record) return;
  if (record->header) GlobalFree(record->header);
  record->header = nullptr;
  FreeTiled(record);
  if (record->image) FreeSurfaceCopy(record->image);
  if (record->mask) FreeSurfaceCopy(record->mask);
  record->image = nullptr;
  record->mask = nullptr;
}

namespace {

// Rows of the area a pattern taller than them is prepared and filled by at
// a time: its 24-bit copy then holds only that many rows.
constexpr LONG kPatternStripRows = 1024;

BOOL FillPreparedPattern(PlaneVariant v, RenderPdev* pdev, RECTL* rect, ULONG code, PatternRecord* record,
                         SURFOBJ* callMask, POINTL* callMaskOrigin, PatternRows* rows);

}  // namespace

BOOL FillPattern(PlaneVariant v, SURFOBJ* target, XLATEOBJ*, RECTL* rect, BRUSHOBJ* brush, POINTL* brushOrigin,
                 ULONG code, PatternRecord* record, SURFOBJ* callMask, POINTL* callMaskOrigin, PatternRows* rows) {
  if (!brush || !target) return FALSE;
  RenderPdev* pdev = PdevOf(target);
  if (!pdev) return FALSE;
  if (!rect) return PreparePatternRecord(pdev, nullptr, brush, code, brushOrigin, nullptr, callMask != nullptr);
  MapRectToDevice(pdev, rect);
  if (rect->left >= rect->right || rect->top >= rect->bottom) return TRUE;
  if (record) return FillPreparedPattern(v, pdev, rect, code, record, callMask, callMaskOrigin, rows);
  PatternRecord* own = static_cast<PatternRecord*>(GlobalAlloc(GPTR, sizeof(PatternRecord)));
  if (!own) return FALSE;
  struct OwnRecord {
    RenderPdev* pdev;
    PatternRecord* own;
    ~OwnRecord() {
      FreePatternRecord(pdev, own);
      GlobalFree(own);
    }
  } ownRecord{pdev, own};
  // The brush's device image first: a pattern taller than a strip is filled
  // strip by strip (unless the call has a mask of its own, which is laid
  // over the whole area).
  if (!PreparePatternRecord(pdev, nullptr, brush, code, brushOrigin, own, callMask != nullptr)) return FALSE;
  const LONG imageRows = own->image ? (own->image->sizlBitmap.cy < 0 ? -own->image->sizlBitmap.cy
                                                                     : own->image->sizlBitmap.cy)
                                    : 0;
  const bool strips = !callMask && imageRows > kPatternStripRows;
  for (long long top = rect->top; top < rect->bottom;) {
    const long long bottom = strips && rect->bottom - top > kPatternStripRows ? top + kPatternStripRows : rect->bottom;
    RECTL part = {rect->left, static_cast<LONG>(top), rect->right, static_cast<LONG>(bottom)};
    if (!PreparePatternRecord(pdev, &part, brush, code, brushOrigin, own, callMask != nullptr)) return FALSE;
    if (!FillPreparedPattern(v, pdev, &part, code, own, callMask, callMaskOrigin, nullptr)) return FALSE;
    top = bottom;
  }
  return TRUE;
}

namespace {

// ---- the rows of a region's bounds

// Pixels of a row converted at a time, as a rectangle first needs them.
constexpr long long kRowChunk = 64;
// The most the rows of a region take; a larger one is filled rectangle by
// rectangle.
constexpr long long kRowsMaxBytes = 8ll << 20;

// Lays the rows out for the record's tiles of cy rows. False when they
// cannot serve: a screen the colour module would replace with its own
// (whose phase is not the place's), or rows too large.
bool LayOutRows(PlaneVariant v, RenderPdev* pdev, PatternRows& rows, long long cy) {
  RECTL& b = rows.bounds;
  const LONG pixels = PlanePixelsPerRow(pdev);
  const long long allRows = static_cast<long long>(PlaneRowsAllocated(pdev));
  // From a whole byte of the planes on: a byte of the rows is then a byte
  // of the planes.
  b.left = b.left < 0 ? 0 : b.left - b.left % 8;
  if (b.top < 0) b.top = 0;
  if (b.right > pixels) b.right = pixels;
  if (b.bottom > allRows) b.bottom = static_cast<LONG>(allRows);
  if (b.left >= b.right || b.top >= b.bottom) return false;
  const long long width = static_cast<long long>(b.right) - b.left;
  const long long areaRows = static_cast<long long>(b.bottom) - b.top;
  const auto* set = reinterpret_cast<const HALFTONE_SCREEN_SET*>(
      &pdev->HalftoneScreenSet[v.color ? kScreenSetColorGraphics : kScreenSetMonoGraphics]);
  const long long bpp = v.twoBit ? 2 : 1;
  rows.rowBytes = (width * bpp + 7) / 8;
  rows.chunks = (width + kRowChunk - 1) / kRowChunk;
  long long slots = 0;
  for (int p = v.color ? PLANE_CYAN : PLANE_BLACK; p <= PLANE_BLACK; ++p) {
    const PLANE_SCREEN& s = set->planes[p];
    if (!s.width || !s.height || !s.matrix) return false;
    PatternRows::Plane& plane = rows.planes[p];
    // The rows of a whole number of tiles and of cells; those past the
    // bounds' rows are not looked for.
    const long long cell = s.height, step = cy / std::gcd(cy, cell);
    plane.period = step > areaRows / cell ? 0 : step * cell;
    plane.slots = plane.period ? plane.period : areaRows;
    slots += plane.slots;
  }
  if (slots > kRowsMaxBytes / rows.rowBytes) return false;
  for (int p = v.color ? PLANE_CYAN : PLANE_BLACK; p <= PLANE_BLACK; ++p) {
    PatternRows::Plane& plane = rows.planes[p];
    plane.bits = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(plane.slots * rows.rowBytes)));
    plane.done = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(plane.slots * rows.chunks)));
    if (!plane.bits || !plane.done) return false;
  }
  return true;
}

// Whether bits [bit0, bit1) of a row hold a 1.
bool AnyBits(const BYTE* row, long long bit0, long long bit1) {
  const long long first = bit0 >> 3, last = (bit1 - 1) >> 3;
  const BYTE head = static_cast<BYTE>(0xFF >> (bit0 & 7));
  const BYTE tail = (bit1 & 7) ? static_cast<BYTE>(0xFF << (8 - (bit1 & 7))) : BYTE{0xFF};
  if (first == last) return (row[first] & head & tail) != 0;
  BYTE acc = static_cast<BYTE>((row[first] & head) | (row[last] & tail));
  for (long long k = first + 1; k < last; ++k) acc = static_cast<BYTE>(acc | row[k]);
  return acc != 0;
}

// Fills the device rectangle from the region's rows, converting the parts
// of them it needs first. False when the rows cannot serve it (the caller
// fills it tile by tile): what the tile fill would draw, the ink it would
// report and the screen phase it would leave are the same.
bool FillFromRows(PlaneVariant v, RenderPdev* pdev, const RECTL& rect, BYTE hi, BYTE lo, PatternRecord* record,
                  PatternRows& rows, const SURFOBJ* brushMask, PreparedMask* prepared, bool foldBlack, long long cx,
                  long long cy) {
  if (rows.off) return false;
  if (!rows.ready) {
    rows.ready = true;
    if (!LayOutRows(v, pdev, rows, cy)) {
      rows.off = true;
      return false;
    }
  }
  // The area as the tile fill clips it.
  const LONG pixels = PlanePixelsPerRow(pdev);
  const long long allRows = static_cast<long long>(PlaneRowsAllocated(pdev));
  const long long L = rect.left, T = rect.top;
  const long long R = rect.right < pixels ? rect.right : pixels;
  const long long B = rect.bottom < allRows ? rect.bottom : allRows;
  if (L >= R || T >= B) return true;
  const RECTL& b = rows.bounds;
  if (L < b.left || T < b.top || R > b.right || B > b.bottom) return false;

  const long long bpp = v.twoBit ? 2 : 1;
  const ULONG planeCount = v.color ? kBandPlanesColor : kBandPlanesBlack;
  const int p0 = v.color ? kPlaneCyan : kPlaneBlack;
  auto rowOf = [&](int p, long long y) {
    const PatternRows::Plane& plane = rows.planes[p];
    const long long slot = plane.period ? y % plane.period : y - b.top;
    return plane.bits + static_cast<size_t>(slot * rows.rowBytes);
  };
  auto doneOf = [&](int p, long long y) {
    const PatternRows::Plane& plane = rows.planes[p];
    const long long slot = plane.period ? y % plane.period : y - b.top;
    return plane.done + static_cast<size_t>(slot * rows.chunks);
  };

  // The parts of the rows the rectangle covers that are not converted yet:
  // runs of chunks that lack the same planes, a tile's piece at a time,
  // into those planes' rows.
  HANDLE transform = (v.color && record->bitsPerPixel == 1) ? pdev->ColorModules.TransformB
                                                            : pdev->ColorModules.TransformA;
  HalftoneScreenSet* screens = &pdev->HalftoneScreenSet[v.color ? kScreenSetColorGraphics : kScreenSetMonoGraphics];
  const long long c0 = (L - b.left) / kRowChunk, c1 = (R - 1 - b.left) / kRowChunk;
  for (long long y = T; y < B; ++y) {
    BYTE* done[4] = {nullptr, nullptr, nullptr, nullptr};
    BYTE* bits[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int p = p0; p < 4; ++p) {
      done[p] = doneOf(p, y);
      bits[p] = rowOf(p, y);
    }
    auto lacking = [&](long long c) {
      unsigned m = 0;
      for (int p = p0; p < 4; ++p)
        if (!done[p][c]) m |= 1u << p;
      return m;
    };
    for (long long c = c0; c <= c1;) {
      const unsigned need = lacking(c);
      long long e = c + 1;
      while (e <= c1 && lacking(e) == need) ++e;
      if (need) {
        BYTE* planes[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int p = p0; p < 4; ++p)
          if (need & (1u << p)) planes[p] = bits[p];
        PlaneBandDescriptor descriptor;
        SetPlaneBandDescriptor(&descriptor, static_cast<ULONG>(b.right - b.left), 1, static_cast<ULONG>(rows.rowBytes),
                               planeCount, v.twoBit, planes);
        const long long from = b.left + c * kRowChunk;
        const long long to = b.left + e * kRowChunk < b.right ? b.left + e * kRowChunk : b.right;
        const long long ty = y % cy;
        for (long long x = from; x < to;) {
          const long long tx = x % cx;
          const long long w = to - x < cx - tx ? to - x : cx - tx;
          const RECTL source = {static_cast<LONG>(tx), static_cast<LONG>(ty), static_cast<LONG>(tx + w),
                                static_cast<LONG>(ty + 1)};
          const RECTL dest = {static_cast<LONG>(x - b.left), 0, static_cast<LONG>(x - b.left + w), 1};
          SetScreenPhase(screens, static_cast<LONG>(x), static_cast<LONG>(y));
          if (!CallColorModule(pdev, v, transform, record, &source, &dest, &descriptor, screens)) {
            rows.off = true;
            return false;
          }
          x += w;
        }
        for (int p = p0; p < 4; ++p)
          if (need & (1u << p)) memset(done[p] + c, 1, static_cast<size_t>(e - c));
      }
      c = e;
    }
  }

  // The ink of the rectangle's bits, before black is folded into the others.
  const long long at0 = (L - b.left) * bpp, at1 = (R - b.left) * bpp;
  if (v.color) {
    DWORD ink = COLOR_RESULT_OK;
    for (int p = 0; p < 4; ++p)
      for (long long y = T; y < B; ++y)
        if (AnyBits(rowOf(p, y), at0, at1)) {
          ink |= static_cast<DWORD>(COLOR_INK_CYAN << p);
          break;
        }
    pdev->InkFlags |= ink;
  }

  // Plane byte k is byte k - base of a row.
  const long long bit0 = L * bpp, bit1 = R * bpp;
  const long long base = static_cast<long long>(b.left) * bpp / 8;
  const long long first = bit0 >> 3, last = (bit1 - 1) >> 3;
  std::vector<BYTE> folded;
  if (foldBlack && hi == lo) {
    try {
      folded.resize(static_cast<size_t>(last - first + 1));
    } catch (...) {
      return false;
    }
  }
  for (ULONG i = 0; i < planeCount; ++i) {
    const int p = v.color ? static_cast<int>(i) : kPlaneBlack;
    BYTE* plane = pdev->PlaneBuffers[p];
    if (!plane) continue;
    MarkInkedRows(pdev, p, T, B);
    for (long long y = T; y < B; ++y) {
      const BYTE* trow = rowOf(p, y);
      const BYTE* krow = foldBlack && p != kPlaneBlack ? rowOf(kPlaneBlack, y) : nullptr;
      BYTE* row = plane + static_cast<size_t>(y) * pdev->BytesPerLine;
      if (hi == lo) {
        const BYTE* operands = trow + (first - base);
        if (krow) {
          const size_t n = static_cast<size_t>(last - first + 1);
          memcpy(folded.data(), operands, n);
          OrBytes(folded.data(), krow + (first - base), n);
          operands = folded.data();
        }
        MergePlaneRowBytes(row, bit0, bit1, hi, operands);
        continue;
      }
      auto operand = [&](long long k) {
        return krow ? static_cast<BYTE>(trow[k - base] | krow[k - base]) : trow[k - base];
      };
      const long long my = y % cy;
      auto maskByte = [&](long long k) -> BYTE {
        BYTE m = 0xFF;
        if (brushMask) m = BrushMaskByte(brushMask, k, bpp, [&](long long x) { return x % cx; }, my);
        if (prepared) m = static_cast<BYTE>(m & prepared->At(static_cast<LONG>(y), k, L * bpp));
        return m;
      };
      MergePlaneRow(row, bit0, bit1, hi, lo, operand, maskByte);
    }
  }
  // The phase the tile fill leaves: that of its last tile.
  const long long lastX = (R - 1) / cx * cx > L ? (R - 1) / cx * cx : L;
  const long long lastY = (B - 1) / cy * cy > T ? (B - 1) / cy * cy : T;
  SetScreenPhase(screens, static_cast<LONG>(lastX), static_cast<LONG>(lastY));
  return true;
}

}  // namespace

void FreePatternRows(PatternRows* rows) {
  if (!rows) return;
  for (PatternRows::Plane& plane : rows->planes) {
    if (plane.bits) GlobalFree(plane.bits);
    if (plane.done) GlobalFree(plane.done);
  }
  *rows = PatternRows{};
}

namespace {

// Fills the device rectangle from a record prepared for it.
BOOL FillPreparedPattern(PlaneVariant v, RenderPdev* pdev, RECTL* rect, ULONG code, PatternRecord* record,
                         SURFOBJ* callMask, POINTL* callMaskOrigin, PatternRows* rows) {
  struct Cleanup {
    BYTE* planes = nullptr;
    ~Cleanup() {
      if (planes) GlobalFree(planes);
    }
  } cleanup;
  if (!record->tiledImage || !record->header) return FALSE;
  const BYTE hi = static_cast<BYTE>(code >> 8), lo = static_cast<BYTE>(code);
  const long long cx = record->tiledImage->sizlBitmap.cx;
  const long long cy = record->tiledImage->sizlBitmap.cy < 0 ? -static_cast<long long>(record->tiledImage->sizlBitmap.cy)
                                                             : record->tiledImage->sizlBitmap.cy;
  if (cx <= 0 || cy <= 0) return FALSE;
  const SURFOBJ* brushMask = hi != lo ? record->tiledMask : nullptr;
  PreparedMask prepared;
  const bool useCallMask = callMask && hi != lo;
  if (useCallMask) {
    POINTL origin = callMaskOrigin ? *callMaskOrigin : POINTL{0, 0};
    if (!prepared.Prepare(pdev, v.twoBit, callMask, &origin, *rect)) return FALSE;
  }
  const long long bpp = v.twoBit ? 2 : 1;
  const long long ppb = 8 / bpp;
  // A piece starts up to ppb - 1 pixels into its temporary row: the rows
  // have room for that many pixels past the pattern's width.
  const long long tempWidth = cx + ppb - 1;
  const unsigned long long rowBytes = static_cast<unsigned long long>((tempWidth * bpp + 31) / 32 * 4);
  const ULONG planeCount = v.color ? kBandPlanesColor : kBandPlanesBlack;
  const unsigned long long planeBytes = rowBytes * static_cast<unsigned long long>(cy);
  if (tempWidth > 0x7FFFFFFF || planeBytes > 0x7FFFFFFFull / planeCount) return FALSE;
  const bool foldBlack =
      v.color && ((code == 0xA0A0 && !(pdev->DevMode.Private.BrushFlags & BRUSH_PATTERN_UNSCALED)) || code == 0x9696);
  if (rows && FillFromRows(v, pdev, *rect, hi, lo, record, *rows, brushMask, useCallMask ? &prepared : nullptr,
                           foldBlack, cx, cy))
    return TRUE;
  cleanup.planes = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(planeBytes * planeCount)));
  if (!cleanup.planes) return FALSE;
  BYTE* temp[4] = {nullptr, nullptr, nullptr, nullptr};
  for (ULONG p = 0; p < planeCount; ++p)
    temp[v.color ? p : kPlaneBlack] = cleanup.planes + static_cast<size_t>(p) * static_cast<size_t>(planeBytes);
  PlaneBandDescriptor descriptor;
  SetPlaneBandDescriptor(&descriptor, static_cast<ULONG>(tempWidth), static_cast<ULONG>(cy),
                         static_cast<ULONG>(rowBytes), planeCount, v.twoBit, temp);
  HANDLE transform = (v.color && record->bitsPerPixel == 1) ? pdev->ColorModules.TransformB
                                                            : pdev->ColorModules.TransformA;
  HalftoneScreenSet* screens = &pdev->HalftoneScreenSet[v.color ? kScreenSetColorGraphics : kScreenSetMonoGraphics];
  // Tiles of cx x cy aligned to the device origin, inside the planes.
  RECTL area = *rect;
  const LONG pixels = PlanePixelsPerRow(pdev);
  const size_t allRows = PlaneRowsAllocated(pdev);
  if (area.right > pixels) area.right = pixels;
  if (static_cast<unsigned long long>(area.bottom) > allRows) area.bottom = static_cast<LONG>(allRows);
  if (area.left >= area.right || area.top >= area.bottom) return TRUE;
  const long long L = rect->left, T = rect->top, R = area.right, B = area.bottom;
  const long long tx0 = Mod(L, cx), ty0 = Mod(T, cy);
  for (long long y0 = T, ty = ty0; y0 < B; y0 += cy - ty, ty = 0) {
    const long long y1 = y0 + (cy - ty) < B ? y0 + (cy - ty) : B;
    for (long long x0 = L, tx = tx0; x0 < R; x0 += cx - tx, tx = 0) {
      const long long x1 = x0 + (cx - tx) < R ? x0 + (cx - tx) : R;
      const long long w = x1 - x0, h = y1 - y0;
      const long long dx = Mod(x0, ppb);
      const RECTL source = {static_cast<LONG>(tx), static_cast<LONG>(ty), static_cast<LONG>(tx + w),
                            static_cast<LONG>(ty + h)};
      const RECTL dest = {static_cast<LONG>(dx), 0, static_cast<LONG>(dx + w), static_cast<LONG>(h)};
      SetScreenPhase(screens, static_cast<LONG>(x0), static_cast<LONG>(y0));
      const DWORD ink = CallColorModule(pdev, v, transform, record, &source, &dest, &descriptor, screens);
      if (v.color) pdev->InkFlags |= ink;
      if (foldBlack)
        for (int p = 0; p < 3; ++p) OrBytes(temp[p], temp[kPlaneBlack], static_cast<size_t>(planeBytes));
      const long long bit0 = x0 * bpp, bit1 = x1 * bpp;
      const long long rowBits = static_cast<long long>(rowBytes) * 8;
      for (ULONG i = 0; i < planeCount; ++i) {
        const int p = v.color ? static_cast<int>(i) : kPlaneBlack;
        BYTE* plane = pdev->PlaneBuffers[p];
        if (!plane) continue;
        MarkInkedRows(pdev, p, y0, y1);
        for (long long y = y0; y < y1; ++y) {
          const BYTE* trow = temp[p] + static_cast<size_t>(y - y0) * rowBytes;
          BYTE* row = plane + static_cast<size_t>(y) * pdev->BytesPerLine;
          auto operand = [&](long long k) { return ReadRowBits(trow, rowBits, k * 8 - bit0 + dx * bpp); };
          if (hi == lo) {
            MergePlaneRow(row, bit0, bit1, hi, hi, operand, [](long long) -> BYTE { return 0xFF; });
            continue;
          }
          auto maskByte = [&](long long k) -> BYTE {
            BYTE m = 0xFF;
            if (brushMask)
              m = BrushMaskByte(brushMask, k, bpp, [&](long long x) { return tx + (x - x0); }, ty + (y - y0));
            if (useCallMask) m = static_cast<BYTE>(m & prepared.At(static_cast<LONG>(y), k, L * bpp));
            return m;
          };
          MergePlaneRow(row, bit0, bit1, hi, lo, operand, maskByte);
        }
      }
    }
  }
  return TRUE;
}

}  // namespace

BOOL DispatchPatternFill(SURFOBJ* target, XLATEOBJ* xlo, RECTL* rect, BRUSHOBJ* brush, POINTL* brushOrigin,
                         ULONG code, PatternRecord* record, SURFOBJ* callMask, POINTL* callMaskOrigin,
                         PatternRows* rows) {
  RenderPdev* pdev = PdevOf(target);
  if (!pdev) return FALSE;
  return FillPattern(PlaneVariantOf(pdev), target, xlo, rect, brush, brushOrigin, code, record, callMask,
                     callMaskOrigin, rows);
}
