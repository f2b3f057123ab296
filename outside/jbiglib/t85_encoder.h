// A sequential bi-level (T.85 profile of T.82) encoder: one plane, no
// resolution layers, fed one line at a time. The adaptive template pixel
// moves along the current line (up to MX pixels to the left) where the
// statistics of a stripe show that a pixel there predicts better; the move
// takes effect with the next stripe (an ATMOVE marker in front of it). It writes the stripe data (PSCD with its marker
// bytes stuffed, each stripe ended by ESC SDNORM) into a byte buffer that the
// caller drains; the image header is the caller's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace zdjbig {

constexpr unsigned kOptionTwoLine = 0x40;    // two-line template (LRLTWO)
constexpr unsigned kOptionTypical = 0x08;    // typical prediction (TPBON)

class T85Encoder {
 public:
  // width in pixels (> 0), lines per stripe (> 0), options of the two
  // above, the farthest the adaptive pixel may move (MX, 0 .. 127; 0 keeps
  // it in place). Throws std::bad_alloc when the line buffers cannot be had.
  T85Encoder(uint32_t width, uint32_t stripeLines, unsigned options, unsigned maxShift);

  // Encodes one line of (width + 7) / 8 bytes, leftmost pixel in the high
  // bit, 1 = ink; bits beyond the width are ignored. A line that completes a
  // stripe ends it.
  void EncodeLine(const uint8_t* line);

  uint64_t lines() const { return lines_; }
  // The encoded bytes not taken yet; the caller may clear it.
  std::vector<uint8_t>& output() { return out_; }

 private:
  struct Coder {
    uint32_t c, a;
    int ct, sc, buffer;
  };
  void StartStripe();
  void EndStripe();
  void Flush();
  // Whether the line's pixels (those within the width) are all white.
  bool IsWhite(const uint8_t* line) const;
  void EncodeTwoLine(const uint8_t* cur, const uint8_t* up);
  void EncodeTwoLineMoved(const uint8_t* cur, const uint8_t* up);
  void Observe(const uint8_t* cur, const uint8_t* up);
  void ChooseShift();
  void EncodeThreeLine(const uint8_t* cur, const uint8_t* up, const uint8_t* up2);

  uint32_t width_, stripeLines_;
  size_t lineBytes_;
  bool twoLine_, typical_;
  uint64_t lines_ = 0;
  uint32_t lineInStripe_ = 0;
  bool lastTypical_ = false;
  // Adaptive pixel: its shift (0 = default place), the shift chosen for the
  // next stripe (-1: none), and per candidate shift how often the pixel
  // there equals the coded pixel within this stripe (index 0: the default
  // place), over `observed_` pixels.
  unsigned maxShift_;
  unsigned shift_ = 0;
  int nextShift_ = -1;
  uint64_t agree_[128] = {};
  uint64_t observed_ = 0;
  uint64_t common_ = 0;  // pixels every candidate agrees on, not yet in agree_
  Coder coder_{};
  // Per context the step word of its probability state (see the source).
  uint32_t states_[1024];
  // Three line buffers with zero bytes in front and behind:
  // the current line and the two above it.
  std::vector<uint8_t> rows_;
  uint8_t* row_[3] = {};
  // Whether each of the three buffers holds a white line (all zero bytes).
  bool white_[3] = {true, true, true};
  std::vector<uint8_t> out_;
  std::vector<uint64_t> words_;  // the counting's words of this line and the one above
};

}  // namespace zdjbig
