// A page holding the Setup page's saved-settings controls on a sheet
// context of the printer: choosing an entry, Save with its name dialog
// (template 2100 of the DialogLibrary), Delete, the Default button and a
// copies field whose change marks the settings modified.
#include "tools/zdui/saved_settings_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/devmode_default.h"
#include "settings/model_database.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "tools/zdui/dialog_template.h"
#include "ui/controls/group_defaults.h"
#include "ui/controls/saved_settings.h"

namespace {

constexpr int kDefaultButton = 144;
constexpr int kCopies = 150;
constexpr int kSummary = 151;

SheetContext g_sheet;
alignas(8) DriverDevMode g_devmode;
bool g_filling = false;

void Refresh(HWND page) {
  g_filling = true;
  SetDlgItemInt(page, kCopies, static_cast<UINT>(g_devmode.Public.dmCopies), FALSE);
  g_filling = false;
  WCHAR name[kSavedSettingNameChars];
  GetSavedSettingName(&g_devmode.Private, name);
  std::u16string summary = u"Copies " + platform::FromUtf8(std::to_string(g_devmode.Public.dmCopies)) +
                           u", " + platform::FromUtf8(std::to_string(g_devmode.Private.PagesPerSheet)) +
                           u" pages per sheet, entry " +
                           platform::FromUtf8(std::to_string(GetSavedSettingIndex(&g_devmode.Private))) + u" \"" +
                           name + u"\"";
  SetDlgItemTextW(page, kSummary, summary.c_str());
}

INT_PTR CALLBACK PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      RefreshSavedSettingsList(page, &g_sheet);
      Refresh(page);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_SAVED_SETTINGS_LIST:
          if (HIWORD(wParam) == CBN_SELCHANGE && ApplySavedSettingChoice(page, &g_sheet)) Refresh(page);
          return TRUE;
        case IDC_SAVED_SETTINGS_SAVE:
          SaveSettingsAs(page, &g_sheet);
          Refresh(page);
          return TRUE;
        case IDC_SAVED_SETTINGS_DELETE:
          DeleteSavedSetting(page, &g_sheet);
          Refresh(page);
          return TRUE;
        case kDefaultButton:
          RestoreAllDefaults(&g_sheet);
          RefreshSavedSettingsList(page, &g_sheet);
          Refresh(page);
          return TRUE;
        case kCopies:
          if (HIWORD(wParam) == EN_CHANGE && !g_filling) {
            BOOL ok = FALSE;
            UINT copies = GetDlgItemInt(page, kCopies, &ok, FALSE);
            if (ok && copies >= 1 && copies <= 999) {
              g_devmode.Public.dmCopies = static_cast<SHORT>(copies);
              if (ShouldMarkModified(&g_sheet)) MarkSettingsModified(page, &g_sheet);
              Refresh(page);
            }
          }
          return TRUE;
        case IDOK:
        case IDCANCEL:
          EndDialog(page, LOWORD(wParam));
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

void BuildTemplate(DialogTemplate& t) {
  t.Item(u"Static", 100, 0, 7, 9, 60, 8, u"Saved settings:");
  t.Item(u"ComboBox", IDC_SAVED_SETTINGS_LIST, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 70, 7, 173, 120, u"");
  t.Item(u"Button", IDC_SAVED_SETTINGS_SAVE, WS_TABSTOP, 70, 24, 55, 14, u"Save...");
  t.Item(u"Button", IDC_SAVED_SETTINGS_DELETE, WS_TABSTOP, 129, 24, 55, 14, u"Delete");
  t.Item(u"Button", kDefaultButton, WS_TABSTOP, 188, 24, 55, 14, u"Default");
  t.Item(u"Static", 101, 0, 7, 47, 60, 8, u"Copies:");
  t.Item(u"Edit", kCopies, WS_TABSTOP | WS_BORDER, 70, 45, 40, 12, u"");
  t.Item(u"Static", kSummary, 0, 7, 62, 236, 8, u"");
  t.Item(u"Button", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 132, 76, 55, 14, u"OK");
  t.Item(u"Button", IDCANCEL, WS_TABSTOP, 188, 76, 55, 14, u"Cancel");
}

}  // namespace

INT_PTR RunSavedSettingsDialog(HANDLE printer, LPCWSTR printerName) {
  // The settings core linked in reads the driver folder's data as the
  // plug-in installed there would.
  WCHAR folder[MAX_PATH] = {};
  DWORD needed = 0;
  GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed);
  const std::u16string driverFolder = std::u16string(folder) + u"\\3\\";
  PlatformSetProcessModulePath((driverFolder + u"ZDHK_UI.DLL").c_str());
  if (!AttachUiProcess(GetModuleHandleW(nullptr))) return -1;
  std::memset(&g_sheet, 0, sizeof g_sheet);
  std::memset(&g_devmode, 0, sizeof g_devmode);
  PRINTER_INFO_2W* info = GetPrinterInfo2(printer);
  if (info && info->pDriverName) RefreshModelDatabase(info->pDriverName, nullptr, FALSE);
  if (info) GlobalFree(info);
  if (!BuildDefaultDevMode(&g_devmode, printerName, printer)) {
    fprintf(stderr, "zdui: the printer's model is not in the driver's data\n");
    return -1;
  }
  ModelCaps* caps = GetModelCaps(g_devmode.Private.DriverName);
  if (!caps) return -1;
  g_sheet.Caps = *caps;
  g_sheet.DevMode = &g_devmode.Public;
  g_sheet.PrivateDm = &g_devmode.Private;
  g_sheet.PrinterHandle = printer;
  g_sheet.StringLib = OpenResourceLibrary((driverFolder + u"ZDHKS%s.DLL").c_str());
  g_sheet.DialogLib = OpenResourceLibrary((driverFolder + u"ZDHKR%s.DLL").c_str());
  if (!g_sheet.StringLib || !g_sheet.DialogLib) {
    fprintf(stderr, "zdui: the driver's language libraries cannot be opened\n");
    return -1;
  }
  g_sheet.FontSubstList = HandleListInit(&g_sheet.FontSubstListHead, sizeof(FontSubstEntry));
  DialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 250, 96, u"Saved settings");
  BuildTemplate(t);
  INT_PTR r = DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, PageProc, 0);
  WCHAR name[kSavedSettingNameChars];
  GetSavedSettingName(&g_devmode.Private, name);
  INT numbers[kMaxSavedSettingEntries];
  INT count = ReadSavedSettingNumbers(g_devmode.Private.DriverName, numbers);
  std::string list;
  for (INT i = 0; i < count; ++i) list += std::to_string(numbers[i]) + ",";
  printf("saved settings: entry %d \"%s\", %d entries, numbers %s\n", GetSavedSettingIndex(&g_devmode.Private),
         platform::ToUtf8(name).c_str(), GetSavedSettingCount(&g_devmode.Private), list.c_str());
  printf("working devmode: dmCopies %d, PagesPerSheet %ld\n", g_devmode.Public.dmCopies,
         static_cast<long>(g_devmode.Private.PagesPerSheet));
  HandleListFreeAll(&g_sheet.FontSubstListHead);
  FreeResourceLibrary(g_sheet.StringLib);
  FreeResourceLibrary(g_sheet.DialogLib);
  DetachUiProcess();
  PlatformSetProcessModulePath(nullptr);
  return r;
}
