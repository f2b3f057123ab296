#include "tools/zdui/layout_check.h"

#include <algorithm>

#include "platform/base/utf.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_draw.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/listview.h"
#include "platform/window/paint.h"
#include "platform/window/propsheet.h"
#include "platform/window/window.h"

namespace zdui {
namespace {

struct Control {
  HWND hwnd;
  int id;
  std::u16string cls, text;
  DWORD style;
  RECT rect;  // on the screen
};

std::u16string ClassOf(HWND w) {
  WCHAR name[64] = {};
  GetClassNameW(w, name, 64);
  std::u16string s(name);
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

// Width of the text as the control draws it: in the control's font, whose
// face fontconfig matched, each character the face lacks in the face that
// draws it (a Japanese text's in the Japanese face); line height in *line.
LONG TextWidth(HWND control, const std::u16string& text, LONG* line) {
  std::u16string measured;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {  // the mnemonic mark is not drawn; "&&" draws one
      if (i + 1 < text.size() && text[i + 1] == u'&') measured += text[++i];
      continue;
    }
    measured += text[i];
  }
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, measured.c_str(), static_cast<int>(measured.size()), &size);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  if (line) *line = std::max<LONG>(1, tm.tmHeight);
  return size.cx;
}

bool Shown(HWND w) { return IsWindowVisible(w) != FALSE; }

void Collect(HWND parent, std::vector<Control>& out) {
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!Shown(w)) continue;
    Control c{w, GetDlgCtrlID(w), ClassOf(w), u"", static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), {}};
    WCHAR text[512] = {};
    GetWindowTextW(w, text, 512);
    c.text = text;
    GetWindowRect(w, &c.rect);
    out.push_back(c);
  }
}

std::string Name(const Control& c) {
  return std::to_string(c.id) + " \"" + platform::ToUtf8(c.text) + "\" (" + platform::ToUtf8(c.cls) + ")";
}

bool IsGroupBox(const Control& c) { return c.cls == u"BUTTON" && (c.style & 0xF) == BS_GROUPBOX; }

// A page of a property sheet lies on the sheet's tab control: both are the
// sheet's own, not two controls of a template.
bool IsPageOrTabs(const Control& c) { return c.cls == u"#32770" || c.cls == u"SYSTABCONTROL32"; }

std::string Fits(const Control& c, const std::u16string& text, LONG room, LONG extra, LONG lines = 1) {
  LONG line = 0;
  const LONG need = TextWidth(c.hwnd, text, &line) + extra;
  if (need <= room * lines) return "";
  return Name(c) + ": \"" + platform::ToUtf8(text) + "\" needs " + std::to_string(need) + " pixels of " +
         std::to_string(room) + (lines > 1 ? " x " + std::to_string(lines) + " lines" : "");
}

void CheckText(const Control& c, std::vector<std::string>& faults) {
  const LONG width = c.rect.right - c.rect.left, height = c.rect.bottom - c.rect.top;
  std::string fault;
  if (c.cls == u"STATIC") {
    const DWORD kind = c.style & 0x1F;
    if (kind > 2 || c.text.empty()) return;  // pictures and frames have no text
    // The text as the static draws it: broken at words (a Japanese text
    // between any two characters) over as many lines as it takes in the
    // control's width, each line as high as the font's.
    LONG line = 0;
    TextWidth(c.hwnd, u"", &line);
    const LONG lines = std::max<LONG>(1, height / line);
    HDC dc = GetDC(c.hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c.hwnd, WM_GETFONT, 0, 0)));
    RECT need{0, 0, width, 0};
    DrawTextW(dc, c.text.c_str(), static_cast<int>(c.text.size()), &need, DT_WORDBREAK | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(c.hwnd, dc);
    const LONG used = std::max<LONG>(1, (need.bottom - need.top + line - 1) / line);
    if (used > lines || need.right - need.left > width)
      fault = Name(c) + ": needs " + std::to_string(used) + " lines of " + std::to_string(lines) + " (" +
              std::to_string(width) + " pixels wide)";
  } else if (c.cls == u"BUTTON") {
    const DWORD kind = c.style & 0xF;
    if (kind == BS_OWNERDRAW || c.text.empty()) return;
    const bool box = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                     kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE;
    fault = Fits(c, c.text, width, kind == BS_GROUPBOX ? 8 : box ? 16 : 6);
  } else if (c.cls == u"COMBOBOX") {
    // The closed box shows the chosen item; the list shows every item in
    // the box's width, less the arrow button, the sunken edges (2 pixels a
    // side), the item's inset and the text's margin (4 pixels).
    const LRESULT count = SendMessageW(c.hwnd, CB_GETCOUNT, 0, 0);
    const LONG room = width - GetSystemMetrics(SM_CXVSCROLL) - 8;
    for (LRESULT i = 0; i < count && fault.empty(); ++i) {
      WCHAR item[256] = {};
      if (SendMessageW(c.hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 255) continue;
      SendMessageW(c.hwnd, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      fault = Fits(c, item, room, 0);
    }
  } else if (c.cls == u"SYSLISTVIEW32") {
    // Each cell's text in its column's width, less the cell's margins.
    const LRESULT rows = SendMessageW(c.hwnd, LVM_GETITEMCOUNT, 0, 0);
    for (int column = 0; column < 8 && fault.empty(); ++column) {
      const LONG room = static_cast<LONG>(SendMessageW(c.hwnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0)) - 12;
      if (room <= -12) break;
      for (LRESULT row = 0; row < rows && fault.empty(); ++row) {
        WCHAR cell[256] = {};
        LVITEMW it{};
        it.iSubItem = column;
        it.pszText = cell;
        it.cchTextMax = 256;
        SendMessageW(c.hwnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
        fault = Fits(c, cell, room, 0);
      }
    }
  }
  if (!fault.empty()) faults.push_back(fault);
}

// A list box as a person sees it scroll: a scroll bar while its items do
// not all fit its rows, its chosen item in view, no blank rows below its
// last item while items above are out of view.
void CheckListRows(const Control& c, std::vector<std::string>& faults) {
  if (c.cls != u"LISTBOX") return;
  const LONG count = static_cast<LONG>(SendMessageW(c.hwnd, LB_GETCOUNT, 0, 0));
  const LONG height = std::max<LONG>(static_cast<LONG>(SendMessageW(c.hwnd, LB_GETITEMHEIGHT, 0, 0)), 1);
  RECT client{};
  GetClientRect(c.hwnd, &client);
  const LONG rows = std::max<LONG>(client.bottom / height, 1);
  const LONG top = static_cast<LONG>(SendMessageW(c.hwnd, LB_GETTOPINDEX, 0, 0));
  const LONG chosen = static_cast<LONG>(SendMessageW(c.hwnd, LB_GETCURSEL, 0, 0));
  // The bar is there when the list's frame gives it its room at the right.
  RECT frame{};
  GetWindowRect(c.hwnd, &frame);
  const bool bar = (GetWindowLongW(c.hwnd, GWL_STYLE) & WS_VSCROLL) &&
                   (frame.right - frame.left) - client.right >= GetSystemMetrics(SM_CXVSCROLL);
  if (count > rows && !bar)
    faults.push_back(Name(c) + " shows " + std::to_string(rows) + " rows of its " + std::to_string(count) +
                     " items and no scroll bar");
  if (top > 0 && top + rows > count)
    faults.push_back(Name(c) + " shows " + std::to_string(top + rows - std::min(count, top + rows)) +
                     " blank rows below its last item while " + std::to_string(top) + " items above are out of view");
  if (chosen >= 0 && (chosen < top || chosen >= top + rows))
    faults.push_back(Name(c) + "'s chosen item " + std::to_string(chosen) + " is out of view");
}

}  // namespace

std::vector<std::string> LayoutFaults(HWND window) {
  std::vector<Control> controls;
  Collect(window, controls);
  if (LRESULT page = SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0))
    Collect(reinterpret_cast<HWND>(page), controls);
  std::vector<std::string> faults;
  for (size_t i = 0; i < controls.size(); ++i) {
    const Control& a = controls[i];
    CheckText(a, faults);
    CheckListRows(a, faults);
    if (IsGroupBox(a) || IsPageOrTabs(a)) continue;
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const Control& b = controls[j];
      if (IsGroupBox(b) || IsPageOrTabs(b)) continue;
      // An up-down control sits on its buddy's edge: the two are one field.
      auto buddy = [](const Control& u, const Control& e) {
        return u.cls == u"MSCTLS_UPDOWN32" && reinterpret_cast<HWND>(SendMessageW(u.hwnd, UDM_GETBUDDY, 0, 0)) == e.hwnd;
      };
      if (buddy(a, b) || buddy(b, a)) continue;
      RECT both{};
      // A combo box's window holds its list only while it is dropped.
      RECT ra = a.rect, rb = b.rect;
      if (a.cls == u"COMBOBOX") ra.bottom = ra.top + static_cast<LONG>(SendMessageW(a.hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)) + 6;
      if (b.cls == u"COMBOBOX") rb.bottom = rb.top + static_cast<LONG>(SendMessageW(b.hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)) + 6;
      // Edges that meet after the rounding of dialog units are no overlap.
      if (IntersectRect(&both, &ra, &rb) && both.right - both.left > 1 && both.bottom - both.top > 1)
        faults.push_back(Name(a) + " overlaps " + Name(b));
    }
  }
  return faults;
}

namespace {

struct Picture {
  LONG width = 0, height = 0;
  std::vector<BYTE> pixels;  // BGR rows
};

bool Take(HWND window, Picture& p) {
  BYTE* px = nullptr;
  if (!PlatformWindowPixels(window, &p.width, &p.height, &px)) return false;
  p.pixels.assign(px, px + static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3);
  PlatformFreePixels(px);
  return true;
}

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Switches the sheet to another page and back to the page it shows; false
// when the sheet has no other page or a switch is refused.
bool SwitchAwayAndBack(HWND sheet) {
  const HWND page = CurrentPage(sheet);
  if (!page) return false;
  if (!SendMessageW(sheet, PSM_SETCURSEL, 0, 0)) return false;
  if (CurrentPage(sheet) == page) {
    // The first page is shown: away to the second and back.
    if (!SendMessageW(sheet, PSM_SETCURSEL, 1, 0) || CurrentPage(sheet) == page) return false;
    return SendMessageW(sheet, PSM_SETCURSEL, 0, 0) && CurrentPage(sheet) == page;
  }
  for (WPARAM i = 1; i < 64; ++i) {
    if (!SendMessageW(sheet, PSM_SETCURSEL, i, 0)) return false;
    if (CurrentPage(sheet) == page) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> RepaintFaults(HWND window) {
  std::vector<std::string> faults;
  Picture before, after;
  if (!Take(window, before)) return faults;
  const bool sheet = GetDlgItem(window, IDC_PS_TABS) != nullptr;
  // The keyboard focus goes back where it was: a page switch moves it, and
  // only what the page draws of its settings is compared.
  const HWND focus = GetFocus();
  if (sheet) {
    if (!SwitchAwayAndBack(window)) return faults;
  } else {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  if (focus && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  if (!Take(window, after)) return faults;
  if (after.width != before.width || after.height != before.height) {
    faults.push_back("the window changed its size when drawn anew");
    return faults;
  }
  LONG count = 0;
  RECT box{after.width, after.height, 0, 0};
  for (LONG y = 0; y < after.height; ++y)
    for (LONG x = 0; x < after.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(after.width) + static_cast<size_t>(x)) * 3;
      if (std::equal(&before.pixels[at], &before.pixels[at] + 3, &after.pixels[at])) continue;
      ++count;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  if (count)
    faults.push_back(std::string(sheet ? "the page's picture differs from its picture after a page switch"
                                       : "the window's picture differs from its picture drawn anew") +
                     ": " + std::to_string(count) + " pixels in (" + std::to_string(box.left) + ", " +
                     std::to_string(box.top) + ") - (" + std::to_string(box.right) + ", " +
                     std::to_string(box.bottom) + ")");
  return faults;
}

}  // namespace zdui
