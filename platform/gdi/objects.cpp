// Brush and colour-translation objects: the engine's brushes (solid and
// pattern), the driver's realization of them, and the translation of
// colours between palettes.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/gdi/internal.h"

namespace platform::gdi {
namespace {

// 0x00BBGGRR of a value in a palette.
ULONG ToRgb(const Palette& p, ULONG v) {
  // An index past the last entry gives black, and the entry's top byte is dropped.
  if (p.mode == PAL_INDEXED) return v < p.colors.size() ? (p.colors[v] & 0xFFFFFF) : 0;
  ULONG out = 0;
  for (int c = 0; c < 3; ++c) {
    ULONG mask = p.masks[c];
    if (!mask) continue;
    int shift = __builtin_ctz(mask);
    ULONG bits = mask >> shift;
    int width = 32 - __builtin_clz(bits);
    ULONG x = (v & mask) >> shift;
    // Channels of 8 bits or more keep their top 8; narrower ones are stretched to 0-255 with
    // rounding. In a 5-bit channel, 16 becomes (16 * 255 + 15) / 31 = 132, which FromRgb turns
    // back into 16.
    ULONG c8 = width >= 8 ? (x >> (width - 8)) : (bits ? (x * 255 + bits / 2) / bits : 0);
    out |= (c8 & 0xFF) << (8 * c);
  }
  return out;
}

// The inverse of ToRgb. An indexed palette is searched for the entry at the smallest squared
// distance over the three channels; the first of equally near entries wins, and an empty palette
// gives 0.
ULONG FromRgb(const Palette& p, ULONG rgb) {
  if (p.mode == PAL_INDEXED) {
    ULONG best = 0;
    int64_t bestD = INT64_MAX;
    for (size_t i = 0; i < p.colors.size(); ++i) {
      ULONG c = p.colors[i];
      int64_t dr = int64_t(c & 0xFF) - int64_t(rgb & 0xFF);
      int64_t dg = int64_t((c >> 8) & 0xFF) - int64_t((rgb >> 8) & 0xFF);
      int64_t db = int64_t((c >> 16) & 0xFF) - int64_t((rgb >> 16) & 0xFF);
      int64_t d = dr * dr + dg * dg + db * db;
      if (d < bestD) {
        bestD = d;
        best = static_cast<ULONG>(i);
        if (d == 0) break;
      }
    }
    return best;
  }
  ULONG out = 0;
  for (int c = 0; c < 3; ++c) {
    ULONG mask = p.masks[c];
    if (!mask) continue;
    int shift = __builtin_ctz(mask);
    ULONG bits = mask >> shift;
    int width = 32 - __builtin_clz(bits);
    ULONG c8 = (rgb >> (8 * c)) & 0xFF;
    ULONG x = width >= 8 ? (c8 << (width - 8)) : (c8 * bits + 127) / 255;
    out |= (x << shift) & mask;
  }
  return out;
}

// Indexed palettes must hold the same entries in the same order, since a pixel value is a position
// in them; two others are compared by their masks alone, whatever their modes.
bool SamePalette(const Palette& a, const Palette& b) {
  if (a.mode == PAL_INDEXED || b.mode == PAL_INDEXED) return a.mode == b.mode && a.colors == b.colors;
  return a.masks[0] == b.masks[0] && a.masks[1] == b.masks[1] && a.masks[2] == b.masks[2];
}

// Counts up before returning, so the first number is 1; the atomic keeps two threads from getting
// the same one.
ULONG NextUniq() {
  static std::atomic<ULONG> u{0};
  return ++u;
}

}  // namespace

Xlate* AsXlate(XLATEOBJ* pxlo) {
  return Live<Xlate>(pxlo, kXlateMagic);
}

Brush* AsBrush(BRUSHOBJ* pbo) {
  return Live<Brush>(pbo, kBrushMagic);
}

// pbo must not be NULL. A solid colour is read from the BRUSHOBJ itself, so it works for a brush
// the engine did not make; a pattern needs the engine's own record.
bool BrushPattern(BRUSHOBJ* pbo, const POINTL* origin, int targetBpp, PatternSource& out, const RECTL* area) {
  out.origin = origin ? *origin : POINTL{0, 0};
  if (pbo->iSolidColor != 0xFFFFFFFF) {
    out.solid = true;
    out.color = pbo->iSolidColor & FormatMask(targetBpp);
    return true;
  }
  Brush* b = AsBrush(pbo);
  if (!b || !b->pattern) return false;
  Surface* s = FindSurface(b->pattern);
  Bits pb;
  if (!s || !GetBits(&s->so, pb)) return false;
  out.solid = false;
  out.w = pb.width;
  out.h = pb.height;
  out.cw = pb.width;
  out.ch = pb.height;
  out.c0 = out.r0 = 0;
  // A remainder that is never negative, for areas left of or above the brush origin: -3 in a
  // pattern 8 wide gives column 5.
  auto mod = [](int64_t v, int64_t m) { return static_cast<LONG>(((v % m) + m) % m); };
  // Each axis is cut down only when the area is smaller than the pattern there. With a pattern 8
  // wide, origin 0 and an area from 10 to 13, cw is 3 and c0 is 2, so PatternSource::At(10, y)
  // finds column 0 of the part.
  if (area && area->right > area->left && area->bottom > area->top) {
    const int64_t aw = int64_t{area->right} - area->left, ah = int64_t{area->bottom} - area->top;
    if (aw < out.w) {
      out.cw = static_cast<LONG>(aw);
      out.c0 = mod(int64_t{area->left} - out.origin.x, out.w);
    }
    if (ah < out.h) {
      out.ch = static_cast<LONG>(ah);
      out.r0 = mod(int64_t{area->top} - out.origin.y, out.h);
    }
  }
  out.pixels.resize(static_cast<size_t>(out.cw) * out.ch);
  uint32_t m = FormatMask(targetBpp);
  std::vector<uint32_t> whole(static_cast<size_t>(pb.width));
  for (LONG y = 0; y < out.ch; ++y) {
    uint32_t* row = out.pixels.data() + static_cast<size_t>(y) * out.cw;
    // The whole row is read because the part may wrap round the pattern's right edge: c0 = 6 and
    // cw = 3 in a width of 8 take columns 6, 7 and 0.
    ReadRow(pb, (out.r0 + y) % out.h, 0, pb.width, whole.data());
    for (LONG x = 0; x < out.cw; ++x) {
      const uint32_t v = whole[static_cast<size_t>((out.c0 + x) % out.w)];
      row[x] = (b->xlate ? XLATEOBJ_iXlate(b->xlate, v) : v) & m;
    }
  }
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace platform {

// An rgb of 0xFFFFFFFF means the colour is not known. Otherwise hatch carries it with
// RB_DITHERCOLOR, the form in which BRUSHOBJ_pvGetRbrush hands it to the driver.
BRUSHOBJ* CreateSolidBrushObj(ULONG iSolidColor, ULONG rgb) {
  auto* b = new Brush;
  b->bo.iSolidColor = iSolidColor;
  b->rgb = rgb;
  b->hatch = rgb == 0xFFFFFFFF ? 0 : (RB_DITHERCOLOR | (rgb & 0xFFFFFF));
  AddLive(b, kBrushMagic);
  return &b->bo;
}

static HSURF CopySurface(SURFOBJ* so) {
  Bits src;
  if (!GetBits(so, src)) return nullptr;
  HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(so->sizlBitmap, 0, so->iBitmapFormat, BMF_TOPDOWN, nullptr));
  Surface* s = FindSurface(h);
  if (!s) return nullptr;
  // Only the bytes that hold pixels are copied, row by row, since the two surfaces may differ in
  // stride and direction. Ten pixels of 1 bit take 2 bytes.
  size_t rowBytes = (static_cast<size_t>(src.width) * src.bpp + 7) / 8;
  for (LONG y = 0; y < src.height; ++y)
    memcpy(static_cast<BYTE*>(s->so.pvScan0) + static_cast<ptrdiff_t>(y) * s->so.lDelta, src.Row(y), rowBytes);
  return h;
}

static XLATEOBJ* CopyXlate(XLATEOBJ* pxlo) {
  if (!pxlo) return nullptr;
  Xlate* x = AsXlate(pxlo);
  auto* c = new Xlate;
  if (x) {
    *c = *x;
    // The structure copy left this pointing into the original's table, which goes away with the
    // original.
    c->xo.pulXlate = c->table.empty() ? nullptr : c->table.data();
  } else {
    // A translation the engine did not make: keep its table.
    c->xo = *pxlo;
    if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate) c->table.assign(pxlo->pulXlate, pxlo->pulXlate + pxlo->cEntries);
    c->xo.pulXlate = c->table.empty() ? nullptr : c->table.data();
    // With no table to keep, the copy passes colours through unchanged.
    if (!c->xo.pulXlate) c->xo.flXlate = XO_TRIVIAL;
  }
  AddLive(c, kXlateMagic);
  return &c->xo;
}

// Pattern, mask and translation are copied and belong to the brush, so the caller may delete its
// own. The target is only pointed to: it must outlive its use here or be replaced through
// SetBrushTarget.
BRUSHOBJ* CreatePatternBrushObj(SURFOBJ* pattern, XLATEOBJ* pxlo, SURFOBJ* target, ULONG iHatch, SURFOBJ* mask) {
  HSURF copy = CopySurface(pattern);
  if (!copy) return nullptr;
  auto* b = new Brush;
  b->bo.iSolidColor = 0xFFFFFFFF;
  b->pattern = copy;
  b->mask = mask ? CopySurface(mask) : nullptr;
  b->xlate = CopyXlate(pxlo);
  b->target = target;
  b->hatch = iHatch;
  AddLive(b, kBrushMagic);
  return &b->bo;
}

void SetBrushTarget(BRUSHOBJ* pbo, SURFOBJ* target) {
  if (Brush* b = AsBrush(pbo)) b->target = target;
}

// Also frees the driver's realizations, so a pointer got from BRUSHOBJ_pvGetRbrush is dead
// afterwards. A pointer that is not a live brush is ignored.
void DeleteBrushObj(BRUSHOBJ* pbo) {
  Brush* b = AsBrush(pbo);
  if (!b) return;
  for (void* p : b->realized) free(p);
  if (b->pattern) EngDeleteSurface(b->pattern);
  if (b->mask) EngDeleteSurface(b->mask);
  DeleteXlateObj(b->xlate);
  if (RemoveLive(b)) delete b;
}

// A NULL handle stands for an unspecified palette and leads to a trivial translation; a handle
// that is given but unknown fails the call. Both palettes are copied, so later changes to them do
// not show here.
XLATEOBJ* CreateXlateObj(HPALETTE hpalSrc, HPALETTE hpalDst) {
  Palette* s = FindPalette(hpalSrc);
  Palette* d = FindPalette(hpalDst);
  if ((hpalSrc && !s) || (hpalDst && !d)) return nullptr;
  auto* x = new Xlate;
  x->xo.iUniq = NextUniq();
  if (s) {
    x->src = *s;
    x->hasSrc = true;
    x->xo.iSrcType = static_cast<USHORT>(s->mode);
  }
  if (d) {
    x->dst = *d;
    x->hasDst = true;
    x->xo.iDstType = static_cast<USHORT>(d->mode);
  }
  // Three cases: nothing to convert; an indexed source, whose few values are converted up front
  // into a table; and a source with masks, which gets neither flag, so XLATEOBJ_iXlate converts
  // each colour through RGB.
  if (!s || !d || SamePalette(*s, *d)) {
    x->xo.flXlate = XO_TRIVIAL;
  } else if (s->mode == PAL_INDEXED) {
    x->table.resize(s->colors.size());
    for (size_t i = 0; i < s->colors.size(); ++i) x->table[i] = FromRgb(*d, s->colors[i] & 0xFFFFFF);
    x->xo.flXlate = XO_TABLE;
    x->xo.cEntries = static_cast<ULONG>(x->table.size());
    x->xo.pulXlate = x->table.data();
  }
  if (d && d->mode == PAL_INDEXED && d->colors.size() == 2) x->xo.flXlate |= XO_TO_MONO;
  AddLive(x, kXlateMagic);
  return &x->xo;
}

// The table is copied. No palettes are attached, so XLATEOBJ_cGetPalette answers 0 for such a
// translation.
XLATEOBJ* CreateXlateTable(const ULONG* table, ULONG count) {
  if (!table || !count) return nullptr;
  auto* x = new Xlate;
  x->xo.iUniq = NextUniq();
  x->table.assign(table, table + count);
  x->xo.flXlate = XO_TABLE;
  x->xo.iSrcType = PAL_INDEXED;
  x->xo.cEntries = count;
  x->xo.pulXlate = x->table.data();
  AddLive(x, kXlateMagic);
  return &x->xo;
}

void DeleteXlateObj(XLATEOBJ* pxlo) {
  Xlate* x = AsXlate(pxlo);
  if (x && RemoveLive(x)) delete x;
}

}  // namespace platform

// The block is zeroed and owned by the brush: it is freed with the brush or when the realization
// under way fails, so the driver must not free it.
PLATFORM_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  Brush* b = AsBrush(pbo);
  if (!b || cj == 0) return nullptr;
  void* p = calloc(1, cj);
  if (p) b->realized.push_back(p);
  return p;
}

// The driver's realization of the brush, made on the first request by the
// DrvRealizeBrush of the target's device.
PLATFORM_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  if (!pbo) return nullptr;
  if (pbo->pvRbrush) return pbo->pvRbrush;
  Brush* b = AsBrush(pbo);
  if (!b || !b->target) return nullptr;
  if (pbo->iSolidColor != 0xFFFFFFFF && b->rgb == 0xFFFFFFFF) return nullptr;
  auto realize = reinterpret_cast<PFN_DrvRealizeBrush>(
      platform::EngineDeviceFunction(b->target->hdev, INDEX_DrvRealizeBrush));
  if (!realize) return nullptr;
  Surface* pat = b->pattern ? FindSurface(b->pattern) : nullptr;
  Surface* msk = b->mask ? FindSurface(b->mask) : nullptr;
  // Marks where this call's blocks begin, so that a failed realization frees its own and leaves
  // earlier ones alone.
  size_t before = b->realized.size();
  if (!realize(pbo, b->target, pat ? &pat->so : nullptr, msk ? &msk->so : nullptr, b->xlate, b->hatch)) {
    for (size_t i = before; i < b->realized.size(); ++i) free(b->realized[i]);
    b->realized.resize(before);
    pbo->pvRbrush = nullptr;
    return nullptr;
  }
  // A driver that allocated but did not set pvRbrush gets its last block taken as the realization.
  if (!pbo->pvRbrush && b->realized.size() > before) pbo->pvRbrush = b->realized.back();
  return pbo->pvRbrush;
}

// Prefers the RGB colour the brush was made with and falls back on the device's colour value;
// 0xFFFFFFFF means a pattern brush or no brush.
PLATFORM_API ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  if (!pbo) return 0xFFFFFFFF;
  Brush* b = AsBrush(pbo);
  if (pbo->iSolidColor == 0xFFFFFFFF) return 0xFFFFFFFF;
  return b && b->rgb != 0xFFFFFFFF ? b->rgb : pbo->iSolidColor;
}

PLATFORM_API ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
  // The table comes first as it needs no engine record, so it also serves a driver's own XLATEOBJ.
  // A value past its end gives 0.
  if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate) return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
  Xlate* x = AsXlate(pxlo);
  if (!x || !x->hasSrc || !x->hasDst) return iColor;
  return FromRgb(x->dst, ToRgb(x->src, iColor));
}

PLATFORM_API ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
  Xlate* x = AsXlate(pxlo);
  if (!x) return 0;
  const Palette* p = nullptr;
  bool bitfields = false;
  switch (iPal) {
    case XO_SRCPALETTE: p = x->hasSrc ? &x->src : nullptr; break;
    case XO_DESTPALETTE:
    case XO_DESTDCPALETTE: p = x->hasDst ? &x->dst : nullptr; break;
    case XO_SRCBITFIELDS: p = x->hasSrc ? &x->src : nullptr; bitfields = true; break;
    case XO_DESTBITFIELDS: p = x->hasDst ? &x->dst : nullptr; bitfields = true; break;
    default: return 0;
  }
  if (!p) return 0;
  // Masks are handed out whole or not at all, while palette entries further down are cut to cPal.
  // In both, a NULL pPal asks for the count only.
  if (bitfields) {
    if (p->mode == PAL_INDEXED) return 0;
    if (!pPal) return 3;
    if (cPal < 3) return 0;
    std::copy(p->masks, p->masks + 3, pPal);
    return 3;
  }
  if (p->mode != PAL_INDEXED) return 0;
  ULONG n = static_cast<ULONG>(p->colors.size());
  if (!pPal) return n;
  ULONG c = std::min(n, cPal);
  std::copy(p->colors.begin(), p->colors.begin() + c, pPal);
  return c;
}
