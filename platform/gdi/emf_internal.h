// Shared by the metafile's files: the bytes behind a handle, and the check
// of a record's own layout.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/emf.h"

namespace platform::emf {

struct Metafile {
  std::vector<BYTE> bytes;  // exactly nBytes of the header
  ENHMETAHEADER header{};   // zero-filled past the header record's size
};

// NULL with ERROR_INVALID_HANDLE for a handle that is not a metafile.
std::shared_ptr<const Metafile> Find(HENHMETAFILE h);

// Reads a little-endian field of a record (no alignment needed).
template <typename T>
T Field(const BYTE* record, size_t offset) {
  T v;
  std::memcpy(&v, record + offset, sizeof(T));
  return v;
}

// What is wrong with one record's inner counts and offsets (the record's
// size has been checked to be at least 8, a multiple of four, inside the
// file); NULL when nothing is. nHandles: the handle table's slots.
const char* CheckRecord(const BYTE* record, DWORD size, DWORD nHandles);

// Whether a type is one the player draws or applies.
bool PlayerKnows(DWORD type);

}  // namespace platform::emf
