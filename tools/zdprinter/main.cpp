// zdprinter: a printer for tests and people. It listens on a TCP address
// (a raw port, as network printers take jobs) and/or a Unix socket (a local
// parallel or USB device of a machine, see platform/spooler/port_monitor.h), keeps
// every job it receives as a file for zdjob, answers PJL status requests
// and queries and the local device's I/O controls from a scenario.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/spooler/port_monitor.h"
#include "platform/spooler/port_socket.h"
#include "tools/zdprinter/printer_model.h"

namespace fs = std::filesystem;
namespace ps = platform::portsock;
using namespace zdprinter;

namespace {

// Plays a network or local printer: main reads the options, opens the listeners and starts one
// detached thread for each connection it accepts. A TCP connection is a job at once, while a Unix
// connection first sends a line that selects a job or an I/O control. Job bytes are collected in
// memory and also fed to a PjlEngine, whose answers go back on the same socket, and the job
// becomes a file when the connection ends. The threads share one Shared object that lives on
// main's stack, so main sets it up before the first accept and waits for the threads before it
// returns.
const char kUsage[] =
    "usage: zdprinter --jobs DIR [--tcp HOST:PORT] [--socket PATH] [--scenario FILE]\n"
    "                 [--port-file FILE] [--max-jobs N] [--state-file FILE] [--quiet]\n"
    "\n"
    "A printer for tests and people. It takes jobs on a TCP address (raw, one job per\n"
    "connection; PORT 0 takes a free port) and/or on a Unix socket (a machine's local\n"
    "parallel or USB device: each connection begins with \"DATA\" or an I/O control),\n"
    "stores each job as DIR/job-NNNN.prn (read it with zdjob) and logs jobs, PJL commands\n"
    "and I/O controls in DIR/printer.log. It answers PJL USTATUS, INFO STATUS, INFO\n"
    "VEKSTATUS, INFO CONFIG, INFO MEMORY, INFO ID, INQUIRE, DINQUIRE and ECHO.\n"
    "\n"
    "  --tcp HOST:PORT     listen there (an IPv4 address; 127.0.0.1 for loopback)\n"
    "  --socket PATH       listen on a Unix socket\n"
    "  --scenario FILE     how the printer behaves (below)\n"
    "  --port-file FILE    write the TCP port number there once listening\n"
    "  --max-jobs N        stop after N jobs\n"
    "  --state-file FILE   the printer's state now, told while it runs: while FILE exists, its\n"
    "                      first line \"STATE [CODE2]\" (the states of \"at\" below) is the state,\n"
    "                      in place of the scenario's timeline; e.g. echo paper-out > FILE\n"
    "  --quiet             no line per job on standard output\n"
    "\n"
    "Scenario lines (# starts a comment):\n"
    "  at MS STATE [CODE2]   from MS milliseconds after the start the printer is in STATE:\n"
    "                        ready, warming-up, paper-out, toner-low, jam, offline, busy\n"
    "  device-id TEXT        the IEEE 1284 device ID\n"
    "  id TEXT               the INFO ID answer\n"
    "  memory N / available N   INFO CONFIG MEMORY= and INFO MEMORY TOTAL=\n"
    "  inquire VAR VALUE / dinquire VAR VALUE   answers to INQUIRE and DINQUIRE\n"
    "  vendor-status N / vendor-crc              the USB vendor status answer, or a CRC error\n"
    "  parallel-status N / caps N / modes R W    parallel status, IEEE 1284 caps and modes\n"
    "  read-delay MS / read-chunk N   a slow reader: MS pause after each read of N bytes\n"
    "  drop-after N          drop a job's connection after N bytes\n"
    "  wake-after MS         read (and answer) nothing of a job for MS after it connects, as a\n"
    "                        printer waking up\n"
    "  hold-on-error         read no data while paper-out, jam or offline (its buffer is full);\n"
    "                        the job goes on once the printer is ready again\n"
    "  refuse / stall / silent   close each job at once / never read / answer no PJL\n";

// Set by a signal or by main on its way out. The waiting loops test it between short sleeps or
// timeouts, so a stop is noticed without interrupting a blocked call.
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

// What the connection threads have in common. The scenario, paths, quiet flag and start time are
// set before any thread exists and only read afterwards, so they need no lock. The mutex guards
// the job number, the last told state, the IEEE 1284 modes and the appends to the log.
struct Shared {
  Scenario scenario;
  std::string jobsDir;
  bool quiet = false;
  unsigned long long startMs = 0;
  std::mutex mutex;
  int nextJob = 1;
  std::atomic<int> jobsDone{0};
  std::atomic<int> active{0};
  uint16_t readMode = 0x4, writeMode = 0x1;

  std::string stateFile;
  std::string lastTold;  // the state file's text last logged

  // The state file is opened afresh on each call, so an edit or a removal counts from the next
  // call on. A file that is absent, empty or not a valid state line falls back to the timeline.
  PrinterState Now() {
    PrinterState state = StateAt(scenario, static_cast<unsigned long>(ps::NowMs() - startMs));
    if (stateFile.empty()) return state;
    std::ifstream in(stateFile);
    std::string line;
    if (!in || !std::getline(in, line)) return state;
    // Parsed into its own variable because ParseStateLine can fill in the state and still fail,
    // for example on a bad secondary code; the timeline's state must survive that.
    PrinterState told;
    if (!ParseStateLine(line, told)) return state;
    bool changed;
    {
      // The lock ends with this block because Log takes the same mutex, which is not recursive;
      // logging inside the block would deadlock. Only a changed line is logged, as the job loop
      // asks for the state many times a second.
      std::lock_guard<std::mutex> lock(mutex);
      changed = line != lastTold;
      lastTold = line;
    }
    if (changed) Log("state " + told.name + (told.secondary ? " " + std::to_string(told.secondary) : ""));
    return told;
  }
  void Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    std::ofstream out(jobsDir + "/printer.log", std::ios::app);
    out << line << "\n";
  }
};

void Abort(int fd) {
  // Lingering on with a time of 0 makes close() on a TCP socket drop unsent data and send a reset
  // instead of the normal end of connection.
  linger l{1, 0};  // reset, as a printer that went away
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

// Turns the collected bytes into a numbered file. A connection that brought no bytes leaves no
// file and uses up no number. Only the numbering is locked, so a large job being written does not
// hold up other threads.
void StoreJob(Shared& shared, const std::string& bytes, const char* channel, const char* end) {
  if (bytes.empty()) return;
  int number;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    number = shared.nextJob++;
  }
  char name[32];
  snprintf(name, sizeof name, "job-%04d.prn", number);
  std::string path = shared.jobsDir + "/" + name;
  {
    std::ofstream out(path + ".part", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The job is written under a temporary name and renamed once its stream is closed, so whoever
  // watches for .prn files does not find a half-written one.
  fs::rename(path + ".part", path);
  shared.Log(std::string("job ") + name + " " + std::to_string(bytes.size()) + " bytes " + channel + " " + end);
  if (!shared.quiet) printf("zdprinter: %s %zu bytes (%s, %s)\n", name, bytes.size(), channel, end), fflush(stdout);
  // Counted last: main may stop as soon as this reaches --max-jobs, and by then the file and its
  // log line must be there.
  ++shared.jobsDone;
}

// Receives one job and owns the socket: each path out of here closes or resets it. Refusing and
// stalling are settled first since they read nothing; the other scenario settings shape the read
// loop.
void ServeData(int fd, const char* channel, Shared& shared) {
  const Scenario& sc = shared.scenario;
  if (sc.refuse) {
    shared.Log(std::string("refused ") + channel);
    Abort(fd);
    return;
  }
  if (sc.stall) {
    shared.Log(std::string("stalled ") + channel);
    // A small receive buffer makes the sender block after little data. The connection is then held
    // for at most 1200 * 50 ms = 60 seconds.
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    for (int i = 0; i < 1200 && !g_stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Abort(fd);
    return;
  }
  if (sc.readDelayMs) {
    // Without this the kernel would take in much of the job ahead of the slow reads and the sender
    // would hardly notice the delay.
    int small = static_cast<int>(sc.readChunk);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  if (sc.wakeAfterMs || sc.holdOnError) {
    // A small buffer: the sender feels at once that nothing is read.
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  if (sc.wakeAfterMs) {
    shared.Log(std::string("sleeping ") + channel);
    // Sleeps in steps of 20 ms so that a stop request does not have to wait for the whole wake-up
    // time.
    for (unsigned long long until = ps::NowMs() + sc.wakeAfterMs; ps::NowMs() < until && !g_stop;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  PjlEngine engine(sc);
  std::string job;
  std::vector<char> buffer(sc.readChunk);
  const char* end = "complete";
  bool open = true;
  while (open && !g_stop) {
    // Runs on each pass, also when no data came, so a state change is reported to a sender that is
    // merely waiting.
    engine.StateChanged(shared.Now());
    std::string answer = engine.TakeOutput();
    // Sends both the state report just made and the answers that Feed collected on the previous
    // pass.
    if (!answer.empty()) ps::SendAll(fd, answer.data(), answer.size(), 5000);
    // Skipping the read leaves the data in the socket, which in time blocks the sender. Reports
    // still go out, because the loop starts again at StateChanged.
    if (sc.holdOnError && shared.Now().Stopped()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // The 50 ms limit keeps the loop turning on an idle connection, so state changes and g_stop
    // are seen.
    int ready = ps::WaitReadable(fd, 50);
    if (ready < 0) break;
    if (ready == 0) continue;
    ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    job.append(buffer.data(), static_cast<size_t>(n));
    engine.Feed(buffer.data(), static_cast<size_t>(n), shared.Now());
    // Cuts the job to the exact length: with drop-after 1000 and reads of 600 bytes, the second
    // read makes 1200 and the file keeps 1000. The engine has already been fed all 1200.
    if (sc.dropAfter && job.size() >= sc.dropAfter) {
      job.resize(sc.dropAfter);
      end = "dropped";
      open = false;
    }
    if (sc.readDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(sc.readDelayMs));
  }
  // Something is left here only if the loop ended right after a Feed, by a stop or a drop. A
  // dropped connection gets no more answers.
  std::string answer = engine.TakeOutput();
  if (open && !answer.empty()) ps::SendAll(fd, answer.data(), answer.size(), 5000);
  for (const std::string& command : engine.commands()) shared.Log(std::string("pjl ") + command);
  // Stored before the connection closes, so a sender that saw the close
  // finds the job there.
  StoreJob(shared, job, channel, end);
  if (open)
    close(fd);
  else
    Abort(fd);
}

// Answers one I/O control and closes the socket. The header carries the code in hexadecimal, then
// the input and output sizes in decimal; that many input bytes follow it. The reply is a line with
// the error and the output size, then the output bytes. A malformed header or a size above 65536
// closes the connection without a reply.
void ServeIoctl(int fd, const std::string& header, Shared& shared) {
  unsigned code = 0, cbIn = 0, cbOut = 0;
  if (sscanf(header.c_str(), "IOCTL %x %u %u", &code, &cbIn, &cbOut) != 3 || cbIn > 65536 || cbOut > 65536) {
    close(fd);
    return;
  }
  std::string in(cbIn, '\0');
  if (cbIn && !ps::ReadExact(fd, in.data(), cbIn, 5000)) {
    close(fd);
    return;
  }
  const Scenario& sc = shared.scenario;
  std::string out;
  unsigned error = 0;
  auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  switch (code) {
    case IOCTL_PAR_QUERY_DEVICE_ID: out = sc.deviceId; break;
    case IOCTL_USBPRINT_GET_1284_ID: {
      // The ID is preceded by its length, high byte first, and the length counts its own two
      // bytes: an ID of 100 bytes gives 102, sent as 0x00 0x66.
      uint16_t len = static_cast<uint16_t>(sc.deviceId.size() + 2);
      char be[2] = {static_cast<char>(len >> 8), static_cast<char>(len & 0xFF)};
      out.assign(be, 2);
      out += sc.deviceId;
      break;
    }
    case IOCTL_PAR_QUERY_INFORMATION: put(&sc.parallelStatus, 1); break;
    case IOCTL_PAR_GET_DEVICE_CAPS: put(&sc.caps, 2); break;
    case IOCTL_IEEE1284_GET_MODE: {
      // Both modes are read under the lock so that a negotiation on another connection cannot mix
      // an old one with a new one.
      std::lock_guard<std::mutex> lock(shared.mutex);
      uint16_t modes[2] = {shared.readMode, shared.writeMode};
      put(modes, 4);
      break;
    }
    case IOCTL_IEEE1284_NEGOTIATE: {
      uint16_t modes[2] = {0, 0};
      if (in.size() >= 4) memcpy(modes, in.data(), 4);
      // Centronics and nibble mode are accepted whatever the scenario's caps say. One bit outside
      // this mask in either mode refuses the whole request and leaves the stored pair as it was.
      uint16_t allowed = static_cast<uint16_t>(sc.caps | CENTRONICS | NIBBLE);
      if (in.size() < 4 || (modes[0] & ~allowed) || (modes[1] & ~allowed)) {
        error = ERROR_NOT_SUPPORTED;
      } else {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.readMode = modes[0];
        shared.writeMode = modes[1];
        put(modes, 4);
      }
      break;
    }
    case IOCTL_USBPRINT_VENDOR_GET_COMMAND:
      if (sc.vendorCrc)
        error = ERROR_CRC;
      else
        put(&sc.vendorStatus, 4);
      break;
    case IOCTL_USBPRINT_VENDOR_SET_COMMAND:
    case IOCTL_USBPRINT_SOFT_RESET: break;
    default: error = ERROR_INVALID_FUNCTION;
  }
  // Output that does not fit is withheld, not cut: an ID of 100 bytes asked for with room for 50
  // gives ERROR_INSUFFICIENT_BUFFER and size 0.
  if (out.size() > cbOut) {
    out.clear();
    error = ERROR_INSUFFICIENT_BUFFER;
  }
  char line[64];
  snprintf(line, sizeof line, "ioctl 0x%x in %u out %zu error %u", code, cbIn, out.size(), error);
  shared.Log(line);
  snprintf(line, sizeof line, "%u %zu\n", error, out.size());
  std::string reply = line + out;
  ps::SendAll(fd, reply.data(), reply.size(), 5000);
  close(fd);
}

// The body of a connection's thread, which takes over the socket. On a Unix socket the first line,
// limited to 128 and 5 seconds, picks the handler; anything unknown is closed without an answer.
void Serve(int fd, bool unixSocket, Shared* shared) {
  if (!unixSocket) {
    ServeData(fd, "tcp", *shared);
  } else {
    std::string header;
    if (!ps::ReadLine(fd, header, 128, 5000))
      close(fd);
    else if (header == "DATA")
      ServeData(fd, "local", *shared);
    else if (header.rfind("IOCTL ", 0) == 0)
      ServeIoctl(fd, header, *shared);
    else
      close(fd);
  }
  // The last use of `shared` in the thread, since main takes a count of 0 as leave to return and
  // destroy the object.
  --shared->active;
}

int Usage(const std::string& problem) {
  fprintf(stderr, "zdprinter: %s\n\n%s", problem.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tcp, socketPath, scenarioFile, portFile;
  Shared shared;
  // 0 or less means no limit, which is also what atoi makes of a text that is not a number.
  int maxJobs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument and moves `i` past it. For an option that comes last it returns
    // false, so the chain below falls through to "bad option".
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string number;
    if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--quiet") {
      shared.quiet = true;
    } else if (arg == "--max-jobs" && value(number)) {
      maxJobs = atoi(number.c_str());
    } else if (!((arg == "--tcp" && value(tcp)) || (arg == "--socket" && value(socketPath)) ||
                 (arg == "--scenario" && value(scenarioFile)) || (arg == "--port-file" && value(portFile)) ||
                 (arg == "--state-file" && value(shared.stateFile)) ||
                 (arg == "--jobs" && value(shared.jobsDir)))) {
      return Usage("bad option " + arg);
    }
  }
  if (shared.jobsDir.empty()) return Usage("--jobs is needed");
  if (tcp.empty() && socketPath.empty()) return Usage("give --tcp or --socket (or both)");
  if (!scenarioFile.empty()) {
    std::ifstream in(scenarioFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!in || !ParseScenario(text.str(), shared.scenario, error))
      return Usage("scenario " + scenarioFile + ": " + (error.empty() ? "cannot be read" : error));
  }
  std::error_code ec;
  // The error code is not looked at; the directory check that follows decides, and it also accepts
  // a directory that was there before.
  fs::create_directories(shared.jobsDir, ec);
  if (!fs::is_directory(shared.jobsDir)) return Usage("cannot make " + shared.jobsDir);

  // Sending to a peer that has gone must fail with an error; by default the signal would end the
  // whole process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  std::vector<pollfd> listeners;
  // Runs parallel to `listeners`: the same index tells which kind of socket accepted a connection,
  // so the two must grow together.
  std::vector<bool> isUnix;
  if (!tcp.empty()) {
    size_t colon = tcp.rfind(':');
    if (colon == std::string::npos) return Usage("--tcp needs HOST:PORT");
    unsigned port = 0;
    int fd = ps::ListenTcp(tcp.substr(0, colon), static_cast<unsigned>(atoi(tcp.c_str() + colon + 1)), &port);
    if (fd < 0) return Usage("cannot listen on " + tcp + ": " + strerror(errno));
    listeners.push_back({fd, POLLIN, 0});
    isUnix.push_back(false);
    if (!shared.quiet) printf("zdprinter: listening on tcp %s:%u\n", tcp.substr(0, colon).c_str(), port);
    if (!portFile.empty()) {
      // The temporary stream closes at the end of this statement, before the rename, so a script
      // waiting for the port file finds the number complete.
      std::ofstream(portFile + ".part") << port << "\n";
      fs::rename(portFile + ".part", portFile, ec);
    }
  }
  if (!socketPath.empty()) {
    int fd = ps::ListenUnix(socketPath);
    if (fd < 0) return Usage("cannot listen on " + socketPath + ": " + strerror(errno));
    listeners.push_back({fd, POLLIN, 0});
    isUnix.push_back(true);
    if (!shared.quiet) printf("zdprinter: listening on socket %s\n", socketPath.c_str());
  }
  fflush(stdout);
  // The timeline's zero point, taken once the listeners are open and before any connection is
  // accepted.
  shared.startMs = ps::NowMs();
  while (!g_stop && (maxJobs <= 0 || shared.jobsDone < maxJobs)) {
    // Wakes at least every 100 ms to test g_stop and the job count, which change without any event
    // on these sockets.
    int rc = poll(listeners.data(), listeners.size(), 100);
    if (rc <= 0) continue;
    for (size_t i = 0; i < listeners.size(); ++i) {
      if (!(listeners[i].revents & POLLIN)) continue;
      int fd = accept4(listeners[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Counted before the thread starts; counted inside it, main could see 0 and leave while a
      // thread was about to run.
      ++shared.active;
      std::thread(Serve, fd, static_cast<bool>(isUnix[i]), &shared).detach();
    }
  }
  for (const pollfd& l : listeners) close(l.fd);
  if (!socketPath.empty()) unlink(socketPath.c_str());
  // Needed when the job limit ended the loop and no signal came: it makes the remaining
  // connections finish and store what they have. The wait below lasts at most 100 * 20 ms = 2
  // seconds.
  g_stop = true;
  for (int i = 0; i < 100 && shared.active > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return 0;
}
