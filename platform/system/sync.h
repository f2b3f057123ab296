// Critical sections and the Interlocked functions. Threads, events,
// mutexes, waits and named shared memory are in sync_objects.h.
#pragma once

#include "platform/base/types.h"

// 40 bytes, as on the 64-bit platform (24 in the 32-bit build). The lock itself lives in a block
// that InitializeCriticalSection allocates; LockSemaphore points to it.
typedef struct _RTL_CRITICAL_SECTION {
  void* DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;
static_assert(sizeof(CRITICAL_SECTION) == ZD_BITS(40, 24));

PLATFORM_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
PLATFORM_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs);

PLATFORM_API LONG WINAPI InterlockedIncrement(LONG volatile* addend);
PLATFORM_API LONG WINAPI InterlockedDecrement(LONG volatile* addend);
PLATFORM_API LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value);
PLATFORM_API LONG WINAPI InterlockedExchangeAdd(LONG volatile* addend, LONG value);
PLATFORM_API LONG WINAPI InterlockedCompareExchange(LONG volatile* dest, LONG exchange, LONG comparand);
PLATFORM_API PVOID WINAPI InterlockedExchangePointer(PVOID volatile* target, PVOID value);
PLATFORM_API PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile* dest, PVOID exchange, PVOID comparand);

PLATFORM_API DWORD WINAPI GetCurrentThreadId(void);
PLATFORM_API DWORD WINAPI GetCurrentProcessId(void);
PLATFORM_API void WINAPI Sleep(DWORD milliseconds);
PLATFORM_API DWORD WINAPI GetTickCount(void);
// Tests only: runs the tick count on a clock that Sleep moves on at once, so
// that a test of a long wait does not wait it out (waits on objects keep
// real time).
PLATFORM_API void PlatformSetTestClock(BOOL on);
