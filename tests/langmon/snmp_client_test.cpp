// The monitor's SNMP requests against a scripted library (the entries of the
// port replaced by the test's own): the error mappings, an answer that
// carries other OIDs is waited past, and answers that belong to no request
// still waited for (a late answer to a request that timed out, a NULL "no
// answer" after the port's request ended, an unknown context) are dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "langmon/monitor_config.h"
#include "langmon/snmp_client.h"
#include "langmon/status_network.h"
#include "tests/langmon/monitor_fixture.h"

namespace {

using namespace lmtest;

// What the scripted library was asked; it answers nothing by itself.
struct Posted {
  void* context;
  SnmpCompletionProc callback;
  std::string oid;
};
std::vector<Posted> g_posted;
int g_postResult = 0;

int WINAPI ScriptedPost(int, SnmpRequest* request) {
  g_posted.push_back({request->context, request->callback, request->bindings[0].oid});
  return g_postResult;
}

// A response record of one binding with a text value.
struct Response {
  SnmpRequest header{};
  SnmpVarBind binding{};
  std::string oid, value;
  Response(const std::string& o, const std::string& v, DWORD errorStatus = 0, DWORD type = SNMP_TYPE_OCTET_STRING)
      : oid(o), value(v) {
    header.errorStatus = errorStatus;
    header.bindingCount = 1;
    header.bindings = &binding;
    binding.oid = oid.data();
    binding.type = type;
    binding.length = static_cast<DWORD>(value.size());
    binding.value = reinterpret_cast<BYTE*>(value.data());
  }
};

class SnmpRequests : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    g_posted.clear();
    g_postResult = 0;
    port_ = static_cast<PortContext*>(OpenPort(u"NET1:"));
    ASSERT_NE(port_, nullptr);
    // A network port on a platform version before the interface check, with
    // the scripted library bound.
    port_->osVersion.dwMajorVersion = 4;
    port_->network = 1;
    port_->snmpSession = 1;
    port_->snmpPostMessage = reinterpret_cast<FARPROC>(ScriptedPost);
  }
  void TearDown() override {
    EnterCriticalSection(&port_->instance->lock);
    EndSnmpRequest(port_);
    FreeSnmpResponse(port_);
    LeaveCriticalSection(&port_->instance->lock);
    port_->snmpSession = 0;
    port_->snmpPostMessage = nullptr;
    port_->network = 0;
    EXPECT_TRUE(table_->pfnClosePort(port_));
    MonitorTest::TearDown();
  }
  BOOL Post(const char* oid) {
    EnterCriticalSection(&port_->instance->lock);
    SnmpVarBind binding{const_cast<char*>(oid), SNMP_TYPE_NULL, 0, nullptr};
    BOOL ok = PostSnmpRequest(port_, &binding, 1, SNMP_PDU_GET_REQUEST);
    LeaveCriticalSection(&port_->instance->lock);
    return ok;
  }
  bool Arrived() const { return (port_->snmpFlags & SNMPF_RESPONSE_ARRIVED) != 0; }
  PortContext* port_ = nullptr;
};

TEST(SnmpErrors, LibraryResultsAndErrorStatusesMapToSystemErrors) {
  const std::pair<int, DWORD> library[] = {{0, 0},     {7, 0},      {-1, 54}, {-8, 54}, {-5, 87}, {-6, 87},
                                           {-7, 87},   {-4, 110},   {-3, 8},  {-2, 6},  {-9, 1},  {-100, 1}};
  for (auto [result, error] : library) EXPECT_EQ(MapSnmpLibraryError(result), error) << result;
  const std::pair<DWORD, DWORD> status[] = {{0, 0},  {1, 122}, {2, 1343}, {3, 87},  {4, 29}, {5, 1},
                                            {6, 5},  {7, 1804}, {8, 87},  {18, 87}, {19, 1}, {1000, 1}};
  for (auto [value, error] : status) EXPECT_EQ(MapSnmpErrorStatus(value), error) << value;
}

TEST_F(SnmpRequests, RequestCarriesTheRecordsValuesAndAFailedPostIsMapped) {
  ASSERT_TRUE(Post("1.3.6.1.2"));
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_NE(g_posted[0].context, nullptr);
  EXPECT_EQ(g_posted[0].callback, &SnmpCompletionCallback);
  EXPECT_TRUE(port_->snmpFlags & SNMPF_REQUEST_OUTSTANDING);
  g_postResult = -4;
  EXPECT_FALSE(Post("1.3.6.1.3"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPEN_FAILED));
  EXPECT_FALSE(port_->snmpFlags & SNMPF_REQUEST_OUTSTANDING);
  // Every request has a serial number of its own.
  EXPECT_NE(g_posted[1].context, g_posted[0].context);
}

TEST_F(SnmpRequests, AnswersToNoCurrentRequestAreDropped) {
  ASSERT_TRUE(Post("1.3.6.1.1"));
  void* first = g_posted[0].context;
  // The first request is given up (as SnmpGet does at its time-out), the
  // next one posted; the first one's answers come late.
  EnterCriticalSection(&port_->instance->lock);
  EndSnmpRequest(port_);
  LeaveCriticalSection(&port_->instance->lock);
  ASSERT_TRUE(Post("1.3.6.1.2"));
  void* second = g_posted[1].context;
  Response late("1.3.6.1.1", "old");
  SnmpCompletionCallback(first, &late.header);
  SnmpCompletionCallback(first, nullptr);
  SnmpCompletionCallback(nullptr, &late.header);
  SnmpCompletionCallback(reinterpret_cast<void*>(static_cast<uintptr_t>(0x7FFFFFF0)), nullptr);
  EXPECT_FALSE(Arrived());
  EXPECT_EQ(port_->snmpResponse, nullptr);
  EXPECT_EQ(port_->snmpResponseError, 0u);

  Response current("1.3.6.1.2", "new");
  SnmpCompletionCallback(second, &current.header);
  ASSERT_TRUE(Arrived());
  char text[40];
  EXPECT_TRUE(TakeSnmpText(port_, "1.3.6.1.2", text, sizeof text));
  EXPECT_STREQ(text, "new");

  // Once the request has ended (the port closes), its answer is dropped too.
  EnterCriticalSection(&port_->instance->lock);
  EndSnmpRequest(port_);
  FreeSnmpResponse(port_);
  LeaveCriticalSection(&port_->instance->lock);
  SnmpCompletionCallback(second, nullptr);
  EXPECT_FALSE(Arrived());
  EXPECT_EQ(port_->snmpResponseError, 0u);
}

// An answer that names another OID than the one asked is no answer: the get
// ends at once with the time-out's error, and its own answer coming after
// that is dropped.
TEST_F(SnmpRequests, GetTakesAnAnswerOfAnotherOidAsNoAnswer) {
  std::atomic<bool> answered{false};
  std::thread library([&] {
    while (g_posted.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Response other("1.3.6.1.9", "other");
    g_posted[0].callback(g_posted[0].context, &other.header);
    // The own answer follows once the get has ended, or after a while
    // when the get still waits for it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!answered && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Response own("1.3.6.1.4", "own");
    g_posted[0].callback(g_posted[0].context, &own.header);
  });
  BOOL ok = SnmpGet(port_, "1.3.6.1.4");
  DWORD error = GetLastError();
  answered = true;
  library.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_FALSE(port_->snmpFlags & (SNMPF_REQUEST_OUTSTANDING | SNMPF_RESPONSE_ARRIVED));
  char text[40];
  EXPECT_FALSE(TakeSnmpText(port_, "1.3.6.1.4", text, sizeof text));
  EXPECT_FALSE(TakeSnmpText(port_, "1.3.6.1.9", text, sizeof text));
}

TEST_F(SnmpRequests, GetFailsWithTheAnswersErrorOrTheLibrarysNoAnswer) {
  struct Case {
    bool noAnswer;
    DWORD errorStatus;
    DWORD error;
  } cases[] = {{true, 0, ERROR_TIMEOUT}, {false, 2, 1343}, {false, 5, ERROR_INVALID_FUNCTION}};
  for (const Case& c : cases) {
    g_posted.clear();
    std::thread library([&] {
      while (g_posted.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Response answer("1.3.6.1.4", "x", c.errorStatus);
      g_posted[0].callback(g_posted[0].context, c.noAnswer ? nullptr : &answer.header);
    });
    BOOL ok = SnmpGet(port_, "1.3.6.1.4");
    DWORD error = GetLastError();
    library.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, c.error);
  }
}

// The values a reader takes: 1 to limit - 1 bytes.
TEST_F(SnmpRequests, TextValuesAreTakenWithinTheirLimit) {
  const std::pair<std::string, bool> cases[] = {
      {"", false}, {"TRUE", true}, {std::string(39, '7'), true}, {std::string(40, '7'), false}};
  for (const auto& [value, usable] : cases) {
    ASSERT_TRUE(Post("1.3.6.1.5"));
    Response answer("1.3.6.1.5", value);
    g_posted.back().callback(g_posted.back().context, &answer.header);
    char text[40];
    EXPECT_EQ(TakeSnmpText(port_, "1.3.6.1.5", text, sizeof text) != FALSE, usable) << value.size();
    if (usable) {
      EXPECT_EQ(std::string(text), value);
    }
  }
}

// Each value is read by its type: a status code as decimal text or as an
// INTEGER or Gauge32 of 1 to 99999, the online flag as a text or an INTEGER
// truth value, a text (a device ID, a command set) only as an OCTET STRING.
// A value of another type or form is refused, never read as something else.
TEST_F(SnmpRequests, ValuesAreReadByTheirType) {
  auto integer = [](uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  };
  const DWORD kNone = 0xFFFFFFFF;
  struct Case {
    DWORD type;
    std::string value;
    DWORD code, online;  // kNone: refused
    bool text;
  } cases[] = {
      {SNMP_TYPE_OCTET_STRING, "40051", 40051, 1, true},
      {SNMP_TYPE_OCTET_STRING, "00040051", 40051, 1, true},
      {SNMP_TYPE_OCTET_STRING, "4005X", kNone, 1, true},
      {SNMP_TYPE_OCTET_STRING, " 40051", kNone, 1, true},
      {SNMP_TYPE_OCTET_STRING, "0", kNone, 1, true},
      {SNMP_TYPE_OCTET_STRING, "100000", kNone, 1, true},
      {SNMP_TYPE_OCTET_STRING, std::string(39, '9'), kNone, 1, true},
      {SNMP_TYPE_OCTET_STRING, "false", kNone, 0, true},
      {SNMP_TYPE_INTEGER, integer(40051), 40051, kNone, false},
      {SNMP_TYPE_GAUGE, integer(47000), 47000, kNone, false},
      {SNMP_TYPE_INTEGER, integer(1), 1, 1, false},
      {SNMP_TYPE_INTEGER, integer(2), 2, 0, false},
      {SNMP_TYPE_INTEGER, integer(0xFFFFFFFF), kNone, kNone, false},
      {SNMP_TYPE_INTEGER, "\x01\x02", kNone, kNone, false},
      {0x06, "1.3.6.1.4.1.40051", kNone, kNone, false},  // an object identifier
      {0x40, integer(0x0100007F), kNone, kNone, false},  // an IP address
      {0x43, integer(40051), kNone, kNone, false},       // time ticks
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Post("1.3.6.1.5"));
    Response answer("1.3.6.1.5", c.value, 0, c.type);
    g_posted.back().callback(g_posted.back().context, &answer.header);
    DWORD code = kNone, online = kNone;
    char text[40];
    EXPECT_EQ(TakeSnmpStatusCode(port_, "1.3.6.1.5", &code) ? code : kNone, c.code) << c.type << " " << c.value;
    EXPECT_EQ(TakeSnmpOnline(port_, "1.3.6.1.5", &online) ? online : kNone, c.online) << c.type << " " << c.value;
    EXPECT_EQ(TakeSnmpText(port_, "1.3.6.1.5", text, sizeof text) != FALSE, c.text) << c.type << " " << c.value;
  }
}

// Winsock is found in the system folder of a new machine and bound; without
// the binding the interface check fails from Windows 2000 on, and before it
// there is none.
using WinsockBinding = MonitorTest;
TEST_F(WinsockBinding, SystemModuleIsFoundAndBoundAndGatesTheInterfaceCheck) {
  EXPECT_TRUE(FindFileOnSearchPath("Ws2_32.dll"));
  EXPECT_FALSE(FindFileOnSearchPath("C:\\Nowhere\\Ws2_32.dll"));
  EXPECT_FALSE(FindFileOnSearchPath("ZDNOSUCH.DLL"));
  auto* port = static_cast<PortContext*>(OpenPort(u"NET1:"));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->network, 0u);  // no network-port helper in the driver folder
  EXPECT_FALSE(NetworkInterfacesUsable(port));
  ASSERT_TRUE(BindWinsock(port));
  EXPECT_NE(port->winsockModule, nullptr);
  EXPECT_NE(port->wsaIoctl, nullptr);
  ReleaseWinsock(port);
  EXPECT_EQ(port->winsockModule, nullptr);
  EXPECT_EQ(port->wsaSocketA, nullptr);
  port->osVersion.dwMajorVersion = 4;
  EXPECT_TRUE(NetworkInterfacesUsable(port));
  port->osVersion.dwMajorVersion = 6;
  EXPECT_TRUE(table_->pfnClosePort(port));
}

}  // namespace
