// Modal dialogs from in-memory templates: the least of the dialog manager
// the driver's resource libraries need while there is no windowing layer.
//
// PROVISIONAL. No window is created and no message loop runs: a dialog is a
// window handle that lives for one DialogBoxIndirectParamW call. The call
// sends the dialog procedure one WM_INITDIALOG message (lParam = the
// caller's parameter, wParam 0) and answers what the procedure passed to
// EndDialog during that message. A procedure that does not end the dialog
// there answers the value a test scripted with PlatformSetDialogResult, and
// without one the dialog cannot run: -1 with ERROR_NOT_SUPPORTED. The
// windowing layer replaces this with real dialogs, keeping the names, the
// types and the results.
#pragma once

#include "platform/types.h"

#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111

#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif

typedef INT_PTR(CALLBACK* DLGPROC)(HWND hwndDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The fixed head of a dialog template, packed on 2-byte boundaries as the
// platform lays it out. The menu, class and title fields and the item
// templates follow it in the resource.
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
#pragma pack(pop)
typedef DLGTEMPLATE* LPDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
static_assert(sizeof(DLGTEMPLATE) == 18);

// Runs the dialog described above. -1 with ERROR_INVALID_PARAMETER for a
// NULL template. dlgProc may be NULL (nothing ends the dialog then).
PLATFORM_API INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate,
                                                    HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Ends a running dialog with nResult (the last call during the dialog wins).
// FALSE with ERROR_INVALID_WINDOW_HANDLE for a handle that is no running
// dialog.
PLATFORM_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);

// Test hooks. With scripted TRUE, a dialog whose procedure does not end it
// answers result (until the script is cleared with scripted FALSE).
PLATFORM_API void PlatformSetDialogResult(BOOL scripted, INT_PTR result);
// The instance and template of the last dialog DialogBoxIndirectParamW ran
// in this process (NULL for both before the first); FALSE before the first.
PLATFORM_API BOOL PlatformGetLastDialog(HINSTANCE* instance, LPCDLGTEMPLATEW* dialogTemplate);
