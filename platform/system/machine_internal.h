// What the system area's own files need of the machine folder's choice.
// Not for driver code.
#pragma once

namespace platform {

// Changes whenever the machine folder is chosen anew, so that what a file
// keeps for one machine (an open lock file, where a name was found) is not
// taken for the next.
unsigned MachineRootGeneration();

}  // namespace platform
