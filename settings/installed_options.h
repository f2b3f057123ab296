// The printer's installed options (finisher, hard disk, duplex unit, job
// spooling, option trays) and the two settings of the PC-environment check:
// kept in printer data on every platform and, on platform major version 6
// and later, also in the printer's ", Device Option" section of the driver
// settings INI. They belong to the printer, not to a job, so every DEVMODE
// the user-interface plug-in builds for a printer loads them.
#pragma once

#include "platform/base/types.h"
#include "interfaces/private_devmode.h"

// The suffix of the INI section after the printer's name.
inline constexpr const WCHAR* kDeviceOptionSectionSuffix = u", Device Option";

// Fills DeviceOption (masked with 0x2B; its duplex bit sets or clears
// DM_DUPLEX), SourceOption, EnvDocContents and EnvWarningDisplay of devmode
// from the stores: the INI first on version 6 and later (a missing key reads
// as -1), then the printer data. The first value that cannot be read makes
// it save the DEVMODE's current values instead (SaveInstalledOptions) and
// stop, leaving the remaining fields as they were. NULL devmode: nothing.
void LoadInstalledOptions(HANDLE printer, DriverDevMode* devmode);
// The same for a caller that holds the printer's name already (NULL: it is
// asked for, as above).
void LoadInstalledOptions(HANDLE printer, DriverDevMode* devmode, LPCWSTR printerName);

// Writes the four fields as REG_DWORD printer data (sign-extended) and, on
// version 6 and later, SourceOption and DeviceOption as decimal text into
// the INI section (skipped when the printer's name cannot be read). The
// results of the writes are not looked at.
void SaveInstalledOptions(HANDLE printer, const DriverDevMode* devmode);

// The INI section of a printer: its name followed by ", Device Option".
// FALSE (out "") when it does not fit in outChars.
BOOL BuildDeviceOptionSection(LPCWSTR printerName, LPWSTR out, DWORD outChars);
