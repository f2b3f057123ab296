// The registry's hives in memory and their file format. Internal to the
// registry (registry.cpp); nothing outside the layer includes this.
//
// A hive file is one header and one body, little-endian:
//   header (24 bytes)
//     0  char[8]  magic "ZDREGHIV"
//     8  u32      format version (1)
//    12  u32      body length in bytes (the file is exactly 24 + this long)
//    16  u32      CRC-32 of the body
//    20  u32      reserved, 0
//   body
//     u64  the next key id to hand out
//     key  the hive's root key (empty name)
//   key
//     u64  id (unique in the hive, below the next id, never 0)
//     u64  last write time (FILETIME)
//     u32  flags (bit 0: volatile)
//     u16  name length in characters, then the name in UTF-16
//     u32  value count, then the values
//     u32  subkey count, then the subkeys, in name order
//   value
//     u16  name length in characters, then the name in UTF-16
//     u32  type
//     u32  data length in bytes, then the data
// The reader checks every length against what is left and refuses a file
// that breaks any rule (bad lengths, duplicate or unordered names, names
// with a backslash or a NUL, keys nested too deep, trailing bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace platform::reg {

inline constexpr size_t kMaxKeyNameChars = 255;
inline constexpr size_t kMaxValueNameChars = 16383;
// Levels below the hive's root.
inline constexpr size_t kMaxDepth = 512;
inline constexpr uint32_t kKeyVolatile = 1;

struct Value {
  std::u16string name;
  DWORD type = 0;
  std::string data;
};

struct Key {
  uint64_t id = 0;
  uint64_t lastWrite = 0;
  uint32_t flags = 0;
  std::u16string name;
  std::vector<Value> values;               // in creation order
  std::vector<std::unique_ptr<Key>> subkeys;  // in name order (CompareNames)

  Key* FindSubkey(std::u16string_view name) const;
  Value* FindValue(std::u16string_view name);
  // Inserts a subkey at its place in name order; the name must be new.
  Key* AddSubkey(std::unique_ptr<Key> key);
  // Removes the subkey of that name; false when there is none.
  bool RemoveSubkey(std::u16string_view name);
};

struct Hive {
  uint64_t nextId = 1;
  std::unique_ptr<Key> root;

  std::unique_ptr<Key> NewKey(std::u16string name, uint64_t now);
};

// Case-insensitive order of names (ASCII letters fold, as NamesEqualNoCase).
int CompareNames(std::u16string_view a, std::u16string_view b);

// The present time as a FILETIME count.
uint64_t FileTimeNow();

// A new hive: the machine's holds SOFTWARE (with Classes), SYSTEM and
// HARDWARE; a user's holds Software.
Hive DefaultHive(bool machine);

// Reads a hive file's bytes; false when they break any rule of the format.
bool ParseHive(std::string_view bytes, Hive& out);
// The file's bytes for a hive; false when it does not fit the format's
// 32-bit lengths.
bool SerializeHive(const Hive& hive, std::string& out);

}  // namespace platform::reg
