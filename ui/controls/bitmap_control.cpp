// VEKBITMAP_CTL: a picture from a bitmap resource, optionally a push button
// with a frame, caption, checked look and recoloured palette. Painted on a
// memory bitmap and copied to the screen in one piece.
#include <algorithm>
#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_surface.h"
#include "platform/system/resource.h"
#include "platform/window/image.h"
#include "platform/window/mouse_tracking.h"
#include "platform/window/paint.h"
#include "settings/process_state.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/dib_resource.h"

namespace {

// Runs a picture control from one block of state per window, a movable global block whose handle
// is kept in the window's extra bytes. Layout turns the style bits, picture size and caption into
// rectangles; PaintControl draws by them and InBox tests the mouse against them, so Layout has to
// run again when the picture changes or a theme comes or goes. The mouse and focus messages change
// flags in the block and then ask for a repaint. The colour functions at the end touch no window:
// they turn contrast, brightness and saturation into new palette entries.
struct BitmapControlState {
  HGLOBAL picture;
  DWORD pictureSize;
  DWORD style;
  INT checked;
  INT hasFocus;
  INT inside;
  INT mouseDown;
  RECT box;
  POINT source;
  RECT frame;
  RECT border;
  RECT captionClip;
  RECT focus;
  POINT captionOrigin;
  HMODULE module;
  WORD resourceId;
  HPALETTE palette;
  ColorAdjust adjust;
  HTHEME theme;
  INT hot;
};

constexpr int kBpPushButton = 1;

// A null theme is an ordinary result: Layout and PaintControl take it as the sign to use the
// classic frame.
HTHEME OpenButtonTheme(HWND hwnd) {
  if (!VisualStylesAvailable()) return nullptr;
  return GetVisualStyleProcs()->openThemeData(hwnd, u"Button");
}

void CloseTheme(HTHEME theme) {
  if (theme && VisualStylesAvailable()) GetVisualStyleProcs()->closeThemeData(theme);
}

// Without a readable picture the size is 2 by 2, so Layout still has a box to place.
void PictureSize(const BitmapControlState& s, LONG& w, LONG& h) {
  w = h = 2;
  DibResource dib;
  const void* data = s.picture ? LockResource(s.picture) : nullptr;
  if (data && ReadDibResource(data, s.pictureSize, &dib)) {
    w = dib.header.biWidth;
    h = static_cast<LONG>(dib.height);
  }
}

// Works in client coordinates and in a fixed order: the box is placed, the caption is set beside
// it (sometimes pushing it aside), and then both are cut to the area inside frame and margin.
// Frame, border and focus rectangles are derived from the cut box, so they come last.
void Layout(HWND hwnd, BitmapControlState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  LONG W = rc.right, H = rc.bottom, bw, bh;
  PictureSize(s, bw, bh);
  DWORD st = s.style;
  // A classic frame is 2 pixels wide because DrawFrame draws two nested lines; a themed one gets
  // 5. With frame and margin together, m is 3 or 6.
  LONG f = s.theme ? 5 : 2;
  LONG m = ((st & MBS_FRAME) ? f : 0) + ((st & MBS_MARGIN) ? 1 : 0);
  RECT b{};
  // Place 0 spans the whole inner height, the others keep the picture's own height. With H = 40,
  // bh = 16 and m = 3, the centred box runs from 12 to 28 and the bottom one from 21 to 37.
  switch (st & MBS_VPLACE_MASK) {
    case 0: b.top = m; b.bottom = H - m; break;
    case 1: b.top = m; b.bottom = m + bh; break;
    case 2: b.top = (H - bh) / 2; b.bottom = b.top + bh; break;
    default: b.bottom = H - m; b.top = b.bottom - bh; break;
  }
  switch (st & MBS_HPLACE_MASK) {
    case 0: b.left = m; b.right = W - m; break;
    case 4: b.left = m; b.right = m + bw; break;
    case 8: b.left = (W - bw) / 2; b.right = b.left + bw; break;
    default: b.right = W - m; b.left = b.right - bw; break;
  }
  // The caption, measured in the parent's font.
  WCHAR text[64] = {};
  GetWindowTextW(hwnd, text, 64);
  SIZE ext{0, 0};
  HDC dc = GetDC(hwnd);
  // PaintControl selects this same font and reads the same 63 characters at most; if the two
  // differed, the clip rectangle measured here would not fit the drawn text. A null answer leaves
  // the DC's own font in both places.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(hwnd), WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  GetTextExtentPoint32W(dc, text, lstrlenW(text), &ext);
  if (oldFont) SelectObject(dc, oldFont);
  ReleaseDC(hwnd, dc);
  LONG cx = ext.cx, cy = ext.cy;
  RECT cap{};
  switch (st & MBS_CAPTION_V_MASK) {
    case 0x10:
      // When caption and picture both want the top, the caption takes the edge and the box moves
      // down: with m = 3 and cy = 13 the caption has rows 3 to 15 and the box starts at 17, one
      // row free between. Otherwise the box stays and the caption goes above it. The bottom, left
      // and right cases follow the same pattern.
      if ((st & MBS_VPLACE_MASK) == 1) {
        OffsetRect(&b, 0, cy + 1);
        cap.top = m;
        cap.bottom = m + cy;
      } else {
        cap.top = b.top - cy - 1;
        cap.bottom = b.top - 1;
      }
      break;
    case 0x20: cap.top = b.top + (b.bottom - cy - b.top) / 2; cap.bottom = cap.top + cy; break;
    case 0x30:
      if ((st & MBS_VPLACE_MASK) == 3) {
        cap.top = H - m - cy;
        cap.bottom = H - m;
        OffsetRect(&b, 0, -(cy + 1));
      } else {
        cap.top = b.bottom + 1;
        cap.bottom = b.bottom + cy + 1;
      }
      break;
    default: break;
  }
  switch (st & MBS_CAPTION_H_MASK) {
    case 0x40:
      if ((st & MBS_HPLACE_MASK) == 4) {
        OffsetRect(&b, cx + 1, 0);
        cap.left = m;
        cap.right = m + cx;
      } else {
        cap.left = b.left - cx - 1;
        cap.right = b.left - 1;
      }
      break;
    case 0x80: cap.left = b.left + (b.right - cx - b.left) / 2; cap.right = cap.left + cx; break;
    case 0xC0:
      if ((st & MBS_HPLACE_MASK) == 0xC) {
        cap.left = W - m - cx;
        cap.right = W - m;
        OffsetRect(&b, -(cx + 1), 0);
      } else {
        cap.left = b.right + 1;
        cap.right = b.right + cx + 1;
      }
      break;
    default: break;
  }
  // Cut the box to the inner area; a cut top or left edge moves the source.
  s.source = POINT{0, 0};
  RECT inner{m, m, W - m, H - m};
  // A centred picture that is too tall shows its middle: with H = 20, m = 2 and bh = 30 the box
  // starts at -5, so 7 source rows are skipped and the box becomes 2 to 18.
  if (b.top < inner.top) {
    if (st & 0xF) s.source.y += inner.top - b.top;
    b.top = inner.top;
  }
  if (b.left < inner.left) {
    s.source.x += inner.left - b.left;
    b.left = inner.left;
  }
  b.bottom = std::min(b.bottom, inner.bottom);
  b.right = std::min(b.right, inner.right);
  s.box = b;
  s.frame = RECT{};
  if (st & MBS_FRAME) s.frame = RECT{b.left - f, b.top - f, b.right + f, b.bottom + f};
  s.border = RECT{};
  if (st & MBS_MARGIN) s.border = RECT{b.left - m, b.top - m, b.right + m, b.bottom + m};
  s.focus = RECT{};
  if (st & MBS_FOCUSRECT)
    s.focus = (st & MBS_FRAME) ? RECT{s.frame.left + 4, s.frame.top + 4, s.frame.right - 4, s.frame.bottom - 4}
                               : RECT{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
  // Only the clip rectangle is cut; the origin stays where the caption was placed, so a caption
  // that is too wide loses its ends instead of shifting.
  IntersectRect(&s.captionClip, &cap, &inner);
  s.captionOrigin = POINT{cap.left, cap.top};
}

// UpdateWindow makes the painting happen within this call, so callers must set their flags in the
// state first.
void Repaint(HWND hwnd, const BitmapControlState& s) {
  if (s.style & MBS_FRAME) {
    RECT r;
    if (s.theme) {
      r = RECT{s.frame.left + 1, s.frame.top + 1, s.frame.right - 1, s.frame.bottom - 1};
    } else {
      GetClientRect(hwnd, &r);
    }
    InvalidateRect(hwnd, &r, TRUE);
    UpdateWindow(hwnd);
    return;
  }
  // The parent paints its background under the control first.
  HWND parent = GetParent(hwnd);
  RECT r;
  GetClientRect(hwnd, &r);
  // The count of 2 passes the rectangle as its two corner points.
  MapWindowPoints(hwnd, parent, reinterpret_cast<POINT*>(&r), 2);
  InvalidateRect(parent, &r, TRUE);
  UpdateWindow(parent);
}

void Line(HDC dc, HPEN pen, LONG x0, LONG y0, LONG x1, LONG y1) {
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
}

void DrawFrame(HDC dc, const BitmapControlState& s, bool sunken) {
  const RECT& f = s.frame;
  if (IsRectEmpty(&f)) return;
  HBITMAP pattern = nullptr;
  HBRUSH checker = custom_controls::CheckerBrush(&pattern);
  COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_BTNFACE));
  // The fill takes its two colours from the DC: unchecked, both are the button face and it comes
  // out plain; checked, face and highlight mix.
  COLORREF oldBk = SetBkColor(dc, s.checked ? GetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
  if (checker) FillRect(dc, &f, checker);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
  if (checker) DeleteObject(checker);
  if (pattern) DeleteObject(pattern);
  HPEN face = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
  LONG L = f.left, T = f.top, R = f.right - 1, B = f.bottom - 1;
  // LineTo leaves out its end point, hence the + 1 on ends that must be covered. Where both
  // helpers are used at the same inset, the later bottomRight wins the two corners they share.
  auto topLeft = [&](HPEN p, LONG in) {
    Line(dc, p, L + in, B - in, L + in, T + in);
    Line(dc, p, L + in, T + in, R - in + 1, T + in);
  };
  auto bottomRight = [&](HPEN p, LONG in) {
    Line(dc, p, L + in, B - in, R - in + 1, B - in);
    Line(dc, p, R - in, T + in, R - in, B - in + 1);
  };
  // With a margin no window-frame pen is used here, because PaintControl draws that dark line
  // itself as s.border, one pixel outside the frame.
  bool margin = (s.style & MBS_MARGIN) != 0;
  if (margin && sunken) {
    topLeft(shadow, 0);
  } else if (margin) {
    topLeft(light, 0);
    bottomRight(shadow, 0);
    bottomRight(shadow, 1);
  } else if (sunken) {
    topLeft(shadow, 0);
    bottomRight(light, 0);
    topLeft(frame, 1);
    bottomRight(face, 1);
  } else {
    topLeft(face, 0);
    bottomRight(frame, 0);
    topLeft(light, 1);
    bottomRight(shadow, 1);
  }
  DeleteObject(face);
  DeleteObject(light);
  DeleteObject(shadow);
  DeleteObject(frame);
}

void PaintControl(HWND hwnd, HDC paint, BitmapControlState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  LONG W = rc.right, H = rc.bottom;
  if (W <= 0 || H <= 0) return;
  HDC mem = CreateCompatibleDC(paint);
  HBITMAP surface = CreateCompatibleBitmap(paint, W, H);
  HGDIOBJ oldSurface = SelectObject(mem, surface);
  // The background already on the target is copied in first, since the final copy covers the whole
  // client area and would otherwise wipe out whatever shows around the box and through the mask.
  BitBlt(mem, 0, 0, W, H, paint, 0, 0, SRCCOPY);
  SetBkMode(mem, OPAQUE);
  bool sunken = s.checked || s.inside;
  if (s.theme) {
    // The order decides what wins: a press (3) beats hot (2), and hot beats checked, so a checked
    // button under the mouse looks hot until the mouse leaves.
    int state = s.inside ? 3 : s.hot ? 2 : s.checked ? 3 : 1;
    GetVisualStyleProcs()->drawThemeBackground(s.theme, mem, kBpPushButton, state, &s.frame, nullptr);
  } else if (s.style & MBS_FRAME) {
    DrawFrame(mem, s, sunken);
  }
  if ((s.style & MBS_MARGIN) && !s.theme) {
    HBRUSH b = GetSysColorBrush(COLOR_WINDOWFRAME);
    FrameRect(mem, &s.border, b);
  }
  HPALETTE oldMemPal = s.palette ? SelectPalette(mem, s.palette, FALSE) : nullptr;
  if (s.palette) RealizePalette(mem);
  HBITMAP colour = nullptr, mask = nullptr, keyed = nullptr;
  LONG pw = 0, ph = 0;
  if (s.picture && custom_controls::MakePictureBitmaps(mem, s.picture, s.pictureSize, s.palette, &colour, &mask,
                                                       &keyed, &pw, &ph)) {
    RECT box = s.box;
    // The pressed picture moves one pixel right and down, but its far edges stay: a box from 10 to
    // 26 becomes 11 to 26, so the picture loses its last column and row instead of running over
    // the frame.
    if ((s.style & MBS_PUSHBUTTON) && sunken) {
      OffsetRect(&box, 1, 1);
      box.right -= 1;
      box.bottom -= 1;
    }
    LONG bw = box.right - box.left, bh = box.bottom - box.top;
    HDC pic = CreateCompatibleDC(mem);
    // A one-bit bitmap is copied to a colour DC with 0 as the text colour and 1 as the background
    // colour; the raster operations below need these to be pure black and white.
    SetBkColor(mem, RGB(255, 255, 255));
    SetTextColor(mem, RGB(0, 0, 0));
    if (!mask || (s.style & MBS_OPAQUE)) {
      HGDIOBJ o = SelectObject(pic, colour);
      BitBlt(mem, box.left, box.top, bw, bh, pic, s.source.x, s.source.y, SRCCOPY);
      SelectObject(pic, o);
    } else {
      HGDIOBJ o = SelectObject(pic, mask);
      // MERGEPAINT turns the target white where the mask is black and leaves it alone where the
      // mask is white. The SRCAND that follows puts the picture's colours on the white part and
      // keeps the background wherever the keyed bitmap is white.
      BitBlt(mem, box.left, box.top, bw, bh, pic, s.source.x, s.source.y, MERGEPAINT);
      SelectObject(pic, keyed);
      BitBlt(mem, box.left, box.top, bw, bh, pic, s.source.x, s.source.y, SRCAND);
      SelectObject(pic, o);
    }
    if ((s.style & MBS_FOCUSRECT) && s.hasFocus) DrawFocusRect(mem, &s.focus);
    if ((s.style & MBS_INVERTCHECKED) && s.checked) {
      HGDIOBJ o = SelectObject(pic, mask ? mask : colour);
      BitBlt(mem, box.left, box.top, bw, bh, pic, s.source.x, s.source.y, 0x990066);
      SelectObject(pic, o);
    }
    DeleteDC(pic);
  } else if ((s.style & MBS_FOCUSRECT) && s.hasFocus) {
    DrawFocusRect(mem, &s.focus);
  }
  if (s.style & MBS_CAPTION_V_MASK) {
    WCHAR text[64] = {};
    GetWindowTextW(hwnd, text, 64);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(hwnd), WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(mem, font) : nullptr;
    SetTextColor(mem, RGB(0, 0, 0));
    SetBkColor(mem, RGB(255, 255, 255));
    ExtTextOutW(mem, s.captionOrigin.x, s.captionOrigin.y, ETO_CLIPPED, &s.captionClip, text,
                static_cast<UINT>(lstrlenW(text)), nullptr);
    if (oldFont) SelectObject(mem, oldFont);
  }
  HPALETTE oldPaintPal = s.palette ? SelectPalette(paint, s.palette, FALSE) : nullptr;
  if (s.palette) RealizePalette(paint);
  BitBlt(paint, 0, 0, W, H, mem, 0, 0, SRCCOPY);
  // The old palettes and the old bitmap go back before the deletes, because a bitmap still
  // selected into a DC cannot be deleted. The control's own palette stays in the state for the
  // next paint.
  if (oldPaintPal) SelectPalette(paint, oldPaintPal, FALSE);
  if (oldMemPal) SelectPalette(mem, oldMemPal, FALSE);
  SelectObject(mem, oldSurface);
  DeleteObject(surface);
  DeleteDC(mem);
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  if (keyed) DeleteObject(keyed);
}

// The high word of wParam is 0, as for BN_CLICKED, but lParam holds 2 where a standard button
// passes its window handle, so the parent must go by the id. The message is sent, not posted: the
// parent has handled the click when this returns.
void Click(HWND hwnd) {
  SendMessageW(GetParent(hwnd), WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(GetDlgCtrlID(hwnd))), 2);
}

// Clearing the handles lets this run on an empty state too, as it does at the first MBM_SETBITMAP.
void FreePicture(BitmapControlState& s) {
  if (s.picture) FreeResource(s.picture);
  s.picture = nullptr;
  s.pictureSize = 0;
  if (s.palette) DeleteObject(s.palette);
  s.palette = nullptr;
}

// The picture box counts, not the whole window, so a press on the frame or on a caption beside the
// box does nothing. The coordinates are read as signed because a captured mouse can be left of or
// above the window.
bool InBox(const BitmapControlState& s, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return PtInRect(&s.box, p) != FALSE;
}

}  // namespace

// The block stays locked while a message is handled, and messages nested inside it, such as the
// WM_PAINT of a Repaint, lock it once more. Each way out therefore needs its own unlock, also the
// early returns to DefWindowProcW.
LRESULT CALLBACK MemBmpWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BitmapControlState));
    // Zeroed memory is the valid starting state: no picture, no palette, no theme and all flags
    // off. Returning 0 when it cannot be had makes the window's creation fail.
    if (!block) return 0;
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(block));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  HGLOBAL block = reinterpret_cast<HGLOBAL>(GetWindowLongPtrW(hwnd, 0));
  auto* s = block ? static_cast<BitmapControlState*>(GlobalLock(block)) : nullptr;
  if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
  LRESULT result = 0;
  bool push = (s->style & MBS_PUSHBUTTON) != 0;
  switch (msg) {
    case WM_CREATE:
      s->style = reinterpret_cast<const CREATESTRUCTW*>(lParam)->style;
      Layout(hwnd, *s);
      s->theme = OpenButtonTheme(hwnd);
      break;
    case WM_NCDESTROY:
      FreePicture(*s);
      CloseTheme(s->theme);
      // A locked block must be unlocked before it is freed, and the slot is cleared so that any
      // later message finds no state and takes the default path.
      GlobalUnlock(block);
      GlobalFree(block);
      SetWindowLongPtrW(hwnd, 0, 0);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT: {
      // Style bits changed after creation are picked up here, but the rectangles remain those of
      // the last Layout.
      s->style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintControl(hwnd, dc, *s);
      EndPaint(hwnd, &ps);
      break;
    }
    case WM_SETFOCUS:
      if (push) {
        s->hasFocus = 1;
        HWND parent = GetParent(hwnd);
        RECT r;
        GetClientRect(hwnd, &r);
        MapWindowPoints(hwnd, parent, reinterpret_cast<POINT*>(&r), 2);
        InvalidateRect(parent, &r, FALSE);
        UpdateWindow(parent);
      }
      break;
    case WM_KILLFOCUS:
      if (push) {
        s->hasFocus = 0;
        if (s->style & MBS_FOCUSRECT) Repaint(hwnd, *s);
      }
      // Losing the focus cancels a press under way: WM_LBUTTONUP wants both mouseDown and hasFocus
      // before it counts a click.
      s->mouseDown = 0;
      s->inside = 0;
      break;
    case WM_LBUTTONDOWN:
      if (push && InBox(*s, lParam)) {
        s->hasFocus = 1;
        s->mouseDown = 1;
        s->inside = 1;
        // Taking the focus repaints through WM_SETFOCUS, so a direct Repaint is needed only when
        // the focus is already here. The flags are set above because both ways may paint at once.
        if (GetFocus() == hwnd)
          Repaint(hwnd, *s);
        else
          SetFocus(hwnd);
        // With the capture held, moves and the button-up arrive even when the mouse has left the
        // window.
        SetCapture(hwnd);
      }
      break;
    case WM_MOUSEMOVE:
      if (push) {
        INT inside = s->inside, hot = s->hot;
        // Dragging off the box lets the button up and dragging back presses it again, as long as
        // the button is held.
        if (s->mouseDown && s->hasFocus) s->inside = InBox(*s, lParam) ? 1 : 0;
        TrackMouseEventProc track = GetTrackMouseEventProc();
        // A TME_LEAVE request is used up by one WM_MOUSELEAVE, which resets hot, so the next move
        // into the control asks anew.
        if (!s->hot && track) {
          TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd, 0};
          track(&tme);
          s->hot = 1;
        }
        if (inside != s->inside || hot != s->hot) Repaint(hwnd, *s);
      }
      break;
    case WM_LBUTTONUP:
      if (push || s->hasFocus) {
        ReleaseCapture();
        // This has to be worked out before the two flags are cleared below.
        bool click = InBox(*s, lParam) && s->hasFocus && s->mouseDown;
        s->inside = 0;
        s->mouseDown = 0;
        if (click) {
          // The parent may send this control messages while it handles the click, even a new
          // picture, so the lock is let go. The old pointer into a movable block must not be used
          // after that; it is fetched again.
          GlobalUnlock(block);
          Click(hwnd);
          s = static_cast<BitmapControlState*>(GlobalLock(block));
          if (!s) return 0;
        }
        Repaint(hwnd, *s);
      }
      s->mouseDown = 0;
      break;
    case WM_KEYUP:
      if (push && wParam == VK_SPACE) {
        // The space bar clicks on release and never sets the pressed flags, so no sunken look goes
        // with it. The lock is dropped as for a mouse click.
        GlobalUnlock(block);
        Click(hwnd);
        s = static_cast<BitmapControlState*>(GlobalLock(block));
        if (!s) return 0;
        Repaint(hwnd, *s);
      }
      break;
    case WM_MOUSELEAVE:
      s->hot = 0;
      Repaint(hwnd, *s);
      break;
    case WM_QUERYNEWPALETTE:
      if (s->palette) {
        HDC dc = GetDC(hwnd);
        HPALETTE old = SelectPalette(dc, s->palette, FALSE);
        UINT changed = RealizePalette(dc);
        SelectPalette(dc, old, FALSE);
        ReleaseDC(hwnd, dc);
        // RealizePalette returns how many entries were mapped anew; with 0 the pixels on the
        // screen still fit and no repaint is needed.
        if (changed > 0) InvalidateRect(hwnd, nullptr, TRUE);
        result = static_cast<LRESULT>(changed);
      }
      break;
    case WM_THEMECHANGED:
      if (VisualStylesAvailable()) {
        HTHEME old = s->theme;
        CloseTheme(old);
        s->theme = OpenButtonTheme(hwnd);
        // The frame width depends only on whether there is a theme, so changing from one theme to
        // another keeps the rectangles.
        if (!old || !s->theme) Layout(hwnd, *s);
      } else {
        GlobalUnlock(block);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
      }
      break;
    case MBM_SETBITMAP:
      FreePicture(*s);
      s->module = reinterpret_cast<HMODULE>(wParam);
      s->resourceId = LOWORD(lParam);
      s->picture = custom_controls::LoadPicture(s->module, s->resourceId, &s->pictureSize);
      // The colour adjustment goes into the palette only here. MBM_SETCOLORADJUST just stores its
      // values, so they must arrive before the picture, or the picture must be set again, for them
      // to show.
      if (s->picture)
        s->palette = custom_controls::MakePicturePalette(s->picture, s->pictureSize,
                                                         (s->style & MBS_COLORADJUST) ? &s->adjust : nullptr);
      Layout(hwnd, *s);
      Repaint(hwnd, *s);
      break;
    case MBM_SETSTATE:
      s->checked = wParam ? 1 : 0;
      // The sender chooses with lParam whether the new state is drawn at once.
      if (lParam) Repaint(hwnd, *s);
      break;
    case MBM_SETCOLORADJUST:
      if (lParam) std::memcpy(&s->adjust, reinterpret_cast<const void*>(lParam), sizeof(ColorAdjust));
      Repaint(hwnd, *s);
      break;
    default:
      GlobalUnlock(block);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  GlobalUnlock(block);
  return result;
}

// ---- colour arithmetic

void ContrastToGainOffset(INT contrast, INT brightness, INT* gain, INT* offset) {
  // Gain and offset are in hundredths, used as (gain * x + offset) / 100. Contrast turns about
  // 128: at -64 the gain is 50 and the offset 6400, so 0 becomes 64 and 255 becomes 191; at 64
  // they are 200 and -12800, so 64 becomes 0 and 192 reaches the upper limit. A contrast of 128
  // has its own branch because the last formula would divide by zero.
  int32_t c = std::max(-128, std::min(contrast, 128));
  int32_t b = std::max(-255, std::min(brightness, 255));
  int32_t g, o;
  if (c < 0) {
    g = (c + 128) * 100 / 128;
    o = -100 * c + 100 * b;
  } else if (c == 128) {
    g = 0;
    o = 12800 + 100 * b;
  } else {
    g = 12800 / (128 - c);
    o = -(g * c) + 100 * b;
  }
  *gain = g;
  *offset = o;
}

void BuildColorGains(const ColorAdjust& adjust, ColorGainTable* gains) {
  for (int i = 0; i < 3; ++i)
    ContrastToGainOffset(adjust.contrast[i], adjust.brightness[i], &gains->gain[i], &gains->offset[i]);
  // Saturation is passed on as given; AdjustPaletteColors limits the sum it goes into.
  gains->saturation = adjust.saturation;
}

void RgbToHsv(INT r, INT g, INT b, INT* h, INT* s, INT* v) {
  INT mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
  *v = mx;
  // Greys have no hue, and leaving here also keeps the divisions below from meeting a zero d or
  // mx.
  if (mx == 0 || mx == mn) {
    *s = 0;
    *h = 0;
    return;
  }
  INT d = mx - mn;
  *s = d * 100 / mx;
  INT hue = 0;
  // Each sector's base has 360 added so that a negative difference cannot give a negative hue; the
  // last step takes it off again. For (200, 100, 50), d is 150, the saturation 75 and the hue 20 +
  // 360, so 20. When two channels tie for the maximum, both formulas give the same angle.
  if (r == mx) hue = (g - b) * 60 / d + 360;
  if (g == mx) hue = (b - r) * 60 / d + 480;
  if (b == mx) hue = (r - g) * 60 / d + 600;
  if (hue >= 360) hue -= 360;
  *h = hue;
}

void HsvToRgb(INT h, INT s, INT v, INT* r, INT* g, INT* b) {
  if (h == 360) h = 0;
  INT sector = h / 60;
  // The position within the 60-degree sector, in hundredths. Hue 20, saturation 75 and value 200
  // give f = 33, p = 50 and t = 100, which is (200, 100, 50) again; other colours may come back
  // slightly off through integer division.
  INT f = h * 100 / 60 - sector * 100;
  INT p = (100 - s) * v / 100;
  INT q = (100 - s * f / 100) * v / 100;
  INT t = (100 - (100 - f) * s / 100) * v / 100;
  switch (sector) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    default: *r = v; *g = p; *b = q; break;
  }
}

void AdjustPaletteColors(const RGBQUAD* source, RGBQUAD* copy, UINT count, const ColorGainTable& gains) {
  for (UINT i = 0; i < count; ++i) {
    INT rgb[3] = {source[i].rgbRed, source[i].rgbGreen, source[i].rgbBlue};
    // Without a saturation change the trip through HSV is skipped, so its rounding cannot alter
    // the colours.
    if (gains.saturation != 0) {
      INT h, s, v;
      RgbToHsv(rgb[0], rgb[1], rgb[2], &h, &s, &v);
      // Saturation is added in percentage points: 75 and 40 are held at 100, while 75 and -80 give
      // a grey at the level of the brightest channel.
      INT s2 = s + gains.saturation;
      if (s2 > 100)
        HsvToRgb(h, 100, v, &rgb[0], &rgb[1], &rgb[2]);
      else if (s2 <= 0)
        rgb[0] = rgb[1] = rgb[2] = v;
      else
        HsvToRgb(h, s2, v, &rgb[0], &rgb[1], &rgb[2]);
    }
    BYTE out[3];
    for (int c = 0; c < 3; ++c) {
      // With gain 200 and offset -12800, 100 becomes 72 and 50 becomes -28, which the limit raises
      // to 0; without it the cast to BYTE would wrap.
      int32_t y = (gains.gain[c] * rgb[c] + gains.offset[c]) / 100;
      out[c] = static_cast<BYTE>(std::max(0, std::min(y, 255)));
    }
    // An entry is read in full before it is written, so source and copy may be the same array.
    // rgbReserved is left as the caller had it.
    copy[i].rgbRed = out[0];
    copy[i].rgbGreen = out[1];
    copy[i].rgbBlue = out[2];
  }
}
