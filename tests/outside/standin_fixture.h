// A fresh machine with the four stand-ins installed in its driver folder
// under their platform names, loaded through the platform's LoadLibraryW.
#pragma once

#include <string>
#include <vector>

#include "platform/system/module.h"
#include "interfaces/color_module_abi.h"
#include "interfaces/jbig_abi.h"
#include "tests/support/fresh_machine.h"

namespace outs {

constexpr const char16_t* kColorModule = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHGCMSU.DLL";
constexpr const char16_t* kSuperColor = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHGCSCU.DLL";
constexpr const char16_t* kJbig = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKSQMU.DLL";
constexpr const char16_t* kColorTransform = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHGCMSC.DLL";

class StandIns : public zdtest::FreshMachine {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Loads a stand-in from the driver folder (kept until TearDown).
  HMODULE Load(const char16_t* path);
  template <typename T>
  T Bind(HMODULE module, const char* name) {
    return reinterpret_cast<T>(GetProcAddress(module, name));
  }
  std::vector<HMODULE> loaded_;
};

// One 1-bit plane: rows of (width + 7) / 8 bytes, 1 = ink.
struct Plane {
  unsigned width = 0, rows = 0, rowBytes = 0;
  std::vector<unsigned char> bits;
  Plane(unsigned w, unsigned r) : width(w), rows(r), rowBytes((w + 7) / 8), bits(size_t(rowBytes) * r) {}
  bool Get(unsigned x, unsigned y) const { return (bits[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1; }
  void Set(unsigned x, unsigned y) { bits[size_t(y) * rowBytes + x / 8] |= (0x80 >> (x % 8)); }
};

}  // namespace outs
