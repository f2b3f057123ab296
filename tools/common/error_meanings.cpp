/*
 * Turns error numbers into one line of text for the person using a tool. ErrorWithMeaning puts the
 * number first and asks Meaning for the rest; an empty answer from Meaning is the sign that the
 * number has no text and stands alone. The wording for a damaged state file lives in
 * DamagedSpoolerState, which Meaning uses for ERROR_INVALID_DATA and other callers can use
 * directly, so that both read the same.
 */
#include "tools/common/error_meanings.h"

#include "platform/base/errors.h"
#include "platform/service/manager.h"
#include "platform/system/machine.h"

namespace zdmachine {

namespace {

// The texts follow "error N: " on the same line, so they begin in lower case and end without a
// full stop. A new case should keep to that.
std::string Meaning(DWORD error) {
  switch (error) {
    // Only the number is known here, not what the command was doing, so no consequence is given.
    case ERROR_INVALID_DATA: return DamagedSpoolerState("");
    case ERROR_WRITE_FAULT:
      return "the spooler could not write its state: the machine's disk is full or cannot be written; free some "
             "space and try again";
    case ERROR_DISK_FULL: return "the machine's disk is full: free some space and try again";
    case ERROR_PRINTER_ALREADY_EXISTS:
      return "the machine has a printer of that name already: choose another name (zdmachine show lists the "
             "printers)";
    case ERROR_UNKNOWN_PRINTER_DRIVER:
      return "the machine has no driver of that name: install the package (zdmachine install) and give one of "
             "its driver names";
    case ERROR_INVALID_PRINTER_NAME: return "the machine has no printer of that name";
    case ERROR_UNKNOWN_PORT: return "the machine has no port of that name (add it with add-port)";
    case ERROR_ACCESS_DENIED: return "access is denied";
    case ERROR_SERVICE_REQUEST_TIMEOUT: return "the service did not answer in time";
    case ERROR_SERVICE_ALREADY_RUNNING: return "the service is running already";
    case ERROR_SERVICE_CANNOT_ACCEPT_CTRL: return "the service cannot take the control now (it is starting or stopping)";
    case ERROR_SERVICE_NOT_ACTIVE: return "the service is not running";
    case ERROR_SERVICE_DOES_NOT_EXIST: return "the machine has no service of that name";
    case ERROR_SERVICE_DISABLED: return "the service is disabled";
    case ERROR_SERVICE_MARKED_FOR_DELETE: return "the service is being deleted";
    default: return std::string();
  }
}

}  // namespace

// With the consequence "nothing was printed" the middle reads "is damaged, so nothing was printed:
// restore the file"; with an empty one the part from the comma to the colon drops out.
std::string DamagedSpoolerState(const std::string& consequence) {
  return "the spooler's state file of this machine (" + platform::MachineRoot() + "/spooler/state) is damaged" +
         (consequence.empty() ? "" : ", so " + consequence) +
         ": restore the file from a copy, or create the machine again and add its printers";
}

// ERROR_ACCESS_DENIED, which is 5, becomes "error 5: access is denied".
std::string ErrorWithMeaning(DWORD error) {
  std::string text = "error " + std::to_string(error);
  const std::string meaning = Meaning(error);
  return meaning.empty() ? text : text + ": " + meaning;
}

}  // namespace zdmachine
