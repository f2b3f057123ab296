// Helpers of the job inspector's tests: records of a job stream built by
// hand; with them the helpers of tests/support that run the inspector as a
// program and read back the pictures it writes.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/pbm.h"
#include "tests/support/png.h"
#include "tests/support/run_command.h"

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

}  // namespace zdtest
