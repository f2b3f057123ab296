// Processes started from platform paths, the console session and its
// user's token, and the launch recorder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "platform/system/process.h"
#include "platform/system/sync_objects.h"
#include "tests/support/fresh_machine.h"

namespace {

using Processes = zdtest::FreshMachine;

TEST_F(Processes, StartsExecutablesAndRecordsEveryLaunch) {
  platform::ClearRecordedLaunches();
  // A program of this machine: a script that leaves a mark in its folder.
  std::filesystem::create_directories(Linux(u"C:\\Program Files\\Vek"));
  std::string script = Linux(u"C:\\Program Files\\Vek\\monitor.exe");
  std::ofstream(script) << "#!/bin/sh\necho \"$1\" > started.txt\nexit 3\n";
  chmod(script.c_str(), 0755);
  std::ofstream(Linux(u"C:\\Program Files\\Vek\\plain.exe")) << "MZ";

  // The console user's token, as the monitor starts its status program.
  ASSERT_TRUE(platform::SetConsoleSession(2, u"Ann"));
  DWORD session = WTSGetActiveConsoleSessionId();
  EXPECT_EQ(session, 2u);
  HANDLE token = nullptr, primary = nullptr;
  EXPECT_FALSE(WTSQueryUserToken(1, &token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
  ASSERT_TRUE(WTSQueryUserToken(session, &token));
  ASSERT_TRUE(DuplicateTokenEx(token, TOKEN_READ | TOKEN_IMPERSONATE | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY,
                               nullptr, SecurityImpersonation, TokenPrimary, &primary));
  EXPECT_TRUE(CloseHandle(token));

  std::u16string line = u"\"C:\\Program Files\\Vek\\monitor.exe\" /port=USB001";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessAsUserW(primary, u"C:\\Program Files\\Vek\\monitor.exe", line.data(), nullptr, nullptr,
                                   FALSE, CREATE_NEW_CONSOLE, nullptr, u"C:\\Program Files\\Vek", &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  std::ifstream mark(Linux(u"C:\\Program Files\\Vek\\started.txt"));
  std::string word;
  mark >> word;
  EXPECT_EQ(word, "/port=USB001");
  EXPECT_TRUE(CloseHandle(pi.hProcess) && CloseHandle(pi.hThread));

  // The platform's own program format does not run here; missing files fail.
  std::u16string plain = u"\"C:\\Program Files\\Vek\\plain.exe\"";
  EXPECT_FALSE(CreateProcessW(nullptr, plain.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  std::u16string missing = u"C:\\nothing.exe";
  EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  std::vector<platform::LaunchRecord> launches = platform::RecordedLaunches();
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_EQ(launches[0].user, u"Ann");
  EXPECT_EQ(launches[0].sessionId, 2u);
  EXPECT_EQ(launches[0].creationFlags, static_cast<DWORD>(CREATE_NEW_CONSOLE));
  EXPECT_EQ(launches[0].commandLine, line);
  EXPECT_EQ(launches[0].error, 0u);
  EXPECT_EQ(launches[1].error, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  EXPECT_TRUE(launches[1].user.empty());
  EXPECT_TRUE(CloseHandle(primary));

  // Nobody at the console: no session, no token.
  ASSERT_TRUE(platform::SetConsoleSession(1, u""));
  EXPECT_EQ(WTSGetActiveConsoleSessionId(), 0xFFFFFFFFu);
  EXPECT_FALSE(WTSQueryUserToken(1, &token));

  // Bound at run time from the system modules, as the monitor binds them.
  HMODULE kernel = LoadLibraryW(u"Kernel32.dll");
  HMODULE wts = LoadLibraryW(u"wtsapi32.dll");
  EXPECT_NE(GetProcAddress(kernel, "WTSGetActiveConsoleSessionId"), nullptr);
  EXPECT_NE(GetProcAddress(wts, "WTSQueryUserToken"), nullptr);
  FreeLibrary(kernel);
  FreeLibrary(wts);
}

// A started program lives on its parent's machine, also when the parent
// chose it itself (as the tools' --machine does), by a relative folder,
// and the environment names another.
TEST_F(Processes, StartedProgramLivesOnTheParentsMachine) {
  std::filesystem::create_directories(Linux(u"C:\\Program Files\\Vek"));
  std::string script = Linux(u"C:\\Program Files\\Vek\\where.exe");
  std::ofstream(script) << "#!/bin/sh\necho \"$ZD_MACHINE\" > machine.txt\n";
  chmod(script.c_str(), 0755);
  std::filesystem::path root = std::filesystem::path(root_);
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(root.parent_path());
  setenv(ZD_MACHINE_ENV, "/nonexistent/other-machine", 1);
  ASSERT_TRUE(PlatformSetMachineRoot(root.filename().c_str()));

  std::u16string line = u"\"C:\\Program Files\\Vek\\where.exe\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                u"C:\\Program Files\\Vek", &si, &pi);
  DWORD error = GetLastError();
  if (started) {
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  unsetenv(ZD_MACHINE_ENV);
  std::filesystem::current_path(before);
  ASSERT_TRUE(PlatformSetMachineRoot(root_.c_str()));
  ASSERT_TRUE(started) << error;
  std::ifstream mark(Linux(u"C:\\Program Files\\Vek\\machine.txt"));
  std::string machine;
  std::getline(mark, machine);
  EXPECT_EQ(machine, root_);
}

}  // namespace
