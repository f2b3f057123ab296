// Window DCs, update regions and WM_PAINT, the non-client frame, the
// drawing helpers and the system colours and metrics.
#include "platform/window/paint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/window/image.h"
#include "platform/window/internal.h"

namespace platform::wnd {
namespace {

// What a window DC has to remember between drawing calls. Positions and sizes are not kept here:
// Resolve works them out from the window's present state.
struct WindowDc {
  HWND hwnd = nullptr;
  bool whole = false;      // GetWindowDC: the whole window rectangle
  bool hasClip = false;    // BeginPaint: the update rectangle
  RECT clip{};
};

// One bitmap for each root window; child windows draw into their root's bitmap at an offset. The
// map is allocated once and never destroyed, so it stays usable while static objects are torn down
// at exit.
std::map<HWND, HBITMAP>& Roots() {
  static auto* m = new std::map<HWND, HBITMAP>();
  return *m;
}
std::map<HDC, WindowDc>& Dcs() {
  static auto* m = new std::map<HDC, WindowDc>();
  return *m;
}

// Returns the root's bitmap, creating it on first use and replacing it when the window size has
// changed. The old pixels are not copied over. Callers hold Lock(), which guards the map.
HBITMAP RootBitmap(HWND root) {
  Window* r = Find(root);
  if (!r) return nullptr;
  // At least 1 by 1, so a window of zero width or height still gets a bitmap.
  LONG w = std::max<LONG>(r->rect.right - r->rect.left, 1), h = std::max<LONG>(r->rect.bottom - r->rect.top, 1);
  auto it = Roots().find(root);
  if (it != Roots().end()) {
    BITMAP bm{};
    if (GetObjectW(it->second, sizeof bm, &bm) && bm.bmWidth == w && bm.bmHeight == h) return it->second;
    DeleteObject(it->second);
    Roots().erase(it);
  }
  HBITMAP b = CreateCompatibleBitmap(nullptr, w, h);
  if (b) Roots()[root] = b;
  return b;
}

// Turns a window DC into a place in the root bitmap: origin, size and clip. False means there is
// nothing to draw on, because the DC is not recorded, its window is gone or no bitmap could be
// made.
bool Resolve(HDC hdc, SurfaceView& v) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto it = Dcs().find(hdc);
  if (it == Dcs().end()) return false;
  const WindowDc& d = it->second;
  Window* w = Find(d.hwnd);
  if (!w) return false;
  HWND root = RootOf(d.hwnd);
  v.bitmap = RootBitmap(root);
  if (!v.bitmap) return false;
  POINT origin;
  RECT visible;
  if (!PlacementInRoot(d.hwnd, origin, visible)) return false;
  if (d.whole) {
    // The origin so far is that of the client area; stepping back by the client offset gives the
    // window's outer corner, so (0, 0) of the DC falls on the frame.
    origin.x -= w->client.left;
    origin.y -= w->client.top;
    Window* r = Find(root);
    RECT all{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left), origin.y + (w->rect.bottom - w->rect.top)};
    // A child's frame may show only where its parent is visible; a root has nothing around it to
    // cut it.
    if (w->parent) {
      RECT parentVisible;
      POINT po;
      PlacementInRoot(w->parent, po, parentVisible);
      IntersectRect(&visible, &all, &parentVisible);
    } else {
      visible = all;
    }
    (void)r;
    v.width = w->rect.right - w->rect.left;
    v.height = w->rect.bottom - w->rect.top;
  } else {
    v.width = w->client.right - w->client.left;
    v.height = w->client.bottom - w->client.top;
  }
  v.origin = POINTL{origin.x, origin.y};
  // From root to DC coordinates. With the origin at (30, 40) and a visible part of (30, 40, 130,
  // 90), the clip is (0, 0, 100, 50).
  RECT c{visible.left - origin.x, visible.top - origin.y, visible.right - origin.x, visible.bottom - origin.y};
  if (d.hasClip) IntersectRect(&c, &c, &d.clip);
  // A hidden window, or one under a hidden parent, still resolves, but with an empty clip, so
  // drawing leaves no trace.
  if (!IsVisibleChainPublic(d.hwnd)) c = RECT{0, 0, 0, 0};
  v.clipped = true;
  v.clip = c;
  return true;
}

HDC NewDc(HWND hwnd, bool whole, const RECT* clip) {
  WindowDc d;
  d.hwnd = hwnd;
  d.whole = whole;
  if (clip) {
    d.hasClip = true;
    d.clip = *clip;
  }
  LONG width = 1, height = 1;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (Window* w = Find(hwnd)) {
      width = whole ? w->rect.right - w->rect.left : w->client.right - w->client.left;
      height = whole ? w->rect.bottom - w->rect.top : w->client.bottom - w->client.top;
    }
  }
  // The callback needs the handle that CreateSurfaceDc has yet to return, so both share this
  // holder. Until it is filled in, the callback answers false.
  auto holder = std::make_shared<HDC>(nullptr);
  HDC hdc = CreateSurfaceDc([holder](SurfaceView& v) { return *holder && Resolve(*holder, v); }, width, height);
  *holder = hdc;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Dcs()[hdc] = d;
  return hdc;
}

HBRUSH BrushOf(HBRUSH b) {
  // A brush argument may be a system colour index plus one instead of a handle: the value 6 stands
  // for colour 5. Values outside 1 to COLOR_INFOBK + 1 are taken as real brushes.
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(b);
  if (v >= 1 && v <= COLOR_INFOBK + 1) return GetSysColorBrush(static_cast<int>(v) - 1);
  return b;
}

void Fill(HDC hdc, LONG l, LONG t, LONG r, LONG b, int color) {
  RECT rc{l, t, r, b};
  FillRect(hdc, &rc, GetSysColorBrush(color));
}

// The preorder list of a root's tree.
void Tree(HWND h, std::vector<HWND>& out) {
  // A parent is listed before its children, since all of them share one bitmap and the children
  // must be painted last. The caller holds Lock().
  Window* w = Find(h);
  if (!w) return;
  out.push_back(h);
  // Bottom of the z-order first: windows higher up are painted over it.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) Tree(*it, out);
}

}  // namespace

// One hidden window on the way up to the root is enough for false. A handle that is not found
// gives true, so callers look the window up first.
bool IsVisibleChainPublic(HWND hwnd) {
  for (Window* w = Find(hwnd); w; w = w->parent ? Find(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

namespace {
// Marks a window and its children (not its later siblings) for painting.
void InvalidateTreeOnly(HWND hwnd, const RECT* rect, bool erase) {
  Window* w = Find(hwnd);
  if (!w || !IsVisibleChainPublic(hwnd)) return;
  RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT r = client;
  if (rect) IntersectRect(&r, rect, &client);
  if (IsRectEmpty(&r)) return;
  // The update region is a single rectangle, so a second area grows it to the bounds of both: (0,
  // 0, 10, 10) and (50, 50, 60, 60) become (0, 0, 60, 60).
  if (w->needPaint)
    UnionRect(&w->update, &w->update, &r);
  else
    w->update = r;
  w->needPaint = true;
  if (erase) w->needErase = true;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    RECT cut;
    if (!IntersectRect(&cut, &r, &cw->rect)) continue;
    // A child's rect is in the parent's client coordinates and its client is relative to its own
    // corner; the sum is the child's client origin. With rect (10, 20, 110, 70) and client (2, 2,
    // 98, 48) that is (12, 22). The parent area (0, 0, 50, 50) is cut to (10, 20, 50, 50), becomes
    // (-2, -2, 38, 28) in the child and is trimmed there to (0, 0, 38, 28).
    LONG cx = cw->rect.left + cw->client.left, cy = cw->rect.top + cw->client.top;
    RECT inChild{cut.left - cx, cut.top - cy, cut.right - cx, cut.bottom - cy};
    InvalidateTreeOnly(c, &inChild, erase);
  }
}
// A window paints over the windows that lie over the area it paints: its
// children and, up its chain of parents, each one's siblings higher in the
// z-order. Those are painted again after it, so a window painted before the
// windows beneath it (UpdateWindow of a page while its frame still waits)
// does not stay hidden under them.
void MarkWindowsOver(HWND hwnd, RECT area) {
  Window* w = Find(hwnd);
  if (!w || IsRectEmpty(&area)) return;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    RECT cut;
    if (!IntersectRect(&cut, &area, &cw->rect)) continue;
    LONG cx = cw->rect.left + cw->client.left, cy = cw->rect.top + cw->client.top;
    RECT inChild{cut.left - cx, cut.top - cy, cut.right - cx, cut.bottom - cy};
    // Erase is requested because the child's old pixels have been painted over, background
    // included.
    InvalidateTreeOnly(c, &inChild, true);
  }
  // Each turn moves the area into the next parent's coordinates and marks the siblings in front of
  // the current window at that level. It ends at the root, or as soon as the area falls outside a
  // parent's client area.
  for (Window* cur = w; cur && cur->parent;) {
    Window* p = Find(cur->parent);
    if (!p) break;
    LONG ox = cur->rect.left + cur->client.left, oy = cur->rect.top + cur->client.top;
    RECT inParent{area.left + ox, area.top + oy, area.right + ox, area.bottom + oy};
    RECT parentClient{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    if (!IntersectRect(&area, &inParent, &parentClient)) return;
    for (HWND s : p->children) {
      if (s == cur->handle) break;  // the rest lie beneath
      Window* sw = Find(s);
      RECT cut;
      if (!sw || !(sw->style & WS_VISIBLE) || !IntersectRect(&cut, &area, &sw->rect)) continue;
      LONG sx = sw->rect.left + sw->client.left, sy = sw->rect.top + sw->client.top;
      RECT inSib{cut.left - sx, cut.top - sy, cut.right - sx, cut.bottom - sy};
      InvalidateTreeOnly(s, &inSib, true);
    }
    cur = p;
  }
}
}  // namespace

// Adds an area, or the whole client area for a null rect, to a window's update region, then to the
// windows above it and, if asked, to its children. Nothing is painted here; the marks wait for a
// WM_PAINT. A hidden window is not marked at all.
void InvalidateTree(HWND hwnd, const RECT* rect, bool erase, bool children) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = Find(hwnd);
  if (!w || !IsVisibleChainPublic(hwnd)) return;
  RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT r = client;
  if (rect) IntersectRect(&r, rect, &client);
  // An area outside the client is dropped, but a window whose client has no width or height is
  // still marked, with an empty region, and so still gets its WM_PAINT.
  if (IsRectEmpty(&r) && !(client.right == 0 || client.bottom == 0)) return;
  if (w->needPaint)
    UnionRect(&w->update, &w->update, &r);
  else
    w->update = r;
  w->needPaint = true;
  if (erase) w->needErase = true;
  // Siblings higher in the z-order lie over this window: what they cover of
  // the area is painted again after it.
  if (Window* p = w->parent ? Find(w->parent) : nullptr) {
    LONG ox = w->rect.left + w->client.left, oy = w->rect.top + w->client.top;
    RECT inParent{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy};
    auto it = std::find(p->children.begin(), p->children.end(), hwnd);
    // The children list runs from the top of the z-order down, so the entries before hwnd are the
    // windows above it.
    std::vector<HWND> later(p->children.begin(), it);
    for (HWND s : later) {
      Window* sw = Find(s);
      RECT cut;
      if (!sw || !(sw->style & WS_VISIBLE) || !IntersectRect(&cut, &inParent, &sw->rect)) continue;
      LONG sx = sw->rect.left + sw->client.left, sy = sw->rect.top + sw->client.top;
      RECT inSib{cut.left - sx, cut.top - sy, cut.right - sx, cut.bottom - sy};
      Window* again = Find(s);
      // A sibling already waiting for at least this area needs no second walk through its tree,
      // unless the new request also asks for an erase that the earlier one may have lacked.
      if (again && again->needPaint) {
        RECT u = again->update;
        RECT full{0, 0, again->client.right - again->client.left, again->client.bottom - again->client.top};
        IntersectRect(&inSib, &inSib, &full);
        UnionRect(&u, &u, &inSib);
        if (EqualRect(&u, &again->update) && !erase) continue;
      }
      InvalidateTreeOnly(s, &inSib, erase);
    }
  }
  if (!children) return;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    RECT inChild{r.left - cw->rect.left - cw->client.left, r.top - cw->rect.top - cw->client.top,
                 r.right - cw->rect.left - cw->client.left, r.bottom - cw->rect.top - cw->client.top};
    RECT cr;
    RECT whole{cw->rect.left, cw->rect.top, cw->rect.right, cw->rect.bottom};
    if (IntersectRect(&cr, &r, &whole)) InvalidateTree(c, &inChild, erase, true);
  }
}

// Drops the bitmap kept for a root window. For a child handle there is no entry and nothing
// happens. DC records are left alone until ReleaseDC removes them.
void ForgetWindowSurfaces(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto it = Roots().find(hwnd);
  if (it != Roots().end()) {
    DeleteObject(it->second);
    Roots().erase(it);
  }
}

// Paints frame, caption and scroll bar from the outside in. r shrinks after each layer, so the
// order of the steps decides where the next one lands.
void DrawNonClient(HWND hwnd) {
  DWORD style, ex;
  RECT wr, cl;
  std::u16string title;
  HICON icon;
  {
    // Copies what is needed and lets go of the lock before any drawing starts.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return;
    style = w->style;
    ex = w->exStyle;
    wr = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    cl = w->client;
    title = w->text;
    icon = w->smallIcon ? w->smallIcon : w->bigIcon;
  }
  // The client area fills the whole window, so there is no frame to draw.
  if (EqualRect(&wr, &cl)) return;
  HDC hdc = GetWindowDC(hwnd);
  RECT r = wr;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, hence the comparison instead of a
  // plain test. This frame is 3 pixels wide: two from the raised edge and one in the button face
  // colour.
  if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) {
    DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    InflateRect(&r, -1, -1);
  } else if (style & WS_THICKFRAME) {
    // Like the dialog frame but with a second face line, which makes 4 pixels.
    DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    InflateRect(&r, -1, -1);
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    InflateRect(&r, -1, -1);
  } else if (style & WS_BORDER) {
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if ((style & WS_CAPTION) == WS_CAPTION) {
    // 18 pixels of caption and a face line below make the 19 that GetSystemMetrics reports for
    // SM_CYCAPTION.
    RECT cap{r.left, r.top, r.right, r.top + 18};
    FillRect(hdc, &cap, GetSysColorBrush(COLOR_ACTIVECAPTION));
    Fill(hdc, r.left, r.top + 18, r.right, r.top + 19, COLOR_BTNFACE);
    // Zeroed first, because the face name is copied below without its terminator.
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_BOLD;
    std::u16string face = u"Tahoma";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(hdc, f);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_CAPTIONTEXT));
    RECT tr{cap.left + 4, cap.top, cap.right - 4, cap.bottom};
    // The window's icon at the caption's left, in the system's small size.
    if (icon && (style & WS_SYSMENU)) {
      int s = GetSystemMetrics(SM_CXSMICON);
      // Centred in the caption: a 16 pixel icon starts 1 pixel down, and the title then begins 21
      // pixels from the caption's left edge.
      DrawIconEx(hdc, cap.left + 2, cap.top + (18 - s) / 2, icon, s, s, 0, nullptr, DI_NORMAL);
      tr.left = cap.left + 2 + s + 3;
    }
    DrawTextW(hdc, title.c_str(), static_cast<int>(title.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (style & WS_SYSMENU) {
      // The close box.
      RECT box{cap.right - 18, cap.top + 2, cap.right - 2, cap.bottom - 2};
      FillRect(hdc, &box, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(hdc, &box, EDGE_RAISED, BF_RECT);
      SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
      DrawTextW(hdc, u"x", 1, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
    // The font must be out of the DC before it is deleted.
    SelectObject(hdc, old);
    DeleteObject(f);
    // The client and static edges go below the caption, not around it.
    r.top += 19;
  }
  if (ex & WS_EX_CLIENTEDGE) DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (ex & WS_EX_STATICEDGE) DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  RECT bar;
  if (WindowScrollBarRect(hwnd, bar)) PaintWindowScrollBar(hwnd, hdc, bar);
  ReleaseDC(hwnd, hdc);
}

// The table is indexed by the COLOR_ constants, 0 to 24, so the order of its entries matters. An
// index outside it gives 0, which is black.
COLORREF SysColor(int index) {
  static const COLORREF kColors[] = {
      RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
      RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225)};
  if (index < 0 || index >= static_cast<int>(sizeof kColors / sizeof kColors[0])) return 0;
  return kColors[index];
}

}  // namespace platform::wnd

using namespace platform::wnd;

PLATFORM_API HDC WINAPI GetDC(HWND hWnd) {
  if (!hWnd) {
    return platform::CreateScreenDc();
  }
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return NewDc(hWnd, false, nullptr);
}

PLATFORM_API HDC WINAPI GetWindowDC(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return NewDc(hWnd, true, nullptr);
}

// Only DCX_WINDOW is looked at. With it a null window fails, as in GetWindowDC; without it a null
// window gives the screen DC.
PLATFORM_API HDC WINAPI GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags) {
  (void)hrgnClip;
  return (flags & DCX_WINDOW) ? GetWindowDC(hWnd) : GetDC(hWnd);
}

PLATFORM_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  (void)hWnd;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // The record goes before the DC does. The other way round, a new DC given the same handle
    // value in between would lose its record.
    Dcs().erase(hDC);
  }
  return DeleteDC(hDC) ? 1 : 0;
}

// Only DCs made by NewDc are recorded, so a screen DC from GetDC(nullptr) gives null.
PLATFORM_API HWND WINAPI WindowFromDC(HDC hDC) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto it = Dcs().find(hDC);
  return it == Dcs().end() ? nullptr : it->second.hwnd;
}

PLATFORM_API HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT ps) {
  if (!ps) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::memset(ps, 0, sizeof *ps);
  RECT update;
  bool erase, frame;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w) return nullptr;
    update = w->needPaint ? w->update : RECT{0, 0, 0, 0};
    erase = w->needErase;
    // Cleared before any message is sent, so what the handlers invalidate during this call is not
    // wiped by it.
    w->needPaint = w->needErase = false;
    w->update = RECT{0, 0, 0, 0};
    RECT whole{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    frame = !EqualRect(&whole, &w->client);
    MarkWindowsOver(hWnd, update);
  }
  // Sent with the lock released: the window procedure may run on another thread that needs it. The
  // frame comes before the client area.
  if (frame) SendMessageW(hWnd, WM_NCPAINT, 1, 0);
  // The DC is clipped to the update rectangle. If nothing was waiting, that is empty and painting
  // has no effect.
  HDC hdc = NewDc(hWnd, false, &update);
  ps->hdc = hdc;
  ps->rcPaint = update;
  ps->fErase = TRUE;
  // A nonzero answer means the handler erased the background, so fErase becomes FALSE; on zero the
  // painting code has to do it.
  if (erase) ps->fErase = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  return hdc;
}

// Only the DC is given back here; BeginPaint has already cleared the update region.
PLATFORM_API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(hWnd, ps->hdc);
  return TRUE;
}

PLATFORM_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  // A null window marks every top-level window in full; lpRect is not used then.
  if (!hWnd) {
    for (HWND h : TopLevelWindows()) InvalidateTree(h, nullptr, bErase != FALSE, true);
    return TRUE;
  }
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  InvalidateTree(hWnd, lpRect, bErase != FALSE, true);
  return TRUE;
}

// A region is reduced to its bounding box, so more may be repainted than asked for. A null region
// means the whole client area.
PLATFORM_API BOOL WINAPI InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) {
  RECT box;
  if (hRgn && GetRgnBox(hRgn, &box) != ERROR) return InvalidateRect(hWnd, &box, bErase);
  return InvalidateRect(hWnd, nullptr, bErase);
}

PLATFORM_API BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  if (!w) return FALSE;
  if (!lpRect) {
    w->needPaint = w->needErase = false;
    w->update = RECT{0, 0, 0, 0};
    return TRUE;
  }
  // One rectangle: validated only when it covers the whole update region.
  RECT u;
  // With an update of (0, 0, 50, 50), validating (0, 0, 60, 60) clears it. Validating (0, 0, 50,
  // 20) gives the union (0, 0, 50, 50), which differs, so the whole update stays.
  UnionRect(&u, &w->update, lpRect);
  if (EqualRect(&u, lpRect)) {
    w->needPaint = w->needErase = false;
    w->update = RECT{0, 0, 0, 0};
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
  (void)bErase;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  if (!w) return FALSE;
  if (lpRect) *lpRect = w->needPaint ? w->update : RECT{0, 0, 0, 0};
  return w->needPaint ? TRUE : FALSE;
}

PLATFORM_API BOOL WINAPI UpdateWindow(HWND hWnd) {
  // The windows are listed once, then painted without the lock, parents first.
  std::vector<HWND> tree;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!FindOrFail(hWnd)) return FALSE;
    Tree(hWnd, tree);
  }
  for (HWND h : tree) {
    bool need;
    {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      Window* w = Find(h);
      // Read at each window's turn, not when the list was made: a handler may have destroyed the
      // window, and a parent's BeginPaint marks children that come later in the list.
      need = w && w->needPaint;
    }
    if (need) {
      SendMessageW(h, WM_PAINT, 0, 0);
      // A handler that never calls BeginPaint would otherwise leave its window marked for ever.
      ValidateRect(h, nullptr);
    }
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags) {
  RECT box;
  const RECT* r = lprcUpdate;
  // The region counts only when no rectangle is given, and then as its bounding box.
  if (!r && hrgnUpdate && GetRgnBox(hrgnUpdate, &box) != ERROR) r = &box;
  if (flags & RDW_INVALIDATE) InvalidateTree(hWnd, r, (flags & RDW_ERASE) != 0, !(flags & RDW_NOCHILDREN));
  if (flags & RDW_VALIDATE) ValidateRect(hWnd, r);
  if (flags & RDW_FRAME) SendMessageW(hWnd, WM_NCPAINT, 1, 0);
  // Comes last, so that what this same call has invalidated is painted before it returns.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hWnd);
  return TRUE;
}

// ----------------------------------------------------------- drawing helpers

PLATFORM_API int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  if (!lprc || !hbr) return 0;
  HGDIOBJ old = SelectObject(hDC, BrushOf(hbr));
  // No previous object means the DC or the brush was refused, and there is nothing to restore.
  if (!old) return 0;
  BOOL ok = PatBlt(hDC, lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top, PATCOPY);
  SelectObject(hDC, old);
  return ok ? 1 : 0;
}

PLATFORM_API int WINAPI FrameRect(HDC hDC, const RECT* r, HBRUSH hbr) {
  if (!r || IsRectEmpty(r)) return 0;
  // Four strips one pixel wide, inside the rectangle. They overlap at the corners, which does no
  // harm as the fill copies and does not invert.
  RECT e[4] = {{r->left, r->top, r->right, r->top + 1},
               {r->left, r->bottom - 1, r->right, r->bottom},
               {r->left, r->top, r->left + 1, r->bottom},
               {r->right - 1, r->top, r->right, r->bottom}};
  for (const RECT& x : e) FillRect(hDC, &x, hbr);
  return 1;
}

PLATFORM_API BOOL WINAPI InvertRect(HDC hDC, const RECT* r) {
  if (!r) return FALSE;
  return PatBlt(hDC, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT);
}

// Draws by inverting, so a second call with the same rectangle removes the frame. That works only
// if no pixel is touched twice in one call, which the strips below take care of.
PLATFORM_API BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* r) {
  if (!r || IsRectEmpty(r)) return FALSE;
  static const WORD kChecker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, kChecker);
  HBRUSH b = CreatePatternBrush(pat);
  // In a monochrome pattern the 0 bits take the text colour and the 1 bits the background colour.
  // Inverting with black changes nothing and with white flips the pixel.
  COLORREF oldText = SetTextColor(hDC, RGB(0, 0, 0));
  COLORREF oldBk = SetBkColor(hDC, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(hDC, b);
  LONG w = r->right - r->left, h = r->bottom - r->top;
  PatBlt(hDC, r->left, r->top, w, 1, PATINVERT);
  if (h > 1) PatBlt(hDC, r->left, r->bottom - 1, w, 1, PATINVERT);
  // The sides leave out the corner rows: for a height of 10 they start one pixel down and run 8.
  // The tests on h and w keep a one pixel wide or high rectangle from being inverted twice and
  // vanishing.
  if (h > 2) {
    PatBlt(hDC, r->left, r->top + 1, 1, h - 2, PATINVERT);
    if (w > 1) PatBlt(hDC, r->right - 1, r->top + 1, 1, h - 2, PATINVERT);
  }
  SelectObject(hDC, old);
  SetTextColor(hDC, oldText);
  SetBkColor(hDC, oldBk);
  DeleteObject(b);
  DeleteObject(pat);
  return TRUE;
}

PLATFORM_API BOOL WINAPI DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT flags) {
  if (!qrc) return FALSE;
  RECT r = *qrc;
  // Draws a ring one pixel wide on the flagged sides, then moves those sides of r inwards so that
  // the next ring fits inside. Bottom and right are drawn last and so own the corners they share
  // with left and top.
  auto ring = [&](int tl, int br) {
    if (flags & BF_TOP) Fill(hdc, r.left, r.top, r.right, r.top + 1, tl);
    if (flags & BF_LEFT) Fill(hdc, r.left, r.top, r.left + 1, r.bottom, tl);
    if (flags & BF_BOTTOM) Fill(hdc, r.left, r.bottom - 1, r.right, r.bottom, br);
    if (flags & BF_RIGHT) Fill(hdc, r.right - 1, r.top, r.right, r.bottom, br);
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  };
  bool mono = (flags & BF_MONO) != 0, flat = (flags & BF_FLAT) != 0;
  // Outer and inner rings are chosen separately; EDGE_RAISED has both. With BF_RECT and BF_ADJUST,
  // (0, 0, 100, 50) comes back as (2, 2, 98, 48).
  UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER), inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  if (outer) {
    if (mono)
      ring(COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    else if (flat)
      ring(COLOR_BTNSHADOW, COLOR_BTNSHADOW);
    else if (outer & BDR_RAISEDOUTER)
      ring(COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    else
      ring(COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  }
  if (inner) {
    if (mono || flat)
      ring(COLOR_BTNFACE, COLOR_BTNFACE);
    else if (inner & BDR_RAISEDINNER)
      ring(COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    else
      ring(COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  }
  if (flags & BF_MIDDLE) FillRect(hdc, &r, GetSysColorBrush(mono ? COLOR_WINDOW : COLOR_BTNFACE));
  if (flags & BF_ADJUST) *qrc = r;
  return TRUE;
}

namespace {

// One output line with its prefixes removed. underline is the index in text of the marked
// character, or -1 for none.
struct Line {
  std::u16string text;
  int underline = -1;
};

LONG Width(HDC hdc, const std::u16string& s) {
  if (s.empty()) return 0;
  SIZE sz{};
  GetTextExtentPoint32W(hdc, s.data(), static_cast<int>(s.size()), &sz);
  return sz.cx;
}

// Measured on a fixed sample, so an empty line is as high as the others. If measuring fails, 13 is
// used.
LONG LineHeight(HDC hdc) {
  SIZE sz{};
  GetTextExtentPoint32W(hdc, u"Ag", 2, &sz);
  return sz.cy > 0 ? sz.cy : 13;
}

}  // namespace

// Works in three steps: split the text into lines, wrap them if asked, then measure or draw. The
// result is the height of all lines, even where the rectangle cuts them off.
PLATFORM_API int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT fmt) {
  if (!text || !rc) return 0;
  std::u16string s = count < 0 ? std::u16string(text) : std::u16string(text, static_cast<size_t>(count));
  // Prefixes: "&&" is one '&', '&x' marks x.
  std::vector<Line> lines(1);
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (!(fmt & DT_NOPREFIX) && c == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        lines.back().text += u'&';
        ++i;
      } else {
        // "Sa&ve" becomes "Save" with index 2. A '&' at the end of a line gives an index past the
        // text, which the check before underlining rejects.
        lines.back().underline = static_cast<int>(lines.back().text.size());
      }
      continue;
    }
    if (!(fmt & DT_SINGLELINE) && (c == u'\n' || c == u'\r')) {
      // A CR and LF pair is one break; either of them alone is one as well.
      if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
      lines.emplace_back();
      continue;
    }
    if (c == u'\t') c = u' ';
    if ((fmt & DT_SINGLELINE) && (c == u'\n' || c == u'\r')) c = u' ';
    lines.back().text += c;
  }
  LONG width = rc->right - rc->left;
  if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE) && width > 0) {
    std::vector<Line> broken;
    for (const Line& l : lines) {
      std::u16string rest = l.text;
      if (rest.empty()) broken.push_back(Line{});
      while (!rest.empty()) {
        size_t fit = rest.size();
        if (Width(hdc, rest) > width) {
          size_t lastSpace = std::u16string::npos;
          // Grows the piece one character at a time until it is too wide, then goes back to the
          // last space. At 10 pixels a character and 100 pixels of width, "hello big world" breaks
          // after "hello big".
          for (size_t n = 1; n <= rest.size(); ++n) {
            if (Width(hdc, rest.substr(0, n)) > width) {
              // A word too long for the line is cut where it stops fitting, but at least one
              // character is taken, or the loop would never end.
              fit = lastSpace != std::u16string::npos ? lastSpace : std::max<size_t>(n - 1, 1);
              break;
            }
            if (rest[n - 1] == u' ') lastSpace = n;
          }
        }
        std::u16string part = rest.substr(0, fit);
        while (!part.empty() && part.back() == u' ') part.pop_back();
        broken.push_back(Line{part, -1});
        rest = rest.substr(fit);
        while (!rest.empty() && rest.front() == u' ') rest.erase(rest.begin());
      }
    }
    lines = broken;
  }
  LONG lh = LineHeight(hdc);
  LONG total = lh * static_cast<LONG>(lines.size());
  // Only measures: right and bottom are set to fit the text, and nothing is drawn.
  if (fmt & DT_CALCRECT) {
    LONG maxw = 0;
    for (const Line& l : lines) maxw = std::max(maxw, Width(hdc, l.text));
    rc->right = rc->left + maxw;
    rc->bottom = rc->top + total;
    return total;
  }
  LONG y = rc->top;
  if (fmt & DT_SINGLELINE) {
    // A 13 pixel line in an 18 pixel high rectangle starts 2 pixels down.
    if (fmt & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - lh) / 2;
    if (fmt & DT_BOTTOM) y = rc->bottom - lh;
  }
  UINT align = GetTextAlign(hdc);
  // TextOutW places text by the DC's alignment, and x and y below are meant as the top left
  // corner. This is set before SaveDC, so RestoreDC does not undo it and the old value is put back
  // by hand.
  SetTextAlign(hdc, TA_LEFT | TA_TOP);
  int saved = SaveDC(hdc);
  if (!(fmt & DT_NOCLIP)) IntersectClipRect(hdc, rc->left, rc->top, rc->right, rc->bottom);
  for (const Line& l : lines) {
    LONG w = Width(hdc, l.text);
    LONG x = rc->left;
    if (fmt & DT_CENTER) x = rc->left + (width - w) / 2;
    if (fmt & DT_RIGHT) x = rc->right - w;
    if (!l.text.empty()) TextOutW(hdc, x, y, l.text.data(), static_cast<int>(l.text.size()));
    if (l.underline >= 0 && l.underline < static_cast<int>(l.text.size()) && !(fmt & DT_HIDEPREFIX)) {
      // The width of the text before the marked character gives the start of the underline, which
      // is drawn on the lowest pixel row of the line.
      LONG ux = x + Width(hdc, l.text.substr(0, static_cast<size_t>(l.underline)));
      LONG uw = Width(hdc, l.text.substr(static_cast<size_t>(l.underline), 1));
      HBRUSH b = CreateSolidBrush(GetTextColor(hdc));
      RECT u{ux, y + lh - 1, ux + uw, y + lh};
      FillRect(hdc, &u, b);
      DeleteObject(b);
    }
    y += lh;
  }
  RestoreDC(hdc, saved);
  SetTextAlign(hdc, align);
  return total;
}

// ------------------------------------------------------- colours and metrics

PLATFORM_API DWORD WINAPI GetSysColor(int nIndex) { return SysColor(nIndex); }

// Brushes are made on first use and shared by all callers afterwards, so nobody may delete one. An
// index out of range gives null.
PLATFORM_API HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  static std::mutex m;
  static HBRUSH brushes[COLOR_INFOBK + 1] = {};
  if (nIndex < 0 || nIndex > COLOR_INFOBK) return nullptr;
  std::lock_guard<std::mutex> g(m);
  if (!brushes[nIndex]) brushes[nIndex] = CreateSolidBrush(SysColor(nIndex));
  return brushes[nIndex];
}

PLATFORM_API int WINAPI GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN: return 1280;
    case SM_CYSCREEN: return 1024;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    // A metric that is not listed reads as 0.
    default: return 0;
  }
}

PLATFORM_API LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(8, 16); }

// ----------------------------------------------------------------- test view

PLATFORM_API BOOL PlatformWindowPixels(HWND hwnd, LONG* width, LONG* height, BYTE** pixels) {
  HWND root;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!FindOrFail(hwnd)) return FALSE;
    // The picture is that of the whole root window, even when hwnd is a child.
    root = RootOf(hwnd);
  }
  // Paint until nothing waits (a bounded number of rounds: a window that
  // invalidates itself while painting does not hold the picture up).
  for (int round = 0; round < 8; ++round) {
    std::vector<HWND> tree;
    {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      // Listed anew each round, as painting may create, destroy or reorder windows.
      Tree(root, tree);
    }
    bool any = false;
    for (HWND h : tree) {
      bool need;
      {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Window* w = Find(h);
        need = w && w->needPaint;
      }
      if (!need) continue;
      any = true;
      SendMessageW(h, WM_PAINT, 0, 0);
      ValidateRect(h, nullptr);
    }
    if (!any) break;
  }
  HBITMAP bm;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    bm = RootBitmap(root);
  }
  LONG w, h;
  std::vector<BYTE> bgr;
  if (!bm || !platform::BitmapPixels(bm, w, h, bgr)) return FALSE;
  if (width) *width = w;
  if (height) *height = h;
  if (pixels) {
    *pixels = static_cast<BYTE*>(std::malloc(bgr.size()));
    if (!*pixels) return FALSE;
    std::memcpy(*pixels, bgr.data(), bgr.size());
  }
  return TRUE;
}

PLATFORM_API void PlatformFreePixels(BYTE* pixels) { std::free(pixels); }
