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

// The job zdprint makes on the sample machine with `arguments` (printer,
// options and pages, without --machine and --out), printed once per build
// on a machine of its own and shared by the tests that read the same job:
// the path of the job file; empty, with zdprint's report in `out`, when the
// print failed.
inline std::string PrintedOnce(const std::string& name, const std::string& arguments, std::string* out) {
  return MadeOnce(name, [&](const std::string& path) {
    const std::string machine = path + ".machine";
    std::error_code ec;
    std::filesystem::remove_all(machine, ec);
    std::filesystem::create_directories(machine, ec);
    bool ok = InstallSampleMachine(machine, out) &&
              RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + machine + " --out " + path + " " +
                             arguments,
                         out) == 0;
    std::filesystem::remove_all(machine, ec);
    return ok;
  });
}

}  // namespace zdtest
