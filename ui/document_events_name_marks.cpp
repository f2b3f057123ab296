// The document-name marks: while the job-information watermark is off, the
// name of the document a DC starts carries a mark from STARTDOC to
// STARTDOCPOST.
#include "ui/document_events_internal.h"

#include <string.h>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "settings/process_lock.h"

namespace docevents {

namespace {

DocNameMarkEntry g_marks[kDocNameMarkEntries] = {};

void FreeMark(DocNameMarkEntry& e) {
  if (e.Marked) GlobalFree(e.Marked);
  memset(&e, 0, sizeof e);
}

}  // namespace

// Frees the marks a DC left: a StartDoc whose STARTDOCPOST never came. The
// application's DOCINFOW is not touched: it may be gone by now.
void DropStaleMarks(HANDLE printer, HDC hdc) {
  ProcessLockHolder lock;
  for (DocNameMarkEntry& e : g_marks)
    if (e.Printer && e.Dc == hdc && (!printer || e.Printer == printer)) FreeMark(e);
}

void MarkDocumentName(HANDLE printer, HDC hdc, DOCINFOW* di, LPCWSTR documentName) {
  DropStaleMarks(printer, hdc);
  static const WCHAR kMark[] = u"WMオフ/";
  const int length = lstrlenW(documentName);
  HGLOBAL marked = GlobalAlloc(GPTR, (static_cast<SIZE_T>(length) + 33) * sizeof(WCHAR));
  if (!marked) return;
  auto* text = static_cast<WCHAR*>(static_cast<void*>(marked));
  lstrcpyW(text, kMark);
  lstrcatW(text, documentName);
  ProcessLockHolder lock;
  for (DocNameMarkEntry& e : g_marks) {
    if (e.Printer) continue;
    e.Printer = printer;
    e.Dc = hdc;
    e.DocInfo = di;
    e.AppName = di ? di->lpszDocName : nullptr;
    e.Marked = marked;
    if (di) di->lpszDocName = text;
    return;
  }
  GlobalFree(marked);
}

void RestoreDocumentNames(HANDLE printer, HDC hdc) {
  ProcessLockHolder lock;
  for (DocNameMarkEntry& e : g_marks) {
    if (!e.Printer || e.Printer != printer || e.Dc != hdc) continue;
    if (e.DocInfo) e.DocInfo->lpszDocName = e.AppName;
    FreeMark(e);
  }
}

DWORD CountMarkedNames() {
  DWORD count = 0;
  for (const DocNameMarkEntry& e : g_marks)
    if (e.Printer) ++count;
  return count;
}

}  // namespace docevents
