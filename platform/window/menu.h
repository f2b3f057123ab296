// Pop-up menus: built item by item, shown by TrackPopupMenu. The layer has
// no menu bar; a menu is a list of items (text, id, state) and a pop-up
// shows no window: the item the person picks comes from the script's queue
// (PlatformQueueAnswer with PLATFORM_ANSWER_MENU, the item id; 0 or none
// queued dismisses the menu), and every TrackPopupMenu call is recorded
// ("TrackPopupMenu x,y|1-UP,-,2-UP* -> 61"; '-' a separator, '*' a checked
// item, '~' a grayed or disabled one).
//
// The owner sees the platform's sequence: WM_ENTERMENULOOP (wParam TRUE),
// WM_INITMENUPOPUP (the menu, position 0), WM_MENUSELECT of the chosen item
// (none when dismissed), WM_MENUSELECT (0, 0xFFFF: the menu closes),
// WM_UNINITMENUPOPUP, WM_EXITMENULOOP (TRUE); then, unless TPM_RETURNCMD or TPM_NONOTIFY, the
// chosen item's WM_COMMAND (wParam its id, notification 0; lParam 0) is
// posted to the owner, so it arrives after TrackPopupMenu has returned. A
// separator, a grayed or disabled item or an id the menu lacks counts as
// a dismissal.
#pragma once

#include "platform/window/window.h"

#define MF_STRING 0x00000000L
#define MF_ENABLED 0x00000000L
#define MF_UNCHECKED 0x00000000L
#define MF_BYCOMMAND 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

#define WM_UNINITMENUPOPUP 0x0125

#define PLATFORM_ANSWER_MENU 7

PLATFORM_API HMENU WINAPI CreatePopupMenu(void);
PLATFORM_API HMENU WINAPI CreateMenu(void);
// Destroys the menu and the pop-ups it holds (MF_POPUP items).
PLATFORM_API BOOL WINAPI DestroyMenu(HMENU hMenu);
PLATFORM_API BOOL WINAPI IsMenu(HMENU hMenu);
// uIDNewItem is the item id, or the pop-up's HMENU with MF_POPUP.
PLATFORM_API BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
// The previous check state (MF_CHECKED or 0), -1 when there is no such item.
PLATFORM_API DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
// The previous state (MF_GRAYED | MF_DISABLED bits), -1 without the item.
PLATFORM_API BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
PLATFORM_API int WINAPI GetMenuItemCount(HMENU hMenu);
// -1 for a pop-up item or a position outside the menu; 0 for a separator.
PLATFORM_API UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos);
// The item's flags (MF_CHECKED, MF_GRAYED, MF_SEPARATOR, ...), -1 without it.
PLATFORM_API UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
PLATFORM_API int WINAPI GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
PLATFORM_API HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos);
// x, y in screen coordinates. Without TPM_RETURNCMD: TRUE (also when the
// menu is dismissed), FALSE for a bad menu or owner. With it: the chosen
// id, 0 when dismissed.
PLATFORM_API BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                                        const RECT* prcRect);
