// The saved-settings test page (zdui --saved-settings).
#pragma once

#include "platform/base/types.h"

// Loads the plug-in's settings core for the printer (the driver folder's
// ZDHK_UI.DLL as its module), builds a sheet context on the printer's
// default DEVMODE and runs a page with the saved-settings list (141), its
// Save (142) and Delete (143) buttons, a Default button (144) and a copies
// field (150) modally. Prints the list and the chosen entry at the end.
// IDOK or IDCANCEL; -1 when the model or its libraries cannot be had.
INT_PTR RunSavedSettingsDialog(HANDLE printer, LPCWSTR printerName);
