// The first-page set-up of a print job that the user-interface plug-in's
// document events make: the colour data mode, the colour transforms and the
// gamma tables, computed by the driver's colour-transform library and handed
// to the rendering plug-in by escape.
#pragma once

#include <vector>

#include "platform/types.h"

namespace zdprint {

// What the set-up sent.
struct ColorSetupResult {
  bool libraryFound = false;  // the colour-transform library and its entries
  int transforms = 0;         // colour transforms sent
  int gammaTables = 0;        // gamma tables sent
};

// Sends the escapes on the printer DC, after StartDoc and before the first
// page. devmode is the DEVMODE the DC was created with (the driver's own,
// with its private part, when the printer has one stored). Without the
// library nothing is sent and the job prints with the plug-in's own tables.
ColorSetupResult SendColorSetup(HDC hdc, const std::vector<BYTE>& devmode);

}  // namespace zdprint
