// Runs the impacket peer script for the tests.
#include "tests/dcsloader/impacket_peer.h"

#include <cstdio>
#include <cstdlib>

namespace zdtest {

namespace {

// A python3 that has impacket, or empty.
std::string ImpacketPython() {
  // The static is filled on the first call, so the interpreters are probed once per process and an
  // empty result is remembered too.
  static const std::string python = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      std::string command = std::string(candidate) + " -c 'import impacket.dcerpc.v5.rpcrt' 2>/dev/null";
      if (system(command.c_str()) == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return python;
}

std::string Quoted(const std::string& arg) {
  std::string out = "'";
  // A quote inside the argument closes the string, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

bool RunImpacketPeer(const std::vector<std::string>& args, std::string& output) {
  output.clear();
  std::string python = ImpacketPython();
  if (python.empty()) return false;
  std::string command = python + " " ZD_SOURCE_DIR "/tests/dcsloader/impacket_peer.py";
  for (const auto& a : args) command += " " + Quoted(a);
  command += " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  // Only a missing python returns false. Here the output stays empty, so a caller looking for the
  // closing line fails rather than skips.
  if (!p) return true;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) output.append(buf, n);
  int status = pclose(p);
  // The added text keeps a failed run from ending in the script's closing line.
  if (status != 0) output += "\n(exit status " + std::to_string(status) + ")";
  return true;
}

}  // namespace zdtest
