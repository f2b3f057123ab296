// The spooler's print-processor stage: a job spooled as a journal is
// handed to its printer's print processor, whose playback renders it into
// the printer's bytes before the job goes to the port.
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/spooler/print_processor.h"
#include "platform/spooler/store.h"
#include "platform/system/module.h"

using namespace platform;
using namespace platform::spool;

namespace {

// Holds copies, so that nothing points into the spooler's state once the Session that read it has
// ended and the print processor is running.
struct ProcessorFacts {
  std::u16string printer, processor, file, datatype, document, outputFile;
  std::string devMode;
  bool hasDevMode = false;
};

// A print processor that is not registered for this environment is not an error here: file stays
// empty, and ProcessJob complains only if the job needs playback.
DWORD ReadProcessorFacts(DWORD jobId, ProcessorFacts& facts, std::string& message) {
  Session s;
  if (!s.ok()) {
    message = "the spooler's state cannot be read";
    return s.error();
  }
  const State& st = s.view();
  const Job* job = const_cast<State&>(st).FindJob(jobId);
  const Printer* printer = job ? const_cast<State&>(st).FindPrinter(job->printerId) : nullptr;
  if (!job || !printer) {
    message = "no such job";
    return ERROR_INVALID_PARAMETER;
  }
  facts.printer = printer->name;
  facts.processor = printer->printProcessor;
  facts.datatype = job->datatype;
  facts.document = job->document;
  facts.outputFile = job->outputFile;
  facts.hasDevMode = job->hasDevMode;
  facts.devMode = job->devMode;
  for (const PrintProcessor& pp : st.processors)
    if (NamesEqualNoCase(pp.environment, kEnvironmentX64) && NamesEqualNoCase(pp.name, printer->printProcessor))
      facts.file = pp.file;
  return ERROR_SUCCESS;
}

// The print processor folder of this machine's environment.
std::u16string ProcessorFolder() {
  DWORD need = 0;
  GetPrintProcessorDirectoryW(nullptr, nullptr, 1, nullptr, 0, &need);
  if (!need) return {};
  // The size is in bytes, and the two extra zero bytes make sure that the text ends in a 16-bit
  // NUL.
  std::vector<BYTE> buf(need + 2, 0);
  if (!GetPrintProcessorDirectoryW(nullptr, nullptr, 1, buf.data(), need, &need)) return {};
  return reinterpret_cast<const char16_t*>(buf.data());
}

}  // namespace

namespace platform {

// Runs lookup, loading, open, print, close and adoption in that order. On failure it returns the
// error code and leaves a text for the user in message.
DWORD ProcessJob(DWORD jobId, std::string& message) {
  ProcessorFacts facts;
  if (DWORD e = ReadProcessorFacts(jobId, facts, message)) return e;
  // A job of any other datatype needs no playback, so it succeeds here without a module being
  // loaded.
  if (!NamesEqualNoCase(facts.datatype, kJournalDatatype)) return ERROR_SUCCESS;
  if (facts.file.empty()) {
    message = "the printer's print processor " + ToUtf8(facts.processor) + " is not installed to play the job";
    return ERROR_UNKNOWN_PRINTPROCESSOR;
  }
  const std::u16string path = ProcessorFolder() + u"\\" + facts.file;
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) {
    message = "the print processor " + ToUtf8(path) + " cannot be loaded";
    return ERROR_MOD_NOT_FOUND;
  }
  auto open = reinterpret_cast<PFN_OpenPrintProcessor>(GetProcAddress(module, "OpenPrintProcessor"));
  auto print = reinterpret_cast<PFN_PrintDocumentOnPrintProcessor>(
      GetProcAddress(module, "PrintDocumentOnPrintProcessor"));
  auto close = reinterpret_cast<PFN_ClosePrintProcessor>(GetProcAddress(module, "ClosePrintProcessor"));
  // All three entry points are required before the job is opened, as a job that is opened must
  // also be printed and closed.
  if (!open || !print || !close) {
    FreeLibrary(module);
    message = "the print processor " + ToUtf8(facts.file) + " lacks its entry points";
    return ERROR_PROC_NOT_FOUND;
  }
  // Local writable strings, since the open data takes non-const pointers. They outlive the close
  // call, so the processor may go on using them while it has the job open.
  std::u16string printer = facts.printer, datatype = facts.datatype, parameters, document = facts.document,
                 output = facts.outputFile;
  // For job 12 on a printer named Office this gives "Office, Job 12".
  std::u16string jobName = facts.printer + u", Job " + FromUtf8(std::to_string(jobId));
  std::vector<BYTE> devmode(facts.devMode.begin(), facts.devMode.end());
  PRINTPROCESSOROPENDATA data{};
  // A null device mode tells the processor that the job carries none, also when the flag is set
  // but the data is empty.
  data.pDevMode = facts.hasDevMode && !devmode.empty() ? reinterpret_cast<PDEVMODEW>(devmode.data()) : nullptr;
  data.pDatatype = datatype.data();
  data.pParameters = parameters.data();
  data.pDocumentName = document.data();
  data.JobId = jobId;
  data.pOutputFile = output.empty() ? nullptr : output.data();
  data.pPrinterName = printer.data();
  // Clears any older error, so that a processor that fails without setting one gets the fallback
  // code below and not a stale value.
  SetLastError(ERROR_SUCCESS);
  DWORD error = ERROR_SUCCESS;
  HANDLE h = open(printer.data(), &data);
  if (!h) {
    error = GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
    message = "the print processor did not open the job";
  } else {
    if (!print(h, jobName.data())) {
      // Read before the close call, which could overwrite the last error.
      error = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
      message = "the print processor could not print the job";
    }
    close(h);
  }
  // Comes after close, since the function pointers and the handle belong to the module's code.
  FreeLibrary(module);
  // The rendering is adopted only after a successful playback, and a failure to keep it fails the
  // whole job.
  if (error == ERROR_SUCCESS && !AdoptJobRendering(jobId)) {
    error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    message = "the print processor's rendering of the job cannot be kept";
  }
  // Covers a failed open, print or adoption alike, so no partial rendering is left behind for the
  // job.
  if (error != ERROR_SUCCESS) DropJobRendering(jobId);
  return error;
}

}  // namespace platform
