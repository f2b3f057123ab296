// Scroll bars (window bars and the control), the trackbar and the up-down
// control with its buddy.
#include <algorithm>
#include <string>

#include "platform/window/internal.h"

namespace platform::wnd {
namespace {

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// The range is inclusive at both ends, and page 0 means that no page size is set. These defaults
// are also what a window bar holds until somebody sets it: 0 to 100, position 0, no page.
struct Bar {
  int min = 0, max = 100, pos = 0;
  UINT page = 0;
};

// The window scroll bars of every window: its SB_HORZ and SB_VERT.
std::map<std::pair<HWND, int>, Bar>& WindowBars() {
  // Allocated once and not freed, so the map outlives the destructors of static objects at exit.
  // Map nodes don't move when others are inserted, which lets BarOf hand out a pointer to an
  // entry.
  static auto* m = new std::map<std::pair<HWND, int>, Bar>();
  return *m;
}

// State of one ScrollBar control. While a drag runs, trackPos goes its own way and bar.pos stays
// as it was, so the two may differ until the owner sets the position.
struct ScrollState : ControlBase {
  Bar bar;
  bool tracking = false;  // the thumb is being dragged
  int trackPos = 0;       // its dragged position
  LONG grab = 0;          // the press point's distance from the thumb's start
};

// The bar of hwnd / nBar; NULL with ERROR_NO_SCROLLBARS.
Bar* BarOf(HWND hwnd, int nBar, std::shared_ptr<ScrollState>& hold) {
  // For a control, hold receives a reference to its state. The caller must keep hold alive as long
  // as it uses the returned pointer, which points into that state; for a window bar hold stays
  // empty.
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (nBar == SB_CTL) {
    WCHAR cls[16];
    GetClassNameW(hwnd, cls, 16);
    // SB_CTL is accepted only for a window whose class is ScrollBar, because the state fetched
    // below is read as a ScrollState. A longer class name is cut to 15 characters and so can't
    // match by accident.
    if (std::u16string(cls) != u"ScrollBar") {
      SetLastError(ERROR_NO_SCROLLBARS);
      return nullptr;
    }
    hold = StateOf<ScrollState>(hwnd);
    return hold ? &hold->bar : nullptr;
  }
  if (nBar != SB_HORZ && nBar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // Indexing creates the entry at its first use, so even a query about a bar never set succeeds
  // and reads 0 to 100, position 0.
  return &WindowBars()[{hwnd, nBar}];
}

// The highest position leaves a full page in view: with 0 to 100 and page 10, hi is 100 - 9 = 91,
// so 95 becomes 91. Without a page it is max itself. A page larger than the range would put hi
// below min, and then min wins.
int Clamp(const Bar& b, int pos) {
  int hi = b.max - (b.page ? static_cast<int>(b.page) - 1 : 0);
  return std::max(b.min, std::min(pos, std::max(hi, b.min)));
}

// Notifies the parent as WM_VSCROLL or WM_HSCROLL, with the control's handle in lParam. The
// message is sent, not posted, so the parent may already have changed the control's position when
// this returns. Only the low 16 bits of pos fit in the message.
void Scroll(HWND ctl, bool vert, WORD code, int pos) {
  HWND parent = GetParent(ctl);
  if (parent)
    SendMessageW(parent, vert ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                 reinterpret_cast<LPARAM>(ctl));
}

// ---------------------------------------------------------------- scroll bar

void PaintArrowBox(HDC dc, RECT r, bool enabled) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
  (void)enabled;
}

// The mouse never moves bar.pos here; it only produces notifications. The position changes through
// SBM_SETPOS and SBM_SETRANGE, or through SetScrollPos and its relatives with SB_CTL, which reach
// the same Bar by way of BarOf.
LRESULT CALLBACK ScrollProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto s = StateOf<ScrollState>(hwnd);
  if (!s) return 0;
  LRESULT fr;
  if (FontMessage(hwnd, *s, msg, wParam, lParam, fr)) return fr;
  bool vert = (Style(hwnd) & SBS_VERT) != 0;
  Bar& b = s->bar;
  switch (msg) {
    case SBM_SETPOS: {
      int old = b.pos;
      b.pos = Clamp(b, static_cast<int>(wParam));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case SBM_GETPOS: return b.pos;
    case SBM_SETRANGE:
      b.min = static_cast<int>(wParam);
      b.max = static_cast<int>(lParam);
      // A narrower range can leave the old position outside, so it is clamped again after both
      // ends are in place.
      b.pos = Clamp(b, b.pos);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = b.min;
      if (lParam) *reinterpret_cast<int*>(lParam) = b.max;
      return 0;
    case WM_LBUTTONDOWN: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      LONG len = vert ? rc.bottom : rc.right, at = vert ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
      // Arrows are square, as long as the bar is thick, but never more than half the bar each, so
      // that they don't overlap.
      LONG arrow = std::min<LONG>(vert ? rc.right : rc.bottom, len / 2);
      // At least 1, since the thumb formula divides by it and min may equal max.
      int range = std::max(b.max - b.min, 1);
      // The thumb is as long as an arrow, so its start can travel len less three arrows. With
      // length 200, arrow 16, range 0 to 100 and position 50 it starts at 16 + 152 * 50 / 100 = 92
      // and covers 92 to 107. WM_PAINT uses the same formula; change both together or clicks will
      // miss the drawn thumb.
      LONG thumb = arrow + (len - 3 * arrow) * (b.pos - b.min) / range;
      WORD code;
      if (at < arrow) code = SB_LINEUP;
      else if (at >= len - arrow) code = SB_LINEDOWN;
      else if (at < thumb) code = SB_PAGEUP;
      else if (at >= thumb + arrow) code = SB_PAGEDOWN;
      else {
        // On the thumb: the drag runs until the button is released; the
        // owner moves the bar (SB_THUMBTRACK / SB_THUMBPOSITION carry the
        // dragged position, the bar's own stays until the owner sets it).
        s->tracking = true;
        s->trackPos = b.pos;
        // Remembering where on the thumb the press fell keeps the thumb from jumping to the
        // pointer at the first move.
        s->grab = at - thumb;
        // With the capture, moves and the release arrive even when the pointer has left the
        // control.
        SetCapture(hwnd);
        return 0;
      }
      // An arrow or page click is one notification with position 0, closed at once by
      // SB_ENDSCROLL; the owner works out the new position itself.
      Scroll(hwnd, vert, code, 0);
      Scroll(hwnd, vert, SB_ENDSCROLL, 0);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!s->tracking) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      LONG len = vert ? rc.bottom : rc.right, at = vert ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
      LONG arrow = std::min<LONG>(vert ? rc.right : rc.bottom, len / 2);
      LONG span = std::max<LONG>(len - 3 * arrow, 1);
      int range = std::max(b.max - b.min, 1);
      // The thumb's start relative to the end of the first arrow, held within its travel however
      // far the pointer strays.
      LONG off = std::max<LONG>(0, std::min<LONG>(at - s->grab - arrow, span));
      // The inverse of the thumb formula, with half of span added to round to the nearest
      // position. With length 200, arrow 16, range 0 to 100, grab 5 and the pointer at 97: off is
      // 76, and (7600 + 76) / 152 gives 50. Clamp then keeps a page in view.
      int pos = Clamp(b, b.min + static_cast<int>((off * range + span / 2) / span));
      // Moves that land on the same position send nothing, so the owner hears of each change once.
      if (pos != s->trackPos) {
        s->trackPos = pos;
        Scroll(hwnd, vert, SB_THUMBTRACK, pos);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (s->tracking) {
        // Cleared before the capture is released, because ReleaseCapture brings a
        // WM_CAPTURECHANGED back to this procedure. trackPos survives that and is still good for
        // the final SB_THUMBPOSITION.
        s->tracking = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        Scroll(hwnd, vert, SB_THUMBPOSITION, s->trackPos);
        Scroll(hwnd, vert, SB_ENDSCROLL, 0);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window ends the drag without a final notification; the
      // release branch then finds tracking false.
      s->tracking = false;
      return 0;
    // WM_PAINT fills the whole client area itself, so a separate erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(dc, &rc, GetSysColorBrush(COLOR_3DHILIGHT));
      LONG len = vert ? rc.bottom : rc.right, arrow = std::min<LONG>(vert ? rc.right : rc.bottom, len / 2);
      int range = std::max(b.max - b.min, 1);
      LONG thumb = arrow + (len - 3 * arrow) * (b.pos - b.min) / range;
      bool en = IsWindowEnabled(hwnd) != FALSE;
      if (vert) {
        PaintArrowBox(dc, RECT{0, 0, rc.right, arrow}, en);
        PaintArrowBox(dc, RECT{0, len - arrow, rc.right, len}, en);
        PaintArrowBox(dc, RECT{0, thumb, rc.right, thumb + arrow}, en);
      } else {
        PaintArrowBox(dc, RECT{0, 0, arrow, rc.bottom}, en);
        PaintArrowBox(dc, RECT{len - arrow, 0, len, rc.bottom}, en);
        PaintArrowBox(dc, RECT{thumb, 0, thumb + arrow, rc.bottom}, en);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// ----------------------------------------------------------------- trackbar

struct TrackState : ControlBase {
  // line is the step of the arrow keys, page that of Page Up, Page Down and clicks on the channel,
  // and tic the distance between tick marks.
  int min = 0, max = 100, pos = 0, page = 20, line = 1, tic = 1;
  bool focus = false;
  bool dragging = false;  // the thumb is held by the mouse
};

// The trackbar position under a client point (the channel runs from 8 to
// the length less 8).
int TrackPosAt(HWND hwnd, const TrackState& s, LPARAM lParam) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool vert = (Style(hwnd) & TBS_VERT) != 0;
  LONG len = std::max<LONG>((vert ? rc.bottom : rc.right) - 16, 1);
  LONG at = std::max<LONG>(0, std::min<LONG>((vert ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam)) - 8, len));
  int range = std::max(s.max - s.min, 1);
  // Adding half of len rounds to the nearest position. In a horizontal bar 216 wide, the channel
  // is 200 long; with range 0 to 100, x = 108 gives at = 100 and (10000 + 100) / 200 = 50. Points
  // beyond the channel were already pulled to its ends.
  return s.min + static_cast<int>((at * range + len / 2) / len);
}

// The common path of keys and channel clicks. The new position is stored before the parent is
// told, so a parent that asks with TBM_GETPOS gets the new value; it has to ask, since codes other
// than the two thumb codes carry 0. The notifications go out even when the clamp left the position
// unchanged.
void TrackTo(HWND hwnd, TrackState& s, int pos, WORD code) {
  int p = std::max(s.min, std::min(pos, s.max));
  bool vert = (Style(hwnd) & TBS_VERT) != 0;
  if (p != s.pos) {
    s.pos = p;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  Scroll(hwnd, vert, code, (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? p : 0);
  Scroll(hwnd, vert, TB_ENDTRACK, 0);
}

LRESULT CALLBACK TrackProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto s = StateOf<TrackState>(hwnd);
  if (!s) return 0;
  LRESULT fr;
  if (FontMessage(hwnd, *s, msg, wParam, lParam, fr)) return fr;
  bool vert = (Style(hwnd) & TBS_VERT) != 0;
  auto redraw = [&](bool yes) {
    if (yes) InvalidateRect(hwnd, nullptr, TRUE);
  };
  switch (msg) {
    // Without this answer a dialog would take the arrow keys to move the focus between controls,
    // and WM_KEYDOWN below would not see them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->min;
    case TBM_GETRANGEMAX: return s->max;
    case TBM_SETPOS:
      s->pos = std::max(s->min, std::min(static_cast<int>(lParam), s->max));
      redraw(wParam != 0);
      return 0;
    case TBM_SETRANGE:
      // Both ends are packed as 16-bit words; the SHORT cast keeps their sign, so 0xFFF6 becomes
      // -10 and not 65526. Wider ranges need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
      s->min = static_cast<SHORT>(LOWORD(lParam));
      s->max = static_cast<SHORT>(HIWORD(lParam));
      s->pos = std::max(s->min, std::min(s->pos, s->max));
      redraw(wParam != 0);
      return 0;
    case TBM_SETRANGEMIN: s->min = static_cast<int>(lParam); s->pos = std::max(s->pos, s->min); redraw(wParam != 0); return 0;
    case TBM_SETRANGEMAX: s->max = static_cast<int>(lParam); s->pos = std::min(s->pos, s->max); redraw(wParam != 0); return 0;
    case TBM_SETPAGESIZE: { int old = s->page; s->page = static_cast<int>(lParam); return old; }
    case TBM_GETPAGESIZE: return s->page;
    case TBM_SETLINESIZE: { int old = s->line; s->line = static_cast<int>(lParam); return old; }
    case TBM_GETLINESIZE: return s->line;
    // Never below 1: the tick loop in WM_PAINT advances by this value and would not end with 0.
    case TBM_SETTICFREQ: s->tic = std::max(static_cast<int>(wParam), 1); redraw(true); return 0;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_LEFT: case VK_UP: TrackTo(hwnd, *s, s->pos - s->line, TB_LINEUP); return 0;
        case VK_RIGHT: case VK_DOWN: TrackTo(hwnd, *s, s->pos + s->line, TB_LINEDOWN); return 0;
        case VK_PRIOR: TrackTo(hwnd, *s, s->pos - s->page, TB_PAGEUP); return 0;
        case VK_NEXT: TrackTo(hwnd, *s, s->pos + s->page, TB_PAGEDOWN); return 0;
        case VK_HOME: TrackTo(hwnd, *s, s->min, TB_TOP); return 0;
        case VK_END: TrackTo(hwnd, *s, s->max, TB_BOTTOM); return 0;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
      }
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      RECT rc;
      GetClientRect(hwnd, &rc);
      // Both values are measured along the channel, which starts 8 pixels in and ends 8 pixels
      // before the edge, as in TrackPosAt and WM_PAINT.
      LONG len = (vert ? rc.bottom : rc.right) - 16, at = (vert ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam)) - 8;
      int range = std::max(s->max - s->min, 1);
      LONG thumb = len * (s->pos - s->min) / range;
      // Five pixels either side of the thumb's centre count as the thumb, matching the 11 pixels
      // painted. With a 200 pixel channel, range 0 to 100 and position 50 the centre is 100: 95 to
      // 105 starts a drag, anything before or after moves by one page.
      if (at < thumb - 5) TrackTo(hwnd, *s, s->pos - s->page, TB_PAGEUP);
      else if (at > thumb + 5) TrackTo(hwnd, *s, s->pos + s->page, TB_PAGEDOWN);
      else {
        s->dragging = true;
        SetCapture(hwnd);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      // Dragging moves the thumb with the mouse: TB_THUMBTRACK at each new
      // position, TB_THUMBPOSITION and TB_ENDTRACK at the release.
      if (!s->dragging) return 0;
      // The clamp matters when min equals max: TrackPosAt treats that range as 1 and can answer
      // min + 1 at the far end, which is brought back to max here.
      int p = std::max(s->min, std::min(TrackPosAt(hwnd, *s, lParam), s->max));
      // Unlike the scroll bar, the trackbar moves its own position during the drag, then tells the
      // parent.
      if (p != s->pos) {
        s->pos = p;
        InvalidateRect(hwnd, nullptr, TRUE);
        Scroll(hwnd, vert, TB_THUMBTRACK, p);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (s->dragging) {
        // As in ScrollProc, the flag goes first because releasing the capture re-enters with
        // WM_CAPTURECHANGED.
        s->dragging = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        Scroll(hwnd, vert, TB_THUMBPOSITION, s->pos);
        Scroll(hwnd, vert, TB_ENDTRACK, 0);
      }
      return 0;
    case WM_CAPTURECHANGED:
      s->dragging = false;
      return 0;
    case WM_SETFOCUS: s->focus = true; redraw(true); return 0;
    case WM_KILLFOCUS: s->focus = false; redraw(true); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC);
      FillRect(dc, &rc, bg);
      int range = std::max(s->max - s->min, 1);
      if (!vert) {
        LONG len = rc.right - 16;
        RECT channel{8, rc.bottom / 2 - 2, rc.right - 8, rc.bottom / 2 + 2};
        DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
        LONG x = 8 + len * (s->pos - s->min) / range;
        RECT thumb{x - 5, rc.bottom / 2 - 9, x + 6, rc.bottom / 2 + 9};
        FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
        if (!(Style(hwnd) & TBS_NOTICKS))
          for (int v = s->min; v <= s->max; v += s->tic) {
            LONG tx = 8 + len * (v - s->min) / range;
            RECT t{tx, rc.bottom / 2 + 11, tx + 1, rc.bottom / 2 + 14};
            FillRect(dc, &t, GetSysColorBrush(COLOR_BTNTEXT));
            // Thins out the marks when no coarser frequency was set. Together with the loop's own
            // step of 1 this advances by range / 10: for 0 to 100 the marks fall at 0, 10, 20 and
            // so on to 100.
            if (s->tic == 1 && range > 50) v += range / 10 - 1;
          }
      } else {
        LONG len = rc.bottom - 16;
        RECT channel{rc.right / 2 - 2, 8, rc.right / 2 + 2, rc.bottom - 8};
        DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
        LONG y = 8 + len * (s->pos - s->min) / range;
        RECT thumb{rc.right / 2 - 9, y - 5, rc.right / 2 + 9, y + 6};
        FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
      }
      if (s->focus) {
        RECT f = rc;
        DrawFocusRect(dc, &f);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// ------------------------------------------------------------------ up-down

struct UpDownState : ControlBase {
  int lower = 100, upper = 0, pos = 0;  // the platform's default range
  HWND buddy = nullptr;
};

// Writes the position into the buddy, only with UDS_SETBUDDYINT. ReadBuddy is its counterpart and
// must be able to read back whatever format is written here.
void SetBuddyText(HWND hwnd, UpDownState& s) {
  if (!s.buddy || !(Style(hwnd) & UDS_SETBUDDYINT)) return;
  // Widened before the negation, since the smallest int has no positive counterpart in an int.
  std::string digits = std::to_string(s.pos < 0 ? -static_cast<long long>(s.pos) : s.pos);
  std::string grouped;
  bool thousands = !(Style(hwnd) & UDS_NOTHOUSANDS);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5, giving 1,234,567. The sign is added afterwards so that it isn't
    // counted as a digit.
    if (thousands && i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  digits = (s.pos < 0 ? "-" : "") + grouped;
  std::u16string t(digits.begin(), digits.end());
  SetWindowTextW(s.buddy, t.c_str());
}

// The buddy's number, when it holds one.
void ReadBuddy(HWND hwnd, UpDownState& s) {
  if (!s.buddy || !(Style(hwnd) & UDS_SETBUDDYINT)) return;
  std::u16string t = WindowText(s.buddy);
  std::string n;
  // Keeps digits and a leading minus and drops the rest, so the separators vanish: 1,234 reads as
  // 1234. Text without a digit leaves the position as it was.
  for (char16_t c : t)
    if ((c >= u'0' && c <= u'9') || (c == u'-' && n.empty())) n += static_cast<char>(c);
  if (!n.empty() && n != "-") s.pos = std::stoi(n);
}

// One arrow click. The buddy is read first so that a number typed by the user is the starting
// point, not the last position stored.
void Step(HWND hwnd, UpDownState& s, int delta) {
  ReadBuddy(hwnd, s);
  // lower may be greater than upper, so the numeric bounds are sorted out first. The direction
  // below still follows upper: with the default 100 to 0 an up click from 5 gives a delta of -1
  // and ends at 4.
  int lo = std::min(s.lower, s.upper), hi = std::max(s.lower, s.upper);
  // The up arrow goes towards the upper end of the range.
  int d = s.upper >= s.lower ? delta : -delta;
  NMUPDOWN nm{{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), UDN_DELTAPOS}, s.pos, d};
  HWND parent = GetParent(hwnd);
  // The parent hears of the step before it happens. A nonzero answer cancels it with nothing
  // changed; the parent may also rewrite iDelta, which is why the target is computed from nm and
  // not from d.
  if (parent && SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm))) return;
  int target = s.pos + nm.iDelta;
  // Past one end the position wraps to the other with UDS_WRAP and otherwise stops: in 0 to 10,
  // one step up from 10 gives 0 or 10.
  if (target > hi) target = (Style(hwnd) & UDS_WRAP) ? lo : hi;
  if (target < lo) target = (Style(hwnd) & UDS_WRAP) ? hi : lo;
  s.pos = target;
  // The buddy shows the new number before the scroll messages go out, so a parent that reads its
  // text while handling them sees the current value.
  SetBuddyText(hwnd, s);
  bool horz = (Style(hwnd) & UDS_HORZ) != 0;
  Scroll(hwnd, !horz, SB_THUMBPOSITION, s.pos);
  Scroll(hwnd, !horz, SB_ENDSCROLL, s.pos);
}

// Places the up-down inside the space the buddy occupied, at the side the style names. Without an
// alignment style neither window is moved.
void AttachBuddy(HWND hwnd, UpDownState& s) {
  DWORD style = Style(hwnd);
  if (!s.buddy || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  RECT br, mine;
  GetWindowRect(s.buddy, &br);
  GetWindowRect(hwnd, &mine);
  HWND parent = GetParent(hwnd);
  POINT tl{br.left, br.top};
  // GetWindowRect answers in screen coordinates, while MoveWindow takes those of the parent for a
  // child window.
  ScreenToClient(parent, &tl);
  LONG w = std::max<LONG>(mine.right - mine.left, 16), h = br.bottom - br.top;
  LONG bw = br.right - br.left;
  if (style & UDS_ALIGNRIGHT) {
    // The buddy gives up the up-down's width less 2 pixels, so their borders overlap and the outer
    // width stays the same. A buddy 100 wide with an up-down of 16 becomes 86 wide, and the
    // up-down starts at 84 and ends at 100.
    MoveWindow(s.buddy, tl.x, tl.y, bw - w + 2, h, TRUE);
    MoveWindow(hwnd, tl.x + bw - w, tl.y, w, h, TRUE);
  } else {
    MoveWindow(s.buddy, tl.x + w - 2, tl.y, bw - w + 2, h, TRUE);
    MoveWindow(hwnd, tl.x, tl.y, w, h, TRUE);
  }
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto s = StateOf<UpDownState>(hwnd);
  if (!s) return 0;
  LRESULT fr;
  if (FontMessage(hwnd, *s, msg, wParam, lParam, fr)) return fr;
  switch (msg) {
    case WM_CREATE:
      if (Style(hwnd) & UDS_AUTOBUDDY) {
        // The buddy is the sibling just before this one in the z-order, so it has to exist already
        // when the up-down is created.
        s->buddy = GetWindow(hwnd, GW_HWNDPREV);
        AttachBuddy(hwnd, *s);
      }
      return 0;
    case UDM_SETRANGE:
      // The upper end travels in the low word and the lower end in the high word, both signed. The
      // stored position is left alone until it is next set or stepped.
      s->upper = static_cast<SHORT>(LOWORD(lParam));
      s->lower = static_cast<SHORT>(HIWORD(lParam));
      return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(s->upper), static_cast<WORD>(s->lower));
    case UDM_SETRANGE32: s->lower = static_cast<int>(wParam); s->upper = static_cast<int>(lParam); return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = s->lower;
      if (lParam) *reinterpret_cast<int*>(lParam) = s->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = s->pos;
      int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
      // UDM_SETPOS carries a signed 16-bit position in the low word, UDM_SETPOS32 a full int; both
      // are clamped to the sorted range.
      s->pos = std::max(lo, std::min(static_cast<int>(msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : lParam), hi));
      SetBuddyText(hwnd, *s);
      return old;
    }
    case UDM_GETPOS:
      ReadBuddy(hwnd, *s);
      // Only the low 16 bits of the position fit in this answer, and the zero high word means
      // success. UDM_GETPOS32 returns it whole.
      return MAKELONG(static_cast<WORD>(s->pos), 0);
    case UDM_GETPOS32:
      ReadBuddy(hwnd, *s);
      return s->pos;
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      s->buddy = reinterpret_cast<HWND>(wParam);
      AttachBuddy(hwnd, *s);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    case WM_LBUTTONDOWN: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      bool horz = (Style(hwnd) & UDS_HORZ) != 0;
      // Up is the right half of a horizontal control and the top half of a vertical one.
      bool up = horz ? GET_X_LPARAM(lParam) >= rc.right / 2 : GET_Y_LPARAM(lParam) < rc.bottom / 2;
      Step(hwnd, *s, up ? 1 : -1);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      RECT up{0, 0, rc.right, rc.bottom / 2}, down{0, rc.bottom / 2, rc.right, rc.bottom};
      for (RECT* r : {&up, &down}) {
        FillRect(dc, r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, r, EDGE_RAISED, BF_RECT);
      }
      LONG cx = rc.right / 2;
      for (int k = 0; k < 3; ++k) {
        // Three rows of 1, 3 and 5 pixels make each arrow: this one widens downwards from its tip,
        // the other widens upwards.
        RECT a{cx - k, up.bottom / 2 - 1 + k, cx + k + 1, up.bottom / 2 + k};
        FillRect(dc, &a, GetSysColorBrush(COLOR_BTNTEXT));
        RECT b{cx - k, down.top + (down.bottom - down.top) / 2 + 1 - k, cx + k + 1, down.top + (down.bottom - down.top) / 2 + 2 - k};
        FillRect(dc, &b, GetSysColorBrush(COLOR_BTNTEXT));
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// ------------------------------------------------------ window scroll bar

// The parts of a window's vertical bar of height len: the arrows' height,
// and the thumb's top and length (length 0: the items all fit, no thumb).
struct BarParts {
  LONG arrow = 0, thumbTop = 0, thumbLength = 0;
};

// Shared by the painting and the hit test, so what is drawn is what is hit. With width 16, length
// 200, range 0 to 99, page 20 and position 40: arrow 16, track 168, thumb 168 * 20 / 100 = 33
// long, its top at 16 + 135 * 40 / 80 = 83.
BarParts PartsOf(const Bar& b, LONG width, LONG len) {
  BarParts p;
  p.arrow = std::min<LONG>(width, len / 2);
  const LONG track = len - 2 * p.arrow;
  const LONG range = static_cast<LONG>(b.max) - b.min + 1;
  const LONG page = static_cast<LONG>(b.page);
  // No thumb when no page was set, when a page covers the whole range, or when the track is
  // shorter than the smallest thumb.
  if (page <= 0 || range <= page || track < 8) return p;
  p.thumbLength = std::max<LONG>(8, track * page / range);
  // The number of steps between the first and the last position Clamp allows. At the last one the
  // thumb touches the lower arrow: in the example above, position 80 puts its top at 151 and its
  // end at 184.
  const LONG span = std::max<LONG>(range - page, 1);
  p.thumbTop = p.arrow + (track - p.thumbLength) * std::min<LONG>(b.pos - b.min, span) / span;
  return p;
}

Bar WindowBarOf(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // Looks up without creating an entry, unlike BarOf, and returns a copy, so callers can work on
  // it after the lock is gone. A bar never set comes back with page 0 and therefore has no thumb.
  auto it = WindowBars().find({hwnd, SB_VERT});
  return it == WindowBars().end() ? Bar{} : it->second;
}

// A small triangle pointing up or down, centred in box.
void PaintArrowGlyph(HDC dc, RECT box, bool up, bool enabled) {
  HBRUSH ink = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  const LONG cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  for (LONG row = 0; row < 4; ++row) {
    // Rows are 1, 3, 5 and 7 pixels wide, starting from the tip: downwards from the top for an up
    // arrow, upwards from the bottom for a down arrow.
    const LONG y = up ? cy - 2 + row : cy + 1 - row;
    RECT line{cx - row, y, cx + row + 1, y + 1};
    FillRect(dc, &line, ink);
  }
}

}  // namespace

bool WindowScrollBarRect(HWND hwnd, RECT& bar) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = Find(hwnd);
  if (!w || !(w->style & WS_VSCROLL)) return false;
  // The bar lies just outside the right edge of the client rectangle, in the same coordinates, so
  // the client area must already have been narrowed for it.
  bar = RECT{w->client.right, w->client.top, w->client.right + GetSystemMetrics(SM_CXVSCROLL), w->client.bottom};
  return bar.bottom > bar.top;
}

void PaintWindowScrollBar(HWND hwnd, HDC dc, RECT bar) {
  const Bar b = WindowBarOf(hwnd);
  const LONG width = bar.right - bar.left, len = bar.bottom - bar.top;
  const BarParts p = PartsOf(b, width, len);
  // With everything in view there is nothing to scroll, and the arrows are greyed as on a disabled
  // window.
  const bool enabled = p.thumbLength > 0 && IsWindowEnabled(hwnd);
  FillRect(dc, &bar, GetSysColorBrush(COLOR_3DHILIGHT));
  RECT up{bar.left, bar.top, bar.right, bar.top + p.arrow};
  RECT down{bar.left, bar.bottom - p.arrow, bar.right, bar.bottom};
  PaintArrowBox(dc, up, enabled);
  PaintArrowBox(dc, down, enabled);
  PaintArrowGlyph(dc, up, true, enabled);
  PaintArrowGlyph(dc, down, false, enabled);
  if (p.thumbLength) {
    RECT thumb{bar.left, bar.top + p.thumbTop, bar.right, bar.top + p.thumbTop + p.thumbLength};
    PaintArrowBox(dc, thumb, enabled);
  }
}

// Turns a press at y, counted from the top of the bar, into a scroll code. SB_ENDSCROLL stands for
// no scrolling. The width used here has to equal that of the rectangle given to
// PaintWindowScrollBar, or the parts would differ.
WORD WindowScrollBarCode(HWND hwnd, LONG len, LONG y) {
  const BarParts p = PartsOf(WindowBarOf(hwnd), GetSystemMetrics(SM_CXVSCROLL), len);
  if (!p.thumbLength) return SB_ENDSCROLL;  // nothing to scroll
  if (y < p.arrow) return SB_LINEUP;
  if (y >= len - p.arrow) return SB_LINEDOWN;
  if (y < p.thumbTop) return SB_PAGEUP;
  if (y >= p.thumbTop + p.thumbLength) return SB_PAGEDOWN;
  return SB_ENDSCROLL;  // on the thumb
}

void RegisterRangeControls() {
  RegisterSystemClass(u"ScrollBar", ScrollProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr);
  RegisterSystemClass(u"msctls_trackbar32", TrackProc, CS_DBLCLKS, 0, nullptr);
  RegisterSystemClass(u"msctls_updown32", UpDownProc, CS_DBLCLKS, 0, nullptr);
}

}  // namespace platform::wnd

using namespace platform::wnd;

// Answers the previous position, and 0 on failure as well, so 0 alone doesn't tell the two apart.
PLATFORM_API int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
  std::shared_ptr<ScrollState> hold;
  Bar* b = BarOf(hWnd, nBar, hold);
  if (!b) return 0;
  int old = b->pos;
  b->pos = Clamp(*b, nPos);
  if (bRedraw) InvalidateRect(hWnd, nullptr, TRUE);
  return old;
}

PLATFORM_API int WINAPI GetScrollPos(HWND hWnd, int nBar) {
  std::shared_ptr<ScrollState> hold;
  Bar* b = BarOf(hWnd, nBar, hold);
  return b ? b->pos : 0;
}

PLATFORM_API BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
  std::shared_ptr<ScrollState> hold;
  Bar* b = BarOf(hWnd, nBar, hold);
  if (!b) return FALSE;
  b->min = nMinPos;
  b->max = nMaxPos;
  b->pos = Clamp(*b, b->pos);
  if (bRedraw) InvalidateRect(hWnd, nullptr, TRUE);
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) {
  std::shared_ptr<ScrollState> hold;
  Bar* b = BarOf(hWnd, nBar, hold);
  if (!b) return FALSE;
  if (lpMinPos) *lpMinPos = b->min;
  if (lpMaxPos) *lpMaxPos = b->max;
  return TRUE;
}

PLATFORM_API int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO si, BOOL redraw) {
  std::shared_ptr<ScrollState> hold;
  Bar* b = BarOf(hwnd, nBar, hold);
  if (!b || !si) return 0;
  if (si->fMask & SIF_RANGE) {
    b->min = si->nMin;
    b->max = si->nMax;
  }
  if (si->fMask & SIF_PAGE) b->page = si->nPage;
  if (si->fMask & SIF_POS) b->pos = si->nPos;
  // Clamped once, after range, page and position are all in, so the new position is judged by the
  // new limits: range 0 to 100, page 10 and position 95 in one call give 91, which is also the
  // answer.
  b->pos = Clamp(*b, b->pos);
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return b->pos;
}

PLATFORM_API BOOL WINAPI ShowScrollBar(HWND hWnd, int wBar, BOOL bShow) {
  if (wBar != SB_HORZ && wBar != SB_VERT && wBar != SB_BOTH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Each test leaves out the bar that was not asked for, so SB_BOTH ends up with both bits.
  const DWORD bits = (wBar == SB_HORZ ? 0 : WS_VSCROLL) | (wBar == SB_VERT ? 0 : WS_HSCROLL);
  DWORD style = 0;
  {
    // The lock covers only the reading of the style; the calls that change the style and the frame
    // can send messages and run outside it.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    style = w->style;
  }
  const DWORD wanted = bShow ? (style | bits) : (style & ~bits);
  // Already as wanted: the frame isn't recalculated and the window gets no needless messages.
  if (wanted == style) return TRUE;
  SetWindowLongW(hWnd, GWL_STYLE, static_cast<LONG>(wanted));
  // The frame gives the bar its room (or takes it back).
  SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

// Fills only the fields named in fMask and leaves the others as the caller had them.
PLATFORM_API BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO si) {
  std::shared_ptr<ScrollState> hold;
  Bar* b = BarOf(hwnd, nBar, hold);
  if (!b || !si) return FALSE;
  if (si->fMask & SIF_RANGE) {
    si->nMin = b->min;
    si->nMax = b->max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = b->page;
  if (si->fMask & SIF_POS) si->nPos = b->pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b->pos;
  return TRUE;
}
