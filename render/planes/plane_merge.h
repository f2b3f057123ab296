// The byte merge every PlaneMode role ends in: a run of plane bits combined
// with operand bits under a 16-bit PlaneOpCode and a mask, and the mask
// bits of a drawing call brought into line with the plane.
#pragma once

#include <stdint.h>
#include <string.h>

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/planes/plane_raster.h"

struct RenderPdev;

// Code byte q taken apart for a run of bytes: the result is
// combine(x ^ operandFlip, d) ^ resultFlip, or d ^ resultFlip, or
// constant ^ resultFlip (ApplyPlaneOp's cases).
struct PlaneOpParts {
  enum Kind { kConstant, kPlane, kCopy, kAnd, kOr, kXnor } kind;
  BYTE operandFlip, resultFlip, constant;
};
inline PlaneOpParts PartsOfPlaneOp(BYTE q) {
  PlaneOpParts parts{PlaneOpParts::kCopy, 0, static_cast<BYTE>((q & 0x01) ? 0xFF : 0x00), 0};
  if (q & kOpNoOperand) {
    parts.kind = (q & 0x33) ? PlaneOpParts::kPlane : PlaneOpParts::kConstant;
    parts.constant = q == 0x0C ? 0x00 : 0xFF;
    return parts;
  }
  parts.operandFlip = (q & kOpInvertOperand) ? 0xFF : 0x00;
  switch (q & 0x30) {
    case 0x00: parts.kind = PlaneOpParts::kCopy; break;
    case 0x10: parts.kind = PlaneOpParts::kAnd; break;
    case 0x20: parts.kind = PlaneOpParts::kOr; break;
    default: parts.kind = PlaneOpParts::kXnor; break;
  }
  return parts;
}

// Writes bits [bit0, bit1) of `row`: where mask(k) has a 1 the high code
// byte applies, elsewhere the low one, to operand(k) and the plane byte k.
// The bits outside the run are kept. operand and mask are asked once for
// each byte k of the run, in order. The whole bytes between the run's ends
// take one code's case each, picked once for the row.
template <class Operand, class Mask>
inline void MergePlaneRow(BYTE* row, long long bit0, long long bit1, BYTE hi, BYTE lo, Operand operand, Mask mask) {
  if (bit0 >= bit1) return;
  const long long first = bit0 >> 3, last = (bit1 - 1) >> 3;
  const bool same = hi == lo;
  auto merge = [&](long long k, BYTE e) {
    const BYTE d = row[k];
    const BYTE x = operand(k);
    const BYTE rh = ApplyPlaneOp(hi, x, d);
    BYTE r = rh;
    if (!same) {
      const BYTE m = mask(k);
      const BYTE rl = ApplyPlaneOp(lo, x, d);
      r = static_cast<BYTE>((m & rh) | (~m & rl));
    }
    row[k] = static_cast<BYTE>((r & e) | (d & ~e));
  };
  BYTE firstEdge = static_cast<BYTE>(0xFF >> (bit0 & 7));
  const BYTE lastEdge = (bit1 & 7) ? static_cast<BYTE>(0xFF << (8 - (bit1 & 7))) : BYTE{0xFF};
  if (first == last) {
    merge(first, static_cast<BYTE>(firstEdge & lastEdge));
    return;
  }
  merge(first, firstEdge);
  const long long from = first + 1, to = last;
  if (!same) {
    for (long long k = from; k < to; ++k) merge(k, 0xFF);
  } else {
    const PlaneOpParts o = PartsOfPlaneOp(hi);
    const BYTE xf = o.operandFlip, rf = o.resultFlip;
    switch (o.kind) {
      case PlaneOpParts::kConstant: {
        const BYTE c = static_cast<BYTE>(o.constant ^ rf);
        for (long long k = from; k < to; ++k) {
          (void)operand(k);
          row[k] = c;
        }
        break;
      }
      case PlaneOpParts::kPlane:
        for (long long k = from; k < to; ++k) {
          (void)operand(k);
          row[k] = static_cast<BYTE>(row[k] ^ rf);
        }
        break;
      case PlaneOpParts::kCopy:
        for (long long k = from; k < to; ++k) row[k] = static_cast<BYTE>(operand(k) ^ xf ^ rf);
        break;
      case PlaneOpParts::kAnd:
        for (long long k = from; k < to; ++k) row[k] = static_cast<BYTE>(((operand(k) ^ xf) & row[k]) ^ rf);
        break;
      case PlaneOpParts::kOr:
        for (long long k = from; k < to; ++k) row[k] = static_cast<BYTE>(((operand(k) ^ xf) | row[k]) ^ rf);
        break;
      case PlaneOpParts::kXnor:
        for (long long k = from; k < to; ++k) row[k] = static_cast<BYTE>(~((operand(k) ^ xf) ^ row[k]) ^ rf);
        break;
    }
  }
  merge(last, lastEdge);
}

// MergePlaneRow under one code for the whole run (hi == lo), its operand
// bytes laid out in `operands` (that of row byte k at operands[k - bit0 / 8]):
// the whole bytes eight at a time.
inline void MergePlaneRowBytes(BYTE* row, long long bit0, long long bit1, BYTE code, const BYTE* operands) {
  if (bit0 >= bit1) return;
  const long long first = bit0 >> 3, last = (bit1 - 1) >> 3;
  auto merge = [&](long long k, BYTE e) {
    const BYTE d = row[k];
    const BYTE r = ApplyPlaneOp(code, operands[k - first], d);
    row[k] = static_cast<BYTE>((r & e) | (d & ~e));
  };
  const BYTE firstEdge = static_cast<BYTE>(0xFF >> (bit0 & 7));
  const BYTE lastEdge = (bit1 & 7) ? static_cast<BYTE>(0xFF << (8 - (bit1 & 7))) : BYTE{0xFF};
  if (first == last) {
    merge(first, static_cast<BYTE>(firstEdge & lastEdge));
    return;
  }
  merge(first, firstEdge);
  const PlaneOpParts o = PartsOfPlaneOp(code);
  const uint64_t xf = o.operandFlip ? ~uint64_t{0} : 0, rf = o.resultFlip ? ~uint64_t{0} : 0;
  const uint64_t c = (o.constant ? ~uint64_t{0} : 0) ^ rf;
  long long k = first + 1;
  const long long words = (last - k) / 8;
  auto run = [&](auto word) {
    BYTE* out = row + k;
    const BYTE* in = operands + (k - first);
    for (long long w = 0; w < words; ++w, out += 8, in += 8) {
      uint64_t x, d;
      memcpy(&x, in, 8);
      memcpy(&d, out, 8);
      const uint64_t r = word(x, d);
      memcpy(out, &r, 8);
    }
  };
  switch (o.kind) {
    case PlaneOpParts::kConstant: run([c](uint64_t, uint64_t) { return c; }); break;
    case PlaneOpParts::kPlane: run([rf](uint64_t, uint64_t d) { return d ^ rf; }); break;
    case PlaneOpParts::kCopy: run([xf, rf](uint64_t x, uint64_t) { return x ^ xf ^ rf; }); break;
    case PlaneOpParts::kAnd: run([xf, rf](uint64_t x, uint64_t d) { return ((x ^ xf) & d) ^ rf; }); break;
    case PlaneOpParts::kOr: run([xf, rf](uint64_t x, uint64_t d) { return ((x ^ xf) | d) ^ rf; }); break;
    case PlaneOpParts::kXnor: run([xf, rf](uint64_t x, uint64_t d) { return ~((x ^ xf) ^ d) ^ rf; }); break;
  }
  for (k += words * 8; k < last; ++k) merge(k, 0xFF);
  merge(last, lastEdge);
}

// Code byte q as its truth table over whole words: for each pair of
// operand and plane bits, all ones where the result bit is 1.
struct PlaneOpWords {
  uint64_t xd, xNotD, notXd, notXNotD;
};
inline PlaneOpWords WordsOfPlaneOp(BYTE q) {
  auto bit = [q](BYTE x, BYTE d) { return (ApplyPlaneOp(q, x, d) & 1) ? ~uint64_t{0} : uint64_t{0}; };
  return {bit(0xFF, 0xFF), bit(0xFF, 0x00), bit(0x00, 0xFF), bit(0x00, 0x00)};
}
// ApplyPlaneOp on 64 bits at once.
inline uint64_t ApplyPlaneOpWords(const PlaneOpWords& t, uint64_t x, uint64_t d) {
  return (t.xd & x & d) | (t.xNotD & x & ~d) | (t.notXd & ~x & d) | (t.notXNotD & ~(x | d));
}

// MergePlaneRow with its operand and mask bytes laid out (those of row
// byte k at operands[k - bit0 / 8] and masks[k - bit0 / 8]): the whole
// bytes eight at a time.
void MergePlaneRowMasked(BYTE* row, long long bit0, long long bit1, BYTE hi, BYTE lo, const BYTE* operands,
                         const BYTE* masks);

// ReadRowBits(row, rowBits, bit + 8 * i) into out[i] for i below n: the
// bits of a row from any bit on, those outside the row white.
void ReadRowBitsRun(const BYTE* row, long long rowBits, long long bit, size_t n, BYTE* out);

// Sets bits [bit0, bit1) of `row` to those of `value`, as MergePlaneRow does
// for a code whose result is `value` whatever the operand and the plane.
inline void FillPlaneRow(BYTE* row, long long bit0, long long bit1, BYTE value) {
  if (bit0 >= bit1) return;
  long long first = bit0 >> 3;
  const long long last = (bit1 - 1) >> 3;
  BYTE e = static_cast<BYTE>(0xFF >> (bit0 & 7));
  if (first == last) {
    if (bit1 & 7) e = static_cast<BYTE>(e & (0xFF << (8 - (bit1 & 7))));
    row[first] = static_cast<BYTE>((value & e) | (row[first] & ~e));
    return;
  }
  if (e != 0xFF) {
    row[first] = static_cast<BYTE>((value & e) | (row[first] & ~e));
    ++first;
  }
  long long end = last + 1;
  if (bit1 & 7) {
    const BYTE t = static_cast<BYTE>(0xFF << (8 - (bit1 & 7)));
    row[last] = static_cast<BYTE>((value & t) | (row[last] & ~t));
    end = last;
  }
  if (end > first) memset(row + first, value, static_cast<size_t>(end - first));
}

// A call's 1-bpp mask in device orientation over one device rectangle.
class PreparedMask {
 public:
  PreparedMask() = default;
  PreparedMask(const PreparedMask&) = delete;
  PreparedMask& operator=(const PreparedMask&) = delete;
  ~PreparedMask();
  // Prepares `mask` for the device rectangle; widened (two bits a pixel)
  // for two-bit planes and at 300 dpi doubled. `origin` is the mask pixel
  // on the rectangle's top-left corner (moved by the preparation). FALSE
  // when the bits cannot be had.
  bool Prepare(RenderPdev* pdev, bool twoBit, SURFOBJ* mask, POINTL* origin, const RECTL& deviceRect);
  // The mask byte lined up with plane byte k of device row y, the plane's
  // run starting at plane bit `planeBit0` for the rectangle's left edge.
  BYTE At(LONG y, long long k, long long planeBit0) const {
    const BYTE* line = Line(y);
    if (!line) return 0;
    return ReadRowBits(line, rowBits_, bit0_ + (k * 8 - planeBit0));
  }
  // At(y, k + i, planeBit0) into out[i] for i below n.
  void Run(LONG y, long long k, size_t n, long long planeBit0, BYTE* out) const {
    const BYTE* line = Line(y);
    if (!line) {
      memset(out, 0, n);
      return;
    }
    ReadRowBitsRun(line, rowBits_, bit0_ + (k * 8 - planeBit0), n, out);
  }

 private:
  // The mask row of device row y; null above or below the mask.
  const BYTE* Line(LONG y) const {
    long long dy = static_cast<long long>(y) - top_;
    if (halfRows_) dy >>= 1;
    const long long row = row0_ + dy;
    if (row < 0 || row >= rows_) return nullptr;
    return bits_ + static_cast<LONG_PTR>(row) * stride_;
  }
  BYTE* bits_ = nullptr;
  bool owned_ = false;
  LONG_PTR stride_ = 0;
  long long rowBits_ = 0;
  long long rows_ = 0;
  long long bit0_ = 0;  // mask bit of the rectangle's left edge
  LONG row0_ = 0;       // mask row of the rectangle's top
  LONG top_ = 0;
  bool halfRows_ = false;
};
