// Reads arbitrary bytes as a model's data file pair (the input is split at
// the first line "====" into the DefaultFile and the CustomFile) through
// ParseModelDataFiles and the colour-matching readers, and as a font
// substitution resource; checks that every text stays terminated inside its
// field and every table reference inside its block.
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
#include "platform/system/module.h"
#include "settings/font_substitution.h"
#include "settings/model_defaults.h"
#include "settings/model_record.h"
#include "settings/process_lock.h"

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
ModelRecord g_record;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CheckRecord(const ModelRecord& r) {
  const ModelDefaults& d = r.defaults;
  Check(Terminated(d.driverName, kModelDefaultsNameChars));
  Check(Terminated(d.wmFont, kWatermarkFontChars));
  Check(d.jobType == 0);
  Check(d.spoolEmf == 0 || d.spoolEmf == 1);
  for (BYTE b : d.reserved616) Check(b == 0);
  Check(r.substitutionCount == kSubstitutionRows);
  for (const SubstitutionEntry& e : r.substitutions) {
    Check(Terminated(e.fromFont, kSubstitutionNameChars));
    Check(Terminated(e.toFont, kSubstitutionNameChars));
  }
  Check(r.mediaRowCount == kBuiltInMediaRows);
  for (int i = kBuiltInMediaRows; i < kMediaTypeRowCapacity; ++i) Check(r.mediaRows[i].mask == 0);
}

void CheckTable(const FontSubstitutionTable* t, const std::string& bytes) {
  if (!t) return;
  uint32_t blockSize;
  std::memcpy(&blockSize, bytes.data() + 4, 4);
  const BYTE* block = reinterpret_cast<const BYTE*>(t->records);
  for (DWORD i = 0; i < t->count; ++i) {
    const BYTE* name = reinterpret_cast<const BYTE*>(t->records[i].name);
    Check(name >= block && name < block + blockSize);
    Check(name >= block + static_cast<size_t>(t->count) * kFontSubstitutionRecordSize);
    const SubstitutionEntry* e = t->records[i].entry;
    Check(!e || (e >= g_record.substitutions && e < g_record.substitutions + kSubstitutionRows));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zdfuzz::MakeMachineRoot("zdfuzz_defaults");
  std::string folder;
  DWORD error = 0;
  // The plug-in runs from the drive's root: the data files are read key by
  // key, and a short path costs the fewest look-ups per read.
  if (!platform::MapPath(u"C:\\", folder, error)) abort();
  std::filesystem::create_directories(folder);
  WriteFile(folder + "/ZDHK.DAT", "[VEK FUZZ QC]\nDefaultFile=FUZZD.INI\nCustomFile=FUZZC.INI\n");
  g_defaultPath = folder + "/FUZZD.INI";
  g_customPath = folder + "/FUZZC.INI";
  if (!PlatformSetProcessModulePath(u"C:\\ZDHK_UI.DLL")) abort();
  if (!InitProcessState(GetModuleHandleW(nullptr))) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string input(reinterpret_cast<const char*>(bytes), size);
  size_t split = input.find("\n====\n");
  WriteFile(g_defaultPath, input.substr(0, split));
  WriteFile(g_customPath, split == std::string::npos ? std::string() : input.substr(split + 6));
  // Read once each, then trusted for the rest of the input.
  PlatformKeepProfileReads(TRUE);

  std::memset(&g_record, 0, sizeof g_record);
  ParseModelDataFiles(u"VEK FUZZ QC", &g_record);
  CheckRecord(g_record);

  for (int mode = 0; mode < 6; ++mode) {
    int first = -100, second = -100;
    ReadColorMatching(u"VEK FUZZ QC", mode, &first, &second);
  }

  // The input as a colour-matching value, read up to its first zero.
  std::u16string value;
  for (size_t i = 0; i < size && i < 512 && bytes[i]; ++i) value += static_cast<char16_t>(bytes[i]);
  LPWSTR pos = value.data();
  int number = 0;
  ReadColorMatchingNumber(&pos, &number, nullptr, nullptr);
  Check(pos >= value.data() && pos <= value.data() + value.size());

  // The input as a font substitution resource.
  FontSubstitutionTable* table = BuildFontSubstitutions(bytes, static_cast<DWORD>(size), &g_record);
  CheckTable(table, input);
  FreeFontSubstitutions(table);
  // What the reads keep goes with the input (an input that leaves more
  // allocated than it found is run again to look for leaks).
  PlatformKeepProfileReads(TRUE);
  return 0;
}
