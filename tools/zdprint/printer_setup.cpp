// The module names of printer data, stored as the printer's installation
// stores them.
#include "tools/zdprint/printer_setup.h"

#include "platform/devmode.h"
#include "platform/errors.h"
#include "platform/module.h"
#include "platform/spooler.h"

namespace zdprint {

namespace {

// Fills in the module names a printer's stored data lacks, and fetches the driver's own default
// DEVMODE. The two functions are independent: each opens the printer by name and closes its handle
// itself. The first walks the table below and writes only what is absent. The second goes from the
// spooler's driver record to the driver's configuration DLL and asks that DLL for the structure.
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
    // With no buffer this only probes: a stored value gives some status other than
    // ERROR_FILE_NOT_FOUND, so only that status leads to a write.
    DWORD status = GetPrinterDataW(printer, value.data(), &type, nullptr, 0, &needed);
    if (status != ERROR_FILE_NOT_FOUND) continue;  // already named
    std::u16string file(m.file);
    // The size is in bytes and includes the terminating null: a 12-character name gives (12 + 1) *
    // 2 = 26.
    status = SetPrinterDataW(printer, value.data(), REG_SZ,
                             reinterpret_cast<LPBYTE>(file.data()),
                             static_cast<DWORD>((file.size() + 1) * sizeof(char16_t)));
    if (status != ERROR_SUCCESS) {
      error = "cannot store the printer data value of the module " + std::string(file.begin(), file.end()) +
              " (error " + std::to_string(status) + ")";
      ok = false;
      break;
    }
  }
  ClosePrinter(printer);
  return ok;
}

std::vector<BYTE> DriverDefaultDevMode(const std::u16string& printerName) {
  std::u16string name = printerName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return {};
  DWORD needed = 0;
  // Called without a buffer just to learn the size; it is expected to fail, so `needed` is tested
  // instead of the result.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  std::u16string config;
  if (needed && GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed)) {
    const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
    if (di->pConfigFile) config = di->pConfigFile;
  }
  ClosePrinter(printer);
  if (config.empty()) return {};
  HMODULE ui = LoadLibraryW(config.c_str());
  if (!ui) return {};
  typedef BOOL(WINAPI * PFN_DrvConvertDevMode)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
  auto convert = reinterpret_cast<PFN_DrvConvertDevMode>(GetProcAddress(ui, "DrvConvertDevMode"));
  std::vector<BYTE> devmode;
  if (convert) {
    constexpr DWORD kDriverDefault = 0x04;  // CDM_DRIVER_DEFAULT
    LONG size = 0;
    convert(name.data(), nullptr, nullptr, &size, kDriverDefault);
    // Compared as signed numbers, so a negative size, or the 0 it started with, ends in an empty
    // result and not in a huge resize.
    if (size >= static_cast<LONG>(sizeof(DEVMODEW))) {
      devmode.resize(static_cast<size_t>(size));
      if (!convert(name.data(), nullptr, reinterpret_cast<PDEVMODEW>(devmode.data()), &size, kDriverDefault))
        devmode.clear();
    }
  }
  // `convert` points into this DLL, so it is unloaded only after the last call.
  FreeLibrary(ui);
  return devmode;
}

}  // namespace zdprint
