#include "settings/settings_imports.h"

// The settings INI's path and its user-paper section come from the process
// state of the user paper table, which this build does not have yet: until
// it does, nothing is imported and the settings INI is left as it is.
void ImportUserPapers(void) {}
