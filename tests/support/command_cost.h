// What a command run in a child shell cost: its exit status, the processor
// time, the largest resident size and the minor page faults (pages of memory
// first touched) of the shell and the processes it ran.
// Processor time, not the clock's: the machine may be busy with others.
#pragma once

#include <string>

namespace zdtest {

struct CommandCost {
  int status = -1;  // the exit status; -1 when the shell did not exit
  double seconds = 0;
  long rssMb = 0;
  long minorFaults = 0;
};

CommandCost RunMeasured(const std::string& command);

}  // namespace zdtest
