// System information: version, locales, user and computer names, clock.
#include "platform/base/sysinfo.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/base/utf.h"

namespace {

// ---- Version.

struct Release {
  // FillVersion compares all three numbers, so a row applies to one exact build and not to a
  // range.
  DWORD major, minor, build;
  const char* servicePack;
  WORD servicePackMajor;
};

// A triple without a row here, such as 4.10.2222, is reported with empty service-pack text and
// service pack 0.
constexpr Release kReleases[] = {
    {4, 0, 1381, "Service Pack 6", 6}, {5, 0, 2195, "Service Pack 4", 4}, {5, 1, 2600, "Service Pack 3", 3},
    {6, 0, 6002, "Service Pack 2", 2}, {6, 1, 7601, "Service Pack 1", 1},
};

// ---- Locales.

struct Locale {
  // Key of the row. Lookups compare the whole LCID, so a value with sort bits set finds nothing.
  LCID lcid;
  const char* name;          // LOCALE_SNAME; language and country are taken from it
  const char* abbreviation;  // LOCALE_SABBREVLANGNAME
  const char* language;      // LOCALE_SENGLANGUAGE
  const char* country;       // LOCALE_SENGCOUNTRY
  DWORD countryCode;         // LOCALE_ICOUNTRY
  DWORD measure;             // LOCALE_IMEASURE: 0 metric, 1 U.S.
  DWORD ansiCodePage;
  DWORD oemCodePage;
};

// The complete set of known locales: what has no row here is refused by the setters and by
// GetLocaleInfoW. FindLocale returns the first match, so LCIDs must be unique, and texts must stay
// ASCII because GetLocaleInfoW widens them byte by byte.
constexpr Locale kLocales[] = {
    {0x0409, "en-US", "ENU", "English", "United States", 1, 1, 1252, 437},
    {0x0809, "en-GB", "ENG", "English", "United Kingdom", 44, 0, 1252, 850},
    {0x1009, "en-CA", "ENC", "English", "Canada", 2, 0, 1252, 850},
    {0x0C09, "en-AU", "ENA", "English", "Australia", 61, 0, 1252, 850},
    {0x1409, "en-NZ", "ENZ", "English", "New Zealand", 64, 0, 1252, 850},
    {0x1809, "en-IE", "ENI", "English", "Ireland", 353, 0, 1252, 850},
    {0x2809, "en-BZ", "ENL", "English", "Belize", 501, 0, 1252, 850},
    {0x0407, "de-DE", "DEU", "German", "Germany", 49, 0, 1252, 850},
    {0x0C07, "de-AT", "DEA", "German", "Austria", 43, 0, 1252, 850},
    {0x0807, "de-CH", "DES", "German", "Switzerland", 41, 0, 1252, 850},
    {0x040C, "fr-FR", "FRA", "French", "France", 33, 0, 1252, 850},
    {0x0C0C, "fr-CA", "FRC", "French", "Canada", 2, 0, 1252, 850},
    {0x080C, "fr-BE", "FRB", "French", "Belgium", 32, 0, 1252, 850},
    {0x100C, "fr-CH", "FRS", "French", "Switzerland", 41, 0, 1252, 850},
    {0x0410, "it-IT", "ITA", "Italian", "Italy", 39, 0, 1252, 850},
    {0x0C0A, "es-ES", "ESN", "Spanish", "Spain", 34, 0, 1252, 850},
    {0x040A, "es-ES_tradnl", "ESP", "Spanish", "Spain", 34, 0, 1252, 850},
    {0x080A, "es-MX", "ESM", "Spanish", "Mexico", 52, 0, 1252, 850},
    {0x2C0A, "es-AR", "ESS", "Spanish", "Argentina", 54, 0, 1252, 850},
    {0x340A, "es-CL", "ESL", "Spanish", "Chile", 56, 0, 1252, 850},
    {0x240A, "es-CO", "ESO", "Spanish", "Colombia", 57, 0, 1252, 850},
    {0x200A, "es-VE", "ESV", "Spanish", "Venezuela", 58, 0, 1252, 850},
    {0x280A, "es-PE", "ESR", "Spanish", "Peru", 51, 0, 1252, 850},
    {0x100A, "es-GT", "ESG", "Spanish", "Guatemala", 502, 0, 1252, 850},
    {0x440A, "es-SV", "ESE", "Spanish", "El Salvador", 503, 0, 1252, 850},
    {0x480A, "es-HN", "ESH", "Spanish", "Honduras", 504, 0, 1252, 850},
    {0x4C0A, "es-NI", "ESI", "Spanish", "Nicaragua", 505, 0, 1252, 850},
    {0x140A, "es-CR", "ESC", "Spanish", "Costa Rica", 506, 0, 1252, 850},
    {0x180A, "es-PA", "ESA", "Spanish", "Panama", 507, 0, 1252, 850},
    {0x400A, "es-BO", "ESB", "Spanish", "Bolivia", 591, 0, 1252, 850},
    {0x300A, "es-EC", "ESF", "Spanish", "Ecuador", 593, 0, 1252, 850},
    {0x3C0A, "es-PY", "ESZ", "Spanish", "Paraguay", 595, 0, 1252, 850},
    {0x380A, "es-UY", "ESY", "Spanish", "Uruguay", 598, 0, 1252, 850},
    {0x0416, "pt-BR", "PTB", "Portuguese", "Brazil", 55, 0, 1252, 850},
    {0x0816, "pt-PT", "PTG", "Portuguese", "Portugal", 351, 0, 1252, 850},
    {0x0413, "nl-NL", "NLD", "Dutch", "Netherlands", 31, 0, 1252, 850},
    {0x0813, "nl-BE", "NLB", "Dutch", "Belgium", 32, 0, 1252, 850},
    {0x041D, "sv-SE", "SVE", "Swedish", "Sweden", 46, 0, 1252, 850},
    {0x0406, "da-DK", "DAN", "Danish", "Denmark", 45, 0, 1252, 850},
    {0x0414, "nb-NO", "NOR", "Norwegian", "Norway", 47, 0, 1252, 850},
    {0x0814, "nn-NO", "NON", "Norwegian (Nynorsk)", "Norway", 47, 0, 1252, 850},
    {0x040B, "fi-FI", "FIN", "Finnish", "Finland", 358, 0, 1252, 850},
    {0x0415, "pl-PL", "PLK", "Polish", "Poland", 48, 0, 1250, 852},
    {0x0405, "cs-CZ", "CSY", "Czech", "Czech Republic", 420, 0, 1250, 852},
    {0x040E, "hu-HU", "HUN", "Hungarian", "Hungary", 36, 0, 1250, 852},
    {0x041B, "sk-SK", "SKY", "Slovak", "Slovakia", 421, 0, 1250, 852},
    {0x0424, "sl-SI", "SLV", "Slovenian", "Slovenia", 386, 0, 1250, 852},
    {0x041A, "hr-HR", "HRV", "Croatian", "Croatia", 385, 0, 1250, 852},
    {0x0418, "ro-RO", "ROM", "Romanian", "Romania", 40, 0, 1250, 852},
    {0x0419, "ru-RU", "RUS", "Russian", "Russia", 7, 0, 1251, 866},
    {0x0422, "uk-UA", "UKR", "Ukrainian", "Ukraine", 380, 0, 1251, 866},
    {0x041F, "tr-TR", "TRK", "Turkish", "Turkey", 90, 0, 1254, 857},
    {0x0408, "el-GR", "ELL", "Greek", "Greece", 30, 0, 1253, 737},
    {0x040D, "he-IL", "HEB", "Hebrew", "Israel", 972, 0, 1255, 862},
    {0x0401, "ar-SA", "ARA", "Arabic", "Saudi Arabia", 966, 0, 1256, 720},
    {0x041E, "th-TH", "THA", "Thai", "Thailand", 66, 0, 874, 874},
    {0x0411, "ja-JP", "JPN", "Japanese", "Japan", 81, 0, 932, 932},
    {0x0412, "ko-KR", "KOR", "Korean", "Korea", 82, 0, 949, 949},
    {0x0804, "zh-CN", "CHS", "Chinese", "People's Republic of China", 86, 0, 936, 936},
    {0x0404, "zh-TW", "CHT", "Chinese", "Taiwan", 886, 0, 950, 950},
    {0x0C04, "zh-HK", "ZHH", "Chinese", "Hong Kong S.A.R.", 852, 0, 950, 950},
    {0x1004, "zh-SG", "ZHI", "Chinese", "Singapore", 65, 0, 936, 936},
    // The invariant locale: no name of its own.
    {0x007F, "", "IVL", "Invariant Language", "Invariant Country", 1, 0, 1252, 437},
};

// Must have a row in kLocales, or resolving the user default would give nullptr in a process that
// sets no locale.
constexpr LCID kDefaultLocale = 0x0409;

// The result points into the static table, so it stays valid and is not to be freed. Placeholder
// values such as LOCALE_USER_DEFAULT have no row; ResolveLocale translates them first.
const Locale* FindLocale(LCID lcid) {
  for (const Locale& l : kLocales)
    if (l.lcid == lcid) return &l;
  return nullptr;
}

// ---- Process settings, started from the environment at first use.

struct Settings {
  // Guards the version numbers and computerName. The locale members are atomics and are read
  // without it.
  std::mutex mutex;
  DWORD major = 6, minor = 1, build = 7601;
  std::u16string computerName = u"ZDHOST";
  std::atomic<LCID> userLocale{kDefaultLocale};
  std::atomic<LCID> systemLocale{0};  // 0: the user's
  // Bumped by PlatformSetUserLocale: a thread locale chosen before then
  // no longer counts.
  std::atomic<unsigned> localeGeneration{1};
};

// Takes two or three decimal parts: "6.1" gives 6, 1, 0, while "6" alone is refused. The outputs
// are written only on success, so a failed parse leaves the caller's values as they were.
bool ParseVersion(const char* text, DWORD& major, DWORD& minor, DWORD& build) {
  DWORD parts[3] = {0, 0, 0};
  int count = 0;
  const char* p = text;
  while (count < 3) {
    if (*p < '0' || *p > '9') return false;
    unsigned long v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<unsigned long>(*p - '0');
      // Checking after each digit limits a part to 65535 and stops long before v could overflow.
      if (v > 0xFFFF) return false;
      ++p;
    }
    parts[count++] = static_cast<DWORD>(v);
    if (*p == '\0') break;
    if (*p != '.') return false;
    ++p;
  }
  // Catches text left over after the third part, as in "6.1.7601.5", and a lone major number.
  if (*p != '\0' || count < 2) return false;
  major = parts[0];
  minor = parts[1];
  build = parts[2];
  return true;
}

// Only the 0x prefix selects hexadecimal, so "0x0411" and "1041" both give 1041, and "010" is ten
// rather than octal eight.
bool ParseLcid(const char* text, LCID& lcid) {
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  // Refuses an empty text and a bare "0x". strtoul would return 0 for them with end at the
  // terminator, which the check below would accept.
  if (!*text) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, base);
  // The range check matters where unsigned long has 64 bits; without it the cast would silently
  // drop the high bits.
  if (*end != '\0' || v > 0xFFFFFFFFul) return false;
  lcid = static_cast<LCID>(v);
  return true;
}

// The static's initializer runs once even when several threads arrive together, so the environment
// is read a single time and later changes to these variables go unnoticed. The object is never
// deleted, which keeps it usable by code that runs during process exit.
Settings& Get() {
  static Settings* settings = [] {
    auto* s = new Settings;
    if (const char* v = std::getenv("ZD_OS_VERSION")) {
      DWORD major, minor, build;
      // A malformed value is ignored as a whole and the built-in 6.1.7601 stays.
      if (ParseVersion(v, major, minor, build)) {
        s->major = major;
        s->minor = minor;
        s->build = build;
      }
    }
    if (const char* v = std::getenv("ZD_LCID")) {
      LCID lcid;
      // Applies the same rule as PlatformSetUserLocale: a row must exist and the invariant locale
      // is not allowed. This is why FindLocale(UserLocale()) always finds a row.
      if (ParseLcid(v, lcid) && lcid != 0x007F && FindLocale(lcid)) s->userLocale = lcid;
    }
    return s;
  }();
  return *settings;
}

LCID UserLocale() { return Get().userLocale.load(); }

// The fallback is worked out on each call, so while no system locale is set, a change of the
// user's locale shows here at once.
LCID SystemLocale() {
  LCID system = Get().systemLocale.load();
  return system ? system : UserLocale();
}

// The locale a caller's LCID stands for; nullptr when unknown.
const Locale* ResolveLocale(LCID lcid) {
  // The placeholders are translated to the defaults in force at the moment of the call. Any other
  // value, the invariant locale included, needs a row of its own.
  switch (lcid) {
    case LOCALE_NEUTRAL:
    case LOCALE_USER_DEFAULT:
    case LOCALE_CUSTOM_DEFAULT:
    case LOCALE_CUSTOM_UI_DEFAULT:
      return FindLocale(UserLocale());
    case LOCALE_SYSTEM_DEFAULT:
      return FindLocale(SystemLocale());
    default:
      return FindLocale(lcid);
  }
}

// A thread's choice together with the value localeGeneration had when it was made. The initial 0
// differs from the counter's start of 1, and lcid 0 also means that nothing was chosen.
struct ThreadLocale {
  unsigned generation = 0;
  LCID lcid = 0;
};
thread_local ThreadLocale t_locale;

// One LCTYPE's answer: text, and the number behind it for numeric types.
bool LocaleValue(const Locale& l, DWORD type, std::string& text, DWORD& number, bool& numeric) {
  numeric = false;
  // Shared ending for the numeric types: it records the value for LOCALE_RETURN_NUMBER and the
  // decimal text for the ordinary answer.
  auto num = [&](DWORD v) {
    numeric = true;
    number = v;
    text = std::to_string(v);
    return true;
  };
  std::string name = l.name;
  // Without a '-', find gives npos and substr takes the whole name, so the invariant locale's
  // empty name yields an empty language instead of an exception.
  std::string lang = name.substr(0, name.find('-'));
  std::string country = name.find('-') == std::string::npos ? std::string() : name.substr(name.find('-') + 1);
  // Drops a sort suffix: "es-ES_tradnl" is first split into "es" and "ES_tradnl", and this leaves
  // "ES".
  country = country.substr(0, country.find('_'));
  switch (type) {
    case LOCALE_ILANGUAGE: {
      // Does not use num because the text is hexadecimal here: for 0x0409 the text is "0409" and
      // the number is 1033.
      numeric = true;
      number = LANGIDFROMLCID(l.lcid);
      char hex[8];
      snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(number));
      text = hex;
      return true;
    }
    case LOCALE_SLANGUAGE:
      text = std::string(l.language) + " (" + l.country + ")";
      return true;
    case LOCALE_SABBREVLANGNAME:
      text = l.abbreviation;
      return true;
    case LOCALE_ICOUNTRY:
      return num(l.countryCode);
    case LOCALE_IDEFAULTCODEPAGE:
      return num(l.oemCodePage);
    case LOCALE_IDEFAULTANSICODEPAGE:
      return num(l.ansiCodePage);
    case LOCALE_IMEASURE:
      return num(l.measure);
    case LOCALE_SISO639LANGNAME:
      // The invariant locale has no name to take codes from, so its two ISO answers are fixed.
      text = l.lcid == LOCALE_INVARIANT ? "iv" : lang;
      return true;
    case LOCALE_SISO3166CTRYNAME:
      text = l.lcid == LOCALE_INVARIANT ? "IV" : country;
      return true;
    case LOCALE_SNAME:
      text = name;
      return true;
    case LOCALE_SENGLANGUAGE:
      text = l.language;
      return true;
    case LOCALE_SENGCOUNTRY:
      text = l.country;
      return true;
    default:
      // GetLocaleInfoW turns this into ERROR_INVALID_PARAMETER.
      return false;
  }
}

// ---- Time.

constexpr ULONGLONG kTicksPerSecond = 10000000ull;
constexpr ULONGLONG kTicksPerDay = 86400ull * kTicksPerSecond;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr ULONGLONG kSecondsTo1970 = 11644473600ull;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so that January and February belong to the previous year and the leap
  // day comes last, where it cannot shift the other months.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0..399: year -1 gives era -1 and
  // yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 =
  // 306. Adding -3 to the unsigned month wraps around to the right result.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. For
  // 1970-01-01, era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same eras and March-based years; the constants of the two
// must stay matched. Day 0 gives doe 135080, yoe 369, doy 306 and mp 10, which is 1 January 1970.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters only on the final day of
  // an era: for doe 146096 the quotient would be 400 without it, and is 399 with it.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted with the previous year, so they get it back here.
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// Comes to -134774, the same distance as kSecondsTo1970 expressed in days.
constexpr int64_t kDays1601 = DaysFromCivil(1601, 1, 1);

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, since it indexes the table unchecked. SystemTimeToFileTime tests the
// month before it calls this.
unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Splits the count into whole days, which become the date, and a remainder that is divided down
// from hours to milliseconds. With ticks below 2^63 the year reaches at most 30828 and fits a
// WORD.
void TicksToSystemTime(ULONGLONG ticks, SYSTEMTIME& st) {
  const ULONGLONG days = ticks / kTicksPerDay;
  ULONGLONG rest = ticks % kTicksPerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(kDays1601 + static_cast<int64_t>(days), y, m, d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // Sunday is 0, so day 0 must give 1.
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
  rest %= 3600 * kTicksPerSecond;
  st.wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond));
  rest %= 60 * kTicksPerSecond;
  st.wSecond = static_cast<WORD>(rest / kTicksPerSecond);
  rest %= kTicksPerSecond;
  // A millisecond is 10000 ticks; what is left below that is dropped.
  st.wMilliseconds = static_cast<WORD>(rest / 10000);
}

ULONGLONG NowTicks() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Moves the Unix time to the 1601 epoch and adds the nanoseconds in units of 100. Unix time 0
  // gives 116444736000000000.
  return (static_cast<ULONGLONG>(ts.tv_sec) + kSecondsTo1970) * kTicksPerSecond +
         static_cast<ULONGLONG>(ts.tv_nsec) / 100;
}

}  // namespace

// ---- Version.

PLATFORM_API DWORD WINAPI GetVersion(void) {
  Settings& s = Get();
  std::lock_guard<std::mutex> lock(s.mutex);
  // 6.1.7601 gives 0x1DB10106: 7601 is 0x1DB1, then minor 1, then major 6. The build mask keeps
  // bit 31 clear.
  return (s.major & 0xFF) | ((s.minor & 0xFF) << 8) | ((s.build & 0x7FFF) << 16);
}

namespace {

// Fills the fields common to the wide and narrow records. `csd` gets the
// service-pack text.
template <typename Info>
void FillVersion(Info* info, std::string& csd, WORD& servicePackMajor) {
  Settings& s = Get();
  // Held while the numbers are copied and matched, so a concurrent PlatformSetVersion cannot mix
  // two versions in one record.
  std::lock_guard<std::mutex> lock(s.mutex);
  info->dwMajorVersion = s.major;
  info->dwMinorVersion = s.minor;
  info->dwBuildNumber = s.build;
  // Windows 95, 98 and Me are of the 9x family; every other version is NT.
  bool family9x = s.major == 4 && (s.minor == 10 || s.minor == 90 || (s.minor == 0 && s.build == 950));
  info->dwPlatformId = family9x ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
  csd.clear();
  servicePackMajor = 0;
  for (const Release& r : kReleases) {
    if (r.major == s.major && r.minor == s.minor && r.build == s.build) {
      csd = r.servicePack;
      servicePackMajor = r.servicePackMajor;
    }
  }
}

// Every field past the basic record is set, since the caller's memory may hold anything there.
template <typename Ex>
void FillEx(Ex* ex, WORD servicePackMajor) {
  ex->wServicePackMajor = servicePackMajor;
  ex->wServicePackMinor = 0;
  ex->wSuiteMask = 0;
  ex->wProductType = VER_NT_WORKSTATION;
  ex->wReserved = 0;
}

// GetVersionEx for the wide and the narrow records: the size field names
// the basic or the extended record.
template <typename Info, typename InfoEx>
BOOL GetVersionInfo(Info* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  // The size is the only sign of which record the caller passed. On a mismatch nothing is written
  // to it.
  if (size != sizeof(Info) && size != sizeof(InfoEx)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::string csd;
  WORD spMajor;
  FillVersion(info, csd, spMajor);
  using Char = std::remove_reference_t<decltype(info->szCSDVersion[0])>;
  // Counted in characters, not bytes: 128 for both the wide and the narrow record.
  constexpr size_t kRoom = sizeof info->szCSDVersion / sizeof(Char);
  // Clearing the whole array also supplies the terminator, because the copy below stops one
  // element short of the end.
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  for (size_t i = 0; i < csd.size() && i + 1 < kRoom; ++i) info->szCSDVersion[i] = static_cast<Char>(csd[i]);
  // The cast relies on the EX record starting with the same fields in the same order. It is done
  // only when the caller declared the larger size; on a basic record these writes would run past
  // its end.
  if (size == sizeof(InfoEx)) FillEx(reinterpret_cast<InfoEx*>(info), spMajor);
  return TRUE;
}

}  // namespace

PLATFORM_API BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  return GetVersionInfo<OSVERSIONINFOW, OSVERSIONINFOEXW>(info);
}

PLATFORM_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  return GetVersionInfo<OSVERSIONINFOA, OSVERSIONINFOEXA>(info);
}

// No service pack is stored: FillVersion looks it up from the triple at each query, so it follows
// the version set here.
PLATFORM_API void PlatformSetVersion(DWORD major, DWORD minor, DWORD build) {
  Settings& s = Get();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.major = major;
  s.minor = minor;
  s.build = build;
}

// ---- Locales.

PLATFORM_API LCID WINAPI GetUserDefaultLCID(void) { return UserLocale(); }
PLATFORM_API LCID WINAPI GetSystemDefaultLCID(void) { return SystemLocale(); }
// The LANGID is the LCID's low 16 bits, without the sort part.
PLATFORM_API LANGID WINAPI GetUserDefaultLangID(void) { return LANGIDFROMLCID(UserLocale()); }
PLATFORM_API LANGID WINAPI GetSystemDefaultLangID(void) { return LANGIDFROMLCID(SystemLocale()); }
PLATFORM_API LANGID WINAPI GetUserDefaultUILanguage(void) { return LANGIDFROMLCID(UserLocale()); }
PLATFORM_API LANGID WINAPI GetSystemDefaultUILanguage(void) { return LANGIDFROMLCID(SystemLocale()); }

PLATFORM_API LCID WINAPI GetThreadLocale(void) {
  Settings& s = Get();
  // A choice from before the last PlatformSetUserLocale has an older generation and is passed
  // over. It needs no clearing, which no other thread could do to a thread_local anyway.
  if (t_locale.lcid && t_locale.generation == s.localeGeneration.load()) return t_locale.lcid;
  return UserLocale();
}

PLATFORM_API BOOL WINAPI SetThreadLocale(LCID locale) {
  const Locale* l = ResolveLocale(locale);
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Stores the resolved locale, not the placeholder. After choosing LOCALE_SYSTEM_DEFAULT, a
  // thread keeps that locale even if the system default changes later.
  t_locale.lcid = l->lcid;
  t_locale.generation = Get().localeGeneration.load();
  return TRUE;
}

PLATFORM_API int WINAPI GetLocaleInfoW(LCID locale, DWORD lcType, LPWSTR data, int cch) {
  const Locale* l = ResolveLocale(locale);
  // A null buffer is accepted only with cch 0, the size query.
  if (!l || cch < 0 || (cch > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool asNumber = (lcType & LOCALE_RETURN_NUMBER) != 0;
  // The first two flags are removed and have no further effect; LOCALE_RETURN_NUMBER was noted
  // above. Left in place, they would keep the type from matching a case in LocaleValue.
  const DWORD type = lcType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
  std::string text;
  DWORD number = 0;
  bool numeric = false;
  if (!LocaleValue(*l, type, text, number, numeric)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (asNumber) {
    // Names and other pure texts have no number to return.
    if (!numeric) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // Four bytes in 2-byte characters make 2, with no terminator added.
    constexpr int kNeeded = sizeof(DWORD) / sizeof(WCHAR);
    if (cch == 0) return kNeeded;
    if (cch < kNeeded) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    // Copied bytewise because a WCHAR buffer need not be aligned for a DWORD.
    std::memcpy(data, &number, sizeof number);
    return kNeeded;
  }
  // Every text in the table is ASCII.
  const int needed = static_cast<int>(text.size()) + 1;
  // Asked before the size check, so a size query does not fail as a short buffer.
  if (cch == 0) return needed;
  if (cch < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < text.size(); ++i) data[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
  data[text.size()] = 0;
  return needed;
}

PLATFORM_API BOOL WINAPI IsValidLocale(LCID locale, DWORD flags) {
  // Exactly one of the two flags is accepted, and both give the same answer. Placeholders are not
  // resolved here, so LOCALE_USER_DEFAULT is not valid while the invariant locale is.
  if (flags != LCID_INSTALLED && flags != LCID_SUPPORTED) return FALSE;
  return FindLocale(locale) != nullptr;
}

PLATFORM_API BOOL PlatformSetUserLocale(LCID locale) {
  if (locale == LOCALE_INVARIANT || !FindLocale(locale)) return FALSE;
  Settings& s = Get();
  s.userLocale = locale;
  // Bumped after the locale is stored: a thread that sees its choice expire then reads the new
  // default, never the old one.
  ++s.localeGeneration;
  return TRUE;
}

PLATFORM_API BOOL PlatformSetSystemLocale(LCID locale) {
  if (locale != 0 && (locale == LOCALE_INVARIANT || !FindLocale(locale))) return FALSE;
  // The generation is left alone, so locales already chosen by threads stay in force.
  Get().systemLocale = locale;
  return TRUE;
}

// ---- User and computer.

namespace {

// Copies a name for GetUserName and GetComputerName. A short buffer fails
// with `shortError` and gets the size needed, the ending zero counted; on
// success *size is the length, with the zero when `countZero`.
BOOL ReturnName(const std::u16string& name, LPWSTR buffer, LPDWORD size, DWORD shortError, bool countZero) {
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  // A null buffer is a size query, and *size is then not read as input.
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(shortError);
    return FALSE;
  }
  std::memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
  buffer[name.size()] = 0;
  *size = countZero ? needed : needed - 1;
  return TRUE;
}

}  // namespace

PLATFORM_API BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = platform::CurrentUserName();
  // With the name "User", *size becomes 5 on success, the terminator counted.
  return ReturnName(name, buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

PLATFORM_API BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Settings& s = Get();
  std::u16string name;
  {
    // The name is copied under the lock and the caller's buffer is filled after its release. For
    // "ZDHOST" a buffer of 7 is needed and 6 is reported on success.
    std::lock_guard<std::mutex> lock(s.mutex);
    name = s.computerName;
  }
  return ReturnName(name, buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

namespace {
// Separate from the Settings mutex; the user name is not part of Settings.
std::mutex g_userMutex;
std::u16string g_userName;
}  // namespace

namespace platform {

std::u16string CurrentUserName() {
  std::lock_guard<std::mutex> lock(g_userMutex);
  // Empty means not chosen yet. The result is cached, so ZD_USER is read again only after the name
  // has been set to empty.
  if (g_userName.empty()) {
    const char* env = std::getenv("ZD_USER");
    // A ZD_USER that is set but empty counts as absent.
    g_userName = (env && *env) ? FromUtf8(env) : u"User";
  }
  return g_userName;
}

void SetCurrentUserName(const std::u16string& name) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  g_userName = name;
}

}  // namespace platform

PLATFORM_API void PlatformSetUserName(const WCHAR* name) {
  // An empty name makes the next query start again from ZD_USER or "User".
  platform::SetCurrentUserName(name ? std::u16string(name, platform::Utf16Length(name)) : std::u16string());
}

PLATFORM_API void PlatformSetComputerName(const WCHAR* name) {
  Settings& s = Get();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A null or empty name restores the default, so the stored name is never empty.
  s.computerName = name && *name ? std::u16string(name, platform::Utf16Length(name)) : u"ZDHOST";
}

// ---- Time.

PLATFORM_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (!ft) return;
  const ULONGLONG ticks = NowTicks();
  ft->dwLowDateTime = static_cast<DWORD>(ticks);
  ft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

PLATFORM_API void WINAPI GetSystemTime(LPSYSTEMTIME st) {
  if (!st) return;
  TicksToSystemTime(NowTicks(), *st);
}

PLATFORM_API void WINAPI GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local;
  time_t seconds = ts.tv_sec;
  // If the conversion to local time fails, the record is filled with UTC instead.
  if (!localtime_r(&seconds, &local)) {
    TicksToSystemTime(NowTicks(), *st);
    return;
  }
  st->wYear = static_cast<WORD>(local.tm_year + 1900);
  st->wMonth = static_cast<WORD>(local.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  st->wDay = static_cast<WORD>(local.tm_mday);
  st->wHour = static_cast<WORD>(local.tm_hour);
  st->wMinute = static_cast<WORD>(local.tm_min);
  // tm_sec can be 60 in a leap second, a value SystemTimeToFileTime refuses.
  st->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  // Taken from the same clock reading as the seconds, so the two belong together.
  st->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

PLATFORM_API BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  // The top-bit check keeps the count below 2^63, the range in which TicksToSystemTime can store
  // the year in a WORD.
  if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TicksToSystemTime((static_cast<ULONGLONG>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime, *st);
  return TRUE;
}

PLATFORM_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  // The order matters: the null tests come before the fields are read, and the month is checked
  // before DaysInMonth uses it as an index.
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Never negative, because the year is at least 1601; the cast to unsigned below depends on that.
  const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kDays1601;
  const ULONGLONG ticks = static_cast<ULONGLONG>(days) * kTicksPerDay +
                          ((st->wHour * 60ull + st->wMinute) * 60ull + st->wSecond) * kTicksPerSecond +
                          st->wMilliseconds * 10000ull;
  ft->dwLowDateTime = static_cast<DWORD>(ticks);
  ft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}
