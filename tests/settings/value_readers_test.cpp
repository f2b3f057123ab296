// The readers of settings values: number items, texts with escapes, Yes/No
// words, the source and finisher masks, and the ASCII comparison.
#include "settings/value_readers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/base/utf.h"

namespace {

// A value in a buffer of exactly its size, as the readers get it from a
// profile read; the readers write into it.
std::vector<WCHAR> Buffer(const std::u16string& text) {
  // The vector ends up one element longer than the text. The terminator sits at index text.size(),
  // so a cursor equal to buf.data() plus the size of the value is the furthest legal position.
  std::vector<WCHAR> buf(text.begin(), text.end());
  buf.push_back(0);
  return buf;
}

std::string Show(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[16];
      snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Number items.

struct NumberCase {
  const char* name;
  std::u16string value;
  std::vector<DWORD> items;         // ParseNumber, item by item to the end
  // Kept apart from items because a dash changes only the signed result. Both lists must have the
  // same length, as both readers split the value at the same places.
  std::vector<LONG> signedItems;    // ParseSignedNumber, the same
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumberItemsTest : public ::testing::TestWithParam<NumberCase> {};

// Calls the reader until ValueAtEnd reports the end and collects what it returned. T has to be
// named by the caller, since it appears only in the return type.
template <typename T, typename Reader>
std::vector<T> ReadAll(const std::u16string& value, Reader read) {
  std::vector<WCHAR> buf = Buffer(value);
  LPWSTR pos = buf.data();
  std::vector<T> items;
  // The guard stops a reader that fails to advance after 100 items. The loop then ends with the
  // cursor short of the end, and the next check fails instead of the test hanging.
  for (int guard = 0; !ValueAtEnd(pos) && guard < 100; ++guard) items.push_back(read(&pos));
  EXPECT_TRUE(ValueAtEnd(pos));
  EXPECT_LE(pos, buf.data() + value.size()) << "the cursor stays inside the value";
  return items;
}

TEST_P(NumberItemsTest, ReadsEachItem) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(ReadAll<DWORD>(c.value, ParseNumber), c.items);
  EXPECT_EQ(ReadAll<LONG>(c.value, ParseSignedNumber), c.signedItems);
}

// In a decimal item, characters other than digits are passed over, so 1A2 gives 12. A dash
// anywhere in the item negates the signed result: 1-2 gives 12 unsigned and -12 signed. Each comma
// closes an item, so two leading commas give two zeros, but a comma at the very end opens no
// further item. Hex digits beyond 32 bits push out the high ones: 0x123456789 keeps 0x23456789.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberItemsTest,
    ::testing::Values(NumberCase{"HexAndDecimalAlike", u"0x1F,31", {31, 31}, {31, 31}},
                      NumberCase{"DashInsideAnItem", u"1-2", {12}, {-12}},
                      NumberCase{"CommentEndsTheValue", u"3,2,1,0 ; four items 9,9", {3, 2, 1, 0}, {3, 2, 1, 0}},
                      NumberCase{"BlanksBetweenDigits", u" 1 0 , 2", {10, 2}, {10, 2}},
                      NumberCase{"UpperCasePrefixMixedDigits", u"0XfF", {255}, {255}},
                      NumberCase{"LettersSkippedInDecimal", u"1A2", {12}, {12}},
                      NumberCase{"NegativeHex", u"-0x10", {16}, {-16}},
                      NumberCase{"EmptyItems", u",,5", {0, 0, 5}, {0, 0, 5}},
                      NumberCase{"TrailingComma", u"7,", {7}, {7}},
                      NumberCase{"WrapsAt32Bits", u"0x123456789", {0x23456789}, {0x23456789}},
                      NumberCase{"EmptyValue", u"", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueReadersTest, AReaderAtTheEndKeepsGivingEmptyItems) {
  std::vector<WCHAR> buf = Buffer(u"5;6");
  LPWSTR pos = buf.data();
  EXPECT_EQ(ParseNumber(&pos), 5u);
  // ParseNumber stops on the semicolon and does not step over it. This position is remembered to
  // show that the later readers leave the cursor there.
  LPWSTR end = pos;
  // Must come before the ParseQuotedText call, which may overwrite this character.
  EXPECT_EQ(*end, u';');
  EXPECT_EQ(ParseNumber(&pos), 0u);
  // 2 is the answer for neither Yes nor No, and reading at the end gives it too.
  EXPECT_EQ(ParseYesNo(&pos), 2);
  EXPECT_STREQ(platform::ToUtf8(ParseQuotedText(&pos)).c_str(), "");
  EXPECT_EQ(pos, end + 0) << "the quoted reader cuts the value at ';'";
  EXPECT_EQ(ParseSourceMask(&pos), 0u);
  // Both kinds of null are covered: a cursor that is null, and no cursor at all. Each reads as an
  // empty item.
  LPWSTR none = nullptr;
  EXPECT_EQ(ParseNumber(&none), 0u);
  EXPECT_EQ(ParseNumber(nullptr), 0u);
  EXPECT_TRUE(ValueAtEnd(nullptr));
}

// ---------------------------------------------------------------------------
// Yes/No.

struct YesNoCase {
  const char* name;
  std::u16string value;
  // 1 for Yes, 0 for No, 2 when no such word was found.
  std::vector<INT> results;  // successive reads
};
void PrintTo(const YesNoCase& c, std::ostream* os) { *os << c.name; }

class YesNoTest : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(YesNoTest, ReadsTheWord) {
  std::vector<WCHAR> buf = Buffer(GetParam().value);
  LPWSTR pos = buf.data();
  std::vector<INT> results;
  // The number of reads comes from the expected list and not from ValueAtEnd, so a case can also
  // read past the end. The empty value relies on this to get its single 2.
  for (size_t i = 0; i < GetParam().results.size(); ++i) results.push_back(ParseYesNo(&pos));
  EXPECT_EQ(results, GetParam().results);
}

// The whole word has to match, so Yep and Ye give 2. A read goes on past items that are neither
// word: in "1, 2, No" the first read passes 1 and 2 and returns 0 for No, and the second finds
// nothing left and returns 2.
INSTANTIATE_TEST_SUITE_P(Words, YesNoTest,
                         ::testing::Values(YesNoCase{"Yes", u"Yes", {1}}, YesNoCase{"YesAfterBlank", u" yes", {1}},
                                           YesNoCase{"UpperYes", u"YES", {1}}, YesNoCase{"No", u"No", {0}},
                                           YesNoCase{"LowerNo", u"no", {0}}, YesNoCase{"Yep", u"Yep", {2}},
                                           YesNoCase{"Nein", u"Nein", {2}}, YesNoCase{"Empty", u"", {2}},
                                           YesNoCase{"CommentBeforeTheWord", u"; Yes", {2}},
                                           YesNoCase{"CutYes", u"Ye", {2}},
                                           YesNoCase{"TwoItems", u"No,Yes", {0, 1}},
                                           YesNoCase{"SkipsOverOtherItems", u"1, 2, No", {0, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Quoted texts and escapes.

struct TextCase {
  const char* name;
  std::u16string value;
  std::vector<std::u16string> texts;  // successive reads
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class QuotedTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(QuotedTextTest, ReadsEachText) {
  const TextCase& c = GetParam();
  std::vector<WCHAR> buf = Buffer(c.value);
  LPWSTR pos = buf.data();
  for (const std::u16string& expected : c.texts) {
    LPWSTR text = ParseQuotedText(&pos);
    // An assertion that ends the test, because Show builds a string from the pointer and that must
    // not be null.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Show(text), Show(expected));
    EXPECT_LE(pos, buf.data() + c.value.size());
  }
  // The listed texts must use up the value, so a case that lists too few of them fails here.
  EXPECT_TRUE(ValueAtEnd(pos));
}

// Commas and semicolons count even between quotes. Escapes feed one accumulator that is shifted
// four bits per digit and not cleared between escapes: \x4E\x2D first yields 0x4E, then 0x4E2D,
// and \x4\x1 yields 0x04, then 0x41. Once an escape is decoded, the result holds only decoded
// characters, so ab\x41cd gives just A. A backslash and x without a hex digit after them stay as
// plain text.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuotedTextTest,
    ::testing::Values(
        TextCase{"TwoTexts", u"\"abc\", \"de\"", {u"abc", u"de"}},
        TextCase{"CommaInsideQuotesEndsTheText", u"\"a,b\"", {u"a", u""}},
        TextCase{"SemicolonInsideQuotesEndsTheValue", u"\"a;b\",\"c\"", {u"a"}},
        TextCase{"MissingClosingQuote", u"\"abc", {u"abc"}},
        TextCase{"RestOfTheItemAfterTheQuoteSkipped", u"\"ab\"cd,\"e\"", {u"ab", u"e"}},
        TextCase{"NoQuoteRunsToTheEndOfTheValue", u"ab, cd ; note", {u"ab, cd "}},
        TextCase{"OneEscape", u"\"\\x41\"", {u"A"}},
        TextCase{"EscapesShareTheAccumulator", u"\"\\x4E\\x2D\"", {std::u16string{0x004E, 0x4E2D}}},
        TextCase{"EscapeWritesFromTheStart", u"\"ab\\x41cd\"", {u"A"}},
        TextCase{"BackslashAfterTheFirstDigitEndsTheEscape", u"\"\\x4\\x1\"", {std::u16string{0x0004, 0x0041}}},
        TextCase{"AtMostTwoDigits", u"\"\\x414\"", {u"A"}},
        TextCase{"UpperCaseXLowerCaseDigits", u"\"\\X6a\"", {u"j"}},
        TextCase{"EscapeWithoutDigitsIsNoEscape", u"\"ab\\x\"", {u"ab\\x"}},
        TextCase{"NonHexAfterXIsNoEscape", u"\"\\xG1\"", {u"\\xG1"}},
        TextCase{"BackslashAtTheEnd", u"\"ab\\", {u"ab\\"}},
        TextCase{"EscapeWithoutQuotes", u"\\x41\\x42", {std::u16string{0x41, 0x4142}}},
        TextCase{"EscapeCutByTheClosingQuote", u"\"\\x4\"1", {std::u16string{0x0004}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Masks.

struct MaskCase {
  const char* name;
  std::u16string value;
  std::vector<DWORD> masks;  // successive reads
};
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

// Two empty fixtures over the same case type, so that each reader gets its own list of cases.
class SourceMaskTest : public ::testing::TestWithParam<MaskCase> {};
class FinisherTypeTest : public ::testing::TestWithParam<MaskCase> {};

// Reads one mask per expected entry from the same buffer, then requires the value to be used up.
// This pins down which characters end an item as well as the bits.
template <typename Reader>
void CheckMasks(const MaskCase& c, Reader read) {
  std::vector<WCHAR> buf = Buffer(c.value);
  LPWSTR pos = buf.data();
  for (DWORD expected : c.masks) {
    EXPECT_EQ(read(&pos), expected) << std::hex << "expected 0x" << expected;
    EXPECT_LE(pos, buf.data() + c.value.size());
  }
  EXPECT_TRUE(ValueAtEnd(pos));
}

TEST_P(SourceMaskTest, ReadsTheTokens) { CheckMasks(GetParam(), ParseSourceMask); }
TEST_P(FinisherTypeTest, ReadsTheTokens) {
  // The cast brings the finisher type to DWORD, so CheckMasks can compare both readers' results in
  // the same way.
  CheckMasks(GetParam(), [](LPWSTR* pos) { return static_cast<DWORD>(ParseFinisherType(pos)); });
}

// Bits of well-formed tokens are combined: STK.U_ gives 0x10000 and EJS23L23P_ adds 0x1F000000. A
// malformed TRAY counts as 0xFF. A malformed EJS sets the mask to 0x5F000000, losing earlier bits,
// and still consumes ten characters. In "EJS2 + STK.UD + FIN.U_" those ten reach through STK, so
// .UD is skipped and only FIN.U_ adds 0x40000. A comma ends the item here.
INSTANTIATE_TEST_SUITE_P(
    Tokens, SourceMaskTest,
    ::testing::Values(MaskCase{"BuiltInDefault", DEFAULT_SOURCE_MASK_TEXT, {0x5F0F01FF}},
                      MaskCase{"QuotedDefault", u"\"" DEFAULT_SOURCE_MASK_TEXT u"\"", {0x5F0F01FF}},
                      MaskCase{"TrayOneAndDuplex", u"TRAY.1_______D_", {0x101}},
                      MaskCase{"LowerCaseLetters", u"tray.12345ampdf stk.ud", {0x303FF}},
                      MaskCase{"TrayWrongFlagCharacter", u"TRAY.1X________", {0xFF}},
                      MaskCase{"TrayWrongFixedCharacter", u"TRAX.1_________", {0xFF}},
                      MaskCase{"StackerThenEjs", u"STK.U_ EJS23L23P_", {0x1F010000}},
                      MaskCase{"MalformedEjsDropsEarlierBits", u"TRAY.12345AMPD_ + STK.UD + EJS23X23PS", {0x5F000000}},
                      MaskCase{"MalformedTokenTakesItsLength", u"EJS2 + STK.UD + FIN.U_", {0x5F040000}},
                      MaskCase{"CutShortByTheEnd", u"FIN.U", {0xC0000}},
                      MaskCase{"CutShortByAComma", u"FIN.U,STK.UD", {0xC0000, 0x30000}},
                      MaskCase{"TokensMustBeSeparated", u"STK.UDFIN.UD", {0x30000}},
                      MaskCase{"CommentEndsTheValue", u"STK.UD ; FIN.UD", {0x30000}},
                      MaskCase{"OnlyUnderscores", u"TRAY.__________", {0}},
                      MaskCase{"OtherCharactersSkipped", u"x1+ ?", {0}},
                      MaskCase{"Empty", u"", {0}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Tokens, FinisherTypeTest,
    ::testing::Values(MaskCase{"BuiltInDefault", DEFAULT_FINISHER_TYPE_TEXT, {0x1A01}},
                      MaskCase{"CommaDoesNotEndTheValue", u"PUNCH.2__, TRAY.1____", {0x101}},
                      MaskCase{"MalformedPunchDropsEarlierBits", u"TRAY.12345 PUNCH.X", {0x1}},
                      MaskCase{"MalformedTrayAddsItsBits", u"PUNCH.23_ TRAY.1X", {0x1B03}},
                      MaskCase{"CommentEndsTheValue", u"PUNCH.234 ; TRAY.12345", {0x7}},
                      MaskCase{"QuotesSkipped", u"\"PUNCH.__4\"", {0x4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueReadersTest, MaskReadersZeroTheQuotesAndStopAfterTheirItem) {
  std::vector<WCHAR> buf = Buffer(u"\"STK.UD\",5");
  LPWSTR pos = buf.data();
  EXPECT_EQ(ParseSourceMask(&pos), 0x30000u);
  // With its first character zeroed, the buffer reads as empty from the start, so a value can't be
  // parsed twice from the same buffer.
  EXPECT_EQ(buf[0], 0) << "the opening quote";
  // Getting 5 shows that the mask reader left the cursor beyond the closing quote and the comma.
  EXPECT_EQ(ParseNumber(&pos), 5u);
}

// ---------------------------------------------------------------------------
// ASCII comparison.

struct CompareCase {
  const char* name;
  const char16_t* a;
  const char16_t* b;
  bool equal;
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class CompareAsciiNoCaseTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareAsciiNoCaseTest, Compares) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(CompareAsciiNoCase(c.a, c.b) == 0, c.equal);
  // Equality must not depend on the order of the arguments, which also puts the null text on
  // either side.
  EXPECT_EQ(CompareAsciiNoCase(c.b, c.a) == 0, c.equal);
}

// The bracket and brace (0x5B, 0x7B) and the two accented letters (0xE9, 0xC9) differ by 0x20,
// just like the two cases of an ASCII letter. Folding by that bit alone, without a check for A to
// Z, would wrongly make them equal.
INSTANTIATE_TEST_SUITE_P(Texts, CompareAsciiNoCaseTest,
                         ::testing::Values(CompareCase{"LettersFold", u"VEK cl4100 qc", u"VEK CL4100 QC", true},
                                           CompareCase{"PrefixDiffers", u"abc", u"abcd", false},
                                           CompareCase{"NonAsciiLettersDoNotFold", u"\u00e9", u"\u00c9", false},
                                           CompareCase{"PunctuationComparedAsItIs", u"a[", u"A{", false},
                                           CompareCase{"NullIsEmpty", u"", nullptr, true},
                                           CompareCase{"DifferentLetters", u"ZDHK", u"ZDHX", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ValueReadersTest, CompareAsciiNoCaseOrdersAfterFolding) {
  // Without folding, a (0x61) against A (0x41) would decide the result and make it positive. Only
  // after folding do c and d decide.
  EXPECT_LT(CompareAsciiNoCase(u"abc", u"ABD"), 0);
  // When one text is the start of the other, the longer one is greater.
  EXPECT_GT(CompareAsciiNoCase(u"abcd", u"ABC"), 0);
}

}  // namespace
