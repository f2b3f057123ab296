// The profile (INI file) functions.
//
// Files are found through the machine's paths; a name without a folder is
// taken from the Windows folder (C:\Windows), and the WIN.INI functions use
// C:\Windows\win.ini. Every read takes the file as it is at that moment, so
// that another process's writes are seen at once; writes replace the file
// atomically under a machine-wide lock, so a reader never sees half a file
// and writers of two processes never lose each other's changes.
//
// Results and buffers:
//   - a result counts the characters copied, not the terminator;
//   - a value that does not fit is cut to size-1 characters (result size-1);
//   - a NULL key lists the section's key names, a NULL section the section
//     names, each zero-terminated and the list ended by an extra zero; a list
//     that does not fit is cut and ended by two zeros (result size-2);
//   - a missing file, section or key copies the default (NULL means "") with
//     its trailing blanks removed; size 0 copies nothing and gives 0.
// The last error is ERROR_SUCCESS after a read that found what it asked for,
// ERROR_FILE_NOT_FOUND when the default was used and ERROR_MORE_DATA when
// the result was cut.
//
// Files are UTF-16 (with a byte-order mark), UTF-8 with a byte-order mark, or
// 8-bit text in the ANSI code page. A file keeps its encoding when written; a
// new file (or an empty one) is written in the ANSI code page. Lines may end
// in CR LF, LF or CR; written lines end in CR LF. The file model is described
// in ini_file.h.
#pragma once

#include "platform/base/types.h"

// A key's value, the key names of a section (key NULL) or the section names
// (section NULL).
PLATFORM_API DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                                   LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
// The decimal number at the start of the value, with an optional sign ("0x"
// is not read as hexadecimal: "0x10" gives 0). A missing key, or one with an
// empty value, gives nDefault; a value that is not a number gives 0.
PLATFORM_API UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault,
                                               LPCWSTR lpFileName);
// The entries of a section as "key=value" texts, each zero-terminated, the
// list ended by an extra zero (cut as above).
PLATFORM_API DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                                    LPCWSTR lpFileName);
PLATFORM_API DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);
// Sets a key, creating the file and the section when missing. A NULL value
// deletes the key, a NULL key deletes the section; all three NULL only
// flushes (TRUE). A delete creates a missing file (empty). FALSE with the last
// error when the file cannot be written (ERROR_PATH_NOT_FOUND when its
// folder is missing, ERROR_ACCESS_DENIED when it is a folder or read-only).
PLATFORM_API BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                    LPCWSTR lpFileName);
// Replaces the entries of a section by the zero-terminated texts of lpString
// (ended by an extra zero); NULL deletes the section.
PLATFORM_API BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);

// The same on WIN.INI.
PLATFORM_API DWORD WINAPI GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                            LPWSTR lpReturnedString, DWORD nSize);
PLATFORM_API UINT WINAPI GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault);
PLATFORM_API DWORD WINAPI GetProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize);
PLATFORM_API BOOL WINAPI WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString);
PLATFORM_API BOOL WINAPI WriteProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString);

// Test hook: forgets the files read so far; with TRUE the reads then take
// a file read since as unchanged, without looking at it again (by default
// every read looks at the file's identity, and reads it again when it
// changed or changed only just before). For a program that writes the files
// it reads itself: it calls this again after each write that is not made
// through the profile functions (their own writes are always read again).
// FALSE brings the default back.
PLATFORM_API void PlatformKeepProfileReads(BOOL trust);
