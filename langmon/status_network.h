// The maker's network ports: their detection through the network-port
// helper (ZDHCWNXT.DLL in the driver folder), the Winsock binding and the
// interface check made before each SNMP exchange, and the languages and
// status read by SNMP (langmon/snmp_client.h).
#pragma once

#include "langmon/monitor_records.h"

#define NETWORK_PORT_HELPER "ZDHCWNXT.DLL"
#define SNMP_OID_DEVICE_ID "1.3.6.1.4.1.11.2.3.9.1.1.7.0"
#define SNMP_OID_COMMAND_SET "1.3.6.1.4.1.99991.1.1.1.1.1.3500.1.2.%d"
#define SNMP_OID_ONLINE "1.3.6.1.4.1.99991.1.1.1.1.2.30.0"
#define SNMP_OID_STATUS_CODE "1.3.6.1.4.1.99991.1.3.1.1.8.3.1.2.%d"
// The most status codes kept of one read.
#define SNMP_MAX_CODES 250u
// Table walks end at this index even when the printer answers every one.
#define SNMP_MAX_TABLE_INDEX 1024

// TRUE when the helper says the printer is on the maker's network port; the
// folder and address texts are kept then.
BOOL DetectNetworkPort(PortContext* port);
BOOL BindWinsock(PortContext* port);
void ReleaseWinsock(PortContext* port);
BOOL NetworkInterfacesUsable(PortContext* port);
void FreeNetworkPortTexts(PortContext* port);

// Both called without the monitor lock.
BOOL DetectNetworkLanguages(PortContext* port);
BOOL ReadSnmpStatus(PortContext* port, DWORD* primary, DWORD* secondary, DWORD* online);
// One SNMP text value: TRUE when its length is 1 to limit - 1 bytes; copied
// NUL-terminated into out (limit bytes, zeroed first).
BOOL ReadSnmpText(PortContext* port, const char* oid, char* out, DWORD limit);
// The reading of a kept response's binding (what ReadSnmpText takes).
BOOL TakeSnmpText(const PortContext* port, const char* oid, char* out, DWORD limit);
