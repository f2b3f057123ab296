// Inside the graphics engine: the records behind its handles and objects,
// and the raster primitives its drawing files share. Not for driver code.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/engine.h"

namespace platform::gdi {

constexpr uint32_t kSurfaceMagic = 0x46525553;  // "SURF"
constexpr uint32_t kDeviceMagic = 0x56454448;   // "HDEV"
constexpr uint32_t kPaletteMagic = 0x4C415050;  // "PPAL"
constexpr uint32_t kClipMagic = 0x50494C43;     // "CLIP"
constexpr uint32_t kBrushMagic = 0x48535242;    // "BRSH"
constexpr uint32_t kXlateMagic = 0x54414C58;    // "XLAT"
constexpr uint32_t kPathMagic = 0x48544150;     // "PATH"
constexpr uint32_t kStrMagic = 0x52545353;      // "SSTR"
constexpr uint32_t kFontMagic = 0x544E4F46;     // "FONT"

struct Device {
  uint32_t magic = kDeviceMagic;
  DHPDEV dhpdev = nullptr;
  // The driver's functions by index; an index past the engine's last one
  // is never asked for, and is not kept.
  std::array<PFN, INDEX_LAST> functions{};
  bool aborted = false;
};

struct Surface {
  SURFOBJ so{};  // first: a SURFOBJ* of the engine is a Surface*
  uint32_t magic = kSurfaceMagic;
  void* ownBits = nullptr;
  FLONG hooks = 0;
  bool banding = false;
  int locks = 0;
};

// The engine's live objects: an object pointer a caller hands in is only
// taken for the engine's own record when it is registered here, so a
// driver's own records are never read past their end.
void AddLive(void* p, uint32_t kind);
bool RemoveLive(void* p);
bool IsLive(const void* p, uint32_t kind);
template <typename T>
T* Live(const void* p, uint32_t kind) {
  return p && IsLive(p, kind) ? static_cast<T*>(const_cast<void*>(p)) : nullptr;
}

// Looks up a live surface; NULL for a handle the engine does not know.
Surface* FindSurface(HSURF hsurf);
Device* FindDevice(HDEV hdev);

struct Palette {
  uint32_t magic = kPaletteMagic;
  ULONG mode = 0;
  std::vector<ULONG> colors;  // PAL_INDEXED entries, 0x00BBGGRR
  ULONG masks[3] = {0, 0, 0};
};
Palette* FindPalette(HPALETTE hpal);

struct Clip {
  CLIPOBJ co{};
  uint32_t magic = kClipMagic;
  std::vector<RECTL> rects;
  // Enumeration state.
  std::vector<RECTL> order;
  size_t next = 0;
  ULONG limit = 0;
  bool started = false;
};
// The clip's rectangles (a trivial clip gives its bounds); false for a
// CLIPOBJ that is not the engine's and is not trivial or a rectangle.
bool ClipRects(CLIPOBJ* pco, std::vector<RECTL>& out);

struct Xlate {
  XLATEOBJ xo{};
  uint32_t magic = kXlateMagic;
  Palette src, dst;
  bool hasSrc = false, hasDst = false;
  std::vector<ULONG> table;
};
Xlate* AsXlate(XLATEOBJ* pxlo);

struct Brush {
  BRUSHOBJ bo{};
  uint32_t magic = kBrushMagic;
  ULONG rgb = 0xFFFFFFFF;
  ULONG hatch = 0;
  SURFOBJ* target = nullptr;
  HSURF pattern = nullptr;  // engine copy of the pattern
  HSURF mask = nullptr;
  XLATEOBJ* xlate = nullptr;  // engine copy, or NULL
  std::vector<void*> realized;
};
Brush* AsBrush(BRUSHOBJ* pbo);

// A path as figures of flattened points and as enumeration records.
struct Figure {
  std::vector<POINTFIX> points;  // with Bezier control points as given
  std::vector<BYTE> bezier;      // 1 where the point is a Bezier point
  bool closed = false;
};
struct Path {
  PATHOBJ po{};
  uint32_t magic = kPathMagic;
  std::vector<Figure> figures;
  // Enumeration records, made once: flags and points of each.
  std::vector<std::pair<FLONG, std::vector<POINTFIX>>> records;
  size_t next = 0;
};
Path* AsPath(PATHOBJ* ppo);
// The path's figures with Bezier curves turned into lines.
// False when the path flattens into more points than the engine takes.
bool FlattenPath(const Path& path, std::vector<std::vector<POINTFIX>>& polys, std::vector<bool>& closed);
// Cuts flattened lines of a styled geometric stroke into their dashes, each
// an open line; only what can reach a w x h surface is cut. False when the
// stroke would take too many dashes.
bool CutIntoDashes(std::vector<std::vector<POINTFIX>>& lines, std::vector<bool>& closed, const LINEATTRS& la, LONG w,
                   LONG h);
// The pieces a geometric stroke of flattened lines is filled from by the
// winding rule, as the engine's own wide stroke fills them: the segments'
// quadrilaterals, the caps and the joins the line attributes ask for.
std::vector<std::vector<POINTFIX>> GeometricStrokePieces(const std::vector<std::vector<POINTFIX>>& lines,
                                                         const std::vector<bool>& closed, const LINEATTRS& la);
// The first row of [from, to) where `past` holds, for a `past` that holds
// from some row on (as where an edge's crossing lies, which moves one way
// along the edge); `to` when it holds in none.
template <typename Past>
LONG FirstRowWhere(LONG from, LONG to, Past past) {
  while (from < to) {
    const LONG mid = from + (to - from) / 2;
    if (past(mid)) to = mid;
    else from = mid + 1;
  }
  return from;
}

// ---------------------------------------------------------- raster side
inline int FormatBits(ULONG fmt) {
  switch (fmt) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}
inline uint32_t FormatMask(int bpp) { return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1); }

// A surface the engine can draw on: bits in memory, a known format.
struct Bits {
  BYTE* scan0 = nullptr;
  LONG delta = 0;
  LONG width = 0, height = 0;
  int bpp = 0;
  ULONG format = 0;
  BYTE* Row(LONG y) const { return scan0 + static_cast<ptrdiff_t>(y) * delta; }
};
bool GetBits(SURFOBJ* pso, Bits& b);

// Reads pixels [x, x + n) of row y into out; writes them back.
void ReadRow(const Bits& b, LONG y, LONG x, LONG n, uint32_t* out);
void WriteRow(const Bits& b, LONG y, LONG x, LONG n, const uint32_t* in);
uint32_t ReadPixel(const Bits& b, LONG x, LONG y);
// Source values of a row turned into the target's values (masked to `m`).
void TranslateRow(XLATEOBJ* x, uint32_t* v, LONG n, uint32_t m);

// How the pattern operand of a raster operation is found.
struct PatternSource {
  bool solid = true;
  uint32_t color = 0;
  LONG w = 0, h = 0;             // the pattern's size
  LONG cw = 0, ch = 0;           // the part of it held: at most w x h
  LONG c0 = 0, r0 = 0;           // the pattern column and row the part starts at
  std::vector<uint32_t> pixels;  // ch rows of cw target values
  POINTL origin{0, 0};
  uint32_t At(LONG x, LONG y) const {
    if (solid) return color;
    LONG px = static_cast<LONG>((int64_t{x} - origin.x - c0) % w);
    if (px < 0) px += w;
    LONG py = static_cast<LONG>((int64_t{y} - origin.y - r0) % h);
    if (py < 0) py += h;
    // Outside the area the part was made for: its nearest pixel.
    if (px >= cw) px = cw - 1;
    if (py >= ch) py = ch - 1;
    return pixels[static_cast<size_t>(py) * cw + px];
  }
};
// The pattern of a brush in the target's format; false when the brush has
// none the engine can use. With an area (target pixels, inclusive-exclusive) only the part of the
// pattern the area shows is converted: a brush far larger than what it
// fills costs what it fills.
bool BrushPattern(BRUSHOBJ* pbo, const POINTL* origin, int targetBpp, PatternSource& out,
                  const RECTL* area = nullptr);

// One raster operation of the engine: a target, an optional source
// (already placed: source point of the target rectangle's corner), mask,
// pattern and a ROP4. Draws the rectangle (inside the target), which the
// callers have clipped.
struct BlitOp {
  Bits dst;
  Bits src;
  bool hasSrc = false;
  XLATEOBJ* xlo = nullptr;
  Bits mask;
  bool hasMask = false;
  PatternSource pat;
  bool hasPat = false;
  uint8_t fore = 0xCC, back = 0xCC;
  int64_t dx = 0, dy = 0;    // source = target + (dx, dy)
  int64_t mdx = 0, mdy = 0;  // mask = target + (mdx, mdy)
};
void BlitRect(const BlitOp& op, const RECTL& r);

// Clips `r` to the surface and the clip object and calls fn for each part.
// False when the clip object cannot be read.
template <typename Fn>
bool ForEachClipped(CLIPOBJ* pco, const RECTL& r, LONG width, LONG height, Fn fn) {
  RECTL b = r;
  if (b.left < 0) b.left = 0;
  if (b.top < 0) b.top = 0;
  if (b.right > width) b.right = width;
  if (b.bottom > height) b.bottom = height;
  if (b.left >= b.right || b.top >= b.bottom) return true;
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    fn(b);
    return true;
  }
  std::vector<RECTL> rects;
  if (!ClipRects(pco, rects)) return false;
  for (const RECTL& c : rects) {
    RECTL x{std::max(b.left, c.left), std::max(b.top, c.top), std::min(b.right, c.right), std::min(b.bottom, c.bottom)};
    if (x.left < x.right && x.top < x.bottom) fn(x);
  }
  return true;
}

// The ROP3 of a binary mix code (R2_*), 0 for a code out of range.
bool MixToRop3(ULONG r2, uint8_t& rop3);
inline bool RopUsesSource(uint8_t r) { return ((r >> 2) & 0x33) != (r & 0x33); }
inline bool RopUsesPattern(uint8_t r) { return ((r >> 4) & 0x0F) != (r & 0x0F); }
inline bool RopUsesDest(uint8_t r) { return ((r >> 1) & 0x55) != (r & 0x55); }

// Spans (y, x0, x1) filled with a brush and mix, clipped; used by the path
// and text drawing.
struct SpanPainter {
  BlitOp op;
  CLIPOBJ* pco = nullptr;
  std::vector<RECTL> clip;  // empty with trivial = true: the whole surface
  bool trivial = true;
  bool Init(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, uint8_t rop3);
  void Span(LONG y, LONG x0, LONG x1);
};

// Glyph images of a font for the text drawing.
const GLYPHBITS* GlyphBitsOf(FONTOBJ* pfo, HGLYPH hg);
// The glyph handles of a text (a surrogate pair is one glyph) and their
// advances in pixels; a character the face lacks comes from a linked face.
bool GlyphIndexes(FONTOBJ* pfo, const WCHAR* text, ULONG count, std::vector<HGLYPH>& out, std::vector<LONG>& adv);
// What font enumeration reports of a face besides fontconfig's answers.
struct FaceDetails {
  UINT unitsPerEm = 2048;
  BYTE family = FF_DONTCARE;  // FF_ROMAN, FF_SWISS, ...
};
bool FaceDetailsOf(const fonts::Face& face, FaceDetails& out);

}  // namespace platform::gdi
