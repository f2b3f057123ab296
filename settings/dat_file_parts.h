// The text and folder helpers dat_file.cpp shares with the [General]
// settings (dat_general.cpp).
#pragma once

#include "platform/base/types.h"

namespace dat_parts {

// Characters of text (0 for NULL).
DWORD Length(LPCWSTR text);
// Appends text at out[*length]; false (nothing written) when it does not fit.
bool Append(LPWSTR out, DWORD outChars, DWORD* length, LPCWSTR text);
// Copies a whole text; false (out "") when it does not fit.
bool CopyWhole(LPWSTR out, DWORD outChars, LPCWSTR text);
// The platform's major version.
DWORD MajorVersion();
// The driver's sub-folder of a shell folder.
bool DriverShellFolder(int csidl, LPWSTR out, DWORD outChars);

}  // namespace dat_parts
