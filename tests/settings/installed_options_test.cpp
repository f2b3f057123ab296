// The printer's installed options: loaded from the settings INI (platform
// version 6 and later) and printer data into a DEVMODE, and seeded from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system/registry.h"
#include "settings/installed_options.h"
#include "tests/settings/ui_printer_fixture.h"

namespace {

using namespace zdtest;

class InstalledOptionsTest : public UiPrinterTest {};

// Both stores hold a value, and the INI text wins over the printer data of 0. The decimal 47 is
// 0x2F; the mask removes bit 0x04 and leaves 0x2B. The duplex field bit is cleared first so that
// its return comes from loading.
TEST_F(InstalledOptionsTest, IniTextOnVersion6IsMaskedAndSetsDuplex) {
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

TEST_F(InstalledOptionsTest, EmptyStoresAreSeededWithTheDevModeValues) {
  Attach();
  HANDLE h = Open(kCl4100);
  DriverDevMode dm = Default(kCl4100);
  dm.Private.DeviceOption = 0x9;
  dm.Private.SourceOption = 0x102;
  dm.Private.EnvDocContents = -1;
  dm.Private.EnvWarningDisplay = 1;
  // The copy proves that seeding goes one way: the stores take the values and no byte of the
  // DEVMODE changes.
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
  // The INI holds decimal text, so 0x102 is written as 258.
  EXPECT_EQ(Ini(u"VEK CL4100 QC, Device Option", u"SourceOption"), u"258");
}

TEST_F(InstalledOptionsTest, PrinterDataLoadsMaskedAndClearsDuplex) {
  Attach();
  HANDLE h = Open(kCl4100);
  // With no INI text the printer data counts. Bit 0x10 is outside the mask, so the option becomes
  // 0 and the duplex field bit set below is taken away.
  SetData(h, u"DeviceOption", 0x10);
  SetData(h, u"SourceOption", 0x10003);
  // Only the low 16 bits are kept, giving 2.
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

TEST_F(InstalledOptionsTest, BeforeVersion6TheIniIsNeitherReadNorWritten) {
  // A platform version below 6 leaves printer data as the only store, so 8 is loaded despite the
  // INI's 47.
  Attach(PLATFORM_VERSION_XP);
  HANDLE h = Open(kCl4100);
  SetIni(u"VEK CL4100 QC, Device Option", u"DeviceOption", u"47");
  SetData(h, u"DeviceOption", 0x8);
  DriverDevMode dm = Default(kCl4100);
  LoadInstalledOptions(h, &dm);  // SourceOption missing: saves
  EXPECT_EQ(dm.Private.DeviceOption, 0x8);
  // Saving twice, once through the load and once directly, must leave the INI key at 47 and add no
  // SourceOption.
  SaveInstalledOptions(h, &dm);
  EXPECT_EQ(Ini(u"VEK CL4100 QC, Device Option", u"DeviceOption"), u"47");
  EXPECT_EQ(Ini(u"VEK CL4100 QC, Device Option", u"SourceOption"), u"<none>");
}

}  // namespace
