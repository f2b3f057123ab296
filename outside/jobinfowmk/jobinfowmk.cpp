// The job-information watermark library: the printer prints the job's
// information (user, computer, time) on each page of a printer's jobs while
// the watermark is on. The state is the printer's own, kept in its printer
// data value "JobInfoWatermark" (REG_DWORD, 1 on, 0 off); a printer that
// has no value yet has the watermark on. The settings dialog turns it on or
// off; its Help button opens the library's help file ZDJOBWMK.HLP, which
// lies beside the library.
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/base/types.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"

namespace {

constexpr int kWatermarkCheck = 101;
constexpr int kHelpButton = 9;
constexpr LANGID kJapanese = 0x0411;
constexpr WCHAR kStateValue[] = u"JobInfoWatermark";
constexpr WCHAR kHelpFile[] = u"ZDJOBWMK.HLP";

HINSTANCE g_module = nullptr;

struct Texts {
  const char16_t *title, *check, *ok, *cancel, *help;
};
const Texts kEnglish = {u"Job Information Watermark", u"Print the job information (user, computer, time) on every page",
                        u"OK", u"Cancel", u"Help"};
const Texts kJapaneseTexts = {u"ジョブ情報の透かし", u"ジョブ情報 (ユーザー、コンピューター、時刻) を各ページに印刷する",
                              u"OK", u"キャンセル", u"ヘルプ"};
const Texts& UserTexts() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == PRIMARYLANGID(kJapanese) ? kJapaneseTexts : kEnglish; }

// The printer's state: 1 on, 0 off; -1 when the printer cannot be opened.
int ReadState(LPCWSTR printerName) {
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return -1;
  DWORD type = 0, value = 1, size = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(kStateValue), &type, reinterpret_cast<LPBYTE>(&value), sizeof value,
                      &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    value = 1;
  ClosePrinter(printer);
  return value ? 1 : 0;
}

BOOL WriteState(LPCWSTR printerName, BOOL on) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &access)) return FALSE;
  DWORD value = on ? 1 : 0;
  const DWORD r = SetPrinterDataW(printer, const_cast<LPWSTR>(kStateValue), REG_DWORD,
                                  reinterpret_cast<LPBYTE>(&value), sizeof value);
  ClosePrinter(printer);
  return r == ERROR_SUCCESS;
}

std::u16string HelpFilePath() {
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
  std::u16string folder(path, n);
  const size_t slash = folder.find_last_of(u"\\/");
  folder.resize(slash == std::u16string::npos ? 0 : slash + 1);
  return folder + kHelpFile;
}

// The dialog's template: the check box, OK, Cancel and Help.
class Template {
 public:
  Template(const Texts& t) {
    Put32(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    Put32(0);
    countAt_ = bytes_.size();
    Put16(0);
    Put16(0);
    Put16(0);
    Put16(262);
    Put16(62);
    Put16(0);
    Put16(0);
    Text(t.title);
    Put16(9);
    Text(u"MS Shell Dlg");
    Item(u"Button", kWatermarkCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 12, 244, 12, t.check);
    Item(u"Button", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 90, 38, 50, 14, t.ok);
    Item(u"Button", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 146, 38, 50, 14, t.cancel);
    Item(u"Button", kHelpButton, BS_PUSHBUTTON | WS_TABSTOP, 202, 38, 50, 14, t.help);
  }
  LPCDLGTEMPLATEW Get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()); }

 private:
  void Item(const char16_t* cls, WORD id, DWORD style, short x, short y, short cx, short cy, const char16_t* text) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    Put32(WS_CHILD | WS_VISIBLE | style);
    Put32(0);
    Put16(static_cast<WORD>(x));
    Put16(static_cast<WORD>(y));
    Put16(static_cast<WORD>(cx));
    Put16(static_cast<WORD>(cy));
    Put16(id);
    Text(cls);
    Text(text);
    Put16(0);
    bytes_[countAt_] = static_cast<BYTE>(++count_);
  }
  void Put16(WORD v) {
    bytes_.push_back(static_cast<BYTE>(v));
    bytes_.push_back(static_cast<BYTE>(v >> 8));
  }
  void Put32(DWORD v) {
    Put16(static_cast<WORD>(v));
    Put16(static_cast<WORD>(v >> 16));
  }
  void Text(const char16_t* s) {
    for (; *s; ++s) Put16(*s);
    Put16(0);
  }
  std::vector<BYTE> bytes_;
  size_t countAt_ = 0;
  int count_ = 0;
};

INT_PTR CALLBACK SettingDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      CheckDlgButton(dialog, kWatermarkCheck,
                     ReadState(reinterpret_cast<LPCWSTR>(lParam)) == 0 ? BST_UNCHECKED : BST_CHECKED);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          auto name = reinterpret_cast<LPCWSTR>(GetWindowLongPtrW(dialog, DWLP_USER));
          WriteState(name, IsDlgButtonChecked(dialog, kWatermarkCheck) == BST_CHECKED);
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kHelpButton: WinHelpW(dialog, HelpFilePath().c_str(), HELP_CONTENTS, 0); return TRUE;
        default: return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = module;
  return TRUE;
}

// 1 while the printer's jobs carry the job-information watermark, 0 when it
// is off or the printer cannot be opened.
DRIVER_EXPORT int WINAPI JobInfoWMK_IsJobInfoWMK_ONW(LPCWSTR printerName) { return ReadState(printerName) == 1 ? 1 : 0; }

// The settings dialog of the printer, modal to owner: OK stores the check
// box's state. IDOK or IDCANCEL; 0 without a printer name, -1 when the
// dialog cannot be shown.
DRIVER_EXPORT INT_PTR WINAPI JobInfoWMK_SettingW(HWND owner, LPWSTR printerName) {
  if (!printerName || !printerName[0]) return 0;
  const Template dialog(UserTexts());
  return DialogBoxIndirectParamW(g_module, dialog.Get(), owner, SettingDlgProc, reinterpret_cast<LPARAM>(printerName));
}
