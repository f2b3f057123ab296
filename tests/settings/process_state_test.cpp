// The user-interface plug-in's process state: the settings INI's folder by
// platform version, the texts of the module, the functions bound at run
// time and the help program check.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "platform/system/resource_container.h"
#include "platform/system/version_info.h"
#include "settings/capability_lookups.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/user_paper_table.h"
#include "tests/settings/version_block.h"
#include "tests/support/fresh_machine.h"

namespace {

// Tests what attaching the user-interface plug-in sets up for its process and what detaching takes
// down. The fixture lets the test program pose as the plug-in by giving it the module path
// kPlugin. A test first arranges the machine, that is its version, hidden exports, a resource file
// or a help program, then calls Attach and reads the results through the getters. That order
// matters, because the checks expect what was arranged before the attach. The state is shared by
// the whole process, so TearDown undoes it for the next test.
const std::u16string kPlugin = std::u16string(platform::kDriverDir) + u"\\ZDHK_UI.DLL";

std::u16string CommonAppData() {
  WCHAR path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  return path;
}

// Serves failure messages only: a character outside ASCII becomes '?'.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += static_cast<char>(c < 0x80 ? c : '?');
  return out;
}

class ProcessStateTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // looked for here.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PlatformSetProcessModulePath(kPlugin.c_str()));
  }
  void TearDown() override {
    // Some tests detach by themselves and clear attached_, so that detach is not called a second
    // time.
    if (attached_) DetachUiProcess();
    // Detaching keeps the user paper table, so it is dropped on its own; otherwise a later test
    // would start with this one's papers.
    DiscardUserPaperTable();
    SetUserPaperProcs(nullptr, nullptr);
    PlatformSetVersion(PLATFORM_VERSION_7);
    PlatformSetProcessModulePath(nullptr);
    FreshMachine::TearDown();
  }
  void Attach() {
    ASSERT_TRUE(AttachUiProcess(GetModuleHandleW(nullptr)));
    attached_ = true;
  }
  // Does not make folders: when the one in platformPath is missing, the stream fails and the
  // ASSERT reports it.
  void WriteFile(const std::u16string& platformPath, const std::string& bytes) {
    std::ofstream out(Linux(platformPath.c_str()), std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good());
  }
  bool attached_ = false;
};

// ---- The settings INI's folder.

struct FolderCase {
  const char* name;
  DWORD major, minor, build;
  // True when the INI lies under the common application data folder, false when it lies directly
  // in the Windows folder.
  bool commonAppData;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

// ProcessStateTest is a plain fixture, so the parameter comes in through WithParamInterface.
class SettingsIniFolderTest : public ProcessStateTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(SettingsIniFolderTest, FollowsThePlatformVersion) {
  const FolderCase& c = GetParam();
  PlatformSetVersion(c.major, c.minor, c.build);
  std::u16string expected = c.commonAppData ? CommonAppData() + u"\\Morvane\\Drv\\ZDHK\\ZDHK.INI"
                                            : std::u16string(platform::kWindowsDir) + u"\\ZDHK.INI";
  WCHAR path[kDriverSettingsIniChars];
  // The path is checked twice: built directly from the major version, and as the one attach left
  // behind. Both have to agree.
  ASSERT_TRUE(BuildDriverSettingsIniPath(c.major, path, kDriverSettingsIniChars));
  EXPECT_EQ(std::u16string(path), expected);
  Attach();
  EXPECT_EQ(std::u16string(GetDriverSettingsIni()), expected);
  DWORD major = 0, minor = 0, build = 0;
  GetPlatformVersion(&major, &minor, &build);
  EXPECT_EQ(major, c.major);
  EXPECT_EQ(minor, c.minor);
  EXPECT_EQ(build, c.build);
}

// A PLATFORM_VERSION_ name stands for three values and fills major, minor and build. The folder
// changes between XP and Vista, and 10 stays with the newer one.
INSTANTIATE_TEST_SUITE_P(Versions, SettingsIniFolderTest,
                         ::testing::Values(FolderCase{"Nt4", PLATFORM_VERSION_NT4, false},
                                           FolderCase{"Xp", PLATFORM_VERSION_XP, false},
                                           FolderCase{"Vista", PLATFORM_VERSION_VISTA, true},
                                           FolderCase{"Seven", PLATFORM_VERSION_7, true},
                                           FolderCase{"Ten", 10, 0, 19045, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessStateTest, PathThatDoesNotFitIsRefused) {
  // The part below the application data folder, "\Morvane\Drv\ZDHK\ZDHK.INI", already has 26
  // characters, more than the 16 given. The "x" shows that a refusal empties the buffer.
  WCHAR path[16] = u"x";
  EXPECT_FALSE(BuildDriverSettingsIniPath(6, path, 16));
  EXPECT_EQ(path[0], 0);
  EXPECT_FALSE(BuildDriverSettingsIniPath(6, nullptr, 16));
}

// ---- The module's texts.

// A string table resource block: 16 counted strings, the block's first id
// (block - 1) * 16.
std::string StringBlock(const std::u16string (&strings)[16]) {
  std::string data;
  for (const std::u16string& s : strings) {
    // Count first, then the characters with no terminator. An empty string still takes its
    // two-byte count, which keeps the strings after it at their ids.
    WORD n = static_cast<WORD>(s.size());
    data.append(reinterpret_cast<const char*>(&n), 2);
    data.append(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  }
  return data;
}

TEST_F(ProcessStateTest, TextsComeFromTheModuleWhenItHasThem) {
  Attach();
  EXPECT_EQ(std::u16string(GetProductLineText()), u"");
  EXPECT_EQ(std::u16string(GetUserPaperSectionName()), u"UserDefPaper");
  EXPECT_EQ(std::u16string(GetUserPaperKeyFormat()), u"Paper%d");
  // The second attach below is what picks up the texts of the new resource file, so the first one
  // is ended here.
  DetachUiProcess();
  attached_ = false;

  // Strings 2096..2111 and 2112..2127.
  std::u16string low[16], high[16];
  low[2102 - 2096] = u"OTHER.INI";
  low[2103 - 2096] = u"MyPapers";
  low[2107 - 2096] = u"Sheet%d";
  high[2115 - 2112] = u"Colour Page Series";
  high[2112 - 2112] = u"Counter";
  platform::ResourceContainerWriter writer;
  // Ids 2096 to 2111 are block 2096 / 16 + 1 = 132, and the next sixteen are block 133.
  ASSERT_TRUE(writer.Add(platform::ResourceKey::Id(6), platform::ResourceKey::Id(2096 / 16 + 1), 0x0409,
                         StringBlock(low)));
  ASSERT_TRUE(writer.Add(platform::ResourceKey::Id(6), platform::ResourceKey::Id(2112 / 16 + 1), 0x0409,
                         StringBlock(high)));
  WriteFile(kPlugin + u".RSRC", writer.Serialize());
  Attach();
  EXPECT_EQ(std::u16string(GetProductLineText()), u"Colour Page Series");
  EXPECT_EQ(std::u16string(GetUserPaperSectionName()), u"MyPapers");
  EXPECT_EQ(std::u16string(GetUserPaperUpdateKey()), u"Counter");
  // No string was supplied for the count key, so the built-in name stays while its neighbours
  // change.
  EXPECT_EQ(std::u16string(GetUserPaperCountKey()), u"numDefine");
  EXPECT_EQ(std::u16string(GetUserPaperKeyFormat()), u"Sheet%d");
  std::u16string ini = GetDriverSettingsIni();
  EXPECT_EQ(ini.substr(ini.rfind(u'\\') + 1), u"OTHER.INI") << Utf8(ini);

  // The section and keys found this way are the ones the table reads.
  std::u16string folder = ini.substr(0, ini.rfind(u'\\'));
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  WritePrivateProfileStringW(u"MyPapers", u"numDefine", u"1", ini.c_str());
  WritePrivateProfileStringW(u"MyPapers", u"Counter", u"3", ini.c_str());
  WritePrivateProfileStringW(u"MyPapers", u"PaperEntry", u"300,", ini.c_str());
  // The key is the loaded format "Sheet%d" filled with 300, the number listed in PaperEntry.
  WritePrivateProfileStringW(u"MyPapers", u"Sheet300", u"S,1000,1000,0,0", ini.c_str());
  // The attach came before these entries, so the table has to be read again to see them.
  RefreshUserPaperTable();
  int16_t count = 0;
  EXPECT_EQ(QueryUserPapers(nullptr, UPQ_COUNT_AND_FIRST, &count, 0), 300);
  EXPECT_EQ(count, 1);
}

// ---- Functions bound at run time.

TEST_F(ProcessStateTest, VisualStyleFunctionsAreBoundWhenAllAreThere) {
  Attach();
  EXPECT_TRUE(VisualStylesAvailable());
  const VisualStyleProcs* v = GetVisualStyleProcs();
  EXPECT_EQ(v->openThemeData, &OpenThemeData);
  EXPECT_EQ(v->closeThemeData, &CloseThemeData);
  EXPECT_EQ(v->drawThemeBackground, &DrawThemeBackground);
  EXPECT_EQ(v->getThemeBackgroundContentRect, &GetThemeBackgroundContentRect);
  EXPECT_EQ(v->drawThemeText, &DrawThemeText);
  EXPECT_EQ(v->drawThemeEdge, &DrawThemeEdge);
  EXPECT_EQ(GetTrackMouseEventProc(), &TrackMouseEvent);
  DetachUiProcess();
  attached_ = false;
  EXPECT_FALSE(VisualStylesAvailable());
  EXPECT_EQ(GetTrackMouseEventProc(), nullptr);
}

struct MissingCase {
  const char* name;
  const char16_t* module;
  const char* function;  // NULL: the whole module is missing
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingVisualStyleTest : public ProcessStateTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingVisualStyleTest, ClearsTheFlagAndForgetsEveryFunction) {
  const MissingCase& c = GetParam();
  if (c.function)
    ASSERT_TRUE(PlatformHideExport(c.module, c.function, TRUE));
  else
    ASSERT_TRUE(PlatformHideModule(c.module, TRUE));
  Attach();
  // Binding is all or nothing: with DrawThemeEdge alone hidden, the functions that are there are
  // given up too. TrackMouseEvent is hidden in none of the cases, yet its pointer is expected to
  // be null as well.
  EXPECT_FALSE(VisualStylesAvailable());
  const VisualStyleProcs* v = GetVisualStyleProcs();
  EXPECT_EQ(v->openThemeData, nullptr);
  EXPECT_EQ(v->drawThemeEdge, nullptr);
  EXPECT_EQ(GetTrackMouseEventProc(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Missing, MissingVisualStyleTest,
                         ::testing::Values(MissingCase{"ThemeLibrary", u"UxTheme.dll", nullptr},
                                           MissingCase{"DrawThemeEdge", u"UxTheme.dll", "DrawThemeEdge"},
                                           MissingCase{"OpenThemeData", u"UxTheme.dll", "OpenThemeData"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The help program.

// A program whose fixed version part carries the product version.
std::string ProgramWithProductVersion(WORD major, WORD minor) {
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  // Major goes in the high word and minor in the low one: 6 and 1 give 0x00060001.
  fixed.dwFileVersionMS = fixed.dwProductVersionMS = (DWORD{major} << 16) | minor;
  std::string value(reinterpret_cast<const char*>(&fixed), sizeof fixed);
  platform::ResourceContainerWriter writer;
  EXPECT_TRUE(writer.Add(platform::ResourceKey::Id(16), platform::ResourceKey::Id(1), 0x0409,
                         zdtest::VersionBlock(u"VS_VERSION_INFO", value, sizeof fixed, 0, "")));
  return writer.Serialize();
}

struct HelpCase {
  const char* name;
  DWORD major, minor, build;
  int programMajor;  // 0: no help program
  bool available;
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class HelpProgramTest : public ProcessStateTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpProgramTest, DecidesWhetherHelpIsShown) {
  const HelpCase& c = GetParam();
  PlatformSetVersion(c.major, c.minor, c.build);
  if (c.programMajor)
    WriteFile(std::u16string(platform::kWindowsDir) + u"\\WINHLP32.EXE",
              ProgramWithProductVersion(static_cast<WORD>(c.programMajor), 1));
  Attach();
  EXPECT_EQ(HelpAvailable(), c.available ? TRUE : FALSE);
}

// From version 6 on the program counts as a stub and help is reported as unavailable; version 5,
// or no file, keeps it. On XP the file is not consulted, so 6 still leaves help on.
INSTANTIATE_TEST_SUITE_P(Programs, HelpProgramTest,
                         ::testing::Values(HelpCase{"NoProgram", PLATFORM_VERSION_7, 0, true},
                                           HelpCase{"OldProgram", PLATFORM_VERSION_7, 5, true},
                                           HelpCase{"StubProgram", PLATFORM_VERSION_7, 6, false},
                                           HelpCase{"NewerStubProgram", PLATFORM_VERSION_VISTA, 10, false},
                                           HelpCase{"OldPlatformNeverChecks", PLATFORM_VERSION_XP, 6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file without readable version information is treated like a missing one.
TEST_F(ProcessStateTest, DamagedVersionInformationKeepsHelp) {
  WriteFile(std::u16string(platform::kWindowsDir) + u"\\WINHLP32.EXE", "not a module at all");
  Attach();
  EXPECT_TRUE(HelpAvailable());
}

// ---- Attach and detach.

TEST_F(ProcessStateTest, AttachBuildsTheTableOnceAndDetachKeepsIt) {
  Attach();
  HGLOBAL table = GetUserPaperTableHandle();
  ASSERT_NE(table, nullptr);
  // The lock is the process lock: a second attach keeps the table.
  DetachUiProcess();
  attached_ = false;
  // The same handle is expected across detach and attach, not just equal contents: the table is
  // neither freed nor rebuilt.
  EXPECT_EQ(GetUserPaperTableHandle(), table);
  Attach();
  EXPECT_EQ(GetUserPaperTableHandle(), table);
  EXPECT_EQ(GetDriverModule(), GetModuleHandleW(nullptr));
}

}  // namespace
