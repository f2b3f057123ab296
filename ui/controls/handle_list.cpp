// HandleList: see handle_list.h.
#include "ui/controls/handle_list.h"

#include <cstring>

namespace {

// Keeps a doubly linked list whose nodes are separate global-memory blocks, so each link is read
// or written between a lock and an unlock of the block holding it. Appending, removing and moving
// go through shared link and unlink helpers, and the latter two first check that the handle is in
// the list. The header's first, last and count decide where the chain ends. A walk pushes a
// cursor, steps it one locked element at a time and pops it at the end, so walks nest like a
// stack.
HandleListLinks* LockLinks(HGLOBAL element) { return static_cast<HandleListLinks*>(GlobalLock(element)); }

// Both links of the element cleared, then linked after the last element.
void HandleListLinkTail(HandleList* list, HGLOBAL element) {
  HandleListLinks* links = LockLinks(element);
  if (!links) return;
  links->next = nullptr;
  links->previous = list->last;
  GlobalUnlock(element);
  // With a tail present, the old tail must point forward to the new element. In an empty list
  // there is no such neighbour, and the header's first takes the handle instead.
  if (list->last) {
    if (HandleListLinks* tail = LockLinks(list->last)) {
      tail->next = element;
      GlobalUnlock(list->last);
    }
  } else {
    list->first = element;
  }
  list->last = element;
}

// Mirror image of the tail version. When a list's sole element is moved to the front, the unlink
// has emptied both header ends, so the else branch has to set last again.
void HandleListLinkHead(HandleList* list, HGLOBAL element) {
  HandleListLinks* links = LockLinks(element);
  if (!links) return;
  links->previous = nullptr;
  links->next = list->first;
  GlobalUnlock(element);
  if (list->first) {
    if (HandleListLinks* head = LockLinks(list->first)) {
      head->previous = element;
      GlobalUnlock(list->first);
    }
  } else {
    list->last = element;
  }
  list->first = element;
}

// The head and the tail are told by the header, not by the element's own
// links, so that a list left behind by a HandleListFreeAll that stopped
// early (its new head's previous link names a freed block) stays sound.
void HandleListUnlink(HandleList* list, HGLOBAL element) {
  HandleListLinks* links = LockLinks(element);
  if (!links) return;
  HGLOBAL next = element == list->last ? nullptr : links->next;
  HGLOBAL previous = element == list->first ? nullptr : links->previous;
  GlobalUnlock(element);
  // In a list A, B, C, unlinking B makes A.next = C and C.previous = A. Unlinking A has no
  // previous, so first becomes B and B.previous is cleared.
  if (previous) {
    if (HandleListLinks* p = LockLinks(previous)) {
      p->next = next;
      GlobalUnlock(previous);
    }
  } else {
    list->first = next;
  }
  if (next) {
    if (HandleListLinks* n = LockLinks(next)) {
      n->previous = previous;
      GlobalUnlock(next);
    }
  } else {
    list->last = previous;
  }
}

// The handle asked about is compared, not locked, so a foreign handle is refused without being
// touched. The walk stops at the header's last without reading its next link, and the step limit
// taken from count ends it even if the links form a ring.
bool HandleListContains(const HandleList* list, HGLOBAL element) {
  HGLOBAL at = list->first;
  for (INT steps = 0; at && steps <= list->count; ++steps) {
    if (at == element) return true;
    if (at == list->last) return false;
    HandleListLinks* links = LockLinks(at);
    if (!links) return false;
    HGLOBAL next = links->next;
    GlobalUnlock(at);
    at = next;
  }
  return false;
}

void* HandleListStep(HandleList* list) {
  HandleListCursor* cursor = list->cursor;
  HGLOBAL next;
  if (cursor->element) {
    HGLOBAL at = cursor->element;
    // The next handle is read while the current element is still locked; after the unlock below,
    // the cursor's pointer is no longer to be used.
    next = at == list->last ? nullptr : static_cast<HandleListLinks*>(cursor->locked)->next;
    GlobalUnlock(at);
  } else {
    next = list->first;
  }
  // Cleared before the next lock is tried. If that lock fails, the cursor holds nothing, and
  // ending the walk does not unlock the old element a second time.
  cursor->element = nullptr;
  cursor->locked = nullptr;
  if (!next) return nullptr;
  void* locked = GlobalLock(next);
  if (!locked) return nullptr;
  cursor->element = next;
  cursor->locked = locked;
  return locked;
}

}  // namespace

HandleList* HandleListInit(HandleList* list, DWORD elementSize) {
  if (!list) return nullptr;
  std::memset(list, 0, sizeof *list);
  list->elementSize = elementSize;
  return list;
}

HGLOBAL HandleListAppendNew(HandleList* list) {
  if (!list) return nullptr;
  // An element size smaller than the two links is raised to their size, since linking writes both
  // into the block.
  DWORD size = list->elementSize < sizeof(HandleListLinks) ? sizeof(HandleListLinks) : list->elementSize;
  HGLOBAL element = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
  if (!element) return nullptr;
  ++list->count;
  HandleListLinkTail(list, element);
  return element;
}

INT HandleListRemove(HandleList* list, HGLOBAL element) {
  if (!list || !element || !HandleListContains(list, element)) return 0;
  HandleListUnlink(list, element);
  --list->count;
  GlobalFree(element);
  return 1;
}

INT HandleListMoveToFront(HandleList* list, HGLOBAL element) {
  if (!list || !element || !HandleListContains(list, element)) return 0;
  HandleListUnlink(list, element);
  HandleListLinkHead(list, element);
  return 1;
}

INT HandleListFreeAll(HandleList* list) {
  if (!list) return 0;
  HGLOBAL at = list->first;
  while (at) {
    HandleListLinks* links = LockLinks(at);
    if (!links) {
      // The rest of the chain cannot be read from here: free it from the
      // tail back to this element. What is left (this element, and any
      // element whose lock fails as well) is what the header describes, so
      // the list never names a freed block.
      HGLOBAL tail = list->last;
      // With A, B, C, D where B cannot be locked, A is already gone and count is 3. D and C are
      // freed from the tail, leaving first = last = B and count 1. If C cannot be locked either,
      // only D goes: first = B, last = C, count 2.
      INT left = list->count;
      while (tail && tail != at) {
        HandleListLinks* t = LockLinks(tail);
        if (!t) break;
        HGLOBAL previous = t->previous;
        GlobalUnlock(tail);
        GlobalFree(tail);
        --left;
        tail = previous;
      }
      list->first = at;
      list->last = tail ? tail : at;
      list->count = left < 1 ? 1 : left;
      return 0;
    }
    // The last element's own next link is ignored, because after an earlier partial free it may
    // still name a freed block.
    HGLOBAL next = at == list->last ? nullptr : links->next;
    GlobalUnlock(at);
    GlobalFree(at);
    // The header is brought up to date after each free, so that a lock failing on a later element
    // starts from a correct first and count.
    --list->count;
    list->first = next;
    if (!next) list->last = nullptr;
    at = next;
  }
  HandleListInit(list, list->elementSize);
  return 1;
}

INT HandleListBeginWalk(HandleList* list) {
  if (!list) return 0;
  auto* cursor = static_cast<HandleListCursor*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(HandleListCursor)));
  if (!cursor) return 0;
  // The new cursor is zero-filled, and its null element means "before the first", which makes the
  // first step start at the list's head.
  cursor->below = list->cursor;
  list->cursor = cursor;
  return 1;
}

void* HandleListNext(HandleList* list) {
  if (!list || !list->cursor) return nullptr;
  void* p = HandleListStep(list);
  // Reaching the end pops the cursor here. A caller that got NULL must not end the walk again, as
  // that would pop an enclosing walk; one that leaves its loop early must end it itself.
  if (!p) HandleListEndWalk(list);
  return p;
}

INT HandleListEndWalk(HandleList* list) {
  if (!list || !list->cursor) return 0;
  HandleListCursor* cursor = list->cursor;
  if (cursor->element && cursor->locked) GlobalUnlock(cursor->element);
  list->cursor = cursor->below;
  LocalFree(cursor);
  return 1;
}

HGLOBAL HandleListCurrent(const HandleList* list) {
  return list && list->cursor ? list->cursor->element : nullptr;
}
