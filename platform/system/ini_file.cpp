/*
 * Turns the bytes of an INI file into a list of classified lines, answers lookups on it, edits it
 * and writes it back. Decoding picks an encoding, the text is split into lines, each line is
 * parsed into offsets within its own raw text, and Reindex then maps folded names to section and
 * line numbers. Reads fold the wanted name, find the section, then the key, and return a part of
 * the line found. Edits change the line list first and must reindex before the next lookup, except
 * when a value is replaced in place. The free functions at the end copy results into caller
 * buffers and read numbers. One atomic counter of examined names is shared by all files.
 */
#include "platform/system/ini_file.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>

#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace platform {
namespace {

constexpr size_t npos = std::u16string::npos;

// CR and LF are not blanks here, so trimming a name or value leaves them in place; the write
// methods cut at them separately.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

std::u16string_view Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The part before the first NUL: what a reader of a zero-terminated text sees.
std::u16string_view CutAtNul(std::u16string_view s) {
  size_t n = s.find(u'\0');
  return n == npos ? s : s.substr(0, n);
}

std::u16string_view CutAtLineEnd(std::u16string_view s) {
  size_t n = s.find_first_of(u"\r\n");
  return n == npos ? s : s.substr(0, n);
}

// Maps one UTF-16 unit to exactly one unit, so folding never changes the length of a name.
// Anything outside the listed ranges comes back unchanged.
constexpr char16_t FoldLetterOf(char16_t c) {
  if (c < 0x80) return UpperAscii(c);
  // In this block the lower case letter lies 0x20 above its capital: 0xE9 becomes 0xC9. 0xF7 is
  // the division sign, not a letter, and must not be moved onto 0xD7, the multiplication sign.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  // The capital of this letter lies outside Latin-1, so the subtraction above cannot reach it.
  if (c == 0xFF) return 0x178;
  // Latin Extended-A: pairs of upper and lower case letters, the upper one
  // first, starting on an even code point in two runs and on an odd one in
  // the two others.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c & ~1u);
  // Here capitals are odd: 0x13A folds to 0x139, while 0x139 stays as it is. Clearing the low bit,
  // as in the even runs, would pair the wrong neighbours.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c & 1u) ? c : static_cast<char16_t>(c - 1);
  return c;
}

// The folded letters below U+0180 looked up: names are compared letter by
// letter on every read.
constexpr char16_t kFoldLimit = 0x180;
struct FoldTable {
  char16_t folded[kFoldLimit];
  constexpr FoldTable() : folded() {
    for (unsigned c = 0; c < kFoldLimit; ++c) folded[c] = FoldLetterOf(static_cast<char16_t>(c));
  }
};
// Filled at compile time, so it is ready before any static initialiser that might compare names.
constexpr FoldTable kFold;

inline char16_t FoldLetter(char16_t c) { return c < kFoldLimit ? kFold.folded[c] : c; }

std::atomic<uint64_t> namesExamined{0};

// Relaxed order is enough: the count is a mere tally and no other data is published through it.
void CountName() { namesExamined.fetch_add(1, std::memory_order_relaxed); }

// A name with its letters folded: names that compare equal fold the same.
std::u16string Folded(std::u16string_view name) {
  CountName();
  std::u16string out(name);
  for (char16_t& c : out) c = FoldLetter(c);
  return out;
}

// Writes the byte-order mark and then each 16-bit unit as two bytes. Surrogates pass through as
// ordinary units, so nothing is checked or lost. Little-endian 0x0041 becomes 41 00, big-endian 00
// 41.
std::string EncodeUtf16(std::u16string_view text, bool bigEndian) {
  std::string out;
  out.reserve(2 + text.size() * 2);
  out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    if (bigEndian) {
      out += hi;
      out += lo;
    } else {
      out += lo;
      out += hi;
    }
  }
  return out;
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {  // an odd last byte is dropped
    // The bytes go through unsigned char because a plain char may be signed: 0xE9 would then widen
    // to a negative number and spoil the other half of the unit.
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    out += static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  }
  return out;
}

// The ANSI code page through the platform's own conversions (whose lengths
// are ints: a text beyond that is cut, which no INI file comes near).
int IntLength(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

std::u16string DecodeAnsi(std::string_view bytes) {
  int len = IntLength(bytes.size());
  // The conversion call treats a zero length as an error, so empty input is answered before it.
  if (len == 0) return std::u16string();
  // A byte gives at most one character in the code pages the files use:
  // one pass into a buffer of that size, the counting pass only when it
  // is short.
  std::u16string text(static_cast<size_t>(len), u'\0');
  const DWORD lastError = GetLastError();
  int converted = MultiByteToWideChar(CP_ACP, 0, bytes.data(), len, text.data(), len);
  if (converted > 0) {
    text.resize(static_cast<size_t>(converted));
    return text;
  }
  // The failed first try has set the thread's last error. The value from before it is put back, so
  // that a retry that succeeds leaves no trace of the failure.
  SetLastError(lastError);
  int need = MultiByteToWideChar(CP_ACP, 0, bytes.data(), len, nullptr, 0);
  if (need <= 0) return std::u16string();
  std::u16string out(static_cast<size_t>(need), u'\0');
  int got = MultiByteToWideChar(CP_ACP, 0, bytes.data(), len, out.data(), need);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

// Measures first and converts second, since one character may need more than one byte in the code
// page. Characters the page lacks are replaced by the system's default character, so this
// direction can lose text.
std::string EncodeAnsi(std::u16string_view text) {
  int len = IntLength(text.size());
  if (len == 0) return std::string();
  int need = WideCharToMultiByte(CP_ACP, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return std::string();
  std::string out(static_cast<size_t>(need), '\0');
  int got = WideCharToMultiByte(CP_ACP, 0, text.data(), len, out.data(), need, nullptr, nullptr);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

}  // namespace

// Must fold exactly as Folded does: DeleteKey compares with this function while lookups use the
// folded index, and the two have to agree on which names match. Different lengths settle the
// answer at once because folding keeps the length. Each call adds one to the counter, whatever the
// result.
bool ProfileNamesEqual(std::u16string_view a, std::u16string_view b) {
  CountName();
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldLetter(a[i]) != FoldLetter(b[i])) return false;
  return true;
}

IniFile IniFile::FromBytes(std::string_view bytes) {
  // substr clamps its length, so input shorter than a mark simply compares unequal.
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  if (starts("\xFF\xFE")) return FromText(DecodeUtf16(bytes.substr(2), false), IniEncoding::kUtf16Le);
  if (starts("\xFE\xFF")) return FromText(DecodeUtf16(bytes.substr(2), true), IniEncoding::kUtf16Be);
  if (starts("\xEF\xBB\xBF")) return FromText(FromUtf8(bytes.substr(3)), IniEncoding::kUtf8);
  return FromText(DecodeAnsi(bytes), IniEncoding::kAnsi);
}

// Splits at CR LF, a lone CR or a lone LF. A line end closes a line and does not open another:
// "a\n" gives one line, "a\n\nb" gives three with an empty one in the middle. The kind of line end
// is not kept, so ToText writes CR LF throughout.
IniFile IniFile::FromText(std::u16string_view text, IniEncoding encoding) {
  IniFile file;
  file.encoding_ = encoding;
  file.lines_.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), u'\n')) + 1);
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of(u"\r\n", i);
    if (end == npos) end = text.size();
    file.lines_.push_back(ParseLine(std::u16string(text.substr(i, end - i))));
    i = end;
    if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    ++i;  // past the CR, the LF or the CR LF
  }
  file.Reindex();
  return file;
}

// Classifies one line and records its parts as offsets into raw rather than as views. Offsets
// survive when a Line is moved or copied, as happens whenever the line vector grows or shifts;
// pointers into a short string would not.
IniFile::Line IniFile::ParseLine(std::u16string raw) {
  Line line;
  line.raw = std::move(raw);
  const std::u16string_view all(line.raw);
  // Where a part of the raw text lies in it.
  auto span = [&](std::u16string_view part) {
    return Span{static_cast<uint32_t>(part.data() - all.data()), static_cast<uint32_t>(part.size())};
  };
  std::u16string_view text = Trim(all);
  if (text.empty()) {
    line.kind = Kind::kBlank;
  } else if (text[0] == u';') {
    line.kind = Kind::kComment;
  } else if (text[0] == u'[') {
    line.kind = Kind::kSection;
    std::u16string_view name = text.substr(1);
    size_t close = name.find(u']');
    // Text after the bracket stays in raw but is not part of the name: "[ Main ] x" is named
    // "Main".
    if (close != npos) name = name.substr(0, close);
    line.name = span(Trim(CutAtNul(name)));
  } else {
    line.kind = Kind::kEntry;
    size_t eq = text.find(u'=');
    if (eq == npos) {
      line.name = span(Trim(CutAtNul(text)));
    } else {
      line.hasEquals = true;
      // The line is split at '=' before either side is cut at a NUL, so a NUL in the key part does
      // not hide the value.
      line.name = span(Trim(CutAtNul(text.substr(0, eq))));
      std::u16string_view value = Trim(CutAtNul(text.substr(eq + 1)));
      line.rawValue = span(value);
      // The size check keeps a lone quote from matching itself as both ends. Blanks inside the
      // quotes survive because trimming came earlier: the value of k = " x " is read with its
      // blanks, while rawValue still has the quotes.
      if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
      line.value = span(value);
    }
  }
  return line;
}

uint64_t IniFile::NamesExamined() { return namesExamined.load(std::memory_order_relaxed); }

size_t IniFile::KeyIdHash::operator()(const KeyId& k) const {
  // The multiplication spreads small section numbers over the whole word, so the same key name in
  // neighbouring sections gets well separated hashes. A collision costs only time, as KeyId
  // equality compares both fields.
  return std::hash<std::u16string>()(k.name) ^ (std::hash<size_t>()(k.section) * 0x9E3779B97F4A7C15ull);
}

// Every read goes through the two indexes, built here in one pass over the
// lines after a parse or a change: a lookup costs the same in a file of a
// hundred thousand sections as in one of ten.
void IniFile::Reindex() {
  sections_.clear();
  sectionIndex_.clear();
  keyIndex_.clear();
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.kind == Kind::kSection) {
      // A section ends where the next header stands. The last one keeps the end it was given on
      // creation, the number of lines.
      if (!sections_.empty()) sections_.back().end = i;
      // try_emplace leaves an earlier entry alone, which is what makes the first duplicate win.
      // The size taken here is the index the new range gets in the push_back below.
      const bool first = sectionIndex_.try_emplace(Folded(line.Name()), sections_.size()).second;
      sections_.push_back(Range{i, lines_.size(), first});
    } else if (line.kind == Kind::kEntry) {
      // Entries before the first section are never read.
      line.firstKey = !sections_.empty() &&
                      keyIndex_.try_emplace(KeyId{sections_.size() - 1, Folded(line.Name())}, i).second;
    }
  }
}

std::u16string IniFile::ToText() const {
  std::u16string out;
  for (const Line& line : lines_) {
    out += line.raw;
    out += u"\r\n";
  }
  return out;
}

std::string IniFile::ToBytes() const {
  std::u16string text = ToText();
  switch (encoding_) {
    case IniEncoding::kUtf16Le:
      return EncodeUtf16(text, false);
    case IniEncoding::kUtf16Be:
      return EncodeUtf16(text, true);
    case IniEncoding::kUtf8:
      return "\xEF\xBB\xBF" + ToUtf8(text);
    case IniEncoding::kAnsi:
      break;
  }
  return EncodeAnsi(text);
}

const IniFile::Range* IniFile::FindSection(std::u16string_view name) const {
  auto it = sectionIndex_.find(Folded(Trim(name)));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

size_t IniFile::FindKey(const Range& range, std::u16string_view key) const {
  // The section number is worked out from the address, so range must be an element of sections_
  // itself and not a copy.
  auto it = keyIndex_.find(KeyId{static_cast<size_t>(&range - sections_.data()), Folded(Trim(key))});
  return it == keyIndex_.end() ? npos : it->second;
}

bool IniFile::HasSection(std::u16string_view section) const { return FindSection(section) != nullptr; }

bool IniFile::FindValue(std::u16string_view section, std::u16string_view key, std::u16string& value) const {
  std::u16string_view found;
  if (!FindValueView(section, key, found)) return false;
  value.assign(found);
  return true;
}

// On failure value is left as the caller had it, and FindValue passes that on.
bool IniFile::FindValueView(std::u16string_view section, std::u16string_view key, std::u16string_view& value) const {
  const Range* r = FindSection(section);
  if (!r) return false;
  size_t i = FindKey(*r, key);
  if (i == npos) return false;
  value = lines_[i].Part(lines_[i].value);
  return true;
}

std::vector<std::u16string> IniFile::SectionNames() const {
  std::vector<std::u16string> names;
  for (const Range& r : sections_) {
    const std::u16string_view name = lines_[r.header].Name();
    if (name.empty() || !r.first) continue;  // only the first of duplicates
    names.emplace_back(name);
  }
  return names;
}

std::vector<std::u16string> IniFile::KeyNames(std::u16string_view section) const {
  std::vector<std::u16string> names;
  const Range* r = FindSection(section);
  if (!r) return names;
  for (size_t i = r->header + 1; i < r->end; ++i) {
    const Line& line = lines_[i];
    // firstKey drops repeated keys, and the size test drops entries such as "=x" that have no
    // name.
    if (line.kind != Kind::kEntry || line.name.size == 0 || !line.firstKey) continue;
    names.emplace_back(line.Name());
  }
  return names;
}

std::vector<std::u16string> IniFile::SectionLines(std::u16string_view section) const {
  std::vector<std::u16string> out;
  const Range* r = FindSection(section);
  if (!r) return out;
  for (size_t i = r->header + 1; i < r->end; ++i) {
    const Line& line = lines_[i];
    // Unlike KeyNames, repeated keys are all listed here, each with its own value.
    if (line.kind != Kind::kEntry) continue;
    std::u16string text(line.Name());
    if (line.hasEquals) {
      text += u'=';
      text += line.Part(line.rawValue);
    }
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

// Returns false only when the key's line already has exactly the text that would be written. The
// value is not trimmed when written, though a later read trims it.
bool IniFile::SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  section = CutAtLineEnd(Trim(section));
  key = CutAtLineEnd(Trim(key));
  value = CutAtLineEnd(value);
  const Range* r = FindSection(section);
  if (!r) {
    lines_.push_back(ParseLine(u"[" + std::u16string(section) + u"]"));
    lines_.push_back(ParseLine(std::u16string(key) + u"=" + std::u16string(value)));
    Reindex();
    return true;
  }
  size_t i = FindKey(*r, key);
  if (i != npos) {
    // The name is copied out of the old line before that line is replaced. Blanks around '=' are
    // not kept: "Name = old" becomes "Name=new", and setting the value it already has still counts
    // as a change because the raw text differs.
    std::u16string raw(lines_[i].Name());
    raw += u'=';
    raw += value;
    if (lines_[i].raw == raw) return false;
    // The same key in the same place: the indexes stay as they are.
    lines_[i] = ParseLine(std::move(raw));
    // ParseLine leaves this flag false, and no Reindex follows to set it. Without this line
    // KeyNames would skip the key.
    lines_[i].firstKey = true;
    return true;
  }
  // Starts just below the header, for a section without entries, and moves past each entry found.
  // With [a], x=1, a blank line and a comment, the new line goes to index 2, ahead of the blank
  // line and the comment.
  size_t at = r->header + 1;
  for (size_t k = r->header + 1; k < r->end; ++k)
    if (lines_[k].kind == Kind::kEntry) at = k + 1;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                ParseLine(std::u16string(key) + u"=" + std::u16string(value)));
  Reindex();
  return true;
}

bool IniFile::DeleteKey(std::u16string_view section, std::u16string_view key) {
  const Range* r = FindSection(section);
  if (!r) return false;
  key = Trim(key);
  bool changed = false;
  size_t end = r->end;
  // Runs from the bottom up so that an erase moves only lines already tested. With the header at 3
  // and the end at 7 it visits 6, 5, 4. The header index stays right because every erase is below
  // it. The key index cannot help here, as it knows only the first entry of a key.
  for (size_t i = end; i-- > r->header + 1;) {
    if (lines_[i].kind == Kind::kEntry && ProfileNamesEqual(lines_[i].Name(), key)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
    }
  }
  if (changed) Reindex();
  return changed;
}

bool IniFile::DeleteSection(std::u16string_view section) {
  bool changed = false;
  // Each round removes the first section of the name, and reindexing makes the next duplicate the
  // first, until none is found. The range covers the header and everything up to the next header,
  // comments included.
  while (const Range* r = FindSection(section)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(r->end));
    Reindex();
    changed = true;
  }
  return changed;
}

// Everything from the header to the last entry is replaced, including comments between entries. A
// missing section is added even when lines is empty, and that counts as a change.
bool IniFile::ReplaceSection(std::u16string_view section, const std::vector<std::u16string>& lines) {
  section = CutAtLineEnd(Trim(section));
  std::vector<Line> body;
  for (const auto& text : lines) body.push_back(ParseLine(std::u16string(CutAtLineEnd(text))));
  const Range* r = FindSection(section);
  size_t from, to;
  if (r) {
    from = r->header + 1;
    to = r->end;
    // Blank lines and comments that end the section stay: they set it off
    // from the next one.
    while (to > from && lines_[to - 1].kind != Kind::kEntry) --to;
    bool same = to - from == body.size();
    for (size_t i = 0; same && i < body.size(); ++i) same = lines_[from + i].raw == body[i].raw;
    if (same) return false;
    // r is still valid here, but from and to are what count from now on: the reindexing below
    // rebuilds the ranges.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.begin() + static_cast<std::ptrdiff_t>(to));
  } else {
    lines_.push_back(ParseLine(u"[" + std::u16string(section) + u"]"));
    from = lines_.size();
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(from), body.begin(), body.end());
  Reindex();
  return true;
}

DWORD CopyProfileText(std::u16string_view text, WCHAR* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  // With size 4, "abc" and "abcd" both store "abc" and return 3, so the result alone does not tell
  // an exact fit from a cut.
  size_t n = text.size() < size ? text.size() : size - 1;
  // The text may lie in the buffer itself (a default given in it).
  std::char_traits<char16_t>::move(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

DWORD CopyProfileList(const std::vector<std::u16string>& items, WCHAR* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  // Counts all items with their zeros plus the closing zero: "ab" and "c" need 6.
  size_t need = 1;
  for (const auto& item : items) need += item.size() + 1;
  // Room for everything but the closing zeros. For "ab" and "c", size 6 gives room 5 and returns
  // 5; size 5 gives room 3, stores "ab" with its zero and returns 3. Size 1 leaves room 0 and only
  // a zero is written.
  size_t room = need <= size ? need - 1 : (size >= 2 ? size - 2 : 0);
  size_t at = 0;
  for (const auto& item : items) {
    if (at >= room) break;
    size_t n = item.size() < room - at ? item.size() : room - at;
    item.copy(buffer + at, n);
    at += n;
    // When the cut falls at the end of an item there is no room for its zero; the closing zeros
    // below end it instead.
    if (at < room) buffer[at++] = 0;
  }
  // The list end: one extra zero, or two after a cut list.
  buffer[at] = 0;
  if (at + 1 < size) buffer[at + 1] = 0;
  return static_cast<DWORD>(at);
}

// Stops at the first character that is not a digit, so "-12abc" reads 12 and returns 4294967284,
// which is -12 modulo 2^32. Leading blanks are not skipped and would give 0.
UINT ParseProfileInt(std::u16string_view value) {
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) negative = value[i++] == u'-';
  uint32_t n = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) n = n * 10u + (value[i] - u'0');
  return negative ? 0u - n : n;
}

}  // namespace platform
