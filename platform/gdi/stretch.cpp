// The engine's stretching blits: the source is scaled to the destination
// rectangle by picking, for each destination pixel, the source pixel under
// its centre (every stretch mode is drawn this way), then combined with the
// destination through the ROP4 like a bit-block transfer.
#include <algorithm>

#include "platform/gdi/internal.h"

using namespace platform::gdi;

namespace {

// Source index of each destination pixel along one axis: destination
// [0, dn) over source [s0, s0 + sn), mirrored when `flip`.
std::vector<LONG> AxisMap(int64_t from, LONG count, int64_t dn, LONG s0, LONG sn, bool flip) {
  std::vector<LONG> m(static_cast<size_t>(count));
  for (LONG i = 0; i < count; ++i) {
    int64_t d = from + i;
    if (flip) d = dn - 1 - d;
    // Unsigned 64 bits: the offset is below the extent (both under 2^32)
    // and the source extent below 2^31, so the product stays below 2^64.
    m[i] = s0 + static_cast<LONG>((static_cast<uint64_t>(2 * d + 1) * static_cast<uint64_t>(sn)) /
                                  (2 * static_cast<uint64_t>(dn)));
  }
  return m;
}

}  // namespace

PLATFORM_API BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  (void)pca;
  (void)pptlHTOrg;
  Bits dst, src;
  if (!prclDest || !prclSrc || !GetBits(psoDest, dst) || !GetBits(psoSrc, src)) return FALSE;
  if (iMode < BLACKONWHITE || iMode > MAXSTRETCHBLTMODE) return FALSE;
  const RECTL& s = *prclSrc;
  if (s.left >= s.right || s.top >= s.bottom || s.left < 0 || s.top < 0 || s.right > src.width ||
      s.bottom > src.height)
    return FALSE;
  // A destination given right to left or bottom to top is drawn mirrored.
  bool flipX = prclDest->left > prclDest->right, flipY = prclDest->top > prclDest->bottom;
  RECTL d{std::min(prclDest->left, prclDest->right), std::min(prclDest->top, prclDest->bottom),
          std::max(prclDest->left, prclDest->right), std::max(prclDest->top, prclDest->bottom)};
  if (d.left == d.right || d.top == d.bottom) return FALSE;
  Bits mask;
  bool hasMask = psoMask != nullptr;
  POINTL mp = pptlMask ? *pptlMask : POINTL{0, 0};
  if (hasMask) {
    if (!GetBits(psoMask, mask) || mask.bpp != 1 || mp.x < 0 || mp.y < 0 ||
        static_cast<int64_t>(mp.x) + (s.right - s.left) > mask.width ||
        static_cast<int64_t>(mp.y) + (s.bottom - s.top) > mask.height)
      return FALSE;
  }
  uint8_t fore = static_cast<uint8_t>(rop4 & 0xFF), back = static_cast<uint8_t>((rop4 >> 8) & 0xFF);
  if (hasMask && fore == back) back = 0xAA;  // the mask keeps the destination where it is 0
  if (!hasMask && fore != back) return FALSE;
  BlitOp op;
  op.dst = dst;
  op.fore = fore;
  op.back = back;
  if (RopUsesPattern(fore) || RopUsesPattern(back)) {
    if (!pbo || !BrushPattern(pbo, nullptr, dst.bpp, op.pat)) return FALSE;
    op.hasPat = true;
  }
  // The visible part of the destination.
  RECTL v{std::max<LONG>(d.left, 0), std::max<LONG>(d.top, 0), std::min<LONG>(d.right, dst.width),
          std::min<LONG>(d.bottom, dst.height)};
  if (pco && pco->iDComplexity != DC_TRIVIAL) {
    v.left = std::max(v.left, pco->rclBounds.left);
    v.top = std::max(v.top, pco->rclBounds.top);
    v.right = std::min(v.right, pco->rclBounds.right);
    v.bottom = std::min(v.bottom, pco->rclBounds.bottom);
  }
  if (v.left >= v.right || v.top >= v.bottom) return TRUE;
  const LONG vw = v.right - v.left, vh = v.bottom - v.top;
  // Offsets and extents in 64 bits: the destination may span most of the LONG range.
  std::vector<LONG> xs = AxisMap(int64_t{v.left} - d.left, vw, int64_t{d.right} - d.left, s.left, s.right - s.left, flipX);
  std::vector<LONG> ys = AxisMap(int64_t{v.top} - d.top, vh, int64_t{d.bottom} - d.top, s.top, s.bottom - s.top, flipY);

  // The scaled source in the destination's format, and the scaled mask.
  Bits tmp;
  tmp.bpp = dst.bpp;
  tmp.format = dst.format;
  tmp.width = vw;
  tmp.height = vh;
  tmp.delta = static_cast<LONG>(((static_cast<int64_t>(vw) * dst.bpp + 31) / 32) * 4);
  // Every pixel of it is written below. The buffer is kept for the thread's
  // next call: a band replay stretches a picture into every band, and a
  // fresh buffer of that size costs its pages' faults and zeroing each time.
  thread_local std::vector<BYTE> tmpBits;
  const size_t tmpSize = static_cast<size_t>(tmp.delta) * vh;
  if (tmpBits.size() < tmpSize || tmpBits.size() > 4 * tmpSize + (1u << 20)) {
    tmpBits.clear();
    tmpBits.shrink_to_fit();
    tmpBits.resize(tmpSize);
  }
  tmp.scan0 = tmpBits.data();
  Bits tmask;
  std::vector<BYTE> maskBits;
  if (hasMask) {
    tmask.bpp = 1;
    tmask.format = BMF_1BPP;
    tmask.width = vw;
    tmask.height = vh;
    tmask.delta = ((vw + 31) / 32) * 4;
    maskBits.assign(static_cast<size_t>(tmask.delta) * vh, 0);
    tmask.scan0 = maskBits.data();
  }
  const LONG sw = s.right - s.left;
  const uint32_t m = FormatMask(dst.bpp);
  std::vector<uint32_t> srow(sw), out(vw), mrow(sw), mout(vw);
  LONG lastY = -1;
  for (LONG y = 0; y < vh; ++y) {
    if (ys[y] != lastY) {
      lastY = ys[y];
      ReadRow(src, lastY, s.left, sw, srow.data());
      TranslateRow(pxlo, srow.data(), sw, m);
      if (hasMask) ReadRow(mask, mp.y + (lastY - s.top), mp.x, sw, mrow.data());
    }
    for (LONG x = 0; x < vw; ++x) out[x] = srow[xs[x] - s.left];
    WriteRow(tmp, y, 0, vw, out.data());
    if (hasMask) {
      for (LONG x = 0; x < vw; ++x) mout[x] = mrow[xs[x] - s.left];
      WriteRow(tmask, y, 0, vw, mout.data());
    }
  }
  op.src = tmp;
  op.hasSrc = true;
  op.dx = -v.left;
  op.dy = -v.top;
  if (hasMask) {
    op.mask = tmask;
    op.hasMask = true;
    op.mdx = -v.left;
    op.mdy = -v.top;
  }
  return ForEachClipped(pco, v, dst.width, dst.height, [&](const RECTL& r) { BlitRect(op, r); }) ? TRUE : FALSE;
}

PLATFORM_API BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                POINTL* pptlMask, ULONG iMode) {
  return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                          nullptr, psoMask ? 0xAACC : 0xCCCC);
}
