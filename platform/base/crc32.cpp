// The stored files are written whole at every change and read back whole
// after another process's, so their check sum takes eight bytes a step: the
// classic table, and seven more derived from it for the bytes further on.
// Two pieces' sums join into the sum of both by multiplying the first with
// x^(8 * length of the second) modulo the polynomial.
#include "platform/base/crc32.h"

namespace platform {
namespace {

struct Tables {
  uint32_t t[8][256];
  Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};

// a * b modulo the polynomial, both as reflected 32-bit polynomials (bit 31
// is x^0).
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t m = 1u << 31; m != 0 && a != 0; m >>= 1) {
    if (a & m) {
      product ^= b;
      a ^= m;
    }
    b = (b & 1) ? 0xEDB88320u ^ (b >> 1) : b >> 1;
  }
  return product;
}

// x^(2^n) modulo the polynomial, for every n a length in bits can need.
struct Powers {
  uint32_t x2n[67];
  Powers() {
    x2n[0] = 1u << 30;  // x^1
    for (int n = 1; n < 67; ++n) x2n[n] = MultiplyModP(x2n[n - 1], x2n[n - 1]);
  }
};

}  // namespace

uint32_t Crc32Shift(size_t secondSize) {
  // x^(8 * secondSize): appending that many bytes multiplies the first
  // piece's remainder by it.
  static const Powers powers;
  uint32_t p = 1u << 31;  // x^0
  uint64_t n = secondSize;
  for (int k = 3; n != 0; n >>= 1, ++k)
    if (n & 1) p = MultiplyModP(powers.x2n[k], p);
  return p;
}

uint32_t Crc32Join(uint32_t firstCrc, uint32_t shift, uint32_t secondCrc) {
  return MultiplyModP(shift, firstCrc) ^ secondCrc;
}

uint32_t Crc32(const void* data, size_t size) {
  static const Tables tables;
  const auto& table = tables.t;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t steps = size / 8; steps > 0; --steps, p += 8) {
    const uint32_t low = crc ^ (p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24));
    crc = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^ table[4][low >> 24] ^
          table[3][p[4]] ^ table[2][p[5]] ^ table[1][p[6]] ^ table[0][p[7]];
  }
  for (size_t rest = size % 8; rest > 0; --rest, ++p) crc = table[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace platform
