// The watermark list of the sheet and its store in the driver settings INI
// (see watermark_store.h).
#include "ui/controls/watermark_store.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "platform/system/resource.h"
#include "platform/window/paint.h"
#include "settings/capability_file.h"
#include "settings/model_database.h"
#include "settings/model_defaults.h"
#include "settings/number_text.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/settings_imports.h"
#include "settings/spooler_info.h"
#include "platform/gdi/font_enum.h"
#include "ui/controls/group_defaults.h"

namespace {

// Starting buffer size, in characters, for ReadSectionEntries, which enlarges the buffer fourfold
// when a section does not fit.
constexpr int kKeyListChars = 8192;

// One table for the whole process: WatermarkCustomColors hands out its address, and
// ReadCustomColors and WriteCustomColors work on it in place. Each entry is a COLORREF, with red
// in the low byte.
COLORREF g_customColors[16] = {0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0,
                               0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0};

// The section names: the plug-in's own strings, else the built-in names;
// read once for each module the plug-in runs as.
struct SectionNameCache {
  // The module that name was read for; a different handle makes SectionName read the name again.
  HINSTANCE module = nullptr;
  WCHAR name[64] = {};
};

// The out buffer must hold 64 characters. The lock covers both the check and the copy to out,
// because the cache is a static shared by all callers and could otherwise change between the two.
void SectionName(SectionNameCache& cache, UINT id, const char16_t* builtIn, LPWSTR out) {
  HINSTANCE module = GetDriverModule();
  ProcessLockHolder lock;
  if (!cache.name[0] || cache.module != module) {
    // Without a module the string load is skipped and the built-in name is used, as it is when the
    // module lacks the string.
    if (!module || LoadStringW(module, id, cache.name, 64) <= 0) lstrcpynW(cache.name, builtIn, 64);
    cache.module = module;
  }
  lstrcpynW(out, cache.name, 64);
}
void WatermarkSectionName(LPWSTR out) {
  // Each section has a static cache of its own, so the two names cannot replace each other. An
  // empty name marks a cache that has not been filled yet.
  static SectionNameCache cache;
  SectionName(cache, IDS_WATERMARK_SECTION, u"Watermark", out);
}
void ColorSectionName(LPWSTR out) {
  static SectionNameCache cache;
  SectionName(cache, IDS_CUSTOM_COLORS_SECTION, u"Custom Colors", out);
}

// The next comma-separated field from *at (at most 256 characters of it).
void NextCsvField(LPCWSTR* at, WCHAR* out) {
  int n = 0;
  LPCWSTR p = *at;
  // There is no quoting or escaping: the first comma ends the field.
  while (*p && *p != u',') {
    // Characters beyond the buffer are dropped but still stepped over, so the next call starts at
    // the right field.
    if (n < kWatermarkValueChars - 1) out[n++] = *p;
    ++p;
  }
  out[n] = 0;
  // At the end of the text the position stays on the closing zero, so further calls give empty
  // fields instead of running past it.
  if (*p == u',') ++p;
  *at = p;
}

LONG Clamp(LONG v, LONG lo, LONG hi) { return std::clamp(v, lo, hi); }

// Clears all of dst before copying at most chars - 1 characters, so the result is zero-ended and
// holds no remains of a longer text. A null src gives an empty text; src must not lie inside dst,
// since the clearing comes first.
void CopyText(WCHAR* dst, LPCWSTR src, int chars) {
  std::memset(dst, 0, sizeof(WCHAR) * static_cast<size_t>(chars));
  for (int i = 0; i < chars - 1 && src && src[i]; ++i) dst[i] = src[i];
}

int CALLBACK LastCharSetProc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
  *reinterpret_cast<BYTE*>(param) = lf->lfCharSet;
  // A non-zero result continues the enumeration, so the character set of the last font listed is
  // the one that remains.
  return 1;
}

// Lets the enumeration callback overwrite a default. An empty face or a missing DC leaves
// DEFAULT_CHARSET. A screen DC is borrowed and released here when dc is null; the caller's own DC
// is left alone.
BYTE FaceCharSet(HDC dc, LPCWSTR face) {
  BYTE charSet = DEFAULT_CHARSET;  // a face without fonts on the system
  HDC screen = dc ? nullptr : GetDC(nullptr);
  HDC use = dc ? dc : screen;
  if (use && face[0]) EnumFontFamiliesW(use, face, LastCharSetProc, reinterpret_cast<LPARAM>(&charSet));
  if (screen) ReleaseDC(nullptr, screen);
  return charSet;
}

// Looks the model up by the driver name in the private DEVMODE. The zeroed buffer of 33 characters
// leaves room for a closing zero after a 32-character name. The result can be null, so callers
// check it.
const ModelDefaults* DefaultsOf(SheetContext* sheet) {
  if (!sheet || !sheet->PrivateDm) return nullptr;
  WCHAR name[33] = {};
  std::memcpy(name, sheet->PrivateDm->DriverName, sizeof sheet->PrivateDm->DriverName);
  return FindModelDefaults(name);
}

// On first use points the sheet at the list head it holds itself. The sheet must not be null here,
// so public functions that accept a null sheet test it first.
HandleList* ListOf(SheetContext* sheet) {
  if (!sheet->WatermarkList) sheet->WatermarkList = &sheet->WatermarkListHead;
  return sheet->WatermarkList;
}

// Copies every field but the links.
void CopyFields(WatermarkRecord* to, const WatermarkRecord& from) {
  // The structure assignment also overwrites the links. Without putting the old ones back, the
  // element would take over the neighbours of the source and break the chain.
  HandleListLinks links = to->links;
  *to = from;
  to->links = links;
}

// Compares what the user can edit. The key and the links are left out: StoreWatermark has already
// matched the key, and the links differ between a list element and a copy.
bool SameWatermark(const WatermarkRecord& a, const WatermarkRecord& b) {
  return a.FontSize == b.FontSize && a.Angle == b.Angle && a.TextColor == b.TextColor && a.XOffset == b.XOffset &&
         a.YOffset == b.YOffset && lstrcmpiW(a.FaceName, b.FaceName) == 0 && a.Weight == b.Weight &&
         a.Italic == b.Italic && a.CharSet == b.CharSet && a.BasePos == b.BasePos && a.Trim == b.Trim &&
         a.JobInfoFlags == b.JobInfoFlags && lstrcmpiW(a.WatermarkText, b.WatermarkText) == 0;
}

std::vector<HGLOBAL> Elements(HandleList* list);

// A key the list may keep as it was read: the DEVMODE's key field holds
// it whole, and written back it reads as the same key (the profile keeps
// no blanks around a key, '=' ends it, and a line starting with ';' or '['
// is a comment or a section).
bool KeyKeepsItsName(LPCWSTR key) {
  const int length = lstrlenW(key);
  if (length == 0 || length > kWmKeyChars - 1) return false;
  if (key[0] == u';' || key[0] == u'[' || key[0] == u' ' || key[0] == u'\t') return false;
  if (key[length - 1] == u' ' || key[length - 1] == u'\t') return false;
  for (int i = 0; i < length; ++i)
    if (key[i] < 0x20 || key[i] == u'=') return false;
  return true;
}

// Whether an element holds this key. Profile keys are found without regard
// to case, so two keys that differ only in case would be one when saved.
bool KeyTaken(const std::vector<HGLOBAL>& elements, LPCWSTR key, HGLOBAL except = nullptr) {
  for (HGLOBAL element : elements) {
    // Lets an element that is already in the list be checked against the others without matching
    // itself.
    if (element == except) continue;
    auto* r = static_cast<WatermarkRecord*>(GlobalLock(element));
    const bool same = r && lstrcmpiW(r->WatermarkKey, key) == 0;
    GlobalUnlock(element);
    if (same) return true;
  }
  return false;
}

// A new key "W" and seven or more digits from the sum of the text's code
// units, the first one no element holds.
void NewWatermarkKey(const std::vector<HGLOBAL>& elements, LPCWSTR text, WCHAR* key) {
  // "AB" gives 65 + 66 = 131 and so the key "W0000131"; if that is taken, "W0000132" is tried.
  // Texts with the same letters in another order share a sum, so collisions are to be expected.
  // The loop ends because the list is finite and the number rises at each step.
  DWORD sum = 0;
  for (int i = 0; i < kWatermarkTextChars && text[i]; ++i) sum += text[i];
  for (;;) {
    wnsprintfW(key, kWatermarkKeyChars, u"W%07lu", static_cast<unsigned long>(sum));
    if (!KeyTaken(elements, key)) return;
    ++sum;
  }
}

// Takes a snapshot of the handles in list order, so a caller can move or remove elements while it
// walks the result. The handles are not locked, and one that has been removed must not be used
// again.
std::vector<HGLOBAL> Elements(HandleList* list) {
  std::vector<HGLOBAL> out;
  HGLOBAL at = list->first;
  // The count bounds the walk in case the chain loops back on itself: with a count of 3, at most 4
  // handles are collected.
  for (int guard = 0; at && guard <= list->count; ++guard) {
    out.push_back(at);
    // Reads the start of the element as its links, which relies on links being the first member of
    // WatermarkRecord.
    auto* links = static_cast<HandleListLinks*>(GlobalLock(at));
    HGLOBAL next = links ? links->next : nullptr;
    GlobalUnlock(at);
    at = next;
  }
  return out;
}

}  // namespace

void ParseWatermarkValue(LPCWSTR value, WatermarkRecord* r) {
  WCHAR field[kWatermarkValueChars];
  LPCWSTR at = value ? value : u"";
  // Each call consumes one field, so the order of the statements below is the stored format. It
  // has to match the format string in FormatWatermarkValue, including the unused fields.
  auto number = [&]() {
    NextCsvField(&at, field);
    return ParseSignedDecimal(field);
  };
  // The cut to 16 bits comes before the range: 0 becomes 1, while -1 turns into 65535 and ends as
  // 600.
  const WORD size = static_cast<WORD>(number());
  r->FontSize = static_cast<WORD>(std::clamp<int>(size, 1, 600));
  r->Angle = static_cast<SHORT>(Clamp(number(), -180, 180));
  // The comparison is unsigned, so a negative number counts as too large and becomes 0xFFFFFF,
  // like any other value above the limit.
  const DWORD color = static_cast<DWORD>(number());
  r->TextColor = color > 0xFFFFFF ? 0xFFFFFF : color;
  r->XOffset = Clamp(number(), -1000, 1000);
  r->YOffset = Clamp(number(), -1000, 1000);
  r->Weight = static_cast<DWORD>(number());
  r->Italic = static_cast<BYTE>(number() & 0xFF);
  r->CharSet = static_cast<BYTE>(number() & 0xFF);
  NextCsvField(&at, field);
  CopyText(r->FaceName, field, kWatermarkFaceChars);
  NextCsvField(&at, field);  // not used
  NextCsvField(&at, field);
  CopyText(r->WatermarkText, field, kWatermarkTextChars);
  NextCsvField(&at, field);  // not used
  NextCsvField(&at, field);  // not used
  r->BasePos = static_cast<SHORT>(number());
  r->Trim = static_cast<SHORT>(number());
  r->JobInfoFlags = static_cast<SHORT>(number());
}

void FormatWatermarkValue(const WatermarkRecord& r, LPWSTR out, INT outChars) {
  // Writes the 16 fields in the order ParseWatermarkValue reads them; the doubled and tripled
  // commas hold the places of the three unused ones. At their widest the numbers, a 31-character
  // face, a 63-character text and 15 commas make 187 characters, which fits kWatermarkValueChars.
  wnsprintfW(out, outChars, u"%u,%d,%lu,%d,%d,%d,%d,%d,%s,,%s,,,%d,%d,%d", static_cast<UINT>(r.FontSize),
             static_cast<INT>(r.Angle), static_cast<unsigned long>(r.TextColor), static_cast<INT>(r.XOffset),
             static_cast<INT>(r.YOffset), static_cast<INT>(r.Weight), static_cast<INT>(r.Italic),
             static_cast<INT>(r.CharSet), r.FaceName, r.WatermarkText, static_cast<INT>(r.BasePos),
             static_cast<INT>(r.Trim), static_cast<INT>(r.JobInfoFlags));
}

// Reads the links before clearing the record, so r must be initialised even when it is not in a
// list. The key stays empty, which marks the plain entry and makes SaveWatermarkList pass over it.
void BuildDefaultWatermark(SheetContext* sheet, HDC dc, WatermarkRecord* r) {
  HandleListLinks links = r->links;
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->links = links;
  const ModelDefaults* d = DefaultsOf(sheet);
  // Without model defaults the record stays all zero apart from its links.
  if (!d) return;
  CopyText(r->FaceName, d->wmFont, kWatermarkFaceChars);
  r->FontSize = static_cast<WORD>(d->wmFontSize);
  r->Angle = d->wmAngle;
  r->TextColor = static_cast<DWORD>(d->wmColor);
  r->XOffset = d->wmXOffset;
  r->YOffset = d->wmYOffset;
  r->BasePos = d->wmBasePos;
  r->Trim = d->wmTrim;
  r->Weight = static_cast<DWORD>(d->wmWeight);
  r->Italic = d->wmItalic;
  r->JobInfoFlags = 0;
  // Has to follow the copying of the face, because the lookup reads it from the record.
  r->CharSet = FaceCharSet(dc, r->FaceName);
}

// Starts from the default watermark, which clears the record, and then replaces the text, size and
// flags; the order matters. The key is left empty so that StoreWatermark treats the result as a
// new watermark.
void BuildJobInfoWatermark(SheetContext* sheet, WatermarkRecord* r) {
  BuildDefaultWatermark(sheet, nullptr, r);
  WCHAR text[32] = {};
  if (sheet->StringLib) LoadResourceString(sheet->StringLib, IDS_WM_JOBINFO, text, 32);
  CopyText(r->WatermarkText, text, 32);
  r->FontSize = 50;
  // Gives 0x1007. Being non-zero, it is what makes LoadWatermarkList treat the record as an
  // information watermark.
  r->JobInfoFlags = static_cast<SHORT>(WM_JOBINFO_BUILTIN | 0x7);
}

BOOL JobInfoWatermarkLibraryPresent(SheetContext* sheet) {
  if (!sheet || !sheet->PrivateDm) return FALSE;
  WCHAR name[33] = {};
  std::memcpy(name, sheet->PrivateDm->DriverName, sizeof sheet->PrivateDm->DriverName);
  // Starts out empty, so a lookup that fills in nothing counts as no library.
  WCHAR library[MAX_PATH] = {};
  GetJobInfoWmkLibrary(sheet->PrinterHandle, name, library, MAX_PATH);
  return library[0] && FileExists(library);
}

namespace {

// Gives a stored watermark whose key would not come back from a save (too
// long for the DEVMODE, not a profile key, or one that another watermark
// holds) a new key of its own. A DEVMODE that chose it by its old key, as
// far as the DEVMODE held that key, follows it.
void RenameWatermark(SheetContext* sheet, HGLOBAL element, LPCWSTR oldKey, bool follow) {
  auto* r = static_cast<WatermarkRecord*>(GlobalLock(element));
  if (!r) return;
  // The old key is cleared first so that the element's own entry does not count as taken in the
  // search for a new one. For this reason oldKey must not point into the record.
  r->WatermarkKey[0] = 0;
  WCHAR key[kWatermarkKeyChars];
  NewWatermarkKey(Elements(ListOf(sheet)), r->WatermarkText, key);
  CopyText(r->WatermarkKey, key, kWatermarkKeyChars);
  GlobalUnlock(element);
  // A duplicate is renamed without follow, because the key in the DEVMODE then still belongs to
  // the first watermark that holds it.
  if (!follow || !sheet->PrivateDm || !(GetPrivField<WORD>(sheet->PrivateDm, kPrivWmFlags) & WMF_CHOSEN)) return;
  BYTE* base = reinterpret_cast<BYTE*>(sheet->PrivateDm);
  WCHAR chosen[kWmKeyChars];
  std::memcpy(chosen, base + kPrivWmKey, sizeof chosen);
  // Ends the text even if the DEVMODE field is filled to its last character.
  chosen[kWmKeyChars - 1] = 0;
  // CopyWatermarkToDevMode shortens keys to this length, so the old key is shortened in the same
  // way before comparing; a long key would otherwise not match its own copy.
  WCHAR cut[kWmKeyChars] = {};
  for (int i = 0; i < kWmKeyChars - 1 && oldKey[i]; ++i) cut[i] = oldKey[i];
  if (!chosen[0] || lstrcmpiW(chosen, cut) != 0) return;
  // The whole field is written, zeros included, so nothing of a longer old key remains behind the
  // new one.
  WCHAR renamed[kWmKeyChars] = {};
  for (int i = 0; i < kWmKeyChars - 1 && key[i]; ++i) renamed[i] = key[i];
  std::memcpy(base + kPrivWmKey, renamed, sizeof renamed);
}

// The entries of a section in file order, each key with its value as the
// profile reads it (blanks around both trimmed, one pair of quotes around
// the value taken off), read with one look at the file.
std::vector<std::pair<std::u16string, std::u16string>> ReadSectionEntries(LPCWSTR section, LPCWSTR ini) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  std::vector<WCHAR> text(kKeyListChars, 0);
  for (;;) {
    const DWORD got = GetPrivateProfileSectionW(section, text.data(), static_cast<DWORD>(text.size()), ini);
    // The profile call returns the buffer size less 2 when the section was cut. With 8192
    // characters a result of 8190 therefore means another try with 32768. Growth stops once the
    // buffer has reached 4194304 characters or more, and what was read by then is used.
    if (got + 2 < text.size() || text.size() >= (1u << 22)) break;
    text.assign(text.size() * 4, 0);
  }
  // The buffer holds zero-ended lines with an empty one at the end, so a missing or empty section
  // gives no entries.
  for (LPCWSTR line = text.data(); *line; line += lstrlenW(line) + 1) {
    std::u16string_view entry(line);
    const size_t eq = entry.find(u'=');
    // A line without '=' becomes a key with an empty value.
    std::u16string_view value = eq == std::u16string_view::npos ? std::u16string_view() : entry.substr(eq + 1);
    // The length test keeps a single quote character from being taken as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    out.emplace_back(std::u16string(entry.substr(0, eq)), std::u16string(value.substr(0, kWatermarkValueChars - 1)));
  }
  return out;
}

}  // namespace

// Builds the list in stages: the stored entries in file order, then the information watermarks
// moved to the front, and last the plain entry moved before them. That final move is what puts the
// plain entry at position 0. The sheet must not be null.
INT LoadWatermarkList(SheetContext* sheet) {
  HandleList* list = ListOf(sheet);
  const ModelDefaults* d = DefaultsOf(sheet);
  const BOOL libraryPresent = JobInfoWatermarkLibraryPresent(sheet);
  const bool jobInfoModel = d && d->jobInfo != 0;
  HandleListInit(list, sizeof(WatermarkRecord));
  LPCWSTR ini = GetDriverSettingsIni();
  WCHAR section[64];
  WatermarkSectionName(section);
  const auto entries = ini && ini[0] ? ReadSectionEntries(section, ini)
                                     : std::vector<std::pair<std::u16string, std::u16string>>();
  int taken = 0;
  for (const auto& [keyText, valueText] : entries) {
    // Sixteen entries are taken; the seventeenth ends the loop.
    if (taken++ >= kWatermarkStoredMax) break;
    LPCWSTR key = keyText.c_str();
    HGLOBAL element = HandleListAppendNew(list);
    if (!element) return 1;
    auto* r = static_cast<WatermarkRecord*>(GlobalLock(element));
    if (!r) return 1;
    ParseWatermarkValue(valueText.c_str(), r);
    CopyText(r->WatermarkKey, key, kWatermarkKeyChars);
    GlobalUnlock(element);
    // A key that does not come back from a save gets a new one; of two
    // watermarks under one key the first keeps it.
    if (!KeyKeepsItsName(key)) {
      RenameWatermark(sheet, element, key, true);
    } else if (KeyTaken(Elements(list), key, element)) {
      RenameWatermark(sheet, element, key, false);
    }
  }
  // Information watermarks go to the front, or out where they cannot print.
  bool keptJobInfo = false;
  // Works on a snapshot, since the loop body removes and moves elements. Each kept one goes to the
  // very front, so of two the later ends up first.
  for (HGLOBAL element : Elements(list)) {
    auto* r = static_cast<WatermarkRecord*>(GlobalLock(element));
    const SHORT flags = r ? r->JobInfoFlags : 0;
    GlobalUnlock(element);
    if (flags == 0) continue;
    // Information watermarks stay when the model defaults have jobInfo set and no library file was
    // found. The built-in one below is added under the same condition, if none was kept.
    if (libraryPresent || !jobInfoModel) {
      HandleListRemove(list, element);
    } else {
      HandleListMoveToFront(list, element);
      keptJobInfo = true;
    }
  }
  if (!keptJobInfo && !libraryPresent && jobInfoModel) {
    WatermarkRecord info{};
    BuildJobInfoWatermark(sheet, &info);
    // StoreWatermark writes the new key into info, and that key then finds the element to be
    // moved.
    if (StoreWatermark(sheet, &info)) {
      HGLOBAL element = FindWatermarkByKey(sheet, info.WatermarkKey, nullptr);
      if (element) HandleListMoveToFront(list, element);
    }
  }
  HGLOBAL plain = HandleListAppendNew(list);
  if (!plain) return 1;
  if (auto* r = static_cast<WatermarkRecord*>(GlobalLock(plain))) {
    BuildDefaultWatermark(sheet, nullptr, r);
    GlobalUnlock(plain);
  }
  HandleListMoveToFront(list, plain);
  return 0;
}

void SaveWatermarkList(SheetContext* sheet) {
  LPCWSTR ini = GetDriverSettingsIni();
  if (!sheet || !ini || !ini[0]) return;
  WCHAR section[64];
  WatermarkSectionName(section);
  // The whole section in one write: "key=value" lines, each ended by a
  // zero, the list by one more.
  std::u16string lines;
  // The section is replaced as a whole, so watermarks no longer in the list disappear from the
  // file as well.
  for (HGLOBAL element : Elements(ListOf(sheet))) {
    auto* r = static_cast<WatermarkRecord*>(GlobalLock(element));
    if (r && r->WatermarkKey[0]) {
      WCHAR value[kWatermarkValueChars];
      FormatWatermarkValue(*r, value, kWatermarkValueChars);
      lines += r->WatermarkKey;
      lines += u'=';
      lines += value;
      lines += u'\0';
    }
    GlobalUnlock(element);
  }
  if (lines.empty()) {
    // A null key name deletes the entire section.
    WritePrivateProfileStringW(section, nullptr, nullptr, ini);
  } else {
    lines += u'\0';
    WritePrivateProfileSectionW(section, lines.c_str(), ini);
  }
}

// Unlike KeyTaken, this compares with regard to case. An empty key matches the plain entry, whose
// key is empty. The position is set to -1 at the start so that every failing path leaves it so.
HGLOBAL FindWatermarkByKey(SheetContext* sheet, LPCWSTR key, INT* position) {
  if (position) *position = -1;
  if (!sheet || !key) return nullptr;
  INT at = 0;
  for (HGLOBAL element : Elements(ListOf(sheet))) {
    auto* r = static_cast<WatermarkRecord*>(GlobalLock(element));
    const bool same = r && lstrcmpW(r->WatermarkKey, key) == 0;
    GlobalUnlock(element);
    if (same) {
      if (position) *position = at;
      return element;
    }
    ++at;
  }
  return nullptr;
}

// The copy includes the element's links, which are of no use outside the list. It can still be
// edited and given to StoreWatermark, which keeps the links of the stored element.
BOOL GetWatermarkAt(SheetContext* sheet, INT position, WatermarkRecord* out) {
  if (!sheet || position < 0) return FALSE;
  std::vector<HGLOBAL> all = Elements(ListOf(sheet));
  if (position >= static_cast<INT>(all.size())) return FALSE;
  auto* r = static_cast<WatermarkRecord*>(GlobalLock(all[static_cast<size_t>(position)]));
  if (!r) return FALSE;
  *out = *r;
  GlobalUnlock(all[static_cast<size_t>(position)]);
  return TRUE;
}

INT StoreWatermark(SheetContext* sheet, WatermarkRecord* record) {
  if (!sheet || !record) return 0;
  HandleList* list = ListOf(sheet);
  if (record->WatermarkKey[0]) {
    HGLOBAL element = FindWatermarkByKey(sheet, record->WatermarkKey, nullptr);
    // A key that is not in the list is refused; the record is not added under it.
    if (!element) return 0;
    auto* r = static_cast<WatermarkRecord*>(GlobalLock(element));
    if (!r) return 0;
    INT stored = 0;
    if (!SameWatermark(*r, *record)) {
      CopyFields(r, *record);
      stored = 1;
    }
    GlobalUnlock(element);
    return stored;
  }
  WCHAR key[kWatermarkKeyChars];
  // The key is made in a local buffer and reaches the record once the new element exists and is
  // locked. After a failure the record still has no key, so a later call treats it as new again.
  NewWatermarkKey(Elements(list), record->WatermarkText, key);
  HGLOBAL element = HandleListAppendNew(list);
  if (!element) return 0;
  auto* r = static_cast<WatermarkRecord*>(GlobalLock(element));
  if (!r) {
    // Takes the element out again, so that no unfilled entry stays in the list.
    HandleListRemove(list, element);
    return 0;
  }
  CopyText(record->WatermarkKey, key, kWatermarkKeyChars);
  CopyFields(r, *record);
  GlobalUnlock(element);
  return 1;
}

INT ReloadWatermarkStore(SheetContext* sheet) {
  HandleList* list = ListOf(sheet);
  // The old elements have to be freed first, because LoadWatermarkList initialises the list anew
  // and would lose their handles.
  if (list->count) HandleListFreeAll(list);
  return LoadWatermarkList(sheet);
}

// Each text goes through a zeroed buffer of the full field size, so the field is zero-ended and
// keeps nothing of an earlier, longer text.
void CopyWatermarkToDevMode(PrivateDevMode* priv, const WatermarkRecord& r) {
  if (!priv) return;
  BYTE* base = reinterpret_cast<BYTE*>(priv);
  WCHAR key[kWmKeyChars] = {};
  for (int i = 0; i < kWmKeyChars - 1 && r.WatermarkKey[i]; ++i) key[i] = r.WatermarkKey[i];
  std::memcpy(base + kPrivWmKey, key, sizeof key);
  WCHAR text[kWatermarkTextChars] = {};
  for (int i = 0; i < kWatermarkTextChars - 1 && r.WatermarkText[i]; ++i) text[i] = r.WatermarkText[i];
  std::memcpy(base + kPrivWmText, text, sizeof text);
  WCHAR face[kWatermarkFaceChars] = {};
  for (int i = 0; i < kWatermarkFaceChars - 1 && r.FaceName[i]; ++i) face[i] = r.FaceName[i];
  std::memcpy(base + kPrivWmFace, face, sizeof face);
  SetPrivField<SHORT>(priv, kPrivWmZero, 0);
  SetPrivField<SHORT>(priv, kPrivWmSize, static_cast<SHORT>(r.FontSize));
  SetPrivField<SHORT>(priv, kPrivWmAngle, r.Angle);
  SetPrivField<DWORD>(priv, kPrivWmColor, r.TextColor);
  // Offsets from -1000 to 1000 survive the cut to 16 bits: -100 becomes 0xFF9C, which reads back
  // as -100.
  SetPrivField<SHORT>(priv, kPrivWmXOffset, static_cast<SHORT>(r.XOffset & 0xFFFF));
  SetPrivField<SHORT>(priv, kPrivWmYOffset, static_cast<SHORT>(r.YOffset & 0xFFFF));
  SetPrivField<SHORT>(priv, kPrivWmItalic, static_cast<SHORT>(r.Italic));
  // Keeps the low 16 bits and extends their sign into the 32-bit field: 700 stays 700, while
  // 0xFFFF becomes -1.
  SetPrivField<LONG>(priv, kPrivWmWeight, static_cast<LONG>(static_cast<SHORT>(r.Weight & 0xFFFF)));
  SetPrivField<SHORT>(priv, kPrivWmCharSet, static_cast<SHORT>(r.CharSet));
  SetPrivField<SHORT>(priv, kPrivWmBasePos, r.BasePos);
  SetPrivField<SHORT>(priv, kPrivWmTrim, r.Trim);
  SetPrivField<SHORT>(priv, kPrivWmJobInfoFlags, r.JobInfoFlags);
}

// Returns the table itself, so changes made through the pointer are what WriteCustomColors saves.
COLORREF* WatermarkCustomColors(void) { return g_customColors; }

INT ReadCustomColors(void) {
  LPCWSTR ini = GetDriverSettingsIni();
  if (!ini || !ini[0]) return 0;
  WCHAR section[64];
  ColorSectionName(section);
  // Key names are not checked: the colours fill the slots in file order.
  int slot = 0;
  for (const auto& [key, text] : ReadSectionEntries(section, ini)) {
    // Entries past the sixteenth are ignored; with fewer entries the remaining slots keep their
    // colours.
    if (slot >= 16) break;
    WCHAR value[64] = {};
    lstrcpynW(value, text.c_str(), 64);
    WCHAR field[kWatermarkValueChars];
    LPCWSTR at = value;
    LONG rgb[3];
    for (LONG& c : rgb) {
      NextCsvField(&at, field);
      c = ParseSignedDecimal(field);
    }
    // Uses the low 8 bits of each number, with red lowest: "255,128,0" gives 0x0080FF. A missing
    // number counts as 0.
    g_customColors[slot++] = static_cast<COLORREF>((rgb[0] & 0xFF) | (rgb[1] & 0xFF) << 8 | (rgb[2] & 0xFF) << 16);
  }
  return 0;
}

void WriteCustomColors(void) {
  LPCWSTR ini = GetDriverSettingsIni();
  if (!ini || !ini[0]) return;
  WCHAR section[64];
  ColorSectionName(section);
  // Deletes the section first. ReadCustomColors goes by file order and not by key name, so
  // leftover keys would take up slots and shift the colours.
  WritePrivateProfileStringW(section, nullptr, nullptr, ini);
  // Written in slot order to the emptied section, so that reading in file order puts each colour
  // back in its slot.
  for (int i = 0; i < 16; ++i) {
    WCHAR key[16], value[32];
    wnsprintfW(key, 16, u"Color%d", i);
    wnsprintfW(value, 32, u"%u,%u,%u", static_cast<UINT>(GetRValue(g_customColors[i])),
               static_cast<UINT>(GetGValue(g_customColors[i])), static_cast<UINT>(GetBValue(g_customColors[i])));
    WritePrivateProfileStringW(section, key, value, ini);
  }
}
