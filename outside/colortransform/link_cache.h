// The colour-transform library's cache files: one serialised transform per
// file (the file the caller names for the transform, in the user's data
// folder), stored with everything it was built from, so that a job whose
// inputs are those of an earlier job takes the transform from the file
// instead of building it again, and a job with any other input (or after
// an update of the code) builds its own.
//
// File layout (little-endian): the 8 bytes "ZDCTLINK", u32 format version,
// u32 header size (328), u64 code identity, u32 LittleCMS version, u32 and
// u32 the two constant arguments of the call, u32 serialised size n, the
// 272-byte parameter record, the 16-byte adjustment record, the n bytes of
// the serialised transform, then the u64 check value (HashBytes) of all the
// bytes before it. A file of any other size, signature, version or check
// value is refused, and so is a serialised transform that is not a whole
// device link.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace outside {

inline constexpr size_t kLinkParamsBytes = 272;
inline constexpr size_t kLinkAdjustBytes = 16;
inline constexpr size_t kLinkCacheHeaderBytes = 328;
inline constexpr size_t kLinkCacheCheckBytes = 8;
inline constexpr uint32_t kLinkCacheVersion = 1;
// A serialised transform larger than this is not stored or read.
inline constexpr uint32_t kLinkCacheMaxProfile = 64u << 20;

// Everything a transform is built from.
struct LinkCacheKey {
  uint8_t params[kLinkParamsBytes] = {};
  uint8_t adjust[kLinkAdjustBytes] = {};
  uint32_t three = 0, one = 0;
  uint64_t code = 0;          // the identity of the code that builds it (library and LittleCMS)
  uint32_t lcmsVersion = 0;   // LittleCMS's own version number
  bool operator==(const LinkCacheKey&) const = default;
};

// A 64-bit digest of the bytes, continuing from seed (0 to start).
uint64_t HashBytes(const void* data, size_t size, uint64_t seed = 0);

// The file's bytes for the key and the serialised transform.
std::vector<uint8_t> EncodeLinkCache(const LinkCacheKey& key, const uint8_t* profile, size_t size);
// Takes a file's bytes apart: true with the key and the serialised
// transform (a view into data) when the file is whole and sound.
bool DecodeLinkCache(const uint8_t* data, size_t size, LinkCacheKey& key, const uint8_t*& profile,
                     size_t& profileSize);

// The serialised transform of the file at path (the platform's path in the
// ANSI code page) when the file is sound and its key is the given one.
bool ReadLinkCache(const char* path, const LinkCacheKey& key, std::vector<uint8_t>& profile);
// Stores the transform at path: written to a new file beside it, then
// renamed over it, so that a reader sees the old file or the new one and
// never part of one. Nothing is left behind when the folder cannot be
// written or the file is in use.
bool WriteLinkCache(const char* path, const LinkCacheKey& key, const uint8_t* profile, size_t size);

}  // namespace outside
