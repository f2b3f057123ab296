// The language monitor's side of an SNMP answer, as the SNMP client library
// hands it to the completion callback: a response record with any error
// status and bindings of any OID, type and value (each value in a buffer
// of its exact length, or missing). The callback copies it (or refuses it
// whole), and the monitor's readers take the device ID, the command sets,
// the online flag and the status codes each by its type; what they take
// fits (a code of 1 to 99999, an online flag of 0 or 1, texts within their
// limits), and the status of one read lands in the shared block's code
// list within it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "langmon/device_id.h"
#include "langmon/monitor_records.h"
#include "langmon/shared_block.h"
#include "langmon/snmp_client.h"
#include "langmon/status_network.h"
#include "tests/fuzz/monitor_port.h"

namespace {

using fuzzport::Check;
using fuzzport::g_port;

void* g_context = nullptr;

// The library's post: the request is kept to be answered by the input.
int WINAPI ScriptedPost(int, SnmpRequest* request) {
  g_context = request->context;
  return 0;
}

// The bytes of the input, taken in order; zeros once they run out.
struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  std::vector<BYTE> Bytes(size_t n) {
    if (n > size) n = size;
    std::vector<BYTE> out(data, data + n);
    data += n;
    size -= n;
    return out;
  }
};

// The OIDs the monitor reads, and one of the input's own.
std::string ChooseOid(uint8_t selector, Input& in) {
  char oid[64];
  switch (selector % 8) {
    case 0: return SNMP_OID_DEVICE_ID;
    case 1: return SNMP_OID_ONLINE;
    case 2:
    case 3:
    case 4: snprintf(oid, sizeof oid, SNMP_OID_STATUS_CODE, selector % 8 - 1); return oid;
    case 5:
    case 6: snprintf(oid, sizeof oid, SNMP_OID_COMMAND_SET, selector % 8 - 4); return oid;
    default: {
      std::vector<BYTE> text = in.Bytes(in.Byte() % 48);
      return std::string(text.begin(), text.end()).c_str();  // up to a NUL, as a C text is
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_port = fuzzport::MakePort("zdfuzz_snmp", "NET1:");
  if (!OpenSharedStatusBlock(g_port)) abort();
  // A network port on a platform version before the interface check, with
  // the scripted library bound.
  g_port->osVersion.dwMajorVersion = 4;
  g_port->network = 1;
  g_port->snmpSession = 1;
  g_port->snmpPostMessage = reinterpret_cast<FARPROC>(ScriptedPost);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  SnmpRequest response;
  memset(&response, 0, sizeof response);
  response.pduType = 0xA2;
  response.errorStatus = in.Byte() % 20;
  const DWORD count = in.Byte() % 17;
  std::vector<std::string> oids(count);
  std::vector<std::vector<BYTE>> values(count);
  std::vector<SnmpVarBind> bindings(count);
  for (DWORD i = 0; i < count; ++i) {
    uint8_t type = in.Byte(), selector = in.Byte();
    size_t length = in.Byte() | static_cast<size_t>(in.Byte() & 0x07) << 8;
    oids[i] = ChooseOid(selector, in);
    values[i] = in.Bytes(length);
    bindings[i].oid = oids[i].data();
    bindings[i].type = type;
    bindings[i].length = static_cast<DWORD>(values[i].size());
    // A record may name a length without its value (a malformed record,
    // refused whole); a length beyond its value the library never gives.
    bindings[i].value = values[i].empty() || (selector & 0x80) ? nullptr : values[i].data();
  }
  response.bindingCount = count;
  response.bindings = count ? bindings.data() : nullptr;

  CRITICAL_SECTION* lock = &g_port->instance->lock;
  EnterCriticalSection(lock);
  SnmpVarBind asked{const_cast<char*>(SNMP_OID_ONLINE), SNMP_TYPE_NULL, 0, nullptr};
  Check(PostSnmpRequest(g_port, &asked, 1, SNMP_PDU_GET_REQUEST));
  LeaveCriticalSection(lock);
  SnmpCompletionCallback(g_context, (in.Byte() & 0x0F) ? &response : nullptr);

  EnterCriticalSection(lock);
  Check(g_port->snmpFlags & SNMPF_RESPONSE_ARRIVED);
  if (g_port->snmpResponse) {
    char deviceId[1024];
    if (TakeSnmpText(g_port, SNMP_OID_DEVICE_ID, deviceId, sizeof deviceId)) {
      size_t length = strlen(deviceId);
      Check(length < sizeof deviceId);
      ParseDeviceId(deviceId, static_cast<DWORD>(length));
    }
    for (int index = 1; index <= 3; ++index) {
      char oid[64], name[40];
      snprintf(oid, sizeof oid, SNMP_OID_COMMAND_SET, index);
      if (!TakeSnmpText(g_port, oid, name, sizeof name)) break;
      Check(strlen(name) < sizeof name);
      ClassifyCommandSet(name);
    }
    DWORD online = 7;
    if (TakeSnmpOnline(g_port, SNMP_OID_ONLINE, &online)) Check(online <= 1);
    DWORD codes[SNMP_MAX_CODES + 1];
    DWORD found = 0;
    for (int index = 1; index <= 4; ++index) {
      char oid[64];
      snprintf(oid, sizeof oid, SNMP_OID_STATUS_CODE, index);
      DWORD code = 0;
      if (!TakeSnmpStatusCode(g_port, oid, &code)) break;
      Check(code >= 1 && code <= SNMP_MAX_STATUS_CODE);
      codes[found++] = code;
    }
    if (found) {
      DWORD primary = 0, secondary = 0, isOnline = 0;
      TakeSnmpStatus(g_port, online == 1, codes, found, &primary, &secondary, &isOnline);
      Check(LockSharedBlock(g_port));
      DWORD listed = *SharedWord(g_port, SSB_CODE_COUNT);
      Check(listed == found + (secondary ? 3 : 2) + 2);
      Check(*SharedWord(g_port, SSB_CODE_LIST) == primary);
      UnlockSharedBlock(g_port);
    }
  }
  EndSnmpRequest(g_port);
  FreeSnmpResponse(g_port);
  LeaveCriticalSection(lock);
  return 0;
}
