// The PlaneOpCode table and rule, the variant of a record, and the helpers
// the PlaneMode front ends and rasterizer roles share.
#include <string.h>

#include "platform/gdi/engine.h"
#include "render/planes/plane_raster.h"
#include "render/render_pdev.h"
#include "render/planes/surface_copies.h"

namespace {

// Turns raster operations into the one-byte codes the plane merge works with, and supplies the
// limits, clipping and surface tests that go before a fill. The sparse list below is spread at
// compile time into a table indexed by ROP3, and a ROP4 is looked up in it one byte at a time. The
// size helpers read the page settings from the RenderPdev and bound what a pattern fill may touch
// in the PlaneBuffers. The surface helpers step from pvScan0 by the signed lDelta, so they take
// bottom-up surfaces as well. Nothing is kept between calls.
struct OpEntry {
  BYTE rop3;
  BYTE code;
};
constexpr OpEntry kOpEntries[] = {
    {0x00, 0x08}, {0x05, 0x91}, {0x0A, 0xE2}, {0x0F, 0xC4}, {0x11, 0x11}, {0x22, 0x62}, {0x33, 0x44},
    {0x44, 0x53}, {0x50, 0xD3}, {0x55, 0x0D}, {0x5A, 0xB6}, {0x5F, 0xA7}, {0x66, 0x36}, {0x77, 0x27},
    {0x88, 0x20}, {0x99, 0x31}, {0xA0, 0xA0}, {0xA5, 0xB1}, {0xAA, 0x0A}, {0xAF, 0xD4}, {0xBB, 0x54},
    {0xCC, 0x04}, {0xDD, 0x65}, {0xEE, 0x16}, {0xF0, 0x84}, {0xF5, 0xE5}, {0xFA, 0x96}, {0xFF, 0x0C},
};

struct OpTable {
  BYTE codes[256];
  // Zeroing first makes 0 mean "no code", since no listed entry uses it; PreparePatternRecord
  // refuses a fill when either half is 0.
  constexpr OpTable() : codes() {
    for (const OpEntry& e : kOpEntries) codes[e.rop3] = e.code;
  }
};
constexpr OpTable kOpTable;

LONG AbsOf(LONG v) { return v < 0 ? -v : v; }

const BYTE* RowOf(const SURFOBJ* s, LONG y) {
  return static_cast<const BYTE*>(s->pvScan0) + static_cast<LONG_PTR>(y) * s->lDelta;
}

}  // namespace

// An array cannot be initialised from another array, so the macros spell out all 256 elements by
// index.
const BYTE g_PlaneOpCode[256] = {
#define R8(b) kOpTable.codes[b], kOpTable.codes[b + 1], kOpTable.codes[b + 2], kOpTable.codes[b + 3], \
              kOpTable.codes[b + 4], kOpTable.codes[b + 5], kOpTable.codes[b + 6], kOpTable.codes[b + 7]
#define R32(b) R8(b), R8(b + 8), R8(b + 16), R8(b + 24)
    R32(0), R32(32), R32(64), R32(96), R32(128), R32(160), R32(192), R32(224)
#undef R32
#undef R8
};

// The bytes change places: the low ROP3 of the ROP4 gives the high code. For 0xAACC, 0xCC gives
// 0x04 and 0xAA gives 0x0A, so the result is 0x040A.
ULONG PlaneOpCodeOfRop4(ULONG rop4) {
  return (static_cast<ULONG>(g_PlaneOpCode[rop4 & 0xFF]) << 8) | g_PlaneOpCode[(rop4 >> 8) & 0xFF];
}

PlaneVariant PlaneVariantOf(const RenderPdev* pdev) {
  PlaneVariant v{};
  v.color = IsColorJob(pdev);
  v.twoBit = (pdev->RasterModeFlags & kRasterTwoBit) != 0;
  return v;
}

size_t PlaneRowsAllocated(const RenderPdev* pdev) {
  // One line more than the page is counted before doubling: 100 PageLines give 101 rows, 202 for
  // Doubled600 and 404 for Doubled300. An unset page gives 0, which leaves a fill no rows.
  const size_t lines = pdev->PageLines > 0 ? static_cast<size_t>(pdev->PageLines) + 1 : 0;
  switch (RasterLineMode(pdev)) {
    case LineMode::Doubled600: return lines * 2;
    case LineMode::Doubled300: return lines * 4;
    default: return lines;
  }
}

LONG PlanePixelsPerRow(const RenderPdev* pdev) {
  const LONG bytes = static_cast<LONG>(pdev->BytesPerLine);
  return (pdev->RasterModeFlags & kRasterTwoBit) ? bytes * 4 : bytes * 8;
}

// ------------------------------------------------------------- helpers

BOOL ClipRectAndOrigins(RECTL* result, const RECTL* target, const RECTL* clip, POINTL* originA, POINTL* originB) {
  // Built in a local and stored last, so result may be the same rectangle as target or clip.
  RECTL r;
  if (clip->left >= target->left) {
    r.left = clip->left;
    // The origins follow the corner that moves: with target left at 10 and clip left at 25, both x
    // values grow by 15. They are changed even when the call then returns FALSE.
    const LONG dx = clip->left - target->left;
    if (originA) originA->x += dx;
    if (originB) originB->x += dx;
  } else {
    r.left = target->left;
  }
  if (clip->top >= target->top) {
    r.top = clip->top;
    const LONG dy = clip->top - target->top;
    if (originA) originA->y += dy;
    if (originB) originB->y += dy;
  } else {
    r.top = target->top;
  }
  r.right = target->right < clip->right ? target->right : clip->right;
  r.bottom = target->bottom < clip->bottom ? target->bottom : clip->bottom;
  if (r.left < r.right && r.top < r.bottom) {
    *result = r;
    return TRUE;
  }
  // An empty overlap is collapsed to zero size at its left and top, so it never comes out
  // inverted.
  r.right = r.left;
  r.bottom = r.top;
  *result = r;
  return FALSE;
}

void MaskFromSource(SURFOBJ* source, SURFOBJ* mask, XLATEOBJ* xlo, ULONG sense) {
  if (!source || !mask || !source->pvScan0 || !mask->pvScan0) return;
  const ULONG bits = FormatBitsPerPixel(source->iBitmapFormat);
  if (!bits || mask->iBitmapFormat != BMF_1BPP) return;
  const LONG width = source->sizlBitmap.cx < mask->sizlBitmap.cx ? source->sizlBitmap.cx : mask->sizlBitmap.cx;
  const LONG sourceRows = AbsOf(source->sizlBitmap.cy), maskRows = AbsOf(mask->sizlBitmap.cy);
  const LONG rows = sourceRows < maskRows ? sourceRows : maskRows;
  if (width <= 0) return;
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  for (LONG y = 0; y < rows; ++y) {
    const BYTE* in = RowOf(source, y);
    BYTE* out = const_cast<BYTE*>(RowOf(mask, y));
    if (bits == 1) {
      for (size_t i = 0; i < rowBytes; ++i) out[i] = sense == 1 ? static_cast<BYTE>(~in[i]) : in[i];
      // Clears the padding bits, which inversion may have set: a width of 10 fills 2 bytes and
      // masks the last with 0xC0.
      if (width % 8) out[rowBytes - 1] &= static_cast<BYTE>(0xFF << (8 - width % 8));
      continue;
    }
    BYTE acc = 0;
    for (LONG x = 0; x < width; ++x) {
      ULONG value = FormatPixelValue(in, bits, x);
      if (xlo) value = XLATEOBJ_iXlate(xlo, value);
      // Sense 1 marks the pixels whose translated value is zero, any other sense those that are
      // not.
      const bool set = sense == 1 ? value == 0 : value != 0;
      if (set) acc = static_cast<BYTE>(acc | (0x80 >> (x % 8)));
      if (x % 8 == 7) {
        out[x / 8] = acc;
        acc = 0;
      }
    }
    // The loop stores full bytes only; the last 1 to 7 pixels are still in acc, with zeros below
    // them.
    if (width % 8) out[width / 8] = acc;
  }
}

BOOL IsBlackOrWhiteSurface(SURFOBJ* surface, XLATEOBJ* xlo) {
  if (!surface || !surface->pvScan0) return FALSE;
  const ULONG bits = FormatBitsPerPixel(surface->iBitmapFormat);
  if (!bits) return FALSE;
  const LONG rows = AbsOf(surface->sizlBitmap.cy);
  for (LONG y = 0; y < rows; ++y) {
    const BYTE* row = RowOf(surface, y);
    for (LONG x = 0; x < surface->sizlBitmap.cx; ++x) {
      ULONG value = FormatPixelValue(row, bits, x);
      if (xlo) value = XLATEOBJ_iXlate(xlo, value);
      // One other value settles it; a surface without pixels passes as TRUE.
      if (value != 0 && value != 0xFFFFFF) return FALSE;
    }
  }
  return TRUE;
}

BOOL IsTranslated24BppSource(SURFOBJ* source, XLATEOBJ* xlo) {
  if (!source || source->iBitmapFormat != BMF_24BPP || !xlo) return FALSE;
  // A single probe stands for the whole translation. Its three bytes differ, so a red and blue
  // swap shows up as 0x563412.
  return XLATEOBJ_iXlate(xlo, 0x123456) != 0x123456 ? TRUE : FALSE;
}

BOOL SourceNeedsRepack(SURFOBJ* surface) {
  if (!surface) return FALSE;
  // Widened so that 4 * width cannot overflow; the stride's sign is dropped because only its size
  // matters.
  const long long width = AbsOf(surface->sizlBitmap.cx);
  const long long stride = AbsOf(surface->lDelta);
  long long expected;
  switch (surface->iBitmapFormat) {
    // Rows are expected to be padded to 4 bytes: 33 pixels give 64 / 8 = 8 bytes here, and 5
    // pixels at 24 bits give 18 & ~3 = 16.
    case BMF_1BPP: expected = ((width + 31) / 8) & ~3LL; break;
    case BMF_4BPP: expected = ((width + 7) / 8) * 4; break;
    case BMF_8BPP: expected = (width + 3) & ~3LL; break;
    case BMF_16BPP: expected = (2 * width + 3) & ~3LL; break;
    case BMF_24BPP: expected = (3 * width + 3) & ~3LL; break;
    case BMF_32BPP: expected = (4 * width + 3) & ~3LL; break;
    // No stride but 0 matches, so other formats are reported as needing a repack.
    default: expected = 0; break;
  }
  return stride != expected ? TRUE : FALSE;
}
