// The SNMP client library stand-in on net-snmp: one session per
// VekSnmpc_OpenPort, each with a worker thread that sends the queued requests
// one at a time and reports each through the request's completion callback.
// Only the parts of net-snmp that the requests use: its catch-all header
// also takes in the SNMPv3 security headers, which need OpenSSL's headers
// of the build's own width, and the 32-bit build has none.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/types.h>
#include <net-snmp/library/default_store.h>
#include <net-snmp/pdu_api.h>
#include <net-snmp/session_api.h>
#include <net-snmp/varbind_api.h>

#include <arpa/inet.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/snmp_client.h"
#include "platform/base/text.h"
#include "platform/base/types.h"
#include "platform/system/registry.h"

namespace {

using VarBind = SnmpVarBind;
using Request = SnmpRequest;

// Results of posting a request; 0 means queued, so these must stay negative.
constexpr int kBusy = -8, kBadRequest = -5, kBadAddress = -4, kNoMemory = -3, kNoSession = -2;
// Counts waiting requests only: the one being served has left the queue, so 17 can be outstanding.
constexpr size_t kMaxQueued = 16;
// Requests with more bindings are refused, while an answer's bindings past this count are dropped.
constexpr DWORD kMaxBindings = 64;
constexpr size_t kMaxOidText = 1024;
constexpr const char16_t* kSettingsKey = u"SOFTWARE\\Morvane\\Simulated SNMP Client";

// A request as the worker needs it, with no pointers to the caller's texts: peer and oids replace
// the header's address and bindings, which are nulled.
struct Job {
  Request header{};
  std::string peer;  // "udp:a.b.c.d:port"
  std::vector<std::vector<oid>> oids;
};

// The mutex guards queue and closing. The version, community and divisor are set before the worker
// starts and only read afterwards, so they are used without it.
struct Session {
  int id = 0;
  long version = SNMP_VERSION_2c;
  std::string community = "public";
  DWORD divisor = 1;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  bool closing = false;
  std::thread worker;
};

// Guards the map and the next id. It is not held together with a session's own mutex, so the two
// need no locking order.
std::mutex g_sessionsMutex;
std::map<int, std::shared_ptr<Session>> g_sessions;
int g_nextSession = 1;

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Numeric OIDs only, no configuration or persistent files of the host.
    if (!getenv("MIBS")) setenv("MIBS", "", 0);
    // The library reads these switches during init_snmp, so they have to be set before it.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_ERRORS, 0);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    init_snmp("zdhcwnxs");
  });
}

// A missing key, or a value of the wrong type, leaves the session's defaults in place.
void ReadSettings(Session& s) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  char16_t text[128] = {};
  // One character is held back, so the zeroed buffer still ends the text when the stored string
  // has no terminator.
  DWORD type = 0, size = sizeof text - sizeof(char16_t);
  if (RegQueryValueExW(key, u"Community", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) == ERROR_SUCCESS &&
      type == REG_SZ)
    s.community = platform::Utf16ToMultiByte(CP_ACP, text);
  DWORD divisor = 0;
  // The previous query overwrote size with the length it found.
  size = sizeof divisor;
  // Zero is refused because Serve divides by this value.
  if (RegQueryValueExW(key, u"Time Divisor", nullptr, &type, reinterpret_cast<LPBYTE>(&divisor), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && divisor > 0)
    s.divisor = divisor;
  RegCloseKey(key);
}

// "a.b.c.d" or "a.b.c.d:port" as net-snmp's peer name; empty when malformed.
std::string PeerName(const char* address) {
  if (!address) return {};
  std::string text(address, strnlen(address, 64));
  std::string host = text, port = "161";
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // strtol would take signs and blanks, so only digits pass; a second colon fails here too. Five
    // digits cannot overflow, and 70000 falls to the range check.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return {};
    long n = strtol(port.c_str(), nullptr, 10);
    if (n < 1 || n > 65535) return {};
  }
  in_addr parsed{};
  // Only checks the form: host names are refused and nothing is looked up.
  if (inet_pton(AF_INET, host.c_str(), &parsed) != 1) return {};
  return "udp:" + host + ":" + port;
}

// A dotted numeric OID ("1.3.6.1", a leading dot allowed); false when malformed.
bool ParseOid(const char* text, std::vector<oid>& out) {
  out.clear();
  if (!text) return false;
  // Looking one character past the limit tells a text of exactly 1024 characters from a longer
  // one.
  size_t length = strnlen(text, kMaxOidText + 1);
  if (length == 0 || length > kMaxOidText) return false;
  const char* p = text;
  if (*p == '.') ++p;
  while (*p) {
    if (*p < '0' || *p > '9') return false;
    unsigned long long value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<unsigned>(*p - '0');
      // Tested after each digit, so the 64-bit value cannot overflow: 4294967295 passes,
      // 4294967296 does not.
      if (value > 0xFFFFFFFFull) return false;
      ++p;
    }
    out.push_back(static_cast<oid>(value));
    if (out.size() > MAX_OID_LEN) return false;
    if (*p == '.') {
      ++p;
      // A trailing dot is malformed; a doubled one fails the digit test at the top of the loop.
      if (!*p) return false;
    } else if (*p) {
      return false;
    }
  }
  // ".1.3" gives {1, 3}; a single number is refused, as the encoding joins the first two into one.
  return out.size() >= 2;
}

// Writes no leading dot, so a name requested as ".1.3.6" is spelled "1.3.6" in an answer.
std::string OidText(const oid* name, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    if (i) text += '.';
    text += std::to_string(static_cast<unsigned long>(name[i]));
  }
  return text;
}

// The value bytes of a binding as the callers read them.
std::string ValueBytes(const netsnmp_variable_list* v) {
  switch (v->type) {
    case ASN_OCTET_STR:
    case ASN_OPAQUE:
    case ASN_IPADDRESS:
      return v->val.string ? std::string(reinterpret_cast<const char*>(v->val.string), v->val_len) : std::string();
    case ASN_OBJECT_ID:
      // val_len counts bytes, not numbers, for an OID as well.
      return v->val.objid ? OidText(v->val.objid, v->val_len / sizeof(oid)) : std::string();
    case ASN_INTEGER:
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS: {
      // Cut to 32 bits and laid out low byte first whatever the host's order: 258 becomes 02 01 00
      // 00, and -1 four FF bytes.
      uint32_t value = v->val.integer ? static_cast<uint32_t>(*v->val.integer) : 0;
      char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                       static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
      return std::string(bytes, 4);
    }
    default:
      return {};  // NULL and the missing-object kinds
  }
}

// Sends one request and calls back; nothing when the session closes meanwhile.
void Serve(Session& s, Job& job) {
  netsnmp_session settings;
  snmp_sess_init(&settings);
  settings.peername = const_cast<char*>(job.peer.c_str());
  settings.version = s.version;
  settings.community = reinterpret_cast<u_char*>(const_cast<char*>(s.community.c_str()));
  settings.community_len = s.community.size();
  // timeValue2 is the wait for one attempt, raised to at least timeValue3, and timeValue1 the
  // budget for all attempts. With 10000 and 2000 at divisor 1, the timeout is 2000 ms and retries
  // (10000 - 2000) / 2000 = 4, so at most five sends.
  DWORD answerMs = job.header.timeValue2 / s.divisor, totalMs = job.header.timeValue1 / s.divisor,
        leastMs = job.header.timeValue3 / s.divisor;
  if (answerMs < leastMs) answerMs = leastMs;
  // Also keeps the retry division below from dividing by zero.
  if (answerMs == 0) answerMs = 1;
  // net-snmp takes microseconds.
  settings.timeout = static_cast<long>(answerMs) * 1000;
  settings.retries = totalMs > answerMs ? static_cast<int>((totalMs - answerMs) / answerMs) : 0;
  void* handle = snmp_sess_open(&settings);
  netsnmp_pdu* response = nullptr;
  int status = STAT_ERROR;
  if (handle) {
    netsnmp_pdu* pdu = snmp_pdu_create(static_cast<int>(job.header.pduType));
    for (const auto& name : job.oids) snmp_add_null_var(pdu, name.data(), name.size());
    // Blocks until an answer comes or the retries run out, and takes over the pdu, which must not
    // be freed here.
    status = snmp_sess_synch_response(handle, pdu, &response);
  }

  // Holds the whole answer in one block that lives until Serve returns, so the callback must copy
  // what it wants to keep.
  std::vector<BYTE> record;
  Request* answer = nullptr;
  if (status == STAT_SUCCESS && response) {
    std::vector<std::pair<std::string, std::string>> bindings;
    std::vector<DWORD> types;
    for (netsnmp_variable_list* v = response->variables; v && bindings.size() < kMaxBindings; v = v->next_variable) {
      bindings.emplace_back(OidText(v->name, v->name_length), ValueBytes(v));
      types.push_back(v->type);
    }
    // The block is the request header, the binding array, then each name with its terminator
    // followed by its value. A 7-character name with a 4-byte value adds 12 bytes. This sum must
    // match the writes below, which do not check bounds.
    size_t size = sizeof(Request) + bindings.size() * sizeof(VarBind);
    for (const auto& b : bindings) size += b.first.size() + 1 + b.second.size();
    record.assign(size, 0);
    answer = reinterpret_cast<Request*>(record.data());
    *answer = job.header;
    answer->errorStatus = static_cast<DWORD>(response->errstat);
    answer->bindingCount = static_cast<DWORD>(bindings.size());
    auto* array = reinterpret_cast<VarBind*>(record.data() + sizeof(Request));
    answer->bindings = bindings.empty() ? nullptr : array;
    BYTE* text = record.data() + sizeof(Request) + bindings.size() * sizeof(VarBind);
    for (size_t i = 0; i < bindings.size(); ++i) {
      array[i].oid = reinterpret_cast<char*>(text);
      memcpy(text, bindings[i].first.c_str(), bindings[i].first.size() + 1);
      text += bindings[i].first.size() + 1;
      array[i].type = types[i];
      array[i].length = static_cast<DWORD>(bindings[i].second.size());
      // Values get no terminator and may hold zero bytes, so readers must go by length; an empty
      // one is null.
      array[i].value = bindings[i].second.empty() ? nullptr : text;
      memcpy(text, bindings[i].second.data(), bindings[i].second.size());
      text += bindings[i].second.size();
    }
  }
  if (response) snmp_free_pdu(response);
  if (handle) snmp_sess_close(handle);
  {
    // The lock is released before the callback runs, so the callback may itself post or close.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.closing) return;  // ClosePort is waiting: the answer is not wanted
  }
  // On a timeout or a failed open or send the answer is null; an error reported by the device
  // still arrives as an answer with errorStatus set.
  if (job.header.callback) job.header.callback(job.header.context, answer);
}

// The thread's own reference keeps the session alive after ClosePort drops it, which the detached
// case relies on.
void Work(std::shared_ptr<Session> s) {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(s->mutex);
      s->wake.wait(lock, [&] { return s->closing || !s->queue.empty(); });
      if (s->closing) return;
      // Taken out under the lock but served outside it, so posting goes on during the network
      // wait.
      job = std::move(s->queue.front());
      s->queue.pop_front();
    }
    Serve(*s, job);
  }
}

// The shared pointer keeps the session from being destroyed by a close on another thread, but it
// may already be closing.
std::shared_ptr<Session> FindSession(int id) {
  std::lock_guard<std::mutex> lock(g_sessionsMutex);
  auto it = g_sessions.find(id);
  return it == g_sessions.end() ? nullptr : it->second;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// Version 0 is SNMPv1 and 1 is v2c; 0 is returned on failure, which is why ids start at 1.
extern "C" __attribute__((visibility("default"))) int WINAPI VekSnmpc_OpenPort(WORD version, int) {
  if (version > 1) return 0;
  InitOnce();
  auto s = std::make_shared<Session>();
  s->version = version == 0 ? SNMP_VERSION_1 : SNMP_VERSION_2c;
  ReadSettings(*s);
  std::lock_guard<std::mutex> lock(g_sessionsMutex);
  if (g_nextSession <= 0) return 0;
  s->id = g_nextSession++;
  try {
    // The settings must be complete by now. If the thread cannot start, the session is never
    // listed and its id stays used up.
    s->worker = std::thread(Work, s);
  } catch (...) {
    return 0;
  }
  g_sessions[s->id] = s;
  return s->id;
}

// Only checks and queues; the outcome comes later through the callback, on the worker's thread.
extern "C" __attribute__((visibility("default"))) int WINAPI VekSnmpc_PostSnmpMessage(int session, SnmpRequest* request) {
  std::shared_ptr<Session> s = FindSession(session);
  if (!s) return kNoSession;
  if (!request || !request->bindings || request->bindingCount == 0 || request->bindingCount > kMaxBindings ||
      (request->pduType != SNMP_MSG_GET && request->pduType != SNMP_MSG_GETNEXT) || !request->callback)
    return kBadRequest;
  Job job;
  job.peer = PeerName(request->address);
  if (job.peer.empty()) return kBadAddress;
  try {
    for (DWORD i = 0; i < request->bindingCount; ++i) {
      std::vector<oid> name;
      if (!ParseOid(request->bindings[i].oid, name)) return kBadRequest;
      job.oids.push_back(std::move(name));
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  job.header = *request;
  job.header.address = nullptr;  // the caller's texts are not kept
  job.header.bindings = nullptr;
  job.header.bindingCount = 0;
  std::lock_guard<std::mutex> lock(s->mutex);
  // The session may have been closed since the lookup, and a job queued then would never be
  // served.
  if (s->closing) return kNoSession;
  if (s->queue.size() >= kMaxQueued) return kBusy;
  s->queue.push_back(std::move(job));
  s->wake.notify_one();
  return 0;
}

// Returns 1 when closed, 0 for an unknown or already closed id. Called from another thread, it
// waits for the request in progress, which can take all its retries.
extern "C" __attribute__((visibility("default"))) int WINAPI VekSnmpc_ClosePort(int session) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard<std::mutex> lock(g_sessionsMutex);
    auto it = g_sessions.find(session);
    if (it == g_sessions.end()) return 0;
    s = it->second;
    // Unlisting comes first, so of two concurrent callers only one goes on to join the worker.
    g_sessions.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->closing = true;
    // Requests still waiting are dropped without their callbacks being called.
    s->queue.clear();
  }
  s->wake.notify_all();
  // Called from a callback the worker cannot wait for itself.
  if (s->worker.get_id() == std::this_thread::get_id())
    s->worker.detach();
  else if (s->worker.joinable())
    s->worker.join();
  return 1;
}
