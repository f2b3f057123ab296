// Reads arbitrary bytes as the paper table file and as a model's data file
// pair (the input is split at the first line "====" into the DefaultFile and
// the CustomFile), and checks that every count, index and name stays inside
// its table or field.
//
// Without a driver module the settings core finds no DriverDatFile, so the
// global tables are built from the paper table file given here alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/machine.h"
#include "platform/system/profile.h"
#include "tests/fuzz/machine_root.h"
#include "settings/capability_lookups.h"
#include "settings/global_tables.h"
#include "settings/model_caps.h"
#include "settings/value_readers.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

bool Terminated(const WCHAR* field, int chars) {
  for (int i = 0; i < chars; ++i)
    if (field[i] == 0) return true;
  return false;
}

std::string g_defaultPath, g_customPath;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CheckPaperList(const PaperList& list) {
  Check(list.count >= 1 && list.count <= kPaperListCapacity);
  Check(list.defaultIndex >= -1 && list.defaultIndex < kPaperListCapacity);
  for (int i = 0; i < list.count; ++i) Check(list.entries[i] >= 0 && list.entries[i] < kPaperTableRows);
}

void CheckSourceList(const SourceList& list, int rows, bool mayBeEmpty) {
  Check(list.count >= (mayBeEmpty ? 0 : 1) && list.count <= kSourceListCapacity);
  Check(list.defaultIndex >= -1 && list.defaultIndex < kSourceListCapacity);
  for (int i = 0; i < list.count; ++i) Check(list.entries[i] >= 0 && list.entries[i] < rows);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zdfuzz::MakeMachineRoot("zdfuzz_model");
  std::string data;
  DWORD error = 0;
  if (!platform::MapPath(u"C:\\Data", data, error)) abort();
  std::filesystem::create_directories(data);
  g_defaultPath = data + "/MODELD.INI";
  g_customPath = data + "/MODELC.INI";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string input(reinterpret_cast<const char*>(bytes), size);
  size_t split = input.find("\n====\n");
  WriteFile(g_defaultPath, input.substr(0, split));
  WriteFile(g_customPath, split == std::string::npos ? std::string() : input.substr(split + 6));
  // Read once each, then trusted for the rest of the input.
  PlatformKeepProfileReads(TRUE);

  int rows = LoadPaperTable(u"C:\\Data\\MODELD.INI");
  Check(rows >= 0 && rows <= kPaperTableRows);
  for (int r = 0; r < kPaperTableRows; ++r) {
    const PaperTableRow& row = g_paperTable[r];
    Check(Terminated(row.name, kPaperNameChars));
    Check(row.portrait.textBytes >= 0 && row.portrait.textBytes <= kPaperAreaTextBytes);
    Check(row.landscape.textBytes >= 0 && row.landscape.textBytes <= kPaperAreaTextBytes);
    if (r >= rows) Check(row.code == 0 && row.name[0] == 0);
  }

  ModelCaps caps;
  std::memset(&caps, 0, sizeof caps);
  ReadModelCaps(&caps, u"VEK FUZZ QC", u"C:\\Data\\MODELD.INI", u"C:\\Data\\MODELC.INI");
  Check(Terminated(caps.driverName, 65));
  CheckPaperList(caps.activePapers);
  CheckPaperList(caps.inchPapers);
  CheckPaperList(caps.metricPapers);
  CheckSourceList(caps.bins, kBinTableRows, false);
  CheckSourceList(caps.paperTypeSources, kPaperTypeSourceRows, true);
  CheckSourceList(caps.mediaTypes, kMediaTypeRows, false);
  for (int i = 0; i < kScreenNumberCapacity; ++i) {
    for (const ScreenTable* s : {caps.meshScreens[i], caps.lineScreens[i]})
      Check(s == nullptr || (s >= &g_screenTables[0] && s < &g_screenTables[kScreenTableCount]));
  }
  for (int i = 0; i < kQualityListCapacity; ++i) Check(caps.qualityList[i] >= -1 && caps.qualityList[i] < kResolutionRows);
  // What the reads keep goes with the input: an input that leaves more
  // allocated than it found is run again to look for leaks.
  PlatformKeepProfileReads(TRUE);
  return 0;
}
