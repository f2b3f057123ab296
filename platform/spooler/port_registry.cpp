// Ports and monitors as the machine's registry keeps them, the port and
// monitor enumerations, and the MONITORREG functions handed to monitors.
#include <algorithm>
#include <cstring>

#include "platform/base/utf.h"
#include "platform/spooler/port_monitor.h"
#include "platform/spooler/store.h"

using namespace platform;

namespace {

// Only ASCII a to z are folded, by subtracting 32; accented and other letters pass through
// unchanged, so comparisons built on this are case-blind for ASCII alone.
std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

// Only s is folded, so prefix has to be given in upper case already; a lower-case prefix letter
// would never match.
bool StartsWith(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && Upper(s.substr(0, prefix.size())) == prefix;
}

// Reads in two calls, the first for the byte size and type, the second for the data. A missing
// value, one that is not REG_SZ and a failed read all give an empty string, so callers cannot tell
// them from a stored empty text.
std::u16string ReadString(HKEY key, const char16_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return {};
  // The size is in bytes while the string counts 16-bit units, and one spare unit keeps the text
  // terminated even if it was stored without a NUL. "LPT" stored with its NUL is 8 bytes, which
  // makes a buffer of 5 units.
  std::u16string value(size / 2 + 1, u'\0');
  size = static_cast<DWORD>(value.size() * 2);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &size) != ERROR_SUCCESS)
    return {};
  // Drops the stored terminator and the spare unit, so that size() matches the text: the 5 units
  // for "LPT" shrink to 3.
  value.resize(Utf16Length(value.c_str()));
  return value;
}

// The fallback covers a missing value, one of another type and one too large for four bytes, since
// each of these fails the query or the type test.
DWORD ReadDword(HKEY key, const char16_t* name, DWORD fallback) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return fallback;
  return value;
}

// The registry takes the length in bytes with the terminator counted, so "abc" is written as (3 +
// 1) * 2 = 8 bytes.
LSTATUS SetString(HKEY key, const char16_t* name, const std::u16string& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * 2));
}

LSTATUS SetDword(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Collects the names before the caller acts on them. The first call that does not succeed ends the
// list, whether it means no more keys or an error, so an unreadable key looks like an empty one.
std::vector<std::u16string> SubKeys(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[260];
    // The call overwrites cch with the length of the name found, so it must be set back to the
    // full buffer size in each round.
    DWORD cch = 260;
    if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  return names;
}

// Pairs each value's name with its text. A value that is not REG_SZ keeps its place with an empty
// text, so ListPorts still lists it as a port, one without a device.
std::vector<std::pair<std::u16string, std::u16string>> StringValues(HKEY key) {
  std::vector<std::pair<std::u16string, std::u16string>> values;
  for (DWORD i = 0;; ++i) {
    WCHAR name[260];
    DWORD cch = 260, type = 0;
    if (RegEnumValueW(key, i, name, &cch, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::u16string valueName(name, cch);
    values.emplace_back(valueName, type == REG_SZ ? ReadString(key, valueName.c_str()) : std::u16string());
  }
  return values;
}

// Each kind but Tcp belongs to the local port monitor, which agrees with the monitor names
// ListPorts fills in.
const char16_t* MonitorOf(PortKind kind) { return kind == PortKind::Tcp ? kTcpPortMonitor : kLocalPortMonitor; }

const char16_t* Description(PortKind kind) {
  switch (kind) {
    case PortKind::Parallel: return u"Printer Port";
    case PortKind::Usb: return u"Virtual printer port for USB";
    case PortKind::Serial: return u"Serial Port";
    case PortKind::File: return u"Print to File";
    case PortKind::Tcp: return u"Standard TCP/IP Port";
    default: return u"Local Port";
  }
}

// MONITORREG: the platform registry, key handles passed as they are.
LONG WINAPI RegCreate(HANDLE hcKey, LPCWSTR sub, DWORD options, REGSAM sam, PSECURITY_ATTRIBUTES sa, PHANDLE out,
                      PDWORD disposition, HANDLE) {
  return RegCreateKeyExW(reinterpret_cast<HKEY>(hcKey), sub, 0, nullptr, options, sam, sa,
                         reinterpret_cast<PHKEY>(out), disposition);
}
LONG WINAPI RegOpen(HANDLE hcKey, LPCWSTR sub, REGSAM sam, PHANDLE out, HANDLE) {
  return RegOpenKeyExW(reinterpret_cast<HKEY>(hcKey), sub, 0, sam, reinterpret_cast<PHKEY>(out));
}
LONG WINAPI RegClose(HANDLE hcKey, HANDLE) { return RegCloseKey(reinterpret_cast<HKEY>(hcKey)); }
// By the Win32 contract RegDeleteKeyW refuses a key that still has subkeys, so a monitor has to
// delete from the innermost key outwards.
LONG WINAPI RegDelete(HANDLE hcKey, LPCWSTR sub, HANDLE) { return RegDeleteKeyW(reinterpret_cast<HKEY>(hcKey), sub); }
LONG WINAPI RegEnum(HANDLE hcKey, DWORD index, LPWSTR name, PDWORD cch, PFILETIME time, HANDLE) {
  return RegEnumKeyExW(reinterpret_cast<HKEY>(hcKey), index, name, cch, nullptr, nullptr, nullptr, time);
}
// MONITORREG has no parameters for the key's class, so those positions are passed as null.
LONG WINAPI RegInfo(HANDLE hcKey, PDWORD subKeys, PDWORD cbKey, PDWORD values, PDWORD cbValue, PDWORD cbData,
                    PDWORD cbSd, PFILETIME time, HANDLE) {
  return RegQueryInfoKeyW(reinterpret_cast<HKEY>(hcKey), nullptr, nullptr, nullptr, subKeys, cbKey, nullptr, values,
                          cbValue, cbData, cbSd, time);
}
// cb is a byte count passed on as given; for string types the caller has to include the terminator
// in it.
LONG WINAPI RegSet(HANDLE hcKey, LPCWSTR value, DWORD type, const BYTE* data, DWORD cb, HANDLE) {
  return RegSetValueExW(reinterpret_cast<HKEY>(hcKey), value, 0, type, data, cb);
}
LONG WINAPI RegDelValue(HANDLE hcKey, LPCWSTR value, HANDLE) {
  return RegDeleteValueW(reinterpret_cast<HKEY>(hcKey), value);
}
LONG WINAPI RegEnumVal(HANDLE hcKey, DWORD index, LPWSTR value, PDWORD cchValue, PDWORD type, PBYTE data,
                       PDWORD cbData, HANDLE) {
  return RegEnumValueW(reinterpret_cast<HKEY>(hcKey), index, value, cchValue, nullptr, type, data, cbData);
}
LONG WINAPI RegQuery(HANDLE hcKey, LPCWSTR value, PDWORD type, PBYTE data, PDWORD cbData, HANDLE) {
  return RegQueryValueExW(reinterpret_cast<HKEY>(hcKey), value, nullptr, type, data, cbData);
}

// The initialisers are positional, so they must stay in the order in which MONITORREG declares its
// members. The leading size tells a monitor how large a table it was handed.
MONITORREG g_monitorReg = {sizeof(MONITORREG), RegCreate, RegOpen,  RegClose,   RegDelete, RegEnum,
                           RegInfo,            RegSet,    RegDelValue, RegEnumVal, RegQuery};

// A null or empty server name means this machine, as is usual in the spooler API.
bool LocalServer(LPWSTR name) { return !name || !*name || spool::IsLocalServerName(name); }

}  // namespace

namespace platform {

// FILE: has to match as a whole, while the other kinds go by prefix only: "lpt1:" becomes
// Parallel, and neither the digits nor the colon are checked. Names that fit no test are Other,
// which is still a local port.
PortKind LocalPortKind(std::u16string_view name) {
  std::u16string upper = Upper(name);
  if (upper == u"FILE:") return PortKind::File;
  if (StartsWith(upper, u"LPT")) return PortKind::Parallel;
  if (StartsWith(upper, u"USB") || StartsWith(upper, u"ZD1USB")) return PortKind::Usb;
  if (StartsWith(upper, u"COM")) return PortKind::Serial;
  return PortKind::Other;
}

// A TCP port becomes a subkey of its own with several values. A local port becomes a single value
// under one shared key, with the port's name as value name and the device path as data.
DWORD AddPort(const PortDefinition& port) {
  // A backslash in the name would be read as a key separator and put a TCP port one level too
  // deep, where the listing of subkeys does not find it.
  if (port.name.empty() || port.name.find_first_of(u"\\,") != std::u16string::npos) return ERROR_INVALID_PARAMETER;
  if (MachineRoot().empty()) return ERROR_PATH_NOT_FOUND;
  // Local and TCP ports lie under different keys, so a port that changes its kind would otherwise
  // be listed twice. The result is ignored because an unknown port is the normal case for a new
  // name.
  DeletePort(port.name);
  HKEY key = nullptr;
  if (port.kind == PortKind::Tcp) {
    if (port.host.empty() || port.tcpPort == 0 || port.tcpPort > 65535) return ERROR_INVALID_PARAMETER;
    std::u16string sub = std::u16string(kTcpPortsKey) + u"\\" + port.name;
    LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    std::u16string host = FromUtf8(port.host);
    bool numeric = std::all_of(port.host.begin(), port.host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    // The form that does not apply is written as an empty string, which is what makes ListPorts
    // fall back from IPAddress to HostName. The first failing write skips the rest, and its code
    // is returned after the key is closed.
    rc = SetString(key, u"HostName", numeric ? std::u16string() : host);
    if (rc == ERROR_SUCCESS) rc = SetString(key, u"IPAddress", numeric ? host : std::u16string());
    if (rc == ERROR_SUCCESS) rc = SetDword(key, u"PortNumber", port.tcpPort);
    if (rc == ERROR_SUCCESS) rc = SetDword(key, u"Protocol", 1);
    if (rc == ERROR_SUCCESS) rc = SetDword(key, u"Version", 1);
    RegCloseKey(key);
    return rc;
  }
  LSTATUS rc =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLocalPortsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // An empty device is stored as it is; LocalDevicePath then derives a path from the port's name.
  rc = SetString(key, port.name.c_str(), FromUtf8(port.device));
  RegCloseKey(key);
  return rc;
}

// The lookup supplies the port's kind, which decides the key to work on, and the name as it is
// stored, whatever case the caller used.
DWORD DeletePort(const std::u16string& name) {
  PortDefinition port;
  if (!FindPort(name, port)) return ERROR_UNKNOWN_PORT;
  // A TCP port is a whole subkey, so it goes with everything in it; a local port is only one value
  // in a key shared with other ports.
  if (port.kind == PortKind::Tcp) return RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::u16string(kTcpPortsKey) + u"\\" + port.name).c_str());
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLocalPortsKey, 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegDeleteValueW(key, port.name.c_str());
  RegCloseKey(key);
  return rc;
}

// Reads the registry afresh on each call, so changes show at once. Local ports come first, then
// TCP ports, and a key that cannot be opened simply adds none.
std::vector<PortDefinition> ListPorts() {
  std::vector<PortDefinition> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLocalPortsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    for (auto& [name, device] : StringValues(key)) {
      PortDefinition port;
      port.name = name;
      port.kind = LocalPortKind(name);
      port.monitor = kLocalPortMonitor;
      port.device = ToUtf8(device);
      ports.push_back(std::move(port));
    }
    RegCloseKey(key);
  }
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTcpPortsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    for (const std::u16string& name : SubKeys(key)) {
      HKEY portKey = nullptr;
      // A port whose key cannot be opened is left out, and the rest are still listed.
      if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &portKey) != ERROR_SUCCESS) continue;
      PortDefinition port;
      port.name = name;
      port.kind = PortKind::Tcp;
      port.monitor = kTcpPortMonitor;
      std::u16string host = ReadString(portKey, u"IPAddress");
      if (host.empty()) host = ReadString(portKey, u"HostName");
      port.host = ToUtf8(host);
      // A port without a usable PortNumber gets 9100.
      port.tcpPort = ReadDword(portKey, u"PortNumber", 9100);
      RegCloseKey(portKey);
      ports.push_back(std::move(port));
    }
    RegCloseKey(key);
  }
  return ports;
}

// Takes the first match in ListPorts order, so a local port wins over a TCP port of the same name.
// The output is left untouched when nothing matches.
bool FindPort(const std::u16string& name, PortDefinition& port) {
  for (PortDefinition& p : ListPorts())
    if (NamesEqualNoCase(p.name, name)) {
      port = std::move(p);
      return true;
    }
  return false;
}

// An explicit device wins. Otherwise the path comes from the name with its colons removed, so
// "LPT1:" becomes LPT1 inside the machine's devices area. An empty result means that there is no
// such area.
std::string LocalDevicePath(const PortDefinition& port) {
  if (!port.device.empty()) return port.device;
  std::string name = ToUtf8(port.name);
  name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
  std::string area = MachineArea("devices");
  return area.empty() ? std::string() : area + "/" + name;
}

// Only records the module's file name under the monitor's key; the module is neither looked for
// nor loaded here. Adding a known name again opens its key and replaces Driver.
DWORD AddLanguageMonitor(const std::u16string& name, const std::u16string& moduleFile) {
  if (name.empty() || moduleFile.empty() || name.find(u'\\') != std::u16string::npos) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  std::u16string sub = std::u16string(kMonitorsKey) + u"\\" + name;
  LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = SetString(key, u"Driver", moduleFile);
  RegCloseKey(key);
  return rc;
}

// Hands out the one shared table, which lives as long as this module; callers must not free it.
PMONITORREG SpoolerMonitorReg() { return &g_monitorReg; }

}  // namespace platform

// The pointers are checked first because the count is zeroed right after, so that each later
// failure reports no ports.
BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  if (!LocalServer(pName)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (MachineRoot().empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::vector<PortDefinition> ports = ListPorts();
  // The record size has to belong to the same level as the structures added below.
  spool::Packer packer(Level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W));
  for (const PortDefinition& port : ports) {
    if (Level == 1) {
      PORT_INFO_1W info{};
      packer.AddRecord(&info);
      packer.Text(offsetof(PORT_INFO_1W, pName), port.name);
    } else {
      PORT_INFO_2W info{};
      // FILE: is write-only, other local ports are write and read, and TCP ports are marked as
      // network-attached as well.
      info.fPortType = PORT_TYPE_WRITE | (port.kind == PortKind::File ? 0 : PORT_TYPE_READ) |
                       (port.kind == PortKind::Tcp ? PORT_TYPE_NET_ATTACHED : 0);
      // The record is added before its texts, which are then placed by the offset of the pointer
      // field each belongs to.
      packer.AddRecord(&info);
      packer.Text(offsetof(PORT_INFO_2W, pPortName), port.name);
      packer.Text(offsetof(PORT_INFO_2W, pMonitorName), MonitorOf(port.kind));
      packer.Text(offsetof(PORT_INFO_2W, pDescription), Description(port.kind));
    }
  }
  return spool::FinishPacked(packer, pPort, cbBuf, pcbNeeded, pcReturned);
}

BOOL WINAPI EnumMonitorsW(LPWSTR pName, DWORD Level, LPBYTE pMonitor, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  if (!LocalServer(pName)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // The two built-in monitors are listed even when the registry has no monitors key.
  std::vector<std::u16string> names = {kLocalPortMonitor, kTcpPortMonitor};
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMonitorsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // Each name is compared without regard to case against the list so far, so a registry entry
    // for a built-in monitor does not appear a second time.
    for (const std::u16string& name : SubKeys(key))
      if (std::none_of(names.begin(), names.end(), [&](const std::u16string& n) { return NamesEqualNoCase(n, name); }))
        names.push_back(name);
    RegCloseKey(key);
  }
  spool::Packer packer(sizeof(MONITOR_INFO_1W));
  for (const std::u16string& name : names) {
    MONITOR_INFO_1W info{};
    packer.AddRecord(&info);
    packer.Text(offsetof(MONITOR_INFO_1W, pName), name);
  }
  return spool::FinishPacked(packer, pMonitor, cbBuf, pcbNeeded, pcReturned);
}
