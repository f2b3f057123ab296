// The PNG pictures the tools write (the job inspector's planes, the sheet
// tool's pages), read back row by row.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace zdtest {

// A picture read back: its rows without filter bytes.
struct Picture {
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  uint32_t perMetreX = 0, perMetreY = 0;  // pHYs, 0 without one
  std::string palette;
  std::vector<std::string> rows;
};

// Reads a PNG of filter-0 rows (what the inspector writes). FALSE for
// anything else.
inline bool ReadPng(const std::string& path, Picture& picture) {
  std::string f = ReadWholeFile(path);
  if (f.size() < 8 || f.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  auto be = [&](size_t at) {
    return (uint32_t(uint8_t(f[at])) << 24) | (uint32_t(uint8_t(f[at + 1])) << 16) |
           (uint32_t(uint8_t(f[at + 2])) << 8) | uint8_t(f[at + 3]);
  };
  std::string idat;
  for (size_t at = 8; at + 12 <= f.size();) {
    uint32_t length = be(at);
    std::string type = f.substr(at + 4, 4);
    if (at + 12 + length > f.size()) return false;
    std::string data = f.substr(at + 8, length);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(f.data() + at + 4), 4 + length);
    if (crc != be(at + 8 + length)) return false;
    if (type == "IHDR") {
      picture.width = be(at + 8);
      picture.height = be(at + 12);
      picture.bitDepth = uint8_t(data[8]);
      picture.colorType = uint8_t(data[9]);
    } else if (type == "PLTE") {
      picture.palette = data;
    } else if (type == "pHYs" && length == 9 && data[8] == 1) {
      picture.perMetreX = be(at + 8);
      picture.perMetreY = be(at + 12);
    } else if (type == "IDAT") {
      idat += data;
    }
    at += 12 + length;
  }
  int channels = picture.colorType == 2 ? 3 : 1;
  size_t rowBytes = (size_t(picture.width) * channels * picture.bitDepth + 7) / 8;
  std::string raw((rowBytes + 1) * picture.height, '\0');
  uLongf size = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK ||
      size != raw.size())
    return false;
  for (uint32_t y = 0; y < picture.height; ++y) {
    if (raw[y * (rowBytes + 1)] != 0) return false;
    picture.rows.push_back(raw.substr(y * (rowBytes + 1) + 1, rowBytes));
  }
  return true;
}

}  // namespace zdtest
