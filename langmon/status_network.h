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

// ASN.1 tags of the values read.
#define SNMP_TYPE_INTEGER 0x02u
#define SNMP_TYPE_OCTET_STRING 0x04u
#define SNMP_TYPE_GAUGE 0x42u
// The status codes a printer reports are five-digit numbers.
#define SNMP_MAX_STATUS_CODE 99999u

// Both called without the monitor lock.
BOOL DetectNetworkLanguages(PortContext* port);
BOOL ReadSnmpStatus(PortContext* port, DWORD* primary, DWORD* secondary, DWORD* online);
// One SNMP text value (an OCTET STRING): TRUE when its length is 1 to
// limit - 1 bytes; copied NUL-terminated into out (limit bytes, zeroed
// first).
BOOL ReadSnmpText(PortContext* port, const char* oid, char* out, DWORD limit);

// The readings of a kept response's binding, each by the value's type;
// FALSE for a value missing or of a type or form that does not fit (the
// monitor lock held).
// A text: an OCTET STRING of 1 to limit - 1 bytes (what ReadSnmpText takes).
BOOL TakeSnmpText(const PortContext* port, const char* oid, char* out, DWORD limit);
// A status code: decimal digits in an OCTET STRING of at most 39 bytes, or
// an INTEGER or Gauge32; 1 to SNMP_MAX_STATUS_CODE.
BOOL TakeSnmpStatusCode(const PortContext* port, const char* oid, DWORD* code);
// The online flag: a text ("FALSE" in any case offline, any other text
// online), or an INTEGER truth value (1 online, 2 offline).
BOOL TakeSnmpOnline(const PortContext* port, const char* oid, DWORD* online);
// The status of one read from its online flag and codes (in the printer's
// order, count 1 to SNMP_MAX_CODES): primary and secondary chosen, the
// block's code list and current codes written.
void TakeSnmpStatus(PortContext* port, DWORD isOnline, const DWORD* codes, DWORD count, DWORD* primary,
                    DWORD* secondary, DWORD* online);
