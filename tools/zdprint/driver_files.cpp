/*
 * Finds what in a printer's driver files keeps a job from working and puts it into one text for
 * the user. Each public function asks the spooler for the driver's paths through ReadDriverFiles,
 * runs its checks in a fixed order and returns at the first problem. DamagedDriverFile takes the
 * modules first, then the settings data, and the caches last, because the model cache's name is
 * read from the settings file. Its empty answer, like DamagedModelFile's, also covers a driver
 * that could not be read, while UiPluginProblem returns a text on every path. Nothing is kept
 * between calls.
 */
#include "tools/zdprint/driver_files.h"

#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/driver_data_check.h"

namespace zdprint {

namespace {

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

// The printer's driver: its settings file (the driver folder's file named
// by the first four characters of the rendering plug-in's name and ".DAT",
// ZDHK.DAT), its configuration file (the user-interface plug-in), full
// paths, and the driver's name.
struct DriverFiles {
  // A field stays empty when the spooler gives no such path or name, so callers test a path for
  // emptiness before using it.
  std::u16string name, dataFile, configFile;
};

// Keeps the trailing separator, so a file name can be appended directly and the length of the
// result is where the file name starts. A path without a separator gives an empty folder.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

bool ReadDriverFiles(const std::u16string& printerName, DriverFiles& files) {
  // OpenPrinterW takes a pointer to writable characters, hence the copy of the const name.
  std::u16string name = printerName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return false;
  DWORD needed = 0;
  // The first call only asks for the size. The buffer gets at least one byte, and a size of zero
  // counts as failure.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  const bool ok = needed && GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed);
  ClosePrinter(printer);
  if (!ok) return false;
  // The strings of DRIVER_INFO_2W lie inside the info buffer, so they are copied into files before
  // the buffer goes away.
  const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
  if (di->pName) files.name = di->pName;
  if (di->pDriverPath) {
    const std::u16string path = di->pDriverPath;
    const std::u16string folder = FolderOf(path);
    const std::u16string module = path.substr(folder.size());
    // For example, a rendering plug-in D:\x\ZDHKABCD.DLL gives D:\x\ZDHK.DAT. With a module name
    // shorter than four characters dataFile stays empty, and both Damaged functions then return an
    // empty text.
    if (module.size() >= 4) files.dataFile = folder + module.substr(0, 4) + u".DAT";
  }
  if (di->pConfigFile) files.configFile = di->pConfigFile;
  return true;
}


bool Exists(const std::u16string& path) {
  // A directory of that name counts as absent, and so does a path whose attributes cannot be read
  // for whatever reason.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A missing file, section or key gives an empty string; a value longer than 519 characters is cut
// there.
std::u16string Profile(const std::u16string& file, const char16_t* section, const char16_t* key) {
  WCHAR value[520] = {};
  GetPrivateProfileStringW(section, key, u"", value, 520, file.c_str());
  return value;
}

// The same rule as the driver's: not empty, no drive or stream colon, no
// separator, no "..".
bool IsPlainName(const std::u16string& name) {
  // The name is appended to the driver folder, so these tests keep the result inside it. The test
  // for two dots is strict: a..b.dll is refused too, though it names no parent folder.
  return !name.empty() && name.find_first_of(u":\\/") == std::u16string::npos &&
         name.find(u"..") == std::u16string::npos;
}

// Where a model cache keeps the driver's name twice: in the record's
// capabilities (64 characters and an end) and in its defaults (127 and an
// end), the record starting after the 4-byte size word.
constexpr DWORD kCapsNameOffset = 4 + 18, kCapsNameChars = 65;
// These offsets count from the start of the file: the first name occupies bytes 22 to 151, the
// second bytes 2004 to 2259.
constexpr DWORD kDefaultsNameOffset = 4 + 2000, kDefaultsNameChars = 128;

// The name in its field; false when it does not end inside the field.
bool NameAt(const std::vector<BYTE>& bytes, DWORD offset, DWORD chars, std::u16string& name) {
  name.clear();
  for (DWORD i = 0; i < chars && offset + 2 * i + 1 < bytes.size(); ++i) {
    // Characters are stored low byte first: the bytes 5A 00 make the letter Z. Building them
    // bytewise also avoids any need for alignment.
    const char16_t c = static_cast<char16_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
    if (!c) return true;
    name.push_back(c);
  }
  return false;
}

// Folds only the ASCII letters a to z; other characters must match exactly. Equal lengths are
// required first, which keeps the index valid for both strings.
bool SameNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// A cache is one block whose first 32-bit word is its own size; a model
// cache's record names one driver in both of its parts.
bool SoundCache(const std::u16string& path, bool modelCache) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  // A file over 1 MiB is not read at all: the buffer stays empty, and the test below then fails
  // just as it does for an empty file.
  std::vector<BYTE> bytes(high == 0 && size <= (1u << 20) ? size : 0);
  DWORD read = 0;
  // The order matters: the size must be at least 4 before the size word is touched. A file of 2260
  // bytes must start with D4 08 00 00, as 0x08D4 is 2260.
  bool ok = !bytes.empty() && ReadFile(file, bytes.data(), size, &read, nullptr) && read == size && size >= 4 &&
            (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24) == size;
  CloseHandle(file);
  if (ok && modelCache) {
    // The second name field ends at 2004 + 256 = 2260, so a shorter model cache cannot hold the
    // whole record part checked here.
    if (size < kDefaultsNameOffset + 2 * kDefaultsNameChars) return false;
    std::u16string caps, defaults;
    // The first field has room for 64 characters, so the second name is cut to 64 before
    // comparing. A driver name of 70 characters therefore still matches its shortened copy.
    ok = NameAt(bytes, kCapsNameOffset, kCapsNameChars, caps) &&
         NameAt(bytes, kDefaultsNameOffset, kDefaultsNameChars, defaults) && !caps.empty() &&
         SameNoCase(caps, defaults.substr(0, kCapsNameChars - 1));
  }
  return ok;
}

// Existence is tested before soundness, because SoundCache also returns false for a file that is
// not there, and that should be reported as missing.
std::string MissingOrDamaged(const std::u16string& path, const std::string& what, bool sound) {
  if (!Exists(path)) return what + " " + Utf8(path) + " is missing";
  if (!sound) return what + " " + Utf8(path) + " is damaged";
  return {};
}

}  // namespace

std::string DamagedDriverFile(const std::u16string& printerName) {
  DriverFiles files;
  if (!ReadDriverFiles(printerName, files) || files.dataFile.empty()) return {};
  const std::u16string folder = FolderOf(files.dataFile);

  // The outside modules the rendering plug-in loads by the printer data's names.
  {
    std::u16string name = printerName;
    HANDLE printer = nullptr;
    // ReadDriverFiles has closed its own handle. If the printer does not open this time, the
    // module checks are skipped and the file checks below still run.
    if (OpenPrinterW(name.data(), &printer, nullptr)) {
      std::string problem;
      // Each module's name and the entry points the rendering plug-in
      // binds from it before a job can start (none checked for SuperColor,
      // which a job goes on without).
      static const struct {
        const char16_t* value;
        const char* kind;
        std::vector<const char*> entries;
      } kModules[] = {
          {u"ColorModule3", "the colour module",
           {"CopyColorTransformMToH", "FreeColorTransform", "TranslateColors", "TranslateRGBBitmapBits",
            "TranslateRGBBitmapToBinary", "TranslateStretchRGBBitmapToBinary",
            "TranslateStretchRGBBitmapToGrayBinary"}},
          {u"SuperColor3", "the SuperColor module", {}},
          {u"CompressModule3", "the compression module", {"JBIGlibInitEncode", "JBIGlibDoEncode", "JBIGlibEndEncode"}},
      };
      for (const auto& m : kModules) {
        std::u16string value(m.value);
        DWORD type = 0, needed = 0;
        WCHAR text[520] = {};
        // The size passed leaves the last character of the zeroed buffer untouched, so the text is
        // terminated even if the stored value is not. A value that is absent, or does not fit in
        // the 1038 bytes, is passed over without a message.
        if (GetPrinterDataW(printer, value.data(), &type, reinterpret_cast<LPBYTE>(text), sizeof text - 2,
                            &needed) != ERROR_SUCCESS)
          continue;
        const std::string where = "the printer data value " + Utf8(value) + " of the printer";
        const std::string fix = ": set it to the file name of " + std::string(m.kind) + " in the driver folder " +
                                Utf8(folder) + " (a REG_SZ value), or install the printer again";
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
          problem = where + " is not text (a value of type " +
                    (type == REG_DWORD ? std::string("REG_DWORD") : std::to_string(type)) + ")" + fix;
          break;
        }
        if (needed % 2) {
          problem = where + " is not text (" + std::to_string(needed) +
                    " bytes, an odd number, so no whole UTF-16 text)" + fix;
          break;
        }
        const std::u16string module(text);
        if (!IsPlainName(module))
          problem = "the printer data value " + Utf8(value) + " names the module \"" + Utf8(module) +
                    "\", which is refused: a module is loaded only by a plain file name from the driver folder";
        else if (!Exists(folder + module))
          problem = "the printer data value " + Utf8(value) + " names the module " + Utf8(module) +
                    ", which is not in the driver folder " + Utf8(folder);
        else if (!m.entries.empty()) {
          // Reached only for a plain name whose file exists, so the load is by path from the
          // driver folder. It runs the module's own start-up code in this process.
          HMODULE loaded = LoadLibraryW((folder + module).c_str());
          const char* missing = nullptr;
          if (loaded) {
            for (const char* entry : m.entries)
              if (!GetProcAddress(loaded, entry)) {
                // Points at a string of kModules, not into the library, so it may be used after
                // FreeLibrary.
                missing = entry;
                break;
              }
            FreeLibrary(loaded);
          }
          if (!loaded)
            problem = "the printer data value " + Utf8(value) + " names the module " + Utf8(module) +
                      ", which cannot be loaded" + fix;
          else if (missing)
            problem = "the printer data value " + Utf8(value) + " names the module " + Utf8(module) +
                      ", which is not " + m.kind + " (it has no " + missing + ")" + fix;
        }
        // Leaves the loop instead of returning, so that the printer handle is closed first.
        if (!problem.empty()) break;
      }
      ClosePrinter(printer);
      if (!problem.empty()) return problem;
    }
  }

  // The settings, paper and model files: the check and the texts the
  // property sheets and the machine tool share.
  const std::u16string& dat = files.dataFile;
  DriverDataProblem damage;
  if (FindDriverDataProblem(folder.c_str(), dat.c_str(), files.name.c_str(), &damage) != DRIVER_DATA_SOUND) {
    WCHAR text[1024];
    FormatDriverDataProblem(&damage, nullptr, FALSE, text, 1024);
    return Utf8(text);
  }
  const std::u16string defaults = Profile(dat, files.name.c_str(), u"DefaultFile");
  std::string problem;

  WCHAR data[MAX_PATH] = {};
  // Without the common data folder the caches cannot be located, so nothing is said about them.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data))) return {};
  const std::u16string caches = std::u16string(data) + u"\\Morvane\\Drv\\ZDHK\\";
  // The extension of the default file's name is replaced: ABC.DAT gives ABC.cah.
  const std::u16string modelCache = defaults.substr(0, defaults.find_last_of(u'.')) + u".cah";
  for (const std::u16string& cache : {std::u16string(u"ZDHKSCRN.cah"), modelCache}) {
    // Only the second name gets the comparison of driver names; the screen cache is checked for
    // its size word alone.
    problem = MissingOrDamaged(caches + cache, "the cache", SoundCache(caches + cache, cache == modelCache));
    if (!problem.empty())
      return problem + " (the user-interface plug-in rewrites it from the driver's settings files: open the "
                       "printer's properties, or delete the file, and print again)";
  }
  return {};
}

std::string DamagedModelFile(const std::u16string& printerName) {
  DriverFiles files;
  if (!ReadDriverFiles(printerName, files) || files.dataFile.empty()) return {};
  DriverDataProblem damage;
  const DWORD fault =
      FindDriverDataProblem(FolderOf(files.dataFile).c_str(), files.dataFile.c_str(), files.name.c_str(), &damage);
  // Other faults give an empty text here, so an empty answer speaks for the model's files only,
  // not for all the driver data.
  if (fault != DRIVER_DATA_MODEL_MISSING && fault != DRIVER_DATA_MODEL_DAMAGED) return {};
  WCHAR text[1024];
  FormatDriverDataProblem(&damage, nullptr, FALSE, text, 1024);
  return Utf8(text);
}

std::string UiPluginProblem(const std::u16string& printerName) {
  DriverFiles files;
  if (!ReadDriverFiles(printerName, files)) return "the printer's driver cannot be read";
  if (files.configFile.empty()) return "the printer's driver names no user-interface plug-in";
  const std::string plugin = "the user-interface plug-in " + Utf8(files.configFile);
  if (!Exists(files.configFile)) return plugin + " is missing";
  // Clears any error left by an earlier call, so that an old number does not end up in the
  // message.
  SetLastError(ERROR_SUCCESS);
  HMODULE ui = LoadLibraryW(files.configFile.c_str());
  if (!ui) return plugin + " cannot be loaded (error " + std::to_string(GetLastError()) + ")";
  const bool entry = GetProcAddress(ui, "DrvConvertDevMode") != nullptr;
  FreeLibrary(ui);
  if (!entry) return plugin + " has no DrvConvertDevMode";
  // Reached by elimination: the file exists, loads and has the export. DrvConvertDevMode is not
  // called here, so the caller must already know that no default DEVMODE came back.
  return plugin + " gives no default DEVMODE";
}

}  // namespace zdprint
