// Helpers of the job inspector's tests: records of a job stream built by
// hand, the inspector run as a program, and the pictures it writes read
// back (PNG through zlib, PBM as jbgtopbm writes it).
#pragma once

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/support/asan_build.h"

namespace zdtest {

inline std::string JBe32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

inline const std::string kJobUel = "\x1b%-12345X";

// The PJL of a job up to the switch into the page language.
inline std::string JobStart() {
  return kJobUel + "@PJL\r\n@PJL JOB NAME = \"WindowsNT\"\n@PJL RDYMSG DISPLAY = \"\"\n@PJL SET PAPER=A4\n"
                   "@PJL ENTER LANGUAGE=QUELMC\n";
}
inline std::string JobEnd() { return kJobUel + "@PJL\r\n@PJL EOJ NAME = \"End doc\"\n" + kJobUel; }

// A plane header as the writer lays it out; imageHeader overrides bytes 32-51.
inline std::string PlaneRecord(uint32_t mode, uint32_t width, uint32_t height, uint8_t planeCode, uint8_t side = 0,
                               const std::string& imageHeader = "") {
  std::string s = JBe32(52) + JBe32(0) + JBe32(16) + JBe32(mode) + JBe32(width) + JBe32(0);
  s += std::string{static_cast<char>(planeCode), 0, static_cast<char>(side), 0};
  s += JBe32(20);
  if (!imageHeader.empty()) return s + imageHeader;
  s += std::string{0, 0, 1, 0} + JBe32(width) + JBe32(height) + JBe32(256);
  s += std::string{16, 0, 0, 0x48};
  return s;
}
inline std::string BlockRecord(uint8_t plane, const std::string& data) {
  return JBe32(20 + static_cast<uint32_t>(data.size())) + JBe32(1) + JBe32(4) +
         std::string{static_cast<char>(plane), 0, 0, 0} + JBe32(static_cast<uint32_t>(data.size())) + data;
}
inline std::string MediaRecord(const std::string& name) {
  uint32_t n = static_cast<uint32_t>(name.size());
  return JBe32(16 + n) + JBe32(2) + JBe32(1) + JBe32(n) + name;
}
inline std::string EndRecord(uint32_t kind = 0xFF) { return JBe32(8) + JBe32(kind); }

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a command; its exit status, with stdout and stderr in `output`.
inline int RunCommand(const std::string& command, std::string* output = nullptr) {
  std::string capture = std::string("/tmp/zdjobtest.") + std::to_string(getpid()) + ".out";
  int status = std::system((command + " >" + capture + " 2>&1").c_str());
  if (output) *output = ReadWholeFile(capture);
  std::remove(capture.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program with its arguments (a command line without redirections)
// as RunCommand does, and gives the peak resident memory of its process in
// KiB (measured by zdtest_peak). Under AddressSanitizer the program's freed
// blocks are not held back, so that its peak is that of its live memory.
inline int RunCommandPeak(const std::string& command, long& peakKiB, std::string* output = nullptr) {
  const std::string file = std::string("/tmp/zdjobtest.") + std::to_string(getpid()) + ".peak";
  std::string prefix;
#if ZD_TEST_ASAN
  const char* options = getenv("ASAN_OPTIONS");
  prefix = std::string("ASAN_OPTIONS='") + (options ? options : "") + ":quarantine_size_mb=0' ";
#endif
  const int status = RunCommand(prefix + ZD_BIN_DIR + "/zdtest_peak " + file + " " + command, output);
  peakKiB = std::atol(ReadWholeFile(file).c_str());
  std::remove(file.c_str());
  return status;
}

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

// The pixel bits of a binary PBM (P4) file, rows of (width + 7) / 8 bytes.
inline bool ReadPbm(const std::string& path, uint32_t& width, uint32_t& height, std::string& bits) {
  std::string f = ReadWholeFile(path);
  std::istringstream in(f);
  std::string magic;
  in >> magic;
  auto skip = [&] {
    while (in && (isspace(in.peek()) || in.peek() == '#')) {
      if (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
      } else {
        in.get();
      }
    }
  };
  skip();
  in >> width;
  skip();
  in >> height;
  if (magic != "P4" || !in) return false;
  in.get();  // the single white space before the bits
  size_t at = static_cast<size_t>(in.tellg());
  size_t want = size_t((width + 7) / 8) * height;
  if (f.size() < at + want) return false;
  bits = f.substr(at, want);
  return true;
}

}  // namespace zdtest
