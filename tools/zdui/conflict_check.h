// zdui --conflict: a settings change chosen on the document sheet as a user
// chooses it, in the control of the setting's page or dialog; the plug-in's
// option-conflict check then runs as the page runs it.
#pragma once

#include <string>
#include <vector>

// Parses "ITEM=VALUE" (ITEM a name as the usage lists; VALUE the text the
// item's list shows, or #N from 0, or on / off for a check box) into the
// steps a user takes on the document sheet: the item's page, the button
// that opens its dialog, the choice in its control. False with a message for
// anything else.
bool ConflictProposalSteps(const std::string& text, std::vector<std::string>& steps, std::string& error);

