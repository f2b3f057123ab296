// The test dialog of the plug-in's custom controls (zdui --controls).
#pragma once

#include "platform/base/types.h"

// Registers the window classes of the plug-in given (from its exports) and
// runs the test dialog modally, the pictures taken from the library given;
// IDOK or IDCANCEL, -1 when the classes cannot be registered.
INT_PTR RunControlsDialog(HMODULE plugin, HMODULE pictures);
