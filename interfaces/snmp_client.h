// The call interface of the SNMP client library (ZDHCWNXS.DLL in the driver
// folder) as the language monitor binds it, with the request and response
// record both sides share. Shared by the monitor and the library built in
// outside/snmpclient.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

struct SnmpRequest;
// Called by the library on a thread of its own with the request's context
// and the response (NULL when no answer came).
typedef void(WINAPI* SnmpCompletionProc)(void* context, SnmpRequest* response);

struct SnmpVarBind {
  char* oid;     // dotted OID text
  DWORD type;    // ASN.1 tag; 5 (NULL) in requests
  DWORD length;  // value bytes
  BYTE* value;
};
static_assert(sizeof(SnmpVarBind) == ZD_BITS(24, 16));

// The request and the response arrive in the same layout.
struct SnmpRequest {
  char* address;  // the printer's IP address text
  WORD reserved0;
  DWORD pduType;
  DWORD reserved1;
  void* reserved2;
  DWORD timeValue1;  // 5000: milliseconds the request may take in all
  DWORD timeValue2;  // 3000: milliseconds waited for each answer
  DWORD timeValue3;  // 1000: the least wait for an answer
  DWORD reserved3;
  DWORD errorStatus;  // in a response: the SNMP error-status
  DWORD reserved4;
  DWORD reserved5;
  DWORD bindingCount;
  SnmpVarBind* bindings;
  SnmpCompletionProc callback;
  void* context;  // the caller's; handed back to the callback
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
#define SNMP_CLIENT_LIBRARY "ZDHCWNXS.DLL"

// VekSnmpc_OpenPort(1, 0): a session number, greater than 0 on success.
typedef int(WINAPI* VekSnmpcOpenPortProc)(WORD version, int reserved);
// VekSnmpc_PostSnmpMessage(session, request): negative on error; the
// response comes later through the request's callback.
typedef int(WINAPI* VekSnmpcPostSnmpMessageProc)(int session, SnmpRequest* request);
// VekSnmpc_ClosePort(session): not 0 when the session was closed.
typedef int(WINAPI* VekSnmpcClosePortProc)(int session);
