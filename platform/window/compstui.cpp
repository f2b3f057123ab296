// The common property sheet UI and the spooler's DocumentPropertiesW and
// PrinterProperties that run a driver's sheets through it.
#include <functional>
#include <set>
#include <string>

#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/window/internal.h"
#include "platform/window/propsheet.h"

namespace platform::wnd {


namespace {

// One run of the sheet UI: the pages the driver's callback has added, the result it has set and
// the index of the page to open on. CommonPropertySheetUIW creates it, hands its address to the
// callback as the handle and deletes it at the end.
struct ComSheet {
  std::vector<HPROPSHEETPAGE> pages;
  LONG_PTR result = 0;
  UINT start = 0;
};

// The handles of running sheets. ComPropSheet looks an address up here before it dereferences it,
// so a handle used after its run has ended gets 0. This set and Calls() are read and changed under
// Lock().
std::set<ComSheet*>& Live() {
  static auto* s = new std::set<ComSheet*>();
  return *s;
}
std::u16string& Calls() {
  static auto* s = new std::u16string();
  return *s;
}
// When set, PluginOf returns this module instead of loading the driver's configuration file, and
// its callers do not free it.
HMODULE g_plugin = nullptr;
bool g_mayChange = true;

// The separator goes in front of every line but the first, so the record has no trailing newline.
// Characters are widened one by one, which suits ASCII text only.
void Record(const std::string& line) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (!Calls().empty()) Calls() += u'\n';
  Calls().append(line.begin(), line.end());
}

// The function the driver calls back with the handle from PROPSHEETUI_INFO. Known requests are
// recorded by name before they are carried out, so refused ones show up in the record too; 0 means
// failure or an unknown request.
LONG_PTR CALLBACK ComPropSheet(HANDLE h, UINT fn, LPARAM l1, LPARAM l2) {
  auto* sheet = static_cast<ComSheet*>(h);
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!Live().count(sheet)) return 0;
  }
  switch (fn) {
    case CPSFUNC_ADD_HPROPSHEETPAGE:
      Record("ADD_HPROPSHEETPAGE");
      if (!l1) return 0;
      sheet->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(l1));
      return l1;
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      Record("ADD_PROPSHEETPAGEW");
      // A page made here joins the same list as one added by handle, so both are shown or
      // destroyed alike. A failed creation adds nothing and returns 0.
      HPROPSHEETPAGE p = CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(l1));
      if (p) sheet->pages.push_back(p);
      return reinterpret_cast<LONG_PTR>(p);
    }
    case CPSFUNC_SET_RESULT:
      Record("SET_RESULT " + std::to_string(l2));
      sheet->result = l2;
      return 1;
    case CPSFUNC_GET_PAGECOUNT:
      Record("GET_PAGECOUNT");
      return static_cast<LONG_PTR>(sheet->pages.size());
    case CPSFUNC_SET_HSTARTPAGE:
      Record("SET_HSTARTPAGE");
      // l1 is compared as a page handle, not as an index: with pages A, B, C and l1 equal to B,
      // start becomes 1. A handle that is not in the list leaves start unchanged.
      for (size_t i = 0; i < sheet->pages.size(); ++i)
        if (reinterpret_cast<LPARAM>(sheet->pages[i]) == l1) sheet->start = static_cast<UINT>(i);
      return 1;
    case CPSFUNC_SET_FUSION_CONTEXT:
      Record("SET_FUSION_CONTEXT");
      return 1;
    default:
      Record("FUNCTION " + std::to_string(fn));
      (void)l2;
      return 0;
  }
}

// The first GetPrinterW call has no buffer and only learns the size. The name is returned as a
// copy because pPrinterName points into buf, which is gone after the return.
std::u16string PrinterNameOf(HANDLE printer) {
  DWORD need = 0;
  GetPrinterW(printer, 2, nullptr, 0, &need);
  if (!need) return {};
  std::vector<BYTE> buf(need);
  if (!GetPrinterW(printer, 2, buf.data(), need, &need)) return {};
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  return info->pPrinterName ? info->pPrinterName : u"";
}

// Sets own to true only for a module loaded here; the caller must then call FreeLibrary once it is
// done with the driver's functions.
HMODULE PluginOf(HANDLE printer, bool& own) {
  own = false;
  if (g_plugin) return g_plugin;
  DWORD need = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need);
  if (!need) return nullptr;
  std::vector<BYTE> buf(need);
  if (!GetPrinterDriverW(printer, nullptr, 2, buf.data(), need, &need)) return nullptr;
  auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
  if (!info->pConfigFile) return nullptr;
  HMODULE m = LoadLibraryW(info->pConfigFile);
  own = m != nullptr;
  return m;
}

}  // namespace
}  // namespace platform::wnd

using namespace platform::wnd;

// Drives the callback through its reasons in order: INIT adds the pages, GET_INFO_HEADER fills the
// title and flags, SET_RESULT reports how the sheet closed and DESTROY ends the run.
PLATFORM_API LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfn, LPARAM lParam, LPDWORD pResult) {
  if (pResult) *pResult = 0;
  if (!pfn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  auto* sheet = new ComSheet;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Live().insert(sheet);
    // Each run starts a new record, so PlatformGetSheetCalls reports the latest run only.
    Calls().clear();
  }
  auto finish = [sheet]() {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Live().erase(sheet);
    delete sheet;
  };
  PROPSHEETUI_INFO info{sizeof(PROPSHEETUI_INFO), PROPSHEETUI_INFO_VERSION, 0, PROPSHEETUI_REASON_INIT, sheet,
                        ComPropSheet, lParam, 0, 0};
  if (pfn(&info, 0) <= 0) {
    // These pages were never passed to a property sheet, so they have to be destroyed here.
    for (HPROPSHEETPAGE p : sheet->pages) DestroyPropertySheetPage(p);
    finish();
    return ERR_CPSUI_GETLASTERROR;
  }
  WCHAR fallbackTitle[] = u"";
  PROPSHEETUI_INFO_HEADER hdr{sizeof(PROPSHEETUI_INFO_HEADER), 0, fallbackTitle, hWndOwner, nullptr, {nullptr}};
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  pfn(&info, reinterpret_cast<LPARAM>(&hdr));
  LONG answer = CPSUI_CANCEL;
  {
    PROPSHEETHEADERW psh{};
    psh.dwSize = sizeof psh;
    psh.dwFlags = (hdr.Flags & PSUIHDRF_NOAPPLYNOW ? PSH_NOAPPLYNOW : 0) | (hdr.Flags & PSUIHDRF_PROPTITLE ? PSH_PROPTITLE : 0);
    psh.hwndParent = hWndOwner;
    psh.hInstance = hdr.hInst;
    psh.pszCaption = hdr.pTitle;
    // The sheet's icon: the header's own handle, else its IconID from hInst
    // (an id the module lacks leaves the sheet without an icon).
    if (hdr.Flags & PSUIHDRF_USEHICON) {
      psh.hIcon = hdr.hIcon;
      if (psh.hIcon) psh.dwFlags |= PSH_USEHICON;
    } else if (hdr.hInst && hdr.IconID && IS_INTRESOURCE(hdr.IconID)) {
      psh.pszIcon = MAKEINTRESOURCEW(hdr.IconID);
      psh.dwFlags |= PSH_USEICONID;
    }
    psh.nPages = static_cast<UINT>(sheet->pages.size());
    psh.nStartPage = sheet->start;
    // psh.phpage points into this copy, so a page added while the sheet is open cannot move the
    // array under it.
    std::vector<HPROPSHEETPAGE> pages = sheet->pages;
    psh.phpage = pages.data();
    SheetHooks hooks;
    hooks.allowEmpty = true;
    bool confirmed = false;
    // Tells the driver OK or Cancel while its handle is still live. The driver may answer with
    // CPSFUNC_SET_RESULT, which lands in sheet->result.
    hooks.closed = [&](bool applied) {
      confirmed = applied;
      SETRESULT_INFO sri{sizeof(SETRESULT_INFO), 0, sheet, applied ? CPSUI_OK : CPSUI_CANCEL};
      info.Reason = PROPSHEETUI_REASON_SET_RESULT;
      pfn(&info, reinterpret_cast<LPARAM>(&sri));
    };
    INT_PTR r = RunPropertySheet(&psh, hooks);
    // A negative return counts as an error only if the hook has not reported an applied sheet;
    // otherwise the hook's verdict decides.
    answer = r < 0 && !confirmed ? ERR_CPSUI_GETLASTERROR : (confirmed ? CPSUI_OK : CPSUI_CANCEL);
  }
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  pfn(&info, answer == CPSUI_OK ? 1 : 0);
  // Read after DESTROY, so that a result set during that last call still counts, and before
  // finish() deletes the sheet.
  if (pResult) *pResult = static_cast<DWORD>(sheet->result);
  finish();
  return answer;
}

// With fMode 0 the result is the driver's DEVMODE size; with DM_IN_PROMPT the sheet is shown and
// the result is IDOK or IDCANCEL; any other mode calls the driver once without UI. Errors give -1.
PLATFORM_API LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                             PDEVMODEW pDevModeInput, DWORD fMode) {
  HANDLE printer = hPrinter;
  bool opened = false;
  if (!printer) {
    if (!pDeviceName || !OpenPrinterW(pDeviceName, &printer, nullptr)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return -1;
    }
    opened = true;
  }
  std::u16string name = pDeviceName ? std::u16string(pDeviceName) : PrinterNameOf(printer);
  bool own = false;
  HMODULE plugin = PluginOf(printer, own);
  auto sheets = plugin ? reinterpret_cast<PFNPROPSHEETUI>(GetProcAddress(plugin, "DrvDocumentPropertySheets")) : nullptr;
  LONG result = -1;
  if (!sheets) {
    SetLastError(plugin ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
  } else {
    DOCUMENTPROPERTYHEADER dph{sizeof(DOCUMENTPROPERTYHEADER), 0, printer, name.data(), pDevModeInput,
                               pDevModeOutput, 0, 0};
    // The size of the driver's DEVMODE first, as the spooler asks it.
    LONG size = sheets(nullptr, reinterpret_cast<LPARAM>(&dph));
    if (fMode == 0 || size <= 0) {
      result = size;
    } else {
      // The size from the first call becomes the output limit for the second, which carries the
      // real mode.
      dph.cbOut = static_cast<DWORD>(size);
      dph.fMode = fMode;
      if (fMode & DM_IN_PROMPT) {
        DWORD r = 0;
        LONG ui = CommonPropertySheetUIW(hWnd, sheets, reinterpret_cast<LPARAM>(&dph), &r);
        result = ui == ERR_CPSUI_GETLASTERROR ? -1 : (ui == CPSUI_OK ? IDOK : IDCANCEL);
      } else {
        result = sheets(nullptr, reinterpret_cast<LPARAM>(&dph)) > 0 ? IDOK : -1;
      }
    }
  }
  // The sheets pointer leads into this module, so it may be unloaded only after the last driver
  // call.
  if (own) FreeLibrary(plugin);
  if (opened) ClosePrinter(printer);
  return result;
}

PLATFORM_API BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter) {
  if (!hPrinter) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::u16string name = PrinterNameOf(hPrinter);
  bool own = false;
  HMODULE plugin = PluginOf(hPrinter, own);
  auto sheets = plugin ? reinterpret_cast<PFNPROPSHEETUI>(GetProcAddress(plugin, "DrvDevicePropertySheets")) : nullptr;
  BOOL ok = FALSE;
  if (!sheets) {
    SetLastError(plugin ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
  } else {
    DEVICEPROPERTYHEADER dph{sizeof(DEVICEPROPERTYHEADER), static_cast<WORD>(g_mayChange ? 0 : DPS_NOPERMISSION),
                             hPrinter, name.data()};
    DWORD r = 0;
    // A cancelled sheet still counts as success; only ERR_CPSUI_GETLASTERROR gives FALSE.
    ok = CommonPropertySheetUIW(hWnd, sheets, reinterpret_cast<LPARAM>(&dph), &r) != ERR_CPSUI_GETLASTERROR;
  }
  if (own) FreeLibrary(plugin);
  return ok;
}

PLATFORM_API void PlatformSetSheetPlugin(HMODULE plugin) { g_plugin = plugin; }
PLATFORM_API void PlatformSetPrinterPermission(BOOL mayChange) { g_mayChange = mayChange != FALSE; }

PLATFORM_API DWORD PlatformGetSheetCalls(LPWSTR buffer, DWORD count) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  const std::u16string& c = Calls();
  DWORD need = static_cast<DWORD>(c.size() + 1);
  // Nothing is copied into a buffer that is too small. A record of 20 characters needs a count of
  // 21 because of the terminator.
  if (!buffer || count < need) return need;
  std::copy(c.begin(), c.end(), buffer);
  buffer[c.size()] = 0;
  return need;
}
