// The language monitor's I/O with the port beneath: writes, I/O controls,
// port time-outs and the write retry window, IEEE 1284 modes, and the
// spooler's printer status.
#pragma once

#include "langmon/monitor_records.h"

BOOL WriteToPort(PortContext* port, const void* bytes, DWORD count);
// An I/O control through the port monitor's pfnGetPrinterDataFromPort;
// FALSE with ERROR_INVALID_PARAMETER when its table has none.
BOOL PortIoControl(PortContext* port, DWORD code, const char16_t* valueName, const void* in, DWORD cbIn, void* out,
                   DWORD cbOut, DWORD* returned);
BOOL SetPortTimeouts(PortContext* port);
// At the end of a job: the port's write time-out becomes the busy window,
// so that the port beneath waits as long for the printer to take the end of
// the job as the spooler gives it, not the few seconds of one write.
void SetEndOfJobTimeouts(PortContext* port);
void ReadBusyTimeOut(PortContext* port);
void SetSpoolerPrinterStatus(PortContext* port, DWORD code, DWORD online);
BOOL UsbClearBuffer(PortContext* port);

void Init1284State(PortContext* port);
BOOL Get1284Mode(PortContext* port, USHORT* readMode, USHORT* writeMode);
BOOL GetParallelCaps(PortContext* port, USHORT* mask);
BOOL Negotiate1284Mode(PortContext* port, DWORD request);
void EnterEcpMode(PortContext* port);
void LeaveEcpMode(PortContext* port);

// Reads from the port beneath (monitor lock held by the caller). The error
// code results are 0 for success, with or without data.
BOOL UsbVendorGetStatus(PortContext* port, DWORD* value, DWORD* returned);
DWORD UsbDataReady(PortContext* port, DWORD* go);
BOOL ParallelStatusUsable(PortContext* port);
DWORD ReadFromPort(PortContext* port, BYTE* buffer, DWORD size, DWORD* total);
DWORD ReadPrinterAnswer(PortContext* port, BYTE* buffer, DWORD size, DWORD* total);
BOOL ReadWithTimeout(PortContext* port, BYTE* buffer, DWORD size, DWORD* total, DWORD timeoutMs);
