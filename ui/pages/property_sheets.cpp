// The document and device property sheets: building and freeing the
// SheetContext, the pages, the commit and DocumentProperties without a
// sheet. See sheet_context.h.
#include <cstddef>
#include <cstring>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/spooler/notify.h"
#include "platform/system/files.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/system/resource.h"
#include "platform/system/sync_objects.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/image.h"
#include "platform/window/window.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/devmode_convert.h"
#include "settings/devmode_default.h"
#include "settings/devmode_merge.h"
#include "settings/driver_data_check.h"
#include "settings/installed_options.h"
#include "settings/model_database.h"
#include "settings/number_text.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "settings/user_paper_table.h"
#include "ui/controls/ccm_data.h"
#include "ui/pages/color_page.h"
#include "ui/controls/custom_controls.h"
#include "ui/pages/device_page.h"
#include "ui/pages/font_substitution_dialog.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/option_detection.h"
#include "ui/controls/printer_setup.h"
#include "ui/controls/sheet_context.h"
#include "ui/controls/watermark_store.h"
#include "ui/pages/job_options_page.h"
#include "ui/pages/setup_page.h"
#include "ui/pages/support_page.h"

namespace {

// One page of a sheet's table. A page whose procedure is not there yet is
// not added.
struct SheetPage {
  UINT templateId;
  DLGPROC procedure;
  UINT titleId;
};

const SheetPage kDocumentPageTable[] = {
    {IDD_PAGE_SETUP, SetupDlgProc, IDS_PAGE_SETUP},
    {IDD_PAGE_JOB_OPTIONS, JobOptionDlgProc, IDS_PAGE_JOB_OPTIONS},
    {IDD_PAGE_IMAGE, ImageDlgProc, IDS_PAGE_IMAGE},
};
const SheetPage kDevicePageTable[] = {
    {IDD_PAGE_DEVICE, DevicePageProc, IDS_PAGE_DEVICE},
};

HMODULE g_stringLib = nullptr;
HMODULE g_dialogLib = nullptr;
HMODULE g_supportLib = nullptr;
WCHAR g_helpFile[MAX_PATH];
// The files of the string and dialog libraries the last sheet opened (or
// tried last, when one did not open), for the message that names a damaged one.
WCHAR g_stringLibFile[MAX_PATH];
WCHAR g_dialogLibFile[MAX_PATH];

static_assert(DRIVER_DATA_DOCUMENT_PAGE_TITLE == IDS_PAGE_SETUP && DRIVER_DATA_DEVICE_PAGE_TITLE == IDS_PAGE_DEVICE);
static_assert(DRIVER_DATA_DOCUMENT_PAGE_TEMPLATE == IDD_PAGE_SETUP &&
              DRIVER_DATA_DEVICE_PAGE_TEMPLATE == IDD_PAGE_DEVICE);

bool IsLoadedLibrary(HMODULE h) { return reinterpret_cast<ULONG_PTR>(h) > 32; }

DWORD TotalSize(const DEVMODEW* dm) { return static_cast<DWORD>(dm->dmSize) + dm->dmDriverExtra; }

// A stored DEVMODE is current when its four data versions equal the current
// ones; one too short to hold them is stale (and never read past its end).
bool SameVersions(const DEVMODEW* stored, const DataVersions& current) {
  DataVersions v;
  return GetDevModeDataVersions(stored, &v) && SameDataVersions(v, current);
}

// The default DEVMODE, stamped with the current versions when given.
bool BuildStampedDefault(DriverDevMode* out, LPCWSTR printerName, HANDLE printer, const DataVersions* current) {
  std::memset(out, 0, sizeof *out);
  if (!BuildDefaultDevMode(out, printerName, printer)) return false;
  if (current) StampDataVersions(&out->Private, *current);
  return true;
}

// What the caller's pdmIn contributes: a fresh default with the caller's
// DEVMODE copied over it and the printer's installed options loaded, merged
// into target. FALSE when the default cannot be built.
bool MergeCallerDevMode(DriverDevMode* target, LPCWSTR printerName, HANDLE printer, const DEVMODEW* caller) {
  auto* t = static_cast<DriverDevMode*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(DriverDevMode)));
  if (!t) return false;
  bool ok = BuildStampedDefault(t, printerName, printer, nullptr);
  if (ok) {
    CopyCallerDevMode(t, caller);
    LoadInstalledOptions(printer, t);
    MergeDevMode(target, &t->Public, sizeof(DriverDevMode));
  }
  GlobalFree(t);
  return ok;
}

// Step 3 of DrvDocumentPropertySheets: a stored DEVMODE of another size or
// other data versions is replaced in the printer by a fresh default. *info
// may be read again (a new block); FALSE when that re-read fails (*info is
// then freed and NULL).
bool ReplaceStaleStoredDevMode(DOCUMENTPROPERTYHEADER* header, PRINTER_INFO_2W** info, const DataVersions& current) {
  const DEVMODEW* stored = (*info)->pDevMode;
  if (!(header->fMode & DM_COPY) || !stored) return true;
  if (TotalSize(stored) == kDriverDevModeSize && SameVersions(stored, current)) return true;
  HANDLE full = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!header->pszPrinterName || !OpenPrinterW(header->pszPrinterName, &full, &defaults)) return true;
  auto* fresh = static_cast<DriverDevMode*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(DriverDevMode)));
  bool result = true;
  if (fresh) {
    LPCWSTR name = header->pszPrinterName ? header->pszPrinterName : (*info)->pPrinterName;
    if (BuildStampedDefault(fresh, name, full, &current)) {
      // The application handing back the very stored DEVMODE gets the fresh
      // default instead of its stale copy.
      if ((header->fMode & DM_MODIFY) && header->pdmIn && TotalSize(header->pdmIn) == TotalSize(stored) &&
          std::memcmp(header->pdmIn, stored, TotalSize(stored)) == 0) {
        header->pdmIn = nullptr;
        header->fMode &= ~static_cast<DWORD>(DM_MODIFY);
      }
      (*info)->pDevMode = &fresh->Public;
      if (SetPrinterW(full, 2, reinterpret_cast<LPBYTE>(*info), 0)) {
        GlobalFree(*info);
        *info = GetPrinterInfo2(header->hPrinter);
        if (!*info) result = false;
      } else {
        (*info)->pDevMode = const_cast<DEVMODEW*>(stored);
      }
    }
    GlobalFree(fresh);
  }
  ClosePrinter(full);
  return result;
}

SheetContext* AllocateSheetContext() {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(SheetContext));
  if (!block) return nullptr;
  auto* sheet = static_cast<SheetContext*>(GlobalLock(block));
  if (!sheet) {
    GlobalFree(block);
    return nullptr;
  }
  sheet->Block = block;
  return sheet;
}

void SetListPointers(SheetContext* sheet) {
  sheet->WatermarkList = &sheet->WatermarkListHead;
  sheet->FontSubstList = &sheet->FontSubstListHead;
  sheet->OverlayList = &sheet->OverlayListHead;
  sheet->MediaList = sheet->MediaListStore;
}

void SetPrinterName(SheetContext* sheet, LPCWSTR headerName, const PRINTER_INFO_2W* info) {
  LPCWSTR name = headerName ? headerName : info->pPrinterName;
  if (!CopyWideBounded(sheet->PrinterName, name, kSheetPrinterNameChars)) sheet->PrinterName[0] = 0;
}

// From platform version 6 the printer's option libraries are asked for its
// installed options before a document record loads them.
void DetectOptionsOnVersion6(const SheetContext* sheet) {
  DWORD major = 0, minor = 0, build = 0;
  GetPlatformVersion(&major, &minor, &build);
  if (major >= 6) DetectInstalledOptions(sheet->PrinterHandle, sheet->PrinterName, 0);
}

// Building the document record (REASON_INIT, before the dispatch).
SheetContext* BuildDocumentContext(PPROPSHEETUI_INFO ui, DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info,
                                   const DataVersions& current) {
  const DEVMODEW* stored = info->pDevMode;
  bool stale = stored && !SameVersions(stored, current);
  SheetContext* sheet = AllocateSheetContext();
  if (!sheet) return nullptr;
  sheet->InDevMode = header->pdmIn;
  sheet->CallerMode = static_cast<WORD>(header->fMode);
  sheet->OutDevMode = header->pdmOut;
  SetPrinterName(sheet, header->pszPrinterName, info);
  sheet->PrinterHandle = header->hPrinter;
  sheet->ComPropSheet = ui->hComPropSheet;
  sheet->ComPropSheetFn = ui->pfnComPropSheet;
  if (!BuildStampedDefault(&sheet->DefaultDevMode, sheet->PrinterName, sheet->PrinterHandle, &current)) {
    FreeSheetContext(sheet);
    return nullptr;
  }
  sheet->IncomingDevMode = sheet->DefaultDevMode;
  if (stale) {
    // Neither the stored DEVMODE nor the caller's is merged.
    DetectOptionsOnVersion6(sheet);
    LoadInstalledOptions(sheet->PrinterHandle, &sheet->IncomingDevMode);
  } else {
    if (stored) MergeDevMode(&sheet->IncomingDevMode, stored, TotalSize(stored));
    DetectOptionsOnVersion6(sheet);
    if ((header->fMode & DM_MODIFY) && header->pdmIn) {
      if (!MergeCallerDevMode(&sheet->IncomingDevMode, sheet->PrinterName, sheet->PrinterHandle, header->pdmIn)) {
        FreeSheetContext(sheet);
        return nullptr;
      }
    } else {
      LoadInstalledOptions(sheet->PrinterHandle, &sheet->IncomingDevMode);
    }
  }
  sheet->ModuleInstance = GetDriverModule();
  sheet->DevMode = &sheet->IncomingDevMode.Public;
  SetListPointers(sheet);
  sheet->ContextValid = 1;
  sheet->ConflictMask = 0;
  return sheet;
}

// Opens folder + name as a resource library; NULL when the name is not a
// plain file name or does not open.
HMODULE OpenLibraryInFolder(LPCWSTR folder, LPCWSTR name) {
  WCHAR path[DAT_PATH_BUFFER_CHARS];
  if (!JoinFolderAndFile(folder, name, path, DAT_PATH_BUFFER_CHARS)) return nullptr;
  return OpenResourceLibrary(path);
}

// The file of a library: the one opened, else the local variant of its
// built-in name, the last one tried.
void NameLibraryFile(HMODULE library, LPCWSTR folder, DWORD number, LPWSTR out) {
  out[0] = 0;
  if (IsLoadedLibrary(library) && GetModuleFileNameW(library, out, MAX_PATH) > 0) return;
  WCHAR name[kLibraryNameChars + 1], local[kLibraryNameChars + 1];
  CopyWideBounded(name, GetGeneralSettingDefault(number), kLibraryNameChars + 1);
  // The language mark of the built-in name filled with the local variant.
  DWORD n = 0;
  for (DWORD i = 0; name[i] && n + 4 < kLibraryNameChars + 1; ++i) {
    if (name[i] == u'%' && name[i + 1] == u's') {
      for (const WCHAR* mark = LANGUAGE_MARK_LOCAL; *mark; ++mark) local[n++] = *mark;
      ++i;
    } else {
      local[n++] = name[i];
    }
  }
  local[n] = 0;
  if (!JoinFolderAndFile(folder, local, out, MAX_PATH)) out[0] = 0;
}

// Says what is damaged in a message box on the caller's screen: the text of
// the fault from the string library, in the user's language, else the
// built-in English text (the string library may be the file at fault).
void ShowDriverDataProblem(const DriverDataProblem& problem, HMODULE strings, LPCWSTR printerName) {
  WCHAR format[512] = {};
  if (IsLoadedLibrary(strings) && problem.Fault != DRIVER_DATA_STRINGS_MISSING &&
      problem.Fault != DRIVER_DATA_STRINGS_DAMAGED)
    LoadResourceString(strings, IDS_DRIVER_DATA_FAULT_BASE + problem.Fault, format, 512);
  WCHAR text[1024];
  FormatDriverDataProblem(&problem, format, TRUE, text, 1024);
  MessageBoxW(nullptr, text, printerName, MB_ICONERROR | MB_OK);
}

// The data files a sheet is built from, checked before it is: a damaged
// one is shown (in the string library the driver's data names, when that
// opens) and the sheet does not open. TRUE when they look sound.
bool DriverDataSound(LPCWSTR printerName, LPCWSTR driverName) {
  WCHAR folder[MAX_PATH], dat[MAX_PATH];
  if (!GetDriverFolder(folder, MAX_PATH, nullptr) || !GetDriverDatFilePath(dat, MAX_PATH)) return true;
  DriverDataProblem problem;
  if (FindDriverDataProblem(folder, dat, driverName, &problem) == DRIVER_DATA_SOUND) return true;
  WCHAR name[kLibraryNameChars + 1];
  HMODULE strings = nullptr;
  if (ReadGeneralSettingOrDefault(GENERAL_STRING_RES_DLL, driverName, name, kLibraryNameChars + 1))
    strings = OpenLibraryInFolder(folder, name);
  if (!IsLoadedLibrary(strings)) strings = OpenLibraryInFolder(folder, GetGeneralSettingDefault(GENERAL_STRING_RES_DLL));
  ShowDriverDataProblem(problem, strings, printerName);
  if (IsLoadedLibrary(strings)) FreeResourceLibrary(strings);
  return false;
}

// The libraries a sheet took: the string library holds the sheets' texts
// and the dialog library (the string library when it did not open) their
// pages; else the one at fault is shown. TRUE when both hold them.
bool SheetLibrariesSound(const SheetContext* sheet) {
  DriverDataProblem problem{};
  LPCWSTR driver = sheet->WorkingDevMode.Private.DriverName;
  CopyWideBounded(problem.Driver, driver, DRIVER_DATA_DRIVER_CHARS);
  auto exists = [](LPCWSTR file) {
    const DWORD attributes = GetFileAttributesW(file);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  if (!LibraryHoldsSheetTexts(sheet->StringLib)) {
    problem.Fault = exists(g_stringLibFile) ? DRIVER_DATA_STRINGS_DAMAGED : DRIVER_DATA_STRINGS_MISSING;
    CopyWideBounded(problem.File, g_stringLibFile, MAX_PATH);
  } else if (!LibraryHoldsSheetPages(sheet->DialogLib)) {
    problem.Fault = exists(g_dialogLibFile) ? DRIVER_DATA_DIALOGS_DAMAGED : DRIVER_DATA_DIALOGS_MISSING;
    CopyWideBounded(problem.File, g_dialogLibFile, MAX_PATH);
  } else {
    return true;
  }
  ShowDriverDataProblem(problem, sheet->StringLib, sheet->PrinterName);
  return false;
}

// Steps 1-5 of REASON_INIT: the string and dialog libraries and the help
// file, named by the driver's data (model section, then [General], then the
// built-in names), from the plug-in's folder only.
void OpenSheetLibraries(const SheetContext* sheet) {
  WCHAR folder[MAX_PATH];
  if (!GetDriverFolder(folder, MAX_PATH, nullptr)) folder[0] = 0;
  LPCWSTR model = sheet->WorkingDevMode.Private.DriverName[0] ? sheet->WorkingDevMode.Private.DriverName
                                                              : sheet->IncomingDevMode.Private.DriverName;
  WCHAR stringName[kLibraryNameChars + 1], dialogName[kLibraryNameChars + 1], helpName[kLibraryNameChars + 1];
  ReadGeneralSettingOrDefault(GENERAL_STRING_RES_DLL, model, stringName, kLibraryNameChars + 1);
  ReadGeneralSettingOrDefault(GENERAL_DIALOG_RES_DLL, model, dialogName, kLibraryNameChars + 1);
  if (!ReadGeneralSetting(GENERAL_HELP_FILE, model, helpName, kLibraryNameChars + 1)) helpName[0] = 0;
  g_stringLib = OpenLibraryInFolder(folder, stringName);
  g_dialogLib = OpenLibraryInFolder(folder, dialogName);
  g_helpFile[0] = 0;
  WCHAR help[MAX_PATH];
  if (helpName[0] && JoinFolderAndFile(folder, helpName, help, MAX_PATH) && ResolveLanguageFileName(help, MAX_PATH)) {
    CopyWideBounded(g_helpFile, help, MAX_PATH);
  } else {
    CopyWideBounded(g_helpFile, GetDriverHelpFile(sheet->PrinterHandle), MAX_PATH);
  }
  if (!IsLoadedLibrary(g_stringLib)) g_stringLib = OpenLibraryInFolder(folder, GetGeneralSettingDefault(GENERAL_STRING_RES_DLL));
  if (!IsLoadedLibrary(g_dialogLib)) g_dialogLib = OpenLibraryInFolder(folder, GetGeneralSettingDefault(GENERAL_DIALOG_RES_DLL));
  NameLibraryFile(g_stringLib, folder, GENERAL_STRING_RES_DLL, g_stringLibFile);
  NameLibraryFile(g_dialogLib, folder, GENERAL_DIALOG_RES_DLL, g_dialogLibFile);
}

void TakeLibraries(SheetContext* sheet) {
  sheet->StringLib = IsLoadedLibrary(g_stringLib) ? g_stringLib : nullptr;
  sheet->DialogLib = IsLoadedLibrary(g_dialogLib) ? g_dialogLib : sheet->StringLib;
}

// Steps 8 and 9: the working DEVMODE and the model's capabilities.
bool StartWorkingDevMode(SheetContext* sheet) {
  sheet->WorkingDevMode = sheet->IncomingDevMode;
  sheet->DevMode = &sheet->WorkingDevMode.Public;
  sheet->PrivateDm = &sheet->WorkingDevMode.Private;
  const ModelCaps* caps = GetModelCaps(sheet->WorkingDevMode.Private.DriverName);
  if (!caps) return false;
  sheet->Caps = *caps;
  if (sheet->WorkingDevMode.Private.DeviceOption & DEVICE_OPTION_FINISHER) {
    sheet->Caps.finisherType |= FINISHER_INSTALLED_BIT;
  } else {
    sheet->Caps.finisherType &= static_cast<uint16_t>(~FINISHER_INSTALLED_BIT);
  }
  return true;
}

bool EndsWithDll(LPCWSTR path) {
  size_t n = 0;
  while (path[n]) ++n;
  if (n < 3) return false;
  auto up = [](WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c; };
  return up(path[n - 3]) == u'D' && up(path[n - 2]) == u'L' && up(path[n - 1]) == u'L';
}

// The model's device font table, for models with resident fonts whose
// driver data file is a module.
void LoadDeviceFontTable(SheetContext* sheet) {
  if (!(sheet->Caps.modelFeatures & MODEL_FEATURE_RESIDENT_FONT)) return;
  WCHAR dataFile[MAX_PATH];
  GetDriverDataFile(sheet->PrinterHandle, dataFile, MAX_PATH);
  if (!EndsWithDll(dataFile)) return;
  sheet->DeviceFontTable = LoadFontSubstitutions(sheet->PrinterHandle, FindModelRecord(sheet->Caps.driverName));
}

// The font substitution list of a model with a device font table; FALSE
// when its elements could not be had.
bool LoadFontList(SheetContext* sheet) {
  if (!sheet->DeviceFontTable) return true;
  return LoadFontSubstitutionList(sheet) == 0;
}

// Adds the pages of a table that are built: PSP_USETITLE (and PSP_HASHELP
// while help is available for the document pages), the first page with
// its callback.
void AddPages(SheetContext* sheet, const SheetPage* table, size_t count, bool device) {
  for (size_t i = 0; i < count; ++i) {
    const SheetPage& page = table[i];
    if (!page.procedure) continue;
    WCHAR title[kPageTitleChars];
    LoadResourceString(sheet->StringLib, page.titleId, title, kPageTitleChars);
    PROPSHEETPAGEW psp;
    std::memset(&psp, 0, sizeof psp);
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_USETITLE;
    if (!device && HelpAvailable()) psp.dwFlags |= PSP_HASHELP;
    psp.hInstance = sheet->DialogLib;
    psp.pszTemplate = MAKEINTRESOURCEW(GetResourceDialogId(sheet->DialogLib, page.templateId));
    psp.pfnDlgProc = page.procedure;
    psp.lParam = reinterpret_cast<LPARAM>(sheet);
    psp.pszTitle = title;
    if (!sheet->ComPropSheetFn) continue;
    if (i == 0) {
      psp.dwFlags |= PSP_USECALLBACK;
      psp.pfnCallback = device ? DevicePageCallback : DocumentPageCallback;
    }
    HPROPSHEETPAGE h = CreatePropertySheetPageW(&psp);
    if (h) sheet->ComPropSheetFn(sheet->ComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(h), 0);
  }
}

// The Support page of a model whose capability section names both the
// support address and the support library: the page, its template and icon
// come from that library.
void AddSupportPage(SheetContext* sheet) {
  WCHAR url[kSupportUrlChars], library[kSupportLibraryChars];
  if (!ReadSupportKeys(sheet->PrinterHandle, sheet->PrivateDm->DriverName, url, library) || !url[0] || !library[0])
    return;
  if (!sheet->ComPropSheetFn) return;
  // A plain file name in the driver folder, as for every outside module:
  // the capability file names no library elsewhere.
  WCHAR folder[MAX_PATH], path[MAX_PATH + kSupportLibraryChars];
  BOOL fromModule = FALSE;
  if (!GetDriverFolder(folder, MAX_PATH, &fromModule) || !fromModule ||
      !JoinFolderAndFile(folder, library, path, MAX_PATH + kSupportLibraryChars))
    return;
  if (g_supportLib) FreeLibrary(g_supportLib);
  g_supportLib = LoadLibraryW(path);
  if (!g_supportLib) return;
  PROPSHEETPAGEW psp;
  std::memset(&psp, 0, sizeof psp);
  psp.dwSize = sizeof psp;
  psp.dwFlags = PSP_USEHICON;
  if (HelpAvailable()) psp.dwFlags |= PSP_HASHELP;
  psp.hInstance = g_supportLib;
  psp.pszTemplate = MAKEINTRESOURCEW(IDD_SUPPORT_PAGE);
  psp.pfnDlgProc = SupportPageProc;
  psp.lParam = reinterpret_cast<LPARAM>(sheet);
  psp.hIcon = LoadIconW(g_supportLib, MAKEINTRESOURCEW(IDI_SUPPORT_PAGE));
  HPROPSHEETPAGE h = CreatePropertySheetPageW(&psp);
  if (h && sheet->ComPropSheetFn(sheet->ComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(h), 0) > 0)
    sheet->SheetFlags |= SHEET_SUPPORT_PAGE;
}

void FreeLibraries(SheetContext* sheet) {
  if (IsLoadedLibrary(sheet->StringLib)) FreeResourceLibrary(sheet->StringLib);
  if (sheet->DialogLib != sheet->StringLib && IsLoadedLibrary(sheet->DialogLib)) FreeResourceLibrary(sheet->DialogLib);
  // The process-wide handles never name a library that is gone.
  if (g_stringLib && (g_stringLib == sheet->StringLib || g_stringLib == sheet->DialogLib)) g_stringLib = nullptr;
  if (g_dialogLib && (g_dialogLib == sheet->StringLib || g_dialogLib == sheet->DialogLib)) g_dialogLib = nullptr;
  sheet->StringLib = sheet->DialogLib = nullptr;
}

void FreeFontTableAndList(SheetContext* sheet) {
  if (sheet->DeviceFontTable) {
    FreeFontSubstitutions(sheet->DeviceFontTable);
    sheet->DeviceFontTable = nullptr;
  }
  if (sheet->FontSubstListHead.count) HandleListFreeAll(&sheet->FontSubstListHead);
}

void UnlockAndFree(SheetContext* sheet) {
  HGLOBAL block = sheet->Block;
  GlobalUnlock(block);
  GlobalFree(block);
}

// REASON_INIT of the document sheet, on the record just built.
LONG DocumentInit(PPROPSHEETUI_INFO ui, SheetContext* sheet) {
  sheet->WorkingDevMode = sheet->IncomingDevMode;  // the model name for the library lookups
  OpenSheetLibraries(sheet);
  RefreshUserPaperTable();
  TakeLibraries(sheet);
  if (!SheetLibrariesSound(sheet)) {
    FreeSheetContext(sheet);
    return -1;
  }
  sheet->MayEdit = (sheet->CallerMode & DM_NOPERMISSION) ? 0 : 1;
  if (!StartWorkingDevMode(sheet)) {
    FreeSheetContext(sheet);
    return -1;
  }
  WCHAR measure[8];
  sheet->MeasureSystem =
      GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 8) > 0 ? ParseSignedDecimal(measure) : 0;
  if (IsLoadedLibrary(g_stringLib)) {
    LoadPaperNames(g_stringLib);
    LoadBinNames(g_stringLib);
    LoadPaperTypeNames(g_stringLib);
  }
  DWORD features = sheet->Caps.modelFeatures;
  LoadDeviceFontTable(sheet);
  if (!LoadFontList(sheet)) {
    FreeSheetContext(sheet);
    return -1;
  }
  // The watermark and overlay lists start empty; their loaders fill them.
  if (LoadWatermarkList(sheet) != 0) {
    FreeSheetContext(sheet);
    return -1;
  }
  if (LoadDefinedOverlays(sheet)) {
    FreeSheetContext(sheet);
    return -1;
  }
  sheet->Caps.modelFeatures = features;
  // The sheet's own control classes, named by the string library; a class
  // that cannot be registered is only missing from the dialogs.
  DestroyCachedIcons();
  RegisterCustomControls(g_stringLib);
  InitCommonControls();
  AddPages(sheet, kDocumentPageTable, sizeof kDocumentPageTable / sizeof kDocumentPageTable[0], false);
  AddSupportPage(sheet);
  ui->UserData = reinterpret_cast<ULONG_PTR>(sheet);
  ui->Result = 0;
  return 1;
}

SheetContext* SheetOf(PPROPSHEETUI_INFO ui) { return reinterpret_cast<SheetContext*>(ui->UserData); }

LONG DocumentSheetReason(PPROPSHEETUI_INFO ui, DOCUMENTPROPERTYHEADER* header, LPARAM lParam);

}  // namespace

HMODULE GetCurrentStringLibrary(void) { return g_stringLib; }
HMODULE GetCurrentDialogLibrary(void) { return g_dialogLib; }
LPCWSTR GetHelpFilePath(void) { return g_helpFile; }

void ShowPageControlHelp(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, const DWORD* table, INT silentControl) {
  if (msg == WM_HELP) {
    auto* info = reinterpret_cast<HELPINFO*>(lParam);
    if (info)
      WinHelpW(static_cast<HWND>(info->hItemHandle), GetHelpFilePath(), HELP_WM_HELP,
               reinterpret_cast<ULONG_PTR>(table));
    return;
  }
  HWND target = reinterpret_cast<HWND>(wParam);
  if (target && target == GetDlgItem(page, silentControl)) return;
  WinHelpW(target, GetHelpFilePath(), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(table));
}
HMODULE GetSupportPageLibrary(void) { return g_supportLib; }

DWORD WINAPI DeviceSheetCloseThread(LPVOID param) {
  auto* start = static_cast<DeviceSheetCloseStart*>(param);
  WCHAR name[kSheetPrinterNameChars];
  CopyWideBounded(name, start->sheet->PrinterName, kSheetPrinterNameChars);
  // The record may be freed from here on.
  SetEvent(start->copied);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name, &printer, nullptr)) return 0;
  HANDLE change = FindFirstPrinterChangeNotification(printer, PRINTER_CHANGE_PRINTER, 0, nullptr);
  if (change && change != INVALID_HANDLE_VALUE) {
    WaitForSingleObject(change, 1000);
    DWORD what = 0;
    FindNextPrinterChangeNotification(change, &what, nullptr, nullptr);
    FindClosePrinterChangeNotification(change);
  }
  if (PRINTER_INFO_2W* info = GetPrinterInfo2(printer)) {
    if (info->Attributes & PRINTER_ATTRIBUTE_SHARED) InstallDensityService(info, 1);
    GlobalFree(info);
  }
  ClosePrinter(printer);
  return 0;
}

void CopyCallerDevMode(DriverDevMode* target, const DEVMODEW* caller) {
  if (!target || !caller) return;
  WORD publicBytes = target->Public.dmSize < caller->dmSize ? target->Public.dmSize : caller->dmSize;
  if (publicBytes > kPublicDevModeSize) publicBytes = kPublicDevModeSize;
  WORD callerSize = caller->dmSize;
  WORD callerExtra = caller->dmDriverExtra;
  std::memcpy(target, caller, publicBytes);
  if (callerSize == kPublicDevModeSize && callerExtra >= 664) {
    WORD privateBytes = callerExtra < kPrivateDevModeSize ? callerExtra : kPrivateDevModeSize;
    std::memcpy(&target->Private, reinterpret_cast<const BYTE*>(caller) + kPublicDevModeSize, privateBytes);
    // The target's header tells what it holds, never more than its own
    // private part.
    target->Public.dmDriverExtra = privateBytes;
  }
}

LPWSTR CopyWideBounded(LPWSTR dst, LPCWSTR src, DWORD count) {
  if (!src || !dst || count == 0) return nullptr;
  DWORD i = 0;
  for (; i + 1 < count && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  dst[count - 1] = 0;
  return dst;
}

LONG BuildDevModeWithoutUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, const DataVersions& current) {
  if (!header->pdmOut) return static_cast<LONG>(header->cbOut);
  LPCWSTR name = header->pszPrinterName ? header->pszPrinterName : info->pPrinterName;
  auto* w = static_cast<DriverDevMode*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(DriverDevMode)));
  if (!w) return -1;
  LONG result = -1;
  if (BuildStampedDefault(w, name, header->hPrinter, &current)) {
    const DEVMODEW* stored = info->pDevMode;
    if (stored && SameVersions(stored, current)) MergeDevMode(w, stored, TotalSize(stored));
    DWORD fields = w->Public.dmFields;
    bool ok = true;
    if ((header->fMode & DM_MODIFY) && header->pdmIn) {
      ok = MergeCallerDevMode(w, name, header->hPrinter, header->pdmIn);
      w->Public.dmFields |= fields;
    } else {
      // The printer's installed options, as the sheet loads them.
      LoadInstalledOptions(header->hPrinter, w);
    }
    if (ok) {
      if (header->fMode & DM_UPDATE)
        SendMessageW(HWND_BROADCAST, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>(header->pszPrinterName));
      if (header->fMode & (DM_UPDATE | DM_COPY)) CopyDevModeOut(&w->Public, header->pdmIn, header->pdmOut);
      result = 1;
    }
  }
  GlobalFree(w);
  return result;
}

int CommitSheetResult(SheetContext* sheet, int copyWorking) {
  if (!sheet || !sheet->ContextValid) return -1;
  if (copyWorking && sheet->DevMode != &sheet->IncomingDevMode.Public)
    std::memcpy(&sheet->IncomingDevMode, sheet->DevMode, sizeof(DriverDevMode));
  if ((sheet->CallerMode & DM_PROMPT) && !(sheet->SheetFlags & SHEET_CHANGED))
    sheet->DevMode = &sheet->IncomingDevMode.Public;
  if ((sheet->CallerMode & (DM_UPDATE | DM_COPY)) && sheet->OutDevMode)
    CopyDevModeOut(sheet->DevMode, sheet->InDevMode, sheet->OutDevMode);
  if (!(sheet->SheetFlags & SHEET_CHANGED)) return 1;
  auto* dm = reinterpret_cast<DriverDevMode*>(sheet->DevMode);
  if (sheet->SheetFlags & SHEET_DEVICE) {
    SaveInstalledOptions(sheet->PrinterHandle, dm);
    PRINTER_INFO_7W info7{nullptr, DSPRINT_UPDATE};
    SetPrinterW(sheet->PrinterHandle, 7, reinterpret_cast<LPBYTE>(&info7), 0);
  } else {
    // The colour-matching command data travels in the DEVMODE: a shipped
    // mode's from the binary file, a chosen setting's from the CcmInfoFile;
    // every other DEVMODE carries none.
    const PrivateDevMode& p = dm->Private;
    bool manualColour = p.ColorOn != 0 && p.ColorModeKind == 0;
    if (manualColour && p.ColorAdjustMode == 1) {
      LoadCcmFileData(sheet);
    } else if (manualColour && p.ColorAdjustMode == 3) {
      LoadCcmInfoData(sheet);
    } else {
      dm->Private.CcmNtLength = dm->Private.CcmNvLength = 0;
    }
  }
  UpdateIcmFields(dm, nullptr, &sheet->Caps);
  if (sheet->ComPropSheetFn) sheet->ComPropSheetFn(sheet->ComPropSheet, CPSFUNC_SET_RESULT, 0, 1);
  return 1;
}

void FreeSheetContext(SheetContext* sheet) {
  if (!sheet) return;
  FreeFontTableAndList(sheet);
  DestroyCachedIcons();
  FreeLibraries(sheet);
  if (g_supportLib) {
    FreeLibrary(g_supportLib);
    g_supportLib = nullptr;
  }
  if (sheet->OverlayListHead.count) HandleListFreeAll(&sheet->OverlayListHead);
  if (sheet->WatermarkListHead.count) HandleListFreeAll(&sheet->WatermarkListHead);
  UnlockAndFree(sheet);
}

UINT CALLBACK DocumentPageCallback(HWND, UINT message, LPPROPSHEETPAGEW page) {
  if (message == PSPCB_RELEASE && page) CommitSheetResult(reinterpret_cast<SheetContext*>(page->lParam), 0);
  return 1;
}

UINT CALLBACK DevicePageCallback(HWND, UINT, LPPROPSHEETPAGEW) { return 1; }

SheetContext* AttachPageSheet(HWND page, LPARAM initParam) {
  auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(initParam);
  SheetContext* s = psp ? reinterpret_cast<SheetContext*>(psp->lParam) : nullptr;
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  if (!s) return nullptr;
  s->DialogFont = reinterpret_cast<HFONT>(SendMessageW(GetParent(page), WM_GETFONT, 0, 0));
  if (s->DialogFont) SetDialogFont(page, s->DialogFont);
  return s;
}

DRIVER_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO ui, LPARAM lParam) {
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(ui ? ui->lParamInit : lParam);
  if (!header) return -1;
  // The printer's information is needed to build; the later reasons work on
  // the record alone, so that a failure to read it can never keep a sheet
  // from being freed.
  if (ui && ui->Reason != PROPSHEETUI_REASON_INIT) return DocumentSheetReason(ui, header, lParam);
  PRINTER_INFO_2W* info = GetPrinterInfo2(header->hPrinter);
  if (!info) return -1;
  DataVersions current;
  std::memset(&current, 0, sizeof current);
  RefreshModelDatabase(info->pDriverName, &current, FALSE);
  if (!ReplaceStaleStoredDevMode(header, &info, current)) return -1;
  if (!ui) {
    header->cbOut = kDriverDevModeSize;
    LONG result = header->fMode == 0 ? static_cast<LONG>(kDriverDevModeSize) : BuildDevModeWithoutUi(header, info, current);
    GlobalFree(info);
    return result;
  }
  if (!DriverDataSound(header->pszPrinterName ? header->pszPrinterName : info->pPrinterName, info->pDriverName)) {
    GlobalFree(info);
    return -1;
  }
  SheetContext* sheet = BuildDocumentContext(ui, header, info, current);
  GlobalFree(info);
  if (!sheet) return -1;
  return DocumentInit(ui, sheet);
}

namespace {

LONG DocumentSheetReason(PPROPSHEETUI_INFO ui, DOCUMENTPROPERTYHEADER* header, LPARAM lParam) {
  SheetContext* sheet = SheetOf(ui);
  switch (ui->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      if (!h) return -1;
      h->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      h->pTitle = header->pszPrinterName;
      h->hInst = sheet ? sheet->ModuleInstance : GetDriverModule();
      h->IconID = IDI_DOCUMENT_SHEET;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      if (!sheet) return -1;
      if (ui->pfnComPropSheet)
        ui->pfnComPropSheet(ui->hComPropSheet, CPSFUNC_SET_RESULT, 0, (sheet->SheetFlags & SHEET_CHANGED) ? 1 : 0);
      FreeSheetContext(sheet);
      ui->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* r = reinterpret_cast<SETRESULT_INFO*>(lParam);
      if (!r) return -1;
      if (r->Result == CPSUI_OK) CommitSheetResult(sheet, 0);
      ui->Result = static_cast<ULONG_PTR>(r->Result);
      return 1;
    }
    default:
      return -1;
  }
}

}  // namespace

DRIVER_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO ui, LPARAM lParam) {
  if (!ui) return -1;
  auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(ui->lParamInit);
  if (!header) return -1;
  SheetContext* sheet = nullptr;
  if (ui->Reason == PROPSHEETUI_REASON_INIT) {
    // As for the document sheet, only the build reads the printer.
    PRINTER_INFO_2W* info = GetPrinterInfo2(header->hPrinter);
    if (!info) return 0;
    RefreshModelDatabase(info->pDriverName, nullptr, FALSE);
    if (!DriverDataSound(header->pszPrinterName ? header->pszPrinterName : info->pPrinterName, info->pDriverName)) {
      GlobalFree(info);
      return -1;
    }
    sheet = AllocateSheetContext();
    if (!sheet) {
      GlobalFree(info);
      return -1;
    }
    SetPrinterName(sheet, header->pszPrinterName, info);
    sheet->ContextValid = 1;
    sheet->PrinterHandle = header->hPrinter;
    sheet->ComPropSheet = ui->hComPropSheet;
    sheet->ComPropSheetFn = ui->pfnComPropSheet;
    bool built = BuildStampedDefault(&sheet->IncomingDevMode, sheet->PrinterName, sheet->PrinterHandle, nullptr);
    if (built) LoadInstalledOptions(sheet->PrinterHandle, &sheet->IncomingDevMode);
    sheet->ModuleInstance = GetDriverModule();
    SetListPointers(sheet);
    sheet->DevMode = &sheet->IncomingDevMode.Public;
    sheet->ConflictMask = 0;
    GlobalFree(info);
    if (!built) {
      FreeSheetContext(sheet);
      return -1;
    }
  } else {
    sheet = SheetOf(ui);
  }
  switch (ui->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      if (!StartWorkingDevMode(sheet)) {
        FreeSheetContext(sheet);
        return -1;
      }
      OpenSheetLibraries(sheet);
      LoadDeviceFontTable(sheet);
      if (!LoadFontList(sheet)) {
        FreeSheetContext(sheet);
        return -1;
      }
      TakeLibraries(sheet);
      if (!SheetLibrariesSound(sheet)) {
        FreeSheetContext(sheet);
        return -1;
      }
      sheet->MayEdit = (header->Flags & DPS_NOPERMISSION) ? 0 : 1;
      sheet->SheetFlags |= SHEET_DEVICE;
      DestroyCachedIcons();
      RegisterCustomControls(g_stringLib);
      InitCommonControls();
      AddPages(sheet, kDevicePageTable, sizeof kDevicePageTable / sizeof kDevicePageTable[0], true);
      ui->UserData = reinterpret_cast<ULONG_PTR>(sheet);
      ui->Result = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      if (!h) return -1;
      h->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      h->pTitle = header->pszPrinterName;
      h->hInst = GetDriverModule();
      h->IconID = IDI_DEVICE_SHEET;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: {
      if (!sheet) return -1;
      WORD changed = sheet->SheetFlags & SHEET_CHANGED;
      if (changed && (sheet->SheetFlags & SHEET_DEVICE))
        SaveInstalledOptions(sheet->PrinterHandle, reinterpret_cast<DriverDevMode*>(sheet->DevMode));
      if (ui->pfnComPropSheet) ui->pfnComPropSheet(ui->hComPropSheet, CPSFUNC_SET_RESULT, 0, changed);
      // A shared printer keeps the density service installed and running.
      // NT 4.0 shares the printer after this destroy: a thread of its own
      // waits for that change, and the destroy waits until it has the name.
      DWORD major = 0, minor = 0, build = 0;
      GetPlatformVersion(&major, &minor, &build);
      OSVERSIONINFOW version{};
      version.dwOSVersionInfoSize = sizeof version;
      const bool nt = GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
      HANDLE copied = nt && major < 5 ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
      DeviceSheetCloseStart start{sheet, copied};
      HANDLE thread = copied ? CreateThread(nullptr, 0, DeviceSheetCloseThread, &start, 0, nullptr) : nullptr;
      if (thread) {
        WaitForSingleObject(copied, INFINITE);
        CloseHandle(thread);
      } else if (PRINTER_INFO_2W* info = GetPrinterInfo2(sheet->PrinterHandle)) {
        if (info->Attributes & PRINTER_ATTRIBUTE_SHARED) InstallDensityService(info, 1);
        GlobalFree(info);
      }
      if (copied) CloseHandle(copied);
      FreeSheetContext(sheet);
      ui->UserData = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* r = reinterpret_cast<SETRESULT_INFO*>(lParam);
      if (!r) return -1;
      ui->Result = static_cast<ULONG_PTR>(r->Result);
      return 1;
    }
    default:
      return -1;
  }
}
