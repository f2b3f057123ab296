// Winsock start-up, sockets and the interface list on Linux sockets.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

// Linux's interface flags, taken before the platform's names of the same
// flags (other values) hide them.
namespace linuxif {
constexpr unsigned kUp = IFF_UP, kBroadcast = IFF_BROADCAST, kLoopback = IFF_LOOPBACK,
                   kPointToPoint = IFF_POINTOPOINT, kMulticast = IFF_MULTICAST;
}
#undef IFF_UP
#undef IFF_BROADCAST
#undef IFF_LOOPBACK
#undef IFF_POINTTOPOINT
#undef IFF_MULTICAST

#include "platform/base/errors.h"
#include "platform/system/winsock.h"

namespace {

// Successful WSAStartup calls not yet matched by WSACleanup. WSASocketA refuses to work while it
// is zero.
std::atomic<int> g_startups{0};
std::mutex g_socketsMutex;
std::set<SOCKET> g_sockets;  // the sockets handed out and not closed

// WSAIoctl needs no more than this yes or no, because it never touches the descriptor behind the
// socket.
bool Live(SOCKET s) {
  std::lock_guard<std::mutex> lock(g_socketsMutex);
  return g_sockets.count(s) != 0;
}
thread_local int t_wsaError = 0;

// Sets the thread's Winsock error and the last error together, so either query sees the failure.
// The SOCKET_ERROR result suits the int functions; WSASocketA ignores it and returns
// INVALID_SOCKET.
int WsaFail(int error) {
  t_wsaError = error;
  SetLastError(static_cast<DWORD>(error));
  return SOCKET_ERROR;
}

void PutAddress(ZD_SOCKADDR_GEN& out, const sockaddr* in) {
  // Clearing the whole record first means a null or non-IPv4 address comes out as zeros, as do the
  // bytes after the IPv4 address.
  memset(&out, 0, sizeof out);
  if (in && in->sa_family == AF_INET) memcpy(out.bytes, in, sizeof(sockaddr_in));
}

}  // namespace

PLATFORM_API int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  // Errors here are the return value itself and leave t_wsaError unchanged.
  if (!lpWSAData) return WSAEFAULT;
  // The major version is in the low byte: 0x0101 is 1.1 and 0x0002 is 2.0.
  BYTE major = static_cast<BYTE>(wVersionRequested & 0xFF), minor = static_cast<BYTE>(wVersionRequested >> 8);
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  memset(lpWSAData, 0, sizeof *lpWSAData);
  lpWSAData->wVersion = major >= 2 ? 0x0202 : wVersionRequested;
  lpWSAData->wHighVersion = 0x0202;
  strcpy(lpWSAData->szDescription, "WinSock 2.0");
  strcpy(lpWSAData->szSystemStatus, "Running");
  ++g_startups;
  return 0;
}

PLATFORM_API int WINAPI WSACleanup(void) {
  int now = g_startups.load();
  // A failed exchange reloads now, so the loop retries with the current count. The count cannot
  // drop below zero, even when threads clean up together; a negative count would swallow a later
  // WSAStartup.
  while (now > 0 && !g_startups.compare_exchange_weak(now, now - 1)) {
  }
  if (now <= 0) return WsaFail(WSANOTINITIALISED);
  return 0;
}

PLATFORM_API int WINAPI WSAGetLastError(void) { return t_wsaError; }

PLATFORM_API SOCKET WINAPI WSASocketA(int af, int type, int protocol, LPWSAPROTOCOL_INFOA, GROUP, DWORD) {
  if (g_startups <= 0) {
    WsaFail(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  if (af != ZD_AF_INET || (type != ZD_SOCK_DGRAM && type != ZD_SOCK_STREAM)) {
    WsaFail(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  // SOCK_CLOEXEC keeps the descriptor from leaking into programs this process executes.
  int fd = socket(AF_INET, (type == ZD_SOCK_DGRAM ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    WsaFail(WSAEINVAL);
    return INVALID_SOCKET;
  }
  // Socket values stay apart from the descriptors they stand for, so that a
  // stray value is not taken for a socket.
  SOCKET s = static_cast<SOCKET>(fd) + 0x10000;
  std::lock_guard<std::mutex> lock(g_socketsMutex);
  g_sockets.insert(s);
  return s;
}

PLATFORM_API int WINAPI WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID, DWORD, LPVOID lpvOutBuffer,
                                 DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, LPWSAOVERLAPPED,
                                 LPWSAOVERLAPPED_COMPLETION_ROUTINE) {
  if (!Live(s)) return WsaFail(WSAENOTSOCK);
  if (dwIoControlCode != SIO_GET_INTERFACE_LIST) return WsaFail(WSAEOPNOTSUPP);
  if (!lpvOutBuffer || !lpcbBytesReturned) return WsaFail(WSAEFAULT);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return WsaFail(WSAEINVAL);
  auto* out = static_cast<INTERFACE_INFO*>(lpvOutBuffer);
  // Counts whole records: a 200-byte buffer has room for 200 / 76 = 2.
  DWORD room = cbOutBuffer / sizeof(INTERFACE_INFO), n = 0;
  bool overflow = false;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    // Tested after the family filter, so a buffer that exactly fits the IPv4 entries succeeds even
    // when other entries follow.
    if (n == room) {
      overflow = true;
      break;
    }
    INTERFACE_INFO& info = out[n++];
    unsigned f = a->ifa_flags;
    info.iiFlags = ((f & linuxif::kUp) ? IFF_UP : 0) | ((f & linuxif::kBroadcast) ? IFF_BROADCAST : 0) |
                   ((f & linuxif::kLoopback) ? IFF_LOOPBACK : 0) | ((f & linuxif::kPointToPoint) ? IFF_POINTTOPOINT : 0) |
                   ((f & linuxif::kMulticast) ? IFF_MULTICAST : 0);
    PutAddress(info.iiAddress, a->ifa_addr);
    // Linux keeps the broadcast address and the point-to-point peer in the same field, so the flag
    // decides whether it may be read as a broadcast address.
    PutAddress(info.iiBroadcastAddress, (f & linuxif::kBroadcast) ? a->ifa_broadaddr : nullptr);
    PutAddress(info.iiNetmask, a->ifa_netmask);
  }
  freeifaddrs(list);
  // The list is already freed on this path. Records that fitted stay in the buffer, but the byte
  // count is not written.
  if (overflow) return WsaFail(WSAEFAULT);
  *lpcbBytesReturned = n * sizeof(INTERFACE_INFO);
  return 0;
}

PLATFORM_API int WINAPI closesocket(SOCKET s) {
  {
    std::lock_guard<std::mutex> lock(g_socketsMutex);
    // Erasing under the lock lets just one of two racing callers reach close. A second close could
    // hit an unrelated file that has since received the same descriptor number.
    if (!g_sockets.erase(s)) return WsaFail(WSAENOTSOCK);
  }
  // Undoes the offset added in WSASocketA: descriptor 5 was handed out as 0x10005.
  if (close(static_cast<int>(s - 0x10000)) != 0) return WsaFail(WSAENOTSOCK);
  return 0;
}
