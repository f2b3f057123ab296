#include "settings/user_paper_table.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/system/profile.h"
#include "settings/capability_lookups.h"
#include "settings/number_text.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"

namespace {

// The table's block; it lives to the end of the process (a refresh
// replaces it).
HGLOBAL g_userPaperTable = nullptr;

constexpr UINT kTableFlags = GMEM_DDESHARE | GMEM_ZEROINIT | GMEM_MOVEABLE;
// Characters read of a paper's value.
constexpr DWORD kPaperValueChars = 256;
// Characters of a name kept in labels and short names.
constexpr int kLabelNameChars = 12;
constexpr int kLockTries = 10;


bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

int16_t ClampToShort(INT value) { return static_cast<int16_t>(value < 0 ? 0 : (value > 0x7FFF ? 0x7FFF : value)); }

// The key of a paper: the key format with its "%d" replaced by the id. A
// format without exactly one "%d" (and no other '%') is not used.
void PaperKeyName(INT id, LPWSTR out, int outChars) {
  LPCWSTR format = GetUserPaperKeyFormat();
  int marks = 0;
  for (LPCWSTR p = format; *p; ++p) {
    if (*p != u'%') continue;
    if (p[1] != u'd') {
      marks = 2;
      break;
    }
    ++marks;
    ++p;
  }
  if (marks != 1) format = u"Paper%d";
  WCHAR digits[12];
  int n = 0;
  UINT v = static_cast<UINT>(id < 0 ? 0 : id);
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + v % 10);
    v /= 10;
  } while (v && n < 11);
  int length = 0;
  for (LPCWSTR p = format; *p && length < outChars - 1; ++p) {
    if (p[0] == u'%' && p[1] == u'd') {
      for (int i = n - 1; i >= 0 && length < outChars - 1; --i) out[length++] = digits[i];
      ++p;
    } else {
      out[length++] = *p;
    }
  }
  out[length] = 0;
}

// Fills an entry from a paper's value: the name before the first comma
// (39 characters kept), then width, length and kind, each followed by an
// optional comma, then the inch mark.
void ParsePaperValue(LPCWSTR value, UserPaperEntry* entry) {
  LPCWSTR comma = value;
  while (*comma && *comma != u',') ++comma;
  int nameLength = static_cast<int>(comma - value);
  if (nameLength > kUserPaperNameChars - 1) nameLength = kUserPaperNameChars - 1;
  for (int i = 0; i < nameLength; ++i) entry->name[i] = value[i];
  entry->name[nameLength] = 0;
  if (!*comma) return;
  LPCWSTR p = comma + 1;
  int16_t* numbers[] = {&entry->width, &entry->length, &entry->kind};
  for (int16_t* number : numbers) {
    INT n = 0;
    p += ParseDecimalDigits(p, &n);
    *number = ClampToShort(n);
    if (*p == u',') ++p;
  }
  entry->inch = *p == u'1' ? 1 : 0;
}

// Reads the user-paper section into a new table; NULL when the block
// cannot be had.
HGLOBAL BuildTable() {
  LPCWSTR ini = GetDriverSettingsIni();
  LPCWSTR section = GetUserPaperSectionName();
  // The count comes from a file every user may write: never more than the
  // id list can hold.
  INT numDefine = static_cast<INT>(GetPrivateProfileIntW(section, GetUserPaperCountKey(), 0, ini));
  if (numDefine < 0) numDefine = 0;
  if (numDefine > kMaxUserPapers) numDefine = kMaxUserPapers;
  int16_t updateNo = static_cast<int16_t>(GetPrivateProfileIntW(section, GetUserPaperUpdateKey(), 0, ini));

  HGLOBAL block = GlobalAlloc(kTableFlags, sizeof(UserPaperTable) + sizeof(UserPaperEntry) * numDefine);
  if (!block) return nullptr;
  auto* table = static_cast<UserPaperTable*>(GlobalLock(block));
  if (!table) {
    GlobalFree(block);
    return nullptr;
  }
  table->maxId = kUserPaperBaseId;
  table->updateNo = updateNo;

  INT count = 0;
  if (numDefine > 0) {
    // Large enough for every id the list can hold, so that the ids are
    // never cut, whichever caller reads.
    auto* list = static_cast<LPWSTR>(GlobalAlloc(GMEM_FIXED, sizeof(WCHAR) * (kUserPaperEntryListChars + 1)));
    auto* value = static_cast<LPWSTR>(GlobalAlloc(GMEM_FIXED, sizeof(WCHAR) * kPaperValueChars));
    if (list && value &&
        GetPrivateProfileStringW(section, GetUserPaperListKey(), u"", list, kUserPaperEntryListChars + 1, ini) > 0) {
      UserPaperEntry* entries = UserPaperEntries(table);
      LPCWSTR p = list;
      for (INT i = 0; i < numDefine; ++i) {
        INT id = 0;
        p += ParseDecimalDigits(p, &id);
        // Only ids above the driver's papers and up to kMaxUserPaperId name
        // a user paper; another leaves its entry empty.
        if (id > kUserPaperBaseId && id <= kMaxUserPaperId) {
          WCHAR key[64];
          PaperKeyName(id, key, 64);
          if (GetPrivateProfileStringW(section, key, u"", value, kPaperValueChars, ini) > 0) {
            UserPaperEntry* entry = &entries[i];
            entry->id = static_cast<int16_t>(id);
            if (entry->id > table->maxId) table->maxId = entry->id;
            ParsePaperValue(value, entry);
          }
        }
        if (*p != u',') break;
        ++p;
        ++count;
      }
    }
    if (list) GlobalFree(list);
    if (value) GlobalFree(value);
  }
  table->count = static_cast<int16_t>(count);
  GlobalUnlock(block);
  return block;
}

// Width and length inside the model's user-size range.
bool InsideRange(const int16_t range[kUserSizeItems], const UserPaperEntry& e) {
  return e.width >= range[kUserSizeMinWidthMm10] && e.width <= range[kUserSizeMaxWidthMm10] &&
         e.length >= range[kUserSizeMinLengthMm10] && e.length <= range[kUserSizeMaxLengthMm10];
}

bool PassesFilter(INT mode, bool inside) {
  if (mode & UPQ_ALL_PAPERS) return true;
  if (mode & UPQ_OUTSIDE_RANGE) return !inside;
  return inside;
}

// Appends text to a label of kUserPaperLabelChars characters.
void Put(LPWSTR label, int* length, LPCWSTR text, int maxChars = 0x7FFF) {
  for (int i = 0; text[i] && i < maxChars && *length < kUserPaperLabelChars - 1; ++i) label[(*length)++] = text[i];
  label[*length] = 0;
}

INT ToHundredthsOfInch(INT mm10) { return (mm10 * 1000 + 1270) / 2540; }

// "name w x lmm" or, with the inch mark, "name w x lin".
void FormatLabel(const UserPaperEntry& e, LPWSTR label) {
  int length = 0;
  label[0] = 0;
  WCHAR name[kUserPaperNameChars];
  std::memcpy(name, e.name, sizeof name);
  name[kUserPaperNameChars - 1] = 0;
  Put(label, &length, name, kLabelNameChars);
  Put(label, &length, u" ");
  WCHAR width[NUMBER_TEXT_CHARS], paperLength[NUMBER_TEXT_CHARS];
  if (e.inch) {
    FormatSignedFixedPoint(width, ToHundredthsOfInch(e.width), 2);
    FormatSignedFixedPoint(paperLength, ToHundredthsOfInch(e.length), 2);
  } else {
    FormatSignedFixedPoint(width, e.width, 1);
    FormatSignedFixedPoint(paperLength, e.length, 1);
  }
  Put(label, &length, width);
  Put(label, &length, u" x ");
  Put(label, &length, paperLength);
  Put(label, &length, e.inch ? u"in" : u"mm");
}

// Writes one paper's part of the answer at *out and moves it on.
void WritePaper(INT query, const UserPaperEntry& e, BYTE** out) {
  auto put16 = [out](int16_t v) {
    std::memcpy(*out, &v, sizeof v);
    *out += sizeof v;
  };
  auto put32 = [out](int32_t v) {
    std::memcpy(*out, &v, sizeof v);
    *out += sizeof v;
  };
  auto putLabel = [out, &e]() {
    WCHAR label[kUserPaperLabelChars] = {};
    FormatLabel(e, label);
    std::memcpy(*out, label, sizeof label);
    *out += sizeof label;
  };
  switch (query) {
    case UPQ_IDS_LABELS:
      put16(e.id);
      [[fallthrough]];
    case UPQ_LABELS:
      putLabel();
      break;
    case UPQ_IDS_SIZES:
      put16(e.id);
      [[fallthrough]];
    case UPQ_SIZES:
      put16(e.width);
      put16(e.length);
      break;
    case UPQ_IDS_ENTRIES:
      put16(e.id);
      [[fallthrough]];
    case UPQ_ENTRIES:
      std::memcpy(*out, &e, sizeof e);
      *out += sizeof e;
      break;
    case UPQ_IDS:
      put16(e.id);
      break;
    case UPQ_IDS_KINDS:
      put16(e.id);
      [[fallthrough]];
    case UPQ_KINDS:
      put16(e.kind);
      break;
    case UPQ_IDS_SIZES32:
      put32(e.id);
      [[fallthrough]];
    case UPQ_SIZES32:
      put32(e.width);
      put32(e.length);
      break;
    case UPQ_SHORT_NAMES: {
      WCHAR name[kUserPaperShortNameChars] = {};
      for (int i = 0; i < kLabelNameChars && e.name[i]; ++i) name[i] = e.name[i];
      std::memcpy(*out, name, sizeof name);
      *out += sizeof name;
      break;
    }
    case UPQ_INCH: {
      int16_t inch = e.inch;
      std::memcpy(*out, &inch, sizeof inch);  // every paper writes the same place
      break;
    }
    default:
      break;
  }
}

void WriteShort(LPVOID buffer, int16_t value) {
  if (buffer) std::memcpy(buffer, &value, sizeof value);
}

SHORT Query(const ModelCaps* caps, INT mode, LPVOID buffer, INT paperId) {
  int16_t range[kUserSizeItems];
  GetUserSizeRange(caps, range);
  if (!g_userPaperTable) return -1;
  UserPaperTable* table = nullptr;
  for (int i = 0; i < kLockTries && !table; ++i) table = static_cast<UserPaperTable*>(GlobalLock(g_userPaperTable));
  if (!table) return -1;

  // Never trust the header beyond the block.
  SIZE_T bytes = GlobalSize(g_userPaperTable);
  INT held = bytes < sizeof(UserPaperTable) ? 0 : static_cast<INT>((bytes - sizeof(UserPaperTable)) / sizeof(UserPaperEntry));
  INT count = table->count < 0 ? 0 : (table->count > held ? held : table->count);
  UserPaperEntry* entries = UserPaperEntries(table);
  INT query = mode & 0xFF;

  SHORT answer = 0;
  if (query == UPQ_COUNT_AND_FIRST) {
    WriteShort(buffer, static_cast<int16_t>(count));
    answer = count > 0 ? entries[0].id : 0;
  } else if (query == UPQ_MAX_ID) {
    answer = table->maxId;
  } else {
    INT first = 0, last = count;
    bool single = false;
    if (paperId != 0) {
      INT found = -1;
      for (INT i = 0; i < count && found < 0; ++i)
        if (entries[i].id == paperId) found = i;
      if (found >= 0) {
        first = found;
        last = found + 1;
        single = true;
        answer = static_cast<SHORT>(found + 1 < count ? entries[found + 1].id : 0);
        if (!InsideRange(range, entries[found])) answer = static_cast<SHORT>(answer | UPQ_OUTSIDE_BIT);
      } else if (query != UPQ_COUNT_FILTERED) {
        GlobalUnlock(g_userPaperTable);
        return -1;
      }
    }
    BYTE* out = static_cast<BYTE*>(buffer);
    INT passed = 0;
    INT firstPassed = 0;
    for (INT i = first; i < last; ++i) {
      if (!PassesFilter(mode, InsideRange(range, entries[i]))) continue;
      if (passed++ == 0) firstPassed = entries[i].id;
      if (out) WritePaper(query, entries[i], &out);
    }
    if (query == UPQ_COUNT_FILTERED) {
      WriteShort(buffer, static_cast<int16_t>(passed));
      if (!single) answer = static_cast<SHORT>(passed ? firstPassed : 0);
    } else if (!single) {
      answer = static_cast<SHORT>(passed);
    }
  }
  GlobalUnlock(g_userPaperTable);
  return answer;
}

// The procedures the capability lookups reach the table through.
BOOL WINAPI UserPaperFits(const ModelCaps* caps, INT paperId) {
  if (paperId == 0) return FALSE;
  int16_t id = 0;
  // Mode 2 without a flag writes the id only when the paper lies inside the
  // range.
  SHORT answer = QueryUserPapers(caps, UPQ_IDS, &id, paperId);
  return answer != -1 && id == paperId ? TRUE : FALSE;
}

INT WINAPI UserPaperKind(INT paperId) {
  if (paperId == 0) return -1;
  int16_t kind = 0;
  SHORT answer = QueryUserPapers(nullptr, UPQ_KINDS | UPQ_ALL_PAPERS, &kind, paperId);
  return answer == -1 ? -1 : kind;
}

}  // namespace

INT ParseDecimalDigits(LPCWSTR text, INT* target) {
  INT digits = 0;
  INT value = 0;
  if (text) {
    for (; IsDigit(text[digits]); ++digits) {
      INT d = text[digits] - u'0';
      value = value > (0x7FFFFFFF - d) / 10 ? 0x7FFFFFFF : value * 10 + d;
    }
  }
  if (target) *target = value;
  return digits;
}

void LoadUserPaperTable(void) {
  ProcessLockHolder lock;
  SetUserPaperProcs(UserPaperFits, UserPaperKind);
  if (!g_userPaperTable) g_userPaperTable = BuildTable();
}

void RefreshUserPaperTable(void) {
  ProcessLockHolder lock;
  LPCWSTR ini = GetDriverSettingsIni();
  // Another process may have written the file: take it as it is now.
  if (ini[0]) WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini);
  int16_t updateNo =
      static_cast<int16_t>(GetPrivateProfileIntW(GetUserPaperSectionName(), GetUserPaperUpdateKey(), 0, ini));
  if (g_userPaperTable) {
    auto* table = static_cast<UserPaperTable*>(GlobalLock(g_userPaperTable));
    bool same = table && table->updateNo == updateNo;
    if (table) GlobalUnlock(g_userPaperTable);
    if (same) return;
    GlobalFree(g_userPaperTable);
    g_userPaperTable = nullptr;
  }
  g_userPaperTable = BuildTable();
}

SHORT QueryUserPapers(const ModelCaps* caps, INT mode, LPVOID buffer, INT paperId) {
  ProcessLockHolder lock;
  return Query(caps, mode, buffer, paperId);
}

void ReplaceUserPaperTable(HGLOBAL block) {
  ProcessLockHolder lock;
  if (g_userPaperTable && g_userPaperTable != block) GlobalFree(g_userPaperTable);
  g_userPaperTable = block;
}

HGLOBAL GetUserPaperTableHandle(void) { return g_userPaperTable; }

void DiscardUserPaperTable(void) {
  ProcessLockHolder lock;
  if (g_userPaperTable) GlobalFree(g_userPaperTable);
  g_userPaperTable = nullptr;
}
