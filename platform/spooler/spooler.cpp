// The print spooler: printer handles, printers, drivers, print processors
// and printer data. Jobs are in jobs.cpp, the stored state in store.cpp.
#include "platform/spooler/spooler.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/base/sysinfo.h"
#include "platform/base/utf.h"
#include "platform/spooler/events.h"
#include "platform/spooler/store.h"
#include "platform/system/module.h"

// GetProcAddress on the built-in modules finds this area's exports here.
ZD_LAYER_LIBRARY()

#ifndef ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED
#define ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED 3003L
#endif

using namespace platform;
using namespace platform::spool;

namespace {

// This gives 0xFFFB, the low sixteen bits without the default bit (0x4). Which printer is the
// default is kept in State::defaultPrinterId; a copy of the bit in a printer's own attributes
// would go stale as soon as another printer became the default.
constexpr DWORD kSettableAttributes = 0x0000FFFF & ~static_cast<DWORD>(PRINTER_ATTRIBUTE_DEFAULT);
constexpr const char16_t* kDriverRoot = u"C:\\Windows\\System32\\spool\\drivers";
constexpr const char16_t* kProcessorRoot = u"C:\\Windows\\System32\\spool\\prtprocs";

// Sets the last error and returns FALSE, so that a BOOL function can leave with one return
// statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The folder tail of an environment: "x64" or "W32X86".
std::u16string EnvironmentFolder(const std::u16string& env) {
  return NamesEqualNoCase(env, kEnvironmentX86) ? u"W32X86" : u"x64";
}

// The trailing 3 matches the version StoreDriver gives each driver. For x64 the result is
// C:\Windows\System32\spool\drivers\x64\3, whereas GetPrinterDriverDirectoryW reports the folder
// above it, without the 3.
std::u16string DriverFolder(const std::u16string& env) {
  return std::u16string(kDriverRoot) + u"\\" + EnvironmentFolder(env) + u"\\3";
}

// A backslash is refused because OpenPrinterW takes a machine name and a backslash off the front
// of a name, and a comma because PackPrinter joins the level 1 description with commas. The length
// is counted in UTF-16 units, without the terminator.
bool ValidPrinterName(const std::u16string& name) {
  if (name.empty() || name.size() > MAX_PRINTER_NAME) return false;
  for (char16_t c : name)
    if (c == u'\\' || c == u',' || c < 32) return false;
  return true;
}

// Maps the generic rights of an open request to the spooler's.
ACCESS_MASK MapAccess(ACCESS_MASK desired, bool server) {
  // A request for nothing gets the smallest useful right. A printer handle opened without defaults
  // can therefore read, but AdminPrinter turns it away with ERROR_ACCESS_DENIED, since
  // PRINTER_ACCESS_USE does not contain PRINTER_ACCESS_ADMINISTER.
  if (desired == 0) return server ? SERVER_ACCESS_ENUMERATE : PRINTER_ACCESS_USE;
  // The generic bits are taken out first and the spooler's own rights put in for them below;
  // specific rights that the caller named stay. GENERIC_READ together with
  // PRINTER_ACCESS_ADMINISTER thus gives PRINTER_READ plus PRINTER_ACCESS_ADMINISTER.
  ACCESS_MASK result = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) result |= server ? SERVER_ALL_ACCESS : PRINTER_ALL_ACCESS;
  if (desired & GENERIC_READ) result |= server ? SERVER_READ : PRINTER_READ;
  if (desired & GENERIC_WRITE) result |= server ? SERVER_WRITE : PRINTER_WRITE;
  if (desired & GENERIC_EXECUTE) result |= server ? SERVER_EXECUTE : PRINTER_EXECUTE;
  return result;
}

// The built-in winprint is not stored in st.processors, so it is answered first and counts as
// installed in each environment. The others must match in both environment and name, without
// regard to case.
bool ProcessorInstalled(const State& st, const std::u16string& env, const std::u16string& name) {
  if (NamesEqualNoCase(name, kWinPrint)) return true;
  for (const auto& pp : st.processors)
    if (NamesEqualNoCase(pp.environment, env) && NamesEqualNoCase(pp.name, name)) return true;
  return false;
}

// What callers see is derived from the stored word: local is forced on, network off, and the
// default bit comes from defaultPrinterId. ChangePrinter compares two results of this function to
// tell whether the attributes changed.
DWORD ReportedAttributes(const State& st, const Printer& p) {
  DWORD a = (p.attributes | PRINTER_ATTRIBUTE_LOCAL) & ~static_cast<DWORD>(PRINTER_ATTRIBUTE_NETWORK);
  if (st.defaultPrinterId == p.id) a |= PRINTER_ATTRIBUTE_DEFAULT;
  return a;
}

// The paused flag is kept apart from the status word, so PRINTER_CONTROL_SET_STATUS, which
// overwrites the whole word, does not resume a paused printer.
DWORD ReportedStatus(const Printer& p) { return p.status | (p.paused ? PRINTER_STATUS_PAUSED : 0); }

// Adds one printer record of a level; false for an unknown level.
bool PackPrinter(Packer& pk, const State& st, const Printer& p, DWORD level) {
  // In each case the record with its plain fields is added first, and the strings are then
  // attached by the offset of the pointer field they belong to. AddRecord must come before the
  // Text and Block calls for that record.
  switch (level) {
    case 1: {
      PRINTER_INFO_1W r{};
      r.Flags = PRINTER_ENUM_ICON8;
      pk.AddRecord(&r);
      // A printer "Office" with driver "Laser" and location "Hall" is described as
      // "Office,Laser,Hall". As ValidPrinterName bars commas, the first comma ends the printer's
      // name.
      pk.Text(offsetof(PRINTER_INFO_1W, pDescription), p.name + u"," + p.driverName + u"," + p.location);
      pk.Text(offsetof(PRINTER_INFO_1W, pName), p.name);
      pk.Text(offsetof(PRINTER_INFO_1W, pComment), p.comment);
      return true;
    }
    case 2: {
      PRINTER_INFO_2W r{};
      r.Attributes = ReportedAttributes(st, p);
      r.Priority = p.priority;
      r.DefaultPriority = p.defaultPriority;
      r.StartTime = p.startTime;
      r.UntilTime = p.untilTime;
      r.Status = ReportedStatus(p);
      // The job count is taken from the state at the time of the query, not stored with the
      // printer, so it needs no upkeep when jobs come and go.
      r.cJobs = st.JobCount(p.id);
      pk.AddRecord(&r);
      pk.Text(offsetof(PRINTER_INFO_2W, pPrinterName), p.name);
      pk.Text(offsetof(PRINTER_INFO_2W, pShareName), p.shareName);
      pk.Text(offsetof(PRINTER_INFO_2W, pPortName), p.portName);
      pk.Text(offsetof(PRINTER_INFO_2W, pDriverName), p.driverName);
      pk.Text(offsetof(PRINTER_INFO_2W, pComment), p.comment);
      pk.Text(offsetof(PRINTER_INFO_2W, pLocation), p.location);
      pk.Block(offsetof(PRINTER_INFO_2W, pDevMode), p.devMode, p.hasDevMode);
      pk.Text(offsetof(PRINTER_INFO_2W, pSepFile), p.sepFile);
      pk.Text(offsetof(PRINTER_INFO_2W, pPrintProcessor), p.printProcessor);
      pk.Text(offsetof(PRINTER_INFO_2W, pDatatype), p.datatype);
      pk.Text(offsetof(PRINTER_INFO_2W, pParameters), p.parameters);
      return true;
    }
    case 4: {
      PRINTER_INFO_4W r{};
      r.Attributes = ReportedAttributes(st, p);
      pk.AddRecord(&r);
      pk.Text(offsetof(PRINTER_INFO_4W, pPrinterName), p.name);
      return true;
    }
    case 5: {
      PRINTER_INFO_5W r{};
      r.Attributes = ReportedAttributes(st, p);
      r.DeviceNotSelectedTimeout = p.deviceNotSelectedTimeout;
      r.TransmissionRetryTimeout = p.transmissionRetryTimeout;
      pk.AddRecord(&r);
      pk.Text(offsetof(PRINTER_INFO_5W, pPrinterName), p.name);
      pk.Text(offsetof(PRINTER_INFO_5W, pPortName), p.portName);
      return true;
    }
    case 7: {
      PRINTER_INFO_7W r{};
      // Printers are reported as not published, in keeping with ChangePrinter, which accepts level
      // 7 and does nothing for it.
      r.dwAction = DSPRINT_UNPUBLISH;
      pk.AddRecord(&r);
      return true;
    }
    default:
      return false;
  }
}

// Must know the same levels as PackPrinter: callers size the Packer with this and rely on it to
// reject unknown levels, without looking at what PackPrinter returns. A level added in one place
// has to be added in the other. Zero stands for an unknown level.
size_t PrinterRecordSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    case 5: return sizeof(PRINTER_INFO_5W);
    case 7: return sizeof(PRINTER_INFO_7W);
    default: return 0;
  }
}

// Applies a PRINTER_INFO_2 to a new or existing printer; the error code or
// ERROR_SUCCESS. Nothing is changed on failure.
DWORD ApplyInfo2(State& st, Printer& target, const PRINTER_INFO_2W& info) {
  // The changes are made to a copy, which replaces the target after the last check has passed. The
  // copy brings along what the record does not carry here, such as the id, the paused flag and the
  // printer data.
  Printer p = target;
  p.name = Text(info.pPrinterName);
  if (!ValidPrinterName(p.name)) return ERROR_INVALID_PRINTER_NAME;
  // The id test lets a printer keep its own name or change its case. For a new printer
  // StorePrinter has already chosen an unused id, so a printer found under this name is a real
  // clash.
  if (Printer* other = st.FindPrinter(p.name); other && other->id != target.id) return ERROR_PRINTER_ALREADY_EXISTS;
  p.driverName = Text(info.pDriverName);
  // A printer needs an x64 driver record; one for another environment alone is not enough. The
  // upgrade list in StoreDriver and the in-use test in RemoveDriver look at x64 for the same
  // reason.
  if (p.driverName.empty() || !st.FindDriver(kEnvironmentX64, p.driverName)) return ERROR_UNKNOWN_PRINTER_DRIVER;
  p.portName = Text(info.pPortName);
  if (p.portName.empty()) return ERROR_UNKNOWN_PORT;
  p.printProcessor = Text(info.pPrintProcessor);
  if (p.printProcessor.empty()) p.printProcessor = kWinPrint;
  if (!ProcessorInstalled(st, kEnvironmentX64, p.printProcessor)) return ERROR_UNKNOWN_PRINTPROCESSOR;
  p.datatype = Text(info.pDatatype);
  if (p.datatype.empty()) p.datatype = u"RAW";
  if (info.Priority > MAX_PRIORITY || info.DefaultPriority > MAX_PRIORITY) return ERROR_INVALID_PRIORITY;
  // Priority 0 means that the caller has no preference and becomes DEF_PRIORITY. DefaultPriority
  // is stored as given, so a 0 there stays 0.
  p.priority = info.Priority == 0 ? DEF_PRIORITY : info.Priority;
  p.defaultPriority = info.DefaultPriority;
  p.shareName = Text(info.pShareName);
  if ((info.Attributes & PRINTER_ATTRIBUTE_SHARED) && p.shareName.empty()) return ERROR_INVALID_SHARENAME;
  // A null pDevMode leaves the printer's stored one in place, so this call can set or replace a
  // DEVMODE but not remove it. CopyDevMode failing ends the call before the target has been
  // touched.
  if (info.pDevMode) {
    if (!CopyDevMode(info.pDevMode, p.devMode)) return ERROR_INVALID_PARAMETER;
    p.hasDevMode = true;
  }
  p.comment = Text(info.pComment);
  p.location = Text(info.pLocation);
  p.sepFile = Text(info.pSepFile);
  p.parameters = Text(info.pParameters);
  p.attributes = (info.Attributes & kSettableAttributes) | PRINTER_ATTRIBUTE_LOCAL;
  p.attributes &= ~static_cast<DWORD>(PRINTER_ATTRIBUTE_NETWORK);
  p.startTime = info.StartTime;
  p.untilTime = info.UntilTime;
  target = std::move(p);
  // The default bit was masked out of p.attributes above and takes effect here instead. A cleared
  // bit does not take the default away from the printer. For a new printer this id is not in the
  // list yet; StorePrinter adds the printer before it calls FixDefaultPrinter, which would
  // otherwise reset it.
  if (info.Attributes & PRINTER_ATTRIBUTE_DEFAULT) st.defaultPrinterId = target.id;
  return ERROR_SUCCESS;
}

BOOL CommitOrFail(Session& s) { return s.Commit() ? TRUE : Fail(ERROR_WRITE_FAULT); }

// Sets the last error itself, so callers just return FALSE or null when it fails.
bool ValidServer(const WCHAR* name) {
  if (IsLocalServerName(name)) return true;
  SetLastError(RPC_S_SERVER_UNAVAILABLE);
  return false;
}

// The ids are collected first and each job is looked up again by id, because removing a job
// changes st.jobs and would upset a loop running over it. The job is marked as deleting before
// RemoveIfDeleted is asked to deal with it.
void PurgeJobs(Session& s, uint64_t printerId) {
  State& st = s.edit();
  std::vector<DWORD> ids;
  for (const auto& j : st.jobs)
    if (j.printerId == printerId) ids.push_back(j.id);
  for (DWORD id : ids) {
    Job* j = st.FindJob(id);
    if (!j) continue;
    j->status |= JOB_STATUS_DELETING;
    RemoveIfDeleted(s, id);
  }
}

// A default that still exists is kept. Otherwise the first printer in the list takes over, or 0 is
// stored when the list is empty: with printers 1 and 3 left after default 2 was deleted, 1 becomes
// the default. Call it after adding or erasing printers.
void FixDefaultPrinter(State& st) {
  if (st.defaultPrinterId && st.FindPrinter(st.defaultPrinterId)) return;
  st.defaultPrinterId = st.printers.empty() ? 0 : st.printers.front().id;
}

// A file of a driver as the spooler keeps it: a full path in the driver
// folder of the environment. A bare name is taken from that folder; a
// file elsewhere is copied into it.
DWORD ResolveDriverFile(const std::u16string& env, const std::u16string& file, std::u16string& out) {
  std::u16string folder = DriverFolder(env);
  // A name without a backslash, slash or colon is completed to a path in the driver folder.
  // Whether the file is there is not checked on this path.
  if (file.find_first_of(u"\\/:") == std::u16string::npos) {
    out = folder + u"\\" + file;
    return ERROR_SUCCESS;
  }
  std::u16string canon;
  if (!CanonicalPath(file.c_str(), canon)) return ERROR_INVALID_NAME;
  std::u16string prefix = folder + u"\\";
  // A file that is already in the folder is kept where it is; copying it would mean copying it
  // onto itself. The prefix includes the closing backslash, so a sibling folder whose name merely
  // starts with 3 does not match, and the size test demands something after it.
  if (canon.size() > prefix.size() && NamesEqualNoCase(std::u16string_view(canon).substr(0, prefix.size()), prefix)) {
    out = canon;
    return ERROR_SUCCESS;
  }
  std::u16string base = canon.substr(canon.find_last_of(u'\\') + 1);
  // Just the last part of the path is kept: D:\setup\amd64\laser.dll for x64 ends up as
  // C:\Windows\System32\spool\drivers\x64\3\laser.dll, whatever folders it came from.
  out = folder + u"\\" + base;
  std::string from, to;
  DWORD error = 0;
  // The spooler's paths are Windows paths; both have to be mapped to host paths before the
  // filesystem calls can use them.
  if (!MapPath(canon, from, error) || !MapPath(out, to, error)) return error;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(from, ec)) return ERROR_FILE_NOT_FOUND;
  std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ec);
  // copy_file sets ec afresh, so the result below speaks for the copy alone. A folder that could
  // not be created shows up here as a failed copy. Overwriting is what lets a driver be installed
  // again with newer files.
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return ec ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

bool PackDriver(Packer& pk, const Driver& d, DWORD level) {
  if (level == 1) {
    DRIVER_INFO_1W r{};
    pk.AddRecord(&r);
    pk.Text(offsetof(DRIVER_INFO_1W, pName), d.name);
    return true;
  }
  // One record type serves levels 2 and 3. Callers make the Packer with DriverRecordSize(level),
  // which has to accept the same levels as this function because its result here is not looked at.
  if (level != 2 && level != 3) return false;
  DRIVER_INFO_3W r{};  // the first 48 bytes are the DRIVER_INFO_2
  r.cVersion = d.version;
  pk.AddRecord(&r);
  pk.Text(offsetof(DRIVER_INFO_3W, pName), d.name);
  pk.Text(offsetof(DRIVER_INFO_3W, pEnvironment), d.environment);
  pk.Text(offsetof(DRIVER_INFO_3W, pDriverPath), d.driverPath);
  pk.Text(offsetof(DRIVER_INFO_3W, pDataFile), d.dataFile);
  pk.Text(offsetof(DRIVER_INFO_3W, pConfigFile), d.configFile);
  // These fields lie beyond the end of a DRIVER_INFO_2W, the record size of the packer at level 2,
  // so they may be filled at level 3 alone. Help file, monitor and default datatype keep the null
  // of the zeroed record when they are empty.
  if (level == 3) {
    if (!d.helpFile.empty()) pk.Text(offsetof(DRIVER_INFO_3W, pHelpFile), d.helpFile);
    pk.MultiText(offsetof(DRIVER_INFO_3W, pDependentFiles), d.dependentFiles);
    if (!d.monitorName.empty()) pk.Text(offsetof(DRIVER_INFO_3W, pMonitorName), d.monitorName);
    if (!d.defaultDataType.empty()) pk.Text(offsetof(DRIVER_INFO_3W, pDefaultDataType), d.defaultDataType);
  }
  return true;
}

size_t DriverRecordSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(DRIVER_INFO_1W);
    case 2: return sizeof(DRIVER_INFO_2W);
    case 3: return sizeof(DRIVER_INFO_3W);
    default: return 0;
  }
}

// A size-first text result (the directory queries).
BOOL ReturnText(const std::u16string& text, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
  // The size is in bytes and includes the terminator: "abc" needs (3 + 1) * 2 = 8. It is written
  // before the buffer is looked at, so a first call with a null buffer learns what to allocate.
  DWORD needed = static_cast<DWORD>((text.size() + 1) * 2);
  *pcbNeeded = needed;
  if (!buffer || cbBuf < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(buffer, text.c_str(), needed);
  return TRUE;
}

// ---------------------------------------------------------------- printer data

// A caller's text as it is, without a copy.
std::u16string_view View(const WCHAR* text) { return std::u16string_view(text, Utf16Length(text)); }

// Keys are compared without regard to case. The pointer leads into p.data, so it holds until that
// vector changes or the session's state goes away; the same goes for FindValue and its key.
DataKey* FindKey(Printer& p, std::u16string_view key) {
  for (auto& k : p.data)
    if (NamesEqualNoCase(k.name, key)) return &k;
  return nullptr;
}

DataValue* FindValue(DataKey& k, std::u16string_view name) {
  for (auto& v : k.values)
    if (NamesEqualNoCase(v.name, name)) return &v;
  return nullptr;
}

// The values a server handle answers.
bool ServerValue(const std::u16string& name, DWORD& type, std::string& bytes) {
  // The stored bytes include the terminating zero, as REG_SZ data does: "x64" becomes 8 bytes.
  auto text = [&](const std::u16string& t) {
    type = REG_SZ;
    bytes.assign(reinterpret_cast<const char*>(t.c_str()), (t.size() + 1) * 2);
  };
  auto dword = [&](DWORD v) {
    type = REG_DWORD;
    bytes.assign(reinterpret_cast<const char*>(&v), 4);
  };
  // These answers are fixed and do not come from the stored state. For a name that is not listed,
  // type and bytes stay unset, and GetDataCore reports ERROR_FILE_NOT_FOUND without using them.
  if (NamesEqualNoCase(name, SPLREG_DEFAULT_SPOOL_DIRECTORY))
    text(u"C:\\Windows\\System32\\spool\\PRINTERS");
  else if (NamesEqualNoCase(name, SPLREG_ARCHITECTURE))
    text(u"x64");
  else if (NamesEqualNoCase(name, SPLREG_MAJOR_VERSION))
    dword(3);
  else if (NamesEqualNoCase(name, SPLREG_MINOR_VERSION))
    dword(0);
  else
    return false;
  return true;
}

DWORD ReturnValue(DWORD type, const std::string& bytes, LPDWORD pType, LPBYTE pData, DWORD nSize,
                  LPDWORD pcbNeeded) {
  *pcbNeeded = static_cast<DWORD>(bytes.size());
  // Size and type are reported before the buffer is judged. With 10 bytes stored and nSize 8, the
  // caller gets 10 in pcbNeeded, the type and ERROR_MORE_DATA, and pData is left alone. An empty
  // value succeeds even without a buffer.
  if (pType) *pType = type;
  if (bytes.empty()) return ERROR_SUCCESS;
  if (!pData || nSize < bytes.size()) return ERROR_MORE_DATA;
  memcpy(pData, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

DWORD GetDataCore(HANDLE hPrinter, const WCHAR* key, const WCHAR* name, LPDWORD pType, LPBYTE pData, DWORD nSize,
                  LPDWORD pcbNeeded) {
  Session s{Session::ReadOnly()};
  Handle* h = FindHandle(hPrinter);
  // A handle remembers the spooler area it was opened in. One from another area is refused, since
  // its printer id would mean something else in this session's state.
  if (!h || h->area != s.area()) return ERROR_INVALID_HANDLE;
  if (!pcbNeeded || !name || !key || !*key) return ERROR_INVALID_PARAMETER;
  // Server handles are answered before HandlePrinter is called, as they carry no printer. The key
  // has to be given but does not affect the answer.
  if (h->server) {
    DWORD type;
    std::string bytes;
    if (!ServerValue(Text(name), type, bytes)) return ERROR_FILE_NOT_FOUND;
    return ReturnValue(type, bytes, pType, pData, nSize, pcbNeeded);
  }
  Printer* p = HandlePrinter(s, hPrinter, nullptr);
  if (!p) return GetLastError();
  DataKey* k = FindKey(*p, View(key));
  DataValue* v = k ? FindValue(*k, View(name)) : nullptr;
  if (!v) return ERROR_FILE_NOT_FOUND;
  return ReturnValue(v->type, v->bytes, pType, pData, nSize, pcbNeeded);
}

// The printer of a handle that may change it, or the error code.
DWORD AdminPrinter(Session& s, HANDLE hPrinter, Printer*& p) {
  // Returns the error instead of setting it, because the printer data functions hand back codes.
  // SetPrinterW and DeletePrinter turn the ERROR_NOT_SUPPORTED of a server handle into
  // ERROR_INVALID_HANDLE.
  Handle* h = FindHandle(hPrinter);
  if (!h || h->area != s.area()) return ERROR_INVALID_HANDLE;
  if (h->server) return ERROR_NOT_SUPPORTED;
  p = HandlePrinter(s, hPrinter, &h);
  if (!p) return GetLastError();
  if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// Looks a value up for SetDataCore in the session's state: ERROR_SUCCESS
// with `k` and `v` (null where missing), or the error of the call.
DWORD FindDataToSet(Session& s, HANDLE hPrinter, const WCHAR* key, const WCHAR* name, const BYTE* data, DWORD cb,
                    Printer*& p, DataKey*& k, DataValue*& v) {
  if (DWORD e = AdminPrinter(s, hPrinter, p)) return e;
  // A null data pointer is accepted when the length is 0, which stores an empty value.
  if (!name || !key || !*key || (!data && cb)) return ERROR_INVALID_PARAMETER;
  k = FindKey(*p, View(key));
  v = k ? FindValue(*k, View(name)) : nullptr;
  return ERROR_SUCCESS;
}

// Type, length and bytes must all agree. The name is not compared: a call that spells it in
// another case still counts as no change. With cb 0 memcmp is skipped, as data may be null then.
bool StoredAs(const DataValue* v, DWORD type, const BYTE* data, DWORD cb) {
  return v && v->type == type && v->bytes.size() == cb && (cb == 0 || memcmp(v->bytes.data(), data, cb) == 0);
}

DWORD SetDataCore(HANDLE hPrinter, const WCHAR* key, const WCHAR* name, DWORD type, const BYTE* data, DWORD cb) {
  Printer* p = nullptr;
  DataKey* k = nullptr;
  DataValue* v = nullptr;
  {
    // A value stored again as it is changes nothing: the state stays as
    // written. That is seen in the state as read, without the machine
    // lock while the state file is the one it was read from, as a read
    // sees it.
    Session s{Session::ReadOnly()};
    // p, k and v point into this session's state and end with it, so they must not be carried over
    // to the writing session below.
    if (DWORD e = FindDataToSet(s, hPrinter, key, name, data, cb, p, k, v)) return e;
    if (StoredAs(v, type, data, cb)) return ERROR_SUCCESS;
  }
  // Another process may have changed the printer between the two sessions, so the handle, the key
  // and the value are looked up again and the no-change test is repeated before anything is
  // edited.
  Session s;
  if (DWORD e = FindDataToSet(s, hPrinter, key, name, data, cb, p, k, v)) return e;
  if (StoredAs(v, type, data, cb)) return ERROR_SUCCESS;
  // The edit is announced after the checks and before the first change, so a refused or needless
  // call does not mark the printer as changed.
  s.editPrinter(*p);
  if (!k) {
    // A missing key is created with the caller's spelling. k is then pointed at the new element; v
    // is still null, so the value is appended to it below.
    p->data.push_back(DataKey{Text(key), {}});
    k = &p->data.back();
  }
  std::string bytes = cb ? std::string(reinterpret_cast<const char*>(data), cb) : std::string();
  // An existing value keeps the spelling of its name and its place in the list, which is its index
  // in EnumPrinterDataW.
  if (v) {
    v->type = type;
    v->bytes = std::move(bytes);
  } else {
    k->values.push_back(DataValue{Text(name), type, std::move(bytes)});
  }
  return s.Commit() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

DWORD DeleteDataCore(HANDLE hPrinter, const WCHAR* key, const WCHAR* name) {
  Session s;
  Printer* p = nullptr;
  if (DWORD e = AdminPrinter(s, hPrinter, p)) return e;
  if (!name || !key || !*key) return ERROR_INVALID_PARAMETER;
  DataKey* k = FindKey(*p, View(key));
  if (!k) return ERROR_FILE_NOT_FOUND;
  const std::u16string_view valueName = View(name);
  for (size_t i = 0; i < k->values.size(); ++i) {
    if (NamesEqualNoCase(k->values[i].name, valueName)) {
      // Reached once the value has been found, so a missing name leaves the state unedited. The
      // key stays even when its last value goes, and the values behind the erased one move down by
      // one index in EnumPrinterDataW.
      s.editPrinter(*p);
      k->values.erase(k->values.begin() + static_cast<std::ptrdiff_t>(i));
      return s.Commit() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace

// ---------------------------------------------------------------- printers

PLATFORM_API BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (!phPrinter) return Fail(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  Session s;
  if (!s.ok()) return Fail(s.error());
  std::u16string name = Text(pPrinterName);
  Handle h;
  h.area = s.area();
  // Such a name opens the print server itself. The handle then has no printer id, and the datatype
  // and DEVMODE of the defaults are not looked at.
  if (IsLocalServerName(pPrinterName)) {
    h.server = true;
  } else {
    // A printer may be named with the machine in front: kSpoolerMachineName, a backslash and
    // "Office" opens "Office". Stripping cannot hide a printer whose own name looks like that, as
    // ValidPrinterName bars backslashes.
    std::u16string prefix = std::u16string(kSpoolerMachineName) + u"\\";
    if (name.size() > prefix.size() && NamesEqualNoCase(std::u16string_view(name).substr(0, prefix.size()), prefix))
      name = name.substr(prefix.size());
    const Printer* p = const_cast<State&>(s.view()).FindPrinter(name);
    if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
    // The handle holds the id and not the name, so it still finds its printer after SetPrinterW
    // has renamed it.
    h.printerId = p->id;
  }
  h.access = MapAccess(pDefault ? pDefault->DesiredAccess : 0, h.server);
  if (pDefault && !h.server) {
    if (pDefault->pDatatype) {
      h.hasDatatype = true;
      h.datatype = Text(pDefault->pDatatype);
    }
    if (pDefault->pDevMode) {
      // A bad DEVMODE ends the call before NewHandle, so *phPrinter is still null and the caller
      // has nothing to close.
      if (!CopyDevMode(pDefault->pDevMode, h.devMode)) return Fail(ERROR_INVALID_PARAMETER);
      h.hasDevMode = true;
    }
  }
  *phPrinter = NewHandle(h);
  return TRUE;
}

// Replaces the datatype and DEVMODE that the handle was opened with. A null member keeps what the
// handle has, and DesiredAccess is not looked at, so the rights stay as OpenPrinterW set them.
PLATFORM_API BOOL WINAPI ResetPrinterW(HANDLE hPrinter, LPPRINTER_DEFAULTSW pDefault) {
  Session s;
  Handle* h = nullptr;
  if (!HandlePrinter(s, hPrinter, &h)) return FALSE;
  if (!pDefault) return TRUE;
  std::string dm;
  // The DEVMODE is copied to a local first: if it is bad, the call fails with the handle's
  // datatype still unchanged.
  if (pDefault->pDevMode && !CopyDevMode(pDefault->pDevMode, dm)) return Fail(ERROR_INVALID_PARAMETER);
  if (pDefault->pDatatype) {
    h->hasDatatype = true;
    h->datatype = Text(pDefault->pDatatype);
  }
  if (pDefault->pDevMode) {
    h->hasDevMode = true;
    h->devMode = std::move(dm);
  }
  return TRUE;
}

namespace {
BOOL PackOnePrinter(const Session& s, const Printer& p, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                    LPDWORD pcbNeeded) {
  if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
  size_t size = PrinterRecordSize(Level);
  // This check also covers PackPrinter, whose result can be ignored once the level is known to
  // have a size.
  if (!size) return Fail(ERROR_INVALID_LEVEL);
  Packer pk(size);
  PackPrinter(pk, s.view(), p, Level);
  return FinishPacked(pk, pPrinter, cbBuf, pcbNeeded, nullptr);
}
}  // namespace

PLATFORM_API BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  {
    Session s{Session::ReadOnly()};
    const Printer* p = HandlePrinter(s, hPrinter, nullptr);
    if (!p) return FALSE;
    // With no status set there is nothing that an abandoned sender could have left behind, so the
    // read-only session is enough. Otherwise this block ends first, which closes that session
    // before the writing one is opened.
    if (!p->status) return PackOnePrinter(s, *p, Level, pPrinter, cbBuf, pcbNeeded);
  }
  // A status is set by the language monitor of the job being sent: when
  // that sender is gone, its status goes with its job.
  Session s;
  // Committed just when something was released. The printer is looked up again afterwards, since
  // the state of this session is not the one read above.
  if (ReleaseAbandonedSends(s)) s.Commit();
  const Printer* p = HandlePrinter(s, hPrinter, nullptr);
  if (!p) return FALSE;
  return PackOnePrinter(s, *p, Level, pPrinter, cbBuf, pcbNeeded);
}

namespace {

// SetPrinterW's change of the stored state; the printer's attributes before
// and after, and what the event needs, are reported back.
BOOL ChangePrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command, DWORD& oldAttributes,
                   DWORD& newAttributes, std::u16string& name, std::u16string& configFile) {
  Session s;
  Printer* p = nullptr;
  if (DWORD e = AdminPrinter(s, hPrinter, p)) return Fail(e == ERROR_NOT_SUPPORTED ? ERROR_INVALID_HANDLE : e);
  // Commands run from 1 (pause) to 4 (set status); 0 means that the level alone is to be applied.
  // Level 0 carries no record, so with command 0 there would be nothing to do and the call is
  // refused.
  if (Command > PRINTER_CONTROL_SET_STATUS || (Level == 0 && Command == 0)) return Fail(ERROR_INVALID_PRINTER_COMMAND);
  if (Level != 0 && !pPrinter) return Fail(ERROR_INVALID_PARAMETER);
  // The changes go into the session's editable state and are stored by CommitOrFail at the end.
  // The error returns in between leave without a commit.
  State& st = s.edit();
  // Taken before the switch so that SetPrinterW can compare it with the value after the change and
  // tell the driver about a difference.
  oldAttributes = ReportedAttributes(st, *p);
  switch (Level) {
    case 0:
      break;
    case 2: {
      PRINTER_INFO_2W info;
      // The record is copied out because the caller passes a plain byte buffer, which need not be
      // aligned for the structure.
      memcpy(&info, pPrinter, sizeof info);
      if (DWORD e = ApplyInfo2(st, *p, info)) return Fail(e);
      break;
    }
    case 4: {
      PRINTER_INFO_4W info;
      memcpy(&info, pPrinter, sizeof info);
      // Level 4 sets the attributes and ignores the name in the record. The default bit is masked
      // out and, unlike at level 2, does not choose a default printer.
      p->attributes = (info.Attributes & kSettableAttributes) | PRINTER_ATTRIBUTE_LOCAL;
      break;
    }
    case 5: {
      PRINTER_INFO_5W info;
      memcpy(&info, pPrinter, sizeof info);
      // A null port name keeps the present port, while an empty one is an error. The printer name
      // in the record is not used, so this level cannot rename.
      if (info.pPortName) {
        if (!*info.pPortName) return Fail(ERROR_UNKNOWN_PORT);
        p->portName = Text(info.pPortName);
      }
      p->attributes = (info.Attributes & kSettableAttributes) | PRINTER_ATTRIBUTE_LOCAL;
      p->deviceNotSelectedTimeout = info.DeviceNotSelectedTimeout;
      p->transmissionRetryTimeout = info.TransmissionRetryTimeout;
      break;
    }
    case 7:
      break;  // nothing is published in a directory here
    default:
      return Fail(ERROR_INVALID_LEVEL);
  }
  // Levels 4 and 5 can turn sharing on but carry no share name, so the printer must already have
  // one from level 2. The test stands after the switch because it needs the attributes as they are
  // now.
  if (p->attributes & PRINTER_ATTRIBUTE_SHARED && p->shareName.empty()) return Fail(ERROR_INVALID_SHARENAME);
  // The command is carried out on top of the level's change and in the same commit: level 2 with
  // PRINTER_CONTROL_PAUSE stores the new settings and pauses the printer together.
  switch (Command) {
    case PRINTER_CONTROL_PAUSE:
      p->paused = true;
      break;
    case PRINTER_CONTROL_RESUME:
      p->paused = false;
      break;
    case PRINTER_CONTROL_PURGE:
      PurgeJobs(s, p->id);
      break;
    case PRINTER_CONTROL_SET_STATUS:
      // The status word is the value of the pointer argument itself.
      p->status = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pPrinter));
      break;
    default:
      break;
  }
  newAttributes = ReportedAttributes(st, *p);
  name = p->name;
  // The path is copied out for the driver call that SetPrinterW makes once this session has ended.
  // Without a driver record configFile stays as the caller passed it, which is empty.
  if (const Driver* d = st.FindDriver(kEnvironmentX64, p->driverName)) configFile = d->configFile;
  return CommitOrFail(s);
}

}  // namespace

PLATFORM_API BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  DWORD oldAttributes = 0, newAttributes = 0;
  std::u16string name, configFile;
  if (!ChangePrinter(hPrinter, Level, pPrinter, Command, oldAttributes, newAttributes, name, configFile))
    return FALSE;
  // Drivers hear of changed attributes from Windows 2000 on; NT 4.0 tells
  // them nothing.
  OSVERSIONINFOW version{};
  // GetVersionExW needs the size filled in to know which form of the structure it was given.
  version.dwOSVersionInfoSize = sizeof version;
  // If the version cannot be read, the driver is told. Version 4.0 fails the last test (4 >= 5)
  // and is not told; 5.0 and later are, and so is a platform other than NT.
  const bool told = !GetVersionExW(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT ||
                    version.dwMajorVersion >= 5;
  // By now ChangePrinter's session is over and the change is stored, so the driver runs without
  // the spooler's lock and sees the new state. Its answer is not looked at: the change stands
  // either way.
  if (oldAttributes != newAttributes && told) {
    PRINTER_EVENT_ATTRIBUTES_INFO info{sizeof(PRINTER_EVENT_ATTRIBUTES_INFO), oldAttributes, newAttributes};
    BOOL answer = FALSE;
    CallPrinterEvent(configFile, name, PRINTER_EVENT_ATTRIBUTES_CHANGED, 0, reinterpret_cast<LPARAM>(&info),
                     answer);
  }
  // Clears whatever the driver's code may have left as the last error, since the call itself
  // succeeded.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

// A printer's set-up in progress: AddPrinterW stores the printer, then its
// driver sets it up (PRINTER_EVENT_INITIALIZE). While it does, the adding
// process holds an flock on <spooler>/setup/<id>.pending; a marker whose
// lock is free was left by a process killed in between, and the printer's
// set-up is finished by the next process that adds a printer (or starts a
// machine tool).
struct SetupMarker {
  std::string path;
  // -1 means that no lock is held. The structure has no destructor, so the lock lasts until
  // DropSetupMarker or a close, or until the process ends; moving one into a vector copies the
  // number and does not release anything.
  int fd = -1;
};

std::string SetupMarkerPath(const Session& s, uint64_t printerId) {
  return s.area() + "/setup/" + std::to_string(printerId) + ".pending";
}

bool TakeSetupMarker(const Session& s, uint64_t printerId, bool create, SetupMarker& marker) {
  if (s.area().empty()) return false;
  // The result is not needed: the folder usually exists already, and if it could not be made, the
  // open below fails.
  if (create) mkdir((s.area() + "/setup").c_str(), 0777);
  marker.path = SetupMarkerPath(s, printerId);
  // Without create, a marker that has gone is not brought back. O_CLOEXEC keeps the descriptor,
  // and the lock with it, out of programs this process starts; one that inherited it would make
  // the set-up look as if it were still running.
  marker.fd = open(marker.path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (marker.fd < 0) return false;
  // Does not wait. A lock held elsewhere means that a set-up is in progress, and the caller just
  // needs to know that. The lock belongs to the open file, so it also conflicts with another open
  // in the same process.
  if (flock(marker.fd, LOCK_EX | LOCK_NB) != 0) {
    close(marker.fd);
    marker.fd = -1;
    return false;
  }
  return true;
}

void DropSetupMarker(SetupMarker& marker) {
  if (marker.fd < 0) return;
  // The file is removed while the lock is still held. Closing first would leave a free marker for
  // a moment, and another process could take it for the trace of a killed one and run the set-up
  // again.
  unlink(marker.path.c_str());
  close(marker.fd);
  marker.fd = -1;
}

// AddPrinterW's change of the stored state: the new printer's handle, with
// its name and its driver's configuration module; NULL with the last error.
// The set-up marker is held on return.
HANDLE StorePrinter(const PRINTER_INFO_2W& info, std::u16string& name, std::u16string& configFile,
                    SetupMarker& marker) {
  Session s;
  if (!s.ok()) {
    SetLastError(s.error());
    return nullptr;
  }
  State& st = s.edit();
  Printer p;
  // The search starts at the stored counter and skips 0, which defaultPrinterId uses for none, and
  // ids in use. With the counter at 0 and printer 1 present, it tries 0 and 1, settles on 2, and
  // the counter becomes 3.
  p.id = st.nextPrinterId;
  while (p.id == 0 || st.FindPrinter(p.id)) ++p.id;
  // The id has to be set before this call, which uses it to tell a name clash from the printer's
  // own name and may store it as the default.
  if (DWORD e = ApplyInfo2(st, p, info)) {
    SetLastError(e);
    return nullptr;
  }
  // Moving the counter past the id keeps the next printer from getting the number of one deleted
  // meanwhile, which handles and markers may still refer to.
  st.nextPrinterId = p.id + 1;
  st.printers.push_back(std::move(p));
  // Makes the first printer of the machine the default, even if the caller did not ask for it.
  FixDefaultPrinter(st);
  const Printer& stored = st.printers.back();
  name = stored.name;
  if (const Driver* d = st.FindDriver(kEnvironmentX64, stored.driverName)) configFile = d->configFile;
  uint64_t id = stored.id;
  // The marker exists before the printer does: a process killed after the
  // commit always leaves one.
  if (!TakeSetupMarker(s, id, true, marker)) {
    SetLastError(ERROR_WRITE_FAULT);
    return nullptr;
  }
  if (!s.Commit()) {
    // No printer was stored, so there is no set-up for another process to finish and the marker
    // goes at once.
    DropSetupMarker(marker);
    SetLastError(ERROR_WRITE_FAULT);
    return nullptr;
  }
  Handle h;
  h.area = s.area();
  h.printerId = id;
  // The caller that adds a printer gets full rights on it; AddPrinterW relies on that to delete
  // the printer when the driver refuses it.
  h.access = PRINTER_ALL_ACCESS;
  return NewHandle(h);
}

}  // namespace

namespace platform {

// Works in two steps. Under one session it claims the free markers and sorts them: the printer
// named by replacedName is removed, markers without a printer are dropped, and the rest are noted.
// After the session has ended, the driver finishes the noted ones while their marker locks are
// still held, so that no other process starts on them.
void FinishPrinterSetups(const std::u16string& replacedName) {
  struct Pending {
    SetupMarker marker;
    std::u16string name, configFile;
  };
  std::vector<Pending> pending;
  {
    Session s;
    if (!s.ok() || s.area().empty()) return;
    std::error_code ec;
    // With an error code passed in, a folder that does not exist gives an empty loop rather than
    // an exception, which is the normal case before the first printer is added.
    for (const auto& entry : std::filesystem::directory_iterator(s.area() + "/setup", ec)) {
      std::string file = entry.path().filename().string();
      char* end = nullptr;
      // For "12.pending" this reads 12 and leaves end at ".pending"; files whose rest is something
      // else are skipped.
      uint64_t id = strtoull(file.c_str(), &end, 10);
      if (!end || std::string(end) != ".pending") continue;
      Pending p;
      if (!TakeSetupMarker(s, id, false, p.marker)) continue;  // its set-up is still running
      State& st = s.edit();
      Printer* printer = st.FindPrinter(id);
      if (printer && !replacedName.empty() && NamesEqualNoCase(printer->name, replacedName)) {
        // Added again: the half set-up printer makes way for the new one.
        uint64_t gone = printer->id;
        std::vector<DWORD> jobs;
        for (const auto& j : st.jobs)
          if (j.printerId == gone) jobs.push_back(j.id);
        for (DWORD j : jobs) RemoveJob(s, j);
        st.printers.erase(std::remove_if(st.printers.begin(), st.printers.end(),
                                         [gone](const Printer& x) { return x.id == gone; }),
                          st.printers.end());
        FixDefaultPrinter(st);
        if (!s.Commit()) {
          close(p.marker.fd);  // left for the next one
          continue;
        }
        // The marker goes after the removal has been committed. The other way round, a process
        // killed in between would leave a half set-up printer that nothing points to.
        DropSetupMarker(p.marker);
        continue;
      }
      // The marker has outlived its printer, or its process ended before the printer was
      // committed. In both cases there is nothing to set up.
      if (!printer) {
        DropSetupMarker(p.marker);
        continue;
      }
      // Names are copied out because the printer and driver records belong to the session, which
      // has ended by the time the driver is called.
      p.name = printer->name;
      if (const Driver* d = st.FindDriver(kEnvironmentX64, printer->driverName)) p.configFile = d->configFile;
      pending.push_back(std::move(p));
    }
  }
  // The driver finishes each set-up, outside the spooler's lock as at
  // AddPrinterW.
  for (Pending& p : pending) {
    BOOL answer = TRUE;
    // The answer is not acted on: unlike in AddPrinterW, a driver's refusal here leaves the
    // printer in place, and its marker is dropped as finished.
    CallPrinterEvent(p.configFile, p.name, PRINTER_EVENT_INITIALIZE, 0, 0, answer);
    DropSetupMarker(p.marker);
  }
}

}  // namespace platform

PLATFORM_API HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  if (!ValidServer(pName)) return nullptr;
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  if (!pPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PRINTER_INFO_2W info;
  memcpy(&info, pPrinter, sizeof info);
  // Set-ups that a killed process left half done are finished first; one of
  // the printer added again now makes way for it.
  FinishPrinterSetups(Text(info.pPrinterName));
  std::u16string name, configFile;
  SetupMarker marker;
  // StorePrinter commits the printer and returns with its session closed and the marker held. The
  // driver can therefore find and open the printer by name during the event, while other processes
  // leave the set-up alone.
  HANDLE added = StorePrinter(info, name, configFile, marker);
  if (!added) return nullptr;
  // The driver sets the new printer up; a refusal takes the printer away.
  BOOL answer = TRUE;
  // A refusal is a call that was made and answered FALSE. When CallPrinterEvent itself returns
  // false, the answer does not count and the printer stays.
  if (CallPrinterEvent(configFile, name, PRINTER_EVENT_INITIALIZE, 0, 0, answer) && !answer) {
    // The driver's error is saved first, since DeletePrinter and ClosePrinter may change the last
    // error. If the driver set none, ERROR_CAN_NOT_COMPLETE stands in, so that a null result does
    // not come with ERROR_SUCCESS.
    DWORD error = GetLastError();
    DeletePrinter(added);
    ClosePrinter(added);
    // Dropped after the printer is gone: a process killed before this point leaves the marker for
    // FinishPrinterSetups to clear up.
    DropSetupMarker(marker);
    SetLastError(error != ERROR_SUCCESS ? error : ERROR_CAN_NOT_COMPLETE);
    return nullptr;
  }
  DropSetupMarker(marker);
  SetLastError(ERROR_SUCCESS);
  return added;
}

PLATFORM_API BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
  Session s;
  Printer* p = nullptr;
  if (DWORD e = AdminPrinter(s, hPrinter, p)) return Fail(e == ERROR_NOT_SUPPORTED ? ERROR_INVALID_HANDLE : e);
  State& st = s.edit();
  uint64_t id = p->id;
  // A printer's jobs refer to it by id, so they go with it. Their numbers are collected first
  // because RemoveJob changes the list being searched. The caller's handle is not closed here and
  // still needs ClosePrinter.
  std::vector<DWORD> jobs;
  for (const auto& j : st.jobs)
    if (j.printerId == id) jobs.push_back(j.id);
  for (DWORD j : jobs) RemoveJob(s, j);
  for (size_t i = 0; i < st.printers.size(); ++i) {
    if (st.printers[i].id == id) {
      st.printers.erase(st.printers.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  FixDefaultPrinter(st);
  return CommitOrFail(s);
}

PLATFORM_API BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                       LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  size_t size = PrinterRecordSize(Level);
  // Level 7 has a record size because GetPrinterW serves it, but it cannot be enumerated.
  if (!size || Level == 7) return Fail(ERROR_INVALID_LEVEL);
  if ((Flags & PRINTER_ENUM_NAME) && !IsLocalServerName(Name)) return Fail(ERROR_INVALID_NAME);
  Session s;
  if (!s.ok()) return Fail(s.error());
  const State& st = s.view();
  bool local = (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) != 0;
  // PRINTER_ENUM_DEFAULT counts when neither LOCAL nor NAME is given. DEFAULT alone lists the
  // default printer, DEFAULT with LOCAL lists the local printers, and SHARED alone lists nothing,
  // as SHARED just narrows what the other flags select.
  bool defaultOnly = !local && (Flags & PRINTER_ENUM_DEFAULT);
  Packer pk(size);
  for (const auto& p : st.printers) {
    if (defaultOnly ? p.id != st.defaultPrinterId : !local) continue;
    if ((Flags & PRINTER_ENUM_SHARED) && !(p.attributes & PRINTER_ATTRIBUTE_SHARED)) continue;
    PackPrinter(pk, st, p, Level);
  }
  return FinishPacked(pk, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}

PLATFORM_API BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
  if (!pcchBuffer) return Fail(ERROR_INVALID_PARAMETER);
  Session s;
  if (!s.ok()) return Fail(s.error());
  const Printer* p = const_cast<State&>(s.view()).FindPrinter(s.view().defaultPrinterId);
  if (!p) return Fail(ERROR_FILE_NOT_FOUND);
  // This length is in characters with the terminator, not in bytes as elsewhere in the spooler
  // calls: "Office" needs 7 and 14 bytes are copied. *pcchBuffer receives it both on success and
  // when the buffer is too small.
  DWORD needed = static_cast<DWORD>(p->name.size() + 1);
  if (!pszBuffer || *pcchBuffer < needed) {
    *pcchBuffer = needed;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  memcpy(pszBuffer, p->name.c_str(), needed * 2);
  *pcchBuffer = needed;
  return TRUE;
}

PLATFORM_API BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter) {
  Session s;
  if (!s.ok()) return Fail(s.error());
  State& st = s.edit();
  // No name means that the spooler is to choose: a default that still exists is kept, otherwise
  // the first printer is taken.
  if (!pszPrinter || !*pszPrinter) {
    FixDefaultPrinter(st);
  } else {
    const Printer* p = st.FindPrinter(Text(pszPrinter));
    if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
    st.defaultPrinterId = p->id;
  }
  return CommitOrFail(s);
}

// ---------------------------------------------------------------- drivers

namespace {

// AddPrinterDriverExW's change of the stored state; the printers to upgrade
// (those of a replaced driver of this machine's environment) come back.
BOOL StoreDriver(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, std::vector<std::u16string>& upgrade,
                 std::u16string& configFile) {
  if (!ValidServer(pName)) return FALSE;
  if (Level != 2 && Level != 3) return Fail(ERROR_INVALID_LEVEL);
  if (!pDriverInfo) return Fail(ERROR_INVALID_PARAMETER);
  // Zeroed before the copy, so a level 2 record, which is shorter, leaves the level 3 pointers
  // null and the code below can treat both levels alike.
  DRIVER_INFO_3W info{};
  memcpy(&info, pDriverInfo, Level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W));
  Driver d;
  d.name = Text(info.pName);
  d.environment = Environment(info.pEnvironment);
  if (d.environment.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (d.name.empty() || !info.pDriverPath || !*info.pDriverPath || !info.pDataFile || !*info.pDataFile ||
      !info.pConfigFile || !*info.pConfigFile)
    return Fail(ERROR_INVALID_PARAMETER);
  Session s;
  if (!s.ok()) return Fail(s.error());
  // Pairs each path of the caller with the field that receives the resolved one. The first three
  // were checked above; a missing help file is skipped and stays empty.
  struct {
    const WCHAR* in;
    std::u16string* out;
  } files[] = {{info.pDriverPath, &d.driverPath},
               {info.pDataFile, &d.dataFile},
               {info.pConfigFile, &d.configFile},
               {info.pHelpFile, &d.helpFile}};
  for (auto& f : files) {
    if (!f.in || !*f.in) continue;
    // Files are put in place before the stored record is touched, so an error here leaves the
    // known drivers as they were.
    if (DWORD e = ResolveDriverFile(d.environment, Text(f.in), *f.out)) return Fail(e);
  }
  // The list is a run of strings closed by an empty one. For "a.dll" followed by "b.dll", the
  // first step is 5 + 1 = 6 units, which lands on the "b"; the empty string at the end stops the
  // loop.
  for (const WCHAR* dep = info.pDependentFiles; dep && *dep; dep += Utf16Length(dep) + 1) {
    std::u16string full;
    if (DWORD e = ResolveDriverFile(d.environment, Text(dep), full)) return Fail(e);
    d.dependentFiles.push_back(std::move(full));
  }
  d.monitorName = Text(info.pMonitorName);
  d.defaultDataType = Text(info.pDefaultDataType);
  d.version = 3;
  State& st = s.edit();
  Driver* old = st.FindDriver(d.environment, d.name);
  // Printers are bound to x64 drivers by ApplyInfo2, so replacing a driver of another environment
  // upgrades none of them. A driver that is new has no printers to upgrade either.
  if (old && NamesEqualNoCase(d.environment, kEnvironmentX64))
    for (const auto& p : st.printers)
      if (NamesEqualNoCase(p.driverName, d.name)) upgrade.push_back(p.name);
  // Read before d is moved into the state, after which its strings can no longer be relied on.
  configFile = d.configFile;
  if (old)
    *old = std::move(d);
  else
    st.drivers.push_back(std::move(d));
  return CommitOrFail(s);
}

}  // namespace

PLATFORM_API BOOL WINAPI AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags) {
  (void)dwFileCopyFlags;
  std::vector<std::u16string> upgrade;
  std::u16string configFile;
  // The new record is committed and the session closed before the driver is asked to upgrade its
  // printers, so its code runs outside the spooler's lock.
  if (!StoreDriver(pName, Level, pDriverInfo, upgrade, configFile)) return FALSE;
  // The files are replaced in place: the old driver's folder is the same.
  for (const std::u16string& printer : upgrade) CallUpgradePrinter(configFile, printer, DriverFolder(kEnvironmentX64));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

PLATFORM_API BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  return AddPrinterDriverExW(pName, Level, pDriverInfo, APD_COPY_NEW_FILES);
}

PLATFORM_API BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                           DWORD cbBuf, LPDWORD pcbNeeded) {
  Session s{Session::ReadOnly()};
  const Printer* p = HandlePrinter(s, hPrinter, nullptr);
  if (!p) return FALSE;
  if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
  size_t size = DriverRecordSize(Level);
  if (!size) return Fail(ERROR_INVALID_LEVEL);
  const std::u16string_view env = EnvironmentName(pEnvironment);
  if (env.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
  // The printer's driver name is looked up in the environment asked for. A printer with just an
  // x64 driver thus gives ERROR_UNKNOWN_PRINTER_DRIVER to an x86 query.
  const Driver* d = const_cast<State&>(s.view()).FindDriver(env, p->driverName);
  if (!d) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  Packer pk(size);
  PackDriver(pk, *d, Level);
  return FinishPacked(pk, pDriverInfo, cbBuf, pcbNeeded, nullptr);
}

namespace {

// The driver and print-processor folder calls: <root>\<environment's folder>.
BOOL ReturnEnvironmentFolder(const char16_t* root, LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pOut,
                             DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!ValidServer(pName)) return FALSE;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  std::u16string env = Environment(pEnvironment);
  if (env.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
  // For the x86 environment and the driver root this gives
  // C:\Windows\System32\spool\drivers\W32X86. AddPrintProcessorW expects its files in the folder
  // that the print processor root gives in the same way.
  return ReturnText(std::u16string(root) + u"\\" + EnvironmentFolder(env), pOut, cbBuf, pcbNeeded);
}

}  // namespace

PLATFORM_API BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                    LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
  return ReturnEnvironmentFolder(kDriverRoot, pName, pEnvironment, Level, pDriverDirectory, cbBuf, pcbNeeded);
}

PLATFORM_API BOOL WINAPI EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                             DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (!ValidServer(pName)) return FALSE;
  size_t size = DriverRecordSize(Level);
  if (!size) return Fail(ERROR_INVALID_LEVEL);
  // "all", in any case, lists the drivers of each environment. It has to be recognised before
  // Environment is asked, as env is left empty for it and an empty one is otherwise an error.
  bool all = pEnvironment && NamesEqualNoCase(Text(pEnvironment), u"all");
  std::u16string env = all ? std::u16string() : Environment(pEnvironment);
  if (!all && env.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
  Session s;
  if (!s.ok()) return Fail(s.error());
  Packer pk(size);
  for (const auto& d : s.view().drivers)
    if (all || NamesEqualNoCase(d.environment, env)) PackDriver(pk, d, Level);
  return FinishPacked(pk, pDriverInfo, cbBuf, pcbNeeded, pcReturned);
}

namespace {

// DeletePrinterDriverW's change of the stored state; the removed record
// comes back.
BOOL RemoveDriver(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName, Driver& removed) {
  if (!ValidServer(pName)) return FALSE;
  std::u16string env = Environment(pEnvironment);
  if (env.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (!pDriverName || !*pDriverName) return Fail(ERROR_INVALID_PARAMETER);
  Session s;
  if (!s.ok()) return Fail(s.error());
  State& st = s.edit();
  std::u16string name = Text(pDriverName);
  if (!st.FindDriver(env, name)) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  // Printers use x64 drivers, so a driver of another environment can be removed even while a
  // printer uses the x64 driver of the same name.
  if (NamesEqualNoCase(env, kEnvironmentX64))
    for (const auto& p : st.printers)
      if (NamesEqualNoCase(p.driverName, name)) return Fail(ERROR_PRINTER_DRIVER_IN_USE);
  for (size_t i = 0; i < st.drivers.size(); ++i) {
    if (NamesEqualNoCase(st.drivers[i].environment, env) && NamesEqualNoCase(st.drivers[i].name, name)) {
      // Copied before it is erased, because the delete event needs the driver's record after it
      // has left the state.
      removed = st.drivers[i];
      st.drivers.erase(st.drivers.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  return CommitOrFail(s);
}

}  // namespace

PLATFORM_API BOOL WINAPI DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName) {
  Driver removed;
  if (!RemoveDriver(pName, pEnvironment, pDriverName, removed)) return FALSE;
  // Called once the removal is committed and the session closed. The driver can no longer be
  // looked up in the stored state at this point, hence the copy.
  CallDriverDeleteEvent(removed);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// ---------------------------------------------------------------- print processors

PLATFORM_API BOOL WINAPI EnumPrintProcessorsW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                              LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded,
                                              LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (!ValidServer(pName)) return FALSE;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  std::u16string env = Environment(pEnvironment);
  if (env.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
  Session s;
  if (!s.ok()) return Fail(s.error());
  Packer pk(sizeof(PRINTPROCESSOR_INFO_1W));
  PRINTPROCESSOR_INFO_1W r{};
  // The built-in winprint comes first in each environment, so the list has at least one entry. The
  // zeroed record can be reused for the others, since the name attached to each is all that
  // differs.
  pk.AddRecord(&r);
  pk.Text(offsetof(PRINTPROCESSOR_INFO_1W, pName), kWinPrint);
  for (const auto& pp : s.view().processors) {
    if (!NamesEqualNoCase(pp.environment, env)) continue;
    pk.AddRecord(&r);
    pk.Text(offsetof(PRINTPROCESSOR_INFO_1W, pName), pp.name);
  }
  return FinishPacked(pk, pPrintProcessorInfo, cbBuf, pcbNeeded, pcReturned);
}

PLATFORM_API BOOL WINAPI GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                     LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded) {
  return ReturnEnvironmentFolder(kProcessorRoot, pName, pEnvironment, Level, pPrintProcessorInfo, cbBuf,
                                 pcbNeeded);
}

PLATFORM_API BOOL WINAPI AddPrintProcessorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pPathName,
                                            LPWSTR pPrintProcessorName) {
  if (!ValidServer(pName)) return FALSE;
  std::u16string env = Environment(pEnvironment);
  if (env.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (!pPathName || !*pPathName || !pPrintProcessorName || !*pPrintProcessorName)
    return Fail(ERROR_INVALID_PARAMETER);
  std::u16string file = Text(pPathName);
  // A bare file name is required, because the folder is fixed by the environment and the name is
  // stored without one.
  if (file.find_first_of(u"\\/:") != std::u16string::npos) return Fail(ERROR_INVALID_PARAMETER);
  Session s;
  if (!s.ok()) return Fail(s.error());
  // The file must already be in the print processor folder.
  std::string linux;
  DWORD error = 0;
  std::error_code ec;
  std::u16string full = std::u16string(kProcessorRoot) + u"\\" + EnvironmentFolder(env) + u"\\" + file;
  if (!MapPath(full, linux, error) || !std::filesystem::is_regular_file(linux, ec)) return Fail(ERROR_FILE_NOT_FOUND);
  State& st = s.edit();
  std::u16string name = Text(pPrintProcessorName);
  // Also refuses the name winprint, which ProcessorInstalled reports as present in each
  // environment.
  if (ProcessorInstalled(st, env, name)) return Fail(ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED);
  st.processors.push_back(PrintProcessor{env, name, file});
  return CommitOrFail(s);
}

// ---------------------------------------------------------------- printer data

PLATFORM_API DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                          DWORD nSize, LPDWORD pcbNeeded) {
  // The calls without a key name work on the driver's key, so a value set with SetPrinterDataW can
  // be read with GetPrinterDataExW under kDriverDataKey.
  return GetDataCore(hPrinter, kDriverDataKey, pValueName, pType, pData, nSize, pcbNeeded);
}

PLATFORM_API DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                            LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  return GetDataCore(hPrinter, pKeyName, pValueName, pType, pData, nSize, pcbNeeded);
}

PLATFORM_API DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData,
                                          DWORD cbData) {
  return SetDataCore(hPrinter, kDriverDataKey, pValueName, Type, pData, cbData);
}

PLATFORM_API DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                            LPBYTE pData, DWORD cbData) {
  return SetDataCore(hPrinter, pKeyName, pValueName, Type, pData, cbData);
}

PLATFORM_API DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  return DeleteDataCore(hPrinter, kDriverDataKey, pValueName);
}

PLATFORM_API DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
  return DeleteDataCore(hPrinter, pKeyName, pValueName);
}

PLATFORM_API DWORD WINAPI EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                           LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData,
                                           LPDWORD pcbData) {
  Session s;
  Printer* p = HandlePrinter(s, hPrinter, nullptr);
  if (!p) return GetLastError();
  if (!pcbValueName || !pcbData) return ERROR_INVALID_PARAMETER;
  DataKey* k = FindKey(*p, kDriverDataKey);
  size_t count = k ? k->values.size() : 0;
  // Both sizes 0 ask for buffers that fit each value in turn; dwIndex is ignored. The two maxima
  // may come from different values: names "A" and "Long" with 20 and 4 bytes of data give 10 and
  // 20.
  if (cbValueName == 0 && cbData == 0) {
    // The size query: the longest name and the largest data of the key.
    if (count == 0) return ERROR_NO_MORE_ITEMS;
    DWORD maxName = 0, maxData = 0;
    for (const auto& v : k->values) {
      maxName = std::max(maxName, static_cast<DWORD>((v.name.size() + 1) * 2));
      maxData = std::max(maxData, static_cast<DWORD>(v.bytes.size()));
    }
    *pcbValueName = maxName;
    *pcbData = maxData;
    return ERROR_SUCCESS;
  }
  // The index follows the order in which the values are stored. A caller that deletes values while
  // counting up skips some, as the later ones move down.
  if (dwIndex >= count) return ERROR_NO_MORE_ITEMS;
  const DataValue& v = k->values[dwIndex];
  DWORD nameBytes = static_cast<DWORD>((v.name.size() + 1) * 2);
  *pcbValueName = nameBytes;
  *pcbData = static_cast<DWORD>(v.bytes.size());
  if (pType) *pType = v.type;
  // Name and data are copied together or not at all. Both sizes and the type have been set by
  // then, so the caller can enlarge its buffers and ask for the same index again.
  if (!pValueName || cbValueName < nameBytes || (!v.bytes.empty() && (!pData || cbData < v.bytes.size())))
    return ERROR_MORE_DATA;
  memcpy(pValueName, v.name.c_str(), nameBytes);
  if (!v.bytes.empty()) memcpy(pData, v.bytes.data(), v.bytes.size());
  return ERROR_SUCCESS;
}

PLATFORM_API DWORD WINAPI EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues,
                                             DWORD cbEnumValues, LPDWORD pcbEnumValues, LPDWORD pnEnumValues) {
  Session s;
  Printer* p = HandlePrinter(s, hPrinter, nullptr);
  if (!p) return GetLastError();
  if (!pKeyName || !*pKeyName || !pcbEnumValues || !pnEnumValues) return ERROR_INVALID_PARAMETER;
  *pnEnumValues = 0;
  DataKey* k = FindKey(*p, Text(pKeyName));
  if (!k) return ERROR_FILE_NOT_FOUND;
  Packer pk(sizeof(PRINTER_ENUM_VALUESW));
  for (const auto& v : k->values) {
    PRINTER_ENUM_VALUESW r{};
    // Name lengths are in bytes with the terminator, as in EnumPrinterDataW: "Tray" gives (4 + 1)
    // * 2 = 10.
    r.cbValueName = static_cast<DWORD>((v.name.size() + 1) * 2);
    r.dwType = v.type;
    r.cbData = static_cast<DWORD>(v.bytes.size());
    pk.AddRecord(&r);
    pk.Text(offsetof(PRINTER_ENUM_VALUESW, pValueName), v.name);
    pk.Block(offsetof(PRINTER_ENUM_VALUESW, pData), v.bytes);
  }
  if (FinishPacked(pk, pEnumValues, cbEnumValues, pcbEnumValues, pnEnumValues)) return ERROR_SUCCESS;
  DWORD e = GetLastError();
  // The printer data calls report a short buffer as ERROR_MORE_DATA, while FinishPacked uses the
  // code of the other enumerations.
  return e == ERROR_INSUFFICIENT_BUFFER ? ERROR_MORE_DATA : e;
}

// ---------------------------------------------------------------- impersonation

PLATFORM_API HANDLE WINAPI RevertToPrinterSelf(void) {
  // Nothing is reverted, so one fixed value can stand for the state to return to. It must not be
  // null, which ImpersonatePrinterClient refuses.
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5A53544Bu));  // "ZSTK": the one token
}

PLATFORM_API BOOL WINAPI ImpersonatePrinterClient(HANDLE hToken) {
  if (!hToken) return Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

// ---------------------------------------------------------------- helpers by name

namespace platform {

DWORD ReadPrinterDataByName(const std::u16string& printerName, const std::u16string& key,
                            const std::u16string& valueName, DWORD& type, std::string& data) {
  Session s;
  if (!s.ok()) return s.error();
  Printer* p = const_cast<State&>(s.view()).FindPrinter(printerName);
  if (!p) return ERROR_INVALID_PRINTER_NAME;
  // An empty key stands for the driver's own key, here and in WritePrinterDataByName.
  DataKey* k = FindKey(*p, key.empty() ? std::u16string(kDriverDataKey) : key);
  DataValue* v = k ? FindValue(*k, valueName) : nullptr;
  if (!v) return ERROR_FILE_NOT_FOUND;
  // The value is copied out, since the record belongs to the session that ends on return. On
  // failure type and data keep what the caller had in them.
  type = v->type;
  data = v->bytes;
  return ERROR_SUCCESS;
}

DWORD WritePrinterDataByName(const std::u16string& printerName, const std::u16string& key,
                             const std::u16string& valueName, DWORD type, const std::string& data) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = printerName;
  if (name.empty()) return ERROR_INVALID_PRINTER_NAME;
  // Goes through a real handle, so the write passes the access check and the no-change test of
  // SetDataCore. Full access is asked for because AdminPrinter requires the right to administer.
  if (!OpenPrinterW(name.data(), &h, &defaults)) return GetLastError();
  std::u16string k = key.empty() ? std::u16string(kDriverDataKey) : key;
  DWORD e = SetPrinterDataExW(h, k.c_str(), valueName.c_str(), type,
                              reinterpret_cast<LPBYTE>(const_cast<char*>(data.data())), static_cast<DWORD>(data.size()));
  // The result is already in e, so closing the handle cannot alter what is returned.
  ClosePrinter(h);
  return e;
}

}  // namespace platform
