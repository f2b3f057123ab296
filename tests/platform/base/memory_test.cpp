// The global, local and heap allocators and their test hooks.
#include "platform/base/memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "tests/support/asan_build.h"

namespace {

// Every test must give back what it allocated, and leaves no failure armed.
class MemoryTest : public ::testing::Test {
 protected:
  // Disarming comes first so that a failure left armed elsewhere cannot hit this test. The live
  // count is then taken as a baseline, because blocks from outside the test may already exist; the
  // tests compare with live_ and not with zero.
  void SetUp() override {
    PlatformFailAllocation(0);
    live_ = PlatformLiveBlockCount();
  }
  void TearDown() override {
    // A countdown that a test never reached would otherwise strike an allocation in some later
    // test.
    PlatformFailAllocation(0);
    EXPECT_EQ(PlatformLiveBlockCount(), live_) << "blocks leaked";
  }
  // Number of live blocks when the test began. Tests write their expectations as live_ plus the
  // blocks they hold.
  LONG live_ = 0;
};

// Byte i is i * 7 + 1 modulo 256, so the block starts 1, 8, 15. As 7 is odd, the sequence repeats
// only after 256 bytes, which makes data shifted by a smaller distance show up in HasPattern.
void FillPattern(void* p, size_t n) {
  for (size_t i = 0; i < n; ++i) static_cast<BYTE*>(p)[i] = static_cast<BYTE>(i * 7 + 1);
}

// Counts from the start of the pattern, so p must be the address that FillPattern was given or a
// copy of the data from its first byte. A shorter n checks a prefix, which is what a shrunk block
// needs.
bool HasPattern(const void* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<const BYTE*>(p)[i] != static_cast<BYTE>(i * 7 + 1)) return false;
  return true;
}

// Checks the half-open range from..to, so AllZero(p, 50, 64) reads bytes 50 to 63. An empty range
// counts as zero.
bool AllZero(const void* p, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (static_cast<const BYTE*>(p)[i] != 0) return false;
  return true;
}

// For a fixed block the handle is the data pointer itself. Locking therefore returns h unchanged,
// and h can be read directly without a lock.
TEST_F(MemoryTest, FixedBlockIsItsOwnHandle) {
  HGLOBAL h = GlobalAlloc(GPTR, 40);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(PlatformLiveBlockCount(), live_ + 1);
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalFlags(h), 0u) << "fixed blocks keep no lock count";
  // Unlocking a fixed block reports TRUE however often it was locked, unlike a movable block,
  // which reports FALSE once its count reaches zero.
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_EQ(GlobalHandle(h), h);
  EXPECT_EQ(GlobalSize(h), 40u);
  EXPECT_TRUE(AllZero(h, 0, 40));
  EXPECT_EQ(GlobalFree(h), nullptr);
}

// Follows one lock count through 0, 1, 2, 1, 0 and then one unlock too many. The handle and the
// data pointer are different values here, and GlobalHandle must lead from either of them to the
// handle.
TEST_F(MemoryTest, MovableBlockCountsLocks) {
  HGLOBAL h = GlobalAlloc(GHND, 64);
  ASSERT_NE(h, nullptr);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, h);
  EXPECT_TRUE(AllZero(p, 0, 64));
  EXPECT_EQ(GlobalLock(h), p);
  // The lock count sits in the low bits of the flags word, so the mask is needed to compare it
  // alone. Two locks have been taken by now.
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalHandle(h), h);

  EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
  // A nonzero error is planted first, so finding NO_ERROR afterwards proves that the unlock itself
  // cleared it.
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << "unlocked at zero is not an error";
  // The count is already zero. The return value is the same FALSE as for the unlock that reached
  // zero, and only the last error tells the two apart.
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalFlags(h), 0u);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

// A lock count of one does not hold up the free. Afterwards the handle is dead, so locking it
// gives null.
TEST_F(MemoryTest, LockedBlockCanBeFreed) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_NE(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
}

// Blocks from one family are passed to the calls of the other in both directions. LocalUnlock
// returns FALSE because it takes the single lock, made through GlobalLock, down to zero.
TEST_F(MemoryTest, GlobalAndLocalBlocksAreOneKind) {
  HLOCAL l = LocalAlloc(LHND, 16);
  HGLOBAL g = GlobalAlloc(GPTR, 16);
  ASSERT_NE(l, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GlobalSize(l), 16u);
  EXPECT_NE(GlobalLock(l), nullptr);
  EXPECT_FALSE(LocalUnlock(l));
  EXPECT_EQ(GlobalFree(l), nullptr);
  EXPECT_EQ(LocalFree(g), nullptr);
}

// Size zero means different things for the two kinds: a fixed block is a real pointer that locks,
// while a movable one has a handle but no data.
TEST_F(MemoryTest, SizeZeroBlocks) {
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 0);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalSize(fixed), 0u);
  EXPECT_EQ(GlobalLock(fixed), fixed);

  // A movable block of size 0 is a discarded handle: it locks only after a
  // ReAlloc gives it data.
  HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(movable, nullptr);
  EXPECT_EQ(GlobalLock(movable), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISCARDED));
  EXPECT_TRUE(GlobalFlags(movable) & GMEM_DISCARDED);
  // The old size is 0, so all 24 bytes are new and GMEM_ZEROINIT must clear every one of them.
  ASSERT_EQ(GlobalReAlloc(movable, 24, GMEM_MOVEABLE | GMEM_ZEROINIT), movable);
  void* p = GlobalLock(movable);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 0, 24));
  // The lock has to go before the next step, which discards the data of an unlocked block.
  GlobalUnlock(movable);

  // ReAlloc to 0 discards an unlocked movable block; its handle lives on.
  EXPECT_EQ(GlobalReAlloc(movable, 0, GMEM_MOVEABLE), movable);
  EXPECT_EQ(GlobalSize(movable), 0u);
  EXPECT_EQ(GlobalLock(movable), nullptr);
  // The discarded block still counts as live beside the fixed one, since its handle exists until
  // GlobalFree.
  EXPECT_EQ(PlatformLiveBlockCount(), live_ + 2);
  EXPECT_EQ(GlobalFree(movable), nullptr);
  EXPECT_EQ(GlobalFree(fixed), nullptr);
}

// ---- ReAlloc: who may move and who may grow.

struct ReAllocCase {
  // Becomes the suffix of the test name through the generator below, so it must be unique in the
  // table and made of letters, digits or underscores.
  const char* name;
  // Flags for the first GlobalAlloc. GMEM_MOVEABLE here also decides which of the handle checks
  // apply.
  UINT allocFlags;
  bool lock;  // lock a movable block before the ReAlloc
  // Flags for the GlobalReAlloc. GMEM_MOVEABLE here means that the data may move, which is
  // separate from the kind of block chosen by allocFlags.
  UINT flags;
  // Compared with the starting size of 100 bytes: smaller shrinks the block, larger grows it.
  SIZE_T newSize;
  // When false, the call must fail for want of memory and leave the block as it was.
  bool succeeds;
  bool samePointer;  // the data stays where it was (checked on success)
};

// GoogleTest finds this overload by argument lookup and prints the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const ReAllocCase& c, std::ostream* os) { *os << c.name; }

// Takes the disarming and the leak check from MemoryTest and adds the table row, so each rule is
// also checked for leaked blocks.
class MemoryReAllocTest : public MemoryTest, public ::testing::WithParamInterface<ReAllocCase> {};

// Fills a block of 100 bytes, resizes it as the row says, then checks either that nothing changed
// or that handle, size, contents and lock count came through.
TEST_P(MemoryReAllocTest, FollowsThePlatformRules) {
  const ReAllocCase& c = GetParam();
  constexpr SIZE_T kSize = 100;
  HGLOBAL h = GlobalAlloc(c.allocFlags, kSize);
  ASSERT_NE(h, nullptr);
  const bool movable = (c.allocFlags & GMEM_MOVEABLE) != 0;
  // This address is kept even after the unlock below, to tell later whether the data moved. For a
  // fixed block it equals h.
  void* before = GlobalLock(h);
  FillPattern(before, kSize);
  // Movable rows without lock enter the ReAlloc with a count of zero, those with lock enter it
  // with one. For fixed blocks the unlock changes nothing.
  if (!c.lock) GlobalUnlock(h);

  SetLastError(NO_ERROR);
  HGLOBAL result = GlobalReAlloc(h, c.newSize, c.flags);
  if (!c.succeeds) {
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    // The block is untouched.
    EXPECT_EQ(GlobalSize(h), kSize);
    // A refused resize must not move the data, so the old address may still be read here even when
    // the block is unlocked.
    EXPECT_TRUE(HasPattern(before, kSize));
    if (c.lock) GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
    return;
  }
  ASSERT_NE(result, nullptr);
  if (movable) {
    EXPECT_EQ(result, h) << "a movable block keeps its handle";
  }
  EXPECT_EQ(GlobalSize(result), c.newSize);
  // This lock comes on top of the one a locked row still holds, which is why the count is expected
  // to be 2 further down.
  void* after = GlobalLock(result);
  ASSERT_NE(after, nullptr);
  // Only staying in place is asserted. A row with samePointer false allows a move, and for a
  // movable block the address is then not compared.
  if (c.samePointer) {
    EXPECT_EQ(after, before);
  }
  // The smaller of the two sizes: growing to 5000 must keep all 100 bytes, shrinking to 10 keeps
  // the first 10.
  const SIZE_T kept = c.newSize < kSize ? c.newSize : kSize;
  EXPECT_TRUE(HasPattern(after, kept)) << "contents survive the resize";
  // Only the added part is promised to be zero. For a new size of 112 that is bytes 100 to 111.
  if ((c.flags & GMEM_ZEROINIT) && c.newSize > kSize) {
    EXPECT_TRUE(AllZero(after, kSize, c.newSize));
  }
  if (movable && c.lock) {
    EXPECT_EQ(GlobalFlags(result) & GMEM_LOCKCOUNT, 2u) << "the lock count survives a move";
  }
  // This applies to the fixed block that grew to 5000. Its data has a new address, and since
  // address and handle are one, the old handle must be refused.
  if (!movable && !c.samePointer) {
    // The old fixed pointer is no handle any more.
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  // The block is still locked if it is movable, which GlobalFree accepts.
  EXPECT_EQ(GlobalFree(result), nullptr);
}

// Sizes 108 and 112 fit in the room behind a block of 100 bytes, while 1000 and 5000 need a move.
// Fixed blocks and locked movable ones move only if the ReAlloc flags hold GMEM_MOVEABLE; an
// unlocked movable block moves without it.
INSTANTIATE_TEST_SUITE_P(
    Rules, MemoryReAllocTest,
    ::testing::Values(
        ReAllocCase{"FixedCannotGrowBeyondItsRoom", GMEM_FIXED, false, 0, 1000, false, false},
        ReAllocCase{"FixedGrowsWithinItsRoom", GMEM_FIXED, false, GMEM_ZEROINIT, 112, true, true},
        ReAllocCase{"FixedShrinksInPlace", GMEM_FIXED, false, 0, 10, true, true},
        ReAllocCase{"FixedMovesWhenAllowed", GMEM_FIXED, false, GMEM_MOVEABLE | GMEM_ZEROINIT, 5000, true, false},
        ReAllocCase{"UnlockedMovableGrows", GMEM_MOVEABLE, false, GMEM_ZEROINIT, 5000, true, false},
        ReAllocCase{"UnlockedMovableShrinks", GMEM_MOVEABLE, false, 0, 3, true, false},
        ReAllocCase{"LockedMovableStaysWithoutMoveable", GMEM_MOVEABLE, true, 0, 5000, false, false},
        ReAllocCase{"LockedMovableGrowsWithinItsRoom", GMEM_MOVEABLE, true, GMEM_ZEROINIT, 108, true, true},
        ReAllocCase{"LockedMovableShrinksInPlace", GMEM_MOVEABLE, true, 0, 50, true, true},
        ReAllocCase{"LockedMovableMovesWithMoveable", GMEM_MOVEABLE, true, GMEM_MOVEABLE | GMEM_ZEROINIT, 5000,
                    true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes 10 to 99 still held 0xFF from before the shrink. Zeroing must therefore start at the
// current size of 10, not at the largest size the block ever had. Byte 9 shows that it does not
// start too early.
TEST_F(MemoryTest, RegrowingInPlaceZeroesWhatWasCutOff) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 100);
  std::memset(h, 0xFF, 100);
  ASSERT_EQ(GlobalReAlloc(h, 10, 0), h);
  ASSERT_EQ(GlobalReAlloc(h, 100, GMEM_ZEROINIT), h);
  EXPECT_EQ(static_cast<BYTE*>(h)[9], 0xFF);
  EXPECT_TRUE(AllZero(h, 10, 100));
  EXPECT_EQ(GlobalFree(h), nullptr);
}

// The block gets a separate handle while its data stays put: locking the new handle returns the
// old pointer. From then on the new handle is the one to free.
TEST_F(MemoryTest, ModifyTurnsAFixedBlockMovable) {
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 32);
  FillPattern(fixed, 32);
  // Without GMEM_MODIFY a size of 0 would ask for a resize to nothing; with it the block keeps its
  // 32 bytes.
  HGLOBAL movable = GlobalReAlloc(fixed, 0, GMEM_MODIFY | GMEM_MOVEABLE);
  ASSERT_NE(movable, nullptr);
  EXPECT_NE(movable, fixed);
  EXPECT_EQ(GlobalSize(movable), 32u) << "the size is ignored with GMEM_MODIFY";
  EXPECT_EQ(GlobalLock(movable), fixed);
  EXPECT_TRUE(HasPattern(fixed, 32));
  EXPECT_EQ(GlobalHandle(fixed), movable);
  GlobalUnlock(movable);
  EXPECT_EQ(GlobalFree(movable), nullptr);
}

// GMEM_MODIFY belongs to ReAlloc and is refused by an allocation, and GMEM_SHARE is refused by the
// local family.
TEST_F(MemoryTest, RefusesFlagsOutsideTheFamily) {
  EXPECT_EQ(GlobalAlloc(GMEM_MODIFY, 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(LocalAlloc(GMEM_SHARE, 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // GMEM_SHARE is accepted by the global family and changes nothing else.
  HGLOBAL h = GlobalAlloc(GMEM_SHARE | GHND, 8);
  ASSERT_NE(h, nullptr);
  // The whole word is compared, so the share bit is reported with a lock count of zero and without
  // the movable or zeroing flags.
  EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_DDESHARE));
  EXPECT_EQ(GlobalFree(h), nullptr);
}

// The first size is 2 to the power 40, more than the layer grants. The other two lie at the top of
// SIZE_T, where adding a header or rounding up would wrap round to a small number and seem to
// succeed.
TEST_F(MemoryTest, HugeRequestsFailCleanly) {
  const SIZE_T sizes[] = {SIZE_T(1) << 40, ~SIZE_T(0), ~SIZE_T(0) - 8};
  for (SIZE_T size : sizes) {
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, size), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, size), nullptr);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    // A growth that fails must leave the 8-byte block alone, so the handle is still valid for the
    // GlobalFree below.
    EXPECT_EQ(GlobalReAlloc(h, size, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(h), 8u);
    GlobalFree(h);
  }
}

// ---- Values the layer did not hand out.

enum class BadKind { NeverHandedOut, FreedFixed, FreedMovable, MovableDataPointer, HeapBlock };

// One kind of bad value; Make turns the kind into an actual pointer.
struct BadHandleCase {
  const char* name;
  BadKind kind;
};

void PrintTo(const BadHandleCase& c, std::ostream* os) { *os << c.name; }

// Make produces the bad value and remembers any real block behind it, so that TearDown can release
// that block before the leak check.
class MemoryBadHandleTest : public MemoryTest, public ::testing::WithParamInterface<BadHandleCase> {
 protected:
  // The base TearDown counts live blocks, so both releases must come before it.
  void TearDown() override {
    if (cleanup_) GlobalFree(cleanup_);
    if (heapBlock_) HeapFree(GetProcessHeap(), 0, heapBlock_);
    MemoryTest::TearDown();
  }
  // For the two freed kinds the value is a dead handle. Callers should make no new allocation
  // before using it, because the same address might be handed out again.
  HGLOBAL Make() {
    switch (GetParam().kind) {
      case BadKind::NeverHandedOut:
        // Ordinary memory inside the fixture object, at an address that none of the allocators
        // returned.
        return &stackByte_;
      case BadKind::FreedFixed: {
        HGLOBAL h = GlobalAlloc(GMEM_FIXED, 16);
        GlobalFree(h);
        return h;
      }
      case BadKind::FreedMovable: {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
        GlobalFree(h);
        return h;
      }
      case BadKind::MovableDataPointer: {
        cleanup_ = GlobalAlloc(GMEM_MOVEABLE, 16);
        // Locking is the way to learn the data address. The block stays alive after the unlock, so
        // the value points at real data and yet is not a handle.
        void* p = GlobalLock(cleanup_);
        GlobalUnlock(cleanup_);
        return p;
      }
      case BadKind::HeapBlock:
        heapBlock_ = HeapAlloc(GetProcessHeap(), 0, 16);
        return heapBlock_;
    }
    return nullptr;
  }
  BYTE stackByte_[32] = {};
  // The true handle of the movable block, kept because the test itself sees just the data pointer.
  HGLOBAL cleanup_ = nullptr;
  void* heapBlock_ = nullptr;
};

// Resets the error after checking it, so the next call has to set ERROR_INVALID_HANDLE itself and
// cannot pass on a leftover.
void ExpectInvalidHandle(const char* call) {
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << call;
  SetLastError(NO_ERROR);
}

TEST_P(MemoryBadHandleTest, GlobalAndLocalCallsFail) {
  HGLOBAL h = Make();
  ASSERT_NE(h, nullptr);
  SetLastError(NO_ERROR);
  EXPECT_EQ(GlobalLock(h), nullptr);
  ExpectInvalidHandle("GlobalLock");
  EXPECT_FALSE(GlobalUnlock(h));
  ExpectInvalidHandle("GlobalUnlock");
  EXPECT_EQ(GlobalSize(h), 0u);
  ExpectInvalidHandle("GlobalSize");
  EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_INVALID_HANDLE));
  ExpectInvalidHandle("GlobalFlags");
  EXPECT_EQ(GlobalReAlloc(h, 64, GMEM_MOVEABLE), nullptr);
  ExpectInvalidHandle("GlobalReAlloc");
  // GlobalFree signals success with null and failure by returning its argument, so the result here
  // is h.
  EXPECT_EQ(GlobalFree(h), h) << "failure gives the handle back";
  ExpectInvalidHandle("GlobalFree");
  EXPECT_EQ(LocalLock(h), nullptr);
  ExpectInvalidHandle("LocalLock");
  EXPECT_EQ(LocalReAlloc(h, 8, 0), nullptr);
  ExpectInvalidHandle("LocalReAlloc");
  EXPECT_EQ(LocalFree(h), h);
  ExpectInvalidHandle("LocalFree");
  // GlobalHandle maps a movable block's data pointer back to its handle, so for that one kind the
  // call is meant to succeed.
  if (GetParam().kind != BadKind::MovableDataPointer) {
    EXPECT_EQ(GlobalHandle(h), nullptr);
    ExpectInvalidHandle("GlobalHandle");
  }
}

TEST_P(MemoryBadHandleTest, HeapCallsFail) {
  void* p = Make();
  // A block of the process heap is foreign to any other heap.
  const bool ownBlock = GetParam().kind == BadKind::HeapBlock;
  // The heap block is valid in the process heap, so a fresh private heap serves as the wrong
  // owner. The other kinds are bad even for the process heap.
  HANDLE heap = ownBlock ? HeapCreate(0, 0, 0) : GetProcessHeap();
  SetLastError(NO_ERROR);
  EXPECT_FALSE(HeapFree(heap, 0, p));
  ExpectInvalidHandle("HeapFree");
  // Failure is the largest SIZE_T and not 0, because 0 is a possible block size.
  EXPECT_EQ(HeapSize(heap, 0, p), static_cast<SIZE_T>(-1));
  ExpectInvalidHandle("HeapSize");
  EXPECT_EQ(HeapReAlloc(heap, 0, p, 64), nullptr);
  ExpectInvalidHandle("HeapReAlloc");
  // And p as a heap.
  EXPECT_EQ(HeapAlloc(p, 0, 8), nullptr);
  ExpectInvalidHandle("HeapAlloc");
  EXPECT_FALSE(HeapDestroy(p));
  ExpectInvalidHandle("HeapDestroy");
  if (ownBlock) {
    // The refused free and resize through the wrong heap must have left the block and its 16 bytes
    // alone. TearDown frees it later from the process heap.
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, p), 16u) << "still good in its own heap";
    EXPECT_TRUE(HeapDestroy(heap));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MemoryBadHandleTest,
                         ::testing::Values(BadHandleCase{"NeverHandedOut", BadKind::NeverHandedOut},
                                           BadHandleCase{"FreedFixed", BadKind::FreedFixed},
                                           BadHandleCase{"FreedMovable", BadKind::FreedMovable},
                                           BadHandleCase{"MovableDataPointer", BadKind::MovableDataPointer},
                                           BadHandleCase{"HeapBlock", BadKind::HeapBlock}),
                         [](const auto& info) { return std::string(info.param.name); });

// Freeing null succeeds in all three families and leaves the last error as it was.
TEST_F(MemoryTest, NullIsFreedQuietly) {
  SetLastError(NO_ERROR);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
}

// ---- Heaps.

TEST_F(MemoryTest, HeapBlocks) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  void* p = HeapAlloc(heap, HEAP_ZERO_MEMORY, 50);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 0, 50));
  EXPECT_EQ(HeapSize(heap, 0, p), 50u);
  FillPattern(p, 50);

  // Growing from 50 to 4000 does not fit in the block's room and moving is forbidden, so the call
  // fails and p stays valid. The next call asks for 64, which fits at the same address.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 4000), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY | HEAP_ZERO_MEMORY, p, 64), p);
  EXPECT_TRUE(AllZero(p, 50, 64));

  // From 64 to 4000 the block may move. The pattern covers its first 50 bytes, and the zeroed
  // growth of this call begins at byte 64.
  void* q = HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 4000);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(HasPattern(q, 50));
  EXPECT_TRUE(AllZero(q, 64, 4000));
  EXPECT_EQ(HeapSize(heap, 0, q), 4000u);
  // Moving is allowed but not required; the old address is invalid just when the block did move.
  if (q != p) {
    EXPECT_FALSE(HeapFree(heap, 0, p)) << "the old place is gone";
  }
  EXPECT_TRUE(HeapFree(heap, 0, q));
}

// Covers ownership first, then the size limit. A block can be freed only through the heap it came
// from, and the global family hands it back as unknown.
TEST_F(MemoryTest, PrivateHeaps) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  void* p = HeapAlloc(heap, 0, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, p)) << "a block belongs to its own heap";
  EXPECT_EQ(GlobalFree(p), p);
  // The result is dropped on purpose: this block and p are left for HeapDestroy to free, which the
  // two live counts around it confirm.
  HeapAlloc(heap, 0, 200);
  EXPECT_EQ(PlatformLiveBlockCount(), live_ + 2);
  EXPECT_TRUE(HeapDestroy(heap)) << "destroying a heap frees its blocks";
  EXPECT_EQ(PlatformLiveBlockCount(), live_);
  EXPECT_FALSE(HeapDestroy(heap));
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));

  // A heap with a maximum holds no more than that.
  HANDLE small = HeapCreate(0, 0, 1000);
  // 600 of the 1000 bytes are now used. Another 600 would make 1200 and is refused, while 400
  // below fills the heap exactly, so only the requested bytes count against the maximum.
  void* a = HeapAlloc(small, 0, 600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HeapAlloc(small, 0, 600), nullptr);
  EXPECT_EQ(HeapReAlloc(small, 0, a, 1001), nullptr);
  void* b = HeapAlloc(small, 0, 400);
  EXPECT_NE(b, nullptr);
  EXPECT_TRUE(HeapFree(small, 0, a));
  // With a gone, b holds 400 bytes. Growing it to 1000 works because its new size replaces the old
  // one in the sum and is not added to it.
  EXPECT_NE(HeapReAlloc(small, 0, b, 1000), nullptr);
  EXPECT_TRUE(HeapDestroy(small));
  // The initial size may not exceed the maximum.
  EXPECT_EQ(HeapCreate(0, 2000, 1000), nullptr);
}

// ---- Fault injection.

TEST_F(MemoryTest, FailsTheNthAllocationOnce) {
  // One countdown runs across all families: a is the first allocation, b the second, c the third
  // and the one that fails, d the fourth.
  PlatformFailAllocation(3);
  const LONGLONG start = PlatformAllocationCount();
  HGLOBAL a = GlobalAlloc(GMEM_FIXED, 8);
  void* b = HeapAlloc(GetProcessHeap(), 0, 8);
  SetLastError(NO_ERROR);
  HLOCAL c = LocalAlloc(LPTR, 8);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HLOCAL d = LocalAlloc(LPTR, 8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr) << "only one allocation fails";
  // The failed attempt is counted as well, so the four calls give a difference of 4.
  EXPECT_EQ(PlatformAllocationCount() - start, 4);
  GlobalFree(a);
  HeapFree(GetProcessHeap(), 0, b);
  LocalFree(d);
}

// A resize takes part in the countdown only when it makes the block larger. The armed failure
// therefore survives the shrink to 50 and the resize to the same size, and strikes at 51.
TEST_F(MemoryTest, OnlyGrowingReAllocsCount) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
  PlatformFailAllocation(1);
  const LONGLONG start = PlatformAllocationCount();
  EXPECT_EQ(GlobalReAlloc(h, 50, GMEM_MOVEABLE), h) << "shrinking is no allocation";
  EXPECT_EQ(GlobalReAlloc(h, 50, 0), h) << "nor is keeping the size";
  EXPECT_EQ(PlatformAllocationCount(), start);
  EXPECT_EQ(GlobalReAlloc(h, 51, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalSize(h), 50u);
  // The same request now succeeds, since the armed failure was used up by the call before.
  EXPECT_EQ(GlobalReAlloc(h, 51, GMEM_MOVEABLE), h);
  PlatformFailAllocation(1);
  void* p = HeapAlloc(GetProcessHeap(), 0, 10);
  ASSERT_EQ(p, nullptr);
  p = HeapAlloc(GetProcessHeap(), 0, 10);
  // The heap family follows the same rule: growing from 10 to 20 counts as an allocation, and its
  // failure leaves the block at 10 bytes.
  PlatformFailAllocation(1);
  EXPECT_EQ(HeapReAlloc(GetProcessHeap(), 0, p, 20), nullptr);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, p), 10u);
  HeapFree(GetProcessHeap(), 0, p);
  GlobalFree(h);
}

// Builds a little chain of three blocks, undoing everything on failure, the
// way a driver's set-up code should.
bool BuildChain(HGLOBAL out[3]) {
  // On success the caller owns all three blocks and frees each with its own family. On failure
  // nothing is left to free, although the array may still hold the old values.
  out[0] = GlobalAlloc(GHND, 10);
  if (!out[0]) return false;
  out[1] = LocalAlloc(LPTR, 20);
  if (!out[1]) {
    GlobalFree(out[0]);
    return false;
  }
  // A failed ReAlloc does not free its block, so out[0] has to be released here too. On success
  // the result need not be stored, because a movable block keeps its handle.
  if (!GlobalReAlloc(out[0], 30, GMEM_MOVEABLE)) {
    LocalFree(out[1]);
    GlobalFree(out[0]);
    return false;
  }
  out[2] = HeapAlloc(GetProcessHeap(), 0, 5);
  if (!out[2]) {
    LocalFree(out[1]);
    GlobalFree(out[0]);
    return false;
  }
  return true;
}

// Arms the first allocation, then the second, and so on until a run finishes before the countdown
// does. Runs 1 to 4 fail; in run 5 the chain makes 4 allocations, 4 is less than 5, and the loop
// ends.
TEST_F(MemoryTest, FailEachAllocationInTurn) {
  int n = 1;
  for (;; ++n) {
    // Stops the loop if the injected failure never lets a run complete.
    ASSERT_LT(n, 10);
    PlatformFailAllocation(n);
    const LONGLONG start = PlatformAllocationCount();
    HGLOBAL chain[3] = {};
    const bool ok = BuildChain(chain);
    const LONGLONG made = PlatformAllocationCount() - start;
    // Failed attempts are counted, so when the nth allocation failed, made is at least n. A
    // smaller count means that the failure was not reached.
    if (made < n) {
      ASSERT_TRUE(ok) << "no failure was injected";
      GlobalFree(chain[0]);
      LocalFree(chain[1]);
      HeapFree(GetProcessHeap(), 0, chain[2]);
      break;
    }
    EXPECT_FALSE(ok) << "allocation " << n << " failed";
    // The undo code in BuildChain must have freed whatever was built before the failure.
    EXPECT_EQ(PlatformLiveBlockCount(), live_) << "after failing allocation " << n;
  }
  EXPECT_EQ(n, 5) << "the chain makes four allocations";
}

TEST_F(MemoryTest, ThreadsShareTheTableAndTheFailure) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  // That is allocation 400. The threads attempt about 1600 between them, two per round, so the
  // countdown is sure to run out while they work.
  PlatformFailAllocation(kThreads * kRounds / 2);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Odd threads use movable blocks, even ones fixed blocks, with sizes from 16 to 215 bytes.
        HGLOBAL h = GlobalAlloc(t % 2 ? GHND : GPTR, 16 + i);
        if (!h) {
          ++failures;
          continue;
        }
        auto* p = static_cast<BYTE*>(GlobalLock(h));
        p[0] = static_cast<BYTE>(i);
        GlobalUnlock(h);
        void* q = HeapAlloc(GetProcessHeap(), 0, 8);
        if (!q) ++failures;
        // q may be null if the failure hit the line above; freeing null is accepted.
        HeapFree(GetProcessHeap(), 0, q);
        GlobalFree(h);
      }
    });
  }
  // All threads must have ended before the failures are read and before TearDown counts the live
  // blocks.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 1);
}

// A large block (a page's planes) reads zero where it was asked zeroed,
// keeps its bytes when it grows or shrinks across the size from which
// blocks are mapped on their own, and a write or read just outside it
// faults, in every build.
TEST_F(MemoryTest, LargeBlocksAreZeroedKeptAndFenced) {
  // In this style the child process runs the test binary anew instead of carrying on from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr SIZE_T kLarge = SIZE_T(4) << 20;
  // GPTR gives a fixed block, so the handle can be indexed directly as data.
  auto* p = static_cast<BYTE*>(GlobalAlloc(GPTR, kLarge));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[kLarge / 2], 0);
  EXPECT_EQ(p[kLarge - 1], 0);
  EXPECT_EQ(GlobalSize(p), kLarge);
  // The volatile access keeps the compiler from dropping the store. It happens in the child
  // process, so this process goes on with its block intact.
  EXPECT_DEATH(const_cast<volatile BYTE*>(p)[kLarge] = 1, "");
  EXPECT_DEATH(static_cast<void>(const_cast<volatile BYTE*>(p)[-1]), "");
  // A step of 4093 is just below 4096, so at least one byte in each 4 KiB stretch is written.
  for (SIZE_T i = 0; i < kLarge; i += 4093) p[i] = static_cast<BYTE>(i * 7);
  GlobalFree(p);

  // A small movable block grown past the mapped size and back.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  ASSERT_NE(h, nullptr);
  auto* q = static_cast<BYTE*>(GlobalLock(h));
  for (int i = 0; i < 100; ++i) q[i] = static_cast<BYTE>(i + 1);
  GlobalUnlock(h);
  // The block is unlocked, so it may move without GMEM_MOVEABLE. The old q is stale from here on
  // and is fetched again with a new lock.
  ASSERT_NE(GlobalReAlloc(h, kLarge, GMEM_ZEROINIT), nullptr);
  q = static_cast<BYTE*>(GlobalLock(h));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(q[i], i + 1) << i;
  // Byte 100 is the first one added and kLarge - 1 the last, so both ends of the zeroed part are
  // checked.
  EXPECT_EQ(q[100], 0);
  EXPECT_EQ(q[kLarge - 1], 0);
  q[kLarge - 1] = 9;
  GlobalUnlock(h);
  // Shrinking back to 50 bytes must carry over the start of the data, again possibly to a new
  // address.
  ASSERT_NE(GlobalReAlloc(h, 50, 0), nullptr);
  q = static_cast<BYTE*>(GlobalLock(h));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(q[i], i + 1) << i;
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

#if ZD_TEST_ASAN
// The room rounded up behind a block is fenced off: a write past the size
// the caller asked for is caught at once, though it lands in the block's own
// slack.
TEST_F(MemoryTest, WritePastTheSizeIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 10);
  // Index 10 is the first byte past the requested 10. The report must name AddressSanitizer, so a
  // plain crash would not satisfy the check.
  EXPECT_DEATH(static_cast<volatile BYTE*>(h)[10] = 1, "AddressSanitizer");
  ASSERT_EQ(GlobalReAlloc(h, 4, 0), h);
  // Byte 5 belonged to the block until the shrink to 4, so the fence must have moved inward with
  // the new size.
  EXPECT_DEATH(static_cast<volatile BYTE*>(h)[5] = 1, "AddressSanitizer");
  GlobalFree(h);
}
#endif

}  // namespace
