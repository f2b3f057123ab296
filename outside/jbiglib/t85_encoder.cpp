// The T.85 encoder. The context of a pixel is built from the line buffers a
// byte at a time (the byte before, this one and the next one of each line),
// so any byte can be started without a running shift register; that lets a
// run of bytes whose pixels and whole contexts are white be coded at once.
//
// Template pixels and context numbers (highest bit first):
//   two lines:   line above x-3 .. x+2 (x+2 is the adaptive pixel's default
//                place), this line x-4 .. x-1;
//   three lines: two lines above x-1 .. x+1, the line above x-2 .. x+2 (x+2
//                the adaptive pixel), this line x-2 .. x-1.
// A moved adaptive pixel is this line's x-t (t from 5, or 3 with three
// lines, up to MX) in the bit of the default place.
//
// Choosing the adaptive pixel: on every coded line of a stripe the encoder
// counts, for pixels x in MX .. width-3, how often x-t equals x for each
// candidate t and how often the default place does. After each coded line,
// once more than 2048 pixels are counted, it asks whether the best candidate is clearly better than the pixel in
// use (the rules below); once it is, counting stops for the stripe and the
// next stripe starts with an ATMOVE to it. The counts start afresh with each
// stripe.
// Typical prediction codes, for each line, whether its "same as the line
// above" flag equals the previous line's (the first line compares with white
// and the flag before it counts as "not the same"), in the context that
// stands for it in each template.
#include "outside/jbiglib/t85_encoder.h"

#include <string.h>

#include <algorithm>

namespace zdjbig {
namespace {

#include "interfaces/qm_tables.inc"

constexpr unsigned kTypicalContextTwoLine = 0x195;
constexpr unsigned kTypicalContextThreeLine = 0x0e5;
constexpr uint8_t kEscape = 0xFF, kStuff = 0x00, kEndOfStripe = 0x02, kAtMove = 0x06;
// Zero bytes in front of and behind each line buffer: the adaptive pixel
// reaches up to 127 pixels to the left, the counting reads 64-bit words.
constexpr size_t kFront = 16, kBehind = 24;
// Pixels counted in a stripe before the adaptive pixel may be moved.
constexpr uint64_t kObservedBeforeChoice = 2048;

// 64 pixels from pixel `bit` on (bit >= -8 * kFront), the first in the high bit.
inline uint64_t Load64(const uint8_t* row, long bit) {
  const uint8_t* p = row + (bit >> 3);
  uint64_t v;
  memcpy(&v, p, 8);
  v = __builtin_bswap64(v);
  unsigned s = unsigned(bit & 7);
  if (s) v = (v << s) | (p[8] >> (8 - s));
  return v;
}

// The coder's bytes held back (a run of 0xFF bytes that a carry may still
// change, and the byte before them), with the output they go to. Only the
// rare byte output touches them, so the hot state below stays in registers.
struct Pending {
  int sc, buffer;
  std::vector<uint8_t>* out;

  void Put(int byte) {
    out->push_back(uint8_t(byte));
    if (byte == kEscape) out->push_back(kStuff);
  }
  void PutEscapedFFs() {
    for (; sc; --sc) {
      out->push_back(kEscape);
      out->push_back(kStuff);
    }
  }
  // One output byte is ready in c; returns c without it.
  __attribute__((noinline)) uint32_t ByteOut(uint32_t c) {
    uint32_t temp = c >> 19;
    if (temp > 0xFF) {
      // A carry into the buffered byte: the 0xFF bytes held back become 0x00.
      if (buffer >= 0) Put(buffer + 1);
      for (; sc; --sc) out->push_back(0x00);
      buffer = int(temp & 0xFF);
    } else if (temp == 0xFF) {
      ++sc;
    } else {
      if (buffer >= 0) Put(buffer);
      PutEscapedFFs();
      buffer = int(temp);
    }
    return c & 0x7FFFF;
  }
};

// The coder's hot state in locals of one line's loop; written back at the
// end of the line.
struct Arith {
  uint32_t c, a;
  int ct;
  uint32_t* states;
  Pending* pending;

  void ByteOut() {
    c = pending->ByteOut(c);
    ct = 8;
  }
  // Doubles a and c until a reaches 0x8000, a byte out each time ct runs
  // out: all the doublings before the next byte in one shift.
  __attribute__((always_inline)) inline void Renormalize() {
    int shift = __builtin_clz(a) - 16;  // a is below 0x8000 and above 0
    while (shift >= ct) {
      a <<= ct;
      c <<= ct;
      shift -= ct;
      ByteOut();
    }
    a <<= shift;
    c <<= shift;
    ct -= shift;
  }
  __attribute__((always_inline)) inline void Encode(unsigned cx, unsigned pixel) {
    uint32_t& state = states[cx];
    const uint32_t step = state;
    const uint32_t lsz = step & 0x7FFF;
    a -= lsz;
    if (((pixel << 15) ^ step) & 0x8000) {
      // Less probable symbol (the two intervals swap when it is the larger).
      if (a >= lsz) {
        c += a;
        a = lsz;
      }
      state = kSteps.of[step >> 24];
    } else {
      if (a & 0xFFFF8000u) return;
      if (a < lsz) {
        c += a;
        a = lsz;
      }
      state = kSteps.of[(step >> 16) & 0xFF];
    }
    Renormalize();
  }
  // n white pixels in context 0, whose more probable symbol is white: the
  // interval shrinks by the same amount for each until a renormalization.
  // Inlined like the rest, so that the coder's state stays in registers
  // (a call would take the address of this record).
  __attribute__((always_inline)) inline void EncodeWhiteRun(uint32_t n) {
    while (n) {
      uint32_t lsz = states[0] & 0x7FFF;
      uint32_t free = (a - 0x8000) / lsz;  // symbols that keep a >= 0x8000
      if (free >= n) {
        a -= n * lsz;
        return;
      }
      a -= free * lsz;
      n -= free + 1;
      Encode(0, 0);
    }
  }
};

// Bytes from p (at a multiple of 8) on while both lines are zero.
size_t ZeroBytes(const uint8_t* a, const uint8_t* b, size_t from, size_t end) {
  size_t i = from;
  while (i + 8 <= end) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x | y) break;
    i += 8;
  }
  while (i < end && !(a[i] | b[i])) ++i;
  return i - from;
}

}  // namespace

T85Encoder::T85Encoder(uint32_t width, uint32_t stripeLines, unsigned options, unsigned maxShift)
    : width_(width),
      stripeLines_(stripeLines),
      lineBytes_((width + 7) / 8),
      twoLine_(options & kOptionTwoLine),
      typical_(options & kOptionTypical),
      maxShift_(maxShift > 127 ? 127 : maxShift) {
  const size_t stride = kFront + lineBytes_ + kBehind;
  rows_.assign(stride * 3, 0);
  for (int i = 0; i < 3; ++i) row_[i] = rows_.data() + stride * size_t(i) + kFront;
  out_.reserve(4096);
  std::fill(states_, states_ + 1024, kSteps.of[0]);
  StartStripe();
}

void T85Encoder::StartStripe() {
  observed_ = 0;
  common_ = 0;
  memset(agree_, 0, sizeof agree_);
  coder_.c = 0;
  coder_.a = 0x10000;
  coder_.ct = 11;
  coder_.sc = 0;
  coder_.buffer = -1;
}

void T85Encoder::Flush() {
  // Of the values in the final interval, the one with the most trailing
  // zero bits; trailing zero bytes are left out (a decoder reads zeros past
  // the end).
  Coder& k = coder_;
  uint32_t temp = (k.a - 1 + k.c) & 0xFFFF0000u;
  k.c = temp < k.c ? temp + 0x8000 : temp;
  k.c <<= k.ct;
  Pending w{k.sc, k.buffer, &out_};
  if (k.c & 0xF8000000u) {
    if (w.buffer >= 0) w.Put(w.buffer + 1);
    if (k.c & 0x7FFF800u)
      for (; w.sc; --w.sc) out_.push_back(0x00);
  } else {
    if (w.buffer >= 0) w.Put(w.buffer);
    w.PutEscapedFFs();
  }
  if (k.c & 0x7FFF800u) {
    w.Put(int((k.c >> 19) & 0xFF));
    if (k.c & 0x7F800u) w.Put(int((k.c >> 11) & 0xFF));
  }
}

void T85Encoder::EndStripe() {
  Flush();
  out_.push_back(kEscape);
  out_.push_back(kEndOfStripe);
  StartStripe();
}

// The counting: the line as 64-bit words (the first pixel in the high bit
// of word 0), each candidate's pixels as two neighbouring words shifted.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("popcnt", "default")))
#endif
void T85Encoder::Observe(const uint8_t* cur, const uint8_t* up) {
  const long first = long(maxShift_), end = long(width_) - 2;
  if (end <= first) return;
  const unsigned low = twoLine_ ? 5 : 3;
  const size_t words = (lineBytes_ + 7) / 8 + 1;
  // Two zero words in front: the candidates reach up to 127 pixels back.
  words_.resize(2 * (words + 2));
  uint64_t* w = words_.data() + 2;
  uint64_t* u = w + words + 2;
  w[-2] = w[-1] = u[-2] = u[-1] = 0;
  for (size_t i = 0; i < words; ++i) {
    w[i] = Load64(cur, long(i) * 64);
    u[i] = Load64(up, long(i) * 64);
  }
  // A word whose pixels and every pixel any candidate or the default place
  // reads are white agrees everywhere: it only adds to the common count.
  // The others add their misses per candidate, summed over the line in
  // locals and taken from the pixels counted at the end.
  const bool far = maxShift_ > 64;
  const unsigned high = maxShift_;
  uint64_t missed[128];
  memset(missed, 0, sizeof missed);
  uint64_t counted = 0, missedDefault = 0;
  for (long j = first / 64; j * 64 < end; ++j) {
    const long from = std::max(first, j * 64), to = std::min(end, j * 64 + 64);
    const uint64_t mask = (~0ull >> (from - j * 64)) & ~(to - j * 64 == 64 ? 0ull : ~0ull >> (to - j * 64));
    const uint64_t pixels = w[j], before = w[j - 1], before2 = far ? w[j - 2] : 0;
    const unsigned n = unsigned(__builtin_popcountll(mask));
    observed_ += n;
    if (!(pixels | before | before2 | u[j] | u[j + 1])) {
      common_ += n;
      continue;
    }
    counted += n;
    const uint64_t above = (u[j] << 2) | (u[j + 1] >> 62);
    missedDefault += unsigned(__builtin_popcountll((pixels ^ above) & mask));
    // Candidate t reads pixel x - t: for t < 64 from this word and the one
    // before, for t = 64 the word before, beyond it the two before.
    const unsigned nearHigh = high < 63 ? high : 63;
    for (unsigned t = low; t <= nearHigh; ++t)
      missed[t] += unsigned(__builtin_popcountll((pixels ^ ((before << (64 - t)) | (pixels >> t))) & mask));
    if (high >= 64) missed[64] += unsigned(__builtin_popcountll((pixels ^ before) & mask));
    for (unsigned t = 65; t <= high; ++t)
      missed[t] += unsigned(__builtin_popcountll((pixels ^ ((before2 << (128 - t)) | (before >> (t - 64)))) & mask));
  }
  agree_[0] += counted - missedDefault;
  for (unsigned t = low; t <= high; ++t) agree_[t] += counted - missed[t];
}

void T85Encoder::ChooseShift() {
  const uint64_t all = observed_;
  if (common_) {
    agree_[0] += common_;
    for (unsigned t = twoLine_ ? 5 : 3; t <= maxShift_; ++t) agree_[t] += common_;
    common_ = 0;
  }
  uint64_t lowest = ~0ull, highest = 0;
  unsigned best = 0;
  for (unsigned t = twoLine_ ? 5 : 3; t <= maxShift_; ++t) {
    if (agree_[t] > highest) highest = agree_[t];
    if (agree_[t] < lowest) lowest = agree_[t];
    if (agree_[t] > agree_[best]) best = t;
  }
  const uint64_t withDefaultLow = agree_[0] < lowest ? agree_[0] : lowest;
  const uint64_t withDefaultHigh = agree_[0] > highest ? agree_[0] : highest;
  const uint64_t now = agree_[shift_];
  // The best candidate must predict nearly every pixel (misses below an
  // eighth), beat the pixel in use both as a predictor and as an inverted
  // one by more than its own misses and a sixteenth, and the candidates must
  // differ enough for the choice to matter.
  if (all - highest < (all >> 3) && highest - now > all - highest && highest - now > (all >> 4) &&
      highest - (all - now) > all - highest && highest - (all - now) > (all >> 4) &&
      highest - lowest > (all >> 2) && (shift_ || withDefaultHigh - withDefaultLow > (all >> 3)))
    nextShift_ = int(best);
}

void T85Encoder::EncodeLine(const uint8_t* line) {
  if (lineInStripe_ == 0 && nextShift_ >= 0) {
    // The stripe starts with the adaptive pixel at its new place: ATMOVE
    // with the line in the stripe (0), the shift and no vertical move.
    const uint8_t move[8] = {kEscape, kAtMove, 0, 0, 0, 0, uint8_t(nextShift_), 0};
    out_.insert(out_.end(), move, move + 8);
    shift_ = unsigned(nextShift_);
    nextShift_ = -1;
  }
  // Rotate the buffers: the oldest takes the new line.
  uint8_t* up2 = row_[1];
  uint8_t* up = row_[0];
  uint8_t* cur = row_[2];
  row_[2] = up2;
  row_[1] = up;
  row_[0] = cur;
  const bool curWhite = white_[2];
  const bool upWhite = white_[0];
  white_[2] = white_[1];
  white_[1] = upWhite;
  // A white line (most lines of a page are) is not copied into a buffer
  // that is white already, and is the same as a white line above without
  // comparing them.
  const bool white = IsWhite(line);
  if (white) {
    if (!curWhite) memset(cur, 0, lineBytes_);
  } else {
    memcpy(cur, line, lineBytes_);
    if (width_ & 7) cur[lineBytes_ - 1] &= uint8_t(0xFF00 >> (width_ & 7));
  }
  white_[0] = white;

  bool coded = true;
  if (typical_) {
    const bool same = white || upWhite ? white == upWhite : memcmp(cur, up, lineBytes_) == 0;
    Pending pending{coder_.sc, coder_.buffer, &out_};
  Arith w{coder_.c, coder_.a, coder_.ct, states_, &pending};
    w.Encode(twoLine_ ? kTypicalContextTwoLine : kTypicalContextThreeLine, same == lastTypical_ ? 1 : 0);
    coder_ = {w.c, w.a, w.ct, pending.sc, pending.buffer};
    lastTypical_ = same;
    coded = !same;
  }
  if (coded) {
    if (!twoLine_)
      EncodeThreeLine(cur, up, up2);
    else if (shift_)
      EncodeTwoLineMoved(cur, up);
    else
      EncodeTwoLine(cur, up);
    if (maxShift_ && nextShift_ < 0) {
      Observe(cur, up);
      if (observed_ > kObservedBeforeChoice) ChooseShift();
    }
  }
  ++lines_;
  if (++lineInStripe_ == stripeLines_) {
    lineInStripe_ = 0;
    EndStripe();
  }
}

bool T85Encoder::IsWhite(const uint8_t* line) const {
  const size_t whole = (width_ & 7) ? lineBytes_ - 1 : lineBytes_;
  size_t i = 0;
  // 32 bytes a step: one load, which the address sanitizer checks at its
  // two ends rather than once per word.
  typedef uint64_t Bytes32 __attribute__((vector_size(32)));
  for (; i + 32 <= whole; i += 32) {
    Bytes32 v;
    memcpy(&v, line + i, 32);
    if (v[0] | v[1] | v[2] | v[3]) return false;
  }
  for (; i + 8 <= whole; i += 8) {
    uint64_t v;
    memcpy(&v, line + i, 8);
    if (v) return false;
  }
  for (; i < whole; ++i)
    if (line[i]) return false;
  // The bits beyond the width do not count.
  return whole == lineBytes_ || !(line[whole] & uint8_t(0xFF00 >> (width_ & 7)));
}

void T85Encoder::EncodeTwoLine(const uint8_t* cur, const uint8_t* up) {
  Pending pending{coder_.sc, coder_.buffer, &out_};
  Arith w{coder_.c, coder_.a, coder_.ct, states_, &pending};
  const size_t bytes = lineBytes_;
  const uint32_t lastBits = width_ - uint32_t(bytes - 1) * 8;
  size_t k = 0;
  while (k < bytes) {
    uint32_t h1 = uint32_t(cur[ptrdiff_t(k) - 1]) << 8 | cur[k];
    uint32_t h2 = uint32_t(up[ptrdiff_t(k) - 1]) << 16 | uint32_t(up[k]) << 8 | up[k + 1];
    // Every pixel of this byte and its whole context white: this line's
    // x-4 .. x+7 and the line above's x-3 .. x+9.
    if (!(h1 & 0x0FFF) && !(h2 & 0x7FFC0) && !(states_[0] & 0x8000)) {
      // Bytes k+1 .. end-1 are zero in both lines, and the line buffers are
      // zero behind the line, so every byte but the last of the run (whose
      // context reaches into the next byte of the line above) is white.
      size_t end = k + 1 + ZeroBytes(cur, up, k + 1, bytes);
      size_t run = end - k;  // bytes k .. end-1
      if (end >= bytes) {
        w.EncodeWhiteRun(width_ - uint32_t(k) * 8);
        k = bytes;
        break;
      }
      if (run > 1) {
        w.EncodeWhiteRun(uint32_t(run - 1) * 8);
        k = end - 1;
        continue;
      }
    }
    const unsigned n = k + 1 == bytes ? lastBits : 8;
    for (unsigned i = 0; i < n; ++i) {
      unsigned cx = ((h2 >> (13 - i)) & 0x3F) << 4 | ((h1 >> (8 - i)) & 0x0F);
      w.Encode(cx, (h1 >> (7 - i)) & 1);
    }
    ++k;
  }
  coder_ = {w.c, w.a, w.ct, pending.sc, pending.buffer};
}

// The adaptive pixel moved: this line's x-t takes the bit of x+2 above.
void T85Encoder::EncodeTwoLineMoved(const uint8_t* cur, const uint8_t* up) {
  Pending pending{coder_.sc, coder_.buffer, &out_};
  Arith w{coder_.c, coder_.a, coder_.ct, states_, &pending};
  const size_t bytes = lineBytes_;
  const uint32_t lastBits = width_ - uint32_t(bytes - 1) * 8;
  const long t = long(shift_);
  size_t k = 0;
  while (k < bytes) {
    uint32_t h1 = uint32_t(cur[ptrdiff_t(k) - 1]) << 8 | cur[k];
    uint32_t h2 = uint32_t(up[ptrdiff_t(k) - 1]) << 16 | uint32_t(up[k]) << 8 | up[k + 1];
    const long x0 = long(k) * 8;
    // As in EncodeTwoLine, and the adaptive pixels x0-t .. x0-1 white too.
    if (t <= 64 && !(h1 & 0x0FFF) && !(h2 & 0x7FFC0) && !(states_[0] & 0x8000) &&
        !(Load64(cur, x0 - t) >> (64 - t))) {
      size_t end = k + 1 + ZeroBytes(cur, up, k + 1, bytes);
      size_t run = end - k;
      if (end >= bytes) {
        w.EncodeWhiteRun(width_ - uint32_t(k) * 8);
        k = bytes;
        break;
      }
      if (run > 1) {
        w.EncodeWhiteRun(uint32_t(run - 1) * 8);
        k = end - 1;
        continue;
      }
    }
    const unsigned n = k + 1 == bytes ? lastBits : 8;
    // The adaptive pixels x0-t .. x0-t+7 of this byte's eight, highest first.
    const unsigned moved = unsigned(Load64(cur, x0 - t) >> 56);
    for (unsigned i = 0; i < n; ++i) {
      unsigned cx = ((h2 >> (14 - i)) & 0x1F) << 5 | ((moved >> (7 - i)) & 1) << 4 | ((h1 >> (8 - i)) & 0x0F);
      w.Encode(cx, (h1 >> (7 - i)) & 1);
    }
    ++k;
  }
  coder_ = {w.c, w.a, w.ct, pending.sc, pending.buffer};
}

void T85Encoder::EncodeThreeLine(const uint8_t* cur, const uint8_t* up, const uint8_t* up2) {
  Pending pending{coder_.sc, coder_.buffer, &out_};
  Arith w{coder_.c, coder_.a, coder_.ct, states_, &pending};
  const size_t bytes = lineBytes_;
  const uint32_t lastBits = width_ - uint32_t(bytes - 1) * 8;
  const long t = long(shift_);
  for (size_t k = 0; k < bytes; ++k) {
    uint32_t h1 = uint32_t(cur[ptrdiff_t(k) - 1]) << 8 | cur[k];
    uint32_t h2 = uint32_t(up[ptrdiff_t(k) - 1]) << 16 | uint32_t(up[k]) << 8 | up[k + 1];
    uint32_t h3 = uint32_t(up2[ptrdiff_t(k) - 1]) << 16 | uint32_t(up2[k]) << 8 | up2[k + 1];
    const unsigned n = k + 1 == bytes ? lastBits : 8;
    // The adaptive pixels of this byte's eight: moved, or above at x+2.
    const unsigned moved = t ? unsigned(Load64(cur, long(k) * 8 - t) >> 56) : (h2 >> 6) & 0xFF;
    for (unsigned i = 0; i < n; ++i) {
      unsigned at = (moved >> (7 - i)) & 1;
      unsigned cx = ((h3 >> (14 - i)) & 0x07) << 7 | ((h2 >> (14 - i)) & 0x0F) << 3 | at << 2 |
                    ((h1 >> (8 - i)) & 0x03);
      w.Encode(cx, (h1 >> (7 - i)) & 1);
    }
  }
  coder_ = {w.c, w.a, w.ct, pending.sc, pending.buffer};
}

}  // namespace zdjbig
