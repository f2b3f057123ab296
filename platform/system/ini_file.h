// The INI file model behind the profile functions (profile.h).
//
// A file is kept as its lines, so that a write changes only the lines it
// must and leaves comments, blank lines and the layout of everything else as
// they were. Each line is classified once when parsed:
//   blank     only blanks (space, tab)
//   comment   first non-blank character is ';'
//   section   first non-blank character is '['; the name runs to ']' (or to
//             the end of the line when ']' is missing) and is trimmed
//   entry     anything else: "key = value", or a bare word without '='
//             (a key with an empty value)
// Entries before the first section belong to no section and are never read.
// Names compare case-insensitively (ASCII and Latin letters). Values are
// trimmed and lose one pair of matching surrounding quotes (" or '); an
// inline ';' is part of the value. A NUL character inside a line ends the
// name or value read from it (the line itself is kept as it was).
// For duplicate sections or keys, the first one is the one read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/types.h"
#include "platform/system/machine.h"

namespace platform {

// How the text of an INI file is stored.
enum class IniEncoding {
  kAnsi,     // 8-bit text in the ANSI code page, no byte-order mark
  kUtf16Le,  // FF FE, then UTF-16 little-endian
  kUtf16Be,  // FE FF, then UTF-16 big-endian
  kUtf8,     // EF BB BF, then UTF-8
};

class ZD_EXPORT IniFile {
 public:
  IniFile() = default;

  // Decodes the bytes of a file (the encoding is told by its byte-order
  // mark; none means ANSI) and parses them. Never fails: damaged text is
  // read as far as it goes.
  static IniFile FromBytes(std::string_view bytes);
  // Parses text already decoded; `encoding` is the one ToBytes writes.
  static IniFile FromText(std::u16string_view text, IniEncoding encoding);

  // The file's bytes in its encoding, every line ended by CR LF.
  std::string ToBytes() const;
  std::u16string ToText() const;
  IniEncoding encoding() const { return encoding_; }

  // Reads. Section and key names are trimmed of blanks before matching.
  bool HasSection(std::u16string_view section) const;
  // The value of the first matching key of the first matching section;
  // false when either is missing.
  bool FindValue(std::u16string_view section, std::u16string_view key, std::u16string& value) const;
  // The same, the value seen in place: it stays valid while the file is
  // neither changed nor destroyed.
  bool FindValueView(std::u16string_view section, std::u16string_view key, std::u16string_view& value) const;
  // Every section name once, in file order, in its first spelling (a
  // section with an empty name is not listed).
  std::vector<std::u16string> SectionNames() const;
  // Every key name of the first matching section once, in file order.
  std::vector<std::u16string> KeyNames(std::u16string_view section) const;
  // The entries of the first matching section as "key=value" (blanks around
  // '=' removed, quotes kept) or the bare word; comments and blank lines are
  // left out.
  std::vector<std::u16string> SectionLines(std::u16string_view section) const;

  // Writes. Each returns true when the text changed. Values and lines are
  // cut at a CR or LF so that a write can never add lines of its own.
  // Sets the key, adding the section (at the end of the file) and the key
  // (after the section's last entry) when missing. An existing key keeps its
  // spelling and place.
  bool SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // Removes every entry of the key in the first matching section.
  bool DeleteKey(std::u16string_view section, std::u16string_view key);
  // Removes every section of that name with all its lines.
  bool DeleteSection(std::u16string_view section);
  // Replaces the lines of the first matching section (added when missing)
  // by `lines`, written as given.
  bool ReplaceSection(std::u16string_view section, const std::vector<std::u16string>& lines);

  // How many names the parses and reads of every file have folded or
  // compared so far, the work that grows with a file: a parse and each read
  // look at a name a bounded number of times, whatever the number of
  // sections and keys.
  static uint64_t NamesExamined();

 private:
  enum class Kind { kBlank, kComment, kSection, kEntry };
  // A part of a line's raw text.
  struct Span {
    uint32_t at = 0, size = 0;
  };
  struct Line {
    std::u16string raw;
    Kind kind = Kind::kBlank;
    Span name;      // section or key name
    Span value;     // entry value as read (trimmed, unquoted)
    Span rawValue;  // entry value trimmed, quotes kept
    bool hasEquals = false;
    bool firstKey = false;  // an entry that is the first of its key in its section
    std::u16string_view Part(Span s) const { return std::u16string_view(raw).substr(s.at, s.size); }
    std::u16string_view Name() const { return Part(name); }
  };
  struct Range {
    size_t header;  // index of the section line
    size_t end;     // one past the section's last line
    bool first;     // the first section of its name
  };
  // A key of one section, its name folded.
  struct KeyId {
    size_t section;
    std::u16string name;
    bool operator==(const KeyId&) const = default;
  };
  struct KeyIdHash {
    size_t operator()(const KeyId& k) const;
  };

  static Line ParseLine(std::u16string raw);
  void Reindex();
  const Range* FindSection(std::u16string_view name) const;
  // Index of the first entry of `key` inside `range`, or npos.
  size_t FindKey(const Range& range, std::u16string_view key) const;

  std::vector<Line> lines_;
  std::vector<Range> sections_;
  // Built by Reindex: the folded name of each section to the index in
  // sections_ of its first section, and each key to the line of its first
  // entry.
  std::unordered_map<std::u16string, size_t> sectionIndex_;
  std::unordered_map<KeyId, size_t, KeyIdHash> keyIndex_;
  IniEncoding encoding_ = IniEncoding::kAnsi;
};

// Case-insensitive comparison of profile names: ASCII letters and the
// letters of Latin-1 and Latin Extended-A fold to upper case.
ZD_EXPORT bool ProfileNamesEqual(std::u16string_view a, std::u16string_view b);

// Copies one text into a caller's buffer of `size` characters with the
// platform's counting: the characters copied without the terminator; a text
// that does not fit is cut to size-1 characters. size 0 copies nothing.
ZD_EXPORT DWORD CopyProfileText(std::u16string_view text, WCHAR* buffer, DWORD size);
// Copies a list: each item zero-terminated, the list ended by an extra zero.
// The result counts everything but that extra zero. A list that does not fit
// is cut to size-2 characters and ended by two zeros (result size-2).
ZD_EXPORT DWORD CopyProfileList(const std::vector<std::u16string>& items, WCHAR* buffer, DWORD size);
// The number at the start of a value: an optional sign, then decimal digits
// (wrapping modulo 2^32); 0 when there is none.
ZD_EXPORT UINT ParseProfileInt(std::u16string_view value);

}  // namespace platform
