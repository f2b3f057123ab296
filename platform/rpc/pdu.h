// Connection-oriented DCE/RPC protocol data units (version 5.0): the
// common header, bind / alter_context and their answers, request, response
// and fault. The runtime (runtime.cpp) reads and writes its PDUs only
// through these functions; they take bytes from the network and check every
// length against the bytes there are.
//
// Only the little-endian, ASCII, IEEE data representation is spoken: a PDU
// in another one is refused (bind_nak or a protocol-error fault), and so
// are bytes that are no PDU of version 5.0 (BuildRefusal).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/machine.h"

namespace platform::rpc {

enum PduType : uint8_t {
  kRequest = 0,
  kResponse = 2,
  kFault = 3,
  kBind = 11,
  kBindAck = 12,
  kBindNak = 13,
  kAlterContext = 14,
  kAlterContextResp = 15,
  kAuth3 = 16,
  kShutdown = 17,
  kCancel = 18,
  kOrphaned = 19,
};

enum PduFlags : uint8_t {
  kFirstFrag = 0x01,
  kLastFrag = 0x02,
  kPendingCancel = 0x04,
  kConcMpx = 0x10,
  kDidNotExecute = 0x20,
  kMaybe = 0x40,
  kObjectUuid = 0x80,
};

// Fault and reject codes the runtime sends.
inline constexpr uint32_t kNcaOpRangeError = 0x1C010002;
inline constexpr uint32_t kNcaUnknownInterface = 0x1C010003;
inline constexpr uint32_t kNcaProtocolError = 0x1C01000B;
inline constexpr uint32_t kNcaServerTooBusy = 0x1C010014;
inline constexpr uint32_t kNcaRemoteNoMemory = 0x1C00001B;
inline constexpr uint32_t kNcaFaultUnspecified = 0x1C000012;
inline constexpr uint32_t kRpcAccessDenied = 5;
inline constexpr uint32_t kRpcServerTooBusy = 1723;

// Bind results and reasons.
inline constexpr uint16_t kAcceptance = 0;
inline constexpr uint16_t kProviderRejection = 2;
inline constexpr uint16_t kReasonAbstractSyntaxNotSupported = 1;
inline constexpr uint16_t kReasonTransferSyntaxesNotSupported = 2;
inline constexpr uint16_t kNakReasonNotSpecified = 0;
inline constexpr uint16_t kNakReasonLocalLimitExceeded = 2;
inline constexpr uint16_t kNakReasonProtocolVersion = 4;
inline constexpr uint16_t kNakReasonAuthTypeNotRecognized = 8;

inline constexpr size_t kHeaderSize = 16;
// The largest fragment either side sends or takes.
inline constexpr uint16_t kMaxFragment = 5840;

struct Header {
  uint8_t version = 5, minor = 0, type = 0, flags = 0;
  uint8_t drep[4] = {0x10, 0, 0, 0};
  uint16_t fragLength = 0, authLength = 0;
  uint32_t callId = 0;
};

struct SyntaxId {
  uint8_t uuid[16] = {};
  uint16_t major = 0, minor = 0;
  bool operator==(const SyntaxId&) const = default;
};

// The NDR transfer syntax 8a885d04-1ceb-11c9-9fe8-08002b104860 version 2.0.
ZD_EXPORT SyntaxId NdrSyntax();
// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" into the wire layout (the
// first three fields little-endian); false when it is not one.
ZD_EXPORT bool ParseUuid(std::string_view text, uint8_t out[16]);

struct ContextElement {
  uint16_t contextId = 0;
  SyntaxId abstract;
  std::vector<SyntaxId> transfers;
};

struct Bind {
  uint16_t maxXmit = 0, maxRecv = 0;
  uint32_t assocGroup = 0;
  std::vector<ContextElement> contexts;
};

struct ContextResult {
  uint16_t result = 0, reason = 0;
  SyntaxId transfer;
};

struct BindAck {
  uint16_t maxXmit = 0, maxRecv = 0;
  uint32_t assocGroup = 0;
  std::string secondaryAddress;
  std::vector<ContextResult> results;
};

struct Request {
  uint32_t allocHint = 0;
  uint16_t contextId = 0, opnum = 0;
  bool hasObject = false;
  uint8_t object[16] = {};
  std::string_view stub;
};

struct Response {
  uint32_t allocHint = 0;
  uint16_t contextId = 0;
  std::string_view stub;
};

struct Fault {
  uint16_t contextId = 0;
  uint32_t status = 0;
};

// The header of a PDU: false unless there are 16 bytes, the version is 5.0,
// the data representation is little-endian ASCII IEEE, and the fragment
// and authentication lengths fit together.
ZD_EXPORT bool ParseHeader(std::string_view bytes, Header& header);
// The body of a whole PDU: the bytes between the header and its
// authentication verifier; false when the lengths do not fit the PDU.
ZD_EXPORT bool Body(std::string_view pdu, const Header& header, std::string_view& body);

ZD_EXPORT bool ParseBind(std::string_view body, Bind& bind);
ZD_EXPORT bool ParseBindAck(std::string_view body, BindAck& ack);
ZD_EXPORT bool ParseRequest(std::string_view body, const Header& header, Request& request);
ZD_EXPORT bool ParseResponse(std::string_view body, Response& response);
ZD_EXPORT bool ParseFault(std::string_view body, Fault& fault);

// Whole PDUs.
ZD_EXPORT std::string BuildBind(uint32_t callId, const Bind& bind, uint8_t type = kBind);
ZD_EXPORT std::string BuildBindAck(uint32_t callId, const BindAck& ack, uint8_t type = kBindAck);
ZD_EXPORT std::string BuildBindNak(uint32_t callId, uint16_t reason);
ZD_EXPORT std::string BuildFault(uint32_t callId, uint16_t contextId, uint32_t status, bool didNotExecute);
// Request or response stub data cut into fragments of at most maxFragment
// bytes each.
ZD_EXPORT std::vector<std::string> BuildRequests(uint32_t callId, uint16_t contextId, uint16_t opnum,
                                                 std::string_view stub, uint16_t maxFragment);
ZD_EXPORT std::vector<std::string> BuildResponses(uint32_t callId, uint16_t contextId, std::string_view stub,
                                                  uint16_t maxFragment);

// The answer to a PDU that is not spoken, from its first 16 bytes (fewer
// when that is all there is): bind_nak to a bind or alter_context (reason
// protocol version for another version, local limit exceeded when
// `tooLong`, else not specified) and to bytes that are no version 5.0
// header at all; a did-not-execute protocol-error fault to anything else.
// The call id is read in the PDU's own byte order.
ZD_EXPORT std::string BuildRefusal(std::string_view head, bool tooLong);

// Runs every parser over one PDU's bytes and builds the answer a server
// would send, for the parser's fuzz target; never fails.
ZD_EXPORT void CheckPduBytes(std::string_view bytes);

}  // namespace platform::rpc
