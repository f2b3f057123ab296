// The spooler's calls at printer installation, cache refresh, attribute
// changes, driver upgrade and deletion, and before a job is despooled: the
// printer set-up (data folder, model database and caches, the shared
// settings file and its rights, the printer data the rendering plug-in
// reads, the installed options the installer left in VEKOPT.DAT).
#pragma once

#include "platform/base/types.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"

DRIVER_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
DRIVER_EXPORT BOOL WINAPI DrvDriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam);
DRIVER_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD dwLevel, LPBYTE pDriverUpgradeInfo);
DRIVER_EXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo);

// Sets the printer up: 1 when its printer data values were written now, 0
// when they were there before or the set-up stopped early (it is then
// redone at the next call, as the "PrinterData" marker is written last).
INT InitializePrinter(HANDLE printer);

// The installed options an "Installed" value of VEKOPT.DAT stands for:
// DeviceOption from the duplex unit (0x20), finisher (0x40) and hard disk
// (0x80) bits, SourceOption the number of consecutive option trays from
// bit 0x1. FALSE for a value outside 1..0xFF (nothing installed, or not a
// value the installer writes).
BOOL InstalledOptionsFromBits(UINT installed, WORD* deviceOption, WORD* sourceOption);

// Copies the installed options of the printer's [<printer name>] section of
// VEKOPT.DAT in the Windows folder into printer data and the driver settings
// INI; nothing when the file, section or value is missing or out of range.
void CopyInstallerOptions(HANDLE printer, const PRINTER_INFO_2W* info);
