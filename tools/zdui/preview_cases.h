// The layout preview's pictures for people to look at (zdui --previews).
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/window/window.h"

// Draws the layout preview control of the plug-in given (its class
// registered from its exports) for each pages-per-sheet grid (1, 2, 4,
// 6, 8, 9 and 16) in each page order, portrait and landscape, and for
// booklets and posters, a group of cases to a window, and writes each
// window with write (its name: nup-portrait, nup-landscape, nup-finishing,
// booklet, poster). FALSE when a picture could not be written.
BOOL WriteLayoutPreviews(HMODULE plugin, HMODULE pictures, bool (*write)(HWND window, const std::string& name));
