// Windows and classes: the tables, creation and destruction in the
// platform's message order, window and class longs, texts, properties,
// geometry, visibility, enabling, focus and capture, DefWindowProcW.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/system/module.h"
#include "platform/window/desktop_list.h"
#include "platform/window/internal.h"
#include "platform/window/paint.h"

// GetProcAddress on the built-in modules finds this area's exports here.
ZD_LAYER_LIBRARY()

namespace platform::wnd {
namespace {

// The state of the whole process, guarded by Lock(). The map owns the windows, while the top-level
// list and each window's child list hold handles only. Classes sit behind unique_ptr so that the
// Class pointers kept in windows stay valid when the vector grows. Focus, active window and
// capture exist once for the process, not once per thread.
struct Tables {
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // creation order
  std::vector<std::unique_ptr<Class>> classes;
  ATOM nextAtom = 0xC000;
  uintptr_t nextHandle = 0x00020000;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
};

// Built on first use, so code that runs during static initialisation can already register classes.
Tables& T() {
  static Tables t;
  return t;
}

// Folds only the ASCII letters; other characters compare exactly in SameName().
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Finds a class by atom or by name. The caller holds Lock(), and the pointer is good only until
// the class is unregistered. With anyInstance the owner of the class does not matter.
Class* FindClass(LPCWSTR name, HINSTANCE instance, bool anyInstance) {
  EnsureSystemClasses();
  Tables& t = T();
  if (!name) return nullptr;
  // An atom identifies one class, so neither the instance nor the global style is looked at.
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto& c : t.classes)
      if (c->atom == atom) return c.get();
    return nullptr;
  }
  std::u16string n = Text(name);
  Class* global = nullptr;
  for (auto& c : t.classes) {
    if (!SameName(c->name, n)) continue;
    if (c->system || anyInstance || c->wc.hInstance == instance) return c.get();
    // Only remembered, not returned, because a later entry may belong to the asking instance
    // itself and then wins.
    if (c->wc.style & CS_GLOBALCLASS) global = c.get();
  }
  return global;
}

// Frame widths of the non-client area.
RECT NonClientInsets(DWORD style, DWORD exStyle) {
  RECT r{0, 0, 0, 0};
  auto grow = [&r](int n) {
    r.left += n;
    r.top += n;
    r.right += n;
    r.bottom += n;
  };
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared. A
  // plain test would take a simple border for a caption.
  if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    grow(3);
  else if (style & WS_THICKFRAME)
    grow(4);
  else if (style & WS_BORDER)
    grow(1);
  if (exStyle & WS_EX_CLIENTEDGE) grow(2);
  if (exStyle & WS_EX_STATICEDGE) grow(1);
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += 19;
  return r;
}

// Recomputes the client rectangle, relative to the window's upper left corner, from its size and
// styles. It must run after each change of rect.
void UpdateClient(Window& w) {
  RECT in = NonClientInsets(w.style, w.exStyle);
  // The vertical scroll bar lies in the frame, at the right of the client.
  if (w.style & WS_VSCROLL) in.right += GetSystemMetrics(SM_CXVSCROLL);
  LONG width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  // The limits keep the client from getting a negative size. At a width of 4 with 3 on each side,
  // left is 3 and right is max(3, 1) = 3, an empty client.
  w.client = RECT{std::min<LONG>(in.left, width), std::min<LONG>(in.top, height),
                  std::max<LONG>(in.left, width - in.right), std::max<LONG>(in.top, height - in.bottom)};
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageW(hwnd, msg, wParam, lParam); }

// Tells a window its client size and its client origin, the latter relative to the parent's client
// area or, for a top-level window, to the screen.
void SendSizeMove(HWND hwnd) {
  RECT rc{}, wr{};
  POINT pt{};
  {
    // The numbers are copied under the lock and sent after it is released, so the window procedure
    // does not run while this function holds the tables. The functions below follow the same
    // pattern.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return;
    rc = w->client;
    wr = w->rect;
    pt = POINT{wr.left + rc.left, wr.top + rc.top};
  }
  Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right - rc.left, rc.bottom - rc.top));
  Send(hwnd, WM_MOVE, 0, MAKELPARAM(pt.x, pt.y));
}

// Every descendant of hwnd, parents before children.
void Descendants(HWND hwnd, std::vector<HWND>& out) {
  Window* w = Find(hwnd);
  if (!w) return;
  for (HWND c : w->children) {
    out.push_back(c);
    Descendants(c, out);
  }
}

// True when the window and all its ancestors have WS_VISIBLE. An unknown handle also gives true,
// since the loop never runs, so IsWindowVisible() checks that the window exists first.
bool IsVisibleChain(HWND hwnd) {
  for (Window* w = Find(hwnd); w; w = w->parent ? Find(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

}  // namespace

// Recursive because functions that hold it call others that take it too, for example
// SetClassLongPtrW() and GetClassLongPtrW(). The tables and the pointers from Find() are to be
// used only while it is held.
std::recursive_mutex& Lock() {
  static std::recursive_mutex m;
  return m;
}

// A window past WM_NCDESTROY counts as gone even while it is still in the map. Callers hold Lock()
// and look the window up again after sending a message, since the handler may have destroyed it.
Window* Find(HWND hwnd) {
  auto& m = T().windows;
  auto it = m.find(hwnd);
  return it == m.end() || it->second->ncDestroyed ? nullptr : it->second.get();
}

Window* FindOrFail(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Returns a copy, so a caller can walk it without the lock while windows come and go. The handles
// in it may be stale by then.
std::vector<HWND> TopLevelWindows() {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  return T().topLevel;
}

// Numbers threads from 1 in the order in which they first ask. These are not the system's thread
// ids; they only have to agree between CreateWindowExW() and the functions that report a window's
// thread.
DWORD CurrentThread() {
  thread_local DWORD id = [] {
    static std::atomic<DWORD> next{1};
    return next++;
  }();
  return id;
}

// Gives an empty string for NULL and for an integer resource, whose value must not be read as a
// pointer.
std::u16string Text(LPCWSTR s) {
  if (!s) return {};
  if (IS_INTRESOURCE(s)) return {};
  return std::u16string(s);
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Adds a class without checking for duplicates. It carries CS_GLOBALCLASS and no instance, and the
// system flag keeps UnregisterClassW() from removing it.
void RegisterSystemClass(const char16_t* name, WNDPROC proc, UINT style, int wndExtra, HBRUSH background) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto c = std::make_unique<Class>();
  c->name = name;
  c->system = true;
  // The dialog class has a fixed atom, the number in its name: 32770 is 0x8002. The others take
  // the next free one.
  c->atom = name == std::u16string(u"#32770") ? 0x8002 : T().nextAtom++;
  c->wc.cbSize = sizeof(WNDCLASSEXW);
  c->wc.style = style | CS_GLOBALCLASS;
  c->wc.lpfnWndProc = proc;
  c->wc.cbWndExtra = wndExtra;
  c->wc.hbrBackground = background;
  T().classes.push_back(std::move(c));
}

// Runs the registration once, before the first class lookup. Nothing called inside may come back
// here, because a nested call_once on the same flag would deadlock.
void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterSystemClass(u"#32770", DialogWindowProc, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA + 2,
                        reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1)));
    RegisterControlClasses();
  });
}

// Adds up window position and client inset from the window to its root. A child at (10, 10)
// without a frame, in a captioned window at (100, 50), has its origin at 100 + 3 + 10 = 113 and 50
// + 22 + 10 = 82. The caller holds Lock(), and an unknown handle gives (0, 0).
POINT ClientOriginOnScreen(HWND hwnd) {
  POINT p{0, 0};
  for (Window* w = Find(hwnd); w; w = w->parent ? Find(w->parent) : nullptr) {
    p.x += w->rect.left + w->client.left;
    p.y += w->rect.top + w->client.top;
  }
  return p;
}

// Follows parents only, never owners, so an owned dialog is its own root. NULL for an unknown
// window.
HWND RootOf(HWND hwnd) {
  Window* w = Find(hwnd);
  while (w && w->parent) {
    Window* p = Find(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

// Gives the client origin relative to the root's window rectangle, frame included, and the part of
// the client that the ancestors leave visible. The caller holds Lock().
bool PlacementInRoot(HWND hwnd, POINT& origin, RECT& visible) {
  Window* w = Find(hwnd);
  if (!w) return false;
  HWND root = RootOf(hwnd);
  Window* r = Find(root);
  POINT screen = ClientOriginOnScreen(hwnd);
  origin = POINT{screen.x - r->rect.left, screen.y - r->rect.top};
  visible = RECT{origin.x, origin.y, origin.x + (w->client.right - w->client.left),
                 origin.y + (w->client.bottom - w->client.top)};
  // Each ancestor's client area cuts the rectangle further. Once it is empty, IntersectRect() has
  // set it to zeros and later steps keep it empty.
  for (Window* a = w->parent ? Find(w->parent) : nullptr; a; a = a->parent ? Find(a->parent) : nullptr) {
    POINT o = ClientOriginOnScreen(a->handle);
    RECT ar{o.x - r->rect.left, o.y - r->rect.top, o.x - r->rect.left + (a->client.right - a->client.left),
            o.y - r->rect.top + (a->client.bottom - a->client.top)};
    IntersectRect(&visible, &visible, &ar);
  }
  return true;
}

}  // namespace platform::wnd

using namespace platform::wnd;

// ------------------------------------------------------------------ classes

PLATFORM_API ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  // The structure size and the procedure are required. The limits on the extra bytes keep the
  // allocations made from them small and the later casts to size_t positive.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 ||
      wc->cbWndExtra < 0 || wc->cbClsExtra > 40000 || wc->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  EnsureSystemClasses();
  std::lock_guard<std::recursive_mutex> lock(Lock());
  std::u16string name = IS_INTRESOURCE(wc->lpszClassName) ? std::u16string() : Text(wc->lpszClassName);
  // Only a text can name a new class: an integer name was turned into an empty string above and is
  // refused here with the empty ones.
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (auto& c : T().classes) {
    if (!SameName(c->name, name) || c->system) continue;
    // The same name may be used by different instances, unless the class already there is global.
    if (c->wc.hInstance == wc->hInstance || (c->wc.style & CS_GLOBALCLASS)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_unique<Class>();
  c->name = name;
  c->atom = T().nextAtom++;
  c->wc = *wc;
  // These pointers belong to the caller and may not outlive the call. The class keeps its own copy
  // of the name, while the menu name is not kept.
  c->wc.lpszClassName = nullptr;
  c->wc.lpszMenuName = nullptr;
  c->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
  // Read before the move, after which c is empty.
  ATOM atom = c->atom;
  T().classes.push_back(std::move(c));
  return atom;
}

PLATFORM_API ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The older structure has neither a size nor a small icon; both are filled in here so that the
  // checks stay in one function.
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

PLATFORM_API BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Class* c = FindClass(lpClassName, hInstance, false);
  if (!c || c->system) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Windows hold a bare pointer to their class, so it must outlive them. DestroyWindow() lowers
  // the count just before it frees a window.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto& v = T().classes;
  v.erase(std::remove_if(v.begin(), v.end(), [c](const std::unique_ptr<Class>& p) { return p.get() == c; }), v.end());
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
  if (!lpwcx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Class* c = FindClass(lpszClass, hInstance, false);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *lpwcx = c->wc;
  // The stored structure has no name pointer, so the caller gets back the one it passed, be it a
  // text or an atom.
  lpwcx->lpszClassName = lpszClass;
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof(ex);
  // On a failed lookup the error set by GetClassInfoExW() stands; only the missing output
  // structure is reported here.
  if (!lpWndClass || !GetClassInfoExW(hInstance, lpClassName, &ex)) {
    if (!lpWndClass) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpWndClass = WNDCLASSW{ex.style,     ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,    ex.hInstance,
                          ex.hIcon,     ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return TRUE;
}

PLATFORM_API int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  if (!w || !lpClassName || nMaxCount <= 0) return 0;
  // Room is kept for the terminator: "Button" with a limit of 4 gives "But" and returns 3.
  size_t n = std::min<size_t>(w->cls->name.size(), static_cast<size_t>(nMaxCount - 1));
  std::copy_n(w->cls->name.data(), n, lpClassName);
  lpClassName[n] = 0;
  return static_cast<int>(n);
}

PLATFORM_API ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  if (!w) return 0;
  const WNDCLASSEXW& wc = w->cls->wc;
  switch (nIndex) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(wc.hbrBackground);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(wc.hCursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(wc.hIcon);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(wc.hInstance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(wc.cbWndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(wc.cbClsExtra);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(wc.lpfnWndProc);
    case GCL_STYLE: return wc.style;
    default:
      // An index from 0 up is a byte offset into the class's extra bytes, and the whole value must
      // fit: with 8 extra bytes and 64-bit pointers only offset 0 is valid. The sign is tested
      // first because a negative index would wrap in the cast. The offset may be unaligned, hence
      // memcpy.
      if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(ULONG_PTR) <= w->cls->extra.size()) {
        ULONG_PTR v;
        std::memcpy(&v, w->cls->extra.data() + nIndex, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

PLATFORM_API ULONG_PTR WINAPI SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR v) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // Reads the old value through the getter, which also sets the last error for a bad window or
  // index.
  ULONG_PTR old = GetClassLongPtrW(hWnd, nIndex);
  Window* w = Find(hWnd);
  if (!w) return 0;
  WNDCLASSEXW& wc = w->cls->wc;
  switch (nIndex) {
    case GCLP_HBRBACKGROUND: wc.hbrBackground = reinterpret_cast<HBRUSH>(v); break;
    case GCLP_HCURSOR: wc.hCursor = reinterpret_cast<HCURSOR>(v); break;
    case GCLP_HICON: wc.hIcon = reinterpret_cast<HICON>(v); break;
    // Affects only windows created later, since each window copies the procedure at its creation.
    // The brush and the style are read through the class and so change for existing windows too.
    case GCLP_WNDPROC: wc.lpfnWndProc = reinterpret_cast<WNDPROC>(v); break;
    case GCL_STYLE: wc.style = static_cast<UINT>(v); break;
    default:
      if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(ULONG_PTR) <= w->cls->extra.size())
        std::memcpy(w->cls->extra.data() + nIndex, &v, sizeof v);
      // Indices without a case above, such as GCL_CBWNDEXTRA, are negative and end here: the value
      // is returned but not changed.
      break;
  }
  return old;
}

// ------------------------------------------------------- creation, destruction

PLATFORM_API HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                         int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                         HINSTANCE hInstance, LPVOID lpParam) {
  HWND hwnd;
  CREATESTRUCTW cs{};
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // The caller's own or a global class comes first; a class of another instance is accepted only
    // when there is none.
    Class* cls = FindClass(lpClassName, hInstance, false);
    if (!cls) cls = FindClass(lpClassName, hInstance, true);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* parent = nullptr;
    // HWND_MESSAGE is not looked up, so such a window is created without parent or owner and goes
    // to the top-level list.
    if (hWndParent && hWndParent != HWND_MESSAGE) {
      parent = Find(hWndParent);
      if (!parent) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    if ((dwStyle & WS_CHILD) && !parent) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    auto w = std::make_unique<Window>();
    hwnd = reinterpret_cast<HWND>(T().nextHandle);
    // The counter only moves forwards, so the handle of a destroyed window is not handed out again
    // soon and a stale one is recognised as unknown.
    T().nextHandle += 4;
    w->handle = hwnd;
    w->cls = cls;
    w->thread = CurrentThread();
    w->style = dwStyle;
    w->exStyle = dwExStyle;
    if (!(dwStyle & WS_CHILD) && (dwStyle & WS_CAPTION) == WS_CAPTION) w->style |= WS_CLIPSIBLINGS;
    if (dwStyle & WS_CHILD) {
      w->parent = hWndParent;
      // For a child the menu parameter carries the control id that GetDlgCtrlID() returns.
      w->id = reinterpret_cast<UINT_PTR>(hMenu);
    } else if (parent) {
      // The owner is a top-level window: when a control is passed as the parent, the window
      // containing it becomes the owner.
      w->owner = RootOf(hWndParent);
    }
    // X alone decides for both coordinates, so a Y passed beside CW_USEDEFAULT is ignored. The
    // width does the same for the height.
    if (X == CW_USEDEFAULT) X = Y = (dwStyle & WS_CHILD) ? 0 : 64;
    if (nWidth == CW_USEDEFAULT) {
      nWidth = (dwStyle & WS_CHILD) ? 0 : 480;
      nHeight = (dwStyle & WS_CHILD) ? 0 : 360;
    }
    // A negative size counts as 0, so the rectangle never has its right edge left of its left one.
    w->rect = RECT{X, Y, X + std::max(nWidth, 0), Y + std::max(nHeight, 0)};
    UpdateClient(*w);
    // A copy, so that subclassing through GWLP_WNDPROC changes this window and not its class.
    w->proc = cls->wc.lpfnWndProc;
    w->instance = hInstance;
    w->extra.assign(static_cast<size_t>(cls->wc.cbWndExtra), 0);
    ++cls->windows;
    if (parent)
      (w->parent ? parent->children : T().topLevel).push_back(hwnd);
    else
      T().topLevel.push_back(hwnd);
    if (!w->parent && parent) {
      // Owned windows are top-level; already appended above.
    }
    if (w->parent) {
      // The new child goes to the bottom of its siblings' z-order: already last.
    }
    // The window must be in the table before the first message, because its procedure will look
    // the handle up. From here on w is empty.
    T().windows[hwnd] = std::move(w);
    // The structure lists height before width and y before x. Default positions and sizes are
    // already replaced by real numbers.
    cs = CREATESTRUCTW{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                       static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
  }
  // Undoes a creation that the window procedure refused. The error is saved first because the
  // messages of DestroyWindow() may overwrite it, and a refusal without one becomes
  // ERROR_INVALID_PARAMETER.
  auto fail = [hwnd]() -> HWND {
    DWORD err = GetLastError();
    DestroyWindow(hwnd);
    SetLastError(err ? err : ERROR_INVALID_PARAMETER);
    return nullptr;
  };
  // Cleared so that fail() does not report an error left from before the messages.
  SetLastError(0);
  // Other processes see a top-level window from its creation on.
  if (!(dwStyle & WS_CHILD))
    platform::desktop::Publish(hwnd, lpClassName && !IS_INTRESOURCE(lpClassName) ? lpClassName : u"",
                               lpWindowName && !IS_INTRESOURCE(lpWindowName) ? lpWindowName : u"");
  // DefWindowProcW() stores the title on this message, so a procedure that does not pass it on
  // creates a window without a text.
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) return fail();
  RECT r{};
  GetWindowRect(hwnd, &r);
  // The reply is not used: the client area was already set by UpdateClient(), and r is only a
  // copy.
  Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) return fail();
  // The procedure may have destroyed its own window while handling WM_CREATE. The handle is
  // checked again after the later messages for the same reason.
  if (!IsWindow(hwnd)) return nullptr;
  SendSizeMove(hwnd);
  bool notify = false;
  HWND parent = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    parent = w->parent;
    notify = parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
  }
  if (notify) Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, LOWORD(reinterpret_cast<UINT_PTR>(hMenu))),
                   reinterpret_cast<LPARAM>(hwnd));
  if (!IsWindow(hwnd)) return nullptr;
  // WS_VISIBLE has been in the window's style since its creation, so what remains is to announce
  // it and to ask for painting.
  if (dwStyle & WS_VISIBLE) {
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    InvalidateTree(hwnd, nullptr, true, true);
  }
  return hwnd;
}

PLATFORM_API BOOL WINAPI DestroyWindow(HWND hWnd) {
  std::vector<HWND> owned, tree;
  HWND parent = nullptr;
  bool notify = false;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    // A handler may call this again for the same window while it is being destroyed; the second
    // call does nothing and reports success.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Only collected here: destroying a window removes it from this very list and sends messages,
    // which must wait until the loop and the lock are done.
    for (HWND h : T().topLevel) {
      Window* o = Find(h);
      if (o && o->owner == hWnd && !o->destroying) owned.push_back(h);
    }
    parent = w->parent;
    notify = parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
  }
  // Owned windows go first, so their handlers still find the owner alive.
  for (HWND o : owned) DestroyWindow(o);
  if (notify && IsWindow(parent))
    Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, GetDlgCtrlID(hWnd)), reinterpret_cast<LPARAM>(hWnd));
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = Find(hWnd);
    // The messages above may have led to the window's removal already.
    if (!w) return TRUE;
    // Hidden before it is destroyed, and the parent repainted, so that no picture of the window
    // stays behind.
    if (w->style & WS_VISIBLE) {
      w->style &= ~WS_VISIBLE;
      if (w->parent) InvalidateTree(w->parent, nullptr, true, true);
    }
    tree.push_back(hWnd);
    Descendants(hWnd, tree);
    for (HWND h : tree) {
      Window* d = Find(h);
      // The whole tree is marked, so a handler that destroys one of its children during WM_DESTROY
      // gets TRUE at once and each window leaves the table once. Focus, capture and activation are
      // dropped without a message.
      if (d) d->destroying = true;
      if (T().focus == h) T().focus = nullptr;
      if (T().capture == h) T().capture = nullptr;
      if (T().active == h) T().active = nullptr;
    }
  }
  CancelMouseTrackingFor(hWnd);
  // From the top down: a parent hears of it while its children still exist and can be read.
  for (HWND h : tree)
    if (IsWindow(h)) Send(h, WM_DESTROY, 0, 0);
  // From the bottom up: a window is removed only after its descendants, so none is left pointing
  // to a missing parent.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    HWND h = *it;
    if (!IsWindow(h)) continue;
    CancelMouseTrackingFor(h);  // and the window's timers
    Send(h, WM_NCDESTROY, 0, 0);
    ForgetWindowSurfaces(h);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* d = Find(h);
    if (!d) continue;
    // From here on Find() no longer returns this window, though the pointer d stays usable until
    // the erase below.
    d->ncDestroyed = true;
    --d->cls->windows;
    if (d->parent) {
      // Looked up in the map itself, so the child list is cleaned whatever state the parent is in.
      auto pit = T().windows.find(d->parent);
      if (pit != T().windows.end()) {
        auto& ch = pit->second->children;
        ch.erase(std::remove(ch.begin(), ch.end(), h), ch.end());
      }
    }
    auto& tl = T().topLevel;
    // Tested before the handle leaves the list, since only top-level windows were published for
    // other processes.
    if (std::find(tl.begin(), tl.end(), h) != tl.end()) platform::desktop::Withdraw(h);
    tl.erase(std::remove(tl.begin(), tl.end(), h), tl.end());
    // Frees the window, so d must not be used after this line.
    T().windows.erase(h);
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI IsWindow(HWND hWnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  return Find(hWnd) ? TRUE : FALSE;
}

// True for a descendant at any depth, but not for the window itself. Owners do not count.
PLATFORM_API BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = Find(hWnd);
  while (w && w->parent) {
    if (w->parent == hWndParent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

PLATFORM_API HWND WINAPI GetParent(HWND hWnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  // Only a popup reports its owner here. For an overlapped window with an owner the answer is
  // NULL, and GetWindow() with GW_OWNER gives it.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// Moves the handle from one sibling list to another, where it goes to the end. The style is left
// alone: WS_CHILD is neither set nor cleared, and rect keeps its numbers, which now count from the
// new parent.
PLATFORM_API HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWndChild);
  Window* p = hWndNewParent ? FindOrFail(hWndNewParent) : nullptr;
  if (!w || (hWndNewParent && !p)) return nullptr;
  HWND old = w->parent;
  if (old) {
    auto& ch = Find(old)->children;
    ch.erase(std::remove(ch.begin(), ch.end(), hWndChild), ch.end());
  } else {
    auto& tl = T().topLevel;
    tl.erase(std::remove(tl.begin(), tl.end(), hWndChild), tl.end());
  }
  if (p) {
    p->children.push_back(hWndChild);
    w->parent = hWndNewParent;
  } else {
    T().topLevel.push_back(hWndChild);
    w->parent = nullptr;
  }
  // A window that was top-level returns the desktop, so NULL means failure.
  return old ? old : GetDesktopWindow();
}

PLATFORM_API HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hwnd);
  if (!w) return nullptr;
  // Asks for the parent alone: a top-level window gives the desktop, even if it has an owner.
  if (gaFlags == GA_PARENT) return w->parent ? w->parent : GetDesktopWindow();
  HWND root = RootOf(hwnd);
  if (gaFlags == GA_ROOTOWNER) {
    // Climbs from owner to owner, for example from a message box over a dialog to the main window,
    // and stops where an owner is missing or no longer exists.
    Window* r = Find(root);
    while (r && r->owner && Find(r->owner)) r = Find(r->owner);
    return r ? r->handle : nullptr;
  }
  return root;
}

PLATFORM_API HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  if (!w) return nullptr;
  if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (uCmd == GW_OWNER) return w->owner;
  // Siblings are the parent's children or, without a parent, the top-level windows. For the list
  // A, B, C the next of A is B, and C has none.
  const std::vector<HWND>& sib = w->parent ? Find(w->parent)->children : T().topLevel;
  auto it = std::find(sib.begin(), sib.end(), hWnd);
  switch (uCmd) {
    case GW_HWNDFIRST: return sib.empty() ? nullptr : sib.front();
    case GW_HWNDLAST: return sib.empty() ? nullptr : sib.back();
    case GW_HWNDNEXT: return it == sib.end() || it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib.begin() || it == sib.end() ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// A fixed handle below the first one given out, so it matches no created window. It is not in the
// table and Find() fails on it, so MapWindowPoints() compares with it explicitly.
PLATFORM_API HWND WINAPI GetDesktopWindow(void) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x00010010)); }

PLATFORM_API BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  std::vector<HWND> all;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Without a parent the walk covers all windows of the process, each top-level one followed by
    // its descendants.
    if (!hWndParent)
      for (HWND h : T().topLevel) {
        all.push_back(h);
        Descendants(h, all);
      }
    else
      Descendants(hWndParent, all);
  }
  // The callback runs on a copy and without the lock, so it may create or destroy windows. Those
  // gone by their turn are skipped, and new ones are not visited. A callback that returns FALSE
  // ends the walk.
  for (HWND h : all)
    if (IsWindow(h) && !lpEnumFunc(h, lParam)) return FALSE;
  return TRUE;
}

PLATFORM_API BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  for (HWND h : TopLevelWindows())
    if (IsWindow(h) && !lpEnumFunc(h, lParam)) return FALSE;
  return TRUE;
}

PLATFORM_API BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam) {
  if (!lpfn) return FALSE;
  for (HWND h : TopLevelWindows()) {
    // A window destroyed since the copy was made gives thread 0, a number no window starts with,
    // so it does not match a real thread.
    DWORD thread = GetWindowThreadProcessId(h, nullptr);
    if (thread == dwThreadId && !lpfn(h, lParam)) return FALSE;
  }
  return TRUE;
}

// Searches the own windows first, then those published by other processes. The title must match
// exactly, including case, unlike the class name.
PLATFORM_API HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Class* cls = lpClassName ? FindClass(lpClassName, nullptr, true) : nullptr;
    for (HWND h : T().topLevel) {
      // A class unknown here can have no window here, but another process may still have one, so
      // the search goes on below.
      if (lpClassName && !cls) break;
      Window* w = Find(h);
      if (!w || (cls && w->cls != cls)) continue;
      if (lpWindowName && w->text != Text(lpWindowName)) continue;
      return h;
    }
  }
  // The top-level windows of the machine's other processes (by class name:
  // the class is theirs, registered in their process).
  if (lpClassName && IS_INTRESOURCE(lpClassName)) return nullptr;
  return platform::desktop::FoundElsewhere(lpClassName, lpWindowName) ? platform::desktop::kOtherProcessWindow
                                                                      : nullptr;
}

PLATFORM_API DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  if (!w) return 0;
  // The layer reports process 1 for each of its own windows.
  if (lpdwProcessId) *lpdwProcessId = 1;
  return w->thread;
}

PLATFORM_API int WINAPI GetDlgCtrlID(HWND hWnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

// ------------------------------------------------------------------- longs

PLATFORM_API LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  if (!w) return 0;
  switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    // Passed through LONG so that the sign is extended: a style with WS_POPUP, the highest bit,
    // comes back negative in a 64-bit result.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default:
      if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
        return v;
      }
      // Near the end of the extra bytes a 4-byte value may still fit where a pointer does not.
      // With 12 bytes and 64-bit pointers, offset 0 reads 8 bytes and offset 8 reads 4, extended
      // with its sign.
      if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG) <= w->extra.size()) {
        LONG v;
        std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// Plain values are exchanged under the lock. Styles are only read there and are written later,
// between two messages to the window.
PLATFORM_API LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR v) {
  DWORD oldStyle = 0, newStyle = 0;
  bool styleChanged = false;
  LONG_PTR old = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w) return 0;
    switch (nIndex) {
      case GWLP_WNDPROC: old = reinterpret_cast<LONG_PTR>(w->proc); w->proc = reinterpret_cast<WNDPROC>(v); break;
      case GWLP_HINSTANCE: old = reinterpret_cast<LONG_PTR>(w->instance); w->instance = reinterpret_cast<HINSTANCE>(v); break;
      case GWLP_ID: old = static_cast<LONG_PTR>(w->id); w->id = static_cast<UINT_PTR>(v); break;
      case GWLP_USERDATA: old = w->userData; w->userData = v; break;
      case GWLP_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(w->owner);
        // Changes the owner of a window without a parent; a child is moved with SetParent()
        // instead.
        if (!w->parent) w->owner = reinterpret_cast<HWND>(v);
        break;
      case GWL_STYLE:
      case GWL_EXSTYLE:
        oldStyle = nIndex == GWL_STYLE ? w->style : w->exStyle;
        old = static_cast<LONG>(oldStyle);
        newStyle = static_cast<DWORD>(v);
        styleChanged = true;
        break;
      default:
        if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
          std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
          std::memcpy(w->extra.data() + nIndex, &v, sizeof v);
        } else if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG) <= w->extra.size()) {
          LONG o, n = static_cast<LONG>(v);
          std::memcpy(&o, w->extra.data() + nIndex, sizeof o);
          std::memcpy(w->extra.data() + nIndex, &n, sizeof n);
          old = o;
        } else {
          SetLastError(ERROR_INVALID_INDEX);
          return 0;
        }
    }
  }
  if (styleChanged) {
    // Has the layout the style messages carry: the old style, then the new one.
    struct {
      DWORD styleOld, styleNew;
    } ss{oldStyle, newStyle};
    // The handler may change styleNew, which is why the value is stored from ss afterwards and not
    // from v.
    Send(hWnd, WM_STYLECHANGING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
    {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      Window* w = Find(hWnd);
      if (!w) return old;
      (nIndex == GWL_STYLE ? w->style : w->exStyle) = ss.styleNew;
    }
    Send(hWnd, WM_STYLECHANGED, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
  }
  return old;
}

// Keeps the lower 32 bits, enough for styles and ids but not for a 64-bit pointer.
PLATFORM_API LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) { return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex)); }
PLATFORM_API LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG v) {
  return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, v));
}

// -------------------------------------------------------------------- texts

PLATFORM_API BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The text goes through a message so that a control's procedure can react to it.
  // DefWindowProcW() does the storing for windows that pass it on.
  return Send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

PLATFORM_API int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  // Emptied first, so the caller has a terminated text even if the window is unknown or its
  // procedure does not answer.
  lpString[0] = 0;
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(Send(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

PLATFORM_API int WINAPI GetWindowTextLengthW(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(Send(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// --------------------------------------------------------------- properties

namespace {
// Compares a key with a stored name: atoms exactly, texts without regard to ASCII case. It has to
// build the atom form just as PropName() does.
bool SameProp(LPCWSTR key, const std::u16string& stored) {
  if (IS_INTRESOURCE(key)) return stored == u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(key)));
  return SameName(stored, Text(key));
}
std::u16string PropName(LPCWSTR key) {
  // An atom is stored as "#" and one character whose code is the atom: 0xC001 becomes two
  // characters, not the digits of the number.
  if (IS_INTRESOURCE(key)) return u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(key)));
  return Text(key);
}
}  // namespace

PLATFORM_API BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  if (!w || !lpString) return FALSE;
  // A name occurs once in the list, so setting it again replaces the handle and RemovePropW() need
  // not look further.
  for (auto& p : w->props)
    if (SameProp(lpString, p.first)) {
      p.second = hData;
      return TRUE;
    }
  w->props.emplace_back(PropName(lpString), hData);
  return TRUE;
}

PLATFORM_API HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w || !lpString) return nullptr;
  for (auto& p : w->props)
    if (SameProp(lpString, p.first)) return p.second;
  return nullptr;
}

PLATFORM_API HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w || !lpString) return nullptr;
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (SameProp(lpString, it->first)) {
      HANDLE h = it->second;
      w->props.erase(it);
      return h;
    }
  return nullptr;
}

PLATFORM_API int WINAPI EnumPropsW(HWND hWnd, PROPENUMPROCW lpEnumFunc) {
  std::vector<std::pair<std::u16string, HANDLE>> props;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w || !lpEnumFunc) return -1;
    // Copied so that the callback may set or remove properties during the walk.
    props = w->props;
  }
  // Stays -1 for a window without properties. Otherwise the result is the callback's last answer,
  // and 0 ends the walk early.
  int last = -1;
  for (auto& p : props) {
    last = lpEnumFunc(hWnd, p.first.c_str(), p.second);
    if (!last) break;
  }
  return last;
}

// ------------------------------------------------------------------ geometry

PLATFORM_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  if (!w || !lpRect) return FALSE;
  POINT o{0, 0};
  // A child's rect counts from its parent's client origin, a top-level window's from the screen,
  // so only the first is shifted.
  if (w->parent) o = ClientOriginOnScreen(w->parent);
  *lpRect = RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = FindOrFail(hWnd);
  if (!w || !lpRect) return FALSE;
  *lpRect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

PLATFORM_API BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (!FindOrFail(hWnd) || !lpPoint) return FALSE;
  POINT o = ClientOriginOnScreen(hWnd);
  lpPoint->x += o.x;
  lpPoint->y += o.y;
  return TRUE;
}

PLATFORM_API BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (!FindOrFail(hWnd) || !lpPoint) return FALSE;
  POINT o = ClientOriginOnScreen(hWnd);
  lpPoint->x -= o.x;
  lpPoint->y -= o.y;
  return TRUE;
}

// Shifts points from one client area to another by the difference of their screen origins; NULL or
// the desktop stands for the screen. From an origin of (113, 82) to one of (100, 50), the point
// (5, 5) becomes (18, 37).
PLATFORM_API int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  POINT a{0, 0}, b{0, 0};
  if (hWndFrom && hWndFrom != GetDesktopWindow()) {
    if (!FindOrFail(hWndFrom)) return 0;
    a = ClientOriginOnScreen(hWndFrom);
  }
  if (hWndTo && hWndTo != GetDesktopWindow()) {
    if (!FindOrFail(hWndTo)) return 0;
    b = ClientOriginOnScreen(hWndTo);
  }
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; lpPoints && i < cPoints; ++i) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  // The result may be 0 for two equal origins as well as for an unknown window, and the cleared
  // error lets the caller tell them apart.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}

// Moves, sizes, reorders, shows or hides a window. The new values are prepared, offered to the
// window, applied, and then reported. The window is looked up again after each round of messages,
// since a handler may destroy it.
PLATFORM_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    // The unused values are replaced by the current ones, so handlers see real numbers and the
    // assignment of rect below needs no special case.
    if (uFlags & SWP_NOMOVE) {
      wp.x = w->rect.left;
      wp.y = w->rect.top;
    }
    if (uFlags & SWP_NOSIZE) {
      wp.cx = w->rect.right - w->rect.left;
      wp.cy = w->rect.bottom - w->rect.top;
    }
  }
  // The handler may change the position and size in wp; they are read from there below.
  if (!(uFlags & SWP_NOSENDCHANGING)) Send(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  bool show = false, hide = false;
  HWND parent = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    parent = w->parent;
    if (parent && IsVisibleChain(hWnd)) {
      // The area being left is invalidated before rect changes, since afterwards the old place is
      // no longer known.
      RECT old = w->rect;
      InvalidateTree(parent, &old, true, false);
    }
    w->rect = RECT{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
    UpdateClient(*w);
    if (!(uFlags & SWP_NOZORDER)) {
      auto& sib = w->parent ? Find(w->parent)->children : T().topLevel;
      auto it = std::find(sib.begin(), sib.end(), hWnd);
      if (it != sib.end()) {
        sib.erase(it);
        // HWND_TOP puts the window at the front of the list, the end that GetWindow() reports as
        // GW_HWNDFIRST.
        if (hWndInsertAfter == HWND_TOP || hWndInsertAfter == HWND_TOPMOST)
          sib.insert(sib.begin(), hWnd);
        else if (hWndInsertAfter == HWND_BOTTOM || hWndInsertAfter == HWND_NOTOPMOST)
          sib.push_back(hWnd);
        else {
          auto after = std::find(sib.begin(), sib.end(), hWndInsertAfter);
          // The window goes directly behind the given one. If that is not a sibling, it goes to
          // the end.
          sib.insert(after == sib.end() ? sib.end() : after + 1, hWnd);
        }
      }
    }
    // Only a real change counts: showing a window that is already visible sends no WM_SHOWWINDOW.
    show = (uFlags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE);
    hide = (uFlags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE);
  }
  // Sent before the style bit changes, so the handler still sees the old state.
  if (show) Send(hWnd, WM_SHOWWINDOW, TRUE, 0);
  if (hide) Send(hWnd, WM_SHOWWINDOW, FALSE, 0);
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    if (show) w->style |= WS_VISIBLE;
    if (hide) w->style &= ~WS_VISIBLE;
    // The window no longer paints itself, so the parent must fill the place it occupied.
    if (hide && parent) InvalidateTree(parent, &w->rect, true, false);
    if (!(uFlags & SWP_NOREDRAW) && IsVisibleChain(hWnd)) InvalidateTree(hWnd, nullptr, true, true);
  }
  // DefWindowProcW() turns this into WM_SIZE and WM_MOVE, so a procedure that keeps the message to
  // itself does not get those two.
  Send(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

PLATFORM_API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

// Takes a point in client coordinates and looks at direct children only, hidden ones included; the
// first in the list wins. A point outside the client gives NULL, one on no child gives the parent.
PLATFORM_API HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT pt) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* p = FindOrFail(hWndParent);
  if (!p) return nullptr;
  RECT c{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
  if (!PtInRect(&c, pt)) return nullptr;
  for (HWND h : p->children) {
    Window* w = Find(h);
    if (w && PtInRect(&w->rect, pt)) return h;
  }
  return hWndParent;
}

PLATFORM_API HWND WINAPI WindowFromPoint(POINT pt) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // Top-level windows: the last created (or raised) is on top.
  const auto& tl = T().topLevel;
  for (auto it = tl.rbegin(); it != tl.rend(); ++it) {
    Window* w = Find(*it);
    if (!w || !(w->style & WS_VISIBLE) || !PtInRect(&w->rect, pt)) continue;
    HWND found = *it;
    // Goes down one level per turn, to the visible child under the point, until no child contains
    // it.
    for (;;) {
      Window* f = Find(found);
      POINT o = ClientOriginOnScreen(found);
      POINT local{pt.x - o.x, pt.y - o.y};
      HWND next = nullptr;
      for (HWND c : f->children) {
        Window* cw = Find(c);
        if (cw && (cw->style & WS_VISIBLE) && PtInRect(&cw->rect, local)) {
          // A group box lets clicks through to its siblings.
          next = c;
          // The search goes on after a group box, so a control inside its frame takes its place.
          // The box itself is the result only if no later sibling contains the point.
          if (!(cw->cls->name == u"Button" && (cw->style & 0xF) == 7)) break;
        }
      }
      if (!next) break;
      found = next;
    }
    return found;
  }
  return nullptr;
}

// The reverse of the client calculation: for a 200 by 100 client and WS_CAPTION it gives (-3, -22,
// 203, 103), and a menu moves the top up by another 19. A scroll bar is not included.
PLATFORM_API BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle) {
  if (!lpRect) return FALSE;
  RECT in = NonClientInsets(dwStyle, dwExStyle);
  lpRect->left -= in.left;
  lpRect->top -= in.top + (bMenu ? 19 : 0);
  lpRect->right += in.right;
  lpRect->bottom += in.bottom;
  return TRUE;
}

// --------------------------------------------------------------- rectangles

PLATFORM_API BOOL WINAPI SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rr, b};
  return TRUE;
}
PLATFORM_API BOOL WINAPI SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
PLATFORM_API BOOL WINAPI CopyRect(LPRECT d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
// Moves each edge outwards, so the width grows by twice dx; negative amounts shrink the rectangle.
PLATFORM_API BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
PLATFORM_API BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// A missing rectangle counts as empty, as does one whose edges are reversed.
PLATFORM_API BOOL WINAPI IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// The right and bottom edges lie outside, so two adjoining rectangles never both contain a point.
PLATFORM_API BOOL WINAPI PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
PLATFORM_API BOOL WINAPI IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // Computed in a local, so d may be one of the sources, as PlacementInRoot() uses it.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
PLATFORM_API BOOL WINAPI UnionRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // An empty rectangle adds nothing: the zero rectangle and (5, 5, 9, 9) give (5, 5, 9, 9),
  // without stretching to the origin.
  if (IsRectEmpty(a)) {
    *d = *b;
  } else if (IsRectEmpty(b)) {
    *d = *a;
  } else {
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(d);
}
PLATFORM_API BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// ------------------------------------------------------ show, enable, focus

PLATFORM_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  bool wasVisible;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
  }
  // Each command other than SW_HIDE just shows the window; no minimised or maximised state is
  // kept.
  bool show = nCmdShow != SW_HIDE;
  if (show != wasVisible)
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  if (!show) {
    HWND focus = GetFocus();
    // A hidden window must not keep the keyboard. The focus goes to its parent, or to nobody when
    // GetParent() gives NULL.
    if (focus && (focus == hWnd || IsChild(hWnd, focus))) SetFocus(GetParent(hWnd));
  }
  return wasVisible ? TRUE : FALSE;
}

PLATFORM_API BOOL WINAPI IsWindowVisible(HWND hWnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  return Find(hWnd) && IsVisibleChain(hWnd) ? TRUE : FALSE;
}

PLATFORM_API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  bool wasDisabled, change;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // True when the state really changes: a disabled window being enabled, or an enabled one being
    // disabled. Otherwise nothing is sent or repainted.
    change = wasDisabled == (bEnable != FALSE);
    if (change) {
      if (bEnable)
        w->style &= ~WS_DISABLED;
      else
        w->style |= WS_DISABLED;
    }
  }
  if (change) {
    if (!bEnable) {
      HWND focus = GetFocus();
      // A disabled window takes no input, so the focus is dropped if it lies in the window or
      // below it.
      if (focus == hWnd || IsChild(hWnd, focus)) SetFocus(nullptr);
    }
    Send(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    InvalidateTree(hWnd, nullptr, true, true);
  }
  return wasDisabled ? TRUE : FALSE;
}

PLATFORM_API BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = Find(hWnd);
  // Looks at the window's own bit, not at its ancestors; SetFocus() is the one that checks the
  // whole chain.
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Moves the keyboard focus and returns the window that had it. NULL can mean that nobody had it or
// that the request was refused.
PLATFORM_API HWND WINAPI SetFocus(HWND hWnd) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (hWnd && !FindOrFail(hWnd)) return nullptr;
    old = T().focus;
    if (old == hWnd) return old;
    if (hWnd) {
      // A disabled window anywhere up the chain refuses the focus, and nothing has been changed at
      // this point.
      for (Window* w = Find(hWnd); w; w = w->parent ? Find(w->parent) : nullptr)
        if (w->style & WS_DISABLED) return nullptr;
      HWND root = RootOf(hWnd);
      // The root becomes active along with the focus, but without the messages that
      // SetActiveWindow() sends.
      if (T().active != root) T().active = root;
    }
    T().focus = hWnd;
  }
  if (old && IsWindow(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  // The handler of WM_KILLFOCUS may have moved the focus elsewhere or destroyed this window, and
  // then it must not be told that it has the focus.
  if (hWnd && IsWindow(hWnd) && GetFocus() == hWnd) Send(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

PLATFORM_API HWND WINAPI GetFocus(void) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  return T().focus;
}

PLATFORM_API HWND WINAPI SetActiveWindow(HWND hWnd) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (hWnd && !FindOrFail(hWnd)) return nullptr;
    old = T().active;
    if (old == hWnd) return old;
    T().active = hWnd;
  }
  // The old window hears of the change first, and both messages name the other window. The table
  // is already updated, so GetActiveWindow() gives the new one in either handler.
  if (old && IsWindow(old)) {
    Send(old, WM_NCACTIVATE, FALSE, 0);
    Send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hWnd));
  }
  if (hWnd) {
    Send(hWnd, WM_NCACTIVATE, TRUE, 0);
    Send(hWnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  return old;
}

PLATFORM_API HWND WINAPI GetActiveWindow(void) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  return T().active;
}

PLATFORM_API BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  if (!IsWindow(hWnd)) return FALSE;
  // The root is activated, so a control's handle brings its whole window to the front role.
  SetActiveWindow(RootOf(hWnd));
  return TRUE;
}

PLATFORM_API HWND WINAPI GetForegroundWindow(void) { return GetActiveWindow(); }

PLATFORM_API HWND WINAPI SetCapture(HWND hWnd) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (hWnd && !Find(hWnd)) return nullptr;
    old = T().capture;
    T().capture = hWnd;
  }
  // The loser is told who takes over. Setting the capture again for the same window sends nothing.
  if (old && old != hWnd && IsWindow(old)) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return old;
}

PLATFORM_API BOOL WINAPI ReleaseCapture(void) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    old = T().capture;
    // Cleared before the message, so a handler that asks for the capture finds none and may take
    // it anew.
    T().capture = nullptr;
  }
  if (old && IsWindow(old)) Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

PLATFORM_API HWND WINAPI GetCapture(void) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  return T().capture;
}

// ------------------------------------------------------------ DefWindowProc

PLATFORM_API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      std::lock_guard<std::recursive_mutex> lock(Lock());
      Window* w = Find(hWnd);
      if (w && cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCPAINT:
      DrawNonClient(hWnd);
      return 0;
    case WM_NCCALCSIZE:
      return 0;
    case WM_NCACTIVATE:
      return TRUE;
    case WM_SETICON: {
      HICON old;
      {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Window* w = Find(hWnd);
        if (!w) return 0;
        // A reference into the window, so that reading the old icon and storing the new one work
        // on the same field. It is used only under the lock.
        HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
        old = slot;
        slot = reinterpret_cast<HICON>(lParam);
      }
      if (IsWindowVisible(hWnd)) RedrawWindow(hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      Window* w = Find(hWnd);
      if (!w) return 0;
      // ICON_SMALL2: the small icon, else the large one.
      HICON h = wParam == ICON_BIG ? w->bigIcon : wParam == ICON_SMALL ? w->smallIcon
                                                                       : (w->smallIcon ? w->smallIcon : w->bigIcon);
      return reinterpret_cast<LRESULT>(h);
    }
    case WM_SETTEXT: {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      Window* w = Find(hWnd);
      if (!w) return FALSE;
      w->text = Text(reinterpret_cast<LPCWSTR>(lParam));
      // Keeps the title that other processes search for up to date; children were never published.
      if (!w->parent && !(w->style & WS_CHILD)) platform::desktop::Publish(hWnd, w->cls->name, w->text);
      InvalidateTree(hWnd, nullptr, true, false);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      // A size of 0 is refused here, because wParam - 1 below would wrap to a huge number.
      if (!buf || wParam == 0) return 0;
      std::lock_guard<std::recursive_mutex> lock(Lock());
      Window* w = Find(hWnd);
      if (!w) return 0;
      size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      std::copy_n(w->text.data(), n, buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      Window* w = Find(hWnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Begin and end mark the area as painted, as Win32 defines them; without the pair the window
      // would keep asking for painting.
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Window* w = Find(hWnd);
        if (!w) return 0;
        brush = w->cls->wc.hbrBackground;
      }
      // 0 tells the sender that the background was not erased.
      if (!brush) return 0;
      // A small value is not a brush handle but a system colour plus one, so that colour 0 differs
      // from no brush. The dialog class passes COLOR_BTNFACE + 1, and the 1 is taken off again
      // here.
      if (reinterpret_cast<ULONG_PTR>(brush) <= COLOR_INFOBK + 1)
        brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<ULONG_PTR>(brush)) - 1);
      RECT rc;
      GetClientRect(hWnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      // When both flags are set, as in a call from ShowWindow(), size and place are unchanged and
      // nothing is sent.
      if (wp && (!(wp->flags & SWP_NOSIZE) || !(wp->flags & SWP_NOMOVE))) SendSizeMove(hWnd);
      return 0;
    }
    // These climb from child to parent: each parent that passes the message on brings it back
    // here, until a window without WS_CHILD ends the climb.
    case WM_CONTEXTMENU:
    case WM_HELP:
    case WM_MOUSEWHEEL: {
      HWND parent = nullptr;
      {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Window* w = Find(hWnd);
        if (w && (w->style & WS_CHILD)) parent = w->parent;
      }
      if (parent) return Send(parent, Msg, Msg == WM_CONTEXTMENU ? wParam : wParam, lParam);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_F1) {
        // The window asks itself first; if it does not handle WM_HELP, the case above hands it to
        // the parent.
        HELPINFO hi{sizeof(HELPINFO), HELPINFO_WINDOW, GetDlgCtrlID(hWnd), hWnd, 0, {0, 0}};
        Send(hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
      }
      return 0;
    case WM_RBUTTONUP: {
      // The macros keep the sign, since coordinates may be negative during a capture.
      // WM_CONTEXTMENU carries screen coordinates, hence the conversion.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hWnd, &p);
      Send(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_SETCURSOR:
    case WM_GETDLGCODE:
    case WM_GETFONT:
      return 0;
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT wr, bar;
      if (GetWindowRect(hWnd, &wr) && WindowScrollBarRect(hWnd, bar)) {
        // The bar's rectangle counts from the window's corner, while the point is on the screen.
        OffsetRect(&bar, wr.left, wr.top);
        if (PtInRect(&bar, p)) return HTVSCROLL;
      }
      return HTCLIENT;
    }
    case WM_NCLBUTTONDOWN:
      // A press on the vertical scroll bar scrolls the window by its part:
      // an arrow a line, the track a page.
      if (wParam == HTVSCROLL) {
        RECT wr, bar;
        if (!GetWindowRect(hWnd, &wr) || !WindowScrollBarRect(hWnd, bar)) return 0;
        // Turns the screen position into a distance from the bar's top: y 130, with the window at
        // 100 and the bar 22 below that, gives 8.
        const WORD code = WindowScrollBarCode(hWnd, bar.bottom - bar.top, GET_Y_LPARAM(lParam) - wr.top - bar.top);
        if (code == SB_ENDSCROLL) return 0;
        Send(hWnd, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
        // One press makes one step, and this message closes it, as a handler expects after a
        // scroll.
        Send(hWnd, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
      }
      return 0;
    case WM_PRINTCLIENT:
      return 0;
    default:
      return 0;
  }
}

// Calls the procedure directly, with no lookup of the window. It is how a subclass passes a
// message to the procedure it replaced.
PLATFORM_API LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!lpPrevWndFunc) return 0;
  return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}
