// Threads, events, waits, and the named shared memory and named mutexes
// that processes of one machine share.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/system/files.h"
#include "platform/system/sync.h"
#include "platform/system/sync_objects.h"
#include "tests/support/fresh_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds are kept as a double, so fractions survive. The clock is steady, so a change of the
// system time during a wait can't upset the bounds the tests check.
double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lives on the test's stack while both threads use it through a pointer, so the test must see both
// threads end before it returns. The count is atomic because either thread may raise it.
struct Shared {
  HANDLE go;
  std::atomic<int> woken{0};
};

// A wait that times out leaves the count alone, yet the thread still returns 7. The exit code
// therefore shows only that the thread ended; woken shows that the event let it through.
DWORD WINAPI WaitThenCount(LPVOID p) {
  auto* s = static_cast<Shared*>(p);
  if (WaitForSingleObject(s->go, 2000) == WAIT_OBJECT_0) ++s->woken;
  return 7;
}

using SyncObjects = zdtest::FreshMachine;

TEST_F(SyncObjects, ThreadsEventsAndWaits) {
  // An auto-reset event lets one waiter through per SetEvent.
  Shared shared{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  ASSERT_NE(shared.go, nullptr);
  DWORD id = 0;
  // The second thread is created suspended, so it can't reach its wait until ResumeThread. The
  // first starts at once and blocks on the unsignalled event, which is why its exit code still
  // reads STILL_ACTIVE below.
  HANDLE threads[2] = {CreateThread(nullptr, 16384, WaitThenCount, &shared, 0, &id),
                       CreateThread(nullptr, 0, WaitThenCount, &shared, CREATE_SUSPENDED, nullptr)};
  ASSERT_TRUE(threads[0] && threads[1]);
  EXPECT_NE(id, 0u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(threads[0], &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // ResumeThread answers the suspend count from before the call, so 1 means that this call set the
  // thread running.
  EXPECT_EQ(ResumeThread(threads[1]), 1u);
  ASSERT_TRUE(SetEvent(shared.go));
  // Either thread may win, so index 0 or 1 is accepted. The subtraction is unsigned: WAIT_TIMEOUT
  // or WAIT_FAILED gives a number far above 2 and fails the check.
  EXPECT_EQ(WaitForMultipleObjects(2, threads, FALSE, 2000) - WAIT_OBJECT_0 < 2, true);
  // Leaves time for a second thread to slip through on the same signal; the count must still be 1
  // afterwards.
  Sleep(20);
  EXPECT_EQ(shared.woken, 1);
  ASSERT_TRUE(SetEvent(shared.go));
  // With TRUE the wait ends only when both threads have ended, so the count and the exit code
  // below are final.
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 2000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(shared.woken, 2);
  EXPECT_TRUE(GetExitCodeThread(threads[1], &code));
  EXPECT_EQ(code, 7u);

  // A manual-reset event stays signalled; a wait times out in its time.
  HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, u"status wake");
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  // The second zero-length wait succeeds only because the first did not use up the signal.
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  // Asks for an auto-reset, unsignalled event, but the name exists already, so the call opens the
  // first event. Resetting it through this handle is what makes the wait on the other handle time
  // out.
  HANDLE again = CreateEventW(nullptr, FALSE, FALSE, u"status wake");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(ResetEvent(again));  // the same event
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(manual, 60), static_cast<DWORD>(WAIT_TIMEOUT));
  // The lower bound allows 5 ms of timer slack under the 60 asked for; the upper one is wide so
  // that a busy machine doesn't fail the test.
  EXPECT_GE(MsSince(start), 55.0);
  EXPECT_LT(MsSince(start), 1000.0);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x4321), 0), static_cast<DWORD>(WAIT_FAILED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // An unnamed mutex: recursive for its owner, not releasable by others.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  // The mutex was created already owned, so this wait raises the ownership count to two. Two
  // releases then succeed and the third finds no owner.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  for (HANDLE h : {threads[0], threads[1], shared.go, manual, again, mutex}) EXPECT_TRUE(CloseHandle(h));
}

// A pipe to hear from a child process.
struct Pipe {
  // After fork both processes hold both ends. The parent's own write end stays open, so Hear waits
  // for a byte and sees no end of file when a child dies silently; a child must Say something on
  // each path.
  int fd[2];
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    close(fd[0]);
    close(fd[1]);
  }
  void Say(char c) { EXPECT_EQ(write(fd[1], &c, 1), 1); }
  // A failed read gives 0, which matches neither 'y' nor 'n', so it can't pass for an answer.
  char Hear() {
    char c = 0;
    return read(fd[0], &c, 1) == 1 ? c : 0;
  }
};

TEST_F(SyncObjects, NamedSharedMemoryIsSharedByProcesses) {
  const char16_t* name = u"Global\\ZD_STATUS_BLOCK_USB001";
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4596, name);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // A length of 0 maps the whole block. Its 4596 bytes are 1149 words of 4 bytes, so index 1148 is
  // the last one.
  auto* words = static_cast<uint32_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words[1148], 0u);  // zero-filled, all 4596 bytes
  words[0] = 0x1234;

  Pipe pipe;
  pid_t child = fork();
  // The child is a copy of the test process and must leave through _exit; returning would run the
  // rest of the test a second time.
  if (child == 0) {
    // A process of its own: opens by name, reads, answers.
    HANDLE h = OpenFileMappingW(FILE_MAP_WRITE, FALSE, u"Local\\ZD_STATUS_BLOCK_USB001");
    // The parent made the name under Global and the child opens it under Local. Finding 0x1234 in
    // the view shows that both prefixes lead to one block.
    auto* view = h ? static_cast<uint32_t*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 4596)) : nullptr;
    bool ok = view && view[0] == 0x1234;
    if (ok) view[1] = 0x5678;
    pipe.Say(ok ? 'y' : 'n');
    _exit(ok && UnmapViewOfFile(view) && CloseHandle(h) ? 0 : 1);
  }
  EXPECT_EQ(pipe.Hear(), 'y');
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(words[1], 0x5678u);

  HANDLE second = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4596, name);
  // Creating an existing name still gives a usable handle; only the last error tells the caller
  // that the block was there before.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  auto* same = static_cast<uint32_t*>(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same[1], 0x5678u);
  // A mutex of the same name is another kind of object.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, name), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // The name goes with the last handle and view.
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(second));
  HANDLE held = OpenFileMappingW(FILE_MAP_READ, FALSE, name);  // the views still hold it
  EXPECT_NE(held, nullptr);
  if (held) CloseHandle(held);
  EXPECT_TRUE(UnmapViewOfFile(words));
  EXPECT_TRUE(UnmapViewOfFile(same));
  // The address was released by the line before, so a second unmap must fail and not count down
  // the block again.
  EXPECT_FALSE(UnmapViewOfFile(same));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(SyncObjects, NamedMutexIsSharedAndRecoveredFromADeadHolder) {
  const char16_t* name = u"ZDLMSHIFLCMUTEX_USB001";
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  ASSERT_NE(mutex, nullptr);
  Pipe pipe;
  pid_t child = fork();
  if (child == 0) {
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, name);
    // The child takes the mutex before it answers, so once the parent hears 'y' the mutex is
    // surely held elsewhere.
    bool ok = h && WaitForSingleObject(h, 2000) == WAIT_OBJECT_0;
    pipe.Say(ok ? 'y' : 'n');
    pause();  // holds the mutex until killed
    _exit(0);
  }
  ASSERT_EQ(pipe.Hear(), 'y');
  EXPECT_EQ(WaitForSingleObject(mutex, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(ReleaseMutex(mutex));  // the child holds it
  kill(child, SIGKILL);
  // Reaping the child first makes sure that the holder is gone before the timed wait starts.
  waitpid(child, nullptr, 0);
  auto start = Clock::now();
  // WAIT_ABANDONED still hands over ownership, so the release succeeds. The state is reported
  // once: the next wait answers a plain WAIT_OBJECT_0.
  EXPECT_EQ(WaitForSingleObject(mutex, 2000), static_cast<DWORD>(WAIT_ABANDONED));
  EXPECT_LT(MsSince(start), 500.0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(mutex));

  // Each machine has its own names.
  std::string other = zdtest::MakeMachine();
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  zdtest::RemoveMachine(other);
  // Goes back to the fixture's machine, where the name is found again because the first handle is
  // still open.
  PlatformSetMachineRoot(root_.c_str());
  HANDLE again = OpenMutexW(SYNCHRONIZE, FALSE, name);
  EXPECT_NE(again, nullptr);
  EXPECT_TRUE(CloseHandle(again));
  EXPECT_TRUE(CloseHandle(mutex));
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name), nullptr);  // gone with the last handle, the dead child counted out
}

}  // namespace
