/*
 * Works out why a printer driver's installed data cannot be used and turns the answer into text.
 * FindPrinterDriverDataProblem asks the spooler for the driver's path and name, derives the folder
 * and the .DAT file from them and passes these to FindDriverDataProblem; only when that finds
 * nothing does it look at the two resource libraries. The checks stop at the first fault, because
 * later steps use names read from the .DAT file. A fault travels in the caller's
 * DriverDataProblem, which FormatDriverDataProblem reads, using the fault number as index into the
 * built-in texts.
 */
#include "settings/driver_data_check.h"

#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "platform/system/resource.h"

namespace {

// The built-in texts, by fault: %1 the file, %2 the driver's name.
const char16_t* const kFaultTexts[DRIVER_DATA_FAULTS] = {
    u"",
    u"the driver's settings file %1 is missing",
    u"the driver's settings file %1 is damaged (it names no paper file)",
    u"the driver's settings file %1 is damaged (it names itself as the paper file)",
    u"the paper file %1 is missing",
    u"the paper file %1 is damaged (its papers are missing or cut short)",
    u"the driver's settings file %1 is damaged (it names no default file of %2)",
    u"the model file %1 is missing",
    u"the model file %1 is damaged (it holds no section)",
    u"the string library %1 is missing",
    u"the string library %1 is damaged (it holds no texts of the property sheets)",
    u"the dialog library %1 is missing",
    u"the dialog library %1 is damaged (it holds no pages of the property sheets)",
};
const char16_t kRemedy[] = u": install the printer's driver again";

bool Exists(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An absent file, section or key and an empty value all come back as "". Values are cut at 519
// characters, the buffer less its terminator.
std::u16string Profile(const std::u16string& file, LPCWSTR section, LPCWSTR key) {
  WCHAR value[520] = {};
  GetPrivateProfileStringW(section, key, u"", value, 520, file.c_str());
  return value;
}

// Some section of the file (an INI file that holds none is not one).
bool HasSections(const std::u16string& file) {
  // With no section given, the call lists the section names. The small buffer may cut that list,
  // which does not matter: only whether anything was copied counts.
  WCHAR names[64] = {};
  return GetPrivateProfileStringW(nullptr, nullptr, u"", names, 64, file.c_str()) > 0;
}

// The driver's own rule for a file name of its data: not empty, no drive or
// stream colon, no separator, no "..".
bool IsPlainName(const std::u16string& name) {
  return !name.empty() && name.find_first_of(u":\\/") == std::u16string::npos &&
         name.find(u"..") == std::u16string::npos;
}

std::u16string LeafOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The number after a row's quoted name, read as the driver reads it: the
// row "code, "name", flags, reserved, width, length" gives width and length.
bool PaperRowHasSize(const std::u16string& row) {
  const size_t close = row.rfind(u'"');
  if (close == std::u16string::npos) return false;
  std::vector<long> numbers;
  long value = 0;
  bool inNumber = false;
  // The loop runs one step past the end and sees a made-up comma there, which flushes the last
  // number. With 9, "A4", 0, 0, 2480, 3508 the comma right after the quote adds nothing, since no
  // digit came before it, and the list becomes 0, 0, 2480, 3508.
  for (size_t i = close + 1; i <= row.size(); ++i) {
    const char16_t c = i < row.size() ? row[i] : u',';
    if (c >= u'0' && c <= u'9') {
      value = value * 10 + (c - u'0');
      inNumber = true;
      // Stopping here keeps value far below the limit of a 32-bit long, however many digits the
      // row holds.
      if (value > 1000000) return false;
    } else if (c == u',') {
      if (inNumber) numbers.push_back(value);
      value = 0;
      inNumber = false;
    } else if (c == u'x' || c == u'X' || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')) {
      // Letters leave value alone, so 0x0020 is stored as 20; that is enough for the flags, as
      // only the last two numbers are compared.
      inNumber = true;  // a hexadecimal flag word counts as a number
    } else if (c != u' ' && c != u'\t') {
      return false;
    }
  }
  return numbers.size() >= 4 && numbers[numbers.size() - 2] > 0 && numbers.back() > 0;
}

// A paper file holds whole papers: a first one, and every paper it lists
// has its size and both printable areas (a file cut short leaves a paper
// without them).
bool SoundPaperFile(const std::u16string& file) {
  // Without this test a file with no papers would leave the loop at its first row and pass as
  // sound.
  const std::u16string first = Profile(file, u"AllPaper", u"AllPaper1");
  if (first.empty()) return false;
  for (int n = 1;; ++n) {
    const std::u16string number = [n] {
      std::u16string s;
      for (int v = n; v; v /= 10) s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
      return s;
    }();
    const std::u16string row = Profile(file, u"AllPaper", (u"AllPaper" + number).c_str());
    // The first number without a row ends the list, so papers after a gap in the numbering are not
    // examined.
    if (row.empty()) return true;
    if (!PaperRowHasSize(row) || Profile(file, u"AllPaper", (u"AllPaper_port" + number).c_str()).empty() ||
        Profile(file, u"AllPaper", (u"AllPaper_land" + number).c_str()).empty())
      return false;
  }
}

// Records the fault and hands it back, so a check can do both in one statement. problem must not
// be null; texts too long for their fields are cut.
DWORD Found(DriverDataProblem* problem, DWORD fault, const std::u16string& file, LPCWSTR driverName) {
  problem->Fault = fault;
  lstrcpynW(problem->File, file.c_str(), MAX_PATH);
  lstrcpynW(problem->Driver, driverName ? driverName : u"", DRIVER_DATA_DRIVER_CHARS);
  return fault;
}

// A library's file name from the DriverDatFile: the driver's section, then
// [General], then the built-in name; the language mark filled with the
// local variant's "LOC".
std::u16string LibraryName(const std::u16string& dat, LPCWSTR driverName, LPCWSTR key, LPCWSTR builtIn) {
  std::u16string name = Profile(dat, driverName, key);
  // A name that is not plain is treated like an absent one and falls through to the next source.
  // The built-in ZDHKS%s.DLL ends up as ZDHKSLOC.DLL.
  if (!IsPlainName(name)) name = Profile(dat, u"General", key);
  if (!IsPlainName(name)) name = builtIn;
  const size_t mark = name.find(u"%s");
  if (mark != std::u16string::npos) name.replace(mark, 2, u"LOC");
  return name;
}

// A null library counts as holding nothing, so a file that fails to load is reported as damaged.
bool HoldsResource(HMODULE library, LPCWSTR type, UINT id) {
  return library && FindResourceW(library, MAKEINTRESOURCEW(id), type) != nullptr;
}

}  // namespace

DWORD FindDriverDataProblem(LPCWSTR folderText, LPCWSTR datText, LPCWSTR driverName, DriverDataProblem* problem) {
  DriverDataProblem none{};
  if (!problem) problem = &none;
  problem->Fault = DRIVER_DATA_SOUND;
  problem->File[0] = problem->Driver[0] = 0;
  if (!folderText || !datText || !driverName) return DRIVER_DATA_SOUND;
  const std::u16string folder = folderText, dat = datText;
  if (!Exists(dat)) return Found(problem, DRIVER_DATA_DAT_MISSING, dat, driverName);
  const std::u16string paper = Profile(dat, u"Common", u"InitDataFile2");
  if (!IsPlainName(paper)) return Found(problem, DRIVER_DATA_DAT_NO_PAPER_FILE, dat, driverName);
  // Compared without case, as Windows file names are. Without this test the .DAT file itself would
  // be examined as the paper file in the next steps.
  if (lstrcmpiW(paper.c_str(), LeafOf(dat).c_str()) == 0)
    return Found(problem, DRIVER_DATA_DAT_NAMES_ITSELF, dat, driverName);
  if (!Exists(folder + paper)) return Found(problem, DRIVER_DATA_PAPER_MISSING, folder + paper, driverName);
  if (!SoundPaperFile(folder + paper)) return Found(problem, DRIVER_DATA_PAPER_DAMAGED, folder + paper, driverName);
  const std::u16string defaults = Profile(dat, driverName, u"DefaultFile");
  const std::u16string custom = Profile(dat, driverName, u"CustomFile");
  if (!IsPlainName(defaults) || lstrcmpiW(defaults.c_str(), LeafOf(dat).c_str()) == 0)
    return Found(problem, DRIVER_DATA_DAT_NO_DEFAULT_FILE, dat, driverName);
  for (const std::u16string& model : {defaults, custom}) {
    // Only custom can be empty here, as an empty default name was refused above; a driver without
    // a custom file is accepted.
    if (model.empty()) continue;
    if (!Exists(folder + model)) return Found(problem, DRIVER_DATA_MODEL_MISSING, folder + model, driverName);
    if (!HasSections(folder + model)) return Found(problem, DRIVER_DATA_MODEL_DAMAGED, folder + model, driverName);
  }
  return DRIVER_DATA_SOUND;
}

// Only the presence of the block is tested, not the single string: 2014 / 16 and 2013 / 16 are
// both 125, so both tests ask for block 126.
BOOL LibraryHoldsSheetTexts(HMODULE library) {
  // A string table block holds the strings of 16 ids: block id / 16 + 1.
  return HoldsResource(library, RT_STRING, DRIVER_DATA_DOCUMENT_PAGE_TITLE / 16 + 1) &&
         HoldsResource(library, RT_STRING, DRIVER_DATA_DEVICE_PAGE_TITLE / 16 + 1);
}

BOOL LibraryHoldsSheetPages(HMODULE library) {
  return HoldsResource(library, RT_DIALOG, DRIVER_DATA_DOCUMENT_PAGE_TEMPLATE) &&
         HoldsResource(library, RT_DIALOG, DRIVER_DATA_DEVICE_PAGE_TEMPLATE);
}

DWORD FindPrinterDriverDataProblem(LPCWSTR printerName, DriverDataProblem* problem) {
  DriverDataProblem none{};
  if (!problem) problem = &none;
  problem->Fault = DRIVER_DATA_SOUND;
  if (!printerName) return DRIVER_DATA_SOUND;
  std::u16string name = printerName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return DRIVER_DATA_SOUND;
  DWORD needed = 0;
  // This call, with no buffer, is expected to fail and only reports the size needed.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  const bool ok = needed && GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed);
  ClosePrinter(printer);
  if (!ok) return DRIVER_DATA_SOUND;
  // The strings of the structure lie in info as well, so pName and pDriverPath are valid only
  // while that vector lives.
  const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
  if (!di->pName || !di->pDriverPath) return DRIVER_DATA_SOUND;
  // The DriverDatFile is named by the first four characters of the
  // rendering plug-in's file name, in its folder.
  const std::u16string path = di->pDriverPath, leaf = LeafOf(path);
  const std::u16string folder = path.substr(0, path.size() - leaf.size());
  if (leaf.size() < 4) return DRIVER_DATA_SOUND;
  const std::u16string dat = folder + leaf.substr(0, 4) + u".DAT";
  if (FindDriverDataProblem(folder.c_str(), dat.c_str(), di->pName, problem) != DRIVER_DATA_SOUND)
    return problem->Fault;

  static const struct {
    LPCWSTR key, builtIn;
    DWORD missing, damaged;
    BOOL (*holds)(HMODULE);
  } kLibraries[] = {
      {u"StringResDLL", u"ZDHKS%s.DLL", DRIVER_DATA_STRINGS_MISSING, DRIVER_DATA_STRINGS_DAMAGED,
       LibraryHoldsSheetTexts},
      {u"DialogResDLL", u"ZDHKR%s.DLL", DRIVER_DATA_DIALOGS_MISSING, DRIVER_DATA_DIALOGS_DAMAGED,
       LibraryHoldsSheetPages},
  };
  for (const auto& l : kLibraries) {
    const std::u16string file = folder + LibraryName(dat, di->pName, l.key, l.builtIn);
    if (!Exists(file)) return Found(problem, l.missing, file, di->pName);
    // Mapped as data, the library runs no code but can still be searched for resources; the search
    // has to end before FreeLibrary.
    HMODULE library = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const BOOL holds = l.holds(library);
    if (library) FreeLibrary(library);
    if (!holds) return Found(problem, l.damaged, file, di->pName);
  }
  return DRIVER_DATA_SOUND;
}

DWORD FormatDriverDataProblem(const DriverDataProblem* problem, LPCWSTR format, BOOL sentence, LPWSTR out,
                              DWORD outChars) {
  if (!out || !outChars) return 0;
  out[0] = 0;
  if (!problem || problem->Fault == DRIVER_DATA_SOUND || problem->Fault >= DRIVER_DATA_FAULTS) return 0;
  const bool builtIn = !format || !format[0];
  std::u16string pattern = builtIn ? std::u16string(kFaultTexts[problem->Fault]) + kRemedy : std::u16string(format);
  std::u16string text;
  // One pass over the pattern: inserted names are not scanned again, so a %2 within a file name
  // stays as it is. A % before any other character is copied.
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size() && (pattern[i + 1] == u'1' || pattern[i + 1] == u'2')) {
      text += pattern[i + 1] == u'1' ? problem->File : problem->Driver;
      ++i;
    } else {
      text += pattern[i];
    }
  }
  // The built-in texts are written as a tool prints them; a message box
  // shows a sentence. A library's text is shown as it stands.
  if (builtIn && sentence) {
    if (!text.empty() && text[0] >= u'a' && text[0] <= u'z') text[0] = static_cast<char16_t>(text[0] - 32);
    text += u'.';
  }
  // One place is kept for the zero: a text of 80 characters and a buffer of 50 give 49 characters
  // and a return value of 49.
  const DWORD length = static_cast<DWORD>(text.size() < outChars ? text.size() : outChars - 1);
  for (DWORD i = 0; i < length; ++i) out[i] = text[i];
  out[length] = 0;
  return length;
}
