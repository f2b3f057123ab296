// DEVMODE layout conversion: ConvertDevMode, CopyDevModeOut and the
// spooler's DrvConvertDevMode in its three modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/devmode_convert.h"
#include "interfaces/private_devmode.h"
#include "tests/settings/ui_printer_fixture.h"

namespace {

using namespace zdtest;

class DevModeConvertTest : public UiPrinterTest {};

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

TEST_F(DevModeConvertTest, ConvertBetweenFullDevModesOfOtherDataVersionsDoesNothing) {
  std::vector<BYTE> in = Layout(220, 1512, 0x401, 0x11), out = Layout(220, 1512, 0x401, 0x22);
  in[1076] = 7;
  std::vector<BYTE> before = out;
  LONG needed = 1732;
  EXPECT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(in), Dm(out), &needed, CDM_CONVERT));
  EXPECT_EQ(out, before);
  // The same four version words (1076..1083): converted.
  for (size_t i = 1076; i < 1084; ++i) in[i] = 0x22;
  EXPECT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(in), Dm(out), &needed, CDM_CONVERT));
  EXPECT_EQ(out[300], 0x11);
}

// An output buffer shorter than the layout its header describes: nothing
// of it past its end is read, and the conversion fails.
TEST_F(DevModeConvertTest, ConvertIntoABufferShorterThanItsLayoutFails) {
  std::vector<BYTE> in = Layout(220, 1512, 0x401, 0x11), full = Layout(220, 1512, 0x401, 0x22);
  in[1076] = 7;  // other data versions than the output's
  std::vector<BYTE> out(full.begin(), full.begin() + 300);
  LONG needed = 300;
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(in), Dm(out), &needed, CDM_CONVERT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(std::equal(out.begin(), out.end(), full.begin()));
}

TEST_F(DevModeConvertTest, ConvertFromAnOlderPublicPartKeepsTheDestinationLayout) {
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

TEST_F(DevModeConvertTest, Convert351NeedsItsSize) {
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

TEST_F(DevModeConvertTest, DriverDefaultCarriesTheCurrentDataVersions) {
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

TEST_F(DevModeConvertTest, CopyOutWritesTheCallersLayout) {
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

// A public part shorter than the header words up to dmDriverExtra is no
// layout: a private part behind it would land on the header itself.
TEST_F(DevModeConvertTest, APublicPartShorterThanItsHeaderIsNoLayout) {
  std::vector<BYTE> working = Layout(220, 1512, 0x401, 0x11);
  std::vector<BYTE> input = Layout(61, 256, 0xFDEE, 0x33);
  std::vector<BYTE> out(1800, 0x22);
  // The application gets the whole working DEVMODE.
  ASSERT_EQ(CopyDevModeOut(Dm(working), Dm(input), Dm(out)), 1);
  EXPECT_EQ(Dm(out)->dmSize, 220);
  EXPECT_EQ(Dm(out)->dmDriverExtra, 1512);
  EXPECT_EQ(Dm(out)->dmSpecVersion, 0x401);
  EXPECT_EQ(out[1731], 0x11);
  // The spooler's conversion into such a layout copies nothing.
  std::vector<BYTE> small = Layout(40, 256, 0x401, 0x22), before = small;
  LONG needed = 1800;
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kCl4100), Dm(working), Dm(small), &needed, CDM_CONVERT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(small, before);
}

}  // namespace
