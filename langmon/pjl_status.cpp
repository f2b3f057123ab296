// PJL requests: the job's status request and the status poll.
#include "langmon/pjl_status.h"

#include <cstring>

#include "langmon/port_io.h"
#include "platform/errors.h"

namespace {

constexpr char kUstatus[] = "@PJL USTATUS ";
constexpr char kDeviceOn[] = "DEVICE=ON\n";
constexpr char kVekDeviceOn[] = "VEKDEVICE=ON\n";
constexpr char kInfoStatus[] = "@PJL INFO STATUS\r\n";
constexpr char kInfoVekStatus[] = "@PJL INFO VEKSTATUS\r\n";
constexpr char kDinquire[] = "@PJL DINQUIRE VEKXFERADJUSTDCS\r\n";

void Put(char* buffer, DWORD& at, const char* text) {
  size_t n = strlen(text);
  memcpy(buffer + at, text, n);
  at += static_cast<DWORD>(n);
}

}  // namespace

DWORD BuildStatusRequest(const PortContext* port, char* buffer, DWORD size) {
  if (!buffer || size < PJL_REQUEST_BUFFER_MIN || port->documentMode == DI_CHANNEL) return 0;
  DWORD at = 0;
  Put(buffer, at, PJL_UEL);
  if (port->statusRequestMode == 1) {
    Put(buffer, at, kUstatus);
    Put(buffer, at, kDeviceOn);
    Put(buffer, at, kInfoStatus);
  } else if (port->statusRequestMode == 2) {
    Put(buffer, at, kUstatus);
    Put(buffer, at, kVekDeviceOn);
    Put(buffer, at, kInfoVekStatus);
  }
  if (port->adjustDcs != 0) Put(buffer, at, kDinquire);
  Put(buffer, at, PJL_UEL);
  return at;
}

BOOL WriteStatusRequest(PortContext* port, DWORD* sent) {
  char request[PJL_REQUEST_BUFFER_MIN];
  DWORD size = BuildStatusRequest(port, request, sizeof request);
  if (size == 0 || !port->below.pfnWritePort) return FALSE;
  if (*sent >= size) return TRUE;
  DWORD written = 0;
  BOOL ok = port->below.pfnWritePort(port->portBelow, reinterpret_cast<LPBYTE>(request + *sent), size - *sent,
                                     &written);
  if (written > size - *sent) written = size - *sent;
  *sent += written;
  if (ok && *sent == size) return TRUE;
  if (ok) SetLastError(ERROR_SUCCESS);
  return FALSE;
}

DWORD BuildStatusPoll(const PortContext* port, char* buffer, DWORD size) {
  if (!buffer || size < PJL_REQUEST_BUFFER_MIN || port->documentMode == DI_CHANNEL) return 0;
  DWORD at = 0;
  Put(buffer, at, PJL_UEL);
  Put(buffer, at, port->statusRequestMode == 1 ? kInfoStatus : kInfoVekStatus);
  Put(buffer, at, PJL_UEL);
  return at;
}

BOOL WriteStatusPoll(PortContext* port) {
  char request[PJL_REQUEST_BUFFER_MIN];
  DWORD size = BuildStatusPoll(port, request, sizeof request);
  return size != 0 && WriteToPort(port, request, size);
}

BOOL QueryDinquire(PortContext*, char*, DWORD, DWORD*) { return FALSE; }
LONGLONG QueryInstalledMemory(PortContext*) { return -1; }
LONGLONG QueryAvailableMemory(PortContext*) { return -1; }
