// The test printer (tools/zdprinter) as a child process of a test: it
// listens on a loopback TCP port, a Unix socket or both, keeps the jobs it
// receives in <dir>/jobs and answers from a scenario; it is stopped (by its
// process id) when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zdtest {

class TestPrinter {
 public:
  // Listens on a free loopback TCP port when `tcp` (see port()), on the
  // Unix socket `socketPath` when it is not empty; `options` are more of
  // the program's arguments.
  TestPrinter(const std::string& dir, const std::string& scenario, bool tcp, const std::string& socketPath,
              const std::vector<std::string>& options = {});
  ~TestPrinter();
  TestPrinter(const TestPrinter&) = delete;
  TestPrinter& operator=(const TestPrinter&) = delete;
  unsigned port() const { return port_; }
  // The stored job n (1-based), waiting a moment for it to be written.
  std::string Job(int n) const;
  std::string Log() const;
  // The jobs it has kept so far.
  int JobCount() const;

 private:
  std::string dir_;
  pid_t pid_ = -1;
  unsigned port_ = 0;
};

}  // namespace zdtest
