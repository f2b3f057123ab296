// HandleList: order of links through appends, moves and removals, nested
// walks, refusals of foreign handles, and a sound list after a failed lock
// or allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/memory.h"
#include "ui/controls/handle_list.h"

namespace {

struct Element {
  HandleListLinks links;
  int value;
  char pad[20];
};

class HandleListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks_ = PlatformLiveBlockCount();
    HandleListInit(&list_, sizeof(Element));
  }
  void TearDown() override {
    HandleListFreeAll(&list_);
    EXPECT_EQ(PlatformLiveBlockCount(), blocks_);
  }
  HGLOBAL Add(int value) {
    HGLOBAL h = HandleListAppendNew(&list_);
    EXPECT_NE(h, nullptr);
    auto* e = static_cast<Element*>(GlobalLock(h));
    e->value = value;
    GlobalUnlock(h);
    return h;
  }
  // The values in walk order, the walk run to its end.
  std::vector<int> Values(HandleList* list = nullptr) {
    if (!list) list = &list_;
    std::vector<int> out;
    HandleListCursor* enclosing = list->cursor;
    EXPECT_EQ(HandleListBeginWalk(list), 1);
    while (void* p = HandleListNext(list)) out.push_back(static_cast<Element*>(p)->value);
    EXPECT_EQ(list->cursor, enclosing);  // the walk ended itself
    return out;
  }
  HandleList list_;
  LONG blocks_ = 0;
};

TEST_F(HandleListTest, AppendMoveAndRemoveKeepTheLinksInOrder) {
  HGLOBAL a = Add(1);
  EXPECT_EQ(list_.first, a);
  EXPECT_EQ(list_.last, a);
  EXPECT_EQ(list_.count, 1);
  HGLOBAL b = Add(2);
  HGLOBAL c = Add(3);
  EXPECT_EQ(Values(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(HandleListMoveToFront(&list_, a), 1);  // the first: nothing changes
  EXPECT_EQ(Values(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(HandleListMoveToFront(&list_, c), 1);  // the last: the one before it becomes last
  EXPECT_EQ(Values(), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(list_.last, b);
  EXPECT_EQ(list_.count, 3);
  EXPECT_EQ(HandleListRemove(&list_, a), 1);
  EXPECT_EQ(Values(), (std::vector<int>{3, 2}));
  EXPECT_EQ(HandleListRemove(&list_, c), 1);
  EXPECT_EQ(HandleListRemove(&list_, b), 1);
  EXPECT_EQ(list_.first, nullptr);
  EXPECT_EQ(list_.last, nullptr);
  EXPECT_EQ(list_.count, 0);
}

TEST_F(HandleListTest, ForeignAndNullHandlesAreRefusedWithoutEffect) {
  HandleList other;
  HandleListInit(&other, sizeof(Element));
  HGLOBAL mine = Add(1);
  HGLOBAL theirs = HandleListAppendNew(&other);
  EXPECT_EQ(HandleListRemove(&list_, theirs), 0);
  EXPECT_EQ(HandleListMoveToFront(&list_, theirs), 0);
  EXPECT_EQ(HandleListRemove(&list_, nullptr), 0);
  EXPECT_EQ(HandleListRemove(nullptr, mine), 0);
  EXPECT_EQ(list_.count, 1);
  EXPECT_EQ(other.count, 1);
  EXPECT_EQ(other.first, theirs);
  EXPECT_EQ(HandleListInit(nullptr, 8), nullptr);
  EXPECT_EQ(HandleListAppendNew(nullptr), nullptr);
  EXPECT_EQ(HandleListFreeAll(nullptr), 0);
  EXPECT_EQ(HandleListBeginWalk(nullptr), 0);
  EXPECT_EQ(HandleListNext(nullptr), nullptr);
  EXPECT_EQ(HandleListEndWalk(nullptr), 0);
  EXPECT_EQ(HandleListNext(&list_), nullptr);  // no walk open
  EXPECT_EQ(HandleListFreeAll(&other), 1);
}

TEST_F(HandleListTest, WalksNestAndAnEmptyWalkEndsItself) {
  HandleList empty;
  HandleListInit(&empty, sizeof(Element));
  ASSERT_EQ(HandleListBeginWalk(&empty), 1);  // the enclosing walk
  ASSERT_EQ(HandleListBeginWalk(&empty), 1);
  EXPECT_EQ(HandleListNext(&empty), nullptr);  // ends the inner walk
  EXPECT_EQ(HandleListEndWalk(&empty), 1);     // pops the enclosing one
  EXPECT_EQ(HandleListEndWalk(&empty), 0);

  Add(1);
  Add(2);
  HGLOBAL last = Add(3);
  ASSERT_EQ(HandleListBeginWalk(&list_), 1);
  auto* outer = static_cast<Element*>(HandleListNext(&list_));
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->value, 1);
  EXPECT_EQ(Values(), (std::vector<int>{1, 2, 3}));  // an inner walk, to its end
  EXPECT_EQ(static_cast<Element*>(HandleListNext(&list_))->value, 2);  // the outer one goes on
  EXPECT_EQ(static_cast<Element*>(HandleListNext(&list_))->value, 3);
  EXPECT_EQ(HandleListCurrent(&list_), last);
  EXPECT_EQ(HandleListEndWalk(&list_), 1);
  EXPECT_EQ(HandleListCurrent(&list_), nullptr);
}

TEST_F(HandleListTest, FreeAllKeepsTheElementSizeAndNewElementsAreZero) {
  Add(7);
  Add(8);
  EXPECT_EQ(HandleListFreeAll(&list_), 1);
  EXPECT_EQ(list_.count, 0);
  EXPECT_EQ(list_.elementSize, sizeof(Element));
  HGLOBAL h = HandleListAppendNew(&list_);
  EXPECT_EQ(GlobalSize(h), sizeof(Element));
  auto* e = static_cast<Element*>(GlobalLock(h));
  Element zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&e->value, &zero.value, sizeof(Element) - sizeof(HandleListLinks)), 0);
  GlobalUnlock(h);
}

TEST_F(HandleListTest, FailedAllocationsLeaveTheListAsItWas) {
  Add(1);
  PlatformFailAllocation(1);
  EXPECT_EQ(HandleListAppendNew(&list_), nullptr);
  PlatformFailAllocation(1);
  EXPECT_EQ(HandleListBeginWalk(&list_), 0);
  PlatformFailAllocation(0);
  EXPECT_EQ(list_.count, 1);
  EXPECT_EQ(list_.cursor, nullptr);
  EXPECT_EQ(Values(), (std::vector<int>{1}));
}

TEST_F(HandleListTest, FreeAllThatCannotLockAnElementLeavesASoundList) {
  Add(1);
  HGLOBAL broken = Add(2);
  Add(3);
  Add(4);
  // The element's block goes away behind the list's back: it can no longer
  // be locked.
  ASSERT_EQ(GlobalFree(broken), nullptr);
  EXPECT_EQ(HandleListFreeAll(&list_), 0);
  // Every block that could be reached is freed, from both ends; the header
  // names only the element that failed.
  EXPECT_EQ(list_.first, broken);
  EXPECT_EQ(list_.last, broken);
  EXPECT_EQ(list_.count, 1);
  EXPECT_EQ(PlatformLiveBlockCount(), blocks_);
  // Asked again, it touches nothing it freed and gives the same answer;
  // a walk over what is left ends at once.
  EXPECT_EQ(HandleListFreeAll(&list_), 0);
  EXPECT_EQ(list_.count, 1);
  EXPECT_EQ(Values(), (std::vector<int>{}));
  HandleListInit(&list_, sizeof(Element));
}

}  // namespace
