// The status thread's network road: the maker's network ports are asked by
// SNMP. Until the SNMP client is bound, a network port gives no answer and
// no languages, so its polls keep the codes they have.
#include "langmon/status_thread.h"

BOOL ReadNetworkPrinterStatus(PortContext*, DWORD*, DWORD*, DWORD*) { return FALSE; }

BOOL DetectNetworkLanguages(PortContext*) { return FALSE; }
