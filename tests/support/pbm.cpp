/*
 * Parses raw PBM bytes into a Pbm and finds the ink in its packed rows. Both file readers end in
 * ParsePbm, so the header and size checks are in one place. Ink and InkBox index bits without a
 * check of their own and rely on it holding every whole row.
 */
#include "tests/support/pbm.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace zdtest {

bool Pbm::Ink(uint32_t x, uint32_t y) const {
  // The leftmost pixel is a byte's highest bit: x = 10 reads byte 1 of the row with mask 0x20.
  return static_cast<unsigned char>(bits[size_t(y) * ((width + 7) / 8) + x / 8]) & (0x80 >> (x % 8));
}

void Pbm::InkBox(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t box[4]) const {
  // Starts inverted, so the first ink pixel sets all four sides. An ink pixel makes box[2] at
  // least 1, so 0 at the end means no ink.
  box[0] = x1, box[1] = y1, box[2] = box[3] = 0;
  const size_t rowBytes = (width + 7) / 8;
  for (uint32_t y = y0; y < y1; ++y) {
    const char* row = bits.data() + size_t(y) * rowBytes;
    for (uint32_t x = x0; x < x1; ++x) {
      // Whole white bytes at once.
      if ((x & 7) == 0 && x + 8 <= x1 && !row[x / 8]) {
        x += 7;
        continue;
      }
      if (!Ink(x, y)) continue;
      box[0] = x < box[0] ? x : box[0];
      box[1] = y < box[1] ? y : box[1];
      box[2] = x + 1 > box[2] ? x + 1 : box[2];
      box[3] = y + 1 > box[3] ? y + 1 : box[3];
    }
  }
  if (box[2] == 0) box[0] = box[1] = 0;
}

bool ParsePbm(const std::string& f, Pbm& out) {
  size_t at = 0;
  // The next header field, past white space and comments.
  auto token = [&]() {
    while (at < f.size() && (isspace(static_cast<unsigned char>(f[at])) || f[at] == '#')) {
      if (f[at] == '#') {
        while (at < f.size() && f[at] != '\n') ++at;
      } else {
        ++at;
      }
    }
    size_t start = at;
    while (at < f.size() && !isspace(static_cast<unsigned char>(f[at]))) ++at;
    return f.substr(start, at - start);
  };
  auto number = [&](uint32_t& value) {
    const std::string digits = token();
    // Nine digits at most keep the value, up to 999999999, within 32 bits and stoul from throwing.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    value = static_cast<uint32_t>(std::stoul(digits));
    return true;
  };
  if (token() != "P4" || !number(out.width) || !number(out.height) || at >= f.size()) return false;
  ++at;  // the single blank after the height
  out.bits = f.substr(at);
  return out.bits.size() == size_t((out.width + 7) / 8) * out.height;
}

bool ReadPbm(const std::string& path, Pbm& out) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return in && ParsePbm(bytes.str(), out);
}

bool ReadPbm(const std::string& path, uint32_t& width, uint32_t& height, std::string& bits) {
  Pbm pbm;
  if (!ReadPbm(path, pbm)) return false;
  width = pbm.width;
  height = pbm.height;
  bits = std::move(pbm.bits);
  return true;
}

}  // namespace zdtest
