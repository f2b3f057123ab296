// The language monitor's instance, its MONITOR2 table and the eight entry
// points the spooler calls: every job passes through to the port monitor
// beneath unchanged, with the job's PJL status request before its first
// data on a bidirectional port whose printer speaks PJL.
#include "langmon/monitor_entry.h"

#include <cstring>

#include "langmon/device_id.h"
#include "langmon/monitor_config.h"
#include "langmon/monitor_text.h"
#include "langmon/pjl_status.h"
#include "langmon/port_io.h"
#include "langmon/shared_block.h"
#include "langmon/snmp_client.h"
#include "langmon/status_codes.h"
#include "langmon/status_launcher.h"
#include "langmon/status_network.h"
#include "langmon/status_thread.h"
#include "langmon/warning_check.h"
#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/module.h"
#include "platform/system/sync_objects.h"

#ifndef ERROR_CONNECTION_ABORTED
#define ERROR_CONNECTION_ABORTED 1236L
#endif

HMODULE g_monitorModule = nullptr;

namespace {

constexpr DWORD kValueNameSize = 256;
constexpr char kDensityQueryJob[] = "VekXferAdjustDCS";
constexpr DWORD kDensityQuerySize = 16;
constexpr DWORD kDinquireBufferSize = 256;
constexpr DWORD kPrinterHeldMs = 120000;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

PortContext* Port(HANDLE h) { return static_cast<PortContext*>(h); }

bool LockedWrites(const PortContext* port) {
  return port->portKind == PORT_KIND_USB || port->portKind == PORT_KIND_LPT;
}

bool BidiKind(DWORD kind) { return kind == PORT_KIND_LPT || kind == PORT_KIND_USB || kind == PORT_KIND_NETWORK; }

// Errors of a port beneath whose connection to the printer is gone: the
// rest of the job cannot reach the printer, so waiting for it helps nothing.
bool ConnectionGone(DWORD error) {
  switch (error) {
    case ERROR_NETNAME_DELETED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_CONNECTION_REFUSED:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_HANDLE:
      return true;
    default:
      return false;
  }
}

bool JobDeleting(PortContext* port) {
  EnterCriticalSection(&port->instance->lock);
  bool deleting = IsJobDeleting(port) != FALSE;
  LeaveCriticalSection(&port->instance->lock);
  return deleting;
}

// A write to the port beneath (the job's status request or its data) failed
// with `error`. Inside the busy window, while the connection is there and
// the job is not being deleted, it counts as written: the status thread
// looks at the printer first, so that the spooler shows what keeps it (paper
// out, a jam, a printer still waking up), and the spooler hands the rest
// over again, as it does without the monitor while the port waits for the
// printer. Otherwise the write fails with the port's error.
BOOL AfterFailedWrite(PortContext* port, DWORD error) {
  SetPortFlags(port, PF_WRITE_FAILING);
  if (!ConnectionGone(error) && GetTickCount() - port->writeStartTick < port->busyTimeOut && !JobDeleting(port)) {
    AwaitStatusAfterWriteFailure(port);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  SetLastError(error);
  return FALSE;
}

// The job's first data waits while the printer cannot print (the
// consumable check found an alarm or could not ask): inside the busy window
// the write takes nothing after one status interval and the spooler hands
// the buffer over again, so the first-write steps run again; after it, or
// when the job is being deleted, the write fails.
BOOL HoldFirstWrite(PortContext* port) {
  if (!HasPortFlags(port, PF_WRITE_FAILING)) {
    port->writeStartTick = GetTickCount();
    SetPortFlags(port, PF_WRITE_FAILING);
  }
  if (GetTickCount() - port->writeStartTick >= port->busyTimeOut || JobDeleting(port)) return Fail(ERROR_IO_DEVICE);
  Sleep(port->localStatusInterval);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text, b = *prefix;
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

BOOL IsWindows2000() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(&version) && version.dwMajorVersion == 5 && version.dwMinorVersion == 0;
}

DRIVER_EXPORT LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT pMonitorInit, PHANDLE phMonitor) {
  if (!pMonitorInit || !phMonitor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* instance = static_cast<MonitorInstance*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(MonitorInstance)));
  if (!instance) return nullptr;
  // The older table ends after pfnShutdown: cbSize and eighteen pointers.
  instance->table.cbSize = IsWindows2000() ? static_cast<DWORD>(sizeof(DWORD) + 18 * sizeof(void*))
                                           : static_cast<DWORD>(sizeof(MONITOR2));
  instance->table.pfnOpenPortEx = LmOpenPortEx;
  instance->table.pfnStartDocPort = LmStartDocPort;
  instance->table.pfnWritePort = LmWritePort;
  instance->table.pfnReadPort = LmReadPort;
  instance->table.pfnEndDocPort = LmEndDocPort;
  instance->table.pfnClosePort = LmClosePort;
  instance->table.pfnGetPrinterDataFromPort = LmGetPrinterDataFromPort;
  instance->table.pfnShutdown = LmShutdown;
  instance->monitorInit = pMonitorInit;
  instance->ports = nullptr;
  InitializeCriticalSection(&instance->lock);
  *phMonitor = instance;
  return &instance->table;
}

PortContext* CreatePortContext(MonitorInstance* instance, const char* portName, const char* printerName) {
  size_t nameLength = strlen(portName);
  DWORD size = static_cast<DWORD>(sizeof(PortContext) + nameLength + 1);
  auto* port = static_cast<PortContext*>(LocalAlloc(LPTR, size));
  if (!port) return nullptr;
  port->signature = LM_PORT_SIGNATURE;
  port->size = size;
  memcpy(port->portNameText, portName, nameLength + 1);
  port->portName = port->portNameText;
  port->printerName = CopyLocalText(printerName ? printerName : "");
  if (!port->printerName) {
    LocalFree(port);
    return nullptr;
  }
  port->instance = instance;
  port->localStatusInterval = 500;
  port->networkStatusInterval = 5000;
  port->savedReadMode = NIBBLE;
  port->savedWriteMode = CENTRONICS;
  port->continuousJobInterval = ReadContinuousJobInterval(port);
  port->warningConfirmTime = ReadWarningDispConfirmTime(port);
  port->osVersion.dwOSVersionInfoSize = sizeof port->osVersion;
  GetVersionExA(&port->osVersion);
  port->readChunk = IsNtVersionAtLeast(port, 5, 1) ? 65536 : 4096;
  PortContext** link = &instance->ports;
  while (*link) link = &(*link)->next;
  *link = port;
  return port;
}

BOOL FreePortContext(PortContext** listHead, PortContext* port) {
  PortContext** link = listHead;
  while (*link && *link != port) link = &(*link)->next;
  if (!*link) return FALSE;
  *link = port->next;
  StopRegistryWriter(port);
  CloseSpoolerPrinter(port);
  FreeCapabilityValues(port);  // a port closed in the middle of a job still has them
  if (port->printerName) LocalFree(port->printerName);
  LocalFree(port);
  return TRUE;
}

void SetDocumentInfo(PortContext* port, DWORD jobId, DWORD level, LPBYTE docInfo) {
  port->jobId = jobId;
  const auto* info = reinterpret_cast<const ZD_DOC_INFO_2W*>(docInfo);
  port->documentMode = (level == 2 && info && info->JobId == 0) ? info->dwMode : 2;
}

void TakeBlockJobState(PortContext* port, LPBYTE docInfo) {
  // The job starts with the codes the status monitor program hands over,
  // else with none.
  port->primaryCode = port->secondaryCode = port->online = 0;
  if (!LockSharedBlock(port)) return;
  char* name = reinterpret_cast<char*>(port->sharedBlock + SSB_DOC_NAME);
  memset(name, 0, LM_DOC_NAME_SIZE);
  const auto* info = reinterpret_cast<const DOC_INFO_1W*>(docInfo);
  if (info && info->pDocName) ToCodePageBuffer(CP_ACP, info->pDocName, name, LM_DOC_NAME_SIZE);
  if (*SharedWord(port, SSB_TAKE_CODES)) {
    port->primaryCode = *SharedWord(port, SSB_PRIMARY);
    port->secondaryCode = *SharedWord(port, SSB_SECONDARY);
    port->online = *SharedWord(port, SSB_ONLINE);
  }
  UnlockSharedBlock(port);
}

void ResetJobState(PortContext* port, LPBYTE docInfo) {
  port->snmpFlags = 0;
  port->requestBytesSent = 0;
  port->requestDone = 0;
  port->writeShort = 0;
  TakeBlockJobState(port, docInfo);
  DWORD local = 0, network = 0, localSize = sizeof local, networkSize = sizeof network;
  MonitorRegRead reads[2] = {
      {"Local Status Read Interval Time", reinterpret_cast<BYTE*>(&local), &localSize, FALSE},
      {"Network Status Read Interval Time", reinterpret_cast<BYTE*>(&network), &networkSize, FALSE}};
  ReadMonitorSettings(port, port->printerName, 2, reads);
  if (reads[0].ok && local) port->localStatusInterval = local;
  if (reads[1].ok && network) port->networkStatusInterval = network;
  if (port->localStatusInterval < 300) port->localStatusInterval = 500;
  if (port->networkStatusInterval < 1000) port->networkStatusInterval = 5000;
}

BOOL WaitWhilePrinterHeld(PortContext* port) {
  // Only the status monitor program holds a printer, through the shared
  // status block; without a block nothing is waited for.
  if (!LockSharedBlock(port)) return FALSE;
  *SharedWord(port, SSB_JOB) |= 1u;
  DWORD held = *SharedWord(port, SSB_PRINTER_HELD);
  UnlockSharedBlock(port);
  if (!held) return FALSE;
  DWORD start = GetTickCount();
  while (GetTickCount() - start <= kPrinterHeldMs) {
    Sleep(100);
    if (!LockSharedBlock(port)) continue;
    held = *SharedWord(port, SSB_PRINTER_HELD);
    UnlockSharedBlock(port);
    if (!held) return FALSE;
  }
  SetSharedBit(port, SSB_JOB, false);
  return TRUE;
}

BOOL ReadDeviceId(PortContext* port) {
  port->languages = 0;
  if (!HasPortFlags(port, PF_PORT_OPEN) || !port->below.pfnGetPrinterDataFromPort) return Fail(ERROR_INVALID_PARAMETER);
  char answer[LM_DEVICE_ID_SIZE];
  memset(answer, 0, sizeof answer);
  DWORD returned = 0;
  if (!PortIoControl(port, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0, answer, sizeof answer, &returned))
    return FALSE;
  if (returned == 0 || answer[0] == '\0') return FALSE;
  if (returned > sizeof answer) returned = sizeof answer;
  WriteSharedDeviceId(port, answer, returned);
  DWORD languages = 0;
  BOOL pjl = DetectLanguagesFromDeviceId(answer, returned, &languages);
  port->languages = languages;
  return pjl;
}

void DetectLanguages(PortContext* port) {
  if (port->noBidi) {
    ClearPortFlags(port, PF_PJL_READY);
    return;
  }
  if (port->network) {
    // The maker's network ports are asked by SNMP, without the monitor lock.
    if (DetectNetworkLanguages(port))
      SetPortFlags(port, PF_PJL_READY);
    else
      ClearPortFlags(port, PF_PJL_READY);
    return;
  }
  EnterCriticalSection(&port->instance->lock);
  if (ReadDeviceId(port))
    SetPortFlags(port, PF_PJL_READY);
  else
    ClearPortFlags(port, PF_PJL_READY);
  LeaveCriticalSection(&port->instance->lock);
}

BOOL SendJobStatusRequest(PortContext* port, DWORD* requestBytes) {
  CRITICAL_SECTION* lock = &port->instance->lock;
  if (!HasPortFlags(port, PF_PJL_READY)) DetectLanguages(port);
  if (!HasPortFlags(port, PF_PJL_READY)) {
    EnterCriticalSection(lock);
    port->primaryCode = CODE_NO_ANSWER;
    port->secondaryCode = 0;
    port->online = 0;
    WriteSharedCurrentCodes(port, CODE_NO_ANSWER, 0, 0);
    if (port->documentMode == 2) SetSpoolerPrinterStatus(port, SelectReportedCode(port->primaryCode, 0, 0), 0);
    // A printer whose languages could not be found at all (no device ID, no
    // SNMP answer) still takes the job through its data port: it goes
    // without the status request. One that lists its languages without PJL
    // cannot be asked.
    bool unknown = port->languages == 0;
    if (unknown) port->requestDone = 1;
    LeaveCriticalSection(lock);
    if (unknown) {
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    return Fail(ERROR_IO_DEVICE);
  }
  if (!(port->languages & LANG_PJL)) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  EnterCriticalSection(lock);
  BOOL result;
  if (port->network || WriteStatusRequest(port, requestBytes)) {
    if (port->primaryCode != 0 && port->documentMode == 2)
      SetSpoolerPrinterStatus(port, SelectReportedCode(port->primaryCode, port->secondaryCode, port->online),
                              port->online);
    SetPortFlags(port, PF_STATUS_REQUEST_SENT);
    port->requestDone = 1;
    SetLastError(ERROR_SUCCESS);
    result = TRUE;
  } else {
    DWORD error = GetLastError();
    if (port->primaryCode == 0) {
      port->primaryCode = CODE_REQUEST_FAILED;
      port->secondaryCode = 0;
      port->online = 0;
      WriteSharedCurrentCodes(port, CODE_REQUEST_FAILED, 0, 0);
    }
    if (port->documentMode == 2)
      SetSpoolerPrinterStatus(port, SelectReportedCode(port->primaryCode, port->secondaryCode, port->online),
                              port->online);
    SetLastError(error);
    result = FALSE;
  }
  LeaveCriticalSection(lock);
  return result;
}

BOOL WINAPI LmOpenPortEx(HANDLE hMonitor, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR pPrinterName,
                         PHANDLE pHandle, LPMONITOR2 pMonitor2) {
  if (!hMonitor || !pPortName || !pHandle) return Fail(ERROR_INVALID_PARAMETER);
  auto* instance = static_cast<MonitorInstance*>(hMonitor);
  char portName[LM_NAME_SIZE], printerName[LM_NAME_SIZE];
  ToCodePageBuffer(CP_OEMCP, pPortName, portName, sizeof portName);
  ToCodePageBuffer(CP_OEMCP, pPrinterName, printerName, sizeof printerName);
  if (!portName[0]) return Fail(ERROR_INVALID_PARAMETER);
  EnterCriticalSection(&instance->lock);
  if (!pMonitor2 || !pMonitor2->pfnOpenPort || !pMonitor2->pfnStartDocPort || !pMonitor2->pfnWritePort ||
      !pMonitor2->pfnReadPort || !pMonitor2->pfnClosePort) {
    LeaveCriticalSection(&instance->lock);
    return Fail(ERROR_INVALID_PRINT_MONITOR);
  }
  for (PortContext* p = instance->ports; p; p = p->next) {
    if (lstrcmpiA(p->portName, portName) == 0) {
      LeaveCriticalSection(&instance->lock);
      return Fail(ERROR_BUSY);
    }
  }
  PortContext* port = CreatePortContext(instance, portName, printerName);
  if (!port) {
    DWORD error = GetLastError() ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
    LeaveCriticalSection(&instance->lock);
    return Fail(error);
  }
  SetLastError(ERROR_SUCCESS);
  if (!pMonitor2->pfnOpenPort(hMonitorPort, pPortName, &port->portBelow)) {
    DWORD error = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
    FreePortContext(&instance->ports, port);
    LeaveCriticalSection(&instance->lock);
    return Fail(error);
  }
  SetPortFlags(port, PF_PORT_OPEN);
  *pHandle = port;
  // The port monitor's table, no more of it than its size says.
  size_t bytes = pMonitor2->cbSize < sizeof(MONITOR2) ? pMonitor2->cbSize : sizeof(MONITOR2);
  memset(&port->below, 0, sizeof port->below);
  if (bytes) memcpy(&port->below, pMonitor2, bytes);
  port->driverFolder = nullptr;
  port->ipAddress = nullptr;
  if (DetectNetworkPort(port)) {
    port->network = 1;
    port->portKind = PORT_KIND_NETWORK;
    port->portSubtype = PORT_SUBTYPE_MAKER_NETWORK;
    BindWinsock(port);
  } else {
    port->network = 0;
    PortClass kind = ClassifyPortName(port->printerName, port->portName);
    port->portKind = kind.kind;
    port->portSubtype = kind.subtype;
  }
  if (port->portKind == PORT_KIND_NETWORK && port->portSubtype == PORT_SUBTYPE_IPV4) port->noBidi = 1;
  port->sharedMutex = OpenSharedStatusMutex(port);
  Init1284State(port);
  if (port->sharedMutex && OpenSharedStatusBlock(port) && port->sharedBlock) {
    LeaveCriticalSection(&instance->lock);
    StartLauncherThread(port);
    StartRegistryWriter(port);
    EnterCriticalSection(&instance->lock);
    SetSharedBit(port, SSB_PORT_OPEN, true);
  }
  LeaveCriticalSection(&instance->lock);
  return TRUE;
}

BOOL WINAPI LmStartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo) {
  if (!hPort || !pDocInfo || !pPrinterName || !pPrinterName[0]) return Fail(ERROR_INVALID_PARAMETER);
  PortContext* port = Port(hPort);
  CRITICAL_SECTION* lock = &port->instance->lock;
  // A port whose job is still active refuses a second one before anything
  // of the first job's state is touched.
  EnterCriticalSection(lock);
  bool busy = HasPortFlags(port, PF_JOB_ACTIVE);
  LeaveCriticalSection(lock);
  if (busy) return Fail(ERROR_BUSY);

  char printerName[LM_NAME_SIZE];
  ToCodePageBuffer(CP_ACP, pPrinterName, printerName, sizeof printerName);
  EnterCriticalSection(lock);
  if (strcmp(printerName, port->printerName) != 0) {
    char* copy = CopyLocalText(printerName);
    if (copy) {
      LocalFree(port->printerName);
      port->printerName = copy;
    }
  }
  CloseSpoolerPrinter(port);
  OpenSpoolerPrinter(port);
  LeaveCriticalSection(lock);

  if (DetectNetworkPort(port)) {
    if (!port->network) BindWinsock(port);
    port->network = 1;
    port->portKind = PORT_KIND_NETWORK;
    port->portSubtype = PORT_SUBTYPE_MAKER_NETWORK;
    port->noBidi = 0;
  }
  if (!BidiKind(port->portKind)) port->noBidi = 1;

  EnterCriticalSection(lock);
  PRINTER_INFO_2W* info = port->spoolerPrinter ? GetPrinterInfo2(port->spoolerPrinter) : nullptr;
  if (info) {
    char driver[LM_NAME_SIZE];
    ToCodePageBuffer(CP_OEMCP, info->pDriverName, driver, sizeof driver);
    if (!ReadCapabilityFile(port, driver)) port->noBidi = 1;
    port->statusRequestMode = (port->statusRequest == 1 || port->statusRequest == 2) ? port->statusRequest : 0;
    LocalFree(info);
  } else {
    port->noBidi = 1;
    port->statusRequestMode = 0;
  }
  LeaveCriticalSection(lock);

  ResetJobState(port, pDocInfo);
  if (WaitWhilePrinterHeld(port)) {
    EnterCriticalSection(lock);
    FreeCapabilityValues(port);
    LeaveCriticalSection(lock);
    return Fail(ERROR_BUSY);
  }

  EnterCriticalSection(lock);
  SetPortFlags(port, PF_JOB_ACTIVE);
  EnterEcpMode(port);
  LeaveCriticalSection(lock);

  SetLastError(ERROR_SUCCESS);
  if (!port->below.pfnStartDocPort(port->portBelow, pPrinterName, JobId, Level, pDocInfo)) {
    DWORD error = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
    ClearPortFlags(port, PF_JOB_ACTIVE);
    SetSharedBit(port, SSB_JOB, false);
    EnterCriticalSection(lock);
    FreeCapabilityValues(port);
    LeaveCriticalSection(lock);
    return Fail(error);
  }

  ReadBusyTimeOut(port);
  SetPortTimeouts(port);
  if (port->network && !port->snmpModule) OpenSnmpPort(port);
  DetectLanguages(port);
  EnterCriticalSection(lock);
  ClearPortFlags(port, PF_JOB_RESET_BITS);
  SetPortFlags(port, PF_FIRST_WRITE_PENDING);
  SetDocumentInfo(port, JobId, Level, pDocInfo);
  LeaveCriticalSection(lock);
  ClearBlockJobWords(port);
  EnterCriticalSection(lock);
  if ((port->languages & LANG_PJL) && port->adjustDcs == 2 && port->portKind == PORT_KIND_USB) {
    char answer[kDinquireBufferSize];
    DWORD length = 0;
    QueryDinquire(port, answer, sizeof answer, &length);
  }
  LeaveCriticalSection(lock);

  if (port->statusRequestMode != 0 && !port->noBidi && port->documentMode != DI_CHANNEL) {
    if (HasPortFlags(port, PF_STATUS_THREAD_ENABLED)) {
      if (port->statusWakeEvent) SetEvent(port->statusWakeEvent);
    } else if (StartStatusThread(port)) {
      while (!HasPortFlags(port, PF_STATUS_THREAD_RUNNING)) Sleep(100);
    }
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

BOOL WriteJobData(PortContext* port, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  CRITICAL_SECTION* lock = &port->instance->lock;
  if (HasPortFlags(port, PF_FIRST_WRITE_PENDING)) {
    EnterCriticalSection(lock);
    WriteSharedWord(port, SSB_DATA_WRITTEN, 1);
    LeaveCriticalSection(lock);
    FindOrLaunchStatusMonitor(port);

    if ((port->languages & LANG_PJL) && port->adjustDcs != 0 && port->portKind == PORT_KIND_USB &&
        cbBuf == kDensityQuerySize && memcmp(pBuffer, kDensityQueryJob, kDensityQuerySize) == 0) {
      EnterCriticalSection(lock);
      char answer[kDinquireBufferSize];
      DWORD length = 0;
      QueryDinquire(port, answer, sizeof answer, &length);
      SetPortFlags(port, PF_DENSITY_QUERY_DONE);
      LeaveCriticalSection(lock);
      *pcbWritten = kDensityQuerySize;
      return TRUE;
    }

    // A job of document mode 1 (DI_CHANNEL) is the application's own
    // channel to the printer: the monitor adds nothing to it.
    if (!port->noBidi && port->documentMode != DI_CHANNEL) {
      if (!port->requestDone) {
        if (!HasPortFlags(port, PF_WRITE_FAILING)) port->writeStartTick = GetTickCount();
        if (!SendJobStatusRequest(port, &port->requestBytesSent)) {
          if (!HasPortFlags(port, PF_PJL_READY)) return FALSE;  // a printer without PJL
          // The port did not take the whole request: nothing of this buffer
          // went out, and the request goes on at the next call.
          DWORD error = GetLastError() ? GetLastError() : ERROR_TIMEOUT;
          return AfterFailedWrite(port, error);
        }
      }
      // A job cancelled at a consumable warning stays cancelled: when the
      // spooler could not cancel it, its writes keep failing instead of
      // printing it on the next try.
      if (HasPortFlags(port, PF_WARNING_CANCELLED)) return Fail(ERROR_IO_DEVICE);
      if (port->statusRequestMode != 0 && !CheckWarningBeforeJob(port)) {
        if (HasPortFlags(port, PF_WARNING_CANCELLED)) return Fail(ERROR_IO_DEVICE);
        return HoldFirstWrite(port);
      }
    }
    EnterCriticalSection(lock);
    ClearPortFlags(port, PF_FIRST_WRITE_PENDING);
    LeaveCriticalSection(lock);
    if (port->statusRequestMode != 0 && !port->noBidi && port->statusWakeEvent) SetEvent(port->statusWakeEvent);
  }

  if (!HasPortFlags(port, PF_WRITE_FAILING)) port->writeStartTick = GetTickCount();
  bool locked = LockedWrites(port);
  if (locked) EnterCriticalSection(lock);
  SetLastError(ERROR_SUCCESS);
  BOOL ok = port->below.pfnWritePort(port->portBelow, pBuffer, cbBuf, pcbWritten);
  if (locked) LeaveCriticalSection(lock);
  if (*pcbWritten > cbBuf) *pcbWritten = cbBuf;

  if (ok) {
    ClearPortFlags(port, PF_WRITE_FAILING);
    Sleep(0);
    return TRUE;
  }
  BOOL counted = AfterFailedWrite(port, GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
  Sleep(0);
  return counted;
}

}  // namespace

BOOL WINAPI LmWritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (!hPort || !pBuffer || cbBuf == 0 || !pcbWritten) return Fail(ERROR_INVALID_PARAMETER);
  PortContext* port = Port(hPort);
  if (!HasPortFlags(port, PF_PORT_OPEN)) return Fail(ERROR_INVALID_PARAMETER);
  BOOL ok = WriteJobData(port, pBuffer, cbBuf, pcbWritten);
  // The spooler owes the printer the rest of this buffer until a later
  // write takes it: a job that ends so did not all go out.
  port->writeShort = !ok || *pcbWritten < cbBuf;
  return ok;
}

BOOL WINAPI LmReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!hPort || !pBuffer || cbBuf == 0 || !pcbRead) return Fail(ERROR_INVALID_PARAMETER);
  PortContext* port = Port(hPort);
  if (!HasPortFlags(port, PF_PORT_OPEN)) return FALSE;
  EnterCriticalSection(&port->instance->lock);
  BOOL ok = port->below.pfnReadPort(port->portBelow, pBuffer, cbBuf, pcbRead);
  LeaveCriticalSection(&port->instance->lock);
  if (*pcbRead > cbBuf) *pcbRead = cbBuf;
  return ok;
}

BOOL WINAPI LmEndDocPort(HANDLE hPort) {
  if (!hPort) return Fail(ERROR_INVALID_PARAMETER);
  PortContext* port = Port(hPort);
  CRITICAL_SECTION* lock = &port->instance->lock;

  bool carriedData = !HasPortFlags(port, PF_FIRST_WRITE_PENDING);
  if (port->portKind == PORT_KIND_USB && carriedData && port->usbBufferClear == 1 && IsJobDeleting(port)) {
    EnterCriticalSection(lock);
    UsbClearBuffer(port);
    LeaveCriticalSection(lock);
  }

  EnterCriticalSection(lock);
  if (!carriedData && StartsWithNoCase(port->portName, "WSD") && port->below.pfnWritePort) {
    BYTE empty[1] = {0};
    DWORD written = 0;
    port->below.pfnWritePort(port->portBelow, empty, 0, &written);
  }
  // The port beneath says whether the printer took the whole job; it waits
  // for that as long as the printer's busy window, not a write's time-out.
  // It waits without the monitor lock: the port's status thread goes on
  // watching the printer until the job has left the port (a jam while the
  // printer takes the job's end shows), the port's queries are refused
  // until the job ends, and the other ports of the monitor go on meanwhile.
  SetEndOfJobTimeouts(port);
  LeaveCriticalSection(lock);
  BOOL ended = TRUE;
  DWORD endError = ERROR_SUCCESS;
  if (port->below.pfnEndDocPort) {
    SetLastError(ERROR_SUCCESS);
    ended = port->below.pfnEndDocPort(port->portBelow);
    if (!ended) endError = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  }
  StopStatusThread(port, 100);
  EnterCriticalSection(lock);
  LeaveEcpMode(port);

  if (port->documentMode == 2 && !port->spoolerPrinter) OpenSpoolerPrinter(port);
  if (port->spoolerPrinter) {
    if (HasPortFlags(port, PF_SPOOLER_STATUS_SET)) {
      if (port->printerAccess == 2)
        SetPrinterW(port->spoolerPrinter, 0, nullptr, PRINTER_CONTROL_SET_STATUS);
      ClearPortFlags(port, PF_SPOOLER_STATUS_SET);
    }
    // A job the printer did not take (the port's end failed, or the job's
    // last write left bytes unsent: a write failed, or the spooler gave up)
    // is not reported as ejected: it stays in the queue with its error
    // instead of going as printed.
    if (ended && !port->writeShort)
      SetJobW(port->spoolerPrinter, port->jobId, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED);
    CloseSpoolerPrinter(port);
  }
  port->printerAccess = 0;
  if (carriedData && !HasPortFlags(port, PF_DENSITY_QUERY_DONE)) port->endOfLastJob = GetTickCount();
  LeaveCriticalSection(lock);

  if (port->network && port->snmpSession > 0) CloseSnmpPort(port);
  EnterCriticalSection(lock);
  FreeCapabilityValues(port);
  SetSharedBit(port, SSB_JOB, false);
  ClearPortFlags(port, PF_JOB_ACTIVE);
  LeaveCriticalSection(lock);
  if (!ended) return Fail(endError);
  return TRUE;
}

BOOL WINAPI LmClosePort(HANDLE hPort) {
  if (!hPort) return Fail(ERROR_INVALID_PARAMETER);
  PortContext* port = Port(hPort);
  MonitorInstance* instance = port->instance;
  StopStatusThread(port, 500);
  StopLauncherThread(port);
  if (port->below.pfnClosePort) port->below.pfnClosePort(port->portBelow);
  // A port closed in the middle of a job still has its SNMP session. It is
  // closed before the record goes, without the monitor lock (the library
  // waits for a callback in progress, which takes the lock): afterwards the
  // library calls nothing back, and an answer still on its way finds no
  // request to go to.
  // A library that refused to close a session stays loaded (its thread may
  // still run in it).
  if (port->snmpSession > 0) CloseSnmpPort(port);
  EnterCriticalSection(&instance->lock);
  EndSnmpRequest(port);
  FreeSnmpResponse(port);
  FreeStatusMonitorList(port);
  ClearPortFlags(port, PF_PORT_OPEN);
  if (LockSharedBlock(port)) {
    *SharedWord(port, SSB_PORT_OPEN) &= ~1u;
    *SharedWord(port, SSB_SHOW_WARNING) = 0;
    *SharedWord(port, SSB_WARNING_SHOWN) = 0;
    UnlockSharedBlock(port);
  }
  CloseSharedStatusBlock(port);
  if (port->sharedMutex) CloseHandle(port->sharedMutex);
  port->sharedMutex = nullptr;
  FreeNetworkPortTexts(port);
  ReleaseWinsock(port);
  FreePortContext(&instance->ports, port);
  LeaveCriticalSection(&instance->lock);
  return TRUE;
}

BOOL WINAPI LmGetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer,
                                     DWORD cbInBuffer, LPWSTR lpOutBuffer, DWORD cbOutBuffer, LPDWORD lpcbReturned) {
  if (!hPort) return Fail(ERROR_INVALID_PARAMETER);
  PortContext* port = Port(hPort);
  CRITICAL_SECTION* lock = &port->instance->lock;
  if (ControlID != 0) {
    EnterCriticalSection(lock);
    BOOL ok;
    if (!port->below.pfnGetPrinterDataFromPort) {
      ok = Fail(ERROR_INVALID_PARAMETER);
    } else if (ControlID == 7 && port->portKind == PORT_KIND_USB) {
      ok = port->below.pfnGetPrinterDataFromPort(port->portBelow, IOCTL_USBPRINT_SOFT_RESET, nullptr, nullptr, 0,
                                                 nullptr, 0, lpcbReturned);
    } else {
      ok = port->below.pfnGetPrinterDataFromPort(port->portBelow, ControlID, pValueName, lpInBuffer, cbInBuffer,
                                                 lpOutBuffer, cbOutBuffer, lpcbReturned);
    }
    LeaveCriticalSection(lock);
    return ok;
  }
  if (!pValueName) return Fail(ERROR_INVALID_PARAMETER);
  char valueName[kValueNameSize];
  ToCodePageBuffer(CP_OEMCP, pValueName, valueName, sizeof valueName);
  bool density = lstrcmpiA(valueName, "VekXferAdjustDCS") == 0;
  bool installed = lstrcmpiA(valueName, "Installed Memory") == 0;
  bool available = lstrcmpiA(valueName, "Available Memory") == 0;
  if (!density && !installed && !available) return Fail(ERROR_INVALID_PARAMETER);

  EnterCriticalSection(lock);
  // A query would put UEL and PJL lines between the buffers of a job that
  // has started sending data: refused until the job ends.
  if (HasPortFlags(port, PF_JOB_ACTIVE) && !HasPortFlags(port, PF_FIRST_WRITE_PENDING)) {
    LeaveCriticalSection(lock);
    return Fail(ERROR_BUSY);
  }
  BOOL ok = FALSE;
  if (HasPortFlags(port, PF_PJL_READY)) {
    if (density) {
      if ((port->languages & LANG_PJL) && port->adjustDcs != 0 && lpOutBuffer && lpcbReturned)
        ok = QueryDinquire(port, reinterpret_cast<char*>(lpOutBuffer), cbOutBuffer, lpcbReturned);
    } else {
      LONGLONG value = -1;
      if ((port->languages & LANG_PJL) && !port->network)
        value = installed ? QueryInstalledMemory(port) : QueryAvailableMemory(port);
      if (lpOutBuffer && cbOutBuffer >= 4 && lpcbReturned && value >= 0) {
        DWORD word = static_cast<DWORD>(value);
        memcpy(lpOutBuffer, &word, 4);
        *lpcbReturned = 4;
        WritePrinterDriverData(port, port->printerName, installed ? "Installed Memory" : "Available Memory",
                               reinterpret_cast<const BYTE*>(&word), 4);
        ok = TRUE;
      }
    }
  }
  LeaveCriticalSection(lock);
  if (!ok) return Fail(ERROR_INVALID_PARAMETER);
  return TRUE;
}

VOID WINAPI LmShutdown(HANDLE hMonitor) {
  if (!hMonitor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  auto* instance = static_cast<MonitorInstance*>(hMonitor);
  DeleteCriticalSection(&instance->lock);
  HeapFree(GetProcessHeap(), 0, instance);
}
