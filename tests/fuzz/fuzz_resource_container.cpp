// Resource containers from a damaged or hostile file: the directory checks,
// the lookups, the string-table blocks and the version-information tree.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/system/resource_container.h"
#include "platform/system/version_info.h"

namespace {

const char16_t* const kVersionPaths[] = {
    u"\\",
    u"\\VarFileInfo\\Translation",
    u"\\StringFileInfo\\040904B0\\CompanyName",
    u"\\StringFileInfo\\040904B0\\FileVersion",
    u"\\StringFileInfo",
};

volatile uint32_t g_sink;

void Touch(const BYTE* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  g_sink = sum;
}

void QueryAll(const BYTE* block, size_t size) {
  for (const char16_t* path : kVersionPaths) {
    const BYTE* value = nullptr;
    UINT length = 0;
    bool text = false;
    if (platform::QueryVersionBlock(block, size, path, &value, &length, &text)) {
      // The answer lies inside the block (a text value's length counts
      // characters, any other value's bytes, whatever its path).
      size_t bytes = text ? size_t{length} * 2 : length;
      if (value < block || value + bytes > block + size) __builtin_trap();
      Touch(value, bytes);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The version tree alone, as GetFileVersionInfoW hands it out.
  QueryAll(data, size);

  auto container = platform::ResourceContainer::Parse(data, size);
  if (!container) return 0;
  WORD preference[] = {0x0409, 0x0009, 0, 0x0411};
  for (const platform::ResourceEntry& e : container->entries()) {
    Touch(e.data, e.size);
    DWORD error = 0;
    const platform::ResourceEntry* found = container->FindPreferred(e.type, e.name, preference, 4, error);
    if (!found || !found->type.Matches(e.type) || !found->name.Matches(e.name)) __builtin_trap();
    if (e.type.IsId() && e.type.id == 6) {
      for (UINT i = 0; i < 16; ++i) {
        const WCHAR* text = nullptr;
        size_t length = 0;
        if (platform::StringInBlock(e, i, text, length)) Touch(reinterpret_cast<const BYTE*>(text), length * 2);
      }
    }
    if (e.type.IsId() && e.type.id == 16) QueryAll(e.data, e.size);
  }
  return 0;
}
