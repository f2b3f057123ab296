// The status thread's network road: the maker's network ports are found by
// the network-port helper and asked by SNMP for their languages and state.
#include "langmon/status_network.h"

#include <cstdio>
#include <cstring>

#include "langmon/device_id.h"
#include "langmon/monitor_config.h"
#include "langmon/monitor_text.h"
#include "langmon/shared_block.h"
#include "langmon/snmp_client.h"
#include "langmon/status_codes.h"
#include "langmon/status_thread.h"
#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/module.h"
#include "platform/system/winsock.h"

namespace {

// Tells whether a printer sits on a network port and reads its languages and status by SNMP.
// DetectNetworkPort asks a helper library and keeps the folder and address texts in the port
// record; BindWinsock fills the Winsock pointers there, which NetworkInterfacesUsable calls and
// ReleaseWinsock drops. A value is read by SnmpGet without the monitor lock, then a Take function
// checks and copies it from the kept response under the lock. Language detection tries the device
// ID before the command set table; a status read takes the online flag, then the code table, and
// picks the primary and secondary codes.
constexpr DWORD kAddressSize = 260;
constexpr DWORD kDeviceIdLimit = 1024;
constexpr DWORD kShortLimit = 40;
constexpr DWORD kInterfaceEntries = 20;
constexpr DWORD kLanguagesWithPjl = LANG_PCL | LANG_PCLXL | LANG_QUELMC | LANG_SDL | LANG_POSTSCRIPT;

typedef BOOL(WINAPI* IsValidPortProc)(LPCSTR printerName);
typedef BOOL(WINAPI* GetIPAddressProc)(LPCSTR printerName, LPSTR buffer, DWORD size);
typedef int(WINAPI* WSAStartupProc)(WORD version, LPWSADATA data);
typedef int(WINAPI* WSACleanupProc)(void);
typedef SOCKET(WINAPI* WSASocketAProc)(int af, int type, int protocol, LPWSAPROTOCOL_INFOA info, GROUP g,
                                       DWORD flags);
typedef int(WINAPI* WSAIoctlProc)(SOCKET s, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                  LPDWORD returned, LPWSAOVERLAPPED overlapped,
                                  LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);
typedef int(WINAPI* CloseSocketProc)(SOCKET s);

void ClearWinsock(PortContext* port) {
  port->winsockModule = nullptr;
  port->wsaStartup = port->wsaCleanup = port->wsaSocketA = port->wsaIoctl = port->wsaCloseSocket = nullptr;
}

// Takes ownership of text, which must be LocalAlloc memory or NULL, and frees the text kept
// before.
void Replace(char** kept, char* text) {
  if (*kept) LocalFree(*kept);
  *kept = text;
}

// The table names each command set of the printer once: a row that repeats
// the one before it is not a row of the table but an agent answering every
// OID alike, and ends the walk as a missing row does.
DWORD WalkCommandSets(PortContext* port) {
  DWORD languages = 0;
  char previous[kShortLimit] = {};
  for (int index = 1; index <= SNMP_MAX_TABLE_INDEX; ++index) {
    char oid[64], name[kShortLimit];
    snprintf(oid, sizeof oid, SNMP_OID_COMMAND_SET, index);
    // A row that is missing, empty or longer than 39 bytes ends the walk; the languages found so
    // far still count.
    if (!ReadSnmpText(port, oid, name, sizeof name)) break;
    if (index > 1 && lstrcmpiA(name, previous) == 0) break;
    languages |= ClassifyCommandSet(name);
    // ReadSnmpText zeroes the whole of name first, so copying the full buffer keeps previous
    // NUL-terminated.
    memcpy(previous, name, sizeof previous);
  }
  return languages;
}

}  // namespace

BOOL DetectNetworkPort(PortContext* port) {
  char folder[LM_NAME_SIZE];
  if (!GetDriverFolder(port, folder, sizeof folder, nullptr)) return FALSE;
  char path[LM_NAME_SIZE * 2];
  int n = snprintf(path, sizeof path, "%s\\%s", folder, NETWORK_PORT_HELPER);
  // A result of sizeof path or more means snprintf cut the path, and a cut path could name another
  // file.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path || !FileExists(path)) return FALSE;
  HMODULE helper = LoadLibraryA(path);
  if (!helper) return FALSE;
  BOOL result = FALSE;
  auto getAddress = reinterpret_cast<GetIPAddressProc>(GetProcAddress(helper, "GetIPAddress"));
  auto isValid = reinterpret_cast<IsValidPortProc>(GetProcAddress(helper, "IsValidPort"));
  if (getAddress && isValid && isValid(port->printerName)) {
    char address[kAddressSize];
    memset(address, 0, sizeof address);
    if (getAddress(port->printerName, address, sizeof address)) {
      // The helper is given the full buffer size, so the last byte is set here in case it filled
      // the buffer without a NUL.
      address[sizeof address - 1] = '\0';
      char* copy = CopyLocalText(address);
      if (copy) {
        Replace(&port->ipAddress, copy);
        result = TRUE;
      }
    }
  }
  FreeLibrary(helper);
  if (result) {
    char* copy = CopyLocalText(folder);
    if (copy)
      Replace(&port->driverFolder, copy);
    else
      result = FALSE;
  }
  return result;
}

// A missing or unloadable Ws2_32.dll is not a failure here: the pointers stay NULL, and
// NetworkInterfacesUsable then refuses on NT 5.0 and later. FALSE means that an entry point is
// missing or that WSAStartup failed.
BOOL BindWinsock(PortContext* port) {
  ClearWinsock(port);
  if (!FindFileOnSearchPath("Ws2_32.dll")) return TRUE;
  HMODULE module = LoadLibraryA("Ws2_32.dll");
  if (!module) return TRUE;
  port->wsaStartup = GetProcAddress(module, "WSAStartup");
  port->wsaCleanup = GetProcAddress(module, "WSACleanup");
  port->wsaSocketA = GetProcAddress(module, "WSASocketA");
  port->wsaIoctl = GetProcAddress(module, "WSAIoctl");
  port->wsaCloseSocket = GetProcAddress(module, "closesocket");
  if (!port->wsaStartup || !port->wsaCleanup || !port->wsaSocketA || !port->wsaIoctl || !port->wsaCloseSocket) {
    ClearWinsock(port);
    FreeLibrary(module);
    return FALSE;
  }
  port->winsockModule = module;
  WSADATA data;
  // The low byte of the version word is the major number, so 0x0002 asks for Winsock 2.0.
  return reinterpret_cast<WSAStartupProc>(port->wsaStartup)(0x0002, &data) == 0;
}

void ReleaseWinsock(PortContext* port) {
  if (!port->winsockModule) return;
  // WSACleanup lies inside the module, so it has to run before FreeLibrary. Clearing the pointers
  // afterwards makes a second call return at once.
  if (port->wsaCleanup) reinterpret_cast<WSACleanupProc>(port->wsaCleanup)();
  FreeLibrary(port->winsockModule);
  ClearWinsock(port);
}

// Usable means that the loopback interface and at least one other interface are up. Systems before
// NT 5.0 are not checked and count as usable.
BOOL NetworkInterfacesUsable(PortContext* port) {
  if (!IsNtVersionAtLeast(port, 5, 0)) return TRUE;
  if (!port->wsaSocketA || !port->wsaIoctl || !port->wsaCloseSocket) return FALSE;
  SOCKET s = reinterpret_cast<WSASocketAProc>(port->wsaSocketA)(ZD_AF_INET, ZD_SOCK_DGRAM, ZD_IPPROTO_UDP, nullptr,
                                                                0, 0);
  if (s == INVALID_SOCKET) return FALSE;
  INTERFACE_INFO list[kInterfaceEntries];
  DWORD returned = 0;
  auto close = reinterpret_cast<CloseSocketProc>(port->wsaCloseSocket);
  if (reinterpret_cast<WSAIoctlProc>(port->wsaIoctl)(s, SIO_GET_INTERFACE_LIST, nullptr, 0, list, sizeof list,
                                                     &returned, nullptr, nullptr) != 0) {
    close(s);
    return FALSE;
  }
  bool loopbackUp = false, otherUp = false;
  DWORD entries = returned / sizeof(INTERFACE_INFO);
  if (entries > kInterfaceEntries) entries = kInterfaceEntries;
  for (DWORD i = 0; i < entries; ++i) {
    ULONG flags = list[i].iiFlags;
    if ((flags & IFF_UP) && (flags & IFF_LOOPBACK)) loopbackUp = true;
    if ((flags & IFF_UP) && !(flags & IFF_LOOPBACK)) otherUp = true;
  }
  close(s);
  if (loopbackUp && otherUp) return TRUE;
  // Set after the socket is closed, so that closing it cannot overwrite the error the caller
  // reads.
  SetLastError(ERROR_NETWORK_ACCESS_DENIED);
  return FALSE;
}

void FreeNetworkPortTexts(PortContext* port) {
  Replace(&port->driverFolder, nullptr);
  Replace(&port->ipAddress, nullptr);
}

namespace {

// The binding of the OID with a value of one of the types, or NULL.
const SnmpVarBind* TypedBinding(const PortContext* port, const char* oid, DWORD type, DWORD otherType = 0) {
  const SnmpVarBind* binding = FindSnmpBinding(port, oid);
  // An empty value counts as missing, so the readers below can rely on at least one byte.
  if (!binding || !binding->value || binding->length == 0) return nullptr;
  if (binding->type != type && (otherType == 0 || binding->type != otherType)) return nullptr;
  return binding;
}

// The 4 bytes of an integer value (little-endian, as the library gives
// them); FALSE for another length.
BOOL IntegerValue(const SnmpVarBind* binding, DWORD* value) {
  // The bytes 11 27 00 00 (hex) give 0x2711, which is 10001.
  if (binding->length != 4) return FALSE;
  *value = static_cast<DWORD>(binding->value[0]) | static_cast<DWORD>(binding->value[1]) << 8 |
           static_cast<DWORD>(binding->value[2]) << 16 | static_cast<DWORD>(binding->value[3]) << 24;
  return TRUE;
}

// An SNMP value read through the port's session: SnmpGet, then `take` on
// the kept response under the monitor lock; the response is freed.
template <typename Take>
BOOL ReadSnmpValue(PortContext* port, const char* oid, Take take) {
  // The exchange waits for the printer, so it runs before the lock is taken. When it fails, take
  // is not called and its outputs keep what the caller put there.
  BOOL answered = SnmpGet(port, oid);
  DWORD error = GetLastError();
  CRITICAL_SECTION* lock = &port->instance->lock;
  EnterCriticalSection(lock);
  BOOL usable = answered && take();
  // The bindings point into this response, so take must have copied what it needs, and the
  // response is freed before the lock is left.
  FreeSnmpResponse(port);
  LeaveCriticalSection(lock);
  SetLastError(error);  // the exchange's error, when it failed
  return usable;
}

}  // namespace

BOOL TakeSnmpText(const PortContext* port, const char* oid, char* out, DWORD limit) {
  memset(out, 0, limit);
  const SnmpVarBind* binding = TypedBinding(port, oid, SNMP_TYPE_OCTET_STRING);
  // One byte of limit is kept for the NUL: a limit of 40 takes at most 39 bytes.
  if (!binding || binding->length >= limit) return FALSE;
  memcpy(out, binding->value, binding->length);
  out[binding->length] = '\0';
  return TRUE;
}

BOOL TakeSnmpStatusCode(const PortContext* port, const char* oid, DWORD* code) {
  DWORD value = 0;
  if (const SnmpVarBind* number = TypedBinding(port, oid, SNMP_TYPE_INTEGER, SNMP_TYPE_GAUGE)) {
    // A numeric binding of the wrong length fails here; it is not tried as text.
    if (!IntegerValue(number, &value)) return FALSE;
  } else {
    char text[kShortLimit];
    if (!TakeSnmpText(port, oid, text, sizeof text)) return FALSE;
    // Digits only, and no more of them than a code has (leading zeros
    // aside), so that the value cannot overflow.
    for (const char* c = text; *c; ++c) {
      if (*c < '0' || *c > '9') return FALSE;
      value = value * 10 + static_cast<DWORD>(*c - '0');
      // Testing after each digit keeps value at 99999 or less before the next multiplication.
      // "0010001" gives 10001, while "100000" fails at its sixth digit.
      if (value > SNMP_MAX_STATUS_CODE) return FALSE;
    }
  }
  // Zero is refused because it ends the code list that ReadSnmpStatus builds; this test also holds
  // the numeric road to the same upper limit.
  if (value == 0 || value > SNMP_MAX_STATUS_CODE) return FALSE;
  *code = value;
  return TRUE;
}

BOOL TakeSnmpOnline(const PortContext* port, const char* oid, DWORD* online) {
  if (const SnmpVarBind* truth = TypedBinding(port, oid, SNMP_TYPE_INTEGER)) {
    DWORD value = 0;
    if (!IntegerValue(truth, &value) || (value != 1 && value != 2)) return FALSE;
    *online = value == 1 ? 1 : 0;
    return TRUE;
  }
  char text[kShortLimit];
  if (!TakeSnmpText(port, oid, text, sizeof text)) return FALSE;
  *online = lstrcmpiA(text, "FALSE") == 0 ? 0 : 1;
  return TRUE;
}

BOOL ReadSnmpText(PortContext* port, const char* oid, char* out, DWORD limit) {
  memset(out, 0, limit);
  return ReadSnmpValue(port, oid, [&] { return TakeSnmpText(port, oid, out, limit); });
}

BOOL DetectNetworkLanguages(PortContext* port) {
  DWORD languages = 0;
  bool opened = false;
  // A session that is already open is used and left open; only one opened here is closed again
  // below.
  if (!port->snmpModule) opened = OpenSnmpPort(port) != FALSE;
  if (port->snmpModule) {
    char* deviceId = static_cast<char*>(LocalAlloc(LPTR, kDeviceIdLimit));
    if (deviceId && ReadSnmpText(port, SNMP_OID_DEVICE_ID, deviceId, kDeviceIdLimit)) {
      DWORD length = static_cast<DWORD>(strlen(deviceId));
      // The device ID is published even when no language can be parsed from it and the table walk
      // has to supply them.
      WriteSharedDeviceId(port, deviceId, length);
      languages = ParseDeviceId(deviceId, length);
      if (languages == 0) languages = WalkCommandSets(port);
    } else {
      languages = WalkCommandSets(port);
    }
    if (deviceId) LocalFree(deviceId);
  }
  if (opened) CloseSnmpPort(port);
  // These command sets are taken to bring PJL with them: LANG_PCL alone becomes LANG_PCL |
  // LANG_PJL.
  if (languages & kLanguagesWithPjl) languages |= LANG_PJL;
  // Written on failure too, so a printer that answers nothing is left with no languages, and the
  // callers get FALSE.
  port->languages = languages;
  return (languages & LANG_PJL) ? TRUE : FALSE;
}

void TakeSnmpStatus(PortContext* port, DWORD isOnline, const DWORD* codes, DWORD count, DWORD* primary,
                    DWORD* secondary, DWORD* online) {
  DWORD first = codes[0], second = 0;
  // Looks for the first code after codes[0] that belongs to the normal group; codes[0] itself is
  // not tested. When there is none, second stays 0 and no swap takes place.
  for (DWORD i = 1; i < count && !second; ++i) {
    StatusClass found{};
    if (FindStatusCode(codes[i], NormalCodeGroup.ranges, NormalCodeGroup.singles, &found)) second = codes[i];
  }
  // On an online printer the normal code becomes primary and the printer's first code secondary.
  // Offline, the printer's first code stays primary.
  if (isOnline && second) {
    DWORD swap = first;
    first = second;
    second = swap;
  }
  WriteSharedCodeList(port, first, second, codes, count);
  WriteSharedCurrentCodes(port, first, second, isOnline);
  *primary = first;
  *secondary = second;
  *online = isOnline;
}

// The three outputs are written only on success. Without a readable online flag the code table is
// not asked at all.
BOOL ReadSnmpStatus(PortContext* port, DWORD* primary, DWORD* secondary, DWORD* online) {
  DWORD isOnline = 0;
  if (!ReadSnmpValue(port, SNMP_OID_ONLINE, [&] { return TakeSnmpOnline(port, SNMP_OID_ONLINE, &isOnline); }))
    return FALSE;
  // One entry more than the most codes kept, so the closing zero fits at index 250 when the list
  // is full.
  DWORD codes[SNMP_MAX_CODES + 1];
  DWORD count = 0;
  for (int index = 1; index <= SNMP_MAX_TABLE_INDEX; ++index) {
    char oid[64];
    snprintf(oid, sizeof oid, SNMP_OID_STATUS_CODE, index);
    DWORD code = 0;
    if (!ReadSnmpValue(port, oid, [&] { return TakeSnmpStatusCode(port, oid, &code); })) break;
    // Codes past the 250th are read but dropped; the walk itself ends at the first unreadable row
    // or at index 1024.
    if (count < SNMP_MAX_CODES) codes[count++] = code;
  }
  codes[count] = 0;
  if (count == 0) return FALSE;
  TakeSnmpStatus(port, isOnline, codes, count, primary, secondary, online);
  return TRUE;
}

// Called with the monitor lock left, since each value is an exchange of its own and takes the lock
// only to read the response.
BOOL ReadNetworkPrinterStatus(PortContext* port, DWORD* primary, DWORD* secondary, DWORD* online) {
  return ReadSnmpStatus(port, primary, secondary, online);
}
