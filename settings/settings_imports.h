// Imports of the entries the driver ships (InitDataFile3) into the
// per-machine settings INI.
#pragma once

#include "platform/types.h"

// Merges the shipped user papers into the settings INI's user-paper section
// and raises its change counter. Runs under the process lock whenever the
// global tables are rebuilt from the data files.
void ImportUserPapers(void);
