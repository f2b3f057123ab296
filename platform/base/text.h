// Text: the platform's string functions on UTF-16 and 8-bit text, the
// wsprintf family, and conversions between UTF-16 and the code pages.
//
// Case folding and character classes come from the layer's own tables
// (Latin, Greek, Cyrillic, Armenian, fullwidth Latin and a few more; letters
// of scripts without case are classified but never change). Comparisons are
// ordinal on UTF-16 code units after that folding, not the platform's
// linguistic word sort:
//   lstrcmpiW  compares the lower-case forms code unit by code unit, so
//              punctuation between 'Z' and 'a' ('_', '[', ...) sorts before
//              letters, as it does on the platform;
//   lstrcmpW   compares the same folded forms first and, when they are equal,
//              the first difference in case decides, lower case first
//              ("a" < "A" < "b"), which is the platform's order for names
//              that differ only in case.
// The 8-bit forms convert both texts through the ANSI code page and compare
// the UTF-16 results the same way.
//
// Code pages: 1252, 437, 850, 932, 936, 949, 950 and UTF-8, plus the names
// CP_ACP, CP_OEMCP and CP_THREAD_ACP. The ANSI and OEM code pages of this
// process start at 1252 and 437 (or the environment variables ZD_ACP and
// ZD_OEMCP) and are chosen with PlatformSetCodePages.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/base/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2

typedef const CHAR* LPCCH;
typedef const WCHAR* LPCWCH;

typedef struct _cpinfo {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;
static_assert(sizeof(CPINFO) == 20);

// ---------------------------------------------------------------------------
// lstr* functions. NULL arguments never crash: lstrlen(NULL) is 0, the copy
// and append functions return NULL without writing, lstrcmp orders NULL
// before any text (two NULLs are equal).
PLATFORM_API int WINAPI lstrlenW(LPCWSTR lpString);
PLATFORM_API LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
// Copies at most iMaxLength - 1 characters and always terminates when
// iMaxLength > 0; writes nothing when iMaxLength <= 0 (the platform takes a
// negative length as unbounded; here it never writes into an unknown size).
PLATFORM_API LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
PLATFORM_API LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
PLATFORM_API int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
PLATFORM_API int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);

PLATFORM_API int WINAPI lstrlenA(LPCSTR lpString);
PLATFORM_API LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
PLATFORM_API LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
PLATFORM_API LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
PLATFORM_API int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
PLATFORM_API int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// ---------------------------------------------------------------------------
// Characters. CharUpperW and CharLowerW take either a string, converted in
// place and returned, or a single character in the low word of the pointer
// (the high bits zero), returned converted the same way.
PLATFORM_API LPWSTR WINAPI CharUpperW(LPWSTR lpsz);
PLATFORM_API LPWSTR WINAPI CharLowerW(LPWSTR lpsz);
PLATFORM_API DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
PLATFORM_API DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
// The next character; stays on the terminator (NULL for NULL).
PLATFORM_API LPWSTR WINAPI CharNextW(LPCWSTR lpsz);
PLATFORM_API BOOL WINAPI IsCharAlphaW(WCHAR ch);
PLATFORM_API BOOL WINAPI IsCharAlphaNumericW(WCHAR ch);
PLATFORM_API BOOL WINAPI IsCharUpperW(WCHAR ch);
PLATFORM_API BOOL WINAPI IsCharLowerW(WCHAR ch);

// ---------------------------------------------------------------------------
// Formatting. Conversions: %d %i %u %x %X %c %C %s %S %p %%, flags '-', '#'
// and '0', a width, a precision (maximum characters of a string, minimum
// digits of a number) and the sizes 'h', 'l' and 'I64'. %s and %c take the
// function's own character type, %S and %C the other one; 'h' forces 8-bit
// and 'l' UTF-16. Text of the other type is converted through the ANSI code
// page. A NULL string prints "(null)". 'l' on a number still reads a 32-bit
// value: LONG is 32 bits on the platform, so callers pass LONG and DWORD
// values as 32-bit varargs; reading a 64-bit `long` would take garbage in the
// upper half. Use 'I64' for 64-bit values.
//
// wsprintf writes at most 1024 characters including the terminator and
// returns the characters stored (without the terminator); longer output is
// cut. wnsprintf writes at most cchDest characters including the terminator
// and returns -1 when the output was cut (the buffer then holds the cut,
// terminated text) or cchDest <= 0 (nothing written).
#define WSPRINTF_LIMIT 1024
PLATFORM_API int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
PLATFORM_API int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
PLATFORM_API int wnsprintfW(LPWSTR lpOut, int cchDest, LPCWSTR lpFmt, ...);
PLATFORM_API int WINAPI wvnsprintfW(LPWSTR lpOut, int cchDest, LPCWSTR lpFmt, va_list arglist);
PLATFORM_API int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
PLATFORM_API int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
PLATFORM_API int wnsprintfA(LPSTR lpOut, int cchDest, LPCSTR lpFmt, ...);
PLATFORM_API int WINAPI wvnsprintfA(LPSTR lpOut, int cchDest, LPCSTR lpFmt, va_list arglist);

// ---------------------------------------------------------------------------
// Code pages.
//
// MultiByteToWideChar and WideCharToMultiByte follow the platform's rules:
// a source count of -1 means zero-terminated and the result then includes the
// terminator; an output size of 0 asks the size needed; a buffer too small
// gives 0 and ERROR_INSUFFICIENT_BUFFER after filling it with the whole
// characters that fit. Invalid input becomes U+FFFD (UTF-8) or the code
// page's default character (932: U+30FB; others '?') unless
// MB_ERR_INVALID_CHARS asks for ERROR_NO_UNICODE_TRANSLATION. A double-byte
// lead followed by a byte outside the code page's trail range is one invalid
// character on its own; the next byte is converted by itself.
// WideCharToMultiByte writes lpDefaultChar (else the code page's default,
// '?') for characters the code page lacks and reports it in
// lpUsedDefaultChar; both must be NULL for UTF-8. Characters the code page
// has only as a best fit (932: U+00A5 as 0x5C) are written as that unless
// WC_NO_BEST_FIT_CHARS is given. MB_COMPOSITE, MB_USEGLYPHCHARS and
// WC_COMPOSITECHECK are accepted and change nothing; the single-byte code
// pages have no best-fit table.
PLATFORM_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                            LPWSTR lpWideCharStr, int cchWideChar);
PLATFORM_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                            LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                            LPBOOL lpUsedDefaultChar);
PLATFORM_API UINT WINAPI GetACP(void);
PLATFORM_API UINT WINAPI GetOEMCP(void);
PLATFORM_API BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);
PLATFORM_API BOOL WINAPI IsValidCodePage(UINT CodePage);
PLATFORM_API BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
PLATFORM_API BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);

// Chooses the ANSI and OEM code pages of this process. 0 keeps the page
// unchanged. FALSE (nothing changed) when a page is not one of the supported
// concrete code pages.
PLATFORM_API BOOL PlatformSetCodePages(UINT acp, UINT oemcp);

namespace platform {

// The letters a-z as A-Z, every other code unit as it is: the case folding
// of names the platform compares by ASCII letters only (paths, registry and
// resource names, settings keywords).
constexpr char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Case mapping and classes of one UTF-16 code unit (surrogates unchanged).
ZD_EXPORT WCHAR ToUpperChar(WCHAR c);
ZD_EXPORT WCHAR ToLowerChar(WCHAR c);
ZD_EXPORT bool IsAlphaChar(WCHAR c);
ZD_EXPORT bool IsDigitChar(WCHAR c);

// Whole-text conversions for the layer and the tools (CP_ACP etc. allowed).
// Invalid input is replaced as the platform functions do; an unknown code
// page gives an empty result.
ZD_EXPORT std::u16string MultiByteToUtf16(UINT codePage, std::string_view text);
ZD_EXPORT std::string Utf16ToMultiByte(UINT codePage, std::u16string_view text);

}  // namespace platform
