// Version information of a test module, built block by block.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace zdtest {

// A version-information block: header, key, value and children, each part
// aligned to four bytes.
inline std::string VersionBlock(const std::u16string& key, const std::string& value, WORD valueLength, WORD type,
                                const std::string& children) {
  std::string s(6, '\0');
  for (char16_t c : key + u'\0') s += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  while (s.size() % 4) s += '\0';
  s += value;
  while (s.size() % 4) s += '\0';
  s += children;
  auto put = [&](size_t at, WORD v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  put(0, static_cast<WORD>(s.size()));
  put(2, valueLength);
  put(4, type);
  return s;
}

}  // namespace zdtest
