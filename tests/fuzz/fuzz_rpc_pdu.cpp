// The RPC runtime's PDU parsers (header, bind, bind_ack, request,
// response, fault and the answer a server builds) and the NDR pipe reader
// of the stubs, over bytes from the network.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rpc/pdu.h"
#include "platform/rpc/rpc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A stream of PDUs, each its own fragment length long.
  while (bytes.size() >= platform::rpc::kHeaderSize) {
    platform::rpc::CheckPduBytes(bytes);
    platform::rpc::Header h;
    if (!platform::rpc::ParseHeader(bytes, h) || h.fragLength > bytes.size()) break;
    bytes.remove_prefix(h.fragLength);
  }
  // The same bytes as a request's stub data holding a pipe of char.
  platform::NdrBytePipeReader pipe(data, size, size >= 4 ? 4 : 0);
  unsigned char chunk[1000];
  unsigned long count = 0;
  for (int i = 0; i < 64 && pipe.Pull(chunk, sizeof chunk, &count) && count; ++i) {
  }
  return 0;
}
