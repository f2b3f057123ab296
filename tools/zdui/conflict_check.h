// zdui --conflict: a settings change proposed against a printer's DEVMODE,
// put through the plug-in's option-conflict check as a property page does.
#pragma once

#include <string>

#include "platform/base/types.h"

// Parses "ITEM=VALUE" (ITEM a name as the usage lists, or the item's number
// 1-17); false with a message for anything else.
bool ParseConflictProposal(const std::string& text, std::string& error);

// Opens the printer's document sheet with this program's own copy of the
// plug-in's code, as if loaded from the driver folder (the real sheet
// record), and, once the sheet waits for the user, proposes the change: the
// conflict check and its dialog run on the sheet; the check's result and the
// fields of the working DEVMODE that changed are printed. Returns the
// sheet's result (IDOK or IDCANCEL), -1 when the sheet cannot run.
LONG RunConflictSheet(HANDLE printer, const std::u16string& printerName);

// Called by the idle hook before it plays a step: runs the proposal when it
// is due on the window in front (true: it ran).
bool ConflictProposalDue(HWND front);
