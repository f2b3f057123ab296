// The spooler's three settings queries put to a printer's user-interface
// plug-in, as the spooler and applications put them: the plug-in named by
// the printer's driver is loaded from the driver folder and its exports
// DrvDeviceCapabilities, DrvQueryJobAttributes and DrvConvertDevMode are
// called with the printer's handle and name.
#pragma once

#include <string>
#include <vector>

namespace zdmachine {

// Makes the driver's data folder in the common application-data folder
// (platform major version 6 and later; earlier platforms keep the data in
// the system folder, which is always there). The printer set-up of printer
// installation makes it; it holds the model caches and the driver settings
// INI, which the plug-in writes but never creates.
bool PrepareDriverDataFolder(std::string& error);

// Asks the printer's user-interface plug-in one capability, which refreshes
// its model database: the model caches that the rendering plug-in reads are
// written then, and the printer's installed options are seeded.
bool RunSettingsQueries(const std::u16string& printer, std::string& error);

// The local printers of the machine, in the spooler's order.
std::vector<std::u16string> PrinterNames();

// A readable account of what each query answers for the printer: the
// driver's default DEVMODE (DrvConvertDevMode), the job attributes of that
// DEVMODE (DrvQueryJobAttributes, level 3) and every capability
// (DrvDeviceCapabilities), under a line with the printer's name. False
// with error when the plug-in cannot be loaded or a query fails.
bool DescribeSettingsQueries(const std::u16string& printer, std::string& out, std::string& error);

}  // namespace zdmachine
