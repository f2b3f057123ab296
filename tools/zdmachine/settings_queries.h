// The spooler's three settings queries put to a printer's user-interface
// plug-in, as the spooler and applications put them: the plug-in named by
// the printer's driver is loaded from the driver folder and its exports
// DrvDeviceCapabilities, DrvQueryJobAttributes and DrvConvertDevMode are
// called with the printer's handle and name.
#pragma once

#include <string>
#include <vector>

namespace zdmachine {

// The local printers of the machine, in the spooler's order.
std::vector<std::u16string> PrinterNames();

// A readable account of what each query answers for the printer: the
// driver's default DEVMODE (DrvConvertDevMode), the job attributes of that
// DEVMODE (DrvQueryJobAttributes, level 3) and every capability
// (DrvDeviceCapabilities), under a line with the printer's name. False
// with error when the plug-in cannot be loaded or a query fails.
bool DescribeSettingsQueries(const std::u16string& printer, std::string& out, std::string& error);

// What is damaged of the driver data the printer's queries and sheets are
// answered from, and what to do (the text the sheets show); empty when the
// files look sound.
std::string DamagedDriverData(const std::u16string& printer);

}  // namespace zdmachine
