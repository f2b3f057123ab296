// Builds the binary VS_VERSIONINFO tree of an RT_VERSION resource.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/version_info.h"

namespace rescomp {

struct VersionStringTable {
  std::u16string key;  // language and code page in hex, e.g. u"040904B0"
  std::vector<std::pair<std::u16string, std::u16string>> strings;  // name, text
};

struct VersionInfo {
  VS_FIXEDFILEINFO fixed{VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, 0, 0, 0, 0, VS_FFI_FILEFLAGSMASK, 0,
                         VOS_NT_WINDOWS32, VFT_DLL, VFT2_UNKNOWN, 0, 0};
  std::vector<VersionStringTable> tables;
  std::vector<std::pair<uint16_t, uint16_t>> translations;  // language, code page
};

// The resource bytes; empty when a block would exceed the 64 KiB a block
// length can describe.
std::string BuildVersionBlock(const VersionInfo& info);

}  // namespace rescomp
