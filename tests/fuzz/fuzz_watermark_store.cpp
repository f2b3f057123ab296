// Reads arbitrary bytes as the driver settings INI into a sheet's watermark
// list, saves it and reads it again; checks that the list holds at most the
// plain entry and 16 watermarks, that every record's texts stay terminated
// and its numbers in range, and that the custom colours read without harm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "settings/process_state.h"
#include "tests/fuzz/ui_plugin_machine.h"
#include "ui/controls/group_defaults.h"
#include "ui/controls/sheet_context.h"
#include "ui/controls/watermark_store.h"

namespace {

using zdfuzz::Check;

std::string g_iniPath;
alignas(8) DriverDevMode g_dm;

void CheckList(SheetContext& sheet) {
  std::vector<std::u16string> keys;
  Check(sheet.WatermarkListHead.count >= 1 && sheet.WatermarkListHead.count <= kWatermarkListMax);
  for (INT i = 0; i < sheet.WatermarkListHead.count; ++i) {
    WatermarkRecord r{};
    Check(GetWatermarkAt(&sheet, i, &r) != 0);
    Check(r.WatermarkKey[kWatermarkKeyChars - 1] == 0);
    Check(r.FaceName[kWatermarkFaceChars - 1] == 0);
    Check(r.WatermarkText[kWatermarkTextChars - 1] == 0);
    if (i == 0) {
      Check(r.WatermarkKey[0] == 0);
      continue;
    }
    Check(r.FontSize >= 1 && r.FontSize <= 600);
    Check(r.Angle >= -180 && r.Angle <= 180);
    Check(r.TextColor <= 0xFFFFFF);
    Check(r.XOffset >= -1000 && r.XOffset <= 1000 && r.YOffset >= -1000 && r.YOffset <= 1000);
    Check(r.JobInfoFlags == 0);  // the sample-less sheet has no information watermarks
    // Every key comes back from a save: the DEVMODE holds it whole and no
    // other watermark holds it, in any case.
    Check(r.WatermarkKey[0] != 0 && lstrlenW(r.WatermarkKey) <= kWmKeyChars - 1);
    for (const std::u16string& key : keys) Check(lstrcmpiW(key.c_str(), r.WatermarkKey) != 0);
    keys.emplace_back(r.WatermarkKey);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_iniPath = zdfuzz::StartUiSettingsIni("zdfuzz_watermarks");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  zdfuzz::WriteInput(g_iniPath, bytes, size);
  SheetContext sheet{};
  std::memset(static_cast<void*>(&g_dm), 0, sizeof g_dm);
  sheet.DevMode = &g_dm.Public;
  sheet.PrivateDm = &g_dm.Private;
  sheet.WatermarkList = &sheet.WatermarkListHead;
  Check(LoadWatermarkList(&sheet) == 0);
  CheckList(sheet);
  WatermarkRecord added{};
  added.FontSize = 10;
  lstrcpynW(added.WatermarkText, u"abc", kWatermarkTextChars);
  if (sheet.WatermarkListHead.count < kWatermarkListMax) Check(StoreWatermark(&sheet, &added) == 1);
  SaveWatermarkList(&sheet);
  const INT before = sheet.WatermarkListHead.count;
  Check(ReloadWatermarkStore(&sheet) == 0);
  Check(sheet.WatermarkListHead.count == before);
  CheckList(sheet);
  HandleListFreeAll(&sheet.WatermarkListHead);
  ReadCustomColors();
  // What the reads keep goes with the input: an input that leaves more
  // allocated than it found is run again to look for leaks.
  PlatformKeepProfileReads(TRUE);
  return 0;
}
