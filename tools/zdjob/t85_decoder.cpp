// The T.85 decoder. Its contexts are those of the JBIG library's encoder
// (outside/jbiglib/t85_encoder.cpp), built a byte at a time from line
// buffers with zero bytes around them:
//   two lines:   line above x-3 .. x+2 (x+2 is the adaptive pixel's default
//                place), this line x-4 .. x-1;
//   three lines: two lines above x-1 .. x+1, the line above x-2 .. x+2 (x+2
//                the adaptive pixel), this line x-2 .. x-1;
// a moved adaptive pixel is this line's x-t in the bit of the default place.
//
// Most of a page is paper: a line the same as the one above is one decision
// (typical prediction), and where the line above is white and the pixels
// before are white, the pixels are all in context 0 until one comes out
// black. While context 0's more probable symbol is white, the interval
// shrinks by the same step for each white pixel until it needs to be
// renormalised or the code value leaves the lower part, so the number of
// white pixels before either happens is one division, and a run of white
// pixels costs a few operations whatever its length.
#include "tools/zdjob/t85_decoder.h"

#include <cstring>
#include <vector>

namespace zdjob {
namespace {

#include "interfaces/qm_tables.inc"

constexpr uint8_t kEscape = 0xFF, kStuff = 0x00, kSdnorm = 0x02, kSdrst = 0x03, kAbort = 0x04, kNewlen = 0x05,
                  kAtmove = 0x06, kComment = 0x07;
constexpr unsigned kOptionTwoLine = 0x40;
constexpr unsigned kOptionTypical = 0x08;
// A private table of deterministic prediction goes with resolution layers,
// which T.85 has none of; its bytes would follow the header.
constexpr unsigned kOptionPrivateTable = 0x02;
constexpr unsigned kOptionUnknown = 0x80;
constexpr unsigned kTypicalContextTwoLine = 0x195;
constexpr unsigned kTypicalContextThreeLine = 0x0e5;
constexpr unsigned kMaxShift = 127;
constexpr uint32_t kHeaderBytes = 20;
// Zero bytes in front of and behind each line buffer: the adaptive pixel
// reaches up to 127 pixels to the left, a 64-bit load 9 bytes on.
constexpr size_t kFront = 24, kBehind = 24;

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::string Num(uint64_t v) { return std::to_string(v); }

std::string Hex(unsigned v) {
  char text[8];
  snprintf(text, sizeof text, "0x%02X", v & 0xFF);
  return text;
}

// 64 pixels from pixel `bit` on (bit >= -8 * kFront), the first in the high bit.
inline uint64_t Load64(const uint8_t* row, long bit) {
  const uint8_t* p = row + (bit >> 3);
  uint64_t v;
  memcpy(&v, p, 8);
  v = __builtin_bswap64(v);
  const unsigned s = unsigned(bit & 7);
  if (s) v = (v << s) | (p[8] >> (8 - s));
  return v;
}

// Bytes of `row` from `from` on (up to `end`) that are zero.
size_t ZeroBytes(const uint8_t* row, size_t from, size_t end) {
  size_t i = from;
  while (i + 8 <= end) {
    uint64_t v;
    memcpy(&v, row + i, 8);
    if (v) break;
    i += 8;
  }
  while (i < end && !row[i]) ++i;
  return i - from;
}

// The coded bytes of a stripe as the arithmetic decoder takes them: a
// stuffed 0xFF 0x00 is 0xFF; at a marker the coded data end and zero bytes
// stand for the rest (the encoder leaves trailing zero bytes out). Data
// that end without a marker mark the reading as run out.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool ranOut = false;

  uint32_t Byte() {
    if (pos >= size) {
      ranOut = true;
      return 0;
    }
    const uint8_t b = data[pos];
    if (b != kEscape) {
      ++pos;
      return b;
    }
    if (pos + 1 >= size) {
      ranOut = true;
      return 0;
    }
    if (data[pos + 1] == kStuff) {
      pos += 2;
      return kEscape;
    }
    return 0;
  }
};

// The decoder's registers, in locals of one line's loop: C (the code value
// less the interval's base, its upper 16 bits compared with A), A, and CT,
// the bits left below the upper 16 before the next byte goes in.
struct Arith {
  uint32_t c, a;
  int ct;
  uint32_t* states;
  Input* in;

  // Doubles a and c until a reaches 0x8000, a byte in each time ct runs out.
  void Renormalize() {
    int shift = __builtin_clz(a) - 16;  // a is below 0x8000 and above 0
    while (shift > ct) {
      a <<= ct;
      c <<= ct;
      shift -= ct;
      c |= in->Byte() << 8;
      ct = 8;
    }
    a <<= shift;
    c <<= shift;
    ct -= shift;
  }
  // The decision of a pixel in context cx whose state word is `step`, a
  // already less the less probable symbol's interval, where that leaves the
  // code value in the upper part or a below 0x8000: the symbols' exchange,
  // the state's change and the renormalisation, out of the pixels' loops.
  __attribute__((noinline)) unsigned Exchange(unsigned cx, uint32_t step) {
    const uint32_t lsz = step & 0x7FFF;
    const unsigned mps = (step >> 15) & 1;
    unsigned d;
    if ((c >> 16) < a) {
      // The lower part: the more probable symbol, unless it is the smaller.
      if (a < lsz) {
        d = mps ^ 1;
        states[cx] = kSteps.of[step >> 24];
      } else {
        d = mps;
        states[cx] = kSteps.of[(step >> 16) & 0xFF];
      }
    } else {
      // The upper part: the less probable symbol, unless it is the larger.
      c -= a << 16;
      if (a < lsz) {
        d = mps;
        states[cx] = kSteps.of[(step >> 16) & 0xFF];
      } else {
        d = mps ^ 1;
        states[cx] = kSteps.of[step >> 24];
      }
      a = lsz;
    }
    Renormalize();
    return d;
  }
  // The common case inline: the more probable symbol with a at 0x8000 or
  // more, which changes nothing but a.
  __attribute__((always_inline)) inline unsigned Decode(unsigned cx) {
    const uint32_t step = states[cx];
    a -= step & 0x7FFF;
    if (__builtin_expect((a & 0xFFFF8000u) && (c >> 16) < a, 1)) return (step >> 15) & 1;
    return Exchange(cx, step);
  }
  // Up to n pixels in context 0, whose more probable symbol is white: the
  // white ones before the first black one (which is decoded), n when all
  // are white.
  __attribute__((always_inline)) inline uint32_t WhiteRun(uint32_t n) {
    uint32_t m = 0;
    for (;;) {
      const uint32_t lsz = states[0] & 0x7FFF;
      // White pixels that keep a at 0x8000 or more and the code value in
      // the lower part.
      const uint32_t chigh = c >> 16;
      const uint32_t room = a - 0x8000 < a - chigh - 1 ? a - 0x8000 : a - chigh - 1;
      const uint32_t quick = room / lsz;
      if (quick >= n - m) {
        a -= (n - m) * lsz;
        return n;
      }
      a -= quick * lsz;
      m += quick;
      if (Decode(0)) return m;
      if (++m == n) return n;
    }
  }
};

class Decoder {
 public:
  Decoder(const T85Header& header, const uint8_t* data, size_t size, const T85Line& line, std::string& error)
      : h_(header),
        in_{data, size},
        line_(line),
        error_(error),
        bytes_((size_t(header.width) + 7) / 8),
        twoLine_(header.options & kOptionTwoLine),
        typical_(header.options & kOptionTypical) {}

  bool Run() {
    const size_t stride = kFront + bytes_ + kBehind;
    rows_.assign(stride * 3, 0);
    for (int i = 0; i < 3; ++i) row_[i] = rows_.data() + stride * size_t(i) + kFront;
    Reset();
    uint32_t y = 0;
    while (y < h_.height) {
      if (!FloatingMarkers()) return false;
      const uint32_t lines = h_.height - y < h_.stripeLines ? h_.height - y : h_.stripeLines;
      if (!moves_.empty() && moves_.back().line >= lines)
        return Fail("an adaptive pixel move at line " + Num(moves_.back().line) + " of a stripe of " + Num(lines) +
                    " lines");
      StartStripe();
      size_t move = 0;
      for (uint32_t j = 0; j < lines; ++j, ++y) {
        for (; move < moves_.size() && moves_[move].line == j; ++move) shift_ = moves_[move].shift;
        DecodeLine();
        if (in_.ranOut) return Fail("the data end before the header's " + Num(h_.height) + " lines are complete");
        line_(y, row_[0]);
      }
      moves_.clear();
      if (!EndStripe()) return false;
    }
    if (in_.pos != in_.size)
      return Fail("the data go on for " + Num(in_.size - in_.pos) + " bytes after the header's " + Num(h_.height) +
                  " lines");
    return true;
  }

 private:
  struct Move {
    uint32_t line;
    unsigned shift;
  };

  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  // The state at the image's start: every context at its first state,
  // white lines above, and the line before counted as not the same as the
  // one above it.
  void Reset() {
    for (uint32_t& s : states_) s = kSteps.of[0];
    memset(rows_.data(), 0, rows_.size());
    for (bool& w : white_) w = true;
    lastTypical_ = false;
  }

  void StartStripe() {
    coder_.c = in_.Byte() << 24;
    coder_.c |= in_.Byte() << 16;
    coder_.c |= in_.Byte() << 8;
    coder_.a = 0x10000;
    coder_.ct = 8;
  }

  // The marker segments between stripes: adaptive pixel moves for the
  // stripe that follows, comments, and a new height (which must be the
  // header's: the inspector takes the height the header announces).
  bool FloatingMarkers() {
    const uint8_t* d = in_.data;
    const size_t size = in_.size;
    while (in_.pos + 1 < size && d[in_.pos] == kEscape) {
      const size_t at = in_.pos;
      const uint8_t kind = d[at + 1];
      if (kind == kStuff || kind == kSdnorm || kind == kSdrst) return true;  // the stripe's coded data
      if (kind == kAtmove) {
        if (size - at < 8) return Fail("an adaptive pixel move cut off at byte " + Num(at));
        const uint32_t line = Be32(d + at + 2);
        const unsigned tx = d[at + 6], ty = d[at + 7];
        if (ty != 0 || tx > h_.maxShift || (tx != 0 && tx < 3))
          return Fail("an adaptive pixel move to " + Num(tx) + ", " + Num(ty) + " at byte " + Num(at) +
                      " (the header allows 0 or 3 to " + Num(h_.maxShift) + " across, none down)");
        if (!moves_.empty() && line < moves_.back().line)
          return Fail("adaptive pixel moves out of the order of their lines at byte " + Num(at));
        moves_.push_back(Move{line, tx});
        in_.pos = at + 8;
      } else if (kind == kNewlen) {
        if (size - at < 6) return Fail("a new height cut off at byte " + Num(at));
        const uint32_t height = Be32(d + at + 2);
        if (height != h_.height)
          return Fail("the data change the image to " + Num(h_.width) + " x " + Num(height) + " pixels");
        in_.pos = at + 6;
      } else if (kind == kComment) {
        if (size - at < 6) return Fail("a comment cut off at byte " + Num(at));
        const uint32_t length = Be32(d + at + 2);
        if (length > size - at - 6) return Fail("a comment of " + Num(length) + " bytes at byte " + Num(at) + " runs past the end of the data");
        in_.pos = at + 6 + length;
      } else if (kind == kAbort) {
        return Fail("the data are aborted (an abort marker at byte " + Num(at) + ")");
      } else {
        return Fail("a marker of an unknown kind (" + Hex(kind) + ") at byte " + Num(at));
      }
    }
    return true;
  }

  // The stripe's lines are decoded: the coded bytes left (the decoder may
  // not need them all) are passed over up to the end marker.
  bool EndStripe() {
    const uint8_t* d = in_.data;
    size_t at = in_.pos;
    for (;;) {
      if (at + 1 >= in_.size)
        return Fail("the data end before the header's " + Num(h_.height) + " lines are complete");
      if (d[at] == kEscape && d[at + 1] != kStuff) break;
      at += d[at] == kEscape ? 2 : 1;
    }
    const uint8_t kind = d[at + 1];
    in_.pos = at + 2;
    if (kind == kSdnorm) return true;
    if (kind == kSdrst)
      return Fail("a stripe ended by a reset marker at byte " + Num(at) + ", which the inspector does not decode");
    if (kind == kAbort) return Fail("the data are aborted (an abort marker at byte " + Num(at) + ")");
    return Fail("a stripe's data end with a marker of the kind " + Hex(kind) + " at byte " + Num(at) +
                " instead of its end marker");
  }

  void DecodeLine() {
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
    Arith w{coder_.c, coder_.a, coder_.ct, states_, &in_};
    if (typical_) {
      const unsigned bit = w.Decode(twoLine_ ? kTypicalContextTwoLine : kTypicalContextThreeLine);
      const bool same = bit ? lastTypical_ : !lastTypical_;
      lastTypical_ = same;
      if (same) {
        // The line above again; a white one is not copied over a white one.
        if (upWhite) {
          if (!curWhite) memset(cur, 0, bytes_);
        } else {
          memcpy(cur, up, bytes_);
        }
        white_[0] = upWhite;
        coder_ = {w.c, w.a, w.ct};
        return;
      }
    }
    if (!curWhite) memset(cur, 0, bytes_);
    white_[0] = false;
    if (!twoLine_)
      DecodeThreeLine(w, cur, up, up2);
    else
      DecodeTwoLine(w, cur, up);
    coder_ = {w.c, w.a, w.ct};
  }

  // Whether this line's pixels x0-t .. x0-1 are white (the adaptive pixels
  // of a white run from x0).
  bool AdaptiveWhite(const uint8_t* cur, long x0) const {
    const long t = long(shift_);
    if (t == 0) return true;
    if (t <= 64) return !(Load64(cur, x0 - t) >> (64 - t));
    return !(Load64(cur, x0 - t) | Load64(cur, x0 - 64));
  }

  void DecodeTwoLine(Arith& w, uint8_t* cur, const uint8_t* up) {
    const size_t bytes = bytes_;
    const uint32_t width = h_.width;
    const uint32_t lastBits = width - uint32_t(bytes - 1) * 8;
    const unsigned t = shift_;
    size_t k = 0;
    unsigned i0 = 0;
    while (k < bytes) {
      const uint32_t h2 = uint32_t(up[ptrdiff_t(k) - 1]) << 16 | uint32_t(up[k]) << 8 | up[k + 1];
      uint32_t h1 = uint32_t(cur[ptrdiff_t(k) - 1]) << 8 | cur[k];
      // From the start of a byte whose pixels' whole context is white (this
      // line's x-4 .. x-1 and the adaptive pixels, the line above's x-3 ..
      // x+9): the pixels are in context 0 up to the byte whose context
      // reaches ink above, as long as they come out white.
      if (i0 == 0 && !(h1 & 0x0F00) && !(h2 & 0x7FFC0) && !(states_[0] & 0x8000) && AdaptiveWhite(cur, long(k) * 8)) {
        const size_t end = k + 1 + ZeroBytes(up, k + 1, bytes);
        const uint32_t n = end >= bytes ? width - uint32_t(k) * 8 : uint32_t(end - 1 - k > 1 ? end - 1 - k : 1) * 8;
        const uint32_t m = w.WhiteRun(n);
        uint32_t x = uint32_t(k) * 8 + m;
        if (m < n) {
          cur[x >> 3] = uint8_t(cur[x >> 3] | 0x80 >> (x & 7));
          ++x;
        }
        k = x >> 3;
        i0 = x & 7;
        continue;
      }
      const unsigned n = k + 1 == bytes ? lastBits : 8;
      if (t == 0) {
        h1 = DecodeBytePixels(w, h2, h1, i0, n);
      } else {
        // The adaptive pixels x0-t .. x0-t+7 of this byte's eight, highest
        // first; nearer than 8 pixels they are this byte's own.
        const unsigned moved = t >= 8 ? unsigned(Load64(cur, long(k) * 8 - long(t)) >> 56) : 0;
        for (unsigned i = i0; i < n; ++i) {
          const unsigned at = t >= 8 ? (moved >> (7 - i)) & 1 : (h1 >> (7 - i + t)) & 1;
          const unsigned cx = ((h2 >> (14 - i)) & 0x1F) << 5 | at << 4 | ((h1 >> (8 - i)) & 0x0F);
          h1 |= w.Decode(cx) << (7 - i);
        }
      }
      cur[k] = uint8_t(h1);
      ++k;
      i0 = 0;
    }
  }

  // Pixels i0 .. n-1 of a byte with the adaptive pixel in its default
  // place; h1 holds the line's byte before and the pixels of this byte
  // decoded so far, h2 the line above's bytes around it. Pixel i+1's
  // context differs from pixel i's only in the pixel i being decoded, so
  // the states of both contexts it can have are read while pixel i is
  // decoded, and the decoded pixel picks one: the pixels' chain of
  // dependence is a selection, not a table read.
  static uint32_t DecodeBytePixels(Arith& w, uint32_t h2, uint32_t h1, unsigned i0, unsigned n) {
    uint32_t* const states = w.states;
    // The pixels of the line so far, the newest in bit 0.
    uint32_t hist = h1 >> (8 - i0);
    auto above = [h2](unsigned i) { return ((h2 >> (13 - i)) & 0x3F) << 4; };
    uint32_t step = states[above(i0) | (hist & 0x0F)];
    for (unsigned i = i0; i < n; ++i) {
      const unsigned next = above(i + 1) | ((hist << 1) & 0x0E);
      uint32_t s0 = states[next], s1 = states[next | 1];
      w.a -= step & 0x7FFF;
      unsigned d;
      if (__builtin_expect((w.a & 0xFFFF8000u) && (w.c >> 16) < w.a, 1)) {
        d = (step >> 15) & 1;
      } else {
        d = w.Exchange(above(i) | (hist & 0x0F), step);
        s0 = states[next];
        s1 = states[next | 1];
      }
      hist = hist << 1 | d;
      step = s0 ^ ((s0 ^ s1) & (0u - d));
    }
    return (h1 & 0xFF00) | uint8_t(hist << (8 - n));
  }

  void DecodeThreeLine(Arith& w, uint8_t* cur, const uint8_t* up, const uint8_t* up2) {
    const size_t bytes = bytes_;
    const uint32_t lastBits = h_.width - uint32_t(bytes - 1) * 8;
    const unsigned t = shift_;
    for (size_t k = 0; k < bytes; ++k) {
      const uint32_t h2 = uint32_t(up[ptrdiff_t(k) - 1]) << 16 | uint32_t(up[k]) << 8 | up[k + 1];
      const uint32_t h3 = uint32_t(up2[ptrdiff_t(k) - 1]) << 16 | uint32_t(up2[k]) << 8 | up2[k + 1];
      uint32_t h1 = uint32_t(cur[ptrdiff_t(k) - 1]) << 8;
      const unsigned n = k + 1 == bytes ? lastBits : 8;
      const unsigned moved = t >= 8 ? unsigned(Load64(cur, long(k) * 8 - long(t)) >> 56) : 0;
      for (unsigned i = 0; i < n; ++i) {
        const unsigned at = t == 0   ? (h2 >> (13 - i)) & 1
                            : t >= 8 ? (moved >> (7 - i)) & 1
                                     : (h1 >> (7 - i + t)) & 1;
        const unsigned cx = ((h3 >> (14 - i)) & 0x07) << 7 | ((h2 >> (14 - i)) & 0x0F) << 3 | at << 2 |
                            ((h1 >> (8 - i)) & 0x03);
        h1 |= w.Decode(cx) << (7 - i);
      }
      cur[k] = uint8_t(h1);
    }
  }

  const T85Header h_;
  Input in_;
  const T85Line& line_;
  std::string& error_;
  const size_t bytes_;
  const bool twoLine_, typical_;
  struct {
    uint32_t c, a;
    int ct;
  } coder_{};
  uint32_t states_[1024];
  unsigned shift_ = 0;
  std::vector<Move> moves_;  // the moves of the stripe being decoded
  bool lastTypical_ = false;
  // The current line and the two above it, with zero bytes around them,
  // and whether each buffer is known to hold a white line.
  std::vector<uint8_t> rows_;
  uint8_t* row_[3] = {};
  bool white_[3] = {true, true, true};
};

}  // namespace

bool ReadT85Header(const uint8_t header[kHeaderBytes], T85Header& out, std::string& error) {
  if (header[0] != 0 || header[1] != 0 || header[2] != 1) {
    error = "an image header of " + Num(header[2]) + " planes and layers " + Num(header[0]) + " to " +
            Num(header[1]) + ", not one plane without layers";
    return false;
  }
  out.width = Be32(header + 4);
  out.height = Be32(header + 8);
  out.stripeLines = Be32(header + 12);
  out.maxShift = header[16];
  out.options = header[19];
  if (out.width == 0 || out.width > kT85MaxWidth || out.height == 0 || out.stripeLines == 0) {
    error = "an image header of " + Num(out.width) + " x " + Num(out.height) + " pixels in stripes of " +
            Num(out.stripeLines) + " lines";
    return false;
  }
  if (out.maxShift > kMaxShift || header[17] != 0) {
    error = "an image header that lets the adaptive pixel move " + Num(header[16]) + " across and " +
            Num(header[17]) + " down";
    return false;
  }
  if (header[18] & 0xF0 || out.options & (kOptionUnknown | kOptionPrivateTable)) {
    error = "an image header with the order " + Hex(header[18]) + " and options " + Hex(out.options);
    return false;
  }
  return true;
}

bool DecodeT85(const T85Header& header, const uint8_t* data, size_t size, const T85Line& line, std::string& error) {
  static const uint8_t kNone = 0;
  return Decoder(header, data ? data : &kNone, data ? size : 0, line, error).Run();
}

}  // namespace zdjob
