// The printer's languages from its IEEE 1284 device ID: the command set
// (COMMAND SET: or CMD:) split into tokens, each classified into a
// LanguageBits bit.
#pragma once

#include "platform/base/types.h"

// The LanguageBits bit of one command-set token (a case-sensitive prefix
// test against the known command sets, in a fixed order).
DWORD ClassifyCommandSet(const char* token);
// Parses a device ID of `length` bytes (it ends at its first NUL or after
// them; at most 1024 are looked at) and gives the languages word.
DWORD ParseDeviceId(const char* deviceId, size_t length);
// The PJL bit of ParseDeviceId; the whole languages word in *languages.
BOOL DetectLanguagesFromDeviceId(const char* deviceId, size_t length, DWORD* languages);
