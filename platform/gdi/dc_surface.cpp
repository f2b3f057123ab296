// Memory DCs and window DCs: DCs whose ops the engine draws at once into a
// bitmap of the drawing layer (see dc_surface.h).
#include "platform/gdi/dc_surface.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_draw_internal.h"
#include "platform/gdi/dc_internal.h"
#include "platform/gdi/internal.h"

namespace platform {
namespace {

using draw::GdiObject;
using draw::ObjKind;

// Keeps a table of DCs that draw into bitmaps in memory and carries out their operations at once
// through the engine. A memory DC draws into its selected bitmap; a window DC asks its resolver on
// each use for the bitmap, origin and clip. SurfaceDcSubmit finds that target under the table's
// lock, narrows the operation's clip and hands it to DrawInto, which wraps the bitmap's bits in an
// engine surface. The bitmap calls at the end create, read and write the same bitmap objects. A
// bitmap can be selected into one memory DC at a time.
struct SurfaceDc {
  // A raw pointer: made with CreateDcDrawState and released in DeleteSurfaceDc.
  DcDrawState* state = nullptr;
  bool memory = false;
  HGDIOBJ selected = nullptr;       // memory DCs
  HGDIOBJ ownDefault = nullptr;     // the 1 x 1 bitmap of a new memory DC
  SurfaceResolver resolver;         // window DCs
};

// Recursive because SurfaceDcSelectBitmap holds it while calling BitmapSelectedSomewhere, which
// locks it again.
std::recursive_mutex& L() {
  static std::recursive_mutex m;
  return m;
}
// Allocated once and never destroyed, so the table stays usable while other static objects are
// torn down at exit.
std::map<HDC, std::unique_ptr<SurfaceDc>>& Dcs() {
  static auto* m = new std::map<HDC, std::unique_ptr<SurfaceDc>>();
  return *m;
}
// The next handle value. Handles are table keys, not pointers; AddDc raises this by 4 under the
// lock and does not reuse the values of deleted DCs.
uintptr_t g_next = 0x00E00000;

// The caller must hold L(); without it another thread could delete the DC behind the returned
// pointer.
SurfaceDc* FindDc(HDC hdc) {
  auto it = Dcs().find(hdc);
  return it == Dcs().end() ? nullptr : it->second.get();
}

// 0 marks a format that cannot be drawn into or selected. That includes 8 bits per pixel, which
// BitmapPixels can still read.
int FormatBits(ULONG f) { return f == BMF_1BPP ? 1 : f == BMF_24BPP ? 24 : f == BMF_32BPP ? 32 : 0; }

std::shared_ptr<GdiObject> NewBitmap(LONG w, LONG h, int bpp) {
  auto o = std::make_shared<GdiObject>();
  o->kind = ObjKind::Bitmap;
  o->bitsPixel = static_cast<WORD>(bpp);
  DcBitmap& b = o->bitmap;
  b.format = bpp == 1 ? BMF_1BPP : bpp == 32 ? BMF_32BPP : BMF_24BPP;
  b.width = w;
  b.height = h;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes.
  b.stride = ((w * bpp + 31) / 32) * 4;
  b.topDown = true;
  b.bits.assign(static_cast<size_t>(b.stride) * static_cast<size_t>(h), 0);
  if (bpp == 1) b.palette = {0x000000, 0xFFFFFF};
  return o;
}

// Fills in where the DC draws now; false when there is nothing to draw on. A memory DC keeps the
// default origin (0,0) and no clip. Callers hold L(), so the resolver runs under the lock.
bool View(SurfaceDc& dc, SurfaceView& v) {
  if (dc.memory) {
    v.bitmap = static_cast<HBITMAP>(dc.selected);
    auto o = draw::FindObject(dc.selected, ObjKind::Bitmap);
    if (!o) return false;
    v.width = o->bitmap.width;
    v.height = o->bitmap.height;
    return true;
  }
  return dc.resolver && dc.resolver(v);
}

DcDeviceInfo InfoFor(LONG w, LONG h) {
  DcDeviceInfo info;
  // At least 1 x 1, so a window of zero size still gives a usable device size. Resolution and
  // depth are the same for all these DCs, whatever bitmap is selected.
  info.horzRes = info.physWidth = std::max<LONG>(w, 1);
  info.vertRes = info.physHeight = std::max<LONG>(h, 1);
  info.dpiX = info.dpiY = 96;
  info.bitsPerPel = 24;
  return info;
}

HDC AddDc(std::unique_ptr<SurfaceDc> dc) {
  std::lock_guard<std::recursive_mutex> g(L());
  HDC h = reinterpret_cast<HDC>(g_next);
  g_next += 4;
  Dcs()[h] = std::move(dc);
  return h;
}

// Draws one op into a bitmap through an engine surface over its bits.
BOOL DrawInto(const std::shared_ptr<GdiObject>& bm, const POINTL& origin, const DeviceOp& op) {
  DcBitmap& b = bm->bitmap;
  if (!FormatBits(b.format) || b.bits.empty()) return FALSE;
  // The engine bitmap is laid over the object's own bits, so what is drawn is already in the
  // bitmap and nothing is copied back. The caller's shared_ptr keeps the bits alive meanwhile.
  HBITMAP hs = EngCreateBitmap(SIZEL{b.width, b.height}, b.stride, b.format, b.topDown ? BMF_TOPDOWN : 0,
                               b.bits.data());
  if (!hs) return FALSE;
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(hs));
  HPALETTE pal = nullptr;
  if (b.format == BMF_1BPP) {
    ULONG colors[2] = {0x000000, 0xFFFFFF};
    pal = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
  } else {
    pal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  }
  dc::Target t;
  t.pso = so;
  t.palette = pal;
  t.monochrome = b.format == BMF_1BPP;
  // The bitmap's corner as seen from the DC: an origin of (30,40) gives (-30,-40).
  t.offset = POINTL{-origin.x, -origin.y};
  t.width = b.width;
  t.height = b.height;
  BOOL ok = dc::ExecuteOp(t, op);
  // The surface is unlocked before its bitmap is deleted, and the palette goes last, once nothing
  // draws with it.
  EngUnlockSurface(so);
  EngDeleteSurface(reinterpret_cast<HSURF>(hs));
  if (pal) EngDeletePalette(pal);
  return ok;
}

}  // namespace

// The size given here only sets up the drawing state; SurfaceDcInfo asks the resolver for the
// current one.
HDC CreateSurfaceDc(SurfaceResolver resolver, LONG width, LONG height) {
  auto dc = std::make_unique<SurfaceDc>();
  dc->resolver = std::move(resolver);
  dc->state = CreateDcDrawState(InfoFor(width, height));
  return AddDc(std::move(dc));
}

HDC CreateScreenDc() {
  auto dc = std::make_unique<SurfaceDc>();
  dc->memory = true;
  // 24 bits, unlike the monochrome bitmap of CreateCompatibleDC, because CreateCompatibleBitmap
  // looks at the selected bitmap to choose its format.
  dc->ownDefault = draw::AddObject(NewBitmap(1, 1, 24));
  dc->selected = dc->ownDefault;
  dc->state = CreateDcDrawState(InfoFor(1, 1));
  return AddDc(std::move(dc));
}

bool IsSurfaceDc(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(L());
  return FindDc(hdc) != nullptr;
}

// The pointer is used after the lock is gone, so it is good only until the DC is deleted.
DcDrawState* SurfaceDcState(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(L());
  SurfaceDc* dc = FindDc(hdc);
  return dc ? dc->state : nullptr;
}

bool SurfaceDcInfo(HDC hdc, DcDeviceInfo* info) {
  std::lock_guard<std::recursive_mutex> g(L());
  SurfaceDc* dc = FindDc(hdc);
  if (!dc || !info) return false;
  SurfaceView v;
  // If v keeps its default size of 0 x 0, InfoFor reports 1 x 1.
  View(*dc, v);
  *info = InfoFor(v.width, v.height);
  return true;
}

// The lock covers only finding the target; drawing runs without it, on a bitmap held by
// shared_ptr.
BOOL SurfaceDcSubmit(HDC hdc, const DeviceOp& op) {
  SurfaceView v;
  {
    std::lock_guard<std::recursive_mutex> g(L());
    SurfaceDc* dc = FindDc(hdc);
    if (!dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!View(*dc, v)) return TRUE;  // nothing to draw on: a window that is gone
  }
  auto bm = draw::FindObject(v.bitmap, ObjKind::Bitmap);
  if (!bm) return FALSE;
  if (!v.clipped) return DrawInto(bm, v.origin, op);
  // A copy, since the caller's operation must keep its own clip.
  DeviceOp cut = op;
  if (cut.clip.whole) {
    cut.clip.whole = false;
    cut.clip.rects = {v.clip};
  } else {
    // Both clips are in the DC's device pixels: (0,0)-(100,100) cut with (50,0)-(200,80) leaves
    // (50,0)-(100,80).
    cut.clip.rects = dc::IntersectRects(cut.clip.rects, {v.clip});
  }
  // Everything is clipped away, which counts as success.
  if (cut.clip.rects.empty()) return TRUE;
  return DrawInto(bm, v.origin, cut);
}

bool DeleteSurfaceDc(HDC hdc) {
  std::unique_ptr<SurfaceDc> dc;
  {
    std::lock_guard<std::recursive_mutex> g(L());
    auto it = Dcs().find(hdc);
    if (it == Dcs().end()) return false;
    // Taken out of the table first, so the DC can no longer be found and its bitmap no longer
    // counts as selected when the default one is deleted below. A bitmap the application selected
    // is left to the application.
    dc = std::move(it->second);
    Dcs().erase(it);
  }
  DeleteDcDrawState(dc->state);
  if (dc->ownDefault) DeleteObject(dc->ownDefault);
  return true;
}

HGDIOBJ SurfaceDcSelectBitmap(HDC hdc, HGDIOBJ hbm) {
  std::lock_guard<std::recursive_mutex> g(L());
  SurfaceDc* dc = FindDc(hdc);
  auto o = draw::FindObject(hbm, ObjKind::Bitmap);
  if (!dc || !dc->memory || !o || !FormatBits(o->bitmap.format)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Must come before the search below, which would find this very DC and refuse the bitmap.
  if (dc->selected == hbm) return hbm;
  if (BitmapSelectedSomewhere(hbm)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HGDIOBJ old = dc->selected;
  dc->selected = hbm;
  // The device size follows the bitmap, so the drawing state has to be told of the new one.
  SetDcDrawStateDevice(dc->state, InfoFor(o->bitmap.width, o->bitmap.height));
  return old;
}

HGDIOBJ SurfaceDcBitmap(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(L());
  SurfaceDc* dc = FindDc(hdc);
  return dc && dc->memory ? dc->selected : nullptr;
}

bool BitmapSelectedSomewhere(HGDIOBJ hbm) {
  std::lock_guard<std::recursive_mutex> g(L());
  for (auto& [h, dc] : Dcs())
    if (dc->memory && dc->selected == hbm) return true;
  return false;
}

bool SurfaceDcSource(HDC hdc, DcBitmap& bitmap, POINTL& origin) {
  SurfaceView v;
  {
    std::lock_guard<std::recursive_mutex> g(L());
    SurfaceDc* dc = FindDc(hdc);
    if (!dc || !View(*dc, v)) return false;
  }
  auto bm = draw::FindObject(v.bitmap, ObjKind::Bitmap);
  if (!bm) return false;
  // Copies the pixels too, so a blit from a DC onto itself reads them as they were before drawing.
  bitmap = bm->bitmap;
  origin = v.origin;
  return true;
}

bool BitmapPixels(HBITMAP hbm, LONG& width, LONG& height, std::vector<BYTE>& bgr) {
  auto o = draw::FindObject(hbm, ObjKind::Bitmap);
  if (!o) return false;
  const DcBitmap& b = o->bitmap;
  width = b.width;
  height = b.height;
  bgr.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
  for (LONG y = 0; y < height; ++y) {
    // The output is top-down, so bottom-up bitmaps are read from the end: with height 10, picture
    // row 0 is stored row 9.
    LONG sy = b.topDown ? y : height - 1 - y;
    const BYTE* row = b.bits.data() + static_cast<size_t>(sy) * static_cast<size_t>(b.stride);
    BYTE* out = bgr.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    for (LONG x = 0; x < width; ++x) {
      switch (b.format) {
        case BMF_24BPP: std::memcpy(out + x * 3, row + x * 3, 3); break;
        case BMF_32BPP: std::memcpy(out + x * 3, row + x * 4, 3); break;
        case BMF_1BPP: {
          // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
          BYTE v = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFF : 0x00;
          out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = v;
          break;
        }
        case BMF_8BPP: {
          // An index past the end of the palette reads as black. Palette entries hold blue in the
          // low byte.
          ULONG c = row[x] < b.palette.size() ? b.palette[row[x]] : 0;
          out[x * 3] = static_cast<BYTE>(c);
          out[x * 3 + 1] = static_cast<BYTE>(c >> 8);
          out[x * 3 + 2] = static_cast<BYTE>(c >> 16);
          break;
        }
        // Pixels of other formats stay at the zeros assigned above.
        default: break;
      }
    }
  }
  return true;
}

}  // namespace platform

using namespace platform;

PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC hdc) {
  (void)hdc;
  auto dc = std::make_unique<SurfaceDc>();
  dc->memory = true;
  auto bm = NewBitmap(1, 1, 1);
  dc->ownDefault = draw::AddObject(bm);
  dc->selected = dc->ownDefault;
  dc->state = CreateDcDrawState(InfoFor(1, 1));
  return AddDc(std::move(dc));
}

PLATFORM_API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  // The upper bound also keeps the stride calculation in NewBitmap well within an int: 16384 x 32
  // bits is 524288.
  if (cx <= 0 || cy <= 0 || cx > 16384 || cy > 16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int bpp = 24;
  HGDIOBJ sel = hdc ? SurfaceDcBitmap(hdc) : nullptr;
  // Only a monochrome selection changes the depth; a 32-bit one still gives 24.
  if (auto o = sel ? draw::FindObject(sel, ObjKind::Bitmap) : nullptr)
    if (o->bitmap.format == BMF_1BPP) bpp = 1;
  return static_cast<HBITMAP>(draw::AddObject(NewBitmap(cx, cy, bpp)));
}

PLATFORM_API HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, VOID** ppvBits,
                                             HANDLE hSection, DWORD offset) {
  (void)hdc;
  (void)offset;
  if (ppvBits) *ppvBits = nullptr;
  // File mappings are refused, as are headers shorter than BITMAPINFOHEADER, whose fields are read
  // below.
  if (!pbmi || hSection || usage > DIB_PAL_COLORS || pbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  // A negative height means top-down rows; its size is the row count.
  LONG w = h.biWidth, ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  int bpp = h.biBitCount;
  if (w <= 0 || ht <= 0 || w > 16384 || ht > 16384 || (bpp != 1 && bpp != 24 && bpp != 32) ||
      (h.biCompression != BI_RGB)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = NewBitmap(w, ht, bpp);
  o->bitmap.topDown = h.biHeight < 0;
  if (bpp == 1 && usage == DIB_RGB_COLORS) {
    const RGBQUAD* q = pbmi->bmiColors;
    for (int i = 0; i < 2; ++i) o->bitmap.palette[i] = q[i].rgbBlue | (q[i].rgbGreen << 8) | (q[i].rgbRed << 16);
  }
  // Points into the object's own storage, so it is valid as long as the bitmap exists and its bits
  // are not reallocated.
  if (ppvBits) *ppvBits = o->bitmap.bits.data();
  return static_cast<HBITMAP>(draw::AddObject(o));
}

PLATFORM_API int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const VOID* lpBits,
                                  const BITMAPINFO* lpbmi, UINT ColorUse) {
  (void)hdc;
  auto o = draw::FindObject(hbm, ObjKind::Bitmap);
  if (!o || !lpBits || !lpbmi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Drawn through a memory DC of its own: the DIB rows as SetDIBitsToDevice
  // places them, bottom-up rows counted from the bitmap's last row.
  bool wasSelected = BitmapSelectedSomewhere(hbm);
  // The temporary DC below could not select a bitmap that another DC holds.
  if (wasSelected) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  HDC mem = CreateCompatibleDC(nullptr);
  SelectObject(mem, hbm);
  LONG h = lpbmi->bmiHeader.biHeight < 0 ? -lpbmi->bmiHeader.biHeight : lpbmi->bmiHeader.biHeight;
  int n = SetDIBitsToDevice(mem, 0, 0, static_cast<DWORD>(lpbmi->bmiHeader.biWidth), static_cast<DWORD>(h), 0, 0,
                            start, cLines, lpBits, lpbmi, ColorUse);
  // Also ends the selection, so the bitmap can be selected elsewhere again.
  DeleteDC(mem);
  return n;
}

PLATFORM_API int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                                  UINT usage) {
  (void)hdc;
  (void)usage;
  LONG w, h;
  std::vector<BYTE> bgr;
  if (!lpbmi || !BitmapPixels(hbm, w, h, bgr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& bih = lpbmi->bmiHeader;
  // A query: the header is overwritten with a 24-bit bottom-up description and no pixels are read
  // out. For 5 x 10 pixels biSizeImage is 16 x 10 = 160.
  if (!lpvBits) {
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = static_cast<DWORD>(((w * 24 + 31) / 32) * 4 * h);
    return h;
  }
  // Only 32 gives 32-bit rows; other bit counts give 24, and the caller's buffer must suit the
  // padded stride below.
  int bpp = bih.biBitCount == 32 ? 32 : 24;
  LONG stride = ((w * bpp + 31) / 32) * 4;
  bool topDown = bih.biHeight < 0;
  UINT done = 0;
  // Stops at the bitmap's last row: height 10, start 8 and 5 lines copy 2 rows and return 2.
  for (UINT i = 0; i < cLines && start + i < static_cast<UINT>(h); ++i, ++done) {
    LONG dibRow = static_cast<LONG>(start + i);                 // DIB row index (bottom-up counts from the bottom)
    LONG y = topDown ? dibRow : h - 1 - dibRow;                 // picture row
    BYTE* out = static_cast<BYTE*>(lpvBits) + static_cast<size_t>(i) * static_cast<size_t>(stride);
    const BYTE* in = bgr.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
    for (LONG x = 0; x < w; ++x) {
      std::memcpy(out + x * (bpp / 8), in + x * 3, 3);
      if (bpp == 32) out[x * 4 + 3] = 0;
    }
  }
  return static_cast<int>(done);
}

PLATFORM_API COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  DcBitmap b;
  POINTL origin;
  if (!SurfaceDcSource(hdc, b, origin)) return CLR_INVALID;
  DcDrawState* s = SurfaceDcState(hdc);
  draw::DPoint p = draw::ToDevice(s->a, x, y);
  // Two steps: logical to device through the DC's transform, then device to bitmap by adding the
  // origin. The bounds are those of the bitmap, and the window's clip is not consulted.
  LONG px = draw::RoundL(p.x) + origin.x, py = draw::RoundL(p.y) + origin.y;
  if (px < 0 || py < 0 || px >= b.width || py >= b.height) return CLR_INVALID;
  LONG row = b.topDown ? py : b.height - 1 - py;
  const BYTE* r = b.bits.data() + static_cast<size_t>(row) * static_cast<size_t>(b.stride);
  switch (b.format) {
    // Pixels are stored blue first, so the bytes are passed to RGB in reverse.
    case BMF_24BPP: return RGB(r[px * 3 + 2], r[px * 3 + 1], r[px * 3]);
    case BMF_32BPP: return RGB(r[px * 4 + 2], r[px * 4 + 1], r[px * 4]);
    case BMF_1BPP: return (r[px / 8] >> (7 - px % 8)) & 1 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    default: return CLR_INVALID;
  }
}

PLATFORM_API COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  RECT r{x, y, x + 1, y + 1};
  HGDIOBJ old = SelectObject(hdc, b);
  PatBlt(hdc, x, y, 1, 1, PATCOPY);
  // The brush must be out of the DC before it is deleted.
  SelectObject(hdc, old);
  DeleteObject(b);
  (void)r;
  // Reads the pixel back, so the result is the colour the bitmap really holds, such as black or
  // white on a monochrome one.
  return GetPixel(hdc, x, y);
}
