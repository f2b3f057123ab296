// zdui --saved-settings: the document sheet opened on its Setup page, whose
// saved-settings list (141), Save (142, with its name dialog) and Delete
// (143) the script's steps use; at the end the list as the page last
// showed it is printed.
#pragma once

#include "platform/base/types.h"

// Notes the saved-settings list of the sheet's current page, when the page
// shows one (called before each step and when the script is over).
void NoteSavedSettingsList(HWND page);

// Prints the list as it was last noted: its entries in order and the one
// chosen ("saved settings: none shown" when no page showed it).
void PrintSavedSettingsList();
