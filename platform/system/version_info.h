// Version information of files: the RT_VERSION resource (VS_VERSIONINFO).
//
// The resource is a tree of blocks, each
//   WORD wLength       bytes of the block with its children
//   WORD wValueLength  the value's size: characters for text (terminator
//                      included), bytes for binary values
//   WORD wType         1 text, 0 binary
//   WCHAR szKey[]      terminated, then padding to a multiple of 4 bytes
//   value, padding to a multiple of 4 bytes, children
// with offsets counted from the start of the resource. The root is
// "VS_VERSION_INFO" with a VS_FIXEDFILEINFO value and the children
// "StringFileInfo" (string tables named by language and code page in hex,
// e.g. "040904B0", of String blocks) and "VarFileInfo" (the "Translation"
// value: pairs of WORD language, WORD code page).
//
// A file's version information comes from the container of its resources:
// the file itself when it is a container, else "<file>.RSRC" beside it.
#pragma once

#include <string_view>

#include "platform/base/types.h"
#include "platform/system/machine.h"

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;  // VS_FFI_SIGNATURE
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL

#define VS_FF_DEBUG 0x00000001L
#define VS_FF_PRERELEASE 0x00000002L
#define VS_FF_PATCHED 0x00000004L
#define VS_FF_PRIVATEBUILD 0x00000008L
#define VS_FF_INFOINFERRED 0x00000010L
#define VS_FF_SPECIALBUILD 0x00000020L

#define VOS_UNKNOWN 0x00000000L
#define VOS_NT 0x00040000L
#define VOS__WINDOWS32 0x00000004L
#define VOS_NT_WINDOWS32 0x00040004L

#define VFT_UNKNOWN 0x00000000L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L
#define VFT_DRV 0x00000003L
#define VFT_FONT 0x00000004L
#define VFT_STATIC_LIB 0x00000007L

#define VFT2_UNKNOWN 0x00000000L
#define VFT2_DRV_PRINTER 0x00000001L

// The size of the file's version information; 0 on failure with
// ERROR_FILE_NOT_FOUND (no such file), ERROR_RESOURCE_DATA_NOT_FOUND (no
// usable container), ERROR_RESOURCE_TYPE_NOT_FOUND (no version resource),
// ERROR_INVALID_DATA (a version resource whose root block does not fit).
// *lpdwHandle (optional) is set to 0.
PLATFORM_API DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
// Copies the version information into lpData. FALSE with the errors above,
// ERROR_INVALID_PARAMETER for a NULL buffer and ERROR_INSUFFICIENT_BUFFER
// when dwLen is smaller than the size (nothing is written then).
PLATFORM_API BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// lpSubBlock "\" gives the VS_FIXEDFILEINFO (*puLen its size),
// "\VarFileInfo\Translation" the language/code-page pairs (*puLen in bytes),
// "\StringFileInfo\<lang><codepage>\<name>" the text (*puLen in characters,
// terminator included). Names compare without regard to case. FALSE with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the block is missing.
PLATFORM_API BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);

namespace platform {

// VerQueryValueW over a block of known size: false when the root's wLength
// exceeds it; never reads outside [block, block + size). *length counts
// characters for a text value (*text set), bytes otherwise.
ZD_EXPORT bool QueryVersionBlock(const BYTE* block, size_t size, std::u16string_view subBlock, const BYTE** value,
                                 UINT* length, bool* text = nullptr);

}  // namespace platform
