// The imports of the shipped user papers and watermarks into the driver
// settings INI, alone and as a rebuild from the data files runs them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "settings/settings_imports.h"
#include "tests/settings/ui_printer_fixture.h"

namespace {

using namespace zdtest;

// Tests plant shipped entries in a data-file INI through Ship and the user's own through SetIni,
// run an import and compare what the driver settings INI then holds. SetUp attaches the driver
// before it builds init3_, the path that Ship writes to, so Ship works only after SetUp. Two tests
// repeat their import to pin down what a second run may change.
class SettingsImportsTest : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // Attach would run on a half-built fixture.
    if (HasFatalFailure()) return;
    Attach();
    init3_ = DriverFile(u"ZDHKUSRD.INI");
  }
  void Ship(const char16_t* section, const char16_t* key, const char16_t* value) {
    WritePrivateProfileStringW(section, key, value, init3_.c_str());
  }
  std::u16string init3_;
};

// Shipped 5,6 and user 6,7 merge to 5,6,7: the shared id 6 appears once and takes the shipped text
// over "Mine". numDefine is thus 3, not 2 + 2. UpdateNo rises on both runs, though the second
// leaves the list as it was.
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

// A shipped numDefine of 0 wins even though PaperEntry lists an id: the counter stays 9 and no
// list key is created.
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
  // The merged list has 5 + 200 * 6 = 1205 characters, and a buffer too small for it would cut it
  // short.
  WCHAR buf[4096];
  GetPrivateProfileStringW(u"UserDefPaper", u"PaperEntry", u"", buf, 4096, GetDriverSettingsIni());
  EXPECT_EQ(std::u16string(buf), u"9999," + users);
  EXPECT_EQ(Ini(u"UserDefPaper", u"numDefine"), u"201");
}

TEST_F(SettingsImportsTest, ARebuildFromTheDataFilesRunsBothImports) {
  Ship(u"UserDefPaper", u"numDefine", u"1");
  Ship(u"UserDefPaper", u"PaperEntry", u"300,");
  Ship(u"UserDefPaper", u"Paper300", u"Shipped,1000,2000,0,0");
  Ship(u"WatermarkList", u"numDefine", u"1");
  Ship(u"WatermarkList", u"WatermarkEntry", u"3");
  Ship(u"WatermarkList", u"WMK3", u"draft");
  RefreshModelDatabase(kCl4100, nullptr, TRUE);  // rebuilt from the data files
  EXPECT_EQ(Ini(u"UserDefPaper", u"PaperEntry"), u"300,");
  EXPECT_EQ(Ini(u"UserDefPaper", u"Paper300"), u"Shipped,1000,2000,0,0");
  // The watermark id is padded to seven digits, so WMK3 becomes W0000003.
  EXPECT_EQ(Ini(u"Watermark", u"W0000003"), u"draft");
}

// W0000500 starts behind W0000012 and must end up before it, so overwriting its value in place
// would not pass. The key order is checked, not just the texts.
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
