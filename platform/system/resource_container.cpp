/*
 * Turns container bytes into a checked list of resource entries, looks entries up, and builds such
 * bytes from resources. Reading starts with a private copy of the input; the directory is decoded
 * against it, and one failed check rejects the whole container. The entries point into that copy,
 * so they live only as long as the container. Writing sorts the items, pools their names, computes
 * all offsets and then emits header, directory, pool and data in that order. Both directions share
 * the constants of the layout and one ordering of type, name and language.
 */
#include "platform/system/resource_container.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

#include "platform/base/errors.h"
#include "platform/base/utf.h"

namespace platform {
namespace {

// A name at pool offset 6 is stored as 0x80000006; with the bit clear the value is an integer id.
constexpr uint32_t kNameFlag = 0x80000000u;
// The largest file a container can describe: every offset is a u32.
constexpr uint64_t kMaxContainerSize = 0xFFFFFFFFull;

// Copying through memcpy lets p sit at an unaligned address. The value is taken in host byte
// order, which matches the file's little-endian numbers on a little-endian machine.
uint16_t ReadU16(const BYTE* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t ReadU32(const BYTE* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void PutU16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Overwrites four bytes that must already be in the string; it doesn't extend it.
void SetU32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}


// Gives a negative, zero or positive result. When one text is a prefix of the other the shorter
// comes first, so "AB" sorts before "abc".
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = UpperAscii(a[i]), y = UpperAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Decodes one directory key; false when it is out of range.
bool DecodeKey(uint32_t raw, const BYTE* pool, uint32_t poolSize, ResourceKey& out) {
  if (!(raw & kNameFlag)) {
    if (raw == 0 || raw > 0xFFFF) return false;
    out = ResourceKey::Id(static_cast<WORD>(raw));
    return true;
  }
  // Widened to 64 bits so that the sums below can't wrap past the pool size.
  uint64_t off = raw & ~kNameFlag;
  if (off % 2 != 0 || off + 2 > poolSize) return false;
  uint64_t len = ReadU16(pool + off);
  // Two bytes of length plus two per character must fit. In a 10-byte pool a name at offset 4 may
  // have 2 characters (4 + 2 + 4 = 10) but not 3.
  if (len == 0 || off + 2 + 2 * len > poolSize) return false;
  std::u16string name(static_cast<size_t>(len), u'\0');
  for (size_t i = 0; i < len; ++i) {
    name[i] = ReadU16(pool + off + 2 + 2 * i);
    if (name[i] == 0) return false;  // names are handed out terminated
  }
  out = ResourceKey::Name(std::move(name));
  return true;
}

// The single ordering by type, then name, then language. The duplicate check on reading and the
// sort on writing both use it.
int CompareTriple(const ResourceKey& at, const ResourceKey& an, WORD al, const ResourceKey& bt,
                  const ResourceKey& bn, WORD bl) {
  if (int c = ResourceKey::Compare(at, bt)) return c;
  if (int c = ResourceKey::Compare(an, bn)) return c;
  if (al != bl) return al < bl ? -1 : 1;
  return 0;
}

}  // namespace

bool ResourceKey::Matches(const ResourceKey& other) const {
  // A name key carries id 0 and an integer key never does, so comparing ids also makes an id and a
  // name unequal.
  if (IsId() || other.IsId()) return id == other.id;
  return NamesEqualNoCase(name, other.name);
}

int ResourceKey::Compare(const ResourceKey& a, const ResourceKey& b) {
  if (a.IsId() != b.IsId()) return a.IsId() ? 1 : -1;
  if (a.IsId()) return a.id == b.id ? 0 : (a.id < b.id ? -1 : 1);
  return CompareNoCase(a.name, b.name);
}

bool ResourceKeyFromArgument(const WCHAR* argument, ResourceKey& out) {
  uintptr_t raw = reinterpret_cast<uintptr_t>(argument);
  // A value below 0x10000 is an id packed into the pointer and must not be dereferenced; 0 here is
  // the NULL argument.
  if (raw >> 16 == 0) {
    if (raw == 0) return false;
    out = ResourceKey::Id(static_cast<WORD>(raw));
    return true;
  }
  std::u16string text(argument, Utf16Length(argument));
  if (text.empty()) return false;
  if (text[0] == u'#') {
    // One to five characters may follow the '#', which keeps value at 99999 or less, so it can't
    // overflow. "#00012" gives id 12, while "#70000" fails the range check below.
    if (text.size() < 2 || text.size() > 6) return false;
    uint32_t value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i] < u'0' || text[i] > u'9') return false;
      value = value * 10 + (text[i] - u'0');
    }
    if (value == 0 || value > 0xFFFF) return false;
    out = ResourceKey::Id(static_cast<WORD>(value));
    return true;
  }
  out = ResourceKey::Name(std::move(text));
  return true;
}

ResourceContainer::~ResourceContainer() { delete[] storage_; }

bool ResourceContainer::HasMagic(const void* bytes, size_t size) {
  // The length is tested before memcmp, so a short or null input is never read.
  return bytes && size >= sizeof kResourceMagic && std::memcmp(bytes, kResourceMagic, sizeof kResourceMagic) == 0;
}

std::unique_ptr<ResourceContainer> ResourceContainer::Parse(const void* bytes, size_t size) {
  if (!HasMagic(bytes, size) || size < kResourceHeaderSize || size > kMaxContainerSize) return nullptr;
  std::unique_ptr<ResourceContainer> c(new ResourceContainer());
  // Whole 64-bit words make the copy 8-aligned, so data at multiples of 8 is aligned in memory
  // too. The extra word covers a remainder: 33 bytes take 5 words, or 40 bytes.
  c->storage_ = new uint64_t[size / 8 + 1];
  std::memcpy(c->storage_, bytes, size);
  c->size_ = size;
  // On failure the unique_ptr destroys the half-built container, and its destructor frees the
  // copy.
  if (!c->ParseDirectory()) return nullptr;
  return c;
}

std::unique_ptr<ResourceContainer> ResourceContainer::Load(const std::string& linuxPath, DWORD& error) {
  std::string bytes;
  if (!ReadWholeFile(linuxPath, bytes)) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  auto c = Parse(bytes.data(), bytes.size());
  // The error is written only on failure; after success it keeps the caller's value.
  if (!c) error = ERROR_RESOURCE_DATA_NOT_FOUND;
  return c;
}

bool ResourceContainer::ParseDirectory() {
  const BYTE* base = reinterpret_cast<const BYTE*>(storage_);
  // The header fields are widened to 64 bits so that the offset and size sums below can't wrap.
  // Reading them relies on Parse having refused anything shorter than the header.
  const uint64_t count = ReadU32(base + 8);
  const uint64_t dirOff = ReadU32(base + 12);
  const uint64_t poolOff = ReadU32(base + 16);
  const uint64_t poolSize = ReadU32(base + 20);
  if (ReadU32(base + 24) != size_ || ReadU32(base + 28) != 0) return false;
  // This must come before the reserve below: it limits count to what the file can really hold, so
  // a damaged count can't ask for a huge allocation.
  if (dirOff < kResourceHeaderSize || dirOff + count * kResourceEntrySize > size_) return false;
  if (poolOff < kResourceHeaderSize || poolOff + poolSize > size_) return false;
  const BYTE* pool = base + poolOff;

  entries_.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const BYTE* e = base + dirOff + i * kResourceEntrySize;
    ResourceEntry entry;
    if (!DecodeKey(ReadU32(e), pool, static_cast<uint32_t>(poolSize), entry.type)) return false;
    if (!DecodeKey(ReadU32(e + 4), pool, static_cast<uint32_t>(poolSize), entry.name)) return false;
    entry.language = ReadU16(e + 8);
    const uint64_t dataOff = ReadU32(e + 12);
    const uint64_t dataSize = ReadU32(e + 16);
    if (ReadU16(e + 10) != 0 || ReadU32(e + 20) != 0) return false;
    if (dataOff % kResourceDataAlign != 0 || dataOff < kResourceHeaderSize || dataOff + dataSize > size_)
      return false;
    // Points into storage_ and owns nothing, so it is valid only while the container exists.
    entry.data = base + dataOff;
    entry.size = static_cast<DWORD>(dataSize);
    entries_.push_back(std::move(entry));
  }

  // One entry per (type, name, language).
  std::vector<size_t> order(entries_.size());
  // Indexes are sorted instead of the entries, because enumerations and the first-language
  // fallback depend on entries_ keeping the directory's order.
  std::iota(order.begin(), order.end(), 0);
  auto less = [this](size_t a, size_t b) {
    const ResourceEntry& x = entries_[a];
    const ResourceEntry& y = entries_[b];
    return CompareTriple(x.type, x.name, x.language, y.type, y.name, y.language) < 0;
  };
  std::sort(order.begin(), order.end(), less);
  // After sorting, equal triples are neighbours, and a neighbour that isn't strictly less is a
  // repeat.
  for (size_t i = 1; i < order.size(); ++i)
    if (!less(order[i - 1], order[i])) return false;
  return true;
}

bool ResourceContainer::Owns(const void* entry) const {
  if (entries_.empty() || !entry) return false;
  // The address may come from anywhere, so it is compared as an integer and not dereferenced. The
  // remainder test rejects addresses that fall inside an entry.
  auto p = reinterpret_cast<uintptr_t>(entry);
  auto first = reinterpret_cast<uintptr_t>(entries_.data());
  auto end = reinterpret_cast<uintptr_t>(entries_.data() + entries_.size());
  return p >= first && p < end && (p - first) % sizeof(ResourceEntry) == 0;
}

const ResourceEntry* ResourceContainer::FindExact(const ResourceKey& type, const ResourceKey& name,
                                                  WORD language) const {
  // A linear scan, so it works whatever order the directory was written in.
  for (const ResourceEntry& e : entries_)
    if (e.language == language && e.type.Matches(type) && e.name.Matches(name)) return &e;
  return nullptr;
}

bool ResourceContainer::HasType(const ResourceKey& type) const {
  for (const ResourceEntry& e : entries_)
    if (e.type.Matches(type)) return true;
  return false;
}

const ResourceEntry* ResourceContainer::FindPreferred(const ResourceKey& type, const ResourceKey& name,
                                                      const WORD* preference, size_t count,
                                                      DWORD& error) const {
  const ResourceEntry* first = nullptr;
  // Tells a missing type from a type that is present but lacks the name, which decides the error
  // code.
  bool typeSeen = false;
  for (const ResourceEntry& e : entries_) {
    if (!e.type.Matches(type)) continue;
    typeSeen = true;
    if (!e.name.Matches(name)) continue;
    first = &e;
    break;
  }
  if (!first) {
    error = typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return nullptr;
  }
  // With entries in 0x407 and 0x409, the preferences 0x40C, 0x409 return the 0x409 entry; 0x40C
  // alone falls back to first, the 0x407 one.
  for (size_t i = 0; i < count; ++i)
    if (const ResourceEntry* e = FindExact(type, name, preference[i])) return e;
  return first;
}

// Strings have no index table, so each earlier one is stepped over by its length. If string 0 is
// empty and string 1 has 2 characters, string 1's length is at byte 2 and its text at byte 4. The
// text stays inside the block and isn't terminated; the outputs are untouched on false.
bool StringInBlock(const ResourceEntry& block, UINT index, const WCHAR*& text, size_t& length) {
  size_t pos = 0;
  for (UINT i = 0;; ++i) {
    if (pos + 2 > block.size) return false;
    size_t len = ReadU16(block.data + pos);
    if (pos + 2 + len * 2 > block.size) return false;
    if (i == index) {
      text = reinterpret_cast<const WCHAR*>(block.data + pos + 2);
      length = len;
      return true;
    }
    pos += 2 + len * 2;
  }
}

bool ResourceContainerWriter::Add(const ResourceKey& type, const ResourceKey& name, WORD language,
                                  std::string_view data) {
  if (data.size() > kMaxContainerSize) return false;
  // A name's length is stored as a u16 and may not be 0, so names of 1 to 0xFFFF characters are
  // accepted.
  if ((!type.IsId() && (type.name.empty() || type.name.size() > 0xFFFF)) ||
      (!name.IsId() && (name.name.empty() || name.name.size() > 0xFFFF)))
    return false;
  for (const Item& item : items_)
    if (item.language == language && item.type.Matches(type) && item.name.Matches(name)) return false;
  items_.push_back(Item{type, name, language, std::string(data)});
  return true;
}

std::string ResourceContainerWriter::Serialize() const {
  std::vector<const Item*> sorted;
  // These pointers refer into items_, which doesn't change during this const method.
  for (const Item& item : items_) sorted.push_back(&item);
  std::sort(sorted.begin(), sorted.end(), [](const Item* a, const Item* b) {
    return CompareTriple(a->type, a->name, a->language, b->type, b->name, b->language) < 0;
  });

  // Name pool, each distinct name once.
  std::string pool;
  std::map<std::u16string, uint32_t> nameOffsets;
  // Returns the directory value of a key, adding its name to the pool on first use. Types and
  // names share the pool, and the lookup is by exact spelling, so "Abc" and "ABC" are stored
  // separately. Each name takes 2 + 2n bytes, which keeps every offset even as DecodeKey requires.
  auto keyValue = [&](const ResourceKey& key) -> uint32_t {
    if (key.IsId()) return key.id;
    auto it = nameOffsets.find(key.name);
    if (it != nameOffsets.end()) return it->second | kNameFlag;
    uint32_t off = static_cast<uint32_t>(pool.size());
    PutU16(pool, static_cast<uint16_t>(key.name.size()));
    for (char16_t ch : key.name) PutU16(pool, ch);
    nameOffsets.emplace(key.name, off);
    return off | kNameFlag;
  };
  std::vector<std::pair<uint32_t, uint32_t>> keys;
  for (const Item* item : sorted) {
    uint32_t t = keyValue(item->type);
    uint32_t n = keyValue(item->name);
    keys.emplace_back(t, n);
  }

  const uint64_t dirOff = kResourceHeaderSize;
  const uint64_t poolOff = dirOff + sorted.size() * kResourceEntrySize;
  // Rounds up to the next multiple of 8. Two entries and a 10-byte pool end at 32 + 48 + 10 = 90,
  // so the data starts at 96.
  uint64_t dataOff = (poolOff + pool.size() + kResourceDataAlign - 1) / kResourceDataAlign * kResourceDataAlign;
  std::vector<uint64_t> offsets;
  for (const Item* item : sorted) {
    offsets.push_back(dataOff);
    dataOff += item->data.size();
    dataOff = (dataOff + kResourceDataAlign - 1) / kResourceDataAlign * kResourceDataAlign;
  }
  // Offsets are stored as u32, so a larger result can't be described; the caller gets an empty
  // string instead.
  if (dataOff > kMaxContainerSize) return std::string();

  std::string out(kResourceMagic, sizeof kResourceMagic);
  PutU32(out, static_cast<uint32_t>(sorted.size()));
  PutU32(out, static_cast<uint32_t>(dirOff));
  PutU32(out, static_cast<uint32_t>(poolOff));
  PutU32(out, static_cast<uint32_t>(pool.size()));
  PutU32(out, 0);  // file size, set below
  PutU32(out, 0);
  for (size_t i = 0; i < sorted.size(); ++i) {
    PutU32(out, keys[i].first);
    PutU32(out, keys[i].second);
    PutU16(out, sorted[i]->language);
    PutU16(out, 0);
    PutU32(out, static_cast<uint32_t>(offsets[i]));
    PutU32(out, static_cast<uint32_t>(sorted[i]->data.size()));
    PutU32(out, 0);
  }
  out += pool;
  for (size_t i = 0; i < sorted.size(); ++i) {
    // Zero bytes fill the gap up to the offset already written in the directory, so this loop must
    // keep the same order as the one that computed the offsets.
    out.resize(static_cast<size_t>(offsets[i]), '\0');
    out += sorted[i]->data;
  }
  // Pads after the last item too, so the length equals the computed end. With no items the result
  // is just the 32-byte header, which Parse accepts.
  out.resize(static_cast<size_t>(dataOff), '\0');
  // Offset 24 follows the 8-byte magic and four u32 fields. ParseDirectory rejects a container
  // whose value here differs from its real length.
  SetU32(out, 24, static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace platform
