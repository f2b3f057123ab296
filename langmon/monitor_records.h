// The language monitor's records: the MonitorInstance that the spooler gets
// as its monitor handle, the PortContext of each open port with its
// PortFlags, the port kinds and language bits, and the monitor's own pseudo
// status codes.
#pragma once

#include "platform/base/sysinfo.h"
#include "platform/base/types.h"
#include "platform/spooler/port_monitor.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/system/sync.h"

// The document information of level 2 that the spooler may hand to
// StartDocPort (DOC_INFO_1 with a mode and a job id).
typedef struct _ZD_DOC_INFO_2W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
  DWORD dwMode;
  DWORD JobId;
} ZD_DOC_INFO_2W;
static_assert(sizeof(ZD_DOC_INFO_2W) == 3 * sizeof(void*) + 8);

#define DI_CHANNEL 1

// PortFlags.
#define PF_JOB_ACTIVE 0x1u
#define PF_PORT_OPEN 0x10u
#define PF_PJL_READY 0x20u
#define PF_WRITE_FAILING 0x80u
#define PF_STATUS_REQUEST_SENT 0x400u
#define PF_SPOOLER_STATUS_SET 0x800u
#define PF_FIRST_WRITE_PENDING 0x1000u
#define PF_WRITE_CHECK_REQUEST 0x2000u
#define PF_PRINTER_ERROR 0x4000u
#define PF_WARNING_CANCELLED 0x8000u
#define PF_STATUS_THREAD_RUNNING 0x10000u
#define PF_STATUS_THREAD_ENABLED 0x20000u
#define PF_STATUS_THREAD_WAITING 0x80000u
#define PF_LAUNCHER_RUNNING 0x100000u
#define PF_LAUNCHER_ENABLED 0x200000u
#define PF_LAUNCHER_WAITING 0x800000u
#define PF_LAUNCH_REQUEST 0x2000000u
#define PF_DENSITY_QUERY_DONE 0x4000000u
#define PF_VALUEDAY_UPDATED 0x8000000u

// The bits a successful StartDocPort clears for the new job.
#define PF_JOB_RESET_BITS                                                                                     \
  (PF_WRITE_FAILING | PF_STATUS_REQUEST_SENT | PF_SPOOLER_STATUS_SET | PF_WRITE_CHECK_REQUEST | PF_PRINTER_ERROR | \
   PF_WARNING_CANCELLED | PF_STATUS_THREAD_WAITING | PF_DENSITY_QUERY_DONE | PF_VALUEDAY_UPDATED)

// Port kinds and subtypes.
#define PORT_KIND_LPT 1u
#define PORT_KIND_USB 0x20000000u
#define PORT_KIND_SHARE 0x40000000u
#define PORT_KIND_NETWORK 0x80000000u
#define PORT_SUBTYPE_LPT 1u
#define PORT_SUBTYPE_USB 0x20020000u
#define PORT_SUBTYPE_ZD1USB 0x20010000u
#define PORT_SUBTYPE_SHARE 0x40000000u
#define PORT_SUBTYPE_MAKER_NETWORK 0x80000000u
#define PORT_SUBTYPE_IPV4 0x80010000u

// LanguageBits.
#define LANG_ZDEL 0x1u
#define LANG_PJL 0x2u
#define LANG_QUELMWINDOWS 0x4u
#define LANG_PCL 0x8u
#define LANG_PCLXL 0x10u
#define LANG_TQL3 0x22u
#define LANG_QUELMC 0x100u
#define LANG_SDL 0x200u
#define LANG_ESCP 0x400u
#define LANG_POSTSCRIPT 0x800u
#define LANG_OTHER 0x80000000u

// The monitor's own pseudo status codes.
#define CODE_REQUEST_FAILED 65537u
#define CODE_NO_ANSWER 65538u
#define CODE_STATUS_UNKNOWN 131072u

// Sizes of the monitor's fixed buffers.
#define LM_NAME_SIZE 260
#define LM_ANSWER_BUFFER_SIZE 65536
#define LM_DEVICE_ID_SIZE 1024
#define LM_DOC_NAME_SIZE 256
#define LM_PORT_SIGNATURE 0x5A44u

// The registry writer's "runs" bit in the PortContext's writer flags word.
#define RW_WRITER_RUNS 0x40000u

struct PortContext;
struct RegistryWriter;

struct MonitorInstance {
  MONITOR2 table;  // first: the instance's address is that of its table
  PMONITORINIT monitorInit;
  PortContext* ports;
  CRITICAL_SECTION lock;
  BYTE answerBuffer[LM_ANSWER_BUFFER_SIZE];
};
static_assert(offsetof(MonitorInstance, table) == 0);

struct PortContext {
  DWORD signature;
  DWORD size;
  PortContext* next;
  char* portName;  // points to portNameText at the end of the record
  volatile DWORD flags;
  char* printerName;  // LocalAlloc'ed
  DWORD documentMode;
  DWORD jobId;
  DWORD noBidi;
  DWORD portKind, portSubtype;
  HANDLE portBelow;
  HANDLE spoolerPrinter;
  BYTE printerAccess;
  HANDLE statusWakeEvent;
  DWORD primaryCode, secondaryCode, online;
  DWORD languages;
  DWORD requestBytesSent;
  DWORD requestDone;
  DWORD writeShort;  // the job's last WritePort left bytes of its buffer unsent (the job did not all go out)
  DWORD network;
  // SNMP state of the maker's network ports.
  DWORD snmpFlags;
  char* driverFolder;
  char* ipAddress;
  HMODULE snmpModule;
  INT snmpSession;
  FARPROC snmpOpenPort, snmpPostMessage, snmpClosePort;
  BYTE* snmpResponse;     // the kept response (LocalAlloc'ed)
  DWORD snmpResponseError;
  DWORD snmpSerial;       // the serial number of the request outstanding (0: none)
  // Winsock bound at run time.
  HMODULE winsockModule;
  FARPROC wsaStartup, wsaCleanup, wsaSocketA, wsaIoctl, wsaCloseSocket;
  DWORD localStatusInterval, networkStatusInterval;
  MONITOR2 below;
  // Shared status block and its mutex.
  BYTE* sharedBlock;
  HANDLE sharedMapping;
  HANDLE sharedMutex;
  // Launcher state.
  HANDLE launcherEvent, launcherThread;
  BOOL launchResult;
  HANDLE launchedProcess;  // the process handle of the last started program (kept; the thread handle is closed)
  DWORD launchedProcessId;
  DWORD warningMode;
  // Registry writer.
  DWORD writerFlags;
  RegistryWriter* registryWriter;
  // IEEE 1284 state.
  INT ecpNegotiated;
  USHORT parallelCaps;
  USHORT savedReadMode, savedWriteMode;
  DWORD busyTimeOut;
  DWORD monitorWriteTimeout;  // the parallel port write time-out the monitor itself set (0: none)
  DWORD writeStartTick;
  OSVERSIONINFOA osVersion;
  DWORD readChunk;
  // Capability values.
  char* statusMonitorPath;
  char* printerCode;
  char* statusMonitorSupport;
  INT adjustDcs;
  INT usbBufferClear;
  INT statusRequest;
  DWORD statusRequestMode;
  void* statusMonitorProcesses;  // StatusMonitorEntry list
  HANDLE currentStatusMonitor;
  DWORD endOfLastJob;
  DWORD continuousJobInterval, warningConfirmTime;
  MonitorInstance* instance;
  char portNameText[1];  // the port name, NUL-terminated (the record is allocated with room for it)
};

// Bit helpers on the flags word. The status thread and the job's threads
// change bits of the one word, some of them without the monitor lock (the
// thread's waiting bit, the stop handshake), so every change is one atomic
// operation and no thread's bit is lost to another's.
inline void SetPortFlags(PortContext* port, DWORD bits) { __atomic_fetch_or(&port->flags, bits, __ATOMIC_SEQ_CST); }
inline void ClearPortFlags(PortContext* port, DWORD bits) {
  __atomic_fetch_and(&port->flags, ~bits, __ATOMIC_SEQ_CST);
}
inline bool HasPortFlags(const PortContext* port, DWORD bits) {
  return (__atomic_load_n(&port->flags, __ATOMIC_SEQ_CST) & bits) != 0;
}

// The module handle DllMain keeps (the monitor's own folder is found from
// it).
extern HMODULE g_monitorModule;
