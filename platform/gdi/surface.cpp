// Engine devices, surfaces and palettes, and the row access the drawing
// files share.
#include <atomic>
#include <cstdlib>
#include <unordered_map>

#include "platform/gdi/internal.h"
#include "platform/system/module.h"

// GetProcAddress on the built-in modules finds this area's exports here.
ZD_LAYER_LIBRARY()

namespace platform::gdi {
namespace {

// Guards the registry and the surface count. The mutex is not recursive and Register, Unregister
// and Find take it themselves, so none of them may be called while it is held. As a function-local
// static it is built on first use, which also makes it usable during static initialisation.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
// Every live object with its kind, so that a pointer is only taken for an
// object of the kind asked for.
std::unordered_map<void*, uint32_t>& Registry() {
  static std::unordered_map<void*, uint32_t> s;
  return s;
}
void Register(void* p, uint32_t kind) {
  std::lock_guard<std::mutex> g(Lock());
  Registry()[p] = kind;
}
// True for just one caller per registration, since the erase happens under the lock. The delete
// functions rely on this to decide who frees the object.
bool Unregister(void* p) {
  std::lock_guard<std::mutex> g(Lock());
  return Registry().erase(p) != 0;
}
template <typename T>
T* Find(void* p, uint32_t kind) {
  if (!p) return nullptr;
  std::lock_guard<std::mutex> g(Lock());
  // Only the address is looked up and p is not dereferenced, so a stale or foreign handle simply
  // gives null. The kind must match too: a palette handle passed to FindSurface is not found.
  auto it = Registry().find(p);
  return it != Registry().end() && it->second == kind ? static_cast<T*>(p) : nullptr;
}
// Guarded by Lock(). Bitmaps and device surfaces both count; devices and palettes do not.
size_t g_surfaces = 0;

}  // namespace

// Lets other files put their own kinds in the same registry, as text.cpp does for its string
// objects.
void AddLive(void* p, uint32_t kind) { Register(p, kind); }
bool RemoveLive(void* p) { return Unregister(p); }
bool IsLive(const void* p, uint32_t kind) {
  std::lock_guard<std::mutex> g(Lock());
  auto it = Registry().find(const_cast<void*>(p));
  return it != Registry().end() && it->second == kind;
}

Surface* FindSurface(HSURF hsurf) { return Find<Surface>(hsurf, kSurfaceMagic); }
Device* FindDevice(HDEV hdev) { return Find<Device>(hdev, kDeviceMagic); }
Palette* FindPalette(HPALETTE hpal) { return Find<Palette>(hpal, kPaletteMagic); }

// Use b only after a true result, because bpp is overwritten before the later checks can fail.
bool GetBits(SURFOBJ* pso, Bits& b) {
  if (!pso || !pso->pvScan0) return false;
  b.bpp = FormatBits(pso->iBitmapFormat);
  if (!b.bpp || pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0) return false;
  int64_t rowBytes = (static_cast<int64_t>(pso->sizlBitmap.cx) * b.bpp + 7) / 8;
  // The stride is negative for bottom-up bitmaps, so its magnitude is compared. Widening first
  // keeps std::abs defined for the lowest LONG. Ten pixels at 1 bpp need (10 + 7) / 8 = 2 bytes.
  if (std::abs(static_cast<int64_t>(pso->lDelta)) < rowBytes) return false;
  b.scan0 = static_cast<BYTE*>(pso->pvScan0);
  b.delta = pso->lDelta;
  b.width = pso->sizlBitmap.cx;
  b.height = pso->sizlBitmap.cy;
  b.format = pso->iBitmapFormat;
  return true;
}

uint32_t ReadPixel(const Bits& b, LONG x, LONG y) {
  const BYTE* r = b.Row(y);
  switch (b.bpp) {
    // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (r[x >> 1] & 0x0F) : (r[x >> 1] >> 4);
    case 8: return r[x];
    case 16: return r[2 * x] | (r[2 * x + 1] << 8);
    case 24: return r[3 * x] | (r[3 * x + 1] << 8) | (static_cast<uint32_t>(r[3 * x + 2]) << 16);
    default: {
      uint32_t v;
      memcpy(&v, r + 4 * static_cast<size_t>(x), 4);
      return v;
    }
  }
}

// No bounds are checked: the caller keeps x to x + n inside the row and gives out room for n
// values. Depths without a loop of their own go through ReadPixel.
void ReadRow(const Bits& b, LONG y, LONG x, LONG n, uint32_t* out) {
  const BYTE* r = b.Row(y);
  switch (b.bpp) {
    case 8:
      for (LONG i = 0; i < n; ++i) out[i] = r[x + i];
      return;
    case 24: {
      const BYTE* p = r + 3 * static_cast<size_t>(x);
      for (LONG i = 0; i < n; ++i, p += 3) out[i] = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
      return;
    }
    case 32:
      memcpy(out, r + 4 * static_cast<size_t>(x), 4 * static_cast<size_t>(n));
      return;
    default:
      for (LONG i = 0; i < n; ++i) out[i] = ReadPixel(b, x + i, y);
  }
}

// Values must already be in the destination's format; bits above its depth are dropped. At 1 and 4
// bpp the byte is read and modified, so neighbouring pixels outside the run survive.
void WriteRow(const Bits& b, LONG y, LONG x, LONG n, const uint32_t* in) {
  BYTE* r = b.Row(y);
  switch (b.bpp) {
    case 1:
      for (LONG i = 0; i < n; ++i) {
        LONG px = x + i;
        BYTE bit = static_cast<BYTE>(0x80 >> (px & 7));
        if (in[i] & 1) r[px >> 3] |= bit; else r[px >> 3] &= static_cast<BYTE>(~bit);
      }
      return;
    case 4:
      for (LONG i = 0; i < n; ++i) {
        LONG px = x + i;
        BYTE& t = r[px >> 1];
        // An odd pixel is the low nibble: writing 3 over 0xAB gives 0xA3 for an odd pixel and 0x3B
        // for an even one.
        if (px & 1) t = static_cast<BYTE>((t & 0xF0) | (in[i] & 0x0F));
        else t = static_cast<BYTE>((t & 0x0F) | ((in[i] & 0x0F) << 4));
      }
      return;
    case 8:
      for (LONG i = 0; i < n; ++i) r[x + i] = static_cast<BYTE>(in[i]);
      return;
    case 16:
      for (LONG i = 0; i < n; ++i) {
        r[2 * (x + i)] = static_cast<BYTE>(in[i]);
        r[2 * (x + i) + 1] = static_cast<BYTE>(in[i] >> 8);
      }
      return;
    case 24: {
      BYTE* p = r + 3 * static_cast<size_t>(x);
      for (LONG i = 0; i < n; ++i, p += 3) {
        p[0] = static_cast<BYTE>(in[i]);
        p[1] = static_cast<BYTE>(in[i] >> 8);
        p[2] = static_cast<BYTE>(in[i] >> 16);
      }
      return;
    }
    default:
      memcpy(r + 4 * static_cast<size_t>(x), in, 4 * static_cast<size_t>(n));
  }
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace platform {

HDEV CreateEngineDevice(const DRVENABLEDATA* ded) {
  auto* d = new Device;
  // Entries with an index of INDEX_LAST or more are skipped, as they would land outside the table.
  // If an index is repeated, the last entry wins.
  if (ded && ded->pdrvfn)
    for (ULONG i = 0; i < ded->c; ++i)
      if (ded->pdrvfn[i].iFunc < static_cast<ULONG>(INDEX_LAST)) d->functions[ded->pdrvfn[i].iFunc] = ded->pdrvfn[i].pfn;
  Register(d, kDeviceMagic);
  return reinterpret_cast<HDEV>(d);
}

void DeleteEngineDevice(HDEV hdev) {
  Device* d = FindDevice(hdev);
  if (d && Unregister(d)) delete d;
}

void SetEngineDevicePdev(HDEV hdev, DHPDEV dhpdev) {
  if (Device* d = FindDevice(hdev)) d->dhpdev = dhpdev;
}

DHPDEV EngineDevicePdev(HDEV hdev) {
  Device* d = FindDevice(hdev);
  return d ? d->dhpdev : nullptr;
}

PFN EngineDeviceFunction(HDEV hdev, ULONG index) {
  Device* d = FindDevice(hdev);
  if (!d) return nullptr;
  return index < static_cast<ULONG>(INDEX_LAST) ? d->functions[index] : nullptr;
}

void SetEngineDeviceAbort(HDEV hdev, bool aborted) {
  if (Device* d = FindDevice(hdev)) d->aborted = aborted;
}

FLONG SurfaceHooks(HSURF hsurf) {
  Surface* s = FindSurface(hsurf);
  return s ? s->hooks : 0;
}
bool SurfaceIsBanding(HSURF hsurf) {
  Surface* s = FindSurface(hsurf);
  return s && s->banding;
}
HDEV SurfaceDevice(HSURF hsurf) {
  Surface* s = FindSurface(hsurf);
  return s ? s->so.hdev : nullptr;
}
size_t LiveSurfaceCount() {
  std::lock_guard<std::mutex> g(Lock());
  return g_surfaces;
}

}  // namespace platform

PLATFORM_API HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  int bpp = FormatBits(iFormat);
  // The limit of 0x100000 pixels a side also keeps the size products below well within 64 bits.
  if (!bpp || sizl.cx <= 0 || sizl.cy <= 0 || sizl.cx > 0x100000 || sizl.cy > 0x100000) return nullptr;
  int64_t minRow = (static_cast<int64_t>(sizl.cx) * bpp + 7) / 8;
  // Rows are padded to four bytes: 10 pixels at 24 bpp need 30 bytes and get a stride of 32.
  int64_t stride = ((static_cast<int64_t>(sizl.cx) * bpp + 31) / 32) * 4;
  if (pvBits) {
    // A caller's buffer keeps its own stride, unrounded, as long as a row of pixels fits.
    if (lWidth < minRow) return nullptr;
    stride = lWidth;
  } else if (lWidth > stride) {
    // For a buffer allocated here, lWidth can only widen the rows, rounded up to four bytes (33
    // becomes 36). Smaller values, zero included, leave the computed stride.
    stride = (lWidth + 3) & ~3LL;
  }
  int64_t total = stride * sizl.cy;
  if (total > (int64_t(1) << 32)) return nullptr;
  auto* s = new Surface;
  BYTE* bits = static_cast<BYTE*>(pvBits);
  if (!bits) {
    bits = static_cast<BYTE*>((fl & BMF_NOZEROINIT) ? malloc(static_cast<size_t>(total))
                                                     : calloc(1, static_cast<size_t>(total)));
    if (!bits) {
      delete s;
      return nullptr;
    }
    // Set only for memory allocated here, so EngDeleteSurface leaves a caller's buffer to the
    // caller.
    s->ownBits = bits;
  }
  s->so.hsurf = reinterpret_cast<HSURF>(s);
  s->so.sizlBitmap = sizl;
  s->so.cjBits = static_cast<ULONG>(total);
  s->so.pvBits = bits;
  if (fl & BMF_TOPDOWN) {
    s->so.pvScan0 = bits;
    s->so.lDelta = static_cast<LONG>(stride);
  } else {
    // Bottom-up: row 0 is the last in memory and the stride runs backwards. With 4 rows of 32
    // bytes, pvScan0 is bits + 96 and lDelta is -32.
    s->so.pvScan0 = bits + stride * (sizl.cy - 1);
    s->so.lDelta = -static_cast<LONG>(stride);
  }
  s->so.iBitmapFormat = iFormat;
  s->so.iType = STYPE_BITMAP;
  s->so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_DONTCACHE | BMF_USERMEM | BMF_NOTSYSMEM));
  static std::atomic<ULONG> uniq{0};
  s->so.iUniq = ++uniq;
  // Registered once fully filled in, so no lookup can return a half-built surface. The count is
  // raised in a separate step because Register takes the lock itself.
  Register(s, kSurfaceMagic);
  {
    std::lock_guard<std::mutex> g(Lock());
    ++g_surfaces;
  }
  return reinterpret_cast<HBITMAP>(s);
}

// Allocates no pixel memory; the size and format are only recorded.
PLATFORM_API HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (!FormatBits(iFormatCompat) || sizl.cx <= 0 || sizl.cy <= 0) return nullptr;
  auto* s = new Surface;
  s->so.dhsurf = dhsurf;
  s->so.hsurf = reinterpret_cast<HSURF>(s);
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = iFormatCompat;
  s->so.iType = STYPE_DEVICE;
  Register(s, kSurfaceMagic);
  {
    std::lock_guard<std::mutex> g(Lock());
    ++g_surfaces;
  }
  return reinterpret_cast<HSURF>(s);
}

PLATFORM_API BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  Surface* s = FindSurface(hsurf);
  Device* d = FindDevice(hdev);
  // All checks come before the first write, so a refused call leaves the surface unchanged.
  if (!s || !d || (flHooks & ~static_cast<FLONG>(HOOK_FLAGS))) return FALSE;
  s->so.hdev = hdev;
  // Copied at this moment: a later SetEngineDevicePdev does not reach surfaces already associated,
  // so set the device's value first.
  s->so.dhpdev = d->dhpdev;
  s->hooks = flHooks;
  return TRUE;
}

PLATFORM_API BOOL EngMarkBandingSurface(HSURF hsurf) {
  Surface* s = FindSurface(hsurf);
  if (!s) return FALSE;
  s->banding = true;
  return TRUE;
}

PLATFORM_API SURFOBJ* EngLockSurface(HSURF hsurf) {
  Surface* s = FindSurface(hsurf);
  if (!s) return nullptr;
  ++s->locks;
  return &s->so;
}

PLATFORM_API VOID EngUnlockSurface(SURFOBJ* pso) {
  if (!pso) return;
  Surface* s = FindSurface(pso->hsurf);
  // Only the SURFOBJ inside the surface itself counts; a copy with the same hsurf does not release
  // a lock. The count stops at zero.
  if (s && &s->so == pso && s->locks > 0) --s->locks;
}

PLATFORM_API BOOL EngDeleteSurface(HSURF hsurf) {
  Surface* s = FindSurface(hsurf);
  // Taken out of the registry before the memory goes, so later lookups miss it and a second delete
  // returns FALSE.
  if (!s || !Unregister(s)) return FALSE;
  free(s->ownBits);
  delete s;
  std::lock_guard<std::mutex> g(Lock());
  --g_surfaces;
  return TRUE;
}

PLATFORM_API BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  Bits b;
  if (!prcl || !GetBits(pso, b)) return FALSE;
  BlitOp op;
  op.dst = b;
  op.hasPat = true;
  op.pat.color = iColor & FormatMask(b.bpp);
  // 0xF0 is the raster operation that copies the pattern, here a solid colour. Equal fore and back
  // codes make the result independent of a mask.
  op.fore = op.back = 0xF0;
  // The result is not used, so a rectangle entirely off the surface still returns TRUE.
  ForEachClipped(nullptr, *prcl, b.width, b.height, [&](const RECTL& r) { BlitRect(op, r); });
  return TRUE;
}

PLATFORM_API BOOL EngCheckAbort(SURFOBJ* pso) {
  if (!pso) return FALSE;
  Device* d = FindDevice(pso->hdev);
  return d && d->aborted ? TRUE : FALSE;
}

// The palette is registered only after its mode and arguments pass, which is why the failure paths
// delete it directly.
PLATFORM_API HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                       FLONG flBlue) {
  auto* p = new Palette;
  p->mode = iMode;
  switch (iMode) {
    case PAL_INDEXED:
      if (cColors == 0 || cColors > 65536) {
        delete p;
        return nullptr;
      }
      // Without pulColors the entries stay zero.
      p->colors.assign(cColors, 0);
      if (pulColors) std::copy(pulColors, pulColors + cColors, p->colors.begin());
      break;
    case PAL_BITFIELDS:
      if (!flRed || !flGreen || !flBlue) {
        delete p;
        return nullptr;
      }
      p->masks[0] = flRed;
      p->masks[1] = flGreen;
      p->masks[2] = flBlue;
      break;
    case PAL_RGB:
      // Red is the lowest byte here, so 0x332211 has red 0x11; PAL_BGR swaps red and blue.
      p->masks[0] = 0xFF;
      p->masks[1] = 0xFF00;
      p->masks[2] = 0xFF0000;
      break;
    case PAL_BGR:
      p->masks[0] = 0xFF0000;
      p->masks[1] = 0xFF00;
      p->masks[2] = 0xFF;
      break;
    default:
      delete p;
      return nullptr;
  }
  Register(p, kPaletteMagic);
  return reinterpret_cast<HPALETTE>(p);
}

PLATFORM_API BOOL EngDeletePalette(HPALETTE hpal) {
  Palette* p = FindPalette(hpal);
  if (!p || !Unregister(p)) return FALSE;
  delete p;
  return TRUE;
}
