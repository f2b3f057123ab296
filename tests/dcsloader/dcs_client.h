// The client side of DcsLoaderRpc for the tests: its interface record and
// the two procedures marshalled as the interface's stubs fix them.
#pragma once

#include <string>
#include <vector>

#include "platform/rpc/rpc.h"

namespace zdtest {

// GetSensorDensity([in] long 0, [in, out] pipe): sends `name` with its NUL
// as one chunk (or `chunks` as they are) and returns the out-pipe's chunks.
RPC_STATUS CallGetSensorDensity(const std::string& binding, const std::string& name,
                                std::vector<std::string>& outChunks, uint32_t& fault);
RPC_STATUS CallNoOperation(const std::string& binding, uint32_t& fault);
// The 32-bit result at the start of a DensityReply.
uint32_t ReplyResult(const std::string& reply);

}  // namespace zdtest
