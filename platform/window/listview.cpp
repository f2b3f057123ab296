// The list view control in its report view (see listview.h).
#include "platform/window/listview.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/dc_draw.h"
#include "platform/window/controls.h"
#include "platform/window/internal.h"

namespace platform::wnd {
namespace {

// Keeps a table of texts in memory, draws it and answers the LVM_* messages about it.
// RegisterListView ties the class name to ListViewProc, which fetches the window's ListViewState,
// offers the message to FontMessage first and then switches on it. Handlers that change the
// picture invalidate the window, and the drawing follows in Paint on WM_PAINT. Paint, VisibleRows,
// LVM_GETITEMRECT and the mouse hit test share one geometry: a row is the font's line height plus
// 2, and the first row starts at that height plus 3. A change to it must be made in all four.
struct Column {
  int fmt = LVCFMT_LEFT;
  int cx = 50;
  std::u16string text;
};

// rows, params and states run in parallel: index r in each describes the same row. Inserting an
// item and deleting all items touch the three together, and code that indexes one after checking
// rows.size() relies on equal lengths.
struct ListViewState : ControlBase {
  std::vector<Column> columns;
  // A row may hold fewer or more texts than there are columns, since LVM_SETITEMTEXTW can grow it,
  // so readers check the row's own size and take a lacking text as empty.
  std::vector<std::vector<std::u16string>> rows;  // one text per column
  std::vector<LPARAM> params;
  std::vector<UINT> states;  // LVIS_SELECTED, LVIS_FOCUSED per row
  size_t top = 0;            // the first row shown
};

LONG LineHeight(const ListViewState& s) { return FontLineHeight(DrawFont(s)) + 2; }

// Rows that fit below the header.
size_t VisibleRows(HWND hwnd, const ListViewState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  LONG line = LineHeight(s);
  LONG room = rc.bottom - (line + 3);
  return room > 0 ? static_cast<size_t>(room / line) : 0;
}

// Replaces the bits under mask in one row and leaves its other bits. The caller must have checked
// row against the row count. With old bits 1 (focused), state 2 and mask 2 the result is (1 & ~2)
// | 2 = 3, focused and selected.
void SetState(ListViewState& s, size_t row, UINT state, UINT mask, bool single) {
  // Focus is taken from every row before the new one is marked, which keeps at most one focused
  // row. Removing the focus bit does not touch the other rows.
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
    for (UINT& st : s.states) st &= ~static_cast<UINT>(LVIS_FOCUSED);
  if (single && (mask & LVIS_SELECTED) && (state & LVIS_SELECTED))
    for (UINT& st : s.states) st &= ~static_cast<UINT>(LVIS_SELECTED);
  s.states[row] = (s.states[row] & ~mask) | (state & mask);
}

// Sends WM_NOTIFY synchronously, so the parent's handler has finished when this returns, and n can
// live on the stack. Fields not set here stay zero from the initialisation.
void NotifyActivate(HWND hwnd, UINT code, int item, LPARAM point, WPARAM keys) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  NMITEMACTIVATE n{};
  n.hdr.hwndFrom = hwnd;
  n.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  n.hdr.code = code;
  n.iItem = item;
  n.ptAction = POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
  n.uKeyFlags = static_cast<UINT>(keys);
  SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(n.hdr.idFrom), reinterpret_cast<LPARAM>(&n));
}

// Copies at most chars - 1 characters and always ends them with a zero. "Column" into a buffer of
// 5 gives "Colu" and returns 4. Without a buffer or with a size of 0 or less nothing is written
// and the result is 0.
LRESULT CopyOut(const std::u16string& text, LPWSTR out, int chars) {
  if (!out || chars <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(chars - 1));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

// Draws background, header and rows from s.top down. The whole client area is filled first, which
// is why WM_ERASEBKGND can report the erasing as done.
void Paint(HWND hwnd, ListViewState& s, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ oldFont = SelectObject(dc, DrawFont(s));
  LONG line = FontLineHeight(DrawFont(s)) + 2;
  SetBkMode(dc, TRANSPARENT);
  // The header: one raised button per column.
  LONG x = 0;
  for (const Column& c : s.columns) {
    // The header box is line + 2 high, which leaves one pixel row free above the first item at
    // line + 3.
    RECT h{x, 0, x + c.cx, line + 2};
    FillRect(dc, &h, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &h, EDGE_RAISED, BF_RECT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT t{h.left + 4, h.top + 1, h.right - 4, h.bottom - 1};
    DrawTextW(dc, c.text.c_str(), static_cast<int>(c.text.size()), &t, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    x += c.cx;
  }
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  LONG y = line + 3;
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  for (size_t r = s.top; r < s.rows.size(); ++r) {
    const auto& row = s.rows[r];
    const bool selected = (s.states[r] & LVIS_SELECTED) != 0;
    if (selected) {
      // The selection band spans the full client width, past the last column. In a disabled window
      // it takes the button face colour, and the text stays gray.
      RECT band{0, y, rc.right, y + line};
      FillRect(dc, &band, GetSysColorBrush(enabled ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    }
    SetTextColor(dc, GetSysColor(selected && enabled ? COLOR_HIGHLIGHTTEXT : enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    LONG cx = 0;
    for (size_t i = 0; i < s.columns.size(); ++i) {
      // Cells are inset by 4 on both sides. A column of width 50 starting at 0 gives the text the
      // range 4 to 46, and longer text ends in an ellipsis.
      RECT t{cx + 4, y, cx + s.columns[i].cx - 4, y + line};
      if (i < row.size())
        DrawTextW(dc, row[i].c_str(), static_cast<int>(row[i].size()), &t,
                  DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
      cx += s.columns[i].cx;
    }
    y += line;
    // Tested after drawing, so a row partly cut off by the lower edge is still painted, though
    // VisibleRows does not count it.
    if (y >= rc.bottom) break;
  }
  // The previous font goes back into the DC so that the control's font does not stay selected in
  // it once painting is over.
  SelectObject(dc, oldFont);
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto s = StateOf<ListViewState>(hwnd);
  if (!s) return 0;
  LRESULT fr;
  // FontMessage reports through its return value whether it dealt with the message; fr then
  // carries the result to hand back.
  if (FontMessage(hwnd, *s, msg, wParam, lParam, fr)) return fr;
  switch (msg) {
    case LVM_INSERTCOLUMNW: {
      auto* c = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!c) return -1;
      Column col;
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) col.cx = std::max(c->cx, 0);
      if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
      // A position past the end becomes an append: with 3 columns, wParam 10 gives 3.
      size_t at = std::min(static_cast<size_t>(wParam), s->columns.size());
      s->columns.insert(s->columns.begin() + static_cast<std::ptrdiff_t>(at), col);
      // Existing rows get an empty text at the same place so their later texts stay under their
      // own columns. Rows too short to reach that place are left alone, as their missing texts
      // read as empty anyway.
      for (auto& row : s->rows)
        if (row.size() >= at) row.insert(row.begin() + static_cast<std::ptrdiff_t>(at), std::u16string());
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(at);
    }
    case LVM_GETCOLUMNW: {
      auto* c = reinterpret_cast<LVCOLUMNW*>(lParam);
      if (!c || wParam >= s->columns.size()) return FALSE;
      const Column& col = s->columns[wParam];
      if (c->mask & LVCF_FMT) c->fmt = col.fmt;
      if (c->mask & LVCF_WIDTH) c->cx = col.cx;
      if (c->mask & LVCF_TEXT) CopyOut(col.text, c->pszText, c->cchTextMax);
      if (c->mask & LVCF_SUBITEM) c->iSubItem = static_cast<int>(wParam);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      return wParam < s->columns.size() ? s->columns[wParam].cx : 0;
    case LVM_SETCOLUMNWIDTH:
      if (wParam >= s->columns.size()) return FALSE;
      // The low word is read as signed 16 bits and then held at 0 or above. 0xFFFF becomes -1 and
      // so width 0, while 120 stays 120.
      s->columns[wParam].cx = std::max(static_cast<int>(static_cast<SHORT>(LOWORD(lParam))), 0);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_INSERTITEMW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it || it->iItem < 0) return -1;
      size_t at = std::min(static_cast<size_t>(it->iItem), s->rows.size());
      // At least one text is made even when no column exists yet, because the next line writes
      // row[0].
      std::vector<std::u16string> row(std::max<size_t>(s->columns.size(), 1));
      if ((it->mask & LVIF_TEXT) && it->pszText) row[0] = it->pszText;
      s->rows.insert(s->rows.begin() + static_cast<std::ptrdiff_t>(at), row);
      s->params.insert(s->params.begin() + static_cast<std::ptrdiff_t>(at), (it->mask & LVIF_PARAM) ? it->lParam : 0);
      // The state starts at 0 and goes through SetState afterwards, so an item inserted as focused
      // or selected takes the mark from other rows under the usual rules.
      s->states.insert(s->states.begin() + static_cast<std::ptrdiff_t>(at), 0);
      if (it->mask & LVIF_STATE)
        SetState(*s, at, it->state, it->stateMask, (GetWindowLongW(hwnd, GWL_STYLE) & LVS_SINGLESEL) != 0);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(at);
    }
    case LVM_SETITEMTEXTW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it || wParam >= s->rows.size() || it->iSubItem < 0) return FALSE;
      auto& row = s->rows[wParam];
      // Grows the row up to the named column: setting column 3 in a row of 1 text makes it 4 long,
      // with 1 and 2 empty. No column needs to exist for this.
      if (static_cast<size_t>(it->iSubItem) >= row.size()) row.resize(static_cast<size_t>(it->iSubItem) + 1);
      row[static_cast<size_t>(it->iSubItem)] = it->pszText ? std::u16string(it->pszText) : std::u16string();
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* it = reinterpret_cast<LVITEMW*>(lParam);
      if (!it || wParam >= s->rows.size() || it->iSubItem < 0) return 0;
      const auto& row = s->rows[wParam];
      size_t col = static_cast<size_t>(it->iSubItem);
      return CopyOut(col < row.size() ? row[col] : std::u16string(), it->pszText, it->cchTextMax);
    }
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(s->rows.size());
    case LVM_GETITEMW: {
      auto* it = reinterpret_cast<LVITEMW*>(lParam);
      if (!it || it->iItem < 0 || static_cast<size_t>(it->iItem) >= s->rows.size()) return FALSE;
      const size_t row = static_cast<size_t>(it->iItem);
      if (it->mask & LVIF_PARAM) it->lParam = s->params[row];
      // Only the bits asked for in stateMask are reported; the rest of it->state reads as 0.
      if (it->mask & LVIF_STATE) it->state = s->states[row] & it->stateMask;
      if ((it->mask & LVIF_TEXT) && it->iSubItem >= 0) {
        const size_t col = static_cast<size_t>(it->iSubItem);
        CopyOut(col < s->rows[row].size() ? s->rows[row][col] : std::u16string(), it->pszText, it->cchTextMax);
      }
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it) return FALSE;
      const bool single = (GetWindowLongW(hwnd, GWL_STYLE) & LVS_SINGLESEL) != 0;
      if (static_cast<int>(wParam) == -1) {
        // For all rows the mask is cut down to LVIS_SELECTED, as focus belongs to one row at most.
        // On a single-selection list each selecting step clears the previous one, so the last row
        // ends up selected.
        for (size_t r = 0; r < s->rows.size(); ++r) SetState(*s, r, it->state, it->stateMask & LVIS_SELECTED, single);
      } else {
        if (wParam >= s->rows.size()) return FALSE;
        SetState(*s, wParam, it->state, it->stateMask, single);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return wParam < s->rows.size() ? static_cast<LRESULT>(s->states[wParam] & static_cast<UINT>(lParam)) : 0;
    case LVM_GETNEXTITEM: {
      // LVNI_ALL leaves want at 0, and the test below then accepts the first row reached. With
      // both flags given a row must have both.
      const UINT want = static_cast<UINT>(lParam) & (LVNI_SELECTED | LVNI_FOCUSED);
      // A negative start means the search begins at row 0. Otherwise the start row itself is
      // skipped, so feeding each result back in walks through all matches and ends with -1.
      size_t from = static_cast<int>(wParam) < 0 ? 0 : wParam + 1;
      for (size_t r = from; r < s->rows.size(); ++r)
        if ((s->states[r] & want) == want) return static_cast<LRESULT>(r);
      return -1;
    }
    case LVM_GETSELECTEDCOUNT: {
      LRESULT n = 0;
      for (UINT st : s->states) n += (st & LVIS_SELECTED) != 0;
      return n;
    }
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || wParam >= s->rows.size()) return FALSE;
      RECT rc;
      GetClientRect(hwnd, &rc);
      const LONG line = LineHeight(*s);
      // The row numbers are made signed before subtracting, since an unsigned difference would
      // wrap for rows above the top one. With a line of 18, top 2 and row 0, y is 21 - 36 = -15.
      const LONG y = line + 3 + (static_cast<LONG>(wParam) - static_cast<LONG>(s->top)) * line;
      *r = RECT{0, y, rc.right, y + line};
      return TRUE;
    }
    case LVM_GETTOPINDEX:
      return static_cast<LRESULT>(s->top);
    case LVM_ENSUREVISIBLE: {
      if (wParam >= s->rows.size()) return FALSE;
      // At least one row counts as shown, so in a very small window the wanted row itself becomes
      // the top.
      const size_t shown = std::max<size_t>(VisibleRows(hwnd, *s), 1);
      // Scrolls by the least amount. With 5 rows shown from top 0, row 7 sets top to 7 + 1 - 5 =
      // 3, so rows 3 to 7 are in view. A row already in view leaves top as it is.
      if (wParam < s->top) s->top = wParam;
      else if (wParam >= s->top + shown) s->top = wParam + 1 - shown;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      const LONG line = LineHeight(*s);
      const LONG y = GET_Y_LPARAM(lParam) - (line + 3);
      int item = -1;
      // A negative y lies in the header, where item stays -1 just as it does below the last row.
      // With a line of 18, a click at 40 gives 40 - 21 = 19 and 19 / 18 = 1, the second row shown.
      if (y >= 0) {
        const size_t r = s->top + static_cast<size_t>(y / line);
        if (r < s->rows.size()) item = static_cast<int>(r);
      }
      const bool single = (GetWindowLongW(hwnd, GWL_STYLE) & LVS_SINGLESEL) != 0;
      // A double click leaves the selection alone; only WM_LBUTTONDOWN changes it. The
      // notification below goes out for both.
      if (msg == WM_LBUTTONDOWN) {
        if (item < 0) {
          for (UINT& st : s->states) st &= ~static_cast<UINT>(LVIS_SELECTED);
        } else if ((wParam & MK_CONTROL) && !single) {
          // The XOR flips the selected bit of this row while the OR makes sure it gets the focus.
          // Other rows keep their selection because single is passed as false.
          SetState(*s, static_cast<size_t>(item), (s->states[static_cast<size_t>(item)] ^ LVIS_SELECTED) | LVIS_FOCUSED,
                   LVIS_SELECTED | LVIS_FOCUSED, false);
        } else {
          for (UINT& st : s->states) st &= ~static_cast<UINT>(LVIS_SELECTED);
          SetState(*s, static_cast<size_t>(item), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED, false);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      NotifyActivate(hwnd, msg == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK, item, lParam, wParam);
      return 0;
    }
    // Columns stay, and top goes back to 0 because it would otherwise point past the end of the
    // empty list.
    case LVM_DELETEALLITEMS:
      s->rows.clear();
      s->params.clear();
      s->states.clear();
      s->top = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(hwnd, *s, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// CS_DBLCLKS is needed for the window to get WM_LBUTTONDBLCLK, from which NM_DBLCLK is made.
void RegisterListView() { RegisterSystemClass(u"SysListView32", ListViewProc, CS_DBLCLKS, 0, nullptr); }

}  // namespace platform::wnd
