// The RPC runtime: PDU parsing of hostile bytes, and a small interface
// served in this process and called through the runtime's client side.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/rpc/pdu.h"
#include "platform/rpc/rpc.h"
#include "platform/system/registry.h"
#include "tests/support/fresh_machine.h"

namespace {

using namespace platform::rpc;

// ---- PDUs.

std::string Header16(uint8_t type, uint16_t fragLength, uint16_t authLength, uint8_t drep0 = 0x10) {
  // The bytes are given as a list of chars, not a literal, because a string built from a literal
  // would end at the first zero byte. The 3 sets both the first and the last fragment flag, so
  // every header made here claims to be a whole PDU.
  std::string h = {5, 0, static_cast<char>(type), 3, static_cast<char>(drep0), 0, 0, 0};
  h += static_cast<char>(fragLength & 0xFF);
  // Lengths go out low byte first, matching the default drep of 0x10: 40 becomes 28 00 and 0xFFFF
  // becomes FF FF.
  h += static_cast<char>(fragLength >> 8);
  h += static_cast<char>(authLength & 0xFF);
  h += static_cast<char>(authLength >> 8);
  // The explicit length of 4 keeps the zero bytes of the call id. It brings the header to 8 + 2 +
  // 2 + 4 = 16 bytes, the smallest fragment length the parser accepts in the cases below.
  h += std::string("\x01\x00\x00\x00", 4);
  return h;
}

// The built cases each break one field, so a wrong result points at one check. In the verifier
// case 40 bytes less the 16 of the header leave 24, too few for 20 verifier bytes and the 8-byte
// security trailer before them. The plain case proves that Header16 itself yields an acceptable
// header.
TEST(RpcPdu, HeadersThatAreNoneAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"short", std::string("\x05\x00\x0b", 3), false},
      {"version 4", std::string("\x04") + Header16(kBind, 16, 0).substr(1), false},
      {"big-endian", Header16(kBind, 16, 0, 0x00), false},
      {"fragment shorter than a header", Header16(kBind, 15, 0), false},
      {"verifier longer than the fragment", Header16(kRequest, 40, 20), false},
      {"plain", Header16(kBind, 16, 0), true},
  };
  for (const auto& c : cases) {
    Header h;
    EXPECT_EQ(ParseHeader(c.bytes, h), c.ok) << c.what;
  }
}

// Builds a bind, parses it back through the same steps a receiver takes (header, then body, then
// bind), and compares the fields. It then looks at raw bytes too, since a builder and a parser
// sharing one mistake would still agree with each other.
TEST(RpcPdu, BindRoundTripsAndTruncatedBindsFail) {
  Bind bind;
  bind.maxXmit = bind.maxRecv = 4280;
  ContextElement e;
  e.contextId = 7;
  ASSERT_TRUE(ParseUuid("704d3ef4-f563-4eb1-bd99-5bd8835679f4", e.abstract.uuid));
  e.abstract.major = 1;
  e.transfers = {NdrSyntax()};
  bind.contexts = {e};
  // In the body the first UUID starts at offset 16: two 2-byte sizes, a 4-byte group id, a count
  // padded to 4 bytes, then the context's id, transfer count and padding in 4 more.
  std::string pdu = BuildBind(9, bind);
  Header h;
  // The view points into pdu, so pdu has to stay alive and unchanged for as long as body is used.
  std::string_view body;
  ASSERT_TRUE(ParseHeader(pdu, h));
  ASSERT_TRUE(Body(pdu, h, body));
  Bind back;
  ASSERT_TRUE(ParseBind(body, back));
  ASSERT_EQ(back.contexts.size(), 1u);
  EXPECT_EQ(back.contexts[0].contextId, 7);
  EXPECT_EQ(back.contexts[0].abstract, e.abstract);
  EXPECT_EQ(back.contexts[0].transfers[0], NdrSyntax());
  // The wire form of the interface UUID: time fields little-endian.
  EXPECT_EQ(0, memcmp(body.data() + 16, "\xf4\x3e\x4d\x70\x63\xf5\xb1\x4e\xbd\x99", 10));
  // Every proper prefix is tried, from empty to one byte short, so each read in the parser meets
  // the end of its input at least once.
  for (size_t cut = 0; cut < body.size(); ++cut) EXPECT_FALSE(ParseBind(body.substr(0, cut), back)) << cut;
}

// A response fragment spends 16 bytes on the common header and 8 on its own, so 1024 leaves room
// for at most 1000 bytes of stub. The 10000 bytes therefore need ten fragments or more.
TEST(RpcPdu, LongStubDataIsCutIntoFragmentsWithFirstAndLastFlags) {
  std::string stub(10000, 'x');
  auto frags = BuildResponses(3, 0, stub, 1024);
  ASSERT_GT(frags.size(), 9u);
  std::string joined;
  for (size_t i = 0; i < frags.size(); ++i) {
    Header h;
    std::string_view body;
    ASSERT_TRUE(ParseHeader(frags[i], h));
    ASSERT_LE(h.fragLength, 1024);
    // Only the ends of the sequence carry a flag: the first flag at index 0, the last flag at the
    // final index, neither in between.
    EXPECT_EQ((h.flags & kFirstFrag) != 0, i == 0);
    EXPECT_EQ((h.flags & kLastFrag) != 0, i + 1 == frags.size());
    ASSERT_TRUE(Body(frags[i], h, body));
    Response r;
    ASSERT_TRUE(ParseResponse(body, r));
    // Joining the stubs in order shows that no byte is lost, repeated or moved at a cut.
    joined.append(r.stub);
  }
  EXPECT_EQ(joined, stub);
}

TEST(RpcPdu, PipeReaderRefusesChunksBeyondTheData) {
  // count 5 but only 3 bytes follow.
  const unsigned char bad[] = {0, 0, 0, 0, 5, 0, 0, 0, 'a', 'b', 'c'};
  // The last argument is the offset at which reading starts, so the four leading zero bytes are
  // skipped and the count 5 is the first thing read.
  platform::NdrBytePipeReader r(bad, sizeof bad, 4);
  unsigned char buf[16];
  unsigned long n = 0;
  EXPECT_FALSE(r.Pull(buf, sizeof buf, &n));
  // A chunk larger than the pull's room comes in pieces; then the end.
  std::string data(4, '\0');
  // The writer appends to what the string already holds, so the chunk begins after the four zero
  // bytes and the reader below starts at 4 as well.
  platform::NdrBytePipeWriter w(data);
  w.Push(reinterpret_cast<const unsigned char*>("hello"), 5);
  // An empty push writes the zero count that ends the pipe; without it the reader would run out of
  // data before finding an end.
  w.Push(nullptr, 0);
  platform::NdrBytePipeReader ok(reinterpret_cast<const unsigned char*>(data.data()), data.size(), 4);
  std::string got;
  for (;;) {
    // With room for 2 bytes, "hello" takes at least three pulls. A pull that succeeds with n at 0
    // is the end of the pipe, while a broken pipe makes the pull itself fail.
    ASSERT_TRUE(ok.Pull(buf, 2, &n));
    if (n == 0) break;
    got.append(reinterpret_cast<char*>(buf), n);
  }
  EXPECT_EQ(got, "hello");
  EXPECT_TRUE(ok.ended());
}

// ---- A served interface.

bool g_refuse = false;

// Procedure 0 of the interface. It reads the request pipe to its end, upper-cases the text and
// answers with a single chunk, the same shape Pipe() produces, so a test can compare whole replies
// byte for byte.
void RPC_ENTRY EchoUpper(PRPC_MESSAGE msg) {
  platform::NdrBytePipeReader in(static_cast<const unsigned char*>(msg->Buffer), msg->BufferLength, 0);
  std::string text, out;
  unsigned char buf[64];
  unsigned long n = 0;
  while (in.Pull(buf, sizeof buf, &n) && n) text.append(reinterpret_cast<char*>(buf), n);
  // The loop above stops both at the proper end and on a failed pull; ended() tells the two apart,
  // and a broken pipe becomes a fault for the caller.
  if (!in.ended()) RpcRaiseException(RPC_X_BAD_STUB_DATA);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (auto& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  platform::NdrBytePipeWriter w(out);
  w.Push(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()));
  w.Push(nullptr, 0);
  // The length has to be set before I_RpcGetBuffer, which takes the size of the reply buffer from
  // it. The request has been fully read by then, so msg->Buffer may change.
  msg->BufferLength = static_cast<UINT>(out.size());
  ASSERT_EQ(I_RpcGetBuffer(msg), RPC_S_OK);
  memcpy(msg->Buffer, out.data(), out.size());
}

// Procedure 1: it exists only to show how an exception in a manager routine reaches the client.
void RPC_ENTRY Raise(PRPC_MESSAGE) { RpcRaiseException(RPC_X_BAD_STUB_DATA); }

// The position in this array is the procedure number a client sends, and the count in g_table has
// to match its length. Number 7, used below, lies outside it.
RPC_DISPATCH_FUNCTION g_functions[] = {EchoUpper, Raise};
RPC_DISPATCH_TABLE g_table = {2, g_functions, 0};
const GUID kEchoUuid = {0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00}};
// The NDR transfer syntax, version 2.0, named by both the server and the client interface.
const RPC_SYNTAX_IDENTIFIER kNdr = {{0x8a885d04, 0x1ceb, 0x11c9, {0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60}},
                                    {2, 0}};
RPC_SERVER_INTERFACE g_server = {sizeof(RPC_SERVER_INTERFACE), {kEchoUuid, {1, 2}}, kNdr, &g_table, 0, nullptr,
                                 nullptr, nullptr, 0};

// Security callback run for the interface. All outputs are null because only the status counts: a
// caller with no authentication gets an error here, and any status but RPC_S_OK turns the call
// away before the manager routine.
RPC_STATUS RPC_ENTRY AuthenticatedOnly(RPC_IF_HANDLE, void* context) {
  if (g_refuse) return RPC_S_ACCESS_DENIED;
  return RpcBindingInqAuthClientA(context, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The client's description of the same interface, with the version left open so that tests can ask
// for ones the server lacks.
RPC_CLIENT_INTERFACE Client(unsigned short major, unsigned short minor) {
  return {sizeof(RPC_CLIENT_INTERFACE), {kEchoUuid, {major, minor}}, kNdr, nullptr, 0, nullptr, 0, nullptr, 0};
}

// Marshals a text as one chunk and the end mark, for requests and for expected replies alike.
std::string Pipe(const std::string& text) {
  std::string out;
  platform::NdrBytePipeWriter w(out);
  w.Push(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()));
  w.Push(nullptr, 0);
  return out;
}

class RpcServer : public zdtest::FreshMachine {
 protected:
  // Registers the interface before listening starts, so no call can arrive for an interface not
  // yet known. TRUE makes the listen return at once and leaves the test thread free to be the
  // client. The flag is reset because it is global and an earlier test may have set it.
  void Serve(const char* protseq, const char* endpoint, unsigned maxCalls = 10) {
    g_refuse = false;
    ASSERT_EQ(RpcServerRegisterIfEx(&g_server, nullptr, nullptr, 0, maxCalls, AuthenticatedOnly), RPC_S_OK);
    ASSERT_EQ(RpcServerUseProtseqEpA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(protseq)), maxCalls,
                                     reinterpret_cast<RPC_CSTR>(const_cast<char*>(endpoint)), nullptr),
              RPC_S_OK);
    ASSERT_EQ(RpcServerListen(1, 1234, TRUE), RPC_S_OK);
  }
  // Stops, waits for the listen to end, and only then unregisters and removes the machine. The
  // results are ignored because a test may already have stopped the server itself.
  void TearDown() override {
    RpcMgmtStopServerListening(nullptr);
    RpcMgmtWaitServerListen();
    RpcServerUnregisterIf(nullptr, nullptr, FALSE);
    FreshMachine::TearDown();
  }
  RPC_STATUS Call(const std::string& binding, const RPC_CLIENT_INTERFACE& itf, unsigned opnum,
                  const std::string& request, std::string& reply, uint32_t& fault) {
    RPC_BINDING_HANDLE b = nullptr;
    RPC_STATUS s = RpcBindingFromStringBindingA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(binding.c_str())), &b);
    if (s != RPC_S_OK) return s;
    s = platform::RpcClientCall(b, &itf, opnum, request, reply, fault);
    // The handle is freed whether or not the call succeeded; the status was kept in s first.
    RpcBindingFree(&b);
    return s;
  }
};

TEST_F(RpcServer, LocalPipeCallersAreAuthenticatedAndServed) {
  Serve("ncacn_np", "\\pipe\\echo_np");
  std::string reply;
  uint32_t fault = 0;
  // A long text crosses several request fragments.
  std::string text(9000, 'q');
  text += "tail";
  ASSERT_EQ(Call("ncacn_np:[\\pipe\\echo_np]", Client(1, 0), 0, Pipe(text), reply, fault), RPC_S_OK)
      << fault;
  std::string upper = text;
  for (auto& c : upper) c = static_cast<char>(toupper(c));
  EXPECT_EQ(reply, Pipe(upper));
  // The manager's fault, an unknown procedure, a version the server has not.
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_np]", Client(1, 0), 1, "", reply, fault), RPC_S_CALL_FAILED);
  EXPECT_EQ(fault, static_cast<uint32_t>(RPC_X_BAD_STUB_DATA));
  // The table has two procedures, so 7 is out of range and the status says that the call did not
  // execute, unlike the fault above, which came from a running procedure.
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_np]", Client(1, 0), 7, "", reply, fault), RPC_S_CALL_FAILED_DNE);
  EXPECT_EQ(fault, kNcaOpRangeError);
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_np]", Client(1, 3), 0, Pipe("x"), reply, fault), RPC_S_UNKNOWN_IF);
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_np]", Client(2, 0), 0, Pipe("x"), reply, fault), RPC_S_UNKNOWN_IF);
  // The security callback refusing: access denied, the manager never runs.
  g_refuse = true;
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_np]", Client(1, 0), 0, Pipe("x"), reply, fault), RPC_S_CALL_FAILED_DNE);
  EXPECT_EQ(fault, kRpcAccessDenied);
}

TEST_F(RpcServer, TcpCallersAreUnauthenticatedAndRefusedByTheCallback) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Rpc\\LoopbackPorts", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD any = 0;
  // The value has to be in the registry before Serve opens the endpoint. The port really used is
  // read back with RpcTcpPortOf, and it need not be 4101.
  RegSetValueExW(key, u"4101", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&any), sizeof any);
  RegCloseKey(key);
  Serve("ncacn_ip_tcp", "4101");
  unsigned port = platform::RpcTcpPortOf("4101");
  ASSERT_NE(port, 0u);
  std::string reply;
  uint32_t fault = 0;
  // g_refuse is false here, so the refusal comes from the callback's authentication query, which
  // finds no identity for a TCP caller.
  EXPECT_EQ(Call("ncacn_ip_tcp:127.0.0.1[4101]", Client(1, 0), 0, Pipe("x"), reply, fault), RPC_S_CALL_FAILED_DNE);
  EXPECT_EQ(fault, kRpcAccessDenied);
  // The listen's end closes the endpoint. A listen started without waiting
  // is still waited for when it has ended before the wait.
  ASSERT_EQ(RpcMgmtStopServerListening(nullptr), RPC_S_OK);
  // Waits up to 200 times 10 ms for the port to disappear; the short sleep after it lets the
  // listen finish before anybody waits for it.
  for (int i = 0; i < 200 && platform::RpcTcpPortOf("4101") != 0; ++i) usleep(10000);
  usleep(50000);
  // The first wait collects the listen that has already ended; the second finds nothing left to
  // wait for.
  ASSERT_EQ(RpcMgmtWaitServerListen(), RPC_S_OK);
  EXPECT_EQ(RpcMgmtWaitServerListen(), RPC_S_NOT_LISTENING);
  EXPECT_EQ(platform::RpcTcpPortOf("4101"), 0u);
  EXPECT_EQ(RpcMgmtStopServerListening(nullptr), RPC_S_NOT_LISTENING);
}

// The endpoint allows two connections, so a and b take both places and c has to be closed by the
// server without having sent a byte.
TEST_F(RpcServer, ConnectionsBeyondTheEndpointsLimitAreClosed) {
  Serve("ncacn_np", "\\pipe\\echo_busy", 2);
  auto open = [&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = root_ + "/pipes/echo_busy";
    // The extra byte copies the terminating zero of the path.
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  };
  int a = open(), b = open();
  // Gives the server time to take the first two connections, so that the third is surely the one
  // over the limit.
  usleep(50000);
  int c = open();
  timeval tv{2, 0};
  // If the server kept the connection open, recv would fail with -1 after 2 seconds, not hang; 0
  // means an orderly close.
  setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char byte;
  EXPECT_EQ(recv(c, &byte, 1, 0), 0);  // closed by the server
  close(a);
  close(b);
  close(c);
}

// Each bad opening is sent on a connection of its own and must be answered by a close and nothing
// else. The proper call at the end shows that the server still works after all three.
TEST_F(RpcServer, HostileFirstPdusEndTheConnectionOnly) {
  Serve("ncacn_np", "\\pipe\\echo_hostile");
  const std::string hostile[] = {
      Header16(kRequest, 40, 0) + std::string(24, '\0'),  // a request before any bind
      Header16(kBind, 0xFFFF, 0),                         // a fragment beyond the limit
      std::string(16, '\xff'),
  };
  for (const auto& bytes : hostile) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = root_ + "/pipes/echo_hostile";
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[64];
    EXPECT_EQ(recv(fd, buf, sizeof buf, 0), 0);
    close(fd);
  }
  std::string reply;
  uint32_t fault = 0;
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_hostile]", Client(1, 0), 0, Pipe("ok"), reply, fault), RPC_S_OK);
  EXPECT_EQ(reply, Pipe("OK"));
}

}  // namespace
