// The Default buttons of the property sheets: one restore operation per
// group of settings of the working DEVMODE (Setup, paper feed options, Job
// Options, colour, advanced options, watermark, font substitution), each
// writing its group's fields from one of two sources:
//   - kModelDefaultsSource: the model's ModelDefaults with the sheet's Caps
//     copy for the default paper, bin, paper-type source and media;
//   - kSavedSetSource: the saved set that the saved-settings list loaded
//     into the model's ModelRecord (savedDefaults and savedCaps, whose
//     default slots hold the user's choices). A saved set whose
//     PaperInfoFlag is 0 restores none of the paper fields.
// The operations only write the DEVMODE (and, for the Setup group, reload
// the process-wide UserPaperTable); each caller refreshes its controls.
// They run on the property sheet's thread.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/base/types.h"
#include "settings/model_caps.h"
#include "settings/model_defaults.h"
#include "interfaces/private_devmode.h"
#include "ui/controls/sheet_context.h"

inline constexpr int kModelDefaultsSource = 0;
inline constexpr int kSavedSetSource = 1;

// Fields of the private DEVMODE part that the property sheets keep in the
// areas the settings core carries along (private offsets).
inline constexpr size_t kPrivWmFlags = offsetof(PrivateDevMode, WmFlags);
inline constexpr size_t kPrivWmKey = 254;              // 20 wide characters
inline constexpr int kWmKeyChars = 20;
inline constexpr size_t kPrivOverlayMode = offsetof(PrivateDevMode, OverlayMode);
inline constexpr size_t kPrivSavedSettingIndex = offsetof(PrivateDevMode, SavedSettingIndex);
inline constexpr size_t kPrivSavedSettingName = 898;   // 32 wide characters
inline constexpr int kSavedSettingNameChars = 32;
inline constexpr size_t kPrivSavedSettingCount = 962;  // i16
inline constexpr size_t kPrivPaperInfoFlag = offsetof(PrivateDevMode, DriverSettingPinfof);

// Unaligned reads and writes of the private part by offset.
template <typename T>
inline T GetPrivField(const PrivateDevMode* priv, size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const BYTE*>(priv) + offset, sizeof v);
  return v;
}
template <typename T>
inline void SetPrivField(PrivateDevMode* priv, size_t offset, T value) {
  std::memcpy(reinterpret_cast<BYTE*>(priv) + offset, &value, sizeof value);
}

// The two records a restore reads.
struct DefaultsSource {
  const ModelDefaults* defaults;
  const ModelCaps* caps;
  BOOL savedSet;  // the source is a saved set: its PaperInfoFlag gates the paper fields
};

// The records of a source for the sheet's DEVMODE; FALSE (out zeroed) when
// the model has no defaults or record.
BOOL GetDefaultsSource(const SheetContext* sheet, int source, DefaultsSource* out);

// The field writers, on any DEVMODE of the sheet's model (the working one,
// or a copy the modification check compares). They have no side effect
// beyond the DEVMODE: the Setup writer reads the UserPaperTable as it is.
void WriteSetupDefaults(const SheetContext* sheet, const DefaultsSource& src, DEVMODEW* dm, PrivateDevMode* priv);
void WritePaperFeedDefaults(const SheetContext* sheet, const DefaultsSource& src, DEVMODEW* dm,
                            PrivateDevMode* priv);
void WriteJobOptionDefaults(const SheetContext* sheet, const DefaultsSource& src, DEVMODEW* dm,
                            PrivateDevMode* priv);
void WriteColorDefaults(const SheetContext* sheet, const DefaultsSource& src, DEVMODEW* dm, PrivateDevMode* priv);
void WriteAdvancedDefaults(const SheetContext* sheet, const DefaultsSource& src, DEVMODEW* dm,
                           PrivateDevMode* priv);
// WmFlags and WmKey only.
void WriteWatermarkDefaults(const DefaultsSource& src, PrivateDevMode* priv);

// Reloads the UserPaperTable from the settings INI when its [UserDefPaper]
// numDefine is non-zero (under the process lock); else the table stays.
void ReloadUserPaperTable(void);

// The restore operations of the pages and dialogs on the sheet's working
// DEVMODE. Each returns FALSE, changing nothing, when the source's records
// cannot be found.
BOOL ApplySetupDefaults(SheetContext* sheet, int source);
BOOL ApplyPaperFeedDefaults(SheetContext* sheet, int source);
BOOL ApplyJobOptionDefaults(SheetContext* sheet, int source);
BOOL ApplyColorDefaults(SheetContext* sheet, int source);
BOOL ApplyAdvancedDefaults(SheetContext* sheet, int source);
// Imports the shipped watermarks into the settings INI first.
BOOL ApplyWatermarkDefaults(SheetContext* sheet, int source);
// Models with ResidentFont only (the caller checks): dmTTOption,
// FontSubstAllowed and the sheet's FontSubstList rebuilt from the
// DeviceFontTable's links to the model's substitution table.
BOOL ApplyFontDefaults(SheetContext* sheet, int source);

// Every group, the font group on ResidentFont models, and OverlayMode, from
// the given source (RestoreAllDefaults is the model defaults).
BOOL RestoreAllGroups(SheetContext* sheet, int source);
BOOL RestoreAllDefaults(SheetContext* sheet);

// The element of the sheet's FontSubstList.
#pragma pack(push, 1)
struct FontSubstEntry {
  HandleListLinks links;  // 0
  WCHAR faceName[32];     // 16
  INT deviceFontIndex;    // 80, -1: the face is not replaced
  BYTE unused84[4];       // 84
};
#pragma pack(pop)
static_assert(sizeof(FontSubstEntry) == 88);
