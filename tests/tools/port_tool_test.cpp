// The machine tool's ports: add-port for each kind, add-printer on an
// added port only, and show listing them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs the tool through the shell, so `args` is split into words there. Standard error is folded
// into `out`, which lets callers match error messages. Text is appended to `out`, and -1 means the
// pipe could not be opened.
int Tool(const std::string& args, std::string* out = nullptr) {
  std::string cmd = std::string(ZD_BIN_DIR) + "/zdmachine " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buffer[4096];
  size_t n;
  // Read to the end even without `out`: a tool left with a full pipe would block or be cut off,
  // and its exit status would be lost.
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
    if (out) out->append(buffer, n);
  return WEXITSTATUS(pclose(p));
}

TEST(MachineToolPorts, AddsPortsOfEachKindAndShowsThem) {
  // mkdtemp fills in the X's in place, so this must be a writable array.
  char tmpl[] = "/tmp/zdports.XXXXXX";
  std::string dir = mkdtemp(tmpl), m = dir + "/m";
  ASSERT_EQ(Tool("create " + m), 0);
  EXPECT_EQ(Tool("add-port " + m + " --name USB001"), 0);
  EXPECT_EQ(Tool("add-port " + m + " --name LPT1: --device /tmp/lpt1.sock"), 0);
  EXPECT_EQ(Tool("add-port " + m + " --name FILE:"), 0);
  EXPECT_EQ(Tool("add-port " + m + " --name IP_127.0.0.1 --tcp 127.0.0.1:9100"), 0);
  std::string error;
  // A well-formed option with an unusable value, here port 0, exits with 1; misused options below
  // exit with 2.
  EXPECT_EQ(Tool("add-port " + m + " --name IP_bad --tcp 127.0.0.1:0", &error), 1);
  EXPECT_NE(error.find("HOST:PORT"), std::string::npos) << error;
  // Options given wrongly are a usage error, as everywhere in the tool.
  EXPECT_EQ(Tool("add-port " + m + " --name X --tcp a:1 --device /x"), 2);
  EXPECT_EQ(Tool("add-port " + m), 2);
  // Tool appends, so the earlier message must go first.
  error.clear();
  EXPECT_EQ(Tool("add-printer " + m + " --name P --driver D --port USB777", &error), 1);
  EXPECT_NE(error.find("no port USB777"), std::string::npos) << error;

  std::string show;
  Tool("show " + m, &show);
  // Added without --device, so its path falls under the machine's own directory.
  EXPECT_NE(show.find("  USB001  local port on " + m + "/devices/USB001\n"), std::string::npos) << show;
  EXPECT_NE(show.find("  LPT1:  local port on /tmp/lpt1.sock\n"), std::string::npos);
  EXPECT_NE(show.find("  FILE:  print to file\n"), std::string::npos);
  EXPECT_NE(show.find("  IP_127.0.0.1  standard TCP/IP port to 127.0.0.1:9100\n"), std::string::npos);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
