// Connection-oriented DCE/RPC PDUs: parsing and building.
#include "platform/rpc/pdu.h"

#include <algorithm>
#include <cstring>

namespace platform::rpc {

namespace {

// Reads little-endian fields from a byte range; every read checks the
// length, and a failed read leaves the reader failed.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  size_t offset() const { return pos_; }
  // Zero after a failed read, so a length compared with it is refused unless the length is zero
  // too.
  size_t left() const { return ok_ ? bytes_.size() - pos_ : 0; }
  uint8_t U8() {
    uint8_t v = 0;
    Raw(&v, 1);
    return v;
  }
  uint16_t U16() {
    uint8_t b[2] = {};
    Raw(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t U32() {
    uint8_t b[4] = {};
    Raw(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
  }
  // pos_ stays within the range, so the subtraction can't wrap, whereas adding n to pos_ could. On
  // failure the output is zeroed, which lets the parsers read a run of fields and test ok() once
  // at the end.
  void Raw(void* out, size_t n) {
    if (!ok_ || bytes_.size() - pos_ < n) {
      ok_ = false;
      memset(out, 0, n);
      return;
    }
    memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
  }
  void Skip(size_t n) {
    if (!ok_ || bytes_.size() - pos_ < n) {
      ok_ = false;
      return;
    }
    pos_ += n;
  }
  // Skips to the next multiple of `to` from the start of the PDU, whose
  // header the body does not hold.
  void Align(size_t to) {
    // Example: a bind ack body read up to offset 18 is at 18 + 16 = 34 in the PDU, so aligning to
    // 4 skips 2 bytes and not the 2 that would follow from another header size by luck: the header
    // length has to stay in the sum.
    size_t at = (pos_ + kHeaderSize) % to;
    if (at) Skip(to - at);
  }
  std::string_view Rest() { return ok_ ? bytes_.substr(pos_) : std::string_view(); }
  // Takes 20 bytes. The UUID stays in wire order, the same order ParseUuid produces, so the two
  // can be compared byte by byte.
  SyntaxId Syntax() {
    SyntaxId s;
    Raw(s.uuid, 16);
    s.major = U16();
    s.minor = U16();
    return s;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Collects a PDU body in little-endian order. The header is not part of it; Frame puts that in
// front once the body's length is known.
class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Raw(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }
  void Align(size_t to) {
    while ((out_.size() + kHeaderSize) % to) U8(0);
  }
  void Syntax(const SyntaxId& s) {
    Raw(s.uuid, 16);
    U16(s.major);
    U16(s.minor);
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// Puts the common header before a finished body. The fields must stay in the order in which
// ParseHeader reads them.
std::string Frame(uint8_t type, uint8_t flags, uint32_t callId, std::string_view body) {
  Writer w;
  w.U8(5);
  w.U8(0);
  w.U8(type);
  w.U8(flags);
  // Data representation: little-endian integers, ASCII characters and, in the next byte, IEEE
  // floats. It must match what Writer emits, and ParseHeader accepts nothing else.
  w.U8(0x10);
  w.U8(0);
  w.U8(0);
  w.U8(0);
  // The length field has 16 bits and includes the header, so the body must fit in what is left of
  // 65535.
  w.U16(static_cast<uint16_t>(kHeaderSize + body.size()));
  w.U16(0);
  w.U32(callId);
  w.Raw(body.data(), body.size());
  return w.bytes();
}

// Cuts a stub into PDUs of at most maxFragment bytes. With a limit of 100 and a stub of 150 bytes,
// room is 76 rounded down to 72, and the pieces are 72, 72 and 6 bytes.
std::vector<std::string> Fragments(uint8_t type, uint32_t callId, uint16_t contextId, uint16_t opnum,
                                   std::string_view stub, uint16_t maxFragment) {
  constexpr size_t kFixed = kHeaderSize + 8;
  // Rounding down to a multiple of 8 keeps the stub's 8-byte alignment across fragments. A limit
  // too small for the fixed part and 8 more bytes still gives 8, so the loop always moves forward;
  // such a PDU can then exceed the limit.
  size_t room = maxFragment > kFixed + 8 ? (maxFragment - kFixed) & ~size_t{7} : 8;
  std::vector<std::string> out;
  size_t offset = 0;
  // The test comes last so that an empty stub still yields one PDU, flagged as both first and
  // last.
  do {
    size_t n = std::min(room, stub.size() - offset);
    uint8_t flags = 0;
    if (offset == 0) flags |= kFirstFrag;
    if (offset + n == stub.size()) flags |= kLastFrag;
    Writer w;
    // The allocation hint is what remains, this piece included: 150, 78 and 6 in the example
    // above.
    w.U32(static_cast<uint32_t>(stub.size() - offset));
    w.U16(contextId);
    if (type == kRequest) {
      w.U16(opnum);
    } else {
      w.U8(0);  // cancel count
      w.U8(0);
    }
    w.Raw(stub.data() + offset, n);
    out.push_back(Frame(type, flags, callId, w.bytes()));
    offset += n;
  } while (offset < stub.size());
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Turns the 36-character text form into the 16 wire bytes. On failure it returns false and leaves
// out untouched.
bool ParseUuid(std::string_view text, uint8_t out[16]) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
  uint8_t raw[16];
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-') continue;
    // Digits are taken in pairs, with a second step of i below. A dash in a wrong place either
    // breaks a pair or leaves fewer than 16 bytes, and both are refused.
    int hi = HexDigit(text[i]), lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (hi < 0 || lo < 0 || n >= 16) return false;
    raw[n++] = static_cast<uint8_t>(hi * 16 + lo);
    ++i;
  }
  if (n != 16) return false;
  // time_low, time_mid and time_hi_and_version are little-endian on the wire.
  const uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // The text 8a885d04-1ceb-11c9 becomes 04 5d 88 8a eb 1c c9 11; the last eight bytes keep their
  // order.
  for (int i = 0; i < 16; ++i) out[i] = raw[order[i]];
  return true;
}

SyntaxId NdrSyntax() {
  SyntaxId s;
  ParseUuid("8a885d04-1ceb-11c9-9fe8-08002b104860", s.uuid);
  s.major = 2;
  s.minor = 0;
  return s;
}

// Looks at the header alone and does not compare fragLength with the bytes at hand, so a caller
// can use it on the first 16 bytes to learn how many more to read. The fields of h are overwritten
// even when it returns false.
bool ParseHeader(std::string_view bytes, Header& h) {
  Reader r(bytes.substr(0, std::min(bytes.size(), kHeaderSize)));
  h.version = r.U8();
  h.minor = r.U8();
  h.type = r.U8();
  h.flags = r.U8();
  r.Raw(h.drep, 4);
  h.fragLength = r.U16();
  h.authLength = r.U16();
  h.callId = r.U32();
  if (!r.ok() || h.version != 5 || h.minor != 0) return false;
  if ((h.drep[0] & 0xF0) != 0x10 || (h.drep[0] & 0x0F) != 0 || h.drep[1] != 0) return false;
  if (h.fragLength < kHeaderSize) return false;
  // A verifier is an 8-byte trailer plus authLength bytes. With fragLength 100 and authLength 16
  // it takes 24 of the 84 bytes after the header.
  size_t verifier = h.authLength ? size_t{8} + h.authLength : 0;
  return verifier <= h.fragLength - kHeaderSize;
}

bool Body(std::string_view pdu, const Header& h, std::string_view& body) {
  // Bytes beyond fragLength are allowed and ignored. The length checks are repeated here because
  // the subtractions below would wrap for a header that had not passed ParseHeader.
  if (pdu.size() < h.fragLength || h.fragLength < kHeaderSize) return false;
  size_t verifier = h.authLength ? size_t{8} + h.authLength : 0;
  if (verifier > size_t{h.fragLength} - kHeaderSize) return false;
  body = pdu.substr(kHeaderSize, h.fragLength - kHeaderSize - verifier);
  return true;
}

// Refuses a bind without contexts. On failure, bind may hold the contexts that were read before
// the data ran out.
bool ParseBind(std::string_view body, Bind& bind) {
  Reader r(body);
  bind.maxXmit = r.U16();
  bind.maxRecv = r.U16();
  bind.assocGroup = r.U32();
  uint8_t count = r.U8();
  r.Skip(3);
  bind.contexts.clear();
  for (uint8_t i = 0; i < count && r.ok(); ++i) {
    ContextElement e;
    e.contextId = r.U16();
    uint8_t transfers = r.U8();
    r.Skip(1);
    e.abstract = r.Syntax();
    for (uint8_t t = 0; t < transfers && r.ok(); ++t) e.transfers.push_back(r.Syntax());
    if (r.ok()) bind.contexts.push_back(std::move(e));
  }
  return r.ok() && count > 0;
}

bool ParseBindAck(std::string_view body, BindAck& ack) {
  Reader r(body);
  ack.maxXmit = r.U16();
  ack.maxRecv = r.U16();
  ack.assocGroup = r.U32();
  uint16_t length = r.U16();
  // Checked before the string is allocated, so a false length can't cause a needless allocation.
  if (length > r.left()) return false;
  std::string address(length, '\0');
  r.Raw(address.data(), length);
  // The length on the wire counts the closing null; one is dropped here, and BuildBindAck adds it
  // again.
  if (!address.empty() && address.back() == '\0') address.pop_back();
  ack.secondaryAddress = address;
  r.Align(4);
  uint8_t count = r.U8();
  r.Skip(3);
  ack.results.clear();
  for (uint8_t i = 0; i < count && r.ok(); ++i) {
    ContextResult c;
    c.result = r.U16();
    c.reason = r.U16();
    c.transfer = r.Syntax();
    if (r.ok()) ack.results.push_back(c);
  }
  return r.ok();
}

bool ParseRequest(std::string_view body, const Header& h, Request& req) {
  Reader r(body);
  req.allocHint = r.U32();
  req.contextId = r.U16();
  req.opnum = r.U16();
  // The object UUID is present only when the header flag says so, and it shifts the stub by 16
  // bytes. Without the flag, req.object is not written.
  req.hasObject = (h.flags & kObjectUuid) != 0;
  if (req.hasObject) r.Raw(req.object, 16);
  req.stub = r.Rest();
  return r.ok();
}

bool ParseResponse(std::string_view body, Response& resp) {
  Reader r(body);
  resp.allocHint = r.U32();
  resp.contextId = r.U16();
  r.Skip(2);
  resp.stub = r.Rest();
  return r.ok();
}

bool ParseFault(std::string_view body, Fault& fault) {
  Reader r(body);
  // The allocation hint has to be read to move past it, but its value is not used.
  r.U32();
  fault.contextId = r.U16();
  r.Skip(2);
  fault.status = r.U32();
  return r.ok();
}

// The caller's type lets the same body serve for a bind and for an alter-context request. Context
// and transfer counts are single bytes on the wire, so neither may exceed 255.
std::string BuildBind(uint32_t callId, const Bind& bind, uint8_t type) {
  Writer w;
  w.U16(bind.maxXmit);
  w.U16(bind.maxRecv);
  w.U32(bind.assocGroup);
  w.U8(static_cast<uint8_t>(bind.contexts.size()));
  w.U8(0);
  w.U16(0);
  for (const auto& e : bind.contexts) {
    w.U16(e.contextId);
    w.U8(static_cast<uint8_t>(e.transfers.size()));
    w.U8(0);
    w.Syntax(e.abstract);
    for (const auto& t : e.transfers) w.Syntax(t);
  }
  return Frame(type, kFirstFrag | kLastFrag, callId, w.bytes());
}

std::string BuildBindAck(uint32_t callId, const BindAck& ack, uint8_t type) {
  Writer w;
  w.U16(ack.maxXmit);
  w.U16(ack.maxRecv);
  w.U32(ack.assocGroup);
  // Just the alter-context response may leave the address out with length 0. A bind ack with an
  // empty address still sends length 1 and a null.
  if (ack.secondaryAddress.empty() && type == kAlterContextResp) {
    w.U16(0);
  } else {
    w.U16(static_cast<uint16_t>(ack.secondaryAddress.size() + 1));
    w.Raw(ack.secondaryAddress.c_str(), ack.secondaryAddress.size() + 1);
  }
  // The address has a variable length, and the result list must start at a multiple of 4 from the
  // start of the PDU.
  w.Align(4);
  w.U8(static_cast<uint8_t>(ack.results.size()));
  w.U8(0);
  w.U16(0);
  for (const auto& c : ack.results) {
    w.U16(c.result);
    w.U16(c.reason);
    w.Syntax(c.transfer);
  }
  return Frame(type, kFirstFrag | kLastFrag, callId, w.bytes());
}

std::string BuildBindNak(uint32_t callId, uint16_t reason) {
  Writer w;
  w.U16(reason);
  w.U8(1);  // the one protocol version spoken: 5.0
  w.U8(5);
  w.U8(0);
  return Frame(kBindNak, kFirstFrag | kLastFrag, callId, w.bytes());
}

std::string BuildFault(uint32_t callId, uint16_t contextId, uint32_t status, bool didNotExecute) {
  Writer w;
  w.U32(0);
  w.U16(contextId);
  w.U8(0);
  w.U8(0);
  w.U32(status);
  w.U32(0);
  // The extra flag tells the client that the call was not run, so it may repeat it without causing
  // its effects twice.
  return Frame(kFault, kFirstFrag | kLastFrag | (didNotExecute ? kDidNotExecute : 0), callId, w.bytes());
}

std::vector<std::string> BuildRequests(uint32_t callId, uint16_t contextId, uint16_t opnum, std::string_view stub,
                                       uint16_t maxFragment) {
  return Fragments(kRequest, callId, contextId, opnum, stub, maxFragment);
}

std::vector<std::string> BuildResponses(uint32_t callId, uint16_t contextId, std::string_view stub,
                                        uint16_t maxFragment) {
  // The opnum 0 is a filler, since Fragments writes that field for requests alone.
  return Fragments(kResponse, callId, contextId, 0, stub, maxFragment);
}

// Builds an answer for bytes that failed to parse, so it relies on nothing in them: missing bytes
// read as 0. Another protocol version gets a bind nak, a broken bind or alter-context also gets a
// nak, and other types get a fault.
std::string BuildRefusal(std::string_view head, bool tooLong) {
  auto byte = [&](size_t i) { return i < head.size() ? static_cast<uint8_t>(head[i]) : uint8_t{0}; };
  bool version5 = head.size() >= 2 && byte(0) == 5 && byte(1) == 0;
  if (!version5) return BuildBindNak(0, kNakReasonProtocolVersion);
  uint32_t callId = 0;
  if (head.size() >= kHeaderSize) {
    // The sender's byte order is honoured even though ParseHeader refuses big-endian PDUs, so that
    // the client can match the refusal to its call. The bytes 00 00 00 05 give call 5 in
    // big-endian order.
    bool bigEndian = (byte(4) & 0xF0) == 0;
    for (size_t i = 0; i < 4; ++i) {
      uint32_t b = byte(12 + (bigEndian ? i : 3 - i));
      callId = (callId << 8) | b;
    }
  }
  uint8_t type = byte(2);
  if (type == kBind || type == kAlterContext)
    return BuildBindNak(callId, tooLong ? kNakReasonLocalLimitExceeded : kNakReasonNotSpecified);
  return BuildFault(callId, 0, kNcaProtocolError, true);
}

// Runs one PDU through the parser for its type, and for binds and requests also through the
// builders. The results are dropped, so it has no outcome for the caller to test.
void CheckPduBytes(std::string_view bytes) {
  Header h;
  std::string_view body;
  if (!ParseHeader(bytes, h) || !Body(bytes, h, body)) {
    BuildRefusal(bytes.substr(0, std::min(bytes.size(), kHeaderSize)), bytes.size() > kMaxFragment);
    return;
  }
  switch (h.type) {
    case kBind:
    case kAlterContext: {
      Bind bind;
      if (!ParseBind(body, bind)) {
        BuildBindNak(h.callId, kNakReasonNotSpecified);
        return;
      }
      BindAck ack;
      // The limits cross over: what this side sends is bounded by what the peer can receive, and
      // the reverse.
      ack.maxXmit = std::min(bind.maxRecv, kMaxFragment);
      ack.maxRecv = std::min(bind.maxXmit, kMaxFragment);
      ack.secondaryAddress = "\\PIPE\\x";
      for (const auto& e : bind.contexts) {
        ContextResult c;
        // A context starts out rejected and turns into an acceptance if NDR is among its offered
        // syntaxes, so each context gets one result in the order of the request.
        c.result = kProviderRejection;
        c.reason = kReasonTransferSyntaxesNotSupported;
        for (const auto& t : e.transfers)
          if (t == NdrSyntax()) c.result = kAcceptance, c.reason = 0, c.transfer = t;
        ack.results.push_back(c);
      }
      std::string out = BuildBindAck(h.callId, ack);
      BindAck back;
      Header oh;
      std::string_view ob;
      // Reads the built ack back, which takes the address padding through both Writer and Reader.
      // The view ob points into out, so out has to stay alive until here.
      if (ParseHeader(out, oh) && Body(out, oh, ob)) ParseBindAck(ob, back);
      return;
    }
    case kBindAck:
    case kAlterContextResp: {
      BindAck ack;
      ParseBindAck(body, ack);
      return;
    }
    case kRequest: {
      Request req;
      if (ParseRequest(body, h, req)) BuildResponses(h.callId, req.contextId, req.stub, kMaxFragment);
      return;
    }
    case kResponse: {
      Response resp;
      ParseResponse(body, resp);
      return;
    }
    case kFault: {
      Fault f;
      ParseFault(body, f);
      return;
    }
    default:
      return;
  }
}

}  // namespace platform::rpc
