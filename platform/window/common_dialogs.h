// The message box, the common dialogs (colour, font, file names), help and
// ShellExecuteW. Nothing is shown: each call is recorded (see
// PlatformGetRecordedCalls) and answered from the queue of answers that the
// caller's script (a test or a tool) filled with PlatformQueueAnswer; a call
// without a queued answer is answered as a person who cancels:
// MessageBoxW IDCANCEL (IDOK for a box with an OK button only, IDNO for
// Yes/No), the common dialogs FALSE with no extended error.
#pragma once

#include "platform/gdi/dc_types.h"
#include "platform/window/window.h"

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

PLATFORM_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

// ---------------------------------------------------------------- ChooseColor
typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef struct tagCHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
} CHOOSECOLORW, *LPCHOOSECOLORW;
static_assert(sizeof(CHOOSECOLORW) == 72);
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100
// An answer: the colour chosen (the custom colours kept).
PLATFORM_API BOOL WINAPI ChooseColorW(LPCHOOSECOLORW lpcc);

// ----------------------------------------------------------------- ChooseFont
typedef UINT_PTR(CALLBACK* LPCFHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef struct tagCHOOSEFONTW {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LPLOGFONTW lpLogFont;
  INT iPointSize;
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  LPCFHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  HINSTANCE hInstance;
  LPWSTR lpszStyle;
  WORD nFontType;
  WORD ___MISSING_ALIGNMENT__;
  INT nSizeMin;
  INT nSizeMax;
} CHOOSEFONTW, *LPCHOOSEFONTW;
static_assert(sizeof(CHOOSEFONTW) == 104);
#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_SHOWHELP 0x00000004L
#define CF_INITTOLOGFONTSTRUCT 0x00000040L
#define CF_EFFECTS 0x00000100L
#define CF_TTONLY 0x00040000L
// nFontType bits.
#define BOLD_FONTTYPE 0x0100
#define ITALIC_FONTTYPE 0x0200
#define REGULAR_FONTTYPE 0x0400
#define SCREEN_FONTTYPE 0x2000
#define PRINTER_FONTTYPE 0x4000
#define SIMULATED_FONTTYPE 0x8000
#define CF_LIMITSIZE 0x00002000L
#define CF_NOSCRIPTSEL 0x00800000L
// An answer: the face name and the point size (the LOGFONTW's height as
// -size * 96 / 72); the other LOGFONTW fields kept.
PLATFORM_API BOOL WINAPI ChooseFontW(LPCHOOSEFONTW lpcf);

// ---------------------------------------------------------- file name dialogs
typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;
static_assert(sizeof(OPENFILENAMEW) == 152);
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000
#define FNERR_BUFFERTOOSMALL 0x3003
// An answer: the full file name, copied into lpstrFile (FALSE with
// FNERR_BUFFERTOOSMALL from CommDlgExtendedError when it does not fit).
PLATFORM_API BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn);
PLATFORM_API BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn);
PLATFORM_API DWORD WINAPI CommDlgExtendedError(void);

// ----------------------------------------------------------------------- help
#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_INDEX 0x0003L
#define HELP_CONTENTS 0x0003L
#define HELP_HELPONHELP 0x0004L
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_FINDER 0x000bL
#define HELP_WM_HELP 0x000cL
#define HELP_CONTEXTMENU 0x000aL
#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012
// Recorded; TRUE (HtmlHelpW: a help window handle) unless an answer of 0 is
// queued. HELP_WM_HELP and HELP_CONTEXTMENU record the topic the help
// program pops up for the window: "control ID: context N" from the {control
// id, context} table in dwData (ended by 0, 0), or "control ID: no context".
PLATFORM_API BOOL WINAPI WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
PLATFORM_API HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);

// ---------------------------------------------------------------- ShellExecute
#define SW_SHOWNORMAL_EXEC 1
// Recorded, nothing runs; the queued answer (default 42, "success") as the
// result handle.
PLATFORM_API HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                           LPCWSTR lpDirectory, INT nShowCmd);

// ---------------------------------------------------------------- the script
#define PLATFORM_ANSWER_MESSAGEBOX 1
#define PLATFORM_ANSWER_COLOR 2
#define PLATFORM_ANSWER_FONT 3
#define PLATFORM_ANSWER_FILE 4
#define PLATFORM_ANSWER_HELP 5
#define PLATFORM_ANSWER_SHELL 6
// Queues the answer of the next call of that kind: a MessageBoxW result, a
// colour (0x00BBGGRR; value -1 cancels), a font (value the point size, text
// the face; 0 cancels), a file name (text; NULL cancels), the help or the
// shell result.
PLATFORM_API void PlatformQueueAnswer(int kind, LONG_PTR value, LPCWSTR text);
PLATFORM_API void PlatformClearAnswers(void);
// The recorded calls, one line each ("MessageBoxW caption|text|0x30 -> 1"),
// joined by '\n'; the count of characters written (with the terminator) or
// needed. PlatformClearRecordedCalls empties the record.
PLATFORM_API DWORD PlatformGetRecordedCalls(LPWSTR buffer, DWORD count);
PLATFORM_API void PlatformClearRecordedCalls(void);
// The count of MessageBeep calls so far.
PLATFORM_API DWORD PlatformBeepCount(void);
