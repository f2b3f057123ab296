// The RPC runtime: PDU parsing of hostile bytes, and a small interface
// served in this process and called through the runtime's client side.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/rpc/pdu.h"
#include "platform/rpc/rpc.h"
#include "platform/system/registry.h"
#include "tests/support/fresh_machine.h"

namespace {

using namespace platform::rpc;

// ---- PDUs.

std::string Header16(uint8_t type, uint16_t fragLength, uint16_t authLength, uint8_t drep0 = 0x10) {
  std::string h = {5, 0, static_cast<char>(type), 3, static_cast<char>(drep0), 0, 0, 0};
  h += static_cast<char>(fragLength & 0xFF);
  h += static_cast<char>(fragLength >> 8);
  h += static_cast<char>(authLength & 0xFF);
  h += static_cast<char>(authLength >> 8);
  h += std::string("\x01\x00\x00\x00", 4);
  return h;
}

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

TEST(RpcPdu, BindRoundTripsAndTruncatedBindsFail) {
  Bind bind;
  bind.maxXmit = bind.maxRecv = 4280;
  ContextElement e;
  e.contextId = 7;
  ASSERT_TRUE(ParseUuid("704d3ef4-f563-4eb1-bd99-5bd8835679f4", e.abstract.uuid));
  e.abstract.major = 1;
  e.transfers = {NdrSyntax()};
  bind.contexts = {e};
  std::string pdu = BuildBind(9, bind);
  Header h;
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
  for (size_t cut = 0; cut < body.size(); ++cut) EXPECT_FALSE(ParseBind(body.substr(0, cut), back)) << cut;
}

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
    EXPECT_EQ((h.flags & kFirstFrag) != 0, i == 0);
    EXPECT_EQ((h.flags & kLastFrag) != 0, i + 1 == frags.size());
    ASSERT_TRUE(Body(frags[i], h, body));
    Response r;
    ASSERT_TRUE(ParseResponse(body, r));
    joined.append(r.stub);
  }
  EXPECT_EQ(joined, stub);
}

TEST(RpcPdu, PipeReaderRefusesChunksBeyondTheData) {
  // count 5 but only 3 bytes follow.
  const unsigned char bad[] = {0, 0, 0, 0, 5, 0, 0, 0, 'a', 'b', 'c'};
  platform::NdrBytePipeReader r(bad, sizeof bad, 4);
  unsigned char buf[16];
  unsigned long n = 0;
  EXPECT_FALSE(r.Pull(buf, sizeof buf, &n));
  // A chunk larger than the pull's room comes in pieces; then the end.
  std::string data(4, '\0');
  platform::NdrBytePipeWriter w(data);
  w.Push(reinterpret_cast<const unsigned char*>("hello"), 5);
  w.Push(nullptr, 0);
  platform::NdrBytePipeReader ok(reinterpret_cast<const unsigned char*>(data.data()), data.size(), 4);
  std::string got;
  for (;;) {
    ASSERT_TRUE(ok.Pull(buf, 2, &n));
    if (n == 0) break;
    got.append(reinterpret_cast<char*>(buf), n);
  }
  EXPECT_EQ(got, "hello");
  EXPECT_TRUE(ok.ended());
}

// ---- A served interface.

bool g_refuse = false;

// The threads that ran the echo calls.
std::mutex g_servingMutex;
std::set<pid_t> g_servingThreads;

void RPC_ENTRY EchoUpper(PRPC_MESSAGE msg) {
  {
    std::lock_guard<std::mutex> lock(g_servingMutex);
    g_servingThreads.insert(static_cast<pid_t>(syscall(SYS_gettid)));
  }
  platform::NdrBytePipeReader in(static_cast<const unsigned char*>(msg->Buffer), msg->BufferLength, 0);
  std::string text, out;
  unsigned char buf[64];
  unsigned long n = 0;
  while (in.Pull(buf, sizeof buf, &n) && n) text.append(reinterpret_cast<char*>(buf), n);
  if (!in.ended()) RpcRaiseException(RPC_X_BAD_STUB_DATA);
  for (auto& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  platform::NdrBytePipeWriter w(out);
  w.Push(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()));
  w.Push(nullptr, 0);
  msg->BufferLength = static_cast<UINT>(out.size());
  ASSERT_EQ(I_RpcGetBuffer(msg), RPC_S_OK);
  memcpy(msg->Buffer, out.data(), out.size());
}

void RPC_ENTRY Raise(PRPC_MESSAGE) { RpcRaiseException(RPC_X_BAD_STUB_DATA); }

RPC_DISPATCH_FUNCTION g_functions[] = {EchoUpper, Raise};
RPC_DISPATCH_TABLE g_table = {2, g_functions, 0};
const GUID kEchoUuid = {0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00}};
const RPC_SYNTAX_IDENTIFIER kNdr = {{0x8a885d04, 0x1ceb, 0x11c9, {0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60}},
                                    {2, 0}};
RPC_SERVER_INTERFACE g_server = {sizeof(RPC_SERVER_INTERFACE), {kEchoUuid, {1, 2}}, kNdr, &g_table, 0, nullptr,
                                 nullptr, nullptr, 0};

// What the last call's RpcBindingInqAuthClientA answered.
std::atomic<RPC_STATUS> g_inquiry{RPC_S_OK};
std::atomic<ULONG> g_level{0};

RPC_STATUS RPC_ENTRY Callback(RPC_IF_HANDLE, void* context) {
  ULONG level = 99, service = 99;
  g_inquiry = RpcBindingInqAuthClientA(context, nullptr, nullptr, &level, &service, nullptr);
  g_level = level;
  return g_refuse ? RPC_S_ACCESS_DENIED : RPC_S_OK;
}

RPC_CLIENT_INTERFACE Client(unsigned short major, unsigned short minor) {
  return {sizeof(RPC_CLIENT_INTERFACE), {kEchoUuid, {major, minor}}, kNdr, nullptr, 0, nullptr, 0, nullptr, 0};
}

std::string Pipe(const std::string& text) {
  std::string out;
  platform::NdrBytePipeWriter w(out);
  w.Push(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()));
  w.Push(nullptr, 0);
  return out;
}

class RpcServer : public zdtest::FreshMachine {
 protected:
  void Serve(const char* protseq, const char* endpoint, unsigned maxCalls = 10) {
    g_refuse = false;
    ASSERT_EQ(RpcServerRegisterIfEx(&g_server, nullptr, nullptr, 0, maxCalls, Callback), RPC_S_OK);
    ASSERT_EQ(RpcServerUseProtseqEpA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(protseq)), maxCalls,
                                     reinterpret_cast<RPC_CSTR>(const_cast<char*>(endpoint)), nullptr),
              RPC_S_OK);
    ASSERT_EQ(RpcServerListen(1, 1234, TRUE), RPC_S_OK);
  }
  void TearDown() override {
    RpcMgmtStopServerListening(nullptr);
    RpcMgmtWaitServerListen();
    RpcServerUnregisterIf(nullptr, nullptr, FALSE);
    unsetenv("ZD_RPC_PDU_TIMEOUT_MS");
    FreshMachine::TearDown();
  }
  // A PDU must arrive whole within this time; set before Serve.
  void PduTime(int ms) { setenv("ZD_RPC_PDU_TIMEOUT_MS", std::to_string(ms).c_str(), 1); }
  int Open(const std::string& pipe) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = root_ + "/pipes/" + pipe;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << strerror(errno);
    return fd;
  }
  RPC_STATUS Call(const std::string& binding, const RPC_CLIENT_INTERFACE& itf, unsigned opnum,
                  const std::string& request, std::string& reply, uint32_t& fault) {
    RPC_BINDING_HANDLE b = nullptr;
    RPC_STATUS s = RpcBindingFromStringBindingA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(binding.c_str())), &b);
    if (s != RPC_S_OK) return s;
    s = platform::RpcClientCall(b, &itf, opnum, request, reply, fault);
    RpcBindingFree(&b);
    return s;
  }
};

// The bind of the echo interface 1.0 over NDR.
std::string EchoBind(uint32_t callId) {
  Bind bind;
  bind.maxXmit = bind.maxRecv = kMaxFragment;
  ContextElement e;
  memcpy(e.abstract.uuid, &kEchoUuid, 16);
  e.abstract.major = 1;
  e.transfers = {NdrSyntax()};
  bind.contexts = {e};
  return BuildBind(callId, bind);
}

// One whole PDU from fd within `ms`; false when the peer closed first or
// time ran out.
bool ReadAnswer(int fd, std::string& pdu, Header& h, int ms = 3000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  auto take = [&](size_t n) {
    while (pdu.size() < n) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) return false;
      char buf[4096];
      ssize_t got = recv(fd, buf, std::min(sizeof buf, n - pdu.size()), 0);
      if (got <= 0) return false;
      pdu.append(buf, static_cast<size_t>(got));
    }
    return true;
  };
  pdu.clear();
  return take(kHeaderSize) && ParseHeader(pdu, h) && take(h.fragLength);
}

// Whether the peer closes fd within `ms` (bytes before the close are
// skipped).
bool ClosedWithin(int fd, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, std::max(left, 0)) <= 0) return false;
    char buf[256];
    ssize_t got = recv(fd, buf, sizeof buf, 0);
    if (got <= 0) return true;
  }
}

TEST_F(RpcServer, LocalPipeCallersAreServedWithoutClaimingAuthentication) {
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
  // The kernel knows who is on the other end of a Unix socket, but no RPC
  // authentication was spoken, let alone packet privacy.
  EXPECT_EQ(g_inquiry.load(), RPC_S_BINDING_HAS_NO_AUTH);
  EXPECT_EQ(g_level.load(), static_cast<ULONG>(RPC_C_AUTHN_LEVEL_NONE));
  // The manager's fault, an unknown procedure, a version the server has not.
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_np]", Client(1, 0), 1, "", reply, fault), RPC_S_CALL_FAILED);
  EXPECT_EQ(fault, static_cast<uint32_t>(RPC_X_BAD_STUB_DATA));
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_np]", Client(1, 0), 7, "", reply, fault), RPC_S_CALL_FAILED_DNE);
  EXPECT_EQ(fault, kNcaOpRangeError);
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_np]", Client(1, 3), 0, Pipe("x"), reply, fault), RPC_S_UNKNOWN_IF);
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_np]", Client(2, 0), 0, Pipe("x"), reply, fault), RPC_S_UNKNOWN_IF);
  // The security callback refusing: access denied, the manager never runs.
  g_refuse = true;
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_np]", Client(1, 0), 0, Pipe("x"), reply, fault), RPC_S_CALL_FAILED_DNE);
  EXPECT_EQ(fault, kRpcAccessDenied);
}

TEST_F(RpcServer, TcpCallersAreServedUnauthenticatedOnLoopback) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Rpc\\LoopbackPorts", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD any = 0;
  RegSetValueExW(key, u"4101", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&any), sizeof any);
  RegCloseKey(key);
  Serve("ncacn_ip_tcp", "4101");
  unsigned port = platform::RpcTcpPortOf("4101");
  ASSERT_NE(port, 0u);
  std::string reply;
  uint32_t fault = 0;
  ASSERT_EQ(Call("ncacn_ip_tcp:127.0.0.1[4101]", Client(1, 0), 0, Pipe("tcp"), reply, fault), RPC_S_OK) << fault;
  EXPECT_EQ(reply, Pipe("TCP"));
  EXPECT_EQ(g_inquiry.load(), RPC_S_BINDING_HAS_NO_AUTH);
  // The listen's end closes the endpoint. A listen started without waiting
  // is still waited for when it has ended before the wait.
  ASSERT_EQ(RpcMgmtStopServerListening(nullptr), RPC_S_OK);
  for (int i = 0; i < 200 && platform::RpcTcpPortOf("4101") != 0; ++i) usleep(10000);
  usleep(50000);
  ASSERT_EQ(RpcMgmtWaitServerListen(), RPC_S_OK);
  EXPECT_EQ(RpcMgmtWaitServerListen(), RPC_S_NOT_LISTENING);
  EXPECT_EQ(platform::RpcTcpPortOf("4101"), 0u);
  EXPECT_EQ(RpcMgmtStopServerListening(nullptr), RPC_S_NOT_LISTENING);
}

TEST_F(RpcServer, APduMustArriveWholeWithinThePduTimeHoweverItTrickles) {
  PduTime(300);
  Serve("ncacn_np", "\\pipe\\echo_slow");
  int fd = Open("echo_slow");
  std::string bind = EchoBind(1);
  auto start = std::chrono::steady_clock::now();
  bool closed = false;
  // One byte every 100 ms: the PDU would take over 6 s, which the bound
  // tells from the PDU time with room for a machine busy with others.
  for (size_t i = 0; i < bind.size() && !closed; ++i) {
    if (send(fd, &bind[i], 1, MSG_NOSIGNAL) != 1) break;
    closed = ClosedWithin(fd, 100);
  }
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_TRUE(closed || ClosedWithin(fd, 1000));
  EXPECT_LT(took.count(), 3000);
  EXPECT_GE(took.count(), 250);
  close(fd);
}

TEST_F(RpcServer, IdleAndTricklingConnectionsShutOutNoCaller) {
  PduTime(500);
  Serve("ncacn_np", "\\pipe\\echo_crowd", 10);
  // Ten connections that bind and then say nothing.
  std::vector<int> idle;
  for (int i = 0; i < 10; ++i) {
    idle.push_back(Open("echo_crowd"));
    std::string bind = EchoBind(1), pdu;
    Header h;
    ASSERT_EQ(send(idle.back(), bind.data(), bind.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bind.size()));
    ASSERT_TRUE(ReadAnswer(idle.back(), pdu, h)) << "idle connection " << i;
    EXPECT_EQ(h.type, kBindAck);
  }
  // Ten that trickle a bind a byte at a time and come back when dropped.
  std::atomic<bool> stop{false};
  std::atomic<int> trickleDrops{0};
  std::vector<std::thread> tricklers;
  for (int i = 0; i < 10; ++i) {
    tricklers.emplace_back([&] {
      std::string bind = EchoBind(1);
      while (!stop) {
        int fd = Open("echo_crowd");
        for (size_t b = 0; !stop; b = (b + 1) % bind.size()) {
          if (send(fd, &bind[b], 1, MSG_NOSIGNAL) != 1 || ClosedWithin(fd, 30)) {
            ++trickleDrops;
            break;
          }
        }
        close(fd);
      }
    });
  }
  // Eight callers at work, more of them at once than the calls allowed.
  std::atomic<int> served{0};
  std::vector<std::thread> callers;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&, i] {
      for (int n = 0; n < 25; ++n) {
        std::string text = "caller " + std::to_string(i) + " call " + std::to_string(n), reply, upper = text;
        for (auto& c : upper) c = static_cast<char>(toupper(c));
        uint32_t fault = 0;
        RPC_STATUS st = Call("ncacn_np:[\\pipe\\echo_crowd]", Client(1, 0), 0, Pipe(text), reply, fault);
        EXPECT_EQ(st, RPC_S_OK) << text << ": fault " << fault;
        if (st == RPC_S_OK && reply == Pipe(upper)) ++served;
      }
    });
  }
  for (auto& t : callers) t.join();
  // Tricklers are dropped once their PDU's time is up.
  while (trickleDrops < 10 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) usleep(10000);
  stop = true;
  for (auto& t : tricklers) t.join();
  EXPECT_EQ(served.load(), 200);
  EXPECT_GE(trickleDrops.load(), 10);
  for (int fd : idle) {
    EXPECT_FALSE(ClosedWithin(fd, 0));  // nobody needed their places
    close(fd);
  }
}

TEST_F(RpcServer, AFullEndpointMakesRoomByLettingTheLongestIdleConnectionGo) {
  // Room for 32 connections, all taken by connections that hold no call.
  PduTime(600);
  Serve("ncacn_np", "\\pipe\\echo_full", 2);
  std::vector<int> idle;
  for (int i = 0; i < 32; ++i) {
    idle.push_back(Open("echo_full"));
    std::string bind = EchoBind(1), pdu;
    Header h;
    ASSERT_EQ(send(idle.back(), bind.data(), bind.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bind.size()));
    ASSERT_TRUE(ReadAnswer(idle.back(), pdu, h)) << "idle connection " << i;
  }
  // One of them ends: its place is free at once.
  close(idle[3]);
  idle.erase(idle.begin() + 3);
  std::string reply;
  uint32_t fault = 0;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Call("ncacn_np:[\\pipe\\echo_full]", Client(1, 0), 0, Pipe("one"), reply, fault), RPC_S_OK) << fault;
  EXPECT_EQ(reply, Pipe("ONE"));
  // Another caller, with the endpoint full again: the connection that has
  // waited longest makes room for it.
  idle.push_back(Open("echo_full"));
  std::string bind = EchoBind(1), pdu;
  Header h;
  ASSERT_EQ(send(idle.back(), bind.data(), bind.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bind.size()));
  ASSERT_TRUE(ReadAnswer(idle.back(), pdu, h));
  ASSERT_EQ(Call("ncacn_np:[\\pipe\\echo_full]", Client(1, 0), 0, Pipe("two"), reply, fault), RPC_S_OK) << fault;
  EXPECT_EQ(reply, Pipe("TWO"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(ClosedWithin(idle[0], 1000));
  for (size_t i = 1; i < idle.size(); ++i) EXPECT_FALSE(ClosedWithin(idle[i], 0)) << i;
  for (int fd : idle) close(fd);
}

// Connections are served by a pool of threads that are used again: call
// after call starts no thread after thread (a 32-bit build under qemu-i386
// keeps memory for every thread it ever started).
TEST_F(RpcServer, ConnectionsAreServedByAPoolOfThreadsUsedAgain) {
  Serve("ncacn_np", "\\pipe\\echo_pool", 1);
  auto call = [&](int n) {
    std::string reply;
    uint32_t fault = 0;
    ASSERT_EQ(Call("ncacn_np:[\\pipe\\echo_pool]", Client(1, 0), 0, Pipe("call"), reply, fault), RPC_S_OK) << n;
    EXPECT_EQ(reply, Pipe("CALL"));
  };
  for (int n = 0; n < 10; ++n) call(n);
  // The threads of this process once the server has served a few calls.
  std::set<pid_t> before;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec))
    before.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
  {
    std::lock_guard<std::mutex> lock(g_servingMutex);
    g_servingThreads.clear();
  }
  for (int n = 0; n < 40; ++n) call(n);
  std::lock_guard<std::mutex> lock(g_servingMutex);
  size_t started = 0;
  for (pid_t tid : g_servingThreads) started += !before.count(tid);
  EXPECT_LE(started, 2u) << "threads started for 40 calls, one after the other";
}

// One local process that connects to the pipe in a loop and holds what it
// gets, sending nothing, does not crowd out a caller: the endpoint takes
// every waiting connection at once and, full, lets the flooder's own
// oldest connection go. The caller is served (within 2 s, a call every
// 100 ms) at least 95 % of the time.
TEST_F(RpcServer, AFloodingProcessCrowdsNoCallerOutOfThePipe) {
  Serve("ncacn_np", "\\pipe\\echo_flood", 1);
  const std::string path = root_ + "/pipes/echo_flood";
  pid_t flooder = fork();
  ASSERT_GE(flooder, 0);
  if (flooder == 0) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    std::deque<int> held;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) break;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        continue;
      }
      held.push_back(fd);
      while (held.size() > 400) {  // within its descriptors, the oldest go
        close(held.front());
        held.pop_front();
      }
    }
    _exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the flood is on
  int served = 0, tried = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  for (; tried < 40 && std::chrono::steady_clock::now() < until; ++tried) {
    auto start = std::chrono::steady_clock::now();
    std::string reply;
    uint32_t fault = 0;
    RPC_STATUS st = Call("ncacn_np:[\\pipe\\echo_flood]", Client(1, 0), 0, Pipe("call"), reply, fault);
    if (st == RPC_S_OK && reply == Pipe("CALL") && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
      ++served;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(flooder, SIGKILL);
  waitpid(flooder, nullptr, 0);
  EXPECT_GE(served * 100, 40 * 95) << served << " of " << tried << " calls served";
}

TEST_F(RpcServer, HostileFirstPdusGetARefusalAndEndTheConnectionOnly) {
  Serve("ncacn_np", "\\pipe\\echo_hostile");
  std::string bigEndianBind = EchoBind(7);
  bigEndianBind[4] = 0x00;  // big-endian integers: the lengths and call id swapped
  std::swap(bigEndianBind[8], bigEndianBind[9]);
  std::swap(bigEndianBind[12], bigEndianBind[15]);
  std::swap(bigEndianBind[13], bigEndianBind[14]);
  std::string bigEndianRequest = Header16(kRequest, 0, 0, 0x00) + std::string(8, '\0');
  bigEndianRequest[8] = 0;
  bigEndianRequest[9] = 24;
  struct Case {
    const char* what;
    std::string bytes;
    uint8_t type;           // of the answer
    uint32_t reasonOrCode;  // the bind_nak's reason or the fault's status
    uint32_t callId;
  } cases[] = {
      {"a request before any bind", Header16(kRequest, 40, 0) + std::string(24, '\0'), kFault, kNcaProtocolError, 1},
      {"a fragment beyond the limit", Header16(kBind, 0xFFFF, 0), kBindNak, kNakReasonLocalLimitExceeded, 1},
      {"no header at all", std::string(16, '\xff'), kBindNak, kNakReasonProtocolVersion, 0},
      {"a big-endian bind", bigEndianBind, kBindNak, kNakReasonNotSpecified, 7},
      {"a big-endian request", bigEndianRequest, kFault, kNcaProtocolError, 0x01000000},
  };
  for (const auto& c : cases) {
    int fd = Open("echo_hostile");
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    std::string pdu;
    Header h;
    ASSERT_TRUE(ReadAnswer(fd, pdu, h)) << c.what;
    EXPECT_EQ(h.type, c.type) << c.what;
    EXPECT_EQ(h.callId, c.callId) << c.what;
    std::string_view body;
    ASSERT_TRUE(Body(pdu, h, body)) << c.what;
    if (h.type == kFault) {
      Fault f;
      ASSERT_TRUE(ParseFault(body, f)) << c.what;
      EXPECT_EQ(f.status, c.reasonOrCode) << c.what;
      EXPECT_TRUE(h.flags & kDidNotExecute) << c.what;
    } else {
      ASSERT_GE(body.size(), 2u) << c.what;
      EXPECT_EQ(static_cast<uint8_t>(body[0]) | (static_cast<uint8_t>(body[1]) << 8), c.reasonOrCode) << c.what;
    }
    EXPECT_TRUE(ClosedWithin(fd, 2000)) << c.what;
    close(fd);
  }
  std::string reply;
  uint32_t fault = 0;
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_hostile]", Client(1, 0), 0, Pipe("ok"), reply, fault), RPC_S_OK);
  EXPECT_EQ(reply, Pipe("OK"));
}

TEST_F(RpcServer, StubDataOverTheLimitIsRefusedForGoodNotAsABusyServer) {
  Serve("ncacn_np", "\\pipe\\echo_big");
  std::string reply;
  uint32_t fault = 0;
  // The client sends every fragment; the server refuses the call once the
  // limit is crossed and takes the rest without a word.
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_big]", Client(1, 0), 0, Pipe(std::string((1 << 20) + 100, 'b')), reply,
                 fault),
            RPC_S_CALL_FAILED_DNE);
  EXPECT_EQ(fault, kNcaRemoteNoMemory);
  EXPECT_EQ(Call("ncacn_np:[\\pipe\\echo_big]", Client(1, 0), 0, Pipe("next"), reply, fault), RPC_S_OK);
  EXPECT_EQ(reply, Pipe("NEXT"));
}

}  // namespace
