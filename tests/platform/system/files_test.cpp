// Files, folders, searches and the handle table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/open_files.h"
#include "tests/support/fresh_machine.h"

namespace {

using zdtest::FreshMachine;

// Checks the Win32-style file calls of the platform layer against real files in a machine folder
// of its own. Most fixtures build on FreshMachine, and many tests look at a result twice: once
// through the Windows call and once through the Linux file behind it, reached by Linux(path) or
// root_. The larger rule sets are tables, where a case struct feeds one parameterised test body
// and its name labels the test. Error codes are read directly after the call under test, since a
// later call may overwrite them. Open files are also recorded in the text table locks/openfiles
// under root_, which several tests damage, read or share between processes.
constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;
// Used for an open that must not be the cause of a refusal: with every kind of sharing granted, a
// sharing violation has to come from what the other handle withholds.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Gives each test an existing C:\Data and helpers that reach the same files from the Linux side,
// so that a Windows call is not checked merely by another Windows call.
class FilesTest : public FreshMachine {
 protected:
  // The base step comes first because the folder is made on the machine it sets up. When the
  // ASSERT fails here, googletest skips the test body, so no test runs without C:\Data.
  void SetUp() override {
    FreshMachine::SetUp();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  }

  // Opens the Linux file directly, so neither a share mode nor the open-file table can refuse it.
  // That lets a test look at contents while a Windows handle still holds the file. A file that
  // cannot be opened gives "<missing>", the text the disposition table expects where nothing may
  // have been created.
  std::string Read(const char16_t* path) const {
    std::ifstream in(Linux(path), std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Creates or truncates the file without a Windows handle, so it leaves no entry in the open-file
  // table. The temporary stream is closed at the end of the statement, so the text is on file
  // before the next call looks at it.
  void Write(const char16_t* path, const std::string& text) const {
    std::ofstream(Linux(path), std::ios::binary) << text;
  }

  // Takes a Linux path as it stands, with its exact case. This is what lets a test tell BEE.txt
  // from Bee.txt, which the Windows calls treat as one name.
  static bool Exists(const std::string& linux) {
    struct stat st;
    return stat(linux.c_str(), &st) == 0;
  }
};

// The last parameter carries attributes and FILE_FLAG_ values alike, as in CreateFileW. The caller
// owns the handle; one left open would go on affecting later opens of the same file through its
// share mode.
HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

// A short write counts as a failure even when WriteFile reports success, so callers need not
// compare the count themselves.
bool WriteText(HANDLE h, const std::string& text) {
  DWORD written = 0;
  return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// Reads on from the handle's current position, not from the start, in steps of up to 256 bytes.
// The end of the file shows as a successful read of zero bytes, which ends the loop; a failed read
// ends it too and returns what was gathered so far.
std::string ReadAll(HANDLE h) {
  std::string out;
  char buf[256];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  return out;
}

// ---------------------------------------------------------------------------
// Dispositions

enum class Before { Missing, Exists, ReadOnly, Folder, NoParent };

// One row: the state of the path before the call, how it is opened, and what must come back.
// lastError is checked on success too, because some dispositions succeed and still report
// ERROR_ALREADY_EXISTS.
struct DispositionCase {
  const char* name;
  Before before;
  DWORD disposition;
  DWORD access;
  bool opens;
  DWORD lastError;
  const char* after;  // contents once the handle wrote "new" and closed
};

// googletest finds this overload by argument lookup and prints the case's name in messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const DispositionCase& c, std::ostream* os) { *os << c.name; }

// FilesTest is not a parameterised fixture itself, so the parameter support is mixed in beside it
// instead of deriving from TestWithParam.
class FilesDispositionTest : public FilesTest, public ::testing::WithParamInterface<DispositionCase> {};

// Brings the path into the wanted state, opens it once, writes "new" if the handle may write, and
// then compares result, error and contents with the row.
TEST_P(FilesDispositionTest, ResultErrorAndContents) {
  const DispositionCase& c = GetParam();
  const char16_t* path = c.before == Before::NoParent ? u"C:\\Data\\Nope\\f.txt" : u"C:\\Data\\f.txt";
  if (c.before == Before::Exists || c.before == Before::ReadOnly) Write(u"C:\\Data\\f.txt", "old!");
  // The text has to be in place before this step, because the attribute takes away the write
  // permission of the Linux file that Write goes through.
  if (c.before == Before::ReadOnly) {
    ASSERT_TRUE(SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY));
  }
  if (c.before == Before::Folder) {
    ASSERT_TRUE(CreateDirectoryW(path, nullptr));
  }

  // A value that no row expects. Rows with lastError 0 therefore prove that a successful open
  // resets the error instead of leaving the old one standing.
  SetLastError(12345);
  HANDLE h = Open(path, c.access, 0, c.disposition);
  // Saved at once, as the writes and the close below may change the last error.
  DWORD error = GetLastError();
  EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
  EXPECT_EQ(error, c.lastError);
  if (h != INVALID_HANDLE_VALUE) {
    // A handle opened for reading leaves the contents alone, so such a row expects what was there
    // before the open.
    if (c.access & GENERIC_WRITE) {
      EXPECT_TRUE(WriteText(h, "new"));
    }
    EXPECT_TRUE(CloseHandle(h));
  }
  // A folder has no contents to compare, which is why the folder rows leave their last field
  // empty.
  if (c.before != Before::Folder) {
    // Always looks at f.txt directly in C:\Data, also for the rows whose path lies in a missing
    // folder; "<missing>" then shows that nothing was created there either.
    EXPECT_EQ(Read(u"C:\\Data\\f.txt"), c.after);
  }
}

// The four characters "old!" tell keeping from truncating: writing "new" over the first three
// leaves "new!", whereas a file emptied first ends as "new". So OPEN_EXISTING and OPEN_ALWAYS
// expect "new!", CREATE_ALWAYS and TRUNCATE_EXISTING "new". A refused open must leave "old!"
// untouched. The disposition 9 lies outside the defined values 1 to 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilesDispositionTest,
    ::testing::Values(
        DispositionCase{"CreateNewMissing", Before::Missing, CREATE_NEW, kRW, true, 0, "new"},
        DispositionCase{"CreateNewExisting", Before::Exists, CREATE_NEW, kRW, false, ERROR_FILE_EXISTS, "old!"},
        DispositionCase{"CreateAlwaysMissing", Before::Missing, CREATE_ALWAYS, GENERIC_WRITE, true, 0, "new"},
        DispositionCase{"CreateAlwaysExisting", Before::Exists, CREATE_ALWAYS, GENERIC_WRITE, true,
                        ERROR_ALREADY_EXISTS, "new"},
        DispositionCase{"CreateAlwaysReadOnly", Before::ReadOnly, CREATE_ALWAYS, GENERIC_WRITE, false,
                        ERROR_ACCESS_DENIED, "old!"},
        DispositionCase{"OpenExistingMissing", Before::Missing, OPEN_EXISTING, GENERIC_READ, false,
                        ERROR_FILE_NOT_FOUND, "<missing>"},
        DispositionCase{"OpenExistingKeepsTail", Before::Exists, OPEN_EXISTING, kRW, true, 0, "new!"},
        DispositionCase{"OpenExistingReadOnlyForRead", Before::ReadOnly, OPEN_EXISTING, GENERIC_READ, true, 0,
                        "old!"},
        DispositionCase{"OpenExistingReadOnlyForWrite", Before::ReadOnly, OPEN_EXISTING, GENERIC_WRITE, false,
                        ERROR_ACCESS_DENIED, "old!"},
        DispositionCase{"OpenAlwaysMissing", Before::Missing, OPEN_ALWAYS, GENERIC_WRITE, true, 0, "new"},
        DispositionCase{"OpenAlwaysExisting", Before::Exists, OPEN_ALWAYS, GENERIC_WRITE, true, ERROR_ALREADY_EXISTS,
                        "new!"},
        DispositionCase{"TruncateExisting", Before::Exists, TRUNCATE_EXISTING, GENERIC_WRITE, true, 0, "new"},
        DispositionCase{"TruncateMissing", Before::Missing, TRUNCATE_EXISTING, GENERIC_WRITE, false,
                        ERROR_FILE_NOT_FOUND, "<missing>"},
        DispositionCase{"TruncateNeedsWriteAccess", Before::Exists, TRUNCATE_EXISTING, GENERIC_READ, false,
                        ERROR_INVALID_PARAMETER, "old!"},
        DispositionCase{"BadDisposition", Before::Exists, 9, GENERIC_READ, false, ERROR_INVALID_PARAMETER, "old!"},
        DispositionCase{"FolderMissing", Before::NoParent, CREATE_ALWAYS, GENERIC_WRITE, false,
                        ERROR_PATH_NOT_FOUND, "<missing>"},
        DispositionCase{"FolderMissingOpen", Before::NoParent, OPEN_EXISTING, GENERIC_READ, false,
                        ERROR_PATH_NOT_FOUND, "<missing>"},
        DispositionCase{"FolderAsFile", Before::Folder, OPEN_EXISTING, GENERIC_READ, false, ERROR_ACCESS_DENIED,
                        ""},
        DispositionCase{"FolderCreateNew", Before::Folder, CREATE_NEW, GENERIC_WRITE, false, ERROR_FILE_EXISTS,
                        ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The Linux file system below can hold names that differ only in case, so matching them is the
// work of the platform layer, for existing files and for new ones.
TEST_F(FilesTest, NamesMatchWhateverTheirCase) {
  Write(u"C:\\Data\\f.txt", "abc");
  HANDLE h = Open(u"c:\\DATA\\F.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(h), "abc");
  CloseHandle(h);
  // Creating under another case opens the existing file rather than a twin.
  h = Open(u"C:\\data\\F.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(h);
  // Counts the entries of the Linux folder; the iterator leaves out "." and "..". A second file
  // under the other spelling would make this 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Linux(u"C:\\Data")),
                          std::filesystem::directory_iterator()),
            1);
}

// The attribute binds later opens, not the handle that created the file: that one may still write,
// while a second open for writing is refused.
TEST_F(FilesTest, ReadOnlyAttributeAtCreationStillLetsTheCreatorWrite) {
  HANDLE h = Open(u"C:\\Data\\ro.txt", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteText(h, "mine"));
  CloseHandle(h);
  EXPECT_EQ(Read(u"C:\\Data\\ro.txt"), "mine");
  // An exact comparison, so the archive mark must be there next to the requested read-only one and
  // nothing else may be set.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\ro.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(Open(u"C:\\Data\\ro.txt", GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// ---------------------------------------------------------------------------
// Share modes

struct ShareCase {
  const char* name;
  DWORD firstAccess, firstShare;
  DWORD secondAccess, secondShare;
  bool allowed;
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class FilesShareTest : public FilesTest, public ::testing::WithParamInterface<ShareCase> {};

// Opens the file twice with the row's modes, then repeats the second open after the first handle
// is gone.
TEST_P(FilesShareTest, SecondOpen) {
  const ShareCase& c = GetParam();
  Write(u"C:\\Data\\s.bin", "data");
  HANDLE first = Open(u"C:\\Data\\s.bin", c.firstAccess, c.firstShare, OPEN_EXISTING);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  // Spelled in another case on purpose: the share check has to recognise the same file whatever
  // the path looks like.
  HANDLE second = Open(u"C:\\DATA\\S.BIN", c.secondAccess, c.secondShare, OPEN_EXISTING);
  if (c.allowed) {
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    // Must be closed before the third open. In a row such as NoDataAccessFirst the second handle
    // shares nothing and would itself stand in the way of the repeat.
    CloseHandle(second);
  } else {
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  // Once the first handle is closed nothing stands in the way.
  ASSERT_TRUE(CloseHandle(first));
  // The same access and share as before must now succeed, which pins the earlier refusal on the
  // first handle and not on the request itself.
  second = Open(u"C:\\Data\\s.bin", c.secondAccess, c.secondShare, OPEN_EXISTING);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  CloseHandle(second);
}

// The check runs both ways: each handle's share must cover the other's access. In ExclusiveSecond
// the first handle shares everything, yet the second shares nothing while the first is reading, so
// it is refused. DeleterMustShareRead fails in the same direction, as the second open does not
// share the delete access already held. An access of 0 or FILE_READ_ATTRIBUTES takes no part, so
// it passes even against a share of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilesShareTest,
    ::testing::Values(
        ShareCase{"ReadersSharingRead", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        ShareCase{"WriterNotSharedByReader", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        ShareCase{"ReaderNotSharingTheWrite", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},
        ShareCase{"WriterAndReaderSharingBoth", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        ShareCase{"ExclusiveFirst", GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
        ShareCase{"ExclusiveSecond", GENERIC_READ, kShareAll, GENERIC_READ, 0, false},
        ShareCase{"NoDataAccessFirst", 0, 0, GENERIC_READ, 0, true},
        ShareCase{"NoDataAccessSecond", GENERIC_READ, 0, FILE_READ_ATTRIBUTES, 0, true},
        ShareCase{"TwoReadWriters", kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, kRW, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  true},
        ShareCase{"DeleteNotShared", GENERIC_READ, FILE_SHARE_READ, DELETE, kShareAll, false},
        ShareCase{"DeleteShared", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, DELETE, FILE_SHARE_READ, true},
        ShareCase{"DeleterMustShareRead", DELETE, kShareAll, GENERIC_READ, FILE_SHARE_READ, false}),
    [](const auto& info) { return std::string(info.param.name); });

// CREATE_ALWAYS empties an existing file, so the share check has to come before the truncation.
// Were the order reversed, the open would still fail but "cached" would be lost.
TEST_F(FilesTest, OverwriteUnderAReaderIsRefusedAndKeepsTheContents) {
  Write(u"C:\\Data\\cache.cah", "cached");
  HANDLE reader = Open(u"C:\\Data\\cache.cah", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(u"C:\\Data\\cache.cah", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Read(u"C:\\Data\\cache.cah"), "cached");
  CloseHandle(reader);
}

// Deleting or renaming a file needs FILE_SHARE_DELETE from the handle that has it open. The first
// half holds the file without it, the second half with it.
TEST_F(FilesTest, DeleteAndMoveHonourTheShareMode) {
  Write(u"C:\\Data\\held.txt", "held");
  HANDLE h = Open(u"C:\\Data\\held.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(u"C:\\Data\\held.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileW(u"C:\\Data\\held.txt", u"C:\\Data\\moved.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // An open file cannot be replaced either.
  Write(u"C:\\Data\\other.txt", "other");
  EXPECT_FALSE(MoveFileExW(u"C:\\Data\\other.txt", u"C:\\Data\\held.txt", MOVEFILE_REPLACE_EXISTING));
  // The held file is the target here, not the source, and the error differs: access denied instead
  // of a sharing violation.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);

  h = Open(u"C:\\Data\\held.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(DeleteFileW(u"C:\\Data\\held.txt"));
  // The name is gone at once although the handle is still open. A file opened with
  // FILE_FLAG_DELETE_ON_CLOSE behaves differently: its name stays until the last handle closes.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\held.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadAll(h), "held");  // the open handle still reads the file
  CloseHandle(h);
}

// The share check must see handles of other processes as well. A forked child holds the file
// exclusively while the parent tries it, and two pipes keep the steps in order.
TEST_F(FilesTest, ShareModesHoldAcrossProcesses) {
  Write(u"C:\\Data\\shared.dat", "x");
  // One pipe for each direction: the child reports on toParent that its open is done, and waits on
  // toChild until the parent has finished its checks.
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // Only the child runs this block. No googletest assertion is used in it, since a failure
  // recorded in the child would not reach the parent; the letter 'y' or 'n' carries the result
  // instead.
  if (child == 0) {
    HANDLE h = Open(u"C:\\Data\\shared.dat", GENERIC_READ, 0, OPEN_EXISTING);
    char ok = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
    (void)!write(toParent[1], &ok, 1);
    char go;
    (void)!read(toChild[0], &go, 1);
    _exit(0);  // ends without closing: the machine forgets its handles
  }
  char ok = 0;
  // Blocks until the child has tried its open. Without this wait the parent might get to the file
  // first and the refusals below would depend on timing.
  ASSERT_EQ(read(toParent[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  EXPECT_EQ(Open(u"C:\\Data\\shared.dat", GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(u"C:\\Data\\shared.dat"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Lets the child go on to its _exit. It has held the file up to this point, so all the refusals
  // above were met by a live process.
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  int status = 0;
  // The child must have ended before the next open, because its entry counts for as long as the
  // process exists.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A share of 0 clashes with any other handle that has data access, so success here means that
  // the dead child's entry no longer counts.
  HANDLE h = Open(u"C:\\Data\\shared.dat", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

// The table is a plain text file that other processes write too. An unreadable one must not block
// opens: the next open drops what it cannot parse and writes a clean table.
TEST_F(FilesTest, DamagedOpenFileTableIsRepaired) {
  std::string table = root_ + "/locks/openfiles";
  // Replaces the whole table with three bad lines: words, too few fields, and control characters.
  std::ofstream(table) << "garbage line\n1 2 3\n\x01\x02 nonsense\n";
  HANDLE h = Open(u"C:\\Data\\t.txt", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(table, text));
  std::vector<platform::OpenFileEntry> entries;
  // ParseOpenFileTable returns false as soon as a line had to be left out, so true means that the
  // rubbish is gone from the file, not just skipped in memory.
  EXPECT_TRUE(platform::ParseOpenFileTable(text, entries));
  ASSERT_EQ(entries.size(), 1u);
  // The single entry belongs to this process and records write access, so it is the open just made
  // and not a leftover of the damaged text.
  EXPECT_EQ(entries[0].pid, static_cast<uint32_t>(getpid()));
  EXPECT_EQ(entries[0].access, platform::kAccessWrite);
  CloseHandle(h);
  ASSERT_TRUE(platform::ReadWholeFile(table, text));
  EXPECT_TRUE(platform::ParseOpenFileTable(text, entries));
  // The vector still held one entry before this parse. Finding it empty shows both that the close
  // removed the line and that parsing replaces the vector's old contents.
  EXPECT_TRUE(entries.empty());
}

// ---------------------------------------------------------------------------
// Delete on close

TEST_F(FilesTest, DeleteOnCloseRemovesTheFileWithItsLastHandle) {
  const char16_t* path = u"C:\\Data\\doc.tmp";
  // Shares reading and deleting but not writing. Once the file is marked for deletion, a further
  // open has to share the delete, which the open below with only FILE_SHARE_READ does not.
  HANDLE first = Open(path, kRW, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteText(first, "temp"));
  // Another open must allow the delete.
  EXPECT_EQ(Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE second = Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  // This is the handle that carried the flag, yet closing it does not remove the file: the delete
  // stays pending for as long as the second handle is open.
  EXPECT_TRUE(CloseHandle(first));
  // Still there while the second handle is open, but no longer to be opened.
  EXPECT_NE(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The second handle goes on reading normally while the delete is pending; its pointer is still
  // at the start, so it gets the whole text.
  EXPECT_EQ(ReadAll(second), "temp");
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The delete belongs to the file and not to the name it was opened under, so after the rename it
// must take away b.tmp.
TEST_F(FilesTest, DeleteOnCloseFollowsARename) {
  // FILE_SHARE_DELETE is needed for the rename below, which would otherwise end in a sharing
  // violation.
  HANDLE h = Open(u"C:\\Data\\a.tmp", GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(MoveFileW(u"C:\\Data\\a.tmp", u"C:\\Data\\b.tmp"));
  EXPECT_NE(GetFileAttributesW(u"C:\\Data\\b.tmp"), INVALID_FILE_ATTRIBUTES);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\b.tmp"), INVALID_FILE_ATTRIBUTES);
}

// A process that ends without closing cannot carry out its own delete. The work falls to whichever
// process next goes through the open-file table.
TEST_F(FilesTest, DeleteOnCloseOfAProcessThatEnded) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = Open(u"C:\\Data\\child.tmp", GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    // _exit leaves the handle unclosed, which is the point of the test, and skips the exit
    // handlers inherited from the parent. The status tells the parent whether the open worked.
    _exit(h == INVALID_HANDLE_VALUE ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The next look at the table finds the process gone and finishes its delete.
  HANDLE h = Open(u"C:\\Data\\other.txt", GENERIC_WRITE, 0, CREATE_NEW);
  CloseHandle(h);
  // Nothing has touched child.tmp by name since the child ended; the open and close of another
  // file was enough to have it removed.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\child.tmp"), INVALID_FILE_ATTRIBUTES);
}

// Four threads compete for one file with a share of 0. An attempt may win or meet a sharing
// violation, but no third outcome is allowed.
TEST_F(FilesTest, ThreadsOpeningOneFileExclusively) {
  Write(u"C:\\Data\\x.bin", "x");
  std::atomic<int> opened{0}, refused{0}, other{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        HANDLE h = Open(u"C:\\Data\\x.bin", kRW, 0, OPEN_EXISTING);
        if (h != INVALID_HANDLE_VALUE) {
          // The counters are atomic because all the threads add to them through the lambda's
          // references.
          ++opened;
          CloseHandle(h);
        } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
          ++refused;
        } else {
          ++other;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads with 40 attempts each make 160. How they split depends on timing, so only the sum is
  // fixed.
  EXPECT_EQ(opened + refused, 160);
  EXPECT_EQ(other, 0);
  // Guards against a run in which everything was refused, for instance by an entry that was never
  // removed from the table.
  EXPECT_GT(opened, 0);
  // Every handle was closed: the table is empty again.
  std::string text;
  std::vector<platform::OpenFileEntry> entries;
  ASSERT_TRUE(platform::ReadWholeFile(root_ + "/locks/openfiles", text));
  EXPECT_TRUE(platform::ParseOpenFileTable(text, entries));
  EXPECT_TRUE(entries.empty());
}

// Closing a handle while another thread is inside ReadFile must be orderly: the close succeeds,
// and the reader sees an invalid handle at its next use.
TEST_F(FilesTest, CloseWhileAnotherThreadReads) {
  Write(u"C:\\Data\\r.bin", std::string(4096, 'r'));
  HANDLE h = Open(u"C:\\Data\\r.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::atomic<bool> started{false};
  // Filled in by the reader thread itself, because the last error is kept per thread and the main
  // thread could not ask for it.
  DWORD lastError = 0;
  std::thread reader([&] {
    char buf[64];
    DWORD n = 0;
    // Ends only when ReadFile fails, so the test would hang if reads went on succeeding after the
    // close.
    for (;;) {
      // Goes back to the start each round so that reads keep fetching data. After the close this
      // call fails as well, which does no harm: the ReadFile that follows ends the loop.
      SetFilePointer(h, 0, nullptr, FILE_BEGIN);
      started = true;
      if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) break;
    }
    lastError = GetLastError();
  });
  while (!started) std::this_thread::yield();
  EXPECT_TRUE(CloseHandle(h));
  // lastError is an ordinary variable, so it may be read only after the join.
  reader.join();
  EXPECT_EQ(lastError, static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// ---------------------------------------------------------------------------
// Reading, writing and the file pointer

TEST_F(FilesTest, ReadAndWriteCheckTheHandle) {
  Write(u"C:\\Data\\rw.txt", "hello");
  HANDLE reader = Open(u"C:\\Data\\rw.txt", GENERIC_READ, kShareAll, OPEN_EXISTING);
  HANDLE writer = Open(u"C:\\Data\\rw.txt", GENERIC_WRITE, kShareAll, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  char buf[8];
  // Starts at a value no read here could return, so the later check for 0 proves that the count is
  // reset even when the call fails.
  DWORD n = 99;
  OVERLAPPED ov{};
  // These handles were opened without FILE_FLAG_OVERLAPPED, and an OVERLAPPED is turned down for
  // reading and writing alike.
  EXPECT_FALSE(ReadFile(reader, buf, sizeof buf, &n, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(n, 0u);
  // The handle is valid but lacks the access, which gives access denied; a value that names no
  // handle gives ERROR_INVALID_HANDLE further down.
  EXPECT_FALSE(ReadFile(writer, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(WriteFile(reader, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(WriteFile(writer, "x", 1, &n, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The refused calls above must not have moved the pointer: this read asks for 8 bytes and gets
  // the whole of "hello", which is 5.
  EXPECT_TRUE(ReadFile(reader, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "hello");
  EXPECT_TRUE(ReadFile(reader, buf, sizeof buf, &n, nullptr));  // the end: success, nothing read
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x12345678), buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(reader);
  CloseHandle(writer);
}

// The distance is split as SetFilePointer takes it, in a low part and an optional high part.
// withHigh decides whether the high part is passed at all, since a null pointer changes the rules
// for large positions.
struct SeekCase {
  const char* name;
  LONG low;
  bool withHigh;
  LONG high;
  DWORD method;
  DWORD result;      // returned low part
  LONG highAfter;    // *high after the call (when given)
  DWORD lastError;
  int64_t position;  // file pointer afterwards
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

class FilesSeekTest : public FilesTest, public ::testing::WithParamInterface<SeekCase> {};

// Each row starts at position 40 in a file of 100 bytes, so relative and end-based moves can be
// worked out from those two numbers.
TEST_P(FilesSeekTest, MovesThePointer) {
  const SeekCase& c = GetParam();
  Write(u"C:\\Data\\seek.bin", std::string(100, 'x'));
  HANDLE h = Open(u"C:\\Data\\seek.bin", GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_EQ(SetFilePointer(h, 40, nullptr, FILE_BEGIN), 40u);
  LONG high = c.high;
  // Callers need the last error to tell a failure from a genuine low part of 0xFFFFFFFF, so a
  // successful move must clear it. A leftover 777 would show that it did not.
  SetLastError(777);
  DWORD result = SetFilePointer(h, c.low, c.withHigh ? &high : nullptr, c.method);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(GetLastError(), c.lastError);
  if (c.withHigh) {
    EXPECT_EQ(high, c.highAfter);
  }
  LARGE_INTEGER zero{}, now{};
  // Moving by zero from the current position returns the position without changing it. For the
  // failed rows this must still be 40.
  ASSERT_TRUE(SetFilePointerEx(h, zero, &now, FILE_CURRENT));
  EXPECT_EQ(now.QuadPart, c.position);
  CloseHandle(h);
}

// From 40, -15 gives 25 and -41 gives -1, which is refused. From the end, -1 gives 99 and 500
// gives 600, as a pointer may pass the end. High 1 with low 16 is 0x100000010. High -1 with low
// -50 is the 64-bit number -50, again below zero. 100 + 0x7FFFFFFF is 0x80000063, which still fits
// an unsigned 32-bit result and so needs no high part.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilesSeekTest,
    ::testing::Values(SeekCase{"Begin", 10, false, 0, FILE_BEGIN, 10, 0, 0, 10},
                      SeekCase{"CurrentBack", -15, false, 0, FILE_CURRENT, 25, 0, 0, 25},
                      SeekCase{"EndBack", -1, false, 0, FILE_END, 99, 0, 0, 99},
                      SeekCase{"PastTheEnd", 500, false, 0, FILE_END, 600, 0, 0, 600},
                      SeekCase{"Negative", -41, false, 0, FILE_CURRENT, INVALID_SET_FILE_POINTER, 0,
                               ERROR_NEGATIVE_SEEK, 40},
                      SeekCase{"HighPart", 16, true, 1, FILE_BEGIN, 16, 1, 0, 0x100000010LL},
                      SeekCase{"NegativeThroughHigh", -50, true, -1, FILE_CURRENT, INVALID_SET_FILE_POINTER, -1,
                               ERROR_NEGATIVE_SEEK, 40},
                      SeekCase{"Past2GbWithoutHigh", 0x7FFFFFFF, false, 0, FILE_END, 0x80000063u, 0, 0, 0x80000063LL},
                      SeekCase{"BadMethod", 0, false, 0, 7, INVALID_SET_FILE_POINTER, 0, ERROR_INVALID_PARAMETER, 40}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses a size of 0x100000005, just past 32 bits, so that the halves are easy to tell apart: high
// part 1, low part 5.
TEST_F(FilesTest, SizesPastFourGigabytes) {
  HANDLE h = Open(u"C:\\Data\\big.bin", kRW, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at;
  at.QuadPart = 0x100000005LL;
  ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));  // sparse: nothing is written
  DWORD high = 0;
  EXPECT_EQ(GetFileSize(h, &high), 5u);
  EXPECT_EQ(high, 1u);
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 0x100000005LL);
  // Without the high part a position past 4 GB cannot be told.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Shrinks the file to 2 bytes. The high part must then be written as 0, since the variable still
  // holds the 1 of the earlier call.
  at.QuadPart = 2;
  ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, &high), 2u);
  EXPECT_EQ(high, 0u);
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
}

TEST_F(FilesTest, FileTimesRoundTrip) {
  HANDLE h = Open(u"C:\\Data\\t.txt", kRW, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // 2020-01-02 03:04:05.5 UTC in 100 ns units since 1601.
  const uint64_t when = 132224078455000000ULL;
  // A FILETIME keeps the 64-bit count in two 32-bit halves, low half first.
  FILETIME ft{static_cast<DWORD>(when & 0xFFFFFFFF), static_cast<DWORD>(when >> 32)};
  // Only the write time is given; a null pointer leaves the matching time as it is.
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  FILETIME creation{}, access{}, write{};
  ASSERT_TRUE(GetFileTime(h, &creation, &access, &write));
  EXPECT_EQ(write.dwLowDateTime, ft.dwLowDateTime);
  EXPECT_EQ(write.dwHighDateTime, ft.dwHighDateTime);
  CloseHandle(h);
  struct stat st;
  ASSERT_EQ(stat(Linux(u"C:\\Data\\t.txt").c_str(), &st), 0);
  // The Linux side counts from 1970. Taking off the 116444736000000000 units between 1601 and 1970
  // leaves 15779342455000000, or 1577934245.5 seconds, hence the half second in the nanoseconds
  // below.
  EXPECT_EQ(st.st_mtim.tv_sec, 1577934245);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
  WIN32_FIND_DATAW fd;
  // A search for a plain name is a second way to the write time, and it must agree with the time
  // read through the handle.
  HANDLE find = FindFirstFileW(u"C:\\Data\\t.txt", &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.ftLastWriteTime.dwLowDateTime, ft.dwLowDateTime);
  FindClose(find);
  h = Open(u"C:\\Data\\t.txt", GENERIC_READ, 0, OPEN_EXISTING);
  // Setting times needs write access even though no contents change, so a handle opened for
  // reading is refused.
  EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &ft));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

// ---------------------------------------------------------------------------
// Attributes, copies and moves

TEST_F(FilesTest, AttributesOfAReadOnlyFile) {
  // Made from the Linux side with no attributes recorded, the file still has to show the archive
  // mark, like any ordinary new file.
  Write(u"C:\\Data\\r.txt", "keep");
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\r.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  // Sets the full attribute set instead of adding to it: the next check expects read-only alone,
  // without the archive mark.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\R.TXT", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\r.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  struct stat st;
  ASSERT_EQ(stat(Linux(u"C:\\Data\\r.txt").c_str(), &st), 0);
  // The attribute is mirrored in the Linux permissions: 0222 covers the write bits of owner, group
  // and others, and none may remain.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_FALSE(DeleteFileW(u"C:\\Data\\r.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Write(u"C:\\Data\\n.txt", "new");
  // A read-only target resists being replaced by a move and overwritten by a copy alike, even
  // though both calls ask for replacement. The check for "keep" afterwards shows that neither got
  // as far as touching it.
  EXPECT_FALSE(MoveFileExW(u"C:\\Data\\n.txt", u"C:\\Data\\r.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CopyFileW(u"C:\\Data\\n.txt", u"C:\\Data\\r.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Read(u"C:\\Data\\r.txt"), "keep");
  // FILE_ATTRIBUTE_NORMAL stands for "no other attribute". It is reported back as that value, not
  // as 0.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\r.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\r.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  // Writing marks it changed again.
  HANDLE h = Open(u"C:\\Data\\r.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteText(h, "k"));
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\r.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(DeleteFileW(u"C:\\Data\\r.txt"));

  EXPECT_EQ(GetFileAttributesW(u"C:\\Data"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // Two different failures: here only the last name is missing, while in the next query the folder
  // above it is missing too, which gives ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"C:\\None\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  WIN32_FILE_ATTRIBUTE_DATA data;
  Write(u"C:\\Data\\sz.txt", "12345");
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\Data\\sz.txt", GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

TEST_F(FilesTest, CopyFile) {
  Write(u"C:\\Data\\src.txt", "source");
  Write(u"C:\\Data\\dst.txt", "target");
  // TRUE as the last argument means the copy must fail if the target exists, and the target has to
  // keep its text.
  EXPECT_FALSE(CopyFileW(u"C:\\Data\\src.txt", u"C:\\Data\\dst.txt", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Read(u"C:\\Data\\dst.txt"), "target");
  EXPECT_TRUE(CopyFileW(u"C:\\Data\\src.txt", u"C:\\Data\\dst.txt", FALSE));
  EXPECT_EQ(Read(u"C:\\Data\\dst.txt"), "source");
  EXPECT_FALSE(CopyFileW(u"C:\\Data\\none.txt", u"C:\\Data\\x.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A file copied onto itself must be refused before the target is emptied, or its contents would
  // be lost.
  EXPECT_FALSE(CopyFileW(u"C:\\Data\\src.txt", u"C:\\Data\\src.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Read(u"C:\\Data\\src.txt"), "source");
  // The copy keeps the write time and the read-only attribute.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\src.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(CopyFileW(u"C:\\Data\\src.txt", u"C:\\Data\\new.txt", TRUE));
  // Masked to the one bit that matters here, so the archive mark may be set or not.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\new.txt") & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  struct stat a, b;
  ASSERT_EQ(stat(Linux(u"C:\\Data\\src.txt").c_str(), &a), 0);
  ASSERT_EQ(stat(Linux(u"C:\\Data\\new.txt").c_str(), &b), 0);
  // Whole seconds alone could agree by chance when source and copy are made in quick succession,
  // so the nanoseconds are compared as well.
  EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
  EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
}

TEST_F(FilesTest, MoveFile) {
  Write(u"C:\\Data\\a.txt", "a");
  Write(u"C:\\Data\\b.txt", "b");
  EXPECT_FALSE(MoveFileW(u"C:\\Data\\a.txt", u"C:\\Data\\b.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The target is named in another case and must still be found and replaced, not put next to
  // b.txt as a second file.
  EXPECT_TRUE(MoveFileExW(u"C:\\Data\\a.txt", u"C:\\Data\\B.TXT", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read(u"C:\\Data\\b.txt"), "a");
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\a.txt"), INVALID_FILE_ATTRIBUTES);
  // A change of case only renames the file itself.
  EXPECT_TRUE(MoveFileW(u"C:\\Data\\b.txt", u"C:\\Data\\Bee.txt"));
  // Source and target are the same file here, so the existing-target check must not refuse the
  // move. The source is also spelled differently from the name on disk, Bee.txt.
  EXPECT_TRUE(MoveFileW(u"C:\\Data\\bee.txt", u"C:\\Data\\BEE.txt"));
  // Looks at the Linux folder with exact names, because any Windows query would accept both
  // spellings.
  EXPECT_TRUE(Exists(root_ + "/drive/Data/BEE.txt"));
  EXPECT_FALSE(Exists(root_ + "/drive/Data/Bee.txt"));
  EXPECT_FALSE(MoveFileW(u"C:\\Data\\none", u"C:\\Data\\x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A missing target folder gives ERROR_PATH_NOT_FOUND, unlike the missing source above, which
  // gives ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(MoveFileW(u"C:\\Data\\BEE.txt", u"C:\\Nowhere\\x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Folders move too.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\Sub", nullptr));
  EXPECT_TRUE(MoveFileW(u"C:\\Data\\Sub", u"C:\\Data\\Sub2"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\Sub2"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

// Delayed moves are only written to a list. The files stay as they are until PerformPendingMoves
// works through it.
TEST_F(FilesTest, MoveDelayedUntilRestart) {
  Write(u"C:\\Data\\new.dll", "new");
  Write(u"C:\\Data\\old.dll", "old");
  Write(u"C:\\Data\\gone.tmp", "x");
  EXPECT_TRUE(MoveFileExW(u"C:\\Data\\new.dll", u"C:\\Data\\old.dll",
                          MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  // With the delay flag a null target means "delete at restart", and the list stores it as an
  // empty target. Without the flag a null target is an invalid parameter.
  EXPECT_TRUE(MoveFileExW(u"C:\\Data\\gone.tmp", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_FALSE(MoveFileExW(u"C:\\Data\\gone.tmp", nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Read(u"C:\\Data\\old.dll"), "old");
  std::vector<platform::PendingMove> moves;
  ASSERT_TRUE(platform::ReadPendingMoves(moves));
  ASSERT_EQ(moves.size(), 2u);
  // Entries are kept in the order of the calls and with their Windows paths.
  EXPECT_EQ(moves[0].source, u"C:\\Data\\new.dll");
  EXPECT_EQ(moves[0].target, u"C:\\Data\\old.dll");
  EXPECT_TRUE(moves[1].target.empty());
  // Plays the part of the restart. Afterwards the list must be empty, or the same moves would be
  // tried again the next time.
  EXPECT_TRUE(platform::PerformPendingMoves());
  EXPECT_EQ(Read(u"C:\\Data\\old.dll"), "new");
  EXPECT_EQ(Read(u"C:\\Data\\gone.tmp"), "<missing>");
  ASSERT_TRUE(platform::ReadPendingMoves(moves));
  EXPECT_TRUE(moves.empty());
}

// ---------------------------------------------------------------------------
// Folders

TEST_F(FilesTest, CreateAndRemoveFolders) {
  EXPECT_FALSE(CreateDirectoryW(u"C:\\data", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // CreateDirectoryW makes one level at a time, so with A missing it refuses A\B.
  // SHCreateDirectoryExW, tested below, creates the parents as well.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Data\\A\\B", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\A", nullptr));
  Write(u"C:\\Data\\A\\f", "x");
  // The three refusals that follow keep the kinds apart: a folder with a file in it, a file given
  // to RemoveDirectoryW, and a folder given to DeleteFileW each have their own error.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data\\A"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data\\A\\f"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(DeleteFileW(u"C:\\Data\\A"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Emptying and removing A under other spellings works too; the last call then finds nothing
  // under that name.
  EXPECT_TRUE(DeleteFileW(u"C:\\Data\\a\\F"));
  EXPECT_TRUE(RemoveDirectoryW(u"c:\\data\\a"));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data\\A"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

struct MakeFoldersCase {
  const char* name;
  const char16_t* path;
  // Both the return value and the last error of the call; ERROR_SUCCESS also means that the folder
  // must exist afterwards.
  int result;
};

void PrintTo(const MakeFoldersCase& c, std::ostream* os) { *os << c.name; }

class FilesMakeFoldersTest : public FilesTest, public ::testing::WithParamInterface<MakeFoldersCase> {};

TEST_P(FilesMakeFoldersTest, Result) {
  const MakeFoldersCase& c = GetParam();
  // Needed by the two rows that run into a file; the others ignore it.
  Write(u"C:\\Data\\file", "x");
  SetLastError(0);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, c.path, nullptr), c.result);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.result));
  if (c.result == ERROR_SUCCESS) {
    EXPECT_EQ(GetFileAttributesW(c.path), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  }
}

// A file in the way is reported by its place: as the last name it gives ERROR_FILE_EXISTS, also
// when spelled "File", and in the middle of the path ERROR_PATH_NOT_FOUND. Forward slashes and a
// trailing one are accepted, but the path must begin with a drive, so "Data\rel" is a bad path
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilesMakeFoldersTest,
    ::testing::Values(MakeFoldersCase{"WithParents", u"C:\\ProgramData\\Morvane\\Drv\\ZDHK", ERROR_SUCCESS},
                      MakeFoldersCase{"ForwardSlashes", u"C:/Data/x/y/", ERROR_SUCCESS},
                      MakeFoldersCase{"Existing", u"c:\\DATA", ERROR_ALREADY_EXISTS},
                      MakeFoldersCase{"FileWithTheName", u"C:\\Data\\File", ERROR_FILE_EXISTS},
                      MakeFoldersCase{"FileInTheWay", u"C:\\Data\\file\\sub", ERROR_PATH_NOT_FOUND},
                      MakeFoldersCase{"Relative", u"Data\\rel", ERROR_BAD_PATHNAME},
                      MakeFoldersCase{"OtherDrive", u"D:\\x", ERROR_PATH_NOT_FOUND},
                      MakeFoldersCase{"BadName", u"C:\\Data\\a|b", ERROR_INVALID_NAME}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Searches

struct FindCase {
  const char* name;
  const char16_t* pattern;
  const char* found;  // names in order, joined by ','; nullptr: refused
  DWORD error;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FilesFindTest : public FilesTest, public ::testing::WithParamInterface<FindCase> {
 protected:
  // Builds one folder with a subfolder and seven files of two bytes each. The names mix upper and
  // lower case, so the expected lists test the matching and the order together; a file added here
  // changes several rows.
  void SetUp() override {
    FilesTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\Find", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\Find\\Sub", nullptr));
    for (const char16_t* f : {u"Alpha.cap", u"beta.CAP", u"gamma.txt", u"zw01.cap", u"ZW02.CAP", u"x", u"cap"})
      Write((std::u16string(u"C:\\Data\\Find\\") + f).c_str(), "12");
  }
};

TEST_P(FilesFindTest, Matches) {
  const FindCase& c = GetParam();
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(c.pattern, &data);
  // A row without a list expects the search to fail from the start, so there is no handle to step
  // or close.
  if (!c.found) {
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    return;
  }
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string names;
  do {
    if (!names.empty()) names += ',';
    names += platform::ToUtf8(data.cFileName);
    bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // No file in the test folder begins with a dot, so this picks out exactly the "." and ".."
    // entries, which must be marked as folders.
    bool dots = data.cFileName[0] == u'.';
    std::string found = platform::ToUtf8(data.cFileName);
    EXPECT_EQ(folder, dots || found == "Sub" || found == "Find") << platform::ToUtf8(data.cFileName);
    if (!folder) {
      EXPECT_EQ(data.nFileSizeLow, 2u);
    }
  } while (FindNextFileW(h, &data));
  // The loop also stops on any other failure of FindNextFileW; this makes sure that it stopped
  // because the names ran out.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  EXPECT_EQ(names, c.found);
}

// Results come sorted without regard to case: zw01.cap stands before ZW02.CAP, which plain
// character codes would reverse. "*.cap" leaves out the file "cap", which has no dot, while "*.*"
// matches names without one. "*a*.*p" needs an "a" before a dot, so zw01.cap, whose "a" follows
// its only dot, is not found. A path without a wildcard returns the name as stored, "Find" for
// "find".
INSTANTIATE_TEST_SUITE_P(
    Cases, FilesFindTest,
    ::testing::Values(
        FindCase{"Extension", u"C:\\Data\\Find\\*.cap", "Alpha.cap,beta.CAP,zw01.cap,ZW02.CAP", 0},
        FindCase{"PrefixAndExtension", u"c:\\data\\FIND\\ZW*.Cap", "zw01.cap,ZW02.CAP", 0},
        FindCase{"QuestionMarks", u"C:\\Data\\Find\\zw0?.cap", "zw01.cap,ZW02.CAP", 0},
        FindCase{"OneCharacter", u"C:\\Data\\Find\\?", ".,x", 0},  // "." is a name too
        FindCase{"Everything", u"C:\\Data\\Find\\*", ".,..,Alpha.cap,beta.CAP,cap,gamma.txt,Sub,x,zw01.cap,ZW02.CAP",
                 0},
        FindCase{"StarDotStar", u"C:/Data/Find/*.*", ".,..,Alpha.cap,beta.CAP,cap,gamma.txt,Sub,x,zw01.cap,ZW02.CAP",
                 0},
        FindCase{"StarInTheMiddle", u"C:\\Data\\Find\\*a*.*p", "Alpha.cap,beta.CAP", 0},
        FindCase{"ExactName", u"C:\\Data\\Find\\GAMMA.TXT", "gamma.txt", 0},
        FindCase{"TheFolderItself", u"C:\\Data\\find", "Find", 0},
        FindCase{"NoMatch", u"C:\\Data\\Find\\*.dat", nullptr, ERROR_FILE_NOT_FOUND},
        FindCase{"MissingFolder", u"C:\\Data\\Lost\\*", nullptr, ERROR_PATH_NOT_FOUND},
        FindCase{"TrailingBackslash", u"C:\\Data\\Find\\", nullptr, ERROR_FILE_NOT_FOUND},
        FindCase{"WildcardInFolder", u"C:\\Da*\\Find\\x", nullptr, ERROR_INVALID_NAME}),
    [](const auto& info) { return std::string(info.param.name); });

// File handles and search handles share one type in C++ but not their functions: each call must
// check the kind, and the wrong one must leave the handle usable, as the CloseHandle afterwards
// shows.
TEST_F(FilesTest, FindHandlesAreTheirOwnKind) {
  Write(u"C:\\Data\\f", "x");
  HANDLE file = Open(u"C:\\Data\\f", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_FALSE(FindClose(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  WIN32_FIND_DATAW data;
  EXPECT_FALSE(FindNextFileW(file, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(file));
  HANDLE find = FindFirstFileW(u"C:\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_NE(data.cFileName[0], u'.');  // the drive's root has no "." or ".."
  EXPECT_TRUE(FindClose(find));
  // The first FindClose ended the handle, so a repeat has to fail.
  EXPECT_FALSE(FindClose(find));
}

// ---------------------------------------------------------------------------
// The handle table

class CountingObject : public platform::HandleObject {
 public:
  // Holds only a pointer to the test's counter, so the count can still be read once the table is
  // done with the object. The counter must outlive every handle made from it.
  explicit CountingObject(int* closes) : closes_(closes) {}
  BOOL Close() override {
    ++*closes_;
    return TRUE;
  }

 private:
  int* closes_;
};

// Any HandleObject can go into the table, and CloseHandle must end it by calling its Close exactly
// once.
TEST(FilesHandleTableTest, OtherKindsShareCloseHandle) {
  // A starting point instead of an assumed 0, as other code in the process may hold handles of its
  // own.
  size_t before = platform::LiveHandleCount();
  int closes = 0;
  HANDLE a = platform::RegisterHandle(new CountingObject(&closes));
  HANDLE b = platform::RegisterHandle(new CountingObject(&closes));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  EXPECT_NE(a, b);
  EXPECT_EQ(platform::LiveHandleCount(), before + 2);
  EXPECT_NE(platform::LookupHandleOf<CountingObject>(a), nullptr);
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_EQ(closes, 1);
  // The second close must be caught by the table itself. The count staying at 1 shows that the
  // object's Close was not run again.
  EXPECT_FALSE(CloseHandle(a));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(platform::LookupHandle(a), nullptr);
  HANDLE c = platform::RegisterHandle(new CountingObject(&closes));
  EXPECT_NE(c, a);  // a closed value is not handed out again
  EXPECT_TRUE(CloseHandle(b));
  EXPECT_TRUE(CloseHandle(c));
  EXPECT_EQ(platform::LiveHandleCount(), before);
  // No object gives no handle, and the count was compared just before, so nothing was entered for
  // it.
  EXPECT_EQ(platform::RegisterHandle(nullptr), nullptr);
  // Neither value is ever a table entry, yet both reach CloseHandle easily after a failed open.
  // The cast gives both list elements the type HANDLE, which the loop needs.
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

// ---------------------------------------------------------------------------
// The system's folders and path names

struct FolderQueryCase {
  const char* name;
  // The functions under test take buffer and size in differing orders; the pointer gives them one
  // shape, size first, so a single test body serves them all.
  DWORD (*query)(DWORD size, LPWSTR buffer);
  const char16_t* expected;
};

void PrintTo(const FolderQueryCase& c, std::ostream* os) { *os << c.name; }

class FilesFolderQueryTest : public FreshMachine, public ::testing::WithParamInterface<FolderQueryCase> {};

// Follows the usual two-call pattern. A buffer that is too small returns the size needed with the
// terminator, a large enough one the length without it: for C:\Windows, 11 and then 10.
TEST_P(FilesFolderQueryTest, SizeFirst) {
  const FolderQueryCase& c = GetParam();
  std::u16string expected = c.expected;
  DWORD length = static_cast<DWORD>(expected.size());
  EXPECT_EQ(c.query(0, nullptr), length + 1);
  // Eight characters more than the text, all set to '#', so that writing too early or too far
  // leaves a visible trace.
  std::vector<WCHAR> buffer(length + 8, u'#');
  // One short: the size needed, and not a character written.
  EXPECT_EQ(c.query(length, buffer.data()), length + 1);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(c.query(length + 1, buffer.data()), length);
  EXPECT_EQ(std::u16string(buffer.data()), expected);
  // Index length holds the terminator, so length + 1 is the first character that must remain
  // untouched.
  EXPECT_EQ(buffer[length + 1], u'#');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilesFolderQueryTest,
    ::testing::Values(
        FolderQueryCase{"System", [](DWORD n, LPWSTR b) -> DWORD { return GetSystemDirectoryW(b, n); },
                        u"C:\\Windows\\System32"},
        FolderQueryCase{"Windows", [](DWORD n, LPWSTR b) -> DWORD { return GetWindowsDirectoryW(b, n); },
                        u"C:\\Windows"},
        FolderQueryCase{"SystemWindows", [](DWORD n, LPWSTR b) -> DWORD { return GetSystemWindowsDirectoryW(b, n); },
                        u"C:\\Windows"},
        FolderQueryCase{"Temp", [](DWORD n, LPWSTR b) -> DWORD { return GetTempPathW(n, b); },
                        u"C:\\Users\\User\\AppData\\Local\\Temp\\"},
        FolderQueryCase{"FullPath",
                        [](DWORD n, LPWSTR b) -> DWORD { return GetFullPathNameW(u"a/./b/../c.txt", n, b, nullptr); },
                        u"C:\\a\\c.txt"},
        FolderQueryCase{"ProfileDirectory",
                        [](DWORD n, LPWSTR b) -> DWORD {
                          // This function works differently: the size goes in and out through a
                          // pointer and the result is a BOOL. On success the size counts the
                          // terminator, so one is taken off; on failure it already is the size
                          // needed. That brings it in line with the other rows.
                          DWORD size = n;
                          return GetUserProfileDirectoryW(nullptr, b, &size) ? size - 1 : size;
                        },
                        u"C:\\Users\\User"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FullPathCase {
  const char* name;
  const char16_t* in;
  const char16_t* out;
  // Counted in characters of the result, not of the input, since the resolved path may be longer
  // or shorter.
  int filePart;  // offset of the file part, -1: none
};

void PrintTo(const FullPathCase& c, std::ostream* os) { *os << c.name; }

// Needs no machine folder, because the call works on the text of the path alone; none of these
// files has to exist.
class FilesFullPathTest : public ::testing::TestWithParam<FullPathCase> {};

TEST_P(FilesFullPathTest, Resolves) {
  const FullPathCase& c = GetParam();
  WCHAR buffer[MAX_PATH];
  // A marker that is neither null nor inside the buffer, so the null expected for a path without a
  // file part must have been written by the call.
  LPWSTR part = reinterpret_cast<LPWSTR>(1);
  DWORD n = GetFullPathNameW(c.in, MAX_PATH, buffer, &part);
  // Builds the string from the returned length and not up to the terminator, which checks the
  // return value as well.
  EXPECT_EQ(std::u16string(buffer, n), c.out);
  if (c.filePart < 0)
    EXPECT_EQ(part, nullptr);
  else
    EXPECT_EQ(part, buffer + c.filePart);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilesFullPathTest,
    ::testing::Values(FullPathCase{"Absolute", u"C:\\Windows\\win.ini", u"C:\\Windows\\win.ini", 11},
                      FullPathCase{"Dots", u"c:/a/./b/../c.txt", u"C:\\a\\c.txt", 5},
                      FullPathCase{"Relative", u"rel\\x", u"C:\\rel\\x", 7},
                      FullPathCase{"Rooted", u"\\top", u"C:\\top", 3},
                      FullPathCase{"TrailingSeparator", u"C:\\dir\\", u"C:\\dir\\", -1},
                      FullPathCase{"Wildcards", u"d:\\x\\*.cap", u"D:\\x\\*.cap", 5},
                      FullPathCase{"NeverAboveRoot", u"C:\\..\\..\\x", u"C:\\x", 3},
                      FullPathCase{"Network", u"\\\\server\\share\\f", u"\\\\server\\share\\f", 15}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShellFolderCase {
  const char* name;
  int csidl;
  HRESULT result;
  const char16_t* path;
};

void PrintTo(const ShellFolderCase& c, std::ostream* os) { *os << c.name; }

class FilesShellFolderTest : public FreshMachine, public ::testing::WithParamInterface<ShellFolderCase> {};

TEST_P(FilesShellFolderTest, Path) {
  const ShellFolderCase& c = GetParam();
  WCHAR path[MAX_PATH];
  // With a marker in the first place, the empty string expected for an unknown folder number
  // proves that the buffer was cleared on failure.
  path[0] = u'#';
  EXPECT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path), c.result);
  EXPECT_EQ(std::u16string(path), c.path);
  if (c.result == S_OK) {
    // By default the call returns only folders that are there, so a successful result must name an
    // existing one.
    EXPECT_EQ(GetFileAttributesW(path), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilesShellFolderTest,
    ::testing::Values(ShellFolderCase{"CommonAppData", CSIDL_COMMON_APPDATA, S_OK, u"C:\\ProgramData"},
                      ShellFolderCase{"LocalAppData", CSIDL_LOCAL_APPDATA, S_OK, u"C:\\Users\\User\\AppData\\Local"},
                      ShellFolderCase{"AppData", CSIDL_APPDATA | CSIDL_FLAG_CREATE, S_OK,
                                      u"C:\\Users\\User\\AppData\\Roaming"},
                      ShellFolderCase{"Profile", CSIDL_PROFILE, S_OK, u"C:\\Users\\User"},
                      ShellFolderCase{"Windows", CSIDL_WINDOWS, S_OK, u"C:\\Windows"},
                      ShellFolderCase{"System", CSIDL_SYSTEM, S_OK, u"C:\\Windows\\System32"},
                      ShellFolderCase{"Unknown", 0x7F, E_INVALIDARG, u""}),
    [](const auto& info) { return std::string(info.param.name); });

class FilesProfileTest : public FreshMachine {
 protected:
  // The user name is state of the whole process and outlives the fixture. It is put back to
  // "User", the name the other tables have in their paths, before the base clears up.
  void TearDown() override {
    platform::SetCurrentUserName(u"User");
    FreshMachine::TearDown();
  }
};

TEST_F(FilesProfileTest, ProfileIsMadeOnFirstUseForTheCurrentUser) {
  platform::SetCurrentUserName(u"Tester");
  // Changing the name alone must not create anything; the profile comes with the first question
  // for it.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Users\\Tester"), INVALID_FILE_ATTRIBUTES);
  DWORD size = 0;
  // Even a call that fails for want of a buffer counts as first use: the folders checked below
  // exist only because of it.
  EXPECT_FALSE(GetUserProfileDirectoryW(nullptr, nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // C:\Users\Tester has 15 characters, and the terminator makes 16.
  EXPECT_EQ(size, 16u);  // C:\Users\Tester and the terminator
  for (const char16_t* folder : {u"C:\\Users\\Tester\\AppData\\Local\\Temp", u"C:\\Users\\Tester\\AppData\\Roaming",
                                 u"C:\\Users\\Tester\\Documents"})
    EXPECT_EQ(GetFileAttributesW(folder), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) << platform::ToUtf8(folder);

  // A folder removed later is not made again unless asked for.
  ASSERT_TRUE(RemoveDirectoryW(u"C:\\Users\\Tester\\AppData\\Roaming"));
  WCHAR path[MAX_PATH];
  // Three answers for one missing folder: the plain request fails, CSIDL_FLAG_DONT_VERIFY returns
  // the path without looking, and CSIDL_FLAG_CREATE makes the folder again.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, path), E_FAIL);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\Users\\Tester\\AppData\\Roaming");
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  EXPECT_EQ(GetFileAttributesW(path), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, nullptr), E_INVALIDARG);

  DWORD cch = MAX_PATH;
  EXPECT_TRUE(GetProfilesDirectoryW(path, &cch));
  EXPECT_EQ(std::u16string(path), u"C:\\Users");
  // On success too the size counts the terminator: 8 characters of C:\Users and one more.
  EXPECT_EQ(cch, 9u);
}

TEST_F(FilesTest, TemporaryFileNames) {
  WCHAR name[MAX_PATH];
  // Only the first three characters of the prefix are used, and the number is written in
  // hexadecimal, which gives zdp1A2B.TMP. A number other than 0 is returned as it was given.
  EXPECT_EQ(GetTempFileNameW(u"C:\\Data", u"zdprefix", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(std::u16string(name), u"C:\\Data\\zdp1A2B.TMP");
  EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);  // a given number makes no file

  WCHAR first[MAX_PATH], second[MAX_PATH];
  // With 0 the call picks a number itself and creates the file to reserve the name. That is why
  // the second call, made in the same way, must arrive at another name.
  UINT a = GetTempFileNameW(u"C:\\Data\\", u"ab", 0, first);
  UINT b = GetTempFileNameW(u"C:\\Data\\", u"ab", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(std::u16string(first), std::u16string(second));
  EXPECT_EQ(GetFileAttributesW(first), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  // These ten characters also show that the folder's trailing backslash was not doubled.
  EXPECT_EQ(std::u16string(first).substr(0, 10), u"C:\\Data\\ab");

  EXPECT_EQ(GetTempFileNameW(u"C:\\Lost", u"ab", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(FilesTest, FreeSpaceOfTheMachineFolder) {
  ULARGE_INTEGER caller{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\Data", &caller, &total, &free));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_GE(total.QuadPart, free.QuadPart);
  // The caller's share may be smaller than the free space, since a file system can hold blocks
  // back, but never larger.
  EXPECT_GE(free.QuadPart, caller.QuadPart);
  // The path and the two totals are optional; with a null path the current drive is meant.
  EXPECT_TRUE(GetDiskFreeSpaceExW(nullptr, &caller, nullptr, nullptr));
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"C:\\Lost", &caller, &total, &free));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FilesOpenFileTableTest, TextRoundTripAndDamagedLines) {
  std::vector<platform::OpenFileEntry> entries(2);
  // The path contains a space although the fields are separated by spaces, so it has to come last
  // and run to the end of the line.
  entries[0] = {12, 34, 5, 3, FILE_SHARE_READ, 1, 2049, 77, "/tmp/m/drive/a b.txt"};
  entries[1] = {13, 35, 6, 1, 7, 0, 2049, 78, "/tmp/m/drive/c"};
  std::string text = platform::FormatOpenFileTable(entries);
  std::vector<platform::OpenFileEntry> back;
  ASSERT_TRUE(platform::ParseOpenFileTable(text, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].path, "/tmp/m/drive/a b.txt");
  EXPECT_EQ(back[0].share, static_cast<uint32_t>(FILE_SHARE_READ));
  EXPECT_EQ(back[1].inode, 78u);
  text += "12 34 5 9 0 0 1 1 /x\n";   // access out of range
  text += "12 34 5 1 0 0 1 1 rel\n";  // not a Linux path
  // The first number does not fit into 32 bits and must be rejected, not cut down to some other
  // process number.
  text += "99999999999 1 1 1 0 0 1 1 /x\n";
  // False reports that lines were dropped, but the good ones are still delivered: two entries, not
  // five, and not four from adding to the earlier result.
  EXPECT_FALSE(platform::ParseOpenFileTable(text, back));
  EXPECT_EQ(back.size(), 2u);
  // The first handle shares nothing, so the second one's reading conflicts, whatever the second
  // shares. In the next check the first has no data access, and even two shares of 0 do not clash.
  EXPECT_TRUE(platform::SharesConflict(platform::kAccessRead, 0, platform::kAccessRead, FILE_SHARE_READ));
  EXPECT_FALSE(platform::SharesConflict(0, 0, platform::kAccessWrite, 0));
}

}  // namespace
