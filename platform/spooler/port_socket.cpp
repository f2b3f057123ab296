// Unix and TCP socket helpers of the port side.
#include "platform/spooler/port_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace portsock {

namespace {

// Fills a Unix socket address; a long path goes through its folder's
// descriptor (kept open in *dirFd until the call is done).
bool UnixAddress(const std::string& path, sockaddr_un& addr, int* dirFd) {
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  *dirFd = -1;
  // The strict comparison leaves room for the terminator: with Linux's 108-byte sun_path, a path
  // of up to 107 bytes is copied directly.
  if (path.size() < sizeof addr.sun_path) {
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
  }
  size_t slash = path.rfind('/');
  // "/a/b/sock" splits into "/a/b" and "sock". A path without a slash uses the current folder, and
  // "/sock" leaves an empty folder, which is opened as the root.
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  *dirFd = open(folder.empty() ? "/" : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (*dirFd < 0) return false;
  // With descriptor 7 this gives "/proc/self/fd/7/sock", so only the last part of the path still
  // has to fit. The kernel resolves it through the open descriptor, which is why closing it before
  // connect or bind would break the address.
  std::string shortPath = "/proc/self/fd/" + std::to_string(*dirFd) + "/" + base;
  if (shortPath.size() >= sizeof addr.sun_path) {
    close(*dirFd);
    *dirFd = -1;
    errno = ENAMETOOLONG;
    return false;
  }
  memcpy(addr.sun_path, shortPath.c_str(), shortPath.size() + 1);
  return true;
}

int WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    int rc = poll(&p, 1, timeoutMs);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return -1;
    // Poll also returns for an error or a hang-up on the descriptor, so 1 means that the next call
    // will not wait, not that it will succeed.
    return rc == 0 ? 0 : 1;
  }
}

}  // namespace

// The starting point of the clock is arbitrary, so only differences between two values mean
// anything.
unsigned long long NowMs() {
  return static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
}

int ConnectUnix(const std::string& path) {
  sockaddr_un addr;
  int dirFd = -1;
  if (!UnixAddress(path, addr, &dirFd)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int rc = fd < 0 ? -1 : connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // The closes below may change errno, so the cause of the failure is put aside first and restored
  // for the caller.
  int saved = errno;
  if (dirFd >= 0) close(dirFd);
  if (rc < 0) {
    if (fd >= 0) close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int ListenUnix(const std::string& path) {
  sockaddr_un addr;
  int dirFd = -1;
  // Binding fails if a file already exists at the path. The result is ignored, as there is usually
  // nothing to remove.
  unlink(path.c_str());
  if (!UnixAddress(path, addr, &dirFd)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int rc = fd < 0 ? -1 : bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // Runs only after a successful bind, so errno belongs to the first step that failed.
  if (rc == 0) rc = listen(fd, 16);
  int saved = errno;
  if (dirFd >= 0) close(dirFd);
  if (rc < 0) {
    if (fd >= 0) close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int ConnectTcp(const std::string& host, unsigned port, unsigned timeoutMs) {
  if (timeoutMs == 0) timeoutMs = 10000;
  addrinfo hints{}, *list = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  std::string service = std::to_string(port);
  int gai = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (gai != 0 || !list) {
    // The resolver reports errors by its own codes rather than through errno, so each lookup
    // failure is given to the caller as an unreachable host.
    errno = EHOSTUNREACH;
    return -1;
  }
  int result = -1, saved = ECONNREFUSED;
  // One deadline serves all addresses of the host: if the first uses 4000 of 10000 ms, the next
  // has 6000 left.
  unsigned long long deadline = NowMs() + timeoutMs;
  for (addrinfo* a = list; a && result < 0; a = a->ai_next) {
    // Non-blocking, because a blocking connect would wait as long as the system likes and ignore
    // the deadline.
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      saved = errno;
      continue;
    }
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc < 0 && errno == EINPROGRESS) {
      unsigned long long now = NowMs();
      // Tested before subtracting, as the values are unsigned and a passed deadline would wrap to
      // a huge wait. A wait of 0 still polls once.
      int wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
      int ready = WaitFor(fd, POLLOUT, wait);
      int err = 0;
      socklen_t len = sizeof err;
      // A socket also turns writable when its connect has failed; SO_ERROR tells the two apart.
      if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
        rc = 0;
      } else {
        errno = ready == 0 ? ETIMEDOUT : (err ? err : errno);
        rc = -1;
      }
    }
    if (rc == 0) {
      int flags = fcntl(fd, F_GETFL);
      // Callers are promised a blocking socket, so the flag needed for the timed connect is taken
      // off again.
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      int one = 1;
      // Sends small writes at once instead of holding them back to be joined with later ones.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      result = fd;
    } else {
      // Kept from before the close. If no address works, the caller sees the error of the last one
      // tried.
      saved = errno;
      close(fd);
    }
  }
  freeaddrinfo(list);
  if (result < 0) errno = saved;
  return result;
}

// Takes a numeric IPv4 address only; a host name fails with EINVAL because nothing is resolved
// here.
int ListenTcp(const std::string& host, unsigned port, unsigned* boundPort) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Allows binding again soon after a restart, while old connections on the port are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || listen(fd, 16) < 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  socklen_t len = sizeof addr;
  // With port 0 the system picks the number during bind, so it has to be asked for afterwards.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (boundPort) *boundPort = ntohs(addr.sin_port);
  return fd;
}

int WaitReadable(int fd, int timeoutMs) { return WaitFor(fd, POLLIN, timeoutMs); }
int WaitWritable(int fd, int timeoutMs) { return WaitFor(fd, POLLOUT, timeoutMs); }

bool SendAll(int fd, const void* data, size_t size, int timeoutMs, size_t* sent, unsigned long long* lastSentMs) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    int ready = WaitWritable(fd, timeoutMs);
    if (ready <= 0) {
      if (ready == 0) errno = ETIMEDOUT;
      ok = false;
      break;
    }
    // MSG_DONTWAIT keeps a large write on a blocking socket from outlasting the timed wait above,
    // and MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end
    // the process.
    ssize_t n = send(fd, p + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    // Lets the same function write to descriptors that are not sockets, which send refuses.
    if (n < 0 && errno == ENOTSOCK) n = write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
    if (n > 0 && lastSentMs) *lastSentMs = NowMs();
  }
  // Set on failure too, so the caller knows how much had gone out before the error.
  if (sent) *sent = done;
  return ok;
}

// Reads one byte at a time so that nothing after the newline is taken from the descriptor, and a
// following ReadExact starts at the right place. The newline is consumed but not stored. With
// maxBytes 4, "abc" and a newline succeed, while "abcd" fails before its newline is read.
bool ReadLine(int fd, std::string& line, size_t maxBytes, int timeoutMs) {
  line.clear();
  while (line.size() < maxBytes) {
    if (WaitReadable(fd, timeoutMs) != 1) return false;
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
  return false;
}

bool ReadExact(int fd, void* data, size_t size, int timeoutMs) {
  char* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    if (WaitReadable(fd, timeoutMs) != 1) return false;
    ssize_t n = read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // An end of stream before the full size is a failure; the bytes read so far stay in the
    // buffer, but their count is not reported.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace portsock
}  // namespace platform
