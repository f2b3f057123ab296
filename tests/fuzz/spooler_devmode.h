// The input DEVMODE as the spooler hands it over: the input's bytes, with
// the printer's own header stamped in when asked (see devmode_stamp.h), at
// least the header words long, in a block of exactly the size its dmSize and
// dmDriverExtra claim when that is more (zeros after the input's bytes), so
// that a read past what the DEVMODE claims is an overrun.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "interfaces/private_devmode.h"
#include "tests/fuzz/devmode_stamp.h"

namespace zdfuzz {

struct SpoolerDevMode {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  DEVMODEW* dm() const { return reinterpret_cast<DEVMODEW*>(bytes.get()); }
};

// `own` (may be null) is the printer's DEVMODE whose header is stamped in.
inline SpoolerDevMode MakeSpoolerDevMode(const uint8_t* data, size_t size, const DriverDevMode* own) {
  constexpr size_t kHeaderBytes = offsetof(DEVMODEW, dmFields);
  size_t length = std::max(size, kHeaderBytes);
  std::unique_ptr<uint8_t[]> header(new uint8_t[length]());
  if (size) std::memcpy(header.get(), data, size);
  if (own) StampOwnHeader(header.get(), size, *own);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(header.get());
  const size_t claimed = static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra;
  if (claimed <= length) return SpoolerDevMode{std::move(header), length};
  SpoolerDevMode out{std::unique_ptr<uint8_t[]>(new uint8_t[claimed]()), claimed};
  std::memcpy(out.bytes.get(), header.get(), length);
  return out;
}

}  // namespace zdfuzz
