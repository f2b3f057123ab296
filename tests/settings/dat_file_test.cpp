// The DriverDatFile and its readers: the driver folder taken from the
// reading plug-in's module, the file name from its first four characters,
// the [General] keys with the model section first, the plain-file-name rule,
// and the cache and user data folders.
#include "settings/dat_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/sysinfo.h"
#include "platform/base/utf.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "settings/process_lock.h"
#include "tests/support/fresh_machine.h"

namespace {

namespace fs = std::filesystem;

// The path ends in a backslash, so file names are appended to it directly. It is 40 characters
// long, a number the small-buffer test below counts on.
constexpr const char16_t* kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

std::string Utf8(const WCHAR* text) { return platform::ToUtf8(text); }

// A machine with files in its driver folder and a plug-in module loaded from
// there (a data module: only its path matters) as the reading module.
class DriverFolderTest : public zdtest::FreshMachine {
 protected:
  // The process state goes first because it refers to the reading module; only then are the
  // modules unloaded. The version is put back because the folder tests lower it to XP or 2000, and
  // the base class tears the machine down last.
  void TearDown() override {
    FreeProcessState();
    for (HMODULE m : modules_) FreeLibrary(m);
    PlatformSetVersion(PLATFORM_VERSION_7);
    FreshMachine::TearDown();
  }
  void WriteDriverFile(const std::string& name, const std::string& text) {
    // The Windows path is mapped to its place on the host, so the file is written with the host's
    // own file calls and then read back through the Windows-style ones.
    std::string folder = Linux(kDriverFolder);
    fs::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a reader opens it. Binary mode keeps the \r\n line ends as given, and an existing
    // file of that name is replaced, which the pattern test uses to rewrite ZDHK.DAT for each row.
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
  }
  // Installs a small file under the plug-in's name, loads it and makes it
  // the reading module.
  HMODULE UsePlugin(const std::string& name) {
    WriteDriverFile(name, "plug-in stand-in");
    std::u16string path = std::u16string(kDriverFolder) + platform::FromUtf8(name);
    // The name is joined to the driver folder, so the path of the loaded module gives both things
    // the readers need: the folder and the first four characters of the file name.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(module, nullptr) << GetLastError();
    // The handle is kept for TearDown to free. A test that unloads the module itself must first
    // take it out of this list, or it would be freed twice.
    if (module) modules_.push_back(module);
    EXPECT_TRUE(InitProcessState(module));
    return module;
  }
  std::vector<HMODULE> modules_;
};

// The two sections overlap on purpose. StringResDLL has a different value in the model section and
// in [General], so a result shows which one was read. The model's DCSLoadFile holds a
// parent-folder path, which the plain-name rule rejects.
constexpr const char* kDat =
    "[Common]\r\n"
    "InitDataFile1=ZDHKSCRN.DLL\r\n"
    "InitDataFile2=ZDHKPAPR.INI\r\n"
    "[General]\r\n"
    "StringResDLL=ZDHKS%s.DLL\r\n"
    "DCSLoadFile=ZDHKLDCS.DLL\r\n"
    "RegKey_DCS=Software\\Morvane\\Loader\r\n"
    "[VEK CL4100 QC]\r\n"
    "DefaultFile=ZDHK41D.INI\r\n"
    "StringResDLL=ZDHKJ%s.DLL\r\n"
    "DCSLoadFile=..\\ZDHKLDCS.DLL\r\n";

// The two plug-ins share the letters ZDHK and differ after them, so both must arrive at ZDHK.DAT.
TEST_F(DriverFolderTest, TwoPluginsInOneFolderReadTheSameDatFile) {
  WriteDriverFile("ZDHK.DAT", kDat);
  for (const char* plugin : {"ZDHK_UI.DLL", "ZDHK_XY.DLL"}) {
    SCOPED_TRACE(plugin);
    UsePlugin(plugin);
    WCHAR out[DAT_PATH_BUFFER_CHARS];
    EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile2", out, DAT_PATH_BUFFER_CHARS, FALSE), 12u);
    EXPECT_EQ(Utf8(out), "ZDHKPAPR.INI");
    // With the last argument TRUE the driver folder is put in front of the name, yet the result
    // still counts the name alone: 12, although the buffer then holds 40 + 12 characters.
    EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile1", out, DAT_PATH_BUFFER_CHARS, TRUE), 12u);
    EXPECT_EQ(Utf8(out), Utf8(kDriverFolder) + "ZDHKSCRN.DLL");
    EXPECT_TRUE(GetDriverDatFilePath(out, DAT_PATH_BUFFER_CHARS));
    EXPECT_EQ(Utf8(out), Utf8(kDriverFolder) + "ZDHK.DAT");
    // Ends this plug-in's state so that the next pass starts InitProcessState afresh with the
    // other module.
    FreeProcessState();
  }
}

// ZDHX differs from ZDHK in the fourth letter. The reader therefore looks for ZDHX.DAT, which does
// not exist, and must not fall back to the ZDHK.DAT that lies in the same folder.
TEST_F(DriverFolderTest, APluginOfOtherFirstLettersReadsItsOwnDatFile) {
  WriteDriverFile("ZDHK.DAT", kDat);
  UsePlugin("ZDHX_UI.DLL");
  WCHAR out[DAT_PATH_BUFFER_CHARS];
  EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile2", out, DAT_PATH_BUFFER_CHARS, FALSE), 0u);
  EXPECT_EQ(Utf8(out), "");
  EXPECT_EQ(ReadGeneralSetting(GENERAL_STRING_RES_DLL, nullptr, out, DAT_PATH_BUFFER_CHARS), 0u);
}

TEST_F(DriverFolderTest, WithoutTheModulePathTheSystemFolderStandsInAndNothingIsRead) {
  WriteDriverFile("ZDHK.DAT", kDat);
  WCHAR out[DAT_PATH_BUFFER_CHARS];
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "no module" : "a module that was unloaded");
    if (round == 1) {
      HMODULE module = UsePlugin("ZDHK_UI.DLL");
      // The list is emptied before the module is freed here, so TearDown does not free the same
      // handle again. The process state still names the unloaded module, which is the case under
      // test.
      modules_.clear();
      FreeLibrary(module);
    } else {
      InitProcessState(nullptr);
    }
    // A failed read with the folder asked for still leaves the folder in the buffer. A caller must
    // judge by the returned count; a non-empty buffer does not mean that a key was found.
    EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile1", out, DAT_PATH_BUFFER_CHARS, TRUE), 0u);
    EXPECT_EQ(Utf8(out), "C:\\Windows\\System32\\");
    DatPlace place;
    FindDatPlace(&place);
    EXPECT_EQ(ReadDatKeyAt(place, u"Common", u"InitDataFile1", out, DAT_PATH_BUFFER_CHARS), 0u);
    EXPECT_EQ(Utf8(out), "C:\\Windows\\System32\\");
    EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile1", out, DAT_PATH_BUFFER_CHARS, FALSE), 0u);
    EXPECT_EQ(Utf8(out), "");
    // Starts as TRUE so that the check after the call proves the function wrote FALSE.
    BOOL fromModule = TRUE;
    // The 20 characters are "C:\Windows\System32\" with its closing backslash.
    EXPECT_EQ(GetDriverFolder(out, DAT_PATH_BUFFER_CHARS, &fromModule), 20u);
    EXPECT_FALSE(fromModule);
    EXPECT_FALSE(GetDriverDatFilePath(out, DAT_PATH_BUFFER_CHARS));
    EXPECT_EQ(ReadGeneralSetting(GENERAL_STRING_RES_DLL, u"VEK CL4100 QC", out, DAT_PATH_BUFFER_CHARS), 0u);
    EXPECT_EQ(Utf8(out), "");
    FreeProcessState();
  }
}

// A lookup goes from the model's section to [General], and a value that breaks the file name rule
// counts as missing on the way. The built-in value comes in only through
// ReadGeneralSettingOrDefault.
TEST_F(DriverFolderTest, ModelSectionComesBeforeGeneral) {
  WriteDriverFile("ZDHK.DAT", kDat);
  UsePlugin("ZDHK_UI.DLL");
  WCHAR out[64];
  // The result is the raw pattern: "ZDHKJ%s.DLL" is 11 characters with the %s still in it, so
  // filling it in is left to the caller.
  EXPECT_EQ(ReadGeneralSetting(GENERAL_STRING_RES_DLL, u"VEK CL4100 QC", out, 64), 11u);
  EXPECT_EQ(Utf8(out), "ZDHKJ%s.DLL");
  EXPECT_EQ(ReadGeneralSetting(GENERAL_STRING_RES_DLL, nullptr, out, 64), 11u);
  EXPECT_EQ(Utf8(out), "ZDHKS%s.DLL");
  // A model without a section of its own reads the same as no model at all.
  EXPECT_EQ(ReadGeneralSetting(GENERAL_STRING_RES_DLL, u"VEK NO SUCH QC", out, 64), 11u);
  EXPECT_EQ(Utf8(out), "ZDHKS%s.DLL");
  // The model's value is not a plain file name: General's is taken.
  EXPECT_EQ(ReadGeneralSetting(GENERAL_DCS_LOAD_FILE, u"VEK CL4100 QC", out, 64), 12u);
  EXPECT_EQ(Utf8(out), "ZDHKLDCS.DLL");
  // Neither has the key: nothing, and the built-in value on request.
  EXPECT_EQ(ReadGeneralSetting(GENERAL_CCM_FILE, u"VEK CL4100 QC", out, 64), 0u);
  EXPECT_EQ(Utf8(out), "");
  EXPECT_EQ(ReadGeneralSettingOrDefault(GENERAL_CCM_FILE, u"VEK CL4100 QC", out, 64), 12u);
  EXPECT_EQ(Utf8(out), "ZWCCM050.BIN");
  EXPECT_EQ(ReadGeneralSettingOrDefault(GENERAL_DCS_MODULE_FILE, nullptr, out, 64), 0u) << "no built-in value";
  // Unknown numbers read nothing.
  for (DWORD number : {0u, 3u, 52u, 132u, 0xFFFFFFFFu}) {
    EXPECT_EQ(ReadGeneralSetting(number, u"VEK CL4100 QC", out, 64), 0u) << number;
    EXPECT_EQ(ReadGeneralSettingOrDefault(number, nullptr, out, 64), 0u) << number;
    EXPECT_EQ(GetGeneralSettingName(number), nullptr);
  }
  // A text value is cut to the buffer; a file name that does not fit reads as absent.
  EXPECT_EQ(ReadGeneralSetting(GENERAL_REGKEY_DCS, nullptr, out, 9), 8u);
  EXPECT_EQ(Utf8(out), "Software");
  // "ZDHKLDCS.DLL" needs 13 characters with its terminator. A shortened file name would name
  // another file, so 12 gives nothing instead of a cut name.
  EXPECT_EQ(ReadGeneralSetting(GENERAL_DCS_LOAD_FILE, nullptr, out, 12), 0u);
  EXPECT_EQ(Utf8(out), "");
}

TEST_F(DriverFolderTest, TheBuiltInTable) {
  // A null builtIn means that the setting has a name but no built-in value, and the getter must
  // then return a null pointer.
  struct Row {
    DWORD number;
    const char* name;
    const char* builtIn;  // NULL: none
  } rows[] = {{1, "VersionINFFile", nullptr},
              {11, "StringResDLL", "ZDHKS%s.DLL"},
              {12, "DialogResDLL", "ZDHKR%s.DLL"},
              {21, "NetworkExtensionFile", "ZDNETEXT.DLL"},
              {25, "DCSService", "VEK ZDHK DCS Loader"},
              {27, "RegKey_DCS", "Software\\Morvane\\VEK ZDHK DCS Loader"},
              {38, "JBIG_W2k", "ZDHKSQMU.DLL"},
              {39, "ColorModuleCacheFile", "ZDHGCMS"},
              {42, "PrintProcessor_V3", "ZDHKPP3"},
              {50, "DataFolder", "MorVane"},
              {51, "Help File", ""},
              {53, "QXPRINT.INI", nullptr},
              {121, "OptionInf_Flash", nullptr},
              {130, "RegKey_Tintcard", "Software\\Morvane\\VEK Color Tintcard Utility\\"},
              {131, "TintcardFile", "\\tintcard.exe"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // ASSERT, not EXPECT: the next line converts the pointer, so a null one has to end the test
    // here.
    ASSERT_NE(GetGeneralSettingName(r.number), nullptr);
    EXPECT_EQ(Utf8(GetGeneralSettingName(r.number)), r.name);
    if (r.builtIn) {
      ASSERT_NE(GetGeneralSettingDefault(r.number), nullptr);
      EXPECT_EQ(Utf8(GetGeneralSettingDefault(r.number)), r.builtIn);
    } else {
      EXPECT_EQ(GetGeneralSettingDefault(r.number), nullptr);
    }
  }
}

TEST_F(DriverFolderTest, TheShippedDataOverridesAGeneralKeyForOneModel) {
  std::string dat;
  // Reads the data file from the source tree, so a change to the shipped ZDHK.DAT can fail this
  // test without any change to the code.
  ASSERT_TRUE(platform::ReadWholeFile(std::string(ZD_SOURCE_DIR) + "/data/driver/ZDHK.DAT", dat));
  WriteDriverFile("ZDHK.DAT", dat);
  UsePlugin("ZDHK_UI.DLL");
  WCHAR out[64];
  EXPECT_GT(ReadGeneralSetting(GENERAL_COLOR_MODULE_CACHE_FILE, u"VEK ML3200 QC", out, 64), 0u);
  // Copied out because the next read reuses the same buffer; the two values are compared further
  // down.
  std::string model = Utf8(out);
  EXPECT_GT(ReadGeneralSetting(GENERAL_COLOR_MODULE_CACHE_FILE, u"VEK CL4100 QC", out, 64), 0u);
  EXPECT_EQ(Utf8(out), "ZDHGCMS");
  EXPECT_NE(model, "ZDHGCMS");
  // Every model section names its two model data files, and every built-in
  // file name the shipped [General] gives is taken.
  for (const char16_t* section : {u"VEK CL4100 QC", u"VEK CL6500 QC", u"VEK ML3200 QC", u"VEK CL4100J QC"}) {
    EXPECT_GT(ReadDatKey(section, u"DefaultFile", out, 64, FALSE), 0u) << Utf8(section);
    EXPECT_GT(ReadDatKey(section, u"CustomFile", out, 64, FALSE), 0u) << Utf8(section);
  }
  // These reads go without the built-in fallback, so a non-zero count proves that the shipped file
  // itself has the key and that its value passes the rule for its kind.
  for (DWORD number : {11u, 12u, 21u, 23u, 24u, 31u, 32u, 33u, 37u, 38u, 47u, 48u, 49u, 50u, 131u})
    EXPECT_GT(ReadGeneralSetting(number, nullptr, out, 64), 0u) << number;
}

// ---------------------------------------------------------------------------
// The plain-file-name rule.

struct FileNameCase {
  const char* name;
  std::string value;
  // Whether ReadDatKey accepts the value. The [General] readers can differ from it for overlong
  // values.
  bool taken;
};
// GoogleTest finds this function by the argument's type and prints the short name instead of the
// bytes of the struct.
void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }

class PlainFileNameTest : public DriverFolderTest, public ::testing::WithParamInterface<FileNameCase> {};

// One value is written under three keys, so the [Common] reader, two [General] settings and
// IsPlainFileName are held to the same rule.
TEST_P(PlainFileNameTest, DatFileNamesAreTakenOnlyWhenPlain) {
  const FileNameCase& c = GetParam();
  WriteDriverFile("ZDHK.DAT", "[Common]\r\nInitDataFile1=" + c.value + "\r\n[General]\r\nDCSExeFile=" + c.value +
                                  "\r\nHelp File=" + c.value + "\r\n");
  UsePlugin("ZDHK_UI.DLL");
  WCHAR out[DAT_PATH_BUFFER_CHARS];
  DWORD n = ReadDatKey(u"Common", u"InitDataFile1", out, DAT_PATH_BUFFER_CHARS, TRUE);
  EXPECT_EQ(n != 0, c.taken);
  // For a rejected value the folder stays alone in the buffer, as it does for a missing key.
  EXPECT_EQ(Utf8(out), Utf8(kDriverFolder) + (c.taken ? c.value : ""));
  DatPlace place;
  FindDatPlace(&place);
  WCHAR at[DAT_PATH_BUFFER_CHARS];
  // ReadDatKeyAt with a place found beforehand must agree with ReadDatKey in both the count and
  // the text.
  EXPECT_EQ(ReadDatKeyAt(place, u"Common", u"InitDataFile1", at, DAT_PATH_BUFFER_CHARS), n);
  EXPECT_EQ(Utf8(at), Utf8(out));
  n = ReadDatKey(u"Common", u"InitDataFile1", out, DAT_PATH_BUFFER_CHARS, FALSE);
  EXPECT_EQ(Utf8(out), c.taken ? c.value : "");
  // [General] values may be longer than the DriverDatFile's file names.
  bool plain = c.taken || c.value.size() > DAT_VALUE_MAX_CHARS;
  // Large enough for the 520-character case, which ReadDatKey refuses for its length but the
  // [General] readers accept. IsPlainFileName judges the characters and not the length, so it
  // accepts that value too.
  WCHAR general[1024];
  EXPECT_EQ(ReadGeneralSetting(GENERAL_DCS_EXE_FILE, nullptr, general, 1024) != 0, plain);
  EXPECT_EQ(ReadGeneralSetting(GENERAL_HELP_FILE, nullptr, general, 1024) != 0, plain);
  EXPECT_EQ(IsPlainFileName(platform::FromUtf8(c.value).c_str()) != FALSE, plain);
}

// Two dots in a row are refused even inside a name, as in "a..b.INI", and a colon or either kind
// of slash is refused anywhere. The last two cases mark the length limit: 519 characters are taken
// and 520 are not.
INSTANTIATE_TEST_SUITE_P(
    Names, PlainFileNameTest,
    ::testing::Values(FileNameCase{"Plain", "ZDHKSCRN.DLL", true}, FileNameCase{"WithBlanks", "My Data.INI", true},
                      FileNameCase{"ParentFolder", "..\\ZDHKSCRN.DLL", false},
                      FileNameCase{"DotDotAlone", "..", false},
                      FileNameCase{"DotDotInside", "a..b.INI", false},
                      FileNameCase{"AbsolutePath", "C:\\Windows\\win.ini", false},
                      FileNameCase{"DriveRelative", "C:win.ini", false},
                      FileNameCase{"SubFolder", "sub\\file.ini", false},
                      FileNameCase{"ForwardSlash", "sub/file.ini", false},
                      FileNameCase{"Unc", "\\\\server\\share\\x.dll", false},
                      FileNameCase{"RootRelative", "\\x.dll", false},
                      FileNameCase{"LongestValue", std::string(519, 'A'), true},
                      FileNameCase{"OverlongValue", std::string(520, 'A'), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule depends on the setting. The resource DLL names may hold one %s or no percent sign; a
// second %s, a %n or a lone % is refused, since the value serves as a format pattern. TintcardFile
// needs one leading backslash and then a plain name. The registry key and the service name are
// free text, so "..\Name" passes.
TEST_F(DriverFolderTest, PatternsAndSubPathsOfGeneral) {
  struct Row {
    DWORD number;
    const char* value;
    bool taken;
  } rows[] = {{GENERAL_STRING_RES_DLL, "ZDHKS%s.DLL", true},   {GENERAL_STRING_RES_DLL, "ZDHKSTR.DLL", true},
              {GENERAL_STRING_RES_DLL, "ZDHK%s%s.DLL", false}, {GENERAL_DIALOG_RES_DLL, "ZDHKR%n%s.DLL", false},
              {GENERAL_DIALOG_RES_DLL, "..\\R%s.DLL", false},  {GENERAL_TINTCARD_FILE, "\\tintcard.exe", true},
              {GENERAL_DIALOG_RES_DLL, "ZDHKRES.DLL", true},   {GENERAL_DIALOG_RES_DLL, "ZDHK100%.DLL", false},
              {GENERAL_TINTCARD_FILE, "tintcard.exe", false},  {GENERAL_TINTCARD_FILE, "\\..\\x.exe", false},
              {GENERAL_TINTCARD_FILE, "\\a\\b.exe", false},    {GENERAL_REGKEY_DCS, "Software\\Any\\Key", true},
              {GENERAL_DCS_SERVICE, "..\\Name", true}};
  UsePlugin("ZDHK_UI.DLL");
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(Utf8(GetGeneralSettingName(r.number))) + "=" + r.value);
    // ZDHK.DAT is rewritten for each row while the plug-in stays loaded, so each read has to see
    // the file as it is now. The key name comes from the settings table, which keeps the row on
    // the key that its number stands for.
    WriteDriverFile("ZDHK.DAT", std::string("[General]\r\n") + Utf8(GetGeneralSettingName(r.number)) + "=" +
                                    r.value + "\r\n");
    WCHAR out[128];
    DWORD n = ReadGeneralSetting(r.number, nullptr, out, 128);
    EXPECT_EQ(n != 0, r.taken);
    EXPECT_EQ(Utf8(out), r.taken ? r.value : "");
  }
}

TEST_F(DriverFolderTest, SmallBuffersAreNeverOverrun) {
  WriteDriverFile("ZDHK.DAT", kDat);
  UsePlugin("ZDHK_UI.DLL");
  // 40 characters, so the folder with its terminator needs 41 and the folder with "ZDHKSCRN.DLL"
  // needs 53.
  const DWORD folder = static_cast<DWORD>(std::u16string(kDriverFolder).size());
  // The filler value marks characters that were not written. 80 is more than the largest room
  // given below, so a write past the stated room lands inside the vector and can be seen.
  std::vector<WCHAR> out(80, 0xBEEF);
  // Room for the folder but not the name: the folder alone.
  EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile1", out.data(), folder + 1, TRUE), 0u);
  EXPECT_EQ(Utf8(out.data()), Utf8(kDriverFolder));
  // Index 41 is the first character past the stated room.
  EXPECT_EQ(out[folder + 1], 0xBEEF);
  std::fill(out.begin(), out.end(), static_cast<WCHAR>(0xBEEF));
  // 40 for the folder, 12 for the name and 1 for the terminator: the smallest room that holds
  // both.
  EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile1", out.data(), folder + 13, TRUE), 12u);
  EXPECT_EQ(out[folder + 13], 0xBEEF);
  // 40 characters leave no place for the folder's terminator, so the result is an empty string and
  // not a cut folder.
  EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile1", out.data(), folder, TRUE), 0u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile1", out.data(), 12, FALSE), 0u) << "a cut name reads as absent";
  std::fill(out.begin(), out.end(), static_cast<WCHAR>(0xBEEF));
  EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile1", out.data(), 13, FALSE), 12u);
  EXPECT_EQ(out[13], 0xBEEF);
  EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile1", out.data(), 0, FALSE), 0u);
  // The place found once reads as ReadDatKey with its folder, in every room.
  DatPlace place;
  FindDatPlace(&place);
  // Each boundary with its neighbour: 40 and 41 around the bare folder, 52 and 53 around folder
  // and name, with 0 and 1 as the extremes.
  for (DWORD room : {0u, 1u, folder, folder + 1, folder + 12, folder + 13}) {
    std::vector<WCHAR> at(80, 0xBEEF);
    std::fill(out.begin(), out.end(), static_cast<WCHAR>(0xBEEF));
    EXPECT_EQ(ReadDatKeyAt(place, u"Common", u"InitDataFile1", at.data(), room),
              ReadDatKey(u"Common", u"InitDataFile1", out.data(), room, TRUE))
        << room;
    // Whole vectors are compared, filler included, so the two readers must also leave the same
    // characters untouched.
    EXPECT_EQ(at, out) << room;
  }
  // A null buffer or a null section name is answered with 0 and not followed.
  EXPECT_EQ(ReadDatKey(u"Common", u"InitDataFile1", nullptr, 10, TRUE), 0u);
  EXPECT_EQ(ReadDatKey(nullptr, u"InitDataFile1", out.data(), 60, FALSE), 0u);
  // The count leaves the terminator out, so a room equal to the folder's length fails and one more
  // character succeeds.
  EXPECT_EQ(GetDriverFolder(out.data(), folder, nullptr), 0u);
  EXPECT_EQ(GetDriverFolder(out.data(), folder + 1, nullptr), folder);
  EXPECT_EQ(GetCacheFolder(out.data(), 10), 0);
  EXPECT_EQ(out[0], 0);
}

// ---------------------------------------------------------------------------
// Folders.

TEST_F(DriverFolderTest, CacheFolderByPlatformVersion) {
  WCHAR out[MAX_PATH];
  EXPECT_EQ(GetCacheFolder(out, MAX_PATH), 1);
  EXPECT_EQ(Utf8(out), "C:\\ProgramData\\Morvane\\Drv\\ZDHK");
  // The getter only builds the path. A caller that wants the folder has to create it, as
  // DatabaseMachine::SetUp does.
  EXPECT_EQ(GetFileAttributesW(out), INVALID_FILE_ATTRIBUTES) << "not created here";
  PlatformSetVersion(PLATFORM_VERSION_XP);
  // On XP the result is the system folder itself, and without the closing backslash that
  // GetDriverFolder gives.
  EXPECT_EQ(GetCacheFolder(out, MAX_PATH), 1);
  EXPECT_EQ(Utf8(out), "C:\\Windows\\System32");
}

// Unlike the cache folder, this one is created by the call, along with its missing parents, and a
// second call on the existing folder succeeds as well. On Windows 2000 the profile folder itself
// is returned with nothing appended.
TEST_F(DriverFolderTest, UserDataFolderByPlatformVersion) {
  WCHAR local[MAX_PATH], profile[MAX_PATH], out[MAX_PATH];
  // The create flag makes the base folder exist, so what is checked below is only the part that
  // GetUserDataFolder adds.
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, local), S_OK);
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile), S_OK);
  EXPECT_EQ(GetUserDataFolder(out, MAX_PATH), 1);
  EXPECT_EQ(Utf8(out), Utf8(local) + "\\Morvane\\Drv\\ZDHK");
  DWORD attributes = GetFileAttributesW(out);
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << "created with its parents";
  EXPECT_EQ(GetUserDataFolder(out, MAX_PATH), 1) << "an existing folder";
  PlatformSetVersion(PLATFORM_VERSION_2000);
  EXPECT_EQ(GetUserDataFolder(out, MAX_PATH), 1);
  EXPECT_EQ(Utf8(out), Utf8(profile));
  // Five characters cannot hold the path; the call fails and leaves an empty string, not a cut
  // path.
  EXPECT_EQ(GetUserDataFolder(out, 5), 0);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
