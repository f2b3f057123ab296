// The lstr* functions, case mapping and character classes.
#include "platform/base/text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A run of code units with one case mapping. With `alternate`, only every
// other unit from `first` maps (the paired upper/lower layout of the Latin
// and Cyrillic extension blocks); the units between map to themselves.
struct CaseRange {
  char16_t first;
  // The range includes `last`. For an alternating range it is the last unit that maps, so 0x012F,
  // the lower-case partner of 0x012E, lies just outside.
  char16_t last;
  // Added to the code unit to get its counterpart, and may be negative: 0x0178 - 121 gives 0x00FF.
  int delta;
  // Parity is counted from `first`, not from zero, so a range may start on an odd unit: 0x0139
  // maps to 0x013A, while 0x013A at offset 1 stays.
  bool alternate;
};

// Upper case to lower case, sorted by `first`.
constexpr CaseRange kToLower[] = {
    {0x0041, 0x005A, 32, false},   {0x00C0, 0x00D6, 32, false},   {0x00D8, 0x00DE, 32, false},
    {0x0100, 0x012E, 1, true},     {0x0130, 0x0130, -199, false}, {0x0132, 0x0136, 1, true},
    {0x0139, 0x0147, 1, true},     {0x014A, 0x0176, 1, true},     {0x0178, 0x0178, -121, false},
    {0x0179, 0x017D, 1, true},     {0x01C4, 0x01C4, 2, false},    {0x01C5, 0x01C5, 1, false},
    {0x01C7, 0x01C7, 2, false},    {0x01C8, 0x01C8, 1, false},    {0x01CA, 0x01CA, 2, false},
    {0x01CB, 0x01CB, 1, false},    {0x01CD, 0x01DB, 1, true},     {0x01DE, 0x01EE, 1, true},
    {0x01F1, 0x01F1, 2, false},    {0x01F2, 0x01F2, 1, false},    {0x01F4, 0x01F4, 1, false},
    {0x01F8, 0x021E, 1, true},     {0x0222, 0x0232, 1, true},     {0x0386, 0x0386, 38, false},
    {0x0388, 0x038A, 37, false},   {0x038C, 0x038C, 64, false},   {0x038E, 0x038F, 63, false},
    {0x0391, 0x03A1, 32, false},   {0x03A3, 0x03AB, 32, false},   {0x03D8, 0x03EE, 1, true},
    {0x0400, 0x040F, 80, false},   {0x0410, 0x042F, 32, false},   {0x0460, 0x0480, 1, true},
    {0x048A, 0x04BE, 1, true},     {0x04C0, 0x04C0, 15, false},   {0x04C1, 0x04CD, 1, true},
    {0x04D0, 0x052E, 1, true},     {0x0531, 0x0556, 48, false},   {0x1E00, 0x1E94, 1, true},
    {0x1E9E, 0x1E9E, -7871, false}, {0x1EA0, 0x1EFE, 1, true},    {0x2160, 0x216F, 16, false},
    {0x24B6, 0x24CF, 26, false},   {0xFF21, 0xFF3A, 32, false},
};

// Lower case to upper case, sorted by `first`.
constexpr CaseRange kToUpper[] = {
    {0x0061, 0x007A, -32, false},  {0x00E0, 0x00F6, -32, false},  {0x00F8, 0x00FE, -32, false},
    {0x00FF, 0x00FF, 121, false},  {0x0101, 0x012F, -1, true},    {0x0131, 0x0131, -232, false},
    {0x0133, 0x0137, -1, true},    {0x013A, 0x0148, -1, true},    {0x014B, 0x0177, -1, true},
    {0x017A, 0x017E, -1, true},    {0x01C5, 0x01C5, -1, false},   {0x01C6, 0x01C6, -2, false},
    {0x01C8, 0x01C8, -1, false},   {0x01C9, 0x01C9, -2, false},   {0x01CB, 0x01CB, -1, false},
    {0x01CC, 0x01CC, -2, false},   {0x01CE, 0x01DC, -1, true},    {0x01DF, 0x01EF, -1, true},
    {0x01F2, 0x01F2, -1, false},   {0x01F3, 0x01F3, -2, false},   {0x01F5, 0x01F5, -1, false},
    {0x01F9, 0x021F, -1, true},    {0x0223, 0x0233, -1, true},    {0x03AC, 0x03AC, -38, false},
    {0x03AD, 0x03AF, -37, false},  {0x03B1, 0x03C1, -32, false},  {0x03C2, 0x03C2, -31, false},
    {0x03C3, 0x03CB, -32, false},  {0x03CC, 0x03CC, -64, false},  {0x03CD, 0x03CE, -63, false},
    {0x03D9, 0x03EF, -1, true},    {0x0430, 0x044F, -32, false},  {0x0450, 0x045F, -80, false},
    {0x0461, 0x0481, -1, true},    {0x048B, 0x04BF, -1, true},    {0x04C2, 0x04CE, -1, true},
    {0x04CF, 0x04CF, -15, false},  {0x04D1, 0x052F, -1, true},    {0x0561, 0x0586, -48, false},
    {0x1E01, 0x1E95, -1, true},    {0x1EA1, 0x1EFF, -1, true},    {0x2170, 0x217F, -16, false},
    {0x24D0, 0x24E9, -26, false},  {0xFF41, 0xFF5A, -32, false},
};

// Both ends are inclusive. These tables are scanned from the start, so unlike the case tables they
// need no order and may overlap.
struct CharRange {
  char16_t first;
  char16_t last;
};

// Letters without case (or whose case forms are not in the tables above):
// modifier and IPA letters, scripts without case, kana, ideographs, Hangul.
constexpr CharRange kUncasedLetters[] = {
    {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA}, {0x00DF, 0x00DF}, {0x0138, 0x0138},
    {0x0149, 0x0149}, {0x017F, 0x02AF}, {0x037B, 0x037D}, {0x0390, 0x0390}, {0x03B0, 0x03B0},
    {0x03CF, 0x03F5}, {0x03F7, 0x03FF}, {0x0400, 0x0481}, {0x048A, 0x052F}, {0x0531, 0x0556},
    {0x0561, 0x0587}, {0x05D0, 0x05EA}, {0x0620, 0x064A}, {0x0671, 0x06D3}, {0x0905, 0x0939},
    {0x0E01, 0x0E30}, {0x0E32, 0x0E33}, {0x0E40, 0x0E46}, {0x10A0, 0x10FA}, {0x1100, 0x11FF},
    {0x1E00, 0x1FBC}, {0x3005, 0x3006}, {0x3041, 0x3096}, {0x309D, 0x309F}, {0x30A1, 0x30FA},
    {0x30FC, 0x30FF}, {0x3105, 0x312F}, {0x3131, 0x318E}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFF66, 0xFF9F}, {0xFFA0, 0xFFDC},
};

// Decimal digits of several scripts and the superscript digits.
constexpr CharRange kDigits[] = {
    {0x0030, 0x0039}, {0x00B2, 0x00B3}, {0x00B9, 0x00B9}, {0x0660, 0x0669},
    {0x06F0, 0x06F9}, {0x0966, 0x096F}, {0x0E50, 0x0E59}, {0xFF10, 0xFF19},
};

// Case forms that are symbols or numbers, not letters.
constexpr CharRange kCasedNonLetters[] = {{0x2160, 0x217F}, {0x24B6, 0x24E9}};

// Maps one code unit by binary search. The table must be sorted by `first` and its ranges must not
// overlap, because only one candidate range is examined.
template <size_t N>
WCHAR MapCase(const CaseRange (&table)[N], WCHAR c) {
  const CaseRange* end = table + N;
  // The last range whose first unit is <= c.
  const CaseRange* r = std::upper_bound(table, end, c, [](WCHAR v, const CaseRange& x) { return v < x.first; });
  // The unit lies below the first range, and stepping back from here would leave the table.
  if (r == table) return c;
  --r;
  // The unit falls in a gap between ranges. 0x00D7 finds the range 0x00C0 to 0x00D6, lies past its
  // end and stays as it is.
  if (c > r->last) return c;
  if (r->alternate && ((c - r->first) & 1)) return c;
  return static_cast<WCHAR>(c + r->delta);
}

template <size_t N>
bool InRanges(const CharRange (&table)[N], WCHAR c) {
  for (const CharRange& r : table)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

// Comparison of the lower-case forms; -1, 0 or 1.
int CompareFolded(const WCHAR* a, size_t na, const WCHAR* b, size_t nb) {
  // Only the common prefix is compared here; the lengths matter when that prefix folds to the same
  // text.
  size_t n = std::min(na, nb);
  for (size_t i = 0; i < n; ++i) {
    WCHAR ca = platform::ToLowerChar(a[i]);
    WCHAR cb = platform::ToLowerChar(b[i]);
    // The numeric order of the folded units decides, so the sign does not depend on the case of
    // either text.
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // A text that is a prefix of the other sorts first: "ab" against "ABC" gives -1.
  if (na != nb) return na < nb ? -1 : 1;
  return 0;
}

// The case-sensitive order: letters first, then case with lower case first.
int CompareCased(const WCHAR* a, size_t na, const WCHAR* b, size_t nb) {
  int r = CompareFolded(a, na, b, nb);
  if (r != 0) return r;
  // Equal folded forms imply equal lengths, so `na` also bounds the reads from `b`.
  for (size_t i = 0; i < na; ++i) {
    if (a[i] == b[i]) continue;
    // A unit counts as lower case when folding leaves it alone. Units without case pass too, but
    // they cannot differ here, since their folded forms were equal.
    bool aLower = platform::ToLowerChar(a[i]) == a[i];
    bool bLower = platform::ToLowerChar(b[i]) == b[i];
    if (aLower != bLower) return aLower ? -1 : 1;
    // Reached only when neither unit is its own lower-case form. 0x01C4 and 0x01C5 both fold to
    // 0x01C6, and the smaller value then goes first, which keeps the order total.
    return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// NULL orders before any text; two NULLs are equal. Returns 2 when both are
// present and the caller must compare.
template <typename T>
int CompareNulls(const T* a, const T* b) {
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return 2;
}

// Counts elements before the terminator, for either character type. The callers that test for NULL
// themselves do so to return something other than an empty result.
template <typename T>
size_t Length(const T* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

template <typename T>
T* CopyN(T* dst, const T* src, int max) {
  if (!dst || !src) return nullptr;
  // There is no room even for a terminator, so the buffer stays untouched, yet the result is still
  // `dst` and not NULL.
  if (max <= 0) return dst;
  int i = 0;
  // One place is kept for the terminator: with `max` 4, "hello" is stored as "hel" and a zero. The
  // limit is tested before the source is read, so the source needs no terminator within its first
  // `max` - 1 elements.
  for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

template <typename T>
T* Copy(T* dst, const T* src) {
  if (!dst || !src) return nullptr;
  size_t n = Length(src);
  // The length is measured before anything moves and memmove allows overlap, so source and target
  // may share memory. The count includes the terminator: three WCHARs move 8 bytes. Nothing limits
  // the write, so the caller must provide the room.
  std::memmove(dst, src, (n + 1) * sizeof(T));
  return dst;
}

template <typename T>
T* Append(T* dst, const T* src) {
  if (!dst || !src) return nullptr;
  // The copy starts on the old terminator and overwrites it. Appending a text to itself also
  // works, because Copy takes the source length first: "ab" becomes "abab".
  Copy(dst + Length(dst), src);
  return dst;
}

// The pointer-or-character form of CharUpperW and CharLowerW.
LPWSTR MapStringOrChar(LPWSTR p, WCHAR (*map)(WCHAR)) {
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(p);
  // A value that fits in 16 bits is a character, not an address: 0x61 comes back as 0x41 from the
  // upper-case map. NULL takes this path too, and since zero maps to zero it comes back as NULL
  // without being read.
  if ((v >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(map(static_cast<WCHAR>(v))));
  // Each unit maps to exactly one unit, so the text keeps its length and can be changed in place.
  // The memory must be writable.
  for (WCHAR* q = p; *q; ++q) *q = map(*q);
  return p;
}

// Works by count and does not stop at a zero unit, so the buffer needs no terminator and may
// contain embedded zeros.
DWORD MapBuffer(LPWSTR p, DWORD n, WCHAR (*map)(WCHAR)) {
  if (!p) return 0;
  for (DWORD i = 0; i < n; ++i) p[i] = map(p[i]);
  return n;
}

}  // namespace

namespace platform {

WCHAR ToUpperChar(WCHAR c) {
  // ASCII skips the table search. The first row of the table gives the same results for a to z,
  // but is not reached from here.
  if (c < 0x80) return UpperAscii(c);
  return MapCase(kToUpper, c);
}

WCHAR ToLowerChar(WCHAR c) {
  // The fold used by both comparisons. A change here or in the lower-case table changes the sort
  // order as well as the case functions.
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
  return MapCase(kToLower, c);
}

bool IsAlphaChar(WCHAR c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  // This test must come first: 0x2160 maps to 0x2170, so the case test below would otherwise
  // accept it as a letter.
  if (InRanges(kCasedNonLetters, c)) return false;
  // Having a counterpart in either direction makes a unit a letter. The range table covers the
  // rest, such as 0x00DF, which neither case table maps.
  return ToUpperChar(c) != c || ToLowerChar(c) != c || InRanges(kUncasedLetters, c);
}

// A match does not mean that subtracting '0' gives the digit's value: 0x00B2 and 0x0660 match as
// well.
bool IsDigitChar(WCHAR c) { return InRanges(kDigits, c); }

}  // namespace platform

PLATFORM_API int WINAPI lstrlenW(LPCWSTR lpString) { return static_cast<int>(Length(lpString)); }
PLATFORM_API LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) { return Copy(lpString1, lpString2); }
PLATFORM_API LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
  return CopyN(lpString1, lpString2, iMaxLength);
}
PLATFORM_API LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) { return Append(lpString1, lpString2); }

PLATFORM_API int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
  int r = CompareNulls(lpString1, lpString2);
  // Anything but 2 is already the final answer. Beyond this point both pointers are present.
  if (r != 2) return r;
  return CompareCased(lpString1, Length(lpString1), lpString2, Length(lpString2));
}

PLATFORM_API int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  int r = CompareNulls(lpString1, lpString2);
  if (r != 2) return r;
  // Without the second pass of the case-sensitive form, texts that differ only in case give 0.
  return CompareFolded(lpString1, Length(lpString1), lpString2, Length(lpString2));
}

PLATFORM_API int WINAPI lstrlenA(LPCSTR lpString) { return static_cast<int>(Length(lpString)); }
PLATFORM_API LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2) { return Copy(lpString1, lpString2); }
PLATFORM_API LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  return CopyN(lpString1, lpString2, iMaxLength);
}
PLATFORM_API LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2) { return Append(lpString1, lpString2); }

namespace {

// The narrow comparisons compare the strings' wide forms in the ANSI code page.
template <typename Compare>
int CompareAnsi(LPCSTR lpString1, LPCSTR lpString2, Compare compare) {
  // NULL has to be settled before the conversions, because a string_view cannot be built from a
  // null pointer.
  int r = CompareNulls(lpString1, lpString2);
  if (r != 2) return r;
  std::u16string a = platform::MultiByteToUtf16(CP_ACP, lpString1);
  std::u16string b = platform::MultiByteToUtf16(CP_ACP, lpString2);
  // The converted lengths are passed on, not the byte counts, since a double-byte character
  // becomes fewer units than it has bytes.
  return compare(a.data(), a.size(), b.data(), b.size());
}

}  // namespace

PLATFORM_API int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
  return CompareAnsi(lpString1, lpString2, CompareCased);
}

PLATFORM_API int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  return CompareAnsi(lpString1, lpString2, CompareFolded);
}

PLATFORM_API LPWSTR WINAPI CharUpperW(LPWSTR lpsz) { return MapStringOrChar(lpsz, platform::ToUpperChar); }
PLATFORM_API LPWSTR WINAPI CharLowerW(LPWSTR lpsz) { return MapStringOrChar(lpsz, platform::ToLowerChar); }
PLATFORM_API DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) {
  return MapBuffer(lpsz, cchLength, platform::ToUpperChar);
}
PLATFORM_API DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) {
  return MapBuffer(lpsz, cchLength, platform::ToLowerChar);
}

PLATFORM_API LPWSTR WINAPI CharNextW(LPCWSTR lpsz) {
  if (!lpsz) return nullptr;
  // Moves by one code unit, so a surrogate pair takes two steps. The cast only matches the
  // declared return type; nothing is written.
  return const_cast<LPWSTR>(*lpsz ? lpsz + 1 : lpsz);
}

PLATFORM_API BOOL WINAPI IsCharAlphaW(WCHAR ch) { return platform::IsAlphaChar(ch) ? TRUE : FALSE; }
PLATFORM_API BOOL WINAPI IsCharAlphaNumericW(WCHAR ch) {
  return (platform::IsAlphaChar(ch) || platform::IsDigitChar(ch)) ? TRUE : FALSE;
}
PLATFORM_API BOOL WINAPI IsCharUpperW(WCHAR ch) {
  // Both conditions are needed: 0x01C5 maps to 0x01C6 in lower case and to 0x01C4 in upper case,
  // so it counts as neither upper nor lower. The letter test is not applied, so 0x2160 counts as
  // upper.
  return platform::ToLowerChar(ch) != ch && platform::ToUpperChar(ch) == ch ? TRUE : FALSE;
}
PLATFORM_API BOOL WINAPI IsCharLowerW(WCHAR ch) {
  // 0xDF has no entry in the upper-case table and would fail the mapping test, so it is named
  // explicitly.
  return (platform::ToUpperChar(ch) != ch && platform::ToLowerChar(ch) == ch) || ch == 0xDF ? TRUE : FALSE;
}
