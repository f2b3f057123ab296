// The spooler's settings queries of the user-interface plug-in: the
// installed options, the DEVMODE layout conversion, DeviceCapabilities and
// the job attributes, and the imports of the shipped user papers and
// watermarks into the settings INI.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/sysinfo.h"
#include "platform/utf.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/devmode_convert.h"
#include "settings/devmode_default.h"
#include "settings/global_tables.h"
#include "settings/installed_options.h"
#include "settings/model_database.h"
#include "settings/process_state.h"
#include "settings/settings_imports.h"
#include "settings/spooler_queries.h"
#include "settings/user_paper_table.h"
#include "tests/support/sample_machine.h"

namespace {

constexpr const char16_t* kCl4100 = u"VEK CL4100 QC";
constexpr const char16_t* kCl6500 = u"VEK CL6500 QC";
constexpr LCID kGerman = 0x0407;

std::u16string DriverFile(const char16_t* name) { return std::u16string(platform::kDriverDir) + u"\\" + name; }

class SpoolerQueriesTest : public zdtest::SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PlatformSetProcessModulePath(DriverFile(u"ZDHK_UI.DLL").c_str()));
    ASSERT_TRUE(PlatformSetUserLocale(kGerman));
  }
  void TearDown() override {
    for (HANDLE h : handles_) ClosePrinter(h);
    if (attached_) DetachUiProcess();
    DiscardUserPaperTable();
    SetUserPaperProcs(nullptr, nullptr);
    PlatformSetVersion(PLATFORM_VERSION_7);
    PlatformSetProcessModulePath(nullptr);
    SampleMachine::TearDown();
  }
  // Loads the plug-in's process state as DllMain does on that platform.
  void Attach(DWORD major = 6, DWORD minor = 1, DWORD build = 7601) {
    PlatformSetVersion(major, minor, build);
    ASSERT_TRUE(AttachUiProcess(GetModuleHandleW(nullptr)));
    attached_ = true;
    WCHAR folder[MAX_PATH];
    ASSERT_TRUE(GetCacheFolder(folder, MAX_PATH));
    SHCreateDirectoryExW(nullptr, folder, nullptr);
  }
  HANDLE Open(const char16_t* printer) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, &all));
    handles_.push_back(h);
    return h;
  }
  // The printer's default DEVMODE.
  DriverDevMode Default(const char16_t* printer) {
    DriverDevMode dm;
    std::memset(&dm, 0, sizeof dm);
    RefreshModelDatabase(printer, nullptr, FALSE);
    EXPECT_TRUE(BuildDefaultDevMode(&dm, printer, Open(printer)));
    return dm;
  }
  static bool ReadData(HANDLE h, const char16_t* name, DWORD* value) {
    DWORD type = 0, needed = 0;
    return GetPrinterDataW(h, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(value), 4, &needed) ==
           ERROR_SUCCESS;
  }
  static void SetData(HANDLE h, const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  static std::u16string Ini(const char16_t* section, const char16_t* key) {
    WCHAR buf[512];
    GetPrivateProfileStringW(section, key, u"<none>", buf, 512, GetDriverSettingsIni());
    return buf;
  }
  static void SetIni(const char16_t* section, const char16_t* key, const char16_t* value) {
    WritePrivateProfileStringW(section, key, value, GetDriverSettingsIni());
  }
  static std::vector<std::u16string> KeyNames(const char16_t* section, const std::u16string& file) {
    WCHAR buf[4096];
    GetPrivateProfileStringW(section, nullptr, u"", buf, 4096, file.c_str());
    std::vector<std::u16string> names;
    for (const WCHAR* p = buf; *p; p += std::u16string(p).size() + 1) names.emplace_back(p);
    return names;
  }
  // Seeds every installed-option store so that a load takes them as given.
  void SetOptions(HANDLE h, DWORD device, DWORD source) {
    SetData(h, u"DeviceOption", device);
    SetData(h, u"SourceOption", source);
    SetData(h, u"EnvDocContents", 0);
    SetData(h, u"EnvWarningDisplay", 0);
  }
  std::vector<HANDLE> handles_;
  bool attached_ = false;
};

// ---- Installed options.

TEST_F(SpoolerQueriesTest, IniTextOnVersion6IsMaskedAndSetsDuplex) {
  Attach();
  HANDLE h = Open(kCl4100);
  SetIni(u"VEK CL4100 QC, Device Option", u"DeviceOption", u"47");
  SetData(h, u"DeviceOption", 0);
  DriverDevMode dm = Default(kCl4100);
  dm.Public.dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
  LoadInstalledOptions(h, &dm);
  EXPECT_EQ(dm.Private.DeviceOption, 0x2B);
  EXPECT_TRUE(dm.Public.dmFields & DM_DUPLEX);
}

TEST_F(SpoolerQueriesTest, EmptyStoresAreSeededWithTheDevModeValues) {
  Attach();
  HANDLE h = Open(kCl4100);
  DriverDevMode dm = Default(kCl4100);
  dm.Private.DeviceOption = 0x9;
  dm.Private.SourceOption = 0x102;
  dm.Private.EnvDocContents = -1;
  dm.Private.EnvWarningDisplay = 1;
  DriverDevMode before = dm;
  LoadInstalledOptions(h, &dm);
  EXPECT_EQ(std::memcmp(&dm, &before, sizeof dm), 0);
  DWORD v = 0;
  ASSERT_TRUE(ReadData(h, u"DeviceOption", &v));
  EXPECT_EQ(v, 0x9u);
  ASSERT_TRUE(ReadData(h, u"SourceOption", &v));
  EXPECT_EQ(v, 0x102u);
  ASSERT_TRUE(ReadData(h, u"EnvDocContents", &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);  // sign-extended
  ASSERT_TRUE(ReadData(h, u"EnvWarningDisplay", &v));
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(Ini(u"VEK CL4100 QC, Device Option", u"DeviceOption"), u"9");
  EXPECT_EQ(Ini(u"VEK CL4100 QC, Device Option", u"SourceOption"), u"258");
}

TEST_F(SpoolerQueriesTest, PrinterDataLoadsMaskedAndClearsDuplex) {
  Attach();
  HANDLE h = Open(kCl4100);
  SetData(h, u"DeviceOption", 0x10);
  SetData(h, u"SourceOption", 0x10003);
  SetData(h, u"EnvDocContents", 0xFFFF0002);
  SetData(h, u"EnvWarningDisplay", 1);
  DriverDevMode dm = Default(kCl4100);
  dm.Public.dmFields |= DM_DUPLEX;
  LoadInstalledOptions(h, &dm);
  EXPECT_EQ(dm.Private.DeviceOption, 0);
  EXPECT_FALSE(dm.Public.dmFields & DM_DUPLEX);
  EXPECT_EQ(dm.Private.SourceOption, 3);  // the low 16 bits
  EXPECT_EQ(dm.Private.EnvDocContents, 2);
  EXPECT_EQ(dm.Private.EnvWarningDisplay, 1);
}

TEST_F(SpoolerQueriesTest, BeforeVersion6TheIniIsNeitherReadNorWritten) {
  Attach(PLATFORM_VERSION_XP);
  HANDLE h = Open(kCl4100);
  SetIni(u"VEK CL4100 QC, Device Option", u"DeviceOption", u"47");
  SetData(h, u"DeviceOption", 0x8);
  DriverDevMode dm = Default(kCl4100);
  LoadInstalledOptions(h, &dm);  // SourceOption missing: saves
  EXPECT_EQ(dm.Private.DeviceOption, 0x8);
  SaveInstalledOptions(h, &dm);
  EXPECT_EQ(Ini(u"VEK CL4100 QC, Device Option", u"DeviceOption"), u"47");
  EXPECT_EQ(Ini(u"VEK CL4100 QC, Device Option", u"SourceOption"), u"<none>");
}

// ---- Layout conversion.

// A buffer with a DEVMODE header of the given layout, bytes elsewhere filled.
std::vector<BYTE> Layout(WORD size, WORD extra, WORD spec, BYTE fill) {
  std::vector<BYTE> buf(1800, fill);
  auto* dm = reinterpret_cast<DEVMODEW*>(buf.data());
  dm->dmSize = size;
  dm->dmDriverExtra = extra;
  dm->dmSpecVersion = spec;
  dm->dmDriverVersion = 0x500;
  return buf;
}
DEVMODEW* Dm(std::vector<BYTE>& b) { return reinterpret_cast<DEVMODEW*>(b.data()); }

TEST_F(SpoolerQueriesTest, ConvertBetweenFullDevModesOfOtherDataVersionsDoesNothing) {
  std::vector<BYTE> in = Layout(220, 1512, 0x401, 0x11), out = Layout(220, 1512, 0x401, 0x22);
  in[1076] = 7;
  std::vector<BYTE> before = out;
  LONG needed = 1732;
  EXPECT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(in), Dm(out), &needed, CDM_CONVERT));
  EXPECT_EQ(out, before);
  // The same versions: converted.
  in[1076] = 0x22;
  in[1077] = 0x22;
  EXPECT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(in), Dm(out), &needed, CDM_CONVERT));
  EXPECT_EQ(out[300], 0x11);
}

TEST_F(SpoolerQueriesTest, ConvertFromAnOlderPublicPartKeepsTheDestinationLayout) {
  std::vector<BYTE> in = Layout(188, 1512, 0x320, 0x11), out = Layout(220, 1512, 0x401, 0x22);
  LONG needed = 1732;
  SetLastError(0);
  ASSERT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(in), Dm(out), &needed, CDM_CONVERT));
  EXPECT_EQ(needed, 1732);
  EXPECT_EQ(Dm(out)->dmSpecVersion, 0x401);
  EXPECT_EQ(Dm(out)->dmSize, 220);
  EXPECT_EQ(Dm(out)->dmDriverExtra, 1512);
  EXPECT_EQ(out[187], 0x11);  // public bytes of the source
  EXPECT_EQ(out[190], 0x22);  // beyond them: the destination's own
  EXPECT_EQ(out[220], 0x11);  // the private part, moved to 220
  EXPECT_EQ(out[1731], 0x11);
  EXPECT_EQ(out[1732], 0x22);
  // A size pointer that is too small, or none.
  needed = 1000;
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(in), Dm(out), &needed, CDM_CONVERT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(in), Dm(out), nullptr, CDM_CONVERT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(SpoolerQueriesTest, Convert351NeedsItsSize) {
  std::vector<BYTE> in = Layout(220, 1512, 0x401, 0x11), out = Layout(0, 0, 0, 0x22);
  LONG needed = 1000;
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(in), Dm(out), &needed, CDM_CONVERT351));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, 1700);
  ASSERT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(in), Dm(out), &needed, CDM_CONVERT351));
  EXPECT_EQ(Dm(out)->dmSpecVersion, 0x320);
  EXPECT_EQ(Dm(out)->dmDriverVersion, 0x350);
  EXPECT_EQ(Dm(out)->dmSize, 188);
  EXPECT_EQ(Dm(out)->dmDriverExtra, 1512);
  EXPECT_EQ(out[1699], 0x11);
  EXPECT_EQ(out[1700], 0x22);
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(in), Dm(out), &needed, 8));
}

TEST_F(SpoolerQueriesTest, DriverDefaultCarriesTheCurrentDataVersions) {
  Attach();
  std::vector<BYTE> out(1732, 0x5A);
  LONG needed = 1732;
  ASSERT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), nullptr, Dm(out), &needed, CDM_DRIVER_DEFAULT));
  auto* dm = reinterpret_cast<DriverDevMode*>(out.data());
  EXPECT_EQ(dm->Public.dmSize, 220);
  EXPECT_EQ(std::u16string(dm->Private.DriverName), kCl4100);
  DataVersions current;
  ReadCurrentDataVersions(kCl4100, &current);
  EXPECT_EQ(dm->Private.DataVersions[0], current.initData2);
  EXPECT_EQ(dm->Private.DataVersions[1], current.initData3);
  EXPECT_EQ(dm->Private.DataVersions[2], current.defaultFile);
  EXPECT_EQ(dm->Private.DataVersions[3], current.customFile);
  EXPECT_EQ(dm->Private.DataVersions[4], 0);
  EXPECT_EQ(dm->Private.DataVersions[5], 0);
  needed = 1731;
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), nullptr, Dm(out), &needed, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(needed, 1732);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  needed = 1732;
  EXPECT_FALSE(
      DrvConvertDevMode(const_cast<LPWSTR>(u"No such printer"), nullptr, Dm(out), &needed, CDM_DRIVER_DEFAULT));
}

TEST_F(SpoolerQueriesTest, CopyOutWritesTheCallersLayout) {
  std::vector<BYTE> working = Layout(220, 1512, 0x401, 0x11);
  std::vector<BYTE> input = Layout(212, 100, 0x400, 0x33);
  std::vector<BYTE> out(1800, 0x22);
  ASSERT_EQ(CopyDevModeOut(Dm(working), Dm(input), Dm(out)), 1);
  EXPECT_EQ(Dm(out)->dmSize, 212);
  EXPECT_EQ(Dm(out)->dmDriverExtra, 100);
  EXPECT_EQ(Dm(out)->dmSpecVersion, 0x400);
  EXPECT_EQ(out[311], 0x11);
  EXPECT_EQ(out[312], 0x22);  // 312 bytes, nothing after them
  // Without an input DEVMODE: the whole working DEVMODE.
  std::vector<BYTE> whole(1800, 0x22);
  ASSERT_EQ(CopyDevModeOut(Dm(working), nullptr, Dm(whole)), 1);
  EXPECT_EQ(whole[1731], 0x11);
  EXPECT_EQ(whole[1732], 0x22);
  EXPECT_EQ(CopyDevModeOut(nullptr, Dm(input), Dm(out)), 0);
  EXPECT_EQ(ConvertDevMode(Dm(input), nullptr), -1);
}

// ---- DeviceCapabilities.

// Makes the model's paper list these codes (rows of the paper table, a free
// row taking a code the table lacks).
void SetPapers(ModelRecord* record, const std::vector<int16_t>& codes) {
  std::vector<int32_t> rows;
  for (int16_t code : codes) {
    int row = -1;
    for (int r = 0; r < g_paperTableRows && row < 0; ++r)
      if (g_paperTable[r].code == code) row = r;
    if (row < 0 && g_paperTableRows < kPaperTableRows) {
      row = g_paperTableRows++;
      g_paperTable[row].code = code;
    }
    rows.push_back(row);
  }
  for (PaperList* list : {&record->caps.metricPapers, &record->caps.inchPapers, &record->caps.activePapers}) {
    for (size_t i = 0; i < rows.size(); ++i) list->entries[i] = rows[i];
    list->count = static_cast<int16_t>(rows.size());
    list->defaultIndex = 0;
  }
}

void SetUserLimits(ModelRecord* record) {
  const int16_t limits[kUserSizeItems] = {2970, 12000, 3508, 14173, 900, 1480, 1063, 1748};
  for (int g = 0; g < kUserSizeGroups; ++g) std::memcpy(record->userSizeLimits.groups[g], limits, sizeof limits);
}

TEST_F(SpoolerQueriesTest, PaperCountIsWhatIsWritten) {
  Attach();
  HANDLE h = Open(kCl4100);
  SetOptions(h, 0, 0);
  RefreshModelDatabase(kCl4100, nullptr, FALSE);
  ModelRecord* record = FindModelRecord(kCl4100);
  ASSERT_NE(record, nullptr);
  SetPapers(record, {9, 1, 264, 5, 11, 13, 8, 12, 256, 3, 4, 7});
  std::vector<int16_t> codes(32, -7);
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERS, nullptr, nullptr), 11u);
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERS, codes.data(), nullptr), 11u);
  EXPECT_EQ(std::vector<int16_t>(codes.begin(), codes.begin() + 12),
            (std::vector<int16_t>{9, 1, 5, 11, 13, 8, 12, 256, 3, 4, 7, -7}));
  std::vector<int32_t> sizes(64, -7);
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERSIZE, sizes.data(), nullptr), 11u);
  EXPECT_EQ(sizes[22], -7);
  std::vector<WCHAR> names(64 * 13, u'#');
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERNAMES, names.data(), nullptr), 11u);
  EXPECT_EQ(names[64 * 11], u'#');
}

TEST_F(SpoolerQueriesTest, UserPapersInsideTheRangeFollowTheModelsPapers) {
  Attach();
  HANDLE h = Open(kCl4100);
  SetOptions(h, 0, 0);
  RefreshModelDatabase(kCl4100, nullptr, FALSE);
  ModelRecord* record = FindModelRecord(kCl4100);
  ASSERT_NE(record, nullptr);
  SetPapers(record, {9, 1, 5});
  SetUserLimits(record);
  for (auto [key, value] : std::vector<std::pair<const char16_t*, const char16_t*>>{
           {u"numDefine", u"3"}, {u"PaperEntry", u"277,278,279,"}, {u"Paper277", u"A,1000,2000,0,0"},
           {u"Paper278", u"Wide,3000,2000,0,0"}, {u"Paper279", u"B,1100,2100,0,0"}, {u"UpdateNo", u"41"}})
    SetIni(u"UserDefPaper", key, value);
  std::vector<int16_t> codes(16, -7);
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERS, codes.data(), nullptr), 5u);
  EXPECT_EQ(std::vector<int16_t>(codes.begin(), codes.begin() + 6), (std::vector<int16_t>{9, 1, 5, 277, 279, -7}));
  std::vector<int32_t> sizes(16, -7);
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERSIZE, sizes.data(), nullptr), 5u);
  EXPECT_EQ(sizes[6], 1000);
  EXPECT_EQ(sizes[9], 2100);
  EXPECT_EQ(sizes[10], -7);
  std::vector<WCHAR> names(64 * 6, u'#');
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERNAMES, names.data(), nullptr), 5u);
  EXPECT_EQ(names[64 * 3], u'A');
  EXPECT_EQ(names[64 * 5], u'#');
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_MAXEXTENT, nullptr, nullptr), 0x2EE00B9Au);
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_MINEXTENT, nullptr, nullptr),
            (1480u << 16) | 900u);
}

TEST_F(SpoolerQueriesTest, BinsFollowTheInstalledSourceOptions) {
  Attach();
  HANDLE h = Open(kCl6500);
  SetOptions(h, 0, 2);
  RefreshModelDatabase(kCl6500, nullptr, FALSE);
  ModelRecord* record = FindModelRecord(kCl6500);
  ASSERT_NE(record, nullptr);
  // Rows of the bin table: 1, 258, 7, 259, 260, 261, 262, 4.
  const int32_t rows[] = {1, 6, 0, 2, 3, 4, 5, 7};
  std::memcpy(record->caps.bins.entries, rows, sizeof rows);
  record->caps.bins.count = 8;
  record->caps.paperTypeSources.entries[0] = 2;
  record->caps.paperTypeSources.entries[1] = 0;
  record->caps.paperTypeSources.count = 2;
  std::vector<int16_t> bins(16, -7);
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl6500), DC_BINS, bins.data(), nullptr), 7u);
  EXPECT_EQ(std::vector<int16_t>(bins.begin(), bins.begin() + 8),
            (std::vector<int16_t>{7, 1, 259, 260, 4, 514, 512, -7}));
  std::vector<WCHAR> names(24 * 8, u'#');
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl6500), DC_BINNAMES, names.data(), nullptr), 7u);
  EXPECT_EQ(names[24 * 7], u'#');
  // Source options 0x104: every bin.
  SetOptions(h, 0, 0x104);
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl6500), DC_BINS, nullptr, nullptr), 10u);
}

struct ScalarCase {
  const char* name;
  WORD cap;
  DWORD deviceOption;
  DWORD answer;
};
void PrintTo(const ScalarCase& c, std::ostream* os) { *os << c.name; }

class SpoolerScalarCapsTest : public SpoolerQueriesTest, public ::testing::WithParamInterface<ScalarCase> {};

TEST_P(SpoolerScalarCapsTest, Answers) {
  Attach();
  HANDLE h = Open(kCl4100);
  SetOptions(h, GetParam().deviceOption, 0);
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), GetParam().cap, nullptr, nullptr),
            GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Caps, SpoolerScalarCapsTest,
    ::testing::Values(ScalarCase{"Size", DC_SIZE, 0, 220}, ScalarCase{"Extra", DC_EXTRA, 0, 1512},
                      ScalarCase{"Version", DC_VERSION, 0, 0x401}, ScalarCase{"Driver", DC_DRIVER, 0, 0x500},
                      ScalarCase{"Copies", DC_COPIES, 0, 999}, ScalarCase{"DuplexUnit", DC_DUPLEX, 0x8, 1},
                      ScalarCase{"NoDuplexUnit", DC_DUPLEX, 0x1, 0}, ScalarCase{"Staple", DC_STAPLE, 0x1, 1},
                      ScalarCase{"NoStaple", DC_STAPLE, 0x8, 0}, ScalarCase{"Collate", DC_COLLATE, 0, 1},
                      ScalarCase{"Emf", DC_EMF_COMPLIANT, 0, 1}, ScalarCase{"Nup", DC_NUP, 0, 0},
                      ScalarCase{"ColorDevice", DC_COLORDEVICE, 0, 1}, ScalarCase{"RateUnit", DC_PRINTRATEUNIT, 0, 1},
                      ScalarCase{"Unknown", 99, 0, 0xFFFFFFFFu}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpoolerQueriesTest, CollateIsNotSupportedOnVersion4) {
  Attach(PLATFORM_VERSION_NT4);
  HANDLE h = Open(kCl4100);
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_COLLATE, nullptr, nullptr), 0xFFFFFFFFu);
}

TEST_F(SpoolerQueriesTest, FieldsShowTheMergeAndTextsAreWritten) {
  Attach();
  HANDLE h = Open(kCl4100);
  DriverDevMode caller = Default(kCl4100);
  caller.Public.dmFields |= DM_COPIES;
  DWORD fields = DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_FIELDS, nullptr, &caller.Public);
  EXPECT_TRUE(fields & DM_COPIES);
  WCHAR text[64];
  std::memset(text, 0xFF, sizeof text);
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_MEDIAREADY, text, nullptr), 1u);
  EXPECT_EQ(std::u16string(text), u"A4");  // a German user
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_FILEDEPENDENCIES, text, nullptr), 0u);
  EXPECT_EQ(text[0], 0);
  // A printer whose information cannot be read answers 0.
  EXPECT_EQ(DrvDeviceCapabilities(nullptr, const_cast<LPWSTR>(kCl4100), DC_SIZE, nullptr, nullptr), 0u);
}

TEST_F(SpoolerQueriesTest, JobAttributesOfTheMergedDevMode) {
  Attach();
  HANDLE h = Open(kCl4100);
  DriverDevMode caller = Default(kCl4100);
  caller.Private.NupIndex = 2;
  caller.Public.dmCopies = 3;
  std::vector<BYTE> buf(64, 0xEE);
  ASSERT_TRUE(DrvQueryJobAttributes(h, &caller.Public, 3, buf.data()));
  auto* info = reinterpret_cast<ATTRIBUTE_INFO_3*>(buf.data());
  EXPECT_EQ(info->dwJobNumberOfPagesPerSide, 4u);
  EXPECT_EQ(info->dwDrvNumberOfPagesPerSide, 4u);
  EXPECT_EQ(info->dwJobNumberOfCopies, 3u);
  EXPECT_EQ(info->dwDrvNumberOfCopies, 999u);
  EXPECT_EQ(info->dwColorOptimization, 0u);
  EXPECT_EQ(info->dmPrintQuality, caller.Public.dmPrintQuality);
  EXPECT_EQ(buf[36], 0xEE);
  // Level 1 writes its 28 bytes only; other levels and missing arguments fail.
  std::vector<BYTE> one(64, 0xEE);
  ASSERT_TRUE(DrvQueryJobAttributes(h, &caller.Public, 1, one.data()));
  EXPECT_EQ(one[28], 0xEE);
  EXPECT_FALSE(DrvQueryJobAttributes(h, &caller.Public, 4, one.data()));
  EXPECT_FALSE(DrvQueryJobAttributes(h, nullptr, 1, one.data()));
  EXPECT_FALSE(DrvQueryJobAttributes(h, &caller.Public, 1, nullptr));
}

// ---- Imports.

class SettingsImportsTest : public SpoolerQueriesTest {
 protected:
  void SetUp() override {
    SpoolerQueriesTest::SetUp();
    if (HasFatalFailure()) return;
    Attach();
    init3_ = DriverFile(u"ZDHKUSRD.INI");
  }
  void Ship(const char16_t* section, const char16_t* key, const char16_t* value) {
    WritePrivateProfileStringW(section, key, value, init3_.c_str());
  }
  std::u16string init3_;
};

TEST_F(SettingsImportsTest, ShippedUserPapersComeFirstAndRaiseTheCounter) {
  Ship(u"UserDefPaper", u"numDefine", u"2");
  Ship(u"UserDefPaper", u"PaperEntry", u"5,6");
  Ship(u"UserDefPaper", u"Paper5", u"Five,1000,2000,0,0");
  Ship(u"UserDefPaper", u"Paper6", u"Six,1100,2100,0,0");
  SetIni(u"UserDefPaper", u"numDefine", u"2");
  SetIni(u"UserDefPaper", u"PaperEntry", u"6,7,");
  SetIni(u"UserDefPaper", u"Paper6", u"Mine,1,2,0,0");
  SetIni(u"UserDefPaper", u"Paper7", u"Seven,1200,2200,0,0");
  SetIni(u"UserDefPaper", u"UpdateNo", u"9");
  for (int run = 1; run <= 2; ++run) {
    ImportUserPapers();
    EXPECT_EQ(Ini(u"UserDefPaper", u"PaperEntry"), u"5,6,7,") << run;
    EXPECT_EQ(Ini(u"UserDefPaper", u"numDefine"), u"3");
    EXPECT_EQ(Ini(u"UserDefPaper", u"UpdateNo"), run == 1 ? u"10" : u"11");
    EXPECT_EQ(Ini(u"UserDefPaper", u"Paper5"), u"Five,1000,2000,0,0");
    EXPECT_EQ(Ini(u"UserDefPaper", u"Paper6"), u"Six,1100,2100,0,0");
    EXPECT_EQ(Ini(u"UserDefPaper", u"Paper7"), u"Seven,1200,2200,0,0");
  }
}

TEST_F(SettingsImportsTest, NothingShippedLeavesTheIniAlone) {
  Ship(u"UserDefPaper", u"numDefine", u"0");
  Ship(u"UserDefPaper", u"PaperEntry", u"5,");
  SetIni(u"UserDefPaper", u"UpdateNo", u"9");
  ImportUserPapers();
  EXPECT_EQ(Ini(u"UserDefPaper", u"UpdateNo"), u"9");
  EXPECT_EQ(Ini(u"UserDefPaper", u"PaperEntry"), u"<none>");
}

TEST_F(SettingsImportsTest, LongIdListsAreMergedWhole) {
  // 200 user ids of five digits: more than 128 ids and 511 characters.
  std::u16string users;
  for (int i = 0; i < 200; ++i) users += platform::FromUtf8(std::to_string(10000 + i)) + u",";
  Ship(u"UserDefPaper", u"numDefine", u"1");
  Ship(u"UserDefPaper", u"PaperEntry", u"9999,");
  SetIni(u"UserDefPaper", u"numDefine", u"200");
  SetIni(u"UserDefPaper", u"PaperEntry", users.c_str());
  ImportUserPapers();
  WCHAR buf[4096];
  GetPrivateProfileStringW(u"UserDefPaper", u"PaperEntry", u"", buf, 4096, GetDriverSettingsIni());
  EXPECT_EQ(std::u16string(buf), u"9999," + users);
  EXPECT_EQ(Ini(u"UserDefPaper", u"numDefine"), u"201");
}

TEST_F(SettingsImportsTest, ShippedWatermarksStandFirstAndAgainTheSame) {
  SetIni(u"Watermark", u"W0000012", u"mine");
  SetIni(u"Watermark", u"W0000500", u"old");
  Ship(u"WatermarkList", u"numDefine", u"1");
  Ship(u"WatermarkList", u"WatermarkEntry", u"500,");
  Ship(u"WatermarkList", u"WMK500", u"shipped");
  for (int run = 1; run <= 2; ++run) {
    ImportWatermarkList(init3_.c_str(), 1);
    EXPECT_EQ(KeyNames(u"Watermark", GetDriverSettingsIni()),
              (std::vector<std::u16string>{u"W0000500", u"W0000012"}))
        << run;
    EXPECT_EQ(Ini(u"Watermark", u"W0000500"), u"shipped");
    EXPECT_EQ(Ini(u"Watermark", u"W0000012"), u"mine");
  }
}

}  // namespace
