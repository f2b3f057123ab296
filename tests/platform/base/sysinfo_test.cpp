// Version, locales, user and computer names, and the clock.
#include "platform/base/sysinfo.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/base/errors.h"
#include "platform/system/machine.h"

namespace {

// Every test starts from the defaults and puts them back.
class SysinfoTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // These settings belong to the whole process, so one test's changes would reach the next.
  // Setting the user locale also restarts the calling thread's locale, which undoes any
  // SetThreadLocale made in a test.
  static void Reset() {
    PlatformSetVersion(PLATFORM_VERSION_7);
    PlatformSetUserLocale(1033);
    // Zero means no system locale of its own: it then follows the user locale, as
    // DefaultsFollowTheUserLocale shows.
    PlatformSetSystemLocale(0);
    PlatformSetUserName(nullptr);
    PlatformSetComputerName(nullptr);
  }
};

// Cuts each character down to one byte, so it suits the plain ASCII answers compared here. The
// text must be terminated and not null.
std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);
  return out;
}

// ---- Version.

struct VersionCase {
  const char* name;
  DWORD major, minor, build;
  // Major version in the lowest byte, minor in the next, build in the upper half with its top bit
  // cleared. For 6.1.7601 the build is 0x1DB1, which gives 0x1DB10106.
  DWORD packed;  // GetVersion
  const char* servicePack;
  // The service pack as a number, which just the extended record carries; the plain records give
  // it as text.
  WORD servicePackMajor;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class SysinfoVersionTest : public SysinfoTest, public ::testing::WithParamInterface<VersionCase> {};

// Sets one release and reads it back through each interface: the packed number, the plain and
// extended wide records, and the ANSI record. They must agree with one another.
TEST_P(SysinfoVersionTest, ReportsTheRelease) {
  const VersionCase& c = GetParam();
  PlatformSetVersion(c.major, c.minor, c.build);
  EXPECT_EQ(GetVersion(), c.packed);
  // A set top bit would mark the Windows 9x family to callers that test for it.
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u) << "an NT platform";

  OSVERSIONINFOW w = {};
  // The size must be filled in before the call, because it tells GetVersionExW which record it was
  // given.
  w.dwOSVersionInfoSize = sizeof w;
  ASSERT_TRUE(GetVersionExW(&w));
  EXPECT_EQ(w.dwMajorVersion, c.major);
  EXPECT_EQ(w.dwMinorVersion, c.minor);
  EXPECT_EQ(w.dwBuildNumber, c.build);
  EXPECT_EQ(w.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(Narrow(w.szCSDVersion), c.servicePack);

  OSVERSIONINFOEXW ex = {};
  ex.dwOSVersionInfoSize = sizeof ex;
  // The extended record begins with the same fields as the plain one, so it goes through the same
  // pointer type, and its larger size asks for the extra fields.
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwBuildNumber, c.build);
  EXPECT_EQ(ex.wServicePackMajor, c.servicePackMajor);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

  OSVERSIONINFOA a = {};
  a.dwOSVersionInfoSize = sizeof a;
  ASSERT_TRUE(GetVersionExA(&a));
  EXPECT_EQ(a.dwMajorVersion, c.major);
  EXPECT_EQ(a.dwBuildNumber, c.build);
  EXPECT_STREQ(a.szCSDVersion, c.servicePack);
}

// Each PLATFORM_VERSION_ macro stands for three values: major, minor and build. In the last row
// build 0xFFFF is packed as 0x7FFF, since the top bit must stay clear, while the records still
// report 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Releases, SysinfoVersionTest,
    ::testing::Values(VersionCase{"NT4", PLATFORM_VERSION_NT4, 0x05650004, "Service Pack 6", 6},
                      VersionCase{"Win2000", PLATFORM_VERSION_2000, 0x08930005, "Service Pack 4", 4},
                      VersionCase{"XP", PLATFORM_VERSION_XP, 0x0A280105, "Service Pack 3", 3},
                      VersionCase{"Vista", PLATFORM_VERSION_VISTA, 0x17720006, "Service Pack 2", 2},
                      VersionCase{"Win7", PLATFORM_VERSION_7, 0x1DB10106, "Service Pack 1", 1},
                      VersionCase{"NT351", 3, 51, 1057, 0x04213303, "", 0},
                      VersionCase{"HighBuildBitStaysClear", 10, 0, 0xFFFF, 0x7FFF000A, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The wide records are 276 and 284 bytes, the ANSI ones 148 and 156. Each function is tried with
// sizes close to its own and with a size belonging to the other, and must accept none of them.
TEST_F(SysinfoTest, VersionRecordOfAWrongSizeIsRefused) {
  for (DWORD size : {0u, 20u, 148u, 156u, 275u, 277u, 283u, 285u}) {
    OSVERSIONINFOEXW ex;
    // The fill makes an untouched record recognizable: a major version of 0xABABABAB means that
    // nothing was written there.
    std::memset(&ex, 0xAB, sizeof ex);
    ex.dwOSVersionInfoSize = size;
    SetLastError(NO_ERROR);
    EXPECT_FALSE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex))) << size;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << size;
    EXPECT_EQ(ex.dwMajorVersion, 0xABABABABu) << "nothing written for size " << size;
  }
  for (DWORD size : {0u, 147u, 149u, 276u}) {
    OSVERSIONINFOEXA ex;
    std::memset(&ex, 0xAB, sizeof ex);
    ex.dwOSVersionInfoSize = size;
    EXPECT_FALSE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex))) << size;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << size;
  }
  EXPECT_FALSE(GetVersionExW(nullptr));
}

// The extended record is 8 bytes longer than the plain one. If the function wrote the extra fields
// regardless of the size given, they would land in the 8 fence bytes.
TEST_F(SysinfoTest, PlainRecordIsNotWrittenPastItsSize) {
  struct {
    OSVERSIONINFOW info;
    BYTE fence[8];
  } guarded;
  std::memset(&guarded, 0xCD, sizeof guarded);
  guarded.info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  ASSERT_TRUE(GetVersionExW(&guarded.info));
  for (BYTE b : guarded.fence) EXPECT_EQ(b, 0xCD);
}

// ---- Locales.

struct LocaleCase {
  const char* name;
  // Sublanguage times 0x400 plus primary language: French is 0x0C and Canada is its sublanguage 3,
  // which makes 0x0C0C.
  LCID lcid;
  DWORD type;
  // The answer as plain ASCII text, without the terminator; numbers are expected as text too.
  const char* expected;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class SysinfoLocaleInfoTest : public SysinfoTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(SysinfoLocaleInfoTest, Answers) {
  const LocaleCase& c = GetParam();
  // Counts returned by GetLocaleInfoW include the terminator, so "ENU" gives 4.
  const int expectedCount = static_cast<int>(std::strlen(c.expected)) + 1;
  // A count of 0 asks for the size needed and writes nothing, so the buffer may be null.
  EXPECT_EQ(GetLocaleInfoW(c.lcid, c.type, nullptr, 0), expectedCount) << "size asked first";
  WCHAR buffer[64];
  ASSERT_EQ(GetLocaleInfoW(c.lcid, c.type, buffer, 64), expectedCount);
  EXPECT_EQ(Narrow(buffer), c.expected);
}

// The prefix is joined to the tag at compile time and keeps test names unique, as the same tag
// occurs in both groups.
#define ABBREV(tag, lcid, abbr) LocaleCase{"Abbrev_" tag, lcid, LOCALE_SABBREVLANGNAME, abbr}
#define COUNTRY(tag, lcid, code) LocaleCase{"Country_" tag, lcid, LOCALE_ICOUNTRY, code}

// Measure is "1" for the US system and "0" for metric. The row with LOCALE_NOUSEROVERRIDE shows
// that the extra flag is ignored when the type is looked up.
INSTANTIATE_TEST_SUITE_P(
    Table, SysinfoLocaleInfoTest,
    ::testing::Values(
        ABBREV("enUS", 1033, "ENU"), ABBREV("enGB", 0x0809, "ENG"), ABBREV("enCA", 0x1009, "ENC"),
        ABBREV("deDE", 0x0407, "DEU"), ABBREV("frFR", 0x040C, "FRA"), ABBREV("frCA", 0x0C0C, "FRC"),
        ABBREV("itIT", 0x0410, "ITA"), ABBREV("esES", 0x0C0A, "ESN"), ABBREV("esMX", 0x080A, "ESM"),
        ABBREV("nlNL", 0x0413, "NLD"), ABBREV("ptBR", 0x0416, "PTB"), ABBREV("ptPT", 0x0816, "PTG"),
        ABBREV("svSE", 0x041D, "SVE"), ABBREV("daDK", 0x0406, "DAN"), ABBREV("nbNO", 0x0414, "NOR"),
        ABBREV("fiFI", 0x040B, "FIN"), ABBREV("plPL", 0x0415, "PLK"), ABBREV("csCZ", 0x0405, "CSY"),
        ABBREV("huHU", 0x040E, "HUN"), ABBREV("ruRU", 0x0419, "RUS"), ABBREV("trTR", 0x041F, "TRK"),
        ABBREV("elGR", 0x0408, "ELL"), ABBREV("jaJP", 1041, "JPN"), ABBREV("koKR", 0x0412, "KOR"),
        ABBREV("zhCN", 0x0804, "CHS"), ABBREV("zhTW", 0x0404, "CHT"),
        // Country codes: the inch countries and their neighbours.
        COUNTRY("enUS", 1033, "1"), COUNTRY("enCA", 0x1009, "2"), COUNTRY("frCA", 0x0C0C, "2"),
        COUNTRY("enGB", 0x0809, "44"), COUNTRY("deDE", 0x0407, "49"), COUNTRY("ptBR", 0x0416, "55"),
        COUNTRY("esPE", 0x280A, "51"), COUNTRY("esMX", 0x080A, "52"), COUNTRY("esAR", 0x2C0A, "54"),
        COUNTRY("esCL", 0x340A, "56"), COUNTRY("esCO", 0x240A, "57"), COUNTRY("esVE", 0x200A, "58"),
        COUNTRY("enBZ", 0x2809, "501"), COUNTRY("esGT", 0x100A, "502"), COUNTRY("esPA", 0x180A, "507"),
        COUNTRY("esBO", 0x400A, "591"), COUNTRY("esEC", 0x300A, "593"), COUNTRY("esPY", 0x3C0A, "595"),
        COUNTRY("esUY", 0x380A, "598"), COUNTRY("jaJP", 1041, "81"), COUNTRY("zhTW", 0x0404, "886"),
        LocaleCase{"Measure_enUS", 1033, LOCALE_IMEASURE, "1"},
        LocaleCase{"Measure_enGB", 0x0809, LOCALE_IMEASURE, "0"},
        LocaleCase{"Measure_esMX", 0x080A, LOCALE_IMEASURE, "0"},
        LocaleCase{"Ansi_enUS", 1033, LOCALE_IDEFAULTANSICODEPAGE, "1252"},
        LocaleCase{"Ansi_plPL", 0x0415, LOCALE_IDEFAULTANSICODEPAGE, "1250"},
        LocaleCase{"Ansi_ruRU", 0x0419, LOCALE_IDEFAULTANSICODEPAGE, "1251"},
        LocaleCase{"Ansi_jaJP", 1041, LOCALE_IDEFAULTANSICODEPAGE, "932"},
        LocaleCase{"Ansi_zhTW", 0x0404, LOCALE_IDEFAULTANSICODEPAGE, "950"},
        LocaleCase{"Oem_enUS", 1033, LOCALE_IDEFAULTCODEPAGE, "437"},
        LocaleCase{"Oem_deDE", 0x0407, LOCALE_IDEFAULTCODEPAGE, "850"},
        LocaleCase{"Oem_elGR", 0x0408, LOCALE_IDEFAULTCODEPAGE, "737"},
        LocaleCase{"Oem_koKR", 0x0412, LOCALE_IDEFAULTCODEPAGE, "949"},
        LocaleCase{"EnglishName_jaJP", 1041, LOCALE_SENGLANGUAGE, "Japanese"},
        LocaleCase{"EnglishName_deDE", 0x0407, LOCALE_SENGLANGUAGE, "German"},
        LocaleCase{"LanguageId_jaJP", 1041, LOCALE_ILANGUAGE, "0411"},
        LocaleCase{"Name_frCA", 0x0C0C, LOCALE_SNAME, "fr-CA"},
        LocaleCase{"Iso639_ptBR", 0x0416, LOCALE_SISO639LANGNAME, "pt"},
        LocaleCase{"Iso3166_ptBR", 0x0416, LOCALE_SISO3166CTRYNAME, "BR"},
        LocaleCase{"NoUserOverrideIgnored", 1033, LOCALE_ICOUNTRY | LOCALE_NOUSEROVERRIDE, "1"},
        LocaleCase{"Invariant", LOCALE_INVARIANT, LOCALE_SABBREVLANGNAME, "IVL"},
        LocaleCase{"UserDefaultIsEnglish", LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, "ENU"}),
    [](const auto& info) { return std::string(info.param.name); });

#undef ABBREV
#undef COUNTRY

TEST_F(SysinfoTest, LocaleInfoIsSizeFirstAndNeverOverruns) {
  // "Japanese": 9 characters with the terminator.
  for (int cch = 1; cch < 9; ++cch) {
    WCHAR buffer[16];
    // Marks every character, so one written at or beyond the given count is noticed. What lies
    // before that count is left unchecked after a failure.
    for (WCHAR& ch : buffer) ch = u'#';
    SetLastError(NO_ERROR);
    EXPECT_EQ(GetLocaleInfoW(1041, LOCALE_SENGLANGUAGE, buffer, cch), 0) << cch;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << cch;
    for (int i = cch; i < 16; ++i) EXPECT_EQ(buffer[i], u'#') << "written past " << cch;
  }
  // Nine is the smallest count that succeeds: eight letters and the terminator in the last place.
  WCHAR exact[9];
  EXPECT_EQ(GetLocaleInfoW(1041, LOCALE_SENGLANGUAGE, exact, 9), 9);
  EXPECT_EQ(exact[8], 0);
}

// Each row is wrong in one way: 0x0011 has a language but no sublanguage, and 0x00010411 is
// Japanese with a sort order in its upper half. The size query must refuse them just as the real
// call does.
TEST_F(SysinfoTest, LocaleInfoRefusesWhatItDoesNotKnow) {
  struct {
    const char* what;
    LCID lcid;
    DWORD type;
    int cch;
  } const cases[] = {
      {"unknown locale", 0x1234, LOCALE_SABBREVLANGNAME, 16},
      {"neutral sublanguage", 0x0011, LOCALE_SABBREVLANGNAME, 16},
      {"alternative sort", 0x00010411, LOCALE_SABBREVLANGNAME, 16},
      {"unknown type", 1033, 0x7777, 16},
  };
  for (const auto& c : cases) {
    WCHAR buffer[16] = {};
    SetLastError(NO_ERROR);
    EXPECT_EQ(GetLocaleInfoW(c.lcid, c.type, buffer, c.cch), 0) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
    EXPECT_EQ(GetLocaleInfoW(c.lcid, c.type, nullptr, 0), 0) << c.what;
  }
  WCHAR buffer[16];
  EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_ICOUNTRY, buffer, -1), 0) << "negative count";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A null buffer is accepted only together with a count of 0.
  EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_ICOUNTRY, nullptr, 5), 0) << "no buffer for a count";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(SysinfoTest, LocaleInfoAsNumber) {
  DWORD value = 0;
  // With LOCALE_RETURN_NUMBER the answer is a binary DWORD written into the text buffer. The count
  // is still in characters, so its four bytes make 2.
  auto* out = reinterpret_cast<LPWSTR>(&value);
  EXPECT_EQ(GetLocaleInfoW(0x0C0A, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, nullptr, 0), 2);
  EXPECT_EQ(GetLocaleInfoW(0x0C0A, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, out, 2), 2);
  EXPECT_EQ(value, 34u);
  EXPECT_EQ(GetLocaleInfoW(0x0C0A, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, out, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The abbreviation is text and has no number form, so this pair is refused as bad flags and not
  // as a short buffer.
  EXPECT_EQ(GetLocaleInfoW(0x0C0A, LOCALE_SABBREVLANGNAME | LOCALE_RETURN_NUMBER, out, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST_F(SysinfoTest, DefaultsFollowTheUserLocale) {
  ASSERT_TRUE(PlatformSetUserLocale(0x0C0C));
  EXPECT_EQ(GetUserDefaultLCID(), 0x0C0Cu);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0C0C);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0C0C);
  // No system locale has been set, so the system default reports the user locale.
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0C0Cu);
  WCHAR buffer[8];
  ASSERT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, buffer, 8), 4);
  EXPECT_EQ(Narrow(buffer), "FRC");

  ASSERT_TRUE(PlatformSetSystemLocale(0x0407));
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0407);
  ASSERT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SABBREVLANGNAME, buffer, 8), 4);
  EXPECT_EQ(Narrow(buffer), "DEU");
  // Once set, the system locale stands alone and does not change the user's.
  EXPECT_EQ(GetUserDefaultLCID(), 0x0C0Cu);

  // A refused locale must leave the old one in force. The invariant locale is refused as a user
  // locale, although IsValidLocale accepts it.
  EXPECT_FALSE(PlatformSetUserLocale(0x1234));
  EXPECT_FALSE(PlatformSetUserLocale(LOCALE_INVARIANT));
  EXPECT_EQ(GetUserDefaultLCID(), 0x0C0Cu);
}

TEST_F(SysinfoTest, ValidLocales) {
  EXPECT_TRUE(IsValidLocale(1041, LCID_SUPPORTED));
  EXPECT_TRUE(IsValidLocale(0x380A, LCID_INSTALLED));
  EXPECT_TRUE(IsValidLocale(LOCALE_INVARIANT, LCID_SUPPORTED));
  EXPECT_FALSE(IsValidLocale(0x1234, LCID_SUPPORTED));
  EXPECT_FALSE(IsValidLocale(0x0011, LCID_SUPPORTED));
  // The flags must say whether supported or installed locales are meant; with neither, even a
  // known locale is not valid.
  EXPECT_FALSE(IsValidLocale(1041, 0));
}

TEST_F(SysinfoTest, ThreadLocaleIsPerThread) {
  EXPECT_EQ(GetThreadLocale(), 1033u);
  ASSERT_TRUE(SetThreadLocale(1041));
  EXPECT_EQ(GetThreadLocale(), 1041u);
  LCID other = 0;
  // The join ends the thread before other is read. The new thread must not inherit the 1041 set in
  // this one.
  std::thread([&other] { other = GetThreadLocale(); }).join();
  EXPECT_EQ(other, 1033u) << "another thread starts at the user default";

  SetLastError(NO_ERROR);
  EXPECT_FALSE(SetThreadLocale(0x1234));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetThreadLocale(), 1041u) << "a refused locale changes nothing";

  // Setting the user default puts back a concrete locale.
  ASSERT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
  EXPECT_EQ(GetThreadLocale(), 1033u);

  ASSERT_TRUE(SetThreadLocale(0x0407));
  ASSERT_TRUE(PlatformSetUserLocale(0x0410));
  // The thread had its own 0x0407, which the change of user locale replaces with 0x0410.
  EXPECT_EQ(GetThreadLocale(), 0x0410u) << "a new user locale restarts the thread's";
}

// ---- User and computer.

TEST_F(SysinfoTest, UserNameIsSizeFirst) {
  PlatformSetUserName(u"Alice");
  EXPECT_EQ(platform::CurrentUserName(), u"Alice");
  WCHAR buffer[16];
  // 5 is the length of the name without the terminator, so it is one short. With 0 no buffer is
  // needed.
  for (DWORD given : {0u, 1u, 5u}) {
    DWORD size = given;
    SetLastError(NO_ERROR);
    EXPECT_FALSE(GetUserNameW(given ? buffer : nullptr, &size)) << given;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << given;
    EXPECT_EQ(size, 6u) << "the size needed, terminator included";
  }
  DWORD size = 6;
  ASSERT_TRUE(GetUserNameW(buffer, &size));
  // On success the size still includes the terminator, unlike GetComputerNameW, which leaves it
  // out.
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::u16string(buffer), u"Alice");
  EXPECT_FALSE(GetUserNameW(buffer, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(SysinfoTest, ComputerName) {
  WCHAR buffer[16];
  // ZDHOST needs 7 characters with its terminator, so 6 fails. The call stores 7 in size, and the
  // next call uses that value as it stands.
  DWORD size = 6;
  EXPECT_FALSE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, 7u);
  ASSERT_TRUE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(size, 6u) << "on success the length without the terminator";
  EXPECT_EQ(std::u16string(buffer), u"ZDHOST");
  PlatformSetComputerName(u"PRINTSRV");
  // size is both input and output and now holds 6, too little for the longer name.
  size = 16;
  ASSERT_TRUE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(std::u16string(buffer), u"PRINTSRV");
}

// ---- A second process takes its settings from the environment.

// Reports what this process sees; runs only when started by SysinfoEnvironmentTest.
TEST(SysinfoChild, ReportsWhatItSees) {
  // The variable is set only by the parent test's command, so an ordinary run of the suite skips
  // this test.
  if (!getenv("ZD_SYSINFO_CHILD")) GTEST_SKIP() << "runs as the child of SysinfoEnvironmentTest";
  WCHAR user[64];
  DWORD size = 64;
  ASSERT_TRUE(GetUserNameW(user, &size));
  // One line in a fixed format, which the parent searches for in the output. The numbers are
  // hexadecimal with leading zeros.
  printf("SEEN version=%08x lcid=%04x thread=%04x user=%s\n", static_cast<unsigned>(GetVersion()),
         static_cast<unsigned>(GetUserDefaultLCID()), static_cast<unsigned>(GetThreadLocale()),
         Narrow(user).c_str());
}

struct EnvCase {
  const char* name;
  // Assignments placed on the command line of env, separated by spaces.
  const char* environment;
  // The text expected after "SEEN ", up to the end of that line.
  const char* seen;
};

void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

class SysinfoEnvironmentTest : public ::testing::TestWithParam<EnvCase> {};

// Returns the path of the running program through the Linux /proc link, or an empty string if it
// cannot be read.
std::string SelfPath() {
  char path[4096];
  // readlink adds no terminator, so one byte of the buffer is kept free for it.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = 0;
  return path;
}

// Settings are read from the environment at first use, so a fresh process is needed for each row.
// The command first removes inherited settings, then adds those of the row.
TEST_P(SysinfoEnvironmentTest, ChildReadsItAtFirstUse) {
  const EnvCase& c = GetParam();
  const std::string self = SelfPath();
  ASSERT_FALSE(self.empty());
  // The child runs the one test whatever shard of the suite this process is.
  const std::string command = std::string("env -u ZD_OS_VERSION -u ZD_LCID -u ZD_USER -u GTEST_TOTAL_SHARDS "
                                          "-u GTEST_SHARD_INDEX ZD_SYSINFO_CHILD=1 ") +
                              c.environment + " '" + self + "' --gtest_filter=SysinfoChild.ReportsWhatItSees 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char line[512];
  while (fgets(line, sizeof line, pipe)) output += line;
  // A zero exit status alone is not enough, because a skipped test gives it as well. The SEEN line
  // below proves that the child really reported.
  EXPECT_EQ(pclose(pipe), 0) << output;
  // The line break ends the match, so a longer user name with the same start does not pass.
  EXPECT_NE(output.find(std::string("SEEN ") + c.seen + "\n"), std::string::npos) << output;
}

// 5.1.2600 packs to 0x0A280105, and decimal 1036 is 0x040C. A version without a build leaves the
// upper half zero. A value that is damaged in part is dropped as a whole, and the default stays.
INSTANTIATE_TEST_SUITE_P(
    Settings, SysinfoEnvironmentTest,
    ::testing::Values(
        EnvCase{"Defaults", "", "version=1db10106 lcid=0409 thread=0409 user=User"},
        EnvCase{"XpJapaneseKim", "ZD_OS_VERSION=5.1.2600 ZD_LCID=0x0411 ZD_USER=Kim",
                "version=0a280105 lcid=0411 thread=0411 user=Kim"},
        EnvCase{"DecimalLocale", "ZD_LCID=1036", "version=1db10106 lcid=040c thread=040c user=User"},
        EnvCase{"VersionWithoutBuild", "ZD_OS_VERSION=4.0", "version=00000004 lcid=0409 thread=0409 user=User"},
        EnvCase{"DamagedValuesKeepDefaults", "ZD_OS_VERSION=6.x.1 ZD_LCID=0x12zz",
                "version=1db10106 lcid=0409 thread=0409 user=User"},
        EnvCase{"UnknownLocaleKeepsDefault", "ZD_LCID=0x1234", "version=1db10106 lcid=0409 thread=0409 user=User"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Time.

struct TimeCase {
  const char* name;
  SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
  // Steps of 100 nanoseconds since the start of 1601, ten million to the second.
  ULONGLONG ticks;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class SysinfoTimeTest : public ::testing::TestWithParam<TimeCase> {};

// The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
// undefined.
ULONGLONG Ticks(const FILETIME& ft) { return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

TEST_P(SysinfoTimeTest, ConvertsBothWays) {
  const TimeCase& c = GetParam();
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
  EXPECT_EQ(Ticks(ft), c.ticks);
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  // SYSTEMTIME is eight 16-bit fields without gaps, so comparing bytes compares every field,
  // including the day of the week that the conversion back has to work out.
  EXPECT_EQ(std::memcmp(&back, &c.st, sizeof back), 0)
      << back.wYear << "-" << back.wMonth << "-" << back.wDay << " dow " << back.wDayOfWeek << " " << back.wHour
      << ":" << back.wMinute << ":" << back.wSecond << "." << back.wMilliseconds;
}

// The third field is the day of the week, with Sunday as 0. From 1601 to 1970 there are 134774
// days, or 11644473600 seconds, which gives the 116444736000000000 ticks of that row.
INSTANTIATE_TEST_SUITE_P(
    Dates, SysinfoTimeTest,
    ::testing::Values(TimeCase{"Epoch1601", {1601, 1, 1, 1, 0, 0, 0, 0}, 0},
                      TimeCase{"Epoch1970", {1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
                      TimeCase{"LeapDay2000", {2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
                      TimeCase{"EndOf2026", {2026, 12, 4, 31, 23, 59, 59, 999}, 134432351999990000ull},
                      TimeCase{"EndOf9999", {9999, 12, 5, 31, 23, 59, 59, 999}, 2650467743999990000ull},
                      TimeCase{"LastYear", {30827, 12, 5, 31, 23, 59, 59, 999}, 9223149887999990000ull}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SysinfoTime, RefusesImpossibleDates) {
  // The accepted years run from 1601 to 30827, so the first two rows lie just outside. 1900 was no
  // leap year; the remaining rows push one field past its range.
  const SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0}, {30828, 1, 0, 1, 0, 0, 0, 0}, {2001, 0, 0, 1, 0, 0, 0, 0},
      {2001, 13, 0, 1, 0, 0, 0, 0},  {2001, 2, 0, 29, 0, 0, 0, 0}, {1900, 2, 0, 29, 0, 0, 0, 0},
      {2001, 4, 0, 31, 0, 0, 0, 0},  {2001, 1, 0, 0, 0, 0, 0, 0},  {2001, 1, 0, 1, 24, 0, 0, 0},
      {2001, 1, 0, 1, 0, 60, 0, 0},  {2001, 1, 0, 1, 0, 0, 60, 0}, {2001, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const SYSTEMTIME& st : bad) {
    // Recognizable values, so the check below can tell that a refused date left the low half of
    // the result alone.
    FILETIME ft = {0x11111111, 0x22222222};
    SetLastError(NO_ERROR);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ft.dwLowDateTime, 0x11111111u);
  }
  // 2400 is divisible by 400, so unlike 1900 it has a 29 February.
  const SYSTEMTIME leap = {2400, 2, 0, 29, 0, 0, 0, 0};
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
  // The top bit makes the 64-bit count negative when read as signed, and such a time has no date.
  const FILETIME negative = {0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(SysinfoTime, ClockAgreesWithTheHost) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // Moves the host clock from 1970 to the 1601 epoch by adding the seconds between them, then
  // turns seconds into ticks.
  const ULONGLONG hostTicks = (ULONGLONG(time(nullptr)) + 11644473600ull) * 10000000ull;
  const ULONGLONG ticks = Ticks(ft);
  // Allows 3 seconds, as the clocks are read one after the other and time() drops the fraction.
  // The smaller value is taken from the larger because an unsigned difference would wrap round.
  EXPECT_LT(ticks > hostTicks ? ticks - hostTicks : hostTicks - ticks, 30000000ull);

  SYSTEMTIME st;
  GetSystemTime(&st);
  FILETIME fromSt;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &fromSt));
  const ULONGLONG again = Ticks(fromSt);
  // GetSystemTime reports the same clock split into fields; converting it back must come within 3
  // seconds of the first reading.
  EXPECT_LT(again > ticks ? again - ticks : ticks - again, 30000000ull);

  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  GetLocalTime(&st);
  // tm_year counts from 1900, while wYear is the full year. Both weekday fields start with Sunday
  // as 0 and need no adjustment.
  EXPECT_EQ(st.wYear, local.tm_year + 1900);
  EXPECT_EQ(st.wDayOfWeek, local.tm_wday);
}

}  // namespace
