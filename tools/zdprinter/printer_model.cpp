// Scenario files and the PJL engine of the test printer.
#include "tools/zdprinter/printer_model.h"

#include <cstdlib>
#include <sstream>

namespace zdprinter {

namespace {

// Parses the scenario text into settings and a timeline of states, and runs the PJL dialogue of a
// connection. Feed takes the bytes in pieces of any size, finds the command lines and hands each
// to Command, which adds its answer to an output buffer; StateChanged adds unsolicited reports to
// the same buffer, and TakeOutput empties it. The engine keeps a reference to the scenario, which
// must outlive it. It does no locking, so each connection needs its own engine.
const char kUel[] = "\x1b%-12345X";
// The escape character and the eight characters of "%-12345X", without the terminating null.
constexpr size_t kUelSize = 9;
constexpr size_t kMaxLine = 4096;

// Carriage returns are trimmed too, so scenario files with CRLF line ends parse the same; getline
// leaves the '\r' on the line.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Base 0 lets the prefix choose: "0x80" is 128 and "010" is octal, so 8. Any text after the
// number, as in "12ms", makes it fail.
bool ParseNumber(const std::string& text, unsigned long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = strtoul(text.c_str(), &end, 0);
  return end && *end == '\0';
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

bool NamedState(const std::string& name, PrinterState& state) {
  struct Entry {
    const char* name;
    unsigned code;
    const char* display;
    bool online;
  };
  static const Entry kStates[] = {
      {"ready", 10001, "READY", true},        {"offline", 10002, "OFFLINE", false},
      {"warming-up", 10003, "WARMING UP", true}, {"toner-low", 10006, "TONER LOW", true},
      {"busy", 10023, "PRINTING", true},      {"paper-out", 47000, "PAPER OUT", true},
      {"jam", 40051, "PAPER JAM", true},
  };
  for (const Entry& e : kStates)
    if (name == e.name) {
      state.name = e.name;
      state.code = e.code;
      state.display = e.display;
      state.online = e.online;
      // Cleared so that a reused state does not keep the secondary code of an earlier one.
      state.secondary = 0;
      return true;
    }
  return false;
}

// Works line by line and writes straight into `scenario`, so on failure the lines before the bad
// one have already taken effect. When a single-valued key is repeated, the last line wins.
bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    // The comment is cut off before anything else is parsed, so no value can contain '#': "id A
    // #2" stores "A".
    std::string line = raw.substr(0, raw.find('#'));
    line = Trim(line);
    if (line.empty()) continue;
    size_t space = line.find_first_of(" \t");
    std::string key = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space + 1));
    auto bad = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    unsigned long n = 0;
    if (key == "device-id") {
      if (rest.empty() || rest.size() > 1000) return bad("device-id needs a text of at most 1000 bytes");
      scenario.deviceId = rest;
    } else if (key == "id") {
      scenario.id = rest;
    } else if (key == "memory" || key == "available" || key == "read-delay" || key == "read-chunk" ||
               key == "drop-after" || key == "vendor-status" || key == "parallel-status" || key == "caps" ||
               key == "wake-after") {
      if (!ParseNumber(rest, n)) return bad(key + " needs a number");
      if (key == "memory") scenario.memory = n;
      if (key == "available") scenario.available = n;
      if (key == "read-delay") scenario.readDelayMs = static_cast<unsigned>(n);
      if (key == "read-chunk") {
        // A chunk of 0 would make recv return 0, which the job loop takes for the end of the
        // connection.
        if (n == 0 || n > 1048576) return bad("read-chunk must be 1 to 1048576");
        scenario.readChunk = static_cast<unsigned>(n);
      }
      if (key == "drop-after") scenario.dropAfter = n;
      if (key == "wake-after") scenario.wakeAfterMs = static_cast<unsigned>(n);
      if (key == "vendor-status") scenario.vendorStatus = static_cast<uint32_t>(n);
      if (key == "parallel-status") scenario.parallelStatus = static_cast<uint8_t>(n);
      if (key == "caps") scenario.caps = static_cast<uint16_t>(n);
    } else if (key == "modes") {
      std::istringstream words(rest);
      unsigned long r = 0, w = 0;
      std::string a, b;
      if (!(words >> a >> b) || !ParseNumber(a, r) || !ParseNumber(b, w)) return bad("modes needs two numbers");
      scenario.readMode = static_cast<uint16_t>(r);
      scenario.writeMode = static_cast<uint16_t>(w);
    } else if (key == "inquire" || key == "dinquire") {
      // Only the first blank separates, so the value may contain blanks. The variable is stored in
      // upper case because Command looks it up in an upper-cased line; the value keeps its case.
      size_t sp = rest.find_first_of(" \t");
      if (sp == std::string::npos) return bad(key + " needs a variable and a value");
      (key == "inquire" ? scenario.inquire : scenario.dinquire)[Upper(rest.substr(0, sp))] = Trim(rest.substr(sp + 1));
    } else if (key == "at") {
      std::istringstream words(rest);
      std::string ms, tail;
      PrinterState state;
      if (!(words >> ms) || !ParseNumber(ms, n)) return bad("at needs a time in ms and a state");
      std::getline(words, tail);
      if (!ParseStateLine(tail, state))
        return bad("at needs a state (ready, warming-up, paper-out, toner-low, jam, offline, busy) and "
                   "an optional five-digit secondary code");
      // StateAt relies on this order. Equal times are allowed, and then the later line wins.
      if (!scenario.timeline.empty() && scenario.timeline.back().first > n) return bad("times must not go back");
      scenario.timeline.emplace_back(n, state);
    } else if (key == "vendor-crc") {
      scenario.vendorCrc = true;
    } else if (key == "refuse") {
      scenario.refuse = true;
    } else if (key == "stall") {
      scenario.stall = true;
    } else if (key == "silent") {
      scenario.silent = true;
    } else if (key == "hold-on-error") {
      scenario.holdOnError = true;
    } else {
      return bad("unknown key " + key);
    }
  }
  return true;
}

bool ParseStateLine(const std::string& line, PrinterState& state) {
  std::istringstream words(line);
  std::string name, secondary, extra;
  if (!(words >> name) || !NamedState(name, state)) return false;
  if (words >> secondary) {
    unsigned long code = 0;
    // Text after the code is refused as well, so "jam 40051 x" fails. By then NamedState has
    // filled in `state`, so callers must not use it after a false.
    if (!ParseNumber(secondary, code) || code < 10000 || code > 99999 || (words >> extra)) return false;
    state.secondary = static_cast<unsigned>(code);
  }
  return true;
}

PrinterState StateAt(const Scenario& scenario, unsigned long ms) {
  PrinterState state;
  NamedState("ready", state);
  // Each entry that is due overwrites the one before: with jam at 1000 and ready at 5000, 3000 ms
  // gives jam and 5000 ms gives ready.
  for (const auto& [at, s] : scenario.timeline)
    if (at <= ms) state = s;
  return state;
}

// Builds the lines shared by the INFO answers and the unsolicited reports. CODE2 appears only in
// the extended form and only when a secondary code is set.
std::string PjlEngine::StatusBody(const PrinterState& s, bool extended) const {
  char code[32];
  snprintf(code, sizeof code, "CODE=%05u\r\n", s.code);
  std::string body = code;
  body += "DISPLAY=\"" + s.display + "\"\r\n";
  if (extended && s.secondary) {
    snprintf(code, sizeof code, "CODE2=%05u\r\n", s.secondary);
    body += code;
  }
  body += s.online ? "ONLINE=TRUE\r\n" : "ONLINE=FALSE\r\n";
  return body;
}

void PjlEngine::Command(const std::string& raw, const PrinterState& now) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // Recorded ahead of the silent check, so the log shows the commands of a printer that answers
  // none.
  commands_.push_back(line);
  // Commands are matched in upper case, while ECHO sends back the line as it came.
  std::string upper = Upper(line);
  std::istringstream words(upper);
  std::string at, verb, arg;
  words >> at >> verb;
  std::getline(words, arg);
  arg = Trim(arg);
  // Handled before the silent check because a silent printer must also stop looking for commands
  // in page data. The language named after ENTER plays no part.
  if (verb == "ENTER") {
    pjl_ = false;
    return;
  }
  if (scenario_.silent) return;
  if (verb == "USTATUS") {
    if (arg == "DEVICE=ON" || arg == "DEVICE = ON") ustatus_ = true;
    if (arg == "DEVICE=OFF") ustatus_ = false;
    if (arg == "VEKDEVICE=ON") vekstatus_ = true;
    if (arg == "VEKDEVICE=OFF") vekstatus_ = false;
    // The current state counts as reported, so switching reports on sends nothing until the state
    // changes.
    lastReported_ = now.name;
    return;
  }
  if (verb == "USTATUSOFF") {
    ustatus_ = vekstatus_ = false;
    return;
  }
  if (verb == "ECHO") {
    output_ += line + "\r\n\f";
    return;
  }
  if (verb == "INFO") {
    if (arg == "STATUS") {
      output_ += "@PJL INFO STATUS\r\n" + StatusBody(now, false) + "\f";
    } else if (arg == "VEKSTATUS") {
      output_ += "@PJL INFO VEKSTATUS\r\n" + StatusBody(now, true) + "\f";
    } else if (arg == "CONFIG") {
      output_ += "@PJL INFO CONFIG\r\nIN TRAYS [1 ENUMERATED]\r\n\tINTRAY1\r\nLANGUAGES [2 ENUMERATED]\r\n\tPJL\r\n\tQUELM-C\r\nMEMORY=" +
                 std::to_string(scenario_.memory) + "\r\n\f";
    } else if (arg == "MEMORY") {
      output_ += "@PJL INFO MEMORY\r\nTOTAL=" + std::to_string(scenario_.available) +
                 "\r\nLARGEST=" + std::to_string(scenario_.available) + "\r\n\f";
    } else if (arg == "ID") {
      output_ += "@PJL INFO ID\r\n\"" + scenario_.id + "\"\r\n\f";
    } else {
      output_ += "@PJL INFO " + arg + "\r\n?\r\n\f";
    }
    return;
  }
  if (verb == "INQUIRE" || verb == "DINQUIRE") {
    const auto& table = verb == "INQUIRE" ? scenario_.inquire : scenario_.dinquire;
    auto it = table.find(arg);
    output_ += "@PJL " + verb + " " + arg + "\r\n" + (it == table.end() ? std::string("?") : it->second) + "\r\n\f";
  }
}

// All progress is kept in members, so a UEL or a command line may be split between two calls. The
// UEL match runs on each byte, also in page data, as it is the only way back to PJL.
void PjlEngine::Feed(const char* data, size_t size, const PrinterState& now) {
  for (size_t i = 0; i < size; ++i) {
    char c = data[i];
    // A UEL anywhere returns to PJL.
    if (c == kUel[uelMatch_]) {
      if (++uelMatch_ == kUelSize) {
        uelMatch_ = 0;
        pjl_ = true;
        // A command may follow the UEL directly, without a line break. An unfinished command line
        // is thrown away.
        lineStart_ = true;
        inLine_ = false;
        line_.clear();
        continue;
      }
    } else {
      // The escape occurs only at the start of the sequence, so after a mismatch the match can
      // resume only at 1 or 0: in ESC ESC % the second ESC starts a new match.
      uelMatch_ = c == kUel[0] ? 1 : 0;
    }
    if (!pjl_) continue;
    if (inLine_) {
      // Longer lines are cut, not refused. The end is tested on the byte itself, so a cut line
      // still ends at its newline.
      if (line_.size() < kMaxLine) line_ += c;
      if (c == '\n') {
        inLine_ = false;
        lineStart_ = true;
        // Command may switch PJL off, and the bytes after this newline are then page data.
        Command(line_, now);
        line_.clear();
      }
      continue;
    }
    if (lineStart_ && c == '@') {
      inLine_ = true;
      line_ = "@";
      continue;
    }
    // Reached by bytes outside a command: a line that does not start with '@' is skipped up to its
    // newline.
    lineStart_ = c == '\n';
  }
}

void PjlEngine::StateChanged(const PrinterState& now) {
  // States are compared by name, so a new secondary code alone brings no report. With both kinds
  // of report switched on, only the VEKDEVICE one is sent.
  if ((!ustatus_ && !vekstatus_) || scenario_.silent || now.name == lastReported_) return;
  lastReported_ = now.name;
  if (vekstatus_)
    output_ += "@PJL USTATUS VEKDEVICE\r\n" + StatusBody(now, true) + "\f";
  else
    output_ += "@PJL USTATUS DEVICE\r\n" + StatusBody(now, false) + "\f";
}

std::string PjlEngine::TakeOutput() {
  std::string out;
  // The swap leaves the buffer empty, so no answer is sent twice.
  out.swap(output_);
  return out;
}

}  // namespace zdprinter
