// HandleList: the doubly linked list of fixed-size global-memory elements
// behind the sheet's watermark, font-substitution and overlay lists.
//
// Every element is its own zero-filled GlobalAlloc block, known to the list
// and its callers only by its handle and reached between GlobalLock and
// GlobalUnlock. Each element begins with the two links (next, previous)
// that belong to the list; the owner's payload follows them. Walks keep a
// stack of cursors (LocalAlloc blocks), so that walks over one list nest;
// the element a cursor stands on stays locked while it stands there.
//
// Used on the property sheet's thread only: nothing here takes a lock.
// Limits the list does not check: an element is not removed, moved or
// freed while a cursor stands on it, and HandleListFreeAll / HandleListInit
// are not called while a walk is open.
#pragma once

#include "platform/base/memory.h"
#include "platform/base/types.h"

// The two links at the start of every element.
struct HandleListLinks {
  HGLOBAL next;
  HGLOBAL previous;
};

struct HandleListCursor {
  HandleListCursor* below;  // the cursor that was on top when this walk began
  HGLOBAL element;          // the element the cursor stands on; NULL before the first step and after the last
  void* locked;             // GlobalLock of element while it stands there
};

// The header; owners embed it at the start of a record of their own.
struct HandleList {
  DWORD elementSize;  // bytes of every element, links included
  INT count;          // linked elements
  HGLOBAL first;
  HGLOBAL last;
  HandleListCursor* cursor;  // the innermost open walk
};

// Every header field to zero and the element size stored; frees nothing.
// Returns list (NULL for a NULL list).
HandleList* HandleListInit(HandleList* list, DWORD elementSize);
// A new zero-filled element linked at the tail; NULL (list unchanged) when
// it cannot be allocated or the list is NULL.
HGLOBAL HandleListAppendNew(HandleList* list);
// Unlinks and frees the element: 0 when the list or handle is NULL or the
// handle is not in the list (nothing touched), else 1.
INT HandleListRemove(HandleList* list, HGLOBAL element);
// Moves the element to the head; 0 as for HandleListRemove, else 1.
INT HandleListMoveToFront(HandleList* list, HGLOBAL element);
// Frees every element and re-initialises the header with the same element
// size: 1. 0 for a NULL list, and when an element cannot be locked: the
// elements before it are freed, those after it are freed from the tail
// back, and the header then describes what is left (that element alone,
// count 1), so it stays a sound list that names no freed block.
INT HandleListFreeAll(HandleList* list);
// Pushes a cursor before the first element: 1; 0 for a NULL list or when
// the cursor cannot be allocated (stack unchanged).
INT HandleListBeginWalk(HandleList* list);
// Advances the innermost walk one element and returns the element's
// contents, locked (valid until the next HandleListNext or HandleListEndWalk
// on the list). At the end the walk ends itself and NULL is returned; NULL
// at once for a NULL list or with no walk open.
void* HandleListNext(HandleList* list);
// Pops the innermost cursor, unlocking its element: 1; 0 for a NULL list or
// with no walk open.
INT HandleListEndWalk(HandleList* list);
// The element the innermost cursor stands on (what HandleListNext last
// returned), NULL with no walk open.
HGLOBAL HandleListCurrent(const HandleList* list);
