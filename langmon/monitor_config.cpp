// Monitor configuration: port kinds, version test, spooler information,
// the capability file, registry reads and the registry writer thread.
#include "langmon/monitor_config.h"

#include <cstdio>
#include <cstring>

#include "langmon/monitor_text.h"
#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/process.h"
#include "platform/system/profile.h"
#include "platform/system/registry.h"
#include "platform/system/sync_objects.h"

namespace {

// The %s takes the printer's name as the spooler knows it. PrinterDataSubkey is what fills it in,
// for both the direct reads and the writes that go through the writer thread.
constexpr char kPrinterDataKey[] = "System\\CurrentControlSet\\Control\\Print\\Printers\\%s\\PrinterDriverData";
// The fixed text of the key is 66 characters, so 80 spare bytes hold it and the NUL for a name of
// up to LM_NAME_SIZE characters.
constexpr size_t kPrinterDataKeySize = LM_NAME_SIZE + 80;

// The printer's PrinterDriverData key below HKEY_LOCAL_MACHINE; a printer
// without a name has none.
bool PrinterDataSubkey(const char* printerName, char (&subkey)[kPrinterDataKeySize]) {
  // An empty name would otherwise give a key path with an empty component, so it is refused before
  // formatting, with the last error set for the caller.
  if (!printerName || !printerName[0]) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  snprintf(subkey, sizeof subkey, kPrinterDataKey, printerName);
  return true;
}

// Filled with a driver name, or "Common", by ReadMonitorSettings and with a port name by
// StoreDensityAnswer, so settings and answers are sibling keys below one parent.
constexpr char kMorvaneKey[] = "Software\\Morvane\\%s";
constexpr DWORD kWriterStack = 16384;

struct PrefixEntry {
  const char* prefix;
  DWORD kind, subtype;
};
// Matched from the start of the port name and with case: "USB001" takes the USB entry, "usb001"
// takes none. No prefix here begins another, so the order of the entries does not affect the
// result.
const PrefixEntry kPortPrefixes[] = {
    {"LPT", PORT_KIND_LPT, PORT_SUBTYPE_LPT},
    {"USB", PORT_KIND_USB, PORT_SUBTYPE_USB},
    {"ZD1USB", PORT_KIND_USB, PORT_SUBTYPE_ZD1USB},
    {"\\\\", PORT_KIND_SHARE, PORT_SUBTYPE_SHARE},
};

// A printer name as the platform's functions take it.
bool WideName(const char* name, WCHAR* out, int count) {
  // Names are kept as OEM code page text while the spooler's W functions need UTF-16. A conversion
  // that yields no characters counts as failure.
  return ToWideBuffer(CP_OEMCP, name, LM_NAME_SIZE, out, count) > 0;
}

// Fills a level of a printer's information into a LocalAlloc block.
BYTE* GetPrinterLevel(HANDLE printer, DWORD level) {
  if (!printer) return nullptr;
  DWORD needed = 0;
  // This call has no buffer and is meant to fail; it only reports the size needed. The second call
  // fills the block.
  GetPrinterW(printer, level, nullptr, 0, &needed);
  if (needed == 0) return nullptr;
  auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!block) return nullptr;
  if (!GetPrinterW(printer, level, block, needed, &needed)) {
    LocalFree(block);
    return nullptr;
  }
  // The caller frees the block with LocalFree. The strings its structure points to lie in the same
  // block, so they must be copied out before it is freed.
  return block;
}

BYTE* GetPrinterLevelByName(const char* printerName, DWORD level) {
  WCHAR name[LM_NAME_SIZE];
  if (!printerName || !WideName(printerName, name, LM_NAME_SIZE)) return nullptr;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name, &printer, nullptr)) return nullptr;
  BYTE* block = GetPrinterLevel(printer, level);
  // The handle can be closed before the block is used, because GetPrinterW has already copied
  // everything into it.
  ClosePrinter(printer);
  return block;
}

// Gives the registry functions the spooler handed to the monitor, or null if a link in the chain
// is missing. *spooler is set only on success, so callers must test the result before using the
// handle.
PMONITORREG MonitorReg(const PortContext* port, HANDLE* spooler) {
  if (!port || !port->instance || !port->instance->monitorInit || !port->instance->monitorInit->pMonitorReg)
    return nullptr;
  *spooler = port->instance->monitorInit->hSpooler;
  return port->instance->monitorInit->pMonitorReg;
}

// Carries out the writes posted by RequestRegistryWrite, one at a time, until StopRegistryWriter
// clears RW_WRITER_RUNS and signals stopEvent. The record and the port must outlive this thread.
DWORD WINAPI RegistryWriterThreadProc(LPVOID parameter) {
  auto* writer = static_cast<RegistryWriter*>(parameter);
  PortContext* port = writer->port;
  HANDLE events[2] = {writer->requestEvent, writer->stopEvent};
  for (;;) {
    // When both events are signalled the lower index is reported, so a request already posted is
    // carried out before the thread ends.
    DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    // The stop event ends the loop only once the flag is cleared; with the flag still set the pass
    // finds no pending request and waits again.
    if (which == WAIT_OBJECT_0 + 1 && !(port->writerFlags & RW_WRITER_RUNS)) break;
    if (which == WAIT_FAILED) break;
    LONG result = 0;
    RegistryWriteRequest* request = writer->request;
    if (writer->pending == 1 && request) {
      HANDLE spooler = nullptr;
      PMONITORREG reg = MonitorReg(port, &spooler);
      LPWSTR subkey = ToWideText(request->subkey);
      LPWSTR value = ToWideText(request->valueName);
      // A failed text conversion or a missing registry function skips the write but not the
      // completion steps below, so the waiting caller is released with result 0.
      if (reg && reg->fnCreateKey && reg->fnSetValue && reg->fnCloseKey && subkey && value) {
        HANDLE key = nullptr;
        DWORD disposition = 0;
        if (reg->fnCreateKey(request->root, subkey, request->options, request->access, nullptr, &key, &disposition,
                             spooler) == ERROR_SUCCESS) {
          // The value is stored as REG_BINARY whatever its content, text included. The result
          // becomes 1 only here, after both the key and the value succeeded.
          if (reg->fnSetValue(key, value, REG_BINARY, request->data, request->size, spooler) == ERROR_SUCCESS)
            result = 1;
          reg->fnCloseKey(key, spooler);
        }
      }
      if (subkey) HeapFree(GetProcessHeap(), 0, subkey);
      if (value) HeapFree(GetProcessHeap(), 0, value);
    }
    // The request is done: nothing of it is kept, and no request is pending.
    writer->result = result;
    writer->request = nullptr;
    InterlockedExchange(&writer->pending, 0);
    // Must stay last: RequestRegistryWrite spins on busy, then reads the result and frees the
    // request. Clearing it earlier would let the request be freed while this thread still uses it.
    InterlockedExchange(&writer->busy, 0);
  }
  return 0;
}

}  // namespace

// A given port name is used as it is and the printer name is then ignored; without one the port
// name comes from the spooler. {0, 0} means no name was found or it fits no known kind.
PortClass ClassifyPortName(const char* printerName, const char* portName) {
  PortClass result{0, 0};
  char name[LM_NAME_SIZE];
  if (portName) {
    CopyBounded(name, sizeof name, portName);
  } else {
    PRINTER_INFO_2W* info = GetPrinterInfo2ByName(printerName);
    if (!info) return result;
    ToCodePageBuffer(CP_OEMCP, info->pPortName, name, sizeof name);
    LocalFree(info);
  }
  if (!name[0]) return result;
  for (const PrefixEntry& e : kPortPrefixes) {
    if (strncmp(name, e.prefix, strlen(e.prefix)) == 0) {
      result = {e.kind, e.subtype};
      return result;
    }
  }
  const char* first = strchr(name, '.');
  const char* second = first ? strchr(first + 1, '.') : nullptr;
  const char* third = second ? strchr(second + 1, '.') : nullptr;
  // Exactly three dots make an IPv4 port. "a.b.c.d" passes, while "a.b.c" and "a.b.c.d.e" do not;
  // the parts between the dots are not checked for being numbers.
  if (third && !strchr(third + 1, '.')) result = {PORT_KIND_NETWORK, PORT_SUBTYPE_IPV4};
  return result;
}

// The minor number counts only when the major numbers are equal: 10.0 passes a test for 6.1 by its
// major number, while 6.0 fails it.
BOOL IsNtVersionAtLeast(const PortContext* port, DWORD major, DWORD minor) {
  const OSVERSIONINFOA& v = port->osVersion;
  if (v.dwPlatformId != VER_PLATFORM_WIN32_NT) return FALSE;
  return v.dwMajorVersion > major || (v.dwMajorVersion == major && v.dwMinorVersion >= minor);
}

PRINTER_INFO_2W* GetPrinterInfo2(HANDLE printer) {
  return reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterLevel(printer, 2));
}
PRINTER_INFO_2W* GetPrinterInfo2ByName(const char* printerName) {
  return reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterLevelByName(printerName, 2));
}
PRINTER_INFO_5W* GetPrinterInfo5ByName(const char* printerName) {
  return reinterpret_cast<PRINTER_INFO_5W*>(GetPrinterLevelByName(printerName, 5));
}

// Overwrites the stored handle without closing it, so call it only when no handle is open, as
// GetPrinterDriverInfo and IsJobDeleting do. CloseSpoolerPrinter ends the handle's life.
BOOL OpenSpoolerPrinter(PortContext* port) {
  port->spoolerPrinter = nullptr;
  port->printerAccess = 0;
  WCHAR name[LM_NAME_SIZE];
  if (!port->printerName || !WideName(port->printerName, name, LM_NAME_SIZE)) return FALSE;
  // Full access is tried first and recorded as printerAccess 2. An account without that right
  // falls back to the default access below, recorded as 1.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, GENERIC_ALL};
  HANDLE printer = nullptr;
  if (OpenPrinterW(name, &printer, &defaults)) {
    port->spoolerPrinter = printer;
    port->printerAccess = 2;
    return TRUE;
  }
  if (OpenPrinterW(name, &printer, nullptr)) {
    port->spoolerPrinter = printer;
    port->printerAccess = 1;
    return TRUE;
  }
  return FALSE;
}

void CloseSpoolerPrinter(PortContext* port) {
  if (port->spoolerPrinter) ClosePrinter(port->spoolerPrinter);
  // Clearing the handle lets a second call do nothing and makes the next user of the port open the
  // printer again.
  port->spoolerPrinter = nullptr;
}

// Returns a Win32 error code, not a BOOL: ERROR_SUCCESS is 0. The buffer is written only on
// success, and a name that does not fit is refused rather than cut.
DWORD GetDriverNameOfPrinter(const char* printerName, char* buffer, DWORD size) {
  if (!printerName || !buffer || size == 0) return ERROR_INVALID_PARAMETER;
  PRINTER_INFO_2W* info = GetPrinterInfo2ByName(printerName);
  if (!info) return ERROR_INVALID_PRINTER_NAME;
  DWORD error = ERROR_SUCCESS;
  char name[LM_NAME_SIZE];
  int length = ToCodePageBuffer(CP_OEMCP, info->pDriverName, name, sizeof name);
  // The length leaves out the NUL, hence the + 1 in the size test and the copy: a 256-byte buffer
  // takes a name of at most 255 bytes.
  if (length == 0)
    error = GetLastError() ? GetLastError() : ERROR_INVALID_DATA;
  else if (static_cast<DWORD>(length) + 1 > size)
    error = ERROR_INVALID_PARAMETER;
  else
    memcpy(buffer, name, static_cast<size_t>(length) + 1);
  LocalFree(info);
  return error;
}

LPBYTE GetPrinterDriverInfo(PortContext* port, DWORD level) {
  // The printer is opened on first need and stays open in the port for later calls; this function
  // does not close it.
  if (!port->spoolerPrinter && !OpenSpoolerPrinter(port)) return nullptr;
  DWORD needed = 0;
  GetPrinterDriverW(port->spoolerPrinter, nullptr, level, nullptr, 0, &needed);
  if (needed == 0) return nullptr;
  auto* info = static_cast<LPBYTE>(LocalAlloc(LPTR, needed));
  if (info && !GetPrinterDriverW(port->spoolerPrinter, nullptr, level, info, needed, &needed)) {
    LocalFree(info);
    info = nullptr;
  }
  // Null on failure, otherwise a block the caller frees with LocalFree, as GetDriverFolder and
  // ReadDriverCapabilityFile do.
  return info;
}

// Takes the folder from the path of the driver file by cutting at the last backslash:
// "C:\x\drv.dll" gives "C:\x" and a length of 4, without the NUL.
BOOL GetDriverFolder(PortContext* port, char* buffer, DWORD size, DWORD* length) {
  if (length) *length = 0;
  if (!buffer || size == 0) return FALSE;
  buffer[0] = '\0';
  auto* info = reinterpret_cast<DRIVER_INFO_2W*>(GetPrinterDriverInfo(port, 2));
  if (!info) return FALSE;
  char path[LM_NAME_SIZE] = {};
  ToCodePageBuffer(CP_OEMCP, info->pDriverPath, path, sizeof path);
  LocalFree(info);
  char* slash = strrchr(path, '\\');
  // A path without a backslash, or with its only one at the start, leaves no folder name to
  // return.
  if (!slash || slash == path) return FALSE;
  *slash = '\0';
  size_t n = strlen(path);
  if (n + 1 > size) return FALSE;
  memcpy(buffer, path, n + 1);
  if (length) *length = static_cast<DWORD>(n);
  return TRUE;
}

// FALSE covers both a job that is not being deleted and one whose state could not be read, so it
// does not prove that the job still exists.
BOOL IsJobDeleting(PortContext* port) {
  if (!port->spoolerPrinter && !OpenSpoolerPrinter(port)) return FALSE;
  DWORD needed = 0;
  GetJobW(port->spoolerPrinter, port->jobId, 1, nullptr, 0, &needed);
  // A job the spooler does not know leaves the size at 0, and anything smaller than the fixed
  // structure could not hold the Status field read below.
  if (needed < sizeof(JOB_INFO_1W)) return FALSE;
  auto* job = static_cast<JOB_INFO_1W*>(LocalAlloc(LPTR, needed));
  if (!job) return FALSE;
  BOOL deleting = GetJobW(port->spoolerPrinter, port->jobId, 1, reinterpret_cast<LPBYTE>(job), needed, &needed) &&
                  (job->Status & JOB_STATUS_DELETING);
  LocalFree(job);
  return deleting;
}

// Reads several values below one key. Each entry reports its own success in ok, and the function
// returns TRUE only if every value was read and was not empty.
BOOL QueryMonitorRegValues(const PortContext* port, HANDLE root, const char* subkey, DWORD count,
                           MonitorRegRead* reads) {
  HANDLE spooler = nullptr;
  PMONITORREG reg = MonitorReg(port, &spooler);
  bool given = reg && reg->fnOpenKey && reg->fnQueryValue && reg->fnCloseKey && subkey && reads;
  // All entries are checked before the registry is touched. When one lacks a name or a size
  // pointer, nothing is read and the ok fields keep their former values.
  for (DWORD i = 0; given && i < count; ++i) given = reads[i].valueName && reads[i].size;
  if (!given) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BOOL all = TRUE;
  // Cleared up front so that a failure to open the key leaves every entry marked as not read.
  for (DWORD i = 0; i < count; ++i) reads[i].ok = FALSE;
  LPWSTR wideKey = ToWideText(subkey);
  if (!wideKey) return FALSE;
  HANDLE key = nullptr;
  LONG error = reg->fnOpenKey(root, wideKey, 0x20019, &key, spooler);
  HeapFree(GetProcessHeap(), 0, wideKey);
  if (error != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
  }
  // The key is opened once for all its values.
  for (DWORD i = 0; i < count; ++i) {
    MonitorRegRead& read = reads[i];
    LPWSTR wideValue = ToWideText(read.valueName);
    if (!wideValue) {
      all = FALSE;
      continue;
    }
    DWORD type = 0;
    // *read.size goes in as the room in the buffer and comes back as the bytes stored, so the
    // caller must set it before each call.
    error = reg->fnQueryValue(key, wideValue, &type, read.data, read.size, spooler);
    HeapFree(GetProcessHeap(), 0, wideValue);
    read.ok = error == ERROR_SUCCESS && *read.size != 0;
    // One failing value does not stop the others. The last error is therefore that of the latest
    // failed query, not necessarily of the first.
    if (error != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(error));
    if (!read.ok) all = FALSE;
  }
  reg->fnCloseKey(key, spooler);
  return all;
}

BOOL QueryMonitorRegValue(const PortContext* port, HANDLE root, const char* subkey, const char* valueName, BYTE* data,
                          DWORD* size) {
  MonitorRegRead read{valueName, data, size, FALSE};
  return QueryMonitorRegValues(port, root, subkey, 1, &read);
}

// Returns the value as text in a block the caller frees with LocalFree. Null means it is missing,
// empty, longer than maxBytes or could not be read. The stored type is not checked.
LPWSTR QueryMonitorRegText(const PortContext* port, HANDLE root, const char* subkey, const char* valueName,
                           DWORD maxBytes) {
  HANDLE spooler = nullptr;
  PMONITORREG reg = MonitorReg(port, &spooler);
  if (!reg || !reg->fnOpenKey || !reg->fnQueryValue || !reg->fnCloseKey || !subkey || !valueName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LPWSTR wideKey = ToWideText(subkey);
  LPWSTR wideValue = ToWideText(valueName);
  BYTE* bytes = nullptr;
  HANDLE key = nullptr;
  LONG error = ERROR_SUCCESS;
  if (wideKey && wideValue && (error = reg->fnOpenKey(root, wideKey, 0x20019, &key, spooler)) == ERROR_SUCCESS) {
    // The size first, then the value, the key opened once for both.
    DWORD type = 0, size = 0;
    error = reg->fnQueryValue(key, wideValue, &type, nullptr, &size, spooler);
    if (error != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(error));
    // Two zero bytes past the value end its text however long it is.
    if (size != 0 && size <= maxBytes) bytes = static_cast<BYTE*>(LocalAlloc(LPTR, size + 2));
    if (bytes) {
      DWORD got = size;
      error = reg->fnQueryValue(key, wideValue, &type, bytes, &got, spooler);
      if (error != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(error));
      // The value may change between the two queries, so the second size is checked too, and an
      // empty or larger result is dropped.
      if (error != ERROR_SUCCESS || got == 0 || got > size) {
        LocalFree(bytes);
        bytes = nullptr;
      } else if (got % 2) {
        // An odd count leaves half a character at the end. With 5 bytes, byte 4 is zeroed and
        // forms a NUL together with the zero byte after it, so the text keeps its two whole
        // characters.
        bytes[got - 1] = 0;
      }
    }
    reg->fnCloseKey(key, spooler);
  } else if (error != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(error));
  }
  if (wideKey) HeapFree(GetProcessHeap(), 0, wideKey);
  if (wideValue) HeapFree(GetProcessHeap(), 0, wideValue);
  return reinterpret_cast<LPWSTR>(bytes);
}

BOOL ReadPrinterDriverData(const PortContext* port, const char* printerName, const char* valueName, BYTE* data,
                           DWORD size) {
  char subkey[kPrinterDataKeySize];
  if (!PrinterDataSubkey(printerName, subkey)) return FALSE;
  // The count that comes back is not passed on. A stored value shorter than size still gives TRUE,
  // so callers should preset the buffer.
  DWORD got = size;
  return QueryMonitorRegValue(port, HKEY_LOCAL_MACHINE, subkey, valueName, data, &got);
}

BOOL ReadMonitorSettings(const PortContext* port, const char* printerName, DWORD count, MonitorRegRead* reads) {
  // Without a printer name the settings come from the "Common" key; with one, the name of its
  // driver replaces this text.
  char driver[256] = "Common";
  if (printerName && GetDriverNameOfPrinter(printerName, driver, sizeof driver) != ERROR_SUCCESS) {
    // When the driver name cannot be found nothing is read, yet every entry is marked ok and the
    // result is TRUE. The data buffers keep what the caller put there, so presets act as the
    // values.
    for (DWORD i = 0; reads && i < count; ++i) reads[i].ok = TRUE;
    return TRUE;
  }
  // Large enough for the longest driver name: 17 characters of fixed text, 255 of name and the NUL
  // make 273.
  char subkey[300];
  snprintf(subkey, sizeof subkey, kMorvaneKey, driver);
  return QueryMonitorRegValues(port, HKEY_LOCAL_MACHINE, subkey, count, reads);
}

BOOL ReadMonitorSetting(const PortContext* port, const char* printerName, const char* valueName, BYTE* data,
                        DWORD size) {
  DWORD got = size;
  MonitorRegRead read{valueName, data, &got, FALSE};
  return ReadMonitorSettings(port, printerName, 1, &read);
}

DWORD ReadContinuousJobInterval(const PortContext* port) {
  // Starting from 0 keeps the upper bytes clear if fewer than four are stored. The default is
  // returned only when the read fails; a stored 0 is returned as 0.
  DWORD value = 0;
  if (!ReadPrinterDriverData(port, port->printerName, "ContinuousJobInterval", reinterpret_cast<BYTE*>(&value),
                             sizeof value))
    return 8000;
  return value;
}

DWORD ReadWarningDispConfirmTime(const PortContext* port) {
  DWORD value = 0;
  if (!ReadPrinterDriverData(port, port->printerName, "WarningDispConfirmTime", reinterpret_cast<BYTE*>(&value),
                             sizeof value))
    return 20000;
  return value;
}

namespace {

// The driver's section in one capability file: FALSE when the file's
// [Capability] does not name the driver.
BOOL ReadCapabilitySection(PortContext* port, LPCWSTR path, LPCWSTR driver) {
  WCHAR section[LM_NAME_SIZE];
  // The lookup has two steps: [Capability] maps the driver name to a section name, and that
  // section holds the values. "NONE" stands for a missing entry, so a file that says "none" in any
  // case is treated the same way.
  GetPrivateProfileStringW(u"Capability", driver, u"NONE", section, LM_NAME_SIZE, path);
  if (lstrcmpiW(section, u"NONE") == 0) return FALSE;
  struct {
    const char16_t* key;
    char** into;
  } texts[] = {{u"StatusMonitorPath", &port->statusMonitorPath},
               {u"PrinterCode", &port->printerCode},
               {u"StatusMonitorSupportCode", &port->statusMonitorSupport}};
  for (auto& t : texts) {
    WCHAR value[LM_NAME_SIZE];
    GetPrivateProfileStringW(section, t.key, u"NONE", value, LM_NAME_SIZE, path);
    // A missing text leaves its field untouched; it is null there because ReadCapabilityFile
    // clears the fields before any file is read.
    if (lstrcmpiW(value, u"NONE") == 0) continue;
    char text[LM_NAME_SIZE];
    ToCodePageBuffer(CP_OEMCP, value, text, sizeof text);
    *t.into = CopyLocalText(text);
  }
  port->adjustDcs = static_cast<INT>(GetPrivateProfileIntW(section, u"AdjustDCS", 0, path));
  port->usbBufferClear = static_cast<INT>(GetPrivateProfileIntW(section, u"USBBufferClear", 0, path));
  port->statusRequest = static_cast<INT>(GetPrivateProfileIntW(section, u"StatusRequest", 0, path));
  return TRUE;
}

// The driver's own capability file, the one the plug-ins read: the first of
// its dependent files whose name ends in ".CAP" (any case).
BOOL ReadDriverCapabilityFile(PortContext* port, LPCWSTR driver) {
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(GetPrinterDriverInfo(port, 3));
  if (!info) return FALSE;
  BOOL result = FALSE;
  // The list is a run of NUL-terminated names closed by an empty one, so each step skips a name
  // and its NUL.
  for (LPCWSTR entry = info->pDependentFiles; entry && *entry; entry += lstrlenW(entry) + 1) {
    int n = lstrlenW(entry);
    // More than four characters are required, so that there is a name before the extension and
    // entry + n - 4 stays inside the string.
    if (n <= 4 || lstrcmpiW(entry + n - 4, u".CAP") != 0) continue;
    result = ReadCapabilitySection(port, entry, driver);
    // Only the first matching file is tried, even when it does not name the driver.
    break;
  }
  LocalFree(info);
  return result;
}

}  // namespace

BOOL ReadCapabilityFile(PortContext* port, const char* driverName) {
  // The old pointers are dropped without being freed, so FreeCapabilityValues must come before a
  // second read on the same port.
  port->statusMonitorPath = port->printerCode = port->statusMonitorSupport = nullptr;
  port->adjustDcs = port->usbBufferClear = port->statusRequest = 0;
  char folder[LM_NAME_SIZE];
  if (!driverName || !GetDriverFolder(port, folder, sizeof folder, nullptr)) return FALSE;
  char pattern[LM_NAME_SIZE + 16];
  snprintf(pattern, sizeof pattern, "%s\\%s", folder, "zw*.cap");
  WCHAR widePattern[LM_NAME_SIZE + 16], wideDriver[LM_NAME_SIZE];
  if (!ToWideBuffer(CP_OEMCP, pattern, sizeof pattern, widePattern, LM_NAME_SIZE + 16) ||
      !ToWideBuffer(CP_OEMCP, driverName, LM_NAME_SIZE, wideDriver, LM_NAME_SIZE))
    return FALSE;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widePattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // In a do-while loop, continue still evaluates the FindNextFileW condition, so a skipped
      // entry moves on to the next one.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      char fileName[LM_NAME_SIZE], path[2 * LM_NAME_SIZE];
      ToCodePageBuffer(CP_OEMCP, found.cFileName, fileName, sizeof fileName);
      snprintf(path, sizeof path, "%s\\%s", folder, fileName);
      WCHAR widePath[2 * LM_NAME_SIZE];
      if (!ToWideBuffer(CP_OEMCP, path, sizeof path, widePath, 2 * LM_NAME_SIZE)) continue;
      // The first file that names the driver wins, in the order the file system lists them; its
      // values are not merged with those of other files.
      if (ReadCapabilitySection(port, widePath, wideDriver)) {
        FindClose(search);
        return TRUE;
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // No "zw*.cap" file names the driver: its own capability file does.
  return ReadDriverCapabilityFile(port, wideDriver);
}

void FreeCapabilityValues(PortContext* port) {
  // The texts are LocalAlloc blocks owned by the port. Each pointer is nulled after the free, so a
  // repeated call is harmless and the port can be read again.
  for (char** text : {&port->statusMonitorPath, &port->printerCode, &port->statusMonitorSupport}) {
    if (*text) LocalFree(*text);
    *text = nullptr;
  }
  port->adjustDcs = port->usbBufferClear = port->statusRequest = 0;
}

BOOL StartRegistryWriter(PortContext* port) {
  if (port->registryWriter && (port->writerFlags & RW_WRITER_RUNS)) return TRUE;  // one writer per port
  auto* writer = static_cast<RegistryWriter*>(LocalAlloc(LPTR, sizeof(RegistryWriter)));
  if (!writer) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  writer->port = port;
  // The record and the flag are in place before the thread is created, because the thread reads
  // its port and events at once and tests the flag on a stop event.
  port->registryWriter = writer;
  port->writerFlags |= RW_WRITER_RUNS;
  // Both events reset themselves after releasing one wait, so one SetEvent wakes the writer for
  // one pass.
  writer->requestEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  writer->stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (writer->requestEvent && writer->stopEvent)
    writer->thread = CreateThread(nullptr, kWriterStack, RegistryWriterThreadProc, writer, 0, &writer->threadId);
  if (!writer->thread) {
    if (writer->requestEvent) CloseHandle(writer->requestEvent);
    if (writer->stopEvent) CloseHandle(writer->stopEvent);
    // The record stays attached to the port after a failure. Nulling the handles keeps
    // StopRegistryWriter, which frees the record, from closing them a second time.
    writer->requestEvent = writer->stopEvent = nullptr;
    port->writerFlags &= ~RW_WRITER_RUNS;
    return FALSE;
  }
  return TRUE;
}

void StopRegistryWriter(PortContext* port) {
  RegistryWriter* writer = port->registryWriter;
  if (!writer) return;
  if (port->writerFlags & RW_WRITER_RUNS) {
    // The flag must be cleared before the event is set: the thread tests it on waking and would
    // otherwise use up the event and wait on, leaving the wait below without an end.
    port->writerFlags &= ~RW_WRITER_RUNS;
    SetEvent(writer->stopEvent);
    // The events and the record may only go once the thread has ended, since it uses them up to
    // its last pass. The writer thread itself must not call this, as it would wait for itself.
    WaitForSingleObject(writer->thread, INFINITE);
    CloseHandle(writer->thread);
  }
  if (writer->requestEvent) CloseHandle(writer->requestEvent);
  if (writer->stopEvent) CloseHandle(writer->stopEvent);
  LocalFree(writer);
  port->registryWriter = nullptr;
}

// Hands one write to the writer thread and blocks until it is done. The writer has a single
// request slot, so calls for one port must not overlap.
BOOL RequestRegistryWrite(PortContext* port, const RegistryWriteRequest& fields) {
  if (!port || !(port->writerFlags & RW_WRITER_RUNS) || !port->registryWriter) return FALSE;
  RegistryWriter* writer = port->registryWriter;
  // Only the structure is copied. Its subkey, value name and data pointers still refer to the
  // caller's memory, which stays valid because this call does not return before the writer has
  // finished.
  auto* request = static_cast<RegistryWriteRequest*>(LocalAlloc(LPTR, sizeof(RegistryWriteRequest)));
  if (!request) return FALSE;
  *request = fields;
  writer->result = 0;
  writer->request = request;
  InterlockedExchange(&writer->pending, 1);
  InterlockedExchange(&writer->busy, 1);
  // Signalled last, so that the thread finds the request, pending and busy already set when it
  // wakes.
  SetEvent(writer->requestEvent);
  while (InterlockedCompareExchange(&writer->busy, 0, 0) == 1) Sleep(1);
  BOOL stored = writer->result == 1;
  // The writer has let go of the request; no pointer to it stays behind.
  writer->request = nullptr;
  writer->pending = 0;
  LocalFree(request);
  return stored;
}

BOOL WritePrinterDriverData(PortContext* port, const char* printerName, const char* valueName, const BYTE* data,
                            DWORD size) {
  char subkey[kPrinterDataKeySize];
  if (!PrinterDataSubkey(printerName, subkey)) return FALSE;
  // The subkey is a local buffer; passing it to another thread works only because
  // RequestRegistryWrite waits for the result.
  return RequestRegistryWrite(port, {HKEY_LOCAL_MACHINE, subkey, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, valueName,
                                     data, size});
}

// Stores the answer and then its time in two separate writes. FALSE can therefore also mean that
// the answer was stored but the date was not; the date is not written when the first write fails.
BOOL StoreDensityAnswer(PortContext* port, const char* portName, const char* text, DWORD length) {
  if (!portName) return FALSE;
  // From NT 6.0 on the key lies below the current user, before that below the local machine. A
  // reader has to choose the root by the same test.
  HANDLE root = IsNtVersionAtLeast(port, 6, 0) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  char subkey[LM_NAME_SIZE + 32];
  snprintf(subkey, sizeof subkey, kMorvaneKey, portName);
  if (!RequestRegistryWrite(port, {root, subkey, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, "VekXferAdjustDCS",
                                   reinterpret_cast<const BYTE*>(text), length}))
    return FALSE;
  // Seconds since the Unix epoch (UTC), from the 100 ns file time of 1601.
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // The subtracted number is the span from 1601 to 1970 in 100 ns steps, and ten million steps
  // make a second: 116444736010000000 ticks give 1.
  unsigned long long seconds = (ticks - 116444736000000000ULL) / 10000000ULL;
  // Stored low byte first, whatever the machine's own order: 0x01020304 becomes 04 03 02 01. Only
  // the low 32 bits of the seconds are kept.
  BYTE date[4] = {static_cast<BYTE>(seconds), static_cast<BYTE>(seconds >> 8), static_cast<BYTE>(seconds >> 16),
                  static_cast<BYTE>(seconds >> 24)};
  return RequestRegistryWrite(port, {root, subkey, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, "Date", date, 4});
}

BOOL GetModuleFolder(char* buffer, DWORD size, DWORD* length) {
  if (length) *length = 0;
  char path[LM_NAME_SIZE] = {};
  if (g_monitorModule) GetModuleFileNameA(g_monitorModule, path, sizeof path);
  // A path that fills the whole buffer may come back without a NUL on older Windows systems, and
  // strrchr needs one.
  path[sizeof path - 1] = '\0';
  char* slash = strrchr(path, '\\');
  if (slash) *slash = '\0';
  // Without a module handle, or without a backslash in the path, the length stays 0 and the call
  // fails with ERROR_INVALID_DATA; the buffer is then left alone.
  size_t n = slash ? strlen(path) : 0;
  if (n == 0 || n + 1 > size) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  memcpy(buffer, path, n + 1);
  if (length) *length = static_cast<DWORD>(n);
  return TRUE;
}

BOOL FileExists(const char* path) {
  if (!path || !*path) return FALSE;
  WCHAR wide[LM_NAME_SIZE * 2];
  if (!ToWideBuffer(CP_ACP, path, static_cast<int>(strlen(path)), wide, LM_NAME_SIZE * 2)) return FALSE;
  // The test really opens the file for reading. A folder, a file the account may not read, or one
  // that another process holds open for writing therefore counts as missing.
  HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  CloseHandle(file);
  return TRUE;
}

namespace {

BOOL ExistsIn(const char* folder, size_t folderLength, const char* fileName) {
  if (folderLength == 0) return FALSE;
  char path[LM_NAME_SIZE * 2];
  // The folder need not end in a NUL: the precision limits how much of it is read, which lets PATH
  // entries be tested in place without cutting the string.
  int n = snprintf(path, sizeof path, "%.*s\\%s", static_cast<int>(folderLength), folder, fileName);
  // A cut path would name a different file, so one that does not fit counts as not found.
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return FALSE;
  return FileExists(path);
}

}  // namespace

// Looks for the name as given, then in the monitor's own folder, the system folder, the Windows
// folder and the PATH entries, stopping at the first hit. It tells only that the file exists, not
// where.
BOOL FindFileOnSearchPath(const char* fileName) {
  if (!fileName || !*fileName) return FALSE;
  if (FileExists(fileName)) return TRUE;
  // A name with a backslash already says where the file is, so it is not tried in other folders.
  if (strchr(fileName, '\\')) return FALSE;
  char folder[LM_NAME_SIZE];
  DWORD length = 0;
  if (GetModuleFolder(folder, sizeof folder, &length) && ExistsIn(folder, length, fileName)) return TRUE;
  WCHAR wide[LM_NAME_SIZE];
  for (int which = 0; which < 2; ++which) {
    UINT n = which == 0 ? GetSystemDirectoryW(wide, LM_NAME_SIZE) : GetWindowsDirectoryW(wide, LM_NAME_SIZE);
    // A result of LM_NAME_SIZE or more is the size that would have been needed, which means the
    // buffer holds no usable path; that folder is skipped.
    if (n == 0 || n >= LM_NAME_SIZE) continue;
    int bytes = ToCodePageBuffer(CP_ACP, wide, folder, sizeof folder);
    if (bytes > 0 && ExistsIn(folder, static_cast<size_t>(bytes), fileName)) return TRUE;
  }
  DWORD needed = GetEnvironmentVariableA("PATH", nullptr, 0);
  if (needed == 0) return FALSE;
  char* path = static_cast<char*>(LocalAlloc(LPTR, needed + 1));
  if (!path) return FALSE;
  BOOL found = FALSE;
  if (GetEnvironmentVariableA("PATH", path, needed + 1) > 0) {
    const char* entry = path;
    for (;;) {
      const char* end = strchr(entry, ';');
      size_t n = end ? static_cast<size_t>(end - entry) : strlen(entry);
      // Empty entries are passed over: in "C:\a;;C:\b" the middle one has length 0 and would
      // otherwise test the root of the current drive.
      if (n > 0 && ExistsIn(entry, n, fileName)) {
        found = TRUE;
        break;
      }
      if (!end) break;
      entry = end + 1;
    }
  }
  LocalFree(path);
  return found;
}
