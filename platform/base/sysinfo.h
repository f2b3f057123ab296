// System information: the platform version, locales, the user and computer
// names, and the clock.
//
// The version, the user's locale and the user name can be set by tests. A
// process starts from its environment, read at first use, so that a test
// can hand its settings to a process it starts:
//   ZD_OS_VERSION  "major.minor.build", for example "6.1.7601"
//   ZD_LCID        the user's locale, hexadecimal with 0x ("0x0411") or
//                  decimal ("1041")
//   ZD_USER        the user name
// Without them the process runs on 6.1.7601 with locale 1033 as "User" on
// the computer "ZDHOST".
#pragma once

#include <string>

#include "platform/base/errors.h"
#include "platform/base/types.h"

// ---- Version.

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284);
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);
static_assert(offsetof(OSVERSIONINFOEXW, wServicePackMajor) == 276);

// Low byte the major version, next byte the minor version, high word the
// build number with bit 31 clear (an NT platform).
PLATFORM_API DWORD WINAPI GetVersion(void);
// dwOSVersionInfoSize must be the size of the plain or the EX record (276 or
// 284 wide, 148 or 156 narrow); any other size fails with
// ERROR_INSUFFICIENT_BUFFER.
PLATFORM_API BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
PLATFORM_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

// Sets the version this process reports. The releases the driver knows,
// each with its last service pack (which GetVersionEx reports as well):
#define PLATFORM_VERSION_NT4 4, 0, 1381    // Service Pack 6
#define PLATFORM_VERSION_2000 5, 0, 2195   // Service Pack 4
#define PLATFORM_VERSION_XP 5, 1, 2600     // Service Pack 3
#define PLATFORM_VERSION_VISTA 6, 0, 6002  // Service Pack 2
#define PLATFORM_VERSION_7 6, 1, 7601      // Service Pack 1 (the default)
// Windows 98 Second Edition and Me report VER_PLATFORM_WIN32_WINDOWS (as
// 4.0.950, Windows 95, does), every other version VER_PLATFORM_WIN32_NT.
#define PLATFORM_VERSION_98 4, 10, 2222
#define PLATFORM_VERSION_ME 4, 90, 3000
// for example PlatformSetVersion(PLATFORM_VERSION_XP). Any other triple is
// reported as given, without a service pack.
PLATFORM_API void PlatformSetVersion(DWORD major, DWORD minor, DWORD build);

// ---- Locales.

#ifndef LANG_NEUTRAL
#define LANG_NEUTRAL 0x00
#endif
#ifndef LANG_INVARIANT
#define LANG_INVARIANT 0x7f
#endif
#ifndef SUBLANG_NEUTRAL
#define SUBLANG_NEUTRAL 0x00
#endif
#ifndef SUBLANG_DEFAULT
#define SUBLANG_DEFAULT 0x01
#endif
#ifndef SUBLANG_SYS_DEFAULT
#define SUBLANG_SYS_DEFAULT 0x02
#endif
#ifndef SORT_DEFAULT
#define SORT_DEFAULT 0x0
#endif

#ifndef LANG_SYSTEM_DEFAULT
#define LANG_SYSTEM_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)
#endif
#ifndef LANG_USER_DEFAULT
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
#endif
#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT MAKELCID(LANG_SYSTEM_DEFAULT, SORT_DEFAULT)
#endif
#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT MAKELCID(LANG_USER_DEFAULT, SORT_DEFAULT)
#endif
#ifndef LOCALE_NEUTRAL
#define LOCALE_NEUTRAL MAKELCID(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), SORT_DEFAULT)
#endif
#ifndef LOCALE_INVARIANT
#define LOCALE_INVARIANT MAKELCID(MAKELANGID(LANG_INVARIANT, SUBLANG_NEUTRAL), SORT_DEFAULT)
#endif
#ifndef LOCALE_CUSTOM_DEFAULT
#define LOCALE_CUSTOM_DEFAULT 0x0C00
#endif
#ifndef LOCALE_CUSTOM_UI_DEFAULT
#define LOCALE_CUSTOM_UI_DEFAULT 0x1400
#endif

// Flags combined with an LCTYPE.
#ifndef LOCALE_NOUSEROVERRIDE
#define LOCALE_NOUSEROVERRIDE 0x80000000
#endif
#ifndef LOCALE_USE_CP_ACP
#define LOCALE_USE_CP_ACP 0x40000000
#endif
#ifndef LOCALE_RETURN_NUMBER
#define LOCALE_RETURN_NUMBER 0x20000000
#endif

// The LCTYPEs answered. Numbers come as decimal text (LOCALE_ILANGUAGE as
// four hexadecimal digits); with LOCALE_RETURN_NUMBER they come as a DWORD
// in the buffer instead (2 characters).
#ifndef LOCALE_ILANGUAGE
#define LOCALE_ILANGUAGE 0x00000001
#endif
#ifndef LOCALE_SLANGUAGE
#define LOCALE_SLANGUAGE 0x00000002
#endif
#ifndef LOCALE_SABBREVLANGNAME
#define LOCALE_SABBREVLANGNAME 0x00000003
#endif
#ifndef LOCALE_ICOUNTRY
#define LOCALE_ICOUNTRY 0x00000005
#endif
#ifndef LOCALE_IDEFAULTCODEPAGE
#define LOCALE_IDEFAULTCODEPAGE 0x0000000B
#endif
#ifndef LOCALE_IMEASURE
#define LOCALE_IMEASURE 0x0000000D
#endif
#ifndef LOCALE_SISO639LANGNAME
#define LOCALE_SISO639LANGNAME 0x00000059
#endif
#ifndef LOCALE_SISO3166CTRYNAME
#define LOCALE_SISO3166CTRYNAME 0x0000005A
#endif
#ifndef LOCALE_SNAME
#define LOCALE_SNAME 0x0000005C
#endif
#ifndef LOCALE_SENGLANGUAGE
#define LOCALE_SENGLANGUAGE 0x00001001
#endif
#ifndef LOCALE_SENGCOUNTRY
#define LOCALE_SENGCOUNTRY 0x00001002
#endif
#ifndef LOCALE_IDEFAULTANSICODEPAGE
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004
#endif

#ifndef LCID_INSTALLED
#define LCID_INSTALLED 0x00000001
#endif
#ifndef LCID_SUPPORTED
#define LCID_SUPPORTED 0x00000002
#endif

PLATFORM_API LCID WINAPI GetUserDefaultLCID(void);
PLATFORM_API LCID WINAPI GetSystemDefaultLCID(void);
PLATFORM_API LANGID WINAPI GetUserDefaultLangID(void);
PLATFORM_API LANGID WINAPI GetSystemDefaultLangID(void);
PLATFORM_API LANGID WINAPI GetUserDefaultUILanguage(void);
PLATFORM_API LANGID WINAPI GetSystemDefaultUILanguage(void);
// The calling thread's locale: the user's default until the thread sets
// one. SetThreadLocale refuses a locale the platform does not know with
// ERROR_INVALID_PARAMETER; LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT
// choose the current defaults.
PLATFORM_API LCID WINAPI GetThreadLocale(void);
PLATFORM_API BOOL WINAPI SetThreadLocale(LCID Locale);
// Result: the characters written, the terminator included. cchData 0 asks
// for the size. A buffer that is too small: 0 and ERROR_INSUFFICIENT_BUFFER.
// An unknown locale or LCTYPE: 0 and ERROR_INVALID_PARAMETER.
PLATFORM_API int WINAPI GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData);
PLATFORM_API BOOL WINAPI IsValidLocale(LCID Locale, DWORD dwFlags);

// Sets the user's default locale (the UI language follows it), and every
// thread that has not chosen a locale since, the calling one included,
// starts again at it. A locale the platform does not know is ignored
// (FALSE).
PLATFORM_API BOOL PlatformSetUserLocale(LCID locale);
// Sets the system's default locale; 0 makes it follow the user's again (the
// start).
PLATFORM_API BOOL PlatformSetSystemLocale(LCID locale);

// ---- User and computer.

// nSize in characters. Success: TRUE, the name and *pcbBuffer = its length
// with the terminator. Too small (or no buffer): FALSE,
// ERROR_INSUFFICIENT_BUFFER and *pcbBuffer = the size needed.
PLATFORM_API BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
// Success: TRUE and *nSize = the length without the terminator. Too small:
// FALSE, ERROR_BUFFER_OVERFLOW and *nSize = the size needed with it.
PLATFORM_API BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);

#ifndef UNLEN
#define UNLEN 256
#endif
#ifndef MAX_COMPUTERNAME_LENGTH
#define MAX_COMPUTERNAME_LENGTH 15
#endif

// The user this process runs as (profile folder, HKEY_CURRENT_USER hive too).
PLATFORM_API void PlatformSetUserName(const WCHAR* name);
PLATFORM_API void PlatformSetComputerName(const WCHAR* name);

namespace platform {
// The user this process runs as (profile folder, HKEY_CURRENT_USER hive).
// Starts as the environment variable ZD_USER, else "User".
ZD_EXPORT std::u16string CurrentUserName();
ZD_EXPORT void SetCurrentUserName(const std::u16string& name);
}  // namespace platform

// ---- Time.

// The system time is UTC; the local time uses the host's time zone.
PLATFORM_API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
PLATFORM_API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
PLATFORM_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// A FILETIME counts 100 ns since 1 January 1601 (UTC). Values with the top
// bit set are refused (ERROR_INVALID_PARAMETER).
PLATFORM_API BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// Refuses fields out of range (year 1601..30827, day beyond the month's
// length, ...) with ERROR_INVALID_PARAMETER; wDayOfWeek is not read.
PLATFORM_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
