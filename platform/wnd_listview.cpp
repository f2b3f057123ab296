// The list view control in its report view (see wnd_listview.h).
#include "platform/wnd_listview.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dc_draw.h"
#include "platform/wnd_internal.h"

namespace platform::wnd {
namespace {

// The defaults stand for whatever an inserted column leaves out of its mask: left aligned, 50
// pixels wide, no heading.
struct Column {
  int fmt = LVCFMT_LEFT;
  int cx = 50;
  std::u16string text;
};

// A cell is found by position alone: index i of a row belongs to columns[i]. A row may hold more
// texts than there are columns, and inserting a column shifts the texts after it.
struct ListViewState : ControlBase {
  std::vector<Column> columns;
  std::vector<std::vector<std::u16string>> rows;  // one text per column
  // Runs parallel to rows: an item is inserted at the same index in both, and both are cleared
  // together.
  std::vector<LPARAM> params;
};

// Copies at most chars - 1 units and terminates the result, so "Width" with chars 4 leaves "Wid"
// and returns 3. A null buffer or a count of zero or less writes nothing.
LRESULT CopyOut(const std::u16string& text, LPWSTR out, int chars) {
  if (!out || chars <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(chars - 1));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

// Lays everything out from the font's height. With a height of 16, line is 18, the header covers 0
// to 20 and the first row starts at 21.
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
  for (const auto& row : s.rows) {
    LONG cx = 0;
    // The columns drive the loop, so texts stored beyond the last column are kept but not drawn.
    for (size_t i = 0; i < s.columns.size(); ++i) {
      RECT t{cx + 4, y, cx + s.columns[i].cx - 4, y + line};
      if (i < row.size())
        DrawTextW(dc, row[i].c_str(), static_cast<int>(row[i].size()), &t,
                  DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
      cx += s.columns[i].cx;
    }
    y += line;
    // Tested after drawing, so a row cut off by the bottom edge still appears; rows wholly below
    // it are skipped.
    if (y >= rc.bottom) break;
  }
  // The DC gets its former font back, so the control's font does not stay selected in it.
  SelectObject(dc, oldFont);
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto s = StateOf<ListViewState>(hwnd);
  if (!s) return 0;
  LRESULT fr;
  // Font messages are answered before the switch; fr holds the answer only when this returns true.
  if (FontMessage(hwnd, *s, msg, wParam, lParam, fr)) return fr;
  switch (msg) {
    case LVM_INSERTCOLUMNW: {
      auto* c = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!c) return -1;
      Column col;
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) col.cx = std::max(c->cx, 0);
      if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
      // An index past the end appends: with 3 columns, 7 becomes 3. The position really used is
      // returned.
      size_t at = std::min(static_cast<size_t>(wParam), s->columns.size());
      s->columns.insert(s->columns.begin() + static_cast<std::ptrdiff_t>(at), col);
      // Each row gets an empty text at the new index, so the texts to its right move along with
      // their columns.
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
      // Only the low word counts, read as a signed 16-bit number: 0xFFFF is -1 and is stored as 0.
      s->columns[wParam].cx = std::max(static_cast<int>(static_cast<SHORT>(LOWORD(lParam))), 0);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_INSERTITEMW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      // A negative index must be refused before the cast below, which would turn it into a huge
      // number and append the item.
      if (!it || it->iItem < 0) return -1;
      size_t at = std::min(static_cast<size_t>(it->iItem), s->rows.size());
      // At least one text, so that row[0] exists even before the first column is inserted.
      std::vector<std::u16string> row(std::max<size_t>(s->columns.size(), 1));
      if ((it->mask & LVIF_TEXT) && it->pszText) row[0] = it->pszText;
      s->rows.insert(s->rows.begin() + static_cast<std::ptrdiff_t>(at), row);
      s->params.insert(s->params.begin() + static_cast<std::ptrdiff_t>(at), (it->mask & LVIF_PARAM) ? it->lParam : 0);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(at);
    }
    case LVM_SETITEMTEXTW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it || wParam >= s->rows.size() || it->iSubItem < 0) return FALSE;
      auto& row = s->rows[wParam];
      // A text may be set beyond the row's end. Setting subitem 4 in a row of 2 texts grows it to
      // 5, with 2 and 3 empty.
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
      // A subitem the row lacks reads as empty text: the buffer receives just the terminator and
      // the answer is 0.
      return CopyOut(col < row.size() ? row[col] : std::u16string(), it->pszText, it->cchTextMax);
    }
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(s->rows.size());
    // Columns stay; only the items and their parameters go.
    case LVM_DELETEALLITEMS:
      s->rows.clear();
      s->params.clear();
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case WM_ERASEBKGND:
      // Reports the background as erased, since Paint fills the whole client area itself; erasing
      // here as well would only add flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also validates the update region; without it the system would keep sending
      // WM_PAINT.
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

void RegisterListView() { RegisterSystemClass(u"SysListView32", ListViewProc, CS_DBLCLKS, 0, nullptr); }

}  // namespace platform::wnd
