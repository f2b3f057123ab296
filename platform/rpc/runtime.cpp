// The RPC runtime: server (interfaces, endpoints, listening, calls) and the
// client side, over Unix sockets (ncacn_np) and loopback TCP (ncacn_ip_tcp).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/rpc/pdu.h"
#include "platform/rpc/rpc.h"
#include "platform/system/module.h"
#include "platform/system/registry.h"

// GetProcAddress on the built-in modules finds this area's exports here.
ZD_LAYER_LIBRARY()

namespace platform {

namespace {

using namespace rpc;

constexpr size_t kMaxStubData = 1 << 20;
constexpr uint32_t kCallMagic = 0x43435052;     // "RPCC"
constexpr uint32_t kBindingMagic = 0x42435052;  // "RPCB"
// The client's time for each PDU of a call.
constexpr int kClientPduMs = 30000;
// The server's time for one whole PDU, from its first byte to its last (and
// for each answer it sends); ZD_RPC_PDU_TIMEOUT_MS sets another.
constexpr int kServerPduMs = 10000;
// The connections an endpoint keeps at once, per call of its MaxCalls.
constexpr unsigned kConnectionsPerCall = 16;
constexpr unsigned kMinConnections = 8;
// How long a refused connection is drained before it is closed, so that
// the refusal reaches its peer before the close resets the connection.
constexpr int kLingerMs = 250;
// Callers that wait in an endpoint's queue while it is full of calls.
constexpr int kBacklog = 128;

using Clock = std::chrono::steady_clock;

struct RpcFault {
  uint32_t status;
};

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

int ServerPduMs() {
  const char* v = getenv("ZD_RPC_PDU_TIMEOUT_MS");
  if (!v || !*v) return kServerPduMs;
  char* end = nullptr;
  long ms = strtol(v, &end, 10);
  return *end == '\0' && ms >= 10 && ms <= 3600000 ? static_cast<int>(ms) : kServerPduMs;
}

// ---- Sockets. Every wait has a deadline: a peer that sends or takes its
// bytes slowly gets no more time than one that sends nothing.

// Waits until fd is ready for `events` (or has failed or hung up, which the
// next recv or send reports); false once the deadline has passed.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

bool SendBy(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!WaitReady(fd, POLLOUT, deadline)) return false;
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool RecvBy(int fd, char* out, size_t n, Clock::time_point deadline) {
  while (n) {
    if (!WaitReady(fd, POLLIN, deadline)) return false;
    ssize_t got = recv(fd, out, n, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

enum class PduRead {
  kWhole,    // a whole PDU of ours
  kGone,     // the peer closed, failed or ran out of time
  kNotOurs,  // a header of another version or data representation, or no header
  kTooLong,  // a fragment longer than the reader takes
};

// One whole PDU, all of it by the deadline. With kNotOurs and kTooLong,
// `pdu` holds the header's bytes (fewer when the peer sent fewer).
PduRead ReadPdu(int fd, std::string& pdu, Header& h, size_t maxFragment, Clock::time_point deadline) {
  pdu.assign(kHeaderSize, '\0');
  if (!RecvBy(fd, pdu.data(), kHeaderSize, deadline)) return PduRead::kGone;
  if (!ParseHeader(pdu, h)) return PduRead::kNotOurs;
  if (h.fragLength > maxFragment) return PduRead::kTooLong;
  pdu.resize(h.fragLength);
  return RecvBy(fd, pdu.data() + kHeaderSize, h.fragLength - kHeaderSize, deadline) ? PduRead::kWhole
                                                                                    : PduRead::kGone;
}

// Sends a last answer and closes the sending side, then drains what the
// peer still sends for a moment: closing with unread bytes would reset the
// connection and could lose the answer on its way.
void AnswerAndLinger(int fd, std::string_view answer) {
  auto deadline = After(kLingerMs);
  if (!SendBy(fd, answer, deadline)) return;
  shutdown(fd, SHUT_WR);
  char sink[512];
  while (WaitReady(fd, POLLIN, deadline)) {
    ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
  }
}

std::string Lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// "\pipe\NAME" -> the socket's path; empty when the endpoint is not one.
std::string PipeSocketPath(std::string_view endpoint) {
  constexpr std::string_view kPrefix = "\\pipe\\";
  if (endpoint.size() <= kPrefix.size() || Lower(std::string(endpoint.substr(0, kPrefix.size()))) != kPrefix)
    return {};
  std::string_view name = endpoint.substr(kPrefix.size());
  if (name.size() > 64) return {};
  for (char c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-' && c != '$') return {};
  if (name == "." || name == "..") return {};
  std::string area = MachineArea("pipes");
  if (area.empty()) return {};
  std::string path = area + "/" + Lower(std::string(name));
  return path.size() < sizeof(sockaddr_un{}.sun_path) ? path : std::string();
}

bool ParsePort(std::string_view endpoint, unsigned& port) {
  if (endpoint.empty() || endpoint.size() > 5) return false;
  unsigned v = 0;
  for (char c : endpoint) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v == 0 || v > 65535) return false;
  port = v;
  return true;
}

std::string TcpPortFile(std::string_view endpoint) {
  std::string area = MachineArea("rpc");
  return area.empty() ? area : area + "/tcp-" + std::string(endpoint);
}

// The loopback port to serve an endpoint on: the machine setting, else the
// endpoint itself.
unsigned ConfiguredPort(std::string_view endpoint, unsigned port) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Rpc\\LoopbackPorts", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return port;
  std::u16string name = FromUtf8(endpoint);
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && value <= 65535)
    port = value;
  RegCloseKey(key);
  return port;
}

// ---- Server state.

struct Interface {
  RPC_SERVER_INTERFACE* spec = nullptr;
  void* epv = nullptr;
  RPC_IF_CALLBACK_FN callback = nullptr;
  unsigned flags = 0;
};

struct Endpoint;

// A connection to an endpoint, from its accept to its close. Its fields
// change under the server's mutex; its thread alone reads and writes fd,
// and closes it once the record has left the endpoint's list.
struct Connection {
  int fd = -1;
  Endpoint* ep = nullptr;
  // When it last completed a PDU (or was accepted).
  Clock::time_point lastActive;
  // Holds a call: waiting for a call slot or running the call.
  bool inCall = false;
  // Told to go (its socket shut down): no longer counted.
  bool dropped = false;
  // The process at the other end, where the transport tells it (a local
  // pipe); 0 when it does not.
  pid_t peer = 0;
};

struct Endpoint {
  std::string protseq, endpoint;
  bool pipe = false;
  unsigned maxCalls = 0;
  int fd = -1;
  std::string socketPath;  // ncacn_np
  unsigned port = 0;       // ncacn_ip_tcp, the port in use
  std::vector<std::shared_ptr<Connection>> connections;
  struct Waiting {
    int fd;
    pid_t peer;
  };
  std::deque<Waiting> waiting;  // accepted, waiting for room
  unsigned ConnectionLimit() const { return std::max(maxCalls * kConnectionsPerCall, kMinConnections); }
};

struct Server {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Interface> interfaces;
  std::vector<std::unique_ptr<Endpoint>> endpoints;
  bool listening = false;
  bool stopping = false;
  // A listen started without waiting stays to be waited for: its end may
  // come before the caller's RpcMgmtWaitServerListen, which still succeeds.
  bool unwaited = false;
  int stopPipe[2] = {-1, -1};
  unsigned callLimit = 0;
  unsigned activeCalls = 0;
  // Connections admitted and not yet done (queued for a worker or served).
  int connectionThreads = 0;
  // The pool of threads that serve connections, one connection at a time
  // each: admitted connections wait in `ready` for one. Its threads stay
  // for the life of the process and are used again, so that neither a
  // flood of connections nor a long run starts thread after thread.
  std::deque<std::shared_ptr<Connection>> ready;
  std::condition_variable work;
  size_t workers = 0;
  size_t idleWorkers = 0;
  int pduMs = kServerPduMs;
  uint32_t nextAssocGroup = 0x1000;
};

Server& S() {
  static Server* s = [] {
    auto* made = new Server;
    // A child of fork has none of the pool's threads.
    pthread_atfork(nullptr, nullptr, [] {
      Server& child = S();
      child.workers = child.idleWorkers = 0;
    });
    return made;
  }();
  return *s;
}

// What a call's binding handle stands for.
struct CallContext {
  uint32_t magic = kCallMagic;
  std::string reply;
};

CallContext* CallOf(RPC_BINDING_HANDLE h) {
  auto* c = static_cast<CallContext*>(h);
  return c && c->magic == kCallMagic ? c : nullptr;
}

void CloseEndpoint(Endpoint& ep) {
  if (ep.fd < 0) return;
  close(ep.fd);
  ep.fd = -1;
  if (ep.pipe) {
    unlink(ep.socketPath.c_str());
  } else {
    std::string file = TcpPortFile(ep.endpoint);
    if (!file.empty()) unlink(file.c_str());
  }
}

RPC_STATUS OpenEndpoint(Endpoint& ep) {
  if (ep.fd >= 0) return RPC_S_OK;
  if (ep.pipe) {
    ep.socketPath = PipeSocketPath(ep.endpoint);
    if (ep.socketPath.empty()) return RPC_S_INVALID_ENDPOINT_FORMAT;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, ep.socketPath.c_str(), ep.socketPath.size() + 1);
    // A socket left by a server that is gone is taken over; a live one is not.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
      bool live = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      close(probe);
      if (live) return RPC_S_DUPLICATE_ENDPOINT;
    }
    unlink(ep.socketPath.c_str());
    std::string area = ep.socketPath.substr(0, ep.socketPath.rfind('/'));
    struct stat st{};
    if (stat(area.c_str(), &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 022))
      chmod(area.c_str(), st.st_mode & 07755);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return RPC_S_OUT_OF_MEMORY;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, kBacklog) != 0) {
      close(fd);
      return RPC_S_DUPLICATE_ENDPOINT;
    }
    // Every user of the machine may call (connecting takes write access to
    // the socket); the folder is kept writable by its owner only, so that
    // nobody else can take an endpoint's place or remove it.
    chmod(ep.socketPath.c_str(), 0666);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);  // the listener takes all that wait, then stops
    ep.fd = fd;
    return RPC_S_OK;
  }
  unsigned port = 0;
  if (!ParsePort(ep.endpoint, port)) return RPC_S_INVALID_ENDPOINT_FORMAT;
  port = ConfiguredPort(ep.endpoint, port);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return RPC_S_OUT_OF_MEMORY;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, kBacklog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return RPC_S_DUPLICATE_ENDPOINT;
  }
  ep.port = ntohs(addr.sin_port);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  ep.fd = fd;
  // The port and the serving process: a file left by a server that was
  // killed is known as such and not handed to clients.
  std::string file = TcpPortFile(ep.endpoint), text = std::to_string(ep.port) + " " + std::to_string(getpid());
  if (!file.empty()) WriteFileAtomic(file, text.data(), text.size());
  return RPC_S_OK;
}

bool Matches(const RPC_SERVER_INTERFACE* spec, const SyntaxId& id) {
  return memcmp(&spec->InterfaceId.SyntaxGUID, id.uuid, 16) == 0 &&
         spec->InterfaceId.SyntaxVersion.MajorVersion == id.major &&
         id.minor <= spec->InterfaceId.SyntaxVersion.MinorVersion;
}

// The answer to a bind or alter_context.
std::string AnswerBind(const Header& h, std::string_view body, const Endpoint& ep, bool alter,
                       std::map<uint16_t, RPC_SERVER_INTERFACE*>& contexts, uint16_t& maxXmit) {
  Bind bind;
  if (!ParseBind(body, bind) || bind.maxRecv < 64) return BuildBindNak(h.callId, kNakReasonNotSpecified);
  if (h.authLength) return BuildBindNak(h.callId, kNakReasonAuthTypeNotRecognized);
  BindAck ack;
  maxXmit = std::min<uint16_t>(bind.maxRecv, kMaxFragment);
  ack.maxXmit = maxXmit;
  ack.maxRecv = kMaxFragment;
  Server& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    ack.assocGroup = bind.assocGroup ? bind.assocGroup : s.nextAssocGroup++;
    for (const auto& e : bind.contexts) {
      ContextResult r;
      r.result = kProviderRejection;
      r.reason = kReasonAbstractSyntaxNotSupported;
      for (const auto& itf : s.interfaces) {
        if (!Matches(itf.spec, e.abstract)) continue;
        r.reason = kReasonTransferSyntaxesNotSupported;
        for (const auto& t : e.transfers) {
          if (t == NdrSyntax()) {
            r.result = kAcceptance;
            r.reason = 0;
            r.transfer = t;
            contexts[e.contextId] = itf.spec;
          }
        }
        break;
      }
      ack.results.push_back(r);
    }
  }
  if (!alter) ack.secondaryAddress = ep.pipe ? "\\PIPE\\" + ep.endpoint.substr(6) : std::to_string(ep.port);
  return BuildBindAck(h.callId, ack, alter ? kAlterContextResp : kBindAck);
}

// Runs one call; the PDUs to send back. The call holds one of the server's
// call slots while it runs; when all are taken it waits for one until the
// deadline, and only then gets RPC_S_SERVER_TOO_BUSY.
std::vector<std::string> RunCall(uint32_t callId, uint16_t contextId, uint16_t opnum, std::string& stub,
                                 RPC_SERVER_INTERFACE* spec, CallContext& ctx, uint16_t maxXmit,
                                 Connection& conn, Clock::time_point deadline) {
  Server& s = S();
  Interface itf;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find_if(s.interfaces.begin(), s.interfaces.end(), [&](const Interface& i) { return i.spec == spec; });
    if (it == s.interfaces.end()) return {BuildFault(callId, contextId, kNcaUnknownInterface, true)};
    itf = *it;
  }
  if (!itf.spec->DispatchTable || opnum >= itf.spec->DispatchTable->DispatchTableCount)
    return {BuildFault(callId, contextId, kNcaOpRangeError, true)};
  if (itf.callback && itf.callback(itf.spec, &ctx) != RPC_S_OK)
    return {BuildFault(callId, contextId, kRpcAccessDenied, true)};
  // No authentication service is spoken: no caller is authenticated.
  if (itf.flags & RPC_IF_ALLOW_SECURE_ONLY) return {BuildFault(callId, contextId, kRpcAccessDenied, true)};
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    conn.inCall = true;
    bool slot = s.changed.wait_until(lock, deadline, [&] { return s.activeCalls < s.callLimit || s.stopping; });
    if (!slot || s.stopping) {
      conn.inCall = false;
      return {BuildFault(callId, contextId, kRpcServerTooBusy, true)};
    }
    ++s.activeCalls;
  }
  RPC_MESSAGE msg{};
  msg.Handle = &ctx;
  msg.DataRepresentation = 0x10;
  msg.Buffer = stub.data();
  msg.BufferLength = static_cast<UINT>(stub.size());
  msg.ProcNum = opnum;
  msg.TransferSyntax = &itf.spec->TransferSyntax;
  msg.RpcInterfaceInformation = itf.spec;
  msg.ReservedForRuntime = &ctx;
  msg.ManagerEpv = itf.epv ? itf.epv : itf.spec->DefaultManagerEpv;
  uint32_t fault = 0;
  ctx.reply.clear();
  try {
    itf.spec->DispatchTable->DispatchTable[opnum](&msg);
  } catch (const RpcFault& f) {
    fault = f.status ? f.status : kNcaFaultUnspecified;
  } catch (...) {
    fault = kNcaFaultUnspecified;
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    --s.activeCalls;
    conn.inCall = false;
    conn.lastActive = Clock::now();
    s.changed.notify_all();
  }
  if (fault) return {BuildFault(callId, contextId, fault, false)};
  std::string_view reply;
  if (msg.Buffer == ctx.reply.data() && msg.BufferLength <= ctx.reply.size())
    reply = std::string_view(ctx.reply).substr(0, msg.BufferLength);
  return BuildResponses(callId, contextId, reply, maxXmit);
}

// Waits, without a time limit, until the peer sends the first byte of its
// next PDU; false when it has closed or the connection was shut down.
bool WaitForPdu(int fd) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    char byte;
    ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return got > 0;
  }
}

void Serve(std::shared_ptr<Connection> conn) {
  Server& s = S();
  const int fd = conn->fd;
  Endpoint* ep = conn->ep;
  int pduMs;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    pduMs = s.pduMs;
  }
  CallContext ctx;
  std::map<uint16_t, RPC_SERVER_INTERFACE*> contexts;
  uint16_t maxXmit = kMaxFragment;
  bool bound = false;
  std::string pdu, stub;
  uint32_t gathering = 0;  // call id of the request being gathered
  bool gatheringOk = false;
  uint32_t discarding = 0;  // call id of a request too large to take
  bool discardingOn = false;
  Header h;
  // Between PDUs a connection holds nothing and may wait; a PDU, once
  // begun, must arrive whole within the PDU time.
  while (WaitForPdu(fd)) {
    auto deadline = After(pduMs);
    PduRead read = ReadPdu(fd, pdu, h, kMaxFragment, deadline);
    if (read == PduRead::kGone) break;
    if (read != PduRead::kWhole) {
      AnswerAndLinger(fd, BuildRefusal(pdu, read == PduRead::kTooLong));
      break;
    }
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      conn->lastActive = Clock::now();
    }
    deadline = After(pduMs);  // for the answer
    std::string_view body;
    if (!Body(pdu, h, body)) break;
    if (h.type == kBind || h.type == kAlterContext) {
      if (h.type == kBind && bound) {  // one association per connection
        AnswerAndLinger(fd, BuildBindNak(h.callId, kNakReasonNotSpecified));
        break;
      }
      std::string answer = AnswerBind(h, body, *ep, h.type == kAlterContext, contexts, maxXmit);
      bound = bound || (h.type == kBind && answer[2] == kBindAck);
      if (!SendBy(fd, answer, deadline)) break;
      continue;
    }
    if (h.type == kAuth3 || h.type == kCancel || h.type == kOrphaned || h.type == kShutdown) {
      if (h.type == kOrphaned) gatheringOk = false;
      continue;
    }
    if (h.type != kRequest || !bound) {
      AnswerAndLinger(fd, BuildFault(h.callId, 0, kNcaProtocolError, true));
      break;
    }
    Request req;
    if (!ParseRequest(body, h, req) || h.authLength) {
      AnswerAndLinger(fd, BuildFault(h.callId, req.contextId, kNcaProtocolError, true));
      break;
    }
    if (discardingOn && h.callId == discarding && !(h.flags & kFirstFrag)) {
      // The rest of a request already refused as too large.
      if (h.flags & kLastFrag) discardingOn = false;
      continue;
    }
    discardingOn = false;
    if (h.flags & kFirstFrag) {
      gathering = h.callId;
      gatheringOk = true;
      stub.clear();
    } else if (!gatheringOk || h.callId != gathering) {
      AnswerAndLinger(fd, BuildFault(h.callId, req.contextId, kNcaProtocolError, true));
      break;
    }
    if (stub.size() + req.stub.size() > kMaxStubData) {
      // More stub data than the server takes: refused for good, not as a
      // busy server that a retry might find free.
      gatheringOk = false;
      stub.clear();
      stub.shrink_to_fit();
      discarding = h.callId;
      discardingOn = !(h.flags & kLastFrag);
      if (!SendBy(fd, BuildFault(h.callId, req.contextId, kNcaRemoteNoMemory, true), deadline)) break;
      continue;
    }
    stub.append(req.stub);
    if (!(h.flags & kLastFrag)) continue;
    gatheringOk = false;
    auto it = contexts.find(req.contextId);
    std::vector<std::string> answer =
        it == contexts.end()
            ? std::vector<std::string>{BuildFault(h.callId, req.contextId, kNcaUnknownInterface, true)}
            : RunCall(h.callId, req.contextId, req.opnum, stub, it->second, ctx, maxXmit, *conn, deadline);
    deadline = After(pduMs);
    bool sent = true;
    for (const auto& a : answer) sent = sent && SendBy(fd, a, deadline);
    if (!sent) break;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  std::erase(ep->connections, conn);
  close(fd);
  --s.connectionThreads;
  s.changed.notify_all();
}

// Whether the peer of a connection has gone (closed, with nothing left
// unread).
bool PeerGone(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
  char byte;
  return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

void Drop(Connection& c) {
  c.dropped = true;
  shutdown(c.fd, SHUT_RDWR);
}

unsigned Counted(const Endpoint& ep) {
  unsigned n = 0;
  for (const auto& c : ep.connections) n += !c->dropped;
  return n;
}

// A connection that may give up its place to a new one: it holds no call.
bool Yields(const Connection& c) { return !c.dropped && !c.inCall; }

// Makes room for one more connection, of `peer` (the server's mutex held):
// a connection whose peer has gone gives up its place first. Else, as soon
// as the room is full, a connection that holds no call goes: of the peer
// that holds the most connections, counting the new one (a process that
// floods the endpoint gives up its own places, not another caller's), the
// one that has gone longest without a PDU. False when none yields: the new
// caller waits.
bool MakeRoom(Endpoint& ep, pid_t peer) {
  unsigned limit = ep.ConnectionLimit();
  if (Counted(ep) < limit) return true;
  for (auto& c : ep.connections)
    if (!c->dropped && !c->inCall && PeerGone(c->fd)) Drop(*c);
  if (Counted(ep) < limit) return true;
  std::map<pid_t, unsigned> held;
  for (auto& c : ep.connections)
    if (!c->dropped) ++held[c->peer];
  ++held[peer];
  Connection* victim = nullptr;
  for (auto& c : ep.connections) {
    if (!Yields(*c)) continue;
    if (!victim || held[c->peer] > held[victim->peer] ||
        (held[c->peer] == held[victim->peer] && c->lastActive < victim->lastActive))
      victim = c.get();
  }
  if (!victim) return false;
  Drop(*victim);
  return true;
}

bool CanTake(const Endpoint& ep) {
  if (!ep.waiting.empty()) return false;
  if (Counted(ep) < ep.ConnectionLimit()) return true;
  return std::any_of(ep.connections.begin(), ep.connections.end(), [](const auto& c) { return Yields(*c); });
}

// The process at the other end of an accepted connection, where the
// transport tells it.
pid_t PeerOf(const Endpoint& ep, int fd) {
  if (!ep.pipe) return 0;
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : 0;
}

// A thread of the pool: serves the admitted connections in turn.
void Worker() {
  Server& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    ++s.idleWorkers;
    s.work.wait(lock, [&] { return !s.ready.empty(); });
    --s.idleWorkers;
    std::shared_ptr<Connection> conn = std::move(s.ready.front());
    s.ready.pop_front();
    lock.unlock();
    Serve(std::move(conn));
    lock.lock();
  }
}

// The pool's bound: a thread for every connection the endpoints keep at
// once, and a few for connections told to go that are still ending.
size_t WorkerLimit(const Server& s) {
  constexpr size_t kEndingConnections = 8;
  size_t limit = kEndingConnections;
  for (const auto& ep : s.endpoints) limit += ep->ConnectionLimit();
  return limit;
}

// Admits a connection (the server's mutex held): an idle thread of the
// pool takes it, or a new one while the pool is below its bound; else it
// waits for the next thread to be free.
void Admit(Endpoint& ep, int fd, pid_t peer) {
  Server& s = S();
  auto conn = std::make_shared<Connection>();
  conn->fd = fd;
  conn->ep = &ep;
  conn->peer = peer;
  conn->lastActive = Clock::now();
  ep.connections.push_back(conn);
  ++s.connectionThreads;
  s.ready.push_back(conn);
  if (s.ready.size() <= s.idleWorkers) {
    s.work.notify_one();
    return;
  }
  if (s.workers < WorkerLimit(s)) {
    try {
      std::thread(Worker).detach();
      ++s.workers;
      return;
    } catch (const std::system_error&) {
    }
  }
  if (s.workers > 0) return;
  // No thread to be had: the caller is turned away.
  s.ready.pop_back();
  std::erase(ep.connections, conn);
  --s.connectionThreads;
  close(fd);
}

RPC_STATUS ListenLoop() {
  Server& s = S();
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<Endpoint*> eps;
    bool waiting = false;  // an endpoint without room: look again soon
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      fds.push_back({s.stopPipe[0], POLLIN, 0});
      for (auto& ep : s.endpoints) {
        while (!ep->waiting.empty() && MakeRoom(*ep, ep->waiting.front().peer)) {
          Admit(*ep, ep->waiting.front().fd, ep->waiting.front().peer);
          ep->waiting.pop_front();
        }
        if (ep->fd < 0) continue;
        if (!CanTake(*ep)) {
          waiting = true;  // later callers wait in the socket's queue
          continue;
        }
        fds.push_back({ep->fd, POLLIN, 0});
        eps.push_back(ep.get());
      }
    }
    int n = poll(fds.data(), fds.size(), waiting ? 20 : 1000);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    if (fds[0].revents) break;
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      Endpoint* ep = eps[i - 1];
      // Every caller waiting in the socket's queue is taken at once, so that
      // a process that connects in a loop cannot keep the queue full.
      for (int taken = 0; taken < kBacklog; ++taken) {
        int fd = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
          // Out of descriptors: the caller stays queued; wait for some to go.
          if (errno == EMFILE || errno == ENFILE) usleep(20000);
          break;
        }
        pid_t peer = PeerOf(*ep, fd);
        std::lock_guard<std::mutex> lock(s.mutex);
        if (ep->waiting.empty() && MakeRoom(*ep, peer)) {
          Admit(*ep, fd, peer);
        } else {
          ep->waiting.push_back({fd, peer});  // room went meanwhile: first in when there is
          break;
        }
      }
    }
  }
  std::unique_lock<std::mutex> lock(s.mutex);
  s.stopping = true;
  for (auto& ep : s.endpoints) {
    CloseEndpoint(*ep);
    for (const Endpoint::Waiting& w : ep->waiting) close(w.fd);
    ep->waiting.clear();
    for (auto& c : ep->connections) Drop(*c);
  }
  s.changed.notify_all();
  s.changed.wait(lock, [&] { return s.connectionThreads == 0; });
  close(s.stopPipe[0]);
  close(s.stopPipe[1]);
  s.stopPipe[0] = s.stopPipe[1] = -1;
  s.listening = false;
  s.stopping = false;
  s.changed.notify_all();
  return RPC_S_OK;
}

// ---- Client.

struct Binding {
  uint32_t magic = kBindingMagic;
  std::string protseq, address, endpoint;
};

Binding* BindingOf(RPC_BINDING_HANDLE h) {
  auto* b = static_cast<Binding*>(h);
  return b && b->magic == kBindingMagic ? b : nullptr;
}

int Connect(const Binding& b, RPC_STATUS& status) {
  status = RPC_S_SERVER_UNAVAILABLE;
  if (b.protseq == "ncacn_np") {
    std::string path = PipeSocketPath(b.endpoint);
    if (path.empty()) {
      status = RPC_S_INVALID_ENDPOINT_FORMAT;
      return -1;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
  }
  unsigned port = 0;
  if (!ParsePort(b.endpoint, port)) {
    status = RPC_S_INVALID_ENDPOINT_FORMAT;
    return -1;
  }
  if (unsigned served = RpcTcpPortOf(b.endpoint)) port = served;
  if (!b.address.empty() && b.address != "127.0.0.1" && b.address != "localhost") {
    status = RPC_S_INVALID_NET_ADDR;
    return -1;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

SyntaxId SyntaxOf(const RPC_SYNTAX_IDENTIFIER& id) {
  SyntaxId s;
  memcpy(s.uuid, &id.SyntaxGUID, 16);
  s.major = id.SyntaxVersion.MajorVersion;
  s.minor = id.SyntaxVersion.MinorVersion;
  return s;
}

}  // namespace

bool NdrBytePipeReader::Pull(unsigned char* buf, unsigned long room, unsigned long* count) {
  *count = 0;
  if (ended_) return true;
  if (chunkLeft_ == 0) {
    size_t aligned = (offset_ + 3) & ~size_t{3};
    if (aligned > length_ || length_ - aligned < 4) return false;
    const unsigned char* p = data_ + aligned;
    size_t n = static_cast<size_t>(p[0]) | (static_cast<size_t>(p[1]) << 8) | (static_cast<size_t>(p[2]) << 16) |
               (static_cast<size_t>(p[3]) << 24);
    offset_ = aligned + 4;
    if (n > length_ - offset_) return false;
    if (n == 0) {
      ended_ = true;
      return true;
    }
    chunkLeft_ = n;
  }
  size_t take = std::min<size_t>(chunkLeft_, room);
  if (take) memcpy(buf, data_ + offset_, take);
  offset_ += take;
  chunkLeft_ -= take;
  *count = static_cast<unsigned long>(take);
  return true;
}

void NdrBytePipeWriter::Push(const unsigned char* buf, unsigned long count) {
  while (out_.size() % 4) out_.push_back('\0');
  uint32_t n = static_cast<uint32_t>(count);
  char b[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
               static_cast<char>(n >> 24)};
  out_.append(b, 4);
  if (count) out_.append(reinterpret_cast<const char*>(buf), count);
}

unsigned RpcTcpPortOf(std::string_view endpoint) {
  unsigned port = 0;
  std::string file = TcpPortFile(endpoint), text;
  if (file.empty() || !ParsePort(endpoint, port) || !ReadWholeFile(file, text)) return 0;
  unsigned served = 0;
  size_t space = text.find(' ');
  if (!ParsePort(std::string_view(text).substr(0, space), served)) return 0;
  if (space != std::string::npos) {
    long pid = strtol(text.c_str() + space + 1, nullptr, 10);
    if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
      unlink(file.c_str());  // its server is gone
      return 0;
    }
  }
  return served;
}

RPC_STATUS RpcClientCall(RPC_BINDING_HANDLE binding, const RPC_CLIENT_INTERFACE* ifspec, unsigned opnum,
                         std::string_view request, std::string& reply, uint32_t& fault) {
  reply.clear();
  fault = 0;
  Binding* b = BindingOf(binding);
  if (!b || !ifspec) return RPC_S_INVALID_BINDING;
  RPC_STATUS status;
  int fd = Connect(*b, status);
  if (fd < 0) return status;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  Bind bind;
  bind.maxXmit = bind.maxRecv = kMaxFragment;
  ContextElement e;
  e.contextId = 0;
  e.abstract = SyntaxOf(ifspec->InterfaceId);
  e.transfers.push_back(SyntaxOf(ifspec->TransferSyntax));
  bind.contexts.push_back(e);
  if (!SendBy(fd, BuildBind(1, bind), After(kClientPduMs))) return RPC_S_CALL_FAILED_DNE;
  std::string pdu;
  Header h;
  std::string_view body;
  if (ReadPdu(fd, pdu, h, 65535, After(kClientPduMs)) != PduRead::kWhole || !Body(pdu, h, body))
    return RPC_S_CALL_FAILED_DNE;
  if (h.type == kBindNak) return RPC_S_PROTOCOL_ERROR;
  BindAck ack;
  if (h.type != kBindAck || !ParseBindAck(body, ack) || ack.results.size() != 1) return RPC_S_PROTOCOL_ERROR;
  if (ack.results[0].result != kAcceptance)
    return ack.results[0].reason == kReasonTransferSyntaxesNotSupported ? RPC_S_UNSUPPORTED_TRANS_SYN
                                                                        : RPC_S_UNKNOWN_IF;
  uint16_t maxFragment = std::clamp<uint16_t>(ack.maxRecv, 64, kMaxFragment);
  for (const auto& r : BuildRequests(2, 0, static_cast<uint16_t>(opnum), request, maxFragment))
    if (!SendBy(fd, r, After(kClientPduMs))) return RPC_S_CALL_FAILED;
  for (;;) {
    if (ReadPdu(fd, pdu, h, 65535, After(kClientPduMs)) != PduRead::kWhole || !Body(pdu, h, body) ||
        h.callId != 2)
      return RPC_S_CALL_FAILED;
    if (h.type == kFault) {
      Fault f;
      if (!ParseFault(body, f)) return RPC_S_PROTOCOL_ERROR;
      fault = f.status;
      return (h.flags & kDidNotExecute) ? RPC_S_CALL_FAILED_DNE : RPC_S_CALL_FAILED;
    }
    Response resp;
    if (h.type != kResponse || !ParseResponse(body, resp)) return RPC_S_PROTOCOL_ERROR;
    if (reply.size() + resp.stub.size() > kMaxStubData) return RPC_S_PROTOCOL_ERROR;
    reply.append(resp.stub);
    if (h.flags & kLastFrag) return RPC_S_OK;
  }
}

}  // namespace platform

using namespace platform;

PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerRegisterIf(RPC_IF_HANDLE IfSpec, UUID* MgrTypeUuid, void* MgrEpv) {
  return RpcServerRegisterIfEx(IfSpec, MgrTypeUuid, MgrEpv, 0, RPC_C_LISTEN_MAX_CALLS_DEFAULT, nullptr);
}

PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerRegisterIf2(RPC_IF_HANDLE IfSpec, UUID* MgrTypeUuid, void* MgrEpv,
                                                       unsigned int Flags, unsigned int MaxCalls, unsigned int,
                                                       RPC_IF_CALLBACK_FN IfCallbackFn) {
  return RpcServerRegisterIfEx(IfSpec, MgrTypeUuid, MgrEpv, Flags, MaxCalls, IfCallbackFn);
}

PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerRegisterIfEx(RPC_IF_HANDLE IfSpec, UUID*, void* MgrEpv, unsigned int Flags,
                                                        unsigned int, RPC_IF_CALLBACK_FN IfCallback) {
  auto* spec = static_cast<RPC_SERVER_INTERFACE*>(IfSpec);
  if (!spec || spec->Length != sizeof(RPC_SERVER_INTERFACE)) return RPC_S_INVALID_BINDING;
  Server& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const auto& i : s.interfaces)
    if (i.spec == spec) return RPC_S_ALREADY_REGISTERED;
  s.interfaces.push_back({spec, MgrEpv, IfCallback, Flags});
  return RPC_S_OK;
}

PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerUnregisterIf(RPC_IF_HANDLE IfSpec, UUID*, unsigned int) {
  Server& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  size_t before = s.interfaces.size();
  std::erase_if(s.interfaces, [&](const Interface& i) { return !IfSpec || i.spec == IfSpec; });
  return s.interfaces.size() == before ? RPC_S_UNKNOWN_IF : RPC_S_OK;
}

PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerUseProtseqEpA(RPC_CSTR Protseq, unsigned int MaxCalls, RPC_CSTR Endpoint_,
                                                         void*) {
  if (!Protseq || !Endpoint_) return RPC_S_INVALID_RPC_PROTSEQ;
  std::string protseq = reinterpret_cast<const char*>(Protseq);
  std::string endpoint(reinterpret_cast<const char*>(Endpoint_), strnlen(reinterpret_cast<const char*>(Endpoint_), 256));
  if (protseq != "ncacn_np" && protseq != "ncacn_ip_tcp") return RPC_S_PROTSEQ_NOT_SUPPORTED;
  auto ep = std::make_unique<Endpoint>();
  ep->protseq = protseq;
  ep->endpoint = endpoint;
  ep->pipe = protseq == "ncacn_np";
  ep->maxCalls = MaxCalls ? std::min(MaxCalls, 1234u) : RPC_C_PROTSEQ_MAX_REQS_DEFAULT;
  Server& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const auto& e : s.endpoints)
    if (e->protseq == protseq && Lower(e->endpoint) == Lower(endpoint)) return RPC_S_DUPLICATE_ENDPOINT;
  RPC_STATUS status = OpenEndpoint(*ep);
  if (status != RPC_S_OK) return status;
  // The endpoint stays open from here on, as the port it was given is the
  // one a client reads: callers that connect before the server listens wait
  // in the socket's queue until it does.
  s.endpoints.push_back(std::move(ep));
  return RPC_S_OK;
}

PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerListen(unsigned int, unsigned int MaxCalls, unsigned int DontWait) {
  Server& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.listening) return RPC_S_ALREADY_LISTENING;
    if (s.endpoints.empty()) return RPC_S_NO_PROTSEQS_REGISTERED;
    unsigned endpointCalls = 0;
    for (auto& ep : s.endpoints) {
      OpenEndpoint(*ep);
      endpointCalls += ep->maxCalls;
    }
    if (pipe2(s.stopPipe, O_CLOEXEC) != 0) return RPC_S_OUT_OF_MEMORY;
    s.callLimit = std::min(MaxCalls ? MaxCalls : 1u, endpointCalls);
    s.pduMs = ServerPduMs();
    s.listening = true;
  }
  if (DontWait) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.unwaited = true;
    }
    std::thread(ListenLoop).detach();
    return RPC_S_OK;
  }
  return ListenLoop();
}

PLATFORM_API RPC_STATUS RPC_ENTRY RpcMgmtStopServerListening(RPC_BINDING_HANDLE Binding) {
  if (Binding) return RPC_S_WRONG_KIND_OF_BINDING;
  Server& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.listening || s.stopPipe[1] < 0) return RPC_S_NOT_LISTENING;
  char one = 1;
  (void)!write(s.stopPipe[1], &one, 1);
  return RPC_S_OK;
}

PLATFORM_API RPC_STATUS RPC_ENTRY RpcMgmtWaitServerListen(void) {
  Server& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.listening && !s.unwaited) return RPC_S_NOT_LISTENING;
  s.changed.wait(lock, [&] { return !s.listening; });
  s.unwaited = false;
  return RPC_S_OK;
}

PLATFORM_API RPC_STATUS RPC_ENTRY RpcBindingInqAuthClientA(RPC_BINDING_HANDLE ClientBinding, RPC_AUTHZ_HANDLE* Privs,
                                                           RPC_CSTR* ServerPrincName, ULONG* AuthnLevel,
                                                           ULONG* AuthnSvc, ULONG* AuthzSvc) {
  CallContext* c = CallOf(ClientBinding);
  if (!c) return RPC_S_INVALID_BINDING;
  // No authentication service is spoken on either protocol sequence: a
  // caller on a Unix socket is known to the kernel, but it has not been
  // authenticated by RPC, let alone with packet privacy.
  if (Privs) *Privs = nullptr;
  if (ServerPrincName) *ServerPrincName = nullptr;
  if (AuthnLevel) *AuthnLevel = RPC_C_AUTHN_LEVEL_NONE;
  if (AuthnSvc) *AuthnSvc = RPC_C_AUTHN_NONE;
  if (AuthzSvc) *AuthzSvc = 0;
  return RPC_S_BINDING_HAS_NO_AUTH;
}

PLATFORM_API RPC_STATUS RPC_ENTRY I_RpcGetBuffer(PRPC_MESSAGE Message) {
  CallContext* c = Message ? static_cast<CallContext*>(Message->ReservedForRuntime) : nullptr;
  if (!c || c->magic != kCallMagic) return RPC_S_INVALID_BINDING;
  if (Message->BufferLength > kMaxStubData) return RPC_S_OUT_OF_MEMORY;
  c->reply.assign(Message->BufferLength, '\0');
  Message->Buffer = c->reply.data();
  return RPC_S_OK;
}

PLATFORM_API void RPC_ENTRY RpcRaiseException(RPC_STATUS exception) { throw RpcFault{static_cast<uint32_t>(exception)}; }

PLATFORM_API RPC_STATUS RPC_ENTRY RpcStringBindingComposeA(RPC_CSTR ObjUuid, RPC_CSTR ProtSeq, RPC_CSTR NetworkAddr,
                                                           RPC_CSTR Endpoint_, RPC_CSTR Options,
                                                           RPC_CSTR* StringBinding) {
  if (!StringBinding) return RPC_S_INVALID_STRING_BINDING;
  auto text = [](RPC_CSTR p) { return p ? std::string(reinterpret_cast<const char*>(p)) : std::string(); };
  std::string out;
  if (ObjUuid && *ObjUuid) out += text(ObjUuid) + "@";
  out += text(ProtSeq) + ":" + text(NetworkAddr);
  if ((Endpoint_ && *Endpoint_) || (Options && *Options)) {
    out += "[" + text(Endpoint_);
    if (Options && *Options) out += "," + text(Options);
    out += "]";
  }
  auto* p = static_cast<unsigned char*>(malloc(out.size() + 1));
  if (!p) return RPC_S_OUT_OF_MEMORY;
  memcpy(p, out.c_str(), out.size() + 1);
  *StringBinding = p;
  return RPC_S_OK;
}

PLATFORM_API RPC_STATUS RPC_ENTRY RpcStringFreeA(RPC_CSTR* String) {
  if (String) {
    free(*String);
    *String = nullptr;
  }
  return RPC_S_OK;
}

PLATFORM_API RPC_STATUS RPC_ENTRY RpcBindingFromStringBindingA(RPC_CSTR StringBinding, RPC_BINDING_HANDLE* Binding) {
  if (!Binding) return RPC_S_INVALID_BINDING;
  *Binding = nullptr;
  if (!StringBinding) return RPC_S_INVALID_STRING_BINDING;
  std::string text = reinterpret_cast<const char*>(StringBinding);
  size_t at = text.find('@');
  if (at != std::string::npos) {
    uint8_t uuid[16];
    if (!rpc::ParseUuid(text.substr(0, at), uuid)) return RPC_S_INVALID_STRING_UUID;
    text = text.substr(at + 1);
  }
  size_t colon = text.find(':');
  if (colon == std::string::npos) return RPC_S_INVALID_STRING_BINDING;
  auto b = std::make_unique<platform::Binding>();
  b->protseq = text.substr(0, colon);
  std::string rest = text.substr(colon + 1);
  size_t open = rest.find('[');
  b->address = rest.substr(0, open);
  if (open != std::string::npos) {
    size_t close = rest.find(']', open);
    if (close == std::string::npos || close + 1 != rest.size()) return RPC_S_INVALID_STRING_BINDING;
    std::string inside = rest.substr(open + 1, close - open - 1);
    inside = inside.substr(0, inside.find(','));
    if (inside.rfind("endpoint=", 0) == 0) inside = inside.substr(9);
    b->endpoint = inside;
  }
  if (b->protseq != "ncacn_np" && b->protseq != "ncacn_ip_tcp") return RPC_S_PROTSEQ_NOT_SUPPORTED;
  *Binding = b.release();
  return RPC_S_OK;
}

PLATFORM_API RPC_STATUS RPC_ENTRY RpcBindingFree(RPC_BINDING_HANDLE* Binding) {
  if (!Binding || !BindingOf(*Binding)) return RPC_S_INVALID_BINDING;
  delete BindingOf(*Binding);
  *Binding = nullptr;
  return RPC_S_OK;
}
