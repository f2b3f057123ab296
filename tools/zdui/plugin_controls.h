// The packaged user-interface plug-in as a program outside the spooler meets
// it: loaded by its file name, its custom controls' classes registered from
// the window procedures it exports.
#pragma once

#include <string>

#include "platform/base/types.h"

// Loads the printer's own user-interface plug-in (its driver's
// configuration file, as installed in the machine's driver folder); NULL
// with a message when the printer names none or it cannot be loaded.
HMODULE LoadPrinterPlugin(HANDLE printer, std::string& error);

// Registers the plug-in's four control classes by the names its dialog
// templates use (VEKBITMAP_CTL, VEKPAGE_REGION_CTL, VEKPAGE_WATERMARK_CTL,
// VEKLAYOUTPREVIEW_CTL), each with the plug-in's exported window procedure
// and the window bytes and background the plug-in gives them; false when an
// export is missing or a class cannot be registered.
bool RegisterPluginControls(HMODULE plugin);
