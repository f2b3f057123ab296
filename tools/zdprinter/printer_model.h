// The printer that zdprinter plays: its scenario (states over time, device
// ID, memory, answers, how it reads) and its PJL engine, which watches the
// bytes a connection brings and gives the answers to send back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zdprinter {

struct PrinterState {
  std::string name;  // ready, warming-up, paper-out, toner-low, jam, offline, busy
  unsigned code = 10001;
  unsigned secondary = 0;  // 0: none
  std::string display;
  bool online = true;
  // The printer cannot print in this state (paper out, a jam, offline).
  bool Stopped() const { return name == "paper-out" || name == "jam" || name == "offline"; }
};

struct Scenario {
  std::string deviceId = "MFG:VEK;CMD:PJL,QUELM-C;MDL:VEK CL4100;CLS:PRINTER;DES:VEK CL4100 colour page printer;";
  std::string id = "VEK CL4100";
  unsigned long memory = 262144;     // INFO CONFIG MEMORY=
  unsigned long available = 196608;  // INFO MEMORY TOTAL=
  std::map<std::string, std::string> inquire;   // INQUIRE variable -> value
  std::map<std::string, std::string> dinquire;  // DINQUIRE variable -> value
  uint32_t vendorStatus = 1;      // USB vendor GET command answer
  bool vendorCrc = false;         // the vendor GET command fails with a CRC error
  uint8_t parallelStatus = 0x80;  // IOCTL_PAR_QUERY_INFORMATION (selected)
  uint16_t caps = 0;              // IOCTL_PAR_GET_DEVICE_CAPS
  uint16_t readMode = 0x4, writeMode = 0x1;
  std::vector<std::pair<unsigned long, PrinterState>> timeline;  // from ms after start, in order
  unsigned readDelayMs = 0;      // pause after each read of a job's data
  unsigned readChunk = 65536;    // bytes per read
  unsigned long dropAfter = 0;   // close a job's connection after so many bytes (0: never)
  bool refuse = false;           // close each data connection at once
  bool stall = false;            // take a connection but never read from it
  bool silent = false;           // answer no PJL
  unsigned wakeAfterMs = 0;      // a job's connection is read (and answered) only after so many ms
  bool holdOnError = false;      // no data is read while paper-out, jam or offline
};

// Parses a scenario text; false with the line's problem in `error`.
bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error);
// The state named (ready, warming-up, paper-out, toner-low, jam, offline,
// busy) with its PJL code, display text and online flag; false for another.
bool NamedState(const std::string& name, PrinterState& state);
// A state line "STATE [CODE2]" (a named state and an optional five-digit
// secondary code); false for another text.
bool ParseStateLine(const std::string& line, PrinterState& state);
// The state at a time (ms from the start): the last timeline entry not
// after it, ready before the first.
PrinterState StateAt(const Scenario& scenario, unsigned long ms);

// The PJL engine of one connection: Feed() the bytes as they come; it
// collects the answers to send. Outside PJL (after ENTER LANGUAGE, until the
// next UEL) bytes are page data and not looked at.
class PjlEngine {
 public:
  explicit PjlEngine(const Scenario& scenario) : scenario_(scenario) {}
  // Feeds bytes; the current state is the printer's state now.
  void Feed(const char* data, size_t size, const PrinterState& now);
  // Unsolicited status: when it is switched on and the state changed since
  // the last report, the report to send.
  void StateChanged(const PrinterState& now);
  // Takes the answers collected so far.
  std::string TakeOutput();
  const std::vector<std::string>& commands() const { return commands_; }

 private:
  void Command(const std::string& line, const PrinterState& now);
  std::string StatusBody(const PrinterState& s, bool extended) const;

  const Scenario& scenario_;
  bool pjl_ = true;       // reading PJL lines (after a UEL or at the start)
  bool lineStart_ = true;
  std::string line_;
  bool inLine_ = false;
  size_t uelMatch_ = 0;
  bool ustatus_ = false, vekstatus_ = false;
  std::string lastReported_;
  std::string output_;
  std::vector<std::string> commands_;
};

}  // namespace zdprinter
