// The overlay dialogs of the document sheet: the overlay dialog (template
// 1300, opened from the Job Options page) chooses up to four of the defined
// overlays for the job (OverlaySlots) and sets the overlay mode (check box
// 1310); the define dialog (template 1400) adds, changes and deletes the
// defined overlays and writes them to the driver settings INI at its OK;
// the test print sends a one-page job of one overlay to the printer.
//
// Both dialogs run modally on the property sheet's thread with the
// SheetContext as their parameter.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/overlay_store.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

// Help contexts.
#define HELP_OVERLAY_DIALOG 5171
#define HELP_DEFINE_DIALOG 5225

// The test print's document name and its PASSTHROUGH bytes: the 16-bit
// count 2 followed by ESC ESC.
#define OVERLAY_TEST_DOC_NAME u"Overlay Test Print"
inline constexpr int kOverlayTestEscape = 19;  // PASSTHROUGH
inline constexpr WORD kOverlayTestMode = 2;

// The sheet's overlay list into a list view: all 1 every defined overlay in
// list order, all 0 the chosen ones in slot order.
void FillOverlayList(HWND dialog, SheetContext* sheet, INT listId, INT all);
// The two columns, unless the list view has its first column already.
void AddOverlayColumns(HWND dialog, SheetContext* sheet, INT listId);
// The item of the overlay with that id: selected, focused and shown.
void SelectOverlayItem(HWND dialog, INT listId, DWORD id);

// The form numbers as the define dialog takes them: 0 with text rewritten
// as the numbers separated by commas, else the message id of the fault.
UINT NormalizeFormNumbers(LPWSTR text, DWORD chars);

// Sends the test page of the overlay: 1 when the page was sent, 0 otherwise.
// The working DEVMODE is the same afterwards.
INT PrintOverlayTest(SheetContext* sheet, DWORD id);

DRIVER_EXPORT INT_PTR CALLBACK OverlayDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR CALLBACK OverlayDefineDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
