// Reads damaged binary caches of the model database: the GlobalTablesCache
// and the ModelCache of the driver "VEK F". The input is a small edit of the
// sound caches the database writes at start-up (so that most runs reach the
// checks of a loaded cache instead of a rebuild from the data files):
//   byte 0       flags: 1 cuts the tables cache, 2 cuts the model cache
//   bytes 1-2    the tables cache's length when cut (little-endian)
//   bytes 3-4    the model cache's length when cut
//   then edits   offset (2 bytes, into the two caches one after the other,
//                taken modulo their size), count n (1 byte), n bytes
// A refresh then loads or rebuilds them, and every count, index, screen
// pointer and name of what it loaded must stay inside its table or field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/global_tables.h"
#include "settings/model_database.h"
#include "tests/fuzz/ui_plugin_machine.h"

namespace {

constexpr const char16_t* kDriver = u"VEK F";
std::string g_tablesPath, g_modelPath;
std::string g_soundTables, g_soundModel;

using zdfuzz::Check;
using zdfuzz::Terminated;

void WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

void CheckPaperList(const PaperList& list) {
  Check(list.count >= 0 && list.count <= kPaperListCapacity);
  Check(list.defaultIndex >= -1 && list.defaultIndex < kPaperListCapacity);
  for (int32_t e : list.entries) Check(e >= 0 && e < kPaperTableRows);
}

void CheckSourceList(const SourceList& list, int rows) {
  Check(list.count >= 0 && list.count <= kSourceListCapacity);
  Check(list.defaultIndex >= -1 && list.defaultIndex < kSourceListCapacity);
  for (int32_t e : list.entries) Check(e >= 0 && e < rows);
}

void CheckScreens(const ScreenTable* const* screens) {
  for (int i = 0; i < kScreenNumberCapacity; ++i)
    Check(!screens[i] || (screens[i] >= g_screenTables && screens[i] < g_screenTables + kScreenTableCount));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string driverDir = zdfuzz::MakeDriverFolder("zdfuzz_cache");
  std::ofstream(driverDir + "/ZDHK.DAT") << "[Common]\nInitDataFile1=ZDHKSCRN.DLL\n[VEK F]\nDefaultFile=F.INI\n";
  // A model data file (all defaults) for the rebuild that a damaged cache
  // asks for.
  std::ofstream(driverDir + "/F.INI") << "[VERSION]\nVer=1\n";
  const std::string cacheDir = zdfuzz::StartUiPlugin();
  // The settings data never changes here: read once, then kept.
  PlatformKeepProfileReads(TRUE);
  g_tablesPath = cacheDir + "/ZDHKSCRN.cah";
  g_modelPath = cacheDir + "/F.cah";
  // The sound caches, as a rebuild writes them.
  RefreshModelDatabase(kDriver, nullptr, TRUE);
  std::ifstream tables(g_tablesPath, std::ios::binary), model(g_modelPath, std::ios::binary);
  g_soundTables.assign(std::istreambuf_iterator<char>(tables), {});
  g_soundModel.assign(std::istreambuf_iterator<char>(model), {});
  Check(g_soundTables.size() == kGlobalTablesCacheSize && g_soundModel.size() == kModelCacheSize);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string image = g_soundTables + g_soundModel;
  size_t tables = kGlobalTablesCacheSize, model = kModelCacheSize;
  if (size >= 5) {
    if (bytes[0] & 1) tables = std::min<size_t>(tables, bytes[1] | bytes[2] << 8);
    if (bytes[0] & 2) model = std::min<size_t>(model, bytes[3] | bytes[4] << 8);
    for (size_t at = 5; at + 3 <= size;) {
      size_t offset = (bytes[at] | bytes[at + 1] << 8) % image.size();
      const size_t count = bytes[at + 2];
      at += 3;
      for (size_t i = 0; i < count && at < size; ++i, ++at, ++offset) image[offset % image.size()] = bytes[at];
    }
  }
  WriteFile(g_tablesPath, reinterpret_cast<const uint8_t*>(image.data()), tables);
  WriteFile(g_modelPath, reinterpret_cast<const uint8_t*>(image.data()) + kGlobalTablesCacheSize, model);

  FreeModelDatabase();
  RefreshModelDatabase(kDriver, nullptr, FALSE);
  const ModelDatabaseHeader* header = GetModelDatabaseHeader();
  Check(header && header->tablesLoaded == 1 && header->recordCount == 1);
  for (const PaperTableRow& row : g_paperTable) {
    Check(Terminated(row.name, kPaperNameChars));
    Check(row.portrait.textBytes >= 0 && row.portrait.textBytes <= kPaperAreaTextBytes);
    Check(row.landscape.textBytes >= 0 && row.landscape.textBytes <= kPaperAreaTextBytes);
  }
  ModelRecord* record = FindModelRecord(kDriver);
  Check(record && record->loaded == 1);
  const ModelCaps& caps = record->caps;
  Check(Terminated(caps.driverName, 65));
  Check(Terminated(record->defaults.driverName, kModelDefaultsNameChars));
  Check(Terminated(record->defaults.wmFont, kWatermarkFontChars));
  for (const SubstitutionEntry& s : record->substitutions)
    Check(Terminated(s.fromFont, kSubstitutionNameChars) && Terminated(s.toFont, kSubstitutionNameChars));
  CheckPaperList(caps.activePapers);
  CheckPaperList(caps.inchPapers);
  CheckPaperList(caps.metricPapers);
  CheckSourceList(caps.bins, kBinTableRows);
  CheckSourceList(caps.paperTypeSources, kPaperTypeSourceRows);
  CheckSourceList(caps.mediaTypes, kMediaTypeRows);
  CheckScreens(caps.meshScreens);
  CheckScreens(caps.lineScreens);
  for (int16_t q : caps.qualityList) Check(q >= -1 && q < kResolutionRows);
  Check(record->substitutionCount >= 0 && record->substitutionCount <= kSubstitutionRows);
  Check(record->mediaRowCount >= 0 && record->mediaRowCount <= kMediaTypeRowCapacity);
  Check(FindModelDefaults(kDriver) == &record->defaults);
  return 0;
}
