// The merges of laid-out runs: eight plane bytes at a time between the
// run's edge bytes, which keep the bits outside the run.
#include "render/planes/plane_merge.h"

namespace {

// Eight row bytes as one number, the first byte highest (the order of the
// bits along the row), and back.
uint64_t LoadAlongRow(const BYTE* p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}
void StoreAlongRow(BYTE* p, uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  memcpy(p, &v, 8);
}

}  // namespace

void MergePlaneRowMasked(BYTE* row, long long bit0, long long bit1, BYTE hi, BYTE lo, const BYTE* operands,
                         const BYTE* masks) {
  if (bit0 >= bit1) return;
  const long long first = bit0 >> 3, last = (bit1 - 1) >> 3;
  auto merge = [&](long long k, BYTE e) {
    const BYTE d = row[k], x = operands[k - first], m = masks[k - first];
    const BYTE r = static_cast<BYTE>((m & ApplyPlaneOp(hi, x, d)) | (~m & ApplyPlaneOp(lo, x, d)));
    row[k] = static_cast<BYTE>((r & e) | (d & ~e));
  };
  const BYTE firstEdge = static_cast<BYTE>(0xFF >> (bit0 & 7));
  const BYTE lastEdge = (bit1 & 7) ? static_cast<BYTE>(0xFF << (8 - (bit1 & 7))) : BYTE{0xFF};
  if (first == last) {
    merge(first, static_cast<BYTE>(firstEdge & lastEdge));
    return;
  }
  merge(first, firstEdge);
  const PlaneOpWords h = WordsOfPlaneOp(hi), l = WordsOfPlaneOp(lo);
  long long k = first + 1;
  for (; k + 8 <= last; k += 8) {
    uint64_t x, m, d;
    memcpy(&x, operands + (k - first), 8);
    memcpy(&m, masks + (k - first), 8);
    memcpy(&d, row + k, 8);
    const uint64_t r = (m & ApplyPlaneOpWords(h, x, d)) | (~m & ApplyPlaneOpWords(l, x, d));
    memcpy(row + k, &r, 8);
  }
  for (; k < last; ++k) merge(k, 0xFF);
  merge(last, lastEdge);
}

void ReadRowBitsRun(const BYTE* row, long long rowBits, long long bit, size_t n, BYTE* out) {
  const long long count = static_cast<long long>(n);
  // Bytes [inside0, inside1) have all eight bits inside the row; the
  // others are read bit by bit.
  long long inside0 = bit >= 0 ? 0 : (7 - bit) / 8;
  long long inside1 = rowBits - 8 - bit < 0 ? 0 : (rowBits - 8 - bit) / 8 + 1;
  if (inside0 > count) inside0 = count;
  if (inside1 > count) inside1 = count;
  if (inside1 < inside0) inside1 = inside0;
  for (long long i = 0; i < inside0; ++i) out[i] = ReadRowBits(row, rowBits, bit + 8 * i);
  if (inside1 > inside0) {
    const long long from = bit + 8 * inside0;
    const BYTE* in = row + (from >> 3);
    const unsigned shift = static_cast<unsigned>(from & 7);
    BYTE* to = out + inside0;
    const long long bytes = inside1 - inside0;
    if (!shift) {
      memcpy(to, in, static_cast<size_t>(bytes));
    } else {
      // Each output byte takes its row byte's low bits and the next one's
      // high bits; the next byte is inside the row whenever shift > 0.
      long long i = 0;
      for (; i + 8 <= bytes; i += 8)
        StoreAlongRow(to + i, (LoadAlongRow(in + i) << shift) | (in[i + 8] >> (8 - shift)));
      for (; i < bytes; ++i) to[i] = static_cast<BYTE>((in[i] << shift) | (in[i + 1] >> (8 - shift)));
    }
  }
  for (long long i = inside1; i < count; ++i) out[i] = ReadRowBits(row, rowBits, bit + 8 * i);
}
