// The SNMP client library's binding, its session per port, and the requests
// of the maker's network ports: SnmpGet posts one GetRequest and polls, with
// the monitor lock left for its sleeps, until the completion callback has
// stored the answer.
#include "langmon/snmp_client.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "langmon/monitor_config.h"
#include "langmon/status_network.h"
#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/system/module.h"
#include "platform/system/sync.h"

namespace {

constexpr DWORD kTimeValue1 = 5000, kTimeValue2 = 3000, kTimeValue3 = 1000;
// An OID text of 1024 characters still passes in CopySnmpResponse; one of 1025 makes it refuse the
// whole response.
constexpr size_t kMaxOidText = 1024;
constexpr DWORD kMaxValueLength = 65536;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The requests waited for: serial number and port. Entries go under the
// monitor lock of their port (and this table's lock), so while the monitor
// lock is held an entry's port is alive.
struct Outstanding {
  DWORD serial;
  PortContext* port;
};
// Guards the table and g_lastSerial. PostSnmpRequest comes here with the monitor lock held, so
// taking the monitor lock while holding this one could deadlock.
std::mutex g_outstandingMutex;
std::vector<Outstanding> g_outstanding;
DWORD g_lastSerial = 0;

DWORD AddOutstanding(PortContext* port) {
  std::lock_guard<std::mutex> lock(g_outstandingMutex);
  DWORD serial = ++g_lastSerial;
  // After 0xFFFFFFFF the counter wraps to 0, and this second step hands out 1.
  if (serial == 0) serial = ++g_lastSerial;  // 0 is "no context"
  try {
    g_outstanding.push_back({serial, port});
  } catch (...) {
    return 0;
  }
  return serial;
}

void RemoveOutstanding(DWORD serial) {
  std::lock_guard<std::mutex> lock(g_outstandingMutex);
  for (size_t i = 0; i < g_outstanding.size(); ++i) {
    if (g_outstanding[i].serial == serial) {
      g_outstanding.erase(g_outstanding.begin() + static_cast<long>(i));
      return;
    }
  }
}

PortContext* FindOutstanding(DWORD serial) {
  std::lock_guard<std::mutex> lock(g_outstandingMutex);
  for (const Outstanding& o : g_outstanding)
    if (o.serial == serial) return o.port;
  return nullptr;
}

void ClearEntries(PortContext* port) {
  port->snmpOpenPort = port->snmpPostMessage = port->snmpClosePort = nullptr;
}

bool NoCaseEqual(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

}  // namespace

// Negative results alone are errors: 0 and positive ones give ERROR_SUCCESS, and a negative one
// without a case, such as -9, gives ERROR_INVALID_FUNCTION.
DWORD MapSnmpLibraryError(int result) {
  switch (result) {
    case -1:
    case -8:
      return ERROR_NETWORK_BUSY;
    case -5:
    case -6:
    case -7:
      return ERROR_INVALID_PARAMETER;
    case -4:
      return ERROR_OPEN_FAILED;
    case -3:
      return ERROR_NOT_ENOUGH_MEMORY;
    case -2:
      return ERROR_INVALID_HANDLE;
    default:
      return result < 0 ? ERROR_INVALID_FUNCTION : ERROR_SUCCESS;
  }
}

// Takes the error-status of an SNMP answer. Status 5 (genErr) has no case and lies outside 8 to
// 18, so it ends as ERROR_INVALID_FUNCTION, as does 19 or higher.
DWORD MapSnmpErrorStatus(DWORD errorStatus) {
  switch (errorStatus) {
    case 0:
      return ERROR_SUCCESS;
    case 1:
      return ERROR_INSUFFICIENT_BUFFER;
    case 2:
      return 1343;
    case 3:
      return ERROR_INVALID_PARAMETER;
    case 4:
      return ERROR_WRITE_FAULT;
    case 6:
      return ERROR_ACCESS_DENIED;
    case 7:
      return 1804;
    default:
      return errorStatus >= 8 && errorStatus <= 18 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FUNCTION;
  }
}

BOOL SnmpLibraryPresent(PortContext* port) {
  if (port->snmpModule) return TRUE;
  if (!port->driverFolder) return FALSE;
  char path[LM_NAME_SIZE * 2];
  int n = snprintf(path, sizeof path, "%s\\%s", port->driverFolder, SNMP_CLIENT_LIBRARY);
  // snprintf returns the length the full text would need, so a path cut short to fit shows as n >=
  // sizeof path and counts as absent.
  return n > 0 && static_cast<size_t>(n) < sizeof path && FileExists(path);
}

// Binds the three entries and opens a session. The port gets them only when all of that worked;
// otherwise the library is unloaded again.
BOOL OpenSnmpPort(PortContext* port) {
  if (!port->network || !port->driverFolder || !port->ipAddress) return Fail(ERROR_INVALID_FUNCTION);
  char path[LM_NAME_SIZE * 2];
  int n = snprintf(path, sizeof path, "%s\\%s", port->driverFolder, SNMP_CLIENT_LIBRARY);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return FALSE;
  // A library still loaded, as after a close that the library refused, is used again with neither
  // a file check nor a second load, so a single FreeLibrary still matches.
  if (!port->snmpModule && !FileExists(path)) return FALSE;
  ClearEntries(port);
  if (!port->snmpModule) port->snmpModule = LoadLibraryA(path);
  if (!port->snmpModule) return FALSE;
  FARPROC open = GetProcAddress(port->snmpModule, "VekSnmpc_OpenPort");
  FARPROC post = GetProcAddress(port->snmpModule, "VekSnmpc_PostSnmpMessage");
  FARPROC close = GetProcAddress(port->snmpModule, "VekSnmpc_ClosePort");
  int session = 0;
  if (open && post && close) session = reinterpret_cast<VekSnmpcOpenPortProc>(open)(1, 0);
  if (!open || !post || !close || session <= 0) {
    port->snmpSession = 0;
    FreeLibrary(port->snmpModule);
    port->snmpModule = nullptr;
    return FALSE;
  }
  port->snmpOpenPort = open;
  port->snmpPostMessage = post;
  port->snmpClosePort = close;
  port->snmpSession = session;
  return TRUE;
}

BOOL CloseSnmpPort(PortContext* port) {
  if (!port->network || !port->snmpModule || port->snmpSession <= 0 || !port->snmpClosePort)
    return Fail(ERROR_INVALID_FUNCTION);
  int closed = reinterpret_cast<VekSnmpcClosePortProc>(port->snmpClosePort)(port->snmpSession);
  // Forgotten even when the library reports failure: no later post uses it, and a second
  // CloseSnmpPort stops at the check above.
  port->snmpSession = 0;
  // The module and its entries stay for a later OpenSnmpPort. ERROR_SUCCESS tells this case from
  // the refused call above, which sets ERROR_INVALID_FUNCTION.
  if (closed == 0) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  ClearEntries(port);
  FreeLibrary(port->snmpModule);
  port->snmpModule = nullptr;
  return TRUE;
}

// One LocalFree is enough because CopySnmpResponse packs the header, bindings, texts and values
// into one block. Pointers got from FindSnmpBinding are dead afterwards.
void FreeSnmpResponse(PortContext* port) {
  if (port->snmpResponse) LocalFree(port->snmpResponse);
  port->snmpResponse = nullptr;
  port->snmpResponseError = 0;
}

// Leaves the kept response alone, so SnmpGet can end its request and its caller can still read the
// answer.
void EndSnmpRequest(PortContext* port) {
  if (port->snmpSerial) RemoveOutstanding(port->snmpSerial);
  port->snmpSerial = 0;
  port->snmpFlags &= ~(SNMPF_REQUEST_OUTSTANDING | SNMPF_RESPONSE_ARRIVED);
}

BOOL PostSnmpRequest(PortContext* port, SnmpVarBind* bindings, DWORD count, DWORD pduType) {
  if (!port->snmpPostMessage || port->snmpSession <= 0) return Fail(ERROR_INVALID_FUNCTION);
  if (!NetworkInterfacesUsable(port)) return FALSE;
  // A port has one request at a time: a new one withdraws the one before and frees its answer.
  EndSnmpRequest(port);
  FreeSnmpResponse(port);
  DWORD serial = AddOutstanding(port);
  if (!serial) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  SnmpRequest request;
  memset(&request, 0, sizeof request);
  request.address = port->ipAddress;
  request.pduType = pduType;
  request.timeValue1 = kTimeValue1;
  request.timeValue2 = kTimeValue2;
  request.timeValue3 = kTimeValue3;
  request.bindingCount = count;
  request.bindings = bindings;
  request.callback = SnmpCompletionCallback;
  request.context = reinterpret_cast<void*>(static_cast<uintptr_t>(serial));
  // Outstanding before the post: a library that answers at once (on its
  // thread, waiting for the lock this thread holds, or on this one) finds
  // the request it answers.
  port->snmpSerial = serial;
  port->snmpFlags |= SNMPF_REQUEST_OUTSTANDING;
  int result = reinterpret_cast<VekSnmpcPostSnmpMessageProc>(port->snmpPostMessage)(port->snmpSession, &request);
  // Zero and positive results count as posted. On failure the table entry goes, and with it any
  // answer that the callback stored during the call.
  if (result < 0) {
    EndSnmpRequest(port);
    FreeSnmpResponse(port);
    return Fail(MapSnmpLibraryError(result));
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Works in two passes: the first checks the bindings and adds up the size, the second fills one
// block laid out as header, binding array, then each OID text with its zero byte and its value.
// One binding with a 10-character OID and a 4-byte value adds 15 bytes after the array. The zero
// bytes come from LPTR, which clears the block.
BYTE* CopySnmpResponse(const SnmpRequest* response, DWORD* error) {
  *error = ERROR_INVALID_DATA;
  DWORD count = response->bindingCount;
  // This limit comes before the size is summed and keeps the sum small: 256 bindings at 1024 + 1 +
  // 65536 bytes come to 17,039,616 bytes plus the records.
  if (count > SNMP_MAX_RESPONSE_BINDINGS || (count && !response->bindings)) return nullptr;
  size_t size = sizeof(SnmpRequest) + count * sizeof(SnmpVarBind);
  for (DWORD i = 0; i < count; ++i) {
    const SnmpVarBind& b = response->bindings[i];
    size_t oidLength = b.oid ? strnlen(b.oid, kMaxOidText + 1) : 0;
    if (oidLength > kMaxOidText || b.length > kMaxValueLength || (b.length && !b.value)) return nullptr;
    size += oidLength + 1 + b.length;
  }
  auto* copy = static_cast<BYTE*>(LocalAlloc(LPTR, size));
  if (!copy) {
    *error = ERROR_INSUFFICIENT_BUFFER;
    return nullptr;
  }
  auto* header = reinterpret_cast<SnmpRequest*>(copy);
  memcpy(header, response, sizeof(SnmpRequest));
  header->address = nullptr;  // the caller's text, not kept
  auto* array = reinterpret_cast<SnmpVarBind*>(copy + sizeof(SnmpRequest));
  header->bindings = count ? array : nullptr;
  BYTE* text = copy + sizeof(SnmpRequest) + count * sizeof(SnmpVarBind);
  for (DWORD i = 0; i < count; ++i) {
    const SnmpVarBind& b = response->bindings[i];
    size_t oidLength = b.oid ? strnlen(b.oid, kMaxOidText) : 0;
    array[i].oid = reinterpret_cast<char*>(text);
    if (oidLength) memcpy(text, b.oid, oidLength);
    text += oidLength + 1;
    array[i].type = b.type;
    array[i].length = b.length;
    // The value starts right after the OID's zero byte without padding, so it can lie at an odd
    // address; read it byte by byte or copy it out. A value of length 0 gets a null pointer.
    array[i].value = b.length ? text : nullptr;
    if (b.length) memcpy(text, b.value, b.length);
    text += b.length;
  }
  *error = ERROR_SUCCESS;
  return copy;
}

// May run inside the post call itself, on the thread that already holds the monitor lock; a
// critical section lets its owner enter again. A null response is stored as ERROR_TIMEOUT.
void WINAPI SnmpCompletionCallback(void* context, SnmpRequest* response) {
  DWORD serial = static_cast<DWORD>(reinterpret_cast<uintptr_t>(context));
  if (serial == 0) return;
  PortContext* port = FindOutstanding(serial);
  if (!port) return;  // a late answer to a request given up, or a closed port
  MonitorInstance* instance = port->instance;
  EnterCriticalSection(&instance->lock);
  // Looked up again under the lock: the request may have ended meanwhile.
  if (FindOutstanding(serial) != port || port->snmpSerial != serial ||
      !(port->snmpFlags & SNMPF_REQUEST_OUTSTANDING)) {
    LeaveCriticalSection(&instance->lock);
    return;
  }
  FreeSnmpResponse(port);
  if (!response) {
    port->snmpResponseError = ERROR_TIMEOUT;
  } else {
    DWORD error = ERROR_SUCCESS;
    port->snmpResponse = CopySnmpResponse(response, &error);
    // An answer with an SNMP error status is kept too, but its nonzero error makes SnmpGet fail.
    // Without a copy, the reason given by CopySnmpResponse stands.
    port->snmpResponseError =
        port->snmpResponse ? MapSnmpErrorStatus(reinterpret_cast<SnmpRequest*>(port->snmpResponse)->errorStatus) : error;
  }
  port->snmpFlags |= SNMPF_RESPONSE_ARRIVED;
  LeaveCriticalSection(&instance->lock);
}

const SnmpVarBind* FindSnmpBinding(const PortContext* port, const char* oid) {
  if (!port->snmpResponse || !oid) return nullptr;
  const auto* header = reinterpret_cast<const SnmpRequest*>(port->snmpResponse);
  for (DWORD i = 0; i < header->bindingCount; ++i)
    if (header->bindings[i].oid && NoCaseEqual(header->bindings[i].oid, oid)) return &header->bindings[i];
  return nullptr;
}

BOOL SnmpGet(PortContext* port, const char* oid) {
  if (!port->snmpPostMessage || port->snmpSession <= 0) return Fail(ERROR_INVALID_FUNCTION);
  if (!oid) return Fail(ERROR_INVALID_PARAMETER);
  if (!NetworkInterfacesUsable(port)) return FALSE;
  CRITICAL_SECTION* lock = &port->instance->lock;
  EnterCriticalSection(lock);
  SnmpVarBind binding{const_cast<char*>(oid), SNMP_TYPE_NULL, 0, nullptr};
  if (!PostSnmpRequest(port, &binding, 1, SNMP_PDU_GET_REQUEST)) {
    LeaveCriticalSection(lock);
    return FALSE;
  }
  DWORD start = GetTickCount();
  // The callback needs the monitor lock to store its answer, so the lock is left before the first
  // look and around each sleep.
  LeaveCriticalSection(lock);
  Sleep(0);
  EnterCriticalSection(lock);
  BOOL result = FALSE;
  // Stands for more than a time-out: an answer without the OID asked leaves it unchanged, so that
  // case is reported as ERROR_TIMEOUT too.
  DWORD error = ERROR_TIMEOUT;
  for (;;) {
    if (port->snmpFlags & SNMPF_RESPONSE_ARRIVED) {
      if (port->snmpResponseError != 0) {
        error = port->snmpResponseError;
        break;
      }
      if (FindSnmpBinding(port, oid)) {
        result = TRUE;
        break;
      }
      // An answer that does not carry the OID asked is no answer: the
      // request ends now rather than waiting out the time-out for an
      // answer that will not come.
      FreeSnmpResponse(port);
      break;
    }
    LeaveCriticalSection(lock);
    Sleep(1);
    EnterCriticalSection(lock);
    if (!NetworkInterfacesUsable(port)) {
      error = GetLastError();
      break;
    }
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // gives 0x200, or 512 ms.
    if (GetTickCount() - start > SNMP_GET_TIMEOUT_MS) break;
  }
  // The request ends here whichever way: an answer that comes later is
  // dropped by the callback.
  EndSnmpRequest(port);
  LeaveCriticalSection(lock);
  SetLastError(result ? ERROR_SUCCESS : error);
  return result;
}
