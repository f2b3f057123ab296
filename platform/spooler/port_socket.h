// Socket helpers of the port side, shared by the port monitors and the
// printer tool (tools/zdprinter). Linux level: not for driver code.
#pragma once

#include <string>

#include "platform/system/machine.h"

namespace platform {
namespace portsock {

// Unix stream sockets by path. Paths longer than a socket address holds
// are reached through the folder's /proc/self/fd entry. -1 with errno set
// on failure. Connect is blocking; the returned socket is blocking.
ZD_EXPORT int ConnectUnix(const std::string& path);
// Binds and listens (a stale socket file at the path is replaced).
ZD_EXPORT int ListenUnix(const std::string& path);
// TCP: connects to host:port within timeoutMs (0: 10000 ms). -1 with
// errno set (ETIMEDOUT, ECONNREFUSED, ...).
ZD_EXPORT int ConnectTcp(const std::string& host, unsigned port, unsigned timeoutMs);
// Listens on host:port (port 0: a free one, given back in *boundPort).
ZD_EXPORT int ListenTcp(const std::string& host, unsigned port, unsigned* boundPort);

// Waits until fd is readable (or writable) for at most timeoutMs: 1 ready,
// 0 timed out, -1 error. timeoutMs < 0 waits without limit.
ZD_EXPORT int WaitReadable(int fd, int timeoutMs);
ZD_EXPORT int WaitWritable(int fd, int timeoutMs);
// Writes all bytes, each wait at most timeoutMs; false on error or time-out
// (errno ETIMEDOUT), with what went out in *sent and, when any did, the
// NowMs() of the last of it in *lastSentMs.
ZD_EXPORT bool SendAll(int fd, const void* data, size_t size, int timeoutMs, size_t* sent = nullptr,
                       unsigned long long* lastSentMs = nullptr);
// Reads up to a newline (at most maxBytes) within timeoutMs.
ZD_EXPORT bool ReadLine(int fd, std::string& line, size_t maxBytes, int timeoutMs);
// Reads exactly size bytes within timeoutMs per wait.
ZD_EXPORT bool ReadExact(int fd, void* data, size_t size, int timeoutMs);
// Milliseconds of a monotonic clock.
ZD_EXPORT unsigned long long NowMs();

}  // namespace portsock
}  // namespace platform
