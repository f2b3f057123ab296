// The status thread of a job: between StartDocPort and EndDocPort it reads
// what the printer reports (local ports) or asks it (the maker's network
// ports), keeps the port's current codes, reports changes to the spooler's
// printer status and raises PF_PRINTER_ERROR while the printer is in an
// alarm or fatal state. WritePort asks it after a failed write.
#pragma once

#include "langmon/monitor_records.h"

// Polled primary code meaning "no code came yet".
#define NO_CODE 0x7FFFFFFFu

// Poll flags of the status thread.
#define POLL_DUE 0x1u
#define POLL_READ_NOW 0x2u
#define POLL_PJL_UNCONFIRMED 0x4u

// Stack size of the status thread.
#define STATUS_THREAD_STACK 16384

// The poll state of one status thread (its own; the helpers get it whole).
struct PollState {
  PortContext* port;
  bool fastLoop;  // the printer is in error: loop pauses of 10 ms
  DWORD flags;    // POLL_*
  DWORD lastPollTick;
  DWORD interval;
  DWORD primary, secondary, online;  // polled codes
};

// Sets PF_STATUS_THREAD_ENABLED, creates the wake event and the thread;
// FALSE (the flag cleared) when the thread cannot be made.
BOOL StartStatusThread(PortContext* port);
// Clears PF_STATUS_THREAD_ENABLED, wakes the thread and waits, pausing
// pauseMs at a time, until it has ended; then closes its wake event.
void StopStatusThread(PortContext* port, DWORD pauseMs);
DWORD WINAPI StatusThreadProc(LPVOID parameter);
// After a failed write inside the busy window: waits (at most 5 s) for the
// status thread's next poll, so that the spooler's printer status says what
// keeps the printer before the write is counted as written. Nothing to wait
// for without a status thread, nor before the job's first write is done
// (the thread polls only from then on).
void AwaitStatusAfterWriteFailure(PortContext* port);
// One status read outside the thread (monitor lock held; on a network port
// it is left for the network read and taken again).
BOOL ReadStatusOnce(PortContext* port);

// The poll steps (monitor lock held).
void PollPrinterStatus(PollState* state);
void PollLocalOnce(PollState* state);
void PollNetworkOnce(PollState* state);
void ReportPolledStatus(PollState* state);
BOOL RedetectLocalLanguages(PortContext* port);

// The network road of the status thread: the printer's status and its
// languages read by SNMP on the maker's network ports. Called without the
// monitor lock. FALSE when no answer came.
BOOL ReadNetworkPrinterStatus(PortContext* port, DWORD* primary, DWORD* secondary, DWORD* online);
BOOL DetectNetworkLanguages(PortContext* port);
