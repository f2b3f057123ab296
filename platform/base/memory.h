// Memory: the global, local and heap allocators and the memory macros.
//
// Fixed blocks are addressed by their pointer (the handle is the pointer).
// Movable blocks have a handle distinct from their data: GlobalLock gives the
// data pointer and counts locks, GlobalUnlock takes one lock away. Global and
// local blocks are one kind, as on the platform: a block from GlobalAlloc may
// be freed with LocalFree and the other way round. Heap blocks belong to
// their heap and are known only to the Heap functions.
//
// Every block the layer hands out is kept in a table. A handle or pointer
// that is not in the table (never handed out, or already freed) is never
// dereferenced: the call fails with ERROR_INVALID_HANDLE.
//
// A block has room for its size rounded up to 16 bytes. A block that may not
// move (a fixed block resized without GMEM_MOVEABLE, a locked movable block
// resized without GMEM_MOVEABLE, HEAP_REALLOC_IN_PLACE_ONLY) can grow within
// that room and no further; beyond it the resize fails with
// ERROR_NOT_ENOUGH_MEMORY, and shrinking always works in place. A block that
// may move (an unlocked movable block, or any block resized with
// GMEM_MOVEABLE, or a heap block without HEAP_REALLOC_IN_PLACE_ONLY) moves on
// every resize, so a pointer kept into it goes stale at once rather than only
// when memory is short. Bytes that the caller did not ask to be zeroed are
// filled with 0xBE, so that code relying on zeroed memory without asking for
// it shows. In sanitizer builds the room behind the size is fenced off too.
#pragma once

#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/types.h"

// GlobalAlloc / GlobalReAlloc flags.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_VALID_FLAGS 0x7F72
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
// GlobalFlags results.
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF

// LocalAlloc / LocalReAlloc flags.
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_VALID_FLAGS 0x0F72
#define LMEM_INVALID_HANDLE 0x8000
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND (LMEM_MOVEABLE)
#define NONZEROLPTR (LMEM_FIXED)
// LocalFlags results.
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF

// Heap flags.
#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GROWABLE 0x00000002
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010
#define HEAP_CREATE_ENABLE_EXECUTE 0x00040000

#define MoveMemory(Destination, Source, Length) memmove((Destination), (Source), (Length))
#define CopyMemory(Destination, Source, Length) memcpy((Destination), (Source), (Length))
#define FillMemory(Destination, Length, Fill) memset((Destination), (Fill), (Length))
#define ZeroMemory(Destination, Length) memset((Destination), 0, (Length))
#define RtlMoveMemory MoveMemory
#define RtlCopyMemory CopyMemory
#define RtlFillMemory FillMemory
#define RtlZeroMemory ZeroMemory
#define SecureZeroMemory(Destination, Length) memset((Destination), 0, (Length))

PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
PLATFORM_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL hMem);
PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
PLATFORM_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
PLATFORM_API HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);
PLATFORM_API UINT WINAPI GlobalFlags(HGLOBAL hMem);

PLATFORM_API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
PLATFORM_API HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
PLATFORM_API LPVOID WINAPI LocalLock(HLOCAL hMem);
PLATFORM_API BOOL WINAPI LocalUnlock(HLOCAL hMem);
PLATFORM_API HLOCAL WINAPI LocalFree(HLOCAL hMem);
PLATFORM_API SIZE_T WINAPI LocalSize(HLOCAL hMem);
PLATFORM_API HLOCAL WINAPI LocalHandle(LPCVOID pMem);
PLATFORM_API UINT WINAPI LocalFlags(HLOCAL hMem);

// The process heap always exists. HeapCreate with a maximum size of zero
// makes a growable heap; with a maximum, the heap's blocks together never
// exceed it. HeapDestroy frees every block still in the heap.
PLATFORM_API HANDLE WINAPI GetProcessHeap(void);
PLATFORM_API HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
PLATFORM_API BOOL WINAPI HeapDestroy(HANDLE hHeap);
PLATFORM_API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
PLATFORM_API LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
PLATFORM_API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// (SIZE_T)-1 on failure.
PLATFORM_API SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

// Test hooks.
//
// PlatformFailAllocation(n): the n-th allocation from now fails with
// ERROR_NOT_ENOUGH_MEMORY (1 = the next one, 0 = no failure); one failure
// only, then allocations succeed again. Allocations are GlobalAlloc,
// LocalAlloc, HeapAlloc and every ReAlloc that makes a block larger (or
// brings a discarded block back).
//
// PlatformAllocationCount(): the allocations counted that way so far in this
// process, the one made to fail included. A test loops "fail the 1st, the
// 2nd, ..." and stops when an operation made fewer allocations than n.
//
// PlatformLiveBlockCount(): the blocks of all three allocators that are
// allocated and not freed (a discarded movable block still counts: its
// handle must be freed).
//
// All three are safe to call from any thread.
PLATFORM_API void PlatformFailAllocation(int n);
PLATFORM_API LONGLONG PlatformAllocationCount(void);
PLATFORM_API LONG PlatformLiveBlockCount(void);

// The machine's memory: physical memory as Linux reports it
// (/proc/meminfo MemTotal and MemAvailable), the page file as its swap
// added to it. PlatformSetMemoryStatus makes GlobalMemoryStatus report the
// given available physical and page-file bytes (both 0: the real values
// again).
typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;
static_assert(sizeof(MEMORYSTATUS) == 8 + 6 * sizeof(SIZE_T));
PLATFORM_API void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);
PLATFORM_API void PlatformSetMemoryStatus(ULONGLONG availPhys, ULONGLONG availPageFile);
