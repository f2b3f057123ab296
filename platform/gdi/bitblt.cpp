// The engine's bit-block transfers: every ROP4 over target, source, pattern
// and mask, with fast paths for solid fills and plain copies, which are the
// band road's hot path.
#include <algorithm>

#include "platform/gdi/internal.h"

namespace platform::gdi {
namespace {

// A missing translation object counts as the identity, so callers may pass NULL when both sides
// use the same colours.
bool TrivialXlate(XLATEOBJ* x) { return !x || (x->flXlate & XO_TRIVIAL); }

// Fills n pixels of row y from x with one value.
void FillRow(const Bits& b, LONG y, LONG x, LONG n, uint32_t v, std::vector<uint32_t>& tmp) {
  // The caller passes n of at least 1, as the 24-bit case writes its first byte unconditionally,
  // and a value already masked to the pixel format.
  BYTE* r = b.Row(y);
  switch (b.bpp) {
    case 8:
      memset(r + x, static_cast<int>(v & 0xFF), static_cast<size_t>(n));
      return;
    case 24: {
      BYTE* p = r + 3 * static_cast<size_t>(x);
      BYTE c0 = static_cast<BYTE>(v), c1 = static_cast<BYTE>(v >> 8), c2 = static_cast<BYTE>(v >> 16);
      if (c0 == c1 && c1 == c2) {
        memset(p, c0, 3 * static_cast<size_t>(n));
        return;
      }
      size_t total = 3 * static_cast<size_t>(n);
      size_t done = std::min<size_t>(total, 3);
      p[0] = c0;
      if (total > 1) p[1] = c1;
      if (total > 2) p[2] = c2;
      // Doubles the filled part on each pass, so source and destination of memcpy never overlap
      // and every chunk starts on a pixel boundary. Five pixels are 15 bytes, filled up to 3, 6,
      // 12 and then 15.
      while (done < total) {
        size_t chunk = std::min(done, total - done);
        memcpy(p + done, p, chunk);
        done += chunk;
      }
      return;
    }
    case 32: {
      uint32_t* p = reinterpret_cast<uint32_t*>(r) + x;
      if (reinterpret_cast<uintptr_t>(p) % alignof(uint32_t) == 0) {
        std::fill(p, p + n, v);
        return;
      }
      // A row that is not aligned for 32-bit access goes through WriteRow below instead.
      break;
    }
    default:
      break;
  }
  tmp.assign(static_cast<size_t>(n), v);
  WriteRow(b, y, x, n, tmp.data());
}

uint32_t GenericRop(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  // Bit i of the ROP is the result for pattern, source and target bits equal to bits 2, 1 and 0 of
  // i. Each set bit adds the positions where that combination occurs: 0xCC has bits 2, 3, 6 and 7,
  // all with source 1, so it yields the source.
  for (int i = 0; i < 8; ++i)
    if ((rop >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

void ApplyRop(uint8_t rop, const uint32_t* P, const uint32_t* S, const uint32_t* D, uint32_t* out, LONG n,
              uint32_t m) {
  // The common codes get their own loops; each gives what GenericRop would. The mask m drops the
  // bits above the pixel format that the inversions set.
  switch (rop) {
    case 0x00: for (LONG i = 0; i < n; ++i) out[i] = 0; break;
    case 0xFF: for (LONG i = 0; i < n; ++i) out[i] = m; break;
    case 0xCC: for (LONG i = 0; i < n; ++i) out[i] = S[i] & m; break;
    case 0x33: for (LONG i = 0; i < n; ++i) out[i] = ~S[i] & m; break;
    case 0xF0: for (LONG i = 0; i < n; ++i) out[i] = P[i] & m; break;
    case 0x0F: for (LONG i = 0; i < n; ++i) out[i] = ~P[i] & m; break;
    case 0xAA: for (LONG i = 0; i < n; ++i) out[i] = D[i] & m; break;
    case 0x55: for (LONG i = 0; i < n; ++i) out[i] = ~D[i] & m; break;
    case 0x66: for (LONG i = 0; i < n; ++i) out[i] = (S[i] ^ D[i]) & m; break;
    case 0x88: for (LONG i = 0; i < n; ++i) out[i] = (S[i] & D[i]) & m; break;
    case 0xEE: for (LONG i = 0; i < n; ++i) out[i] = (S[i] | D[i]) & m; break;
    case 0x5A: for (LONG i = 0; i < n; ++i) out[i] = (P[i] ^ D[i]) & m; break;
    case 0xA0: for (LONG i = 0; i < n; ++i) out[i] = (P[i] & D[i]) & m; break;
    case 0xC0: for (LONG i = 0; i < n; ++i) out[i] = (P[i] & S[i]) & m; break;
    // Selects by source bit: the target where it is 1, the pattern where it is 0. 0xE2 below is
    // the reverse, with the pattern where the source is 1.
    case 0xB8: for (LONG i = 0; i < n; ++i) out[i] = (((P[i] ^ D[i]) & S[i]) ^ P[i]) & m; break;
    case 0xE2: for (LONG i = 0; i < n; ++i) out[i] = (((P[i] ^ D[i]) & S[i]) ^ D[i]) & m; break;
    default:
      for (LONG i = 0; i < n; ++i) out[i] = GenericRop(rop, P[i], S[i], D[i]) & m;
  }
}

}  // namespace

void TranslateRow(XLATEOBJ* x, uint32_t* v, LONG n, uint32_t m) {
  if (TrivialXlate(x)) {
    for (LONG i = 0; i < n; ++i) v[i] &= m;
    return;
  }
  if ((x->flXlate & XO_TABLE) && x->pulXlate) {
    // An index beyond the table becomes 0 rather than reading past its end.
    for (LONG i = 0; i < n; ++i) v[i] = (v[i] < x->cEntries ? x->pulXlate[v[i]] : 0) & m;
    return;
  }
  // Colours seen in the row are kept in a small cache: a translation
  // between bit fields or to a palette costs far more than a look-up.
  struct Slot {
    uint32_t in, out;
    bool used;
  };
  Slot cache[256] = {};
  for (LONG i = 0; i < n; ++i) {
    uint32_t c = v[i];
    Slot& s = cache[(c ^ (c >> 8) ^ (c >> 16) ^ (c >> 24)) & 0xFF];
    // The used flag is needed because an empty slot has in == 0 and would otherwise pass for a hit
    // on colour 0. Two colours sharing a slot replace each other, which costs another translation
    // but never gives a wrong value.
    if (!s.used || s.in != c) {
      s.in = c;
      s.out = XLATEOBJ_iXlate(x, c) & m;
      s.used = true;
    }
    v[i] = s.out;
  }
}

bool MixToRop3(ULONG r2, uint8_t& rop3) {
  if (r2 < 1 || r2 > 16) return false;
  // The mix less one is a four-entry truth table indexed by pattern and target bits. Each entry is
  // copied to both source values, so the ROP3 ignores the source: mix 13 gives 12, binary 1100,
  // and thus 0xF0; mix 7 gives 0x5A.
  ULONG t = r2 - 1;
  rop3 = 0;
  for (int i = 0; i < 8; ++i) {
    int p = (i >> 2) & 1, d = i & 1;
    if ((t >> ((p << 1) | d)) & 1) rop3 |= static_cast<uint8_t>(1 << i);
  }
  return true;
}

// Draws one already clipped rectangle. The tests run from cheapest to most general: solid fill,
// pattern fill, plain copy, then a row-by-row path that can do any ROP4. The rectangle must lie on
// the target surface, since rows are addressed without further checks.
void BlitRect(const BlitOp& op, const RECTL& r) {
  const LONG n = r.right - r.left;
  if (n <= 0 || r.bottom <= r.top) return;
  const uint32_t m = FormatMask(op.dst.bpp);
  // With equal ROPs the mask could not change the result, so the operation counts as unmasked.
  const bool masked = op.hasMask && op.fore != op.back;
  const uint8_t rop = op.fore;
  std::vector<uint32_t> tmp;

  // Solid fills.
  if (!masked && (rop == 0x00 || rop == 0xFF || (rop == 0xF0 && op.pat.solid && op.hasPat))) {
    uint32_t v = rop == 0x00 ? 0 : rop == 0xFF ? m : (op.pat.color & m);
    for (LONG y = r.top; y < r.bottom; ++y) FillRow(op.dst, y, r.left, n, v, tmp);
    return;
  }
  // Pattern fills: each pattern row is built once, then copied to the
  // other rows it repeats on.
  if (!masked && rop == 0xF0 && op.hasPat && !op.pat.solid) {
    // Below 8 bits per pixel the row edges may fall inside a byte, and a byte copy would overwrite
    // neighbouring pixels, so each such row is written through WriteRow.
    const bool whole = op.dst.bpp >= 8;
    const size_t bpx = static_cast<size_t>(op.dst.bpp / 8);
    std::vector<uint32_t> vals(static_cast<size_t>(n));
    std::vector<LONG> built(static_cast<size_t>(op.pat.h), -1);
    for (LONG y = r.top; y < r.bottom; ++y) {
      // The second addition keeps the row index non-negative above the brush origin: y 3, origin
      // 10 and height 8 give -7, then 1.
      LONG py = ((y - op.pat.origin.y) % op.pat.h + op.pat.h) % op.pat.h;
      if (whole && built[py] >= 0) {
        memcpy(op.dst.Row(y) + r.left * bpx, op.dst.Row(built[py]) + r.left * bpx, static_cast<size_t>(n) * bpx);
        continue;
      }
      for (LONG i = 0; i < n; ++i) vals[i] = op.pat.At(r.left + i, y);
      WriteRow(op.dst, y, r.left, n, vals.data());
      built[py] = y;
    }
    return;
  }
  const bool sameBits = op.hasSrc && op.src.scan0 == op.dst.scan0;
  // When a surface is copied onto itself from higher up, rows go bottom first. With dy -1, row 5
  // reads row 4, which a top-down pass would already have overwritten.
  const bool upward = sameBits && op.dy < 0;
  // Plain copies between equal formats.
  if (!masked && rop == 0xCC && op.hasSrc && op.src.bpp == op.dst.bpp && op.dst.bpp >= 8 && TrivialXlate(op.xlo)) {
    size_t bytes = static_cast<size_t>(n) * (op.dst.bpp / 8);
    for (LONG k = 0; k < r.bottom - r.top; ++k) {
      LONG y = upward ? r.bottom - 1 - k : r.top + k;
      // memmove, because with dy 0 on the same surface the source and target spans of a row can
      // overlap.
      memmove(op.dst.Row(y) + static_cast<size_t>(r.left) * (op.dst.bpp / 8),
              op.src.Row(y + op.dy) + static_cast<size_t>(r.left + op.dx) * (op.src.bpp / 8), bytes);
    }
    return;
  }

  // Operands that neither active ROP needs are not fetched; their buffers stay zero and do not
  // affect the result.
  const bool useS = op.hasSrc && (RopUsesSource(op.fore) || (masked && RopUsesSource(op.back)));
  const bool useP = RopUsesPattern(op.fore) || (masked && RopUsesPattern(op.back));
  const bool useD = RopUsesDest(op.fore) || (masked && RopUsesDest(op.back));
  std::vector<uint32_t> S(n, 0), P(n, 0), D(n, 0), F(n), B;
  if (masked) B.resize(n);
  for (LONG k = 0; k < r.bottom - r.top; ++k) {
    LONG y = upward ? r.bottom - 1 - k : r.top + k;
    if (useS) {
      // The whole source row is buffered before the target row is written, so a sideways overlap
      // does no harm here either.
      ReadRow(op.src, y + op.dy, r.left + op.dx, n, S.data());
      TranslateRow(op.xlo, S.data(), n, m);
    }
    if (useP) {
      if (op.pat.solid) std::fill(P.begin(), P.end(), op.pat.color & m);
      else
        for (LONG i = 0; i < n; ++i) P[i] = op.pat.At(r.left + i, y);
    }
    if (useD) ReadRow(op.dst, y, r.left, n, D.data());
    ApplyRop(op.fore, P.data(), S.data(), D.data(), F.data(), n, m);
    if (masked) {
      ApplyRop(op.back, P.data(), S.data(), D.data(), B.data(), n, m);
      // A mask bit of 1 keeps the foreground result, and 0 takes the background one.
      for (LONG i = 0; i < n; ++i)
        if (!ReadPixel(op.mask, r.left + i + op.mdx, y + op.mdy)) F[i] = B[i];
    }
    WriteRow(op.dst, y, r.left, n, F.data());
  }
}

// Builds the operation of an EngBitBlt call; false for arguments the call
// cannot be drawn with.
static bool PrepareBlit(BlitOp& op, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                        const RECTL* prclTrg, const POINTL* pptlSrc, const POINTL* pptlMask, BRUSHOBJ* pbo,
                        POINTL* pptlBrush, ROP4 rop4) {
  if (!prclTrg || !GetBits(psoTrg, op.dst)) return false;
  const RECTL& t = *prclTrg;
  if (t.left >= t.right || t.top >= t.bottom) return false;
  // The low byte applies where the mask is 1, the next where it is 0: 0xAACC copies the source
  // under set mask bits and leaves the target alone elsewhere. Higher bits are ignored.
  op.fore = static_cast<uint8_t>(rop4 & 0xFF);
  op.back = static_cast<uint8_t>((rop4 >> 8) & 0xFF);
  // Extents and offsets in 64 bits: a target may reach across the LONG
  // range, wider than any source or mask could cover.
  const int64_t w = int64_t{t.right} - t.left, h = int64_t{t.bottom} - t.top;
  if (RopUsesSource(op.fore) || RopUsesSource(op.back)) {
    if (!pptlSrc || !GetBits(psoSrc, op.src)) return false;
    // The source must cover the full target rectangle, even parts that clipping would later
    // remove; otherwise the call is refused.
    if (pptlSrc->x < 0 || pptlSrc->y < 0 || static_cast<int64_t>(pptlSrc->x) + w > op.src.width ||
        static_cast<int64_t>(pptlSrc->y) + h > op.src.height)
      return false;
    op.hasSrc = true;
    op.xlo = pxlo;
    // Offsets turn target coordinates into source ones: target left 10 and source x 4 give dx -6,
    // so target column 12 reads source column 6.
    op.dx = int64_t{pptlSrc->x} - t.left;
    op.dy = int64_t{pptlSrc->y} - t.top;
  }
  if (op.fore != op.back) {
    // Differing ROPs require a 1-bit mask surface; a missing mask point means its top left corner.
    if (!GetBits(psoMask, op.mask) || op.mask.bpp != 1) return false;
    POINTL mp = pptlMask ? *pptlMask : POINTL{0, 0};
    if (mp.x < 0 || mp.y < 0 || static_cast<int64_t>(mp.x) + w > op.mask.width ||
        static_cast<int64_t>(mp.y) + h > op.mask.height)
      return false;
    op.hasMask = true;
    op.mdx = int64_t{mp.x} - t.left;
    op.mdy = int64_t{mp.y} - t.top;
  }
  if (RopUsesPattern(op.fore) || RopUsesPattern(op.back)) {
    // Only the part of the pattern the target shows on the surface.
    const RECTL area{std::max<LONG>(t.left, 0), std::max<LONG>(t.top, 0), std::min<LONG>(t.right, op.dst.width),
                     std::min<LONG>(t.bottom, op.dst.height)};
    if (!pbo || !BrushPattern(pbo, pptlBrush, op.dst.bpp, op.pat, &area)) return false;
    op.hasPat = true;
  }
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

PLATFORM_API BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                            ROP4 rop4) {
  BlitOp op;
  if (!PrepareBlit(op, psoTrg, psoSrc, psoMask, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4))
    return FALSE;
  // prclTrg can be dereferenced here because PrepareBlit has refused NULL.
  return ForEachClipped(pco, *prclTrg, op.dst.width, op.dst.height, [&](const RECTL& r) { BlitRect(op, r); })
             ? TRUE
             : FALSE;
}

PLATFORM_API BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                              POINTL* pptlSrc) {
  if (!psoSrc || !pptlSrc) return FALSE;
  // 0xCCCC copies the source for both mask values, so neither mask nor brush is needed.
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

PLATFORM_API BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  uint8_t rop3;
  Bits b;
  if (!pco || !pbo || !GetBits(pso, b) || !MixToRop3(mix & 0xFF, rop3)) return FALSE;
  RECTL r = pco->iDComplexity == DC_TRIVIAL ? RECTL{0, 0, b.width, b.height} : pco->rclBounds;
  // Needed before the call below, as EngBitBlt returns FALSE for an empty rectangle.
  if (r.left >= r.right || r.top >= r.bottom) return TRUE;  // nothing to paint
  // Multiplying by 0x101 repeats the ROP3 in both bytes, 0xF0 becoming 0xF0F0, so EngBitBlt asks
  // for no mask.
  return EngBitBlt(pso, nullptr, nullptr, pco, nullptr, &r, nullptr, nullptr, pbo, pptlBrushOrg,
                   static_cast<ROP4>(rop3) * 0x101);
}
