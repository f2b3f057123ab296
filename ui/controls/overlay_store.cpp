// The defined overlays of the machine (see overlay_store.h).
#include "ui/controls/overlay_store.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/system/profile.h"
#include "settings/number_text.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "ui/controls/group_defaults.h"
#include "ui/controls/sheet_context.h"

namespace {

// Keeps the defined overlays as a handle list loaded from and saved to one INI section, and the
// four slots of the private DEVMODE that name the chosen ones. Loading checks each key as a
// single-bit id and parses its value into a new element; saving deletes the section and writes the
// list anew, so list changes stay in memory until then. The id alone joins list and slots: the
// list functions leave the slots as they are, and the slot functions do not check that an id is
// defined. An id of 0 means none in both.
constexpr size_t kPrivOverlaySlots = 816;  // 4 x u32

const char16_t kDefaultSection[] = u"Defined Overlay";

// Copies at most chars - 1 characters of the count characters at src.
void CopyCut(LPWSTR dst, DWORD chars, LPCWSTR src, DWORD count) {
  // With chars at 0 the subtraction below would wrap to a huge limit, and there is no room for
  // even the terminator.
  if (!chars) return;
  if (count > chars - 1) count = chars - 1;
  std::memcpy(dst, src, count * sizeof(WCHAR));
  dst[count] = 0;
}

// A null string counts as empty, which lets the copies below take one without a test of their own.
DWORD Length(LPCWSTR s) {
  DWORD n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Appends text to out (chars characters in all), cut at its end.
void Append(LPWSTR out, DWORD chars, DWORD* used, LPCWSTR text) {
  // Stops one short of chars to keep a place for the terminator. used carries the end of the text
  // from call to call, so chars must be at least 1 and used must start at 0.
  for (DWORD i = 0; text && text[i] && *used + 1 < chars; ++i) out[(*used)++] = text[i];
  out[*used] = 0;
}

// "%lu": the decimal digits of value (NUMBER_TEXT_CHARS characters).
void FormatUnsigned(DWORD value, LPWSTR out) {
  WCHAR digits[NUMBER_TEXT_CHARS];
  int n = 0;
  // The digits come out lowest first and are reversed below: 305 is gathered as 5, 0, 3. Testing
  // at the end lets 0 give "0". Unsigned arithmetic keeps the id 1 << 31 as "2147483648", without
  // a minus sign that ParseOverlayKey would refuse.
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = 0;
}

// Leaves links and Id alone, so an element keeps its place in the list and its identity. The two
// records must not be the same one, because CopyCut copies with memcpy.
void CopyFields(OverlayRecord* to, const OverlayRecord* from) {
  CopyCut(to->Name, kOverlayNameChars, from->Name, Length(from->Name));
  CopyCut(to->FormNumbers, kOverlayFormNumberChars, from->FormNumbers, Length(from->FormNumbers));
  to->PageOption = from->PageOption;
  CopyCut(to->PageList, kOverlayPageListChars, from->PageList, Length(from->PageList));
}

}  // namespace

void GetOverlaySectionName(HMODULE module, LPWSTR out, DWORD chars) {
  if (!out || !chars) return;
  // The default goes in first, so a null module or a string that does not load still leaves a
  // usable name.
  CopyCut(out, chars, kDefaultSection, Length(kDefaultSection));
  WCHAR loaded[64];
  if (module && LoadResourceString(module, IDS_OVERLAY_SECTION, loaded, 64) > 0)
    CopyCut(out, chars, loaded, Length(loaded));
}

void ParseOverlayValue(LPCWSTR value, OverlayRecord* record) {
  if (!record) return;
  record->Name[0] = 0;
  record->FormNumbers[0] = 0;
  record->PageOption = 0;
  record->PageList[0] = 0;
  if (!value) return;
  // The four fields, each at most kOverlayFieldChars - 1 characters.
  WCHAR field[4][kOverlayFieldChars];
  int fields = 0;
  LPCWSTR at = value;
  // Example: "Form A!12!4!1-3" gives the name "Form A", form numbers "12", option 4 and page list
  // "1-3". Text after a fourth '!' is ignored.
  while (fields < 4) {
    LPCWSTR end = at;
    while (*end && *end != u'!') ++end;
    CopyCut(field[fields], kOverlayFieldChars, at, static_cast<DWORD>(end - at));
    ++fields;
    // The value ended before four fields were found. The rest of field stays unset, which is why
    // the copies below test fields first.
    if (*end != u'!') break;
    at = end + 1;
  }
  CopyCut(record->Name, kOverlayNameChars, field[0], Length(field[0]));
  if (fields > 1) CopyCut(record->FormNumbers, kOverlayFormNumberChars, field[1], Length(field[1]));
  if (fields > 2) {
    DWORD option = 0;
    ParseLeadingDigits(field[2], &option);
    record->PageOption = option <= kLastOverlayPageOption ? option : 0;
  }
  if (fields > 3) CopyCut(record->PageList, kOverlayPageListChars, field[3], Length(field[3]));
}

DWORD ParseOverlayKey(LPCWSTR key) {
  if (!key || !key[0]) return 0;
  DWORD value = 0;
  INT digits = ParseLeadingDigits(key, &value);
  // The whole key has to be digits, and ten are enough for the largest id, 2147483648.
  if (digits <= 0 || key[digits] != 0 || digits > 10) return 0;
  // Clearing the lowest set bit leaves 0 just for a single bit: 8 & 7 is 0, so 8 passes, while 12
  // & 11 is 8, so 12 is refused.
  if (value == 0 || (value & (value - 1)) != 0) return 0;
  return value;
}

// The longest record takes 63 + 31 + 255 characters of text, up to 10 digits and 3 separators, 362
// in all, so a buffer of kOverlayWriteChars does not cut it.
void FormatOverlayValue(const OverlayRecord* record, LPWSTR out, DWORD chars) {
  if (!out || !chars) return;
  out[0] = 0;
  if (!record) return;
  DWORD used = 0;
  WCHAR option[NUMBER_TEXT_CHARS];
  FormatUnsigned(record->PageOption, option);
  Append(out, chars, &used, record->Name);
  Append(out, chars, &used, u"!");
  Append(out, chars, &used, record->FormNumbers);
  Append(out, chars, &used, u"!");
  Append(out, chars, &used, option);
  Append(out, chars, &used, u"!");
  Append(out, chars, &used, record->PageList);
}

INT LoadOverlaySection(HandleList* list, LPCWSTR iniPath, LPCWSTR section) {
  if (!list) return 1;
  HandleListInit(list, sizeof(OverlayRecord));
  if (!iniPath || !iniPath[0] || !section) return 0;
  HGLOBAL keysBlock = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kOverlayKeyBufferChars * sizeof(WCHAR));
  if (!keysBlock) return 1;
  auto* keys = static_cast<LPWSTR>(GlobalLock(keysBlock));
  // A null key name asks for the names of the section's keys, each with its own terminator and an
  // empty one at the end.
  DWORD n = GetPrivateProfileStringW(section, nullptr, u"", keys, kOverlayKeyBufferChars, iniPath);
  // The list ends with two terminators whatever the reader left.
  if (n > kOverlayKeyBufferChars - 2) n = kOverlayKeyBufferChars - 2;
  keys[n] = 0;
  keys[n + 1] = 0;
  INT result = 0;
  DWORD used = 0;  // ids taken so far
  int read = 0;
  for (LPCWSTR key = keys; *key && read < kMaxDefinedOverlays; key += Length(key) + 1) {
    // Counts the keys looked at, including those skipped below.
    ++read;
    const DWORD id = ParseOverlayKey(key);
    // The used mask compares numbers, not text: "8" and "08" both name id 8, and the later one is
    // skipped.
    if (!id || (used & id)) continue;
    WCHAR value[kOverlayValueChars];
    GetPrivateProfileStringW(section, key, u"", value, kOverlayValueChars, iniPath);
    HGLOBAL element = HandleListAppendNew(list);
    if (!element) {
      result = 1;
      break;
    }
    auto* record = static_cast<OverlayRecord*>(GlobalLock(element));
    if (!record) {
      // Takes the new element out again, so that no element without an id and fields stays in the
      // list.
      HandleListRemove(list, element);
      result = 1;
      break;
    }
    record->Id = id;
    ParseOverlayValue(value, record);
    GlobalUnlock(element);
    // Marked once the element is filled.
    used |= id;
  }
  GlobalUnlock(keysBlock);
  GlobalFree(keysBlock);
  return result;
}

void SaveOverlaySection(HandleList* list, LPCWSTR iniPath, LPCWSTR section) {
  if (!list || !iniPath || !iniPath[0] || !section) return;
  // A null key deletes the whole section, which removes the keys of overlays no longer in the
  // list. It has to come before the writes; with an empty list the section stays deleted.
  WritePrivateProfileStringW(section, nullptr, nullptr, iniPath);
  if (!HandleListBeginWalk(list)) return;
  while (auto* record = static_cast<OverlayRecord*>(HandleListNext(list))) {
    WCHAR key[NUMBER_TEXT_CHARS];
    FormatUnsigned(record->Id, key);
    WCHAR value[kOverlayWriteChars];
    FormatOverlayValue(record, value, kOverlayWriteChars);
    WritePrivateProfileStringW(section, key, value, iniPath);
  }
}

INT LoadDefinedOverlays(SheetContext* sheet) {
  if (!sheet) return 1;
  WCHAR section[64];
  GetOverlaySectionName(sheet->ModuleInstance, section, 64);
  // Set before the load, so OverlayList points at the sheet's own list head even when the load
  // reports out of memory.
  sheet->OverlayList = &sheet->OverlayListHead;
  return LoadOverlaySection(&sheet->OverlayListHead, GetDriverSettingsIni(), section);
}

void SaveDefinedOverlays(SheetContext* sheet) {
  if (!sheet) return;
  WCHAR section[64];
  GetOverlaySectionName(sheet->ModuleInstance, section, 64);
  SaveOverlaySection(&sheet->OverlayListHead, GetDriverSettingsIni(), section);
}

HGLOBAL FindOverlayElement(HandleList* list, DWORD id) {
  if (!list || !id || !HandleListBeginWalk(list)) return nullptr;
  HGLOBAL found = nullptr;
  while (auto* record = static_cast<OverlayRecord*>(HandleListNext(list))) {
    if (record->Id == id) {
      // The handle is taken while the walk still stands on this element; the walk is then ended
      // explicitly because it stops before the end of the list.
      found = HandleListCurrent(list);
      HandleListEndWalk(list);
      break;
    }
  }
  return found;
}

BOOL FindOverlay(HandleList* list, DWORD id, OverlayRecord* out) {
  HGLOBAL element = FindOverlayElement(list, id);
  if (!element || !out) return FALSE;
  auto* record = static_cast<OverlayRecord*>(GlobalLock(element));
  if (!record) return FALSE;
  // Copies the links as well, but out is a snapshot and not an element: changing it does not
  // change the list.
  std::memcpy(out, record, sizeof *out);
  GlobalUnlock(element);
  return TRUE;
}

// Example: with ids 1, 2 and 8 in use the result is 4. The id of a removed overlay is therefore
// given out again, and a slot still holding it would then name the new overlay.
DWORD LowestFreeOverlayId(HandleList* list) {
  if (!list) return 0;
  DWORD used = 0;
  if (HandleListBeginWalk(list))
    while (auto* record = static_cast<OverlayRecord*>(HandleListNext(list))) used |= record->Id;
  for (int j = 0; j < 32; ++j)
    if (!(used & (1u << j))) return 1u << j;
  return 0;
}

// The id is chosen before the element is appended, so the new element cannot count among those in
// use. Any Id in fields is ignored.
DWORD AddOverlay(HandleList* list, const OverlayRecord* fields) {
  if (!list || !fields || list->count >= kMaxDefinedOverlays) return 0;
  const DWORD id = LowestFreeOverlayId(list);
  if (!id) return 0;
  HGLOBAL element = HandleListAppendNew(list);
  if (!element) return 0;
  auto* record = static_cast<OverlayRecord*>(GlobalLock(element));
  if (!record) {
    HandleListRemove(list, element);
    return 0;
  }
  record->Id = id;
  CopyFields(record, fields);
  GlobalUnlock(element);
  return id;
}

BOOL ChangeOverlay(HandleList* list, DWORD id, const OverlayRecord* fields) {
  HGLOBAL element = FindOverlayElement(list, id);
  if (!element || !fields) return FALSE;
  auto* record = static_cast<OverlayRecord*>(GlobalLock(element));
  if (!record) return FALSE;
  OverlayRecord copy;
  // Without this copy, CopyFields could run memcpy with the same memory as source and target.
  std::memcpy(&copy, fields, sizeof copy);  // fields may be the element's own
  CopyFields(record, &copy);
  GlobalUnlock(element);
  return TRUE;
}

// Changes the list alone; a slot that holds the id is cleared separately with RemoveOverlaySlot.
BOOL RemoveOverlay(HandleList* list, DWORD id) {
  HGLOBAL element = FindOverlayElement(list, id);
  return element && HandleListRemove(list, element) ? TRUE : FALSE;
}

void GetOverlaySlots(const PrivateDevMode* priv, DWORD slots[kOverlaySlotCount]) {
  // Works on a copy of the 16 bytes, so a change reaches the DEVMODE just through SetOverlaySlots.
  std::memcpy(slots, reinterpret_cast<const BYTE*>(priv) + kPrivOverlaySlots, kOverlaySlotCount * sizeof(DWORD));
}

void SetOverlaySlots(PrivateDevMode* priv, const DWORD slots[kOverlaySlotCount]) {
  std::memcpy(reinterpret_cast<BYTE*>(priv) + kPrivOverlaySlots, slots, kOverlaySlotCount * sizeof(DWORD));
}

INT CountOverlaySlots(const PrivateDevMode* priv) {
  DWORD slots[kOverlaySlotCount];
  GetOverlaySlots(priv, slots);
  INT n = 0;
  while (n < kOverlaySlotCount && slots[n]) ++n;
  return n;
}

BOOL OverlayInSlots(const PrivateDevMode* priv, DWORD id) {
  if (!id) return FALSE;
  DWORD slots[kOverlaySlotCount];
  GetOverlaySlots(priv, slots);
  // Ends at the first 0, because the slots are kept without gaps; an id behind a gap is not found.
  for (int i = 0; i < kOverlaySlotCount && slots[i]; ++i)
    if (slots[i] == id) return TRUE;
  return FALSE;
}

BOOL AddOverlaySlot(PrivateDevMode* priv, DWORD id) {
  if (!id) return FALSE;
  // An id already chosen counts as success even with all four slots in use, and it is not entered
  // twice.
  if (OverlayInSlots(priv, id)) return TRUE;
  DWORD slots[kOverlaySlotCount];
  GetOverlaySlots(priv, slots);
  for (DWORD& slot : slots)
    if (!slot) {
      slot = id;
      SetOverlaySlots(priv, slots);
      return TRUE;
    }
  return FALSE;
}

BOOL RemoveOverlaySlot(PrivateDevMode* priv, DWORD id) {
  if (!id) return FALSE;
  DWORD slots[kOverlaySlotCount];
  GetOverlaySlots(priv, slots);
  for (int i = 0; i < kOverlaySlotCount; ++i) {
    if (slots[i] != id) continue;
    // Closes the gap, since the readers stop at the first 0: removing 4 from 1, 4, 8, 0 gives 1,
    // 8, 0, 0. The order of the remaining overlays is kept.
    for (int k = i; k + 1 < kOverlaySlotCount; ++k) slots[k] = slots[k + 1];
    slots[kOverlaySlotCount - 1] = 0;
    SetOverlaySlots(priv, slots);
    return TRUE;
  }
  return FALSE;
}

WORD GetOverlayMode(const PrivateDevMode* priv) { return GetPrivField<WORD>(priv, kPrivOverlayMode); }
void SetOverlayMode(PrivateDevMode* priv, WORD mode) { SetPrivField<WORD>(priv, kPrivOverlayMode, mode); }
