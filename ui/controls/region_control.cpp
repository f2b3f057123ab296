// VEKPAGE_REGION_CTL: a picture with clickable regions; the user picks one
// with the mouse or the arrow keys and the parent hears of each choice.
#include <algorithm>
#include <cstring>

#include "platform/base/memory.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_surface.h"
#include "platform/system/resource.h"
#include "platform/window/dialog.h"
#include "platform/window/image.h"
#include "platform/window/paint.h"
#include "settings/process_state.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/dib_resource.h"

namespace {

// The state lives in one movable global block whose handle is kept in the window's extra bytes.
// Picture, palette, theme and region handles belong to the control and are released in
// WM_NCDESTROY or when replaced.
struct RegionControlState {
  INT count;
  INT selection;  // 1-based, 0 none
  INT pressed;    // 1-based, 0 none
  INT hasFocus;
  INT hover;      // 1-based, 0 none
  DWORD style;
  HGLOBAL picture;
  DWORD pictureSize;
  WORD resourceId;
  HMODULE module;
  HPALETTE palette;
  HTHEME theme;
  HRGN regions[1];  // count handles (the block grows with them)
};

constexpr int kTabpBody = 10;

// The size counts from the start of the handle array, so the handle declared in the struct is not
// added twice. Three regions need the offset plus 3 handles; 0 regions still get room for one.
SIZE_T BlockSize(INT count) {
  return offsetof(RegionControlState, regions) + sizeof(HRGN) * static_cast<SIZE_T>(std::max(count, 1));
}

// UpdateWindow sends WM_PAINT before it returns, and the handler reads the stored state again.
// Changes to the state must therefore be made before this call.
void Redraw(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
}

// Setting the count to 0 makes a second call harmless, although the old handles stay in the array.
void DeleteRegions(RegionControlState& s) {
  for (INT i = 0; i < s.count; ++i)
    if (s.regions[i]) DeleteObject(s.regions[i]);
  s.count = 0;
}

// The message differs from a usual WM_COMMAND: lParam carries the region's index from 0 and not
// the control's window handle. The third region arrives as 2, with a notification code of 0.
void Notify(HWND hwnd, INT index) {
  SendMessageW(GetParent(hwnd), WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(GetDlgCtrlID(hwnd))),
               static_cast<LPARAM>(static_cast<WORD>(index)));
}

// Background and picture are put together in a memory bitmap and copied to the window in one step,
// which avoids flicker. Focus, selection and press marks are then drawn directly on the window.
void PaintRegions(HWND hwnd, HDC paint, RegionControlState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  LONG W = rc.right, H = rc.bottom;
  if (W <= 0 || H <= 0) return;
  HDC mem = CreateCompatibleDC(paint);
  HBITMAP surface = CreateCompatibleBitmap(paint, W, H);
  HGDIOBJ oldSurface = SelectObject(mem, surface);
  BitBlt(mem, 0, 0, W, H, paint, 0, 0, SRCCOPY);
  SetBkMode(mem, OPAQUE);
  HBITMAP colour = nullptr, mask = nullptr, keyed = nullptr;
  LONG pw = 0, ph = 0;
  bool picture = s.picture && custom_controls::MakePictureBitmaps(mem, s.picture, s.pictureSize, s.palette, &colour,
                                                                  &mask, &keyed, &pw, &ph);
  LONG w = W, h = H, sw = pw, sh = ph;
  // At natural size, source and target get the same size, so nothing is scaled: a 300 by 100
  // picture in a 200 by 150 window shows its left 200 columns at full height. Otherwise the whole
  // picture is stretched over the window.
  if (s.style & RSS_NATURALSIZE) {
    w = sw = std::min(pw, W);
    h = sh = std::min(ph, H);
  }
  if (s.theme) {
    RECT body{};
    GetClientRect(GetParent(GetParent(hwnd)), &body);
    // The tab body is drawn for the grandparent's width and twice its height, so the control shows
    // just the upper left part of a larger background.
    body.bottom *= 2;
    GetVisualStyleProcs()->drawThemeBackground(s.theme, mem, kTabpBody, 0, &body, nullptr);
  } else {
    RECT r{0, 0, w, h};
    FillRect(mem, &r, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(mem, &r, GetSysColorBrush(COLOR_BTNFACE));
  }
  if (picture) {
    HDC pic = CreateCompatibleDC(mem);
    SetBkColor(mem, RGB(255, 255, 255));
    SetTextColor(mem, RGB(0, 0, 0));
    SetStretchBltMode(mem, COLORONCOLOR);
    if (mask && keyed) {
      HGDIOBJ o = SelectObject(pic, mask);
      // MERGEPAINT turns the target white where the mask is black and keeps it where the mask is
      // white. SRCAND then lets the keyed picture through on white: FFFFFF and 3366CC give 3366CC.
      // Elsewhere a white keyed pixel leaves the background, so the two steps cannot be swapped.
      StretchBlt(mem, 0, 0, w, h, pic, 0, 0, sw, sh, MERGEPAINT);
      SelectObject(pic, keyed);
      StretchBlt(mem, 0, 0, w, h, pic, 0, 0, sw, sh, SRCAND);
      SelectObject(pic, o);
    } else {
      HGDIOBJ o = SelectObject(pic, colour);
      StretchBlt(mem, 0, 0, w, h, pic, 0, 0, sw, sh, SRCCOPY);
      SelectObject(pic, o);
    }
    DeleteDC(pic);
  }
  HPALETTE oldPal = s.palette ? SelectPalette(paint, s.palette, FALSE) : nullptr;
  if (s.palette) RealizePalette(paint);
  BitBlt(paint, 0, 0, W, H, mem, 0, 0, SRCCOPY);
  if (oldPal) SelectPalette(paint, oldPal, FALSE);
  SelectObject(mem, oldSurface);
  DeleteObject(surface);
  DeleteDC(mem);
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  if (keyed) DeleteObject(keyed);
  if (s.count == 0) return;
  if (!(s.style & RSS_NOFOCUSRECT) && s.hasFocus) {
    RECT f{2, 2, w - 1, h - 1};
    COLORREF old = SetBkColor(paint, GetSysColor(COLOR_BTNFACE));
    DrawFocusRect(paint, &f);
    SetBkColor(paint, old);
  }
  if (s.selection >= 1 && s.selection <= s.count) {
    HBITMAP pattern = nullptr;
    HBRUSH checker = custom_controls::CheckerBrush(&pattern);
    HRGN rgn = s.regions[s.selection - 1];
    SelectClipRgn(paint, rgn);
    HGDIOBJ oldBrush = SelectObject(paint, checker);
    // With R2_MASKPEN the brush is combined by AND with the picture: white brush pixels leave it
    // as it is and black ones turn it black, so the picture stays visible under the selection.
    int oldRop = SetROP2(paint, R2_MASKPEN);
    COLORREF oldText = SetTextColor(paint, RGB(0, 0, 0));
    COLORREF oldBk = SetBkColor(paint, RGB(255, 255, 255));
    PaintRgn(paint, rgn);
    SetTextColor(paint, oldText);
    SetBkColor(paint, oldBk);
    SetROP2(paint, oldRop);
    // The brush has to be out of the DC before it is deleted below.
    SelectObject(paint, oldBrush);
    SelectClipRgn(paint, nullptr);
    if (checker) DeleteObject(checker);
    if (pattern) DeleteObject(pattern);
  }
  // Hover is set just while the button is held on a region, so this frame shows a press and not a
  // passing mouse.
  if (s.hover >= 1 && s.hover <= s.count) {
    HRGN rgn = s.regions[s.hover - 1];
    SelectClipRgn(paint, rgn);
    FrameRgn(paint, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 2, 2);
    SelectClipRgn(paint, nullptr);
  }
}

HTHEME OpenTabTheme(HWND hwnd) {
  return VisualStylesAvailable() ? GetVisualStyleProcs()->openThemeData(hwnd, u"Tab") : nullptr;
}

}  // namespace

LRESULT CALLBACK RgnSelectWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The block starts zeroed: no regions, no selection, no picture. Returning 0 makes the creation
  // of the window fail.
  if (msg == WM_NCCREATE) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, BlockSize(0));
    if (!block) return 0;
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(block));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  HGLOBAL block = reinterpret_cast<HGLOBAL>(GetWindowLongPtrW(hwnd, 0));
  auto* s = block ? static_cast<RegionControlState*>(GlobalLock(block)) : nullptr;
  // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no block and get the
  // default treatment.
  if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
  LRESULT result = 0;
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_CREATE:
      s->style = reinterpret_cast<const CREATESTRUCTW*>(lParam)->style;
      s->theme = OpenTabTheme(hwnd);
      break;
    case WM_NCDESTROY:
      DeleteRegions(*s);
      if (s->picture) FreeResource(s->picture);
      if (s->palette) DeleteObject(s->palette);
      if (s->theme && VisualStylesAvailable()) GetVisualStyleProcs()->closeThemeData(s->theme);
      GlobalUnlock(block);
      GlobalFree(block);
      SetWindowLongPtrW(hwnd, 0, 0);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
      // Without this answer a dialog would use the arrow keys to move the focus to another
      // control.
      result = DLGC_WANTARROWS;
      break;
    case WM_SETFOCUS:
      s->hasFocus = 1;
      Redraw(hwnd);
      break;
    case WM_KILLFOCUS:
      s->hasFocus = 0;
      s->pressed = 0;
      s->hover = 0;
      if (!(s->style & RSS_NOFOCUSRECT)) Redraw(hwnd);
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintRegions(hwnd, dc, *s);
      EndPaint(hwnd, &ps);
      break;
    }
    case WM_LBUTTONDOWN: {
      s->pressed = 0;
      INT hit = 0;
      // The search goes on after a hit, so the last of overlapping regions wins: a point in
      // regions 1 and 3 gives 3.
      for (INT i = 1; i <= s->count; ++i)
        if (s->regions[i - 1] && PtInRegion(s->regions[i - 1], pt.x, pt.y)) hit = i;
      if (hit) {
        s->pressed = s->hover = hit;
        // SetFocus leads to WM_SETFOCUS, which redraws; a window that already has the focus gets
        // no such message and must be redrawn here.
        if (GetFocus() == hwnd)
          Redraw(hwnd);
        else
          SetFocus(hwnd);
        // With the mouse captured, the release reaches the control even outside its window.
        SetCapture(hwnd);
      }
      break;
    }
    case WM_MOUSEMOVE:
      if (s->pressed >= 1 && s->pressed <= s->count) {
        // Leaving the pressed region clears hover and coming back sets it again, so a release
        // outside chooses nothing.
        INT hover = PtInRegion(s->regions[s->pressed - 1], pt.x, pt.y) ? s->pressed : 0;
        if (hover != s->hover) {
          s->hover = hover;
          Redraw(hwnd);
        }
      }
      break;
    case WM_LBUTTONUP: {
      INT chosen = 0;
      if (s->hover >= 1 && s->hover <= s->count && PtInRegion(s->regions[s->hover - 1], pt.x, pt.y)) {
        s->selection = s->hover;
        chosen = s->hover;
      }
      bool hovered = s->hover != 0;
      s->pressed = 0;
      s->hover = 0;
      // The block is unlocked before the parent hears of the choice, since the parent may answer
      // with RSM_SETREGIONS, which reallocates it. From here on s must not be used; chosen and
      // hovered were copied for that reason.
      GlobalUnlock(block);
      if (chosen) Notify(hwnd, chosen - 1);
      if (hovered) Redraw(hwnd);
      ReleaseCapture();
      return 0;
    }
    case WM_KEYUP: {
      if (s->count == 0) break;
      if (wParam == VK_LEFT || wParam == VK_UP) {
        // The selection wraps at both ends. With 4 regions, left from 1 gives 4 and right from 4
        // gives 1; with none selected, left gives 4 and right gives 1.
        s->selection = s->selection - 1 < 1 ? s->count : s->selection - 1;
      } else if (wParam == VK_RIGHT || wParam == VK_DOWN) {
        s->selection = s->selection + 1 > s->count ? 1 : s->selection + 1;
      } else {
        break;
      }
      INT index = s->selection - 1;
      GlobalUnlock(block);
      Notify(hwnd, index);
      Redraw(hwnd);
      return 0;
    }
    case WM_QUERYNEWPALETTE:
      if (s->palette) {
        HDC dc = GetDC(hwnd);
        HPALETTE old = SelectPalette(dc, s->palette, FALSE);
        UINT changed = RealizePalette(dc);
        SelectPalette(dc, old, FALSE);
        ReleaseDC(hwnd, dc);
        if (changed > 0) InvalidateRect(hwnd, nullptr, TRUE);
        result = static_cast<LRESULT>(changed);
      }
      break;
    case WM_THEMECHANGED:
      if (!VisualStylesAvailable()) {
        GlobalUnlock(block);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
      }
      if (s->theme) GetVisualStyleProcs()->closeThemeData(s->theme);
      s->theme = OpenTabTheme(hwnd);
      break;
    case RSM_SETREGIONS: {
      // The old regions go first, even when the new count or array is then refused, so a FALSE
      // result leaves the control without regions.
      DeleteRegions(*s);
      INT count = static_cast<INT>(wParam);
      const HRGN* given = reinterpret_cast<const HRGN*>(lParam);
      if (count < 0 || (count > 0 && !given)) {
        result = FALSE;
        break;
      }
      GlobalUnlock(block);
      HGLOBAL grown = GlobalReAlloc(block, BlockSize(count), GMEM_MOVEABLE | GMEM_ZEROINIT);
      // A failed GlobalReAlloc leaves the old block valid and still stored in the window. It is
      // already unlocked, hence the direct return.
      if (!grown) return FALSE;
      block = grown;
      SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(block));
      s = static_cast<RegionControlState*>(GlobalLock(block));
      if (!s) return FALSE;
      s->count = count;
      // The handles pass to the control, which deletes them later, so the caller must not. The
      // array itself is just read.
      for (INT i = 0; i < count; ++i) s->regions[i] = given[i];
      // A selection beyond the new regions would name none of them.
      if (s->selection > count) s->selection = count > 0 ? 1 : 0;
      s->pressed = s->hover = 0;
      result = TRUE;
      break;
    }
    case RSM_SETBITMAP:
      if (s->picture) FreeResource(s->picture);
      if (s->palette) DeleteObject(s->palette);
      s->palette = nullptr;
      s->module = reinterpret_cast<HMODULE>(wParam);
      s->resourceId = LOWORD(lParam);
      s->picture = custom_controls::LoadPicture(s->module, s->resourceId, &s->pictureSize);
      // The palette is made from the picture and is replaced along with it. If the picture cannot
      // be loaded both stay NULL, the background alone is painted, and the answer is still TRUE.
      if (s->picture) s->palette = custom_controls::MakePicturePalette(s->picture, s->pictureSize, nullptr);
      GlobalUnlock(block);
      Redraw(hwnd);
      return TRUE;
    case RSM_SETCURSEL: {
      INT index = static_cast<INT>(wParam);
      // The index counts from 0 and the stored selection from 1; an index out of range selects the
      // first region. The parent is not notified of this change.
      s->selection = (index >= 0 && index < s->count) ? index + 1 : 1;
      GlobalUnlock(block);
      Redraw(hwnd);
      return TRUE;
    }
    default:
      GlobalUnlock(block);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  // Cases that end with break are unlocked here. Those that return on their own have to unlock
  // first, or the lock count would keep growing.
  GlobalUnlock(block);
  return result;
}
