// The check sum of the stored files (spooler state, registry hives): the
// standard CRC-32, whatever the length and alignment of the bytes (it takes
// them eight at a time and the rest one by one).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/base/crc32.h"

namespace {

uint32_t BitwiseCrc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

TEST(Crc32, IsTheStandardCheckSumForEveryLengthAndAlignment) {
  EXPECT_EQ(platform::Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(platform::Crc32(nullptr, 0), 0u);
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i * 37 + 11);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t start = 0; start < 8; ++start)
    for (size_t n = 0; start + n <= bytes.size(); ++n)
      EXPECT_EQ(platform::Crc32(data + start, n), BitwiseCrc32(data + start, n)) << start << " " << n;
}

TEST(Crc32, TwoPiecesJoinIntoTheSumOfBoth) {
  std::string bytes;
  uint32_t seed = 12345;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 16);
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t whole : {size_t{0}, size_t{1}, size_t{9}, size_t{64}, size_t{1000}, bytes.size()})
    for (size_t cut : {size_t{0}, size_t{1}, whole / 3, whole / 2, whole > 0 ? whole - 1 : 0, whole}) {
      if (cut > whole) continue;
      const uint32_t first = platform::Crc32(data, cut), second = platform::Crc32(data + cut, whole - cut);
      EXPECT_EQ(platform::Crc32Join(first, platform::Crc32Shift(whole - cut), second), BitwiseCrc32(data, whole))
          << whole << " cut at " << cut;
    }
}

}  // namespace
