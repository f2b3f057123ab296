// The readers of the model data files' list and mask values.
#include "platform/base/text.h"
#include "settings/value_readers.h"

// Keywords, tokens and names compare by the letters a-z only.
using platform::UpperAscii;

namespace {

inline bool IsValueEnd(WCHAR c) { return c == 0 || c == u';'; }
inline bool IsItemEnd(WCHAR c) { return c == 0 || c == u';' || c == u','; }

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Moves past the ',' an item ended on; stays on ';' and on the end.
inline LPWSTR NextItem(LPWSTR p) { return *p == u',' ? p + 1 : p; }

// Decodes the \x escapes of text[0, end) in place (see ParseQuotedText).
void DecodeEscapes(LPWSTR text, LPWSTR end) {
  WORD accumulator = 0;
  LPWSTR out = text;
  bool decoded = false;
  for (LPWSTR in = text; in < end;) {
    if (in[0] == u'\\' && in + 1 < end && (in[1] == u'x' || in[1] == u'X')) {
      LPWSTR digit = in + 2;
      int count = 0;
      while (count < 2 && digit < end) {
        int d = HexDigit(*digit);
        if (d < 0) break;
        accumulator = static_cast<WORD>((accumulator << 4) + d);
        ++digit;
        ++count;
      }
      if (count > 0) {
        // Each escape takes at least three characters and gives one, so the
        // writer never overtakes the reader.
        *out++ = static_cast<WCHAR>(accumulator);
        decoded = true;
        in = digit;
        continue;
      }
    }
    ++in;
  }
  if (decoded) *out = 0;
}

// One position of a mask token: a fixed character (bit 0) or a flag
// character that sets the bit ('_' leaves it clear).
struct TokenPosition {
  char ch;
  DWORD bit;
};

struct TokenSpec {
  char first;
  BYTE length;
  TokenPosition positions[15];  // [0] is the first letter, unused
  DWORD malformedBits;
  bool malformedReplaces;  // the malformed bits replace the mask, else are added
};

constexpr TokenSpec kSourceTokens[] = {
    {'T',
     15,
     {{'T', 0}, {'R', 0}, {'A', 0}, {'Y', 0}, {'.', 0}, {'1', 0x1}, {'2', 0x2}, {'3', 0x10}, {'4', 0x20},
      {'5', 0x40}, {'A', 0x80}, {'M', 0x4}, {'P', 0x8}, {'D', 0x100}, {'F', 0x200}},
     0xFF,
     false},
    {'S', 6, {{'S', 0}, {'T', 0}, {'K', 0}, {'.', 0}, {'U', 0x10000}, {'D', 0x20000}}, 0x30000, false},
    {'F', 6, {{'F', 0}, {'I', 0}, {'N', 0}, {'.', 0}, {'U', 0x40000}, {'D', 0x80000}}, 0xC0000, false},
    {'E',
     10,
     {{'E', 0}, {'J', 0}, {'S', 0}, {'2', 0x1000000}, {'3', 0x4000000}, {'L', 0}, {'2', 0x2000000},
      {'3', 0x8000000}, {'P', 0x10000000}, {'S', 0x40000000}},
     0x5F000000,
     true},
};

constexpr TokenSpec kFinisherTokens[] = {
    {'P', 9, {{'P', 0}, {'U', 0}, {'N', 0}, {'C', 0}, {'H', 0}, {'.', 0}, {'2', 0x1}, {'3', 0x2}, {'4', 0x4}}, 0x1, true},
    {'T',
     10,
     {{'T', 0}, {'R', 0}, {'A', 0}, {'Y', 0}, {'.', 0}, {'1', 0x100}, {'2', 0x200}, {'3', 0x400}, {'4', 0x800},
      {'5', 0x1000}},
     0x1A00,
     false},
};

// Scans [*pos, end of the value) for tokens. The end is found first, so the
// zeros written over double quotes do not cut the scan short.
template <size_t N>
DWORD ScanMask(LPWSTR* pos, const TokenSpec (&tokens)[N], bool commaEnds) {
  if (!pos || !*pos) return 0;
  LPWSTR begin = *pos;
  LPWSTR end = begin;
  while (*end && *end != u';' && !(commaEnds && *end == u',')) ++end;
  DWORD mask = 0;
  LPWSTR s = begin;
  while (s < end) {
    if (*s == u'"') {
      *s++ = 0;
      continue;
    }
    const TokenSpec* token = nullptr;
    for (const TokenSpec& t : tokens)
      if (UpperAscii(*s) == static_cast<WCHAR>(t.first)) token = &t;
    if (!token) {
      ++s;
      continue;
    }
    DWORD bits = 0;
    size_t i = 1;
    bool malformed = false;
    for (; i < token->length; ++i) {
      if (s + i >= end) {
        malformed = true;  // cut short by the end
        break;
      }
      WCHAR c = UpperAscii(s[i]);
      const TokenPosition& at = token->positions[i];
      if (c == static_cast<WCHAR>(at.ch)) {
        bits |= at.bit;
      } else if (at.bit == 0 || c != u'_') {
        malformed = true;
        break;
      }
    }
    if (malformed)
      mask = token->malformedReplaces ? token->malformedBits : (mask | bits | token->malformedBits);
    else
      mask |= bits;
    // A token, well formed or not, takes its length and one separator, so
    // that the rest of a damaged token is not read as tokens of its own.
    size_t room = static_cast<size_t>(end - s);
    s += room < static_cast<size_t>(token->length) + 1 ? room : static_cast<size_t>(token->length) + 1;
  }
  *pos = NextItem(end);
  return mask;
}

}  // namespace

BOOL ValueAtEnd(LPCWSTR pos) { return !pos || IsValueEnd(*pos); }

DWORD ParseNumber(LPWSTR* pos) {
  if (!pos || !*pos) return 0;
  LPWSTR p = *pos;
  DWORD value = 0;
  bool hex = false;
  WCHAR previous = 0;
  for (; !IsItemEnd(*p); ++p) {
    WCHAR c = *p;
    if (!hex && (c == u'x' || c == u'X') && previous == u'0') {
      hex = true;
    } else if (hex) {
      int d = HexDigit(c);
      if (d >= 0) value = value * 16u + static_cast<DWORD>(d);
    } else if (c >= u'0' && c <= u'9') {
      value = value * 10u + static_cast<DWORD>(c - u'0');
    }
    previous = c;
  }
  *pos = NextItem(p);
  return value;
}

LONG ParseSignedNumber(LPWSTR* pos) {
  if (!pos || !*pos) return 0;
  bool negative = false;
  for (LPCWSTR p = *pos; !IsItemEnd(*p); ++p)
    if (*p == u'-') negative = true;
  DWORD value = ParseNumber(pos);
  return static_cast<LONG>(negative ? 0u - value : value);
}

LPWSTR ParseQuotedText(LPWSTR* pos) {
  static WCHAR empty[1] = {0};
  if (!pos || !*pos) return empty;
  LPWSTR p = *pos;
  LPWSTR quote = p;
  while (!IsItemEnd(*quote) && *quote != u'"') ++quote;
  LPWSTR text;
  LPWSTR end;
  if (*quote == u'"') {
    text = quote + 1;
    end = text;
    while (!IsItemEnd(*end) && *end != u'"') ++end;
    // Where the item ends: after the closing quote, the rest of the item is
    // passed over; without one, the text ended the item.
    LPWSTR stop = end;
    if (*end == u'"') {
      ++stop;
      while (!IsItemEnd(*stop)) ++stop;
    }
    bool comma = *stop == u',';
    *end = 0;  // also when end == stop: the ',' or ';' becomes the terminator
    *pos = comma ? stop + 1 : stop;
  } else {
    text = p;
    end = p;
    while (!IsValueEnd(*end)) ++end;
    *end = 0;
    *pos = end;
  }
  DecodeEscapes(text, end);
  return text;
}

INT ParseYesNo(LPWSTR* pos) {
  if (!pos || !*pos) return 2;
  LPWSTR p = *pos;
  while (!IsValueEnd(*p) && UpperAscii(*p) != u'Y' && UpperAscii(*p) != u'N') ++p;
  INT result = 2;
  if (UpperAscii(p[0]) == u'Y') {
    if (UpperAscii(p[1]) == u'E' && UpperAscii(p[2]) == u'S') result = 1;
  } else if (UpperAscii(p[0]) == u'N') {
    if (UpperAscii(p[1]) == u'O') result = 0;
  }
  while (!IsItemEnd(*p)) ++p;
  *pos = NextItem(p);
  return result;
}

DWORD ParseSourceMask(LPWSTR* pos) { return ScanMask(pos, kSourceTokens, true); }

WORD ParseFinisherType(LPWSTR* pos) { return static_cast<WORD>(ScanMask(pos, kFinisherTokens, false)); }
