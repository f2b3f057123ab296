// The saved-settings file check: any image either loads (every block taken
// belongs to the model, its names end inside their fields and the screen
// pointers stay the model's own) or is refused with the model's own
// records standing in. A sound image made from the areas loads back as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "settings/model_record.h"
#include "ui/controls/saved_settings.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr char16_t kModel[] = u"VEK CL4100 QC";

ModelRecord* MakeRecord() {
  static ModelRecord record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.caps.driverName, kModel, sizeof kModel);
  std::memcpy(record.defaults.driverName, kModel, sizeof kModel);
  for (int i = 0; i < kScreenNumberCapacity; ++i) record.caps.meshScreens[i] = nullptr;
  record.defaults.copies = 1;
  record.savedCaps = record.caps;
  record.savedDefaults = record.defaults;
  record.savedDefaults.copies = 2;
  return &record;
}

bool Terminated(const WCHAR* name, size_t chars) {
  for (size_t i = 0; i < chars; ++i)
    if (!name[i]) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ModelRecord* record = MakeRecord();
  INT result = TakeSavedSettingsImage(data, static_cast<DWORD>(size), kModel, record);
  Check(result == 0 || result == 1);
  if (result == 0) {
    Check(std::memcmp(&record->savedCaps, &record->caps, sizeof record->caps) == 0);
    Check(std::memcmp(&record->savedDefaults, &record->defaults, sizeof record->defaults) == 0);
    return 0;
  }
  Check(size >= kSavedSettingsFileSize);
  Check(std::memcmp(record->savedCaps.meshScreens, record->caps.meshScreens, sizeof record->caps.meshScreens) == 0);
  Check(std::memcmp(record->savedCaps.lineScreens, record->caps.lineScreens, sizeof record->caps.lineScreens) == 0);
  Check(Terminated(record->savedCaps.driverName, 65));
  Check(Terminated(record->savedDefaults.driverName, kModelDefaultsNameChars));

  // What loaded writes back and loads again unchanged.
  static BYTE image[kSavedSettingsFileSize];
  MakeSavedSettingsImage(record, image);
  ModelCaps caps = record->savedCaps;
  ModelDefaults defaults = record->savedDefaults;
  const bool ours = std::memcmp(caps.driverName, kModel, sizeof kModel) == 0 &&
                    std::memcmp(defaults.driverName, kModel, sizeof kModel) == 0;
  Check(TakeSavedSettingsImage(image, kSavedSettingsFileSize, kModel, record) == 1);
  if (ours) {
    Check(std::memcmp(&record->savedCaps, &caps, sizeof caps) == 0);
    Check(std::memcmp(&record->savedDefaults, &defaults, sizeof defaults) == 0);
  }
  return 0;
}
