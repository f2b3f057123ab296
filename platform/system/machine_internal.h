// What the system area's own files need of the machine folder's choice.
// Not for driver code.
#pragma once

#include <sys/stat.h>
#include <time.h>

namespace platform {

// Changes whenever the machine folder is chosen anew, so that what a file
// keeps for one machine (an open lock file, where a name was found) is not
// taken for the next.
unsigned MachineRootGeneration();

// True when any write after `readStart` must give the file of `st` a
// change time other than the one in `st`: the kernel stamps files from a
// clock that advances in ticks, so a file is known by its times only once
// its change time lies more than two ticks before the moment its bytes
// were read. File systems whose times are whole milliseconds or coarser
// never settle.
bool FileTimesSettled(const struct stat& st, const timespec& readStart);

}  // namespace platform
