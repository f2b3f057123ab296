// The edit control: text, selection, typing, the limit, EN_* notifications.
#include <algorithm>

#include "platform/window/internal.h"

namespace platform::wnd {
namespace {

// Per-window state that EditProc fetches for each message and hands to Replace and PaintEdit. The
// text itself is not here but in the window, so the positions are offsets into a string that is
// read afresh each time and must be clamped to its length before use.
struct EditState : ControlBase {
  // Offsets in UTF-16 units. selStart is the fixed end and may lie after selEnd, so users take min
  // and max; equal values mean a bare caret.
  DWORD selStart = 0, selEnd = 0;  // selEnd is the caret
  DWORD limit = 30000;
  bool modified = false;
  bool focus = false;
};

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// Writes the stored text directly, under the window lock, and sends nothing. Going through
// WM_SETTEXT instead would re-enter EditProc and reset the selection and the modified flag. An
// unknown handle is ignored.
void SetText(HWND hwnd, const std::u16string& t) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = Find(hwnd);
  if (w) w->text = t;
}

// Replaces the selection by `in` as typing does: EN_UPDATE, EN_CHANGE.
bool Replace(HWND hwnd, EditState& s, const std::u16string& in, bool checkLimit) {
  std::u16string t = WindowText(hwnd);
  DWORD a = std::min(s.selStart, s.selEnd), b = std::max(s.selStart, s.selEnd);
  // Without the clamp, substr below would throw for a position past the end of the text.
  a = std::min<DWORD>(a, static_cast<DWORD>(t.size()));
  b = std::min<DWORD>(b, static_cast<DWORD>(t.size()));
  std::u16string add = in;
  DWORD style = Style(hwnd);
  for (auto& c : add) {
    // Only ASCII letters change case; others go in as typed.
    if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  // The selection counts as already removed. With limit 10, 9 units of text, 2 selected and 5
  // typed, 9 - 2 + 5 = 12 is too long, so room is 10 - 7 = 3 and the first three go in. Room is 0
  // when the remaining text already reaches a limit that was lowered later; then text and
  // selection stay untouched.
  if (checkLimit && t.size() - (b - a) + add.size() > s.limit) {
    size_t room = s.limit > t.size() - (b - a) ? s.limit - (t.size() - (b - a)) : 0;
    add = add.substr(0, room);
    NotifyParent(hwnd, EN_MAXTEXT);
    if (add.empty()) {
      MessageBeep(0);
      return false;
    }
  }
  t = t.substr(0, a) + add + t.substr(b);
  SetText(hwnd, t);
  // Text, caret and flag are all updated before the parent is notified, so a handler that queries
  // the control sees the new state.
  s.selStart = s.selEnd = a + static_cast<DWORD>(add.size());
  s.modified = true;
  NotifyParent(hwnd, EN_UPDATE);
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, EN_CHANGE);
  return true;
}

void PaintEdit(HWND hwnd, EditState& s, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD style = Style(hwnd);
  bool grey = (style & ES_READONLY) || !IsWindowEnabled(hwnd);
  HGDIOBJ oldFont = SelectObject(dc, DrawFont(s));
  HBRUSH bg = ControlColor(hwnd, dc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  FillRect(dc, &rc, bg);
  // Set after ControlColor has had the DC, so the grey wins over a text colour chosen there.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  std::u16string t = WindowText(hwnd);
  // Masked before measuring, at the same length, so the offsets stay valid and highlight and caret
  // line up with the asterisks.
  if (style & ES_PASSWORD) t.assign(t.size(), u'*');
  RECT tr{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
  UINT fmt = DT_NOPREFIX | ((style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
  if (style & ES_CENTER) fmt |= DT_CENTER;
  if (style & ES_RIGHT) fmt |= DT_RIGHT;
  DWORD a = std::min<DWORD>(std::min(s.selStart, s.selEnd), static_cast<DWORD>(t.size()));
  DWORD b = std::min<DWORD>(std::max(s.selStart, s.selEnd), static_cast<DWORD>(t.size()));
  // The whole text is drawn first, then the selected part again over the highlight bar. For
  // "hello" with 1 to 3 selected, "h" gives the bar's left edge and "el" its width.
  if (!(style & ES_MULTILINE) && s.focus && a < b) {
    SIZE pre{}, sel{};
    GetTextExtentPoint32W(dc, t.data(), static_cast<int>(a), &pre);
    GetTextExtentPoint32W(dc, t.data() + a, static_cast<int>(b - a), &sel);
    if (a == 0) pre.cx = 0;
    RECT hl{tr.left + pre.cx, tr.top, tr.left + pre.cx + sel.cx, tr.top + FontLineHeight(DrawFont(s))};
    FillRect(dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr, fmt);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    RECT st = hl;
    std::u16string part = t.substr(a, b - a);
    DrawTextW(dc, part.c_str(), static_cast<int>(part.size()), &st, DT_NOPREFIX | DT_SINGLELINE);
  } else {
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr, fmt);
  }
  // The caret is a filled bar one pixel wide, drawn only when focused with nothing selected.
  if (s.focus && a == b && !(style & ES_MULTILINE)) {
    SIZE pre{};
    if (s.selEnd) GetTextExtentPoint32W(dc, t.data(), static_cast<int>(std::min<DWORD>(s.selEnd, static_cast<DWORD>(t.size()))), &pre);
    RECT caret{tr.left + pre.cx, tr.top, tr.left + pre.cx + 1, tr.top + FontLineHeight(DrawFont(s))};
    FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
  SelectObject(dc, oldFont);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto s = StateOf<EditState>(hwnd);
  if (!s) return 0;
  LRESULT fr;
  if (FontMessage(hwnd, *s, msg, wParam, lParam, fr)) return fr;
  DWORD style = Style(hwnd);
  switch (msg) {
    case WM_NCCREATE: {
      // Default handling comes first, and its result is returned unchanged since it decides
      // whether creation goes on; the text found afterwards is cut to the limit without notifying
      // the parent.
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      std::u16string t = WindowText(hwnd);
      if (t.size() > s->limit) SetText(hwnd, t.substr(0, s->limit));
      return r;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      auto* m = reinterpret_cast<const MSG*>(lParam);
      if ((style & ES_MULTILINE) && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT: {
      std::u16string t = Text(reinterpret_cast<LPCWSTR>(lParam));
      if (t.size() > s->limit) t.resize(s->limit);
      SetText(hwnd, t);
      // Text set by the program counts as unmodified and puts the caret at the start.
      s->selStart = s->selEnd = 0;
      s->modified = false;
      NotifyParent(hwnd, EN_UPDATE);
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_CHANGE);
      return TRUE;
    }
    case EM_GETSEL: {
      DWORD a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      // The return value has 16 bits for each end, so position 70000 comes back as 65535; the
      // pointers, either of which may be null, give the full values.
      return MAKELRESULT(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    case EM_SETSEL: {
      DWORD len = static_cast<DWORD>(WindowText(hwnd).size());
      LONG a = static_cast<LONG>(wParam), b = static_cast<LONG>(lParam);
      if (a == -1) {
        s->selStart = s->selEnd;  // no selection, caret kept
      } else {
        // A negative position means the end of the text, so 0 and -1 select everything. The ends
        // are not swapped, which keeps the caret at the second one.
        s->selStart = a < 0 ? len : std::min<DWORD>(static_cast<DWORD>(a), len);
        s->selEnd = b < 0 ? len : std::min<DWORD>(static_cast<DWORD>(b), len);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    // Bypasses the limit, unlike typed characters.
    case EM_REPLACESEL:
      Replace(hwnd, *s, Text(reinterpret_cast<LPCWSTR>(lParam)), false);
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Text that is already longer is not cut.
      s->limit = wParam ? static_cast<DWORD>(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT: return s->limit;
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    case EM_SETREADONLY: {
      LONG st = GetWindowLongW(hwnd, GWL_STYLE);
      // The style bit is the only record of the read-only state; typing and painting read it back
      // from there.
      SetWindowLongW(hwnd, GWL_STYLE, wParam ? (st | ES_READONLY) : (st & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETLINECOUNT: {
      std::u16string t = WindowText(hwnd);
      return 1 + std::count(t.begin(), t.end(), u'\n');
    }
    case WM_CHAR: {
      char16_t c = static_cast<char16_t>(wParam);
      if (style & ES_READONLY) {
        MessageBeep(0);
        return 0;
      }
      if (c == VK_BACK) {
        if (s->selStart == s->selEnd) {
          if (s->selEnd == 0) return 0;
          // Selects the unit before the caret so that Replace deletes it: caret 3 becomes
          // selection 2 to 3, and the caret ends at 2.
          s->selStart = s->selEnd - 1;
        }
        Replace(hwnd, *s, u"", false);
        return 0;
      }
      if (c == u'\r') {
        if (!(style & ES_MULTILINE)) return 0;
        Replace(hwnd, *s, u"\r\n", true);
        return 0;
      }
      // Drops the remaining control characters, such as tab; backspace and Enter were handled
      // above.
      if (c < 0x20) return 0;
      // Digits are enforced for typing only; WM_SETTEXT and EM_REPLACESEL can still put in other
      // characters.
      if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return 0;
      }
      Replace(hwnd, *s, std::u16string(1, c), true);
      return 0;
    }
    case WM_KEYDOWN: {
      DWORD len = static_cast<DWORD>(WindowText(hwnd).size());
      bool shift = GetKeyState(VK_SHIFT) < 0;
      DWORD caret = s->selEnd;
      switch (wParam) {
        case VK_LEFT: caret = caret ? caret - 1 : 0; break;
        case VK_RIGHT: caret = std::min(caret + 1, len); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = len; break;
        case VK_DELETE:
          if (style & ES_READONLY) return 0;
          if (s->selStart == s->selEnd) {
            if (s->selEnd >= len) return 0;
            // Delete selects the unit after the caret and removes it through Replace, as backspace
            // does with the one before.
            s->selEnd = s->selEnd + 1;
          }
          Replace(hwnd, *s, u"", false);
          return 0;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
      }
      s->selEnd = caret;
      // With Shift held the start stays put and the selection grows: from caret 2, Shift+Right
      // gives 2 to 3. Otherwise it collapses onto the caret.
      if (!shift) s->selStart = caret;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      s->selStart = s->selEnd = static_cast<DWORD>(WindowText(hwnd).size());
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      // PaintEdit shows caret and highlight only while this is set, hence the repaint on both
      // focus changes.
      s->focus = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focus = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    // Claims the background as erased, because PaintEdit fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintEdit(hwnd, *s, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// Must run before the first "Edit" window is created. With CS_DBLCLKS a second quick click arrives
// as WM_LBUTTONDBLCLK, which EditProc leaves to DefWindowProcW.
void RegisterEdit() { RegisterSystemClass(u"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr); }

}  // namespace platform::wnd
