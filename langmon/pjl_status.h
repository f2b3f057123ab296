// PJL requests of the language monitor: the job's status request, the
// status poll, and the density and memory queries, each bracketed by UEL.
#pragma once

#include "langmon/monitor_records.h"

#define PJL_UEL "\x1b%-12345X"
#define PJL_UEL_SIZE 9
#define PJL_REQUEST_BUFFER_MIN 256

// The job's status request in `buffer`; its size in bytes, 0 in document
// mode 1 (DI_CHANNEL) or for a buffer under 256 bytes.
DWORD BuildStatusRequest(const PortContext* port, char* buffer, DWORD size);
// Writes what the port beneath has not yet taken of the job's status
// request (*sent counts what it took). TRUE when the rest went out whole;
// FALSE with last error 0 when it took only part; FALSE with the last error
// untouched when nothing could be built.
BOOL WriteStatusRequest(PortContext* port, DWORD* sent);
DWORD BuildStatusPoll(const PortContext* port, char* buffer, DWORD size);
BOOL WriteStatusPoll(PortContext* port);

// Queries answered from the printer (monitor lock held by the caller).
BOOL QueryDinquire(PortContext* port, char* out, DWORD outSize, DWORD* outLength);
LONGLONG QueryInstalledMemory(PortContext* port);
LONGLONG QueryAvailableMemory(PortContext* port);

// Completes an answer that does not yet end with a form feed: more reads at
// its end every 50 ms while they bring more, for at most 1000 ms, until it
// ends with FF or fills the buffer. A look that brings nothing ends the
// wait: the caller holds the monitor lock that the job's writes need, and an
// answer that never ends (garbage, a cut answer) must not keep them waiting.
// *total counts every byte read.
void ReadUntilFormFeed(PortContext* port, BYTE* buffer, DWORD size, DWORD* total);
