// The service control manager's configuration calls and the built-in
// spooler service. The life of a service program (start, controls,
// self-stop and removal) is tested with the loader service in
// tests/dcsloader.
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/service/manager.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/system/sync_objects.h"
#include "tests/support/fresh_machine.h"

namespace {

// Opens a manager handle with all rights on a fresh machine for each test, so services made in one
// test do not show up in another.
class ServiceManager : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    scm_ = OpenSCManagerW(nullptr, SERVICES_ACTIVE_DATABASEW, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(scm_, nullptr);
  }
  void TearDown() override {
    CloseServiceHandle(scm_);
    FreshMachine::TearDown();
  }
  // Passes a password as the last argument so that a test can check that it does not end up in the
  // registry.
  SC_HANDLE Create(const char16_t* name, DWORD start = SERVICE_AUTO_START) {
    return CreateServiceW(scm_, name, u"Display", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, start,
                          SERVICE_ERROR_NORMAL, u"C:\\Windows\\System32\\svc.exe", nullptr, nullptr, nullptr,
                          nullptr, u"secret");
  }
  // Reads the start type straight from the registry, not through the service calls, to prove where
  // the configuration is kept. A missing value gives 0, which equals neither of the start types
  // the tests expect.
  DWORD StartType(const char16_t* name) {
    DWORD value = 0, size = sizeof value;
    std::u16string key = std::u16string(u"SYSTEM\\CurrentControlSet\\Services\\") + name;
    RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), u"Start", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
  }
  SC_HANDLE scm_ = nullptr;
};

// Follows one service from creation to removal, checking the registry or the last error after each
// step.
TEST_F(ServiceManager, CreateChangeAndDeleteKeepTheRegistryConfiguration) {
  SC_HANDLE s = Create(u"Loader");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(StartType(u"Loader"), static_cast<DWORD>(SERVICE_AUTO_START));
  // Service names ignore case, so "loader" collides with "Loader".
  EXPECT_EQ(Create(u"loader"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_EXISTS));
  // The password is never stored.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Loader", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  // With every output null the query only asks whether the value exists.
  EXPECT_NE(RegQueryValueExW(key, u"Password", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
  // SERVICE_NO_CHANGE and the null arguments leave their settings alone; only the start type and
  // the display name are replaced.
  ASSERT_TRUE(ChangeServiceConfigW(s, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, u"New display"));
  EXPECT_EQ(StartType(u"Loader"), static_cast<DWORD>(SERVICE_DEMAND_START));
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(s, &status));
  EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
  // The service was never started, so there is nothing to stop and the control fails.
  EXPECT_FALSE(ControlService(s, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
  // A stopped service goes at once.
  ASSERT_TRUE(DeleteService(s));
  CloseServiceHandle(s);
  EXPECT_EQ(OpenServiceW(scm_, u"Loader", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

// Rights are fixed when a handle is opened, so the same service answers differently through a
// status-only handle and one with all rights.
TEST_F(ServiceManager, AccessRightsAndMissingProgramsAreRefused) {
  SC_HANDLE created = Create(u"Loader");
  ASSERT_NE(created, nullptr);
  CloseServiceHandle(created);
  SC_HANDLE query = OpenServiceW(scm_, u"Loader", SERVICE_QUERY_STATUS);
  ASSERT_NE(query, nullptr);
  // The program is missing as well, so the access error also shows that rights are checked before
  // the program is looked for.
  EXPECT_FALSE(StartServiceW(query, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteService(query));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseServiceHandle(query);
  SC_HANDLE all = OpenServiceW(scm_, u"Loader", SERVICE_ALL_ACCESS);
  // With the rights in place the start gets further and fails because nothing was put at the path
  // given in Create.
  EXPECT_FALSE(StartServiceW(all, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  CloseServiceHandle(all);
  SC_HANDLE reader = OpenSCManagerW(nullptr, nullptr, GENERIC_READ);
  ASSERT_NE(reader, nullptr);
  // GENERIC_READ does not include the right to create services.
  EXPECT_EQ(CreateServiceW(reader, u"Other", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                           SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"C:\\x.exe", nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseServiceHandle(reader);
  // A null database name, as used above, means the active database; an unknown name is refused.
  EXPECT_EQ(OpenSCManagerW(nullptr, u"OtherDatabase", GENERIC_READ), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DATABASE_DOES_NOT_EXIST));
}

// The spooler is there without being created and already runs. Its state is queried again after
// each control, so the change is seen in the manager and not only in the call's result.
TEST_F(ServiceManager, TheSpoolerIsBuiltInAndCanBeStoppedAndStarted) {
  SC_HANDLE spooler = OpenServiceW(scm_, u"Spooler", SERVICE_ALL_ACCESS);
  ASSERT_NE(spooler, nullptr);
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(spooler, &status));
  EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  ASSERT_TRUE(ControlService(spooler, SERVICE_CONTROL_STOP, &status));
  ASSERT_TRUE(QueryServiceStatus(spooler, &status));
  EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
  ASSERT_TRUE(StartServiceW(spooler, 0, nullptr));
  ASSERT_TRUE(QueryServiceStatus(spooler, &status));
  EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  // The refusal is not a matter of rights, since the handle was opened with all of them.
  EXPECT_FALSE(DeleteService(spooler));
  CloseServiceHandle(spooler);
}

// The test process was not launched as a service, so there is no manager for the dispatcher to
// connect to, and registering a control handler fails too. The null entry ends the table.
TEST_F(ServiceManager, ADispatcherNotStartedByTheManagerFailsToConnect) {
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(u"Loader"), [](DWORD, LPWSTR*) {}}, {nullptr, nullptr}};
  EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));
  EXPECT_EQ(RegisterServiceCtrlHandlerW(u"Loader", [](DWORD) {}), nullptr);
}

}  // namespace
