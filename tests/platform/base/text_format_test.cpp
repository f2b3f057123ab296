// The wsprintf family.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace {

// Checks the printf-style text functions by formatting into buffers prefilled with a nonzero
// filler, then comparing the text, the returned count and the slots past the end. Tables of cases
// drive two parameterised tests, one for single conversions and one for buffer sizes; plain tests
// cover the hard length limit, 8-bit output, va_list calls and null arguments. The ANSI code page
// is shared process state, so tests that depend on it hold a guard object for their whole body.
// The filler must differ from zero, or a missing terminator would go unnoticed.
constexpr WCHAR kCanary = 0xCCCC;

// Keeps the ANSI code page of a test and restores it afterwards.
class AnsiPage {
 public:
  // The member initialiser reads the current page before the body changes it; the other order
  // would save the new page. The check is an EXPECT because the ASSERT macros return from the
  // function, which a constructor does not allow.
  explicit AnsiPage(UINT cp) : saved_(GetACP()) { EXPECT_TRUE(PlatformSetCodePages(cp, 0)); }
  ~AnsiPage() { PlatformSetCodePages(saved_, 0); }

 private:
  UINT saved_;
};

// ---------------------------------------------------------------------------
// Conversions of wsprintfW, one call per case.

struct FormatCase {
  const char* name;
  // A table cannot hold a variable argument list, so a case wraps its whole call in a lambda. The
  // lambda must capture nothing, or it would not convert to this function pointer.
  int (*call)(LPWSTR out);
  // Its length is also the return value the test expects, without the terminator.
  const char16_t* expected;
};

// GoogleTest finds this overload through the namespace of the type. Without it, a failure would
// show the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class TextWsprintfTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TextWsprintfTest, Formats) {
  const FormatCase& c = GetParam();
  // The narrow cases rely on this page: the byte E9 in "caf\xE9" has to come out as U+00E9.
  AnsiPage page(1252);
  WCHAR buf[WSPRINTF_LIMIT];
  std::fill(std::begin(buf), std::end(buf), kCanary);
  int n = c.call(buf);
  std::u16string expected(c.expected);
  // The count is clamped to 0..WSPRINTF_LIMIT, so a wrong return value such as -1 fails the
  // comparison instead of reading outside buf.
  EXPECT_EQ(std::u16string(buf, std::min<size_t>(std::max(n, 0), WSPRINTF_LIMIT)), expected);
  EXPECT_EQ(n, static_cast<int>(expected.size()));
  // The filler is not zero, so a zero here must have been written by the call.
  EXPECT_EQ(buf[expected.size()], 0);
}

// Typed pointers make the varargs carry a full pointer; a plain 0 would be passed as an int.
const char* const kNullA = nullptr;
const WCHAR* const kNullW = nullptr;

// Signs and prefixes count towards the width: %05d of -42 gives -0042 and %#06x of 0x1F gives
// 0x001f. The h size keeps the low 16 bits, so 70000 becomes 70000 - 65536 = 4464. Precision also
// cuts the text that stands for a null string, hence "(nu".
INSTANTIATE_TEST_SUITE_P(
    Cases, TextWsprintfTest,
    ::testing::Values(
        FormatCase{"Decimal", [](LPWSTR b) { return wsprintfW(b, u"%d|%i", 42, -7); }, u"42|-7"},
        FormatCase{"IntMin", [](LPWSTR b) { return wsprintfW(b, u"%d", INT32_MIN); }, u"-2147483648"},
        FormatCase{"UnsignedOfNegative", [](LPWSTR b) { return wsprintfW(b, u"%u", -1); }, u"4294967295"},
        FormatCase{"Hex", [](LPWSTR b) { return wsprintfW(b, u"%x %X", 0xBEEFu, 0xBEEFu); }, u"beef BEEF"},
        FormatCase{"HexOfNegative", [](LPWSTR b) { return wsprintfW(b, u"%x", -1); }, u"ffffffff"},
        FormatCase{"AlternateHex", [](LPWSTR b) { return wsprintfW(b, u"%#x %#X %#x", 255u, 255u, 0u); },
                   u"0xff 0XFF 0"},
        // LONG arguments are 32-bit varargs: a wrong 64-bit read would take the
        // zeroed upper half of the register and print 4294967291.
        FormatCase{"LongIs32Bit", [](LPWSTR b) { return wsprintfW(b, u"%ld %d", static_cast<LONG>(-5), 7); },
                   u"-5 7"},
        FormatCase{"LongUnsignedHex",
                   [](LPWSTR b) { return wsprintfW(b, u"%lu %lx %lX", static_cast<DWORD>(3000000000u),
                                                   static_cast<DWORD>(0xDEADBEEF), static_cast<DWORD>(0xABCu)); },
                   u"3000000000 deadbeef ABC"},
        FormatCase{"ShortTruncates", [](LPWSTR b) { return wsprintfW(b, u"%hd %hu %hx", 70000, 65536 + 5, 0x12345); },
                   u"4464 5 2345"},
        FormatCase{"Int64", [](LPWSTR b) { return wsprintfW(b, u"%I64d %I64x", -5000000000LL, 0x123456789ULL); },
                   u"-5000000000 123456789"},
        FormatCase{"WidthRight", [](LPWSTR b) { return wsprintfW(b, u"[%5d]", 42); }, u"[   42]"},
        FormatCase{"WidthLeft", [](LPWSTR b) { return wsprintfW(b, u"[%-5d]", 42); }, u"[42   ]"},
        FormatCase{"ZeroPad", [](LPWSTR b) { return wsprintfW(b, u"%05d", 42); }, u"00042"},
        FormatCase{"ZeroPadNegative", [](LPWSTR b) { return wsprintfW(b, u"%05d", -42); }, u"-0042"},
        FormatCase{"ZeroPadHexWithPrefix", [](LPWSTR b) { return wsprintfW(b, u"%#06x", 0x1Fu); }, u"0x001f"},
        FormatCase{"LeftBeatsZero", [](LPWSTR b) { return wsprintfW(b, u"[%-05d]", 7); }, u"[7    ]"},
        FormatCase{"PrecisionDigits", [](LPWSTR b) { return wsprintfW(b, u"%.3d|%.3d", 5, -5); }, u"005|-005"},
        FormatCase{"NarrowerWidthIgnored", [](LPWSTR b) { return wsprintfW(b, u"%2d", 12345); }, u"12345"},
        FormatCase{"String", [](LPWSTR b) { return wsprintfW(b, u"<%s>", u"Port"); }, u"<Port>"},
        FormatCase{"StringPrecision", [](LPWSTR b) { return wsprintfW(b, u"%.2s|%.0s|", u"abc", u"abc"); },
                   u"ab||"},
        FormatCase{"StringWidth", [](LPWSTR b) { return wsprintfW(b, u"[%5s][%-5s]", u"ab", u"ab"); },
                   u"[   ab][ab   ]"},
        FormatCase{"StringNull", [](LPWSTR b) { return wsprintfW(b, u"%s|%S|%.3s", kNullW, kNullA, kNullW); },
                   u"(null)|(null)|(nu"},
        FormatCase{"NarrowStrings", [](LPWSTR b) { return wsprintfW(b, u"%S %hs %ls", "caf\xE9", "x", u"y"); },
                   u"caf\u00E9 x y"},
        FormatCase{"NarrowStringPrecisionReadsNoFurther",
                   [](LPWSTR b) {
                     // There is no terminating zero, so only the precision of 3 tells the
                     // formatter where to stop reading.
                     static const char unterminated[3] = {'a', 'b', 'c'};
                     return wsprintfW(b, u"%.3S", unterminated);
                   },
                   u"abc"},
        FormatCase{"Characters", [](LPWSTR b) { return wsprintfW(b, u"%c%lc%C%hc", u'\u00E9', u'x', 'y', 'z'); },
                   u"\u00E9xyz"},
        FormatCase{"CharacterWidth", [](LPWSTR b) { return wsprintfW(b, u"[%3c][%-3c]", u'a', u'b'); },
                   u"[  a][b  ]"},
        FormatCase{"Percent", [](LPWSTR b) { return wsprintfW(b, u"100%%"); }, u"100%"},
        FormatCase{"UnknownConversionIsLiteral", [](LPWSTR b) { return wsprintfW(b, u"%z%"); }, u"z"},
        FormatCase{"Pointer",
                   [](LPWSTR b) { return wsprintfW(b, u"%p", reinterpret_cast<void*>(static_cast<uintptr_t>(0xAB12))); },
                   u"000000000000AB12"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Limits.

TEST(TextWsprintfLimitTest, NeverWritesPast1024Characters) {
  std::u16string longText(3000, u'x');
  // The 64 extra slots lie past the limit and catch an overrun without damaging other memory.
  WCHAR buf[WSPRINTF_LIMIT + 64];
  // Each format asks for 3000 characters: by a long argument, by padding a number, or by a
  // left-aligned width.
  for (const char16_t* fmt : {u"%s", u"%3000d", u"%-3000s"}) {
    std::fill(std::begin(buf), std::end(buf), kCanary);
    // The argument must match the conversion, an int for %3000d and a pointer for the other two,
    // since a mismatch in varargs is undefined.
    int n = std::u16string_view(fmt) == u"%3000d" ? wsprintfW(buf, fmt, 1) : wsprintfW(buf, fmt, longText.c_str());
    // The count leaves out the terminator, which takes the last slot within the limit.
    EXPECT_EQ(n, WSPRINTF_LIMIT - 1) << platform::ToUtf8(fmt);
    EXPECT_EQ(buf[WSPRINTF_LIMIT - 1], 0);
    for (size_t i = WSPRINTF_LIMIT; i < std::size(buf); ++i) ASSERT_EQ(buf[i], kCanary) << i;
  }
  // The 8-bit form stops at 1024 bytes.
  std::string longA(3000, 'y');
  char abuf[WSPRINTF_LIMIT + 64];
  std::fill(std::begin(abuf), std::end(abuf), '#');
  EXPECT_EQ(wsprintfA(abuf, "%s", longA.c_str()), WSPRINTF_LIMIT - 1);
  EXPECT_EQ(abuf[WSPRINTF_LIMIT - 1], 0);
  EXPECT_EQ(abuf[WSPRINTF_LIMIT], '#');
}

struct BoundedCase {
  const char* name;
  // Buffer size handed to both forms, terminator included. It must not exceed the 16 slots the
  // test allocates.
  int cch;
  // A cut text reports -1 even though its beginning is stored.
  int result;
  const char16_t* stored;  // nullptr: nothing written
};

void PrintTo(const BoundedCase& c, std::ostream* os) { *os << c.name; }

class TextWnsprintfTest : public ::testing::TestWithParam<BoundedCase> {};

TEST_P(TextWnsprintfTest, StaysInsideTheBuffer) {
  const BoundedCase& c = GetParam();
  WCHAR buf[16];
  std::fill(std::begin(buf), std::end(buf), kCanary);
  EXPECT_EQ(wnsprintfW(buf, c.cch, u"%s-%d", u"abc", 42), c.result);
  // Stays 0 when nothing may be written, so the filler check below then covers the whole buffer.
  size_t used = 0;
  // An untouched buffer has no terminator, and building a string from it would read past its end.
  if (c.stored) {
    EXPECT_EQ(std::u16string(buf), std::u16string(c.stored));
    // Text plus terminator: "abc-4" uses 6 slots, so slots 6 to 15 must still hold the filler.
    used = std::char_traits<char16_t>::length(c.stored) + 1;
  }
  for (size_t i = used; i < std::size(buf); ++i) EXPECT_EQ(buf[i], kCanary) << i;

  char abuf[16];
  std::fill(std::begin(abuf), std::end(abuf), '#');
  EXPECT_EQ(wnsprintfA(abuf, c.cch, "%s-%d", "abc", 42), c.result);
  if (c.stored) {
    EXPECT_EQ(std::string(abuf), platform::ToUtf8(c.stored));
  }
  // The wide count serves here too, because the expected text is ASCII and takes one byte per
  // character.
  for (size_t i = used; i < std::size(abuf); ++i) EXPECT_EQ(abuf[i], '#') << i;
}

// The output "abc-42" has 6 characters.
INSTANTIATE_TEST_SUITE_P(Cases, TextWnsprintfTest,
                         ::testing::Values(BoundedCase{"Roomy", 16, 6, u"abc-42"},
                                           BoundedCase{"ExactFit", 7, 6, u"abc-42"},
                                           BoundedCase{"OneShort", 6, -1, u"abc-4"},
                                           BoundedCase{"OnlyTerminator", 1, -1, u""},
                                           BoundedCase{"Zero", 0, -1, nullptr},
                                           BoundedCase{"Negative", -3, -1, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The 8-bit forms and the va_list forms.

int CallV(LPWSTR buf, LPCWSTR fmt, ...) {
  va_list ap;
  // Turns the variable arguments into the va_list that wvsprintfW takes. The matching va_end has
  // to run in this same function before it returns.
  va_start(ap, fmt);
  int n = wvsprintfW(buf, fmt, ap);
  va_end(ap);
  return n;
}

// Same bridge for the bounded 8-bit form, with cch passed through as the buffer size.
int CallVA(LPSTR buf, int cch, LPCSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = wvnsprintfA(buf, cch, fmt, ap);
  va_end(ap);
  return n;
}

TEST(TextWsprintfATest, EightBitConversions) {
  AnsiPage page(1252);
  char buf[64];
  // In the 8-bit form %S takes a wide string. The pieces add up to 2 + 3 + 2 + 2 + 2 + 2 + 5 = 18
  // bytes, with U+20AC stored as the single byte 80.
  EXPECT_EQ(wsprintfA(buf, "%s|%S|%ls|%hs|%c|%C|%05ld", "a", u"\u00E9\u20AC", u"w", "n", 'c', u'\u00FC',
                      static_cast<LONG>(-12)),
            18);
  EXPECT_STREQ(buf, "a|\xE9\x80|w|n|c|\xFC|-0012");
  // Characters the ANSI code page lacks become its default character.
  EXPECT_EQ(wsprintfA(buf, "%S", u"\u0100x"), 2);
  EXPECT_STREQ(buf, "?x");
  // A size of 5 leaves room for four digits and the terminator, so the number is cut and the
  // result is -1.
  EXPECT_EQ(CallVA(buf, 5, "%d", 123456), -1);
  EXPECT_STREQ(buf, "1234");
}

// Precision counts bytes of output here. Three bytes hold the first two-byte character and half of
// the second; the half is dropped, and the bar brings the count to 3.
TEST(TextWsprintfATest, PrecisionNeverSplitsADoubleByteCharacter) {
  AnsiPage page(932);
  char buf[16];
  // U+65E5 U+672C are 93 FA 96 7B in code page 932.
  EXPECT_EQ(wsprintfA(buf, "%.3S|", u"\u65E5\u672C"), 3);
  EXPECT_STREQ(buf, "\x93\xFA|");
  EXPECT_EQ(wsprintfA(buf, "%.4S", u"\u65E5\u672C"), 4);
  WCHAR wbuf[16];
  // In the wide direction the count is in WCHARs, so four bytes give 2.
  EXPECT_EQ(wsprintfW(wbuf, u"%S", "\x93\xFA\x96\x7B"), 2);
  EXPECT_EQ(std::u16string(wbuf), u"\u65E5\u672C");
}

TEST(TextWsprintfATest, VaListForm) {
  WCHAR buf[32];
  EXPECT_EQ(CallV(buf, u"%s=%u", u"Copies", 3u), 8);
  EXPECT_EQ(std::u16string(buf), u"Copies=3");
}

TEST(TextWsprintfATest, MissingBufferOrFormat) {
  WCHAR buf[4] = {kCanary, kCanary, kCanary, kCanary};
  // The two families differ on a null buffer: wsprintfW reports 0, wnsprintfW reports -1.
  EXPECT_EQ(wsprintfW(nullptr, u"%d", 1), 0);
  EXPECT_EQ(wnsprintfW(nullptr, 10, u"%d", 1), -1);
  // A null format still stores an empty string; the filler in slot 1 shows that nothing more was
  // written.
  EXPECT_EQ(wsprintfW(buf, nullptr), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], kCanary);
}

}  // namespace
