// zdmachine jobs, restart and delete: the machine's print queues from the
// command line, with the spooler's own job controls.
#pragma once

#include <string>

namespace zdmachine {

// `command` is jobs, restart or delete; argv holds the arguments after the
// machine (jobs: [PRINTER]; restart and delete: PRINTER JOB). The exit code.
int JobsCommand(const std::string& command, int argc, char** argv);

}  // namespace zdmachine
