// The resource container: the file that holds a module's resources.
//
// A resource-only module (a string or dialog library, a data module) IS a
// container file, installed under its platform name. A code module finds its
// resources in the container beside it named "<module file name>.RSRC".
//
// Layout (all numbers little-endian):
//
//   Header, 32 bytes
//     0  char[8]  magic "ZDRSRC01"
//     8  u32      number of directory entries
//     12 u32      offset of the directory (from the start of the file)
//     16 u32      offset of the name pool
//     20 u32      size of the name pool in bytes
//     24 u32      size of the whole file
//     28 u32      0 (reserved)
//
//   Directory: entry count x 24 bytes
//     0  u32  type:  bit 31 clear: an integer id 1..0xFFFF;
//                    bit 31 set: the byte offset of a name in the name pool
//     4  u32  name:  the same encoding as the type
//     8  u16  language id
//     10 u16  0 (reserved)
//     12 u32  offset of the data (from the start of the file, a multiple of 8)
//     16 u32  size of the data in bytes
//     20 u32  0 (reserved)
//
//   Name pool: names at even offsets, each a u16 length in characters (1 or
//   more) then that many UTF-16 characters without a terminator.
//
//   Data: the resources' bytes, each starting at a multiple of 8.
//
// The compiler writes the directory in the platform's resource order: by type,
// then name, then language, names before integer ids, names compared without
// regard to case, ids and languages ascending. Enumerations follow the
// directory's order. Opening a container checks every offset, length and
// reserved field; an entry that repeats a (type, name, language) triple makes
// the container damaged.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/system/machine.h"

namespace platform {

inline constexpr char kResourceMagic[8] = {'Z', 'D', 'R', 'S', 'R', 'C', '0', '1'};
inline constexpr size_t kResourceHeaderSize = 32;
inline constexpr size_t kResourceEntrySize = 24;
inline constexpr size_t kResourceDataAlign = 8;

// A resource type or name: an integer id (id != 0) or a text.
struct ZD_EXPORT ResourceKey {
  WORD id = 0;
  std::u16string name;

  bool IsId() const { return id != 0; }
  static ResourceKey Id(WORD value) { return ResourceKey{value, std::u16string()}; }
  static ResourceKey Name(std::u16string text) { return ResourceKey{0, std::move(text)}; }
  // Equal ids, or names equal without regard to case.
  bool Matches(const ResourceKey& other) const;
  // The platform's order: names first (compared without regard to case),
  // then ids ascending.
  static int Compare(const ResourceKey& a, const ResourceKey& b);
};

// Reads a type or name the way the resource functions take it: a
// MAKEINTRESOURCE value, "#123" for id 123, or a name. False for NULL, for
// the id 0, an empty name or a "#" number out of range.
ZD_EXPORT bool ResourceKeyFromArgument(const WCHAR* argument, ResourceKey& out);

struct ResourceEntry {
  ResourceKey type;
  ResourceKey name;
  WORD language = 0;
  const BYTE* data = nullptr;  // inside the container's bytes
  DWORD size = 0;
};

// An opened container: its bytes and checked directory. Entry addresses and
// data pointers stay valid for the container's life.
class ZD_EXPORT ResourceContainer {
 public:
  // Checks and takes a copy of the bytes; null for a damaged container.
  static std::unique_ptr<ResourceContainer> Parse(const void* bytes, size_t size);
  // Reads and parses a Linux file. On failure `error` is ERROR_FILE_NOT_FOUND
  // when the file cannot be read, ERROR_RESOURCE_DATA_NOT_FOUND when it is not
  // a container or is damaged.
  static std::unique_ptr<ResourceContainer> Load(const std::string& linuxPath, DWORD& error);
  // True when the bytes begin with the container magic.
  static bool HasMagic(const void* bytes, size_t size);

  const std::vector<ResourceEntry>& entries() const { return entries_; }
  bool Owns(const void* entry) const;

  // The entry of exactly this type, name and language, or null.
  const ResourceEntry* FindExact(const ResourceKey& type, const ResourceKey& name, WORD language) const;
  // The entry of this type and name in the first language of `preference`
  // that it has, else its first language in the directory. Null when the
  // type or name is missing; `error` then says which
  // (ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND).
  const ResourceEntry* FindPreferred(const ResourceKey& type, const ResourceKey& name, const WORD* preference,
                                     size_t count, DWORD& error) const;
  bool HasType(const ResourceKey& type) const;

  ~ResourceContainer();
  ResourceContainer(const ResourceContainer&) = delete;
  ResourceContainer& operator=(const ResourceContainer&) = delete;

 private:
  ResourceContainer() = default;
  bool ParseDirectory();

  uint64_t* storage_ = nullptr;  // 8-aligned copy of the file
  size_t size_ = 0;
  std::vector<ResourceEntry> entries_;
};

// Builds a container's bytes from resources in any order.
class ZD_EXPORT ResourceContainerWriter {
 public:
  // False (and nothing added) when the triple is already there or the data
  // is larger than a container can hold.
  bool Add(const ResourceKey& type, const ResourceKey& name, WORD language, std::string_view data);
  // The container's bytes, directory in the platform's order.
  std::string Serialize() const;
  size_t count() const { return items_.size(); }

 private:
  struct Item {
    ResourceKey type;
    ResourceKey name;
    WORD language;
    std::string data;
  };
  std::vector<Item> items_;
};

// Lookups shared by the resource and the version functions.

// String `index` (0..15) of an RT_STRING block: each string a WORD length
// then its UTF-16 characters. False when the block is too short to hold it.
ZD_EXPORT bool StringInBlock(const ResourceEntry& block, UINT index, const WCHAR*& text, size_t& length);

// The container that holds the resources of a Linux file: the file itself
// when it begins with the magic, else "<file>.RSRC" beside it (its name
// matched without regard to case). On failure `error` is
// ERROR_FILE_NOT_FOUND (neither exists) or ERROR_RESOURCE_DATA_NOT_FOUND.
ZD_EXPORT bool ContainerPathForFile(const std::string& linuxPath, std::string& containerPath, DWORD& error);
// The languages FindResourceW tries, in order, before the resource's first.
ZD_EXPORT size_t PreferredResourceLanguages(WORD (&out)[5]);
// The container of a loaded module (NULL: the process module), read on first
// use and kept until the module is unloaded. Null with the last error set:
// ERROR_INVALID_HANDLE for a module that is not loaded,
// ERROR_RESOURCE_DATA_NOT_FOUND when it has no usable container.
ZD_EXPORT const ResourceContainer* ModuleContainer(HMODULE module);

}  // namespace platform
