// The rendering plug-in loads from the driver folder of a machine and offers
// the engine its driver entry points.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/gdi/dc.h"
#include "platform/gdi/types.h"
#include "platform/system/module.h"
#include "tests/support/sample_machine.h"

namespace {

class RenderModuleTest : public zdtest::SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    if (HasFatalFailure()) return;
    module_ = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK_UM.DLL");
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_) {
      EXPECT_TRUE(FreeLibrary(module_));
    }
    SampleMachine::TearDown();
  }
  template <typename T>
  T Export(const char* name) {
    return reinterpret_cast<T>(GetProcAddress(module_, name));
  }
  HMODULE module_ = nullptr;
};

TEST_F(RenderModuleTest, ExportsTheDriverEntryPoints) {
  for (const char* name : {"DllMain", "DrvQueryDriverInfo", "DrvEnableDriver", "DrvDisableDriver"})
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  // The hook functions are reached through the table only.
  EXPECT_EQ(GetProcAddress(module_, "DrvEnablePDEV"), nullptr);
}

TEST_F(RenderModuleTest, QueryDriverInfoAnswersUserModeOnly) {
  auto query = Export<PFN_DrvQueryDriverInfo>("DrvQueryDriverInfo");
  ASSERT_NE(query, nullptr);
  DWORD needed = 0;
  BYTE shortBuffer[2] = {0xAA, 0xAA};
  EXPECT_FALSE(query(DRVQUERY_USERMODE, shortBuffer, sizeof shortBuffer, &needed));
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(shortBuffer[0], 0xAA);  // nothing written into a short buffer
  EXPECT_FALSE(query(DRVQUERY_USERMODE, nullptr, 4, &needed));
  DWORD value = 0;
  needed = 0;
  EXPECT_TRUE(query(DRVQUERY_USERMODE, &value, sizeof value, &needed));
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(needed, 4u);
  EXPECT_FALSE(query(2, &value, sizeof value, &needed));
}

TEST_F(RenderModuleTest, EnableDriverChecksTheVersionAndHandsOutTheHookTable) {
  auto enable = Export<PFN_DrvEnableDriver>("DrvEnableDriver");
  ASSERT_NE(enable, nullptr);
  DRVENABLEDATA ded{};
  EXPECT_FALSE(enable(0x10000, sizeof ded, &ded));
  EXPECT_FALSE(enable(0x20000, 8, &ded));
  EXPECT_EQ(ded.pdrvfn, nullptr);
  ASSERT_TRUE(enable(0x20000, sizeof ded, &ded));
  EXPECT_EQ(ded.iDriverVersion, 0x20000u);
  const ULONG expected[] = {
      INDEX_DrvEnablePDEV,   INDEX_DrvResetPDEV,     INDEX_DrvCompletePDEV,    INDEX_DrvDisablePDEV,
      INDEX_DrvEnableSurface, INDEX_DrvDisableSurface, INDEX_DrvDitherColor,    INDEX_DrvStartPage,
      INDEX_DrvStartDoc,     INDEX_DrvSendPage,      INDEX_DrvEndDoc,          INDEX_DrvStartBanding,
      INDEX_DrvNextBand,     INDEX_DrvBitBlt,        INDEX_DrvStretchBlt,      INDEX_DrvStretchBltROP,
      INDEX_DrvRealizeBrush, INDEX_DrvCopyBits,      INDEX_DrvStrokePath,      INDEX_DrvFillPath,
      INDEX_DrvStrokeAndFillPath, INDEX_DrvTextOut,  INDEX_DrvEscape,          INDEX_DrvDrawEscape,
      INDEX_DrvPaint};
  ASSERT_EQ(ded.c, std::size(expected));
  for (ULONG i = 0; i < ded.c; ++i) {
    EXPECT_EQ(ded.pdrvfn[i].iFunc, expected[i]) << "entry " << i;
    EXPECT_NE(ded.pdrvfn[i].pfn, nullptr) << "entry " << i;
  }
  EXPECT_TRUE(enable(0x30000, 64, &ded));  // a newer engine and a larger record
  auto disable = Export<PFN_DrvDisableDriver>("DrvDisableDriver");
  ASSERT_NE(disable, nullptr);
  disable();
  disable();  // nothing left to free
}

// The engine's own road: CreateDC loads the plug-in from the driver folder
// and enables a device with it, from the caches the user-interface plug-in
// wrote, for every sample model.
struct ModelCase {
  const char* name;
  const char* driver;
  const char16_t* printer;
  bool landscape;  // the default orientation of the model's settings data
};
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class EngineRoadTest : public RenderModuleTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(EngineRoadTest, PrinterDeviceContextIsEnabledThroughThePlugIn) {
  std::string command = "ZD_MACHINE='" + root_ + "' '" + std::string(ZD_BIN_DIR) + "/render_cachewriter' '" +
                        GetParam().driver + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  HDC dc = CreateDCW(nullptr, GetParam().printer, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
  EXPECT_EQ(GetDeviceCaps(dc, ASPECTXY), 707);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  EXPECT_TRUE(dpi >= 299 && dpi <= 1201) << dpi;  // the device resolution at scale 100
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), dpi);
  EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES) > GetDeviceCaps(dc, VERTRES), GetParam().landscape);
  // Millimetres of the printable area: the page in pixels at the resolution.
  EXPECT_NEAR(GetDeviceCaps(dc, HORZSIZE), GetDeviceCaps(dc, HORZRES) * 254 / (dpi * 10), 1);
  EXPECT_GT(GetDeviceCaps(dc, HORZSIZE), 100);
  EXPECT_GT(GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, HORZRES));
  EXPECT_TRUE(DeleteDC(dc));
}

INSTANTIATE_TEST_SUITE_P(Models, EngineRoadTest,
                         ::testing::Values(ModelCase{"CL4100", "VEK CL4100 QC", u"VEK CL4100 QC", false},
                                           ModelCase{"CL6500", "VEK CL6500 QC", u"VEK CL6500 QC", false},
                                           ModelCase{"ML3200", "VEK ML3200 QC", u"VEK ML3200 QC", false},
                                           ModelCase{"CL4100J", "VEK CL4100J QC", u"VEK CL4100J QC", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderModuleTest, PrinterDeviceContextFailsWithoutTheModelCache) {
  EXPECT_EQ(CreateDCW(nullptr, u"VEK CL4100 QC", nullptr, nullptr), nullptr);
}

// The plug-in stays loaded between the DCs, and keeps what it read of the
// caches: a cache file damaged after one DC and mended after the next is
// seen as it is at each DC. Either its times change with each write (it was
// written long before the first read), or they stay as they were and lie no
// earlier than the reads (as those of a file written in the clock tick of a
// read do: a later write in that tick leaves them as they are).
class ChangedCacheTest : public RenderModuleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChangedCacheTest, EachDcSeesTheModelCacheAsItIsNow) {
  const bool sameTimes = GetParam();
  std::string command =
      "ZD_MACHINE='" + root_ + "' '" + std::string(ZD_BIN_DIR) + "/render_cachewriter' 'VEK CL4100 QC'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string cache;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
    if (entry.path().filename() == "ZDHK41D.cah") cache = entry.path().string();
  ASSERT_FALSE(cache.empty());
  const auto stamped = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
  if (sameTimes)
    std::filesystem::last_write_time(cache, stamped);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  auto flipFirstByte = [&] {
    {
      std::fstream file(cache, std::ios::in | std::ios::out | std::ios::binary);
      char first = 0;
      file.read(&first, 1);
      file.seekp(0);
      first = static_cast<char>(first ^ 0x01);
      file.write(&first, 1);
    }
    if (sameTimes)
      std::filesystem::last_write_time(cache, stamped);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
  };
  for (bool damaged : {false, true, false, true}) {
    HDC dc = CreateDCW(nullptr, u"VEK CL4100 QC", nullptr, nullptr);
    EXPECT_EQ(dc == nullptr, damaged) << (damaged ? "a damaged cache was used" : "a sound cache was refused");
    if (dc) {
      EXPECT_TRUE(DeleteDC(dc));
    }
    flipFirstByte();  // damages a sound file, mends a damaged one
  }
}

INSTANTIATE_TEST_SUITE_P(Times, ChangedCacheTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Unchanged" : "Changed"); });

}  // namespace
