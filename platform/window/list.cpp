// The list box and the combo box: items with texts and data, the selection,
// owner drawing, the dropped list of a combo box, LBN_* and CBN_*.
#include <algorithm>

#include "platform/window/internal.h"

namespace platform::wnd {
namespace {

// Implements the list box and combo box window procedures on top of one shared item store, which
// keeps texts, data values and a single current index. Each message fetches the control's state
// through StateOf, refreshes the sort and string flags from the window style, then changes the
// store and repaints or scrolls. A combo box shows its list by creating a ComboLBox popup that
// runs the same procedure as a list box, working on a copy of the combo's items. The popup reports
// a click back through ComboChose, which stores the choice, destroys the popup and tells the
// parent. Notifications go out after the new selection is stored, so a parent that asks for it in
// its handler gets the new value.
struct Item {
  std::u16string text;
  ULONG_PTR data = 0;
};

// Only a to z are folded, to upper case; other letters, such as accented ones, compare by their
// code unit.
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
// Orders by the first differing folded character; when one text is the start of the other, the
// shorter comes first, so "ab" sorts before "ABC".
bool LessNoCase(const std::u16string& a, const std::u16string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (Fold(a[i]) != Fold(b[i])) return Fold(a[i]) < Fold(b[i]);
  return a.size() < b.size();
}
// With exact the lengths must match too, so the loop then compares whole texts. An empty p without
// exact matches any text.
bool PrefixNoCase(const std::u16string& s, const std::u16string& p, bool exact) {
  if (exact ? s.size() != p.size() : s.size() < p.size()) return false;
  for (size_t i = 0; i < p.size(); ++i)
    if (Fold(s[i]) != Fold(p[i])) return false;
  return true;
}

// The item operations the two controls share; answers in the platform's
// terms (err is LB_ERR / CB_ERR).
struct Items {
  std::vector<Item> items;
  // Index of the selected item, -1 for none. Insert, Erase and Clear keep it on the same item or
  // drop it.
  int cur = -1;
  bool sorted = false;
  // False when the list is owner drawn without the "has strings" style: items then carry only
  // their data value and an empty text.
  bool strings = true;

  LRESULT Add(const std::u16string& t, ULONG_PTR data) {
    size_t at = items.size();
    // upper_bound puts a new text after those equal to it, so equal texts keep the order they were
    // added in. It relies on the items being in LessNoCase order already.
    if (sorted) at = static_cast<size_t>(std::upper_bound(items.begin(), items.end(), t, [](const std::u16string& x, const Item& it) { return LessNoCase(x, it.text); }) - items.begin());
    return Insert(static_cast<LRESULT>(at), t, data);
  }
  LRESULT Insert(LRESULT at, const std::u16string& t, ULONG_PTR data) {
    // A position that is negative or past the end means append, which is how callers pass -1.
    if (at < 0 || at > static_cast<LRESULT>(items.size())) at = static_cast<LRESULT>(items.size());
    items.insert(items.begin() + at, Item{t, data});
    // The selection stays with its item: with item 2 selected, an insert at 1 moves cur to 3. With
    // no selection cur is -1, below any position, and stays put.
    if (cur >= at) ++cur;
    return at;
  }
  // Searches circularly, beginning after the given index and ending with that index itself. With 4
  // items and after 2 the order is 3, 0, 1, 2. An index outside the list, such as -1, starts at
  // item 0. Returns -1 when nothing matches or the list is empty.
  LRESULT Find(LRESULT after, const std::u16string& t, bool exact) const {
    size_t n = items.size();
    if (!n) return -1;
    size_t start = after < 0 || after >= static_cast<LRESULT>(n) ? 0 : static_cast<size_t>(after) + 1;
    for (size_t k = 0; k < n; ++k) {
      size_t i = (start + k) % n;
      if (PrefixNoCase(items[i].text, t, exact)) return static_cast<LRESULT>(i);
    }
    return -1;
  }
  bool Valid(WPARAM i) const { return i < items.size(); }
  // Removes a valid item; the selection follows its item or is dropped with
  // it. The count of items left.
  LRESULT Erase(WPARAM i) {
    items.erase(items.begin() + static_cast<long>(i));
    if (cur == static_cast<int>(i)) cur = -1;
    else if (cur > static_cast<int>(i)) --cur;
    return static_cast<LRESULT>(items.size());
  }
  void Clear() {
    items.clear();
    cur = -1;
  }
  // LB_GETTEXT / CB_GETLBTEXT: the item's text with its zero into the
  // caller's buffer, or its data when the list keeps no strings.
  LRESULT CopyItem(WPARAM i, LPARAM out) const {
    if (!strings) {
      *reinterpret_cast<ULONG_PTR*>(out) = items[i].data;
      return sizeof(ULONG_PTR);
    }
    // The buffer's size is not passed in, so the caller must have room for the text and its zero.
    // The returned length leaves the zero out, matching the "get text length" messages.
    std::copy(items[i].text.begin(), items[i].text.end(), reinterpret_cast<WCHAR*>(out));
    reinterpret_cast<WCHAR*>(out)[items[i].text.size()] = 0;
    return static_cast<LRESULT>(items[i].text.size());
  }
};

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// Without strings lParam is the item's data value and not a pointer, so it must not be read as
// text.
std::u16string ArgText(LPARAM lParam, bool strings) {
  if (!strings) return {};
  return Text(reinterpret_cast<LPCWSTR>(lParam));
}

// ------------------------------------------------------------------ list box

struct ListState : ControlBase {
  Items list;
  // Index of the first row shown. Callers may set it out of range as long as FitRows runs
  // afterwards.
  int top = 0;
  // Height of a row in pixels; 0 means not measured yet, and ItemHeight then fills it in from the
  // font.
  LONG itemHeight = 0;
  bool focus = false;
  bool bar = false;      // created with WS_VSCROLL: a bar while the items do not fit
  HWND combo = nullptr;  // the combo box a dropped list belongs to
};

LONG ItemHeight(ListState& s) {
  if (!s.itemHeight) s.itemHeight = FontLineHeight(DrawFont(s)) + 1;
  return s.itemHeight;
}

// The whole rows the list shows (one at least).
int Rows(HWND hwnd, ListState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The inner max avoids dividing by zero or less; the outer one keeps paging and scrolling going
  // in a window lower than one row.
  return std::max<int>(1, static_cast<int>(rc.bottom / std::max<LONG>(ItemHeight(s), 1)));
}

// After a change of the items or of the first row shown: the scroll bar is
// shown while the items do not fit, and the first row is never so far down
// that blank rows follow the last item.
void FitRows(HWND hwnd, ListState& s) {
  const int count = static_cast<int>(s.list.items.size());
  if (s.bar) ShowScrollBar(hwnd, SB_VERT, count > Rows(hwnd, s) ? TRUE : FALSE);
  // Measured again because showing or hiding the bar can change the client area.
  const int rows = Rows(hwnd, s);
  // With 10 items and 4 rows a top of 9 becomes 6, so items 6 to 9 fill the window. With 3 items
  // and 4 rows the limit is -1 and the outer max gives 0.
  s.top = std::max(0, std::min(s.top, count - rows));
  if (s.bar) {
    // The range ends at the last index and the page is the row count, so the thumb's last position
    // is count - rows, the same limit as for top: 9 - 4 + 1 = 6 for 10 items and 4 rows.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(count - 1, 0), static_cast<UINT>(rows),
                  s.top, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, FALSE);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The caret item scrolled into view, as the list does when it is chosen.
void ShowCaret(HWND hwnd, ListState& s) {
  // Scrolls by the least needed: with top 0, 4 rows and item 6 chosen, top becomes 3 and the item
  // is the last row shown. Without a selection top is only clamped by FitRows.
  const int rows = Rows(hwnd, s);
  if (s.list.cur >= 0) {
    if (s.list.cur < s.top) s.top = s.list.cur;
    else if (s.list.cur >= s.top + rows) s.top = s.list.cur - rows + 1;
  }
  FitRows(hwnd, s);
}

// Paints one row, or hands it to the parent when the control is owner drawn. The list box uses it
// for each visible row and the combo box for the item in its closed box.
void DrawItem(HWND hwnd, HDC dc, const Item& it, int index, RECT r, bool selected, bool focus, bool owner, UINT type) {
  if (owner) {
    DRAWITEMSTRUCT dis{type, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(index), ODA_DRAWENTIRE,
                       (selected ? ODS_SELECTED : 0u) | (focus ? ODS_FOCUS : 0u) |
                           (IsWindowEnabled(hwnd) ? 0u : ODS_DISABLED),
                       hwnd, dc, r, it.data};
    // The parent draws everything, the selection and focus marks included, before SendMessageW
    // returns; dis and the device context are therefore still valid while it works.
    SendMessageW(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  if (selected) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  }
  // Transparent text keeps the highlight or the background brush visible behind the letters.
  SetBkMode(dc, TRANSPARENT);
  RECT tr{r.left + 2, r.top, r.right, r.bottom};
  DrawTextW(dc, it.text.c_str(), static_cast<int>(it.text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (focus) DrawFocusRect(dc, &r);
}

void NotifyList(HWND hwnd, ListState& s, WORD code) {
  if (s.combo) return;  // the combo box reports for its list
  // Without LBS_NOTIFY the parent gets no LBN_* codes at all.
  if (Style(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, code);
}

// A dropped list chose an item: the combo box takes it (see ComboProc).
void ComboChose(HWND combo, int index, bool ok);

LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // This shared reference keeps the state alive for the whole call, even when handling the message
  // destroys the window, as a click in a dropped list does.
  auto s = StateOf<ListState>(hwnd);
  if (!s) return 0;
  LRESULT fr;
  if (FontMessage(hwnd, *s, msg, wParam, lParam, fr)) return fr;
  DWORD style = Style(hwnd);
  Items& L = s->list;
  L.sorted = (style & LBS_SORT) != 0;
  // Plain lists keep strings; an owner-drawn one does so only when LBS_HASSTRINGS asks for it.
  L.strings = !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS);
  bool owner = (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_CREATE:
      // Taken once at creation, because ShowScrollBar in FitRows can change the WS_VSCROLL bit
      // afterwards.
      s->bar = (style & WS_VSCROLL) != 0;
      FitRows(hwnd, *s);
      return 0;
    case WM_SIZE:
      FitRows(hwnd, *s);
      return 0;
    case LB_ADDSTRING: {
      // Without strings there is nothing to sort by, so the value is appended as the item's data.
      LRESULT i = L.strings ? L.Add(ArgText(lParam, true), 0) : L.Insert(-1, {}, static_cast<ULONG_PTR>(lParam));
      FitRows(hwnd, *s);
      return i;
    }
    case LB_INSERTSTRING: {
      // The item goes where the caller says, even in a sorted list. The cast through int turns a
      // 32-bit -1 back into a negative number, which Insert takes as append.
      LRESULT i = L.Insert(static_cast<LRESULT>(static_cast<int>(wParam)), ArgText(lParam, L.strings),
                           L.strings ? 0 : static_cast<ULONG_PTR>(lParam));
      FitRows(hwnd, *s);
      return i;
    }
    case LB_DELETESTRING: {
      if (!L.Valid(wParam)) return LB_ERR;
      const LRESULT left = L.Erase(wParam);
      FitRows(hwnd, *s);
      return left;
    }
    case LB_RESETCONTENT:
      L.Clear();
      s->top = 0;
      FitRows(hwnd, *s);
      return 0;
    case LB_SETCURSEL:
      // Clearing the selection answers LB_ERR although it succeeds.
      if (static_cast<int>(wParam) == -1) {
        L.cur = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return LB_ERR;
      }
      if (!L.Valid(wParam)) return LB_ERR;
      L.cur = static_cast<int>(wParam);
      ShowCaret(hwnd, *s);
      return L.cur;
    case LB_GETCURSEL: return L.cur;
    case LB_SETSEL:
      if (static_cast<int>(lParam) == -1 || L.Valid(static_cast<WPARAM>(lParam))) {
        L.cur = wParam ? static_cast<int>(lParam) : -1;
        ShowCaret(hwnd, *s);
        return 0;
      }
      return LB_ERR;
    case LB_GETSEL: return L.Valid(wParam) ? (static_cast<int>(wParam) == L.cur ? 1 : 0) : LB_ERR;
    case LB_GETTEXT:
      if (!L.Valid(wParam)) return LB_ERR;
      return L.CopyItem(wParam, lParam);
    case LB_GETTEXTLEN: return L.Valid(wParam) ? static_cast<LRESULT>(L.items[wParam].text.size()) : LB_ERR;
    case LB_GETCOUNT: return static_cast<LRESULT>(L.items.size());
    case LB_FINDSTRING: return L.Find(static_cast<int>(wParam), ArgText(lParam, true), false);
    case LB_FINDSTRINGEXACT: return L.Find(static_cast<int>(wParam), ArgText(lParam, true), true);
    case LB_SELECTSTRING: {
      LRESULT i = L.Find(static_cast<int>(wParam), ArgText(lParam, true), false);
      if (i >= 0) {
        L.cur = static_cast<int>(i);
        ShowCaret(hwnd, *s);
      }
      return i;
    }
    case LB_GETITEMDATA: return L.Valid(wParam) ? static_cast<LRESULT>(L.items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!L.Valid(wParam)) return LB_ERR;
      L.items[wParam].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX:
      // Index 0 is accepted even for an empty list, where it is no valid item.
      if (!L.Valid(wParam) && wParam) return LB_ERR;
      s->top = static_cast<int>(wParam);
      FitRows(hwnd, *s);
      return 0;
    case LB_SETITEMHEIGHT: s->itemHeight = LOWORD(lParam); FitRows(hwnd, *s); return 0;
    case WM_VSCROLL: {
      const int rows = Rows(hwnd, *s);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --s->top; break;
        case SB_LINEDOWN: ++s->top; break;
        // A page moves one row less than is shown, so one row of the old page stays in view: 3
        // rows of 4. It moves at least one row.
        case SB_PAGEUP: s->top -= std::max(rows - 1, 1); break;
        case SB_PAGEDOWN: s->top += std::max(rows - 1, 1); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: s->top = HIWORD(wParam); break;
        case SB_TOP: s->top = 0; break;
        // One past the last item on purpose; FitRows pulls it back to the last full page.
        case SB_BOTTOM: s->top = static_cast<int>(L.items.size()); break;
        default: return 0;
      }
      FitRows(hwnd, *s);
      return 0;
    }
    case LB_GETITEMHEIGHT: return ItemHeight(*s);
    case LB_GETITEMRECT: {
      if (!L.Valid(wParam) || !lParam) return LB_ERR;
      RECT rc;
      GetClientRect(hwnd, &rc);
      // Rows above the first one shown get a negative y: item 2 with top 5 and a height of 16
      // spans -48 to -32.
      LONG h = ItemHeight(*s), y = (static_cast<LONG>(wParam) - s->top) * h;
      *reinterpret_cast<RECT*>(lParam) = RECT{0, y, rc.right, y + h};
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A dropped list leaves the focus alone: taking it from the combo box would send that
      // WM_KILLFOCUS, which closes the list.
      if (!s->combo && GetFocus() != hwnd) SetFocus(hwnd);
      LONG y = GET_Y_LPARAM(lParam);
      int i = s->top + static_cast<int>(y / ItemHeight(*s));
      if (i < 0 || i >= static_cast<int>(L.items.size())) {
        // A click beyond the items of a dropped list closes it and leaves the combo's selection as
        // it was.
        if (s->combo) ComboChose(s->combo, -1, false);
        return 0;
      }
      // The first click of the pair has already selected the item, so only the double click is
      // reported.
      if (msg == WM_LBUTTONDBLCLK) {
        NotifyList(hwnd, *s, LBN_DBLCLK);
        return 0;
      }
      bool changed = L.cur != i;
      L.cur = i;
      if (s->combo) InvalidateRect(hwnd, nullptr, TRUE);
      else ShowCaret(hwnd, *s);
      if (s->combo) {
        // ComboChose destroys this window, so nothing but the return may follow.
        ComboChose(s->combo, i, true);
        return 0;
      }
      if (changed) NotifyList(hwnd, *s, LBN_SELCHANGE);
      return 0;
    }
    case WM_KEYDOWN: {
      int n = static_cast<int>(L.items.size());
      // An empty list moves no caret; F1 still asks for help.
      if (!n) return wParam == VK_F1 ? DefWindowProcW(hwnd, msg, wParam, lParam) : 0;
      // With no selection i is -1, and both Up and Down then choose item 0.
      int i = L.cur;
      switch (wParam) {
        case VK_UP: i = std::max(i - 1, 0); break;
        case VK_DOWN: i = std::min(i + 1, n - 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
      }
      // At either end of the list the index does not change and the parent hears nothing.
      if (i != L.cur) {
        L.cur = i;
        ShowCaret(hwnd, *s);
        NotifyList(hwnd, *s, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SETFOCUS:
      s->focus = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyList(hwnd, *s, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focus = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyList(hwnd, *s, LBN_KILLFOCUS);
      return 0;
    // WM_PAINT fills the whole client area itself, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      HGDIOBJ of = SelectObject(dc, DrawFont(*s));
      // A dropped list asks in the combo's name, so the colours come from the combo box's parent,
      // not from the combo box.
      HBRUSH bg = ControlColor(s->combo ? s->combo : hwnd, dc, WM_CTLCOLORLISTBOX);
      FillRect(dc, &rc, bg);
      LONG h = ItemHeight(*s);
      for (int i = s->top; i < static_cast<int>(L.items.size()); ++i) {
        LONG y = (i - s->top) * h;
        // Stops at the first row wholly below the window; a row cut by the lower edge is still
        // drawn.
        if (y >= rc.bottom) break;
        DrawItem(hwnd, dc, L.items[static_cast<size_t>(i)], i, RECT{0, y, rc.right, y + h}, i == L.cur,
                 s->focus && i == L.cur, owner, ODT_LISTBOX);
      }
      SelectObject(dc, of);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// ----------------------------------------------------------------- combo box

struct ComboState : ControlBase {
  Items list;
  // Height of the box and its dropped list together, in pixels.
  LONG droppedHeight = 100;
  LONG itemHeight = 0;
  bool focus = false;
  HWND dropped = nullptr;  // the list while dropped
  DWORD limit = 30000;
};

LONG ComboItemHeight(ComboState& s) {
  if (!s.itemHeight) s.itemHeight = FontLineHeight(DrawFont(s)) + 1;
  return s.itemHeight;
}

void CloseUp(HWND, ComboState& s) {
  HWND list = s.dropped;
  // Cleared before the capture and the window go, so a message arriving meanwhile sees the list as
  // closed and does not destroy it twice.
  s.dropped = nullptr;
  if (list) {
    ReleaseCapture();
    DestroyWindow(list);
  }
}

// Ends a dropped list: ok takes index as the choice, otherwise the selection stays. The parent
// gets CBN_SELENDOK or CBN_SELENDCANCEL, then CBN_CLOSEUP once the list is gone, and CBN_SELCHANGE
// only if the index differs. Choosing item 4 while 2 is current sends all three; choosing 2 again
// sends the first two.
void ComboChose(HWND combo, int index, bool ok) {
  auto s = StateOf<ComboState>(combo);
  if (!s) return;
  bool changed = ok && index != s->list.cur;
  if (ok) s->list.cur = index;
  NotifyParent(combo, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  CloseUp(combo, *s);
  NotifyParent(combo, CBN_CLOSEUP);
  if (changed) {
    InvalidateRect(combo, nullptr, TRUE);
    NotifyParent(combo, CBN_SELCHANGE);
  }
}

void DropDown(HWND combo, ComboState& s) {
  if (s.dropped) return;
  // Sent before the items are measured and copied, so a parent may fill the combo box in its
  // handler.
  NotifyParent(combo, CBN_DROPDOWN);
  RECT wr;
  GetWindowRect(combo, &wr);
  // The list gets what the box leaves of the dropped height, at least one row, and then no more
  // than its items need. With a dropped height of 100, a box of 24 and rows of 16, the room is 76:
  // 3 items take 50, 10 items take 76.
  LONG h = std::max<LONG>(s.droppedHeight - (wr.bottom - wr.top), ComboItemHeight(s) + 2);
  h = std::min<LONG>(h, ComboItemHeight(s) * std::max<LONG>(static_cast<LONG>(s.list.items.size()), 1) + 2);
  HWND list = CreateWindowExW(WS_EX_TOOLWINDOW, u"ComboLBox", u"", WS_POPUP | WS_BORDER | WS_VISIBLE, wr.left,
                              wr.bottom, wr.right - wr.left, h, combo, nullptr, nullptr, nullptr);
  if (!list) return;
  auto ls = StateOf<ListState>(list);
  // From here ListProc treats the window as a dropped list: it sends no LBN_* codes, leaves the
  // focus alone and answers clicks through ComboChose. WM_CREATE has already run, on an empty
  // list.
  ls->combo = combo;
  ls->font = s.font;
  ls->itemHeight = ComboItemHeight(s);
  ls->list.items = s.list.items;
  ls->list.cur = s.list.cur;
  s.dropped = list;
  // With the capture, clicks outside the popup reach ListProc too.
  SetCapture(list);
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto s = StateOf<ComboState>(hwnd);
  if (!s) return 0;
  LRESULT fr;
  if (FontMessage(hwnd, *s, msg, wParam, lParam, fr)) {
    if (msg == WM_SETFONT) {
      // The cached height belongs to the former font; zero makes ComboItemHeight measure the new
      // one. The box is then resized to fit and keeps its width.
      s->itemHeight = 0;
      RECT wr;
      GetWindowRect(hwnd, &wr);
      SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, ComboItemHeight(*s) + 8,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return fr;
  }
  DWORD style = Style(hwnd);
  Items& L = s->list;
  L.sorted = (style & CBS_SORT) != 0;
  L.strings = !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS);
  bool owner = (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
  auto changedItems = [&]() { InvalidateRect(hwnd, nullptr, TRUE); };
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The creation height covers the dropped list as well, so it is saved before the box shrinks
      // to one row. Created 100 high with rows of 16, the box becomes 24.
      s->droppedHeight = cs ? cs->cy : 100;
      // The scroll bar styles are the dropped list's: the box itself has none.
      if (style & (WS_VSCROLL | WS_HSCROLL)) SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style & ~(WS_VSCROLL | WS_HSCROLL)));
      RECT wr;
      GetWindowRect(hwnd, &wr);
      SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, ComboItemHeight(*s) + 8,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case CB_ADDSTRING: {
      LRESULT i = L.strings ? L.Add(ArgText(lParam, true), 0) : L.Insert(-1, {}, static_cast<ULONG_PTR>(lParam));
      changedItems();
      return i;
    }
    case CB_INSERTSTRING: {
      LRESULT i = L.Insert(static_cast<int>(wParam), ArgText(lParam, L.strings), L.strings ? 0 : static_cast<ULONG_PTR>(lParam));
      changedItems();
      return i;
    }
    case CB_DELETESTRING: {
      if (!L.Valid(wParam)) return CB_ERR;
      const LRESULT left = L.Erase(wParam);
      changedItems();
      return left;
    }
    case CB_RESETCONTENT:
      L.Clear();
      changedItems();
      return CB_OKAY;
    case CB_GETCOUNT: return static_cast<LRESULT>(L.items.size());
    case CB_GETCURSEL: return L.cur;
    case CB_SETCURSEL:
      // An invalid index clears the selection here, whereas LB_SETCURSEL leaves it as it was.
      if (static_cast<int>(wParam) == -1 || !L.Valid(wParam)) {
        L.cur = -1;
        changedItems();
        return CB_ERR;
      }
      L.cur = static_cast<int>(wParam);
      changedItems();
      return L.cur;
    case CB_GETLBTEXT:
      if (!L.Valid(wParam) || !lParam) return CB_ERR;
      return L.CopyItem(wParam, lParam);
    case CB_GETLBTEXTLEN: return L.Valid(wParam) ? static_cast<LRESULT>(L.items[wParam].text.size()) : CB_ERR;
    case CB_FINDSTRING: return L.Find(static_cast<int>(wParam), ArgText(lParam, true), false);
    case CB_FINDSTRINGEXACT: return L.Find(static_cast<int>(wParam), ArgText(lParam, true), true);
    case CB_SELECTSTRING: {
      LRESULT i = L.Find(static_cast<int>(wParam), ArgText(lParam, true), false);
      if (i >= 0) {
        L.cur = static_cast<int>(i);
        changedItems();
      }
      return i;
    }
    case CB_GETITEMDATA: return L.Valid(wParam) ? static_cast<LRESULT>(L.items[wParam].data) : CB_ERR;
    case CB_SETITEMDATA:
      if (!L.Valid(wParam)) return CB_ERR;
      L.items[wParam].data = static_cast<ULONG_PTR>(lParam);
      return CB_OKAY;
    case CB_SETITEMHEIGHT: s->itemHeight = LOWORD(lParam); return CB_OKAY;
    case CB_GETITEMHEIGHT: return ComboItemHeight(*s);
    case CB_LIMITTEXT: s->limit = wParam ? static_cast<DWORD>(wParam) : 0x7FFFFFFE; return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped ? TRUE : FALSE;
    case CB_SHOWDROPDOWN:
      if (wParam)
        DropDown(hwnd, *s);
      else if (s->dropped) {
        // Closing by message sends only CBN_CLOSEUP, with neither CBN_SELENDOK nor
        // CBN_SELENDCANCEL.
        CloseUp(hwnd, *s);
        NotifyParent(hwnd, CBN_CLOSEUP);
      }
      return TRUE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lParam) return CB_ERR;
      RECT wr;
      GetWindowRect(hwnd, &wr);
      wr.bottom = wr.top + s->droppedHeight;
      *reinterpret_cast<RECT*>(lParam) = wr;
      return CB_OKAY;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      // The text of the current item.
      std::u16string t = L.cur >= 0 && L.Valid(static_cast<WPARAM>(L.cur)) ? L.items[static_cast<size_t>(L.cur)].text
                                                                          : WindowText(hwnd);
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
      // A zero size must leave here, as wParam - 1 below would wrap to a huge count.
      if (!lParam || !wParam) return 0;
      // wParam counts the zero as well: a size of 5 takes at most 4 characters.
      size_t n = std::min<size_t>(t.size(), wParam - 1);
      std::copy_n(t.data(), n, reinterpret_cast<WCHAR*>(lParam));
      reinterpret_cast<WCHAR*>(lParam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_LBUTTONDOWN:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (s->dropped) {
        // A click on the box while the list is down closes it without a choice.
        ComboChose(hwnd, -1, false);
      } else {
        DropDown(hwnd, *s);
      }
      return 0;
    case WM_KEYDOWN: {
      int n = static_cast<int>(L.items.size());
      // With no items there is nothing to move through, so keys get the default handling, as F1
      // does.
      if (wParam == VK_F1 || !n) return DefWindowProcW(hwnd, msg, wParam, lParam);
      int i = L.cur;
      switch (wParam) {
        case VK_UP:
        case VK_LEFT: i = std::max(i - 1, 0); break;
        case VK_DOWN:
        case VK_RIGHT: i = std::min(i + 1, n - 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
      }
      if (i != L.cur) {
        L.cur = i;
        changedItems();
        NotifyParent(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SETFOCUS:
      s->focus = true;
      changedItems();
      NotifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focus = false;
      // Losing the focus cancels a dropped list, and its notifications go out before
      // CBN_KILLFOCUS.
      if (s->dropped) ComboChose(hwnd, -1, false);
      changedItems();
      NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_NCDESTROY:
      // The popup is destroyed directly and not through ComboChose, so the parent gets no
      // notifications from a box that is going away.
      if (s->dropped) DestroyWindow(s->dropped);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ENABLE: changedItems(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      HGDIOBJ of = SelectObject(dc, DrawFont(*s));
      bool enabled = IsWindowEnabled(hwnd) != FALSE;
      HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLOREDIT);
      RECT r = rc;
      // BF_ADJUST shrinks r to the inside of the edge; the button and the item are laid out in
      // what remains.
      DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
      FillRect(dc, &r, enabled ? bg : GetSysColorBrush(COLOR_BTNFACE));
      RECT button{r.right - 16, r.top, r.right, r.bottom};
      FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(dc, &button, EDGE_RAISED, BF_RECT);
      // The arrow of the button.
      LONG cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
      // Four one-pixel rows of width 7, 5, 3 and 1, centred on cx, make a triangle pointing down.
      for (int k = 0; k < 4; ++k) {
        RECT line{cx - 3 + k, cy - 2 + k, cx + 4 - k, cy - 1 + k};
        FillRect(dc, &line, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
      }
      RECT item{r.left + 1, r.top + 1, button.left - 1, r.bottom - 1};
      if (L.cur >= 0 && L.Valid(static_cast<WPARAM>(L.cur))) {
        // The closed box shows its item as selected only while it has the focus.
        DrawItem(hwnd, dc, L.items[static_cast<size_t>(L.cur)], L.cur, item, s->focus, s->focus, owner, ODT_COMBOBOX);
      } else if (s->focus) {
        FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
      }
      SelectObject(dc, of);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// ListBox and ComboLBox share ListProc and differ only in class style. CS_DBLCLKS is what makes
// WM_LBUTTONDBLCLK arrive there. No extra window bytes are asked for, since the state hangs on the
// window record through StateOf.
void RegisterLists() {
  RegisterSystemClass(u"ListBox", ListProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr);
  RegisterSystemClass(u"ComboLBox", ListProc, CS_DBLCLKS | CS_SAVEBITS, 0, nullptr);
  RegisterSystemClass(u"ComboBox", ComboProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr);
}

}  // namespace platform::wnd
