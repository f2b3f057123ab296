// Reading and writing single pixels of packed rows, for the bitmap
// transforms: 1 and 2 bits a pixel from the most significant end of a byte,
// 4 bits the high nibble first, 8 to 32 bits as 1 to 4 little-endian bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/base/types.h"

namespace bitmap_pixels {

inline ULONG GetBit(const BYTE* row, size_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1u; }

inline void PutBit(BYTE* row, size_t x, ULONG bit) {
  const BYTE mask = static_cast<BYTE>(0x80u >> (x & 7));
  row[x >> 3] = static_cast<BYTE>(bit ? row[x >> 3] | mask : row[x >> 3] & ~mask);
}

inline ULONG GetPair(const BYTE* row, size_t x) { return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3u; }

inline void PutPair(BYTE* row, size_t x, ULONG pair) {
  const unsigned shift = 6 - 2 * static_cast<unsigned>(x & 3);
  row[x >> 2] = static_cast<BYTE>((row[x >> 2] & ~(3u << shift)) | ((pair & 3u) << shift));
}

inline ULONG GetNibble(const BYTE* row, size_t x) { return x & 1 ? row[x >> 1] & 0xFu : row[x >> 1] >> 4; }

inline void PutNibble(BYTE* row, size_t x, ULONG nibble) {
  BYTE& b = row[x >> 1];
  b = static_cast<BYTE>(x & 1 ? (b & 0xF0u) | (nibble & 0xFu) : (b & 0x0Fu) | ((nibble & 0xFu) << 4));
}

// A pixel of `bpp` bits (1, 4, 8, 16, 24 or 32).
inline ULONG GetPixel(const BYTE* row, size_t x, ULONG bpp) {
  switch (bpp) {
    case 1: return GetBit(row, x);
    case 4: return GetNibble(row, x);
    default: {
      const size_t n = bpp / 8;
      const BYTE* p = row + x * n;
      ULONG v = 0;
      for (size_t i = 0; i < n; ++i) v |= static_cast<ULONG>(p[i]) << (8 * i);
      return v;
    }
  }
}

inline void PutPixel(BYTE* row, size_t x, ULONG bpp, ULONG value) {
  switch (bpp) {
    case 1: PutBit(row, x, value & 1u); break;
    case 4: PutNibble(row, x, value); break;
    default: {
      const size_t n = bpp / 8;
      BYTE* p = row + x * n;
      for (size_t i = 0; i < n; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
      break;
    }
  }
}

// A row of a surface: rows lie `delta` bytes apart from the first scan line.
inline BYTE* RowAt(void* scan0, LONG delta, LONGLONG y) {
  return static_cast<BYTE*>(scan0) + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(delta);
}

}  // namespace bitmap_pixels
