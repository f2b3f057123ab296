// Resources of modules: finding, loading and enumerating them, and string
// tables.
//
// A module's resources live in a resource container (resource_container.h):
// the module file itself for a resource-only module, else the file
// "<module file name>.RSRC" beside it. The container is read once per module
// and kept until the module is unloaded; pointers from LoadResource and
// LockResource stay valid until then.
//
// Language choice of FindResourceW and LoadStringW, first that the resource
// has: the thread locale's language, its primary language with the neutral
// sublanguage, LANG_NEUTRAL, the user's default language, English (0x409),
// then the first language of the resource in the container.
#pragma once

#include "platform/base/errors.h"
#include "platform/base/types.h"

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#endif
#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#endif
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#endif

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_DLGINCLUDE MAKEINTRESOURCEW(17)
#define RT_PLUGPLAY MAKEINTRESOURCEW(19)
#define RT_VXD MAKEINTRESOURCEW(20)
#define RT_ANICURSOR MAKEINTRESOURCEW(21)
#define RT_ANIICON MAKEINTRESOURCEW(22)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

// An enumeration stopped because its callback answered FALSE.

typedef BOOL(CALLBACK* ENUMRESTYPEPROCW)(HMODULE hModule, LPWSTR lpType, LONG_PTR lParam);
typedef BOOL(CALLBACK* ENUMRESNAMEPROCW)(HMODULE hModule, LPCWSTR lpType, LPWSTR lpName, LONG_PTR lParam);
typedef BOOL(CALLBACK* ENUMRESLANGPROCW)(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage,
                                         LONG_PTR lParam);

// NULL with ERROR_RESOURCE_TYPE_NOT_FOUND / _NAME_NOT_FOUND when missing,
// ERROR_RESOURCE_DATA_NOT_FOUND when the module has no (or a damaged)
// container, ERROR_INVALID_HANDLE for an unknown module.
PLATFORM_API HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
// Exactly wLanguage (ERROR_RESOURCE_LANG_NOT_FOUND when the resource lacks
// it); LANG_NEUTRAL (0) chooses as FindResourceW does.
PLATFORM_API HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
// 0 with ERROR_INVALID_HANDLE for a resource handle that no loaded container
// gave out.
PLATFORM_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL hResData);
PLATFORM_API BOOL WINAPI FreeResource(HGLOBAL hResData);

// In the container's directory order; integer ids are MAKEINTRESOURCE
// values. FALSE with ERROR_RESOURCE_ENUM_USER_STOP when the callback stops
// the walk, with the FindResourceW errors when there is nothing to walk.
PLATFORM_API BOOL WINAPI EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam);
PLATFORM_API BOOL WINAPI EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc,
                                            LONG_PTR lParam);
PLATFORM_API BOOL WINAPI EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName,
                                                ENUMRESLANGPROCW lpEnumFunc, LONG_PTR lParam);

// The string uID of the string table: copies at most cchBufferMax - 1
// characters, terminates, and returns the number copied. cchBufferMax 0:
// lpBuffer receives a read-only pointer to the string inside the resource
// (not terminated) and the result is its length. A missing or empty string
// gives 0 (an empty buffer when cchBufferMax > 0).
PLATFORM_API int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// The same string in the ANSI code page: at most cchBufferMax - 1 bytes,
// never a double-byte character cut in half; returns the bytes copied.
// cchBufferMax 0 gives 0.
PLATFORM_API int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
