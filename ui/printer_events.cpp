// DrvPrinterEvent, DrvDriverEvent, DrvUpgradePrinter and DevQueryPrintEx,
// and the printer set-up they run.
#include "ui/printer_events.h"

#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "settings/capability_file.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/installed_options.h"
#include "settings/model_database.h"
#include "settings/number_text.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "ui/pages/font_substitution_dialog.h"
#include "ui/controls/printer_setup.h"

namespace {

constexpr const WCHAR* kDataSubFolder = u"\\Morvane\\Drv\\ZDHK";
constexpr const WCHAR* kInstallerFile = u"VEKOPT.DAT";
constexpr const WCHAR* kPrinterDataMarker = u"PrinterData";
constexpr UINT kDefaultFontString = 3300;
constexpr DWORD kDefaultFontChars = 64;
// [General] module names are read up to 40 characters.
constexpr DWORD kModuleNameChars = 41;
constexpr DWORD kCcmPathChars = 520;
constexpr LONG kDefaultFreeMemory = 3696;

DWORD PlatformMajor() {
  DWORD major = 0, minor = 0, build = 0;
  GetPlatformVersion(&major, &minor, &build);
  return major;
}

// The driver's data folder, made with its parents.
void MakeDataFolder() {
  WCHAR folder[MAX_PATH + 32];
  if (PlatformMajor() > 5) {
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return;
    if (lstrlenW(folder) + lstrlenW(kDataSubFolder) >= static_cast<int>(sizeof folder / sizeof folder[0])) return;
    lstrcatW(folder, kDataSubFolder);
  } else if (!GetWindowsDirectoryW(folder, MAX_PATH)) {
    return;
  }
  SHCreateDirectoryExW(nullptr, folder, nullptr);
}

DWORD SetDword(HANDLE printer, LPCWSTR name, DWORD value) {
  return SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                         sizeof value);
}

// A text value with its terminating null character.
DWORD SetText(HANDLE printer, LPCWSTR name, LPCWSTR text) {
  return SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_SZ,
                         reinterpret_cast<LPBYTE>(const_cast<LPWSTR>(text)),
                         static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR)));
}

// The printer was set up before: its "PrinterData" value is the REG_DWORD 1
// that the set-up writes last. Anything else (missing, another type or
// size, another number) means the set-up did not finish.
bool PrinterDataWritten(HANDLE printer) {
  DWORD type = 0, value = 0, needed = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(kPrinterDataMarker), &type,
                             reinterpret_cast<LPBYTE>(&value), sizeof value, &needed);
  return rc == ERROR_SUCCESS && type == REG_DWORD && needed == sizeof value && value == 1;
}

// A [General] module name read with the model's section first, else the
// built-in name.
void ModuleName(DWORD number, LPCWSTR driverName, LPCWSTR builtIn, LPWSTR out) {
  if (!ReadGeneralSetting(number, driverName, out, kModuleNameChars)) lstrcpynW(out, builtIn, kModuleNameChars);
}

// String 3300 of the driver's string library, the printer's default font.
void DefaultFontName(LPCWSTR driverName, LPWSTR out) {
  out[0] = 0;
  WCHAR folder[MAX_PATH], name[MAX_PATH], path[MAX_PATH];
  if (!GetDriverFolder(folder, MAX_PATH, nullptr) ||
      !ReadGeneralSettingOrDefault(GENERAL_STRING_RES_DLL, driverName, name, MAX_PATH) ||
      !JoinFolderAndFile(folder, name, path, MAX_PATH))
    return;
  HMODULE library = OpenResourceLibrary(path);
  if (!library) return;
  LoadResourceString(library, kDefaultFontString, out, static_cast<INT>(kDefaultFontChars));
  FreeResourceLibrary(library);
}

// The capability section's "SuperColor" key as a number (0 when missing).
bool HasSuperColor(HANDLE printer, LPCWSTR driverName) {
  WCHAR value[32];
  if (!ReadCapabilityKey(printer, driverName, u"SuperColor", value, 32)) return false;
  return ParseSignedDecimal(value) != 0;
}

// Writes the printer data values the rendering plug-in reads; "PrinterData"
// goes last, once every other value is in, so that a set-up that failed
// half-way is done again. FALSE when a write failed.
bool WritePrinterDataValues(HANDLE printer, const PRINTER_INFO_2W* info, const ModelCaps* caps) {
  LPCWSTR driver = info->pDriverName;
  LONG memory = caps && caps->availableMemory > 0 ? caps->availableMemory : kDefaultFreeMemory;
  DWORD direct = caps && (caps->modelFeatures & MODEL_FEATURE_DIRECT_RASTER) ? 2 : 0;
  if (SetDword(printer, u"FreeMem", static_cast<DWORD>(memory)) != ERROR_SUCCESS ||
      SetDword(printer, u"DirectRaster", direct) != ERROR_SUCCESS)
    return false;
  WCHAR font[kDefaultFontChars + 1];
  DefaultFontName(driver, font);
  if (SetText(printer, u"DefaultFont", font) != ERROR_SUCCESS) return false;

  struct ModuleValue {
    LPCWSTR value;
    DWORD number;
    LPCWSTR builtIn;
    bool superColor;
  };
  static const ModuleValue kModules[] = {
      {u"ColorModule2", GENERAL_COLOR_MODULE_KERNEL_MODE_FILE, u"ZDHGCMSK.DLL", false},
      {u"ColorModule3", GENERAL_COLOR_MODULE_USER_MODE_FILE, u"ZDHGCMSU.DLL", false},
      {u"SuperColor2", GENERAL_SUPER_COLOR_KERNEL_MODE_FILE, u"ZDHGCSCK.DLL", true},
      {u"SuperColor3", GENERAL_SUPER_COLOR_USER_MODE_FILE, u"ZDHGCSCU.DLL", true},
      {u"CompressModule2", GENERAL_JBIG_NT4, u"ZDHKSQMK.DLL", false},
      {u"CompressModule3", GENERAL_JBIG_W2K, u"ZDHKSQMU.DLL", false},
  };
  const bool superColor = HasSuperColor(printer, driver);
  for (const ModuleValue& m : kModules) {
    if (m.superColor && !superColor) continue;
    WCHAR name[kModuleNameChars];
    ModuleName(m.number, driver, m.builtIn, name);
    if (SetText(printer, m.value, name) != ERROR_SUCCESS) return false;
  }
  return SetDword(printer, kPrinterDataMarker, 1) == ERROR_SUCCESS;
}

// Writes one installed option as printer data and into the printer's
// ", Device Option" section of the settings INI; FALSE when the printer
// data write failed.
bool WriteInstalledOption(HANDLE printer, LPCWSTR printerName, LPCWSTR key, WORD value) {
  if (SetDword(printer, key, value) != ERROR_SUCCESS) return false;
  WCHAR section[MAX_PATH + 32], text[16];
  if (BuildDeviceOptionSection(printerName, section, MAX_PATH + 32) && GetDriverSettingsIni()[0]) {
    wsprintfW(text, u"%d", static_cast<int>(value));
    WritePrivateProfileStringW(section, key, text, GetDriverSettingsIni());
  }
  return true;
}

// What DrvPrinterEvent does at installation (and, before platform version
// 6, at a cache refresh) once the printer is open.
void SetUpOpenPrinter(HANDLE printer) {
  PRINTER_INFO_2W* info = GetPrinterInfo2(printer);
  if (info && (info->Attributes & PRINTER_ATTRIBUTE_SHARED)) InstallDensityService(info, 1);
  if (info) GlobalFree(info);
  InitializePrinter(printer);
  info = GetPrinterInfo2(printer);
  if (!info) return;
  GetModelCaps(info->pDriverName);
  CopyInstallerOptions(printer, info);
  GlobalFree(info);
}

}  // namespace

BOOL InstalledOptionsFromBits(UINT installed, WORD* deviceOption, WORD* sourceOption) {
  if (installed == 0 || installed > 0xFF) return FALSE;
  WORD device = 0;
  if (installed & 0x80) device |= DEVICE_OPTION_HDD;
  if (installed & 0x20) device |= DEVICE_OPTION_DUPLEX;
  if (installed & 0x40) device |= DEVICE_OPTION_FINISHER;
  WORD trays = 0;
  while (trays < 4 && (installed & (1u << trays))) ++trays;
  if (deviceOption) *deviceOption = device;
  if (sourceOption) *sourceOption = trays;
  return TRUE;
}

void CopyInstallerOptions(HANDLE printer, const PRINTER_INFO_2W* info) {
  if (!info || !info->pPrinterName || !info->pPrinterName[0]) return;
  WCHAR windows[MAX_PATH], path[MAX_PATH + 16];
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  wsprintfW(path, u"%s\\%s", windows, kInstallerFile);
  UINT installed = GetPrivateProfileIntW(info->pPrinterName, u"Installed", 0, path);
  WORD device = 0, source = 0;
  if (!InstalledOptionsFromBits(installed, &device, &source)) return;
  if (WriteInstalledOption(printer, info->pPrinterName, u"DeviceOption", device))
    WriteInstalledOption(printer, info->pPrinterName, u"SourceOption", source);
}

INT InitializePrinter(HANDLE printer) {
  MakeDataFolder();
  PRINTER_INFO_2W* info = GetPrinterInfo2(printer);
  if (!info) return 0;
  RefreshModelDatabase(info->pDriverName, nullptr, TRUE);
  GetModelCaps(info->pDriverName);
  GlobalFree(info);

  // The settings INI exists from here on (removing a section that is not
  // there writes the file).
  WritePrivateProfileStringW(u"Dummy", nullptr, nullptr, GetDriverSettingsIni());
  // Models with resident fonts: the font substitution table's defaults.
  {
    PRINTER_INFO_2W* fonts = GetPrinterInfo2(printer);
    if (!fonts) return 0;
    const INT written = WriteDefaultFontSubstitutions(printer, fonts->pDriverName);
    GlobalFree(fonts);
    if (!written) return 0;
  }
  GrantEveryoneReadWrite(GetDriverSettingsIni());
  info = GetPrinterInfo2(printer);
  if (!info) return 0;
  WCHAR ccm[kCcmPathChars];
  GetCcmInfoFile(printer, info->pDriverName, ccm, kCcmPathChars);
  const int length = lstrlenW(ccm);
  if (length > 3 && lstrcmpiW(ccm + length - 4, u".CCM") == 0) GrantEveryoneReadWrite(ccm);

  if (PrinterDataWritten(printer)) {
    GlobalFree(info);
    return 0;
  }
  const ModelCaps* caps = GetModelCaps(info->pDriverName);
  bool written = WritePrinterDataValues(printer, info, caps);
  GlobalFree(info);
  if (!written) return 0;
  if (PlatformMajor() == 4) InstallPrintProcessorNt4(printer);
  return 1;
}

DRIVER_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD, LPARAM) {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  switch (DriverEvent) {
    case PRINTER_EVENT_ATTRIBUTES_CHANGED: {
      if (!OpenPrinterW(pPrinterName, &printer, &all)) return TRUE;
      PRINTER_INFO_2W* info = GetPrinterInfo2(printer);
      if (info && (info->Attributes & PRINTER_ATTRIBUTE_SHARED)) InstallDensityService(info, 1);
      if (info) GlobalFree(info);
      ClosePrinter(printer);
      return TRUE;
    }
    case PRINTER_EVENT_CACHE_REFRESH: {
      if (PlatformMajor() >= 6) return TRUE;
      HMODULE spooler = LoadLibraryW(u"spoolss.dll");
      using RevertProc = HANDLE(WINAPI*)(void);
      using ImpersonateProc = BOOL(WINAPI*)(HANDLE);
      auto revert = spooler ? reinterpret_cast<RevertProc>(GetProcAddress(spooler, "RevertToPrinterSelf")) : nullptr;
      auto impersonate =
          spooler ? reinterpret_cast<ImpersonateProc>(GetProcAddress(spooler, "ImpersonatePrinterClient")) : nullptr;
      if (!revert || !impersonate) {
        if (spooler) FreeLibrary(spooler);
        return FALSE;
      }
      HANDLE token = revert();
      if (OpenPrinterW(pPrinterName, &printer, nullptr)) {
        SetUpOpenPrinter(printer);
        ClosePrinter(printer);
      }
      if (token) impersonate(token);
      FreeLibrary(spooler);
      return TRUE;
    }
    case PRINTER_EVENT_INITIALIZE:
      if (OpenPrinterW(pPrinterName, &printer, &all)) {
        SetUpOpenPrinter(printer);
        ClosePrinter(printer);
      }
      return TRUE;
    default:
      return TRUE;
  }
}

DRIVER_EXPORT BOOL WINAPI DrvDriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM) {
  if (dwDriverEvent != DRIVER_EVENT_DELETE || !pDriverInfo) return TRUE;
  if (dwLevel == 2 || dwLevel == 3) {
    RemoveDensityService(reinterpret_cast<const DRIVER_INFO_2W*>(pDriverInfo));
  } else if (dwLevel == 1) {
    // A DRIVER_INFO_1 holds the name alone.
    DRIVER_INFO_2W info{};
    info.pName = reinterpret_cast<const DRIVER_INFO_1W*>(pDriverInfo)->pName;
    RemoveDensityService(&info);
  }
  return TRUE;
}

DRIVER_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD dwLevel, LPBYTE pDriverUpgradeInfo) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  auto* upgrade = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(pDriverUpgradeInfo);
  if (dwLevel != 1 || !upgrade || !upgrade->pPrinterName || !OpenPrinterW(upgrade->pPrinterName, &printer, &all)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The new driver's data is read afresh: the process-wide database goes
  // and so do both cache files, which the set-up then rebuilds.
  auto* driver = reinterpret_cast<DRIVER_INFO_2W*>(GetPrinterDriverInfo(printer, 2));
  DiscardModelDatabase(driver ? driver->pName : nullptr);
  if (driver) GlobalFree(driver);
  InitializePrinter(printer);
  ClosePrinter(printer);
  return TRUE;
}

DRIVER_EXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO) { return TRUE; }
