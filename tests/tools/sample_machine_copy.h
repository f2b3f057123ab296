// The machine `zdmachine sample` sets up (the package installed, a printer
// per sample model set up by the plug-in's printer event), set up once per
// build and copied into a test's machine folder: the tests that start from
// it get the same files without running the set-up again.
#pragma once

#include <string>

#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"
#include "tests/tools/made_once.h"

namespace zdtest {

// Fills the empty machine folder `root` with the sample machine; FALSE,
// with the tool's report in `out`, when it could not be set up or copied.
inline bool InstallSampleMachine(const std::string& root, std::string* out) {
  const std::string sample = MadeOnce("sample-machine", [out](const std::string& path) {
    return RunCommand(std::string(ZD_BIN_DIR) + "/zdmachine sample " + path + " " + PackageFolder(), out) == 0;
  });
  if (sample.empty()) return false;
  // With the files' times as the set-up left them: the plug-ins judge the
  // caches by them.
  return RunCommand("cp -a '" + sample + "/.' '" + root + "/'", out) == 0;
}

}  // namespace zdtest
