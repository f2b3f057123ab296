// The capability file of the driver (a dependent file ending in ".CAP") with
// its [Capability] section naming each driver's CapabilitySection, and the
// CcmInfoFile of the colour-matching and gamma choices.
//
// File names taken from a CapabilitySection (CCMInfoFile, JobInfoWMK,
// JobInfoDll, AskVekRES) are joined to the plug-in's folder only when they
// are plain file names (no drive, no separator, no ".."); any other value
// reads as absent.
#pragma once

#include "platform/base/types.h"
#include "platform/spooler/spooler.h"

// Entries in each of the two process-wide CcmInfoFile id tables.
#define CCM_ID_TABLE_SIZE 100
// Room for a choice's display name (up to 1023 characters).
#define CCM_NAME_CHARS 1024
// Room for a CapabilitySection name.
#define CAPABILITY_SECTION_CHARS 256

// TRUE and out = the full path of the first dependent file of the printer's
// driver (DRIVER_INFO_3) whose name is longer than four characters and ends
// in ".CAP" in any case; FALSE with out unchanged when there is none, the
// information cannot be read, or the path does not fit in outChars.
BOOL FindCapabilityFile(HANDLE printer, LPWSTR out, DWORD outChars);
// The same, from the driver information read before.
BOOL CapabilityFileOf(const DRIVER_INFO_3W* info, LPWSTR out, DWORD outChars);

// Reads a key of the driver's CapabilitySection: the section named by
// [Capability] <driverName> of the capability file. Returns the characters
// read; 0 (out "") without a capability file, section or key. The value is
// taken as it is (cut to fit): callers check file names themselves.
DWORD ReadCapabilityKey(HANDLE printer, LPCWSTR driverName, LPCWSTR key, LPWSTR out, DWORD outChars);
// The same from the capability file found before (its full path).
DWORD ReadCapabilityKeyFrom(LPCWSTR file, LPCWSTR driverName, LPCWSTR key, LPWSTR out, DWORD outChars);

// out = the plug-in's folder (with its trailing backslash) + the section's
// CCMInfoFile; the folder alone when there is no capability file, section
// or key, or the name is not a plain file name or does not fit.
void GetCcmInfoFile(HANDLE printer, LPCWSTR driverName, LPWSTR out, DWORD outChars);

// Choice n (below CCM_ID_TABLE_SIZE) of the CcmInfoFile's [Color] or
// [Gamma]: FALSE when n is out of range, there is no CcmInfoFile, or
// SettingID<n> is absent or -1. Otherwise the id goes into slot n of the
// section's id table, outName (outChars characters, may be NULL) gets the
// value of SettingName<id> ("" when absent, cut to fit) and the result is
// TRUE.
BOOL ReadCcmColorSetting(HANDLE printer, LPCWSTR driverName, DWORD n, LPWSTR outName, DWORD outChars);
BOOL ReadCcmGammaSetting(HANDLE printer, LPCWSTR driverName, DWORD n, LPWSTR outName, DWORD outChars);

// The two process-wide id tables, CCM_ID_TABLE_SIZE entries each, indexed by
// the choice's n.
SHORT* GetCcmColorIdTable(void);
SHORT* GetCcmGammaIdTable(void);

// out = the plug-in's folder + the section's JobInfoWMK; "" when there is
// no capability file, section or key, or the name is not a plain file name
// or does not fit. Callers check the file with FileExists.
void GetJobInfoWmkLibrary(HANDLE printer, LPCWSTR driverName, LPWSTR out, DWORD outChars);

// The module or file a key of the CapabilitySection names (JobInfoDll,
// AskVekRES, ...): TRUE and out = the plug-in's folder + the value when it is
// a plain file name that fits; FALSE and out = "" otherwise. Callers load it
// by this full path only.
BOOL GetCapabilityModulePath(HANDLE printer, LPCWSTR driverName, LPCWSTR key, LPWSTR out, DWORD outChars);
// The same from the capability file found before (its full path).
BOOL CapabilityModulePathFrom(LPCWSTR file, LPCWSTR driverName, LPCWSTR key, LPWSTR out, DWORD outChars);
