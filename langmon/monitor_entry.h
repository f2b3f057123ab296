// The language monitor's MONITOR2 entry points and the port life cycle
// around them.
#pragma once

#include "langmon/monitor_records.h"

extern "C" LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT pMonitorInit, PHANDLE phMonitor);

BOOL WINAPI LmOpenPortEx(HANDLE hMonitor, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR pPrinterName,
                         PHANDLE pHandle, LPMONITOR2 pMonitor2);
BOOL WINAPI LmStartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo);
BOOL WINAPI LmWritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten);
BOOL WINAPI LmReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbRead);
BOOL WINAPI LmEndDocPort(HANDLE hPort);
BOOL WINAPI LmClosePort(HANDLE hPort);
BOOL WINAPI LmGetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer,
                                     DWORD cbInBuffer, LPWSTR lpOutBuffer, DWORD cbOutBuffer, LPDWORD lpcbReturned);
VOID WINAPI LmShutdown(HANDLE hMonitor);

// Internal operations of the port life cycle.
PortContext* CreatePortContext(MonitorInstance* instance, const char* portName, const char* printerName);
BOOL FreePortContext(PortContext** listHead, PortContext* port);
void SetDocumentInfo(PortContext* port, DWORD jobId, DWORD level, LPBYTE docInfo);
void ResetJobState(PortContext* port, LPBYTE docInfo);
// ResetJobState's part in the shared block: the document name written, the
// codes the status monitor program hands over taken (else none).
void TakeBlockJobState(PortContext* port, LPBYTE docInfo);
BOOL WaitWhilePrinterHeld(PortContext* port);
void DetectLanguages(PortContext* port);
BOOL ReadDeviceId(PortContext* port);
BOOL SendJobStatusRequest(PortContext* port, DWORD* requestBytes);
BOOL IsWindows2000();
// The consumable-warning check before a job; TRUE (the job goes on) in this
// build.
BOOL CheckWarningBeforeJob(PortContext* port);
