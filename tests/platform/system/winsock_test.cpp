// The Winsock calls of the network-port check: start-up, a datagram
// socket, the interface list with the loopback interface up, clean-up.
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/system/winsock.h"

namespace {

TEST(PortWinsock, InterfaceListShowsLoopbackUp) {
  // No socket can be made before WSAStartup, and the error says why.
  EXPECT_EQ(WSASocketA(ZD_AF_INET, ZD_SOCK_DGRAM, ZD_IPPROTO_UDP, nullptr, 0, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSADATA data{};
  ASSERT_EQ(WSAStartup(0x0002, &data), 0);
  // The low byte is the major version and the high byte the minor: 2.0 is asked for and 2.2 is
  // answered.
  EXPECT_EQ(data.wVersion, 0x0202);
  // A refused start doesn't count, so the single WSACleanup at the end balances the first start
  // and the next one fails.
  EXPECT_EQ(WSAStartup(0x0000, &data), WSAVERNOTSUPPORTED);

  SOCKET s = WSASocketA(ZD_AF_INET, ZD_SOCK_DGRAM, ZD_IPPROTO_UDP, nullptr, 0, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  INTERFACE_INFO list[20];
  DWORD returned = 0;
  ASSERT_EQ(WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, list, sizeof list, &returned, nullptr, nullptr), 0);
  // The byte count must be a whole number of records, since the loop derives its length from it.
  ASSERT_EQ(returned % sizeof(INTERFACE_INFO), 0u);
  bool loopbackUp = false;
  for (DWORD i = 0; i < returned / sizeof(INTERFACE_INFO); ++i) {
    if ((list[i].iiFlags & IFF_LOOPBACK) && (list[i].iiFlags & IFF_UP)) {
      loopbackUp = true;
      EXPECT_EQ(list[i].iiAddress.bytes[4], 127);  // 127.x.x.x after family and port
    }
  }
  EXPECT_TRUE(loopbackUp);
  // Ten bytes can't hold the list, so the call fails with WSAEFAULT.
  EXPECT_EQ(WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, list, 10, &returned, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(WSAIoctl(s, 0x1234, nullptr, 0, list, sizeof list, &returned, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(closesocket(12), SOCKET_ERROR);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

}  // namespace
