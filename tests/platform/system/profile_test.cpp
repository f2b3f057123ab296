// The profile (INI file) functions: result counts and cutting, value rules,
// encodings, writes and deletes, and files shared between processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/system/ini_file.h"
#include "platform/system/machine.h"
#include "platform/system/profile.h"
#include "tests/support/fresh_machine.h"

namespace {

using zdtest::FreshMachine;

// Checks the profile functions from both sides of the disk: a test either puts exact bytes into a
// file by its Linux path and reads them through the platform's calls, or writes through those
// calls and compares the file's bytes. Result counts, cutting and number parsing run as tables of
// cases over a small fixed file. The other tests rewrite, move or swap files between reads, and
// the last two fork writers that share one file with another process. The tests build on a fixture
// that sets the code page and gives short helpers for putting, getting and reading, with kIni as
// the file when none is named.
constexpr const char16_t* kIni = u"C:\\ProgramData\\test.ini";
// Fills buffers before a call. A unit that still holds this value was not written, and a zero
// found in its place must have come from the function under test.
constexpr WCHAR kGuard = 0xBEEF;

// Builds the bytes expected on disk: the mark FF FE, then each unit with its low byte first.
// U+4E2D, for example, becomes 2D 4E. Units are copied one by one, so embedded NULs survive when
// the view includes them.
std::string Utf16LeBytes(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

class ProfileTest : public FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    // Expected bytes below rest on this setting: ü must be written as the single byte FC, and a
    // stored E9 must read back as é.
    PlatformSetCodePages(1252, 0);  // the 8-bit cases are written in code page 1252
  }
  // Binary mode keeps line ends just as the test spells them. An existing file is emptied and
  // refilled in place, so it stays the same file under the same name, which the in-place rewrite
  // tests rely on. The temporary stream closes at the end of the statement, so the bytes are out
  // before the next read.
  void Put(const std::string& bytes, const char16_t* file = kIni) {
    std::ofstream(Linux(file), std::ios::binary) << bytes;
  }
  // A missing file gives the same empty string as an empty one; a test that must tell them apart
  // also asks Exists.
  std::string Get(const char16_t* file = kIni) {
    std::ifstream in(Linux(file), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const char16_t* file) {
    struct stat st;
    return stat(Linux(file).c_str(), &st) == 0;
  }
  // The string is built from the returned count, not up to the first NUL, so a null key gives the
  // whole name list with its separators. With 512 units of room a longer value comes back cut to
  // 511, so long values need a direct call. The last error stays readable by the caller.
  std::u16string Read(const char16_t* section, const char16_t* key, const char16_t* def = u"",
                      const char16_t* file = kIni) {
    WCHAR buf[512];
    DWORD n = GetPrivateProfileStringW(section, key, def, buf, 512, file);
    return std::u16string(buf, n);
  }
};

// ---------------------------------------------------------------------------
// Results of GetPrivateProfileStringW: values, key lists and section lists,
// with the default and with every interesting buffer size.

const char kSample[] =
    "; a comment before any section\r\n"
    "orphan=never read\r\n"
    "[Alpha]\r\n"
    "  Key1   =   value one   \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mixed=\"abc'\r\n"
    "Inline=12 ; not a comment\r\n"
    "  ; Commented=1\r\n"
    "Empty=\r\n"
    "Bare\r\n"
    "Dup=first\r\n"
    "DUP=second\r\n"
    "[ Small ]\r\n"
    "a=1\r\n"
    "bc=2\r\n"
    "[alpha]\r\n"
    "Key1=shadowed\r\n"
    "Extra=in the second section\r\n"
    "[Unterminated\n"
    "u=3\n";

// One call and its outcome. The expected text spells out its closing NULs so that they are
// compared too, while the count leaves out the last one: the list a, NUL, bc, NUL, NUL has 6 units
// and a result of 5.
struct StringCase {
  const char* name;
  const char16_t* section;
  const char16_t* key;
  const char16_t* def;
  DWORD size;
  std::u16string expected;  // the characters that must be in the buffer
  DWORD result;
  // The last error after the call; it is not compared when the size is 0.
  DWORD error;
};
// Found by googletest through its name and argument types, so a failing case prints its name
// instead of a dump of the struct's bytes.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class ProfileStringTest : public ProfileTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(ProfileStringTest, CopiesWithThePlatformsCounts) {
  const StringCase& c = GetParam();
  Put(kSample);
  // The buffer is 8 units longer than the function is told. Those extra units must still hold the
  // guard afterwards, and they give size 0 a valid pointer as well.
  std::vector<WCHAR> buf(c.size + 8, kGuard);
  // A value that no case expects, so ERROR_SUCCESS in a case proves that the call set the last
  // error itself and did not merely leave it alone.
  SetLastError(12345);
  DWORD n = GetPrivateProfileStringW(c.section, c.key, c.def, buf.data(), c.size, kIni);
  EXPECT_EQ(n, c.result);
  EXPECT_EQ(std::u16string(buf.data(), c.expected.size()), c.expected);
  for (size_t i = c.size; i < buf.size(); ++i) ASSERT_EQ(buf[i], kGuard) << "written past the buffer at " << i;
  if (c.size > 0) {
    EXPECT_EQ(GetLastError(), c.error);
  }
}

using namespace std::string_literals;
// The s suffix matters: without it a literal would end at its first NUL. A cut value keeps size
// minus 1 characters, so "value one" in 9 units gives "value on" and 8. A cut list needs two NULs
// at its end, so the keys a and bc in 5 units give a, NUL, b and a count of 3. A cut default still
// reports ERROR_FILE_NOT_FOUND, not ERROR_MORE_DATA: the missing name outranks the cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileStringTest,
    ::testing::Values(
        // A value of 9 characters.
        StringCase{"ValueFits", u"Alpha", u"Key1", u"d", 64, u"value one\0"s, 9, ERROR_SUCCESS},
        StringCase{"ValueExact", u"Alpha", u"Key1", u"d", 10, u"value one\0"s, 9, ERROR_SUCCESS},
        StringCase{"ValueExactMinus1", u"Alpha", u"Key1", u"d", 9, u"value on\0"s, 8, ERROR_MORE_DATA},
        StringCase{"ValueSize2", u"Alpha", u"Key1", u"d", 2, u"v\0"s, 1, ERROR_MORE_DATA},
        StringCase{"ValueSize1", u"Alpha", u"Key1", u"d", 1, u"\0"s, 0, ERROR_MORE_DATA},
        StringCase{"ValueSize0", u"Alpha", u"Key1", u"d", 0, u""s, 0, 0},
        // Defaults.
        StringCase{"DefaultTrailingBlanksRemoved", u"Alpha", u"Nope", u"  dflt \t ", 64, u"  dflt\0"s, 6,
                   ERROR_FILE_NOT_FOUND},
        StringCase{"NullDefaultIsEmpty", u"Alpha", u"Nope", nullptr, 64, u"\0"s, 0, ERROR_FILE_NOT_FOUND},
        StringCase{"DefaultCut", u"Nowhere", u"k", u"default", 4, u"def\0"s, 3, ERROR_FILE_NOT_FOUND},
        StringCase{"CommentIsNoKey", u"Alpha", u"Commented", u"d", 64, u"d\0"s, 1, ERROR_FILE_NOT_FOUND},
        StringCase{"OrphanBeforeSectionsUnread", u"", u"orphan", u"d", 64, u"d\0"s, 1, ERROR_FILE_NOT_FOUND},
        // Value rules.
        StringCase{"QuotesRemovedInsideKept", u"Alpha", u"Quoted", u"d", 64, u"  spaced  \0"s, 10, ERROR_SUCCESS},
        StringCase{"SingleQuotes", u"Alpha", u"Single", u"d", 64, u"x\0"s, 1, ERROR_SUCCESS},
        StringCase{"UnmatchedQuotesKept", u"Alpha", u"Mixed", u"d", 64, u"\"abc'\0"s, 5, ERROR_SUCCESS},
        StringCase{"InlineSemicolonKept", u"Alpha", u"Inline", u"d", 64, u"12 ; not a comment\0"s, 18,
                   ERROR_SUCCESS},
        StringCase{"EmptyValueIsNotTheDefault", u"Alpha", u"Empty", u"d", 64, u"\0"s, 0, ERROR_SUCCESS},
        StringCase{"BareWordIsAnEmptyKey", u"Alpha", u"Bare", u"d", 64, u"\0"s, 0, ERROR_SUCCESS},
        StringCase{"FirstDuplicateKeyWins", u"Alpha", u"dup", u"d", 64, u"first\0"s, 5, ERROR_SUCCESS},
        StringCase{"FirstDuplicateSectionWins", u"ALPHA", u"KEY1", u"d", 64, u"value one\0"s, 9, ERROR_SUCCESS},
        StringCase{"SecondSectionUnread", u"alpha", u"Extra", u"d", 64, u"d\0"s, 1, ERROR_FILE_NOT_FOUND},
        StringCase{"SectionNameTrimmed", u"small", u" bc ", u"d", 64, u"2\0"s, 1, ERROR_SUCCESS},
        StringCase{"UnterminatedSectionLine", u"Unterminated", u"u", u"d", 64, u"3\0"s, 1, ERROR_SUCCESS},
        // Key list of [Small]: "a\0bc\0\0" takes 6 characters.
        StringCase{"KeysFit", u"Small", nullptr, u"d", 64, u"a\0bc\0\0"s, 5, ERROR_SUCCESS},
        StringCase{"KeysExact", u"Small", nullptr, u"d", 6, u"a\0bc\0\0"s, 5, ERROR_SUCCESS},
        StringCase{"KeysExactMinus1", u"Small", nullptr, u"d", 5, u"a\0b\0\0"s, 3, ERROR_MORE_DATA},
        StringCase{"KeysCutAtName", u"Small", nullptr, u"d", 4, u"a\0\0\0"s, 2, ERROR_MORE_DATA},
        StringCase{"KeysSize2", u"Small", nullptr, u"d", 2, u"\0\0"s, 0, ERROR_MORE_DATA},
        StringCase{"KeysSize1", u"Small", nullptr, u"d", 1, u"\0"s, 0, ERROR_MORE_DATA},
        StringCase{"KeysSize0", u"Small", nullptr, u"d", 0, u""s, 0, 0},
        StringCase{"KeysSkipCommentsAndDuplicates", u"Alpha", nullptr, u"d", 128,
                   u"Key1\0Quoted\0Single\0Mixed\0Inline\0Empty\0Bare\0Dup\0\0"s, 47, ERROR_SUCCESS},
        StringCase{"KeysOfMissingSectionGiveDefault", u"Nowhere", nullptr, u"dflt ", 64, u"dflt\0\0"s, 4,
                   ERROR_FILE_NOT_FOUND},
        // Section list: "Alpha\0Small\0Unterminated\0\0" takes 26 characters.
        StringCase{"SectionsOncePerName", nullptr, nullptr, u"d", 64, u"Alpha\0Small\0Unterminated\0\0"s, 25,
                   ERROR_SUCCESS},
        StringCase{"SectionsExact", nullptr, u"ignored", u"d", 26, u"Alpha\0Small\0Unterminated\0\0"s, 25,
                   ERROR_SUCCESS},
        StringCase{"SectionsExactMinus1", nullptr, nullptr, u"d", 25, u"Alpha\0Small\0Unterminate\0\0"s, 23,
                   ERROR_MORE_DATA}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, MissingFileGivesDefaultAndEmptyLists) {
  WCHAR buf[16];
  EXPECT_EQ(Read(u"S", u"k", u"none  "), u"none");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Refilled before each list call, so the zero checked in the first unit must have been written
  // by that call.
  std::fill(buf, buf + 16, kGuard);
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 16, kIni), 0u);
  EXPECT_EQ(buf[0], 0);
  std::fill(buf, buf + 16, kGuard);
  EXPECT_EQ(GetPrivateProfileSectionW(u"S", buf, 16, kIni), 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", 77, kIni), 77u);
}

TEST_F(ProfileTest, NamesFoldLatinLettersToo) {
  // Written as UTF-16 because Ł has no place in code page 1252. Case is folded letter by letter,
  // and ß stands unchanged in both spellings of the section name.
  Put(Utf16LeBytes(u"[Größe]\r\nÉtat=1\r\nŁódź=2\r\n"));
  EXPECT_EQ(Read(u"GRÖßE", u"éTAT"), u"1");
  EXPECT_EQ(Read(u"größe", u"ŁÓDŹ"), u"2");
  // Keys written later keep the spelling of the existing names.
  ASSERT_TRUE(WritePrivateProfileStringW(u"GRÖßE", u"ÉTAT", u"3", kIni));
  EXPECT_EQ(Get(), Utf16LeBytes(u"[Größe]\r\nÉtat=3\r\nŁódź=2\r\n"));
}

// A name that a NUL cuts short is read up to the NUL, trimmed like any
// other: every name the lists give reads back by that name.
TEST_F(ProfileTest, NamesCutAtANulReadBackAsListed) {
  Put(Utf16LeBytes(u"[Sec \0tail]\r\nkey \0rest=5\r\nbare \0x\r\n"s));
  WCHAR buf[64];
  // Three letters and their NUL make 4; the list's closing NUL is not counted. The blank before
  // the embedded NUL is trimmed only after the cut, which turns "Sec " into "Sec".
  ASSERT_EQ(GetPrivateProfileSectionNamesW(buf, 64, kIni), 4u);
  EXPECT_EQ(std::u16string(buf, 5), u"Sec\0\0"s);
  ASSERT_EQ(GetPrivateProfileStringW(u"Sec", nullptr, u"", buf, 64, kIni), 9u);
  EXPECT_EQ(std::u16string(buf, 10), u"key\0bare\0\0"s);
  // The equals sign stands after the NUL, yet it still divides the line: the name is cut to "key"
  // and the value 5 is kept.
  EXPECT_EQ(Read(u"Sec", u"key"), u"5");
  EXPECT_EQ(Read(u"Sec", u"bare"), u"");
}

// ---------------------------------------------------------------------------
// GetPrivateProfileSectionW.

struct SectionCase {
  // Same conventions as StringCase: the expected text includes both closing NULs, and the result
  // leaves out the last one.
  const char* name;
  const char16_t* section;
  DWORD size;
  std::u16string expected;
  DWORD result;
};
void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.name; }

class ProfileSectionTest : public ProfileTest, public ::testing::WithParamInterface<SectionCase> {};

// Entries come back as name=value with comments and blank lines left out. Two units are held back
// for the closing NULs, so 9 units for a=1 and bc=2 leave room for 7: a=1, NUL, bc=. Unlike a
// single value read, quotes around a value stay.
TEST_P(ProfileSectionTest, ListsEntries) {
  const SectionCase& c = GetParam();
  Put("[Small]\r\na=1\r\nbc=2\r\n[Mixed]\r\n  k  =  v  \r\n; gone\r\n\r\nq=\"x\"\r\nbare\r\n[Empty]\r\n; only a comment\r\n");
  std::vector<WCHAR> buf(c.size + 8, kGuard);
  EXPECT_EQ(GetPrivateProfileSectionW(c.section, buf.data(), c.size, kIni), c.result);
  EXPECT_EQ(std::u16string(buf.data(), c.expected.size()), c.expected);
  for (size_t i = c.size; i < buf.size(); ++i) ASSERT_EQ(buf[i], kGuard) << "written past the buffer at " << i;
}

// [Small] gives "a=1\0bc=2\0\0": 10 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileSectionTest,
    ::testing::Values(SectionCase{"Fits", u"small", 64, u"a=1\0bc=2\0\0"s, 9},
                      SectionCase{"Exact", u"Small", 10, u"a=1\0bc=2\0\0"s, 9},
                      SectionCase{"ExactMinus1", u"Small", 9, u"a=1\0bc=\0\0"s, 7},
                      SectionCase{"Size2", u"Small", 2, u"\0\0"s, 0},
                      SectionCase{"Size1", u"Small", 1, u"\0"s, 0},
                      SectionCase{"Size0", u"Small", 0, u""s, 0},
                      SectionCase{"BlanksAroundEqualsGoQuotesStay", u"Mixed", 64, u"k=v\0q=\"x\"\0bare\0\0"s, 15},
                      SectionCase{"OnlyComments", u"Empty", 64, u"\0\0"s, 0},
                      SectionCase{"Missing", u"Nowhere", 64, u"\0\0"s, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// GetPrivateProfileIntW.

struct IntCase {
  const char* name;
  // A null pointer leaves the line out altogether, while an empty string writes "n=" with nothing
  // after it. Both end in the default.
  const char* value;  // nullptr: no such key
  // Unsigned like the function's result, so -5 is expected as 4294967291.
  UINT expected;
};
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }

class ProfileIntTest : public ProfileTest, public ::testing::WithParamInterface<IntCase> {};

// The default of 99 tells two outcomes apart: text that is present but has no leading number gives
// 0, while a missing key or an empty value gives 99. The key is stored as n and asked for as N, so
// each case also depends on names matching without regard to case.
TEST_P(ProfileIntTest, ReadsTheLeadingNumber) {
  const IntCase& c = GetParam();
  Put(std::string("[S]\r\n") + (c.value ? std::string("n=") + c.value + "\r\n" : std::string()));
  EXPECT_EQ(GetPrivateProfileIntW(u"S", u"N", 99, kIni), c.expected);
}

// Digits are read up to the first other character, so 0x10 stops at the x and gives 0. The number
// wraps at 32 bits: 4294967297 is 2 to the 32nd plus 1 and gives 1.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileIntTest,
                         ::testing::Values(IntCase{"Plain", "42", 42}, IntCase{"Blanks", "   8   ", 8},
                                           IntCase{"TrailingText", "12abc", 12},
                                           IntCase{"Negative", "-5", static_cast<UINT>(-5)},
                                           IntCase{"Plus", "+7", 7}, IntCase{"Quoted", "'42'", 42},
                                           IntCase{"HexIsNotRead", "0x10", 0}, IntCase{"NotANumber", "abc", 0},
                                           IntCase{"SignAlone", "-", 0}, IntCase{"BlankAfterSign", "- 5", 0},
                                           IntCase{"Wraps", "4294967297", 1}, IntCase{"EmptyValue", "", 99},
                                           IntCase{"MissingKey", nullptr, 99}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Writes.

TEST_F(ProfileTest, WriteCreatesAnsiFileAndSection) {
  // The file does not exist yet, so this call picks its encoding: 8-bit text without a mark, with
  // ü as one byte.
  ASSERT_TRUE(WritePrivateProfileStringW(u"MixedCase", u"Key", u"v\u00FC", kIni));
  EXPECT_EQ(Get(), "[MixedCase]\r\nKey=v\xFC\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"k", u"1", kIni));
  EXPECT_EQ(Get(), "[MixedCase]\r\nKey=v\xFC\r\n[Other]\r\nk=1\r\n");
  EXPECT_EQ(Read(u"mixedcase", u"KEY"), u"v\u00FC");
}

TEST_F(ProfileTest, ReplaceKeepsPlaceAndAddGoesAfterLastEntry) {
  Put("; head\n[S]\nKey = old ; note\nother=1\n\n[T]\nx=1\n");
  // The whole line is rebuilt as name=value: the stored spelling Key stays, but the blanks around
  // the equals sign go, and so does "; note", which was part of the old value.
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"KEY", u"new", kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"Added", u"2", kIni));
  // Added lands after other=1 and before the blank line that separates the sections. Lines that
  // were not touched also change from LF to CRLF, since the write puts out the whole file again.
  EXPECT_EQ(Get(), "; head\r\n[S]\r\nKey=new\r\nother=1\r\nAdded=2\r\n\r\n[T]\r\nx=1\r\n");
}

// The value ends at the first CR or LF. Written whole, the text after it would become a section
// and a key of its own.
TEST_F(ProfileTest, WriteCutsValueAtLineEnd) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"one\r\n[Injected]\r\nx=1", kIni));
  EXPECT_EQ(Get(), "[S]\r\nk=one\r\n");
}

TEST_F(ProfileTest, NullValueDeletesKeyNullKeyDeletesEverySectionOfTheName) {
  Put("[A]\r\nk=1\r\nK=2\r\nm=3\r\n[B]\r\n; keep me\r\nb=1\r\n[a]\r\nz=9\r\n");
  // Deletes both k and K, as the names match without regard to case; a read would have seen only
  // the first.
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k", nullptr, kIni));
  EXPECT_EQ(Get(), "[A]\r\nm=3\r\n[B]\r\n; keep me\r\nb=1\r\n[a]\r\nz=9\r\n");
  // The later section [a] goes together with [A]. Had it stayed, its z would now be readable as
  // the first section of that name, which the last line of this test rules out.
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", nullptr, nullptr, kIni));
  EXPECT_EQ(Get(), "[B]\r\n; keep me\r\nb=1\r\n");
  EXPECT_EQ(Read(u"A", u"z", u"gone"), u"gone");
}

TEST_F(ProfileTest, DeleteOnMissingFileCreatesIt) {
  // The driver makes sure its settings file exists by deleting a section.
  ASSERT_FALSE(Exists(kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Dummy", nullptr, nullptr, kIni));
  // Needed besides the comparison of contents, because Get returns an empty string for a missing
  // file too.
  ASSERT_TRUE(Exists(kIni));
  EXPECT_EQ(Get(), "");
  // Deleting a key from a section that is not there succeeds and must not leave an empty [S]
  // behind.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", nullptr, kIni));
  EXPECT_EQ(Get(), "");
}

TEST_F(ProfileTest, FlushAndBadArguments) {
  // With all three names null the call only flushes: it succeeds and creates no file, unlike the
  // delete in the test before.
  EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, kIni));
  EXPECT_FALSE(Exists(kIni));
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", kIni));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WritePrivateProfileSectionW(nullptr, u"k=v\0"s.c_str(), kIni));
}

TEST_F(ProfileTest, WriteFailsWithThePlatformsErrors) {
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\NoSuchFolder\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  SetLastError(0);
  // A delete has nothing to remove here but fails like a write, because it too would have to
  // create the file.
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", nullptr, u"C:\\NoSuchFolder\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  SetLastError(0);
  // The path names a folder, which cannot be opened as a settings file.
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\Windows\\System32"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"D:\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(ProfileTest, WriteSectionReplacesCreatesAndDeletes) {
  Put("[S]\r\nold=1\r\n; old comment\r\nold2=2\r\n\r\n[T]\r\nt=1\r\n");
  // The literal carries one NUL after each entry, and c_str adds the one that closes the list.
  // Entries are stored as given, so "b = 2" keeps its blanks. The old entries and the comment go,
  // but the blank line before [T] stays.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"s", u"a=1\0b = 2\0"s.c_str(), kIni));
  EXPECT_EQ(Get(), "[S]\r\na=1\r\nb = 2\r\n\r\n[T]\r\nt=1\r\n");
  ASSERT_TRUE(WritePrivateProfileSectionW(u"New", u"n=1\0\0"s.c_str(), kIni));
  EXPECT_EQ(Read(u"NEW", u"n"), u"1");
  // An empty list still creates the section header, whereas the null pointer passed for T below
  // deletes the section.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"Empty", u"\0"s.c_str(), kIni));
  EXPECT_EQ(Read(u"Empty", nullptr, u"missing"), u"");  // present, without keys
  ASSERT_TRUE(WritePrivateProfileSectionW(u"T", nullptr, kIni));
  EXPECT_EQ(Get(), "[S]\r\na=1\r\nb = 2\r\n\r\n[New]\r\nn=1\r\n[Empty]\r\n");
}

// ---------------------------------------------------------------------------
// Encodings.

TEST_F(ProfileTest, Utf16FileStaysUtf16) {
  // The two-byte mark alone settles the encoding of an otherwise empty file. The character written
  // next does not exist in code page 1252, so it would not survive in an 8-bit file.
  Put("\xFF\xFE");  // created as UTF-16 beforehand
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"\u4E2D", kIni));
  EXPECT_EQ(Get(), Utf16LeBytes(u"[S]\r\nk=\u4E2D\r\n"));
  EXPECT_EQ(Read(u"S", u"k"), u"\u4E2D");
}

TEST_F(ProfileTest, Utf16BigEndianIsReadAndKept) {
  // The last line has no line end, so the write below must first close it before j can start a
  // line of its own.
  Put("\xFE\xFF\0[\0S\0]\0\n\0k\0=\x4E\x2D"s);
  EXPECT_EQ(Read(u"S", u"k"), u"\u4E2D");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"j", u"1", kIni));
  // The digit 1 is spelled as a hex escape because a plain 1 right after the NUL escape would be
  // read as part of an octal number.
  EXPECT_EQ(Get(), "\xFE\xFF\0[\0S\0]\0\r\0\n\0k\0=\x4E\x2D\0\r\0\n\0j\0=\0\x31\0\r\0\n"s);
}

TEST_F(ProfileTest, Utf8WithBomStaysUtf8) {
  Put("\xEF\xBB\xBF[S]\nk=\xC3\xA9\n");
  EXPECT_EQ(Read(u"S", u"k"), u"\u00E9");
  // Shows that the mark governs what is written as well: ü becomes C3 BC here, where an unmarked
  // file would get the single byte FC.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"j", u"\u00FC", kIni));
  EXPECT_EQ(Get(), "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\r\nj=\xC3\xBC\r\n");
}

TEST_F(ProfileTest, EightBitFileIsAnsiCodePage) {
  Put("[S]\nk=\xE9t\xE9\n");
  EXPECT_EQ(Read(u"S", u"k"), u"\u00E9t\u00E9");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"\u00FC", kIni));
  EXPECT_EQ(Get(), "[S]\r\nk=\xFC\r\n");
}

TEST_F(ProfileTest, DamagedFilesReadWhatCanBeRead) {
  // Odd byte count in UTF-16: the last byte is dropped.
  Put(Utf16LeBytes(u"[S]\r\nk=v\r\n") + "\x41");
  EXPECT_EQ(Read(u"S", u"k"), u"v");
  // NULs end the value read from a line; the rest of the file still reads.
  Put("[S]\nk=v\0junk\nz=1\n[\0T]\nt=2\n"s);
  EXPECT_EQ(Read(u"S", u"k"), u"v");
  EXPECT_EQ(Read(u"S", u"z"), u"1");
  // The damaged header still starts a new section, so t does not fall into [S].
  EXPECT_EQ(Read(u"S", u"t", u"none"), u"none");
  // A write keeps the damaged lines it does not touch.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"z", u"2", kIni));
  EXPECT_EQ(Get(), "[S]\r\nk=v\0junk\r\nz=2\r\n[\0T]\r\nt=2\r\n"s);
  // Binary junk.
  std::string junk;
  // 131 is odd, so every run of 256 steps yields each byte value once, NULs, brackets and line
  // ends included. The first bytes are 07 and 8A, which is no encoding mark, so the file is read
  // as 8-bit text.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131 + 7) & 0xFF);
  // The leading line end closes whatever line the junk stopped in; otherwise [S] would not stand
  // at the start of a line.
  Put(junk + "\n[S]\nk=ok\n");
  EXPECT_EQ(Read(u"S", u"k"), u"ok");
}

TEST_F(ProfileTest, LongLinesReadWhole) {
  std::string big(100000, 'x');
  Put("[S]\r\nk=" + big + "\r\n");
  // Exactly the value and its NUL, so a result of 100000 also shows that nothing was cut.
  std::vector<WCHAR> buf(big.size() + 1);
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buf.data(), static_cast<DWORD>(buf.size()), kIni),
            big.size());
}

// A file of many sections, or of a section with many keys, reads in work
// that grows with its size: each name is looked at a bounded number of times
// by the parse and by each read, never once per other section or key.
TEST_F(ProfileTest, ManySectionsAndKeysReadInLinearWork) {
  constexpr int kSections = 100000, kKeys = 20000;
  std::string text;
  for (int i = 0; i < kSections; ++i) text += "[Section" + std::to_string(i) + "]\r\n";
  text += "[Keys]\r\n";
  for (int i = 0; i < kKeys; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  Put(text);
  // The counter is read before and after, and only the difference is judged, since earlier reads
  // in the same process may have raised it.
  const uint64_t before = platform::IniFile::NamesExamined();
  // Large enough for all section names: at most 13 units each with the NUL, so about 1.3 million
  // of the 2 million available.
  std::vector<WCHAR> buf(2 * 1024 * 1024);
  DWORD got = GetPrivateProfileSectionNamesW(buf.data(), static_cast<DWORD>(buf.size()), kIni);
  // Each listed name ends in one NUL and the list's final NUL is outside the count, so the NULs
  // equal the names: the numbered sections plus [Keys].
  EXPECT_EQ(std::count(buf.begin(), buf.begin() + got, u'\0'), kSections + 1);
  got = GetPrivateProfileStringW(u"Keys", nullptr, u"", buf.data(), static_cast<DWORD>(buf.size()), kIni);
  EXPECT_EQ(std::count(buf.begin(), buf.begin() + got, u'\0'), kKeys);
  // This section and the key on the next line come last among their kind, the worst place for a
  // search that walks from the start.
  EXPECT_EQ(Read(u"section99999", u"k", u"none"), u"none");
  EXPECT_EQ(Read(u"KEYS", u"key19999"), u"19999");
  // Allows 480000 looks for the four reads and their parsing. Comparing each section with every
  // earlier one would take about 5 billion.
  EXPECT_LE(platform::IniFile::NamesExamined() - before, 4u * (kSections + kKeys));
}

TEST_F(ProfileTest, InPlaceRewriteOfSameSizeIsSeen) {
  // Another program may rewrite a file in place; no stale copy may be used.
  Put("[S]\r\nk=1\r\n");
  EXPECT_EQ(Read(u"S", u"k"), u"1");
  // Same length and the same file as before, so the size gives no hint of the change.
  Put("[S]\r\nk=2\r\n");
  EXPECT_EQ(Read(u"S", u"k"), u"2");
}

TEST_F(ProfileTest, ASettledFileRewrittenInPlaceIsSeen) {
  // Once a file has not changed for a while its reads are served from
  // memory; any later write must still be seen: in place with the same size,
  // with its modification time put back, or replaced by another file.
  Put("[S]\r\nk=1\r\n");
  // Gives the file time to count as settled; without the pause the reads below might not be served
  // from memory at all, and the test would prove little.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(Read(u"S", u"k"), u"1");
  EXPECT_EQ(Read(u"S", u"k"), u"1");
  const auto written = std::filesystem::last_write_time(Linux(kIni));
  Put("[S]\r\nk=2\r\n");
  // With size and modification time both as before, neither can reveal the rewrite.
  std::filesystem::last_write_time(Linux(kIni), written);
  EXPECT_EQ(Read(u"S", u"k"), u"2");
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(Read(u"S", u"k"), u"2");
  Put("[S]\r\nk=3\r\n", u"C:\\ProgramData\\other.ini");
  // The rename puts a different file under the known name, again with the same size.
  std::filesystem::rename(Linux(u"C:\\ProgramData\\other.ini"), Linux(kIni));
  EXPECT_EQ(Read(u"S", u"k"), u"3");
  // Quick rewrites between reads, each read sees the last one.
  for (int i = 0; i < 50; ++i) {
    // Runs through 0 to 9 in turn, so each rewrite differs from the one before it and a stale read
    // cannot pass by chance.
    const char16_t digit = static_cast<char16_t>(u'0' + i % 10);
    Put(std::string("[S]\r\nk=") + static_cast<char>(digit) + "\r\n");
    EXPECT_EQ(Read(u"S", u"k"), std::u16string(1, digit));
    EXPECT_EQ(Read(u"S", u"k"), std::u16string(1, digit));
  }
}

TEST_F(ProfileTest, AFileThatMovesIsFoundAgain) {
  // A name is mapped once and read where it was found while a file is
  // there: gone, the name is mapped again (here to another spelling).
  const char16_t* name = u"C:\\ProgramData\\Moving.ini";
  Put("[S]\r\nk=1\r\n", u"C:\\ProgramData\\Moving.ini");
  EXPECT_EQ(Read(u"S", u"k", u"", name), u"1");
  // Taken while the file exists; the new spelling is then created in the same folder. On a
  // case-sensitive file system the two are separate files.
  const std::string first = Linux(name);
  std::filesystem::remove(first);
  std::ofstream(std::filesystem::path(first).parent_path() / "MOVING.INI", std::ios::binary) << "[S]\r\nk=2\r\n";
  EXPECT_EQ(Read(u"S", u"k", u"", name), u"2");
  std::filesystem::remove(std::filesystem::path(first).parent_path() / "MOVING.INI");
  // With both spellings gone, neither remembered path may still supply a value.
  EXPECT_EQ(Read(u"S", u"k", u"none", name), u"none");
}

TEST_F(ProfileTest, KeptReadsServeFromMemoryUntilTheHookIsCalledAgain) {
  // A program that writes its files itself and says so: reads between its
  // writes come from memory, the profile functions' own writes are seen.
  Put("[S]\r\nk=1\r\n");
  PlatformKeepProfileReads(TRUE);
  EXPECT_EQ(Read(u"S", u"k"), u"1");
  Put("[S]\r\nk=2\r\n");
  EXPECT_EQ(Read(u"S", u"k"), u"1");  // not said
  // Calling with TRUE again is how the program says its files changed: it drops what was kept,
  // while keeping stays on.
  PlatformKeepProfileReads(TRUE);
  EXPECT_EQ(Read(u"S", u"k"), u"2");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"3", kIni));
  EXPECT_EQ(Read(u"S", u"k"), u"3");
  // Ends the keeping, so the next outside write is seen without any further call. It also stops
  // the setting from reaching tests that run later in this process.
  PlatformKeepProfileReads(FALSE);
  Put("[S]\r\nk=4\r\n");
  EXPECT_EQ(Read(u"S", u"k"), u"4");
}

TEST_F(ProfileTest, KeptReadsFollowTheChosenMachine) {
  // With the reads kept, a name read again in another machine is that
  // machine's file.
  Put("[S]\r\nk=1\r\n");
  PlatformKeepProfileReads(TRUE);
  EXPECT_EQ(Read(u"S", u"k"), u"1");
  // From here on the new machine is the chosen one: the same Windows path leads Put and Read to
  // its own file, without another call to the keep hook.
  const std::string other = zdtest::MakeMachine();
  ASSERT_FALSE(other.empty());
  Put("[S]\r\nk=2\r\n");
  EXPECT_EQ(Read(u"S", u"k"), u"2");
  // Going back must give 1 again, which shows that the other machine's file was neither mixed up
  // with this one nor written over it. It also leaves the second machine before that is removed.
  ASSERT_TRUE(PlatformSetMachineRoot(root_.c_str()));
  EXPECT_EQ(Read(u"S", u"k"), u"1");
  PlatformKeepProfileReads(FALSE);
  zdtest::RemoveMachine(other);
}

// ---------------------------------------------------------------------------
// Where files are.

TEST_F(ProfileTest, BareNameIsInTheWindowsFolder) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"bare.ini"));
  EXPECT_TRUE(Exists(u"C:\\Windows\\bare.ini"));
  // Full path and different case, yet the same file that the bare name created.
  EXPECT_EQ(Read(u"S", u"k", u"", u"C:\\WINDOWS\\BARE.INI"), u"v");
  ASSERT_TRUE(WriteProfileStringW(u"Devices", u"P", u"x"));
  // The calls that take no file name work on win.ini in the same folder.
  EXPECT_EQ(Get(u"C:\\Windows\\win.ini"), "[Devices]\r\nP=x\r\n");
  WCHAR buf[8];
  EXPECT_EQ(GetProfileStringW(u"devices", u"p", u"", buf, 8), 1u);
  EXPECT_EQ(GetProfileIntW(u"Devices", u"Q", 5), 5u);
}

// ---------------------------------------------------------------------------
// Two processes.

// Runs `child` in a forked process; true when it exited with 0.
template <typename F>
pid_t Fork(F child) {
  pid_t pid = fork();
  // The child leaves here and never returns into the test, so it runs neither the fixture's
  // cleanup nor the rest of the suite. _exit also skips exit handlers and does not flush output
  // buffers inherited from the parent.
  if (pid == 0) _exit(child() ? 0 : 1);
  return pid;
}

// Waits for the child and collects it, so a child can be asked about only once. Ending by a signal
// counts as failure, as does exit code 1, which Fork's child uses when its function returns false.
bool ExitedCleanly(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ProfileTest, TwoProcessesWritingLoseNothing) {
  constexpr int kCount = 40;
  // Makes one writer per prefix. The keys a0 to a39 and b0 to b39 never coincide, so each of the
  // 80 must survive. Every write puts out the whole file with one key more, so two writes that
  // overlapped without waiting for each other would drop keys.
  auto writer = [](const char* prefix) {
    return [prefix] {
      for (int i = 0; i < kCount; ++i) {
        std::u16string key = platform::FromUtf8(prefix + std::to_string(i));
        if (!WritePrivateProfileStringW(u"S", key.c_str(), u"v", kIni)) return false;
      }
      return true;
    };
  };
  pid_t a = Fork(writer("a"));
  pid_t b = Fork(writer("b"));
  ASSERT_TRUE(ExitedCleanly(a));
  ASSERT_TRUE(ExitedCleanly(b));
  std::vector<WCHAR> buf(4096);
  GetPrivateProfileStringW(u"S", nullptr, u"", buf.data(), 4096, kIni);
  int keys = 0;
  // Steps over each name and its NUL; the empty name at the end of the list stops the loop.
  for (const WCHAR* p = buf.data(); *p; p += platform::Utf16Length(p) + 1) ++keys;
  EXPECT_EQ(keys, 2 * kCount);
}

TEST_F(ProfileTest, ReaderNeverSeesHalfAFile) {
  // The writer keeps two keys equal (with a large filler between them); a
  // reader must always find both, and equal.
  std::u16string filler(20000, u'f');
  // All three keys are in place before the fork, so the reader finds a complete section even if it
  // runs before the writer's first change.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"first", u"0", kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"filler", filler.c_str(), kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"last", u"0", kIni));
  pid_t writer = Fork([&] {
    for (int i = 1; i <= 60; ++i) {
      // The entries are separated by NULs and closed by a second one. The section is replaced in a
      // single call, so first and last never differ between two finished writes.
      std::u16string list = u"first=" + platform::FromUtf8(std::to_string(i)) + u'\0' + u"filler=" + filler +
                            u'\0' + u"last=" + platform::FromUtf8(std::to_string(i)) + u'\0' + u'\0';
      if (!WritePrivateProfileSectionW(u"S", list.c_str(), kIni)) return false;
    }
    return true;
  });
  int mismatches = 0;
  std::vector<WCHAR> buf(32768);
  for (int i = 0; i < 300; ++i) {
    DWORD n = GetPrivateProfileSectionW(u"S", buf.data(), static_cast<DWORD>(buf.size()), kIni);
    std::vector<std::u16string> lines;
    // The step runs after the body, so it uses the entry just added: "first=5" has 7 characters
    // and the next entry starts at 8. The count leaves out only the list's last NUL, so the loop
    // ends right after the last entry.
    for (DWORD at = 0; at < n; at += static_cast<DWORD>(lines.back().size()) + 1)
      lines.emplace_back(buf.data() + at);
    // Checks number, order and length of the entries before comparing the values; the 7 is the
    // length of "filler=". The count of three is tested first, which keeps the indexing valid when
    // a read comes back short.
    bool whole = lines.size() == 3 && lines[0].substr(0, 6) == u"first=" && lines[1].size() == filler.size() + 7 &&
                 lines[2].substr(0, 5) == u"last=" && lines[0].substr(6) == lines[2].substr(5);
    if (!whole) ++mismatches;
  }
  // The writer must be finished before the last reads, which expect its final round, 60.
  // Mismatches are only counted in the loop and judged after this wait.
  ASSERT_TRUE(ExitedCleanly(writer));
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(Read(u"S", u"first"), u"60");
  EXPECT_EQ(Read(u"S", u"last"), u"60");
}

}  // namespace
