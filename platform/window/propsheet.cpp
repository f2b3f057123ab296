// Property sheets: pages, the sheet dialog with its tabs and buttons, the
// PSN_* notifications and PSM_* messages (see propsheet.h).
#include "platform/window/propsheet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include "platform/base/sysinfo.h"
#include "platform/system/resource.h"
#include "platform/window/image.h"
#include "platform/window/internal.h"

// Runs property sheets as modal dialogs whose frame template is assembled in memory.
// CreatePropertySheetPageW copies a page description into a heap object and registers it;
// RunPropertySheet collects such pages, sizes the frame to the largest, runs the dialog, then
// releases and frees them, so a page handle is used up by its sheet. Tab clicks, arrow keys and
// PSM_SETCURSEL meet in Activate, OK and Apply in Apply(), and both talk to the pages through
// Notify. The Sheet sits on RunPropertySheet's stack and window procedures find it through a map;
// that map and the page set are accessed under Lock().
struct _PSP {
  std::vector<BYTE> bytes;  // the caller's PROPSHEETPAGEW with its extra bytes
  // The copied pszTitle points into this string, so it must not change once the page is created.
  std::u16string title;
  std::u16string templateName;
  HICON icon = nullptr;  // PSP_USEHICON's, or PSP_USEICONID's small icon of hInstance
  // Null until MakePage first creates the page; a page never visited gets no PSN_APPLY or
  // PSN_RESET.
  HWND window = nullptr;
  bool released = false;
  // Points into bytes, and the same pointer goes to the page callback and the page's dialog, so
  // bytes must not be resized after creation.
  PROPSHEETPAGEW* psp() { return reinterpret_cast<PROPSHEETPAGEW*>(bytes.data()); }
};

namespace platform::wnd {


namespace {

// The set is never destroyed, so it stays usable while other statics are torn down at exit.
// Callers hold Lock() around each use.
std::set<HPROPSHEETPAGE>& Pages() {
  static auto* s = new std::set<HPROPSHEETPAGE>();
  return *s;
}

struct Sheet {
  std::vector<HPROPSHEETPAGE> pages;
  // -1 until the first Activate succeeds, so it must be checked before it is used as an index.
  int current = -1;
  // Set once Apply() succeeds and never cleared: a later Cancel still reports 1 because changes
  // were already made.
  bool applied = false;
  bool noApply = false;
  HWND hwnd = nullptr;
  HWND tabs = nullptr;
  RECT pageArea{};  // in the sheet's client coordinates
  std::u16string caption;
  HICON icon = nullptr, smallIcon = nullptr;
};

std::map<HWND, Sheet*>& Sheets() {
  static auto* m = new std::map<HWND, Sheet*>();
  return *m;
}

// Null before WM_INITDIALOG has registered the window and after WM_DESTROY has removed it.
Sheet* SheetOf(HWND h) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto it = Sheets().find(h);
  return it == Sheets().end() ? nullptr : it->second;
}

// Fills t from the template in memory with PSP_DLGINDIRECT, otherwise from the module's dialog
// resource. A bare pointer carries no length, so the first case passes 0x100000 as the limit.
bool PageTemplate(HPROPSHEETPAGE p, DialogTemplate& t) {
  PROPSHEETPAGEW* psp = p->psp();
  if (psp->dwFlags & PSP_DLGINDIRECT)
    return psp->pResource && ParseDialogTemplate(reinterpret_cast<const BYTE*>(psp->pResource), 0x100000, t);
  // Resource type 5 is RT_DIALOG.
  HRSRC res = FindResourceW(psp->hInstance, psp->pszTemplate, MAKEINTRESOURCEW(5));
  if (!res) return false;
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(psp->hInstance, res)));
  return data && ParseDialogTemplate(data, SizeofResource(psp->hInstance, res), t);
}

// Sends synchronously, so the PSHNOTIFY on this stack frame is valid only during the call; a page
// must not keep the pointer.
LRESULT Notify(Sheet& s, HWND page, UINT code, LPARAM lParam = 0) {
  PSHNOTIFY n{{s.hwnd, 0, code}, lParam};
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Creates a page's window on first use and returns the same window afterwards. Null when the
// template can't be read or the dialog can't be created.
HWND MakePage(Sheet& s, int index) {
  HPROPSHEETPAGE p = s.pages[static_cast<size_t>(index)];
  if (p->window) return p->window;
  PROPSHEETPAGEW* psp = p->psp();
  if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback) psp->pfnCallback(nullptr, PSPCB_CREATE, psp);
  DialogTemplate t;
  if (!PageTemplate(p, t)) return nullptr;
  // The template may describe a free-standing dialog; its popup, caption and border styles are
  // removed so that it can live as a child. WS_VISIBLE goes too, which keeps the page hidden until
  // Activate has its PSN_SETACTIVE answer.
  t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE)) | WS_CHILD |
            DS_CONTROL;
  t.x = t.y = 0;
  // The page's WM_INITDIALOG receives the stored copy of its description, including the caller's
  // extra bytes.
  p->window = CreateDialogFromTemplate(psp->hInstance, t, s.hwnd, psp->pfnDlgProc, reinterpret_cast<LPARAM>(psp),
                                       false);
  // Only the position is set; the page keeps the size from its own template.
  if (p->window)
    SetWindowPos(p->window, HWND_TOP, s.pageArea.left, s.pageArea.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  return p->window;
}

// The button exists when the header or at least one page asked for help, but it is enabled only
// while the current page has PSP_HASHELP.
void UpdateHelp(Sheet& s) {
  HWND help = GetDlgItem(s.hwnd, IDC_PS_HELP);
  if (!help || s.current < 0) return;
  bool has = (s.pages[static_cast<size_t>(s.current)]->psp()->dwFlags & PSP_HASHELP) != 0;
  EnableWindow(help, has);
}

// Shows page index: PSN_KILLACTIVE to the current one, PSN_SETACTIVE to
// the new one. False when the current page keeps the sheet on it.
bool Activate(Sheet& s, int index) {
  // No notification is sent here: asking for the page already shown succeeds, and an index past
  // the last page fails.
  if (index < 0 || index >= static_cast<int>(s.pages.size()) || index == s.current) return index == s.current;
  if (s.current >= 0) {
    HWND cur = s.pages[static_cast<size_t>(s.current)]->window;
    if (cur && Notify(s, cur, PSN_KILLACTIVE)) return false;
  }
  // Made and asked before the old page is hidden, so a failure or a -1 answer leaves the old page
  // shown and current.
  HWND page = MakePage(s, index);
  if (!page) return false;
  LRESULT r = Notify(s, page, PSN_SETACTIVE);
  if (r == -1) return false;
  int old = s.current;
  // Must change before the repaint and UpdateHelp, since both read s.current.
  s.current = index;
  if (old >= 0 && s.pages[static_cast<size_t>(old)]->window) ShowWindow(s.pages[static_cast<size_t>(old)]->window, SW_HIDE);
  ShowWindow(page, SW_SHOW);
  InvalidateRect(s.tabs, nullptr, TRUE);
  UpdateHelp(s);
  return true;
}

// PSN_KILLACTIVE, then PSN_APPLY to every page made; false when a page
// refused.
bool Apply(Sheet& s, bool ok) {
  if (s.current >= 0) {
    HWND cur = s.pages[static_cast<size_t>(s.current)]->window;
    if (cur && Notify(s, cur, PSN_KILLACTIVE)) return false;
  }
  // Pages are asked in order and the first refusal stops the loop, so earlier pages may already
  // have applied their changes when this returns false.
  for (size_t i = 0; i < s.pages.size(); ++i) {
    HWND w = s.pages[i]->window;
    if (!w) continue;
    // lParam tells the page whether OK (TRUE) or Apply (FALSE) caused the notification.
    LRESULT r = Notify(s, w, PSN_APPLY, ok ? TRUE : FALSE);
    if (r == PSNRET_INVALID_NOCHANGEPAGE || r == PSNRET_INVALID) {
      if (r == PSNRET_INVALID_NOCHANGEPAGE) Activate(s, static_cast<int>(i));
      return false;
    }
  }
  s.applied = true;
  HWND apply = GetDlgItem(s.hwnd, IDC_PS_APPLY);
  if (apply) EnableWindow(apply, FALSE);
  return true;
}

// ------------------------------------------------------------------ tabs

constexpr int kTabIcon = 16;  // the small icon size

LRESULT CALLBACK TabsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Sheet* s = SheetOf(GetParent(hwnd));
  auto base = StateOf<ControlBase>(hwnd);
  LRESULT fr;
  if (base && FontMessage(hwnd, *base, msg, wParam, lParam, fr)) return fr;
  // Finds tab i by adding up the widths before it, starting at x = 2. A tab is its text width plus
  // 12, plus 19 with an icon; an empty title counts as 30. With a 40-pixel title and no icon, tab
  // 0 is {2, 2, 54, 21} and tab 1 starts at 54. Hit testing and painting share this, so they agree
  // as long as the same font is selected in the DC.
  auto tabRect = [&](HDC dc, size_t i, RECT& r) {
    LONG x = 2;
    for (size_t k = 0; k <= i && s; ++k) {
      SIZE sz{};
      const std::u16string& t = s->pages[k]->title;
      GetTextExtentPoint32W(dc, t.data(), static_cast<int>(t.size()), &sz);
      if (t.empty()) sz.cx = 30;
      if (s->pages[k]->icon) sz.cx += kTabIcon + 3;
      if (k == i) {
        r = RECT{x, 2, x + sz.cx + 12, 21};
        return;
      }
      x += sz.cx + 12;
    }
  };
  switch (msg) {
    // Without this the dialog manager would take the arrow keys to move the focus, and WM_KEYDOWN
    // below would not see them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      if (!s) return 0;
      HDC dc = GetDC(hwnd);
      // The font must be selected before measuring, or the clickable areas would differ from the
      // painted tabs.
      SelectObject(dc, DrawFont(*base));
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (size_t i = 0; i < s->pages.size(); ++i) {
        RECT r{};
        tabRect(dc, i, r);
        if (PtInRect(&r, p)) {
          ReleaseDC(hwnd, dc);
          SendMessageW(s->hwnd, PSM_SETCURSEL, i, 0);
          return 0;
        }
      }
      ReleaseDC(hwnd, dc);
      return 0;
    }
    case WM_KEYDOWN:
      if (s && (wParam == VK_LEFT || wParam == VK_RIGHT)) {
        int next = s->current + (wParam == VK_RIGHT ? 1 : -1);
        // The selection stops at the first and last tab; it does not wrap.
        if (next >= 0 && next < static_cast<int>(s->pages.size())) SendMessageW(s->hwnd, PSM_SETCURSEL, next, 0);
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The current tab's focus rectangle comes and goes with the focus.
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    // WM_PAINT fills the whole client area itself, so a separate erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
      // The body starts at 20 while tabs end at 21, so the tabs overlap its upper edge.
      RECT body{0, 20, rc.right, rc.bottom};
      DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
      HGDIOBJ of = SelectObject(dc, DrawFont(*base));
      SetBkMode(dc, TRANSPARENT);
      for (size_t i = 0; s && i < s->pages.size(); ++i) {
        RECT r{};
        tabRect(dc, i, r);
        bool cur = static_cast<int>(i) == s->current;
        // The current tab grows by 2 on each side, for example from {2, 2, 54, 21} to {0, 0, 56,
        // 23}. Its face is filled one row further and gets no bottom edge, which makes it look
        // joined to the page body.
        if (cur) InflateRect(&r, 2, 2);
        RECT face = r;
        face.bottom += cur ? 1 : 0;
        FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        const std::u16string& t = s->pages[i]->title;
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        RECT text = r;
        if (HICON icon = s->pages[i]->icon) {
          // The page's icon left of its title.
          DrawIconEx(dc, r.left + 5, r.top + (r.bottom - r.top - kTabIcon) / 2 + 1, icon, kTabIcon, kTabIcon, 0,
                     nullptr, DI_NORMAL);
          text.left += kTabIcon + 3;
        }
        DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        if (cur && GetFocus() == hwnd) {
          RECT f = r;
          InflateRect(&f, -3, -3);
          DrawFocusRect(dc, &f);
        }
      }
      // The old font goes back before EndPaint gives up the DC.
      SelectObject(dc, of);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// ----------------------------------------------------------------- the sheet

INT_PTR CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_INITDIALOG carries the Sheet in lParam and registers it; other messages look it up, and
  // those arriving before that are left unhandled.
  Sheet* s = msg == WM_INITDIALOG ? reinterpret_cast<Sheet*>(lParam) : SheetOf(hwnd);
  if (!s) return FALSE;
  // A dialog procedure's return value only says whether the message was handled; the value for the
  // sender goes through DWLP_MSGRESULT.
  auto result = [hwnd](LRESULT v) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, v);
    return TRUE;
  };
  switch (msg) {
    case WM_INITDIALOG: {
      s->hwnd = hwnd;
      {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Sheets()[hwnd] = s;
      }
      s->tabs = GetDlgItem(hwnd, IDC_PS_TABS);
      RECT tr;
      GetWindowRect(s->tabs, &tr);
      POINT tl{tr.left, tr.top};
      ScreenToClient(hwnd, &tl);
      // The page area is inset by 4, and by 24 at the top, where the body starts at 20. A tab
      // control at (6, 6) puts the pages at (10, 30).
      s->pageArea = RECT{tl.x + 4, tl.y + 24, tl.x + (tr.right - tr.left) - 4, tl.y + (tr.bottom - tr.top) - 4};
      if (s->icon) {
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(s->icon));
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(s->smallIcon ? s->smallIcon : s->icon));
      }
      if (s->noApply) ShowWindow(GetDlgItem(hwnd, IDC_PS_APPLY), SW_HIDE);
      // Apply stays disabled until a page reports a change with PSM_CHANGED.
      EnableWindow(GetDlgItem(hwnd, IDC_PS_APPLY), FALSE);
      // FALSE keeps the dialog manager from choosing the focus; RunPropertySheet sets it inside
      // the first page shown.
      return FALSE;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case IDOK:
          // The sheet stays open when a page refuses.
          if (Apply(*s, true)) EndDialog(hwnd, 1);
          return TRUE;
        case IDCANCEL: {
          HWND cur = s->current >= 0 ? s->pages[static_cast<size_t>(s->current)]->window : nullptr;
          // Only the current page can veto the cancel, with a nonzero answer. After that every
          // page with a window gets PSN_RESET.
          if (cur && Notify(*s, cur, PSN_QUERYCANCEL)) return TRUE;
          for (HPROPSHEETPAGE p : s->pages)
            if (p->window) Notify(*s, p->window, PSN_RESET);
          EndDialog(hwnd, s->applied ? 1 : 0);
          return TRUE;
        }
        case IDC_PS_APPLY:
          Apply(*s, false);
          return TRUE;
        case IDC_PS_HELP: {
          HWND cur = s->current >= 0 ? s->pages[static_cast<size_t>(s->current)]->window : nullptr;
          if (cur) Notify(*s, cur, PSN_HELP);
          return TRUE;
        }
        default:
          return FALSE;
      }
    case PSM_CHANGED:
      if (!s->noApply) EnableWindow(GetDlgItem(hwnd, IDC_PS_APPLY), TRUE);
      return result(0);
    case PSM_UNCHANGED:
      EnableWindow(GetDlgItem(hwnd, IDC_PS_APPLY), FALSE);
      return result(0);
    case PSM_SETCURSEL: {
      int index = static_cast<int>(wParam);
      // A page handle in lParam takes precedence over the index in wParam; a handle not in this
      // sheet leaves the index as it was.
      if (lParam)
        for (size_t i = 0; i < s->pages.size(); ++i)
          if (s->pages[i] == reinterpret_cast<HPROPSHEETPAGE>(lParam)) index = static_cast<int>(i);
      return result(Activate(*s, index) ? TRUE : FALSE);
    }
    case PSM_GETCURRENTPAGEHWND:
      return result(reinterpret_cast<LRESULT>(s->current >= 0 ? s->pages[static_cast<size_t>(s->current)]->window
                                                               : nullptr));
    case PSM_GETTABCONTROL: return result(reinterpret_cast<LRESULT>(s->tabs));
    // Asks the created pages in order and stops at the first nonzero answer, which becomes the
    // result.
    case PSM_QUERYSIBLINGS:
      for (HPROPSHEETPAGE p : s->pages)
        if (p->window) {
          LRESULT r = SendMessageW(p->window, PSM_QUERYSIBLINGS, wParam, lParam);
          if (r) return result(r);
        }
      return result(0);
    case PSM_APPLY: return result(Apply(*s, false) ? TRUE : FALSE);
    case PSM_PRESSBUTTON: {
      // Values other than the three tested here select the Help button.
      int id = wParam == PSBTN_OK ? IDOK : wParam == PSBTN_CANCEL ? IDCANCEL : wParam == PSBTN_APPLYNOW ? IDC_PS_APPLY
                                                                            : IDC_PS_HELP;
      // Posted, not sent, so the caller's code returns before the button's action can close the
      // sheet.
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, id)));
      return result(0);
    }
    case PSM_CANCELTOCLOSE:
      SetDlgItemTextW(hwnd, IDCANCEL, u"Close");
      EnableWindow(GetDlgItem(hwnd, IDC_PS_APPLY), FALSE);
      return result(0);
    case PSM_SETTITLEW:
      SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lParam));
      return result(0);
    case WM_DESTROY: {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      // Later messages to this window then find no Sheet.
      Sheets().erase(hwnd);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// The frame's template: the tabs over the pages' largest size (in the
// pages' dialog units, which share the sheet's font), the buttons under it.
// The frame's own texts in the user's interface language, as the platform
// gives them (English for a language it has no texts for).
struct FrameTexts {
  const char16_t* properties;  // follows the sheet's caption with PSH_PROPTITLE
  const char16_t* ok;
  const char16_t* cancel;
  const char16_t* apply;
  const char16_t* help;
};

constexpr WORD kLangJapanese = 0x11;

const FrameTexts& TextsOfFrame() {
  static const FrameTexts kEnglish{u" Properties", u"OK", u"Cancel", u"&Apply", u"Help"};
  static const FrameTexts kJapanese{u"のプロパティ", u"OK", u"キャンセル", u"適用(&A)", u"ヘルプ"};
  // Only the primary language is compared, so the sublanguage does not matter.
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == kLangJapanese ? kJapanese : kEnglish;
}

// Writes a classic DLGTEMPLATE followed by its items; cx and cy are the largest page size in
// dialog units. The order of the writes is the binary format, so none may be moved or left out.
std::vector<BYTE> FrameTemplate(const std::u16string& caption, short cx, short cy, bool help) {
  const FrameTexts& texts = TextsOfFrame();
  std::vector<BYTE> b;
  // Low byte first: 0x1234 is stored as 34 12.
  auto word = [&b](WORD w) {
    b.push_back(static_cast<BYTE>(w));
    b.push_back(static_cast<BYTE>(w >> 8));
  };
  auto dword = [&](DWORD d) {
    word(static_cast<WORD>(d));
    word(static_cast<WORD>(d >> 16));
  };
  auto str = [&](const std::u16string& s) {
    for (char16_t c : s) word(c);
    word(0);
  };
  // For pages of 200 x 100 the frame is 214 x 151, the tab control is 206 x 116 at (4, 4), and the
  // buttons stand at y = 132.
  short w = static_cast<short>(cx + 14), h = static_cast<short>(cy + 14 + 16 + 21);
  dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_CLIPCHILDREN);
  dword(WS_EX_CONTROLPARENT);
  // Must equal the number of item() calls below: the tabs and three buttons, plus Help.
  word(help ? 5 : 4);
  word(0);
  word(0);
  word(static_cast<WORD>(w));
  word(static_cast<WORD>(h));
  // Two zero words: no menu, and the standard dialog class.
  word(0);
  word(0);
  str(caption);
  // Point size and face name follow the title because DS_SETFONT is set; without that style they
  // must not be here.
  word(8);
  str(u"MS Shell Dlg");
  // Appends one control. Each item has to start on a 4-byte boundary, hence the padding first.
  auto item = [&](DWORD style, short x, short y, short icx, short icy, WORD id, const std::u16string& cls,
                  WORD ordinal, const std::u16string& text) {
    while (b.size() % 4) b.push_back(0);
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    word(static_cast<WORD>(x));
    word(static_cast<WORD>(y));
    word(static_cast<WORD>(icx));
    word(static_cast<WORD>(icy));
    word(id);
    // 0xFFFF announces a predefined class by number, and 0x80 is the button class; otherwise the
    // class name is written out.
    if (ordinal) {
      word(0xFFFF);
      word(ordinal);
    } else {
      str(cls);
    }
    str(text);
    // No creation data follows the item.
    word(0);
  };
  item(WS_TABSTOP, 4, 4, static_cast<short>(cx + 6), static_cast<short>(cy + 16), IDC_PS_TABS, u"SysTabControl32", 0,
       u"");
  short by = static_cast<short>(h - 19);
  // Buttons are placed from right to left, each 50 wide with a gap of 4. In a frame 214 wide
  // without Help, Apply is at 160, Cancel at 106 and OK at 52.
  short x = static_cast<short>(w - 4 - 50);
  if (help) {
    item(BS_PUSHBUTTON | WS_TABSTOP, x, by, 50, 14, IDC_PS_HELP, u"", 0x80, texts.help);
    x = static_cast<short>(x - 54);
  }
  item(BS_PUSHBUTTON | WS_TABSTOP, x, by, 50, 14, IDC_PS_APPLY, u"", 0x80, texts.apply);
  x = static_cast<short>(x - 54);
  item(BS_PUSHBUTTON | WS_TABSTOP, x, by, 50, 14, IDCANCEL, u"", 0x80, texts.cancel);
  x = static_cast<short>(x - 54);
  item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, x, by, 50, 14, IDOK, u"", 0x80, texts.ok);
  return b;
}

// Tells the page's callback that the page is going away, but frees nothing. The flag is set before
// the call, so a nested or repeated Release does not call back twice.
void Release(HPROPSHEETPAGE p) {
  if (!p || p->released) return;
  p->released = true;
  PROPSHEETPAGEW* psp = p->psp();
  if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback) psp->pfnCallback(nullptr, PSPCB_RELEASE, psp);
}

void Free(HPROPSHEETPAGE p) {
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Whoever removes the handle from the set deletes the page. A second call with the same handle
    // finds nothing and never touches the freed memory.
    if (!Pages().erase(p)) return;
  }
  delete p;
}

}  // namespace

// Returns 1 after OK or when changes were applied, 0 for a plain cancel and -1 on failure.
INT_PTR RunPropertySheet(LPCPROPSHEETHEADERW h, const SheetHooks& hooks) {
  // Shorter headers are accepted as long as they contain all fields before pfnCallback.
  if (!h || h->dwSize < offsetof(PROPSHEETHEADERW, pfnCallback)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  EnsureSystemClasses();
  static std::once_flag once;
  // The tab class is registered once per process, before the first frame needs it.
  std::call_once(once, [] { RegisterSystemClass(u"SysTabControl32", TabsProc, CS_DBLCLKS, 0, nullptr); });
  Sheet s;
  s.noApply = (h->dwFlags & PSH_NOAPPLYNOW) != 0;
  if (h->dwFlags & PSH_USEHICON)
    s.icon = h->hIcon;
  else if ((h->dwFlags & PSH_USEICONID) && h->hInstance && h->pszIcon) {
    // The large icon and, for the caption, the group's small image.
    s.icon = LoadIconW(h->hInstance, h->pszIcon);
    s.smallIcon = static_cast<HICON>(LoadImageW(h->hInstance, h->pszIcon, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  }
  std::vector<HPROPSHEETPAGE> made;
  for (UINT i = 0; i < h->nPages; ++i) {
    HPROPSHEETPAGE p = nullptr;
    if (h->dwFlags & PSH_PROPSHEETPAGE) {
      // Steps through the array by the first element's dwSize, so elements may carry extra bytes
      // but must all have the same size. With a dwSize of 120, page 2 starts at byte 240.
      auto* psp = reinterpret_cast<LPCPROPSHEETPAGEW>(reinterpret_cast<const BYTE*>(h->ppsp) +
                                                      static_cast<size_t>(i) * h->ppsp->dwSize);
      p = CreatePropertySheetPageW(psp);
      made.push_back(p);
    } else {
      p = h->phpage ? h->phpage[i] : nullptr;
    }
    bool known;
    {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      // Null handles, and handles not in the page set, are left out of the sheet without an error.
      known = p && Pages().count(p);
    }
    if (known) s.pages.push_back(p);
  }
  if (s.pages.empty() && !hooks.allowEmpty) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The smallest page size; templates can only raise it. A width of 212 gives a frame of 226, with
  // buttons at 172, 118 and 64, and at 10 for a fourth one.
  short cx = 100, cy = 60;
  // A sheet without pages keeps room for its row of buttons.
  if (s.pages.empty()) cx = 212;
  bool help = (h->dwFlags & PSH_HASHELP) != 0;
  for (HPROPSHEETPAGE p : s.pages) {
    DialogTemplate t;
    // A page whose template can't be read does not affect the frame's size.
    if (PageTemplate(p, t)) {
      cx = std::max(cx, t.cx);
      cy = std::max(cy, t.cy);
    }
    if (p->psp()->dwFlags & PSP_HASHELP) help = true;
  }
  std::u16string caption = Text(h->pszCaption);
  if (h->dwFlags & PSH_PROPTITLE) caption += TextsOfFrame().properties;
  std::vector<BYTE> frame = FrameTemplate(caption, cx, cy, help);
  DialogTemplate ft;
  ParseDialogTemplate(frame.data(), frame.size(), ft);
  HWND dlg = CreateDialogFromTemplate(h->hInstance, ft, h->hwndParent, SheetProc, reinterpret_cast<LPARAM>(&s), true);
  INT_PTR r = -1;
  if (dlg) {
    int start = (h->dwFlags & 0x00000800 /* PSH_USEPSTARTPAGE */) ? 0 : static_cast<int>(h->nStartPage);
    // A start page out of range becomes the first page.
    if (start < 0 || start >= static_cast<int>(s.pages.size())) start = 0;
    // The first page is tried when the start page can't be created or refuses to be activated.
    if (!Activate(s, start)) Activate(s, 0);
    if (s.current >= 0 && s.pages[static_cast<size_t>(s.current)]->window) {
      HWND first = GetNextDlgTabItem(s.pages[static_cast<size_t>(s.current)]->window, nullptr, FALSE);
      if (first) SetFocus(first);
    }
    r = RunModalDialog(dlg, h->hwndParent);
    // An Apply that already succeeded counts even if the dialog ended with an error.
    if (r < 0 && s.applied) r = 1;
  }
  // The page windows were children of the sheet and are gone with it, so their handles are
  // cleared.
  for (HPROPSHEETPAGE p : s.pages) p->window = nullptr;
  // Runs while the pages still exist, and learns whether any changes were accepted.
  if (hooks.closed) hooks.closed(s.applied || r == 1);
  // All pages are released before any is freed: a handle listed twice would otherwise be read
  // after its deletion.
  for (HPROPSHEETPAGE p : s.pages) Release(p);
  for (HPROPSHEETPAGE p : s.pages) Free(p);
  (void)made;
  return r;
}

}  // namespace platform::wnd

using namespace platform::wnd;

PLATFORM_API HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW psp) {
  // Accepts shorter, older descriptions and ones with extra bytes at the end, up to 0x10000 in
  // total.
  if (!psp || psp->dwSize < offsetof(PROPSHEETPAGEW, pcRefParent) || psp->dwSize > 0x10000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = new _PSP;
  p->bytes.assign(reinterpret_cast<const BYTE*>(psp), reinterpret_cast<const BYTE*>(psp) + psp->dwSize);
  // A short description is padded with zeros, so fields the caller didn't have read as zero.
  if (p->bytes.size() < sizeof(PROPSHEETPAGEW)) p->bytes.resize(sizeof(PROPSHEETPAGEW), 0);
  PROPSHEETPAGEW* own = p->psp();
  // The title is the caller's string or a string resource; without PSP_USETITLE it is the caption
  // of the page's dialog template.
  if (psp->dwFlags & PSP_USETITLE) {
    if (psp->pszTitle && !IS_INTRESOURCE(psp->pszTitle)) {
      p->title = psp->pszTitle;
    } else if (psp->pszTitle) {
      WCHAR buf[128];
      int n = LoadStringW(psp->hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(psp->pszTitle)), buf, 128);
      // A string that can't be loaded gives an empty title.
      p->title.assign(buf, static_cast<size_t>(std::max(n, 0)));
    }
  } else {
    platform::DialogTemplate t;
    HPROPSHEETPAGE probe = p;
    if (PageTemplate(probe, t)) p->title = t.title;
  }
  // The copy is pointed at the page's own strings, here and for the template name below, so the
  // caller may free its strings after this call.
  own->pszTitle = p->title.c_str();
  if (psp->dwFlags & PSP_USEHICON)
    p->icon = psp->hIcon;
  else if ((psp->dwFlags & PSP_USEICONID) && psp->hInstance && psp->pszIcon)
    p->icon = static_cast<HICON>(LoadImageW(psp->hInstance, psp->pszIcon, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                            GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  if (!(psp->dwFlags & PSP_DLGINDIRECT) && psp->pszTemplate && !IS_INTRESOURCE(psp->pszTemplate)) {
    p->templateName = psp->pszTemplate;
    own->pszTemplate = p->templateName.c_str();
  }
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Registered only when the page is complete, since the set is what makes a handle valid.
    Pages().insert(p);
  }
  // The matching PSPCB_RELEASE comes from Release.
  if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback) psp->pfnCallback(nullptr, PSPCB_ADDREF, own);
  return p;
}

PLATFORM_API BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPage) {
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // The handle is only compared, not dereferenced, until it is known to be registered.
    if (!Pages().count(hPage)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  // The window goes first, so the page's dialog procedure can still use its description while it
  // is being destroyed.
  if (hPage->window && IsWindow(hPage->window)) DestroyWindow(hPage->window);
  hPage->window = nullptr;
  Release(hPage);
  Free(hPage);
  return TRUE;
}

// With no hooks set, a sheet without usable pages depends on the default of allowEmpty.
PLATFORM_API INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW lppsph) { return RunPropertySheet(lppsph, {}); }
