// The packaged user-interface plug-in's custom controls as a program outside
// the spooler meets them: their classes registered from the window
// procedures the plug-in exports (the plug-in is loaded by
// zdprint::LoadPrinterPlugin).
#pragma once

#include "platform/base/types.h"

// Registers the plug-in's four control classes by the names its dialog
// templates use (VEKBITMAP_CTL, VEKPAGE_REGION_CTL, VEKPAGE_WATERMARK_CTL,
// VEKLAYOUTPREVIEW_CTL), each with the plug-in's exported window procedure
// and the window bytes and background the plug-in gives them; false when an
// export is missing or a class cannot be registered.
bool RegisterPluginControls(HMODULE plugin);
