/*
 * Carries out the commands that list a printer's jobs, delete one or send one again. Listing
 * gathers the text of all wanted queues first and prints it only when each could be read, so a
 * failure leaves no partial list on standard output. Deleting and restarting share one path
 * through SetJobW, after which a restart also has to push the job to the port itself. Every
 * failure ends in a message on standard error and the result 1.
 */
#include "tools/zdmachine/jobs.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/spooler/port_monitor.h"
#include "platform/spooler/spooler.h"
#include "tools/common/error_meanings.h"
#include "tools/zdmachine/settings_queries.h"

namespace zdmachine {

namespace {

// Returns 1 so that a caller can report and leave in a single statement.
int Fail(const std::string& message) {
  fprintf(stderr, "zdmachine: %s\n", message.c_str());
  return 1;
}

// A job's status bits by name ("queued" when none is set).
std::string JobStatusNames(DWORD status) {
  static const struct {
    DWORD bit;
    const char* name;
  } kBits[] = {
      {JOB_STATUS_PAUSED, "paused"},
      {JOB_STATUS_ERROR, "error"},
      {JOB_STATUS_DELETING, "deleting"},
      {JOB_STATUS_SPOOLING, "spooling"},
      {JOB_STATUS_PRINTING, "printing"},
      {JOB_STATUS_OFFLINE, "offline"},
      {JOB_STATUS_PAPEROUT, "paper out"},
      {JOB_STATUS_PRINTED, "printed"},
      {JOB_STATUS_DELETED, "deleted"},
      {JOB_STATUS_BLOCKED_DEVQ, "blocked"},
      {JOB_STATUS_USER_INTERVENTION, "user intervention"},
      {JOB_STATUS_RESTART, "restarted"},
      {JOB_STATUS_COMPLETE, "sent to the printer"},
      {JOB_STATUS_RETAINED, "retained"},
      {JOB_STATUS_RENDERING_LOCALLY, "rendering locally"},
  };
  // Names are joined in the order of the table: a job both printing and out of paper reads
  // "printing, paper out".
  std::string names;
  for (const auto& b : kBits)
    if (status & b.bit) names += (names.empty() ? "" : ", ") + std::string(b.name);
  return names.empty() ? "queued" : names;
}

// A printer opened to control every job of it; NULL with the message.
HANDLE OpenQueue(const std::u16string& name, std::string& error) {
  // OpenPrinterW takes a pointer to non-const text, hence the copy. The caller owns the handle
  // returned and must close it with ClosePrinter.
  std::u16string copy = name;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (OpenPrinterW(copy.data(), &h, &defaults)) return h;
  error = "cannot open the printer " + platform::ToUtf8(name) + " (" + ErrorWithMeaning(GetLastError()) + ")";
  return nullptr;
}

// One line per job of the printer.
bool ListQueue(const std::u16string& printer, std::string& out, std::string& error) {
  HANDLE h = OpenQueue(printer, error);
  if (!h) return false;
  DWORD needed = 0, count = 0;
  // Called without a buffer just to learn the size, so its result is ignored; with no jobs
  // `needed` stays 0.
  EnumJobsW(h, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &count);
  // 64-bit elements align the buffer for the structures and their pointers. The extra element
  // covers the division's remainder and keeps the buffer from being empty: 100 bytes needed give
  // 13 elements, or 104 bytes.
  std::vector<uint64_t> buffer(needed / sizeof(uint64_t) + 1);
  if (!EnumJobsW(h, 0, 0xFFFFFFFF, 1, reinterpret_cast<LPBYTE>(buffer.data()),
                 static_cast<DWORD>(buffer.size() * sizeof(uint64_t)), &needed, &count)) {
    error = "cannot read the jobs of " + platform::ToUtf8(printer) + " (" + ErrorWithMeaning(GetLastError()) + ")";
    ClosePrinter(h);
    return false;
  }
  // The records and the texts they point to lie in `buffer`, so the handle is no longer needed,
  // but the buffer must outlive the loop below.
  ClosePrinter(h);
  const auto* jobs = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
  out += platform::ToUtf8(printer) + ": " + std::to_string(count) + (count == 1 ? " job\n" : " jobs\n");
  for (DWORD i = 0; i < count; ++i) {
    const JOB_INFO_1W& j = jobs[i];
    out += "  job " + std::to_string(j.JobId) + " \"" + platform::ToUtf8(j.pDocument ? j.pDocument : u"") +
           "\" by " + platform::ToUtf8(j.pUserName ? j.pUserName : u"") + ", " + std::to_string(j.TotalPages) +
           (j.TotalPages == 1 ? " page: " : " pages: ") + JobStatusNames(j.Status);
    // The spooler's own status text, when there is one, follows the names of the bits.
    if (j.pStatus && *j.pStatus) out += " (" + platform::ToUtf8(j.pStatus) + ")";
    out += "\n";
  }
  return true;
}

// Takes a whole decimal number other than 0; "12" passes, while "12a" and an empty text are
// refused. `id` is set only on success.
bool ParseJobId(const char* text, DWORD& id) {
  char* end = nullptr;
  unsigned long value = strtoul(text, &end, 10);
  if (!*text || *end || value == 0 || value > 0xFFFFFFFFul) return false;
  id = static_cast<DWORD>(value);
  return true;
}

}  // namespace

// `argv` starts with the printer, not with the command. A word other than "jobs" and "restart"
// selects the delete control below, so the caller must let through only the known commands.
int JobsCommand(const std::string& command, int argc, char** argv) {
  std::string error;
  if (command == "jobs") {
    if (argc > 1) return Fail("jobs takes at most one PRINTER");
    // The printers' names come from the spooler's state: a damaged one is
    // told as such, not as a machine without printers or jobs.
    DWORD needed = 0, returned = 0;
    // Cleared so that an error left by an earlier call cannot be mistaken for this one's. The call
    // has no buffer and may fail merely for that; only ERROR_INVALID_DATA counts as damage.
    SetLastError(ERROR_SUCCESS);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned) &&
        GetLastError() == ERROR_INVALID_DATA)
      return Fail(DamagedSpoolerState("no printer of it can be read"));
    std::string out;
    bool found = false;
    for (const std::u16string& printer : PrinterNames()) {
      // The name must match exactly, including case.
      if (argc == 1 && printer != platform::FromUtf8(argv[0])) continue;
      found = true;
      if (!ListQueue(printer, out, error)) return Fail(error);
    }
    // Without a PRINTER, a machine that has none prints nothing and succeeds.
    if (argc == 1 && !found) return Fail(std::string("the machine has no printer ") + argv[0]);
    fputs(out.c_str(), stdout);
    return 0;
  }
  DWORD id = 0;
  if (argc != 2 || !ParseJobId(argv[1], id)) return Fail(command + " needs PRINTER and a JOB number");
  const std::u16string printer = platform::FromUtf8(argv[0]);
  HANDLE h = OpenQueue(printer, error);
  if (!h) return Fail(error);
  const DWORD control = command == "restart" ? JOB_CONTROL_RESTART : JOB_CONTROL_DELETE;
  const bool done = SetJobW(h, id, 0, nullptr, control);
  // Read before ClosePrinter, which may overwrite the last error.
  const DWORD code = GetLastError();
  ClosePrinter(h);
  if (!done) {
    // With the other arguments fixed here, this code is taken to mean that the queue does not hold
    // the job.
    if (code == ERROR_INVALID_PARAMETER)
      return Fail("the printer " + std::string(argv[0]) + " has no job " + argv[1] + " (zdmachine jobs lists them)");
    return Fail("cannot " + command + " job " + argv[1] + " (" + ErrorWithMeaning(code) + ")");
  }
  if (command == "delete") {
    printf("zdmachine: job %u deleted\n", static_cast<unsigned>(id));
    return 0;
  }
  // The restarted job goes to the printer's port again, whole.
  const platform::DespoolResult sent = platform::DespoolJob(id);
  // The spooler has already accepted the restart here, so the message speaks of the sending alone.
  if (sent.error != ERROR_SUCCESS)
    return Fail("job " + std::to_string(id) + " not sent to the port: " + sent.message + " (error " +
                std::to_string(sent.error) + ")");
  printf("zdmachine: job %u sent to the printer's port again%s, %llu bytes\n", static_cast<unsigned>(id),
         sent.throughLanguageMonitor ? " through its language monitor" : "", sent.bytesSent);
  return 0;
}

}  // namespace zdmachine
