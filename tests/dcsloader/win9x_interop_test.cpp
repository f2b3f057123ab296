// The 9x road of the loader: the program started as the RunServices key
// starts it, serving ncacn_ip_tcp on loopback, driven by a DCE/RPC client
// the project did not write (Debian's python3-impacket), and ending itself
// once no shared printer uses a listed driver. On TCP, as on the pipe,
// there is no authentication: every caller that reaches the loopback
// endpoint is served.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/rpc/rpc.h"
#include "platform/system/process_spawn.h"
#include "platform/system/registry.h"
#include "tests/dcsloader/impacket_peer.h"
#include "tests/dcsloader/loader_machine.h"

extern char** environ;

namespace {

constexpr const char16_t* kRunServices = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";

class Win9xLoader : public zdtest::LoaderMachine {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    LoaderMachine::TearDown();
  }
  // Runs the installed program as a 9x machine runs it, with the driver
  // name on its command line.
  void Start(const char* driver) { StartAs(&pid_, driver); }
  void StartAs(pid_t* pid, const char* driver) {
    std::string program = Linux(zdtest::kLoaderProgram);
    std::string machine = "ZD_MACHINE=" + root_;
    std::vector<std::string> env = {machine, "ZD_OS_VERSION=4.10.2222", "ZD_DCS_TIME_DIVISOR=50",
                                    "ZD_RPC_PDU_TIMEOUT_MS=500"};
    for (char** e = environ; *e; ++e)
      if (strncmp(*e, "ZD_MACHINE=", 11) && strncmp(*e, "ZD_OS_VERSION=", 14) &&
          strncmp(*e, "ZD_RPC_PDU_TIMEOUT_MS=", 22))
        env.push_back(*e);
    std::vector<char*> envp, argv = {program.data(), const_cast<char*>(driver), nullptr};
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ASSERT_EQ(platform::SpawnProgram(pid, program.c_str(), nullptr, argv.data(), envp.data()), 0);
  }
  // The exit code once the program ended by itself (-1: not within 5 s).
  int WaitForExit() { return WaitForExitOf(pid_); }
  int WaitForExitOf(pid_t& pid) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  bool HasValue(const char16_t* key, const char16_t* value) {
    return RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  pid_t pid_ = 0;
};

// The endpoint "101" on a free loopback port, and the start key.
void PrepareTcpEndpoint() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunServices, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Rpc\\LoopbackPorts", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD any = 0;
  RegSetValueExW(key, u"101", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&any), sizeof any);
  RegCloseKey(key);
}

unsigned WaitForPort() {
  unsigned port = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((port = platform::RpcTcpPortOf("101")) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return port;
}

// One instance at a time: a second start finds the first one's window,
// exits and leaves the first serving on its port. Killed, the first one's
// port is not handed to clients any more.
TEST_F(Win9xLoader, ASecondStartLeavesTheFirstServingAndAKilledOnesPortGoes) {
  Share(u"VEK CL4100 QC", true);
  PrepareTcpEndpoint();
  Start("VEK CL4100 QC");
  unsigned port = WaitForPort();
  ASSERT_NE(port, 0u) << "the loader did not serve its endpoint";
  pid_t second = 0;
  StartAs(&second, "VEK CL4100 QC");
  EXPECT_EQ(WaitForExitOf(second), 0);
  if (second > 0) kill(second, SIGKILL), waitpid(second, nullptr, 0);
  EXPECT_EQ(platform::RpcTcpPortOf("101"), port);
  EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "the first one still runs";

  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
  EXPECT_EQ(platform::RpcTcpPortOf("101"), 0u);
  EXPECT_NE(access((root_ + "/rpc/tcp-101").c_str(), F_OK), 0);
}

TEST_F(Win9xLoader, ServesTcpOnLoopbackToAForeignClientAndEndsWhenUnshared) {
  std::string probe;
  if (!zdtest::RunImpacketPeer({"--help"}, probe))
    GTEST_SKIP() << "python3 with impacket is missing (Debian package python3-impacket)";
  Share(u"VEK CL4100 QC", true);
  SetReading(u"VEK CL4100 QC", 0x21, "reading of QC");
  RemoveList();
  PrepareTcpEndpoint();
  Start("VEK CL4100 QC");
  unsigned port = WaitForPort();
  ASSERT_NE(port, 0u) << "the loader did not serve its endpoint";
  // The program added its start entry and the driver to the list.
  EXPECT_TRUE(HasValue(kRunServices, zdtest::kServiceName));
  EXPECT_TRUE(HasValue(zdtest::kListKey, u"VEK CL4100 QC"));

  std::string endpoint = "tcp:" + std::to_string(port), output;
  ASSERT_TRUE(zdtest::RunImpacketPeer({"check", endpoint, "VEK CL4100 QC", "0x21", "reading of QC"}, output));
  EXPECT_NE(output.find("check: 0 failed"), std::string::npos) << output;
  ASSERT_TRUE(zdtest::RunImpacketPeer({"crowd", endpoint, "VEK CL4100 QC", "0x21", "reading of QC", "--idle", "10",
                                       "--trickle", "5", "--clients", "8", "--calls", "10"},
                                      output));
  EXPECT_NE(output.find("crowd: 0 failed"), std::string::npos) << output;
  EXPECT_NE(output.find("80 of 80 well-behaved calls served"), std::string::npos) << output;

  Share(u"VEK CL4100 QC", false);
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_FALSE(HasValue(kRunServices, zdtest::kServiceName));
  EXPECT_FALSE(HasValue(zdtest::kListKey, u"VEK CL4100 QC"));
}

}  // namespace
