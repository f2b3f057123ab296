// Conversions between UTF-16 and the code pages.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/text.h"

namespace {

// Fills wide buffers before a call, so that a unit still holding this value afterwards shows that
// the call did not write there.
constexpr WCHAR kCanary = 0xCCCC;

// Restores the process's code pages after a test.
class TextCodePageTest : public ::testing::Test {
 protected:
  // The code pages belong to the whole process, so a test that sets them would otherwise change
  // what later tests see.
  void SetUp() override {
    acp_ = GetACP();
    oemcp_ = GetOEMCP();
  }
  void TearDown() override { PlatformSetCodePages(acp_, oemcp_); }
  UINT acp_ = 0, oemcp_ = 0;
};

// Asks for the size with a null output, then converts into exactly that many units and expects the
// same count, so each use also checks that the two calls agree. A result of 0 becomes the marker
// text, which makes a failed call show up as a mismatch in the caller's comparison.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return u"<failed>";
  std::u16string out(static_cast<size_t>(n), kCanary);
  EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

// The counterpart of ToWide, with the same two calls. Both receive usedDefault, so the caller sees
// the value left by the converting call. For CP_UTF8, usedDefault and defaultChar must stay null,
// because that page refuses either one and the result would be the marker text.
std::string ToBytes(UINT cp, const std::u16string& text, BOOL* usedDefault = nullptr, DWORD flags = 0,
                    const char* defaultChar = nullptr) {
  int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, defaultChar,
                              usedDefault);
  if (n <= 0) return "<failed>";
  std::string out(static_cast<size_t>(n), '#');
  EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n, defaultChar,
                                usedDefault),
            n);
  return out;
}

// ---------------------------------------------------------------------------
// Text that every code page carries both ways.

struct RoundTripCase {
  const char* name;
  UINT cp;
  // The bytes and the text must be exact inverses. A character that is only written through a best
  // fit or a default character cannot be listed here.
  std::string bytes;
  std::u16string text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of a dump of the object's bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class TextRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TextRoundTripTest, ConvertsBothWays) {
  const RoundTripCase& c = GetParam();
  EXPECT_EQ(ToWide(c.cp, c.bytes), c.text);
  // Starts as TRUE so that the check for FALSE proves that the call stored a value.
  BOOL used = TRUE;
  if (c.cp == CP_UTF8) {
    EXPECT_EQ(ToBytes(c.cp, c.text), c.bytes);
  } else {
    EXPECT_EQ(ToBytes(c.cp, c.text, &used), c.bytes);
    EXPECT_FALSE(used);
  }
}

// The Utf8 case has characters of 1, 2, 3 and 4 bytes, so 10 bytes become 5 units, the last two
// being a surrogate pair. EmbeddedNul passes its length of 3 explicitly, since a string built from
// the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRoundTripTest,
    ::testing::Values(
        RoundTripCase{"Ansi1252", 1252, "caf\xE9 \x80 \x93q\x94", u"caf\u00E9 \u20AC \u201Cq\u201D"},
        // Bytes 1252 leaves unassigned stand for the C1 controls of the same value.
        RoundTripCase{"Ansi1252Unassigned", 1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
        RoundTripCase{"Oem437", 437, "\x82\x9B\xB0", u"\u00E9\u00A2\u2591"},
        RoundTripCase{"Oem850", 850, "\x82\x9B\xD5", u"\u00E9\u00F8\u0131"},
        RoundTripCase{"Japanese932", 932, "\x93\xFA\x96\x7B", u"\u65E5\u672C"},
        // 0x5C stays a backslash, alone and as the trail byte of a pair.
        RoundTripCase{"Backslash932", 932, "C:\\\x95\x5C\\x", u"C:\\\u8868\\x"},
        RoundTripCase{"HalfwidthKatakana932", 932, "\xB1\xDF", u"\uFF71\uFF9F"},
        RoundTripCase{"Chinese936", 936, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
        RoundTripCase{"Korean949", 949, "\xC7\xD1\xB1\xB9", u"\uD55C\uAD6D"},
        RoundTripCase{"Chinese950", 950, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},
        RoundTripCase{"Utf8", CP_UTF8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600"},
        RoundTripCase{"EmbeddedNul", 1252, std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// Every byte of a single-byte code page comes back unchanged.
TEST_F(TextCodePageTest, SingleBytePagesRoundTripEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  for (UINT cp : {1252u, 437u, 850u}) {
    std::u16string text = ToWide(cp, all);
    // Byte and unit counts must match before the way back is tried: 255 bytes give 255 units, one
    // for each byte.
    ASSERT_EQ(text.size(), all.size()) << cp;
    BOOL used = TRUE;
    EXPECT_EQ(ToBytes(cp, text, &used), all) << cp;
    EXPECT_FALSE(used) << cp;
  }
}

// Every unit of the Basic Multilingual Plane is written as iconv writes it
// in each single-byte page, and a unit iconv refuses gets the byte that
// reads back as it (the platform's own additions) or the default character.
TEST_F(TextCodePageTest, SingleBytePagesWriteEveryUnitAsIconvDoes) {
  for (auto [cp, name] : {std::pair<UINT, const char*>{1252, "CP1252"}, {437, "CP437"}, {850, "CP850"}}) {
    iconv_t cd = iconv_open(name, "UTF-16LE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
    // The page's own decoding of each byte, indexed by the byte. It is searched below for units
    // that iconv refuses.
    std::u16string decoded[256];
    for (int b = 1; b < 256; ++b) decoded[b] = ToWide(cp, std::string(1, static_cast<char>(b)));
    int wrong = 0;
    // Stops after five mismatches in a page, so that a wrong table does not flood the log with
    // thousands of failures.
    for (uint32_t u = 1; u < 0x10000 && wrong < 5; ++u) {
      // A lone surrogate is half of a character, so iconv has no answer to compare with.
      // DefaultCharacterIsReported covers lone surrogates in page 1252.
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      char16_t in = static_cast<char16_t>(u);
      char out[8];
      char* ip = reinterpret_cast<char*>(&in);
      char* op = out;
      size_t il = 2, ol = sizeof out;
      // A call with null buffers puts the descriptor back in its initial state, so a refused unit
      // cannot affect the next one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      std::string want;
      // Success needs both no error and all input consumed. ol counts the room left, so the output
      // length is the difference: U+00E9 in CP1252 takes ol from 8 to 7, which leaves the single
      // byte 0xE9 in want.
      if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0) {
        want.assign(out, sizeof out - ol);
      } else {
        // Looks for a byte that decodes to this unit, taking the lowest one. For example, byte
        // 0x81 of page 1252 decodes to U+0081, so if iconv refuses U+0081 the expected output is
        // still 0x81 and not the default character.
        for (int b = 1; b < 256 && want.empty(); ++b)
          if (decoded[b] == std::u16string(1, in)) want = std::string(1, static_cast<char>(b));
        if (want.empty()) want = "?";
      }
      BOOL used = FALSE;
      const std::string got = ToBytes(cp, std::u16string(1, in), &used);
      if (got != want) {
        ++wrong;
        ADD_FAILURE() << name << " U+" << std::hex << u << ": " << got.size() << " bytes, first 0x"
                      << (got.empty() ? 0 : static_cast<unsigned char>(got[0]));
      }
    }
    iconv_close(cd);
  }
}

// Whatever a double-byte page writes for a character without a best fit
// reads back as that character.
TEST_F(TextCodePageTest, DoubleBytePagesReadBackWhatTheyWrite) {
  for (UINT cp : {932u, 936u, 949u, 950u}) {
    int checked = 0;
    for (uint32_t u = 1; u < 0x10000; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      WCHAR w = static_cast<WCHAR>(u);
      char bytes[4];
      BOOL used = FALSE;
      // Best fits must be off here, because they do not read back as the same character: U+00A5 in
      // 932 would become 0x5C, which reads back as a backslash.
      int n = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, &w, 1, bytes, sizeof bytes, nullptr, &used);
      ASSERT_GT(n, 0);
      // The default character was written, so the page has no code for this unit and there is
      // nothing to read back.
      if (used) continue;
      WCHAR back[2] = {0, 0};
      // The flag makes an unassigned code fail here instead of turning into a replacement
      // character. The buffer has room for two units, so a code that wrongly decodes to two is
      // reported as a count of 2.
      ASSERT_EQ(MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes, n, back, 2), 1) << cp << " U+" << std::hex << u;
      ASSERT_EQ(back[0], w) << cp << " U+" << std::hex << u;
      ++checked;
    }
    // Guards against an empty success: if the page wrote the default character for nearly
    // everything, the loop would skip those units and no check above would fail.
    EXPECT_GT(checked, 8000) << cp;
  }
}

// ---------------------------------------------------------------------------
// Invalid input: replaced, or refused with MB_ERR_INVALID_CHARS.

struct InvalidCase {
  const char* name;
  UINT cp;
  std::string bytes;
  // The text expected with flags of 0. With MB_ERR_INVALID_CHARS the same bytes must give no
  // result at all.
  std::u16string replaced;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class TextInvalidInputTest : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(TextInvalidInputTest, ReplacesOrRefuses) {
  const InvalidCase& c = GetParam();
  EXPECT_EQ(ToWide(c.cp, c.bytes), c.replaced);
  // Large enough for every case, so the failure below cannot come from a short buffer.
  WCHAR buf[16];
  // Clears the error left by earlier calls, so that the code checked below must come from this
  // one.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()), buf, 16),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// In UTF-8, a cut-off but valid beginning gives one U+FFFD, so E2 82 before z becomes a single
// replacement and z is kept. Bytes that cannot start or continue a sequence are replaced one by
// one: ED does not allow A0 after it, so ED A0 80 gives three, and F4 90 80 80 gives four. The
// replacement depends on the page: U+30FB in 932, a question mark in 936 and 949.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextInvalidInputTest,
    ::testing::Values(
        InvalidCase{"Utf8LoneContinuation", CP_UTF8, "a\x80z", u"a\uFFFDz"},
        InvalidCase{"Utf8TruncatedSequence", CP_UTF8, "a\xE2\x82z", u"a\uFFFDz"},
        InvalidCase{"Utf8TruncatedAtEnd", CP_UTF8, "a\xF0\x9F\x98", u"a\uFFFD"},
        InvalidCase{"Utf8Overlong", CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},
        InvalidCase{"Utf8Surrogate", CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        InvalidCase{"Utf8BeyondLastCodePoint", CP_UTF8, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        InvalidCase{"Utf8InvalidByte", CP_UTF8, "\xFF", u"\uFFFD"},
        InvalidCase{"LeadAtEnd932", 932, "a\x82", u"a\u30FB"},
        // A lead byte before a byte that cannot trail is invalid by itself;
        // the next byte is kept.
        InvalidCase{"LeadBeforeNonTrail932", 932, "\x82\x22z", u"\u30FB\"z"},
        InvalidCase{"UnassignedPair932", 932, "\x85\x40", u"\u30FB"},
        InvalidCase{"LeadAtEnd936", 936, "\xD6", u"?"},
        InvalidCase{"LeadBeforeNonTrail949", 949, "\xC7\x20", u"? "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Sizes and buffers.

TEST_F(TextCodePageTest, MinusOneCountsTheTerminator) {
  WCHAR w[8];
  std::fill(std::begin(w), std::end(w), kCanary);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, w, 8), 4);
  EXPECT_EQ(std::u16string(w), u"abc");
  // Three letters and the terminator fill w[0] to w[3], so w[4] is the first unit that must stay
  // untouched.
  EXPECT_EQ(w[4], kCanary);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, w, 8), 3);  // no terminator without -1

  char a[8];
  std::fill(std::begin(a), std::end(a), '#');
  // The count is in bytes, not characters: two for U+65E5, one for x and one for the terminator.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5x", -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5x", -1, a, 8, nullptr, nullptr), 4);
  EXPECT_STREQ(a, "\x93\xFAx");
  EXPECT_EQ(a[4], '#');
}

struct ShortBufferCase {
  const char* name;
  UINT cp;
  std::u16string text;
  int size;     // the buffer given, smaller than needed
  int written;  // the bytes filled with whole characters before giving up
};

void PrintTo(const ShortBufferCase& c, std::ostream* os) { *os << c.name; }

class TextShortBufferTest : public ::testing::TestWithParam<ShortBufferCase> {};

TEST_P(TextShortBufferTest, FailsWithoutWritingPastTheBuffer) {
  const ShortBufferCase& c = GetParam();
  char a[16];
  std::fill(std::begin(a), std::end(a), '#');
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(c.cp, 0, c.text.data(), static_cast<int>(c.text.size()), a, c.size, nullptr, nullptr),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Checking starts at written, not at size, so room that was offered but too small for the next
  // character must stay untouched too. In the DoubleByte case the first pair fills a[0] and a[1],
  // the second does not fit in the one byte left, and a[2] must still be '#'.
  for (int i = c.written; i < 16; ++i) EXPECT_EQ(a[i], '#') << i;

  // The way back, into a buffer one character short.
  std::string bytes = ToBytes(c.cp, c.text);
  // The full length in units, taken from a conversion that succeeds. A case needs at least two
  // units, because units - 1 would otherwise be 0, and a size of 0 asks for the length instead of
  // failing.
  int units = static_cast<int>(ToWide(c.cp, bytes).size());
  WCHAR w[16];
  std::fill(std::begin(w), std::end(w), kCanary);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(c.cp, 0, bytes.data(), static_cast<int>(bytes.size()), w, units - 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  for (int i = units - 1; i < 16; ++i) EXPECT_EQ(w[i], kCanary) << i;
}

// Utf8FourBytes needs 1 + 4 bytes and gets 4, so only the letter is written. Utf8ThreeBytes needs
// 6 and gets 5, so one character of 3 bytes is written.
INSTANTIATE_TEST_SUITE_P(Cases, TextShortBufferTest,
                         ::testing::Values(ShortBufferCase{"SingleByte", 1252, u"abcdef", 3, 3},
                                           // A pair is never split.
                                           ShortBufferCase{"DoubleByte", 932, u"\u65E5\u672C", 3, 2},
                                           ShortBufferCase{"Utf8FourBytes", CP_UTF8, u"a\U0001F600", 4, 1},
                                           ShortBufferCase{"Utf8ThreeBytes", CP_UTF8, u"\u20AC\u20AC", 5, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Default characters.

TEST_F(TextCodePageTest, DefaultCharacterIsReported) {
  BOOL used = FALSE;
  EXPECT_EQ(ToBytes(1252, u"a\u0100b", &used), "a?b");
  EXPECT_TRUE(used);
  // The caller's default character takes the place of the page's own question mark.
  EXPECT_EQ(ToBytes(1252, u"a\u0100b", &used, 0, "*"), "a*b");
  EXPECT_TRUE(used);
  // One default character for a surrogate pair, one for each lone surrogate.
  EXPECT_EQ(ToBytes(1252, u"\U0001F600|\xD800|\xDC00", &used), "?|?|?");
  EXPECT_TRUE(used);
  // A double-byte default character: U+30FB is 81 45 in 932.
  EXPECT_EQ(ToBytes(932, u"x\u00E9", &used, 0, "\x81\x45"), "x\x81\x45");
  EXPECT_TRUE(used);
  // used is still TRUE from the conversions above, so this shows that a conversion without a
  // default character sets it back to FALSE.
  EXPECT_EQ(ToBytes(437, u"abc", &used), "abc");
  EXPECT_FALSE(used);
}

TEST_F(TextCodePageTest, BestFitUnlessRefused) {
  BOOL used = TRUE;
  // The yen sign has no code in 932; its best fit is the byte 0x5C.
  EXPECT_EQ(ToBytes(932, u"\u00A5", &used), "\x5C");
  // A best fit does not count as a default character, so used becomes FALSE although the byte
  // reads back as a different character.
  EXPECT_FALSE(used);
  EXPECT_EQ(ToBytes(932, u"\u00A5", &used, WC_NO_BEST_FIT_CHARS), "?");
  EXPECT_TRUE(used);
}

// Either argument alone is enough for a refusal, so each is passed once with the other null. The
// calls go directly to WideCharToMultiByte because ToBytes would hide the returned 0 behind its
// marker text.
TEST_F(TextCodePageTest, Utf8RefusesDefaultCharacterArguments) {
  char a[8];
  BOOL used = FALSE;
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, a, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, a, 8, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A lone surrogate becomes U+FFFD, or fails when asked to.
  EXPECT_EQ(ToBytes(CP_UTF8, u"\xD800"), "\xEF\xBF\xBD");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xD800", 1, a, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// ---------------------------------------------------------------------------
// Refused arguments.

struct ArgumentCase {
  const char* name;
  // A plain function pointer, so a case's lambda cannot capture anything. That is why the output
  // buffers are globals.
  int (*call)();
  DWORD error;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class TextArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(TextArgumentTest, FailsWithTheError) {
  const ArgumentCase& c = GetParam();
  // Every case returns 0, so only the error code tells one kind of refusal from another, and it
  // has to be cleared first.
  SetLastError(0);
  EXPECT_EQ(c.call(), 0);
  EXPECT_EQ(GetLastError(), c.error);
}

// Shared output for the argument cases. Eight elements are more than the single letter needs, so a
// short buffer cannot be the reason for a refusal.
WCHAR g_w[8];
char g_a[8];

// The cases separate bad arguments from bad flags, which have their own error code. A count of -1
// means terminated text, so -2 is the first negative count without a meaning. WC_ERR_INVALID_CHARS
// is refused for 1252, although CP_UTF8 accepts it in the test above.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextArgumentTest,
    ::testing::Values(
        ArgumentCase{"UnknownCodePage", [] { return MultiByteToWideChar(12345, 0, "a", 1, g_w, 8); },
                     ERROR_INVALID_PARAMETER},
        ArgumentCase{"UnknownCodePageBack", [] { return WideCharToMultiByte(2, 0, u"a", 1, g_a, 8, nullptr, nullptr); },
                     ERROR_INVALID_PARAMETER},
        ArgumentCase{"NullSource", [] { return MultiByteToWideChar(1252, 0, nullptr, 1, g_w, 8); },
                     ERROR_INVALID_PARAMETER},
        ArgumentCase{"ZeroCount", [] { return MultiByteToWideChar(1252, 0, "a", 0, g_w, 8); },
                     ERROR_INVALID_PARAMETER},
        ArgumentCase{"CountBelowMinusOne", [] { return MultiByteToWideChar(1252, 0, "a", -2, g_w, 8); },
                     ERROR_INVALID_PARAMETER},
        ArgumentCase{"NegativeOutput", [] { return MultiByteToWideChar(1252, 0, "a", 1, g_w, -1); },
                     ERROR_INVALID_PARAMETER},
        ArgumentCase{"NullOutputWithSize", [] { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 8); },
                     ERROR_INVALID_PARAMETER},
        ArgumentCase{"NullSourceBack", [] { return WideCharToMultiByte(1252, 0, nullptr, 1, g_a, 8, nullptr, nullptr); },
                     ERROR_INVALID_PARAMETER},
        ArgumentCase{"Utf8WithPrecomposed", [] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, g_w, 8); },
                     ERROR_INVALID_FLAGS},
        ArgumentCase{"PrecomposedAndComposite",
                     [] { return MultiByteToWideChar(1252, MB_PRECOMPOSED | MB_COMPOSITE, "a", 1, g_w, 8); },
                     ERROR_INVALID_FLAGS},
        ArgumentCase{"InvalidCharsFlagOutsideUtf8",
                     [] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, g_a, 8, nullptr, nullptr); },
                     ERROR_INVALID_FLAGS}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The process's code pages.

TEST_F(TextCodePageTest, AnsiAndOemPagesAreSettable) {
  // The two pages are chosen so that the results tell them apart: byte 0x9B is U+00F8 in 850 but
  // U+00A2 in 437. CP_ACP and CP_THREAD_ACP both follow the ANSI page, and CP_OEMCP follows the
  // OEM page.
  ASSERT_TRUE(PlatformSetCodePages(932, 850));
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 850u);
  EXPECT_EQ(ToWide(CP_ACP, "\x93\xFA"), u"\u65E5");
  EXPECT_EQ(ToWide(CP_THREAD_ACP, "\x93\xFA"), u"\u65E5");
  EXPECT_EQ(ToWide(CP_OEMCP, "\x9B"), u"\u00F8");
  // This call takes no page argument and uses the current ANSI page, so the same byte stops being
  // a lead byte once 1252 is set below.
  EXPECT_TRUE(IsDBCSLeadByte(0x93));

  ASSERT_TRUE(PlatformSetCodePages(1252, 0));  // 0 keeps the OEM page
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 850u);
  EXPECT_FALSE(IsDBCSLeadByte(0x93));

  // The ANSI page is unknown while the OEM page is valid. The call must refuse both together,
  // which is why the OEM page is still expected to be 850 afterwards.
  EXPECT_FALSE(PlatformSetCodePages(1234, 437));
  // CP_OEMCP is an alias for a page and not a page itself, so it cannot be set as the ANSI page.
  EXPECT_FALSE(PlatformSetCodePages(CP_OEMCP, 0));
  EXPECT_EQ(GetOEMCP(), 850u);
}

TEST_F(TextCodePageTest, DefaultsComeFromTheEnvironment) {
  // In this style the child runs the test program again instead of continuing from a fork, so it
  // does not inherit pages that the parent has already read. It does inherit the environment, so
  // even the GetACP call in SetUp sees the values set before each EXPECT_EXIT.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process starts afresh and reads the variables at first use.
  setenv("ZD_ACP", "932", 1);
  setenv("ZD_OEMCP", "850", 1);
  // The child reports its result through the exit code, 0 when both pages match, which is what the
  // parent checks.
  EXPECT_EXIT(std::exit(GetACP() == 932 && GetOEMCP() == 850 ? 0 : 1), ::testing::ExitedWithCode(0), "");
  // A value that is not a page falls back to 1252, and an unset variable gives 437.
  setenv("ZD_ACP", "not-a-page", 1);
  unsetenv("ZD_OEMCP");
  EXPECT_EXIT(std::exit(GetACP() == 1252 && GetOEMCP() == 437 ? 0 : 1), ::testing::ExitedWithCode(0), "");
  // Keeps the unusable value from reaching processes started by later tests. ZD_OEMCP is already
  // unset at this point.
  unsetenv("ZD_ACP");
}

struct LeadByteCase {
  const char* name;
  UINT cp;
  BYTE byte;
  bool lead;
};

void PrintTo(const LeadByteCase& c, std::ostream* os) { *os << c.name; }

class TextLeadByteTest : public ::testing::TestWithParam<LeadByteCase> {};

TEST_P(TextLeadByteTest, Classifies) {
  const LeadByteCase& c = GetParam();
  // Compares with TRUE itself, so a lead byte must give exactly that value and not just something
  // nonzero.
  EXPECT_EQ(IsDBCSLeadByteEx(c.cp, c.byte), c.lead ? TRUE : FALSE);
}

// The 932 cases sit at the edges of its two lead ranges, 0x81 to 0x9F and 0xE0 to 0xFC; the bytes
// A0 and B1 between them are not lead bytes. In UTF-8, 0xE3 begins a three-byte sequence but is
// still no lead byte, because the term applies to double-byte pages.
INSTANTIATE_TEST_SUITE_P(Cases, TextLeadByteTest,
                         ::testing::Values(LeadByteCase{"Japanese81", 932, 0x81, true},
                                           LeadByteCase{"Japanese9F", 932, 0x9F, true},
                                           LeadByteCase{"JapaneseKatakanaA0", 932, 0xA0, false},
                                           LeadByteCase{"JapaneseKatakanaB1", 932, 0xB1, false},
                                           LeadByteCase{"JapaneseE0", 932, 0xE0, true},
                                           LeadByteCase{"JapaneseFC", 932, 0xFC, true},
                                           LeadByteCase{"JapaneseFD", 932, 0xFD, false},
                                           LeadByteCase{"JapaneseAscii", 932, 0x5C, false},
                                           LeadByteCase{"Chinese81", 936, 0x81, true},
                                           LeadByteCase{"Korean80", 949, 0x80, false},
                                           LeadByteCase{"TraditionalFE", 950, 0xFE, true},
                                           LeadByteCase{"Ansi1252", 1252, 0x81, false},
                                           LeadByteCase{"Utf8", CP_UTF8, 0xE3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextCodePageTest, CodePageInformation) {
  CPINFO info;
  ASSERT_TRUE(GetCPInfo(932, &info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  EXPECT_EQ(info.DefaultChar[0], '?');
  // Pairs of first and last lead byte, ended by zeros. The comparison covers the whole array, so
  // the unused entries must be zero as well.
  const BYTE leads[MAX_LEADBYTES] = {0x81, 0x9F, 0xE0, 0xFC};
  EXPECT_EQ(std::memcmp(info.LeadByte, leads, sizeof leads), 0);
  ASSERT_TRUE(GetCPInfo(1252, &info));
  EXPECT_EQ(info.MaxCharSize, 1u);
  // A zero in the first entry means that the page has no lead byte ranges.
  EXPECT_EQ(info.LeadByte[0], 0);
  ASSERT_TRUE(GetCPInfo(CP_UTF8, &info));
  EXPECT_EQ(info.MaxCharSize, 4u);
  SetLastError(0);
  EXPECT_FALSE(GetCPInfo(4242, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(IsDBCSLeadByteEx(4242, 0x81));
  EXPECT_TRUE(IsValidCodePage(949));
  // CP_ACP is accepted by the conversions as an alias for the current ANSI page, but it is not
  // itself a code page.
  EXPECT_FALSE(IsValidCodePage(CP_ACP));
}

// The first use of a code page from many threads at once builds it once and
// gives every thread the same answer.
TEST_F(TextCodePageTest, FirstUseFromManyThreads) {
  const std::string bytes = "\xC7\xD1\xB1\xB9";
  // Sized before the threads start, so the vector never reallocates and each thread writes only
  // its own element. No lock is needed for the results.
  std::vector<std::u16string> results(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&results, &bytes, i] {
      // Each pass overwrites the previous result, so the check at the end sees the twentieth
      // conversion of each thread.
      for (int k = 0; k < 20; ++k) results[i] = platform::MultiByteToUtf16(949, bytes);
    });
  // All threads must finish before the results are read, and before the locals they hold by
  // reference go out of scope.
  for (std::thread& t : threads) t.join();
  for (const std::u16string& r : results) EXPECT_EQ(r, u"\uD55C\uAD6D");
}

}  // namespace
