// The built-in port monitors: "Local Port" (parallel, USB, serial, FILE:
// and other local ports on a device path) and "Standard TCP/IP Port" (raw
// TCP). One set of functions serves both tables; the monitor handle says
// which monitor a port is opened through.
//
// Time-outs follow COMMTIMEOUTS (pfnSetPortTimeOuts, and on parallel and
// serial ports IOCTL_SERIAL_SET_TIMEOUTS):
//   - a write waits at most WriteTotalTimeoutConstant + multiplier * bytes
//     for the device to take bytes; what it took is reported, and a write
//     that could send nothing fails with ERROR_TIMEOUT. A constant of 0
//     means 90000 ms here (the platform would wait without limit).
//   - a read waits at most ReadTotalTimeoutConstant + multiplier * bytes for
//     its first byte and then takes what follows within ReadIntervalTimeout;
//     all read values 0 take what is there without waiting (the platform
//     would wait without limit).
//   - the end of a job on a socket (pfnEndDocPort) waits for the printer to
//     close its side as long as a write would wait, counted from the last
//     byte the printer took; past that, a printer that holds every byte
//     (the socket holds none for it) has the job.
//   - USB ports read as the USB printing class does: a read takes what the
//     device has waiting and returns at once, whatever the read time-outs
//     say, so a status read never keeps a job's writes waiting.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/base/utf.h"
#include "platform/spooler/port_monitor.h"
#include "platform/spooler/port_socket.h"
#include "platform/spooler/spooler.h"

using namespace platform;
namespace ps = platform::portsock;

namespace {

constexpr DWORD kDefaultWriteMs = 90000;
constexpr int kIoctlWaitMs = 5000;

enum class Monitor : uintptr_t { Local = 1, Tcp = 2 };

struct Port {
  Monitor monitor = Monitor::Local;
  PortDefinition def;
  int fd = -1;            // the job's channel while a job is open
  bool socket = false;    // fd is a socket (reads and a half-close work)
  bool inJob = false;
  // When the printer last took bytes of the job (a write took some, or the
  // bytes the port held went down), and whether a reader (a language
  // monitor's status thread) reads its answers during the job.
  unsigned long long lastTakenMs = 0;
  bool answersRead = false;
  COMMTIMEOUTS timeouts{0, 0, 0, 0, 0};
  std::mutex mutex;
};

std::mutex g_portsMutex;
std::set<Port*> g_ports;

Port* Lookup(HANDLE h) {
  std::lock_guard<std::mutex> lock(g_portsMutex);
  auto it = g_ports.find(static_cast<Port*>(h));
  return it == g_ports.end() ? nullptr : *it;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

DWORD ErrnoToError(int err, bool network) {
  switch (err) {
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ECONNREFUSED: return network ? ERROR_CONNECTION_REFUSED : ERROR_DEVICE_NOT_CONNECTED;
    case ENOENT:
    case ENXIO:
    case ENOTCONN: return ERROR_DEVICE_NOT_CONNECTED;
    case EPIPE:
    case ECONNRESET: return network ? ERROR_NETNAME_DELETED : ERROR_DEVICE_NOT_CONNECTED;
    case EHOSTUNREACH:
    case ENETUNREACH: return ERROR_BAD_NETPATH;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
  }
}

void CloseChannel(Port& port) {
  if (port.fd >= 0) close(port.fd);
  port.fd = -1;
  port.socket = false;
  port.inJob = false;
}

int WriteWaitMs(const Port& port, DWORD bytes) {
  unsigned long long ms = port.timeouts.WriteTotalTimeoutConstant
                              ? port.timeouts.WriteTotalTimeoutConstant
                              : kDefaultWriteMs;
  ms += static_cast<unsigned long long>(port.timeouts.WriteTotalTimeoutMultiplier) * bytes;
  return static_cast<int>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms);
}

// Opens the device of a local port for a job: a Unix socket gets the data
// header, another existing file is opened for appending.
DWORD OpenLocalDevice(Port& port) {
  std::string path = LocalDevicePath(port.def);
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return ERROR_DEVICE_NOT_CONNECTED;
  if (S_ISSOCK(st.st_mode)) {
    int fd = ps::ConnectUnix(path);
    if (fd < 0) return ErrnoToError(errno, false);
    if (!ps::SendAll(fd, "DATA\n", 5, WriteWaitMs(port, 5))) {
      DWORD error = ErrnoToError(errno, false);
      close(fd);
      return error;
    }
    port.fd = fd;
    port.socket = true;
    return ERROR_SUCCESS;
  }
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ErrnoToError(errno, false);
  port.fd = fd;
  return ERROR_SUCCESS;
}

DWORD OpenOutputFile(Port& port, DWORD level, LPBYTE docInfo) {
  // DOC_INFO_1 and DOC_INFO_2 both carry pOutputFile as their second member.
  const WCHAR* output = (level == 1 || level == 2) && docInfo ? reinterpret_cast<DOC_INFO_1W*>(docInfo)->pOutputFile
                                                               : nullptr;
  if (!output || !*output) return ERROR_INVALID_PARAMETER;
  std::string path;
  DWORD error = ERROR_SUCCESS;
  if (!MapPath(output, path, error)) return error;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return ErrnoToError(errno, false);
  port.fd = fd;
  return ERROR_SUCCESS;
}

// An I/O control through a device's control channel.
BOOL DeviceIoctl(Port& port, DWORD code, const BYTE* in, DWORD cbIn, BYTE* out, DWORD cbOut, LPDWORD returned) {
  std::string path = LocalDevicePath(port.def);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Fail(ERROR_DEVICE_NOT_CONNECTED);
  if (!S_ISSOCK(st.st_mode)) return Fail(ERROR_NOT_SUPPORTED);
  int fd = ps::ConnectUnix(path);
  if (fd < 0) return Fail(ErrnoToError(errno, false));
  char header[64];
  snprintf(header, sizeof header, "IOCTL %x %u %u\n", code, cbIn, cbOut);
  std::string line;
  DWORD error = ERROR_SUCCESS;
  unsigned long size = 0;
  bool ok = ps::SendAll(fd, header, strlen(header), kIoctlWaitMs) && (!cbIn || ps::SendAll(fd, in, cbIn, kIoctlWaitMs)) &&
            ps::ReadLine(fd, line, 64, kIoctlWaitMs) &&
            sscanf(line.c_str(), "%u %lu", &error, &size) == 2 && size <= cbOut &&
            (!size || ps::ReadExact(fd, out, size, kIoctlWaitMs));
  close(fd);
  if (!ok) return Fail(ERROR_IO_DEVICE);
  if (returned) *returned = static_cast<DWORD>(size);
  if (error != ERROR_SUCCESS) return Fail(error);
  return TRUE;
}

bool IsUsbControl(DWORD code) { return (code & 0xFFFF0000) == 0x00220000; }
bool IsParallelControl(DWORD code) { return (code & 0xFFFF0000) == 0x00160000; }

// --- the MONITOR2 slots -----------------------------------------------------

BOOL WINAPI PmEnumPorts(HANDLE, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                        LPDWORD pcReturned) {
  return EnumPortsW(pName, Level, pPorts, cbBuf, pcbNeeded, pcReturned);
}

BOOL WINAPI PmOpenPort(HANDLE hMonitor, LPWSTR pName, PHANDLE pHandle) {
  if (!pName || !pHandle) return Fail(ERROR_INVALID_PARAMETER);
  Monitor monitor = static_cast<Monitor>(reinterpret_cast<uintptr_t>(hMonitor));
  if (monitor != Monitor::Local && monitor != Monitor::Tcp) return Fail(ERROR_INVALID_HANDLE);
  PortDefinition def;
  if (!FindPort(pName, def) || (def.kind == PortKind::Tcp) != (monitor == Monitor::Tcp))
    return Fail(ERROR_UNKNOWN_PORT);
  Port* port = new Port;
  port->monitor = monitor;
  port->def = def;
  {
    std::lock_guard<std::mutex> lock(g_portsMutex);
    g_ports.insert(port);
  }
  *pHandle = port;
  return TRUE;
}

// The printer's transmission retry time-out (PRINTER_INFO_5, seconds) in
// milliseconds, 0 when it cannot be read.
DWORD PrinterRetryMs(LPWSTR printerName) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName, &printer, nullptr)) return 0;
  alignas(8) BYTE buffer[1024];
  DWORD needed = 0, ms = 0;
  if (GetPrinterW(printer, 5, buffer, sizeof buffer, &needed))
    ms = reinterpret_cast<PRINTER_INFO_5W*>(buffer)->TransmissionRetryTimeout * 1000;
  ClosePrinter(printer);
  return ms;
}

BOOL WINAPI PmStartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD, DWORD Level, LPBYTE pDocInfo) {
  Port* port = Lookup(hPort);
  if (!port || !pPrinterName) return Fail(ERROR_INVALID_PARAMETER);
  DWORD retryMs = PrinterRetryMs(pPrinterName);
  std::lock_guard<std::mutex> lock(port->mutex);
  if (port->inJob) return Fail(ERROR_BUSY);
  // Writes wait as long as the printer's transmission retry time-out says,
  // unless the port's time-outs were set.
  if (port->timeouts.WriteTotalTimeoutConstant == 0 && port->timeouts.WriteTotalTimeoutMultiplier == 0)
    port->timeouts.WriteTotalTimeoutConstant = retryMs;
  DWORD error = ERROR_SUCCESS;
  if (port->def.kind == PortKind::Tcp) {
    int fd = ps::ConnectTcp(port->def.host, port->def.tcpPort, static_cast<unsigned>(WriteWaitMs(*port, 0)));
    if (fd < 0) {
      error = ErrnoToError(errno, true);
    } else {
      port->fd = fd;
      port->socket = true;
    }
  } else if (port->def.kind == PortKind::File) {
    error = OpenOutputFile(*port, Level, pDocInfo);
  } else {
    error = OpenLocalDevice(*port);
  }
  if (error != ERROR_SUCCESS) return Fail(error);
  port->inJob = true;
  port->lastTakenMs = ps::NowMs();
  port->answersRead = false;
  return TRUE;
}

BOOL WINAPI PmWritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  Port* port = Lookup(hPort);
  if (!port || !pcbWritten || (!pBuffer && cbBuf)) return Fail(ERROR_INVALID_PARAMETER);
  *pcbWritten = 0;
  std::lock_guard<std::mutex> lock(port->mutex);
  if (!port->inJob || port->fd < 0) return Fail(ERROR_INVALID_HANDLE);
  if (cbBuf == 0) return TRUE;
  size_t sent = 0;
  bool ok = ps::SendAll(port->fd, pBuffer, cbBuf, WriteWaitMs(*port, cbBuf), &sent, &port->lastTakenMs);
  *pcbWritten = static_cast<DWORD>(sent);
  if (ok || (sent > 0 && errno == ETIMEDOUT)) return TRUE;
  return Fail(ErrnoToError(errno, port->def.kind == PortKind::Tcp));
}

BOOL WINAPI PmReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
  Port* port = Lookup(hPort);
  if (!port || !pcbRead || (!pBuffer && cbBuffer)) return Fail(ERROR_INVALID_PARAMETER);
  *pcbRead = 0;
  std::lock_guard<std::mutex> lock(port->mutex);
  if (port->def.kind == PortKind::File) return Fail(ERROR_INVALID_FUNCTION);
  if (!port->inJob || !port->socket || cbBuffer == 0) return TRUE;  // nothing to read outside a job
  port->answersRead = true;
  COMMTIMEOUTS t = port->timeouts;
  if (port->def.kind == PortKind::Usb) t = COMMTIMEOUTS{0, 0, 0, t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant};
  unsigned long long total = t.ReadTotalTimeoutConstant +
                             static_cast<unsigned long long>(t.ReadTotalTimeoutMultiplier) * cbBuffer;
  unsigned long long deadline = ps::NowMs() + total;
  DWORD got = 0;
  while (got < cbBuffer) {
    unsigned long long now = ps::NowMs();
    int wait = 0;
    if (got == 0)
      wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
    else if (t.ReadIntervalTimeout != MAXDWORD)
      wait = static_cast<int>(std::min<unsigned long long>(t.ReadIntervalTimeout, now >= deadline ? 0 : deadline - now));
    int ready = ps::WaitReadable(port->fd, wait);
    if (ready < 0) return Fail(ErrnoToError(errno, port->def.kind == PortKind::Tcp));
    if (ready == 0) break;
    ssize_t n = recv(port->fd, pBuffer + got, cbBuffer - got, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      if (got) break;
      return Fail(ErrnoToError(errno, port->def.kind == PortKind::Tcp));
    }
    if (n == 0) break;  // the printer closed its side
    got += static_cast<DWORD>(n);
  }
  *pcbRead = got;
  return TRUE;
}

// The bytes a socket still holds for the printer (sent but not taken by
// it), -1 when the socket cannot say.
long HeldBytes(int fd) {
  int held = 0;
  return ioctl(fd, TIOCOUTQ, &held) == 0 ? held : -1;
}

// After the half-close: waits for the printer to close its side, which it
// does once it has taken every byte. The wait follows the printer's
// progress as a write does: it ends once the printer has taken nothing
// for the write time-out, counted from the last time it took bytes (of a
// write, or of those the socket held), so a printer that never reads is
// given one time-out for the whole job. Runs without the port's lock, so
// that a status reader goes on reading the printer's answers meanwhile;
// answers nobody reads are dropped.
DWORD AwaitPrinterEnd(Port& port, int fd, unsigned long long waitMs, unsigned long long lastTaken, bool drain) {
  constexpr int kProgressLookMs = 100;
  const bool tcp = port.def.kind == PortKind::Tcp;
  long held = HeldBytes(fd);
  char sink[4096];
  for (;;) {
    unsigned long long now = ps::NowMs();
    long nowHeld = HeldBytes(fd);
    if (nowHeld >= 0 && (held < 0 || nowHeld < held)) lastTaken = now;
    held = nowHeld;
    // Past the time-out, a printer that holds every byte (the socket holds
    // none for it) has the job; one that does not has not taken it.
    if (now - lastTaken >= waitMs) return held == 0 ? ERROR_SUCCESS : ERROR_TIMEOUT;
    unsigned long long left = waitMs - (now - lastTaken);
    pollfd p{fd, static_cast<short>(POLLRDHUP | (drain ? POLLIN : 0)), 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<unsigned long long>(left, kProgressLookMs)));
    if (ready < 0 && errno != EINTR) return ErrnoToError(errno, tcp);
    if (ready <= 0) continue;
    if (p.revents & POLLERR) {
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      return ErrnoToError(err ? err : ECONNRESET, tcp);
    }
    if (p.revents & (POLLRDHUP | POLLHUP)) return ERROR_SUCCESS;
    if (p.revents & POLLIN) {
      ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
      if (n == 0) return ERROR_SUCCESS;
      if (n < 0 && errno != EINTR && errno != EAGAIN) return ErrnoToError(errno, tcp);
    }
  }
}

BOOL WINAPI PmEndDocPort(HANDLE hPort) {
  Port* port = Lookup(hPort);
  if (!port) return Fail(ERROR_INVALID_PARAMETER);
  std::unique_lock<std::mutex> lock(port->mutex);
  if (!port->inJob) return TRUE;
  DWORD error = ERROR_SUCCESS;
  if (port->socket) {
    // Half-close and wait for the printer to close its side: only then has
    // it taken every byte. A printer that takes nothing for the write
    // time-out has not taken the job.
    shutdown(port->fd, SHUT_WR);
    const int fd = port->fd;
    const unsigned long long waitMs = static_cast<unsigned long long>(WriteWaitMs(*port, 0));
    const unsigned long long lastTaken = port->lastTakenMs;
    const bool drain = !port->answersRead;
    lock.unlock();
    error = AwaitPrinterEnd(*port, fd, waitMs, lastTaken, drain);
    lock.lock();
    if (error != ERROR_SUCCESS) {
      // The job failed: the connection is reset, so that the bytes the
      // socket still holds never reach the printer, which would print the
      // job later and again once it is sent again.
      linger reset{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
  }
  CloseChannel(*port);
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL WINAPI PmClosePort(HANDLE hPort) {
  Port* port = Lookup(hPort);
  if (!port) return Fail(ERROR_INVALID_PARAMETER);
  {
    std::lock_guard<std::mutex> lock(g_portsMutex);
    g_ports.erase(port);
  }
  {
    std::lock_guard<std::mutex> lock(port->mutex);
    CloseChannel(*port);
  }
  delete port;
  return TRUE;
}

BOOL WINAPI PmGetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, LPWSTR, LPWSTR lpInBuffer, DWORD cbInBuffer,
                                     LPWSTR lpOutBuffer, DWORD cbOutBuffer, LPDWORD lpcbReturned) {
  Port* port = Lookup(hPort);
  if (!port || ControlID == 0 || (!lpInBuffer && cbInBuffer) || (!lpOutBuffer && cbOutBuffer))
    return Fail(ERROR_INVALID_PARAMETER);
  if (lpcbReturned) *lpcbReturned = 0;
  BYTE* in = reinterpret_cast<BYTE*>(lpInBuffer);
  BYTE* out = reinterpret_cast<BYTE*>(lpOutBuffer);
  PortKind kind = port->def.kind;
  bool serialStyle = kind == PortKind::Parallel || kind == PortKind::Serial;
  if (ControlID == IOCTL_SERIAL_GET_TIMEOUTS || ControlID == IOCTL_SERIAL_SET_TIMEOUTS) {
    if (!serialStyle) return Fail(ERROR_INVALID_FUNCTION);
    std::lock_guard<std::mutex> lock(port->mutex);
    if (ControlID == IOCTL_SERIAL_GET_TIMEOUTS) {
      if (cbOutBuffer < sizeof(SERIAL_TIMEOUTS)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      memcpy(out, &port->timeouts, sizeof(SERIAL_TIMEOUTS));
      if (lpcbReturned) *lpcbReturned = sizeof(SERIAL_TIMEOUTS);
    } else {
      if (cbInBuffer < sizeof(SERIAL_TIMEOUTS)) return Fail(ERROR_INVALID_PARAMETER);
      memcpy(&port->timeouts, in, sizeof(SERIAL_TIMEOUTS));
    }
    return TRUE;
  }
  if (kind == PortKind::Tcp || kind == PortKind::File || kind == PortKind::Serial || kind == PortKind::Other)
    return Fail(ERROR_INVALID_FUNCTION);
  // Controls of the other bus are not answered; the device ID is answered
  // on both.
  if ((IsUsbControl(ControlID) && kind != PortKind::Usb) ||
      (IsParallelControl(ControlID) && ControlID != IOCTL_PAR_QUERY_DEVICE_ID && kind != PortKind::Parallel))
    return Fail(ERROR_INVALID_FUNCTION);
  if (!IsUsbControl(ControlID) && !IsParallelControl(ControlID)) return Fail(ERROR_INVALID_FUNCTION);
  return DeviceIoctl(*port, ControlID, in, cbInBuffer, out, cbOutBuffer, lpcbReturned);
}

BOOL WINAPI PmSetPortTimeOuts(HANDLE hPort, LPCOMMTIMEOUTS lpCTO, DWORD) {
  Port* port = Lookup(hPort);
  if (!port || !lpCTO) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(port->mutex);
  port->timeouts = *lpCTO;
  return TRUE;
}

VOID WINAPI PmShutdown(HANDLE) {}

MONITOR2 MakeTable() {
  MONITOR2 t{};
  t.cbSize = sizeof(MONITOR2);
  t.pfnEnumPorts = PmEnumPorts;
  t.pfnOpenPort = PmOpenPort;
  t.pfnStartDocPort = PmStartDocPort;
  t.pfnWritePort = PmWritePort;
  t.pfnReadPort = PmReadPort;
  t.pfnEndDocPort = PmEndDocPort;
  t.pfnClosePort = PmClosePort;
  t.pfnGetPrinterDataFromPort = PmGetPrinterDataFromPort;
  t.pfnSetPortTimeOuts = PmSetPortTimeOuts;
  t.pfnShutdown = PmShutdown;
  return t;
}

MONITOR2 g_localTable = MakeTable();
MONITOR2 g_tcpTable = MakeTable();

}  // namespace

namespace platform {

LPMONITOR2 BuiltInPortMonitor(const std::u16string& monitorName, HANDLE* hMonitor) {
  if (NamesEqualNoCase(monitorName, kLocalPortMonitor)) {
    if (hMonitor) *hMonitor = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Monitor::Local));
    return &g_localTable;
  }
  if (NamesEqualNoCase(monitorName, kTcpPortMonitor)) {
    if (hMonitor) *hMonitor = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Monitor::Tcp));
    return &g_tcpTable;
  }
  return nullptr;
}

}  // namespace platform
