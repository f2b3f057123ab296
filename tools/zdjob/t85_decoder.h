// A sequential bi-level (T.85 profile of T.82) decoder: one plane without
// resolution layers, the two- or three-line template, typical prediction,
// adaptive pixel moves (at the start of a stripe or inside it), comments,
// stripes ended by SDNORM (a stripe ended by SDRST is refused). It reads stripe data that come from
// outside: every length is checked against the data, and data it cannot
// take are refused with what is wrong and where, never read beyond their
// end. The lines are handed on one at a time as they are complete, so the
// caller keeps only what it needs of them (no image is built here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zdjob {

// The fields of the 20-byte bi-level image header the decoder reads.
struct T85Header {
  uint32_t width = 0;        // XD
  uint32_t height = 0;       // YD
  uint32_t stripeLines = 0;  // L0
  uint8_t maxShift = 0;      // MX
  uint8_t options = 0;
};

// The header's fields from its 20 bytes; FALSE with `error` when they are
// not those of a single plane without layers that this decoder takes.
bool ReadT85Header(const uint8_t header[20], T85Header& out, std::string& error);

// Widest line the decoder takes, in pixels.
inline constexpr uint32_t kT85MaxWidth = 1u << 24;

// One decoded line y: (width + 7) / 8 bytes, leftmost pixel in the high
// bit, 1 = ink, the bits beyond the width zero. Valid during the call.
using T85Line = std::function<void(uint32_t y, const uint8_t* row)>;

// Decodes the stripe data that follow the image header (`data`, `size`
// bytes), handing on each of the header's lines in order. TRUE when all of
// them are decoded and the data end with the last stripe's end marker;
// FALSE with `error` otherwise (the lines handed on before it stand).
bool DecodeT85(const T85Header& header, const uint8_t* data, size_t size, const T85Line& line, std::string& error);

}  // namespace zdjob
