// The server stubs of DcsLoaderRpc: the interface record, the dispatch
// table and the unmarshalling of each procedure's stub data.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dcsloader/dcsloader_rpc.h"

namespace {

// The state behind the manager's pipe: the request's in-pipe and the
// reply's out-pipe.
struct StubPipe {
  // The reader is handed in ready-made, already set to the first byte of the pipe's data.
  explicit StubPipe(platform::NdrBytePipeReader reader) : in(reader) {}
  platform::NdrBytePipeReader in;
  std::string out;
  // Built on out, so out has to stay declared above it.
  platform::NdrBytePipeWriter writer{out};
  bool outEnded = false;
};

void Pull(char* state, char* buf, unsigned long esize, unsigned long* ecount) {
  // The state is the address of the StubPipe on GetSensorDensityStub's stack, so it is valid only
  // during that call.
  auto* p = reinterpret_cast<StubPipe*>(state);
  if (!p->in.Pull(reinterpret_cast<unsigned char*>(buf), esize, ecount)) RpcRaiseException(RPC_X_BAD_STUB_DATA);
}

void Push(char* state, char* buf, unsigned long ecount) {
  auto* p = reinterpret_cast<StubPipe*>(state);
  // The manager must read the in-pipe to its end before the first push, and nothing may follow the
  // empty chunk that ends the out-pipe.
  if (p->outEnded || !p->in.ended()) RpcRaiseException(RPC_X_PIPE_DISCIPLINE_ERROR);
  p->writer.Push(reinterpret_cast<const unsigned char*>(buf), ecount);
  if (ecount == 0) p->outEnded = true;
}

void Alloc(char*, unsigned long bsize, char** buf, unsigned long* bcount) {
  // The manager brings its own buffers.
  *buf = nullptr;
  *bcount = 0;
  (void)bsize;
}

void Reply(PRPC_MESSAGE msg, const std::string& data) {
  // The length goes in first, because I_RpcGetBuffer takes the size of the reply buffer from it.
  msg->BufferLength = static_cast<UINT>(data.size());
  if (I_RpcGetBuffer(msg) != RPC_S_OK) RpcRaiseException(RPC_S_OUT_OF_MEMORY);
  if (!data.empty()) memcpy(msg->Buffer, data.data(), data.size());
}

void RPC_ENTRY GetSensorDensityStub(PRPC_MESSAGE msg) {
  const auto* data = static_cast<const unsigned char*>(msg->Buffer);
  if (msg->BufferLength < 4) RpcRaiseException(RPC_X_BAD_STUB_DATA);
  // Little-endian: the bytes 01 02 00 00 give 513. The top byte is widened to unsigned first, so
  // that a value of 0x80 or more does not shift into the sign of an int.
  long ignored = static_cast<int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24));
  StubPipe pipe(platform::NdrBytePipeReader(data, msg->BufferLength, 4));
  DensityCharPipe managerPipe{Pull, Push, Alloc, reinterpret_cast<char*>(&pipe)};
  GetSensorDensity(ignored, &managerPipe);
  // A manager that returns with either pipe unfinished gets an error instead of a cut-off reply.
  if (!pipe.in.ended() || !pipe.outEnded) RpcRaiseException(RPC_X_PIPE_DISCIPLINE_ERROR);
  // This comes last: the in-pipe reads from msg->Buffer, which Reply replaces.
  Reply(msg, pipe.out);
}

void RPC_ENTRY NoOperationStub(PRPC_MESSAGE msg) {
  NoOperation();
  Reply(msg, std::string());
}

// The index is the procedure number, so the order is part of the interface, and the count in
// kDispatchTable must match.
RPC_DISPATCH_FUNCTION kDispatch[] = {GetSensorDensityStub, NoOperationStub};
RPC_DISPATCH_TABLE kDispatchTable = {2, kDispatch, 0};

RPC_SERVER_INTERFACE kServerInterface = {
    sizeof(RPC_SERVER_INTERFACE),
    {{0x704d3ef4, 0xf563, 0x4eb1, {0xbd, 0x99, 0x5b, 0xd8, 0x83, 0x56, 0x79, 0xf4}}, {1, 0}},
    {{0x8a885d04, 0x1ceb, 0x11c9, {0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60}}, {2, 0}},
    &kDispatchTable,
    0,
    nullptr,
    nullptr,
    nullptr,
    RPC_INTERFACE_HAS_PIPES,
};

}  // namespace

RPC_IF_HANDLE DcsLoaderRpc_v1_0_s_ifspec = &kServerInterface;

void* MIDL_user_allocate(size_t size) { return malloc(size); }

void MIDL_user_free(void* block) {
  if (block) free(block);
}
