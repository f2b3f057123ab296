// The module names of printer data, stored as the printer's installation
// stores them; the model's papers and the note on a replaced paper.
#include "tools/common/printer_setup.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/devmode.h"
#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/gdi/dc.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"

namespace zdprint {

namespace {

// A printer data value and the file name stored under it when the printer lacks it.
struct ModuleValue {
  const char16_t* value;
  const char16_t* file;
};
// The driver's file names of the colour module, the second colour module and
// the JBIG library.
constexpr ModuleValue kModuleValues[] = {
    {u"ColorModule3", u"ZDHGCMSU.DLL"},
    {u"SuperColor3", u"ZDHGCSCU.DLL"},
    {u"CompressModule3", u"ZDHKSQMU.DLL"},
};

}  // namespace

bool NameOutsideModules(const std::u16string& printerName, std::string& error) {
  std::u16string name = printerName;
  PRINTER_DEFAULTSW defaults{};
  // Storing printer data needs more than the access a plain open gives.
  defaults.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, &defaults)) {
    error = "cannot open the printer to name its modules (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  bool ok = true;
  for (const ModuleValue& m : kModuleValues) {
    std::u16string value(m.value);
    DWORD type = 0, needed = 0;
    // Asks without a buffer, only to learn whether the value exists: one that is there answers
    // ERROR_MORE_DATA, a missing one ERROR_FILE_NOT_FOUND. Only the latter leads to a write.
    DWORD status = GetPrinterDataW(printer, value.data(), &type, nullptr, 0, &needed);
    if (status != ERROR_FILE_NOT_FOUND) continue;  // already named
    std::u16string file(m.file);
    // The size is in bytes and includes the terminator: "ZDHGCMSU.DLL" has 12 characters and is
    // stored as 26 bytes.
    status = SetPrinterDataW(printer, value.data(), REG_SZ,
                             reinterpret_cast<LPBYTE>(file.data()),
                             static_cast<DWORD>((file.size() + 1) * sizeof(char16_t)));
    if (status != ERROR_SUCCESS) {
      error = "cannot store the printer data value of the module " + std::string(file.begin(), file.end()) +
              " (error " + std::to_string(status) + ")";
      ok = false;
      // Values stored before the failure stay; a later call finds them present and goes on with
      // the missing ones. The printer is still closed below.
      break;
    }
  }
  ClosePrinter(printer);
  return ok;
}

namespace {

// The printer's user-interface plug-in, loaded; null when it cannot be.
HMODULE LoadUiPlugin(const std::u16string& printerName) {
  // OpenPrinterW takes a writable string, hence the copy.
  std::u16string name = printerName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return nullptr;
  // The message is dropped, as the callers here only turn a null module into an empty result. A
  // module returned must be released by the caller with FreeLibrary.
  std::string error;
  HMODULE plugin = LoadPrinterPlugin(printer, error);
  ClosePrinter(printer);
  return plugin;
}

}  // namespace

HMODULE LoadPrinterPlugin(HANDLE printer, std::string& error) {
  DWORD needed = 0;
  // This first call is meant to fail and only tells the size; `needed` staying 0 means there is no
  // driver information to read.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  const auto* driver = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
  // The order of the tests matters: the driver's fields hold something only after the second call
  // has filled the buffer. The file name points into `info`, so it is used before that buffer
  // goes.
  if (!needed || !GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed) || !driver->pConfigFile ||
      !*driver->pConfigFile) {
    error = "the printer's driver names no user-interface plug-in";
    return nullptr;
  }
  HMODULE plugin = LoadLibraryW(driver->pConfigFile);
  if (!plugin) error = "cannot load the plug-in " + platform::ToUtf8(driver->pConfigFile);
  return plugin;
}

// Asks the plug-in for the number of papers, then for codes, sizes and names in three parallel
// arrays, and joins them by index. The result is empty unless all three answers agree with the
// count.
std::vector<ModelPaper> ModelPapers(const std::u16string& printerName) {
  std::vector<ModelPaper> papers;
  HMODULE ui = LoadUiPlugin(printerName);
  if (!ui) return papers;
  typedef DWORD(WINAPI * PFN_DrvDeviceCapabilities)(HANDLE, LPWSTR, WORD, void*, PDEVMODEW);
  auto caps = reinterpret_cast<PFN_DrvDeviceCapabilities>(GetProcAddress(ui, "DrvDeviceCapabilities"));
  std::u16string name = printerName;
  HANDLE printer = nullptr;
  if (caps && OpenPrinterW(name.data(), &printer, nullptr)) {
    constexpr WORD kPapers = 2, kPaperSize = 3, kPaperNames = 16;  // DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES
    const DWORD count = caps(printer, name.data(), kPapers, nullptr, nullptr);
    // 0xFFFFFFFF is the -1 by which a capability query reports failure. The upper limit keeps a
    // wrong answer from leading to huge arrays.
    if (count != 0 && count != 0xFFFFFFFFu && count < 4096) {
      std::vector<WORD> codes(count);
      std::vector<POINTL> sizes(count);
      std::vector<char16_t> names(size_t(count) * 64);
      const bool read = caps(printer, name.data(), kPapers, codes.data(), nullptr) == count &&
                        caps(printer, name.data(), kPaperSize, sizes.data(), nullptr) == count &&
                        caps(printer, name.data(), kPaperNames, names.data(), nullptr) == count;
      for (DWORD i = 0; read && i < count; ++i) {
        ModelPaper paper;
        paper.code = codes[i];
        paper.width = sizes[i].x;
        paper.length = sizes[i].y;
        // Each name has a field of 64 characters, so the third begins at index 128. A name that
        // fills its field has no terminator, which is why the loop also stops at 64. Characters
        // beyond ASCII become '?'.
        for (size_t c = 0; c < 64 && names[i * 64 + c]; ++c) {
          const char16_t ch = names[i * 64 + c];
          paper.name.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
        }
        papers.push_back(paper);
      }
    }
    ClosePrinter(printer);
  }
  // The papers hold their own copies of the names, so the module can go now.
  FreeLibrary(ui);
  return papers;
}

std::vector<BYTE> DriverDefaultDevMode(const std::u16string& printerName) {
  std::u16string name = printerName;
  HMODULE ui = LoadUiPlugin(printerName);
  if (!ui) return {};
  typedef BOOL(WINAPI * PFN_DrvConvertDevMode)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
  auto convert = reinterpret_cast<PFN_DrvConvertDevMode>(GetProcAddress(ui, "DrvConvertDevMode"));
  std::vector<BYTE> devmode;
  if (convert) {
    constexpr DWORD kDriverDefault = 0x04;  // CDM_DRIVER_DEFAULT
    LONG size = 0;
    // The first call has no output buffer and only asks for the size, which the second call then
    // fills.
    convert(name.data(), nullptr, nullptr, &size, kDriverDefault);
    // Anything smaller than the public DEVMODEW cannot be a whole one, so the result stays empty.
    if (size >= static_cast<LONG>(sizeof(DEVMODEW))) {
      devmode.resize(static_cast<size_t>(size));
      if (!convert(name.data(), nullptr, reinterpret_cast<PDEVMODEW>(devmode.data()), &size, kDriverDefault))
        devmode.clear();
    }
  }
  FreeLibrary(ui);
  return devmode;
}

}  // namespace zdprint

namespace zdprint {

// Measures the sheet the DC really has and looks for it among the model's papers. `asked` is the
// paper with the wanted code, `used` the first one whose size matches the sheet; the note is built
// from whichever of the two were found.
std::string PaperNote(const std::u16string& printerName, const std::string& printer, int code, HDC hdc,
                      int fitOnto) {
  const int dpiX = GetDeviceCaps(hdc, LOGPIXELSX), dpiY = GetDeviceCaps(hdc, LOGPIXELSY);
  // These are the pixels of the whole sheet, not of the printable area. An inch is 254 tenths of a
  // millimetre: 4961 pixels at 600 dpi give (1260094 + 300) / 600 = 2100, which is 210.0 mm.
  const int pxW = GetDeviceCaps(hdc, PHYSICALWIDTH), pxH = GetDeviceCaps(hdc, PHYSICALHEIGHT);
  if (dpiX <= 0 || dpiY <= 0 || pxW <= 0 || pxH <= 0) return {};
  // The device's paper in 0.1 mm.
  const int w = static_cast<int>((pxW * 254LL + dpiX / 2) / dpiX), h = static_cast<int>((pxH * 254LL + dpiY / 2) / dpiY);
  // Within 0.3 mm, or 0.5 % of the side: a page fitted onto another paper
  // is a scaled device page, whose pixels and resolution round apart.
  auto fits = [&](const ModelPaper& p) {
    // For a side of 2970 a difference of 14 still passes, as 14 * 200 = 2800, and 15 does not. The
    // fixed 3 only decides for sides under 800.
    auto near = [](int a, int b) {
      const int d = a > b ? a - b : b - a;
      return d <= 3 || d * 200 <= (a > b ? a : b);
    };
    // The sides are also compared crosswise, so a landscape page matches its paper.
    return (near(p.width, w) && near(p.length, h)) || (near(p.width, h) && near(p.length, w));
  };
  const std::vector<ModelPaper> papers = ModelPapers(printerName);
  if (papers.empty()) return {};  // a driver that does not tell its papers
  const ModelPaper* asked = nullptr;
  const ModelPaper* used = nullptr;
  for (const ModelPaper& p : papers) {
    if (p.code == code && !asked) asked = &p;
    // The custom sizes' rows carry a size of their own, not a paper's.
    if (!used && p.code != 256 && p.code != 263 && p.code != 264 && fits(p)) used = &p;
  }
  // The sheet is the paper asked for, so there is nothing to tell unless the page is then fitted
  // onto another one. An output code the model does not list gives no note either.
  if (asked && fits(*asked)) {
    if (!fitOnto || fitOnto == code) return {};
    for (const ModelPaper& p : papers)
      if (p.code == fitOnto)
        return "the driver fits paper " + std::to_string(code) + " (" + asked->name + ") onto " + p.name +
               ", as the printer's fit to page says";
    return {};
  }
  // A code of a user paper that the model does not know is printed as a
  // custom size of the DEVMODE's width and length, not as a paper of its.
  if (!asked && code >= 276) used = nullptr;
  char size[64];
  // The shorter side comes first whatever the orientation: 2970 by 2100 reads "210.0 x 297.0 mm".
  snprintf(size, sizeof size, "%d.%d x %d.%d mm", std::min(w, h) / 10, std::min(w, h) % 10, std::max(w, h) / 10,
           std::max(w, h) % 10);
  // An unknown code 300 reads "the driver replaced paper 300, which P does not have, by a custom
  // size of 210.0 x 297.0 mm", P being `printer`; the comma at the end of that phrase closes the
  // clause.
  std::string what = asked ? "paper " + std::to_string(code) + " (" + asked->name + ")"
                           : "paper " + std::to_string(code) + ", which " + printer + " does not have,";
  std::string on = used ? used->name + " (" + size + ")" : "a custom size of " + std::string(size);
  return "the driver replaced " + what + " by " + on;
}

}  // namespace zdprint
