// The PlaneMode half of DrvTextOut. No font logic of its own: the glyph
// bitmaps the engine hands over are ORed into a 1-bit mask over the text's
// rectangle (cut to the clip's bounds and to the page before the mask is
// made, so a string reaching far off the page costs no more than its
// visible part), and two blits through DrvBitBlt do the drawing: the opaque
// rectangle with the background brush under the mix, then the foreground
// brush through the mask, which lands in the transparent fills.
#include "render/planes/plane_text.h"

#include <stdint.h>

#include <algorithm>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/band_surface.h"
#include "render/ddi_entries.h"
#include "render/planes/line_raster.h"
#include "render/planes/plane_raster.h"
#include "render/render_pdev.h"

namespace {

constexpr ULONG kClipBatch = 50;

struct ClipBatch {
  ULONG c;
  RECTL arcl[kClipBatch];
};
static_assert(sizeof(ClipBatch) == 804);

// Where the mask is 1 the brush is copied, elsewhere the planes stay.
constexpr ROP4 kTextRop = 0xAAF0;
// Where the mask is 1 the brush is ANDed in: black text printed over what
// lies below it instead of knocking it out.
constexpr ROP4 kOverprintTextRop = 0xAAA0;

LONG Max(LONG a, LONG b) { return a > b ? a : b; }
LONG Min(LONG a, LONG b) { return a < b ? a : b; }

// The mask memory, its bitmap and its lock, released in reverse order.
class GlyphMask {
 public:
  GlyphMask() = default;
  GlyphMask(const GlyphMask&) = delete;
  GlyphMask& operator=(const GlyphMask&) = delete;
  ~GlyphMask() {
    if (surface_) EngUnlockSurface(surface_);
    if (bitmap_) EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
    if (bits_) GlobalFree(bits_);
  }
  bool Make(const GlyphMaskLayout& layout, DHPDEV owner) {
    bits_ = GlobalAlloc(GPTR, layout.bytes);
    if (!bits_) return false;
    bitmap_ = EngCreateBitmap(SIZEL{layout.width, layout.height}, static_cast<LONG>(layout.rowBytes), BMF_1BPP,
                              BMF_TOPDOWN, bits_);
    if (!bitmap_) return false;
    surface_ = EngLockSurface(reinterpret_cast<HSURF>(bitmap_));
    if (!surface_) return false;
    surface_->dhpdev = owner;
    return true;
  }
  SURFOBJ* surface() const { return surface_; }

 private:
  HGLOBAL bits_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  SURFOBJ* surface_ = nullptr;
};

// Walks the whole string once for one clip rectangle, ORing into the mask
// the part of each glyph inside the clip rectangle and the text rectangle.
class GlyphWalk {
 public:
  GlyphWalk(STROBJ* string, FONTOBJ* font, SURFOBJ* mask, const RECTL& text, LONG x0)
      : string_(string), font_(font), mask_(mask), text_(text), x0_(x0) {}

  // false when the string's glyphs cannot be enumerated or fetched.
  bool Run(const RECTL& clip) {
    clip_ = clip;
    first_ = true;
    if (string_->pgp) return Glyphs(string_->pgp, string_->cGlyphs);
    STROBJ_vEnumStart(string_);
    for (;;) {
      ULONG count = 0;
      GLYPHPOS* positions = nullptr;
      const BOOL more = STROBJ_bEnum(string_, &count, &positions);
      if (more == static_cast<BOOL>(DDI_ERROR)) return false;
      if (count && (!positions || !Glyphs(positions, count))) return false;
      if (!more) return true;
    }
  }

 private:
  const GLYPHBITS* BitsOf(const GLYPHPOS& position) const {
    if (!font_) return position.pgdf ? position.pgdf->pgb : nullptr;
    HGLYPH glyph = position.hg;
    PVOID data = nullptr;
    if (FONTOBJ_cGetGlyphs(font_, FO_GLYPHBITS, 1, &glyph, &data) != 1 || !data) return nullptr;
    return static_cast<GLYPHDATA*>(data)->gdf.pgb;
  }

  bool Glyphs(const GLYPHPOS* positions, ULONG count) {
    const FLONG accel = string_->flAccel;
    for (ULONG i = 0; i < count; ++i) {
      const GLYPHBITS* bits = BitsOf(positions[i]);
      if (!bits) return false;
      // The pen starts at the string's first glyph; with a fixed or a
      // bitmap-sized increment it moves by that along the string's
      // direction, otherwise every glyph stands at its own position.
      int64_t dx = 0, dy = 0;
      if (first_ || (!string_->ulCharInc && !(accel & SO_CHAR_INC_EQUAL_BM_BASE))) {
        penX_ = positions[i].ptl.x;
        penY_ = positions[i].ptl.y;
      }
      first_ = false;
      if (string_->ulCharInc) {
        dx = dy = string_->ulCharInc;
      } else if (accel & SO_CHAR_INC_EQUAL_BM_BASE) {
        dx = bits->sizlBitmap.cx;
        dy = bits->sizlBitmap.cy;
      }
      if (!(accel & SO_HORIZONTAL)) dx = 0;
      if (!(accel & SO_VERTICAL)) dy = 0;
      if (accel & SO_REVERSED) dx = -dx, dy = -dy;
      const int64_t left = penX_ + bits->ptlOrigin.x, top = penY_ + bits->ptlOrigin.y;
      const int64_t right = left + bits->sizlBitmap.cx, bottom = top + bits->sizlBitmap.cy;
      penX_ += dx;
      penY_ += dy;
      Or(bits, left, top, right, bottom);
    }
    return true;
  }

  void Or(const GLYPHBITS* bits, int64_t left, int64_t top, int64_t right, int64_t bottom) const {
    const int64_t cutLeft = std::max<int64_t>({left, clip_.left, text_.left});
    const int64_t cutTop = std::max<int64_t>({top, clip_.top, text_.top});
    const int64_t cutRight = std::min<int64_t>({right, clip_.right, text_.right});
    const int64_t cutBottom = std::min<int64_t>({bottom, clip_.bottom, text_.bottom});
    if (cutLeft >= cutRight || cutTop >= cutBottom) return;
    // Relative to the mask's pixel (0, 0). The glyph rectangle overlaps the
    // mask, so only a glyph of absurd size leaves the coordinate range.
    const int64_t gl = left - x0_, gt = top - text_.top, gr = right - x0_, gb = bottom - text_.top;
    if (gl < INT32_MIN || gt < INT32_MIN || gr > INT32_MAX || gb > INT32_MAX) return;
    const RECTL cut = {static_cast<LONG>(cutLeft - x0_), static_cast<LONG>(cutTop - text_.top),
                       static_cast<LONG>(cutRight - x0_), static_cast<LONG>(cutBottom - text_.top)};
    const RECTL glyph = {static_cast<LONG>(gl), static_cast<LONG>(gt), static_cast<LONG>(gr), static_cast<LONG>(gb)};
    OrGlyphBits(bits, &cut, mask_, &glyph);
  }

  STROBJ* string_;
  FONTOBJ* font_;
  SURFOBJ* mask_;
  RECTL text_;
  LONG x0_;
  RECTL clip_{};
  bool first_ = true;
  int64_t penX_ = 0, penY_ = 0;
};

// Calls walk(rect) for every rectangle the glyphs are clipped to: the text
// rectangle alone without a clip object or with a trivial one, the clip's
// bounds for a rectangular clip, each rectangle of a complex region (the
// bounds when the region cannot be enumerated).
template <class Walk>
bool EachGlyphClip(CLIPOBJ* clip, const RECTL& text, Walk walk) {
  if (!clip || clip->iDComplexity == DC_TRIVIAL) return walk(text);
  if (clip->iDComplexity != DC_COMPLEX) return walk(clip->rclBounds);
  if (CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0) == 0xFFFFFFFF) return walk(clip->rclBounds);
  ClipBatch batch;
  BOOL more;
  do {
    batch.c = 0;
    more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch));
    for (ULONG i = 0; i < batch.c && i < kClipBatch; ++i)
      if (!walk(batch.arcl[i])) return false;
  } while (more);
  return true;
}

}  // namespace

bool GlyphMaskLayoutOf(const RECTL& text, GlyphMaskLayout* layout) {
  if (text.left >= text.right || text.top >= text.bottom) return false;
  const int64_t x0 = static_cast<int64_t>(text.left) & ~int64_t{31};
  const int64_t width = ((static_cast<int64_t>(text.right) + 31) & ~int64_t{31}) - x0;
  const int64_t height = static_cast<int64_t>(text.bottom) - text.top;
  if (x0 < INT32_MIN || width > INT32_MAX || height > INT32_MAX) return false;
  const size_t rowBytes = static_cast<size_t>(width) / 8;
  if (rowBytes > SIZE_MAX / static_cast<size_t>(height)) return false;
  layout->x0 = static_cast<LONG>(x0);
  layout->width = static_cast<LONG>(width);
  layout->height = static_cast<LONG>(height);
  layout->rowBytes = rowBytes;
  layout->bytes = rowBytes * static_cast<size_t>(height);
  return true;
}

void OrGlyphBits(const GLYPHBITS* bits, const RECTL* clipped, SURFOBJ* mask, const RECTL* glyph) {
  if (clipped->left >= clipped->right || clipped->top >= clipped->bottom) return;
  const size_t sourceBytes = (static_cast<size_t>(bits->sizlBitmap.cx) + 7) / 8;
  const long long sourceBits = bits->sizlBitmap.cx;
  // The glyph's bit that lands on each mask byte's first bit, counted from
  // the source row's first bit (negative before it: those bits read as 0).
  const long long firstByte = clipped->left >> 3, lastByte = (clipped->right - 1) >> 3;
  const long long startBit = firstByte * 8 - (static_cast<long long>(glyph->left));
  const BYTE leftMask = static_cast<BYTE>(0xFF >> (clipped->left & 7));
  const BYTE rightMask = static_cast<BYTE>(0xFF << (7 - ((clipped->right - 1) & 7)));
  for (LONG y = clipped->top; y < clipped->bottom; ++y) {
    const BYTE* source = bits->aj + static_cast<size_t>(y - glyph->top) * sourceBytes;
    BYTE* row = static_cast<BYTE*>(mask->pvScan0) + static_cast<ptrdiff_t>(y) * mask->lDelta;
    long long bit = startBit;
    for (long long b = firstByte; b <= lastByte; ++b, bit += 8) {
      BYTE edge = 0xFF;
      if (b == firstByte) edge &= leftMask;
      if (b == lastByte) edge &= rightMask;
      row[b] = static_cast<BYTE>(row[b] | (ReadRowBits(source, sourceBits, bit) & edge));
    }
  }
}

BOOL PlaneTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extraRects,
                  RECTL* opaqueRect, BRUSHOBJ* foreBrush, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix) {
  RenderPdev* pdev = DeviceSurfacePdev(surface);
  if (!pdev || !string) return FALSE;
  RECTL text = string->rclBkGround;
  if (clip) {
    text.left = Max(text.left, clip->rclBounds.left);
    text.top = Max(text.top, clip->rclBounds.top);
    text.right = Min(text.right, clip->rclBounds.right);
    text.bottom = Min(text.bottom, clip->rclBounds.bottom);
    if (text.left > text.right || text.top > text.bottom) return FALSE;
  }
  // Only the part on the page gets a mask: the blits clip to the page
  // anyway, and a string far off it would otherwise ask for a mask of its
  // whole extent.
  text.left = Max(text.left, 0);
  text.top = Max(text.top, 0);
  text.right = Min(text.right, pdev->PageResX);
  text.bottom = Min(text.bottom, pdev->PageResY);
  GlyphMaskLayout layout{};
  const bool visible = GlyphMaskLayoutOf(text, &layout);
  GlyphMask mask;
  if (visible) {
    if (!mask.Make(layout, surface->dhpdev)) return FALSE;
    GlyphWalk walk(string, font, mask.surface(), text, layout.x0);
    if (!EachGlyphClip(clip, text, [&](const RECTL& r) { return walk.Run(r); })) return FALSE;
  }
  if (opaqueBrush && opaqueRect &&
      !DrvBitBlt(surface, nullptr, nullptr, clip, nullptr, opaqueRect, nullptr, nullptr, opaqueBrush, brushOrigin,
                 Rop4OfMix(mix)))
    return FALSE;
  const bool overprint =
      foreBrush && foreBrush->iSolidColor == 0 && (pdev->DevMode.Private.OverPrint & OVERPRINT_BLACK_TEXT);
  if (visible) {
    POINTL maskPoint = {text.left - layout.x0, 0};
    if (!DrvBitBlt(surface, nullptr, mask.surface(), clip, nullptr, &text, nullptr, &maskPoint, foreBrush,
                   brushOrigin, overprint ? kOverprintTextRop : kTextRop))
      return FALSE;
  }
  // Underlines and strike-outs, when the engine hands them over (a list
  // ended by an all-zero rectangle): solid in the text's brush.
  if (extraRects)
    for (RECTL* r = extraRects; r->left || r->top || r->right || r->bottom; ++r)
      if (!DrvBitBlt(surface, nullptr, nullptr, clip, nullptr, r, nullptr, nullptr, foreBrush, brushOrigin,
                     overprint ? 0xA0A0 : 0xF0F0))
        return FALSE;
  return TRUE;
}
