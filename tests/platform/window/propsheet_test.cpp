// Property sheets under the common property sheet UI: the PSN_* order on
// page change, Apply, OK and Cancel, the pages' callbacks and the REASON_*
// calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/controls.h"
#include "platform/window/propsheet.h"

namespace {

#pragma pack(push, 2)
// A dialog template laid out in memory as the dialog manager reads it. Packing to 2 keeps the WORD
// fields directly behind the 18-byte header. Header, menu, class and title take 18 + 2 + 2 + 4 =
// 26 bytes, and pad brings the item to offset 28, the DWORD boundary it must start on.
struct PageTemplate {
  DLGTEMPLATE head;
  WORD menu, cls;
  WCHAR title[2];
  WORD pad;
  // one push button
  DLGITEMTEMPLATE item;
  WORD itemCls[2];
  WCHAR itemText[2];
  WORD extra;
};
#pragma pack(pop)
// The item count of 1 must match the single item that follows. Its id, 300, is the one PageProc
// and Play look for, and the pair 0xFFFF, 0x80 names the button class by its atom.
const PageTemplate kPage = {{WS_CHILD | WS_VISIBLE, 0, 1, 0, 0, 180, 100}, 0, 0, {u'P', 0}, 0,
                            {WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 10, 10, 50, 14, 300}, {0xFFFF, 0x80}, {u'B', 0}, 0};

// The page and sheet callbacks are plain functions, so they reach the running test's log through
// this pointer. It is null between tests.
std::vector<std::string>* g_log = nullptr;
std::vector<std::string> g_script;
// Index of the next entry of g_script. SetUp sets it back to 0, while each test that shows a sheet
// sets the script itself.
size_t g_step = 0;

std::string Name(const PROPSHEETPAGEW* psp) { return "page" + std::to_string(psp->lParam); }

INT_PTR CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
      // Later notifications carry no page structure, so the page number is kept in the dialog's
      // own storage for WM_NOTIFY to read.
      SetWindowLongPtrW(hwnd, DWLP_USER, psp->lParam);
      g_log->push_back(Name(psp) + ":init");
      return TRUE;
    }
    case WM_COMMAND:
      // Tells the sheet that this page has unsaved changes, which enables the Apply button for the
      // "apply" step.
      if (LOWORD(wParam) == 300) SendMessageW(GetParent(hwnd), PSM_CHANGED, reinterpret_cast<WPARAM>(hwnd), 0);
      return TRUE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<PSHNOTIFY*>(lParam);
      std::string who = "page" + std::to_string(GetWindowLongPtrW(hwnd, DWLP_USER));
      switch (n->hdr.code) {
        case PSN_SETACTIVE: g_log->push_back(who + ":SETACTIVE"); break;
        case PSN_KILLACTIVE: g_log->push_back(who + ":KILLACTIVE"); break;
        // The notification's lParam tells the two cases apart: it is logged as APPLY0 for the
        // Apply button and APPLY1 for OK.
        case PSN_APPLY: g_log->push_back(who + ":APPLY" + std::to_string(n->lParam)); break;
        case PSN_RESET: g_log->push_back(who + ":RESET"); break;
        case PSN_QUERYCANCEL: g_log->push_back(who + ":QUERYCANCEL"); break;
        case PSN_HELP: g_log->push_back(who + ":HELP"); break;
        default: return FALSE;
      }
      // A dialog procedure's return value says just that the message was handled; the answer
      // itself goes through DWLP_MSGRESULT. PSNRET_NOERROR is 0, which also lets a page be left at
      // PSN_KILLACTIVE and a cancel go on at PSN_QUERYCANCEL.
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, PSNRET_NOERROR);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The nonzero return matters for PSPCB_CREATE, where 0 would keep the page from being made.
UINT CALLBACK PageCallback(HWND, UINT msg, PROPSHEETPAGEW* psp) {
  if (msg == PSPCB_CREATE) g_log->push_back(Name(psp) + ":CREATE");
  if (msg == PSPCB_RELEASE) g_log->push_back(Name(psp) + ":RELEASE");
  return 1;
}

LONG CALLBACK SheetUi(PPROPSHEETUI_INFO info, LPARAM lParam) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      g_log->push_back("INIT");
      for (LPARAM i = 1; i <= 2; ++i) {
        PROPSHEETPAGEW psp{};
        psp.dwSize = sizeof psp;
        // Page 1 alone has the callback and help flags. That is why the logs show no CREATE or
        // RELEASE for page 2, although pfnCallback is filled in for both, and why Help does
        // nothing there.
        psp.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE | (i == 1 ? PSP_USECALLBACK | PSP_HASHELP : 0);
        psp.pResource = &kPage.head;
        psp.pszTitle = i == 1 ? u"Paper" : u"Job Options";
        psp.pfnDlgProc = PageProc;
        psp.lParam = i;
        psp.pfnCallback = PageCallback;
        HPROPSHEETPAGE h = CreatePropertySheetPageW(&psp);
        // The sheet takes the page over with this call, so nothing here destroys the handle.
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(h), 0);
      }
      info->UserData = 7;
      return 1;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
      // Static because the sheet reads the title through the pointer after this call has returned.
      static WCHAR title[] = u"Printer";
      h->pTitle = title;
      // This flag makes the caption "Printer Properties" out of "Printer", and Sheet() finds the
      // window by that full caption.
      h->Flags = PSUIHDRF_PROPTITLE;
      g_log->push_back("HEADER");
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      g_log->push_back("SET_RESULT" + std::to_string(reinterpret_cast<PSETRESULT_INFO>(lParam)->Result));
      return 1;
    case PROPSHEETUI_REASON_DESTROY:
      g_log->push_back("DESTROY");
      // The value set here is what CommonPropertySheetUIW hands back through its result pointer,
      // so 5 arrives in the test after the sheet is gone.
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, 5);
      return 1;
    default:
      return -1;
  }
}

HWND Sheet() {
  HWND found = nullptr;
  // The lambda captures nothing so that it can serve as a plain callback; the address of found
  // travels in the LPARAM. It returns TRUE even after a match, so the last window with that
  // caption wins.
  EnumWindows([](HWND h, LPARAM l) -> BOOL {
    WCHAR t[32];
    GetWindowTextW(h, t, 32);
    if (std::u16string(t) == u"Printer Properties") *reinterpret_cast<HWND*>(l) = h;
    return TRUE;
  }, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Runs as the idle hook, one script step per call. CommonPropertySheetUIW does not return until
// the sheet closes, so the user's actions have to be played from inside its message loop. FALSE
// means there was nothing to do.
BOOL CALLBACK Play(HWND, LPVOID) {
  if (g_step >= g_script.size()) return FALSE;
  std::string a = g_script[g_step++];
  HWND sheet = Sheet();
  if (!sheet) return FALSE;
  // Logged before the action, so the notifications it causes stand behind the bracketed step in
  // the log.
  g_log->push_back("[" + a + "]");
  if (a == "tab2") {
    HWND tabs = GetDlgItem(sheet, IDC_PS_TABS);
    RECT r;
    GetWindowRect(tabs, &r);
    // The second tab lies right of the first ("Paper" is short).
    PlatformMouseButton(r.left + 70, r.top + 8, FALSE, TRUE);
  } else if (a == "change") {
    // Asking for the current page makes the step work on whichever page is shown; after "tab2"
    // that is page 2.
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    PlatformClickWindow(GetDlgItem(page, 300));
  } else if (a == "apply") {
    PlatformClickWindow(GetDlgItem(sheet, IDC_PS_APPLY));
  } else if (a == "ok") {
    PlatformClickWindow(GetDlgItem(sheet, IDOK));
  } else if (a == "cancel") {
    PlatformKey(VK_ESCAPE, 0);
  } else if (a == "help") {
    PlatformClickWindow(GetDlgItem(sheet, IDC_PS_HELP));
  }
  return TRUE;
}

class PropertySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    g_step = 0;
    PlatformSetIdleHook(Play, nullptr);
  }
  void TearDown() override {
    // The hook goes first, because Play writes through g_log.
    PlatformSetIdleHook(nullptr, nullptr);
    g_log = nullptr;
  }
  std::vector<std::string> log;
};

// Page 2 is made on its first visit, so its init follows page 1's KILLACTIVE. Apply and OK first
// ask the current page with KILLACTIVE, then send APPLY to both pages in sheet order.
TEST_F(PropertySheetTest, PageChangeApplyAndOkNotifyInThePlatformsOrder) {
  g_script = {"tab2", "change", "apply", "help", "ok"};
  DWORD result = 0;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, SheetUi, 0, &result), CPSUI_OK);
  EXPECT_EQ(result, 5u);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "INIT", "HEADER", "page1:CREATE", "page1:init", "page1:SETACTIVE",
                     "[tab2]", "page1:KILLACTIVE", "page2:init", "page2:SETACTIVE",
                     "[change]",
                     "[apply]", "page2:KILLACTIVE", "page1:APPLY0", "page2:APPLY0",
                     "[help]",  // the second page has no help: the button is disabled
                     "[ok]", "page2:KILLACTIVE", "page1:APPLY1", "page2:APPLY1",
                     "SET_RESULT1", "page1:RELEASE", "DESTROY"}));
  WCHAR calls[256];
  PlatformGetSheetCalls(calls, 256);
  EXPECT_EQ(std::u16string(calls), u"ADD_HPROPSHEETPAGE\nADD_HPROPSHEETPAGE\nSET_RESULT 5");
}

// Page 2 is not visited here, so it has no window and gets no RESET.
TEST_F(PropertySheetTest, CancelResetsThePagesMade) {
  g_script = {"help", "cancel"};
  DWORD result = 9;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, SheetUi, 0, &result), CPSUI_CANCEL);
  EXPECT_EQ(log, (std::vector<std::string>{"INIT", "HEADER", "page1:CREATE", "page1:init", "page1:SETACTIVE",
                                           "[help]", "page1:HELP", "[cancel]", "page1:QUERYCANCEL", "page1:RESET",
                                           "SET_RESULT0", "page1:RELEASE", "DESTROY"}));
}

TEST_F(PropertySheetTest, PagesOutsideASheetAreReleasedWhenDestroyed) {
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof psp;
  psp.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
  psp.pResource = &kPage.head;
  psp.pfnDlgProc = PageProc;
  psp.lParam = 3;
  psp.pfnCallback = PageCallback;
  HPROPSHEETPAGE h = CreatePropertySheetPageW(&psp);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(DestroyPropertySheetPage(h));
  // No window was made for the page, so RELEASE comes without a CREATE before it.
  EXPECT_EQ(log, (std::vector<std::string>{"page3:RELEASE"}));
  EXPECT_FALSE(DestroyPropertySheetPage(h));
  psp.dwSize = 8;
  EXPECT_EQ(CreatePropertySheetPageW(&psp), nullptr);
}

}  // namespace
