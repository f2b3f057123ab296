// The shared status block and its mutex: object names, the security the
// monitor gives them, the block's life with the port and the job, a block
// the status monitor program made first, and one of another size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <thread>
#include <vector>

#include "langmon/monitor_records.h"
#include "langmon/pjl_answers.h"
#include "langmon/shared_block.h"
#include "platform/base/memory.h"
#include "platform/system/security.h"
#include "platform/system/sync.h"
#include "platform/system/sync_objects.h"
#include "tests/langmon/monitor_fixture.h"

namespace {

using namespace lmtest;

class SharedBlock : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    AddLocalPort(u"USB001");
    AddPrinter(kPrinter, u"USB001");
  }
  DWORD Word(const BYTE* view, DWORD offset) {
    DWORD value;
    memcpy(&value, view + offset, 4);
    return value;
  }
  // The block as the status monitor program sees it, by its name.
  struct ProgramView {
    HANDLE mapping = nullptr;
    BYTE* view = nullptr;
    explicit ProgramView(const char* name, bool create = false, DWORD size = SSB_SIZE) {
      mapping = create ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name)
                       : OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
      if (mapping) view = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    }
    ~ProgramView() {
      if (view) UnmapViewOfFile(view);
      if (mapping) CloseHandle(mapping);
    }
  };
};

TEST_F(SharedBlock, ObjectNamesByPortAndVersion) {
  struct Case {
    const char* port;
    bool xp;
    const char* block;
    const char* mutex;
  } cases[] = {
      {"LPT1:", true, "Global\\MorVane_R7120_MON_SHEARD_INF_LPT1", "ZDLMSHIFLCMUTEX_LPT1"},
      {"USB001,extra:", true, "Global\\MorVane_R7120_MON_SHEARD_INF_USB001", "ZDLMSHIFLCMUTEX_USB001"},
      {"LPT2:", false, "MorVane_R7120_MON_SHEARD_INF_LPT2", "ZDLMSHIFLCMUTEX_LPT2"},
  };
  Init();
  for (const Case& c : cases) {
    if (c.xp)
      PlatformSetVersion(PLATFORM_VERSION_7);
    else
      PlatformSetVersion(PLATFORM_VERSION_2000);
    PortContext* port = CreatePortContext(static_cast<MonitorInstance*>(hMonitor_), c.port, "");
    ASSERT_NE(port, nullptr);
    char name[260];
    ASSERT_TRUE(ComposeBlockName(port, name, 128)) << c.port;
    EXPECT_STREQ(name, c.block);
    ASSERT_TRUE(ComposeMutexName(port, name, sizeof name)) << c.port;
    EXPECT_STREQ(name, c.mutex);
    FreePortContext(&static_cast<MonitorInstance*>(hMonitor_)->ports, port);
  }
  // A port part longer than the block's name can hold gets neither object.
  PlatformSetVersion(PLATFORM_VERSION_7);
  std::string longName(120, 'P');
  PortContext* port = CreatePortContext(static_cast<MonitorInstance*>(hMonitor_), longName.c_str(), "");
  char name[260];
  EXPECT_FALSE(ComposeBlockName(port, name, 128));
  EXPECT_FALSE(ComposeMutexName(port, name, sizeof name));
  EXPECT_EQ(OpenSharedStatusMutex(port), nullptr);
  FreePortContext(&static_cast<MonitorInstance*>(hMonitor_)->ports, port);
}

// The service account gets full access, interactive users only what the
// program needs; nobody else (no Everyone entry) and no owner is set.
TEST_F(SharedBlock, SecurityGivesTheServiceFullAndTheInteractiveUserLimitedAccess) {
  for (DWORD access : {static_cast<DWORD>(SSB_INTERACTIVE_BLOCK_ACCESS), static_cast<DWORD>(SSB_INTERACTIVE_MUTEX_ACCESS)}) {
    PSECURITY_DESCRIPTOR sd = CreateSharedObjectSecurity(access);
    ASSERT_NE(sd, nullptr);
    EXPECT_TRUE(IsValidSecurityDescriptor(sd));
    auto* relative = static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(sd);
    EXPECT_EQ(relative->Owner, 0u);
    BOOL present = FALSE, defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    ASSERT_EQ(dacl->AceCount, 2);
    struct Want {
      BYTE authority;
      DWORD rid;
      DWORD mask;
    } want[] = {{5, 18, GENERIC_ALL}, {5, 4, access}};
    for (DWORD i = 0; i < 2; ++i) {
      ACCESS_ALLOWED_ACE* ace = nullptr;
      ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<LPVOID*>(&ace)));
      EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
      EXPECT_EQ(ace->Mask, want[i].mask) << i;
      auto* sid = reinterpret_cast<SID*>(&ace->SidStart);
      EXPECT_EQ(sid->IdentifierAuthority.Value[5], want[i].authority) << i;  // NT authority, not the world
      EXPECT_EQ(sid->SubAuthorityCount, 1);
      EXPECT_EQ(sid->SubAuthority[0], want[i].rid) << i;
    }
    LocalFree(sd);
  }
}

TEST_F(SharedBlock, BlockFollowsThePortAndTheJob) {
  WriteCapability("StatusRequest=1\r\n");
  HANDLE port = OpenPort(u"USB001");
  ASSERT_NE(port, nullptr);
  auto* context = static_cast<PortContext*>(port);
  ASSERT_NE(context->sharedBlock, nullptr);
  ASSERT_NE(context->sharedMutex, nullptr);
  EXPECT_NE(context->registryWriter, nullptr);
  ProgramView program("Global\\MorVane_R7120_MON_SHEARD_INF_USB001");
  ASSERT_NE(program.view, nullptr);
  EXPECT_EQ(Word(program.view, SSB_SIZE_WORD), SSB_SIZE);
  EXPECT_EQ(Word(program.view, SSB_PORT_OPEN), 1u);
  EXPECT_EQ(Word(program.view, SSB_JOB), 0u);

  // The program hands over codes for the next job.
  DWORD take[4] = {1, 0, 0, 0};
  memcpy(program.view + SSB_TAKE_CODES, take, 4);
  DWORD codes[3] = {10006, 0, 1};
  memcpy(program.view + SSB_PRIMARY, codes, 12);
  ASSERT_TRUE(StartDoc(port, 1, u"Quarterly report"));
  EXPECT_EQ(context->primaryCode, 10006u);
  EXPECT_EQ(context->online, 1u);
  EXPECT_EQ(Word(program.view, SSB_JOB), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(program.view + SSB_DOC_NAME), "Quarterly report");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(program.view + SSB_DEVICE_ID)), Fake().deviceId);
  EXPECT_EQ(Word(program.view, SSB_DATA_WRITTEN), 0u);
  ASSERT_TRUE(Write(port, "data"));
  EXPECT_EQ(Word(program.view, SSB_DATA_WRITTEN), 1u);

  // An answer with further codes fills the code list and the current codes.
  const char answer[] =
      "@PJL INFO STATUS\r\nCODE=10001\r\nCODE2=10006\r\nONLINE=TRUE\r\n30010\r\n30020\r\n\f";
  EnterCriticalSection(&context->instance->lock);
  EXPECT_TRUE(ApplyPrinterAnswer(context, answer, sizeof answer - 1));
  LeaveCriticalSection(&context->instance->lock);
  EXPECT_EQ(Word(program.view, SSB_PRIMARY), 10001u);
  EXPECT_EQ(Word(program.view, SSB_SECONDARY), 10006u);
  EXPECT_EQ(Word(program.view, SSB_ONLINE), 1u);
  const DWORD list[] = {10001, 10006, 0, 30010, 30020, 0, 0};
  EXPECT_EQ(Word(program.view, SSB_CODE_COUNT), 7u);
  for (DWORD i = 0; i < 7; ++i) EXPECT_EQ(Word(program.view, SSB_CODE_LIST + 4 * i), list[i]) << i;

  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_EQ(Word(program.view, SSB_JOB), 0u);
  memcpy(program.view + SSB_SHOW_WARNING, take, 4);
  EXPECT_TRUE(table_->pfnClosePort(port));
  // The program's view stays; the monitor has left the port.
  EXPECT_EQ(Word(program.view, SSB_PORT_OPEN), 0u);
  EXPECT_EQ(Word(program.view, SSB_SHOW_WARNING), 0u);
}

TEST_F(SharedBlock, BlockOfTheProgramIsKeptAndOneOfAnotherSizeIsRefused) {
  {
    ProgramView program("Global\\MorVane_R7120_MON_SHEARD_INF_USB001", true);
    ASSERT_NE(program.view, nullptr);
    DWORD size = SSB_SIZE, one = 1;
    memcpy(program.view + SSB_SIZE_WORD, &size, 4);
    memcpy(program.view + SSB_DATA_WRITTEN, &one, 4);
    memcpy(program.view + SSB_WARNING_MODE, "PerDoc", 7);
    HANDLE port = OpenPort(u"USB001");
    ASSERT_NE(port, nullptr);
    EXPECT_NE(static_cast<PortContext*>(port)->sharedBlock, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(program.view + SSB_WARNING_MODE), "PerDoc");
    EXPECT_EQ(Word(program.view, SSB_DATA_WRITTEN), 0u);
    EXPECT_TRUE(table_->pfnClosePort(port));
  }
  ProgramView other("Global\\MorVane_R7120_MON_SHEARD_INF_USB001", true);
  ASSERT_NE(other.view, nullptr);
  DWORD wrong = 1234;
  memcpy(other.view + SSB_SIZE_WORD, &wrong, 4);
  HANDLE port = OpenPort(u"USB001");
  ASSERT_NE(port, nullptr);  // the port works without the block
  auto* context = static_cast<PortContext*>(port);
  EXPECT_EQ(context->sharedBlock, nullptr);
  EXPECT_EQ(context->registryWriter, nullptr);
  EXPECT_EQ(Word(other.view, SSB_SIZE_WORD), 1234u);
  ASSERT_TRUE(StartDoc(port));
  EXPECT_TRUE(Write(port, "data"));
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

// Another program made the block first under the port's name, with the
// block's size in its first word but fewer bytes: the monitor refuses it as
// a block of another size, writes nothing into it, and the port works
// without it.
TEST_F(SharedBlock, BlockMadeSmallerByAnotherProgramIsRefused) {
  for (DWORD size : {4500u, 64u}) {
    ProgramView other("Global\\MorVane_R7120_MON_SHEARD_INF_USB001", true, size);
    ASSERT_NE(other.view, nullptr) << size;
    DWORD word = SSB_SIZE;
    memcpy(other.view + SSB_SIZE_WORD, &word, 4);
    std::vector<BYTE> before(other.view, other.view + size);
    HANDLE port = OpenPort(u"USB001");
    ASSERT_NE(port, nullptr) << size;
    auto* context = static_cast<PortContext*>(port);
    EXPECT_EQ(context->sharedBlock, nullptr) << size;
    EXPECT_EQ(context->registryWriter, nullptr) << size;
    EXPECT_FALSE(OpenSharedStatusBlock(context)) << size;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_BLOCK_LENGTH)) << size;
    ASSERT_TRUE(StartDoc(port, 1, u"A document name that would land in the block"));
    EXPECT_TRUE(Write(port, "data"));
    EXPECT_TRUE(table_->pfnEndDocPort(port));
    EXPECT_TRUE(table_->pfnClosePort(port));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), other.view)) << size;
  }
}

// The status monitor program holds the printer (a word of the block): a
// job's start waits for it to let go, two minutes at most, and then gives
// the job up as busy with the port below never started; a printer let go
// during the wait prints. The wait runs on the test clock.
TEST_F(SharedBlock, PrinterHeldByTheStatusProgramIsWaitedForTwoMinutesAtMost) {
  struct Case {
    const char* name;
    bool letGo;
  };
  for (const Case& c : {Case{"held throughout", false}, Case{"let go during the wait", true}}) {
    SCOPED_TRACE(c.name);
    ProgramView program("Global\\MorVane_R7120_MON_SHEARD_INF_USB001", true);
    ASSERT_NE(program.view, nullptr);
    DWORD size = SSB_SIZE, one = 1;
    memcpy(program.view + SSB_SIZE_WORD, &size, 4);
    memcpy(program.view + SSB_PRINTER_HELD, &one, 4);
    HANDLE port = OpenPort(u"USB001");
    ASSERT_NE(port, nullptr);
    const int startsBefore = Fake().starts;
    PlatformSetTestClock(TRUE);
    const DWORD begin = GetTickCount();
    std::thread program_([&] {
      if (!c.letGo) return;
      // Lets go once the job's start is waiting (it marks the job first).
      while (Word(program.view, SSB_JOB) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      DWORD zero = 0;
      memcpy(program.view + SSB_PRINTER_HELD, &zero, 4);
    });
    const BOOL started = StartDoc(port);
    const DWORD error = GetLastError();
    const DWORD waited = GetTickCount() - begin;
    program_.join();
    PlatformSetTestClock(FALSE);
    if (c.letGo) {
      EXPECT_TRUE(started);
      EXPECT_EQ(Fake().starts, startsBefore + 1);
      EXPECT_TRUE(Write(port, "data"));
      EXPECT_TRUE(table_->pfnEndDocPort(port));
    } else {
      EXPECT_FALSE(started);
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_BUSY));
      EXPECT_GE(waited, 120000u);
      EXPECT_EQ(Fake().starts, startsBefore);
      EXPECT_EQ(Word(program.view, SSB_JOB), 0u);
    }
    EXPECT_TRUE(table_->pfnClosePort(port));
  }
}

}  // namespace
