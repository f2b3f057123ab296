// The CRC-32 (the reflected polynomial 0xEDB88320, as zip and PNG use it)
// that the layer's stored files end with: the spooler's state and the
// registry's hives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

namespace platform {

ZD_EXPORT uint32_t Crc32(const void* data, size_t size);

}  // namespace platform
