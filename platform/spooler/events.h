// The spooler's calls into a driver's configuration module (see spooler.h
// for when they are made). Internal to the spooler; none of them may be
// called while a spooler Session is open.
#pragma once

#include <string>

#include "platform/spooler/store.h"

namespace platform {
namespace spool {

// DrvPrinterEvent of the module: false when the module does not load or has
// no such entry point; else true with its answer (the thread's last error
// is what the module left, ERROR_SUCCESS when it set none).
bool CallPrinterEvent(const std::u16string& configFile, const std::u16string& printerName, INT event, DWORD flags,
                      LPARAM lParam, BOOL& answer);
// DrvUpgradePrinter(1, DRIVER_UPGRADE_INFO_1) for one printer.
void CallUpgradePrinter(const std::u16string& configFile, const std::u16string& printerName,
                        const std::u16string& oldDriverDirectory);
// DrvDriverEvent(DRIVER_EVENT_DELETE, 3, DRIVER_INFO_3 of the driver, 0).
void CallDriverDeleteEvent(const Driver& driver);

}  // namespace spool
}  // namespace platform
