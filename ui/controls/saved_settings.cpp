// Named saved settings of the document property sheet: the index section
// of the settings INI, the saved sets' files, the list of the Setup page and
// its Save and Delete buttons. See saved_settings.h.
#include "ui/controls/saved_settings.h"

#include <cstring>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/model_database.h"
#include "settings/number_text.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/user_paper_table.h"
#include "settings/value_readers.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/group_defaults.h"

namespace {

// FormatDecimal writes into a fixed buffer of NUMBER_TEXT_CHARS, and the text is copied out before
// that buffer goes away.
std::u16string Decimal(LONG value) {
  WCHAR text[NUMBER_TEXT_CHARS];
  FormatDecimal(value, text);
  return text;
}

// The number here is the one kept in the "Entry" list, not a position in the list box: 3 gives
// "FILE3".
std::u16string FileKey(INT n) { return u"FILE" + Decimal(n); }

// The count is kept apart from the "Entry" list and takes in the two fixed entries, so a new
// section starts at 2.
constexpr WCHAR kCountKey[] = u"numDefine";
// Holds the numbers in use in the order they were added, with a comma after each one, such as
// "1,2,5,".
constexpr WCHAR kEntryKey[] = u"Entry";
// The longest list of distinct numbers, 1 to 16 with their commas, takes 39 characters, so a sound
// list fits many times over.
constexpr int kEntryChars = 520;
constexpr int kListTextChars = 64;
constexpr int kMessageChars = 512;
constexpr DWORD kCapsBlockSize = sizeof(ModelCaps);
constexpr DWORD kDefaultsBlockSize = sizeof(ModelDefaults);
// The file is a 2-byte block count, then two blocks that each have a 4-byte header (type and
// length) before their data. A change to either structure changes the file size and stops the
// build here.
static_assert(2 + 4 + kCapsBlockSize + 4 + kDefaultsBlockSize == kSavedSettingsFileSize);

// The screen pointers of a ModelCaps: meaningful in this process only.
constexpr size_t kScreenPointersOffset = offsetof(ModelCaps, meshScreens);
// The range runs from meshScreens up to availableMemory, so it depends on the member order of
// ModelCaps. A member placed between those two would be zeroed in the file and kept from the model
// on loading.
constexpr size_t kScreenPointersSize = offsetof(ModelCaps, availableMemory) - kScreenPointersOffset;


// The returned length leaves out the terminator, so the resize drops the unused tail. A missing
// key and an empty value both come back as an empty string, which callers use as the sign for "not
// there".
std::u16string ReadIni(const std::u16string& section, LPCWSTR key, DWORD chars) {
  std::u16string buf(chars, u'\0');
  DWORD n = GetPrivateProfileStringW(section.c_str(), key, u"", buf.data(), chars, GetDriverSettingsIni());
  buf.resize(n);
  return buf;
}

// A null value deletes the key; RewriteIni relies on this.
void WriteIni(const std::u16string& section, LPCWSTR key, LPCWSTR value) {
  WritePrivateProfileStringW(section.c_str(), key, value, GetDriverSettingsIni());
}

// A key deleted and written again, so that it moves to the section's end.
void RewriteIni(const std::u16string& section, LPCWSTR key, const std::u16string& value) {
  WriteIni(section, key, nullptr);
  WriteIni(section, key, value.c_str());
}

// An empty result means that the section name could not be built. Callers test for that before
// they write.
std::u16string Section(LPCWSTR driverName) {
  WCHAR section[kSavedSettingsSectionChars];
  if (!BuildSavedSettingsSection(driverName, section, kSavedSettingsSectionChars)) return {};
  return section;
}

// The numbers of an "Entry" text: every comma-separated item of decimal
// digits whose value is 1..16, at most 16 of them.
INT ParseNumbers(const std::u16string& text, INT numbers[kMaxSavedSettingEntries]) {
  // Unusable items are skipped and the rest still count: "1,2,,x,17,5" gives 1, 2 and 5. Repeated
  // numbers are kept as they stand, so "3,3," gives two entries.
  INT count = 0;
  size_t pos = 0;
  while (pos < text.size() && count < kMaxSavedSettingEntries) {
    size_t end = text.find(u',', pos);
    if (end == std::u16string::npos) end = text.size();
    INT value = 0;
    // An empty item, as between two commas, has no digits and is dropped.
    bool digits = end > pos;
    for (size_t i = pos; i < end && digits; ++i) {
      // The limit is tested before the multiplication, so value stops at 10009 at most and a long
      // run of digits cannot overflow it.
      if (text[i] < u'0' || text[i] > u'9' || value > 1000) digits = false;
      else value = value * 10 + (text[i] - u'0');
    }
    // One constant serves as the highest number and as the capacity of the array, so a number kept
    // here can also index the flag arrays of size kMaxSavedSettingEntries + 1.
    if (digits && value >= 1 && value <= kMaxSavedSettingEntries) numbers[count++] = value;
    // Without a further comma, end is the text size and this step goes past it, which ends the
    // loop.
    pos = end + 1;
  }
  return count;
}

// Writes the form that ParseNumbers reads: 1, 2 and 5 become "1,2,5,". The last comma adds no item
// on reading, because the position then equals the text size.
std::u16string NumbersText(const INT* numbers, INT count) {
  std::u16string text;
  for (INT i = 0; i < count; ++i) {
    text += Decimal(numbers[i]);
    text += u',';
  }
  return text;
}

// The base name of the model's DefaultFile (up to its first '.').
bool DefaultFileBase(LPCWSTR driverName, std::u16string* out) {
  WCHAR file[DAT_PATH_BUFFER_CHARS];
  if (!driverName || !*driverName || !ReadDatKey(driverName, u"DefaultFile", file, DAT_PATH_BUFFER_CHARS, FALSE))
    return false;
  std::u16string base(file);
  // "ABC.DAT" gives "ABC". Without a dot, find returns npos and substr keeps the whole name; a
  // name that starts with the dot leaves nothing and is refused below.
  base = base.substr(0, base.find(u'.'));
  if (base.empty()) return false;
  *out = base;
  return true;
}

// The user part of the section name: the last part of the user's profile
// folder below the profiles folder, else the user's name, else nothing.
std::u16string UserPart() {
  WCHAR profile[MAX_PATH] = {};
  WCHAR profiles[MAX_PATH] = {};
  DWORD a = MAX_PATH, b = MAX_PATH;
  // The layer's profile functions answer for the process's user whatever
  // token they are given, so no token is opened for them.
  if (GetUserProfileDirectoryW(nullptr, profile, &a) && GetProfilesDirectoryW(profiles, &b)) {
    std::u16string p(profile), base(profiles);
    if (p.size() > base.size() + 1) return p.substr(base.size() + 1);
    return {};
  }
  WCHAR name[256] = {};
  DWORD n = 256;
  if (GetUserNameW(name, &n)) return name;
  return {};
}

// The folder of the saved sets' files.
bool SavedSettingsFolder(LPCWSTR driverName, std::u16string* out) {
  // From major version 6 on the user's data folder is used. Older systems get a subfolder of the
  // profile folder, and the system directory if the profile folder cannot be found.
  DWORD major = 0, minor = 0, build = 0;
  GetPlatformVersion(&major, &minor, &build);
  WCHAR folder[MAX_PATH] = {};
  if (major >= 6) {
    if (!GetUserDataFolder(folder, MAX_PATH)) return false;
    *out = folder;
    return true;
  }
  DWORD n = MAX_PATH;
  if (!GetUserProfileDirectoryW(nullptr, folder, &n)) {
    if (!GetSystemDirectoryW(folder, MAX_PATH)) return false;
    *out = folder;
    return true;
  }
  WCHAR data[MAX_PATH] = {};
  ReadGeneralSettingOrDefault(GENERAL_DATA_FOLDER, driverName, data, MAX_PATH);
  // The configured value becomes one part of a path, so a value that is not a plain file name is
  // replaced by the fixed default.
  if (!IsPlainFileName(data)) lstrcpynW(data, u"MorVane", MAX_PATH);
  std::u16string path = std::u16string(folder) + u"\\" + data;
  // Callers build the file path in a buffer of MAX_PATH characters, so a folder that fills it
  // already is refused before it is created.
  if (path.size() >= MAX_PATH) return false;
  // The result is not tested, as the folder already exists on later calls.
  CreateDirectoryW(path.c_str(), nullptr);
  *out = path;
  return true;
}

// A driver name at the start of a name field of fieldChars characters that
// the block holds only in part (available bytes): it must end inside both.
bool BlockNameIs(const BYTE* field, DWORD available, DWORD fieldChars, LPCWSTR driverName) {
  // The smaller of the two limits applies: 10 bytes of a field of 65 characters allow 5 characters
  // to be looked at. fieldChars must not be greater than kModelDefaultsNameChars + 1, the size of
  // the local copy.
  const DWORD chars = available / sizeof(WCHAR) < fieldChars ? available / sizeof(WCHAR) : fieldChars;
  WCHAR name[kModelDefaultsNameChars + 1] = {};
  for (DWORD i = 0; i < chars; ++i) {
    // The field lies in a byte buffer without guaranteed alignment, so the characters are copied
    // and not read through a WCHAR pointer.
    std::memcpy(&name[i], field + i * sizeof(WCHAR), sizeof(WCHAR));
    if (name[i] == 0) return CompareAsciiNoCase(name, driverName) == 0;
  }
  // No terminator was found within the limits, so the name is cut off and counts as a mismatch.
  return false;
}

// Fills both saved areas with the model's own values. It takes no lock itself; LoadSavedSettings
// and CaptureSavedSettings hold the process lock around it.
void UseModelsOwn(ModelRecord* record) {
  record->savedCaps = record->caps;
  record->savedDefaults = record->defaults;
}

// Null stands for a missing sheet or private DEVMODE, and callers treat a null record as "model
// not known".
ModelRecord* SheetRecord(const SheetContext* sheet) {
  return sheet && sheet->PrivateDm ? FindModelRecord(sheet->PrivateDm->DriverName) : nullptr;
}

// The sheet must have its PrivateDm, as the name is copied out of it unchecked.
std::u16string SheetName(const SheetContext* sheet) {
  WCHAR name[kSavedSettingNameChars];
  GetSavedSettingName(sheet->PrivateDm, name);
  return name;
}

void SetSheetName(SheetContext* sheet, LPCWSTR text) {
  WCHAR name[kSavedSettingNameChars] = {};
  // At most kSavedSettingNameChars - 1 characters are taken, which leaves the last one as the
  // terminator. A null text clears the name.
  for (int i = 0; i < kSavedSettingNameChars - 1 && text && text[i]; ++i) name[i] = text[i];
  // The whole zero-filled field is copied, so no tail of a longer earlier name stays in the
  // DEVMODE.
  std::memcpy(reinterpret_cast<BYTE*>(sheet->PrivateDm) + kPrivSavedSettingName, name, sizeof name);
}

std::u16string ListText(HWND page, INT index) {
  HWND list = GetDlgItem(page, IDC_SAVED_SETTINGS_LIST);
  if (!list) return {};
  LRESULT len = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // An index that the list does not have makes the combo box answer CB_ERR, and the result is an
  // empty text.
  if (len == CB_ERR || len < 0) return {};
  // CB_GETLBTEXTLEN does not count the terminator but CB_GETLBTEXT writes it, hence one more
  // character that is cut off again below.
  std::u16string text(static_cast<size_t>(len) + 1, u'\0');
  SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(len));
  return text;
}

// The resource text is limited by chars; a result of zero or less gives an empty string, so
// callers can test for a missing text with empty().
std::u16string LoadText(HMODULE lib, UINT id, INT chars) {
  std::u16string text(static_cast<size_t>(chars), u'\0');
  INT n = LoadResourceString(lib, id, text.data(), chars);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// With a null caption MessageBoxW shows its default error title.
void Warn(HWND owner, HMODULE lib, UINT id, INT chars) {
  std::u16string text = LoadText(lib, id, chars);
  MessageBoxW(owner, text.c_str(), nullptr, MB_ICONWARNING);
}

}  // namespace

// The index is a position in the list box: 0 is the defaults entry, 1 the current (modified)
// settings, and 2 and up a saved set. It is not the number of the FILE key; a set's number is
// looked up by its name.
SHORT GetSavedSettingIndex(const PrivateDevMode* priv) { return GetPrivField<SHORT>(priv, kPrivSavedSettingIndex); }
// The two fixed entries are part of this count, as they are in the "numDefine" key it is filled
// from.
SHORT GetSavedSettingCount(const PrivateDevMode* priv) { return GetPrivField<SHORT>(priv, kPrivSavedSettingCount); }
// out must have room for kSavedSettingNameChars characters. The last one is set to zero, so the
// result ends there even if the DEVMODE field has no terminator.
void GetSavedSettingName(const PrivateDevMode* priv, LPWSTR out) {
  std::memcpy(out, reinterpret_cast<const BYTE*>(priv) + kPrivSavedSettingName,
              kSavedSettingNameChars * sizeof(WCHAR));
  out[kSavedSettingNameChars - 1] = 0;
}

// ---- The index section.

BOOL BuildSavedSettingsSection(LPCWSTR driverName, LPWSTR out, DWORD outChars) {
  // Cleared first, so that a failed call leaves an empty string and not the caller's old text.
  if (outChars) out[0] = 0;
  std::u16string base;
  if (!DefaultFileBase(driverName, &base)) return FALSE;
  std::u16string user = UserPart();
  // With user part "user1" and base "ABC" the section is "user1, ABC, Driver Setting File";
  // without a user part it starts at "ABC". Users of one INI thus keep separate lists for each
  // model base name.
  std::u16string name = user.empty() ? base : user + u", " + base;
  name += u", Driver Setting File";
  // A name that does not fit is refused and not cut, since a shortened name would point to a
  // different section.
  if (name.size() >= outChars) return FALSE;
  std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOL EnsureSavedSettingsSection(LPCWSTR driverName, HMODULE stringLib) {
  std::u16string section = Section(driverName);
  // A non-empty count marks the section as set up. The return value TRUE therefore means "created
  // just now", and FillSavedSettingsList resets the sheet's index on it.
  if (section.empty() || !ReadIni(section, kCountKey, 32).empty()) return FALSE;
  WriteIni(section, FileKey(1).c_str(), LoadText(stringLib, IDS_SAVED_DEFAULTS_ENTRY, kListTextChars).c_str());
  WriteIni(section, FileKey(2).c_str(), LoadText(stringLib, IDS_SAVED_CURRENT_ENTRY, kListTextChars).c_str());
  WriteIni(section, kEntryKey, u"1,2,");
  // The count goes in last because it is what the test above looks at: if the setup stops halfway,
  // the next call does it again.
  WriteIni(section, kCountKey, u"2");
  return TRUE;
}

// Returns how many numbers were stored, 0 if the section cannot be named or has no list. Elements
// beyond that count are not set.
INT ReadSavedSettingNumbers(LPCWSTR driverName, INT numbers[kMaxSavedSettingEntries]) {
  std::u16string section = Section(driverName);
  if (section.empty()) return 0;
  return ParseNumbers(ReadIni(section, kEntryKey, kEntryChars), numbers);
}

// Turns a name into its number, or 0 if no listed entry has it. The comparison is exact, so upper
// and lower case differ, and the lowest matching number wins.
INT FindSavedSettingNumber(LPCWSTR driverName, LPCWSTR name) {
  std::u16string section = Section(driverName);
  if (section.empty() || !name) return 0;
  // A deleted set's FILE<n> key stays behind: only the numbers of the list
  // count, so that a stale key of the same name never hides the live one.
  INT numbers[kMaxSavedSettingEntries];
  INT count = ParseNumbers(ReadIni(section, kEntryKey, kEntryChars), numbers);
  // One element more than the number of entries, so that the numbers 1 to 16 index it directly and
  // element 0 stays unused.
  bool listed[kMaxSavedSettingEntries + 1] = {};
  for (INT i = 0; i < count; ++i) listed[numbers[i]] = true;
  for (INT n = 1; n <= kMaxSavedSettingEntries; ++n)
    if (listed[n] && ReadIni(section, FileKey(n).c_str(), 128) == name) return n;
  return 0;
}

BOOL SavedSettingNameExists(LPCWSTR driverName, LPCWSTR name) {
  // The fixed entries 1 and 2 are in the list too, so their texts count as names already taken.
  INT numbers[kMaxSavedSettingEntries];
  INT count = ReadSavedSettingNumbers(driverName, numbers);
  std::u16string section = Section(driverName);
  for (INT i = 0; i < count; ++i)
    if (ReadIni(section, FileKey(numbers[i]).c_str(), 128) == name) return TRUE;
  return FALSE;
}

BOOL GetSavedSettingsPath(LPCWSTR driverName, LPCWSTR name, LPWSTR out, DWORD outChars) {
  if (outChars) out[0] = 0;
  INT numbers[kMaxSavedSettingEntries];
  INT count = ReadSavedSettingNumbers(driverName, numbers);
  std::u16string section = Section(driverName);
  INT number = 0;
  // The search follows the order of the "Entry" list and stops at the first match, as number is
  // then no longer 0.
  for (INT i = 0; i < count && !number; ++i)
    if (ReadIni(section, FileKey(numbers[i]).c_str(), 128) == name) number = numbers[i];
  std::u16string base, folder;
  if (!number || !DefaultFileBase(driverName, &base) || !SavedSettingsFolder(driverName, &folder)) return FALSE;
  // The file is named after the number and not the user's text, so the name may hold characters
  // that a file name cannot: base "ABC" and number 3 give "ABC.B3".
  std::u16string path = folder + u"\\" + base + u".B" + Decimal(number);
  if (path.size() >= outChars) return FALSE;
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

INT AddSavedSettingEntry(LPCWSTR driverName, LPCWSTR name) {
  std::u16string section = Section(driverName);
  if (section.empty()) return 0;
  std::u16string entry = ReadIni(section, kEntryKey, kEntryChars);
  INT numbers[kMaxSavedSettingEntries];
  INT count = ParseNumbers(entry, numbers);
  bool used[kMaxSavedSettingEntries + 1] = {};
  for (INT i = 0; i < count; ++i) used[numbers[i]] = true;
  // The lowest free number is taken: "1,2,4," gives 3, and the list becomes "1,2,4,3,". With no
  // free number n stays at 16; SaveSettingsAs turns a full list away by its count before it calls
  // here.
  INT n = kMaxSavedSettingEntries;
  for (INT i = 1; i <= kMaxSavedSettingEntries; ++i)
    if (!used[i]) {
      n = i;
      break;
    }
  // The name is written before the number joins the list, because readers go by the list and then
  // look for the name.
  WriteIni(section, FileKey(n).c_str(), name);
  // The list is written back from the numbers it held, so that a damaged
  // text does not carry its damage on.
  if (count < kMaxSavedSettingEntries && !used[n]) numbers[count++] = n;
  RewriteIni(section, kEntryKey, NumbersText(numbers, count));
  // An unreadable count counts as 0.
  INT value = 0;
  ParseDecimalDigits(ReadIni(section, kCountKey, 32).c_str(), &value);
  // The count is raised from its own stored value and not derived from the list, so
  // RemoveSavedSettingEntry has to lower it again.
  RewriteIni(section, kCountKey, Decimal(value + 1));
  return n;
}

BOOL RemoveSavedSettingEntry(LPCWSTR driverName, LPCWSTR name) {
  // A name that is not listed ends the call here, before anything is written.
  INT n = FindSavedSettingNumber(driverName, name);
  if (n == 0) return FALSE;
  std::u16string section = Section(driverName);
  INT numbers[kMaxSavedSettingEntries];
  INT count = ParseNumbers(ReadIni(section, kEntryKey, kEntryChars), numbers);
  INT at = -1;
  for (INT i = 0; i < count && at < 0; ++i)
    if (numbers[i] == n) at = i;
  if (at < 0) return FALSE;
  // Closes the gap and keeps the order: removing 5 from 1, 2, 5, 4 finds it at position 2 and
  // leaves 1, 2, 4. The FILE5 key and the set's file are not touched; the number is free again,
  // and a later set that gets it overwrites both.
  for (INT i = at; i + 1 < count; ++i) numbers[i] = numbers[i + 1];
  --count;
  RewriteIni(section, kEntryKey, NumbersText(numbers, count));
  INT value = 0;
  ParseDecimalDigits(ReadIni(section, kCountKey, 32).c_str(), &value);
  // An unreadable or zero count stays at 0 and does not become negative.
  RewriteIni(section, kCountKey, Decimal(value > 0 ? value - 1 : 0));
  return TRUE;
}

// ---- The file.

INT TakeSavedSettingsImage(const BYTE* image, DWORD size, LPCWSTR driverName, ModelRecord* record) {
  // Fills the record's saved areas from a file image. The result is 1 if the image was read to its
  // end or to a block of another model, and 0 if it was too short or damaged and the model's own
  // values were used. The caller holds the process lock.
  if (!record) return 0;
  if (!image || size < kSavedSettingsFileSize || !driverName) {
    UseModelsOwn(record);
    return 0;
  }
  // Bytes beyond the expected size are ignored, and the checks below measure against this size.
  size = kSavedSettingsFileSize;
  // A set starts from the model's own records: a file without a usable block
  // of an area gives the model's values there, never what the area held
  // (zeros after a database reload, or another set).
  ModelCaps caps = record->caps;
  ModelDefaults defaults = record->defaults;
  WORD count = 0;
  std::memcpy(&count, image, 2);
  DWORD pos = 2;
  bool sound = true;
  for (WORD i = 0; i < count && sound; ++i) {
    // pos never passes size, because a block's length is checked before pos moves over it. The
    // unsigned subtraction therefore cannot wrap.
    if (size - pos < 4) {
      sound = false;
      break;
    }
    WORD type = 0, length = 0;
    std::memcpy(&type, image + pos, 2);
    std::memcpy(&length, image + pos + 2, 2);
    pos += 4;
    if (length > size - pos) {
      sound = false;
      break;
    }
    const BYTE* data = image + pos;
    if (type == 1) {
      // A block may be shorter than the structure, in which case the rest keeps the model's
      // values, but a longer one would be copied past the end of the local structure.
      if (length > kCapsBlockSize) {
        sound = false;
        break;
      }
      // The driver name starts 2 bytes into this block, so the length is tested before 2 is taken
      // off it. A block of another model ends the reading without marking the file as damaged;
      // what was copied before it stays.
      if (length < 2 || !BlockNameIs(data + 2, length - 2u, 65, driverName)) break;
      std::memcpy(&caps, data, length);
    } else if (type == 2) {
      if (length > kDefaultsBlockSize) {
        sound = false;
        break;
      }
      // In this block the driver name is the first field, so it is compared from the start of the
      // data.
      if (!BlockNameIs(data, length, kModelDefaultsNameChars, driverName)) break;
      std::memcpy(&defaults, data, length);
    }
    // A block of an unknown type is passed over by its length.
    pos += length;
  }
  // The blocks were copied into local structures, so a fault in the second block also drops the
  // first one and the record never receives half a set.
  if (!sound) {
    UseModelsOwn(record);
    return 0;
  }
  // Pointers are never taken from a file; the names end inside their fields.
  std::memcpy(reinterpret_cast<BYTE*>(&caps) + kScreenPointersOffset,
              reinterpret_cast<const BYTE*>(&record->caps) + kScreenPointersOffset, kScreenPointersSize);
  caps.driverName[64] = 0;
  defaults.driverName[kModelDefaultsNameChars - 1] = 0;
  record->savedCaps = caps;
  record->savedDefaults = defaults;
  return 1;
}

// Finds the file through the name in the sheet's DEVMODE, so that name must be set before the
// call. A name without a listed number leaves the saved areas as they are and returns 1.
INT LoadSavedSettings(SheetContext* sheet, ModelRecord* record) {
  if (!sheet || !record) return 0;
  WCHAR path[MAX_PATH];
  std::u16string name = SheetName(sheet);
  if (!GetSavedSettingsPath(sheet->PrivateDm->DriverName, name.c_str(), path, MAX_PATH)) return 1;
  BYTE image[kSavedSettingsFileSize];
  DWORD got = 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    // A failed read counts as 0 bytes, the same as a file that cannot be opened.
    // TakeSavedSettingsImage then falls back to the model's own values and returns 0.
    if (!ReadFile(file, image, kSavedSettingsFileSize, &got, nullptr)) got = 0;
    CloseHandle(file);
  }
  // The file is read before this lock is taken. IsSettingsModified, ShouldMarkModified and
  // ApplySavedSettingChoice already hold the lock when they come here, so it must allow the same
  // thread to take it again.
  ProcessLockHolder lock;
  return TakeSavedSettingsImage(image, got, sheet->PrivateDm->DriverName, record);
}

// Turns the sheet's current DEVMODE into the record's saved areas, the reverse of what the group
// restores do with them. It changes memory only; WriteSavedSettingsFile puts the result on disk.
void CaptureSavedSettings(SheetContext* sheet, ModelRecord* record) {
  if (!sheet || !record) return;
  // The set is made from a copy whose secure-job PIN is cleared: a saved set
  // is a file of the user's folder that outlives the job.
  alignas(8) DriverDevMode copy;
  std::memcpy(&copy.Public, sheet->DevMode, sizeof copy.Public);
  std::memcpy(&copy.Private, sheet->PrivateDm, sizeof copy.Private);
  copy.Private.JobPin = 0;
  const DEVMODEW& dm = copy.Public;
  const PrivateDevMode& p = copy.Private;
  const ModelCaps* caps = &sheet->Caps;

  ProcessLockHolder lock;
  // The set starts from the model's values, which then stand wherever no assignment below applies,
  // such as an N-up order that matches no single bit.
  UseModelsOwn(record);
  ModelCaps& c = record->savedCaps;
  c.modelFeatures = (c.modelFeatures & ~MODEL_FEATURE_FONT_SUBSTITUTION) |
                    (p.FontSubstitutionOn ? MODEL_FEATURE_FONT_SUBSTITUTION : 0u);
  // Papers above kUserPaperBaseId are stored by their own code, while the others are stored as an
  // index into the sheet's paper table, or -1 if the table lacks them. A reader must tell the two
  // forms apart by the same limit.
  if (dm.dmPaperSize > kUserPaperBaseId) {
    c.activePapers.defaultIndex = dm.dmPaperSize;
  } else {
    INT index = FindPaperIndex(caps, dm.dmPaperSize);
    c.activePapers.defaultIndex = index < 0 ? -1 : index;
  }
  // Source codes from 512 on belong to the paper type sources: the bin index becomes -1 and the
  // next line stores the index in the other table. For lower codes paperTypeSources keeps the
  // model's value.
  c.bins.defaultIndex = dm.dmDefaultSource >= 512 ? -1 : FindBinIndex(caps, dm.dmDefaultSource);
  if (dm.dmDefaultSource >= 512) c.paperTypeSources.defaultIndex = FindPaperTypeSourceIndex(caps, dm.dmDefaultSource);
  c.mediaTypes.defaultIndex = FindMediaTypeIndex(caps, p.MediaType & MEDIA_CODE_MASK);

  ModelDefaults& d = record->savedDefaults;
  d.fitPage = static_cast<int32_t>(p.PaperFlags);
  d.paperCode = p.FitPaperSize;
  d.paperWidth = p.UserPaperWidth;
  d.paperLength = p.UserPaperLength;
  d.coverPrint = p.CoverPrint;
  d.coverSourceCode = p.CoverSource;
  d.coverPrintThick = p.CoverPrintThick;
  // This is the state of the paper check box in the name dialog; ShouldMarkModified reads it back
  // from the set.
  d.driverSettingPinfof = GetPrivField<SHORT>(&p, kPrivPaperInfoFlag);
  d.orientation = dm.dmOrientation;
  d.portDirect = p.PortDirect;
  // The sense is reversed: LandscapeRotate 0 is stored as 1, and other values as 0.
  d.landDirect = p.LandscapeRotate == 0 ? 1 : 0;
  d.longEdge = (p.FeedFlags & FEED_LONG_EDGE) ? 1 : 0;
  d.copies = dm.dmCopies;
  d.jobType = p.JobType;
  d.collate = p.Collate;
  // The masked bit keeps its place here and is not reduced to 0 or 1; IsSettingsModified compares
  // it with the DEVMODE bit through the same mask.
  d.jobTypeOption = static_cast<int32_t>(p.JobTypeOption & JOB_TYPE_OPTION_ASK);
  d.autoTray = p.AutoTray;
  d.sizeCheck = static_cast<int16_t>(p.FeedFlags & FEED_SIZE_CHECK);
  d.reserved310 = p.Reserved1094;
  d.reserved312 = p.Reserved1096;
  d.finishingMode = p.LayoutMode;
  d.multiPage = p.NupIndex;
  d.pageBorder = p.PageBorder;
  // Turns a single set bit into its position. A portrait value of 4 gives multiPort 2, and a
  // landscape value of 0x20000 gives multiLand 1. With no bit or several bits set nothing matches
  // and the model's value stays.
  for (int i = 0; i < 4; ++i) {
    if ((p.NupOrder & NUP_ORDER_PORTRAIT) == (1u << i)) d.multiPort = i;
    if ((p.NupOrder & NUP_ORDER_LANDSCAPE) == (0x10000u << i)) d.multiLand = i;
  }
  d.signature = p.BookletSignature;
  d.twoUp = (p.LayoutFlags & BOOKLET_TWO_UP) ? 1 : 0;
  d.rightToLeft = (p.LayoutFlags & BOOKLET_RIGHT_TO_LEFT) ? 1 : 0;
  d.enlarge = p.PosterSize;
  d.registMarks = (p.PosterFlags & POSTER_REGIST_MARKS) ? 1 : 0;
  d.registColor = p.RegistMarkColor;
  d.overlap = (p.PosterFlags & POSTER_OVERLAP) ? 1 : 0;
  d.overlapWidth = p.OverlapWidth;
  d.customX = p.PosterColumns;
  d.customY = p.PosterRows;
  d.directionPort = (p.PosterFlags & POSTER_DIRECTION_PORTRAIT) ? 1 : 0;
  d.directionAuto = static_cast<int32_t>(p.PosterFlags & POSTER_DIRECTION_AUTO);
  d.scale = dm.dmScale;
  d.bandAreaNup = p.BandAreaNup;
  d.bandAreaBooklet = p.BandAreaBooklet;
  d.bandWidthNup = p.BandWidthNup;
  d.bandWidthBooklet = p.BandWidthBooklet;
  d.outputBin = p.OutputBin;
  d.reserved396 = static_cast<int32_t>(p.FinishingFlags);
  d.colorProcessMode = p.ColorProcessMode;
  d.dmDuplex = dm.dmDuplex;
  // Three cases in one number: kind 0 with colour off gives 2, kind 0 with ColorOn 1 gives 1, and
  // the rest gives 0.
  if (p.ColorModeKind == 0 && p.ColorOn == 0)
    d.colorMode = 2;
  else
    d.colorMode = (p.ColorModeKind == 0 && p.ColorOn == 1) ? 1 : 0;
  d.halftone = p.Halftone;
  d.colorAdjust = p.ColorAdjustMode;
  d.colorAdjustOption = p.ColorAdjustOption;
  d.overPrint = p.OverPrint;
  // Three pairs of the two modes have a number: (0, 3) is 2, (1, 0) is 1 and (1, 1) is 0. Another
  // pair leaves the model's blackFinish in place.
  if (p.ColorBlackMode == 0 && p.BlackFinishMode == 3)
    d.blackFinish = 2;
  else if (p.ColorBlackMode == 1 && p.BlackFinishMode == 0)
    d.blackFinish = 1;
  else if (p.ColorBlackMode == 1 && p.BlackFinishMode == 1)
    d.blackFinish = 0;
  d.apColor = p.ColorOptions;
  d.printQuality = dm.dmPrintQuality;
  d.imageThinOut = p.ImageThinOut;
  d.driverExpand = static_cast<int16_t>(p.DetailFlags & DETAIL_DRIVER_EXPAND);
  d.ropMultiColor = (p.RenderFlags & ROP_MULTICOLOR_BIT) ? 1 : 0;
  d.alMatte = (p.RenderFlags & RENDER_MATTE) ? 1 : 0;
  d.spoolEmf = (p.DetailFlags & DETAIL_SPOOL_EMF) ? 1 : 0;
  d.tiff = (p.DetailFlags & DETAIL_TIFF) ? 1 : 0;
  d.adjustLine = (p.DetailFlags & DETAIL_ADJ_LINE) ? 1 : 0;
  d.apCollate = (p.DetailFlags & DETAIL_AP_COLLATE) ? 1 : 0;
  d.outlineOrBitmap = dm.dmTTOption == DMTT_DOWNLOAD ? 1 : 0;
  d.reserved438 = static_cast<int16_t>(GetPrivField<WORD>(&p, kPrivWmFlags));
  // Cleared first so that nothing of the model's old content remains behind the copied key. The
  // field must have room for kWmKeyChars characters.
  std::memset(d.reserved440, 0, sizeof d.reserved440);
  std::memcpy(d.reserved440, reinterpret_cast<const BYTE*>(&p) + kPrivWmKey, kWmKeyChars * sizeof(WCHAR));
  d.reserved440[kWmKeyChars - 1] = 0;
  d.docContents = p.EnvDocContents;
  d.envWarningDialog = p.EnvWarningDisplay;
  d.enableEnv = p.EnableEnv;
  // reserved600 carries the overlay mode; IsSettingsModified writes it back to the same private
  // field when it builds its reference.
  d.reserved600 = GetPrivField<WORD>(&p, kPrivOverlayMode);
  d.tonerSave = p.TonerSave;
  d.reserved606 = p.ColorBrightness;
  d.reserved608 = p.ColorContrast;
  d.reserved610 = p.MonoBrightness;
  d.reserved612 = p.MonoContrast;
  d.mpfIsManual = p.MpfIsManual;
  d.maintenanceCycle = (p.DetailFlags & DETAIL_MAINTENANCE_CYCLE) ? 1 : 0;
  d.dizaling = static_cast<int16_t>(p.Dizaling);
  d.printMode = p.PrintMode;
  d.expand = p.ZoomIndex;
  d.hbrMode = p.HbrModeCopy;
  d.paperKind = p.PaperKind;
  d.userDefPaper = p.UserDefPaperKind;
  d.printDensity = p.PrintDensity;
  d.inTraySize = (p.FeedFlags & FEED_INTRAY_SIZE) ? 1 : 0;
  // The scale value alone does not tell whether the scale field was in use, so the DM_SCALE bit is
  // kept beside it.
  d.scaleField = (dm.dmFields & DM_SCALE) ? 1 : 0;
  d.colorDensity = p.ColorDensity;
  d.superColor = p.SuperColor;
  d.blankPaperSkip = p.BlankPaperSkip;
  d.dispType = p.CustomSizeUnit;
  d.manualDuplex = p.ManualDuplex;
  d.guidancePrint = static_cast<int16_t>(p.GuidanceFlags & GUIDANCE_PRINT);
  d.uiQuality = p.UiQuality;
}

// Writes the layout that TakeSavedSettingsImage reads: the count at 0, type and length of the
// first block at 2, its data at 6, then the second header and its data 4 bytes further on. image
// must have room for kSavedSettingsFileSize bytes.
void MakeSavedSettingsImage(const ModelRecord* record, BYTE* image) {
  std::memset(image, 0, kSavedSettingsFileSize);
  // Lengths are stored in 16 bits, so neither structure may grow beyond 65535 bytes.
  const WORD head[3] = {2, 1, static_cast<WORD>(kCapsBlockSize)};
  std::memcpy(image, head, sizeof head);
  std::memcpy(image + 6, &record->savedCaps, kCapsBlockSize);
  // The pointers are cleared in the image alone; the record in memory keeps its own.
  std::memset(image + 6 + kScreenPointersOffset, 0, kScreenPointersSize);
  const WORD second[2] = {2, static_cast<WORD>(kDefaultsBlockSize)};
  std::memcpy(image + 6 + kCapsBlockSize, second, sizeof second);
  std::memcpy(image + 10 + kCapsBlockSize, &record->savedDefaults, kDefaultsBlockSize);
}

void WriteSavedSettingsFile(SheetContext* sheet, ModelRecord* record) {
  if (!sheet || !record) return;
  WCHAR path[MAX_PATH];
  std::u16string name = SheetName(sheet);
  // The path comes from the number listed for the name, so the entry must be in the index before
  // this call. Otherwise no file is written.
  if (!GetSavedSettingsPath(sheet->PrivateDm->DriverName, name.c_str(), path, MAX_PATH)) return;
  BYTE image[kSavedSettingsFileSize];
  {
    // The image is built under the lock, so that another sheet of the model cannot change the
    // saved areas halfway through the copy. The lock is released before the file is written.
    ProcessLockHolder lock;
    MakeSavedSettingsImage(record, image);
  }
  // CREATE_ALWAYS empties a file that a deleted set with the same number left behind.
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, image, kSavedSettingsFileSize, &written, nullptr);
  CloseHandle(file);
}

// ---- The modification check.

namespace {

// A stretch of PrivateDevMode given by its raw byte offset. The table must follow a change of that
// structure by hand, because the compiler does not connect the two.
struct FieldRange {
  size_t offset;  // private offset
  size_t size;    // 2 or 4 bytes, or a text
  DWORD mask;     // 0: the whole field
};

// The private fields the check compares: job and layout, two-sided,
// quality and colour, then the paper fields (a saved set without its paper
// part restores none of them, so they compare equal by themselves).
constexpr FieldRange kComparedFields[] = {
    {836, 2, 0},      {710, 2, 0},   {0, 4, 0},      {80, 4, 0xF},   {36, 4, 0x22},  {672, 2, 0},
    {674, 2, 0},      {678, 2, 0},   {680, 2, 0},    {838, 2, 0},    {88, 4, 0},     {92, 4, 0},
    {76, 4, 0},       {72, 4, 0},    {84, 4, 0},     {32, 4, 0},     {24, 4, 0},     {20, 4, 0},
    {16, 4, 0},       {108, 4, 0x1}, {112, 2, 0},    {844, 2, 0x80B9}, {846, 2, 0x127}, {850, 2, 0},
    {840, 2, 0},      {694, 2, 0},   {696, 2, 0},    {690, 2, 0},    {252, 2, 0},    {254, 40, 0},
    {832, 2, 0},      {1498, 2, 0},  {716, 2, 0},    {594, 2, 0},    {246, 2, 0},    {244, 2, 0},
    {250, 2, 0},      {236, 2, 0},   {230, 2, 0},    {220, 2, 0},    {200, 2, 0},    {704, 2, 0},
    {702, 2, 0},      {212, 2, 0},   {202, 2, 0},    {210, 2, 0},    {814, 2, 0},    {684, 2, 0},
    {720, 2, 0},      {682, 2, 0},
    // paper part
    {1502, 2, 0},     {1484, 2, 0x7}, {588, 2, 0},   {238, 2, 0},    {878, 2, 0},    {852, 4, 0},
    {874, 2, 0},      {876, 2, 0},   {872, 2, 0},    {868, 2, 0},    {842, 2, 0},    {712, 2, 0},
    {584, 2, 0},      {52, 4, 0},    {48, 4, 0},
};

bool FieldsDiffer(const PrivateDevMode* a, const PrivateDevMode* b, const FieldRange& f) {
  const BYTE* pa = reinterpret_cast<const BYTE*>(a) + f.offset;
  const BYTE* pb = reinterpret_cast<const BYTE*>(b) + f.offset;
  // Texts and whole fields are compared byte by byte; for a size above 4 the mask has no effect.
  if (f.size > 4 || f.mask == 0) return std::memcmp(pa, pb, f.size) != 0;
  // A 2-byte field fills the low half of the zeroed DWORD, so its mask lines up with it on a
  // little-endian machine. With mask 0x22 the values 0x21 and 0x01 differ in bit 0x20 and count as
  // changed, while 0x01 and 0x00 count as equal.
  DWORD va = 0, vb = 0;
  std::memcpy(&va, pa, f.size);
  std::memcpy(&vb, pb, f.size);
  return ((va ^ vb) & f.mask) != 0;
}

// The saved areas are shared by the sheets of the model in the process and
// emptied by a database reload: a reader loads the set its DEVMODE names
// (under the process lock) before it reads them.
void EnsureSavedSetLoaded(SheetContext* sheet, ModelRecord* record) { LoadSavedSettings(sheet, record); }

}  // namespace

// Tells whether the sheet still matches the entry its index names. TRUE is also the answer when
// there is nothing to compare with: no private DEVMODE, no model record or no source.
BOOL IsSettingsModified(SheetContext* sheet) {
  if (!sheet || !sheet->PrivateDm) return TRUE;
  const SHORT index = GetSavedSettingIndex(sheet->PrivateDm);
  // The "current settings" entry has no stored values behind it, so it counts as modified without
  // a comparison.
  if (index == 1) return TRUE;
  const int source = index == 0 ? kModelDefaultsSource : kSavedSetSource;
  ModelRecord* record = SheetRecord(sheet);
  if (!record) return TRUE;
  // Held until the function returns, so that the saved areas stay the same from the load to the
  // last comparison.
  ProcessLockHolder lock;
  if (source == kSavedSetSource) EnsureSavedSetLoaded(sheet, record);
  DefaultsSource src;
  if (!GetDefaultsSource(sheet, source, &src)) return TRUE;

  // The reference: the DEVMODE as the restores of every group make it from
  // the entry's records; the fields below are compared with it. The black
  // finish compares BlackFinishSetting, BlackFinishMode and the black-finish
  // bits of RenderFlags as the colour restore derives them, so that other
  // bits of RenderFlags (or a model without MKK) never count as a change.
  alignas(8) DriverDevMode ref;
  // The reference starts as a copy of the sheet's DEVMODE, so a field that no restore writes is
  // equal on both sides.
  std::memcpy(&ref.Public, sheet->DevMode, sizeof ref.Public);
  std::memcpy(&ref.Private, sheet->PrivateDm, sizeof ref.Private);
  // The adjustments below are made on this copy, so that a mere check leaves the sheet's DEVMODE
  // as it was.
  alignas(8) PrivateDevMode working;
  std::memcpy(&working, sheet->PrivateDm, sizeof working);
  WriteSetupDefaults(sheet, src, &ref.Public, &ref.Private);
  WritePaperFeedDefaults(sheet, src, &ref.Public, &ref.Private);
  WriteJobOptionDefaults(sheet, src, &ref.Public, &ref.Private);
  WriteColorDefaults(sheet, src, &ref.Public, &ref.Private);
  WriteAdvancedDefaults(sheet, src, &ref.Public, &ref.Private);
  WriteWatermarkDefaults(src, &ref.Private);
  SetPrivField<WORD>(&ref.Private, kPrivOverlayMode, static_cast<WORD>(src.defaults->reserved600));

  // Image thinning outside 33..100 (the model data's -3) is 100 once the
  // DEVMODE is checked: both sides are compared as checked.
  for (PrivateDevMode* side : {&ref.Private, &working})
    if (side->ImageThinOut < 33 || side->ImageThinOut > 100) side->ImageThinOut = 100;
  // A poster whose direction is chosen automatically has its portrait bit
  // set by the DEVMODE check from the paper and the fit to page (a model
  // that fits every page onto A4 turns it): the choice the user made is the
  // automatic one, so the derived bit is no change.
  for (PrivateDevMode* side : {&ref.Private, &working})
    if (side->PosterFlags & POSTER_DIRECTION_AUTO) side->PosterFlags &= ~static_cast<DWORD>(POSTER_DIRECTION_PORTRAIT);
  const DEVMODEW* dm = sheet->DevMode;
  const PrivateDevMode* p = &working;
  // This bit is compared with the record's stored value and not with the reference DEVMODE.
  if ((p->JobTypeOption & JOB_TYPE_OPTION_ASK) !=
      (static_cast<DWORD>(src.defaults->jobTypeOption) & JOB_TYPE_OPTION_ASK))
    return TRUE;
  if (dm->dmPrintQuality != ref.Public.dmPrintQuality || dm->dmCopies != ref.Public.dmCopies ||
      ((dm->dmFields ^ ref.Public.dmFields) & DM_SCALE) || dm->dmScale != ref.Public.dmScale ||
      dm->dmDuplex != ref.Public.dmDuplex)
    return TRUE;
  if (dm->dmPaperSize != ref.Public.dmPaperSize || dm->dmOrientation != ref.Public.dmOrientation ||
      dm->dmDefaultSource != ref.Public.dmDefaultSource)
    return TRUE;
  const SHORT paper = dm->dmPaperSize;
  // Width and length count for these three paper codes; with another code a difference in them is
  // no change.
  if ((paper == 256 || paper == 263 || paper == 264) &&
      (dm->dmPaperWidth != ref.Public.dmPaperWidth || dm->dmPaperLength != ref.Public.dmPaperLength))
    return TRUE;
  for (const FieldRange& f : kComparedFields)
    if (FieldsDiffer(p, &ref.Private, f)) return TRUE;
  return FALSE;
}

// Answers from the kind of entry alone, without comparing fields: TRUE for the defaults entry,
// FALSE for the current settings, and for a saved set TRUE if it was saved with its paper part.
BOOL ShouldMarkModified(SheetContext* sheet) {
  if (!sheet || !sheet->PrivateDm) return FALSE;
  const SHORT index = GetSavedSettingIndex(sheet->PrivateDm);
  if (index == 0) return TRUE;
  if (index < 2) return FALSE;
  ModelRecord* record = SheetRecord(sheet);
  if (!record) return FALSE;
  ProcessLockHolder lock;
  // The saved areas may hold another set at this point, so the flag read below is meaningful after
  // this load.
  EnsureSavedSetLoaded(sheet, record);
  return record->savedDefaults.driverSettingPinfof != 0;
}

void UpdateSavedSettingsDelete(HWND page, SheetContext* sheet) {
  HWND button = GetDlgItem(page, IDC_SAVED_SETTINGS_DELETE);
  // A page without the button is left alone.
  if (!button) return;
  const SHORT index = GetSavedSettingIndex(sheet->PrivateDm);
  // The two fixed entries cannot be deleted, so the button needs an index of 2 or more as well as
  // the right to edit.
  EnableWindow(button, index >= 2 && sheet->MayEdit ? TRUE : FALSE);
}

void MarkSettingsModified(HWND page, SheetContext* sheet) {
  SetPrivField<SHORT>(sheet->PrivateDm, kPrivSavedSettingIndex, 1);
  SendDlgItemMessageW(page, IDC_SAVED_SETTINGS_LIST, CB_SETCURSEL, 1, 0);
  SetSheetName(sheet, ListText(page, 1).c_str());
  UpdateSavedSettingsDelete(page, sheet);
}

void ShowSettingsAfterDefaults(HWND page, SheetContext* sheet) {
  if (GetSavedSettingIndex(sheet->PrivateDm) == 0) return;
  // The index is set to 0 before the check, because IsSettingsModified chooses its reference by it
  // and would answer TRUE at once for an index of 1.
  SetPrivField<SHORT>(sheet->PrivateDm, kPrivSavedSettingIndex, 0);
  if (IsSettingsModified(sheet)) {
    MarkSettingsModified(page, sheet);
    return;
  }
  SendDlgItemMessageW(page, IDC_SAVED_SETTINGS_LIST, CB_SETCURSEL, 0, 0);
  SetSheetName(sheet, ListText(page, 0).c_str());
  UpdateSavedSettingsDelete(page, sheet);
}

// This step goes one way: once the index is 1, a change that happens to restore the old values
// does not bring the set's name back.
void ShowSettingsChange(HWND page, SheetContext* sheet) {
  if (GetSavedSettingIndex(sheet->PrivateDm) != 1 && IsSettingsModified(sheet)) MarkSettingsModified(page, sheet);
}

// ---- The list.

void FillSavedSettingsList(HWND page, SheetContext* sheet) {
  LPCWSTR driver = sheet->PrivateDm->DriverName;
  const std::u16string defaults = LoadText(sheet->StringLib, IDS_SAVED_DEFAULTS_ENTRY, kListTextChars);
  const std::u16string current = LoadText(sheet->StringLib, IDS_SAVED_CURRENT_ENTRY, kListTextChars);
  // A section made just now holds no saved sets, so an index kept in the DEVMODE can no longer
  // refer to one and goes back to the defaults.
  if (EnsureSavedSettingsSection(driver, sheet->StringLib))
    SetPrivField<SHORT>(sheet->PrivateDm, kPrivSavedSettingIndex, 0);
  HWND list = GetDlgItem(page, IDC_SAVED_SETTINGS_LIST);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // The texts of the two fixed entries come from the string library and not from the INI, so they
  // follow the language of the sheet. The loop below leaves out the numbers 1 and 2 for that
  // reason.
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(defaults.c_str()));
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(current.c_str()));
  std::u16string section = Section(driver);
  INT numbers[kMaxSavedSettingEntries];
  INT count = ReadSavedSettingNumbers(driver, numbers);
  for (INT i = 0; i < count; ++i) {
    if (numbers[i] <= 2) continue;
    std::u16string name = ReadIni(section, FileKey(numbers[i]).c_str(), 128);
    // A listed number whose FILE key is missing or empty gets no line in the list.
    if (!name.empty()) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  INT value = 0;
  ParseDecimalDigits(ReadIni(section, kCountKey, 32).c_str(), &value);
  SetPrivField<SHORT>(sheet->PrivateDm, kPrivSavedSettingCount, static_cast<SHORT>(value));
  const SHORT index = GetSavedSettingIndex(sheet->PrivateDm);
  // With a count of 4 the valid indexes are 0 to 3. An unreadable count is 0 and sends the index
  // back to the defaults entry.
  if (index < 0 || index >= value) SetPrivField<SHORT>(sheet->PrivateDm, kPrivSavedSettingIndex, 0);
  UpdateSavedSettingsDelete(page, sheet);
}

// Fills the list and then brings index, selection and name into line with the DEVMODE. The fill
// comes first because it may correct the index, and the name is read from the filled list.
void RefreshSavedSettingsList(HWND page, SheetContext* sheet) {
  FillSavedSettingsList(page, sheet);
  if (GetSavedSettingIndex(sheet->PrivateDm) > 1) LoadSavedSettings(sheet, SheetRecord(sheet));
  // For an index that is already 1 the check answers TRUE, so that entry stays selected.
  if (IsSettingsModified(sheet)) SetPrivField<SHORT>(sheet->PrivateDm, kPrivSavedSettingIndex, 1);
  const SHORT index = GetSavedSettingIndex(sheet->PrivateDm);
  SendDlgItemMessageW(page, IDC_SAVED_SETTINGS_LIST, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SetSheetName(sheet, ListText(page, index).c_str());
  UpdateSavedSettingsDelete(page, sheet);
}

// Makes the entry selected in the list the sheet's settings. The result is 1 for restored
// defaults, that of LoadSavedSettings for a set, and 0 if nothing is selected or the "current
// settings" entry was chosen, which restores nothing.
INT ApplySavedSettingChoice(HWND page, SheetContext* sheet) {
  const SHORT old = GetSavedSettingIndex(sheet->PrivateDm);
  LRESULT sel = SendDlgItemMessageW(page, IDC_SAVED_SETTINGS_LIST, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return 0;
  // Index and name are stored before the load, because LoadSavedSettings finds the file by the
  // name in the DEVMODE.
  SetPrivField<SHORT>(sheet->PrivateDm, kPrivSavedSettingIndex, static_cast<SHORT>(sel));
  SetSheetName(sheet, ListText(page, static_cast<INT>(sel)).c_str());
  INT result = 0;
  if (sel == 0) {
    RestoreAllDefaults(sheet);
    result = 1;
  } else if (sel >= 2) {
    ModelRecord* record = SheetRecord(sheet);
    // The lock spans the load and the restore, so that another sheet of the model cannot put a
    // different set into the shared areas between them.
    ProcessLockHolder lock;
    result = LoadSavedSettings(sheet, record);
    // The restore also runs after a failed load; the saved areas then hold the model's own values.
    RestoreAllGroups(sheet, kSavedSetSource);
  }
  UpdateSavedSettingsDelete(page, sheet);
  // Choosing the same entry again still restores it but does not report a change to the sheet.
  if (sel != old) NotifySheetChanged(page);
  return result;
}

// ---- Save and delete.

namespace {

// Lives on the stack of SaveSettingsAs and is shared with the dialog by pointer, which holds
// because the dialog is modal.
struct SaveNameParam {
  SheetContext* sheet;
  INT paper;  // the paper check box
  WCHAR text[96];
};

const ControlTextEntry kSaveNameTexts[] = {{IDC_SAVE_NAME_LABEL, IDS_SAVE_NAME_LABEL},
                                           {IDC_SAVE_NAME_PAPER, IDS_SAVE_NAME_PAPER},
                                           {IDOK, IDS_SAVE_NAME_OK},
                                           {IDCANCEL, IDS_SAVE_NAME_CANCEL},
                                           {-1, 0}};

}  // namespace

namespace {

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

// text in place as a profile value reads back: blanks around it taken off,
// then a pair of quotes around all of it, then the blanks inside them.
void ProfileReadForm(WCHAR* text) {
  // The first pass trims the blanks and takes off one pair of equal quotes, and the second trims
  // what was inside them: a quoted " Draft " with blanks around it ends as Draft. A second pair of
  // quotes stays.
  for (int pass = 0; pass < 2; ++pass) {
    int length = lstrlenW(text);
    int start = 0;
    while (start < length && IsBlank(text[start])) ++start;
    while (length > start && IsBlank(text[length - 1])) --length;
    // At least two characters are needed, so a single quote mark is not taken for both ends of a
    // pair.
    if (pass == 0 && length - start >= 2 && (text[start] == u'"' || text[start] == u'\'') &&
        text[length - 1] == text[start]) {
      ++start;
      --length;
    }
    // The text moves towards the front, so copying in rising order does not overwrite characters
    // that are still to be read.
    for (int i = 0; i < length - start; ++i) text[i] = text[start + i];
    text[length - start] = 0;
  }
}

}  // namespace

INT_PTR CALLBACK SaveNameDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  // Null until WM_INITDIALOG has stored the pointer; messages that arrive earlier must not use it.
  auto* param = reinterpret_cast<SaveNameParam*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      param = reinterpret_cast<SaveNameParam*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      if (!param || !param->sheet) return FALSE;
      SheetContext* sheet = param->sheet;
      SetWindowTextW(dialog, LoadText(sheet->StringLib, IDS_SAVE_NAME_TITLE, kMessageChars).c_str());
      SetDialogFont(dialog, sheet->DialogFont);
      SetDlgItemTextsFromTable(dialog, kSaveNameTexts, sheet->StringLib);
      param->paper = GetPrivField<SHORT>(sheet->PrivateDm, kPrivPaperInfoFlag) ? 1 : 0;
      CheckDlgButton(dialog, IDC_SAVE_NAME_PAPER, param->paper ? BST_CHECKED : BST_UNCHECKED);
      // The edit field takes no more characters than the DEVMODE's name field can hold beside its
      // terminator.
      SendDlgItemMessageW(dialog, IDC_SAVE_NAME_EDIT, EM_LIMITTEXT, kSavedSettingNameChars - 1, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (!param) return FALSE;
      switch (LOWORD(wParam)) {
        case IDC_SAVE_NAME_PAPER:
          // param->paper is the real state and the box is drawn from it, so both must change
          // together.
          param->paper = param->paper ? 0 : 1;
          CheckDlgButton(dialog, IDC_SAVE_NAME_PAPER, param->paper ? BST_CHECKED : BST_UNCHECKED);
          return TRUE;
        case IDC_SAVE_NAME_EDIT:
          // The text is copied on every change and OK works on this copy. If nothing was typed it
          // is still the empty text that SaveSettingsAs put there.
          if (HIWORD(wParam) == EN_CHANGE) GetDlgItemTextW(dialog, IDC_SAVE_NAME_EDIT, param->text, 96);
          return TRUE;
        case IDOK: {
          SheetContext* sheet = param->sheet;
          // The name as the index section reads it back: the profile keeps
          // no blanks around a value and takes off one pair of quotes.
          ProfileReadForm(param->text);
          const int length = lstrlenW(param->text);
          // The first reason that applies is shown: a name in use, then one too long, then an
          // empty one. After a refusal the dialog stays open and the sheet is unchanged.
          UINT refusal = 0;
          if (length > 0 && SavedSettingNameExists(sheet->PrivateDm->DriverName, param->text))
            refusal = IDS_SAVE_NAME_EXISTS;
          else if (length >= kSavedSettingNameChars)
            refusal = IDS_SAVE_NAME_TOO_LONG;
          else if (length == 0)
            refusal = IDS_SAVE_NAME_EMPTY;
          if (refusal) {
            Warn(dialog, sheet->StringLib, refusal, 256);
            return TRUE;
          }
          // Name and paper flag reach the sheet here, once the name is accepted; after Cancel both
          // are as before.
          SetSheetName(sheet, param->text);
          SetPrivField<SHORT>(sheet->PrivateDm, kPrivPaperInfoFlag, static_cast<SHORT>(param->paper));
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

void SaveSettingsAs(HWND page, SheetContext* sheet) {
  // The count includes the two fixed entries, so the limit of 16 leaves room for 14 sets of the
  // user.
  if (GetSavedSettingCount(sheet->PrivateDm) >= kMaxSavedSettingEntries) {
    Warn(page, sheet->StringLib, IDS_SAVED_LIST_FULL, 256);
    return;
  }
  SaveNameParam param{sheet, 0, {}};
  if (ResourceDialogBox(sheet->DialogLib, IDD_SAVE_SETTINGS_NAME, page, SaveNameDlgProc,
                        reinterpret_cast<LPARAM>(&param)) != IDOK)
    return;
  // The dialog has left the accepted name in the DEVMODE, along with the paper flag that
  // CaptureSavedSettings stores in the set.
  const std::u16string name = SheetName(sheet);
  HWND list = GetDlgItem(page, IDC_SAVED_SETTINGS_LIST);
  LRESULT pos = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(pos), 0);
  SetPrivField<SHORT>(sheet->PrivateDm, kPrivSavedSettingIndex, static_cast<SHORT>(pos));
  SetPrivField<SHORT>(sheet->PrivateDm, kPrivSavedSettingCount,
                      static_cast<SHORT>(GetSavedSettingCount(sheet->PrivateDm) + 1));
  // The order of these steps matters: the entry must be listed before the file is written, as the
  // path is found through it, and the record must be captured before its image is made.
  AddSavedSettingEntry(sheet->PrivateDm->DriverName, name.c_str());
  ModelRecord* record = SheetRecord(sheet);
  CaptureSavedSettings(sheet, record);
  WriteSavedSettingsFile(sheet, record);
  UpdateSavedSettingsDelete(page, sheet);
  SetFocus(list);
  NotifySheetChanged(page);
}

void DeleteSavedSetting(HWND page, SheetContext* sheet) {
  const std::u16string question = LoadText(sheet->StringLib, IDS_SAVED_DELETE_QUESTION, kMessageChars);
  // If the question text cannot be loaded, the set is deleted without asking.
  if (!question.empty()) {
    const std::u16string caption = LoadText(sheet->StringLib, IDS_SAVED_DELETE_CAPTION, kMessageChars);
    if (MessageBoxW(page, question.c_str(), caption.c_str(), MB_ICONWARNING | MB_YESNO) == IDNO) return;
  }
  LRESULT sel = SendDlgItemMessageW(page, IDC_SAVED_SETTINGS_LIST, CB_GETCURSEL, 0, 0);
  // The defaults and current entries at 0 and 1 cannot be deleted.
  if (sel == CB_ERR || sel < 2) return;
  SetPrivField<SHORT>(sheet->PrivateDm, kPrivSavedSettingIndex, static_cast<SHORT>(sel));
  // The selected line becomes the sheet's name and is read back from there, so the index is
  // searched with the text in the length the DEVMODE holds.
  SetSheetName(sheet, ListText(page, static_cast<INT>(sel)).c_str());
  const std::u16string name = SheetName(sheet);
  const BOOL removed = RemoveSavedSettingEntry(sheet->PrivateDm->DriverName, name.c_str());
  // With its line gone the set can no longer be the sheet's entry. The settings themselves stay as
  // they are and are shown as the current ones.
  if (SendDlgItemMessageW(page, IDC_SAVED_SETTINGS_LIST, CB_DELETESTRING, static_cast<WPARAM>(sel), 0) != CB_ERR)
    MarkSettingsModified(page, sheet);
  // Lowered only if the index entry was really removed, so that the sheet's count keeps in step
  // with the "numDefine" key.
  if (removed)
    SetPrivField<SHORT>(sheet->PrivateDm, kPrivSavedSettingCount,
                        static_cast<SHORT>(GetSavedSettingCount(sheet->PrivateDm) - 1));
  UpdateSavedSettingsDelete(page, sheet);
  NotifySheetChanged(page);
}
