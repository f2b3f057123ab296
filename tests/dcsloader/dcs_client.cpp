// The client stubs of DcsLoaderRpc for the tests.
#include "tests/dcsloader/dcs_client.h"

namespace zdtest {

namespace {

// Marshals the two procedure calls by hand and hands the reply back as pipe chunks or a decoded
// number. Both callers go through Call, which makes a binding handle from the string and frees it
// before returning, so no handle outlives a call. The pipe's request is built with a writer and
// its reply taken apart with a reader.
const RPC_CLIENT_INTERFACE kClient = {
    sizeof(RPC_CLIENT_INTERFACE),
    {{0x704d3ef4, 0xf563, 0x4eb1, {0xbd, 0x99, 0x5b, 0xd8, 0x83, 0x56, 0x79, 0xf4}}, {1, 0}},
    {{0x8a885d04, 0x1ceb, 0x11c9, {0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60}}, {2, 0}},
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    RPC_INTERFACE_HAS_PIPES,
};

RPC_STATUS Call(const std::string& binding, unsigned opnum, const std::string& request, std::string& reply,
                uint32_t& fault) {
  RPC_BINDING_HANDLE b = nullptr;
  RPC_STATUS s = RpcBindingFromStringBindingA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(binding.c_str())), &b);
  if (s != RPC_S_OK) return s;
  // The call's status stays in s while the handle is freed, so a failed call still reaches the
  // caller.
  s = platform::RpcClientCall(b, &kClient, opnum, request, reply, fault);
  RpcBindingFree(&b);
  return s;
}

}  // namespace

RPC_STATUS CallGetSensorDensity(const std::string& binding, const std::string& name,
                                std::vector<std::string>& outChunks, uint32_t& fault) {
  std::string request(4, '\0');  // the ignored long
  platform::NdrBytePipeWriter w(request);
  std::string withNul = name + '\0';
  w.Push(reinterpret_cast<const unsigned char*>(withNul.data()), static_cast<unsigned long>(withNul.size()));
  // An empty push writes the zero count that ends a pipe in NDR.
  w.Push(nullptr, 0);
  std::string reply;
  outChunks.clear();
  RPC_STATUS s = Call(binding, 0, request, reply, fault);
  if (s != RPC_S_OK) return s;
  platform::NdrBytePipeReader r(reinterpret_cast<const unsigned char*>(reply.data()), reply.size(), 0);
  // One chunk at a time: each pull takes at most what is left of a chunk.
  for (;;) {
    // No chunk can be longer than the reply that holds it, so this buffer takes a whole chunk in
    // one pull.
    std::string chunk(reply.size(), '\0');
    unsigned long n = 0;
    if (!r.Pull(reinterpret_cast<unsigned char*>(chunk.data()), static_cast<unsigned long>(chunk.size()), &n))
      return RPC_X_BAD_STUB_DATA;
    chunk.resize(n);
    // The closing empty chunk is stored too, so the list of a complete reply ends in an empty
    // string.
    outChunks.push_back(chunk);
    if (n == 0) break;
  }
  return RPC_S_OK;
}

RPC_STATUS CallNoOperation(const std::string& binding, uint32_t& fault) {
  std::string reply;
  return Call(binding, 1, std::string(), reply, fault);
}

uint32_t ReplyResult(const std::string& reply) {
  // Too short a reply gives all ones; otherwise the bytes 21 00 00 00 read as 0x21, low byte
  // first.
  if (reply.size() < 4) return 0xFFFFFFFF;
  auto b = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(reply[static_cast<size_t>(i)])); };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

}  // namespace zdtest
