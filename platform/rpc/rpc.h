// The RPC runtime: a connection-oriented DCE/RPC server and client of the
// project's own (pdu.h has the protocol data units), with the records a
// server stub hands it and the calls a server program makes.
//
// Protocol sequences and endpoints:
//   - "ncacn_np": the endpoint is "\pipe\NAME" (NAME of letters, digits and
//     "_.-$", at most 64); it is the Unix socket <root>/pipes/<name> of the
//     machine folder (name lower-cased). Every user of the machine may
//     connect to it (mode 0666); the folder is writable by its owner only.
//   - "ncacn_ip_tcp": the endpoint is a port number; the server listens on
//     127.0.0.1 only, so no other machine reaches it. The machine setting
//     HKLM\SOFTWARE\Microsoft\Rpc\LoopbackPorts, a REG_DWORD named by the
//     endpoint, gives another port
//     in its place (0: any free port); the port in use is written to
//     <root>/rpc/tcp-<endpoint>, and the client side of this machine reads
//     it from there.
//   No authentication service is spoken on either: a bind that asks for one
//   is refused with bind_nak, and RpcBindingInqAuthClient answers
//   RPC_S_BINDING_HAS_NO_AUTH for every caller.
//
// Connections and calls on the server side:
//   - A connection may wait between PDUs as long as it likes, but a PDU,
//     once begun, must arrive whole within the PDU time (10 s; the
//     environment variable ZD_RPC_PDU_TIMEOUT_MS gives another, for tests),
//     and so must each answer reach the peer; else the connection is closed.
//   - Only calls count against MaxCalls: the server runs at most the smaller
//     of the endpoints' MaxCalls (added up) and the listen's MaxCalls calls
//     at once. A call beyond that waits for a free slot for up to the PDU
//     time, and only then gets the fault RPC_S_SERVER_TOO_BUSY.
//   - An endpoint keeps at most 16 x its MaxCalls connections (at least 8).
//     When it is full, a new connection takes the place of one whose peer
//     has gone, else of the one that has gone longest without a PDU among
//     those that hold no call and have completed no PDU for a second (a
//     third of the PDU time when shorter); while there is none, new callers
//     wait in the socket's queue. So idle or slow connections shut nobody
//     out, and a caller at work is never cut off for a newcomer.
//   - Bytes that are no PDU spoken here (another version or data
//     representation, a fragment over the limit, a request before a bind)
//     get bind_nak or a protocol-error fault, and the connection is closed.
//
// Deviations from the platform:
//   - The stub data of a request is gathered whole (at most 1 MiB; more gets
//     the fault nca_s_fault_remote_no_memory) before the dispatch function
//     runs, and a reply is sent once the dispatch function has returned:
//     pipes are NDR-encoded in one piece (NdrBytePipeReader /
//     NdrBytePipeWriter below).
//   - Endpoints are open only while the server listens: RpcServerListen
//     opens the ones registered, and its end closes them again (they stay
//     registered for the next listen).
//   - RpcRaiseException throws a C++ exception that the runtime turns into
//     a fault; it must be called only from inside a dispatch function.
//   - The client side connects once per call (PlatformRpcClientCall).
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/system/machine.h"

#define RPC_ENTRY
typedef LONG RPC_STATUS;
typedef unsigned char* RPC_CSTR;
typedef void* RPC_BINDING_HANDLE;
typedef RPC_BINDING_HANDLE handle_t;
typedef void* RPC_IF_HANDLE;
typedef void* RPC_AUTHZ_HANDLE;
typedef GUID UUID;

#define RPC_S_OK 0L
#define RPC_S_ACCESS_DENIED 5L
#define RPC_S_OUT_OF_MEMORY 14L
#define RPC_S_INVALID_STRING_BINDING 1700L
#define RPC_S_WRONG_KIND_OF_BINDING 1701L
#define RPC_S_INVALID_BINDING 1702L
#define RPC_S_PROTSEQ_NOT_SUPPORTED 1703L
#define RPC_S_INVALID_RPC_PROTSEQ 1704L
#define RPC_S_INVALID_STRING_UUID 1705L
#define RPC_S_INVALID_ENDPOINT_FORMAT 1706L
#define RPC_S_INVALID_NET_ADDR 1707L
#define RPC_S_NO_ENDPOINT_FOUND 1708L
#define RPC_S_ALREADY_REGISTERED 1711L
#define RPC_S_ALREADY_LISTENING 1713L
#define RPC_S_NO_PROTSEQS_REGISTERED 1714L
#define RPC_S_NOT_LISTENING 1715L
#define RPC_S_UNKNOWN_IF 1717L
#define RPC_S_SERVER_UNAVAILABLE 1722L
#define RPC_S_SERVER_TOO_BUSY 1723L
#define RPC_S_CALL_FAILED 1726L
#define RPC_S_CALL_FAILED_DNE 1727L
#define RPC_S_PROTOCOL_ERROR 1728L
#define RPC_S_UNSUPPORTED_TRANS_SYN 1730L
#define RPC_S_PROCNUM_OUT_OF_RANGE 1745L
#define RPC_S_BINDING_HAS_NO_AUTH 1746L
#define RPC_S_UNKNOWN_AUTHN_SERVICE 1747L
#define RPC_S_DUPLICATE_ENDPOINT 1740L
#define RPC_S_INTERFACE_NOT_FOUND 1759L
#define RPC_X_BAD_STUB_DATA 1783L
#define RPC_X_PIPE_CLOSED 1916L
#define RPC_X_PIPE_DISCIPLINE_ERROR 1917L

#define RPC_C_LISTEN_MAX_CALLS_DEFAULT 1234
#define RPC_C_PROTSEQ_MAX_REQS_DEFAULT 10

#define RPC_C_AUTHN_NONE 0
#define RPC_C_AUTHN_WINNT 10
#define RPC_C_AUTHN_LEVEL_DEFAULT 0
#define RPC_C_AUTHN_LEVEL_NONE 1
#define RPC_C_AUTHN_LEVEL_PKT_PRIVACY 6

#define RPC_INTERFACE_HAS_PIPES 0x0001
#define RPC_IF_ALLOW_SECURE_ONLY 0x0008

typedef struct _RPC_VERSION {
  unsigned short MajorVersion;
  unsigned short MinorVersion;
} RPC_VERSION;

typedef struct _RPC_SYNTAX_IDENTIFIER {
  GUID SyntaxGUID;
  RPC_VERSION SyntaxVersion;
} RPC_SYNTAX_IDENTIFIER, *PRPC_SYNTAX_IDENTIFIER;
static_assert(sizeof(RPC_SYNTAX_IDENTIFIER) == 20);

typedef struct _RPC_MESSAGE {
  RPC_BINDING_HANDLE Handle;
  ULONG DataRepresentation;
  void* Buffer;
  UINT BufferLength;
  UINT ProcNum;
  PRPC_SYNTAX_IDENTIFIER TransferSyntax;
  void* RpcInterfaceInformation;
  void* ReservedForRuntime;
  void* ManagerEpv;
  void* ImportContext;
  ULONG RpcFlags;
} RPC_MESSAGE, *PRPC_MESSAGE;

typedef void(RPC_ENTRY* RPC_DISPATCH_FUNCTION)(PRPC_MESSAGE Message);

typedef struct {
  UINT DispatchTableCount;
  RPC_DISPATCH_FUNCTION* DispatchTable;
  LONG_PTR Reserved;
} RPC_DISPATCH_TABLE, *PRPC_DISPATCH_TABLE;

typedef struct _RPC_PROTSEQ_ENDPOINT {
  unsigned char* RpcProtocolSequence;
  unsigned char* Endpoint;
} RPC_PROTSEQ_ENDPOINT, *PRPC_PROTSEQ_ENDPOINT;

typedef struct _RPC_SERVER_INTERFACE {
  UINT Length;
  RPC_SYNTAX_IDENTIFIER InterfaceId;
  RPC_SYNTAX_IDENTIFIER TransferSyntax;
  PRPC_DISPATCH_TABLE DispatchTable;
  UINT RpcProtseqEndpointCount;
  PRPC_PROTSEQ_ENDPOINT RpcProtseqEndpoint;
  void* DefaultManagerEpv;
  void const* InterpreterInfo;
  UINT Flags;
} RPC_SERVER_INTERFACE, *PRPC_SERVER_INTERFACE;

typedef struct _RPC_CLIENT_INTERFACE {
  UINT Length;
  RPC_SYNTAX_IDENTIFIER InterfaceId;
  RPC_SYNTAX_IDENTIFIER TransferSyntax;
  PRPC_DISPATCH_TABLE DispatchTable;
  UINT RpcProtseqEndpointCount;
  PRPC_PROTSEQ_ENDPOINT RpcProtseqEndpoint;
  ULONG_PTR Reserved;
  void const* InterpreterInfo;
  UINT Flags;
} RPC_CLIENT_INTERFACE, *PRPC_CLIENT_INTERFACE;

// The security callback of RpcServerRegisterIfEx / RpcServerRegisterIf2:
// RPC_S_OK lets the call run; anything else refuses it with the fault
// RPC_S_ACCESS_DENIED.
typedef RPC_STATUS(RPC_ENTRY* RPC_IF_CALLBACK_FN)(RPC_IF_HANDLE InterfaceUuid, void* Context);

// Server.
PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerRegisterIf(RPC_IF_HANDLE IfSpec, UUID* MgrTypeUuid, void* MgrEpv);
PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerRegisterIfEx(RPC_IF_HANDLE IfSpec, UUID* MgrTypeUuid, void* MgrEpv,
                                                        unsigned int Flags, unsigned int MaxCalls,
                                                        RPC_IF_CALLBACK_FN IfCallback);
PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerRegisterIf2(RPC_IF_HANDLE IfSpec, UUID* MgrTypeUuid, void* MgrEpv,
                                                       unsigned int Flags, unsigned int MaxCalls,
                                                       unsigned int MaxRpcSize, RPC_IF_CALLBACK_FN IfCallbackFn);
PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerUnregisterIf(RPC_IF_HANDLE IfSpec, UUID* MgrTypeUuid,
                                                        unsigned int WaitForCallsToComplete);
PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerUseProtseqEpA(RPC_CSTR Protseq, unsigned int MaxCalls, RPC_CSTR Endpoint,
                                                         void* SecurityDescriptor);
PLATFORM_API RPC_STATUS RPC_ENTRY RpcServerListen(unsigned int MinimumCallThreads, unsigned int MaxCalls,
                                                  unsigned int DontWait);
PLATFORM_API RPC_STATUS RPC_ENTRY RpcMgmtStopServerListening(RPC_BINDING_HANDLE Binding);
PLATFORM_API RPC_STATUS RPC_ENTRY RpcMgmtWaitServerListen(void);
// Inside a call: how the caller was authenticated; RPC_S_BINDING_HAS_NO_AUTH
// here, where no caller is (level RPC_C_AUTHN_LEVEL_NONE, service
// RPC_C_AUTHN_NONE, no privileges).
PLATFORM_API RPC_STATUS RPC_ENTRY RpcBindingInqAuthClientA(RPC_BINDING_HANDLE ClientBinding, RPC_AUTHZ_HANDLE* Privs,
                                                           RPC_CSTR* ServerPrincName, ULONG* AuthnLevel,
                                                           ULONG* AuthnSvc, ULONG* AuthzSvc);
// In a dispatch function: a reply buffer of Message->BufferLength bytes
// into Message->Buffer, owned by the call.
PLATFORM_API RPC_STATUS RPC_ENTRY I_RpcGetBuffer(PRPC_MESSAGE Message);
PLATFORM_API void RPC_ENTRY RpcRaiseException(RPC_STATUS exception) __attribute__((noreturn));

// Client.
PLATFORM_API RPC_STATUS RPC_ENTRY RpcStringBindingComposeA(RPC_CSTR ObjUuid, RPC_CSTR ProtSeq, RPC_CSTR NetworkAddr,
                                                           RPC_CSTR Endpoint, RPC_CSTR Options,
                                                           RPC_CSTR* StringBinding);
PLATFORM_API RPC_STATUS RPC_ENTRY RpcBindingFromStringBindingA(RPC_CSTR StringBinding, RPC_BINDING_HANDLE* Binding);
PLATFORM_API RPC_STATUS RPC_ENTRY RpcBindingFree(RPC_BINDING_HANDLE* Binding);
PLATFORM_API RPC_STATUS RPC_ENTRY RpcStringFreeA(RPC_CSTR* String);

namespace platform {

// The client stubs' engine: binds the interface on a fresh connection,
// sends the request's stub data for procedure `opnum` and gathers the
// response's. RPC_S_OK with the reply; a fault gives RPC_S_CALL_FAILED
// (RPC_S_CALL_FAILED_DNE when the call did not run) with its status in
// `fault`; a refused bind gives RPC_S_UNKNOWN_IF (or
// RPC_S_UNSUPPORTED_TRANS_SYN).
ZD_EXPORT RPC_STATUS RpcClientCall(RPC_BINDING_HANDLE binding, const RPC_CLIENT_INTERFACE* ifspec, unsigned opnum,
                                   std::string_view request, std::string& reply, uint32_t& fault);

// The loopback port a "ncacn_ip_tcp" endpoint of this machine is served on
// (0 when it is not served).
ZD_EXPORT unsigned RpcTcpPortOf(std::string_view endpoint);

// NDR pipes of one-byte elements in a stub's data: a chunk is a 4-byte
// aligned count followed by that many elements; a count of 0 ends the pipe.
class ZD_EXPORT NdrBytePipeReader {
 public:
  NdrBytePipeReader(const unsigned char* data, size_t length, size_t offset)
      : data_(data), length_(length), offset_(offset) {}
  // Up to `room` elements of the pipe into buf; *count 0 once the pipe has
  // ended. FALSE when the stub data breaks off or a chunk is longer than
  // the bytes there are (RPC_X_BAD_STUB_DATA).
  bool Pull(unsigned char* buf, unsigned long room, unsigned long* count);
  size_t offset() const { return offset_; }
  bool ended() const { return ended_; }

 private:
  const unsigned char* data_;
  size_t length_, offset_;
  size_t chunkLeft_ = 0;
  bool ended_ = false;
};

class ZD_EXPORT NdrBytePipeWriter {
 public:
  explicit NdrBytePipeWriter(std::string& out) : out_(out) {}
  // One chunk; a count of 0 ends the pipe.
  void Push(const unsigned char* buf, unsigned long count);

 private:
  std::string& out_;
};

}  // namespace platform
