// The spooler's printer and driver information, the capability file found
// among the driver's dependent files, and the CcmInfoFile readers, on a
// printer added through the spooler.
#include "settings/spooler_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "settings/capability_file.h"
#include "settings/dat_file.h"
#include "settings/process_lock.h"
#include "tests/support/fresh_machine.h"

namespace {

namespace fs = std::filesystem;

// Checks how a printer handle leads to the driver's files: from the handle to the driver
// information, from its dependent files to the .CAP file, from the [Capability] list there to the
// model's own section, and from a key in it to a file in the driver folder. The fixture writes the
// files, adds a driver and a printer, then initialises the process state with the loaded plug-in
// module. The tests call the readers with that printer handle and compare the results with paths
// built on the same folder constant. Failing calls are checked as closely as successful ones,
// because the readers differ in whether they empty the caller's buffer or leave it alone.
constexpr const char16_t* kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
constexpr const char16_t* kDriverName = u"VEK CL4100 QC";
constexpr const char16_t* kPrinterName = u"Colour Printer";

std::string Utf8(const WCHAR* text) { return platform::ToUtf8(text); }
std::string Folder() { return platform::ToUtf8(kDriverFolder); }
// The spooler structures take LPWSTR, so the const is cast away from string literals; nothing may
// write through the result.
LPWSTR W(const char16_t* text) { return const_cast<LPWSTR>(text); }

// [Capability] maps a driver name to the section that describes it, so VEK CL4100 QC is answered
// from [CL4100]. The other sections are failure cases: CL6500 has an empty key and lacks the rest,
// BAD names files through a parent folder, a drive, a share and a subfolder, and NOFILE gives a
// plain name for which SetUp writes no file.
constexpr const char* kCap =
    "[Capability]\r\n"
    "VEK CL4100 QC=CL4100\r\n"
    "VEK CL6500 QC=CL6500\r\n"
    "VEK BAD QC=BAD\r\n"
    "VEK NOFILE QC=NOFILE\r\n"
    "[CL4100]\r\n"
    "CCMInfoFile=ZDHKCCM.INI\r\n"
    "JobInfoWMK=ZDHKJWMK.DLL\r\n"
    "JobInfoDll=ZDHKJINF.DLL\r\n"
    "AskVekRES=ZDHKASK.DLL\r\n"
    "SuperColor=1\r\n"
    "[CL6500]\r\n"
    "CCMInfoFile=\r\n"
    "[BAD]\r\n"
    "CCMInfoFile=..\\..\\ZDHKCCM.INI\r\n"
    "JobInfoWMK=C:\\Windows\\ZDHKJWMK.DLL\r\n"
    "JobInfoDll=\\\\server\\share\\ZDHKJINF.DLL\r\n"
    "AskVekRES=sub/ZDHKASK.DLL\r\n"
    "[NOFILE]\r\n"
    "CCMInfoFile=MISSING.INI\r\n";

// SettingID<n> gives the id of choice n, and the name is then looked up by that id. Choice 1 has
// id 5 and so is called Vivid; SettingName1 is there to catch a lookup by n. Choice 3 has id 7,
// which has no name, and choice 99 lies far beyond SettingNum.
constexpr const char* kCcm =
    "[Color]\r\n"
    "SettingNum=4\r\n"
    "SettingID0=0\r\n"
    "SettingID1=5\r\n"
    "SettingID2=-1\r\n"
    "SettingID3=7\r\n"
    "SettingID99=3\r\n"
    "SettingName0=Automatic\r\n"
    "SettingName5=Vivid\r\n"
    "SettingName1=Named by n, not by id\r\n"
    "SettingName3=Last slot\r\n"
    "[Gamma]\r\n"
    "SettingNum=2\r\n"
    "SettingID0=10\r\n"
    "SettingID1=11\r\n"
    "SettingName10=Lighter\r\n";

// A driver installed with the spooler, a printer using it, and the
// user-interface plug-in (a data module: only its path matters) as the
// reading module.
class SpoolerInfoTest : public zdtest::FreshMachine {
 protected:
  // An ASSERT that fails here skips the test body, but TearDown still runs, so the handles start
  // as null and are checked there.
  void SetUp() override {
    FreshMachine::SetUp();
    WriteDriverFile("ZDHK_UI.DLL", "plug-in stand-in");
    WriteDriverFile("ZDHK.CAP", kCap);
    WriteDriverFile("ZDHKCCM.INI", kCcm);
    // The dependent files form one string of names separated by nulls; the literal's own
    // terminator after the last \0 supplies the empty string that ends the list. The list says
    // ZDHK.cap while the file is written as ZDHK.CAP, so the tests also cover a name that differs
    // in case.
    ASSERT_TRUE(AddDriver(kDriverName, u"ZDHK.HLP", u"ZDHKS.DLL\0ZDHK.cap\0ZDHKR.DLL\0"));
    printer_ = AddPrinter(kPrinterName, kDriverName);
    ASSERT_NE(printer_, nullptr) << GetLastError();
    // Loading as a data file maps the module without running an entry point, which the text
    // written above could not provide.
    module_ = LoadLibraryExW((std::u16string(kDriverFolder) + u"ZDHK_UI.DLL").c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    ASSERT_TRUE(InitProcessState(module_));
  }
  void TearDown() override {
    // The process state was initialised with this module, so it is freed while the module is still
    // loaded. The base class goes last because the calls before it still use its machine.
    FreeProcessState();
    if (module_) FreeLibrary(module_);
    if (printer_) ClosePrinter(printer_);
    FreshMachine::TearDown();
  }
  // Binary mode keeps the \r\n of the INI texts as written. Opening truncates an existing file, so
  // a test can replace what SetUp wrote, and the temporary stream is closed at the end of the
  // statement, before a reader opens the file.
  void WriteDriverFile(const std::string& name, const std::string& text) {
    std::string folder = Linux(kDriverFolder);
    fs::create_directories(folder);
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
  }
  // Names are given without a folder, and the tests expect them back with the driver folder in
  // front. help and dependentFiles may be null for a driver that has none; dependentFiles
  // otherwise needs the double null at its end.
  BOOL AddDriver(const char16_t* name, const char16_t* help, const char16_t* dependentFiles) {
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = W(name);
    info.pDriverPath = W(u"ZDHK_UM.DLL");
    info.pDataFile = W(u"ZDHK.DAT");
    info.pConfigFile = W(u"ZDHK_UI.DLL");
    info.pHelpFile = W(help);
    info.pDependentFiles = W(dependentFiles);
    info.pDefaultDataType = W(u"RAW");
    return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info));
  }
  // Returns an open handle that the caller must close, or null when the spooler refuses the
  // printer.
  HANDLE AddPrinter(const char16_t* name, const char16_t* driver) {
    PRINTER_INFO_2W info{};
    info.pPrinterName = W(name);
    info.pPortName = W(u"LPT1:");
    info.pDriverName = W(driver);
    info.pPrintProcessor = W(u"winprint");
    info.pDatatype = W(u"RAW");
    info.Attributes = PRINTER_ATTRIBUTE_QUEUED;
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  }
  HANDLE printer_ = nullptr;
  HMODULE module_ = nullptr;
};

TEST_F(SpoolerInfoTest, PrinterAndDriverInformationInNewBlocks) {
  // Both readers hand over a block that the caller frees with GlobalFree. Comparing the live block
  // count before and after shows that neither success nor failure leaves one behind.
  LONG blocks = PlatformLiveBlockCount();
  PRINTER_INFO_2W* printer = GetPrinterInfo2(printer_);
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(Utf8(printer->pPrinterName), Utf8(kPrinterName));
  EXPECT_EQ(Utf8(printer->pDriverName), Utf8(kDriverName));
  // GlobalFree returns null on success, so this also shows that the pointer is the start of a
  // global block.
  EXPECT_EQ(GlobalFree(printer), nullptr);
  LPBYTE block = GetPrinterDriverInfo(printer_, 2);
  ASSERT_NE(block, nullptr);
  const DRIVER_INFO_2W* info2 = reinterpret_cast<const DRIVER_INFO_2W*>(block);
  // The strings are compared before the block is freed, since the structure's pointers lead into
  // that block.
  EXPECT_EQ(Utf8(info2->pDataFile), Folder() + "ZDHK.DAT");
  EXPECT_EQ(Utf8(info2->pEnvironment), "Windows x64");
  GlobalFree(block);
  block = GetPrinterDriverInfo(printer_, 3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Utf8(reinterpret_cast<const DRIVER_INFO_3W*>(block)->pHelpFile), Folder() + "ZDHK.HLP");
  GlobalFree(block);
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);

  EXPECT_EQ(GetPrinterInfo2(nullptr), nullptr);
  EXPECT_EQ(GetPrinterDriverInfo(nullptr, 2), nullptr);
  EXPECT_EQ(GetPrinterDriverInfo(printer_, 99), nullptr) << "a level the spooler refuses";
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
}

TEST_F(SpoolerInfoTest, HelpAndDataFilePaths) {
  EXPECT_EQ(Utf8(GetDriverHelpFile(printer_)), Folder() + "ZDHK.HLP");
  WCHAR out[MAX_PATH];
  GetDriverDataFile(printer_, out, MAX_PATH);
  EXPECT_EQ(Utf8(out), Folder() + "ZDHK.DAT");
  // The full path has 48 characters, 40 for the folder and 8 for ZDHK.DAT, so 10 cannot hold it
  // and the result is an empty string rather than a shortened path.
  GetDriverDataFile(printer_, out, 10);
  EXPECT_EQ(Utf8(out), "") << "a path that does not fit is not cut";
  EXPECT_EQ(Utf8(GetDriverHelpFile(nullptr)), "");
  GetDriverDataFile(nullptr, out, MAX_PATH);
  EXPECT_EQ(Utf8(out), "");

  ASSERT_TRUE(AddDriver(u"VEK NOHELP QC", nullptr, nullptr));
  HANDLE other = AddPrinter(u"No Help", u"VEK NOHELP QC");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Utf8(GetDriverHelpFile(other)), "");
  // The preset text shows that a search without a result leaves the buffer alone, where
  // GetDriverDataFile empties it.
  WCHAR cap[MAX_PATH] = u"unchanged";
  EXPECT_FALSE(FindCapabilityFile(other, cap, MAX_PATH));
  EXPECT_EQ(Utf8(cap), "unchanged");
  ClosePrinter(other);
}

TEST_F(SpoolerInfoTest, FileExistsOpensWithoutSharing) {
  std::u16string cap = std::u16string(kDriverFolder) + u"ZDHK.CAP";
  EXPECT_TRUE(FileExists(cap.c_str()));
  EXPECT_FALSE(FileExists((std::u16string(kDriverFolder) + u"MISSING.DLL").c_str()));
  EXPECT_FALSE(FileExists(kDriverFolder)) << "a folder";
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_FALSE(FileExists(u""));
  // The holder shares reading, so an ordinary reader could still open the file. FileExists asks
  // for no sharing and fails, which means that TRUE says both that the file is there and that no
  // other handle has it open.
  HANDLE held = CreateFileW(cap.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FileExists(cap.c_str())) << "another handle has it open";
  CloseHandle(held);
  EXPECT_TRUE(FileExists(cap.c_str()));
}

TEST_F(SpoolerInfoTest, CapabilityFileAndItsSections) {
  WCHAR out[DAT_PATH_BUFFER_CHARS];
  ASSERT_TRUE(FindCapabilityFile(printer_, out, MAX_PATH));
  EXPECT_EQ(Utf8(out), Folder() + "ZDHK.cap") << "the first dependent file ending in .CAP in any case";
  // Eight characters cannot hold the 48 of the path. The search fails and the old text stays, so a
  // caller must test the result and not the buffer.
  WCHAR small[8] = u"keep";
  EXPECT_FALSE(FindCapabilityFile(printer_, small, 8));
  EXPECT_EQ(Utf8(small), "keep");

  // The result is the number of characters read, 1 for the value "1". A driver name that
  // [Capability] does not list leads to no section and gives 0.
  EXPECT_EQ(ReadCapabilityKey(printer_, kDriverName, u"SuperColor", out, 16), 1u);
  EXPECT_EQ(Utf8(out), "1");
  EXPECT_EQ(ReadCapabilityKey(printer_, u"VEK UNKNOWN QC", u"SuperColor", out, 16), 0u);

  GetCcmInfoFile(printer_, kDriverName, out, DAT_PATH_BUFFER_CHARS);
  EXPECT_EQ(Utf8(out), Folder() + "ZDHKCCM.INI");
  GetJobInfoWmkLibrary(printer_, kDriverName, out, DAT_PATH_BUFFER_CHARS);
  EXPECT_EQ(Utf8(out), Folder() + "ZDHKJWMK.DLL");

  // No section, an empty key, no key: the folder alone, or "".
  for (const char16_t* driver : {u"VEK UNKNOWN QC", u"VEK CL6500 QC"}) {
    // Without a usable name this reader still returns the folder, so a caller cannot test for an
    // empty string here as it can with GetJobInfoWmkLibrary below.
    GetCcmInfoFile(printer_, driver, out, DAT_PATH_BUFFER_CHARS);
    EXPECT_EQ(Utf8(out), Folder()) << Utf8(driver);
    GetJobInfoWmkLibrary(printer_, driver, out, DAT_PATH_BUFFER_CHARS);
    EXPECT_EQ(Utf8(out), "") << Utf8(driver);
  }
}

TEST_F(SpoolerInfoTest, CapabilityFileNamesMustBePlain) {
  WCHAR out[DAT_PATH_BUFFER_CHARS];
  GetCcmInfoFile(printer_, u"VEK BAD QC", out, DAT_PATH_BUFFER_CHARS);
  EXPECT_EQ(Utf8(out), Folder());
  GetJobInfoWmkLibrary(printer_, u"VEK BAD QC", out, DAT_PATH_BUFFER_CHARS);
  EXPECT_EQ(Utf8(out), "");
  for (const char16_t* key : {u"JobInfoDll", u"AskVekRES"}) {
    // The two keys hold a share path and a name with a forward slash; both are refused although
    // they end in a plain file name.
    EXPECT_FALSE(GetCapabilityModulePath(printer_, u"VEK BAD QC", key, out, DAT_PATH_BUFFER_CHARS));
    EXPECT_EQ(Utf8(out), "");
    EXPECT_TRUE(GetCapabilityModulePath(printer_, kDriverName, key, out, DAT_PATH_BUFFER_CHARS));
    EXPECT_EQ(Utf8(out), Folder() + (key[0] == u'J' ? "ZDHKJINF.DLL" : "ZDHKASK.DLL"));
    // The same answers from the capability file found before.
    WCHAR cap[MAX_PATH];
    ASSERT_TRUE(FindCapabilityFile(printer_, cap, MAX_PATH));
    // The buffer still holds the good path from the call above, so the empty string shows that a
    // refusal clears it.
    EXPECT_FALSE(CapabilityModulePathFrom(cap, u"VEK BAD QC", key, out, DAT_PATH_BUFFER_CHARS));
    EXPECT_EQ(Utf8(out), "");
    EXPECT_TRUE(CapabilityModulePathFrom(cap, kDriverName, key, out, DAT_PATH_BUFFER_CHARS));
    EXPECT_EQ(Utf8(out), Folder() + (key[0] == u'J' ? "ZDHKJINF.DLL" : "ZDHKASK.DLL"));
  }
  WCHAR name[CCM_NAME_CHARS];
  // Both reads fail, for different reasons: BAD has its file name refused, while NOFILE has an
  // acceptable name but no such file in the folder.
  EXPECT_FALSE(ReadCcmColorSetting(printer_, u"VEK BAD QC", 0, name, CCM_NAME_CHARS));
  EXPECT_FALSE(ReadCcmColorSetting(printer_, u"VEK NOFILE QC", 0, name, CCM_NAME_CHARS));
}

// One call for choice n of the colour or gamma list. settingName is compared only when the call
// succeeds, so FALSE cases leave it empty.
struct CcmCase {
  const char* name;
  bool gamma;
  DWORD n;
  BOOL result;
  const char* settingName;
  SHORT id;  // the table slot afterwards (slots start at 0x5A5A)
};
// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the raw bytes of the structure.
void PrintTo(const CcmCase& c, std::ostream* os) { *os << c.name; }

class CcmSettingTest : public SpoolerInfoTest, public ::testing::WithParamInterface<CcmCase> {};

TEST_P(CcmSettingTest, ReadsChoiceN) {
  const CcmCase& c = GetParam();
  SHORT* table = c.gamma ? GetCcmGammaIdTable() : GetCcmColorIdTable();
  // The tables belong to the process and may hold ids from an earlier case, so every slot is
  // filled with a value that no id in kCcm has.
  for (int i = 0; i < CCM_ID_TABLE_SIZE; ++i) table[i] = 0x5A5A;
  // A choice that has an id but no name succeeds with an empty name, and the preset text shows
  // that the buffer was really cleared.
  WCHAR name[CCM_NAME_CHARS] = u"stale";
  BOOL result = c.gamma ? ReadCcmGammaSetting(printer_, kDriverName, c.n, name, CCM_NAME_CHARS)
                        : ReadCcmColorSetting(printer_, kDriverName, c.n, name, CCM_NAME_CHARS);
  EXPECT_EQ(result, c.result);
  if (result) {
    EXPECT_EQ(Utf8(name), c.settingName);
  }
  // Only slot n may change. For n = 100 no index matches, so the loop requires the whole table to
  // be untouched.
  for (int i = 0; i < CCM_ID_TABLE_SIZE; ++i)
    EXPECT_EQ(table[i], static_cast<DWORD>(i) == c.n ? c.id : 0x5A5A) << "slot " << i;
}

// Choice 99 is answered although SettingNum is 4, so the limit is the table and not that key. An
// id of -1 counts as no choice and leaves its slot alone, whereas an id without a name is still
// stored: choice 3 puts 7 into slot 3.
INSTANTIATE_TEST_SUITE_P(
    Choices, CcmSettingTest,
    ::testing::Values(CcmCase{"ColorFirst", false, 0, TRUE, "Automatic", 0},
                      CcmCase{"ColorNamedById", false, 1, TRUE, "Vivid", 5},
                      CcmCase{"ColorIdMinusOne", false, 2, FALSE, "", 0x5A5A},
                      CcmCase{"ColorWithoutName", false, 3, TRUE, "", 7},
                      CcmCase{"ColorAbsent", false, 4, FALSE, "", 0x5A5A},
                      CcmCase{"ColorLastSlot", false, 99, TRUE, "Last slot", 3},
                      CcmCase{"ColorBeyondTheTable", false, 100, FALSE, "", 0x5A5A},
                      CcmCase{"GammaFirst", true, 0, TRUE, "Lighter", 10},
                      CcmCase{"GammaWithoutName", true, 1, TRUE, "", 11},
                      CcmCase{"GammaAbsent", true, 2, FALSE, "", 0x5A5A}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpoolerInfoTest, TheShippedChoicesOfAColourModel) {
  for (const char* file : {"ZDHK.CAP", "ZDHKCCM.INI"}) {
    std::string text;
    // The two files come from the source tree and replace the fixture's own in the same driver
    // folder, so from here on the first driver would be answered from them too.
    ASSERT_TRUE(platform::ReadWholeFile(std::string(ZD_SOURCE_DIR) + "/data/driver/" + file, text));
    WriteDriverFile(file, text);
  }
  ASSERT_TRUE(AddDriver(u"VEK CL6500 QC", nullptr, u"ZDHK.CAP\0"));
  HANDLE printer = AddPrinter(u"Shipped", u"VEK CL6500 QC");
  ASSERT_NE(printer, nullptr);
  WCHAR name[CCM_NAME_CHARS];
  int offered = 0, slotsWithoutChoice = 0;
  // Ten choices are asked for. One of the first five fails, so the other four are offered there,
  // and the total of 4 means that choices 5 to 9 offer nothing.
  for (DWORD n = 0; n < 10; ++n) {
    if (ReadCcmColorSetting(printer, u"VEK CL6500 QC", n, name, CCM_NAME_CHARS)) {
      ++offered;
      EXPECT_NE(name[0], 0) << "choice " << n << " has a name";
    } else if (n < 5) {
      ++slotsWithoutChoice;
    }
  }
  EXPECT_EQ(offered, 4);
  EXPECT_EQ(slotsWithoutChoice, 1) << "the slot whose id is -1";
  EXPECT_TRUE(ReadCcmGammaSetting(printer, u"VEK CL6500 QC", 0, name, CCM_NAME_CHARS));
  ClosePrinter(printer);
}

TEST_F(SpoolerInfoTest, CcmNamesAreCutToTheBuffer) {
  WCHAR name[4];
  // Four characters hold three and the terminator, so Automatic becomes Aut. Unlike a path, a name
  // that is too long is cut and the call still succeeds.
  EXPECT_TRUE(ReadCcmColorSetting(printer_, kDriverName, 0, name, 4));
  EXPECT_EQ(Utf8(name), "Aut");
  // A caller that wants only the id passes no buffer; the id is still stored in the table.
  EXPECT_TRUE(ReadCcmColorSetting(printer_, kDriverName, 0, nullptr, 0));
  EXPECT_EQ(GetCcmColorIdTable()[0], 0);
}

}  // namespace
