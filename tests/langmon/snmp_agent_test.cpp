// The maker's network ports against a real SNMP agent: Debian's snmpd,
// started by each test on 127.0.0.1 and a free port with the configuration
// of tests/langmon/fixtures, serving the printer's objects from a values
// file the test rewrites. The monitor finds the port through the
// network-port helper, reads the languages and the status by SNMP through
// the SNMP client library (both installed into the driver folder), and the
// status thread reports the agent's states as the spooler's printer status.
// A stopped agent makes the requests time out while the port goes on
// working; a slow one answers after the time-out, and its answer is not
// taken for the next request's; a port closed with a request outstanding
// is freed without a callback reaching it. The 64-bit and the 32-bit test
// programs run the same cases, each monitor with the helper and the library
// of its own width.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "langmon/shared_block.h"
#include "langmon/snmp_client.h"
#include "langmon/status_network.h"
#include "tests/langmon/monitor_fixture.h"

extern char** environ;

namespace {

using namespace lmtest;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const kSnmpd = "/usr/sbin/snmpd";
// The library's wait for an answer is the request's 3 s divided by the
// time divisor: 750 ms, enough for the agent on a loaded machine. The 32-bit
// build runs through qemu-i386, which translates net-snmp's code at a
// process's first requests: 1.5 s there.
constexpr DWORD kTimeDivisor = ZD_BITS(4, 2);
constexpr long kAnswerWaitMs = 3000 / kTimeDivisor;
const std::string kFixtures = std::string(ZD_SOURCE_DIR) + "/tests/langmon/fixtures";

long ElapsedMs(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// snmpd in the foreground, stopped by its process id.
class Agent {
 public:
  // The values program serves the values file; snmp_hostile.sh answers
  // every get alike (Agent::SetMode) and counts the gets.
  explicit Agent(const std::string& dir, const std::string& script = "snmp_values.sh") : dir_(dir) {
    fs::create_directories(dir_);
    port_ = FreeUdpPort();
    std::string conf = ReadFile(kFixtures + "/snmpd.conf.in");
    auto put = [&](const std::string& key, const std::string& value) {
      for (size_t at; (at = conf.find(key)) != std::string::npos;) conf.replace(at, key.size(), value);
    };
    put("@ADDRESS@", Address());
    put("@SCRIPT@", kFixtures + "/" + script);
    put("@VALUES@", dir_ + "/values");
    std::ofstream(dir_ + "/snmpd.conf") << conf;
    SetValues({});
  }
  ~Agent() { Stop(); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Lines "OID|type|value", OIDs with their leading dot as the agent has them.
  void SetValues(const std::vector<std::string>& lines) {
    std::ofstream out(dir_ + "/values.new");
    for (const std::string& line : lines) out << "." << line << "\n";
    out.close();
    fs::rename(dir_ + "/values.new", dir_ + "/values");
  }
  void SetDelay(const std::string& seconds) { std::ofstream(dir_ + "/delay") << seconds; }
  // The hostile program's answers ("same" OID or "other" OID); the count
  // of gets starts again.
  void SetMode(const std::string& mode) {
    std::ofstream(dir_ + "/mode") << mode;
    fs::remove(dir_ + "/requests");
  }
  int Requests() const {
    std::ifstream in(dir_ + "/requests");
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

  bool Start() {
    std::string log = dir_ + "/snmpd.log";
    fs::remove(log);
    std::vector<std::string> args = {kSnmpd, "-f", "-Lf", log, "-C", "-c", dir_ + "/snmpd.conf", "-p",
                                      dir_ + "/snmpd.pid"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"MIBS=", "SNMP_PERSISTENT_DIR=" + dir_ + "/persist", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, kSnmpd, nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
    // Ready once it has logged its start (after it bound its address).
    return WaitFor([&] { return ReadFile(log).find("NET-SNMP version") != std::string::npos; }, 5000);
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  std::string dir_;
  int port_ = -1;
  pid_t pid_ = -1;
};

const std::string kOnline = std::string(SNMP_OID_ONLINE) + "|string|";
std::string Code(int index, int code) {
  return "1.3.6.1.4.1.99991.1.3.1.1.8.3.1.2." + std::to_string(index) + "|string|" + std::to_string(code);
}
std::string CommandSet(int index, const char* name) {
  return "1.3.6.1.4.1.99991.1.1.1.1.1.3500.1.2." + std::to_string(index) + "|string|" + name;
}
const std::string kDeviceId = std::string(SNMP_OID_DEVICE_ID) + "|string|";
// A value of another type (a pass_persist type name).
std::string CodeAs(int index, const char* type, const std::string& value) {
  return "1.3.6.1.4.1.99991.1.3.1.1.8.3.1.2." + std::to_string(index) + "|" + type + "|" + value;
}

// The monitor asks only while a network interface besides loopback is up.
bool NonLoopbackInterfaceUp() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if ((a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK)) up = true;
  freeifaddrs(list);
  return up;
}

class SnmpAgent : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    if (access(kSnmpd, X_OK) != 0) GTEST_SKIP() << "snmpd is not installed (" << kSnmpd << "): Debian package snmpd";
    if (!NonLoopbackInterfaceUp())
      GTEST_SKIP() << "no network interface besides loopback is up: the monitor sends no SNMP request then";
    fs::copy_file(ZD_NETWORK_HELPER_FILE, DriverFolder() + "/ZDHCWNXT.DLL");
    fs::copy_file(ZD_SNMP_LIBRARY_FILE, DriverFolder() + "/ZDHCWNXS.DLL");
    agent_ = std::make_unique<Agent>(root_ + "/agent");
    AddLocalPort(u"NET1:");
    AddPrinter(kPrinter, u"NET1:");
    WriteCapability("StatusRequest=1\r\n");
    SetRegistry(u"SOFTWARE\\Morvane\\Simulated Network Ports", kPrinter, agent_->Address());
    // Requests give up after kAnswerWaitMs instead of 3 s; polls every second.
    SetRegistryWord(u"SOFTWARE\\Morvane\\Simulated SNMP Client", u"Time Divisor", kTimeDivisor);
    SetRegistryWord(u"Software\\Morvane\\VEK CL4100 QC", u"Network Status Read Interval Time", 1000);
    ASSERT_TRUE(agent_->Start()) << ReadFile(root_ + "/agent/snmpd.log");
  }
  void TearDown() override {
    // Ports a failed test left open are closed: their threads end before
    // the process does.
    if (hMonitor_) {
      auto* instance = static_cast<MonitorInstance*>(hMonitor_);
      while (instance->ports) table_->pfnClosePort(instance->ports);
    }
    agent_.reset();
    MonitorTest::TearDown();
  }

  void SetRegistry(const char16_t* key, const char16_t* name, const std::string& text) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    std::u16string wide(text.begin(), text.end());
    RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * 2));
    RegCloseKey(h);
  }
  void SetRegistryWord(const char16_t* key, const char16_t* name, DWORD value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(h);
  }

  // The port opened on the network printer: a network port with its address.
  PortContext* OpenNetworkPort() {
    auto* port = static_cast<PortContext*>(OpenPort(u"NET1:"));
    EXPECT_NE(port, nullptr);
    if (!port) return nullptr;
    EXPECT_EQ(port->network, 1u);
    EXPECT_EQ(port->portKind, PORT_KIND_NETWORK);
    EXPECT_STREQ(port->ipAddress, agent_->Address().c_str());
    return port;
  }

  std::unique_ptr<Agent> agent_;
};

TEST_F(SnmpAgent, LanguagesFromTheDeviceIdOrTheCommandSetTable) {
  PortContext* port = OpenNetworkPort();
  ASSERT_NE(port, nullptr);
  // A device ID that lists PCLXL: PJL is added, the table is not walked.
  agent_->SetValues({kDeviceId + "MFG:VEK;COMMAND SET:PCLXL;MDL:CL4100;", CommandSet(1, "SDL")});
  EXPECT_TRUE(DetectNetworkLanguages(port));
  EXPECT_EQ(port->languages, LANG_PCLXL | LANG_PJL);
  EXPECT_EQ(port->snmpModule, nullptr);  // its own session, closed again
  ASSERT_NE(port->sharedBlock, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(port->sharedBlock + SSB_DEVICE_ID),
               "MFG:VEK;COMMAND SET:PCLXL;MDL:CL4100;");
  // No device ID: the table's names up to the first missing index.
  agent_->SetValues({CommandSet(1, "QUELMC"), CommandSet(2, "PJL"), CommandSet(4, "POSTSCRIPT")});
  EXPECT_TRUE(DetectNetworkLanguages(port));
  EXPECT_EQ(port->languages, LANG_QUELMC | LANG_PJL);
  // Nothing answered: no languages, no PJL.
  agent_->SetValues({});
  EXPECT_FALSE(DetectNetworkLanguages(port));
  EXPECT_EQ(port->languages, 0u);
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(SnmpAgent, StatusCodesAreOrderedAndKeptInTheBlock) {
  PortContext* port = OpenNetworkPort();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(OpenSnmpPort(port));
  struct Case {
    const char* online;
    DWORD primary, secondary, isOnline;
  } cases[] = {{"TRUE", 10001, 10081, 1}, {"FALSE", 10081, 10001, 0}};
  for (const Case& c : cases) {
    // A code of 40 bytes ends the walk like a missing one.
    agent_->SetValues({kOnline + c.online, Code(1, 10081), Code(2, 10001), Code(3, 0) + std::string(39, '1'),
                       Code(4, 10023)});
    DWORD primary = 0, secondary = 0, online = 7;
    ASSERT_TRUE(ReadSnmpStatus(port, &primary, &secondary, &online)) << c.online;
    EXPECT_EQ(primary, c.primary);
    EXPECT_EQ(secondary, c.secondary);
    EXPECT_EQ(online, c.isOnline);
    ASSERT_TRUE(LockSharedBlock(port));
    std::vector<DWORD> list(SharedWord(port, SSB_CODE_LIST), SharedWord(port, SSB_CODE_LIST) + 7);
    EXPECT_EQ(list, (std::vector<DWORD>{c.primary, c.secondary, 0, 10081, 10001, 0, 0}));
    EXPECT_EQ(*SharedWord(port, SSB_CODE_COUNT), 7u);
    EXPECT_EQ(*SharedWord(port, SSB_PRIMARY), c.primary);
    EXPECT_EQ(*SharedWord(port, SSB_ONLINE), c.isOnline);
    UnlockSharedBlock(port);
  }
  // No online object, or no code: no status.
  agent_->SetValues({Code(1, 10001)});
  DWORD primary = 0, secondary = 0, online = 0;
  EXPECT_FALSE(ReadSnmpStatus(port, &primary, &secondary, &online));
  agent_->SetValues({kOnline + "TRUE"});
  EXPECT_FALSE(ReadSnmpStatus(port, &primary, &secondary, &online));
  EXPECT_TRUE(CloseSnmpPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

// A hostile agent answering the octet string "OK" to every get. When the
// answer names another OID than the one asked it is no answer, at once:
// the device ID and the first table row cost a request each, not the time-out
// each. When it names the OID asked, the command-set walk ends at the row that
// repeats the one before it, not after every index of the table; the name
// "OK" is no language the monitor knows, so there is no PJL.
TEST_F(SnmpAgent, AnAgentAnsweringEveryOidAlikeNeitherStallsNorWalksTheTable) {
  agent_->Stop();
  agent_ = std::make_unique<Agent>(root_ + "/hostile", "snmp_hostile.sh");
  SetRegistry(u"SOFTWARE\\Morvane\\Simulated Network Ports", kPrinter, agent_->Address());
  agent_->SetMode("other");
  ASSERT_TRUE(agent_->Start());
  PortContext* port = OpenNetworkPort();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(OpenSnmpPort(port));
  char text[40];
  auto start = Clock::now();
  EXPECT_FALSE(ReadSnmpText(port, SNMP_OID_ONLINE, text, sizeof text));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(agent_->Requests(), 1);
  // Far below the wait for an answer that does not come.
  EXPECT_LT(ElapsedMs(start), static_cast<long>(SNMP_GET_TIMEOUT_MS / 3));
  EXPECT_TRUE(CloseSnmpPort(port));
  agent_->SetMode("other");
  start = Clock::now();
  EXPECT_FALSE(DetectNetworkLanguages(port));
  EXPECT_EQ(port->languages, 0u);
  EXPECT_EQ(agent_->Requests(), 2);  // the device ID and the table's first row
  EXPECT_LT(ElapsedMs(start), static_cast<long>(SNMP_GET_TIMEOUT_MS / 3));

  agent_->SetMode("same");
  EXPECT_FALSE(DetectNetworkLanguages(port));
  EXPECT_EQ(port->languages, static_cast<DWORD>(LANG_OTHER));
  EXPECT_EQ(agent_->Requests(), 3);  // the device ID "OK", then rows 1 and 2
  EXPECT_TRUE(table_->pfnClosePort(port));
}

// The agent's values by their type: a status code sent as an INTEGER is the
// jam it says; one sent as an object identifier, or as a text that is no
// number, gives no status; a device ID that is no text is no device ID.
// A printer whose languages cannot be found at all (that, or a stopped
// agent) still prints through its data port, without the status request.
TEST_F(SnmpAgent, ValuesAreReadByTheirTypeAndAPrinterWithoutLanguagesStillPrints) {
  PortContext* port = OpenNetworkPort();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(OpenSnmpPort(port));
  agent_->SetValues({kOnline + "TRUE", CodeAs(1, "integer", "40051")});
  DWORD primary = 0, secondary = 0, online = 0;
  ASSERT_TRUE(ReadSnmpStatus(port, &primary, &secondary, &online));
  EXPECT_EQ(primary, 40051u);
  for (const std::string& refused : {CodeAs(1, "objectid", ".1.3.6.1.4.1.40051"), CodeAs(1, "string", "4005X")}) {
    agent_->SetValues({kOnline + "TRUE", refused});
    EXPECT_FALSE(ReadSnmpStatus(port, &primary, &secondary, &online)) << refused;
  }
  EXPECT_TRUE(CloseSnmpPort(port));
  agent_->SetValues({std::string(SNMP_OID_DEVICE_ID) + "|integer|12", kOnline + "TRUE", Code(1, 10001)});
  EXPECT_FALSE(DetectNetworkLanguages(port));
  EXPECT_EQ(port->languages, 0u);
  EXPECT_TRUE(table_->pfnClosePort(port));

  for (bool stopped : {false, true}) {
    if (stopped) agent_->Stop();
    Fake().written.clear();
    HANDLE handle = OpenNetworkPort();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(StartDoc(handle));
    EXPECT_TRUE(Write(handle, "job data")) << (stopped ? "stopped agent" : "device ID no text");
    EXPECT_TRUE(table_->pfnEndDocPort(handle));
    EXPECT_EQ(Fake().written, "job data");
    EXPECT_TRUE(table_->pfnClosePort(handle));
  }
}

// A job on the network printer: the status thread's polls bring the agent's
// states to the spooler, and the status goes when the job ends.
TEST_F(SnmpAgent, AgentsStatesBecomeTheSpoolersPrinterStatus) {
  agent_->SetValues({kDeviceId + "MFG:VEK;CMD:PJL,QUELM-C;", kOnline + "TRUE", Code(1, 10001)});
  HANDLE handle = OpenNetworkPort();
  ASSERT_NE(handle, nullptr);
  auto* port = static_cast<PortContext*>(handle);
  ASSERT_TRUE(StartDoc(handle));
  EXPECT_TRUE(HasPortFlags(port, PF_PJL_READY));
  EXPECT_GT(port->snmpSession, 0);
  EXPECT_TRUE(HasPortFlags(port, PF_STATUS_THREAD_RUNNING));
  ASSERT_TRUE(Write(handle, "job data"));
  EXPECT_EQ(Fake().written, "job data");  // nothing of PJL goes to a network port

  agent_->SetValues({kDeviceId + "MFG:VEK;CMD:PJL,QUELM-C;", kOnline + "TRUE", Code(1, 40051)});
  EXPECT_TRUE(WaitFor([&] { return SpoolerStatus() == PRINTER_STATUS_PAPER_JAM; }, 3000)) << SpoolerStatus();
  EXPECT_TRUE(WaitFor([&] { return HasPortFlags(port, PF_PRINTER_ERROR); }, 1000));
  EXPECT_TRUE(table_->pfnEndDocPort(handle));
  EXPECT_EQ(port->snmpSession, 0);
  EXPECT_EQ(SpoolerStatus(), 0u);
  EXPECT_TRUE(table_->pfnClosePort(handle));
}

// The agent stops during a job: a request times out after the library's
// wait, the job's data still goes through while the thread's polls time
// out, and the port reports the agent's state again once it is back.
TEST_F(SnmpAgent, StoppedAgentTimesOutAndThePortGoesOn) {
  agent_->SetValues({kDeviceId + "MFG:VEK;CMD:PJL,QUELM-C;", kOnline + "TRUE", Code(1, 10001)});
  HANDLE handle = OpenNetworkPort();
  ASSERT_NE(handle, nullptr);
  auto* port = static_cast<PortContext*>(handle);
  ASSERT_TRUE(StartDoc(handle));
  agent_->Stop();
  // The thread polls from the job's first write on: until then the read is
  // the test's own.
  auto start = Clock::now();
  DWORD primary = 0, secondary = 0, online = 0;
  EXPECT_FALSE(ReadSnmpStatus(port, &primary, &secondary, &online));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_LT(ElapsedMs(start), kAnswerWaitMs + 1250);
  EXPECT_TRUE(Write(handle, "still "));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // a poll that times out
  EXPECT_TRUE(Write(handle, "printing"));
  EXPECT_EQ(Fake().written, "still printing");

  agent_->SetValues({kDeviceId + "MFG:VEK;CMD:PJL,QUELM-C;", kOnline + "TRUE", Code(1, 40051)});
  ASSERT_TRUE(agent_->Start());
  EXPECT_TRUE(WaitFor([&] { return SpoolerStatus() == PRINTER_STATUS_PAPER_JAM; }, 3000)) << SpoolerStatus();
  start = Clock::now();
  EXPECT_TRUE(table_->pfnEndDocPort(handle));
  EXPECT_TRUE(table_->pfnClosePort(handle));
  EXPECT_LT(ElapsedMs(start), kAnswerWaitMs + 1750);
}

// The agent answers after the library has given up: the request fails with
// a time-out, and the late answer does not stand in for the next request's.
TEST_F(SnmpAgent, LateAnswerAfterATimeOutIsNotTakenForTheNextOne) {
  PortContext* port = OpenNetworkPort();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(OpenSnmpPort(port));
  agent_->SetValues({kOnline + "FALSE", Code(1, 40051)});
  // The answer comes 1.6 waits after the request, 0.6 waits after the give-up.
  const long delayMs = kAnswerWaitMs * 8 / 5;
  agent_->SetDelay(std::to_string(delayMs / 1000) + "." + std::to_string(delayMs % 1000 / 100));
  char text[40];
  EXPECT_FALSE(ReadSnmpText(port, SNMP_OID_ONLINE, text, sizeof text));
  EXPECT_EQ(port->snmpSerial, 0u);
  EXPECT_FALSE(port->snmpFlags & (SNMPF_REQUEST_OUTSTANDING | SNMPF_RESPONSE_ARRIVED));
  agent_->SetDelay("");
  // The late answer is on its way meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs - kAnswerWaitMs + 150));
  const std::string code = "1.3.6.1.4.1.99991.1.3.1.1.8.3.1.2.1";
  EXPECT_TRUE(ReadSnmpText(port, code.c_str(), text, sizeof text));
  EXPECT_STREQ(text, "40051");
  EXPECT_TRUE(ReadSnmpText(port, SNMP_OID_ONLINE, text, sizeof text));
  EXPECT_STREQ(text, "FALSE");
  EXPECT_TRUE(CloseSnmpPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

// ClosePort in the middle of a job whose status thread waits for a slow
// agent, and ClosePort with a request of the port's own still in the
// library: the port is closed and freed, and no callback reaches it
// afterwards (the AddressSanitizer build sees any access to the freed
// record).
TEST_F(SnmpAgent, ClosePortWithARequestOutstanding) {
  agent_->SetValues({kDeviceId + "MFG:VEK;CMD:PJL,QUELM-C;", kOnline + "TRUE", Code(1, 10001)});
  HANDLE handle = OpenNetworkPort();
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(StartDoc(handle));
  agent_->SetDelay("0.2");
  ASSERT_TRUE(Write(handle, "data"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the thread's first poll is under way
  auto start = Clock::now();
  EXPECT_TRUE(table_->pfnClosePort(handle));  // no EndDocPort: the job's session is still open
  EXPECT_LT(ElapsedMs(start), 3000);

  PortContext* port = OpenNetworkPort();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(OpenSnmpPort(port));
  EnterCriticalSection(&port->instance->lock);
  SnmpVarBind binding{const_cast<char*>(SNMP_OID_ONLINE), SNMP_TYPE_NULL, 0, nullptr};
  EXPECT_TRUE(PostSnmpRequest(port, &binding, 1, SNMP_PDU_GET_REQUEST));
  LeaveCriticalSection(&port->instance->lock);
  start = Clock::now();
  EXPECT_TRUE(table_->pfnClosePort(port));
  EXPECT_LT(ElapsedMs(start), 2000);
  // The agent's answer arrives after the close.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // The next port of the printer works as before.
  agent_->SetDelay("");
  PortContext* again = OpenNetworkPort();
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(OpenSnmpPort(again));
  DWORD primary = 0, secondary = 0, online = 0;
  EXPECT_TRUE(ReadSnmpStatus(again, &primary, &secondary, &online));
  EXPECT_EQ(primary, 10001u);
  EXPECT_TRUE(table_->pfnClosePort(again));
}

}  // namespace
