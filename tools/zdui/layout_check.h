// The layout check of zdui's "layout" step: what a person would see wrong
// in the window in front (the sheet's current page or a dialog).
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace zdui {

// One line per fault among the visible controls of the window (and of its
// current page, for a property sheet): two controls that overlap (a group
// box holds its controls and is left out), a text wider than its control
// (a static's text may wrap over the lines its height holds), a combo box
// or list item wider than its list, a list box whose items do not fit and
// that has no scroll bar, or that is scrolled to blank rows below its last
// item or away from its chosen item. Texts are measured as the controls draw
// them: in the control's font, with the face fontconfig matched for it and,
// for the characters that face lacks (Japanese), the face that draws them.
std::vector<std::string> LayoutFaults(HWND window);

// A line when the window's picture as it stands differs from its picture
// drawn anew: for a property sheet, after a switch to another page and
// back (what a user does to bring back a page that a dialog left half
// drawn); for a dialog, after its whole window is painted again. Nothing
// when the sheet has one page or keeps the user on the page.
std::vector<std::string> RepaintFaults(HWND window);

}  // namespace zdui
