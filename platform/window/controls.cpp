// The standard controls' shared helpers, the button and the static control.
#include <algorithm>

#include "platform/window/internal.h"

namespace platform::wnd {

// Sends WM_COMMAND with the control's ID in the low word and the code in the high word.
// SendMessageW waits, so the parent's handler has finished before this returns and may have
// changed the control.
void NotifyParent(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// Handles the two font messages for any control built on ControlBase. True means that result is
// set and the window procedure should return it; on false result is untouched and must not be
// read.
bool FontMessage(HWND hwnd, ControlBase& base, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_SETFONT) {
    // Only the handle is kept, not a copy of the font, so the font must stay valid for as long as
    // the control uses it.
    base.font = reinterpret_cast<HFONT>(wParam);
    if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
    result = 0;
    return true;
  }
  if (msg == WM_GETFONT) {
    result = reinterpret_cast<LRESULT>(base.font);
    return true;
  }
  return false;
}

HFONT DrawFont(const ControlBase& base) {
  return base.font ? base.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The parent chooses first: a non-zero reply is the background brush, and the DC keeps whatever
// colours the parent set. Without a parent or a reply, edit and list box get window colours and
// the others the button face. The fallback is a system brush, so callers do not delete the result.
HBRUSH ControlColor(HWND hwnd, HDC hdc, UINT msg) {
  HWND parent = GetParent(hwnd);
  LRESULT r = parent ? SendMessageW(parent, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)) : 0;
  if (r) return reinterpret_cast<HBRUSH>(r);
  bool white = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  SetBkColor(hdc, GetSysColor(white ? COLOR_WINDOW : COLOR_BTNFACE));
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  return GetSysColorBrush(white ? COLOR_WINDOW : COLOR_BTNFACE);
}

// Copies the text under the lock, so that painting can use it after the lock is released. An
// unknown window gives an empty string.
std::u16string WindowText(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = Find(hwnd);
  return w ? w->text : std::u16string();
}

// Measures a sample in a temporary memory DC and restores the old font before deleting the DC. If
// measuring yields no height, 13 is used, so the result is always positive.
LONG FontLineHeight(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sz{};
  GetTextExtentPoint32W(dc, u"Ag", 2, &sz);
  SelectObject(dc, old);
  DeleteDC(dc);
  return sz.cy > 0 ? sz.cy : 13;
}

namespace {

// --------------------------------------------------------------------- button

struct ButtonState : ControlBase {
  // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE, that is 0, 1 or 2; Clicked relies on these
  // values when it cycles a three-state box.
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focus = false;
  // True from the mouse press until the release or the loss of focus. It is separate from pushed,
  // which goes off while the pointer is dragged outside and comes back on when it returns.
  bool tracking = false;
  HANDLE image = nullptr;
};

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
DWORD Type(HWND h) { return Style(h) & BS_TYPEMASK; }

// Draws the same tick three times, each one pixel lower, to make it three pixels thick. For a box
// at 0,0 the first stroke runs from 3,5 through 5,7 towards 10,2.
void DrawCheckMark(HDC dc, const RECT& box, bool grey) {
  HPEN pen = CreatePen(PS_SOLID, 1, grey ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  for (int k = 0; k < 3; ++k) {
    MoveToEx(dc, box.left + 3, box.top + 5 + k, nullptr);
    LineTo(dc, box.left + 5, box.top + 7 + k);
    LineTo(dc, box.left + 10, box.top + 2 + k);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Paints one of four looks chosen by the type bits: owner-drawn, group box, push button, or a
// check or radio box with its label. The DC's own font is selected again on both ways out.
void PaintButton(HWND hwnd, ButtonState& s, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD style = Style(hwnd), type = style & BS_TYPEMASK;
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  std::u16string text = WindowText(hwnd);
  HGDIOBJ oldFont = SelectObject(dc, DrawFont(s));
  SetBkMode(dc, TRANSPARENT);
  if (type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE,
                       (s.pushed ? ODS_SELECTED : 0u) | (s.focus ? ODS_FOCUS : 0u) | (enabled ? 0u : ODS_DISABLED),
                       hwnd, dc, rc, 0};
    // The parent draws the whole button here, so no background or text is added afterwards.
    SendMessageW(GetParent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
    SelectObject(dc, oldFont);
    return;
  }
  HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORBTN);
  // Set again because the parent had the DC during WM_CTLCOLORBTN and may have changed the mode.
  // The text colour that follows likewise replaces the parent's choice, so that a disabled button
  // is grey.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  if (type == BS_GROUPBOX) {
    // Only the frame and the caption: the controls inside show through.
    SIZE sz{};
    GetTextExtentPoint32W(dc, u"Ag", 2, &sz);
    // The frame starts half a text line down, so the caption sits across its top edge: with a line
    // height of 16 the frame begins 8 pixels below the top.
    RECT frame{rc.left, rc.top + sz.cy / 2, rc.right, rc.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      RECT tr{rc.left + 8, rc.top, rc.right - 8, rc.top + sz.cy};
      RECT calc = tr;
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, DT_SINGLELINE | DT_CALCRECT);
      // Clears the etched line behind the caption, using the measured text width plus 2 pixels on
      // each side and stopping at the control's right edge.
      RECT gap{tr.left - 2, tr.top, std::min(calc.right + 2, rc.right), tr.bottom};
      FillRect(dc, &gap, bg);
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_LEFT);
    }
  } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_USERBUTTON) {
    RECT r = rc;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (type == BS_DEFPUSHBUTTON || s.focus) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      // Shrinks the rectangle so that the raised or pressed edge is drawn inside the black frame
      // and not over it.
      InflateRect(&r, -1, -1);
    }
    if (s.pushed) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
      DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    }
    RECT tr = rc;
    // The label moves one pixel right and down with the pressed face.
    if (s.pushed) OffsetRect(&tr, 1, 1);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (s.focus) {
      RECT f = rc;
      InflateRect(&f, -4, -4);
      DrawFocusRect(dc, &f);
    }
  } else {
    FillRect(dc, &rc, bg);
    bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    // Centres the 13-pixel box vertically: a height of 21 gives an offset of 4, so the box spans 4
    // to 17.
    int boxTop = (rc.bottom - rc.top - 13) / 2;
    RECT box{rc.left, rc.top + boxTop, rc.left + 13, rc.top + boxTop + 13};
    // A client rectangle starts at 0, so this moves the box flush with the right edge: at a width
    // of 100 it spans 87 to 100.
    if (style & BS_LEFTTEXT) OffsetRect(&box, rc.right - 13, 0);
    if (radio) {
      HBRUSH white = GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
      HGDIOBJ ob = SelectObject(dc, white);
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
      HGDIOBJ op = SelectObject(dc, pen);
      Ellipse(dc, box.left, box.top, box.right - 1, box.bottom - 1);
      if (s.check == BST_CHECKED) {
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        // The dot keeps the circle's centre: for a box at 0 the circle spans 0 to 12 and the dot 4
        // to 8.
        Ellipse(dc, box.left + 4, box.top + 4, box.right - 5, box.bottom - 5);
      }
      // The old pen and brush go back first, because a pen must not be deleted while it is
      // selected into a DC.
      SelectObject(dc, op);
      SelectObject(dc, ob);
      DeleteObject(pen);
    } else {
      RECT b = box;
      FillRect(dc, &b, GetSysColorBrush(enabled && s.check != BST_INDETERMINATE ? COLOR_WINDOW : COLOR_BTNFACE));
      DrawEdge(dc, &b, EDGE_SUNKEN, BF_RECT);
      if (s.check != BST_UNCHECKED) DrawCheckMark(dc, box, s.check == BST_INDETERMINATE || !enabled);
    }
    RECT tr{box.right + 4, rc.top, rc.right, rc.bottom};
    if (style & BS_LEFTTEXT) tr = RECT{rc.left, rc.top, box.left - 4, rc.bottom};
    UINT fmt = (style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, fmt);
    if (s.focus && !text.empty()) {
      // The focus rectangle follows the measured text, not the whole label area. With a client
      // height of 21 and a text height of 13 it runs from 3 to 18, one pixel beyond the text above
      // and below.
      RECT calc = tr;
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, fmt | DT_CALCRECT);
      LONG h = calc.bottom - calc.top;
      RECT f{tr.left - 1, rc.top + (rc.bottom - rc.top - h) / 2 - 1, std::min(calc.right + 1, rc.right),
             rc.top + (rc.bottom - rc.top - h) / 2 + h + 1};
      DrawFocusRect(dc, &f);
    }
  }
  SelectObject(dc, oldFont);
}

void SetCheck(HWND hwnd, UINT check) {
  auto s = StateOf<ButtonState>(hwnd);
  // Setting the state it already has does nothing, which avoids a needless repaint.
  if (!s || s->check == check) return;
  s->check = check;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The click: the automatic check change, then BN_CLICKED.
void Clicked(HWND hwnd) {
  DWORD type = Type(hwnd);
  auto s = StateOf<ButtonState>(hwnd);
  if (!s) return;
  // The change is sent as BM_SETCHECK rather than made directly, so it passes through the window
  // procedure like a change from outside. Any non-zero state, including indeterminate, becomes
  // unchecked.
  if (type == BS_AUTOCHECKBOX) SendMessageW(hwnd, BM_SETCHECK, s->check ? BST_UNCHECKED : BST_CHECKED, 0);
  // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
  if (type == BS_AUTO3STATE) SendMessageW(hwnd, BM_SETCHECK, (s->check + 1) % 3, 0);
  if (type == BS_AUTORADIOBUTTON) {
    // The other automatic radio buttons of the group are cleared.
    HWND parent = GetParent(hwnd);
    // Walks the group until it comes back to this button or finds no further item. Other kinds of
    // control in the group are passed over.
    for (HWND c = GetNextDlgGroupItem(parent, hwnd, FALSE); c && c != hwnd; c = GetNextDlgGroupItem(parent, c, FALSE))
      if ((Style(c) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
  }
  // Sent last, so that a parent that asks for BM_GETCHECK in its handler sees the new state.
  NotifyParent(hwnd, BN_CLICKED);
}

// Mouse, keyboard and BM_CLICK input all go through BM_SETSTATE for the pressed look and end in
// Clicked for the effect. Font messages are dealt with first, and a window without button state
// answers 0.
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto s = StateOf<ButtonState>(hwnd);
  if (!s) return 0;
  LRESULT fr;
  if (FontMessage(hwnd, *s, msg, wParam, lParam, fr)) return fr;
  DWORD type = Type(hwnd);
  switch (msg) {
    case WM_GETDLGCODE:
      // The dialog manager uses these codes to find the default button, to move between radio
      // buttons and to pass over a group box like static text.
      switch (type) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
      break;
    case BM_GETCHECK: return s->check;
    case BM_SETCHECK:
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX || type == BS_OWNERDRAW) return 0;
      // Values above 2 are taken as checked, so that check stays within 0 to 2.
      SetCheck(hwnd, static_cast<UINT>(wParam) > 2 ? BST_CHECKED : static_cast<UINT>(wParam));
      if ((type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)) {
        // A checked radio button is the group's tab stop.
        LONG st = GetWindowLongW(hwnd, GWL_STYLE);
        if (wParam) SetWindowLongW(hwnd, GWL_STYLE, st | WS_TABSTOP);
      }
      return 0;
    case BM_GETSTATE:
      // Combines the check value with flag bits: a checked button with the focus gives 1 | 8 = 9.
      return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
      if (s->pushed != (wParam != 0)) {
        s->pushed = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case BM_SETSTYLE: {
      LONG st = GetWindowLongW(hwnd, GWL_STYLE);
      // Replaces only the low 16 bits, which hold the button styles; the general window styles in
      // the high bits, such as WS_VISIBLE, are kept.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>((st & ~0xFFFF) | (wParam & 0xFFFF)));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case BM_SETIMAGE: {
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      // Returns the previous handle without deleting it, so the caller can still dispose of it.
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case BM_CLICK:
      if (!IsWindowEnabled(hwnd)) return 0;
      SendMessageW(hwnd, BM_SETSTATE, TRUE, 0);
      SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
      Clicked(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (type == BS_GROUPBOX) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // Capture keeps the mouse messages coming when the pointer leaves the button, so that the
      // drag and the final release are both seen.
      SetCapture(hwnd);
      s->tracking = true;
      SendMessageW(hwnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_MOUSEMOVE:
      if (s->tracking) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The button looks pressed only while the pointer is over it; dragging back in presses it
        // again.
        SendMessageW(hwnd, BM_SETSTATE, PtInRect(&rc, p), 0);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!s->tracking) return 0;
      // Cleared before ReleaseCapture and the click, so nothing that these trigger finds a press
      // still in progress.
      s->tracking = false;
      RECT rc;
      GetClientRect(hwnd, &rc);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      bool inside = PtInRect(&rc, p) != FALSE;
      ReleaseCapture();
      SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
      // Releasing outside the button cancels the click. The check comes after the pressed state is
      // reset, so the parent's handler sees the button up.
      if (inside) Clicked(hwnd);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && type != BS_GROUPBOX) SendMessageW(hwnd, BM_SETSTATE, TRUE, 0);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_KEYUP:
      // Requires a press seen by this button: a space bar pressed in another control and released
      // here does not click.
      if (wParam == VK_SPACE && s->pushed) {
        SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
        Clicked(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
      s->focus = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (Style(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focus = false;
      // Losing the focus in the middle of a press drops it without a click; a later WM_LBUTTONUP
      // then finds tracking false and does nothing.
      if (s->tracking) {
        s->tracking = false;
        ReleaseCapture();
        SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      if (Style(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as done, so that nothing is filled ahead of WM_PAINT and the
      // control flickers less.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintButton(hwnd, *s, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// --------------------------------------------------------------------- static

struct StaticState : ControlBase {
  HANDLE image = nullptr;
  // Tells PaintStatic what kind of handle image is; only IMAGE_BITMAP is copied with BitBlt.
  UINT imageType = IMAGE_BITMAP;
};

// The type bits choose between plain rectangles and frames, etched lines, owner drawing, an image,
// or text as the default. Only the image and text cases ask the parent for colours.
void PaintStatic(HWND hwnd, StaticState& s, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), type = style & SS_TYPEMASK;
  HGDIOBJ oldFont = SelectObject(dc, DrawFont(s));
  switch (type) {
    case SS_BLACKRECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYRECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITERECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW)); break;
    case SS_BLACKFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITEFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW)); break;
    case SS_ETCHEDHORZ: DrawEdge(dc, &rc, EDGE_ETCHED, BF_TOP); break;
    case SS_ETCHEDVERT: DrawEdge(dc, &rc, EDGE_ETCHED, BF_LEFT); break;
    case SS_ETCHEDFRAME: DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT); break;
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT dis{ODT_STATIC, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, 0, hwnd, dc, rc, 0};
      SendMessageW(GetParent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
      break;
    }
    case SS_BITMAP:
    case SS_ICON: {
      HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC);
      FillRect(dc, &rc, bg);
      BITMAP bm{};
      // GetObjectW supplies the size and returns 0 for a handle that is not a bitmap; then only
      // the background is drawn.
      if (s.image && s.imageType == IMAGE_BITMAP && GetObjectW(s.image, sizeof bm, &bm)) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, s.image);
        // A bitmap larger than the control gets a negative offset, so its middle shows: 40 pixels
        // of client width and a 100-pixel bitmap give x = -30.
        int x = (style & SS_CENTERIMAGE) ? (rc.right - bm.bmWidth) / 2 : 0;
        int y = (style & SS_CENTERIMAGE) ? (rc.bottom - bm.bmHeight) / 2 : 0;
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      break;
    }
    default: {
      HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC);
      FillRect(dc, &rc, bg);
      // Comes after ControlColor, so that the grey of a disabled control wins over the parent's
      // text colour.
      if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      SetBkMode(dc, TRANSPARENT);
      std::u16string text = WindowText(hwnd);
      UINT fmt = type == SS_CENTER ? DT_CENTER | DT_WORDBREAK
                 : type == SS_RIGHT ? DT_RIGHT | DT_WORDBREAK
                 : (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) ? DT_SINGLELINE
                                                                     : DT_WORDBREAK;
      if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
      // DrawTextW honours DT_VCENTER only for a single line, so wrapped text stays at the top even
      // with SS_CENTERIMAGE.
      if ((style & SS_CENTERIMAGE) && (fmt & DT_SINGLELINE)) fmt |= DT_VCENTER;
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, fmt);
      break;
    }
  }
  // Drawn after the content, since the fills above cover the whole client area and would hide the
  // edge.
  if (style & SS_SUNKEN) DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
  SelectObject(dc, oldFont);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto s = StateOf<StaticState>(hwnd);
  if (!s) return 0;
  LRESULT fr;
  if (FontMessage(hwnd, *s, msg, wParam, lParam, fr)) return fr;
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    case STM_SETIMAGE: {
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lParam);
      s->imageType = static_cast<UINT>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case STM_SETICON: {
      HANDLE old = s->image;
      // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam. Both use the same field,
      // so either one replaces and returns what the other set.
      s->image = reinterpret_cast<HANDLE>(wParam);
      s->imageType = IMAGE_ICON;
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON: return reinterpret_cast<LRESULT>(s->image);
    case WM_LBUTTONUP:
      // Without SS_NOTIFY a click on the control is swallowed and the parent hears nothing.
      if (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintStatic(hwnd, *s, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterButtonAndStatic() {
  // CS_DBLCLKS makes a fast second press arrive as WM_LBUTTONDBLCLK, which ButtonProc treats as an
  // ordinary press, so quick clicking loses none.
  RegisterSystemClass(u"Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr);
  RegisterSystemClass(u"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr);
}

// The one place that gathers the control classes; a new control's registration function has to be
// called from here as well.
void RegisterControlClasses() {
  RegisterButtonAndStatic();
  RegisterEdit();
  RegisterLists();
  RegisterRangeControls();
  RegisterListView();
}

}  // namespace platform::wnd

PLATFORM_API BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  // The size must match exactly. The set of classes the caller asks for is not read: the same
  // registration runs for every valid request.
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  platform::wnd::EnsureSystemClasses();
  return TRUE;
}

PLATFORM_API void WINAPI InitCommonControls(void) { platform::wnd::EnsureSystemClasses(); }
