/*
 * Opens resource libraries from the driver folder as data and finds strings and dialog templates
 * in them by language preference. OpenResourceLibrary enters a library in a table with its mode
 * and a candidate list: language ids when the resources carry several languages, id offsets when
 * each language has its own id range. Lookups copy the slot under the process lock, then try the
 * candidates in order until one answers. Libraries opened through a language-marked name, like the
 * plug-in's own module, stay outside the table and are asked directly. Registry values may replace
 * file names, languages and offsets.
 */
#include "settings/resource_libraries.h"

// Only the user-interface plug-in has the language libraries.
#include "platform/base/errors.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/registry.h"
#include "platform/system/resource.h"
#include "settings/dat_file.h"
#include "settings/process_lock.h"

namespace {

const WCHAR kMultiLanguageKey[] = u"SOFTWARE\\Morvane\\ZDMLLG\\0.0";
const LANGID kEnglishUs = 1033;
// A library's full path: the driver folder and a file name.
const DWORD kPathChars = 1024;
// The registry replacement of a library's file name: at most 1024 bytes.
const DWORD kReplacementBytes = 1024;

struct BuiltInOffset {
  WORD language;
  INT offset;
};

// Each language's resources sit at the base id plus its offset: with 6000 for 1036, string 2102 is
// looked up as 8102.
const BuiltInOffset kBuiltInOffsets[] = {
    {1033, 0},     {1041, 1000},  {1030, 2000},  {1043, 3000},  {2057, 4000},
    {1035, 5000},  {1036, 6000},  {1031, 7000},  {1032, 8000},  {1037, 9000},
    {1040, 10000}, {1044, 11000}, {2070, 12000}, {1034, 13000}, {1053, 14000},
    {1055, 15000}, {1026, 16000}, {1029, 17000}, {1038, 18000}, {1045, 19000},
    {1049, 20000}, {1058, 21000}, {2052, 22000}, {1028, 23000}, {1042, 24000},
};

// The process-wide table; guarded by the process lock.
ResourceLibrarySlot g_slots[RESOURCE_LIBRARY_SLOTS];


// Doubles as a test that the system knows the language: GetLocaleInfoW fails for an id it does not
// have. The text is a short code such as "ENU" for 1033.
bool KnowsAbbreviation(DWORD language, WCHAR* out = nullptr, int outChars = 0) {
  WCHAR local[16];
  if (!out) {
    out = local;
    outChars = 16;
  }
  return GetLocaleInfoW(MAKELCID(static_cast<WORD>(language), SORT_DEFAULT), LOCALE_SABBREVLANGNAME, out,
                        outChars) > 0;
}

// The last part of a file name given with or without its folder.
LPCWSTR LeafName(LPCWSTR name) {
  LPCWSTR leaf = name;
  for (LPCWSTR p = name; *p; ++p) {
    // A name ending in a separator yields an empty leaf, which the callers turn down.
    if (*p == u'\\' || *p == u'/') leaf = p + 1;
  }
  return leaf;
}

// out = name with its one "%s" mark replaced by text. FALSE when the name
// holds any other '%' (the name is never used as a format), has no mark, or
// the result does not fit.
bool FillLanguageMark(LPCWSTR name, LPCWSTR text, WCHAR* out, DWORD outChars) {
  DWORD n = 0;
  bool marked = false;
  for (LPCWSTR p = name; *p; ++p) {
    LPCWSTR insert = nullptr;
    if (*p == u'%') {
      // "A%s.dll" with "ENU" becomes "AENU.dll"; a second mark, or a % before anything but s,
      // fails.
      if (marked || p[1] != u's') return false;
      marked = true;
      insert = text;
      ++p;
    }
    if (insert) {
      for (LPCWSTR q = insert; *q; ++q) {
        if (n + 1 >= outChars) return false;
        out[n++] = *q;
      }
    } else {
      if (n + 1 >= outChars) return false;
      out[n++] = *p;
    }
  }
  if (!marked || outChars == 0) return false;
  out[n] = 0;
  return true;
}

bool HasPercent(LPCWSTR name) {
  for (LPCWSTR p = name; *p; ++p)
    if (*p == u'%') return true;
  return false;
}

// driver folder + file name; the file name must be plain and the folder the
// plug-in's own (no stand-in folder).
bool DriverFolderPath(LPCWSTR fileName, WCHAR* out, DWORD outChars) {
  WCHAR folder[kPathChars];
  BOOL fromModule = FALSE;
  if (GetDriverFolder(folder, kPathChars, &fromModule) == 0 || !fromModule) return false;
  return JoinFolderAndFile(folder, fileName, out, outChars) != FALSE;
}

HMODULE LoadDataLibrary(LPCWSTR fileName) {
  WCHAR path[kPathChars];
  if (!DriverFolderPath(fileName, path, kPathChars)) return nullptr;
  // As a data file the library is mapped without running its code; its resources can be read, its
  // functions not called.
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (reinterpret_cast<ULONG_PTR>(module) < 32) return nullptr;
  return module;
}

// Mode detection: the first resource type with an integer id that is not a
// string table, its first name, and how many languages that name has.
struct ModeProbe {
  LPWSTR type = nullptr;
  bool haveType = false;
  LPWSTR name = nullptr;
  bool nameIsId = false;
  WCHAR nameText[256] = {0};
  bool haveName = false;
  int languages = 0;
};

BOOL CALLBACK ProbeType(HMODULE, LPWSTR type, LONG_PTR param) {
  ModeProbe* probe = reinterpret_cast<ModeProbe*>(param);
  if (!IS_INTRESOURCE(type) || type == RT_STRING) return TRUE;
  probe->type = type;
  probe->haveType = true;
  return FALSE;
}

BOOL CALLBACK ProbeName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  ModeProbe* probe = reinterpret_cast<ModeProbe*>(param);
  if (IS_INTRESOURCE(name)) {
    probe->name = name;
    probe->nameIsId = true;
  } else {
    // A text name is only valid during the callback: keep a copy.
    lstrcpynW(probe->nameText, name, 256);
    // This points into the probe itself, so the probe must stay in place until the languages are
    // counted.
    probe->name = probe->nameText;
  }
  probe->haveName = true;
  return FALSE;
}

BOOL CALLBACK ProbeLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR param) {
  ModeProbe* probe = reinterpret_cast<ModeProbe*>(param);
  ++probe->languages;
  // Two are enough to tell the modes apart, so the enumeration ends there.
  return probe->languages < 2;
}

// One resource stands for the whole library. A dialog 101 stored for 1033 and 1036 means language
// tags; a single language, or a library of nothing but string tables, means id ranges.
INT DetectMode(HMODULE module) {
  ModeProbe probe;
  EnumResourceTypesW(module, ProbeType, reinterpret_cast<LONG_PTR>(&probe));
  if (!probe.haveType) return RESOURCE_MODE_ID_RANGES;
  EnumResourceNamesW(module, probe.type, ProbeName, reinterpret_cast<LONG_PTR>(&probe));
  if (!probe.haveName) return RESOURCE_MODE_ID_RANGES;
  EnumResourceLanguagesW(module, probe.type, probe.name, ProbeLanguage, reinterpret_cast<LONG_PTR>(&probe));
  return probe.languages >= 2 ? RESOURCE_MODE_LANGUAGE_TAGS : RESOURCE_MODE_ID_RANGES;
}

// A copy of the slot that holds the module; false when it is not in the table.
bool CopySlotOf(HMODULE module, ResourceLibrarySlot& out) {
  if (!module) return false;
  // The copy lets callers load resources without holding the lock. FreeResourceLibrary may clear
  // the slot meanwhile, so the caller must keep the library open until its lookup ends.
  ProcessLockHolder lock;
  for (const ResourceLibrarySlot& slot : g_slots) {
    if (slot.Module == module) {
      out = slot;
      return true;
    }
  }
  return false;
}

// Runs load(id) for each candidate of the slot until it answers true: Mode 1
// with the thread's locale set to the candidate, Mode 0 with the candidate's
// offset added to the id.
template <typename Load>
bool WalkCandidates(const ResourceLibrarySlot& slot, UINT id, Load load) {
  for (int i = 0; i < RESOURCE_LIBRARY_LANGUAGES && slot.Languages[i] != RESOURCE_LIBRARY_END; ++i) {
    INT candidate = slot.Languages[i];
    if (slot.Mode == RESOURCE_MODE_LANGUAGE_TAGS) {
      LCID previous = GetThreadLocale();
      // A language that the system will not set is passed over.
      if (!SetThreadLocale(MAKELCID(static_cast<WORD>(candidate), SORT_DEFAULT))) continue;
      bool found = load(id);
      // Restored before the result is tested, so that a hit does not leave the thread in the
      // candidate's language.
      SetThreadLocale(previous);
      if (found) return true;
    } else {
      // Added in 64 bits so that the sum cannot wrap; ids have 16 bits, so 60000 with offset 7000
      // is skipped, not cut to 1464.
      ULONGLONG shifted = static_cast<ULONGLONG>(id) + static_cast<ULONGLONG>(candidate);
      if (candidate < 0 || shifted > 0xFFFF) continue;
      if (load(static_cast<UINT>(shifted))) return true;
    }
  }
  return false;
}

// The dialog template of exactly this id, locked; null when missing or too
// short to be a template.
LPCDLGTEMPLATEW LoadDialogTemplate(HMODULE module, UINT id) {
  // MAKEINTRESOURCEW would cut a larger id to 16 bits and find another template.
  if (id == 0 || id > 0xFFFF) return nullptr;
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
  if (!info || SizeofResource(module, info) < sizeof(DLGTEMPLATE)) return nullptr;
  HGLOBAL data = LoadResource(module, info);
  if (!data) return nullptr;
  // The memory belongs to the module: callers free nothing, and the pointer holds while the
  // library is loaded.
  return static_cast<LPCDLGTEMPLATEW>(LockResource(data));
}

bool HasDialogTemplate(HMODULE module, UINT id) { return LoadDialogTemplate(module, id) != nullptr; }

bool FileOpensForReading(LPCWSTR path) {
  // Sharing for reading alone makes this fail while another handle has the file open for writing.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  CloseHandle(file);
  return true;
}

}  // namespace

// ---- MultiLanguageKey readers.

BOOL ReadMultiLanguageDword(LPCWSTR valueName, DWORD* value) {
  if (!valueName || !value) return FALSE;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMultiLanguageKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof(data);
  LSTATUS status = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
  RegCloseKey(key);
  // The size decides, not the type; on failure *value is left alone.
  if (status != ERROR_SUCCESS || size != sizeof(data)) return FALSE;
  *value = data;
  return TRUE;
}

BOOL ReadMultiLanguageFileName(LPCWSTR libraryFileName, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return FALSE;
  out[0] = 0;
  if (!libraryFileName || !*libraryFileName) return FALSE;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMultiLanguageKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  // The extra element takes the terminator: a value of the full 1024 bytes puts it at index 512,
  // the last one. Anything longer fails the query.
  WCHAR text[kReplacementBytes / sizeof(WCHAR) + 1] = {0};
  DWORD type = 0;
  DWORD size = kReplacementBytes;
  LSTATUS status = RegQueryValueExW(key, libraryFileName, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return FALSE;
  text[size / sizeof(WCHAR)] = 0;  // the value need not be terminated
  if (!text[0] || !IsPlainFileName(text)) return FALSE;
  if (static_cast<DWORD>(lstrlenW(text)) >= outChars) return FALSE;
  lstrcpyW(out, text);
  return TRUE;
}

// ---- Languages.

LANGID PrimaryLanguageForm(DWORD languageId) { return static_cast<LANGID>((languageId & 0x3FF) | 0x400); }

BOOL GetBuiltInLanguageOffset(DWORD languageId, INT* offset) {
  // The exact language is tried through the whole table before its primary form: 2057 finds its
  // own 4000, while 3084 (0x0C0C) has no row and falls back to 0x040C = 1036 with 6000.
  WORD forms[2] = {static_cast<WORD>(languageId), PrimaryLanguageForm(languageId)};
  for (WORD form : forms) {
    for (const BuiltInOffset& row : kBuiltInOffsets) {
      if (row.language == form) {
        if (offset) *offset = row.offset;
        return TRUE;
      }
    }
  }
  if (offset) *offset = 0;
  return FALSE;
}

// Order is preference: the registry's LanguageID, the user's language, the registry's
// DefaultLanguageID, then English, which is added without a check. Each of the first two is
// followed by its primary form. Repeats are kept; they cost a second try but never change which
// candidate answers first.
INT GetCandidateLanguages(INT* list) {
  if (!list) return 0;
  INT count = 0;
  auto add = [&](DWORD language) {
    if (count < RESOURCE_LIBRARY_LANGUAGES - 1 && KnowsAbbreviation(language))
      list[count++] = static_cast<INT>(static_cast<WORD>(language));
  };
  DWORD chosen = 0;
  if (ReadMultiLanguageDword(u"LanguageID", &chosen)) {
    add(chosen);
    add(PrimaryLanguageForm(chosen));
  }
  LCID user = GetUserDefaultLCID();
  add(LANGIDFROMLCID(user));
  add(PrimaryLanguageForm(LANGIDFROMLCID(user)));
  DWORD fallback = 0;
  if (ReadMultiLanguageDword(u"DefaultLanguageID", &fallback)) add(fallback);
  list[count++] = kEnglishUs;
  list[count] = RESOURCE_LIBRARY_END;
  return count;
}

INT GetLanguageIdOffset(DWORD languageId, LPCWSTR libraryFileName) {
  LPCWSTR leaf = libraryFileName ? LeafName(libraryFileName) : u"";
  if (*leaf && IsPlainFileName(leaf)) {
    WCHAR subkey[kPathChars];
    if (wnsprintfW(subkey, kPathChars, u"%s\\%s", kMultiLanguageKey, leaf) > 0) {
      HKEY key = nullptr;
      // Once the library's subkey opens, the built-in table is out of play: a language without a
      // value there gets offset 0.
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        WORD forms[2] = {static_cast<WORD>(languageId), PrimaryLanguageForm(languageId)};
        INT answer = 0;
        for (WORD form : forms) {
          WCHAR name[16];
          wsprintfW(name, u"%u", static_cast<UINT>(form));
          DWORD type = 0;
          DWORD data = 0;
          DWORD size = sizeof(data);
          if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size) ==
                  ERROR_SUCCESS &&
              size == sizeof(data)) {
            // Offsets are ids: only the low 16 bits count.
            answer = static_cast<INT>(data & 0xFFFF);
            break;
          }
        }
        RegCloseKey(key);
        return answer;
      }
    }
  }
  INT offset = 0;
  GetBuiltInLanguageOffset(languageId, &offset);
  return offset;
}

// ---- The libraries.

HMODULE OpenResourceLibrary(LPCWSTR fileName) {
  if (!fileName) return nullptr;
  // Any folder in fileName is dropped; the library comes from the driver folder.
  LPCWSTR leaf = LeafName(fileName);
  if (!*leaf) return nullptr;
  WCHAR name[kPathChars];
  if (!ReadMultiLanguageFileName(leaf, name, kPathChars)) {
    if (static_cast<DWORD>(lstrlenW(leaf)) >= kPathChars) return nullptr;
    lstrcpyW(name, leaf);
  }

  // A language-marked name: the library of the first candidate language
  // that has one of its own (the mark is the language's abbreviation), else
  // the local variant; kept outside the table.
  if (HasPercent(name)) {
    WCHAR local[kPathChars];
    // Built before the search so that a malformed name fails at once.
    if (!FillLanguageMark(name, LANGUAGE_MARK_LOCAL, local, kPathChars)) return nullptr;
    INT languages[RESOURCE_LIBRARY_LANGUAGES];
    GetCandidateLanguages(languages);
    for (int i = 0; i < RESOURCE_LIBRARY_LANGUAGES && languages[i] != RESOURCE_LIBRARY_END; ++i) {
      WCHAR abbreviation[16], own[kPathChars];
      if (!KnowsAbbreviation(static_cast<DWORD>(languages[i]), abbreviation, 16) ||
          !FillLanguageMark(name, abbreviation, own, kPathChars))
        continue;
      // The handle gets no slot, so LoadResourceString later asks it in the thread's language, not
      // through candidates.
      if (HMODULE module = LoadDataLibrary(own)) return module;
    }
    return LoadDataLibrary(local);
  }

  // Held from the search for a slot until it is filled, so that two threads cannot take the same
  // one.
  ProcessLockHolder lock;
  ResourceLibrarySlot* slot = nullptr;
  for (ResourceLibrarySlot& s : g_slots) {
    if (!s.Module) {
      slot = &s;
      break;
    }
  }
  // Checked before loading, so a full table leaves no library to free.
  if (!slot) return nullptr;

  INT languages[RESOURCE_LIBRARY_LANGUAGES];
  GetCandidateLanguages(languages);
  HMODULE module = LoadDataLibrary(name);
  if (!module) return nullptr;

  INT mode = DetectMode(module);
  if (mode == RESOURCE_MODE_ID_RANGES) {
    // Here the language ids give way to their offsets, which WalkCandidates adds to the resource
    // id; the end mark stays in place.
    for (int i = 0; i < RESOURCE_LIBRARY_LANGUAGES && languages[i] != RESOURCE_LIBRARY_END; ++i)
      languages[i] = GetLanguageIdOffset(static_cast<DWORD>(languages[i]), name);
  }
  slot->Mode = mode;
  for (int i = 0; i < RESOURCE_LIBRARY_LANGUAGES; ++i) slot->Languages[i] = languages[i];
  slot->Module = module;
  return module;
}

void FreeResourceLibrary(HMODULE library) {
  // The plug-in's module can serve as a library, but it holds no reference taken here to give
  // back.
  if (!library || library == GetDriverModule()) return;
  {
    // The slot is emptied before the module goes, so that no lookup finds a handle already freed.
    ProcessLockHolder lock;
    for (ResourceLibrarySlot& slot : g_slots) {
      if (slot.Module == library) {
        slot.Module = nullptr;
        slot.Mode = 0;
        slot.Languages[0] = RESOURCE_LIBRARY_END;
        break;
      }
    }
  }
  FreeLibrary(library);
}

INT LoadResourceString(HMODULE library, UINT stringId, LPWSTR buffer, INT bufferChars) {
  // LoadStringW with a size of 0 hands out a pointer instead of a copy.
  if (!buffer || bufferChars <= 0) return 0;
  buffer[0] = 0;
  ResourceLibrarySlot slot;
  if (!CopySlotOf(library, slot)) {
    // Asked directly, in the thread's language; a text that language lacks
    // is taken in English rather than shown blank.
    INT length = LoadStringW(library, stringId, buffer, bufferChars);
    const LCID thread = GetThreadLocale();
    if (length > 0 || LANGIDFROMLCID(thread) == kEnglishUs) return length;
    if (!SetThreadLocale(MAKELCID(kEnglishUs, SORT_DEFAULT))) return length;
    length = LoadStringW(library, stringId, buffer, bufferChars);
    SetThreadLocale(thread);
    if (length <= 0) buffer[0] = 0;
    return length > 0 ? length : 0;
  }
  INT length = 0;
  WalkCandidates(slot, stringId, [&](UINT id) {
    length = LoadStringW(library, id, buffer, bufferChars);
    return length > 0;
  });
  if (length <= 0) buffer[0] = 0;
  return length > 0 ? length : 0;
}

LPCDLGTEMPLATEW FindDialogTemplate(HMODULE library, UINT templateId, INT slotNumber) {
  // -1 means that the library has no slot; the template is then taken by its exact id, without
  // language offsets.
  if (slotNumber == -1) return LoadDialogTemplate(library, templateId);
  ResourceLibrarySlot slot;
  // The slot may have been emptied or reused since its number was looked up, hence the comparison
  // with library.
  if (!GetResourceLibrarySlot(slotNumber, &slot) || !slot.Module || slot.Module != library) return nullptr;
  LPCDLGTEMPLATEW found = nullptr;
  WalkCandidates(slot, templateId, [&](UINT id) {
    found = LoadDialogTemplate(library, id);
    return found != nullptr;
  });
  return found;
}

INT_PTR ResourceDialogBox(HMODULE library, UINT templateId, HWND owner, DLGPROC dialogProc, LPARAM param) {
  LPCDLGTEMPLATEW found = FindDialogTemplate(library, templateId, FindResourceLibrarySlot(library));
  // The caller cannot tell this 0 from a dialog that ended with 0.
  if (!found) return 0;
  return DialogBoxIndirectParamW(GetDriverModule(), found, owner, dialogProc, param);
}

UINT GetResourceDialogId(HMODULE library, UINT templateId) {
  ULONGLONG id = templateId;
  ResourceLibrarySlot slot;
  // Goes by the first candidate alone and does not walk the rest: template 200 with a first offset
  // of 6000 is answered as 6200, or 0 if the library lacks it.
  if (CopySlotOf(library, slot) && slot.Mode == RESOURCE_MODE_ID_RANGES && slot.Languages[0] != RESOURCE_LIBRARY_END)
    id += static_cast<ULONGLONG>(slot.Languages[0] < 0 ? 0 : slot.Languages[0]);
  if (id > 0xFFFF || !HasDialogTemplate(library, static_cast<UINT>(id))) return 0;
  return static_cast<UINT>(id);
}

INT FindResourceLibrarySlot(HMODULE library) {
  if (!library) return -1;
  ProcessLockHolder lock;
  for (INT i = 0; i < RESOURCE_LIBRARY_SLOTS; ++i)
    if (g_slots[i].Module == library) return i;
  return -1;
}

BOOL GetResourceLibrarySlot(INT slot, ResourceLibrarySlot* out) {
  // A free slot also answers TRUE, with a null Module, so callers must test that.
  if (slot < 0 || slot >= RESOURCE_LIBRARY_SLOTS || !out) return FALSE;
  ProcessLockHolder lock;
  *out = g_slots[slot];
  return TRUE;
}

BOOL ResolveLanguageFileName(LPWSTR fileName, DWORD fileNameChars) {
  if (!fileName || fileNameChars == 0) return FALSE;
  // Only the first "%s" is the mark; the name is never used as a format.
  LPCWSTR mark = nullptr;
  for (LPCWSTR p = fileName; *p; ++p) {
    if (p[0] == u'%' && p[1] == u's') {
      mark = p;
      break;
    }
  }
  // Without a mark the name stays as it is and the answer is whether it opens.
  if (!mark) return FileOpensForReading(fileName) ? TRUE : FALSE;

  const size_t before = static_cast<size_t>(mark - fileName);
  const size_t total = static_cast<size_t>(lstrlenW(fileName));
  auto tryWith = [&](LPCWSTR text) -> bool {
    WCHAR candidate[kPathChars];
    size_t textLength = static_cast<size_t>(lstrlenW(text));
    // The text takes the place of two characters: "a%s.dat" has 7, so "ENU" gives 7 - 2 + 3 = 8.
    size_t length = total - 2 + textLength;
    if (length + 1 > kPathChars || length + 1 > fileNameChars) return false;
    for (size_t i = 0; i < before; ++i) candidate[i] = fileName[i];
    for (size_t i = 0; i < textLength; ++i) candidate[before + i] = text[i];
    for (size_t i = before + 2; i <= total; ++i) candidate[i - 2 + textLength] = fileName[i];
    // fileName is rewritten only on success; until then before and total must go on describing it
    // for the next try.
    if (!FileOpensForReading(candidate)) return false;
    for (size_t i = 0; i <= length; ++i) fileName[i] = candidate[i];
    return true;
  };

  INT languages[RESOURCE_LIBRARY_LANGUAGES];
  GetCandidateLanguages(languages);
  for (int i = 0; i < RESOURCE_LIBRARY_LANGUAGES && languages[i] != RESOURCE_LIBRARY_END; ++i) {
    WCHAR abbreviation[16];
    if (KnowsAbbreviation(static_cast<DWORD>(languages[i]), abbreviation, 16) && tryWith(abbreviation)) return TRUE;
  }
  return tryWith(LANGUAGE_MARK_LOCAL) ? TRUE : FALSE;
}
