// The spooler's port side: ports and port monitors of the machine, the
// monitor tables (MONITOR2, MONITORINIT, MONITORREG) that language and port
// monitors exchange with the spooler, the I/O controls a port answers, and
// the despooler that sends a finished job to its printer's port.
//
// Ports are kept in the registry of the machine, as the platform keeps
// them, so every process of the machine sees the same ports:
//   - the local port monitor ("Local Port") lists its ports as values of
//     HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Ports: the value
//     name is the port name ("LPT1:", "USB001", "FILE:"), its REG_SZ data
//     the device behind it. Here a device is a Linux path: a Unix socket
//     (a printer listening there, as tools/zdprinter does) or any other file
//     (written as a device node is). An empty device of a port other than
//     FILE: is <root>/devices/<port name without ':'>.
//   - the standard TCP/IP port monitor ("Standard TCP/IP Port") keeps one key
//     per port under Monitors\Standard TCP/IP Port\Ports\<name> (below
//     HKLM\SYSTEM\CurrentControlSet\Control\Print) with "HostName", "IPAddress"
//     (REG_SZ), "PortNumber" and "Protocol" (REG_DWORD, 1 = raw) and
//     "Version" (REG_DWORD 1). Jobs go over a raw TCP connection, one per
//     job; what the printer sends back is read from the same connection.
//   - FILE: writes each job to the job's output file (DOC_INFO_1
//     pOutputFile, a platform path), or fails with ERROR_INVALID_PARAMETER
//     when the job names none (the platform would ask the user).
//
// The two built-in port monitors are in the spooler's library itself; a
// language monitor is a code module in the system folder registered under
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Monitors\<name> "Driver" and
// loaded through its InitializePrintMonitor2 export.
//
// Local (parallel and USB) devices on a Unix socket: each connection starts
// with one header line. "DATA\n" opens the data channel of a job: the job's
// bytes follow as they are, and what the device sends back is what ReadPort
// reads. "IOCTL <code in hex> <input size> <output size>\n" followed by the
// input bytes asks an I/O control; the device answers "<error> <size>\n"
// and the output bytes, then closes. The port monitor answers the
// serial-style time-out controls itself (they are settings of the port).
#pragma once

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/types.h"
#include "platform/system/machine.h"
#include "platform/system/registry.h"

#ifndef ERROR_CONNECTION_REFUSED
#define ERROR_CONNECTION_REFUSED 1225L
#endif
#ifndef ERROR_NETNAME_DELETED
#define ERROR_NETNAME_DELETED 64L
#endif
#ifndef ERROR_UNKNOWN_PRINT_MONITOR
#define ERROR_UNKNOWN_PRINT_MONITOR 3000L
#endif
#ifndef ERROR_BAD_NETPATH
#define ERROR_BAD_NETPATH 53L
#endif

// Port types of PORT_INFO_2.
#ifndef MAXDWORD
#define MAXDWORD 0xFFFFFFFF
#endif

#define PORT_TYPE_WRITE 0x0001
#define PORT_TYPE_READ 0x0002
#define PORT_TYPE_REDIRECTED 0x0004
#define PORT_TYPE_NET_ATTACHED 0x0008

// I/O controls that ports answer through pfnGetPrinterDataFromPort, with
// the ControlID as the control code.
#define IOCTL_USBPRINT_VENDOR_SET_COMMAND 0x220038
#define IOCTL_USBPRINT_VENDOR_GET_COMMAND 0x22003C
#define IOCTL_USBPRINT_SOFT_RESET 0x220040
#define IOCTL_USBPRINT_GET_1284_ID 0x220034
#define IOCTL_PAR_QUERY_INFORMATION 0x160004
#define IOCTL_PAR_QUERY_DEVICE_ID 0x16000C
#define IOCTL_IEEE1284_GET_MODE 0x160014
#define IOCTL_IEEE1284_NEGOTIATE 0x160018
#define IOCTL_PAR_GET_DEVICE_CAPS 0x160024
#define IOCTL_SERIAL_SET_TIMEOUTS 0x1B001C
#define IOCTL_SERIAL_GET_TIMEOUTS 0x1B0020

// Parallel status bits of IOCTL_PAR_QUERY_INFORMATION.
#define PARALLEL_INIT 0x01
#define PARALLEL_AUTOFEED 0x02
#define PARALLEL_PAPER_EMPTY 0x04
#define PARALLEL_OFF_LINE 0x08
#define PARALLEL_POWER_OFF 0x10
#define PARALLEL_NOT_CONNECTED 0x20
#define PARALLEL_BUSY 0x40
#define PARALLEL_SELECTED 0x80

// IEEE 1284 modes.
#define CENTRONICS 0x0001
#define IEEE_COMPATIBILITY 0x0002
#define NIBBLE 0x0004
#define CHANNEL_NIBBLE 0x0008
#define BYTE_BIDIR 0x0010
#define EPP_HW 0x0020
#define EPP_SW 0x0040
#define EPP_ANY 0x0060
#define BOUNDED_ECP 0x0080
#define ECP_HW_NOIRQ 0x0100
#define ECP_HW_IRQ 0x0200
#define ECP_SW 0x0400
#define ECP_ANY 0x0780

typedef struct _COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;
static_assert(sizeof(COMMTIMEOUTS) == 20);

typedef struct _SERIAL_TIMEOUTS {
  ULONG ReadIntervalTimeout;
  ULONG ReadTotalTimeoutMultiplier;
  ULONG ReadTotalTimeoutConstant;
  ULONG WriteTotalTimeoutMultiplier;
  ULONG WriteTotalTimeoutConstant;
} SERIAL_TIMEOUTS, *PSERIAL_TIMEOUTS;
static_assert(sizeof(SERIAL_TIMEOUTS) == 20);

typedef struct _PAR_QUERY_INFORMATION {
  UCHAR Status;
} PAR_QUERY_INFORMATION, *PPAR_QUERY_INFORMATION;

typedef struct _IEEE1284_MODES {
  USHORT ReadMode;
  USHORT WriteMode;
} IEEE1284_MODES, *PIEEE1284_MODES;
static_assert(sizeof(IEEE1284_MODES) == 4);

typedef struct _PORT_INFO_1W {
  LPWSTR pName;
} PORT_INFO_1W, *PPORT_INFO_1W, *LPPORT_INFO_1W;
static_assert(sizeof(PORT_INFO_1W) == ZD_BITS(8, 4));

typedef struct _PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
} PORT_INFO_2W, *PPORT_INFO_2W, *LPPORT_INFO_2W;
static_assert(sizeof(PORT_INFO_2W) == ZD_BITS(32, 20) && offsetof(PORT_INFO_2W, fPortType) == ZD_BITS(24, 12));

typedef struct _MONITOR_INFO_1W {
  LPWSTR pName;
} MONITOR_INFO_1W, *PMONITOR_INFO_1W, *LPMONITOR_INFO_1W;

struct _BIDI_REQUEST_CONTAINER;
struct _BIDI_RESPONSE_CONTAINER;

typedef struct _MONITOR2 {
  DWORD cbSize;
  BOOL(WINAPI* pfnEnumPorts)(HANDLE hMonitor, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf,
                             LPDWORD pcbNeeded, LPDWORD pcReturned);
  BOOL(WINAPI* pfnOpenPort)(HANDLE hMonitor, LPWSTR pName, PHANDLE pHandle);
  BOOL(WINAPI* pfnOpenPortEx)(HANDLE hMonitor, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR pPrinterName,
                              PHANDLE pHandle, struct _MONITOR2* pMonitor2);
  BOOL(WINAPI* pfnStartDocPort)(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo);
  BOOL(WINAPI* pfnWritePort)(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten);
  BOOL(WINAPI* pfnReadPort)(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead);
  BOOL(WINAPI* pfnEndDocPort)(HANDLE hPort);
  BOOL(WINAPI* pfnClosePort)(HANDLE hPort);
  BOOL(WINAPI* pfnAddPort)(HANDLE hMonitor, LPWSTR pName, HWND hWnd, LPWSTR pMonitorName);
  BOOL(WINAPI* pfnAddPortEx)(HANDLE hMonitor, LPWSTR pName, DWORD Level, LPBYTE lpBuffer, LPWSTR lpMonitorName);
  BOOL(WINAPI* pfnConfigurePort)(HANDLE hMonitor, LPWSTR pName, HWND hWnd, LPWSTR pPortName);
  BOOL(WINAPI* pfnDeletePort)(HANDLE hMonitor, LPWSTR pName, HWND hWnd, LPWSTR pPortName);
  BOOL(WINAPI* pfnGetPrinterDataFromPort)(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer,
                                          DWORD cbInBuffer, LPWSTR lpOutBuffer, DWORD cbOutBuffer,
                                          LPDWORD lpcbReturned);
  BOOL(WINAPI* pfnSetPortTimeOuts)(HANDLE hPort, LPCOMMTIMEOUTS lpCTO, DWORD reserved);
  BOOL(WINAPI* pfnXcvOpenPort)(HANDLE hMonitor, LPCWSTR pszObject, ACCESS_MASK GrantedAccess, PHANDLE phXcv);
  DWORD(WINAPI* pfnXcvDataPort)(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                                PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded);
  BOOL(WINAPI* pfnXcvClosePort)(HANDLE hXcv);
  VOID(WINAPI* pfnShutdown)(HANDLE hMonitor);
  DWORD(WINAPI* pfnSendRecvBidiDataFromPort)(HANDLE hPort, DWORD dwAccessBit, LPCWSTR pAction,
                                             struct _BIDI_REQUEST_CONTAINER* pReqData,
                                             struct _BIDI_RESPONSE_CONTAINER** ppResData);
} MONITOR2, *PMONITOR2, *LPMONITOR2;
// 160 bytes in the 64-bit build, 80 in the 32-bit build. The older table of
// Windows 2000 ends before pfnSendRecvBidiDataFromPort: cbSize and eighteen
// pointers, 148 (76) bytes.
static_assert(sizeof(MONITOR2) == ZD_BITS(160, 80));
static_assert(offsetof(MONITOR2, pfnShutdown) == ZD_BITS(144, 72));
static_assert(offsetof(MONITOR2, pfnSendRecvBidiDataFromPort) == ZD_BITS(152, 76));

typedef struct _MONITORREG {
  DWORD cbSize;
  LONG(WINAPI* fnCreateKey)(HANDLE hcKey, LPCWSTR pszSubKey, DWORD dwOptions, REGSAM samDesired,
                            PSECURITY_ATTRIBUTES pSecurityAttributes, PHANDLE phckResult, PDWORD pdwDisposition,
                            HANDLE hSpooler);
  LONG(WINAPI* fnOpenKey)(HANDLE hcKey, LPCWSTR pszSubKey, REGSAM samDesired, PHANDLE phkResult, HANDLE hSpooler);
  LONG(WINAPI* fnCloseKey)(HANDLE hcKey, HANDLE hSpooler);
  LONG(WINAPI* fnDeleteKey)(HANDLE hcKey, LPCWSTR pszSubKey, HANDLE hSpooler);
  LONG(WINAPI* fnEnumKey)(HANDLE hcKey, DWORD dwIndex, LPWSTR pszName, PDWORD pcchName, PFILETIME pftLastWriteTime,
                          HANDLE hSpooler);
  LONG(WINAPI* fnQueryInfoKey)(HANDLE hcKey, PDWORD pcSubKeys, PDWORD pcbKey, PDWORD pcValues, PDWORD pcbValue,
                               PDWORD pcbData, PDWORD pcbSecurityDescriptor, PFILETIME pftLastWriteTime,
                               HANDLE hSpooler);
  LONG(WINAPI* fnSetValue)(HANDLE hcKey, LPCWSTR pszValue, DWORD dwType, const BYTE* pData, DWORD cbData,
                           HANDLE hSpooler);
  LONG(WINAPI* fnDeleteValue)(HANDLE hcKey, LPCWSTR pszValue, HANDLE hSpooler);
  LONG(WINAPI* fnEnumValue)(HANDLE hcKey, DWORD dwIndex, LPWSTR pszValue, PDWORD pcbValue, PDWORD pType,
                            PBYTE pData, PDWORD pcbData, HANDLE hSpooler);
  LONG(WINAPI* fnQueryValue)(HANDLE hcKey, LPCWSTR pszValue, PDWORD pType, PBYTE pData, PDWORD pcbData,
                             HANDLE hSpooler);
} MONITORREG, *PMONITORREG;
static_assert(sizeof(MONITORREG) == ZD_BITS(88, 44));

typedef struct _MONITORINIT {
  DWORD cbSize;
  HANDLE hSpooler;
  HKEY hckRegistryRoot;
  PMONITORREG pMonitorReg;
  BOOL bLocal;
  LPCWSTR pszServerName;
} MONITORINIT, *PMONITORINIT;
static_assert(sizeof(MONITORINIT) == ZD_BITS(48, 24) && offsetof(MONITORINIT, pMonitorReg) == ZD_BITS(24, 12));

// A language monitor's (or port monitor's) entry.
typedef LPMONITOR2(WINAPI* PFN_InitializePrintMonitor2)(PMONITORINIT pMonitorInit, PHANDLE phMonitor);

// Ports of the machine, levels 1 and 2 (size-first, as the spooler's
// enumerations are). pName must be NULL or the local server.
PLATFORM_API BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                                    LPDWORD pcReturned);
// Port monitors and installed language monitors, level 1.
PLATFORM_API BOOL WINAPI EnumMonitorsW(LPWSTR pName, DWORD Level, LPBYTE pMonitor, DWORD cbBuf, LPDWORD pcbNeeded,
                                       LPDWORD pcReturned);

namespace platform {

inline constexpr const char16_t* kLocalPortMonitor = u"Local Port";
inline constexpr const char16_t* kTcpPortMonitor = u"Standard TCP/IP Port";
inline constexpr const char16_t* kMonitorsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
inline constexpr const char16_t* kLocalPortsKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
inline constexpr const char16_t* kTcpPortsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";

enum class PortKind { None, Parallel, Usb, Serial, File, Tcp, Other };

struct PortDefinition {
  std::u16string name;
  PortKind kind = PortKind::None;
  std::u16string monitor;  // kLocalPortMonitor or kTcpPortMonitor
  std::string device;      // local ports: the Linux path of the device
  std::string host;        // TCP ports: host name or IPv4 address
  DWORD tcpPort = 9100;
};

// The kind a local port's name gives it (LPTn: parallel, USBnnn and
// ZD1USBnnn: USB, COMn: serial, FILE:, others Other).
ZD_EXPORT PortKind LocalPortKind(std::u16string_view name);
// Adds or replaces a port: local ports (parallel, USB, serial, FILE:,
// others) with their device path, TCP ports with host and port number.
// ERROR_INVALID_PARAMETER for an empty name, a TCP port without host or
// with port 0, a name holding '\' or ','.
ZD_EXPORT DWORD AddPort(const PortDefinition& port);
ZD_EXPORT DWORD DeletePort(const std::u16string& name);
// The port of that name (case-insensitive); false when the machine has none.
ZD_EXPORT bool FindPort(const std::u16string& name, PortDefinition& port);
ZD_EXPORT std::vector<PortDefinition> ListPorts();
// The device path of a local port: its registry data, or the default in the
// machine's devices folder.
ZD_EXPORT std::string LocalDevicePath(const PortDefinition& port);

// Registers a language monitor: Monitors\<name> "Driver" = the module's
// file name in the system folder.
ZD_EXPORT DWORD AddLanguageMonitor(const std::u16string& name, const std::u16string& moduleFile);

// The built-in port monitors' tables and monitor handles (the MONITORINIT
// is ignored; they keep their ports in the machine's registry).
ZD_EXPORT LPMONITOR2 BuiltInPortMonitor(const std::u16string& monitorName, HANDLE* hMonitor);
// The MONITORREG the spooler hands to monitors: the platform registry with
// the key handles passed through (predefined roots included).
ZD_EXPORT PMONITORREG SpoolerMonitorReg();

// Sends a finished job to its printer's port: through the language monitor
// that the printer's driver names (DRIVER_INFO_3 pMonitorName) when one is
// installed, else straight to the port monitor of the port. The job's bytes
// go in chunks; the job is JOB_STATUS_PRINTING meanwhile and ends
// JOB_STATUS_PRINTED, or JOB_STATUS_ERROR with a status text when the port
// refuses, times out or drops the connection; a job cancelled meanwhile
// stops at the next chunk and is removed. Writes that make no progress for
// the printer's TransmissionRetryTimeout (PRINTER_INFO_5, seconds) end the
// job with ERROR_TIMEOUT. Jobs to one port go one at a time across the
// processes of the machine. Returns ERROR_SUCCESS or the error of the job.
struct DespoolResult {
  DWORD error = ERROR_SUCCESS;
  unsigned long long bytesSent = 0;
  bool throughLanguageMonitor = false;
  bool cancelled = false;
  std::string message;  // what went wrong, for people
};
ZD_EXPORT DespoolResult DespoolJob(DWORD jobId);
// The chunk size of the despooler's writes.
inline constexpr DWORD kDespoolChunk = 16384;

}  // namespace platform
