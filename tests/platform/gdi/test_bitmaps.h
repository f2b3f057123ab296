// Small bitmaps for the engine's tests, read and written pixel by pixel
// without the engine's own row code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/engine.h"

namespace gditest {

// Gives a test a surface created and locked through the engine whose pixels it reaches by plain
// bit arithmetic. Bpp and MaskOf turn the format into a pixel width and value mask, on which Get
// and Set rest; Fill and Random write through Set, and Picture reads through Get. Rop3 computes an
// expected raster result apart from any surface, and Join builds the text that Picture is compared
// with. Pixel access needs a surface that was created and locked, and coordinates inside it, since
// neither is checked.
inline int Bpp(ULONG fmt) {
  static const int bits[] = {0, 1, 4, 8, 16, 24, 32};
  return fmt >= 1 && fmt <= 6 ? bits[fmt] : 0;
}
// 32 bits is a case of its own because shifting 1u by 32 is undefined; 4 bits give 15.
inline uint32_t MaskOf(ULONG fmt) { return Bpp(fmt) == 32 ? 0xFFFFFFFFu : (1u << Bpp(fmt)) - 1; }

class Bitmap {
 public:
  Bitmap(LONG w, LONG h, ULONG fmt, bool topDown = true) : w_(w), h_(h), fmt_(fmt) {
    hsurf_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{w, h}, 0, fmt, topDown ? BMF_TOPDOWN : 0, nullptr));
    so_ = hsurf_ ? EngLockSurface(hsurf_) : nullptr;
  }
  ~Bitmap() {
    // Unlocking comes before deletion, and both steps are passed over when creation failed.
    if (so_) EngUnlockSurface(so_);
    if (hsurf_) EngDeleteSurface(hsurf_);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  SURFOBJ* so() const { return so_; }
  LONG w() const { return w_; }
  LONG h() const { return h_; }
  ULONG fmt() const { return fmt_; }

  uint32_t Get(LONG x, LONG y) const {
    // lDelta is signed, negative for a bottom-up surface, so y is widened to a signed type before
    // multiplying.
    const BYTE* r = static_cast<const BYTE*>(so_->pvScan0) + static_cast<ptrdiff_t>(y) * so_->lDelta;
    int bpp = Bpp(fmt_);
    uint64_t bit = static_cast<uint64_t>(x) * bpp;
    uint32_t v = 0;
    // The leftmost pixel sits in the high bits: at 4 bpp, x = 3 gives bit 12, byte 1, shift 0, the
    // low nibble.
    if (bpp < 8) return (r[bit / 8] >> (8 - bpp - bit % 8)) & MaskOf(fmt_);
    for (int i = 0; i < bpp / 8; ++i) v |= static_cast<uint32_t>(r[bit / 8 + i]) << (8 * i);
    return v;
  }
  void Set(LONG x, LONG y, uint32_t v) {
    BYTE* r = static_cast<BYTE*>(so_->pvScan0) + static_cast<ptrdiff_t>(y) * so_->lDelta;
    int bpp = Bpp(fmt_);
    uint64_t bit = static_cast<uint64_t>(x) * bpp;
    v &= MaskOf(fmt_);
    if (bpp < 8) {
      int shift = static_cast<int>(8 - bpp - bit % 8);
      BYTE m = static_cast<BYTE>(MaskOf(fmt_) << shift);
      r[bit / 8] = static_cast<BYTE>((r[bit / 8] & ~m) | (v << shift));
      return;
    }
    for (int i = 0; i < bpp / 8; ++i) r[bit / 8 + i] = static_cast<BYTE>(v >> (8 * i));
  }
  void Fill(uint32_t v) {
    for (LONG y = 0; y < h_; ++y)
      for (LONG x = 0; x < w_; ++x) Set(x, y, v);
  }
  void Random(std::mt19937& rng) {
    for (LONG y = 0; y < h_; ++y)
      for (LONG x = 0; x < w_; ++x) Set(x, y, static_cast<uint32_t>(rng()));
  }
  // Rows of the picture as text, one character a pixel: '.' for value 0,
  // '#' for anything else; compared with hand-drawn pictures.
  std::string Picture() const {
    std::string s;
    for (LONG y = 0; y < h_; ++y) {
      for (LONG x = 0; x < w_; ++x) s += Get(x, y) ? '#' : '.';
      s += '\n';
    }
    return s;
  }

 private:
  LONG w_, h_;
  ULONG fmt_;
  HSURF hsurf_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

// The ROP3 formula bit by bit: result bit = rop bit ((p << 2) | (s << 1) | d).
inline uint32_t Rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
  uint32_t r = 0;
  for (int b = 0; b < 32; ++b) {
    // With rop 0xCC, bits 2, 3, 6 and 7 are set, the indices where s is 1, so the result is s.
    int i = (((p >> b) & 1) << 2) | (((s >> b) & 1) << 1) | ((d >> b) & 1);
    r |= static_cast<uint32_t>((rop >> i) & 1) << b;
  }
  return r & mask;
}

inline std::string Join(std::initializer_list<const char*> rows) {
  std::string s;
  for (const char* r : rows) s += std::string(r) + "\n";
  return s;
}

}  // namespace gditest
