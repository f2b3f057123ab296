// The Support page of the document property sheet, for models whose
// capability section names both a support web address ("AskVekURL") and a
// support resource library ("AskVekRES"). The page's template (800), icon
// (1102), picture (1100) and logo (1003) come from that library; its one
// button (1002) opens the model's support address with the shell. Only
// http and https addresses are opened: any other address (a file, a
// program, another scheme) read from the capability file is refused.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"

#define IDI_SUPPORT_PAGE 1102
#define IDB_SUPPORT_PICTURE 1100
#define IDB_SUPPORT_LOGO 1003
#define HELP_SUPPORT_PAGE 1000

inline constexpr int kSupportUrlChars = 522;
inline constexpr int kSupportLibraryChars = 520;
inline constexpr int kSupportSectionChars = 512;

// The model's support address and library name from its capability
// section; FALSE (both "") when the capability file or the section cannot
// be found.
BOOL ReadSupportKeys(HANDLE printer, LPCWSTR driverName, LPWSTR url, LPWSTR library);
// TRUE for an address the support button may hand to the shell: one that
// begins with "http://" or "https://" (in any case) and has something
// after it.
BOOL IsSupportWebAddress(LPCWSTR url);
// The support button: reads the address anew and opens it; FALSE when
// there is none or it was refused.
BOOL OpenSupportAddress(HWND page, SheetContext* sheet);

void DrawSupportPicture(HWND page);
void DrawTransparentBitmap(HWND page);

DRIVER_EXPORT INT_PTR CALLBACK SupportPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
