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

#include "interfaces/snmp_client.h"
#include "langmon/monitor_records.h"

#define SNMPF_REQUEST_OUTSTANDING 0x10000000u
#define SNMPF_RESPONSE_ARRIVED 0x20000000u
// The longest SnmpGet waits for its answer.
#define SNMP_GET_TIMEOUT_MS 15000u
// The most bindings a kept response takes.
#define SNMP_MAX_RESPONSE_BINDINGS 256u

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
