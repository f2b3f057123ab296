/*
 * Runs a command through the shell in a forked child, waits for it with wait4 and converts the
 * usage reported. A failed fork returns the default values, with status -1; a failed exec ends the
 * child with 127.
 */
#include "tests/support/command_cost.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zdtest {

CommandCost RunMeasured(const std::string& command) {
  CommandCost cost;
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return cost;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  cost.seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The child's own and its waited children's largest resident size.
  cost.rssMb = usage.ru_maxrss / 1024;
  cost.minorFaults = usage.ru_minflt;
  return cost;
}

}  // namespace zdtest
