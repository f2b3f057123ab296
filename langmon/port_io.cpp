// I/O with the port beneath, port time-outs, the busy window, IEEE 1284
// modes and the spooler's printer status.
#include "langmon/port_io.h"

#include <cstring>

#include "langmon/monitor_config.h"
#include "langmon/pjl_status.h"
#include "langmon/status_codes.h"
#include "platform/base/memory.h"
#include "platform/system/sync.h"
#include "platform/system/sync_objects.h"

namespace {

// Carries the traffic with the port monitor beneath, through its function table. Reads are
// layered: ReadWithTimeout repeats ReadPrinterAnswer, which makes one ReadFromPort and, for PJL
// printers, lets ReadUntilFormFeed complete it; ReadFromPort first asks UsbDataReady whether to
// read at all. The port context keeps what later calls need: the monitor's own write time-out, the
// busy window and the 1284 modes to return to. Init1284State has to run before EnterEcpMode, which
// negotiates from the capabilities stored there, and LeaveEcpMode undoes only a negotiation that
// succeeded.
constexpr DWORD kDefaultBusyTimeOut = 90000;
constexpr DWORD kReturnSavedModes = 0x8000;
constexpr DWORD kParallelWriteTimeout = 3000;

}  // namespace

BOOL WriteToPort(PortContext* port, const void* bytes, DWORD count) {
  if (!HasPortFlags(port, PF_PORT_OPEN) || !port->below.pfnWritePort) return FALSE;
  DWORD written = 0;
  BOOL ok = port->below.pfnWritePort(port->portBelow, static_cast<LPBYTE>(const_cast<void*>(bytes)), count, &written);
  // A short write counts as failure and its length is not passed on, so a request that is to be
  // resumed needs pfnWritePort itself, as in WriteStatusRequest.
  return ok && written == count;
}

BOOL PortIoControl(PortContext* port, DWORD code, const char16_t* valueName, const void* in, DWORD cbIn, void* out,
                   DWORD cbOut, DWORD* returned) {
  if (!port->below.pfnGetPrinterDataFromPort) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD got = 0;
  BOOL ok = port->below.pfnGetPrinterDataFromPort(
      port->portBelow, code, const_cast<LPWSTR>(valueName), static_cast<LPWSTR>(const_cast<void*>(in)), cbIn,
      static_cast<LPWSTR>(out), cbOut, &got);
  if (returned) *returned = got;
  return ok;
}

BOOL SetPortTimeouts(PortContext* port) {
  if (port->portKind == PORT_KIND_LPT && port->below.pfnGetPrinterDataFromPort) {
    SERIAL_TIMEOUTS timeouts{};
    DWORD got = 0;
    // The current values are read first so that the fields not set below, such as the multipliers,
    // go back unchanged.
    if (!PortIoControl(port, IOCTL_SERIAL_GET_TIMEOUTS, nullptr, nullptr, 0, &timeouts, sizeof timeouts, &got)) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    timeouts.ReadIntervalTimeout = 200;
    timeouts.ReadTotalTimeoutConstant = 250;
    timeouts.WriteTotalTimeoutConstant = kParallelWriteTimeout;
    // Remembered only when the port took it: ReadBusyTimeOut uses it to tell the monitor's own
    // 3000 ms from the port's setting.
    if (PortIoControl(port, IOCTL_SERIAL_SET_TIMEOUTS, nullptr, &timeouts, sizeof timeouts, nullptr, 0, &got))
      port->monitorWriteTimeout = kParallelWriteTimeout;
    return FALSE;
  }
  if (port->below.pfnSetPortTimeOuts) {
    // In order: read interval 500 ms, read multiplier 0 and constant 5000 ms, write multiplier 0
    // and constant 5000 ms, so the total time-outs do not grow with the byte count.
    COMMTIMEOUTS timeouts{500, 0, 5000, 0, 5000};
    return port->below.pfnSetPortTimeOuts(port->portBelow, &timeouts, 0);
  }
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

void SetEndOfJobTimeouts(PortContext* port) {
  if (port->busyTimeOut == 0) return;
  if (port->portKind == PORT_KIND_LPT && port->below.pfnGetPrinterDataFromPort) {
    SERIAL_TIMEOUTS timeouts{};
    DWORD got = 0;
    if (!PortIoControl(port, IOCTL_SERIAL_GET_TIMEOUTS, nullptr, nullptr, 0, &timeouts, sizeof timeouts, &got))
      return;
    timeouts.WriteTotalTimeoutConstant = port->busyTimeOut;
    PortIoControl(port, IOCTL_SERIAL_SET_TIMEOUTS, nullptr, &timeouts, sizeof timeouts, nullptr, 0, &got);
    return;
  }
  if (port->below.pfnSetPortTimeOuts) {
    COMMTIMEOUTS timeouts{500, 0, 5000, 0, port->busyTimeOut};
    port->below.pfnSetPortTimeOuts(port->portBelow, &timeouts, 0);
  }
}

// Takes the first source that gives a non-zero value: the LPT port's write time-out, the spooler's
// retry time-out, the driver's BusyTimeOut, then 90000 ms. The last one matters because
// SetEndOfJobTimeouts does nothing for 0.
void ReadBusyTimeOut(PortContext* port) {
  port->busyTimeOut = 0;
  if (port->portKind == PORT_KIND_LPT && port->below.pfnGetPrinterDataFromPort) {
    SERIAL_TIMEOUTS timeouts{};
    DWORD got = 0;
    // The port's own write time-out; the one an earlier job of this port
    // left behind is the monitor's and says nothing of the printer.
    if (PortIoControl(port, IOCTL_SERIAL_GET_TIMEOUTS, nullptr, nullptr, 0, &timeouts, sizeof timeouts, &got) &&
        !(port->monitorWriteTimeout && timeouts.WriteTotalTimeoutConstant == port->monitorWriteTimeout))
      port->busyTimeOut = timeouts.WriteTotalTimeoutConstant;
  }
  if (port->busyTimeOut == 0) {
    PRINTER_INFO_5W* five = GetPrinterInfo5ByName(port->printerName);
    if (five) {
      port->busyTimeOut = five->TransmissionRetryTimeout * 1000;
      LocalFree(five);
    }
  }
  if (port->busyTimeOut == 0) {
    DWORD value = 0;
    if (ReadPrinterDriverData(port, port->printerName, "BusyTimeOut", reinterpret_cast<BYTE*>(&value), sizeof value))
      port->busyTimeOut = value;
  }
  if (port->busyTimeOut == 0) port->busyTimeOut = kDefaultBusyTimeOut;
}

void SetSpoolerPrinterStatus(PortContext* port, DWORD code, DWORD online) {
  DWORD bits = PRINTER_STATUS_NOT_AVAILABLE;
  if (HasPortFlags(port, PF_PJL_READY)) {
    StatusClass found{};
    ClassifyStatusCode(code, &found, online);
    bits = found.statusBits;
  }
  if (port->documentMode != 2) return;
  if (!port->spoolerPrinter) OpenSpoolerPrinter(port);
  if (port->spoolerPrinter && port->printerAccess == 2) {
    // With level 0 and PRINTER_CONTROL_SET_STATUS the spooler takes the buffer argument as the
    // status bits themselves, not as a pointer, hence the cast.
    SetPrinterW(port->spoolerPrinter, 0, reinterpret_cast<LPBYTE>(static_cast<ULONG_PTR>(bits)),
                PRINTER_CONTROL_SET_STATUS);
    SetPortFlags(port, PF_SPOOLER_STATUS_SET);
  }
}

BOOL UsbClearBuffer(PortContext* port) {
  const BYTE command[4] = {1, 0, 0, 0};
  DWORD got = 0;
  return PortIoControl(port, IOCTL_USBPRINT_VENDOR_SET_COMMAND, u"", command, sizeof command, nullptr, 0, &got);
}

void Init1284State(PortContext* port) {
  port->parallelCaps = 0;
  // Set before any query, so that a port that is not LPT or does not answer still has a usable
  // pair of modes.
  port->savedReadMode = NIBBLE;
  port->savedWriteMode = CENTRONICS;
  port->ecpNegotiated = 0;
  if (port->portKind != PORT_KIND_LPT) return;
  USHORT readMode = 0, writeMode = 0;
  if (Get1284Mode(port, &readMode, &writeMode)) {
    port->savedReadMode = readMode;
    port->savedWriteMode = writeMode;
  }
  USHORT caps = 0;
  if (GetParallelCaps(port, &caps)) port->parallelCaps = caps;
}

BOOL Get1284Mode(PortContext* port, USHORT* readMode, USHORT* writeMode) {
  IEEE1284_MODES modes{};
  DWORD got = 0;
  // A call that succeeds with fewer bytes than the structure is refused, so half-filled modes do
  // not reach the caller.
  if (!PortIoControl(port, IOCTL_IEEE1284_GET_MODE, nullptr, nullptr, 0, &modes, sizeof modes, &got) ||
      got < sizeof modes)
    return FALSE;
  *readMode = modes.ReadMode;
  *writeMode = modes.WriteMode;
  return TRUE;
}

BOOL GetParallelCaps(PortContext* port, USHORT* mask) {
  USHORT caps = 0;
  DWORD got = 0;
  if (!PortIoControl(port, IOCTL_PAR_GET_DEVICE_CAPS, nullptr, nullptr, 0, &caps, sizeof caps, &got) ||
      got < sizeof caps)
    return FALSE;
  *mask = caps;
  return TRUE;
}

BOOL Negotiate1284Mode(PortContext* port, DWORD request) {
  IEEE1284_MODES modes{};
  if (request & (ECP_HW_IRQ | ECP_HW_NOIRQ)) {
    // When the mask holds both bits, ECP_HW_IRQ wins.
    USHORT mode = (request & ECP_HW_IRQ) ? ECP_HW_IRQ : ECP_HW_NOIRQ;
    modes = {mode, mode};
    USHORT readMode = 0, writeMode = 0;
    // Saved before the negotiation changes them; if the port does not tell its modes, the earlier
    // pair stays.
    if (Get1284Mode(port, &readMode, &writeMode)) {
      port->savedReadMode = readMode;
      port->savedWriteMode = writeMode;
    }
  } else if (request & ECP_SW) {
    return FALSE;
  } else if (!port->ecpNegotiated || !(request & kReturnSavedModes)) {
    return FALSE;
  } else {
    modes = {port->savedReadMode, port->savedWriteMode};
  }
  IEEE1284_MODES answer{};
  DWORD got = 0;
  BOOL ok = PortIoControl(port, IOCTL_IEEE1284_NEGOTIATE, nullptr, &modes, sizeof modes, &answer, sizeof answer, &got);
  // Going back clears the mark, so a second LeaveEcpMode without a new EnterEcpMode sends nothing.
  if (ok) port->ecpNegotiated = (request & kReturnSavedModes) ? 0 : 1;
  return ok;
}

void EnterEcpMode(PortContext* port) {
  if (port->portKind == PORT_KIND_LPT) Negotiate1284Mode(port, port->parallelCaps);
}

void LeaveEcpMode(PortContext* port) {
  if (port->portKind == PORT_KIND_LPT) Negotiate1284Mode(port, kReturnSavedModes);
}

BOOL UsbVendorGetStatus(PortContext* port, DWORD* value, DWORD* returned) {
  const BYTE command[7] = {0, 0, 0, 0, 0, 0, 1};
  DWORD answer = 0, got = 0;
  BOOL ok = PortIoControl(port, IOCTL_USBPRINT_VENDOR_GET_COMMAND, u"", command, sizeof command, &answer,
                          sizeof answer, &got);
  if (value) *value = answer;
  if (returned) *returned = got;
  return ok;
}

// *go tells ReadFromPort whether to read: 1 on other ports, the device's answer on USB, 0 when
// that answer is empty. A failed query leaves it at 1 and the read is tried, except for ERROR_CRC,
// which is taken as a disconnected device.
DWORD UsbDataReady(PortContext* port, DWORD* go) {
  *go = 1;
  if (port->portKind != PORT_KIND_USB || port->portSubtype != PORT_SUBTYPE_USB) return ERROR_SUCCESS;
  DWORD value = 0, returned = 0;
  if (UsbVendorGetStatus(port, &value, &returned)) {
    *go = returned ? value : 0;
    return ERROR_SUCCESS;
  }
  if (GetLastError() == ERROR_CRC) {
    *go = 0;
    return ERROR_DEVICE_NOT_CONNECTED;
  }
  return ERROR_SUCCESS;
}

BOOL ParallelStatusUsable(PortContext* port) {
  if (port->portKind != PORT_KIND_LPT || !port->below.pfnGetPrinterDataFromPort) return TRUE;
  BYTE status = 0;
  DWORD got = 0;
  // Only a clear report of power off or not connected gives FALSE; a port that cannot be asked
  // counts as usable.
  if (PortIoControl(port, IOCTL_PAR_QUERY_INFORMATION, nullptr, nullptr, 0, &status, 1, &got) && got >= 1 &&
      (status & (PARALLEL_POWER_OFF | PARALLEL_NOT_CONNECTED)))
    return FALSE;
  return TRUE;
}

DWORD ReadFromPort(PortContext* port, BYTE* buffer, DWORD size, DWORD* total) {
  *total = 0;
  DWORD go = 0;
  DWORD ready = UsbDataReady(port, &go);
  if (!go) return ready;
  if (!port->below.pfnReadPort) return ERROR_INVALID_PARAMETER;
  const DWORD chunk = port->readChunk ? port->readChunk : 4096;
  // A full chunk may mean that more is waiting, so reading goes on; a short or empty one ends it.
  // With size 10000 and the default chunk the requests are at most 4096, 4096 and 1808 bytes.
  while (*total < size) {
    DWORD request = size - *total;
    if (request > chunk) request = chunk;
    DWORD got = 0;
    // Cleared so that a failing read that sets no error becomes ERROR_READ_FAULT instead of
    // showing an older error.
    SetLastError(ERROR_SUCCESS);
    if (!port->below.pfnReadPort(port->portBelow, buffer + *total, request, &got)) {
      DWORD error = GetLastError();
      return error ? error : ERROR_READ_FAULT;
    }
    if (got > request) got = request;  // never more than was asked
    if (got == 0) {
      // No bytes can mean a quiet printer or a lost one; on LPT the status byte tells them apart.
      if (!ParallelStatusUsable(port)) return ERROR_DEVICE_NOT_CONNECTED;
      break;
    }
    *total += got;
    if (got < request) break;
  }
  return ERROR_SUCCESS;
}

DWORD ReadPrinterAnswer(PortContext* port, BYTE* buffer, DWORD size, DWORD* total) {
  DWORD error = ReadFromPort(port, buffer, size, total);
  if (error == ERROR_SUCCESS && *total > 0 && *total < size && (port->languages & LANG_PJL))
    ReadUntilFormFeed(port, buffer, size, total);
  return error;
}

BOOL ReadWithTimeout(PortContext* port, BYTE* buffer, DWORD size, DWORD* total, DWORD timeoutMs) {
  *total = 0;
  if (!HasPortFlags(port, PF_PORT_OPEN)) return FALSE;
  DWORD start = GetTickCount();
  for (;;) {
    DWORD error = ReadPrinterAnswer(port, buffer, size, total);
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return FALSE;
    }
    // TRUE with *total 0 means that the time ran out, so callers must check both. One read is made
    // even for a time-out of 0, and the unsigned subtraction stays right when the tick count
    // wraps.
    if (*total > 0 || GetTickCount() - start >= timeoutMs) return TRUE;
    Sleep(1);
  }
}
