// The loader service through the machine's service control manager: its
// program started as its own process, its RPC endpoint called with the
// runtime's client side, its self-stop and self-removal.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/base/errors.h"
#include "platform/rpc/pdu.h"
#include "platform/service/manager.h"
#include "platform/system/registry.h"
#include "tests/dcsloader/dcs_client.h"
#include "tests/dcsloader/impacket_peer.h"
#include "tests/dcsloader/loader_machine.h"

namespace {

constexpr const char* kBinding = "ncacn_np:[\\pipe\\pipe_ZDHKLDCS]";

class LoaderService : public zdtest::LoaderMachine {
 protected:
  void SetUp() override {
    // The watcher's rounds in tens of milliseconds instead of seconds, and
    // half a second for a PDU to arrive whole.
    setenv("ZD_DCS_TIME_DIVISOR", "50", 1);
    setenv("ZD_RPC_PDU_TIMEOUT_MS", "500", 1);
    LoaderMachine::SetUp();
    scm_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(scm_, nullptr);
    SC_HANDLE s = CreateServiceW(scm_, zdtest::kServiceName, zdtest::kServiceName, SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                 zdtest::kLoaderProgram, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    CloseServiceHandle(s);
    WriteList({u"VEK CL4100 QC"});
    SetReading(u"VEK CL4100 QC", 0x21, "reading of QC");
  }
  void TearDown() override {
    // Never leave the program running past the machine.
    if (SC_HANDLE s = OpenServiceW(scm_, zdtest::kServiceName, SERVICE_ALL_ACCESS)) {
      SERVICE_STATUS status{};
      ControlService(s, SERVICE_CONTROL_STOP, &status);
      WaitFor(s, SERVICE_STOPPED);
      CloseServiceHandle(s);
    }
    CloseServiceHandle(scm_);
    unsetenv("ZD_DCS_TIME_DIVISOR");
    unsetenv("ZD_RPC_PDU_TIMEOUT_MS");
    LoaderMachine::TearDown();
  }
  SC_HANDLE Open() { return OpenServiceW(scm_, zdtest::kServiceName, SERVICE_ALL_ACCESS); }
  // Polls the state for at most 5 s; the last state seen.
  DWORD WaitFor(SC_HANDLE s, DWORD state) {
    SERVICE_STATUS status{};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (QueryServiceStatus(s, &status) && status.dwCurrentState != state &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return status.dwCurrentState;
  }
  // Calls NoOperation until the endpoint answers (at most 5 s).
  bool WaitForEndpoint() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    uint32_t fault = 0;
    while (zdtest::CallNoOperation(kBinding, fault) != RPC_S_OK) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  DWORD StartType() {
    DWORD value = 0, size = sizeof value;
    RegGetValueW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\VEK ZDHK DCS Loader", u"Start",
                 RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
  }
  bool ListExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, zdtest::kListKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  std::string SocketPath() const { return root_ + "/pipes/pipe_zdhkldcs"; }
  int OpenPipe() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = SocketPath();
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << strerror(errno);
    return fd;
  }
  SC_HANDLE scm_ = nullptr;
};

// The bind of DcsLoaderRpc 1.0 over NDR.
std::string LoaderBind() {
  using namespace platform::rpc;
  Bind bind;
  bind.maxXmit = bind.maxRecv = kMaxFragment;
  ContextElement e;
  ParseUuid("704d3ef4-f563-4eb1-bd99-5bd8835679f4", e.abstract.uuid);
  e.abstract.major = 1;
  e.transfers = {NdrSyntax()};
  bind.contexts = {e};
  return BuildBind(1, bind);
}

// Whether the peer closes fd within `ms` (bytes before the close skipped).
bool ClosedWithin(int fd, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, std::max(left, 0)) <= 0) return false;
    char buf[256];
    if (recv(fd, buf, sizeof buf, 0) <= 0) return true;
  }
}

TEST_F(LoaderService, ServesTheReadingOfASharedPrinterAndStopsOnRequest) {
  Share(u"VEK CL4100 QC", true, u"QC");
  SC_HANDLE s = Open();
  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  EXPECT_FALSE(StartServiceW(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
  ASSERT_EQ(WaitFor(s, SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
  ASSERT_TRUE(WaitForEndpoint());
  std::vector<std::string> chunks;
  uint32_t fault = 0;
  ASSERT_EQ(zdtest::CallGetSensorDensity(kBinding, "qc", chunks, fault), RPC_S_OK) << fault;
  ASSERT_EQ(chunks.size(), 2u);  // the reply, then the empty chunk
  EXPECT_EQ(zdtest::ReplyResult(chunks[0]), 0x21u);
  EXPECT_EQ(chunks[0].substr(4), std::string("reading of QC") + '\0');
  EXPECT_TRUE(chunks[1].empty());
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_INTERROGATE, &status));
  EXPECT_EQ(status.dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN));
  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(WaitFor(s, SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_NE(zdtest::CallNoOperation(kBinding, fault), RPC_S_OK);  // the endpoint went with it
  EXPECT_EQ(StartType(), static_cast<DWORD>(SERVICE_AUTO_START));
  CloseServiceHandle(s);
}

TEST_F(LoaderService, EveryCallerIsServedWhileOthersHoldIdleAndTricklingConnections) {
  Share(u"VEK CL4100 QC", true, u"QC");
  SC_HANDLE s = Open();
  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  ASSERT_TRUE(WaitForEndpoint());
  CloseServiceHandle(s);
  // Every user of the machine may connect; only the service's user may put
  // an endpoint in the folder.
  struct stat st{};
  ASSERT_EQ(stat(SocketPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  ASSERT_EQ(stat((root_ + "/pipes").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 022, 0u);
  // Ten connections that bind and say nothing more, as many as the
  // endpoint's calls.
  std::string bind = LoaderBind();
  std::vector<int> idle;
  for (int i = 0; i < 10; ++i) {
    idle.push_back(OpenPipe());
    ASSERT_EQ(send(idle.back(), bind.data(), bind.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bind.size()));
  }
  // Ten that send a bind a byte at a time, back whenever they are dropped.
  std::atomic<bool> stop{false};
  std::atomic<int> drops{0};
  std::vector<std::thread> tricklers;
  for (int i = 0; i < 10; ++i) {
    tricklers.emplace_back([&] {
      while (!stop) {
        int fd = OpenPipe();
        for (size_t b = 0; !stop; b = (b + 1) % bind.size()) {
          if (send(fd, &bind[b], 1, MSG_NOSIGNAL) != 1 || ClosedWithin(fd, 30)) {
            ++drops;
            break;
          }
        }
        close(fd);
      }
    });
  }
  std::atomic<int> served{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      for (int n = 0; n < 20; ++n) {
        std::vector<std::string> chunks;
        uint32_t fault = 0;
        RPC_STATUS st = zdtest::CallGetSensorDensity(kBinding, "QC", chunks, fault);
        EXPECT_EQ(st, RPC_S_OK) << "fault " << fault;
        if (st == RPC_S_OK && chunks.size() == 2 && zdtest::ReplyResult(chunks[0]) == 0x21) ++served;
      }
    });
  }
  for (auto& t : callers) t.join();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (drops < 10 && std::chrono::steady_clock::now() < until) usleep(10000);
  stop = true;
  for (auto& t : tricklers) t.join();
  EXPECT_EQ(served.load(), 160);
  EXPECT_GE(drops.load(), 10);  // each trickler dropped when its PDU's time was up
  for (int fd : idle) close(fd);
  // A peer the project did not write, on the pipe: the two procedures as
  // the interface has them, then a crowd of its own.
  std::string reply;
  if (!zdtest::RunImpacketPeer({"check", "pipe:" + SocketPath(), "QC", "0x21", "reading of QC"}, reply))
    GTEST_SKIP() << "python3 with impacket is missing (Debian package python3-impacket)";
  EXPECT_NE(reply.find("check: 0 failed"), std::string::npos) << reply;
  ASSERT_TRUE(zdtest::RunImpacketPeer({"crowd", "pipe:" + SocketPath(), "QC", "0x21", "reading of QC", "--idle",
                                       "10", "--trickle", "5", "--clients", "8", "--calls", "10"},
                                      reply));
  EXPECT_NE(reply.find("crowd: 0 failed"), std::string::npos) << reply;
  EXPECT_NE(reply.find("80 of 80 well-behaved calls served"), std::string::npos) << reply;
}

TEST_F(LoaderService, StopsItselfOnDemandStartWhenNoSharedPrinterUsesAListedDriver) {
  Share(u"VEK CL4100 QC", true);
  SC_HANDLE s = Open();
  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  ASSERT_TRUE(WaitForEndpoint());
  Share(u"VEK CL4100 QC", false);
  EXPECT_EQ(WaitFor(s, SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(StartType(), static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_TRUE(ListExists());
  CloseServiceHandle(s);
}

TEST_F(LoaderService, RemovesItselfAndTheListWhenNoPrinterUsesAListedDriver) {
  Share(u"VEK CL4100 QC", true);
  SC_HANDLE s = Open();
  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  ASSERT_TRUE(WaitForEndpoint());
  DeletePrinterNamed(u"VEK CL4100 QC");
  EXPECT_EQ(WaitFor(s, SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
  CloseServiceHandle(s);
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_FALSE(ListExists());
}

// The driver's deletion takes its name out of the list and, with the list
// then empty and no printer shared, deletes the list and marks the running
// service for deletion: the service then stops itself and goes.
TEST_F(LoaderService, GoesWhenTheLastListedDriverIsDeleted) {
  Share(u"VEK CL4100 QC", true);
  SC_HANDLE s = Open();
  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  ASSERT_TRUE(WaitForEndpoint());
  const std::string log = platform::ServiceLogPath(zdtest::kServiceName);
  EXPECT_EQ(access(log.c_str(), F_OK), 0);
  DeletePrinterNamed(u"VEK CL4100 QC");
  RemoveList();
  ASSERT_TRUE(DeleteService(s));
  EXPECT_EQ(WaitFor(s, SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
  CloseServiceHandle(s);
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_FALSE(ListExists());
  EXPECT_NE(access(log.c_str(), F_OK), 0) << "the service's log went with it";
}

// The processes started into a machine folder: ZD_MACHINE names it in
// their environment (a program under qemu-i386 carries it as well).
std::vector<pid_t> ProcessesOfMachine(const std::string& root) {
  std::vector<pid_t> found;
  const std::string wanted = std::string("ZD_MACHINE=") + root;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    std::string variable;
    while (std::getline(in, variable, '\0'))
      if (variable == wanted && std::stoi(name) != getpid()) found.push_back(std::stoi(name));
  }
  return found;
}

bool Running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A stop that comes as soon as the service reports running (before its
// listener may listen) stops it every time, and the endpoint goes with it.
TEST_F(LoaderService, AStopRightAfterTheStartReachesStoppedEveryTime) {
  Share(u"VEK CL4100 QC", true, u"QC");
  SC_HANDLE s = Open();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(StartServiceW(s, 0, nullptr)) << GetLastError();
    SERVICE_STATUS status{};
    while (QueryServiceStatus(s, &status) && status.dwCurrentState == SERVICE_START_PENDING) {
    }
    ASSERT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    ASSERT_EQ(WaitFor(s, SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
    uint32_t fault = 0;
    EXPECT_NE(zdtest::CallNoOperation(kBinding, fault), RPC_S_OK);
  }
  CloseServiceHandle(s);
}

// The machine folder removed under a running service: its program ends
// and makes nothing of the machine again.
TEST_F(LoaderService, EndsAtOnceWhenItsMachineFolderIsGone) {
  Share(u"VEK CL4100 QC", true, u"QC");
  SC_HANDLE s = Open();
  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  ASSERT_TRUE(WaitForEndpoint());
  CloseServiceHandle(s);
  const std::vector<pid_t> service = ProcessesOfMachine(root_);
  ASSERT_FALSE(service.empty());
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
  for (int attempt = 0; attempt < 20 && std::filesystem::exists(root_); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::filesystem::remove_all(root_, ec);
  }
  // The service looks for its folder every moment; the bound is for a
  // 32-bit service under qemu on a machine with every core busy.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (pid_t pid : service) {
    while (Running(pid) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(Running(pid)) << "the service's process " << pid << " still runs";
  }
  EXPECT_FALSE(std::filesystem::exists(root_)) << "the service made the machine's folders again";
}

TEST_F(LoaderService, RemovesNothingWhileTheSpoolerIsStopped) {
  SC_HANDLE spooler = OpenServiceW(scm_, u"Spooler", SERVICE_ALL_ACCESS);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(spooler, SERVICE_CONTROL_STOP, &status));
  WriteList({u"Another Driver"});  // no printer uses it
  SC_HANDLE s = Open();
  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  ASSERT_EQ(WaitFor(s, SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
  // Well beyond six rounds of the watcher.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_TRUE(QueryServiceStatus(s, &status));
  EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_TRUE(ListExists());
  // Once the spooler runs again, the removal follows.
  ASSERT_TRUE(StartServiceW(spooler, 0, nullptr));
  EXPECT_EQ(WaitFor(s, SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_FALSE(ListExists());
  CloseServiceHandle(s);
  CloseServiceHandle(spooler);
}

}  // namespace
