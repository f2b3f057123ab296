// Device-independent bitmaps and the blits: StretchDIBits,
// SetDIBitsToDevice, PatBlt, BitBlt and StretchBlt.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/dc_draw_internal.h"
#include "platform/gdi/dc_surface.h"

namespace platform::draw {
namespace {

// The platform's default palette: DIB_PAL_COLORS indexes take its colours.
const ULONG kDefaultPalette[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                   0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                                   0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

struct DibHeader {
  LONG width = 0, height = 0;
  int bpp = 0;
  DWORD compression = BI_RGB;
  DWORD clrUsed = 0;
  bool core = false;
  size_t headerSize = 0;
  size_t colors = 0;     // entries of the colour table
  size_t masksSize = 0;  // BI_BITFIELDS masks after a 40-byte header
};

// infoSize: the bytes readable at bmi (SIZE_MAX when the caller vouches
// for the header's own sizes).
bool ReadHeader(const BITMAPINFO* bmi, size_t infoSize, DibHeader& h) {
  if (!bmi || infoSize < sizeof(DWORD)) return false;
  DWORD size;
  memcpy(&size, bmi, 4);
  if (size > infoSize) return false;
  if (size == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER c;
    memcpy(&c, bmi, sizeof(c));
    h.core = true;
    h.width = c.bcWidth;
    h.height = c.bcHeight;
    h.bpp = c.bcBitCount;
    if (c.bcPlanes != 1) return false;
  } else if (size >= sizeof(BITMAPINFOHEADER) && size <= 1024) {
    const BITMAPINFOHEADER& b = bmi->bmiHeader;
    h.width = b.biWidth;
    h.height = b.biHeight;
    h.bpp = b.biBitCount;
    h.compression = b.biCompression;
    h.clrUsed = b.biClrUsed;
    if (b.biPlanes != 1) return false;
    if (h.compression == BI_BITFIELDS && size == sizeof(BITMAPINFOHEADER)) h.masksSize = 12;
  } else {
    return false;
  }
  h.headerSize = size;
  if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32) return false;
  if (h.compression != BI_RGB && !(h.compression == BI_BITFIELDS && (h.bpp == 16 || h.bpp == 32))) return false;
  if (h.width <= 0 || h.height == 0 || h.height == static_cast<LONG>(0x80000000)) return false;
  if (h.bpp <= 8) {
    size_t full = size_t(1) << h.bpp;
    h.colors = h.clrUsed && h.clrUsed < full ? h.clrUsed : full;
  } else {
    h.colors = std::min<size_t>(h.clrUsed, 256);
  }
  return true;
}

}  // namespace

size_t DibInfoSize(const BITMAPINFO* bmi, UINT usage, size_t infoSize) {
  DibHeader h;
  if (!ReadHeader(bmi, infoSize, h)) return 0;
  size_t entry = usage == DIB_PAL_COLORS ? 2 : (h.core ? 3 : 4);
  return h.headerSize + h.masksSize + h.colors * entry;
}

bool DibToBitmap(const BITMAPINFO* bmi, size_t infoSize, const void* bits, size_t bitsSize, UINT usage,
                 DcBitmap& out, LONG* heightOut) {
  DibHeader h;
  if (!ReadHeader(bmi, infoSize, h) || !bits || usage > DIB_PAL_COLORS) return false;
  // The colour table and the masks lie inside the header block.
  const size_t tableEnd = DibInfoSize(bmi, usage, infoSize);
  if (!tableEnd || infoSize < tableEnd) return false;
  LONG rows = h.height < 0 ? -h.height : h.height;
  // Larger than a page of 64M pixels is taken as damage.
  if (static_cast<uint64_t>(h.width) * static_cast<uint64_t>(rows) > (uint64_t(1) << 26)) return false;
  size_t stride = ((static_cast<size_t>(h.width) * h.bpp + 31) / 32) * 4;
  size_t need = stride * static_cast<size_t>(rows);
  if (bitsSize < need) return false;
  static const ULONG kFormats[33] = {0, BMF_1BPP, 0, 0, BMF_4BPP, 0, 0, 0, BMF_8BPP, 0, 0, 0, 0, 0, 0, 0, BMF_16BPP,
                                     0, 0, 0, 0, 0, 0, 0, BMF_24BPP, 0, 0, 0, 0, 0, 0, 0, BMF_32BPP};
  out = DcBitmap();
  out.format = kFormats[h.bpp];
  out.width = h.width;
  out.height = rows;
  out.stride = static_cast<LONG>(stride);
  out.topDown = true;
  out.bits.resize(need);
  const BYTE* src = static_cast<const BYTE*>(bits);
  if (h.height < 0) {
    memcpy(out.bits.data(), src, need);
  } else {
    for (LONG y = 0; y < rows; ++y)
      memcpy(out.bits.data() + stride * static_cast<size_t>(y), src + stride * static_cast<size_t>(rows - 1 - y),
             stride);
  }
  const BYTE* table = reinterpret_cast<const BYTE*>(bmi) + h.headerSize + h.masksSize;
  if (h.bpp <= 8) {
    for (size_t i = 0; i < h.colors; ++i) {
      if (usage == DIB_PAL_COLORS) {
        WORD idx;
        memcpy(&idx, table + 2 * i, 2);
        out.palette.push_back(kDefaultPalette[idx % 20]);
      } else {
        const BYTE* e = table + (h.core ? 3 : 4) * i;
        out.palette.push_back((ULONG(e[2]) << 16) | (ULONG(e[1]) << 8) | e[0]);
      }
    }
  }
  if (h.compression == BI_BITFIELDS) {
    DWORD m[3];
    memcpy(m, reinterpret_cast<const BYTE*>(bmi) + sizeof(BITMAPINFOHEADER), sizeof(m));
    out.redMask = m[0];
    out.greenMask = m[1];
    out.blueMask = m[2];
  }
  if (heightOut) *heightOut = h.height;
  return true;
}

}  // namespace platform::draw

using namespace platform::draw;
using platform::DcBitmap;
using platform::DcBrush;
using platform::DcDrawState;
using platform::DcPen;
using platform::DeviceOp;

namespace {

ULONG Rop4Of(DWORD rop) {
  ULONG r3 = (rop >> 16) & 0xFF;
  return r3 | (r3 << 8);
}
bool UsesSource(DWORD rop) {
  BYTE r = static_cast<BYTE>(rop >> 16);
  return ((r >> 2) & 0x33) != (r & 0x33);
}
bool UsesPattern(DWORD rop) {
  BYTE r = static_cast<BYTE>(rop >> 16);
  return ((r >> 4) & 0x0F) != (r & 0x0F);
}

bool ClipEmpty(const platform::DcRegion& r) { return !r.whole && r.rects.empty(); }

void AddPattern(const DcAttrs& a, DWORD rop, DeviceOp& op) {
  if (UsesPattern(rop)) op.brush = MakeBrush(a, a.brushObj);
}

// A source rectangle [sx0, sx1) x [sy0, sy1) drawn to the device rectangle
// [dx0, dx1) x [dy0, dy1), both clipped to the bitmap. False when nothing
// of the source is left.
bool ClipSource(LONG w, LONG h, double& sx0, double& sy0, double& sx1, double& sy1, double& dx0, double& dy0,
                double& dx1, double& dy1) {
  auto cut = [](double& s0, double& s1, double& d0, double& d1, double lo, double hi) {
    if (s1 <= s0) return false;
    double k = (d1 - d0) / (s1 - s0);
    if (s0 < lo) {
      d0 += (lo - s0) * k;
      s0 = lo;
    }
    if (s1 > hi) {
      d1 -= (s1 - hi) * k;
      s1 = hi;
    }
    return s1 > s0;
  };
  return cut(sx0, sx1, dx0, dx1, 0, w) && cut(sy0, sy1, dy0, dy1, 0, h);
}

// One axis of a blit: source [s0, s1) drawn onto device [d0, d1) (d1 < d0
// when mirrored).
struct BlitSpan {
  double s0, s1, d0, d1;
};

// Destinations are cut to this far from the device origin: every coordinate
// a driver then gets, doubled or turned with its page, stays well inside
// LONG, and nothing visible is lost.
constexpr double kFarDevice = 1 << 24;

// The pieces of a span whose destination reaches past kFarDevice: the
// source pixels that reach into the window, with their exact destination
// edges, the first and the last of them on their own when their edge lies
// outside (one source pixel covers its whole span alike, so its
// destination can be cut to the window without moving anything).
int SplitFarSpan(const BlitSpan& span, BlitSpan out[3]) {
  const double lo = -kFarDevice, hi = kFarDevice;
  auto inside = [&](double d) { return d >= lo && d <= hi; };
  if (inside(span.d0) && inside(span.d1)) {
    out[0] = span;
    return 1;
  }
  const double k = (span.d1 - span.d0) / (span.s1 - span.s0);  // device pixels per source pixel, signed
  auto dest = [&](double at) { return span.d0 + (at - span.s0) * k; };
  // Just past the window: a cut edge still covers all of it.
  auto cut = [&](double d) { return std::min(hi + 1, std::max(lo - 1, d)); };
  // The source positions of the window's ends, in source order, and the
  // source pixels that reach into the window.
  double a = span.s0 + (lo - span.d0) / k, b = span.s0 + (hi - span.d0) / k;
  if (a > b) std::swap(a, b);
  const double first = std::max(span.s0, std::floor(a)), last = std::min(span.s1, std::ceil(b));
  if (!(first < last)) return 0;
  int n = 0;
  double from = first, to = last;
  if (!inside(dest(first))) {
    from = std::min(last, std::floor(first) + 1);
    out[n++] = BlitSpan{first, from, cut(dest(first)), cut(dest(from))};
  }
  if (from < to && !inside(dest(last))) to = std::max(from, std::ceil(last) - 1);
  if (from < to) out[n++] = BlitSpan{from, to, dest(from), dest(to)};
  if (to < last) out[n++] = BlitSpan{to, last, cut(dest(to)), cut(dest(last))};
  return n;
}

// Draws the bitmap's source rectangle (top-down rows) into the logical
// destination rectangle.
BOOL BlitBitmap(HDC hdc, DcDrawState* s, DcBitmap&& bm, double xDest, double yDest, double wDest, double hDest,
                double sx0, double sy0, double sx1, double sy1, DWORD rop) {
  const DcAttrs& a = s->a;
  DPoint p0 = ToDevice(a, xDest, yDest), p1 = ToDevice(a, xDest + wDest, yDest + hDest);
  double dx0 = p0.x, dy0 = p0.y, dx1 = p1.x, dy1 = p1.y;
  if (!ClipSource(bm.width, bm.height, sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1)) return TRUE;
  DeviceOp op;
  op.clip = OpClip(*s);
  if (ClipEmpty(op.clip)) return TRUE;
  op.rop4 = Rop4Of(rop);
  AddPattern(a, rop, op);
  op.hasSource = true;
  op.source = std::move(bm);
  op.stretchMode = static_cast<ULONG>(a.stretchMode);
  BlitSpan across[3], down[3];
  const int nx = SplitFarSpan(BlitSpan{sx0, sx1, dx0, dx1}, across);
  const int ny = SplitFarSpan(BlitSpan{sy0, sy1, dy0, dy1}, down);
  BOOL ok = TRUE;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const BlitSpan& x = across[i];
      const BlitSpan& y = down[j];
      RECTL dest{RoundL(x.d0), RoundL(y.d0), RoundL(x.d1), RoundL(y.d1)};
      RECTL src{RoundL(x.s0), RoundL(y.s0), RoundL(x.s1), RoundL(y.s1)};
      if (dest.left == dest.right || dest.top == dest.bottom || src.left == src.right || src.top == src.bottom)
        continue;
      // Extents in 64 bits: a destination may still span most of the LONG range.
      const int64_t dw = int64_t{dest.right} - dest.left, dh = int64_t{dest.bottom} - dest.top;
      const int64_t sw = int64_t{src.right} - src.left, sh = int64_t{src.bottom} - src.top;
      op.dest = dest;
      if (dw == sw && dh == sh) {
        op.kind = DeviceOp::Blit;
        op.srcOrigin = POINTL{src.left, src.top};
      } else {
        op.kind = DeviceOp::Stretch;
        op.srcRect = src;
      }
      if (!Submit(hdc, op)) ok = FALSE;
    }
  return ok;
}

}  // namespace

namespace platform::draw {

int StretchDIBitsSized(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                       int SrcWidth, int SrcHeight, const VOID* lpBits, size_t bitsSize, const BITMAPINFO* lpbmi,
                       size_t infoSize, UINT iUsage, DWORD rop) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return 0;
  if (!lpbmi || iUsage > DIB_PAL_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int64_t lines = SrcHeight < 0 ? -static_cast<int64_t>(SrcHeight) : SrcHeight;
  const int result = static_cast<int>(std::min<int64_t>(lines, INT32_MAX));
  if (!UsesSource(rop)) {
    // No source: the destination and the pattern only.
    if (!PatBlt(hdc, xDest, yDest, DestWidth, DestHeight, rop)) return 0;
    return result;
  }
  DcBitmap bm;
  LONG height = 0;
  if (!DibToBitmap(lpbmi, infoSize, lpBits, bitsSize, iUsage, bm, &height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!SrcWidth || !SrcHeight || !DestWidth || !DestHeight) return 0;
  // Mirroring: a negative source extent turns the destination over. The
  // destination is kept in doubles: its far edge may lie past the int range.
  double sx0 = xSrc, sx1 = static_cast<double>(xSrc) + SrcWidth;
  double sy0 = ySrc, sy1 = static_cast<double>(ySrc) + SrcHeight;
  double xd = xDest, yd = yDest, wd = DestWidth, hd = DestHeight;
  if (sx1 < sx0) {
    std::swap(sx0, sx1);
    xd += wd;
    wd = -wd;
  }
  if (sy1 < sy0) {
    std::swap(sy0, sy1);
    yd += hd;
    hd = -hd;
  }
  // A bottom-up DIB counts its source rows from the bottom.
  if (height > 0) {
    double t0 = bm.height - sy1, t1 = bm.height - sy0;
    sy0 = t0;
    sy1 = t1;
  }
  return BlitBitmap(hdc, s, std::move(bm), xd, yd, wd, hd, sx0, sy0, sx1, sy1, rop) ? result : 0;
}

int SetDIBitsToDeviceSized(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                           UINT cLines, const VOID* lpvBits, size_t bitsSize, const BITMAPINFO* lpbmi,
                           size_t infoSize, UINT ColorUse) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return 0;
  size_t info = lpbmi ? DibInfoSize(lpbmi, ColorUse, infoSize) : 0;
  if (!info || !lpvBits || ColorUse > DIB_PAL_COLORS || cLines == 0 || cLines > 0x10000 || w > 0x10000 ||
      h > 0x10000 || StartScan > 0x10000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (lpbmi->bmiHeader.biSize == sizeof(BITMAPCOREHEADER)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // The bits hold cLines scan lines from StartScan: a DIB of that height.
  std::vector<BYTE> header(reinterpret_cast<const BYTE*>(lpbmi), reinterpret_cast<const BYTE*>(lpbmi) + info);
  const LONG fullHeight = lpbmi->bmiHeader.biHeight;
  const bool bottomUp = fullHeight > 0;
  const int64_t full = bottomUp ? fullHeight : -static_cast<int64_t>(fullHeight);
  const LONG part = static_cast<LONG>(
      std::min<int64_t>(cLines, std::max<int64_t>(full - static_cast<int64_t>(StartScan), 0)));
  if (part <= 0) return 0;
  BITMAPINFOHEADER bih;
  memcpy(&bih, header.data(), sizeof(bih));
  bih.biHeight = bottomUp ? part : -part;
  bih.biSizeImage = 0;
  memcpy(header.data(), &bih, sizeof(bih));
  DcBitmap bm;
  if (!DibToBitmap(reinterpret_cast<const BITMAPINFO*>(header.data()), info, lpvBits, bitsSize, ColorUse, bm)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Rows of the whole image (top-down) that the part holds.
  const double partTop = bottomUp ? static_cast<double>(full) - StartScan - part : static_cast<double>(StartScan);
  double sy0 = bottomUp ? static_cast<double>(full) - ySrc - static_cast<double>(h) : ySrc;
  double sy1 = sy0 + h;
  double sx0 = xSrc, sx1 = static_cast<double>(xSrc) + w;
  // One source pixel is one device pixel: the destination is placed in
  // device pixels from the logical point.
  DPoint d = ToDevice(s->a, xDest, yDest);
  LONG dx = RoundL(d.x), dy = RoundL(d.y);
  DeviceOp op;
  op.clip = OpClip(*s);
  if (ClipEmpty(op.clip)) return static_cast<int>(part);
  double px0 = sx0, py0 = sy0 - partTop, px1 = sx1, py1 = sy1 - partTop;
  double ddx0 = dx, ddy0 = dy, ddx1 = dx + static_cast<double>(w), ddy1 = dy + static_cast<double>(h);
  if (!ClipSource(bm.width, bm.height, px0, py0, px1, py1, ddx0, ddy0, ddx1, ddy1)) return static_cast<int>(part);
  op.kind = DeviceOp::Blit;
  op.rop4 = 0xCCCC;
  op.hasSource = true;
  op.dest = RECTL{RoundL(ddx0), RoundL(ddy0), RoundL(ddx1), RoundL(ddy1)};
  op.srcOrigin = POINTL{RoundL(px0), RoundL(py0)};
  op.source = std::move(bm);
  return Submit(hdc, op) ? static_cast<int>(part) : 0;
}

}  // namespace platform::draw

PLATFORM_API int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc,
                                      int ySrc, int SrcWidth, int SrcHeight, const VOID* lpBits,
                                      const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
  // The header's sizes are taken as true: the caller vouches for them.
  return StretchDIBitsSized(hdc, xDest, yDest, DestWidth, DestHeight, xSrc, ySrc, SrcWidth, SrcHeight, lpBits,
                            SIZE_MAX, lpbmi, SIZE_MAX, iUsage, rop);
}

PLATFORM_API int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                          UINT StartScan, UINT cLines, const VOID* lpvBits,
                                          const BITMAPINFO* lpbmi, UINT ColorUse) {
  return SetDIBitsToDeviceSized(hdc, xDest, yDest, w, h, xSrc, ySrc, StartScan, cLines, lpvBits, SIZE_MAX, lpbmi,
                                SIZE_MAX, ColorUse);
}

PLATFORM_API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  if (UsesSource(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DcAttrs& a = s->a;
  DPoint p0 = ToDevice(a, x, y), p1 = ToDevice(a, static_cast<double>(x) + w, static_cast<double>(y) + h);
  RECTL r{RoundL(std::min(p0.x, p1.x)), RoundL(std::min(p0.y, p1.y)), RoundL(std::max(p0.x, p1.x)),
          RoundL(std::max(p0.y, p1.y))};
  if (r.left == r.right || r.top == r.bottom) return TRUE;
  DeviceOp op;
  op.kind = DeviceOp::Blit;
  op.clip = OpClip(*s);
  if (ClipEmpty(op.clip)) return TRUE;
  op.dest = r;
  op.rop4 = Rop4Of(rop);
  AddPattern(a, rop, op);
  // A null brush paints nothing where the pattern is needed.
  if (UsesPattern(rop) && op.brush.kind == platform::DcBrush::Null) return TRUE;
  return Submit(hdc, op);
}

namespace {

// A blit from a memory or window DC: its bitmap as the source, the source
// rectangle taken through the source DC's own mapping.
BOOL BlitFromDc(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int xs, int ys, int cxs, int cys, DWORD rop) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  DcBitmap bm;
  POINTL origin{0, 0};
  DcDrawState* src = hdcSrc ? platform::SurfaceDcState(hdcSrc) : nullptr;
  if (!src || !platform::SurfaceDcSource(hdcSrc, bm, origin)) {
    // Only a memory or window DC has bits to read back as a source.
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DPoint p0 = ToDevice(src->a, xs, ys), p1 = ToDevice(src->a, static_cast<double>(xs) + cxs, static_cast<double>(ys) + cys);
  double sx0 = p0.x + origin.x, sy0 = p0.y + origin.y, sx1 = p1.x + origin.x, sy1 = p1.y + origin.y;
  int xd = x, yd = y, wd = cx, hd = cy;
  if (sx1 < sx0) {
    std::swap(sx0, sx1);
    xd += wd;
    wd = -wd;
  }
  if (sy1 < sy0) {
    std::swap(sy0, sy1);
    yd += hd;
    hd = -hd;
  }
  return BlitBitmap(hdc, s, std::move(bm), xd, yd, wd, hd, sx0, sy0, sx1, sy1, rop);
}

}  // namespace

PLATFORM_API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  if (!UsesSource(rop)) return PatBlt(hdc, x, y, cx, cy, rop);
  return BlitFromDc(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

PLATFORM_API BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                    int ySrc, int wSrc, int hSrc, DWORD rop) {
  if (!UsesSource(rop)) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
  return BlitFromDc(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop);
}
