// The byte merge every PlaneMode role ends in: a run of plane bits combined
// with operand bits under a 16-bit PlaneOpCode and a mask, and the mask
// bits of a drawing call brought into line with the plane.
#pragma once

#include <string.h>

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/plane_raster.h"

struct RenderPdev;

// Writes bits [bit0, bit1) of `row`: where mask(k) has a 1 the high code
// byte applies, elsewhere the low one, to operand(k) and the plane byte k.
// The bits outside the run are kept.
template <class Operand, class Mask>
inline void MergePlaneRow(BYTE* row, long long bit0, long long bit1, BYTE hi, BYTE lo, Operand operand, Mask mask) {
  if (bit0 >= bit1) return;
  const long long first = bit0 >> 3, last = (bit1 - 1) >> 3;
  const bool same = hi == lo;
  for (long long k = first; k <= last; ++k) {
    BYTE e = 0xFF;
    if (k == first) e = static_cast<BYTE>(e & (0xFF >> (bit0 & 7)));
    if (k == last && (bit1 & 7)) e = static_cast<BYTE>(e & (0xFF << (8 - (bit1 & 7))));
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
  }
}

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
    long long dy = static_cast<long long>(y) - top_;
    if (halfRows_) dy >>= 1;
    const long long row = row0_ + dy;
    if (row < 0 || row >= rows_) return 0;
    const BYTE* line = bits_ + static_cast<LONG_PTR>(row) * stride_;
    return ReadRowBits(line, rowBits_, bit0_ + (k * 8 - planeBit0));
  }

 private:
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
