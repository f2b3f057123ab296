#include "tests/support/test_printer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace zdtest {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The inodes of the sockets a process holds open ("socket:[N]" links).
std::vector<std::string> SocketInodes(pid_t pid) {
  std::vector<std::string> inodes;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::string target = fs::read_symlink(entry.path(), ec).string();
    if (!ec && target.rfind("socket:[", 0) == 0 && target.back() == ']')
      inodes.push_back(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// Whether the printer process's Unix socket bound at the path listens. Its
// file appears at the bind, before the listen, and a connection between the
// two is refused: the kernel's table of Unix sockets tells a listening one
// by its flag. The socket may be bound through a folder's descriptor, so a
// bound name that ends in the path's file name counts, but only for a socket
// of this printer's own process: another test's printer may listen under the
// same file name at the same time.
bool Listening(const std::string& path, pid_t pid) {
  const std::vector<std::string> own = SocketInodes(pid);
  constexpr unsigned long kAcceptsConnections = 0x10000;
  const std::string name = "/" + fs::path(path).filename().string();
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, references, protocol, flags, type, state, inode, bound;
    if (!(fields >> slot >> references >> protocol >> flags >> type >> state >> inode)) continue;
    std::getline(fields >> std::ws, bound);
    const bool listens = (strtoul(flags.c_str(), nullptr, 16) & kAcceptsConnections) != 0;
    const bool named = bound == path || (bound.size() > name.size() &&
                                         bound.compare(bound.size() - name.size(), name.size(), name) == 0);
    if (listens && named && std::find(own.begin(), own.end(), inode) != own.end()) return true;
  }
  return false;
}

}  // namespace

TestPrinter::TestPrinter(const std::string& dir, const std::string& scenario, bool tcp, const std::string& socketPath,
                         const std::vector<std::string>& options)
    : dir_(dir) {
  fs::create_directories(dir);
  if (!socketPath.empty()) fs::create_directories(fs::path(socketPath).parent_path());
  std::vector<std::string> args = {std::string(ZD_BIN_DIR) + "/zdprinter", "--jobs", dir + "/jobs", "--quiet"};
  if (!scenario.empty()) {
    std::ofstream(dir + "/scenario.txt") << scenario;
    args.insert(args.end(), {"--scenario", dir + "/scenario.txt"});
  }
  if (tcp) args.insert(args.end(), {"--tcp", "127.0.0.1:0", "--port-file", dir + "/port"});
  if (!socketPath.empty()) args.insert(args.end(), {"--socket", socketPath});
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  // Ready once it listens: the port file (written after the listen), the
  // socket. The wait ends when it is ready; its bound holds on a machine
  // busy with others.
  for (int i = 0; i < 3000 && pid_ > 0; ++i) {
    bool ready = (!tcp || fs::exists(dir + "/port")) && (socketPath.empty() || Listening(socketPath, pid_));
    if (ready) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (tcp) port_ = static_cast<unsigned>(atoi(ReadAll(dir + "/port").c_str()));
}

TestPrinter::~TestPrinter() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string TestPrinter::Job(int n) const {
  char name[32];
  snprintf(name, sizeof name, "/jobs/job-%04d.prn", n);
  for (int i = 0; i < 200 && !fs::exists(dir_ + name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ReadAll(dir_ + name);
}

std::string TestPrinter::Log() const { return ReadAll(dir_ + "/jobs/printer.log"); }

int TestPrinter::JobCount() const {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_ + "/jobs", ec))
    if (entry.path().extension() == ".prn") ++n;
  return n;
}

}  // namespace zdtest
