// The first-page set-up of a print job that the user-interface plug-in's
// document events make: the colour data mode, the colour transforms and the
// gamma tables, computed by the driver's colour-transform library and handed
// to the rendering plug-in by escape.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace zdprint {

// What the set-up sent.
struct ColorSetupResult {
  bool libraryFound = false;  // the colour-transform library and its entries
  int transforms = 0;         // colour transforms sent
  int gammaTables = 0;        // gamma tables sent
  bool notThisDriver = false;  // the printer's driver is not this package's: no set-up belongs to it
  std::string error;           // why the set-up could not be made (library or entries missing)
};

// Sends the escapes on the printer DC, after StartDoc and before the first
// page. The library is the one the driver's data file names, in the folder
// of the printer's driver. devmode is the DEVMODE the DC was created with
// (the driver's own, with its private part, when the printer has one
// stored). Without the library or its entries nothing is sent and `error`
// says what is missing.
ColorSetupResult SendColorSetup(HDC hdc, const std::u16string& printerName, const std::vector<BYTE>& devmode);

}  // namespace zdprint
