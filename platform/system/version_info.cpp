/*
 * Finds a file's version resource and answers queries into its tree of length-prefixed blocks.
 * GetFileVersionInfoSizeW and GetFileVersionInfoW both go through OpenVersionResource, which maps
 * the path, loads the container and picks an entry by language; one reports the entry's size, the
 * other copies its bytes out. VerQueryValueW then works on that copy alone, descending one name at
 * a time with ReadNode and FindChild. The pointers it returns lie inside the caller's block, so
 * that block must outlive them.
 */
#include "platform/system/version_info.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/base/errors.h"
#include "platform/system/resource.h"
#include "platform/system/resource_container.h"

namespace platform {
namespace {

WORD ReadWord(const BYTE* p) {
  WORD v;
  // Copying the bytes instead of casting the pointer means p needs no WORD alignment.
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays 40.
size_t Align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

// One block of the version tree, as offsets from the start of the tree.
struct VersionNode {
  size_t end = 0;
  size_t value = 0;
  // Always in bytes, while valueLength keeps the raw header word, which counts characters when the
  // type is 1.
  size_t valueBytes = 0;
  size_t children = 0;
  WORD valueLength = 0;
  std::u16string key;
};

// Reads the block at `start`, which must lie inside [start, limit).
bool ReadNode(const BYTE* tree, size_t start, size_t limit, VersionNode& node) {
  if (start + 6 > limit) return false;
  size_t length = ReadWord(tree + start);
  // The minimum of 6 also makes FindChild move forward at every sibling; a zero length would hold
  // it in place forever.
  if (length < 6 || start + length > limit) return false;
  node.end = start + length;
  node.valueLength = ReadWord(tree + start + 2);
  WORD type = ReadWord(tree + start + 4);
  node.key.clear();
  size_t pos = start + 6;
  for (;;) {
    // Tested before each character, so a key without a terminator fails instead of running into
    // the next block.
    if (pos + 2 > node.end) return false;
    WCHAR c = ReadWord(tree + pos);
    pos += 2;
    if (c == 0) break;
    node.key += c;
  }
  // For a root at 0 with a 15-character key, pos is 6 + 32 = 38 and the value starts at 40; a
  // 52-byte value then puts the children at 92.
  node.value = Align4(pos);
  node.valueBytes = type == 1 ? size_t{node.valueLength} * 2 : node.valueLength;
  if (node.value + node.valueBytes > node.end) {
    // A value that does not fit: only allowed when it is empty.
    if (node.valueBytes != 0) return false;
    // A block that ends at 38 aligns its empty value to 40, past the end, so the offset is pulled
    // back to 38. The children still land at 40, which FindChild sees as none.
    node.value = node.end;
  }
  node.children = Align4(node.value + node.valueBytes);
  return true;
}

bool FindChild(const BYTE* tree, const VersionNode& parent, std::u16string_view key, VersionNode& child) {
  size_t at = parent.children;
  while (at + 6 <= parent.end) {
    // A malformed sibling ends the search, because its length is what leads to the next one.
    if (!ReadNode(tree, at, parent.end, child)) return false;
    if (NamesEqualNoCase(child.key, key)) return true;
    at = Align4(child.end);
  }
  return false;
}

// The version resource of a platform path, or null with the last error.
std::unique_ptr<ResourceContainer> OpenVersionResource(LPCWSTR path, const ResourceEntry*& entry) {
  std::string linuxPath, containerPath;
  DWORD error = 0;
  if (!path || !MapPath(path, linuxPath, error)) {
    SetLastError(path ? error : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!ContainerPathForFile(linuxPath, containerPath, error)) {
    SetLastError(error);
    return nullptr;
  }
  std::unique_ptr<ResourceContainer> container = ResourceContainer::Load(containerPath, error);
  if (!container) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  WORD langs[5];
  size_t n = PreferredResourceLanguages(langs);
  // Type 16 is RT_VERSION.
  entry = container->FindPreferred(ResourceKey::Id(16), ResourceKey::Id(1), langs, n, error);
  if (!entry) {
    SetLastError(error);
    return nullptr;
  }
  // The size test must come first, since ReadWord needs the bytes to be there. The root may be
  // shorter than the entry but not longer.
  if (entry->size < 6 || ReadWord(entry->data) < 6 || ReadWord(entry->data) > entry->size) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The entry comes from this container, so callers keep the container until they have finished
  // with the entry.
  return container;
}

}  // namespace

bool QueryVersionBlock(const BYTE* block, size_t size, std::u16string_view subBlock, const BYTE** value,
                       UINT* length, bool* text) {
  VersionNode node;
  if (!block || !ReadNode(block, 0, size, node)) return false;
  size_t i = 0;
  bool root = true;
  while (i < subBlock.size()) {
    size_t j = subBlock.find(u'\\', i);
    if (j == std::u16string_view::npos) j = subBlock.size();
    // Empty names are skipped, so both "\" and an empty path select the root.
    if (j > i) {
      VersionNode child;
      if (!FindChild(block, node, subBlock.substr(i, j - i), child)) return false;
      node = child;
      root = false;
    }
    i = j + 1;
  }
  // The length reported for the root is the fixed structure size, so the value must hold at least
  // that much.
  if (root && node.valueBytes < sizeof(VS_FIXEDFILEINFO)) return false;
  *value = block + node.value;
  *length = root ? static_cast<UINT>(sizeof(VS_FIXEDFILEINFO)) : node.valueLength;
  // Text has twice as many bytes as characters, so 5 characters give 10 bytes and the two numbers
  // differ.
  if (text) *text = !root && node.valueBytes != node.valueLength;
  return true;
}

}  // namespace platform

using namespace platform;

PLATFORM_API DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  const ResourceEntry* entry = nullptr;
  auto container = OpenVersionResource(lptstrFilename, entry);
  if (!container) return 0;
  return entry->size;
}

PLATFORM_API BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ResourceEntry* entry = nullptr;
  auto container = OpenVersionResource(lptstrFilename, entry);
  if (!container) return FALSE;
  if (dwLen < entry->size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpData, entry->data, entry->size);
  return TRUE;
}

PLATFORM_API BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer || !puLen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BYTE* block = static_cast<const BYTE*>(pBlock);
  // The root's own length bounds every read.
  const BYTE* value = nullptr;
  UINT length = 0;
  std::u16string_view sub(lpSubBlock, std::char_traits<char16_t>::length(lpSubBlock));
  if (!QueryVersionBlock(block, ReadWord(block), sub, &value, &length)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *lplpBuffer = const_cast<BYTE*>(value);
  *puLen = length;
  return TRUE;
}
