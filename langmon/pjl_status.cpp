// PJL requests: the job's status request and the status poll.
#include "langmon/pjl_status.h"

#include <cstring>

#include "langmon/pjl_answers.h"
#include "langmon/port_io.h"
#include "platform/base/errors.h"
#include "platform/system/sync.h"

namespace {

// Builds PJL requests in a local buffer, sends them through the port beneath and searches what the
// printer sends back. The job's status request may go out in pieces, with the caller's count as
// the point to resume from; the poll and the queries must go out whole. The queries read into the
// instance's answer buffer and hand each non-empty read to ApplyPrinterAnswer before looking for
// their own value, so a status report that arrives in between is still used.
constexpr char kUstatus[] = "@PJL USTATUS ";
constexpr char kDeviceOn[] = "DEVICE=ON\n";
constexpr char kVekDeviceOn[] = "VEKDEVICE=ON\n";
constexpr char kInfoStatus[] = "@PJL INFO STATUS\r\n";
constexpr char kInfoVekStatus[] = "@PJL INFO VEKSTATUS\r\n";
constexpr char kDinquire[] = "@PJL DINQUIRE VEKXFERADJUSTDCS\r\n";
constexpr char kInfoConfig[] = "@PJL INFO CONFIG\r\n";
constexpr char kInfoMemory[] = "@PJL INFO MEMORY\r\n";
constexpr DWORD kFormFeedWaitMs = 1000;
constexpr DWORD kFormFeedPauseMs = 50;
constexpr DWORD kQueryWaitMs = 10000;
constexpr DWORD kMemoryWaitMs = 20000;

// Copies without a NUL and without a bound: the room comes from the 256-byte minimum, as the
// longest request built here, mode 2 with the DINQUIRE line, takes 9 + 13 + 13 + 21 + 32 + 9 = 97
// bytes.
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
  // Does not depend on the status mode: mode 1 gives 59 bytes, and 91 with this line.
  if (port->adjustDcs != 0) Put(buffer, at, kDinquire);
  Put(buffer, at, PJL_UEL);
  return at;
}

BOOL WriteStatusRequest(PortContext* port, DWORD* sent) {
  char request[PJL_REQUEST_BUFFER_MIN];
  // Rebuilt on each call, so the port's modes must not change while a request is partly sent. If
  // 40 of 59 bytes were taken, the next call writes the 19 from offset 40.
  DWORD size = BuildStatusRequest(port, request, sizeof request);
  if (size == 0 || !port->below.pfnWritePort) return FALSE;
  if (*sent >= size) return TRUE;
  DWORD written = 0;
  BOOL ok = port->below.pfnWritePort(port->portBelow, reinterpret_cast<LPBYTE>(request + *sent), size - *sent,
                                     &written);
  if (written > size - *sent) written = size - *sent;
  *sent += written;
  if (ok && *sent == size) return TRUE;
  // Clears a stale error, so that the caller can tell a partial write, to be continued, from a
  // failed one.
  if (ok) SetLastError(ERROR_SUCCESS);
  return FALSE;
}

DWORD BuildStatusPoll(const PortContext* port, char* buffer, DWORD size) {
  if (!buffer || size < PJL_REQUEST_BUFFER_MIN || port->documentMode == DI_CHANNEL) return 0;
  DWORD at = 0;
  Put(buffer, at, PJL_UEL);
  // Any mode but 1 polls with VEKSTATUS, whereas BuildStatusRequest asks for status in modes 1 and
  // 2 only.
  Put(buffer, at, port->statusRequestMode == 1 ? kInfoStatus : kInfoVekStatus);
  Put(buffer, at, PJL_UEL);
  return at;
}

BOOL WriteStatusPoll(PortContext* port) {
  char request[PJL_REQUEST_BUFFER_MIN];
  DWORD size = BuildStatusPoll(port, request, sizeof request);
  return size != 0 && WriteToPort(port, request, size);
}

void ReadUntilFormFeed(PortContext* port, BYTE* buffer, DWORD size, DWORD* total) {
  DWORD start = GetTickCount();
  while (*total > 0 && *total < size && buffer[*total - 1] != '\x0C' && GetTickCount() - start < kFormFeedWaitMs) {
    Sleep(kFormFeedPauseMs);
    DWORD more = 0;
    // Calls ReadFromPort and not ReadPrinterAnswer, which would lead back into this function.
    if (ReadFromPort(port, buffer + *total, size - *total, &more) != ERROR_SUCCESS || more == 0) break;
    *total += more;
  }
}

BOOL QueryDinquire(PortContext* port, char* out, DWORD outSize, DWORD* outLength) {
  if (port->documentMode == DI_CHANNEL) return FALSE;
  char request[PJL_REQUEST_BUFFER_MIN];
  DWORD at = 0;
  Put(request, at, PJL_UEL);
  Put(request, at, kDinquire);
  Put(request, at, PJL_UEL);
  if (!WriteToPort(port, request, at)) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  BYTE* answer = port->instance->answerBuffer;
  DWORD start = GetTickCount();
  while (GetTickCount() - start < kQueryWaitMs) {
    Sleep(100);
    DWORD total = 0;
    if (!ReadWithTimeout(port, answer, LM_ANSWER_BUFFER_SIZE, &total, kQueryWaitMs)) return FALSE;
    if (total == 0) continue;
    ApplyPrinterAnswer(port, reinterpret_cast<char*>(answer), total);
    if (ParseDinquireAnswer(port, reinterpret_cast<char*>(answer), total, out, outSize, outLength)) return TRUE;
  }
  return FALSE;
}

namespace {

LONGLONG QueryMemory(PortContext* port, const char* line, const char* key) {
  if (!WriteToPort(port, PJL_UEL, PJL_UEL_SIZE) || !WriteToPort(port, line, static_cast<DWORD>(strlen(line))))
    return -1;
  BYTE* answer = port->instance->answerBuffer;
  DWORD start = GetTickCount();
  Sleep(100);
  DWORD total = 0;
  if (!ReadWithTimeout(port, answer, LM_ANSWER_BUFFER_SIZE, &total, kQueryWaitMs)) return -1;
  for (;;) {
    if (total > 0) {
      ApplyPrinterAnswer(port, reinterpret_cast<char*>(answer), total);
      BOOL echo = FALSE;
      LONGLONG value = ParseMemoryAnswer(reinterpret_cast<char*>(answer), total, line, key, &echo);
      // `line` is both the request and the echo looked for. Once the echo is there the result is
      // final, even a -1 for a malformed value; until then reading goes on.
      if (echo) return value;
    }
    if (GetTickCount() - start >= kMemoryWaitMs) return -1;
    Sleep(100);
    if (!ReadWithTimeout(port, answer, LM_ANSWER_BUFFER_SIZE, &total, kQueryWaitMs)) return -1;
  }
}

}  // namespace

LONGLONG QueryInstalledMemory(PortContext* port) { return QueryMemory(port, kInfoConfig, "MEMORY="); }
LONGLONG QueryAvailableMemory(PortContext* port) { return QueryMemory(port, kInfoMemory, "TOTAL="); }
