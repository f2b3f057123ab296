// Commands run as a user runs them, with their exit status and output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/asan_build.h"
#include "tests/support/file_bytes.h"

namespace zdtest {

// Runs a command; its exit status, with stdout and stderr in `output`.
inline int RunCommand(const std::string& command, std::string* output = nullptr) {
  std::string capture = std::string("/tmp/zdjobtest.") + std::to_string(getpid()) + ".out";
  int status = std::system((command + " >" + capture + " 2>&1").c_str());
  if (output) *output = ReadWholeFile(capture);
  std::remove(capture.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program with its arguments (a command line without redirections)
// as RunCommand does, and gives the peak resident memory of its process in
// KiB (measured by zdtest_peak). Under AddressSanitizer the program's freed
// blocks are not held back, so that its peak is that of its live memory.
inline int RunCommandPeak(const std::string& command, long& peakKiB, std::string* output = nullptr) {
  const std::string file = std::string("/tmp/zdjobtest.") + std::to_string(getpid()) + ".peak";
  std::string prefix;
#if ZD_TEST_ASAN
  const char* options = getenv("ASAN_OPTIONS");
  prefix = std::string("ASAN_OPTIONS='") + (options ? options : "") + ":quarantine_size_mb=0' ";
#endif
  const int status = RunCommand(prefix + ZD_BIN_DIR + "/zdtest_peak " + file + " " + command, output);
  peakKiB = std::atol(ReadWholeFile(file).c_str());
  std::remove(file.c_str());
  return status;
}

}  // namespace zdtest
