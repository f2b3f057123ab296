// The document events' job records: one per printer DC, in a table that
// grows while no call holds a record, with the count of the calls in
// progress.
#include "ui/document_events_internal.h"

#include <string.h>

#include "platform/base/memory.h"
#include "platform/system/sync.h"
#include "settings/process_lock.h"

namespace docevents {

namespace {

constexpr DWORD kPruneAbove = 512;

// ---- Process-wide state; the process lock guards it.
HGLOBAL g_tableBlock = nullptr;
DcJobRecord* g_table = nullptr;
DWORD g_capacity = 0;
DWORD g_inUse = 0;
DWORD g_highWater = 0;
DWORD g_nextId = 1;
LONG volatile g_inProgress = 0;
DcJobRecord g_spare = [] {
  DcJobRecord r;
  memset(&r, 0, sizeof r);
  r.PrintProcessorCheck = 1;
  r.FirstPageOk = 1;
  return r;
}();

DWORD NextRecordId() {
  DWORD id = g_nextId;
  g_nextId = g_nextId == 0xFFFFFFFFu ? 1 : g_nextId + 1;
  return id;
}

}  // namespace

void ReleaseRecord(DcJobRecord* r) {
  if (r->Id != 0 && g_inUse) --g_inUse;
  memset(r, 0, sizeof *r);
}

DcJobRecord* AcquireDcJobRecord(HDC hdc, int event, PVOID pvIn) {
  ProcessLockHolder lock;
  InterlockedIncrement(&g_inProgress);
  if (!g_tableBlock) {
    g_tableBlock = GlobalAlloc(GHND, sizeof(DcJobRecord) * kDcJobTableStep);
    if (!g_tableBlock) return nullptr;
    g_table = static_cast<DcJobRecord*>(GlobalLock(g_tableBlock));
    if (!g_table) {
      GlobalFree(g_tableBlock);
      g_tableBlock = nullptr;
      return nullptr;
    }
    g_capacity = kDcJobTableStep;
  }
  if (g_inUse > kPruneAbove) {
    for (DWORD i = 0; i < g_capacity; ++i)
      if (g_table[i].Id != 0 && g_table[i].UseCount == 0) ReleaseRecord(&g_table[i]);
  }
  // The block moves only while no other call holds a record and no PRE
  // event awaits its POST.
  if (g_inProgress == 1 && g_highWater >= g_capacity / 2) {
    GlobalUnlock(g_tableBlock);
    const SIZE_T bytes = sizeof(DcJobRecord) * (g_capacity + kDcJobTableStep);
    HGLOBAL grown = GlobalReAlloc(g_tableBlock, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (grown) {
      g_tableBlock = grown;
      g_capacity += kDcJobTableStep;
      g_highWater = 0;
    }
    g_table = static_cast<DcJobRecord*>(GlobalLock(g_tableBlock));
    if (!g_table) return nullptr;
  }
  DcJobRecord* found = nullptr;
  if (event == DOCUMENTEVENT_CREATEDCPOST && pvIn) {
    // The record whose DEVMODE was handed out at CREATEDCPRE; without an
    // hdc the DC was not made.
    DEVMODEW* used = *static_cast<DEVMODEW**>(pvIn);
    for (DWORD i = 0; i < g_capacity && used; ++i)
      if (g_table[i].Id != 0 && &g_table[i].JobDevMode.Public == used) found = &g_table[i];
    if (found && hdc) found->Dc = hdc;
  } else if (hdc) {
    for (DWORD i = 0; i < g_capacity; ++i)
      if (g_table[i].Id != 0 && g_table[i].Dc == hdc) {
        found = &g_table[i];
        break;
      }
  } else if (event == DOCUMENTEVENT_CREATEDCPRE) {
    for (DWORD i = 0; i < g_capacity; ++i)
      if (g_table[i].Id == 0) {
        found = &g_table[i];
        found->Id = NextRecordId();
        ++g_inUse;
        if (g_inUse > g_highWater) g_highWater = g_inUse;
        break;
      }
  }
  if (!found) return nullptr;
  if (event == DOCUMENTEVENT_STARTDOC || event == DOCUMENTEVENT_STARTPAGE)
    InterlockedIncrement(&found->UseCount);
  else if (event == DOCUMENTEVENT_ENDDOC)
    InterlockedExchange(&found->UseCount, 0);
  InterlockedIncrement(&found->UseCount);
  return found;
}

// A PRE event leaves one share of DocEventsInProgress (and of the record's
// UseCount) for its POST event; the record remembers it, so a POST without
// a PRE takes nothing and a PRE whose POST never comes is given back when
// the record goes.
void TakePreShare(DcJobRecord* r, bool spare) {
  if (r->PendingPre) return;
  r->PendingPre = 1;
  InterlockedIncrement(&g_inProgress);
  if (!spare) InterlockedIncrement(&r->UseCount);
}
void GivePreShare(DcJobRecord* r, bool spare) {
  if (!r->PendingPre) return;
  r->PendingPre = 0;
  InterlockedDecrement(&g_inProgress);
  if (!spare) InterlockedDecrement(&r->UseCount);
}

DcJobRecord* SpareRecord() { return &g_spare; }

void LeaveDocumentEvent() { InterlockedDecrement(&g_inProgress); }

void ReleaseRecordsOf(HDC hdc) {
  for (DWORD i = 0; i < g_capacity; ++i) {
    if (g_table[i].Id != 0 && g_table[i].Dc == hdc) {
      GivePreShare(&g_table[i], false);
      ReleaseRecord(&g_table[i]);
    }
  }
}

}  // namespace docevents

using namespace docevents;

DocumentEventCounts GetDocumentEventCounts(void) {
  ProcessLockHolder lock;
  DocumentEventCounts c{};
  c.InProgress = g_inProgress;
  c.RecordsInUse = g_inUse;
  c.Capacity = g_capacity;
  c.SavedNodes = CountSavedJobDevModes();
  c.MarkedNames = CountMarkedNames();
  c.Prompts = CountPrompts();
  return c;
}

BOOL GetDcJobRecord(HDC hdc, DcJobRecord* out) {
  ProcessLockHolder lock;
  for (DWORD i = 0; i < g_capacity; ++i) {
    if (g_table[i].Id != 0 && g_table[i].Dc == hdc) {
      *out = g_table[i];
      return TRUE;
    }
  }
  return FALSE;
}
