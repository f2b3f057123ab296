// A small user-interface plug-in for the sheet tests and for trying zdui:
// DrvDocumentPropertySheets adds one page (paper size, copies with an up-down
// control, collation, orientation) that edits the DEVMODE's public fields;
// DrvDevicePropertySheets adds one page whose check box is kept in the
// printer data value "ZdTestFinisher".
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/system/registry.h"
#include "platform/window/controls.h"
#include "platform/window/propsheet.h"

// Builds dialog templates in memory and runs them as property sheet pages for the spooler's common
// property sheet interface. On PROPSHEETUI_REASON_INIT an entry point allocates a Sheet, and
// AddPage registers its page and stores the Sheet in info->UserData. The dialog procedure receives
// the same Sheet through the page's lParam and keeps it in DWLP_USER. PSN_APPLY writes the
// controls back, to the caller's DEVMODE or to printer data. OtherReasons serves the later reasons
// and deletes the Sheet on PROPSHEETUI_REASON_DESTROY, so INIT has to come first.
#define SHEET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum { kPaper = 1001, kCopies = 1002, kSpin = 1003, kCollate = 1004, kPortrait = 1005, kLandscape = 1006,
       kFinisher = 1101 };

// Appends the fields of a DLGTEMPLATE to a byte vector in the order Windows reads them: the
// constructor writes the header, then each Item call adds one control. Order and width of the
// writes are the format, so none can be moved or dropped.
class Builder {
 public:
  Builder(const std::u16string& title, short cx, short cy) {
    Dword(WS_CHILD | DS_SETFONT);
    Dword(0);
    // The control count, at byte offset 8 after two DWORDs. It starts at zero and Item updates it.
    Word(0);
    Word(0);
    Word(0);
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0);
    Word(0);
    Str(title);
    // DS_SETFONT in the style makes the point size and the face name a required part of the
    // header.
    Word(8);
    Str(u"MS Shell Dlg");
  }
  // Each item has to begin on a DWORD boundary, hence the padding first: a template of 62 bytes
  // gets two zero bytes, one of 64 none.
  Builder& Item(const std::u16string& cls, WORD ordinal, WORD id, DWORD style, short x, short y, short cx, short cy,
                const std::u16string& text) {
    while (b_.size() % 4) b_.push_back(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(id);
    // A predefined class is written as 0xFFFF and its ordinal (0x80 button, 0x81 edit, 0x82
    // static, 0x85 combo box). With ordinal 0 the class goes in by name, as the up-down control
    // needs.
    if (ordinal) {
      Word(0xFFFF);
      Word(ordinal);
    } else {
      Str(cls);
    }
    Str(text);
    Word(0);
    // Patches the low byte of the count in the header; the high byte stays zero, so a template can
    // hold at most 255 controls.
    b_[8] = static_cast<BYTE>(++count_);
    return *this;
  }
  std::vector<BYTE> b_;

 private:
  // Low byte first, and Dword sends its low word first, which gives the little-endian layout of
  // the template.
  void Word(WORD w) {
    b_.push_back(static_cast<BYTE>(w));
    b_.push_back(static_cast<BYTE>(w >> 8));
  }
  void Dword(DWORD d) {
    Word(static_cast<WORD>(d));
    Word(static_cast<WORD>(d >> 16));
  }
  void Str(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
  int count_ = 0;
};

// The order of the items matters. UDS_AUTOBUDDY takes the control just before the up-down as its
// buddy, so kSpin must directly follow the kCopies field. WS_GROUP on Portrait starts the radio
// group that Landscape belongs to.
std::vector<BYTE> DocumentPage() {
  Builder t(u"Paper", 220, 130);
  t.Item(u"", 0x82, 0xFFFF, SS_LEFT, 7, 9, 50, 8, u"Paper &size:")
      .Item(u"", 0x85, kPaper, CBS_DROPDOWNLIST | WS_TABSTOP, 60, 7, 100, 80, u"")
      .Item(u"", 0x82, 0xFFFF, SS_LEFT, 7, 27, 50, 8, u"&Copies:")
      .Item(u"", 0x81, kCopies, WS_BORDER | WS_TABSTOP | ES_NUMBER, 60, 25, 40, 12, u"1")
      .Item(UPDOWN_CLASSW, 0, kSpin, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 10, 12, u"")
      .Item(u"", 0x80, kCollate, BS_AUTOCHECKBOX | WS_TABSTOP, 110, 26, 80, 10, u"C&ollate")
      .Item(u"", 0x80, 0xFFFF, BS_GROUPBOX, 7, 45, 150, 40, u"Orientation")
      .Item(u"", 0x80, kPortrait, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 15, 57, 60, 10, u"&Portrait")
      .Item(u"", 0x80, kLandscape, BS_AUTORADIOBUTTON, 15, 70, 60, 10, u"&Landscape");
  return t.b_;
}

std::vector<BYTE> DevicePage() {
  Builder t(u"Device Options", 220, 80);
  t.Item(u"", 0x80, kFinisher, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 7, 120, 10, u"&Finisher installed");
  return t.b_;
}

// The state of one page, from INIT to DESTROY. The page is created from the template bytes in
// place, so they live here and not in a local of the entry point. The document sheet sets doc and
// the device sheet sets device; the other pointer stays null.
struct Sheet {
  std::vector<BYTE> page;
  DEVMODEW dm{};
  PDOCUMENTPROPERTYHEADER doc = nullptr;
  PDEVICEPROPERTYHEADER device = nullptr;
  HANDLE hComPropSheet = nullptr;
  PFNCOMPROPSHEET fn = nullptr;
  bool changed = false;
};

const struct {
  const char16_t* name;
  SHORT code;
} kPapers[] = {{u"A4", 9}, {u"Letter", 1}, {u"Legal", 5}};

// Fills dm completely, then takes four settings from the input if there is one. A null input gives
// A4, portrait, one copy, uncollated.
void DefaultDevMode(DEVMODEW& dm, const DEVMODEW* in) {
  std::memset(&dm, 0, sizeof dm);
  dm.dmSpecVersion = 0x0401;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLLATE;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = 9;  // A4
  dm.dmCopies = 1;
  dm.dmCollate = DMCOLLATE_FALSE;
  // dmSize tells how much of the caller's structure exists. dmCollate lies last of the four fields
  // read, so a size that reaches its end covers the others too; a shorter structure leaves the
  // defaults.
  if (in && in->dmSize >= offsetof(DEVMODEW, dmCollate) + sizeof(SHORT)) {
    dm.dmOrientation = in->dmOrientation;
    dm.dmPaperSize = in->dmPaperSize;
    dm.dmCopies = in->dmCopies;
    dm.dmCollate = in->dmCollate;
  }
}

INT_PTR CALLBACK DocumentPageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<Sheet*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      // For a property sheet page, lParam points to the PROPSHEETPAGEW, whose own lParam is the
      // Sheet set in AddPage. Until this is stored, s is null for earlier messages.
      s = reinterpret_cast<Sheet*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
      SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
      for (auto& p : kPapers) {
        LRESULT i = SendDlgItemMessageW(hwnd, kPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name));
        // The paper code travels with the list entry, so applying needs no lookup in kPapers. A
        // paper outside the table selects nothing.
        SendDlgItemMessageW(hwnd, kPaper, CB_SETITEMDATA, static_cast<WPARAM>(i), p.code);
        if (p.code == s->dm.dmPaperSize) SendDlgItemMessageW(hwnd, kPaper, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      }
      // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so this
      // is 1 to 999.
      SendDlgItemMessageW(hwnd, kSpin, UDM_SETRANGE, 0, MAKELPARAM(999, 1));
      SendDlgItemMessageW(hwnd, kSpin, UDM_SETPOS, 0, MAKELPARAM(s->dm.dmCopies, 0));
      CheckDlgButton(hwnd, kCollate, s->dm.dmCollate == DMCOLLATE_TRUE ? BST_CHECKED : BST_UNCHECKED);
      CheckRadioButton(hwnd, kPortrait, kLandscape, s->dm.dmOrientation == DMORIENT_LANDSCAPE ? kLandscape : kPortrait);
      return TRUE;
    }
    case WM_COMMAND:
      // The copies field reports through EN_CHANGE, which also covers the arrows, since
      // UDS_SETBUDDYINT makes them rewrite its text.
      if (HIWORD(wParam) == CBN_SELCHANGE || HIWORD(wParam) == BN_CLICKED ||
          (HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == kCopies))
        SendMessageW(GetParent(hwnd), PSM_CHANGED, reinterpret_cast<WPARAM>(hwnd), 0);
      return TRUE;
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lParam)->code == PSN_APPLY) {
        LRESULT sel = SendDlgItemMessageW(hwnd, kPaper, CB_GETCURSEL, 0, 0);
        // Without a selection sel is CB_ERR (-1), and the paper size that came in is kept.
        if (sel >= 0) s->dm.dmPaperSize = static_cast<SHORT>(SendDlgItemMessageW(hwnd, kPaper, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
        BOOL ok = FALSE;
        UINT copies = GetDlgItemInt(hwnd, kCopies, &ok, FALSE);
        // An empty field, 0 or 1000 leaves dmCopies as it was; 1 and 999 are accepted.
        if (ok && copies >= 1 && copies <= 999) s->dm.dmCopies = static_cast<SHORT>(copies);
        s->dm.dmCollate = IsDlgButtonChecked(hwnd, kCollate) ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
        s->dm.dmOrientation = IsDlgButtonChecked(hwnd, kLandscape) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        s->changed = true;
        if (s->doc && s->doc->pdmOut && (s->doc->fMode & DM_OUT_BUFFER)) std::memcpy(s->doc->pdmOut, &s->dm, sizeof s->dm);
        s->fn(s->hComPropSheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
        // A dialog procedure's return value just says the message was handled; the answer to the
        // notification goes through DWLP_MSGRESULT.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK DevicePageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<Sheet*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<Sheet*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
      SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
      // value starts at zero, so a read that stores nothing shows the box unchecked.
      DWORD type = 0, value = 0, need = 0;
      GetPrinterDataW(s->device->hPrinter, const_cast<LPWSTR>(u"ZdTestFinisher"), &type,
                      reinterpret_cast<LPBYTE>(&value), sizeof value, &need);
      CheckDlgButton(hwnd, kFinisher, value ? BST_CHECKED : BST_UNCHECKED);
      if (s->device->Flags & DPS_NOPERMISSION) EnableWindow(GetDlgItem(hwnd, kFinisher), FALSE);
      return TRUE;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) SendMessageW(GetParent(hwnd), PSM_CHANGED, reinterpret_cast<WPARAM>(hwnd), 0);
      return TRUE;
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lParam)->code == PSN_APPLY) {
        // BST_UNCHECKED is 0 and BST_CHECKED is 1, so the state is stored as the DWORD that
        // WM_INITDIALOG tests.
        DWORD value = IsDlgButtonChecked(hwnd, kFinisher);
        SetPrinterDataW(s->device->hPrinter, const_cast<LPWSTR>(u"ZdTestFinisher"), REG_DWORD,
                        reinterpret_cast<LPBYTE>(&value), sizeof value);
        s->fn(s->hComPropSheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Returns 1 once the page is added, -1 if creating or adding it fails. UserData is set on success
// alone.
LONG AddPage(PPROPSHEETUI_INFO info, Sheet* s, DLGPROC proc, const char16_t* title) {
  s->hComPropSheet = info->hComPropSheet;
  s->fn = info->pfnComPropSheet;
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof psp;
  // PSP_DLGINDIRECT makes pResource a template in memory instead of a resource name, and
  // PSP_USETITLE makes pszTitle count.
  psp.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
  psp.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(s->page.data());
  psp.pszTitle = title;
  psp.pfnDlgProc = proc;
  psp.lParam = reinterpret_cast<LPARAM>(s);
  HPROPSHEETPAGE page = CreatePropertySheetPageW(&psp);
  if (!page || !info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(page), 0))
    return -1;
  info->UserData = reinterpret_cast<ULONG_PTR>(s);
  info->Result = 0;
  return 1;
}

LONG OtherReasons(PPROPSHEETUI_INFO info, LPARAM lParam, LPWSTR title) {
  auto* s = reinterpret_cast<Sheet*>(info->UserData);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
      // The first flag has the sheet add its "Properties" wording to the title, the second leaves
      // out the Apply button.
      h->Flags = PSUIHDRF_PROPTITLE | PSUIHDRF_NOAPPLYNOW;
      h->pTitle = title;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      // Passes on the result a page reported with CPSFUNC_SET_RESULT, so CPSUI_OK reaches whoever
      // opened the sheet.
      info->Result = static_cast<ULONG_PTR>(reinterpret_cast<PSETRESULT_INFO>(lParam)->Result);
      return 1;
    case PROPSHEETUI_REASON_DESTROY:
      delete s;
      info->UserData = 0;
      return 1;
    default:
      return -1;
  }
}

}  // namespace

SHEET_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

SHEET_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  // Called in two ways: with info the header is in lParamInit, and without it lParam is the header
  // itself and no window is shown.
  auto* doc = reinterpret_cast<PDOCUMENTPROPERTYHEADER>(info ? info->lParamInit : lParam);
  if (!doc) return -1;
  if (!info) {
    doc->cbOut = sizeof(DEVMODEW);
    // A query with no mode or no output buffer gets the size to allocate.
    if (!doc->fMode || !doc->pdmOut) return sizeof(DEVMODEW);
    DEVMODEW dm;
    DefaultDevMode(dm, (doc->fMode & DM_IN_BUFFER) ? doc->pdmIn : nullptr);
    std::memcpy(doc->pdmOut, &dm, sizeof dm);
    return 1;
  }
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    auto* s = new Sheet;
    s->doc = doc;
    s->page = DocumentPage();
    DefaultDevMode(s->dm, (doc->fMode & DM_IN_BUFFER) ? doc->pdmIn : nullptr);
    // The output holds valid settings from the start; PSN_APPLY overwrites them later.
    if (doc->pdmOut && (doc->fMode & DM_OUT_BUFFER)) std::memcpy(doc->pdmOut, &s->dm, sizeof s->dm);
    return AddPage(info, s, DocumentPageProc, u"Paper");
  }
  return OtherReasons(info, lParam, doc->pszPrinterName);
}

SHEET_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  // Unlike the document entry, this one has no form without a window, so a null info is refused.
  if (!info || !info->lParamInit) return -1;
  auto* device = reinterpret_cast<PDEVICEPROPERTYHEADER>(info->lParamInit);
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    auto* s = new Sheet;
    s->device = device;
    s->page = DevicePage();
    return AddPage(info, s, DevicePageProc, u"Device Options");
  }
  return OtherReasons(info, lParam, device->pszPrinterName);
}
