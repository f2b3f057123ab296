// The driver's own identity written over an input DEVMODE: its versions,
// sizes, private driver name and data versions, so that an input gets past
// the first checks and reaches the conversion and merge code behind them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interfaces/private_devmode.h"

namespace zdfuzz {

inline void StampOwnHeader(uint8_t* dm, size_t size, const DriverDevMode& own) {
  auto put = [&](size_t offset, const void* value, size_t bytes) {
    for (size_t i = 0; i < bytes && offset + i < size; ++i) dm[offset + i] = static_cast<const uint8_t*>(value)[i];
  };
  put(offsetof(DEVMODEW, dmSpecVersion), &own.Public.dmSpecVersion, 2);
  put(offsetof(DEVMODEW, dmDriverVersion), &own.Public.dmDriverVersion, 2);
  put(offsetof(DEVMODEW, dmSize), &own.Public.dmSize, 2);
  put(offsetof(DEVMODEW, dmDriverExtra), &own.Public.dmDriverExtra, 2);
  put(offsetof(DriverDevMode, Private) + offsetof(PrivateDevMode, DriverName), own.Private.DriverName,
      sizeof own.Private.DriverName);
  put(offsetof(DriverDevMode, Private) + offsetof(PrivateDevMode, DataVersions), own.Private.DataVersions,
      sizeof own.Private.DataVersions);
}

}  // namespace zdfuzz
