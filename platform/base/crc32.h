// The CRC-32 (the reflected polynomial 0xEDB88320, as zip and PNG use it)
// that the layer's stored files end with: the spooler's state and the
// registry's hives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

namespace platform {

ZD_EXPORT uint32_t Crc32(const void* data, size_t size);

// The CRC-32 of two pieces one after the other, from the pieces' own check
// sums: Crc32Shift(secondSize) once, then Crc32Join for any first piece. A
// file kept as pieces of which one changed checks only that one's bytes.
ZD_EXPORT uint32_t Crc32Shift(size_t secondSize);
ZD_EXPORT uint32_t Crc32Join(uint32_t firstCrc, uint32_t shift, uint32_t secondCrc);

}  // namespace platform
