// Pop-up menus and TrackPopupMenu (see menu.h).
#include "platform/window/menu.h"

#include <map>
#include <string>
#include <vector>

#include "platform/window/internal.h"

namespace {

// Keeps menus as item lists in one process-wide map from handle to Menu and plays out a pop-up
// without drawing one. Menus are created empty, filled by AppendMenuW and looked up through
// FindMenu and FindItem. Those two return pointers into the map and its vectors, so the caller
// must hold Lock() for as long as it uses them. A pop-up item stores the handle of another menu,
// so a menu tree is a set of separate map entries. TrackPopupMenu ties it together: it writes down
// the items, sends the owner its messages and resolves the scripted choice.
struct Item {
  UINT flags = 0;  // MF_* state and kind bits
  UINT_PTR id = 0; // command id, or the pop-up's handle with MF_POPUP
  std::u16string text;
};

struct Menu {
  std::vector<Item> items;
};

// The map is allocated once and not destroyed, so calls made while static objects are being torn
// down at exit still find it intact.
std::map<uintptr_t, Menu>& Menus() {
  static auto* m = new std::map<uintptr_t, Menu>();
  return *m;
}
// The next handle to give out. DestroyMenu does not return handles to it, so an old handle does
// not soon name a new menu.
uintptr_t g_nextMenu = 0x6D000010;

// Sets the last error itself when the handle is unknown, so callers just return their failure
// value.
Menu* FindMenu(HMENU h) {
  auto it = Menus().find(reinterpret_cast<uintptr_t>(h));
  if (it == Menus().end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return &it->second;
}

// The item by id (searching pop-ups too) or by position; NULL without it.
Item* FindItem(HMENU h, UINT which, UINT flags, int depth = 0) {
  Menu* m = FindMenu(h);
  // The depth limit ends the search when pop-ups contain each other. AppendMenuW refuses a menu
  // inside itself, but A in B and B in A can be built.
  if (!m || depth > 8) return nullptr;
  // A position counts within this menu alone; the search does not go down into pop-ups.
  if (flags & MF_BYPOSITION) return which < m->items.size() ? &m->items[which] : nullptr;
  for (Item& it : m->items) {
    // A pop-up's id is a handle, so it is not compared with the wanted command id; its items are
    // searched instead. The first match in item order wins when ids repeat.
    if (it.flags & MF_POPUP) {
      if (Item* sub = FindItem(reinterpret_cast<HMENU>(it.id), which, flags, depth + 1)) return sub;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == which) {
      return &it;
    }
  }
  return nullptr;
}

HMENU NewMenu() {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  uintptr_t h = g_nextMenu;
  g_nextMenu += 0x10;
  Menus()[h] = Menu{};
  return reinterpret_cast<HMENU>(h);
}

std::u16string Num(long long v) {
  std::string s = std::to_string(v);
  // Digits and the minus sign are plain ASCII, so widening each char gives correct UTF-16.
  return std::u16string(s.begin(), s.end());
}

}  // namespace

PLATFORM_API HMENU WINAPI CreatePopupMenu(void) { return NewMenu(); }
PLATFORM_API HMENU WINAPI CreateMenu(void) { return NewMenu(); }

PLATFORM_API BOOL WINAPI IsMenu(HMENU hMenu) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  return Menus().count(reinterpret_cast<uintptr_t>(hMenu)) ? TRUE : FALSE;
}

PLATFORM_API BOOL WINAPI DestroyMenu(HMENU hMenu) {
  // The sub-menu handles are copied out first, because erasing the menu also frees the items that
  // hold them.
  std::vector<HMENU> subs;
  {
    std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
    Menu* m = FindMenu(hMenu);
    if (!m) return FALSE;
    for (const Item& it : m->items)
      if (it.flags & MF_POPUP) subs.push_back(reinterpret_cast<HMENU>(it.id));
    // The entry goes before the pop-ups are destroyed. When menus contain each other, the way back
    // finds this handle gone and stops.
    Menus().erase(reinterpret_cast<uintptr_t>(hMenu));
  }
  for (HMENU s : subs) DestroyMenu(s);
  return TRUE;
}

PLATFORM_API BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  Menu* m = FindMenu(hMenu);
  if (!m) return FALSE;
  // A pop-up must already exist and may not be the menu it is added to. The menu is left unchanged
  // on failure.
  if ((uFlags & MF_POPUP) && (!Menus().count(uIDNewItem) || uIDNewItem == reinterpret_cast<uintptr_t>(hMenu))) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  Item it;
  // Only state and kind bits are stored; MF_BYPOSITION and others are dropped, so GetMenuState
  // reports just these.
  it.flags = uFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
  it.id = (uFlags & MF_SEPARATOR) ? 0 : uIDNewItem;
  // A value that is really a small integer in a pointer must not be read as a string; the item
  // then has empty text.
  if (!(uFlags & MF_SEPARATOR) && lpNewItem && !IS_INTRESOURCE(lpNewItem)) it.text = lpNewItem;
  m->items.push_back(std::move(it));
  return TRUE;
}

PLATFORM_API DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  // uCheck plays two parts: its MF_BYPOSITION bit decides how the item is found, its MF_CHECKED
  // bit is the new state.
  Item* it = FindItem(hMenu, uIDCheckItem, uCheck);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~static_cast<UINT>(MF_CHECKED)) | (uCheck & MF_CHECKED);
  return old;
}

PLATFORM_API BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  Item* it = FindItem(hMenu, uIDEnableItem, uEnable);
  if (!it) return -1;
  BOOL old = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
  // Both bits are replaced together. An item that is grayed (1) and gets uEnable 0 returns 1 and
  // is enabled afterwards.
  it->flags = (it->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return old;
}

PLATFORM_API int WINAPI GetMenuItemCount(HMENU hMenu) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  Menu* m = FindMenu(hMenu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

PLATFORM_API UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  Menu* m = FindMenu(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return static_cast<UINT>(-1);
  const Item& it = m->items[static_cast<size_t>(nPos)];
  if (it.flags & MF_POPUP) return static_cast<UINT>(-1);
  return static_cast<UINT>(it.id);
}

PLATFORM_API UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  Item* it = FindItem(hMenu, uId, uFlags);
  return it ? it->flags : static_cast<UINT>(-1);
}

PLATFORM_API int WINAPI GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  Item* it = FindItem(hMenu, uIDItem, flags);
  if (!it) return 0;
  int n = static_cast<int>(it->text.size());
  // Without a buffer the full text length comes back, so a caller can ask for the size first and
  // then pass length + 1.
  if (!lpString || cchMax <= 0) return n;
  // Leaves room for the closing zero: "Open" with cchMax 3 gives "Op" and returns 2.
  n = std::min(n, cchMax - 1);
  std::copy(it->text.begin(), it->text.begin() + n, lpString);
  lpString[n] = 0;
  return n;
}

PLATFORM_API HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  Menu* m = FindMenu(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return nullptr;
  const Item& it = m->items[static_cast<size_t>(nPos)];
  return (it.flags & MF_POPUP) ? reinterpret_cast<HMENU>(it.id) : nullptr;
}

PLATFORM_API BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                                        const RECT* prcRect) {
  (void)nReserved;
  (void)prcRect;
  // The items are written down before any message goes out, so changes the owner makes on
  // WM_INITMENUPOPUP do not appear in this text.
  std::u16string shown;
  {
    // The lock is held only while the items are read and is released before the owner's procedure
    // is called below.
    std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
    Menu* m = FindMenu(hMenu);
    if (!m) return FALSE;
    for (const Item& it : m->items) {
      if (!shown.empty()) shown += u',';
      if (it.flags & MF_SEPARATOR) {
        shown += u'-';
        continue;
      }
      shown += it.text;
      // The marks follow the text in a fixed order, so a checked, grayed pop-up "Sub" reads
      // "Sub*~>".
      if (it.flags & MF_CHECKED) shown += u'*';
      if (it.flags & (MF_GRAYED | MF_DISABLED)) shown += u'~';
      if (it.flags & MF_POPUP) shown += u'>';
    }
  }
  // A bad owner fails before any message is sent, any answer is taken or the call is recorded.
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SendMessageW(hWnd, WM_ENTERMENULOOP, TRUE, 0);
  SendMessageW(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
  LONG_PTR wanted = 0;
  UINT chosen = 0;
  if (platform::wnd::TakeScriptAnswer(PLATFORM_ANSWER_MENU, wanted) && wanted > 0) {
    std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
    // The item is looked up only now, after the owner has handled WM_INITMENUPOPUP, so an item it
    // has just grayed cannot be chosen and one it has just enabled can.
    Item* it = FindItem(hMenu, static_cast<UINT>(wanted), MF_BYCOMMAND);
    if (it && !(it->flags & (MF_GRAYED | MF_DISABLED))) chosen = static_cast<UINT>(it->id);
  }
  if (chosen) SendMessageW(hWnd, WM_MENUSELECT, MAKEWPARAM(chosen, 0), reinterpret_cast<LPARAM>(hMenu));
  SendMessageW(hWnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  SendMessageW(hWnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
  SendMessageW(hWnd, WM_EXITMENULOOP, TRUE, 0);
  platform::wnd::RecordCall(u"TrackPopupMenu " + Num(x) + u"," + Num(y) + u"|" + shown + u" -> " + Num(chosen));
  // With TPM_RETURNCMD the id itself is the result and no WM_COMMAND is posted.
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && !(uFlags & TPM_NONOTIFY)) PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}
