// The registry: keys, values, the size-first queries, enumeration, deletion,
// access rights, sharing between processes and damaged hive files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/system/machine.h"
#include "platform/system/registry.h"
#include "tests/support/fresh_machine.h"

namespace {

using zdtest::FreshMachine;

// Copies the UTF-16 code units as raw bytes with no terminator, so u"abc" gives 6 bytes. Sz adds
// the two zero bytes a stored string normally ends with; tests that want unterminated data call
// this one directly.
std::string Bytes(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}
// A string value as the platform's callers store it: with its terminator.
std::string Sz(std::u16string_view text) { return Bytes(text) + std::string(2, '\0'); }
// The bytes are in memory order, the same form in which a REG_DWORD's data goes to and comes back
// from the registry, so a value read back can be compared as a plain string.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
std::string Qword(ULONGLONG v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// The result of ReadWholeFile is dropped, so on failure the string holds whatever that call left
// in it. A test that depends on the content checks it first, as DamagedHiveFailsAndIsKept does
// with its saved copy.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

// Overwrites the file in place. The stream is a temporary that is flushed and closed at the end of
// the statement, so the next registry call meets the complete new content.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `body` in a child process and gives its exit code.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  // _exit leaves without running exit handlers or flushing stdio buffers inherited from the
  // parent. A plain return would let the child carry on through the rest of the test run as a
  // second copy of it.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no exit code can equal, so a crash can't be mistaken
  // for one of the numbered failures of the body.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Fixture for most tests here. Create and Open check success and hand their handles to keys_ for
// closing at the end; Set and Get move data as byte strings; SubkeyNames and ValueNames list a key
// through the enumeration calls. A test that closes one of these handles itself must also take it
// out of keys_.
class RegistryTest : public FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    // Taken before the test body runs, because some tests switch to other users and TearDown has
    // to return to this one.
    user_ = platform::CurrentUserName();
  }
  void TearDown() override {
    // Handles are closed and the user name put back before the base class tears down, while the
    // machine the handles belong to is still in place.
    for (HKEY h : keys_) RegCloseKey(h);
    platform::SetCurrentUserName(user_);
    FreshMachine::TearDown();
  }

  // Creates (or opens) a key below `root`; the fixture closes it.
  HKEY Create(const char16_t* path, REGSAM sam = KEY_ALL_ACCESS, HKEY root = HKEY_LOCAL_MACHINE) {
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // The handle is stored even if the call failed and left it null. TearDown then closes null,
    // which only returns ERROR_INVALID_HANDLE.
    keys_.push_back(h);
    return h;
  }
  HKEY Open(const char16_t* path, REGSAM sam = KEY_ALL_ACCESS, HKEY root = HKEY_LOCAL_MACHINE) {
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, path, 0, sam, &h), ERROR_SUCCESS);
    keys_.push_back(h);
    return h;
  }
  // Returns the error instead of checking it, so that the same helper serves calls expected to
  // succeed and calls expected to be refused. The size passed is exactly data.size(); nothing is
  // added for a terminator.
  static LONG Set(HKEY key, const char16_t* name, DWORD type, const std::string& data) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
  }
  static LONG SetDword(HKEY key, const char16_t* name, DWORD v) { return Set(key, name, REG_DWORD, Dword(v)); }
  // The value's data, or the error as text so that a failure reads well.
  static std::string Get(HKEY key, const char16_t* name, DWORD* type = nullptr) {
    // Tests using Get must keep their data within 512 bytes; anything longer comes back as the
    // text for ERROR_MORE_DATA instead of the data.
    BYTE buf[512];
    DWORD size = sizeof buf;
    LONG error = RegQueryValueExW(key, name, nullptr, type, buf, &size);
    // The number is the raw error code, so the "error 2" that some tests expect is
    // ERROR_FILE_NOT_FOUND, meaning the value isn't there.
    if (error != ERROR_SUCCESS) return "error " + std::to_string(error);
    return std::string(reinterpret_cast<char*>(buf), size);
  }
  static std::vector<std::u16string> SubkeyNames(HKEY key) {
    std::vector<std::u16string> names;
    WCHAR name[256];
    for (DWORD i = 0;; ++i) {
      // Must be set again on each round, since a successful call replaces it with the length of
      // the name just read. 256 leaves room for the longest key name, 255 characters, and its
      // terminator.
      DWORD cch = 256;
      // Any error ends the list, not just the end of the items. A handle without the enumerate
      // right therefore gives an empty list, so callers pass handles that may enumerate.
      if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, cch);
    }
    return names;
  }
  static std::vector<std::u16string> ValueNames(HKEY key) {
    std::vector<std::u16string> names;
    WCHAR name[256];
    // Same loop as SubkeyNames, for values. The buffer suits names of up to 255 characters,
    // although a value name may be as long as 16383.
    for (DWORD i = 0;; ++i) {
      DWORD cch = 256;
      if (RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, cch);
    }
    return names;
  }
  std::string MachineHive() const { return platform::RegistryHivePath(HKEY_LOCAL_MACHINE); }

  // Handles for TearDown to close, each listed once. Because closing a handle twice is an error,
  // tests that close one of them early clear or erase its entry.
  std::vector<HKEY> keys_;
  std::u16string user_;
};

// ---- keys --------------------------------------------------------------------

TEST_F(RegistryTest, CreateMakesParentsAndReportsDisposition) {
  HKEY h = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\Product\\Settings", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &h, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(h);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\Product\\Settings", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &h, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(h);
  // One call had to make Vendor, Product and Settings. Listing Vendor shows that the missing
  // levels became ordinary keys and that the second call added nothing beside Product.
  HKEY parent = Open(u"SOFTWARE\\Vendor");
  EXPECT_EQ(SubkeyNames(parent), std::vector<std::u16string>{u"Product"});
}

TEST_F(RegistryTest, OpenMissingKeyFailsAndClearsTheResult) {
  // A made-up non-null handle, so that the null found afterwards must have been written by the
  // failing call.
  HKEY h = reinterpret_cast<HKEY>(0x1234);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

// Lookups ignore case, while the spelling used at creation is what enumeration returns. The rule
// is checked for keys and values, for reading and writing, and for a create call that should find
// the existing key.
TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
  HKEY created = Create(u"SOFTWARE\\MixedCase\\Inner");
  ASSERT_EQ(SetDword(created, u"ValueName", 1), ERROR_SUCCESS);
  HKEY opened = Open(u"software\\MIXEDCASE\\inner");
  EXPECT_EQ(Get(opened, u"VALUENAME"), Dword(1));
  // Writing through another spelling replaces the value and keeps the first.
  ASSERT_EQ(SetDword(opened, u"valuename", 2), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(created), std::vector<std::u16string>{u"ValueName"});
  EXPECT_EQ(Get(created, u"ValueName"), Dword(2));
  HKEY software = Open(u"SOFTWARE");
  auto names = SubkeyNames(software);
  EXPECT_NE(std::find(names.begin(), names.end(), u"MixedCase"), names.end());
  DWORD disposition = 0;
  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\MIXEDcase", 0, nullptr, 0, KEY_READ, nullptr, &again,
                            &disposition),
            ERROR_SUCCESS);
  // Had case counted, MIXEDcase would have been a new key and the disposition REG_CREATED_NEW_KEY.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(again);
}

// One path handed to RegCreateKeyExW below SOFTWARE and the error it must give. The path is a
// std::u16string so that names at the length limit can be built by repetition.
struct PathCase {
  const char* name;
  std::u16string path;
  LONG create;  // result of RegCreateKeyExW under HKLM\SOFTWARE
};
// googletest finds PrintTo by argument-dependent lookup and uses it when it prints a parameter.
// Printing just the name keeps failure messages readable; the other case structs have the same
// helper.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class RegistryPathTest : public RegistryTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RegistryPathTest, CreateChecksThePath) {
  const PathCase& c = GetParam();
  HKEY software = Open(u"SOFTWARE");
  HKEY h = nullptr;
  EXPECT_EQ(RegCreateKeyExW(software, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            c.create);
  // Refused paths are expected to leave h null, so only a handle that was really given out is
  // closed.
  if (h) RegCloseKey(h);
  if (c.create == ERROR_SUCCESS) {
    EXPECT_EQ(RegOpenKeyExW(software, c.path.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);
  } else {
    // Classes is the one subkey SOFTWARE has on a new machine. A bad path must be refused as a
    // whole: for A\\B with an empty name in the middle, creating A before noticing the empty part
    // would leave a second entry here.
    EXPECT_EQ(SubkeyNames(software), std::vector<std::u16string>{u"Classes"});
  }
}

// A single trailing backslash is accepted, but a leading one or an empty part is a bad path. A
// name may have 255 characters and not 256, and that limit has its own error code. Dots have no
// special meaning: "..\\." names two nested keys. The closing lambda makes the case name part of
// the test name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryPathTest,
    ::testing::Values(PathCase{"Nested", u"A\\B\\C", ERROR_SUCCESS},
                      PathCase{"TrailingBackslash", u"A\\B\\", ERROR_SUCCESS},
                      PathCase{"LeadingBackslash", u"\\A", ERROR_BAD_PATHNAME},
                      PathCase{"EmptyNameInside", u"A\\\\B", ERROR_BAD_PATHNAME},
                      PathCase{"OnlyBackslash", u"\\", ERROR_BAD_PATHNAME},
                      PathCase{"LongestName", std::u16string(255, u'n'), ERROR_SUCCESS},
                      PathCase{"NameTooLong", std::u16string(256, u'n'), ERROR_INVALID_PARAMETER},
                      PathCase{"SpacesAndDots", u"VEK Color Utility\\..\\.", ERROR_SUCCESS}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, MachineRootHoldsOnlyItsStandardKeys) {
  HKEY h = nullptr;
  // The path has two missing levels, and the refusal comes from the first: NewTop would sit
  // directly under the machine root. Deeper keys are fine, as the tests that create below SOFTWARE
  // show.
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"NewTop\\Key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"HARDWARE"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM"), ERROR_ACCESS_DENIED);
  // Opened after the refused deletes, so this also shows that HARDWARE and SYSTEM survived them.
  for (const char16_t* name : {u"SOFTWARE", u"SYSTEM", u"HARDWARE"}) {
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, name, 0, KEY_READ, &h), ERROR_SUCCESS) << platform::ToUtf8(name);
    RegCloseKey(h);
  }
  // A user's hive takes new keys at its root.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"NewTop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

TEST_F(RegistryTest, HandlesAreCheckedAndClosedOnce) {
  HKEY h = Create(u"SOFTWARE\\Handles");
  // This test closes the handle itself. Left in the list, it would be closed again by TearDown.
  keys_.clear();
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  // A predefined root isn't an opened handle, so closing it succeeds and there is no matching open
  // to pair it with.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(h, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExW(reinterpret_cast<HKEY>(0x4321), u"x", 0, REG_NONE, nullptr, 0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegFlushKey(h), ERROR_INVALID_HANDLE);
  HKEY other = nullptr;
  // HKEY_USERS and HKEY_CURRENT_CONFIG are not among the roots served here. They are answered as
  // invalid handles, not as roots with missing keys.
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u".DEFAULT", 0, KEY_READ, &other), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_CONFIG, nullptr, 0, KEY_READ, &other), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, EmptySubkeyOpensTheSameKey) {
  HKEY key = Create(u"SOFTWARE\\Same");
  ASSERT_EQ(SetDword(key, u"v", 7), ERROR_SUCCESS);
  HKEY again = Open(u"", KEY_READ, key);
  // The Ex form gives a second handle with its own rights, here KEY_READ, which has to be closed
  // separately. Open has already added it to the list.
  EXPECT_NE(again, key);
  EXPECT_EQ(Get(again, u"v"), Dword(7));
  // The short forms give back the handle itself.
  HKEY shortForm = nullptr;
  // No new handle is made here, so shortForm must not be closed after this call or the next: that
  // would close key, which the fixture still closes later.
  EXPECT_EQ(RegOpenKeyW(key, nullptr, &shortForm), ERROR_SUCCESS);
  EXPECT_EQ(shortForm, key);
  EXPECT_EQ(RegCreateKeyW(key, u"", &shortForm), ERROR_SUCCESS);
  EXPECT_EQ(shortForm, key);
  // With a real name the short form does return a new handle, and from here on the test must close
  // it.
  ASSERT_EQ(RegCreateKeyW(key, u"Child", &shortForm), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(shortForm, u"w", 1), ERROR_SUCCESS);  // full access
  RegCloseKey(shortForm);
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Same\\Child", &shortForm), ERROR_SUCCESS);
  EXPECT_EQ(Get(shortForm, u"w"), Dword(1));
  RegCloseKey(shortForm);
}

TEST_F(RegistryTest, ClassesRootIsTheMachineClassesKey) {
  HKEY viaRoot = Create(u".zdx", KEY_ALL_ACCESS, HKEY_CLASSES_ROOT);
  ASSERT_EQ(Set(viaRoot, nullptr, REG_SZ, Sz(u"ZdFile")), ERROR_SUCCESS);
  HKEY viaMachine = Open(u"SOFTWARE\\Classes\\.zdx");
  // Written through one root with a null value name and read through the other with an empty one.
  // Both ways must reach the same key and the same default value.
  EXPECT_EQ(Get(viaMachine, u""), Sz(u"ZdFile"));
  // An empty subkey means the key of the handle itself, here Classes, which counts as a standard
  // key and can't be removed.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED);
}

// Each user has a hive, chosen by the current user name at the moment HKEY_CURRENT_USER is opened.
// A handle stays with the hive it was opened in, so switching users redirects later opens but not
// handles already held.
TEST_F(RegistryTest, CurrentUserHiveIsPerUser) {
  platform::SetCurrentUserName(u"Alice");
  HKEY alice = Create(u"Software\\Vendor", KEY_ALL_ACCESS, HKEY_CURRENT_USER);
  ASSERT_EQ(SetDword(alice, u"Owner", 1), ERROR_SUCCESS);

  platform::SetCurrentUserName(u"Bob");
  HKEY bob = nullptr;
  // Checked before Bob's key is created, so finding it missing shows that Alice's key isn't
  // visible to him.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Vendor", 0, KEY_READ, &bob), ERROR_FILE_NOT_FOUND);
  HKEY bobKey = Create(u"Software\\Vendor", KEY_ALL_ACCESS, HKEY_CURRENT_USER);
  ASSERT_EQ(SetDword(bobKey, u"Owner", 2), ERROR_SUCCESS);
  // A key opened while Alice was the user stays in Alice's hive.
  EXPECT_EQ(Get(alice, u"Owner"), Dword(1));

  platform::SetCurrentUserName(u"ALICE");  // user names are case-insensitive
  HKEY again = Open(u"Software\\Vendor", KEY_READ, HKEY_CURRENT_USER);
  EXPECT_EQ(Get(again, u"Owner"), Dword(1));

  EXPECT_NE(platform::RegistryHivePath(HKEY_CURRENT_USER), MachineHive());
  auto users = platform::RegistryUserNames();
  // Names are listed in lower case, however they were spelled when set. The user the test started
  // with isn't in the list, as nothing was changed in that hive.
  EXPECT_EQ(users, (std::vector<std::u16string>{u"alice", u"bob"}));
  // The machine hive is untouched by both.
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vendor", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, UserNamesWithAnyCharactersGetTheirOwnHive) {
  // Each name has something that could be awkward in a file name: a backslash and a space, a dot,
  // letters outside ASCII, and a percent sign, which could clash with an escaping scheme.
  const std::u16string names[] = {u"Dom\\Ann Lee", u"x.y", u"\u00e9t\u00e9", u"x%y"};
  for (const auto& name : names) {
    platform::SetCurrentUserName(name);
    HKEY h = Create(u"Software", KEY_ALL_ACCESS, HKEY_CURRENT_USER);
    ASSERT_EQ(Set(h, u"Name", REG_SZ, Sz(name)), ERROR_SUCCESS);
  }
  // A second pass after all the writes, because two names sharing one hive would only show once
  // the later write had replaced the earlier one's value.
  for (const auto& name : names) {
    platform::SetCurrentUserName(name);
    EXPECT_EQ(Get(Open(u"Software", KEY_READ, HKEY_CURRENT_USER), u"Name"), Sz(name));
  }
  auto users = platform::RegistryUserNames();
  EXPECT_EQ(users.size(), std::size(names));
  EXPECT_NE(std::find(users.begin(), users.end(), u"dom\\ann lee"), users.end());
}

// ---- access rights -------------------------------------------------------------

enum class Op { Query, Set, DeleteValue, EnumKeys, EnumValues, QueryInfo, CreateNewSubkey, OpenExistingSubkey };

// Pairs the access mask a handle is opened with and one operation tried through it. The same
// operation appears with different masks, so a case fails only on the rights and not on the call
// itself.
struct AccessCase {
  const char* name;
  REGSAM sam;
  Op op;
  LONG expected;
};
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class RegistryAccessTest : public RegistryTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(RegistryAccessTest, RightsOfTheHandleDecide) {
  const AccessCase& c = GetParam();
  HKEY setup = Create(u"SOFTWARE\\Rights\\Child");
  ASSERT_EQ(SetDword(setup, u"v", 1), ERROR_SUCCESS);
  // Opened with full access and kept apart from the handle under test, so the state can be read
  // afterwards even when that handle may not query or enumerate.
  HKEY parent = Create(u"SOFTWARE\\Rights");
  ASSERT_EQ(SetDword(parent, u"v", 1), ERROR_SUCCESS);
  HKEY key = Open(u"SOFTWARE\\Rights", c.sam);

  BYTE data[8];
  DWORD size = sizeof data;
  WCHAR name[32];
  DWORD cch = 32;
  HKEY sub = nullptr;
  // A value that none of the cases expects, so an operation missing from the switch would fail the
  // comparison.
  LONG result = -1;
  switch (c.op) {
    case Op::Query: result = RegQueryValueExW(key, u"v", nullptr, nullptr, data, &size); break;
    case Op::Set: result = SetDword(key, u"v", 2); break;
    case Op::DeleteValue: result = RegDeleteValueW(key, u"v"); break;
    case Op::EnumKeys: result = RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr); break;
    case Op::EnumValues: result = RegEnumValueW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr); break;
    case Op::QueryInfo:
      result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &size, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
      break;
    case Op::CreateNewSubkey:
      result = RegCreateKeyExW(key, u"New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr);
      break;
    case Op::OpenExistingSubkey:
      // The call is a create, but Child exists, so it only opens it and the create right isn't
      // needed. That is why KEY_READ succeeds here and is refused for New.
      result = RegCreateKeyExW(key, u"Child", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr);
      break;
  }
  if (sub) RegCloseKey(sub);
  EXPECT_EQ(result, c.expected);
  // A refused write changed nothing.
  if (c.expected == ERROR_ACCESS_DENIED) {
    // v was stored as 1 and Op::Set writes 2, so this catches a refused set that still wrote, and
    // also a refused delete, which would turn the result into "error 2".
    EXPECT_EQ(Get(parent, u"v"), Dword(1));
    EXPECT_EQ(SubkeyNames(parent), std::vector<std::u16string>{u"Child"});
  }
}

// Rights are separate, not ranked: KEY_WRITE can set and create but not query or enumerate, and
// KEY_SET_VALUE alone covers deleting a value but not creating a subkey. Generic rights and
// MAXIMUM_ALLOWED must be turned into key rights before the check, and a view flag such as
// KEY_WOW64_64KEY neither adds nor removes any.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryAccessTest,
    ::testing::Values(AccessCase{"ReadQueries", KEY_READ, Op::Query, ERROR_SUCCESS},
                      AccessCase{"ReadEnumeratesKeys", KEY_READ, Op::EnumKeys, ERROR_SUCCESS},
                      AccessCase{"ReadEnumeratesValues", KEY_READ, Op::EnumValues, ERROR_SUCCESS},
                      AccessCase{"ReadQueriesInfo", KEY_READ, Op::QueryInfo, ERROR_SUCCESS},
                      AccessCase{"ReadRefusesSet", KEY_READ, Op::Set, ERROR_ACCESS_DENIED},
                      AccessCase{"ReadRefusesDeleteValue", KEY_READ, Op::DeleteValue, ERROR_ACCESS_DENIED},
                      AccessCase{"ReadRefusesNewSubkey", KEY_READ, Op::CreateNewSubkey, ERROR_ACCESS_DENIED},
                      AccessCase{"ReadOpensExistingSubkey", KEY_READ, Op::OpenExistingSubkey, ERROR_SUCCESS},
                      AccessCase{"WriteSets", KEY_WRITE, Op::Set, ERROR_SUCCESS},
                      AccessCase{"WriteCreates", KEY_WRITE, Op::CreateNewSubkey, ERROR_SUCCESS},
                      AccessCase{"WriteRefusesQuery", KEY_WRITE, Op::Query, ERROR_ACCESS_DENIED},
                      AccessCase{"WriteRefusesEnumKeys", KEY_WRITE, Op::EnumKeys, ERROR_ACCESS_DENIED},
                      AccessCase{"QueryValueOnlyRefusesEnumKeys", KEY_QUERY_VALUE, Op::EnumKeys, ERROR_ACCESS_DENIED},
                      AccessCase{"SetValueOnlyDeletesValue", KEY_SET_VALUE, Op::DeleteValue, ERROR_SUCCESS},
                      AccessCase{"SetValueOnlyRefusesNewSubkey", KEY_SET_VALUE, Op::CreateNewSubkey,
                                 ERROR_ACCESS_DENIED},
                      AccessCase{"AllAccessWithViewSets", KEY_ALL_ACCESS | KEY_WOW64_64KEY, Op::Set, ERROR_SUCCESS},
                      AccessCase{"GenericReadRefusesSet", GENERIC_READ, Op::Set, ERROR_ACCESS_DENIED},
                      AccessCase{"GenericReadQueries", GENERIC_READ, Op::Query, ERROR_SUCCESS},
                      AccessCase{"MaximumAllowedDeletesValue", MAXIMUM_ALLOWED, Op::DeleteValue, ERROR_SUCCESS}),
    [](const auto& info) { return std::string(info.param.name); });

// Fixed numbers, because callers may pass or store the masks as plain integers. KEY_READ and
// KEY_WRITE share only the 0x20000 bit; their key-specific bits, 0x19 and 0x06, don't overlap,
// which is why neither kind of handle can do the other's work in the access cases above.
TEST(RegistryAccessMasks, HaveThePlatformValues) {
  EXPECT_EQ(KEY_READ, 0x20019);
  EXPECT_EQ(KEY_WRITE, 0x20006);
  EXPECT_EQ(KEY_EXECUTE, 0x20019);
  EXPECT_EQ(KEY_ALL_ACCESS, 0xF003F);
  EXPECT_EQ(KEY_WOW64_64KEY, 0x100);
  EXPECT_EQ(KEY_WOW64_32KEY, 0x200);
  // Compared at the full width of a pointer, so on a 64-bit build the upper half must be zero and
  // not a sign extension of the top bit.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(HKEY_LOCAL_MACHINE), 0x80000002u);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(HKEY_CURRENT_USER), 0x80000001u);
}

// ---- values: the size-first queries per type ------------------------------------

struct TypeCase {
  const char* name;
  DWORD type;
  std::string data;
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class RegistryValueTest : public RegistryTest, public ::testing::WithParamInterface<TypeCase> {};

// Stores one value and reads it through each route that reports its size: query, enumeration and
// key info. The rule they share is that the size is set to the full length both on success and on
// ERROR_MORE_DATA, and that a buffer too small is left as it was.
TEST_P(RegistryValueTest, QueriesFollowTheSizeFirstRules) {
  const TypeCase& c = GetParam();
  HKEY key = Create(u"SOFTWARE\\Values");
  ASSERT_EQ(Set(key, u"V", c.type, c.data), ERROR_SUCCESS);
  const DWORD size = static_cast<DWORD>(c.data.size());

  {
    SCOPED_TRACE("size only");
    // The odd starting type can't be left over from a correct answer, so seeing c.type means that
    // the call wrote it even without a data buffer.
    DWORD type = 0xdead, cb = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"V", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(cb, size);
    // With neither buffer nor size the call can still report the type, and succeeds.
    EXPECT_EQ(RegQueryValueExW(key, u"V", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  }
  if (size > 0) {
    SCOPED_TRACE("one byte short");
    // Filled with 0xCC and longer than the data, so a partial copy or a write past the end changes
    // the pattern.
    std::vector<BYTE> buf(size + 4, 0xCC);
    DWORD type = 0, cb = size - 1;
    EXPECT_EQ(RegQueryValueExW(key, u"V", nullptr, &type, buf.data(), &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, size);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(buf, std::vector<BYTE>(size + 4, 0xCC)) << "nothing is written";
  }
  {
    SCOPED_TRACE("exact and larger buffers");
    // The buffer has size + 4 bytes, so even with 3 extra the size passed stays inside it. For
    // Sz(u"Hello"), 12 bytes, the calls offer 12 and then 15 and must both report 12.
    for (DWORD extra : {0u, 3u}) {
      std::vector<BYTE> buf(size + 4, 0xCC);
      DWORD cb = size + extra;
      EXPECT_EQ(RegQueryValueExW(key, u"V", nullptr, nullptr, buf.data(), &cb), ERROR_SUCCESS);
      EXPECT_EQ(cb, size);
      // A byte-for-byte comparison: string data stored without a terminator must come back without
      // one. Only RegGetValueW adds terminators.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), size), c.data);
      EXPECT_EQ(buf[size], 0xCC) << "nothing past the data";
    }
  }
  {
    SCOPED_TRACE("enumeration");
    WCHAR name[8];
    std::fill(std::begin(name), std::end(name), u'#');
    // size is unsigned, so 0 - 1 would wrap to a huge buffer size. Empty data can't be one byte
    // short anyway, and the block below is skipped for it.
    DWORD cch = 8, type = 0, cb = size ? size - 1 : 0;
    std::vector<BYTE> buf(size + 1, 0xCC);
    if (size > 0) {
      EXPECT_EQ(RegEnumValueW(key, 0, name, &cch, nullptr, &type, buf.data(), &cb), ERROR_MORE_DATA);
      EXPECT_EQ(cb, size);
      EXPECT_EQ(buf, std::vector<BYTE>(size + 1, 0xCC));
      // The name would have fitted in its 8 characters. It still stays unwritten, because the call
      // fails as a whole when either buffer is too small.
      EXPECT_EQ(name[0], u'#');
    }
    // Both sizes are in and out parameters, so they are set again after the failed call. One extra
    // byte in buf keeps its pointer usable when the data is empty.
    cch = 8;
    cb = size;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &cch, nullptr, &type, buf.data(), &cb), ERROR_SUCCESS);
    EXPECT_EQ(cch, 1u);
    EXPECT_EQ(std::u16string(name), u"V");
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(cb, size);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), size), c.data);
  }
  {
    SCOPED_TRACE("info");
    DWORD maxData = 0;
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxData,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // V is the only value in this key, so the longest data is its own size.
    EXPECT_EQ(maxData, size);
  }
}

// Data is kept as given whatever the type says, including an unterminated string, REG_NONE with
// bytes and a type number that isn't a standard one. Literals with zero bytes inside carry an
// explicit length, because a conversion from a plain pointer would stop at the first: the
// multi-string counts 3 + 1 + 3 + 2 = 9 characters.
INSTANTIATE_TEST_SUITE_P(
    Types, RegistryValueTest,
    ::testing::Values(TypeCase{"Sz", REG_SZ, Sz(u"Hello")}, TypeCase{"EmptySz", REG_SZ, Sz(u"")},
                      TypeCase{"SzWithoutTerminator", REG_SZ, Bytes(u"abc")},
                      TypeCase{"ExpandSz", REG_EXPAND_SZ, Sz(u"%SystemRoot%\\x")},
                      TypeCase{"MultiSz", REG_MULTI_SZ, Bytes(std::u16string(u"one\0two\0\0", 9))},
                      TypeCase{"Dword", REG_DWORD, Dword(0x12345678)},
                      TypeCase{"Qword", REG_QWORD, Qword(0x0102030405060708ull)},
                      TypeCase{"Binary", REG_BINARY, std::string("\x00\x01\xfe\xff", 4)},
                      TypeCase{"EmptyBinary", REG_BINARY, std::string()},
                      TypeCase{"None", REG_NONE, std::string()},
                      TypeCase{"NoneWithData", REG_NONE, std::string("xyz")},
                      TypeCase{"OtherType", 0x4711, std::string("\x01\x02", 2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, ValueArgumentsAndMissingValues) {
  HKEY key = Create(u"SOFTWARE\\Args");
  DWORD cb = 4, reserved = 0;
  BYTE buf[4];
  EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, nullptr, buf, &cb), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, buf, &cb), ERROR_FILE_NOT_FOUND)
      << "an unset default value is missing";
  // The reserved pointer has to be null. The check comes before the lookup, since x doesn't exist
  // and the answer is still ERROR_INVALID_PARAMETER; the same holds for a buffer without a size on
  // the next line.
  EXPECT_EQ(RegQueryValueExW(key, u"x", &reserved, nullptr, buf, &cb), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
  // Null data is accepted only with a size of 0, as the REG_NONE calls below use it.
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  // The limit for a value name is 16383 characters, far above the 255 for a key name. One more is
  // refused and exactly the limit is stored.
  EXPECT_EQ(RegSetValueExW(key, std::u16string(16384, u'v').c_str(), 0, REG_NONE, nullptr, 0),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExW(key, std::u16string(16383, u'v').c_str(), 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"missing"), ERROR_FILE_NOT_FOUND);

  // NULL and "" both name the default value.
  ASSERT_EQ(Set(key, nullptr, REG_SZ, Sz(u"default")), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u""), Sz(u"default"));
  ASSERT_EQ(Set(key, u"", REG_SZ, Sz(u"again")), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, nullptr), Sz(u"again"));
  EXPECT_EQ(RegDeleteValueW(key, nullptr), ERROR_SUCCESS);
  // Deleting the default value makes it unset again; it doesn't turn into an empty string.
  EXPECT_EQ(Get(key, u""), "error 2");

  // A value may change its type.
  ASSERT_EQ(SetDword(key, u"t", 5), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"t", REG_SZ, Sz(u"five")), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(Get(key, u"t", &type), Sz(u"five"));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}

TEST_F(RegistryTest, CallsLeaveTheLastErrorAlone) {
  // These calls return their error directly. A marker no call would set by chance has to survive
  // one failing call and several successful ones.
  SetLastError(4242);
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  HKEY key = Create(u"SOFTWARE\\LastError");
  EXPECT_EQ(SetDword(key, u"v", 1), ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), 4242u);
}

TEST_F(RegistryTest, KeyAndValueShortcuts) {
  HKEY root = Create(u"SOFTWARE\\Shortcuts");
  DWORD one = 1;
  // The set form creates the missing keys Made and Here on the way. The delete form doesn't: for
  // Nowhere it reports that the key is missing.
  ASSERT_EQ(RegSetKeyValueW(root, u"Made\\Here", u"v", REG_DWORD, &one, sizeof one), ERROR_SUCCESS);
  HKEY made = Open(u"SOFTWARE\\Shortcuts\\Made\\Here", KEY_READ);
  EXPECT_EQ(Get(made, u"v"), Dword(1));
  EXPECT_EQ(RegDeleteKeyValueW(root, u"Made\\Here", u"v"), ERROR_SUCCESS);
  EXPECT_EQ(Get(made, u"v"), "error 2");
  EXPECT_EQ(RegDeleteKeyValueW(root, u"Nowhere", u"v"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegFlushKey(root), ERROR_SUCCESS);
}

// ---- RegGetValueW ----------------------------------------------------------------

struct GetCase {
  // One stored value read by RegGetValueW under a set of type flags. returned may differ from
  // stored, since terminators can be added; for failing cases returned and returnedType are not
  // looked at.
  const char* name;
  DWORD type;
  std::string stored;
  DWORD flags;
  LONG expected;
  std::string returned;  // when it succeeds
  DWORD returnedType;
};
void PrintTo(const GetCase& c, std::ostream* os) { *os << c.name; }

class RegistryGetValueTest : public RegistryTest, public ::testing::WithParamInterface<GetCase> {};

// Reads each value three ways: size only, with a 64-byte buffer, and with a buffer one byte too
// small. The flags decide first whether the type and length are allowed, and only then does the
// buffer size matter.
TEST_P(RegistryGetValueTest, RestrictsAndShapesTheData) {
  const GetCase& c = GetParam();
  HKEY key = Create(u"SOFTWARE\\Get\\Sub");
  ASSERT_EQ(Set(key, u"V", c.type, c.stored), ERROR_SUCCESS);
  HKEY parent = Open(u"SOFTWARE\\Get", KEY_READ);

  DWORD type = 0, cb = 0;
  // A size query has no buffer to be too small, so the case that fails with ERROR_MORE_DATA
  // succeeds here. Refusals by type, length or flags must come even without a buffer.
  EXPECT_EQ(RegGetValueW(parent, u"Sub", u"V", c.flags, &type, nullptr, &cb),
            c.expected == ERROR_MORE_DATA ? ERROR_SUCCESS : c.expected);
  std::vector<BYTE> buf(64, 0xCC);
  cb = static_cast<DWORD>(buf.size());
  LONG result = RegGetValueW(parent, u"Sub", u"V", c.flags, &type, buf.data(), &cb);
  EXPECT_EQ(result, c.expected);
  if (result == ERROR_SUCCESS) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), cb), c.returned);
    EXPECT_EQ(type, c.returnedType);
    // Size first, then a buffer one byte short.
    DWORD need = 0;
    // Uses the key's own handle with no subkey, the other way to name the same value. The size has
    // to count added terminators: abc stored in 6 bytes needs 8, so the 7 bytes offered next are
    // too few.
    EXPECT_EQ(RegGetValueW(key, nullptr, u"V", c.flags, nullptr, nullptr, &need), ERROR_SUCCESS);
    EXPECT_EQ(need, c.returned.size());
    if (need > 0) {
      std::vector<BYTE> small(need, 0xCC);
      DWORD cbSmall = need - 1;
      EXPECT_EQ(RegGetValueW(key, nullptr, u"V", c.flags, nullptr, small.data(), &cbSmall), ERROR_MORE_DATA);
      EXPECT_EQ(cbSmall, need);
      EXPECT_EQ(small, std::vector<BYTE>(need, 0xCC));
    }
  }
}

// A type outside the flags is ERROR_UNSUPPORTED_TYPE, while an allowed type of the wrong length is
// ERROR_DATATYPE_MISMATCH. RRF_RT_DWORD also takes binary data of exactly 4 bytes and reports it
// as REG_BINARY. Strings gain only the terminators they lack: an empty one grows from 0 to 2
// bytes, and the multi-string a from 2 to 6. RRF_RT_REG_EXPAND_SZ has to come with RRF_NOEXPAND,
// and flags that name no type are invalid.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryGetValueTest,
    ::testing::Values(
        GetCase{"DwordAsDword", REG_DWORD, Dword(9), RRF_RT_REG_DWORD, ERROR_SUCCESS, Dword(9), REG_DWORD},
        GetCase{"DwordAsAny", REG_DWORD, Dword(9), RRF_RT_ANY, ERROR_SUCCESS, Dword(9), REG_DWORD},
        GetCase{"DwordAsString", REG_DWORD, Dword(9), RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, "", 0},
        GetCase{"ShortDword", REG_DWORD, "\x01\x02", RRF_RT_REG_DWORD, ERROR_DATATYPE_MISMATCH, "", 0},
        GetCase{"FourBytesAsDword", REG_BINARY, "abcd", RRF_RT_DWORD, ERROR_SUCCESS, "abcd", REG_BINARY},
        GetCase{"ThreeBytesAsDword", REG_BINARY, "abc", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, "", 0},
        GetCase{"QwordAsQword", REG_QWORD, Qword(5), RRF_RT_QWORD, ERROR_SUCCESS, Qword(5), REG_QWORD},
        GetCase{"SzGetsTerminator", REG_SZ, Bytes(u"abc"), RRF_RT_REG_SZ, ERROR_SUCCESS, Sz(u"abc"), REG_SZ},
        GetCase{"SzKeepsTerminator", REG_SZ, Sz(u"abc"), RRF_RT_REG_SZ, ERROR_SUCCESS, Sz(u"abc"), REG_SZ},
        GetCase{"EmptySz", REG_SZ, "", RRF_RT_REG_SZ, ERROR_SUCCESS, Sz(u""), REG_SZ},
        GetCase{"MultiSzGetsBothTerminators", REG_MULTI_SZ, Bytes(u"a"), RRF_RT_REG_MULTI_SZ, ERROR_SUCCESS,
                Bytes(std::u16string(u"a\0\0", 3)), REG_MULTI_SZ},
        GetCase{"ExpandSzUnexpanded", REG_EXPAND_SZ, Sz(u"%X%"), RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS,
                Sz(u"%X%"), REG_EXPAND_SZ},
        GetCase{"ExpandSzNeedsNoExpand", REG_EXPAND_SZ, Sz(u"%X%"), RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER,
                "", 0},
        GetCase{"ExpandSzIsNotSz", REG_EXPAND_SZ, Sz(u"%X%"), RRF_RT_REG_SZ | RRF_NOEXPAND, ERROR_UNSUPPORTED_TYPE,
                "", 0},
        GetCase{"NoTypeFlags", REG_DWORD, Dword(1), RRF_NOEXPAND, ERROR_INVALID_PARAMETER, "", 0},
        GetCase{"TooLargeForBuffer", REG_BINARY, std::string(100, 'x'), RRF_RT_ANY, ERROR_MORE_DATA, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, GetValueZeroesTheBufferOnFailureWhenAsked) {
  HKEY key = Create(u"SOFTWARE\\Zero");
  ASSERT_EQ(SetDword(key, u"V", 1), ERROR_SUCCESS);
  BYTE buf[8];
  std::memset(buf, 0xCC, sizeof buf);
  DWORD cb = sizeof buf;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"V", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, nullptr, buf, &cb),
            ERROR_UNSUPPORTED_TYPE);
  // The whole buffer is cleared, all 8 bytes, and not just the 4 that the stored DWORD would have
  // filled.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), sizeof buf), std::string(8, '\0'));
  cb = sizeof buf;
  EXPECT_EQ(RegGetValueW(key, u"Missing", u"V", RRF_RT_ANY, nullptr, buf, &cb), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Missing", RRF_RT_ANY, nullptr, buf, &cb), ERROR_FILE_NOT_FOUND);
}

// ---- enumeration -----------------------------------------------------------------

TEST_F(RegistryTest, SubkeysEnumerateInNameOrderAndValuesInCreationOrder) {
  HKEY key = Create(u"SOFTWARE\\Order");
  for (const char16_t* name : {u"delta", u"Bravo", u"charlie", u"Alpha", u"_under", u"alpha2"}) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key, name, 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  // Case is ignored in the order. The underscore sorts after the letters: its code 0x5F lies above
  // Z at 0x5A but below a at 0x61, so names compare as if in upper case.
  EXPECT_EQ(SubkeyNames(key),
            (std::vector<std::u16string>{u"Alpha", u"alpha2", u"Bravo", u"charlie", u"delta", u"_under"}));

  for (const char16_t* name : {u"zeta", u"Alpha", u"mid"}) ASSERT_EQ(SetDword(key, name, 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"ALPHA", 2), ERROR_SUCCESS);  // keeps its place
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"zeta", u"Alpha", u"mid"}));
  // Overwriting keeps a value's position, but deleting it gives the position up: the new zeta goes
  // to the end.
  ASSERT_EQ(RegDeleteValueW(key, u"zeta"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"zeta", 3), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"Alpha", u"mid", u"zeta"}));
}

// Walks the buffer limits of the enumeration calls. The size passed in counts the terminator and
// the size returned doesn't, so the 5 letters of Five5 need 6 and report 5. On failure the size
// and the buffers stay as they were.
TEST_F(RegistryTest, EnumerationBuffersAndEnd) {
  HKEY key = Create(u"SOFTWARE\\Enum");
  HKEY sub = Create(u"SOFTWARE\\Enum\\Five5");
  (void)sub;
  ASSERT_EQ(SetDword(key, u"Six666", 1), ERROR_SUCCESS);

  WCHAR name[16];
  std::fill(std::begin(name), std::end(name), u'#');
  DWORD cch = 5;  // no room for the terminator
  FILETIME ft{};
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, &ft), ERROR_MORE_DATA);
  EXPECT_EQ(cch, 5u);
  EXPECT_EQ(name[0], u'#');
  cch = 6;
  WCHAR cls[4] = {u'#'};
  DWORD cchClass = 4;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &cch, nullptr, cls, &cchClass, &ft), ERROR_SUCCESS);
  EXPECT_EQ(cch, 5u);
  EXPECT_EQ(std::u16string(name), u"Five5");
  // Keys have no class here, so the class comes back as an empty string of length 0, written over
  // the marker.
  EXPECT_EQ(cls[0], u'\0');
  EXPECT_EQ(cchClass, 0u);
  // A FILETIME counts 100 ns steps from 1601, and its high half becomes nonzero after about 7
  // minutes, so any real time passes. Only a time that was never filled in gives 0.
  EXPECT_NE(ft.dwHighDateTime, 0u);
  cch = 16;
  EXPECT_EQ(RegEnumKeyExW(key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumKeyExW(key, 0, nullptr, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  // The older call takes the buffer size by value, so it can't report a length. The terminator
  // still counts: 5 is too small for Five5.
  EXPECT_EQ(RegEnumKeyW(key, 0, name, 16), ERROR_SUCCESS);
  EXPECT_EQ(RegEnumKeyW(key, 0, name, 5), ERROR_MORE_DATA);

  std::fill(std::begin(name), std::end(name), u'#');
  // Six666 needs 7 characters. The data buffer is large enough here, so this is the reverse of the
  // check in the value tests: a short name buffer alone must keep the data from being written too.
  cch = 6;
  DWORD cb = 4;
  BYTE data[4] = {0xCC, 0xCC, 0xCC, 0xCC};
  EXPECT_EQ(RegEnumValueW(key, 0, name, &cch, nullptr, nullptr, data, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cch, 6u);
  EXPECT_EQ(cb, 4u);
  EXPECT_EQ(name[0], u'#');
  EXPECT_EQ(data[0], 0xCC);
  cch = 7;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &cch, nullptr, nullptr, data, &cb), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Six666");
  cch = 16;
  EXPECT_EQ(RegEnumValueW(key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumValueW(key, 0, name, &cch, nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);

  // A second handle to a key that has neither subkeys nor values, so index 0 is already past the
  // end for both lists.
  HKEY empty = Create(u"SOFTWARE\\Enum\\Five5");
  cch = 16;
  EXPECT_EQ(RegEnumKeyExW(empty, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumValueW(empty, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, QueryInfoCountsAndLongestNames) {
  HKEY key = Create(u"SOFTWARE\\Info");
  Create(u"SOFTWARE\\Info\\abc");
  Create(u"SOFTWARE\\Info\\abcdefg");
  ASSERT_EQ(SetDword(key, u"n", 1), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"longer", REG_BINARY, std::string(40, 'x')), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, nullptr, REG_SZ, Sz(u"d")), ERROR_SUCCESS);

  // maxClass starts at 9 so that the 0 expected later has to come from the call.
  DWORD subkeys = 0, maxSubkey = 0, maxClass = 9, values = 0, maxValueName = 0, maxValue = 0, sd = 9;
  WCHAR cls[4] = {u'#'};
  DWORD cchClass = 4;
  FILETIME ft{};
  ASSERT_EQ(RegQueryInfoKeyW(key, cls, &cchClass, nullptr, &subkeys, &maxSubkey, &maxClass, &values, &maxValueName,
                             &maxValue, &sd, &ft),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 2u);
  // Lengths are in characters without the terminator: 7 for abcdefg and 6 for longer. The default
  // value adds to the count of 3 but has a name of length 0. A caller sizing a buffer from these
  // has to add one.
  EXPECT_EQ(maxSubkey, 7u);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxValueName, 6u);
  EXPECT_EQ(maxValue, 40u);
  EXPECT_EQ(maxClass, 0u);
  EXPECT_EQ(cchClass, 0u);
  EXPECT_EQ(cls[0], u'\0');
  EXPECT_NE(ft.dwHighDateTime, 0u);
  DWORD reserved = 0;
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, &reserved, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
}

// ---- deletion ----------------------------------------------------------------------

TEST_F(RegistryTest, DeleteKeyOnlyWithoutSubkeys) {
  HKEY key = Create(u"SOFTWARE\\Del");
  Create(u"SOFTWARE\\Del\\Child\\Grandchild");
  // The refusal protects Grandchild: a plain delete removes one key and doesn't go down into its
  // subkeys. The child has to go first, as the next calls do.
  EXPECT_EQ(RegDeleteKeyW(key, u"Child"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SubkeyNames(key), std::vector<std::u16string>{u"Child"});
  EXPECT_EQ(RegDeleteKeyW(key, u"child\\GRANDCHILD"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(key, u"Child\\Grandchild"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyExW(key, u"Child", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
  EXPECT_TRUE(SubkeyNames(key).empty());
  // Null and empty differ for a delete. Null is a bad argument, while an empty name means the
  // handle's own key, which for the machine root is refused.
  EXPECT_EQ(RegDeleteKeyW(key, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
  // An empty name deletes the handle's own key; a read handle may do it.
  HKEY reader = Open(u"SOFTWARE\\Del", KEY_READ);
  EXPECT_EQ(RegDeleteKeyW(reader, u""), ERROR_SUCCESS);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
}

// A handle stands for one particular key, not for a path. Once that key is deleted, each use of
// the handle gives ERROR_KEY_DELETED, even after a key with the same path has been created, and
// closing it still works.
TEST_F(RegistryTest, KeyDeletedUnderAnOpenHandle) {
  HKEY held = Create(u"SOFTWARE\\Doomed\\Inner");
  HKEY parentOfHeld = Create(u"SOFTWARE\\Doomed");
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Doomed"), ERROR_SUCCESS);
  WCHAR name[8];
  DWORD cch = 8;
  EXPECT_EQ(SetDword(held, u"v", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryValueExW(held, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyExW(parentOfHeld, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  HKEY sub = nullptr;
  // A deleted parent can't be used to bring a subtree back. The path has to be created again from
  // a key that still exists, as Create does below.
  EXPECT_EQ(RegCreateKeyExW(parentOfHeld, u"x", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
  // A new key of the same name is another key.
  HKEY fresh = Create(u"SOFTWARE\\Doomed\\Inner");
  ASSERT_EQ(SetDword(fresh, u"v", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(held, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);
  // Already closed above, so it leaves the list before TearDown would close it a second time.
  keys_.erase(std::find(keys_.begin(), keys_.end(), held));
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
  HKEY key = Create(u"SOFTWARE\\Tree");
  HKEY deep = Create(u"SOFTWARE\\Tree\\A\\B\\C");
  ASSERT_EQ(SetDword(deep, u"v", 1), ERROR_SUCCESS);
  Create(u"SOFTWARE\\Tree\\D");
  ASSERT_EQ(SetDword(key, u"own", 1), ERROR_SUCCESS);

  // A and its subkeys B and C go in one call, where RegDeleteKeyW would have refused because A
  // isn't empty.
  EXPECT_EQ(RegDeleteTreeW(key, u"A"), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(key), std::vector<std::u16string>{u"D"});
  EXPECT_EQ(RegDeleteTreeW(key, u"A"), ERROR_FILE_NOT_FOUND);

  // Without a subkey: the key's contents go, the key stays.
  HKEY reader = Open(u"SOFTWARE\\Tree", KEY_READ);
  EXPECT_EQ(RegDeleteTreeW(reader, nullptr), ERROR_ACCESS_DENIED) << "values need the set-value right";
  EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubkeyNames(key).empty());
  EXPECT_TRUE(ValueNames(key).empty());
  // The key was emptied and not deleted, so the same handle can still write; a deleted key would
  // answer ERROR_KEY_DELETED.
  EXPECT_EQ(SetDword(key, u"after", 1), ERROR_SUCCESS);
  // Emptying the machine root would remove the standard keys, so it is refused in the same way as
  // deleting one of them.
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, nullptr), ERROR_ACCESS_DENIED);
}

// A key that is kept can't live under one that isn't. The same create call is refused with the
// non-volatile option and succeeds with the volatile one, so the option alone makes the
// difference.
TEST_F(RegistryTest, VolatileKeysTakeOnlyVolatileChildren) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vol", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &h, nullptr),
            ERROR_SUCCESS);
  keys_.push_back(h);
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExW(h, u"Child", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &child,
                            nullptr),
            ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_EQ(RegCreateKeyExW(h, u"Child", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(child);
}

// ---- the hive files ----------------------------------------------------------------

TEST_F(RegistryTest, AnotherProcessSeesChangesAndMakesThem) {
  HKEY key = Create(u"SOFTWARE\\Shared");
  ASSERT_EQ(SetDword(key, u"v", 1), ERROR_SUCCESS);
  // The child opens its own handle, and each exit code names the step that failed, since
  // expectations made in a child wouldn't reach the parent's test result.
  int child = InChild([] {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 1;
    DWORD v = 0, cb = sizeof v;
    if (RegQueryValueExW(k, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb) != ERROR_SUCCESS || v != 1)
      return 2;
    v = 2;
    if (RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v) != ERROR_SUCCESS) return 3;
    HKEY made = nullptr;
    if (RegCreateKeyExW(k, u"FromChild", 0, nullptr, 0, KEY_READ, nullptr, &made, nullptr) != ERROR_SUCCESS)
      return 4;
    return 0;
  });
  ASSERT_EQ(child, 0);
  // The parent's handle was opened before the child wrote. It must read the hive's present state,
  // not a copy from the time of the open.
  EXPECT_EQ(Get(key, u"v"), Dword(2));
  EXPECT_EQ(SubkeyNames(key), std::vector<std::u16string>{u"FromChild"});

  ASSERT_EQ(InChild([] { return RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared") == ERROR_SUCCESS ? 0 : 1; }),
            0);
  // The deletion happened in another process, and the handle learns of it on its next call.
  EXPECT_EQ(SetDword(key, u"v", 3), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, WritersInTwoProcessesLoseNothing) {
  constexpr int kEach = 40;
  HKEY key = Create(u"SOFTWARE\\Busy");
  // Run by both processes at the same time, each with a handle of its own and a different prefix,
  // so no two writes share a name. KEY_SET_VALUE is all that it needs.
  auto writeAll = [](const char16_t* prefix) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Busy", 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return 1;
    for (int i = 0; i < kEach; ++i) {
      std::u16string name = prefix + platform::FromUtf8(std::to_string(i));
      DWORD v = static_cast<DWORD>(i);
      if (RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v) != ERROR_SUCCESS)
        return 2;
    }
    RegCloseKey(k);
    return 0;
  };
  pid_t pid = fork();
  if (pid == 0) _exit(writeAll(u"child"));
  // The result is only checked after waitpid, so the child is collected even when the parent's
  // writes failed.
  int mine = writeAll(u"parent");
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(mine, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // 40 from each process make 80. If one process had written back a hive it read before the
  // other's change, values would be missing and the count would be lower.
  EXPECT_EQ(values, 2u * kEach);
}

// Takes a good hive image and changes it in place. Working on an image the registry wrote itself
// keeps everything right except the one thing being damaged.
struct DamageCase {
  const char* name;
  std::function<void(std::string&)> damage;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class RegistryDamageTest : public RegistryTest, public ::testing::WithParamInterface<DamageCase> {};

// Once the hive is damaged, reads and writes must fail with ERROR_REGISTRY_CORRUPT, whether they
// start from a root or from a handle opened earlier, and the file must stay byte for byte as it
// was. Treating a bad hive as an empty one would let the next write destroy what might still be
// recovered.
TEST_P(RegistryDamageTest, DamagedHiveFailsAndIsKept) {
  HKEY key = Create(u"SOFTWARE\\Data");
  ASSERT_EQ(Set(key, u"Text", REG_SZ, Sz(u"keep me")), ERROR_SUCCESS);
  HKEY user = Create(u"Software\\Mine", KEY_ALL_ACCESS, HKEY_CURRENT_USER);
  const std::string good = ReadFile(MachineHive());
  ASSERT_FALSE(good.empty());
  std::string bad = good;
  GetParam().damage(bad);
  WriteFile(MachineHive(), bad);

  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Data", 0, KEY_READ, &h), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                            nullptr),
            ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, nullptr, nullptr, nullptr), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(SetDword(key, u"Other", 1), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Data"), ERROR_REGISTRY_CORRUPT);
  WCHAR name[8];
  DWORD cch = 8;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_REGISTRY_CORRUPT);
  std::string text;
  EXPECT_EQ(platform::DumpRegistry(HKEY_LOCAL_MACHINE, nullptr, text), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(ReadFile(MachineHive()), bad) << "a damaged hive is never replaced";
  // The user's hive is a file of its own.
  EXPECT_EQ(SetDword(user, u"v", 1), ERROR_SUCCESS);

  // Putting the good bytes back makes the old handle work again, so the error comes from the
  // file's content at each call and isn't remembered.
  WriteFile(MachineHive(), good);
  EXPECT_EQ(Get(key, u"Text"), Sz(u"keep me"));
}

// The offsets follow the header that HiveWriter::File writes: magic at 0, version at 8, body
// length at 12, checksum at 16, a zero field at 20 and the body from 24. Truncated and
// TrailingByte leave the header alone, so the stored length no longer fits the file. Cutting to 10
// bytes ends inside the version field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryDamageTest,
    ::testing::Values(DamageCase{"Empty", [](std::string& b) { b.clear(); }},
                      DamageCase{"HeaderOnly", [](std::string& b) { b.resize(10); }},
                      DamageCase{"Truncated", [](std::string& b) { b.pop_back(); }},
                      DamageCase{"TrailingByte", [](std::string& b) { b += 'x'; }},
                      DamageCase{"BadMagic", [](std::string& b) { b[0] = 'X'; }},
                      DamageCase{"NewerVersion", [](std::string& b) { b[8] = 2; }},
                      DamageCase{"ReservedSet", [](std::string& b) { b[20] = 1; }},
                      DamageCase{"BodyByteFlipped", [](std::string& b) { b[b.size() / 2] ^= 0x10; }},
                      DamageCase{"ChecksumFlipped", [](std::string& b) { b[16] ^= 1; }},
                      DamageCase{"Text", [](std::string& b) { b = "[HKEY_LOCAL_MACHINE]\nnot a hive\n"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, UnreadableHiveFails) {
  // This works only because no hive has been written yet. A path that exists but can't be read as
  // a file must not be taken for a missing hive, which would be served as a new one.
  ASSERT_EQ(mkdir(MachineHive().c_str(), 0777), 0);  // a folder where the file belongs
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &h), ERROR_CANTREAD);
  rmdir(MachineHive().c_str());
}

TEST_F(RegistryTest, LeftoverTemporaryFileNeverReplacesTheHive) {
  HKEY key = Create(u"SOFTWARE\\Safe");
  ASSERT_EQ(SetDword(key, u"v", 1), ERROR_SUCCESS);
  // A complete and valid hive with v = 1. If it were ever picked up in place of the real one, v
  // would read 1 instead of 2.
  const std::string older = ReadFile(MachineHive());
  ASSERT_EQ(SetDword(key, u"v", 2), ERROR_SUCCESS);
  const std::string hive = MachineHive();

  // A writer stopped before its rename leaves a temporary file beside the
  // hive: a complete older hive, or a partial one.
  WriteFile(hive + ".tmp.99999.1", older);
  WriteFile(hive + ".tmp.99999.2", older.substr(0, older.size() / 2));
  EXPECT_EQ(Get(key, u"v"), Dword(2));
  // A read leaves the leftovers alone, and it is this write that clears them. v must still be 2
  // afterwards, so the write started from the real hive.
  ASSERT_EQ(SetDword(key, u"w", 3), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"v"), Dword(2));
  struct stat st;
  EXPECT_NE(stat((hive + ".tmp.99999.1").c_str(), &st), 0) << "the next write clears leftovers";
  EXPECT_NE(stat((hive + ".tmp.99999.2").c_str(), &st), 0);

  // Without a hive file, a leftover is not taken for it either.
  ASSERT_EQ(unlink(hive.c_str()), 0);
  WriteFile(hive + ".tmp.99999.3", older);
  HKEY h = nullptr;
  // The leftover contains SOFTWARE\Safe, so opening it would succeed if the file were adopted.
  // Instead the registry looks like that of a new machine: Safe is missing and the standard
  // Classes key is there.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Safe", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes", 0, KEY_READ, &h), ERROR_SUCCESS);
  RegCloseKey(h);
}

// A missing hive reads as the standard keys without a file being created. The first real change,
// here a new key, writes it.
TEST_F(RegistryTest, NothingIsWrittenUntilSomethingChanges) {
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &h), ERROR_SUCCESS);
  RegCloseKey(h);
  struct stat st;
  EXPECT_NE(stat(MachineHive().c_str(), &st), 0);
  Create(u"SOFTWARE\\Now");
  EXPECT_EQ(stat(MachineHive().c_str(), &st), 0);
}

// Uses no fixture, since the fixture would set up a machine. Both the root set by call and the
// environment variable are removed, because either one could still name a machine.
TEST(RegistryNoMachine, CallsFailWithoutAMachine) {
  PlatformSetMachineRoot(nullptr);
  unsetenv(ZD_MACHINE_ENV);
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &h), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr),
            ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(platform::RegistryHivePath(HKEY_LOCAL_MACHINE), "");
}

// ---- the hive format's rules, with a valid checksum ------------------------------

// Writes hive files by hand, so that each rule of the reader is met by a
// file whose checksum is right.
struct HiveWriter {
  // Integers are appended in the host's memory order, low byte first on a little-endian machine.
  // No padding goes between fields, so offsets into the result are plain sums of the field sizes.
  static void U16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
  static void U32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
  static void U64(std::string& s, uint64_t v) { s.append(reinterpret_cast<const char*>(&v), 8); }
  // Layout: name length in characters, the name, type, data length in bytes, data. Nothing is
  // checked, so that cases can build names and data the reader has to refuse.
  static std::string Value(std::u16string name, DWORD type, const std::string& data) {
    std::string s;
    U16(s, static_cast<uint16_t>(name.size()));
    s += Bytes(name);
    U32(s, type);
    U32(s, static_cast<uint32_t>(data.size()));
    return s + data;
  }
  // Layout: id, a 64-bit zero, flags, name length, name, value count, values, subkey count,
  // subkeys. Subkeys arrive already serialized, so a tree is built from the leaves up. A nameless
  // key with no content takes 8 + 8 + 4 + 2 + 4 + 4 = 30 bytes. Order, duplicates and ids are the
  // caller's choice and are not checked.
  static std::string Key(uint64_t id, std::u16string name, std::vector<std::string> values = {},
                         std::vector<std::string> subkeys = {}, uint32_t flags = 0) {
    std::string s;
    U64(s, id);
    U64(s, 0);
    U32(s, flags);
    U16(s, static_cast<uint16_t>(name.size()));
    s += Bytes(name);
    U32(s, static_cast<uint32_t>(values.size()));
    for (const auto& v : values) s += v;
    U32(s, static_cast<uint32_t>(subkeys.size()));
    for (const auto& k : subkeys) s += k;
    return s;
  }
  // The usual CRC-32, bit by bit: reflected polynomial, all ones at the start and the complement
  // at the end. Computing it here and not through the platform's code keeps the check independent
  // of what is being tested.
  static uint32_t Crc(const std::string& s) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : s) {
      crc ^= b;
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
  }
  // The checksum covers the body only, which is the next id followed by the root key. Since length
  // and checksum are worked out from whatever root is passed in, a broken root is still wrapped in
  // a correct header, and the reader has to find the fault in the body itself.
  static std::string File(uint64_t nextId, const std::string& root) {
    std::string body;
    U64(body, nextId);
    body += root;
    std::string s = "ZDREGHIV";
    U32(s, 1);
    U32(s, static_cast<uint32_t>(body.size()));
    U32(s, Crc(body));
    U32(s, 0);
    return s + body;
  }
};

// Builds a chain of single subkeys from the innermost outwards. The innermost key gets id depth +
// 1, the outermost 2 and the root 1, so depth + 2 is the next free id. For 512 the ids run from 1
// to 513 and the next is 514. Only the depth can make such a file invalid.
std::string Nested(size_t depth) {
  std::string key;
  for (size_t i = depth; i >= 1; --i)
    key = HiveWriter::Key(i + 1, u"k", {}, key.empty() ? std::vector<std::string>{} : std::vector<std::string>{key});
  return HiveWriter::File(depth + 2, HiveWriter::Key(1, u"", {}, {key}));
}

struct FormatCase {
  const char* name;
  std::string file;
  bool valid;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class RegistryFormatTest : public RegistryTest, public ::testing::WithParamInterface<FormatCase> {};

// Puts a handmade file in place of the hive and reads it with a dump. Valid files must also
// survive being written back, so that what the reader accepts and what the writer produces stay in
// step.
TEST_P(RegistryFormatTest, ReaderAppliesEveryRule) {
  const FormatCase& c = GetParam();
  WriteFile(MachineHive(), c.file);
  std::string text;
  LONG result = platform::DumpRegistry(HKEY_LOCAL_MACHINE, nullptr, text);
  EXPECT_EQ(result, c.valid ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT);
  if (c.valid) {
    // What was read is written back the same.
    HKEY h = Create(u"", KEY_ALL_ACCESS);
    ASSERT_EQ(SetDword(h, u"probe", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(h, u"probe"), ERROR_SUCCESS);
    std::string again;
    EXPECT_EQ(platform::DumpRegistry(HKEY_LOCAL_MACHINE, nullptr, again), ERROR_SUCCESS);
    EXPECT_EQ(again, text);
  }
}

using W = HiveWriter;
// Ids must be nonzero, unique and below the next id, but gaps are fine: KeysAndValues uses 1 to 4
// with 9 as the next. Subkeys must be sorted without regard to case, so A followed by a is a
// duplicate and B followed by A is out of order. 512 levels below the root are accepted and 513
// are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryFormatTest,
    ::testing::Values(
        FormatCase{"Minimal", W::File(2, W::Key(1, u"")), true},
        FormatCase{"KeysAndValues",
                   W::File(9, W::Key(1, u"", {W::Value(u"", REG_SZ, Sz(u"d"))},
                                     {W::Key(2, u"A", {W::Value(u"x", REG_DWORD, Dword(1))}),
                                      W::Key(3, u"b", {}, {W::Key(4, u"C")})})),
                   true},
        FormatCase{"DeepestNesting", Nested(512), true},
        FormatCase{"NestedTooDeep", Nested(513), false},
        FormatCase{"NamedRoot", W::File(2, W::Key(1, u"root")), false},
        FormatCase{"NamelessSubkey", W::File(3, W::Key(1, u"", {}, {W::Key(2, u"")})), false},
        FormatCase{"DuplicateSubkeys", W::File(4, W::Key(1, u"", {}, {W::Key(2, u"A"), W::Key(3, u"a")})), false},
        FormatCase{"UnorderedSubkeys", W::File(4, W::Key(1, u"", {}, {W::Key(2, u"B"), W::Key(3, u"A")})), false},
        FormatCase{"BackslashInName", W::File(3, W::Key(1, u"", {}, {W::Key(2, u"a\\b")})), false},
        FormatCase{"NulInName", W::File(3, W::Key(1, u"", {}, {W::Key(2, std::u16string(u"a\0b", 3))})), false},
        FormatCase{"NameTooLong", W::File(3, W::Key(1, u"", {}, {W::Key(2, std::u16string(256, u'n'))})), false},
        FormatCase{"DuplicateValues",
                   W::File(2, W::Key(1, u"", {W::Value(u"v", REG_NONE, ""), W::Value(u"V", REG_NONE, "")})), false},
        FormatCase{"NulInValueName", W::File(2, W::Key(1, u"", {W::Value(std::u16string(u"\0", 1), REG_NONE, "")})),
                   false},
        FormatCase{"ZeroId", W::File(2, W::Key(0, u"")), false},
        FormatCase{"IdNotBelowNext", W::File(2, W::Key(2, u"")), false},
        FormatCase{"RepeatedId", W::File(3, W::Key(1, u"", {}, {W::Key(1, u"A")})), false},
        FormatCase{"UnknownFlags", W::File(2, W::Key(1, u"", {}, {}, 0x80)), false},
        FormatCase{"ValueCountBeyondData", [] {
                     std::string root = W::Key(1, u"");
                     // Offset 22: after id, the 64-bit zero, flags and name length, with no name
                     // bytes because the root is nameless. The count claims 100 values while only
                     // the 4 bytes of the subkey count follow.
                     root[8 + 8 + 4 + 2] = 100;  // the value count
                     return W::File(2, root);
                   }(), false},
        FormatCase{"DataLengthBeyondFile", [] {
                     std::string root = W::Key(1, u"", {W::Value(u"v", REG_BINARY, "ab")});
                     // Offset 34: the 22 bytes before the value count, then 4 for that count, 2
                     // for the name length, 2 for the letter v and 4 for the type. The length
                     // claims 50 bytes where just 6 remain, the 2 of data and the subkey count.
                     root[8 + 8 + 4 + 2 + 4 + 2 + 2 + 4] = 50;  // the data length
                     return W::File(2, root);
                   }(), false},
        FormatCase{"SubkeyCountBeyondData", [] {
                     std::string root = W::Key(1, u"");
                     // With no subkeys, the count is the last 4 bytes of the key. It now promises
                     // 7 subkeys and nothing follows.
                     root[root.size() - 4] = 7;
                     return W::File(2, root);
                   }(), false},
        FormatCase{"TrailingBody", W::File(2, W::Key(1, u"") + "x"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the machine tool's listing --------------------------------------------------

TEST_F(RegistryTest, DumpListsKeysAndValues) {
  HKEY key = Create(u"SOFTWARE\\Dump");
  ASSERT_EQ(Set(key, nullptr, REG_SZ, Sz(u"d")), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"Count", 2), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Bytes", REG_BINARY, "\x01\xff"), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"List", REG_MULTI_SZ, Bytes(std::u16string(u"a\0b\0\0", 5))), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Big", REG_QWORD, Qword(5)), ERROR_SUCCESS);
  // A type without a name is listed by its number, with the data as hex bytes like REG_BINARY.
  ASSERT_EQ(Set(key, u"Odd", 0x1234, "\x01"), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Quote", REG_SZ, Sz(u"a\"b\\c")), ERROR_SUCCESS);
  // Variables are listed unexpanded. Text comes out as UTF-8, so the one character after the
  // backslash becomes the two bytes c3 a9, and the backslash itself is doubled.
  ASSERT_EQ(Set(key, u"Path", REG_EXPAND_SZ, Sz(u"%SystemRoot%\\\u00e9")), ERROR_SUCCESS);
  Create(u"SOFTWARE\\Dump\\Sub");

  std::string text;
  // Asked for in lower case, but the listing shows the names as they were created.
  ASSERT_EQ(platform::DumpRegistry(HKEY_LOCAL_MACHINE, u"software\\dump", text), ERROR_SUCCESS);
  EXPECT_EQ(text,
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Dump\n"
            "  @ = REG_SZ \"d\"\n"
            "  \"Count\" = REG_DWORD 0x00000002 (2)\n"
            "  \"Bytes\" = REG_BINARY 01 ff\n"
            "  \"List\" = REG_MULTI_SZ \"a\" \"b\"\n"
            "  \"Big\" = REG_QWORD 0x0000000000000005 (5)\n"
            "  \"Odd\" = type 0x1234 01\n"
            "  \"Quote\" = REG_SZ \"a\\\"b\\\\c\"\n"
            "  \"Path\" = REG_EXPAND_SZ \"%SystemRoot%\\\\\xc3\xa9\"\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Dump\\Sub\n");
  EXPECT_EQ(platform::DumpRegistry(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", text), ERROR_FILE_NOT_FOUND);
  // text still held the previous listing, so a failed dump has to clear it.
  EXPECT_EQ(text, "");
  ASSERT_EQ(platform::DumpRegistry(HKEY_CURRENT_USER, nullptr, text), ERROR_SUCCESS);
  EXPECT_EQ(text, "HKEY_CURRENT_USER\nHKEY_CURRENT_USER\\Software\n");
}

}  // namespace
