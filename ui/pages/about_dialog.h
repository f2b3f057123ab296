// The About dialog (template 1800), opened from the Setup page and the
// device options page: the driver's version text and notice line (strings
// 2100 and 2108 of the plug-in's own string table), the model line (string
// 2001 of the string library with the model's name) and the logo.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

// The logo's bitmaps in the dialog library (new logo, the usual one).
#define IDB_ABOUT_NEW_LOGO 4
#define IDB_ABOUT_LOGO 1

void FillAboutTexts(HWND dialog, SheetContext* sheet);

DRIVER_EXPORT INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
