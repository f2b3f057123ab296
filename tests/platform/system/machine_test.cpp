// Mapping of the platform's paths into the machine folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/system/machine.h"
#include "tests/support/fresh_machine.h"

namespace {

using zdtest::FreshMachine;

// Checks how platform paths such as C:\Windows\System32 are canonicalised and mapped to files
// below a machine's root folder, and how the atomic write and the machine lock behave. The
// table-driven cases call CanonicalPath alone; the fixture cases start from a fresh machine at
// root_ and compare results with names below it. The chosen machine is shared by the whole
// process, so a case that makes a second machine, which also chooses it, must remove that one and
// choose root_ again before it ends.
struct CanonCase {
  const char* name;
  const char16_t* in;
  const char16_t* out;  // nullptr: refused
};

// GoogleTest finds this through argument-dependent lookup; without it a failing row would be
// printed as raw bytes.
void PrintTo(const CanonCase& c, std::ostream* os) { *os << c.name; }

class CanonicalPathTest : public ::testing::TestWithParam<CanonCase> {};

TEST_P(CanonicalPathTest, Canonicalises) {
  const CanonCase& c = GetParam();
  std::u16string out;
  bool ok = platform::CanonicalPath(c.in, out);
  // For a refused path just the return value counts; what is left in out is not checked.
  if (!c.out) {
    EXPECT_FALSE(ok);
  } else {
    ASSERT_TRUE(ok);
    EXPECT_EQ(out, std::u16string(c.out));
  }
}

// In C:\a\.\b\..\c the single dot drops out and the double dot removes b, which leaves C:\a\c. At
// the root a double dot has nothing to remove, so C:\..\..\x becomes C:\x. A trailing separator
// goes except in the root itself, and a relative name starts at C:\. The row's name becomes part
// of the test's name, so it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalPathTest,
    ::testing::Values(CanonCase{"Plain", u"C:\\Windows\\System32", u"C:\\Windows\\System32"},
                      CanonCase{"LowerDrive", u"c:\\windows", u"C:\\windows"},
                      CanonCase{"ForwardSlashes", u"C:/Windows/Temp/", u"C:\\Windows\\Temp"},
                      CanonCase{"DotsResolved", u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
                      CanonCase{"NeverAboveRoot", u"C:\\..\\..\\x", u"C:\\x"},
                      CanonCase{"RepeatedSeparators", u"C:\\\\a\\\\\\b", u"C:\\a\\b"},
                      CanonCase{"Root", u"C:\\", u"C:\\"},
                      CanonCase{"RelativeFromRoot", u"Windows\\win.ini", u"C:\\Windows\\win.ini"},
                      CanonCase{"OtherDrive", u"D:\\x", nullptr},
                      CanonCase{"Unc", u"\\\\server\\share\\x", nullptr},
                      CanonCase{"Wildcard", u"C:\\a*b", nullptr},
                      CanonCase{"ColonInName", u"C:\\a:b", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

class MachinePathTest : public FreshMachine {};

TEST_F(MachinePathTest, NewMachineHasStandardFolders) {
  struct stat st;
  for (const char16_t* dir : {platform::kWindowsDir, platform::kSystemDir, platform::kDriverDir,
                              platform::kCommonAppDataDir, platform::kUsersDir}) {
    std::string linux = Linux(dir);
    EXPECT_EQ(stat(linux.c_str(), &st), 0) << linux;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << linux;
  }
}

TEST_F(MachinePathTest, ExistingNamesMatchWhateverTheCase) {
  std::string linux;
  DWORD error = 0;
  ASSERT_TRUE(platform::MapPath(u"c:\\WINDOWS\\system32\\SPOOL\\Drivers\\X64\\3\\New.DAT", linux, error));
  // Folders that exist take the spelling they have on disk (WINDOWS becomes Windows), while the
  // file, which does not exist yet, keeps the spelling of the request.
  EXPECT_EQ(linux, root_ + "/drive/Windows/System32/spool/drivers/x64/3/New.DAT");
  // The file has to exist for the next lookup, which then finds New.DAT when asked for NEW.dat.
  std::ofstream(linux) << "x";
  std::string again;
  ASSERT_TRUE(platform::MapPath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\NEW.dat", again, error));
  EXPECT_EQ(again, linux);
  // Where two names differ only in case, the one written as given is it.
  std::ofstream(root_ + "/drive/Windows/System32/spool/drivers/x64/3/NEW.DAT") << "y";
  for (const char16_t* name : {u"New.DAT", u"NEW.DAT"}) {
    std::u16string path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    path += name;
    ASSERT_TRUE(platform::MapPath(path, again, error));
    EXPECT_EQ(again, root_ + "/drive/Windows/System32/spool/drivers/x64/3/" + platform::ToUtf8(name));
  }
}

TEST_F(MachinePathTest, RefusedPathsGiveThePlatformError) {
  std::string linux;
  DWORD error = 0;
  // A drive other than C: fails as a malformed name, while a null path below reports a path that
  // was not found.
  EXPECT_FALSE(platform::MapPath(u"D:\\file", linux, error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_FALSE(platform::MapPath(static_cast<const WCHAR*>(nullptr), linux, error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Uses no fixture, since that would choose a machine; the chosen root and the environment variable
// are both cleared.
TEST(MachineRootTest, NoMachineMeansNoPath) {
  PlatformSetMachineRoot(nullptr);
  unsetenv(ZD_MACHINE_ENV);
  std::string linux;
  DWORD error = 0;
  EXPECT_FALSE(platform::MapPath(u"C:\\Windows", linux, error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(MachinePathTest, AtomicWriteReplacesWholeFile) {
  std::string path = root_ + "/state";
  ASSERT_TRUE(platform::WriteFileAtomic(path, "first version", 13));
  // The second text is shorter on purpose: written over the first in place, it would leave "2ndst
  // version".
  ASSERT_TRUE(platform::WriteFileAtomic(path, "2nd", 3));
  std::string back;
  ASSERT_TRUE(platform::ReadWholeFile(path, back));
  EXPECT_EQ(back, "2nd");
}

TEST_F(MachinePathTest, MachineLockIsReentrantOnOneThread) {
  platform::MachineLock outer("test");
  ASSERT_TRUE(outer.held());
  // Taken while outer is still held, so a lock that did not know its own thread would block or
  // fail here.
  platform::MachineLock inner("test");
  EXPECT_TRUE(inner.held());
}

TEST_F(MachinePathTest, MachineLockExcludesAForkedChild) {
  // The lock's file stays open between holds; a child made by fork must
  // not share the parent's hold through it.
  { platform::MachineLock once("test"); }
  using Clock = std::chrono::steady_clock;
  pid_t pid = fork();
  if (pid == 0) {
    // Gives the parent time to take the lock first. The parent holds it for 400 ms, so the child
    // should wait about 300 ms; the limit of 150 ms leaves room for slow scheduling.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    platform::MachineLock lock("test");
    const auto waited = Clock::now() - start;
    // _exit skips destructors and GoogleTest's teardown, which belong to the parent; the exit
    // status carries the verdict.
    _exit(lock.held() && waited >= std::chrono::milliseconds(150) ? 0 : 1);
  }
  {
    // This scope must end before waitpid, or the parent would wait for a child that waits for the
    // parent's lock.
    platform::MachineLock held("test");
    ASSERT_TRUE(held.held());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child took the lock the parent held";
}

TEST_F(MachinePathTest, MachineLockIsTheChosenMachines) {
  // Held in one machine, the lock of the same name in another machine is
  // another lock (its own file).
  { platform::MachineLock once("test"); }
  const std::string other = zdtest::MakeMachine();
  ASSERT_FALSE(other.empty());
  {
    platform::MachineLock lock("test");
    EXPECT_TRUE(lock.held());
    struct stat st;
    // A lock that went on using the file opened for the first machine would not have created this
    // one.
    EXPECT_EQ(stat((other + "/locks/test").c_str(), &st), 0);
  }
  zdtest::RemoveMachine(other);
  ASSERT_TRUE(PlatformSetMachineRoot(root_.c_str()));
}

TEST_F(MachinePathTest, EveryThreadMapsIntoTheFolderChosenLast) {
  // A thread that has mapped paths in one machine maps into the next one
  // chosen, whichever thread chose it.
  auto mapped = [] {
    std::string linux;
    DWORD error = 0;
    return platform::MapPath(u"C:\\Windows", linux, error) ? linux : std::string("(not mapped)");
  };
  const std::string before = mapped();
  // The two promises fix the order: the reader maps once in the old machine, then waits until the
  // chooser thread has finished, then maps again.
  std::promise<void> readFirst, chosen;
  std::string first, second, other;
  std::thread reader([&] {
    first = mapped();
    readFirst.set_value();
    chosen.get_future().wait();
    second = mapped();
  });
  readFirst.get_future().wait();
  std::thread chooser([&] { other = zdtest::MakeMachine(); });  // chooses it on its own thread
  chooser.join();
  chosen.set_value();
  reader.join();
  const std::string after = mapped();
  // The checks come after both joins, because an ASSERT that returned earlier would destroy a
  // joinable std::thread and terminate the program.
  ASSERT_FALSE(other.empty());
  zdtest::RemoveMachine(other);
  ASSERT_TRUE(PlatformSetMachineRoot(root_.c_str()));
  // rfind with position 0 matches at the start alone, so this tests for a prefix.
  EXPECT_EQ(before.rfind(root_ + "/", 0), 0u) << before;
  EXPECT_EQ(first.rfind(root_ + "/", 0), 0u) << first;
  EXPECT_EQ(second.rfind(other + "/", 0), 0u) << second;
  EXPECT_EQ(after.rfind(other + "/", 0), 0u) << after;
  EXPECT_EQ(mapped().rfind(root_ + "/", 0), 0u);
}

}  // namespace
