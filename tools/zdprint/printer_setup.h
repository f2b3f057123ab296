// What the printer's installation stores for the rendering plug-in and the
// print tool supplies while the user-interface plug-in's printer event does
// not: the printer data values naming the outside modules.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace zdprint {

// Stores "ColorModule3", "SuperColor3" and "CompressModule3" with the
// driver's module file names for each of them the printer does not have
// yet. Values already there are left alone. False with `error` when the
// printer cannot be opened for it or a value cannot be written.
bool NameOutsideModules(const std::u16string& printerName, std::string& error);

// The driver's default DEVMODE of the printer, as the spooler gets it for a
// printer without a stored one: DrvConvertDevMode with CDM_DRIVER_DEFAULT of
// the printer's user-interface plug-in. Empty when the plug-in or its entry
// is missing or refuses.
std::vector<BYTE> DriverDefaultDevMode(const std::u16string& printerName);

}  // namespace zdprint
