// The global, local and heap allocators.
//
// Every block is described by a Block record kept in one table under one
// mutex. The handle of a fixed block is its data pointer; the handle of a
// movable block is the address of its Block record (whose first member is
// the data pointer, as the platform's handle entries are laid out). Lookups
// go through the table only, so a stale or foreign value is refused without
// being read.
#include "platform/base/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#if defined(__SANITIZE_ADDRESS__)
#define ZD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZD_ASAN 1
#endif
#endif
#ifdef ZD_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Larger requests fail at once with ERROR_NOT_ENOUGH_MEMORY: nothing in the
// driver asks for that much, and refusing early keeps a damaged size from
// reaching the C allocator.
constexpr SIZE_T kLargestBlock = SIZE_T(1) << 31;
constexpr BYTE kFillByte = 0xBE;

struct Heap;

struct Block {
  void* data = nullptr;  // first, so a movable handle points at the data pointer
  SIZE_T size = 0;
  SIZE_T room = 0;       // bytes actually held; in-place growth stops here
  bool movable = false;
  bool discardable = false;
  bool share = false;
  UINT locks = 0;
  Heap* heap = nullptr;  // the owning heap; none for global and local blocks
};

struct Heap {
  DWORD options = 0;
  SIZE_T maximum = 0;  // 0: growable
  SIZE_T used = 0;
  std::unordered_set<Block*> blocks;
};

struct State {
  std::mutex mutex;
  // Global and local blocks by handle (fixed: the data pointer; movable: the
  // record's address).
  std::unordered_map<const void*, Block*> byHandle;
  // Data pointers of movable global and local blocks, for GlobalHandle.
  std::unordered_map<const void*, Block*> movableData;
  // Heap blocks by data pointer.
  std::unordered_map<const void*, Block*> heapBlocks;
  std::unordered_map<const void*, Heap*> heaps;
  Heap processHeap;
  LONG live = 0;
  int failIn = 0;
  LONGLONG allocations = 0;
};

// Never destroyed: modules unloaded at process exit may still free blocks.
State& S() {
  static State* state = [] {
    auto* s = new State;
    s->heaps.emplace(&s->processHeap, &s->processHeap);
    return s;
  }();
  return *state;
}

void Poison(void* p, SIZE_T n) {
#ifdef ZD_ASAN
  if (n) ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

void Unpoison(void* p, SIZE_T n) {
#ifdef ZD_ASAN
  if (n) ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

SIZE_T RoomFor(SIZE_T n) { return n <= 16 ? 16 : (n + 15) & ~SIZE_T(15); }

// Counts one allocation; false when the test hook says this one fails.
// Caller holds the mutex.
bool CountAllocation(State& s) {
  ++s.allocations;
  if (s.failIn > 0 && --s.failIn == 0) return false;
  return true;
}

// Blocks of this room or more (a page's planes, a band) are mappings of
// their own: the system hands their pages out zeroed as they are first
// touched, so a zeroed block costs nothing until it is drawn into, and
// takes them back whole when the block is freed. Where the system offers
// huge pages they are asked for. A page that no access may touch lies on
// either side, so that an overrun or underrun faults at once; under the
// address sanitizer the slack up to the page after is poisoned as well.
constexpr SIZE_T kMappedRoom = SIZE_T(1) << 20;
constexpr SIZE_T kHugePage = SIZE_T(2) << 20;

SIZE_T PageSize() {
  static const SIZE_T size = [] {
    const long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<SIZE_T>(n) : SIZE_T(4096);
  }();
  return size;
}

// The whole mapping of a mapped block of `room`: the guard page before the
// data, the data's pages, the guard page after.
SIZE_T MappingSize(SIZE_T room) {
  const SIZE_T page = PageSize();
  return ((room + page - 1) / page + 2) * page;
}

void* MapData(SIZE_T room) {
  const SIZE_T page = PageSize(), total = MappingSize(room);
  void* map = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  BYTE* data = static_cast<BYTE*>(map) + page;
  if (mprotect(data, total - 2 * page, PROT_READ | PROT_WRITE) != 0) {
    munmap(map, total);
    return nullptr;
  }
#ifdef MADV_HUGEPAGE
  if (room >= kHugePage) madvise(data, total - 2 * page, MADV_HUGEPAGE);
#endif
  Poison(map, page);
  return data;
}

void UnmapData(void* p, SIZE_T room) {
  const SIZE_T page = PageSize(), total = MappingSize(room);
  BYTE* map = static_cast<BYTE*>(p) - page;
  Unpoison(map, page);
  Unpoison(static_cast<BYTE*>(p) + room, total - page - room);
  munmap(map, total);
}

// New data of `size` bytes with room for RoomFor(size); the tail beyond
// `size` is poisoned so that an overrun into the slack is caught.
void* NewData(SIZE_T size, SIZE_T& room, bool zero) {
  room = RoomFor(size);
  void* p;
  if (room >= kMappedRoom) {
    p = MapData(room);
    if (!p) return nullptr;
    Poison(static_cast<BYTE*>(p) + room, MappingSize(room) - PageSize() - room);
    if (!zero) std::memset(p, kFillByte, size);
  } else {
    p = zero ? std::calloc(1, room) : std::malloc(room);
    if (!p) return nullptr;
    if (!zero) std::memset(p, kFillByte, size);
  }
  Poison(static_cast<BYTE*>(p) + size, room - size);
  return p;
}

// Frees data of `size` bytes in `room`: the slack behind the data is the
// only part poisoned here, so only it is handed back unpoisoned (the data
// itself is addressable already; unpoisoning a large block whole would write
// all of its shadow once more just before the allocator poisons it anew).
void FreeData(void* p, SIZE_T size, SIZE_T room) {
  if (!p) return;
  Unpoison(static_cast<BYTE*>(p) + size, room - size);
  if (room >= kMappedRoom)
    UnmapData(p, room);
  else
    std::free(p);
}

// Changes the size of a block within its room.
void ResizeInPlace(Block* b, SIZE_T size, bool zero) {
  BYTE* p = static_cast<BYTE*>(b->data);
  if (size > b->size) {
    Unpoison(p + b->size, size - b->size);
    std::memset(p + b->size, zero ? 0 : kFillByte, size - b->size);
  } else if (size < b->size) {
    Poison(p + size, b->size - size);
  }
  b->size = size;
}

// Moves a block's data to a new place of `size` bytes. False (and nothing
// changed) when no memory is left.
bool MoveData(Block* b, SIZE_T size, bool zero) {
  SIZE_T room = 0;
  void* p = NewData(size, room, zero);
  if (!p) return false;
  if (b->data) {
    SIZE_T keep = size < b->size ? size : b->size;
    std::memcpy(p, b->data, keep);
  }
  FreeData(b->data, b->size, b->room);
  b->data = p;
  b->room = room;
  b->size = size;
  return true;
}

Block* FindGlobal(State& s, const void* handle) {
  if (!handle) return nullptr;
  auto it = s.byHandle.find(handle);
  return it == s.byHandle.end() ? nullptr : it->second;
}

HANDLE HandleOf(Block* b) { return b->movable ? static_cast<HANDLE>(b) : b->data; }

// ---- Global and local blocks; `validFlags` and `discardableFlag` are the
// only differences between the two families.

HGLOBAL MemAlloc(UINT flags, SIZE_T bytes, UINT validFlags, UINT discardableFlag) {
  if (flags & ~validFlags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!CountAllocation(s)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  if (bytes > kLargestBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* b = new (std::nothrow) Block;
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->movable = (flags & GMEM_MOVEABLE) != 0;
  b->discardable = (flags & discardableFlag) != 0;
  b->share = (flags & GMEM_SHARE) != 0;
  // A movable block of size 0 starts discarded: a handle without data.
  if (!b->movable || bytes != 0) {
    b->data = NewData(bytes, b->room, (flags & GMEM_ZEROINIT) != 0);
    if (!b->data) {
      delete b;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    b->size = bytes;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  HANDLE h = HandleOf(b);
  s.byHandle.emplace(h, b);
  if (b->movable && b->data) s.movableData.emplace(b->data, b);
  ++s.live;
  return h;
}

HGLOBAL MemReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags, UINT validFlags, UINT discardableFlag) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Block* b = FindGlobal(s, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (flags & ~(validFlags | GMEM_MODIFY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (flags & GMEM_MODIFY) {
    // Attributes only; the size is ignored.
    if (!b->movable) {
      if (flags & GMEM_MOVEABLE) {
        // A fixed block becomes movable: same data, a handle of its own.
        s.byHandle.erase(h);
        b->movable = true;
        b->locks = 0;
        s.byHandle.emplace(static_cast<HANDLE>(b), b);
        s.movableData.emplace(b->data, b);
        return static_cast<HANDLE>(b);
      }
      return h;
    }
    b->discardable = (flags & discardableFlag) != 0;
    return h;
  }
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  const bool growing = bytes > b->size || (!b->data && bytes > 0);
  if (growing && !CountAllocation(s)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bytes > kLargestBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (b->movable) {
    if (!b->data) {
      // A discarded block gets new data (or stays discarded at size 0).
      if (bytes == 0) return h;
      if (!MoveData(b, bytes, zero)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      b->size = bytes;
      s.movableData.emplace(b->data, b);
      return h;
    }
    if (bytes == 0 && b->locks == 0) {
      // Size 0 discards an unlocked block: the handle stays, the data goes.
      s.movableData.erase(b->data);
      FreeData(b->data, b->size, b->room);
      b->data = nullptr;
      b->size = 0;
      b->room = 0;
      return h;
    }
    // Nobody may hold a pointer into an unlocked block, so it always moves;
    // a locked one moves only when the caller allows it.
    bool mayMove = b->locks == 0 || (flags & GMEM_MOVEABLE);
    if (mayMove) {
      void* old = b->data;
      if (MoveData(b, bytes, zero)) {
        s.movableData.erase(old);
        s.movableData.emplace(b->data, b);
        return h;
      }
    }
    if (bytes <= b->room) {
      ResizeInPlace(b, bytes, zero);
      return h;
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Fixed: the pointer is the handle, so moving gives a new handle.
  if (flags & GMEM_MOVEABLE) {
    if (MoveData(b, bytes, zero)) {
      s.byHandle.erase(h);
      s.byHandle.emplace(b->data, b);
      return b->data;
    }
  }
  if (bytes <= b->room) {
    ResizeInPlace(b, bytes, zero);
    return h;
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

LPVOID MemLock(HGLOBAL h) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Block* b = FindGlobal(s, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!b->movable) return b->data;
  if (!b->data) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  ++b->locks;
  return b->data;
}

BOOL MemUnlock(HGLOBAL h) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Block* b = FindGlobal(s, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!b->movable) return TRUE;  // fixed blocks have no lock count
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

HGLOBAL MemFree(HGLOBAL h) {
  if (!h) return nullptr;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Block* b = FindGlobal(s, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return h;
  }
  // A locked block is freed too, as the platform does.
  s.byHandle.erase(h);
  if (b->movable && b->data) s.movableData.erase(b->data);
  FreeData(b->data, b->size, b->room);
  delete b;
  --s.live;
  return nullptr;
}

SIZE_T MemSize(HGLOBAL h) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Block* b = FindGlobal(s, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return b->size;
}

HGLOBAL MemHandle(LPCVOID p) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (Block* b = FindGlobal(s, p)) return HandleOf(b);
  if (p) {
    auto it = s.movableData.find(p);
    if (it != s.movableData.end()) return static_cast<HANDLE>(it->second);
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

UINT MemFlags(HGLOBAL h, UINT discardableFlag) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Block* b = FindGlobal(s, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
  }
  UINT flags = b->locks > GMEM_LOCKCOUNT ? GMEM_LOCKCOUNT : b->locks;
  if (b->movable && !b->data) flags |= GMEM_DISCARDED;
  if (b->discardable) flags |= discardableFlag;
  if (b->share) flags |= GMEM_DDESHARE;
  return flags;
}

// ---- Heaps.

Heap* FindHeap(State& s, HANDLE h) {
  if (!h) return nullptr;
  auto it = s.heaps.find(h);
  return it == s.heaps.end() ? nullptr : it->second;
}

Block* FindHeapBlock(State& s, Heap* heap, LPCVOID p) {
  if (!p) return nullptr;
  auto it = s.heapBlocks.find(p);
  if (it == s.heapBlocks.end() || it->second->heap != heap) return nullptr;
  return it->second;
}

bool HeapHasRoom(const Heap* heap, SIZE_T oldSize, SIZE_T newSize) {
  if (newSize > kLargestBlock) return false;
  if (!heap->maximum) return true;
  return heap->used - oldSize + newSize <= heap->maximum;
}

}  // namespace

PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  return MemAlloc(uFlags, dwBytes, GMEM_VALID_FLAGS, GMEM_DISCARDABLE);
}

PLATFORM_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  return MemReAlloc(hMem, dwBytes, uFlags, GMEM_VALID_FLAGS, GMEM_DISCARDABLE);
}

PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL hMem) { return MemLock(hMem); }
PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem) { return MemUnlock(hMem); }
PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return MemFree(hMem); }
PLATFORM_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem) { return MemSize(hMem); }
PLATFORM_API HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) { return MemHandle(pMem); }
PLATFORM_API UINT WINAPI GlobalFlags(HGLOBAL hMem) { return MemFlags(hMem, GMEM_DISCARDABLE); }

PLATFORM_API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  return MemAlloc(uFlags, uBytes, LMEM_VALID_FLAGS, LMEM_DISCARDABLE);
}

PLATFORM_API HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  return MemReAlloc(hMem, uBytes, uFlags, LMEM_VALID_FLAGS, LMEM_DISCARDABLE);
}

PLATFORM_API LPVOID WINAPI LocalLock(HLOCAL hMem) { return MemLock(hMem); }
PLATFORM_API BOOL WINAPI LocalUnlock(HLOCAL hMem) { return MemUnlock(hMem); }
PLATFORM_API HLOCAL WINAPI LocalFree(HLOCAL hMem) { return MemFree(hMem); }
PLATFORM_API SIZE_T WINAPI LocalSize(HLOCAL hMem) { return MemSize(hMem); }
PLATFORM_API HLOCAL WINAPI LocalHandle(LPCVOID pMem) { return MemHandle(pMem); }
PLATFORM_API UINT WINAPI LocalFlags(HLOCAL hMem) { return MemFlags(hMem, LMEM_DISCARDABLE); }

PLATFORM_API HANDLE WINAPI GetProcessHeap(void) { return &S().processHeap; }

PLATFORM_API HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize) {
  if (dwMaximumSize && dwInitialSize > dwMaximumSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* heap = new (std::nothrow) Heap;
  if (!heap) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  heap->options = flOptions;
  heap->maximum = dwMaximumSize;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.heaps.emplace(heap, heap);
  return heap;
}

PLATFORM_API BOOL WINAPI HeapDestroy(HANDLE hHeap) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Heap* heap = FindHeap(s, hHeap);
  if (!heap || heap == &s.processHeap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  for (Block* b : heap->blocks) {
    s.heapBlocks.erase(b->data);
    FreeData(b->data, b->size, b->room);
    delete b;
    --s.live;
  }
  s.heaps.erase(hHeap);
  delete heap;
  return TRUE;
}

PLATFORM_API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Heap* heap = FindHeap(s, hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!CountAllocation(s) || !HeapHasRoom(heap, 0, dwBytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* b = new (std::nothrow) Block;
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->data = NewData(dwBytes, b->room, (dwFlags & HEAP_ZERO_MEMORY) != 0);
  if (!b->data) {
    delete b;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->size = dwBytes;
  b->heap = heap;
  heap->blocks.insert(b);
  heap->used += dwBytes;
  s.heapBlocks.emplace(b->data, b);
  ++s.live;
  return b->data;
}

PLATFORM_API LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Heap* heap = FindHeap(s, hHeap);
  Block* b = heap ? FindHeapBlock(s, heap, lpMem) : nullptr;
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const bool zero = (dwFlags & HEAP_ZERO_MEMORY) != 0;
  if (dwBytes > b->size && !CountAllocation(s)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!HeapHasRoom(heap, b->size, dwBytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const SIZE_T oldSize = b->size;
  if (!(dwFlags & HEAP_REALLOC_IN_PLACE_ONLY)) {
    void* old = b->data;
    if (MoveData(b, dwBytes, zero)) {
      s.heapBlocks.erase(old);
      s.heapBlocks.emplace(b->data, b);
      heap->used = heap->used - oldSize + dwBytes;
      return b->data;
    }
  }
  if (dwBytes <= b->room) {
    ResizeInPlace(b, dwBytes, zero);
    heap->used = heap->used - oldSize + dwBytes;
    return b->data;
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

PLATFORM_API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
  (void)dwFlags;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Heap* heap = FindHeap(s, hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpMem) return TRUE;
  Block* b = FindHeapBlock(s, heap, lpMem);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  s.heapBlocks.erase(lpMem);
  heap->blocks.erase(b);
  heap->used -= b->size;
  FreeData(b->data, b->size, b->room);
  delete b;
  --s.live;
  return TRUE;
}

PLATFORM_API SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem) {
  (void)dwFlags;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Heap* heap = FindHeap(s, hHeap);
  Block* b = heap ? FindHeapBlock(s, heap, lpMem) : nullptr;
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<SIZE_T>(-1);
  }
  return b->size;
}

PLATFORM_API void PlatformFailAllocation(int n) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failIn = n > 0 ? n : 0;
}

PLATFORM_API LONGLONG PlatformAllocationCount(void) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.allocations;
}

PLATFORM_API LONG PlatformLiveBlockCount(void) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.live;
}
