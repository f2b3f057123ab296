// Resources: the container format, the lookups over loaded modules (language
// choice, string tables, enumerations), version information, and the
// resource-text compiler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "platform/system/resource.h"
#include "platform/system/resource_container.h"
#include "platform/system/version_info.h"
#include "tests/support/fresh_machine.h"

namespace {

namespace fs = std::filesystem;
using platform::ResourceContainer;
using platform::ResourceContainerWriter;
using platform::ResourceKey;

// Three kinds of host for a container: this file is itself written as container bytes, kCodeModule
// is a copied shared object and kPlainFile is arbitrary text. For the last two, the container goes
// into a neighbouring file with .rsrc added to the name.
constexpr const char16_t* kLibrary = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RESTEST.DLL";
constexpr const char16_t* kCodeModule = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TESTMOD.DLL";
constexpr const char16_t* kPlainFile = u"C:\\Windows\\System32\\PLAIN.DAT";

// EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
// returns a value. A failed read is recorded and the caller carries on with whatever is in the
// string.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// The container compiled from tests/platform/resources/test_resources.rsrc.txt.
std::string CompiledContainer() { return ReadFile(std::string(ZD_BIN_DIR) + "/test_resources.rsrc"); }

// Takes type before name, while FindResourceW wants name before type. The result is built with
// SizeofResource as its length, so data holding zero bytes compares whole, and a failed lookup
// yields a marker text that matches none of the expected data.
std::string Bytes(HMODULE module, const ResourceKey& type, const ResourceKey& name) {
  LPCWSTR t = type.IsId() ? MAKEINTRESOURCEW(type.id) : type.name.c_str();
  LPCWSTR n = name.IsId() ? MAKEINTRESOURCEW(name.id) : name.name.c_str();
  HRSRC found = FindResourceW(module, n, t);
  if (!found) return "<missing>";
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
  return std::string(data, SizeofResource(module, found));
}

// Gives each test a new machine with the compiled container installed as RESTEST.DLL and loaded,
// under an English user locale.
class ResourceTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    // The base class goes first: Write and LoadLibraryW below work on the machine it sets up.
    FreshMachine::SetUp();
    PlatformSetUserLocale(0x0409);
    Write(kLibrary, CompiledContainer());
    library_ = LoadLibraryW(kLibrary);
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which is why
    // that checks library_ for null.
    ASSERT_NE(library_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // The module is released while the machine still exists, so before the base class tears it
    // down.
    if (library_) FreeLibrary(library_);
    PlatformSetUserLocale(0x0409);
    FreshMachine::TearDown();
  }
  void Write(const char16_t* path, const std::string& bytes) {
    std::string target = Linux(path);
    fs::create_directories(fs::path(target).parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a caller loads it.
    std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::u16string String(UINT id, int size = 256) {
    // The buffer has one more character than LoadStringW is told about, and the result is cut by
    // the returned count, so a wrong count shows up as '#' characters or missing text instead of
    // being hidden by a terminator.
    std::vector<WCHAR> buf(static_cast<size_t>(size) + 1, u'#');
    int n = LoadStringW(library_, id, buf.data(), size);
    return std::u16string(buf.data(), static_cast<size_t>(n));
  }

  HMODULE library_ = nullptr;
};

// ---- strings

TEST_F(ResourceTest, StringsFollowTheThreadLocale) {
  // Strings are stored in blocks of 16, numbered id / 16 + 1. So 100 and 101 share block 7, 117 is
  // in block 8, and 65535 is in block 4096, the last one possible.
  EXPECT_EQ(String(100), u"Hello");
  EXPECT_EQ(String(101), u"Tab\there \"quoted\" back\\slash\nnext line");
  EXPECT_EQ(String(117), u"Copyright \u00A9 Zed");
  EXPECT_EQ(String(65535), u"Last");
  ASSERT_TRUE(SetThreadLocale(0x0407));
  EXPECT_EQ(String(100), u"Hallo");
  EXPECT_EQ(String(117), u"Gr\u00FC\u00DFe");
  // The German block holds no string 101: the block is chosen by language,
  // the missing string is not looked up in another one.
  EXPECT_EQ(String(101), u"");
  // Block 1 exists in English only: the fallback finds it.
  EXPECT_EQ(String(1), u"One");
  ASSERT_TRUE(SetThreadLocale(0x0411));
  EXPECT_EQ(String(100), u"\u3053\u3093\u306B\u3061\u306F");
}

TEST_F(ResourceTest, LoadStringCutsTerminatesAndLendsThePointer) {
  WCHAR buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  // A size of 4 counts the terminator: three characters are copied, buf[3] is the zero and buf[4]
  // keeps its filler.
  EXPECT_EQ(LoadStringW(library_, 100, buf, 4), 3);
  EXPECT_EQ(std::u16string(buf), u"Hel");
  EXPECT_EQ(buf[4], u'#');  // nothing past the size given
  EXPECT_EQ(LoadStringW(library_, 100, buf, 1), 0);
  EXPECT_EQ(buf[0], 0);

  const WCHAR* inPlace = nullptr;
  // With size 0 the buffer argument is really the address of a pointer, which receives the place
  // of the text inside the resource. Strings there are not terminated, so the returned length 5
  // has to be used to read it.
  EXPECT_EQ(LoadStringW(library_, 100, reinterpret_cast<LPWSTR>(&inPlace), 0), 5);
  ASSERT_NE(inPlace, nullptr);
  EXPECT_EQ(std::u16string(inPlace, 5), u"Hello");
}

TEST_F(ResourceTest, MissingStringsGiveZeroAndAnEmptyBuffer) {
  WCHAR buf[8] = u"xxxxxxx";
  // Each id misses differently. 2 and 99 fall in blocks 1 and 7, which exist but lack these
  // strings; 4000 would be in block 251, which does not exist; 70000 does not fit a 16-bit id.
  for (UINT id : {2u, 99u, 4000u, 70000u}) {
    // Reset in each round, so that the zero found afterwards must come from this call.
    buf[0] = u'x';
    EXPECT_EQ(LoadStringW(library_, id, buf, 8), 0) << id;
    EXPECT_EQ(buf[0], 0) << id;
  }
  const WCHAR* inPlace = nullptr;
  EXPECT_EQ(LoadStringW(library_, 2, reinterpret_cast<LPWSTR>(&inPlace), 0), 0);
}

TEST_F(ResourceTest, LoadStringANeverSplitsADoubleByteCharacter) {
  // In code page 932 the five Japanese characters take two bytes each, hence 10. The thread locale
  // must change as well, as it selects the Japanese block.
  PlatformSetCodePages(932, 932);
  ASSERT_TRUE(SetThreadLocale(0x0411));
  char buf[16];
  EXPECT_EQ(LoadStringA(library_, 100, buf, sizeof buf), 10);
  EXPECT_EQ(LoadStringA(library_, 100, buf, 4), 2);  // room for 3 bytes: one character
  EXPECT_EQ(std::strlen(buf), 2u);
  // The same size of 4 in a single-byte code page uses all three free bytes, which shows that the
  // shorter result above came from the character width.
  PlatformSetCodePages(1252, 437);
  ASSERT_TRUE(SetThreadLocale(0x0409));
  EXPECT_EQ(LoadStringA(library_, 100, buf, 4), 3);
  EXPECT_STREQ(buf, "Hel");
}

// ---- language choice

struct LanguageCase {
  // One pair of locales with the data expected from two resources. NEUTRALS has language-neutral
  // entries and the dialog has none, so the same locales stop at different steps of the search.
  const char* name;
  LCID threadLocale;
  LCID userLocale;
  char neutralsData;       // RT_RCDATA "NEUTRALS": 0x0007 -> 07, 0 -> 00, 0x0409 -> 09
  const char* dialogData;  // RT_DIALOG 100: 0x0409 -> 01 02, 0x0411 -> 03 04
};

// gtest finds this by argument-dependent lookup and prints the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class LanguageChoiceTest : public ResourceTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageChoiceTest, FindResourceTriesTheLanguagesInOrder) {
  const LanguageCase& c = GetParam();
  ASSERT_TRUE(PlatformSetUserLocale(c.userLocale));
  ASSERT_TRUE(SetThreadLocale(c.threadLocale));
  // Both expected strings are built with an explicit length, because '\0' is a legitimate data
  // byte here and would otherwise end the text.
  EXPECT_EQ(Bytes(library_, ResourceKey::Id(10), ResourceKey::Name(u"NEUTRALS")), std::string(1, c.neutralsData));
  EXPECT_EQ(Bytes(library_, ResourceKey::Id(5), ResourceKey::Id(100)), std::string(c.dialogData, 2));
}

// The order tried is thread language, its primary language with neutral sublanguage, language 0,
// user default, then English. For thread 0x0807, NEUTRALS matches at 0x0007. For thread 0x040C,
// neither 0x040C nor 0x000C is there, so NEUTRALS stops at 0, while the dialog goes on to the
// user's 0x0411 or, failing that, to 0x0409.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageChoiceTest,
    ::testing::Values(LanguageCase{"ThreadLanguage", 0x0409, 0x0409, '\x09', "\x01\x02"},
                      LanguageCase{"PrimaryNeutral", 0x0807, 0x0409, '\x07', "\x01\x02"},
                      LanguageCase{"LangNeutralThenUserDefault", 0x040C, 0x0411, '\0', "\x03\x04"},
                      LanguageCase{"EnglishLast", 0x040C, 0x040C, '\0', "\x01\x02"},
                      LanguageCase{"JapaneseThread", 0x0411, 0x0409, '\0', "\x03\x04"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourceTest, FirstLanguageWhenNoneOfTheChoicesIsThere) {
  // French for both thread and user matches none of the resources below, so the lookups run
  // through to the last steps of the search.
  ASSERT_TRUE(PlatformSetUserLocale(0x040C));
  ASSERT_TRUE(SetThreadLocale(0x040C));
  // Only 0x0407 and 0x0409 hold block 8; English is tried before the first.
  EXPECT_EQ(String(117), u"Copyright \u00A9 Zed");
  // "ONLYDE" has 0x0407 and 0x0411: the first in the directory.
  EXPECT_EQ(Bytes(library_, ResourceKey::Id(10), ResourceKey::Name(u"OnlyDe")), "DE");
  // 263/1 is tagged LANG_NEUTRAL only.
  EXPECT_EQ(Bytes(library_, ResourceKey::Id(263), ResourceKey::Id(1)).size(), 1284u);
}

TEST_F(ResourceTest, FindResourceExWantsTheExactLanguage) {
  // The Ex form takes type before name, the reverse of FindResourceW.
  HRSRC ja = FindResourceExW(library_, RT_DIALOG, MAKEINTRESOURCEW(100), 0x0411);
  ASSERT_NE(ja, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(LoadResource(library_, ja)), 2), "\x03\x04");
  SetLastError(0);
  // The three failures go up the directory one level at a time, and the error names the level that
  // missed: dialog 100 exists but not in 0x0407, dialog 101 does not exist, and there are no
  // bitmaps.
  EXPECT_EQ(FindResourceExW(library_, RT_DIALOG, MAKEINTRESOURCEW(100), 0x0407), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  EXPECT_EQ(FindResourceExW(library_, RT_DIALOG, MAKEINTRESOURCEW(101), 0x0409), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceExW(library_, RT_BITMAP, MAKEINTRESOURCEW(100), 0x0409), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

// ---- custom resources and names

TEST_F(ResourceTest, CustomResourcesByIdNumberTextAndName) {
  std::string screen = ReadFile(std::string(ZD_SOURCE_DIR) + "/tests/platform/system/resources/screen01.bin");
  ASSERT_EQ(screen.size(), 1284u);
  EXPECT_EQ(Bytes(library_, ResourceKey::Id(263), ResourceKey::Id(1)), screen);
  // The length is given because the data starts with a zero byte.
  EXPECT_EQ(Bytes(library_, ResourceKey::Id(263), ResourceKey::Id(2)), std::string("\x00\x01\x02\x03\xFF", 5));

  // Text of the form "#n" stands for the number n, so both spellings must reach the same entry and
  // return the same handle.
  HRSRC byText = FindResourceW(library_, u"#2", u"#263");
  EXPECT_EQ(byText, FindResourceW(library_, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(263)));
  EXPECT_NE(byText, nullptr);
  // The directory holds this name as BLOB: lookups by name disregard case.
  EXPECT_EQ(Bytes(library_, ResourceKey::Id(10), ResourceKey::Name(u"blob")), "\xDE\xAD\xBE\xEF");
  EXPECT_EQ(Bytes(library_, ResourceKey::Name(u"Pictures"), ResourceKey::Id(5)), "\x50");

  // Resource data keeps the alignment record casts need.
  HRSRC h = FindResourceW(library_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(263));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(LockResource(LoadResource(library_, h))) % 8, 0u);
  EXPECT_TRUE(FreeResource(LoadResource(library_, h)));
}

TEST_F(ResourceTest, MissingResourcesAndBadHandlesFail) {
  SetLastError(0);
  EXPECT_EQ(FindResourceW(library_, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(263)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceW(library_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(999)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // A number written as text must also be a valid 16-bit id, which rules out 0 and 70000.
  EXPECT_EQ(FindResourceW(library_, u"#0", RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceW(library_, u"#70000", RT_RCDATA), nullptr);

  // A readable address that is not a resource entry. The handle has to be checked against the
  // known entries and not simply dereferenced.
  int local = 0;
  HRSRC bogus = reinterpret_cast<HRSRC>(&local);
  EXPECT_EQ(SizeofResource(library_, bogus), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(LoadResource(library_, bogus), nullptr);
  EXPECT_EQ(LoadResource(library_, nullptr), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);

  // An unknown module is reported as an invalid handle and not as a missing type or name.
  EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(uintptr_t{0x7777}), MAKEINTRESOURCEW(1), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ResourceTest, UnloadDropsTheContainer) {
  HRSRC h = FindResourceW(library_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(263));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SizeofResource(library_, h), 1284u);
  ASSERT_TRUE(FreeLibrary(library_));
  // The handle outlives its module here, and a size of 0 shows that it is no longer recognised
  // after the unload.
  EXPECT_EQ(SizeofResource(library_, h), 0u);
  // Keeps TearDown from freeing the module a second time.
  library_ = nullptr;
}

// ---- where a module's container is

TEST_F(ResourceTest, CodeModuleFindsTheContainerBesideIt) {
  std::string target = Linux(kCodeModule);
  // copy_file does not create directories. The target directory exists because SetUp wrote
  // RESTEST.DLL into it.
  fs::copy_file(std::string(ZD_BIN_DIR) + "/zd_testmod_plain.so", target, fs::copy_options::overwrite_existing);
  HMODULE code = LoadLibraryW(kCodeModule);
  ASSERT_NE(code, nullptr) << GetLastError();
  SetLastError(0);
  EXPECT_EQ(FindResourceW(code, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(263)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));

  // The name of the container is matched without regard to case.
  Write(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\testmod.dll.rsrc", CompiledContainer());
  WCHAR buf[16];
  // The container appeared after the module was loaded and after a lookup had already failed, so
  // the earlier failure must not be remembered.
  EXPECT_EQ(LoadStringW(code, 100, buf, 16), 5);
  EXPECT_EQ(std::u16string(buf), u"Hello");
  EXPECT_TRUE(FreeLibrary(code));
}

TEST_F(ResourceTest, DataFileLoadOfAPlainFileUsesItsContainer) {
  // The file's own bytes are not a container, so the resources can only come from the neighbouring
  // file written next.
  Write(kPlainFile, "not a container");
  Write(u"C:\\Windows\\System32\\PLAIN.DAT.RSRC", CompiledContainer());
  HMODULE data = LoadLibraryExW(kPlainFile, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr) << GetLastError();
  EXPECT_EQ(Bytes(data, ResourceKey::Id(263), ResourceKey::Id(2)).size(), 5u);
  EXPECT_TRUE(FreeLibrary(data));
}

// ---- enumerations

struct Collected {
  // Passed through the enumeration's LONG_PTR parameter to the callbacks, which append to items
  // and ask to go on while there are fewer than stopAfter. The default SIZE_MAX in practice means
  // never stopping.
  std::vector<std::string> items;
  size_t stopAfter = SIZE_MAX;
};

std::string KeyText(LPCWSTR key) {
  // An id is carried in the pointer value itself, so it must be told apart from real text before
  // anything is dereferenced.
  return IS_INTRESOURCE(key) ? std::to_string(reinterpret_cast<uintptr_t>(key)) : platform::ToUtf8(key);
}

// The item is stored before the limit is tested: with stopAfter 2, the second call still records
// its item and then returns false.
BOOL CALLBACK OnType(HMODULE, LPWSTR type, LONG_PTR param) {
  auto* c = reinterpret_cast<Collected*>(param);
  c->items.push_back(KeyText(type));
  return c->items.size() < c->stopAfter;
}

BOOL CALLBACK OnName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto* c = reinterpret_cast<Collected*>(param);
  c->items.push_back(KeyText(name));
  return c->items.size() < c->stopAfter;
}

BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  auto* c = reinterpret_cast<Collected*>(param);
  c->items.push_back(std::to_string(language));
  return c->items.size() < c->stopAfter;
}

TEST_F(ResourceTest, EnumerationsFollowTheDirectory) {
  Collected types, names, stringNames, languages;
  ASSERT_TRUE(EnumResourceTypesW(library_, OnType, reinterpret_cast<LONG_PTR>(&types)));
  // Named types come first, then ids in numeric order, so 5 precedes 10 although as text it would
  // not.
  EXPECT_EQ(types.items, (std::vector<std::string>{"PICTURES", "5", "6", "10", "16", "263"}));
  ASSERT_TRUE(EnumResourceNamesW(library_, RT_RCDATA, OnName, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(names.items, (std::vector<std::string>{"BLOB", "NEUTRALS", "ONLYDE"}));
  ASSERT_TRUE(EnumResourceNamesW(library_, RT_STRING, OnName, reinterpret_cast<LONG_PTR>(&stringNames)));
  // These are block numbers and not string ids: string 1 is in block 1, 100 in 7, 117 in 8 and
  // 65535 in 4096.
  EXPECT_EQ(stringNames.items, (std::vector<std::string>{"1", "7", "8", "4096"}));
  ASSERT_TRUE(EnumResourceLanguagesW(library_, RT_RCDATA, u"Neutrals", OnLanguage,
                                     reinterpret_cast<LONG_PTR>(&languages)));
  EXPECT_EQ(languages.items, (std::vector<std::string>{"0", "7", "1033"}));
}

TEST_F(ResourceTest, EnumerationsStopAndFailThePlatformWay) {
  Collected stopped;
  stopped.stopAfter = 2;
  // Stopping from the callback makes the whole enumeration return false. The error code tells this
  // apart from a real failure.
  EXPECT_FALSE(EnumResourceTypesW(library_, OnType, reinterpret_cast<LONG_PTR>(&stopped)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_ENUM_USER_STOP));
  EXPECT_EQ(stopped.items.size(), 2u);

  Collected none;
  EXPECT_FALSE(EnumResourceNamesW(library_, RT_BITMAP, OnName, reinterpret_cast<LONG_PTR>(&none)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_FALSE(EnumResourceLanguagesW(library_, RT_DIALOG, MAKEINTRESOURCEW(7), OnLanguage,
                                      reinterpret_cast<LONG_PTR>(&none)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // A type or name that does not exist fails before the callback is called even once.
  EXPECT_TRUE(none.items.empty());
}

// ---- version information

class VersionInfoTest : public ResourceTest {
 protected:
  // Reads a version block in the usual two calls, size first and then data. The handle starts as 7
  // to show that the size call really sets it to 0. A size of 0 gives an empty vector, with the
  // last error left for the caller.
  std::vector<BYTE> Block(const char16_t* path) {
    DWORD handle = 7;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    if (size) {
      EXPECT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
    }
    return block;
  }
};

TEST_F(VersionInfoTest, FixedInfoTranslationAndStrings) {
  std::vector<BYTE> block = Block(kLibrary);
  ASSERT_FALSE(block.empty());

  // The queries lend pointers into block, so it must stay alive and unchanged as long as these are
  // read.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &len));
  EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileType, 3u);
  EXPECT_EQ(fixed->dwFileSubtype, 1u);

  WORD* pairs = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&pairs), &len));
  // For binary values the length is in bytes: two pairs of a language and a code page, four WORDs.
  // For text values below it counts characters.
  ASSERT_EQ(len, 8u);
  EXPECT_EQ(std::vector<WORD>(pairs, pairs + 4), (std::vector<WORD>{0x0409, 1200, 0x0411, 932}));

  WCHAR* text = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\CompanyName",
                             reinterpret_cast<LPVOID*>(&text), &len));
  EXPECT_EQ(len, 13u);  // characters with the terminator
  EXPECT_EQ(std::u16string(text), u"Zed Printing");
  // Key names in the path are matched without regard to case.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\stringfileinfo\\040904b0\\FILEVERSION",
                             reinterpret_cast<LPVOID*>(&text), &len));
  EXPECT_EQ(std::u16string(text), u"1.2.3.4");

  SetLastError(0);
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\ProductName",
                              reinterpret_cast<LPVOID*>(&text), &len));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // The translation list pairs 0x0411 with code page 932, which is 03A4 in hex, so a key ending in
  // 04B0 names no table for that language.
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\041104B0\\CompanyName",
                              reinterpret_cast<LPVOID*>(&text), &len));
}

TEST_F(VersionInfoTest, PathsOfContainersAndOfFilesBesideThem) {
  Write(kPlainFile, "a plain file");
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeW(kPlainFile, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  Write(u"C:\\Windows\\System32\\PLAIN.DAT.RSRC", CompiledContainer());
  // Both blocks come from the same container bytes, so being the file itself or lying beside it
  // must make no difference.
  EXPECT_EQ(Block(kPlainFile), Block(kLibrary));

  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Windows\\System32\\MISSING.DLL", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A valid container without a version resource. It gives a third error, distinct from a file
  // with no container and from a file that does not exist.
  ResourceContainerWriter noVersion;
  ASSERT_TRUE(noVersion.Add(ResourceKey::Id(10), ResourceKey::Id(1), 0, "x"));
  Write(u"C:\\Windows\\System32\\NOVER.DLL", noVersion.Serialize());
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Windows\\System32\\NOVER.DLL", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST_F(VersionInfoTest, ShortBuffersAndCutBlocksFail) {
  DWORD size = GetFileVersionInfoSizeW(kLibrary, nullptr);
  ASSERT_GT(size, 0u);
  // Filled with a known byte, so that a partial copy by the refused call would show.
  std::vector<BYTE> block(size, 0xAB);
  EXPECT_FALSE(GetFileVersionInfoW(kLibrary, 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(block[0], 0xAB);  // nothing written
  ASSERT_TRUE(GetFileVersionInfoW(kLibrary, 0, size, block.data()));

  // Every cut of the block is refused or answered from inside the cut.
  const BYTE* value = nullptr;
  UINT len = 0;
  // The vector keeps its full size and only the length passed shrinks. A read beyond the cut would
  // find good data and succeed, which the expectation then catches. The full size is left out, so
  // the longest cut lacks one byte.
  for (size_t cut = 0; cut < size; ++cut) {
    for (const char16_t* path : {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904B0\\CompanyName"})
      EXPECT_FALSE(platform::QueryVersionBlock(block.data(), cut, path, &value, &len)) << cut;
  }
}

// ---- damaged containers

struct DamageCase {
  // A name and one edit made in place to a valid container, so each case breaks a single rule of
  // the format.
  const char* name;
  std::function<void(std::string&)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// memcpy allows an offset of any alignment. The string must already hold four bytes at that place.
void PutU32(std::string& bytes, size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, sizeof v); }

// A small container: entry 0 is RT_RCDATA "NAMED" (name in the pool), entry 1
// is 263/1; the directory is at 32, entries are 24 bytes.
std::string SmallContainer() {
  ResourceContainerWriter w;
  EXPECT_TRUE(w.Add(ResourceKey::Id(10), ResourceKey::Name(u"NAMED"), 0x409, "named data"));
  EXPECT_TRUE(w.Add(ResourceKey::Id(263), ResourceKey::Id(1), 0, std::string(100, 'S')));
  return w.Serialize();
}

class DamagedContainerTest : public ResourceTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedContainerTest, IsRefusedEverywhere) {
  std::string bytes = SmallContainer();
  // Proves the container good before the damage, so the refusal afterwards can only be due to the
  // edit.
  ASSERT_NE(ResourceContainer::Parse(bytes.data(), bytes.size()), nullptr);
  GetParam().damage(bytes);
  EXPECT_EQ(ResourceContainer::Parse(bytes.data(), bytes.size()), nullptr);

  constexpr const char16_t* kBad = u"C:\\Windows\\System32\\BAD.DLL";
  Write(kBad, bytes);
  HMODULE bad = LoadLibraryExW(kBad, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // Loading as a data file still succeeds. The damage comes out at lookup, where the module counts
  // as having no resource data, even for 263/1, which the intact container holds.
  ASSERT_NE(bad, nullptr) << GetLastError();
  SetLastError(0);
  EXPECT_EQ(FindResourceW(bad, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(263)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  WCHAR buf[4] = u"xxx";
  EXPECT_EQ(LoadStringW(bad, 1, buf, 4), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GetFileVersionInfoSizeW(kBad, nullptr), 0u);
  EXPECT_TRUE(FreeLibrary(bad));
}

// Entry 1 starts at 56, so its data offset is at 68 and its size at 72; the name pool follows the
// two entries at 80. Several values are chosen to wrap in 32 bits: data offset 0xFFFFFFF8 is a
// multiple of 8, and adding the size 100 gives 92, which looks like a place inside the file.
// RepeatedEntry copies the first 12 bytes, the type, name and language, and leaves the data fields
// as they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedContainerTest,
    ::testing::Values(
        DamageCase{"TruncatedToHalf", [](std::string& b) { b.resize(b.size() / 2); }},
        DamageCase{"TruncatedHeader", [](std::string& b) { b.resize(20); }},
        DamageCase{"FileSizeField", [](std::string& b) { PutU32(b, 24, static_cast<uint32_t>(b.size() + 8)); }},
        DamageCase{"EntryCountTooLarge", [](std::string& b) { PutU32(b, 8, 0x10000000); }},
        DamageCase{"DirectoryBeyondEnd", [](std::string& b) { PutU32(b, 12, static_cast<uint32_t>(b.size())); }},
        DamageCase{"DirectoryInHeader", [](std::string& b) { PutU32(b, 12, 8); }},
        DamageCase{"NamePoolBeyondEnd", [](std::string& b) { PutU32(b, 20, 0xFFFFFFF0); }},
        DamageCase{"DataOffsetBeyondEnd", [](std::string& b) { PutU32(b, 32 + 24 + 12, 0xFFFFFFF8); }},
        DamageCase{"DataSizeBeyondEnd", [](std::string& b) { PutU32(b, 32 + 24 + 16, 0xFFFFFFFF); }},
        DamageCase{"DataOffsetMisaligned", [](std::string& b) { PutU32(b, 32 + 24 + 12, 36); }},
        DamageCase{"NameOffsetBeyondPool", [](std::string& b) { PutU32(b, 32 + 4, 0x80000000u | 4000); }},
        DamageCase{"NameOffsetOdd", [](std::string& b) { PutU32(b, 32 + 4, 0x80000001u); }},
        DamageCase{"NameLengthBeyondPool", [](std::string& b) { b[32 + 2 * 24] = '\xFF'; }},
        DamageCase{"TypeIdZero", [](std::string& b) { PutU32(b, 32 + 24, 0); }},
        DamageCase{"TypeIdTooLarge", [](std::string& b) { PutU32(b, 32 + 24, 0x10000); }},
        DamageCase{"ReservedField", [](std::string& b) { PutU32(b, 32 + 20, 1); }},
        DamageCase{"RepeatedEntry",
                   [](std::string& b) {
                     // Entry 1 becomes RT_RCDATA "NAMED" 0x409 as well.
                     std::memcpy(&b[32 + 24], &b[32], 12);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResourceContainerTest, WriterRoundTripsInThePlatformOrder) {
  ResourceContainerWriter w;
  // Added out of order on purpose, since sorting is the writer's work: names before ids, names
  // alphabetically, ids and languages by number. So 0x407, printed as 1031, comes before 0x409,
  // printed as 1033.
  ASSERT_TRUE(w.Add(ResourceKey::Id(263), ResourceKey::Id(2), 0, "b"));
  // Empty data is allowed and must come back as an entry of size 0.
  ASSERT_TRUE(w.Add(ResourceKey::Id(10), ResourceKey::Name(u"ZETA"), 0, ""));
  ASSERT_TRUE(w.Add(ResourceKey::Id(263), ResourceKey::Id(1), 0x409, "a1"));
  ASSERT_TRUE(w.Add(ResourceKey::Id(263), ResourceKey::Id(1), 0x407, "a2"));
  ASSERT_TRUE(w.Add(ResourceKey::Name(u"CUSTOM"), ResourceKey::Id(1), 0, "c"));
  ASSERT_TRUE(w.Add(ResourceKey::Id(10), ResourceKey::Name(u"ALPHA"), 0, "d"));
  // Names differing only in case are the same key, so this repeats ALPHA in language 0. The
  // refused entry must leave no trace in the output.
  EXPECT_FALSE(w.Add(ResourceKey::Id(10), ResourceKey::Name(u"alpha"), 0, "again"));
  std::string bytes = w.Serialize();
  auto c = ResourceContainer::Parse(bytes.data(), bytes.size());
  ASSERT_NE(c, nullptr);
  std::vector<std::string> order;
  for (const auto& e : c->entries())
    order.push_back(std::string(e.type.IsId() ? std::to_string(e.type.id) : platform::ToUtf8(e.type.name)) + "/" +
                    (e.name.IsId() ? std::to_string(e.name.id) : platform::ToUtf8(e.name.name)) + "/" +
                    std::to_string(e.language) + "=" + std::string(reinterpret_cast<const char*>(e.data), e.size));
  EXPECT_EQ(order, (std::vector<std::string>{"CUSTOM/1/0=c", "10/ALPHA/0=d", "10/ZETA/0=", "263/1/1031=a2",
                                             "263/1/1033=a1", "263/2/0=b"}));
  // Data of one byte or none would leave the following entry misaligned unless the gaps are
  // padded.
  for (const auto& e : c->entries()) EXPECT_EQ(reinterpret_cast<uintptr_t>(e.data) % 8, 0u);
}

// ---- the compiler

struct BadSourceCase {
  // A source text the compiler must refuse, with a piece of the message it must print, in some
  // cases including the line and column.
  const char* name;
  const char* source;
  const char* message;  // part of the error message
};

void PrintTo(const BadSourceCase& c, std::ostream* os) { *os << c.name; }

class ResourceCompilerTest : public ::testing::TestWithParam<BadSourceCase> {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zdrescomp.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs the compiler on the text; its exit status, stderr in `errors`.
  int Compile(const std::string& text, std::string& errors) {
    // The temporary stream is closed here, before the compiler is started to read the file.
    std::ofstream(dir_ + "/in.txt") << text;
    std::string command = std::string(ZD_BIN_DIR) + "/rescomp -o " + dir_ + "/out.rsrc " + dir_ + "/in.txt 2>" +
                          dir_ + "/errors.txt";
    // On POSIX this is a wait status and not the bare exit code, so callers should only tell zero
    // from nonzero.
    int status = std::system(command.c_str());
    std::ifstream in(dir_ + "/errors.txt");
    errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return status;
  }
  std::string dir_;
};

TEST_P(ResourceCompilerTest, RefusesWithThePlace) {
  std::string errors;
  EXPECT_NE(Compile(GetParam().source, errors), 0);
  EXPECT_NE(errors.find(GetParam().message), std::string::npos) << errors;
  EXPECT_NE(errors.find("in.txt:"), std::string::npos) << errors;
  // The directory is new for each case, so an output file found here could only come from the
  // failed run.
  EXPECT_FALSE(fs::exists(dir_ + "/out.rsrc"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceCompilerTest,
    ::testing::Values(
        BadSourceCase{"UnterminatedText", "STRINGTABLE LANG 0x409 {\n 1 \"open\n}", ":2:4: unterminated text"},
        BadSourceCase{"UnknownEscape", "STRINGTABLE LANG 0x409 { 1 \"a\\q\" }", "unknown escape"},
        BadSourceCase{"ShortHexEscape", "STRINGTABLE LANG 0x409 { 1 \"\\x41\" }", "four hex digits"},
        BadSourceCase{"RepeatedString", "STRINGTABLE LANG 0x409 { 1 \"a\" }\nSTRINGTABLE LANG 0x409 { 1 \"b\" }",
                      ":2:26: string 1 given twice"},
        BadSourceCase{"StringIdTooLarge", "STRINGTABLE LANG 0x409 { 65536 \"a\" }", "string id out of range"},
        BadSourceCase{"UnknownStatement", "BITMAPS 1 LANG 0 HEX { 00 }", "unknown statement"},
        BadSourceCase{"OddHexDigits", "263 1 LANG 0 HEX { 00 1 }", "odd number of hex digits"},
        BadSourceCase{"MissingFile", "263 1 LANG 0 FILE \"nowhere.bin\"", "cannot read"},
        BadSourceCase{"RepeatedResource", "263 1 LANG 0 HEX { 00 }\n263 1 LANG 0 HEX { 01 }", ":2:1: resource given twice"},
        BadSourceCase{"LanguageMissing", "263 1 HEX { 00 }", "expected LANG"},
        BadSourceCase{"BadTableKey", "VERSIONINFO LANG 0x409 { StringFileInfo \"0409\" { } }", "eight hex digits"},
        BadSourceCase{"VersionPartTooLarge", "VERSIONINFO LANG 0x409 { FILEVERSION 1, 70000 }", "out of range"},
        BadSourceCase{"InvalidUtf8", "STRINGTABLE LANG 0x409 { 1 \"\xC3\x28\" }", "invalid UTF-8"},
        BadSourceCase{"UnterminatedComment", "/* never closed", "unterminated comment"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
