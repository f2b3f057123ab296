// The Winsock calls the language monitor makes on network ports: start-up
// and clean-up, a socket, the interface list (SIO_GET_INTERFACE_LIST) and
// closesocket. The interface list is the Linux host's IPv4 interfaces.
#pragma once

#include "platform/base/types.h"

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET (~static_cast<SOCKET>(0))
#define SOCKET_ERROR (-1)
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
#define SIO_GET_INTERFACE_LIST 0x4004747F
#define ZD_AF_INET 2
#define ZD_SOCK_STREAM 1
#define ZD_SOCK_DGRAM 2
#define ZD_IPPROTO_UDP 17
#define ZD_IPPROTO_TCP 6
#define IFF_UP 0x00000001
#define IFF_BROADCAST 0x00000002
#define IFF_LOOPBACK 0x00000004
#define IFF_POINTTOPOINT 0x00000008
#define IFF_MULTICAST 0x00000010
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAENOTSOCK 10038L
#define WSAEAFNOSUPPORT 10047L
#define WSAEOPNOTSUPP 10045L
#ifndef ERROR_NETWORK_ACCESS_DENIED
#define ERROR_NETWORK_ACCESS_DENIED 65L
#endif

// The 64-bit record moves the socket limits and the vendor pointer in front
// of the texts; the 32-bit one keeps them behind.
typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
#if UINTPTR_MAX > 0xFFFFFFFFu
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
#else
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
#endif
} WSADATA, *LPWSADATA;
static_assert(sizeof(WSADATA) == ZD_BITS(408, 400));

// sockaddr_gen: an IPv4 address in its first 16 bytes (family, port, address).
typedef struct _ZD_SOCKADDR_GEN {
  BYTE bytes[24];
} ZD_SOCKADDR_GEN;

typedef struct _INTERFACE_INFO {
  ULONG iiFlags;
  ZD_SOCKADDR_GEN iiAddress;
  ZD_SOCKADDR_GEN iiBroadcastAddress;
  ZD_SOCKADDR_GEN iiNetmask;
} INTERFACE_INFO, *LPINTERFACE_INFO;
static_assert(sizeof(INTERFACE_INFO) == 76);

typedef void* LPWSAPROTOCOL_INFOA;
typedef void* LPWSAOVERLAPPED;
typedef void* LPWSAOVERLAPPED_COMPLETION_ROUTINE;
typedef unsigned int GROUP;

PLATFORM_API int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
PLATFORM_API int WINAPI WSACleanup(void);
PLATFORM_API int WINAPI WSAGetLastError(void);
PLATFORM_API SOCKET WINAPI WSASocketA(int af, int type, int protocol, LPWSAPROTOCOL_INFOA lpProtocolInfo, GROUP g,
                                      DWORD dwFlags);
PLATFORM_API int WINAPI WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID lpvInBuffer, DWORD cbInBuffer,
                                 LPVOID lpvOutBuffer, DWORD cbOutBuffer, LPDWORD lpcbBytesReturned,
                                 LPWSAOVERLAPPED lpOverlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);
PLATFORM_API int WINAPI closesocket(SOCKET s);
