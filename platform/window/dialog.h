// The dialog manager: dialog templates (DLGTEMPLATE and DLGTEMPLATEEX),
// dialog units, modal and modeless dialogs, the dialog-item calls and
// IsDialogMessageW's keyboard interface.
//
// A dialog's procedure is called by DefDlgProcW, the window procedure of
// the dialog class (WC_DIALOG, "#32770"); what it answers FALSE to gets the
// dialog's default handling. Creation follows the platform: the dialog
// window (hidden), WM_SETFONT when the template names a font, each control
// in template order (WM_SETFONT to each), WM_INITDIALOG (wParam the first
// tab stop, which gets the focus when the procedure answers TRUE), then
// the dialog is shown when its template has WS_VISIBLE (a modal dialog is
// shown in any case).
//
// Dialog units: x = dlu * base width / 4, y = dlu * base height / 8, the base
// units being the dialog font's average character width and height
// (GetTextMetricsW), or 8 x 16 for a template without a font.
//
// The modal loop reads the thread's queue through IsDialogMessageW. When the
// queue is empty it asks the idle hook (PlatformSetIdleHook) to act; when
// there is none or it does nothing, the dialog ends with the scripted result
// (PlatformSetDialogResult) or, without one, with -1 and
// ERROR_NOT_SUPPORTED: nobody is there to answer it.
#pragma once

#include <string>
#include <vector>

#include "platform/window/window.h"

typedef INT_PTR(CALLBACK* DLGPROC)(HWND hwndDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// Dialog styles.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Dialog messages and WM_GETDLGCODE answers.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
#define DC_HASDEFID 0x534B
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// The fixed heads of the templates, packed on 2-byte boundaries as the
// platform lays them out. The menu, class and title fields (and the font
// when the style has DS_SETFONT) follow the head; the items follow, each on
// a 4-byte boundary.
#pragma pack(push, 2)
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  SHORT x;
  SHORT y;
  SHORT cx;
  SHORT cy;
} DLGTEMPLATE;
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  SHORT x;
  SHORT y;
  SHORT cx;
  SHORT cy;
  WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)
typedef DLGTEMPLATE* LPDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);

namespace platform {

// A name or ordinal field of a template: `ordinal` when it was 0xFFFF + id.
struct TemplateName {
  bool present = false;
  bool isOrdinal = false;
  WORD ordinal = 0;
  std::u16string text;
};

struct DialogItem {
  DWORD helpId = 0, style = 0, exStyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  TemplateName cls;   // ordinals 0x80 button ... 0x85 combo box
  TemplateName title;
  std::vector<BYTE> extra;  // creation data, handed to WM_CREATE
};

struct DialogTemplate {
  bool extended = false;
  DWORD helpId = 0, style = 0, exStyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  TemplateName menu, cls;
  std::u16string title;
  bool hasFont = false;
  WORD pointSize = 0, weight = 0;
  BYTE italic = 0, charSet = 0;
  std::u16string face;
  std::vector<DialogItem> items;
};

// Reads a template of `size` bytes; FALSE for one that does not fit in
// them or is not a template (a wrong DLGTEMPLATEEX version, more than 65535
// items).
ZD_EXPORT bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& out);
// The system class name of an item's class ordinal; empty for others.
ZD_EXPORT std::u16string ItemClassName(WORD ordinal);

}  // namespace platform

// ---------------------------------------------------------------- dialogs
PLATFORM_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                            DLGPROC lpDialogFunc, LPARAM dwInitParam);
// -1 with ERROR_INVALID_PARAMETER for a NULL or unreadable template. The
// template in memory is read as far as it says it reaches.
PLATFORM_API INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate,
                                                    HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
PLATFORM_API HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                            DLGPROC lpDialogFunc, LPARAM dwInitParam);
PLATFORM_API HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate,
                                                    HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Marks the dialog ended with nResult (the last call wins); a modal dialog
// is hidden and its loop returns nResult. FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a handle that is no dialog.
PLATFORM_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
PLATFORM_API LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
PLATFORM_API BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
PLATFORM_API HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
PLATFORM_API HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

// ------------------------------------------------------------ dialog items
PLATFORM_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
PLATFORM_API BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
PLATFORM_API UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
PLATFORM_API BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// Leading blanks, a '-' when signed, digits to the end (trailing blanks
// allowed); *lpTranslated FALSE and 0 for anything else or an overflow.
PLATFORM_API UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
PLATFORM_API BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
PLATFORM_API BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
PLATFORM_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
PLATFORM_API LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);

// ------------------------------------------------------------- test hooks
// With scripted TRUE, a modal dialog that nobody ends answers result (until
// the script is cleared with scripted FALSE).
PLATFORM_API void PlatformSetDialogResult(BOOL scripted, INT_PTR result);
// The instance and template of the last dialog created in this process
// (NULL for both before the first); FALSE before the first.
PLATFORM_API BOOL PlatformGetLastDialog(HINSTANCE* instance, LPCDLGTEMPLATEW* dialogTemplate);
