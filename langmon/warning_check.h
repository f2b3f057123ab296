// The consumable-warning check before the first data of a job: asks the
// status monitor program (through the shared block) to show a warning when
// a consumable is at or near its end, waits for the user's answer and
// cancels the job when the user says so; a printer in an alarm or fatal
// state holds the job instead.
#pragma once

#include "langmon/monitor_records.h"

// Warning modes.
#define WARNING_MODE_NODISPLAY 0u
#define WARNING_MODE_FIRSTDOC 1u
#define WARNING_MODE_PERDOC 2u
#define WARNING_MODE_PERDAY 3u
// The user's answer that cancels the job.
#define WARNING_ANSWER_CANCEL 2u
// Pause between looks at the block while a warning is asked.
#define WARNING_POLL_MS 300u
// The longest wait for the user's answer once the warning is on screen;
// the job then goes on (the spooler thread is never held longer).
#define WARNING_ANSWER_WAIT_MS 120000u

// TRUE lets the job go on; FALSE fails the write (ERROR_IO_DEVICE).
BOOL CheckWarningBeforeJob(PortContext* port);

DWORD WarningModeOfText(const char* text);
BOOL CollectWarningCodes(PortContext* port, DWORD reportedCode);
BOOL ReadWarningModeFromBlock(PortContext* port);
BOOL ReadWarningModeFromRegistry(PortContext* port, const char* printerName);
// The local date as one number: year * 10000 + month * 100 + day.
DWORD TodayNumber();
BOOL IsFirstWarningToday(PortContext* port, const char* portName);
DWORD ReadValueDay(PortContext* port, const char* portName);
BOOL WriteValueDay(PortContext* port, const char* portName, DWORD day);
void DeleteValueDay(PortContext* port, const char* portName);
BOOL EnsureCurrentStatus(PortContext* port);
DWORD CancelSpoolerJob(PortContext* port);
