// Merges arbitrary bytes, as a caller's DEVMODE of that very length, into
// the default DEVMODE of a small model, and checks that the result keeps
// its header, that every text ends inside its field and that the checked
// fields hold valid values.
//
// The first input byte chooses how the rest is handed over: with bit 0 set
// the header words and the driver name of this driver are stamped into it
// (where they fit), so that private parts are taken often; with bit 1 set
// the result is merged once more into a fresh default.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "settings/capability_lookups.h"
#include "settings/devmode_default.h"
#include "settings/devmode_merge.h"
#include "settings/model_database.h"
#include "interfaces/private_devmode.h"
#include "tests/fuzz/ui_plugin_machine.h"

namespace {

constexpr const char16_t* kDriver = u"VEK F";
DriverDevMode g_default;

using zdfuzz::Check;
using zdfuzz::Terminated;

void WriteText(const std::string& path, const char* text) { std::ofstream(path, std::ios::binary) << text; }

const char kDat[] =
    "[Common]\nInitDataFile1=ZDHKSCRN.DLL\nInitDataFile2=PAPR.INI\nInitDataFile3=USRD.INI\n"
    "[VEK F]\nDefaultFile=F.INI\nCustomFile=FC.INI\n";

const char kPapers[] =
    "[VERSION]\nVer=1\n[AllPaper]\n"
    "AllPaper1=9,\"A4\",0,0,2480,3508\nAllPaper_mmSize1=2100,2970\n"
    "AllPaper2=1,\"Letter\",0,0,2550,3300\n"
    "AllPaper3=11,\"A5\",0x20,0,1748,2480\n"
    "AllPaper4=20,\"Envelope #10\",0x2,0,1238,2850\n"
    "AllPaper5=256,\"Custom size %d x %d\",0x1,0,3508,5100\n"
    "AllPaper6=264,\"Banner %d x %d\",0x1,0,3508,7087\n"
    "AllPaper7=8,\"A3\",0,0,3508,4961\n";

const char kModel[] =
    "[VERSION]\nVer=1\n"
    "[PRINTERINFO]\nJapan=Yes\nDuplex=Yes\nA3Printer=Yes\nFinisher=Yes\nWideUserDefinePaper=No\n"
    "PaperSize=\"0,1,2,3,4,5,6\"\nSource=\"0,1,2,3,4,5,6,7\"\nPaperType=\"0,1,2\"\n"
    "MediaType=\"0,1,2,3,4,5\"\nQualityType=\"3,2,1,0\"\nUiResHighOnly=1\n"
    "[OPTION]\nUDDuplex=1\nUDFinisher=1\n"
    "[LAYOUTTYPE]\nUDdwFinishingMode=1\nUDDirectionAuto=1\nUDCstmX=2\nUDCstmY=2\n"
    "[RESOLUTION]\nUDPrintQuality=-3\nUDUiQuality=-3\n"
    "[PaperSourceType]\n"
    "1=\"TRAY.12345AMPD_ + STK.UD + FIN.UD + EJS23L23PS\"\n"
    "2=\"TRAY.12___AMPD_ + STK.UD + FIN.U_ + EJS23L__PS\"\n"
    "3=\"TRAY.1____AMP__ + STK.U_ + FIN.__ + EJS__L__PS\"\n"
    "4=\"TRAY.______MP_F + STK.U_ + FIN.__ + EJS__L__PS\"\n"
    "5=\"TRAY.12345AMPD_ + STK.UD + FIN.UD + EJS23L23PS\"\n"
    "6=\"TRAY.______MP__ + STK.U_ + FIN._D + EJS__L__PS\"\n"
    "7=\"TRAY.12___AMPD_ + STK.UD + FIN.UD + EJS23L23PS\"\n"
    "[AllMediatype]\n"
    "1=\"TRAY.12345AMPD_ + STK.UD + FIN.UD + EJS23L23PS\"\n"
    "2=\"TRAY.1____AMP__ + STK.U_ + FIN.__ + EJS__L__PS\"\n"
    "4=\"TRAY.______MP__ + STK.U_ + FIN.__ + EJS__L__PS\"\n"
    "[USERFREESIZE]\n"
    "UDDPIChange_Portrait=\" 2970,  4318,  3508,  5100,    900, 1480,  1062,  1748\"\n"
    "UDFreeSize_Portrait=\" 2970,  4318,  3508,  5100,    900, 1480,  1062,  1748\"\n"
    "UDFinisherSize_Portrait=\" 2970, 12000,  3508, 14173,  1000,  1480,  1181,  1748\"\n";

// Stamps the header words and the driver name of this driver into a
// caller's DEVMODE of `size` bytes, as far as they fit.
void StampOwnHeader(uint8_t* dm, size_t size) {
  const WORD headerVersion = kDriverDevModeSpecVersion, version = kDriverDevModeDriverVersion, publicSize = kPublicDevModeSize;
  auto put = [&](size_t offset, const void* value, size_t bytes) {
    for (size_t i = 0; i < bytes && offset + i < size; ++i) dm[offset + i] = static_cast<const uint8_t*>(value)[i];
  };
  put(offsetof(DEVMODEW, dmSpecVersion), &headerVersion, sizeof headerVersion);
  put(offsetof(DEVMODEW, dmDriverVersion), &version, sizeof version);
  put(offsetof(DEVMODEW, dmSize), &publicSize, sizeof publicSize);
  put(offsetof(DriverDevMode, Private) + offsetof(PrivateDevMode, DriverName), g_default.Private.DriverName,
      sizeof g_default.Private.DriverName);
}

void CheckResult(const DriverDevMode& r) {
  const DEVMODEW& pub = r.Public;
  const PrivateDevMode& p = r.Private;
  Check(pub.dmSize == kPublicDevModeSize && pub.dmDriverExtra == kPrivateDevModeSize);
  Check(pub.dmSpecVersion == kDriverDevModeSpecVersion && pub.dmDriverVersion == kDriverDevModeDriverVersion);
  Check(Terminated(pub.dmFormName, CCHFORMNAME) && Terminated(pub.dmDeviceName, CCHDEVICENAME));
  Check(Terminated(p.DriverName, kDriverNameChars));
  Check(Terminated(p.JobName, kJobNameChars) && Terminated(p.JobNamePrevious, kJobNameChars));
  Check(std::memcmp(p.DriverName, g_default.Private.DriverName, sizeof p.DriverName) == 0);
  Check(pub.dmOrientation == 1 || pub.dmOrientation == 2);
  Check(pub.dmCopies >= 1 && pub.dmCopies <= 999);
  Check(p.LayoutMode >= 0 && p.LayoutMode <= 2);
  Check(p.NupIndex >= 0 && p.NupIndex <= 6 && p.PagesPerSheet == p.NupRows * p.NupColumns);
  Check(p.PosterSize >= 0 && p.PosterSize <= 3);
  Check(p.OutputBin == 0 || p.OutputBin == 1 || p.OutputBin == 17 || p.OutputBin == 18);
  Check(p.OutputBinCopy == p.OutputBin && p.PageBorderCopy == p.PageBorder);
  Check(p.ColorModeKind >= 0 && p.ColorModeKind <= 3);
  Check((p.DeviceOption & ~DEVICE_OPTION_VALID_BITS) == 0);
  Check((p.FinishingFlags & ~0x03330001u) == 0);
  Check((p.PaperFlags & ~0x13u) == 0);
  Check((p.RenderFlags & ~RENDER_VALID_BITS) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string driverDir = zdfuzz::MakeDriverFolder("zdfuzz_merge");
  WriteText(driverDir + "/ZDHK.DAT", kDat);
  WriteText(driverDir + "/PAPR.INI", kPapers);
  WriteText(driverDir + "/USRD.INI", "[VERSION]\nVer=1\n");
  WriteText(driverDir + "/F.INI", kModel);
  WriteText(driverDir + "/FC.INI", "[VERSION]\nVer=1\n");
  zdfuzz::StartUiPlugin();
  RefreshModelDatabase(kDriver, nullptr, FALSE);
  ModelCaps* caps = GetModelCaps(kDriver);
  if (!caps || !FillDefaultDevMode(&g_default, caps, u"Printer F", kDriver)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const size_t bytes = size - 1;
  // The caller's DEVMODE in a block of exactly its length.
  std::unique_ptr<uint8_t[]> caller(new uint8_t[bytes ? bytes : 1]);
  if (bytes) std::memcpy(caller.get(), data + 1, bytes);
  if (mode & 1) StampOwnHeader(caller.get(), bytes);

  DriverDevMode working = g_default;
  Check(MergeDevMode(&working, reinterpret_cast<const DEVMODEW*>(caller.get()), static_cast<DWORD>(bytes)) == 1);
  CheckResult(working);
  if (mode & 2) {
    DriverDevMode again = g_default;
    Check(MergeDevMode(&again, &working.Public, sizeof working) == 1);
    CheckResult(again);
  }
  return 0;
}
