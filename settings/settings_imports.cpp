#include "settings/settings_imports.h"

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/profile.h"
#include "platform/system/resource.h"
#include "settings/dat_file.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/user_paper_table.h"

namespace {

// The largest value read (in characters); a value this long is a damaged
// file, and reading stops there rather than growing without end.
constexpr DWORD kMaxValueChars = 1u << 20;
constexpr int kKeyChars = 32;

// A zero-filled LocalAlloc block of WCHARs, freed on scope exit.
class Text {
 public:
  Text() = default;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() {
    if (p_) LocalFree(p_);
  }
  bool Reserve(DWORD chars) {
    if (p_) LocalFree(p_);
    p_ = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(chars) * sizeof(WCHAR)));
    chars_ = p_ ? chars : 0;
    return p_ != nullptr;
  }
  WCHAR* get() const { return p_; }
  DWORD chars() const { return chars_; }

 private:
  WCHAR* p_ = nullptr;
  DWORD chars_ = 0;
};

// Reads a whole value (key non-NULL) or the whole list of key names of a
// section (key NULL): the buffer grows until the profile reader has room to
// spare, so nothing is cut. False when no memory can be had.
bool ReadWhole(LPCWSTR section, LPCWSTR key, LPCWSTR file, Text* out) {
  for (DWORD chars = 512;; chars *= 2) {
    if (!out->Reserve(chars)) return false;
    DWORD n = GetPrivateProfileStringW(section, key, u"", out->get(), chars, file);
    // A cut value comes back as chars - 1 characters, a cut name list as
    // chars - 2 (it keeps its double zero).
    DWORD cut = key ? chars - 1 : chars - 2;
    if (n < cut || chars >= kMaxValueChars) return true;
  }
}

// The ids of a comma-separated list: each the run of digits at the cursor;
// the list goes on while a comma follows an id. Returns the number of ids
// and fills `ids` (a LocalAlloc block of INTs, caller frees) when non-NULL.
INT ParseIds(LPCWSTR list, INT** ids) {
  INT count = 0;
  for (LPCWSTR p = list; p && *p;) {
    INT value = 0;
    INT digits = ParseDecimalDigits(p, &value);
    if (digits == 0) break;
    ++count;
    p += digits;
    if (*p != u',') break;
    ++p;
  }
  if (!ids) return count;
  *ids = static_cast<INT*>(LocalAlloc(LPTR, static_cast<SIZE_T>(count > 0 ? count : 1) * sizeof(INT)));
  if (!*ids) return 0;
  INT i = 0;
  for (LPCWSTR p = list; p && *p && i < count;) {
    INT value = 0;
    INT digits = ParseDecimalDigits(p, &value);
    (*ids)[i++] = value;
    p += digits;
    if (*p != u',') break;
    ++p;
  }
  return count;
}

// Exact, case-sensitive equality of two key names.
bool SameName(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

bool Contains(const INT* ids, INT count, INT id) {
  for (INT i = 0; i < count; ++i)
    if (ids[i] == id) return true;
  return false;
}

void PaperKey(INT id, WCHAR* out) { wsprintfW(out, GetUserPaperKeyFormat(), id); }

void WatermarkKey(INT id, WCHAR* out) {
  DWORD value = static_cast<DWORD>(id);
  WCHAR digits[16];
  int n = 0;
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value);
  out[0] = u'W';
  int at = 1;
  for (int pad = n; pad < 7; ++pad) out[at++] = u'0';
  while (n) out[at++] = digits[--n];
  out[at] = 0;
}

void WatermarkSection(WCHAR* out, int chars) {
  HINSTANCE module = GetDriverModule();
  if (!module || LoadStringW(module, IDS_WATERMARK_SECTION, out, chars) <= 0) lstrcpynW(out, u"Watermark", chars);
}

bool InitDataFile3(WCHAR* path) {
  return ReadDatKey(u"Common", u"InitDataFile3", path, DAT_PATH_BUFFER_CHARS, TRUE) > 0;
}

}  // namespace

void ImportUserPapers(void) {
  WCHAR init3[DAT_PATH_BUFFER_CHARS];
  if (!InitDataFile3(init3)) return;
  INT shippedCount = static_cast<INT>(GetPrivateProfileIntW(u"UserDefPaper", u"numDefine", 0, init3));
  if (shippedCount <= 0) return;
  LPCWSTR ini = GetDriverSettingsIni();
  if (!ini || !ini[0]) return;
  LPCWSTR section = GetUserPaperSectionName();

  Text shippedList, userList;
  if (!ReadWhole(u"UserDefPaper", u"PaperEntry", init3, &shippedList)) return;
  if (!ReadWhole(section, GetUserPaperListKey(), ini, &userList)) return;
  INT userCount = static_cast<INT>(GetPrivateProfileIntW(section, GetUserPaperCountKey(), 0, ini));

  INT* shipped = nullptr;
  INT* users = nullptr;
  INT s = ParseIds(shippedList.get(), &shipped);
  INT u = ParseIds(userList.get(), &users);
  if (!shipped || !users) {
    if (shipped) LocalFree(shipped);
    if (users) LocalFree(users);
    return;
  }
  if (s > shippedCount) s = shippedCount;
  if (u > userCount) u = userCount < 0 ? 0 : userCount;

  // The shipped definitions replace the user's of the same id.
  WCHAR key[kKeyChars];
  Text value;
  for (INT i = 0; i < s; ++i) {
    PaperKey(shipped[i], key);
    if (!ReadWhole(u"UserDefPaper", key, init3, &value)) continue;
    WritePrivateProfileStringW(section, key, value.get(), ini);
  }

  // The merged list: the shipped ids, then the user's other ids, each with
  // a comma after it (at most 11 characters an id).
  Text merged;
  if (merged.Reserve(static_cast<DWORD>(s + u) * 12 + 1)) {
    WCHAR* at = merged.get();
    INT total = 0;
    auto append = [&](INT id) {
      at += wsprintfW(at, u"%d,", id);
      ++total;
    };
    for (INT i = 0; i < s; ++i)
      if (!Contains(shipped, i, shipped[i])) append(shipped[i]);
    for (INT i = 0; i < u; ++i)
      if (!Contains(shipped, s, users[i]) && !Contains(users, i, users[i])) append(users[i]);
    WritePrivateProfileStringW(section, GetUserPaperListKey(), merged.get(), ini);
    WCHAR number[16];
    wsprintfW(number, u"%d", total);
    WritePrivateProfileStringW(section, GetUserPaperCountKey(), number, ini);
    // The counter only has to change: at its end it wraps round.
    DWORD update = GetPrivateProfileIntW(section, GetUserPaperUpdateKey(), 0, ini);
    wsprintfW(number, u"%d", static_cast<INT>(update + 1u));
    WritePrivateProfileStringW(section, GetUserPaperUpdateKey(), number, ini);
  }
  LocalFree(shipped);
  LocalFree(users);
}

void ImportWatermarkList(LPCWSTR init3Path, INT count) {
  if (!init3Path || !init3Path[0] || count <= 0) return;
  LPCWSTR ini = GetDriverSettingsIni();
  if (!ini || !ini[0]) return;
  WCHAR section[64];
  WatermarkSection(section, 64);

  Text list;
  if (!ReadWhole(u"WatermarkList", u"WatermarkEntry", init3Path, &list)) return;
  INT* ids = nullptr;
  INT n = ParseIds(list.get(), &ids);
  if (!ids) return;
  if (n > count) n = count;

  // The shipped ones, in the list's order, after the keys already there.
  WCHAR key[kKeyChars], shippedKey[kKeyChars];
  Text value;
  for (INT i = 0; i < n; ++i) {
    WCHAR from[kKeyChars];
    wsprintfW(from, u"WMK%d", ids[i]);
    if (!ReadWhole(u"WatermarkList", from, init3Path, &value)) continue;
    WatermarkKey(ids[i], key);
    WritePrivateProfileStringW(section, key, nullptr, ini);
    WritePrivateProfileStringW(section, key, value.get(), ini);
  }

  // Then every other key, deleted and written again so that it follows.
  Text names;
  if (ReadWhole(section, nullptr, ini, &names)) {
    for (WCHAR* name = names.get(); name && *name; name += lstrlenW(name) + 1) {
      bool shipped = false;
      for (INT i = 0; i < n && !shipped; ++i) {
        WatermarkKey(ids[i], shippedKey);
        shipped = SameName(name, shippedKey);
      }
      if (shipped) continue;
      if (!ReadWhole(section, name, ini, &value)) continue;
      WritePrivateProfileStringW(section, name, nullptr, ini);
      WritePrivateProfileStringW(section, name, value.get(), ini);
    }
  }
  LocalFree(ids);
}

void ImportShippedWatermarks(void) {
  WCHAR init3[DAT_PATH_BUFFER_CHARS];
  if (!InitDataFile3(init3)) return;
  INT count = static_cast<INT>(GetPrivateProfileIntW(u"WatermarkList", u"numDefine", 0, init3));
  if (count > 0) ImportWatermarkList(init3, count);
}
