// The registry-value targets' input: a run of records (slot, type, length,
// bytes), each the value of one of the target's slots; a slot given twice
// takes its last record, and a slot the input leaves out is deleted where an
// earlier input wrote it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/registry.h"

namespace zdfuzz {

struct SlotInput {
  std::vector<std::vector<BYTE>> values;
  std::vector<DWORD> types;
  std::vector<bool> given;
};

inline SlotInput SplitSlotInput(const uint8_t* data, size_t size, size_t slots) {
  SlotInput in{std::vector<std::vector<BYTE>>(slots), std::vector<DWORD>(slots), std::vector<bool>(slots, false)};
  for (size_t at = 0; at + 3 <= size;) {
    const size_t slot = data[at] % slots;
    in.types[slot] = data[at + 1] % 12;
    size_t length = data[at + 2];
    at += 3;
    if (length > size - at) length = size - at;
    in.values[slot].assign(data + at, data + at + length);
    in.given[slot] = true;
    at += length;
  }
  return in;
}

// Writes slot i's value, or deletes one an earlier input wrote; false when
// the registry refused the write.
inline bool ApplySlot(HKEY root, const std::u16string& key, const std::u16string& value, const SlotInput& in,
                      size_t i, bool& written) {
  bool ok = true;
  if (in.given[i])
    ok = RegSetKeyValueW(root, key.c_str(), value.c_str(), in.types[i], in.values[i].data(),
                         static_cast<DWORD>(in.values[i].size())) == ERROR_SUCCESS;
  else if (written)
    RegDeleteKeyValueW(root, key.c_str(), value.c_str());
  written = in.given[i];
  return ok;
}

}  // namespace zdfuzz
