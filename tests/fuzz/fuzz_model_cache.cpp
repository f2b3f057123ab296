// Reads arbitrary bytes as the two binary caches of the model database: the
// first 34896 bytes of the input are the GlobalTablesCache, the rest the
// ModelCache of the driver "VEK F". A refresh then loads or rebuilds them,
// and every count, index, screen pointer and name of what it loaded must
// stay inside its table or field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "settings/global_tables.h"
#include "settings/model_database.h"
#include "tests/fuzz/ui_plugin_machine.h"

namespace {

constexpr const char16_t* kDriver = u"VEK F";
std::string g_tablesPath, g_modelPath;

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
  char tmpl[] = "/tmp/zdfuzz_cache.XXXXXX";
  const std::string driverDir = zdfuzz::MakeDriverFolder(tmpl);
  std::ofstream(driverDir + "/ZDHK.DAT") << "[Common]\nInitDataFile1=ZDHKSCRN.DLL\n[VEK F]\nDefaultFile=F.INI\n";
  const std::string cacheDir = zdfuzz::StartUiPlugin();
  g_tablesPath = cacheDir + "/ZDHKSCRN.cah";
  g_modelPath = cacheDir + "/F.cah";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  size_t tables = size < kGlobalTablesCacheSize ? size : kGlobalTablesCacheSize;
  WriteFile(g_tablesPath, bytes, tables);
  WriteFile(g_modelPath, bytes + tables, size - tables);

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
