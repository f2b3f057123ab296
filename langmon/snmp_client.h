// The monitor's side of the SNMP client library (ZDHCWNXS.DLL in the driver
// folder): its binding and session, the request and response records,
// asynchronous GetRequests answered through SnmpCompletionCallback, and the
// synchronous SnmpGet built on them.
//
// Every request carries a serial number of its own as the callback's
// context; the serial numbers of the requests still waited for are kept in
// one process-wide table with their port. An answer (or a NULL "no answer")
// whose serial number is not in the table, or is not the port's current one,
// is dropped: a late answer to a request that timed out never stands in for
// the next request's, and nothing is called back on a closed port.
#pragma once

#include "langmon/monitor_records.h"

struct SnmpRequest;
typedef void(WINAPI* SnmpCompletionProc)(void* context, SnmpRequest* response);

struct SnmpVarBind {
  char* oid;     // dotted OID text
  DWORD type;    // ASN.1 tag; 5 (NULL) in requests
  DWORD length;  // value bytes
  BYTE* value;
};
static_assert(sizeof(SnmpVarBind) == ZD_BITS(24, 16));

struct SnmpRequest {
  char* address;  // the printer's IP address text
  WORD reserved0;
  DWORD pduType;
  DWORD reserved1;
  void* reserved2;
  DWORD timeValue1;  // 5000
  DWORD timeValue2;  // 3000
  DWORD timeValue3;  // 1000
  DWORD reserved3;
  DWORD errorStatus;  // in a response: the SNMP error-status
  DWORD reserved4;
  DWORD reserved5;
  DWORD bindingCount;
  SnmpVarBind* bindings;
  SnmpCompletionProc callback;
  void* context;  // the request's serial number
};
static_assert(offsetof(SnmpRequest, reserved0) == ZD_BITS(8, 4));
static_assert(offsetof(SnmpRequest, pduType) == ZD_BITS(12, 8));
static_assert(offsetof(SnmpRequest, reserved1) == ZD_BITS(16, 12));
static_assert(offsetof(SnmpRequest, reserved2) == ZD_BITS(24, 16));
static_assert(offsetof(SnmpRequest, timeValue1) == ZD_BITS(32, 20));
static_assert(offsetof(SnmpRequest, timeValue2) == ZD_BITS(36, 24));
static_assert(offsetof(SnmpRequest, timeValue3) == ZD_BITS(40, 28));
static_assert(offsetof(SnmpRequest, errorStatus) == ZD_BITS(48, 36));
static_assert(offsetof(SnmpRequest, bindingCount) == ZD_BITS(60, 48));
static_assert(offsetof(SnmpRequest, bindings) == ZD_BITS(64, 52));
static_assert(offsetof(SnmpRequest, callback) == ZD_BITS(72, 56));
static_assert(offsetof(SnmpRequest, context) == ZD_BITS(80, 60));
static_assert(sizeof(SnmpRequest) == ZD_BITS(88, 64));

#define SNMP_PDU_GET_REQUEST 0xA0u
#define SNMP_TYPE_NULL 5u
#define SNMPF_REQUEST_OUTSTANDING 0x10000000u
#define SNMPF_RESPONSE_ARRIVED 0x20000000u
#define SNMP_CLIENT_LIBRARY "ZDHCWNXS.DLL"
// The longest SnmpGet waits for its answer.
#define SNMP_GET_TIMEOUT_MS 15000u
// The most bindings a kept response takes.
#define SNMP_MAX_RESPONSE_BINDINGS 256u

typedef int(WINAPI* VekSnmpcOpenPortProc)(WORD version, int reserved);
typedef int(WINAPI* VekSnmpcPostSnmpMessageProc)(int session, SnmpRequest* request);
typedef int(WINAPI* VekSnmpcClosePortProc)(int session);

DWORD MapSnmpLibraryError(int result);
DWORD MapSnmpErrorStatus(DWORD errorStatus);

// Needs a network port with its folder and address texts. Called without
// the monitor lock.
BOOL OpenSnmpPort(PortContext* port);
// Closes the session (after it the library calls nothing back) and, when
// the library says it closed, frees the library. Called without the
// monitor lock: the library waits for a callback in progress, which takes
// the lock.
BOOL CloseSnmpPort(PortContext* port);
// The library is loaded, or its file is in the port's driver folder.
BOOL SnmpLibraryPresent(PortContext* port);

// With the monitor lock held.
BOOL PostSnmpRequest(PortContext* port, SnmpVarBind* bindings, DWORD count, DWORD pduType);
BOOL SnmpGet(PortContext* port, const char* oid);
// The binding of the kept response with the OID (case-insensitive); NULL
// when there is none.
const SnmpVarBind* FindSnmpBinding(const PortContext* port, const char* oid);
void FreeSnmpResponse(PortContext* port);
void WINAPI SnmpCompletionCallback(void* context, SnmpRequest* response);
// Withdraws the port's outstanding request: its answer, if one still comes,
// is dropped. With the monitor lock held.
void EndSnmpRequest(PortContext* port);
// The kept copy of a response: one allocation of the header, the bindings
// and their texts and values; NULL when the record is malformed or no
// memory is left (*error says which).
BYTE* CopySnmpResponse(const SnmpRequest* response, DWORD* error);
