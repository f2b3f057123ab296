// zdmachine service: the machine's service control manager from the
// command line.
#pragma once

namespace zdmachine {

// argv[0] is the action (start, stop, status, create), argv[1] the service
// name, argv[2] the program's platform path for create. The exit code.
int ServiceCommand(int argc, char** argv);

}  // namespace zdmachine
