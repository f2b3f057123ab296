// The spooler's jobs: documents written through a printer handle, the
// queue's records and controls, the WritePrinter fault hook and the
// helpers that tools and tests use to look into the spooler.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/store.h"

using namespace platform;
using namespace platform::spool;

namespace {

// Carries a print document from a printer handle into the queue and lets callers inspect, change
// and remove the result. StartDocPrinterW creates a job record and an empty data file,
// WritePrinter appends to that file, and EndDocPrinter or ClosePrinter ends the spooling. A handle
// prepared by AttachJobRendering takes the same route but writes a second file beside an existing
// job, which AdoptJobRendering then renames over the job's data. Records are read through a
// Session's view(); changes go through editJobs() and last once Commit() succeeds.
std::atomic<int> g_failWriteCountdown{0};

// The FALSE answered here also serves StartDocPrinterW, where it becomes job id 0, the failure
// answer.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Consumes one step of the WritePrinter fault hook; true when this call is
// the one that fails.
bool HookFailsThisWrite() {
  int cur = g_failWriteCountdown.load();
  while (cur > 0) {
    // A failed exchange reloads cur, so threads writing at once each take a different step. With
    // the counter at 3, two writes pass, the third sees 1 and fails, and later writes find 0 and
    // pass.
    if (g_failWriteCountdown.compare_exchange_weak(cur, cur - 1)) return cur == 1;
  }
  return false;
}

// The datatypes the built-in print processor takes; other print processors
// are trusted with whatever they are given.
bool DatatypeAccepted(const std::u16string& processor, const std::u16string& datatype) {
  if (!NamesEqualNoCase(processor, kWinPrint)) return true;
  static const char16_t* const kTypes[] = {u"RAW",          u"RAW [FF appended]", u"RAW [FF auto]", u"NT EMF 1.003",
                                           u"NT EMF 1.006", u"NT EMF 1.007",      u"NT EMF 1.008",  u"TEXT",
                                           u"XPS2GDI"};
  for (const char16_t* t : kTypes)
    if (NamesEqualNoCase(datatype, t)) return true;
  return false;
}

// A file that cannot be examined counts as 0 bytes, so a job without its data file can still be
// listed.
uint64_t JobFileSize(const Session& s, DWORD id) {
  struct stat st;
  return stat(s.JobPath(id).c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Fills one JOB_INFO record of level 1 or 2. The plain fields are set before AddRecord, and the
// strings are then attached by the offset of their pointer member. Callers reject other levels
// through JobRecordSize first, so they do not look at the result.
bool PackJob(Packer& pk, const Session& s, const Job& j, const Printer& p, DWORD level) {
  const State& st = s.view();
  const char16_t* status = j.statusText.empty() ? nullptr : j.statusText.c_str();
  if (level == 1) {
    JOB_INFO_1W r{};
    r.JobId = j.id;
    r.Status = j.status;
    r.Priority = j.priority;
    r.Position = st.JobPosition(j);
    r.TotalPages = j.pages;
    r.PagesPrinted = j.pagesPrinted;
    r.Submitted = SystemTimeFromMs(j.submittedMs);
    pk.AddRecord(&r);
    pk.Text(offsetof(JOB_INFO_1W, pPrinterName), p.name);
    pk.Text(offsetof(JOB_INFO_1W, pMachineName), j.machine);
    pk.Text(offsetof(JOB_INFO_1W, pUserName), j.owner);
    pk.Text(offsetof(JOB_INFO_1W, pDocument), j.document);
    pk.Text(offsetof(JOB_INFO_1W, pDatatype), j.datatype);
    pk.Text(offsetof(JOB_INFO_1W, pStatus), status);
    return true;
  }
  if (level != 2) return false;
  JOB_INFO_2W r{};
  r.JobId = j.id;
  r.Status = j.status;
  r.Priority = j.priority;
  r.Position = st.JobPosition(j);
  r.StartTime = p.startTime;
  r.UntilTime = p.untilTime;
  r.TotalPages = j.pages;
  uint64_t size = JobFileSize(s, j.id);
  // The field has 32 bits, so larger files are reported at its maximum. A 5 GiB file gives
  // 0xFFFFFFFF, where a plain cast would give 0x40000000, or 1 GiB.
  r.Size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
  r.Submitted = SystemTimeFromMs(j.submittedMs);
  r.Time = 0;
  r.PagesPrinted = j.pagesPrinted;
  pk.AddRecord(&r);
  pk.Text(offsetof(JOB_INFO_2W, pPrinterName), p.name);
  pk.Text(offsetof(JOB_INFO_2W, pMachineName), j.machine);
  pk.Text(offsetof(JOB_INFO_2W, pUserName), j.owner);
  pk.Text(offsetof(JOB_INFO_2W, pDocument), j.document);
  pk.Text(offsetof(JOB_INFO_2W, pNotifyName), j.owner);
  pk.Text(offsetof(JOB_INFO_2W, pDatatype), j.datatype);
  pk.Text(offsetof(JOB_INFO_2W, pPrintProcessor), p.printProcessor);
  pk.Text(offsetof(JOB_INFO_2W, pParameters), u"");
  pk.Text(offsetof(JOB_INFO_2W, pDriverName), p.driverName);
  pk.Block(offsetof(JOB_INFO_2W, pDevMode), j.devMode, j.hasDevMode);
  pk.Text(offsetof(JOB_INFO_2W, pStatus), status);
  return true;
}

// The answer 0 marks an unsupported level; GetJobW and EnumJobsW turn it into ERROR_INVALID_LEVEL
// before they build a Packer.
size_t JobRecordSize(DWORD level) {
  return level == 1 ? sizeof(JOB_INFO_1W) : level == 2 ? sizeof(JOB_INFO_2W) : 0;
}

// The handle's open document: its handle record and job, or the error.
// The job is NULL when it was deleted meanwhile.
DWORD OpenDocument(Session& s, HANDLE hPrinter, Handle*& h, Job*& job) {
  Printer* p = HandlePrinter(s, hPrinter, &h);
  if (!p) return GetLastError();
  if (!h->jobId) return ERROR_SPL_NO_STARTDOC;
  // The record comes from the read-only view. A caller that changes it must call editJobs() first,
  // as StartPagePrinter does, and relies on this pointer still addressing the record afterwards.
  job = const_cast<State&>(s.view()).FindJob(h->jobId);
  return ERROR_SUCCESS;
}

// Ends the document of a handle: the job is spooled, and goes when it was
// cancelled meanwhile.
bool EndDocument(Session& s, Handle& h) {
  // The file is closed and the job unlocked while the handle still carries its job id. The id and
  // the rendering flag are then copied out, because the handle is reset before the record is
  // looked up.
  CloseDocumentFile(h);
  UnlockJob(s, h);
  DWORD id = h.jobId;
  const bool rendered = h.deviceRendering;
  h.jobId = 0;
  h.inPage = false;
  h.deviceRendering = false;
  // The handle has been reset by now, so it can start another document even when the records
  // cannot be updated.
  if (!s.ok()) return false;
  Job* job = s.editJobs().FindJob(id);
  // A job already gone from the queue leaves nothing to record, which counts as success.
  if (!job) return true;
  job->status &= ~static_cast<DWORD>(JOB_STATUS_SPOOLING);
  // MarkDeviceRendering told that the data written is device output, so the datatype chosen at the
  // start no longer describes the file.
  if (rendered) job->datatype = u"RAW";
  // Comes after the spooling bit is cleared, because a cancelled job stays in the queue until it
  // is spooled. The job pointer may be stale from here on.
  RemoveIfDeleted(s, id);
  return s.Commit();
}

// Either administer access on the handle or ownership of the job is enough; owner names are
// compared without regard to case.
bool MayControlJob(const Handle& h, const Job& j) {
  return (h.access & PRINTER_ACCESS_ADMINISTER) || NamesEqualNoCase(j.owner, CurrentUserName());
}

// Moves a job to a 1-based position among the jobs of its own printer; jobs of other printers keep
// their relative order. The job is taken out and put back, so pointers into st.jobs held by the
// caller are no longer valid.
void MoveJob(State& st, DWORD id, DWORD position) {
  // The list's size stands for "not found" and is tested after the search.
  size_t from = st.jobs.size();
  for (size_t i = 0; i < st.jobs.size(); ++i)
    if (st.jobs[i].id == id) from = i;
  if (from == st.jobs.size()) return;
  Job job = std::move(st.jobs[from]);
  st.jobs.erase(st.jobs.begin() + static_cast<std::ptrdiff_t>(from));
  // Insert before the printer's job that now holds that position.
  size_t at = st.jobs.size();
  // Positions are counted with the moved job already removed. From A, B, C, moving A to 2 leaves
  // B, C, finds C at 2 and gives B, A, C. Moving A to 3 finds no such position, so A goes to the
  // end of the list.
  DWORD n = 0;
  for (size_t i = 0; i < st.jobs.size(); ++i) {
    if (st.jobs[i].printerId != job.printerId) continue;
    if (++n == position) {
      at = i;
      break;
    }
  }
  st.jobs.insert(st.jobs.begin() + static_cast<std::ptrdiff_t>(at), std::move(job));
}

}  // namespace

// With n = 1 the next write that carries data fails, with n = 3 the third one does; zero or a
// negative number disarms the hook. It fires once per setting.
PLATFORM_API void PlatformFailWritePrinter(int n) { g_failWriteCountdown.store(n > 0 ? n : 0); }

// Closing a handle with an open document ends that document as EndDocPrinter would, so the job
// stays queued. To discard it, AbortPrinter must come first.
PLATFORM_API BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  Session s;
  Handle* h = FindHandle(hPrinter);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  CloseDocumentFile(*h);
  if (h->rendering) {
    // A rendering left open is dropped: the job keeps its journal.
    if (h->area == s.area()) unlink(s.RenderPath(h->renderJobId).c_str());
  } else if (h->jobId && h->area == s.area()) {
    // Reached when the handle's area is still the current one; otherwise the job id would refer to
    // another area's queue. The result is ignored because the handle is erased in either case.
    EndDocument(s, *h);
  }
  // Covers a lock that was not released above, as when the area changed and EndDocument was
  // skipped.
  if (h->lockFd >= 0) close(h->lockFd);
  EraseHandle(hPrinter);
  return TRUE;
}

// Takes one of two paths. A handle with a renderJobId reopens that spooled job's id for a
// rendering and changes no record; another handle gets a new job, with its file and lock made
// before the record is committed.
PLATFORM_API DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  Session s;
  Handle* h = nullptr;
  Printer* p = HandlePrinter(s, hPrinter, &h);
  if (!p) return 0;
  if (!(h->access & PRINTER_ACCESS_USE)) return Fail(ERROR_ACCESS_DENIED);
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!pDocInfo) return Fail(ERROR_INVALID_PARAMETER);
  if (h->jobId) return Fail(ERROR_INVALID_PRINTER_STATE);
  if (h->renderJobId) {
    // The document is the rendering of the spooled job, into a file of its
    // own beside the job's data.
    const Job* spooled = const_cast<State&>(s.view()).FindJob(h->renderJobId);
    // A rendering needs finished input, so the job must belong to this printer and be neither
    // still spooling nor being deleted.
    if (!spooled || spooled->printerId != p->id || (spooled->status & (JOB_STATUS_SPOOLING | JOB_STATUS_DELETING)))
      return Fail(ERROR_INVALID_PARAMETER);
    int fd = open(s.RenderPath(h->renderJobId).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    // The file is created now, so even a document without any data leaves one for
    // AdoptJobRendering to find. WritePrinter opens it again when data arrives.
    close(fd);
    h->jobId = h->renderJobId;
    h->rendering = true;
    h->inPage = false;
    return h->jobId;
  }
  DOC_INFO_1W info;
  // Copied out because a byte pointer from the caller need not be aligned for the structure.
  memcpy(&info, pDocInfo, sizeof info);
  Job job;
  job.printerId = p->id;
  job.document = Text(info.pDocName);
  job.owner = CurrentUserName();
  job.machine = kSpoolerMachineName;
  // The document's own datatype wins, then the handle's, then the printer's. An empty string from
  // the first two also ends at the printer's, through the next line.
  job.datatype = info.pDatatype ? Text(info.pDatatype) : h->hasDatatype ? h->datatype : p->datatype;
  if (job.datatype.empty()) job.datatype = p->datatype;
  if (!DatatypeAccepted(p->printProcessor, job.datatype)) return Fail(ERROR_INVALID_DATATYPE);
  job.outputFile = Text(info.pOutputFile);
  job.status = JOB_STATUS_SPOOLING;
  job.priority = p->defaultPriority ? p->defaultPriority : DEF_PRIORITY;
  job.submittedMs = NowMs();
  // Settings given with the handle take precedence over the printer's; with neither, the job has
  // no devmode.
  if (h->hasDevMode) {
    job.hasDevMode = true;
    job.devMode = h->devMode;
  } else if (p->hasDevMode) {
    job.hasDevMode = true;
    job.devMode = p->devMode;
  }
  // Ids run in 1..0x7FFFFFFF (StartDoc answers them as an int) and wrap
  // there, passing over the ids of jobs still queued.
  constexpr DWORD kLastJobId = 0x7FFFFFFF;
  // Jobs left spooling by a process that is gone are dropped first.
  DropOrphanedJobs(s);
  ReleaseAbandonedSends(s);
  State& st = s.editJobs();
  // Steps to the next id: 7 gives 8, and 0x7FFFFFFF gives 1, so 0 is never handed out and can mean
  // failure.
  auto after = [](DWORD v) { return v >= kLastJobId ? DWORD{1} : v + 1; };
  DWORD id = st.nextJobId == 0 || st.nextJobId > kLastJobId ? 1 : st.nextJobId;
  // With jobs 5, 6 and 7 queued and 5 next, the loop stops at 8 and 9 is stored as the next id. N
  // jobs can block at most N ids, so the limit on tries is a guard against endless search.
  for (size_t tries = 0; st.FindJob(id); ++tries) {
    if (tries > st.jobs.size()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    id = after(id);
  }
  st.nextJobId = after(id);
  job.id = id;
  // The job's data file starts empty (a leftover of an earlier machine
  // state with the same id is dropped).
  mkdir((s.area() + "/jobs").c_str(), 0777);
  int fd = open(s.JobPath(id).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
  close(fd);
  // The handle keeps this lock while the document is open. The failure paths from here on remove
  // the data file, so no file stays behind without a record.
  const int lock = LockJob(s, id);
  if (lock < 0) {
    s.RemoveJobFile(id);
    return Fail(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
  }
  // The job is moved into the list, so the code below uses id and not job.id.
  st.jobs.push_back(std::move(job));
  h->jobId = id;
  h->lockFd = lock;
  h->deviceRendering = false;
  // Undoes the handle's side when the record could not be stored. UnlockJob runs before the job id
  // is cleared, the same order as in EndDocument.
  if (!s.Commit()) {
    UnlockJob(s, *h);
    h->jobId = 0;
    s.RemoveJobFile(id);
    return Fail(s.WriteError());
  }
  h->inPage = false;
  return id;
}

PLATFORM_API BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  Session s;
  Handle* h = nullptr;
  Job* job = nullptr;
  if (DWORD e = OpenDocument(s, hPrinter, h, job)) return Fail(e);
  if (!job || (job->status & JOB_STATUS_DELETING)) return Fail(ERROR_PRINT_CANCELLED);
  // Pages of a rendering are not added, since the job's count belongs to the document that was
  // spooled.
  if (h->rendering) {
    h->inPage = true;
    return TRUE;
  }
  // Called for its effect on the session: it has to precede the change made through the job
  // pointer, which came from the read-only view.
  s.editJobs();
  job->pages++;
  if (!s.Commit()) return Fail(s.WriteError());
  // Set after the commit, so a page that could not be recorded does not leave the handle inside a
  // page.
  h->inPage = true;
  return TRUE;
}

PLATFORM_API BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  Session s;
  Handle* h = nullptr;
  Job* job = nullptr;
  if (DWORD e = OpenDocument(s, hPrinter, h, job)) return Fail(e);
  // Cleared before the cancellation test, so the handle leaves its page even when the job is gone.
  // No record changes here, hence no commit.
  h->inPage = false;
  if (!job || (job->status & JOB_STATUS_DELETING)) return Fail(ERROR_PRINT_CANCELLED);
  return TRUE;
}

namespace {

// Writes the whole buffer at the end of the document's data file.
BOOL WriteAll(int fd, const void* buffer, DWORD size, LPDWORD written) {
  const char* p = static_cast<const char*>(buffer);
  size_t left = size;
  // A write may take part of the buffer. If 4096 of 10000 bytes go out, the next round continues
  // at byte 4096 with 5904 left. The count is reported once all bytes are written; after an error
  // it stays at the 0 that WritePrinter stored.
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return Fail(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  *written = size;
  return TRUE;
}

}  // namespace

PLATFORM_API BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (!pcWritten) return Fail(ERROR_INVALID_PARAMETER);
  *pcWritten = 0;
  {
    // The document's file is open and nobody changed the spooler's records
    // since they were read: the job is still there and not cancelled, and
    // the write needs neither the machine lock nor the records again.
    auto guard = SpoolGuard();
    Handle* h = FindHandle(hPrinter);
    // The short path needs a data file opened by an earlier write, a current document and
    // unchanged records. If one of these is missing, control falls through to the full path, which
    // finds the exact error.
    const State* st = h && h->dataFd >= 0 && h->jobId && !h->server ? UnchangedState(h->area) : nullptr;
    const Job* job = st ? const_cast<State*>(st)->FindJob(h->jobId) : nullptr;
    if (job && !(job->status & JOB_STATUS_DELETING) && const_cast<State*>(st)->FindPrinter(h->printerId)) {
      // An empty write succeeds before the buffer is looked at, so a null pointer is accepted with
      // size 0, and the fault hook does not count the call.
      if (cbBuf == 0) return TRUE;
      if (!pBuf) return Fail(ERROR_INVALID_PARAMETER);
      if (HookFailsThisWrite()) return Fail(ERROR_WRITE_FAULT);
      return WriteAll(h->dataFd, pBuf, cbBuf, pcWritten);
    }
  }
  Session s;
  Handle* h = nullptr;
  Job* job = nullptr;
  if (DWORD e = OpenDocument(s, hPrinter, h, job)) return Fail(e);
  if (!job || (job->status & JOB_STATUS_DELETING)) return Fail(ERROR_PRINT_CANCELLED);
  if (cbBuf == 0) return TRUE;
  if (!pBuf) return Fail(ERROR_INVALID_PARAMETER);
  if (HookFailsThisWrite()) return Fail(ERROR_WRITE_FAULT);
  // Opened at the first data and kept in the handle for the following writes. It may already be
  // open here, when this path was taken because the records had changed. Append mode puts new data
  // after what the file already holds.
  if (h->dataFd < 0) {
    const std::string path = h->rendering ? s.RenderPath(job->id) : s.JobPath(job->id);
    h->dataFd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (h->dataFd < 0) return Fail(ERROR_WRITE_FAULT);
  }
  return WriteAll(h->dataFd, pBuf, cbBuf, pcWritten);
}

PLATFORM_API BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  Session s;
  Handle* h = nullptr;
  Job* job = nullptr;
  if (DWORD e = OpenDocument(s, hPrinter, h, job)) return Fail(e);
  CloseDocumentFile(*h);
  if (h->rendering) {
    // The rendering stays beside the job for the spooler to take.
    h->rendering = false;
    h->jobId = 0;
    h->inPage = false;
    // A rendering changes no record, so there is nothing to commit. The handle keeps its
    // renderJobId, and another StartDocPrinterW on it starts the rendering afresh.
    return job ? TRUE : Fail(ERROR_PRINT_CANCELLED);
  }
  return EndDocument(s, *h) ? TRUE : Fail(s.WriteError());
}

PLATFORM_API BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  Session s;
  Handle* h = nullptr;
  Job* job = nullptr;
  if (DWORD e = OpenDocument(s, hPrinter, h, job)) return Fail(e);
  CloseDocumentFile(*h);
  if (h->rendering) {
    // Only the rendering goes; the job keeps its journal.
    unlink(s.RenderPath(h->jobId).c_str());
    h->rendering = false;
    h->jobId = 0;
    h->inPage = false;
    return TRUE;
  }
  // Runs while the handle still names the job. Unlike EndDocument, the steps below remove the job
  // whatever its status.
  UnlockJob(s, *h);
  DWORD id = h->jobId;
  h->jobId = 0;
  h->inPage = false;
  if (!job) return TRUE;
  RemoveJob(s, id);
  return s.Commit() ? TRUE : Fail(s.WriteError());
}

PLATFORM_API BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                                 LPDWORD pcbNeeded) {
  Session s;
  // Done before the printer and job are looked up, because it can change the records this call
  // reports and the pointers must come from the updated state.
  if (ReleaseAbandonedSends(s)) s.Commit();
  const Printer* p = HandlePrinter(s, hPrinter, nullptr);
  if (!p) return FALSE;
  if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
  size_t size = JobRecordSize(Level);
  if (!size) return Fail(ERROR_INVALID_LEVEL);
  const Job* job = const_cast<State&>(s.view()).FindJob(JobId);
  // An id that exists on another printer is answered like an unknown one.
  if (!job || job->printerId != p->id) return Fail(ERROR_INVALID_PARAMETER);
  Packer pk(size);
  PackJob(pk, s, *job, *p, Level);
  return FinishPacked(pk, pJob, cbBuf, pcbNeeded, nullptr);
}

// Applies the fields of JOB_INFO_1 or JOB_INFO_2 first and the command second, then commits both
// together. Level 0 means a command alone, and command 0 means fields alone; both zero is refused.
PLATFORM_API BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  Session s;
  Handle* h = nullptr;
  Printer* p = HandlePrinter(s, hPrinter, &h);
  if (!p) return FALSE;
  Job* job = const_cast<State&>(s.view()).FindJob(JobId);
  if (!job || job->printerId != p->id) return Fail(ERROR_INVALID_PARAMETER);
  if (!MayControlJob(*h, *job)) return Fail(ERROR_ACCESS_DENIED);
  if (Command > JOB_CONTROL_LAST_PAGE_EJECTED || (Level == 0 && Command == 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (Level > 2) return Fail(ERROR_INVALID_LEVEL);
  if (Level != 0 && !pJob) return Fail(ERROR_INVALID_PARAMETER);
  State& st = s.editJobs();
  if (Level != 0) {
    // JOB_INFO_1 and JOB_INFO_2 share JobId, pDocument and the fields
    // read here by name.
    const WCHAR *document, *status;
    DWORD priority, position;
    if (Level == 1) {
      JOB_INFO_1W info;
      memcpy(&info, pJob, sizeof info);
      document = info.pDocument;
      status = info.pStatus;
      priority = info.Priority;
      position = info.Position;
    } else {
      JOB_INFO_2W info;
      memcpy(&info, pJob, sizeof info);
      document = info.pDocument;
      status = info.pStatus;
      priority = info.Priority;
      position = info.Position;
    }
    // Checked before the first field is assigned, so a bad priority leaves the job as it was.
    if (priority > MAX_PRIORITY) return Fail(ERROR_INVALID_PRIORITY);
    // A null document name keeps the present one, while the status text is assigned on every call
    // with a level other than 0.
    if (document) job->document = Text(document);
    job->statusText = Text(status);
    if (priority != NO_PRIORITY) job->priority = priority;
    if (position != JOB_POSITION_UNSPECIFIED) {
      MoveJob(st, JobId, position);
      // MoveJob took the job out of the vector and inserted it again, so the old pointer may now
      // address a different job.
      job = st.FindJob(JobId);
    }
  }
  switch (Command) {
    case JOB_CONTROL_PAUSE:
      job->status |= JOB_STATUS_PAUSED;
      break;
    case JOB_CONTROL_RESUME:
      job->status &= ~static_cast<DWORD>(JOB_STATUS_PAUSED);
      break;
    case JOB_CONTROL_CANCEL:
    case JOB_CONTROL_DELETE:
      job->status |= JOB_STATUS_DELETING;
      // The record may be erased here. Nothing after the switch uses the job pointer, and code
      // added there must not either.
      RemoveIfDeleted(s, JobId);
      break;
    case JOB_CONTROL_RESTART:
      // Makes the job count as unprinted again, with no pages printed; the total page count stays.
      job->status |= JOB_STATUS_RESTART;
      job->status &= ~static_cast<DWORD>(JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE);
      job->pagesPrinted = 0;
      break;
    case JOB_CONTROL_SENT_TO_PRINTER:
      job->status |= JOB_STATUS_COMPLETE;
      break;
    case JOB_CONTROL_LAST_PAGE_EJECTED: {
      job->status |= JOB_STATUS_PRINTED;
      job->pagesPrinted = job->pages;
      // A printed job leaves the queue (once spooled) unless its printer
      // keeps printed jobs.
      const Printer* printer = const_cast<State&>(s.view()).FindPrinter(job->printerId);
      // Keeping printed jobs is a setting of the printer, so a job whose printer is not found is
      // removed as well.
      if (!printer || !(printer->attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS)) {
        job->status |= JOB_STATUS_DELETING;
        RemoveIfDeleted(s, JobId);
      }
      break;
    }
    // Command 0 and accepted commands without a case of their own change nothing here, but field
    // changes made above are still committed.
    default:
      break;
  }
  return s.Commit() ? TRUE : Fail(s.WriteError());
}

PLATFORM_API BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob,
                                   DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  Session s;
  if (ReleaseAbandonedSends(s)) s.Commit();
  const Printer* p = HandlePrinter(s, hPrinter, nullptr);
  if (!p) return FALSE;
  if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  size_t size = JobRecordSize(Level);
  if (!size) return Fail(ERROR_INVALID_LEVEL);
  Packer pk(size);
  DWORD index = 0;
  for (const auto& j : s.view().jobs) {
    if (j.printerId != p->id) continue;
    DWORD i = index++;
    // The index counts this printer's jobs from 0. Comparing the difference avoids overflow: with
    // FirstJob 2 and NoJobs 0xFFFFFFFF the sum would wrap to 1 and exclude every job, while i - 2
    // stays below the limit.
    if (i < FirstJob || i - FirstJob >= NoJobs) continue;
    PackJob(pk, s, j, *p, Level);
  }
  return FinishPacked(pk, pJob, cbBuf, pcbNeeded, pcReturned);
}

// ---------------------------------------------------------------- helpers

namespace platform {

// Builds the path from the id alone, such as jobs/7.spl under the area, without checking that the
// job exists. Empty when there is no area.
std::string JobDataPath(DWORD jobId) {
  std::string area = MachineArea("spooler");
  return area.empty() ? std::string() : area + "/jobs/" + std::to_string(jobId) + ".spl";
}

bool AttachJobRendering(HANDLE printer, DWORD jobId) {
  Session s;
  Handle* h = nullptr;
  Printer* p = HandlePrinter(s, printer, &h);
  if (!p) return false;
  const Job* job = const_cast<State&>(s.view()).FindJob(jobId);
  // A handle with a document open is refused, since its jobId already names the job being written.
  if (!job || job->printerId != p->id || h->jobId) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Only whoever may control the job renders it (its owner, or a handle
  // opened to administer the printer).
  if (!MayControlJob(*h, *job)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Kept in the handle alone, so there is no commit; the next StartDocPrinterW acts on it.
  h->renderJobId = jobId;
  return true;
}

// Must be called between StartDocPrinterW, which clears the flag for a new job, and the end of the
// document, where EndDocument reads it and sets the datatype to RAW.
bool MarkDeviceRendering(HANDLE printer) {
  Session s;
  Handle* h = nullptr;
  if (!HandlePrinter(s, printer, &h)) return false;
  if (!h->jobId || h->rendering) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return false;
  }
  h->deviceRendering = true;
  return true;
}

bool AdoptJobRendering(DWORD jobId) {
  Session s;
  if (!s.ok()) {
    SetLastError(s.error());
    return false;
  }
  Job* job = s.editJobs().FindJob(jobId);
  struct stat st;
  // A missing job and a missing rendering give the same error.
  if (!job || stat(s.RenderPath(jobId).c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // The rename replaces the spooled data in one step and uses up the rendering, so a second call
  // without a new rendering finds no file.
  if (rename(s.RenderPath(jobId).c_str(), s.JobPath(jobId).c_str()) != 0) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  job->datatype = u"RAW";
  if (!s.Commit()) {
    SetLastError(s.WriteError());
    return false;
  }
  return true;
}

void DropJobRendering(DWORD jobId) {
  Session s;
  // A rendering that does not exist is no error, so this may be called whether or not one was
  // made.
  if (s.ok()) unlink(s.RenderPath(jobId).c_str());
}

bool ReadJobBytes(DWORD jobId, std::string& bytes) {
  Session s;
  if (!s.ok() || !const_cast<State&>(s.view()).FindJob(jobId)) return false;
  return ReadWholeFile(s.JobPath(jobId), bytes);
}

bool TakeJobBytes(DWORD jobId, std::string& bytes) {
  Session s;
  Job* job = s.ok() ? const_cast<State&>(s.view()).FindJob(jobId) : nullptr;
  // The bytes are read before the job is removed, so a failed read leaves it in the queue. A job
  // still spooling is refused because its data is not complete.
  if (!job || (job->status & JOB_STATUS_SPOOLING) || !ReadWholeFile(s.JobPath(jobId), bytes)) return false;
  RemoveJob(s, jobId);
  return s.Commit();
}

bool CopyJobBytes(DWORD jobId, const std::function<bool(const char* data, size_t size)>& sink,
                  unsigned long long* size) {
  if (size) *size = 0;
  int fd = -1;
  {
    // The file is opened while the queue is held; the copy itself leaves
    // the queue free (an open file stays readable whatever happens to it).
    Session s;
    if (!s.ok() || !const_cast<State&>(s.view()).FindJob(jobId)) return false;
    fd = open(s.JobPath(jobId).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
  }
  std::vector<char> chunk(kJobChunkBytes);
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes is the end of the file and means success; a negative result other than an
    // interruption means failure.
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!sink(chunk.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
    // Counts what the sink accepted. If it refuses the third chunk, size holds the first two and
    // the answer is false.
    if (size) *size += static_cast<unsigned long long>(n);
  }
  close(fd);
  return ok;
}

bool HandOverJob(DWORD jobId) {
  Session s;
  Job* job = s.ok() ? const_cast<State&>(s.view()).FindJob(jobId) : nullptr;
  // Removes a finished job without reading its data, so a caller that needs the bytes must have
  // copied them before.
  if (!job || (job->status & JOB_STATUS_SPOOLING)) return false;
  RemoveJob(s, jobId);
  return s.Commit();
}

bool ListJobs(const std::u16string& printerName, std::vector<SpoolerJobSummary>& jobs) {
  jobs.clear();
  Session s;
  if (!s.ok()) return false;
  State& st = const_cast<State&>(s.view());
  for (const auto& j : st.jobs) {
    const Printer* p = st.FindPrinter(j.printerId);
    std::u16string name = p ? p->name : std::u16string();
    // A job whose printer is not found has an empty name here: it is listed when no printer is
    // asked for and left out when one is.
    if (!printerName.empty() && !NamesEqualNoCase(name, printerName)) continue;
    SpoolerJobSummary sum;
    sum.id = j.id;
    sum.printer = name;
    sum.document = j.document;
    sum.owner = j.owner;
    sum.datatype = j.datatype;
    sum.status = j.status;
    sum.pages = j.pages;
    sum.size = JobFileSize(s, j.id);
    jobs.push_back(std::move(sum));
  }
  return true;
}

bool UpdateJobStatus(DWORD jobId, DWORD setBits, DWORD clearBits) {
  Session s;
  if (!s.ok()) return false;
  Job* job = s.editJobs().FindJob(jobId);
  if (!job) return false;
  // Clearing comes last, so a bit given in both masks ends up clear: status 1 with set 4 and clear
  // 5 gives 0. The new status can make the job due for removal, which the next line handles.
  job->status = (job->status | setBits) & ~clearBits;
  RemoveIfDeleted(s, jobId);
  return s.Commit();
}

namespace {

std::string Quote(const std::u16string& text) { return "\"" + ToUtf8(text) + "\""; }

std::string Hex(const std::string& bytes, size_t limit) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    // The cast matters where char is signed: byte 0xA7 would be negative and index outside the
    // digits. As unsigned it gives "a7". The limit counts bytes, not digits.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  if (bytes.size() > limit) out += "...";
  return out;
}

std::string ValueText(const DataValue& v) {
  std::ostringstream os;
  // String data with an odd byte count cannot be UTF-16 and falls through to the hex form. Both
  // string types are printed under the label REG_SZ.
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && v.bytes.size() % 2 == 0) {
    std::u16string t(v.bytes.size() / 2, u'\0');
    memcpy(t.data(), v.bytes.data(), v.bytes.size());
    while (!t.empty() && t.back() == u'\0') t.pop_back();
    os << "REG_SZ " << Quote(t);
  } else if (v.type == REG_DWORD && v.bytes.size() == 4) {
    DWORD d;
    memcpy(&d, v.bytes.data(), 4);
    // Hex mode stays on in a stream until changed, so std::dec is needed before the second number.
    // The value 26 prints as 0x1a (26).
    os << "REG_DWORD 0x" << std::hex << d << std::dec << " (" << d << ")";
  } else {
    os << "type " << v.type << " " << v.bytes.size() << " bytes " << Hex(v.bytes, 64);
  }
  return os.str();
}

}  // namespace

std::string DumpSpoolerState() {
  Session s;
  // Damaged records are told apart from the other reasons a session does not open, which all print
  // as "no machine".
  if (!s.ok()) return s.error() == ERROR_INVALID_DATA ? "spooler state damaged\n" : "no machine\n";
  const State& st = s.view();
  std::ostringstream os;
  os << "drivers: " << st.drivers.size() << "\n";
  for (const auto& d : st.drivers) {
    os << "  " << Quote(d.name) << " [" << ToUtf8(d.environment) << "] version " << d.version << "\n";
    os << "    driver " << Quote(d.driverPath) << "\n    data " << Quote(d.dataFile) << "\n    config "
       << Quote(d.configFile) << "\n";
    if (!d.helpFile.empty()) os << "    help " << Quote(d.helpFile) << "\n";
    for (const auto& f : d.dependentFiles) os << "    dependent " << Quote(f) << "\n";
    if (!d.monitorName.empty()) os << "    monitor " << Quote(d.monitorName) << "\n";
    if (!d.defaultDataType.empty()) os << "    datatype " << Quote(d.defaultDataType) << "\n";
  }
  // The built-in processor is written first by hand, followed by the entries of st.processors.
  os << "print processors: " << Quote(kWinPrint);
  for (const auto& pp : st.processors) os << ", " << Quote(pp.name) << " [" << ToUtf8(pp.environment) << "]";
  os << "\nprinters: " << st.printers.size() << "\n";
  for (const auto& p : st.printers) {
    os << "  " << Quote(p.name) << (p.id == st.defaultPrinterId ? " (default)" : "") << "\n";
    os << "    driver " << Quote(p.driverName) << " port " << Quote(p.portName) << " processor "
       << Quote(p.printProcessor) << " datatype " << Quote(p.datatype) << "\n";
    os << "    attributes 0x" << std::hex << p.attributes << " status 0x" << p.status << std::dec
       << (p.paused ? " paused" : "") << " priority " << p.priority << "\n";
    if (!p.shareName.empty()) os << "    share " << Quote(p.shareName) << "\n";
    if (!p.comment.empty()) os << "    comment " << Quote(p.comment) << "\n";
    if (!p.location.empty()) os << "    location " << Quote(p.location) << "\n";
    os << "    devmode " << (p.hasDevMode ? std::to_string(p.devMode.size()) + " bytes" : "none") << "\n";
    for (const auto& k : p.data) {
      os << "    [" << ToUtf8(k.name) << "]\n";
      for (const auto& v : k.values) os << "      " << Quote(v.name) << " = " << ValueText(v) << "\n";
    }
  }
  os << "jobs: " << st.jobs.size() << "\n";
  for (const auto& j : st.jobs) {
    State& mst = const_cast<State&>(st);
    const Printer* p = mst.FindPrinter(j.printerId);
    // A job whose printer cannot be found is still printed, with a placeholder for the name, so
    // that it shows up in the dump.
    os << "  " << j.id << " on " << (p ? Quote(p->name) : std::string("(no printer)")) << " " << Quote(j.document)
       << " by " << Quote(j.owner) << " " << ToUtf8(j.datatype) << " status 0x" << std::hex << j.status << std::dec
       << " pages " << j.pages << " bytes " << JobFileSize(s, j.id)
       << (j.statusText.empty() ? std::string() : " text " + Quote(j.statusText)) << "\n";
  }
  return os.str();
}

}  // namespace platform
