/*
 * Carries the Windows critical section, Interlocked, id, sleep and tick calls on pthreads, C++
 * atomics and POSIX clocks. A critical section points to a recursive mutex on the heap, so
 * initialization must come before the first enter, and deletion after the last leave. Its owner
 * and recursion fields change only while that mutex is held, apart from their initial values.
 * Sleep and GetTickCount share a clock switch: normally both follow real time, but with the test
 * clock on, Sleep advances a counter that GetTickCount reads.
 */
#include "platform/system/sync.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>

namespace {
pthread_mutex_t* LockOf(LPCRITICAL_SECTION cs) { return static_cast<pthread_mutex_t*>(cs->LockSemaphore); }

// Gives atomic access to a plain variable of the caller's, which must be suitably aligned for
// atomic_ref. The operations use the default sequentially consistent order.
template <typename T>
std::atomic_ref<T> Ref(T volatile* p) {
  return std::atomic_ref<T>(*const_cast<T*>(p));
}
}  // namespace

PLATFORM_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  InitializeCriticalSectionAndSpinCount(cs, 0);
}

PLATFORM_API BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  auto* m = new (std::nothrow) pthread_mutex_t;
  if (!m) return FALSE;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  cs->DebugInfo = nullptr;
  cs->LockCount = -1;
  cs->RecursionCount = 0;
  cs->OwningThread = nullptr;
  cs->LockSemaphore = m;
  cs->SpinCount = spinCount;
  return TRUE;
}

PLATFORM_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(LockOf(cs));
  cs->OwningThread = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
  ++cs->RecursionCount;
}

PLATFORM_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(LockOf(cs)) != 0) return FALSE;
  cs->OwningThread = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
  ++cs->RecursionCount;
  return TRUE;
}

PLATFORM_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // Must precede the unlock, while this thread still owns the fields. After two enters the count
  // goes 2, 1, 0, and the owner is cleared only at 0.
  if (--cs->RecursionCount == 0) cs->OwningThread = nullptr;
  pthread_mutex_unlock(LockOf(cs));
}

PLATFORM_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (auto* m = LockOf(cs)) {
    pthread_mutex_destroy(m);
    delete m;
  }
  cs->LockSemaphore = nullptr;
}

PLATFORM_API LONG WINAPI InterlockedIncrement(LONG volatile* addend) { return Ref(addend).fetch_add(1) + 1; }
PLATFORM_API LONG WINAPI InterlockedDecrement(LONG volatile* addend) { return Ref(addend).fetch_sub(1) - 1; }
PLATFORM_API LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value) { return Ref(target).exchange(value); }
PLATFORM_API LONG WINAPI InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
  return Ref(addend).fetch_add(value);
}
PLATFORM_API LONG WINAPI InterlockedCompareExchange(LONG volatile* dest, LONG exchange, LONG comparand) {
  // On a mismatch this writes the value found into comparand; on a match comparand already equals
  // it. Either way the old value is returned: with 5 in memory and comparand 7, nothing is stored
  // and 5 comes back.
  Ref(dest).compare_exchange_strong(comparand, exchange);
  return comparand;
}
PLATFORM_API PVOID WINAPI InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return Ref(target).exchange(value);
}
PLATFORM_API PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile* dest, PVOID exchange, PVOID comparand) {
  Ref(dest).compare_exchange_strong(comparand, exchange);
  return comparand;
}

PLATFORM_API DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }
PLATFORM_API DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

namespace {

uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000ULL + ts.tv_nsec / 1000000ULL;
}

void RealSleep(DWORD milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal cuts nanosleep short and leaves the remaining time in ts, so the loop sleeps only the
  // rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// The test clock. While it runs, the tick count is a counter of its own that
// every Sleep moves on by the time asked for, after at most a millisecond of
// real sleep: a wait of minutes costs its polls, not its minutes, on a
// loaded machine as on an idle one. Waits on objects keep real time.
std::atomic<bool> g_testClock{false};
std::atomic<uint64_t> g_testClockMs{0};

}  // namespace

PLATFORM_API void PlatformSetTestClock(BOOL on) {
  // Seeds the counter before raising the flag, so ticks carry on from real time. Switching on
  // again while it runs keeps the count.
  if (on && !g_testClock.load()) g_testClockMs.store(MonotonicMs());
  g_testClock.store(on != FALSE);
}

PLATFORM_API void WINAPI Sleep(DWORD milliseconds) {
  if (g_testClock.load(std::memory_order_relaxed)) {
    g_testClockMs.fetch_add(milliseconds);
    RealSleep(milliseconds < 1 ? milliseconds : 1);
    return;
  }
  RealSleep(milliseconds);
}

PLATFORM_API DWORD WINAPI GetTickCount(void) {
  if (g_testClock.load(std::memory_order_relaxed)) return static_cast<DWORD>(g_testClockMs.load());
  // The cast keeps the low 32 bits, so the count wraps after 2^32 milliseconds, about 49.7 days.
  return static_cast<DWORD>(MonotonicMs());
}
