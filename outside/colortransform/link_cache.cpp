/*
 * Packs a serialised device link and its key into one checked block of bytes, and stores or loads
 * that block as a file. Writing tests the link, encodes it, fills a temporary file and renames
 * that over the target; reading loads the whole file, decodes it and compares the stored key with
 * the caller's. Both directions apply the same device link test, so the writer does not store a
 * link the reader would refuse. Failures to open, read, write or allocate in the file functions
 * come back as false, and the caller then has no cached link.
 */
#include "outside/colortransform/link_cache.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "interfaces/color_module_abi.h"
#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/sync.h"

namespace outside {

namespace {

constexpr char kSignature[8] = {'Z', 'D', 'C', 'T', 'L', 'I', 'N', 'K'};
constexpr size_t kCodeAt = 16, kLcmsAt = 24, kThreeAt = 28, kOneAt = 32, kSizeAt = 36, kParamsAt = 40;
constexpr size_t kAdjustAt = kParamsAt + kLinkParamsBytes;
// 40 + 272 + 16 = 328: a change to a record size or an offset must keep this sum, or the records
// would run into the profile.
static_assert(kAdjustAt + kLinkAdjustBytes == kLinkCacheHeaderBytes);

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }
// ICC profiles store their numbers big-endian, unlike the cache file's own fields.
uint32_t GetBig32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A whole serialised device link from RGB to CMYK: its header's size is
// its length, as the colour module reads it.
bool IsDeviceLink(const uint8_t* p, size_t size) {
  // The size test comes first, so the reads below it, up to byte 39, stay inside the data.
  return size >= 132 && size <= kLinkCacheMaxProfile && ColorTransformBlobFits(p, size) && GetBig32(p) == size &&
         memcmp(p + 12, "link", 4) == 0 && memcmp(p + 16, "RGB ", 4) == 0 && memcmp(p + 20, "CMYK", 4) == 0 &&
         memcmp(p + 36, "acsp", 4) == 0;
}

// The length -1 converts the terminator too, and a path that does not fit in MAX_PATH yields 0 and
// so false.
bool WidePath(const char* path, WCHAR (&wide)[MAX_PATH]) {
  return path && path[0] && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) > 0;
}

}  // namespace

// The result is stored in files as their check value, so any change to this arithmetic makes
// existing files fail to decode.
uint64_t HashBytes(const void* data, size_t size, uint64_t seed) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint64_t h = seed ^ (uint64_t(size) * kMul);
  auto mix = [&](uint64_t w) {
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  };
  for (; size >= 8; size -= 8, p += 8) mix(Get64(p));
  // At most 7 bytes remain here, which leaves the top byte free for their count: 11 bytes of input
  // give one full word, then a tail of 3 bytes marked with 3.
  uint64_t tail = 0;
  for (size_t i = 0; i < size; ++i) tail |= uint64_t(p[i]) << (8 * i);
  mix(tail ^ (uint64_t(size) << 56));
  h ^= h >> 32;
  h *= kMul;
  return h ^ (h >> 29);
}

std::vector<uint8_t> EncodeLinkCache(const LinkCacheKey& key, const uint8_t* profile, size_t size) {
  std::vector<uint8_t> file(kLinkCacheHeaderBytes + size + kLinkCacheCheckBytes);
  uint8_t* p = file.data();
  memcpy(p, kSignature, sizeof kSignature);
  Put32(p + 8, kLinkCacheVersion);
  Put32(p + 12, uint32_t(kLinkCacheHeaderBytes));
  Put64(p + kCodeAt, key.code);
  Put32(p + kLcmsAt, key.lcmsVersion);
  Put32(p + kThreeAt, key.three);
  Put32(p + kOneAt, key.one);
  Put32(p + kSizeAt, uint32_t(size));
  memcpy(p + kParamsAt, key.params, kLinkParamsBytes);
  memcpy(p + kAdjustAt, key.adjust, kLinkAdjustBytes);
  if (size) memcpy(p + kLinkCacheHeaderBytes, profile, size);
  // This must come last, since it covers the header and the profile. With a 1000-byte profile the
  // check value sits at 1328 and the file has 1336 bytes.
  Put64(p + kLinkCacheHeaderBytes + size, HashBytes(p, kLinkCacheHeaderBytes + size));
  return file;
}

// The outputs are set only after every test has passed, so a refused file leaves the caller's
// variables as they were.
bool DecodeLinkCache(const uint8_t* data, size_t size, LinkCacheKey& key, const uint8_t*& profile,
                     size_t& profileSize) {
  if (!data || size < kLinkCacheHeaderBytes + kLinkCacheCheckBytes) return false;
  if (memcmp(data, kSignature, sizeof kSignature) != 0 || Get32(data + 8) != kLinkCacheVersion ||
      Get32(data + 12) != kLinkCacheHeaderBytes)
    return false;
  const size_t n = Get32(data + kSizeAt);
  // The minimum size tested above keeps this subtraction from wrapping, and the equality keeps the
  // check value's position inside the data.
  if (n != size - kLinkCacheHeaderBytes - kLinkCacheCheckBytes) return false;
  if (Get64(data + kLinkCacheHeaderBytes + n) != HashBytes(data, kLinkCacheHeaderBytes + n)) return false;
  const uint8_t* link = data + kLinkCacheHeaderBytes;
  if (!IsDeviceLink(link, n)) return false;
  key.code = Get64(data + kCodeAt);
  key.lcmsVersion = Get32(data + kLcmsAt);
  key.three = Get32(data + kThreeAt);
  key.one = Get32(data + kOneAt);
  memcpy(key.params, data + kParamsAt, kLinkParamsBytes);
  memcpy(key.adjust, data + kAdjustAt, kLinkAdjustBytes);
  profile = link;
  profileSize = n;
  return true;
}

bool ReadLinkCache(const char* path, const LinkCacheKey& key, std::vector<uint8_t>& profile) {
  WCHAR wide[MAX_PATH];
  if (!WidePath(path, wide)) return false;
  HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<uint8_t> bytes;
  LARGE_INTEGER length{};
  // The length is capped before memory is taken, which also lets it fit the DWORD that ReadFile
  // takes.
  bool ok = GetFileSizeEx(file, &length) && length.QuadPart >= 0 &&
            uint64_t(length.QuadPart) <= kLinkCacheHeaderBytes + kLinkCacheMaxProfile + kLinkCacheCheckBytes;
  if (ok) {
    try {
      bytes.resize(size_t(length.QuadPart));
    } catch (...) {
      // No return here, because the handle must still be closed below.
      ok = false;
    }
  }
  DWORD got = 0;
  ok = ok && ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size();
  CloseHandle(file);
  LinkCacheKey stored;
  const uint8_t* link = nullptr;
  size_t linkSize = 0;
  if (!ok || !DecodeLinkCache(bytes.data(), bytes.size(), stored, link, linkSize) || !(stored == key)) return false;
  try {
    // The link points into bytes, which is freed on return, so the caller gets a copy.
    profile.assign(link, link + linkSize);
  } catch (...) {
    return false;
  }
  return true;
}

bool WriteLinkCache(const char* path, const LinkCacheKey& key, const uint8_t* profile, size_t size) {
  WCHAR target[MAX_PATH];
  if (!WidePath(path, target) || !IsDeviceLink(profile, size)) return false;
  std::vector<uint8_t> bytes;
  try {
    bytes = EncodeLinkCache(key, profile, size);
  } catch (...) {
    return false;
  }
  // The new file's name: the cache file's, this process, thread and a
  // count, so that two jobs writing at once each write a file of their own.
  static std::atomic<unsigned> counter{0};
  WCHAR temp[MAX_PATH];
  HANDLE file = INVALID_HANDLE_VALUE;
  // Only a name already taken leads to another try, each with the next count; any other error ends
  // at once.
  for (int attempt = 0; attempt < 4 && file == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[64];
    const int chars = snprintf(suffix, sizeof suffix, ".%lx.%lx.%x.tmp", (unsigned long)GetCurrentProcessId(),
                               (unsigned long)GetCurrentThreadId(), counter.fetch_add(1));
    const int used = lstrlenW(target);
    // The sum must stay below MAX_PATH to leave room for the terminator, which the loop below
    // copies as its last character.
    if (chars <= 0 || used + chars >= MAX_PATH) return false;
    lstrcpyW(temp, target);
    for (int i = 0; i <= chars; ++i) temp[used + i] = WCHAR(suffix[i]);
    file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  // The file was opened without sharing, so it must be closed before it can be renamed.
  const bool closed = CloseHandle(file);
  if (ok && closed && MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING)) return true;
  // Reached after a failed write, close or rename, so the temporary file is removed in each case.
  DeleteFileW(temp);
  return false;
}

}  // namespace outside
