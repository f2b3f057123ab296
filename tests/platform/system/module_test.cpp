// Modules: code modules installed in the machine, resource-only and data
// modules, the built-in modules, the search order and the hiding hooks.
#include "platform/system/module.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/system/machine.h"
#include "tests/support/fresh_machine.h"

namespace {

namespace fs = std::filesystem;

// Exercises loading, looking up, counting and unloading modules through the platform's API,
// against files placed in a fresh machine folder. The fixture copies a built shared library to a
// platform path or writes plain bytes there; a case then loads the file and judges the outcome by
// the handle, the last error and the DllMain log, which is read from an environment variable.
// Hiding, default search folders and the process path are shared by the whole process, so teardown
// resets them. The path here lies in a folder that the search for a bare name does not visit, so
// loading from it takes the full path.
constexpr const char16_t* kTestMod = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TESTMOD.DLL";

// Signatures for the test module's exports: GetProcAddress returns an untyped function pointer,
// which must be cast to the matching one before the call.
typedef HMODULE (*HandleFn)();
typedef HMODULE (*LoadFn)(LPCWSTR);
typedef int (*CountFn)();

class ModuleTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    // The log lives in the environment and would otherwise carry letters from an earlier test into
    // this one's comparisons.
    unsetenv("ZD_TESTMOD_LOG");
  }
  void TearDown() override {
    // These three settings outlast a test case; left in place, they would change which modules the
    // next one finds.
    PlatformResetModuleHiding();
    SetDefaultDllDirectories(0);
    PlatformSetProcessModulePath(nullptr);
    FreshMachine::TearDown();
  }

  // Copies a built variant of the test module to a platform path.
  void Install(const char16_t* path, const char* variant = "plain") {
    std::string target = Linux(path);
    // Folders such as C:\Tools\Run are not part of a new machine and have to be made before the
    // copy.
    fs::create_directories(fs::path(target).parent_path());
    fs::copy_file(std::string(ZD_BIN_DIR) + "/zd_testmod_" + variant + ".so", target,
                  fs::copy_options::overwrite_existing);
  }
  void Write(const char16_t* path, const std::string& bytes) {
    std::string target = Linux(path);
    fs::create_directories(fs::path(target).parent_path());
    // Binary mode and the string's own length keep zero bytes intact. The temporary stream closes
    // at the end of the statement, so the file is complete before it is loaded.
    std::ofstream(target, std::ios::binary) << bytes;
  }
  // The DllMain calls the test module logged: "A" attach, "D" detach.
  static std::string Log() {
    // An unset variable means that no DllMain call was logged, and reads as an empty log.
    const char* log = getenv("ZD_TESTMOD_LOG");
    return log ? log : "";
  }
  // Gives a null pointer when the export is missing. Callers invoke the result at once, so use it
  // for exports that the module is known to have.
  template <typename F>
  static F Bind(HMODULE module, const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
  }
  // A null module asks for the program's own path. A failed query returns length 0 and so gives an
  // empty string.
  static std::u16string FileName(HMODULE module) {
    WCHAR buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, buf, MAX_PATH);
    return std::u16string(buf, n);
  }
};

// Eight bytes of magic and 24 zero bytes, 32 in all: enough for the loader to accept the file as a
// data module.
std::string Container() { return std::string("ZDRSRC01") + std::string(24, '\0'); }

TEST_F(ModuleTest, CodeModuleIsAttachedOnceAndDetachedByTheLastFree) {
  Install(kTestMod);
  HMODULE h = LoadLibraryW(kTestMod);
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_GE(reinterpret_cast<uintptr_t>(h), 32u);
  EXPECT_EQ(Log(), "A");
  // The handle the module reports for itself must be the one its loader received.
  EXPECT_EQ(Bind<HandleFn>(h, "TestModSelf")(), h);

  // Loading again by another spelling counts a reference, without DllMain.
  EXPECT_EQ(LoadLibraryW(u"c:/windows/system32/SPOOL/drivers/x64/3/testmod"), h);
  // This succeeds although the file's folder is not searched, because loaded modules are matched
  // by file name first.
  EXPECT_EQ(LoadLibraryW(u"TestMod.dll"), h);  // a loaded module's file name
  EXPECT_EQ(Bind<CountFn>(h, "TestModAttaches")(), 1);
  // GetModuleHandleW adds no reference, so the count stays at three, one for each LoadLibraryW
  // call above.
  EXPECT_EQ(GetModuleHandleW(u"testmod"), h);

  // The count goes from three to one here, so the module is still listed and not detached; the
  // third free brings the "D".
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), "A");
  EXPECT_EQ(GetModuleHandleW(kTestMod), h);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), "AD");

  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"TESTMOD.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A handle whose module is gone is refused, so a surplus free reports an error.
  EXPECT_FALSE(FreeLibrary(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A new load is a new module: a fresh handle and a fresh attach.
  HMODULE again = LoadLibraryW(kTestMod);
  ASSERT_NE(again, nullptr);
  // With a different handle, a stale copy of the old one cannot be mistaken for the new module.
  EXPECT_NE(again, h);
  EXPECT_EQ(Log(), "ADA");
  EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(ModuleTest, ModuleLoadingItselfAgainStaysUntilBothReferencesGo) {
  Install(kTestMod);
  HMODULE h = LoadLibraryW(kTestMod);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FileName(h), kTestMod);
  // The module's own code makes this load. It gets the same handle and a second reference, which
  // is why the first free below does not detach.
  EXPECT_EQ(Bind<HandleFn>(h, "TestModLoadSelf")(), h);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), "A");
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), "AD");
}

TEST_F(ModuleTest, DllMainMayLoadItsOwnFileWhileAttaching) {
  const char16_t* path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\PINNING.DLL";
  Install(path, "pinning");
  // DllMain loads its own path before this call returns. That inner load has to find the module
  // that is still attaching and count a reference; the single "A" below shows that no second
  // attach took place.
  HMODULE h = LoadLibraryW(path);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Bind<HandleFn>(h, "TestModPinned")(), h);
  EXPECT_EQ(Log(), "A");
  EXPECT_TRUE(FreeLibrary(h));  // the module's own reference keeps it
  EXPECT_EQ(GetModuleHandleW(u"PINNING.DLL"), h);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), "AD");
}

TEST_F(ModuleTest, RefusedAttachUnloadsTheModule) {
  const char16_t* path = u"C:\\Windows\\System32\\REFUSING.DLL";
  Install(path, "refusing");
  SetLastError(0);
  // DllMain refuses the attach, so the caller gets null and the module leaves the table, although
  // its code has already run.
  EXPECT_EQ(LoadLibraryW(path), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(Log(), "AD");  // the platform sends the detach right away
  EXPECT_EQ(GetModuleHandleW(u"REFUSING.DLL"), nullptr);
}

TEST_F(ModuleTest, GetProcAddressFindsOnlyTheModulesOwnExportsByName) {
  Install(kTestMod);
  HMODULE h = LoadLibraryW(kTestMod);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(GetProcAddress(h, "DllMain"), nullptr);
  EXPECT_EQ(Bind<HandleFn>(h, "TestModSelf")(), h);

  struct Miss {
    const char* what;
    HMODULE module;
    LPCSTR name;
    DWORD error;
  };
  // Each row is a lookup that must fail. The mangled name belongs to a function in an anonymous
  // namespace, which is not exported. GetLastError comes from a library the module depends on,
  // where a plain dlsym on the module would also look. An ordinal is a small number in place of
  // the name pointer and must not be read as a string. The last row shows that an unknown handle
  // has its own error.
  const Miss misses[] = {
      {"missing name", h, "NoSuchExport", ERROR_PROC_NOT_FOUND},
      {"internal function", h, "_ZN12_GLOBAL__N_17LoadSelfEv", ERROR_PROC_NOT_FOUND},
      {"function of a library it uses", h, "GetLastError", ERROR_PROC_NOT_FOUND},
      {"ordinal", h, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1)), ERROR_PROC_NOT_FOUND},
      {"handle never loaded", reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7fff0000)), "DllMain",
       ERROR_MOD_NOT_FOUND},
  };
  for (const Miss& m : misses) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(m.module, m.name), nullptr) << m.what;
    EXPECT_EQ(GetLastError(), m.error) << m.what;
  }
  EXPECT_TRUE(FreeLibrary(h));
  SetLastError(0);
  // The same name was found while the module was loaded; after the last free the handle itself is
  // unknown, so the error is about the module and not the export.
  EXPECT_EQ(GetProcAddress(h, "DllMain"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// ---------------------------------------------------------------------------
// The search for a bare name.

struct SearchCase {
  const char* name;
  // Copies of the test module put in place before the load; where there are two, the search order
  // decides between them.
  std::vector<const char16_t*> installed;
  const char16_t* processPath;  // nullptr: the default
  const char16_t* load;
  const char16_t* found;  // nullptr: ERROR_MOD_NOT_FOUND
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class ModuleSearchTest : public ModuleTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ModuleSearchTest, FindsTheFirstFolderThatHoldsTheFile) {
  const SearchCase& c = GetParam();
  for (const char16_t* path : c.installed) Install(path);
  // The process path has to be set before the load, since its folder is the first one searched.
  if (c.processPath) {
    ASSERT_TRUE(PlatformSetProcessModulePath(c.processPath));
  }
  SetLastError(0);
  HMODULE h = LoadLibraryW(c.load);
  if (!c.found) {
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    return;
  }
  ASSERT_NE(h, nullptr) << GetLastError();
  // The copies are identical, so the reported path is what tells which of them was loaded.
  EXPECT_EQ(FileName(h), c.found);
  EXPECT_TRUE(FreeLibrary(h));
}

// The rows fix the order: the program's folder, then System32, then Windows. A name without an
// extension gets .DLL, so "testmod" finds TESTMOD.DLL but not a file called TESTMOD. A trailing
// dot stops that, and "testmod." finds TESTMOD. A full path is tried as given, even if a searched
// folder holds a file of that name. The path reported back has the spelling of the installed file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleSearchTest,
    ::testing::Values(
        SearchCase{"SystemFolder",
                   {u"C:\\Windows\\System32\\TESTMOD.DLL"},
                   nullptr,
                   u"testmod",
                   u"C:\\Windows\\System32\\TESTMOD.DLL"},
        SearchCase{
            "WindowsFolder", {u"C:\\Windows\\TESTMOD.DLL"}, nullptr, u"TestMod.dll", u"C:\\Windows\\TESTMOD.DLL"},
        SearchCase{"SystemBeforeWindows",
                   {u"C:\\Windows\\TESTMOD.DLL", u"C:\\Windows\\System32\\TESTMOD.DLL"},
                   nullptr,
                   u"TESTMOD",
                   u"C:\\Windows\\System32\\TESTMOD.DLL"},
        SearchCase{"ProcessFolderFirst",
                   {u"C:\\Tools\\Run\\TESTMOD.DLL", u"C:\\Windows\\System32\\TESTMOD.DLL"},
                   u"C:\\Tools\\Run\\RUNNER.EXE",
                   u"testmod.dll",
                   u"C:\\Tools\\Run\\TESTMOD.DLL"},
        SearchCase{"DriverFolderIsNotSearched", {kTestMod}, nullptr, u"TESTMOD.DLL", nullptr},
        SearchCase{"OtherExtensionKept",
                   {u"C:\\Windows\\System32\\TESTMOD.DRV"},
                   nullptr,
                   u"testmod.drv",
                   u"C:\\Windows\\System32\\TESTMOD.DRV"},
        SearchCase{"NoExtensionMeansDll", {u"C:\\Windows\\System32\\TESTMOD"}, nullptr, u"TESTMOD", nullptr},
        SearchCase{"TrailingDotMeansNoExtension",
                   {u"C:\\Windows\\System32\\TESTMOD"},
                   nullptr,
                   u"testmod.",
                   u"C:\\Windows\\System32\\TESTMOD"},
        SearchCase{"FullPathIsNotSearched",
                   {u"C:\\Windows\\System32\\TESTMOD.DLL"},
                   nullptr,
                   u"C:\\Elsewhere\\TESTMOD.DLL",
                   nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleTest, SearchStartsInTheFolderOfTheModuleThatAsks) {
  Install(u"C:\\Vendor\\Lib\\A.DLL");
  Write(u"C:\\Vendor\\Lib\\B.DLL", Container());
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"B.DLL"), nullptr);  // not beside the program
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  HMODULE a = LoadLibraryW(u"C:\\Vendor\\Lib\\A.DLL");
  ASSERT_NE(a, nullptr);
  // The same bare name now succeeds because code inside A.DLL asks for it: the search includes the
  // folder of the calling module, and "b" becomes B.DLL there.
  HMODULE b = Bind<LoadFn>(a, "TestModLoad")(u"b");
  ASSERT_NE(b, nullptr) << GetLastError();
  EXPECT_EQ(FileName(b), u"C:\\Vendor\\Lib\\B.DLL");
  EXPECT_EQ(Bind<HandleFn>(a, "TestModOwner")(), a);
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_TRUE(FreeLibrary(a));
}

TEST_F(ModuleTest, SearchFlagsNarrowTheFolders) {
  Install(u"C:\\Windows\\TESTMOD.DLL");
  Install(u"C:\\Tools\\TESTMOD.DLL");
  ASSERT_TRUE(PlatformSetProcessModulePath(u"C:\\Tools\\RUNNER.EXE"));

  // Copies exist in the Windows folder and the program's folder but not in System32, the one
  // folder this flag allows.
  HMODULE h = LoadLibraryExW(u"TESTMOD", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // The default applies to calls that pass no search flags of their own.
  ASSERT_TRUE(SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32));
  EXPECT_EQ(LoadLibraryW(u"TESTMOD"), nullptr);  // the program's folder is left out now
  // Search flags in the call replace the default, so the program's folder is searched again.
  h = LoadLibraryExW(u"TESTMOD", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FileName(h), u"C:\\Tools\\TESTMOD.DLL");
  EXPECT_TRUE(FreeLibrary(h));

  // This flag is a valid load flag but does not name a folder to search, so it is refused as a
  // default.
  EXPECT_FALSE(SetDefaultDllDirectories(DONT_RESOLVE_DLL_REFERENCES));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---------------------------------------------------------------------------
// Data modules and files that are no module.

TEST_F(ModuleTest, ResourceContainerLoadsAsDataModuleWithAnyFlags) {
  const char16_t* path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKSENU.DLL";
  Write(path, Container());
  // No data flag is passed: the content alone makes this a data module.
  HMODULE h = LoadLibraryW(path);
  ASSERT_NE(h, nullptr) << GetLastError();
  std::string linuxPath;
  bool isData = false;
  ASSERT_TRUE(platform::ModuleLinuxPath(h, linuxPath, isData));
  EXPECT_EQ(linuxPath, Linux(path));
  EXPECT_TRUE(isData);
  // A container loaded this way is listed by name, unlike a file opened with the data flags in the
  // next test.
  EXPECT_EQ(GetModuleHandleW(u"zdhksenu.dll"), h);
  // The data flag finds the module already loaded and adds a second reference, hence the two frees
  // below.
  EXPECT_EQ(LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE), h);
  SetLastError(0);
  // The handle is valid but has no exports, so the error concerns the name and not the module.
  EXPECT_EQ(GetProcAddress(h, "DllMain"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(platform::ModuleLinuxPath(h, linuxPath, isData));
}

TEST_F(ModuleTest, DataFileFlagsLoadAnyFileWithoutRunningCode) {
  Install(kTestMod);
  Write(u"C:\\Windows\\System32\\NOTES.TXT", "just some text");
  for (DWORD flags : {LOAD_LIBRARY_AS_DATAFILE, LOAD_LIBRARY_AS_IMAGE_RESOURCE,
                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE}) {
    SCOPED_TRACE(flags);
    // One file is a real code module and the other plain text; with these flags the content does
    // not matter.
    for (const char16_t* path : {kTestMod, u"C:\\Windows\\System32\\NOTES.TXT"}) {
      HMODULE h = LoadLibraryExW(path, nullptr, flags);
      ASSERT_NE(h, nullptr) << GetLastError();
      std::string linuxPath;
      bool isData = false;
      ASSERT_TRUE(platform::ModuleLinuxPath(h, linuxPath, isData));
      EXPECT_TRUE(isData);
      // The file does contain this export, but as data it offers no functions.
      EXPECT_EQ(GetProcAddress(h, "TestModSelf"), nullptr);
      EXPECT_EQ(GetModuleHandleW(path), nullptr);  // data files are not listed
      EXPECT_TRUE(FreeLibrary(h));
    }
  }
  // Four flag values with two files make eight loads, and none of them ran DllMain.
  EXPECT_EQ(Log(), "");

  // A code module loaded as code after that still gets its first attach;
  // loading it as data then shares the code module.
  HMODULE code = LoadLibraryW(kTestMod);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Log(), "A");
  // Despite the data flag this returns the code module's handle and adds a reference. The first
  // free below gives that back, the second detaches.
  EXPECT_EQ(LoadLibraryExW(kTestMod, nullptr, LOAD_LIBRARY_AS_DATAFILE), code);
  EXPECT_TRUE(FreeLibrary(code));
  EXPECT_TRUE(FreeLibrary(code));
  EXPECT_EQ(Log(), "AD");
}

TEST_F(ModuleTest, DontResolveReferencesSkipsDllMain) {
  Install(kTestMod);
  HMODULE h = LoadLibraryExW(kTestMod, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Log(), "");
  // The exports can be called although DllMain never ran, so the module's own count of attaches is
  // still zero.
  EXPECT_EQ(Bind<CountFn>(h, "TestModAttaches")(), 0);
  EXPECT_TRUE(FreeLibrary(h));
  // A module that got no attach gets no detach either.
  EXPECT_EQ(Log(), "");
}

// One file that must not load. The maker receives the Linux path and runs inside the test, when
// the machine folder exists.
struct BadFileCase {
  const char* name;
  std::function<void(const std::string& linuxPath)> make;  // nullptr: no file
  DWORD error;
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

// Returns the plain test module's bytes so that a case can damage a copy and leave the built file
// as it is.
std::string BuiltModule() {
  std::ifstream in(std::string(ZD_BIN_DIR) + "/zd_testmod_plain.so", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& linuxPath, const std::string& bytes) {
  std::ofstream(linuxPath, std::ios::binary) << bytes;
}

// Returns a maker that writes the built module with one byte changed. Offset and value are
// captured by copy because the lambda outlives this call, and the module is read when the maker
// runs, not while the table is set up. The offset must lie within the file.
std::function<void(const std::string&)> PatchedModule(size_t offset, char value) {
  return [offset, value](const std::string& path) {
    std::string bytes = BuiltModule();
    bytes[offset] = value;
    WriteBytes(path, bytes);
  };
}

class BadModuleFileTest : public ModuleTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadModuleFileTest, FailsWithThePlatformError) {
  const BadFileCase& c = GetParam();
  const char16_t* path = u"C:\\Windows\\System32\\BROKEN.DLL";
  // The "Missing" row has no maker, so nothing exists at the path.
  if (c.make) c.make(Linux(path));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(path), nullptr);
  EXPECT_EQ(GetLastError(), c.error);
  // The bare name reaches the same file through the search in System32. The error must stay the
  // one for the damaged file and not turn into "not found".
  EXPECT_EQ(LoadLibraryW(u"broken"), nullptr);
  EXPECT_EQ(GetLastError(), c.error);
  EXPECT_EQ(GetModuleHandleW(u"BROKEN.DLL"), nullptr);
}

// The patched offsets are fields of the 64-bit ELF header: 4 is the class, 16 the file type, 18
// the machine, and 38 a high byte of the program header offset, which then points far past the end
// of the file. The first 64 bytes are exactly that header with nothing after it. "ZDRSRC0" is one
// byte short of the eight-byte magic and so counts as neither container nor library.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadModuleFileTest,
    ::testing::Values(
        BadFileCase{"Missing", nullptr, ERROR_MOD_NOT_FOUND},
        BadFileCase{"Folder", [](const std::string& p) { fs::create_directories(p); }, ERROR_MOD_NOT_FOUND},
        BadFileCase{"Empty", [](const std::string& p) { WriteBytes(p, ""); }, ERROR_BAD_EXE_FORMAT},
        BadFileCase{"Text", [](const std::string& p) { WriteBytes(p, "[General]\r\nKey=1\r\n"); },
                    ERROR_BAD_EXE_FORMAT},
        BadFileCase{"ShortMagic", [](const std::string& p) { WriteBytes(p, "ZDRSRC0"); }, ERROR_BAD_EXE_FORMAT},
        BadFileCase{"ElfHeaderOnly", [](const std::string& p) { WriteBytes(p, BuiltModule().substr(0, 64)); },
                    ERROR_BAD_EXE_FORMAT},
        BadFileCase{"TruncatedLibrary", [](const std::string& p) { WriteBytes(p, BuiltModule().substr(0, 4096)); },
                    ERROR_BAD_EXE_FORMAT},
        BadFileCase{"ProgramHeadersPastTheEnd", PatchedModule(38, 0x7f), ERROR_BAD_EXE_FORMAT},
        BadFileCase{"MissingDependency",
                    [](const std::string& p) {
                      std::string bytes = BuiltModule();
                      // Finds the dependency's name as it is stored in the library.
                      size_t at = bytes.find("libzdsystem.so");
                      // An ASSERT returns from the enclosing function, which works here because
                      // the lambda returns void.
                      ASSERT_NE(at, std::string::npos);
                      // Changing one letter gives "libXdsystem.so". The length stays the same, so
                      // the rest of the file keeps its offsets and the dependency is the single
                      // thing wrong with it.
                      bytes[at + 3] = 'X';  // a library nobody has
                      WriteBytes(p, bytes);
                    },
                    ERROR_MOD_NOT_FOUND},
        BadFileCase{"ThirtyTwoBitElf", PatchedModule(4, 1), ERROR_BAD_EXE_FORMAT},
        BadFileCase{"OtherMachine", PatchedModule(18, 40), ERROR_BAD_EXE_FORMAT},
        BadFileCase{"NotASharedObject", PatchedModule(16, 2), ERROR_BAD_EXE_FORMAT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleTest, InvalidArgumentsAreRefused) {
  Install(kTestMod);
  struct Call {
    const char* what;
    LPCWSTR name;
    HANDLE file;
    DWORD flags;
  };
  // Each row has one bad argument and leaves the others acceptable, so the error can be traced to
  // it. The file handle parameter must be null.
  const Call calls[] = {
      {"no name", nullptr, nullptr, 0},
      {"empty name", u"", nullptr, 0},
      {"a file handle", kTestMod, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(8)), 0},
      {"unknown flag", kTestMod, nullptr, 0x00100000},
  };
  for (const Call& c : calls) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(c.name, c.file, c.flags), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
  }
  // Two of the rows name an installed module, so this shows that the arguments are checked before
  // any code of it runs.
  EXPECT_EQ(Log(), "");
}

// ---------------------------------------------------------------------------
// File names.

struct FileNameCase {
  // Sizes and results are relative to the path's length, so the rows stay right if the path
  // changes.
  const char* name;
  int sizeFromLength;  // the buffer size given: the path's length plus this
  int result;          // the answer, relative to the length likewise
  // True when the path does not fit together with its terminator.
  bool cut;
};

void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }

class ModuleFileNameTest : public ModuleTest, public ::testing::WithParamInterface<FileNameCase> {};

TEST_P(ModuleFileNameTest, FollowsThePlatformsSizeRules) {
  const FileNameCase& c = GetParam();
  Install(kTestMod);
  HMODULE h = LoadLibraryW(kTestMod);
  ASSERT_NE(h, nullptr);
  const std::u16string path = kTestMod;
  const int length = static_cast<int>(path.size());
  const DWORD size = static_cast<DWORD>(length + c.sizeFromLength);

  // The filler and the 16 spare characters make a write beyond the stated size visible.
  std::vector<WCHAR> buf(path.size() + 16, u'#');
  // A marker value: a call that succeeds must leave the last error as it was.
  SetLastError(12345);
  DWORD n = GetModuleFileNameW(h, buf.data(), size);
  EXPECT_EQ(n, static_cast<DWORD>(length + c.result));
  EXPECT_EQ(GetLastError(), c.cut ? static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER) : 12345u);
  // A cut path gives up its last place to the terminator. With 51 characters of path and a size of
  // 51, 50 characters and the null are kept.
  size_t kept = c.cut ? size - 1 : path.size();
  EXPECT_EQ(std::u16string(buf.data(), kept), path.substr(0, kept));
  EXPECT_EQ(buf[kept], 0);
  for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], u'#') << "written past the buffer at " << i;

  std::vector<char> narrow(path.size() + 16, '#');
  SetLastError(12345);
  // The path is plain ASCII, so the narrow version must give the same counts in bytes as the wide
  // one gives in characters.
  EXPECT_EQ(GetModuleFileNameA(h, narrow.data(), size), static_cast<DWORD>(length + c.result));
  EXPECT_EQ(std::string(narrow.data(), kept), platform::ToUtf8(path.substr(0, kept)));
  EXPECT_EQ(narrow[kept], 0);
  for (size_t i = size; i < narrow.size(); ++i) ASSERT_EQ(narrow[i], '#') << "written past the buffer at " << i;
  EXPECT_TRUE(FreeLibrary(h));
}

// The path has 51 characters. Size 61 and size 52 hold it with its terminator and return 51. Size
// 51 also returns 51, but there it is the buffer size and the path is cut, so the last error is
// what tells the two apart. Size 31 returns 31 and keeps 30 characters.
INSTANTIATE_TEST_SUITE_P(Sizes, ModuleFileNameTest,
                         ::testing::Values(FileNameCase{"Roomy", 10, 0, false}, FileNameCase{"Exact", 1, 0, false},
                                           FileNameCase{"NoRoomForTerminator", 0, 0, true},
                                           FileNameCase{"Half", -20, -20, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleTest, FileNameEdgeCases) {
  WCHAR buf[4] = {u'#', u'#', u'#', u'#'};
  // A built-in module serves here because it needs no installed file.
  HMODULE k32 = GetModuleHandleW(u"kernel32.dll");
  ASSERT_NE(k32, nullptr);
  SetLastError(0);
  // Size 1 has room for the terminator alone; the return value is again the buffer size.
  EXPECT_EQ(GetModuleFileNameW(k32, buf, 1), 1u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], u'#');
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  buf[0] = u'#';
  SetLastError(0);
  // With size 0 not even a terminator may be written, so the filler must survive.
  EXPECT_EQ(GetModuleFileNameW(k32, buf, 0), 0u);
  EXPECT_EQ(buf[0], u'#');
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7fff0000)), buf, 4), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, ProcessModuleHasAPlatformPath) {
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  // The test program lives outside the machine: it appears in the system folder.
  EXPECT_EQ(FileName(nullptr), u"C:\\Windows\\System32\\platform_system_tests.EXE");
  EXPECT_EQ(FileName(self), FileName(nullptr));
  // The path is canonicalised on the way in, and no file has to exist there.
  ASSERT_TRUE(PlatformSetProcessModulePath(u"c:/Program Files/Vendor/Tool.exe"));
  EXPECT_EQ(FileName(self), u"C:\\Program Files\\Vendor\\Tool.exe");
  // A path on another drive is refused, as it is for files.
  EXPECT_FALSE(PlatformSetProcessModulePath(u"D:\\Tool.exe"));

  HMODULE byAddress = nullptr;
  // With the address flag the name parameter carries an address, here that of a function in the
  // test program. The other flag means no reference is added, so none has to be given back.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&ModuleTest::Log), &byAddress));
  EXPECT_EQ(byAddress, self);
  EXPECT_TRUE(FreeLibrary(self));  // the program stays
  EXPECT_EQ(GetModuleHandleW(nullptr), self);
}

// ---------------------------------------------------------------------------
// Built-in modules.

struct BuiltInCase {
  const char* name;
  const char16_t* load;
  const char16_t* path;  // GetModuleFileNameW; nullptr: not a built-in name
};

void PrintTo(const BuiltInCase& c, std::ostream* os) { *os << c.name; }

class BuiltInModuleTest : public ModuleTest, public ::testing::WithParamInterface<BuiltInCase> {};

// The case installs nothing, so a successful load must come from the built-in names.
TEST_P(BuiltInModuleTest, LoadsWithoutAFile) {
  const BuiltInCase& c = GetParam();
  SetLastError(0);
  HMODULE h = LoadLibraryW(c.load);
  if (!c.path) {
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    return;
  }
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetModuleHandleW(c.load), h);
  EXPECT_EQ(FileName(h), c.path);
  // Two frees follow a single load; for an ordinary module the second would fail, but here both
  // succeed and the module stays.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(GetModuleHandleW(c.load), h);  // built-in modules stay loaded
  std::string linuxPath;
  // Starts as true so that the check below proves the call wrote false.
  bool isData = true;
  ASSERT_TRUE(platform::ModuleLinuxPath(h, linuxPath, isData));
  EXPECT_FALSE(isData);
  EXPECT_EQ(linuxPath, Linux(c.path));
}

// The reported path has the built-in module's own lower-case spelling, however the name was
// written. "winspool" without an extension becomes winspool.dll, which is not the built-in
// winspool.drv, so it is not found.
INSTANTIATE_TEST_SUITE_P(
    Names, BuiltInModuleTest,
    ::testing::Values(BuiltInCase{"Plain", u"kernel32.dll", u"C:\\Windows\\System32\\kernel32.dll"},
                      BuiltInCase{"UpperNoExtension", u"USER32", u"C:\\Windows\\System32\\user32.dll"},
                      BuiltInCase{"MixedCase", u"UxTheme.dll", u"C:\\Windows\\System32\\uxtheme.dll"},
                      BuiltInCase{"WithFolder", u"C:\\Windows\\System32\\Ws2_32.dll",
                                  u"C:\\Windows\\System32\\ws2_32.dll"},
                      BuiltInCase{"DrvExtension", u"winspool.drv", u"C:\\Windows\\System32\\winspool.drv"},
                      BuiltInCase{"DrvNeedsItsExtension", u"winspool", nullptr},
                      BuiltInCase{"Last", u"msimg32.dll", u"C:\\Windows\\System32\\msimg32.dll"},
                      BuiltInCase{"NotBuiltIn", u"comdlg32.dll", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleTest, BuiltInModulesAnswerWithTheLayersFunctions) {
  HMODULE k32 = LoadLibraryW(u"Kernel32.dll");
  ASSERT_NE(k32, nullptr);
  // The lookup must give the very function this program is linked with, so that both ways of
  // calling it share one last error.
  EXPECT_EQ(GetProcAddress(k32, "GetLastError"), reinterpret_cast<FARPROC>(&GetLastError));
  // user32 answers for a function that the platform documents under kernel32: built-in modules are
  // not separated by function.
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"user32"), "LoadLibraryW"), reinterpret_cast<FARPROC>(&LoadLibraryW));
  // malloc and PlatformHideModule do exist in the process, but neither is a platform function, so
  // the lookup must not reveal them.
  for (const char* name : {"NoSuchFunctionInTheLayer", "malloc", "PlatformHideModule"}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(k32, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << name;
  }
  // user32 answers for GetLastError as well, yet its address is attributed to kernel32.
  EXPECT_EQ(platform::ModuleFromAddress(reinterpret_cast<const void*>(&GetLastError)), k32);
}

TEST_F(ModuleTest, HiddenModulesAndExportsAreMissingUntilShownAgain) {
  Install(kTestMod);
  // Hidden names are compared without regard to case and with .DLL added, so "UXTHEME" covers
  // UxTheme.dll in the loop below.
  ASSERT_TRUE(PlatformHideModule(u"UXTHEME", TRUE));
  ASSERT_TRUE(PlatformHideModule(u"testmod.dll", TRUE));
  // Hiding has to work for a bare name, for the full path of a built-in module and for a module
  // whose file is installed.
  for (LPCWSTR name : {u"UxTheme.dll", u"C:\\Windows\\System32\\uxtheme.dll", kTestMod}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetModuleHandleW(name), nullptr);
  }
  // The hidden test module was turned down before its DllMain could run.
  EXPECT_EQ(Log(), "");
  ASSERT_TRUE(PlatformHideModule(u"uxtheme.dll", FALSE));
  EXPECT_NE(LoadLibraryW(u"UxTheme.dll"), nullptr);

  HMODULE k32 = GetModuleHandleW(u"kernel32.dll");
  HMODULE u32 = GetModuleHandleW(u"user32.dll");
  // Hiding an export affects lookups by name, not the function itself: the GetLastError call below
  // still works.
  ASSERT_TRUE(PlatformHideExport(u"KERNEL32.DLL", "GetLastError", TRUE));
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(k32, "GetLastError"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(GetProcAddress(u32, "GetLastError"), nullptr);  // only that module's

  // A null module name hides the export in the built-in modules checked here, not just in one.
  ASSERT_TRUE(PlatformHideExport(nullptr, "SetLastError", TRUE));
  EXPECT_EQ(GetProcAddress(k32, "SetLastError"), nullptr);
  EXPECT_EQ(GetProcAddress(u32, "SetLastError"), nullptr);

  PlatformResetModuleHiding();
  EXPECT_NE(GetProcAddress(k32, "GetLastError"), nullptr);
  EXPECT_NE(GetProcAddress(u32, "SetLastError"), nullptr);
  HMODULE h = LoadLibraryW(kTestMod);
  ASSERT_NE(h, nullptr);
  // The bare name without an extension also matches a module that was loaded by its full path.
  ASSERT_TRUE(PlatformHideExport(u"TestMod", "TestModSelf", TRUE));
  EXPECT_EQ(GetProcAddress(h, "TestModSelf"), nullptr);
  EXPECT_NE(GetProcAddress(h, "TestModAttaches"), nullptr);
  EXPECT_TRUE(FreeLibrary(h));

  // A null module name is refused here, although PlatformHideExport accepts one; there it is the
  // export's name that must be given.
  EXPECT_FALSE(PlatformHideModule(nullptr, TRUE));
  EXPECT_FALSE(PlatformHideExport(u"kernel32.dll", nullptr, TRUE));
}

// ---------------------------------------------------------------------------
// What the resource code relies on, handle queries, threads.

std::vector<HMODULE>& Unloaded() {
  // The unload callback is a plain function and cannot capture a list, so it records into this
  // one. The handles are dead by then and serve for comparison only.
  static std::vector<HMODULE> handles;
  return handles;
}

void RecordUnload(HMODULE module) {
  std::string linuxPath;
  bool isData = false;
  // The handle is out of the table by the time the callback runs.
  EXPECT_FALSE(platform::ModuleLinuxPath(module, linuxPath, isData));
  Unloaded().push_back(module);
}

TEST_F(ModuleTest, UnloadCallbacksSeeEveryModuleThatGoes) {
  platform::OnModuleUnload(&RecordUnload);
  platform::OnModuleUnload(&RecordUnload);  // kept once
  // Entries from an earlier run would spoil the exact comparison below.
  Unloaded().clear();
  Install(kTestMod);
  const char16_t* data = u"C:\\Windows\\System32\\DATA.DLL";
  Write(data, Container());
  HMODULE code = LoadLibraryW(kTestMod);
  HMODULE lib = LoadLibraryW(data);
  ASSERT_NE(code, nullptr);
  ASSERT_NE(lib, nullptr);
  std::string linuxPath;
  bool isData = true;
  ASSERT_TRUE(platform::ModuleLinuxPath(code, linuxPath, isData));
  EXPECT_EQ(linuxPath, Linux(kTestMod));
  EXPECT_FALSE(isData);

  EXPECT_EQ(LoadLibraryW(kTestMod), code);
  // Gives back one of two references, so no callback may run yet.
  EXPECT_TRUE(FreeLibrary(code));
  EXPECT_TRUE(Unloaded().empty());
  EXPECT_TRUE(FreeLibrary(code));
  EXPECT_TRUE(FreeLibrary(lib));
  // Comparing the whole list checks the order and also that the callback, registered twice, ran
  // once for each module.
  EXPECT_EQ(Unloaded(), (std::vector<HMODULE>{code, lib}));
  // A built-in module survives the free, so the list must not grow.
  EXPECT_TRUE(FreeLibrary(GetModuleHandleW(u"gdi32.dll")));
  EXPECT_EQ(Unloaded().size(), 2u);
  EXPECT_FALSE(
      platform::ModuleLinuxPath(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7fff0000)), linuxPath, isData));
}

TEST_F(ModuleTest, GetModuleHandleExCountsAndPins) {
  // A pinned module stays for the life of the process: a new name each run.
  static int run = 0;
  const std::u16string name = u"PINNED" + platform::FromUtf8(std::to_string(++run)) + u".DLL";
  const std::u16string pathText = u"C:\\Windows\\System32\\" + name;
  const char16_t* path = pathText.c_str();
  Install(path);
  HMODULE h = LoadLibraryW(path);
  ASSERT_NE(h, nullptr);
  HMODULE got = nullptr;
  // Unlike GetModuleHandleW, this call with no flags adds a reference, so the count is now two.
  ASSERT_TRUE(GetModuleHandleExW(0, name.c_str(), &got));
  EXPECT_EQ(got, h);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), "A");  // the reference GetModuleHandleExW added
  // From here on frees no longer count: one reference was left, yet the module survives both of
  // the frees below.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, path, &got));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), "A");  // pinned for the life of the process
  EXPECT_EQ(GetModuleHandleW(name.c_str()), h);

  // A non-null start value shows that the failing call clears the output.
  got = h;
  SetLastError(0);
  EXPECT_FALSE(
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path, &got));
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetModuleHandleExW(0, path, nullptr));
  EXPECT_FALSE(GetModuleHandleExW(0, u"NOTLOADED.DLL", &got));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // An address on the stack lies in no module, so the lookup by address must fail.
  int local = 0;
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&local), &got));
}

TEST_F(ModuleTest, ConcurrentLoadsAndFreesKeepOneModule) {
  Install(kTestMod);
  // This reference is held throughout, so the frees in the threads cannot bring the count to zero
  // and unload the module.
  HMODULE h = LoadLibraryW(kTestMod);
  ASSERT_NE(h, nullptr);
  // The threads count their failures here, and the main thread checks the sum once they have been
  // joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Even rounds use the full path and odd rounds the bare name, so both ways of finding a
        // loaded module run against each other.
        HMODULE mine = LoadLibraryW(i % 2 ? u"testmod" : kTestMod);
        // The free comes last in the chain, so the handle is still referenced during the lookup.
        if (mine != h || !GetProcAddress(mine, "TestModSelf") || !FreeLibrary(mine)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Log(), "A");
  // After 800 balanced loads and frees just the first reference is left. A lost or surplus count
  // would show here as a missing or early "D".
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), "AD");
}

}  // namespace
