// The hive file format: reading with every length checked, and writing.
#include "platform/system/registry_store.h"
#include "platform/base/crc32.h"
#include "platform/base/text.h"

#include <time.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

namespace platform::reg {
namespace {

// Turns a registry hive between its file bytes and a tree of Key objects, and keeps each key's
// subkeys sorted for lookup. ParseHive checks the header and checksum, then ParseKey walks the
// body recursively through Reader and stops at the first broken rule. SerializeHive runs the other
// way in two passes: Fits checks the limits and counts the bytes, then WriteKey fills a buffer of
// exactly that size through Writer. CompareNames defines the one name order that the parser checks
// and the binary searches rely on.
constexpr char kMagic[8] = {'Z', 'D', 'R', 'E', 'G', 'H', 'I', 'V'};
constexpr uint32_t kVersion = 1;
// Eight bytes of magic plus four u32 fields: version, body length, CRC and reserved.
constexpr size_t kHeaderSize = 24;
// Smallest encodings, used to bound counts by the bytes left.
constexpr size_t kMinValueSize = 2 + 4 + 4;
// Id, last write, flags, name length and the two counts, with an empty name and no children: 30
// bytes. Fits also uses it as the fixed part of a key's size, so it must match what WriteKey
// emits.
constexpr size_t kMinKeySize = 8 + 8 + 4 + 2 + 4 + 4;


// Must fold exactly as CompareNames does, so that the hash set in ParseKey treats as duplicates
// the same names that FindValue would confuse.
std::u16string Folded(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = UpperAscii(c);
  return out;
}

// Bounds-checked cursor over bytes it does not own. A failed U64 may already have consumed its low
// half, so callers give up at the first false instead of retrying.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : p_(reinterpret_cast<const uint8_t*>(bytes.data())), left_(bytes.size()) {}
  size_t left() const { return left_; }

  bool U16(uint16_t& v) {
    if (left_ < 2) return false;
    v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
    Skip(2);
    return true;
  }
  bool U32(uint32_t& v) {
    if (left_ < 4) return false;
    // Each byte is widened before shifting; a plain uint8_t would promote to signed int, and a
    // high byte shifted by 24 could overflow it.
    v = static_cast<uint32_t>(p_[0]) | (static_cast<uint32_t>(p_[1]) << 8) | (static_cast<uint32_t>(p_[2]) << 16) |
        (static_cast<uint32_t>(p_[3]) << 24);
    Skip(4);
    return true;
  }
  bool U64(uint64_t& v) {
    uint32_t lo, hi;
    if (!U32(lo) || !U32(hi)) return false;
    v = (static_cast<uint64_t>(hi) << 32) | lo;
    return true;
  }
  bool Text(size_t chars, std::u16string& out) {
    // Dividing what is left avoids the overflow that doubling `chars` could cause. With 5 bytes
    // left, 5 / 2 = 2, so a 3-character name is refused.
    if (chars > left_ / 2) return false;
    out.resize(chars);
    for (size_t i = 0; i < chars; ++i) out[i] = static_cast<char16_t>(p_[2 * i] | (p_[2 * i + 1] << 8));
    Skip(2 * chars);
    return true;
  }
  bool Bytes(size_t n, std::string& out) {
    if (n > left_) return false;
    out.assign(reinterpret_cast<const char*>(p_), n);
    Skip(n);
    return true;
  }

 private:
  void Skip(size_t n) {
    p_ += n;
    left_ -= n;
  }
  const uint8_t* p_;
  size_t left_;
};

// Writes into a buffer sized beforehand (Fits counts the bytes), a field at
// a time rather than a byte at a time.
class Writer {
 public:
  // Nothing here checks bounds: the buffer must already have the size computed by Fits.
  explicit Writer(char* out) : p_(out) {}
  void U16(uint16_t v) {
    p_[0] = static_cast<char>(v & 0xff);
    p_[1] = static_cast<char>(v >> 8);
    p_ += 2;
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) p_[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    p_ += 4;
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Text(std::u16string_view s) {
    // On a little-endian host the characters already have the file's byte order and can be copied
    // in one go; other hosts go through U16 for each character.
    if constexpr (std::endian::native == std::endian::little) {
      if (!s.empty()) std::memcpy(p_, s.data(), 2 * s.size());
      p_ += 2 * s.size();
    } else {
      for (char16_t c : s) U16(c);
    }
  }
  void Bytes(std::string_view b) {
    if (!b.empty()) std::memcpy(p_, b.data(), b.size());
    p_ += b.size();
  }

 private:
  char* p_;
};

// Shared by the whole recursion, because ids must be unique across the hive and not just among
// siblings.
struct ParseState {
  uint64_t nextId;
  std::unordered_set<uint64_t> ids;
};

// Lets an empty name through; ParseKey decides by depth whether that is allowed.
bool KeyNameOk(std::u16string_view name) {
  if (name.size() > kMaxKeyNameChars) return false;
  for (char16_t c : name)
    if (c == u'\\' || c == 0) return false;
  return true;
}

bool ParseKey(Reader& r, ParseState& st, size_t depth, Key& key) {
  uint16_t nameLen;
  uint32_t valueCount, subkeyCount;
  if (!r.U64(key.id) || !r.U64(key.lastWrite) || !r.U32(key.flags) || !r.U16(nameLen)) return false;
  // With nextId 5, only ids 1 to 4 are accepted, each once. This keeps ids handed out later by
  // NewKey from colliding with stored ones.
  if (key.id == 0 || key.id >= st.nextId || !st.ids.insert(key.id).second) return false;
  if (key.flags & ~kKeyVolatile) return false;
  if (!r.Text(nameLen, key.name) || !KeyNameOk(key.name)) return false;
  // Only the root is nameless.
  if ((depth == 0) != key.name.empty()) return false;

  // Bounds the count before the resize, so a damaged count cannot request a huge allocation: with
  // 100 bytes left, at most 10 values are possible.
  if (!r.U32(valueCount) || valueCount > r.left() / kMinValueSize) return false;
  key.values.resize(valueCount);
  std::unordered_set<std::u16string> valueNames;
  for (auto& v : key.values) {
    uint16_t len;
    uint32_t dataLen;
    if (!r.U16(len) || len > kMaxValueNameChars || !r.Text(len, v.name)) return false;
    if (std::find(v.name.begin(), v.name.end(), u'\0') != v.name.end()) return false;
    // Values stay in creation order, so duplicates need not be neighbours and a set is needed to
    // find them.
    if (!valueNames.insert(Folded(v.name)).second) return false;
    if (!r.U32(v.type) || !r.U32(dataLen) || !r.Bytes(dataLen, v.data)) return false;
  }

  if (!r.U32(subkeyCount) || subkeyCount > r.left() / kMinKeySize) return false;
  // A key at depth 512 may exist but may not have subkeys, which also bounds the recursion.
  if (subkeyCount > 0 && depth >= kMaxDepth) return false;
  key.subkeys.reserve(subkeyCount);
  for (uint32_t i = 0; i < subkeyCount; ++i) {
    auto sub = std::make_unique<Key>();
    if (!ParseKey(r, st, depth + 1, *sub)) return false;
    // Refuses both unordered and equal neighbours. FindSubkey's binary search depends on strictly
    // ascending names.
    if (!key.subkeys.empty() && CompareNames(key.subkeys.back()->name, sub->name) >= 0) return false;
    key.subkeys.push_back(std::move(sub));
  }
  return true;
}

// The field order must mirror ParseKey. The narrowing casts lose nothing only because Fits has
// checked the same tree first.
void WriteKey(Writer& w, const Key& key) {
  w.U64(key.id);
  w.U64(key.lastWrite);
  w.U32(key.flags);
  w.U16(static_cast<uint16_t>(key.name.size()));
  w.Text(key.name);
  w.U32(static_cast<uint32_t>(key.values.size()));
  for (const auto& v : key.values) {
    w.U16(static_cast<uint16_t>(v.name.size()));
    w.Text(v.name);
    w.U32(v.type);
    w.U32(static_cast<uint32_t>(v.data.size()));
    w.Bytes(v.data);
  }
  w.U32(static_cast<uint32_t>(key.subkeys.size()));
  for (const auto& sub : key.subkeys) WriteKey(w, *sub);
}

// Whether every count and length of the tree fits the format's fields.
// `total` grows by the exact size of the key's encoding.
bool Fits(const Key& key, size_t& total) {
  // A key named "AB" takes 30 + 4 = 34 bytes; a value "x" with 4 data bytes adds 10 + 2 + 4 = 16,
  // making 50.
  total += kMinKeySize + 2 * key.name.size();
  if (key.values.size() > UINT32_MAX || key.subkeys.size() > UINT32_MAX || key.name.size() > kMaxKeyNameChars)
    return false;
  for (const auto& v : key.values) {
    if (v.name.size() > kMaxValueNameChars || v.data.size() > UINT32_MAX) return false;
    total += kMinValueSize + 2 * v.name.size() + v.data.size();
  }
  for (const auto& sub : key.subkeys)
    if (!Fits(*sub, total)) return false;
  return total <= UINT32_MAX - 8;
}

}  // namespace

// When one name is a prefix of the other, the shorter sorts first: "Soft" comes before "SOFTWARE",
// which equals "Software".
int CompareNames(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = UpperAscii(a[i]), y = UpperAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

Key* Key::FindSubkey(std::u16string_view name) const {
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), name,
                             [](const std::unique_ptr<Key>& k, std::u16string_view n) {
                               return CompareNames(k->name, n) < 0;
                             });
  // lower_bound only gives the first name not less than the wanted one, so equality must still be
  // checked.
  if (it != subkeys.end() && CompareNames((*it)->name, name) == 0) return it->get();
  return nullptr;
}

// Linear, since values are not sorted. The result points into the vector, so adding or removing
// values can invalidate it.
Value* Key::FindValue(std::u16string_view name) {
  for (auto& v : values)
    if (CompareNames(v.name, name) == 0) return &v;
  return nullptr;
}

// The returned pointer survives later insertions, as the vector moves the unique_ptrs and not the
// keys.
Key* Key::AddSubkey(std::unique_ptr<Key> key) {
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), key->name,
                             [](const std::unique_ptr<Key>& k, const std::u16string& n) {
                               return CompareNames(k->name, n) < 0;
                             });
  return subkeys.insert(it, std::move(key))->get();
}

// Erasing the entry destroys the whole subtree, so pointers to any key below it become invalid.
bool Key::RemoveSubkey(std::u16string_view name) {
  for (auto it = subkeys.begin(); it != subkeys.end(); ++it) {
    if (CompareNames((*it)->name, name) == 0) {
      subkeys.erase(it);
      return true;
    }
  }
  return false;
}

// The new key belongs to the caller until AddSubkey links it or it becomes the root. The id is
// used up even if the key is then dropped.
std::unique_ptr<Key> Hive::NewKey(std::u16string name, uint64_t now) {
  auto key = std::make_unique<Key>();
  key->id = nextId++;
  key->lastWrite = now;
  key->name = std::move(name);
  return key;
}

// The system clock counts from 1970, so the constant adds the 11,644,473,600 seconds since 1601 in
// 100-nanosecond units.
uint64_t FileTimeNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // 100-nanosecond units since 1601-01-01.
  return static_cast<uint64_t>(ts.tv_sec) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100 +
         116444736000000000ull;
}

// The machine hive hands out ids 1 to 5 and leaves nextId at 6. Creation order does not matter for
// the layout, as AddSubkey sorts the names.
Hive DefaultHive(bool machine) {
  Hive hive;
  uint64_t now = FileTimeNow();
  hive.root = hive.NewKey(u"", now);
  if (machine) {
    Key* software = hive.root->AddSubkey(hive.NewKey(u"SOFTWARE", now));
    software->AddSubkey(hive.NewKey(u"Classes", now));
    hive.root->AddSubkey(hive.NewKey(u"SYSTEM", now));
    hive.root->AddSubkey(hive.NewKey(u"HARDWARE", now));
  } else {
    hive.root->AddSubkey(hive.NewKey(u"Software", now));
  }
  return hive;
}

// `out` is assigned only after every check has passed, so a refused file leaves it unchanged.
bool ParseHive(std::string_view bytes, Hive& out) {
  if (bytes.size() < kHeaderSize || memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  Reader header(bytes.substr(8, kHeaderSize - 8));
  uint32_t version = 0, length = 0, crc = 0, reserved = 0;
  // These reads cannot fail: the size check above guarantees the 16 bytes they take.
  header.U32(version);
  header.U32(length);
  header.U32(crc);
  header.U32(reserved);
  if (version != kVersion || reserved != 0 || length != bytes.size() - kHeaderSize) return false;
  std::string_view body = bytes.substr(kHeaderSize);
  if (Crc32(body.data(), body.size()) != crc) return false;

  Reader r(body);
  ParseState st;
  if (!r.U64(st.nextId)) return false;
  auto root = std::make_unique<Key>();
  if (!ParseKey(r, st, 0, *root) || r.left() != 0) return false;
  out.nextId = st.nextId;
  out.root = std::move(root);
  return true;
}

bool SerializeHive(const Hive& hive, std::string& out) {
  // Starts at 8 for the nextId field that precedes the root key.
  size_t total = 8;
  if (!hive.root || !Fits(*hive.root, total)) return false;
  out.resize(kHeaderSize + total);
  char* body = out.data() + kHeaderSize;
  Writer w(body);
  // The body is written before the header, because the header holds the body's CRC.
  w.U64(hive.nextId);
  WriteKey(w, *hive.root);
  Writer header(out.data());
  header.Bytes(std::string_view(kMagic, sizeof kMagic));
  header.U32(kVersion);
  header.U32(static_cast<uint32_t>(total));
  header.U32(Crc32(body, total));
  header.U32(0);
  return true;
}

}  // namespace platform::reg
