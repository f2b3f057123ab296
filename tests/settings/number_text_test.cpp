// Number texts: decimal and fixed-point numbers, and page lists.
#include "settings/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/utf.h"

namespace {

// Checks the number and page-list text functions by running tables of cases through them. A row
// holds the input and the expected answer; the suite hands the rows one at a time to a TEST_P
// body, which calls the function and compares its return value and the text or number it wrote.
// Output variables are often preset to odd values, so that a function that writes nothing, or too
// much, is caught. Texts are compared as UTF-8, which this helper makes of the platform's WCHAR
// strings.
std::string Utf8(const WCHAR* text) { return platform::ToUtf8(text); }

// Works for a case struct with a `name` member. googletest makes the name part of the test's name,
// so it has to be unique in its suite and is kept to letters and digits.
template <typename T>
std::string CaseName(const ::testing::TestParamInfo<T>& info) {
  return std::string(info.param.name);
}

// ---------------------------------------------------------------------------
// Decimal numbers.

struct DecimalCase {
  const char* name;
  LONG value;
  const char* text;
};
// googletest finds this by argument type; without it a failing test would print the struct as raw
// bytes instead of the case's name.
void PrintTo(const DecimalCase& c, std::ostream* os) { *os << c.name; }

class FormatDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(FormatDecimalTest, WritesTheDigits) {
  WCHAR out[NUMBER_TEXT_CHARS];
  // The last check reads out[n + 1]. For the longest text, "-2147483648", n is 11, the terminator
  // is out[11] and the element read is out[12], so NUMBER_TEXT_CHARS has to be at least 13 here.
  std::fill(std::begin(out), std::end(out), static_cast<WCHAR>(0xBEEF));
  INT n = FormatDecimal(GetParam().value, out);
  EXPECT_EQ(Utf8(out), GetParam().text);
  EXPECT_EQ(n, static_cast<INT>(strlen(GetParam().text)));
  EXPECT_EQ(out[n + 1], 0xBEEF) << "nothing after the terminator";
}

// Smallest is the edge: its magnitude, 2147483648, does not fit in a LONG, so plain negation
// before taking the digits would overflow.
INSTANTIATE_TEST_SUITE_P(Values, FormatDecimalTest,
                         ::testing::Values(DecimalCase{"Zero", 0, "0"}, DecimalCase{"Positive", 2159, "2159"},
                                           DecimalCase{"Negative", -42, "-42"},
                                           DecimalCase{"Largest", INT32_MAX, "2147483647"},
                                           DecimalCase{"Smallest", INT32_MIN, "-2147483648"}),
                         CaseName<DecimalCase>);

struct SignedTextCase {
  const char* name;
  const char16_t* text;
  LONG value;
};
void PrintTo(const SignedTextCase& c, std::ostream* os) { *os << c.name; }

class ParseSignedDecimalTest : public ::testing::TestWithParam<SignedTextCase> {};

TEST_P(ParseSignedDecimalTest, ReadsTheNumber) { EXPECT_EQ(ParseSignedDecimal(GetParam().text), GetParam().value); }

// "  -12x" skips two blanks, takes the minus, reads 12 and stops at the x. A tab is not a blank
// here, and a second sign ends the reading before a digit is seen; both give 0, as empty and null
// texts do.
INSTANTIATE_TEST_SUITE_P(Texts, ParseSignedDecimalTest,
                         ::testing::Values(SignedTextCase{"BlanksAndMinus", u"  -12x", -12},
                                           SignedTextCase{"Plus", u"+7", 7},
                                           SignedTextCase{"OnlyBlanksAreSkipped", u"\t5", 0},
                                           SignedTextCase{"OneSignOnly", u"--5", 0},
                                           SignedTextCase{"StopsAtABlank", u"12 3", 12},
                                           SignedTextCase{"Empty", u"", 0}, SignedTextCase{"Null", nullptr, 0}),
                         CaseName<SignedTextCase>);

struct LeadingCase {
  const char* name;
  const char16_t* text;
  INT digits;
  DWORD value;
};
void PrintTo(const LeadingCase& c, std::ostream* os) { *os << c.name; }

class ParseLeadingDigitsTest : public ::testing::TestWithParam<LeadingCase> {};

TEST_P(ParseLeadingDigitsTest, CountsTheDigits) {
  DWORD value = 12345;
  EXPECT_EQ(ParseLeadingDigits(GetParam().text, &value), GetParam().digits);
  EXPECT_EQ(value, GetParam().value);
}

// The count is of characters read, not of significant digits: "007" counts 3. Eleven nines exceed
// 4294967295, so the value stops at 0xFFFFFFFF while the count still runs to 11.
INSTANTIATE_TEST_SUITE_P(Texts, ParseLeadingDigitsTest,
                         ::testing::Values(LeadingCase{"DigitsThenText", u"123abc", 3, 123},
                                           LeadingCase{"NoDigits", u"abc", 0, 0},
                                           LeadingCase{"NoSign", u"-5", 0, 0},
                                           LeadingCase{"NoBlanks", u" 5", 0, 0},
                                           LeadingCase{"LeadingZeros", u"007", 3, 7},
                                           LeadingCase{"Saturates", u"99999999999", 11, 0xFFFFFFFFu}),
                         CaseName<LeadingCase>);

// ---------------------------------------------------------------------------
// Fixed-point numbers.

struct FixedCase {
  const char* name;
  DWORD value;
  INT fractionDigits;
  const char* text;
};
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.name; }

class FormatFixedPointTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixedPointTest, Prints) {
  WCHAR out[NUMBER_TEXT_CHARS];
  INT n = FormatFixedPoint(out, GetParam().value, GetParam().fractionDigits);
  EXPECT_EQ(Utf8(out), GetParam().text);
  EXPECT_EQ(n, static_cast<INT>(strlen(GetParam().text)));
}

// Zeros are put in front until a digit stands before the point: 5 with 2 fraction digits gives
// 0.05. A request for 12 fraction digits is cut to 9, which gives eight zeros and the 5.
INSTANTIATE_TEST_SUITE_P(Values, FormatFixedPointTest,
                         ::testing::Values(FixedCase{"OneFractionDigit", 2159, 1, "215.9"},
                                           FixedCase{"ZeroBeforeThePoint", 5, 2, "0.05"},
                                           FixedCase{"ZeroWithAFraction", 0, 1, "0.0"},
                                           FixedCase{"ZeroAlone", 0, 0, "0"},
                                           FixedCase{"ZerosInsideKept", 12000, 1, "1200.0"},
                                           FixedCase{"Largest", 99999, 2, "999.99"},
                                           FixedCase{"WholeNumber", 100, 2, "1.00"},
                                           FixedCase{"NoFraction", 7, 0, "7"},
                                           FixedCase{"BeyondFiveDigits", 4294967295u, 0, "4294967295"},
                                           FixedCase{"FractionDigitsHeldToNine", 5, 12, "0.000000005"}),
                         CaseName<FixedCase>);

// The smallest LONG is written as a subtraction because the literal 2147483648 does not fit an
// int. -5 with two fraction digits has to come out as -0.05: the sign goes before the added zero.
TEST(NumberTextTest, SignedFixedPointPutsTheSignBeforeTheMagnitude) {
  struct Row {
    LONG value;
    INT fractionDigits;
    const char* text;
  } rows[] = {{2159, 1, "215.9"}, {-2159, 1, "-215.9"}, {-5, 2, "-0.05"}, {0, 1, "0.0"}, {-2147483647 - 1, 0, "-2147483648"}};
  for (const Row& r : rows) {
    WCHAR out[NUMBER_TEXT_CHARS];
    INT n = FormatSignedFixedPoint(out, r.value, r.fractionDigits);
    EXPECT_EQ(Utf8(out), r.text) << r.value;
    EXPECT_EQ(n, static_cast<INT>(strlen(r.text))) << r.value;
  }
}

struct ScaledCase {
  const char* name;
  const char16_t* text;
  INT fractionDigits;
  // 0 when the text was read, 1 when it was refused; a refused text leaves 0 in value.
  INT result;
  DWORD value;
};
void PrintTo(const ScaledCase& c, std::ostream* os) { *os << c.name; }

class ParseScaledDecimalTest : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(ParseScaledDecimalTest, Reads) {
  DWORD value = 777;
  EXPECT_EQ(ParseScaledDecimal(GetParam().text, GetParam().fractionDigits, &value), GetParam().result);
  EXPECT_EQ(value, GetParam().value);
}

// Digits past those wanted are dropped, not rounded: 2159.9 with none wanted gives 2159. They are
// still checked, so the x in "1.234x" refuses the text although 1.23 was complete before it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseScaledDecimalTest,
    ::testing::Values(ScaledCase{"FurtherDigitsDropped", u"12.345", 2, 0, 1234},
                      ScaledCase{"NoPoint", u"12", 2, 0, 1200},
                      ScaledCase{"MissingDigitsCountAsZero", u"1.5", 2, 0, 150},
                      ScaledCase{"PointWithoutDigits", u"1.", 2, 0, 100},
                      ScaledCase{"NoWholeDigits", u".5", 1, 0, 5},
                      ScaledCase{"NoFractionDigitsWanted", u"2159.9", 0, 0, 2159},
                      ScaledCase{"Empty", u"", 2, 0, 0},
                      ScaledCase{"LetterAfterTheFraction", u"1.2x", 2, 1, 0},
                      ScaledCase{"LetterAmongFurtherDigits", u"1.234x", 2, 1, 0},
                      ScaledCase{"SecondPoint", u"1.2.3", 1, 1, 0},
                      ScaledCase{"NoSign", u"-1", 1, 1, 0},
                      ScaledCase{"NoBlanks", u" 1", 1, 1, 0},
                      ScaledCase{"Saturates", u"99999999999", 0, 0, 0xFFFFFFFFu}),
    CaseName<ScaledCase>);

TEST(NumberTextTest, ParseScaledShortRefusesValuesAbove32767) {
  SHORT value = 5;
  EXPECT_EQ(ParseScaledShort(u"3276.7", 1, &value), 0);
  EXPECT_EQ(value, 32767);
  EXPECT_EQ(ParseScaledShort(u"3276.8", 1, &value), 1);
  EXPECT_EQ(value, 0);
  // The refusal above left 0, so the preset is renewed; otherwise the next check for 0 would prove
  // nothing.
  value = 5;
  EXPECT_EQ(ParseScaledShort(u"1.2x", 1, &value), 1);
  EXPECT_EQ(value, 0);
  // Scaled by 10 this is 4294967297, which is 1 in 32 bits. Comparing only the wrapped result with
  // 32767 would accept it.
  EXPECT_EQ(ParseScaledShort(u"429496729.7", 1, &value), 1) << "a value that wraps 32 bits";
}

// ---------------------------------------------------------------------------
// Page lists.

struct PageListCase {
  const char* name;
  std::u16string text;
  WORD result;
  std::u16string normalized;  // the text after NormalizePageRanges
};
void PrintTo(const PageListCase& c, std::ostream* os) { *os << c.name; }

class PageListTest : public ::testing::TestWithParam<PageListCase> {};

TEST_P(PageListTest, NormalizesOrRefuses) {
  const PageListCase& c = GetParam();
  std::vector<WCHAR> buf(c.text.begin(), c.text.end());
  // The normalized text can be longer than the one given: "998-" has 4 characters, "998-999" has
  // 7. The added characters are zero, so the text is terminated too.
  buf.resize(c.text.size() + 16, 0);
  EXPECT_EQ(NormalizePageRanges(buf.data(), static_cast<DWORD>(buf.size())), c.result);
  EXPECT_EQ(Utf8(buf.data()), platform::ToUtf8(c.normalized));
  // The list written reads back as the same pages (page 0 is never written).
  if (c.result == PAGE_RANGES_OK) {
    // Neither array is initialised: ParsePageRanges has to write the full set, zeros included, for
    // the comparison below to hold.
    WORD before[PAGE_SET_WORDS], after[PAGE_SET_WORDS];
    ParsePageRanges(c.text.c_str(), before);
    EXPECT_EQ(ParsePageRanges(buf.data(), after), PAGE_RANGES_OK);
    // Bit 0 of word 0 is page 0. "-5" sets pages 0 to 5, 0x003F, but is written as "1-5", which
    // reads back as 0x003E; clearing the bit makes the two comparable.
    before[0] &= 0xFFFE;
    EXPECT_EQ(std::vector<WORD>(before, before + PAGE_SET_WORDS), std::vector<WORD>(after, after + PAGE_SET_WORDS));
  }
}

// A blank ends a number, so " 1 2 , 9 " is pages 1, 2 and 9, not 12 and 9. In the first list 4
// falls inside 3-5 and 7- runs to 999. Refused lists keep their text unchanged.
INSTANTIATE_TEST_SUITE_P(Lists, PageListTest,
                         ::testing::Values(PageListCase{"SortedAndMerged", u"7-,3-5,1,4", 0, u"1,3-5,7-999"},
                                           PageListCase{"ReversedRange", u"5-3", 0, u"3-5"},
                                           PageListCase{"DashAfterARange", u"1-3-5", 0xFFFF, u"1-3-5"},
                                           PageListCase{"PageAbove999", u"1000", 0xFFFE, u"1000"},
                                           PageListCase{"OpenRangeBeforeAComma", u"2,4-,9", 0, u"2,4-999"},
                                           PageListCase{"LeadingDashStartsAtZero", u"-5", 0, u"1-5"},
                                           PageListCase{"PageZeroNotWritten", u"0", 0, u""},
                                           PageListCase{"TwoPagesMakeARun", u"3,4", 0, u"3-4"},
                                           PageListCase{"BlanksSkipped", u" 1 2 , 9 ", 0, u"1-2,9"},
                                           PageListCase{"EmptyItems", u"1,,3", 0, u"1,3"},
                                           PageListCase{"LastPage", u"998-", 0, u"998-999"},
                                           PageListCase{"OtherCharacter", u"1;2", 0xFFFF, u"1;2"},
                                           PageListCase{"Empty", u"", 0, u""}),
                         CaseName<PageListCase>);

TEST(NumberTextTest, PageSetLayout) {
  WORD set[PAGE_SET_WORDS];
  ASSERT_EQ(ParsePageRanges(u"17,-2", set), PAGE_RANGES_OK);
  EXPECT_EQ(set[0], 0x0007) << "pages 0..2";
  EXPECT_EQ(set[1], 0x0002) << "page 17 is bit 1 of word 1";
  EXPECT_TRUE(PageInSet(set, 17));
  EXPECT_FALSE(PageInSet(set, 3));
  EXPECT_FALSE(PageInSet(set, 1000));
  ASSERT_EQ(ParsePageRanges(u"999", set), PAGE_RANGES_OK);
  EXPECT_EQ(set[62], 0x0080) << "page 999 is bit 7 of word 62";
  EXPECT_EQ(set[63], 0);
}

TEST(NumberTextTest, NormalizedListThatDoesNotFitLeavesTheText) {
  WCHAR text[4] = u"1-";
  // The result "1-999" needs 6 characters with its terminator and the buffer has 4.
  EXPECT_EQ(NormalizePageRanges(text, 4), PAGE_RANGES_BAD_LIST);
  EXPECT_EQ(Utf8(text), "1-");
  EXPECT_EQ(NormalizePageRanges(text, 0), PAGE_RANGES_BAD_LIST);
  EXPECT_EQ(Utf8(text), "1-");
}

TEST(NumberTextTest, LongestListFitsItsOwnBuffer) {
  // Every other page: nothing merges, so the list is written back as it is.
  std::u16string list;
  // The 500 odd pages take 5 + 90 + 1350 digits and 499 commas, 1944 characters, so the buffer
  // below is 1945 with the terminator and has no room to spare.
  for (int page = 1; page <= 999; page += 2) {
    if (!list.empty()) list += u',';
    list += platform::FromUtf8(std::to_string(page));
  }
  std::vector<WCHAR> buf(list.begin(), list.end());
  buf.push_back(0);
  EXPECT_EQ(NormalizePageRanges(buf.data(), static_cast<DWORD>(buf.size())), PAGE_RANGES_OK);
  EXPECT_EQ(std::u16string(buf.data()), list);
}

}  // namespace
