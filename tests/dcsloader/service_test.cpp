// The loader service through the machine's service control manager: its
// program started as its own process, its RPC endpoint called with the
// runtime's client side, its self-stop and self-removal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "platform/base/errors.h"
#include "platform/service/manager.h"
#include "platform/system/registry.h"
#include "tests/dcsloader/dcs_client.h"
#include "tests/dcsloader/loader_machine.h"

namespace {

constexpr const char* kBinding = "ncacn_np:[\\pipe\\pipe_ZDHKLDCS]";

class LoaderService : public zdtest::LoaderMachine {
 protected:
  void SetUp() override {
    // The watcher's rounds in tens of milliseconds instead of seconds.
    setenv("ZD_DCS_TIME_DIVISOR", "50", 1);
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
  SC_HANDLE scm_ = nullptr;
};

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
