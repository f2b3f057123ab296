// The saved job DEVMODEs: a list of one node a printer DC, each in a block
// of its own, made at CREATEDCPOST and gone at DELETEDC.
#include "ui/document_events_internal.h"

#include "platform/base/memory.h"
#include "settings/process_lock.h"

namespace docevents {

namespace {

// Keeps a copy of each job's settings, found again by its DC, in a singly linked list of movable
// memory blocks. The links are handles, not pointers, so a node must be locked before it is read
// and unlocked afterwards. Copying, appending, updating and removing take the process lock
// themselves, while FindSavedBlock and CountSavedJobDevModes leave that to their callers.
HGLOBAL g_savedHead = nullptr;

SavedJobDevModeNode* NodeOf(HGLOBAL block) { return static_cast<SavedJobDevModeNode*>(GlobalLock(block)); }

// Next and the match are read before the unlock, since the node pointer is not valid after it. The
// block is returned unlocked.
HGLOBAL FindSavedBlock(HDC hdc) {
  for (HGLOBAL b = g_savedHead; b;) {
    SavedJobDevModeNode* n = NodeOf(b);
    if (!n) return nullptr;
    HGLOBAL next = n->Next;
    const bool match = n->Dc == hdc;
    GlobalUnlock(b);
    if (match) return b;
    b = next;
  }
  return nullptr;
}

}  // namespace

BOOL CopySavedJobDevMode(HDC hdc, DriverDevMode* out) {
  ProcessLockHolder lock;
  HGLOBAL b = FindSavedBlock(hdc);
  if (!b) return FALSE;
  SavedJobDevModeNode* n = NodeOf(b);
  if (!n) return FALSE;
  *out = n->DevMode;
  GlobalUnlock(b);
  return TRUE;
}

void AppendSavedJobDevMode(HDC hdc, const DriverDevMode& devmode) {
  ProcessLockHolder lock;
  // A DC that already has a node keeps its old settings; UpdateSavedJobDevMode is the way to
  // change them.
  if (FindSavedBlock(hdc)) return;
  HGLOBAL block = GlobalAlloc(GHND, sizeof(SavedJobDevModeNode));
  if (!block) return;
  SavedJobDevModeNode* n = NodeOf(block);
  if (!n) {
    GlobalFree(block);
    return;
  }
  n->Dc = hdc;
  n->DevMode = devmode;
  n->Next = nullptr;
  GlobalUnlock(block);
  if (!g_savedHead) {
    g_savedHead = block;
    return;
  }
  for (HGLOBAL b = g_savedHead; b;) {
    SavedJobDevModeNode* cur = NodeOf(b);
    if (!cur) break;
    if (!cur->Next) {
      cur->Next = block;
      GlobalUnlock(b);
      return;
    }
    HGLOBAL next = cur->Next;
    GlobalUnlock(b);
    b = next;
  }
  // Reached when a node on the way could not be locked: the new block was never linked, so it is
  // freed here.
  GlobalFree(block);
}

void UpdateSavedJobDevMode(HDC hdc, const DriverDevMode& devmode) {
  ProcessLockHolder lock;
  HGLOBAL b = FindSavedBlock(hdc);
  if (!b) return;
  if (SavedJobDevModeNode* n = NodeOf(b)) {
    n->DevMode = devmode;
    GlobalUnlock(b);
  }
}

void RemoveSavedJobDevMode(HDC hdc) {
  ProcessLockHolder lock;
  HGLOBAL prev = nullptr;
  for (HGLOBAL b = g_savedHead; b;) {
    SavedJobDevModeNode* n = NodeOf(b);
    if (!n) return;
    HGLOBAL next = n->Next;
    const bool match = n->Dc == hdc;
    GlobalUnlock(b);
    if (match) {
      if (prev) {
        if (SavedJobDevModeNode* p = NodeOf(prev)) {
          p->Next = next;
          GlobalUnlock(prev);
        }
      } else {
        // Without a predecessor the removed node was the head.
        g_savedHead = next;
      }
      GlobalFree(b);
      return;
    }
    prev = b;
    b = next;
  }
}

DWORD CountSavedJobDevModes() {
  DWORD count = 0;
  for (HGLOBAL b = g_savedHead; b;) {
    SavedJobDevModeNode* n = NodeOf(b);
    if (!n) break;
    HGLOBAL next = n->Next;
    GlobalUnlock(b);
    ++count;
    b = next;
  }
  return count;
}

}  // namespace docevents
