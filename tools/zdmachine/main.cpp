// zdmachine: creates simulated machines, installs the driver package into
// them, adds printers and shows what a machine holds.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/system/registry.h"
#include "tools/common/error_meanings.h"
#include "tools/zdmachine/jobs.h"
#include "tools/zdmachine/machine_setup.h"
#include "tools/zdmachine/services.h"
#include "tools/zdmachine/settings_queries.h"

namespace {

// The program reads this text as data too. CommandUsage finds a command by a line that starts with
// two blanks, its name and a blank, and main refuses a command that has no such line. Lines that
// carry on a description need at least four leading blanks, and descriptions start at index 38 of
// the line, so a new command has to keep this layout.
const char kUsage[] =
    "usage: zdmachine COMMAND MACHINE [options]\n"
    "\n"
    "  create MACHINE                      make a new machine folder\n"
    "  install MACHINE PACKAGE             install the driver package folder into the machine\n"
    "  add-printer MACHINE --name NAME --driver DRIVER [--port PORT] [--shared]\n"
    "                                      add a printer that uses an installed driver (on an added\n"
    "                                      port; without --port on LPT1:)\n"
    "  add-port MACHINE --name PORT [--device PATH | --tcp HOST:PORT]\n"
    "                                      add a local port (LPTn:, USBnnn, FILE:, ...) on a device path\n"
    "                                      (a Unix socket such as zdprinter's; default MACHINE/devices/PORT)\n"
    "                                      or a standard TCP/IP port (raw) to HOST:PORT\n"
    "  sample MACHINE PACKAGE              create, install, and add one printer per driver name\n"
    "  service MACHINE start|stop|status NAME\n"
    "                                      start a service (its program as its own process), stop it\n"
    "                                      (the stop control goes to its program) or show its state\n"
    "  service MACHINE create NAME PROGRAM create a demand-start service of a program's platform path\n"
    "  jobs MACHINE [PRINTER]              list each printer's jobs: number, document, owner, pages, and\n"
    "                                      the job's status with its text (what went wrong, what to do)\n"
    "  restart MACHINE PRINTER JOB         restart a job (the spooler's restart control) and send it to\n"
    "                                      the printer's port again, whole\n"
    "  delete MACHINE PRINTER JOB          delete a job from the printer's queue (the spooler's delete\n"
    "                                      control)\n"
    "  status MACHINE [PRINTER]            print each printer's status as the spooler has it now (as\n"
    "                                      the language monitor sets it during a job: paper out, ...)\n"
    "  show MACHINE                        print the machine's printers, drivers, registry and files,\n"
    "                                      and what each printer's driver answers to the settings queries\n"
    "                                      (a printer whose driver data file is missing or damaged is not\n"
    "                                      asked: show names the file and what to do, and exits 1)\n"
    "\n"
    "add-printer and sample add printers through the spooler as an installer does: the spooler\n"
    "tells the driver's user-interface plug-in, which sets the printer up (data folder, model\n"
    "caches, printer data, installed options).\n"
    "\n"
    "MACHINE is a Linux folder; PACKAGE is the build's package folder (build/package).\n";

// The usage lines of one command (its line and the lines that carry on its
// text); empty for a command the tool does not have.
std::string CommandUsage(const std::string& command) {
  std::string out;
  bool in = false;
  for (const char* p = kUsage; *p;) {
    const char* end = std::strchr(p, '\n');
    std::string line(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
    // Steps past the newline, or onto the closing zero when the last line has no newline, which
    // ends the loop.
    p = end ? end + 1 : p + line.size();
    // rfind with position 0 tests only the start of the line. The blank after the name keeps a
    // shortened name such as "add" from matching add-port or add-printer.
    if (line.rfind("  " + command + " ", 0) == 0) {
      in = true;
    } else if (in && line.rfind("    ", 0) != 0) {
      in = false;
    }
    // A command may have several synopsis lines, as service has: each one switches the copying on
    // again. A blank line or the line of another command switches it off.
    if (in) out += line + "\n";
  }
  return out;
}

// The synopses of one command ("sample MACHINE PACKAGE"): the start of each
// of its usage lines up to the column of the descriptions, or the whole line
// where the synopsis fills it.
std::vector<std::string> CommandSynopses(const std::string& command) {
  // Counted from 0 and tied to the layout of kUsage: "  create MACHINE" takes 16 characters and 22
  // blanks follow, so its description starts at index 38.
  constexpr size_t kDescriptionColumn = 38;
  std::vector<std::string> synopses;
  const std::string usage = CommandUsage(command);
  for (size_t at = 0; at < usage.size();) {
    size_t end = usage.find('\n', at);
    if (end == std::string::npos) end = usage.size();
    std::string line = usage.substr(at, end - at);
    at = end + 1;
    if (line.rfind("  " + command + " ", 0) != 0) continue;
    // The line is cut only where a blank at index 37 is followed by text at index 38. The "service
    // MACHINE create NAME PROGRAM" line ends its synopsis at index 36 and is cut there, while in
    // the add-printer line --driver runs across the column, so the whole line stays.
    if (line.size() > kDescriptionColumn && line[kDescriptionColumn - 1] == ' ' && line[kDescriptionColumn] != ' ')
      line.resize(kDescriptionColumn - 1);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Drops the two blanks that indent a command in kUsage, as SynopsisLines puts the program's
    // name in front instead.
    synopses.push_back(line.substr(2));
  }
  return synopses;
}

// The first synopsis gets "usage: " and the later ones seven blanks, so the two forms of service
// stand under each other. An unknown command gives an empty string.
std::string SynopsisLines(const std::string& command) {
  std::string out;
  for (const std::string& s : CommandSynopses(command))
    out += (out.empty() ? "usage: zdmachine " : "       zdmachine ") + s + "\n";
  return out;
}

// Returns 1 so that callers can write "return Fail(...)". Wrong arguments to a known command give
// 2 through UsageError, which lets a script tell the two apart; an unknown command name comes
// through here and gives 1.
int Fail(const std::string& message) {
  fprintf(stderr, "zdmachine: %s\n", message.c_str());
  return 1;
}

// A command given wrongly: what is wrong and the command's own usage.
int UsageError(const std::string& command, const std::string& message) {
  fprintf(stderr, "zdmachine: %s\n%s(zdmachine %s --help tells more)\n", message.c_str(),
          SynopsisLines(command).c_str(), command.c_str());
  return 2;
}

// Every printer's answers to the settings queries; false when any failed
// (its line then tells why). A printer whose driver data is damaged is not
// asked (its answers would be empty): damaged names the file and what to do.
bool DescribeQueries(std::string& out, std::string& damaged) {
  out += "\nsettings queries:\n";
  bool ok = true;
  // The loop goes on after a printer that fails, so one bad printer does not hide the answers of
  // the others; ok remembers that there was one.
  for (const std::u16string& printer : zdmachine::PrinterNames()) {
    const std::string problem = zdmachine::DamagedDriverData(printer);
    if (!problem.empty()) {
      out += "  " + platform::ToUtf8(printer) + ":\n    not asked: " + problem + "\n";
      // Only the first damaged printer is kept for the closing error message. The text in out
      // names each of them.
      if (damaged.empty()) damaged = "the printer " + platform::ToUtf8(printer) + ": " + problem;
      ok = false;
      continue;
    }
    std::string error;
    // The query appends to out as it goes, so on failure the answers it had already got stay above
    // the "failed" line.
    if (!zdmachine::DescribeSettingsQueries(printer, out, error)) {
      out += "    failed: " + error + "\n";
      ok = false;
    }
  }
  return ok;
}

// The spooler's printer status bits by name.
std::string StatusNames(DWORD status) {
  static const struct {
    DWORD bit;
    const char* name;
  } kBits[] = {
      {PRINTER_STATUS_PAUSED, "paused"},           {PRINTER_STATUS_ERROR, "error"},
      {PRINTER_STATUS_PENDING_DELETION, "pending deletion"}, {PRINTER_STATUS_PAPER_JAM, "paper jam"},
      {PRINTER_STATUS_PAPER_OUT, "paper out"},     {PRINTER_STATUS_MANUAL_FEED, "manual feed"},
      {PRINTER_STATUS_PAPER_PROBLEM, "paper problem"}, {PRINTER_STATUS_OFFLINE, "offline"},
      {PRINTER_STATUS_IO_ACTIVE, "I/O active"},    {PRINTER_STATUS_BUSY, "busy"},
      {PRINTER_STATUS_PRINTING, "printing"},       {PRINTER_STATUS_OUTPUT_BIN_FULL, "output bin full"},
      {PRINTER_STATUS_NOT_AVAILABLE, "not available"}, {PRINTER_STATUS_WAITING, "waiting"},
      {PRINTER_STATUS_PROCESSING, "processing"},   {PRINTER_STATUS_INITIALIZING, "initializing"},
      {PRINTER_STATUS_WARMING_UP, "warming up"},   {PRINTER_STATUS_TONER_LOW, "toner low"},
      {PRINTER_STATUS_NO_TONER, "no toner"},       {PRINTER_STATUS_PAGE_PUNT, "page punt"},
      {PRINTER_STATUS_USER_INTERVENTION, "user intervention"}, {PRINTER_STATUS_OUT_OF_MEMORY, "out of memory"},
      {PRINTER_STATUS_DOOR_OPEN, "door open"},     {PRINTER_STATUS_SERVER_UNKNOWN, "server unknown"},
      {PRINTER_STATUS_POWER_SAVE, "power save"},
  };
  std::string names;
  // Names come in table order, whatever the order of the bits: PRINTER_STATUS_OFFLINE together
  // with PRINTER_STATUS_PAPER_OUT gives "paper out, offline".
  for (const auto& b : kBits)
    if (status & b.bit) names += (names.empty() ? "" : ", ") + std::string(b.name);
  // A status with no bit from the table also reads as "ready"; PrinterStatus prints the raw value
  // beside it, so such bits can still be seen.
  return names.empty() ? "ready" : names;
}

// What a spooler call's failure means to the person at the machine.
std::string SpoolerFailure(DWORD error) {
  // Invalid data is the one code with its own explanation; any other code is shown as its number.
  // The show command passes this code itself once it has found damaged spooler state in its
  // report.
  if (error == ERROR_INVALID_DATA) return zdmachine::DamagedSpoolerState("no printer of it can be read");
  return "the spooler of this machine cannot be read (error " + std::to_string(error) + ")";
}

// A null argument means every printer. The first printer that cannot be read ends the command with
// 1, after the lines of the printers before it have been printed.
int PrinterStatus(const char* only) {
  bool found = false;
  DWORD needed = 0, returned = 0;
  SetLastError(ERROR_SUCCESS);
  // Called only to see whether the spooler can be read. PrinterNames returns an empty list on
  // failure, which would look like a machine without printers. With no buffer given,
  // ERROR_INSUFFICIENT_BUFFER is the normal answer when there are printers, so it does not count
  // as a failure.
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return Fail(SpoolerFailure(GetLastError()));
  for (const std::u16string& name : zdmachine::PrinterNames()) {
    if (only && name != platform::FromUtf8(only)) continue;
    found = true;
    HANDLE h = nullptr;
    // OpenPrinterW takes a writable string, and the loop's name is const.
    std::u16string copy = name;
    DWORD needed = 0;
    std::vector<uint64_t> buffer;
    bool ok = OpenPrinterW(copy.data(), &h, nullptr);
    if (ok) {
      // Expected to fail: with no buffer it only reports the size needed, so its result is not
      // looked at.
      GetPrinterW(h, 2, nullptr, 0, &needed);
      // Elements of 8 bytes keep the buffer aligned for the pointers in PRINTER_INFO_2W. The extra
      // element rounds up: 100 bytes needed gives 12 + 1 elements, or 104 bytes, and 0 needed
      // still gives a buffer that is not empty.
      buffer.resize(needed / sizeof(uint64_t) + 1);
      ok = GetPrinterW(h, 2, reinterpret_cast<LPBYTE>(buffer.data()), static_cast<DWORD>(buffer.size() * 8), &needed);
    }
    if (!ok) {
      // Taken before ClosePrinter, which may change the last error.
      const DWORD error = GetLastError();
      if (h) ClosePrinter(h);
      return Fail("cannot read the printer " + platform::ToUtf8(name) + ": " + SpoolerFailure(error));
    }
    DWORD status = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->Status;
    ClosePrinter(h);
    char hex[16];
    snprintf(hex, sizeof hex, "0x%08x", status);
    printf("%s: status %s (%s)\n", platform::ToUtf8(name).c_str(), hex, StatusNames(status).c_str());
  }
  // Asking for a printer by name and not finding it is an error; a machine with no printers and no
  // name asked prints nothing and returns 0.
  if (only && !found) return Fail(std::string("the machine has no printer ") + only);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(kUsage, stdout);
    return 0;
  }
  // COMMAND --help (anywhere after the command) tells that command's use,
  // before any argument is taken as the machine folder.
  for (int i = 2; i < argc; ++i) {
    // The search covers the places of option values too, so "--name --help" shows the help instead
    // of naming a printer.
    if (strcmp(argv[i], "--help") != 0 && strcmp(argv[i], "-h") != 0) continue;
    const std::string usage = CommandUsage(argv[1]);
    if (usage.empty()) return Fail(std::string("no command ") + argv[1] + " (zdmachine --help lists them)");
    printf("%s\n%s", SynopsisLines(argv[1]).c_str(), usage.c_str());
    return 0;
  }
  if (argc < 2) {
    fprintf(stderr, "zdmachine: no command given\n\n%s", kUsage);
    return 2;
  }
  std::string command = argv[1], error;
  // Checked before OpenMachine, so a mistyped command does not touch the folder.
  if (CommandUsage(command).empty()) return Fail("unknown command " + command);
  if (argc < 3) return UsageError(command, command + " needs the MACHINE folder");
  // Opening comes before every registry and spooler call below. The create command has nothing
  // left to do once this has succeeded.
  if (!zdmachine::OpenMachine(argv[2], error)) return Fail(error);

  if (command == "create") return 0;
  // A damaged registry hive is never written over: no command changes the
  // machine while one is damaged, and show says which file it is.
  const std::string damagedHive = platform::DamagedRegistryHive();
  const std::string hiveMessage = "the registry hive " + damagedHive + " of this machine is damaged";
  // Only show and status go on with a damaged hive, since they report on the machine; create has
  // already returned above.
  if (!damagedHive.empty() && command != "show" && command != "status")
    return Fail(hiveMessage + "; nothing was changed (repair or remove the file)");
  // A printer's set-up that a killed run left undone is finished first
  // (adding a printer does that itself, and adds a half set-up one again).
  if (command != "show" && command != "status" && command != "add-printer" && command != "sample")
    platform::FinishPrinterSetups();
  // sample is install with one more step, so both share the package check and the installation.
  if (command == "install" || command == "sample") {
    if (argc < 4) return UsageError(command, command + " needs the PACKAGE folder");
    if (!zdmachine::InstallDriverPackage(argv[3], error)) return Fail(error);
    if (command == "sample") {
      // Each driver's name serves as the printer's name too. The first failure ends the command,
      // and printers added before it are not taken away here.
      for (const std::u16string& driver : zdmachine::InstalledDriverNames()) {
        zdmachine::PrinterSpec spec;
        spec.name = driver;
        spec.driver = driver;
        if (!zdmachine::AddPrinter(spec, error)) return Fail(error);
      }
    }
    return 0;
  }
  if (command == "add-printer") {
    zdmachine::PrinterSpec spec;
    // Kept apart from spec.port so that the port check below runs only for a port the user gave,
    // even an empty one; otherwise spec.port keeps the value PrinterSpec starts with.
    bool portGiven = false;
    for (int i = 3; i < argc; ++i) {
      std::string arg = argv[i];
      // Takes the argument after the option and moves i on to it, so the loop does not read the
      // value as an option. False when the option is the last argument.
      auto value = [&](std::u16string& into) {
        if (i + 1 >= argc) return false;
        into = platform::FromUtf8(argv[++i]);
        return true;
      };
      if (arg == "--shared") {
        // Each pair takes its value only if the option's name matches. An unknown option and a
        // known one without its value both make the whole condition fail and end in the same usage
        // error.
        spec.shared = true;
      } else if (!((arg == "--name" && value(spec.name)) || (arg == "--driver" && value(spec.driver)) ||
                   (arg == "--port" && (portGiven = value(spec.port))))) {
        return UsageError(command, "bad option " + arg);
      }
    }
    if (spec.name.empty() || spec.driver.empty()) return UsageError(command, "add-printer needs --name and --driver");
    if (portGiven && !zdmachine::HasPort(spec.port))
      return Fail("the machine has no port " + platform::ToUtf8(spec.port) + " (add it with add-port)");
    if (!zdmachine::AddPrinter(spec, error)) return Fail(error);
    return 0;
  }
  if (command == "add-port") {
    zdmachine::PortSpec spec;
    for (int i = 3; i < argc; ++i) {
      std::string arg = argv[i];
      // Every option of add-port takes a value, so an option in the last place is wrong whatever
      // its name.
      if (i + 1 >= argc) return UsageError(command, "bad option " + arg);
      if (arg == "--name")
        spec.name = platform::FromUtf8(argv[++i]);
      else if (arg == "--device")
        spec.device = argv[++i];
      else if (arg == "--tcp")
        spec.tcp = argv[++i];
      else
        return UsageError(command, "bad option " + arg);
    }
    if (spec.name.empty()) return UsageError(command, "add-port needs --name");
    if (!spec.device.empty() && !spec.tcp.empty()) return UsageError(command, "give --device or --tcp, not both");
    if (!zdmachine::AddPort(spec, error)) return Fail(error);
    return 0;
  }
  if (command == "status") return PrinterStatus(argc >= 4 ? argv[3] : nullptr);
  // Leaves out the program, command and machine. argc is at least 3 here, so the count can be 0
  // but not negative, and the callee has to check it before it reads argv[0].
  if (command == "service") return zdmachine::ServiceCommand(argc - 3, argv + 3);
  if (command == "jobs" || command == "restart" || command == "delete")
    return zdmachine::JobsCommand(command, argc - 3, argv + 3);
  if (command == "show") {
    std::string out = zdmachine::DescribeMachine();
    std::string ports = zdmachine::DescribePorts();
    if (!ports.empty()) out += "\nports:\n" + ports;
    // The drivers answer from the registry and write back what they set:
    // with a damaged hive they are not asked.
    std::string damagedData;
    // With a damaged hive this counts as answered, so that the hive message below is the one
    // reported and not a query failure.
    bool answered = damagedHive.empty() ? DescribeQueries(out, damagedData) : true;
    if (!damagedHive.empty()) out += "\nsettings queries: not asked (the registry is damaged)\n";
    // The report is printed before any of the checks below, so a machine with damage still shows
    // all that could be read, and the exit code then tells of the damage.
    fputs(out.c_str(), stdout);
    // The damage is recognised by this exact line in the report text, so its wording here and
    // where the report is made must stay the same.
    if (out.find("\nspooler state damaged\n") != std::string::npos)
      return Fail(SpoolerFailure(ERROR_INVALID_DATA));
    if (!damagedHive.empty()) return Fail(hiveMessage);
    // Comes before the general message because a damaged printer also makes answered false, and
    // this text names the file.
    if (!damagedData.empty()) return Fail(damagedData);
    return answered ? 0 : Fail("a printer's settings queries failed");
  }
  // Reached when kUsage lists a command that has no branch above.
  return Fail("unknown command " + command);
}
