// The lstr* functions, case mapping and character classes.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace {

// Checks string copying, appending, comparison, case mapping and character classification, mostly
// on wide text with 8-bit counterparts alongside. Copy tests prefill their buffers with a nonzero
// filler, so they can tell untouched slots from written ones. Copying, comparison and
// classification run from case tables, while the case mappings are also swept over the 16-bit
// range to compare one direction with the other. Only the 8-bit comparison test changes the ANSI
// code page, and it puts the old one back at its end.
constexpr WCHAR kCanary = 0xCCCC;

// ---------------------------------------------------------------------------
// lstrcpyn: at most n - 1 characters, always terminated, never past n.

struct CopyNCase {
  const char* name;
  const char16_t* src;
  // Size of the destination in characters, terminator included; zero and negative values are valid
  // cases.
  int n;
  const char16_t* expected;  // nullptr: the buffer is left untouched
  // True only for the null source. A size of 0 or less also writes nothing, yet still returns the
  // buffer.
  bool returnsNull;
};

void PrintTo(const CopyNCase& c, std::ostream* os) { *os << c.name; }

class TextLstrcpynTest : public ::testing::TestWithParam<CopyNCase> {};

TEST_P(TextLstrcpynTest, CopiesWithinTheLength) {
  const CopyNCase& c = GetParam();
  WCHAR buf[16];
  std::fill(std::begin(buf), std::end(buf), kCanary);
  LPWSTR r = lstrcpynW(buf, c.src, c.n);
  EXPECT_EQ(r, c.returnsNull ? nullptr : buf);
  // Remains 0 when no write is expected, so the loop below then checks the buffer from its first
  // slot.
  size_t written = 0;
  // Without an expected text the buffer holds no terminator, so it must not be read as a string.
  if (c.expected) {
    // Counts the terminator: "abcd" takes 5 slots, and slots 5 to 15 must keep the filler.
    written = std::char_traits<char16_t>::length(c.expected) + 1;
    EXPECT_EQ(std::u16string(buf), std::u16string(c.expected));
  }
  for (size_t i = written; i < std::size(buf); ++i) EXPECT_EQ(buf[i], kCanary) << "index " << i;

  // The 8-bit form follows the same rules.
  char abuf[16];
  std::fill(std::begin(abuf), std::end(abuf), '#');
  // Held in a named string so that the pointer passed below stays valid during the call.
  std::string asrc = c.src ? platform::ToUtf8(c.src) : std::string();
  // A null source is passed on as null; the empty placeholder string would test a different case.
  LPSTR ar = lstrcpynA(abuf, c.src ? asrc.c_str() : nullptr, c.n);
  EXPECT_EQ(ar, c.returnsNull ? nullptr : abuf);
  if (c.expected) {
    EXPECT_EQ(std::string(abuf), platform::ToUtf8(c.expected));
  }
  // The wide count fits the bytes as well, since the sources are ASCII.
  for (size_t i = written; i < std::size(abuf); ++i) EXPECT_EQ(abuf[i], '#') << "index " << i;
}

// ExactFit needs 4 characters plus a terminator, which is 5. OneShort has 5 characters for the
// same size, so the last one is dropped to keep room for the terminator.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLstrcpynTest,
    ::testing::Values(CopyNCase{"Fits", u"abc", 10, u"abc", false},
                      CopyNCase{"ExactFit", u"abcd", 5, u"abcd", false},
                      CopyNCase{"OneShort", u"abcde", 5, u"abcd", false},
                      CopyNCase{"OnlyTerminator", u"abc", 1, u"", false},
                      CopyNCase{"ZeroWritesNothing", u"abc", 0, nullptr, false},
                      CopyNCase{"NegativeWritesNothing", u"abc", -1, nullptr, false},
                      CopyNCase{"EmptySource", u"", 8, u"", false},
                      CopyNCase{"NullSource", nullptr, 8, nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextLstrTest, NullArgumentsFailWithoutWriting) {
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenA(nullptr), 0);
  // Holds the string "x" followed by filler, so both a changed text and a write behind it would
  // show in the checks after the calls.
  WCHAR w[4] = {u'x', 0, kCanary, kCanary};
  char a[4] = {'x', 0, '#', '#'};
  EXPECT_EQ(lstrcpyW(nullptr, u"a"), nullptr);
  EXPECT_EQ(lstrcpyW(w, nullptr), nullptr);
  EXPECT_EQ(lstrcatW(nullptr, u"a"), nullptr);
  EXPECT_EQ(lstrcatW(w, nullptr), nullptr);
  EXPECT_EQ(lstrcpynW(nullptr, u"a", 4), nullptr);
  EXPECT_EQ(lstrcpyA(a, nullptr), nullptr);
  EXPECT_EQ(lstrcatA(a, nullptr), nullptr);
  EXPECT_EQ(w[0], u'x');
  EXPECT_EQ(w[2], kCanary);
  EXPECT_EQ(a[0], 'x');
  EXPECT_EQ(a[2], '#');

  // Null equals null and sorts before any string, even the empty one.
  EXPECT_EQ(lstrcmpW(nullptr, nullptr), 0);
  EXPECT_EQ(lstrcmpW(nullptr, u""), -1);
  EXPECT_EQ(lstrcmpW(u"", nullptr), 1);
  EXPECT_EQ(lstrcmpiW(nullptr, u"a"), -1);
  EXPECT_EQ(lstrcmpiW(u"a", nullptr), 1);
  EXPECT_EQ(lstrcmpA(nullptr, nullptr), 0);
  EXPECT_EQ(lstrcmpiA(nullptr, "a"), -1);
}

TEST(TextLstrTest, CopyAndAppend) {
  WCHAR w[16];
  // The calls return the destination, which is why the result is compared with the array itself.
  EXPECT_EQ(lstrcpyW(w, u"Port"), w);
  EXPECT_EQ(lstrcatW(w, u"_1"), w);
  EXPECT_EQ(lstrcatW(w, u""), w);
  EXPECT_EQ(std::u16string(w), u"Port_1");
  EXPECT_EQ(lstrlenW(w), 6);
  char a[16];
  lstrcpyA(a, "LPT");
  lstrcatA(a, "1:");
  EXPECT_STREQ(a, "LPT1:");
  EXPECT_EQ(lstrlenA(a), 5);
}

// ---------------------------------------------------------------------------
// Comparisons: folded order first; lstrcmp then puts lower case first.

struct CompareCase {
  const char* name;
  const char16_t* a;
  const char16_t* b;
  // Expected sign as exactly -1, 0 or 1; the test negates it for swapped arguments.
  int cmp;
  int cmpi;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class TextLstrcmpTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(TextLstrcmpTest, OrdersBothWays) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp);
  // Swapping the arguments must flip the sign, which catches a comparison that favours one side.
  EXPECT_EQ(lstrcmpW(c.b, c.a), -c.cmp);
  EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi);
  EXPECT_EQ(lstrcmpiW(c.b, c.a), -c.cmpi);
}

// "aB" and "Ab" fold to the same text, so the first case difference decides: lower case a wins and
// the result is -1. "B" against "a" gives 1 although the raw value of B is smaller, because
// letters are compared before case. The underscore (0x5F) must precede A (0x41), which raw or
// upper-cased values would get wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLstrcmpTest,
    ::testing::Values(CompareCase{"Equal", u"Printer", u"Printer", 0, 0},
                      CompareCase{"LowerBeforeUpper", u"a", u"A", -1, 0},
                      CompareCase{"LetterBeforeCase", u"A", u"b", -1, -1},
                      CompareCase{"UpperLaterLetter", u"B", u"a", 1, 1},
                      CompareCase{"FirstCaseDifferenceDecides", u"aB", u"Ab", -1, 0},
                      CompareCase{"PrefixFirst", u"abc", u"ABCD", -1, -1},
                      CompareCase{"EmptyFirst", u"", u"a", -1, -1},
                      CompareCase{"UnderscoreBeforeLetters", u"_x", u"Ax", -1, -1},
                      CompareCase{"DigitsBeforeLetters", u"9", u"a", -1, -1},
                      CompareCase{"LatinOneFolds", u"\u00C9COLE", u"\u00E9cole", 1, 0},
                      CompareCase{"CyrillicFolds", u"\u041F\u0420\u0418", u"\u043F\u0440\u0438", 1, 0},
                      CompareCase{"GreekFolds", u"\u0391\u0392", u"\u03B1\u03B2", 1, 0},
                      CompareCase{"FullwidthFolds", u"\uFF21", u"\uFF41", 1, 0},
                      CompareCase{"NonLettersOrdinal", u"\u3042", u"\u3044", -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextLstrTest, EightBitComparisonsGoThroughTheAnsiCodePage) {
  // 0xC9 and 0xE9 are E-acute in upper and lower case in code page 1252.
  UINT acp = GetACP();
  ASSERT_TRUE(PlatformSetCodePages(1252, 0));
  // The literals are split because C and c are hex digits, and an unbroken "\xC9COLE" would take
  // the C into the escape.
  EXPECT_EQ(lstrcmpiA("\xC9" "COLE", "\xE9" "cole"), 0);
  EXPECT_EQ(lstrcmpA("\xE9", "\xC9"), -1);
  EXPECT_EQ(lstrcmpA("abc", "abd"), -1);
  EXPECT_EQ(lstrcmpiA("ABD", "abc"), 1);
  // The checks above are EXPECTs, which do not leave the function, so a failed comparison still
  // reaches this restore.
  PlatformSetCodePages(acp, 0);
}

// ---------------------------------------------------------------------------
// Case mapping.

LPWSTR AsPointer(WCHAR c) { return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c)); }
// Undoes AsPointer by keeping the low 16 bits. The pair lets a test pass a character where
// CharUpperW and CharLowerW take a string pointer.
WCHAR AsChar(LPWSTR p) { return static_cast<WCHAR>(reinterpret_cast<ULONG_PTR>(p)); }

TEST(TextCaseTest, StringAndCharacterForms) {
  // An array rather than a pointer to a literal, because the conversion writes into the string
  // itself.
  WCHAR s[] = u"Drucker \u00E9t\u00E9 \u0436-9";
  EXPECT_EQ(CharUpperW(s), s);
  EXPECT_EQ(std::u16string(s), u"DRUCKER \u00C9T\u00C9 \u0416-9");
  EXPECT_EQ(CharLowerW(s), s);
  EXPECT_EQ(std::u16string(s), u"drucker \u00E9t\u00E9 \u0436-9");

  // A value with the high bits clear is a character, returned converted.
  EXPECT_EQ(AsChar(CharUpperW(AsPointer(u'a'))), u'A');
  // The upper case of U+00FF lies outside Latin-1, so the result needs more than 8 bits.
  EXPECT_EQ(AsChar(CharUpperW(AsPointer(0x00FF))), 0x0178);
  EXPECT_EQ(AsChar(CharLowerW(AsPointer(u'Q'))), u'q');
  EXPECT_EQ(AsChar(CharLowerW(AsPointer(u'1'))), u'1');
  // Null is neither a string nor a character to convert and comes back as null.
  EXPECT_EQ(CharUpperW(nullptr), nullptr);
}

TEST(TextCaseTest, BufferFormsConvertExactlyTheCount) {
  // The zero in the middle shows that the count, not a terminator, ends the conversion. With a
  // count of 3 the b behind it changes and the c stays.
  WCHAR s[] = {u'a', 0, u'b', u'c'};
  EXPECT_EQ(CharUpperBuffW(s, 3), 3u);
  EXPECT_EQ(s[0], u'A');
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[2], u'B');
  EXPECT_EQ(s[3], u'c');
  EXPECT_EQ(CharLowerBuffW(s, 1), 1u);
  EXPECT_EQ(s[0], u'a');
  // The return value is the number converted, so a null buffer gives 0 and not the requested 5.
  EXPECT_EQ(CharUpperBuffW(nullptr, 5), 0u);
}

// Every mapping in the tables has a way back, so a typo in a range shows.
TEST(TextCaseTest, MappingsAreInverseOfEachOther) {
  // Title-case letters, dotted and dotless i, final sigma and capital sharp s
  // map one way.
  auto oneWay = [](WCHAR c) {
    return c == 0x0130 || c == 0x0131 || c == 0x01C5 || c == 0x01C8 || c == 0x01CB || c == 0x01F2 || c == 0x03C2 || c == 0x1E9E;
  };
  // Counts characters with a lower-case partner. Without the minimum checked at the end, mappings
  // that change nothing would pass.
  int mapped = 0;
  // The counter is wider than WCHAR; a 16-bit one would wrap to 0 after 0xFFFF and the loop would
  // not end.
  for (uint32_t i = 0; i < 0x10000; ++i) {
    WCHAR c = static_cast<WCHAR>(i);
    if (oneWay(c)) continue;
    WCHAR lower = platform::ToLowerChar(c);
    WCHAR upper = platform::ToUpperChar(c);
    // A character with a different lower case is an upper-case one, so the way back must return it
    // and its own upper case must be itself.
    if (lower != c) {
      ++mapped;
      EXPECT_EQ(platform::ToUpperChar(lower), c) << std::hex << i;
      EXPECT_EQ(upper, c) << std::hex << i;
    }
    // The same check from the lower-case side.
    if (upper != c) {
      EXPECT_EQ(platform::ToLowerChar(upper), c) << std::hex << i;
    }
  }
  EXPECT_GT(mapped, 500);
}

// The ASCII fold changes a-z only: the neighbours of the range, the other
// Latin letters and non-ASCII letters stay as they are.
TEST(TextCaseTest, UpperAsciiFoldsOnlyAToZ) {
  for (uint32_t i = 0; i < 0x10000; ++i) {
    char16_t c = static_cast<char16_t>(i);
    // Keeps the distance from the start of the range: q is 16 after a, and 16 after A is Q.
    char16_t expected = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(u'A' + (c - u'a')) : c;
    // An ASSERT stops at the first mismatch, which avoids thousands of failures from one wrong
    // range.
    ASSERT_EQ(platform::UpperAscii(c), expected) << std::hex << i;
  }
  // Also requires UpperAscii to be usable in constant expressions.
  static_assert(platform::UpperAscii(u'q') == u'Q' && platform::UpperAscii(0xE9) == 0xE9);
}

TEST(TextCaseTest, CharNext) {
  const WCHAR* s = u"ab";
  EXPECT_EQ(CharNextW(s), s + 1);
  // At the terminator the pointer stays put, so a loop over CharNextW cannot step past the end of
  // the string.
  EXPECT_EQ(CharNextW(s + 2), s + 2);
  EXPECT_EQ(CharNextW(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Character classes.

struct ClassCase {
  const char* name;
  WCHAR ch;
  // The four flags are independent answers, and one does not imply another: the Roman numeral is
  // upper case but neither alphabetic nor alphanumeric, and Hiragana is alphabetic without having
  // a case.
  bool alpha;
  bool alnum;
  bool upper;
  bool lower;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class TextCharClassTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(TextCharClassTest, Classifies) {
  const ClassCase& c = GetParam();
  // Compares with TRUE itself, so some other nonzero value would fail.
  EXPECT_EQ(IsCharAlphaW(c.ch), c.alpha ? TRUE : FALSE);
  EXPECT_EQ(IsCharAlphaNumericW(c.ch), c.alnum ? TRUE : FALSE);
  EXPECT_EQ(IsCharUpperW(c.ch), c.upper ? TRUE : FALSE);
  EXPECT_EQ(IsCharLowerW(c.ch), c.lower ? TRUE : FALSE);
}

// The multiply and divide signs sit among the accented Latin letters, so a plain range test would
// misclassify them. The fullwidth digit counts as alphanumeric but not alphabetic, like its ASCII
// counterpart.
INSTANTIATE_TEST_SUITE_P(Cases, TextCharClassTest,
                         ::testing::Values(ClassCase{"AsciiLower", u'a', true, true, false, true},
                                           ClassCase{"AsciiUpper", u'Z', true, true, true, false},
                                           ClassCase{"Digit", u'5', false, true, false, false},
                                           ClassCase{"Underscore", u'_', false, false, false, false},
                                           ClassCase{"Space", u' ', false, false, false, false},
                                           ClassCase{"EAcute", 0x00E9, true, true, false, true},
                                           ClassCase{"SharpS", 0x00DF, true, true, false, true},
                                           ClassCase{"Multiply", 0x00D7, false, false, false, false},
                                           ClassCase{"Divide", 0x00F7, false, false, false, false},
                                           ClassCase{"CyrillicZhe", 0x0416, true, true, true, false},
                                           ClassCase{"Hiragana", 0x3042, true, true, false, false},
                                           ClassCase{"Ideograph", 0x6F22, true, true, false, false},
                                           ClassCase{"HalfwidthKatakana", 0xFF71, true, true, false, false},
                                           ClassCase{"Hangul", 0xD55C, true, true, false, false},
                                           ClassCase{"FullwidthDigit", 0xFF10, false, true, false, false},
                                           ClassCase{"RomanNumeral", 0x2160, false, false, true, false},
                                           ClassCase{"IdeographicSpace", 0x3000, false, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
