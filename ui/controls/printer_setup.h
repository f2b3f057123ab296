// What the printer set-up installs beside the printer: the rights of the
// files the machine's users share, the density-sensor loader service with
// its driver list, and the driver's print processors.
#pragma once

#include "platform/base/types.h"
#include "platform/spooler/spooler.h"
#include "platform/system/registry.h"

// Gives the machine's users (BUILTIN\Users) read and write access to a file
// they share, replacing their entry in its DACL. Files in the driver's own
// folder keep the folder's rights: FALSE for them. Any failure leaves the
// file as it was and returns FALSE.
BOOL GrantEveryoneReadWrite(LPCWSTR path);

// The density-sensor loader service of the driver family (names from the
// driver's [General] keys with the printer's driver as model): created on
// first use (auto start, its program path quoted), the driver's name added
// to the service's driver list, and started when it is not running. FALSE
// when the service manager cannot be opened, a name is unusable, or the
// service cannot be created (the list is then left unchanged). The second
// argument is the level of the printer record (1 is what callers pass).
BOOL InstallDensityService(const PRINTER_INFO_2W* info, DWORD level);

// The driver's name taken out of the service's driver list; when no shared
// printer uses a listed driver and the list is empty, the list key and the
// service are deleted. info is the DRIVER_INFO_2 (or the first part of a
// DRIVER_INFO_3) of the driver. FALSE when the service manager or the
// service is missing or the deletion fails, TRUE otherwise.
BOOL RemoveDensityService(const DRIVER_INFO_2W* info);

// TRUE when a printer of the machine that is shared uses a driver named by a
// value of the open driver-list key.
BOOL IsListedDriverShared(HKEY listKey);

// Platform version 4 only: installs the driver's version-2 print processor
// and gives it to the local printer.
void InstallPrintProcessorNt4(HANDLE printer);

// Gives a local printer the driver's version-3 print processor when it is
// installed and the printer does not use it yet (not on platform version 4).
void SelectPrintProcessor(const PRINTER_INFO_2W* info);
