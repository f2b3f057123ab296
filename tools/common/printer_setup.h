// What the printer's installation stores for the rendering plug-in and the
// print tool supplies while the user-interface plug-in's printer event does
// not: the printer data values naming the outside modules.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace zdprint {

// Stores "ColorModule3", "SuperColor3" and "CompressModule3" with the
// driver's module file names for each of them the printer does not have
// yet. Values already there are left alone. False with `error` when the
// printer cannot be opened for it or a value cannot be written.
bool NameOutsideModules(const std::u16string& printerName, std::string& error);

// Loads the printer's own user-interface plug-in (its driver's
// configuration file, as installed in the machine's driver folder); NULL
// with a message when the printer names none or it cannot be loaded.
HMODULE LoadPrinterPlugin(HANDLE printer, std::string& error);

// The driver's default DEVMODE of the printer, as the spooler gets it for a
// printer without a stored one: DrvConvertDevMode with CDM_DRIVER_DEFAULT of
// the printer's user-interface plug-in. Empty when the plug-in or its entry
// is missing or refuses.
std::vector<BYTE> DriverDefaultDevMode(const std::u16string& printerName);

// A paper of the printer's model, as the user-interface plug-in's capability
// queries give it (DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES).
struct ModelPaper {
  int code = 0;
  int width = 0, length = 0;  // 0.1 mm
  std::string name;
};

// The papers of the printer's model; empty when the plug-in or its entry is
// missing or answers nothing.
std::vector<ModelPaper> ModelPapers(const std::u16string& printerName);

}  // namespace zdprint

namespace zdprint {

// What a print dialog would show when the driver's merge did not print on
// the paper asked for: empty when the device's paper is the paper `code` of
// the model; else a note naming the paper asked for and the one the device
// prints on (one of the model's, or a custom size), read from the DC's
// physical page. With the printer's fit to page on (`fitOnto`, the output
// paper's code, 0 without), a page of the paper asked for that the driver
// fits onto another paper is said so.
std::string PaperNote(const std::u16string& printerName, const std::string& printer, int code, HDC hdc,
                      int fitOnto = 0);

}  // namespace zdprint
