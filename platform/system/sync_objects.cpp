// Threads, events, mutexes, waits and named shared memory.
#include "platform/system/sync_objects.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/system/machine.h"
#include "platform/system/sync.h"
#include "platform/system/sync_internal.h"

// Set by UnmapViewOfFile when no view is recorded at the address it is given.
constexpr DWORD ERROR_INVALID_ADDRESS_VALUE = 487;

namespace platform {

namespace {

// Held while g_generation moves on and while a waiter checks it, so a change cannot slip in
// between the check and the waiter going to sleep.
std::mutex g_waitMutex;
// Never destroyed: a thread may still wait on it while the process exits,
// and destroying a condition variable with waiters blocks the exit.
std::condition_variable& g_waitCv = *new std::condition_variable;
std::atomic<unsigned long> g_generation{0};

HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return nullptr;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// --- threads ----------------------------------------------------------------

class Thread : public Waitable {
 public:
  // Set after exitCode, so whoever sees the thread as finished also reads its final exit code.
  std::atomic<bool> done{false};
  std::atomic<DWORD> exitCode{STILL_ACTIVE};
  std::mutex gateMutex;
  std::condition_variable gate;
  // Guarded by gateMutex. While true, it holds the new thread in ThreadMain before the start
  // routine is called.
  bool suspended = false;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  // A finished thread stays signalled and a wait takes nothing from it, so the inherited empty
  // Undo is enough.
  int Acquire() override { return done ? 1 : 0; }
};

struct ThreadStart {
  std::shared_ptr<Thread> thread;
};

// Takes ownership of the ThreadStart and keeps a reference to the Thread, so the object outlives a
// handle closed while the routine runs. The wakeup must follow the done flag: a waiter woken
// earlier would find nothing to take and go back to sleep.
void* ThreadMain(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  std::shared_ptr<Thread> t = std::move(start->thread);
  {
    std::unique_lock<std::mutex> lock(t->gateMutex);
    t->gate.wait(lock, [&] { return !t->suspended; });
  }
  DWORD code = t->start(t->parameter);
  t->exitCode = code;
  t->done = true;
  NotifyWaiters();
  return nullptr;
}

// --- events -----------------------------------------------------------------

struct EventState {
  bool manual = false;
  std::atomic<bool> signalled{false};
};

class Event : public Waitable {
 public:
  // Shared by the Event objects opened on one name, so a signal set through one handle is seen
  // through the others.
  std::shared_ptr<EventState> state;
  int Acquire() override {
    if (state->manual) return state->signalled ? 1 : 0;
    bool expected = true;
    // Test and reset are one atomic step: of two threads racing for one signal of an auto-reset
    // event, one gets 1 and the other 0.
    return state->signalled.compare_exchange_strong(expected, false) ? 1 : 0;
  }
  void Undo() override {
    // Acquire leaves a manual-reset event signalled, so there is nothing to give back; setting it
    // here could override a ResetEvent made in the meantime.
    if (!state->manual) state->signalled = true;
  }
};

// Named events of this process.
std::mutex g_eventNamesMutex;
// Weak references, so a name does not keep its event alive. An expired entry stays in the map
// until the next create of that name replaces it.
std::map<std::u16string, std::weak_ptr<EventState>> g_eventNames;

// --- named segments -----------------------------------------------------------

constexpr uint32_t kSegmentMagic = 0x5A445347;  // "ZDSG"
// The object's bytes start this far into the segment, so a 100-byte mapping makes a segment of
// 4196 bytes. Processes sharing a segment must agree on this value.
constexpr size_t kHeaderSize = 4096;
// The number of processes the header can count. A process needs one slot however many times it has
// the object open.
constexpr int kUserSlots = 64;
// A mutex and a mapping of the same name lead to the same segment name; the stored kind keeps one
// from being opened as the other.
enum SegmentKind : uint32_t { kMappingSegment = 1, kMutexSegment = 2 };

// Lives in shared memory, so a changed field changes the layout for each process that maps it. The
// creator stores magic last, and openers must see it before they rely on the other fields.
struct SegmentHeader {
  std::atomic<uint32_t> magic;
  uint32_t kind;
  uint64_t size;  // bytes of the mapping after the header
  pthread_mutex_t guard;   // guards the user table
  pthread_mutex_t object;  // the named mutex
  struct {
    // Zero marks a free slot. The zero fill of a newly sized segment therefore starts with an
    // empty table.
    int32_t pid;
    int32_t count;
  } users[kUserSlots];
};
static_assert(sizeof(SegmentHeader) <= kHeaderSize);

// A mutex inside a segment needs shared set, or it may only be used within one process. Robust
// makes a lock report the death of the owner instead of blocking for good. With recursive set, the
// owning thread can lock again and owes one unlock for each lock.
void InitRobustMutex(pthread_mutex_t* m, bool shared, bool recursive) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  if (shared) pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  if (recursive) pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
}

// Locks a robust mutex; true when its last owner died holding it (the
// mutex is then made consistent and is held).
int LockRobust(pthread_mutex_t* m, bool wait) {
  // The result uses the codes of Waitable::Acquire: 1 taken, 2 taken over from a dead owner, 0 not
  // taken, as when wait is false and another thread holds the mutex.
  int rc = wait ? pthread_mutex_lock(m) : pthread_mutex_trylock(m);
  if (rc == EOWNERDEAD) {
    // Unlocking without this step would make the mutex permanently unusable.
    pthread_mutex_consistent(m);
    return 2;
  }
  return rc == 0 ? 1 : 0;
}

// The product wraps at 64 bits. The result becomes part of the shared memory name, so processes
// must compute it alike to find each other's objects.
uint64_t Fnv(const std::string& s) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
  return h;
}

// The shm name of a named object of this machine; empty for a bad name.
std::string SegmentName(const std::u16string& objectName) {
  std::u16string name = objectName;
  // At most one prefix is dropped: Global\Foo and Foo name the same object, while Global\Local\Foo
  // still holds a backslash and is turned down below.
  for (const char16_t* prefix : {u"Global\\", u"Local\\"})
    if (name.size() > Utf16Length(prefix) &&
        NamesEqualNoCase(name.substr(0, Utf16Length(prefix)), prefix)) {
      name = name.substr(Utf16Length(prefix));
      break;
    }
  if (name.empty() || name.find(u'\\') != std::u16string::npos) return {};
  std::string utf8 = ToUtf8(name), readable;
  // This part loses detail: "a b" and "a_b" both read a_b. The hash of the full name is there to
  // tell them apart.
  for (char c : utf8) readable += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  // Bounds the whole name at 158 characters: 4 of prefix, 33 for the two hashes and their dash,
  // another dash and these 120.
  if (readable.size() > 120) readable.resize(120);
  char hash[40];
  // The hash of the machine root comes first, so equal object names under different roots get
  // different segments.
  snprintf(hash, sizeof hash, "%016llx-%016llx", static_cast<unsigned long long>(Fnv(MachineRoot())),
           static_cast<unsigned long long>(Fnv(utf8)));
  return "/zd-" + std::string(hash) + "-" + readable;
}

// One process's use of a segment: its mapping of the whole segment.
class Segment {
 public:
  ~Segment() { Release(); }
  // Opens (create: creates when missing) the segment; error on failure.
  DWORD Open(const std::string& name, SegmentKind kind, uint64_t size, bool create, bool& existed) {
    name_ = name;
    existed = false;
    int fd = -1;
    bool creator = false;
    if (create) {
      // O_EXCL makes one process the creator when several race for a name. The others get EEXIST
      // and go on to open the segment being set up.
      fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      creator = fd >= 0;
      if (fd < 0 && errno != EEXIST) return ERROR_ACCESS_DENIED;
    }
    if (fd < 0) {
      fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
      if (fd < 0) return ERROR_FILE_NOT_FOUND;
      existed = true;
    }
    if (creator) {
      // The requested size counts only for the creator; a process that finds the segment takes its
      // length from fstat instead.
      length_ = kHeaderSize + (kind == kMappingSegment ? size : 0);
      if (ftruncate(fd, static_cast<off_t>(length_)) != 0) {
        close(fd);
        shm_unlink(name.c_str());
        return ERROR_NOT_ENOUGH_MEMORY;
      }
    } else {
      // Wait for the creator to size and fill the header.
      struct stat st {};
      // The name is visible before the creator's ftruncate, while the size is still 0. This polls
      // 1000 times, a millisecond apart, so a creator that died in between costs about a second
      // and not an endless wait.
      for (int i = 0; i < 1000 && (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < kHeaderSize); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (static_cast<size_t>(st.st_size) < kHeaderSize) {
        close(fd);
        return ERROR_INVALID_HANDLE;
      }
      length_ = static_cast<size_t>(st.st_size);
    }
    base_ = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (base_ == MAP_FAILED) {
      base_ = nullptr;
      if (creator) shm_unlink(name.c_str());
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    SegmentHeader* h = header();
    if (creator) {
      h->kind = kind;
      h->size = length_ - kHeaderSize;
      InitRobustMutex(&h->guard, true, false);
      InitRobustMutex(&h->object, true, true);
      // The release store publishes the kind, size and both mutexes; an opener whose acquire load
      // sees the magic sees them finished.
      h->magic.store(kSegmentMagic, std::memory_order_release);
    } else {
      for (int i = 0; i < 1000 && h->magic.load(std::memory_order_acquire) != kSegmentMagic; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (h->magic.load(std::memory_order_acquire) != kSegmentMagic || h->kind != kind) {
        munmap(base_, length_);
        // With a null base the destructor does nothing; otherwise it would count out a use that
        // was never counted in and touch unmapped memory.
        base_ = nullptr;
        return ERROR_INVALID_HANDLE;
      }
    }
    AddUse(+1);
    return ERROR_SUCCESS;
  }
  SegmentHeader* header() const { return static_cast<SegmentHeader*>(base_); }
  BYTE* data() const { return static_cast<BYTE*>(base_) + kHeaderSize; }
  // The object's size as this process mapped it: the header's word is in
  // the shared memory, where another program could make it larger than the
  // object is.
  uint64_t size() const { return length_ - kHeaderSize; }

 private:
  // Counts this process in or out; the last process out unlinks the name.
  void AddUse(int delta) {
    // One pass under the guard clears dead processes, adjusts this process's count and checks
    // whether a user is left. A process with the object open twice has count 2: the first release
    // leaves 1, the second frees the slot, and if no other slot is in use the name is marked for
    // unlinking.
    SegmentHeader* h = header();
    LockRobust(&h->guard, true);
    int32_t self = getpid();
    bool anyone = false;
    int freeSlot = -1;
    bool counted = false;
    for (auto& u : h->users) {
      // Only ESRCH proves that the process is gone. A refusal for lack of permission means it
      // still exists, so its slot must stay.
      if (u.pid && u.pid != self && kill(u.pid, 0) != 0 && errno == ESRCH) u = {0, 0};  // died
      if (u.pid == self) {
        u.count += delta;
        counted = true;
        if (u.count <= 0) u = {0, 0};
      }
      // Looked at after the clean-up, so a dead process's slot can be reused in the same pass.
      if (!u.pid && freeSlot < 0) freeSlot = static_cast<int>(&u - h->users);
      if (u.pid) anyone = true;
    }
    if (!counted && delta > 0) {
      if (freeSlot >= 0) {
        h->users[freeSlot] = {self, delta};
      }
      anyone = true;  // a full table keeps the segment
    }
    if (!anyone) unlinkOnRelease_ = true;
    pthread_mutex_unlock(&h->guard);
  }
  void Release() {
    if (!base_) return;
    // Must come before munmap, because the user table lies in the mapping. Unlinking takes away
    // only the name; existing mappings stay valid.
    AddUse(-1);
    if (unlinkOnRelease_) shm_unlink(name_.c_str());
    munmap(base_, length_);
    base_ = nullptr;
  }
  std::string name_;
  void* base_ = nullptr;
  size_t length_ = 0;
  bool unlinkOnRelease_ = false;
};

// --- mutexes ------------------------------------------------------------------

class Mutex : public Waitable {
 public:
  std::shared_ptr<Segment> segment;  // named: the shared segment
  // Initialized only when segment is null, so reach the lock through m(), which picks the right
  // one.
  pthread_mutex_t local;             // unnamed: the process's own
  pthread_mutex_t* m() { return segment ? &segment->header()->object : &local; }
  // Does not block: WaitForMultipleObjects does the waiting and tries again.
  int Acquire() override { return LockRobust(m(), false); }
  void Undo() override { pthread_mutex_unlock(m()); }
  // ReleaseMutex in another process cannot signal this process's condition variable, so waits on a
  // named mutex have to poll.
  bool CrossProcess() const override { return segment != nullptr; }
};

// --- file mappings --------------------------------------------------------------

class Mapping : public HandleObject {
 public:
  std::shared_ptr<Segment> segment;
  // Belongs to the handle, not the segment: two handles on one segment can differ.
  bool writable = true;
};

std::mutex g_viewsMutex;
// Keyed by view address. Mapping one offset twice through the same handle gives the same address
// twice, and each view needs its own entry and its own unmap.
std::multimap<const void*, std::shared_ptr<Segment>> g_views;

// Null and empty both give an empty string, so callers test the original pointer to pass a null on
// as null.
std::u16string WideName(LPCSTR name) { return name ? FromUtf8(name) : std::u16string(); }

}  // namespace

// Call this after the state has changed. It wakes all waiters, as they may be waiting on different
// objects, and each tries its own again.
void NotifyWaiters() {
  {
    std::lock_guard<std::mutex> lock(g_waitMutex);
    ++g_generation;
  }
  g_waitCv.notify_all();
}

}  // namespace platform

using namespace platform;

PLATFORM_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                                        LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) return FailHandle(ERROR_INVALID_PARAMETER);
  auto* t = new Thread;
  t->start = lpStartAddress;
  t->parameter = lpParameter;
  t->suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;
  HANDLE h = RegisterHandle(t);
  // This reference goes to the new thread, independent of the handle the caller gets.
  auto shared = LookupHandleOf<Thread>(h);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Small stacks as the platform gives them are too small for this layer's
  // own calls; at least 256 KiB.
  size_t stack = dwStackSize < 262144 ? 262144 : dwStackSize;
  pthread_attr_setstacksize(&attr, stack);
  // Nothing joins these threads; their end is seen through the done flag.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t id;
  auto* start = new ThreadStart{shared};
  int rc = pthread_create(&id, &attr, ThreadMain, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // The thread never started, so ThreadMain did not take ownership of this block.
    delete start;
    CloseHandle(h);
    return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
  }
  static std::atomic<DWORD> nextId{0x1000};
  if (lpThreadId) *lpThreadId = nextId += 4;
  return h;
}

PLATFORM_API DWORD WINAPI ResumeThread(HANDLE hThread) {
  auto t = LookupHandleOf<Thread>(hThread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> lock(t->gateMutex);
  // Suspension is a flag, not a depth: the first resume of a suspended thread returns 1, later
  // ones 0.
  DWORD previous = t->suspended ? 1 : 0;
  t->suspended = false;
  t->gate.notify_all();
  return previous;
}

PLATFORM_API BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto t = LookupHandleOf<Thread>(hThread);
  if (!t || !lpExitCode) return Fail(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  *lpExitCode = t->exitCode;
  return TRUE;
}

PLATFORM_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  std::u16string name = lpName ? std::u16string(lpName) : std::u16string();
  // Held from lookup to insertion, so two threads creating the same name cannot end up with
  // separate states. When the name is alive, the reset mode and initial state passed in are
  // ignored.
  std::lock_guard<std::mutex> lock(g_eventNamesMutex);
  auto* e = new Event;
  if (!name.empty()) {
    auto it = g_eventNames.find(name);
    if (it != g_eventNames.end() && (e->state = it->second.lock())) {
      HANDLE h = RegisterHandle(e);
      SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
  }
  e->state = std::make_shared<EventState>();
  e->state->manual = bManualReset != FALSE;
  e->state->signalled = bInitialState != FALSE;
  if (!name.empty()) g_eventNames[name] = e->state;
  HANDLE h = RegisterHandle(e);
  SetLastError(ERROR_SUCCESS);
  return h;
}

PLATFORM_API HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  std::u16string name = WideName(lpName);
  return CreateEventW(sa, bManualReset, bInitialState, lpName ? name.c_str() : nullptr);
}

PLATFORM_API HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR lpName) {
  if (!lpName || !*lpName) return FailHandle(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(g_eventNamesMutex);
  auto it = g_eventNames.find(lpName);
  // An entry whose event is gone gives null here and counts as not found.
  std::shared_ptr<EventState> state = it == g_eventNames.end() ? nullptr : it->second.lock();
  if (!state) return FailHandle(ERROR_FILE_NOT_FOUND);
  auto* e = new Event;
  e->state = std::move(state);
  return RegisterHandle(e);
}

PLATFORM_API BOOL WINAPI SetEvent(HANDLE hEvent) {
  auto e = LookupHandleOf<Event>(hEvent);
  if (!e) return Fail(ERROR_INVALID_HANDLE);
  e->state->signalled = true;
  NotifyWaiters();
  return TRUE;
}

PLATFORM_API BOOL WINAPI ResetEvent(HANDLE hEvent) {
  auto e = LookupHandleOf<Event>(hEvent);
  if (!e) return Fail(ERROR_INVALID_HANDLE);
  // Needs no wakeup, since clearing a signal cannot complete a wait.
  e->state->signalled = false;
  return TRUE;
}

namespace {

// Serves both create and open; a null name makes a mutex local to this process. Only a create that
// finds the name taken reports ERROR_ALREADY_EXISTS, while a successful open reports
// ERROR_SUCCESS.
HANDLE MakeMutex(BOOL initialOwner, const std::u16string* name, bool create) {
  auto* mutex = new Mutex;
  bool existed = false;
  if (name) {
    std::string shm = SegmentName(*name);
    if (shm.empty()) {
      delete mutex;
      return FailHandle(ERROR_INVALID_NAME);
    }
    if (MachineRoot().empty()) {
      delete mutex;
      return FailHandle(ERROR_PATH_NOT_FOUND);
    }
    mutex->segment = std::make_shared<Segment>();
    DWORD error = mutex->segment->Open(shm, kMutexSegment, 0, create, existed);
    if (error != ERROR_SUCCESS) {
      delete mutex;
      return FailHandle(error);
    }
  } else {
    InitRobustMutex(&mutex->local, false, true);
  }
  HANDLE h = RegisterHandle(mutex);
  // Ownership goes only to the caller that made the mutex. One that asked for it but found an
  // existing mutex must still wait for it.
  if (initialOwner && create && !existed) LockRobust(mutex->m(), true);
  SetLastError(existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

PLATFORM_API HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  std::u16string name = lpName ? std::u16string(lpName) : std::u16string();
  return MakeMutex(bInitialOwner, lpName && *lpName ? &name : nullptr, true);
}

PLATFORM_API HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL bInitialOwner, LPCSTR lpName) {
  std::u16string name = WideName(lpName);
  return CreateMutexW(sa, bInitialOwner, lpName ? name.c_str() : nullptr);
}

PLATFORM_API HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR lpName) {
  if (!lpName || !*lpName) return FailHandle(ERROR_INVALID_PARAMETER);
  std::u16string name = lpName;
  return MakeMutex(FALSE, &name, false);
}

PLATFORM_API HANDLE WINAPI OpenMutexA(DWORD access, BOOL inherit, LPCSTR lpName) {
  std::u16string name = WideName(lpName);
  return OpenMutexW(access, inherit, lpName ? name.c_str() : nullptr);
}

PLATFORM_API BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  auto m = LookupHandleOf<Mutex>(hMutex);
  if (!m) return Fail(ERROR_INVALID_HANDLE);
  // The unlock fails for a thread that does not hold the mutex, which becomes ERROR_NOT_OWNER.
  if (pthread_mutex_unlock(m->m()) != 0) return Fail(ERROR_NOT_OWNER);
  NotifyWaiters();
  return TRUE;
}

// Each round tries the objects without blocking, then sleeps until a state changes, the time runs
// out or a poll is due. Sleeping proves nothing by itself: success always comes from Acquire in a
// later round.
PLATFORM_API DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                                 DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> objects;
  bool crossProcess = false;
  for (DWORD i = 0; i < nCount; ++i) {
    // The reference keeps the object alive through the wait, even if its handle is closed
    // elsewhere.
    auto w = LookupHandleOf<Waitable>(lpHandles[i]);
    if (!w) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    crossProcess = crossProcess || w->CrossProcess();
    objects.push_back(std::move(w));
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
  for (;;) {
    // Read before the objects are tried. A signal that arrives after a failed try then changes the
    // number, and the wait below returns at once instead of missing it.
    unsigned long generation = g_generation;
    if (bWaitAll) {
      std::vector<int> taken;
      bool abandoned = false;
      for (auto& w : objects) {
        int r = w->Acquire();
        if (!r) break;
        abandoned = abandoned || r == 2;
        taken.push_back(r);
      }
      if (taken.size() == objects.size()) return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
      // Gives back the part that was taken, so the wait does not sit on some objects while it
      // lacks others: with the third of three unsignalled, the first two are undone.
      for (size_t i = 0; i < taken.size(); ++i) objects[i]->Undo();
    } else {
      for (DWORD i = 0; i < nCount; ++i) {
        int r = objects[i]->Acquire();
        // The lowest ready index wins and later objects stay untouched: with 0 and 2 signalled, 0
        // is taken and 2 keeps its signal.
        if (r) return (r == 2 ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
      }
    }
    if (dwMilliseconds == 0) return WAIT_TIMEOUT;
    auto now = Clock::now();
    // Checked after the attempt, so the objects are tried once more when the deadline has passed.
    if (dwMilliseconds != INFINITE && now >= deadline) return WAIT_TIMEOUT;
    // An endless wait sleeps in slices of an hour and goes round again; the deadline computed from
    // INFINITE is not used.
    auto until = dwMilliseconds == INFINITE ? now + std::chrono::hours(1) : deadline;
    if (crossProcess) until = std::min(until, now + std::chrono::milliseconds(2));
    std::unique_lock<std::mutex> lock(g_waitMutex);
    g_waitCv.wait_until(lock, until, [&] { return g_generation != generation; });
  }
}

PLATFORM_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

namespace {

HANDLE MakeMapping(const std::u16string* name, uint64_t size, bool create, bool writable) {
  auto* mapping = new Mapping;
  mapping->writable = writable;
  mapping->segment = std::make_shared<Segment>();
  bool existed = false;
  std::string shm;
  if (name) {
    shm = SegmentName(*name);
    if (shm.empty()) {
      delete mapping;
      return FailHandle(ERROR_INVALID_NAME);
    }
    if (MachineRoot().empty()) {
      delete mapping;
      return FailHandle(ERROR_PATH_NOT_FOUND);
    }
  } else {
    // An unnamed mapping: a segment of its own, gone with its last user.
    static std::atomic<unsigned> counter{0};
    // The process id and the counter keep these names apart between live processes and within one.
    shm = "/zd-anon-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  }
  DWORD error = mapping->segment->Open(shm, kMappingSegment, size, create, existed);
  if (error != ERROR_SUCCESS) {
    delete mapping;
    return FailHandle(error);
  }
  // The name can go at once: the memory lasts as long as it is mapped, and nobody else needs to
  // find it.
  if (!name) shm_unlink(shm.c_str());
  HANDLE h = RegisterHandle(mapping);
  SetLastError(existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

PLATFORM_API HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                              DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  // Only mappings without a file behind them are supported, which callers ask for with
  // INVALID_HANDLE_VALUE.
  if (hFile != INVALID_HANDLE_VALUE) return FailHandle(ERROR_NOT_SUPPORTED);
  uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  // Accepts 1 byte to 1 GiB. A high word of 1 already means 4 GiB and is refused, as is a
  // protection value with extra flags.
  if (size == 0 || size > (1ULL << 30) || (flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY))
    return FailHandle(ERROR_INVALID_PARAMETER);
  std::u16string name = lpName ? std::u16string(lpName) : std::u16string();
  return MakeMapping(lpName && *lpName ? &name : nullptr, size, true, flProtect == PAGE_READWRITE);
}

PLATFORM_API HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES sa, DWORD flProtect,
                                              DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName) {
  std::u16string name = WideName(lpName);
  return CreateFileMappingW(hFile, sa, flProtect, dwMaximumSizeHigh, dwMaximumSizeLow,
                            lpName ? name.c_str() : nullptr);
}

PLATFORM_API HANDLE WINAPI OpenFileMappingW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
  if (!lpName || !*lpName) return FailHandle(ERROR_INVALID_PARAMETER);
  std::u16string name = lpName;
  // The size of 0 is not used, since an open takes the length of the existing segment.
  return MakeMapping(&name, 0, false, (dwDesiredAccess & FILE_MAP_WRITE) != 0);
}

PLATFORM_API HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL inherit, LPCSTR lpName) {
  std::u16string name = WideName(lpName);
  return OpenFileMappingW(dwDesiredAccess, inherit, lpName ? name.c_str() : nullptr);
}

PLATFORM_API LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                         DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  auto mapping = LookupHandleOf<Mapping>(hFileMappingObject);
  if (!mapping) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((dwDesiredAccess & FILE_MAP_WRITE) && !mapping->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  uint64_t size = mapping->segment->size();
  // Offsets go in steps of 64 KiB. Testing offset against size first keeps the subtraction from
  // wrapping: with 100000 bytes and offset 65536, 34464 remain, so 40000 is refused. A count of 0
  // passes, and the view then reaches to the end.
  if (offset % 65536 != 0 || offset > size || dwNumberOfBytesToMap > size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  BYTE* view = mapping->segment->data() + offset;
  // Views of one mapping share the process's mapping of the segment; each
  // keeps the segment alive until it is unmapped.
  std::lock_guard<std::mutex> lock(g_viewsMutex);
  g_views.emplace(view, mapping->segment);
  return view;
}

PLATFORM_API BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  std::lock_guard<std::mutex> lock(g_viewsMutex);
  auto it = g_views.find(lpBaseAddress);
  if (it == g_views.end()) return Fail(ERROR_INVALID_ADDRESS_VALUE);
  // Drops one view's reference; the segment is released here if no mapping handle or other view
  // still holds it.
  g_views.erase(it);
  return TRUE;
}
