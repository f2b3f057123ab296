// The four-plane merge of black read as all three colour inks
// (black_as_inks.h).
#include "render/planes/black_as_inks.h"

#include "render/planes/plane_merge.h"
#include "render/render_pdev.h"

namespace {

bool ByteReadsBlackAsInks(BYTE q) {
  if (!OpReadsDestination(q)) return false;
  const PlaneOpParts o = PartsOfPlaneOp(q);
  if (o.kind == PlaneOpParts::kPlane && !o.resultFlip) return false;  // keeps the plane
  if (o.kind == PlaneOpParts::kOr && !o.operandFlip && !o.resultFlip) return false;  // adds ink
  return true;
}

struct FourInks {
  BYTE ink[kPlaneCount];
};

// One code byte on eight bits of the four planes (d) and operands (x).
FourInks MergeByte(BYTE q, const FourInks& x, const FourInks& d) {
  // Returns all four planes untouched, before black is folded into the colours below; otherwise a
  // kept black pixel would come out with colour inks.
  if (OpReadsDestination(q) && (q & kOpNoOperand) && !(q & 0x01)) return d;  // keeps the plane
  // Without an operand xk is 0, so operandBlack stays 0 and no colour inks are put under the
  // black.
  const BYTE dk = d.ink[kPlaneBlack], xk = (q & kOpNoOperand) ? BYTE{0} : x.ink[kPlaneBlack];
  FourInks r{}, own{};
  // r sees black as all three inks in both plane and operand; own folds only the plane's black.
  // For an inverting byte on a pure black pixel dp is 1, so r is 0 in each colour and the pixel
  // turns white, not three-colour black.
  for (int p = kPlaneCyan; p < kPlaneBlack; ++p) {
    const BYTE dp = static_cast<BYTE>(d.ink[p] | dk);
    r.ink[p] = ApplyPlaneOp(q, static_cast<BYTE>(x.ink[p] | x.ink[kPlaneBlack]), dp);
    own.ink[p] = ApplyPlaneOp(q, x.ink[p], dp);
  }
  const BYTE black = static_cast<BYTE>(r.ink[kPlaneCyan] & r.ink[kPlaneMagenta] & r.ink[kPlaneYellow]);
  // Black ink needs both a black composite colour and the black plane's own merge. If the operand
  // is copied and has cyan and black, r is 1 in all three colours, k is 1, and own restores cyan
  // alone under the black.
  const BYTE k = static_cast<BYTE>(black & ApplyPlaneOp(q, x.ink[kPlaneBlack], dk));
  const BYTE operandBlack = static_cast<BYTE>(k & xk);
  for (int p = kPlaneCyan; p < kPlaneBlack; ++p)
    r.ink[p] = static_cast<BYTE>((r.ink[p] & ~k) | (own.ink[p] & operandBlack));
  r.ink[kPlaneBlack] = k;
  return r;
}

}  // namespace

bool CodeReadsBlackAsInks(PlaneVariant v, ULONG code) {
  return v.color &&
         (ByteReadsBlackAsInks(static_cast<BYTE>(code >> 8)) || ByteReadsBlackAsInks(static_cast<BYTE>(code)));
}

void MergeRowsReadingBlackAsInks(BYTE* const rows[4], long long bit0, long long bit1, BYTE hi, BYTE lo,
                                 const BYTE* const operands[4], const BYTE* masks) {
  if (bit0 >= bit1) return;
  const long long first = bit0 >> 3, last = (bit1 - 1) >> 3;
  // Bits 3 to 13 touch bytes 0 and 1, with edges 0x1F and 0xF8; when the range lies in one byte,
  // both edges apply to it.
  const BYTE firstEdge = static_cast<BYTE>(0xFF >> (bit0 & 7));
  const BYTE lastEdge = (bit1 & 7) ? static_cast<BYTE>(0xFF << (8 - (bit1 & 7))) : BYTE{0xFF};
  for (long long k = first; k <= last; ++k) {
    BYTE e = 0xFF;
    if (k == first) e = firstEdge;
    if (k == last) e = static_cast<BYTE>(e & lastEdge);
    const size_t at = static_cast<size_t>(k - first);
    // All four planes are read before any is written, since each colour result depends on the old
    // black byte.
    FourInks d{}, x{};
    for (int p = 0; p < kPlaneCount; ++p) {
      d.ink[p] = rows[p][k];
      x.ink[p] = operands[p][at];
    }
    const BYTE m = masks ? masks[at] : BYTE{0xFF};
    const FourInks rh = MergeByte(hi, x, d);
    const FourInks rl = hi == lo ? rh : MergeByte(lo, x, d);
    for (int p = 0; p < kPlaneCount; ++p)
      rows[p][k] = static_cast<BYTE>((((m & rh.ink[p]) | (~m & rl.ink[p])) & e) | (d.ink[p] & ~e));
  }
}
